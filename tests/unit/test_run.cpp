// Executor behaviours: small programs run through the harness, one per
// behaviour, with the values or the error they must leave.
#include "lmexe.h"
#include "numfunct.h"
#include "run_harness.h"
#include "strfunct.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

struct ProgramCase {
    const char* name;
    std::vector<std::string> lines;
    const char* variable;   // numeric variable to check
    double expected;
    int error;              // expected t.currentError
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class RunPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(RunPrograms, LeavesTheExpectedValue) {
    const ProgramCase& c = GetParam();
    RunHarness h;
    auto* p = h.program("MAIN", c.lines);
    int err = h.run(p);
    EXPECT_EQ(err, c.error) << c.name;
    if (c.variable) {
        EXPECT_DOUBLE_EQ(RunHarness::num(c.variable), c.expected) << c.name;
    }
}

const ProgramCase kPrograms[] = {
    {"assignment and arithmetic", {"10 X=2", "20 Y=X*3+1", "30 Z=Y/2-X**2"}, "Z", -0.5, 0},
    {"FOR with non-integer step runs 11 passes", {"10 N=0", "20 FOR I=1 TO 2 STEP 0.1", "30 N=N+1", "40 NEXT I"}, "N", 11, 0},
    {"FOR 1 TO 0 skips the body", {"10 N=5", "20 FOR I=1 TO 0", "30 N=N+1", "40 NEXT I"}, "N", 5, 0},
    {"nested FOR", {"10 S=0", "20 FOR I=1 TO 3", "30 FOR J=0.5 TO 1.5 STEP 0.5", "40 S=S+I*J", "50 NEXT J", "60 NEXT I"}, "S", 18, 0},
    {"one-line FOR loop", {"10 S=0", "20 FOR I=1 TO 10: S=S+I: NEXT I"}, "S", 55, 0},
    {"downward FOR", {"10 S=0", "20 FOR I=10 TO 1 STEP -3", "30 S=S+I", "40 NEXT I"}, "S", 22, 0},
    {"element with a constant subscript as the target", {"10 A(1)=4", "20 A(2)=A(1)+1", "30 Y=A(1)*10+A(2)"}, "Y", 45, 0},
    {"string array element as the target", {"10 B$(2)=\"X\"", "20 IF B$(2)=\"X\" THEN Y=1"}, "Y", 1, 0},
    {"DIM A$*n holds a longer string", {"10 DIM A$*30", "20 A$=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"", "30 L=LEN(A$)"}, "L", 26, 0},
    {"DIM sizes an array", {"10 DIM B(20)", "20 B(20)=5", "30 Y=B(20)"}, "Y", 5, 0},
    {"DIM two dimensions", {"10 DIM M(2,3)", "20 M(2,3)=7", "30 Y=M(2,3)+M(1,1)"}, "Y", 7, 0},
    {"DIM string array with its length", {"10 DIM C$(3)*25", "20 C$(3)=\"ABCDEFGHIJKLMNOPQRSTUVW\"", "30 L=LEN(C$(3))"}, "L", 23, 0},
    {"MAT redimension then copy", {"10 B(10)=4", "20 MAT F(3)", "30 MAT F(10)=B", "40 Y=F(10)"}, "Y", 4, 0},
    {"MAT redimension bounds", {"10 MAT G(3)", "20 G(3)=1", "30 G(4)=1"}, nullptr, 0, 120},
    {"MAT copy with unequal sizes", {"10 MAT F(3)=B"}, nullptr, 0, 106},
    {"DIM bounds are checked", {"10 DIM B(3)", "20 B(4)=1"}, nullptr, 0, 120},
    {"substring assignment replaces the positions", {"10 A$=\"HELLO\"", "20 A$(2:3)=\"EX\"", "30 IF A$=\"HEXLO\" THEN Y=1"}, "Y", 1, 0},
    {"substring assignment with longer text", {"10 A$=\"HELLO\"", "20 N=2", "30 A$(N:2)=\"A\"&\"BC\"", "40 IF A$=\"HABCLLO\" THEN Y=1"}, "Y", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Executor, RunPrograms, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

namespace {

const ProgramCase kFlow[] = {
    {"GOSUB and RETURN", {"10 X=1", "20 GOSUB 100", "30 X=X*10", "40 GOTO 200", "100 X=X+1", "110 RETURN", "200 REM"}, "X", 20, 0},
    {"GOSUB nested 50 deep", {"10 D=0", "20 GOSUB 100", "30 GOTO 300", "100 D=D+1", "110 IF D<50 THEN GOSUB 100", "120 RETURN", "300 REM"}, "D", 50, 0},
    {"RETURN without GOSUB", {"10 X=1", "20 RETURN"}, "X", 1, 201},
    {"DO WHILE", {"10 X=0", "20 DO WHILE X<5", "30 X=X+1", "40 LOOP"}, "X", 5, 0},
    {"DO LOOP UNTIL", {"10 X=0", "20 DO", "30 X=X+2", "40 LOOP UNTIL X>=7"}, "X", 8, 0},
    {"EXIT DO", {"10 X=0", "20 DO", "30 X=X+1", "40 IF X=3 THEN EXIT DO", "50 LOOP", "60 Y=X"}, "Y", 3, 0},
    {"single-line IF ELSE", {"10 X=0", "20 IF X THEN Y=1 ELSE Y=2"}, "Y", 2, 0},
    {"single-line IF ELSE, true", {"10 X=1", "20 IF X THEN Y=1 ELSE Y=2", "30 Y=Y+10"}, "Y", 11, 0},
    {"block IF true runs the THEN lines", {"10 X=1", "20 IF X THEN", "30 Y=1", "40 ELSE", "50 Y=2", "60 END IF", "70 Y=Y+10"}, "Y", 11, 0},
    {"block IF false runs the ELSE lines", {"10 X=0", "20 IF X THEN", "30 Y=1", "40 ELSE", "50 Y=2", "60 END IF", "70 Y=Y+10"}, "Y", 12, 0},
    {"block IF with statements on the ELSE line", {"10 IF 0 THEN", "20 Y=1", "30 ELSE Y=2: Y=Y*3", "40 END IF", "50 Y=Y+10"}, "Y", 16, 0},
    {"block IF without ELSE", {"10 Y=5", "20 IF Y>9 THEN", "30 Y=1", "40 END IF", "50 Y=Y+10"}, "Y", 15, 0},
    {"short-circuit AND OR", {"10 A=0: B=1: C=1", "20 IF A AND B OR C THEN Y=5 ELSE Y=6"}, "Y", 5, 0},
    {"ON GOTO picks the target", {"10 N=2", "20 ON N GOTO 100,200", "30 Y=0: GOTO 300", "100 Y=1: GOTO 300", "200 Y=2", "300 REM"}, "Y", 2, 0},
    {"ON GOTO out of range goes on", {"10 N=3", "20 ON N GOTO 100,200", "30 Y=9: GOTO 300", "100 Y=1: GOTO 300", "200 Y=2", "300 REM"}, "Y", 9, 0},
    {"ON GOTO out of range takes NONE", {"10 N=3", "20 ON N GOTO 100,200 NONE 300", "30 Y=9: GOTO 400", "100 Y=1: GOTO 400", "200 Y=2: GOTO 400", "300 Y=3", "400 REM"}, "Y", 3, 0},
    {"ON GOTO in range ignores NONE", {"10 N=2", "20 ON N GOTO 100,200 NONE 300", "30 Y=9: GOTO 400", "100 Y=1: GOTO 400", "200 Y=2: GOTO 400", "300 Y=3", "400 REM"}, "Y", 2, 0},
    {"ON GOSUB NONE returns after the list", {"10 N=0", "20 ON N GOSUB 100 NONE 200: Y=Y*2", "30 GOTO 300", "100 Y=1: RETURN", "200 Y=5: RETURN", "300 REM"}, "Y", 10, 0},
    {"labels as jump targets", {"10 X=0", "20 START: X=X+1", "30 IF X<3 THEN GOTO START", "40 GOSUB SUB1: GOTO DONE", "50 SUB1: Y=X*10: RETURN", "60 DONE: Z=Y+1"}, "Z", 31, 0},
    {"ON GOSUB returns after the list", {"10 N=1", "20 ON N GOSUB 100,200: Y=Y*2", "30 GOTO 300", "100 Y=Y+3: RETURN", "200 Y=Y+5: RETURN", "300 REM"}, "Y", 6, 0},
    {"SELECT and CASE are markers", {"10 A$=\"B\"", "20 SELECT A$", "30 CASE \"A\"", "40 Y=1", "50 END SELECT", "60 Y=Y+1"}, "Y", 2, 0},
    {"END stops the rest of the line", {"10 Y=1: END : Y=2"}, "Y", 1, 0},
    {"remainder and shifts", {"10 A=-7%3", "20 B=7%0", "30 C=1 << 4", "40 D=-16 >> 2", "50 E=1 << 32", "60 Y=A*1000+B*100+C+D"}, "Y", -988, 0},
    {"divide by zero is 6", {"10 X=1/0"}, nullptr, 0, 6},
    {"overflow is 3", {"10 X=10**300", "20 X=X*X"}, nullptr, 0, 6},
    {"power overflow is 3", {"10 X=10**400"}, nullptr, 0, 3},
    {"bad subscript is 120", {"10 X=A(1)", "20 X=A(11)"}, nullptr, 0, 120},
    {"runaway GOSUB fills the flow stack", {"10 D=0", "100 D=D+1: GOSUB 100"}, "D", 101, 9003},
    {"GOSUB in a one-line loop", {"10 S=0: FOR I=1 TO 30: GOSUB 100: NEXT I", "20 END", "100 S=S+I: RETURN"}, "S", 465, 0},
    {"one-line FOR with a negative fractional step", {"10 S=0: FOR I=1 TO 0 STEP -0.25: S=S+I: NEXT I"}, "S", 2.5, 0},
    {"nested one-line FOR loops", {"10 S=0: FOR I=1 TO 3: FOR J=1 TO 2: S=S+I*J: NEXT J: NEXT I"}, "S", 18, 0},
    {"one-line FOR leaves its variable past the limit", {"10 FOR I=1 TO 2 STEP 0.3: NEXT I: Y=I"}, "Y", 2.2, 0},
    {"NEXT without its FOR is 220", {"10 GOTO 30", "20 FOR I=1 TO 2", "30 X=1: NEXT I"}, "X", 1, 220},
};
INSTANTIATE_TEST_SUITE_P(Flow, RunPrograms, ::testing::ValuesIn(kFlow),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

const ProgramCase kErrors[] = {
    {"ON ERROR GOTO routes an error", {"10 ON ERROR GOTO 100", "20 X=1/0", "30 Y=1: END", "100 Y=ERR"}, "Y", 6, 0},
    {"a condition clause beats ON ERROR", {"10 ON ERROR GOTO 100", "20 ON ZDIV GOTO 200", "30 X=1/0", "40 END", "100 Y=1: END", "200 Y=2"}, "Y", 2, 0},
    {"ON ERROR IGNORE steps over the clause", {"10 ON ERROR IGNORE", "20 X=1/0: Y=7"}, "Y", 7, 0},
    {"RETRY runs the failing clause again", {"10 D=0", "20 ON ERROR GOTO 100", "30 X=1/D", "40 END", "100 D=4: RETRY"}, "X", 0.25, 0},
    {"CONTINUE steps over the failing clause", {"10 ON ERROR GOTO 100", "20 X=1/0: Y=5", "30 END", "100 Z=LINE: CONTINUE"}, "Y", 5, 0},
    {"LINE gives the error line", {"10 ON ERROR GOTO 100", "20 X=1/0", "30 END", "100 Z=LINE"}, "Z", 20, 0},
    {"RETRY without an error is 211", {"10 RETRY"}, nullptr, 0, 211},
    {"ON ERROR GOSUB returns after the failing clause", {"10 ON ERROR GOSUB 100", "20 X=1/0: Y=Y+1", "30 END", "100 Y=10: RETURN"}, "Y", 11, 0},
    {"an unhandled error stops the run", {"10 X=1", "20 X=1/0", "30 X=3"}, "X", 1, 6},
    {"string overflow is 4", {"10 A$=\"ABCDEFGHIJKLMNOPQRSTU\""}, nullptr, 0, 4},
    {"ON SOFLOW IGNORE cuts the string", {"10 ON SOFLOW IGNORE", "20 A$=\"ABCDEFGHIJKLMNOPQRSTU\"", "30 L=LEN(A$)"}, "L", 18, 0},
};
INSTANTIATE_TEST_SUITE_P(Errors, RunPrograms, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

const ProgramCase kFunctions[] = {
    {"one-line DEF", {"10 DEF FNA(X)=X*2", "20 Y=FNA(21)"}, "Y", 42, 0},
    {"the caller's parameter value comes back", {"10 DEF FNA(X)=X+1", "20 X=5", "30 Y=FNA(100)+X"}, "Y", 106, 0},
    {"optional parameter is 0", {"10 DEF FNA(X;Y)=X+Y+1", "20 Z=FNA(4)"}, "Z", 5, 0},
    {"missing parameter is 301", {"10 DEF FNA(X,Y)=X+Y", "20 Z=FNA(4)"}, nullptr, 0, 301},
    {"literal by reference is 303", {"10 DEF FNI(&V)=V", "20 Z=FNI(4)"}, nullptr, 0, 303},
    {"function without arguments keeps the values below", {"10 DEF FNB=7", "20 Y=2+FNB*3"}, "Y", 23, 0},
    {"multi-line DEF assigns its result", {"10 DEF FNF(X)", "20 FNF=X*3", "30 FNEND", "40 Y=FNF(5)+1"}, "Y", 16, 0},
    {"string function result", {"10 DEF FNS$(A$)", "20 FNS$=A$&\"!\"", "30 FNEND", "40 B$=FNS$(\"HI\")", "50 Y=LEN(B$)"}, "Y", 3, 0},
    {"runaway recursion fills the flow stack", {"10 DEF FNR(N)=FNR(N+1)", "20 Y=FNR(1)"}, nullptr, 0, 9003},
    {"recursive DEF FN", {"10 DEF FNF(N)", "20 IF N<=1 THEN FNF=1 ELSE FNF=N*FNF(N-1)", "30 FNEND", "40 Y=FNF(6)+FNF(1)"}, "Y", 721, 0},
    {"DEF FN in a one-line loop", {"10 DEF FNA(X)=X+1", "20 S=0: FOR I=1 TO 50: S=FNA(S): NEXT I"}, "S", 50, 0},
};
INSTANTIATE_TEST_SUITE_P(Functions, RunPrograms, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

namespace {

// Little-endian operand bytes of a dictionary number or line index.
void put(std::vector<uint8_t>& code, int v) {
    code.push_back(uint8_t(v & 0xFF));
    code.push_back(uint8_t((v >> 8) & 0xFF));
}

TEST(UserFunctions, RecursionUsesNewBindingsPerCall) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 DEF FNF(N)", "20 IF N<=1 THEN FNF=1 ELSE FNF=N*FNF(N-1)", "30 FNEND",
                                  "40 Y=FNF(10)+N", "50 N=1"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("Y"), 3628800);  // N is back to 0 after the calls
    EXPECT_DOUBLE_EQ(RunHarness::num("N"), 1);
}

TEST(FlowStack, RunawayRecursionGivesItsErrorAndTheSessionStaysUsable) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 DEF FNR(N)=FNR(N+1)", "20 Y=FNR(1)", "30 Y=2"});
    EXPECT_EQ(h.run(p), 9003);
    EXPECT_EQ(h.status, RUNSTAT_ERROR);
    // Every call frame is still there; a new run starts from clean stacks.
    auto* q = h.program("OTHER", {"10 S=0", "20 FOR I=1 TO 4: S=S+I: NEXT I"});
    t.curpcb = q;
    EXPECT_EQ(h.run(q), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("S", q), 10);
    EXPECT_EQ(flowDepth(), 0);
}

TEST(StopAndGo, GoContinuesAtTheFailingClause) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 D=0", "20 X=5/D", "30 Y=X+1"});
    EXPECT_EQ(h.run(p), 6);
    EXPECT_EQ(p->lastError, 6);
    EXPECT_EQ(p->errorLine, RunHarness::lineIndex(p, 20));
    ASSERT_NE(t.scopeFrame, nullptr);
    // Mend the cause and continue: the failing clause runs again.
    *numberPointer(RunHarness::entry("D")) = 5;
    EXPECT_EQ(h.go(), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("Y"), 2);
    EXPECT_EQ(h.status, RUNSTAT_READY);
}

TEST(StopAndGo, EndSetsTheExitCodeAndPauseStops) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 X=1", "20 PAUSE", "30 X=2", "40 STOP 7", "50 X=3"});
    h.run(p);
    EXPECT_EQ(h.status, RUNSTAT_PAUSE);
    EXPECT_DOUBLE_EQ(RunHarness::num("X"), 1);
    h.go();
    EXPECT_EQ(h.status, RUNSTAT_READY);
    EXPECT_DOUBLE_EQ(RunHarness::num("X"), 2);
    EXPECT_EQ(h.exitCode, 7);
}

TEST(Servicing, KeyboardPolledOnTheFirstLineAndThenEveryNinth) {
    RunHarness h;
    static int polls;
    polls = 0;
    g_runHooks.readKey = []() {
        ++polls;
        return 0;
    };
    std::vector<std::string> lines;
    for (int i = 1; i <= 19; ++i)
        lines.push_back(std::to_string(i * 10) + " X=X+1");
    auto* p = h.program("MAIN", lines);
    h.run(p);
    EXPECT_EQ(polls, 3);  // lines 1, 10 and 19
    polls = 0;
    g_runSettings.breakInterval = 0;
    h.run(p);
    EXPECT_EQ(polls, 19);
}

TEST(Servicing, AttentionWithoutHandlerStopsAndOnFkeyJumps) {
    RunHarness h;
    static int key;
    key = 1;
    g_runHooks.readKey = []() {
        int k = key;
        key = 0;
        return k;
    };
    auto* p = h.program("MAIN", {"10 X=1", "20 X=2"});
    h.run(p);
    EXPECT_EQ(h.status, RUNSTAT_ATTN);
    EXPECT_DOUBLE_EQ(RunHarness::num("X"), 0);
    auto* q = h.program("KEYS", {"10 ON FKEY 5 GOTO 100", "20 X=1", "30 X=2: END", "100 X=9"});
    t.curpcb = q;
    g_runSettings.breakInterval = 0;
    key = 0;
    static int calls;
    calls = 0;
    g_runHooks.readKey = []() { return ++calls == 2 ? 5 << 8 : 0; };
    EXPECT_EQ(h.run(q), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("X", q), 9);
    EXPECT_EQ(t.functionKey, 5);
}

TEST(Errors, ConditionTableAndSlots) {
    struct {
        int error, condition, slot;
    } cases[] = {{2, 33, ON_CONV}, {4, 32, ON_SOFLOW}, {6, 36, ON_ZDIV}, {4270, 56, ON_IOERR},
                 {61, 43, ON_LOCKED}, {4145, 62, ON_LOCKED}, {701, 61, ON_PAGEOFLOW}, {1234, 40, ON_ERROR}};
    for (auto& c : cases) {
        int condition, slot;
        errorCondition(c.error, condition, slot);
        EXPECT_EQ(condition, c.condition) << c.error;
        EXPECT_EQ(slot, c.slot) << c.error;
    }
    EXPECT_EQ(conditionSlot(56), ON_IOERR);   // ON EOF
    EXPECT_EQ(conditionSlot(62), ON_LOCKED);  // ON TIMEOUT
    EXPECT_EQ(conditionSlot(38), -2);         // not a condition
    EXPECT_TRUE(isValidKeyNumber(1000));
    EXPECT_FALSE(isValidKeyNumber(513));
}

TEST(Errors, ConnectionFailureInALibraryGoesToTheCallersOnError) {
    RunHarness h;
    h.librarySources["LIB"] = {"10 DEF LIBRARY FNL(X)", "20 Y=X: LINPUT A$", "30 FNL=X*2", "40 FNEND"};
    g_runHooks.ioStatement = [](const uint8_t*, uint8_t) { return ERR_CONNECTION_LOST; };
    auto* p = h.program("MAIN", {"10 LIBRARY \"LIB\": FNL", "20 ON ERROR GOTO 100", "30 Z=FNL(4)", "40 END",
                                  "100 E=ERR"});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("E", p), ERR_CONNECTION_LOST);
    EXPECT_EQ(flowDepth(), 0);
}

TEST(Library, OneFunctionServesTwoPrograms) {
    RunHarness h;
    h.librarySources["LIB"] = {"10 DEF LIBRARY FNTWICE(X)", "20 FNTWICE=X*2+K", "30 FNEND", "40 DEF FNHIDDEN=1",
                               "50 K=0"};
    auto* a = h.program("MAIN", {"10 LIBRARY \"LIB\": FNTWICE", "20 Y=FNTWICE(4)", "30 Y=Y+FNTWICE(1)"});
    EXPECT_EQ(h.run(a), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("Y", a), 10);
    // The end of the run unloaded the library; the next program loads it
    // again.
    deleteProgram(a);
    t.curpcb = nullptr;
    auto* b = h.program("OTHER", {"10 LIBRARY \"LIB\": FNTWICE", "20 Z=FNTWICE(10)"});
    EXPECT_EQ(h.run(b), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("Z", b), 20);
    deleteProgram(b);
    t.curpcb = nullptr;
    // Only DEF LIBRARY functions can be taken from a library.
    auto* c = h.program("THIRD", {"10 LIBRARY \"LIB\": FNHIDDEN", "20 ON ERROR GOTO 100", "30 Z=FNHIDDEN",
                                  "40 END", "100 E=ERR"});
    EXPECT_EQ(h.run(c), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("E", c), 2272);
}

TEST(Mat, CopyAddScaleAndIndexSort) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 B(1)=3: B(2)=1: B(3)=2", "20 MAT A=B", "30 MAT C=A+B", "40 MAT C=(2)*C",
                                  "50 MAT D=C*(0.5)", "60 MAT E=(7)", "70 MAT F=B-(1)", "80 MAT I=AIDX(B)",
                                  "90 MAT J=DIDX(B)"});
    ASSERT_EQ(h.run(p), 0);
    struct {
        const char* array;
        std::vector<double> first;
    } expected[] = {
        {"A", {3, 1, 2, 0}}, {"C", {12, 4, 8, 0}}, {"D", {6, 2, 4, 0}}, {"E", {7, 7, 7, 7}}, {"F", {2, 0, 1, -1}},
        // Ascending: the seven zeros (subscripts 4 to 10) in order, then 1, 2, 3.
        {"I", {4, 5, 6, 7}}, {"J", {1, 3, 2, 4}},
    };
    for (auto& e : expected)
        for (size_t k = 0; k < e.first.size(); ++k)
            EXPECT_DOUBLE_EQ(RunHarness::element(e.array, int(k)), e.first[k]) << e.array << k;
    EXPECT_DOUBLE_EQ(RunHarness::element("I", 7), 2);
    EXPECT_DOUBLE_EQ(RunHarness::element("I", 8), 3);
    EXPECT_DOUBLE_EQ(RunHarness::element("I", 9), 1);
}

TEST(Mat, SizeConflictIs106) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 X=A(1)+B(1)", "20 REM MAT A=B"});
    int a = RunHarness::dict(p, "A"), b = RunHarness::dict(p, "B");
    std::vector<uint8_t> code = {0x02};
    put(code, a);
    put(code, b);
    code.insert(code.end(), {0x00, 0x42});
    h.rawLine(p, 20, code);
    h.run(p);
    // Make B one longer than A.
    ASSERT_EQ(redimensionVector(RunHarness::entry("B"), 11), 0);
    t.curpcb = p;
    resetRunStacks();
    runLoop();
    EXPECT_EQ(t.currentError, 106);
    EXPECT_EQ(redimensionVector(RunHarness::entry("B"), 100000000), 120);
    EXPECT_EQ(redimensionVector(RunHarness::entry("X"), 3), 130);
}

