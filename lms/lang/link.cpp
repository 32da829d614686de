// Program linking: the program-wide pass that matches block statements,
// writes their jump targets, resolves line references left open when their
// line was compiled, applies the OPTION statement and marks the program
// linked.
#include "compiler.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

int g_linkErrorLine = 0;
int g_linkErrorClause = 0;

namespace {

constexpr int MAX_STRUCTURES = 100;

struct Structure {
    uint8_t* patch;      // operand to patch when the structure closes
    int offset;          // code offset of the clause after the opening statement
    int clauseOffset;    // code offset of the opening clause
    int line;            // line index of the opening line
    int kind;            // ST_FOR, ST_IF, CK_ELSE, ST_DO
    int key;             // FOR variable, or DO level
};

struct PendingExit {
    uint8_t* patch;
    int level;
    int kind;            // ST_DO or ST_FOR
};

struct Linker {
    ProgramControlBlock* pcb;
    std::vector<Structure> stack;
    std::vector<PendingExit> exits;
    int doLevel = 0;
    uint8_t* openDef = nullptr;
    int openDefLine = -1;
    int unresolved = 0;
    bool optionSeen = false;

    int fail(int error, int line, int clause) {
        g_linkErrorLine = line >= 0 ? pcb->lineptr[line].number() : 0;
        g_linkErrorClause = clause;
        return -error;
    }
};

int lineByNumber(ProgramControlBlock* pcb, int number) {
    LineTableEntry* e = nullptr;
    int i = findProgramLine(number, pcb, &e);
    return i;
}

// Statement-part operands that are line references, in order.
void collectLineReferences(uint8_t* stmt, std::vector<uint8_t*>& refs) {
    uint8_t code = *stmt & ITEM_CODE_MASK;
    // EXIT DO and EXIT FOR carry a structure operand; a plain EXIT carries
    // the line references of its conditions.
    if (code == ST_EXIT && (*stmt & ITEM_KIND_MASK) != ITEM_ONE)
        code = 0;
    switch (code) {
    case ST_FOR: case ST_NEXT: case ST_IF: case ST_DO: case ST_LOOP: case ST_EXIT: case ST_JUMP:
    case ST_DEF: case ST_OPTION: case ST_FORM:
        return;
    default:
        break;
    }
    uint8_t* p = stmt;
    while ((*p & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        int n = operandCount(p);
        uint8_t* q = p + 1 + ((*p & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
        for (int k = 0; k < n; ++k) {
            int v = readInt16(q + 2 * k);
            if (v != ON_TARGET_IGNORE && v != ON_TARGET_SYSTEM)
                refs.push_back(q + 2 * k);
        }
        p += itemLength(p);
    }
}

// Resolves the line's open references again from its display tokens.
int resolveReferences(Linker& L, int index) {
    ProgramControlBlock* pcb = L.pcb;
    LineTableEntry& e = pcb->lineptr[index];
    auto* block = reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
    std::vector<uint8_t*> refs;
    std::vector<int> clauses;  // the clause number of each reference
    uint8_t* p = e.codePointer;
    uint8_t* end = p + e.codeLength();
    for (int clause = 1; p < end && *p < HIGH_TERMINATE_CLAUSE; ++clause) {
        uint8_t* s = const_cast<uint8_t*>(skipClause(p));
        collectLineReferences(s, refs);
        clauses.resize(refs.size(), clause);
        if ((*s & ITEM_CODE_MASK) == ST_FORM)
            break;
        p = const_cast<uint8_t*>(skipOperators(s));
    }
    // The references in display order: a line number, or a label (its
    // offset in the display text as the negated value).
    std::vector<int> numbers;
    const uint8_t* d = block->displayText();
    int dl = block->displayLength();
    for (int k = 0; k + 1 < dl;) {
        uint8_t b = d[k];
        if (b == 1 || b == 2) {
            k += 2;
        } else if (b >= 3 && b <= 6) {
            int len = d[k + 1];
            if (k + 2 + len > dl)
                break;
            if (b == 3) {
                int v = 0;
                for (int j = 0; j < len && j < 6; ++j)
                    v = v * 10 + (d[k + 2 + j] - '0');
                numbers.push_back(v);
            } else if (b == 4 && k > 0) {
                numbers.push_back(-k);  // k = 0 is the line's own label
            }
            k += 2 + len;
        } else {
            ++k;
        }
    }
    bool again = pcb->linkFlags & LINK_REMARK_REFERENCES;
    bool open = false;
    for (size_t k = 0; k < refs.size() && k < numbers.size(); ++k) {
        if (!again && readInt16(refs[k]) != LINE_NONE)
            continue;
        int target = numbers[k] > 0 ? lineByNumber(pcb, numbers[k])
                                    : findLabel(pcb, reinterpret_cast<const char*>(d - numbers[k] + 2), d[-numbers[k] + 1]);
        if (target < 0) {
            writeInt16(refs[k], LINE_NONE);
            open = true;
            ++L.unresolved;
            if (L.unresolved == 1) {
                g_linkErrorLine = e.number();
                g_linkErrorClause = clauses[k];
            }
            continue;
        }
        writeInt16(refs[k], int16_t(target));
        pcb->lineptr[target].lineNumber |= LF_JUMP_TARGET;
    }
    if (open)
        e.lineNumber |= LF_NEEDS_LINK;
    return 0;
}

void markUsed(ProgramControlBlock* pcb, const uint8_t* clause) {
    int count = clause[0];
    for (int k = 0; k < count; ++k) {
        int v = readInt16(clause + 1 + 2 * k);
        if (DictionaryEntry* e = getDictEntry(pcb, v))
            e->declaredFlags |= DECL_USED;
    }
}

// The dictionary numbers a DIM or DEF clause names: its leading operands and
// the operands of its statement items.
void collectClauseEntries(const uint8_t* clause, const uint8_t* stmt, std::set<int>& numbers) {
    for (int k = 0; k < clause[0]; ++k)
        numbers.insert(readInt16(clause + 1 + 2 * k));
    for (const uint8_t* p = stmt; (*p & ITEM_KIND_MASK) != ITEM_TERMINATOR; p += itemLength(p)) {
        int n = operandCount(p);
        const uint8_t* q = p + 1 + ((*p & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
        for (int k = 0; k < n; ++k)
            numbers.insert(readInt16(q + 2 * k));
    }
}

// Entries declared by a DIM or DEF that no line declares any more go back to
// what they are without a declaration: an array of 10 elements that was never
// dimensioned, a string of the default length. A DIM that could not be run
// (2082) no longer holds the program once its line is changed or deleted.
void forgetLostDeclarations(ProgramControlBlock* pcb, const std::set<int>& declared) {
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        DictionaryEntry* e = pcb->dictEntryPointer[n];
        if (!e || e->isLiteral() || e->isFunction() || !(e->declaredFlags & DECL_DIMENSIONED) || declared.count(n))
            continue;
        e->declaredFlags &= uint8_t(~(DECL_DIMENSIONED | DECL_TWICE));
        if (e->declaredFlags & DECL_ARRAY) {
            setEntryLiteralFlags(e);
            for (int d = 1; d < MAX_ARRAY_DIMENSIONS; ++d)
                e->declaredDims[d] = 0;
        }
        if (e->isString() && e->declaredLength > DEFAULT_STRING_LENGTH)
            e->declaredLength = e->maxLength = DEFAULT_STRING_LENGTH;
    }
}

int linkClause(Linker& L, int index, uint8_t* code, uint8_t* clause, int clauseNumber) {
    ProgramControlBlock* pcb = L.pcb;
    uint8_t* s = const_cast<uint8_t*>(skipClause(clause));
    uint8_t* after = const_cast<uint8_t*>(skipOperators(s));
    uint8_t op = *s & ITEM_CODE_MASK;
    int clauseOff = int(clause - code);
    int afterOff = int(after - code);
    auto operand = [&](int k) { return s + 2 + 2 * k; };  // kind-3 item
    markUsed(pcb, clause);
    switch (op) {
    case ST_FOR: {
        int var = clause[0] ? readInt16(clause + 1) : 0;
        for (auto& st : L.stack)
            if (st.kind == ST_FOR && st.key == var)
                return L.fail(223, index, clauseNumber);
        if (int(L.stack.size()) >= MAX_STRUCTURES)
            return L.fail(9006, index, clauseNumber);
        L.stack.push_back({operand(0), afterOff, clauseOff, index, ST_FOR, var});
        break;
    }
    case ST_NEXT: {
        int var = clause[0] ? readInt16(clause + 1) : 0;
        if (L.stack.empty())
            return L.fail(221, index, clauseNumber);
        Structure& top = L.stack.back();
        if (top.kind == ST_IF || top.kind == CK_ELSE)
            return L.fail(1124, index, clauseNumber);
        if (top.kind == ST_DO)
            return L.fail(1126, index, clauseNumber);
        if (top.key != var)
            return L.fail(221, index, clauseNumber);
        writeInt16(top.patch, int16_t(index));
        writeInt16(top.patch + 2, int16_t(-afterOff));
        writeInt16(operand(0), int16_t(top.line));
        writeInt16(operand(1), int16_t(-top.offset));
        for (auto& x : L.exits)
            if (x.kind == ST_FOR && x.level == int(L.stack.size()) && x.patch) {
                writeInt16(x.patch, int16_t(index));
                x.patch = nullptr;
            }
        L.stack.pop_back();
        break;
    }
    case ST_DO:
        if (int(L.stack.size()) >= MAX_STRUCTURES)
            return L.fail(9006, index, clauseNumber);
        L.stack.push_back({(*s & ITEM_KIND_MASK) == ITEM_ONE ? s + 1 : nullptr, afterOff, clauseOff, index, ST_DO,
                           ++L.doLevel});
        break;
    case ST_LOOP: {
        if (L.stack.empty())
            return L.fail(1127, index, clauseNumber);
        Structure& top = L.stack.back();
        if (top.kind == ST_FOR)
            return L.fail(222, index, clauseNumber);
        if (top.kind == ST_IF || top.kind == CK_ELSE)
            return L.fail(1124, index, clauseNumber);
        if (top.kind != ST_DO)
            return L.fail(1127, index, clauseNumber);
        if (top.patch)
            writeInt16(top.patch, int16_t(index));
        writeInt16(operand(0), int16_t(top.line));
        writeInt16(operand(1), int16_t(-top.clauseOffset));
        for (auto& x : L.exits)
            if (x.kind == ST_DO && x.level == top.key && x.patch) {
                writeInt16(x.patch, int16_t(index));
                x.patch = nullptr;
            }
        L.doLevel--;
        L.stack.pop_back();
        break;
    }
    case ST_EXIT: {
        if ((*s & ITEM_KIND_MASK) != ITEM_ONE)
            break;
        uint8_t kw = s[3] & ITEM_CODE_MASK;
        int kind = kw == (CK_DO & ITEM_CODE_MASK) ? ST_DO : ST_FOR;
        int level = -1;
        for (int k = int(L.stack.size()) - 1; k >= 0; --k)
            if (L.stack[size_t(k)].kind == kind) {
                level = kind == ST_DO ? L.stack[size_t(k)].key : k + 1;
                break;
            }
        if (level < 0)
            return L.fail(kind == ST_DO ? 1126 : 221, index, clauseNumber);
        L.exits.push_back({s + 1, level, kind});
        break;
    }
    case ST_IF: {
        // A multi-line IF is the line's last clause.
        if (*after >= HIGH_TERMINATE_CLAUSE && readInt16(s + 1) == LINE_END) {
            if (int(L.stack.size()) >= MAX_STRUCTURES)
                return L.fail(9006, index, clauseNumber);
            L.stack.push_back({s + 1, afterOff, clauseOff, index, ST_IF, int(L.stack.size())});
        }
        break;
    }
    case ST_JUMP:
        if (clauseOff == 0 && readInt16(s + 1) == LINE_END) {
            if (L.stack.empty() || L.stack.back().kind != ST_IF)
                return L.fail(1125, index, clauseNumber);
            Structure& top = L.stack.back();
            writeInt16(top.patch, int16_t(index));
            top.patch = s + 1;
            top.kind = CK_ELSE;
        }
        break;
    case ST_END:
        if ((*s & ITEM_KIND_MASK) == ITEM_PLAIN && (s[1] & ITEM_CODE_MASK) == ST_IF) {
            if (L.stack.empty() || (L.stack.back().kind != ST_IF && L.stack.back().kind != CK_ELSE))
                return L.fail(1125, index, clauseNumber);
            writeInt16(L.stack.back().patch, int16_t(index));
            L.stack.pop_back();
        }
        break;
    case ST_DEF: {
        if (L.openDef)
            return L.fail(309, index, clauseNumber);
        if (!L.stack.empty())
            return L.fail(1131, index, clauseNumber);
        uint8_t* d = s;
        if ((*d & ITEM_CODE_MASK) != ST_DEF)
            break;
        L.openDef = d + 1;
        L.openDefLine = index;
        uint8_t* nameItem = d + 3;
        if ((*nameItem & ITEM_CODE_MASK) == (CK_LIBRARY & ITEM_CODE_MASK) && (*nameItem & ITEM_KIND_MASK) == ITEM_PLAIN)
            ++nameItem;  // DEF LIBRARY
        int fn = readInt16(nameItem + 1);
        if (DictionaryEntry* e = getDictEntry(pcb, fn)) {
            if ((e->libraryLink >= 0 && e->libraryLink != index && e->libraryLink < LIBRARY_LINK_BASE) ||
                e->libraryLink == LIBRARY_LINK_LIBRARY)
                return L.fail(320, index, clauseNumber);
            e->libraryLink = int16_t(index);
        }
        break;
    }
    case ST_FNEND:
        if (!L.openDef)
            return L.fail(306, index, clauseNumber);
        if (!L.stack.empty())
            return L.fail(1131, index, clauseNumber);
        writeInt16(L.openDef, int16_t(index));
        L.openDef = nullptr;
        break;
    case ST_LIBRARY: {
        // The functions it names come from a library: none of them may also
        // be defined here.
        const uint8_t* q = clause + 1 + 2 * clause[0];
        std::vector<int> numbers;
        for (int k = 0; k < clause[0]; ++k)
            numbers.push_back(readInt16(clause + 1 + 2 * k));
        if (clause[0])
            for (; *q; q += itemLength(q)) {
                int n = operandCount(q);
                const uint8_t* ops = q + 1 + ((*q & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
                for (int k = 0; k < n; ++k)
                    numbers.push_back(readInt16(ops + 2 * k));
            }
        for (int v : numbers) {
            DictionaryEntry* e = getDictEntry(pcb, v);
            if (!e || !e->isFunction())
                continue;
            if (e->libraryLink >= 0 && e->libraryLink < LIBRARY_LINK_BASE)
                return L.fail(320, index, clauseNumber);
            if (e->libraryLink < 0)
                e->libraryLink = LIBRARY_LINK_LIBRARY;
        }
        break;
    }
    case ST_OPTION:
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

int checkLineReplace(int lineIndex, LineTableEntry* entry) {
    ProgramControlBlock* pcb = t.curpcb;
    if (t.running && g_lineInUseHook && g_lineInUseHook(pcb, lineIndex, -1))
        return 1150;
    if (entry->lineNumber & LF_NEEDS_LINK)
        pcb->linkFlags |= LINK_RELINK_FUNCTIONS;
    if (entry->lineNumber & LF_DEF)
        pcb->linkFlags |= LINK_FNEND_CHANGED;
    if (entry->lineNumber & (LF_DEF | LF_DATA))
        pcb->stateFlags |= STATE_REDIMENSION;
    // A line losing its label: references to it are resolved again.
    if (entry->codePointer) {
        auto* block = reinterpret_cast<CompiledLine*>(entry->codePointer - COMPILED_LINE_HEADER);
        if (block->displayLength() > 0 && block->displayText()[0] == 4)
            pcb->linkFlags |= LINK_REMARK_REFERENCES;
    }
    pcb->linkFlags |= LINK_LINE_REPLACED;
    pcb->linkFlags &= ~LINK_LINKED;
    return 0;
}

int linkProgram(bool relinkFunctions, bool removeUnused) {
    ProgramControlBlock* pcb = t.curpcb;
    Linker L;
    L.pcb = pcb;
    g_linkErrorLine = g_linkErrorClause = 0;
    if (!t.running) {
        pcb->optionBase = 1;
        pcb->printZoneWidth = 24;
        pcb->optionCollate = g_defaultCollate;
        pcb->optionInvp = 0;
        pcb->optionRetain = 0;
    }
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        DictionaryEntry* e = pcb->dictEntryPointer[n];
        if (!e)
            continue;
        e->declaredFlags &= ~DECL_USED;
        if (e->isFunction() && relinkFunctions && e->libraryLink < LIBRARY_LINK_BASE)
            e->libraryLink = LIBRARY_LINK_UNRESOLVED;
        if (e->isFunction() && e->libraryLink >= 0 && e->libraryLink < LIBRARY_LINK_BASE)
            e->libraryLink = LIBRARY_LINK_UNRESOLVED;
    }
    // A DIM or DEF line replaced or deleted: its declarations are undone
    // below unless another line still makes them.
    bool redeclare = (pcb->stateFlags & STATE_REDIMENSION) && !t.running;
    std::set<int> declared;
    int sizes[2] = {0, 0};
    int steps = 0;
    std::set<std::string> labels;
    for (int index = pcb->startLine; index >= 0 && index < pcb->m_lineCount; index = pcb->lineptr[index].next()) {
        if (++steps > pcb->m_lineCount)
            return L.fail(9999, -1, 0);
        LineTableEntry& e = pcb->lineptr[index];
        auto* block = reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
        sizes[0] += e.codeLength() + 1 + ((e.lineNumber & LF_DATA) ? block->displayLength() : 0);
        if (!(e.lineNumber & LF_DATA))
            sizes[1] += block->displayLength();
        e.lineNumber &= ~LF_NEEDS_LINK;
        const uint8_t* d = block->displayText();
        if (block->displayLength() >= 2 && d[0] == 4 && d[1] <= 30 && 2 + d[1] <= block->displayLength()) {
            std::string name;
            for (int k = 0; k < d[1]; ++k)
                name += upperChar(char(d[2 + k]));
            if (!labels.insert(name).second)
                return L.fail(1005, index, 1);  // duplicate label
        }
        uint8_t* code = e.codePointer;
        uint8_t* end = code + e.codeLength();
        uint8_t* p = code;
        int clauseNumber = 1;
        while (p < end && *p < HIGH_TERMINATE_CLAUSE) {
            uint8_t* s = const_cast<uint8_t*>(skipClause(p));
            if (redeclare && ((*s & ITEM_CODE_MASK) == ST_DIM || (*s & ITEM_CODE_MASK) == ST_DEF))
                collectClauseEntries(p, s, declared);
            if ((*s & ITEM_CODE_MASK) == ST_OPTION && (*s & ITEM_KIND_MASK) != ITEM_TERMINATOR &&
                (s[1] & ITEM_KIND_MASK) == ITEM_LIST && s[2] == 5) {
                if (L.optionSeen)
                    return L.fail(911, index, clauseNumber);
                L.optionSeen = true;
                pcb->optionBase = uint8_t(readInt16(s + 3));
                pcb->printZoneWidth = uint8_t(readInt16(s + 5));
                pcb->optionCollate = uint8_t(readInt16(s + 7));
                pcb->optionInvp = uint8_t(readInt16(s + 9));
                pcb->optionRetain = uint8_t(readInt16(s + 11));
            }
            if (int r = linkClause(L, index, code, p, clauseNumber))
                return r;
            if ((*s & ITEM_CODE_MASK) == ST_FORM)
                break;
            p = const_cast<uint8_t*>(skipOperators(s));
            ++clauseNumber;
        }
        resolveReferences(L, index);
    }
    if (!L.stack.empty()) {
        Structure& top = L.stack.back();
        int error = top.kind == ST_FOR ? 222 : top.kind == ST_DO ? 1126 : 1124;
        return L.fail(error, top.line, 1);
    }
    if (L.openDef)
        return L.fail(310, L.openDefLine, 1);
    if (redeclare)
        forgetLostDeclarations(pcb, declared);
    // Dictionary pass.
    int names = 0, entries = 0;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        DictionaryEntry* e = pcb->dictEntryPointer[n];
        if (!e)
            continue;
        if (e->isFunction() && (e->declaredFlags & DECL_USED) && e->libraryLink == LIBRARY_LINK_UNRESOLVED)
            return L.fail(302, -1, 0);
        if (removeUnused && !(e->declaredFlags & DECL_USED) && !e->isFunction() && !e->isLiteral()) {
            removeDictEntry(pcb, n);
            continue;
        }
        names += pcb->dictNamePointer[n] ? pcb->dictNamePointer[n][0] + 1 : 0;
        entries += entrySize(e);
    }
    if (entries > 2097000)
        return L.fail(2260, -1, 0);
    pcb->sizeCounters[SIZE_CODE] = sizes[0];
    pcb->sizeCounters[SIZE_DISPLAY] = sizes[1];
    pcb->sizeCounters[SIZE_NAMES] = names;
    pcb->sizeCounters[SIZE_ENTRIES] = entries;
    if (L.unresolved)
        return -213;
    pcb->linkFlags &= ~(LINK_CHANGED | LINK_REMARK_REFERENCES | LINK_LINE_REPLACED);
    if (!(pcb->linkFlags & LINK_RELINK_FUNCTIONS))
        pcb->linkFlags &= ~LINK_FNEND_CHANGED;
    pcb->linkFlags |= LINK_LINKED;
    return 1;
}
