// The program log: switches, sections, line format, threads and unwritable folders.
#include "TestFolders.h"

#include "shell/LoggerUnit.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;

namespace {

class ProgramLog : public ::testing::Test {
protected:
    void SetUp() override { ResetLoggerForTesting(); }
    void TearDown() override { ResetLoggerForTesting(); }

    // The log's lines without their time stamps.
    std::vector<std::string> LinesOf(const std::string& file) {
        std::vector<std::string> lines;
        std::string text = ReadFile(file);
        static const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF";
            if (end == std::string::npos) break;
            lines.push_back(std::regex_replace(text.substr(start, end - start), stamp, "[T] "));
            start = end + 2;
        }
        return lines;
    }

    TempFolder folder;
};

TEST_F(ProgramLog, LineFormat) {
    kw::TDateTime when = kw::EncodeDateTime(2024, 3, 4, 5, 6, 7);
    EXPECT_EQ(FormatLogLine("Project", "Open File CommandLine: /tmp/a.lms", when),
              "::Project:: [2024-03-04 05:06:07] Open File CommandLine: /tmp/a.lms\r\n");
    EXPECT_EQ(FormatLogLine("", "no section", when), "[2024-03-04 05:06:07] no section\r\n");
}

TEST_F(ProgramLog, OnlyEnabledSectionsAreWritten) {
    std::string file = folder / "ik.log";
    InitLoggerFromCommandLine({"a.lms", "-logfile:" + file, "/LOGSECTIONS:project,DDEModule"});
    EXPECT_TRUE(IsLoggingEnabled());
    EXPECT_EQ(GetLogFolder(), folder.Path() + "/");
    EXPECT_EQ(GetLogFileName(), "ik.log");
    LogMessage(LOG_PROJECT, "Open File CommandLine: a.lms");
    LogMessage(LOG_MAIN_FORM, "not enabled");
    LogMessage(LOG_DDE_MODULE, "DDE Execute Macro: [open(\"b.lms\")]");
    LogMessage("", "an empty section is not enabled");
    EXPECT_EQ(LinesOf(file), (std::vector<std::string>{"::Project:: [T] Open File CommandLine: a.lms",
                                                       "::DDEModule:: [T] DDE Execute Macro: [open(\"b.lms\")]"}));
    SetLogSections("\"\",Project");
    LogMessage("", "now it is");
    EXPECT_EQ(LinesOf(file).back(), "[T] now it is");
}

TEST_F(ProgramLog, SwitchesAndDefaults) {
    InitLoggerFromCommandLine({"-LogSections:Project"});  // without LogFile: ignored
    EXPECT_FALSE(IsLoggingEnabled());
    EXPECT_FALSE(IsLogSectionEnabled("Project"));
    SetLogFile("   ");
    EXPECT_FALSE(IsLoggingEnabled());
    SetLogFile("inkora.log");  // no folder part: the program folder
    EXPECT_TRUE(IsLoggingEnabled());
    EXPECT_EQ(GetLogFolder(), kw::GetAppPath());
    SetLogFile(" " + (folder / "x.log") + " ");
    EXPECT_EQ(GetLogFolder(), folder.Path() + "/");
    SetLogFile("");
    EXPECT_FALSE(IsLoggingEnabled());
    EXPECT_EQ(GetLogFileName(), "x.log");  // turning off keeps the old name
}

TEST_F(ProgramLog, ALogInAFolderThatCannotBeWrittenTurnsLoggingOff) {
    SetLogFile(folder / "missing/ik.log");
    SetLogSections("Project");
    LogMessage(LOG_PROJECT, "lost");
    EXPECT_FALSE(IsLoggingEnabled());
    EXPECT_FALSE(kw::pathExists(folder / "missing"));
    testing_support::WriteFile(folder / "plain", "x");
    SetLogFile(folder / "plain/ik.log");
    LogMessage(LOG_PROJECT, "lost too");
    EXPECT_FALSE(IsLoggingEnabled());
}

TEST_F(ProgramLog, LinesFromEightThreadsNeverInterleave) {
    std::string file = folder / "threads.log";
    SetLogFile(file);
    SetLogSections("LMSyntax,LMDebugger,Project");
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const char* section = t % 2 == 0 ? LOG_LM_SYNTAX : LOG_LM_DEBUGGER;
            // Long, distinct lines make a torn write visible.
            std::string filler(200 + t * 37, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                LogMessage(section, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + filler);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::string> lines = LinesOf(file);
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    std::set<std::string> seen;
    static const std::regex shape(R"(::(LMSyntax|LMDebugger):: \[T\] thread (\d) line (\d+) ([a-h]+))");
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line.substr(0, 80);
        int t = std::stoi(match[2]);
        EXPECT_EQ(match[4].str(), std::string(200 + t * 37, char('a' + t)));
        EXPECT_EQ(match[1].str(), t % 2 == 0 ? "LMSyntax" : "LMDebugger");
        seen.insert(match[2].str() + "/" + match[3].str());
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

}  // namespace
