// Screen chains, window records and the screen actions (see screen.h).
#include "screen.h"

#include "dllscreen.h"
#include "screencontrol.h"

#include "keyboard.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "clientstatline.h"
#include "fonts.h"
#include "clientserialize.h"
#include "clientutils.h"
#include "termport.h"
#include "termdialogs.h"
#include "testevents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lmclient {

TerminalPort* g_terminalPort = nullptr;

namespace {

// Newest first.
std::vector<std::unique_ptr<ScreenChain>> s_chains;
ScreenChain* s_current = nullptr;
// The runtime's largest position.
constexpr float MAX_POSITION = 250;
// Box characters: top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
constexpr uint8_t DEFAULT_BOX[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
constexpr uint8_t BLANK = ' ';
// The shadow attribute's flag word (colour and monochrome screens).
constexpr uint32_t SHADOW_FLAGS = 8, SHADOW_FLAGS_MONO = 7;
// Minimum cell size set by the configuration (pixels; 0 none).
int s_minCellHeight = 0, s_minCellWidth = 0;

TerminalPort& port() {
    static TerminalPort none;
    return g_terminalPort ? *g_terminalPort : none;
}

// A float from the wire as a whole cell: NaN and negatives are 0.
int toCell(float value, int limit) {
    if (!(value >= 0)) return 0;
    return int(std::min(value, float(limit)));
}

FieldsConfig& config() { return g_client.fieldsConfig; }

// An attribute that names no colour at all (the runtime's records carry 0
// for "the default"): painted as given it would be black on black.
bool namesColour(const ScreenAttribute& a) { return (a.flags & (0xFF | 0x3000 | 0x40000 | 0x100000 | 0x200000)) != 0; }

// The attribute a window's cells take: the window's own, else the normal one.
ScreenAttribute windowAttribute(const WindowChannel& channel) {
    return namesColour(channel.attribute) ? channel.attribute : config().attributes[FCA_SCREEN_N];
}
bool monochrome() { return config().values[FCV_ATTRIBUTE_PARSER_FLAG] == 'N'; }

TextGrid* grid() { return s_current ? s_current->textWin.get() : nullptr; }

ScreenChain& ensureChain() {
    if (!s_current) newScreenChain(0);
    return *s_current;
}

bool terminalWindowFont(int32_t number, int, FontFlags& flags, std::string& faceName);

// The damage hook of a grid: the front end is told to paint soon.
void gridDamaged(void*) {}

// ---- printing ---------------------------------------------------------------------

struct PrintState {
    TextGrid& g;
    WindowChannel& channel;
    WindowArea area;
    int columns;
    int windowEnd;  // the cell index just past the window's last cell
};

void scrollWindowUp(TextGrid& g, const WindowArea& area) {
    if (area.rows <= 1) return;
    g.scrollUp(1, area.top, area.left, area.bottom(), area.right());
}

int resolvePrintPosition(WindowChannel& channel, float row, float column, int* lineEnd) {
    ScreenChain& chain = *s_current;
    const int columns = chain.columns;
    WindowArea area = windowArea(channel);
    int index;
    if (row == -1 && column == -2) {
        index = channel.nextPrintPosition;
        int end = (area.bottom()) * columns + area.left + area.columns;
        if (index == end && chain.textWin) {
            scrollWindowUp(*chain.textWin, area);
            index -= columns;
        }
    } else if (row == -1 && column == -1) {
        int packed = channel.cursorPosition;
        index = (area.top + std::max(packed, 0) / 256) * columns + area.left + std::max(packed, 0) % 256;
    } else {
        index = toCell(row, int(MAX_POSITION)) * columns + toCell(column, int(MAX_POSITION)) + area.top * columns +
                area.left;
    }
    index = std::clamp(index, 0, chain.rows * columns);
    *lineEnd = (index / columns) * columns + area.left + area.columns;
    return index;
}

bool isPrintable(uint8_t c) { return !((c < 0x20 && c != 0x1E && c != 0x1F) || (c >= 0xE0 && c <= 0xEF)); }

void printIntoWindow(TextGrid& g, WindowChannel& channel, const std::string& text, int start, int fieldWidth,
                     int lineEnd, ScreenAttribute attribute, int32_t clickCode, bool clearRest) {
    ScreenChain& chain = *s_current;
    const int columns = chain.columns;
    const int cells = chain.rows * columns;
    WindowArea area = windowArea(channel);
    const int windowEnd = area.bottom() * columns + area.left + area.columns;
    int n = std::min(fieldWidth, lineEnd - start);
    if (n <= 0) return;
    if (n < area.columns) g.setCellAttributes(start / columns, start % columns, n, attribute, clickCode);
    int pos = start, width = fieldWidth;
    std::string run;
    int runStart = pos;
    auto writeRun = [&]() {
        if (!run.empty() && runStart < cells)
            g.writeAt(runStart, reinterpret_cast<const uint8_t*>(run.data()), int(std::min<size_t>(run.size(), size_t(cells - runStart))),
                      attribute, clickCode);
        run.clear();
        runStart = pos;
    };
    auto nextLine = [&]() {
        writeRun();
        lineEnd += columns;
        if (lineEnd > windowEnd) {
            scrollWindowUp(g, area);
            lineEnd -= columns;
        }
        pos = lineEnd - area.columns;
        runStart = pos;
    };
    auto putOne = [&](uint8_t c) {
        writeRun();
        if (pos >= lineEnd) nextLine();
        if (pos < cells) g.writeAt(pos, &c, 1, attribute, clickCode);
        ++pos;
        runStart = pos;
    };
    for (size_t i = 0; i < text.size() && width > 0; ++i, --width) {
        uint8_t c = uint8_t(text[i]);
        if (isPrintable(c)) {
            if (pos >= lineEnd) nextLine();
            if (run.empty()) runStart = pos;
            run += char(c);
            ++pos;
            continue;
        }
        writeRun();
        switch (c) {
        case 7:
            channel.lastControl = 7;
            if (!isUnattended()) port().beep();
            break;
        case 8:
            if (pos > 0) --pos;
            break;
        case 9: {
            int stop = pos + (8 - (pos % columns) % 8);
            if (stop < lineEnd)
                while (pos < stop) putOne(BLANK);
            break;
        }
        case 10:
            if (clearRest && pos < lineEnd) {
                g.fillCells(pos / columns, pos % columns, lineEnd - pos, BLANK, &attribute, clickCode);
                pos = lineEnd;
            }
            channel.lastControl = 10;
            nextLine();
            break;
        case 12:
            channel.lastControl = 12;
            attribute = windowAttribute(channel);
            g.clearRect(area.top, area.left, area.bottom(), area.right(), attribute);
            lineEnd = windowEnd;
            pos = lineEnd - area.columns;
            break;
        case 13:
            pos = lineEnd - area.columns;
            break;
        case 27:
            // The byte after the escape is the new attribute's flag word.
            if (i + 1 < text.size()) {
                ++i;
                attribute = ScreenAttribute();
                attribute.flags = uint8_t(text[i]);
            }
            putOne(BLANK);
            break;
        default:
            if (c >= 0xE0) {
                attribute = composeEmphasisAttribute(c - 0xE0);
                putOne(BLANK);
            } else {
                putOne(c);
            }
            break;
        }
        runStart = pos;
    }
    writeRun();
    // Blanks fill the rest of the field, line by line, without scrolling.
    int fill = pos, fillEnd = lineEnd;
    for (; width > 0; --width) {
        if (fill >= fillEnd) {
            fillEnd += columns;
            if (fillEnd > windowEnd) break;
            fill = fillEnd - area.columns;
        }
        if (fill < cells) g.fillCells(fill / columns, fill % columns, 1, BLANK, &attribute, clickCode);
        ++fill;
    }
    if (clearRest) {
        for (int p = pos, end = lineEnd; end <= windowEnd;) {
            if (p < end && p < cells) g.fillCells(p / columns, p % columns, end - p, BLANK, &attribute, 0);
            end += columns;
            p = end - area.columns;
        }
    }
    channel.nextPrintPosition = pos;
}

// ---- windows ------------------------------------------------------------------------

// The frame rectangle of a window: its cells plus border and shadow.
void frameRect(const WindowChannel& channel, int& top, int& left, int& bottom, int& right) {
    WindowArea area = windowArea(channel);
    int border = (channel.frameFlags & 1) ? 1 : 0;
    top = area.top - border;
    left = area.left - border;
    bottom = area.bottom() + border + ((channel.frameFlags & 8) ? 1 : 0);
    right = area.right() + border + ((channel.frameFlags & 4) ? 1 : 0);
}

// The frame of a window's border around its area: the four corners, then
// the edges, from the border record's eight characters (clockwise from the
// top left corner), each through put(row, column, character).
template <typename Put>
void putFrame(const WindowArea& area, const uint8_t* b, Put put) {
    const int top = area.top - 1, bottom = area.bottom() + 1, left = area.left - 1, right = area.right() + 1;
    put(top, left, b[0]);
    put(top, right, b[2]);
    put(bottom, right, b[4]);
    put(bottom, left, b[6]);
    for (int c = area.left; c < right; ++c) put(top, c, b[1]), put(bottom, c, b[5]);
    for (int r = area.top; r < bottom; ++r) put(r, right, b[3]), put(r, left, b[7]);
}

// The caption of a border record (the text after its eight characters) and
// the screen column it starts at: "<" puts it at the left, ">" at the right,
// else centred; cut to the window's width.
std::string borderTitle(const std::string& border, const WindowArea& area, int& startColumn) {
    std::string title = border.substr(8);
    title = title.substr(0, title.find('\0'));
    const int right = area.right() + 1;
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
        title.resize(size_t(std::max(area.columns, 0)));
        startColumn = area.left;
    }
    return title;
}

void showGraphicalBorder(const WindowChannel& channel, const ScreenAttribute* attribute, const std::string* border);

int drawWindowFrame(ClientWindow& window, int32_t shadow, const ScreenAttribute* attribute, const std::string* border,
                    bool save) {
    ScreenChain& chain = *s_current;
    WindowChannel& channel = window.channel;
    WindowArea area = windowArea(channel);
    bool hasBorder = border && border->size() >= 8 && (*border)[0] != 0;
    uint8_t flags = hasBorder ? 1 : 0;
    if (hasBorder && shadow) {
        flags = 3;
        if (chain.columns > area.right() + 3) flags |= 4;
        if (chain.rows > area.bottom() + 3) flags |= 8;
    }
    channel.frameFlags = flags;
    if (chain.configGuiMode & CONFIG_GUI_CONSOLE) {
        // A window being opened shows its border once its screen window is
        // made (screenOpenHandler); a redrawn border shows now.
        if (!save) showGraphicalBorder(channel, attribute, border);
        return 0;
    }
    TextGrid* g = chain.textWin.get();
    if (!g) return 0;
    if (save) {
        int top, left, bottom, right;
        frameRect(channel, top, left, bottom, right);
        window.saved = g->saveArea(top, left, bottom, right);
    }
    if (!hasBorder) return 0;
    if (shadow && !(flags & 2)) return 868;
    if (!attribute) return 0;  // a border needs its attribute: nothing drawn without one
    const ScreenAttribute frameAttribute = namesColour(*attribute) ? *attribute : windowAttribute(channel);
    attribute = &frameAttribute;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(border->data());
    const int top = area.top - 1, bottom = area.bottom() + 1, right = area.right() + 1;
    auto put = [&](int r, int c, uint8_t ch) {
        if (r >= 0 && r < chain.rows && c >= 0 && c < chain.columns) g->writeCells(r, c, 1, &ch, *attribute, 0);
    };
    putFrame(area, b, put);
    ScreenAttribute shadowAttribute;
    shadowAttribute.flags = monochrome() ? SHADOW_FLAGS_MONO : SHADOW_FLAGS;
    if (flags & 4)
        for (int r = area.top; r <= bottom; ++r)
            if (r >= 0 && r < chain.rows && right + 1 < chain.columns) g->setCellAttributes(r, right + 1, 1, shadowAttribute, 0);
    if (flags & 8)
        for (int c = area.left; c <= right + ((flags & 4) ? 0 : 0); ++c)
            if (bottom + 1 < chain.rows && c >= 0 && c < chain.columns) g->setCellAttributes(bottom + 1, c, 1, shadowAttribute, 0);
    int startColumn = 0;
    std::string title = borderTitle(*border, area, startColumn);
    for (size_t i = 0; i < title.size(); ++i) put(top, startColumn + int(i), uint8_t(title[i]));
    return 0;
}

// A GUI-mode window's border: the frame's cells (corners, edges and caption
// as character mode prints them) become line-draw controls and a caption
// label on the grid that shows the window. A window in a frame of its own or
// on a tab page has its frame instead; without a border (or its attribute)
// the window's border controls go.
void showGraphicalBorder(const WindowChannel& channel, const ScreenAttribute* attribute, const std::string* border) {
    const int32_t number = channel.ufnbr;
    const bool hasBorder = border && border->size() >= 8 && (*border)[0] != 0;
    SizerLayout* sizer = windowSizer(number);
    if (!hasBorder || !attribute || !sizer || findAlternateFrame(number) || findTabContainer(number)) {
        showWindowBorder(number, 0, 0, {}, normalAttribute());
        return;
    }
    const ScreenAttribute frameAttribute = namesColour(*attribute) ? *attribute : windowAttribute(channel);
    const WindowArea area = windowArea(channel);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(border->data());
    const int top = area.top - 1, left = area.left - 1, bottom = area.bottom() + 1, right = area.right() + 1;
    const int width = right - left + 1;
    std::vector<std::string> rows(size_t(bottom - top + 1), std::string(size_t(width), ' '));
    auto put = [&](int r, int c, uint8_t ch) { rows[size_t(r - top)][size_t(c - left)] = char(ch); };
    putFrame(area, b, put);
    int startColumn = 0;
    const std::string title = borderTitle(*border, area, startColumn);
    for (size_t i = 0; i < title.size(); ++i) {
        const int c = startColumn + int(i);
        // Line drawing in the caption is no part of its label.
        const uint8_t ch = uint8_t(title[i]);
        if (c >= left && c <= right) put(top, c, ch >= LINE_DRAW_FIRST && ch <= LINE_DRAW_LAST ? ' ' : ch);
    }
    // Only the cells inside the grid that hosts the window's controls.
    int hostTop = 0, hostLeft = 0;
    hostCellOrigin(number, hostTop, hostLeft);
    const int firstRow = std::max(top, hostTop), lastRow = std::min(bottom, hostTop + sizer->rows() - 1);
    const int firstColumn = std::max(left, hostLeft), lastColumn = std::min(right, hostLeft + sizer->columns() - 1);
    std::vector<std::string> shown;
    for (int r = firstRow; r <= lastRow && firstColumn <= lastColumn; ++r)
        shown.push_back(rows[size_t(r - top)].substr(size_t(firstColumn - left), size_t(lastColumn - firstColumn + 1)));
    showWindowBorder(number, firstRow, firstColumn, shown, frameAttribute);
}

void closeWindow(ClientWindow& window, bool restore) {
    if (!window.saved) return;  // nothing saved: nothing to put back
    if (restore && grid()) grid()->restoreArea(*window.saved);
    window.saved.reset();
}

// The cells of a span of count cells from index, following the window's lines.
std::vector<int> windowSpan(const WindowArea& area, int columns, int index, int count) {
    std::vector<int> cells;
    int row = index / columns, column = index % columns;
    for (int i = 0; i < count && row <= area.bottom(); ++i) {
        cells.push_back(row * columns + column);
        if (++column > area.right()) column = area.left, ++row;
    }
    return cells;
}

std::map<int32_t, std::unique_ptr<SavedCells>>& savedScreens() {
    static std::map<int32_t, std::unique_ptr<SavedCells>> screens;
    return screens;
}

// The test dump reads the current chain's grid.
int dumpRows() { return grid() ? grid()->rows() : 0; }
int dumpColumns() { return grid() ? grid()->columns() : 0; }
void dumpCell(int row, int column, uint8_t& character, uint32_t& attribute) {
    character = grid()->getChar(row, column);
    attribute = grid()->getAttribute(row, column).flags;
}

void bindDump() {
    ScreenDumpSource source;
    source.rows = dumpRows;
    source.columns = dumpColumns;
    source.cell = dumpCell;
    source.cellPixels = [](int& width, int& height) { port().cellSize(width, height); };
    source.statusLine = composeStatusLine;
    source.printScreen = printScreen;
    setScreenDumpSource(source);
    g_windowFontLookup = terminalWindowFont;
}

}  // namespace

