#include "basic.h"

#include "run_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProgramModel, EntrySizes) {
    struct Case {
        uint8_t flags;
        uint8_t declaredFlags;
        int declaredLength;
        int size;
    } cases[] = {
        {0, 0, 0, 88},                  // number
        {ENTRY_STRING, 0, 30, 124},     // 30 + 92 rounded up to 4
        {ENTRY_STRING, 0, 18, 112},     // default string length: 110 -> 112
        {ENTRY_STRING, 0x08, 30, 88},   // value held separately
    };
    for (auto& c : cases) {
        DictionaryEntry e{};
        e.flags = c.flags;
        e.declaredFlags = c.declaredFlags;
        e.declaredLength = e.maxLength = c.declaredLength;
        EXPECT_EQ(entrySize(&e), c.size) << int(c.flags) << " " << c.declaredLength;
    }
}

TEST(ProgramModel, StringArrayValueBlock) {
    DictionaryEntry e{};
    e.flags = ENTRY_STRING | 1;
    e.declaredLength = e.maxLength = 20;
    e.dims[0] = e.declaredDims[0] = 10;
    void* data = nullptr;
    int elementSize = 0, count = 0;
    getEntryStorage(&e, data, elementSize, count);
    EXPECT_EQ(elementSize * count, 240);
}

// A fresh program counts array elements from 1: element 0 is out of range
// until OPTION BASE 0.
TEST(ProgramModel, FreshProgramsCountArrayElementsFromOne) {
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"10 DIM A(3)", "20 A(0)=1"}, 120},
        {{"10 DIM A(3)", "20 A(3)=1"}, 0},
        {{"10 OPTION BASE 0", "20 DIM A(3)", "30 A(0)=1"}, 0},
    };
    for (const auto& [lines, error] : cases) {
        RunHarness h;
        EXPECT_EQ(h.run(h.program("MAIN", lines)), error) << lines.back();
    }
}

TEST(ProgramModel, WalkersStepOverClauses) {
    // Clause 1: count 2, two operands, an operator with one operand, 0x00,
    // LET as terminator. Clause 2: count 0, GOTO with its target, 0x40.
    // Clause 3: count 0, END as terminator. Then the line's end.
    const uint8_t code[] = {0x02, 0x00, 0x01, 0x01, 0x01, 0x88, 0x02, 0x01, 0x0D, 0x00, 0x41,
                            0x00, 0xAC, 0x05, 0x00, 0x40,
                            0x00, 0x6F,
                            0x40};
    EXPECT_EQ(skipClause(code), code + 10);
    EXPECT_EQ(skipOperators(code + 10), code + 11);
    EXPECT_EQ(skipClause(code + 11), code + 12);
    EXPECT_EQ(operandCount(code + 12), 1);
    EXPECT_EQ(skipOperators(code + 12), code + 16);
    EXPECT_EQ(skipOperators(skipClause(code + 16)), code + 18);
    const uint8_t list[] = {0xC5, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(operandCount(list), 3);
    EXPECT_EQ(operandCount(code + 9), 0);

    uint8_t block[64] = {};
    std::memcpy(block + 1, code, sizeof code);
    block[0] = uint8_t(sizeof code);
    LineTableEntry line{};
    line.codePointer = block + 1;
    int offset = -1;
    EXPECT_EQ(clauseOffset(&line, 1, offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(clauseOffset(&line, 3, offset), 0);
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(clauseOffset(&line, 4, offset), 432);
    EXPECT_EQ(clauseNumberAt(0, &line), 1);
    EXPECT_EQ(clauseNumberAt(12, &line), 2);
    EXPECT_EQ(clauseNumberAt(17, &line), 3);
}

}  // namespace
