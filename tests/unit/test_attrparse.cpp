#include "attrparse.h"

#include "attrlist.h"
#include "config.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Recognisable configured attributes for the letters that merge them.
constexpr uint32_t CONF_B = 0x01000000, CONF_H = 0x02000000, CONF_U = 0x04000000, CONF_R = 0x08000000,
                   CONF_I = 0x40000000;

class AttributeParser : public ::testing::Test {
protected:
    void SetUp() override {
        saved = configFieldsConfig();
        savedServices = g_configServices;
        FieldsConfig& fc = configFieldsConfig();
        fc = FieldsConfig{};
        fc.attributes[FCA_SCREEN_B].flags = CONF_B;
        fc.attributes[FCA_SCREEN_H].flags = CONF_H;
        fc.attributes[FCA_SCREEN_U].flags = CONF_U;
        fc.attributes[FCA_SCREEN_R].flags = CONF_R;
        fc.values[FCV_ATTRIBUTE_PARSER_FLAG] = 89;
        savedOptions = g_optionSettings;
        g_optionSettings.values[38] = 0;
        g_optionSettings.values[62] = 0;
        clearAttributeLists();
        clearColorLists();
    }
    void TearDown() override {
        configFieldsConfig() = saved;
        g_configServices = savedServices;
        g_optionSettings = savedOptions;
        clearAttributeLists();
        clearColorLists();
    }
    void noColourMode() { configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG] = ATTRIBUTE_MODE_NO_COLOUR; }

    struct Result {
        int error = 0;
        ScreenAttribute attribute;
        uint32_t field1 = 0, field2 = 0;
        bool cursor = false;
        int number = 99;
        size_t stop = 0;
    };
    Result parse(const char* text, uint32_t defaultFlags = 0) {
        Result r;
        ScreenAttribute def;
        def.flags = defaultFlags;
        const char* cursor = text;
        r.error = parseAttributeSpec(&r.number, &r.field2, &cursor, text + std::strlen(text), def, &r.attribute,
                                     &r.field1, &r.cursor);
        r.stop = size_t(cursor - text);
        return r;
    }

    FieldsConfig saved;
    ConfigServices savedServices;
    OptionSettings savedOptions;
};

TEST_F(AttributeParser, LettersColoursAndErrors) {
    struct Case {
        const char* text;
        int error;
        uint32_t flags;   // attribute flags when error is 0
        uint32_t field1;
    };
    const Case cases[] = {
        {"R/W:B", 0, CONF_R | 0x1000 | 0x10, 0x2},  // reverse, white on blue
        {"r/w:b", 0, CONF_R | 0x1000 | 0x10, 0x2},
        {"/RGH:BH", 0, 0x0E | 0x90, 0x2},
        {"/:W", 0, 0x2000, 0x2},
        {"/:T", 0, 0x20000, 0x2},
        {"/T", 875, 0, 0},                           // transparent is background only
        {"/RX", 875, 0, 0},
        {"/R ", 875, 0, 0},
        {"HB", 0, CONF_H | CONF_B, 0x2},
        {"U", 0, CONF_U, 0x2},
        {"AEGL", 0, 0x7, 0x40 | 0x20 | 0x1 | 0x8000},  // field letters leave the default
        {"P", 0, 0x40000, 0xA},
        {"S", 0, 0x100, 0x82},
        {"SELECT", 738, 0, 0},
        {"sElect", 738, 0, 0},
        {"TX@", 0, 0x7, 0x400 | 0x1000 | 0x2000},
        {"N", 0, 0x7, 0},                             // plain: the default
        {"", 0, 0x7, 0},
        {"R,/G", 0, CONF_R, 0x2},                     // stops at the comma
        {"R;G", 0, CONF_R, 0x2},
        {"^FOO", 890, 0, 0},
        {"^", 890, 0, 0},
        {"[ABCDEFGHIJKLM]", 863, 0, 0},
        {"[ABC", 863, 0, 0},
        {"/#FF00", 812, 0, 0},
        {"/#FF00GG", 812, 0, 0},
        {"/[nosuch]", 812, 0, 0},
    };
    for (const Case& c : cases) {
        Result r = parse(c.text, 0x7);
        EXPECT_EQ(r.error, c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(r.attribute.flags, c.flags) << c.text;
            EXPECT_EQ(r.field1, c.field1) << c.text;
        }
    }
}

