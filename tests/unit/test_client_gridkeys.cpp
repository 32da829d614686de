// The grid's and the list's answers to the client's key codes.
#include "gridkeys.h"
#include "multicell.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace lmclient;

TEST(GridKeys, GridAndListReportMovesWithTheirOwnExitCodes) {
    using K = GridKeyResult;
    struct Case {
        int key;
        bool list, protect;
        K::Kind kind;
        int exit;
        bool shift, control, beep, pending, toggle;
    } cases[] = {
        {6, false, false, K::FIELD_EDITOR, 0, false, false, false, false, false},     // Page Down
        {0x6300, true, false, K::FIELD_EDITOR, 0, false, false, false, false, false},  // Escape
        {13, false, false, K::LEAVE, 0, false, false, false, false, false},
        {5, true, false, K::LEAVE, 113, false, false, false, false, false},
        {23, false, false, K::LEAVE, 112, false, false, false, false, false},
        {9, true, false, K::LEAVE, 110, false, false, false, false, false},
        {14, false, false, K::LEAVE, 103, false, false, false, false, false},  // Left
        {14, true, false, K::LEAVE, 108, false, false, false, false, false},
        {12, false, false, K::LEAVE, 116, false, false, false, false, false},  // Right
        {12, true, false, K::LEAVE, 109, false, false, false, false, false},
        {11, false, false, K::LEAVE, 102, false, false, false, false, false},  // Up
        {11, true, false, K::LEAVE, 105, false, false, false, false, false},
        {10, false, false, K::LEAVE, 104, false, false, false, false, false},  // Down
        {20, true, false, K::LEAVE, 106, false, false, false, false, false},
        {0x7D00, false, false, K::LEAVE, 125, false, false, false, false, false},  // wheel
        {0xA200, false, false, K::LEAVE, 102, true, false, false, false, false},
        {0xA800, true, false, K::LEAVE, 91, true, false, false, false, false},
        {0xC100, true, false, K::LEAVE, 109, false, true, false, false, false},
        {0xB100, false, false, K::LEAVE, 201, false, false, false, false, false},  // double click
        {0x0500, false, false, K::LEAVE, 5, false, false, false, false, false},    // F5
        {'a', false, false, K::LEAVE, 207, false, false, false, true, false},      // a letter starts editing
        {'a', false, true, K::CONSUMED, 0, false, false, true, false, false},      // PROTECT beeps
        {'a', true, false, K::CONSUMED, 0, false, false, false, false, false},     // a list ignores it
        {32, true, false, K::CONSUMED, 0, false, false, false, false, true},       // Space toggles the row
        {32, false, false, K::LEAVE, 207, false, false, false, true, false},
        {0xCE00, true, false, K::LEAVE, 206, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        GridKeyResult r = classifyGridKey(c.list, c.key, c.protect);
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << (c.list ? " list" : " grid"));
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::LEAVE) {
            EXPECT_EQ(r.exitCode, c.exit);
        }
        EXPECT_EQ(r.shiftExtend, c.shift);
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(r.beep, c.beep);
        EXPECT_EQ(r.pending, c.pending);
        EXPECT_EQ(r.toggleRow, c.toggle);
    }
}

namespace {

// A 3 x 2 table with the cursor at a display cell.
struct Moves : ::testing::Test {
    MultiCellModel m;
    ProgramValue h, w, s, a, b;
    void SetUp() override {
        h.flags = s.flags = a.flags = 1 | ProgramValue::STRING;
        h.maxLength = s.maxLength = a.maxLength = 10;
        w.flags = b.flags = 1;
        h.strings = {"A", "B"};
        w.numbers = {3, 3};
        s.strings = {"C 3", "N 3"};
        h.dimensions = w.dimensions = s.dimensions = {2};
        MultiDataField f;
        f.use = MD_HEADERS;
        f.arrays = {&h, &w, &s};
        ASSERT_EQ(m.showData(f), 0);
        a.strings = {"x", "yy", "zzz"};
        b.numbers = {1, 2, 3};
        a.dimensions = b.dimensions = {3};
        f.use = MD_CONTENTS;
        f.arrays = {&a, &b};
        ASSERT_EQ(m.showData(f), 0);
    }
    // Where the next cell goes from (row, col) for an exit code.
    std::tuple<bool, int, int64_t> move(int row, int col, int code, GridMoveContext c = {}) {
        m.setCursor(int64_t(row) * 2 + col, false);
        m.requestNextCell(m.cursorPosition(), false);
        int caret = 99;
        bool consumed = navigateGrid(m, c, &code, &caret);
        return {consumed, code, m.nextCellPosition()};
    }
};

}  // namespace

