// LOAD name,SOURCE of generated programs of 10,000 and 20,000 lines through
// the LOAD command (file layer, source reader, compiler, line storage). The
// lines hold a distinct literal each and jump to earlier lines, so that the
// time of each line does not depend on the program's size only when the
// dictionary and line searches do not: 20,000 lines should take about twice
// as long as 10,000 (ns_per_line about equal).
#include "command.h"
#include "compiler.h"
#include "keywords.h"
#include "names.h"
#include "progcmds.h"
#include "version.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One statement form per line number, cycling; every line a literal of its own.
std::string generatedSource(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) {
        std::string k = std::to_string(n);
        std::string back = std::to_string(n > 5 ? n - 5 : 1);
        switch (n % 7) {
        case 0: text += k + " LET A" + std::to_string(n % 50) + "=A" + std::to_string((n + 1) % 50) + "+" + k + "*2.5"; break;
        case 1: text += k + " PRINT \"Customer " + k + "\";B" + std::to_string(n % 40); break;
        case 2: text += k + " IF X" + std::to_string(n % 30) + ">" + k + " THEN GOTO " + back; break;
        case 3: text += k + " C$=\"" + k + "-name\""; break;
        case 4: text += k + " GOSUB " + back; break;
        case 5: text += k + " FOR J=1 TO " + std::to_string(n % 100 + 1) + " : T=T+J : NEXT J"; break;
        default: text += k + " ! comment " + k; break;
        }
        text += "\n";
    }
    return text;
}

// Drive C in a fresh folder holding the two source files.
struct Setup {
    std::string root;
    int loadEntry = 0;
    Setup() {
        char pattern[] = "/tmp/lmbenchloadXXXXXX";
        root = ::mkdtemp(pattern);
        freeDriveTable();
        g_fileNameCase = FILENAMES_MIXED_CASE;
        assignDrive(root.c_str(), nullptr, 2);
        setDefaultDrive(2);
        for (int lines : {10000, 20000})
            std::ofstream(root + "/p" + std::to_string(lines) + ".lms") << generatedSource(lines);
        int typed = 0;
        loadEntry = lookupKeyword("LOAD", g_commandKeywords, g_commandIndex, &typed);
        bindProgramCommands();
    }
    ~Setup() {
        freeDriveTable();
        std::filesystem::remove_all(root);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Loads file lines into a fresh main program; false when it did not load.
bool loadOnce(Setup& s, int lines) {
    auto* pcb = newProgramControlBlock(LM_RELEASE_TEXT, 1500, 200);
    t.curpcb = pcb;
    std::string operands = std::to_string(lines);
    operands.insert(0, 1, 'p').append(".lms,SOURCE");
    int position = 0;
    bool loaded = programCommand(s.loadEntry, operands.c_str(), position) == 0 && pcb->m_lineCount == lines;
    freeProgram(pcb);
    t.curpcb = nullptr;
    return loaded;
}

void LoadSource(benchmark::State& state) {
    Setup& s = setup();
    const int lines = int(state.range(0));
    for (auto _ : state)
        if (!loadOnce(s, lines))
            state.SkipWithError("the program did not load");
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
}
BENCHMARK(LoadSource)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Both sizes in each iteration; ratio = time of 20,000 lines / time of
// 10,000 lines (2 for a load that grows linearly).
void LoadSourceGrowth(benchmark::State& state) {
    Setup& s = setup();
    double small = 0, large = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool loaded = loadOnce(s, 10000);
        auto middle = std::chrono::steady_clock::now();
        loaded = loadOnce(s, 20000) && loaded;
        auto end = std::chrono::steady_clock::now();
        if (!loaded)
            state.SkipWithError("a program did not load");
        small += std::chrono::duration<double, std::milli>(middle - start).count();
        large += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    double n = double(state.iterations());
    state.counters["ms_10000"] = small / n;
    state.counters["ms_20000"] = large / n;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(LoadSourceGrowth)->Unit(benchmark::kMillisecond);

}  // namespace
