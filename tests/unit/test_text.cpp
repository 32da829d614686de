// The locale-free text helpers and the byte-order loads and stores that every
// layer shares.
#include "bytes.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

TEST(TextCase, OnlyAsciiLettersChangeCase) {
    EXPECT_EQ(upperText("abz AZ 09 _[`{ \xE4"), "ABZ AZ 09 _[`{ \xE4");
    EXPECT_EQ(lowerText("ABZ az 09 _[`{ \xC4"), "abz az 09 _[`{ \xC4");
    EXPECT_EQ(upperChar(static_cast<unsigned char>('q')), static_cast<unsigned char>('Q'));
    EXPECT_FALSE(isLetter('\xE4'));
    EXPECT_FALSE(isDigit('\xB9'));
}

TEST(TextCompare, EqualsAndStartsWithIgnoreOnlyTheCaseOfLetters) {
    EXPECT_TRUE(equalsNoCase("Name.DAT", "NAME.dat"));
    EXPECT_FALSE(equalsNoCase("NAME", "NAMES"));
    EXPECT_FALSE(equalsNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit but are no letters
    EXPECT_TRUE(equalsNoCase("", ""));
    EXPECT_TRUE(startsWithNoCase("std_out:file", "STD_OUT:"));
    EXPECT_FALSE(startsWithNoCase("STD", "STD_OUT:"));
    EXPECT_TRUE(startsWithNoCase("anything", ""));
}

TEST(TextCompare, FindTakesTheFirstOccurrenceFromTheGivenOffset) {
    struct Case {
        std::string_view text, needle;
        size_t from, found;
    } cases[] = {
        {"Hello hello", "HELLO", 0, 0},
        {"Hello hello", "HELLO", 1, 6},
        {"Hello hello", "HELLO", 7, std::string_view::npos},
        {"abc", "", 0, 0},
        {"abc", "", 3, 3},
        {"abc", "", 4, std::string_view::npos},  // past the end
        {"ab", "abc", 0, std::string_view::npos},
        {"", "a", 0, std::string_view::npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findNoCase(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle << " @" << c.from;
    EXPECT_TRUE(containsNoCase("PRINTER HP LaserJet", "laserjet"));
}

TEST(TextCompare, OrderIsThatOfTheUpperCasedBytesWithoutSign) {
    EXPECT_EQ(compareNoCase("abc", "ABC"), 0);
    EXPECT_LT(compareNoCase("abc", "ABD"), 0);
    EXPECT_LT(compareNoCase("AB", "abc"), 0);  // a prefix sorts first
    EXPECT_LT(compareNoCase("z", "_"), 0);     // 'Z' (0x5A) before '_' (0x5F)
    EXPECT_LT(compareNoCase("Z", "\xE4"), 0);  // bytes from 128 up after ASCII
}

TEST(TextTrim, BlanksAndTabsGoFromBothEnds) {
    EXPECT_EQ(trimBlanks(" \tKEY A \t"), "KEY A");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks("\nX\n"), "\nX\n");  // line ends are not blanks
}

TEST(ByteOrder, FixedOrdersLayTheBytesOutAsNamed) {
    uint8_t b[8];
    writeBigEndian32(b, 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\x01\x02\x03\x04", 4));
    writeLittleEndian32(b, 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\x04\x03\x02\x01", 4));
    writeBigEndian64(b, 0x0102030405060708ull);
    EXPECT_EQ(readBigEndian64(b), 0x0102030405060708ull);
    EXPECT_EQ(readLittleEndian64(b), 0x0807060504030201ull);
    EXPECT_EQ(readBigEndian16(b), 0x0102u);
    EXPECT_EQ(readLittleEndian16(b), 0x0201u);
    writeLittleEndian16(b, 0xFFFE);
    EXPECT_EQ(int16_t(readLittleEndian16(b)), -2);  // a signed field is the cast of its value
}

TEST(ByteOrder, TheRunTimeOrderMatchesTheFixedOnes) {
    for (bool big : {true, false}) {
        uint8_t a[4], b[4];
        writeOrdered32(a, 0x80000001u, big);
        big ? writeBigEndian32(b, 0x80000001u) : writeLittleEndian32(b, 0x80000001u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 4), std::string(reinterpret_cast<char*>(b), 4));
        EXPECT_EQ(readOrdered32(a, big), 0x80000001u);
        writeOrdered16(a, 0x8001, big);
        EXPECT_EQ(readOrdered16(a, big), 0x8001u);
        EXPECT_EQ(a[big ? 0 : 1], 0x80);
    }
}
