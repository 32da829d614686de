// The editing panes' decisions: case commands, gutter texts and clicks, the
// completion file's pairs, the parameter hint, status texts, font steps and
// the column ruler.
#include "shell/InkoraPaneModel.h"

#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

#include <set>

using namespace inkora;

namespace {

TEST(CaseCommands, AsOneTable) {
    struct Case {
        TCaseCommand command;
        std::string in, out;
    };
    const Case cases[] = {
        {TCaseCommand::Upper, "for i=1 to 10", "FOR I=1 TO 10"},
        {TCaseCommand::Upper, "caf\xE9 \xFF", "CAF\xC9 \x9F"},
        {TCaseCommand::Lower, "PRINT \"ABC\"", "print \"abc\""},
        {TCaseCommand::Lower, "\xC0\xD7\xDE", "\xE0\xD7\xFE"},
        {TCaseCommand::Invert, "aBc 12 Z", "AbC 12 z"},
        {TCaseCommand::Invert, "\xE9\xC9", "\xE9\xC9"},  // accented letters stay
        {TCaseCommand::Title, "o'neil-smith jr.", "O'Neil-Smith Jr."},
        {TCaseCommand::Title, "HELLO WORLD(a,b)/c\\d_e.f", "Hello World(A,B)/C\\D_E.F"},
        {TCaseCommand::Title, "", ""},
        {TCaseCommand::Title, "x\tyz", "X\tyz"},  // a tab is no word break
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertCase(c.command, c.in), c.out) << c.in;
}

TEST(CaseCommands, EveryByteKeepsItsPlace) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    for (TCaseCommand command : {TCaseCommand::Upper, TCaseCommand::Lower, TCaseCommand::Invert, TCaseCommand::Title}) {
        const std::string converted = ConvertCase(command, all);
        ASSERT_EQ(converted.size(), 256u);
        for (int b = 0; b < 256; ++b) {
            const unsigned char c = static_cast<unsigned char>(converted[size_t(b)]);
            if (b < 'A' || (b > 'Z' && b < 'a') || (b > 'z' && b < 0x80)) {
                EXPECT_EQ(c, b) << b;
            }
        }
    }
}

