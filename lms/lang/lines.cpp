// Line storage and program tables: creating programs, storing compiled
// lines in number order, searching and deleting lines.
#include "compiler.h"

#include "testhooks.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool allocatePCBTables(int lineTableSize, int dictSize, ProgramControlBlock* pcb) {
    lmassert(dictSize < MAX_DICTIONARY_ELEMENTS);
    auto* lines = static_cast<LineTableEntry*>(std::calloc(size_t(lineTableSize), sizeof(LineTableEntry)));
    auto* names = static_cast<DictName**>(std::calloc(size_t(DICTIONARY_OFFSET + dictSize), sizeof(DictName*)));
    auto* entries = static_cast<DictionaryEntry**>(
        std::calloc(size_t(DICTIONARY_OFFSET + dictSize), sizeof(DictionaryEntry*)));
    if (!lines || !names || !entries) {
        std::free(lines);
        std::free(names);
        std::free(entries);
        return false;
    }
    pcb->lineptr = lines;
    pcb->lineLimit = lineTableSize;
    pcb->m_lineCount = 0;
    pcb->dictNamePointer = names;
    pcb->dictEntryPointer = entries;
    pcb->dictLimit = dictSize;
    pcb->dictcnt = 0;
    dropProgramIndex(pcb);
    return true;
}

ProgramControlBlock* newProgramControlBlock(const char* name, int lineTableSize, int dictSize) {
    auto* pcb = new ProgramControlBlock();
    size_t n = std::strlen(name);
    if (n >= sizeof pcb->progname)
        n = sizeof pcb->progname - 1;
    std::memcpy(pcb->progname, name, n);
    pcb->progname[n] = 0;
    const char* dot = std::strrchr(pcb->progname, '.');
    pcb->nameLength = dot ? int(dot - pcb->progname) : int(n);
    bool ok = allocatePCBTables(lineTableSize, dictSize, pcb);
    lmassert(ok && "allocatePCBTables(pc, line_lim, dict_lim)");
    if (!g_programList) {
        g_programList = pcb;
        t.curpcb = pcb;
    } else {
        pcb->next = g_programList->next;
        g_programList->next = pcb;
    }
    return pcb;
}

int findProgramLine(int lineNumber, ProgramControlBlock* pcb, LineTableEntry** entry) {
    bool found = false;
    int at = -1;
    if (findIndexedLine(pcb, lineNumber, found, at)) {
        if (entry)
            *entry = at >= 0 ? &pcb->lineptr[at] : nullptr;
        return found ? at : at >= 0 ? ~at : -1;
    }
    int previous = -1;
    int steps = 0;
    for (int i = pcb->startLine; i >= 0 && i < pcb->m_lineCount && steps <= pcb->m_lineCount; ++steps) {
        LineTableEntry* e = &pcb->lineptr[i];
        int n = e->number();
        if (n == lineNumber) {
            if (entry)
                *entry = e;
            return i;
        }
        if (n > lineNumber)
            break;
        previous = i;
        i = e->next();
    }
    if (entry)
        *entry = previous >= 0 ? &pcb->lineptr[previous] : nullptr;
    return previous >= 0 ? ~previous : -1;
}

int findLineIndex(ProgramControlBlock* pcb, int lineIndex) {
    for (int i = 0; i < pcb->m_lineCount; ++i)
        if (!pcb->lineptr[i].isFree() && pcb->lineptr[i].next() == lineIndex &&
            pcb->lineptr[i].next() != LINE_IMMEDIATE)
            return i;
    return -1;
}

void noteFunctionEnds(ProgramControlBlock* pcb, int lineIndex) {
    const LineTableEntry& e = pcb->lineptr[lineIndex];
    const uint8_t* p = e.codePointer;
    const uint8_t* end = p + e.codeLength();
    while (p < end && *p < HIGH_TERMINATE_CLAUSE) {
        const uint8_t* s = skipClause(p);
        if ((*s & ITEM_CODE_MASK) == ST_FNEND) {
            pcb->linkFlags &= ~LINK_LINKED;
            pcb->linkFlags |= LINK_RELINK_FUNCTIONS | LINK_FNEND_CHANGED;
            return;
        }
        if ((*s & ITEM_CODE_MASK) == ST_FORM)
            return;
        p = skipOperators(s);
    }
}

static void countLine(ProgramControlBlock* pcb, const LineTableEntry& e, int sign) {
    auto* block = reinterpret_cast<const CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
    int display = block->displayLength();
    pcb->sizeCounters[SIZE_CODE] += sign * (e.codeLength() + 1 + ((e.lineNumber & LF_DATA) ? display : 0));
    if (!(e.lineNumber & LF_DATA))
        pcb->sizeCounters[SIZE_DISPLAY] += sign * display;
}

int deleteProgramLine(ProgramControlBlock* pcb, int lineNumber) {
    LineTableEntry* entry = nullptr;
    int index = findProgramLine(lineNumber, pcb, &entry);
    if (index < 0 || !entry)
        return 0;
    if (t.running && g_lineInUseHook && g_lineInUseHook(pcb, index, -1))
        return 1150;
    // The line before it: found through the index and checked, else searched.
    bool found = false;
    int before = -1;
    if (lineNumber <= 1 || !findIndexedLine(pcb, lineNumber - 1, found, before) ||
        (before >= 0 ? pcb->lineptr[before].next() != index : pcb->startLine != index))
        before = findLineIndex(pcb, index);
    if (before >= 0)
        pcb->lineptr[before].nextIndex = entry->nextIndex;
    else
        pcb->startLine = entry->next();
    noteLineUnlinked(pcb, lineNumber);
    noteFreeLineSlot(pcb, index, false);
    countLine(pcb, *entry, -1);
    if (entry->lineNumber & (LF_DEF | LF_DATA))
        pcb->stateFlags |= STATE_REDIMENSION;  // its declarations go with it
    *entry = LineTableEntry{};
    pcb->linkFlags &= ~LINK_LINKED;
    pcb->linkFlags |= LINK_CHANGED | LINK_REMARK_REFERENCES;
    return 0;
}

