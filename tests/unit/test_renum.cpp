#include "renum.h"

#include "compiler.h"
#include "current_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<const char*> kProgram = {
    "10 GOTO 30",
    "20 GOSUB 50",
    "30 ON X GOTO 10,50",
    "40 IF X=1 THEN 20",
    "50 READ #1, KEY=K$: A EOF 10",
    "60 L50=1:RETURN",
};

struct Program : CurrentProgram {
    Program() {
        for (const char* l : kProgram) EXPECT_EQ(compile(l), 0) << l;
        resetCompileLine();
        EXPECT_EQ(link(), 1);
    }
};

CompiledLine* blockOf(const LineTableEntry& e) {
    return reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
}

// The marked words of a line's display text: "#n" for a line-number
// reference, "@name" for a label (a label that starts the line comes first).
std::vector<std::string> marks(const LineTableEntry& e) {
    std::vector<std::string> out;
    CompiledLine* b = blockOf(e);
    const uint8_t* d = b->displayText();
    int n = b->displayLength();
    for (int k = 0; k < n;) {
        uint8_t m = d[k];
        if (m == 1 || m == 2 || m == 7) {
            k += 2;
        } else if (m >= 3 && m <= 6) {
            std::string word(reinterpret_cast<const char*>(d + k + 2), d[k + 1]);
            if (m == 3)
                out.push_back("#" + word);
            if (m == 4)
                out.push_back("@" + word);
            k += 2 + d[k + 1];
        } else {
            ++k;
        }
    }
    return out;
}

struct Line {
    int number;
    std::vector<std::string> marks;
    bool operator==(const Line&) const = default;
};

std::vector<Line> listing(ProgramControlBlock* pcb) {
    std::vector<Line> out;
    for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
        out.push_back({pcb->lineptr[i].number(), marks(pcb->lineptr[i])});
    return out;
}

std::string codes(ProgramControlBlock* pcb) {
    std::string out;
    for (int i = 0; i < pcb->m_lineCount; ++i)
        out.append(reinterpret_cast<const char*>(pcb->lineptr[i].codePointer), size_t(pcb->lineptr[i].codeLength()));
    return out;
}

void PrintTo(const Line& l, std::ostream* os) {
    *os << l.number << ":";
    for (auto& m : l.marks)
        *os << " " << m;
}

TEST(Renum, MovesLinesAndEveryReference) {
    struct Case {
        const char* arguments;
        std::vector<Line> expected;
    } cases[] = {
        {"",
         {{10, {"#30"}}, {20, {"#50"}}, {30, {"#10", "#50"}}, {40, {"#20"}}, {50, {"#10"}}, {60, {}}}},
        {"1000,5",
         {{1000, {"#1010"}}, {1005, {"#1020"}}, {1010, {"#1000", "#1020"}}, {1015, {"#1005"}},
          {1020, {"#1000"}}, {1025, {}}}},
        // A block moved behind the program ...
        {"100,5 20-30",
         {{10, {"#105"}}, {40, {"#100"}}, {50, {"#10"}}, {60, {}}, {100, {"#50"}}, {105, {"#10", "#50"}}}},
        // ... and forward between two lines.
        {"25 1 40-50",
         {{10, {"#30"}}, {20, {"#26"}}, {25, {"#20"}}, {26, {"#10"}}, {30, {"#10", "#26"}}, {60, {}}}},
        {"LABELS_ONLY",
         {{10, {"@L10", "@L30"}}, {20, {"@L20", "@L50X0"}}, {30, {"@L30", "@L10", "@L50X0"}},
          {40, {"@L20"}}, {50, {"@L50X0", "@L10"}}, {60, {}}}},
    };
    for (const Case& c : cases) {
        Program p;
        std::string before = codes(p.pcb);
        int position = -1;
        ASSERT_EQ(renumCommand(c.arguments, position), 0) << c.arguments;
        EXPECT_EQ(listing(p.pcb), c.expected) << c.arguments;
        // Clause code keeps its line indexes: the targets are the same lines.
        EXPECT_EQ(codes(p.pcb), before) << c.arguments;
        EXPECT_FALSE(p.pcb->isLinked());
        EXPECT_EQ(linkProgram(false, false), 1) << c.arguments;
        EXPECT_EQ(codes(p.pcb), before) << c.arguments;
    }
}

