// FMT field values: merging a value into its format and reading it back.
#include "fieldformat.h"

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