// ---- chains ---------------------------------------------------------------------------

ScreenChain::~ScreenChain() {
    if (textWin) port().forgetGrid(textWin.get());
    for (auto& [number, frame] : alternates) port().closeAlternateFrame(*frame);
    for (auto& container : tabs) port().closeTabContainer(*container);
}

ScreenChain* currentScreenChain() { return s_current; }

ScreenChain* findScreenChain(int32_t id) {
    if (id == 0) return s_current;
    for (auto& chain : s_chains)
        if (chain->id == id) return chain.get();
    return nullptr;
}

void newScreenChain(int32_t id) {
    if (s_current)
        for (auto& [number, frame] : s_current->alternates) port().showAlternateFrame(*frame, false);
    auto chain = std::make_unique<ScreenChain>();
    chain->id = id;
    s_current = chain.get();
    s_chains.insert(s_chains.begin(), std::move(chain));
    bindDump();
    // The old chain's console and menus go; the new chain shows its own
    // once its main window is set up.
    hideCommandConsole();
    attachProgramMenus();
}

void switchScreenChain(int32_t id) {
    ScreenChain* chain = findScreenChain(id);
    if (!chain) return;
    // The frames of the windows of the chain left are hidden, those of the
    // chain now current shown.
    if (s_current && s_current != chain)
        for (auto& [number, frame] : s_current->alternates) port().showAlternateFrame(*frame, false);
    for (auto& [number, frame] : chain->alternates) port().showAlternateFrame(*frame, true);
    s_current = chain;
    if (chain->textWin) {
        chain->textWin->markAll();
        TerminalFrameSetup setup;
        setup.rows = chain->rows;
        setup.columns = chain->columns;
        setup.graphical = chain->graphical();
        if (chain->graphical()) {
            setup.gridRows = chain->sizers[1]->rows();
            setup.gridColumns = chain->sizers[1]->columns();
        }
        port().showTerminal(chain->textWin.get(), setup);
        if (chain->buttonRow) port().showButtonRow(*chain->buttonRow);
    }
    // The frames' bars show the menus of the chain now current, and the
    // console follows the chain's kind.
    attachProgramMenus();
    if (!chain->graphical())
        hideCommandConsole();
    else if (terminalKind() == CONSOLE_ON)
        showCommandConsole(true);
    else if (terminalKind() == CONSOLE_DATA_ONLY)
        showConsoleByText();
}

