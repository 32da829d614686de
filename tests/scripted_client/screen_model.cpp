// The scripted client's character screen and its screen actions.
#include "screen_model.h"

#include <algorithm>
#include <cmath>

namespace scripted {

namespace {

// Screen action codes the model applies.
enum : int {
    SCR_PUT_CHAR = 17,
    SCR_SCROLL_UP = 48,
    SCR_SCROLL_DOWN = 64,
    SCR_MARK = 112,
    SCR_SET_CURSOR = 129,
    SCR_CLEAR_HOME = 145,
    SCR_CLEAR_AREA = 161,
    SCR_REPEAT_CHAR = 177,
    SCR_SET_ATTRIBUTE = 193,
    SCR_PRINT_COUNTED = 225,
    SCR_PRINT = 241,
    SCR_DELETE_CHAR = 273,
    SCR_INSERT_CHAR = 289,
    SCR_PRINT_COUNTED_ATTR = 305,
    SCR_PRINT_ATTR = 321,
    SCR_INSERT_CHAR_KEEP = 337,
    SCR_PRINT_ATTR_CLEAR = 353,
    SCR_STATUS_TEXT = 544,
    SCR_SAVE_SCREEN = 768,
    SCR_RESTORE_SCREEN = 784,
    SCR_RESET_WINDOW = 1280,
    SCR_OPEN_WINDOW = 1536,
    SCR_CLOSE_WINDOW = 1552,
    SCR_REDRAW_BORDER = 1568,
    SCR_FREE_SAVED_SCREEN = 4608,
};

constexpr uint8_t BLANK = ' ';

int clampSide(float value, int limit) {
    if (!(value >= 0)) return 0;  // also NaN
    return std::min(int(value), limit);
}

}  // namespace

std::string trimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == 0)) --end;
    return text.substr(0, end);
}

void ScreenChain::resize(int newRows, int newColumns) {
    rows = newRows;
    columns = newColumns;
    cells.assign(size_t(rows) * size_t(columns), BLANK);
}

ScreenModel::ScreenModel() { newChain(0); }

void ScreenModel::newChain(int32_t id) {
    auto chain = std::make_unique<ScreenChain>();
    chain->id = id;
    if (m_current)
        chain->resize(m_current->rows, m_current->columns);
    else
        chain->resize(DEFAULT_ROWS, DEFAULT_COLUMNS);
    m_current = chain.get();
    m_chains[id] = std::move(chain);
}

void ScreenModel::switchChain(int32_t id) {
    if (id == 0) return;
    auto it = m_chains.find(id);
    if (it != m_chains.end()) m_current = it->second.get();
}

void ScreenModel::clearChain(int32_t id) {
    auto it = m_chains.find(id);
    if (it == m_chains.end()) return;
    bool wasCurrent = it->second.get() == m_current;
    m_chains.erase(it);
    // No current chain is the safe choice; the model keeps drawing into a
    // fresh one so that later actions never reach a freed chain.
    if (wasCurrent) {
        m_current = nullptr;
        newChain(id);
    }
}

WindowCopy* ScreenModel::receiveWindow(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return nullptr;
    WindowChannel channel;
    if (deserializeRecord(data, length, channel) != 0) return nullptr;
    WindowCopy& copy = m_current->windows[channel.ufnbr];
    copy.channel = channel;
    return &copy;
}

WindowCopy* ScreenModel::storeWindow(const WindowChannel& channel) {
    WindowCopy& copy = m_current->windows[channel.ufnbr];
    copy.channel = channel;
    return &copy;
}

void ScreenModel::removeWindow(int32_t number) { m_current->windows.erase(number); }

WindowArea ScreenModel::areaOf(const WindowChannel& channel) const {
    const ScreenChain& chain = *m_current;
    WindowArea area;
    area.top = clampSide(channel.topRow, chain.rows - 1);
    area.left = clampSide(channel.leftColumn, chain.columns - 1);
    area.rows = clampSide(channel.height, chain.rows - area.top);
    area.columns = clampSide(channel.width, chain.columns - area.left);
    if (area.rows <= 0 || area.columns <= 0) area = WindowArea{0, 0, chain.rows, chain.columns};
    return area;
}

