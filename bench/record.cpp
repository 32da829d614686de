// Record encoding and decoding of READ and WRITE: one record of eight
// values (four strings, four numbers) through the item format and through a
// FORM of fixed fields, written and read back per iteration.
// Goal: a record of eight values well under a microsecond each way.
#include "channels.h"
#include "command1.h"
#include "compiler.h"
#include "record.h"
#include "run.h"
#include "runfile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Fixture {
    ProgramControlBlock* pcb = nullptr;
    std::vector<uintptr_t> items;
    UFCB channel;
    DataFile file;
    std::string formStorage;
    FormCode form;

    Fixture() {
        pcb = newProgramControlBlock("BENCH", 20, 100);
        t.curpcb = pcb;
        int index = -1;
        compileSourceLine("10 DIM A$*20, B$*20, C$*20, D$*20", index);
        compileSourceLine("20 W=1", index);
        compileSourceLine("30 X=1", index);
        compileSourceLine("40 Y=1", index);
        compileSourceLine("50 Z=1", index);
        resetCompileLine();
        resetProgramState(pcb);
        const char* names[] = {"A$", "W", "B$", "X", "C$", "Y", "D$", "Z"};
        for (const char* name : names)
            items.push_back(reinterpret_cast<uintptr_t>(getDictEntry(pcb, findDictName(pcb, name, int(std::strlen(name))))));
        const char* texts[] = {"CUSTOMER", "NORTH", "ACCOUNT 17", "OPEN"};
        for (int i = 0; i < 4; ++i)
            assignText(slotEntry(items[size_t(2 * i)]), texts[i], int(std::strlen(texts[i])));
        double numbers[] = {1234.5, -17.25, 0.125, 99999};
        for (int i = 0; i < 4; ++i)
            *numberPointer(slotEntry(items[size_t(2 * i + 1)])) = numbers[i];
        channel.ufreclen = 128;
        allocateRecordBuffer(&channel);
        file.byteOrder = 1;
        const char* text = "FORM C 10,N 9.2,C 8,PD 6.2,C 12,B 4.3,V 6,ZD 7";
        formCodeOfText(text, int(std::strlen(text)), formStorage, form);
    }
};

Fixture& fixture() {
    static Fixture f;
    t.curpcb = f.pcb;
    return f;
}

void roundTrip(benchmark::State& state, const FormCode* form) {
    Fixture& f = fixture();
    if (encodeRecord(ST_WRITE, &f.channel, &f.file, form, f.items.data(), int(f.items.size())) ||
        decodeRecord(&f.channel, &f.file, form, f.items.data(), int(f.items.size())) ||
        *numberPointer(slotEntry(f.items[1])) != 1234.5)
        state.SkipWithError("the record does not come back");
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeRecord(ST_WRITE, &f.channel, &f.file, form, f.items.data(), 8));
        benchmark::DoNotOptimize(decodeRecord(&f.channel, &f.file, form, f.items.data(), 8));
        benchmark::ClobberMemory();
    }
}

void BM_ItemFormatRoundTrip(benchmark::State& state) {
    roundTrip(state, nullptr);
}
BENCHMARK(BM_ItemFormatRoundTrip);

void BM_FormFieldsRoundTrip(benchmark::State& state) {
    roundTrip(state, &fixture().form);
}
BENCHMARK(BM_FormFieldsRoundTrip);

}  // namespace
