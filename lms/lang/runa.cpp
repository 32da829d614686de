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

struct FunctionDefinition {
    int result = 0;
    int count = 0;
    bool library = false;
    struct Parameter {
        int dict;
        int kind;
        bool optional;
    } params[MAX_PARAMETERS];
};

// Binding area on the RPN stack: per parameter (previous entry, dict
// number), then (previous data, entry, previous flags) of the result
// variable and of the function entry.
constexpr int BINDING_TAIL = 6;
}  // namespace

static int parseDefinition(const uint8_t* st, FunctionDefinition& def) {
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
                def.params[def.count++] = {d, kind, optional};
            }
        } else if (code == 0) {
            break;
        } else {
            return 9306;
        }
        p += itemLength(p);
    }
    return def.result ? 0 : 9304;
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

// Puts the saved bindings from bottom up to top back into the callee.
static void restoreBindings(ProgramControlBlock* callee, uintptr_t* bottom, int pairs) {
    for (int i = pairs - 1; i >= 0; --i) {
        int d = int(bottom[2 * i + 1]);
        callee->dictEntryPointer[d] = slotEntry(bottom[2 * i]);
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
    if (!(lp->lineNumber & LF_DEF) || lp->codePointer[0] != 0)
        return -9304;
    const uint8_t* st = lp->codePointer + 1;
    FunctionDefinition def;
    if (int err = parseDefinition(st, def))
        return -err;
    DictionaryEntry* result = getDictEntry(callee, def.result);
    if (!result)
        return -9304;
    for (int i = 0; i < def.count; ++i)
        if (!getDictEntry(callee, def.params[i].dict))
            return -9306;
    if (argumentCount > MAX_PARAMETERS || argumentCount > rpnDepth())
        return -9301;
    if (argumentCount > def.count)
        return -301;
    if (g_stacks.flowNext >= g_stacks.flowEnd)
        return -9003;
    uintptr_t args[MAX_PARAMETERS];
    uintptr_t* argBase = g_stacks.rpnNext - argumentCount;
    // Usually one to three: a loop costs less than the library call.
    for (int i = 0; i < argumentCount; ++i)
        args[i] = argBase[i];
    if (g_stacks.rpnEnd - argBase < 2 * def.count + BINDING_TAIL)
        return -9002;
    g_stacks.rpnNext = argBase;
    uint8_t* workTop = g_stacks.workNext;
    auto fail = [&](int err, int bound) {
        restoreBindings(callee, argBase, bound);
        g_stacks.rpnNext = argBase;
        g_stacks.workNext = workTop;
        return -err;
    };
    for (int i = 0; i < def.count; ++i) {
        const auto& prm = def.params[i];
        DictionaryEntry* param = callee->dictEntryPointer[prm.dict];
        *g_stacks.rpnNext++ = reinterpret_cast<uintptr_t>(param);
        *g_stacks.rpnNext++ = uintptr_t(prm.dict);
        DictionaryEntry* bound = nullptr;
        if (i < argumentCount) {
            uintptr_t slot = args[i];
            DictionaryEntry* arg = isImmediateSlot(slot) ? newNumberTemp(double(slot)) : slotEntry(slot);
            if (!arg)
                return fail(9001, i + 1);
            if ((arg->flags & ENTRY_SEPARATE) && !arg->dataPointer)
                return fail(307, i + 1);
            if ((arg->flags ^ param->flags) & ENTRY_STRING)
                return fail(304, i + 1);
            if (prm.kind == DESC_BY_REFERENCE) {
                if (arg->isLiteral())
                    return fail(303, i + 1);
                bool paramScalar = param->dimensionCount() == 0 && !(param->declaredFlags & DECL_ARRAY);
                if (paramScalar != (arg->dimensionCount() == 0))
                    return fail(304, i + 1);
                bound = arg;
            } else {
                if (arg->dimensionCount() != param->dimensionCount())
                    return fail(304, i + 1);
                if (arg->dimensionCount() != 0) {
                    bound = arg;  // arrays always travel by reference
                } else {
                    int length = param->isString() ? std::max(param->maxLength, 0) : 8;
                    if (int err = localValue(param, length, arg, bound))
                        return fail(err, i + 1);
                }
            }
        } else {
            if (!prm.optional)
                return fail(301, i + 1);
            int length = param->isString() ? std::max(param->maxLength, 0) : 8;
            if (int err = localValue(param, length, nullptr, bound))
                return fail(err, i + 1);
        }
        callee->dictEntryPointer[prm.dict] = bound;
    }
    // The result value: a number, or a string of the result's maximum length.
    size_t resultSize = result->isString() ? size_t(std::max(result->maxLength, 0)) + 4 : 8;
    void* value = workAlloc(std::max<size_t>(resultSize, 8));
    if (!value)
        return fail(9001, def.count);
    if (resultSize == 8)
        *static_cast<double*>(value) = 0;
    else
        std::memset(value, 0, resultSize);
    DictionaryEntry* bindings[2] = {result, fn};
    for (DictionaryEntry* e : bindings) {
        *g_stacks.rpnNext++ = reinterpret_cast<uintptr_t>(e->dataPointer);
        *g_stacks.rpnNext++ = reinterpret_cast<uintptr_t>(e);
        *g_stacks.rpnNext++ = e->flags;
        e->dataPointer = value;
        e->flags |= ENTRY_SEPARATE;
    }
    // Checked above: the flow stack has room for the frame.
    FlowFrame* f = newFlowFrame();
    lmassert(f);
    f->kind = FLOW_FUNCTION;
    f->flow_pcb = pcb;
    f->fileChain = g_currentFileChain;
    f->line = t.curLine;
    f->clauseStart = int16_t(t.clauseStart && lineCode() ? t.clauseStart - lineCode() : 0);
    f->resumeOffset = int16_t(resumeOffset);
    f->function = int16_t(dictNumber);
    f->argumentCount = def.count;
    f->savedForBase = g_stacks.forBase;
    f->savedForNext = g_stacks.forNext;
    f->savedWorkBase = g_stacks.workBase;
    f->savedWorkNext = workTop;
    f->savedRpnBase = g_stacks.rpnstkbase;
    f->savedArgumentArea = g_stacks.rpnNext;
    f->callee = callee;
    raiseFlowTop(f + 1);
    g_stacks.rpnstkbase = g_stacks.rpnNext;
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
    body = int(skipOperators(st) - lp->codePointer);
    return defLine;
}

// Ends the call of kind-2 frame f: restores the caller's stacks and the
// callee's bindings and, when asked, pushes a temporary with the result.
int endFunctionCall(FlowFrame* f, bool pushResult) {
    ProgramControlBlock* callee = f->callee;
    ProgramControlBlock* caller = f->flow_pcb;
    int pairs = f->argumentCount;
    uintptr_t* top = f->savedArgumentArea;
    uintptr_t* bottom = top - (2 * pairs + BINDING_TAIL);
    auto* fn = slotEntry(top[-2]);
    auto* result = slotEntry(top[-5]);
    // Take the result before the work stack is given back.
    bool isString = fn->isString();
    double number = 0;
    const char* text = nullptr;
    int length = 0;
    if (fn->dataPointer) {
        if (isString) {
            auto* s = static_cast<bstring*>(fn->dataPointer);
            length = std::min(std::max(s->length, 0), std::max(fn->maxLength, 0));
            text = s->text();
        } else {
            number = *static_cast<double*>(fn->dataPointer);
        }
    }
    fn->dataPointer = reinterpret_cast<void*>(top[-3]);
    fn->flags = uint8_t(top[-1]);
    result->dataPointer = reinterpret_cast<void*>(top[-6]);
    result->flags = uint8_t(top[-4]);
    restoreBindings(callee, bottom, pairs);
    g_stacks.forBase = f->savedForBase;
    g_stacks.forNext = f->savedForNext;
    g_stacks.workBase = f->savedWorkBase;
    g_stacks.workNext = f->savedWorkNext;
    g_stacks.rpnstkbase = f->savedRpnBase;
    g_stacks.rpnNext = bottom;
    callee->activeCallCount--;
    t.callDepth--;
    t.curpcb = caller;
    int err = 0;
    if (pushResult) {
        DictionaryEntry* temp;
        if (isString) {
            // The text lies above the caller's work top: move it into place
            // first, then write the record in front of it.
            uintptr_t at = (reinterpret_cast<uintptr_t>(g_stacks.workNext) + WORK_ALIGN - 1) & ~uintptr_t(WORK_ALIGN - 1);
            size_t size = std::max<size_t>(ENTRY_BASE_SIZE, offsetof(DictionaryEntry, inlineValue) + 4 + size_t(length));
            if (at + size > reinterpret_cast<uintptr_t>(g_stacks.workEnd)) {
                err = 9001;
            } else {
                temp = reinterpret_cast<DictionaryEntry*>(at);
                if (length)
                    std::memmove(temp->inlineText(), text, size_t(length));
                g_stacks.workNext = reinterpret_cast<uint8_t*>(at + size);
                initTempHeader(temp, ENTRY_LITERAL | ENTRY_STRING);
                temp->declaredLength = temp->maxLength = length;
                *temp->inlineLength() = length;
                err = pushEntry(temp);
            }
        } else {
            temp = newNumberTemp(number);
            err = temp ? pushEntry(temp) : 9001;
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
