// The configuration reader and the screen statements: configuration files in
// a temporary folder, read as start-up reads them, and single statements as
// the CONFIG command gives them.
#include "config.h"

#include "basic.h"
#include "link_state.h"
#include "file_text.h"
#include "logger.h"
#include "names.h"
#include "remote.h"
#include "strsub.h"
#include "stubs.h"
#include "testhooks.h"
#include "utils.h"

#include "config_peer.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using config_test::Peer;

class Config : public ::testing::Test {
protected:
    SavedLog m_savedLog;
    SavedLinkState m_savedLink;
    std::string dir, exeFolder, startFolder, logPath;

    void SetUp() override {
        char pattern[] = "/tmp/lmconfigXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        exeFolder = dir + "/exe/";
        startFolder = dir + "/start/";
        fs::create_directories(exeFolder);
        fs::create_directories(startFolder);
        g_configFolders = {exeFolder, startFolder};
        freeDriveTable();
        g_fileNameCase = FILENAMES_MIXED_CASE;
        resetConfigForTest();
        resetRemoteLink();
        resetStubSession();
        clearSubstitutions(&g_substitutions);
        freeApplicationName();
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        g_versionMatched = true;
        g_programList = nullptr;
        setSessionLoginName("alice");
        Peer::sent.clear();
        Peer::configs.clear();
        useLocalClientTransport(Peer::transfer, Peer::receive);
        logPath = dir + "/log.txt";
    }
    void TearDown() override {
        closeLogFile();
        clearClientTransport();
        g_programList = nullptr;
        freeDriveTable();
        freeApplicationName();
        clearSubstitutions(&g_substitutions);
        g_fileNameCase = FILENAMES_LOWER_CASE;
        fs::remove_all(dir);
    }
    void openLog() { ASSERT_EQ(setLogging(20, logPath.c_str()), 0); }
    std::string log() { return readFileText(logPath); }
    // Writes a file (lines joined by "\n") and returns its path.
    std::string write(const std::string& path, const std::vector<std::string>& lines) {
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
        return path;
    }
    // Reads a configuration made of a DRIVE line and the given lines.
    void readLines(const std::vector<std::string>& lines) {
        std::vector<std::string> all{"DRIVE C:," + dir + ",.,\\"};
        all.insert(all.end(), lines.begin(), lines.end());
        readConfiguration(write(dir + "/main.cfg", all).c_str());
    }
    FieldsConfig& fc() { return configFieldsConfig(); }
    // Makes a program exist, so statements come as CONFIG commands.
    ProgramControlBlock program;
    void afterStartup() { g_programList = &program; }
};

// ---------------------------------------------------------------------------
// Finding the main file

