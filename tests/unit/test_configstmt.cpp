// The program, run-time, file, device, logging, network and workstation
// configuration statements: each line read as start-up reads the
// configuration (or given as a CONFIG command), and the settings it leaves.
#include "config.h"

#include "basic.h"
#include "dates.h"
#include "file_text.h"
#include "logger.h"
#include "link_state.h"
#include "names.h"
#include "numtext.h"
#include "qdserver.h"
#include "run.h"
#include "settings.h"
#include "startup.h"
#include "strsub.h"
#include "testhooks.h"
#include "utils.h"

#include "config_peer.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using config_test::Peer;

// Module state the statements write, saved and put back around each test.
struct ModuleState {
    RunSettings run = g_runSettings;
    int stacks[4] = {g_stacks.rpnSize, g_stacks.workSize, g_stacks.flowSize, g_stacks.forSize};
    DateSettings dates = g_dateSettings;
    NumberSettings numbers = g_numberSettings;
    uint8_t collate = g_defaultCollate, dimOnly = g_dimOnly;
    int largeFileMode = g_largeFileMode;
    bool noAutoMap = g_noAutoMapDrives, systemErrorStatus = g_showSystemErrorStatus;
    int runStatus = g_runStatus;
    void restore() const {
        g_runSettings = run;
        g_stacks.rpnSize = stacks[0], g_stacks.workSize = stacks[1];
        g_stacks.flowSize = stacks[2], g_stacks.forSize = stacks[3];
        g_dateSettings = dates;
        g_numberSettings = numbers;
        g_defaultCollate = collate, g_dimOnly = dimOnly;
        g_largeFileMode = largeFileMode;
        g_noAutoMapDrives = noAutoMap, g_showSystemErrorStatus = systemErrorStatus;
        g_runStatus = runStatus;
        g_configuredWsid = -1, g_configuredWsidStep = 0;
        g_wsidUnique = g_process.wsidSession = g_unattended = false;
        g_configuredWorkPath.clear();
        freeQdServerPaths();
        testResetServerArguments();
        // S/23-DRIVES maps the numbered drives in the name layer too.
        const ProgramSettings defaults;
        for (int i = 0; i < 9; ++i) setNumberedDrive(i + 1, defaults.s23Drives[i] - 'A');
    }
};

// One configuration line and what it must leave.
struct Case {
    const char* line;
    std::function<bool()> check;
};

class ConfigStatements : public ::testing::Test {
protected:
    SavedLog m_savedLog;
    SavedLinkState m_savedLink;
    std::string dir, logPath;
    ModuleState saved;
    ProgramControlBlock program;

    void SetUp() override {
        char pattern[] = "/tmp/lmcfgstmtXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        g_configFolders = {dir + "/", dir + "/"};
        logPath = dir + "/log.txt";
        resetRemoteLink();
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        g_versionMatched = true;
        useLocalClientTransport(Peer::transfer, Peer::receive);
        fresh();
    }
    void TearDown() override {
        closeLogFile();
        clearClientTransport();
        g_programList = nullptr;
        saved.restore();
        resetConfigForTest();
        freeDriveTable();
        clearSubstitutions(&g_substitutions);
        g_fileNameCase = FILENAMES_LOWER_CASE;
        g_suppressFatalErrors = 0;
        ::unsetenv("LMCFGTEST");
        fs::remove_all(dir);
    }
    // Every setting back to its start-up value.
    void fresh() {
        saved.restore();
        resetConfigForTest();
        configFieldsConfig() = FieldsConfig();
        freeDriveTable();
        clearSubstitutions(&g_substitutions);
        g_fileNameCase = FILENAMES_MIXED_CASE;
        g_programList = nullptr;
        setSessionLoginName("alice");
        Peer::sent.clear();
        Peer::configs.clear();
    }
    // Reads a configuration of a DRIVE line and the given lines.
    void read(const std::vector<std::string>& lines) {
        std::string path = dir + "/main.cfg";
        std::ofstream out(path, std::ios::binary);
        out << "DRIVE C:," << dir << ",.,\\\n";
        for (const std::string& line : lines) out << line << "\n";
        out.close();
        readConfiguration(path.c_str());
    }
    // Each line read alone at start-up from fresh settings, then its check.
    void runCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            fresh();
            read({c.line});
            EXPECT_TRUE(c.check()) << c.line;
        }
    }
    void afterStartup() { g_programList = &program; }
    FieldsConfig& fc() { return configFieldsConfig(); }
};


