#include "attrlist.h"

#include <gtest/gtest.h>

namespace {

ScreenAttribute withFlags(uint32_t flags) {
    ScreenAttribute a;
    a.flags = flags;
    return a;
}

TEST(NamedAttributes, LookupIgnoresCaseAndRedefinitionReplacesInPlace) {
    clearNamedAttributes();
    ASSERT_TRUE(defineNamedAttribute("htext", withFlags(1), withFlags(2)));
    ASSERT_TRUE(defineNamedAttribute("hmenu", withFlags(3), withFlags(4)));
    ASSERT_TRUE(defineNamedAttribute("HTEXT", withFlags(5), withFlags(6)));

    const AttributeList* a = findNamedAttribute("HText");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->colour.flags, 5u);
    EXPECT_EQ(a->noColour.flags, 6u);
    EXPECT_EQ(a->name, "htext");  // the first spelling stays
    // Definition order is kept: the replaced entry did not move.
    ASSERT_EQ(firstNamedAttribute(), a);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->next->name, "hmenu");
    EXPECT_EQ(a->next->next, nullptr);

    EXPECT_EQ(findNamedAttribute("htex"), nullptr);   // exact length
    EXPECT_EQ(findNamedAttribute("htextx"), nullptr);
    clearNamedAttributes();
    EXPECT_EQ(findNamedAttribute("htext"), nullptr);
    EXPECT_EQ(firstNamedAttribute(), nullptr);
}

TEST(NamedColors, DefineFindClear) {
    clearNamedColors();
    ASSERT_TRUE(defineNamedColor("Sky", 0x87CEEB));
    ASSERT_TRUE(defineNamedColor("sky", 0x0000FF));
    ASSERT_NE(findNamedColor("SKY"), nullptr);
    EXPECT_EQ(findNamedColor("SKY")->value, 0x0000FF);
    EXPECT_EQ(firstNamedColor()->next, nullptr);
    clearNamedColors();
    EXPECT_EQ(findNamedColor("sky"), nullptr);
}

}  // namespace
