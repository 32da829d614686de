// Compiler throughput: a generated 32,000-line program compiled and stored
// line by line, then linked. Reports lines per second and code bytes stored
// per line.
#include "compiler.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> generatedProgram() {
    static const char* const bodies[] = {
        " LET X = X*Y+Z",           " PRINT TAB(5);A$,B;C",  " IF X>3 THEN 10 ELSE 20",
        " READ #1, KEY=K$: A, B$ EOF 10", " A$ = B$(2:3) & STR$(X)", " GOSUB 10",
        " FOR I=1 TO 10 STEP 2",    " NEXT I",
    };
    std::vector<std::string> lines;
    for (int n = 1; n <= 32000; ++n)
        lines.push_back(std::to_string(n * 2) + bodies[n % 8]);
    return lines;
}

void CompileAndLink32000Lines(benchmark::State& state) {
    const std::vector<std::string> lines = generatedProgram();
    double codeBytes = 0;
    for (auto _ : state) {
        auto* pcb = new ProgramControlBlock();
        allocatePCBTables(200, 400, pcb);
        t.curpcb = pcb;
        for (const std::string& l : lines) {
            int index = -1;
            if (compileSourceLine(l.c_str(), index) != 0)
                state.SkipWithError("a generated line did not compile");
        }
        benchmark::DoNotOptimize(linkProgram(false, false));
        codeBytes = 0;
        for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
            codeBytes += pcb->lineptr[i].codeLength();
        resetCompileLine();
        t.curpcb = nullptr;
        delete pcb;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
    state.counters["code_bytes_per_line"] = codeBytes / double(lines.size());
}
BENCHMARK(CompileAndLink32000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
