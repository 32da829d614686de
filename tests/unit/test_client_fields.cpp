// Field specifications parsed on the client: the position, type and
// attribute parts and the error number of every grammar fault.
#include "client_fixture.h"

#include "clientfield.h"

#include <set>

using namespace clienttest;
using namespace lmclient;

namespace {

class ClientFieldSpecTest : public ClientCoreTest {};

int parse(const std::string& text, cfld* out = nullptr) {
    cfld field;
    int rc = parseFieldSpec(field, text, FieldWindow{24, 80});
    if (out) *out = field;
    return rc;
}

}  // namespace

TEST_F(ClientFieldSpecTest, FieldsThatRead) {
    cfld f;
    ASSERT_EQ(parse("10,5,C 20", &f), 0);
    EXPECT_EQ(f.row, 9.0f);
    EXPECT_EQ(f.column, 4.0f);
    EXPECT_EQ(f.displayWidth, 20.0f);
    EXPECT_EQ(f.datalen, 20);
    EXPECT_EQ(f.format, 'C');
    EXPECT_EQ(f.dataType, DATATYPE_STRING);

    ASSERT_EQ(parse("1,1,N 8.2,R", &f), 0);
    EXPECT_EQ(f.dataType, DATATYPE_NUMERIC);
    EXPECT_EQ(f.decimals, 2);
    EXPECT_NE(f.attrFlags & 0x2, 0u);

    ASSERT_EQ(parse("1,1,#G 6", &f), 0);
    EXPECT_EQ(f.dataType, DATATYPE_NUMERIC);
    ASSERT_EQ(parse("1,1,FMT(99-99)", &f), 0);
    EXPECT_EQ(f.datalen, 5);
    EXPECT_EQ(f.decimals, 4);
    ASSERT_EQ(parse("1,1,PIC(ZZ,ZZ#.##-)", &f), 0);
    EXPECT_EQ(f.decimals, 2);
    ASSERT_EQ(parse("1,1,LIST 10/60", &f), 0);
    EXPECT_EQ(f.height, 10.0f);
    EXPECT_EQ(f.width, 60.0f);
    ASSERT_EQ(parse("1,1,C 5,/#FF0000:B", &f), 0);
    EXPECT_EQ(f.attribute.flags & 0x100000, 0x100000u);
    EXPECT_EQ(f.attribute.flags & 0x10, 0x10u);  // blue background
    ASSERT_EQ(parse("1,1,C 5,^NOWAIT^PROTECT", &f), 0);
    EXPECT_EQ(f.attrFlags & 0xB, 0xBu);
    ASSERT_EQ(parse("1,1,C 10,3", &f), 0);
    EXPECT_EQ(f.initialCursor, 2);
    EXPECT_FALSE(f.cursorField);
    ASSERT_EQ(parse("1,1,C 10,C", &f), 0);
    EXPECT_TRUE(f.cursorField);
    ASSERT_EQ(parse("1,1,C 10,^CURSOR", &f), 0);
    EXPECT_TRUE(f.cursorField);
    ASSERT_EQ(parse("1,1,RADIO 2,5", &f), 0);  // a radio button's cursor is not bound to its length
    ASSERT_EQ(parse("1,1,C 10,[my_attr-1]", &f), 0);
    ASSERT_EQ(parse("#3,2,2,V 4,NOWAIT", &f), 0);
    EXPECT_EQ(f.window, 3);
    EXPECT_EQ(f.attrFlags & 0x1, 0x1u);
    std::vector<cfld> fields;
    ASSERT_EQ(parseFieldSpecs(fields, "1,1,C 5;2,1,N 4", FieldWindow{24, 80}), 0);
    EXPECT_EQ(fields.size(), 2u);
}

TEST_F(ClientFieldSpecTest, GrammarFaultsGiveTheirNumbers) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"#1000,1,1,C 5", 526},    {"1,1,C 5,SELECT", 738},   {"1,1,PIC(ZZ", 802},        {"1,1,PIC ZZ)", 802},
        {"1,1,FMT(R)", 805},       {"1,1,FMT(9R-)", 805},     {"1,1,FMT(99", 805},        {"1,1,DATE m/d/y", 805},
        {"1,1,C 5,/#FF00", 812},   {"252,1,C 5", 854},        {"30,1,C 5", 854},          {"1,300,C 5", 857},
        {"24,75,C 10", 857},       {"1;1,C 5", 858},          {"1,1,C 5 X", 858},         {"1,1,#C 5", 861},
        {"1,1,Q 5", 861},          {"1,1,N 5R", 858},         {"1,1,20/C 100", 861},      {"1,1,20 C 5", 861},
        {"1,1,C", 862},            {"1,1,N 8.10", 862},       {"1,1,LIST 10", 862},       {"1,1,C 5,[thirteenchars]", 863},
        {"1,1,C 5,[a b]", 863},    {"1,1,C 5,12", 867},       {"1,1,C 5,/Q", 875},        {"1,1,C 5,NOWAIT,R", 875},
        {"1,1,C 5,^BOGUS", 890},   {"1,1,NC 5", 861},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.error) << "text: " << c.text;
}

