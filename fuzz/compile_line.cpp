// Compiles arbitrary bytes as source lines into a fresh program, links it
// now and then, and frees everything again: no input may crash, hang or
// leak. Each input starts from the same empty state, so libFuzzer's leak
// detection stays on.
#include "basic.h"
#include "compiler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000)
        return 0;
    auto* pcb = new ProgramControlBlock();
    if (allocatePCBTables(20, 100, pcb)) {
        t.curpcb = pcb;
        // Several lines per input, split at line feeds; NULs end a line.
        std::string text(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            line = line.substr(0, line.find('\0'));
            int index = -1;
            compileSourceLine(line.c_str(), index);
            start = end + 1;
        }
        if (size % 3 == 0)
            linkProgram(false, size % 2 == 0);
    }
    resetCompileLine();
    freeProgramValueStorage(pcb);
    freeProgramTables(pcb);
    delete pcb;
    t.curpcb = nullptr;
    return 0;
}
