// The table behind grids and lists without a display: sorting 100,000 rows of
// a 5-column table by a text and by a number column (the stable sort the
// column heading's click runs, with the row maps rebuilt), next to
// std::stable_sort of the same keys alone; and loading the table with "=".
// Goal: the model's sort within 2x the peer.
#include "multicell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

using namespace lmclient;

namespace {

constexpr int ROWS = 100000, COLUMNS = 5;

// Five arrays, one per column: two texts, three numbers.
struct Data {
    std::vector<ProgramValue> arrays;
    Data() {
        std::mt19937 random(42);
        arrays.resize(COLUMNS);
        for (int c = 0; c < COLUMNS; ++c) {
            ProgramValue& a = arrays[size_t(c)];
            a.flags = 1 | (c < 2 ? ProgramValue::STRING : 0);
            a.maxLength = 20;
            a.dimensions = {ROWS};
            for (int r = 0; r < ROWS; ++r) {
                if (c < 2) a.strings.push_back("name" + std::to_string(random() % 1000000));
                else a.numbers.push_back(double(random() % 1000000) / 100);
            }
        }
    }
};

const Data& data() {
    static Data d;
    return d;
}

void loadTable(MultiCellModel& m, Data& d) {
    ProgramValue h, w, s;
    h.flags = s.flags = 1 | ProgramValue::STRING;
    h.maxLength = s.maxLength = 20;
    w.flags = 1;
    for (int c = 0; c < COLUMNS; ++c) {
        h.strings.push_back("Col" + std::to_string(c));
        w.numbers.push_back(12);
        s.strings.push_back(c < 2 ? "C 20" : "N 10.2");
    }
    h.dimensions = w.dimensions = s.dimensions = {COLUMNS};
    MultiDataField headers;
    headers.use = MD_HEADERS;
    headers.arrays = {&h, &w, &s};
    m.showData(headers);
    MultiDataField contents;
    contents.use = MD_CONTENTS;
    for (auto& a : d.arrays) contents.arrays.push_back(&a);
    m.showData(contents);
}

void BM_ModelSortText(benchmark::State& state) {
    Data d = data();
    MultiCellModel m;
    loadTable(m, d);
    for (auto _ : state) {
        m.sortByColumn(0, true);
        state.PauseTiming();
        m.changeInternalRows(0, 0, MultiCellModel::ROWS_NONE);  // back to the natural order
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ModelSortText)->Unit(benchmark::kMillisecond);

void BM_StableSortText(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> keys = data().arrays[0].strings;
        state.ResumeTiming();
        std::stable_sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_StableSortText)->Unit(benchmark::kMillisecond);

void BM_ModelSortNumber(benchmark::State& state) {
    Data d = data();
    MultiCellModel m;
    loadTable(m, d);
    for (auto _ : state) {
        m.sortByColumn(2, true);
        state.PauseTiming();
        m.changeInternalRows(0, 0, MultiCellModel::ROWS_NONE);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ModelSortNumber)->Unit(benchmark::kMillisecond);

void BM_StableSortNumber(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> keys = data().arrays[2].numbers;
        state.ResumeTiming();
        std::stable_sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_StableSortNumber)->Unit(benchmark::kMillisecond);

void BM_LoadWholeContents(benchmark::State& state) {
    Data d = data();
    for (auto _ : state) {
        MultiCellModel m;
        loadTable(m, d);
        benchmark::DoNotOptimize(m.internalRowCount());
    }
    state.SetItemsProcessed(state.iterations() * ROWS * COLUMNS);
}
BENCHMARK(BM_LoadWholeContents)->Unit(benchmark::kMillisecond);

}  // namespace