TEST_F(Config, MainFileIsSearchedInTheExecutableFolderThenTheStartFolder) {
    struct Case {
        std::vector<std::string> files;  // relative to dir
        std::string chosen;              // "" none
    } cases[] = {
        {{"exe/lmconfig.sys", "exe/qdconfig.sys", "start/lmconfig.sys"}, "exe/lmconfig.sys"},
        {{"exe/qdconfig.sys", "start/lmconfig.sys"}, "exe/qdconfig.sys"},
        {{"start/qdconfig.sys", "start/lmconfig.sys"}, "start/lmconfig.sys"},
        {{"start/qdconfig.sys"}, "start/qdconfig.sys"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        for (const char* f : {"exe/lmconfig.sys", "exe/qdconfig.sys", "start/lmconfig.sys", "start/qdconfig.sys"})
            fs::remove(dir + "/" + f);
        for (const std::string& f : c.files) write(dir + "/" + f, {"APPLICATION_NAME " + f});
        freeDriveTable();
        freeApplicationName();
        readConfiguration(nullptr);
        EXPECT_EQ(getConfigPath(), c.chosen.empty() ? "" : ":" + dir + "/" + c.chosen);
        EXPECT_STREQ(getApplicationName(), c.chosen.empty() ? "Lumora!" : c.chosen.c_str());
        // Without a DRIVE statement drive C is the current folder.
        ASSERT_NE(getDriveRoot(2), nullptr);
        EXPECT_STREQ(getDriveRoot(2), ".\\");
        EXPECT_EQ(getDefaultDrive(), 2);
    }
}

TEST_F(Config, MissingNamedFileLeavesDefaultsAndMapsDriveC) {
    readConfiguration((dir + "/none.cfg").c_str());
    EXPECT_EQ(getConfigPath(), "");
    EXPECT_STREQ(getDriveRoot(2), ".\\");
}

// ---------------------------------------------------------------------------
// Screen statements and their FieldsConfig members

TEST_F(Config, ScreenStatementsSetTheirMembersAndResendTheRecord) {
    using Get = std::function<int64_t(const FieldsConfig&)>;
    auto value = [](int i) { return Get([i](const FieldsConfig& f) { return f.values[i]; }); };
    auto sw = [](int i) { return Get([i](const FieldsConfig& f) { return f.switches[i]; }); };
    auto attr = [](int i) { return Get([i](const FieldsConfig& f) { return f.attributes[i].flags; }); };
    struct Case {
        const char* line;
        Get get;
        int64_t expected;
    } cases[] = {
        {"CURSOR 0F20", value(FCV_CURSOR), 0x0C0D},
        {"CURSOR 0001", value(FCV_CURSOR), 0x0001},
        {"CURSOR 0507", value(FCV_CURSOR), 0x0507},
        {"GRAPHIC_LINEDRAW THIN", value(FCV_LINEDRAW), LINEDRAW_THINSUNK},
        {"GRAPHIC_LINEDRAW ON", value(FCV_LINEDRAW), LINEDRAW_THINSUNK},
        {"GRAPHIC_LINEDRAW THINRAISED", value(FCV_LINEDRAW), LINEDRAW_THINRAISED},
        {"GRAPHIC_LINEDRAW OFF", value(FCV_LINEDRAW), LINEDRAW_OFF},
        {"3D_FIELDS ONWARD", value(FCV_3D_FIELDS), 1},
        {"3D_FIELDS OFF", value(FCV_3D_FIELDS), 0},
        {"3D_FIELDS UNDR_ON", value(FCV_3D_UNDERLINE), 1},
        {"FORCE VISIBILITY", sw(FCS_FORCE_VISIBILITY), 1},
        {"DATE NEVER", sw(FCS_DATE), 2},
        {"DECIMAL REQUIRED", value(FCV_DECIMAL), DECIMAL_MODE_REQUIRED},
        {"CONSOLE OFF_WHEN_SHELLED ALWAYS", value(FCV_CONSOLE), 5},
        {"CONSOLE OFF", value(FCV_CONSOLE), 2},
        {"CONSOLE DATA_ONLY", value(FCV_CONSOLE), 3},
        {"INSERT MIN_LENGTH 3, NON_PERSISTENT", sw(FCS_INSERT), INSERT_MODE_MIN_LENGTH},
        {"INSERT OFF SESSION_PERSISTENT", sw(FCS_INSERT_PERSISTENCE), 2},
        {"FIELDBREAK MIN_SPACES 300 UNDERSCORE OFF", sw(FCS_FIELDBREAK_SPACES), 255},
        {"FIELDBREAK UNDERSCORE OFF", sw(FCS_FIELDBREAK_UNDERSCORE), 0},
        {"TYPEAHEAD OFF", value(FCV_TYPEAHEAD_OFF), 1},
        {"WINDOWS_THEMES ON", sw(FCS_WINDOWS_THEMES), 1},
        {"GRID_CURSOR_MOVE RIGHT", sw(FCS_GRID_CURSOR_MOVE), 2},
        {"DATAHILITE WIN_ON", sw(FCS_DATAHILITE), DATAHILITE_WIN_ON},
        {"DATAHILITE OFF", sw(FCS_DATAHILITE), DATAHILITE_OFF},
        {"SCREEN N=0F, U 1234", attr(FCA_SCREEN_N), 0x0F},
        {"SCREEN N=0F, U 1234", attr(FCA_SCREEN_U), 0x1234},
        {"PICTURE CACHE_ON", sw(FCS_PICTURE_CACHE), 1},
    };
    for (const Case& c : cases) {
        resetStubSession();
        Peer::configs.clear();
        freeDriveTable();
        readLines({c.line});
        EXPECT_EQ(c.get(fc()), c.expected) << c.line;
        ASSERT_FALSE(Peer::configs.empty()) << c.line;
        EXPECT_EQ(c.get(Peer::configs.back()), c.expected) << c.line << " (the client's copy)";
    }
    freeDriveTable();
    readLines({"INSERT MIN_LENGTH 7"});
    EXPECT_EQ(fc().values[FCV_INSERT_MIN_LENGTH], 7);
}

TEST_F(Config, BadScreenStatementsLeaveTheSettingAndAreLogged) {
    openLog();
    const char* bad[] = {"COLOR [ok]00FF00", "COLOR [ok]#00FF0", "WINDOWS_THEMES MAYBE", "CURSOR 12",
                         "FORCE SOMETHING",  "DATE SOMETIMES",   "SCREEN X=0F",          "SCREEN N=0F3",
                         "MIN_FONTSIZE 12",  "FIELDBREAK MIN_SPACES", "PICTURE CACHE", "3D_FIELDS MAYBE"};
    for (const char* line : bad) {
        resetStubSession();
        FieldsConfig before = fc();
        freeDriveTable();
        readLines({line});
        EXPECT_EQ(std::memcmp(&before.values, &fc().values, sizeof before.values), 0) << line;
        EXPECT_EQ(std::memcmp(&before.switches, &fc().switches, sizeof before.switches), 0) << line;
        EXPECT_NE(log().find(std::string(line) + "\n\tat " + dir + "/main.cfg:2"), std::string::npos) << line;
    }
}

TEST_F(Config, ColorDefinesNamedColoursFromTheWorkingCopy) {
    readLines({"COLOR [ok]#00ff00, [red]#FF0000"});
    EXPECT_EQ(Peer::count(CONFIG_COLOR_ASYNC), 2);
    EXPECT_GE(Peer::configs.size(), 1u);
}

TEST_F(Config, ClientServerSendsBothTimeouts) {
    readLines({"CLIENT_SERVER RECONNECT_TIME=90, RECONNECT_AFTER=15"});
    EXPECT_EQ(g_reconnectAfterSeconds, 15);
    EXPECT_EQ(g_reconnectTimeSeconds, 90);
    EXPECT_EQ(Peer::count(SET_RECONNECT_TIMEOUTS_ASYNC), 1);
}

TEST_F(Config, MinFontSizeAndApplicationNameGoToTheClient) {
    readLines({"MIN_FONTSIZE 12x7", "APPLICATION_NAME My App"});
    EXPECT_EQ(g_minFontHeight, 12);
    EXPECT_EQ(g_minFontWidth, 7);
    EXPECT_STREQ(getApplicationName(), "My App");
    EXPECT_EQ(Peer::count(SCREEN_CALL), 2);
}

// ---------------------------------------------------------------------------
// Conditions, substitutions and comments

TEST_F(Config, ConditionsSelectLines) {
    struct Case {
        const char* line;
        bool taken;
    } cases[] = {
        {"@RELEASE>=4.0 TYPEAHEAD OFF", true},   {"@RELEASE==5 TYPEAHEAD OFF", false},
        {"@RELEASE = 4 TYPEAHEAD OFF", true},    {"@release<>4 TYPEAHEAD OFF", false},
        {"@RELEASE ~= 5, TYPEAHEAD OFF", true},  {"@RELEASE < 4.3B TYPEAHEAD OFF", true},
        {"@RELEASE =< 4.2 TYPEAHEAD OFF", false}, {"@RELEASE > 4.3A TYPEAHEAD OFF", false},
        {"@RELEASE 4 TYPEAHEAD OFF", false},     {"@WINDOWS TYPEAHEAD OFF", true},
        {"@ALICE TYPEAHEAD OFF", true},          {"@bob TYPEAHEAD OFF", false},
        {"@alic TYPEAHEAD OFF", false},
    };
    openLog();
    for (const Case& c : cases) {
        resetStubSession();
        freeDriveTable();
        readLines({c.line});
        EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], c.taken ? 1 : 0) << c.line;
    }
    // A condition without an operator is a bad line.
    EXPECT_NE(log().find("@RELEASE 4 TYPEAHEAD OFF\n\tat "), std::string::npos);
}

