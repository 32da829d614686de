// The STATUS report: the STATUS command, the status tree behind ENV$
// ("STATUS.CONFIG.LOGGING", "SERVER_PLATFORM.OS_BITS" ...) and the ENV
// listing of STATUS ENV, all served by one set of section routines.
//
// Every section declares its items with beginStatusSection /
// endStatusSection and prints its lines with writeStatusLine. What those
// calls do depends on the mode the caller set: outside a walk they print
// (screen, file, paging); in a walk they print nothing and either look up
// one dotted key (statusToArray), collect lines into an array, or build one
// ENV$ line per item (listEnvTree). The line formats are read back by the
// editor's debugger, so they are fixed.
//
// Invariants:
//  1. One walk at a time, on the interpreter thread; a walk never starts
//     another. A walk starts with the mode set and ends with the mode 0, an
//     empty keyword stack and every collected list and filter freed.
//  2. Every beginStatusSection is matched by one endStatusSection, whatever
//     it returned; a section stops at once when writeStatusLine reports a
//     stopped output (then, outside a walk only, items may stay open).
//  3. The keyword stack is at most MAX_KEYWORD_STACK deep (root included);
//     a deeper item, or a walk that ends with open items, is an internal
//     error (assertion).
//  4. Once a STATUS command has begun its output it returns 0: a stopped
//     output or a failing section ends the report silently.
//
// Sources: status.cpp (the STATUS command, the walk machinery and the general
// status), statconfig.cpp (STATUS CONFIG), statfiles.cpp (files, users and
// databases), statsect.cpp (programs, screen and devices).
#pragma once

#include "basic.h"
#include "utils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int MAX_KEYWORD_STACK = 10;

// Mode bits of a walk.
constexpr uint32_t STATUS_MODE_WALK = 0x01;         // item calls take part; nothing is printed
constexpr uint32_t STATUS_MODE_ENV_LISTING = 0x02;  // every item gives one ENV$ line
constexpr uint32_t STATUS_MODE_LOOKUP = 0x04;       // an ENV$ key is searched
constexpr uint32_t STATUS_MODE_FOUND = 0x08;        // the matched item is open; lines are collected
constexpr uint32_t STATUS_MODE_ARRAY = 0x10;        // an array or a filter was given
constexpr uint32_t STATUS_MODE_LIST = 0x20;         // the key ends in LIST: only names are collected
constexpr uint32_t STATUS_MODE_LIST_OPEN = 0x40;    // the item whose children are listed is open
constexpr uint32_t STATUS_MODE_AWAIT_VALUE = 0x80;  // a matched section waits for its first line

// Results of a lookup.
constexpr int STATUS_NOT_FOUND = 10005;
constexpr int STATUS_VALUE_TOO_LONG = 10006;

// ---------------------------------------------------------------------------
// The command and ENV$

// STATUS [sub-commands] [name] [>file | >>file] [-P]: text is what follows
// the word STATUS. The handle of an output file is stored in *outputHandle
// (the caller closes it). 0, or the error of the arguments or of opening the
// output file.
int statusCommand(const char* text, int* outputHandle);
// Closes the output file a STATUS command opened (its reservation first).
void closeStatusOutput(int handle);
// Binds the STATUS command into command mode's command table.
void bindStatusCommand();

// ENV$ of a key of the tree (STATUS..., CLIENT_PLATFORM..., SERVER_PLATFORM...).
// The value goes into valueBuffer (capacity *valueLength, its length back
// in *valueLength); with a string array the lines collected under the item
// fill the array; a string filter (simple or array) keeps only lines that
// pass. 0, 418, 1006, 10005, 10006, 58, 120, 130 or a redimension error.
int statusToArray(const char* key, char* valueBuffer, int* valueLength, DictionaryEntry* array,
                  DictionaryEntry* filter);

// ---------------------------------------------------------------------------
// Output and items (used by every section)

// Writes one text (several lines possible); 0, or non-zero once the output
// was stopped.
int writeStatusLine(const char* text);
// formatText, a printf text of at most 2000 characters, is utils.h's.
// "ON" or "OFF".
inline const char* onOffText(bool on) { return on ? "ON" : "OFF"; }
// formatString into a line, then writeStatusLine.
int writeStatusFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens an item; true when the caller is to produce its content.
bool beginStatusSection(const char* name, const char* value, int valueLength, bool hasValue);
inline bool beginStatusSection(const char* name) { return beginStatusSection(name, nullptr, 0, false); }
// An item with a value whose line(s) the caller prints before closing it.
bool beginStatusValue(std::string_view value, const char* name);
// A value item without printed content.
void writeStatusValue(std::string_view value, const char* name);
void endStatusSection();

