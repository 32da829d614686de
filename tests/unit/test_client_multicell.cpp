// The table behind grids and lists, headless: headers, loads, row changes,
// reads in both index spaces, sorting, masks, filters, type-ahead search,
// cell attributes kept as ranges, and the program's bad input.
#include "multicell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lmclient;

namespace {

ProgramValue numbers(std::vector<double> v) {
    ProgramValue p;
    p.flags = 1;
    p.dimensions = {int32_t(v.size())};
    p.numbers = std::move(v);
    return p;
}

ProgramValue strings(std::vector<std::string> v, int maxLength = 40) {
    ProgramValue p;
    p.flags = 1 | ProgramValue::STRING;
    p.maxLength = maxLength;
    p.dimensions = {int32_t(v.size())};
    p.strings = std::move(v);
    return p;
}

// A field over the given arrays.
MultiDataField field(uint32_t use, std::vector<ProgramValue*> arrays, uint32_t mode = RM_NONE, uint32_t flags = 0) {
    MultiDataField f;
    f.use = use;
    f.readMode = mode;
    f.flags = flags;
    f.arrays = std::move(arrays);
    return f;
}

// Headings, widths and specifications as one array, three values a column.
int headers(MultiCellModel& m, const std::vector<std::tuple<std::string, int, std::string>>& columns) {
    ProgramValue h = strings({}), w = numbers({}), s = strings({});
    // HEADERS is one array per kind of value, walked row by row.
    for (auto& [heading, width, spec] : columns) {
        h.strings.push_back(heading);
        w.numbers.push_back(width);
        s.strings.push_back(spec);
    }
    h.dimensions = w.dimensions = s.dimensions = {int32_t(columns.size())};
    MultiDataField f = field(MD_HEADERS, {&h, &w, &s});
    return m.showData(f);
}

int load(MultiCellModel& m, std::vector<ProgramValue*> arrays, uint32_t flags = 0) {
    MultiDataField f = field(MD_CONTENTS, std::move(arrays), RM_NONE, flags);
    return m.showData(f);
}

std::vector<double> readNumbers(MultiCellModel& m, uint32_t use, uint32_t mode, uint32_t flags = 0) {
    ProgramValue out = numbers({0});
    MultiDataField f = field(use, {&out}, mode, flags);
    EXPECT_EQ(m.readInputData(f), 0);
    return out.numbers;
}

std::vector<std::string> column(MultiCellModel& m, int internalColumn) {
    std::vector<std::string> texts;
    for (int r = 0; r < m.displayRowCount(); ++r)
        texts.push_back(m.cellText(m.internalRowOfDisplayRow(r), internalColumn));
    return texts;
}

// Name, amount: a 2-column table with the program's base 1.
struct MultiCellTable : ::testing::Test {
    MultiCellModel m;
    void SetUp() override {
        m.setIndexBase(1);
        ASSERT_EQ(headers(m, {{"Name", 10, "C 10"}, {"Amount", 8, "N 8.2"}}), 0);
        ProgramValue names = strings({"pear", "apple", "fig", "apple"});
        ProgramValue amounts = numbers({4, 1.125, 3, 2});
        ASSERT_EQ(load(m, {&names, &amounts}), 0);
    }
};

}  // namespace

TEST(MultiCellHeaders, BadCountsWidthsAndSpecificationsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> values;  // heading, width, spec ... as strings; width "#n" is numeric
        int rc;
        int columns;
    };
    MultiCellModel m;
    // 7 values: not a multiple of 3.
    ProgramValue seven = strings({"a", "b", "c", "d", "e", "f", "g"});
    MultiDataField f = field(MD_HEADERS, {&seven});
    EXPECT_EQ(m.showData(f), MDE_PARAMETER_COUNT);
    EXPECT_EQ(m.internalColCount(), 0);
    // A width given as a text.
    ProgramValue h = strings({"A"}), w = strings({"10"}), s = strings({"C 5"});
    f = field(MD_HEADERS, {&h, &w, &s});
    EXPECT_EQ(m.showData(f), MDE_CONVERSION);
    EXPECT_EQ(m.internalColCount(), 0);
    // A control type as a column.
    EXPECT_EQ(headers(m, {{"A", 5, "GRID 2/2"}}), MDE_SPECIAL_CONTROL);
    EXPECT_EQ(m.internalColCount(), 0);
    // A specification that is none.
    EXPECT_NE(headers(m, {{"A", 5, "Q 5"}}), 0);
    EXPECT_EQ(m.internalColCount(), 0);
}