TEST_F(AttributeParser, StopsAtCommaOrSemicolon) {
    EXPECT_EQ(parse("R/B,rest").stop, 3u);
    EXPECT_EQ(parse("HR;rest").stop, 2u);
    EXPECT_EQ(parse("HR").stop, 2u);
}

TEST_F(AttributeParser, RgbColoursAndNamedColours) {
    Result r = parse("/#ff0000:#0A0B0C");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, ATTR_FOREGROUND_RGB | ATTR_BACKGROUND_RGB);
    EXPECT_EQ(r.attribute.foreground, 0xFF0000);
    EXPECT_EQ(r.attribute.background, 0x0A0B0C);

    findOrAddColorList("Sky")->value = 0x87CEEB;
    r = parse("/:[sky]W");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.background, 0x87CEEB);
    EXPECT_EQ(r.attribute.flags, ATTR_BACKGROUND_RGB | 0x2000);
}

TEST_F(AttributeParser, ColourPartReplacesColoursOfMergedAttributes) {
    configFieldsConfig().attributes[FCA_SCREEN_R].flags = CONF_R | 0x70 | ATTR_FOREGROUND_RGB;
    Result r = parse("R/G");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, CONF_R | 0x2);
}

TEST_F(AttributeParser, Option38ToleratesStrayColourCharacters) {
    g_optionSettings.values[38] = 1;
    Result r = parse("/RXB");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, 0x5u);
}

TEST_F(AttributeParser, LeadingNumberAndCursorLetter) {
    struct Case { const char* text; int number; bool cursor; };
    const Case cases[] = {{"3R", 2, false}, {"12", 11, false}, {"R", -1, false}, {"C", -1, true}, {"1C", 0, true}};
    for (const Case& c : cases) {
        Result r = parse(c.text);
        ASSERT_EQ(r.error, 0) << c.text;
        EXPECT_EQ(r.number, c.number) << c.text;
        EXPECT_EQ(r.cursor, c.cursor) << c.text;
    }
}

TEST_F(AttributeParser, KeywordsAfterCaret) {
    struct Case { const char* text; uint32_t field1, field2, flags; bool cursor; };
    const Case cases[] = {
        {"^LABEL", 0x100000, 0, 0, false},     {"^advance", 0x40, 0, 0, false},
        {"^Cursor", 0, 0, 0, true},            {"^CHGEXIT", 0x20, 0, 0, false},
        {"^NOWAIT", 0x1, 0, 0, false},         {"^LEAVE", 0x8000, 0, 0, false},
        {"^NOTHEME", 0x2, 0, 0x400000, false}, {"^PROTECT", 0xA, 0, 0x40000, false},
        {"^COMBO", 0, 0x10, 0, false},         {"^SUNKEN", 0, 0, 0x100, false},
        {"^TAB", 0x400, 0, 0, false},          {"^EXIT", 0x1000, 0, 0, false},
        {"^SELECT", 0x200000, 0, 0, false},    {"^DESELECT", 0x400000, 0, 0, false},
        {"^USER_ENTRY", 0x800000, 0, 0, false}, {"^NOSORT", 0x1000000, 0, 0, false},
        {"^DATACHG", 0x10000000, 0, 0, false}, {"^KEYSTROKE", 0x20000000, 0, 0, false},
        {"^ENTER_CRLF", 0x4000000, 0, 0, false}, {"^ENTER_LF", 0x2000000, 0, 0, false},
        {"^NOWRAP", 0x40000000, 0, 0, false},  {"^DATE_PICKER", 0x80000000, 0, 0, false},
        {"R^EXIT^TAB", 0x1402, 0, CONF_R, false},
    };
    for (const Case& c : cases) {
        Result r = parse(c.text);
        ASSERT_EQ(r.error, 0) << c.text;
        EXPECT_EQ(r.field1, c.field1) << c.text;
        EXPECT_EQ(r.field2, c.field2) << c.text;
        EXPECT_EQ(r.attribute.flags, c.flags) << c.text;
        EXPECT_EQ(r.cursor, c.cursor) << c.text;
    }
    EXPECT_EQ(parse("^TABS").error, 890);
    EXPECT_EQ(parse("^ENTER").error, 890);
}