// One walk over the whole tree; the caller has set the mode.
void writeStatusTree();
// One collected line (without its line feed) for the current collection.
void statusLineSelected(int length, const char* text);
// STATUS ENV's tree part: every item as the ENV$ call that returns it. The
// stop flag.
int listEnvTree();

// Parses a filter text (words separated by commas, "~" makes the word and
// every later one of the text an exclusion) and adds its words to filter.
// 0, or 1006 for a fourth word.
int parseStatusFilter(const char* text, int length, StatusFilter& filter);

// ---------------------------------------------------------------------------
// Texts shared by the sections

// A text that fits width - 1 characters: longer ones become their first
// three characters, "..." and their last width - 7 characters.
std::string fitText(std::string_view text, int width);
// Printable runs in double quotes with C-like escapes (\E for escape), other
// control bytes as two hex digits outside the quotes; at most 997 characters.
std::string escapeForDisplay(std::string_view bytes);
// "H", "R", "G", "B" for bits 3..0; "BLACK" for none.
std::string colourLetters(int bits);
std::string foregroundText(const ScreenAttribute& attribute);
std::string backgroundText(const ScreenAttribute& attribute);
// The attribute report: items FOREGROUND, BACKGROUND, PASSWORD, TRANSPARENT,
// SUNKEN, FONT and their lines. The stop flag.
int writeAttributeLines(const ScreenAttribute& attribute, const char* label);
// "CLEAR", "LOWER", "MIXED", "UPPER" for C, L, M, U.
const char* styleCaseName(char letter);
// "ENV$(\"path\") is \"value\"\n" (values above 49 characters: VALUE TOO LONG).
std::string formatEnvLine(std::string_view path, std::string_view value);

// ---------------------------------------------------------------------------
// Sections. Each returns 0, or non-zero when the output was stopped or the
// section failed (the report then ends).

int statusAttributes();
int statusBreakpoints();
int statusColors();
int statusDims();
int statusEncryption();
int statusEnv(const char* filterText);
// The part of ENV before the tree: client settings, monitors, window fonts
// and the program environment table, as ENV$ lines.
int writeEnvSettings();
int statusFonts();
int statusKeyboard();
int statusPrinter();
int statusStacks(bool reset);
int statusConfig();
int statusFiles();
int statusUsers();
int statusDatabase();
int statusBtreeVerify();
// The channel report of every open file (name null) or of one QD name.
int writeChannelReport(const char* name);
// The users of one file (LOCKS).
int writeFileUsers(const char* name);

// The runtime's own platform: the text and the six texts of its record (OS
// version name, OS version number, OS bits, build type, runtime bits, build
// date), built once.
struct PlatformRecord {
    std::string platform;
    std::string description[6];
};
const PlatformRecord& getServerPlatform();

// Services of modules not on this branch. Unbound members: the section
// reports nothing of them.
struct StatusHooks {
    // Break points of a program: one line each ("BREAK LINE ...", "BREAK
    // VARIABLE ...", "DISPLAY VARIABLE ..."), and the persistent BREAK and
    // DISPLAY commands ("BREAK -p name ALL" ...).
    void (*breakPointLines)(ProgramControlBlock* program, std::vector<std::string>& lines) = nullptr;
    void (*persistentBreakLines)(std::vector<std::string>& lines) = nullptr;
    // Named attributes (name, the two forms for mode characters N and
    // other) and named colours (name, RGB) in list order.
    struct NamedAttribute {
        std::string name;
        ScreenAttribute attribute;  // the form of the current mode character
    };
    void (*namedAttributes)(std::vector<NamedAttribute>& list) = nullptr;
    void (*namedColors)(std::vector<std::pair<std::string, int32_t>>& list) = nullptr;
    // The active PROC levels, innermost first: level number, the line
    // reached in its PROC file and the file name.
    struct ProcLevel {
        int level = 0;
        int line = 0;
        std::string file;
    };
    void (*procLevels)(std::vector<ProcLevel>& levels) = nullptr;
    // The key read at a paging pause (getKeystroke); unbound:
    // KEYBOARD_CALL(2, 0).
    int (*getKeystroke)() = nullptr;
};
extern StatusHooks g_statusHooks;
