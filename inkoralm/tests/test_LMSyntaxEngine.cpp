// The syntax engine: its queues and block sequences against a scripted
// runtime (bytes on the wire), the link's length limits and peer rules, and
// the pure steps (result texts, drive map, file names, listing names).
#include "EnginePeer.h"
#include "lumora/LMSyntaxEngine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace inkora;
using enginetest::idleUntil;
using enginetest::ScriptedRuntime;

namespace {

namespace fs = std::filesystem;

class SyntaxLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
        ASSERT_TRUE(runtime.Connect(engine.Server.Port()));
        ASSERT_TRUE(idleUntil(engine, [&] { return engine.Server.Connected(); }));
    }

    // The runtime answers one command: 103, then the given blocks, then 102.
    std::string answer(std::function<void()> between = {}, int32_t error = 0) {
        idleUntil(engine, [&] { return runtime.HasData(); }, 5000);
        std::optional<std::string> command = runtime.NextCommand();
        if (!command) return "(no command)";
        runtime.SendInts(ISSUE_COMMAND_RESPONSE, {0});
        if (between) between();
        runtime.SendInts(ENTER_INPUT_MODE, {14, error});
        return *command;
    }

    // Runs the five set-up requests and the readiness probe.
    void becomeReady() {
        runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
        for (const char* expected : {"DEBUG CONSOLE OFF", "CONFIG SUBSTITUTE CLEAR", "CLEAR ALL"})
            EXPECT_EQ(answer(), expected);
        EXPECT_EQ(answer([&] {
                      runtime.SendInts(DEBUGGER_FILE_DATA, {262});  // an empty piece first
                      runtime.Send(DEBUGGER_FILE_DATA,
                                   IntToBigEndianStr(262) +
                                       "\r\nLMCONFIG Drive Assignments:\r\n------- -------- ---\r\n  C:    /src\r\n");
                  }),
                  "status FILES >debug:262");
        EXPECT_EQ(answer(), "debug log lmsupport.log");
        EXPECT_EQ(answer([&] { runtime.Send(DEBUGGER_FILE_DATA, IntToBigEndianStr(250) + "_Init$Complete_\r\n"); }),
                  "Print #250: \"_Init$Complete_\"");
        ASSERT_TRUE(idleUntil(engine, [&] { return engine.IsReady(); }));
    }

    TdmLMSyntax engine;
    ScriptedRuntime runtime;
};

// Nothing is sent before the runtime's first 102; then the set-up requests
// go one at a time, each only after the 102 of the one before.
TEST_F(SyntaxLink, SetUpSequenceOneCommandInFlight) {
    EXPECT_EQ(engine.GetStateFlags(), Flag(dsActiveSession));
    EXPECT_EQ(engine.RequestCount(), 5);
    engine.Pump();
    EXPECT_FALSE(runtime.NextBlockBytes(100).has_value()) << "sent before the first 102";
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 4; }));
    std::optional<std::string> first = runtime.NextBlockBytes();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, CommandBlock("DEBUG CONSOLE OFF"));
    for (int i = 0; i < 20; ++i) engine.Pump();
    EXPECT_FALSE(runtime.NextBlockBytes(100).has_value()) << "a second command while one is in flight";
    EXPECT_TRUE(HasFlag(engine.GetStateFlags(), dsUserCmd));
    runtime.SendInts(ISSUE_COMMAND_RESPONSE, {0});
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 3; }));
    EXPECT_EQ(runtime.NextBlockBytes(), CommandBlock("CONFIG SUBSTITUTE CLEAR"));
}

TEST_F(SyntaxLink, ReadinessDriveMapAndNoSecondProbe) {
    becomeReady();
    TDriveMap map = engine.GetDriveMap();
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map.back(), (std::pair<std::string, std::string>{"C:\\", "/src"}));
    EXPECT_EQ(engine.MapFileName("/src/app/prog.lms"), "C:\\app\\prog.lms");
    EXPECT_EQ(engine.MapFileName("/elsewhere/prog.lms"), ":/elsewhere/prog.lms");
    engine.RequestStatus(STATUS_FILES);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(answer(), "status FILES >debug:262");
    ASSERT_TRUE(idleUntil(engine, [&] { return HasFlag(engine.GetStateFlags(), dsUserInput); }));
    EXPECT_EQ(engine.RequestCount(), 0) << "a second readiness probe";
}

