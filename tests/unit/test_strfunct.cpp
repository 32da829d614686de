// String built-ins: small programs run through the executor, with the text
// or the error they must leave.
#include "run_harness.h"
#include "scripted_client.h"

#include "dates.h"
#include "file_os.h"
#include "names.h"
#include "numtext.h"
#include "process.h"
#include "sqltime.h"
#include "strfunct.h"
#include "strsub.h"
#include "stubs.h"
#include "temp_drive.h"
#include "testhooks.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct TextCase {
    const char* name;
    std::vector<std::string> lines;
    const char* variable;  // string variable to check (null: none)
    std::string expected;
    int error;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class StringFunctions : public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override {
        resetStringFunctionsForTest();
        g_numberSettings.picCurrency = '$';
    }
    void TearDown() override {
        resetStringFunctionsForTest();
        g_numberSettings.picCurrency = '$';
    }
};

TEST_P(StringFunctions, LeaveTheExpectedText) {
    const TextCase& c = GetParam();
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", c.lines);
    EXPECT_EQ(h.run(p), c.error) << c.name;
    if (c.variable) {
        EXPECT_EQ(RunHarness::str(c.variable), c.expected) << c.name;
    }
}

using namespace std::string_literals;

const TextCase kPadding[] = {
    {"LPAD$ never cuts", {"10 A$=LPAD$(\"ABCDE\",3)"}, "A$", "ABCDE", 0},
    {"LPAD$ pads left with blanks", {"10 A$=LPAD$(\"AB\",5)"}, "A$", "   AB", 0},
    {"RPAD$ pads right with the character", {"10 A$=RPAD$(\"AB\",5,\"*\")"}, "A$", "AB***", 0},
    {"RPAD$ with an empty pad text", {"10 A$=RPAD$(\"AB\",5,\"\")"}, "A$", "AB", 0},
    {"LPAD$ with two pad characters is 410", {"10 A$=LPAD$(\"AB\",5,\"xy\")"}, nullptr, "", 410},
    {"RPT$ count is raised before truncation", {"10 A$=RPT$(\"AB\",0.9999995)"}, "A$", "AB", 0},
    {"RPT$ negative count is empty", {"10 A$=\"X\"", "20 A$=RPT$(\"AB\",-2)"}, "A$", "", 0},
    {"RPT$ too large is 108", {"10 A$=RPT$(\"AB\",1E9)"}, nullptr, "", 108},
    {"RPT$ beyond the work stack is 9001", {"10 A$=RPT$(\"ABCDEFGHIJ\",100000)"}, nullptr, "", 9001},
    {"TRIM$ of blanks is empty", {"10 A$=\"X\"", "20 A$=TRIM$(\"    \")"}, "A$", "", 0},
    {"LTRM$ with a pad character", {"10 A$=LTRM$(\"xxabx\",\"x\")"}, "A$", "abx", 0},
    {"TRIM$ with a pad character", {"10 A$=TRIM$(\"xxabx\",\"x\")"}, "A$", "ab", 0},
    {"RTRM$ of blanks", {"10 A$=RTRM$(\" ab  \")&\"|\""}, "A$", " ab|", 0},
    {"RTRM$ with two pad characters is 410", {"10 A$=RTRM$(\"ab  \",\"xy\")"}, nullptr, "", 410},
    {"RTRM$ with an empty pad text", {"10 A$=RTRM$(\"ab  \",\"\")&\"|\""}, "A$", "ab  |", 0},
};
INSTANTIATE_TEST_SUITE_P(Padding, StringFunctions, ::testing::ValuesIn(kPadding),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

const TextCase kConversions[] = {
    {"UPRC$ changes ASCII letters only", {"10 A$=UPRC$(\"ab\"&CHR$(233)&\"xY1\")"}, "A$", "AB\xE9XY1"s, 0},
    {"LWRC$ changes ASCII letters only", {"10 A$=LWRC$(\"AB\"&CHR$(201)&\"Xy1\")"}, "A$", "ab\xC9xy1"s, 0},
    {"HEX$ takes either case", {"10 A$=HEX$(\"414a\")"}, "A$", "AJ", 0},
    {"HEX$ ignores trailing blanks", {"10 A$=HEX$(\"4142  \")"}, "A$", "AB", 0},
    {"HEX$ odd digit count is 410", {"10 A$=HEX$(\"414\")"}, nullptr, "", 410},
    {"HEX$ non-digit is 410", {"10 A$=HEX$(\"4G\")"}, nullptr, "", 410},
    {"UNHEX$ upper-case digits", {"10 A$=UNHEX$(\"AJ\"&CHR$(0)&CHR$(255))"}, "A$", "414A00FF", 0},
    {"CHR$ truncates and takes the low byte", {"10 A$=CHR$(65.9)&CHR$(322)"}, "A$", "AB", 0},
    {"STR$ trims blanks and zeros", {"10 A$=STR$(1.5)&\"|\"&STR$(-2)&\"|\"&STR$(100)"}, "A$", "1.5|-2|100", 0},
    {"STR$ keeps an exponent", {"10 A$=STR$(1E20)"}, "A$", "1E+20", 0},
    {"STR$ of whole numbers: digits up to ten, then an exponent",
     {"10 DIM A$*80", "20 A$=STR$(0)&\"|\"&STR$(-0)&\"|\"&STR$(-7)&\"|\"&STR$(9999999999)&\"|\"&STR$(-9999999999)&\"|\"&STR$(1E10)&\"|\"&STR$(-1E10)&\"|\"&STR$(2.5E9)&\"|\"&STR$(-.5)"},
     "A$", "0|0|-7|9999999999|-9999999999|1E+10|-1E+10|2500000000|-.5", 0},
    {"STR$ of whole numbers at every change of the digit count and past 32 bits",
     {"10 DIM A$*200", "20 FOR K=0 TO 9", "30 A$=A$&STR$(10**K-1)&\",\"&STR$(0-10**K)&\"|\"", "40 NEXT K",
      "50 A$=A$&STR$(4294967295)&\"|\"&STR$(4294967296)"},
     "A$",
     "0,-1|9,-10|99,-100|999,-1000|9999,-10000|99999,-100000|999999,-1000000|9999999,-10000000|"
     "99999999,-100000000|999999999,-1000000000|4294967295|4294967296",
     0},
    {"XLATE$ short table changes low codes only",
     {"10 A$=XLATE$(CHR$(0)&CHR$(1)&CHR$(2)&CHR$(3)&\"A\",\"xyz\")"}, "A$", "xyz\x03" "A"s, 0},
    {"XLATE$ from a start position", {"10 A$=XLATE$(CHR$(1)&CHR$(1),\"ab\",2)"}, "A$", "\x01" "b"s, 0},
    {"XLATE$ STR2UTF in any case", {"10 A$=XLATE$(\"a\"&CHR$(233),\"str2utf\")"}, "A$", "a\xC3\xA9"s, 0},
    {"XLATE$ UTF2STR", {"10 A$=XLATE$(CHR$(195)&CHR$(169)&\"b\",\"UTF2STR\")"}, "A$", "\xE9" "b"s, 0},
    {"XLATE$ UTF2STR three-byte form is 438", {"10 A$=XLATE$(CHR$(226)&CHR$(130)&CHR$(172),\"UTF2STR\")"}, nullptr, "", 438},
    {"XLATE$ UTF2STR cut sequence is 438", {"10 A$=XLATE$(\"ab\"&CHR$(195),\"UTF2STR\")"}, nullptr, "", 438},
    {"SREP$ replaces every occurrence", {"10 A$=SREP$(\"a.b.c\",\".\",\"--\")"}, "A$", "a--b--c", 0},
    {"SREP$ does not overlap", {"10 A$=SREP$(\"aaaaa\",\"aa\",\"b\")"}, "A$", "bba", 0},
    {"SREP$ from a start position", {"10 A$=SREP$(\"a.b.c\",3,\".\",\"\")"}, "A$", "a.bc", 0},
    {"SREP$ with an empty old text", {"10 A$=SREP$(\"abc\",\"\",\"x\")"}, "A$", "abc", 0},
    {"MIN$ and MAX$", {"10 A$=MIN$(\"b\",\"ab\",\"c\")&MAX$(\"b\",\"ab\",\"c\",\"bb\")"}, "A$", "abc", 0},
    {"LMERR$ of a number", {"10 IF LMERR$(410)=\"illegal function parameter\" THEN A$=\"ok\""}, "A$", "ok", 0},
    {"LMERR$ of the last error", {"10 ON ERROR GOTO 100", "20 A$=HEX$(\"4\")", "30 END", "100 IF LMERR$=\"illegal function parameter\" THEN A$=\"ok\""}, "A$", "ok", 0},
    {"LINESTATUS$ is not defined", {"10 A$=LINESTATUS$(1)"}, nullptr, "", 302},
    {"PROGRAM$ and QDVERSION$", {"10 A$=PROGRAM$&\" \"&QDVERSION$"}, "A$", "MAIN 4.3A", 0},
    {"PIC$ sets the currency character", {"10 A$=PIC$(\"#\")&PIC$"}, "A$", "##", 0},
    {"PIC$ with two characters is 410", {"10 A$=PIC$(\"##\")"}, nullptr, "", 410},
    {"DATE$ of a day number", {"10 A$=DATE$(1,\"CY/M/D\")"}, "A$", "1900/01/01", 0},
    {"ENCRYPT$ without a key is 2026", {"10 A$=ENCRYPT$(\"x\")"}, nullptr, "", 2026},
    {"ENCRYPT$ with an unknown cipher is 2022", {"10 A$=ENCRYPT$(\"x\",\"k\",\"ROT13\")"}, nullptr, "", 2022},
    {"DECRYPT$ with a digest is 2024", {"10 A$=DECRYPT$(\"x\",\"k\",\"MD5\")"}, nullptr, "", 2024},
    {"ENCRYPT$ and DECRYPT$ round trip",
     {"20 A$=DECRYPT$(ENCRYPT$(\"secret text\",\"0123456789abcdef0123456789abcdef\"),\"0123456789abcdef0123456789abcdef\")"}, "A$", "secret text", 0},
    {"DECRYPT$ with the wrong key does not give the text",
     {"20 A$=\"secret text\"", "30 ON ERROR GOTO 100", "40 B$=DECRYPT$(ENCRYPT$(A$,\"0123456789abcdef0123456789abcdef\"),\"0123456789abcdef0123456789abcdeX\")", "100 IF B$<>\"secret text\" THEN A$=\"differs\""}, "A$", "differs", 0},
};
INSTANTIATE_TEST_SUITE_P(Conversions, StringFunctions, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A result is built in place on the work stack: one that fills it leaves the
// next clause a clean stack, and the value is exact.
TEST(StringFunctionResults, LengthsAndEncryptionLayout) {
    resetStringFunctionsForTest();
    RunHarness h;
    bindStringFunctions();
    // (Keys are literals: concatenating a short variable reads past it in the run loop.)
    auto* p = h.program("MAIN", {"20 A=LEN(RPT$(\"AB\",200000))",
                                 "30 B=LEN(ENCRYPT$(\"secret\",\"0123456789abcdef0123456789abcdef\"))",
                                 "40 C=LEN(ENCRYPT$(\"secret\",\"0123456789abcdef0123456789abcdef\",\"AES:256:CBC:128\",\"0123456789abcdef\"))",
                                 "50 D=LEN(UNHEX$(RPT$(CHR$(7),1000)))"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("A"), 400000);
    EXPECT_EQ(RunHarness::num("B"), 32);  // a random IV in front of one block
    EXPECT_EQ(RunHarness::num("C"), 16);  // a given IV is not repeated
    EXPECT_EQ(RunHarness::num("D"), 2000);
}

TEST(StringFunctionResults, Utf8FaultPositionGoesToCnt) {
    RunHarness h;
    bindStringFunctions();
    g_stubSession.inputState.CNT = 0;
    auto* p = h.program("MAIN", {"10 A$=XLATE$(\"abc\"&CHR$(233)&\"d\",\"UTF2STR\")"});
    EXPECT_EQ(h.run(p), 438);
    EXPECT_EQ(g_stubSession.inputState.CNT, 4);
}

TEST(StringFunctionResults, DefaultEncryptionKey) {
    resetStringFunctionsForTest();
    setDefaultEncryptionKey("0123456789abcdef0123456789abcdef", 32);
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A$=DECRYPT$(ENCRYPT$(\"hello\"))"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("A$"), "hello");
    resetStringFunctionsForTest();
}

TEST(StringFunctionResults, WorkstationTexts) {
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A$=WSID$&\",\"&SESSION$"});
    struct {
        int wsid, session;
        bool wsidSession;
        const char* expected;
    } cases[] = {{7, 2, false, "07,072"}, {123, 1, false, "123,1231"}, {7, 2, true, "072,072"}};
    for (const auto& c : cases) {
        setSessionWsid(c.wsid, c.session);
        g_process.wsidSession = c.wsidSession;
        EXPECT_EQ(h.run(p), 0);
        EXPECT_EQ(RunHarness::str("A$"), c.expected);
    }
    g_process.wsidSession = false;
    setSessionWsid(0, 0);
}

TEST(StringFunctionResults, SyserrTextBySource) {
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 DIM A$*200", "20 A$=SYSERR$"});
    rememberSystemError(SYSERR_KIND_CURL, 7);  // the HTTP library's text for its code
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("A$"), "Couldn't connect to server");
    rememberSystemError(SYSERR_KIND_CLIENT, 5);
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("A$"), "CLIENT SYSTEM ERROR");
    rememberSystemError(SYSERR_KIND_OS, 0);
}

