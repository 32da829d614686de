// Run-loop kernels, in-process: ns per loop iteration of a FOR kernel, a
// GOSUB kernel and a DEF FN kernel.
#include "compiler.h"
#include "numfunct.h"
#include "run.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

ProgramControlBlock* build(const std::vector<std::string>& lines) {
    while (g_programList)
        deleteProgram(g_programList);
    ProgramControlBlock* p = newProgramControlBlock("BENCH", 100, 100);
    t.curpcb = p;
    for (const auto& l : lines) {
        int index;
        compileSourceLine(l.c_str(), index);
    }
    linkProgram(true, false);
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + p->dictcnt; ++n) {
        DictionaryEntry* e = p->dictEntryPointer[n];
        if (e && e->isFunction())
            e->flags |= ENTRY_SEPARATE;
    }
    return p;
}

void runKernel(benchmark::State& state, const std::vector<std::string>& lines, double iterations) {
    if (!g_stacks.rpnAlloc)
        allocateRunStacks();
    bindNumericFunctions();
    ProgramControlBlock* p = build(lines);
    for (auto _ : state) {
        resetRunStacks();
        t.runStart = RUN_FROM_START;
        runLoop();
    }
    state.counters["ns_per_iteration"] =
        benchmark::Counter(iterations * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The loop kernel must compute its known sum.
    int s = findDictName(p, "S", 1);
    state.counters["S"] = s ? *numberPointer(getDictEntry(p, s)) : -1;
}

void BM_ForLoop(benchmark::State& state) {
    runKernel(state, {"10 S=0: FOR I=1 TO 3000000: S=S+MOD(I,7)*2: NEXT I"}, 3000000);
}
BENCHMARK(BM_ForLoop)->Unit(benchmark::kMillisecond);

void BM_Gosub(benchmark::State& state) {
    runKernel(state, {"10 S=0: FOR I=1 TO 1000000: GOSUB 100: NEXT I", "20 END", "100 S=S+1: RETURN"}, 1000000);
}
BENCHMARK(BM_Gosub)->Unit(benchmark::kMillisecond);

void BM_DefFn(benchmark::State& state) {
    runKernel(state, {"10 DEF FNA(X)=X+1", "20 S=0: FOR I=1 TO 1000000: S=FNA(S): NEXT I"}, 1000000);
}
BENCHMARK(BM_DefFn)->Unit(benchmark::kMillisecond);

}  // namespace