TEST(MultiCellHeaders, ZeroWidthColumnsAreKeptButNotShownAndReadBack) {
    MultiCellModel m;
    ASSERT_EQ(headers(m, {{"Id", 4, "N 4"}, {"Hidden", 0, "C 3"}, {"Name", 6, "C 6"}}), 0);
    EXPECT_EQ(m.internalColCount(), 3);
    EXPECT_EQ(m.displayColCount(), 2);
    EXPECT_EQ(m.internalColumnOfDisplayColumn(1), 2);
    EXPECT_EQ(m.displayColumnOfInternalColumn(1), -1);
    ProgramValue id = numbers({7}), secret = strings({"xyz"}), name = strings({"Bob"});
    ASSERT_EQ(load(m, {&id, &secret, &name}), 0);
    EXPECT_EQ(m.displayCellText(0, 1), "Bob");
    EXPECT_EQ(m.cellText(0, 1), "xyz");
    // HEADERS read back: arrays resized to the columns.
    ProgramValue rh = strings({""}), rw = numbers({0}), rs = strings({""});
    MultiDataField f = field(MD_HEADERS, {&rh, &rw, &rs});
    ASSERT_EQ(m.prepareInput(f), 0);
    ASSERT_EQ(m.readInputData(f), 0);
    EXPECT_EQ(rh.strings, (std::vector<std::string>{"Id", "Hidden", "Name"}));
    EXPECT_EQ(rw.numbers, (std::vector<double>{4, 0, 6}));
    EXPECT_EQ(rs.strings, (std::vector<std::string>{"N 4", "C 3", "C 6"}));
}

TEST(MultiCellLoad, WholeContentsFillRowsOrColumnsAppendAndInsert) {
    MultiCellModel m;
    ASSERT_EQ(headers(m, {{"A", 4, "C 4"}, {"B", 4, "C 4"}}), 0);
    ProgramValue five = strings({"a", "b", "c", "d", "e"});
    ASSERT_EQ(load(m, {&five}), 0);
    EXPECT_EQ(m.internalRowCount(), 3);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(column(m, 1), (std::vector<std::string>{"b", "d", ""}));
    ASSERT_EQ(load(m, {&five}, MDF_BY_COLUMN), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(column(m, 1), (std::vector<std::string>{"d", "e", ""}));
    ProgramValue two = strings({"x", "y"});
    ASSERT_EQ(load(m, {&two}, MDF_APPEND), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"a", "b", "c", "x"}));
    ASSERT_EQ(load(m, {&two}, MDF_INSERT), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"x", "a", "b", "c", "x"}));
    EXPECT_EQ(column(m, 1), (std::vector<std::string>{"y", "d", "e", "", "y"}));
}

