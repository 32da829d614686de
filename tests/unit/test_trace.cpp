// Line trace, line and clause steps, and the break at a watched function,
// driven through the run loop.
#include "trace.h"

#include "command1.h"
#include "run_harness.h"
#include "testhooks.h"
#include "watch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, std::string>> g_written;

int recordTrace(int channel, const std::string& text) {
    g_written.emplace_back(channel, text);
    return 0;
}

// Binds the trace into the harness's run loop and clears every flag the
// trace reads; restores them afterwards.
struct TraceFixture {
    RunHarness h;
    RunCommandSettings savedCommand = g_runCommandSettings;
    TraceFixture() {
        g_runHooks.traceLine = traceLine;
        g_runCommandSettings = RunCommandSettings{};
        resetTraceStateForTest();
        setTraceWriterForTest(recordTrace);
        g_written.clear();
    }
    ~TraceFixture() {
        setTraceWriterForTest(nullptr);
        resetTraceStateForTest();
        g_runCommandSettings = savedCommand;
    }
    // The line number where the stopped run stands.
    static int stopLine() { return t.curLineEntry ? t.curLineEntry->number() : -1; }
    // Line and clause number of the position where GO continues.
    static std::pair<int, int> stopClause() {
        const FlowFrame* f = t.scopeFrame;
        if (!f)
            return {-1, -1};
        const LineTableEntry* e = &f->flow_pcb->lineptr[f->line];
        return {e->number(), f->resumeOffset == 0 ? 1 : clauseNumberAt(f->resumeOffset, e)};
    }
    // One step request of the debugger, then GO.
    void debuggerStep(int mode) {
        g_runSettings.stepping = true;
        t.breakMode = mode;
        h.go();
    }
};

const std::vector<std::string> kSubroutines = {
    "10 X=1",  "20 GOSUB 100", "30 X=3",      "40 END",
    "100 Y=1", "110 GOSUB 200", "120 RETURN", "200 Z=1", "210 RETURN",
};

