// Printer substitution: the per-printer substitution tables that the PRINTER
// configuration statement fills, the choice of a printer table for a channel,
// and the rewriting of display output bound for a printer ("[name]" and
// parametrized "[name(a,b)]" patterns, "+" control sequences of the legacy
// printer types).
//
// Invariants:
//  1. The tables live in g_printerSettings.substitutions (STATUS PRINTER
//     reports them from there); one entry per (printer, pattern key), where
//     the key of a parametrized pattern is its text up to and including "(".
//     Bracketed keys compare without regard to case, hexadecimal keys exactly.
//  2. Printer numbers are 0 (the default printer) to 49.
//  3. A replacement is never longer than 255 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct UFCB;

constexpr int PRINTER_TABLE_COUNT = 50;
constexpr int PRINTER_RESULT_LIMIT = 256;  // a parametrized result must stay below this

// The code table of a legacy printer type (EPSON, IBMCOLOR, OKIDATA84,
// OKIDATA); null for any other name.
const uint8_t* printerCodeTable(const std::string& type, int* size);

// Adds or replaces a pattern of a printer's table: 0, or 609 for a printer
// number outside 0..49, 6242 for an empty or malformed pattern.
int addPrinterSubstitution(const char* key, int keyLength, const char* value, int valueLength, int printer,
                           int linesPerPage, bool hexKey);
// Removes a pattern: 0, or 609 when the printer has no such pattern.
int removePrinterSubstitution(const char* key, int keyLength, int printer, bool hexKey);
// Drops every printer table, name, selection and sequence flag.
void freePrinterTables();

// Receives the pieces of substituted output in order; 0 or an error.
using PrinterOutput = std::function<int(const char* bytes, int length)>;
// Rewrites text for a printer table (0 the default): literal runs and
// replacements go to write in order. *linesPerPage receives the last
// non-zero lines-per-page value of a replacement used (unchanged otherwise).
// 0, 6242, 6243, 6244 or the writer's error.
int substitutePrinterText(int printer, const char* text, int length, const PrinterOutput& write, int* linesPerPage);
// Whether substitutePrinterText has anything to look at in text: a "["
// while any pattern is defined, or a "+" before a control or high byte while
// a printer type (its code table) is set.
bool printerTextNeedsSubstitution(const char* text, int length);
// Writes the channel's pending display buffer through substitutePrinterText
// with file operation 135, then empties the buffer and fills it with blanks.
int writeWithPrinterSubstitution(UFCB* channel);

// The printer table for an OPEN name: the first type selection whose text
// occurs in the name names it (-609 when that printer is not in the table),
// else the first table entry whose name occurs in the name; 0 when none.
int findPrinterTable(const char* name);
// Sets the channel's printer table (1..49; 0 keeps the default printer) and
// its sequence flags from the table's: the INIT sequence is owed
// (printerInitialised) and the RESET flag. 0 or 609.
int setChannelPrinterTable(UFCB* channel, int table);
// OPEN's PRINTER= or PRINTER_TYPE= text: chooses the channel's table (609
// when nothing matches).
int setupPrinterSubstitution(UFCB* channel, const char* printer, const char* printerType);

// Channel printer flag kept in UFCB::printFlags: the table has a RESET sequence.
constexpr int PRINTFLAG_SEND_RESET = 1;