// ---------------------------------------------------------------------------
// Program and run-time statements

TEST_F(ConfigStatements, ProgramAndRunTimeSettings) {
    const ProgramSettings& p = g_programSettings;
    std::vector<Case> cases = {
        {"BASEYEAR 2000", [&] { return g_dateSettings.baseYear == 2000 && fc().values[FCV_BASEYEAR] == 2000; }},
        {"BASEYEAR 1899", [&] { return g_dateSettings.baseYear == 1900; }},
        {"BASEYEAR 2400", [&] { return g_dateSettings.baseYear == 1900; }},
        {"BREAK 20 3", [&] { return g_runSettings.breakInterval == 20 && fc().values[FCV_BREAK] == 3; }},
        {"BREAK 20 x", [&] { return g_runSettings.breakInterval == 8; }},
        {"CHAINDFLT object", [&] { return p.chainDefault == 'O'; }},
        {"COLLATE ALTERNATE", [&] { return g_defaultCollate == 1; }},
        {"COLLATE ALTERNATE NOW", [&] { return g_defaultCollate == 0; }},
        {"DIMONLY", [&] { return g_dimOnly == 1; }},
        {"DIMONLY OFF", [&] { return g_dimOnly == 0; }},
        {"EDITOR \"vi -n\" NOWAIT", [&] { return p.editorCommand == "vi -n" && p.editorNowait && !p.editorRemove; }},
        {"EDITOR vi LATER", [&] { return p.editorCommand.empty(); }},
        {"FILENAMES UPPER_CASE", [&] { return g_fileNameCase == FILENAMES_UPPER_CASE; }},
        {"FLOWSTACK 9", [&] { return g_stacks.flowSize == FLOWSTACK_DEFAULT; }},
        {"FLOWSTACK 10", [&] { return g_stacks.flowSize == 10; }},
        {"FORSTACK 5", [&] { return g_stacks.forSize == 5; }},
        {"RPNSTACK 49", [&] { return g_stacks.rpnSize == RPNSTACK_DEFAULT; }},
        {"WORKSTACK 4000000000", [&] { return g_stacks.workSize == WORKSTACK_DEFAULT; }},
        {"WORKSTACK 600", [&] { return g_stacks.workSize == 600; }},
        {"HELPDFLT ,x", [&] { return p.helpDefault.empty(); }},
        {"HELPDFLT x,", [&] { return p.helpDefault.empty(); }},
        {"HELPDFLT Help.qdh,Index", [&] { return p.helpDefault == "Help.qdh,Index"; }},
        {"MAXRECALL 301", [&] { return p.maxRecall == 200; }},
        {"MAXRECALL 300", [&] { return p.maxRecall == 300; }},
        {"RD 0", [&] { return p.roundingHalfUnit == 0.5 && g_numberSettings.rd == 0 && fc().values[FCV_RD] == 0; }},
        {"RD 3", [&] { return p.roundingHalfUnit == 0.5 / 1000 && g_numberSettings.rd == 3; }},
        {"RD 16", [&] { return g_numberSettings.rd == 6; }},
        {"S/23-DRIVES DEF", [&] { return std::string(p.s23Drives) == "DEFCCCCCC"; }},
        {"S/23-DRIVES D1", [&] { return std::string(p.s23Drives) == "DBCCCCCCC"; }},
        {"S/36-MODE", [&] { return g_numberSettings.s36Mode && fc().values[FCV_S36MODE] == 1; }},
        {"SEARCH_CHAR OFF", [&] { return p.searchChar == SEARCH_CHAR_OFF; }},
        {"SEARCH_CHAR 7E", [&] { return p.searchChar == 0x7E; }},
        {"SEARCH_CHAR 7", [&] { return p.searchChar == '^'; }},
        {"SETENV lmcfgtest Two  Words", [&] { return std::string(std::getenv("LMCFGTEST")) == "Two  Words"; }},
        {"SHELL LIMIT -5", [&] { return p.shellLimit == -5; }},
        {"SHELL DEFAULT SERVER", [&] { return p.shellDefaultServer; }},
        {"STYLE K UPPER, C LOWER, INDENT 4 40",
         [&] { return p.styleKeywords == 'C' && p.styleComments == 'L' && p.indentSet && p.indentWidth == 4 &&
                      p.indentColumn == 40; }},
        {"STYLE COMMENTS UP, EXPR M", [&] { return p.styleComments == 'U' && p.styleExpressions == 'M'; }},
        {"STYLE INDENT 9", [&] { return !p.indentSet; }},
        {"STYLE INDENT 2 70", [&] { return p.indentWidth == 2 && p.indentColumn == 0; }},
        {"STYLE LABELS SHOUT", [&] { return p.styleLabels == 'C'; }},
        {"USERLEVEL 2", [&] { return fc().values[FCV_USERLEVEL] == '2'; }},
        {"USERLEVEL 4", [&] { return fc().values[FCV_USERLEVEL] == 0; }},
    };
    runCases(cases);
}

