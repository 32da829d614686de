// Run loop and run stacks: executes the compiled clauses of t.curpcb.
//
// Four stacks are allocated once (allocateRunStacks) and live until exit:
//   RPN stack   slots of uintptr_t: a DictionaryEntry pointer, or an
//               immediate code (values up to 65535 are never pointers)
//   work stack  bytes; temporaries (DictionaryEntry images) and the local
//               values of user functions, each aligned to 8
//   flow stack  FlowFrame records (GOSUB returns, function calls, scopes)
//   FOR stack   ForFrame records of the active FOR loops
//
// Invariants:
//  1. At every clause start the RPN stack is at rpnstkbase and the work
//     stack is emptied back to workBase: temporaries live for one clause.
//  2. The flow-stack top (flowNext) moves down only under g_interpreterLock;
//     it moves up by a release store once the frame below it is completely
//     written (raiseFlowTop). The profiler thread samples the stack holding
//     the lock and loading the top with acquire ordering, so every frame it
//     reads is complete and none is rewritten while it reads.
//  3. rpnstkbase, workBase and forBase move only at a function call (saved in
//     its kind-2 frame) and its return or unwinding (restored from it).
//  4. t.scopeFrame is the topmost kind-3 frame or null.
//
// Sources: run.cpp (the loop, the stacks and the operators), runa.cpp (error
// conditions, user functions, redimensioning), runb.cpp (the flow statements),
// primop0.cpp (the primitive operations of statement group 0), endrun.cpp
// (the end of a run).
#pragma once

#include "basic.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct UFCB;

// A plain numeric built-in called straight on its argument values (what
// RunHooks::numericOfNumbers does for that function after its look-up).
using PlainNumericCall = int (*)(int argc, const double* args, double& result);

// ---------------------------------------------------------------------------
// Sizes, tolerances and status values

constexpr int RPNSTACK_DEFAULT = 1000;      // slots
constexpr int WORKSTACK_DEFAULT = 500000;   // bytes
constexpr int FLOWSTACK_DEFAULT = 100;      // frames
constexpr int FORSTACK_DEFAULT = 100;       // frames
constexpr double LM_TOLERANCE = 5e-7;
constexpr int WORK_ALIGN = 8;

// Run statuses (g_runStatus values the run loop sets).
enum RunStatus {
    RUNSTAT_INVALID = 0, RUNSTAT_RUN = 1, RUNSTAT_ATTN = 2, RUNSTAT_ERROR = 3, RUNSTAT_PAUSE = 4,
    RUNSTAT_CHAIN = 5, RUNSTAT_LIST = 6, RUNSTAT_STEP = 7, RUNSTAT_SYSERR = 8, RUNSTAT_LOAD = 9,
    RUNSTAT_SAVE = 10, RUNSTAT_REPLACE = 11, RUNSTAT_PROC = 12, RUNSTAT_EXEC = 13, RUNSTAT_READY = 14
};

// Action codes of the main loop: 0 and 47 command mode, 2 run, 3 continue
// (GO), 4 run the pending program, 8 SORT, 9 INDEX, 40 help viewer, 50 end
// of the session.
enum ActionCode {
    ACTION_COMMAND = 0, ACTION_RUN = 2, ACTION_GO = 3, ACTION_PENDING = 4, ACTION_SORT = 8,
    ACTION_INDEX = 9, ACTION_HELP = 40, ACTION_UTILITY_DONE = 47, ACTION_END_SESSION = 50
};

// How runLoop starts (t.runStart, set by the caller before the call).
enum RunStart { RUN_FROM_START = 0, RUN_GO = 1, RUN_GO_END = 2 };

// Internal codes that never reach a program as such.
constexpr int ERR_ATTENTION = 9999;
constexpr int ERR_HELP_KEY = 10000;
constexpr int ERR_SYSTEM_FKEY = 10001;
constexpr int ERR_CONTINUE_AFTER = 10002;   // a key event interrupted an input statement
constexpr int ERR_CONTINUE_CLAUSE = 10003;  // ... and its GOSUB handler returns into the clause
constexpr int ERR_DEBUG_BREAK = 10010;
constexpr int ERR_CONNECTION_LOST = 4620;
constexpr int ERR_CLIENT_CLOSING = 10022;   // the user closed the client