void clearScreenChain(int32_t id) {
    ScreenChain* chain = findScreenChain(id);
    if (!chain) return;
    if (chain == s_current) s_current = nullptr;
    s_chains.erase(std::find_if(s_chains.begin(), s_chains.end(), [&](auto& c) { return c.get() == chain; }));
}

void clearAllScreenChains() {
    removeAllControls();
    s_current = nullptr;
    s_chains.clear();
    savedScreens().clear();
    s_minCellHeight = s_minCellWidth = 0;
    setScreenDumpSource(ScreenDumpSource());
    if (g_windowFontLookup == terminalWindowFont) g_windowFontLookup = nullptr;
}

ScreenAttribute windowCellAttribute(const WindowChannel& channel) { return windowAttribute(channel); }

// ---- window records -----------------------------------------------------------------

ClientWindow* findWindowChannel(int32_t number) {
    if (!s_current) return nullptr;
    auto it = s_current->windows.find(number);
    return it == s_current->windows.end() ? nullptr : it->second.get();
}

ClientWindow* storeWindowChannel(const WindowChannel& record) {
    ScreenChain& chain = ensureChain();
    auto& slot = chain.windows[record.ufnbr];
    if (!slot) slot = std::make_unique<ClientWindow>();
    slot->channel = record;
    return slot.get();
}

void removeWindowChannel(int32_t number) {
    if (s_current) s_current->windows.erase(number);
}

ClientWindow* receiveWindowChannel(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return nullptr;
    WindowChannel record;
    if (deserializeRecord(data, length, record) != 0) return nullptr;
    return storeWindowChannel(record);
}

WindowArea windowArea(const WindowChannel& channel) {
    ScreenChain& chain = ensureChain();
    WindowArea area;
    area.top = toCell(channel.topRow, chain.rows - 1);
    area.left = toCell(channel.leftColumn, chain.columns - 1);
    area.rows = toCell(channel.height, chain.rows - area.top);
    area.columns = toCell(channel.width, chain.columns - area.left);
    if (area.rows <= 0 || area.columns <= 0) area = WindowArea{0, 0, chain.rows, chain.columns};
    return area;
}

// ---- settings -----------------------------------------------------------------------

void resetScreenDefaults() {
    FieldsConfig& c = config();
    for (int i = 0; i < 10; ++i) {
        c.attributes[i].foreground = 0;
        c.attributes[i].background = 0;
    }
    for (int i : {4, 6, 7, 8, 9}) c.attributes[i].flags = 0x3007;
    c.attributes[5].flags = 0x3470;
    c.attributes[0].flags = 0x3008;
    c.attributes[1].flags = 0x3080;
    c.attributes[2].flags = 0x3001;
    c.attributes[3].flags = 0;
    std::memcpy(c.setC, DEFAULT_BOX, 8);
    c.setC[8] = c.setC[9] = 0;
    c.values[FCV_ATTRIBUTE_PARSER_FLAG] = 'Y';
    c.values[FCV_CONSOLE] = 2;
    c.values[FCV_CURSOR] = 0x0B0C;
    c.switches[19] = c.switches[29] = 1;
}

void minimumCellSize(int& width, int& height) {
    width = s_minCellWidth;
    height = s_minCellHeight;
}

const ScreenAttribute& normalAttribute() { return config().attributes[FCA_SCREEN_N]; }

