// The debugger engine: command texts, evaluation and watch commands, the
// readers of evaluation results, watch values and listings, and the
// breakpoint test against a scripted runtime.
#include "EnginePeer.h"
#include "lumora/LMDebuggerEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace inkora;
using enginetest::idleUntil;
using enginetest::ScriptedRuntime;

namespace {

TEST(DebuggerSteps, EvaluationCommands) {
    struct Case {
        const char* expression;
        uint8_t kind;
        const char* newValue;
        const char* command;
    } cases[] = {
        {"A=B", dsEvalModData, "", "let _$=chr$(1):print #250: A==B;_$"},
        {"LET A=1", dsEvalModData, "", "let _$=chr$(1):print #250: '\"LET\" can not be used in an evaluate expression';_$"},
        {"A+=1", dsEvalModData, "", "let _$=chr$(1):print #250: '\"+=\" can not be used in an evaluate expression';_$"},
        {"B$", dsEvalModValue, "\"x\"", "let _$=chr$(1):let B$=\"x\":print #250: B$;_$"},
        {"A>1", dsEvalCondition, "", "print #250: A>1"},
        {"X", dsToolTipEval, "", "let _$=chr$(1):print #250: \"X=\";X;_$"},
    };
    for (const Case& c : cases) EXPECT_EQ(TdmLMDebugger::EvaluateCommand(c.expression, c.kind, c.newValue), c.command);
}

TEST(DebuggerSteps, WatchCommandsArePacked) {
    EXPECT_EQ(TdmLMDebugger::PackWatchCommands({"A", "B$"}),
              (std::vector<std::string>{"let _$=chr$(1): print #250:\"00=\";A;_$;\"01=\";B$;_$"}));
    std::vector<std::string> many(300, "SOME_LONG_EXPRESSION_NAME");
    std::vector<std::string> commands = TdmLMDebugger::PackWatchCommands(many);
    int entries = 0;
    for (const std::string& c : commands) {
        EXPECT_LE(c.size(), 799u);
        for (size_t at = c.find("=\";"); at != std::string::npos; at = c.find("=\";", at + 1)) ++entries;
    }
    EXPECT_EQ(entries, 255) << "at most 255 watches are asked for";
    EXPECT_NE(commands.back().find("\"FE=\""), std::string::npos);
    EXPECT_TRUE(TdmLMDebugger::PackWatchCommands({}).empty());
}

TEST(DebuggerSteps, EvaluationResults) {
    EXPECT_EQ(TdmLMDebugger::ParseEvalLines({" 5\x01"}, false, ""), "5");
    EXPECT_EQ(TdmLMDebugger::ParseEvalLines({"B$=hello\x01", "world"}, false, ""), "B$='hello',\r\n'world'");
    EXPECT_EQ(TdmLMDebugger::ParseEvalLines({"1", "2"}, false, ""), "1,\r\n2");
    EXPECT_EQ(TdmLMDebugger::ParseEvalLines({"x"}, true, "Syntax error"), "Syntax error");
    EXPECT_EQ(TdmLMDebugger::ParseEvalLines({}, false, ""), "");
}

TEST(DebuggerSteps, BreakMessages) {
    TBreakpoint b;
    b.BPType = 1;
    b.FileName = "C:\\P.qd";
    b.Id = "X$";
    b.Condition = "X$=\"A\"";
    EXPECT_EQ(TdmLMDebugger::BreakMessageOf(b),
              "A variable breakpoint was encountered in C:\\P.qd\r\nID: X$\r\nCondition: X$=\"A\"");
    b = TBreakpoint();
    b.FileName = "p.qd";
    b.Id = "120";
    b.PassCount = 3;
    EXPECT_EQ(TdmLMDebugger::BreakMessageOf(b), "A breakpoint was encountered in p.qd\r\nID: 120\r\nPassCount: 3");
}

TEST(DebuggerSteps, ListingAndClauseMap) {
    TClauseListing listing = TdmLMDebugger::ParseListingLines(
        {"00100 LET A=1`PRINT A", "00110 PRINT B;`", "      \"more\"`X=1", "junk"}, '`');
    EXPECT_EQ(listing.Lines,
              (std::vector<std::string>{"00100 LET A=1PRINT A", "00110 PRINT B;", "      \"more\"X=1", "junk"}));
    ASSERT_EQ(listing.ClauseMap.size(), 2u);
    EXPECT_EQ(listing.ClauseMap[0], "00100=1");
    EXPECT_EQ(listing.ClauseMap[1], "00110=1|2|2") << "junk continues the statement";
    EXPECT_TRUE(TdmLMDebugger::ParseListingLines({}, '`').ClauseMap.empty());
}

// ---- against a scripted runtime --------------------------------------------------

class DebuggerLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
        ASSERT_TRUE(runtime.Connect(engine.Server.Port()));
        ASSERT_TRUE(idleUntil(engine, [&] { return engine.Server.Connected(); }));
        engine.OnMessage = [&](TLMEngine&, int source, const std::string& text, int level, int) {
            if (source == 1 && level == 8) breakMessages.push_back(text);
        };
    }

    // Sends the next command; the runtime answers it with 103, what between
    // sends, and 102 with the interpreter state. The command's text.
    std::string step(std::function<void()> between = {}, int32_t state = 14) {
        if (!idleUntil(engine, [&] { return runtime.HasData(); }, 5000)) return "(not sent)";
        std::optional<std::string> command = runtime.NextCommand();
        if (!command) return "(no command)";
        runtime.SendInts(ISSUE_COMMAND_RESPONSE, {0});
        if (between) between();
        runtime.SendInts(ENTER_INPUT_MODE, {state, 0});
        return *command;
    }
    // Answers every queued command until the queue is empty.
    // The engine has handled the last 102.
    bool settled() {
        // Waits without pumping: a pump at the moment the flag comes would
        // send the next command, and the wait would then outlast its answer.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            engine.ProcessMainThreadCalls();
            if (HasFlag(engine.GetStateFlags(), dsUserInput)) break;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The link's thread posts a finished request's follow-ups to the main
        // thread before it sets the flag: run them, or their requests would
        // appear only after the queue was seen empty.
        for (int pass = 0; pass < 3; ++pass) engine.ProcessMainThreadCalls();
        return true;
    }
    std::vector<std::string> drain(int32_t state = 14) {
        std::vector<std::string> sent;
        while (settled() && engine.RequestCount() > 0) sent.push_back(step({}, state));
        return sent;
    }
    // A run or step that ends at a line breakpoint: 103, 107, 102.
    std::function<void()> breakAtLine(int32_t line) {
        return [this, line] { runtime.SendInts(DEBUG_LINE_BREAK, {line, 0}); };
    }
    void connect() {
        runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
        drain();
    }

    static constexpr int32_t PAUSED = 4;
    TdmLMDebugger engine;
    ScriptedRuntime runtime;
    std::vector<std::string> breakMessages;
};

