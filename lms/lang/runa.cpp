// Error conditions and handlers, user-defined functions and the safe
// redimensioning of arrays.
#include "run.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Error-condition table: error number, condition code (low 6 bits of the
// clause keyword), ON slot. The search by error stops at error 0 (ERROR);
// the search by condition ends at the last row (IOERR).

namespace {
struct ErrorConditionRow {
    int error;
    int condition;
    int slot;
};
constexpr int COND_SOFLOW = 32, COND_CONV = 33, COND_OFLOW = 34, COND_HELP = 35, COND_ZDIV = 36,
              COND_ATTN = 37, COND_EVENT = 39, COND_ERROR = 40, COND_LOCKED = 43, COND_EOF = 56,
              COND_IOERR = 57, COND_NOKEY = 58, COND_NOREC = 59, COND_DUPREC = 60, COND_PAGEOFLOW = 61,
              COND_TIMEOUT = 62, COND_EXIT = 63;
constexpr ErrorConditionRow kErrorConditions[] = {
    {2, COND_CONV, ON_CONV},         {726, COND_CONV, ON_CONV},       {4, COND_SOFLOW, ON_SOFLOW},
    {58, COND_SOFLOW, ON_SOFLOW},    {3, COND_OFLOW, ON_OFLOW},       {5, COND_HELP, ON_HELP},
    {6, COND_ZDIV, ON_ZDIV},         {53, COND_DUPREC, ON_IOERR},     {4272, COND_NOKEY, ON_IOERR},
    {4273, COND_NOKEY, ON_IOERR},    {57, COND_NOREC, ON_IOERR},      {54, COND_EOF, ON_IOERR},
    {4270, COND_EOF, ON_IOERR},      {4239, COND_EOF, ON_IOERR},      {701, COND_PAGEOFLOW, ON_PAGEOFLOW},
    {4148, COND_LOCKED, ON_LOCKED},  {61, COND_LOCKED, ON_LOCKED},    {4145, COND_TIMEOUT, ON_LOCKED},
    {9999, COND_ATTN, ON_ATTN},      {1, COND_EVENT, -1},             {0, COND_ERROR, ON_ERROR},
    {-1, COND_IOERR, ON_IOERR},
};
}  // namespace

void errorCondition(int error, int& condition, int& slot) {
    for (const auto& row : kErrorConditions) {
        if (row.error == error || row.error == 0) {
            condition = row.condition;
            slot = row.slot;
            return;
        }
    }
    condition = COND_ERROR;
    slot = ON_ERROR;
}

int conditionSlot(int condition) {
    for (const auto& row : kErrorConditions) {
        if (row.condition == condition)
            return row.slot;
    }
    return -2;  // not a condition of the table
}

bool isValidKeyNumber(int n) { return (n >= 0 && n <= 512) || (n >= 1000 && n <= 10000); }

static bool slotSet(const ProgramControlBlock* pcb, int slot) {
    return slot >= 0 && pcb->onConditions[slot].target != ON_TARGET_SYSTEM;
}

// Statement item of the clause that starts at clauseStart.
static const uint8_t* statementOf(const uint8_t* clauseStart) {
    // A line's end (an error at the end of the program) holds no statement.
    if (!clauseStart || *clauseStart >= HIGH_TERMINATE_CLAUSE) return nullptr;
    return skipClause(clauseStart);
}

static bool countsAsIo(int code) { return statementGroup(uint8_t(code)) == 1 || code == ST_EXECUTE; }

