// Program model: construction, reset and release of programs, the line-block
// list, the dictionary helpers and the clause walkers.
#include "basic.h"

#include "watch.h"

#include <cstdlib>
#include <cstring>
#include <new>

ProgramControlBlock* g_programList = nullptr;
RunTimeState t;
ScreenAttribute g_currentDefaultAttribute;
uint8_t g_defaultCollate = 0;
uint8_t g_dimOnly = 0;
uint8_t g_disableIgnoreSystemTargets = 0;
int g_screenWidth = 80;
bool (*g_lineInUseHook)(ProgramControlBlock* pcb, int lineIndex, int clauseOffset) = nullptr;

const char* statementCodeName(uint8_t code) {
    switch (code & ITEM_CODE_MASK) {
#define LM_X(name, c, text) \
    case c:                 \
        return text;
        LM_STATEMENT_CODES(LM_X)
#undef LM_X
    }
    return "";
}

const char* operatorCodeName(uint8_t code) {
    switch (code & ITEM_CODE_MASK) {
#define LM_X(name, c, text) \
    case c:                 \
        return text;
        LM_OPERATOR_CODES(LM_X)
#undef LM_X
    }
    return "";
}

// ---------------------------------------------------------------------------
// Dictionary entries

int entrySize(const DictionaryEntry* entry) {
    if ((entry->declaredFlags & DECL_ARRAY) || !(entry->flags & ENTRY_STRING))
        return ENTRY_BASE_SIZE;
    return (entry->declaredLength + 92 + 3) & ~3;
}

void freeEntryData(DictionaryEntry* entry) {
    if ((entry->flags & ENTRY_SEPARATE) && entry->dataPointer) {
        lmassert(!entry->m_stackDict);
        if (entry->m_stackDict)
            return;
        std::free(entry->dataPointer);
    }
    entry->dataPointer = nullptr;
}

void setStringFlag(DictionaryEntry* entry, bool on) {
    entry->flags = on ? (entry->flags | ENTRY_STRING) : (entry->flags & ~ENTRY_STRING);
}

void getEntryStorage(DictionaryEntry* entry, void*& data, int& elementSize, int& elementCount) {
    data = (entry->flags & ENTRY_SEPARATE) ? entry->dataPointer : entry->inlineValue;
    elementSize = entry->isString() ? entry->maxLength + 4 : 8;
    elementCount = 1;
    for (int i = 0; i < entry->dimensionCount(); ++i)
        elementCount *= entry->dims[i];
}

void setEntryLiteralFlags(DictionaryEntry* entry) {
    entry->defaultSize = uint8_t((entry->defaultSize | 1) & ~2);
    entry->declaredFlags = uint8_t((entry->declaredFlags | 0x09) & ~0x06);
    entry->declaredDims[0] = DEFAULT_ARRAY_SIZE;
}

// ---------------------------------------------------------------------------
// Compiled lines

int CompiledLine::displayLength() const {
    return code[codeLength] | (code[codeLength + 1] << 8);
}

CompiledLine* newCompiledLine(int16_t lineIndex, const uint8_t* code, int codeLength,
                              const uint8_t* display, int displayLength, uint8_t rowCount) {
    lmassert(codeLength >= 0 && codeLength <= MAX_CODE_LENGTH);
    lmassert(displayLength >= 0 && displayLength <= 0xFFFF);
    size_t size = COMPILED_LINE_HEADER + size_t(codeLength) + 3 + size_t(displayLength);
    auto* block = static_cast<CompiledLine*>(std::malloc(size));
    if (!block)
        return nullptr;
    block->link = nullptr;
    block->lineIndex = lineIndex;
    block->loaded = 0;
    block->codeLength = uint8_t(codeLength);
    if (codeLength)
        std::memcpy(block->code, code, size_t(codeLength));
    block->code[codeLength] = uint8_t(displayLength & 0xFF);
    block->code[codeLength + 1] = uint8_t(displayLength >> 8);
    block->code[codeLength + 2] = rowCount;
    if (displayLength)
        std::memcpy(block->code + codeLength + 3, display, size_t(displayLength));
    return block;
}

// ---------------------------------------------------------------------------
// Program control blocks

ProgramControlBlock::ProgramControlBlock() {
    initProgramRuntime(this);
    resetOnConditions(this);
}

ProgramControlBlock::~ProgramControlBlock() {
    freeProgramTables(this);
}

