// The STATUS report: arguments, the general status, screen wrapping and
// paging, file output, the status tree behind ENV$ (lookups, lists, arrays
// and filters), the ENV listing, the channel report and the shared texts.
#include "status.h"

#include "channels.h"
#include "command.h"
#include "config.h"
#include "numfunct.h"
#include "settings.h"
#include "run_harness.h"
#include "startup.h"
#include "strfunct.h"
#include "temp_drive.h"
#include "testhooks.h"
#include "version.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string s_screen;
int s_keysAsked = 0;
int s_pageKey = 0;

void captureScreen(const char* text, int length) { s_screen.append(text, size_t(length)); }
int pageKey() {
    ++s_keysAsked;
    return s_pageKey;
}

// A console window of the given size as the current screen chain's channel 0.
class StatusTest : public ::testing::Test {
protected:
    SavedServiceTables m_savedTables;
    ScreenChain chain;
    ScreenChain* savedChain = nullptr;
    UFCB* console = nullptr;
    TempDrive drive;

    void SetUp() override {
        console = newChannel();
        console->uftype = FILETYPE_WINDOW_DISPLAY;
        console->ioMode = IOMODE_OUTIN;
        setConsoleSize(24, 80);
        chain.console = console;
        savedChain = g_currentScreenChain;
        g_currentScreenChain = &chain;
        s_screen.clear();
        s_keysAsked = 0;
        s_pageKey = 0;
        setStatusScreenForTest(captureScreen);
        g_statusHooks = StatusHooks{};
        g_statusHooks.getKeystroke = pageKey;
        drive.setUp();
        allocateRunStacks();
        // The start-up default of the insert mode (0 is no mode at all).
        configFieldsConfig().switches[FCS_INSERT] = INSERT_MODE_NOT_DEFINED;
    }
    void TearDown() override {
        drive.tearDown();
        freeRunStacks();
        setStatusScreenForTest(nullptr);
        g_statusHooks = StatusHooks{};
        g_currentScreenChain = savedChain;
        for (UFCB* c = console->next; c;) {
            UFCB* next = c->next;
            freeChannel(c);
            c = next;
        }
        freeChannel(console);
    }
    void setConsoleSize(int rows, int columns) {
        console->rows = float(rows);
        console->pageLength = rows;
        console->columns = float(columns);
    }
    std::string readFile(const std::string& name) {
        std::ifstream in(drive.root + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    }
};

// ---------------------------------------------------------------------------
// Arguments

struct ArgumentCase {
    const char* text;
    int error;
};

TEST_F(StatusTest, ArgumentsAreCheckedBeforeAnyOutput) {
    const ArgumentCase cases[] = {
        {"CO", 1000},            // prefix of COLORS and CONFIG
        {"EN", 1000},            // prefix of ENCRYPTION and ENV
        {"NOSUCH", 1000},        // a name needs FILES, LOCKS or ENV before it
        {"FILES A B", 1000},     // a second file name
        {">A.TXT >B.TXT", 1006}, // a second redirection
        {"\"OPEN", 1003},        // an unbalanced quote
        {"CONF", 0},
        {"STACKS RESET", 0},
        {"FILES,LOCKS", 0},
        {"-p", 0},
    };
    for (const ArgumentCase& c : cases) {
        s_screen.clear();
        int handle = 0;
        EXPECT_EQ(statusCommand(c.text, &handle), c.error) << c.text;
        if (c.error) {
            EXPECT_EQ(s_screen.find("WSID="), std::string::npos) << c.text;
        }
        closeStatusOutput(handle);
    }
}

TEST_F(StatusTest, WithoutWordsOnlyTheGeneralStatusIsPrinted) {
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    EXPECT_EQ(s_screen.rfind("\n\nWSID=", 0), 0u) << s_screen;
    EXPECT_NE(s_screen.find("    Date="), std::string::npos);
    EXPECT_NE(s_screen.find("\nProgram ID "), std::string::npos);
    EXPECT_EQ(s_screen.find("Resource"), std::string::npos);
    // The time of day fills the eight places after "Time=".
    size_t time = s_screen.find("Time=");
    ASSERT_NE(time, std::string::npos);
    std::string clock = s_screen.substr(time + 5, 8);
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
}

TEST_F(StatusTest, ProcLevelsAreListedInnermostFirst) {
    g_statusHooks.procLevels = [](std::vector<StatusHooks::ProcLevel>& levels) {
        levels.push_back({2, 7, "C:\\INNER.PRC"});
        levels.push_back({1, 12, "C:\\OUTER.PRC"});
    };
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    EXPECT_NE(s_screen.find("\nProcedure 2  Line   7  C:\\INNER.PRC\nProcedure 1  Line  12  C:\\OUTER.PRC\n"),
              std::string::npos)
        << s_screen;
}

TEST_F(StatusTest, AnInterruptedRunShowsItsLineAndTheLastError) {
    ProgramControlBlock program;
    std::strcpy(program.progname, "PAYROLL");
    program.lastError = 61;
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = &program;
    InterruptedRun run;
    run.program = &program;
    run.lineIndex = 3;
    run.lineNumber = 100;
    run.clause = 2;
    setLastFlowInterrupt(&run);
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    setLastFlowInterrupt(nullptr);
    t.curpcb = saved;
    EXPECT_NE(s_screen.find("\nProgram ID PAYROLL\n"), std::string::npos) << s_screen;
    EXPECT_NE(s_screen.find("\nCurrent Line=00100:02     Last Error=0061     Error Line=00000:00\nLast OS Error "),
              std::string::npos)
        << s_screen;
}

TEST_F(StatusTest, SectionsFollowTheGeneralStatusInFixedOrder) {
    int handle = 0;
    ASSERT_EQ(statusCommand("ENCRYPTION STACKS", &handle), 0);
    size_t general = s_screen.find("Program ID");
    size_t stacks = s_screen.find("Resource");
    size_t ciphers = s_screen.find("Symmetric key ciphers:");
    ASSERT_NE(stacks, std::string::npos);
    ASSERT_NE(ciphers, std::string::npos);
    EXPECT_LT(general, stacks);
    EXPECT_LT(stacks, ciphers);
    EXPECT_NE(s_screen.find("Message digest algorithms:"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Screen, paging and file output

TEST_F(StatusTest, LinesWrapAtTheWindowWidth) {
    setConsoleSize(24, 10);
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"0123456789\nX", "0123456789\nX"},  // exactly the width: no empty line
        {"0123456789AB\n", "0123456789\nAB\n"},
        {"ab\ncd", "ab\ncd"},
    };
    for (const Case& c : cases) {
        int handle = 0;
        ASSERT_EQ(statusCommand("", &handle), 0);  // sets the output to the screen
        s_screen.clear();
        writeStatusLine(c.text);
        EXPECT_EQ(s_screen, c.shown) << c.text;
    }
}

TEST_F(StatusTest, PagingWaitsForAKeyAndTheAttentionKeyEndsTheReport) {
    setConsoleSize(6, 80);
    struct Case {
        int key;
        bool restShown;
    } cases[] = {{1, false}, {'x', true}, {'9', false}};  // attention; any key; a digit past the last row
    for (const Case& c : cases) {
        s_screen.clear();
        s_keysAsked = 0;
        s_pageKey = c.key;
        int handle = 0;
        ASSERT_EQ(statusCommand("-P STACKS", &handle), 0);
        EXPECT_GE(s_keysAsked, 1) << c.key;
        EXPECT_EQ(s_screen.find("Work Stack") != std::string::npos, c.restShown) << c.key;
        EXPECT_EQ(writeStatusLine("more") != 0, !c.restShown) << c.key;
    }
}

TEST_F(StatusTest, ADigitAtAPauseSetsTheLinesUntilTheNextPause) {
    setConsoleSize(6, 80);
    s_pageKey = '5';  // last row 5: the next pause comes after five more lines
    int handle = 0;
    ASSERT_EQ(statusCommand("-P", &handle), 0);
    std::vector<int> pauses;
    for (int i = 0; i < 30; ++i) {
        int asked = s_keysAsked;
        writeStatusLine("line\n");
        if (s_keysAsked != asked)
            pauses.push_back(i);
    }
    ASSERT_GE(pauses.size(), 3u) << s_keysAsked << " " << s_screen;
    EXPECT_EQ(pauses[2] - pauses[1], 5);
}

TEST_F(StatusTest, RedirectionWritesCarriageReturnsAndAppends) {
    int handle = 0;
    ASSERT_EQ(statusCommand("STACKS >OUT.TXT", &handle), 0);
    ASSERT_GT(handle, 0);
    closeStatusOutput(handle);
    EXPECT_TRUE(s_screen.empty()) << s_screen;
    std::string text = readFile("OUT.TXT");
    EXPECT_NE(text.find("Resource"), std::string::npos);
    EXPECT_EQ(count(text, "\n"), count(text, "\r\n"));
    handle = 0;
    ASSERT_EQ(statusCommand("STACKS >>OUT.TXT", &handle), 0);
    closeStatusOutput(handle);
    EXPECT_EQ(count(readFile("OUT.TXT"), "Resource"), 2);
    handle = 0;
    ASSERT_EQ(statusCommand("STACKS >OUT.TXT", &handle), 0);
    closeStatusOutput(handle);
    EXPECT_EQ(count(readFile("OUT.TXT"), "Resource"), 1);
}

// ---------------------------------------------------------------------------
// The tree

struct LookupCase {
    const char* key;
    int capacity;
    int error;
    std::string value;  // empty: only the error is checked
};

TEST_F(StatusTest, LookupsFindItemsSectionsAndLists) {
    std::string workSize = std::to_string(g_stacks.workEnd - g_stacks.workAlloc);
    const LookupCase cases[] = {
        {"SERVER_PLATFORM", 100, 0, LM_PLATFORM_WORD},
        {"SERVER_PLATFORM.OS_BITS", 100, 0, "64"},
        {"server_platform.lm_bits", 100, 0, "64"},
        {"STATUS.STACKS.WORKSTACK.MAX", 100, 0, workSize},
        {"STATUS.STACKS.LIST", 100, 0, "WORKSTACK"},
        {"STATUS.STACKS.WORKSTACK.LIST", 100, 0, "MAX"},
        {"STATUS.STACKS.NOSUCH", 100, STATUS_NOT_FOUND, ""},
        {"STATUS.NOSUCH", 100, STATUS_NOT_FOUND, ""},
        {"STATUS.STACKS.WORKSTACK.MAX", 1, STATUS_VALUE_TOO_LONG, ""},
        {"STATUS.ENCRYPTION", 100, 0, "Symmetric key ciphers:"},
    };
    for (const LookupCase& c : cases) {
        char buffer[128] = {};
        int length = c.capacity;
        EXPECT_EQ(statusToArray(c.key, buffer, &length, nullptr, nullptr), c.error) << c.key;
        if (!c.value.empty()) {
            EXPECT_EQ(std::string(buffer, size_t(length)), c.value) << c.key;
        }
        EXPECT_EQ(statusModeForTest(), 0u);
        EXPECT_EQ(statusDepthForTest(), 0);
    }
}

TEST_F(StatusTest, EveryItemOfTheTreeIsListedAsAnEnvCall) {
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    s_screen.clear();
    ASSERT_EQ(listEnvTree(), 0);
    EXPECT_NE(s_screen.find("ENV$(\"SERVER_PLATFORM.OS_BITS\") is \"64\"\n"), std::string::npos) << s_screen;
    EXPECT_NE(s_screen.find("ENV$(\"STATUS.STACKS.WORKSTACK.USED\") is \"0\"\n"), std::string::npos);
    // A section's value is its first line; longer than 49 characters it is replaced.
    EXPECT_NE(s_screen.find("ENV$(\"STATUS.STACKS\") is \"VALUE TOO LONG\"\n"), std::string::npos);
    EXPECT_NE(s_screen.find("ENV$(\"STATUS.ENCRYPTION\") is \"Symmetric key ciphers:\"\n"), std::string::npos);
    EXPECT_EQ(statusModeForTest(), 0u);
}

TEST_F(StatusTest, StacksResetRestartsTheHighWaterMark) {
    auto usage = [] {
        char buffer[32];
        int length = sizeof buffer;
        EXPECT_EQ(statusToArray("STATUS.STACKS.WORKSTACK.MAX_USAGE", buffer, &length, nullptr, nullptr), 0);
        return std::stoi(std::string(buffer, size_t(length)));
    };
    uint8_t* top = g_stacks.workNext;
    int used = int(top - g_stacks.workAlloc);
    top[99] = 1;  // a deep use left behind
    EXPECT_EQ(usage(), used + 100);
    int handle = 0;
    ASSERT_EQ(statusCommand("STACKS RESET", &handle), 0);
    EXPECT_EQ(usage(), used);
}

// ---------------------------------------------------------------------------
// Filters

struct FilterCase {
    const char* text;
    int error;
    std::vector<std::pair<std::string, int>> words;  // word, exclude flag
};

TEST(StatusFilterWords, WordsAreCutAtCommasAndTildeExcludesTheRest) {
    const FilterCase cases[] = {
        {"COLOR", 0, {{"COLOR", 0}}},
        {" a , b ", 0, {{"a", 0}, {"b", 0}}},
        {"~x", 0, {{"x", 1}}},
        {"a,~b,c", 0, {{"a", 0}, {"b", 1}, {"c", 1}}},
        {"a,,b", 0, {{"a", 0}, {"b", 0}}},
        {"a,b,c,d", 1006, {}},
        {"a,b,c,", 1006, {}},  // a fourth part, even an empty one
    };
    for (const FilterCase& c : cases) {
        StatusFilter f{};
        EXPECT_EQ(parseStatusFilter(c.text, int(std::strlen(c.text)), f), c.error) << c.text;
        if (c.error)
            continue;
        ASSERT_EQ(f.count, int(c.words.size())) << c.text;
        for (int i = 0; i < f.count; ++i) {
            EXPECT_EQ(std::string(f.text[i], size_t(f.length[i])), c.words[size_t(i)].first) << c.text;
            EXPECT_EQ(f.exclude[i], c.words[size_t(i)].second) << c.text;
        }
    }
}

// ---------------------------------------------------------------------------
// ENV$ through a program: arrays and filters

TEST(StatusProgram, EnvFillsArraysWithNamesOrFilteredLines) {
    RunHarness h;
    bindNumericFunctions();
    bindStringFunctions();
    g_runHooks.callNumericFunction = callNumericFunction;
    g_runHooks.statusToArray = statusToArray;
    auto* p = h.program("MAIN", {"10 DIM L$(1)*80, F$(1)*80, X$*80",
                                 "20 X$=ENV$(\"SERVER_PLATFORM.OS_BITS\")",
                                 "30 X$=ENV$(\"status.stacks.list\",MAT L$)",
                                 "40 X$=ENV$(\"STATUS.STACKS\",MAT F$,\"stack,~rpn\")"});
    ASSERT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("X$"), "");
    auto elements = [](const char* name) {
        std::vector<std::string> out;
        DictionaryEntry* e = RunHarness::entry(name);
        if (!e)
            return out;
        void* data;
        int size, n;
        getEntryStorage(e, data, size, n);
        for (int i = 0; i < n; ++i) {
            auto* cell = static_cast<uint8_t*>(data) + int64_t(i) * size;
            int32_t len;
            std::memcpy(&len, cell, 4);
            out.emplace_back(reinterpret_cast<char*>(cell + 4), size_t(len));
        }
        return out;
    };
    EXPECT_EQ(elements("L$"), (std::vector<std::string>{"WORKSTACK", "FLOWSTACK", "RPNSTACK", "FORSTACK",
                                                            "BACKTRACE"}));
    std::vector<std::string> lines = elements("F$");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Work Stack", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Flow Stack", 0), 0u);
    EXPECT_EQ(lines[2].rfind("FOR Stack", 0), 0u);
}