TEST(MultiCellLoad, ValuesFollowTheColumnTypes) {
    MultiCellModel m;
    ASSERT_EQ(headers(m, {{"Qty", 6, "N 6.1"}, {"Name", 3, "C 3"}, {"Any", 5, "G 5"}}), 0);
    ProgramValue qty = strings({"12.34", "x"}), name = strings({"abcdef", "b"}), any = numbers({1, 2});
    // A number text into a number column is converted (and rounded to the
    // column's decimals); a text that is no number stops the load with 2.
    EXPECT_EQ(load(m, {&qty, &name, &any}), MDE_CONVERSION);
    EXPECT_EQ(m.cellText(0, 0), "12.3");
    EXPECT_EQ(m.cellText(0, 1), "abc");  // cut to the column's length
    qty.strings[1] = "5";
    ASSERT_EQ(load(m, {&qty, &name, &any}), 0);
    // A number into a text column.
    ProgramValue n = numbers({1, 2});
    EXPECT_EQ(load(m, {&n, &n, &n}), MDE_MIXED_COLUMN);
    // The untyped column took the type of its first value: texts now fail.
    ProgramValue s = strings({"1"});
    ProgramValue again = strings({"1"}), text = strings({"t"});
    ASSERT_EQ(load(m, {&again, &text, &n}), 0);
    EXPECT_EQ(m.column(2).dataType, DATATYPE_NUMERIC);
}

TEST(MultiCellLoad, NothingButHeadersComesFirstAndEmptyHeadersGiveNoColumns) {
    MultiCellModel m;
    ProgramValue v = numbers({1, 2, 3});
    EXPECT_EQ(load(m, {&v}), MDE_NO_HEADERS);
    MultiDataField read = field(MD_CELL, {&v}, RM_ALL);
    EXPECT_EQ(m.prepareInput(read), MDE_NO_HEADERS);
    // HEADERS with no values: headers, but no column to divide the rows by.
    ProgramValue none = strings({});
    none.dimensions = {0};
    MultiDataField h = field(MD_HEADERS, {&none});
    ASSERT_EQ(m.showData(h), 0);
    EXPECT_EQ(m.internalColCount(), 0);
    EXPECT_EQ(load(m, {&v}), MDE_NO_HEADERS);
    EXPECT_EQ(m.readInputData(read), 0);
    EXPECT_TRUE(v.numbers.empty());
}

TEST(MultiCellUses, UnknownAndMissingUsesAreReportedNotFatal) {
    MultiCellModel m;
    ASSERT_EQ(headers(m, {{"A", 3, "C 3"}}), 0);
    ProgramValue v = numbers({1});
    for (uint32_t use : std::vector<uint32_t>{MD_NONE, MD_SORT_ORDER, MD_HEADERS_READ, MD_MASK_READ, 99}) {
        MultiDataField f = field(use, {&v});
        EXPECT_EQ(m.showData(f), MDE_BAD_USE) << use;
    }
    for (uint32_t use : std::vector<uint32_t>{MD_NONE, 21, 99}) {
        MultiDataField f = field(use, {&v});
        EXPECT_EQ(m.readInputData(f), MDE_BAD_USE) << use;
    }
    MultiDataField f = field(MD_CELL, {&v}, RM_SELECT);
    EXPECT_EQ(m.readInputData(f), MDE_BAD_TRAILING);
    f = field(MD_GRIDLINES, {&v});
    v.numbers = {0, 1};
    v.dimensions = {2};
    EXPECT_EQ(m.showData(f), MDE_PARAMETER_COUNT);
}

TEST_F(MultiCellTable, HeaderClicksSortStablyAndReadsGiveTheProgramsSubscripts) {
    m.headingClicked(0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"apple", "apple", "fig", "pear"}));
    // Stable: the two apples keep their order (rows 2 and 4).
    EXPECT_EQ(m.internalRowOfDisplayRow(0), 1);
    EXPECT_EQ(m.internalRowOfDisplayRow(1), 3);
    m.headingClicked(0);
    EXPECT_FALSE(m.sortAscending());
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"pear", "fig", "apple", "apple"}));
    // The user selects the first two shown rows: the program reads its own
    // row numbers (base 1), in its order.
    m.selectDisplayPosition(0, false);
    m.selectDisplayPosition(2 * 2, true);
    EXPECT_EQ(readNumbers(m, MD_ROWSUB, RM_SEL), (std::vector<double>{1, 2}));
    EXPECT_EQ(readNumbers(m, MD_ROWSUB, RM_SEL, MDF_DISPLAYED_ORDER), (std::vector<double>{1, 2}));
    EXPECT_EQ(readNumbers(m, MD_SUB, RM_SEL), (std::vector<double>{1, 3}));
    EXPECT_EQ(readNumbers(m, MD_SORT_ORDER, RM_NONE), (std::vector<double>{-1, 0}));
    // Amounts as the N 8.2 column shows them.
    EXPECT_EQ(m.cellText(1, 1), "1.13");
}