TEST_F(Config, EvaluateConditionComparesLeadingParts) {
    struct Case {
        const char* text;
        const char* actual;
        int rc;
        bool result;
        int consumed;
    } cases[] = {
        {"=4 X", "4.3A", 0, true, 2},       {" >= 4.31, X", "4.3A", 0, true, 8},
        {"<4.3AB", "4.3A", 0, true, 6},    {"<=4.3AB", "4.3A", 0, true, 7},
        {"=> 4.3a", "4.3A", 0, true, 7},    {"=", "4.3A", 10008, false, 0},
        {"4.3", "4.3A", 10008, false, 0},   {"<> 4.3", "4.3A", 0, false, 6},
    };
    for (const Case& c : cases) {
        int consumed = 0;
        bool result = false;
        EXPECT_EQ(evaluateCondition(c.text, c.actual, &consumed, &result), c.rc) << c.text;
        if (c.rc != 0) continue;
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

TEST_F(Config, SubstitutionsAndCommentsRewriteTheLine) {
    ::setenv("LMCFG_TEMP", "C:\\Temp", 1);
    ::setenv("LMCFG_NEST", "%LMCFG_TEMP%+%LMCFG_TEMP%", 1);
    ::unsetenv("LMCFG_NOSUCH");
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"APPLICATION_NAME %lmcfg_temp%\\x", "C:\\Temp\\x"},
        {"APPLICATION_NAME %LMCFG_NOSUCH%", "%LMCFG_NOSUCH%"},
        {"APPLICATION_NAME %LMCFG_NEST%", "%LMCFG_TEMP%+C:\\Temp"},
        {"APPLICATION_NAME by [login_name$] ok", "by alice ok"},
        {"APPLICATION_NAME [LOGIN_NAME$X]", "alice"},
        {"APPLICATION_NAME [OTHER] 100%", "[OTHER] 100%"},
        {"APPLICATION_NAME main ! the comment", "main"},
        {"APPLICATION_NAME a\\!b\"\"", "a!b\"\""},
        {"APPLICATION_NAME [LOGIN_NAME$", "[LOGIN_NAME$"},
    };
    for (const Case& c : cases) {
        freeDriveTable();
        freeApplicationName();
        readLines({c.line});
        EXPECT_STREQ(getApplicationName(), c.name) << c.line;
    }
    // A value that would pass 800 characters is not inserted.
    ::setenv("LMCFG_LONG", std::string(790, 'y').c_str(), 1);
    freeDriveTable();
    freeApplicationName();
    readLines({"APPLICATION_NAME %LMCFG_LONG%"});
    EXPECT_STREQ(getApplicationName(), "%LMCFG_LONG%");
    for (const char* name : {"LMCFG_TEMP", "LMCFG_NEST", "LMCFG_LONG"}) ::unsetenv(name);
}

