// Records of READ, REREAD, WRITE and REWRITE and the values of DATA
// statements: moving values between a channel's record buffer (or the DATA
// text) and the statement's data items.
//
// Internal item format (no USING), record positions from 1:
//
//   offset  width  meaning
//   1       2      element count, in the file's byte order
//   3       ...    one entry per element:
//                    string, length L < 255   L (1 byte), then L bytes
//                    string, length L >= 255  255, L (2 bytes, low byte first
//                                             in every byte order), L bytes
//                    number                   8, then the double (byte-reversed
//                                             when the file is big-endian)
//
// A file of the no-records kind keeps no count word: its entries start at
// position 1. With USING the FORM code describes fixed fields at positions
// that POS and X move.
//
// Invariants:
//  1. Nothing is read or written outside the channel's ufreclen record bytes
//     (every length and count read from a record is checked first).
//  2. On an error the elements already moved keep their new values, and
//     recordFailingElement() names the element the error was raised on.
#pragma once

#include "form.h"

#include <cstdint>

struct UFCB;
struct DataFile;
struct ProgramControlBlock;

// The record bytes (after the length word) of a channel's buffer.
uint8_t* recordBytes(UFCB* channel);

// Fills the data items from the channel's record buffer. form null: the
// internal item format. Sets the channel's last-operation state to 1 first.
// 0 or 2, 58, 714, 726, 816, 9309.
int decodeRecord(UFCB* channel, const DataFile* dataFile, const FormCode* form, uintptr_t* items,
                 int itemCount);
// Builds the record from the data items. statementCode 21 (WRITE) blanks
// the whole record first; 23 (REWRITE) starts from the record as read.
// 0 or 58, 720, 726, 816, 9309.
int encodeRecord(int statementCode, UFCB* channel, const DataFile* dataFile, const FormCode* form,
                 uintptr_t* items, int itemCount);
// READ (statementCode 20) and WRITE (21) on an SQL channel: WRITE runs the
// channel's SQL text with the data elements as its parameters, READ fetches
// the next row of the result into them. 0 or the database layer's error.
int sqlRecordStatement(int statementCode, UFCB* channel, uintptr_t* items, int itemCount);
// READ without a channel: fills the data items from the DATA statements of
// the current program, from its DATA pointer on. 0, 2, 54, 58 or 726.
int readDataStatement(uintptr_t* items, int itemCount);
// RESTORE of the DATA pointer: to the line with that index, or (-1) to the
// program's first line.
void restoreDataPointer(ProgramControlBlock* pcb, int lineIndex);
// Moves the program's DATA pointer to the next line holding a DATA
// statement (the line it names when no position within it is recorded,
// else the line after it) and returns that line's DATA text; null when no
// DATA line is left. length receives the text's length.
const uint8_t* findNextDataLine(ProgramControlBlock* pcb, int& length);

// The address of the element the last encoding or decoding stopped on.
void* recordFailingElement();
