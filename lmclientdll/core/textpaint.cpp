// The character screen's pixels (see textpaint.h).
#include "textpaint.h"

#include <algorithm>

namespace lmclient {

namespace {

// Code page 437: 0x00-0x1F graphic characters and 0x7F-0xFF.
constexpr uint16_t CP437_LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr uint16_t CP437_HIGH[129] = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr uint32_t PALETTE[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr uint32_t ATTRIBUTE_SYSTEM_COLOURS = 0x40000, ATTRIBUTE_FOREGROUND_RGB = 0x100000,
                   ATTRIBUTE_BACKGROUND_RGB = 0x200000, ATTRIBUTE_3D = 0x100;

uint32_t blend(uint32_t background, uint32_t foreground, uint8_t alpha) {
    if (alpha == 0) return background;
    if (alpha == 255) return foreground;
    // Red and blue in one word, green in another; x / 255 as (x + 128 + (x + 128) / 256) / 256.
    const uint32_t a = alpha, b = 255u - alpha;
    uint32_t redBlue = (background & 0xFF00FFu) * b + (foreground & 0xFF00FFu) * a + 0x800080u;
    uint32_t green = (background & 0x00FF00u) * b + (foreground & 0x00FF00u) * a + 0x008000u;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    green = ((green + ((green >> 8) & 0x00FF00u)) >> 8) & 0x00FF00u;
    return redBlue | green;
}

}  // namespace

uint32_t cp437ToUnicode(uint8_t byte) {
    if (byte < 0x20) return CP437_LOW[byte];
    if (byte < 0x7F) return byte;
    return CP437_HIGH[byte - 0x7F];
}

uint32_t paletteColour(int index) { return PALETTE[index & 15]; }

uint32_t CellRaster::foregroundOf(const ScreenAttribute& attribute) const {
    if (attribute.flags & ATTRIBUTE_FOREGROUND_RGB) return uint32_t(attribute.foreground) & 0xFFFFFF;
    if ((attribute.flags & ATTRIBUTE_SYSTEM_COLOURS) && systemColour) return systemColour(16) & 0xFFFFFF;
    return paletteColour(int(attribute.flags & 0x0F));
}

uint32_t CellRaster::backgroundOf(const ScreenAttribute& attribute) const {
    if (attribute.flags & ATTRIBUTE_BACKGROUND_RGB) return uint32_t(attribute.background) & 0xFFFFFF;
    if ((attribute.flags & ATTRIBUTE_SYSTEM_COLOURS) && systemColour) return systemColour(17) & 0xFFFFFF;
    return paletteColour(int((attribute.flags >> 4) & 0x0F));
}

void CellRaster::setGeometry(int rows, int columns, int cellWidth, int cellHeight) {
    rows = std::max(rows, 0), columns = std::max(columns, 0);
    cellWidth = std::max(cellWidth, 0), cellHeight = std::max(cellHeight, 0);
    if (rows == m_rows && columns == m_columns && cellWidth == m_cellWidth && cellHeight == m_cellHeight) return;
    m_rows = rows, m_columns = columns, m_cellWidth = cellWidth, m_cellHeight = cellHeight;
    m_pixels.assign(size_t(width()) * size_t(height()), 0);
    m_glyphs.clear();
}

const std::vector<uint8_t>& CellRaster::glyph(uint8_t character, int variant) {
    int key = character | (variant << 8);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end()) return it->second;
    std::vector<uint8_t>& coverage = m_glyphs[key];
    coverage.assign(size_t(m_cellWidth) * size_t(m_cellHeight), 0);
    if (renderer && character != ' ' && character != 0) renderer(character, variant, m_cellWidth, m_cellHeight, coverage.data());
    return coverage;
}

void CellRaster::composeCell(const TextGrid& grid, int row, int column) {
    const ScreenAttribute& attribute = grid.getAttribute(row, column);
    uint32_t foreground = foregroundOf(attribute), background = backgroundOf(attribute);
    int variant = (attribute.fontFlags.flags & FONT_BOLD) ? GLYPH_BOLD : 0;
    const std::vector<uint8_t>& coverage = glyph(grid.getChar(row, column), variant);
    const int w = m_cellWidth, h = m_cellHeight, stride = width();
    uint32_t* origin = m_pixels.data() + size_t(row) * size_t(h) * size_t(stride) + size_t(column) * size_t(w);
    for (int y = 0; y < h; ++y) {
        uint32_t* line = origin + size_t(y) * size_t(stride);
        const uint8_t* mask = coverage.data() + size_t(y) * size_t(w);
        if (foreground == background) {
            std::fill(line, line + w, background);
            continue;
        }
        for (int x = 0; x < w; ++x) line[x] = blend(background, foreground, mask[x]);
    }
    if (attribute.fontFlags.flags & FONT_UNDER) {
        uint32_t* line = origin + size_t(std::max(h - 2, 0)) * size_t(stride);
        std::fill(line, line + w, foreground);
    }
    if (threeDCells && (attribute.flags & ATTRIBUTE_3D)) {
        // A sunken cell: a shadow line above and on the left of the run, a
        // light line below and on its right.
        uint32_t light = (attribute.flags & 0x2000) && systemColour ? systemColour(26) : paletteColour(15);
        uint32_t shadow = (attribute.flags & 0x2000) && systemColour ? systemColour(27) : paletteColour(8);
        std::fill(origin, origin + w, shadow);
        std::fill(origin + size_t(h - 1) * size_t(stride), origin + size_t(h - 1) * size_t(stride) + w, light);
        bool leftEdge = column > 0 && !(grid.getAttribute(row, column - 1).flags & ATTRIBUTE_3D);
        bool rightEdge = column < grid.columns() - 1 && !(grid.getAttribute(row, column + 1).flags & ATTRIBUTE_3D);
        for (int y = 0; y < h; ++y) {
            if (leftEdge) origin[size_t(y) * size_t(stride)] = shadow;
            if (rightEdge) origin[size_t(y) * size_t(stride) + size_t(w - 1)] = light;
        }
    }
    if (grid.caretShown() && row == grid.caretRow() && column == grid.caretColumn()) {
        int top = 0, bottom = 0;
        grid.caretLines(h, top, bottom);
        for (int y = top; y <= bottom; ++y) {
            uint32_t* line = origin + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x) line[x] ^= 0xFFFFFF;
        }
    }
}

void CellRaster::compose(TextGrid& grid, const std::function<void(int, int, int)>& changed) {
    if (m_cellWidth <= 0 || m_cellHeight <= 0 || grid.rows() != m_rows || grid.columns() != m_columns) return;
    for (int row = 0; row < m_rows; ++row) {
        int first = 0, last = -1;
        if (!grid.takeRowDamage(row, first, last)) continue;
        for (int column = first; column <= last; ++column) composeCell(grid, row, column);
        if (changed) changed(row, first, last);
    }
}

}  // namespace lmclient
