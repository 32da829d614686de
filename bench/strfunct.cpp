// String built-ins on large texts: SREP$ and the text search behind it (the
// one a POS can use) must grow linearly with the text, including the
// pattern that makes a naive search quadratic.
#include "run.h"
#include "strfunct.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void prepareStacks(int64_t textLength) {
    int needed = int(textLength * 5 + 1000000);
    if (g_stacks.workAlloc && g_stacks.workSize >= needed)
        return;
    g_stacks.workSize = needed;
    allocateRunStacks();
}

// Pushes the texts as temporaries and calls the function; the result length.
int64_t callWith(int function, const std::vector<const std::string*>& texts) {
    resetRunStacks();
    for (const std::string* s : texts)
        pushEntry(newStringTemp(s->data(), int(s->size())));
    if (callStringFunction(function, uint8_t(texts.size())) != 0)
        return -1;
    const char* text;
    int length;
    entryText(popEntry(), text, length);
    return length;
}

void runSrep(benchmark::State& state, const std::string& text, const std::string& from, const std::string& to) {
    prepareStacks(int64_t(text.size()));
    int64_t length = 0;
    for (auto _ : state)
        length = callWith(SF_SREP, {&text, &from, &to});
    state.counters["result"] = double(length);
    state.SetComplexityN(state.range(0));
}

// SREP$ with many short replacements: every 8th byte is replaced.
void BM_SrepManyHits(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += (i % 8 == 7) ? ';' : 'a';
    runSrep(state, text, ";", "<>");
}
BENCHMARK(BM_SrepManyHits)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A long pattern that almost matches everywhere: quadratic for a naive search.
void BM_SearchNearMisses(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'a');
    std::string needle(4096, 'a');
    needle.back() = 'b';
    int64_t hit = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hit = findBytes(text.data(), int64_t(text.size()), needle.data(), int64_t(needle.size()), 0));
    state.counters["hit"] = double(hit);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchNearMisses)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// SREP$ with the near-miss pattern on a 1 MB text.
void BM_SrepNearMisses(benchmark::State& state) {
    std::string from(4096, 'a');
    from.back() = 'b';
    runSrep(state, std::string(size_t(state.range(0)), 'a'), from, "x");
}
BENCHMARK(BM_SrepNearMisses)->RangeMultiplier(4)->Range(1 << 16, 1 << 22)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