TEST(Chain, PassesValuesToTheNextProgram) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 X=42: A$=\"HELLO\"", "20 CHAIN \"NEXT\", X, A$", "30 X=0"});
    h.run(p);
    EXPECT_EQ(h.status, RUNSTAT_CHAIN);
    EXPECT_EQ(h.pendingCommand, "NEXT");
    EXPECT_EQ(h.actionCode, ACTION_COMMAND);
    ASSERT_EQ(g_stackDictionary.count, 2);
    EXPECT_EQ(g_stackDictionary.names[0][0], 1);
    EXPECT_EQ(g_stackDictionary.names[0][1], 'X');
    EXPECT_DOUBLE_EQ(*g_stackDictionary.entries[0]->inlineNumber(), 42);
    EXPECT_EQ(std::string(g_stackDictionary.entries[1]->inlineText(), size_t(*g_stackDictionary.entries[1]->inlineLength())), "HELLO");
    EXPECT_EQ(flowDepth(), 0);
}

}  // namespace

TEST(Concatenation, VariableJoinedWithItself) {
    // The result holds both operands: the first one must be read only for
    // its own length.
    RunHarness h;
    auto* p = h.program("MAIN", {"10 K$=\"AB\"", "20 L$=K$&K$&\"C\""});
    EXPECT_EQ(h.run(p), 0);
    EXPECT_EQ(RunHarness::str("L$"), "ABABC");
}

