// Listing: source text rebuilt from a stored line's display tokens, with the
// user's case styles, structure indentation and comment column; the label
// search of line references; the case-insensitive text searches of the
// command language; and the LIST selection (ranges, search texts,
// replacement) written line by line to an output.
//
// Display tokens of a stored line (what the statement compiler and command
// mode write; a line read from an image file is untrusted, every length is
// checked against the token count):
//   [5 digits]        the line number (optional: lines stored by the compiler
//                     carry their number in the line table instead)
//   1 code            statement
//   2 code            clause keyword
//   3 n digits        line-number reference
//   4 n name          label (at the very start: the line's own label)
//   5 n text          expression text and recorded words
//   6 n text          comment (after the "!")
//   7 column          indentation as typed (at the start of the line)
//   0                 end
//   other bytes       source characters (separators with their blanks)
//
// Invariants:
//  1. g_listIndent is the structure indentation carried from one listed line
//     to the next; resetListingIndent starts a listing at column 0.
//  2. Measuring a line (the row count of a stored line) never changes the
//     carried indentation.
#pragma once

#include "basic.h"

#include <cstdint>
#include <string>

// Case styles: 'L' lower, 'U' upper, 'M' each word's first letter upper,
// 'S' the text's first letter upper; any other letter ('C') leaves the
// text as stored.
struct ListingStyle {
    char keywords = 'C';
    char expressions = 'C';
    char labels = 'C';
    char comments = 'C';
    bool indenting = false;     // STYLE INDENT given
    int indentStep = 0;         // columns per structure level (0..8)
    int commentColumn = 0;      // 0: comments follow the statement
    bool fixedContinuation = false;  // continuation rows at column 5 (OPTION 15)
};
extern ListingStyle g_listingStyle;

// Structure indentation carried between listed lines.
extern int g_listIndent;
void resetListingIndent();

constexpr int LIST_LINE_MAX = 2030;  // room for one listed line
constexpr int LIST_REPLACED_MAX = 2000;  // a line grown by LIST REPLACE

struct ListOptions {
    int renumberOffset = 0;     // 0: numbers as stored
    int low = 0;                // renumber range
    int high = 0;
    bool continues = false;     // start from the saved structure indentation
    bool measure = false;       // count without writing
    bool marked = false;        // a backquote before each statement name
};

// Lists one line: tokens of the given length; lineNumber is used when the
// tokens do not begin with five digits. Writes the line ended by CR, LF and
// a NUL and returns its length counting those three bytes (measure mode:
// plus the columns that continuation rows take up to the screen width), or
// -1060 when out is too small (nothing usable is left in out then).
int listLineText(const uint8_t* tokens, int length, int lineNumber, char* out, int outSize,
                 const ListOptions& options = {});
// The display tokens of a stored line (null with length 0 when it has none).
const uint8_t* lineDisplayTokens(const LineTableEntry& entry, int& length);
// Lists the stored line at index of the program.
int listProgramLine(ProgramControlBlock* pcb, int lineIndex, char* out, int outSize,
                    const ListOptions& options = {});
// A number moved by offset when it lies in low..high, kept within 1..99999.
int renumberValue(int value, int offset, int low, int high);

// Calls visit(index, entry) for each line in program order until it returns
// false; a damaged chain (an index out of the table, a loop) ends the walk.
template <class Visit>
void walkProgramLines(ProgramControlBlock* pcb, Visit visit) {
    int steps = 0;
    for (int i = pcb->startLine; i >= 0 && i < pcb->m_lineCount && steps <= pcb->m_lineCount; ++steps) {
        LineTableEntry& e = pcb->lineptr[i];
        if (!visit(i, e))
            return;
        i = e.next();
    }
}

// Label search. Mode 0: the index of the first line in program order whose
// own label equals name (letters without regard to case), -1 none. Mode 1:
// 0 when the line at lineIndex has a label, else -1. A program marked for
// reloading is reloaded first through g_reloadProgramHook.
int findLabel(ProgramControlBlock* pcb, int nameLength, int mode, int lineIndex, const char* name);
// 0, or 1005 (duplicate label) with the second line's position shown in
// status-line part 3 ("%05i:%02i").
int checkDuplicateLabels(ProgramControlBlock* pcb);
// The line's own label (empty when none).
std::string lineLabel(const LineTableEntry& entry);
// Reloads a program kept only in compiled form; bound by the program
// commands. Unbound: nothing to reload.
extern int (*g_reloadProgramHook)(ProgramControlBlock* pcb);
// Shows a text in a part of the status line; bound by the status line.
// Unbound: nothing is shown.
extern void (*g_statusLinePartHook)(int part, const char* text);

// First position of pattern in [start, end) with letters compared without
// regard to case; an empty pattern matches at start; null when absent.
const char* findBytes(const char* start, int patternLength, const char* end, const char* pattern);
const char* findTextNoCase(const char* text, const char* pattern);
