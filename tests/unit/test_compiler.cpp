#include "compiler.h"
#include "current_program.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A fresh program as the current one for each test.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = std::make_unique<CurrentProgram>();
        ASSERT_TRUE(program->allocated);
        pcb = program->pcb;
    }
    void TearDown() override { program.reset(); }
    int compile(const char* text) { return program->compile(text, &last); }
    std::string code(int lineNumber) {
        LineTableEntry* e = nullptr;
        int i = findProgramLine(lineNumber, pcb, &e);
        return i < 0 ? "missing" : dumpCompiledLine(pcb, i);
    }
    std::unique_ptr<CurrentProgram> program;
    ProgramControlBlock* pcb = nullptr;
    int last = -1;
};

// Compiles one line into a fresh program of its own: the compiler's result,
// and the line's code bytes when it compiled.
std::string compiledInFreshProgram(const char* line, int& result) {
    CurrentProgram program;
    EXPECT_TRUE(program.allocated);
    int index = -1;
    result = program.compile(line, &index);
    return result == 0 && index >= 0 ? dumpCompiledLine(program.pcb, index) : "";
}

// Each line compiled into a fresh program, so dictionary numbers are given
// out from 256 (00 01 little-endian) in order of first use. The bytes are
// derived from the clause model: count byte, operands, operator items, 0x00,
// the statement item and its items, a terminator (an operand-less last item
// takes bit 6 itself), the line's closing 0x40 and one more when needed to
// make the code length odd.
TEST(ClauseBytes, StatementsAndExpressions) {
    struct Case {
        const char* line;
        const char* bytes;
    } cases[] = {
        // X*Y+Z: count 3 (X X Y), multiply with its own operand Z, add, assign.
        {"10 LET X = X*Y+Z", "03 00 01 00 01 01 01 88 02 01 0B 0D 00 41 40"},
        // A line that is not there yet stays an unresolved -1.
        {"10 GOTO 10", "00 AC FF FF 40 40 40"},
        {"10 END", "00 6F 40"},
        {"10 RETURN", "00 61 40"},
        // Print list: marker 20, then one entry (one value, end the line)
        // with the last-entry bit 5.
        {"10 PRINT 1", "01 00 01 00 18 14 21 40 40"},
        // A trailing separator carries bit 5 itself: the line stays open.
        {"10 PRINT A;", "01 00 01 00 18 14 31 40"},
        {"10 PRINT", "00 18 14 20 40"},
        // One semicolon after an item (1 + 16), then the end.
        {"10 PRINT A;B", "02 00 01 01 01 00 18 14 11 21 40 40 40"},
        // Two empty items before commas, two before semicolons.
        {"10 PRINT ,,;;", "00 18 14 08 08 10 30 40"},
        // TAB item before a semicolon: 7 + 16.
        {"10 PRINT TAB(5);A", "02 00 01 01 01 00 18 14 17 21 40 40 40"},
        // Channel item 16 is the clause's last item and its terminator.
        {"10 CLOSE #1:", "01 00 01 00 13 50 40"},
        {"10 CLOSE #1, FREE:", "01 00 01 00 13 10 56 40 40"},
        // File modes as items, EOF (120 -> 56) with its unresolved target.
        {"10 OPEN #1: \"X\", INTERNAL, INPUT, EOF 100", "02 00 01 01 01 00 12 10 19 1A B8 FF FF 40 40"},
        {"10 READ #1, SAME: A", "02 00 01 01 01 00 14 10 66 40 40"},
        // FOR: limit and step are the assignment's operands; two open targets.
        {"10 FOR I=1 TO 2 STEP 3", "02 00 01 01 01 CD 02 02 01 03 01 00 E2 02 FE FF FE FF 40 40 40"},
        {"10 NEXT I", "01 00 01 00 E3 02 FE FF FE FF 40 40 40"},
        // A block ELSE line: a clause of count 0 holding the internal jump.
        {"10 ELSE", "00 A4 FE FF 40"},
        // One-line ELSE: the IF skips 14 bytes to the ELSE part; the jump
        // clause in front of it leaves the line (its own index, 0).
        {"10 IF X THEN Y=1 ELSE Y=2",
         "01 00 01 00 A8 F2 FF 6C 02 01 01 02 01 0D 00 41 00 A4 00 00 40 02 01 01 03 01 0D 00 41 40"},
        // A target element opens the clause: the subscript is pushed and
        // operator 35 takes it (no operator may follow a count of 0).
        {"10 A(1)=1", "01 01 01 23 C1 02 00 01 01 01 0D 00 41"},
        // Substring target: target, start, end, source, operator 14.
        {"10 A$(1:2)=\"X\"", "04 00 01 01 01 02 01 03 01 0E 00 41"},
        // DIM: the declared names as plain operands; DIM ends the clause.
        {"10 DIM B(5),C$(3)*10", "02 00 01 01 01 00 4B"},
        // A call without arguments opening a clause: placeholder 0 and 60.
        {"10 PRINT PI", "01 00 00 3C 22 80"},
        // MAT: target deepest, then the sources; the sub-operation after the
        // statement byte (a copy has none: 42 ends the clause).
        {"10 MAT A=B", "02 00 01 01 01 00 42"},
        {"10 MAT A=B+C", "03 00 01 01 01 02 01 00 02 4B"},
        {"10 MAT A=(2)*B", "03 00 01 01 01 02 01 00 02 48"},
        // B*(x): the scalar goes below the array.
        {"10 MAT A=B*(Y+1)", "03 00 01 02 01 03 01 8B 01 01 00 02 48"},
        {"10 MAT I=DIDX(B)", "02 00 01 01 01 00 02 71"},
        // Redimension: the sizes, operator 36 over the array; alone it ends
        // with sub-operation 36.
        {"10 MAT A(5)", "01 00 01 24 81 01 01 00 02 64"},
        {"10 MAT A(N,2)=B", "02 00 01 01 01 24 C2 02 02 01 03 01 00 42"},
        // LIBRARY: per function its entry and its number (operator 39), the
        // name last so that it lies on top of the pairs.
        {"10 LIBRARY \"LIB\": FNA, FNB", "01 01 01 27 C0 02 01 01 02 01 27 C0 02 02 01 00 01 00 4D"},
        {"10 LIBRARY RELEASE, NOFILES, \"LIB\": FNA", "01 01 01 27 C0 02 01 01 00 01 00 0D 17 70"},
        // DEF LIBRARY: the LIBRARY item (47) right after the DEF item.
        {"10 DEF LIBRARY FNX(Y)", "00 A6 FE FF 2F A7 00 01 39 A7 01 01 40"},
        // ON n GOTO list: GOTO without operand, the targets, then NONE (46).
        {"10 ON X GOTO 10,20 NONE 30", "01 00 01 00 2C C0 02 FF FF FF FF AE FF FF 40"},
        // Constant subscript: operator 37 and its subscript byte.
        {"10 X = A(5)", "01 00 01 25 85 01 01 0D 00 41 40"},
        // One-line DEF: head, assignment to the function, FNEND clause.
        {"10 DEF FNA(X)=X*2",
         "00 A6 FE FF A7 00 01 39 A7 01 01 40 03 00 01 01 01 02 01 08 0D 00 41 00 67 40 40"},
    };
    for (auto& c : cases) {
        int result = -1;
        std::string bytes = compiledInFreshProgram(c.line, result);
        EXPECT_EQ(result, 0) << c.line;
        EXPECT_EQ(bytes.substr(0, std::strlen(c.bytes)), c.bytes) << c.line;
    }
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
        {"10 X = BELL", -1042},         // a character, only in a PRINT list
        {"10 IF NEWPAGE THEN 20", -1042},
        {"10 GOTO ABCDEFGHIJABCDEFGHIJABCDEFGHIJA", -1140},
        {"0 PRINT", -1012},
        {"10 CLOSE #1", -1024},
        {"10 CLOSE #1, FREE", -1026},
        {"10 READ A;B", -860},
        {"10 READ A,B;C", -860},
        {"10 PRINT A B", -1000},
        {"10 LINPUT #1 A$", -1000},
        {"10 LINPUT #1, A$", -1006},
        {"10 NEXT I+1", -1006},
        {"10 GOSUB", -1012},
        {"10 TRACE FOO", -1000},
        {"10 MAT A=B/(2)", -1006},
        {"10 MAT A=(1)*(2)", -1006},
        {"10 MAT A=B*C", -1006},
        {"10 MAT A=B C", -1000},
        {"10 MAT A(1:2)=B", -121},
        {"10 MAT A=B(1)", -121},
        {"10 MAT A", -1006},
        {"10 ON X GOTO NONE 30", -1000},
        // LINPUT takes a string target only: a number is refused here (the
        // run-time 726 is left for forms the compiler cannot see).
        {"10 LINPUT A", -1030},
        {"10 LINPUT #1: A", -1006},
        {"10 ON X GOTO 10 NONE", -1012},
        // INVOKE$ names the component and the method with texts.
        {"10 R$=INVOKE$(5,\"Add\",N)", -1042},
        {"10 R$=INVOKE$(\"3,5\",5,N)", -1042},
        {"10 R$=INVOKE$(\"3,5\",\"Add\")", -1042},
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

// A built-in's array argument may carry MAT before the array's name: the
// call compiles to the very bytes of the bare name. Elsewhere, or before
// anything but a whole array name, MAT stays refused.
TEST(ArrayGroupArguments, MatBeforeAnArrayArgumentCompilesAsTheBareName) {
    struct Pair {
        const char* withMat;
        const char* bare;
    } pairs[] = {
        {"10 C=STR2MAT(\"x,y\",MAT N$,\",\")", "10 C=STR2MAT(\"x,y\",N$,\",\")"},
        {"10 C=MAT2STR(MAT N$,S$)", "10 C=MAT2STR(N$,S$)"},
        {"10 X=SUM(MAT A)", "10 X=SUM(A)"},
        {"10 X=UDIM(MAT A)", "10 X=UDIM(A)"},
        {"10 X=UDIM(MAT A,2)", "10 X=UDIM(A,2)"},
        {"10 X=SUM( MAT A )+1", "10 X=SUM(A)+1"},
        {"10 PRINT SUM(MAT A);UDIM(MAT A)", "10 PRINT SUM(A);UDIM(A)"},
        {"10 MAT I=AIDX(MAT B)", "10 MAT I=AIDX(B)"},
        {"10 MAT I=DIDX(MAT B)", "10 MAT I=DIDX(B)"},
    };
    for (const Pair& p : pairs) {
        int withMat = -1, bare = -1;
        std::string expected = compiledInFreshProgram(p.bare, bare);
        ASSERT_EQ(bare, 0) << p.bare;
        EXPECT_EQ(compiledInFreshProgram(p.withMat, withMat), expected) << p.withMat;
        EXPECT_EQ(withMat, 0) << p.withMat;
    }
    struct Refused {
        const char* line;
        int error;
    } refused[] = {
        {"10 X=SUM(MAT A+1)", -1026},   // MAT names a whole array only
        {"10 X=A(MAT B)", -1026},       // not in a subscript list
        {"10 X=LEN(MAT A)", -1042},     // the argument keeps its type
        {"10 X=SUM(MAT 5)", -1026},
    };
    for (const Refused& r : refused) {
        int result = 0;
        compiledInFreshProgram(r.line, result);
        EXPECT_EQ(result, r.error) << r.line;
    }
}

// READ, REREAD, INPUT and RINPUT lists take whole arrays written with MAT
// (the statements that give values to a list); WRITE, REWRITE and PRINT
// lists take none, and MAT before anything but an array name is refused.
TEST(ArrayGroupArguments, MatInTheListsThatReceiveValuesNamesTheWholeArray) {
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"10 READ #1: MAT A", 0},
        {"10 READ #1, USING 90: X$, MAT A, MAT B$", 0},
        {"10 READ MAT A, B", 0},
        {"10 REREAD #1: MAT A$", 0},
        {"10 INPUT MAT A", 0},
        {"10 RINPUT #0: X, MAT A", 0},
        {"10 READ #1: MAT 5", -1006},
        {"10 READ #1: MAT A+1", -1026},
        {"10 WRITE #1: MAT A", -1026},
        {"10 PRINT MAT A", -1026},
    };
    for (const Case& c : cases) {
        int result = -1;
        compiledInFreshProgram(c.line, result);
        EXPECT_EQ(result, c.error) << c.line;
    }
}

