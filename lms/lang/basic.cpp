// Program model: construction, reset and release of programs, the line-block
// list, the dictionary helpers and the clause walkers.
#include "basic.h"

#include "channels.h"
#include "text.h"
#include "watch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

ProgramControlBlock* g_programList = nullptr;
RunTimeState t;
uint8_t g_dimOnly = 0;
uint8_t g_disableIgnoreSystemTargets = 0;
int g_screenWidth = 80;
bool (*g_lineInUseHook)(ProgramControlBlock* pcb, int lineIndex, int clauseOffset) = nullptr;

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
    return readLittleEndian16(code + codeLength);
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
// The program index

struct ProgramIndex {
    // Dictionary: built from the arrays on first use, then kept by the
    // installations and removals. A literal value maps to the lowest entry.
    bool dictBuilt = false;
    int dictSeen = 0;  // dictcnt when the map was last brought up to date
    std::unordered_map<std::string, int> names;  // upper-case name -> number
    std::unordered_map<uint64_t, int> numbers;   // bits of a numeric literal -> number
    std::unordered_map<std::string, int> texts;  // text of a string literal -> number
    int freeDict = DICTIONARY_OFFSET;             // no free slot below it
    // Lines: (number, index) in number order, taken from the chain.
    bool linesBuilt = false;
    std::vector<std::pair<int, int>> lines;
    int freeLine = 0;                             // no free line entry below it
};

namespace {

ProgramIndex& indexOf(ProgramControlBlock* pcb) {
    if (!pcb->index)
        pcb->index = new ProgramIndex();
    return *pcb->index;
}

std::string upperName(const uint8_t* bytes, int length) {
    return upperText(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)));
}

uint64_t numberKey(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void indexEntry(ProgramIndex& x, ProgramControlBlock* pcb, int n) {
    if (const DictName* d = pcb->dictNamePointer[n]) {
        x.names.emplace(upperName(d + 1, d[0]), n);
        return;
    }
    DictionaryEntry* e = pcb->dictEntryPointer[n];
    if (!e || !e->isLiteral() || (e->flags & ENTRY_SEPARATE))
        return;
    if (e->isString())
        x.texts.emplace(std::string(e->inlineText(), size_t(std::max(*e->inlineLength(), 0))), n);
    else
        x.numbers.emplace(numberKey(*e->inlineNumber()), n);
}

// The dictionary part, complete for the numbers below DICTIONARY_OFFSET + dictcnt.
ProgramIndex& dictionaryIndex(ProgramControlBlock* pcb) {
    ProgramIndex& x = indexOf(pcb);
    if (!x.dictBuilt) {
        x.names.clear();
        x.numbers.clear();
        x.texts.clear();
        x.dictSeen = 0;
        x.dictBuilt = true;
    }
    if (x.dictSeen != pcb->dictcnt) {
        // Entries beyond the part seen came in some other way: index them.
        int from = x.dictSeen < pcb->dictcnt ? x.dictSeen : 0;
        if (from == 0) {
            x.names.clear();
            x.numbers.clear();
            x.texts.clear();
        }
        if (pcb->dictNamePointer)
            for (int n = DICTIONARY_OFFSET + from; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n)
                indexEntry(x, pcb, n);
        x.dictSeen = pcb->dictcnt;
    }
    return x;
}

// The line part, taken from the chain.
void buildLineOrder(ProgramIndex& x, ProgramControlBlock* pcb) {
    x.lines.clear();
    int steps = 0;
    for (int i = pcb->startLine; i >= 0 && i < pcb->m_lineCount && steps++ <= pcb->m_lineCount;
         i = pcb->lineptr[i].next())
        x.lines.emplace_back(pcb->lineptr[i].number(), i);
    x.linesBuilt = true;
}

// A line entry that is in the chain: used, and not an immediate line.
bool chainedLine(ProgramControlBlock* pcb, int index) {
    return index >= 0 && index < pcb->m_lineCount && !pcb->lineptr[index].isFree() &&
           pcb->lineptr[index].next() != LINE_IMMEDIATE;
}

}  // namespace

void dropProgramIndex(ProgramControlBlock* pcb) {
    delete pcb->index;
    pcb->index = nullptr;
}

void noteDictEntryInstalled(ProgramControlBlock* pcb, int number) {
    ProgramIndex* x = pcb->index;
    // An entry beyond the part seen is taken in at the next search.
    if (x && x->dictBuilt && number - DICTIONARY_OFFSET < x->dictSeen)
        indexEntry(*x, pcb, number);
}

void noteDictEntryRemoved(ProgramControlBlock* pcb, int number) {
    ProgramIndex* x = pcb->index;
    if (!x)
        return;
    noteFreeDictSlot(pcb, number);
    if (!x->dictBuilt || number - DICTIONARY_OFFSET >= x->dictSeen)
        return;
    auto drop = [number](auto& map, const auto& key) {
        auto it = map.find(key);
        if (it != map.end() && it->second == number)
            map.erase(it);
    };
    if (const DictName* d = pcb->dictNamePointer[number]) {
        drop(x->names, upperName(d + 1, d[0]));
    } else if (DictionaryEntry* e = pcb->dictEntryPointer[number]; e && e->isLiteral()) {
        if (e->isString())
            drop(x->texts, std::string(e->inlineText(), size_t(std::max(*e->inlineLength(), 0))));
        else
            drop(x->numbers, numberKey(*e->inlineNumber()));
    }
}

int firstFreeDictHint(ProgramControlBlock* pcb, int first) {
    ProgramIndex& x = indexOf(pcb);
    return std::max(first, x.freeDict);
}

