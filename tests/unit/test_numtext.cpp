#include "dates.h"
#include "numtext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int NATIVE = BYTE_ORDER_NATIVE;
constexpr int BIG = BYTE_ORDER_BIG;
const std::string kOverflow = "<overflow>";

// Formats into a guarded buffer; the bytes past the result must stay untouched.
std::string format(int kind, int decimals, int width, double value, const char* picture = nullptr,
                   const NumberSettings& s = NumberSettings(), int byteOrder = NATIVE) {
    char buf[300];
    std::memset(buf, '?', sizeof buf);
    int n = formatNumber(kind, buf, decimals, width, picture, byteOrder, value, s);
    int fieldWidth = kind == FORM_PIC ? (width & ~PIC_EXPONENT_FLAG) : width;
    for (int i = std::max(n, fieldWidth); i < static_cast<int>(sizeof buf); ++i) {
        EXPECT_EQ(buf[i], '?') << "written past the field at " << i;
    }
    if (n == 0) return kOverflow;
    return std::string(buf, n);
}

std::vector<int> bytesOf(int kind, int decimals, int width, double value, int byteOrder = NATIVE,
                         const NumberSettings& s = NumberSettings()) {
    unsigned char buf[16];
    int n = formatNumber(kind, reinterpret_cast<char*>(buf), decimals, width, nullptr, byteOrder, value, s);
    return std::vector<int>(buf, buf + n);
}

struct FormatCase {
    int kind, width, decimals;
    double value;
    const char* expected;
};

// ---------------------------------------------------------------------------

TEST(FormatFixed, WritesDigitsSignAndDecimalsRightAligned) {
    const FormatCase cases[] = {
        {FORM_N, 6, 2, 3.14159, "  3.14"},
        {FORM_N, 6, 2, -0.5, "  -.50"},          // a negative keeps no leading 0
        {FORM_N, 6, 2, 0.001, "  0.00"},
        {FORM_NZ, 6, 2, 0.001, "      "},        // zero shown as blanks
        {FORM_GZ, 6, 2, 0, "      "},
        {FORM_N, 6, 2, 1234.567, nullptr},       // needs 7 positions
        {FORM_N, 6, 2, 999.99, "999.99"},
        {FORM_N, 5, 2, -99.99, nullptr},         // no room for the sign
        {FORM_N, 6, 2, -99.99, "-99.99"},
        {FORM_N, 4, 2, 0.5, "0.50"},
        {FORM_N, 3, 2, 0.5, ".50"},              // no room for the leading 0
        {FORM_N, 3, 2, -0.05, nullptr},
        {FORM_N, 6, 2, 2.675, "  2.68"},         // digit string of width+1 digits, then rounded again
        {FORM_N, 4, 0, -2.5, "  -3"},            // halves away from zero
        {FORM_N, 3, 0, 0.6, "  1"},
        {FORM_N, 3, 0, -0.4, "  0"},             // rounds to nothing: the sign goes
        {FORM_N, 6, 2, 999.995, nullptr},        // the carry adds an integer digit
        {FORM_G, 6, 2, -3.14159, " -3.14"},
        {FORM_N, 20, 0, 123456789012345678.0, "  123456789012346000"},  // 15 digits, then zeros
        {FORM_N, 2, 2, 0, nullptr},              // decimals leave no room for the point
        {FORM_N, 6, 2, INFINITY, nullptr},
        {FORM_N, 6, 2, NAN, nullptr},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? c.expected : kOverflow;
        EXPECT_EQ(format(c.kind, c.decimals, c.width, c.value), expected)
            << "kind " << c.kind << " width " << c.width << "." << c.decimals << " value " << c.value;
    }
}

TEST(FormatFixed, OverflowUsesTheChannelFillAndDecimalComma) {
    NumberSettings s;
    s.overflowFill = '*';
    EXPECT_EQ(format(FORM_N, 2, 6, 1234.567, nullptr, s), " *****");
    EXPECT_EQ(format(FORM_N, 2, 6, INFINITY, nullptr, s), " *****");
    EXPECT_EQ(format(FORM_N, 2, 1, 1234.567, nullptr, s), "*");
    EXPECT_EQ(format(FORM_C, 0, 4, 1, nullptr, s), " ***");  // text kinds take no number
    EXPECT_EQ(format(FORM_C, 0, 4, 1), kOverflow);
    NumberSettings invp;
    setDecimalCharacters(invp, true);
    EXPECT_EQ(format(FORM_N, 2, 8, 1234.5, nullptr, invp), " 1234,50");
}