TEST(StringFunctionResults, TimeFollowsTheClock) {
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A$=TIME$"});
    // 2001-09-09 01:46:40 UTC; the text is local time, so check its shape and
    // the minutes and seconds, which no whole-hour zone changes.
    setTestClock(true, 1000000000, 0);
    EXPECT_EQ(h.run(p), 0);
    setTestClock(false);
    std::string s = RunHarness::str("A$");
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[2], ':');
    EXPECT_EQ(s.substr(5), ":40");
}

// ENV$ looks in the program environment table first, then the process
// environment; SETENV refuses client settings and bad names.
TEST(StringFunctionEnvironment, ProgramTableBeforeProcessEnvironment) {
    resetStringFunctionsForTest();
    ::setenv("LM_STRFUNCT_PROBE", "process", 1);
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A$=ENV$(\"  lm_strfunct_probe \")", "20 B$=ENV$(\"LM_STRFUNCT_NONE\")",
                                 "30 C$=ENV$(\"LM_MODEL\")"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("A$"), "");  // the process lookup is by the exact name
    EXPECT_EQ(RunHarness::str("B$"), "");
    EXPECT_EQ(RunHarness::str("C$"), g_clientServerMode ? "CLIENT/SERVER" : "COMBINED");

    auto* q = h.program("MAIN2", {"10 A$=ENV$(\"LM_STRFUNCT_PROBE\")", "20 B$=ENV$(\"lm_strfunct_probe\")"});
    EXPECT_EQ(h.run(q), 0);
    EXPECT_EQ(RunHarness::str("A$", q), "process");
    EXPECT_EQ(setEnvVariable("lm_strfunct_probe", 17, "mine", 4), 0);
    EXPECT_EQ(h.run(q), 0);
    EXPECT_EQ(RunHarness::str("A$", q), "mine");
    EXPECT_EQ(RunHarness::str("B$", q), "mine");
    EXPECT_EQ(setEnvVariable("LM_STRFUNCT_PROBE", 17, "again", 5), 0);
    std::string value;
    ASSERT_TRUE(findProgramEnvironment("Lm_Strfunct_Probe", 17, value));
    EXPECT_EQ(value, "again");
    ::unsetenv("LM_STRFUNCT_PROBE");
    resetStringFunctionsForTest();
}

