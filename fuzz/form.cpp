// libFuzzer target over FORM compilation and the FORM walk: arbitrary bytes
// are compiled as FORM text at run time, taken as a ready code buffer (as a
// USING text that starts with a 0 byte), and each accepted buffer is walked.
// No input may crash, hang or read outside its buffer.
//
// Input: byte 0 holds switches (bit 0 default count 1, bit 1 S/36 mode),
// the rest is the text or code.
#include "compiler.h"
#include "form.h"
#include "numtext.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// A program with the variables W, D and K, compiled once.
ProgramControlBlock* program() {
    static ProgramControlBlock* pcb = nullptr;
    if (!pcb) {
        pcb = newProgramControlBlock("FUZZ", 20, 100);
        t.curpcb = pcb;
        int index = -1;
        compileSourceLine("10 W=4", index);
        compileSourceLine("20 D=1", index);
        compileSourceLine("30 K=-3", index);
        resetCompileLine();
    }
    t.curpcb = pcb;
    return pcb;
}

void walk(FormCode code, ProgramControlBlock* pcb) {
    check(checkFormCode(code, pcb) == 0);
    int position = 1;
    FormWalk w(code, pcb, &position);
    for (int i = 0; i < 300; ++i) {
        if (w.nextFormItem() != 0)
            return;
        check(w.item.kind >= FORM_SKIP && w.item.kind <= FORM_DATE);
        check(w.item.width >= 0 && w.item.width <= 65535);
        check(position >= 1);
        if (w.item.kind == FORM_NO_DATA)
            break;
    }
    for (int i = 0; i < 1000 && w.nextTrailingItem(); ++i)
        check(position >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 6000)
        return 0;
    ProgramControlBlock* pcb = program();
    g_formSettings.defaultCountOne = data[0] & 1;
    g_numberSettings.s36Mode = (data[0] & 2) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = int(size - 1);

    std::string code;
    if (compileForm(code, text, length, nullptr) == 0)
        walk(FormCode{reinterpret_cast<const uint8_t*>(code.data()), int(code.size())}, pcb);
    std::string withPrefix = "FORM " + std::string(text, size_t(length));
    if (compileForm(code, withPrefix.data(), int(withPrefix.size()), nullptr) == 0)
        walk(FormCode{reinterpret_cast<const uint8_t*>(code.data()), int(code.size())}, pcb);

    FormCode ready{reinterpret_cast<const uint8_t*>(text), length};
    if (checkFormCode(ready, pcb) == 0)
        walk(ready, pcb);

    std::string converted;
    convertByForm(text, length, 1234.5, converted);
    return 0;
}
