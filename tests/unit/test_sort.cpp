// The SORT control statements, the key forms of the MASK field types and the
// selection of records by RECORD statements.
#include "sort.h"

#include "common.h"
#include "dates.h"
#include "field.h"
#include "idxsort.h"
#include "numtext.h"
#include "settings.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class SortStatements : public ::testing::Test {
  protected:
    void SetUp() override { drive.setUp(); }
    void TearDown() override { drive.tearDown(); }

    // A control record after "FILE" with an input record length of 20.
    SortControl afterFile(const std::string& file = "FILE IN,DATA,,OUT,,,WORK,,R") {
        SortControl c;
        EXPECT_EQ(parseSortStatement(file, c), SORT_FILE_READ);
        c.recordLength = 20;
        return c;
    }
    TempDrive drive;
};

TEST_F(SortStatements, FileStatementNamesTypesAndOptions) {
    std::strcpy(g_programSettings.s23Drives, "ABXCCCCCC");
    SortControl c;
    ASSERT_EQ(parseSortStatement("file in.dat,data,3,out.dat,,Q,tmp,,b,a,noshr,replace", c), SORT_FILE_READ);
    EXPECT_EQ(c.inputName, "X:DATA\\IN.DAT");
    EXPECT_EQ(c.outputName, "Q:OUT.DAT");
    EXPECT_NE(c.workFileName.find("TMP"), std::string::npos);
    EXPECT_NE(c.workFileName.find("SORT"), std::string::npos);
    EXPECT_EQ(c.outputType, 'B');
    EXPECT_TRUE(c.alternate);
    EXPECT_EQ(c.collate['0'], 0xB0);  // the alternate table
    EXPECT_EQ(c.shareMode, SHAREMODE_NOSHR);
    EXPECT_TRUE(c.replace);
    std::strcpy(g_programSettings.s23Drives, "ABCCCCCCC");

    SortControl d;
    ASSERT_EQ(parseSortStatement("FILE IN,,,OUT", d), SORT_FILE_READ);
    EXPECT_EQ(d.outputType, 'R');
    EXPECT_EQ(d.shareMode, SHAREMODE_INSHRI);
    EXPECT_FALSE(d.alternate);
    EXPECT_EQ(d.collate['0'], '0');
}

TEST_F(SortStatements, StatementErrors) {
    struct Case {
        const char* line;
        int expected;
    } beforeFile[] = {
        {"RECORD I,1,2,C", 7828},
        {"MASK 1,2,C,A", 7828},
        {"BOGUS 1", 7801},
        {"SUMMARY", 7801},
        {"FILE,IN", 7801},  // a keyword followed directly by a comma is not one
        {"RECORD I,1,2,C,\"AB", 7805},
        {"ALTS RO,1,\"AB", 7806},
        {"SUM \"ab", 7809},
        {"FILE IN,,12,OUT", 7804},
        {"FILE IN,,,OUT,,,,,X", 7804},
        {"FILE IN,,,OUT,,,,,R,Q", 7804},
        {"FILE IN,,,OUT,,,,,R,N,FOO", 7804},
        {"SUM A,B,C,D,E,F", 7801},
        {"! a comment", 0},
        {"   ", 0},
    };
    for (const Case& c : beforeFile) {
        SortControl control;
        EXPECT_EQ(parseSortStatement(c.line, control), c.expected) << c.line;
    }
    std::string longConstant = "RECORD I,1,2,C,\"" + std::string(41, 'A') + "\"";
    std::string manyFields = "MASK 1,1,C,A";
    for (int i = 0; i < 20; ++i) manyFields += ",1,1,C,A";
    struct Case2 {
        std::string line;
        int expected;
    } afterFileCases[] = {
        {"RECORD X,1,2,C", 7805},
        {"RECORD I,0,2,C", 7805},
        {"RECORD I,1,0,C", 7805},
        {"RECORD I,19,3,C", 7829},
        {"RECORD I,1,2,Q", 7805},
        {"RECORD I,1,2,C,\"B\",\"A\"", 7830},
        {"RECORD I,1,2,N,\"5\",\"4\"", 7830},
        {"RECORD I,1,2,N,\"X\"", 726},
        {"RECORD I,1,2,C,,,XOR", 7805},
        {"RECORD I,1,2,C,25", 7829},
        {longConstant, 7805},
        {"RECORD IY,1,2,C,\"AA\",\"AZ\",OR", 0},
        {"MASK 0,2,C,A", 7807},
        {"MASK 1,2,Q,A", 7807},
        {"MASK 1,8,L,A", 7807},
        {"MASK 1,2,C,X", 7807},
        {"MASK 15,10,C", 7829},
        {manyFields, 7807},
        {"ALTS RO,250,\"ABCDEFG\"", 7821},
        {"ALTS XX,1,\"A\"", 0},
        {"MASK 1,9,L,DY", SORT_MASK_READ},
        {"MASK", SORT_MASK_READ},
    };
    for (const Case2& c : afterFileCases) {
        SortControl control = afterFile();
        EXPECT_EQ(parseSortStatement(c.line, control), c.expected) << c.line;
    }
    SortControl control = afterFile();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(parseSortStatement("RECORD I,1,2,C", control), 0);
    EXPECT_EQ(parseSortStatement("RECORD I,1,2,C", control), 7825);
}

