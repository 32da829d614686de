// Styles of the editing control computed from a highlighter, headless.
#include "dialogs/SynEditStyles.h"

#include "kw/kwCp1252.h"
#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

TEST(StyleMap, AttributesInListOrderAroundThePredefinedStyles) {
    TSynLumoraSyn lm;
    TStyleMap map(lm);
    for (int i = 0; i < lm.GetAttribCount(); ++i) EXPECT_EQ(map.StyleOf(lm.GetAttribute(i)), i + 1);
    EXPECT_EQ(map.StyleOf(nullptr), 0);
    TSynLumoraSyn other;
    EXPECT_EQ(map.StyleOf(other.CommentAttri), 0);
    EXPECT_EQ(StyleOfAttributeIndex(30), 31);
    EXPECT_EQ(StyleOfAttributeIndex(31), 40);  // 32..39 belong to the control
}

struct Styled {
    std::string styles;
    std::vector<intptr_t> ranges;
};

Styled style(TSynLumoraSyn& lm, std::string_view utf8, int firstLine = 0, intptr_t range = 0,
             bool endsDocument = true) {
    Styled out;
    TStyleMap map(lm);
    StyleUtf8Lines(lm, map, utf8, firstLine, range, endsDocument, out.styles, out.ranges);
    return out;
}

TEST(StyleLines, TokensSpreadOverTheirBytes) {
    TSynLumoraSyn lm;
    TStyleMap map(lm);
    const char k = char(map.StyleOf(lm.KeyAttri)), s = char(map.StyleOf(lm.SpaceAttri)),
               n = char(map.StyleOf(lm.LineNumberAttri)), str = char(map.StyleOf(lm.StringAttri)),
               sid = char(map.StyleOf(lm.StringIdentifierAttri)), sym = char(map.StyleOf(lm.SymbolAttri)),
               id = char(map.StyleOf(lm.IdentifierAttri));
    Styled out = style(lm, "10 LET A$=\"x\r\n20 y\"\n");
    std::string expected = std::string(2, n) + s + std::string(3, k) + s + std::string(2, sid) + sym +
                           std::string(2, str) + std::string(2, '\0') + std::string(5, str) + '\0';
    ASSERT_EQ(out.styles.size(), 20u);
    EXPECT_EQ(out.styles, expected);
    // The string stays open over the first line end; the last, empty line is scanned too.
    EXPECT_EQ(out.ranges, (std::vector<intptr_t>{rsDoubleQuoteString, rsNone, rsNone}));
    // Starting at a later line takes the range of the line before.
    Styled later = style(lm, "20 y\"\n", 1, rsDoubleQuoteString, false);
    EXPECT_EQ(later.styles, std::string(5, str) + '\0');
    EXPECT_EQ(later.ranges, std::vector<intptr_t>{rsNone});
    Styled fresh = style(lm, "20 y\"", 1, rsNone);
    EXPECT_EQ(fresh.styles, std::string(2, n) + s + id + str);
    EXPECT_EQ(fresh.ranges, std::vector<intptr_t>{rsDoubleQuoteString});
}

TEST(StyleLines, SingleByteCharactersCoverTheirUtf8Bytes) {
    TSynLumoraSyn lm;
    TStyleMap map(lm);
    const char str = char(map.StyleOf(lm.StringAttri)), id = char(map.StyleOf(lm.IdentifierAttri)),
               sym = char(map.StyleOf(lm.SymbolAttri));
    // "é" and "€" are single CP1252 bytes, two and three UTF-8 bytes.
    std::string line = "'" + kw::cp1252ToUtf8("\xe9\x80") + "'=";
    Styled out = style(lm, line);
    EXPECT_EQ(out.styles, std::string(7, str) + sym);
    // A code point without a CP1252 byte, and a malformed byte, count as one "?" each.
    Styled other = style(lm,
                         "\xce\xa9\xff"
                         "A");
    EXPECT_EQ(other.styles, std::string(2, id) + id + id);
    // The CR LF and CR line ends take style 0, and a lone CR ends a line.
    Styled ends = style(lm, "A\r\nB\rC", 0, 0, false);
    EXPECT_EQ(ends.styles, std::string(1, id) + std::string(2, '\0') + id + '\0' + id);
    EXPECT_EQ(ends.ranges.size(), 3u);
}

TEST(StyleLines, EmptyDocumentAndDisabledTokens) {
    TSynLumoraSyn lm;
    Styled out = style(lm, "");
    EXPECT_EQ(out.styles, "");
    EXPECT_EQ(out.ranges, std::vector<intptr_t>{0});
    Styled notLast = style(lm, "", 3, rsSingleQuoteString, false);
    EXPECT_TRUE(notLast.ranges.empty());
}

}  // namespace