TEST(StatusProgram, EnvErrorsOfTheTree) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"20 X$=ENV$(\"STATUS.NOSUCH\")", 10005},
        {"20 X$=ENV$(\"STATUS.STACKS\",MAT N)", 418},  // a numeric array
        {"20 X$=ENV$(\"STATUS.STACKS\",MAT S$,\"a,b,c,d\")", 1006},
        {"20 X$=ENV$(\"STATUS.STACKS\",MAT T$)", 58},   // lines longer than the elements
    };
    for (const Case& c : cases) {
        RunHarness h;
        bindNumericFunctions();
        bindStringFunctions();
        g_runHooks.statusToArray = statusToArray;
        auto* p = h.program("MAIN", {"10 DIM N(1), S$(1)*60, T$(1)*5, X$*60", c.line});
        EXPECT_EQ(h.run(p), c.error) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Channel report and file users

TEST_F(StatusTest, ChannelReportShowsFilesWindowsKeysAndLocks) {
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    s_screen.clear();
    ASSERT_EQ(writeChannelReport(nullptr), 0);
    EXPECT_EQ(s_screen.rfind("\nNo Files Are Open\n\n", 0), 0u) << s_screen;

    DataFile data, keys, windowFile;
    std::strcpy(data.name, "C:\\DATA\\CUST.INT");
    data.version = 2;
    std::strcpy(keys.name, "C:\\DATA\\CUST.KEY");
    keys.kind = FILETYPE_KEY;
    keys.btreeVersion = 2;
    KeyPart parts[] = {{1, 4, KEYFLAG_UPPER}, {10, 6, KEYFLAG_BINARY}, {KEY_PART_END, 0, 0}};
    keys.keyParts = parts;
    keys.keyPartCount = 2;
    UFCB* file = newChannel();
    file->ufnbr = 5;
    file->uftype = FILETYPE_INTERNAL;
    file->ioMode = IOMODE_OUTIN;
    file->access = ACCESS_KEYED;
    file->shareMode = 3;
    file->ufreclen = 64;
    file->currentRecord = 42;
    file->dataFile = &data;
    file->keyFile = &keys;
    file->verify = 1;
    int64_t locked[] = {7, -1, 9};
    file->uflocked = locked;
    file->lockCount = 3;
    UFCB* window = newChannel();
    window->ufnbr = 3;
    window->uftype = FILETYPE_WINDOW_DISPLAY;
    window->ioMode = IOMODE_OUTIN;
    window->startRow = 2;
    window->startColumn = 4;
    window->rows = 5;
    window->columns = 20;
    window->dataFile = &windowFile;
    console->next = file;
    file->next = window;

    s_screen.clear();
    ASSERT_EQ(writeChannelReport(nullptr), 0);
    const char* expected =
        "\nOpen File #  5  C:\\DATA\\CUST.INT\n"
        "     Internal, Outin, Keyed,Shr,Version=2,Verify Recl=  64  CurrentRec=  42\n"
        "  Btree2 Key File  C:\\DATA\\CUST.KEY\n"
        "     Key Field   Pos=    1    Length=  4u   \n"
        "     Key Field   Pos=   10    Length=  6  b \n"
        "     Record Locked   Rec=     7\n"
        "     Record Locked   Rec=     9\n"
        "\nOpen File #  3  \n"
        "     Window, Outin,   SROW= 3, SCOL= 5, EROW= 7, ECOL=24, PARENT=#  3:\n"
        "\n";
    EXPECT_EQ(s_screen, expected);
    file->uflocked = nullptr;
    console->next = nullptr;
    freeChannel(file);
    freeChannel(window);
}

TEST_F(StatusTest, LocksOnAFileNobodyHoldsPrintsNoUsers) {
    std::ofstream(drive.root + "/SHARED.DAT") << "data";
    int handle = 0;
    ASSERT_EQ(statusCommand("LOCKS SHARED.DAT", &handle), 0);
    EXPECT_NE(s_screen.find("Current Users of "), std::string::npos) << s_screen;
    EXPECT_NE(s_screen.find("  No file users detected\n"), std::string::npos) << s_screen;
    EXPECT_EQ(s_screen.find("WSID="), std::string::npos);  // no general status with a name
}

// ---------------------------------------------------------------------------
// Shared texts

TEST(StatusTexts, FitEscapeAndColours) {
    EXPECT_EQ(fitText("short", 10), "short");
    EXPECT_EQ(fitText("C:\\a\\very\\long\\path\\name", 15), "C:\\...ath\\name");
    EXPECT_EQ(fitText("C:\\a\\very\\long\\path\\name", 15).size(), 14u);
    struct Case {
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"\x1b(s3B", "\"\\E(s3B\""},
        {std::string("A\0B", 3), "\"A\"00\"B\""},
        {"\x01", "01"},
        {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeForDisplay(c.bytes), c.shown);
    EXPECT_EQ(escapeForDisplay(std::string(2000, 'x')).size(), 997u);
    EXPECT_EQ(colourLetters(0), "BLACK");
    EXPECT_EQ(colourLetters(9), "HB");
    EXPECT_EQ(colourLetters(15), "HRGB");
    ScreenAttribute a;
    a.flags = 0x100000 | 0x2000 | 0x400;
    a.foreground = 0x12AB34;
    EXPECT_EQ(foregroundText(a), "#12AB34");
    EXPECT_EQ(backgroundText(a), "windows-hilite");
    EXPECT_STREQ(styleCaseName('M'), "MIXED");
}

TEST_F(StatusTest, AttributeReportPrintsFlagWordsOnlyWhenSet) {
    int handle = 0;
    ASSERT_EQ(statusCommand("", &handle), 0);
    ScreenAttribute a;
    a.flags = 0x9 | 0x10000 | 0x20000 | 0x100;
    s_screen.clear();
    writeAttributeLines(a, "ATTRIBUTE [X]");
    EXPECT_EQ(s_screen, "ATTRIBUTE [X] FOREGROUND=HB BACKGROUND=BLACK\n      PASSWORD TRANSPARENT SUNKEN\n");
    s_screen.clear();
    writeAttributeLines(ScreenAttribute{}, "N");
    EXPECT_EQ(s_screen, "N FOREGROUND=BLACK BACKGROUND=BLACK\n");
}

}  // namespace