TEST_F(DebuggerLink, SetUpSequence) {
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    EXPECT_EQ(drain(), (std::vector<std::string>{"DEBUG CONSOLE OFF", "status >debug:262", "status CONFIG >debug:262",
                                                  "status ENV >debug:262", "status ATTRI >debug:262",
                                                  "status SUBS >debug:262", "status BREAK >debug:262",
                                                  "CONFIG SETENV _DEBUGGER active", "status >debug:262"}));
}

TEST_F(DebuggerLink, PassCountLetsTheProgramRunOnUntilItsHit) {
    connect();
    engine.AddBreakpoint("C:\\P.qd", "120", 0, 3, "");
    EXPECT_EQ(drain(), (std::vector<std::string>{"BREAK -P C:\\P.qd 120", "status >debug:262"}));
    engine.Run();
    EXPECT_EQ(step(breakAtLine(120), PAUSED), "RUN");
    EXPECT_EQ(step({}, PAUSED), "status >debug:262");
    EXPECT_EQ(step(breakAtLine(120), PAUSED), "GO") << "first hit: runs on";
    EXPECT_EQ(step({}, PAUSED), "status >debug:262");
    EXPECT_TRUE(breakMessages.empty());
    EXPECT_EQ(step(breakAtLine(120), PAUSED), "GO") << "second hit: runs on";
    ASSERT_TRUE(idleUntil(engine, [&] { return breakMessages.size() == 1; })) << "third hit: stops";
    EXPECT_EQ(breakMessages[0], "A breakpoint was encountered in C:\\P.qd\r\nID: 120\r\nPassCount: 3");
    EXPECT_EQ(drain(PAUSED), (std::vector<std::string>{"status >debug:262", "chdir >debug:261", "status >debug:262",
                                                        "status FILES >debug:262", "status STACK >debug:262"}));
    EXPECT_EQ(engine.GetBreakpoint(0).Count, 3);
    // A new RUN from the Ready state starts the counts afresh.
    engine.Run();
    EXPECT_EQ(engine.GetBreakpoint(0).Count, 3) << "still paused: GO keeps the counts";
    EXPECT_EQ(step({}, 14), "GO");
    drain();
    engine.Run();
    EXPECT_EQ(engine.GetBreakpoint(0).Count, 0);
}

