// PRINT, INPUT, LINPUT and RINPUT on display windows, and the statement-level
// I/O entry (ioStatement) that reaches them.
//
// A display channel collects its output in its line buffer (ufbuffer): an
// int32 column word, then ufreclen characters. The column is where the next
// character goes (1: the line is empty); everything beyond it is blank. A
// completed line is sent to the window as one "show a line" action at the
// bottom row followed by one scroll per line end; a partial line left by a
// PRINT is shown without ending it.
//
// Invariants:
//  1. After writeDisplayLine the buffer is all blanks and the column is 1.
//  2. The column never exceeds ufreclen + 1 while characters are placed: a
//     character that would go beyond the width ends the line first.
//  3. Values come from the RPN stack of the running clause: the statement's
//     option values first (in item order), then its data items in source
//     order. ioStatement leaves the RPN stack empty.
//
// Sources: printio.cpp (PRINT and the input statements on windows),
// printnum.cpp (number text of PRINT and INPUT), printclient.cpp (the client
// side of display windows), runio.cpp (the statement-level I/O entry).
#pragma once

#include "form.h"

#include <cstdint>
#include <string>

struct UFCB;
struct DictionaryEntry;

// Comma zones of PRINT are 24 columns wide.
constexpr int PRINT_ZONE = 24;

// Screen actions used for display windows.
constexpr int SCREEN_SCROLL_LINE = 48;   // scroll the window up one line
constexpr int SCREEN_SHOW_LINE = 225;    // show a line of text at a row from column 0

// Status of a time-out in the state byte a line-input reply returns.
constexpr int LINPUT_TIMEOUT_KIND = 101;

// Internal answer of the input splitter: an INPUT item ended with "/" and
// the statement ends successfully.
constexpr int INPUT_ENDED_BY_SLASH = 10009;

// Statement-level options read from a statement's option items (the members
// openChannel also reads are kept for the file layer).
struct IoOptions {
    int64_t recordValue = 0;
    uint8_t recordGiven = 0;
    int32_t channelNumber = 0;
    int32_t channelGiven = 0;
    // The open channel of channelNumber (null: none), once the checks of a
    // record option looked it up; the statement takes it from here.
    UFCB* channel = nullptr;
    bool channelSought = false;
    int32_t operation = 0;
    int32_t lockMode = 0;
    int32_t positionWord = 0;
    int32_t keyOnly = 0;
    int32_t waitSeconds = 0;
    DictionaryEntry* fieldsSpec = nullptr;
    DictionaryEntry* keyValue = nullptr;
    DictionaryEntry* helpSpec = nullptr;  // the HELP text of FIELDS and SELECT
    DictionaryEntry* sqlText = nullptr;
    int32_t menuWord = 0;
    int32_t fileKind = 0;
    int32_t ioMode = 0;
    int32_t accessMode = 0;
    int32_t otherOption = 0;
    bool usingGiven = false;     // a USING item was present
    FormCode formCode;           // the FORM code USING leads to
    std::string formStorage;     // holds the code of a USING text compiled now
    bool printList = false;      // the print-list marker ended the options
    bool border = false;         // BORDER (s_printBorder)
};

// What the statement I/O needs of modules built elsewhere. An unbound member
// means the service is not part of this build (stated per member).
struct IoHooks {
    // The console window record of the current screen chain (channel 0);
    // the first record of that chain's channel list. Unbound: no channels.
    UFCB* (*currentConsole)() = nullptr;
    // Opens channel 255 (printer) or 250 (debugger output) on first use;
    // 0 or an error. Unbound: 704.
    int (*openSpecialChannel)(int number) = nullptr;
    // Statements and channels the display code does not serve (record
    // files, FIELDS, BORDER, menus, OPEN, CLOSE ...): 0 or an error.
    // Unbound: 9302.
    int (*fileStatement)(int statementCode, const IoOptions& options, UFCB* channel, uintptr_t* items,
                         int itemCount) = nullptr;
    // PROC input: whether input comes from an active PROC file, and its next
    // line (length, or a negative error).
    bool (*procInputActive)() = nullptr;
    int (*readProcInputLine)(char* buffer, int capacity) = nullptr;
};
extern IoHooks g_ioHooks;