TEST_F(Config, ContinuationTabsAndEndOfFile) {
    std::string main = write(dir + "/main.cfg", {"DRIVE C:," + dir + ",.,\\", "APPLICATION_NAME one !:",
                                                 "two", "STATUSLINE ROWCOL\tON", "TYPEAHEAD OFF\x1A",
                                                 "WINDOWS_THEMES ON"});
    readConfiguration(main.c_str());
    EXPECT_STREQ(getApplicationName(), "one two");
    EXPECT_EQ(fc().values[FCV_STATUSLINE_ROWCOL], 1);
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
    EXPECT_EQ(fc().switches[FCS_WINDOWS_THEMES], 0);  // after Ctrl-Z
}

TEST_F(Config, LongLineIsReportedAndReadingGoesOn) {
    openLog();
    readLines({"APPLICATION_NAME " + std::string(900, 'z'), "TYPEAHEAD OFF"});
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
    EXPECT_NE(log().find("APPLICATION_NAME zzz"), std::string::npos);
    EXPECT_NE(log().find("...\n\tat " + dir + "/main.cfg:2"), std::string::npos);
    EXPECT_STREQ(getApplicationName(), "Lumora!");
}

// ---------------------------------------------------------------------------
// INCLUDE and bad lines

TEST_F(Config, BadLineInIncludedFileShowsTheChainAndReadingGoesOn) {
    openLog();
    fs::create_directories(dir + "/sub");
    write(dir + "/sub/inner.cfg", {"BOGUS statement here", "APPLICATION_NAME two"});
    readLines({"APPLICATION_NAME one", "INCLUDE sub/inner.cfg", "TYPEAHEAD OFF"});
    EXPECT_STREQ(getApplicationName(), "two");
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
    EXPECT_NE(log().find("BOGUS statement here\n\tat " + dir + "/sub/inner.cfg:1\n\tincluded from " + dir +
                         "/main.cfg:3"),
              std::string::npos)
        << log();
}