void ScreenModel::putCell(int index, uint8_t c) {
    if (index >= 0 && size_t(index) < m_current->cells.size()) m_current->cells[size_t(index)] = c;
}

void ScreenModel::clearRect(int top, int left, int rows, int columns) {
    ScreenChain& chain = *m_current;
    for (int r = std::max(top, 0); r < std::min(top + rows, chain.rows); ++r)
        for (int c = std::max(left, 0); c < std::min(left + columns, chain.columns); ++c)
            chain.cells[size_t(r * chain.columns + c)] = BLANK;
}

void ScreenModel::scrollUp(const WindowArea& area) {
    ScreenChain& chain = *m_current;
    if (area.rows <= 1) return;
    if (area.top == 0 && area.left == 0 && area.columns == chain.columns && onScrolledOff)
        onScrolledOff(trimRight(row(0)));
    for (int r = area.top; r < area.top + area.rows - 1; ++r)
        std::copy_n(chain.cells.begin() + (r + 1) * chain.columns + area.left, area.columns,
                    chain.cells.begin() + r * chain.columns + area.left);
    clearRect(area.top + area.rows - 1, area.left, 1, area.columns);
}

void ScreenModel::scrollDown(const WindowArea& area) {
    ScreenChain& chain = *m_current;
    if (area.rows <= 1) return;
    for (int r = area.top + area.rows - 1; r > area.top; --r)
        std::copy_n(chain.cells.begin() + (r - 1) * chain.columns + area.left, area.columns,
                    chain.cells.begin() + r * chain.columns + area.left);
    clearRect(area.top, area.left, 1, area.columns);
}

// The cell index of a position and the end of its window line.
int ScreenModel::resolvePosition(WindowChannel& channel, float row, float column, int* lineEnd) {
    const int columns = m_current->columns;
    WindowArea area = areaOf(channel);
    int index;
    if (row == -1 && column == -2) {
        index = channel.nextPrintPosition;
        if (index == area.endCell(columns)) {
            scrollUp(area);
            index -= columns;
        }
    } else if (row == -1 && column == -1) {
        int packed = channel.cursorPosition;
        index = (area.top + packed / 256) * columns + area.left + packed % 256;
    } else {
        index = int(row) * columns + int(column) + area.firstCell(columns);
    }
    *lineEnd = (index / columns) * columns + area.left + area.columns;
    return index;
}

// Prints text from cell start; returns the final cell index.
int ScreenModel::print(WindowChannel& channel, int start, int lineEnd, int fieldWidth, const std::string& text,
                       bool clearRest) {
    const int columns = m_current->columns;
    WindowArea area = areaOf(channel);
    const int windowEnd = area.endCell(columns);
    if (std::min(fieldWidth, lineEnd - start) <= 0) return start;
    int pos = start;
    int width = fieldWidth;
    auto nextLine = [&]() {
        lineEnd += columns;
        if (lineEnd > windowEnd) {
            scrollUp(area);
            lineEnd -= columns;
        }
        pos = lineEnd - area.columns;
    };
    for (size_t i = 0; i < text.size() && width > 0; ++i, --width) {
        uint8_t c = uint8_t(text[i]);
        bool control = (c < 0x20 && c != 0x1E && c != 0x1F) || (c >= 0xE0 && c <= 0xEF);
        if (!control) {
            if (pos >= lineEnd) nextLine();
            putCell(pos++, c);
            continue;
        }
        switch (c) {
        case 7:
            channel.lastControl = 7;
            break;
        case 8:
            if (pos > 0) --pos;
            break;
        case 9: {
            int column = pos % columns;
            int stop = pos + (8 - column % 8);
            if (stop < lineEnd)
                while (pos < stop) putCell(pos++, BLANK);
            break;
        }
        case 10:
            if (clearRest)
                while (pos < lineEnd) putCell(pos++, BLANK);
            channel.lastControl = 10;
            nextLine();
            break;
        case 12:
            channel.lastControl = 12;
            clearRect(area.top, area.left, area.rows, area.columns);
            lineEnd = windowEnd;
            pos = lineEnd - area.columns;
            break;
        case 13:
            pos = lineEnd - area.columns;
            break;
        case 27:
            // An escape and the attribute byte after it: a blank in the new attribute.
            if (i + 1 < text.size()) ++i;
            if (pos >= lineEnd) nextLine();
            putCell(pos++, BLANK);
            break;
        default:
            if (c >= 0xE0) {
                if (pos >= lineEnd) nextLine();
                putCell(pos++, BLANK);
            } else {
                if (pos >= lineEnd) nextLine();
                putCell(pos++, c);
            }
            break;
        }
    }
    // Blanks fill the rest of the field, line by line, without scrolling.
    int fill = pos;
    int fillEnd = lineEnd;
    for (; width > 0; --width) {
        if (fill >= fillEnd) {
            fillEnd += columns;
            if (fillEnd > windowEnd) break;
            fill = fillEnd - area.columns;
        }
        putCell(fill++, BLANK);
    }
    if (clearRest) {
        for (int p = pos, end = lineEnd; end <= windowEnd;) {
            while (p < end) putCell(p++, BLANK);
            end += columns;
            p = end - area.columns;
        }
    }
    channel.nextPrintPosition = pos;
    return pos;
}

