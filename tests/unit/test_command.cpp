// Command mode: classification of typed lines, numbered lines, immediate
// statements, command dispatch and handler results, errors, keys, AUTO and
// the run status with its can-close notification.
#include "command.h"
#include "command1.h"

#include "capture_client.h"
#include "compiler.h"
#include "listing.h"
#include "saved_state.h"
#include "statline.h"
#include "stubs.h"
#include "testhooks.h"

#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Typed {
    std::string line;
    int key = 0;
    int result = 0;
};

// One call of a recording handler.
struct Call {
    int code;
    std::string text;
    std::string argument;
};

std::deque<Typed> s_typed;
std::vector<std::string> s_offered;   // the text each console input started with
std::vector<int> s_screenActions;
std::vector<Call> s_calls;
std::vector<std::string> s_helpReferences;
std::vector<std::string> s_logged;
int s_handlerNext = 4;                // what the recording handler leaves in g_lastCommandError
std::string s_handlerFollowUp;
std::string s_handlerRewrite;         // non-empty: replaces the command text
int s_handlerAction = 0;              // non-zero: it sets action code 3

int typedInput(std::string& line) {
    s_offered.push_back(line);
    if (s_typed.empty()) return 10022;  // the client closes
    Typed next = s_typed.front();
    s_typed.pop_front();
    line = next.line;
    g_stubSession.inputState.keyValue = next.key;
    return next.result;
}

int recordScreen(UFCB*, int action, float, float) {
    s_screenActions.push_back(action);
    return 0;
}

int recordingHandler(CommandCall& call) {
    s_calls.push_back({call.code, call.text, call.text.substr(size_t(call.argument))});
    if (s_handlerAction) {
        g_actionCode = ACTION_GO;
        return 1;
    }
    if (!s_handlerFollowUp.empty()) call.followUp = s_handlerFollowUp;
    if (!s_handlerRewrite.empty()) call.text = s_handlerRewrite;
    g_lastCommandError = s_handlerNext;
    return 0;
}

int recordHelp(const char* reference) {
    s_helpReferences.push_back(reference);
    return 0;
}

void recordLog(const std::string& text, bool noLog) {
    if (!noLog) s_logged.push_back(text);
}

class CommandMode : public ::testing::Test {
protected:
    SavedServiceTables m_savedTables;
    void SetUp() override {
        savedServices = g_services;
        std::memcpy(savedTable, g_commandTable, sizeof savedTable);
        savedHooks = g_commandHooks;
        setConsoleIoForTest(typedInput, recordScreen);
        g_services.runLoop = nullptr;
        g_commandHooks = CommandModeHooks();
        g_commandHooks.showHelp = recordHelp;
        g_commandHooks.logCommandLine = recordLog;
        for (uint8_t code : {CMD_LIST, CMD_CHDIR, CMD_RENAME, CMD_SORT, CMD_PROC, CMD_RUN})
            bindCommandHandler(code, recordingHandler);
        pcb = new ProgramControlBlock();
        ASSERT_TRUE(allocatePCBTables(50, 100, pcb));
        std::strcpy(pcb->progname, "C:\\apps\\payroll.lms");
        savedProgram = t.curpcb;
        t.curpcb = pcb;
        console = newChannel();
        console->uftype = FILETYPE_WINDOW_DISPLAY;
        chain.console = console;
        savedChain = g_currentScreenChain;
        g_currentScreenChain = &chain;
        resetCommandModeForTest();
        initStatusLine();
        CaptureClient::attach();
        g_runStatus = RUNSTAT_READY;
        g_actionCode = ACTION_COMMAND;
        g_exitCode = 0;
        g_pendingInput.clear();
        s_typed.clear();
        s_offered.clear();
        s_screenActions.clear();
        s_calls.clear();
        s_helpReferences.clear();
        s_logged.clear();
        s_handlerNext = 4;
        s_handlerFollowUp.clear();
        s_handlerRewrite.clear();
        s_handlerAction = 0;
    }
    void TearDown() override {
        CaptureClient::detach();
        g_services = savedServices;
        std::memcpy(g_commandTable, savedTable, sizeof savedTable);
        g_commandHooks = savedHooks;
        t.curpcb = savedProgram;
        delete pcb;
        g_currentScreenChain = savedChain;
        freeChannel(console);
        resetCommandModeForTest();
        initStatusLine();
        g_runStatus = RUNSTAT_INVALID;
        g_actionCode = ACTION_COMMAND;
        g_exitCode = 0;
    }