TEST_F(ConfigStatements, OptionValuesAndTheirModules) {
    const int32_t* v = g_optionSettings.values;
    std::vector<Case> cases = {
        {"OPTION 24", [&] { return v[24] == 0 && fc().values[FCV_OPTION_24] == 0; }},
        {"OPTION 24 OFF", [&] { return v[24] == 1 && fc().values[FCV_OPTION_24] == 1; }},
        {"OPTION 60", [&] { return v[60] == 1 && v[74] == 1; }},
        {"OPTION 74 OFF", [&] { return v[74] == 0; }},
        {"OPTION 13 100", [&] { return fc().values[FCV_SCAN_MS] == 100; }},
        {"OPTION 13 900", [&] { return v[13] == 20; }},
        {"OPTION 33 31", [&] { return g_largeFileMode == 2 && shareLockBase() == 0x7E000000; }},
        {"OPTION 33 30", [&] { return g_largeFileMode == 1 && shareLockBase() == 0x3E000000; }},
        {"OPTION 33 32", [&] { return g_largeFileMode == 3 && shareLockBase() == 0xFE000000; }},
        {"OPTION 33 33", [&] { return v[33] == 2; }},
        {"OPTION 17", [&] { return g_showSystemErrorStatus; }},
        {"OPTION 23", [&] { return g_runSettings.option23; }},
        {"OPTION 21 ON", [&] { return g_dateSettings.option21; }},
        {"OPTION 37", [&] { return fc().switches[FCS_OPTION_37] == 1; }},
        {"OPTION 71", [&] { return fc().switches[FCS_OPTION_71] == 1; }},
        {"OPTION 5", [&] { return g_optionSettings.defaultIndexType == INDEX_TYPE_ISAM; }},
        {"OPTION 22", [&] { return g_optionSettings.defaultBtreeType == BTREE_TYPE_2; }},
        {"OPTION 58", [&] { return g_optionSettings.onFnkeyForm == ONFNKEY_FORM_ON; }},
        {"OPTION 66  Key Text", [&] { return g_optionSettings.encryptionKey == "Key Text"; }},
        {"OPTION 66", [&] { return !g_optionSettings.encryptionKeySet; }},
        {"OPTION 97 101", [&] { return v[97] == 0; }},
        {"OPTION 99", [&] { return g_optionSettings.nullRecordCheck; }},
        {"OPTION 3", [&] { return Peer::configs.empty(); }},
        {"OPTION 75", [&] { return Peer::configs.empty(); }},
        {"OPTION 64 50", [&] { return v[64] == 50 && Peer::count(SET_SCREENTIME_ASYNC) == 1; }},
    };
    runCases(cases);
    // Every OPTION resends the record.
    fresh();
    read({"OPTION 2", "OPTION 11"});
    ASSERT_EQ(Peer::configs.size(), 2u);
    EXPECT_EQ(Peer::configs[1].values[FCV_OPTION_2], 1);
}

