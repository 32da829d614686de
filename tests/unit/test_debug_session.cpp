// The debugger link as the editor drives it: a real lmserver (through
// lmsession, the scripted client in its process) started with the first
// command words "debug connect 127.0.0.1:<port>", and a peer speaking the
// block protocol. Breaks, evaluation through channel 250, every kind of
// step with the position read from the general STATUS page, line checks,
// errors, force breaks in the runtime's waits, and the runtime answering
// while its console waits for typed input.
#include "debug_peer.h"
#include "file_text.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace debugpeer;

std::vector<int32_t> typesOf(const std::vector<Block>& blocks) {
    std::vector<int32_t> types;
    for (const Block& b : blocks) types.push_back(b.type);
    return types;
}

// The general STATUS page's position line as the editor reads it.
struct PagePosition {
    std::string current;    // "00120:01", empty when the page has none
    std::string lastError;  // "0006", empty when the page has none
    std::string errorLine;
};

PagePosition readPosition(const std::string& page) {
    static const std::regex line(
        "Current Line=(\\d{5}:\\d{2})(     Last Error=(\\d{4})     Error Line=(\\d{5}:\\d{2}))?\r\n");
    PagePosition position;
    std::smatch m;
    if (std::regex_search(page, m, line)) {
        position.current = m[1];
        position.lastError = m[3];
        position.errorLine = m[4];
    }
    return position;
}

class DebugSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lm-debug-session.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_EQ(peer.start(folder), "");
        // The runtime's first word: it waits for a command.
        std::vector<Block> first = peer.untilInputMode();
        ASSERT_EQ(typesOf(first), std::vector<int32_t>{ENTER_INPUT_MODE}) << diagnostics();
        EXPECT_EQ(first[0].intAt(0), 14);
        EXPECT_EQ(first[0].intAt(1), 0);
    }
    void TearDown() override {
        peer.stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string diagnostics() { return "runtime said: " + readFileText(folder / "stderr.txt"); }

    // Each line must end with a 102 without an error.
    void enter(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            std::vector<Block> blocks = peer.command(line);
            ASSERT_FALSE(blocks.empty()) << line << "\n" << diagnostics();
            ASSERT_EQ(blocks.front().type, ISSUE_COMMAND_RESPONSE) << line;
            EXPECT_EQ(blocks.front().intAt(0), 0) << line;
            ASSERT_EQ(blocks.back().type, ENTER_INPUT_MODE) << line;
            EXPECT_EQ(blocks.back().intAt(1), 0) << line;
        }
    }

    PagePosition position() { return readPosition(peer.commandOutput("status >debug:262", CHANNEL_STATUS)); }

    fs::path folder;
    DebugPeer peer;
};

// Started as the editor starts its support runtime, the runtime answers a
// command at once although its console waits for a typed line, and the
// console still takes typed lines afterwards.
TEST_F(DebugSession, StartedWithDebugConnectItAnswersWhileTheConsoleWaits) {
    std::vector<Block> blocks = peer.command("print #250: 6*7");
    ASSERT_EQ(typesOf(blocks), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUGGER_FILE_DATA, ENTER_INPUT_MODE}))
        << diagnostics();
    EXPECT_EQ(blocks[0].intAt(0), 0);
    EXPECT_EQ(blocks[1].intAt(0), CHANNEL_EVAL);
    EXPECT_EQ(blocks[1].data(), " 42\r\n");
    EXPECT_EQ(blocks[2].intAt(0), 14);
    peer.type("SYSTEM 3");
    EXPECT_EQ(peer.wait(), 3);
}

// The editor evaluates watches again at every step: its channel counts no
// pages, so the hundredth evaluation is answered like the first, never
// with a page overflow (701).
TEST_F(DebugSession, EvaluationsNeverOverflowAPage) {
    for (int i = 1; i <= 100; ++i) {
        std::vector<Block> blocks = peer.command("print #250: " + std::to_string(i));
        ASSERT_EQ(typesOf(blocks), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUGGER_FILE_DATA, ENTER_INPUT_MODE}))
            << "evaluation " << i << diagnostics();
        EXPECT_EQ(blocks[1].data(), " " + std::to_string(i) + "\r\n");
        ASSERT_EQ(blocks[2].intAt(1), 0) << "evaluation " << i << " ended with an error";
    }
    peer.type("SYSTEM 3");
    EXPECT_EQ(peer.wait(), 3);
}

