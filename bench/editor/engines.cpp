// The editor's Lumora engines through the real support runtime (bin/lmsupport
// beside this program), one command in flight at a time as the editor works.
//
//   SupportActivation   server up, support runtime started, set-up requests
//                       and readiness probe done (IsReady): ms per activation.
//   LineChecks          one numbered line checked by the syntax engine and
//                       its result handed to the main thread: lines_per_s.
//   DebuggerStatus      one general STATUS page asked by the debugger engine
//                       and read into its state: round_trips_per_s.
//   SessionTypedLines   the reference: the same numbered lines typed into
//                       lmsession (the runtime at a terminal), per line, from
//                       the time of a session with and without them.
//
// Target: well above 10 line checks per second.
#include "lumora/LMDebuggerEngine.h"
#include "lumora/LMSupportRuntime.h"
#include "lumora/LMSyntaxEngine.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace inkora;

fs::path binFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lm-bench-engines.XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

bool idleUntil(TLMEngine& engine, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        engine.ProcessMainThreadCalls();
        if (done()) return true;
        engine.Pump();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

std::string program() { return SupportRuntimePath(binFolder().string()); }

// Starts the support runtime for engine and waits until the engine is ready.
bool startSupport(TdmLMSyntax& engine, TSupportRuntime& runtime) {
    engine.Server.Activate("127.0.0.1", 0);
    return runtime.Start(engine.Server.Port()).empty() && idleUntil(engine, [&] { return engine.IsReady(); });
}

void SupportActivation(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        TdmLMSyntax engine;
        TSupportRuntime runtime(program(), (folder.path / "support").string());
        if (!startSupport(engine, runtime)) {
            state.SkipWithError("the support runtime did not get ready");
            return;
        }
        state.PauseTiming();
        runtime.Stop();
        state.ResumeTiming();
    }
}
BENCHMARK(SupportActivation)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void LineChecks(benchmark::State& state) {
    Folder folder;
    TdmLMSyntax engine;
    TSupportRuntime runtime(program(), (folder.path / "support").string());
    if (!startSupport(engine, runtime)) {
        state.SkipWithError("the support runtime did not get ready");
        return;
    }
    size_t checked = 0;
    engine.OnLineChecked = [&](TdmLMSyntax&, const std::string&, const std::string&, const std::string&) { ++checked; };
    int line = 0;
    for (auto _ : state) {
        size_t before = checked;
        line = line % 99999 + 1;
        engine.CheckLine(std::to_string(line) + " LET A=A+1 : PRINT A;B$", false);
        if (!idleUntil(engine, [&] { return checked > before; })) {
            state.SkipWithError("no result");
            return;
        }
    }
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(LineChecks)->UseRealTime();

void DebuggerStatus(benchmark::State& state) {
    Folder folder;
    TdmLMDebugger engine;
    engine.Server.Activate("127.0.0.1", 0);
    TSupportRuntime runtime(program(), (folder.path / "debuggee").string());
    auto settled = [&] { return engine.IsWaitingForInput() && engine.RequestCount() == 0; };
    if (!runtime.Start(engine.Server.Port()).empty() || !idleUntil(engine, settled)) {
        state.SkipWithError("the runtime did not connect");
        return;
    }
    size_t pages = 0;
    engine.OnStatusChanged = [&](TdmLMDebugger&) { ++pages; };
    for (auto _ : state) {
        size_t before = pages;
        engine.RequestStatus(STATUS_GENERAL);
        if (!idleUntil(engine, [&] { return pages > before && settled(); })) {
            state.SkipWithError("no page");
            return;
        }
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DebuggerStatus)->UseRealTime();

// Seconds of a whole lmsession that types count numbered lines.
double sessionSeconds(const Folder& folder, int count) {
    fs::path input = folder.path / "typed.in";
    {
        std::ofstream out(input);
        for (int line = 1; line <= count; ++line) out << line << " LET A=A+1 : PRINT A;B$\n";
        out << "SYSTEM\n";
    }
    std::string command = "cd '" + folder.path.string() + "' && '" + (binFolder() / "lmsession").string() + "' < '" +
                          input.string() + "' > /dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SessionTypedLines(benchmark::State& state) {
    Folder folder;
    constexpr int LINES = 2000;
    for (auto _ : state) {
        double base = sessionSeconds(folder, 0), typed = sessionSeconds(folder, LINES);
        if (base < 0 || typed < 0) {
            state.SkipWithError("lmsession failed");
            return;
        }
        state.SetIterationTime((typed - base) / LINES);
    }
    state.counters["lines_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SessionTypedLines)->UseManualTime()->Iterations(3);

}  // namespace