void initProgramRuntime(ProgramControlBlock* pcb) {
    pcb->lineBlocks = nullptr;
    pcb->lineBlockCount = 0;
    pcb->lineBlockTrim = 10;
    pcb->lineRecycleCount = 0;
    pcb->lineRecycleTrim = 10;
    pcb->workBuffer1 = pcb->workBuffer2 = nullptr;
    pcb->libraryLinks = nullptr;
    pcb->libraryLinkCapacity = pcb->libraryLinkCount = 0;
    pcb->m_lineCount = 0;
    std::memset(pcb->sizeCounters, 0, sizeof pcb->sizeCounters);
    pcb->lastError = 0;
    pcb->errorValueAddress = nullptr;
    pcb->profileProgramId = 0;
    pcb->startLine = LINE_END;
    pcb->listLine = pcb->goLine = -3;
    pcb->errorLine = -1;
    pcb->errorClauseOffset = 0;
    pcb->linkFlags = 0;
    pcb->stateFlags = 0;
    pcb->programLevel = PROGRAM_LEVEL_CURRENT;
    pcb->optionBase = 1;
    pcb->printZoneWidth = 24;
    pcb->optionCollate = g_defaultCollate;
    pcb->optionInvp = 0;
    pcb->optionRetain = 0;
    pcb->defaultAttribute = g_currentDefaultAttribute;
}

void resetOnConditions(ProgramControlBlock* pcb) {
    for (auto& slot : pcb->onConditions)
        slot = OnTarget{};
    pcb->onConditions[ON_PAGEOFLOW].target = ON_TARGET_IGNORE;
    pcb->onKeyMap.clear();
}

void releaseLibraryLinks(ProgramControlBlock* pcb) {
    for (int i = 0; i < pcb->libraryLinkCount; ++i) {
        LibraryLink& link = pcb->libraryLinks[i];
        if (!link.library)
            continue;
        link.library->libraryUserCount--;
        if (DictionaryEntry* e = getDictEntry(pcb, link.dictNumber))
            e->libraryLink = LIBRARY_LINK_NONE;
        link.library = nullptr;
    }
    std::free(pcb->libraryLinks);
    pcb->libraryLinks = nullptr;
    pcb->libraryLinkCount = 0;
    pcb->libraryLinkCapacity = 0;
}

void unlinkLibraryUsers(ProgramControlBlock* library) {
    for (ProgramControlBlock* p = g_programList; p; p = p->next) {
        for (int i = 0; i < p->libraryLinkCount; ++i) {
            LibraryLink& link = p->libraryLinks[i];
            if (link.library != library)
                continue;
            library->libraryUserCount--;
            if (DictionaryEntry* e = getDictEntry(p, link.dictNumber))
                e->libraryLink = LIBRARY_LINK_NONE;
            link.library = nullptr;
        }
    }
}

void freeProgramValueStorage(ProgramControlBlock* pcb) {
    if (!pcb->dictEntryPointer)
        return;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        DictionaryEntry* e = pcb->dictEntryPointer[n];
        if (e && (e->flags & ENTRY_SEPARATE))
            freeEntryData(e);
    }
}

// Whether an entry lives in one of the grown-entry blocks (the entry follows
// the block's 8-byte link word).
static bool isGrownEntry(void* grown, const DictionaryEntry* e) {
    for (void* g = grown; g; g = *static_cast<void**>(g))
        if (static_cast<const void*>(static_cast<char*>(g) + 8) == e)
            return true;
    return false;
}

void freeProgramTables(ProgramControlBlock* pcb) {
    for (CompiledLine* b = pcb->lineBlocks; b;) {
        CompiledLine* next = b->link;
        std::free(b);
        b = next;
    }
    pcb->lineBlocks = nullptr;
    pcb->lineBlockCount = 0;
    pcb->lineBlockTrim = 10;
    pcb->lineRecycleCount = 0;
    pcb->lineRecycleTrim = 10;
    std::free(pcb->workBuffer1);
    std::free(pcb->workBuffer2);
    pcb->workBuffer1 = pcb->workBuffer2 = nullptr;
    releaseLibraryLinks(pcb);
    freeProgramValueStorage(pcb);
    void* grown = pcb->grownEntries;
    pcb->grownEntries = nullptr;
    std::free(pcb->lineptr);
    pcb->lineptr = nullptr;
    pcb->lineLimit = 0;
    pcb->m_lineCount = 0;
    pcb->lastAllocatedLine = 0;
    pcb->startLine = LINE_END;
    if (pcb->dictNamePointer) {
        // Each name record and each entry is its own heap block, except the
        // entries that live in a grown-entry block (freed above).
        for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
            std::free(pcb->dictNamePointer[n]);
            if (!isGrownEntry(grown, pcb->dictEntryPointer[n]))
                std::free(pcb->dictEntryPointer[n]);
        }
        std::free(pcb->dictNamePointer);
        std::free(pcb->dictEntryPointer);
    }
    for (void* g = grown; g;) {
        void* next = *static_cast<void**>(g);
        std::free(g);
        g = next;
    }
    pcb->dictNamePointer = nullptr;
    pcb->dictEntryPointer = nullptr;
    pcb->dictcnt = 0;
    pcb->dictLimit = 0;
    pcb->dataOffset = 0;
    for (auto* b = static_cast<BreakLine*>(pcb->breakLines); b;) {
        BreakLine* next = b->next;
        std::free(b);
        b = next;
    }
    pcb->breakLines = nullptr;
    freeWatchLists(pcb);
    std::memset(pcb->sizeCounters, 0, sizeof pcb->sizeCounters);
}