// The editor's whole round: load, break, run, evaluate, step, go, end;
// with the console held by the debugger (as the editor does first) and
// with the console waiting for typed input throughout.
class EditorRound : public DebugSession, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorRound, BreakEvaluateStepGoAndDisconnect) {
    bool held = GetParam();
    if (held) enter({"DEBUG CONSOLE OFF"});
    std::ofstream(folder / "dbgprog.lms") << "00010 LET A=5\n"
                                             "00020 LET B$=\"hello\"\n"
                                             "00100 GOSUB 200\n"
                                             "00120 PRINT A;B$\n"
                                             "00130 LET C=A*2 : PRINT #250: \"C=\";C\n"
                                             "00140 PRINT #250: \"done\"\n"
                                             "00150 END\n"
                                             "00200 LET A=A+1\n"
                                             "00210 RETURN\n";
    enter({"Load \"dbgprog.lms\",source", "BREAK -P dbgprog 120"});

    std::vector<Block> run = peer.command("RUN");
    ASSERT_EQ(typesOf(run), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUG_LINE_BREAK, ENTER_INPUT_MODE}))
        << diagnostics();
    EXPECT_EQ(run[1].intAt(0), 120);
    EXPECT_EQ(run[1].intAt(1), 1);
    EXPECT_EQ(run[2].intAt(0), 7);  // STEP: stopped at a break
    EXPECT_EQ(run[2].intAt(1), 0);

    // Evaluation as the editor words it: the value, then the character 1.
    EXPECT_EQ(peer.commandOutput("let _$=chr$(1):print #250: A;_$", CHANNEL_EVAL), " 6 \x01\r\n");
    EXPECT_EQ(peer.commandOutput("let _$=chr$(1):print #250: B$;_$", CHANNEL_EVAL), "hello\x01\r\n");
    EXPECT_EQ(position().current, "00120:01");

    // A step reports no line break; the page that follows has the position.
    std::vector<Block> step = peer.command("DEBUG STEP OVER LINE");
    ASSERT_EQ(typesOf(step), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, ENTER_INPUT_MODE}));
    EXPECT_EQ(step[1].intAt(0), 7);
    EXPECT_EQ(position().current, "00130:01");

    std::vector<Block> go = peer.command("GO");
    EXPECT_EQ(DebugPeer::channelText(go, CHANNEL_EVAL), "C= 12\r\ndone\r\n");
    ASSERT_EQ(go.back().type, ENTER_INPUT_MODE);
    EXPECT_EQ(go.back().intAt(0), 14);  // the program ended
    EXPECT_EQ(position().current, "");

    std::vector<Block> end = peer.command("debug disconnect");
    EXPECT_EQ(typesOf(end), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, TERMINATE_CONNECTION}));
    peer.closeConsole();
    EXPECT_EQ(peer.wait(), 0) << diagnostics();
    // Line 120 printed on the console.
    EXPECT_NE(readFileText(folder / "console.txt").find(" 6 hello"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Console, EditorRound, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("HeldByTheDebugger") : std::string("WaitingForInput");
                         });

// A step or GO with no program position is an error of the command (2102),
// never the end of the session.
TEST_F(DebugSession, StepWithoutAProgramPositionIsAnError) {
    struct Case {
        const char* before;  // typed first, its outcome aside
        const char* step;
    } cases[] = {
        {"let A=1", "DEBUG STEP OVER LINE"},
        {"let A=1", "DEBUG STEP INTO CLAUSE"},
        {"XYZ(", "GO"},
        {"XYZ(", "DEBUG STEP OVER CLAUSE"},
        {"XYZ(", "GO STEP"},
        {"10 PRINT 1", "DEBUG STEP INTO LINE"},
    };
    for (const Case& c : cases) {
        peer.command(c.before);
        std::vector<Block> blocks = peer.command(c.step);
        ASSERT_FALSE(blocks.empty()) << c.before << " / " << c.step << "\n" << diagnostics();
        ASSERT_EQ(blocks.back().type, ENTER_INPUT_MODE) << c.step;
        EXPECT_EQ(blocks.back().intAt(0), 3) << c.before << " / " << c.step;
        EXPECT_EQ(blocks.back().intAt(1), 2102) << c.before << " / " << c.step;
        EXPECT_EQ(peer.commandOutput("print #250: \"alive\"", CHANNEL_EVAL), "alive\r\n") << c.step;
    }
    peer.closeConsole();
    EXPECT_EQ(peer.wait(), 0) << diagnostics();
}