TEST(FormatFree, SignificantDigitsAndExponentWhenNeeded) {
    const FormatCase cases[] = {
        {FORM_N, 25, -1, 100, "100"},
        {FORM_N, 25, -1, 0.1 + 0.2, "0.3"},
        {FORM_N, 25, -1, 1.0 / 3, "0.333333"},
        {FORM_N, 25, -1, -1.0 / 3, "-.333333"},
        {FORM_N, 25, -1, 2.0 / 3, "0.666667"},
        {FORM_N, 25, -1, 0.0000001, "1E-7"},
        {FORM_N, 25, -1, 0.000001, "0.000001"},
        {FORM_N, 25, -1, 1.5e12, "1.5E+12"},
        {FORM_N, 25, -1, 1e10, "1E+10"},
        {FORM_N, 25, -1, 9999999999.0, "9999999999"},
        {FORM_N, 25, -1, 12345678901.0, "1.2345678901E+10"},
        {FORM_N, 25, -1, -1.5e-12, "-1.5E-12"},
        {FORM_N, 25, -1, 0.9999999, "1"},
        {FORM_N, 25, -1, 1.0000001, "1"},
        {FORM_N, 25, -1, 0, "0"},
        {FORM_GF, 5, 0, 0.5, "0.5"},
        {FORM_GF, 5, 0, 1.0 / 3, nullptr},          // six fraction digits need more room
        {FORM_GF, 3, 0, 12345, nullptr},
        {FORM_FREE_FIXED, 25, 0, 1e12, "1000000000000"},
        {FORM_FREE_FIXED, 25, 0, -1e-7, "0"},      // never an exponent; rounds to nothing
        {FORM_FREE_FIXED, 25, 0, 0.0000006, "0.000001"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? c.expected : kOverflow;
        std::string got = format(c.kind, c.decimals, c.width, c.value);
        if (got != kOverflow) {
            // right-aligned: only blanks before the text
            size_t first = got.find_first_not_of(' ');
            ASSERT_NE(first, std::string::npos);
            got = got.substr(first);
        }
        EXPECT_EQ(got, expected) << "kind " << c.kind << " width " << c.width << " value " << c.value;
    }
    NumberSettings rd2;
    rd2.rd = 2;
    EXPECT_EQ(format(FORM_N, -1, 8, 1.0 / 3, nullptr, rd2), "    0.33");
    EXPECT_EQ(format(FORM_N, -1, 8, 0.001, nullptr, rd2), "    1E-3");
}

// Whole numbers of up to ten digits take a short way in free form; it must
// give what the digit string gives: the digits right-aligned, the sign before
// them, the overflow fill when they do not fit.
TEST(FormatFree, WholeNumbersAsTheirDigits) {
    const FormatCase cases[] = {
        {FORM_N, 8, -1, 10000000, "10000000"}, {FORM_N, 7, -1, 10000000, nullptr},
        {FORM_N, 3, -1, -12, "-12"},           {FORM_N, 2, -1, -12, nullptr},
        {FORM_N, 1, -1, 7, "7"},               {FORM_N, 1, -1, -7, nullptr},
        {FORM_N, 10, -1, 9999999999.0, "9999999999"}, {FORM_N, 9, -1, 9999999999.0, nullptr},
        {FORM_N, 11, -1, -9999999999.0, "-9999999999"}, {FORM_N, 10, -1, -9999999999.0, nullptr},
        {FORM_N, 12, -1, 1e10, "       1E+10"}, {FORM_GF, 4, 0, -0.0, "   0"},
        {FORM_FREE_FIXED, 14, 0, 1e12, " 1000000000000"}, {FORM_FREE_FIXED, 6, 0, -4096, " -4096"},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? c.expected : kOverflow;
        EXPECT_EQ(format(c.kind, c.decimals, c.width, c.value), expected) << "width " << c.width << " value " << c.value;
    }
    NumberSettings fill;
    fill.overflowFill = '*';
    EXPECT_EQ(format(FORM_N, -1, 4, 12345, nullptr, fill), " ***");
    // Against the C library's text of the same numbers, in a field of 12.
    for (double v = -2e9; v < 2e9; v += 12345678.9 * 3) {
        double whole = std::trunc(v);
        char text[32];
        std::snprintf(text, sizeof text, "%12.0f", whole);
        EXPECT_EQ(format(FORM_N, -1, 12, whole), text) << whole;
    }
}

struct PictureCase {
    const char* picture;
    int decimals;
    double value;
    const char* expected;
};

TEST(FormatPicture, DigitPositionsSignsCurrencyAndEndings) {
    const PictureCase cases[] = {
        {"ZZZ,ZZZ.##", 2, 1234.5, "  1,234.50"},
        {"ZZZ,ZZZ.##", 2, 12.5, "     12.50"},
        {"###,###.##", 2, 1234.5, "001,234.50"},
        {"###,###.##", 2, 12.5, "000,012.50"},
        {"ZZZ.##CR", 2, -1.5, "  1.50CR"},
        {"ZZZ.##CR", 2, 1.5, "  1.50  "},
        {"ZZ.##db", 2, -1, " 1.00db"},
        {"**.##CR", 2, 1.5, "*1.50**"},          // a '*' picture protects the ending too
        {"ZZZ.##-", 2, -1.5, "  1.50-"},
        {"ZZZ.##-", 2, 1.5, "  1.50 "},
        {"ZZZ.##", 2, -1.5, nullptr},            // no place for the sign
        {"---#", 0, -5, "  -5"},                 // floating sign
        {"---#", 0, 1234, "1234"},
        {"---#", 0, -1234, nullptr},
        {"+###", 0, 12, "+012"},
        {"+###", 0, -12, "-012"},
        {"(ZZ.##)", 2, -1.5, "( 1.50)"},
        {"(ZZ.##)", 2, 1.5, "  1.50 "},
        {"$$$,$$#.##", 2, 1234.5, " $1,234.50"},  // floating currency
        {"$$$,$$#.##", 2, 5, "     $5.00"},
        {"**,***.##", 2, 12.5, "****12.50"},
        {"ZZZ.ZZ", 2, 0, "      "},               // zero with no '#' or '*' after the point
        {"ZZZ.##", 2, 0, "   .00"},
        {"ZZZ", 0, -0.4, "   "},
        {"###", 0, 0, "000"},
        {"##B##", 0, 1234, "12 34"},
        {"##D##", 0, 1234, "12-34"},
        {"Z,ZZZ", 0, 12345, "12345"},             // a comma gives its place to a digit
        {"Z,ZZZ,ZZZ", 0, 123456789, "123456789"},
        {"ZZZZ", 0, 12345, nullptr},
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? c.expected : kOverflow;
        int width = static_cast<int>(std::strlen(c.picture));
        EXPECT_EQ(format(FORM_PIC, c.decimals, width, c.value, c.picture), expected)
            << "PIC(" << c.picture << ") of " << c.value;
    }
}

TEST(FormatPicture, ExponentPictures) {
    const PictureCase cases[] = {
        {"ZZ.##^^^^", (2 << 4) | 2, 1234.5, "12.35E+02"},
        {"#.##^^^^", (1 << 4) | 2, 0.00123, "1.23E-03"},
        {"#.##^^^^^", (1 << 4) | 2, -0.00123, nullptr},  // no sign position
        {"-#.##^^^^^", (1 << 4) | 2, -0.00123, "-1.23E-003"},
        {"#.#^^^", (1 << 4) | 1, 1.5e20, nullptr},       // "E+20" does not fit three carets
        {"#.#^^^", (1 << 4) | 1, 9.96, "1.0E+1"},        // the carry raises the exponent
    };
    for (const auto& c : cases) {
        std::string expected = c.expected ? c.expected : kOverflow;
        int width = static_cast<int>(std::strlen(c.picture)) | PIC_EXPONENT_FLAG;
        EXPECT_EQ(format(FORM_PIC, c.decimals, width, c.value, c.picture), expected)
            << "PIC(" << c.picture << ") of " << c.value;
    }
}

TEST(FormatPicture, SettingsOverflowAndS36Mode) {
    NumberSettings s;
    setDecimalCharacters(s, true);
    EXPECT_EQ(format(FORM_PIC, 2, 10, 1234.5, "ZZZ,ZZZ.##", s), "  1.234,50");
    NumberSettings pound;
    pound.picCurrency = 'L';
    EXPECT_EQ(format(FORM_PIC, 2, 10, 1234.5, "$$$,$$#.##", pound), " L1,234.50");
    NumberSettings fill;
    fill.overflowFill = '*';
    EXPECT_EQ(format(FORM_PIC, 2, 6, 123.4, "ZZ.##-", fill), " **** ");  // the sign position is blanked
    EXPECT_EQ(format(FORM_PIC, 2, 6, 123.4, "Z.##CR", fill), " ***  ");  // and a CR ending
    EXPECT_EQ(format(FORM_PIC, 2, 6, NAN, "ZZZ.##", fill), " *****");
    NumberSettings s36;
    s36.s36Mode = true;
    EXPECT_EQ(format(FORM_PIC, 2, 6, -1.5, "ZZZ.##", s36), " -1.50");  // a Z next to the digits takes the sign
    EXPECT_EQ(format(FORM_PIC, 2, 6, 1.5, "ZZZ.##", s36), "  1.50");
}

TEST(FormatDecimalFields, PackedZonedBinaryAndFloatBytes) {
    EXPECT_EQ(bytesOf(FORM_PD, 0, 3, 12345), (std::vector<int>{0x12, 0x34, 0x5F}));
    EXPECT_EQ(bytesOf(FORM_PD, 0, 3, -12345), (std::vector<int>{0x12, 0x34, 0x5D}));
    EXPECT_EQ(bytesOf(FORM_PD, 0, 3, 123456), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_PD, 2, 2, 1.5), (std::vector<int>{0x15, 0x0F}));
    EXPECT_EQ(bytesOf(FORM_PD, 2, 2, -0.001), (std::vector<int>{0x00, 0x0F}));  // zero is positive
    EXPECT_EQ(bytesOf(FORM_ZD, 1, 4, -12.3), (std::vector<int>{'0', '1', '2', 'L'}));
    EXPECT_EQ(bytesOf(FORM_ZD, 0, 3, -120), (std::vector<int>{'1', '2', '}'}));
    EXPECT_EQ(bytesOf(FORM_ZD, 0, 3, 1234), std::vector<int>{});
    // The digit strings are of 2*width-1 (PD) and width+1 (ZD) digits, then rounded again.
    EXPECT_EQ(bytesOf(FORM_PD, 0, 1, 2.46), (std::vector<int>{0x2F}));
    EXPECT_EQ(bytesOf(FORM_ZD, 0, 1, 2.46), (std::vector<int>{'3'}));
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, 32767.4), (std::vector<int>{0xFF, 0x7F}));
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, 32767.6), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, -32768.6), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, -32768), (std::vector<int>{0x00, 0x80}));
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, 258, BIG), (std::vector<int>{0x01, 0x02}));
    EXPECT_EQ(bytesOf(FORM_BH, 0, 2, 258), (std::vector<int>{0x01, 0x02}));
    EXPECT_EQ(bytesOf(FORM_BL, 0, 2, 258, BIG), (std::vector<int>{0x02, 0x01}));
    EXPECT_EQ(bytesOf(FORM_B, 0, 1, -128), (std::vector<int>{0x80}));
    EXPECT_EQ(bytesOf(FORM_B, 0, 1, 128), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_BH, 0, 3, -8388608), (std::vector<int>{0x80, 0x00, 0x00}));
    EXPECT_EQ(bytesOf(FORM_BH, 0, 4, 2147483647), (std::vector<int>{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytesOf(FORM_BH, 0, 4, 2147483648.0), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_BH, 2, 2, 1.234), (std::vector<int>{0x00, 0x7B}));  // scaled by 10^2
    EXPECT_EQ(bytesOf(FORM_B, 0, 5, 1), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_B, 0, 2, NAN), std::vector<int>{});
    EXPECT_EQ(bytesOf(FORM_D, 0, 8, 1.5), (std::vector<int>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    EXPECT_EQ(bytesOf(FORM_D, 0, 8, 1.5, BIG), (std::vector<int>{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(FORM_L, 0, 9, 1.5), (std::vector<int>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0}));
    EXPECT_EQ(bytesOf(FORM_S, 0, 4, 1.5), (std::vector<int>{0, 0, 0xC0, 0x3F}));
    NumberSettings s36;
    s36.s36Mode = true;
    EXPECT_EQ(bytesOf(FORM_S, 0, 5, 1.5, BIG, s36), (std::vector<int>{0x3F, 0xC0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(FORM_S, 0, 4, 1e39), std::vector<int>{});  // beyond a float
    EXPECT_EQ(bytesOf(FORM_D, 0, 8, INFINITY), std::vector<int>{});
}

// ---------------------------------------------------------------------------

struct ParseCase {
    int kind;
    const char* text;
    int decimals;
    int expectedResult;  // bytes taken, 0 invalid, -position
    double expectedValue;
};

TEST(ParseText, SignsDecimalsExponentsAndErrorPositions) {
    const ParseCase cases[] = {
        {FORM_N, " 1,234.50 ", 0, 10, 1234.5},
        {FORM_N, "12-", 0, 3, -12},
        {FORM_N, "- 12", 0, 4, -12},
        {FORM_N, "1E3", 0, 3, 1000},
        {FORM_N, "E3", 0, -1, 0},
        {FORM_N, "-E3", 0, -2, 0},
        {FORM_N, "1.2.3", 0, -4, 0},
        {FORM_N, "12x", 0, -3, 0},
        {FORM_N, "12 3x", 0, -5, 0},
        {FORM_N, "--1", 0, -2, 0},
        {FORM_N, "1-2", 0, -3, 0},               // a digit after the ending sign
        {FORM_N, "0.1", 0, 3, 0.1},
        {FORM_N, "-.5", 0, 3, -0.5},
        {FORM_N, "12345", 2, 5, 123.45},         // implied decimals
        {FORM_N, "1.5", 2, 3, 1.5},              // the point overrides them
        {FORM_N, "    ", 2, 4, 0},
        {FORM_N, "1.5E3", 0, 5, 1500},
        {FORM_N, "-1e-3", 0, 5, -0.001},
        {FORM_N, "1E-5", 0, 4, 1e-5},
        {FORM_N, "1E", 0, 0, 0},                 // an exponent must end in a digit
        {FORM_N, "1E+", 0, 0, 0},
        {FORM_N, "1E3-", 0, 0, 0},
        {FORM_N, "1E+-3", 0, -4, 0},
        {FORM_N, "1EE3", 0, -3, 0},
        {FORM_N, "123E305", 0, 0, 0},            // magnitude past 307
        {FORM_N, "1E306", 0, 5, 1e306},
        {FORM_N, "1E99999999999999999999", 0, 0, 0},
        {FORM_N, "12\t", 0, -3, 0},
        {FORM_GF, "  -7.25", 0, 7, -7.25},
    };
    for (const auto& c : cases) {
        double value = 0;
        int width = static_cast<int>(std::strlen(c.text));
        int rc = parseNumber(c.kind, c.text, &value, c.decimals, width, nullptr, NATIVE);
        EXPECT_EQ(rc, c.expectedResult) << '"' << c.text << '"';
        if (rc > 0) {
            EXPECT_EQ(value, c.expectedValue) << '"' << c.text << '"';
        }
    }
}

TEST(ParseText, SettingsAndPictureFields) {
    double v = 0;
    NumberSettings required;
    required.decimalRequired = true;
    EXPECT_EQ(parseNumber(FORM_N, "12345", &v, 2, 5, nullptr, NATIVE, required), 5);
    EXPECT_EQ(v, 12345);
    NumberSettings invp;
    setDecimalCharacters(invp, true);
    EXPECT_EQ(parseNumber(FORM_N, "1.234,5", &v, 0, 7, nullptr, NATIVE, invp), 7);
    EXPECT_EQ(v, 1234.5);
    EXPECT_EQ(parseNumber(FORM_N, "1,2,3", &v, 0, 5, nullptr, NATIVE, invp), -4);
    // Picture fields pass over the picture's own characters.
    EXPECT_EQ(parseNumber(FORM_PIC, " $1,234.50", &v, 2, 10, "$$$,$$#.##", NATIVE), 10);
    EXPECT_EQ(v, 1234.5);
    EXPECT_EQ(parseNumber(FORM_PIC, "12-34", &v, 0, 5, "##D##", NATIVE), 5);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(parseNumber(FORM_PIC, "  1.50CR", &v, 2, 8, "ZZZ.##CR", NATIVE), 8);
    EXPECT_EQ(v, -1.5);
    EXPECT_EQ(parseNumber(FORM_PIC, "  1.50  ", &v, 2, 8, "ZZZ.##CR", NATIVE), 8);
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(parseNumber(FORM_PIC, "( 1.50)", &v, 2, 7, "(ZZ.##)", NATIVE), 7);
    EXPECT_EQ(v, -1.5);
    EXPECT_EQ(parseNumber(FORM_PIC, "12.35E+02", &v, (2 << 4) | 2, 9 | PIC_EXPONENT_FLAG, "ZZ.##^^^^", NATIVE),
              9);
    EXPECT_EQ(v, 1235);
}

TEST(ParseText, HugeInputsSaturateInsteadOfOverflowing) {
    double v = -1;
    std::string nines(400, '9');
    EXPECT_EQ(parseNumber(FORM_N, nines.data(), &v, 0, 400, nullptr, NATIVE), 0);  // beyond a double
    std::string tiny = "0." + std::string(600, '0') + "1";
    EXPECT_EQ(parseNumber(FORM_N, tiny.data(), &v, 0, static_cast<int>(tiny.size()), nullptr, NATIVE),
              static_cast<int>(tiny.size()));
    EXPECT_EQ(v, 0);
    std::string longNumber = "12345678901234567890123456789";
    EXPECT_GT(parseNumber(FORM_N, longNumber.data(), &v, 0, 29, nullptr, NATIVE), 0);
    EXPECT_DOUBLE_EQ(v, 1.2345678901234567e28);
    std::string longFraction = "0." + std::string(300, '3');
    EXPECT_GT(parseNumber(FORM_N, longFraction.data(), &v, 0, static_cast<int>(longFraction.size()), nullptr,
                          NATIVE),
              0);
    EXPECT_DOUBLE_EQ(v, 1.0 / 3);
}

TEST(ParseFields, PackedZonedBinaryAndFloat) {
    double v = 0;
    const unsigned char pd[] = {0x12, 0x34, 0x5D};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pd), &v, 2, 3, nullptr, NATIVE), 3);
    EXPECT_EQ(v, -123.45);
    const unsigned char pdLead[] = {0x00, 0x00, 0x1C};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdLead), &v, 0, 3, nullptr, NATIVE), 3);
    EXPECT_EQ(v, 1);
    const unsigned char pdZero[] = {0, 0};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdZero), &v, 0, 2, nullptr, NATIVE), 0);
    const unsigned char pdBadDigit[] = {0x1A, 0x5F};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdBadDigit), &v, 0, 2, nullptr, NATIVE), 0);
    const unsigned char pdBadSign[] = {0x12, 0x3A};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdBadSign), &v, 0, 2, nullptr, NATIVE), 0);
    const unsigned char pdSign0[] = {0x12, 0x30};
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdSign0), &v, 0, 2, nullptr, NATIVE), 2);
    EXPECT_EQ(v, -123);
    NumberSettings s36;
    s36.s36Mode = true;
    EXPECT_EQ(parseNumber(FORM_PD, reinterpret_cast<const char*>(pdSign0), &v, 0, 2, nullptr, NATIVE, s36), 0);

    EXPECT_EQ(parseNumber(FORM_ZD, "012L", &v, 1, 4, nullptr, NATIVE), 4);
    EXPECT_EQ(v, -12.3);
    EXPECT_EQ(parseNumber(FORM_ZD, "12  ", &v, 1, 4, nullptr, NATIVE), 0);
    EXPECT_EQ(parseNumber(FORM_ZD, "  1B", &v, 0, 4, nullptr, NATIVE), 4);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(parseNumber(FORM_ZD, "12{", &v, 0, 3, nullptr, NATIVE), 3);
    EXPECT_EQ(v, 120);
    EXPECT_EQ(parseNumber(FORM_ZD, "1L2", &v, 0, 3, nullptr, NATIVE), 0);  // overpunch only at the end

    const unsigned char b[] = {0xFF, 0x85};
    EXPECT_EQ(parseNumber(FORM_BH, reinterpret_cast<const char*>(b), &v, 2, 2, nullptr, NATIVE), 2);
    EXPECT_EQ(v, -1.23);  // 0xFF85 = -123
    EXPECT_EQ(parseNumber(FORM_B, reinterpret_cast<const char*>(b), &v, 0, 2, nullptr, NATIVE), 2);
    EXPECT_EQ(v, -31233);  // 0x85FF read low byte first
    EXPECT_EQ(parseNumber(FORM_B, reinterpret_cast<const char*>(b), &v, 0, 5, nullptr, NATIVE), 0);

    unsigned char nan[8];
    double n = NAN;
    std::memcpy(nan, &n, 8);
    EXPECT_EQ(parseNumber(FORM_D, reinterpret_cast<const char*>(nan), &v, 0, 8, nullptr, NATIVE), 0);
    EXPECT_EQ(parseNumber(FORM_D, reinterpret_cast<const char*>(nan), &v, 0, 7, nullptr, NATIVE), 0);
}

