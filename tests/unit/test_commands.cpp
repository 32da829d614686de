#include "command1.h"

#include "command_dispatch.h"
#include "compiler.h"
#include "current_program.h"
#include "listing.h"
#include "run.h"
#include "saved_state.h"
#include "startup.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    SavedServiceTables m_savedTables;
    SavedCommandTable savedTable;
    void SetUp() override {
        program = std::make_unique<CurrentProgram>(40, 200);
        ASSERT_TRUE(program->allocated);
        pcb = program->pcb;
        savedServices = g_commandServices;
        g_commandServices = CommandServices{};
        savedStatusHook = g_statusLinePartHook;
        bindCommands();
        g_statusLinePartHook = [](int, const char*) {};
        g_commandServices.writeConsoleLine = captureLine;
        g_console.clear();
        g_keyToReturn = -1;
        g_actionCode = 0;
        g_runStatus = 0;
        g_runCommandSettings = RunCommandSettings{};
    }
    void TearDown() override {
        g_commandServices = savedServices;
        g_statusLinePartHook = savedStatusHook;
        setLastFlowInterrupt(nullptr);
        g_actionCode = 0;
        g_runStatus = 0;
        program.reset();
    }
    void type(const char* line) { ASSERT_EQ(program->compile(line), 0) << line; }
    // Runs a command through command mode's dispatcher: the handler's
    // result, else the negative error it left, else 0 with the continuation
    // in next.
    int command(const char* text) {
        int position = -1;
        return dispatchCommandText(line, text, next, position);
    }
    // Runs one of this module's commands directly (follow-up text visible).
    int own(const char* text, int code, int keywordEnd) {
        request = CommandRequest{};
        request.text = text;
        request.keywordEnd = keywordEnd;
        return executeOwnCommand(request, code);
    }
    std::vector<std::string> listed(const char* text) {
        g_console.clear();
        EXPECT_EQ(command(text), 0) << text;
        return g_console;
    }
    std::unique_ptr<CurrentProgram> program;
    ProgramControlBlock* pcb = nullptr;
    CommandServices savedServices;
    void (*savedStatusHook)(int, const char*) = nullptr;
    std::string line;
    int next = 0;
    CommandRequest request;
};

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
    g_commandServices.programCommand = nullptr;
    EXPECT_EQ(command("RUN other"), -1001);
    EXPECT_EQ(g_runStatus, 9);
    g_commandServices.programCommand = [](int, const char* text, int&) {
        seen = text;
        return 1;
    };
    EXPECT_EQ(command("RUN c:prog, TRACE"), 1);
    EXPECT_EQ(seen, "c:prog TRACE");
    // PROC= names a PROC file: processed as a PROC command.
    EXPECT_EQ(own("RUN PROC=setup", CMD_RUN, 4), 0);
    EXPECT_EQ(request.next, 2);
    EXPECT_EQ(request.inputLine, "PROC setup");
}

TEST_F(CommandTest, GoNeedsAnInterruptedRun) {
    type("10 print 1");
    EXPECT_EQ(command("GO"), -2102);
    InterruptedRun run;
    run.program = pcb;
    run.savedStatus = 2;
    setLastFlowInterrupt(&run);
    EXPECT_EQ(command("GO"), 1);
    EXPECT_EQ(g_actionCode, ACTION_GO);
    EXPECT_EQ(g_runStatus, 2);
    EXPECT_EQ(command("GO END"), 1);
    EXPECT_EQ(g_actionCode, ACTION_PENDING);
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
    EXPECT_EQ(next, 4);
    EXPECT_FALSE(procError);
}