void deleteProgram(ProgramControlBlock* pcb) {
    for (ProgramControlBlock** p = &g_programList; *p; p = &(*p)->next) {
        if (*p == pcb) {
            *p = pcb->next;
            break;
        }
    }
    if (t.curpcb == pcb)
        t.curpcb = g_programList;
    unlinkLibraryUsers(pcb);
    delete pcb;
}

// ---------------------------------------------------------------------------
// Line blocks and line entries

static bool blockHoldsLine(ProgramControlBlock* pcb, CompiledLine* b) {
    if (b->lineIndex < 0 || b->lineIndex >= pcb->m_lineCount)
        return false;
    LineTableEntry* lp = &pcb->lineptr[b->lineIndex];
    if (!lp->codePointer) {
        lmassert(!lp->lineSourcePointer);
        return false;
    }
    return lp->codePointer == b->code;
}

void cacheLineSource(CompiledLine* block, int lineIndex, bool loaded, ProgramControlBlock* pcb) {
    block->lineIndex = int16_t(lineIndex);
    block->loaded = loaded ? 1 : 0;
    block->link = pcb->lineBlocks;
    pcb->lineBlocks = block;
    if (++pcb->lineBlockCount <= pcb->lineBlockTrim)
        return;
    CompiledLine** p = &pcb->lineBlocks;
    while (*p) {
        CompiledLine* b = *p;
        if (!b->loaded && !blockHoldsLine(pcb, b)) {
            *p = b->link;
            std::free(b);
            pcb->lineBlockCount--;
        } else {
            p = &b->link;
        }
    }
    pcb->lineBlockTrim = pcb->lineBlockCount + 10;
}

void recycleLineEntries(ProgramControlBlock* pcb) {
    if (++pcb->lineRecycleCount < pcb->lineRecycleTrim)
        return;
    pcb->lineRecycleCount = 0;
    int held = 0;
    for (int i = 0; i < pcb->m_lineCount; ++i) {
        LineTableEntry& e = pcb->lineptr[i];
        if (e.next() != LINE_IMMEDIATE)
            continue;
        if (g_lineInUseHook && g_lineInUseHook(pcb, i, -1)) {
            ++held;
            continue;
        }
        e.codePointer = nullptr;
        e.lineSourcePointer = nullptr;
        e.nextIndex = 0;
    }
    pcb->lineRecycleTrim = held + 10;
}

bool allocateLineEntry(ProgramControlBlock* pcb, int& index, LineTableEntry*& entry) {
    for (int i = 0; i < pcb->m_lineCount; ++i) {
        if (pcb->lineptr[i].isFree()) {
            index = i;
            entry = &pcb->lineptr[i];
            pcb->lastAllocatedLine = i;
            return true;
        }
    }
    if (pcb->m_lineCount >= pcb->lineLimit)
        return false;
    index = pcb->m_lineCount++;
    entry = &pcb->lineptr[index];
    *entry = LineTableEntry{};
    pcb->lastAllocatedLine = index;
    return true;
}

// ---------------------------------------------------------------------------
// Dictionary helpers

DictName* getDictName(ProgramControlBlock* pcb, int dictNumber) {
    lmassert(dictNumber - DICTIONARY_OFFSET >= 0 && dictNumber - DICTIONARY_OFFSET <= pcb->dictcnt - 1 &&
             "BETWEEN(0, pcb -> dictcnt - 1, dictNumber - DICTIONARY_OFFSET)");
    if (dictNumber < DICTIONARY_OFFSET || dictNumber >= DICTIONARY_OFFSET + pcb->dictcnt)
        return nullptr;
    return pcb->dictNamePointer[dictNumber];
}

void copyDictName(ProgramControlBlock* pcb, int dictNumber, char* buffer) {
    DictName* dictName = getDictName(pcb, dictNumber);
    lmassert(dictName);
    if (!dictName) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, dictName + 1, dictName[0]);
    buffer[dictName[0]] = 0;
}

