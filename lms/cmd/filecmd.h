// The file commands of command mode: COPY, RENAME, DIR, CHDIR, MKDIR, RMDIR,
// DROP, FREE, TYPE, TIME, DATE and VERIFY.
//
// One tokenizer, one set of option letters, one output routine (the console
// window, a printer or a file), one y/n/all confirmation and the error words
// of the status line serve them all. The sharing rules of copying, renaming,
// dropping and deleting live in filecopy.h.
//
// Invariants:
//  1. Output of one command goes to exactly one place: the file or printer
//     named by ">", ">>" or PRINT, else the console window unless -N (which
//     -V overrides). The file or printer is closed when the command ends, on
//     every path.
//  2. Console output always prints on the console window's last row; a line
//     end scrolls the window up one line.
//  3. A break key (1, 4097) or the client shutting down (-2) ends a command
//     between files or lines without an error; what was done stays done.
#pragma once

#include "file_os.h"

#include <cstdint>
#include <string>
#include <vector>

// Option letters -A .. -W as bits (bit n for the letter 'A' + n).
constexpr uint32_t fileOptionBit(char letter) {
    return 1u << (letter - 'A');
}

struct FileCommandOptions {
    uint32_t letters = 0;
    int newRecordLength = 0;  // -n: the record length of a copy (0: unchanged)
    bool print = false;       // PRINT: output to the printer "PRN:/10"
    std::string printerType;  // PRINTER_TYPE=
    std::string outputFile;   // >name or >>name
    bool append = false;      // >>name
    bool has(char letter) const { return (letters & fileOptionBit(letter)) != 0; }
};

// One option token: 0, 1006 (not an option, a second number) or 610
// (PRINT twice, or PRINT with ">").
int parseFileCommandOption(const std::string& token, FileCommandOptions& options);
// Every token from first on; *bad receives the index of a failing token.
int parseFileCommandOptions(const std::vector<std::string>& tokens, size_t first, FileCommandOptions& options,
                            size_t* bad);

// One token of a command line and where it began.
struct FileCommandToken {
    std::string text;
    int offset = 0;
};
// Blanks and commas separate tokens; quoted parts are taken without their
// quotes and joined. 0 or 1003 (missing end quote; *errorOffset marks it).
int tokenizeFileCommand(const char* text, std::vector<FileCommandToken>& tokens, int* errorOffset);

// The DIR line of an entry (at most 499 characters and the terminator, as
// the options ask: default, -B, -W/-C brief, -L, -U). Returns the length.
int formatDirectoryEntry(const DirectoryEntry& entry, const FileCommandOptions& options, char* line);
// Joins an entry name to the directory of a name or pattern (up to its last
// "\" or "/"; a client name's last component ends at either). 0 or 4129.
int buildListName(const char* directoryOrPattern, const char* entryName, char* result, size_t size);

// TIME and DATE: one decimal field up to a slash, ":" or "-" (the cursor is
// moved past the separator); -1 when the field holds a non-digit or is
// empty.
int parseDateField(const char** cursor);
// TIME hh:mm:ss and DATE mm/dd/yy: the clock offset becomes the new moment
// minus the system clock. 0 or 1038 (illegal date or time).
int setClockTime(const char* text);
int setClockDate(const char* text);

// Runs a file command on the text after its keyword: 0 or a Lumora error
// (1008 for a code that is no file command). *errorOffset receives the
// offset within text of a syntax error (1003, 1006, 610), else 0.
int fileCommandAt(int code, const char* text, int* errorOffset);
int fileCommand(int code, const char* text);

// The console window as the file commands use it. Bound to the client's
// console by default; tests put their own in.
struct FileCommandConsole {
    int (*rows)();       // rows of the console window
    int (*columns)();    // characters of one console line
    void (*scrollUp)();  // SCR_SCROLL_UP
    // SCR_PRINT on the last row at a column, padded with blanks to width.
    void (*print)(int column, const char* text, int length, int width);
    void (*putChar)(int column, char c);  // SCR_PUT_CHAR on the last row
    int (*waitKey)();                     // waits for a key: the key, or 1, 4097, -2
    int (*pollKey)();                     // a key the client signalled, -1 none
};
extern FileCommandConsole g_fileCommandConsole;

// Binds the file commands into command mode's command table.
void bindFileCommands();

// protect_cmd: PROTECT file [,] RESERVE | RELEASE | READ | WRITE
// 0 or an error number; *position receives the offset in text of an error.
int protectFile(const char* text, int* position);
