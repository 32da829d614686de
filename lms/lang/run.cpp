// Run loop, run stacks and the operators of the clause code.
//
// A clause is executed in three steps: its operands are pushed on the RPN
// stack, its operators run one by one (each then pushes its own operands),
// and its statement item is dispatched by group. A user-function call in the
// middle of the operators leaves the clause (t.midClause stays set); the
// function's FNEND returns into the operator list where the call stood.
#include "run.h"
#include "dates.h"
#include "keywords.h"
#include "logger.h"
#include "numtext.h"
#include "trace.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

RunStacks g_stacks;
InterpreterLock g_interpreterLock;
RunHooks g_runHooks;
RunSettings g_runSettings;
RunCommandSettings g_runCommandSettings;
void* g_currentFileChain = nullptr;
void* g_baseFileChain = nullptr;

// Set by jumpTo: the loop runs the line-start steps before the next clause.
static bool s_enterLine = false;
// The client has gone for good: the session ends when the loop leaves.
static bool s_endSession = false;
// The code offset where a stopped run continues (kind-3 frame at leaving).
static int s_resumeOffset = 0;
// A user-function call whose name the caller watches: stop before its body.
static bool s_functionBreak = false;
// The field configuration the client was last told (separators and base).
static int s_fieldsSent = -1;
// One byte that ends a line: the cursor of a statement that ends the line.
static const uint8_t s_endOfLine[1] = {CLAUSE_END};


// ---------------------------------------------------------------------------
// Stacks

int allocateRunStacks() {
    freeRunStacks();
    // A new session's clock: the TIME and DATE commands' offset is dropped,
    // the default date order and the PIC$ currency are back to their defaults.
    setClockOffset(0);
    std::memcpy(g_dateSettings.defaultFormat, "Y/M/D", 6);
    g_numberSettings.picCurrency = '$';
    auto* rpn = static_cast<uintptr_t*>(std::malloc(sizeof(uintptr_t) * size_t(g_stacks.rpnSize)));
    auto* work = static_cast<uint8_t*>(std::malloc(size_t(g_stacks.workSize)));
    auto* flow = static_cast<FlowFrame*>(std::malloc(sizeof(FlowFrame) * size_t(g_stacks.flowSize)));
    auto* fors = static_cast<ForFrame*>(std::malloc(sizeof(ForFrame) * size_t(g_stacks.forSize)));
    auto* numbers = static_cast<double*>(std::malloc(sizeof(double) * size_t(g_stacks.rpnSize)));
    if (!rpn || !work || !flow || !fors || !numbers) {
        std::free(rpn);
        std::free(work);
        std::free(flow);
        std::free(fors);
        std::free(numbers);
        return -9000;
    }
    std::memset(rpn, 0xCC, sizeof(uintptr_t) * size_t(g_stacks.rpnSize));
    std::memset(work, 0xCC, size_t(g_stacks.workSize));
    std::memset(static_cast<void*>(flow), 0xCC, sizeof(FlowFrame) * size_t(g_stacks.flowSize));
    std::memset(static_cast<void*>(fors), 0xCC, sizeof(ForFrame) * size_t(g_stacks.forSize));
    g_stacks.rpnAlloc = rpn;
    g_stacks.rpnEnd = rpn + g_stacks.rpnSize;
    g_stacks.rpnNumbers = numbers;
    g_stacks.workAlloc = work;
    g_stacks.workEnd = work + g_stacks.workSize;
    g_stacks.flowBase = g_stacks.flowNext = flow;
    g_stacks.flowEnd = flow + g_stacks.flowSize;
    g_stacks.forAlloc = fors;
    g_stacks.forEnd = fors + g_stacks.forSize;
    resetRunStacks();
    g_lineInUseHook = flowFrameOnLine;
    return 1;
}

void freeRunStacks() {
    std::free(g_stacks.rpnAlloc);
    std::free(g_stacks.workAlloc);
    std::free(g_stacks.flowBase);
    std::free(g_stacks.forAlloc);
    std::free(g_stacks.rpnNumbers);
    g_stacks.rpnNumbers = nullptr;
    g_stacks.rpnAlloc = g_stacks.rpnstkbase = g_stacks.rpnNext = g_stacks.rpnEnd = nullptr;
    g_stacks.workAlloc = g_stacks.workBase = g_stacks.workNext = g_stacks.workEnd = nullptr;
    g_stacks.flowBase = g_stacks.flowNext = g_stacks.flowEnd = nullptr;
    g_stacks.forAlloc = g_stacks.forBase = g_stacks.forNext = g_stacks.forEnd = nullptr;
    t.scopeFrame = nullptr;
}

void resetRunStacks() {
    // Active calls give their parameters back before the frames go: the
    // dictionary slots must never keep pointing into the work stack.
    if (g_stacks.flowBase) {
        ProgramControlBlock* current = t.curpcb;
        popFlowFrames(POP_UNWIND, 0);
        t.curpcb = current;
    }
    g_stacks.rpnstkbase = g_stacks.rpnNext = g_stacks.rpnAlloc;
    g_stacks.workBase = g_stacks.workNext = g_stacks.workAlloc;
    lowerFlowTop(g_stacks.flowBase);
    g_stacks.forBase = g_stacks.forNext = g_stacks.forAlloc;
    t.scopeFrame = nullptr;
    t.callDepth = 0;
    t.midClause = false;
    t.currentError = 0;
    t.connectionFailure = false;
}

DictionaryEntry* newStringTemp(const char* text, int length) {
    if (length < 0)
        length = 0;
    size_t size = std::max<size_t>(ENTRY_BASE_SIZE, offsetof(DictionaryEntry, inlineValue) + 4 + size_t(length));
    auto* e = static_cast<DictionaryEntry*>(workAlloc(size));
    if (!e)
        return nullptr;
    initTempHeader(e, ENTRY_LITERAL | ENTRY_STRING);
    e->declaredLength = e->maxLength = length;
    *e->inlineLength() = length;
    if (length && text)
        std::memmove(e->inlineText(), text, size_t(length));
    return e;
}

DictionaryEntry* newReferenceTemp(DictionaryEntry* source, void* data, int dimensionCount, int firstDim) {
    auto* e = static_cast<DictionaryEntry*>(workAlloc(ENTRY_BASE_SIZE));
    if (!e)
        return nullptr;
    initTempHeader(e, uint8_t(ENTRY_SEPARATE | ENTRY_ON_STACK | (source->flags & ENTRY_STRING) |
                              (dimensionCount & ENTRY_DIMS_MASK)));
    e->dataPointer = data;
    e->maxLength = source->maxLength;
    e->declaredLength = source->maxLength;
    e->dims[0] = firstDim;
    return e;
}

char* beginStringResult(DictionaryEntry*& temp, int& room) {
    temp = static_cast<DictionaryEntry*>(workAlloc(ENTRY_BASE_SIZE));
    if (!temp)
        return nullptr;
    initTempHeader(temp, ENTRY_LITERAL | ENTRY_STRING);
    *temp->inlineLength() = 0;
    // The text may run past the 88-byte record up to the end of the stack.
    g_stacks.workNext = reinterpret_cast<uint8_t*>(temp->inlineText());
    room = int(std::min<ptrdiff_t>(g_stacks.workEnd - g_stacks.workNext, INT32_MAX));
    return temp->inlineText();
}

int finishStringResult(DictionaryEntry* temp, int length) {
    if (length < 0 || length > g_stacks.workEnd - reinterpret_cast<uint8_t*>(temp->inlineText()))
        return 9001;
    temp->declaredLength = temp->maxLength = length;
    *temp->inlineLength() = length;
    uint8_t* end = reinterpret_cast<uint8_t*>(temp->inlineText()) + length;
    uint8_t* recordEnd = reinterpret_cast<uint8_t*>(temp) + ENTRY_BASE_SIZE;
    g_stacks.workNext = std::max(end, recordEnd);
    return pushEntry(temp);
}

void entryText(DictionaryEntry* e, const char*& text, int& length) {
    auto* s = stringPointer(e);
    if (!s || !e->isString()) {
        text = "";
        length = 0;
        return;
    }
    // String array elements are maxLength + 4 bytes apart, so the length
    // word of an element need not be aligned: read it bytewise.
    auto* bytes = reinterpret_cast<const char*>(s);
    std::memcpy(&length, bytes, sizeof length);
    if (length < 0)
        length = 0;
    // A variable's text never runs past its maximum length; temporaries
    // carry their own length as the maximum.
    if (e->maxLength >= 0 && length > e->maxLength)
        length = e->maxLength;
    text = bytes + sizeof(int32_t);
}

int roundToInt(double x) {
    if (!(x == x))
        return 0;
    double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return int(r);
}

int compareNumbers(double a, double b) {
    double d = a - b;
    if (d < LM_TOLERANCE && d > -LM_TOLERANCE)
        return 0;
    return d < 0 ? -1 : 1;
}


int compareTexts(const char* a, int alen, const char* b, int blen) {
    int n = std::min(alen, blen);
    bool alternate = t.curpcb && t.curpcb->optionCollate == 1;
    for (int i = 0; i < n; ++i) {
        auto x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x == y)
            continue;
        if (alternate) {
            x = g_alternateCollation[x];
            y = g_alternateCollation[y];
        }
        if (x != y)
            return int(x) - int(y);
    }
    return alen - blen;
}

// Whether a string entry can receive a value: 0, 307 (no storage) or 326.
static inline int checkTarget(DictionaryEntry* target) {
    if (target->flags & ENTRY_LITERAL)
        return 326;
    if ((target->flags & ENTRY_SEPARATE) && !target->dataPointer)
        return 307;
    return 0;
}

