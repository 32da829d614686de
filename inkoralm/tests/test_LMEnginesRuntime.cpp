// Both Lumora engines against the real runtime: the support runtime started
// by its supervisor from the lmsupport folder of this build, connecting to
// the engine's server; the syntax engine checks lines, compiles and lists;
// the debugger engine runs a program to a breakpoint, reads a watch, steps
// and runs it to its end. The support runtime killed mid-command resets the
// engine, and the supervisor restarts it without a storm.
#include "EnginePeer.h"
#include "lumora/LMDebuggerEngine.h"
#include "lumora/LMSupportRuntime.h"
#include "lumora/LMSyntaxEngine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace inkora;
using enginetest::idleUntil;

namespace {

namespace fs = std::filesystem;

fs::path binFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a program prints to the console when lmsession loads it with the
// given LOAD command and runs it.
std::string runThroughSession(const fs::path& folder, const std::string& load) {
    fs::path input = folder / "session.in";
    std::ofstream(input) << load << "\nRUN\nSYSTEM\n";
    std::string command = "cd '" + folder.string() + "' && '" + (binFolder() / "lmsession").string() + "' < '" +
                          input.string() + "' > '" + (folder / "session.out").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return "(lmsession failed)";
    std::string out = readFile(folder / "session.out");
    size_t run = out.find("RUN");
    return run == std::string::npos ? out : out.substr(run);
}

class RealRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lm-engines.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        program = SupportRuntimePath(binFolder().string());
        ASSERT_TRUE(fs::exists(program)) << program << " is built with the editor (target lmsupport)";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    std::string program;
};

class SupportRuntime : public RealRuntime {
protected:
    void SetUp() override {
        RealRuntime::SetUp();
        ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
        engine.ErrCodesFile = (folder / "ErrCodes.dat").string();
        std::ofstream(engine.ErrCodesFile) << "[codes]\r\n";
        supervisor = std::make_unique<TSupportRuntime>(program, (folder / "support").string());
        ASSERT_EQ(supervisor->Start(engine.Server.Port()), "");
        ASSERT_TRUE(idleUntil(engine, [&] { return engine.IsReady(); }))
            << readFile(folder / "support" / "lmsupport.out");
        engine.OnLineChecked = [&](TdmLMSyntax&, const std::string& text, const std::string& snippet,
                                   const std::string& line) { checked.push_back({text, line, snippet}); };
        engine.OnLoadComplete = [&](TdmLMSyntax&, const std::string& text, const std::string&,
                                    const std::string& line) { loads.push_back({text, line, ""}); };
        engine.OnSaveComplete = [&](TdmLMSyntax&, const std::string& text, const std::string&,
                                    const std::string& line) { saves.push_back({text, line, ""}); };
    }
    void TearDown() override {
        supervisor.reset();
        RealRuntime::TearDown();
    }

    TdmLMSyntax engine;
    std::unique_ptr<TSupportRuntime> supervisor;
    std::vector<TLMCheckResult> checked, loads, saves;
};

// The hand-over: the support runtime checks typed lines; an error is marked
// at the column the runtime reports.
TEST_F(SupportRuntime, LineChecksMarkTheRuntimesColumn) {
    engine.CheckLine("00010 LET A=1", false);
    engine.CheckLine("00020 LET B=(A+1", false);
    ASSERT_TRUE(idleUntil(engine, [&] { return checked.size() == 2; }));
    EXPECT_EQ(checked[0].ErrorText, "");
    EXPECT_EQ(checked[0].LineNumber, "00010");
    EXPECT_NE(checked[1].ErrorText, "");
    EXPECT_NE(checked[1].ErrorText.find(" [00020]"), std::string::npos) << checked[1].ErrorText;
    EXPECT_EQ(checked[1].LineNumber, "20");
    EXPECT_FALSE(checked[1].ErrorSnippet.empty());
    EXPECT_NE(std::string("00020 LET B=(A+1").find(checked[1].ErrorSnippet), std::string::npos)
        << "the snippet is the line from the runtime's column on: " << checked[1].ErrorSnippet;
    ASSERT_EQ(engine.GetErrorList().size(), 1u);
    engine.CheckLine("00020 LET B=(A+1)", true);
    ASSERT_TRUE(idleUntil(engine, [&] { return checked.size() == 3; }));
    EXPECT_EQ(checked[2].ErrorText, "");
    EXPECT_TRUE(engine.GetErrorList().empty());
}