namespace {

// STATUS CONFIG through the tree: defaults, nested items and the option table.
TEST_F(StatusTest, ConfigItemsAnswerLookups) {
    FieldsConfig& f = configFieldsConfig();
    FieldsConfig saved = f;
    int savedMode = optionValue(33);
    f.switches[FCS_DATAHILITE] = DATAHILITE_ATTRIBUTE;
    f.attributes[FCA_DATAHILITE] = ScreenAttribute{};
    f.attributes[FCA_DATAHILITE].flags = 0x6;  // foreground R and G
    setLockingMode(2);
    const LookupCase cases[] = {
        {"STATUS.CONFIG.APPLICATION_NAME", 100, 0, "Lumora!"},
        {"STATUS.CONFIG.LOGGING", 100, 0, "OFF"},
        {"STATUS.CONFIG.LIST", 100, 0, "3D_FIELDS"},
        {"STATUS.CONFIG.OPTION.33", 100, 0, "31"},
        {"STATUS.CONFIG.OPTION.LIST", 100, 0, "1"},
        {"STATUS.CONFIG.DATAHILITE", 100, 0, "ON"},
        {"STATUS.CONFIG.DATAHILITE.FOREGROUND", 100, 0, "RG"},
        {"STATUS.CONFIG.3D_FIELDS.UNDR", 100, 0, "UNDR_OFF"},
        {"STATUS.CONFIG.SHELL.LIMIT", 100, 0, std::to_string(g_programSettings.shellLimit)},
        {"STATUS.CONFIG.S36MODE", 100, STATUS_NOT_FOUND, ""},  // a line without an item
    };
    for (const LookupCase& c : cases) {
        char buffer[128] = {};
        int length = c.capacity;
        EXPECT_EQ(statusToArray(c.key, buffer, &length, nullptr, nullptr), c.error) << c.key;
        if (!c.value.empty()) {
            EXPECT_EQ(std::string(buffer, size_t(length)), c.value) << c.key;
        }
    }
    // Logging off: the file and level items are empty.
    char buffer[16] = "x";
    int length = sizeof buffer;
    EXPECT_EQ(statusToArray("STATUS.CONFIG.LOGGING.LOGFILE", buffer, &length, nullptr, nullptr), 0);
    EXPECT_EQ(length, 0);
    int handle = 0;
    ASSERT_EQ(statusCommand("CONFIG", &handle), 0);
    EXPECT_NE(s_screen.find("\nDATAHILITE ON FOREGROUND=RG BACKGROUND=BLACK\n"), std::string::npos);
    EXPECT_NE(s_screen.find("\nOPTION 33 is 31 - locking position for large file support\n"), std::string::npos);
    EXPECT_NE(s_screen.find("\nLOGGING is off\n"), std::string::npos);
    EXPECT_NE(s_screen.find("\nEXECUTE WAS NOT SET\n"), std::string::npos);
    f = saved;
    setLockingMode(savedMode >= 1 ? savedMode : 2);
}

}  // namespace