TEST(FieldRoundTrip, ParsingAFormattedFieldGivesTheRoundedValue) {
    struct Kind {
        int kind, width, decimals;
    } kinds[] = {{FORM_N, 14, 3}, {FORM_G, 12, 2}, {FORM_PD, 7, 2},  {FORM_ZD, 12, 2},
                 {FORM_B, 4, 2},  {FORM_BL, 4, 0}, {FORM_BH, 3, 1},  {FORM_D, 8, 0}};
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;  // [0, 1)
    };
    for (const auto& k : kinds) {
        for (int i = 0; i < 2000; ++i) {
            double magnitude = std::pow(10.0, std::floor(next() * 7) - 1);
            double value = (next() - 0.5) * magnitude;
            char field[32];
            for (int order : {NATIVE, BIG}) {
                int n = formatNumber(k.kind, field, k.decimals, k.width, nullptr, order, value);
                if (n == 0) continue;  // out of range for the width
                double back = 1e300;
                ASSERT_EQ(parseNumber(k.kind, field, &back, k.decimals, k.width, nullptr, order), n)
                    << "kind " << k.kind << " value " << value;
                double expected = k.kind == FORM_D ? value : std::round(value * std::pow(10.0, k.decimals)) /
                                                                 std::pow(10.0, k.decimals);
                EXPECT_NEAR(back, expected, 1e-9 * std::max(1.0, std::fabs(value)))
                    << "kind " << k.kind << " value " << value;
            }
        }
    }
}