ScreenAttribute composeEmphasisAttribute(int mask) {
    ScreenAttribute result;
    if (!(mask & 8) && !(mask & 1)) result = normalAttribute();
    const int order[4][2] = {{8, FCA_SCREEN_R}, {4, FCA_SCREEN_H}, {2, FCA_SCREEN_B}, {1, FCA_SCREEN_U}};
    for (const auto& [bit, index] : order) {
        if (!(mask & bit)) continue;
        const ScreenAttribute& a = config().attributes[index];
        result.flags |= a.flags;
        if (a.flags & 0x100000) result.foreground = a.foreground;
        if (a.flags & 0x200000) result.background = a.background;
        if (a.fontFlags.fontId != 0 || a.fontFlags.flags != 0) result.fontFlags = a.fontFlags;
    }
    return result;
}

// ---- actions -------------------------------------------------------------------------

int32_t doScreenAction(ClientWindow* window, int action, float row, float column, int32_t value1, int32_t value2,
                       const ScreenAttribute* attribute, const std::string* data, int32_t clickCode) {
    ScreenChain& chain = ensureChain();
    const int columns = chain.columns;
    ClientWindow temporary;
    if (window == nullptr) {
        temporary.channel.height = float(chain.rows);
        temporary.channel.width = float(columns);
        temporary.channel.attribute = normalAttribute();
        temporary.channel.cursorPosition = 0x1700;
        temporary.channel.state = 0x80;
        window = &temporary;
    }
    WindowChannel& channel = window->channel;
    TextGrid* g = chain.textWin.get();
    WindowArea area = windowArea(channel);
    int lineEnd = 0;
    int index = ((action & 1) && g) ? resolvePrintPosition(channel, row, column, &lineEnd) : 0;
    const int cells = chain.rows * columns;
    auto packedPosition = [&]() { return toCell(row, int(MAX_POSITION)) * 256 + toCell(column, int(MAX_POSITION)); };
    auto setCursor = [&]() {
        int packed = (row < 0) ? channel.cursorPosition : packedPosition();
        channel.cursorPosition = packed;
        if (g) g->setCaretCell(area.top + packed / 256, area.left + packed % 256);
        return packed;
    };
    const std::string noData;
    const std::string& text = data ? *data : noData;
    switch (action) {
    case SCR_PUT_CHAR: {
        if (!g) return 0;
        if (index < cells) g->putChar(index / columns, index % columns, uint8_t(value1));
        int relative = index - (area.top * columns + area.left);
        int r = relative / columns, c = relative % columns + 1;
        if (c >= area.columns) c = 0, ++r;
        channel.cursorPosition = r * 256 + c;
        g->setCaretCell(area.top + r, area.left + c);
        return channel.cursorPosition;
    }
    case SCR_GET_CARET:
        return g ? g->caretRow() * 256 + g->caretColumn() : 0;
    case SCR_SCROLL_UP:
        if (g) scrollWindowUp(*g, area);
        if (g && channel.ufnbr != 0 && channel.ufnbr != 225 && nativeControlsActive())
            refreshPrintedControls(channel.ufnbr, *g, area.top, area.left, area.bottom(), area.right());
        return 0;
    case SCR_SCROLL_DOWN:
        if (g && area.rows > 1) g->scrollDown(1, area.top, area.left, area.bottom(), area.right());
        if (g && channel.ufnbr != 0 && channel.ufnbr != 225 && nativeControlsActive())
            refreshPrintedControls(channel.ufnbr, *g, area.top, area.left, area.bottom(), area.right());
        return 0;
    case SCR_BEEP:
        if (!isUnattended()) port().beep();
        return 0;
    case SCR_MARK:
        if (packedPosition() != 0)
            channel.state |= 0x80;
        else
            channel.state &= 0x7F;
        return 0;
    case SCR_CURSOR_SHAPE:
        if (g) g->setCursorShape(config().values[FCV_CURSOR]);
        return 0;
    case SCR_SET_CURSOR:
        return setCursor();
    case SCR_FONT:
        return screenFontCommand(text, g != nullptr);
    case SCR_CLEAR_HOME:
        if (channel.outsideLibrary) return dllScreenNewPage(channel.ufnbr);
        if (g) g->clearAll(normalAttribute());
        removeControlsInArea(area.top, area.left, area.bottom(), area.right());
        channel.nextPrintPosition = 0;
        return setCursor();
    case SCR_LINE_STYLE:
        if (g) g->setLineStyle(config().values[FCV_LINEDRAW]);
        return 0;
    case SCR_CLEAR_AREA:
        if (channel.outsideLibrary) return dllScreenNewPage(channel.ufnbr);
        if (g) {
            if (value1 < 0) {
                g->clearRect(area.top, area.left, area.bottom(), area.right(), windowAttribute(channel));
                removeControlsInArea(area.top, area.left, area.bottom(), area.right());
            } else {
                g->clearRect(value1 / 256, value1 % 256, value2 / 256, value2 % 256, windowAttribute(channel));
            }
        }
        return setCursor();
    case SCR_REPEAT_CHAR: {
        if (!g) return 0;
        int pos = index;
        for (int n = 0; n < value1 && pos < cells; ++n) {
            if (pos >= lineEnd) {
                lineEnd += columns;
                pos = lineEnd - area.columns;
                if (pos >= cells) break;
            }
            uint8_t c = uint8_t(value2);
            g->fillCells(pos / columns, pos % columns, 1, c, nullptr, 0);
            ++pos;
        }
        return 0;
    }
    case SCR_SET_ATTRIBUTE: {
        if (!g || !attribute) return 0;
        int pos = index;
        for (int n = 0; n < value1 && pos < cells; ++n) {
            if (pos >= lineEnd) {
                lineEnd += columns;
                pos = lineEnd - area.columns;
                if (pos >= cells) break;
            }
            g->setCellAttributes(pos / columns, pos % columns, 1, *attribute, 0);
            ++pos;
        }
        return 0;
    }
    case SCR_PRINT_COUNTED:
    case SCR_PRINT:
    case SCR_PRINT_COUNTED_ATTR:
    case SCR_PRINT_ATTR:
    case SCR_PRINT_ATTR_CLEAR: {
        bool given = action == SCR_PRINT_COUNTED_ATTR || action == SCR_PRINT_ATTR || action == SCR_PRINT_ATTR_CLEAR;
        if (given && !attribute) return 0;  // the attribute is required: a print without one is dropped
        if (!g) return 0;
        std::string printed = text;
        if (action == SCR_PRINT || action == SCR_PRINT_ATTR || action == SCR_PRINT_ATTR_CLEAR)
            printed = printed.substr(0, printed.find('\0'));
        ScreenAttribute printAttribute = given ? *attribute : g->attributeAt(std::min(index, cells - 1));
        if (!given && !namesColour(printAttribute)) printAttribute = windowAttribute(channel);
        printIntoWindow(*g, channel, printed, index, value1, lineEnd, printAttribute, clickCode,
                        action == SCR_PRINT_ATTR_CLEAR);
        if (channel.ufnbr != 0 && channel.ufnbr != 225 && nativeControlsActive())
            refreshPrintedControls(channel.ufnbr, *g, area.top, area.left, area.bottom(), area.right());
        return 0;
    }
    case READ_SCR:
        return 0;  // the runtime reads the screen with READ_SCREEN_CALL
    case SCR_DELETE_CHAR:
        if (g && value1 > 0) g->shiftSpan(windowSpan(area, columns, index, value1), true);
        return 0;
    case SCR_INSERT_CHAR_KEEP:
        if (!attribute) return 0;
        [[fallthrough]];
    case SCR_INSERT_CHAR:
        if (g && value1 >= 0) g->shiftSpan(windowSpan(area, columns, index, value1 + 1), false);
        return 0;
    case SCR_CLEAR_BUTTON_CODES:
        if (g && config().switches[27]) g->clearButtonCodes();
        return 0;
    case SCR_PUT_BUTTON:
        if (g && attribute && index < cells) g->putButton(index / columns, index % columns, *attribute, clickCode);
        return 0;
    case SCR_CARET_ON:
    case SCR_CARET_OFF:
        if (g) g->showCaret(action == SCR_CARET_ON);
        return 0;
    case SCR_STATUS_TEXT:
        setStatusMessage(text.substr(0, text.find('\0')));
        return 0;
    case SCR_STATUS_REDRAW:
        refreshStatusLines(STATUS_MODE_FIELDS);
        return 0;
    case SCR_SAVE_SCREEN:
        if (!g) return 0;
        window->saved = g->saveScreen();
        if (area.bottom() < chain.rows)
            g->fillCells(area.bottom(), 0, columns, BLANK, nullptr, 0);
        return 0;
    case SCR_RESTORE_SCREEN:
        if (g && window->saved) g->restoreArea(*window->saved);
        window->saved.reset();
        return 0;
    case SCR_FREE_SAVED_SCREEN:
        window->saved.reset();
        return 0;
    case SCR_RESET_WINDOW:
        window->saved.reset();
        channel.nextPrintPosition = 0;
        channel.topRow = channel.leftColumn = 0;
        channel.height = float(chain.rows);
        channel.width = float(columns);
        channel.frameFlags = 0;
        channel.ufreclen = int16_t(columns);
        return 0;
    case SCR_CLOSE_LIBRARY_WINDOWS:
        return 0;  // no outside screen manager on this client
    case SCR_OPEN_WINDOW:
        return drawWindowFrame(*window, value1, attribute, data, true);
    case SCR_CLOSE_WINDOW: {
        if (channel.outsideLibrary) dllScreenCloseWindow(channel.ufnbr);
        ScreenChain* target = findScreenChain(value1);
        if (!target) return 0;
        if (target == s_current) {
            removeWindowControls(window->channel.ufnbr);
            closeWindow(*window, !(row == 0 && column == 0));
        }
        if (target == s_current && target->graphical()) closeScreenWindow(channel.ufnbr);
        return 0;
    }
    case SCR_REDRAW_BORDER:
        return drawWindowFrame(*window, value1, attribute, data, false);
    case SCR_RAISE_FRAME:
        raiseTerminalFrames();
        return 0;
    case SCR_CLEAR_CHAIN:
        return 0;
    case SCR_SAVE_FONT_SIZE_POSITION:
        port().saveFontSizePosition();
        setKeyboardInterrupt();
        return 0;
    case SCR_TITLE: {
        std::string title = text.substr(0, text.find('\0'));
        setApplicationName(title.c_str());
        port().setTitle(title);
        return 0;
    }
    case SCR_MIN_CELL_SIZE:
        s_minCellHeight = std::max(value1, 0);
        s_minCellWidth = std::max(value2, 0);
        return 0;
    default:
        clientLog(1, "Screen action %d is unknown: ignored.", action);
        return 0;
    }
}