// Compile: a source with an error leaves an existing program untouched; a
// good one is saved, and the saved program prints what the source prints.
// Listing a program never touches the source.
TEST_F(SupportRuntime, CompileSaveAndList) {
    fs::path source = folder / "prog.lms";
    fs::path compiled = folder / "prog.qd";
    std::ofstream(source) << "00010 LET A=6\r\n00020 PRINT \"A*7=\";A*7 +\r\n00030 END\r\n";
    std::ofstream(compiled) << "old program";
    engine.LoadSource(source.string());
    ASSERT_TRUE(idleUntil(engine, [&] { return loads.size() == 1; }));
    EXPECT_NE(loads[0].ErrorText, "") << "a source with a syntax error loads with an error";
    EXPECT_EQ(readFile(compiled), "old program");

    std::ofstream(source, std::ios::trunc) << "00010 LET A=6\r\n00020 PRINT \"A*7=\";A*7\r\n00030 END\r\n";
    engine.LoadSource(source.string());
    ASSERT_TRUE(idleUntil(engine, [&] { return loads.size() == 2; }));
    ASSERT_EQ(loads[1].ErrorText, "");
    EXPECT_EQ(loads[1].LineNumber, "00000");
    engine.SaveProgram(source.string());
    ASSERT_TRUE(idleUntil(engine, [&] { return saves.size() == 1; }));
    ASSERT_EQ(saves[0].ErrorText, "");
    // The support runtime's configuration saves programs in the ".qd" form.
    EXPECT_NE(readFile(compiled), "old program");
    EXPECT_FALSE(fs::exists(folder / "prog.lm"));
    EXPECT_FALSE(fs::exists(folder / "prog"));
    std::string fromSource = runThroughSession(folder, "Load \"prog.lms\",source");
    std::string fromProgram = runThroughSession(folder, "Load \":" + compiled.string() + "\"");
    EXPECT_NE(fromSource.find("A*7= 42"), std::string::npos) << fromSource;
    EXPECT_NE(fromProgram.find("A*7= 42"), std::string::npos) << fromProgram;

    std::string listing, information;
    engine.OpenListing = [&](const std::string& file) { listing = file; };
    engine.ShowInformation = [&](const std::string& text) { information = text; };
    engine.ListProgram(compiled.string());
    ASSERT_TRUE(idleUntil(engine, [&] { return !listing.empty() || !information.empty(); }));
    EXPECT_EQ(information, "");
    EXPECT_EQ(listing, (folder / "prog.listing.lms").string());
    EXPECT_NE(readFile(listing).find("00020 PRINT \"A*7=\";A*7"), std::string::npos) << readFile(listing);
    EXPECT_EQ(readFile(source), "00010 LET A=6\r\n00020 PRINT \"A*7=\";A*7\r\n00030 END\r\n");
}

// Killed in the middle of a command: the engine resets at once; the
// supervisor starts a new runtime, with growing pauses while starts fail.
TEST_F(SupportRuntime, KilledMidCommandResetsAndRestartsWithoutAStorm) {
    pid_t first = supervisor->Pid();
    engine.CheckLine("00010 FOR I=1 TO 10", false);
    ASSERT_TRUE(idleUntil(engine, [&] { return engine.RequestCount() == 0; }));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(idleUntil(engine, [&] { return !engine.Server.Connected(); }));
    EXPECT_EQ(engine.GetStateFlags(), 0u);
    EXPECT_FALSE(engine.IsReady());
    EXPECT_EQ(engine.RequestCount(), 0);

    // The idle pump's supervision brings a new runtime that gets ready.
    auto now = TSupportRuntime::Clock::now();
    ASSERT_TRUE(idleUntil(engine, [&] {
        std::string failure = supervisor->Supervise(engine.Server.Port(), engine.IsReady());
        EXPECT_EQ(failure, "");
        return engine.IsReady();
    }));
    EXPECT_NE(supervisor->Pid(), first);
    EXPECT_EQ(supervisor->StartCount(), 2);
    EXPECT_LT(TSupportRuntime::Clock::now() - now, std::chrono::seconds(10));

    // A runtime that never gets ready: starts are spaced by growing pauses.
    fs::path broken = folder / "broken" / "lmsupport";
    fs::create_directories(broken);
    std::ofstream(broken / "lmsupport") << "#!/bin/sh\nexit 1\n";
    fs::permissions(broken / "lmsupport", fs::perms::owner_all);
    TSupportRuntime failing((broken / "lmsupport").string(), (folder / "failing").string());
    auto t = TSupportRuntime::Clock::now();
    int starts = 0;
    for (int second = 0; second < 20; ++second) {
        failing.Supervise(1, false, t + std::chrono::seconds(second));
        ::usleep(20000);  // the runtime ends at once
        starts = failing.StartCount();
    }
    // At 0, 1, 2, 4, 8 and 16 seconds: the pause doubles after each failure.
    EXPECT_EQ(starts, 6) << "starts within 20 seconds of failures";
    EXPECT_EQ(failing.Backoff(), std::chrono::milliseconds(16000));
}

TEST_F(RealRuntime, StartFailureIsReported) {
    TSupportRuntime missing((folder / "lmsupport" / "lmsupport").string(), (folder / "user").string());
    EXPECT_FALSE(missing.Installed());
    EXPECT_EQ(missing.Start(1), "No such file or directory. ErrorCode=2");
    EXPECT_EQ(missing.Supervise(1, false), "") << "supervision says nothing of a runtime not installed";
    EXPECT_EQ(missing.StartCount(), 0);
}

