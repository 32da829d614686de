#include "command1.h"

#include "compiler.h"
#include "listing.h"
#include "startup.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_console;
int g_keyToReturn = -1;

int captureLine(const char* text, int length) {
    g_console.emplace_back(text, size_t(length));
    return 0;
}

// A current program with lines typed into it; commands run through the
// executor as command mode hands them over.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        pcb = new ProgramControlBlock();
        ASSERT_TRUE(allocatePCBTables(40, 200, pcb));
        savedProgram = t.curpcb;
        t.curpcb = pcb;
        savedServices = g_commandServices;
        g_commandServices = CommandServices{};
        g_commandServices.writeConsoleLine = captureLine;
        g_console.clear();
        g_keyToReturn = -1;
        g_actionCode = 0;
        g_runStatus = 0;
        g_runCommandSettings = RunCommandSettings{};
    }
    void TearDown() override {
        resetCompileLine();
        g_commandServices = savedServices;
        t.curpcb = savedProgram;
        g_actionCode = 0;
        delete pcb;
    }
    void type(const char* line) {
        int index = -1;
        ASSERT_EQ(compileSourceLine(line, index), 0) << line;
    }
    // Runs a command; the result as executeCommand gives it.
    int command(const char* text) {
        call = CommandCall{};
        call.text = text;
        char word[256];
        int n = normalizeSourceLine(text, word);
        if (n <= 0)
            return -9999;
        int typed = 0;
        call.entry = lookupCommand(word, &typed);
        if (!call.entry)
            return -9998;
        int start = 0;
        while (text[start] == ' ')
            ++start;
        call.keywordEnd = start + typed;
        return executeCommand(call);
    }
    std::vector<std::string> listed(const char* text) {
        g_console.clear();
        EXPECT_EQ(command(text), 0) << text;
        return g_console;
    }
    ProgramControlBlock* pcb = nullptr;
    ProgramControlBlock* savedProgram = nullptr;
    CommandServices savedServices;
    CommandCall call;
};

TEST(CommandVocabulary, PrefixesAndOptions) {
    struct Case {
        const char* word;
        int code;  // 0: no command
    } cases[] = {
        {"LIST", CMD_LIST}, {"LIS", CMD_LIST}, {"LI", 0}, {"RUN", CMD_RUN}, {"GO", CMD_GO},
        {"DEL", CMD_DEL}, {"SYS", CMD_SYSTEM}, {"FRE", CMD_FRE}, {"FREE", CMD_FREE}, {"VERIFY", CMD_VERIFY},
        {"MERGE", CMD_MERGE}, {"XYZ", 0}, {"Z", 0},
    };
    for (const auto& c : cases) {
        int typed = 0;
        int entry = lookupCommand(c.word, &typed);
        EXPECT_EQ(entry ? g_commandCodes[entry] : 0, c.code) << c.word;
    }
    EXPECT_EQ(lookupCommandOption("TRACE"), OPT_TRACE);
    EXPECT_EQ(lookupCommandOption("NOR"), OPT_NORESTORE);
    EXPECT_EQ(lookupCommandOption("RE"), 0);  // READ, RELEASE, REM ...
    EXPECT_EQ(lookupCommandOption("CLAUSES"), OPT_CLAUSES);
    EXPECT_EQ(keywordCount(g_commandKeywords), COMMAND_KEYWORD_COUNT);
    EXPECT_EQ(keywordCount(g_commandOptions), COMMAND_OPTION_COUNT);
}

TEST_F(CommandTest, ListShowsNormalizedLinesAndRanges) {
    type("10 print \"A\"");
    type("20 print 2");
    type("50 print 5");
    type("60 goto 10");
    EXPECT_EQ(listed("LIST"), (std::vector<std::string>{"00010 PRINT \"A\"", "00020 PRINT 2", "00050 PRINT 5",
                                                       "00060 GOTO 10"}));
    std::vector<std::string> tenToFifty = {"00010 PRINT \"A\"", "00020 PRINT 2", "00050 PRINT 5"};
    EXPECT_EQ(listed("LIS 10 50"), tenToFifty);
    EXPECT_EQ(listed("LIST 10,50"), tenToFifty);
    EXPECT_EQ(listed("LIST 50-"), (std::vector<std::string>{"00050 PRINT 5", "00060 GOTO 10"}));
    EXPECT_EQ(listed("LIST -20"), (std::vector<std::string>{"00010 PRINT \"A\"", "00020 PRINT 2"}));
    EXPECT_EQ(listed("LIST 20"), (std::vector<std::string>{"00020 PRINT 2"}));
    EXPECT_EQ(listed("LIST 30"), std::vector<std::string>{});
    EXPECT_EQ(g_runStatus, 0);
}