static inline uint8_t upperByte(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

int findDictName(ProgramControlBlock* pcb, const char* name, int length) {
    if (!pcb->dictNamePointer)
        return 0;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        const DictName* d = pcb->dictNamePointer[n];
        if (!d || d[0] != length)
            continue;
        int i = 0;
        while (i < length && upperByte(d[1 + i]) == upperByte(uint8_t(name[i])))
            ++i;
        if (i == length)
            return n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Clause walkers

void writeInt16(uint8_t* bytes, int16_t value) {
    bytes[0] = uint8_t(uint16_t(value) & 0xFF);
    bytes[1] = uint8_t(uint16_t(value) >> 8);
}

const uint8_t* skipClause(const uint8_t* p) {
    int initialCount = *p++;
    lmassert(initialCount < HIGH_TERMINATE_CLAUSE);
    if (initialCount == 0)
        return p;
    p += 2 * initialCount;
    while (*p != 0) {
        int dictCount = operandCount(p);
        lmassert(dictCount >= 0);
        p += itemLength(p);
    }
    return p + 1;
}

// Steps over one whole clause: operands, operators, statement items.
static const uint8_t* skipWholeClause(const uint8_t* p) {
    return skipOperators(skipClause(p));
}

static bool isFormClause(const uint8_t* p) {
    const uint8_t* s = skipClause(p);
    return (*s & ITEM_CODE_MASK) == ST_FORM;
}

int clauseNumberAt(int offset, const LineTableEntry* line) {
    const uint8_t* code = line->codePointer;
    const uint8_t* end = code + line->codeLength();
    const uint8_t* desired = code + offset;
    lmassert(desired <= end);
    const uint8_t* p = code;
    int n = 1;
    while (p < end && *p < HIGH_TERMINATE_CLAUSE) {
        if (isFormClause(p))
            break;
        const uint8_t* next = skipWholeClause(p);
        if (desired < next)
            break;
        p = next;
        if (p >= end || *p >= HIGH_TERMINATE_CLAUSE)
            break;
        ++n;
    }
    return n;
}

int clauseOffset(const LineTableEntry* line, int n, int& offset) {
    const uint8_t* code = line->codePointer;
    const uint8_t* end = code + line->codeLength();
    const uint8_t* p = code;
    for (int i = 1; i < n; ++i) {
        if (p >= end || *p >= HIGH_TERMINATE_CLAUSE || isFormClause(p))
            return 432;  // the given clause number is invalid
        p = skipWholeClause(p);
    }
    if (p >= end || *p >= HIGH_TERMINATE_CLAUSE || n < 1)
        return 432;
    offset = int(p - code);
    return 0;
}

// Checked item walk for untrusted code: every length stays inside [p, end).
static bool checkedItem(const uint8_t*& p, const uint8_t* end, int limit) {
    if (p >= end)
        return false;
    int kind = *p & ITEM_KIND_MASK;
    int n = 0;
    const uint8_t* q = p + 1;
    if (kind == ITEM_ONE) {
        n = 1;
    } else if (kind == ITEM_LIST) {
        if (q >= end)
            return false;
        n = *q++;
    }
    if (end - q < 2 * n)
        return false;
    for (int i = 0; i < n; ++i) {
        int v = readInt16(q + 2 * i);
        if (v >= limit)
            return false;
    }
    p = q + 2 * n;
    return true;
}

int validateLineCode(const uint8_t* code, int length, int dictcnt, int lineCount) {
    // Statement items also carry line indexes (jump targets), which may lie
    // above the dictionary numbers in a program with many lines.
    int exprLimit = DICTIONARY_OFFSET + dictcnt;
    int stmtLimit = exprLimit > lineCount ? exprLimit : lineCount;
    const uint8_t* p = code;
    const uint8_t* end = code + length;
    while (p < end && *p < HIGH_TERMINATE_CLAUSE) {
        int count = *p++;
        if (count) {
            if (end - p < 2 * count)
                return 9309;
            for (int i = 0; i < count; ++i) {
                int v = readInt16(p + 2 * i);
                if (v < 0 || v >= DICTIONARY_OFFSET + dictcnt)
                    return 9309;
            }
            p += 2 * count;
            while (true) {
                if (p >= end)
                    return 9309;
                if (*p == 0) {
                    ++p;
                    break;
                }
                if ((*p & ITEM_KIND_MASK) == ITEM_TERMINATOR)
                    return 9309;
                if (!checkedItem(p, end, exprLimit))
                    return 9309;
            }
        }
        if (p >= end)
            return 9309;
        bool form = (*p & ITEM_CODE_MASK) == ST_FORM;
        while (true) {
            if (p >= end)
                return 9309;
            if ((*p & ITEM_KIND_MASK) == ITEM_TERMINATOR) {
                ++p;
                break;
            }
            if (!checkedItem(p, end, stmtLimit))
                return 9309;
        }
        if (form)
            return 0;
    }
    return p < end ? 0 : 9309;
}
