// Sized areas and the cell grid of a sizer window (see sizer.h).
#include "sizer.h"

#include "screen.h"
#include "session.h"

#include <algorithm>
#include <cmath>

namespace lmclient {

namespace {
// A cell count from the wire: NaN, negatives and zero count as nothing.
int truncated(float value) {
    if (!(value > 0)) return 0;
    return int(std::min(value, 1.0e8f));
}
}  // namespace

// ---- areas ---------------------------------------------------------------------------

SizedArea::SizedArea(SizerLayout& sizer, float column_, float row_, float width_, float height_, bool margin_)
    : column(column_), row(row_), width(width_), height(height_), margin(margin_), m_sizer(&sizer) {
    m_pixels = sizer.cellsToPixels(column, row, width, height, margin);
    sizer.m_areas.push_back(this);
}

SizedArea::~SizedArea() {
    if (m_sizer && !m_sizer->checkRemoved(*this)) {
        clientLog(1, "checkRemoved failed in sizer window: an area was destroyed while still listed.");
        removeFromSizer();
    }
}

void SizedArea::removeFromSizer() {
    if (!m_sizer) return;
    auto& list = m_sizer->m_areas;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A removed area keeps no hold on the sizer, which may go first.
    m_sizer = nullptr;
}

void SizedArea::recomputePixels() {
    if (m_sizer) m_pixels = m_sizer->cellsToPixels(column, row, width, height, margin);
    applyPixels();
}

// ---- the sizer -------------------------------------------------------------------------

SizerLayout::SizerLayout(int rows, int columns) : m_rows(rows), m_columns(columns) {
    if (m_rows <= 0 || m_columns <= 0) {
        clientLog(1, "lmassertion (sizeInCharacters.row && sizeInCharacters.col) failed: %d x %d taken as at least 1 x 1.",
                  rows, columns);
        m_rows = std::max(m_rows, 1);
        m_columns = std::max(m_columns, 1);
    }
}

SizerLayout::~SizerLayout() {
    if (!m_areas.empty()) {
        clientLog(1, "lmassertion (sizedAreaList.empty()) failed: %d areas detached from a closing sizer window.",
                  int(m_areas.size()));
        for (SizedArea* area : m_areas) area->m_sizer = nullptr;
    }
}

void SizerLayout::setMargins(int x, int y, int xWithBars, int yWithBars) {
    m_marginX = std::max(x, 0);
    m_marginY = std::max(y, 0);
    m_marginBarsX = std::max(xWithBars, m_marginX);
    m_marginBarsY = std::max(yWithBars, m_marginY);
}

const SizerFit& SizerLayout::fitToClientSize(int width, int height) {
    int minWidth = 0, minHeight = 0;
    minimumCellSize(minWidth, minHeight);
    // A cell is at least one pixel, whatever the configuration says.
    minWidth = std::max(minWidth, 1);
    minHeight = std::max(minHeight, 1);
    const int cw = (width - m_marginX) / m_columns, ch = (height - m_marginY) / m_rows;
    const int cw2 = (width - m_marginBarsX) / m_columns, ch2 = (height - m_marginBarsY) / m_rows;
    SizerFit fit;
    const bool needX = cw < minWidth, needY = ch < minHeight;
    if (!needX && !needY) {
        fit.cellWidth = cw;
        fit.cellHeight = ch;
    } else if (needX && !needY) {
        if (ch2 < minHeight) {
            fit.horizontalBar = fit.verticalBar = true;
            fit.cellWidth = minWidth, fit.cellHeight = minHeight;
        } else {
            fit.horizontalBar = true;
            fit.cellWidth = minWidth, fit.cellHeight = ch2;
        }
    } else if (!needX && needY) {
        if (cw2 < minWidth) {
            fit.horizontalBar = fit.verticalBar = true;
            fit.cellWidth = minWidth, fit.cellHeight = minHeight;
        } else {
            fit.verticalBar = true;
            fit.cellWidth = cw2, fit.cellHeight = minHeight;
        }
    } else {
        fit.horizontalBar = fit.verticalBar = true;
        fit.cellWidth = minWidth, fit.cellHeight = minHeight;
    }
    fit.virtualWidth = m_columns * fit.cellWidth;
    fit.virtualHeight = m_rows * fit.cellHeight;
    fit.stepX = fit.horizontalBar ? fit.cellWidth : 0;
    fit.stepY = fit.verticalBar ? fit.cellHeight : 0;
    // Without scrolling in a direction the window hugs the grid (plus the
    // border, and the other direction's bar when it has one).
    fit.windowWidth = fit.horizontalBar ? width : fit.virtualWidth + (fit.verticalBar ? m_marginBarsX : m_marginX);
    fit.windowHeight = fit.verticalBar ? height : fit.virtualHeight + (fit.horizontalBar ? m_marginBarsY : m_marginY);
    m_fit = fit;
    for (SizedArea* area : std::vector<SizedArea*>(m_areas)) area->recomputePixels();
    return m_fit;
}

PixelRect SizerLayout::cellsToPixels(float column, float row, float width, float height, bool margin) const {
    const float cw = float(m_fit.cellWidth), ch = float(m_fit.cellHeight);
    PixelRect r;
    r.x = truncated(cw * column);
    r.y = truncated(ch * row);
    r.width = truncated(cw * width);
    r.height = truncated(ch * height);
    if (margin) {
        int m = std::min(r.x, 3);
        r.x -= m;
        r.width += m + 3;
    }
    return r;
}

bool SizerLayout::checkRemoved(const SizedArea& area) const {
    return std::find(m_areas.begin(), m_areas.end(), &area) == m_areas.end();
}

}  // namespace lmclient
