// Line editing without compiling: AUTO line numbering and RENUM
// (renumbering, moving a block of lines, turning numeric line references into
// labels).
//
// Line references in clause code are line indexes, which renumbering never
// changes; RENUM changes the numbers in the line table, the order of the
// line chain when a block moves, and the references written in the display
// texts (mark 3 + length + digits), so the listing shows the new numbers.
//
// Invariants:
//  1. RENUM either completes or leaves the program as it was: every new
//     display block is made before any line is changed, and the line table
//     copy is put back on failure.
//  2. RENUM never fails on program size: each rewritten display text gets a
//     block of its own size.
//  3. AUTO is off while g_autoState.next is 0.
#pragma once

#include "basic.h"

// --- AUTO ----------------------------------------------------------------------

struct AutoState {
    int next = 0;        // the line number offered next, 0 when AUTO is off
    int increment = 0;
};
extern AutoState g_autoState;

// AUTO [start] [[,] increment]: 0, or 1006 for a word that is not a number, a
// start above 99999, an increment of 0 or above 99999, or a third number.
// Missing values are 10.
int autoCommand(const char* arguments);
// The prompt text of the current AUTO number ("%05i") into buffer (at least 6
// bytes); false when AUTO is off.
bool autoPrompt(char* buffer);
// A line was entered while AUTO was on. Returns true when the line is to be
// processed, false when it was only the offered number (AUTO ends, nothing
// is stored). A different leading number ends AUTO; otherwise the number
// advances (AUTO ends past 99999).
bool autoLineEntered(int lineNumber, bool numberOnly);
// The entered line failed: the same number is offered again.
void autoLineFailed();
// An immediate statement or a command that hands over to the main loop.
void autoEnd();

// --- RENUM ---------------------------------------------------------------------

struct RenumOptions {
    bool labelsOnly = false;
    int newStart = 10;
    int increment = 10;
    int rangeFirst = 0;          // old line numbers
    int rangeLast = 99999;
};

// RENUM [LABELS_ONLY] [new start [[,] increment]] [old range]: 0 or 1006,
// 2003, 2020; errorPosition is the offset of the offending word.
int parseRenumArguments(const char* text, RenumOptions& options, int& errorPosition);

// Renumbers a program: 0, or 2240 (may not be edited), 2005 (no lines), 2108
// (a run is active), 2003 (no line in the range), 2020 (numbers do not fit),
// 9000, or the link error.
int renumberProgram(ProgramControlBlock* pcb, const RenumOptions& options);

// RENUM typed at the console, for t.curpcb: the two steps above.
int renumCommand(const char* arguments, int& errorPosition);