// A line check: 103, 109 at the position, 102 with the error; the result
// names the line and the snippet; a later clean check removes the item.
TEST_F(SyntaxLink, LineCheckResultsAndErrorList) {
    becomeReady();
    engine.ErrCodesFile = "/nonexistent";
    std::vector<TLMCheckResult> results;
    engine.OnLineChecked = [&](TdmLMSyntax&, const std::string& text, const std::string& snippet,
                               const std::string& line) { results.push_back({text, line, snippet}); };
    engine.CheckLine("00120 LET A=1 !: PRINT B", false);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(answer([&] { runtime.SendInts(SYNTAX_ERROR_INDENT, {3}); }, 1006), "00120 LET A=1 !: PRINT B");
    ASSERT_TRUE(idleUntil(engine, [&] { return results.size() == 1; }));
    EXPECT_EQ(results[0].ErrorText, "(Unknown error code [1006]) [00120]");
    EXPECT_EQ(results[0].LineNumber, "120");
    EXPECT_EQ(results[0].ErrorSnippet, "ET A=1 !:\r\n PRINT B");
    ASSERT_EQ(engine.GetErrorList().size(), 1u);

    engine.CheckLine("00120 LET A=1", true);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(answer(), "00120 LET A=1");
    ASSERT_TRUE(idleUntil(engine, [&] { return results.size() == 2; }));
    EXPECT_EQ(results[1].ErrorText, "");
    EXPECT_EQ(results[1].LineNumber, "00120");
    EXPECT_EQ(results[1].ErrorSnippet, "00120");
    EXPECT_TRUE(engine.GetErrorList().empty());
}

TEST_F(SyntaxLink, RecheckOvertakesQueuedLineChecks) {
    becomeReady();
    engine.StartSyntaxCheck();
    for (int line = 1; line <= 50; ++line) engine.CheckLine(std::to_string(line * 10) + " PRINT X", false);
    engine.EndSyntaxCheck();
    engine.CheckLine("00120 PRINT Y", true);
    engine.CheckDeletedLine("00130");
    std::vector<std::string> sent;
    for (int i = 0; i < 5; ++i) sent.push_back(answer());
    EXPECT_EQ(sent, (std::vector<std::string>{"CLEAR ALL", "00120 PRINT Y", "00130 !Deleted Line", "10 PRINT X",
                                               "20 PRINT X"}));
}

TEST_F(SyntaxLink, RefusedCommandIsReportedAndTheEngineGoesOn) {
    becomeReady();
    std::vector<std::string> loads;
    std::vector<std::string> messages;
    engine.ErrCodesFile = "/nonexistent";
    engine.OnLoadComplete = [&](TdmLMSyntax&, const std::string& text, const std::string&, const std::string&) {
        loads.push_back(text);
    };
    engine.OnMessage = [&](TLMEngine&, int, const std::string& text, int, int) { messages.push_back(text); };
    engine.LoadSource("/src/p.lms");
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 1; }));
    EXPECT_EQ(answer(), "CLEAR ALL");
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    std::optional<std::string> load = runtime.NextCommand();
    EXPECT_EQ(load, "Load \"C:\\p.lms\",source");
    runtime.SendInts(ISSUE_COMMAND_RESPONSE, {1060});  // refused: no 102 follows
    ASSERT_TRUE(idleUntil(engine, [&] { return loads.size() == 1; }));
    EXPECT_EQ(loads[0], "(Unknown error code [1060])");
    EXPECT_FALSE(messages.empty());
    EXPECT_TRUE(HasFlag(engine.GetStateFlags(), dsUserInput)) << "the engine waits for nothing";
    engine.ClearAll();
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(answer(), "CLEAR ALL");
}

TEST_F(SyntaxLink, BusyRuntimeRefusalWaitsForItsInputMode) {
    becomeReady();
    engine.ClearAll();
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    ASSERT_TRUE(runtime.NextCommand());
    runtime.SendInts(ISSUE_COMMAND_RESPONSE, {430});
    engine.ClearSubstitutions();
    for (int i = 0; i < 20; ++i) {
        engine.ProcessMainThreadCalls();
        engine.Pump();
    }
    EXPECT_FALSE(runtime.NextBlockBytes(100).has_value());
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    EXPECT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(runtime.NextCommand(), "CONFIG SUBSTITUTE CLEAR");
}

