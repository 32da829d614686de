// Program images are untrusted: loading any bytes must end in a program that
// is either loaded and walkable or empty, never in a crash, a hang or a leak.
#include "lmexe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProgramControlBlock pcb;
    if (ensureProgramTables(&pcb) != 0)
        return 0;
    int r = loadProgramImageFromMemory(data, size, &pcb);
    if (r != 0) {
        // A failed load leaves an empty program.
        if (pcb.startLine != LINE_END || pcb.m_lineCount != 0 || pcb.dictcnt != 0)
            std::abort();
        return 0;
    }
    // A loaded program's chain, code and display parts can be walked.
    int steps = 0;
    for (int i = pcb.startLine; i != LINE_END; i = pcb.lineptr[i].next()) {
        if (i < 0 || i >= pcb.m_lineCount || ++steps > pcb.m_lineCount)
            std::abort();
        const LineTableEntry& e = pcb.lineptr[i];
        auto* block = reinterpret_cast<const CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
        volatile uint8_t sink = 0;
        for (int k = 0; k < block->displayLength(); ++k)
            sink = uint8_t(sink ^ block->code[block->codeLength + 3 + k]);
    }
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb.dictcnt; ++n)
        if (DictionaryEntry* d = getDictEntry(&pcb, n))
            (void)entrySize(d);
    return 0;
}