TEST(DateFields, DayNumbersAndDateTexts) {
    // DT fields hold the day of a date number in the default format (Y/M/D).
    std::vector<int> dt = bytesOf(FORM_DT, 0, 3, 261217, BIG);
    double day = 0;
    ASSERT_EQ(toDays(-1, 26, 12, 17, -1, -1, -1, 0, &day), 0);
    auto d = static_cast<int>(day);
    EXPECT_EQ(dt, (std::vector<int>{(d >> 16) & 255, (d >> 8) & 255, d & 255}));
    unsigned char raw[3] = {static_cast<unsigned char>(dt[0]), static_cast<unsigned char>(dt[1]),
                            static_cast<unsigned char>(dt[2])};
    double back = 0;
    EXPECT_EQ(parseNumber(FORM_DT, reinterpret_cast<const char*>(raw), &back, 0, 3, nullptr, BIG), 3);
    EXPECT_EQ(back, 261217);
    EXPECT_EQ(bytesOf(FORM_DL, 0, 3, 261399), (std::vector<int>{0, 0, 0}));  // 13th month: stored as 0
    const unsigned char zero[3] = {0, 0, 0};
    EXPECT_EQ(parseNumber(FORM_DH, reinterpret_cast<const char*>(zero), &back, 0, 3, nullptr, NATIVE), 3);
    EXPECT_EQ(back, 0);

    EXPECT_EQ(format(FORM_DATE, 0, 12, 46007.75, "M/D/CY"), "12/17/2025");
    EXPECT_EQ(format(FORM_DATE, 0, 5, 46007, "M/D/CY"), "12/17");  // cut to the field
    char field[12] = "12/17/2025 ";
    EXPECT_EQ(parseNumber(FORM_DATE, field, &back, 0, 11, "M/D/CY", NATIVE), 11);
    EXPECT_EQ(back, 46007);
    EXPECT_EQ(parseNumber(FORM_DATE, "xx/17/2025 ", &back, 0, 11, "M/D/CY", NATIVE), 11);
    EXPECT_EQ(back, 0);  // not a date: 0, still a valid field
}

