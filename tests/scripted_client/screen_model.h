// The scripted client's character screen: one grid of cells per screen
// chain, the client's copies of the runtime's window records, and the screen
// actions that change them. No toolkit: everything here is plain data, so the
// console can be compared with what a test expects.
//
// Cells are addressed as in the runtime's protocol: a cell index is
// row x columns + column over the whole screen; a packed cell is
// row x 256 + column.
#pragma once

#include "serialize.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scripted {

constexpr int DEFAULT_ROWS = 24;
constexpr int DEFAULT_COLUMNS = 80;
constexpr int MAX_SCREEN_SIDE = 250;

// The client's copy of one window record and the cells saved under it.
struct WindowCopy {
    WindowChannel channel;
    std::vector<uint8_t> saved;  // the whole screen when the window was opened
    bool hasSaved = false;
};

struct ScreenChain {
    int32_t id = 0;
    int rows = DEFAULT_ROWS;
    int columns = DEFAULT_COLUMNS;
    std::vector<uint8_t> cells;  // rows x columns characters
    std::map<int32_t, WindowCopy> windows;

    void resize(int newRows, int newColumns);
};

// Window geometry in whole cells, clipped to the screen; a record without a
// size covers the whole screen.
struct WindowArea {
    int top = 0, left = 0, rows = 0, columns = 0;
    int firstCell(int screenColumns) const { return top * screenColumns + left; }
    int endCell(int screenColumns) const { return (top + rows - 1) * screenColumns + left + columns; }
};

class ScreenModel {
public:
    ScreenModel();

    // Lines that leave the top of the screen by scrolling, trailing blanks removed.
    std::function<void(const std::string& line)> onScrolledOff;
    // The message text of screen action 544.
    std::function<void(const std::string& text)> onStatusText;

    ScreenChain& current() { return *m_current; }
    void newChain(int32_t id);
    void switchChain(int32_t id);
    void clearChain(int32_t id);

    // Merges a received window record into the copy of the current chain
    // (keeping its saved cells); null for an empty argument.
    WindowCopy* receiveWindow(const uint8_t* data, int32_t length);
    // Stores a record as sent (window opens).
    WindowCopy* storeWindow(const WindowChannel& channel);
    void removeWindow(int32_t number);
    WindowArea areaOf(const WindowChannel& channel) const;

    // One screen action; text is the action data (already unpacked).
    int doScreenAction(WindowCopy* window, int action, float row, float column, int32_t value1, int32_t value2,
                       const std::string& text, bool hasAttribute);

    // The rows of the current chain, trailing blanks and trailing empty rows removed.
    std::vector<std::string> screenLines() const;
    // Cells of the current chain as text rows (tests).
    std::string row(int r) const;

    // Saved whole screens handed to the runtime by number.
    int32_t saveScreenNumber();
    void restoreScreenNumber(int32_t number);
    void deleteScreenNumber(int32_t number);

    // An input field: writes text into the cells of a field of length cells
    // starting at (window row startRow, column startColumn), wrapping at the
    // window's edge; readField gives the text those cells show.
    void writeField(const WindowChannel& channel, int startRow, int length, const std::string& text,
                    int startColumn = 0);
    std::string readField(const WindowChannel& channel, int startRow, int startColumn, int length) const;

private:
    void putCell(int index, uint8_t c);
    void scrollUp(const WindowArea& area);
    void scrollDown(const WindowArea& area);
    void clearRect(int top, int left, int rows, int columns);
    int print(WindowChannel& channel, int start, int lineEnd, int fieldWidth, const std::string& text, bool clearRest);
    int resolvePosition(WindowChannel& channel, float row, float column, int* lineEnd);
    void openWindow(WindowCopy& window, int32_t shadow, const std::string& border);
    void closeWindow(WindowCopy& window, bool restore);

    std::map<int32_t, std::unique_ptr<ScreenChain>> m_chains;
    ScreenChain* m_current = nullptr;
    std::map<int32_t, std::vector<uint8_t>> m_savedScreens;
    int32_t m_nextSaved = 1;
};

// Trailing blanks and zero bytes removed.
std::string trimRight(const std::string& text);

}  // namespace scripted