TEST_F(Config, IncludeNestsTenFiles) {
    openLog();
    for (int i = 2; i <= 11; ++i)
        write(dir + "/f" + std::to_string(i) + ".cfg",
              {"APPLICATION_NAME depth" + std::to_string(i), "INCLUDE f" + std::to_string(i + 1) + ".cfg"});
    readLines({"INCLUDE f2.cfg"});
    // Level 10 is f10.cfg; its INCLUDE is a bad line.
    EXPECT_STREQ(getApplicationName(), "depth10");
    std::string text = log();
    size_t at = text.find("INCLUDE f11.cfg\n\tat " + dir + "/f10.cfg:2");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("included from " + dir + "/main.cfg:2", at), std::string::npos);
}

TEST_F(Config, IncludeSearchesTheExecutableAndStartFolders) {
    write(exeFolder + "inexe.cfg", {"APPLICATION_NAME from exe"});
    write(startFolder + "instart.cfg", {"TYPEAHEAD OFF"});
    readLines({"INCLUDE inexe.cfg", "INCLUDE instart.cfg"});
    EXPECT_STREQ(getApplicationName(), "from exe");
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
}

TEST_F(Config, WithoutLogBadAndCommentLinesGoToTheClient) {
    readLines({"# start", "NOSUCH 1", "DATABASE S DSN=x CONNECTSTRING=y PASSWORD=secret", "REM fine", "DEBUG fine"});
    std::vector<std::string> messages = Peer::texts(CONFIG_MSG_ASYNC);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "# start");
    EXPECT_EQ(messages[1].rfind("NOSUCH 1\n\tat ", 0), 0u);
    EXPECT_EQ(messages[2].find("secret"), std::string::npos);
    EXPECT_NE(messages[2].find("PASSWORD=*****"), std::string::npos);
}

TEST_F(Config, RejectedKeywordsAndWholeWordsInFiles) {
    openLog();
    readLines({"NOVELL x", "COLL ALTERNATE", "TYPEAHEAD OFF"});
    EXPECT_NE(log().find("NOVELL x\n\tat "), std::string::npos);
    EXPECT_NE(log().find("COLL ALTERNATE\n\tat "), std::string::npos);
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
}