// The debugger round through the real runtime: a breakpoint on a line, Run
// stops there with the marker on the line, a watch shows the variable, a
// step moves the marker, Run ends the program and the marker goes away.
TEST_F(RealRuntime, DebuggerBreakWatchStepAndEnd) {
    TdmLMDebugger debugger;
    ASSERT_EQ(debugger.Server.Activate("127.0.0.1", 0), "");
    std::vector<std::string> breakMessages;
    int lineChanges = 0;
    std::vector<std::pair<std::string, std::string>> watches;
    debugger.OnMessage = [&](TLMEngine&, int source, const std::string& text, int level, int) {
        if (source == 1 && level == 8) breakMessages.push_back(text);
    };
    debugger.OnCurrentLineChanged = [&](TdmLMDebugger&) { ++lineChanges; };
    debugger.OnWatchesChanged = [&](TdmLMDebugger&, const std::vector<std::pair<std::string, std::string>>& w) {
        watches = w;
    };
    fs::path work = folder / "debuggee";
    TSupportRuntime debuggee(program, work.string());
    ASSERT_EQ(debuggee.Start(debugger.Server.Port()), "");
    auto settled = [&] { return debugger.IsWaitingForInput() && debugger.RequestCount() == 0; };
    auto state = [&] {
        return DebugStatusFlagsText(debugger.GetStateFlags()) + " queued " + std::to_string(debugger.RequestCount()) +
               "\n" + readFile(work / "lmsupport.out");
    };
    ASSERT_TRUE(idleUntil(debugger, settled)) << state();
    EXPECT_EQ(debugger.GetConfigValue("29"), "ON") << "the CONFIG page was read";

    std::ofstream(work / "dbgprog.lms") << "00010 LET A=5\r\n"
                                           "00100 LET A=A+1\r\n"
                                           "00120 LET A=A*2\r\n"
                                           "00130 LET B=A : LET C=B\r\n"
                                           "00140 END\r\n";
    // LOAD takes no output redirection: listed in the words typed plainly.
    debugger.SetNoRedirectWords({"load"});
    ASSERT_TRUE(debugger.SendUserCommand("Load \"dbgprog.lms\",source"));
    ASSERT_TRUE(idleUntil(debugger, settled));
    debugger.AddBreakpoint("dbgprog", "120", 0, 0, "");
    debugger.AddWatch("A");
    ASSERT_TRUE(idleUntil(debugger, settled));

    debugger.Run();
    ASSERT_TRUE(idleUntil(debugger, [&] { return breakMessages.size() == 1 && settled(); }))
        << state() << " line " << debugger.GetCurrentLine() << " program " << debugger.GetProgramName()
        << " breakpoints " << debugger.BreakpointCount() << " messages " << breakMessages.size();
    EXPECT_EQ(breakMessages[0], "A breakpoint was encountered in dbgprog\r\nID: 120");
    EXPECT_EQ(debugger.GetCurrentLine(), 120) << "the marker is on the line";
    EXPECT_EQ(watches, (std::vector<std::pair<std::string, std::string>>{{"A", " 6"}}));
    EXPECT_GT(lineChanges, 0);

    // The clause listing of the current program: its lines without the
    // back quotes and the clause map the marker is placed by.
    std::string listedFile;
    std::vector<std::string> listedLines, clauseMap;
    debugger.OnListing = [&](TdmLMDebugger&, const std::string& file, const std::vector<std::string>& lines,
                             const std::vector<std::string>& map) {
        listedFile = file;
        listedLines = lines;
        clauseMap = map;
    };
    debugger.ListClause("");
    ASSERT_TRUE(idleUntil(debugger, [&] { return !clauseMap.empty() && settled(); })) << state();
    EXPECT_EQ(listedFile, "C:\\dbgprog.qd") << "named in the runtime's drive form, in the .qd form of option 29";
    EXPECT_EQ(listedLines, (std::vector<std::string>{"00010 LET A=5", "00100 LET A=A+1", "00120 LET A=A*2",
                                                     "00130 LET B=A: LET C=B", "00140 END"}));
    EXPECT_EQ(clauseMap, (std::vector<std::string>{"00010=1", "00100=1", "00120=1", "00130=2", "00140=1"}));

    debugger.StepOver(false);
    ASSERT_TRUE(idleUntil(debugger, [&] { return debugger.GetCurrentLine() == 130 && settled(); }))
        << state() << " line " << debugger.GetCurrentLine();
    EXPECT_EQ(watches, (std::vector<std::pair<std::string, std::string>>{{"A", " 12"}}));

    debugger.Run();
    ASSERT_TRUE(idleUntil(debugger, [&] { return debugger.GetCurrentLine() == 0 && settled(); }));
    EXPECT_EQ(debugger.GetRuntimeState(), lmsReady);
    EXPECT_EQ(breakMessages.size(), 1u);

    debugger.Deactivate();
    ASSERT_TRUE(idleUntil(debugger, [&] { return !debugger.Server.Connected(); }));
    EXPECT_FALSE(debugger.IsWaitingForInput());
}

}  // namespace