// Blocks the engine does not expect are read and dropped: an unknown id,
// output for a channel nobody asked, a 102 with no command in flight, a
// break block on this engine.
TEST_F(SyntaxLink, UnexpectedBlocksAreDropped) {
    becomeReady();
    runtime.SendInts(77, {1, 2, 3});
    runtime.Send(DEBUGGER_FILE_DATA, IntToBigEndianStr(999) + "stray");
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    runtime.SendInts(DEBUG_LINE_BREAK, {10, 0});
    engine.ClearAll();
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(answer(), "CLEAR ALL");
    EXPECT_TRUE(engine.Server.Connected());
}

// Lengths that cannot be a block close the link at once and reset the
// engine; the server takes the next runtime.
class BadLength : public SyntaxLink, public ::testing::WithParamInterface<int32_t> {};

TEST_P(BadLength, ClosesTheLinkAndResetsTheEngine) {
    runtime.SendBytes(IntToBigEndianStr(GetParam()) + IntToBigEndianStr(ENTER_INPUT_MODE));
    EXPECT_TRUE(runtime.ClosedWithin(5000));
    ASSERT_TRUE(idleUntil(engine, [&] { return !engine.Server.Connected(); }));
    EXPECT_EQ(engine.GetStateFlags(), 0u);
    EXPECT_FALSE(engine.IsReady());
    ScriptedRuntime next;
    ASSERT_TRUE(next.Connect(engine.Server.Port()));
    EXPECT_TRUE(idleUntil(engine, [&] { return engine.Server.Connected() && engine.RequestCount() == 5; }));
}
INSTANTIATE_TEST_SUITE_P(Lengths, BadLength, ::testing::Values(-1, 7, INT32_MAX, MAX_DEBUG_BLOCK + 1));

TEST_F(SyntaxLink, SecondConnectionIsRefusedAndTheFirstKept) {
    ScriptedRuntime second;
    ASSERT_TRUE(second.Connect(engine.Server.Port()));
    EXPECT_TRUE(second.ClosedWithin(5000));
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 4; }));
    EXPECT_EQ(runtime.NextCommand(), "DEBUG CONSOLE OFF");
}

// A runtime of another user on this machine may not drive the engine: its
// connection is closed at once, and the user's own runtime is taken.
TEST(SyntaxEnginePeer, ConnectionFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    TdmLMSyntax engine;
    ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ScriptedRuntime other;
        if (!other.Connect(engine.Server.Port())) ::_exit(3);
        ::_exit(other.ClosedWithin(5000) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection stayed open";
    EXPECT_FALSE(engine.Server.Connected());
    EXPECT_EQ(engine.RequestCount(), 0) << "the engine was set up for it";
    ScriptedRuntime own;
    ASSERT_TRUE(own.Connect(engine.Server.Port()));
    EXPECT_TRUE(idleUntil(engine, [&] { return engine.Server.Connected() && engine.RequestCount() == 5; }));
}

TEST_F(SyntaxLink, TerminationMidCommandResets) {
    becomeReady();
    engine.LoadSource("/src/p.lms");
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 1; }));
    ASSERT_TRUE(runtime.NextCommand());
    runtime.SendInts(ISSUE_COMMAND_RESPONSE, {0});
    runtime.Send(TERMINATE_CONNECTION);
    runtime.Close();
    ASSERT_TRUE(idleUntil(engine, [&] { return !engine.Server.Connected(); }));
    EXPECT_EQ(engine.GetStateFlags(), 0u);
    EXPECT_EQ(engine.RequestCount(), 0);
    EXPECT_FALSE(engine.IsReady());
}

// ---- pure steps ----------------------------------------------------------------

TEST(SyntaxEngineSteps, ComposeResult) {
    struct Case {
        bool syntaxError;
        int32_t lastError, errorLine;
        const char *pendingNumber, *pendingLine;
        int32_t position;
        TLMCheckResult expected;
    } cases[] = {
        {false, 0, -1, "120", "120 PRINT", 0, {"", "00120", "00120"}},
        {false, 0, -1, "", "", 0, {"", "00000", "00000"}},
        {true, 61, -1, "", "", 9, {"(Unknown error code [61])", "", ""}},
        {true, 1006, 120, "00120", "00120 LET A=1 !: PRINT B", 9,
         {"(Unknown error code [1006]) [00120]", "120", "ET A=1 !:\r\n PRINT B"}},
        {false, 4152, -1, "", "", 0, {"", "00000", "00000"}},  // an error left from an earlier command
        {true, 1006, 5, "5", "5 X", 400, {"(Unknown error code [1006]) [00005]", "5", ""}},
    };
    for (const Case& c : cases) {
        TLMCheckResult r = TdmLMSyntax::ComposeResult(c.syntaxError, c.lastError, c.errorLine, c.pendingNumber,
                                                      c.pendingLine, c.position, "/nonexistent");
        EXPECT_EQ(r.ErrorText, c.expected.ErrorText);
        EXPECT_EQ(r.LineNumber, c.expected.LineNumber);
        EXPECT_EQ(r.ErrorSnippet, c.expected.ErrorSnippet);
    }
}