TEST(DigitStrings, RoundingAndCarry) {
    DigitString d;
    makeDigitString(-2.675, 7, &d);
    EXPECT_EQ(std::string(d.digits, d.count), "2675000");
    EXPECT_EQ(d.exponent, 1);
    roundDigits(3, &d);
    EXPECT_EQ(std::string(d.digits, d.count), "268");
    makeDigitString(9.995, 5, &d);
    roundDigits(3, &d);
    EXPECT_EQ(std::string(d.digits, d.count), "100");  // 1 followed by zeros
    EXPECT_EQ(d.exponent, 2);
    EXPECT_EQ(d.digit(2), '0');
    makeDigitString(0.6, 3, &d);
    roundDigits(0, &d);  // carry out of the first digit
    EXPECT_EQ(d.digit(0), '1');
    EXPECT_EQ(d.exponent, 1);
    makeDigitString(123456789012345678.0, 30, &d);
    EXPECT_EQ(d.count, 17);
    EXPECT_EQ(d.digit(15), '0');  // past the 15th digit
    roundDigits(-1, &d);
    EXPECT_EQ(d.count, 17);
}

// Whole numbers take a shorter way to their digits; it must give exactly
// what the general conversion gives, for every count, at the edges of the
// digit counts and where the number has more digits than the count.
TEST(DigitStrings, WholeNumbersGiveTheDigitsOfTheGeneralConversion) {
    const double values[] = {1, 7, 9, 10, 99, 100, 12345678, 10000000, 99999999, 100000000,
                             -4321, 123456789012345.0, 999999999999999.0, 1e15, 1e15 + 2, 4503599627370497.0};
    for (double value : values) {
        for (int count = 1; count <= 17; ++count) {
            DigitString d;
            makeDigitString(value, count, &d);
            char buf[40];
            auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, count - 1);
            std::string text(buf, r.ptr), digits;
            for (char c : text.substr(0, text.find('e')))
                if (c != '.') digits += c;
            EXPECT_EQ(std::string(d.digits, size_t(d.count)), digits) << value << " count " << count;
            EXPECT_EQ(d.exponent, std::stoi(text.substr(text.find('e') + 1)) + 1) << value << " count " << count;
        }
    }
}