TEST_F(CommandTest, ConfigAndUnboundServices) {
    EXPECT_EQ(command("CONFIG OPTION 1"), -1001);
    std::string longConfig = "CONFIG " + std::string(801, 'x');
    EXPECT_EQ(command(longConfig.c_str()), -1060);
    // A failing configuration statement shows as a syntax error, except DATABASE.
    g_commandServices.processConfigStatement = [](const char*) { return 4152; };
    EXPECT_EQ(command("CONFIG OPTION 99"), -1006);
    EXPECT_EQ(command("CONFIG DATABASE x"), -4152);
    g_commandServices.processConfigStatement = [](const char*) { return 0; };
    EXPECT_EQ(command("CONFIG OPTION 99"), 0);
    EXPECT_EQ(next, 4);
    // ALERT stops the PROC levels until GO.
    static bool procError;
    procError = false;
    g_commandServices.setProcErrorFlag = [](bool on) { procError = on; };
    EXPECT_EQ(command("ALERT check the paper"), 0);
    EXPECT_TRUE(procError);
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
    EXPECT_EQ(own("MERGE source -ADD", CMD_MERGE, 6), 0);
    EXPECT_EQ(request.inputLine, "MERGE <source # >w1.$$$");
    EXPECT_EQ(own("MERGE source 500", CMD_MERGE, 6), 0);
    EXPECT_EQ(request.inputLine, "MERGE <source #500 >w1.$$$");
    EXPECT_EQ(own("MERGE", CMD_MERGE, 5), -2220);
    // The rewritten form lists the file into the work file, then reads it.
    g_commandServices.loadProgramForList = [](const char*, bool, ProgramControlBlock** program) {
        *program = t.curpcb;
        return 0;
    };
    g_commandServices.freeListedProgram = [](ProgramControlBlock*) {};
    static std::vector<std::string> written;
    written.clear();
    g_commandServices.openCommandOutput = [](const char*, const char*, bool, void** handle) {
        *handle = &written;
        return 0;
    };
    g_commandServices.writeCommandOutput = [](void*, const char* text, int length) {
        written.emplace_back(text, size_t(length));
        return 0;
    };
    g_commandServices.closeCommandOutput = [](void*) {};
    type("10 print 1");
    type("20 goto 10");
    EXPECT_EQ(own("MERGE <source #100 >w1.$$$", CMD_MERGE, 6), 0);
    EXPECT_EQ(request.next, 2);
    EXPECT_EQ(request.inputLine, "SUBPROC * w1.$$$");
    EXPECT_EQ(written, (std::vector<std::string>{"00100 PRINT 1\n", "00110 GOTO 100\n"}));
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

TEST_F(CommandTest, ResetProgramStateGivesArraysABlockOfTheirOwn) {
    type("10 dim a(3), b$(2)*5");
    type("20 let c(4) = 1");
    ASSERT_EQ(resetProgramState(pcb), 0);
    struct Case {
        const char* name;
        int length;
        int elements;
        int elementSize;
    } cases[] = {{"A", 1, 3, 8}, {"B$", 2, 2, 9}, {"C", 1, 10, 8}};
    for (const Case& c : cases) {
        DictionaryEntry* e = getDictEntry(pcb, findDictName(pcb, c.name, c.length));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_TRUE(e->flags & ENTRY_SEPARATE) << c.name;
        void* data = nullptr;
        int size = 0, count = 0;
        getEntryStorage(e, data, size, count);
        EXPECT_EQ(count, c.elements) << c.name;
        EXPECT_EQ(size, c.elementSize) << c.name;
        EXPECT_NE(data, nullptr) << c.name;
        EXPECT_NE(data, static_cast<void*>(e->inlineValue)) << c.name;
    }
}

TEST_F(CommandTest, ResetProgramStateTakesOverTheValuesAChainPassed) {
    type("10 let x = 5");
    type("20 let a$ = \"text\"");
    type("30 let y = 6");
    DictionaryEntry* x = getDictEntry(pcb, findDictName(pcb, "X", 1));
    DictionaryEntry* a = getDictEntry(pcb, findDictName(pcb, "A$", 2));
    DictionaryEntry* y = getDictEntry(pcb, findDictName(pcb, "Y", 1));
    ASSERT_TRUE(x && a && y);
    // The stack dictionary as a CHAIN of X and A$ leaves it: copies of the
    // entries with their names.
    *static_cast<double*>(entryValuePointer(x)) = 41;
    ASSERT_EQ(assignText(a, "PASSED", 6), 0);
    *static_cast<double*>(entryValuePointer(y)) = 7;
    StackDictionary& sd = g_stackDictionary;
    sd.block = static_cast<uint8_t*>(std::calloc(2, 512));
    sd.entries = static_cast<DictionaryEntry**>(std::calloc(2, sizeof(DictionaryEntry*)));
    sd.names = static_cast<DictName**>(std::calloc(2, sizeof(DictName*)));
    DictionaryEntry* passed[] = {x, a};
    int numbers[] = {findDictName(pcb, "X", 1), findDictName(pcb, "A$", 2)};
    for (int i = 0; i < 2; ++i) {
        uint8_t* at = sd.block + 512 * i;
        DictName* name = getDictName(pcb, numbers[i]);
        std::memcpy(at, name, size_t(name[0]) + 1);
        sd.names[i] = at;
        std::memcpy(at + 64, passed[i], size_t(entrySize(passed[i])));
        sd.entries[i] = reinterpret_cast<DictionaryEntry*>(at + 64);
    }
    sd.count = 2;
    EXPECT_EQ(resetProgramState(pcb), 0);
    EXPECT_EQ(*static_cast<double*>(entryValuePointer(x)), 41);
    const char* text = nullptr;
    int length = 0;
    entryText(a, text, length);
    EXPECT_EQ(std::string(text, size_t(length)), "PASSED");
    EXPECT_EQ(*static_cast<double*>(entryValuePointer(y)), 0);
    freeStackDictionary();
    // Without carried values the reset clears them.
    EXPECT_EQ(resetProgramState(pcb), 0);
    EXPECT_EQ(*static_cast<double*>(entryValuePointer(x)), 0);
}

}  // namespace
