// Substitution tables on large texts and names.
#include "strsub.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void BM_ApplyStringMap1MB(benchmark::State& state) {
    StringMap map;
    setStringMapText("<b>", "\x1b[1m", &map);
    setStringMapText("</b>", "\x1b[0m", &map);
    setStringMapText("<br>", "\r\n", &map);
    setStringMapText("&amp;", "&", &map);
    std::string text;
    while (text.size() < (1 << 20)) text += "Invoice <b>4711</b> for Smith &amp; Sons<br>total 1,234.50 ";
    text.resize(1 << 20);
    auto* in = static_cast<bstring*>(std::malloc(sizeof(bstring) + text.size()));
    in->length = static_cast<int32_t>(text.size());
    std::memcpy(in->text(), text.data(), text.size());
    for (auto _ : state) {
        bstring* out = applyStringMap(&map, in);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in->length);
    std::free(in);
}
BENCHMARK(BM_ApplyStringMap1MB)->Unit(benchmark::kMillisecond);

void BM_ApplySubstitutions(benchmark::State& state) {
    clearSubstitutions(&g_substitutions);
    setSubstitution(&g_substitutions, "[WSID]", "07");
    setSubstitution(&g_substitutions, "[SESSION]", "1");
    setSubstitution(&g_substitutions, "[SPOOLPATH]", "/var/spool/lumora");
    char name[512];
    for (auto _ : state) {
        std::strcpy(name, "[SPOOLPATH]/print[WSID]-[SESSION].[wsid].lst");
        benchmark::DoNotOptimize(applySubstitutions(name, sizeof name));
    }
    clearSubstitutions(&g_substitutions);
}
BENCHMARK(BM_ApplySubstitutions);

}  // namespace
