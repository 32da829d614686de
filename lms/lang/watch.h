// BREAK and DISPLAY: break points on lines, watches on variables that stop
// a run when the variable changes, and displays that report every change.
//
// Each program keeps its line break points (breakLines), its BREAK watches
// (watchList) and its DISPLAY watches (displayList). The process-wide
// BREAK/DISPLAY table remembers the commands given, so that a program
// loaded later gets the same break points and displays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramControlBlock;
struct LineTableEntry;

constexpr int WATCH_MAX_SUBSCRIPTS = 7;
constexpr int CMD_CODE_BREAK = 56;
constexpr int CMD_CODE_DISPLAY = 57;

// A line break point (malloc'd; the program's tables free it).
struct BreakLine {
    int32_t line, clause, temporary;
    BreakLine* next;
};

class VariableInformation {
public:
    virtual ~VariableInformation() = default;
};

// A watched variable: its dictionary number, the subscripts given (none: the
// whole variable) and the copy of its value taken last.
class ChangeVariableInformation : public VariableInformation {
public:
    ~ChangeVariableInformation() override;
    int dictIndex = 0;
    int subscripts[WATCH_MAX_SUBSCRIPTS] = {};
    int subscriptCount = 0;
    bool whole = true;
    uint8_t* m_data = nullptr;  // the saved value bytes
    int byteSize = 0;
    int elementSize = 0;
    bool located = false;
    int dims[WATCH_MAX_SUBSCRIPTS] = {};
    int dimCount = 0;
    ChangeVariableInformation* next = nullptr;
};

class BreakPointVariable : public ChangeVariableInformation {};

class DisplayVariable : public ChangeVariableInformation {
public:
    bool print = false;
    int outputHandle = -1;  // a file the changes go to, -1 the console
};

// The BREAK (56) and DISPLAY (57) commands on the text after the keyword;
// 0 or a positive error. *outputHandle is a ">" file the command opened
// (-1 none), which the caller closes when the command fails.
int breakDisplayCommand(const char* text, int code, int* outputHandle);
// Applies the recorded commands whose program-name text occurs in the
// program's name (LOAD calls it for each program loaded).
int applyBreakDisplayTable(ProgramControlBlock* program);

// Adds the temporary break point of RUN and GO "." at a line; 0 or 9000.
int addTemporaryBreak(ProgramControlBlock* program, int lineIndex);
// The run loop's check at a line start (clause offset 0) and at each
// further clause start: true when the run breaks here.
bool checkBreakPoints(LineTableEntry* line, int clauseOffset);
// Whether checkBreakPoints can do anything at a clause that is not a line's
// first: a break line, a watched or displayed variable, the profiler or a
// pending resume at a stop.
bool clauseChecksWanted();
// At every entry of the run loop (as traceRunEntered): a run that goes on
// exactly where the last break stopped it does not break there again at
// once. A statement typed at the stop (an immediate line) runs in between
// and leaves the stop for the run that continues.
void breakRunEntered(bool continuing, ProgramControlBlock* program, int line, int resumeOffset);
// Frees the program's BREAK and DISPLAY watches.
void freeWatchLists(ProgramControlBlock* program);
// Forgets the recorded commands (clean-up at exit).
void clearBreakDisplayTable();

// Watch primitives.
bool locateWatchedValue(const ChangeVariableInformation& watch, ProgramControlBlock* program, uint8_t** data,
                        int* elementSize, int* firstElement, int* elementCount);
void saveWatchedValue(ChangeVariableInformation& watch, ProgramControlBlock* program);
// True when the value is unchanged since it was saved.
bool watchedValueChanged(const ChangeVariableInformation& watch, ProgramControlBlock* program);
std::string formatWatchName(ProgramControlBlock* program, const ChangeVariableInformation& watch);
// Reads NAME or NAME(i[,j...]) into the watch; false when the name is not in
// the program's dictionary or the reference is malformed.
bool parseWatchItem(ChangeVariableInformation& watch, const char* text, ProgramControlBlock* program);
// The STATUS BREAKPOINTS lines of a program and of the recorded commands.
void breakPointLines(ProgramControlBlock* program, std::vector<std::string>& lines);
void persistentBreakLines(std::vector<std::string>& lines);
// Closes a DISPLAY output file that no watch and no recorded command uses
// any more (a failed BREAK or DISPLAY command opened it).
void closeDisplayFileIfUnused(int handle);
// Binds the run loop's break-point check and the profiler's stop; the
// BREAK and DISPLAY commands are bound by the interpreter (interp.h).
void bindWatches();

// Where break and change reports go while a debugger is connected. Bound by
// the debugger link; unbound members mean no debugger.
struct WatchDebuggerHooks {
    bool (*connected)() = nullptr;
    // A line break point was hit (DEBUG_LINE_BREAK).
    void (*lineBreak)(int line, int clause) = nullptr;
    // A BREAK watch changed; the name as formatWatchName gives it.
    void (*variableBreak)(const std::string& name) = nullptr;
    // One DISPLAY change report line meant for the console.
    void (*displayLine)(const std::string& text) = nullptr;
    // A call of a user function named in a BREAK watch (DEBUG_FUNCTION_BREAK).
    void (*functionBreak)(const char* name, int length) = nullptr;
};
extern WatchDebuggerHooks g_watchDebuggerHooks;