int assignText(DictionaryEntry* target, const char* text, int length) {
    if (int err = checkTarget(target))
        return err;
    int room = target->maxLength < 0 ? 0 : target->maxLength;
    if (length > room) {
        if (!soflowIgnored())
            return 4;
        length = room;
    }
    // The length word of an array element may be unaligned.
    auto* bytes = reinterpret_cast<char*>(stringPointer(target));
    std::memmove(bytes + sizeof(int32_t), text, size_t(length));
    int32_t stored = length;
    std::memcpy(bytes, &stored, sizeof stored);
    return 0;
}

int assignValue(DictionaryEntry* target, DictionaryEntry* source) {
    if ((target->flags ^ source->flags) & ENTRY_STRING)
        return 9309;
    if (target->isString()) {
        const char* text;
        int length;
        if ((source->flags & ENTRY_SEPARATE) && !source->dataPointer)
            return 307;
        entryText(source, text, length);
        return assignText(target, text, length);
    }
    if (int err = checkTarget(target))
        return err;
    double* from = numberPointer(source);
    if (!from)
        return 307;
    *numberPointer(target) = *from;
    return 0;
}

// ---------------------------------------------------------------------------
// Flow stack

int pushFrame(const FlowFrame& frame) {
    FlowFrame* f = newFlowFrame();
    if (!f)
        return 9003;
    *f = frame;
    raiseFlowTop(f + 1);
    return 0;
}

bool pushFlowFrame(int line, int clauseStart, int resumeOffset, int flag, int& error) {
    // Written in place: a GOSUB pushes one frame per call.
    FlowFrame* f = newFlowFrame();
    if (!f) {
        error = 9003;
        return false;
    }
    f->kind = FLOW_RETURN;
    f->flow_pcb = t.curpcb;
    f->fileChain = g_currentFileChain;
    f->line = int16_t(line);
    f->clauseStart = int16_t(clauseStart);
    f->resumeOffset = int16_t(resumeOffset);
    f->flag = uint8_t(flag);
    raiseFlowTop(f + 1);
    error = 0;
    return true;
}

bool flowFrameOnLine(ProgramControlBlock* pcb, int lineIndex, int clauseOffset) {
    for (FlowFrame* f = g_stacks.flowBase; f && f < g_stacks.flowNext; ++f) {
        if (f->flow_pcb != pcb || f->line != lineIndex)
            continue;
        if (clauseOffset < 0 || f->clauseStart == clauseOffset || f->resumeOffset == clauseOffset)
            return true;
    }
    return false;
}

// The topmost kind-3 frame at or below `below` (exclusive), or null.
static FlowFrame* findScopeFrame(FlowFrame* below) {
    for (FlowFrame* f = below; f > g_stacks.flowBase;) {
        --f;
        if (f->kind == FLOW_SCOPE)
            return f;
    }
    return nullptr;
}

static void setCurrentPosition(ProgramControlBlock* pcb, int line, int offset) {
    t.curpcb = pcb;
    jumpTo(line, offset);
}

int popFlowFrame(int mode) {
    if (g_stacks.flowNext <= g_stacks.flowBase)
        return 9997;
    FlowFrame* f = g_stacks.flowNext - 1;
    // What the frame restores, taken before its slot is given up.
    int kind = f->kind;
    ProgramControlBlock* pcb = f->flow_pcb;
    void* fileChain = f->fileChain;
    int line = f->line, clauseStart = f->clauseStart, resumeOffset = f->resumeOffset;
    int screen = f->screen;
    int err = 0;
    if (kind == FLOW_FUNCTION)
        err = endFunctionCall(f, mode == POP_FNEND || mode == POP_CONTINUE);
    lowerFlowTop(f);
    if (kind == FLOW_SCOPE) {
        bool wasBusy = true;
        t.scopeFrame = findScopeFrame(f);
        if (screen && g_runHooks.notifyClient)
            g_runHooks.notifyClient(10135, screen);  // DELETE_SCREEN_ASYNC
        if (!t.scopeFrame && wasBusy && g_runHooks.notifyClient)
            g_runHooks.notifyClient(10124, 1);       // SETCANCLOSE_ASYNC
    }
    if (fileChain != g_currentFileChain && fileChain) {
        g_currentFileChain = fileChain;
        if (g_runHooks.announceFileChain)
            g_runHooks.announceFileChain(fileChain);
    }
    if (pcb && line >= 0 && line < pcb->m_lineCount) {
        setCurrentPosition(pcb, line, resumeOffset);
        // A function returns into the middle of its caller's clause.
        if (kind == FLOW_FUNCTION)
            s_enterLine = false;
    }
    else if (pcb)
        t.curpcb = pcb;
    t.clauseStart = lineCode() ? lineCode() + clauseStart : nullptr;
    return err;
}

int popFlowFrames(int mode, int level) {
    int first = 0;
    while (g_stacks.flowNext > g_stacks.flowBase && flowDepth() > level) {
        int err = popFlowFrame(mode);
        if (err && !first)
            first = err;
    }
    return first;
}

// ---------------------------------------------------------------------------
// Positions

void setResumeOffset(int offset) { s_resumeOffset = offset; }

// Whether the line and clause starts are checked for break points, so that
// a run with nothing set pays one test per line and clause, not a call.
// Asked when the run enters a program, at the lines that service the
// surroundings (a debugger may have changed the break points), and set at
// once by whatever arms a check (armClauseChecks).
static bool s_clauseChecks = true;
static const ProgramControlBlock* s_clauseChecksProgram = nullptr;  // the program asked for

static void refreshClauseChecks() {
    s_clauseChecksProgram = t.curpcb;
    s_clauseChecks = g_runHooks.clauseChecksWanted == nullptr || g_runHooks.clauseChecksWanted();
}

void armClauseChecks() { s_clauseChecks = true; }

void jumpTo(int lineIndex, int offset) {
    ProgramControlBlock* pcb = t.curpcb;
    LineTableEntry* lp = &pcb->lineptr[lineIndex];
    t.curLine = int16_t(lineIndex);
    t.curLineEntry = lp;
    t.nextLine = lp->next();
    t.cursor = lp->codePointer ? lp->codePointer + offset : s_endOfLine;
    t.midClause = false;
    s_enterLine = true;
    s_resumeOffset = offset;
    if (t.curpcb != s_clauseChecksProgram)
        refreshClauseChecks();
}

int jumpAfterLine(int lineIndex) {
    if (!isValidLine(lineIndex))
        return 213;
    int next = t.curpcb->lineptr[lineIndex].next();
    if (next < 0) {
        // Past the last line: the program ends.
        t.nextLine = next;
        t.cursor = s_endOfLine;
        t.midClause = false;
        return 0;
    }
    if (!isValidLine(next))
        return 213;
    jumpTo(next, 0);
    return 0;
}

// Jump to a line index or a negative in-line offset of the current line.
int jumpToTarget(int target) {
    if (target >= 0) {
        if (!isValidLine(target))
            return 213;
        jumpTo(target, 0);
        return 0;
    }
    int k = -target;
    if (target == LINE_NONE || !t.curLineEntry || k >= t.curLineEntry->codeLength())
        return 213;
    t.cursor = t.curLineEntry->codePointer + k;
    t.midClause = false;
    return 0;
}

// ---------------------------------------------------------------------------
// Operators

// ---------------------------------------------------------------------------
// Numbers in flight
//
// A number that an operator computes stays beside its RPN slot for as long
// as only the numeric operators of the same operator list use it: the slot
// holds VIRTUAL_NUMBER and the value lies in g_stacks.rpnNumbers, so that no
// temporary is made for it. Before anything else reads the stack (built-ins
// other than the plain numeric ones, calls, the statement, the debugger) the
// numbers still in flight become numeric temporaries (settleNumbers): no
// code outside the operator loop ever sees the marker.
constexpr uintptr_t VIRTUAL_NUMBER = 0x10000;  // above every immediate code; never an entry's address

// The numbers in flight of one operator list.
struct InFlight {
    ptrdiff_t delta;             // bytes from an RPN slot to its number
    uintptr_t* lowest = nullptr; // lowest slot that may hold a number in flight

    InFlight() : delta(reinterpret_cast<char*>(g_stacks.rpnNumbers) - reinterpret_cast<char*>(g_stacks.rpnAlloc)) {}
    double& value(const uintptr_t* slot) const {
        return *reinterpret_cast<double*>(reinterpret_cast<char*>(const_cast<uintptr_t*>(slot)) + delta);
    }
    void put(uintptr_t* slot, double number) {
        *slot = VIRTUAL_NUMBER;
        value(slot) = number;
        if (!lowest || slot < lowest)
            lowest = slot;
    }
};

// Makes the numbers in flight from lowest up numeric temporaries: 0 or 9001.
static int settleNumbersFrom(uintptr_t* lowest, ptrdiff_t delta) {
    for (uintptr_t* s = lowest; s < g_stacks.rpnNext; ++s) {
        if (*s != VIRTUAL_NUMBER)
            continue;
        DictionaryEntry* e = newNumberTemp(*reinterpret_cast<double*>(reinterpret_cast<char*>(s) + delta));
        if (!e)
            return 9001;
        *s = reinterpret_cast<uintptr_t>(e);
    }
    return 0;
}
static inline int settleNumbers(InFlight& flight) {
    if (!flight.lowest)
        return 0;
    uintptr_t* lowest = flight.lowest;
    flight.lowest = nullptr;
    return settleNumbersFrom(lowest, flight.delta);
}

// A number from a slot: 0, 9309 for a string, 307 for missing storage.
static inline int numberArg(uintptr_t slot, double& v) {
    if (isImmediateSlot(slot)) {
        v = double(slot);
        return 0;
    }
    DictionaryEntry* e = slotEntry(slot);
    if (e->flags & ENTRY_STRING)
        return 9309;
    const double* p = (e->flags & ENTRY_SEPARATE) ? static_cast<const double*>(e->dataPointer)
                                                 : reinterpret_cast<const double*>(e->inlineValue);
    if (!p)
        return 307;
    v = *p;
    return 0;
}

static inline bool isStringSlot(uintptr_t slot) {
    return !isImmediateSlot(slot) && slotEntry(slot)->isString();
}

