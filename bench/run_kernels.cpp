// Run-loop kernels, in-process on the path of a session (its break-point,
// watch and trace checks bound, nothing set): ns per loop iteration of a
// FOR kernel, a GOSUB kernel and DEF FN kernels, and the heap allocations
// per executed clause (the run loop makes none: temporaries live on the
// work stack).
#include "compiler.h"
#include "numfunct.h"
#include "run.h"
#include "trace.h"
#include "watch.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Allocation counter: this program's malloc family counts every call and
// hands it to the C library's allocator (operator new allocates through
// malloc, so it is counted too).

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<uint64_t> g_allocations{0};
inline void countAllocation() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    countAllocation();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* block) { __libc_free(block); }
}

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

// clausesPerIteration: the clauses one loop iteration executes (a clause
// left for a function call and resumed after it counts once).
void runKernel(benchmark::State& state, const std::vector<std::string>& lines, double iterations,
               double clausesPerIteration) {
    if (!g_stacks.rpnAlloc)
        allocateRunStacks();
    bindNumericFunctions();
    // The line-start and clause checks a session runs with (break points,
    // watches, tracing), all with nothing set.
    bindWatches();
    bindTracing();
    uint64_t beforeBuild = g_allocations.load(std::memory_order_relaxed);
    ProgramControlBlock* p = build(lines);
    // The counter itself must see the compiler's allocations.
    if (g_allocations.load(std::memory_order_relaxed) == beforeBuild)
        state.SkipWithError("the allocation counter counts nothing");
    uint64_t allocations = 0;
    for (auto _ : state) {
        resetRunStacks();
        t.runStart = RUN_FROM_START;
        uint64_t before = g_allocations.load(std::memory_order_relaxed);
        runLoop();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    double runs = double(state.iterations());
    state.counters["ns_per_iteration"] =
        benchmark::Counter(iterations * runs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_clause"] = double(allocations) / (runs * iterations * clausesPerIteration);
    // Each kernel must compute its known sum.
    int s = findDictName(p, "S", 1);
    state.counters["S"] = s ? *numberPointer(getDictEntry(p, s)) : -1;
}

void BM_ForLoop(benchmark::State& state) {
    // S=S+MOD(I,7)*2 and NEXT I.
    runKernel(state, {"10 S=0: FOR I=1 TO 3000000: S=S+MOD(I,7)*2: NEXT I"}, 3000000, 2);
}
BENCHMARK(BM_ForLoop)->Unit(benchmark::kMillisecond);

void BM_Gosub(benchmark::State& state) {
    // GOSUB 100, S=S+1, RETURN and NEXT I.
    runKernel(state, {"10 S=0: FOR I=1 TO 1000000: GOSUB 100: NEXT I", "20 END", "100 S=S+1: RETURN"}, 1000000, 4);
}
BENCHMARK(BM_Gosub)->Unit(benchmark::kMillisecond);

void BM_DefFn(benchmark::State& state) {
    // S=FNA(S), the one-line function's body run in the call's place, and
    // NEXT I.
    runKernel(state, {"10 DEF FNA(X)=X+1", "20 S=0: FOR I=1 TO 1000000: S=FNA(S): NEXT I"}, 1000000, 2);
}
BENCHMARK(BM_DefFn)->Unit(benchmark::kMillisecond);

void BM_DefFnFrame(benchmark::State& state) {
    // The same function in lines of its own, called in a frame: S=FNA(S),
    // the body, FNEND and NEXT I.
    runKernel(state, {"10 DEF FNA(X)", "20 FNA=X+1", "30 FNEND", "40 S=0: FOR I=1 TO 1000000: S=FNA(S): NEXT I"},
              1000000, 4);
}
BENCHMARK(BM_DefFnFrame)->Unit(benchmark::kMillisecond);

}  // namespace