TEST(MultiCellHeaders, NosortOnTheHeadersStopsHeadingClicksButNotTheProgramsSort) {
    MultiCellModel m;
    m.setIndexBase(1);
    ProgramValue h = strings({"Name"}), w = numbers({10}), s = strings({"C 10"});
    MultiDataField f = field(MD_HEADERS, {&h, &w, &s}, RM_NONE, MDF_NOSORT);
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_TRUE(m.noSort());
    ProgramValue names = strings({"pear", "apple"});
    ASSERT_EQ(load(m, {&names}), 0);
    EXPECT_FALSE(m.headingClicked(0));
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"pear", "apple"}));
    EXPECT_EQ(m.sortColumn(), -1);
    ProgramValue by = numbers({1});
    MultiDataField sort = field(MD_SORT, {&by});
    ASSERT_EQ(m.showData(sort), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"apple", "pear"}));
    // New headers without NOSORT let the headings sort again.
    f.flags = 0;
    ASSERT_EQ(m.showData(f), 0);
    ASSERT_EQ(load(m, {&names}), 0);
    EXPECT_TRUE(m.headingClicked(0));
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"apple", "pear"}));
}

TEST_F(MultiCellTable, ProgramSortsCheckTheColumnAndRankSeveralKeys) {
    ProgramValue bad = numbers({3});  // base 1: columns 1 and 2 only
    MultiDataField f = field(MD_SORT, {&bad});
    EXPECT_EQ(m.showData(f), MDE_BAD_SORT_COLUMN);
    bad.numbers = {0};
    EXPECT_EQ(m.showData(f), MDE_BAD_SORT_COLUMN);
    // Ranks: amount first (1), name breaks ties descending (-2).
    ProgramValue names = strings({"b", "a", "c", "d"}), amounts = numbers({2, 1, 2, 1});
    ASSERT_EQ(load(m, {&names, &amounts}), 0);
    ProgramValue keys = numbers({-2, 1});
    f = field(MD_SORT, {&keys});
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"d", "a", "c", "b"}));
    EXPECT_EQ(readNumbers(m, MD_SORT_ORDER, RM_NONE), (std::vector<double>{-2, 1}));
    // A three-column case: [0, -2, 1] sorts by the third column, ties by the
    // second descending.
    MultiCellModel t;
    ASSERT_EQ(headers(t, {{"A", 1, "C 1"}, {"B", 1, "N 1"}, {"C", 1, "N 1"}}), 0);
    ProgramValue a = strings({"p", "q", "r", "s"}), b = numbers({1, 2, 3, 4}), c = numbers({2, 1, 2, 1});
    ASSERT_EQ(load(t, {&a, &b, &c}), 0);
    ProgramValue three = numbers({0, -2, 1});
    f = field(MD_SORT, {&three});
    ASSERT_EQ(t.showData(f), 0);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"s", "q", "r", "p"}));
}