// The number at an RPN slot, in flight or not (as numberArg).
static inline int numberAt(const InFlight& flight, const uintptr_t* slot, double& v) {
    if (*slot == VIRTUAL_NUMBER) {
        v = flight.value(slot);
        return 0;
    }
    return numberArg(*slot, v);
}
static inline bool isStringAt(const uintptr_t* slot) { return *slot != VIRTUAL_NUMBER && isStringSlot(*slot); }

// The number of a slot when it is a plain number: an immediate code or a
// numeric scalar with storage (what a built-in reads as its value); false
// for anything else. plainNumberAt also takes a number in flight.
static inline bool plainNumber(uintptr_t s, double& v) {
    if (isImmediateSlot(s)) {
        v = double(s);
        return true;
    }
    DictionaryEntry* e = slotEntry(s);
    if (e->flags & (ENTRY_STRING | ENTRY_DIMS_MASK))
        return false;
    const double* p = (e->flags & ENTRY_SEPARATE) ? static_cast<const double*>(e->dataPointer)
                                                 : reinterpret_cast<const double*>(e->inlineValue);
    if (!p)
        return false;
    v = *p;
    return true;
}
static inline bool plainNumberAt(const InFlight& flight, const uintptr_t* slot, double& v) {
    if (*slot == VIRTUAL_NUMBER) {
        v = flight.value(slot);
        return true;
    }
    return plainNumber(*slot, v);
}

// Whether an operator's result may go straight into the target of an
// assignment that follows at once: a numeric variable, not a literal. Its
// storage goes to `value` (null when it has none: error 307).
static inline bool isDirectTarget(DictionaryEntry* target, double*& value) {
    if (target->flags & (ENTRY_STRING | ENTRY_LITERAL))
        return false;
    value = (target->flags & ENTRY_SEPARATE) ? static_cast<double*>(target->dataPointer) : target->inlineNumber();
    return true;
}

// The most arguments a plain numeric built-in takes on the fast ways.
constexpr int MAX_PLAIN_ARGUMENTS = 4;

// Pushes the operands of an item (already positioned after the item byte):
// kind 10 one, kind 11 a count byte and n. Returns the position past them.
static inline int pushItemOperands(uint8_t item, const uint8_t*& p) {
    int n;
    switch (item & ITEM_KIND_MASK) {
    case ITEM_ONE:
        n = 1;
        break;
    case ITEM_LIST:
        n = *p++;
        break;
    default:
        return 0;
    }
    int err = pushOperands(p, n);
    p += 2 * n;
    return err;
}

// Skips the operands of an item (positioned after the item byte).
static inline void skipItemOperands(uint8_t item, const uint8_t*& p) {
    switch (item & ITEM_KIND_MASK) {
    case ITEM_ONE:
        p += 2;
        break;
    case ITEM_LIST:
        p += 1 + 2 * p[0];
        break;
    default:
        break;
    }
}

[[gnu::always_inline]] static inline int binaryNumber(int code, double x, double y, double& r) {
    switch (code) {
    case OP_SHIFT_LEFT:
    case OP_SHIFT_RIGHT: {
        int n = roundToInt(y);
        if (n < 0 || n > 31) {
            r = 0;
            return 0;
        }
        int64_t v = roundToInt(x);
        r = double(code == OP_SHIFT_LEFT ? int64_t(uint64_t(v) << n) : (v >> n));
        return 0;
    }
    case OP_AND_PLAIN:
        r = (isTrue(x) && isTrue(y)) ? 1 : 0;
        return 0;
    case OP_OR_PLAIN:
        r = (isTrue(x) || isTrue(y)) ? 1 : 0;
        return 0;
    case OP_POWER:
        r = std::pow(x, y);
        break;
    case OP_MULTIPLY:
        if (std::fabs(x) > 1e150 || std::fabs(y) > 1e150)
            return 6;
        r = x * y;
        break;
    case OP_DIVIDE:
        if (std::fabs(y) < 1e-10)
            return 6;
        r = x / y;
        break;
    case OP_REMAINDER:
        r = (y == 0) ? 0 : std::fmod(x, y);
        break;
    case OP_ADD:
    case OP_ADD_PLAIN:
        r = x + y;
        break;
    case OP_SUBTRACT:
    case OP_SUBTRACT_PLAIN:
        r = x - y;
        break;
    case OP_MULTIPLY_PLAIN:
        r = x * y;
        break;
    case OP_DIVIDE_PLAIN:
        r = x / y;
        break;
    default:
        r = 0;
        return 0;
    }
    return std::isfinite(r) ? 0 : 3;
}

// Whether comparison operator code holds for the order c (-1, 0, 1).
static inline bool comparisonHolds(int code, int c) {
    switch (code) {
    case OP_GREATER: return c > 0;
    case OP_LESS: return c < 0;
    case OP_GREATER_EQUAL: return c >= 0;
    case OP_LESS_EQUAL: return c <= 0;
    case OP_NOT_EQUAL: return c != 0;
    default: return c == 0;
    }
}

// The one-operand numeric operators (NOT, ~, negation, ABS, INT, SGN).
static inline double unaryNumber(int code, double x) {
    switch (code) {
    case OP_NEGATE: return -x;
    case OP_ABS: return std::fabs(x);
    case OP_INT: return std::floor(x + LM_TOLERANCE);
    case OP_SGN: return compareNumbers(x, 0);
    default: return isTrue(x) ? 0 : 1;
    }
}

// flight: the numbers in flight of the slots, or null when the slots are
// no RPN slots (they hold none).
static inline int compareSlots(const InFlight* flight, int code, const uintptr_t* a, const uintptr_t* b, double& r) {
    int c;
    bool sa = isStringAt(a), sb = isStringAt(b);
    if (sa != sb)
        return 9309;
    if (sa) {
        DictionaryEntry* ea = slotEntry(*a);
        DictionaryEntry* eb = slotEntry(*b);
        if (((ea->flags & ENTRY_SEPARATE) && !ea->dataPointer) || ((eb->flags & ENTRY_SEPARATE) && !eb->dataPointer))
            return 307;
        const char *ta, *tb;
        int la, lb;
        entryText(ea, ta, la);
        entryText(eb, tb, lb);
        c = compareTexts(ta, la, tb, lb);
    } else {
        double x, y;
        if (int err = flight ? numberAt(*flight, a, x) : numberArg(*a, x))
            return err;
        if (int err = flight ? numberAt(*flight, b, y) : numberArg(*b, y))
            return err;
        c = compareNumbers(x, y);
    }
    r = comparisonHolds(code, c) ? 1 : 0;
    return 0;
}

// Element address of an array for the given subscripts (from the program's
// array base): 0, 120 (subscript out of range) or 123 (count mismatch).
static int elementAddress(DictionaryEntry* array, const int* subs, int n, void*& address) {
    int dims = array->dimensionCount();
    if (dims == 0 || n != dims)
        return 123;
    void* data;
    int size, count;
    getEntryStorage(array, data, size, count);
    if (!data)
        return 120;
    int base = t.curpcb->optionBase;
    int64_t index = 0;
    for (int i = 0; i < n; ++i) {
        int64_t s = int64_t(subs[i]) - base;
        if (s < 0 || s >= array->dims[i])
            return 120;
        index = index * array->dims[i] + s;
    }
    if (index >= count)
        return 120;
    address = static_cast<uint8_t*>(data) + index * size;
    return 0;
}

// Operator 35 and 37: pushes a reference to one element.
static int elementOperator(int dictNumber, const int* subs, int n) {
    DictionaryEntry* array = getDictEntry(t.curpcb, dictNumber);
    if (!array)
        return 9309;
    void* address;
    if (int err = elementAddress(array, subs, n, address))
        return err;
    DictionaryEntry* ref = newReferenceTemp(array, address, 0, 0);
    if (!ref)
        return 9001;
    return pushEntry(ref);
}

// Operator 38: A(x:y) of a vector as a reference of y-x+1 elements, or the
// substring of a string scalar as a new temporary.
static int rangeOperator(int dictNumber) {
    DictionaryEntry* e = getDictEntry(t.curpcb, dictNumber);
    if (!e)
        return 9309;
    uintptr_t sx, sy;
    if (!popSlot(sy) || !popSlot(sx))
        return 9301;
    double x, y;
    if (int err = numberArg(sx, x))
        return err;
    if (int err = numberArg(sy, y))
        return err;
    int from = roundToInt(x), to = roundToInt(y);
    if (e->dimensionCount() == 0) {
        if (!e->isString())
            return 121;
        if ((e->flags & ENTRY_SEPARATE) && !e->dataPointer)
            return 307;
        const char* text;
        int length;
        entryText(e, text, length);
        if (from < 1)
            from = 1;
        if (to > length)
            to = length;
        int n = to >= from ? to - from + 1 : 0;
        DictionaryEntry* s = newStringTemp(n ? text + from - 1 : "", n);
        if (!s)
            return 9001;
        return pushEntry(s);
    }
    if (e->dimensionCount() != 1)
        return 123;
    int base = t.curpcb->optionBase;
    if (from < base || to < from - 1 || to - base >= e->dims[0])
        return 120;
    void* data;
    int size, count;
    getEntryStorage(e, data, size, count);
    if (!data)
        return 120;
    DictionaryEntry* ref = newReferenceTemp(e, static_cast<uint8_t*>(data) + int64_t(from - base) * size, 1,
                                            to - from + 1);
    if (!ref)
        return 9001;
    return pushEntry(ref);
}