TEST(ByteOrderHelpers, OrderedIntegersAndSwaps) {
    unsigned char buf[8] = {};
    unsigned char* cursor = buf;
    int16_t v16 = -2;
    serializeInt16Ordered(SERIALIZE_WRITE, BIG, &cursor, &v16);
    int32_t v32 = 0x01020304;
    serializeInt32Ordered(SERIALIZE_WRITE, NATIVE, &cursor, &v32);
    serializeInt16Ordered(0, BIG, &cursor, &v16);  // measures only
    EXPECT_EQ(cursor - buf, 8);
    EXPECT_EQ(std::vector<int>(buf, buf + 6), (std::vector<int>{0xFF, 0xFE, 4, 3, 2, 1}));
    cursor = buf;
    int16_t r16 = 0;
    int32_t r32 = 0;
    serializeInt16Ordered(SERIALIZE_READ, BIG, &cursor, &r16);
    serializeInt32Ordered(SERIALIZE_READ, NATIVE, &cursor, &r32);
    EXPECT_EQ(r16, -2);
    EXPECT_EQ(r32, 0x01020304);

    writeInt64BigEndian(buf, -0x0102030405060708LL);
    EXPECT_EQ(buf[0], 0xFE);
    EXPECT_EQ(readInt64BigEndian(buf), -0x0102030405060708LL);
    double x = 1.5;
    swapDouble(&x);
    unsigned char b[8];
    std::memcpy(b, &x, 8);
    EXPECT_EQ(b[0], 0x3F);
    EXPECT_EQ(b[1], 0xF8);
}

}  // namespace