TEST_F(MultiCellTable, EditedCellsAreReadOnceInOrderAndTheCursorFollowsItsCell) {
    m.headingClicked(0);  // apple(1) apple(3) fig(2) pear(0)
    ASSERT_EQ(m.editCell(3, 1, "9.5"), 0);  // pear's amount
    ASSERT_EQ(m.editCell(0, 0, "kiwi"), 0);  // row 1's name
    ASSERT_EQ(m.editCell(3, 1, "9.25"), 0);
    EXPECT_EQ(m.editCell(0, 1, "abc"), MDE_CONVERSION);
    EXPECT_EQ(m.editCell(0, 0, "much too long"), MDE_OVERFLOW);
    EXPECT_EQ(readNumbers(m, MD_SUB, RM_CHG), (std::vector<double>{2, 3}));
    ProgramValue cells = strings({""});
    MultiDataField f = field(MD_CELL, {&cells}, RM_CHG);
    ASSERT_EQ(m.readInputData(f), 0);
    EXPECT_EQ(cells.strings, (std::vector<std::string>{"9.25", "kiwi"}));
    EXPECT_TRUE(m.changedCells().empty());  // a CELL read takes the list
    // The cursor on fig's amount stays on it when the sort changes.
    ASSERT_GE(m.moveToIndex(2 * 2 + 2), 0);  // base 1: cell 6 = row 3 (fig), column 2
    m.headingClicked(1);  // by amount ascending
    int row = -1, col = -1;
    ASSERT_EQ(m.cursorCell(&row, &col), 0);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(readNumbers(m, MD_SUB, RM_CUR), (std::vector<double>{6}));
    EXPECT_EQ(m.moveToIndex(0), -1);
    EXPECT_EQ(m.moveToIndex(9), -1);
}

TEST_F(MultiCellTable, RangesReplaceInsertAndDeleteRows) {
    ProgramValue starts = numbers({2}), ends = numbers({2});
    ProgramValue names = strings({"b1", "b2"}), amounts = numbers({10, 11});
    MultiDataField f = field(MD_RANGE, {&names, &amounts});
    f.rangeStarts = &starts;
    f.rangeEnds = &ends;
    ASSERT_EQ(m.showData(f), 0);  // row 2 becomes two rows
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"pear", "b1", "b2", "fig", "apple"}));
    ProgramValue one = strings({"z"}), oneAmount = numbers({0});
    f.arrays = {&one, &oneAmount};
    starts.numbers = {3};
    ends.numbers = {2};  // end before start: 0 cells; 2 given: one row inserted
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"pear", "b1", "z", "b2", "fig", "apple"}));
    f.arrays = {};
    starts.numbers = {1};
    ends.numbers = {2};
    ASSERT_EQ(m.showData(f), 0);  // no values: rows 1-2 deleted
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"z", "b2", "fig", "apple"}));
    // Several ranges whose cells differ from the values: 931.
    starts = numbers({1, 3});
    ends = numbers({1, 3});
    f.arrays = {&one, &oneAmount};
    EXPECT_EQ(m.showData(f), MDE_BAD_ROW_CHANGE);
    // CELL_RANGE on cells, the edited mark of a replaced cell goes.
    ASSERT_EQ(m.editCell(0, 0, "edit"), 0);
    starts = numbers({1});
    ends = numbers({1});
    ProgramValue cell = strings({"new"});
    f = field(MD_CELL_RANGE, {&cell});
    f.rangeStarts = &starts;
    f.rangeEnds = &ends;
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(m.cellText(0, 0), "new");
    EXPECT_TRUE(m.changedCells().empty());
}