TEST_F(ClientFieldSpecTest, SwitchesOfTheConfiguration) {
    cfld f;
    g_client.fieldsConfig.switches[18] = 1;  // the display-width-and-data-length form
    ASSERT_EQ(parse("10,5,20/C 100", &f), 0);
    EXPECT_EQ(f.displayWidth, 20.0f);
    EXPECT_EQ(f.datalen, 100);
    g_client.fieldsConfig.switches[9] = 1;  // lenient: a colour letter outside the table is skipped
    EXPECT_EQ(parse("1,1,C 5,/Q"), 0);
    g_client.fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG] = 'N';  // monochrome: the colour part is skipped
    EXPECT_EQ(parse("1,1,C 5,/#XYZ"), 0);
}

TEST_F(ClientFieldSpecTest, AttributeOnlySpecifications) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.attributes[FCA_SCREEN_N].flags = 0x07;
    c.attributes[FCA_SCREEN_R].flags = 0x70;
    std::vector<ScreenAttribute> list;
    ASSERT_EQ(parseAttributeSpecs({"R;/#FF0000:B", "N"}, list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].flags & 0xFF, 0x70u);  // R: the reverse attribute, no default merged
    EXPECT_EQ(list[1].foreground, 0xFF0000);
    EXPECT_EQ(list[1].flags & 0x1000F0, 0x100010u);
    EXPECT_EQ(list[2].flags & 0xFF, 0x07u);  // N: the base attribute
    EXPECT_EQ(parseAttributeSpecs({"R;^BOGUS"}, list), 890);
    EXPECT_EQ(list.size(), 1u);  // what was parsed before the fault stays
}

TEST_F(ClientFieldSpecTest, SearchAndFilterFieldsNameTheFieldTheyServe) {
    cfld f;
    ASSERT_EQ(parse("1,1,SEARCH 10,,5,2", &f), 0);
    EXPECT_EQ(f.targetRow, 4.0f);
    EXPECT_EQ(f.targetColumn, 1.0f);
    EXPECT_EQ(f.targetWindow, -1);  // the request's window
    ASSERT_EQ(parse("1,1,SEARCH 10,R,#3,5,2,DISPLAYED_ORDER,NOWAIT", &f), 0);
    EXPECT_EQ(f.targetWindow, 3);
    EXPECT_EQ(f.attrFlags & 0x8000003, 0x8000003u);
    ASSERT_EQ(parse("1,1,FILTER 10,,5,2,FULLROW,WORD,CASE", &f), 0);
    EXPECT_EQ(f.filterColumn, -1);
    EXPECT_EQ(f.gridOp, 22);
    EXPECT_EQ(f.gridSel, 10);
    ASSERT_EQ(parse("1,1,FILTER 10,,5,2,3,ALL", &f), 0);
    EXPECT_EQ(f.filterColumn, 3);
    EXPECT_EQ(f.gridOp, 23);
    EXPECT_EQ(f.gridSel, 11);
    std::vector<cfld> fields;
    ASSERT_EQ(parseFieldSpecs(fields, "1,1,SEARCH 10,,5,2;2,1,C 5", FieldWindow{24, 80}), 0);
    EXPECT_EQ(fields.size(), 2u);

    struct Case {
        const char* text;
        int error;
    } faults[] = {
        {"1,1,SEARCH 10", 854},           {"1,1,SEARCH 10,,300,1", 854},     {"1,1,SEARCH 10,,5,300", 857},
        {"1,1,SEARCH 10,,5", 858},        {"1,1,SEARCH 10,,5,2,BOGUS", 875}, {"1,1,SEARCH 10,,5,2,NOWAIT,N", 875},
        {"1,1,FILTER 10,,5,2", 9501},     {"1,1,FILTER 10,,5,2,FULLROW", 9501}, {"1,1,FILTER 10,,5,2,X,ALL", 9501},
        {"1,1,SEARCH 10,,#1000,5,2", 526},
    };
    for (const Case& c : faults) EXPECT_EQ(parse(c.text), c.error) << c.text;
}

