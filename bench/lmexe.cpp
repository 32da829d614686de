// Program image speed: SAVE and LOAD (with and without the deferred source)
// of a generated 32,000-line program through the file layer.
#include "compiler.h"
#include "lmexe.h"
#include "names.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kImage = "C:\\BENCH.LM";

// A drive C in a fresh folder and the program compiled into t.curpcb.
struct Setup {
    std::string root;
    ProgramControlBlock* pcb = nullptr;
    Setup() {
        char pattern[] = "/tmp/lmbenchXXXXXX";
        root = ::mkdtemp(pattern);
        freeDriveTable();
        g_fileNameCase = FILENAMES_MIXED_CASE;
        assignDrive(root.c_str(), nullptr, 2);
        setDefaultDrive(2);
        static const char* const bodies[] = {
            " LET X = X*Y+Z", " PRINT TAB(5);A$,B;C", " IF X>3 THEN 10", " DATA 1,\"two\",3",
            " A$ = B$(2:3) & STR$(X)", " GOSUB 10", " PRINT \"TOTAL\";X", " GOTO 10",
        };
        pcb = new ProgramControlBlock();
        allocatePCBTables(200, 400, pcb);
        t.curpcb = pcb;
        for (int n = 1; n <= 32000; ++n) {
            std::string line = std::to_string(n * 2 + 8) + bodies[n % 8];
            if (n == 1)
                line = "10 X=1";
            int index = -1;
            compileSourceLine(line.c_str(), index);
        }
        resetCompileLine();
        linkProgram(false, false);
    }
    ~Setup() {
        t.curpcb = nullptr;
        delete pcb;
        freeDriveTable();
        std::filesystem::remove_all(root);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void Save32000Lines(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        t.curpcb = s.pcb;
        if (saveProgramFile(kImage, true, false) != 0)
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(std::filesystem::file_size(s.root + "/BENCH.LM"));
}
BENCHMARK(Save32000Lines)->Unit(benchmark::kMillisecond);

void Load32000Lines(benchmark::State& state) {
    Setup& s = setup();
    t.curpcb = s.pcb;
    saveProgramFile(kImage, true, false);
    bool withSource = state.range(0) != 0;
    for (auto _ : state) {
        ProgramControlBlock loaded;
        std::strcpy(loaded.progname, kImage);
        if (loadProgramFile(kImage, &loaded, 0) != 0 || (withSource && loadProgramSourceFile(&loaded) != 0))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.m_lineCount);
    }
}
BENCHMARK(Load32000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
