// Numeric built-ins on large arrays: MAT AIDX against std::stable_sort of
// the same numbers, STR2MAT and MAT2STR of many elements and SRCH of a
// missing value. Each reports its complexity in the element count (time
// must stay linear, n log n for the sort) and the heap growth of one call
// per element (memory must stay linear).
#include "numfunct.h"
#include "compiler.h"
#include "run.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// An array entry of count elements kept apart from the record.
DictionaryEntry* newArray(bool string, int count, int maxLength) {
    auto* e = static_cast<DictionaryEntry*>(std::calloc(1, sizeof(DictionaryEntry)));
    e->flags = uint8_t(ENTRY_SEPARATE | (string ? ENTRY_STRING : 0) | 1);
    e->maxLength = e->declaredLength = maxLength;
    e->dims[0] = count;
    size_t size = string ? size_t(maxLength) + 4 : 8;
    e->dataPointer = std::calloc(std::max<size_t>(size_t(count) * size, 2), 1);
    return e;
}
// A string variable holding text.
DictionaryEntry* newString(const std::string& text, int maxLength) {
    auto* e = static_cast<DictionaryEntry*>(std::calloc(1, sizeof(DictionaryEntry)));
    e->flags = uint8_t(ENTRY_SEPARATE | ENTRY_STRING);
    e->maxLength = e->declaredLength = maxLength;
    e->dataPointer = std::calloc(size_t(maxLength) + 4, 1);
    int32_t n = int32_t(text.size());
    std::memcpy(e->dataPointer, &n, 4);
    std::memcpy(static_cast<char*>(e->dataPointer) + 4, text.data(), text.size());
    return e;
}
void freeEntry(DictionaryEntry* e) {
    std::free(e->dataPointer);
    std::free(e);
}

// The run stacks and a current program (option base 1) for the calls.
void prepareStacks() {
    if (!g_stacks.rpnAlloc)
        allocateRunStacks();
    if (!t.curpcb)
        t.curpcb = newProgramControlBlock("BENCH", 10, 10);
    resetRunStacks();
}

size_t heapInUse() { return mallinfo2().uordblks; }

std::vector<double> randomNumbers(int n) {
    std::vector<double> v(static_cast<size_t>(n));
    uint64_t x = 88172645463325252ull;
    for (auto& d : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        d = double(x % 1000000) / 7;
    }
    return v;
}

void BM_Aidx(benchmark::State& state) {
    int n = int(state.range(0));
    prepareStacks();
    std::vector<double> numbers = randomNumbers(n);
    DictionaryEntry* source = newArray(false, n, 0);
    DictionaryEntry* index = newArray(false, n, 0);
    std::memcpy(source->dataPointer, numbers.data(), numbers.size() * 8);
    const uint8_t item = 0x40 | 48;
    for (auto _ : state) {
        clearRpn();
        pushEntry(index);
        pushEntry(source);
        if (int err = primitiveOperation0(ST_MAT, &item))
            state.SkipWithError(("AIDX failed " + std::to_string(err)).c_str());
    }
    auto* out = static_cast<double*>(index->dataPointer);
    state.counters["sorted"] = std::is_sorted(out, out + n, [&](double a, double b) {
        return numbers[size_t(a) - 1] < numbers[size_t(b) - 1];
    });
    state.SetComplexityN(n);
    freeEntry(source);
    freeEntry(index);
}
BENCHMARK(BM_Aidx)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_StableSortReference(benchmark::State& state) {
    int n = int(state.range(0));
    std::vector<double> numbers = randomNumbers(n);
    std::vector<int> order(static_cast<size_t>(n));
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return numbers[size_t(a)] < numbers[size_t(b)]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_StableSortReference)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

std::string joinedText(int n) {
    std::string text;
    text.reserve(size_t(n) * 9);
    for (int i = 0; i < n; ++i) {
        text += "e";
        text += std::to_string(i);
        text += ',';
    }
    return text;
}

void BM_Str2mat(benchmark::State& state) {
    int n = int(state.range(0));
    prepareStacks();
    std::string text = joinedText(n);
    DictionaryEntry* s = newString(text, int(text.size()));
    DictionaryEntry* a = newArray(true, 1, 12);
    size_t peakGrowth = 0;
    for (auto _ : state) {
        resetRunStacks();
        pushEntry(s);
        pushEntry(a);
        pushEntry(newStringTemp(",", 1));
        size_t before = heapInUse();
        if (int err = callNumericFunction(116, 3))
            state.SkipWithError(("STR2MAT failed " + std::to_string(err)).c_str());
        peakGrowth = std::max(peakGrowth, heapInUse() > before ? heapInUse() - before : 0);
    }
    state.counters["elements"] = a->dims[0];
    state.counters["heap_bytes_per_element"] = double(peakGrowth) / n;
    state.SetComplexityN(n);
    freeEntry(s);
    freeEntry(a);
}
BENCHMARK(BM_Str2mat)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_Mat2str(benchmark::State& state) {
    int n = int(state.range(0));
    prepareStacks();
    DictionaryEntry* a = newArray(true, n, 12);
    auto* cells = static_cast<uint8_t*>(a->dataPointer);
    for (int i = 0; i < n; ++i) {
        char* text = reinterpret_cast<char*>(cells + size_t(i) * 16 + 4);
        text[0] = 'e';
        int32_t len = int32_t(std::to_chars(text + 1, text + 12, i).ptr - text);
        std::memcpy(cells + size_t(i) * 16, &len, 4);
    }
    DictionaryEntry* s = newString("", n * 10);
    for (auto _ : state) {
        resetRunStacks();
        pushEntry(a);
        pushEntry(s);
        pushEntry(newStringTemp(",", 1));
        if (int err = callNumericFunction(117, 3))
            state.SkipWithError(("MAT2STR failed " + std::to_string(err)).c_str());
    }
    int32_t length;
    std::memcpy(&length, s->dataPointer, 4);
    state.counters["text_bytes"] = length;
    state.SetComplexityN(n);
    freeEntry(s);
    freeEntry(a);
}
BENCHMARK(BM_Mat2str)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SrchMissing(benchmark::State& state) {
    int n = int(state.range(0));
    prepareStacks();
    DictionaryEntry* a = newArray(false, n, 0);
    for (auto _ : state) {
        resetRunStacks();
        pushEntry(a);
        pushEntry(newNumberTemp(1));
        if (int err = callNumericFunction(113, 2))
            state.SkipWithError(("SRCH failed " + std::to_string(err)).c_str());
    }
    state.SetComplexityN(n);
    freeEntry(a);
}
BENCHMARK(BM_SrchMissing)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