// ---------------------------------------------------------------------------
// Frames

enum FlowKind { FLOW_RETURN = 1, FLOW_FUNCTION = 2, FLOW_SCOPE = 3 };

struct ForFrame;

struct FlowFrame {
    int32_t kind;
    ProgramControlBlock* flow_pcb;   // program the frame belongs to (the caller for kind 2)
    void* fileChain;                 // current file-chain node at the push
    int16_t line;                    // line index to come back to
    int16_t clauseStart;             // code offset of the clause start in that line
    int16_t resumeOffset;            // code offset where execution resumes
    int16_t function;                // kind 2: dictionary number of the called function
    int32_t argumentCount;           // kind 2: parameters bound (saved binding pairs)
    uint8_t flag;                    // kind 1: 1 = the return continues the interrupted clause
    ForFrame* savedForBase;          // kind 2: the caller's FOR stack
    ForFrame* savedForNext;
    uint8_t* savedWorkBase;          // kind 2: the caller's work stack
    uint8_t* savedWorkNext;
    uintptr_t* savedRpnBase;         // kind 2: the caller's rpnstkbase
    uintptr_t* savedArgumentArea;    // kind 2: top of the saved bindings on the RPN stack
    ProgramControlBlock* callee;     // kind 2: the called program
    int32_t runStatus;               // kind 3: run status at the push
    int32_t screen;                  // kind 3: saved screen id (0 none)
};

struct ForFrame {
    DictionaryEntry* variable;       // the control variable
    double step;
    double limit;                    // widened by the tolerance in the step's direction
    int32_t direction;               // 1 up, 0 down
};

struct RunStacks {
    uintptr_t* rpnAlloc = nullptr;   // allocation (the outermost base)
    uintptr_t* rpnstkbase = nullptr; // base of the running level
    uintptr_t* rpnNext = nullptr;
    uintptr_t* rpnEnd = nullptr;
    // The numbers of the slots that hold VIRTUAL_NUMBER, one beside each
    // RPN slot (read only for those slots).
    double* rpnNumbers = nullptr;
    uint8_t* workAlloc = nullptr;
    uint8_t* workBase = nullptr;
    uint8_t* workNext = nullptr;
    uint8_t* workEnd = nullptr;
    FlowFrame* flowBase = nullptr;
    FlowFrame* flowNext = nullptr;
    FlowFrame* flowEnd = nullptr;
    ForFrame* forAlloc = nullptr;
    ForFrame* forBase = nullptr;
    ForFrame* forNext = nullptr;
    ForFrame* forEnd = nullptr;
    // Configured sizes (RPNSTACK, WORKSTACK, FLOWSTACK, FORSTACK).
    int rpnSize = RPNSTACK_DEFAULT;
    int workSize = WORKSTACK_DEFAULT;
    int flowSize = FLOWSTACK_DEFAULT;
    int forSize = FORSTACK_DEFAULT;
};
extern RunStacks g_stacks;