// ---- main window ------------------------------------------------------------------------

void setupMainWindow(ClientWindow* window, const MainWindowRequestView& request) {
    ScreenChain& chain = ensureChain();
    chain.rows = std::clamp(request.rows, 24, int(MAX_POSITION));
    chain.columns = std::clamp(request.columns, 80, int(MAX_POSITION));
    chain.configGuiMode = uint8_t(request.guiMode & 0xFF);
    ScreenAttribute attribute = window ? windowAttribute(window->channel) : normalAttribute();
    if (chain.textWin) port().forgetGrid(chain.textWin.get());
    chain.textWin = std::make_unique<TextGrid>(chain.rows, chain.columns, attribute);
    chain.textWin->onDamage = gridDamaged;
    chain.textWin->setLineStyle(config().values[FCV_LINEDRAW]);
    chain.textWin->setCursorShape(config().values[FCV_CURSOR] ? config().values[FCV_CURSOR] : 0x0B0C);
    // The grids: the text window's on the screen's size; a graphical chain's
    // main frame gets one of the size asked for its screen windows.
    chain.sizers[0] = std::make_unique<SizerLayout>(chain.rows, chain.columns);
    if (chain.graphical())
        chain.sizers[1] = std::make_unique<SizerLayout>(std::clamp(request.rows, 1, int(MAX_POSITION)),
                                                        std::clamp(request.columns, 1, int(MAX_POSITION)));
    else
        chain.sizers[1].reset();
    chain.menus[0].frame = chain.graphical() ? MENU_FRAME_CONSOLE : MENU_FRAME_MAIN;
    chain.menus[1].frame = MENU_FRAME_MAIN;
    int buttonRows = request.buttonRows;
    if (buttonRows == BUTTON_ROWS_KEEP) buttonRows = chain.buttonRow ? chain.buttonRow->rows() : 0;
    chain.buttonRow = std::make_unique<ButtonRow>(std::clamp(buttonRows, 0, int(MAX_POSITION)), port().pixelsPerInch());
    TerminalFrameSetup setup;
    setup.rows = chain.rows;
    setup.columns = chain.columns;
    setup.title = request.title;
    setup.cellHeight = request.cellHeight;
    setup.cellWidth = request.cellWidth;
    setup.placementFlags = request.placementFlags;
    setup.topRow = request.topRow;
    setup.leftColumn = request.leftColumn;
    setup.settingsName = request.settingsName;
    setup.fontName = terminalFontName(false);
    setup.graphical = chain.graphical();
    if (chain.graphical()) {
        setup.gridRows = chain.sizers[1]->rows();
        setup.gridColumns = chain.sizers[1]->columns();
    }
    port().showTerminal(chain.textWin.get(), setup);
    port().showButtonRow(*chain.buttonRow);
    attachProgramMenus();
    doScreenAction(window, SCR_RESET_WINDOW, 0, 0, 0, 0, nullptr, nullptr, 0);
    doScreenAction(window, SCR_CLEAR_AREA, 0, 0, -1, 0, nullptr, nullptr, 0);
    // The console of a graphical chain shows by the terminal kind; a
    // character chain has none.
    if (!chain.graphical())
        hideCommandConsole();
    else if (terminalKind() == CONSOLE_ON)
        showCommandConsole(true);
    else if (terminalKind() == CONSOLE_DATA_ONLY)
        showConsoleByText();
    else
        hideCommandConsole();
    signalTestEvent("terminal ready %d %d%s", chain.rows, chain.columns, chain.graphical() ? " graphical" : "");
}

// ---- frame layout -----------------------------------------------------------------------

MainAreaLayout layoutMainArea(int width, int height) {
    MainAreaLayout layout;
    ScreenChain* chain = s_current;
    if (!chain || !chain->mainSizer()) return layout;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int rowsHeight = chain->buttonRow ? std::min(height, chain->buttonRow->height()) : 0;
    layout.topArea = PixelRect{0, 0, width, height - rowsHeight};
    layout.buttonRow = PixelRect{0, height - rowsHeight, width, rowsHeight};
    if (chain->buttonRow) layout.buttons = chain->buttonRow->layoutButtons(width, chain->columns);
    layout.grid = chain->mainSizer()->fitToClientSize(width, height - rowsHeight);
    layout.valid = true;
    return layout;
}

bool layoutConsoleArea(int width, int height, SizerFit& fit) {
    ScreenChain* chain = s_current;
    if (!chain || !chain->graphical() || !chain->sizers[0]) return false;
    fit = chain->sizers[0]->fitToClientSize(std::max(width, 0), std::max(height, 0));
    return true;
}

