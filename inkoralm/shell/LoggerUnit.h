// The program log: diagnostic lines by named sections, written only when the
// command line (or the user) names a log file, and only for enabled sections.
// Any thread may log.
//
// Log line: "::" section ":: " (when the section is not empty), then
// "[yyyy-mm-dd hh:nn:ss] " and the text, ended by CR LF.
//
// Invariants:
// 1. LogLock guards the enabled flag, folder and file name, and every write;
//    SectionsLock (readers/writer) guards the section list. The order is
//    always LogLock before SectionsLock.
// 2. Each line is opened, appended with one write to a file opened with
//    O_APPEND, and closed: nothing is buffered and lines from different
//    threads never interleave.
// 3. A log file that cannot be opened (a missing or unwritable folder) turns
//    logging off; the caller sees no error.
// 4. A log call made while the same thread is already logging is dropped.
#pragma once

#include "kw/kwDateTime.h"

#include <string>
#include <vector>

namespace inkora {

// Section names used by the editor.
constexpr const char* LOG_PROJECT = "Project";
constexpr const char* LOG_MAIN_FORM = "MainForm";
constexpr const char* LOG_GENERAL_DATA_MODULE = "GeneralDataModule";
constexpr const char* LOG_LM_DEBUGGER = "LMDebugger";
constexpr const char* LOG_LM_SYNTAX = "LMSyntax";
constexpr const char* LOG_DDE_MODULE = "DDEModule";

// Reads the "LogFile:" and "LogSections:" switches (prefix "-" or "/", case
// ignored) of the program arguments; LogSections counts only when a log file
// was named.
void InitLoggerFromCommandLine(const std::vector<std::string>& arguments);

// Logging is on exactly when the trimmed path is not empty; an empty path
// turns it off and keeps the old folder and name.
void SetLogFile(const std::string& path);
bool IsLoggingEnabled();
// The log folder, or the program folder when none was given; trailing slash.
std::string GetLogFolder();
std::string GetLogFileName();
// The section list becomes the items of a comma text (commas or blanks
// separate; double quotes around an item that holds either).
void SetLogSections(const std::string& commaText);
bool IsLogSectionEnabled(const std::string& section);
void LogMessage(const std::string& section, const std::string& text);

// One log line as written (with its CR LF).
std::string FormatLogLine(const std::string& section, const std::string& text, kw::TDateTime when);

#ifdef LM_TEST_HOOKS
// Back to the state before initialisation (logging off, no sections).
void ResetLoggerForTesting();
#endif

}  // namespace inkora