TEST(Errors, ProcessCleanUpEndsACallStoppedByAnError) {
    // A run stopped by an error inside a function keeps the call on the flow
    // stack for GO; the clean-up at exit must end the call, so the program's
    // dictionary no longer points into the work stack when it is freed.
    RunHarness h;
    auto* p = h.program("MAIN", {"10 DEF FNA(X)=X/0", "20 Y=FNA(1)"});
    EXPECT_EQ(h.run(p), 6);
    EXPECT_EQ(p->activeCallCount, 1);
    ASSERT_GT(flowDepth(), 0);
    endRun(3, nullptr);
    EXPECT_EQ(flowDepth(), 0);
    EXPECT_EQ(p->activeCallCount, 0);
}

TEST(Errors, FullFlowStackStopsWithItsFramesGivenBack) {
    // Runaway recursion fills the flow stack: the run stops with 9003 and,
    // with no scope to continue from, leaves an empty flow stack behind.
    struct Case {
        std::vector<std::string> lines;
    } cases[] = {
        {{"10 GOSUB 10"}},
        {{"10 DEF FNR(N)=FNR(N+1)", "20 X=FNR(1)", "30 X=2"}},
    };
    for (const Case& c : cases) {
        RunHarness h;
        auto* p = h.program("MAIN", c.lines);
        EXPECT_EQ(h.run(p), 9003) << c.lines[0];
        EXPECT_EQ(flowDepth(), 0) << c.lines[0];
        EXPECT_EQ(p->activeCallCount, 0) << c.lines[0];
    }
}

TEST(Operands, BadOperandsStopWithASystemError) {
    // X = <v> with the value as a clause operand, as the operand of an item
    // after the first operator, and as a further operand of a built-in call
    // (X = MOD(7,7) + <v>). A good operand gives the value; a negative one, one past
    // the dictionary or a free entry stops the run with 9309.
    enum Place { CLAUSE, ITEM, CALL };
    for (Place place : {CLAUSE, ITEM, CALL}) {
        for (int kind = 0; kind < 4; ++kind) {
            RunHarness h;
            auto* p = h.program("MAIN", {"10 X=7+9", "20 REM"});
            int x = RunHarness::dict(p, "X"), seven = RunHarness::literal(p, 7), nine = RunHarness::literal(p, 9);
            ASSERT_GT(seven, 0);
            ASSERT_GT(nine, 0);
            int v = nine;
            DictionaryEntry* saved = nullptr;
            if (kind == 1)
                v = -1;
            else if (kind == 2)
                v = DICTIONARY_OFFSET + p->dictcnt;
            else if (kind == 3)
                std::swap(saved, p->dictEntryPointer[nine]);
            std::vector<uint8_t> code;
            if (place == CLAUSE) {
                code = {0x02};
                put(code, x);
                put(code, v);
                code.push_back(0x0D);
            } else if (place == ITEM) {
                // X, 7 | list marker pushing v | + | =
                code = {0x02};
                put(code, x);
                put(code, seven);
                code.push_back(0x9F);
                put(code, v);
                code.insert(code.end(), {0x0B, 0x0D});
            } else {
                // X, 7, 7 | MOD with the further operand v | + | =
                code = {0x03};
                put(code, x);
                put(code, seven);
                put(code, seven);
                code.insert(code.end(), {0x22, 0xC2, 0x02});
                put(code, 100);
                put(code, v);
                code.insert(code.end(), {0x0B, 0x0D});
            }
            code.insert(code.end(), {0x00, 0x41});
            h.rawLine(p, 20, code);
            int err = h.run(p);
            if (saved)
                p->dictEntryPointer[nine] = saved;
            SCOPED_TRACE(testing::Message() << "place " << place << " kind " << kind);
            if (kind == 0) {
                EXPECT_EQ(err, 0);
                EXPECT_DOUBLE_EQ(RunHarness::num("X"), place == ITEM ? 16 : 9);
            } else {
                EXPECT_EQ(err, 9309);
                EXPECT_EQ(h.status, RUNSTAT_SYSERR);
            }
        }
    }
}