AlternateFrame* openAlternateFrame(const AlternateFrameSetup& setup) {
    ScreenChain* chain = s_current;
    if (!chain || !chain->graphical() || setup.window == 0 || setup.window == CONSOLE_WINDOW_NUMBER) return nullptr;
    closeAlternateFrame(setup.window);
    auto frame = std::make_unique<AlternateFrame>();
    frame->window = setup.window;
    frame->sizer = std::make_unique<SizerLayout>(std::clamp(setup.rows, 1, int(MAX_POSITION)),
                                                 std::clamp(setup.columns, 1, int(MAX_POSITION)));
    frame->menus.frame = MENU_FRAME_ALTERNATE;
    AlternateFrame* opened = frame.get();
    chain->alternates[setup.window] = std::move(frame);
    port().openAlternateFrame(*opened, setup);
    return opened;
}

AlternateFrame* findAlternateFrame(int32_t window) {
    if (!s_current) return nullptr;
    auto it = s_current->alternates.find(window);
    return it == s_current->alternates.end() ? nullptr : it->second.get();
}

void closeAlternateFrame(int32_t window) {
    if (!s_current) return;
    auto it = s_current->alternates.find(window);
    if (it == s_current->alternates.end()) return;
    port().closeAlternateFrame(*it->second);
    s_current->alternates.erase(it);
}

bool layoutAlternateFrame(const AlternateFrame& frame, int width, int height, SizerFit& fit) {
    if (!frame.sizer) return false;
    fit = frame.sizer->fitToClientSize(std::max(width, 0), std::max(height, 0));
    return true;
}

// ---- screen windows of a graphical chain -----------------------------------------------------

namespace {
// The cell size of a frame of its own when the window gives none.
constexpr int DEFAULT_FRAME_CELL_WIDTH = 12, DEFAULT_FRAME_CELL_HEIGHT = 24;
// A position of 9999 in a window's placement stands for 0.
constexpr int UNSET_POSITION = 9999;
constexpr int32_t WINDOW_FLAG_TAB = 0x1, WINDOW_FLAG_NOT_CENTRED = 0x4;
// The key a page chosen by the user gives the program.
constexpr int32_t TAB_CHANGED_KEY = 0x5C00;
int32_t s_lastTabChange = 0;

int wholeCell(float value) {
    int cell = int(std::lround(value));
    return cell == UNSET_POSITION ? 0 : std::max(cell, 0);
}
}  // namespace

void openScreenWindow(const WindowChannel& channel, const ScreenWindowSetup& setup) {
    ScreenChain* chain = s_current;
    const int32_t number = channel.ufnbr;
    if (!chain || !chain->graphical() || number == 0 || number == CONSOLE_WINDOW_NUMBER) return;
    const int rows = std::max(wholeCell(channel.height), 1), columns = std::max(wholeCell(channel.width), 1);
    if (setup.parent < 0) {
        AlternateFrameSetup frame;
        frame.window = number;
        frame.rows = rows;
        frame.columns = columns;
        const int cellWidth = setup.cellWidth > 0 ? setup.cellWidth : DEFAULT_FRAME_CELL_WIDTH;
        const int cellHeight = setup.cellHeight > 0 ? setup.cellHeight : DEFAULT_FRAME_CELL_HEIGHT;
        frame.x = wholeCell(channel.startColumn) * cellWidth;
        frame.y = wholeCell(channel.startRow) * cellHeight;
        frame.width = columns * cellWidth;
        frame.height = rows * cellHeight;
        frame.centred = (setup.flags & WINDOW_FLAG_NOT_CENTRED) == 0;
        frame.title = setup.caption;
        frame.settingsName = setup.settingsName;
        openAlternateFrame(frame);
        return;
    }
    if ((setup.flags & WINDOW_FLAG_TAB) == 0) return;
    closeScreenWindow(number);
    // Pages of one rectangle share a container; its frame runs one cell
    // around the page.
    const int top = wholeCell(channel.topRow) - 1, left = wholeCell(channel.leftColumn) - 1;
    TabContainer* container = nullptr;
    for (auto& c : chain->tabs)
        if (c->parent == setup.parent && c->top == top && c->left == left && c->rows == rows + 2 &&
            c->columns == columns + 2)
            container = c.get();
    if (!container) {
        auto made = std::make_unique<TabContainer>();
        made->parent = setup.parent;
        made->top = top, made->left = left, made->rows = rows + 2, made->columns = columns + 2;
        container = made.get();
        chain->tabs.push_back(std::move(made));
    }
    std::string caption = setup.caption;
    std::erase_if(caption, [](char c) { return uint8_t(c) >= LINE_DRAW_FIRST && uint8_t(c) <= LINE_DRAW_LAST; });
    container->pages.push_back(TabPage{number, caption});
    port().showTabContainer(*container);
}

void closeScreenWindow(int32_t window) {
    ScreenChain* chain = s_current;
    if (!chain) return;
    closeAlternateFrame(window);
    int index = 0;
    TabContainer* container = findTabContainer(window, &index);
    if (!container) return;
    container->pages.erase(container->pages.begin() + index);
    if (container->pages.empty()) {
        port().closeTabContainer(*container);
        std::erase_if(chain->tabs, [container](const auto& c) { return c.get() == container; });
        return;
    }
    if (container->selected > index || container->selected >= int(container->pages.size()))
        container->selected = std::max(container->selected - 1, 0);
    port().showTabContainer(*container);
}

TabContainer* findTabContainer(int32_t window, int* index) {
    if (!s_current) return nullptr;
    for (auto& container : s_current->tabs)
        for (size_t i = 0; i < container->pages.size(); ++i)
            if (container->pages[i].window == window) {
                if (index) *index = int(i);
                return container.get();
            }
    return nullptr;
}

void tabChosenByUser(TabContainer& container, int index) {
    if (index < 0 || index >= int(container.pages.size())) return;
    container.selected = index;
    s_lastTabChange = container.pages[size_t(index)].window;
    addKeyboardEvent(TAB_CHANGED_KEY, nullptr);
}

int32_t lastTabChange() { return s_lastTabChange; }

void selectOwnTab(int32_t window) {
    int index = 0;
    TabContainer* container = findTabContainer(window, &index);
    if (!container || container->selected == index) return;
    container->selected = index;
    port().showTabContainer(*container);
}

// Window numbers are the runtime's channels: a walk up the parents longer
// than this has met a loop of reused numbers and stops.
constexpr int MAX_WINDOW_DEPTH = 64;

int32_t gridHostWindow(int32_t window) {
    for (int depth = 0; depth < MAX_WINDOW_DEPTH; ++depth) {
        if (findAlternateFrame(window) || findTabContainer(window)) return window;
        ClientWindow* record = findWindowChannel(window);
        if (!record || record->parent < 0 || record->parent == window) return -1;
        window = record->parent;
    }
    return -1;
}

void hostCellOrigin(int32_t window, int& top, int& left) {
    top = left = 0;
    ClientWindow* record = findWindowChannel(gridHostWindow(window));
    if (!record) return;
    top = wholeCell(record->channel.topRow);
    left = wholeCell(record->channel.leftColumn);
}

