// formatNumber and parseNumber against the C library's snprintf and strtod.
// Goal: within 3 times the baseline per call, with exact output.
#include "numtext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const double kValues[] = {3.14159, -1234.567, 0.001, 98765.4321, -0.5, 42, 1e-3, 7777.77};
constexpr int kCount = sizeof kValues / sizeof kValues[0];

void BM_FormatN_10_2(benchmark::State& state) {
    char field[16];
    formatNumber(FORM_N, field, 2, 10, nullptr, BYTE_ORDER_NATIVE, -1234.567);
    if (std::string(field, 10) != "  -1234.57") state.SkipWithError("wrong output");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(FORM_N, field, 2, 10, nullptr, BYTE_ORDER_NATIVE, kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatN_10_2);

void BM_Snprintf_10_2(benchmark::State& state) {
    char field[16];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(field, sizeof field, "%10.2f", kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf_10_2);

void BM_FormatFree_25(benchmark::State& state) {
    char field[32];
    formatNumber(FORM_N, field, -1, 25, nullptr, BYTE_ORDER_NATIVE, 1.0 / 3);
    if (std::string(field + 17, 8) != "0.333333") state.SkipWithError("wrong output");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(FORM_N, field, -1, 25, nullptr, BYTE_ORDER_NATIVE, kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatFree_25);

// STR$ of counters and keys: whole numbers in free form.
void BM_FormatFree_Whole(benchmark::State& state) {
    char field[32];
    formatNumber(FORM_N, field, -1, 25, nullptr, BYTE_ORDER_NATIVE, 10001919);
    if (std::string(field + 17, 8) != "10001919") state.SkipWithError("wrong output");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(FORM_N, field, -1, 25, nullptr, BYTE_ORDER_NATIVE, 10000000 + (i++ & 1023) * 7919));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatFree_Whole);

void BM_Snprintf_g(benchmark::State& state) {
    char field[32];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(field, sizeof field, "%25.15g", kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf_g);

void BM_FormatPic(benchmark::State& state) {
    const char* picture = "$$$,$$#.##CR";
    char field[16];
    formatNumber(FORM_PIC, field, 2, 12, picture, BYTE_ORDER_NATIVE, -1234.567);
    if (std::string(field, 12) != " $1,234.57CR") state.SkipWithError("wrong output");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(FORM_PIC, field, 2, 12, picture, BYTE_ORDER_NATIVE, kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatPic);

void BM_FormatPD_6_2(benchmark::State& state) {
    char field[8];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(FORM_PD, field, 2, 6, nullptr, BYTE_ORDER_NATIVE, kValues[i++ & 7]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatPD_6_2);

const char* const kTexts[] = {"  -1234.567", "0.001", "98765.4321", "   42", "3.14159", "-.5", "1.5E3", "7777.77"};

void BM_ParseN(benchmark::State& state) {
    int lengths[8];
    for (int k = 0; k < 8; ++k) lengths[k] = static_cast<int>(std::strlen(kTexts[k]));
    double v = 0;
    parseNumber(FORM_N, kTexts[0], &v, 0, lengths[0], nullptr, BYTE_ORDER_NATIVE);
    if (v != -1234.567) state.SkipWithError("wrong value");
    int i = 0;
    for (auto _ : state) {
        int k = i++ & 7;
        benchmark::DoNotOptimize(parseNumber(FORM_N, kTexts[k], &v, 0, lengths[k], nullptr, BYTE_ORDER_NATIVE));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParseN);

void BM_Strtod(benchmark::State& state) {
    int i = 0;
    char* end;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtod(kTexts[i++ & 7], &end));
    }
}
BENCHMARK(BM_Strtod);

void BM_ParsePD_6_2(benchmark::State& state) {
    const unsigned char field[6] = {0x00, 0x00, 0x12, 0x34, 0x56, 0x7D};
    double v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            parseNumber(FORM_PD, reinterpret_cast<const char*>(field), &v, 2, 6, nullptr, BYTE_ORDER_NATIVE));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ParsePD_6_2);

}  // namespace