TEST(StringFunctionEnvironment, SetenvErrors) {
    struct {
        const char* name;
        int error;
    } cases[] = {{"GUIMODE", 902}, {"color.edit", 902}, {"LM_MODEL", 902}, {"A B", 904}, {"", 904},
                 {"X.Y", 904}, {"OK-Name_1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(setEnvVariable(c.name, int(std::strlen(c.name)), "v", 1), c.error) << c.name;
    resetStringFunctionsForTest();
}

TEST(StringFunctionEnvironment, ArgumentShapes) {
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A$=ENV$(\"X\",\"f\",\"g\")"});
    EXPECT_EQ(h.run(p), 418);
    auto* q = h.program("MAIN2", {"10 A$=ENV$(RPT$(\"N\",1001))"});
    EXPECT_EQ(h.run(q), 2);
}

// OS_FILENAME$ expands through the substitution list ([WSID]) and the drive
// table; LM_FILENAME$ goes back.
TEST(StringFunctionNames, OsFileNameSubstitutesAndRoundTrips) {
    SavedServiceTables savedTables;
    TempDrive drive;
    drive.setUp();
    g_nameHooks.applySubstitutions = applySubstitutions;
    ASSERT_EQ(setSubstitution(&g_substitutions, "[WSID]", "07"), 0);
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 A=LEN(OS_FILENAME$(\"[WSID]x.dat\"))",
                                 "20 B$=LM_FILENAME$(OS_FILENAME$(\"[WSID]x.dat\"))"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::num("A"), double(drive.root.size() + std::strlen("/07x.dat")));
    EXPECT_EQ(RunHarness::str("B$"), "C:\\07x.dat");
    // A drive mapped to a relative folder: the path is made absolute.
    char saved[1024];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(drive.root.c_str()), 0);
    ASSERT_EQ(assignDrive(".", nullptr, 3), 0);
    auto* q = h.program("SECOND", {"5 DIM C$*200", "10 C$=OS_FILENAME$(\"D:[WSID]y.dat\")"});
    EXPECT_EQ(h.run(q), 0);
    EXPECT_EQ(RunHarness::str("C$", q), drive.root + "/07y.dat");
    ASSERT_EQ(::chdir(saved), 0);
    clearSubstitutions(&g_substitutions);
    drive.tearDown();
}

// ---------------------------------------------------------------------------
// SQL timestamp values

TEST(SqlTimestamps, MarkerAndBigEndianDayNumber) {
    char value[TIMESTAMP_VALUE_LENGTH];
    makeTimestampValue(1.5, value);  // 0x3FF8000000000000
    EXPECT_EQ(std::string(value, 14), "SQL\x01TS\x3F\xF8\0\0\0\0\0\0"s);
    double days = 0;
    EXPECT_EQ(readTimestampValue(value, 14, &days), 0);
    EXPECT_EQ(days, 1.5);
    EXPECT_EQ(readTimestampValue(value, 13, &days), 3014);
    EXPECT_EQ(readTimestampValue("SQL\x01TSxxxxxxxxx", 15, &days), 3014);
    value[3] = 2;
    EXPECT_EQ(readTimestampValue(value, 14, &days), 3014);
}

const TextCase kTimestamps[] = {
    {"SQL_DATE$ then LM_DATE$ in another format",
     {"10 A$=LM_DATE$(SQL_DATE$(\"2024/02/29\",\"CY/M/D\"),\"M-D-CY\")"}, "A$", "02-29-2024", 0},
    {"SQL_DATE$ makes 14 bytes", {"10 A$=STR$(LEN(SQL_DATE$(\"24/12/31\")))"}, "A$", "14", 0},
    {"SQL_DATE$ of a day that does not exist", {"10 A$=SQL_DATE$(\"2023/02/29\",\"CY/M/D\")"}, nullptr, "", 724},
    {"SQL_DATE$ with a bad default format", {"10 A$=SQL_DATE$(\"2023/02/28\",\"*CY/M/D/Y\")"}, nullptr, "", 411},
    {"LM_DATE$ of a text without the marker", {"10 A$=LM_DATE$(\"20240229\")"}, nullptr, "", 3014},
    {"LM_DATE$ of 14 bytes without the marker", {"10 A$=LM_DATE$(\"SQL-TS12345678\")"}, nullptr, "", 3014},
};
INSTANTIATE_TEST_SUITE_P(Timestamps, StringFunctions, ::testing::ValuesIn(kTimestamps),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A timestamp value read back from a string variable (as a database column
// fills it), a fraction of a day included.
TEST(SqlTimestamps, LmDateOfAStoredValue) {
    RunHarness h;
    bindStringFunctions();
    auto* p = h.program("MAIN", {"10 B$=LM_DATE$(A$,\"CY/M/D\")"});
    DictionaryEntry* a = RunHarness::entry("A$");
    ASSERT_NE(a, nullptr);
    struct {
        double days;
        const char* text;
        int error;
    } const cases[] = {{45350.75, "2024/02/29", 0}, {1, "1900/01/01", 0}, {std::nan(""), "", 724}};
    for (const auto& c : cases) {
        h.status = 0;
        RunHarness::prepare(p);
        char value[TIMESTAMP_VALUE_LENGTH];
        makeTimestampValue(c.days, value);
        ASSERT_EQ(assignText(a, value, TIMESTAMP_VALUE_LENGTH), 0);
        t.curpcb = p;
        resetRunStacks();
        h.status = RUNSTAT_RUN;
        t.runStart = RUN_FROM_START;
        runLoop();
        EXPECT_EQ(t.currentError, c.error) << c.days;
        if (!c.error) {
            EXPECT_EQ(RunHarness::str("B$"), c.text);
        }
    }
}

// ---------------------------------------------------------------------------
// Functions that ask the client

using ClientStringFunctions = ScriptedClientTest;

class StringHarness : public RunHarness {
public:
    StringHarness() {
        bindStringFunctions();
        resetStringFunctionsForTest();
        g_runHooks.exitProcess = [](int) {};
    }
};

// ENV$("MONITORn" [, MAT values]): the client's four numbers; the text gives
// width and height.
TEST_F(ClientStringFunctions, MonitorGeometry) {
    struct {
        const char* call;
        int32_t clientError;
        int error;
        const char* text;
        bool asks;
        int elements;  // of M afterwards
    } const cases[] = {
        {"ENV$(\"MONITOR2\")", 0, 0, "width=1920,height=1080 for more use array", true, 2},
        {"ENV$(\"monitor2\",M)", 0, 0, "width=1920,height=1080 for more use array", true, 4},
        {"ENV$(\"MONITOR2\",M,\"filter\")", 0, 0, "width=1920,height=1080 for more use array", true, 4},
        {"ENV$(\"MONITOR2\",M)", 5, 5, "", true, 2},
        {"ENV$(\"MONITOR2\",S$)", 0, 418, "", false, 2},
        {"ENV$(\"MONITOR2\",T)", 0, 130, "", false, 2},
        {"ENV$(\"MONITORX\")", 0, 0, "", false, 2},
    };
    for (const auto& c : cases) {
        StringHarness h;
        auto* p = h.program("MAIN", {"10 DIM M(2),S$(2),T(2,2),A$*60", std::string("20 A$=") + c.call});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [&](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            EXPECT_EQ(call.ints, (std::vector<int32_t>{2}));
            const double values[4] = {0, 10, 1920.9, 1080};
            if (c.clientError)
                return {remoteInt(c.clientError), remoteNull()};
            return {remoteInt(0), ScriptedClient::block(newDoubleArrayBuffer(values, 4))};
        };
        DictionaryEntry* m = RunHarness::entry("M", p);
        EXPECT_EQ(h.run(p), c.error) << c.call;
        EXPECT_EQ(ids(), c.asks ? std::vector<int32_t>{MONITOR_INFO_CALL} : std::vector<int32_t>{}) << c.call;
        if (c.error == 0) {
            EXPECT_EQ(RunHarness::str("A$"), c.text) << c.call;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->dims[0], c.elements) << c.call;
        if (c.elements == 4) {
            EXPECT_EQ(RunHarness::element("M", 2), 1920.9);
            EXPECT_EQ(RunHarness::element("M", 3), 1080);
        }
    }
}

// ENV$("OPEN#n.FONT...") asks for the font of an open window; any other
// channel makes it an ordinary name.
TEST_F(ClientStringFunctions, WindowFonts) {
    TestChannels channels{{5, FILETYPE_WINDOW_DISPLAY}, {7, FILETYPE_EXTERNAL}};
    struct {
        const char* name;
        std::vector<int32_t> sent;  // window and item; empty: nothing sent
        const char* text;
    } const cases[] = {
        {"OPEN#5.FONT.LABELS", {5, 1}, "Sans 10"},
        {"open#5.font.text", {5, 2}, "Sans 10"},
        {"OPEN#0.FONT.BUTTONS", {0, 3}, "Sans 10"},
        {"OPEN#7.FONT.TEXT", {}, ""},
        {"OPEN#9.FONT.TEXT", {}, ""},
        {"OPEN#5.FONT.TEXTX", {}, ""},
        {"OPEN#.FONT.TEXT", {}, ""},
    };
    for (const auto& c : cases) {
        StringHarness h;
        auto* p = h.program("MAIN", {std::string("10 A$=ENV$(\"") + c.name + "\")"});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> {
            return {remoteInt(0), remoteText("Sans 10")};
        };
        EXPECT_EQ(h.run(p), 0) << c.name;
        EXPECT_EQ(RunHarness::str("A$"), c.text) << c.name;
        if (c.sent.empty()) {
            EXPECT_TRUE(ScriptedClient::calls.empty()) << c.name;
        } else {
            ASSERT_EQ(ids(), (std::vector<int32_t>{GET_ENV_OPEN_CALL})) << c.name;
            const auto& ints = ScriptedClient::calls[0].ints;
            ASSERT_EQ(ints.size(), 3u);
            EXPECT_EQ(std::vector<int32_t>(ints.begin(), ints.begin() + 2), c.sent) << c.name;
            EXPECT_GT(ints[2], 0) << c.name;  // the room for the text
        }
    }
}

TEST_F(ClientStringFunctions, WindowFontErrorsAndALostLink) {
    TestChannels channels{{5, FILETYPE_WINDOW_DISPLAY}};
    StringHarness h;
    auto* p = h.program("MAIN", {"10 A$=ENV$(\"OPEN#5.FONT.TEXT\")"});
    ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> {
        return {remoteInt(416), remoteNull()};
    };
    EXPECT_EQ(h.run(p), 416);
    ScriptedClient::script = nullptr;  // the client does not answer
    EXPECT_EQ(h.run(p), 4620);
}

// The text of a block argument as the component calls send it.
std::string valueText(const ScriptedClient::Arg& arg) {
    ProgramValue v;
    if (arg.kind != ScriptedClient::Arg::DATA ||
        deserializeValue(arg.bytes.data(), int32_t(arg.bytes.size()), v) != 0 || v.strings.empty())
        return "<none>";
    return v.strings[0];
}

// GET$ and SET$ send the object and the property or value (an empty one as
// absent) and a get flag; the client's text is the result.
TEST_F(ClientStringFunctions, ComponentProperties) {
    struct {
        const char* call;
        const char* object;
        const char* second;
        int32_t get;
        int32_t clientError;
        int error;
        const char* result;
    } const cases[] = {
        {"GET$(\"grid\",\"Rows\")", "grid", "Rows", 1, 0, 0, "12"},
        {"SET$(\"grid\",\"Rows=3\")", "grid", "Rows=3", 0, 0, 0, "12"},
        {"SET$(\"grid\",\"\")", "grid", "<none>", 0, 0, 0, "12"},
        {"GET$(\"grid\",\"Nope\")", "grid", "Nope", 1, 1201, 1201, ""},
    };
    for (const auto& c : cases) {
        StringHarness h;
        auto* p = h.program("MAIN", {std::string("10 A$=") + c.call});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [&](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            EXPECT_EQ(call.args.size(), 3u);
            if (call.args.size() == 3) {
                EXPECT_EQ(valueText(call.args[0]), c.object) << c.call;
                EXPECT_EQ(valueText(call.args[1]), c.second) << c.call;
                EXPECT_EQ(call.args[2].value, c.get) << c.call;
            }
            return {remoteInt(c.clientError), remoteText("12")};
        };
        EXPECT_EQ(h.run(p), c.error) << c.call;
        EXPECT_EQ(ids(), (std::vector<int32_t>{VEX_PROPERTY_CALL})) << c.call;
        if (!c.error) {
            EXPECT_EQ(RunHarness::str("A$"), c.result) << c.call;
        }
    }
    StringHarness h;
    auto* p = h.program("MAIN", {"10 A$=GET$(\"grid\",\"Rows\")"});
    ScriptedClient::script = nullptr;
    EXPECT_EQ(h.run(p), 4620);
}

// INVOKE$ sends three values; the third (here an array) takes what the client
// returns, also when the client reports an error.
TEST_F(ClientStringFunctions, ComponentInvocationWritesTheThirdArgumentBack) {
    for (int32_t clientError : {0, 77}) {
        StringHarness h;
        auto* p = h.program("MAIN", {"10 DIM V$(2)*8", "20 V$(1)=\"in\"", "30 A$=INVOKE$(\"grid\",\"Sort\",V$)"});
        ScriptedClient::calls.clear();
        ScriptedClient::script = [&](const ScriptedClient::Call& call, int) -> std::vector<RemoteArg> {
            ProgramValue v;
            EXPECT_EQ(deserializeValue(call.args[2].bytes.data(), int32_t(call.args[2].bytes.size()), v), 0);
            EXPECT_EQ(v.maxLength, 8);
            EXPECT_EQ(v.strings.size(), 2u);
            if (v.strings.size() == 2) {
                EXPECT_EQ(v.strings[0], "in");
            }
            v.dimensions = {3};
            v.strings = {"c", "b", "a"};
            return {remoteInt(clientError), remoteText("done"), ScriptedClient::block(serializeValue(v))};
        };
        EXPECT_EQ(h.run(p), clientError);
        EXPECT_EQ(ids(), (std::vector<int32_t>{VEX_INVOKE_CALL}));
        if (!clientError) {
            EXPECT_EQ(RunHarness::str("A$"), "done");
        }
        DictionaryEntry* e = RunHarness::entry("V$");
        ASSERT_EQ(e->dims[0], 3);
        void* data;
        int size, count;
        getEntryStorage(e, data, size, count);
        EXPECT_EQ(std::string(static_cast<char*>(data) + 2 * size + 4, 1), "a");
    }
}

}  // namespace
