// Crash reports: what the editor leaves behind when it fails.
//
// InstallCrashReporter sets handlers for the signals of a crash (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, on a stack of their own so that a stack
// overflow is reported too) and for std::terminate (an exception nothing
// caught). A report is a folder "InkoraLM-<seconds since 1970>-<pid>.new" in
// the report folder (the data folder's "Graveyard"), private to the user:
// "report.txt" (the program's version, the cause, the custom data with the
// action stack as "Action Stack <n>=<name>" lines, newest first, and the
// call stack) and copies of the attached files. The handlers write it with
// system calls only (no allocation, no locks), then the signal takes its
// default course, so the program still ends as it would have.
//
// WriteExceptionReport writes the same report for a failure the program
// survives (an unexpected exception that reached a command).
//
// At the next start TakeNewCrashReports finds the reports not yet shown,
// drops their ".new" and returns them; CrashReportMessage is what the user
// is told about them.
#pragma once

#include <string>
#include <vector>

namespace inkora {

struct TCrashReportSettings {
    std::string Folder;                      // where the reports go (made when missing)
    std::vector<std::string> AttachedFiles;  // copied into each report (missing ones left out)
    std::string Version;                     // the program's version text
};

// At most this many attached files, and this much of each, are taken.
constexpr size_t CRASH_MAX_ATTACHMENTS = 8;
constexpr size_t CRASH_MAX_ATTACHMENT_BYTES = size_t(16) << 20;

// The editor's settings: the data folder's "Graveyard", the option files
// InkoraLM.options, .visparm, .desktop, .actbindings and .genops attached.
TCrashReportSettings EditorCrashReportSettings(const std::string& version);

// Installs the handlers (again: the settings are replaced). False when a
// setting does not fit the handlers' fixed buffers (nothing installed).
bool InstallCrashReporter(const TCrashReportSettings& settings);
// Puts the handlers that were there before back.
void UninstallCrashReporter();
bool CrashReporterInstalled();

// The action stack the reports carry, newest first (the last 25 are kept).
void SetCrashActionStack(const std::vector<std::string>& names);

// Writes a report now, with the cause "Exception: " and the message; the
// report's folder, or empty when the reporter is not installed or the
// report could not be written.
std::string WriteExceptionReport(const std::string& message);

// The reports of folder not shown yet, oldest first, as their folders
// without ".new" (they are renamed so).
std::vector<std::string> TakeNewCrashReports(const std::string& folder);

// The start-up message about the reports.
std::string CrashReportMessage(const std::vector<std::string>& reports);

}  // namespace inkora