TEST_F(ConfigStatements, OptionSixtyOneWithoutDriveIsFatal) {
    g_suppressFatalErrors = 1;  // the fatal path only logs
    ASSERT_EQ(setLogging(20, logPath.c_str()), 0);
    std::ofstream(dir + "/nodrive.cfg") << "OPTION 61\n";
    readConfiguration((dir + "/nodrive.cfg").c_str());
    EXPECT_TRUE(g_noAutoMapDrives);
    EXPECT_NE(readFileText(logPath).find("There must be at least one valid DRIVE statement"), std::string::npos);
}

// ---------------------------------------------------------------------------
// File, device, network and workstation statements

TEST_F(ConfigStatements, FileDeviceAndNetworkSettings) {
    const FileSettings& f = g_fileSettings;
    const PrinterSettings& pr = g_printerSettings;
    const HttpSettings& h = g_httpSettings;
    std::vector<Case> cases = {
        {"QDSERVER C:\\Srv\\Data", [&] { return g_qdServerPath == "c:\\srv\\data"; }},
        {"LMSERVER :/Srv/Data", [&] { return g_qdServerPath == ":/Srv/Data"; }},
        {"BTREE_VERIFY C:\\a.dat", [&] { return f.btreeVerifyNames.size() == 1 && isBtreeVerifyFile("C:\\a.dat"); }},
        {"BTREE_VERIFY C:\\a.dat MAYBE", [&] { return f.btreeVerifyNames.empty(); }},
        {"CLIENT_CURRENT_DIR SYNC", [&] { return f.clientDirectorySync; }},
        {"CLIENT_CURRENT_DIR \"C:\\my dir\"", [&] { return f.clientDirectory == "C:\\my dir"; }},
        {"CLIENT_CURRENT_DIR a b", [&] { return f.clientDirectory.empty(); }},
        {"DATABASE MAX_COLUMN_WIDTH 300", [&] { return g_databaseSettings.maxColumnWidth == 300; }},
        {"HTTP 8080 BUFFSIZE= 4096", [&] { return h.httpPort == 8080 && h.bufferSize == 4096; }},
        {"HTTP 8080 LOG= h.log BUFFSIZE= 4096", [&] { return h.logFile == "h.log" && h.bufferSize == 102400; }},
        {"HTTPS 8443 LOG=s.log", [&] { return h.httpsPort == 8443 && h.logFile == "s.log"; }},
        {"HTTP 70000", [&] { return h.httpPort == -1; }},
        {"MAX_SORT_MEMORY 64 MB", [&] { return f.maxSortMemoryMB == 64; }},
        {"MAX_SORT_MEMORY 64", [&] { return f.maxSortMemoryMB == 8; }},
        {"MAX_SORT_MEMORY 1 MB", [&] { return f.maxSortMemoryMB == 8; }},
        {"PAGEOFLOW 66", [&] { return f.pageOverflow == 66; }},
        {"PRINTDIR RAW +TIME Prints", [&] {
             return pr.printDirectory == "Prints" && pr.printDirFlags == (PRINTDIR_RAW | PRINTDIR_TIME) &&
                    !pr.printDirResolved; }},
        {"PRINTDIR RAW", [&] { return pr.printDirectory.empty() && pr.printDirFlags == 0; }},
        {"PRINTDIR a b", [&] { return pr.printDirectory.empty(); }},
        {"PRINTER OKIDATA84", [&] { return pr.codeTable == "OKIDATA84"; }},
        {"PRINTER TYPE laser SELECT pcl 5", [&] {
             return pr.typeSelections.size() == 1 && pr.typeSelections[0].second == "pcl 5"; }},
        {"PRINTER TYPE laser", [&] { return pr.typeSelections.empty(); }},
        {"PRINTER Laser LPP 66 [BOLD],1B45", [&] {
             const PrinterSubstitution* s = findPrinterSubstitution(1, "[BOLD]");
             return pr.names[1] == "Laser" && pr.linesPerPage[1] == 66 && s && s->value == "\x1B" "E"; }},
        {"PRINTER Laser INIT HP", [&] {
             const PrinterSubstitution* s = findPrinterSubstitution(1, "[INIT+]");
             return pr.initDefined[1] && s && s->value.rfind("\x1B%-12345X", 0) == 0; }},
        {"PRINTER 2B1B,\"x\"", [&] {
             const PrinterSubstitution* s = findPrinterSubstitution(0, "\x2B\x1B");
             return s && s->hexKey && s->value == "x"; }},
        {"PRINTER 2B41,\"x\"", [&] { return pr.substitutions.empty(); }},
        {"PRINTER [BAD.KEY],1B", [&] { return pr.substitutions.empty(); }},
        {"PRINTER Laser LPP 256 [B],1B", [&] { return pr.substitutions.empty(); }},
        {"PRINTSCREEN REPLACE GUI NEWPAGE OFF PRN:/laser", [&] {
             return pr.printScreenFlags == (PRINTSCREEN_REPLACE | PRINTSCREEN_GUI) &&
                    pr.printScreenText == "name=PRN:/laser"; }},
        {"PRINTSCREEN ,,NEWPAGE", [&] { return pr.printScreenFlags == PRINTSCREEN_NEWPAGE; }},
        {"SPOOLCMD lpr [FILE", [&] { return pr.spoolCommand.empty(); }},
        {"SPOOLCMD lpr -P [PRINTER] [FILE]", [&] { return pr.spoolCommand == "lpr -P [PRINTER] [FILE]"; }},
        {"SPOOLPATH @C:\\spool", [&] { return std::string(lookupSubstitution("[REMOTESPOOLPATH]")) == "@:C:\\spool"; }},
        {"SPOOLPATH /var/spool/lm", [&] { return std::string(lookupSubstitution("[SPOOLPATH]")) == "/var/spool/lm"; }},
        {"WORKPATH C:\\work [LOGIN_NAME]", [&] { return g_configuredWorkPath == "C:\\work" && f.workFilesPerLogin; }},
        {"WORKPATH [LOGIN_NAME] C:\\work", [&] { return g_configuredWorkPath.empty() && !f.workFilesPerLogin; }},
        {"WORKPATH C:\\work extra", [&] { return g_configuredWorkPath.empty(); }},
        {"WSID 5+2", [&] { return g_configuredWsid == 5 && g_configuredWsidStep == 2 && fc().values[FCV_WSID_CONFIGURED] == 5; }},
        {"WSID 5+", [&] { return g_configuredWsid == 5 && g_configuredWsidStep == 1; }},
        {"WSID 7", [&] { return g_configuredWsid == 7 && g_configuredWsidStep == 0; }},
        {"WSID 1000", [&] { return g_configuredWsid == -1; }},
        {"WSID=UNIQUE", [&] { return g_wsidUnique && f.workFilesPerSession; }},
        {"WSID=SESSION", [&] { return g_process.wsidSession; }},
    };
    runCases(cases);
}

