// LIST throughput: a generated 32,000-line program listed to a file through
// the LIST command (listing, selection and the file output), and the line
// lister alone. Reports lines per second.
#include "command1.h"
#include "compiler.h"
#include "listing.h"
#include "names.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

ProgramControlBlock* generatedProgram() {
    static const char* const bodies[] = {
        " LET X = X*Y+Z",           " PRINT TAB(5);A$,B;C ! a remark",  " IF X>3 THEN 10 ELSE 20",
        " READ #1, KEY=K$: A, B$ EOF 10", " A$ = B$(2:3) & STR$(X)", " GOSUB 10",
        " FOR I=1 TO 10 STEP 2",    " NEXT I",
    };
    auto* pcb = new ProgramControlBlock();
    allocatePCBTables(200, 400, pcb);
    t.curpcb = pcb;
    for (int n = 1; n <= 32000; ++n) {
        std::string line = std::to_string(n * 2) + bodies[n % 8];
        int index = -1;
        if (compileSourceLine(line.c_str(), index) != 0)
            return nullptr;
    }
    return pcb;
}

void ListToFile32000Lines(benchmark::State& state) {
    ProgramControlBlock* pcb = generatedProgram();
    if (!pcb) {
        state.SkipWithError("a generated line did not compile");
        return;
    }
    char folder[] = "/tmp/lmbenchXXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    freeDriveTable();
    assignDrive(folder, nullptr, 2);
    setDefaultDrive(2);
    for (auto _ : state) {
        std::string text = "LIST >listing.txt";
        CommandRequest request;
        request.text = text;
        request.keywordEnd = 5;
        if (executeOwnCommand(request, CMD_LIST) != 0)
            state.SkipWithError("LIST failed");
    }
    state.SetItemsProcessed(state.iterations() * 32000);
    std::filesystem::remove_all(folder);
    t.curpcb = nullptr;
    delete pcb;
}
BENCHMARK(ListToFile32000Lines)->Unit(benchmark::kMillisecond);

void ListLineText(benchmark::State& state) {
    ProgramControlBlock* pcb = generatedProgram();
    if (!pcb) {
        state.SkipWithError("a generated line did not compile");
        return;
    }
    char out[LIST_LINE_MAX];
    for (auto _ : state) {
        resetListingIndent();
        for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
            benchmark::DoNotOptimize(listProgramLine(pcb, i, out, sizeof out));
    }
    state.SetItemsProcessed(state.iterations() * 32000);
    t.curpcb = nullptr;
    delete pcb;
}
BENCHMARK(ListLineText)->Unit(benchmark::kMillisecond);

}  // namespace
