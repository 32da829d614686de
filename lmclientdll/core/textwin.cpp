// The character screen's cells (see textwin.h).
#include "textwin.h"

#include <algorithm>

namespace lmclient {

namespace {
constexpr uint8_t BLANK = ' ';
}

TextGrid::TextGrid(int rows, int columns, const ScreenAttribute& attribute)
    : m_rows(std::max(rows, 1)), m_columns(std::max(columns, 1)), m_caretRow(m_rows) {
    size_t cells = size_t(m_rows) * size_t(m_columns);
    m_rowMap.resize(size_t(m_rows));
    for (int r = 0; r < m_rows; ++r) m_rowMap[size_t(r)] = r;
    m_characters.assign(cells, BLANK);
    m_attributes.assign(cells, attribute);
    m_clickCodes.assign(cells, 0);
    m_rowFirst.assign(size_t(m_rows), m_columns);
    m_rowLast.assign(size_t(m_rows), -1);
    markAll();
}

uint8_t TextGrid::getChar(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return BLANK;
    return m_characters[at(row, column)];
}

const ScreenAttribute& TextGrid::getAttribute(int row, int column) const {
    int index = std::clamp(row * m_columns + column, 0, cellCount() - 1);
    return m_attributes[at(index / m_columns, index % m_columns)];
}

int32_t TextGrid::getClickCode(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return 0;
    return m_clickCodes[at(row, column)];
}

std::string TextGrid::copyRow(int row, int column, int count) const {
    std::string text;
    if (row < 0 || row >= m_rows) return text;
    for (int c = std::max(column, 0); c < m_columns && c < column + count; ++c) text += char(m_characters[at(row, c)]);
    return text;
}

bool TextGrid::hasText() const {
    return std::any_of(m_characters.begin(), m_characters.end(), [](uint8_t c) { return c != BLANK && c != 0; });
}

// ---- damage -------------------------------------------------------------------

void TextGrid::markRow(int row, int first, int last) {
    if (row < 0 || row >= m_rows || first > last) return;
    if (!m_damaged) {
        m_damaged = true;
        if (onDamage) onDamage(damageContext);
    }
    m_rowFirst[size_t(row)] = std::min(m_rowFirst[size_t(row)], first);
    m_rowLast[size_t(row)] = std::max(m_rowLast[size_t(row)], last);
}

void TextGrid::markCells(int row, int column, int count) {
    int index = row * m_columns + column;
    int end = std::min(index + count, cellCount());
    for (index = std::max(index, 0); index < end;) {
        int r = index / m_columns, c = index % m_columns;
        int last = std::min(m_columns - 1, c + (end - index) - 1);
        markRow(r, c, last);
        index += last - c + 1;
    }
}

void TextGrid::markAll() {
    for (int r = 0; r < m_rows; ++r) markRow(r, 0, m_columns - 1);
}

bool TextGrid::takeRowDamage(int row, int& first, int& last) {
    if (row < 0 || row >= m_rows || m_rowFirst[size_t(row)] > m_rowLast[size_t(row)]) return false;
    first = m_rowFirst[size_t(row)];
    last = m_rowLast[size_t(row)];
    m_rowFirst[size_t(row)] = m_columns;
    m_rowLast[size_t(row)] = -1;
    m_damaged = std::any_of(m_rowLast.begin(), m_rowLast.end(), [](int l) { return l >= 0; });
    return true;
}

// ---- writes ---------------------------------------------------------------------

void TextGrid::blankButtonTail(int index) {
    if (index <= 0 || index >= cellCount()) return;
    size_t last = at((index - 1) / m_columns, (index - 1) % m_columns);
    size_t next = at(index / m_columns, index % m_columns);
    if (m_characters[last] == BUTTON_CHARACTER && m_characters[next] == BUTTON_CHARACTER) {
        m_characters[next] = BLANK;
        markCells(index / m_columns, index % m_columns, 1);
    }
}

void TextGrid::writeCells(int row, int column, int count, const uint8_t* text, const ScreenAttribute& attribute,
                          int32_t clickCode) {
    int start = row * m_columns + column;
    if (start < 0 || count <= 0 || text == nullptr) return;
    int end = std::min(start + count, cellCount());
    for (int index = start; index < end; ++index) {
        size_t cell = at(index / m_columns, index % m_columns);
        m_characters[cell] = text[index - start];
        m_attributes[cell] = attribute;
        m_clickCodes[cell] = clickCode;
    }
    markCells(row, column, end - start);
    blankButtonTail(end);
}

void TextGrid::putChar(int row, int column, uint8_t character) {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return;
    size_t cell = at(row, column);
    m_characters[cell] = character;
    m_clickCodes[cell] = 0;
    markCells(row, column, 1);
    m_printRow = row;
    m_printColumn = column + 1;
    if (m_printColumn >= m_columns) {
        m_printColumn = 0;
        if (++m_printRow >= m_rows) m_printRow = 0;
    }
}

void TextGrid::repaintCell(int row, int column, const ScreenAttribute& attribute, int32_t clickCode) {
    setCellAttributes(row, column, 1, attribute, clickCode);
}

void TextGrid::fillCells(int row, int column, int count, uint8_t character, const ScreenAttribute* attribute,
                         int32_t clickCode) {
    int start = row * m_columns + column;
    if (start < 0) return;
    int end = std::min(start + std::max(count, 0), cellCount());
    for (int index = start; index < end; ++index) {
        size_t cell = at(index / m_columns, index % m_columns);
        m_characters[cell] = character;
        if (attribute) m_attributes[cell] = *attribute;
        m_clickCodes[cell] = clickCode;
    }
    markCells(row, column, end - start);
}

void TextGrid::setCellAttributes(int row, int column, int count, const ScreenAttribute& attribute, int32_t clickCode) {
    int start = row * m_columns + column;
    if (start < 0) return;
    int end = std::min(start + std::max(count, 0), cellCount());
    for (int index = start; index < end; ++index) {
        size_t cell = at(index / m_columns, index % m_columns);
        m_attributes[cell] = attribute;
        m_clickCodes[cell] = clickCode;
    }
    markCells(row, column, end - start);
}

void TextGrid::putButton(int row, int column, const ScreenAttribute& attribute, int32_t clickCode) {
    if (row < 0 || row >= m_rows) return;
    column = std::clamp(column, 0, m_columns - 2);
    const uint8_t button[2] = {BUTTON_CHARACTER, BUTTON_CHARACTER};
    writeCells(row, column, 2, button, attribute, clickCode);
}

void TextGrid::clearButtonCodes() {
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (m_characters[at(r, c)] == BUTTON_CHARACTER) m_clickCodes[at(r, c)] = 0;
}

void TextGrid::clearAll(const ScreenAttribute& attribute) {
    std::fill(m_characters.begin(), m_characters.end(), BLANK);
    std::fill(m_attributes.begin(), m_attributes.end(), attribute);
    std::fill(m_clickCodes.begin(), m_clickCodes.end(), 0);
    markAll();
    m_printRow = m_printColumn = 0;
    setCaretCell(0, 0);
}

void TextGrid::clearRect(int top, int left, int bottom, int right, const ScreenAttribute& attribute) {
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, m_rows - 1), right = std::min(right, m_columns - 1);
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            size_t cell = at(r, c);
            m_characters[cell] = BLANK;
            m_attributes[cell] = attribute;
            m_clickCodes[cell] = 0;
        }
        markRow(r, left, right);
    }
}

