// The grid and list controls' key classification (see gridkeys.h).
#include "gridkeys.h"

#include "keyboard.h"
#include "multicell.h"

#include <algorithm>

namespace lmclient {

GridKeyResult classifyGridKey(bool list, int32_t key, bool protect) {
    GridKeyResult r;
    auto leave = [&](int code) {
        r.kind = GridKeyResult::LEAVE;
        r.exitCode = code;
        return r;
    };
    // The moves: left, right, up, down as each control reports them.
    const int LEFT = list ? 108 : 103, RIGHT = list ? 109 : 116, UP = list ? 105 : 102, DOWN = list ? 106 : 104;
    switch (key) {
    case 2: case 6: case 25: case 0x6300: case 0x6500: case 0xB300: case 0xB400: case 0xB600: case 0xE700: case 0xE800:
        return r;
    case 13: case 0xA400: case 0xC400: case 0xE400: return leave(0);
    case 5: case 0xC600: case 0xE600: return leave(113);
    case 23: case 0xC500: case 0xE500: return leave(112);
    case 7: case 0xB700: return leave(111);
    case 9: case 0xB900: return leave(110);
    case 8: case 14: case 0xE000: return leave(LEFT);
    case 12: case 0xE100: return leave(RIGHT);
    case 11: case 0xE200: return leave(UP);
    case 10: case 0xE300: return leave(DOWN);
    case 18: return leave(105);
    case 20: return leave(106);
    case 15: return leave(115);
    case 21: return leave(114);
    case 0x7C00: return leave(124);
    case 0x7D00: return leave(125);
    case 0xA000: r.shiftExtend = true; return leave(LEFT);
    case 0xA100: r.shiftExtend = true; return leave(RIGHT);
    case 0xA200: r.shiftExtend = true; return leave(UP);
    case 0xA300: r.shiftExtend = true; return leave(DOWN);
    case 0xA700: r.shiftExtend = true; return leave(90);
    case 0xA800: r.shiftExtend = true; return leave(91);
    case 0xC000: r.control = true; return leave(LEFT);
    case 0xC100: r.control = true; return leave(RIGHT);
    case 0xC200: r.control = true; return leave(UP);
    case 0xC300: r.control = true; return leave(DOWN);
    case 0xC700: r.control = true; return leave(90);
    case 0xC800: r.control = true; return leave(91);
    case 0xB000: return leave(200);
    case 0xB100: return leave(201);
    default: break;
    }
    if (list && key == 32) {
        r.kind = GridKeyResult::CONSUMED;
        r.toggleRow = true;
        return r;
    }
    if (list && key == 0xCE00) return leave(206);
    int number = 0;
    if (isFunctionKeyCode(key, &number)) return leave(number);
    if (list) {
        r.kind = GridKeyResult::CONSUMED;  // a letter does nothing in a list
        return r;
    }
    if (protect) {
        r.kind = GridKeyResult::CONSUMED;
        r.beep = true;
        return r;
    }
    // A letter in a grid starts editing: the field ends with 207 and the
    // key is read again by the next input.
    r.pending = true;
    return leave(207);
}

}  // namespace lmclient

// ---- movements -------------------------------------------------------------------------------

namespace lmclient {

bool navigateGrid(MultiCellModel& m, const GridMoveContext& c, int* exitCode, int* caret) {
    int rows = m.displayRowCount(), cols = m.displayColCount();
    if (rows == 0 || cols == 0) return false;
    int64_t cursor = m.validDisplayPosition(m.cursorPosition()) ? m.cursorPosition() : 0;
    int row = int(cursor / cols), col = int(cursor % cols);
    bool leave = c.leave || m.leaveAtEdges();
    bool force = !c.control;
    int code = *exitCode;
    auto go = [&](int r, int k) {
        m.requestNextCell(int64_t(r) * cols + k, force);
        return true;
    };
    // Leaving at the edges.
    bool up = code == 90 || code == 102 || code == 105 || code == 124 || (c.list && code == 112);
    bool down = code == 91 || code == 104 || code == 106 || code == 107 || code == 125 || (c.list && code == 113);
    if (leave && ((up && row == 0) || (down && row == rows - 1))) {
        *exitCode = 0;
        return false;
    }
    // Shifted moves extend the selection from where they began; they stop
    // at the edges instead of wrapping.
    if (c.shiftExtend && !m.selectOne()) {
        int r = row, k = col;
        switch (code) {
        case 90: r = std::max(row - c.pageRows, 0); break;
        case 91: r = std::min(row + c.pageRows, rows - 1); break;
        case 102: case 105: r = std::max(row - 1, 0); break;
        case 104: case 106: r = std::min(row + 1, rows - 1); break;
        case 103: case 108: k = std::max(col - 1, 0); break;
        case 109: case 116: k = std::min(col + 1, cols - 1); break;
        default: return false;
        }
        m.enableEditing(false);
        m.extendSelectionTo(int64_t(r) * cols + k);
        return true;
    }
    switch (code) {
    case 0: case 114: case 115:
        switch (c.enterMode) {
        case 0:
            if (!c.editingInPlace) return false;
            return go(std::min(row + 1, rows - 1), col);
        case 1: force = true; return go(std::min(row + 1, rows - 1), col);
        case 2: break;  // as the next cell below
        default: return c.editingInPlace;
        }
        [[fallthrough]];
    case 109: case 116:
        if (col + 1 < cols) return go(row, col + 1);
        if (c.list) return go(row, col);
        if (row + 1 < rows) return go(row + 1, 0);
        if (leave) {
            *exitCode = 0;
            return false;
        }
        return go(0, 0);
    case 90: return go(std::max(row - c.pageRows, 0), col);
    case 91: return go(std::min(row + c.pageRows, rows - 1), col);
    case 102: case 105: case 124: return go(row == 0 ? rows - 1 : row - 1, col);
    case 104: case 106: case 107: case 125: return go(row == rows - 1 ? 0 : row + 1, col);
    case 103: case 108:
        if (col > 0) return go(row, col - 1);
        if (c.list) return go(row, col);
        if (row > 0) return go(row - 1, cols - 1);
        if (leave) {
            *exitCode = 0;
            return false;
        }
        return go(rows - 1, cols - 1);
    case 110: case 111:
        if (!c.editingInPlace) return false;
        force = true;
        return go(row, code == 110 ? std::min(col + 1, cols - 1) : std::max(col - 1, 0));
    case 112: case 113:
        if (c.list || c.editingInPlace) {
            force = true;
            return code == 112 ? go(0, 0) : go(rows - 1, cols - 1);
        }
        *exitCode = 207;
        *caret = code == 112 ? 0 : int(m.displayCellText(row, col).size());
        return true;
    case 206: return true;
    case 207: *caret = -1; return true;
    default: return false;
    }
}

}  // namespace lmclient