TEST_F(AttributeParser, NamedAttributesFollowTheMode) {
    AttributeList* list = findOrAddAttributeList("Title");
    list->colour.flags = 0x14 | ATTR_FONT_GIVEN;
    list->colour.fontFlags.fontId = 3;
    list->colour.fontFlags.flags = 0x402;
    list->noColour.flags = 0x8;
    Result r = parse("[title]");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, 0x14 | ATTR_FONT_GIVEN);
    EXPECT_EQ(r.attribute.fontFlags.fontId, 3);
    EXPECT_EQ(r.attribute.fontFlags.flags, 0x402);
    EXPECT_EQ(r.field1, FIELD_ATTRIBUTE_SET);
    noColourMode();
    r = parse("[TITLE]");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, 0x8u);
    // An unknown name gives the default attribute.
    r = parse("[other]", 0x30);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, 0x30u);
}

TEST_F(AttributeParser, NoColourModeIgnoresColours) {
    noColourMode();
    Result r = parse("R/G:B");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.attribute.flags, CONF_R);
    EXPECT_EQ(parse("/#12").error, 0);  // not even read
    r = parse("", 0x71);
    EXPECT_EQ(r.attribute.flags, 0x70u);
    r = parse("", 0x73);
    EXPECT_EQ(r.attribute.flags, 0x73u);
}

TEST_F(AttributeParser, InvisibleTakesTheConfiguredAttributeWhenItMatters) {
    configFieldsConfig().attributes[FCA_SCREEN_R].flags = CONF_R;
    Result r = parse("RI");  // configured I empty, colour mode: kept
    EXPECT_EQ(r.attribute.flags, CONF_R | 0x10000);
    configFieldsConfig().attributes[FCA_SCREEN_I].flags = CONF_I;
    r = parse("RI");
    EXPECT_EQ(r.attribute.flags, CONF_I | 0x10000);
    configFieldsConfig().attributes[FCA_SCREEN_I].flags = 0;
    configFieldsConfig().values[FCV_S36MODE] = 1;
    r = parse("RI");
    EXPECT_EQ(r.attribute.flags, 0x10000u);
}

TEST_F(AttributeParser, UnderlineSwitch) {
    // Off: every letter merges.
    EXPECT_EQ(parse("UB").attribute.flags, CONF_U | CONF_B);
    configFieldsConfig().values[FCV_3D_UNDERLINE] = 1;
    // On: B and H after U only mark the attribute; U restores what R or S left.
    Result r = parse("UBH");
    EXPECT_EQ(r.attribute.flags, CONF_U);
    EXPECT_EQ(r.field1, FIELD_ATTRIBUTE_SET);
    EXPECT_EQ(parse("RHU").attribute.flags, CONF_R | CONF_U);
    EXPECT_EQ(parse("HU").attribute.flags, CONF_U);
}