void TextGrid::scrollUp(int lines, int top, int left, int bottom, int right) {
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, m_rows - 1), right = std::min(right, m_columns - 1);
    if (top >= bottom || left > right) return;
    for (int step = 0; step < lines; ++step) {
        ScreenAttribute attribute = m_attributes[at(bottom, right)];
        int32_t clickCode = m_clickCodes[at(bottom, right)];
        if (left == 0 && right == m_columns - 1) {
            std::rotate(m_rowMap.begin() + top, m_rowMap.begin() + top + 1, m_rowMap.begin() + bottom + 1);
        } else {
            for (int r = top; r < bottom; ++r) {
                size_t to = at(r, left), from = at(r + 1, left);
                size_t n = size_t(right - left + 1);
                std::copy_n(m_characters.begin() + long(from), n, m_characters.begin() + long(to));
                std::copy_n(m_attributes.begin() + long(from), n, m_attributes.begin() + long(to));
                std::copy_n(m_clickCodes.begin() + long(from), n, m_clickCodes.begin() + long(to));
            }
        }
        for (int c = left; c <= right; ++c) {
            size_t cell = at(bottom, c);
            m_characters[cell] = BLANK;
            m_attributes[cell] = attribute;
            m_clickCodes[cell] = clickCode;
        }
    }
    for (int r = top; r <= bottom; ++r) markRow(r, left, right);
}