TEST(SyntaxEngineSteps, QueueingRules) {
    TdmLMSyntax engine;
    engine.CheckLine("100 PRINT X", false);
    EXPECT_EQ(engine.RequestCount(), 1);
    for (const char* refused : {"PRINT X", "0 PRINT X", "100000 X=1", ""}) engine.CheckLine(refused, false);
    EXPECT_EQ(engine.RequestCount(), 1);
}

TEST(SyntaxEngineSteps, DriveMapAndMapping) {
    std::vector<std::string> commands;
    TDriveMap map = TdmLMSyntax::BuildDriveMap(
        {"------- --------------- ------------ -----", "  X:    c:\\                         \\",
         "  N:    \\\\server\\share                \\", "Open File #  1  x"},
        commands);
    ASSERT_EQ(map.size(), 23u) << "D to Z";
    EXPECT_EQ(map[22], (std::pair<std::string, std::string>{"Z:\\", "N:\\"}));
    EXPECT_EQ(map[10], (std::pair<std::string, std::string>{"N:\\", "\\\\server\\share"}));
    EXPECT_EQ(TdmLMSyntax::MapFileNameWith(map, "C:\\Data\\P.lms"), "X:\\data\\P.lms");
    EXPECT_EQ(TdmLMSyntax::MapFileNameWith(map, "Q:\\P.lms"), "Q:\\P.lms");
    EXPECT_EQ(commands, (std::vector<std::string>{"CONFIG DRIVE Z:,N:\\,server-1,\\"}));
    EXPECT_EQ(TdmLMSyntax::MapFileNameWith({{"C:\\", "/home/u/"}}, "/home/u/src/p.lms"), "C:\\src\\p.lms");
    EXPECT_EQ(TdmLMSyntax::MapFileNameWith({{"C:\\", "/home/u"}}, "/home/user2/p.lms"), ":/home/user2/p.lms");
    EXPECT_EQ(TdmLMSyntax::MapFileNameWith({}, "relative.lms"), "relative.lms");
}

TEST(SyntaxEngineSteps, ListingNeverReplacesAFile) {
    fs::path folder = fs::temp_directory_path() / ("listing-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string program = (folder / "prog.qd").string();
    EXPECT_EQ(TdmLMSyntax::ListingFileName(program), (folder / "prog.lms").string());
    std::ofstream(folder / "prog.lms") << "10 REM mine\r\n";
    EXPECT_EQ(TdmLMSyntax::ListingFileName(program), (folder / "prog.listing.lms").string());
    std::ofstream(folder / "prog.listing.lms") << "x";
    EXPECT_EQ(TdmLMSyntax::ListingFileName(program), (folder / "prog.listing2.lms").string());
    fs::remove_all(folder);
}

TEST(SyntaxEngineSteps, SaveChoosesReplaceForAnExistingProgram) {
    fs::path folder = fs::temp_directory_path() / ("save-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    TdmLMSyntax engine;
    ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
    ScriptedRuntime runtime;
    ASSERT_TRUE(runtime.Connect(engine.Server.Port()));
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.Server.Connected(); }));
    engine.ClearRequestQueue();
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    std::string source = (folder / "PROG.LMS").string();
    engine.SaveProgram(source);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(runtime.NextCommand(), "SAVE \":" + (folder / "PROG.qd").string() + "\"");
    runtime.SendInts(ISSUE_COMMAND_RESPONSE, {0});
    runtime.SendInts(ENTER_INPUT_MODE, {14, 0});
    std::ofstream(folder / "PROG.qd") << "x";
    engine.SaveProgram(source);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    EXPECT_EQ(runtime.NextCommand(), "REPLACE \":" + (folder / "PROG.qd").string() + "\"");
    fs::remove_all(folder);
}

}  // namespace