TEST_F(ConfigStatements, PrintDirIsResolvedOnceAProgramExists) {
    fs::create_directories(dir + "/prints");
    read({});
    afterStartup();
    EXPECT_EQ(processConfigStatement("PRINTDIR +DATE C:\\prints"), 0);
    EXPECT_TRUE(g_printerSettings.printDirResolved);
    EXPECT_EQ(g_printerSettings.printDirectory, dir + "/prints/");
    EXPECT_EQ(g_printerSettings.printDirFlags, PRINTDIR_DATE);
    EXPECT_EQ(processConfigStatement("PRINTDIR C:\\absent"), 1);
    EXPECT_EQ(g_printerSettings.printDirectory, dir + "/prints/");
}

TEST_F(ConfigStatements, SubstituteSetsAndClearsKeys) {
    read({"SUBSTITUTE PRN: WIN:", "SUBSTITUTE \"[SPOOLPATH]\" /spool"});
    EXPECT_STREQ(lookupSubstitution("PRN:"), "WIN:");
    read({"SUBSTITUTE PRN: CLEAR", "SUBSTITUTE ,x y"});
    EXPECT_STREQ(lookupSubstitution("PRN:"), "");
    EXPECT_STREQ(lookupSubstitution("[SPOOLPATH]"), "/spool");
    read({"SUBSTITUTE CLEAR"});
    EXPECT_STREQ(lookupSubstitution("[SPOOLPATH]"), "/spool");  // a built-in entry stays
}