// A condition is evaluated at each hit; only "1" stops the program.
TEST_F(DebuggerLink, BreakpointConditionDecidesTheStop) {
    connect();
    engine.AddBreakpoint("C:\\P.qd", "120", 0, 0, "A>1");
    drain();
    engine.Run();
    EXPECT_EQ(step(breakAtLine(120), PAUSED), "RUN");
    EXPECT_EQ(step({}, PAUSED), "status >debug:262");
    auto answerEval = [&](const char* value) {
        return [this, value] { runtime.Send(DEBUGGER_FILE_DATA, IntToBigEndianStr(250) + value); };
    };
    EXPECT_EQ(step(answerEval(" 0\r\n"), PAUSED), "print #250: A>1");
    EXPECT_EQ(step({}, PAUSED), "status >debug:262");
    EXPECT_EQ(step(breakAtLine(120), PAUSED), "GO") << "\"0\" runs on";
    EXPECT_TRUE(breakMessages.empty());
    EXPECT_EQ(step({}, PAUSED), "status >debug:262");
    EXPECT_EQ(step(answerEval(" 1\r\n"), PAUSED), "print #250: A>1");
    ASSERT_TRUE(idleUntil(engine, [&] { return breakMessages.size() == 1; }));
    EXPECT_EQ(breakMessages[0], "A breakpoint was encountered in C:\\P.qd\r\nID: 120\r\nCondition: A>1");
    EXPECT_EQ(drain(PAUSED), (std::vector<std::string>{"status >debug:262", "chdir >debug:261", "status >debug:262",
                                                        "status FILES >debug:262", "status STACK >debug:262"}));
    EXPECT_EQ(engine.GetBreakpoint(0).Count, 2);
}

TEST_F(DebuggerLink, BreakWithoutBreakpointStaysSilent) {
    connect();
    engine.StepClause(false);
    EXPECT_EQ(step(breakAtLine(50), PAUSED), "GO STEP");
    EXPECT_EQ(drain(PAUSED), (std::vector<std::string>{"status >debug:262"}));
    EXPECT_TRUE(breakMessages.empty());
}

TEST_F(DebuggerLink, TypedCommandsAndRefusedPrint) {
    connect();
    std::vector<std::string> boxes;
    engine.ShowInformation = [&](TdmLMDebugger&, const std::string& text) { boxes.push_back(text); };
    EXPECT_FALSE(engine.SendUserCommand("PRINT X"));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Please use the evaluate window for that type of query"}));
    EXPECT_EQ(engine.RequestCount(), 0);
    int outputs = 0;
    engine.OnUserCommandOutput = [&](TdmLMDebugger&) { ++outputs; };
    ASSERT_TRUE(engine.SendUserCommand("  DIR  "));
    EXPECT_EQ(step([&] { runtime.Send(DEBUGGER_FILE_DATA, IntToBigEndianStr(1025) + "a.lms\r\n"); }),
              "DIR >debug:1025");
    ASSERT_TRUE(idleUntil(engine, [&] { return outputs == 1; }));
    EXPECT_EQ(engine.GetUserCommand(), "DIR");
    EXPECT_EQ(engine.GetUserOutput(), (std::vector<std::string>{"a.lms\r\n"}));
    engine.SetNoRedirectWords({"dir"});
    ASSERT_TRUE(engine.SendUserCommand("DIR"));
    EXPECT_EQ(drain(), (std::vector<std::string>{"DIR", "status >debug:262"}));
}

TEST_F(DebuggerLink, WatchValuesComeBackFromChannel250) {
    connect();
    std::vector<std::pair<std::string, std::string>> seen;
    engine.OnWatchesChanged = [&](TdmLMDebugger&, const std::vector<std::pair<std::string, std::string>>& w) {
        seen = w;
    };
    engine.AddWatch("A");
    drain();
    engine.AddWatch("B$");
    EXPECT_EQ(step([&] {
                  runtime.Send(DEBUGGER_FILE_DATA, IntToBigEndianStr(250) + "00= 5\x01" "01=it's\x01" "07=x\x01\r\n");
              }),
              "let _$=chr$(1): print #250:\"00=\";A;_$;\"01=\";B$;_$");
    ASSERT_TRUE(idleUntil(engine, [&] { return seen.size() == 2 && !seen[0].second.empty(); }));
    // The value is the text after "=" as the runtime printed it.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"A", " 5"}, {"B$", "'it''s'"}}));
}

TEST_F(DebuggerLink, DisconnectEmptiesTheWindowsAndResets) {
    connect();
    int filesEvents = 0;
    bool terminateSeen = false;
    engine.OnStatusFiles = [&](TdmLMDebugger& e, const std::vector<std::pair<std::string, TFileStat>>& files) {
        ++filesEvents;
        terminateSeen = HasFlag(e.GetStateFlags(), dsTerminate) && files.empty();
    };
    runtime.Close();
    ASSERT_TRUE(idleUntil(engine, [&] { return filesEvents == 1 && engine.GetStateFlags() == 0; }));
    EXPECT_TRUE(terminateSeen);
    EXPECT_EQ(engine.RequestCount(), 0);
    EXPECT_FALSE(engine.IsWaitingForInput());
}

}  // namespace