TEST_F(MultiCellTable, MasksAndFiltersHideRowsAndTheCursorStaysValid) {
    ASSERT_GE(m.moveToIndex(7), 0);  // row 4, column 1
    ProgramValue none = numbers({0, 0, 0, 0});
    MultiDataField f = field(MD_MASK, {&none});
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(m.displayRowCount(), 0);
    EXPECT_EQ(m.cursorPosition(), 0);
    int row, col;
    EXPECT_EQ(m.cursorCell(&row, &col), MDE_NO_CELLS);
    ProgramValue some = strings({"T", "f", "t", "F"}, 1);
    f = field(MD_MASK, {&some});
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"pear", "fig"}));
    ProgramValue back = numbers({});
    f = field(MD_MASK, {&back});
    ASSERT_EQ(m.readInputData(f), 0);
    EXPECT_EQ(back.numbers, (std::vector<double>{1, 0, 1, 0}));
    ProgramValue bad = strings({"TRUE", "T", "T", "T"});
    f = field(MD_MASK, {&bad});
    EXPECT_EQ(m.showData(f), MDE_NOT_BOOLEAN);

    struct Case {
        std::string text;
        int column;
        uint32_t kind, mode;
        std::vector<std::string> shown;
    } cases[] = {
        {"ap", 1, MD_FILTER_LEADING, RM_NOCASE, {"apple", "apple"}},
        {"AP", 1, MD_FILTER_LEADING, RM_CASE, {}},
        {"p", 1, MD_FILTER_ALL, RM_CASE, {"pear", "apple", "apple"}},
        {"ig", 1, MD_FILTER_WORD, RM_NOCASE, {}},
        {"", 1, MD_FILTER_ALL, RM_CASE, {"pear", "apple", "fig", "apple"}},
        {"3", -1, MD_FILTER_LEADING, RM_CASE, {"fig"}},
        {"x", 5, MD_FILTER_ALL, RM_CASE, {"fig"}},  // no such column: unchanged
    };
    for (const Case& c : cases) {
        m.applyFilter(c.text, c.column, c.kind, c.mode);
        EXPECT_EQ(column(m, 0), c.shown) << c.text << " " << c.column;
        EXPECT_TRUE(m.validCursorIndex(m.cursorPosition()));
    }
}

TEST(MultiCellFilter, WordsStartAtDelimitersAndApostrophes) {
    MultiCellModel m;
    ASSERT_EQ(headers(m, {{"T", 20, "C 20"}}), 0);
    ProgramValue t = strings({"new york", "o'neil", "don't", "(yes)", "yoke", "say 'nice'"});
    ASSERT_EQ(load(m, {&t}), 0);
    m.applyFilter("y", 0, MD_FILTER_WORD, RM_CASE);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"new york", "(yes)", "yoke"}));
    m.applyFilter("n", 0, MD_FILTER_WORD, RM_CASE);
    // After an apostrophe only where the apostrophe follows no letter or digit.
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"new york", "say 'nice'"}));
    m.applyFilter("t", 0, MD_FILTER_WORD, RM_CASE);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{}));
    MultiCellModel::setFilterDelimiters("'");
    m.applyFilter("t", 0, MD_FILTER_WORD, RM_CASE);
    EXPECT_EQ(column(m, 0), (std::vector<std::string>{"don't"}));
    MultiCellModel::setFilterDelimiters("");
}

TEST_F(MultiCellTable, TypeAheadSearchFindsTheNearestRowOfTheSortColumn) {
    m.typeAheadSearch("fig");  // no sort column: nothing moves
    EXPECT_EQ(m.cursorPosition(), 0);
    m.headingClicked(0);  // apple apple fig pear
    struct Case {
        std::string typed;
        int row;
    } cases[] = {{"f", 2}, {"PE", 3}, {"a", 0}, {"zz", 3}, {"b", 2}, {"fa", 2}};
    for (const Case& c : cases) {
        m.typeAheadSearch(c.typed);
        EXPECT_EQ(m.cursorPosition(), int64_t(c.row) * 2) << c.typed;
    }
    m.headingClicked(0);  // descending: pear fig apple apple
    m.typeAheadSearch("fig");
    EXPECT_EQ(m.cursorPosition(), 1 * 2);
}

