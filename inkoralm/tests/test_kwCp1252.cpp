// Single-byte text and the editing control's code points.
#include "kw/kwCp1252.h"

#include <gtest/gtest.h>

using namespace kw;

namespace {

TEST(Cp1252, EveryByteRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    std::string utf8 = cp1252ToUtf8(all);
    size_t losses = 99;
    EXPECT_EQ(utf8ToCp1252(utf8, '?', &losses), all);
    EXPECT_EQ(losses, 0u);
    EXPECT_EQ(utf8OffsetOfByte(all, 256), utf8.size());
}

TEST(Cp1252, CodePointsOfTheUpperHalf) {
    struct {
        unsigned char byte;
        char32_t codePoint;
    } cases[] = {{0x41, 0x41},   {0x80, 0x20AC}, {0x81, 0x81},   {0x8D, 0x8D},   {0x8F, 0x8F},
                 {0x90, 0x90},   {0x9D, 0x9D},   {0x9F, 0x0178}, {0x99, 0x2122}, {0xA0, 0xA0},
                 {0xE9, 0xE9},   {0xFF, 0xFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252ToCodePoint(c.byte), c.codePoint) << int(c.byte);
        unsigned char back = 0;
        EXPECT_TRUE(codePointToCp1252(c.codePoint, back));
        EXPECT_EQ(back, c.byte);
    }
    unsigned char byte = 0;
    EXPECT_FALSE(codePointToCp1252(0x80, byte));  // U+0080 has no byte: 0x80 is the euro sign
    EXPECT_FALSE(codePointToCp1252(0x4E2D, byte));
}

TEST(Cp1252, UnmappableAndMalformedUtf8) {
    size_t losses = 0;
    EXPECT_EQ(utf8ToCp1252("a\xE4\xB8\xAD" "b", '?', &losses), "a?b");  // U+4E2D
    EXPECT_EQ(losses, 1u);
    EXPECT_EQ(utf8ToCp1252("\xC3", '#', &losses), "#");                  // cut sequence
    EXPECT_EQ(utf8ToCp1252("\xC0\x80", '#', &losses), "#");              // overlong NUL
    EXPECT_EQ(utf8ToCp1252("\xED\xA0\x80", '#', &losses), "#");          // surrogate
    EXPECT_EQ(utf8ToCp1252("\xE2\x82\xAC", '#', &losses), "\x80");       // euro sign
}

TEST(Cp1252, OffsetsAcrossTheBoundary) {
    std::string line = "a\x80" "b\xE9";  // a, euro (3 bytes in UTF-8), b, e-acute (2 bytes)
    std::string utf8 = cp1252ToUtf8(line);
    EXPECT_EQ(utf8.size(), 7u);
    EXPECT_EQ(utf8OffsetOfByte(line, 2), 4u);
    EXPECT_EQ(byteOffsetOfUtf8(utf8, 4), 2u);
    EXPECT_EQ(byteOffsetOfUtf8(utf8, 7), 4u);
    EXPECT_EQ(byteOffsetOfUtf8(utf8, 2), 2u);  // inside the euro sign: that character counts
}

TEST(Cp1252, CaseFolding) {
    EXPECT_EQ(upperCase("abc\xE9\xFF\x9A\xF7"), "ABC\xC9\x9F\x8A\xF7");
    EXPECT_EQ(lowerCase("ABC\xC9\x9F\x8A\xD7"), "abc\xE9\xFF\x9A\xD7");
    EXPECT_TRUE(sameTextIgnoreCase("Project", "PROJECT"));
    EXPECT_FALSE(sameTextIgnoreCase("Project", "Projects"));
    EXPECT_LT(compareText("abc", "ABD"), 0);
    EXPECT_EQ(compareText("\xE9", "\xC9") > 0, true);  // the class library's CompareText folds ASCII only
}

}  // namespace
