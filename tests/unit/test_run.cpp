// Executor behaviours: small programs run through the harness, one per
// behaviour, with the values or the error they must leave.
#include "lmexe.h"
#include "numfunct.h"
#include "run_harness.h"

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

// A clause of numbers runs on its own stack; with an RPN stack too small
// for that stack every clause goes the general way. Both ways must leave
// the same values and the same errors.
struct ClauseCase {
    const char* name;
    std::vector<std::string> lines;
};
void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }

class NumericClauses : public ::testing::TestWithParam<ClauseCase> {};

struct Outcome {
    int error;
    double x, s;
};

Outcome runClauses(const ClauseCase& c, bool general) {
    RunHarness h;
    bindNumericFunctions();
    if (general) {
        g_stacks.rpnSize = 12;
        allocateRunStacks();
    }
    auto* p = h.program("MAIN", c.lines);
    Outcome o{h.run(p), RunHarness::num("X"), RunHarness::num("S")};
    g_stacks.rpnSize = RPNSTACK_DEFAULT;
    return o;
}

TEST_P(NumericClauses, FastAndGeneralWaysAgree) {
    const ClauseCase& c = GetParam();
    Outcome fast = runClauses(c, false);
    Outcome general = runClauses(c, true);
    EXPECT_EQ(fast.error, general.error) << c.name;
    EXPECT_EQ(fast.x, general.x) << c.name;
    EXPECT_EQ(fast.s, general.s) << c.name;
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
    {"an element as the target and as an operand", {"10 B(2)=3: B(3)=B(2)*2", "20 X=B(3)+B(2)"}},
    {"an IF condition with AND", {"10 A=2", "20 IF A>1 AND A<3 THEN X=1 ELSE X=2"}},
    {"a condition decided by its first part", {"10 A=0", "20 IF A AND 1/A THEN X=1 ELSE X=5"}},
    {"division by zero stops the clause", {"10 X=1: S=2", "20 X=X/(S-2): S=9"}},
    {"multiplication overflow", {"10 A=1E200", "20 X=2", "30 X=A*A"}},
    {"addition overflow", {"10 A=9E307", "20 X=2", "30 X=A+A"}},
    {"a plain built-in's error", {"10 X=1", "20 X=SQR(X-2)"}},
};
INSTANTIATE_TEST_SUITE_P(Executor, NumericClauses, ::testing::ValuesIn(kClauses),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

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
}

}  // namespace

namespace {

// A user-function call takes its definition from the one kept since an
// earlier call of the same DEF line and binds a number passed by value
// directly; with the test switch set every call parses its definition
// anew and binds by the general rules. Both ways must leave the same
// values, the same error and the same stacks, and give the value each case
// is written for.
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

CallOutcome runCalls(const CallCase& c, bool general) {
    RunHarness h;
    g_generalFunctionCalls = general;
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
    CallOutcome general = runCalls(c, true);
    // Twice the kept way: the second run finds every definition kept.
    for (int round = 0; round < 2; ++round) {
        CallOutcome kept = runCalls(c, false);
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
};
INSTANTIATE_TEST_SUITE_P(Executor, FunctionCallWays, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A kept definition never outlives its line: a DEF line changed between
// two runs, or another program in the memory of the first, calls the
// definition it has now.
TEST(FunctionCallWays, AChangedDefinitionIsReadAnew) {
    RunHarness h;
    auto* p = h.program("MAIN", {"10 DEF FNA(X,Y)=X-Y", "20 S=0: FOR I=1 TO 3: S=S+FNA(10,I): NEXT I"});
    ASSERT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("S"), 24);
    // The same body with the parameters the other way round.
    int index = -1;
    ASSERT_EQ(compileSourceLine("10 DEF FNA(Y,X)=X-Y", index), 0);
    ASSERT_EQ(linkProgram(false, false), 1);
    ASSERT_EQ(h.run(p), 0);
    EXPECT_DOUBLE_EQ(RunHarness::num("S"), -24);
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
}

}  // namespace
