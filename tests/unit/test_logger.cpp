#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "testhooks.h"
#include "utils.h"

#include "file_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool fixedClock(struct tm* out) {
    *out = tm{};
    out->tm_year = 2024 - 1900;
    out->tm_mon = 2;
    out->tm_mday = 4;
    out->tm_hour = 5;
    out->tm_min = 6;
    out->tm_sec = 7;
    return true;
}

// The program line the prefix shows.
std::string s_programName = "INVOICE";
int s_lineNumber = 100;
bool s_lineCurrent = true;

bool currentProgramLine(char* name, int nameSize, int* line) {
    if (!s_lineCurrent) return false;
    std::snprintf(name, static_cast<size_t>(nameSize), "%s", s_programName.c_str());
    *line = s_lineNumber;
    return true;
}

struct DebugCall {
    int sender;
    int level;
    std::string text;
};
std::vector<DebugCall> s_debugCalls;

class Logging : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/lm_logger_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        folder = dir;
        path = folder + "/lm.log";
        setLogClockForTest(fixedClock);
        setSessionLoginName("jones");
        setSessionWsid(12, 1);
        s_programName = "INVOICE";
        s_lineNumber = 100;
        s_lineCurrent = true;
        setLogProgramLineHook(currentProgramLine);
        s_debugCalls.clear();
        ASSERT_EQ(setLogging(6, path.c_str()), 0);
        clear();
    }
    void TearDown() override {
        setLogging(0, path.c_str());
        closeLogFile();
        setDebugMessageLogHook(nullptr);
        setLogProgramLineHook(nullptr);
        setLogClockForTest(nullptr);
        setSessionLoginName("");
        setSessionWsid(0, 0);
        std::string remove = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(remove.c_str()), 0);
    }
    void clear() { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }
    std::string logged() { return readFileText(path); }
    std::string prefix(int level) {
        char buffer[LOG_PREFIX_SIZE];
        int length = formatLogPrefix(buffer, level);
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer));
        return buffer;
    }
    std::string lastMessage() {
        char buffer[LOG_LAST_MESSAGE_SIZE + 10];
        getLastLogMessage(buffer, sizeof buffer);
        return buffer;
    }

    std::string folder;
    std::string path;
};

const char* const kInvoicePrefix =
    "(6) 03/04/2024 05:06:07      jones Wsid: 121          INVOICE Line:00100\n";

}  // namespace

TEST_F(Logging, EntryIsPrefixLineThenMessageLine) {
    logMessage(6, "Loading %s", "INVOICE");
    EXPECT_EQ(logged(), std::string(kInvoicePrefix) + "Loading INVOICE\n");
}

TEST_F(Logging, PrefixFields) {
    EXPECT_EQ(prefix(6), kInvoicePrefix);
    EXPECT_EQ(prefix(10), "(10)03/04/2024 05:06:07      jones Wsid: 121          INVOICE Line:00100\n");

    s_programName = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(prefix(0), "(0) 03/04/2024 05:06:07      jones Wsid: 121 EFGHIJKLMNOPQRST Line:00100\n");
    s_programName = "\xEFlibrary";
    EXPECT_EQ(prefix(0), "(0) 03/04/2024 05:06:07      jones Wsid: 121                  Line:00100\n");
    s_lineCurrent = false;
    EXPECT_EQ(prefix(2), "(2) 03/04/2024 05:06:07      jones Wsid: 121                  Line:     \n");

    setSessionWsid(123, 2);
    setSessionLoginName("");
    EXPECT_EQ(prefix(2), "(2) 03/04/2024 05:06:07            Wsid:1232                  Line:     \n");
    setSessionWsid(0, 0);
    EXPECT_EQ(prefix(2), "(2) 03/04/2024 05:06:07            Wsid:                      Line:     \n");

    // A long login name cannot join the prefix and message lines.
    setSessionLoginName(std::string(79, 'n').c_str());
    std::string longName = prefix(2);
    EXPECT_EQ(longName.back(), '\n');
    EXPECT_EQ(longName.find('\n'), longName.size() - 1);
}

TEST_F(Logging, LevelFiltersAndRawLevels) {
    logMessage(8, "detail");
    EXPECT_EQ(logged(), "");
    ASSERT_EQ(setLogging(20, path.c_str()), 0);
    clear();
    logMessage(15, "raw %d", 1);
    logMessage(16, "|more");
    logMessage(21, "dropped");
    EXPECT_EQ(logged(), "raw 1|more");
}

TEST_F(Logging, LastMessageAndDebuggerSeeUnwrittenMessages) {
    setDebugMessageLogHook([](int sender, int level, const char* text) {
        s_debugCalls.push_back({sender, level, text});
    });
    logMessage(8, "hidden %s", "detail");
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(lastMessage(), "hidden detail");
    ASSERT_EQ(s_debugCalls.size(), 1u);
    EXPECT_EQ(s_debugCalls[0].sender, 1);
    EXPECT_EQ(s_debugCalls[0].level, 8);
    EXPECT_EQ(s_debugCalls[0].text, "hidden detail");

    logMessage(2, "Command LIST done");
    logMessage(14, "level fourteen");
    logMessage(20, "raw level");
    EXPECT_EQ(lastMessage(), "hidden detail");
    EXPECT_EQ(s_debugCalls.size(), 4u);

    logMessage(13, "%s", std::string(600, 'm').c_str());
    EXPECT_EQ(lastMessage(), std::string(499, 'm'));
}

