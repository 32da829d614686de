// The editor's lint without a display: one full pass (the scanner's walk and
// the cross-reference analysis) over a program of 50,000 lines, the goal
// being under one second. The program is the one bench/editor/lint.sh also
// loads into the runtime (LOAD big.lms,SOURCE), so the two times stand side
// by side; LINT_SOURCE names another program file to lint instead.
#include "lumora/LMLintWalk.h"
#include "lumora/LMCrossReference.h"
#include "lumora/LMRenumber.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// One statement form per line, cycling; every line a literal of its own and
// jumps to earlier lines (the runtime compiles every line).
std::string generatedSource(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) {
        std::string k = std::to_string(n);
        std::string back = std::to_string(n > 5 ? n - 5 : 1);
        switch (n % 7) {
            case 0:
                text += k + " LET A" + std::to_string(n % 50) + "=A" + std::to_string((n + 1) % 50) + "+" +
                        k + "*2.5";
                break;
            case 1:
                text += k + " PRINT \"Customer " + k + "\";B" + std::to_string(n % 40);
                break;
            case 2:
                text += k + " IF X" + std::to_string(n % 30) + ">" + k + " THEN GOTO " + back;
                break;
            case 3:
                text += k + " C$=\"" + k + "-name\"";
                break;
            case 4:
                text += k + " GOSUB " + back;
                break;
            case 5:
                text += k + " FOR J=1 TO " + std::to_string(n % 100 + 1) + " : T=T+J : NEXT J";
                break;
            default:
                text += k + " ! comment " + k;
                break;
        }
        text += "\r\n";
    }
    return text;
}

const std::string& program() {
    static const std::string text = [] {
        if (const char* file = std::getenv("LINT_SOURCE")) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            return data.str();
        }
        return generatedSource(50000);
    }();
    return text;
}

void BM_LintFullPass(benchmark::State& state) {
    const std::string& source = program();
    inkora::TLMOptions options;
    kw::TStringList exclusions;
    inkora::TLMStringList builtIns, lookUps;
    for (auto _ : state) {
        inkora::TLMScanResults scan;
        inkora::TLMLintReport report;
        inkora::TLMLintWalk::Run(source + "\r\n", options, scan);
        inkora::AnalyseCrossReferences(scan, options, exclusions, builtIns, lookUps, false, report);
        benchmark::DoNotOptimize(report.Errors.Count());
    }
    state.counters["lines"] = 50000;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_LintFullPass)->Unit(benchmark::kMillisecond);

// Renumbering the whole program (every line and every jump).
void BM_RenumberWholeProgram(benchmark::State& state) {
    const std::string& source = program();
    for (auto _ : state) {
        inkora::TLMRenumberResult result = inkora::RenumberLines(source, 0, int(source.size()), 10, 1, false);
        benchmark::DoNotOptimize(result.Edits.size());
    }
}
BENCHMARK(BM_RenumberWholeProgram)->Unit(benchmark::kMillisecond);

}  // namespace

// Writes the program to the file named by the first argument and ends (for lint.sh).
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-program") {
        std::ofstream(argv[2], std::ios::binary) << program();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
