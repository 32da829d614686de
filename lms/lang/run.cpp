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

#include <bit>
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
// The period of the decoded clauses' resolutions (see "Decoded clauses"):
// ended whenever something else than decoded clauses may have changed what
// they resolved. Every period begun has a number of its own.
static uint64_t s_fastEpoch = 1;
static uint64_t s_lastEpoch = 1;
// Periods ended otherwise than by a call of a user function.
static uint64_t s_hardEnds = 0;
// The code period ends where code may have changed too: at the entry to
// the loop (lines are stored, loaded and chained only outside it), when a
// library is loaded or released (noteCodeChanged), and to be sure of it at
// everything else that is not a statement, an operator or a built-in of a
// program (errors, keys, debugger and trace hooks, the end of a run): the
// decoded clauses compare their bytes again.
static uint64_t s_codeEpoch = 1;
static inline void endFastPeriod() {
    s_fastEpoch = ++s_lastEpoch;
    ++s_hardEnds;
}
static inline void endCodePeriod() {
    endFastPeriod();
    ++s_codeEpoch;
}

// A call of a user function binds its parameters: a period of its own
// begins. Its end puts the caller's bindings back as they were, so when
// nothing else ended a period in between, the caller's period goes on (its
// resolutions hold again). The periods of the calls in progress, by the
// flow-stack depth of their frames:
namespace {
struct CallPeriod {
    uint64_t epoch;
    uint64_t hardEnds;
    const FlowFrame* top;   // the flow-stack top above the call's frame
};
constexpr int CALL_PERIODS = 64;
CallPeriod s_callPeriods[CALL_PERIODS];
int s_callPeriodCount = 0;
}  // namespace

// A call's frame was pushed.
static void beginCallPeriod() {
    const FlowFrame* top = g_stacks.flowNext;
    while (s_callPeriodCount > 0 && s_callPeriods[s_callPeriodCount - 1].top >= top)
        --s_callPeriodCount;
    if (s_callPeriodCount < CALL_PERIODS)
        s_callPeriods[s_callPeriodCount++] = CallPeriod{s_fastEpoch, s_hardEnds, top};
    s_fastEpoch = ++s_lastEpoch;
}

// A call ended (FNEND): its frame is gone.
static void endCallPeriod() {
    const FlowFrame* top = g_stacks.flowNext + 1;
    while (s_callPeriodCount > 0 && s_callPeriods[s_callPeriodCount - 1].top > top)
        --s_callPeriodCount;
    if (s_callPeriodCount > 0 && s_callPeriods[s_callPeriodCount - 1].top == top) {
        const CallPeriod& caller = s_callPeriods[--s_callPeriodCount];
        if (caller.hardEnds == s_hardEnds) {
            s_fastEpoch = caller.epoch;
            return;
        }
    }
    endFastPeriod();
}

void noteCodeChanged() { endCodePeriod(); }

uint64_t runCodePeriod() { return t.running ? s_codeEpoch : 0; }

// Set by the I/O statement that runs now (noteIoKeepsResolutions).
static bool s_ioKeepsResolutions = false;
void noteIoKeepsResolutions() { s_ioKeepsResolutions = true; }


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