// Operator 14: A$(p:q) = B$; leaves the target on the stack like 13.
static int substringAssign() {
    if (rpnDepth() < 4)
        return 9301;
    uintptr_t* sp = g_stacks.rpnNext;
    uintptr_t target = sp[-4];
    if (isImmediateSlot(target) || !isStringSlot(target) || !isStringSlot(sp[-1]))
        return 9309;
    double p, q;
    if (int err = numberArg(sp[-3], p))
        return err;
    if (int err = numberArg(sp[-2], q))
        return err;
    DictionaryEntry* te = slotEntry(target);
    DictionaryEntry* se = slotEntry(sp[-1]);
    if (int err = checkTarget(te))
        return err;
    if ((se->flags & ENTRY_SEPARATE) && !se->dataPointer)
        return 307;
    const char *old, *src;
    int oldLen, srcLen;
    entryText(te, old, oldLen);
    entryText(se, src, srcLen);
    int from = roundToInt(p), to = roundToInt(q);
    if (from < 1)
        from = 1;
    if (from > oldLen + 1)
        from = oldLen + 1;
    if (to > oldLen)
        to = oldLen;
    if (to < from - 1)
        to = from - 1;
    int64_t total = int64_t(from - 1) + srcLen + (oldLen - to);
    int room = std::max(te->maxLength, 0);
    if (total > room) {
        if (!soflowIgnored())
            return 4;
    }
    // Build the result in a work-stack scratch area, then store it.
    char* scratch = static_cast<char*>(workAlloc(size_t(total) + 1));
    if (!scratch)
        return 9001;
    std::memcpy(scratch, old, size_t(from - 1));
    std::memcpy(scratch + from - 1, src, size_t(srcLen));
    std::memcpy(scratch + from - 1 + srcLen, old + to, size_t(oldLen - to));
    int length = int(std::min<int64_t>(total, room));
    bstring* s = stringPointer(te);
    std::memcpy(s->text(), scratch, size_t(length));
    s->length = length;
    g_stacks.rpnNext -= 3;
    return 0;
}

static int concatOperator() {
    if (rpnDepth() < 2)
        return 9301;
    uintptr_t* sp = g_stacks.rpnNext;
    if (!isStringSlot(sp[-2]) || !isStringSlot(sp[-1]))
        return 9309;
    DictionaryEntry* a = slotEntry(sp[-2]);
    DictionaryEntry* b = slotEntry(sp[-1]);
    if (((a->flags & ENTRY_SEPARATE) && !a->dataPointer) || ((b->flags & ENTRY_SEPARATE) && !b->dataPointer))
        return 307;
    const char *ta, *tb;
    int la, lb;
    entryText(a, ta, la);
    entryText(b, tb, lb);
    // The result is made first, then both parts copied: the first operand
    // holds only la bytes.
    DictionaryEntry* e = newStringTemp(nullptr, la + lb);
    if (!e)
        return 9001;
    std::memmove(e->inlineText(), ta, size_t(la));
    std::memmove(e->inlineText() + la, tb, size_t(lb));
    sp[-2] = reinterpret_cast<uintptr_t>(e);
    g_stacks.rpnNext--;
    return 0;
}

// Operator 23: the position of the top value among the operator's own
// operands (1-based), or 0. The operands are consumed, not pushed.
static int listMatch(uint8_t item, const uint8_t*& p) {
    uintptr_t top;
    if (!popSlot(top))
        return 9301;
    int n = 0;
    if ((item & ITEM_KIND_MASK) == ITEM_ONE)
        n = 1;
    else if ((item & ITEM_KIND_MASK) == ITEM_LIST)
        n = *p++;
    int found = 0;
    for (int i = 0; i < n; ++i, p += 2) {
        uintptr_t slot;
        if (!operandSlot(p, slot))
            return 9309;
        if (found)
            continue;
        double r;
        if (int err = compareSlots(nullptr, OP_EQUAL, &top, &slot, r))
            return err;
        if (r != 0)
            found = i + 1;
    }
    DictionaryEntry* e = newNumberTemp(found);
    if (!e)
        return 9001;
    return pushEntry(e);
}

