// The search commands' rules: goto line references, the jump history,
// escapes and replacement texts, the compound search, and the dialogs'
// history lists, find-all rule and confirm-replace placement.
#include "dialogs/SynPCREEdit.h"
#include "kw/kwExceptions.h"
#include "lumora/SynHighlighterLM.h"
#include "shell/InkoraSearch.h"

#include <gtest/gtest.h>

using namespace inkora;

TEST(GotoLine, NumbersInsideTheDocumentOnly) {
    struct Case {
        const char* Text;
        bool Accepted;
    } cases[] = {{"1", true}, {"100", true}, {" 42 ", true}, {"0", false}, {"101", false}, {"-3", false},
                 {"abc", false}, {"", false}, {"99999999999", false}};
    for (const Case& c : cases) {
        std::string message;
        std::optional<int> line = ParseGotoLine(c.Text, 100, &message);
        EXPECT_EQ(line.has_value(), c.Accepted) << c.Text;
        if (!c.Accepted) {
            EXPECT_EQ(message, "\"" + std::string(c.Text) + "\" is not a valid line reference");
        }
    }
    EXPECT_EQ(GotoReferencePattern("000000"), "^");
    EXPECT_EQ(GotoReferencePattern("120"), "^00120");
    EXPECT_EQ(GotoReferencePattern("START"), "START");
}

TEST(JumpHistory, BackAndForwardAfterThreeJumps) {
    TJumpHistory history;
    auto place = [](int line) { return TJumpPlace{"/doc.lms", line, line, 1}; };
    auto open = [](const std::string& file) { return file == "/doc.lms"; };
    // Three jumps from lines 10, 20 and 30 (each pushes where it left).
    history.PushJump(true, place(10));
    history.PushJump(true, place(20));
    history.PushJump(true, place(30));
    TJumpPlace here = place(40);
    std::optional<TJumpPlace> to = history.StepJumpHistory(true, here, open);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->CaretLine, 30);
    ASSERT_EQ(history.FJumpForwardList.size(), 1u);  // where the step left
    EXPECT_EQ(ParseJumpEntry(history.FJumpForwardList[0]).CaretLine, 40);
    to = history.StepJumpHistory(true, *to, open);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->CaretLine, 20);
    to = history.StepJumpHistory(false, *to, open);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->CaretLine, 30);
    EXPECT_EQ(history.FJumpBackList.size(), 2u);
    // A new jump empties the forward list.
    history.PushJump(true, place(30));
    EXPECT_TRUE(history.FJumpForwardList.empty());
    // An entry of a document closed meanwhile is consumed without moving.
    history.PushJump(true, TJumpPlace{"/closed.txt", 1, 1, 1});
    size_t before = history.FJumpBackList.size();
    EXPECT_FALSE(history.StepJumpHistory(true, here, open));
    EXPECT_EQ(history.FJumpBackList.size(), before - 1);
    EXPECT_FALSE(history.StepJumpHistory(false, here, open));  // empty list
}

TEST(SearchTexts, EscapesAndReplacements) {
    EXPECT_EQ(EscapeRegexText("a.b*(c)$"), "a\\.b\\*\\(c\\)\\$");
    EXPECT_EQ(EscapeRegexText("[x]{1}|^?+\\"), "\\[x\\]\\{1\\}\\|\\^\\?\\+\\\\");
    EXPECT_EQ(PrepareRegexReplacement("C:\\data\\n"), "C:\\data\r\n");
    EXPECT_EQ(PrepareRegexReplacement("C:\\temp"), "C:\temp");
    EXPECT_EQ(PrepareRegexReplacement("\\N\\T$1"), "\r\n\t$1");
}

TEST(CompoundSearch, TermsNegationAndContinuedLumoraStatements) {
    TCompoundSearch dimNotAs;
    dimNotAs.Terms[0] = "dim";
    dimNotAs.Terms[1] = "as";
    dimNotAs.Negated[1] = true;
    EXPECT_EQ(CompoundCriteria(dimNotAs), "dim and not as");
    std::vector<std::string> lines = {"00100 DIM A$*20", "00110 DIM B AS X", "00120 PRINT \"DIM\",!:",
                                      "      X,!:", "      Y", "00130 LET Z=1"};
    std::vector<TCompoundHit> hits = CompoundSearchLines(lines, true, dimNotAs);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Line, 100);
    EXPECT_EQ(hits[1].Line, 120);  // three lines tested as one statement
    EXPECT_EQ(hits[1].Column, 0);  // the last term tested (negated) is not there
    // Plain text: editor line numbers; three terms must all match.
    TCompoundSearch three;
    three.Terms[0] = "a";
    three.Terms[1] = "b";
    three.Terms[2] = "c";
    EXPECT_EQ(CompoundCriteria(three), "a and b and c");
    hits = CompoundSearchLines({"a b", "c b a", "b c"}, false, three);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Line, 2);
    EXPECT_EQ(hits[0].Column, 1);
    TCompoundSearch negatedFirst;
    negatedFirst.Terms[0] = "x";
    negatedFirst.Negated[0] = true;
    EXPECT_EQ(CompoundCriteria(negatedFirst), "not x");
    EXPECT_EQ(CompoundSearchLines({"x", "y"}, false, negatedFirst).size(), 1u);
}