TEST_F(CompilerTest, ConstantSubscriptUsesOperator37) {
    ASSERT_EQ(compile("10 X = A(5)"), 0);
    // X; element-const operator 25, its subscript byte (kind 2, subscript 5), A.
    EXPECT_EQ(code(10), "01 00 01 25 85 01 01 0D 00 41 40");
}

TEST_F(CompilerTest, DimRecordsSizesAndLengths) {
    ASSERT_EQ(compile("10 DIM M(2,3),S$*40,T$(4)*7"), 0);
    DictionaryEntry* m = pcb->dictEntryPointer[DICTIONARY_OFFSET];
    DictionaryEntry* str = pcb->dictEntryPointer[DICTIONARY_OFFSET + 1];
    DictionaryEntry* arr = pcb->dictEntryPointer[DICTIONARY_OFFSET + 2];
    EXPECT_EQ(m->declaredFlags & (DECL_ARRAY | DECL_DIMS_MASK), DECL_ARRAY | 2);
    EXPECT_EQ(m->declaredDims[0], 2);
    EXPECT_EQ(m->declaredDims[1], 3);
    EXPECT_EQ(str->declaredLength, 40);
    EXPECT_EQ(entrySize(str), 132);  // the inline record grew with the length
    EXPECT_EQ(arr->declaredLength, 7);
    EXPECT_EQ(arr->declaredDims[0], 4);
    EXPECT_EQ(compile("20 DIM Y(N)"), -1026);
    EXPECT_EQ(compile("20 DIM Y(1,2,3,4,5,6,7,8)"), -1026);
}