TEST_F(ConfigStatements, StartupOnlyStatementsAreRefusedByTheConfigCommand) {
    afterStartup();
    for (const std::string& line : std::vector<std::string>{"WSID 5", "WSID=UNIQUE", "WSID=SESSION", "WORKPATH C:\\w", "QDSERVER :/x",
                             "LMSERVER :/x", "EXECUTE x", "FLOWSTACK 20", "FORSTACK 20", "RPNSTACK 100",
                             "WORKSTACK 1000", "OPTION 33 31", "LOGGING 2, " + std::string(logPath) + " UNATTENDED"}) {
        EXPECT_EQ(processConfigStatement(line.c_str()), 1) << line;
    }
    EXPECT_EQ(g_configuredWsid, -1);
    EXPECT_FALSE(g_wsidUnique);
    EXPECT_EQ(g_stacks.flowSize, FLOWSTACK_DEFAULT);
    EXPECT_EQ(g_largeFileMode, saved.largeFileMode);
    EXPECT_FALSE(g_unattended);
    // Statements allowed after start-up take effect.
    EXPECT_EQ(processConfigStatement("RD 2"), 0);
    EXPECT_EQ(g_numberSettings.rd, 2);
    EXPECT_EQ(processConfigStatement("OPT 24 OFF"), 0);
    EXPECT_EQ(optionValue(24), 1);
}

TEST_F(ConfigStatements, CommandLineWsidAndFirstCommandWin) {
    const char* argv[] = {"lmserver", "-12", "LOAD", "X"};
    parseServerArguments(4, argv);
    read({"WSID 5+2", "EXECUTE \"RUN Y\""});
    EXPECT_EQ(g_configuredWsid, -1);
    EXPECT_EQ(g_configuredWsidStep, 0);
    EXPECT_EQ(configPendingInput(), "LOAD X ");
    EXPECT_TRUE(g_programSettings.configuredFirstCommand.empty());
    int step = 0, wsid = 0;
    EXPECT_STREQ(describeWsidSource(&step, &wsid), "command line");
    // Without them the configuration's values are taken.
    fresh();
    read({"WSID 5+2", "EXECUTE \"LOAD X\""});
    EXPECT_EQ(g_configuredWsid, 5);
    EXPECT_EQ(configPendingInput(), "load x");
    EXPECT_EQ(g_programSettings.configuredFirstCommand, "load x");
    EXPECT_STREQ(describeWsidSource(&step, &wsid), "lmconfig.sys");
    EXPECT_EQ(step, 2);
}

TEST_F(ConfigStatements, LoginNameOnlyWhileNoneIsKnown) {
    // A login name from the client or the -@ argument is kept.
    read({"LOGIN_NAME ANNA"});
    EXPECT_STREQ(getSessionLoginName(), "alice");
    fresh();
    setSessionLoginName("");
    read({"LOGIN_NAME " + std::string(64, 'x')});
    EXPECT_STREQ(getSessionLoginName(), "");
    read({"LOGIN_NAME ANNA"});
    EXPECT_STREQ(getSessionLoginName(), "anna");
    EXPECT_STREQ(reinterpret_cast<const char*>(fc().loginName), "anna");
    ASSERT_FALSE(Peer::configs.empty());
    EXPECT_STREQ(reinterpret_cast<const char*>(Peer::configs.back().loginName), "anna");
}

// ---------------------------------------------------------------------------
// LOGGING and DATABASE

TEST_F(ConfigStatements, LoggingOpensTheLogAndSetsItsSwitches) {
    read({"LOGGING 0x8, " + logPath + " DEBUG_LOG_LEVEL=3 +CONSOLE UNATTENDED"});
    EXPECT_EQ(getLogLevel(), 8);
    EXPECT_EQ(g_logSettings.debugLogLevel, 3);
    EXPECT_TRUE(g_logSettings.logToConsole);
    EXPECT_TRUE(g_unattended);
    EXPECT_EQ(fc().switches[FCS_LOG_LEVEL], 8);
    EXPECT_EQ(fc().switches[FCS_UNATTENDED], 1);
    std::string text = readFileText(logPath);
    EXPECT_NE(text.find("Setting logging to log file " + logPath + " log level 8."), std::string::npos) << text;
    EXPECT_NE(text.find("Entering unattended mode."), std::string::npos) << text;
    // Lines after it go to the file.
    EXPECT_NE(text.find("The LMConfig.sys file is"), std::string::npos) << text;
}