TEST(FlowStack, ASamplingThreadSeesOnlyCompleteFrames) {
    // The profiler's protocol: hold the interpreter lock, load the top with
    // acquire ordering, read the frames below it. Every frame it reads must
    // be a whole GOSUB frame of this program while the run pushes and pops
    // frames on its own thread.
    RunHarness h;
    auto* p = h.program("MAIN", {"10 S=0: FOR I=1 TO 20000: GOSUB 100: NEXT I", "20 END", "100 GOSUB 200: RETURN",
                                  "200 S=S+1: RETURN"});
    int line10 = RunHarness::lineIndex(p, 10), line100 = RunHarness::lineIndex(p, 100);
    std::atomic<bool> done{false};
    std::atomic<long> samples{0}, frames{0}, bad{0};
    std::thread sampler([&] {
        while (!done.load(std::memory_order_acquire)) {
            std::lock_guard<InterpreterLock> hold(g_interpreterLock);
            FlowFrame* top = std::atomic_ref<FlowFrame*>(g_stacks.flowNext).load(std::memory_order_acquire);
            for (FlowFrame* f = g_stacks.flowBase; f < top; ++f) {
                bool whole = f->kind == FLOW_RETURN && f->flow_pcb == p && (f->line == line10 || f->line == line100) &&
                             f->resumeOffset > 0 && f->flag == 0 && f->savedArgumentArea == nullptr;
                if (!whole)
                    bad.fetch_add(1, std::memory_order_relaxed);
                frames.fetch_add(1, std::memory_order_relaxed);
            }
            samples.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The sampler is running before the program starts; on a loaded machine
    // a run may end before the sampler is scheduled, so the program runs
    // again until the sampler has read frames of a running program.
    while (samples.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    int err = 0;
    for (int round = 0; round < 50 && err == 0 && (round == 0 || frames.load() == 0); ++round) {
        err = h.run(p);
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), 20000);
        EXPECT_EQ(flowDepth(), 0);
    }
    done.store(true, std::memory_order_release);
    sampler.join();
    EXPECT_EQ(err, 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(bad.load(), 0) << "of " << frames.load() << " frames read";
}

// An image saved before AND/OR groups in brackets had chain markers of their
// own (tests/data/and_or_old_image.lm, lines 40 and 50 below) still loads and
// runs; its code reads each group as if the brackets were absent, so
// A AND (B OR C) gives (A AND B) OR C and (A OR B) AND C gives A OR (B AND C).
// The same line entered again compiles to the group form.
TEST(AndOrGroups, ImageOfTheFormerCompilerRunsWithItsOwnReading) {
    const char* folder = std::getenv("LM_TEST_DATA");
    ASSERT_NE(folder, nullptr);
    std::ifstream file(std::string(folder) + "/and_or_old_image.lm", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(image.empty());
    RunHarness h;
    auto* p = h.program("MAIN", {});
    ASSERT_EQ(loadProgramImageFromMemory(image.data(), image.size(), p), 0);
    ASSERT_EQ(linkProgram(false, false), 1);
    ASSERT_EQ(h.run(p), 0);
    // Element k holds the result for K = A*4+B*2+C+1 = k+1.
    const double oldAnd[8] = {0, 1, 0, 1, 0, 1, 1, 1}, oldOr[8] = {0, 0, 0, 1, 1, 1, 1, 1};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(RunHarness::element("P", k), oldAnd[k]) << k;
        EXPECT_EQ(RunHarness::element("Q", k), oldOr[k]) << k;
    }
    for (const char* line : {"40 IF A AND (B OR C) THEN P(K)=1 ELSE P(K)=0", "50 Q(K)=(A OR B) AND C"}) {
        int index = -1;
        ASSERT_EQ(compileSourceLine(line, index), 0) << line;
    }
    ASSERT_EQ(linkProgram(false, false), 1);
    ASSERT_EQ(h.run(p), 0);
    const double groupAnd[8] = {0, 0, 0, 0, 0, 1, 1, 1}, groupOr[8] = {0, 0, 0, 1, 0, 1, 0, 1};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(RunHarness::element("P", k), groupAnd[k]) << k;
        EXPECT_EQ(RunHarness::element("Q", k), groupOr[k]) << k;
    }
}

namespace {

// A clause runs from its decoded form, or (decoded forms off) a clause of
// numbers on its own stack, or (decoded forms off and an RPN stack too small
// for that stack) every clause the general way. All three ways must leave
// the same values, the same errors at the same places, and the same run
// status. A decoded clause runs the body of a one-line function in place of
// its call only while no clause checks are on.
struct ClauseCase {
    const char* name;
    std::vector<std::string> lines;
    bool decodes = true;   // some clause of it has a decoded form
    bool inlines = false;  // some call of it runs its function's body in place
};
void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }

class NumericClauses : public ::testing::TestWithParam<ClauseCase> {};

enum class Way { Decoded, Numeric, General };

struct Outcome {
    int error;
    double x, s;
    int errorLine, errorClauseOffset, lastError, status, line, callDepth, flowDepth;
};

// quiet: the clause checks are off, as in a session with no break point,
// watch or profile set (unbound, the loop checks every clause).
Outcome runClauses(const std::vector<std::string>& lines, Way way, bool quiet = true) {
    RunHarness h;
    bindNumericFunctions();
    bindStringFunctions();
    g_runSettings.decodedClauses = way == Way::Decoded;
    g_runSettings.numericClauses = way != Way::General;
    if (quiet)
        g_runHooks.clauseChecksWanted = [] { return false; };
    auto* p = h.program("MAIN", lines);
    Outcome o{};
    o.error = h.run(p);
    o.x = RunHarness::num("X");
    o.s = RunHarness::num("S");
    o.errorLine = p->errorLine;
    o.errorClauseOffset = p->errorClauseOffset;
    o.lastError = p->lastError;
    o.status = h.status;
    o.line = t.curLine;
    o.callDepth = t.callDepth;
    o.flowDepth = flowDepth();
    return o;
}

void expectSameOutcome(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(a.error, b.error) << what;
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.s, b.s) << what;
    EXPECT_EQ(a.errorLine, b.errorLine) << what;
    EXPECT_EQ(a.errorClauseOffset, b.errorClauseOffset) << what;
    EXPECT_EQ(a.lastError, b.lastError) << what;
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_EQ(a.line, b.line) << what;
    EXPECT_EQ(a.callDepth, b.callDepth) << what;
    EXPECT_EQ(a.flowDepth, b.flowDepth) << what;
}

TEST_P(NumericClauses, FastAndGeneralWaysAgree) {
    const ClauseCase& c = GetParam();
    uint64_t before = decodedClausesRunForTest();
    uint64_t callsBefore = inlinedCallsRunForTest();
    Outcome decoded = runClauses(c.lines, Way::Decoded);
    if (c.decodes) {
        EXPECT_GT(decodedClausesRunForTest(), before) << c.name << ": no clause ran from a decoded form";
    }
    if (c.inlines) {
        EXPECT_GT(inlinedCallsRunForTest(), callsBefore) << c.name << ": no function body ran in place of its call";
    }
    uint64_t callsAfter = inlinedCallsRunForTest();
    Outcome checked = runClauses(c.lines, Way::Decoded, false);
    uint64_t beforeOthers = decodedClausesRunForTest();
    Outcome numeric = runClauses(c.lines, Way::Numeric);
    Outcome general = runClauses(c.lines, Way::General);
    EXPECT_EQ(decodedClausesRunForTest(), beforeOthers) << c.name << ": decoded forms ran while off";
    EXPECT_EQ(inlinedCallsRunForTest(), callsAfter) << c.name << ": a body ran in place with clause checks on";
    expectSameOutcome(decoded, general, std::string(c.name) + " (decoded)");
    expectSameOutcome(checked, general, std::string(c.name) + " (decoded, clause checks on)");
    expectSameOutcome(numeric, general, std::string(c.name) + " (numeric)");
}

const ClauseCase kClauses[] = {
    {"the FOR kernel", {"10 S=0: FOR I=1 TO 100: S=S+MOD(I,7)*2: NEXT I", "20 X=S"}},
    {"precedence and unary operators", {"10 A=3: B=-2", "20 X=-A**2+ABS(B)*INT(-2.5)+SGN(B)-A*B/4"}},
    {"comparisons give 1 and 0", {"10 A=2: B=2", "20 X=(A>B)+(A>=B)*2+(A<B)*4+(A<=B)*8+(A<>B)*16+(A==B)*32"}},
    {"shifts and remainder", {"10 A=5", "20 X=(1 << A)+(-64 >> 3)+A%3+(A+0.5)%2"}},
    {"plain built-ins", {"10 A=-7.5", "20 X=MOD(A,2)+REM(A,2)*10+MIN(A,3,1)*100+MAX(A,4)+ROUND(A/3,2)+SQR(16)"}},
    {"MOD of quotients below one", {"10 X=MOD(-0.5,1)+MOD(0.25,-1)*10+MOD(-3,7)*100"}},
    {"numbers and strings in one clause", {"10 A$=\"ABC\"", "20 X=(2+3)*LEN(A$&\"D\")+(\"A\"<\"B\")*100+VAL(\"7\")"}},
    {"a string built-in between numbers", {"10 A=4", "20 X=A*2+LEN(STR$(A*25))*10"}},
    {"assignments one after the other", {"10 X=1: X=X+1: X=X*X: S=X-1"}},
    {"an element as the target and as an operand", {"10 B(2)=3: B(3)=B(2)*2", "20 X=B(3)+B(2)"}, false},
    {"an IF condition with AND", {"10 A=2", "20 IF A>1 AND A<3 THEN X=1 ELSE X=2"}},
    {"a condition decided by its first part", {"10 A=0", "20 IF A AND 1/A THEN X=1 ELSE X=5"}},
    {"division by zero stops the clause", {"10 X=1: S=2", "20 X=X/(S-2): S=9"}},
    {"multiplication overflow", {"10 A=1E200", "20 X=2", "30 X=A*A"}},
    {"addition overflow", {"10 A=9E307", "20 X=2", "30 X=A+A"}},
    {"a plain built-in's error", {"10 X=1", "20 X=SQR(X-2)"}},
    // Loops and flow on decoded clauses.
    {"the GOSUB kernel", {"10 S=0: FOR I=1 TO 100: GOSUB 100: NEXT I", "20 X=S: END", "100 S=S+I: RETURN"}},
    {"nested GOSUBs returning into the middle of lines",
     {"10 FOR I=1 TO 20: GOSUB 100: S=S+1: NEXT I", "20 END", "100 X=X+I: GOSUB 200: X=X*0.5: RETURN",
      "200 S=S+X: RETURN"}},
    {"RETURN without GOSUB", {"10 S=1: X=2: RETURN: S=3"}},
    {"a GOSUB in the last clause of a line", {"10 FOR I=1 TO 9", "20 S=S+I: GOSUB 100", "30 NEXT I", "40 END",
                                              "100 X=X+S: RETURN"}},
    {"a GOTO loop", {"10 I=0", "20 I=I+1: S=S+I*I: IF I<50 THEN GOTO 20", "30 X=I"}},
    {"GOTO in a loop over lines", {"10 I=I+1", "20 IF I>30 THEN GOTO 50", "30 S=S+I", "40 GOTO 10", "50 X=I"}},
    {"nested loops over lines", {"10 FOR I=1 TO 20", "20 FOR J=1 TO 3", "30 S=S+I*J", "40 NEXT J", "50 NEXT I",
                                 "60 X=I*100+J"}},
    {"a downward loop with a fractional step", {"10 FOR I=10 TO 1 STEP -0.7: S=S+I: X=X+1: NEXT I"}},
    {"NEXT without its FOR", {"10 GOTO 30", "20 FOR I=1 TO 2", "30 S=S+1: X=2: NEXT I"}},
    {"NEXT of a loop left by a jump", {"10 FOR I=1 TO 3", "20 FOR J=1 TO 100", "30 IF J=3 THEN GOTO 50",
                                       "40 NEXT J", "50 S=S+J", "60 NEXT I", "70 X=I"}},
    {"DATA and DIM lines in a loop", {"10 FOR I=1 TO 5", "20 DATA 1,2,3", "30 DIM Q(3)", "40 S=S+I", "50 NEXT I",
                                      "60 X=I"}},
    {"a GOSUB to a DATA line", {"10 FOR I=1 TO 5: GOSUB 100: NEXT I", "20 X=S: END", "100 DATA 7",
                                "110 S=S+I: RETURN"}},
    {"an IF in a loop", {"10 FOR I=1 TO 40: IF MOD(I,3)=0 THEN S=S+I ELSE X=X+1", "20 NEXT I"}},
    {"a block IF in a loop", {"10 FOR I=1 TO 30", "20 IF I>10 AND I<20 THEN", "30 S=S+I", "40 ELSE",
                              "50 X=X+1", "60 END IF", "70 NEXT I"}},
    {"string built-ins in a loop", {"10 FOR I=1 TO 20: A$=STR$(I): S=S+LEN(A$): IF A$=\"7\" THEN X=I", "20 NEXT I"}},
    {"a string comparison between numbers", {"10 A$=\"B\"", "20 FOR I=1 TO 5: X=X+(A$>\"A\")*I+(I>2): NEXT I"}},
    {"string built-ins that change nothing beside numbers",
     {"10 FOR I=1 TO 12: A$=LPAD$(STR$(I),4): S=S+LEN(TRIM$(A$))*I+VAL(RTRM$(LTRM$(A$)))",
      "20 B$=RPT$(UPRC$(LWRC$(\"Ab\")),2)&RPAD$(CHR$(64+I),3): X=X+LEN(B$)+(B$(5:5)=CHR$(64+I))*I: NEXT I"}},
    {"a redimension beside string built-ins that change nothing",
     {"10 DIM V(2)", "20 FOR I=1 TO 6: MAT V(I): V(I)=I: A$=TRIM$(STR$(I)): S=S+V(I)+LEN(A$): X=X+V: NEXT I"}},
    {"a string as a built-in's argument between numbers",
     {"10 A$=\"12\"", "20 FOR I=1 TO 5: S=S+VAL(A$)*2+MAX(I,3)+LEN(A$): NEXT I"}},
    {"a clause opened by a function call in a loop", {"10 DEF FNA(Y)=Y+1", "20 FOR I=1 TO 9: S=FNA(S)*1: X=FNA(X): NEXT I"}},
    // Errors in the middle of decoded clauses and their handlers.
    {"an unhandled error in a loop", {"10 FOR I=1 TO 9", "20 S=S+1: X=X+10/(I-4): S=S+1", "30 NEXT I"}},
    {"ON ERROR GOTO and CONTINUE in a loop",
     {"10 ON ERROR GOTO 100", "20 FOR I=1 TO 6: S=S+10/(I-3): X=X+1: NEXT I", "30 END", "100 S=S+1000: CONTINUE"}},
    {"ON ERROR GOTO and RETRY in a loop",
     {"10 ON ERROR GOTO 100", "20 FOR I=1 TO 6: S=S+10/(I-3): X=X+1: NEXT I", "30 END",
      "100 I=I+0.5: X=X+100: RETRY"}},
    {"ON ERROR GOSUB returns after the failing clause",
     {"10 ON ERROR GOSUB 100", "20 FOR I=1 TO 6: S=S+1E200*(I*1E200): X=X+1: NEXT I", "30 END",
      "100 X=X+ERR: RETURN"}},
    {"ON ZDIV beats ON ERROR in a loop",
     {"10 ON ERROR GOTO 200", "20 ON ZDIV GOTO 100", "30 FOR I=1 TO 4: S=S+1/(I-2): NEXT I", "40 END",
      "100 X=LINE: CONTINUE", "200 X=-1"}},
    {"ON ERROR IGNORE steps over a failing clause", {"10 ON ERROR IGNORE", "20 FOR I=1 TO 5: X=X+1/(I-2): S=S+1: NEXT I"}},
    {"a subscript error in the middle of a clause", {"10 FOR I=1 TO 12: S=S+I*2+A(I): X=X+1: NEXT I"}},
    {"a subscript error handled", {"10 ON ERROR GOTO 100", "20 FOR I=1 TO 12: S=S+I*2+A(I): X=X+1: NEXT I",
                                   "30 END", "100 S=S+ERR*1000: CONTINUE"}},
    {"an element target in a loop", {"10 FOR I=1 TO 10: B(I)=I*I: NEXT I", "20 FOR I=1 TO 10: S=S+B(I): NEXT I",
                                      "30 X=B(7)"}},
    // User functions around decoded clauses.
    {"a one-line DEF in a loop", {"10 DEF FNA(Y)=Y*2+S", "20 FOR I=1 TO 30: S=FNA(I)+1: NEXT I", "30 X=S"}},
    {"a recursive function in a loop",
     {"10 DEF FNF(N)", "20 IF N<=1 THEN FNF=1 ELSE FNF=N*FNF(N-1)", "30 FNEND",
      "40 FOR I=1 TO 8: S=S+FNF(I): NEXT I", "50 X=FNF(5)"}},
    {"a loop inside a function", {"10 DEF FNS(N)", "20 T=0: FOR K=1 TO N: T=T+K: NEXT K", "30 FNS=T", "40 FNEND",
                                   "50 FOR I=1 TO 10: S=S+FNS(I): NEXT I", "60 X=T+K"}},
    {"a parameter by reference changes the caller's variable",
     {"10 DEF FNI(&V)", "20 V=V+1: FNI=V*2", "30 FNEND", "40 FOR I=1 TO 10: S=S+FNI(X): NEXT I"}},
    {"a parameter named as the caller's variable",
     {"10 DEF FNA(S)=S*2", "20 FOR I=1 TO 10: Y=FNA(I): X=X+Y+S: S=S+1: NEXT I"}},
    {"a function's error inside a loop", {"10 DEF FNR(N)=10/(N-5)", "20 FOR I=1 TO 9: S=S+FNR(I): X=X+1: NEXT I"}},
    {"an error stops a GOSUB loop", {"10 FOR I=1 TO 5: GOSUB 100: NEXT I", "20 X=1/0", "100 S=S+1: RETURN"}},
    {"an error inside a GOSUB in a loop", {"10 FOR I=1 TO 5: GOSUB 100: NEXT I", "20 X=1", "100 S=S+1/(I-3): RETURN"}},
    {"a redimension inside a function", {"10 DIM V(3)", "20 DEF FNR(N)", "30 MAT V(N)", "40 V(1)=N", "50 FNR=N",
                                         "60 FNEND", "70 FOR I=1 TO 5: S=S+FNR(I): X=X+V(1)*2: NEXT I"}},
    {"a vector read whole after a redimension inside a function",
     {"10 DIM V(3)", "20 DEF FNR(N)", "30 MAT V(N)", "40 V(1)=N*10", "50 FNR=N", "60 FNEND",
      "70 FOR I=1 TO 5: S=S+FNR(I): X=X+V: NEXT I"}},
    {"a GOSUB inside a function", {"10 DEF FNG(N)", "20 GOSUB 100: FNG=N*2", "30 FNEND", "40 FOR I=1 TO 5",
                                   "50 S=S+FNG(I)", "60 NEXT I", "70 X=W: END", "100 W=W+N: RETURN"}},
    // One-line functions whose bodies run in place of their calls, and the
    // calls that go the general way beside them.
    {"the DEF FN kernel", {"10 DEF FNA(X)=X+1", "20 S=0: FOR I=1 TO 50: S=FNA(S): NEXT I", "30 X=I"}, true, true},
    {"a parameter named as a variable the caller reads after the call",
     {"10 DEF FNA(X)=X*3+S", "20 X=7: FOR I=1 TO 9: S=FNA(I)+X: NEXT I"}, true, true},
    {"a parameter named as the loop variable", {"10 DEF FNA(I)=I*I", "20 FOR I=1 TO 9: S=S+FNA(I+1): NEXT I", "30 X=I"},
     true, true},
    {"a name twice and an optional parameter given",
     {"10 DEF FNA(X,X)=X*10", "20 DEF FNM(A,B;C)=A*100+B*10+C", "30 FOR I=1 TO 5: S=S+FNA(I,I+1)+FNM(I,2,I): NEXT I",
      "40 X=FNM(1,2)"}, true, true},
    {"no parameters and four, with plain built-ins",
     {"10 DEF FNZ=7", "20 DEF FNQ(A,B,C,D)=MAX(A,B,C,D)-MIN(A,B,C,D)+MOD(A,3)",
      "30 FOR I=1 TO 9: S=S+FNQ(I,2,-I,5)*FNZ: X=X+FNZ: NEXT I"}, true, true},
    {"the call's further operands and a second call in one clause",
     {"10 DEF FNB(X,Y)=X*Y", "20 FOR I=1 TO 6: S=S+FNB(I+1,2)*3+FNB(I,I): NEXT I"}, true, true},
    {"an error in a body with another call after it in the clause",
     {"10 DEF FNR(X)=10/(X-3)", "20 DEF FNB(X)=X*2", "30 FOR I=1 TO 6: S=S+FNR(I)+FNB(I): X=X+1: NEXT I"}, true, true},
    {"a body's values computed beside arguments computed by the caller",
     {"10 DEF FNB(X,Y)=X*3+Y*5-X/Y", "20 FOR I=1 TO 6: S=S+I*FNB(I+1,I*2): NEXT I"}, true, true},
    {"a function whose body calls another", {"10 DEF FNA(X)=X+1", "20 DEF FNB(X)=FNA(X)*FNA(X+1)",
                                              "30 FOR I=1 TO 9: S=S+FNB(I): NEXT I", "40 X=FNA(FNA(2))"}, true, true},
    {"a one-line function inside recursion",
     {"10 DEF FNF(N)", "20 IF N<=1 THEN FNF=1 ELSE FNF=N*FNG(N-1)", "30 FNEND", "40 DEF FNG(N)=FNF(N)",
      "50 DEF FNH(N)=N*2+1", "60 N=99: FOR I=1 TO 6: S=S+FNH(I)+FNF(I): NEXT I", "70 X=N"}, true, true},
    {"a function's value as an IF condition",
     {"10 DEF FNE(N)=(MOD(N,2)==0)", "20 FOR I=1 TO 10: IF FNE(I) THEN S=S+I ELSE X=X+1", "30 NEXT I"}, true, true},
    {"a string function and a string parameter beside numbers",
     {"10 DEF FNL(A$)=LEN(A$)*2", "20 DEF FNS$(B$)=B$&\"!\"",
      "30 A$=\"AB\": FOR I=1 TO 4: S=S+FNL(A$)+LEN(FNS$(A$)): X=X+1: NEXT I"}},
    {"an array as the argument", {"10 DIM V(3)", "20 DEF FNA(X)=X+1", "30 FOR I=1 TO 3: S=S+FNA(I): NEXT I",
                                  "40 X=FNA(V)"}, true, true},
    {"a plain built-in's error in a body", {"10 DEF FNQ(N)=SQR(N)*2", "20 FOR I=3 TO -3 STEP -1: S=S+FNQ(I): X=X+1: NEXT I"},
     true, true},
    {"an overflow in a body", {"10 DEF FNO(X)=X*X", "20 FOR I=1 TO 3: S=S+FNO(I): NEXT I", "30 A=1E200: X=FNO(A)"},
     true, true},
    {"an error in a body under ON ERROR and CONTINUE",
     {"10 ON ERROR GOTO 100", "20 DEF FNR(X)=10/(X-3)", "30 FOR I=1 TO 6: S=S+FNR(I): X=X+1: NEXT I", "40 END",
      "100 S=S+ERR*1000+LINE: CONTINUE"}, true, true},
    {"an error in a body under ON ERROR GOSUB",
     {"10 ON ERROR GOSUB 100", "20 DEF FNR(X)=10/(X-3)", "30 FOR I=1 TO 6: S=S+FNR(I): X=X+1: NEXT I", "40 END",
      "100 S=S+ERR: RETURN"}, true, true},
};
INSTANTIATE_TEST_SUITE_P(Executor, NumericClauses, ::testing::ValuesIn(kClauses),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// With an RPN stack too small for a clause's own stack, the clauses of
// numbers go the general way too (the first ten cases: no calls).
TEST(NumericClauses, ASmallRpnStackGivesTheSameOutcome) {
    for (size_t k = 0; k < 16; ++k) {
        const ClauseCase& c = kClauses[k];
        Outcome decoded = runClauses(c.lines, Way::Decoded);
        RunHarness h;
        bindNumericFunctions();
        bindStringFunctions();
        g_stacks.rpnSize = 12;
        allocateRunStacks();
        g_runSettings.decodedClauses = false;
        auto* p = h.program("MAIN", c.lines);
        int error = h.run(p);
        EXPECT_EQ(decoded.error, error) << c.name;
        EXPECT_EQ(decoded.x, RunHarness::num("X")) << c.name;
        EXPECT_EQ(decoded.s, RunHarness::num("S")) << c.name;
        g_stacks.rpnSize = RPNSTACK_DEFAULT;
    }
}

// More clauses than the table of decoded forms holds, run over and over.
TEST(DecodedClauses, MoreClausesThanTheTableHolds) {
    std::vector<std::string> lines = {"10 FOR I=1 TO 3"};
    for (int k = 0; k < 700; ++k)
        lines.push_back(std::to_string(20 + k) + " S=S+" + std::to_string(k % 13) + "*I: X=X+1");
    lines.push_back("9000 NEXT I");
    Outcome decoded = runClauses(lines, Way::Decoded);
    Outcome general = runClauses(lines, Way::General);
    expectSameOutcome(decoded, general, "700 lines");
    EXPECT_EQ(decoded.x, 2100);
}

// A library function with loops and a subroutine of its own, called in a
// loop: decoded clauses of two programs one after the other.
TEST(DecodedClauses, LibraryFunctionsInALoop) {
    auto run = [](bool decoded) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        g_runSettings.numericClauses = decoded;
        g_runHooks.clauseChecksWanted = [] { return false; };
        h.librarySources["LIB"] = {"10 DEF LIBRARY FNSUM(N)", "20 T=0: FOR K=1 TO N: T=T+K*K: NEXT K",
                                   "30 GOSUB 100", "40 FNSUM=T+W", "50 FNEND", "100 W=W+1: RETURN"};
        auto* p = h.program("MAIN", {"10 LIBRARY \"LIB\": FNSUM", "20 FOR I=1 TO 10: S=S+FNSUM(I): X=X+1: NEXT I",
                                     "30 Y=FNSUM(3)"});
        int error = h.run(p);
        return std::vector<double>{double(error), RunHarness::num("S", p), RunHarness::num("X", p),
                                   RunHarness::num("Y", p)};
    };
    std::vector<double> decoded = run(true), general = run(false);
    EXPECT_EQ(decoded, general);
    EXPECT_EQ(decoded[0], 0);
    EXPECT_EQ(decoded[1], 1265);
}

// A line marked to be skipped is skipped on every way into it.
TEST(DecodedClauses, SkippedLinesAreSkipped) {
    for (bool decoded : {true, false}) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        g_runHooks.clauseChecksWanted = [] { return false; };
        auto* p = h.program("MAIN", {"10 FOR I=1 TO 5", "20 S=S+1", "30 X=X+1", "40 NEXT I", "50 GOSUB 100",
                                     "60 END", "100 X=X+100", "110 S=S+10: RETURN"});
        p->lineptr[RunHarness::lineIndex(p, 30)].lineNumber |= LF_SKIP;
        p->lineptr[RunHarness::lineIndex(p, 100)].lineNumber |= LF_SKIP;
        EXPECT_EQ(h.run(p), 0) << decoded;
        EXPECT_DOUBLE_EQ(RunHarness::num("X"), 0) << decoded;
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), 15) << decoded;
    }
}