static int growLineTable(ProgramControlBlock* pcb) {
    if (pcb->lineLimit - pcb->m_lineCount >= 3)
        return 0;
    if (pcb->lineLimit >= MAX_LINE_TABLE_ENTRIES)
        return pcb->m_lineCount < pcb->lineLimit ? 0 : 920;
    int limit = std::min(pcb->lineLimit + LINE_TABLE_GROWTH, MAX_LINE_TABLE_ENTRIES);
    auto* lines = static_cast<LineTableEntry*>(std::realloc(pcb->lineptr, size_t(limit) * sizeof(LineTableEntry)));
    if (!lines)
        return 920;
    std::memset(lines + pcb->lineLimit, 0, size_t(limit - pcb->lineLimit) * sizeof(LineTableEntry));
    pcb->lineptr = lines;
    pcb->lineLimit = limit;
    return 0;
}

// Installs the pending entries of the line into the program.
static void installPendingEntries(ProgramControlBlock* pcb) {
    for (auto& p : g_compile.pending) {
        pcb->dictNamePointer[p.dictNumber] = p.name;
        pcb->dictEntryPointer[p.dictNumber] = p.entry;
        if (p.dictNumber - DICTIONARY_OFFSET + 1 > pcb->dictcnt)
            pcb->dictcnt = p.dictNumber - DICTIONARY_OFFSET + 1;
        noteDictEntryInstalled(pcb, p.dictNumber);
        pcb->sizeCounters[SIZE_NAMES] += p.name ? p.name[0] + 1 : 0;
        pcb->sizeCounters[SIZE_ENTRIES] += entrySize(p.entry);
    }
    g_compile.pending.clear();
}

int storeCompiledLine(int& lineIndex) {
    CompileWork& w = g_compile;
    ProgramControlBlock* pcb = t.curpcb;
    // Terminator, padded to an odd code length.
    uint8_t code[MAX_CODE_LENGTH + 4];
    int length = w.lineLength;
    std::memcpy(code, w.line, size_t(length));
    code[length++] = CLAUSE_END;
    if ((length & 1) == 0)
        code[length++] = CLAUSE_END;
    if (length > MAX_CODE_LENGTH)
        return -1050;
    int displayLength = int(std::min<size_t>(w.display.size(), 0xFFFF));
    int width = g_screenWidth > 0 ? g_screenWidth : 80;
    uint8_t rows = uint8_t(std::min(255, (displayLength + 6) / width + 1));
    if (int e = growLineTable(pcb))
        return -e;
    LineTableEntry* entry = nullptr;
    int index = -1;
    bool replace = false;
    int previous = -1;
    if (w.lineNumber != 0) {
        int found = findProgramLine(w.lineNumber, pcb, &entry);
        if (found >= 0) {
            if (int e = checkLineReplace(found, entry))
                return -e;
            replace = true;
            index = found;
        } else {
            previous = entry ? ~found : -1;
        }
    }
    if (!replace) {
        if (!allocateLineEntry(pcb, index, entry))
            return -920;
    }
    CompiledLine* block = newCompiledLine(int16_t(index), code, length,
                                          reinterpret_cast<const uint8_t*>(w.display.data()), displayLength, rows);
    if (!block) {
        if (!replace) {
            *entry = LineTableEntry{};
            noteFreeLineSlot(pcb, index, false);
        }
        return -9000;
    }
    // Jumps of a one-line ELSE skip the rest of their own line.
    for (int p = 0; w.elsePatchOffset >= 0 && p < 1; ++p)
        writeInt16(block->code + w.elsePatchOffset, int16_t(index));
    installPendingEntries(pcb);
    if (replace) {
        countLine(pcb, *entry, -1);
    } else if (w.lineNumber == 0) {
        entry->nextIndex = uint16_t(LINE_IMMEDIATE);
    } else if (previous >= 0) {
        entry->nextIndex = pcb->lineptr[previous].nextIndex;
        pcb->lineptr[previous].nextIndex = uint16_t(index);
        noteLineLinked(pcb, w.lineNumber, index);
    } else {
        entry->nextIndex = uint16_t(pcb->startLine);
        pcb->startLine = int16_t(index);
        noteLineLinked(pcb, w.lineNumber, index);
    }
    uint32_t keep = entry->lineNumber & LF_JUMP_TARGET;
    entry->lineNumber = uint32_t(w.lineNumber) | w.lineFlags | (replace ? keep : 0);
    entry->lineSourcePointer = nullptr;
    entry->codePointer = block->code;
    if (w.lineNumber != 0) {
        countLine(pcb, *entry, +1);
        pcb->linkFlags |= LINK_CHANGED;
        if (w.lineFlags & LF_NEEDS_LINK)
            pcb->linkFlags &= ~LINK_LINKED;
        noteFunctionEnds(pcb, index);
    }
    cacheLineSource(block, index, false, pcb);
    lineIndex = index;
    return 0;
}

#ifdef LM_TEST_HOOKS
#include <cstdio>
std::string dumpCompiledLine(ProgramControlBlock* pcb, int lineIndex) {
    std::string out;
    const LineTableEntry& e = pcb->lineptr[lineIndex];
    char hex[8];
    for (int i = 0; i < e.codeLength(); ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", e.codePointer[i]);
        out += hex;
    }
    return out;
}
#endif