// The interpreter lock: guards the flow-stack top and the current profile
// id against the sampling profiler's thread. Taken once per popped frame on
// the interpreter thread and briefly by the profiler, so it is almost never
// contended: a spin lock whose uncontended lock is one atomic exchange.
class InterpreterLock {
  public:
    void lock() {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    bool try_lock() { return !m_held.exchange(true, std::memory_order_acquire); }
    void unlock() { m_held.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> m_held{false};
};
extern InterpreterLock g_interpreterLock;

// The flow-stack slot above the top, cleared, or null when the stack is
// full. The caller fills it in place and then raises the top past it.
inline FlowFrame* newFlowFrame() {
    FlowFrame* f = g_stacks.flowNext;
    if (f >= g_stacks.flowEnd)
        return nullptr;
    // Field by field: a block clear of the record compiles to a string
    // instruction that costs more than the stores (one frame per GOSUB).
    f->kind = 0;
    f->flow_pcb = nullptr;
    f->fileChain = nullptr;
    f->line = f->clauseStart = f->resumeOffset = f->function = 0;
    f->argumentCount = 0;
    f->flag = 0;
    f->savedForBase = f->savedForNext = nullptr;
    f->savedWorkBase = f->savedWorkNext = nullptr;
    f->savedRpnBase = f->savedArgumentArea = nullptr;
    f->callee = nullptr;
    f->runStatus = f->screen = 0;
    return f;
}
// Moves the flow-stack top up past frames already written (invariant 2).
inline void raiseFlowTop(FlowFrame* top) {
    std::atomic_ref<FlowFrame*>(g_stacks.flowNext).store(top, std::memory_order_release);
}
// Moves the flow-stack top down (invariant 2): no reader is inside the
// frames given up while they can be overwritten.
inline void lowerFlowTop(FlowFrame* top) {
    std::lock_guard<InterpreterLock> hold(g_interpreterLock);
    std::atomic_ref<FlowFrame*>(g_stacks.flowNext).store(top, std::memory_order_release);
}

// Allocates the four stacks with the configured sizes, filled with 0xCC;
// 1, or -9000 when an allocation fails (nothing is freed then).
int allocateRunStacks();
void freeRunStacks();
// Empties every stack back to its outermost base (a new RUN).
void resetRunStacks();

// ---------------------------------------------------------------------------
// Services the run loop takes from other modules. Each is bound by the
// module that owns it; an unbound service has the stated fallback.

struct RunHooks {
    // Statement-level I/O (group 1). cursor: the byte after the statement
    // byte. 0 or a Lumora error (may be negated). Unbound: 9302.
    int (*ioStatement)(const uint8_t* cursor, uint8_t statementByte) = nullptr;
    // After a failed I/O statement: remember the channel, its file name and
    // set its status byte (statement code given).
    void (*noteIoError)(int error, uint8_t statementCode) = nullptr;
    // Built-ins of operators 34 and 33: function number and the count byte.
    // On success the result temporary is pushed. Unbound: 302.
    int (*callNumericFunction)(int functionNumber, uint8_t countByte) = nullptr;
    int (*callStringFunction)(int functionNumber, uint8_t countByte) = nullptr;
    // The string built-ins of operator 33 that read nothing but their
    // arguments and settings and change nothing but their result (STR$,
    // TRIM$, ...): a call of one that ends well leaves every entry and
    // storage address as it was. Unbound: none is taken to be so.
    bool (*stringFunctionChangesNothing)(int functionNumber) = nullptr;
    // The built-ins of operator 34 that read nothing but their numeric
    // arguments and change nothing (MOD, SQR, MIN, ...), on the argument
    // values: 0 with the result in r, or a Lumora error; -1 when the
    // function is not one of them and goes through callNumericFunction.
    // Unbound: every call goes through callNumericFunction.
    int (*numericOfNumbers)(int functionNumber, int argc, const double* args, double& r) = nullptr;
    // The same built-ins looked up once: the call that numericOfNumbers
    // makes for the function and argument count, or null where it gives -1.
    // Unbound: decoded clauses leave their calls to numericOfNumbers' ways.
    PlainNumericCall (*plainNumericFunction)(int functionNumber, int argc) = nullptr;
    // Run status (command mode owns g_runStatus): set tells the client.
    void (*setRunStatus)(int status) = nullptr;
    int (*getRunStatus)() = nullptr;
    // Main-loop action code and exit code.
    void (*setActionCode)(int code) = nullptr;
    int (*getActionCode)() = nullptr;
    void (*setExitCode)(int code) = nullptr;
    // Makes the main loop's pending program current (STOP/END, endRun).
    void (*takePendingProgram)() = nullptr;
    // Reads the key state after the surroundings were serviced: the
    // debugger's pending key, or KEYBOARD_CALL(10, -1) when the client has
    // reported typeahead. 0 none, 1 ATTN, 25 help, fn keys key<<8.
    int (*readKey)() = nullptr;
    // Takes a function key out of the client's keyboard queue (mode 11).
    void (*consumeKey)(int key) = nullptr;
    // Debugger: break points at a line start/clause, tracing of a line.
    bool (*checkBreakPoints)(LineTableEntry* line, int clauseOffset) = nullptr;
    // Whether the clauses after a line's first need checkBreakPoints at all
    // (asked at each line start and jump; none: always).
    bool (*clauseChecksWanted)() = nullptr;
    bool (*traceLine)(int lineNumber) = nullptr;
    // Debugger: the run stops at the program's start (BREAK BEGIN).
    void (*beginBreak)() = nullptr;
    // Shows the help of the current help context (help key, no handler).
    void (*showContextHelp)() = nullptr;
    // Status line: part 1 program name, part 2 error number, part 3 position.
    void (*statusLine)(int part, const char* text) = nullptr;
    // Runs a command text as command mode would ("LIST %i" after a break).
    int (*executeCommandText)(const char* text) = nullptr;
    // Hands CHAIN / EXECUTE text to command mode as its pending command.
    void (*setPendingCommand)(const char* text) = nullptr;
    // Client notifications (one-way messages) with one integer argument:
    // MENUNONRETAINED_ASYNC, SETCANCLOSE_ASYNC, DELETE_SCREEN_ASYNC,
    // SCREEN_SWITCH_ASYNC, SCREEN_CLEAR_ASYNC.
    void (*notifyClient)(int messageId, intptr_t value) = nullptr;
    // Console beep (screen action 80).
    void (*beep)() = nullptr;
    // Restores the screen saved in a scope frame (and clears its id).
    void (*restoreSavedScreen)(FlowFrame* frame) = nullptr;
    // Field configuration (thousands separator, decimal character, base).
    void (*fieldsConfig)(char thousands, char decimal, int base) = nullptr;
    // Channel layer: closes the run's channels by reason (end of run).
    // Unbound: nothing to close.
    int (*closeChannels)(int reason, ProgramControlBlock* program) = nullptr;
    // Program commands: loads a library's lines into its block and starts
    // it (108), releases (98, 114) or unloads (48) it. Unbound: 9996.
    int (*programCommand)(ProgramControlBlock* program, int mode) = nullptr;
    // Prepares a program for a run (resets its values). Unbound: nothing.
    int (*resetProgramState)(ProgramControlBlock* program) = nullptr;
    // Makes a full file name of a program name (LIBRARY). Unbound: as is.
    int (*expandProgramName)(const char* name, int length, char* out, int outSize) = nullptr;
    // File chains of NOFILES libraries: creates a node for the current
    // program, and announces a node that became current.
    void* (*newFileChain)() = nullptr;
    void (*announceFileChain)(void* node) = nullptr;
    // Ends the process (connection failure with no handler at any level).
    void (*exitProcess)(int code) = nullptr;
    // Writes an assertion report text (non-empty RPN stack at clause start).
    void (*traceReport)(const char* text) = nullptr;
    // The help viewer on a window channel (HELP$): 0 or an error; the user's
    // last input in lastInput. Unbound: 302.
    int (*showHelp)(UFCB* window, const char* reference, int section, std::string& lastInput) = nullptr;
    // An item of the STATUS tree (ENV$ of a "STATUS." key) as statusToArray
    // gives it: its value, or its lines into a string array. Unbound: 10005.
    int (*statusToArray)(const char* key, char* valueBuffer, int* valueLength, DictionaryEntry* array,
                         DictionaryEntry* filter) = nullptr;
};
extern RunHooks g_runHooks;

// The current file-chain node (channel set) and the first one.
extern void* g_currentFileChain;
extern void* g_baseFileChain;

// Seed fraction of the RND generator; RANDOMIZE sets it.
extern double g_randomSeed;

// Loop settings read by the run loop (configuration and run options).
struct RunSettings {
    int breakInterval = 8;           // BREAK: lines between servicing
    bool standAlone = true;          // client library in-process
    bool option23 = false;           // conversion errors keep file position
    bool option65 = false;           // ignore ON ATTN statements
    bool option69 = false;           // end-of-run closing goes on after errors
    bool option70 = false;           // ON SOFLOW IGNORE overrides line handlers
    bool traceOn = false;            // TRACE ON
    bool tracePrint = false;         // TRACE PRINT
    bool stepping = false;           // RUN STEP / debugger step
    // Clauses run from their decoded forms, clauses of numbers on a stack
    // of their own (off: every clause goes the ways it goes without them,
    // down to the general way; the agreement tests run every way).
    bool decodedClauses = true;
    bool numericClauses = true;
};
extern RunSettings g_runSettings;

// Run settings that RUN and GO change; the run loop reads them.
struct RunCommandSettings {
    bool trace = false;
    bool sourceTrace = false;
    bool tracePrint = false;
    bool count = false;
    bool step = false;
    bool proc = false;
    bool dataTrace = false;
    bool restoreScreen = false;   // read by saveScreenForBreak
};
extern RunCommandSettings g_runCommandSettings;

// ---------------------------------------------------------------------------
// Stack operations used by operators, statements and built-ins

inline bool isImmediateSlot(uintptr_t slot) { return slot <= 65535; }
inline DictionaryEntry* slotEntry(uintptr_t slot) { return reinterpret_cast<DictionaryEntry*>(slot); }

// Pushes a slot; 9002 when the RPN stack is full.
inline int pushSlot(uintptr_t slot) {
    if (g_stacks.rpnNext >= g_stacks.rpnEnd)
        return 9002;
    *g_stacks.rpnNext++ = slot;
    return 0;
}
inline int pushEntry(DictionaryEntry* e) { return pushSlot(reinterpret_cast<uintptr_t>(e)); }
// The slot of an operand (read unsigned: a negative operand lands above
// every dictionary number) given the current program's entries and the end
// of its dictionary numbers: an immediate code below 256 as it is, a
// dictionary number as its entry. False for a negative operand, a number
// past the dictionary or a free entry.
inline bool operandSlot(unsigned v, DictionaryEntry* const* entries, unsigned limit, uintptr_t& slot) {
    if (v < unsigned(DICTIONARY_OFFSET)) {
        slot = v;
        return true;
    }
    if (v >= limit)
        return false;
    slot = reinterpret_cast<uintptr_t>(entries[v]);
    return slot != 0;
}
// The slot of the int16 operand at p in the current program; false when the
// operand is bad.
inline bool operandSlot(const uint8_t* p, uintptr_t& slot) {
    ProgramControlBlock* pcb = t.curpcb;
    return operandSlot(readLittleEndian16(p), pcb->dictEntryPointer,
                       unsigned(DICTIONARY_OFFSET + pcb->dictcnt), slot);
}
// Pushes n operands from p on: 0, 9309 for a bad operand, 9002 when full.
inline int pushOperands(const uint8_t* p, int n) {
    uintptr_t* sp = g_stacks.rpnNext;
    if (g_stacks.rpnEnd - sp < n)
        return 9002;
    ProgramControlBlock* pcb = t.curpcb;
    DictionaryEntry* const* entries = pcb->dictEntryPointer;
    unsigned limit = unsigned(DICTIONARY_OFFSET + pcb->dictcnt);
    for (const uint8_t* end = p + 2 * n; p < end; p += 2) {
        uintptr_t slot;
        if (!operandSlot(readLittleEndian16(p), entries, limit, slot)) {
            g_stacks.rpnNext = sp;
            return 9309;
        }
        *sp++ = slot;
    }
    g_stacks.rpnNext = sp;
    return 0;
}
// Pops the top slot as an entry; null when the stack is at its base or the
// slot is an immediate code.
inline DictionaryEntry* popEntry() {
    if (g_stacks.rpnNext <= g_stacks.rpnstkbase)
        return nullptr;
    uintptr_t slot = *--g_stacks.rpnNext;
    return isImmediateSlot(slot) ? nullptr : slotEntry(slot);
}
// Pops the top slot whatever it holds; false when the stack is at its base.
inline bool popSlot(uintptr_t& slot) {
    if (g_stacks.rpnNext <= g_stacks.rpnstkbase)
        return false;
    slot = *--g_stacks.rpnNext;
    return true;
}
// Number of slots above the current base.
inline int rpnDepth() { return int(g_stacks.rpnNext - g_stacks.rpnstkbase); }
// Empties the RPN stack of the running level.
inline void clearRpn() { g_stacks.rpnNext = g_stacks.rpnstkbase; }

// Reserves bytes on the work stack (aligned); null when it does not fit.
inline void* workAlloc(size_t bytes) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(g_stacks.workNext) + (WORK_ALIGN - 1)) & ~uintptr_t(WORK_ALIGN - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(g_stacks.workEnd);
    if (p > end || bytes > end - p)
        return nullptr;
    g_stacks.workNext = reinterpret_cast<uint8_t*>(p + bytes);
    return reinterpret_cast<void*>(p);
}
// The header fields every temporary sets (the rest of the record is unused
// for a scalar: dimension count 0).
inline void initTempHeader(DictionaryEntry* e, uint8_t flags) {
    e->defaultSize = 0;
    e->flags = flags;
    e->declaredFlags = 0;
    e->m_stackDict = 0;
    e->libraryLink = LIBRARY_LINK_NONE;
    e->dataPointer = nullptr;
    e->declaredLength = 0;
    e->maxLength = 0;
}
// A fresh numeric temporary (flags 0x20) holding value; null when full.
inline DictionaryEntry* newNumberTemp(double value) {
    auto* e = static_cast<DictionaryEntry*>(workAlloc(ENTRY_BASE_SIZE));
    if (!e)
        return nullptr;
    initTempHeader(e, ENTRY_LITERAL);
    *e->inlineNumber() = value;
    return e;
}
// A fresh inline string temporary holding the text; null when full.
DictionaryEntry* newStringTemp(const char* text, int length);
// A reference temporary (flags 0x18, string bit as the source) whose data
// pointer is data; maxLength and the dimension fields come from source.
DictionaryEntry* newReferenceTemp(DictionaryEntry* source, void* data, int dimensionCount, int firstDim);
// String temporaries built in place (the string built-ins): begin reserves
// the record and returns where the text goes and how much room there is;
// finish sets the length, advances the work stack and pushes it.
char* beginStringResult(DictionaryEntry*& temp, int& room);
int finishStringResult(DictionaryEntry* temp, int length);

// Values of entries and slots.
inline double* numberPointer(DictionaryEntry* e) { return static_cast<double*>(entryValuePointer(e)); }
inline bstring* stringPointer(DictionaryEntry* e) { return static_cast<bstring*>(entryValuePointer(e)); }
// The number a slot stands for (an immediate code is its own value); 0 for a
// string or an entry without storage.
inline double slotNumber(uintptr_t slot) {
    if (isImmediateSlot(slot))
        return double(slot);
    DictionaryEntry* e = slotEntry(slot);
    if (e->isString())
        return 0;
    double* p = numberPointer(e);
    return p ? *p : 0;
}
// The text of a string entry (length clamped to 0..maxLength for variables).
void entryText(DictionaryEntry* e, const char*& text, int& length);

// Conversions of the run loop.
int roundToInt(double x);            // half away from zero, clamped to int32
int compareNumbers(double a, double b);  // -1, 0, 1 with the tolerance
inline bool isTrue(double x) { return x >= LM_TOLERANCE || x <= -LM_TOLERANCE; }
// Compares two counted texts in the current program's collating sequence.
int compareTexts(const char* a, int alen, const char* b, int blen);

// Stores a text into a string entry (cut or error 4 by soflowIgnored).
int assignText(DictionaryEntry* target, const char* text, int length);
// Copies the value of source into target (types must agree): 0 or an error.
int assignValue(DictionaryEntry* target, DictionaryEntry* source);

// ---------------------------------------------------------------------------
// Flow stack

// Pushes a kind-1 frame for the current program and file chain; false with
// 9003 in error when the flow stack is full.
bool pushFlowFrame(int line, int clauseStart, int resumeOffset, int flag, int& error);
// Pushes any frame (written completely first); 0 or 9003.
int pushFrame(const FlowFrame& frame);
// Pop modes.
enum PopMode { POP_FNEND = 0, POP_UNWIND = 1, POP_CONTINUE = 3, POP_RETURN = 4 };
// Pops the top frame and restores its position into t (program, line,
// cursor, next line). Kind-2 frames end their function call (the result is
// pushed for the caller in modes 0 and 3). 0 or an error.
int popFlowFrame(int mode);
// Pops frames until only `level` remain.
int popFlowFrames(int mode, int level);
inline int flowDepth() { return int(g_stacks.flowNext - g_stacks.flowBase); }
// Whether a frame of the program is positioned on the line (any clause when
// clauseOffset < 0); bound as the program model's line-in-use check.
bool flowFrameOnLine(ProgramControlBlock* pcb, int lineIndex, int clauseOffset);

// ---------------------------------------------------------------------------
// The run loop and its parts

// Runs t.curpcb until it ends, stops, breaks or fails. Returns 0; results
// are in the run status, the action code, t.currentError and the program's
// lastError, errorLine, errorClauseOffset and lineStatus.
int runLoop();

// Lines were stored, loaded or freed, or a program's dictionary changed,
// while a run may go on (a library loaded or released): the decoded
// clauses compare their code again. The loop's own entry does the same.
void noteCodeChanged();
// The code period of the run in progress: it changes whenever lines may
// have been stored, loaded, chained or freed, or a program's dictionary
// changed, since (the entry to the loop, noteCodeChanged, EXECUTE and the
// other statements that end it). 0 outside a run, where lines may change
// at any moment.
uint64_t runCodePeriod();
// The I/O statement that runs now (ioStatement) changed no entry, no
// storage address, no line and no code when it ends without an error: a
// record statement on a local record file whose items are all scalars.
// The decoded clauses' resolutions then hold after it.
void noteIoKeepsResolutions();
#ifdef LM_TEST_HOOKS
// Clauses run from their decoded forms since the process started.
uint64_t decodedClausesRunForTest();
// Calls of user functions whose bodies decoded clauses ran in place.
uint64_t inlinedCallsRunForTest();
#endif
// Positions the loop at a line index and code offset (a jump).
void jumpTo(int lineIndex, int offset);
// Something a clause start may break on was set (a break line, a watched or
// displayed variable, the profiler): the running line checks its clauses.
void armClauseChecks();
// Continues after the given line (at the line that follows it).
int jumpAfterLine(int lineIndex);
// Jumps to a line index, or for -k to k bytes into the current line.
int jumpToTarget(int target);
inline bool isValidLine(int lineIndex) {
    ProgramControlBlock* pcb = t.curpcb;
    return lineIndex >= 0 && lineIndex < pcb->m_lineCount && pcb->lineptr[lineIndex].codePointer;
}
// The current line's code start.
inline const uint8_t* lineCode() { return t.curLineEntry ? t.curLineEntry->codePointer : nullptr; }

// Results of operators and statements beside 0 and errors.
constexpr int FLOW_CALLED = 100001;   // a user function was entered
constexpr int FLOW_JUMPED = 100002;   // the cursor was moved
constexpr int FLOW_LEAVE = 100003;    // leave the loop (status already set)
// Where a stopped run continues (the scope frame's resume offset).
void setResumeOffset(int offset);
// Code offset of a pointer into the current line.
inline int currentLineOffset(const uint8_t* p) {
    const uint8_t* code = lineCode();
    return (code && p && p >= code && p < code + 256) ? int(p - code) : 0;
}

// Primitive operations of group 0: 0, an error (maybe negated) or -1 for PAUSE.
int primitiveOperation0(uint8_t statementByte, const uint8_t* cursor);
// NEXT of a control variable: the loop frame's step is added; 0 with again
// set when the loop runs once more (the loops entered inside it are
// ended), 220 without its FOR, 307 or 9309.
inline int stepForLoop(DictionaryEntry* var, bool& again) {
    if (!var || var->isString())
        return 9309;
    ForFrame* f = g_stacks.forNext;
    while (f > g_stacks.forBase && f[-1].variable != var)
        --f;
    if (f == g_stacks.forBase)
        return 220;  // NEXT found before FOR
    // Loops entered inside this one and left by a jump end here.
    g_stacks.forNext = f;
    --f;
    double* value = numberPointer(var);
    if (!value)
        return 307;
    double v = *value + f->step;
    *value = v;
    again = f->direction ? v <= f->limit : v >= f->limit;
    return 0;
}

// Flow statements of groups 2 and 3; the cursor is past the statement byte.
// Returns 0 (t.cursor set to where execution goes on), FLOW_LEAVE or an
// error.
int flowStatement(uint8_t statementByte, const uint8_t* cursor);

// ---------------------------------------------------------------------------
// Error conditions and handlers

// The ON slot and condition code of an error number.
void errorCondition(int error, int& condition, int& slot);
// The handler of the current error for the clause at clauseStart; may
// change the error (10000 becomes 5). Sets ignoreClause for IGNORE.
OnTarget findErrorHandler(int& error, const uint8_t* clauseStart);
// Scans the condition items after the statement item at cursor.
bool findConditionClause(const uint8_t* cursor, bool ioStatement, int condition, int& slot,
                         int16_t& target, int& error, bool exactOnly);
// Whether a string overflow in the current clause is cut instead of raised.
bool soflowIgnored();
// What a key or event means to the running program: 0 consumed, 2 or 3 an
// error is pending (t.currentError), 5 jump to target.
int keyEventAction(int key, OnTarget& target, bool peekOnly);
bool isValidKeyNumber(int n);
// Slot of an ON condition code (low 6 bits of the clause keyword); -1 none.
int conditionSlot(int condition);

// ---------------------------------------------------------------------------
// User-defined functions

// Binds the arguments and parameters of a call of function dictNumber with
// argumentCount arguments on the RPN stack. On success returns the DEF
// line index (>= 0), body is the body's code offset in that line, and a
// kind-2 frame has been pushed; else a negative error.
int callUserFunction(int dictNumber, int argumentCount, int resumeOffset, int& body);
// Ends the call of kind-2 frame f: restores the caller's stacks and the
// callee's bindings and, when asked, pushes a temporary with the result.
int endFunctionCall(FlowFrame* f, bool pushResult);
// A one-line numeric definition, DEF FNx(numeric parameters by value) =
// numeric expression, whose body a decoded clause may run in the caller's
// place (no frame, no binding: its parameters read the arguments).
constexpr int INLINE_PARAMETERS = 8;
struct InlineDefinition {
    const uint8_t* body;                 // the body clause (FNx = expression)
    int count;                           // parameters
    int16_t params[INLINE_PARAMETERS];   // their dictionary numbers, in order
    int16_t result;                      // the result variable
    int bindingRoom;                     // RPN slots the call binds over its arguments
};
// Whether a call of function dictNumber of the current program with
// argumentCount arguments has such a definition, as the call would bind it
// now: every check of callUserFunction that could refuse the call or take
// another path passes (a local, non-library definition, as many arguments
// as parameters, the entries there, numeric and scalar).
bool inlineDefinition(int dictNumber, int argumentCount, InlineDefinition& out);
#ifdef LM_TEST_HOOKS
// Test switch: while set, every call parses its definition anew and binds
// every parameter the general way (no kept definitions, no direct numeric
// binding, no body run in the caller's place), so that a test can run a
// program both ways.
extern bool g_generalFunctionCalls;
#endif
// Redimension (operator 36): pops count sizes and resizes the array.
int redimensionArray(int dictNumber, int count);
// Resizes the storage of an array entry to newCount elements.
int redimensionEntry(double newCount, DictionaryEntry* entry);
int redimensionVector(DictionaryEntry* entry, double newCount);
// Whether anything else on the RPN stacks refers into block..block+size-1.
int checkValueNotInUse(void* block, DictionaryEntry* entry, size_t size);
int findValueOnRpnStack(void* block, DictionaryEntry* entry, size_t size, uintptr_t* from, uintptr_t* to);

// ---------------------------------------------------------------------------
// Programs, libraries and the end of a run

ProgramControlBlock* findLoadedProgram(const char* name, int length);
int programNameLength(const char* name, int length, bool wholeName);
bool matchProgramName(ProgramControlBlock* program, const char* name, int length, bool wholeName);
int loadOrReleaseProgram(ProgramControlBlock* program, int mode);
int findLibraryFunction(ProgramControlBlock* library, const DictName* name, DictionaryEntry*& entry, int& line);
int addLibraryLink(ProgramControlBlock* program, ProgramControlBlock* library, int dictNumber, int line);
int releaseLibraryIfUnused(ProgramControlBlock* library);
// Resets a program's run state (libraries started, values cleared).
int startLibrary(ProgramControlBlock* library);

// End of a run: reasons 0 (CHAIN FILES), 1 (END, STOP, CHAIN), 2 (a NOFILES
// library's own files), 3 (process clean-up).
int endRun(int reason, const uint8_t* chainClause);
int closeRunFiles(int reason, ProgramControlBlock* program);
bool getNextCodePointer(int& remaining, const uint8_t*& cursor, int& operand);
void freeStackDictionary();

// Values a CHAIN passes to the next program.
struct StackDictionary {
    int count = 0;
    uint8_t* block = nullptr;
    DictionaryEntry** entries = nullptr;
    DictName** names = nullptr;
};
extern StackDictionary g_stackDictionary;

// The command text CHAIN and EXECUTE leave (at most 2000 characters).
constexpr int COMMAND_TEXT_MAX = 2000;
extern char g_chainCommand[COMMAND_TEXT_MAX + 1];
