#include "common.h"
#include "file_os.h"
#include "lmsync.h"
#include "logger.h"

#include "file_text.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs body in a forked child whose log goes to a fresh file at the given
// level; returns the child's exit code (-signal when a signal ended it) and
// the log's text.
struct ChildResult {
    int exitCode;
    std::string log;
};

ChildResult runInChild(int logLevel, const std::function<void()>& body) {
    char dir[] = "/tmp/lm_common_XXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    std::string logPath = std::string(dir) + "/child.log";
    std::fflush(nullptr);  // the child must not repeat buffered output
    pid_t pid = ::fork();
    if (pid == 0) {
        if (setLogging(logLevel, logPath.c_str()) != 0) ::_exit(90);
        body();
        ::_exit(91);  // the body was expected to end the process
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), readFileText(logPath)};
    ::unlink(logPath.c_str());
    ::rmdir(dir);
    return result;
}

std::string errorText(int code, int maxLength = 400) {
    std::vector<char> buffer(static_cast<size_t>(maxLength > 0 ? maxLength : 1), '#');
    int length = getErrorText(code, buffer.data(), maxLength);
    if (maxLength <= 0) return std::string(buffer.data(), 1);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer.data()));
    return buffer.data();
}

}  // namespace

// ---------------------------------------------------------------------------
// Error slot and texts

TEST(LastErrorSlot, CarriesLumoraNumberWithFlag) {
    setLmError(4270);
    EXPECT_EQ(getLastErrorSlot(), LM_ERROR_FLAG | 4270u);
    EXPECT_EQ(getLmError(), 4270);
}

TEST(ErrorText, TextsOfTheTableAndTheFamilies) {
    const std::string deprecatedTail =
        " - This error should never occur in current versions of LM.  This description is for historic "
        "purposes only.";
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {9000, "out of memmory"},
        {0, "successful completion no error"},
        {4205, "access is denied"},
        {4340, "unknown curl errorr see SYSERR$ function"},
        {873,
         "invalid attempt to split array variable with grid, list  or other control using multiple values"},
        {930, "INPUT FIELDS \"...RANGE\" bad range variables"},
        {4207, "DEPRECATED ERROR: DOS/Windows/Novell error 7" + deprecatedTail},
        {4200, "DEPRECATED ERROR: DOS/Windows/Novell error 0" + deprecatedTail},
        {4310, "DEPRECATED ERROR: DOS/Windows/Novell error 110 or Unix/Xenix error 10" + deprecatedTail},
        {4300, "shell call return value"},
        {59, "DEPRECATED ERROR: attempt to rewrite over key field" + deprecatedTail},
        {10006, "INTERNAL ERROR: does not fit in ENV buffer - This error should never occur."},
        {9501,
         "DEVELOPMENT ERROR: invalid FILTER field specification - This error has recently been added and the "
         "final error code has not been assigned yet.  This error code will change."},
        {-5, "Unknown LM error code -5."},
        {1, "Unknown LM error code 1."},
        {4400, "Unknown LM error code 4400."},
        {4199, "Unknown LM error code 4199."},
        {INT_MIN, "Unknown LM error code -2147483648."},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(c.code), c.text) << c.code;
}

