// The block protocol's pieces: block bytes, the block reader and its length
// limits, and the texts of ids, states and the state word.
#include "lumora/LMDebugClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace inkora;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

TEST(DebugBlocks, CommandAndForceBreakBytes) {
    EXPECT_EQ(ForceBreakBlock(), bytes({0, 0, 0, 8, 0, 0, 0, 1}));
    EXPECT_EQ(CommandBlock("CLEAR ALL"), bytes({0, 0, 0, 17, 0, 0, 0, 2}) + "CLEAR ALL");
    EXPECT_EQ(IntToBigEndianStr(-2), bytes({0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(TrimText(" \t CLEAR ALL \r\n"), "CLEAR ALL");
    EXPECT_EQ(StatusCommand(STATUS_FILES), "status FILES >debug:262");
    EXPECT_EQ(StatusCommand(STATUS_GENERAL), "status >debug:262");
}

TEST(DebugBlocks, ReaderCutsBlocksArrivingInPieces) {
    std::string stream = IntToBigEndianStr(16) + IntToBigEndianStr(ENTER_INPUT_MODE) + IntToBigEndianStr(14) +
                         IntToBigEndianStr(61) + IntToBigEndianStr(4) +  // a bare length word
                         IntToBigEndianStr(15) + IntToBigEndianStr(DEBUGGER_FILE_DATA) + IntToBigEndianStr(262) + "abc";
    TDebugBlockReader reader;
    std::vector<TDebugBlock> blocks;
    for (char c : stream) {  // one byte at a time
        reader.Push(&c, 1);
        while (std::optional<TDebugBlock> b = reader.Next()) blocks.push_back(*b);
    }
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].Id, ENTER_INPUT_MODE);
    EXPECT_EQ(blocks[0].IntAt(0), 14);
    EXPECT_EQ(blocks[0].IntAt(1), 61);
    EXPECT_EQ(blocks[0].IntAt(2), 0);  // beyond the payload
    EXPECT_EQ(blocks[1].IntAt(0), 262);
    EXPECT_EQ(blocks[1].TextFrom(4), "abc");
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.Buffered(), 0u);
}

TEST(DebugBlocks, BadLengthsFailTheReaderWithoutWaitingForABody) {
    for (int32_t length : {-1, 0, 3, 5, 7, MAX_DEBUG_BLOCK + 1, INT32_MAX, INT32_MIN}) {
        TDebugBlockReader reader;
        std::string head = IntToBigEndianStr(length) + IntToBigEndianStr(ENTER_INPUT_MODE);
        reader.Push(head.data(), head.size());
        EXPECT_FALSE(reader.Next().has_value()) << length;
        EXPECT_TRUE(reader.Failed()) << length;
        EXPECT_EQ(reader.FailedLength(), length);
        EXPECT_EQ(reader.Buffered(), 0u) << "nothing kept for " << length;
        reader.Push(head.data(), head.size());
        EXPECT_FALSE(reader.Next().has_value()) << "a failed reader stays failed";
    }
    TDebugBlockReader largest;
    std::string block = IntToBigEndianStr(MAX_DEBUG_BLOCK) + IntToBigEndianStr(DEBUGGER_FILE_DATA) +
                        std::string(size_t(MAX_DEBUG_BLOCK - 8), 'x');
    largest.Push(block.data(), block.size());
    ASSERT_TRUE(largest.Next().has_value());
}

TEST(DebugTexts, StatesIdsAndFlags) {
    struct Case {
        TDebugStateFlags flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {3, " ActiveSession, UserInput"},
        {Flag(dsEvalCondition) | Flag(dsListSource) | Flag(dsSyntaxCheckDone) | Flag(dsBreakPending), ""},
        {Flag(dsGetCurrentDrive) | Flag(dsSyntaxCheck) | Flag(dsEvalModValue), " EvalModValue, GetCurrentDrive, SyntaxCheck"},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugStatusFlagsText(c.flags), c.text) << c.flags;
    EXPECT_EQ(DebugStateText(14), "Ready");
    EXPECT_EQ(DebugStateText(0), "(unknown)");
    EXPECT_EQ(DebugStateText(15), "Unknown State Index");
    EXPECT_EQ(DebugStateText(-1), "Unknown State Index");
    EXPECT_EQ(DebugCommandText(102), "Enter Input Mode");
    EXPECT_EQ(DebugCommandText(200), "Terminate Connection");
    EXPECT_EQ(DebugCommandText(7), "Unknown CMD ID: 7");
}

TEST(DebugTexts, ErrorCodeTextReadsPaddedKeys) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("errcodes-" + std::to_string(::getpid()));
    std::ofstream(file) << "[codes]\r\n0061=Variable not dimensioned\r\n4272=Key not found\r\n";
    EXPECT_EQ(ErrorCodeTextFrom(file.string(), 61), "Variable not dimensioned");
    EXPECT_EQ(ErrorCodeTextFrom(file.string(), 4272), "Key not found");
    EXPECT_EQ(ErrorCodeTextFrom(file.string(), 62), "(Unknown error code [62])");
    EXPECT_EQ(ErrorCodeTextFrom((file / "missing").string(), 61), "(Unknown error code [61])");
    std::filesystem::remove(file);
}

TEST(DebugTexts, FileStatTests) {
    TFileStat file;
    EXPECT_FALSE(file.IsLocked());
    EXPECT_FALSE(file.HasKeyFile());
    file.KeyFile = "  ";
    EXPECT_FALSE(file.HasKeyFile());
    file.KeyFile = "keys.k";
    file.LockedRecord = 0;
    file.Name = ":CON:";
    EXPECT_TRUE(file.HasKeyFile());
    EXPECT_TRUE(file.IsLocked());
    EXPECT_FALSE(file.IsNotConsole());
}

TEST(DebugTexts, FileNames) {
    EXPECT_EQ(ChangeFileExt("C:\\SRC\\PROG.LMS", ".qd"), "C:\\SRC\\PROG.qd");
    EXPECT_EQ(ChangeFileExt("/home/u/a.b/prog", ".lms"), "/home/u/a.b/prog.lms");
    EXPECT_EQ(ExtractFileExt("prog"), "");
    EXPECT_TRUE(HasRootOrDrive("\\x"));
    EXPECT_TRUE(HasRootOrDrive("c:x"));
    EXPECT_FALSE(HasRootOrDrive("x.qd"));
    EXPECT_EQ(SplitLines("a\r\nb\nc\r"), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
