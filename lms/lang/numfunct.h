// Numeric built-in functions: the dispatcher of the call operator 34 and
// every function with a numeric result (SIN, LEN, ROUND, SRCH, STR2MAT ...).
//
// The run loop hands a call to callNumericFunction with the function number
// and the count byte (its low 6 bits the argument count); the arguments lie
// on the RPN stack, the last on top. The high four bits of the function
// number select the family: 0/16 runtime values, 32 one string, 48 one
// number, 64 channel information, 96/112 several arguments and arrays, 128
// client library calls.
//
// Invariants:
//  1. A call with no arguments takes nothing off the RPN stack, so a value
//     pushed before it in the clause (the target of X = RND) survives.
//  2. On success exactly one numeric temporary is pushed; on error nothing
//     is pushed and the arguments stay taken.
#pragma once

#include "basic.h"
#include "process.h"

#include <cstdint>

// Binds callNumericFunction to the run loop (g_runHooks); start-up calls it.
void bindNumericFunctions();

// The dispatcher: 0 or a Lumora error number.
int callNumericFunction(int functionNumber, uint8_t countByte);
// A function that reads only the numbers of its arguments (MOD, SQR, MIN,
// ROUND ...) on argc numbers: 0 with the result, the error the dispatcher
// would give for the same values, or -1 when the function is not one of
// them.
int numericOfNumbers(int functionNumber, int argc, const double* args, double& result);
// The call numericOfNumbers makes for a function and an argument count,
// looked up once: it gives what numericOfNumbers gives for the same
// values. Null where numericOfNumbers gives -1.
int (*plainNumericFunction(int functionNumber, int argc))(int argc, const double* args, double& result);

// The runtime values the built-ins read (BuiltinValues) are process-wide
// state (process.h).

// Services of modules not in this one. Unbound members have the stated
// fallback.
struct NumericFunctionHooks {
    // Field attribute text of CURFLD into the InputState's position word,
    // flag word and attribute. 0 or an error. Unbound: 302.
    int (*parseFieldAttributes)(const char* text, int32_t* leadingNumber, int32_t* fieldFlags,
                                ScreenAttribute* attribute) = nullptr;
};
extern NumericFunctionHooks g_numericFunctionHooks;

// The pieces of STR2MAT and MAT2STR, also used by the benchmarks.
struct JoinSplitOptions {
    char quote = 0;          // 0 none, '"', '\'' or 'Q' for both kinds
    bool trimLeft = false;
    bool trimRight = false;
};
// Reads a flags text (items separated by colons): 0 or 436.
int parseJoinSplitFlags(const char* text, int length, JoinSplitOptions& options);