TEST_F(CommandTest, ListErrors) {
    type("10 print 1");
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"LIST 10-50", 1006},   {"LIST 50 10", 2003},     {"LIST 10 20 30", 1006}, {"LIST 'abc", 1003},
        {"LIST ''", 1006},      {"LIST 10 50-", 1006},    {"LIST <a <b", 2220},    {"LIST >a >b", 2220},
        {"LIST NOSUCHLABEL", 1006}, {"LIST 'a' 'b' 'c' 'd'", 1006}, {"LIST REPLACE 'x'", 1006},
        {"LIST 'a' ~'b' REPLACE 'c' 'd'", 1006},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command(c.text), -c.error) << c.text;
    // An empty program has nothing to list.
    ASSERT_EQ(command("DEL 10"), 0);
    EXPECT_EQ(command("LIST"), -2005);
}

TEST_F(CommandTest, ListSearchAndReplace) {
    type("10 print \"abc\"");
    type("20 print \"ABC\"");
    type("30 print \"xyz\"");
    EXPECT_EQ(listed("LIST 'abc'"), (std::vector<std::string>{"00010 PRINT \"abc\"", "00020 PRINT \"ABC\""}));
    EXPECT_EQ(listed("LIST \"abc\""), (std::vector<std::string>{"00010 PRINT \"abc\""}));
    EXPECT_EQ(listed("LIST ~'abc'"), (std::vector<std::string>{"00030 PRINT \"xyz\""}));
    EXPECT_EQ(listed("LIST 'PRINT' ~\"ABC\" ~'y'"), (std::vector<std::string>{"00010 PRINT \"abc\""}));
    EXPECT_EQ(listed("LIST 'b' REPLACE 'QQ'"),
              (std::vector<std::string>{"00010 PRINT \"aQQc\"", "00020 PRINT \"AQQC\""}));
    // The program itself is unchanged.
    EXPECT_EQ(listed("LIST 10"), (std::vector<std::string>{"00010 PRINT \"abc\""}));
    EXPECT_EQ(listed("LIST 30 #100"), (std::vector<std::string>{"00100 PRINT \"xyz\""}));
}

TEST_F(CommandTest, ListPausesAtTheGivenCount) {
    for (int n = 1; n <= 6; ++n)
        type((std::to_string(n * 10) + " print " + std::to_string(n)).c_str());
    static int calls;
    calls = 0;
    g_commandServices.getKeystroke = [] {
        ++calls;
        return calls == 1 ? int('3') : 1;  // three more lines, then stop
    };
    EXPECT_EQ(listed("LIST -P -P").size(), 5u);
    EXPECT_EQ(calls, 2);
    // The break key signalled while listing ends the listing without error.
    g_commandServices.getKeystroke = nullptr;
    g_commandServices.pollKey = [] { return int(g_console.size() == 2 ? 4097 : -1); };
    EXPECT_EQ(listed("LIST").size(), 2u);
}

TEST_F(CommandTest, ListToAFile) {
    TempDrive drive;
    drive.setUp();
    type("10 print \"A\"");
    type("20 goto 10");
    ASSERT_EQ(command("LIST >out.txt"), 0);
    std::ifstream in(drive.root + "/out.txt");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "00010 PRINT \"A\"\n00020 GOTO 10\n");
    EXPECT_TRUE(g_console.empty());
    // Listing again replaces the file.
    ASSERT_EQ(command("LIST 20 >out.txt"), 0);
    std::ifstream again(drive.root + "/out.txt");
    std::stringstream second;
    second << again.rdbuf();
    EXPECT_EQ(second.str(), "00020 GOTO 10\n");
    drive.tearDown();
}