TEST_F(SortStatements, AltsChangesTheCollatingTable) {
    SortControl c = afterFile();
    ASSERT_EQ(parseSortStatement("ALTS RO,65\"abc\",EQ,10,'XY',RO 1", c), 0);
    EXPECT_EQ(c.collate['a'], 65);
    EXPECT_EQ(c.collate['b'], 66);
    EXPECT_EQ(c.collate['c'], 67);
    EXPECT_EQ(c.collate['X'], 10);
    EXPECT_EQ(c.collate['Y'], 10);
    EXPECT_EQ(c.collate['Z'], 'Z');
    SortControl next = afterFile();  // a FILE statement resets the table
    EXPECT_EQ(next.collate['a'], 'a');
}

TEST_F(SortStatements, MaskFieldsAndSumTexts) {
    SortControl c = afterFile("FILE IN,,,OUT,,,,,I");
    ASSERT_EQ(parseSortStatement("SUM \"Done.\",'Read'", c), 0);
    EXPECT_TRUE(c.sum);
    EXPECT_EQ(c.sumTexts[0], "Done.");
    EXPECT_EQ(c.sumTexts[1], "Read");
    EXPECT_EQ(c.sumTexts[2], "");
    ASSERT_EQ(parseSortStatement("MASK 1,10,C,A,11,5,PD,D,16,2,B", c), SORT_MASK_READ);
    ASSERT_EQ(c.fields.size(), 3u);
    EXPECT_EQ(c.fields[1].type, SORT_TYPE_PD);
    EXPECT_EQ(c.fields[1].order, 'D');
    EXPECT_EQ(c.fields[2].order, 'A');
    EXPECT_EQ(sortWorkRecordSize(c.fields), 4 + 10 + 6 + 2);  // a PD field of 5 takes 6 bytes
    SortControl i = afterFile("FILE IN,,,OUT,,,,,I");
    EXPECT_EQ(parseSortStatement("MASK 1,1,C,A,2,1,C,A,3,1,C,A,4,1,C,A,5,1,C,A,6,1,C,A,7,1,C,A", i), 7829);
}

// ---- key forms -------------------------------------------------------------------

// Fields of one type in ascending order of their values; the key forms must
// order the same way ascending and the reverse way descending.
void expectKeyOrder(int type, int length, const std::vector<std::vector<uint8_t>>& ascending) {
    for (char order : {'A', 'D'}) {
        SortControl c;
        for (int i = 0; i < 256; ++i) c.collate[size_t(i)] = uint8_t(i);
        SortKeyField f;
        f.start = 1;
        f.length = length;
        f.type = type;
        f.order = order;
        c.fields = {f};
        int size = sortWorkRecordSize(c.fields);
        setSortKeyLength(size - 4);
        std::vector<std::vector<uint8_t>> work;
        for (size_t i = 0; i < ascending.size(); ++i) {
            std::vector<uint8_t> w(static_cast<size_t>(size));
            buildSortWorkRecord(c, ascending[i].data(), uint32_t(i + 1), BYTE_ORDER_NATIVE, w.data());
            work.push_back(w);
        }
        for (size_t i = 0; i + 1 < work.size(); ++i) {
            int expected = order == 'A' ? -1 : 1;
            EXPECT_EQ(compareSortKeys(work[i].data(), work[i + 1].data()), expected)
                << "type " << type << " order " << order << " at " << i;
        }
    }
}

std::vector<uint8_t> numberField(int kind, int length, double value) {
    std::vector<uint8_t> field(static_cast<size_t>(length));
    EXPECT_GT(formatNumber(kind, reinterpret_cast<char*>(field.data()), 0, length, nullptr, BYTE_ORDER_NATIVE, value), 0)
        << value;
    return field;
}