TEST(LineTrace, EachLineStartWritesItsNumberToTheScreenOrThePrinter) {
    struct Case {
        const char* what;
        bool statementTrace, statementPrint, optionTrace, optionPrint, optionCount;
        int channel;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> all = {"00010", "00020", "00100", "00110", "00200",
                                          "00210", "00120", "00030", "00040"};
    const Case cases[] = {
        {"RUN TRACE", false, false, true, false, false, 0, all},
        {"TRACE ON", true, false, false, false, false, 0, all},
        {"TRACE PRINT", false, true, false, false, false, 255, all},
        {"RUN TRACE PRINT", false, false, true, true, false, 255, all},
        {"RUN COUNT alone writes nothing", false, false, false, false, true, 0, {}},
        {"nothing on", false, false, false, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFixture f;
        g_runSettings.traceOn = c.statementTrace;
        g_runSettings.tracePrint = c.statementPrint;
        g_runCommandSettings.trace = c.optionTrace;
        g_runCommandSettings.tracePrint = c.optionPrint;
        g_runCommandSettings.count = c.optionCount;
        auto* p = f.h.program("MAIN", kSubroutines);
        EXPECT_EQ(f.h.run(p), 0);
        EXPECT_EQ(f.h.status, RUNSTAT_READY);
        std::vector<std::string> texts;
        for (auto& [channel, text] : g_written) {
            EXPECT_EQ(channel, c.channel);
            texts.push_back(text);
        }
        EXPECT_EQ(texts, c.expected);
    }
}

TEST(SourceTrace, FunctionDefinitionsAndLabelledLinesAreWrittenOnce) {
    struct Case {
        const char* what;
        bool step;
    };
    const Case cases[] = {{"running through", false}, {"stepping", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFixture f;
        g_runHooks.checkBreakPoints = checkBreakPoints;
        g_runCommandSettings.sourceTrace = true;
        g_runCommandSettings.step = c.step;
        auto* p = f.h.program("MAIN", {"10 DEF FNA(N)=N*2", "20 GOSUB SUB1", "30 Y=FNA(2)", "40 END",
                                       "100 SUB1: Z=1", "110 RETURN"});
        f.h.run(p);
        int stops = 0;
        for (; stops < 20 && f.h.status == RUNSTAT_STEP; ++stops)
            f.h.go();
        EXPECT_EQ(stops, c.step ? 6 : 0);
        EXPECT_EQ(f.h.status, RUNSTAT_READY);
        std::vector<std::string> texts;
        for (auto& [channel, text] : g_written)
            texts.push_back(text);
        EXPECT_EQ(texts, (std::vector<std::string>{"00010 DEF FNA(N) = N*2", "00100 SUB1: LET Z=1"}));
    }
}

TEST(LineSteps, RunStepStopsAtEveryLineAndTraceWritesEachLineOnce) {
    TraceFixture f;
    g_runCommandSettings.step = true;
    g_runCommandSettings.trace = true;
    auto* p = f.h.program("MAIN", kSubroutines);
    f.h.run(p);
    std::vector<int> stops;
    for (int guard = 0; guard < 20 && f.h.status == RUNSTAT_STEP; ++guard) {
        stops.push_back(TraceFixture::stopLine());
        f.h.go();
    }
    EXPECT_EQ(stops, (std::vector<int>{10, 20, 100, 110, 200, 210, 120, 30, 40}));
    EXPECT_EQ(f.h.status, RUNSTAT_READY);
    EXPECT_EQ(g_written.size(), 9u);  // not written again where GO continued
    EXPECT_DOUBLE_EQ(RunHarness::num("Z"), 1);
}

TEST(LineSteps, DebuggerModesFollowTheCallDepth) {
    struct Case {
        const char* what;
        std::vector<int> modes;  // debugger steps after the stop at line 10
        std::vector<int> stops;  // where each of them stops
    };
    const Case cases[] = {
        {"into enters subroutines", {0, 0, 0, 0}, {20, 100, 110, 200}},
        {"over steps across a GOSUB", {8, 8, 8}, {20, 30, 40}},
        {"over inside a subroutine stays at its level", {0, 0, 8, 8}, {20, 100, 110, 120}},
        {"out returns to the caller's next line", {0, 0, 16}, {20, 100, 30}},
        {"over on a RETURN line stops in the caller", {0, 0, 0, 0, 0, 8}, {20, 100, 110, 200, 210, 120}},
        {"out of a nested subroutine", {0, 0, 0, 0, 16}, {20, 100, 110, 200, 120}},
        {"out at the top level runs to the end", {16}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFixture f;
        auto* p = f.h.program("MAIN", kSubroutines);
        g_runSettings.stepping = true;
        f.h.run(p);
        ASSERT_EQ(f.h.status, RUNSTAT_STEP);
        ASSERT_EQ(TraceFixture::stopLine(), 10);
        std::vector<int> stops;
        for (int mode : c.modes) {
            f.debuggerStep(mode);
            if (f.h.status != RUNSTAT_STEP)
                break;
            stops.push_back(TraceFixture::stopLine());
            // The request is served by its stop; the depth counts anew.
            EXPECT_FALSE(g_runSettings.stepping);
            EXPECT_EQ(t.callDepth, 0);
        }
        EXPECT_EQ(stops, c.stops);
        if (c.stops.size() < c.modes.size()) {
            EXPECT_EQ(f.h.status, RUNSTAT_READY);
        }
    }
}

TEST(LineSteps, RunWithoutStepAfterAStopDoesNotSkipTheFirstLine) {
    TraceFixture f;
    g_runCommandSettings.step = true;
    auto* p = f.h.program("MAIN", {"10 X=1", "20 X=2"});
    f.h.run(p);
    ASSERT_EQ(TraceFixture::stopLine(), 10);
    // A new RUN starts over: the first line stops again.
    f.h.run(p);
    EXPECT_EQ(f.h.status, RUNSTAT_STEP);
    EXPECT_EQ(TraceFixture::stopLine(), 10);
}

TEST(ClauseSteps, IntoAndOverStopAtTheNextClause) {
    struct Case {
        const char* what;
        std::vector<int> modes;
        std::vector<std::pair<int, int>> stops;  // line, clause
    };
    const Case cases[] = {
        {"into: every clause, into the subroutine",
         {1, 1, 1, 1, 1},
         {{10, 2}, {10, 3}, {20, 1}, {100, 1}, {100, 2}}},
        {"over: the GOSUB's subroutine runs through", {1, 1, 1, 2}, {{10, 2}, {10, 3}, {20, 1}, {20, 2}}},
        {"over on the RETURN clause stops in the caller",
         {1, 1, 1, 1, 1, 2},
         {{10, 2}, {10, 3}, {20, 1}, {100, 1}, {100, 2}, {20, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFixture f;
        auto* p = f.h.program("MAIN", {"10 X=1 : Y=2 : Z=3", "20 GOSUB 100 : W=1", "30 END", "100 V=1 : RETURN"});
        g_runSettings.stepping = true;
        f.h.run(p);
        ASSERT_EQ(TraceFixture::stopLine(), 10);
        std::vector<std::pair<int, int>> stops;
        for (int mode : c.modes) {
            f.debuggerStep(mode);
            if (f.h.status != RUNSTAT_STEP)
                break;
            stops.push_back(TraceFixture::stopClause());
            EXPECT_EQ(t.breakMode, 0);
            EXPECT_EQ(t.callDepth, 0);
            EXPECT_FALSE(g_runSettings.stepping);
        }
        EXPECT_EQ(stops, c.stops);
        // Without a further request the run goes to its end.
        f.h.go();
        EXPECT_EQ(f.h.status, RUNSTAT_READY);
        EXPECT_DOUBLE_EQ(RunHarness::num("W"), 1);
    }
}

// BREAK takes plain variables only, so the watch of a function name is put
// on the list directly, as a debugger's watch would be.
TEST(FunctionBreak, AWatchedFunctionNameStopsBeforeTheBody) {
    struct Case {
        const char* watch;
        int stopLine;  // 0: no stop
        double bodyRuns;
    };
    const Case cases[] = {{"FNA", 10, 0}, {"FNAB", 50, 4}, {"Y", 0, 0}, {"B", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watch);
        TraceFixture f;
        auto* p = f.h.program("MAIN", {"10 DEF FNA(N)", "20 B=B+N", "30 FNA=N*2", "40 FNEND", "50 DEF FNAB(N)=N",
                                       "60 Y=FNA(4)+FNAB(1)", "70 Z=Y"});
        auto* w = new BreakPointVariable;
        w->dictIndex = RunHarness::dict(p, c.watch);
        ASSERT_NE(w->dictIndex, 0);
        p->watchList = w;
        f.h.run(p);
        if (c.stopLine) {
            ASSERT_EQ(f.h.status, RUNSTAT_STEP);
            EXPECT_EQ(TraceFixture::stopLine(), c.stopLine);
            EXPECT_DOUBLE_EQ(RunHarness::num("B"), c.bodyRuns);
            f.h.go();
        }
        EXPECT_EQ(f.h.status, RUNSTAT_READY);
        EXPECT_DOUBLE_EQ(RunHarness::num("B"), 4);
        EXPECT_DOUBLE_EQ(RunHarness::num("Z"), 9);
        freeWatchLists(p);
    }
}

}  // namespace