TEST(SearchDialogs, HistoriesFindAllRuleAndConfirmPlacement) {
    std::vector<std::string> history = {"a", "b", "c"};
    MoveToTopOfHistory(history, "c");
    EXPECT_EQ(history, (std::vector<std::string>{"c", "a", "b"}));
    for (int i = 0; i < 30; ++i) MoveToTopOfHistory(history, "t" + std::to_string(i));
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), "t29");

    TSearchDialogState state;
    state.FromCursor = true;
    state.Backwards = true;
    state.FindAllClicked(true);
    EXPECT_FALSE(state.FromCursor);
    EXPECT_FALSE(state.Backwards);
    EXPECT_FALSE(state.OriginDirectionEnabled);
    EXPECT_TRUE(state.NewTabEnabled);
    state.OpenDocumentsClicked();
    EXPECT_EQ(state.Scope, 2);
    state.FindAllClicked(false);
    EXPECT_EQ(state.Scope, 1);
    EXPECT_TRUE(state.OriginDirectionEnabled);

    // Editor 0..600 x 0..300; dialog 200 x 80.
    TPoint2 low = ConfirmReplacePosition(0, 0, 600, 300, 500, 260, 245, 200, 80);
    EXPECT_EQ(low.X, 400);             // moved left to end at the right edge
    EXPECT_EQ(low.Y, 245 - 4 - 80);    // above the line
    TPoint2 high = ConfirmReplacePosition(0, 0, 600, 300, 50, 40, 25, 200, 80);
    EXPECT_EQ(high.X, 50);
    EXPECT_EQ(high.Y, 44);             // below the line
    TPoint2 wide = ConfirmReplacePosition(100, 0, 300, 300, 150, 40, 25, 400, 80);
    EXPECT_EQ(wide.X, 0);              // centred on the editor
    EXPECT_EQ(ConfirmReplaceText("abc"), "Replace this occurence of \"abc\"?");
}

TEST(RegexEdit, InputPatternValidationAndHelperColours) {
    TSynPCREEditRules digits;
    digits.SetInputExpression("^[0-9]*$");
    EXPECT_FALSE(digits.AcceptChar("12", 'a'));
    EXPECT_TRUE(digits.AcceptChar("12", '3'));
    EXPECT_TRUE(digits.AcceptChar("12", '\b'));

    TSynPCREEditRules edit;
    edit.SetExpression("^abc$");
    EXPECT_THROW(edit.SetExpression("(ab"), kw::Exception);
    EXPECT_EQ(edit.Expression(), "^abc$");
    try {
        edit.SetInputExpression("[x");
        ADD_FAILURE() << "an invalid input pattern was taken";
    } catch (const kw::Exception& failure) {
        EXPECT_EQ(std::string(failure.what()), "Invalid input regular expression");
    }
    EXPECT_TRUE(edit.Valid("ABC"));
    EXPECT_FALSE(edit.Valid("abcd"));
    edit.CanEmpty = false;
    EXPECT_FALSE(edit.Valid(""));

    TSynPCREEditRules test;
    TRegExHelperState state = EvaluateRegExHelper(test, "^abc$", "ABC");
    EXPECT_EQ(state.PatternColor, REGEX_COLOR_VALID);
    EXPECT_EQ(state.TestColor, REGEX_COLOR_VALID);
    state = EvaluateRegExHelper(test, "^abc$", "xyz");
    EXPECT_EQ(state.TestColor, REGEX_COLOR_INVALID);
    state = EvaluateRegExHelper(test, "a(b", "ab");
    EXPECT_EQ(state.PatternColor, REGEX_COLOR_INVALID);
    EXPECT_EQ(state.TestColor, REGEX_COLOR_EMPTY);
    EXPECT_FALSE(state.Errors.empty());
    state = EvaluateRegExHelper(test, "", "ab");
    EXPECT_EQ(state.PatternColor, REGEX_COLOR_EMPTY);
    EXPECT_EQ(state.TestColor, REGEX_COLOR_EMPTY);
    EXPECT_TRUE(state.Errors.empty());
}

TEST(LanguageElements, TokensOfOneKindHoldingAText) {
    TSynLumoraSyn lumora;
    std::vector<std::string> lines = {"00100 PRINT \"print me\"", "00110 LET PRINTED=1 ! print", "00120 print X"};
    std::vector<TElementHit> words = FindElements(lumora, lines, "Reserved Word", "");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ((std::vector<int>{words[0].Line, words[0].Column, words[0].Length}), (std::vector<int>{1, 7, 5}));
    EXPECT_EQ((std::vector<int>{words[1].Line, words[1].Column, words[1].Length}), (std::vector<int>{2, 7, 3}));
    EXPECT_EQ((std::vector<int>{words[2].Line, words[2].Column, words[2].Length}), (std::vector<int>{3, 7, 5}));
    // A text narrows the tokens: the string and the comment do not count as words.
    std::vector<TElementHit> prints = FindElements(lumora, lines, "Reserved Word", "PRI");
    EXPECT_EQ(prints.size(), 2u);
    EXPECT_EQ(FindElements(lumora, lines, "String", "me").size(), 1u);
}