// A clause whose code changed in place between two runs (as the linker or
// a load may leave it at the same address) runs from its new code.
TEST(DecodedClauses, CodeChangedInPlaceRunsAnew) {
    RunHarness h;
    bindNumericFunctions();
    g_runHooks.clauseChecksWanted = [] { return false; };
    auto* p = h.program("MAIN", {"10 FOR I=1 TO 10: X=X+I: NEXT I"});
    ASSERT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("X"), 55);
    // The operator of X=X+I becomes a subtraction.
    uint8_t* code = p->lineptr[RunHarness::lineIndex(p, 10)].codePointer;
    int length = code[-1];
    int changed = 0;
    for (int i = 0; i < length; ++i) {
        if (code[i] == 3 && code[i + 7] == OP_ADD) {
            code[i + 7] = OP_SUBTRACT;
            ++changed;
            break;
        }
    }
    ASSERT_EQ(changed, 1);
    ASSERT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("X"), -55);
}

// A program edited and run again: the new line runs.
TEST(DecodedClauses, LineReplacedBetweenRunsRunsAnew) {
    RunHarness h;
    bindNumericFunctions();
    g_runHooks.clauseChecksWanted = [] { return false; };
    auto* p = h.program("MAIN", {"10 FOR I=1 TO 10: X=X+I: NEXT I", "20 S=1"});
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(h.run(p), 0);
        EXPECT_DOUBLE_EQ(RunHarness::num("X"), round % 2 ? 10 : 55) << round;
        t.curpcb = p;
        int index = -1;
        ASSERT_EQ(compileSourceLine(round % 2 ? "10 FOR I=1 TO 10: X=X+I: NEXT I" : "10 FOR I=1 TO 10: X=X+1: NEXT I",
                                    index),
                  0);
        ASSERT_EQ(linkProgram(true, false), 1);
    }
}