void noteFreeDictSlot(ProgramControlBlock* pcb, int number) {
    ProgramIndex& x = indexOf(pcb);
    x.freeDict = std::min(x.freeDict, number);
}

void noteLowestFreeDictSlot(ProgramControlBlock* pcb, int number) { indexOf(pcb).freeDict = number; }

int findIndexedLiteral(ProgramControlBlock* pcb, bool isString, const char* text, int length, double value) {
    if (!pcb->dictNamePointer)
        return 0;
    ProgramIndex& x = dictionaryIndex(pcb);
    if (isString) {
        auto it = x.texts.find(std::string(text, size_t(std::max(length, 0))));
        return it == x.texts.end() ? 0 : it->second;
    }
    auto it = x.numbers.find(numberKey(value));
    return it == x.numbers.end() ? 0 : it->second;
}

int firstFreeLineHint(ProgramControlBlock* pcb) { return indexOf(pcb).freeLine; }

void noteFreeLineSlot(ProgramControlBlock* pcb, int index, bool taken) {
    ProgramIndex& x = indexOf(pcb);
    if (taken)
        x.freeLine = std::max(x.freeLine, index + 1);
    else
        x.freeLine = std::min(x.freeLine, index);
}

void noteLineLinked(ProgramControlBlock* pcb, int number, int index) {
    ProgramIndex* x = pcb->index;
    if (!x || !x->linesBuilt)
        return;
    auto at = std::lower_bound(x->lines.begin(), x->lines.end(), std::make_pair(number, -1));
    if (at != x->lines.end() && at->first == number)
        at->second = index;
    else
        x->lines.insert(at, {number, index});
}

void noteLineUnlinked(ProgramControlBlock* pcb, int number) {
    ProgramIndex* x = pcb->index;
    if (!x || !x->linesBuilt)
        return;
    auto at = std::lower_bound(x->lines.begin(), x->lines.end(), std::make_pair(number, -1));
    if (at != x->lines.end() && at->first == number)
        x->lines.erase(at);
}

bool findIndexedLine(ProgramControlBlock* pcb, int lineNumber, bool& found, int& index) {
    ProgramIndex& x = indexOf(pcb);
    for (int round = 0; round < 2; ++round) {
        if (!x.linesBuilt || round == 1)
            buildLineOrder(x, pcb);
        auto at = std::lower_bound(x.lines.begin(), x.lines.end(), std::make_pair(lineNumber, -1));
        if (at != x.lines.end() && at->first == lineNumber) {
            // A hit: that entry is the line.
            if (chainedLine(pcb, at->second) && pcb->lineptr[at->second].number() == lineNumber) {
                found = true;
                index = at->second;
                return true;
            }
            continue;
        }
        // A miss: the line before it in the chain must be followed by a
        // higher number (or nothing), so the number is not in the chain.
        found = false;
        if (at == x.lines.begin()) {
            int first = pcb->startLine;
            if (first == LINE_END || (chainedLine(pcb, first) && pcb->lineptr[first].number() > lineNumber)) {
                index = -1;
                return true;
            }
            continue;
        }
        int before = std::prev(at)->second;
        if (!chainedLine(pcb, before) || pcb->lineptr[before].number() >= lineNumber)
            continue;
        int next = pcb->lineptr[before].next();
        if (next == LINE_END || (chainedLine(pcb, next) && pcb->lineptr[next].number() > lineNumber)) {
            index = before;
            return true;
        }
    }
    return false;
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
    dropProgramIndex(pcb);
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
    // The walk costs the whole list: the next one comes when the list has
    // doubled, so that storing n lines costs time in proportion to n.
    pcb->lineBlockTrim = pcb->lineBlockCount + std::max(10, pcb->lineBlockCount);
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
        noteFreeLineSlot(pcb, i, false);
    }
    pcb->lineRecycleTrim = held + 10;
}

bool allocateLineEntry(ProgramControlBlock* pcb, int& index, LineTableEntry*& entry) {
    // The first free entry: none lies below the index's hint.
    for (int i = firstFreeLineHint(pcb); i < pcb->m_lineCount; ++i) {
        if (pcb->lineptr[i].isFree()) {
            index = i;
            entry = &pcb->lineptr[i];
            pcb->lastAllocatedLine = i;
            noteFreeLineSlot(pcb, i, true);
            return true;
        }
    }
    if (pcb->m_lineCount >= pcb->lineLimit)
        return false;
    index = pcb->m_lineCount++;
    entry = &pcb->lineptr[index];
    *entry = LineTableEntry{};
    pcb->lastAllocatedLine = index;
    noteFreeLineSlot(pcb, index, true);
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

int findDictName(ProgramControlBlock* pcb, const char* name, int length) {
    if (!pcb->dictNamePointer)
        return 0;
    if (length > 0) {
        ProgramIndex& x = dictionaryIndex(pcb);
        auto it = x.names.find(upperName(reinterpret_cast<const uint8_t*>(name), length));
        if (it == x.names.end())
            return 0;
        const DictName* d = pcb->dictNamePointer[it->second];
        if (d && d[0] == length && upperName(d + 1, length) == it->first)
            return it->second;
        dropProgramIndex(pcb);  // out of step with the arrays: built again below
    }
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        const DictName* d = pcb->dictNamePointer[n];
        if (!d || d[0] != length)
            continue;
        int i = 0;
        while (i < length && upperChar(d[1 + i]) == upperChar(uint8_t(name[i])))
            ++i;
        if (i == length)
            return n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Clause walkers

void writeInt16(uint8_t* bytes, int16_t value) {
    writeLittleEndian16(bytes, uint16_t(value));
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