TEST_F(ConfigStatements, LoggingWithoutUsableFileIsShownToTheClient) {
    read({"LOGGING 5, " + dir + "/missing/dir/log.txt"});
    std::vector<std::string> messages = Peer::texts(CONFIG_MSG_ASYNC);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("LOGGING 5, ", 0), 0u) << messages[0];
    EXPECT_EQ(getLogFilePath(), nullptr);
}

TEST_F(ConfigStatements, DatabaseConnectionsAreCheckedAndPasswordsNeverLogged) {
    ASSERT_EQ(setLogging(20, logPath.c_str()), 0);
    read({"DATABASE SALES DSN=sales USER=login_name PASSWORD=Hidden1",
          "DATABASE BAD DSN=a CONNECTSTRING=b PASSWORD=Hidden2",
          "DATABASE BAD2 DSN=a PASSWORD=Hidden3 PASSWORDD=4142",
          "DATABASE BAD3 DSN=a BOGUS=1 PASSWORD=Hidden4",
          "DATABASE BAD4 DSN=a PASSWORDD=4G"});
    const auto& list = g_databaseSettings.connections;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "SALES");
    EXPECT_EQ(list[0].dsn, "sales");
    EXPECT_EQ(list[0].user, "alice");
    EXPECT_EQ(list[0].password, "Hidden1");
    std::string text = readFileText(logPath);
    EXPECT_NE(text.find("Only one of the DSN=, CONNECTIONSTRING=, or ODBC-MANAGER is allowed."), std::string::npos);
    EXPECT_NE(text.find("Only one password type is allowed."), std::string::npos);
    EXPECT_NE(text.find("Failed parsing DATABASE unrecognized keyword at BOGUS=1 PASSWORD=*****."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Failed parsing DATABASE PASSWORDD= statement."), std::string::npos);
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    // The CONFIG command gets the statement's own error; CLEAR drops a connection.
    afterStartup();
    EXPECT_EQ(processConfigStatement("DATABASE X DSN=a CONNECTSTRING=b"), 3020);
    EXPECT_EQ(processConfigStatement("DATABASE MAX_COLUMN_WIDTH wide"), 3015);
    EXPECT_EQ(processConfigStatement("DATABASE CLEAR NOSUCH"), 3022);
    EXPECT_EQ(processConfigStatement("DATABASE CLEAR SALES"), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(readFileText(logPath).find("Hidden"), std::string::npos);
}

TEST_F(ConfigStatements, DatabaseServiceConnectsWhenBound) {
    static int opened = 0;
    static std::string user;
    opened = 0;
    g_databaseHooks.openDatabase = [](const DatabaseConfig& c) {
        ++opened;
        user = c.user;
        return c.name == "FAIL" ? 3020 : 0;
    };
    read({"DATABASE OK ODBC-MANAGER USER=\"a b\" LM_PASSWORD", "DATABASE FAIL DSN=x"});
    g_databaseHooks = DatabaseHooks();
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(g_databaseSettings.connections.size(), 1u);
    EXPECT_TRUE(g_databaseSettings.connections[0].odbcManager);
    EXPECT_TRUE(g_databaseSettings.connections[0].forwardedPassword);
    EXPECT_EQ(g_databaseSettings.connections[0].user, "a b");
}

TEST_F(ConfigStatements, EncryptionKeyIsMasked) {
    EXPECT_EQ(maskConfigSecrets("OPTION 66 my key"), "OPTION 66 *****");
    EXPECT_EQ(maskConfigSecrets("OPT 66 k"), "OPT 66 *****");
    EXPECT_EQ(maskConfigSecrets("OPTION 6 x"), "OPTION 6 x");
    EXPECT_EQ(maskConfigSecrets("OPTION 660"), "OPTION 660");
}

}  // namespace