// The break key during a loop of decoded clauses (GOSUBs, or calls whose
// bodies run in place) stops the run where the general way stops it, and
// GO goes on from there.
TEST(DecodedClauses, BreakKeyStopsALoopWhereTheGeneralWayStops) {
    struct Stop {
        int status, line;
        double s, i, afterGo;
    };
    auto run = [](const std::vector<std::string>& lines, bool decoded) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        static int polls;
        polls = 0;
        g_runHooks.readKey = []() { return ++polls == 40 ? 1 : 0; };
        g_runHooks.clauseChecksWanted = [] { return false; };
        auto* p = h.program("MAIN", lines);
        h.run(p);
        Stop stop{h.status, t.curLine, RunHarness::num("S"), RunHarness::num("I"), 0};
        h.go();
        stop.afterGo = RunHarness::num("X");
        return stop;
    };
    const std::vector<std::string> programs[] = {
        {"10 S=0: FOR I=1 TO 1000: GOSUB 100: NEXT I", "20 X=S: END", "100 S=S+I: RETURN"},
        {"10 DEF FNA(Y)=Y+I", "20 S=0: FOR I=1 TO 1000: S=FNA(S): NEXT I", "30 X=S: END"},
    };
    for (const auto& lines : programs) {
        Stop decoded = run(lines, true), general = run(lines, false);
        EXPECT_EQ(decoded.status, RUNSTAT_ATTN) << lines[0];
        EXPECT_EQ(decoded.status, general.status) << lines[0];
        EXPECT_EQ(decoded.line, general.line) << lines[0];
        EXPECT_EQ(decoded.s, general.s) << lines[0];
        EXPECT_EQ(decoded.i, general.i) << lines[0];
        EXPECT_LT(decoded.i, 1000) << lines[0];
        EXPECT_EQ(decoded.afterGo, 500500) << lines[0];
        EXPECT_EQ(decoded.afterGo, general.afterGo) << lines[0];
    }
}

