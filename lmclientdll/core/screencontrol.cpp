// The field-control records and their life on the screen (screencontrol.h).
#include "screencontrol.h"

#include "component.h"

#include "multicell.h"

#include "keyboard.h"
#include "screen.h"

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

void controlClicked(ScreenControl* control, bool checked) {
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
        addKeyboardEvent(CONTROL_CLICK_KEY, control);
        return;
    }
    addKeyboardEvent(CONTROL_LEFT_CLICK, control);
}

void refreshLineDrawControls(int32_t window, const TextGrid& grid, int top, int left, int bottom, int right) {
    for (auto& c : s_controls)
        if (c->window == window && c->controlType == LMCT_LINEDRAW) c->used = false;
    bottom = std::min(bottom, grid.rows() - 1);
    right = std::min(right, grid.columns() - 1);
    auto isLineDraw = [](uint8_t c) { return c >= LINE_DRAW_FIRST && c <= LINE_DRAW_LAST; };
    for (int row = std::max(top, 0); row <= bottom; ++row) {
        for (int column = std::max(left, 0); column <= right;) {
            if (!isLineDraw(grid.getChar(row, column))) {
                ++column;
                continue;
            }
            int end = column;
            while (end <= right && isLineDraw(grid.getChar(row, end))) ++end;
            std::string run = grid.copyRow(row, column, end - column);
            ScreenControl* c = buildFieldControl(window, LMCT_LINEDRAW, row, column, end - column, 1);
            if (c->text != run || !(c->attribute == grid.getAttribute(row, column))) {
                c->text = run;
                c->attribute = grid.getAttribute(row, column);
                updateControl(*c);
            }
            column = end;
        }
    }
    destroyWhere([&](const ScreenControl& c) { return c.window == window && c.controlType == LMCT_LINEDRAW && !c.used; });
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
            text += g_controlPort && g_controlPort->nativeValue(*c, own) ? own : c->text;
            text += "]";
        }
        if (c->controlType == LMCT_CHECKBOX || c->controlType == LMCT_RADIO)
            text += dataChecked(c->text) ? " checked" : " unchecked";
        text += "\n";
    }
    return text;
}

}  // namespace lmclient