TEST_F(CompilerTest, LibraryFunctionDefinedHereTooIs320) {
    ASSERT_EQ(compile("10 LIBRARY \"LIB\": FNA"), 0);
    ASSERT_EQ(compile("20 DEF FNA(X)=X"), 0);
    EXPECT_EQ(linkProgram(true, false), -320);
    ASSERT_EQ(compile("20 DEF FNB(X)=X"), 0);
    EXPECT_EQ(linkProgram(true, false), 1);
}

TEST_F(CompilerTest, LabelsResolveWhenDefinedAndAfterRenaming) {
    ASSERT_EQ(compile("10 GOTO HERE"), 0);
    EXPECT_EQ(code(10), "00 AC FF FF 40 40 40");
    ASSERT_EQ(compile("20 HERE: X=1"), 0);
    ASSERT_EQ(compile("30 GOTO here"), 0);  // known now: resolved at once
    EXPECT_EQ(code(30), "00 AC 01 00 40 40 40");
    ASSERT_EQ(linkProgram(false, false), 1);
    EXPECT_EQ(code(10), "00 AC 01 00 40 40 40");
    // The label moves to another line: the references follow at the next link.
    ASSERT_EQ(compile("20 X=1"), 0);
    ASSERT_EQ(compile("40 HERE: X=2"), 0);
    ASSERT_EQ(linkProgram(false, false), 1);
    EXPECT_EQ(code(10), "00 AC 03 00 40 40 40");
    EXPECT_EQ(code(30), "00 AC 03 00 40 40 40");
    EXPECT_EQ(compile("50 ABCDEFGHIJABCDEFGHIJABCDEFGHIJA: X=1"), -1140);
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

TEST_F(CompilerTest, GoodLinesCompile) {
    const char* lines[] = {
        "10 PRINT", "20 PRINT #1: A", "30 PRINT USING 100: A", "40 INPUT A", "50 INPUT #1: A, B",
        "60 LINPUT A$", "70 LINPUT #1: A$", "80 CLOSE #1, WAIT=5, FREE:", "90 READ A,B",
        "100 READ #1, USING 100: A, B", "110 READ #1, KEY=K$: A, B EOF 900", "120 RESTORE", "130 RESTORE 10",
        "140 RESTORE #1, KEY=K$:", "150 DELETE #1, REC=5:", "160 REWRITE #1, KEY=K$: A", "170 WRITE #1: A, B",
        "180 DISPLAY MENU: A$, B$, C$", "190 TRACE OFF", "200 CONTINUE", "210 PRINT FIELDS \"1,1,C 10\": A$",
        "220 OPEN #1: \"X\", INTERNAL, INPUT, KEYED, EOF 100", "230 PRINT TAB(5);A,,B;",
        // A component method's argument: texts or numbers, one or an array.
        "240 R$=INVOKE$(\"3,5\",\"Sort\",V$)", "250 R$=INVOKE$(\"3,5\",\"Add\",N)",
        "260 R$=INVOKE$(\"3,5\",\"Add\",MAT N)", "270 R$=INVOKE$(\"3,5\",\"Add\",5)",
    };
    for (const char* l : lines)
        EXPECT_EQ(compile(l), 0) << l;
}

TEST_F(CompilerTest, ErrorTrapNeedsALineNumber) {
    EXPECT_EQ(compile("OPEN #1: \"X\", INTERNAL, INPUT, KEYED, EOF 100"), -1002);
}

TEST_F(CompilerTest, StatementsPastTheCodeLimitGive1050) {
    // "X=1" is 00 01 [X] [1] 0D 00 41 after the first statement: 7 bytes per
    // statement, the first one 8 (its count byte holds two operands: 02).
    // Count how many statements fit in the 250-byte accumulator and check
    // that one more is refused.
    std::string line = "10 X=1";
    int fits = 0;
    for (int i = 0; i < 80; ++i) {
        std::string next = line + ":X=1";
        if (compile(next.c_str()) != 0) {
            EXPECT_EQ(compile(next.c_str()), -1050);
            fits = i;
            break;
        }
        line = next;
    }
    EXPECT_GT(fits, 20);
    LineTableEntry* e = nullptr;
    int i = findProgramLine(10, pcb, &e);
    ASSERT_GE(i, 0);
    EXPECT_LE(e->codeLength(), 255);
    EXPECT_EQ(e->codeLength() % 2, 1);
}

TEST(LineStorage, The32000thLineFitsAndOneMoreIs920) {
    auto* pcb = new ProgramControlBlock();
    ASSERT_TRUE(allocatePCBTables(200, 100, pcb));
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = pcb;
    int index = -1;
    int r = 0;
    for (int n = 1; n <= 32000 && r == 0; ++n)
        r = compileSourceLine((std::to_string(n) + " END").c_str(), index);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(compileSourceLine("32001 END", index), -920);
    resetCompileLine();
    t.curpcb = saved;
    delete pcb;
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

namespace {

// The line found by a walk of the chain, as findProgramLine answers.
int walkFind(ProgramControlBlock* pcb, int number, LineTableEntry** entry) {
    int previous = -1;
    for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next()) {
        if (pcb->lineptr[i].number() == number) {
            *entry = &pcb->lineptr[i];
            return i;
        }
        if (pcb->lineptr[i].number() > number)
            break;
        previous = i;
    }
    *entry = previous >= 0 ? &pcb->lineptr[previous] : nullptr;
    return previous >= 0 ? ~previous : -1;
}

// Line searches go through the program index: after lines are stored in any
// order, replaced and deleted, every number answers as a walk of the chain
// does (the line, or the line before it with its entry, index 0 included).
TEST_F(CompilerTest, LineSearchesAgreeWithTheChain) {
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 600; ++round) {
        int number = int(next() % 200) + 1;
        std::string line = std::to_string(number) + (next() % 4 == 0 ? "" : " X=" + std::to_string(round));
        if (line.find(' ') == std::string::npos) {
            ASSERT_EQ(deleteProgramLine(pcb, number), 0);
        } else {
            ASSERT_EQ(compile(line.c_str()), 0) << line;
        }
        if (round % 50 == 0) {
            ASSERT_EQ(compile("X=1"), 0);  // an immediate line takes an entry of its own
        }
        for (int n = 1; n <= 201; n += 1 + int(next() % 7)) {
            LineTableEntry* got = nullptr;
            LineTableEntry* want = nullptr;
            ASSERT_EQ(findProgramLine(n, pcb, &got), walkFind(pcb, n, &want)) << n << " in round " << round;
            ASSERT_EQ(got, want) << n;
        }
    }
    // Numbers changed behind the index's back (as RENUM does) are found anew.
    for (int i = pcb->startLine, k = 1; i >= 0; i = pcb->lineptr[i].next(), ++k)
        pcb->lineptr[i].lineNumber = (pcb->lineptr[i].lineNumber & ~LINE_NUMBER_MASK) | uint32_t(k * 1000);
    LineTableEntry* entry = nullptr;
    EXPECT_EQ(findProgramLine(3000, pcb, &entry), walkFind(pcb, 3000, &entry));
    EXPECT_EQ(findProgramLine(2500, pcb, &entry), walkFind(pcb, 2500, &entry));
}

// Names and literals are found through the index: a removed entry is gone,
// its number is given out again, and a name or literal installed there is
// found.
TEST_F(CompilerTest, DictionarySearchesFollowRemovalsAndReuse) {
    ASSERT_EQ(compile("10 A=1.5 : B$=\"text\" : C=2.5"), 0);
    int a = findDictName(pcb, "a", 1);
    int b = findDictName(pcb, "B$", 2);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    int number = 0;
    DictionaryEntry* e = nullptr;
    ASSERT_TRUE(findDictEntry(false, nullptr, 0, false, nullptr, 0, number, e, 1.5));
    int literal = number;
    ASSERT_TRUE(findDictEntry(false, nullptr, 0, true, "text", 4, number, e, 0));
    removeDictEntry(pcb, a);
    removeDictEntry(pcb, literal);
    EXPECT_EQ(findDictName(pcb, "A", 1), 0);
    EXPECT_FALSE(findDictEntry(false, nullptr, 0, false, nullptr, 0, number, e, 1.5));
    EXPECT_EQ(findDictName(pcb, "B$", 2), b);
    // The freed numbers come back, lowest first, for a new name and a new literal.
    ASSERT_EQ(compile("20 D=7.25"), 0);
    int d = findDictName(pcb, "D", 1);
    EXPECT_EQ(d, std::min(a, literal));
    ASSERT_TRUE(findDictEntry(false, nullptr, 0, false, nullptr, 0, number, e, 7.25));
    EXPECT_EQ(number, std::max(a, literal));
    // Entries put into the arrays directly (as an image load does) are seen.
    dropProgramIndex(pcb);
    EXPECT_EQ(findDictName(pcb, "D", 1), d);
    EXPECT_EQ(findDictName(pcb, "c", 1), findDictName(pcb, "C", 1));
}

}  // namespace