TEST(Renum, CodeTargetsFollowTheirLines) {
    Program p;
    int position = -1;
    ASSERT_EQ(renumCommand("1000,5", position), 0);
    // 10 GOTO 30 is 00 AC [target] 40; its target is now line 1010.
    int first = findProgramLine(1000, p.pcb, nullptr);
    ASSERT_GE(first, 0);
    int target = readInt16(p.pcb->lineptr[first].codePointer + 2);
    EXPECT_EQ(p.pcb->lineptr[target].number(), 1010);
}

TEST(Renum, ErrorsLeaveTheProgramAlone) {
    struct Case {
        const char* arguments;
        int error;
    } cases[] = {
        {"99990,10", 2020},      // the last number would pass 99999
        {"35,10 20-30", 2020},   // stays in place but reaches line 40
        {"55,10 10-20", 2020},   // moved behind 50, would reach 60
        {"LABELS_ONLY 10", 1006},
        {"10 LABELS_ONLY", 1006},
        {"30-20", 2003},
        {"70-80", 2003},         // no line in the range
        {"X", 1006},
        {"0", 2020},
        {"100000", 2020},
        {"10,10,10", 1006},
        {"20-30 100", 1006},
        {"20-30 40-50", 1006},
    };
    for (const Case& c : cases) {
        Program p;
        std::vector<Line> before = listing(p.pcb);
        int position = -1;
        EXPECT_EQ(renumCommand(c.arguments, position), c.error) << c.arguments;
        EXPECT_EQ(listing(p.pcb), before) << c.arguments;
    }
}

TEST(Renum, ProgramStateErrors) {
    Program p;
    RenumOptions options;
    p.pcb->programLevel = 37;
    EXPECT_EQ(renumberProgram(p.pcb, options), 2240);
    p.pcb->programLevel = PROGRAM_LEVEL_CURRENT;
    t.running = true;
    EXPECT_EQ(renumberProgram(p.pcb, options), 2108);
    t.running = false;
    ProgramControlBlock empty;
    allocatePCBTables(2, 2, &empty);
    EXPECT_EQ(renumberProgram(&empty, options), 2005);
    // An unresolved reference stops RENUM with the link error.
    int index = -1;
    ASSERT_EQ(compileSourceLine("70 GOTO 999", index), 0);
    resetCompileLine();
    EXPECT_EQ(renumberProgram(p.pcb, options), 213);
}

TEST(Auto, OffersNumbersUntilEnded) {
    ASSERT_EQ(autoCommand("100,5"), 0);
    char prompt[8];
    ASSERT_TRUE(autoPrompt(prompt));
    EXPECT_STREQ(prompt, "00100");
    EXPECT_TRUE(autoLineEntered(100, false));
    ASSERT_TRUE(autoPrompt(prompt));
    EXPECT_STREQ(prompt, "00105");
    autoLineFailed();  // line 100 did not compile: it is offered again
    ASSERT_TRUE(autoPrompt(prompt));
    EXPECT_STREQ(prompt, "00100");
    EXPECT_TRUE(autoLineEntered(100, false));
    EXPECT_FALSE(autoLineEntered(105, true));  // only the number: AUTO ends
    EXPECT_FALSE(autoPrompt(prompt));

    ASSERT_EQ(autoCommand(""), 0);
    EXPECT_EQ(g_autoState.next, 10);
    EXPECT_EQ(g_autoState.increment, 10);
    EXPECT_TRUE(autoLineEntered(20, false));  // another number ends AUTO
    EXPECT_EQ(g_autoState.next, 0);

    ASSERT_EQ(autoCommand("99995 10"), 0);
    EXPECT_TRUE(autoLineEntered(99995, false));
    EXPECT_FALSE(autoPrompt(prompt));         // past 99999

    for (const char* bad : {"X", "100000", "1,2,3", "10,0", ",5"})
        EXPECT_EQ(autoCommand(bad), 1006) << bad;
    autoEnd();
}

}  // namespace
