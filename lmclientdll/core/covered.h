// Covered controls with FORCE VISIBILITY: which cells of the screen each
// window shows (a cover map over a rectangle of cells), the runs of a
// control's cells that a new window covers while the control's window is on
// top there (copied into the new window as inactive pieces), and, when a
// window closes, which window lies below each of its cells (its controls'
// cells are copied down there). Window 227, the inner client window of framed
// windows, never counts. Toolkit-free: the control side makes the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lmclient {

constexpr int32_t INNER_CLIENT_WINDOW = 227;

// A rectangle of screen cells, corners included.
struct CellRect {
    int top = 0, left = 0, bottom = -1, right = -1;
    bool empty() const { return bottom < top || right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

CellRect intersect(const CellRect& a, const CellRect& b);

struct ScreenWindowArea {
    int32_t number;
    CellRect rect;
};

// One window number per cell of the area, row by row; 0 where no window
// counts. The windows in their stacking order (later ones on top); the
// excluded one and window 227 do not count.
struct CoverMap {
    CellRect area;
    std::vector<int32_t> cells;
    int32_t at(int row, int column) const {
        return cells[size_t(row - area.top) * size_t(area.width()) + size_t(column - area.left)];
    }
    int32_t& at(int row, int column) {
        return cells[size_t(row - area.top) * size_t(area.width()) + size_t(column - area.left)];
    }
};
CoverMap buildCoverMap(const std::vector<ScreenWindowArea>& windows, int32_t excluded, const CellRect& area);

// A run of cells of one row: where it lies on the screen, which window is
// its new home, and where its characters start in the control's data.
struct CoverRun {
    int row, column, length;
    int32_t window;
    int dataOffset;
};

// The runs of a control (a one-row or wider cell rectangle of window owner)
// that the new window's area covers where the owner is on top: the pieces
// the new window takes over.
std::vector<CoverRun> coveredRuns(const CoverMap& below, const CellRect& control, int32_t owner, int32_t newWindow);

// Closing a window: what lies below each cell of its area (227 where some
// window above the closing one hides the cell).
CoverMap belowClosingWindow(const std::vector<ScreenWindowArea>& windows, int32_t closing, const CellRect& area);
// The runs of a closing window's control that go down to the windows below.
std::vector<CoverRun> runsGoingDown(const CoverMap& below, const CellRect& control);

}  // namespace lmclient