// The condition items of one statement, from the item after its statement
// byte; depth limits EXIT references that lead to further EXIT lines.
static bool scanConditions(const uint8_t* p, bool io, int condition, int& slot, int16_t& target, int& error,
                           bool exactOnly, bool& catchAllOnly, int depth) {
    while ((*p & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        if (operandCount(p) == 1) {
            int code = *p & ITEM_CODE_MASK;
            int16_t value = readInt16(p + 1);
            if (code == COND_EXIT && depth < 8) {
                ProgramControlBlock* pcb = t.curpcb;
                const uint8_t* exitCode = nullptr;
                if (value >= 0 && value < pcb->m_lineCount && pcb->lineptr[value].codePointer)
                    exitCode = pcb->lineptr[value].codePointer;
                if (exitCode && exitCode[0] == 0 && (exitCode[1] & ITEM_CODE_MASK) == ST_EXIT) {
                    const uint8_t* q = exitCode + 1;
                    if ((*q & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
                        q += itemLength(q);
                        if (scanConditions(q, io, condition, slot, target, error, exactOnly, catchAllOnly,
                                           depth + 1))
                            return true;
                    }
                } else if (!catchAllOnly) {
                    error = 230;  // referenced line is not an EXIT statement
                    slot = ON_ERROR;
                    catchAllOnly = true;
                }
            } else {
                bool match = !catchAllOnly && code == condition;
                if (!match && !exactOnly && error != 701)
                    match = code == COND_ERROR || (code == COND_IOERR && io);
                if (match) {
                    target = value;
                    return true;
                }
            }
        }
        p += itemLength(p);
    }
    return false;
}

bool findConditionClause(const uint8_t* cursor, bool io, int condition, int& slot, int16_t& target, int& error,
                         bool exactOnly) {
    if (!cursor || (*cursor & ITEM_KIND_MASK) == ITEM_TERMINATOR)
        return false;
    const uint8_t* p = cursor + itemLength(cursor);
    bool catchAllOnly = false;
    return scanConditions(p, io, condition, slot, target, error, exactOnly, catchAllOnly, 0);
}

OnTarget findErrorHandler(int& error, const uint8_t* clauseStart) {
    ProgramControlBlock* pcb = t.curpcb;
    int slot = ON_ERROR;
    bool io = false;
    switch (error) {
    case ERR_CONNECTION_LOST:
        // A lost client link goes to the ERROR condition, without clause search.
        slot = ON_ERROR;
        break;
    case ERR_ATTENTION:
        slot = ON_ATTN;
        break;
    case ERR_HELP_KEY:
        error = 5;
        slot = ON_HELP;
        break;
    case ERR_SYSTEM_FKEY:
        slot = ON_ERROR;
        break;
    default: {
        int condition;
        errorCondition(error, condition, slot);
        const uint8_t* st = statementOf(clauseStart);
        if (st) {
            io = countsAsIo(*st & ITEM_CODE_MASK);
            if (g_runSettings.option23 &&
                (condition == COND_SOFLOW || condition == COND_CONV || condition == COND_OFLOW))
                io = false;
            int16_t target;
            if (findConditionClause(st, io, condition, slot, target, error, false))
                return OnTarget{target, 0};
        }
        break;
    }
    }
    if (slot == ON_HELP)
        return pcb->onConditions[ON_HELP];
    if (io && (slot == ON_ERROR || !slotSet(pcb, slot)))
        slot = slotSet(pcb, ON_IOERR) ? ON_IOERR : ON_ERROR;
    else if (slot != ON_ATTN && !slotSet(pcb, slot))
        slot = ON_ERROR;
    return pcb->onConditions[slot];
}

bool soflowIgnored() {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb)
        return false;
    bool slotIgnored = pcb->onConditions[ON_SOFLOW].target == ON_TARGET_IGNORE;
    if (g_runSettings.option70)
        return slotIgnored;
    if (t.running && t.clauseStart) {
        int slot = ON_SOFLOW, error = 4;
        int16_t target;
        if (findConditionClause(statementOf(t.clauseStart), false, COND_SOFLOW, slot, target, error, slotIgnored))
            return target == ON_TARGET_IGNORE;
    }
    return slotIgnored || (pcb->onConditions[ON_SOFLOW].target == ON_TARGET_SYSTEM &&
                           pcb->onConditions[ON_ERROR].target == ON_TARGET_IGNORE);
}

int keyEventAction(int key, OnTarget& target, bool peekOnly) {
    if (key == 0)
        return 0;
    if (key == 1 || key == 25) {
        int error = key == 1 ? ERR_ATTENTION : ERR_HELP_KEY;
        OnTarget handler = findErrorHandler(error, t.clauseStart);
        if (handler.target == ON_TARGET_IGNORE)
            return 0;
        if (key == 25 && handler.target == ON_TARGET_SYSTEM) {
            if (g_runHooks.showContextHelp)
                g_runHooks.showContextHelp();
            return 0;
        }
        t.currentError = key == 1 ? ERR_ATTENTION : ERR_HELP_KEY;
        return 2;
    }
    if (key == 4097) {
        t.currentError = ERR_DEBUG_BREAK;
        return 2;
    }
    if ((key & 0xFF) == 0) {
        int number = key > 2559999 ? 0 : key >> 8;
        auto it = t.curpcb->onKeyMap.find(number);
        if (it == t.curpcb->onKeyMap.end())
            return 0;
        target = it->second;
        if (peekOnly)
            return 5;
        if (g_runHooks.consumeKey)
            g_runHooks.consumeKey(key);
        t.functionKey = number;
        if (target.target == ON_TARGET_SYSTEM) {
            t.currentError = ERR_SYSTEM_FKEY;
            return 3;
        }
        return 5;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// User-defined functions
//
// DEF clause (first clause of the DEF line; count byte 0):
//   DEF item (38) [FNEND line] | [LIBRARY 47] | 39 [result] |
//   parameter descriptors: 57 by value, 56 by reference (kind markers),
//   55 optional from here, 0 end; each parameter a 39 [p] item (a marker
//   may also carry the parameter numbers as its own operands) | terminator

namespace {
constexpr int MAX_PARAMETERS = 63;
constexpr int DESC_OPTIONAL = 55, DESC_BY_REFERENCE = 56, DESC_BY_VALUE = 57, DESC_ITEM = 39;

struct Parameter {
    int16_t dict;
    uint8_t kind;
    bool optional;
};

// What a call takes from a definition: the result variable, the parameters
// and the code offset of the body in the DEF line.
struct Definition {
    int result;
    int count;
    int body;
};

struct ParsedDefinition : Definition {
    bool library = false;
    Parameter params[MAX_PARAMETERS];
};

// Definitions already parsed, kept by the address of the DEF line's code.
// A slot holds a copy of the DEF clause it was parsed from and serves a
// call only while the line's clause reads the same: what a call takes from
// the definition depends on those bytes alone, so a line replaced, relinked
// or loaded anew (even into the same memory) is simply parsed again, and no
// change of the program has to drop the slots.
constexpr int CACHED_DEFINITIONS = 64;
constexpr int CACHED_CLAUSE_BYTES = 48;
constexpr int CACHED_PARAMETERS = 12;

struct alignas(128) CachedDefinition : Definition {
    const uint8_t* code;  // the line's code; null: free slot
    int length;           // clause bytes after the count byte (body - 1)
    Parameter params[CACHED_PARAMETERS];
    uint8_t clause[CACHED_CLAUSE_BYTES];
};
static_assert(sizeof(CachedDefinition) == 128);
CachedDefinition s_definitions[CACHED_DEFINITIONS];

inline CachedDefinition& definitionSlot(const uint8_t* code) {
    auto a = reinterpret_cast<uintptr_t>(code);
    return s_definitions[((a >> 3) ^ (a >> 10)) & (CACHED_DEFINITIONS - 1)];
}

// Whether n bytes (1 <= n) at a and b are equal; reads only those bytes.
inline bool sameBytes(const uint8_t* a, const uint8_t* b, int n) {
    if (n < 8) {
        for (int i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    uint64_t x, y;
    for (int i = 0; i + 8 < n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

// Binding area on the RPN stack: per parameter (previous entry, dict
// number), then (previous data, entry, previous flags) of the result
// variable and of the function entry.
constexpr int BINDING_TAIL = 6;
}  // namespace

#ifdef LM_TEST_HOOKS
bool g_generalFunctionCalls = false;
static bool generalCallsOnly() { return g_generalFunctionCalls; }
#else
static constexpr bool generalCallsOnly() { return false; }
#endif

static int parseDefinition(const uint8_t* st, ParsedDefinition& def) {
    def.result = 0;
    def.count = 0;
    if ((*st & ITEM_CODE_MASK) != ST_DEF)
        return 9305;
    if ((*st & ITEM_KIND_MASK) == ITEM_TERMINATOR)
        return 9304;
    const uint8_t* p = st + itemLength(st);
    int kind = DESC_BY_VALUE;
    bool optional = false;
    while ((*p & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        int code = *p & ITEM_CODE_MASK;
        int n = operandCount(p);
        const uint8_t* ops = p + 1 + ((*p & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
        if (code == 47 && n == 0) {
            def.library = true;
        } else if (code == DESC_OPTIONAL || code == DESC_BY_REFERENCE || code == DESC_BY_VALUE || code == DESC_ITEM) {
            if (code == DESC_OPTIONAL)
                optional = true;
            else if (code != DESC_ITEM)
                kind = code;
            for (int i = 0; i < n; ++i) {
                int d = readInt16(ops + 2 * i);
                if (code == DESC_ITEM && def.result == 0) {
                    def.result = d;
                    continue;
                }
                if (def.count >= MAX_PARAMETERS)
                    return 9306;
                def.params[def.count++] = {int16_t(d), uint8_t(kind), optional};
            }
        } else if (code == 0) {
            break;
        } else {
            return 9306;
        }
        p += itemLength(p);
    }
    if (!def.result)
        return 9304;
    def.body = int(skipOperators(st) - (st - 1));
    return 0;
}

// Parses the DEF line at code into def, which the call then reads, and keeps
// a copy in the line's slot when it fits. Out of line: the calls that parse
// are few, and the path of the others stays short.
[[gnu::noinline]] static int parseAndKeep(const uint8_t* code, ParsedDefinition& def, const Definition*& view,
                                          const Parameter*& params) {
    if (int err = parseDefinition(code + 1, def))
        return err;
    view = &def;
    params = def.params;
    int length = def.body - 1;
    if (length <= CACHED_CLAUSE_BYTES && def.count <= CACHED_PARAMETERS && !generalCallsOnly()) {
        CachedDefinition& slot = definitionSlot(code);
        slot.code = code;
        slot.length = length;
        static_cast<Definition&>(slot) = def;
        std::memcpy(slot.params, def.params, sizeof(Parameter) * size_t(def.count));
        std::memcpy(slot.clause, code + 1, size_t(length));
    }
    return 0;
}

// Makes a parameter's local value on the work stack from source (or empty).
static int localValue(DictionaryEntry* param, int length, DictionaryEntry* source, DictionaryEntry*& out) {
    bool isString = param->isString();
    int dims = param->dimensionCount();
    int64_t count = 1;
    for (int i = 0; i < dims; ++i)
        count *= std::max(param->dims[i], 0);
    int elementSize = isString ? length + 4 : 8;
    size_t head = isString && dims == 0 ? size_t((length + 92 + 7) & ~7) : ENTRY_BASE_SIZE;
    size_t data = dims ? size_t(count) * size_t(elementSize) : 0;
    auto* e = static_cast<DictionaryEntry*>(workAlloc(head + data));
    if (!e)
        return 9001;
    std::memcpy(e, param, offsetof(DictionaryEntry, inlineValue));
    out = e;
    e->flags = uint8_t((param->flags & (ENTRY_STRING | ENTRY_DIMS_MASK)) | ENTRY_ON_STACK);
    e->m_stackDict = 0;
    e->maxLength = e->declaredLength = isString ? length : param->maxLength;
    e->declaredFlags = uint8_t(e->declaredFlags & ~DECL_ARRAY);
    if (dims) {
        e->flags |= ENTRY_SEPARATE;
        e->dataPointer = reinterpret_cast<uint8_t*>(e) + head;
        std::memset(e->dataPointer, 0, data);
        return 0;
    }
    e->dataPointer = nullptr;
    if (!isString) {
        double v = 0;
        if (source)
            v = *numberPointer(source);
        *e->inlineNumber() = v;
        return 0;
    }
    *e->inlineLength() = 0;
    if (source) {
        const char* text;
        int n;
        entryText(source, text, n);
        if (n > length) {
            if (!soflowIgnored())
                return 4;
            n = length;
        }
        std::memmove(e->inlineText(), text, size_t(n));
        *e->inlineLength() = n;
    }
    return 0;
}

// localValue of a numeric scalar parameter (neither string bit nor
// dimensions) holding v: the same record, made without the general steps.
static inline DictionaryEntry* localNumber(DictionaryEntry* param, double v) {
    auto* e = static_cast<DictionaryEntry*>(workAlloc(ENTRY_BASE_SIZE));
    if (!e)
        return nullptr;
    std::memcpy(e, param, offsetof(DictionaryEntry, inlineValue));
    e->flags = ENTRY_ON_STACK;
    e->m_stackDict = 0;
    e->maxLength = e->declaredLength = param->maxLength;
    e->declaredFlags = uint8_t(e->declaredFlags & ~DECL_ARRAY);
    e->dataPointer = nullptr;
    *e->inlineNumber() = v;
    return e;
}

// Puts the saved bindings from bottom up to top back into the callee.
static inline void restoreBindings(ProgramControlBlock* callee, const uintptr_t* bottom, int pairs) {
    DictionaryEntry** entries = callee->dictEntryPointer;
    for (const uintptr_t* pair = bottom + 2 * pairs; pair > bottom;) {
        pair -= 2;
        entries[pair[1]] = slotEntry(pair[0]);
    }
}

static int resolveLibraryLink(ProgramControlBlock* pcb, DictionaryEntry* fn, int dictNumber,
                              ProgramControlBlock*& callee, int& defLine) {
    int i = fn->libraryLink - LIBRARY_LINK_BASE;
    if (!pcb->libraryLinks || i >= pcb->libraryLinkCount)
        return 9994;
    LibraryLink& link = pcb->libraryLinks[i];
    if (!link.library)
        return 9996;
    callee = link.library;
    if (link.defLine < 0) {
        if (callee->startLine == LINE_END) {
            if (int err = startLibrary(callee))
                return err;
        }
        DictionaryEntry* entry;
        int line;
        DictName* name = getDictName(pcb, dictNumber);
        if (!name || findLibraryFunction(callee, name, entry, line))
            return 2272;
        link.defLine = int16_t(line);
    }
    defLine = link.defLine;
    return 0;
}

// The checks and the binding of one parameter, as the function-call rules
// give them, for every case but a numeric scalar passed by value; 0 or the
// error (nothing is bound then).
static int bindParameter(const Parameter& prm, DictionaryEntry* param, uintptr_t slot, bool given,
                         DictionaryEntry*& bound) {
    if (!given) {
        if (!prm.optional)
            return 301;
        int length = param->isString() ? std::max(param->maxLength, 0) : 8;
        return localValue(param, length, nullptr, bound);
    }
    DictionaryEntry* arg = isImmediateSlot(slot) ? newNumberTemp(double(slot)) : slotEntry(slot);
    if (!arg)
        return 9001;
    if ((arg->flags & ENTRY_SEPARATE) && !arg->dataPointer)
        return 307;
    if ((arg->flags ^ param->flags) & ENTRY_STRING)
        return 304;
    if (prm.kind == DESC_BY_REFERENCE) {
        if (arg->isLiteral())
            return 303;
        bool paramScalar = param->dimensionCount() == 0 && !(param->declaredFlags & DECL_ARRAY);
        if (paramScalar != (arg->dimensionCount() == 0))
            return 304;
        bound = arg;
        return 0;
    }
    if (arg->dimensionCount() != param->dimensionCount())
        return 304;
    if (arg->dimensionCount() != 0) {
        bound = arg;  // arrays always travel by reference
        return 0;
    }
    int length = param->isString() ? std::max(param->maxLength, 0) : 8;
    return localValue(param, length, arg, bound);
}

int callUserFunction(int dictNumber, int argumentCount, int resumeOffset, int& body) {
    ProgramControlBlock* pcb = t.curpcb;
    DictionaryEntry* fn = getDictEntry(pcb, dictNumber);
    if (!fn)
        return -9309;
    if (!fn->isFunction())
        return -9303;
    if (fn->libraryLink < 0)
        return -2282;
    ProgramControlBlock* callee = pcb;
    int defLine = fn->libraryLink;
    if (fn->libraryLink >= LIBRARY_LINK_BASE) {
        if (int err = resolveLibraryLink(pcb, fn, dictNumber, callee, defLine))
            return -err;
    }
    if (defLine < 0 || defLine >= callee->m_lineCount || !callee->lineptr[defLine].codePointer)
        return -9304;
    LineTableEntry* lp = &callee->lineptr[defLine];
    const uint8_t* code = lp->codePointer;
    if (!(lp->lineNumber & LF_DEF) || code[0] != 0)
        return -9304;
    // The definition: from its slot while the line's DEF clause reads as
    // the slot's copy, else parsed (and kept).
    const Definition* def;
    const Parameter* params;
    ParsedDefinition parsed;
    CachedDefinition& slot = definitionSlot(code);
    if (slot.code == code && slot.length < code[-1] && sameBytes(code + 1, slot.clause, slot.length) &&
        !generalCallsOnly()) {
        def = &slot;
        params = slot.params;
    } else if (int err = parseAndKeep(code, parsed, def, params)) {
        return -err;
    }
    int count = def->count;
    // The entries of the called program, as getDictEntry reads them.
    DictionaryEntry** entries = callee->dictEntryPointer;
    unsigned used = unsigned(std::max(callee->dictcnt, 0));
    auto entryOf = [&](int d) {
        return entries && unsigned(d - DICTIONARY_OFFSET) < used ? entries[d] : nullptr;
    };
    DictionaryEntry* result = entryOf(def->result);
    if (!result)
        return -9304;
    for (int i = 0; i < count; ++i)
        if (!entryOf(params[i].dict))
            return -9306;
    if (argumentCount > MAX_PARAMETERS || argumentCount > rpnDepth())
        return -9301;
    if (argumentCount > count)
        return -301;
    FlowFrame* f = g_stacks.flowNext;
    if (f >= g_stacks.flowEnd)
        return -9003;
    uintptr_t* argBase = g_stacks.rpnNext - argumentCount;
    if (g_stacks.rpnEnd - argBase < 2 * count + BINDING_TAIL)
        return -9002;
    uint8_t* workTop = g_stacks.workNext;
    uintptr_t* bindingTop = argBase + 2 * count + BINDING_TAIL;
    // The frame is written in its slot above the top now and raised once
    // the call is bound; a failed call leaves the slot behind unused.
    // Every field is written, as newFlowFrame would clear it.
    f->kind = FLOW_FUNCTION;
    f->flow_pcb = pcb;
    f->fileChain = g_currentFileChain;
    f->line = t.curLine;
    const uint8_t* callerCode = lineCode();
    f->clauseStart = int16_t(t.clauseStart && callerCode ? t.clauseStart - callerCode : 0);
    f->resumeOffset = int16_t(resumeOffset);
    f->function = int16_t(dictNumber);
    f->argumentCount = count;
    f->flag = 0;
    f->savedForBase = g_stacks.forBase;
    f->savedForNext = g_stacks.forNext;
    f->savedWorkBase = g_stacks.workBase;
    f->savedWorkNext = workTop;
    f->savedRpnBase = g_stacks.rpnstkbase;
    f->savedArgumentArea = bindingTop;
    f->callee = callee;
    f->runStatus = f->screen = 0;
    // The bindings are written over the arguments: beyond the first, which
    // is read before its pair is written, they are kept first.
    uintptr_t kept[MAX_PARAMETERS];
    const uintptr_t* args = argBase;
    if (argumentCount > 1) {
        for (int i = 0; i < argumentCount; ++i)
            kept[i] = argBase[i];
        args = kept;
    }
    g_stacks.rpnNext = argBase;
    uintptr_t* sp = argBase;
    for (int i = 0; i < count; ++i) {
        const Parameter& prm = params[i];
        uintptr_t slotValue = i < argumentCount ? args[i] : 0;
        DictionaryEntry* param = entries[prm.dict];
        sp[0] = reinterpret_cast<uintptr_t>(param);
        sp[1] = uintptr_t(prm.dict);
        sp += 2;
        DictionaryEntry* bound;
        int err = 0;
        constexpr uint8_t KIND_BITS = ENTRY_STRING | ENTRY_DIMS_MASK;
        DictionaryEntry* arg = slotEntry(slotValue);
        if (i < argumentCount && prm.kind != DESC_BY_REFERENCE && !isImmediateSlot(slotValue) &&
            !((arg->flags | param->flags) & KIND_BITS) && !((arg->flags & ENTRY_SEPARATE) && !arg->dataPointer) &&
            !generalCallsOnly()) {
            // A number by value into a numeric scalar: what the general
            // checks let through, made directly.
            bound = localNumber(param, *numberPointer(arg));
            if (!bound)
                err = 9001;
        } else {
            err = bindParameter(prm, param, slotValue, i < argumentCount, bound);
        }
        if (err) {
            restoreBindings(callee, argBase, i + 1);
            g_stacks.rpnNext = argBase;
            g_stacks.workNext = workTop;
            return -err;
        }
        entries[prm.dict] = bound;
    }
    // The result value: a number, or a string of the result's maximum length.
    size_t resultSize = result->isString() ? size_t(std::max(result->maxLength, 0)) + 4 : 8;
    void* value = workAlloc(std::max<size_t>(resultSize, 8));
    if (!value) {
        restoreBindings(callee, argBase, count);
        g_stacks.rpnNext = argBase;
        g_stacks.workNext = workTop;
        return -9001;
    }
    if (resultSize == 8)
        *static_cast<double*>(value) = 0;
    else
        std::memset(value, 0, resultSize);
    sp[0] = reinterpret_cast<uintptr_t>(result->dataPointer);
    sp[1] = reinterpret_cast<uintptr_t>(result);
    sp[2] = result->flags;
    result->dataPointer = value;
    result->flags |= ENTRY_SEPARATE;
    sp[3] = reinterpret_cast<uintptr_t>(fn->dataPointer);
    sp[4] = reinterpret_cast<uintptr_t>(fn);
    sp[5] = fn->flags;
    fn->dataPointer = value;
    fn->flags |= ENTRY_SEPARATE;
    g_stacks.rpnNext = bindingTop;
    raiseFlowTop(f + 1);
    g_stacks.rpnstkbase = bindingTop;
    g_stacks.forBase = g_stacks.forNext;
    g_stacks.workBase = g_stacks.workNext;
    callee->activeCallCount++;
    t.callDepth++;
    t.curpcb = callee;
    if (callee->libraryFlags & LIBFLAG_NOFILES) {
        if (!callee->fileChain && g_runHooks.newFileChain)
            callee->fileChain = g_runHooks.newFileChain();
        if (callee->fileChain && callee->fileChain != g_currentFileChain) {
            g_currentFileChain = callee->fileChain;
            if (g_runHooks.announceFileChain)
                g_runHooks.announceFileChain(g_currentFileChain);
        }
    }
    body = def->body;
    return defLine;
}

bool inlineDefinition(int dictNumber, int argumentCount, InlineDefinition& out) {
    if (generalCallsOnly())
        return false;
    // The function: a definition of this program (a library's is called
    // the general way, and so is every call in a library of its own files,
    // which the call announces), a number.
    ProgramControlBlock* pcb = t.curpcb;
    if (pcb->libraryFlags & LIBFLAG_NOFILES)
        return false;
    DictionaryEntry* fn = getDictEntry(pcb, dictNumber);
    if (!fn || !fn->isFunction() || fn->isString() || fn->libraryLink < 0 || fn->libraryLink >= LIBRARY_LINK_BASE)
        return false;
    int defLine = fn->libraryLink;
    if (defLine >= pcb->m_lineCount || !pcb->lineptr[defLine].codePointer)
        return false;
    const LineTableEntry* lp = &pcb->lineptr[defLine];
    const uint8_t* code = lp->codePointer;
    if (!(lp->lineNumber & LF_DEF) || code[0] != 0)
        return false;
    ParsedDefinition def;
    if (parseDefinition(code + 1, def) || def.library || def.count != argumentCount || def.count > INLINE_PARAMETERS)
        return false;
    DictionaryEntry* result = getDictEntry(pcb, def.result);
    if (!result || result->isString())
        return false;
    out.count = def.count;
    out.result = int16_t(def.result);
    out.bindingRoom = 2 * def.count + BINDING_TAIL;
    for (int i = 0; i < def.count; ++i) {
        const Parameter& prm = def.params[i];
        DictionaryEntry* param = getDictEntry(pcb, prm.dict);
        // (Every parameter is given: an optional one binds as any other.)
        if (prm.kind != DESC_BY_VALUE || !param || (param->flags & (ENTRY_STRING | ENTRY_DIMS_MASK)))
            return false;
        out.params[i] = prm.dict;
    }
    // One line: the body, a clause of numbers, then FNEND.
    int length = lp->codeLength();
    if (def.body >= length || code[def.body] == 0 || code[def.body] >= HIGH_TERMINATE_CLAUSE)
        return false;
    const uint8_t* body = code + def.body;
    const uint8_t* after = skipOperators(skipClause(body));
    if (after + 2 > code + length || after[0] != 0 || after[1] != (ITEM_TERMINATOR | ST_FNEND))
        return false;
    out.body = body;
    return true;
}

// Ends the call of kind-2 frame f: restores the caller's stacks and the
// callee's bindings and, when asked, pushes a temporary with the result.
int endFunctionCall(FlowFrame* f, bool pushResult) {
    ProgramControlBlock* callee = f->callee;
    ProgramControlBlock* caller = f->flow_pcb;
    uintptr_t* top = f->savedArgumentArea;
    uintptr_t* bottom = top - (2 * f->argumentCount + BINDING_TAIL);
    auto* fn = slotEntry(top[-2]);
    auto* result = slotEntry(top[-5]);
    // Take the result before the work stack is given back.
    void* value = fn->dataPointer;
    bool isString = fn->isString();
    double number = 0;
    const char* text = nullptr;
    int length = 0;
    if (value) {
        if (isString) {
            auto* s = static_cast<bstring*>(value);
            length = std::min(std::max(s->length, 0), std::max(fn->maxLength, 0));
            text = s->text();
        } else {
            number = *static_cast<double*>(value);
        }
    }
    fn->dataPointer = reinterpret_cast<void*>(top[-3]);
    fn->flags = uint8_t(top[-1]);
    result->dataPointer = reinterpret_cast<void*>(top[-6]);
    result->flags = uint8_t(top[-4]);
    restoreBindings(callee, bottom, f->argumentCount);
    g_stacks.forBase = f->savedForBase;
    g_stacks.forNext = f->savedForNext;
    g_stacks.workBase = f->savedWorkBase;
    uint8_t* workNext = f->savedWorkNext;
    g_stacks.workNext = workNext;
    g_stacks.rpnstkbase = f->savedRpnBase;
    g_stacks.rpnNext = bottom;
    callee->activeCallCount--;
    t.callDepth--;
    t.curpcb = caller;
    int err = 0;
    if (pushResult) {
        // The record goes at the caller's work top; a string's text lies
        // above it: it is moved into place first, then the record written
        // in front of it.
        uintptr_t at = (reinterpret_cast<uintptr_t>(workNext) + WORK_ALIGN - 1) & ~uintptr_t(WORK_ALIGN - 1);
        uintptr_t end = reinterpret_cast<uintptr_t>(g_stacks.workEnd);
        size_t size = ENTRY_BASE_SIZE;
        if (isString)
            size = std::max(size, offsetof(DictionaryEntry, inlineValue) + 4 + size_t(length));
        if (at > end || size > end - at) {
            err = 9001;
        } else {
            auto* temp = reinterpret_cast<DictionaryEntry*>(at);
            if (isString) {
                if (length)
                    std::memmove(temp->inlineText(), text, size_t(length));
                initTempHeader(temp, ENTRY_LITERAL | ENTRY_STRING);
                temp->declaredLength = temp->maxLength = length;
                *temp->inlineLength() = length;
            } else {
                initTempHeader(temp, ENTRY_LITERAL);
                *temp->inlineNumber() = number;
            }
            g_stacks.workNext = reinterpret_cast<uint8_t*>(at + size);
            if (bottom >= g_stacks.rpnEnd) {
                err = 9002;
            } else {
                *bottom = reinterpret_cast<uintptr_t>(temp);
                g_stacks.rpnNext = bottom + 1;
            }
        }
    }
    // A function of a RELEASE library is looked up anew at its next call,
    // and the library goes once nothing uses it.
    DictionaryEntry* callerFn = getDictEntry(caller, f->function);
    if (callerFn && callerFn->libraryLink >= LIBRARY_LINK_BASE) {
        int i = callerFn->libraryLink - LIBRARY_LINK_BASE;
        if (caller->libraryLinks && i < caller->libraryLinkCount) {
            LibraryLink& link = caller->libraryLinks[i];
            if (link.library && (link.library->libraryFlags & LIBFLAG_RELEASE)) {
                link.defLine = LINE_NONE;
                releaseLibraryIfUnused(link.library);
            }
        }
    }
    return err;
}

// ---------------------------------------------------------------------------
// Redimensioning

int findValueOnRpnStack(void* block, DictionaryEntry* entry, size_t size, uintptr_t* from, uintptr_t* to) {
    auto lo = reinterpret_cast<uintptr_t>(block);
    uintptr_t hi = lo + size;
    for (uintptr_t* s = from; s < to; ++s) {
        if (isImmediateSlot(*s))
            continue;
        DictionaryEntry* e = slotEntry(*s);
        auto data = reinterpret_cast<uintptr_t>(entryValuePointer(e));
        if (data < lo || data >= hi)
            continue;
        // A view into the block (element, range, by-reference local) or
        // another entry sharing it: the block must not move.
        if (e != entry)
            return 317;
    }
    return 0;
}

int checkValueNotInUse(void* block, DictionaryEntry* entry, size_t size) {
    if (!block || size == 0)
        return 0;
    // The live stack, skipping the binding areas of active calls (their
    // pointer slots are the entries the parameters replaced).
    uintptr_t* from = g_stacks.rpnAlloc;
    for (FlowFrame* f = g_stacks.flowBase; f < g_stacks.flowNext; ++f) {
        if (f->kind != FLOW_FUNCTION)
            continue;
        uintptr_t* top = f->savedArgumentArea;
        uintptr_t* bottom = top - (2 * f->argumentCount + BINDING_TAIL);
        if (int err = findValueOnRpnStack(block, entry, size, from, bottom))
            return err;
        // Parameters currently bound in the called program.
        for (int i = 0; i < f->argumentCount; ++i) {
            int d = int(bottom[2 * i + 1]);
            ProgramControlBlock* callee = f->callee;
            if (d < DICTIONARY_OFFSET || d >= DICTIONARY_OFFSET + callee->dictcnt)
                return 9309;
            uintptr_t bound = reinterpret_cast<uintptr_t>(callee->dictEntryPointer[d]);
            if (int err = findValueOnRpnStack(block, entry, size, &bound, &bound + 1))
                return err;
        }
        from = top;
    }
    return findValueOnRpnStack(block, entry, size, from, g_stacks.rpnNext);
}

int redimensionEntry(double newCount, DictionaryEntry* entry) {
    if (entry->flags & ENTRY_ON_STACK)
        return 315;
    if (!(newCount <= 99999999.0) || newCount < 0)
        return 2083;
    double measure = entry->isString() ? std::max(entry->maxLength, 0) : 8;
    if (newCount * measure > 268435456.0)
        return 2082;
    void* data;
    int elementSize, oldCount;
    getEntryStorage(entry, data, elementSize, oldCount);
    size_t oldSize = (entry->flags & ENTRY_SEPARATE) && data ? size_t(elementSize) * size_t(std::max(oldCount, 0)) : 0;
    if (int err = checkValueNotInUse(data, entry, oldSize))
        return err;
    size_t newSize = std::max<size_t>(size_t(elementSize) * size_t(newCount), 2);
    void* block;
    if ((entry->flags & ENTRY_SEPARATE) && !entry->m_stackDict) {
        block = std::realloc(entry->dataPointer, newSize);
        if (!block)
            return 9000;
    } else {
        block = std::malloc(newSize);
        if (!block)
            return 9000;
        size_t keep = std::min(oldSize, newSize);
        if (keep && data)
            std::memcpy(block, data, keep);
    }
    if (newSize > oldSize)
        std::memset(static_cast<uint8_t*>(block) + oldSize, 0, newSize - oldSize);
    entry->dataPointer = block;
    entry->flags |= ENTRY_SEPARATE;
    entry->m_stackDict = 0;
    return 0;
}

int redimensionVector(DictionaryEntry* entry, double newCount) {
    if (entry->dimensionCount() != 1)
        return 130;
    if (newCount > 99999999)
        return 120;
    if (int err = redimensionEntry(newCount, entry))
        return err;
    entry->dims[0] = int(newCount);
    return 0;
}

int redimensionArray(int dictNumber, int count) {
    DictionaryEntry* entry = getDictEntry(t.curpcb, dictNumber);
    if (!entry)
        return 9309;
    if (count < 1 || count > MAX_ARRAY_DIMENSIONS)
        return 123;
    if (rpnDepth() < count)
        return 9301;
    int sizes[MAX_ARRAY_DIMENSIONS];
    double product = 1;
    int base = t.curpcb->optionBase;
    for (int i = count - 1; i >= 0; --i) {
        double v = slotNumber(*--g_stacks.rpnNext);
        double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
        if (!(r >= 0 && r <= 99999999))
            return 120;
        sizes[i] = int(r) + (base == 0 ? 1 : 0);
        product *= sizes[i];
    }
    if (int err = redimensionEntry(product, entry))
        return err;
    entry->flags = uint8_t((entry->flags & ~ENTRY_DIMS_MASK) | count);
    for (int i = 0; i < count; ++i)
        entry->dims[i] = sizes[i];
    return pushEntry(entry);
}
