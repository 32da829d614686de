// Debugger-link benchmark: a peer playing the editor drives a real lmserver
// (through lmsession, the scripted client in its process) over loopback, one
// command at a time as the editor does.
//
//   LinkRoundTrip/<command>/<console>  one ISSUE_COMMAND and every block up to
//       the ENTER_INPUT_MODE that ends it. round_trips_per_s is the rate of
//       whole round trips, latency_us the mean time of one.
//       Commands: LET X=1 (the trivial command: one immediate statement),
//       print #250: X (an evaluation, answered on channel 250) and
//       status >debug:262 (the general STATUS page). Console: held by the
//       debugger (DEBUG CONSOLE OFF, as the editor starts), or waiting for a
//       typed line in the client, which each command ends with the Enter key.
//
// Target: above 5,000 round trips per second for the trivial command.
// lmsession, lmserver and the scripted client are looked for beside this
// program (the bench preset builds them there).
#include "debug_peer.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace debugpeer;

const char* const COMMANDS[] = {"LET X=1", "print #250: X", "status >debug:262"};

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lm-bench-debug.XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

bool endsWithInputMode(const std::vector<Block>& blocks) {
    return !blocks.empty() && blocks.back().type == ENTER_INPUT_MODE && blocks.back().intAt(1) == 0;
}

void LinkRoundTrip(benchmark::State& state) {
    const char* command = COMMANDS[state.range(0)];
    bool held = state.range(1) != 0;
    state.SetLabel(std::string(command) + (held ? ", console held" : ", console waiting for input"));
    Folder folder;
    DebugPeer peer;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    if (std::string error = peer.start(folder.path); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!endsWithInputMode(peer.untilInputMode()) || (held && !endsWithInputMode(peer.command("DEBUG CONSOLE OFF"))) ||
        !endsWithInputMode(peer.command("LET X=7"))) {
        state.SkipWithError("the runtime did not answer");
        return;
    }
    double microseconds = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        std::vector<Block> blocks = peer.command(command);
        microseconds += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
        if (!endsWithInputMode(blocks)) {
            state.SkipWithError("a command was not answered");
            break;
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["latency_us"] = benchmark::Counter(microseconds, benchmark::Counter::kAvgIterations);
    peer.stop();
}

BENCHMARK(LinkRoundTrip)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"command", "held"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
