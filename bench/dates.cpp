// Date conversions per call.
#include "dates.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ToDays(benchmark::State& state) {
    double day = 0;
    int d = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toDays(20, 25, 12, d++ % 28 + 1, 10, 30, 15, 0, &day));
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_ToDays);

void BM_ToDate(benchmark::State& state) {
    int c, y, m, d;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toDate(1 + (n++ % 180000), &c, &y, &m, &d));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_ToDate);

void BM_FormatDateString(benchmark::State& state) {
    char buf[64];
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatDateString(40000 + (n++ % 10000), "M/D/CY", buf, buf + sizeof buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatDateString);

void BM_FormatDateStringNames(benchmark::State& state) {
    char buf[64];
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            formatDateString(40000.5 + (n++ % 10000), "day, month dd, ccyy hh:mm am", buf, buf + sizeof buf));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatDateStringNames);

void BM_DateTextToDays(benchmark::State& state) {
    double day = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dateTextToDays("12/17/2026", "M/D/CY", &day));
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_DateTextToDays);

void BM_DateNumberToDays(benchmark::State& state) {
    double day = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toDays(20261217, "CYMD", &day));
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_DateNumberToDays);

}  // namespace
