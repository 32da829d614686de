// The character screen of a screen chain, without the toolkit: a grid of
// rows x columns cells, each a character, a ScreenAttribute and a click code,
// with the caret and the cells that changed since they were last shown.
//
// Invariants:
//  1. Every position is clipped to the grid: writes stop at the last cell of
//     the screen, rectangles are cut to it, nothing reads or writes outside.
//  2. Every change marks its cells changed (damage); the front end paints the
//     changed cells from the model and clears the marks. Nothing is painted
//     from anywhere else.
//  3. Rows are kept through a row map, so that scrolling a full-width area
//     moves row numbers, not cells.
#pragma once

#include "utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

// The button character: two cells of it show a button.
constexpr uint8_t BUTTON_CHARACTER = 0xFE;

// A saved rectangle of cells (whole screen or area), inclusive bounds.
struct SavedCells {
    int top = 0, left = 0, bottom = -1, right = -1;
    std::vector<uint8_t> characters;
    std::vector<ScreenAttribute> attributes;
    std::vector<int32_t> clickCodes;
};

class TextGrid {
public:
    TextGrid(int rows, int columns, const ScreenAttribute& attribute);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int cellCount() const { return m_rows * m_columns; }

    uint8_t getChar(int row, int column) const;
    // A cell past the end gives the last cell.
    const ScreenAttribute& getAttribute(int row, int column) const;
    int32_t getClickCode(int row, int column) const;
    // Cell index form of the readers (index over the whole screen).
    uint8_t charAt(int index) const { return getChar(index / m_columns, index % m_columns); }
    const ScreenAttribute& attributeAt(int index) const { return getAttribute(index / m_columns, index % m_columns); }
    // Up to count characters from the cell on, within the row.
    std::string copyRow(int row, int column, int count) const;
    // Any cell holds something other than a blank or a zero byte.
    bool hasText() const;

    // Stores count characters with the attribute and click code, continuing
    // on the following lines; a run ending on the first half of a button
    // blanks its second half.
    void writeCells(int row, int column, int count, const uint8_t* text, const ScreenAttribute& attribute,
                    int32_t clickCode);
    // One character keeping the cell's attribute, click code 0; the print
    // position moves on (wrapping to row 0 after the last row).
    void putChar(int row, int column, uint8_t character);
    void repaintCell(int row, int column, const ScreenAttribute& attribute, int32_t clickCode);
    // count cells of the character; without an attribute each cell keeps its own.
    void fillCells(int row, int column, int count, uint8_t character, const ScreenAttribute* attribute,
                   int32_t clickCode = 0);
    void setCellAttributes(int row, int column, int count, const ScreenAttribute& attribute, int32_t clickCode);
    // Index forms: the cells from index start (clipped to the screen).
    void writeAt(int start, const uint8_t* text, int count, const ScreenAttribute& attribute, int32_t clickCode) {
        writeCells(start / m_columns, start % m_columns, count, text, attribute, clickCode);
    }
    void putButton(int row, int column, const ScreenAttribute& attribute, int32_t clickCode);
    // Clears the click code of every button cell.
    void clearButtonCodes();

    // All blanks in the attribute, click codes 0, caret and print position 0,0.
    void clearAll(const ScreenAttribute& attribute);
    // Inclusive rectangle, cut to the screen.
    void clearRect(int top, int left, int bottom, int right, const ScreenAttribute& attribute);
    // One line per step inside the inclusive rectangle; the freed line takes
    // the attribute and click code of the bottom-right (up) or top-left
    // (down) cell.
    void scrollUp(int lines, int top, int left, int bottom, int right);
    void scrollDown(int lines, int top, int left, int bottom, int right);

    // Moves the cells of a span (cell indexes in reading order, for example
    // a field running over several window lines) one place towards its start
    // (a character deleted; the last cell becomes a blank) or towards its end
    // (a blank inserted at the first cell). Each rewritten line part takes the
    // attribute of its first cell.
    void shiftSpan(const std::vector<int>& cells, bool towardsStart);

    std::unique_ptr<SavedCells> saveArea(int top, int left, int bottom, int right) const;
    std::unique_ptr<SavedCells> saveScreen() const { return saveArea(0, 0, m_rows - 1, m_columns - 1); }
    // Puts the saved cells back where they were taken (inside the screen).
    void restoreArea(const SavedCells& saved);

    // ---- caret ------------------------------------------------------------
    void setCaretCell(int row, int column);
    int caretRow() const { return m_caretRow; }
    int caretColumn() const { return m_caretColumn; }
    void showCaret(bool shown);
    bool caretShown() const { return m_caretShown; }
    // start line x 256 + end line, in thirteenths of the cell height.
    void setCursorShape(int shape);
    int cursorShape() const { return m_cursorShape; }
    // The caret's top and bottom pixel lines inside a cell of that height.
    void caretLines(int cellHeight, int& top, int& bottom) const;
    void setLineStyle(int style) { m_lineStyle = style; markAll(); }
    int lineStyle() const { return m_lineStyle; }
    int printRow() const { return m_printRow; }
    int printColumn() const { return m_printColumn; }

    // ---- damage -------------------------------------------------------------
    bool damaged() const { return m_damaged; }
    // The changed columns of a row (false when none), then clears the row.
    bool takeRowDamage(int row, int& first, int& last);
    void markAll();
    void markCells(int row, int column, int count);
    // A hook run when the first change after a clean state arrives (the
    // front end schedules its paint).
    void (*onDamage)(void* context) = nullptr;
    void* damageContext = nullptr;

private:
    size_t at(int row, int column) const { return size_t(m_rowMap[size_t(row)]) * size_t(m_columns) + size_t(column); }
    void markRow(int row, int first, int last);
    void blankButtonTail(int index);

    int m_rows, m_columns;
    std::vector<int> m_rowMap;  // screen row -> stored row
    std::vector<uint8_t> m_characters;
    std::vector<ScreenAttribute> m_attributes;
    std::vector<int32_t> m_clickCodes;
    std::vector<int> m_rowFirst, m_rowLast;  // changed columns per screen row (first > last: none)
    bool m_damaged = false;
    int m_caretRow, m_caretColumn = 0;
    bool m_caretShown = true;
    int m_cursorShape = 0x0B0C;
    int m_lineStyle = 0;
    int m_printRow = 0, m_printColumn = 0;
};

}  // namespace lmclient