TEST_F(ClientFieldSpecTest, PrintedAsTextTheTerminalLimitsTheRows) {
    FieldWindow window(5, 20);
    window.printAsText = true;
    window.terminalRows = 50;
    cfld f;
    EXPECT_EQ(parseFieldSpec(f, "40,100,C 30", window), 0);
    EXPECT_EQ(parseFieldSpec(f, "51,1,C 30", window), 854);
    window.printAsText = false;
    EXPECT_EQ(parseFieldSpec(f, "40,1,C 3", window), 854);
    EXPECT_EQ(parseFieldSpec(f, "1,100,C 3", window), 857);
}

TEST_F(ClientFieldSpecTest, ArbitraryTextsGiveAGrammarErrorOrAField) {
    // Texts made of the grammar's own characters: every one parses or gives
    // one of the grammar's error numbers (no crash, no other result).
    const std::string alphabet = "0123456789,;#/()[]^:.-+ CVNGPLFDXRUBHIESTAQZMrcv&*$=ICMTATEGRIDLISTSEARCHFILTER";
    const std::set<int> known = {0, 526, 738, 802, 805, 812, 854, 857, 858, 861, 862, 863, 867, 875, 890, 9501};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    FieldsConfig& c = g_client.fieldsConfig;
    for (int round = 0; round < 20000; ++round) {
        c.switches[9] = uint8_t(round % 3 == 0);
        c.switches[18] = uint8_t(round % 5 == 0);
        std::string text = round % 2 ? "1,1," : "";
        for (uint32_t n = next() % 24; n > 0; --n) text += alphabet[next() % alphabet.size()];
        cfld field;
        int rc = parseFieldSpec(field, text, FieldWindow{24, 80});
        bool expected = rc < 0 ? rc > -1000 : known.count(rc) == 1;  // negative: the date normaliser's error
        if (!expected) ADD_FAILURE() << text << " gave " << rc;
        std::vector<ScreenAttribute> list;
        parseAttributeSpecs({text}, list);
    }
}

TEST_F(ClientFieldSpecTest, GridListAndComboFieldsTakeAUseAndAReadMode) {
    struct Case {
        const char* text;
        int32_t gridOp, gridSel;
        uint32_t attrFlags;  // bits that must be set
    } cases[] = {
        {"1,1,GRID 10/40,=", 1, 0, 0},
        {"1,1,LIST 10/40,+CL", 1, 0, 0x40000 | 0x20000 | 0x8000},
        {"1,1,LIST 10/40,-", 1, 0, 0x80000},
        {"1,1,GRID 10/40,ROW,ALL", 10, 1, 0},
        {"1,1,GRID 10/40,ROWSUB,SEL,NOWAIT", 11, 3, 0x1},
        {"1,1,GRID 10/40,CELL,ATTR", 13, 0, 0},
        {"1,1,GRID 10/40,ROW,ATTR", 14, 0, 0},
        {"1,1,LIST 10/40,SUB,SELONE,DISPLAYED_ORDER", 8, 4, 0x8000000},
        {"1,1,GRID 10/40,HEADERS,R", 4, 0, 0x2},
        {"1,1,GRID 10/40,CHG", 0, 0, 0},  // no use keyword: an attribute part
        {"1,1,COMBO 10,=", 1, 0, 0},
        {"1,1,COMBO 10", 0, 0, 0},
    };
    for (const Case& c : cases) {
        cfld f;
        ASSERT_EQ(parse(c.text, &f), 0) << c.text;
        EXPECT_EQ(f.gridOp, c.gridOp) << c.text;
        EXPECT_EQ(f.gridSel, c.gridSel) << c.text;
        EXPECT_EQ(f.attrFlags & c.attrFlags, c.attrFlags) << c.text;
    }
    std::vector<cfld> fields;
    ASSERT_EQ(parseFieldSpecs(fields, "12,2,FILTER 10,,2,2,1,LEADING;2,2,LIST 8/40,ROWSUB,SEL", FieldWindow{24, 80}), 0);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].gridOp, 11);

    struct Fault {
        const char* text;
        int error;
    } faults[] = {
        {"1,1,GRID 10/40,=X", 875},                {"1,1,GRID 10/40,ATTR,ATTR", 875},
        {"1,1,GRID 10/40,ROW,ALL,BOGUS", 875},     {"1,1,GRID 10/40,ROWSUB,SEL,NOWAIT,N", 875},
        {"1,1,GRID 10", 862},
    };
    for (const Fault& c : faults) EXPECT_EQ(parse(c.text), c.error) << c.text;
}