TEST_F(AttributeParser, WrappersForTerminatedTexts) {
    ScreenAttribute def, a;
    uint32_t field1 = 0;
    int number = 0;
    EXPECT_EQ(parseAttributes("2R/B", &field1, &number, &a, def), 0);
    EXPECT_EQ(a.flags, CONF_R | 0x1);
    EXPECT_EQ(number, 1);

    struct Case { const char* text; uint32_t flags; };
    const Case cases[] = {
        {"/R", 0x4 | 0x400000},       // a colour makes the border attribute explicit
        {"/#000001", ATTR_FOREGROUND_RGB | 0x400000},
        {"S", 0},                      // S is the shadow there, not sunken
        {"^SUNKEN", 0x100},
        {"H", CONF_H},
    };
    for (const Case& c : cases) {
        ScreenAttribute b;
        field1 = 0;
        EXPECT_EQ(parseAttributeFlags(c.text, &b, &field1, &number, def), 0) << c.text;
        EXPECT_EQ(b.flags, c.flags) << c.text;
    }
    ScreenAttribute b;
    EXPECT_EQ(parseAttributeFlags("/Q", &b, &field1, &number, def), 875);
}

TEST_F(AttributeParser, ConfigurationServicesUseTheModeGivenAndRestoreIt) {
    bindAttributeParser();
    ASSERT_NE(g_configServices.parseAttributes, nullptr);
    ScreenAttribute a;
    EXPECT_EQ(g_configServices.parseAttributes("R/G", ATTRIBUTE_MODE_NO_COLOUR, &a), 0);
    EXPECT_EQ(a.flags, CONF_R);
    EXPECT_EQ(configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG], 89);
    a = ScreenAttribute{};
    EXPECT_EQ(g_configServices.parseAttributes("R/G", 0, &a), 0);
    EXPECT_EQ(a.flags, CONF_R | 0x2);
    // The attribute handed in is the default.
    a.flags = 0x17;
    EXPECT_EQ(g_configServices.parseAttributes("", 0, &a), 0);
    EXPECT_EQ(a.flags, 0x17u);
    EXPECT_EQ(g_configServices.parseAttributes("^BAD", 0, &a), 890);
}

// ---------------------------------------------------------------------------
// Window borders

const char SINGLE[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const char DOUBLE[] = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
const char DOUBLE_TOP[] = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";
const char DOUBLE_SIDES[] = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA";

TEST_F(AttributeParser, BorderForms) {
    struct Case { const char* text; bool option62; int error; const char* frame; int used; };
    const Case cases[] = {
        {"B", false, 0, "        ", 1},
        {"S/R", false, 0, SINGLE, 1},
        {"s", false, 0, SINGLE, 1},
        {"D", false, 0, DOUBLE, 1},
        {"H", false, 807, "", 0},
        {"H", true, 0, SINGLE, 1},
        {"12345678R", false, 807, "", 0},
        {"12345678R", true, 0, "12345678", 8},
        {"1234567", true, 868, "", 0},
        {"", false, 868, "", 0},
        {"", true, 868, "", 0},
        {"\xC9\xDA", true, 0, DOUBLE_TOP, 2},     // double horizontal, single vertical
        {"\xDA\xBB/G", true, 0, DOUBLE_SIDES, 2},  // single horizontal, double vertical
        {"\xBC\xC9", true, 0, DOUBLE, 2},
        {"\xC9\xDA", false, 807, "", 0},
    };
    for (const Case& c : cases) {
        g_optionSettings.values[62] = c.option62 ? 1 : 0;
        char border[8] = {};
        int used = -1;
        EXPECT_EQ(parseWindowBorder(border, c.text, &used), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(std::string(border, 8), std::string(c.frame, 8)) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        }
    }
}

TEST_F(AttributeParser, BorderServiceTakesTheShadowFromTheAttributes) {
    bindAttributeParser();
    char border[9];
    bool shadow = true;
    int consumed = 0;
    ASSERT_EQ(g_configServices.parseWindowBorder("D/R", border, &shadow, &consumed), 0);
    EXPECT_FALSE(shadow);
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(std::string(border), std::string(DOUBLE));
    ASSERT_EQ(g_configServices.parseWindowBorder("SS/R", border, &shadow, &consumed), 0);
    EXPECT_TRUE(shadow);
    EXPECT_EQ(g_configServices.parseWindowBorder("H", border, &shadow, &consumed), 807);
}

}  // namespace