void TextGrid::scrollDown(int lines, int top, int left, int bottom, int right) {
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, m_rows - 1), right = std::min(right, m_columns - 1);
    if (top >= bottom || left > right) return;
    for (int step = 0; step < lines; ++step) {
        ScreenAttribute attribute = m_attributes[at(top, left)];
        int32_t clickCode = m_clickCodes[at(top, left)];
        if (left == 0 && right == m_columns - 1) {
            std::rotate(m_rowMap.begin() + top, m_rowMap.begin() + bottom, m_rowMap.begin() + bottom + 1);
        } else {
            for (int r = bottom; r > top; --r) {
                size_t to = at(r, left), from = at(r - 1, left);
                size_t n = size_t(right - left + 1);
                std::copy_n(m_characters.begin() + long(from), n, m_characters.begin() + long(to));
                std::copy_n(m_attributes.begin() + long(from), n, m_attributes.begin() + long(to));
                std::copy_n(m_clickCodes.begin() + long(from), n, m_clickCodes.begin() + long(to));
            }
        }
        for (int c = left; c <= right; ++c) {
            size_t cell = at(top, c);
            m_characters[cell] = BLANK;
            m_attributes[cell] = attribute;
            m_clickCodes[cell] = clickCode;
        }
    }
    for (int r = top; r <= bottom; ++r) markRow(r, left, right);
}

void TextGrid::shiftSpan(const std::vector<int>& cells, bool towardsStart) {
    std::vector<int> span;
    for (int index : cells)
        if (index >= 0 && index < cellCount()) span.push_back(index);
    if (span.empty()) return;
    auto cellOf = [&](int index) { return at(index / m_columns, index % m_columns); };
    size_t n = span.size();
    if (towardsStart) {
        for (size_t i = 0; i + 1 < n; ++i) m_characters[cellOf(span[i])] = m_characters[cellOf(span[i + 1])];
        m_characters[cellOf(span[n - 1])] = BLANK;
    } else {
        for (size_t i = n - 1; i > 0; --i) m_characters[cellOf(span[i])] = m_characters[cellOf(span[i - 1])];
        m_characters[cellOf(span[0])] = BLANK;
    }
    // Each line part takes the attribute of its first cell.
    for (size_t i = 0; i < n;) {
        int row = span[i] / m_columns;
        ScreenAttribute attribute = m_attributes[cellOf(span[i])];
        size_t j = i;
        for (; j < n && span[j] / m_columns == row; ++j) {
            m_attributes[cellOf(span[j])] = attribute;
            markCells(row, span[j] % m_columns, 1);
        }
        i = j;
    }
}

std::unique_ptr<SavedCells> TextGrid::saveArea(int top, int left, int bottom, int right) const {
    auto saved = std::make_unique<SavedCells>();
    saved->top = std::max(top, 0), saved->left = std::max(left, 0);
    saved->bottom = std::min(bottom, m_rows - 1), saved->right = std::min(right, m_columns - 1);
    for (int r = saved->top; r <= saved->bottom; ++r)
        for (int c = saved->left; c <= saved->right; ++c) {
            saved->characters.push_back(m_characters[at(r, c)]);
            saved->attributes.push_back(m_attributes[at(r, c)]);
            saved->clickCodes.push_back(m_clickCodes[at(r, c)]);
        }
    return saved;
}

void TextGrid::restoreArea(const SavedCells& saved) {
    size_t i = 0;
    for (int r = saved.top; r <= saved.bottom; ++r) {
        for (int c = saved.left; c <= saved.right; ++c, ++i) {
            if (i >= saved.characters.size()) return;
            if (r >= m_rows || c >= m_columns) continue;
            size_t cell = at(r, c);
            m_characters[cell] = saved.characters[i];
            m_attributes[cell] = saved.attributes[i];
            m_clickCodes[cell] = saved.clickCodes[i];
        }
        markRow(r, saved.left, std::min(saved.right, m_columns - 1));
    }
}

// ---- caret ------------------------------------------------------------------------

void TextGrid::setCaretCell(int row, int column) {
    row = std::clamp(row, 0, m_rows - 1);
    column = std::clamp(column, 0, m_columns - 1);
    if (row == m_caretRow && column == m_caretColumn) return;
    if (m_caretRow < m_rows) markCells(m_caretRow, m_caretColumn, 1);
    m_caretRow = row;
    m_caretColumn = column;
    markCells(row, column, 1);
}

void TextGrid::showCaret(bool shown) {
    if (shown == m_caretShown) return;
    m_caretShown = shown;
    if (m_caretRow < m_rows) markCells(m_caretRow, m_caretColumn, 1);
}

void TextGrid::setCursorShape(int shape) {
    m_cursorShape = shape;
    if (m_caretRow < m_rows) markCells(m_caretRow, m_caretColumn, 1);
}

void TextGrid::caretLines(int cellHeight, int& top, int& bottom) const {
    int start = (m_cursorShape >> 8) & 0xFF, end = m_cursorShape & 0xFF;
    top = std::min(cellHeight * start / 13, cellHeight - 1);
    bottom = std::min(cellHeight * end / 13, cellHeight - 1);
    if (bottom < top) bottom = top;
}

}  // namespace lmclient