// Stopped at a break on a line that prints to the console or to channel
// 250, GO and a step go on from that line after evaluations.
TEST_F(DebugSession, BreakOnAPrintingLineContinuesAfterEvaluation) {
    struct Case {
        const char* line120;
        const char* next;
    } cases[] = {
        {"00120 PRINT A;B$", "GO"},
        {"00120 PRINT A;B$", "DEBUG STEP OVER LINE"},
        {"00120 PRINT #250: A;B$", "GO"},
        {"00120 PRINT #250: A;B$", "DEBUG STEP OVER LINE"},
    };
    enter({"DEBUG CONSOLE OFF"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line120) + " / " + c.next);
        enter({"CLEAR ALL", "00110 LET A=5 : LET B$=\"hi\"", c.line120, "00130 PRINT #250: \"after\"", "BREAK 120"});
        std::vector<Block> run = peer.command("RUN");
        ASSERT_EQ(typesOf(run), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUG_LINE_BREAK, ENTER_INPUT_MODE}))
            << diagnostics();
        EXPECT_EQ(peer.commandOutput("print #250: A", CHANNEL_EVAL), " 5\r\n");
        EXPECT_EQ(peer.commandOutput("print #250: B$", CHANNEL_EVAL), "hi\r\n");
        std::vector<Block> next = peer.command(c.next);
        for (const Block& b : next) EXPECT_NE(b.type, DEBUG_LINE_BREAK) << "stopped at the break again";
        if (std::string(c.next) == "GO") {
            EXPECT_NE(DebugPeer::channelText(next, CHANNEL_EVAL).find("after"), std::string::npos);
            EXPECT_EQ(next.back().intAt(0), 14);
        } else {
            EXPECT_EQ(position().current, "00130:01");
            EXPECT_EQ(DebugPeer::channelText(peer.command("GO"), CHANNEL_EVAL), "after\r\n");
        }
        enter({"BREAK 120 OFF"});
    }
}

// Every step the editor sends stops without a line-break block; the
// general STATUS page after it gives the new line and clause.
TEST_F(DebugSession, EveryKindOfStepShowsItsPositionOnTheStatusPage) {
    struct Case {
        const char* step;
        std::vector<std::string> positions;
    } cases[] = {
        {"DEBUG STEP INTO CLAUSE", {"00010:02", "00020:01", "00100:01", "00100:02", "00110:01"}},
        {"DEBUG STEP OVER CLAUSE", {"00010:02", "00020:01", "00030:01", "00040:01"}},
        {"DEBUG STEP OVER LINE", {"00020:01", "00030:01", "00040:01", "00050:01"}},
        {"DEBUG STEP INTO LINE", {"00020:01", "00100:01", "00110:01", "00030:01"}},
        {"GO STEP", {"00020:01", "00100:01", "00110:01", "00030:01"}},
    };
    enter({"DEBUG CONSOLE OFF", "00010 LET A=1 : LET B=2", "00020 GOSUB 100", "00030 LET C=3",
           "00040 PRINT #250: \"end\"", "00050 END", "00100 LET D=4 : LET E=5", "00110 RETURN", "BREAK 10"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::vector<Block> run = peer.command("RUN");
        ASSERT_EQ(typesOf(run), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUG_LINE_BREAK, ENTER_INPUT_MODE}))
            << diagnostics();
        EXPECT_EQ(position().current, "00010:01");
        for (const std::string& expected : c.positions) {
            std::vector<Block> step = peer.command(c.step);
            for (const Block& b : step) EXPECT_NE(b.type, DEBUG_LINE_BREAK);
            ASSERT_EQ(step.back().type, ENTER_INPUT_MODE);
            EXPECT_EQ(step.back().intAt(0), 7);
            EXPECT_EQ(position().current, expected);
        }
        enter({"GO END"});
    }
}