TEST(ErrorText, CutToMaxLengthMinusOne) {
    struct Case {
        int code;
        int maxLength;
        std::string text;
    } cases[] = {
        {9000, 10, "out of me"},      {4207, 10, "DEPRECATE"}, {-5, 10, "Unknown L"},
        {9000, 15, "out of memmory"}, {9000, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(c.code, c.maxLength), c.text) << c.code;
    // No room at all: nothing is written.
    EXPECT_EQ(errorText(9000, 0), "#");
}

TEST(TextHelpers, ParseDecimalAndSkipBlanks) {
    struct Case {
        const char* text;
        int digits;
        int value;
    } cases[] = {
        {"123abc", 3, 123},
        {"", 0, 0},
        {"-5", 0, 0},
        {"2147483647", 10, INT_MAX},
        {"99999999999999", 14, INT_MAX},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(parseDecimal(c.text, &value), c.digits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_STREQ(skipBlanks(" \t x "), "x ");
    EXPECT_STREQ(skipBlanks("\n x"), "\n x");
}

// ---------------------------------------------------------------------------
// Assertions and the fatal path

TEST(FatalPath, AssertionWhileSuppressedIsLoggedAndReturnsThenNextEndsProcess) {
    ChildResult child = runInChild(8, [] {
        g_suppressFatalErrors = 1;
        lmassert(1 + 1 == 3);
        logMessage(0, "after the first assertion");
        lmassert(2 + 2 == 5);
    });
    EXPECT_EQ(child.exitCode, 255);
    EXPECT_NE(child.log.find("Fatal error ignored - message: lmassertion (1 + 1 == 3) failed in "),
              std::string::npos)
        << child.log;
    EXPECT_NE(child.log.find("after the first assertion"), std::string::npos);
    EXPECT_NE(child.log.find("Fatal exit called with exit code -1."), std::string::npos);
    EXPECT_EQ(child.log.find("2 + 2 == 5"), std::string::npos)
        << "second assertion must not reach fatalError";
}

TEST(FatalPath, AssertionEndsProcessThroughFatalError) {
    ChildResult child = runInChild(0, [] { lmassert(sizeof(int) == 1); });
    EXPECT_EQ(child.exitCode, 255);
    EXPECT_NE(child.log.find("Fatal error called with message: lmassertion (sizeof(int) == 1) failed in "),
              std::string::npos)
        << child.log;
    EXPECT_NE(child.log.find("test_common.cpp line "), std::string::npos);
}

TEST(FatalPath, ExitCodeIsTakenModulo256AndSecondFatalErrorEndsAtOnce) {
    EXPECT_EQ(runInChild(0, [] { fatalError("Invalid action code", 99); }).exitCode, 99);
    EXPECT_EQ(runInChild(0, [] { fatalError("big", 0x1FF); }).exitCode, 255);

    // A fatal error raised while one without retry is under way.
    ChildResult nested = runInChild(8, [] {
        setFatalErrorHandler([](const char*, int, bool) { return fatalError("inside", 7); });
        fatalError("outer", 5);
    });
    EXPECT_EQ(nested.exitCode, 255);
    EXPECT_NE(nested.log.find("Fatal error called with message: inside"), std::string::npos);
    EXPECT_NE(nested.log.find("Fatal exit called with exit code -1."), std::string::npos);
}

TEST(FatalPath, RetryAnsweredLeavesNoFatalErrorUnderWay) {
    int calls = 0;
    static int* s_calls;
    s_calls = &calls;
    setFatalErrorHandler([](const char*, int, bool retry) {
        ++*s_calls;
        return retry ? 1 : 0;
    });
    EXPECT_EQ(fatalError("retry me", 5, true), 1);
    EXPECT_FALSE(g_inFatalError);
    EXPECT_EQ(fatalError("again", 5, true), 1);
    EXPECT_EQ(calls, 2);
    setFatalErrorHandler(nullptr);
}

TEST(FatalPath, WaitOutsideItsRangeIsAnAssertion) {
    ChildResult child = runInChild(0, [] { sleepMicroseconds(100001); });
    EXPECT_EQ(child.exitCode, 255);
    EXPECT_NE(child.log.find("lmassertion (BETWEEN(0, 100000, microSeconds)) failed in "), std::string::npos)
        << child.log;
    EXPECT_EQ(runInChild(0, [] { sleepMicroseconds(-1); }).exitCode, 255);
}

// ---------------------------------------------------------------------------
// Crash reports

namespace {

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char frame[2048];
    frame[0] = static_cast<char>(depth);
    if (depth == INT_MAX) return 0;  // never reached: the stack ends first
    int result = recurseForever(depth + 1) + frame[0];
    frame[1] = static_cast<char>(result);
    return result + frame[1];
}

void writeToProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

}  // namespace

TEST(CrashReport, FatalSignalsAreReportedWithExceptionCodesAndExit255) {
    struct Case {
        const char* name;
        void (*crash)();
        const char* code;
    } cases[] = {
        {"access violation", writeToProtectedPage, "c0000005"},
        {"divide", [] { ::raise(SIGFPE); }, "c0000094"},
        {"illegal instruction", [] { __builtin_trap(); }, "c000001d"},
        {"stack overflow", [] { recurseForever(0); }, "c00000fd"},
        {"stack overflow on another thread",
         [] {
             std::thread other([] {
                 installCrashAltStack();
                 recurseForever(0);
             });
             other.join();
         },
         "c00000fd"},
        {"abort", [] { std::abort(); }, "40000015"},
    };
    for (const Case& c : cases) {
        ChildResult child = runInChild(0, [&c] {
            ASSERT_EQ(installCrashHandlers(), 0);
            c.crash();
        });
        EXPECT_EQ(child.exitCode, 255) << c.name << "\n" << child.log;
        std::string message = std::string("An unhandled exception ") + c.code +
                              " was encountered.  Lumora! will now terminate.";
        EXPECT_NE(child.log.find("An unhandled exception has occurred"), std::string::npos) << c.name;
        EXPECT_NE(child.log.find("Fatal error called with message: " + message), std::string::npos)
            << c.name << "\n"
            << child.log;
    }
}

TEST(CrashReport, NamesTheApplicationAndEndsAtOnceAfterAnAssertion) {
    ChildResult named = runInChild(0, [] {
        setApplicationName("Payroll");
        installCrashHandlers();
        writeToProtectedPage();
    });
    EXPECT_EQ(named.exitCode, 255);
    EXPECT_NE(named.log.find("An unhandled exception c0000005 was encountered.  Payroll will now terminate."),
              std::string::npos)
        << named.log;

    // After an ignored assertion a crash does not reach fatalError again.
    ChildResult afterAssertion = runInChild(8, [] {
        installCrashHandlers();
        g_suppressFatalErrors = 1;
        lmassert(false);
        writeToProtectedPage();
    });
    EXPECT_EQ(afterAssertion.exitCode, 255);
    EXPECT_EQ(afterAssertion.log.find("Fatal error called with message: An unhandled"), std::string::npos);
    EXPECT_NE(afterAssertion.log.find("Fatal exit called with exit code -1."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Polling waits

namespace {

struct LinkCounters {
    std::vector<int64_t> serviceTimeouts;
    std::vector<int> sleeps;
    int debugPolls = 0;
    int pendingRuns = 0;
    int idleRuns = 0;
};
LinkCounters* s_counters = nullptr;

class PollingWaits : public ::testing::Test {
  protected:
    void SetUp() override {
        s_counters = &counters;
        setServiceConnectionHook([](int64_t timeout) { s_counters->serviceTimeouts.push_back(timeout); });
        setPollDebugSocketHook([] {
            ++s_counters->debugPolls;
            return false;
        });
        setSleepHookForTest([](int ms) { s_counters->sleeps.push_back(ms); });
        g_processPendingEvents = [] { ++s_counters->pendingRuns; };
        g_processIdleEvents = [] { return ++s_counters->idleRuns * 0 + 7; };
    }
    void TearDown() override {
        setServiceConnectionHook(nullptr);
        setPollDebugSocketHook(nullptr);
        setSleepHookForTest(nullptr);
        g_processPendingEvents = nullptr;
        g_processIdleEvents = nullptr;
        g_clientServerMode = false;
        g_connectionState = 0;
        s_counters = nullptr;
    }
    LinkCounters counters;
};

}  // namespace

TEST_F(PollingWaits, ClientServerRoundsServeTheLinkInPieces) {
    struct Case {
        const char* name;
        std::function<void()> wait;
        std::vector<int64_t> timeouts;
        int rounds;  // debugger polls and pending-event runs
        int idle;
    } cases[] = {
        {"sleepInterruptible(25000)", [] { sleepInterruptible(25000); }, {10000, 10000, 5000}, 3, 3},
        {"sleepInterruptible(20000)", [] { sleepInterruptible(20000); }, {10000, 10000}, 2, 2},
        {"sleepInterruptible(10000)", [] { sleepInterruptible(10000); }, {10000}, 1, 1},
        {"sleepInterruptible(0)", [] { sleepInterruptible(0); }, {}, 0, 0},
        {"sleepInterruptible(-3)", [] { sleepInterruptible(-3); }, {}, 0, 0},
        {"sleepMicroseconds(0)", [] { sleepMicroseconds(0); }, {0}, 1, 0},
        {"sleepMicroseconds(700)", [] { sleepMicroseconds(700); }, {700}, 1, 1},
        {"pollEvents", [] { pollEvents(); }, {0}, 1, 0},
        {"pollWithPause", [] { EXPECT_EQ(pollWithPause(), 7); }, {100000}, 1, 1},
    };
    g_clientServerMode = true;
    for (Case& c : cases) {
        counters = LinkCounters{};
        c.wait();
        EXPECT_EQ(counters.serviceTimeouts, c.timeouts) << c.name;
        EXPECT_TRUE(counters.sleeps.empty()) << c.name;
        EXPECT_EQ(counters.debugPolls, c.rounds) << c.name;
        EXPECT_EQ(counters.pendingRuns, c.rounds) << c.name;
        EXPECT_EQ(counters.idleRuns, c.idle) << c.name;
    }
}

TEST_F(PollingWaits, InProcessOrDisconnectedRoundsSleepWholeMilliseconds) {
    struct Case {
        const char* name;
        bool clientServer;
        int connectionState;
        std::function<void()> wait;
        std::vector<int> sleeps;
        int idle;
    } cases[] = {
        {"in-process 1 us", false, 0, [] { sleepMicroseconds(1); }, {1}, 1},
        {"in-process 1001 us", false, 0, [] { sleepMicroseconds(1001); }, {2}, 1},
        {"in-process 0 us", false, 0, [] { sleepMicroseconds(0); }, {}, 0},
        {"in-process pieces", false, 0, [] { sleepInterruptible(25000); }, {10, 10, 5}, 3},
        {"in-process pause", false, 0, [] { pollWithPause(); }, {100}, 1},
        {"in-process poll", false, 0, [] { pollEvents(); }, {}, 0},
        {"reconnecting", true, 1, [] { sleepMicroseconds(5000); }, {5}, 1},
        {"failed link pause", true, 2, [] { pollWithPause(); }, {100}, 1},
    };
    for (Case& c : cases) {
        counters = LinkCounters{};
        g_clientServerMode = c.clientServer;
        g_connectionState = c.connectionState;
        c.wait();
        EXPECT_EQ(counters.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(counters.idleRuns, c.idle) << c.name;
        EXPECT_EQ(counters.pendingRuns, counters.debugPolls) << c.name;
    }
    // The in-process client is not served over the socket.
    g_clientServerMode = false;
    counters = LinkCounters{};
    pollEvents();
    EXPECT_TRUE(counters.serviceTimeouts.empty());
}

// With the client library in the process, the rounds wait on its input
// (and the debugger link) for their whole time instead of sleeping.
TEST_F(PollingWaits, StandAloneRoundsWaitOnTheInProcessClient) {
    static std::vector<int64_t> waits;
    waits.clear();
    setClientWaitHook([](int64_t timeout) { waits.push_back(timeout); });
    sleepInterruptible(25000);
    pollWithPause();
    sleepMicroseconds(0);
    EXPECT_EQ(waits, (std::vector<int64_t>{10000, 10000, 5000, 100000}));
    EXPECT_TRUE(counters.sleeps.empty());
    EXPECT_EQ(counters.pendingRuns, 5);  // every round pumps the client afterwards
    // A client of a remote runtime is served over its link, not here.
    g_clientServerMode = true;
    pollWithPause();
    EXPECT_EQ(waits.size(), 4u);
    EXPECT_EQ(counters.serviceTimeouts, (std::vector<int64_t>{100000}));
    setClientWaitHook(nullptr);
}

TEST_F(PollingWaits, PauseWithoutIdleRoutineReturnsZero) {
    g_processIdleEvents = nullptr;
    EXPECT_EQ(pollWithPause(), 0);
}

// The wait of an in-process client: it ends when its own descriptor has
// input, or as soon as the wake descriptor (the debugger link) has, and
// then polls the debugger. Waits of a minute show which one ended it.
TEST_F(PollingWaits, WaitForInputEndsOnItsInputOrTheWakeDescriptor) {
    static int s_wake = -1;
    int awaited[2], wake[2];
    ASSERT_EQ(::pipe(awaited), 0);
    ASSERT_EQ(::pipe(wake), 0);
    s_wake = wake[0];
    setWakeDescriptorHook([] { return s_wake; });
    constexpr int64_t MINUTE_US = 60000000;
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    EXPECT_FALSE(waitForInput(awaited[0], MINUTE_US));
    EXPECT_EQ(counters.debugPolls, 1);
    char byte;
    ASSERT_EQ(::read(wake[0], &byte, 1), 1);  // what the debugger poll reads
    ASSERT_EQ(::write(awaited[1], "y", 1), 1);
    EXPECT_TRUE(waitForInput(awaited[0], MINUTE_US));
    EXPECT_EQ(counters.debugPolls, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // Without input anywhere the time-out ends it.
    s_wake = -1;
    EXPECT_FALSE(waitForInput(-1, 1000));
    EXPECT_EQ(counters.debugPolls, 3);
    setWakeDescriptorHook(nullptr);
    for (int fd : {awaited[0], awaited[1], wake[0], wake[1]}) ::close(fd);
}

// ---------------------------------------------------------------------------
// Text and number helpers

TEST(TextHelpers, DecodeHexString) {
    struct Case {
        std::string hex;
        int result;
        std::string bytes;
    } cases[] = {
        {"4a1F  ", 0, "\x4A\x1F"},
        {"4A1", 410, ""},
        {"4G", 410, ""},
        {"", 0, ""},
        {"00ff", 0, std::string("\x00\xFF", 2)},
        {"4 1F", 410, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> block(sizeof(bstring) + c.hex.size());
        auto* in = reinterpret_cast<bstring*>(block.data());
        in->length = static_cast<int32_t>(c.hex.size());
        std::memcpy(in->text(), c.hex.data(), c.hex.size());
        bstring* out = nullptr;
        EXPECT_EQ(decodeHexString(in, &out), c.result) << c.hex;
        if (c.result == 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(out->text(), static_cast<size_t>(out->length)), c.bytes) << c.hex;
        } else {
            EXPECT_EQ(out, nullptr);
        }
        std::free(out);
    }
}

TEST(TextHelpers, ParseHex) {
    struct Case {
        int count;
        const char* text;
        int digits;
        int value;
    } cases[] = {
        {0, "1A2B ", 4, 0x1A2B}, {0, "1A2B", 4, 0x1A2B}, {0, "1A2B3 ", 0, 0},    {2, "1a", 0, 0},
        {2, "1A", 2, 0x1A},      {2, "1AFF", 2, 0x1A},   {4, "1A", 0, 0},        {0, "", 0, 0},
        {0, "1Ax", 0, 0},        {0, "F\t", 1, 0xF},     {8, "FFFFFFFF", 8, -1}, {9, "123456789", 0, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(parseHex(c.count, c.text, &value), c.digits) << c.count << " " << c.text;
        if (c.digits) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(TextHelpers, NumberTokens) {
    struct Case {
        const char* text;
        int token;       // parseNumberToken's count
        int skipBlanks;  // parseNumberSkipBlanks's count
        int value;
    } cases[] = {
        {"12,", 2, 2, 12},
        {"12x", 0, 2, 12},
        {" 7  ", 4, 4, 7},
        {"", 0, 0, 0},
        {"12\x80", 2, 2, 12},
        {"\t42\tz", 4, 4, 42},
        {"99999999999 ", 12, 12, INT_MAX},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(parseNumberSkipBlanks(c.text, &value), c.skipBlanks) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        value = -1;
        EXPECT_EQ(parseNumberToken(c.text, &value), c.token) << c.text;
        EXPECT_EQ(value, c.token ? c.value : -1) << c.text;
    }
}

TEST(TextHelpers, InPlaceTextEdits) {
    char lower[] = "AbC\xC4z";
    EXPECT_EQ(toLowerText(lower), 5);
    EXPECT_STREQ(lower, "abc\xC4z");

    char trimmed[] = "ab \t\n";
    trimTrailingBlanks(trimmed);
    EXPECT_STREQ(trimmed, "ab");
    char high[] = "ab\xA0";
    trimTrailingBlanks(high);
    EXPECT_STREQ(high, "ab\xA0");

    EXPECT_STREQ(findTokenEnd("abc,d"), ",d");
    EXPECT_STREQ(findTokenEnd("ab\x80"
                              "c"),
                 "\x80"
                 "c");
    EXPECT_STREQ(findTokenEnd("ab cd"), " cd");
}

TEST(TextHelpers, CountedStringCopies) {
    bstring* hello = newCountedString("hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->length, 5);

    char small[3];
    EXPECT_EQ(countedToText(sizeof small, hello, small), 2);
    EXPECT_STREQ(small, "he");
    EXPECT_EQ(countedToText(0, hello, small), 0);

    char* text = countedToNewText(hello);
    EXPECT_STREQ(text, "hello");
    std::free(text);
    text = copyToNewText(3, "abcdef");
    EXPECT_STREQ(text, "abc");
    std::free(text);

    alignas(4) char block[sizeof(bstring) + 8];
    auto* out = reinterpret_cast<bstring*>(block);
    EXPECT_EQ(textToCounted(3, out, "hello"), 3);
    EXPECT_EQ(std::string(out->text(), 3), "hel");

    char buffer[8];
    int capacity = 8;
    EXPECT_EQ(copyTextLimited("hello", &capacity, buffer), 0);
    EXPECT_EQ(capacity, 5);
    capacity = 4;
    EXPECT_EQ(copyTextLimited("hello", &capacity, buffer), 10006);
    EXPECT_EQ(capacity, 4);
    std::free(hello);
}

TEST(NumberHelpers, PowerOfTen) {
    struct Case {
        int exponent;
        double x;
        double expected;
    } cases[] = {
        {2, 1.5, 150},     {-3, 1, 0.001},     {0, 7, 7},    {308, 1, 1e308}, {123, 1, 1e123},
        {-320, 1, 1e-320}, {400, 1, HUGE_VAL}, {-400, 1, 0}, {5000, 0, 0},    {INT_MIN, 1, 0},
    };
    for (const Case& c : cases) {
        double x = c.x;
        EXPECT_EQ(powerOfTen(c.exponent, &x), 0);
        if (std::isinf(c.expected) || c.expected == 0)
            EXPECT_EQ(x, c.expected) << c.exponent;
        else
            EXPECT_NEAR(x / c.expected, 1.0, 1e-15) << c.exponent;
    }
}

TEST(NumberHelpers, LeapYearsByCenturyAndYear) {
    EXPECT_TRUE(isLeapYear(4, 19));
    EXPECT_FALSE(isLeapYear(1, 20));
    EXPECT_TRUE(isLeapYear(0, 20));   // 2000
    EXPECT_FALSE(isLeapYear(0, 19));  // 1900
}

TEST(TextHelpers, FormatStringIsBounded) {
    char buffer[5];
    EXPECT_EQ(formatString(buffer, sizeof buffer, "%s", "abcdefg"), 4);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(formatString(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
}

TEST(Collation, CountedStringOrder) {
    auto counted = [](const char* text) { return newCountedString(text); };
    struct Case {
        const char* left;
        const char* right;
        int collate;
        int sign;
    } cases[] = {
        {"1", "A", 0, -1},   {"A", "1", 1, -1},   {"AB", "A", 0, 1}, {"abc", "abc", 1, 0},
        {"\x80", "A", 0, 1}, {"9", "\xB0", 1, 1}, {"", "", 0, 0},    {"A1", "A2", 1, -1},
    };
    for (const Case& c : cases) {
        bstring* l = counted(c.left);
        bstring* r = counted(c.right);
        int result = compareCountedStrings(l, r, c.collate);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.left << " vs " << c.right << " collate " << c.collate;
        std::free(l);
        std::free(r);
    }
    initAlternateCollation();
    EXPECT_EQ(g_alternateCollation['0'], 176);
    EXPECT_EQ(g_alternateCollation[185], '9');
    EXPECT_EQ(g_alternateCollation['A'], 'A');
}

TEST(Justify, TextPlacedInBlankFilledField) {
    struct Case {
        const char* text;
        int width;
        int kind;
        bool soflow;
        int result;
        const char* field;
    } cases[] = {
        {"ab", 5, JUSTIFY_CENTRE, false, 0, " ab  "}, {"ab", 5, JUSTIFY_RIGHT, false, 0, "   ab"},
        {"  ab ", 5, 0, false, 0, "ab   "},           {"abcdef", 3, 0, false, 58, "......"},
        {"abcdef", 3, JUSTIFY_RIGHT, true, 0, "abc"}, {"", 2, JUSTIFY_CENTRE, false, 0, "  "},
    };
    for (const Case& c : cases) {
        bstring* s = newCountedString(c.text);
        char field[8] = "......";
        EXPECT_EQ(justifyText(s, field, c.width, c.kind, c.soflow), c.result) << c.text;
        EXPECT_EQ(std::string(field, std::strlen(c.field)), c.field) << c.text;
        std::free(s);
    }
}

TEST(ByteOrder, BigEndianAndReversal) {
    unsigned char word[4] = {0x01, 0x02, 0x03, 0x04};
    fromBigEndian32(word);
    uint32_t value;
    std::memcpy(&value, word, 4);
    EXPECT_EQ(value, 0x01020304u);

    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
    reverseBytes(16, bytes);
    EXPECT_EQ(bytes[0], 15);
    EXPECT_EQ(bytes[15], 0);
    reverseBytes(3, bytes);
    EXPECT_EQ(bytes[0], 13);
    EXPECT_EQ(bytes[2], 15);
    EXPECT_EQ(runInChild(0,
                         [] {
                             unsigned char big[17];
                             reverseBytes(17, big);
                         })
                  .exitCode,
              255);
}

TEST(ApplicationName, KeptUpToHundredCharacters) {
    EXPECT_STREQ(getApplicationName(), "Lumora!");
    EXPECT_EQ(setApplicationName("Payroll"), 0);
    EXPECT_STREQ(getApplicationName(), "Payroll");
    EXPECT_EQ(setApplicationName(std::string(101, 'x').c_str()), 4129);
    EXPECT_STREQ(getApplicationName(), "Payroll");
    EXPECT_EQ(setApplicationName(std::string(100, 'y').c_str()), 0);
    EXPECT_EQ(std::strlen(getApplicationName()), 100u);
    freeApplicationName();
    EXPECT_STREQ(getApplicationName(), "Lumora!");
}

// ---------------------------------------------------------------------------
// Synchronisation wrappers

TEST(Sync, SemaphoreCountsAtMostOne) {
    lmSemaphore semaphore;
    EXPECT_FALSE(semaphore.tryWait());
    semaphore.post();
    semaphore.post();
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.waitFor(1000));

    int handedOver = 0;
    lmSemaphore done;
    std::thread worker([&] {
        semaphore.wait();
        handedOver = 42;
        done.post();
    });
    semaphore.post();
    done.wait();
    EXPECT_EQ(handedOver, 42);
    worker.join();
}

