// The field-control records and their life on the screen (screencontrol.h).
#include "screencontrol.h"

#include "buttonrow.h"
#include "component.h"
#include "handlers.h"
#include "multicell.h"
#include "term.h"
#include "termport.h"

#include "keyboard.h"
#include "screen.h"
#include "session.h"

#include <algorithm>
#include <cstdio>

namespace lmclient {

ControlPort* g_controlPort = nullptr;

namespace {

std::vector<std::unique_ptr<ScreenControl>> s_controls;

bool overlaps(const ScreenControl& c, int top, int left, int bottom, int right) {
    return c.row <= bottom && c.row + c.height - 1 >= top && c.column <= right && c.column + c.width - 1 >= left;
}

void destroyWhere(const auto& condition) {
    for (auto it = s_controls.begin(); it != s_controls.end();) {
        if (condition(**it)) {
            if ((*it)->controlType == LMCT_COMPONENT) componentRemoved(**it);
            if (g_controlPort && (*it)->native) g_controlPort->destroy(**it);
            it = s_controls.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

const char* controlTypeName(int controlType) {
    switch (controlType) {
    case LMCT_LABEL: return "label";
    case LMCT_TEXT_DISPLAY: return "display";
    case LMCT_BUTTON: return "button";
    case LMCT_TEXT_INPUT: return "text";
    case LMCT_IMAGE: return "image";
    case LMCT_LINEDRAW: return "linedraw";
    case LMCT_RADIO: return "radio";
    case LMCT_CHECKBOX: return "checkbox";
    case LMCT_GRID: return "grid";
    case LMCT_LIST: return "list";
    case LMCT_COMBOBOX: return "combo";
    case LMCT_COMBOCHAR: return "combochar";
    case LMCT_SCREENWINDOW: return "background";
    case LMCT_COMPONENT: return "component";
    default: return "other";
    }
}

bool nativeControlsActive() {
    ScreenChain* chain = currentScreenChain();
    return g_controlPort != nullptr && chain != nullptr && (chain->configGuiMode & CONFIG_GUI_CONSOLE) != 0;
}

ScreenControl* buildFieldControl(int32_t window, int controlType, int row, int column, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (auto& c : s_controls) {
        if (c->controlType == controlType && c->row == row && c->column == column && c->width == width &&
            c->height == height) {
            c->window = window;
            c->used = true;
            c->printed = false;  // a field takes it over (printing marks it again)
            c->border = false;
            return c.get();
        }
    }
    const int bottom = row + height - 1, right = column + width - 1;
    destroyWhere([&](const ScreenControl& c) {
        return c.controlType != LMCT_SCREENWINDOW && overlaps(c, row, column, bottom, right);
    });
    auto control = std::make_unique<ScreenControl>();
    control->controlType = controlType;
    control->window = window;
    control->row = row, control->column = column, control->width = width, control->height = height;
    control->used = true;
    if (g_controlPort) g_controlPort->create(*control);
    s_controls.push_back(std::move(control));
    return s_controls.back().get();
}

void updateControl(ScreenControl& control) {
    if (g_controlPort && control.native) g_controlPort->update(control);
}

void moveFieldFocus(ScreenControl* target) {
    for (auto& c : s_controls) {
        bool focus = c.get() == target;
        if (c->focused == focus) continue;
        c->focused = focus;
        updateControl(*c);
    }
    // The field taking the input is scrolled into view (after the focus,
    // which the toolkit may follow with a scroll of its own).
    if (target && target->native && g_controlPort) g_controlPort->showInView(*target);
}

bool readControlText(const ScreenControl& control, std::string& text) {
    if (control.controlType != LMCT_TEXT_INPUT || !control.native || !g_controlPort) return false;
    return g_controlPort->textValue(control, text);
}

bool readControlSelection(ScreenControl& control, int datalen, int& cursor, int& anchor) {
    if (control.controlType != LMCT_TEXT_INPUT || !control.native || !g_controlPort) return false;
    int from = 0, to = 0, drag = -1;
    if (!g_controlPort->textSelection(control, from, to, drag)) return false;
    // A drag that went backwards ends at the selection's start.
    const bool backwards = to == drag && from != to;
    const int limit = std::max(datalen, 0);
    cursor = std::clamp(backwards ? from : to, 0, limit);
    anchor = from == to ? -1 : std::clamp(backwards ? to : from, 0, limit);
    if (anchor == cursor) anchor = -1;
    control.cursor = cursor;
    control.markFrom = anchor < 0 ? -1 : std::min(anchor, cursor);
    control.markTo = anchor < 0 ? -1 : std::max(anchor, cursor);
    return true;
}

int scrollStartToShow(int v, int c, int p, int s) {
    if (p < v) return std::min(std::max(p, p + s - c), v);
    if (v < p + s - c) return std::max(std::min(p, p + s - c), v);
    return v;
}

void removeControlsInArea(int top, int left, int bottom, int right) {
    destroyWhere([&](const ScreenControl& c) {
        return c.controlType != LMCT_SCREENWINDOW && overlaps(c, top, left, bottom, right);
    });
}

int setWindowBackground(int32_t window, int top, int left, int rows, int columns, const std::string& specification) {
    destroyWhere([&](const ScreenControl& c) { return c.controlType == LMCT_SCREENWINDOW && c.window == window; });
    if (specification.empty() || rows <= 0 || columns <= 0) return 0;
    auto control = std::make_unique<ScreenControl>();
    control->controlType = LMCT_SCREENWINDOW;
    control->window = window;
    control->row = top, control->column = left, control->width = columns, control->height = rows;
    control->text = specification;
    control->protectedField = true;
    control->shown = true;
    if (ClientWindow* record = findWindowChannel(window)) control->attribute = windowCellAttribute(record->channel);
    // First in the list: the window's controls are made after it and stand above it.
    s_controls.insert(s_controls.begin(), std::move(control));
    ScreenControl& c = *s_controls.front();
    if (!g_controlPort) return 0;
    g_controlPort->create(c);
    return g_controlPort->loadPicture(c, specification);
}

void removeWindowControls(int32_t window) {
    destroyWhere([&](const ScreenControl& c) { return c.window == window; });
}

void removeAllControls() {
    destroyWhere([](const ScreenControl&) { return true; });
}

const std::vector<std::unique_ptr<ScreenControl>>& screenControls() { return s_controls; }

void setCheckMark(std::string& data, int capacity, bool checked) {
    bool marked = !data.empty() && data[0] == '^';
    if (marked && !checked) {
        data.erase(0, 1);
    } else if (!marked && checked) {
        data.insert(data.begin(), '^');
        if (capacity > 0 && int(data.size()) > capacity) data.resize(size_t(capacity));
    }
}

bool dataChecked(const std::string& data) { return !data.empty() && data[0] == '^'; }

std::string checkCaption(const std::string& data) { return dataChecked(data) ? data.substr(1) : data; }

void controlClicked(ScreenControl* control, bool checked, int32_t cursor) {
    if (!control) return;
    if (control->controlType == LMCT_CHECKBOX || control->controlType == LMCT_RADIO) {
        if (control->controlType == LMCT_RADIO && checked) {
            // One button of a window's group is checked.
            for (auto& other : s_controls)
                if (other.get() != control && other->controlType == LMCT_RADIO && other->window == control->window &&
                    dataChecked(other->text)) {
                    setCheckMark(other->text, other->datalen, false);
                    updateControl(*other);
                }
        }
        setCheckMark(control->text, control->datalen, checked);
        int number = 0;
        addKeyboardEvent(isFunctionKeyCode(control->clickKey, &number) ? control->clickKey : CONTROL_CLICK_KEY, control);
        return;
    }
    // A button or a label with a key gives the program its key.
    if (control->clickKey != 0 && (control->controlType == LMCT_BUTTON || control->controlType == LMCT_LABEL)) {
        addKeyboardEvent(control->clickKey, control);
        return;
    }
    addKeyboardEvent(CONTROL_LEFT_CLICK, control, cursor);
}

bool isAlwaysEnabled(const ScreenControl& c) {
    switch (c.controlType) {
    case LMCT_LABEL:
    case LMCT_IMAGE:
    case LMCT_LINEDRAW:
    case LMCT_SCREENWINDOW:
    case LMCT_TABPAGEWINDOW:
    case LMCT_TABCONTAINER: return true;
    case LMCT_TEXT_DISPLAY: return !c.protectedField;
    default: return false;
    }
}

void refreshControlState(ScreenControl& c) {
    c.active = !c.protectedField;
    c.enabled = !c.protectedField || isAlwaysEnabled(c);
}

void prepareControlStates() {
    if (!nativeControlsActive()) return;
    for (auto& c : s_controls) {
        c->active = false;
        c->enabled = (!c->protectedField && c->clickKey != 0) || isAlwaysEnabled(*c);
    }
}

void applyControlStates() {
    if (!nativeControlsActive()) return;
    for (auto& c : s_controls) {
        if (c->enabled == c->shownEnabled) continue;
        c->shownEnabled = c->enabled;
        updateControl(*c);
    }
}

namespace {

// Character classes of label splitting.
enum LabelClass { LC_TEXT = 0, LC_LINE = 1, LC_BLANK = 2, LC_UNDERSCORE = 3, LC_MARK_5 = 4, LC_MARK_6 = 5 };

bool blankLike(int c) { return c == LC_BLANK || c == LC_MARK_5 || c == LC_MARK_6; }

int minSpaces() { return g_client.fieldsConfig.switches[FCS_FIELDBREAK_SPACES]; }

// The class of a character by itself (a blank is a blank run's whenever
// MIN_SPACES is set).
int baseClass(uint8_t ch) {
    if (ch >= LINE_DRAW_FIRST && ch <= LINE_DRAW_LAST) return LC_LINE;
    if (ch == ' ' && minSpaces() != 0) return LC_BLANK;
    if (ch == '_' && g_client.fieldsConfig.switches[FCS_FIELDBREAK_UNDERSCORE] != 0) return LC_UNDERSCORE;
    if (ch == 5) return LC_MARK_5;
    if (ch == 6) return LC_MARK_6;
    return LC_TEXT;
}

// The class of the character at a position within a run: a blank after
// text breaks it only when MIN_SPACES blanks stand together.
int classAt(const std::string& data, size_t at, bool afterBlank) {
    const int spaces = minSpaces();
    if (data[at] != ' ' || spaces == 0) return baseClass(uint8_t(data[at]));
    if (afterBlank || spaces < 2) return LC_BLANK;
    for (size_t k = 1; k < size_t(spaces) && at + k < data.size(); ++k)
        if (data[at + k] != ' ') return LC_TEXT;
    return LC_BLANK;
}

}  // namespace

std::string LabelPiece::text(const std::string& data) const {
    if (fill == 1) return std::string(size_t(4 * length), '_');
    if (fill == 2) return std::string(size_t(4 * length), ' ');
    return data.substr(size_t(offset), size_t(length));
}

std::vector<LabelPiece> splitLabelText(const std::string& data, int width, int height, int recordType) {
    std::vector<LabelPiece> pieces;
    const int n = int(data.size());
    width = std::max(width, 1);
    height = std::max(height, 1);
    const bool leftColons = g_client.fieldsConfig.switches[FCS_OPTION_39] != 0;
    for (int i = 0; i < n;) {
        const int row = std::min(i / width, height - 1), column = i - row * width;
        const int h = baseClass(uint8_t(data[size_t(i)]));
        bool overflowing = false;
        int j = i + 1;
        for (; j < n; ++j) {
            if (!overflowing && j >= (row + 1) * width) {
                // Past the record's last row the run takes the rest.
                if (row + 1 != height) break;
                overflowing = true;
            }
            if (overflowing) continue;
            const int k = classAt(data, size_t(j), blankLike(h));
            if (k != h && !(blankLike(k) && blankLike(h))) break;
        }
        LabelPiece piece;
        piece.row = row, piece.column = column, piece.offset = i, piece.length = j - i;
        piece.width = std::min(width - column, j - i);
        piece.fill = blankLike(h) ? 2 : h == LC_UNDERSCORE ? 1 : 0;
        piece.controlType = h == LC_LINE && !overflowing ? LMCT_LINEDRAW : LMCT_LABEL;
        if (piece.fill == 0 || overflowing) {
            // A trailing colon stands against the text after it.
            if ((data[size_t(j - 1)] == ':' && !leftColons) || (j < n && data[size_t(j)] == 6)) piece.style = 0x200;
            if (j >= n && pieces.empty() && piece.controlType == recordType) {
                // Not cut: the record keeps its own place and style.
                piece.offset = 0, piece.length = n, piece.row = 0, piece.column = 0, piece.width = width;
                piece.style = 0;
                piece.whole = true;
                piece.autoSize = recordType == LMCT_LABEL;
                pieces.push_back(piece);
                return pieces;
            }
        }
        piece.autoSize = piece.fill == 0 && piece.controlType == LMCT_LABEL;
        pieces.push_back(piece);
        i = j;
    }
    return pieces;
}

namespace {

// One piece of a text on its control (made or reused), showing what changed.
ScreenControl* showPiece(int32_t window, const LabelPiece& piece, int row, int column, int width,
                         const std::string& data, const ScreenAttribute& attribute, bool printed) {
    ScreenControl* c = buildFieldControl(window, piece.controlType, row, column, width, 1);
    c->printed = printed;
    c->rightAligned = piece.style == 0x200;
    std::string text = piece.text(data);
    if (c->text != text || !(c->attribute == attribute) || !c->shown) {
        c->text = std::move(text);
        c->attribute = attribute;
        c->shownAttribute = attribute;
        c->shown = true;
        updateControl(*c);
    }
    return c;
}

}  // namespace

ScreenControl* buildLabelControls(int32_t window, int row, int column, int width, const std::string& data,
                                  const ScreenAttribute& attribute, int32_t clickKey, bool printed) {
    width = std::max(width, 1);
    const int right = column + width - 1;
    // What stood on these cells and is no piece of the new text goes.
    // (A window's background picture stays under it.)
    for (auto& c : s_controls)
        if (c->window == window && c->controlType != LMCT_SCREENWINDOW && overlaps(*c, row, column, row, right))
            c->used = false;
    ScreenControl* first = nullptr;
    for (const LabelPiece& piece : splitLabelText(data, width, 1)) {
        if (piece.fill == 2) continue;  // blanks need no control
        ScreenControl* c = showPiece(window, piece, row, column + piece.column, piece.whole ? width : piece.width, data,
                                     attribute, printed);
        c->clickKey = clickKey;
        if (!first) first = c;
    }
    destroyWhere([&](const ScreenControl& c) {
        return c.window == window && c.controlType != LMCT_SCREENWINDOW && !c.used && overlaps(c, row, column, row, right);
    });
    return first;
}

void refreshPrintedControls(int32_t window, const TextGrid& grid, int top, int left, int bottom, int right) {
    for (auto& c : s_controls)
        if (c->window == window && c->printed) c->used = false;
    bottom = std::min(bottom, grid.rows() - 1);
    right = std::min(right, grid.columns() - 1);
    top = std::max(top, 0), left = std::max(left, 0);
    // A field's control stands over older text in its cells (fields of GUI
    // mode leave the cells as they are): the printed text yields to it.
    auto underField = [&](int row, int column, int width) {
        return std::any_of(s_controls.begin(), s_controls.end(), [&](const auto& c) {
            return c->window == window && !c->printed && c->controlType != LMCT_SCREENWINDOW &&
                   overlaps(*c, row, column, row, column + width - 1);
        });
    };
    for (int row = top; row <= bottom && left <= right; ++row) {
        std::string cells = grid.copyRow(row, left, right - left + 1);
        std::replace(cells.begin(), cells.end(), '\0', ' ');  // zero bytes show as blanks
        cells.erase(cells.find_last_not_of(' ') + 1);
        // Each run takes the attribute of its first cell.
        for (const LabelPiece& piece : splitLabelText(cells, int(cells.size()), 1)) {
            const int column = left + piece.column, width = piece.whole ? int(cells.size()) : piece.width;
            if (piece.fill == 2 || underField(row, column, width)) continue;
            showPiece(window, piece, row, column, width, cells, grid.getAttribute(row, column), true);
        }
    }
    destroyWhere([&](const ScreenControl& c) { return c.window == window && c.printed && !c.used; });
}

void showWindowBorder(int32_t window, int top, int left, const std::vector<std::string>& rows,
                      const ScreenAttribute& attribute) {
    for (auto& c : s_controls)
        if (c->window == window && c->border) c->used = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string cells = rows[r];
        std::replace(cells.begin(), cells.end(), '\0', ' ');
        cells.erase(cells.find_last_not_of(' ') + 1);
        for (const LabelPiece& piece : splitLabelText(cells, int(cells.size()), 1)) {
            // The cells between the sides need no control, whatever FIELDBREAK says.
            const std::string part = cells.substr(size_t(piece.offset), size_t(piece.length));
            if (piece.fill == 2 || part.find_first_not_of(' ') == std::string::npos) continue;
            const int width = piece.whole ? int(cells.size()) : piece.width;
            ScreenControl* c = showPiece(window, piece, top + int(r), left + piece.column, width, cells, attribute, false);
            c->border = true;
        }
    }
    destroyWhere([&](const ScreenControl& c) { return c.window == window && c.border && !c.used; });
}

int fieldsPrintLine(int32_t windowNumber, const std::string& text, int mode) {
    ClientWindow* window = findWindowChannel(windowNumber);
    ScreenChain* chain = currentScreenChain();
    TextGrid* grid = chain ? chain->textWin.get() : nullptr;
    if (!window || !grid) return -1;
    if (mode < 2 || mode > 4) {
        // The runtime sends 2, 3 or 4; anything else is a damaged message.
        clientLog(2, "FIELDSPRINTLN with the unknown scroll mode %d is ignored.", mode);
        return -1;
    }
    const WindowArea area = windowArea(window->channel);
    const int columns = std::max(area.columns, 1);
    const int length = int(text.size());
    const int rows = length == 0 ? 0 : (length - 1) / columns + 1;
    auto scroll = [&](int times) {
        for (int k = 0; k < times; ++k) doScreenAction(window, SCR_SCROLL_UP, 0, 0, 0, 0, nullptr, nullptr, 0);
    };
    if (mode == 3) scroll(rows - 1);
    if (mode == 4) scroll(rows);
    // The text's last rows that the window holds, padded with blanks.
    const int shown = std::min(rows, area.rows);
    std::string cells = text.substr(size_t(rows - shown) * size_t(columns));
    cells.resize(size_t(shown) * size_t(columns), ' ');
    const ScreenAttribute attribute = windowCellAttribute(window->channel);
    for (int r = 0; r < shown; ++r) {
        const int row = area.top + area.rows - shown + r;
        if (row < 0 || row >= grid->rows()) continue;
        const int count = std::min(columns, grid->columns() - area.left);
        if (count <= 0) break;
        grid->writeCells(row, area.left, count, reinterpret_cast<const uint8_t*>(cells.data()) + size_t(r) * size_t(columns),
                         attribute, 0);
    }
    if (window->channel.ufnbr != 0 && window->channel.ufnbr != CONSOLE_WINDOW_NUMBER && nativeControlsActive())
        refreshPrintedControls(window->channel.ufnbr, *grid, area.top, area.left, area.bottom(), area.right());
    if (mode == 3) scroll(1);
    return 0;
}

void fieldsPrintLineHandler(const RemoteArgs& args) {
    std::string text;
    if (args.hasData(1)) text.assign(reinterpret_cast<const char*>(args.data(1)), size_t(args.dataLength(1)));
    fieldsPrintLine(args.intValue(0), text, args.intValue(2));
}

ScreenControl* lastEventControl() {
    KeyboardEvent event = getKeyboardEvent();
    if (!event.hasSource || !event.control) return nullptr;
    for (auto& c : s_controls)
        if (c.get() == event.control) return c.get();
    return nullptr;
}

std::string dumpWindowsText(int width, int height, int& lines) {
    lines = 0;
    if (width <= 0 || height <= 0) return {};
    std::vector<const ScreenControl*> records;
    for (auto& c : s_controls)
        if (c->controlType != LMCT_LINEDRAW && c->controlType != LMCT_SCREENWINDOW) records.push_back(c.get());
    auto linear = [&](const ScreenControl* c) { return c->row * width + c->column; };
    std::stable_sort(records.begin(), records.end(),
                     [&](const ScreenControl* a, const ScreenControl* b) { return linear(a) < linear(b); });
    std::string out;
    const size_t size = size_t(width) * size_t(height + 1);
    for (int32_t window = 0; window <= 999; ++window) {
        std::string buffer(size, ' ');
        size_t first = size, last = 0, end = 0;
        bool any = false;
        for (const ScreenControl* c : records) {
            if (c->window != window) continue;
            size_t at = size_t(std::max(linear(c), 0));
            if (any && at < end + 1) at = end + 1;
            if (at >= size) continue;
            std::string text = c->text.substr(0, std::min(c->text.size(), size - at));
            buffer.replace(at, text.size(), text);
            first = std::min(first, at);
            end = at + text.size();
            last = std::max(last, text.empty() ? at : end - 1);
            any = true;
        }
        if (!any) continue;
        std::string head = "WINDOW #" + std::to_string(window) + ":";
        head.resize(size_t(width), ' ');
        out += head;
        ++lines;
        for (size_t row = first / size_t(width); row <= last / size_t(width); ++row, ++lines)
            out += buffer.substr(row * size_t(width), size_t(width));
    }
    return out;
}

namespace {

// The main frame's button row in the dump: one "control rowbutton" line a
// button, its cells (row of the button row, column, length), its pixels from
// the frame's client origin and its label.
std::string rowButtonDumpText() {
    ScreenChain* chain = currentScreenChain();
    int x = 0, y = 0, width = 0, height = 0;
    if (!chain || !chain->buttonRow || !g_terminalPort || !g_terminalPort->frameRect(true, x, y, width, height))
        return {};
    MainAreaLayout layout = layoutMainArea(width, height);
    const std::vector<RowButton>& buttons = chain->buttonRow->buttons();
    std::string text;
    char line[160];
    for (size_t i = 0; i < buttons.size() && i < layout.buttons.size(); ++i) {
        const RowButton& b = buttons[i];
        const PixelRect& r = layout.buttons[i];
        std::snprintf(line, sizeof line, "control rowbutton window 0 cell %d %d %d 1 pixel %d %d %d %d focus 0 value [",
                      b.row, b.column, b.length, layout.buttonRow.x + r.x, layout.buttonRow.y + r.y, r.width, r.height);
        text += line + b.label + "]" + (b.disabled ? " disabled" : "") + "\n";
    }
    return text;
}

}  // namespace

std::string controlDumpText() {
    std::string text;
    char line[160];
    for (auto& c : s_controls) {
        int x = 0, y = 0, w = 0, h = 0;
        if (g_controlPort) g_controlPort->pixelRect(*c, x, y, w, h);
        std::snprintf(line, sizeof line, "control %s window %d cell %d %d %d %d pixel %d %d %d %d focus %d value [",
                      controlTypeName(c->controlType), int(c->window), c->row, c->column, c->width, c->height, x, y,
                      w, h, c->focused ? 1 : 0);
        text += line;
        MultiCellModel* table = g_controlPort ? g_controlPort->multiCell(*c) : nullptr;
        if (table) {
            // A grid or list shows its first row, its row count and where its cursor is.
            for (int k = 0; table->displayRowCount() > 0 && k < table->displayColCount(); ++k)
                text += (k ? "|" : "") + table->displayCellText(0, k);
            int columns = std::max(table->displayColCount(), 1);
            std::snprintf(line, sizeof line, "; rows %d; cursor %lld %lld]", table->displayRowCount(),
                          (long long)(table->cursorPosition() / columns), (long long)(table->cursorPosition() % columns));
            text += line;
        } else {
            std::string own;
            const std::string& shown = g_controlPort && g_controlPort->nativeValue(*c, own) ? own : c->text;
            // One line a control: a multi-line text's breaks show as \n.
            for (char ch : shown) text += ch == '\n' ? std::string("\\n") : std::string(1, ch);
            text += "]";
        }
        if (c->controlType == LMCT_CHECKBOX || c->controlType == LMCT_RADIO)
            text += dataChecked(c->text) ? " checked" : " unchecked";
        if (!c->shownEnabled) text += " disabled";
        // Where it shows on the display (a window in a frame of its own
        // lies elsewhere than the main frame).
        int sx = 0, sy = 0;
        if (g_controlPort && g_controlPort->screenOrigin(*c, sx, sy)) {
            std::snprintf(line, sizeof line, " screen %d %d", sx, sy);
            text += line;
        }
        text += "\n";
    }
    text += rowButtonDumpText();
    return text;
}

}  // namespace lmclient