// A break point on the body clause of a DEF line, set while a loop runs
// calls whose bodies run in place (armClauseChecks), stops the run in the
// function where the general way stops it: the calls go the general way
// once the clauses are checked.
TEST(DecodedClauses, BreakPointInAFunctionBodyStopsWhereTheGeneralWayStops) {
    struct Stop {
        int status, line;
        double s, i, y;
        uint64_t inlined;
    };
    static int hits, offset, polls;
    static const LineTableEntry* defLine;
    auto run = [](bool decoded) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        auto* p = h.program("MAIN", {"10 DEF FNA(Y)=Y+I", "20 S=0: FOR I=1 TO 1000: S=FNA(S): NEXT I", "30 END"});
        hits = polls = 0;
        g_runHooks.readKey = []() {
            if (++polls == 30)
                armClauseChecks();
            return 0;
        };
        g_runHooks.clauseChecksWanted = []() { return polls >= 30; };
        defLine = &p->lineptr[RunHarness::lineIndex(p, 10)];
        offset = 0;
        clauseOffset(defLine, 2, offset);
        g_runHooks.checkBreakPoints = [](LineTableEntry* line, int clause) {
            return line == defLine && clause == offset && ++hits == 5;
        };
        uint64_t before = inlinedCallsRunForTest();
        h.run(p);
        return Stop{h.status, t.curLine, RunHarness::num("S"), RunHarness::num("I"), RunHarness::num("Y"),
                    inlinedCallsRunForTest() - before};
    };
    Stop decoded = run(true), general = run(false);
    EXPECT_GT(decoded.inlined, 0u);
    EXPECT_EQ(general.inlined, 0u);
    EXPECT_EQ(decoded.status, RUNSTAT_STEP);
    EXPECT_EQ(decoded.status, general.status);
    EXPECT_EQ(decoded.line, 0);
    EXPECT_EQ(decoded.line, general.line);
    EXPECT_EQ(decoded.s, general.s);
    EXPECT_EQ(decoded.i, general.i);
    EXPECT_EQ(decoded.y, general.y);  // the parameter bound in the call
    EXPECT_GT(decoded.i, 30);
    EXPECT_LT(decoded.i, 1000);
}

// A break point set while the loop runs (armClauseChecks) stops it at the
// clause where the general way stops.
TEST(DecodedClauses, BreakPointStopsALoopWhereTheGeneralWayStops) {
    struct Stop {
        int status, line, clause;
        double s, i;
    };
    static int hits, offset;
    auto run = [](bool decoded) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        auto* p = h.program("MAIN", {"10 S=0: FOR I=1 TO 1000: S=S+I*2: X=X+1: NEXT I", "20 END"});
        hits = 0;
        // The break point: the third clause's 5th pass after the 30th poll.
        static int polls;
        polls = 0;
        g_runHooks.readKey = []() {
            if (++polls == 30)
                armClauseChecks();
            return 0;
        };
        g_runHooks.clauseChecksWanted = []() { return polls >= 30; };
        LineTableEntry* line = &p->lineptr[RunHarness::lineIndex(p, 10)];
        offset = 0;
        clauseOffset(line, 3, offset);
        g_runHooks.checkBreakPoints = [](LineTableEntry*, int clause) { return clause == offset && ++hits == 5; };
        h.run(p);
        return Stop{h.status, t.curLine, offset, RunHarness::num("S"), RunHarness::num("I")};
    };
    Stop decoded = run(true), general = run(false);
    EXPECT_EQ(decoded.status, RUNSTAT_STEP);
    EXPECT_EQ(decoded.status, general.status);
    EXPECT_EQ(decoded.line, general.line);
    EXPECT_EQ(decoded.s, general.s);
    EXPECT_EQ(decoded.i, general.i);
    EXPECT_GT(decoded.i, 30);
    EXPECT_LT(decoded.i, 1000);
}

// A debugger's clause step into a call whose body would run in place stops
// at the body clause of the DEF line, as the general way does.
TEST(DecodedClauses, AClauseStepGoesIntoAFunctionBody) {
    for (bool decoded : {true, false}) {
        RunHarness h;
        bindNumericFunctions();
        g_runSettings.decodedClauses = decoded;
        g_runHooks.clauseChecksWanted = [] { return false; };
        auto* p = h.program("MAIN", {"10 S=FNA(5): X=1", "20 DEF FNA(Y)=Y+1"});
        t.breakMode = STEP_CLAUSE_INTO;
        h.run(p);
        EXPECT_EQ(h.status, RUNSTAT_STEP) << decoded;
        EXPECT_EQ(t.curLine, RunHarness::lineIndex(p, 20)) << decoded;
        EXPECT_EQ(RunHarness::num("Y"), 5) << decoded;  // the parameter bound
        h.go();
        EXPECT_EQ(RunHarness::num("S"), 6) << decoded;
        EXPECT_EQ(RunHarness::num("Y"), 0) << decoded;
    }
}

// The plain numeric built-ins give on numbers what their dispatcher gives
// for the same values on the RPN stack.
TEST(NumericClauses, PlainBuiltinsAgreeWithTheDispatcher) {
    RunHarness h;
    bindNumericFunctions();
    const std::vector<std::pair<int, std::vector<double>>> calls = {
        {100, {-7, 2}}, {100, {7.5, -2}}, {100, {-0.5, 1}}, {100, {5, 0}}, {100, {1e300, 3}}, {99, {-7, 2}},
        {99, {7, -2}}, {96, {3, -1, 2}}, {97, {3, -1, 7, 9}}, {98, {2.5, 0}}, {98, {-1234.5678, -2}},
        {57, {16}}, {57, {-1}}, {53, {0}}, {52, {1000}}, {48, {2.0000004}}, {50, {-2.9999999}}, {51, {-2.25}},
        {49, {-2.7}}, {54, {1}}, {59, {3.14159265358979}}, {60, {90}}};
    for (const auto& [function, args] : calls) {
        double fast = 0;
        int fastError = numericOfNumbers(function, int(args.size()), args.data(), fast);
        // The call looked up once gives the same.
        auto call = plainNumericFunction(function, int(args.size()));
        ASSERT_NE(call, nullptr) << function;
        double direct = 0;
        EXPECT_EQ(call(int(args.size()), args.data(), direct), fastError) << function;
        if (!fastError) {
            EXPECT_EQ(direct, fast) << function;
        }
        resetRunStacks();
        for (double a : args)
            ASSERT_EQ(pushEntry(newNumberTemp(a)), 0);
        int error = callNumericFunction(function, uint8_t(args.size()));
        double general = error ? 0 : *numberPointer(popEntry());
        EXPECT_EQ(fastError, error) << function;
        if (!error) {
            EXPECT_EQ(fast, general) << function;
        }
    }
    double r;
    EXPECT_EQ(numericOfNumbers(18, 1, std::vector<double>{1}.data(), r), -1);  // RND keeps a state
    EXPECT_EQ(numericOfNumbers(32, 1, std::vector<double>{1}.data(), r), -1);  // LEN reads a string
    EXPECT_EQ(plainNumericFunction(18, 1), nullptr);
    EXPECT_EQ(plainNumericFunction(32, 1), nullptr);
    EXPECT_EQ(plainNumericFunction(100, 0), nullptr);
    EXPECT_EQ(plainNumericFunction(100, 64), nullptr);
    EXPECT_EQ(plainNumericFunction(1000, 1), nullptr);
}

}  // namespace

