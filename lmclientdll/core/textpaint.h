// The character screen's pixels, without the toolkit: the text window's
// cells composed into a 32-bit xRGB image from glyph coverage masks, so that
// a paint event only copies pixels. Only the cells the grid marked changed
// are composed again; the caret is our own (the caret cell's lines between
// the cursor shape's top and bottom are inverted).
//
// Colours: the foreground is the attribute's RGB (0x100000), the system
// text colour (0x40000) or the palette colour of its low four bits; the
// background likewise (0x200000, the system window colour, bits 4-7).
#pragma once

#include "textwin.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace lmclient {

// The Unicode code point of a code-page-437 byte (0 is shown as a blank).
uint32_t cp437ToUnicode(uint8_t byte);

// The text-mode palette: 0xRRGGBB of entries 0-15.
uint32_t paletteColour(int index);

// Glyph variants.
constexpr int GLYPH_BOLD = 1;

// Renders one glyph's coverage (0 background .. 255 foreground), width x
// height bytes row by row, centred in the cell.
using GlyphRenderer = std::function<void(uint8_t character, int variant, int width, int height, uint8_t* coverage)>;

class CellRaster {
public:
    // The cell size in pixels; the image becomes columns x rows cells and
    // every cell is composed again.
    void setGeometry(int rows, int columns, int cellWidth, int cellHeight);
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    int width() const { return m_columns * m_cellWidth; }
    int height() const { return m_rows * m_cellHeight; }
    const uint32_t* pixels() const { return m_pixels.data(); }
    uint32_t pixel(int x, int y) const { return m_pixels[size_t(y) * size_t(width()) + size_t(x)]; }

    // Composes the grid's changed cells (clearing its marks); changed gets
    // each composed run of a row (row, first column, last column).
    void compose(TextGrid& grid, const std::function<void(int, int, int)>& changed);
    // Glyphs must be rendered again (a new font).
    void dropGlyphs() { m_glyphs.clear(); }

    GlyphRenderer renderer;
    // The system colours of the palette entries 16 (text) and 17 (window).
    std::function<uint32_t(int)> systemColour;
    // Three-dimensional cells are drawn with edges (FieldsConfig value 1).
    bool threeDCells = false;

    uint32_t foregroundOf(const ScreenAttribute& attribute) const;
    uint32_t backgroundOf(const ScreenAttribute& attribute) const;

private:
    const std::vector<uint8_t>& glyph(uint8_t character, int variant);
    void composeCell(const TextGrid& grid, int row, int column);

    int m_rows = 0, m_columns = 0, m_cellWidth = 0, m_cellHeight = 0;
    std::vector<uint32_t> m_pixels;
    std::map<int, std::vector<uint8_t>> m_glyphs;  // character | variant << 8
};

}  // namespace lmclient