// Short-circuit skip after AND (61) or OR (62) decided the condition: steps
// over items until a close marker at the outermost level, or (after AND) an
// OR at the outermost level, or the end of the operators.
static int skipCondition(const uint8_t*& p, bool afterAnd) {
    int level = 0;
    bool oldLevel = t.curpcb->programLevel < 31;
    for (;;) {
        uint8_t b = *p;
        if (b == 0)
            return 0;
        if ((b & ITEM_KIND_MASK) == ITEM_TERMINATOR)
            return 9301;
        int code = b & ITEM_CODE_MASK;
        if (code == OP_CHAIN_OPEN) {
            ++level;
        } else if (code == OP_CHAIN_CLOSE) {
            if (level == 0) {
                const uint8_t* next = p + itemLength(p);
                if (oldLevel && (*next & ITEM_CODE_MASK) == OP_ASSIGN && *next != 0) {
                    const uint8_t* after = next + itemLength(next);
                    if ((*after & ITEM_CODE_MASK) == 40 && (*after & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
                        p = after;
                        continue;
                    }
                }
                return 0;
            }
            --level;
        } else if (code == OP_OR_ELSE && afterAnd && level == 0) {
            return 0;
        } else if (code >= OP_CALL_USER && code <= OP_PUSH_CODE) {
            if ((b & ITEM_KIND_MASK) != ITEM_PLAIN)
                return 9309;
            p += 1;
            p += itemLength(p);  // the count byte and its operands
            continue;
        }
        p += itemLength(p);
    }
}

// Runs the operator items from p up to and past the 0x00 byte.
static int runOperators(const uint8_t*& pc) {
    const uint8_t* p = pc;
    InFlight flight;
    for (;;) {
        uint8_t item = *p;
        if (item == 0) {
            if (int err = settleNumbers(flight)) {
                pc = p;
                return err;
            }
            pc = p + 1;
            return 0;
        }
        if ((item & ITEM_KIND_MASK) == ITEM_TERMINATOR) {
            pc = p;
            return 9301;
        }
        int code = item & ITEM_CODE_MASK;
        const uint8_t* itemStart = p;
        ++p;
        int err = 0;
        switch (code) {
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT:
        case OP_AND_PLAIN:
        case OP_OR_PLAIN:
        case OP_POWER:
        case OP_MULTIPLY:
        case OP_DIVIDE:
        case OP_REMAINDER:
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY_PLAIN:
        case OP_DIVIDE_PLAIN:
        case OP_ADD_PLAIN:
        case OP_SUBTRACT_PLAIN: {
            uintptr_t* sp = g_stacks.rpnNext;
            if (sp - g_stacks.rpnstkbase < 2) {
                err = 9301;
                break;
            }
            double x, y, r;
            if ((err = numberAt(flight, sp - 2, x)) || (err = numberAt(flight, sp - 1, y)) || (err = binaryNumber(code, x, y, r)))
                break;
            // Straight into the target of an assignment that follows at once
            // (the plain forms always make a temporary).
            if (code < OP_MULTIPLY_PLAIN && (item & ITEM_KIND_MASK) == ITEM_PLAIN && (*p & ITEM_CODE_MASK) == OP_ASSIGN && *p != 0 &&
                (*p & ITEM_KIND_MASK) != ITEM_TERMINATOR && sp - g_stacks.rpnstkbase >= 3 &&
                !isImmediateSlot(sp[-3]) && sp[-3] != VIRTUAL_NUMBER) {
                double* d;
                if (isDirectTarget(slotEntry(sp[-3]), d)) {
                    if (!d) {
                        err = 307;
                        break;
                    }
                    *d = r;
                    g_stacks.rpnNext = sp - 2;
                    item = *p++;
                    break;
                }
            }
            flight.put(sp - 2, r);
            g_stacks.rpnNext = sp - 1;
            break;
        }
        case OP_ASSIGN: {
            uintptr_t* sp = g_stacks.rpnNext;
            if (sp - g_stacks.rpnstkbase < 2 || isImmediateSlot(sp[-2])) {
                err = 9301;
                break;
            }
            // A computed value as the target: the general path refuses it.
            if (sp[-2] == VIRTUAL_NUMBER && (err = settleNumbers(flight)))
                break;
            DictionaryEntry* target = slotEntry(sp[-2]);
            if (isImmediateSlot(sp[-1]) || sp[-1] == VIRTUAL_NUMBER) {
                if (target->isString()) {
                    err = 9309;
                    break;
                }
                if ((err = checkTarget(target)))
                    break;
                *numberPointer(target) = sp[-1] == VIRTUAL_NUMBER ? flight.value(sp - 1) : double(sp[-1]);
            } else if ((err = assignValue(target, slotEntry(sp[-1])))) {
                break;
            }
            g_stacks.rpnNext--;
            break;
        }
        case OP_SUBSTRING_ASSIGN:
            if (!(err = settleNumbers(flight)))
                err = substringAssign();
            break;
        case OP_CONCAT:
            if (!(err = settleNumbers(flight)))
                err = concatOperator();
            break;
        case OP_GREATER:
        case OP_LESS:
        case OP_GREATER_EQUAL:
        case OP_LESS_EQUAL:
        case OP_NOT_EQUAL:
        case OP_EQUAL: {
            uintptr_t* sp = g_stacks.rpnNext;
            if (sp - g_stacks.rpnstkbase < 2) {
                err = 9301;
                break;
            }
            double r;
            if ((err = compareSlots(&flight, code, sp - 2, sp - 1, r)))
                break;
            flight.put(sp - 2, r);
            g_stacks.rpnNext = sp - 1;
            break;
        }
        case OP_LIST_MATCH:
            if (!(err = settleNumbers(flight)))
                err = listMatch(item, p);
            if (err)
                break;
            continue;  // its operands were consumed
        case OP_CALL_USER:
        case OP_CALL_STRING:
        case OP_CALL_NUMERIC:
        case OP_ELEMENT:
        case OP_REDIM:
        case OP_ELEMENT_CONST:
        case OP_RANGE:
        case OP_PUSH_CODE: {
            const uint8_t* countItem = p;
            uint8_t cb = *p++;
            if ((cb & ITEM_KIND_MASK) == ITEM_PLAIN || (cb & ITEM_KIND_MASK) == ITEM_TERMINATOR) {
                err = 9302;
                break;
            }
            int operands = (cb & ITEM_KIND_MASK) == ITEM_ONE ? 1 : *p++;
            if (operands < 1) {
                err = 9302;
                break;
            }
            int first = readInt16(p);
            p += 2;
            int argc = cb & ITEM_CODE_MASK;
            // Only the element operators and the plain numeric built-ins read
            // numbers in flight; the rest get temporaries.
            if (code != OP_ELEMENT && code != OP_ELEMENT_CONST && code != OP_PUSH_CODE &&
                !(code == OP_CALL_NUMERIC && g_runHooks.numericOfNumbers) && (err = settleNumbers(flight)))
                break;
            switch (code) {
            case OP_CALL_USER: {
                ProgramControlBlock* caller = t.curpcb;
                int body;
                int line = callUserFunction(first, argc, int(countItem - lineCode()), body);
                if (line < 0) {
                    err = -line;
                    break;
                }
                jumpTo(line, body);
                s_enterLine = false;
                pc = p;
                if (caller->watchList) {
                    const DictName* name = getDictName(caller, first);
                    s_functionBreak = name && sendFunctionBreak(caller, reinterpret_cast<const char*>(name + 1), name[0]);
                }
                return FLOW_CALLED;
            }
            case OP_CALL_STRING:
                err = g_runHooks.callStringFunction ? g_runHooks.callStringFunction(first, cb) : 302;
                break;
            case OP_CALL_NUMERIC: {
                if (g_runHooks.numericOfNumbers) {
                    // A plain numeric built-in on plain numbers: its result
                    // goes in flight.
                    uintptr_t* from = g_stacks.rpnNext - argc;
                    double args[MAX_PLAIN_ARGUMENTS];
                    bool plain = argc >= 1 && argc <= MAX_PLAIN_ARGUMENTS && argc <= rpnDepth();
                    for (int i = 0; plain && i < argc; ++i)
                        plain = plainNumberAt(flight, from + i, args[i]);
                    double r;
                    int outcome = plain ? g_runHooks.numericOfNumbers(first, argc, args, r) : -1;
                    if (outcome > 0) {
                        err = outcome;
                        break;
                    }
                    if (outcome == 0) {
                        flight.put(from, r);
                        g_stacks.rpnNext = from + 1;
                        break;
                    }
                    if ((err = settleNumbers(flight)))
                        break;
                }
                // BELL and NEWPAGE give a character (7, 12).
                if (first == NUMERIC_FUNCTION_BELL || first == NUMERIC_FUNCTION_NEWPAGE)
                    err = g_runHooks.callStringFunction ? g_runHooks.callStringFunction(first, cb) : 302;
                else
                    err = g_runHooks.callNumericFunction ? g_runHooks.callNumericFunction(first, cb) : 302;
                break;
            }
            case OP_ELEMENT: {
                int subs[MAX_ARRAY_DIMENSIONS];
                if (argc > MAX_ARRAY_DIMENSIONS || rpnDepth() < argc) {
                    err = argc > MAX_ARRAY_DIMENSIONS ? 123 : 9301;
                    break;
                }
                for (int i = argc - 1; i >= 0; --i) {
                    double v;
                    if ((err = numberAt(flight, --g_stacks.rpnNext, v)))
                        break;
                    subs[i] = roundToInt(v);
                }
                if (!err)
                    err = elementOperator(first, subs, argc);
                break;
            }
            case OP_ELEMENT_CONST: {
                int sub = argc;
                err = elementOperator(first, &sub, 1);
                break;
            }
            case OP_REDIM:
                err = redimensionArray(first, argc);
                break;
            case OP_RANGE:
                err = rangeOperator(first);
                break;
            case OP_PUSH_CODE:
                err = pushSlot(uintptr_t(uint16_t(first)));
                break;
            }
            if (err)
                break;
            // The count item's further operands follow the call.
            err = pushOperands(p, operands - 1);
            p += 2 * (operands - 1);
            if (err)
                break;
            continue;
        }
        case OP_NOT_WORD:
        case OP_NOT_PREFIX:
        case OP_NEGATE:
        case OP_ABS:
        case OP_INT:
        case OP_SGN: {
            if (rpnDepth() < 1) {
                err = 9301;
                break;
            }
            uintptr_t* top = g_stacks.rpnNext - 1;
            double x;
            if ((err = numberAt(flight, top, x)))
                break;
            flight.put(top, unaryNumber(code, x));
            break;
        }
        case OP_AND_THEN:
        case OP_OR_ELSE: {
            if (rpnDepth() < 1) {
                err = 9301;
                break;
            }
            uintptr_t* top = g_stacks.rpnNext - 1;
            double x;
            if ((err = numberAt(flight, top, x)))
                break;
            bool truth = isTrue(x);
            if ((code == OP_AND_THEN) == truth) {
                g_stacks.rpnNext = top;  // undecided: the right side follows
                break;
            }
            // Decided: the value stays for the condition.
            skipItemOperands(item, p);
            if ((err = skipCondition(p, code == OP_AND_THEN)))
                break;
            continue;
        }
        case OP_PLACEHOLDER: {
            // A call without arguments opened the clause: the compiler put
            // an immediate 0 in front of it, which goes again here.
            uintptr_t slot;
            if (rpnDepth() > 0 && isImmediateSlot(g_stacks.rpnNext[-1]) && g_stacks.rpnNext[-1] == 0)
                popSlot(slot);
            break;
        }
        default:
            // No operation (markers and codes without one).
            break;
        }
        if (err) {
            pc = itemStart;
            return err;
        }
        if ((err = pushItemOperands(item, p))) {
            pc = itemStart;
            return err;
        }
    }
}

// ---------------------------------------------------------------------------
// Error path, key events and leaving

// Records the current error as the program's last error at the clause.
static void recordError(int error) {
    ProgramControlBlock* pcb = t.curpcb;
    pcb->lastError = int16_t(error);
    pcb->errorLine = t.curLine;
    pcb->errorClauseOffset = int16_t(t.clauseStart && lineCode() ? t.clauseStart - lineCode() : 0);
}

static void setStatus(int status) {
    if (g_runHooks.setRunStatus)
        g_runHooks.setRunStatus(status);
}

static int clauseOffsetOf(const uint8_t* p) { return currentLineOffset(p); }

// Shows an error stop on the status line: number and position.
static void showErrorStop(int error) {
    if (!g_runHooks.statusLine)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%4d", error);
    g_runHooks.statusLine(2, text);
    int number = t.curLineEntry ? t.curLineEntry->number() : 0;
    int clause = t.curLineEntry && t.clauseStart ? clauseNumberAt(clauseOffsetOf(t.clauseStart), t.curLineEntry) : 1;
    std::snprintf(text, sizeof text, "%05i:%02i", number, clause);
    g_runHooks.statusLine(3, text);
}

static bool onImmediateLine() { return t.curLineEntry && t.curLineEntry->next() == LINE_IMMEDIATE; }

// Jumps to an ON target (line index), pushing a return frame first for
// the subroutine form. resume is the offset the RETURN comes back to.
static int enterHandler(const OnTarget& target, int resume, int flag) {
    if (target.flag) {
        int err;
        if (!pushFlowFrame(t.curLine, clauseOffsetOf(t.clauseStart), resume, flag, err))
            return err;
        t.callDepth++;
    }
    if (!isValidLine(target.target))
        return 213;
    jumpTo(target.target, 0);
    return 0;
}

enum ErrorOutcome { ERR_GO_ON, ERR_LEAVE };

static int stopWithError(int error, int status) {
    recordError(error);
    t.currentError = error;
    s_resumeOffset = clauseOffsetOf(t.clauseStart);
    setStatus(RUNSTAT_PAUSE);
    setStatus(status);
    showErrorStop(error);
    return ERR_LEAVE;
}

// Handles an error of the clause at t.clauseStart.
static int handleError(int error);

// The code after the clause that starts at p. An error raised at a line's
// end (the end of the program, whose channels failed to close) has no clause
// to step over: the place stays.
static const uint8_t* afterClause(const uint8_t* p) {
    if (!p || *p >= HIGH_TERMINATE_CLAUSE) return p;
    return skipOperators(skipClause(p));
}

// Handles a key read at a line start or after an interrupted input
// statement; resume is where a GOSUB-form handler returns to.
static int handleKey(int key, int resume, int flag, bool& tookAction) {
    tookAction = false;
    OnTarget target;
    int action = keyEventAction(key, target, false);
    if (action == 0)
        return ERR_GO_ON;
    tookAction = true;
    if (action == 2 || action == 3)
        return handleError(t.currentError);
    // An ON-key entry.
    if (target.target == ON_TARGET_IGNORE)
        return ERR_GO_ON;
    if (target.target == ON_TARGET_SYSTEM) {
        s_resumeOffset = resume;
        setStatus(RUNSTAT_PAUSE);
        return ERR_LEAVE;
    }
    if (int err = enterHandler(target, resume, flag))
        return handleError(err);
    return ERR_GO_ON;
}

// The user closed the client (10022), or the link to the client library in
// this process has failed: no user can be reached again.
static bool clientGoneForGood(int error) {
    return error == ERR_CLIENT_CLOSING || (error == ERR_CONNECTION_LOST && !g_clientServerMode && g_connectionState == 2);
}

static int handleError(int error) {
    if (error < 0)
        error = -error;
    clearRpn();
    t.midClause = false;
    int clauseOff = clauseOffsetOf(t.clauseStart);
    if (clientGoneForGood(error)) {
        // The session ends through its clean-up whatever handlers the
        // program has: a handler that asks for input again would otherwise
        // fail at once, for ever, and the session would keep its
        // workstation id and its locks. A lost link ends it with exit code
        // -1, as when no level handles the failure.
        if (error == ERR_CLIENT_CLOSING) {
            logMessage(6, "The client is closing; the session ends.");
        } else {
            logMessage(0, "The client link is gone for good; the session ends.");
            if (g_runHooks.setExitCode)
                g_runHooks.setExitCode(-1);
        }
        t.currentError = error;
        s_resumeOffset = clauseOff;
        s_endSession = true;
        setStatus(RUNSTAT_PAUSE);
        return ERR_LEAVE;
    }
    if (error == ERR_CONTINUE_AFTER || error == ERR_CONTINUE_CLAUSE) {
        t.currentError = 0;
        t.cursor = t.clauseStart;
        int resume = error == ERR_CONTINUE_CLAUSE ? clauseOff
                                                  : clauseOffsetOf(afterClause(t.clauseStart));
        bool took;
        return handleKey(t.lastKey, resume, error == ERR_CONTINUE_CLAUSE ? 1 : 0, took);
    }
    if (onImmediateLine()) {
        recordError(error);
        t.currentError = error;
        s_resumeOffset = clauseOff;
        if (g_runHooks.getRunStatus && g_runHooks.getRunStatus() == RUNSTAT_EXEC)
            return ERR_LEAVE;
        setStatus(RUNSTAT_PAUSE);
        return ERR_LEAVE;
    }
    if (error == ERR_DEBUG_BREAK) {
        t.currentError = 0;
        s_resumeOffset = clauseOff;
        setStatus(RUNSTAT_ATTN);
        return ERR_LEAVE;
    }
    if (error == 9301 || error == 9302 || error == 9307 || error == 9309)
        return stopWithError(error, RUNSTAT_SYSERR);
    if (error == ERR_CONNECTION_LOST) {
        // Unwind level by level until a level has a handler.
        t.connectionFailure = true;
        for (;;) {
            int e = error;
            OnTarget target = findErrorHandler(e, t.clauseStart);
            if (target.target >= 0) {
                recordError(e);
                int next = clauseOffsetOf(afterClause(t.clauseStart));
                if (int err = enterHandler(target, next, 0))
                    return stopWithError(err, RUNSTAT_ERROR);
                return ERR_GO_ON;
            }
            if (target.target == ON_TARGET_IGNORE) {
                t.cursor = afterClause(t.clauseStart);
                return ERR_GO_ON;
            }
            if (flowDepth() == 0) {
                std::fprintf(stderr, "All functions on the call stack have processed the connection failure error.  "
                                     "Exiting.\n");
                if (g_runHooks.exitProcess)
                    g_runHooks.exitProcess(-1);
                else
                    std::exit(255);
                return stopWithError(error, RUNSTAT_ERROR);
            }
            popFlowFrames(POP_UNWIND, flowDepth() - 1);
            clearRpn();
            if (!t.clauseStart)
                t.clauseStart = t.cursor;
        }
    }
    t.currentError = error;
    OnTarget target = findErrorHandler(error, t.clauseStart);
    t.currentError = error;
    if (target.target == ON_TARGET_IGNORE) {
        t.cursor = afterClause(t.clauseStart);
        t.currentError = 0;
        return ERR_GO_ON;
    }
    if (target.target == ON_TARGET_SYSTEM) {
        if (error == ERR_ATTENTION) {
            t.currentError = 0;
            s_resumeOffset = clauseOff;
            setStatus(RUNSTAT_ATTN);
            return ERR_LEAVE;
        }
        return stopWithError(error, RUNSTAT_ERROR);
    }
    if (error != 4273)
        recordError(error);
    int next = clauseOffsetOf(afterClause(t.clauseStart));
    if (int err = enterHandler(target, next, 0))
        return stopWithError(err, RUNSTAT_ERROR);
    t.currentError = 0;
    return ERR_GO_ON;
}

// Services the client link and the keyboard at a line start.
static int serviceSurroundings(int resume) {
    pollEvents();
    if (clientGoneForGood(ERR_CONNECTION_LOST))
        return handleError(ERR_CONNECTION_LOST);
    for (int rounds = 0; rounds < 1000; ++rounds) {
        int key = g_runHooks.readKey ? g_runHooks.readKey() : 0;
        if (key == 0)
            return ERR_GO_ON;
        if (key == 1 && t.curpcb->onConditions[ON_ATTN].target == ON_TARGET_IGNORE)
            continue;
        t.lastKey = key;
        bool took;
        int r = handleKey(key, resume, 0, took);
        if (took)
            return r;
    }
    return ERR_GO_ON;
}

// The line-start steps; ERR_LEAVE when the loop must leave.
static int startLine(int offset) {
    ProgramControlBlock* pcb = t.curpcb;
    LineTableEntry* lp = t.curLineEntry;
    if (offset == 0) {
        if (pcb->breakAtStart && t.curLine == pcb->startLine) {
            pcb->breakAtStart = 0;
            if (g_runHooks.beginBreak)
                g_runHooks.beginBreak();
            s_resumeOffset = 0;
            setStatus(RUNSTAT_STEP);
            return ERR_LEAVE;
        }
        // Break points, watches, the profiler and source tracing: with none
        // of them set a line start tests two flags, no call.
        if ((s_clauseChecks || g_runCommandSettings.sourceTrace) && g_runHooks.checkBreakPoints &&
            g_runHooks.checkBreakPoints(lp, 0)) {
            s_resumeOffset = 0;
            setStatus(RUNSTAT_STEP);
            return ERR_LEAVE;
        }
        // Skipped lines, and DIM and DATA lines, which do nothing at run time.
        if (lp->lineNumber & (LF_SKIP | LF_DATA)) {
            t.cursor = s_endOfLine;
            return ERR_GO_ON;
        }
    }
    if (t.lineCountdown-- <= 0) {
        t.lineCountdown = g_runSettings.breakInterval;
        t.clauseStart = t.cursor;
        int r = serviceSurroundings(offset);
        // The surroundings (a debugger, a command at a break) may have set
        // or cleared break points.
        refreshClauseChecks();
        if (r != ERR_GO_ON || s_enterLine)
            return r;
    }
    if (offset == 0 && (traceActive() || t.breakMode) && g_runHooks.traceLine && g_runHooks.traceLine(lp->number())) {
        if (g_runHooks.checkBreakPoints)
            g_runHooks.checkBreakPoints(lp, 0);
        s_resumeOffset = 0;
        setStatus(RUNSTAT_STEP);
        return ERR_LEAVE;
    }
    return ERR_GO_ON;
}

// Pushes the scope frame of an interrupted run.
static int pushScopeFrame(int status) {
    FlowFrame f{};
    f.kind = FLOW_SCOPE;
    f.flow_pcb = t.curpcb;
    f.fileChain = g_currentFileChain;
    f.line = t.curLine;
    f.clauseStart = int16_t(s_resumeOffset);
    f.resumeOffset = int16_t(s_resumeOffset);
    f.runStatus = status;
    f.screen = 0;
    int err = pushFrame(f);
    if (err)
        return err;
    t.scopeFrame = g_stacks.flowNext - 1;
    return 0;
}

static void leaveLoop(bool pushScope) {
    int status = g_runHooks.getRunStatus ? g_runHooks.getRunStatus() : 0;
    if (pushScope && t.currentError != 9003) {
        if (pushScopeFrame(status)) {
            t.currentError = 9003;
        }
    }
    if (pushScope && t.currentError == 9003) {
        // A full flow stack leaves no scope to GO on from: the run's frames
        // are given back (calls restore their bindings) so that the session
        // goes on with an empty stack; the stop position stays as shown.
        RunTimeState kept = t;
        popFlowFrames(POP_UNWIND, t.scopeFrame ? int(t.scopeFrame - g_stacks.flowBase) + 1 : 0);
        FlowFrame* scope = t.scopeFrame;
        t = kept;
        t.scopeFrame = scope;
        t.callDepth = 0;
    }
    t.curpcb->lineStatus = int16_t(t.nextLine < 0 ? t.nextLine : 0);
    clearRpn();
    g_stacks.workNext = g_stacks.workBase;
    if (g_runHooks.setActionCode)
        g_runHooks.setActionCode(ACTION_COMMAND);
    if (status == RUNSTAT_STEP && g_runHooks.executeCommandText && t.curLineEntry) {
        char text[32];
        std::snprintf(text, sizeof text, "LIST %i", t.curLineEntry->number());
        g_runHooks.executeCommandText(text);
    }
    t.running = false;
}

// Tells the client the field configuration when it changed.
static void announceFieldsConfig() {
    ProgramControlBlock* pcb = t.curpcb;
    char thousands = pcb->optionInvp ? '.' : ',';
    char decimal = pcb->optionInvp ? ',' : '.';
    int state = (pcb->optionInvp ? 2 : 0) | (pcb->optionBase ? 1 : 0);
    if (state != s_fieldsSent && g_runHooks.fieldsConfig)
        g_runHooks.fieldsConfig(thousands, decimal, pcb->optionBase);
    s_fieldsSent = state;
}

// ---------------------------------------------------------------------------
// The run loop

// ---------------------------------------------------------------------------
// Numeric clauses
//
// Most clauses compute with numbers only (S=S+MOD(I,7)*2, IF X>5). Such a
// clause runs on a stack of its own: its operands and the numbers its
// operators compute stay in local arrays, and neither the RPN stack nor the
// work stack is touched. At the first item it has no plain numeric way for,
// the values so far move onto the RPN stack (computed numbers as
// temporaries) and the clause goes on the general way from that item; so a
// clause gives the same values and the same errors either way.

constexpr int NUMERIC_CLAUSE_DEPTH = 16;
// Outcomes of runNumericClause beside 0 (the clause is done) and errors.
constexpr int CLAUSE_STATEMENT = 100004;  // operators done: the statement item follows
constexpr int CLAUSE_GENERAL = 100005;    // the operator item at `at` goes on the general way

namespace {

struct ClauseStack {
    uintptr_t slot[NUMERIC_CLAUSE_DEPTH];
    double number[NUMERIC_CLAUSE_DEPTH];   // for the slots that hold VIRTUAL_NUMBER
    int depth = 0;
    // The current program's entries and the end of its dictionary numbers.
    DictionaryEntry* const* entries;
    unsigned limit;

    ClauseStack()
        : entries(t.curpcb->dictEntryPointer), limit(unsigned(DICTIONARY_OFFSET + t.curpcb->dictcnt)) {}

    // The number of slot i as numberArg reads it: 0 or 9309 / 307.
    int read(int i, double& v) const {
        if (slot[i] == VIRTUAL_NUMBER) {
            v = number[i];
            return 0;
        }
        return numberArg(slot[i], v);
    }
    bool isString(int i) const { return slot[i] != VIRTUAL_NUMBER && isStringSlot(slot[i]); }
    bool isEntry(int i) const { return slot[i] != VIRTUAL_NUMBER && !isImmediateSlot(slot[i]); }
    void put(int i, double v) {
        slot[i] = VIRTUAL_NUMBER;
        number[i] = v;
    }
    // Pushes n operands from p on: 0 or 9309.
    int push(const uint8_t*& p, int n) {
        if (n == 0)
            return 0;
        uintptr_t* out = slot + depth;
        const uint8_t* q = p;
        for (const uint8_t* end = q + 2 * n; q < end; q += 2, ++out) {
            if (!operandSlot(readLittleEndian16(q), entries, limit, *out))
                return 9309;
        }
        p = q;
        depth = int(out - slot);
        return 0;
    }
    // Moves the values onto the RPN stack (which has room for them): 0 or 9001.
    int spill() const {
        uintptr_t* sp = g_stacks.rpnNext;
        for (int i = 0; i < depth; ++i) {
            uintptr_t s = slot[i];
            if (s == VIRTUAL_NUMBER) {
                DictionaryEntry* e = newNumberTemp(number[i]);
                if (!e)
                    return 9001;
                s = reinterpret_cast<uintptr_t>(e);
            }
            *sp++ = s;
        }
        g_stacks.rpnNext = sp;
        return 0;
    }
};

// Operands an operator item carries (pushed after it runs).
inline int itemOperandCount(const uint8_t* item) {
    switch (*item & ITEM_KIND_MASK) {
    case ITEM_ONE: return 1;
    case ITEM_LIST: return item[1];
    default: return 0;
    }
}

}  // namespace

// Runs the clause whose count operands start at p (the RPN stack empty with
// room for NUMERIC_CLAUSE_DEPTH slots): 0 when the clause is done (t.cursor
// past it), CLAUSE_STATEMENT or CLAUSE_GENERAL with its values on the RPN
// stack and `at` on the statement or operator item, or an error.
static int runNumericClause(const uint8_t* p, int count, const uint8_t*& at) {
    ClauseStack st;
    if (int err = st.push(p, count))
        return err;
    auto general = [&](const uint8_t* item) {
        at = item;
        int err = st.spill();
        return err ? err : CLAUSE_GENERAL;
    };
    for (;;) {
        const uint8_t* itemStart = p;
        uint8_t item = *p;
        if (item == 0) {
            const uint8_t* statement = p + 1;
            if ((*statement & ITEM_CODE_MASK) == ST_LET) {
                // The assignment was done by the operators; only its target is left.
                if (st.depth != 1)
                    return 9301;
                t.cursor = skipOperators(statement);
                return 0;
            }
            at = statement;
            int err = st.spill();
            return err ? err : CLAUSE_STATEMENT;
        }
        if ((item & ITEM_KIND_MASK) == ITEM_TERMINATOR)
            return general(itemStart);
        int code = item & ITEM_CODE_MASK;
        int d = st.depth;
        // The item's own operands must fit once it has run (no operator here
        // leaves more values than it found, the call aside).
        if ((item & ITEM_ONE) && code != OP_CALL_NUMERIC && d + itemOperandCount(p) > NUMERIC_CLAUSE_DEPTH)
            return general(itemStart);
        ++p;
        // A binary operator on the two top values: 0, an error, or
        // CLAUSE_GENERAL when the clause goes the general way.
        auto binary = [&](int op) {
            if (d < 2)
                return CLAUSE_GENERAL;
            double x, y, r;
            if (int err = st.read(d - 2, x))
                return err;
            if (int err = st.read(d - 1, y))
                return err;
            if (int err = binaryNumber(op, x, y, r))
                return err;
            // Straight into the target of an assignment that follows at once
            // (as on the general way).
            uint8_t next = *p;
            if ((next & ITEM_CODE_MASK) == OP_ASSIGN && (next & ITEM_KIND_MASK) != ITEM_TERMINATOR &&
                op < OP_MULTIPLY_PLAIN && (item & ITEM_KIND_MASK) == ITEM_PLAIN && d >= 3 && st.isEntry(d - 3) &&
                d - 2 + itemOperandCount(p) <= NUMERIC_CLAUSE_DEPTH) {
                double* v;
                if (isDirectTarget(slotEntry(st.slot[d - 3]), v)) {
                    if (!v)
                        return 307;
                    *v = r;
                    st.depth = d - 2;
                    item = *p++;
                    return 0;
                }
            }
            st.put(d - 2, r);
            st.depth = d - 1;
            return 0;
        };
        int err = 0;
        switch (code) {
        // The common ones with their code known here.
        case OP_ADD:
            err = binary(OP_ADD);
            break;
        case OP_SUBTRACT:
            err = binary(OP_SUBTRACT);
            break;
        case OP_MULTIPLY:
            err = binary(OP_MULTIPLY);
            break;
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT:
        case OP_AND_PLAIN:
        case OP_OR_PLAIN:
        case OP_POWER:
        case OP_DIVIDE:
        case OP_REMAINDER:
        case OP_MULTIPLY_PLAIN:
        case OP_DIVIDE_PLAIN:
        case OP_ADD_PLAIN:
        case OP_SUBTRACT_PLAIN:
            err = binary(code);
            break;
        case OP_ASSIGN: {
            if (d < 2 || !st.isEntry(d - 2))
                return general(itemStart);
            DictionaryEntry* target = slotEntry(st.slot[d - 2]);
            if (st.isEntry(d - 1)) {
                if (int err = assignValue(target, slotEntry(st.slot[d - 1])))
                    return err;
            } else {
                if (target->isString())
                    return 9309;
                if (int err = checkTarget(target))
                    return err;
                double v;
                st.read(d - 1, v);
                *numberPointer(target) = v;
            }
            st.depth = d - 1;
            break;
        }
        case OP_CALL_NUMERIC: {
            if (!g_runHooks.numericOfNumbers)
                return general(itemStart);
            uint8_t cb = *p++;
            if ((cb & ITEM_KIND_MASK) != ITEM_ONE && (cb & ITEM_KIND_MASK) != ITEM_LIST)
                return general(itemStart);
            int operands = (cb & ITEM_KIND_MASK) == ITEM_ONE ? 1 : *p++;
            int argc = cb & ITEM_CODE_MASK;
            if (operands < 1 || argc < 1 || argc > MAX_PLAIN_ARGUMENTS || argc > d ||
                d - argc + operands > NUMERIC_CLAUSE_DEPTH)
                return general(itemStart);
            double args[MAX_PLAIN_ARGUMENTS];
            for (int i = 0; i < argc; ++i) {
                int k = d - argc + i;
                if (st.slot[k] == VIRTUAL_NUMBER)
                    args[i] = st.number[k];
                else if (!plainNumber(st.slot[k], args[i]))
                    return general(itemStart);
            }
            int first = readInt16(p);
            p += 2;
            double r;
            int outcome = g_runHooks.numericOfNumbers(first, argc, args, r);
            if (outcome < 0)
                return general(itemStart);
            if (outcome > 0)
                return outcome;
            st.put(d - argc, r);
            st.depth = d - argc + 1;
            // The count item's further operands follow the call.
            if (int err = st.push(p, operands - 1))
                return err;
            continue;
        }
        case OP_PLACEHOLDER:
            // The immediate 0 in front of a call that opened the clause.
            if (d > 0 && st.slot[d - 1] == 0)
                st.depth = d - 1;
            break;
        default: {
            // NOT, ~, negation, ABS, INT and SGN of a number.
            if (code >= OP_NOT_WORD && code <= OP_SGN && d >= 1) {
                double x;
                if ((err = st.read(d - 1, x)))
                    return err;
                st.put(d - 1, unaryNumber(code, x));
                break;
            }
            // The comparisons (> < >= <= <> ==) of two numbers.
            if (code < OP_GREATER || code > OP_EQUAL || d < 2 || st.isString(d - 2) || st.isString(d - 1))
                return general(itemStart);
            double x, y;
            if ((err = st.read(d - 2, x)) || (err = st.read(d - 1, y)))
                return err;
            st.put(d - 2, comparisonHolds(code, compareNumbers(x, y)) ? 1 : 0);
            st.depth = d - 1;
            break;
        }
        }
        if (err)
            return err == CLAUSE_GENERAL ? general(itemStart) : err;
        // The item's operands follow it.
        int n = 0;
        if ((item & ITEM_KIND_MASK) == ITEM_ONE)
            n = 1;
        else if ((item & ITEM_KIND_MASK) == ITEM_LIST)
            n = *p++;
        if (int err = st.push(p, n))
            return err;
    }
}

// Pushes the count operands of a clause; 0 or an error.
static inline int pushClauseOperands(const uint8_t*& p, int count) {
    int err = pushOperands(p, count);
    p += 2 * count;
    return err;
}

// Executes the statement item at p; returns 0 (cursor past the clause),
// FLOW_JUMPED, FLOW_LEAVE, FLOW_CALLED or an error.
static int executeStatement(const uint8_t* p) {
    uint8_t sb = *p;
    int code = sb & ITEM_CODE_MASK;
    int err;
    switch (statementGroup(uint8_t(code))) {
    case 0:
        if (code == ST_LET) {
            // The assignment was done by the operators; only its target is left.
            if (rpnDepth() != 1)
                return 9301;
            clearRpn();
            t.cursor = skipOperators(p);
            return 0;
        }
        err = primitiveOperation0(sb, p + 1);
        if (err == -1) {
            // PAUSE: stops the run except on an immediate line.
            t.cursor = skipOperators(p);
            if (onImmediateLine())
                return 0;
            s_resumeOffset = clauseOffsetOf(t.cursor);
            setStatus(RUNSTAT_PAUSE);
            return FLOW_LEAVE;
        }
        if (err)
            return err < 0 ? -err : err;
        break;
    case 1:
        err = g_runHooks.ioStatement ? g_runHooks.ioStatement(p + 1, sb) : 9302;
        if (err) {
            if (err < 0)
                err = -err;
            if (g_runHooks.noteIoError)
                g_runHooks.noteIoError(err, uint8_t(code));
            return err;
        }
        break;
    default:
        err = flowStatement(sb, p + 1);
        if (err == FLOW_LEAVE)
            return FLOW_LEAVE;
        if (err)
            return err < 0 ? -err : err;
        return FLOW_JUMPED;
    }
    if (g_stacks.rpnNext != g_stacks.rpnstkbase)
        return 9301;
    t.cursor = skipOperators(p);
    return 0;
}

int runLoop() {
    ProgramControlBlock* pcb = t.curpcb;
    lmassert(pcb);
    if (!pcb || !g_stacks.rpnAlloc)
        return 0;
    t.running = true;
    t.currentError = 0;
    clearRpn();
    g_stacks.workNext = g_stacks.workBase;
    announceFieldsConfig();
    t.lineCountdown = 0;
    t.midClause = false;
    s_enterLine = false;
    s_endSession = false;

    int line = pcb->startLine;
    int offset = 0;
    int raise = 0;
    bool continuing = t.scopeFrame != nullptr;
    s_functionBreak = false;
    if (t.scopeFrame) {
        popFlowFrames(POP_UNWIND, int(t.scopeFrame - g_stacks.flowBase) + 1);
        FlowFrame* scope = g_stacks.flowNext - 1;
        pcb = scope->flow_pcb;
        line = scope->line;
        offset = scope->resumeOffset;
        if (g_runHooks.restoreSavedScreen)
            g_runHooks.restoreSavedScreen(scope);
        lowerFlowTop(scope);
        t.scopeFrame = findScopeFrame(scope);
        t.curpcb = pcb;
        if (t.runStart == RUN_GO && pcb->resumeClauseOffset < 0) {
            offset = -pcb->resumeClauseOffset - 1;
            raise = pcb->lastError;
        }
        pcb->resumeClauseOffset = 0;
    }
    if (t.runStart == RUN_GO_END) {
        t.runStart = RUN_FROM_START;
        t.nextLine = LINE_END;
        t.cursor = s_endOfLine;
        t.curLineEntry = nullptr;
    } else {
        t.runStart = RUN_FROM_START;
        if (line < 0 || line >= pcb->m_lineCount || !pcb->lineptr[line].codePointer) {
            lmassert(line >= 0 && "cur_line >= 0");
            t.currentError = 213;
            setStatus(RUNSTAT_ERROR);
            leaveLoop(false);
            return 0;
        }
        if (offset < 0 || offset > pcb->lineptr[line].codeLength())
            offset = 0;
        traceRunEntered(continuing, pcb, line, offset);
        s_clauseChecksProgram = nullptr;  // asked again: the entry may resume at a stop
        jumpTo(line, offset);
    }

    for (;;) {
        int r = 0;
        if (raise) {
            s_enterLine = false;
            t.clauseStart = t.cursor;
            r = raise;
            raise = 0;
        } else if (s_enterLine) {
            s_enterLine = false;
            const uint8_t* code = lineCode();
            int offset = int(t.cursor - (code ? code : t.cursor));
            // A jump into the middle of a line between two servicing rounds
            // (NEXT, LOOP, RETURN) has nothing else to do at its start.
            if (offset != 0 && t.lineCountdown > 0) {
                --t.lineCountdown;
                continue;
            }
            if (startLine(offset) == ERR_LEAVE)
                break;
            continue;
        } else {
            const uint8_t* p = t.cursor;
            if (!t.midClause) {
                uint8_t count = *p;
                if (count >= HIGH_TERMINATE_CLAUSE) {
                    // Line step.
                    int next = t.nextLine;
                    if (next == LINE_IMMEDIATE) {
                        t.currentError = 0;
                        leaveLoop(false);
                        return 0;
                    }
                    if (next == LINE_END) {
                        int err = endRun(t.endMode, nullptr);
                        t.endMode = 1;
                        if (err && err != 9997) {
                            t.clauseStart = t.cursor;
                            if (handleError(err) == ERR_LEAVE)
                                break;
                            continue;
                        }
                        if (g_runHooks.notifyClient)
                            g_runHooks.notifyClient(10103, 0);  // MENUNONRETAINED_ASYNC
                        setStatus(RUNSTAT_READY);
                        leaveLoop(false);
                        return 0;
                    }
                    if (next < 0 || !isValidLine(next)) {
                        t.clauseStart = t.cursor;
                        r = 213;
                    } else {
                        jumpTo(next, 0);
                        continue;
                    }
                } else {
                    if (g_stacks.rpnNext != g_stacks.rpnstkbase) {
                        char text[96];
                        std::snprintf(text, sizeof text, "NEXTCLAUSE RPNSTACK rpnStackNext=%p rpnstkbase=%p",
                                      static_cast<void*>(g_stacks.rpnNext), static_cast<void*>(g_stacks.rpnstkbase));
                        if (g_runHooks.traceReport)
                            g_runHooks.traceReport(text);
                        clearRpn();
                    }
                    // Debugger clause steps (modes 1 and 2).
                    if ((t.breakMode == STEP_CLAUSE_INTO || t.breakMode == STEP_CLAUSE_OVER) && clauseStepBreak()) {
                        s_resumeOffset = int(p - lineCode());
                        setStatus(RUNSTAT_STEP);
                        break;
                    }
                    if (s_clauseChecks && g_runHooks.checkBreakPoints && p != lineCode() &&
                        g_runHooks.checkBreakPoints(t.curLineEntry, int(p - lineCode()))) {
                        s_resumeOffset = int(p - lineCode());
                        setStatus(RUNSTAT_STEP);
                        break;
                    }
                    t.clauseStart = p;
                    g_stacks.workNext = g_stacks.workBase;
                    ++p;
                    // NEXT of a variable (01 [I] 00 E3 02 [FOR line][-after FOR]):
                    // stepped here, and a loop within one line goes round
                    // without a jump.
                    if (count == 1 && p[2] == 0 && p[3] == (ITEM_LIST | ST_NEXT) && p[4] == 2) {
                        uintptr_t slot;
                        if (operandSlot(p, slot) && !isImmediateSlot(slot)) {
                            bool again;
                            r = stepForLoop(slotEntry(slot), again);
                            if (!r && !again) {
                                t.cursor = skipOperators(p + 3);
                                continue;
                            }
                            if (!r) {
                                int line = readInt16(p + 5), offset = -readInt16(p + 7);
                                if (!isValidLine(line) || offset < 0 || offset > t.curpcb->lineptr[line].codeLength()) {
                                    r = 213;
                                } else if (line == t.curLine) {
                                    t.cursor = t.curLineEntry->codePointer + offset;
                                    t.nextLine = t.curLineEntry->next();
                                    s_resumeOffset = offset;
                                    // Into the middle of a line between two servicing
                                    // rounds: nothing else to do (as after jumpTo).
                                    if (offset != 0 && t.lineCountdown > 0)
                                        --t.lineCountdown;
                                    else
                                        s_enterLine = true;
                                    continue;
                                } else {
                                    jumpTo(line, offset);
                                    continue;
                                }
                            }
                        }
                    }
                    // A clause whose first operator calls a user function
                    // leaves at once: it goes the general way from the start.
                    if (!r && count && count <= NUMERIC_CLAUSE_DEPTH &&
                        g_stacks.rpnEnd - g_stacks.rpnNext >= NUMERIC_CLAUSE_DEPTH &&
                        (p[2 * count] & ITEM_CODE_MASK) != OP_CALL_USER) {
                        const uint8_t* at = p;
                        r = runNumericClause(p, count, at);
                        if (r == 0)
                            continue;
                        if (r == CLAUSE_GENERAL) {
                            r = 0;
                            p = t.cursor = at;
                            t.midClause = true;
                        } else if (r == CLAUSE_STATEMENT) {
                            r = 0;
                            p = at;
                        }
                    } else if (!r && count) {
                        r = pushClauseOperands(p, count);
                        if (!r) {
                            t.cursor = p;
                            t.midClause = true;
                        }
                    }
                }
            }
            if (!r && t.midClause) {
                r = runOperators(p);
                if (r == FLOW_CALLED) {
                    if (s_functionBreak) {
                        setStatus(RUNSTAT_STEP);
                        break;
                    }
                    continue;
                }
                if (!r)
                    t.midClause = false;
            }
            if (!r) {
                r = executeStatement(p);
                if (r == 0 || r == FLOW_JUMPED)
                    continue;
                if (r == FLOW_CALLED) {
                    if (s_functionBreak) {
                        setStatus(RUNSTAT_STEP);
                        break;
                    }
                    continue;
                }
                if (r == FLOW_LEAVE)
                    break;
            }
        }
        if (r && handleError(r) == ERR_LEAVE)
            break;
    }
    int status = g_runHooks.getRunStatus ? g_runHooks.getRunStatus() : RUNSTAT_ERROR;
    bool interrupted = status != RUNSTAT_READY && status != RUNSTAT_CHAIN && !onImmediateLine();
    leaveLoop(interrupted);
    if (s_endSession && g_runHooks.setActionCode)
        g_runHooks.setActionCode(ACTION_END_SESSION);
    return 0;
}