// The syntax engine's line checks: a numbered line with a syntax error is
// answered with its column (109) before the 102 that carries the error; a
// sound line brings no 109.
TEST_F(DebugSession, LineChecksReportTheColumnOfASyntaxError) {
    struct Case {
        const char* line;
        int column;  // -1: no syntax error
        int error;
    } cases[] = {
        {"00010 PRINT \"x", 12, 1003},
        {"00020 LET A=(1+2", 10, 1020},
        {"00030 LET A=1", -1, 0},
        {"00040 PRNT A", 6, 1022},
        {"00050 FOR I=1 TO", 16, 1026},
        {"00060 PRINT A;B$", -1, 0},
    };
    enter({"DEBUG CONSOLE OFF", "CLEAR ALL"});
    for (const Case& c : cases) {
        std::vector<Block> blocks = peer.command(c.line);
        ASSERT_FALSE(blocks.empty()) << c.line << "\n" << diagnostics();
        if (c.column < 0) {
            EXPECT_EQ(typesOf(blocks), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, ENTER_INPUT_MODE})) << c.line;
            continue;
        }
        ASSERT_EQ(typesOf(blocks),
                  (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, SYNTAX_ERROR_INDENT, ENTER_INPUT_MODE}))
            << c.line;
        EXPECT_EQ(blocks[1].intAt(0), c.column) << c.line;
        EXPECT_EQ(blocks[2].intAt(0), 3) << c.line;
        EXPECT_EQ(blocks[2].intAt(1), c.error) << c.line;
    }
}

// The general page carries the last error and its line only after an
// error, on the position line, as the editor parses it.
TEST_F(DebugSession, StatusPageAfterAnErrorGivesTheErrorAndItsLine) {
    enter({"DEBUG CONSOLE OFF", "00010 LET A=1", "00020 LET X=A/0 : LET B=2", "BREAK 10"});
    peer.command("RUN");
    PagePosition clean = position();
    EXPECT_EQ(clean.current, "00010:01");
    EXPECT_EQ(clean.lastError, "");
    EXPECT_EQ(clean.errorLine, "");

    std::vector<Block> go = peer.command("GO");
    ASSERT_EQ(go.back().type, ENTER_INPUT_MODE) << diagnostics();
    EXPECT_EQ(go.back().intAt(0), 3);  // ERROR
    PagePosition failed = position();
    EXPECT_EQ(failed.current, "00020:01");
    EXPECT_EQ(failed.lastError, "0006");
    EXPECT_EQ(failed.errorLine, "00020:01");
}

// A force break reaches a program in each of the runtime's waits (a typed
// INPUT or LINPUT in the client, a SLEEP) and a busy program: answered at
// once, then the program stops where it was (ATTN).
TEST_F(DebugSession, ForceBreakReachesAProgramInEveryWait) {
    const char* waits[] = {"00010 INPUT X", "00010 LINPUT X$", "00010 LET X=SLEEP(60)", "00010 GOTO 10"};
    for (const char* wait : waits) {
        SCOPED_TRACE(wait);
        enter({"CLEAR ALL", wait, "00020 PRINT #250: \"went on\""});
        ASSERT_TRUE(peer.send(ISSUE_COMMAND, "RUN"));
        std::optional<Block> accepted = peer.next();
        ASSERT_TRUE(accepted) << diagnostics();
        EXPECT_EQ(accepted->type, ISSUE_COMMAND_RESPONSE);
        ASSERT_TRUE(peer.send(FORCE_BREAK));
        std::vector<Block> stop = peer.untilInputMode();
        ASSERT_EQ(typesOf(stop), (std::vector<int32_t>{FORCE_BREAK_RESPONSE, ENTER_INPUT_MODE})) << diagnostics();
        EXPECT_EQ(stop[1].intAt(0), 2);
        EXPECT_EQ(position().current, "00010:01");
        enter({"GO END"});
    }
}

