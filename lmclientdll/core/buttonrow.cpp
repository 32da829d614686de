// The button row (see buttonrow.h).
#include "buttonrow.h"

#include "keyboard.h"

#include <algorithm>

namespace lmclient {

namespace {
int pointsToPixels(int points, int pixelsPerInch) { return (points * pixelsPerInch + 36) / 72; }
}  // namespace

ButtonRow::ButtonRow(int rows, int pixelsPerInch) : m_rows(std::max(rows, 0)) {
    if (pixelsPerInch <= 0) pixelsPerInch = 96;
    m_rowPitch = std::max(pointsToPixels(30, pixelsPerInch), 2);
    m_buttonHeight = pointsToPixels(24, pixelsPerInch);
    m_topMargin = pointsToPixels(3, pixelsPerInch);
    while (m_buttonHeight > 1 && m_topMargin + m_buttonHeight > m_rowPitch) --m_buttonHeight;
}

void ButtonRow::setRows(int rows) {
    if (rows == BUTTON_ROWS_KEEP) return;
    m_rows = std::max(rows, 0);
    ++m_version;
}

bool ButtonRow::addButton(int row, int column, int length, const ScreenAttribute& attribute, const std::string& label,
                          int32_t keyCode, bool disabled) {
    std::string text = label.substr(0, label.find('\0'));
    if (text.size() > size_t(BUTTON_LABEL_LIMIT)) text.resize(size_t(BUTTON_LABEL_LIMIT));
    if (row < 0 || column < 0 || length <= 0) return false;
    RowButton button;
    button.row = row;
    button.column = column;
    button.length = length;
    // Overlapping buttons of the row go first, also when the new one is empty.
    std::erase_if(m_buttons, [&](const RowButton& old) {
        return old.row == row && old.column <= button.lastColumn() && button.column <= old.lastColumn();
    });
    ++m_version;
    if (text.empty()) return false;
    button.attribute = attribute;
    button.keyCode = keyCode;
    button.label = text;
    button.disabled = disabled;
    m_buttons.push_back(std::move(button));
    return true;
}

void ButtonRow::clear() {
    m_buttons.clear();
    ++m_version;
}

std::vector<PixelRect> ButtonRow::layoutButtons(int clientWidth, int screenColumns) const {
    std::vector<PixelRect> rects;
    screenColumns = std::max(screenColumns, 1);
    for (const RowButton& b : m_buttons) {
        PixelRect r;
        r.x = int(int64_t(b.column) * clientWidth / screenColumns);
        r.width = int(int64_t(b.length) * clientWidth / screenColumns);
        r.y = b.row * m_rowPitch + m_topMargin;
        r.height = m_buttonHeight;
        rects.push_back(r);
    }
    return rects;
}

void ButtonRow::click(size_t index) const {
    if (index >= m_buttons.size() || m_buttons[index].disabled) return;
    addKeyboardEvent(m_buttons[index].keyCode, nullptr);
}

}  // namespace lmclient
