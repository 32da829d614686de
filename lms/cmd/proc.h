// PROC files, the command history and EDIT.
//
// A PROC file is a text file of commands and program lines that command mode
// reads as if they were typed. Levels nest (SUBPROC, and PROC typed at the
// keyboard) up to a depth of 9; PROC read from a PROC file replaces the
// level it comes from. PROCERR decides what an error in a PROC line does,
// SKIP moves within the innermost level. The command history keeps the
// processed lines for the recall keys, newest first, at most MAXRECALL.
//
// Invariants:
//  1. The depth equals the number of open levels; status-line part 5 shows
//     "P" and the depth (nothing at depth 0).
//  2. Only the innermost level is read.
#pragma once

#include <string>

constexpr int MAX_PROC_DEPTH = 9;
constexpr int PROC_LINE_LENGTH = 2000;

// Binds PROC, SUBPROC, PROCERR, SKIP and EDIT into command mode and the PROC
// and history services into the hooks.
void bindProcFiles();

int procLevelDepth();
// Ends the innermost level.
void endProcLevel();
// Ends every level (clean-up at exit).
void endAllProcLevels();
// The next line of the innermost level: 1 with the line, 0 when no level is
// open (or the last one ended without a further line).
int readProcLine(std::string& line, bool& echo);
// Opens a level on a PROC file (as PROC does after its checks): 0 or an error.
int openProcLevel(const std::string& name);

// One history entry: a heap copy of a command text. Deleting an entry
// lowers the history count.
class LogCommand {
public:
    explicit LogCommand(const std::string& text);
    virtual ~LogCommand();
    LogCommand* next = nullptr;
    std::string text;
};

// Logs a processed line into the history when the rules allow it.
void logCommandLine(const std::string& text, bool noLog);
// The next older entry (older) or the newest one; false when empty.
bool recallCommand(bool older, std::string& text);
int commandHistoryCount();
void clearCommandHistory();

// EDIT's comparison of an edited source with the program's listing: writes
// into out the lines that changed or are new, and "del n" for the lines the
// edit removed. 0, 434 (a line number above 99999), 1154 (a line without a
// number), 1156 (a number given twice).
int compareSources(const std::string& edited, const std::string& listing, std::string& out);
