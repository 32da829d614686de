// Word wrapping of list items' lines.
#include "kw/kwWordWrap.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Every character 1 unit wide.
int units(std::string_view text) { return int(text.size()); }

TEST(WordWrap, LinesBreakAtBlanksWithinTheWidth) {
    const struct {
        Lines in;
        int width;
        Lines out;
    } cases[] = {
        {{"short"}, 10, {"short"}},
        {{"one two three four"}, 9, {"one two", "three", "four"}},
        {{"one two three"}, 7, {"one two", "three"}},
        {{"  indented words here"}, 11, {"  indented", "words here"}},  // indentation kept, blanks at a break dropped
        {{"unbreakableword and"}, 5, {"unbreakableword", "and"}},       // a long word keeps its own line
        {{"a   b"}, 3, {"a", "b"}},
        {{"trailing   "}, 8, {"trailing"}},
        {{""}, 5, {""}},                                                 // an empty line stays one line
        {{"first line", "", "second line"}, 6, {"first", "line", "", "second", "line"}},
        {{"no width at all"}, 0, {"no width at all"}},
    };
    for (const auto& c : cases) EXPECT_EQ(kw::WordWrap(c.in, c.width, units), c.out) << c.in[0] << " / " << c.width;
}

TEST(WordWrap, ProportionalWidths) {
    // "w" is three units wide, everything else one.
    auto measure = [](std::string_view text) {
        int width = 0;
        for (char c : text) width += c == 'w' ? 3 : 1;
        return width;
    };
    EXPECT_EQ(kw::WordWrap({"www ii iii"}, 9, measure), (Lines{"www", "ii iii"}));
}

}  // namespace