TEST(MultiCellAttributes, RangesOverHundredsOfMillionsOfCellsStaySparse) {
    AttributeRanges r;
    CellAttribute red{0, {1, 0xFF0000, 0, {}}}, blue{0, {2, 0x0000FF, 0, {}}};
    r.set(0, 300'000'000, red);
    r.set(1000, 1999, blue);
    r.clear(5000, 5000);
    EXPECT_EQ(r.rangeCount(), 4u);
    EXPECT_EQ(*r.find(999), red);
    EXPECT_EQ(*r.find(1000), blue);
    EXPECT_EQ(*r.find(2000), red);
    EXPECT_EQ(r.find(5000), nullptr);
    EXPECT_EQ(*r.find(300'000'000), red);
    EXPECT_EQ(r.find(300'000'001), nullptr);
    r.set(0, 400'000'000, blue);
    EXPECT_EQ(r.rangeCount(), 1u);

    // Through the ATTR uses: rows become cells; an empty text clears.
    MultiCellModel m;
    m.setIndexBase(1);
    ASSERT_EQ(headers(m, {{"A", 3, "C 3"}, {"B", 3, "C 3"}}), 0);
    ProgramValue triple = numbers({1, 100'000'000});
    ProgramValue text = strings({"R"});
    ProgramValue first = numbers({2}), last = numbers({100'000'000}), attr = strings({"/R:B"});
    MultiDataField f = field(MD_ROW_ATTR, {&first, &last, &attr});
    // Three arrays of one element: one triple per row of the arrays.
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(m.attributeRanges().rangeCount(), 1u);
    EXPECT_EQ(m.cellAttribute(1), nullptr);
    ASSERT_NE(m.cellAttribute(2), nullptr);
    EXPECT_NE(m.cellAttribute(2)->attribute.flags, 0u);
    ASSERT_NE(m.cellAttribute(199'999'999), nullptr);
    attr.strings = {""};
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_EQ(m.attributeRanges().rangeCount(), 0u);
    attr.strings = {"/Q"};
    EXPECT_NE(m.showData(f), 0);
    ProgramValue two = numbers({1, 2});
    f = field(MD_ATTR, {&two});
    EXPECT_EQ(m.showData(f), MDE_PARAMETER_COUNT);
    // Numbers beyond any table: no cell, no failure.
    first.numbers = {-1e300};
    last.numbers = {1e300};
    attr.strings = {"R"};
    f = field(MD_ROW_ATTR, {&first, &last, &attr});
    ASSERT_EQ(m.showData(f), 0);
    EXPECT_NE(m.cellAttribute(0), nullptr);
    ProgramValue huge = numbers({1e300});
    f = field(MD_SORT, {&huge});
    EXPECT_EQ(m.showData(f), MDE_BAD_SORT_COLUMN);
    (void)triple;
    (void)text;
}

TEST(MultiCellReads, CountsAndWholeReadsInBothOrders) {
    MultiCellModel m;
    m.setIndexBase(1);
    ASSERT_EQ(headers(m, {{"A", 3, "N 3"}, {"B", 3, "N 3"}}), 0);
    ProgramValue a = numbers({1, 2, 3}), b = numbers({10, 20, 30});
    ASSERT_EQ(load(m, {&a, &b}), 0);
    EXPECT_EQ(readNumbers(m, MD_CELL, RM_ALL), (std::vector<double>{1, 10, 2, 20, 3, 30}));
    EXPECT_EQ(readNumbers(m, MD_CELL, RM_ALLC), (std::vector<double>{1, 2, 3, 10, 20, 30}));
    EXPECT_EQ(readNumbers(m, MD_CNT, RM_ALL), (std::vector<double>{6}));
    EXPECT_EQ(readNumbers(m, MD_ROWCNT, RM_ALL), (std::vector<double>{3}));
    EXPECT_EQ(readNumbers(m, MD_COLCNT, RM_NONE), (std::vector<double>{2}));
    // Two arrays read ROW values side by side.
    ProgramValue x = numbers({0}), y = numbers({0});
    MultiDataField f = field(MD_ROW, {&x, &y}, RM_RANGE);
    ProgramValue s = numbers({2}), e = numbers({3});
    f.rangeStarts = &s;
    f.rangeEnds = &e;
    ASSERT_EQ(m.readInputData(f), 0);
    EXPECT_EQ(x.numbers, (std::vector<double>{2, 3}));
    EXPECT_EQ(y.numbers, (std::vector<double>{20, 30}));
    // A count into two arrays is a parameter fault.
    f = field(MD_CNT, {&x, &y}, RM_ALL);
    EXPECT_EQ(m.readInputData(f), MDE_PARAMETER_COUNT);
    // A string array too short for a number column's text.
    ProgramValue narrow = strings({""}, 1);
    f = field(MD_CELL, {&narrow}, RM_ALL);
    EXPECT_EQ(m.readInputData(f), MDE_OVERFLOW);
    ProgramValue texts = strings({""}, 10);
    f = field(MD_CELL, {&texts}, RM_CUR);
    ASSERT_EQ(m.readInputData(f), 0);
    EXPECT_EQ(texts.strings, (std::vector<std::string>{"1"}));
}

