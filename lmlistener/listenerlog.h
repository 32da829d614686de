// The listener's own log: level-filtered entries in the listener's layout.
//
// An entry is "(<level>) - ", the local date and time as
// "MM/DD/YYYY HH:MM:SS " on a line of its own, then the message and a line
// end; at most LOG_ENTRY_SIZE bytes. Entries go to the log file when one is
// set, else to standard error.
//
// Invariants:
//  1. Logging never changes errno for the caller.
//  2. One mutex serialises writers; a log call made from inside logging on
//     the same thread is dropped.
//  3. The log file is opened with O_APPEND|O_CLOEXEC and written with one
//     write per entry, so several processes may share it.
#pragma once

#include <string>

// Every control character of the formatted message is written as "\xNN"
// (a line end that ends it excepted): values that came from the network
// (labels, user names, error texts) can neither break an entry into forged
// ones nor steer a terminal.
void listenerLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text with each control character (below 0x20, and 0x7F) as "\xNN",
// except a line end at its very end.
std::string escapeControlCharacters(const char* text);
// Formats one entry (prefix, message, line end) into text; the date and time
// are given so that tests can check the layout.
std::string formatListenerEntry(int level, const char* message, int month, int day, int year, int hour, int minute,
                                int second);

// LOGLEVEL: the text is read as an integer with a base prefix (0x hex, a
// leading 0 octal, else decimal).
void setLogLevel(const char* text);
// LOGFILE: opens the file for appending (created when missing); an equal
// name does nothing; a file that cannot be opened keeps the old destination.
void setLogFile(const char* name);
int listenerLogLevel();
// The current log file name, or null when logging goes to standard error.
const char* listenerLogFile();
// Back to the start state: level 0, standard error.
void resetListenerLog();

// Catches the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on an
// alternate stack: the entry "An unhandled exception was encountered.
// Exiting." is written at level 0 (without date: nothing that is unsafe in
// a signal handler runs) and the process ends with exit code -1.
void installListenerCrashHandlers();

// Reads an integer with a C base prefix ("0x1F", "017", "42", "-3"); stops
// at the first character that is not a digit of the base; 0 when none.
long parseBasePrefixed(const char* text);

// The impossible-state path: logs "lmassertion (%s) failed in %s line %i."
// at level 0 and ends the process with exit code -1.
[[noreturn]] void listenerAssertFailed(const char* expression, const char* file, int line);
#define listenerAssert(expr) ((expr) ? (void)0 : listenerAssertFailed(#expr, __FILE__, __LINE__))
