// Program image files: a compiled program saved with its clause code, line
// table, dictionary and (optionally) the display text of its lines, and
// loaded back without compiling.
//
// Current format (format code 12, read also as 13; level 38; integers
// big-endian; 51-byte header):
//
//   offset width meaning
//   0      int32 header length 51, also the file offset of the code section
//   4      int32 code section size
//   8      byte  format code 12
//   9      byte  format level 38
//   10     byte  3
//   11     byte  linkFlags (bit 7 linked), 0x20 added when saved without source
//   12     int16 line index of the first line
//   14     int32 file offset of the source section
//   18     int32 source section size (0 without source)
//   22     int32 file offset of the line table (51 + code size)
//   26     int32 line table size: line count x 14
//   30     int32 line count
//   34     int32 file offset of the dictionary section
//   38     int32 dictionary section size
//   42     int32 dictionary entry count
//   46     5     optionBase, printZoneWidth, optionCollate, optionInvp, optionRetain
//
// Older format (format code 10, levels 30-37, written at level 37 when
// OPTION 60 is on; integers little-endian; 32-byte header):
//
//   0  int32 code size        4  int32 source size     8  byte 10   9 byte level
//   10 byte 3                 11 byte linkFlags(+0x20)  12 4 option bytes
//   16 int32 dictionary data size                      20 int16 code offset 32
//   22 int16 unused           24 int16 entry count     26 int16 line count
//   28 int16 first line       30 int16 0
//
// A source record is an int16 total length L (including the two length
// bytes) followed by the line's row count and its display tokens; in memory
// the length word holds the token count in host order, as in CompiledLine.
//
// Invariants:
//  1. An image is untrusted: every size, offset, count, chain step and
//     operand is checked before use; a damaged image gives 9309 and leaves
//     the program empty and valid (ensureProgramTables).
//  2. A loaded program's lines live in one block of CompiledLine records (the
//     first record carries the image's sizes for the deferred source load);
//     the block is registered in lineBlocks with the loaded flag.
//  3. stateFlags bit 5 (STATE_RELOAD) is set while the source text of the
//     lines is still in the file; loadProgramSource clears it.
//  4. Saving to a name writes a temporary file in the same folder, flushes it
//     and renames it into place, so a failure never loses the old file.
#pragma once

#include "basic.h"

#include <cstdint>
#include <functional>
#include <vector>

constexpr int IMAGE_HEADER_SIZE = 51;
constexpr int LEGACY_HEADER_SIZE = 32;
constexpr int IMAGE_FORMAT_CURRENT = 12;
constexpr int IMAGE_FORMAT_CURRENT_ALT = 13;
constexpr int IMAGE_FORMAT_LEGACY = 10;
constexpr int IMAGE_LEVEL_LEGACY = 37;
constexpr int IMAGE_LINE_RECORD = 14;
constexpr uint8_t IMAGE_NO_SOURCE = 0x20;   // header byte 11: saved without source
constexpr int IMAGE_WRITE_BUFFER = 32000;

// Configuration OPTION 60: SAVE writes the older format (off by default).
extern uint8_t g_saveLegacyImage;

// Saves t.curpcb to an open handle in the current format, or with OPTION 60
// in the older one. 0 or a Lumora error (the file layer's, 9111, 9112, 9987
// when the source must be written but is still in the old file).
int saveProgramImage(int handle, bool withoutSource);

// SAVE / REPLACE of t.curpcb under a QD name: loads the deferred source first
// when needed, writes a temporary file beside the target, flushes it and
// renames it over the target (replace) or to the new name (4150 when the
// target exists and replace is off). On failure the old file is untouched.
int saveProgramFile(const char* qdName, bool replace, bool withoutSource);
// Writes a file under a QD name through a temporary file beside it: write
// fills the open handle (0 or an error), the file is flushed and renamed
// into place (replace: over an existing file; else 4150 when it exists).
// On any failure the temporary file is removed and the old file untouched.
int saveFileAtomically(const char* qdName, bool replace, const std::function<int(int handle)>& write);

// Loads an image from an open handle into an empty program. libraryMode 0
// main program, 1 or 2 library (must be linked; linked after loading).
// listOnly also loads the source text at once. 0 or a Lumora error; on error
// the program is left empty and valid.
int loadProgramImage(const char* displayName, int handle, ProgramControlBlock* pcb, int libraryMode,
                     bool listOnly);

// LOAD of a QD name: opens, loads with loadProgramImage and closes it.
int loadProgramFile(const char* qdName, ProgramControlBlock* pcb, int libraryMode);

// Loads the deferred source text of a program loaded from an image: 9987
// without one, 2130 when the file changed since, 626 for a debugger channel,
// 9309 for damaged source records. The program is unchanged on error.
int loadProgramSource(int handle, ProgramControlBlock* pcb);
// The same through the program's own file name (pcb->progname).
int loadProgramSourceFile(ProgramControlBlock* pcb);

// 0 when byte 8 of the file is 10 or 12, else 4122; the file is left at its start.
int checkProgramFileKind(int handle);

// 0, or 370 when t.curpcb does not fit the older format.
int checkLegacySizes();

// Frees whatever a failed load left and gives the program empty tables.
// 0, or 9000 when even these cannot be allocated.
int ensureProgramTables(ProgramControlBlock* pcb);

// Reads an image held in memory (the fuzzer and tests): the same checks as
// loadProgramImage. The source text is loaded with it when the image holds one.
int loadProgramImageFromMemory(const uint8_t* data, size_t size, ProgramControlBlock* pcb);

// The CompiledLine record holding a line's code (and its display part).
CompiledLine* compiledLineOf(const LineTableEntry& e);
// The line indexes in program order; false when the chain is broken (a step
// outside the table, a line without code, or a loop).
bool programLineOrder(ProgramControlBlock* pcb, std::vector<int>& order);
// Links a program that need not be the current one: 0 or the link error.
int linkProgramOf(ProgramControlBlock* pcb);