// What the editor lists over the link: a program file (the listing of a
// ".qd" it opens) and the clause form of the current or a named program,
// each statement opened by a back quote after the five-digit line number.
TEST_F(DebugSession, ListingsOfAProgramFileAndOfItsClausesReachChannelTwo) {
    constexpr int32_t CHANNEL_LIST = 2;
    std::ofstream(folder / "prog.lms") << "00010 LET A=1 : PRINT #250: A\n"
                                          "00020 IF A=1 THEN LET B=2 ELSE LET B=3\n"
                                          "00030 END\n";
    enter({"DEBUG CONSOLE OFF", "CONFIG OPTION 29 ON", "Load \"prog.lms\",source", "SAVE \"prog.qd\"", "CLEAR ALL"});
    ASSERT_TRUE(fs::exists(folder / "prog.qd")) << diagnostics();

    // One text line per program line, as LIST writes a file.
    const std::string plain = "00010 LET A=1: PRINT #250: A\n"
                              "00020 IF A=1 THEN LET B=2 ELSE LET B=3\n"
                              "00030 END\n";
    const std::string clauses = "00010 `LET A=1: `PRINT #250: A\n"
                                "00020 `IF A=1 THEN `LET B=2 ELSE `LET B=3\n"
                                "00030 `END\n";
    struct Case {
        const char* command;
        const std::string& listing;
    } cases[] = {
        {"list >debug:2 <\"prog.qd\"", plain},
        {"list clause >debug:2 <\"prog.qd\"", clauses},
        {"list clause >debug:2 <\"prog\"", clauses},  // found with the program-file suffixes
    };
    for (const Case& c : cases) {
        std::vector<Block> blocks = peer.command(c.command);
        ASSERT_FALSE(blocks.empty()) << c.command << "\n" << diagnostics();
        ASSERT_EQ(blocks.back().type, ENTER_INPUT_MODE) << c.command;
        EXPECT_EQ(blocks.back().intAt(1), 0) << c.command;
        EXPECT_EQ(DebugPeer::channelText(blocks, CHANNEL_LIST), c.listing) << c.command;
    }
    // The current program, as the debugger lists it after a break.
    enter({"Load \"prog.qd\""});
    EXPECT_EQ(peer.commandOutput("list clause >debug:2", CHANNEL_LIST), clauses);

    // A file that is no program image, and one that does not exist.
    std::ofstream(folder / "text.qd") << "just text, no program\n";
    std::vector<Block> notProgram = peer.command("list >debug:2 <\"text.qd\"");
    ASSERT_FALSE(notProgram.empty());
    EXPECT_EQ(notProgram.back().intAt(1), 4122);
    EXPECT_EQ(DebugPeer::channelText(notProgram, CHANNEL_LIST), "");
    EXPECT_EQ(peer.command("list >debug:2 <\"missing.qd\"").back().intAt(1), 4152);
}