namespace {

// A user-function call takes its definition from the one kept since an
// earlier call of the same DEF line and binds a number passed by value
// directly, and a decoded clause runs a one-line numeric body in place of
// the call while no clause checks are on; with the test switch set every
// call parses its definition anew, binds by the general rules and runs in
// a frame of its own. Both ways must leave the same values, the same error
// and the same stacks, and give the value each case is written for.
struct CallCase {
    const char* name;
    std::vector<std::string> lines;
    double s;       // S after the run
    int error;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

struct CallOutcome {
    int error;
    double x, s, y;
    std::string a;
    int depth;
};

CallOutcome runCalls(const CallCase& c, bool general, bool quiet = false) {
    RunHarness h;
    g_generalFunctionCalls = general;
    if (quiet)
        g_runHooks.clauseChecksWanted = [] { return false; };
    auto* p = h.program("MAIN", c.lines);
    int error = h.run(p);
    CallOutcome o{error, RunHarness::num("X"), RunHarness::num("S"), RunHarness::num("Y"), RunHarness::str("A$"),
                  flowDepth()};
    g_generalFunctionCalls = false;
    return o;
}

class FunctionCallWays : public ::testing::TestWithParam<CallCase> {};

TEST_P(FunctionCallWays, KeptAndGeneralWaysAgree) {
    const CallCase& c = GetParam();
    CallOutcome general = runCalls(c, true, true);
    EXPECT_EQ(runCalls(c, true, false).s, general.s) << c.name;
    // Twice the kept way: the second run finds every definition kept; then
    // twice with the clause checks off, so that bodies may run in place.
    for (int round = 0; round < 4; ++round) {
        CallOutcome kept = runCalls(c, false, round >= 2);
        EXPECT_EQ(kept.error, general.error) << c.name;
        EXPECT_EQ(kept.x, general.x) << c.name;
        EXPECT_EQ(kept.s, general.s) << c.name;
        EXPECT_EQ(kept.y, general.y) << c.name;
        EXPECT_EQ(kept.a, general.a) << c.name;
        EXPECT_EQ(kept.depth, general.depth) << c.name;
    }
    EXPECT_EQ(general.error, c.error) << c.name;
    EXPECT_EQ(general.s, c.s) << c.name;
}

const CallCase kCallCases[] = {
    {"the DEF FN kernel", {"10 DEF FNA(X)=X+1", "20 S=0: FOR I=1 TO 50: S=FNA(S): NEXT I"}, 50, 0},
    {"the caller's value of a parameter comes back", {"10 DEF FNA(X)=X*2", "20 X=5: S=FNA(3)+X"}, 11, 0},
    {"two parameters in order", {"10 DEF FNM(A,B)=A*10+B", "20 S=FNM(1,2)*100+FNM(3,4)"}, 1234, 0},
    {"the same name twice binds the second argument", {"10 DEF FNA(X,X)=X", "20 S=FNA(1,2)"}, 2, 0},
    {"by reference changes the caller's variable",
     {"10 DEF FNI(&V)", "20 V=V*2: FNI=V", "30 FNEND", "40 X=4: S=FNI(X)+X"}, 16, 0},
    {"a local by value leaves the caller's variable",
     {"10 DEF FNI(V)", "20 V=V*2: FNI=V", "30 FNEND", "40 X=4: S=FNI(X)+X"}, 12, 0},
    {"optional parameters are 0", {"10 DEF FNP(A;B)=A+B+1", "20 S=FNP(5)*100+FNP(5,10)"}, 616, 0},
    {"a string function of a string", {"10 DEF FNS$(B$)=B$&\"!\"", "20 A$=FNS$(\"HI\")&FNS$(\"\"): S=LEN(A$)"}, 4, 0},
    {"a string longer than its parameter is 4", {"10 DEF FNS$(B$*3)=B$", "20 S=1: A$=FNS$(\"ABCDEF\")"}, 1, 4},
    {"a string cut to its parameter under ON SOFLOW IGNORE",
     {"10 ON SOFLOW IGNORE", "20 DEF FNS$(B$*3)=B$", "30 A$=FNS$(\"ABCDEF\"): S=LEN(A$)"}, 3, 0},
    {"a number into a string parameter is 304", {"10 DEF FNS$(B$)=B$", "20 S=1: A$=FNS$(7)"}, 1, 304},
    {"a literal by reference is 303", {"10 DEF FNI(&V)=V", "20 S=1: Y=FNI(4)"}, 1, 303},
    {"a missing parameter is 301", {"10 DEF FNA(X,Y)=X+Y", "20 S=1: Y=FNA(4)"}, 1, 301},
    {"too many arguments is 301", {"10 DEF FNA(X)=X", "20 S=1: Y=FNA(4,5)"}, 1, 301},
    {"a dimensioned parameter takes no number", {"10 DIM X(3)", "20 DEF FNA(X)=1", "30 S=1: Y=FNA(2)"}, 1, 304},
    {"recursion binds anew at every level",
     {"10 DEF FNF(N)", "20 IF N<=1 THEN FNF=1 ELSE FNF=N*FNF(N-1)", "30 FNEND", "40 N=7: S=FNF(5)+N"}, 127, 0},
    {"a function calling another", {"10 DEF FNA(X)=X+1", "20 DEF FNB(X)=FNA(X)*FNA(X+1)", "30 S=FNB(2)"}, 12, 0},
    {"an error inside goes to ON ERROR with the DEF line",
     {"10 ON ERROR GOTO 100", "20 DEF FNR(X)=1/X", "30 S=FNR(2)", "40 S=S+FNR(0)", "50 END",
      "100 X=ERR: Y=LINE"}, 0.5, 0},
    {"an error inside stops the run in the call", {"10 DEF FNR(X)=1/X", "20 S=FNR(4): Y=FNR(0)"}, 0.25, 6},
    {"runaway recursion fills the flow stack", {"10 DEF FNR(N)=FNR(N+1)", "20 S=1: Y=FNR(1)"}, 1, 9003},
    {"a one-line call at a full flow stack is 9003",
     {"10 DEF FNA(X)=X+1", "20 DEF FNR(N)", "30 S=FNA(N)", "40 FNR=FNR(N+1)", "50 FNEND", "60 S=1: Y=FNR(1)"}, 100, 9003},
    {"a parameter named as the loop variable", {"10 DEF FNA(I)=I*I", "20 FOR I=1 TO 4: S=S+FNA(I+1): NEXT I"}, 54, 0},
    {"an array as the argument is 304", {"10 DIM V(3)", "20 DEF FNA(X)=X+1", "30 S=FNA(2): Y=FNA(V)"}, 3, 304},
    {"an overflow in the body stops the call", {"10 DEF FNO(X)=X*X", "20 S=FNO(3): Y=FNO(1E200)"}, 9, 6},
};
INSTANTIATE_TEST_SUITE_P(Executor, FunctionCallWays, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A kept definition never outlives its line: a DEF line changed between
// two runs, or another program in the memory of the first, calls the
// definition it has now.
TEST(FunctionCallWays, AChangedDefinitionIsReadAnew) {
    // With the clause checks on and off (decoded clauses run the bodies in
    // place then).
    for (bool quiet : {false, true}) {
        RunHarness h;
        if (quiet)
            g_runHooks.clauseChecksWanted = [] { return false; };
        uint64_t inlined = inlinedCallsRunForTest();
        auto* p = h.program("MAIN", {"10 DEF FNA(X,Y)=X-Y", "20 S=0: FOR I=1 TO 3: S=S+FNA(10,I): NEXT I"});
        ASSERT_EQ(h.run(p), 0);
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), 24);
        // The same body with the parameters the other way round.
        int index = -1;
        ASSERT_EQ(compileSourceLine("10 DEF FNA(Y,X)=X-Y", index), 0);
        ASSERT_EQ(linkProgram(false, false), 1);
        ASSERT_EQ(h.run(p), 0);
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), -24);
        // Another body of the same parameters.
        ASSERT_EQ(compileSourceLine("10 DEF FNA(Y,X)=X*Y+1", index), 0);
        ASSERT_EQ(linkProgram(false, false), 1);
        ASSERT_EQ(h.run(p), 0);
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), 63);
        // A parameter more, optional.
        ASSERT_EQ(compileSourceLine("10 DEF FNA(Y,X;Z)=X-Y+Z*0+100", index), 0);
        ASSERT_EQ(linkProgram(false, false), 1);
        ASSERT_EQ(h.run(p), 0);
        EXPECT_DOUBLE_EQ(RunHarness::num("S"), 276);
        // Programs made one after the other, with their names in another
        // order, so the same dictionary numbers mean other variables.
        for (int round = 0; round < 4; ++round) {
            deleteProgram(p);
            t.curpcb = nullptr;
            bool odd = round % 2;
            p = h.program("MAIN", {odd ? "5 Q=0: P=0" : "5 P=0: Q=0", odd ? "10 DEF FNA(P,Q)=P*10+Q" : "10 DEF FNA(Q,P)=P*10+Q",
                                   "20 S=FNA(1,2)"});
            ASSERT_EQ(h.run(p), 0);
            EXPECT_DOUBLE_EQ(RunHarness::num("S"), odd ? 12 : 21) << round;
        }
        EXPECT_EQ(inlinedCallsRunForTest() > inlined, quiet);
    }
}

// Text comparison orders two texts as a comparison of their bytes one by
// one does (unsigned, the alternate collation mapping each byte when the
// program asks for it; a text that is the start of the other comes first),
// wherever the first difference lies against the words it passes whole.
TEST(TextComparison, OrdersAsTheBytesOneByOne) {
    auto reference = [](const std::string& a, const std::string& b, bool alternate) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            int x = uint8_t(a[i]), y = uint8_t(b[i]);
            if (alternate) {
                x = g_alternateCollation[size_t(x)];
                y = g_alternateCollation[size_t(y)];
            }
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    };
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    std::string base;
    for (int i = 0; i < 40; ++i)
        base += char("09AZaz \x01\x7f\x80\xb0\xff"[i % 12]);
    for (bool alternate : {false, true}) {
        RunHarness h;
        auto* p = h.program("MAIN", {alternate ? "10 OPTION COLLATE ALTERNATE" : "10 REM"});
        ASSERT_EQ(p->optionCollate == 1, alternate);
        ProgramControlBlock* saved = t.curpcb;
        t.curpcb = p;
        for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 24, 40}) {
            std::string a = base.substr(0, size_t(length));
            for (int other : {length - 1, length, length + 1}) {
                if (other < 0 || other > 40)
                    continue;
                std::string b = base.substr(0, size_t(other));
                std::vector<std::string> changed = {b};
                for (int at : {0, 1, 6, 7, 8, 9, 15, 16, 23, 31, 39})
                    for (char c : {'\0', '5', 'b', '\x81', '\xfe'})
                        if (at < other) {
                            std::string d = b;
                            d[size_t(at)] = c;
                            changed.push_back(d);
                        }
                for (const std::string& d : changed) {
                    EXPECT_EQ(sign(compareTexts(a.data(), int(a.size()), d.data(), int(d.size()))),
                              reference(a, d, alternate))
                        << "lengths " << a.size() << "/" << d.size() << (alternate ? " alternate" : "");
                    EXPECT_EQ(sign(compareTexts(d.data(), int(d.size()), a.data(), int(a.size()))),
                              reference(d, a, alternate))
                        << "lengths " << d.size() << "/" << a.size() << (alternate ? " alternate" : "");
                }
            }
        }
        t.curpcb = saved;
    }
}

}  // namespace
