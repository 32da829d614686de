// Tracing and stepping of a run: the line trace (TRACE, RUN TRACE, TRACE
// PRINT), single steps by line (RUN STEP, the debugger's line steps) and by
// clause (the debugger's clause steps), and the break at a call of a user
// function named in a BREAK watch.
//
// Invariants:
//  1. A step break stops the run at a line start; the GO that continues
//     there neither writes the line's trace again nor stops again at it
//     (traceRunEntered, traceLine).
//  2. A clause step stops at the second clause start after the debugger's
//     request, counted from where the run continues; the stop clears the
//     request, the break mode and the call depth (clauseStepBreak).
//  3. The call depth counts GOSUBs and function calls from the last step
//     break on, so that step over (modes 2 and 8) stops at depth 0 or
//     below and step out (mode 16) at depth -1, relative to where the step
//     began.
#pragma once

#include "run.h"

#include <string>

// The line trace is on (TRACE, TRACE PRINT, RUN TRACE), it goes to the
// printer, single steps are on.
inline bool traceFlag() { return g_runSettings.traceOn || g_runSettings.tracePrint || g_runCommandSettings.trace; }
inline bool tracePrinter() { return g_runSettings.tracePrint || g_runCommandSettings.tracePrint; }
inline bool steppingFlag() { return g_runSettings.stepping || g_runCommandSettings.step; }

struct ProgramControlBlock;
struct LineTableEntry;

// Step modes of the debugger (t.breakMode).
enum StepMode : int {
    STEP_LINE_INTO = 0,    // every line
    STEP_CLAUSE_INTO = 1,  // every clause
    STEP_CLAUSE_OVER = 2,  // every clause at call depth 0 or below
    STEP_LINE_OVER = 8,    // every line at call depth 0 or below
    STEP_LINE_OUT = 16,    // the first line back at call depth -1
};

// Display-text token of a label reference; a labelled line starts with it.
constexpr unsigned char DISPLAY_TOKEN_LABEL = 4;

// The trace channels: the screen, or the printer under TRACE PRINT.
constexpr int TRACE_CHANNEL_SCREEN = 0;
constexpr int TRACE_CHANNEL_PRINTER = 255;

// True while the line start must call traceLine: trace, trace to the
// printer, count or step is on (statement or RUN/GO option), or a debugger
// step request is pending.
inline bool traceActive() {
    return traceFlag() || tracePrinter() || steppingFlag() || g_runCommandSettings.count ||
           g_runCommandSettings.sourceTrace;
}
// At a line start while traceActive: writes the line number to the trace
// channel and the log when tracing, and returns true when a step stops the
// run here (the caller sets status 7).
bool traceLine(int lineNumber);
// At every entry of the run loop: continuing tells whether a stopped run
// goes on (GO) rather than starting; program, line index and resumeOffset
// are where it goes on. The break checks hear of it too (breakRunEntered).
void traceRunEntered(bool continuing, ProgramControlBlock* program, int line, int resumeOffset);
// At a line start while RUN TRACE SOURCE is on: writes the source text of
// a function definition or a labelled line to the trace channel.
void traceSourceLine(const LineTableEntry* line);
// At every clause start while the break mode is a clause step (1 or 2):
// true when the run stops at this clause.
bool clauseStepBreak();
// At a call of a user function, before its body runs: true when the
// calling program watches the function's name (BREAK FNX); the debugger is
// told with DEBUG_FUNCTION_BREAK.
bool sendFunctionBreak(ProgramControlBlock* program, const char* name, int length);
// Binds traceLine into the run loop.
void bindTracing();