TEST_F(CommandTest, DeleteLinesAndRanges) {
    for (int n : {10, 20, 30, 40, 50})
        type((std::to_string(n) + " print " + std::to_string(n)).c_str());
    EXPECT_EQ(command("DEL 20"), 0);
    EXPECT_EQ(listed("LIST"), (std::vector<std::string>{"00010 PRINT 10", "00030 PRINT 30", "00040 PRINT 40",
                                                       "00050 PRINT 50"}));
    EXPECT_EQ(command("DEL 25 40"), 0);
    EXPECT_EQ(listed("LIST"), (std::vector<std::string>{"00010 PRINT 10", "00050 PRINT 50"}));
    EXPECT_FALSE(pcb->isLinked());
    struct Case {
        const char* text;
        int error;
    } cases[] = {{"DEL", 2002}, {"DEL 20", 2002}, {"DEL 60 70", 2002}, {"DEL 50 10", 2003},
                 {"DEL X", 1006}, {"DEL 10-", 1006}, {"DEL 'a'", 1006}};
    for (const auto& c : cases)
        EXPECT_EQ(command(c.text), -c.error) << c.text;
    // SOURCE keeps the line compiled without its text.
    EXPECT_EQ(command("DEL 10 SOURCE"), 0);
    EXPECT_GE(findProgramLine(10, pcb, nullptr), 0);
    EXPECT_EQ(listed("LIST 10"), (std::vector<std::string>{"00010"}));
}

TEST_F(CommandTest, DeleteOfAnActiveLineIsRefused) {
    type("10 gosub 20");
    type("20 return");
    int line20 = findProgramLine(20, pcb, nullptr);
    static int active;
    active = line20;
    auto* savedHook = g_lineInUseHook;
    g_lineInUseHook = [](ProgramControlBlock*, int index, int) { return index == active; };
    t.running = true;
    EXPECT_EQ(command("DEL 20"), -1150);
    t.running = false;
    g_lineInUseHook = savedHook;
    EXPECT_GE(findProgramLine(20, pcb, nullptr), 0);
}

TEST_F(CommandTest, RunSetsTheActionAndItsOptions) {
    EXPECT_EQ(command("RUN"), -2104);
    type("10 print \"A\"");
    type("20 print 2");
    EXPECT_EQ(command("RUN"), 1);
    EXPECT_EQ(g_actionCode, ACTION_RUN);
    EXPECT_EQ(g_runStatus, 1);
    EXPECT_TRUE(pcb->isLinked());
    EXPECT_EQ(g_runCommandStartLine, -1);
    EXPECT_EQ(command("RUN 20"), 1);
    EXPECT_EQ(g_runCommandStartLine, findProgramLine(20, pcb, nullptr));
    EXPECT_EQ(command("RUN TRACE, STEP"), 1);
    EXPECT_TRUE(g_runCommandSettings.trace);
    EXPECT_TRUE(g_runCommandSettings.step);
    // A RUN of the current program clears the settings.
    EXPECT_EQ(command("RUN"), 1);
    EXPECT_FALSE(g_runCommandSettings.trace);
    struct Case {
        const char* text;
        int error;
    } cases[] = {{"RUN 30", 2101}, {"RUN 10 20", 1006}, {"RUN TRACE PROC", 2103}, {"RUN .30", 2101}};
    for (const auto& c : cases)
        EXPECT_EQ(command(c.text), -c.error) << c.text;
    t.running = true;
    EXPECT_EQ(command("RUN"), -2108);
    t.running = false;
}

TEST_F(CommandTest, RunOfANamedProgramGoesToTheProgramCommands) {
    static std::string seen;
    seen.clear();
    // Unbound program commands: the command has no handler in this build.
    EXPECT_EQ(command("RUN other"), -1001);
    EXPECT_EQ(g_runStatus, 9);
    g_commandServices.programCommand = [](int, const char* text, int&) {
        seen = text;
        return 1;
    };
    EXPECT_EQ(command("RUN c:prog, TRACE"), 1);
    EXPECT_EQ(seen, "c:prog TRACE");
    // PROC= names a PROC file: processed as a PROC command.
    EXPECT_EQ(command("RUN PROC=setup"), 0);
    EXPECT_EQ(call.next, 2);
    EXPECT_EQ(call.inputLine, "PROC setup");
}