// The program-file form: with OPTION 29 on, SAVE of "x.qd" writes x.qd and
// STATUS CONFIG says so; with it off the current form ".lm" is written. A
// name given as an operating-system path keeps its extension.
TEST_F(DebugSession, SaveWritesTheProgramFileFormTheOptionAsks) {
    auto config = [&] { return peer.commandOutput("status config >debug:262", CHANNEL_STATUS); };
    enter({"DEBUG CONSOLE OFF", "00010 PRINT #250: \"saved\""});
    EXPECT_NE(config().find("OPTION 29 is OFF - save programs as .QD files\r\n"), std::string::npos);
    enter({"SAVE \"current.qd\""});
    EXPECT_TRUE(fs::exists(folder / "current.lm"));
    EXPECT_FALSE(fs::exists(folder / "current.qd"));

    enter({"CONFIG OPTION 29 ON"});
    EXPECT_NE(config().find("OPTION 29 is ON - save programs as .QD files\r\n"), std::string::npos);
    enter({"SAVE \"older.qd\"", "SAVE \"plain\"", "SAVE \":" + (folder / "direct.qd").string() + "\""});
    EXPECT_TRUE(fs::exists(folder / "older.qd"));
    EXPECT_TRUE(fs::exists(folder / "plain.qd"));
    EXPECT_TRUE(fs::exists(folder / "direct.qd"));
    EXPECT_FALSE(fs::exists(folder / "direct"));
    // REPLACE finds the file SAVE wrote and keeps the old one; a second
    // SAVE finds it too.
    enter({"REPLACE \"older.qd\"", "CLEAR ALL", "Load \"older.qd\""});
    EXPECT_TRUE(fs::exists(folder / "older.bak"));
    EXPECT_EQ(peer.commandOutput("RUN", CHANNEL_EVAL), "saved\r\n");
    enter({"CONFIG OPTION 29 OFF", "SAVE \"again\""});
    EXPECT_TRUE(fs::exists(folder / "again.lm"));
    EXPECT_EQ(peer.command("SAVE \"older.qd\"").back().intAt(1), 4150);
}

// A program loaded by its operating-system path (":" first) keeps that
// name whole: REPLACE without a name writes the same file again, with its
// extension, whatever option 29 says.
TEST_F(DebugSession, ProgramLoadedByItsSystemPathIsReplacedUnderTheSameName) {
    const std::string path = (folder / "direct.qd").string();
    enter({"DEBUG CONSOLE OFF", "00010 PRINT #250: \"first\"", "SAVE \":" + path + "\"", "CLEAR ALL",
           "Load \":" + path + "\"", "00010 PRINT #250: \"second\"", "REPLACE"});
    EXPECT_FALSE(fs::exists(folder / "direct")) << "the extension was lost";
    EXPECT_FALSE(fs::exists(folder / "direct.lm"));
    EXPECT_TRUE(fs::exists(folder / "direct.bak"));
    enter({"CLEAR ALL", "Load \":" + path + "\""});
    EXPECT_EQ(peer.commandOutput("RUN", CHANNEL_EVAL), "second\r\n");
}

// The editor sets breakpoints by the program file of its listing
// ("C:\dbgprog.qd"): the extension is no part of the program's name.
TEST_F(DebugSession, BreakpointByTheProgramFileNameStopsTheProgram) {
    std::ofstream(folder / "dbgprog.lms") << "00010 LET A=5\n00120 LET A=A*2\n00130 END\n";
    enter({"DEBUG CONSOLE OFF", "Load \"dbgprog.lms\",source"});
    const std::string page = peer.commandOutput("status >debug:262", CHANNEL_STATUS);
    std::smatch id;
    ASSERT_TRUE(std::regex_search(page, id, std::regex("Program ID ([^\r\n]+)"))) << page;
    enter({"BREAK -P " + id[1].str() + ".qd 120", "BREAK -P dbgprog.lm 130"});
    std::vector<Block> run = peer.command("RUN");
    ASSERT_EQ(typesOf(run), (std::vector<int32_t>{ISSUE_COMMAND_RESPONSE, DEBUG_LINE_BREAK, ENTER_INPUT_MODE}))
        << diagnostics();
    EXPECT_EQ(run[1].intAt(0), 120);
    std::vector<Block> go = peer.command("GO");
    ASSERT_GE(go.size(), 2u);
    EXPECT_EQ(go[1].type, DEBUG_LINE_BREAK);
    EXPECT_EQ(go[1].intAt(0), 130);
    // The BREAK page names the program as the command did, so the editor
    // reads its own breakpoints back; a reload of the program keeps them.
    const std::string breaks = peer.commandOutput("status break >debug:262", CHANNEL_STATUS);
    EXPECT_NE(breaks.find("BREAK -p " + id[1].str() + ".qd 120"), std::string::npos) << breaks;
    enter({"CLEAR ALL", "Load \"dbgprog.lms\",source"});
    std::vector<Block> again = peer.command("RUN");
    ASSERT_GE(again.size(), 2u) << diagnostics();
    EXPECT_EQ(again[1].type, DEBUG_LINE_BREAK);
    EXPECT_EQ(again[1].intAt(0), 120);
    enter({"BREAK -P " + id[1].str() + ".qd 120 OFF"});
    EXPECT_EQ(peer.commandOutput("status break >debug:262", CHANNEL_STATUS).find(".qd 120"), std::string::npos);
}

