// The interpreter as one process: binds command mode, the commands, the run
// loop, the statement I/O and the built-in functions to each other and to
// the main loop. lmserver calls bindInterpreter once before the main loop.
//
// The run of a program (the main loop's run actions 2, 3 and 4) goes
// through runProgram: it tells the run loop how to start (from the start,
// GO, GO END; at the line RUN or GO named) and, when the loop has left,
// hands the interrupted run (the topmost scope frame) to command mode.
#pragma once

#include "basic.h"

// Binds every module of the interpreter; idempotent.
void bindInterpreter();

// The main loop's run action: prepares the start, runs the loop and records
// the interruption for command mode.
void runProgram();

// Pushes the scope frame that starts the program at a line index (clause
// 0) with the given run status and makes it the interruption point; 0 or
// 9003 when the flow stack is full.
int pushStartFrame(ProgramControlBlock* program, int lineIndex, int runStatus);

// Records the topmost scope frame (or none) as the interrupted run.
void noteInterruptedRun();
