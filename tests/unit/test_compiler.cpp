#include "compiler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fresh program as the current one for each test.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pcb = new ProgramControlBlock();
        ASSERT_TRUE(allocatePCBTables(20, 100, pcb));
        saved = t.curpcb;
        t.curpcb = pcb;
    }
    void TearDown() override {
        resetCompileLine();
        t.curpcb = saved;
        delete pcb;
    }
    int compile(const char* text) {
        int index = -1;
        int r = compileSourceLine(text, index);
        last = index;
        return r;
    }
    std::string code(int lineNumber) {
        LineTableEntry* e = nullptr;
        int i = findProgramLine(lineNumber, pcb, &e);
        return i < 0 ? "missing" : dumpCompiledLine(pcb, i);
    }
    ProgramControlBlock* pcb = nullptr;
    ProgramControlBlock* saved = nullptr;
    int last = -1;
};

TEST_F(CompilerTest, ClauseBytesOfStatements) {
    // Dictionary numbers are given out in order of first use from 256 (01 00 little-endian = 256).
    struct Case {
        const char* line;
        const char* bytes;
    } cases[] = {
        // X*Y+Z: count 2, X, Y, multiply with operand Z, add, end; LET as terminator.
        {"10 LET X = X*Y+Z", ""},
        {"20 GOTO 10", "00 AC 00 00 40 40 40"},
        {"30 END", "00 6F 40"},
        {"40 RETURN", "00 61 40"},
    };
    for (auto& c : cases) {
        ASSERT_EQ(compile(c.line), 0) << c.line;
    }
    EXPECT_EQ(code(20), cases[1].bytes);
    EXPECT_EQ(code(30), cases[2].bytes);
    EXPECT_EQ(code(40), cases[3].bytes);
}

TEST_F(CompilerTest, ExpressionOrderFollowsPrecedence) {
    ASSERT_EQ(compile("10 A = B*C+D"), 0);
    // A B pushed, '=' waits; '*' binds B,C; '+' D; then the assignment.
    EXPECT_EQ(code(10), "03 00 01 01 01 02 01 88 03 01 0B 0D 00 41 40");
}

TEST_F(CompilerTest, BadLinesGiveTheirErrors) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"10 GOTO 0", -1012},
        {"10 GOTO 100000", -1012},
        {"10 FOR I TO 10", -1006},
        {"10 DEF FNA(X;Y;Z)", -860},
        {"10 OPTION BASE 2", -1006},
        {"10 OPTION PRTZO 0", -1006},
        {"10 OPTION COLLATE FOO", -1022},
        {"10 FROB X", -1022},
        {"10 X = (1", -1020},
        {"10 X = LEN(5)", -1042},
        {"10 X = MOD(5)", -1042},
        {"10 GOTO ABCDEFGHIJABCDEFGHIJABCDEFGHIJA", -1140},
        {"0 PRINT", -1012},
    };
    for (auto& c : cases)
        EXPECT_EQ(compile(c.line), c.error) << c.line;
}

TEST_F(CompilerTest, LiteralsAreSharedAndMinusBindsToNumbers) {
    ASSERT_EQ(compile("10 X = 5 + 5"), 0);
    // One dictionary constant for both fives.
    EXPECT_EQ(pcb->dictcnt, 2);
    ASSERT_EQ(compile("20 Y = -5"), 0);
    EXPECT_EQ(pcb->dictcnt, 4);  // Y and the constant -5
}

TEST_F(CompilerTest, ConstantSubscriptUsesOperator37) {
    ASSERT_EQ(compile("10 X = A(5)"), 0);
    // X; element-const operator 25, its subscript byte (kind 2, subscript 5), A.
    EXPECT_EQ(code(10), "01 00 01 25 85 01 01 0D 00 41 40");
}

TEST_F(CompilerTest, ImmediateLineIsNotChained) {
    ASSERT_EQ(compile("X = 1"), 0);
    EXPECT_EQ(pcb->startLine, LINE_END);
    EXPECT_EQ(pcb->lineptr[last].next(), LINE_IMMEDIATE);
}

TEST_F(CompilerTest, LinesStayInNumberOrderAndReplace) {
    ASSERT_EQ(compile("30 X=3"), 0);
    ASSERT_EQ(compile("10 X=1"), 0);
    ASSERT_EQ(compile("20 X=2"), 0);
    ASSERT_EQ(compile("20 X=22"), 0);
    std::vector<int> order;
    for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
        order.push_back(pcb->lineptr[i].number());
    EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
    ASSERT_EQ(compile("20"), 0);  // deletes the line
    order.clear();
    for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
        order.push_back(pcb->lineptr[i].number());
    EXPECT_EQ(order, (std::vector<int>{10, 30}));
}

TEST_F(CompilerTest, TooLongLineIsRefused) {
    std::string line = "10 X=1";
    for (int i = 0; i < 60; ++i)
        line += ":X=1";
    EXPECT_EQ(compile(line.c_str()), -1050);
}

TEST_F(CompilerTest, OptionSetsProgramOptionsWhenLinked) {
    ASSERT_EQ(compile("10 OPTION BASE 0, PRTZO 30, COLLATE ALTERNATE"), 0);
    EXPECT_FALSE(pcb->isLinked());
    ASSERT_EQ(linkProgram(false, false), 1);
    EXPECT_EQ(pcb->optionBase, 0);
    EXPECT_EQ(pcb->printZoneWidth, 30);
    EXPECT_EQ(pcb->optionCollate, 1);
}

TEST_F(CompilerTest, OneLineDefGetsItsOwnFnend) {
    ASSERT_EQ(compile("10 DEF FNA(X)=X*2"), 0);
    ASSERT_EQ(linkProgram(false, false), 1);
}

TEST_F(CompilerTest, FuzzRegressionsDoNotCrash) {
    const char* lines[] = {"10 IF", "10 FOR", "10 ON", "10 DEF", "10 PRINT ,,;;", "10 X=((((", "10 ELSE",
                           "10 IF X THEN ELSE", "10 MAT", "10 DATA \"", "10 OPEN #1: \"X\", INTERNAL, INPUT, KEYED"};
    for (const char* l : lines) {
        int r = compile(l);
        EXPECT_LE(r, 0) << l;
    }
}

}  // namespace