TEST_F(Config, SecretsAreMasked) {
    struct Case {
        const char* line;
        const char* masked;
    } cases[] = {
        {"DATABASE S DSN=a PASSWORD=secret USER=x", "DATABASE S DSN=a PASSWORD=***** USER=x"},
        {"DATABASE S passwordd='ab cd',USER=x", "DATABASE S passwordd=*****,USER=x"},
        {"DATABASE S PASSWORD=\"open", "DATABASE S PASSWORD=*****"},
        {"DATABASE S LM_PASSWORD", "DATABASE S LM_PASSWORD"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskConfigSecrets(c.line), c.masked);
}

// ---------------------------------------------------------------------------
// DRIVE

TEST_F(Config, DriveStatements) {
    openLog();
    fs::create_directories(dir + "/data/cur");
    readLines({"DRIVE C:," + dir + "/x,.,\\", "DRIVE 1,x,y,z", "DRIVE D:," + dir + "/data,.,\\cur",
               "DRIVE E:,short"});
    std::string text = log();
    EXPECT_NE(text.find("Error 4184 processing DRIVE statement"), std::string::npos) << text;
    EXPECT_NE(text.find("Error 4180 processing DRIVE statement\nDRIVE 1,x,y,z\n\tat"), std::string::npos) << text;
    EXPECT_NE(text.find("Error 4180 processing DRIVE statement\nDRIVE E:,short"), std::string::npos) << text;
    EXPECT_EQ(getDefaultDrive(), 2);  // the first accepted DRIVE
    char current[LM_MAX_PATH];
    ASSERT_GE(getDriveCurrentDir(3, current, sizeof current), 0);
    EXPECT_STREQ(current, "\\cur\\");
    EXPECT_TRUE(configDriveAccepted());
}

TEST_F(Config, FailedDriveRootLeavesTheDriveUnassigned) {
    readLines({"DRIVE D:," + dir + "/missing,.,\\nowhere"});
    EXPECT_EQ(getDriveRoot(3), nullptr);
}

// ---------------------------------------------------------------------------
// The CONFIG command

TEST_F(Config, KeywordMatchModes) {
    int count = 0;
    const ConfigStatement* table = configStatementTable(&count);
    auto find = [&](const char* word, int mode) {
        const ConfigStatement* s = findConfigStatement(word, mode);
        return s ? std::string(s->keyword) : std::string("-");
    };
    EXPECT_EQ(find("COLL", 0), "COLLATE");
    EXPECT_EQ(find("COLL", 1), "-");
    EXPECT_EQ(find("LOG", 0), "-");
    EXPECT_EQ(find("WSID", 1), "WSID");
    EXPECT_EQ(find("WSID=U", 0), "WSID=UNIQUE");
    EXPECT_EQ(find("HTTP", 1), "HTTP");
    EXPECT_EQ(find("MAX", 0), "-");
    std::vector<std::string> startupOnly;
    for (int i = 0; i < count; ++i)
        if (table[i].startupOnly) startupOnly.push_back(table[i].keyword);
    EXPECT_EQ(startupOnly, (std::vector<std::string>{"EXECUTE", "FLOWSTACK", "FORSTACK", "LMSERVER", "QDSERVER",
                                                     "RPNSTACK", "WORKPATH", "WORKSTACK", "WSID", "WSID=SESSION",
                                                     "WSID=UNIQUE"}));
}

TEST_F(Config, ConfigCommandTakesPrefixesAndRefusesStartupStatements) {
    afterStartup();
    EXPECT_EQ(processConfigStatement("WSID 5"), 1);
    EXPECT_EQ(processConfigStatement("NOSUCH"), 1);
    EXPECT_EQ(processConfigStatement(""), 0);
    EXPECT_EQ(processConfigStatement("CURS 0F20"), 0);
    EXPECT_EQ(fc().values[FCV_CURSOR], 0x0C0D);
    EXPECT_EQ(processConfigStatement("GRID_CURSOR_MOVE SIDEWAYS"), 1);
    // Bad statements of the CONFIG command are not sent to the client.
    EXPECT_EQ(Peer::count(CONFIG_MSG_ASYNC), 0);
}

TEST_F(Config, ConfigCommandChangesResendTheFieldsConfig) {
    afterStartup();
    struct Case {
        const char* statement;
        std::function<bool(const FieldsConfig&)> check;
    } cases[] = {
        {"CURSOR 0507", [](const FieldsConfig& f) { return f.values[FCV_CURSOR] == 0x0507; }},
        {"COLOR [a]#010203", [](const FieldsConfig&) { return true; }},
        {"INSERT ON", [](const FieldsConfig& f) { return f.switches[FCS_INSERT] == INSERT_MODE_ON; }},
    };
    for (const Case& c : cases) {
        Peer::configs.clear();
        ASSERT_EQ(processConfigStatement(c.statement), 0) << c.statement;
        ASSERT_EQ(Peer::configs.size(), 1u) << c.statement;
        EXPECT_TRUE(c.check(Peer::configs[0])) << c.statement;
    }
    // After start-up INSERT also tells the client to apply the mode.
    EXPECT_EQ(Peer::count(SET_CURRENT_INSERT_MODE_ASYNC), 1);
}

TEST_F(Config, ConfigIncludeIsReadToItsEnd) {
    freeDriveTable();
    ASSERT_EQ(processDriveStatement(("C:," + dir + ",.,\\").c_str()), 0);
    afterStartup();
    openLog();
    write(dir + "/more.cfg", {"APPLICATION_NAME included", "WSID 7", "TYPEAHEAD OFF"});
    EXPECT_EQ(processConfigStatement("INCLUDE C:\\more.cfg"), 0);
    EXPECT_STREQ(getApplicationName(), "included");
    EXPECT_EQ(fc().values[FCV_TYPEAHEAD_OFF], 1);
    EXPECT_NE(log().find("WSID 7\n\tat " + dir + "/more.cfg:2"), std::string::npos) << log();
    EXPECT_EQ(processConfigStatement("INCLUDE C:\\absent.cfg"), 1);
}

// ---------------------------------------------------------------------------
// Value readers

TEST_F(Config, EscapeTexts) {
    struct Case {
        const char* text;
        int capacity;
        bool allowPjl;
        int rc;
        std::string bytes;
    } cases[] = {
        {"2C \"; !\"", 256, false, 0, ",; !"},
        {"1b45, 'a\\'b' ! rest", 256, false, 0, "\x1b" "Ea'b"},
        {"\"\\101\\e\\n\\t\\\\\"", 256, false, 0, "A\x1b\n\t\\"},
        {"HP 0D", 256, true, 0, "\x1b%-12345X@PJL SET PAGEPROTECT=OFF\n@PJL ENTER LANGUAGE=PCL\n\x1b" "E\r"},
        {"HP", 256, false, -1, ""},
        {"2", 256, false, -1, ""},
        {"\"abc", 256, false, -1, ""},
        {"\"\\19\"", 256, false, -1, ""},
        {"414243", 2, false, -1, ""},
        {"", 256, false, 0, ""},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(parseEscapeText(c.text, &out, c.capacity, c.allowPjl), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

TEST_F(Config, FilterDelimitersKeepTheBytesAndSendThem) {
    readLines({"FILTER_DELIMITERS 2C \"; \\!\""});
    EXPECT_EQ(g_filterDelimiters, ",; !");
    ASSERT_EQ(Peer::count(FILTER_DELIMITERS_ASYNC), 1);
    EXPECT_EQ(Peer::texts(FILTER_DELIMITERS_ASYNC)[0], ",; !");
}

TEST_F(Config, QuotedTokens) {
    struct Case {
        const char* text;
        int capacity;
        int rc;
        const char* value;
        int advanced;
    } cases[] = {
        {"abc,def", 10, 0, "abc", 3},  {"'a b' x", 10, 0, "a b", 5}, {"\"a'b\"", 10, 0, "a'b", 5},
        {"\"open", 10, 1003, "", 0},   {"abcdef", 4, 1003, "", 0},  {"", 4, 0, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[16];
        const char* cursor = c.text;
        EXPECT_EQ(parseQuotedToken(&cursor, buffer, c.capacity), c.rc) << c.text;
        if (c.rc != 0) continue;
        EXPECT_STREQ(buffer, c.value);
        EXPECT_EQ(cursor - c.text, c.advanced);
    }
    EXPECT_TRUE(isOnUnlessOff(""));
    EXPECT_FALSE(isOnUnlessOff("  off"));
    EXPECT_STREQ(skipSeparators(" \t, ,x"), ",x");
    EXPECT_EQ(getVersionNumber(), 43);
    EXPECT_STREQ(getReleaseText(), "Release 4.3A");
}

TEST_F(Config, SubstituteResetKeepsTheBuiltInEntries) {
    setSubstitution(&g_substitutions, "[WSID]", "05");
    setSubstitution(&g_substitutions, "PRN:", "x");
    resetSubstitutions();
    EXPECT_STREQ(lookupSubstitution("[WSID]"), "05");
    EXPECT_STREQ(lookupSubstitution("PRN:"), "");
    EXPECT_STREQ(lookupSubstitution("[REMOTESPOOLPATH]"), "@::.");
}

}  // namespace