void ScreenModel::openWindow(WindowCopy& window, int32_t shadow, const std::string& border) {
    ScreenChain& chain = *m_current;
    WindowChannel& channel = window.channel;
    WindowArea area = areaOf(channel);
    bool hasBorder = border.size() >= 8 && border[0] != 0;
    uint8_t flags = hasBorder ? 1 : 0;
    if (hasBorder && shadow) {
        flags = 3;
        if (chain.columns > area.left + area.columns - 1 + 3) flags |= 4;
        if (chain.rows > area.top + area.rows - 1 + 3) flags |= 8;
    }
    channel.frameFlags = flags;
    window.saved = chain.cells;
    window.hasSaved = true;
    if (!hasBorder) return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(border.data());
    int top = area.top - 1, bottom = area.top + area.rows, left = area.left - 1, right = area.left + area.columns;
    auto put = [&](int r, int c, uint8_t ch) {
        if (r >= 0 && r < chain.rows && c >= 0 && c < chain.columns) chain.cells[size_t(r * chain.columns + c)] = ch;
    };
    put(top, left, b[0]);
    put(top, right, b[2]);
    put(bottom, right, b[4]);
    put(bottom, left, b[6]);
    for (int c = area.left; c < right; ++c) put(top, c, b[1]), put(bottom, c, b[5]);
    for (int r = area.top; r < bottom; ++r) put(r, right, b[3]), put(r, left, b[7]);
    std::string title = border.substr(8);
    title = title.substr(0, title.find('\0'));
    int startColumn;
    if (!title.empty() && title[0] == '<') {
        title.erase(0, 1);
        startColumn = area.left + 1;
    } else if (!title.empty() && title[0] == '>') {
        title.erase(0, 1);
        startColumn = right - 3 - int(title.size());
    } else {
        startColumn = area.left + (area.columns - int(title.size())) / 2;
    }
    if (int(title.size()) >= area.columns) {
        title.resize(size_t(area.columns));
        startColumn = area.left;
    }
    for (size_t i = 0; i < title.size(); ++i) put(top, startColumn + int(i), uint8_t(title[i]));
}

void ScreenModel::closeWindow(WindowCopy& window, bool restore) {
    ScreenChain& chain = *m_current;
    if (window.hasSaved && restore && window.saved.size() == chain.cells.size()) {
        WindowArea area = areaOf(window.channel);
        int border = (window.channel.frameFlags & 1) ? 1 : 0;
        int shadowRight = (window.channel.frameFlags & 4) ? 1 : 0;
        int shadowBelow = (window.channel.frameFlags & 8) ? 1 : 0;
        for (int r = std::max(area.top - border, 0); r < std::min(area.top + area.rows + border + shadowBelow, chain.rows);
             ++r)
            for (int c = std::max(area.left - border, 0);
                 c < std::min(area.left + area.columns + border + shadowRight, chain.columns); ++c)
                chain.cells[size_t(r * chain.columns + c)] = window.saved[size_t(r * chain.columns + c)];
    }
    window.saved.clear();
    window.hasSaved = false;
}