    // Types the lines and runs command mode once; the client closes after the last.
    int session(std::vector<Typed> lines) {
        for (Typed& line : lines) s_typed.push_back(line);
        return commandMode();
    }
    bool hasLine(int number) {
        LineTableEntry* entry = nullptr;
        return findProgramLine(number, pcb, &entry) >= 0;
    }

    RuntimeServices savedServices;
    CommandEntry savedTable[COMMAND_COUNT];
    CommandModeHooks savedHooks;
    ProgramControlBlock* pcb = nullptr;
    ProgramControlBlock* savedProgram = nullptr;
    UFCB* console = nullptr;
    ScreenChain chain;
    ScreenChain* savedChain = nullptr;
};

TEST_F(CommandMode, VocabulariesFollowTheirTables) {
    EXPECT_EQ(keywordCount(g_commandKeywords), COMMAND_COUNT);
    EXPECT_EQ(keywordCount(g_commandOptions), 34);
    struct Case {
        const char* word;
        int code;  // 0: not a command
    } commands[] = {{"LIS", CMD_LIST}, {"LI", 0},       {"LINK", CMD_LINK}, {"SYSTEM", CMD_SYSTEM}, {"GO", CMD_GO},
                    {"GOTO", 0},       {"DEL", CMD_DEL}, {"DELETE", 0},      {"RENU", CMD_RENUM},    {"REN", 0},
                    {"FRE", CMD_FRE},  {"FREE", CMD_FREE}, {"Z", 0},         {"PROCERR", CMD_PROCERR}};
    for (const Case& c : commands) {
        int length = 0;
        int entry = lookupKeyword(c.word, g_commandKeywords, g_commandIndex, &length);
        EXPECT_EQ(entry ? g_commandCodes[entry] : 0, c.code) << c.word;
        if (entry) {
            EXPECT_EQ(length, int(std::strlen(c.word))) << c.word;
        }
    }
    struct Option {
        const char* word;
        int code;
    } options[] = {{"NOTR", OPT_NOTRACE}, {"TRACE", OPT_TRACE}, {"PR", 0},         {"PRI", OPT_PRINT},
                   {"RES", 0},            {"RESI", OPT_RESIDENT}, {"XREF", OPT_XREF}, {"NOSUCH", 0}};
    for (const Option& o : options) EXPECT_EQ(lookupCommandOption(o.word), o.code) << o.word;
}

TEST_F(CommandMode, NumberedLinesAreStoredAndTheSessionEndsWhenTheClientCloses) {
    EXPECT_EQ(session({{"10 PRINT \"A\""}, {"99999 PRINT 1"}, {"  20   LET X=1"}}), 0);
    EXPECT_TRUE(hasLine(10));
    EXPECT_TRUE(hasLine(20));
    EXPECT_TRUE(hasLine(99999));
    EXPECT_EQ(g_actionCode, ACTION_END_SESSION);
    EXPECT_EQ(lastErrorShown(), 0);
    // Each stored line moves the console to a fresh line and is logged.
    EXPECT_EQ(std::count(s_screenActions.begin(), s_screenActions.end(), 48), 3);
    EXPECT_EQ(s_logged.size(), 3u);
    // The prompt shows READY and the end of the program's name.
    EXPECT_STREQ(statusLinePartText(STATUS_PART_MODE), "READY");
    EXPECT_STREQ(statusLinePartText(STATUS_PART_PROGRAM), "roll.lms");
}

