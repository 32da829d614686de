// The button row below the main terminal frame's top area, without the
// toolkit: rows of buttons placed by screen column, each putting its key
// code into the keyboard buffer when clicked.
//
// Invariants:
//  1. Buttons of one row never overlap: a new button removes every button of
//     its row whose columns it touches.
//  2. Labels are at most 80 characters (longer ones are cut); an empty label
//     adds nothing.
//  3. The row pitch always holds the top margin and the button height.
#pragma once

#include "sizer.h"
#include "serialize.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

struct RowButton {
    int row = 0, column = 0, length = 0;
    ScreenAttribute attribute;
    int32_t keyCode = 0;
    std::string label;
    bool disabled = false;
    int lastColumn() const { return column + length - 1; }
};

constexpr int BUTTON_LABEL_LIMIT = 80;
// MAINWINDOW's button-row count that keeps the current one.
constexpr int BUTTON_ROWS_KEEP = 9999;

class ButtonRow {
public:
    // Metrics from points at the display's pixels per inch: row pitch 30,
    // button height 24, top margin 3 points; the height shrinks a pixel at
    // a time until margin and button fit in the pitch.
    ButtonRow(int rows, int pixelsPerInch);

    int rows() const { return m_rows; }
    void setRows(int rows);
    int rowPitch() const { return m_rowPitch; }
    int buttonHeight() const { return m_buttonHeight; }
    int topMargin() const { return m_topMargin; }
    // The height of all rows in pixels (0: the row is hidden).
    int height() const { return m_rows * m_rowPitch; }

    // Adds a button (FIELDS' button-row fields); false when nothing was added.
    bool addButton(int row, int column, int length, const ScreenAttribute& attribute, const std::string& label,
                   int32_t keyCode, bool disabled);
    void clear();
    const std::vector<RowButton>& buttons() const { return m_buttons; }
    // The buttons' rectangles for a client width over the screen's columns.
    std::vector<PixelRect> layoutButtons(int clientWidth, int screenColumns) const;
    // A click: the button's key code into the keyboard buffer.
    void click(size_t index) const;
    // Raised by every change of the buttons (front ends rebuild on a change).
    unsigned version() const { return m_version; }

private:
    int m_rows;
    int m_rowPitch, m_buttonHeight, m_topMargin;
    std::vector<RowButton> m_buttons;
    unsigned m_version = 0;
};

}  // namespace lmclient