TEST_F(Moves, EdgesWrapOrLeaveAndHomeEndStartEditing) {
    using R = std::tuple<bool, int, int64_t>;
    GridMoveContext leave;
    leave.leave = true;
    EXPECT_EQ(move(0, 1, 102), (R{true, 102, 2 * 2 + 1}));  // up from the first row: the last row
    EXPECT_EQ(move(0, 1, 102, leave), (R{false, 0, 1}));    // LEAVE: the field ends with 0
    EXPECT_EQ(move(2, 1, 116), (R{true, 116, 0}));          // right from the last cell: the first
    EXPECT_EQ(move(2, 1, 116, leave), (R{false, 0, 5}));
    EXPECT_EQ(move(1, 0, 103), (R{true, 103, 1}));          // left from a row's first cell: the row above's last
    EXPECT_EQ(move(0, 0, 103), (R{true, 103, 5}));
    EXPECT_EQ(move(2, 0, 104), (R{true, 104, 0}));          // down from the last row: row 0
    EXPECT_EQ(move(1, 1, 99), (R{false, 99, 3}));
    // Enter: leaves unless editing in place (default mode), moves down in DOWN mode.
    EXPECT_EQ(move(0, 0, 0), (R{false, 0, 0}));
    GridMoveContext down;
    down.enterMode = 1;
    EXPECT_EQ(move(0, 0, 0, down), (R{true, 0, 2}));
    // Home and End on a cell not being edited: editing starts with the caret placed.
    m.setCursor(1 * 2 + 0, false);
    int code = 113, caret = 0;
    EXPECT_TRUE(navigateGrid(m, {}, &code, &caret));
    EXPECT_EQ(code, 207);
    EXPECT_EQ(caret, 2);  // after "yy"
    GridMoveContext list;
    list.list = true;
    EXPECT_EQ(move(1, 1, 112, list), (R{true, 112, 0}));
    EXPECT_EQ(move(2, 1, 109, list), (R{true, 109, 5}));  // a list does not wrap sideways
}

TEST_F(Moves, ShiftedMovesExtendTheSelectionFromWhereTheyBeganAndStopAtTheEdges) {
    GridMoveContext shift;
    shift.shiftExtend = true;
    struct Step {
        int code;
        int64_t cursor;                 // the display position after the move
        std::vector<int64_t> selected;  // the block from the anchor
    };
    // From (0, 0): down, right, down (the last row), down again (stays), up.
    const Step steps[] = {
        {104, 2, {0, 2}},
        {116, 3, {0, 1, 2, 3}},
        {104, 5, {0, 1, 2, 3, 4, 5}},
        {104, 5, {0, 1, 2, 3, 4, 5}},
        {102, 3, {0, 1, 2, 3}},
    };
    m.setCursor(0, true);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        int code = s.code, caret = 0;
        EXPECT_TRUE(navigateGrid(m, shift, &code, &caret));
        m.applyNextCell();
        EXPECT_EQ(m.cursorPosition(), s.cursor);
        EXPECT_EQ(m.selectedDisplayPositions(), s.selected);
    }
    // A plain move ends the shifted selection: the next shift starts anew.
    m.requestNextCell(0, true);
    m.applyNextCell();
    int code = 104, caret = 0;
    EXPECT_TRUE(navigateGrid(m, shift, &code, &caret));
    EXPECT_EQ(m.selectedDisplayPositions(), (std::vector<int64_t>{0, 2}));
    // Keys that are no moves are not the shifted road's.
    code = 99;
    EXPECT_FALSE(navigateGrid(m, shift, &code, &caret));
}

TEST_F(Moves, SpaceTogglesTheCursorRowAndSelectOneKeepsOnlyIt) {
    auto rows = [&] {
        std::vector<int64_t> r;
        for (int64_t p : m.selectedDisplayPositions())
            if (r.empty() || r.back() != p / 2) r.push_back(p / 2);
        return r;
    };
    m.setCursor(0, true);
    m.toggleCursorRow();
    m.setCursor(2 * 2, false);  // a move without force keeps the selection
    m.toggleCursorRow();
    EXPECT_EQ(rows(), (std::vector<int64_t>{0, 2}));
    m.toggleCursorRow();  // selected: Space takes it out
    EXPECT_EQ(rows(), (std::vector<int64_t>{0}));
    // With SELONE the row Space adds is the only one, and Space on a
    // selected row does nothing.
    ProgramValue out;
    out.flags = 1;
    out.numbers = {0};
    out.dimensions = {1};
    MultiDataField f;
    f.use = MD_ROWSUB;
    f.readMode = RM_SELONE;
    f.arrays = {&out};
    ASSERT_EQ(m.prepareInput(f), 0);
    m.setCursor(1 * 2, false);
    m.toggleCursorRow();
    EXPECT_EQ(rows(), (std::vector<int64_t>{1}));
    m.toggleCursorRow();
    EXPECT_EQ(rows(), (std::vector<int64_t>{1}));
}