TEST_F(CommandMode, UnnumberedStatementsStartAnImmediateLine) {
    struct Case {
        const char* line;
    } cases[] = {{"X=1"}, {"PRINT \"A\""}, {"LI"}, {"10"}, {"DATE"}, {"100000 PRINT 1 + 1 + 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_actionCode = ACTION_COMMAND;
        s_typed.clear();
        int started = session({{c.line}});
        if (std::strncmp(c.line, "100000", 6) == 0) {
            // Not a program line: compiled as PRINT of the whole text, which fails.
            EXPECT_EQ(started, 0);
            EXPECT_NE(lastErrorShown(), 0);
            continue;
        }
        EXPECT_EQ(started, 1);
        EXPECT_EQ(g_actionCode, ACTION_RUN);
        EXPECT_LT(pcb->startLine, 0) << "no program line was stored";
    }
    EXPECT_TRUE(s_calls.empty());
}

// Each statement takes a line entry; those of earlier statements are given
// back, so that statement after statement never fills the line table.
TEST_F(CommandMode, ImmediateLinesOfEarlierStatementsAreRecycled) {
    for (int i = 0; i < 200; ++i) {
        g_actionCode = ACTION_COMMAND;
        s_typed.clear();
        ASSERT_EQ(session({{"X=" + std::to_string(i)}}), 1) << i;
    }
    EXPECT_LE(pcb->m_lineCount, 20);
}

TEST_F(CommandMode, CommandsReachTheirHandlersWithTheirArgument) {
    struct Case {
        const char* line;
        int code;
        const char* argument;
    } cases[] = {
        {"lis,,10,50 ! the comment", CMD_LIST, "10,50"},
        {"LIST", CMD_LIST, ""},
        {"c:", CMD_CHDIR, "c:"},
        {"cd\\work", CMD_CHDIR, "\\work"},
        {"CD ..", CMD_CHDIR, ".."},
        {"ren a.txt b.txt", CMD_RENAME, "a.txt b.txt"},
        {"SORT ctl", CMD_SORT, "ctl"},
        {"PROCfile", CMD_PROC, "ile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        s_calls.clear();
        session({{c.line}});
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].code, c.code);
        EXPECT_EQ(s_calls[0].argument, c.argument);
    }
    // A prefix of SORT is a statement, not the command.
    s_calls.clear();
    session({{"SOR"}});
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(CommandMode, HandlerResultsDecideWhatHappensNext) {
    // 2: the follow-up line is processed.
    s_handlerNext = 2;
    s_handlerFollowUp = "30 X=3";
    session({{"LIST"}});
    EXPECT_TRUE(hasLine(30));
    // 3: the (rewritten) text compiles as an immediate statement.
    s_handlerNext = 3;
    s_handlerFollowUp.clear();
    s_handlerRewrite = "X=9";
    EXPECT_EQ(session({{"LIST"}}), 1);
    EXPECT_EQ(g_actionCode, ACTION_RUN);
    // 1: the rewritten text is processed again from its start.
    s_handlerNext = 1;
    s_handlerRewrite = "35 X=35";
    s_typed.clear();
    session({{"LIST"}});
    EXPECT_TRUE(hasLine(35));
    s_handlerRewrite.clear();
    // A handler that sets the action code returns to the main loop.
    s_handlerAction = 1;
    s_typed.clear();
    EXPECT_EQ(session({{"RUN"}, {"40 X=4"}}), 0);
    EXPECT_EQ(g_actionCode, ACTION_GO);
    EXPECT_FALSE(hasLine(40));
    // A negative result is an error shown with its number.
    s_handlerAction = 0;
    s_handlerNext = -2220;
    s_typed.clear();
    session({{"LIST <"}});
    EXPECT_EQ(lastErrorShown(), 2220);
    EXPECT_STREQ(statusLinePartText(STATUS_PART_ERROR), "2220");
}

TEST_F(CommandMode, CommandsOfTheDispatcher) {
    struct Case {
        const char* line;
        int error;  // the error shown, 0 none
    } cases[] = {{"FRE", 1000}, {"HELP", 1000}, {"LOAD x", 1001}, {"SYSTEM -X echo", 4501}, {"SYSTEM -R -C echo", 2222}, {"SYSTEM -", 4501}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetCommandModeForTest();
        session({{c.line}});
        EXPECT_EQ(lastErrorShown(), c.error);
        EXPECT_EQ(g_runStatus, RUNSTAT_ERROR);
    }
    // LINK processes the line that follows it.
    session({{"LINK 50 X=5/ignored"}});
    EXPECT_TRUE(hasLine(50));
    // SYSTEM with an optional code ends the session.
    struct Exit {
        const char* line;
        int code;
    } exits[] = {{"SYSTEM 7", 7}, {"system", 0}, {"  System -1 ", -1}};
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.line);
        g_actionCode = ACTION_COMMAND;
        g_pendingInput = e.line;
        s_typed.clear();
        EXPECT_EQ(commandMode(), 0);
        EXPECT_EQ(g_actionCode, ACTION_END_SESSION);
        EXPECT_EQ(g_exitCode, e.code);
        EXPECT_TRUE(s_offered.empty() || s_typed.empty());
    }
}

