// The editor's highlighting without a display: the Lumora tokenizer over
// 100,000 lines as the editing control scans them (line by line, range
// carried) and as the lint scanner does (the whole text at once), the styles
// of the control computed from it, a stock highlighter, and the
// regular-expression search of one pattern over every line.
#include "LumoraProgram.h"

#include "dialogs/SynEditPCRESearch.h"
#include "dialogs/SynEditStyles.h"
#include "dialogs/SynHighlighterStock.h"
#include "kw/kwCp1252.h"
#include "lumora/SynHighlighterLM.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int LINES = 100000;

const std::string& program() {
    static const std::string text = bench_editor::LumoraProgram(LINES);
    return text;
}

std::vector<std::string_view> linesOf(const std::string& text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        lines.push_back(std::string_view(text).substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The token protocol of the editing control: range in, tokens with their
// attributes, range out.
void scanLines(inkora::TSynCustomHighlighter& highlighter, const std::vector<std::string_view>& lines) {
    highlighter.ResetRange();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) highlighter.SetRange(highlighter.GetRange());
        highlighter.SetLine(lines[i], int(i));
        while (!highlighter.GetEol()) {
            benchmark::DoNotOptimize(highlighter.GetTokenAttribute());
            benchmark::DoNotOptimize(highlighter.GetTokenLength());
            highlighter.Next();
        }
    }
}

void BM_LumoraTokenizeLines(benchmark::State& state) {
    std::vector<std::string_view> lines = linesOf(program());
    inkora::TSynLumoraSyn lumora;
    for (auto _ : state) scanLines(lumora, lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(program().size()));
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_LumoraTokenizeLines)->Unit(benchmark::kMillisecond);

void BM_LumoraTokenizeDocument(benchmark::State& state) {
    inkora::TSynLumoraSyn lumora;
    lumora.SetHistorySize(30);
    for (auto _ : state) {
        lumora.ResetRange();
        lumora.SetLine(program(), 1);
        int64_t tokens = 0;
        while (!lumora.GetEol()) {
            ++tokens;
            lumora.Next();
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(program().size()));
}
BENCHMARK(BM_LumoraTokenizeDocument)->Unit(benchmark::kMillisecond);

void BM_LumoraControlStyles(benchmark::State& state) {
    std::string utf8 = kw::cp1252ToUtf8(program());
    inkora::TSynLumoraSyn lumora;
    inkora::TStyleMap map(lumora);
    std::string styles;
    std::vector<intptr_t> ranges;
    for (auto _ : state) {
        styles.clear();
        ranges.clear();
        inkora::StyleUtf8Lines(lumora, map, utf8, 0, 0, true, styles, ranges);
        benchmark::DoNotOptimize(styles.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}
BENCHMARK(BM_LumoraControlStyles)->Unit(benchmark::kMillisecond);

void BM_StockTokenizeLines(benchmark::State& state) {
    const char* key = state.range(0) == 0 ? "cpp" : "htm";
    std::string text;
    for (int i = 0; i < LINES; ++i)
        text += state.range(0) == 0
                    ? "    if (count_" + std::to_string(i) + " > 0x1F) { total += \"a\\\"b\"; } // note\r\n"
                    : "<p class=\"row\">Item " + std::to_string(i) + " &amp; more<!-- c --></p>\r\n";
    std::vector<std::string_view> lines = linesOf(text);
    for (const inkora::TStockHighlighter& row : inkora::STOCK_HIGHLIGHTERS) {
        if (std::string_view(row.key) != key) continue;
        inkora::TSynStockSyn highlighter(row);
        for (auto _ : state) scanLines(highlighter, lines);
    }
    state.SetLabel(key);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StockTokenizeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RegexFindAllLines(benchmark::State& state) {
    std::vector<std::string_view> lines = linesOf(program());
    inkora::TSynEditPCRESearch search;
    search.SetPattern("TRIM\\$\\((\\w+)\\$?\\)");
    search.SetOptions(inkora::searchOption(inkora::ssoWholeWord));
    for (auto _ : state) {
        int64_t found = 0;
        for (std::string_view line : lines) found += search.FindAll(line);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(program().size()));
}
BENCHMARK(BM_RegexFindAllLines)->Unit(benchmark::kMillisecond);

}  // namespace