TEST_F(CommandTest, GoNeedsAnInterruptedRun) {
    type("10 print 1");
    EXPECT_EQ(command("GO"), -2102);
    g_commandServices.runInterrupted = [] { return true; };
    g_commandServices.interruptedStatus = [] { return 2; };
    EXPECT_EQ(command("GO"), 1);
    EXPECT_EQ(g_actionCode, ACTION_CONTINUE);
    EXPECT_EQ(g_runStatus, 2);
    EXPECT_EQ(command("GO END"), 1);
    EXPECT_EQ(g_actionCode, ACTION_RUN_PENDING);
    EXPECT_EQ(command("GO >out"), -618);
    EXPECT_EQ(command("GO 10 NOTRACE"), 1);
    EXPECT_EQ(g_runCommandStartLine, findProgramLine(10, pcb, nullptr));
    // A PROC stopped by ALERT resumes with GO; text after GO is refused then.
    static bool procError;
    procError = true;
    g_commandServices.procErrorFlag = [] { return procError; };
    g_commandServices.setProcErrorFlag = [](bool on) { procError = on; };
    EXPECT_EQ(command("GO 10"), -2102);
    EXPECT_EQ(command("GO"), 0);
    EXPECT_EQ(call.next, 4);
    EXPECT_FALSE(procError);
}

TEST_F(CommandTest, SmallCommands) {
    struct Case {
        const char* text;
        int result;
        int next;
        const char* inputLine;
    } cases[] = {
        {"FRE", -1000, 0, ""},
        {"HELP", -1000, 0, ""},
        {"TIME", 0, 2, "TIME$"},
        {"DATE", 0, 2, "DATE$('y/m/d')"},
        {"SOR", 0, 3, ""},
        {"LINK 10 PRINT 1/ignored", 0, 1, ""},
        {"LOAD prog", -1001, 0, ""},
        {"STATUS", -1001, 0, ""},
        {"PROC", -2220, 0, ""},
        {"PROC *  ", -2220, 0, ""},
        {"COPY a b", -1001, 0, ""},
        {"CONFIG OPTION 1", -1001, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command(c.text), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(call.next, c.next) << c.text;
            EXPECT_EQ(call.inputLine, c.inputLine) << c.text;
        }
    }
    EXPECT_EQ(command("LINK 10 PRINT 1/x"), 0);
    EXPECT_EQ(call.text, "     10 PRINT 1");
    std::string longConfig = "CONFIG " + std::string(801, 'x');
    EXPECT_EQ(command(longConfig.c_str()), -1060);
    // A failing configuration statement shows as a syntax error, except DATABASE.
    g_commandServices.processConfigStatement = [](const char*) { return 4152; };
    EXPECT_EQ(command("CONFIG OPTION 99"), -1006);
    EXPECT_EQ(command("CONFIG DATABASE x"), -4152);
}

TEST_F(CommandTest, SystemEndsTheSession) {
    EXPECT_EQ(command("SYSTEM 7"), 1);
    EXPECT_EQ(g_actionCode, ACTION_END_SESSION);
    EXPECT_EQ(g_exitCode, 7);
    g_exitCode = 0;
    g_actionCode = 0;
}

TEST_F(CommandTest, MergeListsTheFileIntoAWorkFileAndReadsItAsSubproc) {
    g_commandServices.workFileName = [](int n, const char* ext) { return "w" + std::to_string(n) + ext; };
    EXPECT_EQ(command("MERGE source -ADD"), 0);
    EXPECT_EQ(call.inputLine, "MERGE <source # >w1.$$$");
    EXPECT_EQ(command("MERGE source 500"), 0);
    EXPECT_EQ(call.inputLine, "MERGE <source #500 >w1.$$$");
    EXPECT_EQ(command("MERGE"), -2220);
}

TEST_F(CommandTest, ResetProgramStateClearsValues) {
    type("10 let x = 5");
    type("20 let a$ = \"text\"");
    int x = findDictName(pcb, "X", 1);
    ASSERT_GT(x, 0);
    DictionaryEntry* e = getDictEntry(pcb, x);
    *static_cast<double*>(entryValuePointer(e)) = 5;
    EXPECT_EQ(resetProgramState(pcb), 0);
    EXPECT_EQ(*static_cast<double*>(entryValuePointer(e)), 0);
}

}  // namespace