// The index of the first byte where a and b differ, n when none does: the
// library's comparison says whether a longer stretch is all the same, then
// eight bytes at a time (the order of the bytes in a word gives the first
// one that differs).
static inline int firstDifference(const char* a, const char* b, int n) {
    if (n >= 32 && std::memcmp(a, b, size_t(n)) == 0)
        return n;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return i + std::countr_zero(x ^ y) / 8;
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

int compareTexts(const char* a, int alen, const char* b, int blen) {
    int n = std::min(alen, blen);
    bool alternate = t.curpcb && t.curpcb->optionCollate == 1;
    for (int i = firstDifference(a, b, n); i < n; i += 1 + firstDifference(a + i + 1, b + i + 1, n - i - 1)) {
        auto x = uint8_t(a[i]), y = uint8_t(b[i]);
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

// pushFlowFrame, inline for the decoded GOSUB: 0 or 9003.
static inline int pushReturnFrame(int line, int clauseStart, int resumeOffset, int flag) {
    // Written in place: a GOSUB pushes one frame per call.
    FlowFrame* f = newFlowFrame();
    if (!f)
        return 9003;
    f->kind = FLOW_RETURN;
    f->flow_pcb = t.curpcb;
    f->fileChain = g_currentFileChain;
    f->line = int16_t(line);
    f->clauseStart = int16_t(clauseStart);
    f->resumeOffset = int16_t(resumeOffset);
    f->flag = uint8_t(flag);
    raiseFlowTop(f + 1);
    return 0;
}

bool pushFlowFrame(int line, int clauseStart, int resumeOffset, int flag, int& error) {
    error = pushReturnFrame(line, clauseStart, resumeOffset, flag);
    return error == 0;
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

static inline void jumpToLine(int lineIndex, int offset) {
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

void jumpTo(int lineIndex, int offset) { jumpToLine(lineIndex, offset); }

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

// Whether an operator code is one of binaryNumber's.
static inline bool isBinaryNumberCode(int code) {
    return (code >= OP_SHIFT_LEFT && code <= OP_OR_PLAIN) || (code >= OP_POWER && code <= OP_SUBTRACT) ||
           code == OP_MULTIPLY_PLAIN || code == OP_DIVIDE_PLAIN || code == OP_ADD_PLAIN || code == OP_SUBTRACT_PLAIN;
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
                    endFastPeriod();
                    err = -line;
                    break;
                }
                beginCallPeriod();
                jumpTo(line, body);
                s_enterLine = false;
                pc = p;
                if (caller->watchList) {
                    const DictName* name = getDictName(caller, first);
                    s_functionBreak = name && sendFunctionBreak(caller, reinterpret_cast<const char*>(name + 1), name[0]);
                    endFastPeriod();
                }
                return FLOW_CALLED;
            }
            case OP_CALL_STRING:
                err = g_runHooks.callStringFunction ? g_runHooks.callStringFunction(first, cb) : 302;
                if (err || !g_runHooks.stringFunctionChangesNothing ||
                    !g_runHooks.stringFunctionChangesNothing(first))
                    endFastPeriod();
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
                endFastPeriod();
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
                endFastPeriod();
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
// Polling the client link and the keyboard changes nothing a decoded
// clause resolved (the debugger's commands wait for a break); a key or a
// lost link ends the periods.
static int serviceSurroundings(int resume) {
    pollEvents();
    if (clientGoneForGood(ERR_CONNECTION_LOST)) {
        int r = handleError(ERR_CONNECTION_LOST);
        endCodePeriod();
        return r;
    }
    for (int rounds = 0; rounds < 1000; ++rounds) {
        int key = g_runHooks.readKey ? g_runHooks.readKey() : 0;
        if (key == 0)
            return ERR_GO_ON;
        endCodePeriod();
        if (key == 1 && t.curpcb->onConditions[ON_ATTN].target == ON_TARGET_IGNORE)
            continue;
        t.lastKey = key;
        bool took;
        int r = handleKey(key, resume, 0, took);
        endCodePeriod();
        if (took)
            return r;
    }
    return ERR_GO_ON;
}

// Whether the trace, step and debugger step settings leave the line
// starts alone (traceActive, t.breakMode): asked again after every period
// that ended otherwise than by a call (they change only with statements,
// commands, servicing and hooks, which all end one).
static uint64_t s_lineSettingsStamp = ~uint64_t(0);
static bool s_lineSettingsQuiet = false;
static inline bool lineSettingsQuiet() {
    if (s_lineSettingsStamp != s_hardEnds) {
        s_lineSettingsStamp = s_hardEnds;
        s_lineSettingsQuiet = !traceActive() && !t.breakMode && !g_runCommandSettings.sourceTrace;
    }
    return s_lineSettingsQuiet;
}

// The line-start steps of a jump to offset of the current line when they
// have nothing to do but count the line (what startLine would do then);
// false when startLine must run.
static inline bool quietLineStart(int offset) {
    if (t.lineCountdown <= 0)
        return false;
    if (offset == 0 && (s_clauseChecks || t.curpcb->breakAtStart ||
                        (t.curLineEntry->lineNumber & (LF_SKIP | LF_DATA)) || !lineSettingsQuiet()))
        return false;
    --t.lineCountdown;
    return true;
}

// A jump of a decoded clause: the line start done at once when it is quiet.
static inline void fastJump(int line, int offset) {
    jumpToLine(line, offset);
    if (quietLineStart(offset))
        s_enterLine = false;
}

// The line-start steps; ERR_LEAVE when the loop must leave.
static int startLine(int offset) {
    ProgramControlBlock* pcb = t.curpcb;
    LineTableEntry* lp = t.curLineEntry;
    if (offset == 0) {
        if (pcb->breakAtStart && t.curLine == pcb->startLine) {
            pcb->breakAtStart = 0;
            endCodePeriod();
            if (g_runHooks.beginBreak)
                g_runHooks.beginBreak();
            s_resumeOffset = 0;
            setStatus(RUNSTAT_STEP);
            return ERR_LEAVE;
        }
        // Break points, watches, the profiler and source tracing: with none
        // of them set a line start tests two flags, no call.
        if ((s_clauseChecks || g_runCommandSettings.sourceTrace) && g_runHooks.checkBreakPoints) {
            bool stop = g_runHooks.checkBreakPoints(lp, 0);
            endCodePeriod();
            if (stop) {
                s_resumeOffset = 0;
                setStatus(RUNSTAT_STEP);
                return ERR_LEAVE;
            }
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
        uint64_t hardEnds = s_hardEnds;
        int r = serviceSurroundings(offset);
        // The surroundings (a debugger, a command at a break) may have set
        // or cleared break points: asked again when a key or a lost link did
        // something, or while the checks are on (they may be over). Nothing
        // else turns them on but armClauseChecks.
        if (s_clauseChecks || s_hardEnds != hardEnds)
            refreshClauseChecks();
        if (r != ERR_GO_ON || s_enterLine)
            return r;
    }
    if (offset == 0 && (traceActive() || t.breakMode) && g_runHooks.traceLine) {
        bool stop = g_runHooks.traceLine(lp->number());
        endCodePeriod();
        if (stop) {
            if (g_runHooks.checkBreakPoints)
                g_runHooks.checkBreakPoints(lp, 0);
            s_resumeOffset = 0;
            setStatus(RUNSTAT_STEP);
            return ERR_LEAVE;
        }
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

// Ends the periods a flow statement may end: the end of a call (FNEND) and
// a return into another program or file chain (RETURN) change bindings,
// the statements that end a run or continue elsewhere may change anything;
// the others only move the cursor, push or pop return frames and FOR
// frames, or set ON targets.
static inline void endFlowStatementPeriod(int code, int err) {
    switch (code) {
    case ST_GOSUB:
    case ST_GOTO:
    case ST_FOR:
    case ST_NEXT:
    case ST_JUMP:
    case ST_DEF:
    case ST_IF:
    case ST_ON:
    case ST_EXIT:
    case ST_SELECT:
    case ST_CASE:
    case ST_DO:
    case ST_LOOP:
        return;
    case ST_FNEND:
        if (err)
            endFastPeriod();
        else
            endCallPeriod();
        return;
    case ST_RETURN:
        endFastPeriod();
        return;
    default:
        endCodePeriod();
        return;
    }
}

// ---------------------------------------------------------------------------
// Decoded clauses
//
// The clauses a loop runs over and over are decoded once into a compact
// form that a tight loop runs (runFastClauses): a clause of numbers (what
// runNumericClause runs) into operations on number pointers (its variables'
// storage, temporaries and constants of its own), NEXT, GOSUB, GOTO, RETURN
// and FNEND into their few fields. The forms live in a table of two-way
// sets keyed by the clause's code address, each with a copy of the bytes it
// was decoded from; a clause no form fits is marked so (FK_OLD) and runs
// the old ways.
//
// A form holds while two things stay:
//  - the code: in every new code period (s_codeEpoch) a form compares its
//    bytes with the code before it runs again, and is decoded anew when they
//    differ; so a line edited, loaded or chained in never runs a stale form.
//  - its resolution: the entries and the storage its dictionary operands
//    stand for, as the numeric way reads them, are looked up once per period
//    (s_fastEpoch). A period ends whenever something else than decoded
//    clauses may have changed them: every statement, operator and built-in
//    of the old ways that may (calls, redimensioning, the non-plain
//    built-ins, I/O and the primitive statements), every error, key,
//    servicing round that did something, debugger and trace hook, and every
//    entry to the loop. Two kinds change values only and leave the period
//    on when they end well: the string built-ins that compute their result
//    alone (g_runHooks.stringFunctionChangesNothing) and a record statement
//    on a local file whose operands are scalars (noteIoKeepsResolutions). Decoded clauses change no entry, no storage address,
//    no line and no code, so between two such moments the lookups hold.
//    A call of a user function begins a period of its own; its FNEND, which
//    puts the caller's bindings back, goes back to the caller's period when
//    no other period ended meanwhile (beginCallPeriod, endCallPeriod).
//    Forms that look up nothing but lines and the validity of their
//    operands (NEXT, whose variable is taken each time, GOSUB, GOTO,
//    RETURN, FNEND, a clause that goes the general way at once) hold for the
//    code period; literals keep their entries while the code does.
// The checks the numeric way makes of an operand (a string, an array, no
// storage, a literal as the target, a bad operand) are made at the
// resolution; a clause that would fail one runs the old ways for the rest
// of the run. What is left to a decoded clause are the values: it meets the
// errors of the values (overflow, division by zero, a built-in's own) where
// the numeric way meets them, and gives the same numbers, since it runs the
// same arithmetic (binaryNumber, unaryNumber, compareNumbers and the
// built-ins' own calls) in the same order. Where runNumericClause leaves
// for the general way at an item, the form spills the same values onto the
// RPN stack and the general way goes on from the same item.
// A call of a one-line numeric function may have the function's body
// decoded into the caller's form (inlineCall), which then runs it with no
// frame; such a form is decoded again in every code period, as its code
// lies in two lines. Whenever the call would not run the same so (clause
// checks, trace or a step on, an error in the body, no room for the frame)
// it goes the general way from the call, with the stack it had there.

namespace {

constexpr int FAST_SET_BITS = 8;
constexpr int FAST_SETS = 1 << FAST_SET_BITS;  // two ways each
constexpr int FAST_MAX_BYTES = 64;             // longer clauses run the old ways
constexpr int FAST_MAX_OPS = 16;
constexpr int FAST_MAX_CONSTANTS = 8;           // immediate codes as numbers
constexpr int FAST_MAX_LINKS = 16;              // dictionary operands
// Outcome of runFastClause beside 0, errors, CLAUSE_STATEMENT and
// CLAUSE_GENERAL: the clause runs the old ways this time.
constexpr int FAST_DECLINED = 100006;
// Outcome of runFastClauses: the loop looks at what comes next.
constexpr int FAST_BREAK = 100007;

enum FastKind : uint8_t {
    FK_OLD,       // runs the old ways
    FK_NUMERIC,   // operators on numbers
    FK_NEXT,      // NEXT I
    FK_GOSUB,     // GOSUB to a line
    FK_GOTO,      // GOTO a line
    FK_RETURN,    // RETURN
    FK_FNEND,     // FNEND
};

enum FastOpCode : uint8_t {
    FO_ADD, FO_SUBTRACT, FO_MULTIPLY,   // binaryNumber of the code
    FO_BINARY,                          // binaryNumber of any other code
    FO_COMPARE, FO_UNARY,
    FO_MOVE,                            // an assignment
    FO_CALL,                            // a plain built-in; argc in code
    FO_ARGS,                            // its third and fourth argument
    FO_ENTER,                           // a user function's body follows (see inlineCall)
    FO_LET,                             // done: the assignment was the clause
    FO_STATEMENT,                       // done: the statement item follows
    FO_GENERAL,                         // the item at `at` goes the general way
};

// Where a value of the clause's stack comes from.
enum FastRefKind : uint8_t { REF_NONE, REF_TEMP, REF_IMMEDIATE, REF_DICT };
// How a dictionary operand is read: the checks the numeric way makes.
enum FastUse : uint8_t {
    USE_SLOT,     // pushed only (a valid operand)
    USE_NUMBER,   // numberArg: no string, storage
    USE_PLAIN,    // plainNumber: no string, no array, storage
    USE_DIRECT,   // isDirectTarget: no string, no literal, storage
    USE_TARGET,   // an assignment's target: no string, checkTarget
};

struct FastRef {
    uint8_t kind = REF_NONE;
    uint8_t use = USE_SLOT;
    uint16_t value = 0;   // TEMP: stack position; IMMEDIATE: the code; DICT: the dictionary number
};

struct FastOp {
    uint8_t op;
    uint8_t code;                  // operator code; FO_CALL: argument count
    int16_t function;              // FO_CALL: function number
    double* a;                     // sources
    double* b;
    double* dst;                   // destination
    PlainNumericCall call;         // FO_CALL
};

// A dictionary operand of a decoded clause: the pointer it sets at the
// resolution (null: only checked), how it is read, its number.
struct FastLink {
    double** where;
    uint16_t dict;
    uint8_t forbid;   // the flags that refuse the use (see resolveUse)
};

struct FastClause {
    const uint8_t* code;           // the clause start decoded (null: free)
    FastClause* next;              // the clause that followed it last (a guess, checked)
    uint64_t stamp;                // s_fastEpoch of the resolution
    uint64_t codeStamp;            // s_codeEpoch when the bytes were last known the same
    uint64_t runStamp;             // s_fastRun of the same
    uint8_t decoded;               // the kind the bytes decode to
    // Valid beyond its period: 1 an FK_OLD (for the run), 2 a form that
    // looks up nothing but lines (for the code period).
    uint8_t periodFree;
    uint8_t kind;                  // the kind in this period (FK_OLD: the resolution failed)
    uint8_t length;                // bytes of the clause (the copy)
    uint8_t end;                   // offset of the next clause
    uint8_t at;                    // FO_STATEMENT / FO_GENERAL: where the old ways go on
    uint8_t spillDepth;
    uint8_t opCount;
    uint8_t linkCount;
    uint8_t spills;                // ends in FO_STATEMENT / FO_GENERAL
    uint8_t callsPlain;            // its built-ins are plain (resolveCalls, per code period)
    // A user function's body runs in place of its call (see inlineCall):
    // its ops are bodyFrom..bodyTo-1; should the call not be made so, the
    // stack at the call (callSpill) goes to the general way at callAt.
    uint8_t inlined;
    uint8_t bodyFrom, bodyTo;
    uint8_t callAt;
    uint8_t callSpillDepth;
    int16_t line;                  // NEXT, GOSUB, GOTO: the line index
    int16_t offset;                // NEXT: the code offset in it
    uint16_t variableDict;         // NEXT: the dictionary number of its variable
    uint8_t periodLinks;           // the links looked up in every period (the literals follow)
    FastLink links[FAST_MAX_LINKS];          // every dictionary operand pushed
    FastRef spill[NUMERIC_CLAUSE_DEPTH];     // the stack at the end (spills)
    FastRef callSpill[NUMERIC_CLAUSE_DEPTH]; // the stack at an inlined call
    double* checked;                         // where the links only checked with flags point
    uint8_t bytes[FAST_MAX_BYTES];
    double temp[NUMERIC_CLAUSE_DEPTH];
    double constant[FAST_MAX_CONSTANTS];
    FastOp ops[FAST_MAX_OPS];
};

// The table: FAST_SETS sets of two ways, made at the first run (about
// 0.65 MB).
static_assert(sizeof(FastClause) <= 1536);
FastClause (*s_fastTable)[2] = nullptr;
uint8_t s_fastRecent[FAST_SETS];   // the way of each set used last
// The run (entry to the loop) in which the bytes of an FK_OLD clause were
// compared last.
uint64_t s_fastRun = 1;
// Decoded clauses are used in this run.
bool s_fastOn = false;
#ifdef LM_TEST_HOOKS
uint64_t s_fastClausesRun = 0;
uint64_t s_inlinedCallsRun = 0;
#endif
// A function body is being decoded for a call (bodies are not nested).
bool s_decodingBody = false;

}  // namespace

#ifdef LM_TEST_HOOKS
uint64_t decodedClausesRunForTest() { return s_fastClausesRun; }
uint64_t inlinedCallsRunForTest() { return s_inlinedCallsRun; }
#endif

namespace {

// The flags of an entry that refuse a use; the storage must be there too.
//   USE_NUMBER   numberArg: a string is 9309, no storage 307
//   USE_PLAIN    plainNumber: a string or an array goes the general way
//   USE_DIRECT   isDirectTarget: not for a string or a literal; no storage 307
//   USE_TARGET   an assignment's target: a string is 9309, a literal 326
//                (checkTarget), no storage 307
uint8_t forbiddenFlags(uint8_t use) {
    switch (use) {
    case USE_NUMBER: return ENTRY_STRING;
    case USE_PLAIN: return ENTRY_STRING | ENTRY_DIMS_MASK;
    default: return ENTRY_STRING | ENTRY_LITERAL;
    }
}

// Decodes the numeric clause at code as runNumericClause runs it, item by
// item; false when the clause does not fit the form.
bool decodeNumericClause(FastClause& fc, const uint8_t* code) {
    int count = code[0];
    if (count == 0 || count > NUMERIC_CLAUSE_DEPTH)
        return false;
    const uint8_t* p = code + 1;
    FastRef stack[NUMERIC_CLAUSE_DEPTH];
    int d = 0;
    int constants = 0;
    auto push = [&](int n) {
        if (d + n > NUMERIC_CLAUSE_DEPTH)
            return false;
        for (int i = 0; i < n; ++i, p += 2) {
            unsigned v = readLittleEndian16(p);
            if (v < unsigned(DICTIONARY_OFFSET))
                stack[d++] = FastRef{REF_IMMEDIATE, USE_SLOT, uint16_t(v)};
            else
                stack[d++] = FastRef{REF_DICT, USE_SLOT, uint16_t(v)};
        }
        return true;
    };
    // A dictionary operand, resolved into *where.
    auto link = [&](const FastRef& r, uint8_t use, double** where) {
        if (!where) {
            // Only checked: once is enough.
            for (int i = 0; i < fc.linkCount; ++i)
                if (fc.links[i].dict == r.value)
                    return true;
        }
        if (fc.linkCount == FAST_MAX_LINKS)
            return false;
        fc.links[fc.linkCount++] = FastLink{where, r.value, forbiddenFlags(use)};
        return true;
    };
    // The pointer of a source: temporaries and immediate codes now, the
    // dictionary operands at the resolution.
    auto source = [&](const FastRef& r, uint8_t use, double*& ptr) {
        if (r.kind == REF_TEMP) {
            ptr = &fc.temp[r.value];
        } else if (r.kind == REF_IMMEDIATE) {
            if (constants == FAST_MAX_CONSTANTS)
                return false;
            fc.constant[constants] = double(r.value);
            ptr = &fc.constant[constants++];
        } else {
            return link(r, use, &ptr);
        }
        return true;
    };
    auto addOp = [&](uint8_t op, uint8_t c) -> FastOp* {
        if (fc.opCount == FAST_MAX_OPS)
            return nullptr;
        FastOp* o = &fc.ops[fc.opCount++];
        *o = FastOp{};
        o->op = op;
        o->code = c;
        return o;
    };
    // A value computed at stack position i.
    auto computed = [&](FastOp* o, int i) {
        o->dst = &fc.temp[i];
        stack[i] = FastRef{REF_TEMP, USE_SLOT, uint16_t(i)};
    };
    // The stack as it stands, kept for the old ways: the operands left on
    // it must be valid too.
    auto keepStack = [&](FastRef* into) {
        for (int i = 0; i < d; ++i) {
            into[i] = stack[i];
            if (stack[i].kind == REF_DICT && !link(stack[i], USE_SLOT, nullptr))
                return false;
        }
        return true;
    };
    // The end: the stack as it stands goes to the old ways at `at` (or, after
    // a LET, nothing is left to do).
    auto finish = [&](uint8_t op, const uint8_t* at) {
        FastOp* o = addOp(op, 0);
        if (!o)
            return false;
        fc.at = uint8_t(at - code);
        fc.spillDepth = uint8_t(d);
        if (!keepStack(fc.spill))
            return false;
        fc.spills = op != FO_LET;
        // A clause that goes the general way at once still has its operands
        // pushed (as pushClauseOperands and runNumericClause push them).
        return fc.opCount > 1 || op != FO_LET;
    };
    // Whether a dictionary operand is now a string or an array, which the
    // numeric way takes the general way for where it needs a plain number.
    // (Taken from the dictionary as the code is read: should it change, the
    // general way is right all the same, and a form that needs numbers finds
    // them missing at its resolution.)
    DictionaryEntry* const* entries = t.curpcb->dictEntryPointer;
    unsigned limit = unsigned(DICTIONARY_OFFSET + t.curpcb->dictcnt);
    auto notPlain = [&](const FastRef& r, uint8_t flags) {
        if (r.kind != REF_DICT || r.value >= limit || !entries || !entries[r.value])
            return false;
        return (entries[r.value]->flags & flags) != 0;
    };
    // The call of function `function` with the top argc values at the item
    // `at`: the body of its one-line definition decoded into this clause's
    // ops, reading the arguments where it reads the parameters and leaving
    // its value where the call leaves it. A call runs so only when it would
    // run the same in a frame of its own: the definition binds numbers by
    // value (inlineDefinition), and the body is a clause of numbers that
    // reads variables and constants, changes nothing but its result and
    // calls only plain built-ins; the checks the call makes of the
    // arguments and parameters are made at the resolution. Its values are
    // computed in temporaries above the clause's stack, so that should the
    // body fail or the call be made the general way after all (FO_ENTER),
    // the stack at the call is still there to go the general way with: the
    // general way then meets what the call meets, in its frame.
    // The count item of a call (at p, read past): the operands that follow
    // it, the arguments the call takes off the stack and the first operand
    // (the function); false when it is none or does not fit the stack.
    auto callItem = [&](int& operands, int& argc, int& first) {
        uint8_t cb = *p++;
        if ((cb & ITEM_KIND_MASK) != ITEM_ONE && (cb & ITEM_KIND_MASK) != ITEM_LIST)
            return false;
        operands = (cb & ITEM_KIND_MASK) == ITEM_ONE ? 1 : *p++;
        argc = cb & ITEM_CODE_MASK;
        if (operands < 1 || argc > d || d - argc + operands > NUMERIC_CLAUSE_DEPTH)
            return false;
        first = readInt16(p);
        p += 2;
        return true;
    };
    auto inlineCall = [&](const uint8_t* at, int function, int argc) {
        InlineDefinition def;
        if (s_decodingBody || fc.inlined || !inlineDefinition(function, argc, def))
            return false;
        int base = d - argc;
        for (int i = base; i < d; ++i)
            if (notPlain(stack[i], ENTRY_STRING | ENTRY_DIMS_MASK))
                return false;
        FastClause body;
        body.opCount = body.linkCount = 0;
        body.inlined = 0;
        s_decodingBody = true;
        bool fits = decodeNumericClause(body, def.body);
        s_decodingBody = false;
        if (!fits || body.spills || body.opCount < 2 || body.ops[body.opCount - 1].op != FO_LET)
            return false;
        // The stack at the call.
        fc.inlined = 1;
        fc.callAt = uint8_t(at - code);
        fc.callSpillDepth = uint8_t(d);
        if (!keepStack(fc.callSpill))
            return false;
        FastOp* enter = addOp(FO_ENTER, uint8_t(argc));
        if (!enter)
            return false;
        // The RPN room the general call would need: the stack at the call,
        // the bindings over the arguments.
        enter->function = int16_t(std::max(d, base + def.bindingRoom));
        // The arguments are numbers (as the binding of a number by value
        // checks them), the parameters numeric scalars.
        for (int i = base; i < d; ++i)
            if (stack[i].kind == REF_DICT && !link(stack[i], USE_PLAIN, &fc.checked))
                return false;
        for (int k = 0; k < def.count; ++k) {
            if (fc.linkCount == FAST_MAX_LINKS)
                return false;
            fc.links[fc.linkCount++] = FastLink{&fc.checked, uint16_t(def.params[k]), ENTRY_STRING | ENTRY_DIMS_MASK};
        }
        fc.bodyFrom = fc.opCount;
        // A pointer of the body's op: its temporaries above the stack, its
        // constants copied, its parameters the arguments, its target the
        // call's value, its other operands read as the body reads them.
        bool result = false;
        auto translate = [&](double* const* from, double** to, bool target, bool last) {
            const double* v = *from;
            if (v >= body.temp && v < body.temp + NUMERIC_CLAUSE_DEPTH) {
                int i = d + int(v - body.temp);
                if (i >= NUMERIC_CLAUSE_DEPTH)
                    return false;
                *to = &fc.temp[i];
                return true;
            }
            if (v >= body.constant && v < body.constant + FAST_MAX_CONSTANTS) {
                if (constants == FAST_MAX_CONSTANTS)
                    return false;
                fc.constant[constants] = *v;
                *to = &fc.constant[constants++];
                return true;
            }
            const FastLink* l = nullptr;
            for (int i = 0; i < body.linkCount && !l; ++i)
                if (body.links[i].where == from)
                    l = &body.links[i];
            if (!l) {
                *to = nullptr;  // a field the op does not use
                return true;
            }
            if (l->dict == function || l->dict == def.result) {
                if (!target || !last)
                    return false;
                *to = &fc.temp[base];
                result = true;
                return true;
            }
            if (target)
                return false;
            int k = def.count - 1;
            while (k >= 0 && def.params[k] != l->dict)
                --k;
            if (k < 0) {
                if (fc.linkCount == FAST_MAX_LINKS)
                    return false;
                fc.links[fc.linkCount++] = FastLink{to, l->dict, l->forbid};
                return true;
            }
            // The last parameter of the name is the one bound.
            const FastRef& arg = stack[base + k];
            return source(arg, USE_PLAIN, *to);
        };
        int last = body.opCount - 2;
        for (int j = 0; j <= last; ++j) {
            const FastOp& from = body.ops[j];
            FastOp* o = addOp(from.op, from.code);
            if (!o)
                return false;
            o->function = from.function;
            if (!translate(&from.a, &o->a, false, false) || !translate(&from.b, &o->b, false, false) ||
                !translate(&from.dst, &o->dst, true, j == last))
                return false;
        }
        if (!result)
            return false;
        // The operands the body only checks (beside its target and the
        // parameters) are checked here too.
        for (int i = 0; i < body.linkCount; ++i) {
            const FastLink& l = body.links[i];
            if (l.where || l.dict == function || l.dict == def.result)
                continue;
            bool parameter = false;
            for (int k = 0; k < def.count; ++k)
                parameter = parameter || def.params[k] == l.dict;
            if (!parameter && !link(FastRef{REF_DICT, USE_SLOT, l.dict}, USE_SLOT, nullptr))
                return false;
        }
        fc.bodyTo = fc.opCount;
        stack[base] = FastRef{REF_TEMP, USE_SLOT, uint16_t(base)};
        d = base + 1;
        return true;
    };
    if (!push(count))
        return false;
    for (;;) {
        const uint8_t* itemStart = p;
        uint8_t item = *p;
        if (item == 0) {
            const uint8_t* statement = p + 1;
            if ((*statement & ITEM_CODE_MASK) == ST_LET) {
                // The old ways stop with 9301 when more than the target is left.
                if (d != 1)
                    return false;
                fc.end = uint8_t(skipOperators(statement) - code);
                return finish(FO_LET, statement);
            }
            return finish(FO_STATEMENT, statement);
        }
        if ((item & ITEM_KIND_MASK) == ITEM_TERMINATOR)
            return finish(FO_GENERAL, itemStart);
        int c = item & ITEM_CODE_MASK;
        if ((item & ITEM_ONE) && c != OP_CALL_NUMERIC && d + itemOperandCount(p) > NUMERIC_CLAUSE_DEPTH)
            return finish(FO_GENERAL, itemStart);
        ++p;
        switch (isBinaryNumberCode(c) ? OP_ADD : c) {
        case OP_ADD: {
            // The operators of binaryNumber.
            if (d < 2)
                return finish(FO_GENERAL, itemStart);
            FastOp* o = addOp(c == OP_ADD        ? FO_ADD
                              : c == OP_SUBTRACT ? FO_SUBTRACT
                              : c == OP_MULTIPLY ? FO_MULTIPLY
                                                 : FO_BINARY,
                              uint8_t(c));
            if (!o || !source(stack[d - 2], USE_NUMBER, o->a) || !source(stack[d - 1], USE_NUMBER, o->b))
                return false;
            // Straight into the target of an assignment that follows at once
            // (the target's kind is checked at the resolution).
            uint8_t next = *p;
            if ((next & ITEM_CODE_MASK) == OP_ASSIGN && (next & ITEM_KIND_MASK) != ITEM_TERMINATOR &&
                c < OP_MULTIPLY_PLAIN && (item & ITEM_KIND_MASK) == ITEM_PLAIN && d >= 3 &&
                stack[d - 3].kind == REF_DICT && d - 2 + itemOperandCount(p) <= NUMERIC_CLAUSE_DEPTH) {
                if (!link(stack[d - 3], USE_DIRECT, &o->dst))
                    return false;
                d -= 2;
                item = *p++;
                break;
            }
            computed(o, d - 2);
            d -= 1;
            break;
        }
        case OP_ASSIGN: {
            if (d < 2 || stack[d - 2].kind != REF_DICT)
                return finish(FO_GENERAL, itemStart);
            FastOp* o = addOp(FO_MOVE, uint8_t(c));
            if (!o || !source(stack[d - 1], USE_NUMBER, o->a) || !link(stack[d - 2], USE_TARGET, &o->dst))
                return false;
            d -= 1;
            break;
        }
        case OP_CALL_NUMERIC: {
            int operands, argc, first;
            if (!callItem(operands, argc, first) || argc < 1 || argc > MAX_PLAIN_ARGUMENTS)
                return finish(FO_GENERAL, itemStart);
            for (int i = d - argc; i < d; ++i)
                if (notPlain(stack[i], ENTRY_STRING | ENTRY_DIMS_MASK))
                    return finish(FO_GENERAL, itemStart);
            FastOp* o = addOp(FO_CALL, uint8_t(argc));
            if (!o)
                return false;
            o->function = int16_t(first);
            int base = d - argc;
            if (!source(stack[base], USE_PLAIN, o->a) || (argc > 1 && !source(stack[base + 1], USE_PLAIN, o->b)))
                return false;
            if (argc > 2) {
                FastOp* more = addOp(FO_ARGS, 0);
                if (!more || !source(stack[base + 2], USE_PLAIN, more->a) ||
                    (argc > 3 && !source(stack[base + 3], USE_PLAIN, more->b)))
                    return false;
            }
            computed(o, base);
            d = base + 1;
            // The count item's further operands follow the call.
            if (!push(operands - 1))
                return false;
            continue;
        }
        case OP_CALL_USER: {
            // A call of a one-line numeric function: its body decoded in
            // place (see inlineCall), else the general way from here.
            int operands, argc, function;
            if (!callItem(operands, argc, function))
                return finish(FO_GENERAL, itemStart);
            // What the clause holds so far, should the body not fit (a call
            // before this one may have its body in the clause).
            uint8_t ops = fc.opCount, links = fc.linkCount, inlined = fc.inlined;
            int usedConstants = constants;
            if (!inlineCall(itemStart, function, argc)) {
                fc.opCount = ops;
                fc.linkCount = links;
                constants = usedConstants;
                fc.inlined = inlined;
                return finish(FO_GENERAL, itemStart);
            }
            // The count item's further operands follow the call.
            if (!push(operands - 1))
                return false;
            continue;
        }
        case OP_PLACEHOLDER:
            // The immediate 0 in front of a call that opened the clause.
            if (d > 0 && stack[d - 1].kind == REF_IMMEDIATE && stack[d - 1].value == 0)
                --d;
            break;
        default: {
            if (c >= OP_NOT_WORD && c <= OP_SGN && d >= 1) {
                FastOp* o = addOp(FO_UNARY, uint8_t(c));
                if (!o || !source(stack[d - 1], USE_NUMBER, o->a))
                    return false;
                computed(o, d - 1);
                break;
            }
            if (c < OP_GREATER || c > OP_EQUAL || d < 2 || notPlain(stack[d - 2], ENTRY_STRING) ||
                notPlain(stack[d - 1], ENTRY_STRING))
                return finish(FO_GENERAL, itemStart);
            // Two numbers (a string operand is refused at the resolution).
            FastOp* o = addOp(FO_COMPARE, uint8_t(c));
            if (!o || !source(stack[d - 2], USE_NUMBER, o->a) || !source(stack[d - 1], USE_NUMBER, o->b))
                return false;
            computed(o, d - 2);
            d -= 1;
            break;
        }
        }
        // The item's operands follow it.
        int n = 0;
        if ((item & ITEM_KIND_MASK) == ITEM_ONE)
            n = 1;
        else if ((item & ITEM_KIND_MASK) == ITEM_LIST)
            n = *p++;
        if (!push(n))
            return false;
    }
}

// Decodes the clause at code (its bytes already copied): the kind and its
// fields; FK_OLD when no decoded form fits.
void decodeClause(FastClause& fc, const uint8_t* code) {
    fc.decoded = FK_OLD;
    fc.opCount = fc.linkCount = fc.spillDepth = fc.spills = fc.inlined = 0;
    int count = code[0];
    // NEXT of a variable: 01 [I] 00 E3 02 [FOR line][-after FOR] ...
    if (count == 1 && code[3] == 0 && code[4] == (ITEM_LIST | ST_NEXT) && code[5] == 2) {
        unsigned v = readLittleEndian16(code + 1);
        if (v < unsigned(DICTIONARY_OFFSET))
            return;
        fc.links[fc.linkCount++] = FastLink{nullptr, uint16_t(v), 0};
        fc.variableDict = uint16_t(v);
        fc.line = readInt16(code + 6);
        fc.offset = int16_t(-readInt16(code + 8));
        fc.end = uint8_t(skipOperators(code + 4) - code);
        fc.decoded = FK_NEXT;
        return;
    }
    if (count == 0) {
        uint8_t sb = code[1];
        fc.end = uint8_t(skipOperators(code + 1) - code);
        if (sb == (ITEM_ONE | ST_GOSUB) || sb == (ITEM_ONE | ST_GOTO)) {
            // Line targets; an in-line target runs the old ways.
            fc.line = readInt16(code + 2);
            if (fc.line >= 0)
                fc.decoded = sb == (ITEM_ONE | ST_GOSUB) ? FK_GOSUB : FK_GOTO;
        } else if (sb == (ITEM_TERMINATOR | ST_RETURN)) {
            fc.decoded = FK_RETURN;
        } else if (sb == (ITEM_TERMINATOR | ST_FNEND)) {
            fc.decoded = FK_FNEND;
        }
        return;
    }
    if (decodeNumericClause(fc, code))
        fc.decoded = FK_NUMERIC;
    else
        fc.opCount = fc.linkCount = fc.inlined = 0;
}

// The built-ins a decoded clause calls, looked up when its code was read
// (the hooks change only between runs): false when one is not plain.
bool resolveCalls(FastClause& fc) {
    for (int i = 0; i < fc.opCount; ++i) {
        FastOp& o = fc.ops[i];
        if (o.op != FO_CALL)
            continue;
        o.call = g_runHooks.numericOfNumbers && g_runHooks.plainNumericFunction
                     ? g_runHooks.plainNumericFunction(o.function, o.code)
                     : nullptr;
        if (!o.call)
            return false;
    }
    return true;
}

// Looks up what the decoded clause's operands and targets stand for now:
// false when the clause runs the old ways in this period.
// count: the links looked up (the first ones; the literals after them keep
// what they stand for while the code does).
bool resolveClause(FastClause& fc, int count) {
    ProgramControlBlock* pcb = t.curpcb;
    DictionaryEntry* const* entries = pcb->dictEntryPointer;
    unsigned limit = unsigned(DICTIONARY_OFFSET + pcb->dictcnt);
    if (!entries)
        return false;
    // Every operand pushed must be valid (the old ways stop with 9309), and
    // read as the numeric way reads it.
    for (const FastLink* l = fc.links, *end = l + count; l < end; ++l) {
        unsigned v = l->dict;
        DictionaryEntry* e;
        if (v >= limit || !(e = entries[v]))
            return false;
        if (!l->where)
            continue;
        uint8_t flags = e->flags;
        if (flags & l->forbid)
            return false;
        void* storage = (flags & ENTRY_SEPARATE) ? e->dataPointer : e->inlineValue;
        if (!storage)
            return false;
        *l->where = static_cast<double*>(storage);
    }
    switch (fc.kind) {
    case FK_NEXT:
        return isValidLine(fc.line) && fc.offset >= 0 && fc.offset <= pcb->lineptr[fc.line].codeLength();
    case FK_GOSUB:
    case FK_GOTO:
        return isValidLine(fc.line);
    default:
        return true;
    }
}

}  // namespace

// A clause whose operands are not what its form needs (a string, an array,
// no storage, a literal as the target, a bad operand or line) runs the old
// ways for the rest of the run: what makes it so rarely changes, and a
// clause that runs the old ways gives the right outcome whatever it is.
static void failedResolution(FastClause& fc) {
    fc.kind = FK_OLD;
    fc.periodFree = 1;
    fc.runStamp = s_fastRun;
}

// The decoded form of the clause at p, read again (decoded again when its
// bytes changed) and resolved for this period (kind FK_OLD when it runs the
// old ways); fc is its way in set `index` when it has one.
[[gnu::noinline]] static FastClause* readFastClause(size_t index, const uint8_t* p, FastClause* fc) {
    FastClause* set = s_fastTable[index];
    bool same = false;
    if (fc) {
        if (fc->decoded == FK_OLD && fc->runStamp == s_fastRun) {
            // A clause no form fits, met before in this run: a stale mark
            // would cost only speed.
            same = true;
        } else {
            // The bytes compared (within the line, which holds the clause).
            const LineTableEntry* lp = t.curLineEntry;
            ptrdiff_t room = lp && lp->codePointer ? lp->codePointer + lp->codeLength() - p : 0;
            same = fc->length && fc->length <= room && std::memcmp(fc->bytes, p, fc->length) == 0;
        }
        // A function body decoded into the clause is read again from its
        // line too (the line may have changed, and its entries).
        if (fc->inlined)
            same = false;
    }
    if (!same) {
        // A free way, else the way not used last.
        if (!fc)
            fc = !set[0].code ? &set[0] : !set[1].code ? &set[1] : &set[s_fastRecent[index] ^ 1];
        fc->code = p;
        int length = int(skipOperators(skipClause(p)) - p);
        if (length <= FAST_MAX_BYTES) {
            fc->length = uint8_t(length);
            std::memcpy(fc->bytes, p, size_t(length));
            decodeClause(*fc, p);
        } else {
            fc->length = 0;
            fc->decoded = FK_OLD;
        }
    }
    s_fastRecent[index] = uint8_t(fc - set);
    fc->stamp = s_fastEpoch;
    fc->codeStamp = s_codeEpoch;
    fc->runStamp = s_fastRun;
    fc->callsPlain = fc->decoded != FK_NUMERIC || resolveCalls(*fc);
    fc->kind = fc->decoded;
    fc->periodLinks = fc->linkCount;
    fc->periodFree = 0;
    if (fc->kind != FK_OLD && (!fc->callsPlain || !resolveClause(*fc, fc->linkCount))) {
        failedResolution(*fc);
    } else if (fc->kind != FK_OLD) {
        // Literals keep their entries and storage while the code stays: they
        // go last, looked up only when the code is read.
        DictionaryEntry* const* entries = t.curpcb->dictEntryPointer;
        int k = 0;
        for (int i = 0; i < fc->linkCount; ++i)
            if (!(entries[fc->links[i].dict]->flags & ENTRY_LITERAL))
                std::swap(fc->links[k++], fc->links[i]);
        fc->periodLinks = uint8_t(k);
        // NEXT (its variable looked up each time), GOSUB, GOTO, RETURN and
        // FNEND depend on the code alone, and so does a numeric form that
        // only checks its operands (it goes the general way at once: its
        // spill takes the entries as they are then; a binding never leaves
        // a slot empty).
        bool onlyChecked = true;
        for (int i = 0; i < fc->linkCount; ++i)
            onlyChecked = onlyChecked && !fc->links[i].where;
        if (fc->kind != FK_NUMERIC || onlyChecked)
            fc->periodFree = 2;
    }
    if (fc->decoded == FK_OLD)
        fc->periodFree = 1;
    return fc;
}

// The decoded form of the clause at p resolved for this period.
[[gnu::noinline]] static FastClause* renewFastClause(size_t index, const uint8_t* p, FastClause* fc) {
    if (!fc || fc->codeStamp != s_codeEpoch)
        return readFastClause(index, p, fc);
    // No code changed since its bytes were compared: looked up again.
    fc->stamp = s_fastEpoch;
    fc->kind = fc->decoded;
    if (fc->kind != FK_OLD && (!fc->callsPlain || !resolveClause(*fc, fc->periodLinks)))
        failedResolution(*fc);
    return fc;
}

// Whether a decoded form holds as it is: resolved in this period, or a
// clause no form fits met before in this run (see readFastClause), or a
// form that looks up only lines, read in this code period.
[[gnu::always_inline]] static inline bool fastClauseValid(const FastClause* fc) {
    return fc->stamp == s_fastEpoch ||
           (fc->periodFree && (fc->periodFree == 1 ? fc->runStamp == s_fastRun : fc->codeStamp == s_codeEpoch));
}

[[gnu::always_inline]] static inline FastClause* fastClauseAt(const uint8_t* p) {
    size_t index = size_t((uintptr_t(p) * 0x9E3779B97F4A7C15ull) >> (64 - FAST_SET_BITS));
    FastClause* fc = s_fastTable[index];
    if (fc->code != p && (++fc)->code != p)
        return renewFastClause(index, p, nullptr);
    if (fastClauseValid(fc))
        return fc;
    return renewFastClause(index, p, fc);
}

// Moves the values of a numeric clause onto the RPN stack, as
// ClauseStack::spill does: the stack at its end, or at its inlined call;
// 0 or 9001.
static int spillFastClause(const FastClause& fc, const FastRef* refs, int depth) {
    uintptr_t* sp = g_stacks.rpnNext;
    DictionaryEntry* const* entries = t.curpcb->dictEntryPointer;
    for (int i = 0; i < depth; ++i) {
        const FastRef& r = refs[i];
        uintptr_t s;
        if (r.kind == REF_TEMP) {
            DictionaryEntry* e = newNumberTemp(fc.temp[r.value]);
            if (!e)
                return 9001;
            s = reinterpret_cast<uintptr_t>(e);
        } else if (r.kind == REF_IMMEDIATE) {
            s = r.value;
        } else {
            s = reinterpret_cast<uintptr_t>(entries[r.value]);
        }
        *sp++ = s;
    }
    g_stacks.rpnNext = sp;
    return 0;
}

// A binary operation of a decoded clause into its target. The cases that
// know their operator pass it as a constant, so that its arithmetic is
// inlined there.
[[gnu::always_inline]] static inline int storeBinary(int code, const FastOp& op) {
    double r;
    if (int err = binaryNumber(code, *op.a, *op.b, r))
        return err;
    *op.dst = r;
    return 0;
}

// The inlined call of a decoded clause is made the general way after all:
// the stack at the call goes onto the RPN stack and the general operator
// loop goes on from the call (CLAUSE_GENERAL), or 9001.
[[gnu::noinline]] static int callTheGeneralWay(const FastClause& fc, const uint8_t*& at) {
    at = fc.code + fc.callAt;
    int err = spillFastClause(fc, fc.callSpill, fc.callSpillDepth);
    return err ? err : CLAUSE_GENERAL;
}

// An op of a decoded clause failed with err: the clause stops with it,
// unless the op belongs to an inlined function body, whose call is then
// made the general way (which meets the error in the function's frame).
[[gnu::noinline, gnu::cold]] static int failedOp(const FastClause& fc, const FastOp* op, int err, const uint8_t*& at) {
    int i = int(op - fc.ops);
    if (fc.inlined && i >= fc.bodyFrom && i < fc.bodyTo)
        return callTheGeneralWay(fc, at);
    return err;
}

// Whether an inlined call would run the same in a frame of its own now:
// no clause checks (break points, watches, which a watched function's name
// is among, the profiler) and no trace or debugger step are on (the
// general call gives them the DEF line's clauses), and the call would find
// room for its frame, its bindings and its values (else it fails with its
// error).
[[gnu::always_inline]] static inline bool inlineCallHolds(const FastOp& enter) {
    constexpr ptrdiff_t WORK_ROOM = (NUMERIC_CLAUSE_DEPTH + INLINE_PARAMETERS + 2) * (ENTRY_BASE_SIZE + WORK_ALIGN);
    return !s_clauseChecks && lineSettingsQuiet() && g_stacks.flowNext < g_stacks.flowEnd &&
           g_stacks.rpnEnd - g_stacks.rpnNext >= enter.function && g_stacks.workEnd - g_stacks.workNext >= WORK_ROOM;
}

// Runs a decoded numeric clause: as runNumericClause.
static int runFastNumeric(FastClause& fc, const uint8_t*& at) {
    if ((fc.spills | fc.inlined) && g_stacks.rpnEnd - g_stacks.rpnNext < NUMERIC_CLAUSE_DEPTH)
        return FAST_DECLINED;
    for (const FastOp* op = fc.ops;; ++op) {
        switch (op->op) {
        case FO_ADD:
            if (int err = storeBinary(OP_ADD, *op))
                return failedOp(fc, op, err, at);
            break;
        case FO_SUBTRACT:
            if (int err = storeBinary(OP_SUBTRACT, *op))
                return failedOp(fc, op, err, at);
            break;
        case FO_MULTIPLY:
            if (int err = storeBinary(OP_MULTIPLY, *op))
                return failedOp(fc, op, err, at);
            break;
        case FO_BINARY:
            if (int err = storeBinary(op->code, *op))
                return failedOp(fc, op, err, at);
            break;
        case FO_COMPARE:
            *op->dst = comparisonHolds(op->code, compareNumbers(*op->a, *op->b)) ? 1 : 0;
            break;
        case FO_UNARY:
            *op->dst = unaryNumber(op->code, *op->a);
            break;
        case FO_MOVE:
            *op->dst = *op->a;
            break;
        case FO_CALL: {
            double args[MAX_PLAIN_ARGUMENTS];
            int argc = op->code;
            args[0] = *op->a;
            if (argc > 1)
                args[1] = *op->b;
            if (argc > 2) {
                args[2] = *op[1].a;
                if (argc > 3)
                    args[3] = *op[1].b;
            }
            double r;
            if (int err = op->call(argc, args, r))
                return failedOp(fc, op, err, at);
            *op->dst = r;
            if (argc > 2)
                ++op;
            break;
        }
        case FO_ENTER:
            if (!inlineCallHolds(*op))
                return callTheGeneralWay(fc, at);
#ifdef LM_TEST_HOOKS
            ++s_inlinedCallsRun;
#endif
            break;
        case FO_LET:
            t.cursor = fc.code + fc.end;
            return 0;
        case FO_STATEMENT:
        case FO_GENERAL: {
            at = fc.code + fc.at;
            int err = spillFastClause(fc, fc.spill, fc.spillDepth);
            return err ? err : op->op == FO_STATEMENT ? CLAUSE_STATEMENT : CLAUSE_GENERAL;
        }
        default:
            return 9302;
        }
    }
}

// Runs the decoded clause at p (t.clauseStart): 0 when it is done and the
// loop goes on at t.cursor (or enters a line), CLAUSE_STATEMENT or
// CLAUSE_GENERAL with its values on the RPN stack and `at` where the old
// ways go on, FAST_DECLINED, or an error.
static int runFastClause(FastClause& fc, const uint8_t* p, const uint8_t*& at) {
    switch (fc.kind) {
    case FK_NUMERIC:
        return runFastNumeric(fc, at);
    case FK_NEXT: {
        // The variable is looked up each time (a call may bind its name);
        // its number was checked with the code. A string or an entry
        // without storage runs the old ways (their errors).
        DictionaryEntry* var = t.curpcb->dictEntryPointer[fc.variableDict];
        if ((var->flags & ENTRY_STRING) || !numberPointer(var))
            return FAST_DECLINED;
        bool again;
        if (int err = stepForLoop(var, again))
            return err;
        if (!again) {
            t.cursor = p + fc.end;
            return 0;
        }
        int line = fc.line, offset = fc.offset;
        if (line != t.curLine) {
            fastJump(line, offset);
            return 0;
        }
        // A loop within one line goes round without a jump.
        t.cursor = t.curLineEntry->codePointer + offset;
        t.nextLine = t.curLineEntry->next();
        s_resumeOffset = offset;
        t.midClause = false;
        if (!quietLineStart(offset))
            s_enterLine = true;
        return 0;
    }
    case FK_GOSUB: {
        // The clause and the one after it lie in the current line: their
        // offsets as currentLineOffset gives them.
        const uint8_t* code = t.curLineEntry->codePointer;
        if (int err = pushReturnFrame(t.curLine, int(p - code), int(p + fc.end - code), 0))
            return err;
        t.callDepth++;
        fastJump(fc.line, 0);
        return 0;
    }
    case FK_GOTO:
        fastJump(fc.line, 0);
        return 0;
    case FK_RETURN: {
        FlowFrame* f = g_stacks.flowNext - 1;
        if (f < g_stacks.flowBase || f->kind != FLOW_RETURN)
            return 201;  // RETURN without GOSUB
        // Into another program or file chain: the old ways.
        ProgramControlBlock* pcb = t.curpcb;
        if (f->flow_pcb != pcb || (f->fileChain && f->fileChain != g_currentFileChain))
            return FAST_DECLINED;
        t.callDepth--;
        // popFlowFrame(POP_RETURN) of a return frame of this program and file
        // chain.
        int line = f->line, clauseStart = f->clauseStart, resumeOffset = f->resumeOffset;
        lowerFlowTop(f);
        if (line >= 0 && line < pcb->m_lineCount)
            fastJump(line, resumeOffset);
        t.clauseStart = lineCode() ? lineCode() + clauseStart : nullptr;
        return 0;
    }
    case FK_FNEND: {
        // The statement as executeStatement runs it; the caller's clause
        // goes on in the middle (the loop looks at it).
        int err = flowStatement(p[1], p + 2);
        endFlowStatementPeriod(ST_FNEND, err);
        return err ? (err < 0 ? -err : err) : FAST_BREAK;
    }
    default:
        return FAST_DECLINED;
    }
}

// Runs decoded clauses from the one at p (its clause start done) for as
// long as nothing else is due: FAST_BREAK when the loop must look at what
// comes next (a line start or end with something to do, clause checks, a
// debugger clause step), else the outcome of runFastClause for the clause
// at p (t.clauseStart) other than 0, or FAST_DECLINED for a clause that
// runs the old ways. What the loop does at a clause start and a line step
// is done here the same way (decoded clauses leave the RPN stack empty and
// stop nowhere in the middle of a clause).
static int runFastClauses(const uint8_t*& p, const uint8_t*& at) {
    FastClause* fc = fastClauseAt(p);
    for (;;) {
        if (fc->kind == FK_OLD)
            return FAST_DECLINED;
#ifdef LM_TEST_HOOKS
        ++s_fastClausesRun;
#endif
        if (int r = runFastClause(*fc, p, at))
            return r;
        if (s_enterLine)
            return FAST_BREAK;
        p = t.cursor;
        while (*p >= HIGH_TERMINATE_CLAUSE) {
            // The line step, when the next line is there and its start quiet.
            int next = t.nextLine;
            if (next < 0 || !isValidLine(next))
                return FAST_BREAK;
            jumpToLine(next, 0);
            if (!quietLineStart(0))
                return FAST_BREAK;
            s_enterLine = false;
            p = t.cursor;
        }
        if (s_clauseChecks || t.breakMode == STEP_CLAUSE_INTO || t.breakMode == STEP_CLAUSE_OVER)
            return FAST_BREAK;
        t.clauseStart = p;
        g_stacks.workNext = g_stacks.workBase;
        // The clause that came after this one last time, when it is the one.
        FastClause* next = fc->next;
        if (!next || next->code != p || !fastClauseValid(next))
            fc->next = next = fastClauseAt(p);
        fc = next;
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
        endFastPeriod();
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
        s_ioKeepsResolutions = false;
        err = g_runHooks.ioStatement ? g_runHooks.ioStatement(p + 1, sb) : 9302;
        if (err || !s_ioKeepsResolutions)
            endFastPeriod();
        s_ioKeepsResolutions = false;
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
        endFlowStatementPeriod(code, err);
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

    // Decoded clauses: their table is made at the first run; a new run and a
    // new period begin.
    if (!s_fastTable)
        s_fastTable = static_cast<FastClause(*)[2]>(std::calloc(FAST_SETS, sizeof(FastClause[2])));
    s_fastOn = s_fastTable && g_runSettings.decodedClauses;
    ++s_fastRun;
    endCodePeriod();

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
                int count = *p;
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
                        endCodePeriod();
                        t.endMode = 1;
                        if (err && err != 9997) {
                            t.clauseStart = t.cursor;
                            int outcome = handleError(err);
                            endCodePeriod();
                            if (outcome == ERR_LEAVE)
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
                        if (s_fastOn && quietLineStart(0))
                            s_enterLine = false;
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
                    if (t.breakMode == STEP_CLAUSE_INTO || t.breakMode == STEP_CLAUSE_OVER) {
                        bool stop = clauseStepBreak();
                        endCodePeriod();
                        if (stop) {
                            s_resumeOffset = int(p - lineCode());
                            setStatus(RUNSTAT_STEP);
                            break;
                        }
                    }
                    if (s_clauseChecks && g_runHooks.checkBreakPoints && p != lineCode()) {
                        bool stop = g_runHooks.checkBreakPoints(t.curLineEntry, int(p - lineCode()));
                        endCodePeriod();
                        if (stop) {
                            s_resumeOffset = int(p - lineCode());
                            setStatus(RUNSTAT_STEP);
                            break;
                        }
                    }
                    t.clauseStart = p;
                    g_stacks.workNext = g_stacks.workBase;
                    // A clause the decoded or the numeric way handed on
                    // (r CLAUSE_GENERAL or CLAUSE_STATEMENT): the general
                    // operator loop goes on in the middle of the clause at
                    // 'at', or the statement at 'at' runs.
                    auto handOn = [&](const uint8_t* at) {
                        if (r == CLAUSE_GENERAL) {
                            p = t.cursor = at;
                            t.midClause = true;
                        } else {
                            p = at;
                        }
                        r = 0;
                    };
                    // The decoded form first; what it leaves goes on the old ways.
                    bool decoded = false;
                    if (s_fastOn) {
                        const uint8_t* at = nullptr;
                        r = runFastClauses(p, at);
                        if (r == FAST_BREAK)
                            continue;
                        decoded = r != FAST_DECLINED;
                        if (r == CLAUSE_GENERAL || r == CLAUSE_STATEMENT) {
                            handOn(at);
                        } else if (r == FAST_DECLINED) {
                            // The clause at p (its start done) runs the old ways.
                            r = 0;
                            count = *p;
                        }
                    }
                    if (!decoded) {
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
                        if (!r && count && count <= NUMERIC_CLAUSE_DEPTH && g_runSettings.numericClauses &&
                            g_stacks.rpnEnd - g_stacks.rpnNext >= NUMERIC_CLAUSE_DEPTH &&
                            (p[2 * count] & ITEM_CODE_MASK) != OP_CALL_USER) {
                            const uint8_t* at = p;
                            r = runNumericClause(p, count, at);
                            if (r == 0)
                                continue;
                            if (r == CLAUSE_GENERAL || r == CLAUSE_STATEMENT)
                                handOn(at);
                        } else if (!r && count) {
                            r = pushClauseOperands(p, count);
                            if (!r) {
                                t.cursor = p;
                                t.midClause = true;
                            }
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
        if (r) {
            int outcome = handleError(r);
            endCodePeriod();
            if (outcome == ERR_LEAVE)
                break;
        }
    }
    endCodePeriod();
    int status = g_runHooks.getRunStatus ? g_runHooks.getRunStatus() : RUNSTAT_ERROR;
    bool interrupted = status != RUNSTAT_READY && status != RUNSTAT_CHAIN && !onImmediateLine();
    leaveLoop(interrupted);
    if (s_endSession && g_runHooks.setActionCode)
        g_runHooks.setActionCode(ACTION_END_SESSION);
    return 0;
}
