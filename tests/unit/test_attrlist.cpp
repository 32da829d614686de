#include "attrlist.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ScreenAttribute withFlags(uint32_t flags) {
    ScreenAttribute a;
    a.flags = flags;
    return a;
}

class AttributeRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        clearAttributeLists();
        clearColorLists();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(AttributeRegistry, NamesIgnoreCaseNewNamesGoAtTheHead) {
    AttributeList* text = findOrAddAttributeList("htext");
    ASSERT_NE(text, nullptr);
    text->colour = withFlags(1);
    text->noColour = withFlags(2);
    AttributeList* menu = findOrAddAttributeList("hmenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(findOrAddAttributeList("HTEXT"), text);  // found, not added again
    EXPECT_EQ(firstAttributeList(), menu);
    EXPECT_EQ(menu->next, text);
    EXPECT_EQ(text->next, nullptr);

    ScreenAttribute out;
    EXPECT_EQ(lookupAttributeList(&out, "HText", 89), 0);
    EXPECT_EQ(out.flags, 1u);
    EXPECT_EQ(lookupAttributeList(&out, "htext", ATTRIBUTE_MODE_NO_COLOUR), 0);
    EXPECT_EQ(out.flags, 2u);
    EXPECT_EQ(lookupAttributeList(&out, "htex", 89), 10007);  // exact length
    EXPECT_EQ(lookupAttributeList(&out, "htextx", 89), 10007);
    clearAttributeLists();
    EXPECT_EQ(firstAttributeList(), nullptr);
    EXPECT_EQ(lookupAttributeList(&out, "htext", 89), 10007);
}

TEST_F(AttributeRegistry, ColoursLookUpByNameOr812) {
    findOrAddColorList("Sky")->value = 0x87CEEB;
    findOrAddColorList("sky")->value = 0x0000FF;
    int32_t value = 0;
    EXPECT_EQ(lookupColor("SKY", &value), 0);
    EXPECT_EQ(value, 0x0000FF);
    EXPECT_EQ(firstColorList()->next, nullptr);
    EXPECT_EQ(lookupColor("sea", &value), 812);
    clearColorLists();
    EXPECT_EQ(lookupColor("sky", &value), 812);
}

TEST(AttributeNames, Validation) {
    struct Case { const char* name; int expected; };
    const Case cases[] = {
        {"a", 0}, {"Help-Text_1", 0}, {"ABCDEFGHIJKL", 0}, {"ABCDEFGHIJKLM", 863},
        {"", 863}, {"a b", 863}, {"a.b", 863}, {"x]", 863},
    };
    for (const Case& c : cases) EXPECT_EQ(validateAttributeName(c.name), c.expected) << c.name;
}

TEST(AttributeNames, ReadUpToTheBracket) {
    struct Case { const char* text; int expected; const char* name; int used; };
    const Case cases[] = {
        {"hmenu]rest", 0, "hmenu", 6},
        {"ABCDEFGHIJKL]", 0, "ABCDEFGHIJKL", 13},
        {"ABCDEFGHIJKLM]", 863, "", 0},  // 13 characters
        {"hmenu", 863, "", 0},           // no "]"
        {"h menu]", 863, "", 0},
        {"]", 863, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[13];
        const char* cursor = c.text;
        EXPECT_EQ(readAttributeName(buffer, c.text + std::strlen(c.text), &cursor), c.expected) << c.text;
        if (c.expected == 0) {
            EXPECT_STREQ(buffer, c.name);
            EXPECT_EQ(cursor - c.text, c.used) << c.text;
        } else {
            EXPECT_EQ(cursor, c.text) << c.text;
        }
    }
    // The "]" must lie before the end given, not merely in the buffer.
    char buffer[13];
    const char* text = "abc]";
    const char* cursor = text;
    EXPECT_EQ(readAttributeName(buffer, text + 3, &cursor), 863);
}

TEST(MergeAttribute, ColoursAndFontCopiedOnlyWhenGiven) {
    ScreenAttribute from = withFlags(0x11);
    from.foreground = 0x123456;
    from.background = 0x654321;
    from.fontFlags.fontId = 7;
    from.fontFlags.flags = 0x402;
    ScreenAttribute to = withFlags(0x100);
    to.foreground = 1;
    to.background = 2;
    mergeAttribute(from, to);
    EXPECT_EQ(to.flags, 0x111u);
    EXPECT_EQ(to.foreground, 1);
    EXPECT_EQ(to.background, 2);
    EXPECT_EQ(to.fontFlags.fontId, 0);

    from.flags |= ATTR_FOREGROUND_RGB | ATTR_BACKGROUND_RGB | ATTR_FONT_GIVEN;
    mergeAttribute(from, to);
    EXPECT_EQ(to.foreground, 0x123456);
    EXPECT_EQ(to.background, 0x654321);
    EXPECT_EQ(to.fontFlags.fontId, 7);
    EXPECT_EQ(to.fontFlags.flags, 0x402);
}

}  // namespace