TEST(SortKeyForms, EveryTypeOrdersByValueBothWays) {
    const double values[] = {-70000, -300, -12, -5, 0, 7, 12, 300, 99999};
    for (int kind : {SORT_TYPE_PD, SORT_TYPE_ZD, SORT_TYPE_B, SORT_TYPE_BL, SORT_TYPE_BH}) {
        int length = kind == SORT_TYPE_PD ? 5 : (kind == SORT_TYPE_ZD ? 6 : 4);
        std::vector<std::vector<uint8_t>> fields;
        for (double v : values) fields.push_back(numberField(kind, length, v));
        expectKeyOrder(kind, length, fields);
    }
    std::vector<std::vector<uint8_t>> numeric;
    for (const char* text : {"  -12", "   -5", "    0", "    7", "   12"})
        numeric.emplace_back(text, text + 5);
    expectKeyOrder(SORT_TYPE_N, 5, numeric);
    std::vector<std::vector<uint8_t>> text;
    for (const char* t : {"AAA", "AB\x01", "B\x80" "A", "\xF0" "AA"}) text.emplace_back(t, t + 3);
    expectKeyOrder(SORT_TYPE_C, 3, text);
}

TEST(SortKeyForms, WorkRecordLayout) {
    SortControl c;
    for (int i = 0; i < 256; ++i) c.collate[size_t(i)] = uint8_t(i);
    c.collate['B'] = 1;  // ALTS shapes C key forms
    c.fields = {{1, 2, SORT_TYPE_C, 'A', false}, {3, 2, SORT_TYPE_BH, 'D', false}};
    uint8_t record[] = {'A', 'B', 0x01, 0x02};
    uint8_t work[8];
    buildSortWorkRecord(c, record, 0x01020304, BYTE_ORDER_NATIVE, work);
    const uint8_t expected[] = {'A', 1, uint8_t(~0x81), uint8_t(~0x02), 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(work, expected, 8));
}

TEST(SortKeyForms, DateFieldsAreWindowedByBaseYear) {
    int saved = g_dateSettings.baseYear;
    g_dateSettings.baseYear = 1950;
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"991231", "491231"}, {"050101", "550101"}, {"50/01/01", "00/01/01"}, {"  0101", "  0101"},
        {"000000", "000000"}, {"00/00/00", "00/00/00"}, {"5A0101", "5A0101"}, {" 50101", "550101"},
    };
    for (const Case& c : cases) {
        std::string field = c.before;
        convertYear2000Field(SORT_TYPE_C, reinterpret_cast<uint8_t*>(field.data()), int(field.size()),
                             BYTE_ORDER_NATIVE);
        EXPECT_EQ(field, c.after) << c.before;
    }
    std::vector<uint8_t> pd = numberField(SORT_TYPE_PD, 4, 991231);
    convertYear2000Field(SORT_TYPE_PD, pd.data(), 4, BYTE_ORDER_NATIVE);
    double value = 0;
    ASSERT_GT(parseNumber(SORT_TYPE_PD, reinterpret_cast<char*>(pd.data()), &value, 0, 4, nullptr, BYTE_ORDER_NATIVE), 0);
    EXPECT_EQ(value, 491231);
    g_dateSettings.baseYear = saved;
}

// ---- selection ---------------------------------------------------------------------

class SortSelection_ : public SortStatements {};

TEST_F(SortSelection_, RecordStatementsIncludeOmitAndOrGroups) {
    struct Case {
        std::vector<const char*> statements;
        std::vector<const char*> selected, dropped;
    } cases[] = {
        {{"RECORD I,1,2,C,\"AA\",\"AZ\""}, {"AA  ", "AM  ", "AZ  "}, {"A   ", "B   ", "BA  "}},
        {{"RECORD O,1,2,C"}, {}, {"AA  ", "ZZ  "}},  // empty bounds hold everything: omit drops all
        {{"RECORD I,1,1,C,\"A\",\"A\",OR", "RECORD I,2,1,C,\"B\",\"B\""}, {"AX  ", "XB  "}, {"XX  "}},
        {{"RECORD I,1,1,C,\"A\",\"A\",AND", "RECORD I,2,1,C,\"B\",\"B\""}, {"AB  "}, {"AX  ", "XB  "}},
        {{"RECORD I,1,1,C,2,3"}, {"BAC ", "AAC "}, {"DAC ", "AbC "}},  // bounds from bytes 2 and 3 of the record
        {{"RECORD I,3,2,N,\"5\",\"20\""}, {"xx 5", "xx20"}, {"xx 4", "xx21", "xxab"}},
        {{"RECORD O,3,2,N,\"5\",\"20\""}, {"xx 4", "xxab"}, {"xx 5"}},
    };
    for (const Case& k : cases) {
        SortControl c = afterFile();
        for (const char* s : k.statements) ASSERT_EQ(parseSortStatement(s, c), 0) << s;
        for (const char* r : k.selected)
            EXPECT_TRUE(sortSelects(c, reinterpret_cast<const uint8_t*>(r), BYTE_ORDER_NATIVE))
                << k.statements[0] << " / " << r;
        for (const char* r : k.dropped)
            EXPECT_FALSE(sortSelects(c, reinterpret_cast<const uint8_t*>(r), BYTE_ORDER_NATIVE))
                << k.statements[0] << " / " << r;
    }
}

