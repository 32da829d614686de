// Crash reports: a child process crashes in the ways a program does and
// leaves its report; the next start finds it once.
#include "shell/CrashReport.h"

#include "TestFolders.h"
#include "kw/kwFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace inkora;
using testing_support::TempFolder;

namespace {

std::string Read(const std::string& path) {
    std::string text;
    kw::readWholeFile(path, text);
    return text;
}

// The report folders (".new" ones) of a folder.
std::vector<std::string> NewReports(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".new") found.push_back(entry.path().string());
    return found;
}

// Calls itself until the stack is gone (the limit is never reached).
volatile int g_recursionLimit = 1 << 30;
int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth >= g_recursionLimit) return frame[0];
    return Recurse(depth + 1) + frame[0];
}

enum class TCrash { NullWrite, Abort, StackOverflow, UncaughtException, FloatingPoint };

// Runs a child that installs the reporter and crashes; its wait status.
int CrashChild(const TCrashReportSettings& settings, TCrash crash) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!InstallCrashReporter(settings)) _exit(3);
        SetCrashActionStack({"FileSave", "EditCopy"});
        SetCrashActionStack({"FileOpen", "FileSave", "EditCopy"});
        switch (crash) {
            case TCrash::NullWrite: {
                // An address the compiler cannot know to be null.
                volatile uintptr_t nowhere = 16;
                *reinterpret_cast<volatile int*>(uintptr_t(nowhere)) = 1;
                break;
            }
            case TCrash::Abort: std::abort();
            case TCrash::StackOverflow: Recurse(0); break;
            case TCrash::UncaughtException:
                // As the runtime ends a program whose exception nobody caught
                // (a plain throw here would reach the test framework's handler).
                try {
                    throw std::runtime_error("nobody caught me");
                } catch (...) {
                    std::terminate();
                }
            case TCrash::FloatingPoint: std::raise(SIGFPE); break;
        }
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

TEST(CrashReport, ACrashLeavesAReportWithTheActionStackAndTheAttachedFiles) {
    TempFolder folder;
    kw::writeFileReplacing(folder / "InkoraLM.options", std::string("TPF0\x00\x01options", 14));
    kw::writeFileReplacing(folder / "InkoraLM.genops", "genops");
    TCrashReportSettings settings;
    settings.Folder = folder / "Graveyard";
    settings.AttachedFiles = {folder / "InkoraLM.options", folder / "InkoraLM.visparm", folder / "InkoraLM.genops"};
    settings.Version = "1.2.3.0";

    struct Case {
        TCrash crash;
        int signal;
        const char* cause;
    } cases[] = {
        {TCrash::NullWrite, SIGSEGV, "Cause: Signal 11 SIGSEGV (invalid memory reference)"},
        {TCrash::Abort, SIGABRT, "Cause: Signal 6 SIGABRT (aborted)"},
        {TCrash::StackOverflow, SIGSEGV, "Cause: Signal 11 SIGSEGV"},
        {TCrash::UncaughtException, SIGABRT, "Cause: Uncaught exception: nobody caught me"},
        {TCrash::FloatingPoint, SIGFPE, "Cause: Signal 8 SIGFPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        std::filesystem::remove_all(settings.Folder);
        int status = CrashChild(settings, c.crash);
        // The program still ends by its signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::vector<std::string> reports = NewReports(settings.Folder);
        ASSERT_EQ(reports.size(), 1u);  // one report, also when abort follows the exception
        const std::string report = Read(reports[0] + "/report.txt");
        EXPECT_EQ(report.rfind("InkoraLM crash report\nVersion: 1.2.3.0\n", 0), 0u) << report;
        EXPECT_NE(report.find(c.cause), std::string::npos) << report;
        EXPECT_NE(report.find("[Custom Data]\nAction Stack 0=FileOpen\nAction Stack 1=FileSave\nAction Stack 2=EditCopy\n"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("[Call Stack]\n"), std::string::npos);
        EXPECT_NE(report.find("[Attached Files]\nInkoraLM.options\nInkoraLM.genops\n"), std::string::npos) << report;
        EXPECT_EQ(Read(reports[0] + "/InkoraLM.options"), Read(folder / "InkoraLM.options"));
        EXPECT_FALSE(kw::pathExists(reports[0] + "/InkoraLM.visparm"));
        // Private to the user.
        struct stat info = {};
        ASSERT_EQ(::stat((reports[0] + "/report.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(reports[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(CrashReport, SettingsThatDoNotFitAreRefused) {
    TempFolder folder;
    TCrashReportSettings settings;
    EXPECT_FALSE(InstallCrashReporter(settings));  // no folder
    settings.Folder = folder / "Graveyard";
    settings.AttachedFiles.assign(CRASH_MAX_ATTACHMENTS + 1, folder / "x");
    EXPECT_FALSE(InstallCrashReporter(settings));
    settings.AttachedFiles = {std::string(5000, 'a')};
    EXPECT_FALSE(InstallCrashReporter(settings));
    EXPECT_FALSE(CrashReporterInstalled());
    EXPECT_EQ(WriteExceptionReport("not installed"), "");
}

TEST(CrashReport, AnExceptionReportLeavesTheProgramRunningAndItsHandlersAsTheyWere) {
    TempFolder folder;
    struct sigaction before = {};
    sigaction(SIGSEGV, nullptr, &before);
    std::terminate_handler terminateBefore = std::get_terminate();
    TCrashReportSettings settings;
    settings.Folder = folder / "Graveyard";
    ASSERT_TRUE(InstallCrashReporter(settings));
    SetCrashActionStack({"actAbortError"});
    const std::string first = WriteExceptionReport("Abort Error");
    const std::string second = WriteExceptionReport("Abort Error");
    UninstallCrashReporter();
    struct sigaction after = {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(std::get_terminate(), terminateBefore);

    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);  // the same second: a numbered second folder
    EXPECT_NE(Read(first + "/report.txt").find("Cause: Exception: Abort Error\n\n[Custom Data]\nAction Stack 0=actAbortError\n"),
              std::string::npos);

    // The next start takes them once, oldest first, without ".new".
    std::vector<std::string> taken = TakeNewCrashReports(settings.Folder);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0] + ".new", first);
    EXPECT_TRUE(kw::fileExists(taken[0] + "/report.txt"));
    EXPECT_TRUE(TakeNewCrashReports(settings.Folder).empty());
    const std::string message = CrashReportMessage(taken);
    EXPECT_EQ(message.rfind("InkoraLM ended unexpectedly. Crash reports were saved in:\r\n\r\n" + taken[0] + "\r\n" + taken[1], 0),
              0u)
        << message;
    EXPECT_EQ(CrashReportMessage({}), "");
    EXPECT_TRUE(TakeNewCrashReports(folder / "nowhere").empty());
}