TEST_F(CommandMode, ErrorsAreShownWithNumberPositionBeepAndStatus) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {{"GOTO 10", 1011}, {"DIM A(5)", 1011}, {"10 PRINT \"A", 1003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetCommandModeForTest();
        s_screenActions.clear();
        CaptureClient::sent.clear();
        g_runStatus = RUNSTAT_READY;
        session({{c.line}});
        EXPECT_EQ(lastErrorShown(), c.error);
        EXPECT_EQ(g_runStatus, RUNSTAT_ERROR);
        EXPECT_NE(std::find(s_screenActions.begin(), s_screenActions.end(), 80), s_screenActions.end());
        // READY at the prompt... after the error the mode shows ERROR until
        // the next prompt shows the target status again.
        EXPECT_GE(CaptureClient::count(SLUPDATE_PART_ASYNC), 2);
    }
    // The position is the column of the error within the line.
    resetCommandModeForTest();
    session({{"10 X = (1 + "}});
    EXPECT_NE(lastErrorShown(), 0);
    EXPECT_GE(lastErrorColumn(), 3);
    EXPECT_LE(lastErrorColumn(), 12);
    EXPECT_FALSE(hasLine(10));
}

TEST_F(CommandMode, RunStatusChangesTellTheClientWhetherItMayClose) {
    struct Step {
        int status;
        int canClose;  // -1: nothing sent
    } steps[] = {{RUNSTAT_READY, -1}, {RUNSTAT_ERROR, 0}, {RUNSTAT_STEP, -1}, {RUNSTAT_READY, 1},
                 {RUNSTAT_INVALID, -1}, {RUNSTAT_EXEC, 0}, {RUNSTAT_RUN, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        CaptureClient::sent.clear();
        setRunStatus(s.status);
        EXPECT_EQ(g_runStatus, s.status);
        if (s.canClose < 0) {
            EXPECT_EQ(CaptureClient::count(SETCANCLOSE_ASYNC), 0);
        } else {
            ASSERT_EQ(CaptureClient::ids(), std::vector<int32_t>{SETCANCLOSE_ASYNC});
            EXPECT_EQ(CaptureClient::sent[0].args.intValue(0), s.canClose);
        }
    }
    // An interrupted run keeps the session busy whatever the status.
    setRunStatus(RUNSTAT_READY);
    CaptureClient::sent.clear();
    InterruptedRun run;
    run.program = pcb;
    run.savedStatus = RUNSTAT_PAUSE;
    setLastFlowInterrupt(&run);
    EXPECT_EQ(getBusyState(), 2);
    setLastFlowInterrupt(nullptr);
    EXPECT_EQ(getBusyState(), 1);
    EXPECT_EQ(CaptureClient::count(SETCANCLOSE_ASYNC), 2);
    EXPECT_STREQ(runStatusText(0), "READY");
    EXPECT_STREQ(runStatusText(RUNSTAT_SYSERR), "SYSERR");
}

TEST_F(CommandMode, KeysRecallHelpAndIgnore) {
    // Help on an empty line: the menu, then after an error its topic.
    session({{"", 1}, {"FRE"}, {"", 100}, {"lis", 1}, {"nosuch", 1}, {"ERR4152", 1}});
    std::vector<std::string> expected = {"*CMDMENU,qdcmd.qdh", "*ERR1000,qdcmd.qdh", "*LIST,qdcmd.qdh",
                                         "*UNRECOGNIZED,qdcmd.qdh", "*ERR4152,qdcmd.qdh"};
    EXPECT_EQ(s_helpReferences, expected);
    // The typed text is offered again after help.
    ASSERT_GE(s_offered.size(), 5u);
    EXPECT_EQ(s_offered[4], "lis");
    // Keys above 100 other than the listing keys are ignored; the attention
    // key reads again; key 5 offers a LIST.
    s_offered.clear();
    s_calls.clear();
    session({{"LIST", 101}, {"LIST", 0, 9999}, {"", 5}});
    EXPECT_TRUE(s_calls.empty());
    ASSERT_EQ(s_offered.size(), 4u);
    EXPECT_EQ(s_offered[3], "LIST 1-");
}

TEST_F(CommandMode, AutoOffersTheNextNumberAndOffersItAgainAfterAnError) {
    setAutoNumbering(100, 10);
    session({{"00100 X=1"}, {"00110 X = (1"}, {"00110 X=2"}, {"00120 "}, {"X=5"}});
    ASSERT_GE(s_offered.size(), 5u);
    EXPECT_EQ(s_offered[0], "00100 ");
    EXPECT_EQ(s_offered[1], "00110 ");
    EXPECT_EQ(s_offered[2], "00110 ");
    EXPECT_EQ(s_offered[3], "00120 ");
    EXPECT_TRUE(hasLine(100));
    EXPECT_TRUE(hasLine(110));
    // Entering only the offered number ends AUTO: nothing is stored or run,
    // and the next prompt offers no number.
    EXPECT_EQ(s_offered[4], "");
    EXPECT_FALSE(hasLine(120));
    // A typed number that differs from the offered one ends AUTO.
    s_offered.clear();
    setAutoNumbering(200, 10);
    session({{"300 X=3"}, {"X=1"}});
    ASSERT_EQ(s_offered.size(), 2u);
    EXPECT_EQ(s_offered[1], "");
}

TEST_F(CommandMode, ConnectionFailureAtThePromptEndsTheProcess) {
    EXPECT_EXIT(
        {
            s_typed.push_back({"", 0, 4620});
            commandMode();
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace

namespace {
int s_flowChecks = 0;
}

// A run stopped by an error on its last line has LINE_END as its next line
// but keeps its scope frame: the empty-flow-stack check belongs to runs that
// ended, not to interrupted ones.
TEST_F(CommandMode, FlowStackIsCheckedEmptyOnlyAfterARunThatEnded) {
    s_flowChecks = 0;
    g_commandHooks.flowStackEmpty = [] {
        ++s_flowChecks;
        return true;
    };
    pcb->lineStatus = LINE_END;
    InterruptedRun run;
    run.program = pcb;
    run.savedStatus = RUNSTAT_ERROR;
    setLastFlowInterrupt(&run);
    session({{"SYSTEM 0"}});
    EXPECT_EQ(s_flowChecks, 0);
    setLastFlowInterrupt(nullptr);
    g_actionCode = ACTION_COMMAND;
    session({{"SYSTEM 0"}});
    EXPECT_EQ(s_flowChecks, 1);
}

TEST_F(CommandMode, ChainContinuationLoadsTheProgramTheChainNamed) {
    // A CHAIN statement ends its run in CHAIN status with the program's name
    // as the pending text; command mode continues by loading that program.
    CommandServices savedCommandServices = g_commandServices;
    auto savedReload = g_reloadProgramHook;
    auto savedStatusPart = g_statusLinePartHook;
    static std::string loaded;
    loaded.clear();
    bindCommands();
    g_commandServices.programCommand = [](int, const char* text, int&) {
        loaded = text;
        g_actionCode = ACTION_RUN;
        return 1;
    };
    g_runStatus = RUNSTAT_CHAIN;
    setPendingCommand("SECOND");
    session({});
    EXPECT_EQ(loaded, "SECOND");
    g_commandServices = savedCommandServices;
    g_reloadProgramHook = savedReload;
    g_statusLinePartHook = savedStatusPart;
}