TEST_F(SortSelection_, AlternateSequenceComparesByWeights) {
    SortControl c = afterFile("FILE IN,,,OUT,,,,,R,A");
    // Digits sort after 0xB0-0xB9 in the alternate sequence.
    ASSERT_EQ(parseSortStatement("RECORD I,1,1,C,\"\xB5\",\"5\"", c), 0);
    EXPECT_TRUE(sortSelects(c, reinterpret_cast<const uint8_t*>("\xB9"), BYTE_ORDER_NATIVE));
    EXPECT_FALSE(sortSelects(c, reinterpret_cast<const uint8_t*>("6"), BYTE_ORDER_NATIVE));
    SortControl n = afterFile();
    EXPECT_EQ(parseSortStatement("RECORD I,1,1,C,\"\xB5\",\"5\"", n), 7830);  // unsigned bytes
}

}  // namespace

namespace {

TEST(SortOutput, RecordNumberFormsAndTheIndexRecord) {
    uint8_t work[8] = {'K', 'E', 'Y', 'S', 0, 0, 0, 0};
    putRecordNumber(work + 4, 70000);
    struct Case {
        char type;
        std::vector<uint8_t> expected;
    } cases[] = {
        {'B', {0x70, 0x11, 0x01, 0x00}},        // 70000 as native binary
        {'3', {0x6F, 0x11, 0x01}},              // 69999, three bytes low first
        {'I', {'K', 'E', 'Y', 'S', 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        ASSERT_EQ(formatSortOutputRecord(work, 8, c.type, out, 16), 0) << c.type;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.expected.size()), c.expected) << c.type;
    }
    uint8_t packed[3] = {};
    ASSERT_EQ(formatSortOutputRecord(work, 8, 'A', packed, 3), 0);
    double value = 0;
    ASSERT_GT(parseNumber(SORT_TYPE_PD, reinterpret_cast<char*>(packed), &value, 0, 3, nullptr, BYTE_ORDER_NATIVE), 0);
    EXPECT_EQ(value, 70000);
    uint8_t small[3];
    EXPECT_EQ(formatSortOutputRecord(work, 8, 'B', small, 3), 7831);  // B into a record of 3 bytes
    putRecordNumber(work + 4, 123456);
    EXPECT_EQ(formatSortOutputRecord(work, 8, 'A', packed, 3), 726);  // does not fit 3 packed bytes
}

TEST(SortOutput, SummaryTextsDefaultsAndCounts) {
    std::string texts[5] = {"Done", "Read in"};
    std::vector<SortSummaryText> layout = sortSummaryLayout(texts, 12, 5, 5);
    ASSERT_EQ(layout.size(), 8u);
    // The widest text is "Press any key to continue" (25): column 34 - 13.
    EXPECT_EQ(layout[0].text, "Done");
    EXPECT_EQ(layout[0].row, 8);
    EXPECT_EQ(layout[0].column, 21);
    EXPECT_EQ(layout[1].text, "Read in");
    EXPECT_EQ(layout[3].text, "Records selected");
    EXPECT_EQ(layout[7].text, "Press any key to continue");
    EXPECT_EQ(layout[7].row, 13);
    // Counts one blank after the longest middle text ("Records selected", 16).
    EXPECT_EQ(layout[2].text, "        12");
    EXPECT_EQ(layout[2].row, 9);
    EXPECT_EQ(layout[2].column, 21 + 16 + 1);
    EXPECT_EQ(layout[6].text, "         5");
    std::string longTexts[5] = {std::string(80, 'x')};
    EXPECT_EQ(sortSummaryLayout(longTexts, 0, 0, 0)[0].text.size(), 68u);
    EXPECT_EQ(sortSummaryLayout(longTexts, 0, 0, 0)[0].column, 0);
}

}  // namespace