int ScreenModel::doScreenAction(WindowCopy* window, int action, float row, float column, int32_t value1,
                                int32_t value2, const std::string& text, bool hasAttribute) {
    ScreenChain& chain = *m_current;
    const int columns = chain.columns;
    // Without a record the action works on a full-screen window.
    WindowCopy temporary;
    if (window == nullptr) {
        temporary.channel.height = float(chain.rows);
        temporary.channel.width = float(columns);
        temporary.channel.cursorPosition = 0x1700;
        temporary.channel.state = 0x80;
        window = &temporary;
    }
    WindowChannel& channel = window->channel;
    WindowArea area = areaOf(channel);
    int lineEnd = 0;
    int index = (action & 1) ? resolvePosition(channel, row, column, &lineEnd) : 0;
    auto setCursor = [&]() {
        int packed = int(row) * 256 + int(column);
        if (row < 0) packed = channel.cursorPosition;
        channel.cursorPosition = packed;
        return packed;
    };
    switch (action) {
    case SCR_PUT_CHAR: {
        putCell(index, uint8_t(value1));
        int relative = index - area.firstCell(columns);
        int r = relative / columns, c = relative % columns + 1;
        if (c >= area.columns) c = 0, ++r;
        channel.cursorPosition = r * 256 + c;
        return channel.cursorPosition;
    }
    case SCR_SCROLL_UP:
        scrollUp(area);
        return 0;
    case SCR_SCROLL_DOWN:
        scrollDown(area);
        return 0;
    case SCR_MARK:
        if (int(row) * 256 + int(column) != 0)
            channel.state |= 0x80;
        else
            channel.state &= 0x7F;
        return 0;
    case SCR_SET_CURSOR:
        return setCursor();
    case SCR_CLEAR_HOME:
        std::fill(chain.cells.begin(), chain.cells.end(), BLANK);
        channel.nextPrintPosition = 0;
        return setCursor();
    case SCR_CLEAR_AREA:
        if (channel.outsideLibrary) return 0;
        if (value1 < 0) {
            clearRect(area.top, area.left, area.rows, area.columns);
        } else {
            int r1 = value1 / 256, c1 = value1 % 256, r2 = value2 / 256, c2 = value2 % 256;
            clearRect(r1, c1, r2 - r1 + 1, c2 - c1 + 1);
        }
        return setCursor();
    case SCR_REPEAT_CHAR: {
        int pos = index;
        for (int n = 0; n < value1 && pos < int(chain.cells.size()); ++n) {
            if (pos >= lineEnd) {
                lineEnd += columns;
                pos = lineEnd - area.columns;
            }
            putCell(pos++, uint8_t(value2));
        }
        return 0;
    }
    case SCR_SET_ATTRIBUTE:
        return 0;  // the model keeps characters only
    case SCR_PRINT_COUNTED:
    case SCR_PRINT:
    case SCR_PRINT_COUNTED_ATTR:
    case SCR_PRINT_ATTR:
    case SCR_PRINT_ATTR_CLEAR:
        if ((action == SCR_PRINT_COUNTED_ATTR || action == SCR_PRINT_ATTR || action == SCR_PRINT_ATTR_CLEAR) &&
            !hasAttribute)
            return 0;
        print(channel, index, lineEnd, value1, text, action == SCR_PRINT_ATTR_CLEAR);
        return 0;
    case SCR_DELETE_CHAR:
        for (int n = 0; n < value1; ++n) {
            for (int p = index; p + 1 < lineEnd; ++p) chain.cells[size_t(p)] = chain.cells[size_t(p + 1)];
            putCell(lineEnd - 1, BLANK);
        }
        return 0;
    case SCR_INSERT_CHAR:
    case SCR_INSERT_CHAR_KEEP:
        for (int p = lineEnd - 1; p > index; --p) chain.cells[size_t(p)] = chain.cells[size_t(p - 1)];
        putCell(index, BLANK);
        return 0;
    case SCR_STATUS_TEXT:
        if (onStatusText) onStatusText(text);
        return 0;
    case SCR_SAVE_SCREEN:
        window->saved = chain.cells;
        window->hasSaved = true;
        return 0;
    case SCR_RESTORE_SCREEN:
        if (window->hasSaved && window->saved.size() == chain.cells.size()) chain.cells = window->saved;
        window->saved.clear();
        window->hasSaved = false;
        return 0;
    case SCR_FREE_SAVED_SCREEN:
        window->saved.clear();
        window->hasSaved = false;
        return 0;
    case SCR_RESET_WINDOW:
        window->saved.clear();
        window->hasSaved = false;
        channel.nextPrintPosition = 0;
        channel.topRow = channel.leftColumn = 0;
        channel.height = float(chain.rows);
        channel.width = float(columns);
        channel.frameFlags = 0;
        channel.ufreclen = int16_t(columns);
        return 0;
    case SCR_OPEN_WINDOW:
    case SCR_REDRAW_BORDER:
        if (value1 && !text.empty() && text[0] != 0 && !hasAttribute) return 0;
        openWindow(*window, value1, text);
        return 0;
    case SCR_CLOSE_WINDOW:
        closeWindow(*window, !(row == 0 && column == 0));
        return 0;
    default:
        // Caret, cursor shape, line style, beep, fonts, titles, raising the
        // frame, status redraw and the like change no character.
        return 0;
    }
}