TEST(MultiDataValues, BooleansAndTextsOfOneElement) {
    struct Case {
        ProgramValue value;
        int rc;
        bool result;
    } cases[] = {
        {numbers({-1}), MDE_NULL_BOOLEAN, false}, {numbers({0}), 0, false},  {numbers({2}), 0, true},
        {strings({""}), MDE_NULL_BOOLEAN, false}, {strings({"t"}), 0, true}, {strings({"F"}), 0, false},
        {strings({"TRUE"}), MDE_NOT_BOOLEAN, false}, {strings({"x"}), MDE_NOT_BOOLEAN, false},
    };
    for (Case& c : cases) {
        StackedDataInfo s(&c.value);
        bool b = !c.result;
        EXPECT_EQ(s.getBoolean(&b), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(b, c.result);
        }
    }
    ProgramValue empty = strings({""}, 0);
    StackedDataInfo e(&empty);
    EXPECT_EQ(e.setBoolean(1), MDE_OVERFLOW);
    StackedDataInfo::setAllowTruncation(true);
    EXPECT_EQ(e.setBoolean(1), 0);
    StackedDataInfo::setAllowTruncation(false);
    EXPECT_EQ(e.setBoolean(7), MDE_NOT_BOOLEAN);
    ProgramValue n = numbers({1234.5});
    StackedDataInfo s(&n);
    EXPECT_EQ(s.toText(), "1234.5");
    EXPECT_EQ(s.fromText("x1"), MDE_CONVERSION);
    EXPECT_EQ(s.fromText(" 12 "), 0);
    EXPECT_EQ(n.numbers[0], 12);
}

TEST(MultiDataWalk, CellsAreVisitedRowByRowAndNeverPastTheShortestArray) {
    struct Recorder : MultiDataControl {
        std::vector<std::string> seen;
        int begin = 0, end = 0;
        int beginTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) override { return ++begin, 0; }
        int transferCell(MultiDataField&, int64_t i, StackedDataInfo& d, uint32_t, uint32_t) override {
            seen.push_back(std::to_string(i) + ":" + d.toText());
            return d.toText() == "stop" ? 58 : 0;
        }
        int endTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) override { return ++end, 0; }
        int showData(MultiDataField&) override { return 0; }
        int prepareInput(MultiDataField&) override { return 0; }
        int readInputData(MultiDataField&) override { return 0; }
    } r;
    ProgramValue a = strings({"a0", "a1", "a2"}), b = numbers({1, 2}), c = strings({"c0", "c1", "c2"});
    MultiDataField f = field(MD_CONTENTS, {&a, &b, &c});
    ASSERT_EQ(r.loadStackedData(f, MD_CONTENTS, 0), 0);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"0:a0", "1:1", "2:c0", "3:a1", "4:2", "5:c1"}));
    ProgramValue empty = numbers({});
    f = field(MD_CONTENTS, {&empty});
    r.seen.clear();
    ASSERT_EQ(r.loadStackedData(f, MD_CONTENTS, 0), 0);
    EXPECT_TRUE(r.seen.empty());
    EXPECT_EQ(r.begin, 2);
    EXPECT_EQ(r.end, 2);
    ProgramValue stop = strings({"x", "stop", "y"});
    f = field(MD_CONTENTS, {&stop});
    EXPECT_EQ(r.loadStackedData(f, MD_CONTENTS, 0), 58);
    EXPECT_EQ(r.end, 2);
}
