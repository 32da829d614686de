// Covered controls (see covered.h).
#include "covered.h"

#include <algorithm>

namespace lmclient {

CellRect intersect(const CellRect& a, const CellRect& b) {
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
}

CoverMap buildCoverMap(const std::vector<ScreenWindowArea>& windows, int32_t excluded, const CellRect& area) {
    CoverMap map;
    map.area = area;
    if (area.empty()) return map;
    map.cells.assign(size_t(area.width()) * size_t(area.height()), 0);
    for (const ScreenWindowArea& w : windows) {
        if (w.number == excluded || w.number == INNER_CLIENT_WINDOW) continue;
        CellRect overlap = intersect(w.rect, area);
        if (overlap.empty()) continue;
        for (int r = overlap.top; r <= overlap.bottom; ++r)
            for (int c = overlap.left; c <= overlap.right; ++c) map.at(r, c) = w.number;
    }
    return map;
}

std::vector<CoverRun> coveredRuns(const CoverMap& below, const CellRect& control, int32_t owner, int32_t newWindow) {
    std::vector<CoverRun> runs;
    if (below.area.empty()) return runs;
    CellRect overlap = intersect(control, below.area);
    if (overlap.empty()) return runs;
    for (int r = overlap.top; r <= overlap.bottom; ++r) {
        for (int c = overlap.left; c <= overlap.right;) {
            if (below.at(r, c) != owner) {
                ++c;
                continue;
            }
            int start = c;
            while (c <= overlap.right && below.at(r, c) == owner) ++c;
            runs.push_back({r, start, c - start, newWindow,
                            (r - control.top) * control.width() + (start - control.left)});
        }
    }
    return runs;
}

CoverMap belowClosingWindow(const std::vector<ScreenWindowArea>& windows, int32_t closing, const CellRect& area) {
    CoverMap below = buildCoverMap(windows, closing, area);
    CoverMap top = buildCoverMap(windows, INNER_CLIENT_WINDOW, area);
    for (size_t i = 0; i < below.cells.size(); ++i)
        if (top.cells[i] != closing) below.cells[i] = INNER_CLIENT_WINDOW;
    return below;
}

std::vector<CoverRun> runsGoingDown(const CoverMap& below, const CellRect& control) {
    std::vector<CoverRun> runs;
    CellRect overlap = intersect(control, below.area);
    if (overlap.empty()) return runs;
    for (int r = overlap.top; r <= overlap.bottom; ++r) {
        for (int c = overlap.left; c <= overlap.right;) {
            int32_t window = below.at(r, c);
            int start = c;
            while (c <= overlap.right && below.at(r, c) == window) ++c;
            if (window != INNER_CLIENT_WINDOW && window != 0)
                runs.push_back({r, start, c - start, window,
                                (r - control.top) * control.width() + (start - control.left)});
        }
    }
    return runs;
}

}  // namespace lmclient
