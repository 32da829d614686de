#include "compiler.h"
#include "current_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LinkCase {
    std::vector<const char*> lines;
    int result;
};

int linkLines(const std::vector<const char*>& lines) {
    CurrentProgram program;
    int r = program.compile(lines);
    return r ? r : program.link();
}

TEST(Link, BlockAndReferenceErrors) {
    LinkCase cases[] = {
        {{"10 FOR I=1 TO 2", "20 NEXT I"}, 1},
        {{"10 FOR I=1 TO 2", "20 FOR I=1 TO 3", "30 NEXT I", "40 NEXT I"}, -223},
        {{"10 FOR I=1 TO 2", "20 NEXT J"}, -221},
        {{"10 FOR I=1 TO 2"}, -222},
        {{"10 NEXT I"}, -221},
        {{"10 DO", "20 LOOP"}, 1},
        {{"10 LOOP"}, -1127},
        {{"10 DO"}, -1126},
        {{"10 EXIT DO"}, -1126},
        {{"10 DO WHILE X<3", "20 EXIT DO", "30 LOOP UNTIL X>5"}, 1},
        {{"10 GOTO 100"}, -213},
        {{"10 GOTO 20", "20 END"}, 1},
        // Labels: a reference before or after its definition resolves at
        // link; a missing one is 213, a second definition 1005.
        {{"10 GOTO DONE", "20 DONE: END"}, 1},
        {{"10 LOOP1: X=1", "20 GOTO LOOP1"}, 1},
        {{"10 GOTO NOWHERE"}, -213},
        {{"10 A: X=1", "20 a: X=2"}, -1005},
        {{"10 A: X=1", "20 PRINT: X=2", "30 GOSUB A"}, 1},
        {{"10 OPTION BASE 0", "20 OPTION BASE 1"}, -911},
        {{"10 FNEND"}, -306},
        {{"10 DEF FNA(X)", "20 X=1"}, -310},
        {{"10 FOR I=1 TO 2", "20 DEF FNA(X)", "30 FNEND", "40 NEXT I"}, -1131},
        {{"10 IF X THEN", "20 X=1", "30 ELSE", "40 X=2", "50 END IF"}, 1},
        {{"10 END IF"}, -1125},
        {{"10 IF X THEN", "20 X=1"}, -1124},
        {{"10 IF X=1 THEN 20 ELSE 30", "20 END", "30 END"}, 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(linkLines(c.lines), c.result) << c.lines[0];
}

TEST(Link, LaterLineResolvesForwardReference) {
    auto* pcb = new ProgramControlBlock();
    allocatePCBTables(20, 100, pcb);
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = pcb;
    int index = -1;
    ASSERT_EQ(compileSourceLine("10 GOTO 30", index), 0);
    EXPECT_EQ(linkProgram(false, false), -213);
    ASSERT_EQ(compileSourceLine("30 END", index), 0);
    EXPECT_EQ(linkProgram(false, false), 1);
    // 10 GOTO 30 is 00 AC [target] 40: the target follows the GOTO item.
    EXPECT_EQ(readInt16(pcb->lineptr[0].codePointer + 2), index);
    resetCompileLine();
    t.curpcb = saved;
    delete pcb;
}

TEST(Link, HundredNestedForLoopsLinkAndOneMoreDoesNot) {
    for (int depth : {100, 101}) {
        std::vector<std::string> text;
        for (int i = 0; i < depth; ++i)
            text.push_back(std::to_string(10 + i) + " FOR I" + std::to_string(i) + "=1 TO 2");
        for (int i = depth - 1; i >= 0; --i)
            text.push_back(std::to_string(1000 + (depth - 1 - i)) + " NEXT I" + std::to_string(i));
        std::vector<const char*> lines;
        for (auto& s : text)
            lines.push_back(s.c_str());
        auto* pcb = new ProgramControlBlock();
        allocatePCBTables(300, 400, pcb);
        ProgramControlBlock* saved = t.curpcb;
        t.curpcb = pcb;
        int r = 0;
        for (const char* l : lines) {
            int index;
            r = compileSourceLine(l, index);
            ASSERT_EQ(r, 0) << l;
        }
        EXPECT_EQ(linkProgram(false, false), depth == 100 ? 1 : -9006);
        resetCompileLine();
        t.curpcb = saved;
        delete pcb;
    }
}

}  // namespace
