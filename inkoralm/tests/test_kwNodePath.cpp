// Node paths of the path trees.
#include "kw/kwNodePath.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

TEST(NodePath, SplitAndJoin) {
    const struct {
        const char* path;
        char separator;
        Texts texts;
    } cases[] = {
        {"/A/B", '/', {"A", "B"}},
        {"A/B", '/', {"A", "B"}},            // no leading separator
        {"//A///B/", '/', {"A", "B"}},       // empty parts name no node
        {"", '/', {}},
        {"/", '/', {}},
        {"lib\001func", '\001', {"lib", "func"}},  // the library imports' separator
        {"a/b\001c", '\001', {"a/b", "c"}},         // another separator is text
    };
    for (const auto& c : cases) EXPECT_EQ(kw::SplitNodePath(c.path, c.separator), c.texts) << c.path;
    EXPECT_EQ(kw::JoinNodePath({"A", "B"}, '/'), "/A/B");
    EXPECT_EQ(kw::JoinNodePath({}, '/'), "");
}

}  // namespace
