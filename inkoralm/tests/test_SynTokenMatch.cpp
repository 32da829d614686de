// Token matching over the Lumora highlighter's tokens: keyword pairs across
// lines, nesting, the caret just after a token, unmatched sides, shared close
// tokens, words inside strings and comments, and the Ctrl+click tolerance.
#include "dialogs/SynTokenMatch.h"

#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

const std::vector<TSynTokenMatch> PAIRS = {
    {"for", "next", tkKey},
    {"do", "loop", tkKey},
    {"(", ")", tkSymbol},
};

const std::vector<std::string> PROGRAM = {
    "00010 FOR I=1 TO 10",         // 1
    "00020   FOR J=1 TO 5",        // 2
    "00030     PRINT \"FOR NEXT\"",  // 3
    "00040   NEXT J",              // 4
    "00050 NEXT I",                // 5
    "00060 DO : PRINT A(B(1)) : LOOP",  // 6
    "00070 FOR K=1 TO 2 : NEXT K",  // 7
    "00080 FOR Q=1 TO 3",          // 8  never closed
    "00090 LET X=1",                // 9
    "00100 ! NEXT in a comment",   // 10
};

struct MatchCase {
    const char* name;
    TSynTokenPos caret;
    int result;
    TSynTokenPos open;
    TSynTokenPos close;
};

class TokenMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TokenMatch, FindsThePartner) {
    const MatchCase& c = GetParam();
    TSynLumoraSyn lm;
    TSynTokenLines text(lm, PROGRAM);
    TSynTokenMatched matched;
    EXPECT_EQ(FindMatchingTokenNear(&lm, text, c.caret, PAIRS, matched), c.result);
    EXPECT_EQ(matched.OpenTokenPos, c.open);
    EXPECT_EQ(matched.CloseTokenPos, c.close);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenMatch,
    ::testing::Values(
        MatchCase{"outer_for_skips_inner_pair", {7, 1}, 2, {7, 1}, {7, 5}},
        MatchCase{"inner_for", {9, 2}, 2, {9, 2}, {9, 4}},
        MatchCase{"inner_next_gives_inner_for", {10, 4}, -2, {9, 2}, {9, 4}},
        MatchCase{"outer_next_gives_outer_for", {8, 5}, -2, {7, 1}, {7, 5}},
        MatchCase{"caret_just_after_next", {11, 5}, -2, {7, 1}, {7, 5}},
        MatchCase{"caret_inside_for", {8, 1}, 2, {7, 1}, {7, 5}},
        MatchCase{"pair_on_one_line_forward", {7, 7}, 2, {7, 7}, {22, 7}},
        MatchCase{"pair_on_one_line_backward", {22, 7}, -2, {7, 7}, {22, 7}},
        MatchCase{"do_loop_around_brackets", {7, 6}, 2, {7, 6}, {28, 6}},
        MatchCase{"outer_bracket", {19, 6}, 2, {19, 6}, {24, 6}},
        MatchCase{"inner_close_bracket", {23, 6}, -2, {21, 6}, {23, 6}},
        MatchCase{"unclosed_for", {7, 8}, 1, {7, 8}, {0, 0}},
        MatchCase{"word_in_string_is_no_token", {15, 3}, 0, {0, 0}, {0, 0}},
        MatchCase{"word_in_comment_is_no_token", {9, 10}, 0, {0, 0}, {0, 0}},
        MatchCase{"no_pair_at_print", {8, 3}, 0, {0, 0}, {0, 0}},
        MatchCase{"beyond_the_line_end", {40, 1}, 0, {0, 0}, {0, 0}},
        MatchCase{"beyond_the_last_line", {1, 99}, 0, {0, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(TokenMatchText, TwoOpenersSharingOneCloser) {
    const std::vector<TSynTokenMatch> shared = {{"for", "next", tkKey}, {"to", "next", tkKey}};
    TSynLumoraSyn lm;
    TSynTokenLines text(lm, {"00010 FOR I=1 TO 2 : NEXT"});
    TSynTokenMatched matched;
    // The closer takes the nearest unmatched opener of either kind.
    ASSERT_EQ(FindMatchingToken(&lm, text, {22, 1}, shared, matched), -2);
    EXPECT_EQ(matched.OpenToken, "TO");
    EXPECT_EQ(matched.OpenTokenPos, (TSynTokenPos{15, 1}));
    ASSERT_EQ(FindMatchingToken(&lm, text, {15, 1}, shared, matched), 2);
    EXPECT_EQ(matched.CloseTokenPos, (TSynTokenPos{22, 1}));
    // FOR's partner is taken by TO.
    EXPECT_EQ(FindMatchingToken(&lm, text, {7, 1}, shared, matched), 1);
}

TEST(TokenMatchText, UnmatchedCloseGivesMinusOne) {
    TSynLumoraSyn lm;
    TSynTokenLines text(lm, {"00010 PRINT 1", "00020 NEXT I"});
    TSynTokenMatched matched;
    EXPECT_EQ(FindMatchingToken(&lm, text, {7, 2}, PAIRS, matched), -1);
    EXPECT_EQ(matched.CloseToken, "NEXT");
    EXPECT_EQ(matched.TokenKind, tkKey);
    EXPECT_NE(matched.TokenAttri, nullptr);
}

TEST(TokenMatchText, KeepsTheTokensSpellingAndNeedsAHighlighter) {
    TSynLumoraSyn lm;
    TSynTokenLines text(lm, {"00010 for i=1 to 2", "00020 Next i"});
    TSynTokenMatched matched;
    ASSERT_EQ(FindMatchingToken(&lm, text, {7, 1}, PAIRS, matched), 2);
    EXPECT_EQ(matched.OpenToken, "for");
    EXPECT_EQ(matched.CloseToken, "Next");
    EXPECT_EQ(FindMatchingToken(nullptr, text, {7, 1}, PAIRS, matched), 0);
    EXPECT_EQ(FindMatchingToken(&lm, text, {7, 1}, {}, matched), 0);
}

TEST(TokenMatchText, DeepNestingOverManyLines) {
    TSynLumoraSyn lm;
    std::vector<std::string> lines;
    const int depth = 300;
    for (int i = 0; i < depth; ++i) lines.push_back("FOR I=1 TO 2");
    for (int i = 0; i < depth; ++i) lines.push_back("NEXT I");
    TSynTokenLines text(lm, lines);
    TSynTokenMatched matched;
    ASSERT_EQ(FindMatchingToken(&lm, text, {1, 1}, PAIRS, matched), 2);
    EXPECT_EQ(matched.CloseTokenPos, (TSynTokenPos{1, 2 * depth}));
    ASSERT_EQ(FindMatchingToken(&lm, text, {1, depth + 3}, PAIRS, matched), -2);
    EXPECT_EQ(matched.OpenTokenPos, (TSynTokenPos{1, depth - 2}));
}

TEST(TokenClick, AllowsFourPixelsOfMovement) {
    EXPECT_TRUE(IsTokenClick(10, 10, 14, 6));
    EXPECT_FALSE(IsTokenClick(10, 10, 15, 10));
    EXPECT_FALSE(IsTokenClick(10, 10, 10, 5));
}

}  // namespace
