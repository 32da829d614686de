// Reading a 5,000-line configuration spread over ten nested INCLUDE files.
#include "config.h"

#include "logger.h"
#include "names.h"
#include "remote.h"
#include "utils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void discard(const uint8_t*) {}
int noMessages() { return 0; }

// Ten files of 500 lines each; every file but the last includes the next
// one in its middle.
std::string writeConfiguration(const std::string& dir) {
    static const char* const lines[] = {
        "TYPEAHEAD OFF",
        "! a comment line of the kind configurations are full of",
        "@RELEASE>=4.0 DECIMAL REQUIRED",
        "@WINDOWS 3D_FIELDS UNDR_ON",
        "@someone DATE NEVER",
        "FIELDBREAK MIN_SPACES 3, UNDERSCORE OFF ! trailing comment",
        "COLOR [c%LMBENCH_NAME%]#102030, [d]#405060",
        "WINDOWS_THEMES ON",
        "REM nothing to do",
        "GRID_CURSOR_MOVE DOWN",
    };
    for (int file = 0; file < 10; ++file) {
        std::ofstream out(dir + "/f" + std::to_string(file) + ".cfg");
        if (file == 0) out << "DRIVE C:," << dir << ",.,\\\n";
        for (int i = file == 0 ? 1 : 0; i < 500; ++i) {
            if (i == 250 && file < 9)
                out << "INCLUDE f" << file + 1 << ".cfg\n";
            else
                out << lines[i % 10] << "\n";
        }
    }
    return dir + "/f0.cfg";
}

void BM_ReadNestedConfiguration(benchmark::State& state) {
    char pattern[] = "/tmp/lmbenchcfgXXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string dir = pattern;
    ::setenv("LMBENCH_NAME", "olour", 1);
    std::string main = writeConfiguration(dir);
    setSessionLoginName("bench");
    useLocalClientTransport(discard, noMessages);
    g_versionMatched = true;
    // Reports of bad lines (there should be none) go to a log file.
    setLogging(1, (dir + "/bench.log").c_str());
    for (auto _ : state) {
        freeDriveTable();
        readConfiguration(main.c_str());
        benchmark::DoNotOptimize(configFieldsConfig().values[FCV_DECIMAL]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
    std::ifstream log(dir + "/bench.log");
    std::string line;
    while (std::getline(log, line))
        if (line.find("\tat ") != std::string::npos) state.SkipWithError("the configuration has bad lines");
    closeLogFile();
    clearClientTransport();
    freeDriveTable();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadNestedConfiguration)->Unit(benchmark::kMillisecond);

}  // namespace