// ---- line buffer -----------------------------------------------------------

// Makes sure the channel has a blank line buffer of its width; 0 or 9000.
int ensureLineBuffer(UFCB* channel);
int lineColumn(const UFCB* channel);
void setLineColumn(UFCB* channel, int column);
char* lineText(UFCB* channel);
// A display file shares its buffer between what INPUT and LINPUT read and
// the line that PRINT builds: output after input starts an empty line (the
// bytes read are dropped), so that they never reach the file or the peer.
void startOutputAfterInput(UFCB* channel);

// Sends the pending line. lineEnds: -1 one line end, 0 none (back to the
// line start), n > 0 that many, -2 none and the line-end mode off. 0 or the
// client's error.
int writeDisplayLine(UFCB* channel, int lineEnds);
// Writes length characters at the column and pads with blanks to width,
// ending lines as they fill. Returns the characters placed on the last line
// (negative: a negated error).
int printTextWrapped(UFCB* channel, const char* text, int length, int width);

// ---- PRINT -----------------------------------------------------------------

// The text PRINT shows for a number: the formatted number with one leading
// blank, and a trailing blank when the separator is a semicolon. Returns the
// length (at most 27) or -726 when the number has no text form.
int formatPrintNumber(double value, bool semicolon, char* out);
// Reads a number typed for INPUT (an N field of the text's length); false
// when the text is no number.
bool parseInputNumber(const char* text, int length, double* value);
// PRINT without USING on a window: the packed list at listCursor, the
// values at values[0 .. valueCount-1]. 0 or an error.
int printStatement(UFCB* channel, const uint8_t* listCursor, uintptr_t* values, int valueCount);

// PRINT USING on a window: every element of the values goes through the
// FORM code's items. 0 or an error (720, 726, 803, 816, 58, client errors).
int printUsingStatement(UFCB* channel, FormCode code, uintptr_t* values, int valueCount);

// ---- INPUT, LINPUT, RINPUT -------------------------------------------------

// The input statements on a window channel; items are the data items.
int inputStatement(int statementCode, UFCB* channel, uintptr_t* items, int itemCount, int waitSeconds);

// A source of input text for the splitter: the current text and, when it is
// used up, a way to get the next line (null: none; 501 at the end).
struct InputSource {
    const char* text = nullptr;
    int length = 0;
    int position = 0;
    bool lineMode = false;
    int (*nextLine)(InputSource& source) = nullptr;  // 0, or an error (501, 4270 ...)
    char lineBuffer[4096];
};
// Splits the source into the data items for INPUT (statement code 25) or
// LINPUT/RINPUT (26, 27). 0, 10009 (ended by "/") or an error.
int parseInputLine(InputSource& source, int statementCode, uintptr_t* items, int itemCount);

// ---- the client side of display windows (bound to the call stubs) ---------

// One screen action with data on the window; the reply updates the record.
int windowScreenCall(UFCB* window, int action, int row, int column, const char* data, int length);
// Line input on the window: kind 1 or 2, the field length, the initial text
// (capacity bytes at text) and the wait. The entered text replaces text;
// *stateByte is the window's state byte after the reply. 0 or the client's
// answer (10000, 9999, 10010, 4620).
int windowLinputCall(UFCB* window, char* text, int capacity, int kind, int length, int waitSeconds);
// CNT of the session's InputState: the items the last I/O statement moved.
int32_t& ioItemCount();

// ---- statement entry -------------------------------------------------------

// Runs one statement of group 1; cursor is past the statement byte. 0 or an
// error; the RPN stack is left empty.
int ioStatement(const uint8_t* cursor, uint8_t statementByte);
// Number of RPN values the option items at cursor take.
int countIoOperands(const uint8_t* cursor, int statementCode);
// Reads the option items; values are the option values in item order.
// Leaves cursor where the option list ended. 0 or an error.
int parseIoOptions(int statementCode, const uint8_t*& cursor, uintptr_t* values, int valueCount, IoOptions& options);
// The open channel with that number in the current screen chain, or null.
UFCB* findChannel(int number);
// Binds ioStatement into the run loop's hooks.
void bindIoStatement();
