// The profiler: where a running program spends its time, written into a
// binary file. TIMED writes the elapsed time at every clause boundary the
// break-point check passes; SAMPLED runs a thread that every millisecond
// writes the current position and the whole call stack.
//
// File records (a type byte, then big-endian fields):
//   1 program id (int16), name length n (int16), name   first use of a program
//   3 program id (int16), line (int32), clause (byte)   the current position
//   4 nanoseconds (int64) since the previous TIMED record
//   5 program id (int16), line (int32), clause (byte)   one flow-stack frame
//   6 end of a sample or timed step
//   7 name length (byte), name   the next 5 is a user-function call
//   8 the next 5 is another frame kind
//   9 end of the stack walk
#pragma once

#include <cstdint>

struct ProgramControlBlock;

constexpr int PROFILE_OFF = 0;
constexpr int PROFILE_TIMED = 1;
constexpr int PROFILE_SAMPLED = 2;

// "SAMPLED file", "TIMED file" or "STOP"; 0 or an error (1006 for anything
// else). Every form stops a running profile first.
int profileCommand(const char* text);
// Stops a running profile: the thread ends, the buffer is written and the
// file closed.
void stopProfiler();
int profileMode();
// Called by the break-point check at each line and clause of a real line:
// the current position, and a timed step in TIMED mode.
void profileLine(ProgramControlBlock* program, int lineNumber, int clause);
// The program's id in the file, naming it there on first use.
int profileProgramId(ProgramControlBlock* program);