std::string tabDumpText() {
    std::string text;
    if (!s_current) return text;
    char line[200];
    for (auto& container : s_current->tabs) {
        SizerLayout* sizer = windowSizer(container->parent);
        int cellWidth = sizer ? std::max(sizer->cellWidth(), 1) : 1, cellHeight = sizer ? std::max(sizer->cellHeight(), 1) : 1;
        for (size_t i = 0; i < container->pages.size(); ++i) {
            int x = 0, y = 0, w = 0, h = 0, screenX = 0, screenY = 0;
            if (!port().tabRect(*container, int(i), x, y, w, h, screenX, screenY)) continue;
            int top = 0, left = 0;
            hostCellOrigin(container->parent, top, left);
            std::snprintf(line, sizeof line, "control tab window %d cell %d %d 1 1 pixel %d %d %d %d focus %d value [",
                          int(container->pages[i].window), top + (y + h / 2) / cellHeight, left + (x + w / 2) / cellWidth,
                          x, y, w, h, int(i) == container->selected ? 1 : 0);
            text += line;
            // Where the tab shows on the display: a container in a frame of
            // its own lies elsewhere than the main frame.
            std::snprintf(line, sizeof line, "] screen %d %d\n", screenX, screenY);
            text += container->pages[i].caption + line;
        }
    }
    return text;
}

SizerLayout* windowSizer(int32_t window) {
    if (!s_current) return nullptr;
    // A tab page shows on its container's parent's grid.
    for (int depth = 0; depth < MAX_WINDOW_DEPTH; ++depth) {
        window = gridHostWindow(window);
        if (const AlternateFrame* own = findAlternateFrame(window)) return own->sizer.get();
        const TabContainer* container = findTabContainer(window);
        if (!container) break;
        window = container->parent;
    }
    return s_current->mainSizer();
}

bool addRowButton(int row, int column, int length, const ScreenAttribute& attribute, const std::string& label,
                  int32_t keyCode, bool disabled) {
    ScreenChain* chain = s_current;
    if (!chain || !chain->buttonRow) return false;
    bool added = chain->buttonRow->addButton(row, column, length, attribute, label, keyCode, disabled);
    port().showButtonRow(*chain->buttonRow);
    return added;
}

// ---- saved screens -------------------------------------------------------------------------

int32_t saveScreenNumber(int32_t) {
    TextGrid* g = grid();
    if (!g) return 0;
    int32_t number = 1;
    auto& screens = savedScreens();
    while (screens.count(number)) ++number;
    screens[number] = g->saveScreen();
    return number;
}

void restoreScreenNumber(int32_t, int32_t number) {
    auto& screens = savedScreens();
    auto it = screens.find(number);
    if (it == screens.end()) return;
    if (grid()) grid()->restoreArea(*it->second);
    screens.erase(it);
}

void deleteScreenNumber(int32_t number) { savedScreens().erase(number); }

// ---- print screen -----------------------------------------------------------------------------

std::string printScreenText() {
    TextGrid* g = grid();
    if (!g) return std::string();
    std::string text;
    for (int r = 0; r < g->rows(); ++r)
        for (int c = 0; c < g->columns(); ++c) {
            uint8_t ch = g->getChar(r, c);
            uint32_t flags = g->getAttribute(r, c).flags;
            bool hidden = (flags & 0x0F) == ((flags >> 4) & 0x0F);
            bool printable = (ch >= 32 && ch <= 126) || ch == 197 || (ch >= 179 && ch <= 180) || (ch >= 217 && ch <= 218) ||
                             (ch >= 191 && ch <= 195);
            text += char(hidden || !printable ? ' ' : ch);
        }
    std::string status = composeStatusLine();
    status.resize(size_t(g->columns()), ' ');
    return text + status;
}

void printScreen() {
    TextGrid* g = grid();
    if (!g) return;
    // In GUI mode the controls are the screen: their texts window by window.
    int lines = 0;
    std::string windows = nativeControlsActive() ? dumpWindowsText(g->columns(), g->rows(), lines) : std::string();
    if (lines > 0) {
        if (int state = sendPrintScreen(lines, g->columns(), windows.c_str()))
            clientLog(2, "Print screen was not answered (%d)", state);
        return;
    }
    std::string text = printScreenText();
    if (int state = sendPrintScreen(g->rows() + 1, g->columns(), text.c_str()))
        clientLog(2, "Print screen was not answered (%d)", state);
}

// ---- handlers ------------------------------------------------------------------------------------

namespace {

// The action data as the action reads it: counted prints carry a 32-bit
// length before their bytes; other actions the bytes as sent.
bool actionData(int action, const RemoteArgs& args, int i, std::string& data) {
    const uint8_t* bytes = args.data(i);
    int32_t length = args.dataLength(i);
    if (bytes == nullptr || length <= 0) return false;
    if (action == SCR_PRINT_COUNTED || action == SCR_PRINT_COUNTED_ATTR) {
        if (length < 4) return false;
        uint32_t count = readBigEndian32(bytes);
        if (count > uint32_t(length - 4)) count = uint32_t(length - 4);
        data.assign(reinterpret_cast<const char*>(bytes + 4), count);
        return true;
    }
    data.assign(reinterpret_cast<const char*>(bytes), size_t(length));
    return true;
}

void replyWindow(int32_t replyId, const ClientWindow* window, const int32_t* result) {
    std::unique_ptr<SerializeBuffer> record;
    if (window) record = serializeRecord(window->channel);
    if (result)
        sendClientMessage(replyId, {remoteInt(*result), remoteBuffer(record.get())});
    else
        sendClientMessage(replyId, {remoteBuffer(record.get())});
}

}  // namespace

void screenCallHandler(const RemoteArgs& args) {
    ClientWindow* window = receiveWindowChannel(args.data(0), args.dataLength(0));
    int action = args.intValue(1);
    ScreenPosition position;
    if (args.hasData(2) && deserializeRecord(args.data(2), args.dataLength(2), position) != 0) position = ScreenPosition();
    std::string data;
    bool hasData = actionData(action, args, 5, data);
    ScreenAttribute attribute;
    bool hasAttribute = args.hasData(7) && deserializeRecord(args.data(7), args.dataLength(7), attribute) == 0;
    int32_t result = doScreenAction(window, action, position.row, position.column, args.intValue(3), args.intValue(4),
                                    hasAttribute ? &attribute : nullptr, hasData ? &data : nullptr, args.intValue(6));
    replyWindow(SCREEN_RET, window, &result);
    if (action == SCR_CLOSE_WINDOW && window) removeWindowChannel(window->channel.ufnbr);
    if (terminalKind() == CONSOLE_DATA_ONLY) showConsoleByText();
}

void screenOpenHandler(const RemoteArgs& args) {
    WindowChannel record;
    if (!args.hasData(0) || deserializeRecord(args.data(0), args.dataLength(0), record) != 0) {
        sendClientMessage(SCREEN_OPEN_RET, {remoteNull()});
        return;
    }
    ClientWindow opened;
    opened.channel = record;
    std::string border;
    bool hasBorder = actionData(SCR_OPEN_WINDOW, args, 4, border);
    ScreenAttribute attribute;
    bool hasAttribute = args.hasData(3) && deserializeRecord(args.data(3), args.dataLength(3), attribute) == 0;
    doScreenAction(&opened, SCR_OPEN_WINDOW, 0, 0, args.intValue(2), 0, hasAttribute ? &attribute : nullptr,
                   hasBorder ? &border : nullptr, 0);
    ClientWindow* stored = storeWindowChannel(opened.channel);
    stored->saved = std::move(opened.saved);
    ScreenWindowSetup setup;
    setup.parent = args.intValue(1);
    stored->parent = setup.parent;
    setup.caption = args.hasData(5) ? args.text(5) : std::string();
    setup.flags = args.intValue(11);
    ScreenPosition cell;  // the window's FONTSIZE: width, then height
    if (args.hasData(13) && deserializeRecord(args.data(13), args.dataLength(13), cell) == 0) {
        setup.cellWidth = int(cell.row);
        setup.cellHeight = int(cell.column);
    }
    setup.settingsName = args.hasData(15) ? args.text(15) : std::string();
    openScreenWindow(stored->channel, setup);
    if (s_current && s_current->graphical())
        showGraphicalBorder(stored->channel, hasAttribute ? &attribute : nullptr, hasBorder ? &border : nullptr);
    if (s_current && s_current->graphical() && args.hasData(6)) {
        // The window's background picture lies under its controls.
        WindowArea area = windowArea(stored->channel);
        setWindowBackground(stored->channel.ufnbr, area.top, area.left, area.rows, area.columns, args.text(6));
    }
    replyWindow(SCREEN_OPEN_RET, stored, nullptr);
}

