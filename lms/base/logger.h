// Level-filtered runtime log.
//
// Entries at levels 0 to 14 are a prefix line (level, local date and time,
// login name, workstation id, program and line) followed by the message line;
// levels from 15 up are written raw. The log goes to the file named by the
// LOGGING statement, or to standard error while none is open.
//
// Invariants:
//  1. Logging never fails its caller and never changes the caller's error
//     state: the last-error slot and errno are saved and put back.
//  2. One mutex serialises the writers; a log call made from inside logging
//     on the same thread (the debugger hook, the file layer) is dropped.
//  3. An entry is formatted in fixed stack buffers and written with one
//     write to a descriptor opened with O_APPEND: no heap allocation per
//     message, no interleaving of entries.
//  4. The last message logged below level 14 that does not begin with
//     "Command" is kept for SYSERR$, whether or not it was written.
#pragma once

#include <cstddef>

constexpr int LOG_ENTRY_SIZE = 5000;
constexpr int LOG_LAST_MESSAGE_SIZE = 500;  // 499 characters and a terminator
constexpr int LOG_RAW_LEVEL = 15;

// Formats and logs one message (at most 4999 characters).
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// logSystemError (a message followed by the Lumora and system error) lives
// with the file layer, which keeps the last system error: file_os.h.

// Applies a LOGGING statement: 0 or the Lumora error of opening the file.
int setLogging(int level, const char* path);
// Opens (or creates) the log file for appending; 0, or -1 with the error in
// the last-error slot, keeping the previous log file.
int openLogFile(const char* path);
// Closes the log file and frees its path; later entries go to standard error.
void closeLogFile();
int getLogLevel();
// The path of the open log file, or null.
const char* getLogFilePath();

// The prefix line of an entry at the given level; buffer of at least
// LOG_PREFIX_SIZE bytes. Returns its length.
constexpr int LOG_PREFIX_SIZE = 128;
int formatLogPrefix(char* buffer, int level);
// "%02d/%02d/%02d %02d:%02d:%02d " (month, day, four-digit year, time).
int formatLogTimestamp(char* buffer, int bufferLength);
// printf into a buffer of length bytes whose last byte is always zero;
// returns the length of the text stored.
int formatBounded(int length, char* buffer, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Copies the last message (for SYSERR$) with a terminator; returns its length.
int getLastLogMessage(char* out, int size);

// Forwarding of every message to an attached debugger (sendDebugMessageLog
// of the debugger link: sender 1 is the runtime). Bound by the debugger link.
using DebugMessageLogHook = void (*)(int sender, int level, const char* text);
void setDebugMessageLogHook(DebugMessageLogHook hook);

// The program and line shown in the prefix. Bound by the executor: returns
// true when a program line is current, with the program's name (terminated)
// and the line number. Must be safe to call from any thread that logs.
using LogProgramLineHook = bool (*)(char* name, int nameSize, int* lineNumber);
void setLogProgramLineHook(LogProgramLineHook hook);