// The error number of a 102 belongs to the command that just ended: a
// failing command reports its error, the next successful one reports 0.
TEST_F(DebugSession, InputModeErrorIsThatOfTheCommandThatEnded) {
    struct Step {
        const char* command;
        int error;
    } steps[] = {
        {"DEBUG CONSOLE OFF", 0}, {"00010 PRNT A", 1022}, {"00010 LET A=1", 0},
        {"LOAD \"nosuchprogram\"", 4152}, {"CLEAR ALL", 0},   {"PRINT #250: 1", 0},
    };
    for (const Step& step : steps) {
        std::vector<Block> blocks = peer.command(step.command);
        ASSERT_FALSE(blocks.empty()) << step.command << "\n" << diagnostics();
        ASSERT_EQ(blocks.back().type, ENTER_INPUT_MODE) << step.command;
        EXPECT_EQ(blocks.back().intAt(1), step.error) << step.command;
    }
}

// A listing at the prompt leaves the runtime READY, so the debugger's Run
// starts the program with RUN rather than going on with GO.
TEST_F(DebugSession, ListingAtThePromptLeavesTheRuntimeReady) {
    enter({"DEBUG CONSOLE OFF", "00010 PRINT #250: \"ran\""});
    for (const char* listing : {"list clause >debug:2", "list >debug:2"}) {
        std::vector<Block> blocks = peer.command(listing);
        ASSERT_EQ(blocks.back().type, ENTER_INPUT_MODE) << listing << "\n" << diagnostics();
        EXPECT_EQ(blocks.back().intAt(0), 14) << listing;
        EXPECT_EQ(blocks.back().intAt(1), 0) << listing;
    }
    EXPECT_EQ(peer.commandOutput("RUN", CHANNEL_EVAL), "ran\r\n");
}

// A reservation of a missing name holds a placeholder file; the session's
// end releases it, so no placeholder outlives the runtime.
TEST_F(DebugSession, PlaceholderOfAReservationIsGoneAfterTheSessionEnds) {
    enter({"DEBUG CONSOLE OFF", "PROTECT later.dat RESERVE"});
    EXPECT_TRUE(fs::exists(folder / "later.dat"));
    peer.send(ISSUE_COMMAND, "SYSTEM 0");
    EXPECT_EQ(peer.wait(), 0) << diagnostics();
    EXPECT_FALSE(fs::exists(folder / "later.dat"));
}

// The debugger lists the program where it stopped: the run stays stopped
// at its break, and a step and GO go on from there.
TEST_F(DebugSession, ListingAtABreakKeepsTheRunStopped) {
    enter({"DEBUG CONSOLE OFF", "00010 LET A=1", "00020 LET A=2", "00030 PRINT #250: A", "00040 END", "BREAK 20"});
    std::vector<Block> run = peer.command("RUN");
    ASSERT_EQ(run.back().type, ENTER_INPUT_MODE) << diagnostics();
    EXPECT_EQ(run.back().intAt(0), 7);
    std::vector<Block> list = peer.command("list clause >debug:2");
    EXPECT_EQ(DebugPeer::channelText(list, 2), "00010 `LET A=1\n00020 `LET A=2\n00030 `PRINT #250: A\n00040 `END\n");
    EXPECT_EQ(list.back().intAt(0), 7) << "still stopped at the break";
    EXPECT_EQ(position().current, "00020:01");
    std::vector<Block> step = peer.command("DEBUG STEP OVER LINE");
    EXPECT_EQ(step.back().intAt(0), 7);
    EXPECT_EQ(position().current, "00030:01");
    std::vector<Block> go = peer.command("GO");
    EXPECT_EQ(DebugPeer::channelText(go, CHANNEL_EVAL), " 2\r\n");
    EXPECT_EQ(go.back().intAt(0), 14);
}

}  // namespace