TEST_F(Logging, LoggingFromInsideLoggingIsDropped) {
    setDebugMessageLogHook([](int, int level, const char* text) {
        s_debugCalls.push_back({1, level, text});
        logMessage(0, "from the hook");
    });
    logMessage(6, "outer");
    EXPECT_EQ(logged(), std::string(kInvoicePrefix) + "outer\n");
    EXPECT_EQ(s_debugCalls.size(), 1u);
}

TEST_F(Logging, CallerErrorStateIsKept) {
    setLmError(4152);
    errno = EACCES;
    logMessage(6, "with an error pending");
    EXPECT_EQ(getLastErrorSlot(), LM_ERROR_FLAG | 4152u);
    EXPECT_EQ(errno, EACCES);

    // An operating-system error in the slot is kept as it is, unmapped.
    setSystemError(ENOENT);
    errno = EINTR;
    logMessage(0, "again");
    EXPECT_EQ(getLastErrorSlot(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(errno, EINTR);
}

TEST_F(Logging, LongMessageIsCutWithItsLineEnd) {
    logMessage(6, "%s", std::string(6000, 'x').c_str());
    std::string entry = logged();
    EXPECT_EQ(entry.size(), static_cast<size_t>(LOG_ENTRY_SIZE - 1));
    EXPECT_EQ(entry.back(), '\n');
    EXPECT_EQ(entry.compare(0, std::strlen(kInvoicePrefix), kInvoicePrefix), 0);
}

TEST_F(Logging, SystemErrorLineCarriesBothNumbers) {
    rememberSystemError(SYSERR_KIND_OS, ENOENT);
    setLmError(4152);
    logSystemError(0, "open of %s failed", "x.dat");
    char systemText[200];
    systemErrorText(ENOENT, systemText, sizeof systemText);
    EXPECT_EQ(logged(), std::string(kInvoicePrefix).replace(1, 1, "0") +
                            "open of x.dat failed with LM error 4152 and system error 2 (" + systemText + ")\n");
}

TEST_F(Logging, SameFileKeepsTheFileAndWritesOnlyALowerLevel) {
    EXPECT_EQ(setLogging(6, path.c_str()), 0);
    EXPECT_EQ(setLogging(8, path.c_str()), 0);  // a higher level applies at once, silently
    EXPECT_EQ(getLogLevel(), 8);
    EXPECT_EQ(logged(), "");
    EXPECT_EQ(setLogging(2, path.c_str()), 0);
    EXPECT_EQ(getLogLevel(), 2);
    EXPECT_EQ(logged(),
              std::string(kInvoicePrefix) + "Setting logging to log file " + path + " log level 2.\n");
    EXPECT_STREQ(getLogFilePath(), path.c_str());
}

TEST_F(Logging, FileThatCannotBeOpenedKeepsThePreviousOne) {
    std::string bad = folder + "/missing/dir/lm.log";
    EXPECT_NE(setLogging(6, bad.c_str()), 0);
    EXPECT_STREQ(getLogFilePath(), path.c_str());
    logMessage(6, "still here");
    std::string text = logged();
    EXPECT_NE(text.find("Setting logging to log file " + bad + " log level 6."), std::string::npos);
    EXPECT_NE(text.find("failed open of log file " + bad), std::string::npos);
    EXPECT_NE(text.find("still here"), std::string::npos);
    EXPECT_EQ(openLogFile(""), -1);
}

TEST_F(Logging, NewFileGetsTheSettingLineAndLaterEntries) {
    logMessage(6, "first");
    std::string second = folder + "/second.log";
    ASSERT_EQ(setLogging(6, second.c_str()), 0);
    logMessage(6, "second");
    std::string setting = "Setting logging to log file " + second + " log level 6.";
    EXPECT_NE(logged().find(setting), std::string::npos);
    EXPECT_EQ(logged().find("second\n"), std::string::npos);
    EXPECT_EQ(readFileText(second),
              std::string(kInvoicePrefix) + setting + "\n" + kInvoicePrefix + "second\n");

    // Back to the first file: entries are appended to what it holds.
    ASSERT_EQ(setLogging(6, path.c_str()), 0);
    logMessage(6, "third");
    std::string first = logged();
    EXPECT_EQ(first.find(std::string(kInvoicePrefix) + "first\n"), 0u);
    EXPECT_NE(first.find("third\n"), std::string::npos);
}

TEST_F(Logging, ConcurrentWritersKeepEntriesWhole) {
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int m = 0; m < kMessages; ++m) logMessage(6, "thread %d message %d", t, m);
        });
    for (auto& thread : threads) thread.join();

    std::istringstream lines(logged());
    std::string line;
    int entries = 0;
    std::vector<int> next(kThreads, 0);
    while (std::getline(lines, line)) {
        ASSERT_EQ(line + "\n", kInvoicePrefix);
        ASSERT_TRUE(std::getline(lines, line));
        int t = -1, m = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d", &t, &m), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(m, next[t]++);  // each thread's entries in its own order
        ++entries;
    }
    EXPECT_EQ(entries, kThreads * kMessages);
}

TEST(LogFormatting, BoundedFormattingAlwaysTerminates) {
    struct Case {
        int length;
        const char* expected;
        int result;
    } cases[] = {{5, "abcd", 4}, {1, "", 0}, {20, "abcdefg", 7}};
    for (const Case& c : cases) {
        char buffer[20];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(formatBounded(c.length, buffer, "%s", "abcdefg"), c.result);
        EXPECT_STREQ(buffer, c.expected);
    }
    char timestamp[32];
    setLogClockForTest(fixedClock);
    EXPECT_EQ(formatLogTimestamp(timestamp, sizeof timestamp), 20);
    EXPECT_STREQ(timestamp, "03/04/2024 05:06:07 ");
    setLogClockForTest(nullptr);
}
