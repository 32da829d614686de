// What the debugger's windows decide without a display: the breakpoint
// dialog's rules and histories, the runtime messages shown, and where the
// execution point and the breakpoints of a listing lie in its lines.
#include "TestFolders.h"
#include "lumora/LMDebuggerForms.h"
#include "lumora/LMOptions.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace inkora;

namespace {

TEST(BreakpointDialog, IdFitsItsType) {
    struct Case {
        int type;
        const char* id;
        bool fits;
    } cases[] = {
        {0, "00120", true}, {0, "120", true},  {0, "12A", false}, {0, "", false},    {1, "X$", true},
        {1, "", false},     {2, "FN", false},  {2, "FNX", true},  {2, "fnx", true},  {2, "XFN", false},
        {3, "", true},      {3, "BEGIN", true},
    };
    for (const Case& c : cases) EXPECT_EQ(BreakpointIdFits(c.type, c.id), c.fits) << c.type << " " << c.id;
    EXPECT_STREQ(BreakpointIdLabel(0), "Line Number");
    EXPECT_STREQ(BreakpointIdLabel(1), "Variable Name");
    EXPECT_STREQ(BreakpointIdLabel(2), "Label Name");
    EXPECT_STREQ(BreakpointIdLabel(3), "");
}

TEST(BreakpointDialog, EntryNeedsAFileWithADriveAndAnId) {
    EXPECT_EQ(CheckBreakpointEntry("", "120"), "You must provide a filename and a breakpoint");
    EXPECT_EQ(CheckBreakpointEntry("C:\\P.qd", ""), "You must provide a filename and a breakpoint");
    EXPECT_EQ(CheckBreakpointEntry("P.qd", "120"), "The filename must have a drive letter");
    EXPECT_EQ(CheckBreakpointEntry("\\\\server\\share\\P.qd", "120"), "The filename must have a drive letter");
    EXPECT_EQ(CheckBreakpointEntry("C:\\P.qd", "120"), "");
    EXPECT_EQ(PassCountOf("3"), 3);
    EXPECT_EQ(PassCountOf("x"), 0);
    EXPECT_EQ(PassCountOf(""), 0);
}

TEST(BreakpointDialog, HistoriesKeepFifteenNewestFirstAndRoundTrip) {
    std::vector<std::string> history;
    for (int i = 1; i <= 16; ++i) AddToHistory(history, "A>" + std::to_string(i));
    ASSERT_EQ(history.size(), 15u);
    EXPECT_EQ(history.front(), "A>16");
    EXPECT_EQ(history.back(), "A>2") << "the oldest was dropped";
    AddToHistory(history, "A>9");
    EXPECT_EQ(history.front(), "A>9");
    EXPECT_EQ(std::count(history.begin(), history.end(), "A>9"), 1);
    AddToHistory(history, "");
    EXPECT_EQ(history.front(), "A>9") << "empty texts are not stored";

    testing_support::TempFolder folder;
    const std::string file = folder.Path() + "/InkoraLM.BPInfo";
    WriteHistory(file, "Conditionals", history);
    EXPECT_TRUE(ReadHistory(file, "Conditionals").empty()) << "nothing is written without the file";
    std::ofstream(file) << "[Files]\r\n1=C:\\OLD.qd\r\n";
    WriteHistory(file, "Conditionals", history);
    WriteHistory(file, "Files", {"C:\\P.qd", "C:\\A B=1.qd"});
    EXPECT_EQ(ReadHistory(file, "Conditionals"), history);
    EXPECT_EQ(ReadHistory(file, "Files"), (std::vector<std::string>{"C:\\P.qd", "C:\\A B=1.qd"}));
    EXPECT_TRUE(ReadHistory(file, "PassCounts").empty());
}

TEST(DebuggerItems, BreakpointRowsHaveFiveFields) {
    TBreakpoint b;
    b.Id = "120";
    b.FileName = " C:\\P.qd ";
    b.Condition = "A>1";
    b.PassCount = 3;
    b.Count = 2;
    std::vector<std::string> rows = BreakpointRows({b}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(SplitFields(rows[0]), (std::vector<std::string>{"120", "C:\\P.qd", "A>1", "3", "2"}));
    EXPECT_EQ(SplitFields(BreakpointRows({b}, true)[0])[4], "0");
}

TEST(RuntimeMessages, ShownByOptionLevelAndSender) {
    TLMOptions options;
    options.LogLMDebugger = true;
    options.LogDebuggerLevel = 10;
    options.LogLMSupport = false;
    auto shown = RuntimeMessageText(options, 1, "Closing.", 8, 1);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->Tab, "LM Debugger");
    EXPECT_EQ(shown->Text, "Source: LM   Level: 8  - Minor Event\r\nClosing.");
    EXPECT_EQ(RuntimeMessageText(options, 1, "x", 2, 2)->Text, "Source: User   Level: 2 \r\nx");
    EXPECT_FALSE(RuntimeMessageText(options, 1, "x", 11, 1)) << "level outside 0 to 10";
    EXPECT_FALSE(RuntimeMessageText(options, 1, "x", 8, 0)) << "sender 0";
    EXPECT_FALSE(RuntimeMessageText(options, 2, "x", 8, 1)) << "support messages are off";
    EXPECT_FALSE(RuntimeMessageText(options, 3, "x", 8, 1));
    options.LogDebuggerLevel = 6;
    EXPECT_FALSE(RuntimeMessageText(options, 1, "x", 8, 1)) << "above the level asked for";
    options.LogLMDebugger = false;
    EXPECT_FALSE(RuntimeMessageText(options, 1, "A breakpoint was encountered", 8, 1));
}

TEST(DebugSource, LineNumbersOfEditorLines) {
    const std::vector<std::string> lines = {"00010 LET A=5", "00100 IF A THEN", "  PRINT A", "120A", "00120 END"};
    EXPECT_EQ(LumoraLineNumberAt(lines, 0), 10);
    EXPECT_EQ(LumoraLineNumberAt(lines, 2), 100) << "a continuation belongs to the statement above";
    EXPECT_EQ(LumoraLineNumberAt(lines, 3), 100) << "120A is no line number";
    EXPECT_EQ(LumoraLineNumberAt(lines, 4), 120);
    EXPECT_EQ(LumoraLineNumberAt({"  PRINT"}, 0), -1);
    EXPECT_EQ(LumoraLineNumberAt({}, 0), -1);
}

TEST(DebugSource, ExecutionLineFollowsTheClauseMap) {
    const std::vector<std::string> lines = {"00010 LET A=5", "00100 LET A=1 !:", "  PRINT A !:", "  PRINT B",
                                            "00120 END"};
    const std::vector<std::string> map = {"00010=1", "00100=1|2|3|3", "00120=1"};
    EXPECT_EQ(ExecutionLineOf(lines, map, 10, 1), 0);
    EXPECT_EQ(ExecutionLineOf(lines, map, 100, 1), 1);
    EXPECT_EQ(ExecutionLineOf(lines, map, 100, 2), 2);
    EXPECT_EQ(ExecutionLineOf(lines, map, 100, 3), 3);
    EXPECT_EQ(ExecutionLineOf(lines, map, 100, 9), 1) << "no entry qualifies: the statement's line";
    EXPECT_EQ(ExecutionLineOf(lines, map, 120, 1), 4);
    EXPECT_EQ(ExecutionLineOf(lines, map, 130, 1), -1);
    EXPECT_EQ(ExecutionLineOf(lines, map, 0, 1), -1);
}

TEST(DebugSource, BreakpointLinesAndProgramNames) {
    const std::vector<std::string> lines = {"00010 LET A=5", "00120 LET A=A*2", "00130 END"};
    TBreakpoint line120, other;
    line120.Id = "120";
    line120.FileName = "C:\\DBGPROG.QD";
    other.Id = "130";
    other.FileName = "C:\\OTHER.qd";
    EXPECT_EQ(BreakpointLinesOf(lines, "C:\\dbgprog.qd", {line120, other}, "C:\\"), (std::vector<int>{1}));
    EXPECT_EQ(BreakpointLinesOf(lines, "\\dbgprog.qd", {line120}, "C:\\work"), (std::vector<int>{1}))
        << "a name without a drive takes the current folder's";
    EXPECT_TRUE(BreakpointLinesOf(lines, "C:\\other.qd", {line120}, "C:\\").empty());

    EXPECT_TRUE(NamesProgram("C:\\dbgprog.qd", "dbgprog"));
    EXPECT_TRUE(NamesProgram("C:\\dbgprog.qd", "C:\\DBGPROG"));
    EXPECT_TRUE(NamesProgram("C:\\dbgprog.qd", "C:\\dbgprog.qd"));
    EXPECT_TRUE(NamesProgram("C:\\src\\p.lm", "\\src\\p"));
    EXPECT_FALSE(NamesProgram("C:\\dbgprog.qd", "prog"));
    EXPECT_FALSE(NamesProgram("C:\\dbgprog.qd", ""));
    EXPECT_FALSE(NamesProgram("D:\\dbgprog.qd", "C:\\dbgprog"));
}

}  // namespace