void mainWindowHandler(const RemoteArgs& args) {
    removeWindowChannel(0);
    removeWindowChannel(CONSOLE_WINDOW_NUMBER);
    ClientWindow* window = receiveWindowChannel(args.data(9), args.dataLength(9));
    MainWindowRequestView request;
    request.topRow = args.intValue(0);
    request.leftColumn = args.intValue(1);
    request.rows = args.intValue(2);
    request.columns = args.intValue(3);
    request.title = args.hasData(4) ? args.text(4) : std::string();
    request.buttonRows = args.intValue(5);
    request.cellHeight = args.intValue(6);
    request.cellWidth = args.intValue(7);
    request.placementFlags = args.intValue(8);
    request.guiMode = args.intValue(10);
    request.settingsName = args.hasData(11) ? args.text(11) : std::string();
    setupMainWindow(window, request);
    replyWindow(MAINWINDOW_RET, window, nullptr);
}

void screenChainHandler(const RemoteArgs& args) { newScreenChain(args.intValue(0)); }
void screenSwitchHandler(const RemoteArgs& args) { switchScreenChain(args.intValue(0)); }
void screenClearHandler(const RemoteArgs& args) { clearScreenChain(args.intValue(0)); }

void saveScreenHandler(const RemoteArgs& args) {
    sendClientMessage(SAVE_SCREEN_RET, {remoteInt(saveScreenNumber(args.intValue(0)))});
}
void restoreScreenHandler(const RemoteArgs& args) { restoreScreenNumber(args.intValue(0), args.intValue(1)); }
void deleteScreenHandler(const RemoteArgs& args) { deleteScreenNumber(args.intValue(0)); }

void readScreenHandler(const RemoteArgs& args) {
    ScreenPosition position;
    if (args.hasData(1) && deserializeRecord(args.data(1), args.dataLength(1), position) != 0) position = ScreenPosition();
    int32_t length = std::clamp(args.intValue(2), 0, 250 * 250);
    int32_t capacity = std::max(args.intValue(3), 0);
    std::string text;
    TextGrid* g = grid();
    if (g) {
        ClientWindow* window = findWindowChannel(args.intValue(0));
        WindowChannel channel;
        if (window) channel = window->channel;
        int lineEnd = 0;
        int index = resolvePrintPosition(channel, position.row, position.column, &lineEnd);
        for (int i = 0; i < std::min(length, capacity) && index + i < g->cellCount(); ++i) text += char(g->charAt(index + i));
    }
    auto block = newSerializeBufferFromText(text.data(), int32_t(text.size()));
    sendClientMessage(READ_SCREEN_RET, {remoteBuffer(block.get())});
}

// IS_MARKED_LINE_CALL: window number and row; a row is marked when the
// character in the window's last column is a zero byte.
void isMarkedLineHandler(const RemoteArgs& args) {
    int32_t marked = 0;
    TextGrid* g = grid();
    if (g) {
        ClientWindow* window = findWindowChannel(args.intValue(0));
        WindowChannel channel;
        if (window) channel = window->channel;
        WindowArea area = windowArea(channel);
        int row = args.intValue(1);
        int lineEnd = 0;
        if (row >= 0 && row < area.rows && area.columns > 0) {
            int index = resolvePrintPosition(channel, float(row), float(area.columns - 1), &lineEnd);
            if (index < g->cellCount()) marked = g->charAt(index) == 0 ? 1 : 0;
        }
    }
    sendClientMessage(IS_MARKED_LINE_RET, {remoteInt(marked)});
}

// FILE(ch,"WINDOW_RECT"|"USABLE_RECT"|"FONTSIZE"): item 1 the window's outer
// rectangle, 2 its client rectangle, 3 the cell height and width. Frames
// (the main frame, a window's own frame) answer their screen rectangle and
// client size; other windows their place in their parent (a tab page's
// window fills its page) and their size in the cells of the grid they
// show on: the text window's in character mode, the window's grid in a
// graphical chain.
void windowInfoHandler(const RemoteArgs& args) {
    int32_t number = args.intValue(0), item = args.intValue(1);
    double values[4] = {};
    int count = item == 3 ? 2 : 4;
    int cellWidth = 0, cellHeight = 0;
    port().cellSize(cellWidth, cellHeight);
    ClientWindow* window = findWindowChannel(number);
    const bool graphical = s_current && s_current->graphical();
    if (graphical) {
        if (const SizerLayout* sizer = windowSizer(number)) {
            cellWidth = sizer->cellWidth();
            cellHeight = sizer->cellHeight();
        }
    }
    const AlternateFrame* own = graphical ? findAlternateFrame(number) : nullptr;
    if (item == 3) {
        values[0] = cellHeight;
        values[1] = cellWidth;
    } else if (item == 1 || item == 2) {
        if (number == 0 || !window || own) {
            int x = 0, y = 0, w = 0, h = 0;
            if (own)
                port().alternateFrameRect(*own, item == 2, x, y, w, h);
            else
                port().frameRect(item == 2, x, y, w, h);
            values[0] = item == 2 ? 0 : x;
            values[1] = item == 2 ? 0 : y;
            values[2] = w;
            values[3] = h;
        } else if (graphical && findTabContainer(number)) {
            WindowArea area = windowArea(window->channel);
            values[2] = area.columns * cellWidth;
            values[3] = area.rows * cellHeight;
        } else {
            const WindowChannel& c = window->channel;
            WindowArea area = windowArea(c);
            int border = (c.frameFlags & 1) ? 1 : 0;
            int extra = item == 1 ? border : 0;
            values[0] = (toCell(c.startColumn, 250) - extra) * cellWidth;
            values[1] = (toCell(c.startRow, 250) - extra) * cellHeight;
            values[2] = (area.columns + 2 * extra + (item == 1 && (c.frameFlags & 4) ? 1 : 0)) * cellWidth;
            values[3] = (area.rows + 2 * extra + (item == 1 && (c.frameFlags & 8) ? 1 : 0)) * cellHeight;
        }
    } else {
        sendClientMessage(GET_WINDOW_INFO_RET, {remoteNull()});
        return;
    }
    auto block = newDoubleArrayBuffer(values, count);
    sendClientMessage(GET_WINDOW_INFO_RET, {remoteBuffer(block.get())});
}

void freezeHandler(const RemoteArgs&) { port().freeze(true); }
void thawHandler(const RemoteArgs&) { port().freeze(false); }

void screenTitleHandler(const RemoteArgs& args) { port().setTitle(args.text(0)); }

namespace {
// The window font lookup of GET_ENV_OPEN: every character window shows the
// terminal font.
bool terminalWindowFont(int32_t number, int, FontFlags& flags, std::string& faceName) {
    if (!findWindowChannel(number) || !grid()) return false;
    flags = terminalFontFlags();
    faceName = flags.fontId ? getFontName(flags.fontId) : std::string();
    return true;
}
}  // namespace

}  // namespace lmclient