TEST(Gutter, LineNumberTexts) {
    struct Case {
        int line, caret, count;
        bool all, zero;
        const char* text;
    };
    const Case cases[] = {
        {1, 50, 100, false, false, "1"},   {2, 50, 100, false, false, "."},
        {5, 50, 100, false, false, "-"},   {10, 50, 100, false, false, "10"},
        {15, 50, 100, false, false, "-"},  {50, 50, 100, false, false, "50"},
        {47, 47, 100, false, false, "47"}, {100, 50, 100, false, false, "100"},
        {101, 50, 100, false, false, "101"}, {7, 50, 100, true, false, "7"},
        {11, 50, 100, false, true, "10"},  {16, 50, 100, false, true, "-"},
        {12, 50, 100, false, true, "."},   {0, 50, 100, false, false, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GutterLineText(c.line, c.caret, c.count, c.all, c.zero), c.text) << c.line << " zero " << c.zero;
}

TEST(Gutter, Clicks) {
    std::set<int> used;
    auto isSet = [&](int n) { return used.count(n) > 0; };
    using A = TGutterAction;
    // A mark under the mouse: a bookmark is cleared, another mark does nothing.
    EXPECT_EQ(DecideGutterClick(5, 40, 3, {}, isSet), (TGutterClick{A::ClearBookmark, 3}));
    EXPECT_EQ(DecideGutterClick(5, 40, -1, {}, isSet), (TGutterClick{}));
    // Right half: a breakpoint, whatever bookmarks the line has.
    EXPECT_EQ(DecideGutterClick(21, 40, std::nullopt, {4}, isSet), (TGutterClick{A::ToggleBreakpoint, -1}));
    EXPECT_EQ(DecideGutterClick(20, 41, std::nullopt, {}, isSet), (TGutterClick{A::SetBookmark, 1}));
    // Left half: the line's bookmark goes, else the first free one of 1..9, 0.
    EXPECT_EQ(DecideGutterClick(3, 40, std::nullopt, {6}, isSet), (TGutterClick{A::ClearBookmark, 6}));
    used = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(DecideGutterClick(3, 40, std::nullopt, {}, isSet), (TGutterClick{A::SetBookmark, 0}));
    used = {1, 2, 4};
    EXPECT_EQ(DecideGutterClick(3, 40, std::nullopt, {}, isSet), (TGutterClick{A::SetBookmark, 3}));
    used = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(DecideGutterClick(3, 40, std::nullopt, {}, isSet), (TGutterClick{A::Beep, -1}));
}

TEST(Completion, TokenMatchesOfTheFile) {
    kw::IniProfile file(
        "[Builtins]\nLEN=A$\n"
        "[TOKENMATCHES]\n"
        "1=FOR,NEXT,key\n"
        "2=( , ) ,Symbol\n"
        "3=IF,END IF,other\n"
        "4=broken\n"
        "5=,NEXT,key\n"
        "6=DO,LOOP\n"
        "junk line without value\n");
    const std::vector<TSynTokenMatch> matches = ReadTokenMatches(file, 5, 15);
    ASSERT_EQ(matches.size(), 4u);
    EXPECT_EQ(matches[0].OpenToken, "for");
    EXPECT_EQ(matches[0].CloseToken, "next");
    EXPECT_EQ(matches[0].TokenKind, 5);
    EXPECT_EQ(matches[1].OpenToken, "(");
    EXPECT_EQ(matches[1].CloseToken, ")");
    EXPECT_EQ(matches[1].TokenKind, 15);
    EXPECT_EQ(matches[2].CloseToken, "end if");
    EXPECT_EQ(matches[2].TokenKind, 0);
    EXPECT_EQ(matches[3].TokenKind, 0);
    EXPECT_TRUE(ReadTokenMatches(kw::IniProfile("[builtins]\nA=B\n"), 5, 15).empty());
}

TEST(Completion, ParamHintText) {
    EXPECT_EQ(BuildParamHintText("A, B, |, C"), "\"A,\",\"B,\",\"\\style{~I}C\\style{~I}\"");
    EXPECT_EQ(BuildParamHintText("X"), "\"X\"");
    EXPECT_EQ(BuildParamHintText(" A$ , N "), "\"A$,\",\"N\"");
    EXPECT_EQ(BuildParamHintText(""), "\"\"");
}

TEST(Completion, ParamHintScan) {
    const std::set<std::string> table = {"MID$", "LEN", "FNX"};
    auto known = [&](const std::string& name) { return table.count(name) > 0; };
    struct Case {
        const char* line;
        int caret;  // 1-based column of the caret
        bool dollar;
        const char* function;  // "" for none
        int commas;
    };
    const Case cases[] = {
        {"LET A$=mid$(B$,", 16, true, "MID$", 1},
        {"LET A$=MID$(B$,2,", 18, true, "MID$", 2},
        {"LET A$=MID$(B$,LEN(C$),", 24, true, "MID$", 2},   // a closed inner call is skipped
        {"LET A$=MID$(B$,LEN(C$", 22, true, "LEN", 0},
        {"LET A$=MID$(B$,", 16, false, "", 0},              // "$" no identifier character: "MID" unknown
        {"LET A$=MID$(\"a,b\",", 19, true, "MID$", 1},      // commas in a string do not count
        {"LET X=FOO(1,2", 14, true, "", 0},
        {"LET X=LEN(", 200, true, "LEN", 0},                // caret beyond the line end
        {"", 1, true, "", 0},
    };
    for (const Case& c : cases) {
        std::string_view line = c.line;
        auto inString = [&](int i) {
            bool in = false;
            for (int j = 0; j <= i; ++j)
                if (line[size_t(j)] == '"') in = !in || j == i;
            return in;
        };
        std::optional<TParamHintAt> hint = FindParamHint(line, c.caret, c.dollar, inString, known);
        if (*c.function == 0) {
            EXPECT_FALSE(hint.has_value()) << c.line;
        } else {
            ASSERT_TRUE(hint.has_value()) << c.line;
            EXPECT_EQ(hint->Function, c.function) << c.line;
            EXPECT_EQ(hint->CommaCount, c.commas) << c.line;
        }
    }
}

TEST(Completion, ProposalListFiltersAndOpens) {
    const std::vector<TProposalItem> items = {
        {"Dimmed Variable \\column{}\\style{+B}total\\style{-B}", "total"},
        {"Label \\column{}\\style{+B}TOP\\style{-B}", "TOP"},
        {"Function \\column{}\\style{+B}VAL\\style{-B}\\style{+B}(\\style{-B}A$\\style{+B})\\style{-B}", "VAL"},
    };
    EXPECT_EQ(ProposalPlainText(items[0].Display), "Dimmed Variable total");
    EXPECT_EQ(ProposalPlainText(items[2].Display), "Function VAL(A$)");
    EXPECT_EQ(ProposalPlainText("a \\ b \\x{unclosed"), "a \\ b \\x{unclosed");

    struct Case {
        const char* input;
        std::vector<int> shown;
        bool lumora, opens;
    };
    const Case cases[] = {
        {"", {0, 1, 2}, true, true},
        {"to", {0, 1}, true, true},
        {"TOTAL", {0}, true, false},  // already the first item
        {"top", {1}, true, false},
        {"t", {0, 1}, false, true},
        {"total", {0}, false, false},  // elsewhere: typed in full
        {"x", {}, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<int> shown = FilterProposal(items, c.input);
        EXPECT_EQ(shown, c.shown) << c.input;
        EXPECT_EQ(ProposalShows(items, shown, c.input, c.lumora), c.opens) << c.input;
    }
}

TEST(Completion, InputBeforeTheCaret) {
    EXPECT_EQ(CompletionInput("00010 LET TOT", 14, true), "TOT");
    EXPECT_EQ(CompletionInput("00010 LET A$", 13, true), "A$");
    EXPECT_EQ(CompletionInput("00010 LET A$", 13, false), "");
    EXPECT_EQ(CompletionInput("PRINT X(", 9, true), "");
    EXPECT_EQ(CompletionInput("ab", 50, true), "ab");  // beyond the line end
    EXPECT_EQ(CompletionInput("", 1, true), "");
}

TEST(Completion, ParamHintTipHighlightsTheCurrentParameter) {
    struct Case {
        const char* params;
        int index;
        TParamHintTip tip;
    };
    const Case cases[] = {
        {"A$, N", 0, {"A$, N", 0, 2}},
        {"A$, N", 1, {"A$, N", 4, 5}},
        {"A, B, |, C", 2, {"A, B, [C]", 6, 9}},
        {"A, B, |, C", 3, {"A, B, [C]", 0, 0}},  // past the last: nothing highlighted
        {"", 0, {"", 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParamHintTip(c.params, c.index), c.tip) << c.params << " " << c.index;
}

TEST(HoverHints, ExpressionUnderTheMouse) {
    TSynLumoraSyn lumora;
    const std::string marker(HIDE_HINT_MARKER);
    struct Case {
        const char* line;
        const char* at;  // the character hovered: the first occurrence of this text
        int offset;      // into it
        bool hideFunctions;
        std::string expected;
    };
    const Case cases[] = {
        {"00010 LET TOTAL=A$(I)+B", "TOTAL", 2, true, "TOTAL"},
        {"00010 LET TOTAL=A$(I)+B", "A$", 0, true, "A$"},
        {"00010 LET TOTAL=A$(I)+B", ")", 0, true, "A$(I)"},            // the whole element
        {"00010 LET T=A$(B(2),3)", "3)", 1, true, "A$(B(2),3)"},         // nested brackets
        {"00010 MAT A$(I)=(\"\")", "A$(I)", 4, true, "mat A$(I)"},
        {"00010 MAT TOTALS=ZER", "TOTALS", 0, true, "mat TOTALS"},
        {"00010 LET X=(Y+1)", ")", 0, true, "(Y+1)"},                    // no name before the bracket
        {"00010 LET X=1.5", "1.5", 1, true, "1.5"},
        {"00010 PRINT \"text\"", "text", 0, true, "\"text\""},
        {"00010 LET X=FNTOTAL(1)", "FNTOTAL", 2, true, marker},          // function names hidden
        {"00010 LET X=FNTOTAL(1)", "FNTOTAL", 2, false, "FNTOTAL"},
        {"00010 LET X=Y", "LET", 1, true, marker},                       // a keyword is no value
        {"00010 LET X=Y+1", "+", 0, true, marker},                       // a symbol other than ")"
        {"00010 LET X=Y", "Y", 5, true, marker},                         // beyond the line
    };
    for (const Case& c : cases) {
        const std::string line = c.line;
        const int index = int(line.find(c.at)) + c.offset;
        EXPECT_EQ(HoverExpression(lumora, line, 0, index, c.hideFunctions), c.expected) << c.line << " @" << index;
    }
}

TEST(DebuggerListing, ProgramNameOfTheStringTokenAtACharacter) {
    TSynLumoraSyn lumora;
    struct Case {
        const char* line;
        const char* at;  // the character: the first occurrence of this text
        int offset;
        const char* expected;
    };
    const Case cases[] = {
        {"00010 CHAIN \"SUBPROG\"", "\"SUB", 0, "SUBPROG"},          // on the opening quote
        {"00010 CHAIN \"SUBPROG\"", "PROG\"", 4, "SUBPROG"},         // on the closing quote
        {"00010 CHAIN \"C:\\lib\\util.qd\"", "util", 0, "C:\\lib\\util.qd"},
        {"00010 CHAIN \"SUBPROG\"", "CHAIN", 1, ""},                  // a keyword
        {"00010 CHAIN \"SUBPROG\"", "00010", 0, ""},                  // the line number
        {"00010 CHAIN A$", "A$", 0, ""},                               // a string variable is no name
        {"00010 CHAIN \"\"", "\"", 1, ""},                             // an empty string
        {"00010 CHAIN \"X\"", "X", 10, ""},                            // beyond the line
    };
    for (const Case& c : cases) {
        const std::string line = c.line;
        const int index = int(line.find(c.at)) + c.offset;
        EXPECT_EQ(ProgramNameAt(lumora, line, 0, index), c.expected) << c.line << " @" << index;
    }
    EXPECT_EQ(ProgramNameAt(lumora, "00010 PRINT \"A\"", 0, -1), "");
}

TEST(HoverHints, WhichExpressionsAreEvaluated) {
    auto isKeyword = [](std::string_view word) { return word == "PRINT"; };
    struct Case {
        const char* expression;
        const char* last;
        bool evaluates;
    };
    const Case cases[] = {
        {"TOTAL", "", true},
        {"TOTAL", "TOTAL", false},  // still waiting for its answer
        {"TOTAL", "COUNT", true},
        {"", "", false},
        {"\"text\"", "", false},
        {"'x'", "", false},
        {"\001hidehint", "", false},
        {"PRINT", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HoverEvaluates(c.expression, c.last, isKeyword), c.evaluates) << c.expression;
    EXPECT_EQ(SelectionLengthHint(12), "Length: 12");
}

TEST(ChangeMarks, LineStatesRoundTripAndTolerateShortOrBadStreams) {
    using C = TLineChange;
    const std::vector<C> lines = {C::None, C::Modified, C::Saved, C::Modified};
    const std::string stream = EncodeLineStates(lines);
    EXPECT_EQ(stream, std::string("\0\0\0\1\0\0\2\0\0\1\0\0", 12));
    EXPECT_EQ(DecodeLineStates(stream, 4), lines);
    // The text gained lines: they have no change; it lost some: the rest is ignored.
    EXPECT_EQ(DecodeLineStates(stream, 6), (std::vector<C>{C::None, C::Modified, C::Saved, C::Modified, C::None, C::None}));
    EXPECT_EQ(DecodeLineStates(stream, 2), (std::vector<C>{C::None, C::Modified}));
    // A record cut short and a byte naming no change.
    EXPECT_EQ(DecodeLineStates(std::string("\1\0\0\2\0", 5), 2), (std::vector<C>{C::Modified, C::None}));
    EXPECT_EQ(DecodeLineStates(std::string("\7\0\0", 3), 1), (std::vector<C>{C::None}));
    EXPECT_TRUE(DecodeLineStates("", -1).empty());
}

TEST(StatusTexts, StateCodesAndTexts) {
    EXPECT_EQ(DocumentStateCode(false, false, true, true, true), 12);
    EXPECT_EQ(DocumentStateText(12, true), "New Modified (Secure)");
    EXPECT_EQ(DocumentStateCode(true, false, true, true, true), 5);
    EXPECT_EQ(DocumentStateCode(true, true, false, false, false), 10);
    EXPECT_EQ(DocumentStateCode(false, false, false, false, true), 9);
    EXPECT_EQ(DocumentStateText(9, false), "Modified");
    EXPECT_EQ(DocumentStateCode(false, false, false, true, false), 6);
    EXPECT_EQ(DocumentStateText(6, true), "New ");
    EXPECT_EQ(DocumentStateText(13, false), "No Changes (Secure)");
    EXPECT_EQ(DocumentStateText(-1, false), "(unknown)");
    EXPECT_EQ(CaretPositionText(12, 3), "    12:   3");
    EXPECT_EQ(CaretPositionText(0, 3), "");
}

TEST(StatusTexts, ModeAndSelectionModeTexts) {
    struct Case {
        bool debugSource, readOnly, controlReadOnly, overwrite;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, true, "Debug Src"},  // a listing, whatever else holds
        {false, true, true, false, "Read-Only"},
        {false, false, true, false, "RO-Split View"},
        {false, false, false, true, "Overwrite"},
        {false, false, false, false, "Insert"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorModeText(c.debugSource, c.readOnly, c.controlReadOnly, c.overwrite), c.expected);
    EXPECT_EQ(SelectionModeText(TSelectionMode::Normal), "Normal Select");
    EXPECT_EQ(SelectionModeText(TSelectionMode::Line), "Line Select");
    EXPECT_EQ(SelectionModeText(TSelectionMode::Column), "Column Select");
}

TEST(Font, StepsStayDrawable) {
    EXPECT_EQ(ReducedFontSize(10), 9);
    EXPECT_EQ(ReducedFontSize(1), 1);
    EXPECT_EQ(ReducedFontSize(0), 1);
    EXPECT_EQ(ReducedFontSize(-5), 1);
    EXPECT_EQ(EnlargedFontSize(10), 11);
    EXPECT_EQ(EnlargedFontSize(-3), 1);
}

TEST(Ruler, SelectionRangesAndTicks) {
    using R = std::vector<TColumnRange>;
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Normal, {10, 4}, {3, 5}, 200), (R{{1, 3}, {10, 200}}));
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Normal, {3, 4}, {9, 4}, 200), (R{{3, 9}}));
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Normal, {3, 4}, {9, 7}, 200), (R{{1, 200}}));
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Normal, {3, 4}, {9, 5}, 200), (R{{1, 200}}));
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Column, {5, 1}, {8, 9}, 200), (R{{5, 8}}));
    EXPECT_EQ(RulerSelectionRanges(TSelectionMode::Line, {5, 1}, {8, 1}, 200), (R{{1, 200}}));
    EXPECT_EQ(RulerTickHeight(0), 6);
    EXPECT_EQ(RulerTickHeight(5), 8);
    EXPECT_EQ(RulerTickHeight(20), 6);
    EXPECT_EQ(RulerTickHeight(7), 4);
}

}  // namespace
