// The I/O statements on file channels: OPEN, CLOSE, READ, REREAD, WRITE,
// REWRITE, DELETE, RESTORE, RELEASE and RESERVE, reached from ioStatement
// through g_ioHooks.fileStatement.
//
// A channel's last-operation state (UFCB::lastOperation) says what the next
// READ without a position does:
//   0  RESTORE left a record in the buffer: READ returns it without a request
//   1  a record was read (REREAD, REWRITE and DELETE may follow)
//   2  written, rewritten, deleted or positioned at the start: READ reads on
//   3  RESTORE positioned on a record of a channel that locks records: READ
//      reads it again (so that it is locked)
//
// Invariants:
//  1. A failed positioning or read leaves the channel's current record and
//     state as they were before the statement (4271 on READ sets state 1).
//  2. Keyed requests (107, 108) find the key in UFCB::keyValue, which the
//     option parser fills from KEY=, SEARCH= and LINK=.
#pragma once

#include "printio.h"

#include <cstdint>

struct UFCB;
struct DataFile;
struct OpenRequest;

// The file statements (statement codes 16-31 that the display-window code
// does not serve); channel is the chosen channel (null for OPEN of a new
// channel). 0 or a Lumora error.
int fileStatement(int statementCode, const IoOptions& options, UFCB* channel, uintptr_t* items, int itemCount);

// Channels that open themselves on first use.
constexpr int DEBUG_CHANNEL = 250;
constexpr int PRINTER_CHANNEL = 255;
// Opens the printer channel (255, "NAME=PRN:/10") or the debugger output
// channel (250, "DEBUG:250" with records of 1000 bytes) when a statement
// first names it; 0 or the error of the open. Bound as
// g_ioHooks.openSpecialChannel.
int openSpecialChannel(int number);

// The open channel with that number, or null; null at once for the
// reserved numbers 200-252 and 256-299.
UFCB* findValidChannel(int number);
// The channel of the current screen chain that uses the data file, or null.
UFCB* findChannelByFile(const DataFile* dataFile);

// What ioStatement leaves for the file statements besides the options: the
// statement's line operand (RESTORE line; -1 none), where its option items
// start and where the option list ended.
struct IoStatementPlace {
    int lineOperand = -1;
    const uint8_t* optionStart = nullptr;  // the first option item (null: the statement has none)
    const uint8_t* optionEnd = nullptr;
    // The statement's data items on the RPN stack (the operands a FIELDS
    // request sends), while the statement runs; null outside a statement.
    uintptr_t* items = nullptr;
    int itemCount = 0;
};
extern IoStatementPlace g_ioPlace;


// ---- display files ----------------------------------------------------------

// Sends the pending line of a display file (lineEnds as writeDisplayLine:
// -1 one line end, 0 a lone CR, n > 0 n line ends, -2 none and the
// line-end mode off). 0 or the file layer's error.
int writeDisplayFileLine(UFCB* channel, int lineEnds);
// After a PRINT on a display file: 701 when the page is full, else 0.
int displayFilePageCheck(const UFCB* channel);
// INPUT and LINPUT from a display file; items are the data items.
int displayFileInput(int statementCode, UFCB* channel, uintptr_t* items, int itemCount);

// Gives the channel a blank record buffer of ufreclen bytes behind its
// length word (length word 1) when it has none; 0 or 9000.
int allocateRecordBuffer(UFCB* channel);
// Copies a record into the channel's save area (the image REWRITE and
// DELETE are compared against); 0 or 9000.
int saveRecordImage(UFCB* channel, int length, const uint8_t* record);