std::string ScreenModel::row(int r) const {
    const ScreenChain& chain = *m_current;
    if (r < 0 || r >= chain.rows) return std::string();
    return std::string(reinterpret_cast<const char*>(chain.cells.data()) + r * chain.columns, size_t(chain.columns));
}

std::vector<std::string> ScreenModel::screenLines() const {
    std::vector<std::string> lines;
    for (int r = 0; r < m_current->rows; ++r) lines.push_back(trimRight(row(r)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

int32_t ScreenModel::saveScreenNumber() {
    int32_t number = m_nextSaved++;
    m_savedScreens[number] = m_current->cells;
    return number;
}

void ScreenModel::restoreScreenNumber(int32_t number) {
    auto it = m_savedScreens.find(number);
    if (it == m_savedScreens.end()) return;
    if (it->second.size() == m_current->cells.size()) m_current->cells = it->second;
    m_savedScreens.erase(it);
}

void ScreenModel::deleteScreenNumber(int32_t number) { m_savedScreens.erase(number); }

// The screen cell of the offset'th cell of a field, or -1 past the window's end.
static int fieldCell(const WindowArea& area, int screenColumns, int startRow, int startColumn, int offset) {
    const int width = std::max(area.columns, 1);
    int at = startColumn + offset;
    int r = area.top + startRow + at / width;
    if (r >= area.top + area.rows) return -1;
    return r * screenColumns + area.left + at % width;
}

void ScreenModel::writeField(const WindowChannel& channel, int startRow, int length, const std::string& text,
                             int startColumn) {
    WindowArea area = areaOf(channel);
    for (int i = 0; i < length; ++i) {
        int cell = fieldCell(area, m_current->columns, startRow, startColumn, i);
        if (cell < 0) break;
        putCell(cell, i < int(text.size()) ? uint8_t(text[size_t(i)]) : BLANK);
    }
}

std::string ScreenModel::readField(const WindowChannel& channel, int startRow, int startColumn, int length) const {
    WindowArea area = areaOf(channel);
    std::string text;
    for (int i = 0; i < length; ++i) {
        int cell = fieldCell(area, m_current->columns, startRow, startColumn, i);
        if (cell < 0 || size_t(cell) >= m_current->cells.size()) break;
        text += char(m_current->cells[size_t(cell)]);
    }
    return text;
}

}  // namespace scripted
