// The merge sort of INDEX and SORT: the in-memory sort against
// std::stable_sort on the same records, and a whole sort that spills runs to
// a work file and merges them. Goal: the in-memory sort within 2 times
// std::stable_sort; the spilled sort of 1,000,000 entries of 16 bytes in 4 MB
// of memory under 2 seconds.
#include "idxsort.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int KEY = 12;
constexpr int RECORD = KEY + 4;

std::vector<uint8_t> randomEntries(int64_t count) {
    std::mt19937 random(42);
    std::vector<uint8_t> data(size_t(count) * RECORD);
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* e = &data[size_t(i) * RECORD];
        for (int j = 0; j < KEY; ++j) e[j] = uint8_t('A' + random() % 26);
        putRecordNumber(e + KEY, uint32_t(i + 1));
    }
    return data;
}

bool sorted(const uint8_t* data, int64_t count) {
    for (int64_t i = 1; i < count; ++i)
        if (compareSortKeys(data + (i - 1) * RECORD, data + i * RECORD) > 0) return false;
    return true;
}

void BM_MergeSortRecords(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::vector<uint8_t> input = randomEntries(count), work(input.size()), target(input.size());
    setSortKeyLength(KEY);
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        mergeSortRecords(compareSortKeys, work.data(), target.data(), count, RECORD);
        benchmark::ClobberMemory();
    }
    if (!sorted(work.data(), count)) state.SkipWithError("not sorted");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MergeSortRecords)->Arg(1000)->Arg(100000);

void BM_StableSortBaseline(benchmark::State& state) {
    const int64_t count = state.range(0);
    using Entry = std::array<uint8_t, RECORD>;
    std::vector<uint8_t> raw = randomEntries(count);
    std::vector<Entry> input(static_cast<size_t>(count)), work;
    std::memcpy(input.data(), raw.data(), raw.size());
    setSortKeyLength(KEY);
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end(),
                         [](const Entry& a, const Entry& b) { return compareSortKeys(a.data(), b.data()) < 0; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StableSortBaseline)->Arg(1000)->Arg(100000);

// A whole sort through the run store: runs of half the memory go to the
// work file and are merged in passes.
void BM_SpilledSort(benchmark::State& state) {
    const int64_t count = state.range(0);
    const int64_t memorySize = state.range(1);
    std::vector<uint8_t> input = randomEntries(count);
    std::vector<uint8_t> memory(static_cast<size_t>(memorySize));
    std::string workFile = ":/tmp/lmbench_sort_" + std::to_string(::getpid()) + ".wrk";
    setSortKeyLength(KEY);
    for (auto _ : state) {
        SortRunStore store(memory.data(), memorySize, RECORD, workFile);
        for (int64_t i = 0; i < count; ++i) {
            int error = 0;
            uint8_t* slot = store.nextSlot(&error);
            if (!slot) {
                state.SkipWithError("work file");
                return;
            }
            std::memcpy(slot, &input[size_t(i) * RECORD], RECORD);
        }
        int64_t delivered = 0;
        std::vector<uint8_t> last(RECORD, 0);
        bool inOrder = true;
        int e = store.finish([&](const uint8_t* entry) {
            if (delivered++ > 0 && compareSortKeys(last.data(), entry) > 0) inOrder = false;
            std::memcpy(last.data(), entry, RECORD);
            return 0;
        });
        if (e != 0 || delivered != count || !inOrder || !store.spilled()) state.SkipWithError("wrong sort");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpilledSort)->Args({1000000, 4 << 20})->Args({200000, 64 << 10})->Unit(benchmark::kMillisecond);

}  // namespace
