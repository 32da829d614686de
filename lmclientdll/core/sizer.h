// Sized areas and the cell grid of a sizer window, without the toolkit.
//
// In GUI mode everything is laid out on a grid of character cells: a sizer
// window knows its size in characters and derives a cell size in pixels from
// its client size; every area on it (text window, screen window, native
// control) has its rectangle in cells and is scaled to pixels with that cell
// size. When the frame is resized the sizer computes a new cell size (never
// below the configured minimum; scroll bars appear instead) and every area
// recomputes its pixel rectangle.
//
// Invariants:
//  1. A sizer is never 0 rows or 0 columns (a zero size counts as one and is
//     logged).
//  2. An area belongs to its sizer's list from construction until it is
//     removed or destroyed; the sizer never holds a dangling area (areas
//     still listed when the sizer goes are detached from it).
#pragma once

#include "image.h"

#include <vector>

namespace lmclient {

// What fitting a sizer window to a client size decided.
struct SizerFit {
    int cellWidth = 1, cellHeight = 1;
    bool horizontalBar = false, verticalBar = false;
    int virtualWidth = 0, virtualHeight = 0;  // the grid in pixels
    int stepX = 0, stepY = 0;                 // scroll steps (0 where no bar)
    int windowWidth = 0, windowHeight = 0;    // the sizer window's own size
};

class SizerLayout;

// An area given in cells on a sizer window.
class SizedArea {
public:
    SizedArea(SizerLayout& sizer, float column, float row, float width, float height, bool margin);
    virtual ~SizedArea();
    SizedArea(const SizedArea&) = delete;
    SizedArea& operator=(const SizedArea&) = delete;

    // Leaves the sizer's list for good (before destruction; again is harmless).
    void removeFromSizer();
    // The pixel rectangle again from the sizer's current cell size, then applied.
    void recomputePixels();
    // Re-applies the pixel rectangle to the toolkit window (front ends).
    virtual void applyPixels() {}

    const PixelRect& pixels() const { return m_pixels; }
    SizerLayout* sizer() const { return m_sizer; }
    float column, row, width, height;
    bool margin;

private:
    friend class SizerLayout;
    SizerLayout* m_sizer;
    PixelRect m_pixels;
};

class SizerLayout {
public:
    SizerLayout(int rows, int columns);
    ~SizerLayout();
    SizerLayout(const SizerLayout&) = delete;
    SizerLayout& operator=(const SizerLayout&) = delete;

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int cellWidth() const { return m_fit.cellWidth; }
    int cellHeight() const { return m_fit.cellHeight; }
    const SizerFit& lastFit() const { return m_fit; }

    // The window's border as measured by the front end: client margins
    // (outer size minus client size) without and with both scroll bars.
    void setMargins(int x, int y, int xWithBars, int yWithBars);
    // Lays the grid out for a new outer size: cell size, bars, and every
    // area's rectangle again.
    const SizerFit& fitToClientSize(int width, int height);
    // A rectangle in cells as pixels at the current cell size; with the
    // margin flag it grows up to 3 pixels to the left and 3 to the right.
    PixelRect cellsToPixels(float column, float row, float width, float height, bool margin) const;

    const std::vector<SizedArea*>& areas() const { return m_areas; }
    // Whether the area is no longer in the list.
    bool checkRemoved(const SizedArea& area) const;

private:
    friend class SizedArea;
    int m_rows, m_columns;
    int m_marginX = 0, m_marginY = 0, m_marginBarsX = 0, m_marginBarsY = 0;
    SizerFit m_fit;
    std::vector<SizedArea*> m_areas;
};

}  // namespace lmclient
