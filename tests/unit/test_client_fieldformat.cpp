// FMT field values: merging a value into its format and reading it back.
#include "fieldformat.h"
#include "dates.h"
#include "field.h"

#include <gtest/gtest.h>

using namespace lmclient;

namespace {

struct MergeCase {
    const char* format;
    const char* value;
    const char* shown;
    int rc;
};

TEST(ClientFieldFormat, MergeFillsPositionsAndKeepsLiterals) {
    const MergeCase cases[] = {
        {"99-99", "1234", "12-34", 0},
        {"99-99", "12", "12-  ", 0},
        {"99-99", "", "  -  ", 0},
        {"(999) AAA", "123XYZ", "(123) XYZ", 0},
        {"99-99", "12345", "12-34", 58},  // a value longer than the positions
        {"R99.9", "12", "12 . ", 0},
    };
    for (const MergeCase& c : cases) {
        std::string text;
        EXPECT_EQ(mergeFormatText(c.format, c.value, text), c.rc) << c.format << " " << c.value;
        EXPECT_EQ(text, c.shown) << c.format << " " << c.value;
    }
}

struct ExtractCase {
    const char* format;
    const char* text;
    int capacity;
    const char* value;
    bool changed;
    int rc;
};

TEST(ClientFieldFormat, ExtractReadsPositionsWithoutLiterals) {
    const ExtractCase cases[] = {
        {"99-99", "12-34", 18, "1234", false, 0},
        {"99-99", "12-3", 18, "123 ", false, 0},      // blanks beyond the text
        {"99-99", "  -  ", 18, "    ", false, 0},     // nothing entered: no justifying
        {"R999", "12  ", 18, "  12", true, 0},         // R runs are right-justified
        {"#999", "12  ", 18, "0012", true, 0},         // # runs fill with zeros
        {"#99-AA", "5  -XY", 18, "005XY", true, 0},    // the run ends at the literal
        {"R9-R9", "1 - 2", 18, " 1 2", true, 0},       // each run on its own
        {"99-99", "12-34", 3, "1234", false, 58},      // the value's room is exceeded
    };
    for (const ExtractCase& c : cases) {
        std::string value;
        bool changed = !c.changed;
        EXPECT_EQ(extractFormatValue(c.format, c.text, c.capacity, value, &changed), c.rc) << c.format << " " << c.text;
        if (c.rc != 0) continue;
        EXPECT_EQ(value, c.value) << c.format << " [" << c.text << "]";
        EXPECT_EQ(changed, c.changed) << c.format << " [" << c.text << "]";
    }
}

TEST(ClientFieldFormat, MergedValueReadsBackUnchanged) {
    for (const char* format : {"99-99", "(999) AAA-XX", "R99.99", "#9/#9"}) {
        std::string text, value;
        std::string full;
        for (char c : std::string(format)) full += isFormatPosition(c) ? '7' : c;
        ASSERT_EQ(extractFormatValue(format, full, 100, value), 0);
        ASSERT_EQ(mergeFormatText(format, value, text), 0);
        EXPECT_EQ(text, full) << format;
    }
}

}  // namespace

namespace {

TEST(ClientFieldFormat, PictureNumbersShowAndReadBack) {
    struct Case {
        const char* picture;
        int decimals;
        double number;
        const char* shown;
    };
    const Case cases[] = {
        {"###.##", 2, 12.5, "012.50"},
        {"ZZ,ZZ#", 0, 1234, " 1,234"},
        {"###", 0, 7, "007"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(formatNumberText(FORM_PIC, c.decimals, int(std::string(c.picture).size()), c.picture, c.number, text))
            << c.picture;
        EXPECT_EQ(text, c.shown) << c.picture;
        double back = -1;
        ASSERT_TRUE(parseNumberText(FORM_PIC, c.decimals, text, c.picture, &back)) << c.picture;
        EXPECT_DOUBLE_EQ(back, c.number) << c.picture;
    }
    std::string text;
    EXPECT_FALSE(formatNumberText(FORM_PIC, 0, 3, "###", 12345, text));  // does not fit
}

TEST(ClientFieldFormat, FormatNumbersFillPositionsRightAligned) {
    std::string text;
    ASSERT_TRUE(formatFormatNumber("999-99", 1234, text));
    EXPECT_EQ(text, " 12-34");
    double number = 0;
    ASSERT_TRUE(parseFormatNumber("999-99", "012-34", &number));
    EXPECT_DOUBLE_EQ(number, 1234);
    ASSERT_TRUE(parseFormatNumber("999-99", "   -  ", &number));
    EXPECT_DOUBLE_EQ(number, 0);
    EXPECT_FALSE(formatFormatNumber("99-9", 12345, text));  // more digits than positions
}

TEST(ClientFieldFormat, DatesShowAndReadByTheirFormat) {
    char normal[DATE_FORMAT_SIZE] = {};
    ASSERT_EQ(normalizeDateFormat("MM/DD/YY", 8, normal), 0);
    const std::string format = normal;
    double day = 0;
    ASSERT_TRUE(parseNumberText(FORM_DATE, 0, "12/24/26", format, &day));
    EXPECT_GT(day, 0);
    std::string text;
    ASSERT_TRUE(formatNumberText(FORM_DATE, 0, 8, format, day, text));
    EXPECT_EQ(text, "12/24/26");
    double blank = -1;
    ASSERT_TRUE(parseNumberText(FORM_DATE, 0, "  /  /  ", format, &blank));
    EXPECT_EQ(blank, 0);
    EXPECT_FALSE(parseNumberText(FORM_DATE, 0, "13/45/26", format, &blank));
}

TEST(ClientFieldFormat, PlainNumbersLoseTrailingZeros) {
    struct Case {
        double number;
        int length;
        const char* text;
        bool fits;
    };
    const Case cases[] = {{12.5, 10, "12.5", true}, {3, 10, "3", true}, {-0.25, 10, "-.25", true}, {123456, 3, "123456", false}};
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(formatPlainNumber(c.number, c.length, text), c.fits) << c.number;
        if (c.fits) {
            EXPECT_EQ(text, c.text) << c.number;
        }
    }
}

}  // namespace
