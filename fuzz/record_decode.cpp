// libFuzzer target over record decoding: arbitrary record bytes (as read
// from a data file) are decoded into a program's variables in the item
// format and through a FORM, in both byte orders, with and without the
// count word. No input may crash or touch memory outside the record and
// the variables.
//
// Input: byte 0 holds switches (bit 0 big-endian, bit 1 no count word,
// bit 2 decode through the FORM, bit 3 strings overflow silently), byte 1
// the record length, then the record bytes (blank-padded when short).
#include "channels.h"
#include "command1.h"
#include "compiler.h"
#include "numtext.h"
#include "record.h"
#include "run.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* FORM_TEXT = "FORM C 3,V 4,N 5.2,PD 3,B 2,BH 2,ZD 3,D,L,S,PIC(ZZ#.##),G 4,\"x\",POS 2,GF 5,DT 3";

struct Fixture {
    ProgramControlBlock* pcb = nullptr;
    std::vector<uintptr_t> items;
    std::string formStorage;
    FormCode form;
};

Fixture& fixture() {
    static Fixture f;
    if (!f.pcb) {
        f.pcb = newProgramControlBlock("FUZZ", 20, 100);
        t.curpcb = f.pcb;
        int index = -1;
        compileSourceLine("10 DIM A$*300, B$*2, S$(3)*6, N(4)", index);
        compileSourceLine("20 X=0", index);
        compileSourceLine("30 Y=0", index);
        resetCompileLine();
        resetProgramState(f.pcb);
        for (const char* name : {"A$", "X", "S$", "B$", "N", "Y", "A$", "X", "B$", "X", "Y", "N", "S$", "Y", "A$", "X"}) {
            int n = findDictName(f.pcb, name, int(std::strlen(name)));
            if (n)
                f.items.push_back(reinterpret_cast<uintptr_t>(getDictEntry(f.pcb, n)));
        }
        if (formCodeOfText(FORM_TEXT, int(std::strlen(FORM_TEXT)), f.formStorage, f.form) != 0)
            std::abort();
    }
    t.curpcb = f.pcb;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    Fixture& f = fixture();
    uint8_t switches = data[0];
    int length = data[1];
    std::vector<uint8_t> buffer(4 + size_t(length), ' ');
    std::memcpy(buffer.data() + 4, data + 2, std::min(size - 2, size_t(length)));
    UFCB channel;
    channel.ufreclen = int16_t(length);
    channel.ufbuffer = buffer.data();
    channel.ufbufferSize = int32_t(buffer.size());
    DataFile file;
    file.byteOrder = (switches & 1) ? 1 : 2;
    file.noRecords = (switches & 2) ? 1 : 0;
    f.pcb->onConditions[ON_SOFLOW].target = (switches & 8) ? ON_TARGET_IGNORE : ON_TARGET_SYSTEM;
    decodeRecord(&channel, &file, (switches & 4) ? &f.form : nullptr, f.items.data(), int(f.items.size()));
    channel.ufbuffer = nullptr;
    return 0;
}
