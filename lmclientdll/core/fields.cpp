// FIELDS_CALL (fields.h): parse, bind, show, input over the fields, convert.
#include "fields.h"
#include "component.h"
#include "dllscreen.h"

#include "buttonrow.h"
#include "fieldformat.h"
#include "fieldhelp.h"
#include "fieldin.h"
#include "fieldview.h"
#include "gridkeys.h"
#include "keyboard.h"
#include "multicell.h"
#include "msgids.h"
#include "numtext.h"
#include "screen.h"
#include "screencontrol.h"
#include "session.h"
#include "term.h"
#include "testevents.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace lmclient {

namespace {

constexpr uint32_t FIELD_NO_INPUT = 0x1;
constexpr uint32_t FIELD_ATTRIBUTE_GIVEN = 0x2;
constexpr uint32_t FIELD_CONVERTED = 0x4;
constexpr uint32_t FIELD_PROTECTED = 0x8;
constexpr uint32_t FIELD_TAB_STOP = 0x400;
constexpr uint32_t FIELD_EXIT = 0x1000;
constexpr uint32_t FIELD_LABEL = 0x100000;
constexpr uint32_t ATTRIBUTE_TEXT_CONTROL = 0x100;
// The system selection colours (foreground and background system colours).
constexpr uint32_t ATTRIBUTE_SELECTION_COLOURS = 0x3400;
// A field that is never highlighted while current.
constexpr uint32_t FIELD_NO_HIGHLIGHT = 0x800;
constexpr uint32_t TYPE_ALIGN = 0x3;
constexpr uint32_t TYPE_RIGHT = 0x2;
constexpr uint32_t TYPE_ZERO_FILL = 0x4;
constexpr uint32_t TYPE_NO_ROUNDING = 0x8;
constexpr uint32_t TYPE_B_PART = 0x1000, TYPE_T_PART = 0x2000;
constexpr uint32_t TYPE_RADIO = 0x40, TYPE_CHECK = 0x80;
constexpr uint32_t TYPE_PICTURE = 0x20;
constexpr uint32_t TYPE_GRID = 0x400, TYPE_LIST = 0x200, TYPE_COMBO = 0x100, TYPE_COMPONENT = 0x10000;
// The kinds of field that character mode cannot show: PICTURE, COMBO, LIST,
// GRID, SEARCH and FILTER (RADIO and CHECK below).
constexpr uint32_t TYPE_CONTROL_KINDS = 0x20 | 0x100 | 0x200 | 0x400 | 0x8000 | 0x20000;
constexpr uint32_t TYPE_TEXT = 0x40000;
constexpr uint32_t FIELD_ENTER_CRLF = 0x4000000;
constexpr uint32_t FIELD_NO_WRAP = 0x40000000;

std::string trimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}
std::string trimLeft(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool isRaw(const FieldSlot& f) {
    return f.controlType == LMCT_LABEL || (!f.spec.fieldData.empty() && f.spec.format != 'P');
}

// Grid and list fields carry whole arrays: the table of their control.
bool isTableField(const cfld& spec) { return (spec.typeFlags & (TYPE_GRID | TYPE_LIST)) != 0; }
bool isComboField(const cfld& spec) { return (spec.typeFlags & TYPE_COMBO) != 0; }
// A combo box with a list part takes its items as arrays.
bool isComboList(const cfld& spec) { return isComboField(spec) && spec.gridOp != 0; }
// A component field takes its name, property and event arrays.
bool isComponentField(const cfld& spec) { return (spec.typeFlags & TYPE_COMPONENT) != 0; }
bool takesArrays(const cfld& spec) { return isTableField(spec) || isComboList(spec) || isComponentField(spec); }
bool isTableSlot(const FieldSlot& f) { return isTableField(f.spec); }

MultiCellModel* tableOf(const FieldSlot& f) {
    return f.control && g_controlPort ? g_controlPort->multiCell(*f.control) : nullptr;
}

// The part of the field that the table's transfers read: its arrays, use
// and read mode.
MultiDataField tableTransfer(const FieldSlot& f, std::vector<ClientOperand>& values) {
    MultiDataField m;
    m.flags = f.spec.attrFlags;
    m.use = uint32_t(f.spec.gridOp);
    m.readMode = uint32_t(f.spec.gridSel);
    m.attribute = f.spec.attribute;
    for (int arg : f.dataArgs) m.arrays.push_back(values[size_t(arg)].value.get());
    if (f.rangeStartArg >= 0) m.rangeStarts = values[size_t(f.rangeStartArg)].value.get();
    if (f.rangeEndArg >= 0) m.rangeEnds = values[size_t(f.rangeEndArg)].value.get();
    return m;
}

// The number of a field's hot key, as a click on its control gives it (a
// function key's number); 0 without one.
int32_t hotKeyNumber(const cfld& spec) {
    int number = 0;
    return spec.hotKey > 0 && isFunctionKeyCode(spec.hotKey, &number) ? number : 0;
}

int numberKind(const cfld& spec) { return (spec.typeFlags & TYPE_ZERO_FILL) ? FORM_NZ : FORM_N; }

// The text a field's control shows: the field text without the blanks
// that only pad it (labels keep their leading blanks: they align them).
std::string controlText(const FieldSlot& f) {
    std::string text = trimRight(f.text);
    // A multi-line text keeps its leading blanks: they are part of its lines.
    if (f.controlType == LMCT_CHECKBOX || f.controlType == LMCT_RADIO || (f.spec.typeFlags & TYPE_TEXT)) return text;
    return f.controlType == LMCT_LABEL ? text : trimLeft(text);
}

// Where a field lies on the screen.
struct FieldPlace {
    int row = 0, column = 0;
};
FieldPlace placeOf(ClientWindow* window, const cfld& spec) {
    WindowArea area = window ? windowArea(window->channel) : WindowArea{0, 0, 24, 80};
    return {area.top + int(spec.row), area.left + int(spec.column)};
}

TextGrid* chainGrid() {
    ScreenChain* chain = currentScreenChain();
    return chain ? chain->textWin.get() : nullptr;
}

ScreenAttribute fieldAttribute(ClientWindow* window, const cfld& spec) {
    if (spec.attrFlags & FIELD_ATTRIBUTE_GIVEN) return spec.attribute;
    return window ? windowCellAttribute(window->channel) : normalAttribute();
}

// A multi-line text in character cells: its rows and columns hold its
// lines, broken at the line feeds and wrapped at the last column; in input
// the rows start low enough to keep the cursor's line in view.
void showTextCells(ClientWindow* window, TextGrid& grid, const FieldSlot& f, const FieldPlace& place, int cursor,
                   bool inInput, bool caret) {
    const int rows = std::max(int(f.spec.height), 1), columns = std::max(int(f.spec.width), 1);
    std::vector<std::string> lines(1);
    int cursorLine = 0, cursorColumn = 0;
    for (size_t k = 0; k <= f.text.size(); ++k) {
        if (int(k) == cursor) cursorLine = int(lines.size()) - 1, cursorColumn = int(lines.back().size());
        if (k == f.text.size()) break;
        const char c = f.text[k];
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        if (int(lines.back().size()) == columns) lines.emplace_back();
        lines.back().push_back(c == '\r' || c == '\t' ? ' ' : c);
    }
    // The cursor after the last column of a full line stands at the start of the next.
    if (cursorColumn >= columns) ++cursorLine, cursorColumn = 0;
    const int first = inInput ? std::max(cursorLine - rows + 1, 0) : 0;
    const ScreenAttribute attribute = fieldAttribute(window, f.spec);
    if (place.column >= grid.columns()) return;
    const int count = std::min(columns, grid.columns() - place.column);
    for (int r = 0; r < rows; ++r) {
        const int row = place.row + r;
        if (row < 0 || row >= grid.rows()) continue;
        std::string cells = size_t(first + r) < lines.size() ? lines[size_t(first + r)] : std::string();
        cells.resize(size_t(count), ' ');
        grid.writeCells(row, place.column, count, reinterpret_cast<const uint8_t*>(cells.data()), attribute, 0);
    }
    if (inInput) {
        grid.setCaretCell(std::clamp(place.row + cursorLine - first, 0, grid.rows() - 1),
                          place.column + std::clamp(cursorColumn, 0, std::max(count - 1, 0)));
        grid.showCaret(caret);
    }
}

// Shows a field's text: in its control, or in the character cells (in
// input with the caret at the cursor, or without a caret).
void showField(ClientWindow* window, FieldSlot& f, int cursor, bool inInput, bool caret = true) {
    if (f.control) {
        ScreenControl& c = *f.control;
        std::string text = inInput ? trimRight(f.text) : controlText(f);
        // A screen shown again leaves the controls that show the same as they are.
        if (c.shown && c.text == text && c.cursor == cursor && c.inInput == inInput && c.attribute == c.shownAttribute)
            return;
        c.text = std::move(text);
        c.cursor = cursor;
        c.inInput = inInput;
        if (!inInput) c.markFrom = c.markTo = -1;
        c.shownAttribute = c.attribute;
        c.shown = true;
        updateControl(c);
        return;
    }
    TextGrid* grid = chainGrid();
    if (!grid || f.controlType == LMCT_CHARACTER) return;
    FieldPlace place = placeOf(window, f.spec);
    if (f.spec.typeFlags & TYPE_TEXT) return showTextCells(window, *grid, f, place, cursor, inInput, caret);
    int width = std::max(int(f.spec.displayWidth), 1);
    std::string cells = f.text.substr(0, size_t(width));
    cells.resize(size_t(width), ' ');
    for (char& c : cells)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';  // a multi-line text's breaks are no glyphs
    if (place.row < 0 || place.row >= grid->rows() || place.column >= grid->columns()) return;
    int count = std::min(width, grid->columns() - place.column);
    grid->writeCells(place.row, place.column, count, reinterpret_cast<const uint8_t*>(cells.data()),
                     fieldAttribute(window, f.spec), 0);
    if (inInput) {
        grid->setCaretCell(place.row, place.column + std::clamp(cursor, 0, std::max(count - 1, 0)));
        grid->showCaret(caret);
    }
}

// The editor's view of the field in input.
class SlotView final : public FieldView {
public:
    SlotView(ClientWindow* window, FieldSlot& field, const ProgramValue* value = nullptr, bool tolerate = false,
             bool caret = true, std::function<void()> shown = {})
        : m_window(window), m_field(field), m_value(value), m_tolerate(tolerate), m_caret(caret),
          m_shown(std::move(shown)) {}
    void show(const EditField& e) override {
        m_field.text = e.data;
        // A control shows the marked text as its selection (typing replaces it).
        bool markChanged = false;
        if (ScreenControl* c = m_field.control) {
            const int from = e.marked() ? e.markStart() : -1, to = e.marked() ? e.markStop() : -1;
            markChanged = c->markFrom != from || c->markTo != to || c->overwrite != !e.insert;
            c->markFrom = from;
            c->markTo = to;
            c->overwrite = !e.insert;
        }
        showField(m_window, m_field, e.cursor, true, m_caret);
        if (markChanged) updateControl(*m_field.control);
        if (!m_field.control && m_field.controlType != LMCT_CHARACTER && !(m_field.spec.typeFlags & TYPE_TEXT)) {
            // Character cells show the marked text in the marked attribute.
            FieldPlace place = placeOf(m_window, m_field.spec);
            paintFieldMark(e, place.row, place.column, std::max(int(m_field.spec.displayWidth), 1), 0,
                           fieldAttribute(m_window, m_field.spec));
        }
        if (g_controlPort) g_controlPort->flush();
        if (m_shown) m_shown();
    }
    // The mouse button went up over the field's text control: what the user
    // did there with the mouse (the selection, a text dragged inside it)
    // becomes the field's text, cursor and mark.
    void readControlValue(EditField& e) override {
        ScreenControl* c = m_field.control;
        std::string value;
        if (!c || !readControlText(*c, value)) return;
        if (value.size() > size_t(std::max(e.datalen, 0))) value.resize(size_t(std::max(e.datalen, 0)));
        // A formatted field keeps its literals where they stand: only its selection is read.
        const bool formatted = e.format && e.format->formatted();
        if (!formatted && value != trimRight(e.text())) {
            e.setText(value);
            e.attrFlags |= FIELD_CHANGED;
        }
        int cursor = 0, anchor = -1;
        if (!readControlSelection(*c, e.datalen, cursor, anchor)) return;
        e.cursor = cursor;
        e.markAnchor = anchor;
        e.markEnd = anchor < 0 ? -1 : cursor;
    }
    int displayedLineOffset(const EditField&, int from, int lines) override {
        ScreenControl* c = m_field.control;
        return c && c->native && g_controlPort ? g_controlPort->displayedLineOffset(*c, from, lines) : -1;
    }
    bool grow(EditField&) override { return false; }
    void beep() override { doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0); }
    int showHelp(EditField& e) override {
        if (e.help && e.helpOnKeyOnly && m_field.control && popUpFieldHelp(*m_field.control, *e.help)) {
            e.helpShown = true;
            return 0;
        }
        FieldPlace place = placeOf(m_window, m_field.spec);
        return showHelpBeside(e, place.row, place.column, std::max(int(m_field.spec.displayWidth), 1));
    }
    // The grid or list at the served cell filters its rows or moves to the
    // nearest row of its sort column as the text is typed.
    int searchServedList(EditField& e) override {
        const cfld& spec = m_field.spec;
        ClientWindow* served = spec.targetWindow >= 0 ? findWindowChannel(spec.targetWindow) : m_window;
        WindowArea area = served ? windowArea(served->channel) : WindowArea{0, 0, 24, 80};
        const int row = area.top + int(spec.targetRow), column = area.left + int(spec.targetColumn);
        MultiCellModel* table = nullptr;
        for (auto& c : screenControls())
            if ((c->controlType == LMCT_GRID || c->controlType == LMCT_LIST) && c->row == row && c->column == column &&
                g_controlPort)
                table = g_controlPort->multiCell(*c);
        if (!table) return FIELD_NO_LIST_SERVED;
        std::string text = trimRight(e.text());
        if (spec.typeFlags & FIELD_TYPE_FILTER) {
            uint32_t kind = spec.gridOp >= int32_t(MD_FILTER_LEADING) ? uint32_t(spec.gridOp) : uint32_t(MD_FILTER_LEADING);
            table->applyFilter(text, spec.filterColumn, kind, spec.gridSel == int32_t(RM_CASE) ? RM_CASE : RM_NOCASE);
        } else {
            table->typeAheadSearch(text);
        }
        if (g_controlPort) g_controlPort->flush();
        int columns = std::max(table->displayColCount(), 1);
        signalTestEvent("list served %d rows cursor %lld", table->displayRowCount(),
                        (long long)(table->cursorPosition() / columns));
        return 0;
    }

    // The date picker of a date field (on entry, or Alt+Down): in a screen
    // of native controls the field shows the text the picker starts from
    // while it is open, and the chosen date once it closed.
    bool pickDate(EditField& e) override {
        if (!nativeControlsActive()) return FieldView::pickDate(e);
        show(e);
        const bool ran = FieldView::pickDate(e);
        show(e);
        return ran;
    }

    // The typed text is converted on a scratch copy of the field's element:
    // the program's value changes only when the field ends.
    int tryValue(const EditField& trial) override {
        if (!m_value) return 0;
        FieldSlot scratch = m_field;
        scratch.text = trial.data;
        scratch.element = 0;
        ProgramValue element;
        element.flags = m_value->flags & ProgramValue::STRING;
        element.maxLength = m_value->maxLength;
        if (element.isString())
            element.strings.assign(1, m_field.element < int64_t(m_value->strings.size())
                                          ? m_value->strings[size_t(m_field.element)]
                                          : std::string());
        else
            element.numbers.assign(1, m_field.element < int64_t(m_value->numbers.size())
                                          ? m_value->numbers[size_t(m_field.element)]
                                          : 0);
        return convertFieldData(scratch, element, m_tolerate);
    }

private:
    ClientWindow* m_window;
    FieldSlot& m_field;
    const ProgramValue* m_value;
    bool m_tolerate;
    bool m_caret;
    std::function<void()> m_shown;  // told after every show
};

// The field that reported its keys (DATACHG, KEYSTROKE) when it was the last
// one in input: the program shows it again and the typing goes on at its cursor.
struct ReportingField {
    bool valid = false;
    int32_t window = 0;
    int row = 0, column = 0, cursor = 0;
};
ReportingField s_lastReporting;

bool isCheckField(const FieldSlot& f) {
    return (f.controlType == LMCT_CHECKBOX || f.controlType == LMCT_RADIO) && f.control != nullptr;
}

// The input of a check box, radio button, button or (in SELECT mode) label:
// the toolkit changes a box's state and a click queues the control's key;
// keys only move on or end the input. In SELECT mode the arrows move on the
// screen and a character is a hot letter (256 + the character).
int checkFieldInput(int32_t wait, int32_t* exitCode, bool select = false) {
    for (;;) {
        int32_t key = keyboardRoutine(4, wait);
        if (key == KEY_INTERRUPTED) return FIELD_SHUTTING_DOWN;
        if (key == KEY_ATTENTION) return FIELD_BREAK;
        if (key == KEY_EXIT_LOOP) {
            *exitCode = EXIT_ENTER;
            return FIELD_DEBUGGER_BREAK;
        }
        if (key == KEY_NO_KEY) continue;
        if (select && key > ' ' && key < 256) {
            *exitCode = EXIT_SELECT_LETTER + key;
            return 0;
        }
        int32_t exit = controlKeyExit(key);
        if (select) {
            switch (exit) {
            case EXIT_UP: exit = EXIT_SELECT_UP; break;
            case EXIT_DOWN: exit = EXIT_SELECT_DOWN; break;
            case EXIT_LEFT: exit = EXIT_SELECT_LEFT; break;
            case EXIT_RIGHT: exit = EXIT_SELECT_RIGHT; break;
            default: break;
            }
        }
        if (exit >= 0) {
            *exitCode = exit;
            return 0;
        }
    }
}

// The input of a grid or list: the control moves its cursor and edits its
// cells itself; the keys it leaves to the keyboard move the table's cursor
// or end the field with their exit code.
int tableFieldInput(FieldSlot& f, MultiCellModel& table, int32_t wait, int32_t* exitCode) {
    const bool list = f.controlType == LMCT_LIST;
    const bool protect = (f.spec.attrFlags & FIELD_PROTECTED) != 0;
    for (;;) {
        int32_t key = keyboardRoutine(4, wait);
        if (key == KEY_INTERRUPTED) return FIELD_SHUTTING_DOWN;
        if (key == KEY_ATTENTION) return FIELD_BREAK;
        if (key == KEY_EXIT_LOOP) {
            *exitCode = EXIT_ENTER;
            return FIELD_DEBUGGER_BREAK;
        }
        if (key == KEY_NO_KEY) continue;
        GridKeyResult k = classifyGridKey(list, key, protect);
        if (k.kind != GridKeyResult::LEAVE) {
            if (k.beep) doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0);
            if (k.toggleRow) {
                table.toggleCursorRow();
                if (g_controlPort) g_controlPort->flush();
                signalTestEvent("input list selected %zu", table.selectedDisplayPositions().size());
            }
            continue;
        }
        GridMoveContext context;
        context.list = list;
        context.leave = (f.spec.attrFlags & MDF_LEAVE) != 0;
        context.control = k.control;
        context.shiftExtend = k.shiftExtend;
        context.pageRows = std::max(int(f.spec.height) - 1, 1);
        int32_t code = k.exitCode;
        int caret = 0;
        if (navigateGrid(table, context, &code, &caret)) {
            table.applyNextCell();
            if (g_controlPort) g_controlPort->flush();
            int columns = std::max(table.displayColCount(), 1);
            signalTestEvent("input grid cursor %lld %lld", (long long)(table.cursorPosition() / columns),
                            (long long)(table.cursorPosition() % columns));
            continue;
        }
        *exitCode = code;
        return 0;
    }
}

// The input of a combo box: the control edits and completes its text
// itself; the keys it leaves to the keyboard move on or end the input.
int comboFieldInput(FieldSlot& f, int32_t wait, int32_t* exitCode) {
    for (;;) {
        int32_t key = keyboardRoutine(4, wait);
        if (key == KEY_INTERRUPTED) return FIELD_SHUTTING_DOWN;
        if (key == KEY_ATTENTION) return FIELD_BREAK;
        if (key == KEY_EXIT_LOOP) {
            *exitCode = EXIT_ENTER;
            return FIELD_DEBUGGER_BREAK;
        }
        if (key == KEY_NO_KEY) continue;
        if (key == LMK_CTRL_Z && f.control) {
            // Escape in the open list: the box shows the entry's text again.
            updateControl(*f.control);
            continue;
        }
        int32_t exit = controlKeyExit(key);
        if (exit < 0) continue;
        std::string typed;
        if (g_controlPort && f.control && g_controlPort->nativeValue(*f.control, typed)) {
            typed.resize(size_t(std::max(f.spec.datalen, 0)), ' ');
            f.text = typed;
        }
        *exitCode = exit;
        return 0;
    }
}

// Labels and display texts are chosen from in SELECT mode and only shown
// otherwise.
bool isInputField(const FieldSlot& f, bool select = false) {
    if ((f.spec.attrFlags & FIELD_PROTECTED) || f.controlType == LMCT_CHARACTER) return false;
    if (f.controlType == LMCT_LABEL || f.controlType == LMCT_TEXT_DISPLAY) return select;
    return true;
}

int chooseControlType(const cfld& spec, int kind, bool select, bool gui) {
    if (!gui) return LMCT_NONE;
    if (spec.typeFlags & TYPE_GRID) return LMCT_GRID;
    if (spec.typeFlags & TYPE_LIST) return LMCT_LIST;
    if (spec.typeFlags & TYPE_COMBO) return LMCT_COMBOBOX;
    if (spec.typeFlags & TYPE_PICTURE) return LMCT_IMAGE;
    if (spec.typeFlags & TYPE_CHECK) return LMCT_CHECKBOX;
    if (spec.typeFlags & TYPE_RADIO) return LMCT_RADIO;
    // A multi-line text is a text control also when it is only shown.
    if ((kind == 1 || select || (spec.attrFlags & FIELD_LABEL)) && !(spec.typeFlags & TYPE_TEXT)) {
        if (spec.attribute.flags & ATTRIBUTE_TEXT_CONTROL) return kind == 1 ? LMCT_TEXT_DISPLAY : LMCT_TEXT_INPUT;
        bool bPart = (spec.typeFlags & TYPE_B_PART) != 0;
        bool noParts = !(spec.typeFlags & (TYPE_B_PART | TYPE_T_PART));
        if (spec.hotKey != 0 && (bPart || (noParts && g_client.fieldsConfig.switches[11] != 0))) return LMCT_BUTTON;
        return LMCT_LABEL;
    }
    return LMCT_TEXT_INPUT;
}

// Thousands separators typed into a number must group its whole part in
// threes ("1,234.5"); anything else ("1,2") is a typing slip that the
// number rules would silently read as another number.
bool groupingValid(const std::string& text) {
    const char thousands = g_numberSettings.thousandsChar, decimal = g_numberSettings.decimalChar;
    size_t end = text.find(decimal);
    if (end == std::string::npos) end = text.size();
    if (text.find(thousands, end) != std::string::npos) return false;
    size_t first = text.find(thousands);
    if (first == std::string::npos) return true;
    int digits = 0;
    for (size_t i = first + 1; i <= end; ++i) {
        if (i == end || text[i] == thousands) {
            if (digits != 3) return false;
            digits = 0;
        } else if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9';
}

}  // namespace

int formatFieldData(FieldSlot& f, const ProgramValue& value, int kind, bool tolerate) {
    if (f.controlType == LMCT_CHARACTER) return 0;
    const cfld& spec = f.spec;
    const int length = spec.datalen;
    std::string text;
    if (value.isString()) {
        text = f.element < int64_t(value.strings.size()) ? value.strings[size_t(f.element)] : std::string();
        if (spec.typeFlags & TYPE_ALIGN) {
            if (length > 1000) return FIELDS_TOO_LONG;
            if (isRaw(f)) {
                std::string body = trimLeft(trimRight(text));
                if (int(body.size()) > length) {
                    if (!tolerate) return FIELDS_TOO_LONG;
                    body.resize(size_t(length));
                }
                size_t pad = size_t(length) - body.size();
                text = std::string((spec.typeFlags & TYPE_RIGHT) ? pad : pad / 2, ' ') + body;
            } else {
                text = trimLeft(text);
            }
        }
        if (spec.format == 'F') {
            std::string merged;
            if (mergeFormatText(spec.fieldData, text, merged) != 0 && !tolerate) return FIELDS_TOO_LONG;
            text = merged;
        }
        if (int(text.size()) > length) {
            if (!tolerate) return FIELDS_TOO_LONG;
            text.resize(size_t(length));
        }
        if (kind == 3 && (spec.format == 'V' || spec.format == 'G')) text = trimRight(text);
    } else {
        double number = f.element < int64_t(value.numbers.size()) ? value.numbers[size_t(f.element)] : 0;
        char buffer[1100] = {};
        if (length <= 0 || length > 1020) return FIELDS_WRONG_TYPE;
        if (spec.format == 'P' || spec.format == 'D') {
            const int code = spec.format == 'P' ? FORM_PIC : FORM_DATE;
            if (!formatNumberText(code, spec.decimals, length, spec.fieldData, number, text))
                return kind == 3 ? FIELDS_NUMBER_TOO_BIG_INPUT : FIELDS_WRONG_TYPE;
        } else if (spec.format == 'F') {
            if (!formatFormatNumber(spec.fieldData, number, text))
                return kind == 3 ? FIELDS_NUMBER_TOO_BIG_INPUT : FIELDS_WRONG_TYPE;
        } else if (spec.format == 'N' || spec.format == 'G') {
            if (formatNumber(numberKind(spec), buffer, spec.decimals, length, nullptr, BYTE_ORDER_NATIVE, number) == 0)
                return kind == 3 ? FIELDS_NUMBER_TOO_BIG_INPUT : FIELDS_WRONG_TYPE;
            text.assign(buffer, size_t(length));
        } else if (spec.format == 'L') {
            if (formatNumber(FORM_GF, buffer, -1, 40, nullptr, BYTE_ORDER_NATIVE, number) == 0) return FIELDS_WRONG_TYPE;
            text = trimRight(trimLeft(std::string(buffer, 40)));
            if (int(text.size()) > length) return FIELDS_WRONG_TYPE;
        } else {
            return FIELDS_WRONG_TYPE;
        }
    }
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    text.resize(size_t(std::max(length, 0)), ' ');
    f.text = text;
    return 0;
}

int convertFieldData(FieldSlot& f, ProgramValue& value, bool tolerate) {
    const cfld& spec = f.spec;
    if (value.isString() && spec.format == 'F') {
        std::string text;
        bool changed = false;
        if (extractFormatValue(spec.fieldData, f.text, f.valueCapacity, text, &changed) != 0) {
            if (!tolerate) return FIELDS_TOO_LONG;
            text.resize(size_t(std::max(f.valueCapacity, 0)));
        }
        if (changed) mergeFormatText(spec.fieldData, text, f.text);
        if (f.element < int64_t(value.strings.size())) value.strings[size_t(f.element)] = text;
    } else if (value.isString()) {
        std::string text = f.text;
        if (int(text.size()) > f.valueCapacity) {
            if (!tolerate && int(trimRight(text).size()) > f.valueCapacity) return FIELDS_TOO_LONG;
            text.resize(size_t(std::max(f.valueCapacity, 0)));
        }
        text.resize(size_t(std::min(spec.datalen, std::max(f.valueCapacity, 0))), ' ');
        if (spec.format == 'V' || spec.format == 'G') text = trimRight(text);
        if (spec.typeFlags & TYPE_TEXT) text = trimRight(text);  // a multi-line text is as long as what was typed
        if ((spec.attrFlags & FIELD_ENTER_CRLF) && nativeControlsActive()) {
            // A text control's value keeps CR LF line ends (the editor left room for them).
            std::string lines;
            for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = lines;
            if (int(text.size()) > f.valueCapacity) {
                if (!tolerate) return FIELDS_TOO_LONG;
                text.resize(size_t(std::max(f.valueCapacity, 0)));
            }
        }
        if (f.element < int64_t(value.strings.size())) value.strings[size_t(f.element)] = text;
    } else {
        std::string text = trimRight(f.text);
        if (text.size() > 1020) return FIELDS_TOO_LONG;
        std::string digits = trimLeft(text);
        double number = 0;
        if (spec.format == 'F') {
            if (!parseFormatNumber(spec.fieldData, f.text, &number)) return FIELDS_UNREADABLE;
        } else if (spec.format == 'P') {
            if (!parseNumberText(FORM_PIC, spec.decimals, f.text.substr(0, size_t(std::max(spec.datalen, 0))),
                                 spec.fieldData, &number))
                return FIELDS_UNREADABLE;
        } else if (spec.format == 'D') {
            // A text that is not a date keeps the old value (0 with FieldsConfig
            // switch 38 at 2 or more); it is then shown again from the value.
            if (!parseNumberText(FORM_DATE, 0, f.text, spec.fieldData, &number))
                number = g_client.fieldsConfig.switches[38] >= 2 || f.element >= int64_t(value.numbers.size())
                             ? 0
                             : value.numbers[size_t(f.element)];
        } else if (!groupingValid(digits)) {
            return FIELDS_UNREADABLE;
        } else if (!digits.empty() &&
            parseNumber(numberKind(spec), digits.c_str(), &number, -1, int(digits.size()), nullptr, BYTE_ORDER_NATIVE) <= 0) {
            return FIELDS_UNREADABLE;
        }
        if (!std::isfinite(number)) return FIELDS_UNREADABLE;
        if (!(spec.typeFlags & TYPE_NO_ROUNDING) && (spec.format == 'N' || spec.format == 'G')) {
            double scale = std::pow(10.0, spec.decimals);
            number = std::floor(number * scale + 0.50000001) / scale;
        }
        if (f.element < int64_t(value.numbers.size())) value.numbers[size_t(f.element)] = number;
        int rc = formatFieldData(f, value, 3, tolerate);
        if (rc != 0) return rc;
    }
    f.converted = true;
    return 0;
}

int32_t controlKeyExit(int32_t key) {
    switch (key) {
    case LMK_END: return EXIT_END;
    case LMK_SHIFT_TAB: case 0xB700: return EXIT_BACK_TAB;
    case LMK_BACKSPACE: case LMK_LEFT: return EXIT_LEFT;
    case LMK_TAB: case 0xB900: return EXIT_TAB;
    case LMK_DOWN: case LMK_KEYPAD_MINUS: case LMK_KEYPAD_PLUS: return EXIT_DOWN;
    case LMK_UP: return EXIT_UP;
    case LMK_RIGHT: return EXIT_RIGHT;
    case 18: return EXIT_KEY_18;
    case 20: return EXIT_KEY_20;
    case LMK_HOME: return EXIT_HOME;
    case 0x7C00: return EXIT_WHEEL_UP;
    case 0x7D00: return EXIT_WHEEL_DOWN;
    case 0xB000: return EXIT_CLICK;
    case 0xB100: return EXIT_DOUBLE_CLICK;
    case LMK_ENTER: case 0xA400: case 0xC400: case 0xE400: return EXIT_ENTER;
    case LMK_PAGE_UP: case 0xA700: case 0xC700: case 0xE700: return EXIT_PAGE_UP;
    case LMK_PAGE_DOWN: case 0xA800: case 0xC800: case 0xE800: return EXIT_PAGE_DOWN;
    case 0x6300: case 0xB300: return EXIT_ESCAPE;
    case LMK_CTRL_Y: case 0xB400: return EXIT_HELP;
    case 0x6500: return EXIT_WAIT_ENDED;
    default: break;
    }
    // Shifted, Ctrl and Alt movement keys (0xA000-0xA800, 0xC000-, 0xE000-).
    const int high = (key >> 12) & 0xF, move = (key >> 8) & 0xF;
    if (key >= 0xA000 && key <= 0xE8FF && (key & 0xFF) == 0 && (high == 0xA || high == 0xC || high == 0xE) &&
        move <= 8) {
        static const int32_t moves[] = {EXIT_LEFT, EXIT_RIGHT, EXIT_UP, EXIT_DOWN, EXIT_ENTER, EXIT_HOME, EXIT_END,
                                        EXIT_PAGE_UP, EXIT_PAGE_DOWN};
        return moves[move];
    }
    if (key >= 256 && (key & 0xFF) == 0) return key >> 8;  // a function key
    return -1;
}

namespace {

// The spatial decision table of the arrow moves, indexed 27a + 9b + 3c + d:
// a the candidate's row against the reference row (above 0, same 1, below
// 2), b its column against the reference column and end (left 0, within 1,
// at or beyond the end 2), c its row against the best so far (below 0,
// equal 1, above 2), d its column against the best (right 0, equal 1, left
// 2). The bits: 1 up, 2 down, 4 left, 8 right.
constexpr uint8_t SPATIAL_MOVES[81] = {
    5, 5, 5, 5, 5, 0, 0, 0, 0, 5, 5, 5, 5, 5, 0, 0, 0, 0, 4, 4, 4, 4, 4, 0, 0, 0, 0,
    4, 4, 4, 4, 4, 0, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 0, 0, 8, 8, 8, 8,
    0, 0, 0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 0, 0, 8, 8, 8, 8,
};
constexpr int MOVE_UP = 1, MOVE_DOWN = 2, MOVE_LEFT = 4, MOVE_RIGHT = 8;

int compare3(float value, float reference) { return value < reference ? 0 : value == reference ? 1 : 2; }

// The field nearest to the reference cell in a direction; the reference is
// the current field's own cell in SELECT mode, else the cursor's cell.
int spatialMove(const std::vector<FieldSlot>& fields, int current, int move, bool select, int cursor) {
    const int n = int(fields.size());
    const cfld& here = fields[size_t(current)].spec;
    float refRow = here.row, refColumn = here.column + (select ? 0 : float(std::max(cursor, 0)));
    float refEnd = refColumn + here.displayWidth;
    for (int pass = 0; pass < 2; ++pass) {
        const bool backward = move == MOVE_UP || move == MOVE_LEFT;
        float bestRow = backward ? -1 : 999, bestColumn = backward ? -1 : 999;
        int best = backward ? n - 1 : 0;
        bool accepted = false;
        float end = refEnd;
        for (int k = 0; k < n; ++k) {
            const FieldSlot& f = fields[size_t(k)];
            const cfld& c = f.spec;
            const int a = compare3(c.row, refRow);
            const int b = c.column < refColumn ? 0 : c.column < end ? 1 : 2;
            const int rowToBest = c.row > bestRow ? 0 : c.row == bestRow ? 1 : 2;
            const int columnToBest = c.column > bestColumn ? 0 : c.column == bestColumn ? 1 : 2;
            if (!(SPATIAL_MOVES[27 * a + 9 * b + 3 * rowToBest + columnToBest] & move)) continue;
            if (move != MOVE_LEFT && !isInputField(f, select)) continue;
            if ((move == MOVE_UP || move == MOVE_DOWN) && !(c.column + c.displayWidth > refColumn)) continue;
            bestRow = c.row, bestColumn = c.column, best = k, accepted = true;
            if (move == MOVE_UP) end = c.column + c.displayWidth;
        }
        if (accepted || pass == 1) return best;
        // Nothing that way: once more from the far side of the screen.
        if (move == MOVE_UP) refRow = 999;
        else if (move == MOVE_DOWN) refRow = -1;
        else if (move == MOVE_LEFT) refColumn = 999, refEnd = 999 + here.displayWidth;
        else refColumn = -1, refEnd = -1 + here.displayWidth;
    }
    return current;
}

// A hot letter of SELECT mode, upper-cased: the first string field after the
// current one whose value holds it (a letter up to and including the value's
// first capital, a digit up to its first digit, others anywhere), else the
// first at or before it; -1 when none. "o" thus finds "Open", not "open".
int hotLetterField(const std::vector<FieldSlot>& fields, int current, int character) {
    std::vector<HotKeyCandidate> candidates(fields.size());
    for (size_t k = 0; k < fields.size(); ++k)
        candidates[k] = {fields[k].text,
                         fields[k].spec.dataType != DATATYPE_NUMERIC && isInputField(fields[k], true)};
    return hotKeyField(candidates, current, character);
}

// The offset in a multi-line text of the character shown at a row and
// column of its cells (its lines broken at line feeds and wrapped at the
// last column, as they are shown out of input); past a line's end, the end
// of that line; below the last line, the end of the text.
int textOffsetAtCell(const std::string& text, int columns, int row, int column) {
    columns = std::max(columns, 1);
    int line = 0, at = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            if (line == row) return int(k);
            ++line, at = 0;
            continue;
        }
        if (at == columns) ++line, at = 0;
        if (line == row && at == column) return int(k);
        if (line > row) return int(k);
        ++at;
    }
    return int(text.size());
}

// The input field whose cells hold the screen cell of a click (character
// mode, where fields have no controls of their own); -1 when none. A field
// of one line runs on over the screen's rows; a multi-line text is its
// rectangle of rows and columns. `character` gets the offset in the field
// of the character under the cell.
int fieldAtCell(const std::vector<FieldSlot>& fields, ClientWindow* window, int row, int column, int screenColumns,
                bool select, int* character = nullptr) {
    for (size_t k = 0; k < fields.size(); ++k) {
        const FieldSlot& f = fields[k];
        if (!isInputField(f, select)) continue;
        const FieldPlace place = placeOf(window, f.spec);
        const bool text = (f.spec.typeFlags & TYPE_TEXT) != 0;
        const int width = std::max(text ? int(f.spec.width) : int(std::ceil(f.spec.displayWidth)), 1);
        const int height = text ? std::max(int(f.spec.height), 1) : 1;
        if (text) {
            if (row >= place.row && row < place.row + height && column >= place.column && column < place.column + width) {
                if (character) *character = textOffsetAtCell(f.text, width, row - place.row, column - place.column);
                return int(k);
            }
            continue;
        }
        const long offset = long(row - place.row) * std::max(screenColumns, 1) + (column - place.column);
        if (offset >= 0 && offset < width) {
            if (character) *character = int(offset);
            return int(k);
        }
    }
    return -1;
}

// The exits of a click or of a control's mouse handling that move the
// input to the field under the mouse (a double click also ends it).
bool isMouseExit(int exit) { return exit == EXIT_CLICK || exit == 205 || exit == 206 || (exit >= 208 && exit <= 210); }

}  // namespace

bool nextFieldForExit(const std::vector<FieldSlot>& fields, int& i, int exit, bool tabStops, int clickedField,
                      bool select, int cursor) {
    const int n = int(fields.size());
    if (n == 0) return true;
    if (isMouseExit(exit) || exit == EXIT_DOUBLE_CLICK) {
        if (clickedField < 0 || clickedField >= n) return false;
        i = clickedField;
        return exit == EXIT_DOUBLE_CLICK;
    }
    if (select && exit >= EXIT_SELECT_LETTER && exit <= 512) {
        int found = hotLetterField(fields, i, exit - EXIT_SELECT_LETTER);
        if (found < 0) return false;
        i = found;
        const uint32_t flags = fields[size_t(found)].spec.attrFlags;
        return (flags & FIELD_CHANGE_EXIT) || ((flags & FIELD_EXIT) && g_client.fieldsConfig.values[15] != 0);
    }
    auto step = [&](int by) { i = ((i + by) % n + n) % n; };
    switch (exit) {
    case EXIT_UP:
    case EXIT_LEFT:
    case EXIT_WHEEL_UP:
        step(-1);
        return false;
    case EXIT_DOWN:
    case EXIT_ADVANCE:
    case EXIT_KEYPAD_PLUS:
    case EXIT_KEYPAD_MINUS:
    case EXIT_RIGHT:
    case EXIT_WHEEL_DOWN:
        step(1);
        return false;
    case EXIT_SELECT_UP:
        i = spatialMove(fields, i, MOVE_UP, select, cursor);
        return false;
    case EXIT_SELECT_DOWN:
        i = spatialMove(fields, i, MOVE_DOWN, select, cursor);
        return false;
    case EXIT_SELECT_LEFT:
        i = i > 0 ? spatialMove(fields, i, MOVE_LEFT, select, cursor) : n - 1;
        return false;
    case EXIT_SELECT_RIGHT:
        i = i < n - 1 ? spatialMove(fields, i, MOVE_RIGHT, select, cursor) : 0;
        return false;
    case EXIT_TAB:
    case EXIT_BACK_TAB: {
        int by = exit == EXIT_TAB ? 1 : -1;
        step(by);
        if (tabStops)
            for (int k = 0; k < n && !(fields[size_t(i)].spec.attrFlags & FIELD_TAB_STOP); ++k) step(by);
        return false;
    }
    case EXIT_HOME:
        i = 0;
        return false;
    case EXIT_END:
        if (n > 1 && i != n - 1) i = n - 1;
        return false;
    case 0:
        return true;
    default:
        // Any other exit moves to the field under the mouse (a button's
        // function key names its field as the next one), then a function key
        // ends the input.
        if (clickedField >= 0 && clickedField < n) i = clickedField;
        return exit < 100 || (exit >= 1000 && exit < 10000);
    }
}

namespace {

// A combo box is two cells wider than its field (the button) and moves
// left where that would leave the window; one row high.
ScreenControl* buildComboControl(int32_t windowNumber, ClientWindow* window, const WindowArea& area, FieldSlot& f) {
    const int columns = std::max(area.columns, 1);
    int width = std::min(std::max(int(std::ceil(f.spec.displayWidth)), 1) + 2, columns);
    int column = std::min(int(f.spec.column), columns - width);
    FieldPlace place = placeOf(window, f.spec);
    place.column += column - int(f.spec.column);
    f.controlType = LMCT_COMBOBOX;
    ScreenControl* c = buildFieldControl(windowNumber, LMCT_COMBOBOX, place.row, place.column, width, 1);
    c->attribute = fieldAttribute(window, f.spec);
    c->protectedField = (f.spec.attrFlags & FIELD_PROTECTED) != 0;
    c->datalen = std::max(c->datalen, f.spec.datalen);
    return c;
}

}  // namespace

// A component field: its control (character mode shows nothing and takes no
// input), and in the output phase the component made and given its
// properties and events.
static int showComponentField(int32_t windowNumber, ClientWindow* window, FieldSlot& f, std::vector<ClientOperand>& values,
                       int kind, bool gui) {
    f.converted = true;
    if (!gui) {
        f.controlType = LMCT_CHARACTER;
        f.spec.attrFlags |= FIELD_PROTECTED;
        return 0;
    }
    FieldPlace place = placeOf(window, f.spec);
    f.controlType = LMCT_COMPONENT;
    f.control = buildFieldControl(windowNumber, LMCT_COMPONENT, place.row, place.column,
                                  std::max(int(f.spec.width), 1), std::max(int(f.spec.height), 1));
    f.control->attribute = fieldAttribute(window, f.spec);
    MultiDataControl* component = componentOf(*f.control);
    if (!component || !(kind & 1)) return 0;
    MultiDataField transfer = tableTransfer(f, values);
    return component->showData(transfer);
}

int processFields(int32_t windowNumber, int kind, int32_t wait, const std::vector<std::string>& specs,
                  std::vector<ClientOperand>& values, InputState& state, const std::vector<std::string>& helpTexts,
                  const std::vector<std::string>* highlights) {
    const auto started = std::chrono::steady_clock::now();
    ClientWindow* window = findWindowChannel(windowNumber);
    WindowArea area = window ? windowArea(window->channel) : WindowArea{0, 0, 24, 80};
    const bool gui = nativeControlsActive();
    const bool select = state.mode != 0;
    const bool tolerate = state.flagB != 0;
    state.CNT = 0;
    // The main window's buttons may stand on the button row below its rows.
    ScreenChain* chain = currentScreenChain();
    const bool mainWindow = windowNumber == 0 || windowNumber == CONSOLE_WINDOW_NUMBER;
    const int buttonRows = gui && mainWindow && chain && chain->buttonRow ? chain->buttonRow->rows() : 0;

    // Parse every field text.
    std::vector<FieldSlot> fields;
    {
        std::vector<cfld> parsed;
        FieldWindow fw{std::max(area.rows, 1), std::max(area.columns, 1)};
        fw.buttonRows = buttonRows;
        for (const std::string& text : specs) {
            int rc = parseFieldSpecs(parsed, text, fw);
            if (rc != 0) return rc;
        }
        fields.resize(parsed.size());
        for (size_t i = 0; i < parsed.size(); ++i) fields[i].spec = parsed[i];
    }

    // Bind the values, one element a field; a group code n makes the next n
    // arrays fill the fields element by element.
    size_t next = 0;
    int rc = 0;
    int failing = -1;
    auto bind = [&](int argIndex, int64_t element) {
        if (next >= fields.size()) return FIELDS_TOO_MANY_VALUES;
        FieldSlot& f = fields[next];
        failing = int(next);
        if (takesArrays(f.spec)) return FIELDS_MULTI_DATA_VALUE;
        ProgramValue& v = *values[size_t(argIndex)].value;
        cfld& spec = f.spec;
        if (spec.dataType == DATATYPE_UNSPECIFIED) spec.dataType = v.isString() ? DATATYPE_STRING : DATATYPE_NUMERIC;
        if (spec.dataType == DATATYPE_STRING && !v.isString()) return FIELDS_WRONG_TYPE;
        if (spec.dataType == DATATYPE_NUMERIC && v.isString()) return FIELDS_WRONG_TYPE;
        if (spec.dataType == DATATYPE_NUMERIC) {
            if (spec.format == 'C' || spec.format == 'V') return FIELDS_WRONG_TYPE;
            if (spec.displayWidth <= 0) return FIELDS_NO_WIDTH;
            spec.typeFlags |= TYPE_RIGHT;
        } else {
            if (spec.format == 'D' || spec.format == 'L' || spec.format == 'N') return FIELDS_WRONG_TYPE;
            if (spec.datalen <= 0) {
                const std::string& s = v.strings[size_t(element)];
                spec.datalen = (kind == 1 || (kind == 3 && select)) ? int(s.size()) : v.maxLength;
                if (select) spec.datalen = std::max(spec.datalen, 1);
            }
            if (spec.displayWidth <= 0) spec.displayWidth = float(spec.datalen);
            f.valueCapacity = v.maxLength;
        }
        f.argIndex = argIndex;
        f.element = element;
        ++next;
        return 0;
    };
    // A grid or list field takes whole arrays (after the start and end arrays
    // of a range use): the arrays of a group, every value left when it is the
    // request's last field, else one array; i ends on the last value taken.
    auto bindTable = [&](size_t& i) {
        FieldSlot& f = fields[next];
        failing = int(next);
        size_t at = i;
        if (f.spec.gridOp == MD_RANGE || f.spec.gridOp == MD_CELL_RANGE || f.spec.gridSel == int32_t(RM_RANGE)) {
            if (at + 2 >= values.size() || !values[at].value || !values[at + 1].value ||
                values[at].value->elementCount() != values[at + 1].value->elementCount())
                return FIELDS_RANGE_COUNTS;
            f.rangeStartArg = int(at), f.rangeEndArg = int(at + 1);
            at += 2;
        }
        if (!values[at].value) {
            int group = values[at].code;
            if (group <= 0 || at + size_t(group) >= values.size()) return FIELDS_GROUP_COUNTS;
            for (size_t g = at + 1; g <= at + size_t(group); ++g) {
                if (!values[g].value) return FIELDS_GROUP_COUNTS;
                f.dataArgs.push_back(int(g));
            }
            at += size_t(group);
        } else if (next + 1 == fields.size()) {
            // The last field of the request takes every value that is left.
            for (size_t v = at; v < values.size(); ++v) {
                if (!values[v].value) return FIELDS_MULTI_DATA_VALUE;
                f.dataArgs.push_back(int(v));
            }
            at = values.size() - 1;
        } else {
            f.dataArgs.push_back(int(at));
        }
        f.argIndex = f.dataArgs.front();
        f.element = 0;
        i = at;
        ++next;
        return 0;
    };
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
        if (next < fields.size() && takesArrays(fields[next].spec)) {
            rc = bindTable(i);
            continue;
        }
        if (!values[i].value) {
            int group = values[i].code;
            if (group <= 0 || i + size_t(group) >= values.size()) {
                rc = FIELDS_GROUP_COUNTS;
                break;
            }
            int64_t count = -1;
            for (size_t g = i + 1; g <= i + size_t(group); ++g) {
                if (!values[g].value || (count >= 0 && values[g].value->elementCount() != count)) {
                    rc = FIELDS_GROUP_COUNTS;
                    break;
                }
                count = values[g].value->elementCount();
            }
            for (int64_t e = 0; rc == 0 && e < count; ++e)
                for (size_t g = i + 1; rc == 0 && g <= i + size_t(group); ++g) rc = bind(int(g), e);
            i += size_t(group);
            continue;
        }
        int64_t count = std::max<int64_t>(values[i].value->elementCount(), 1);
        for (int64_t e = 0; rc == 0 && e < count; ++e) rc = bind(int(i), e);
    }
    fields.resize(std::min(fields.size(), next));
    state.CNT = int32_t(fields.size());

    // Controls and the shown values.
    for (size_t i = 0; rc == 0 && i < fields.size(); ++i) {
        FieldSlot& f = fields[i];
        failing = int(i);
        cfld& spec = f.spec;
        if ((kind & 1) && !(spec.attrFlags & FIELD_ATTRIBUTE_GIVEN))
            spec.attribute = window ? windowCellAttribute(window->channel) : normalAttribute();
        if (spec.datalen <= 0) f.controlType = LMCT_CHARACTER;
        else f.controlType = chooseControlType(spec, kind, select, gui);
        if (!gui && (spec.typeFlags & (TYPE_CONTROL_KINDS | TYPE_RADIO | TYPE_CHECK)) &&
            g_client.fieldsConfig.switches[12] == 0) {
            rc = 877;
            break;
        }
        if (select && kind == 3 && (spec.format == 'V' || spec.format == 'C' || spec.format == 'G')) f.converted = true;
        if (isComboField(spec) && select) {
            rc = FIELDS_MULTI_DATA_SELECT;
            break;
        }
        if (isComboList(spec)) {
            if (!gui) {
                f.controlType = LMCT_CHARACTER;
                spec.attrFlags |= FIELD_PROTECTED;
                continue;
            }
            f.control = buildComboControl(windowNumber, window, area, f);
            f.converted = true;
            spec.attrFlags |= FIELD_PROTECTED;  // the items are shown, never input
            MultiDataControl* items = g_controlPort ? g_controlPort->comboItems(*f.control) : nullptr;
            if (items && (kind & 1)) {
                MultiDataField transfer = tableTransfer(f, values);
                rc = items->showData(transfer);
            }
            continue;
        }
        if (f.controlType == LMCT_IMAGE) {
            // A picture field shows the picture its value names; it is never input.
            spec.attrFlags |= FIELD_PROTECTED;
            f.converted = true;
            if (!(kind & 1)) continue;
            rc = formatFieldData(f, *values[size_t(f.argIndex)].value, kind, tolerate);
            if (rc != 0) break;
            FieldPlace place = placeOf(window, spec);
            f.control = buildFieldControl(windowNumber, LMCT_IMAGE, place.row, place.column, std::max(int(spec.width), 1),
                                          std::max(int(spec.height), 1));
            std::string name = trimLeft(trimRight(f.text));
            if (f.control->shown && f.control->text == name) continue;
            f.control->text = name;
            f.control->shown = true;
            if (g_controlPort) rc = g_controlPort->loadPicture(*f.control, name);
            continue;
        }
        if (isComponentField(spec)) {
            rc = showComponentField(windowNumber, window, f, values, kind, gui);
            continue;
        }
        if (isTableSlot(f)) {
            if (select) {
                rc = FIELDS_MULTI_DATA_SELECT;
                break;
            }
            if (!gui) {
                // Allowed in character mode: shown as nothing and never input.
                f.controlType = LMCT_CHARACTER;
                spec.attrFlags |= FIELD_PROTECTED;
                continue;
            }
            FieldPlace place = placeOf(window, spec);
            f.control = buildFieldControl(windowNumber, f.controlType, place.row, place.column,
                                          std::max(int(spec.width), 1), std::max(int(spec.height), 1));
            f.control->attribute = fieldAttribute(window, spec);
            f.control->protectedField = (spec.attrFlags & FIELD_PROTECTED) != 0;
            f.converted = true;
            MultiCellModel* table = tableOf(f);
            if (!table) continue;
            table->setIndexBase(1);
            if (kind & 1) {
                MultiDataField transfer = tableTransfer(f, values);
                rc = table->showData(transfer);
            }
            continue;
        }
        if (kind & 1) {
            rc = formatFieldData(f, *values[size_t(f.argIndex)].value, kind, tolerate);
        } else {
            f.text = std::string(size_t(std::max(spec.datalen, 0)), ' ');
            if (f.controlType != LMCT_NONE) {
                // Input without showing: the control keeps what it shows.
                FieldPlace place = placeOf(window, spec);
                for (auto& c : screenControls())
                    if (c->row == place.row && c->column == place.column && c->controlType != LMCT_SCREENWINDOW)
                        f.text = c->text;
                f.text.resize(size_t(std::max(spec.datalen, 0)), ' ');
            } else if (TextGrid* grid = chainGrid()) {
                FieldPlace place = placeOf(window, spec);
                if (place.row >= 0 && place.row < grid->rows())
                    f.text = grid->copyRow(place.row, place.column, std::max(spec.datalen, 0));
            }
            // The format's literals stand in place whatever the cells held.
            if (spec.format == 'F') {
                FormatField formatView(spec);
                for (int k = 0; k < int(f.text.size()); ++k) {
                    char shown = ' ';
                    if (formatView.literalAt(f.text, k, &shown)) f.text[size_t(k)] = shown;
                }
            }
        }
        if (rc != 0) break;
        if (f.controlType == LMCT_COMBOBOX) {
            f.control = buildComboControl(windowNumber, window, area, f);
        } else if (int(spec.row) >= area.rows) {
            // Below the main window's rows: a button of the button row.
            if (f.controlType != LMCT_BUTTON) {
                rc = 854;
                break;
            }
            addRowButton(int(spec.row) - area.rows, int(spec.column), std::max(int(std::ceil(spec.displayWidth)), 1),
                         fieldAttribute(window, spec), trimRight(f.text), spec.hotKey > 0 ? spec.hotKey : 0,
                         (spec.attrFlags & FIELD_PROTECTED) != 0);
            f.controlType = LMCT_CHARACTER;
            f.converted = true;
            spec.attrFlags |= FIELD_PROTECTED;
            continue;
        } else if (f.controlType >= LMCT_LABEL) {
            FieldPlace place = placeOf(window, spec);
            // A multi-line text covers its rows and columns.
            const bool lines = (spec.typeFlags & TYPE_TEXT) != 0;
            const int width = lines ? std::max(int(spec.width), 1) : std::max(int(std::ceil(spec.displayWidth)), 1);
            // A label keeps the character screen's layout: its text is cut at
            // line-drawing, blank and underscore runs (in SELECT mode the
            // label is chosen as a whole).
            f.control = f.controlType == LMCT_LABEL && !select && (kind & 1)
                            ? buildLabelControls(windowNumber, place.row, place.column, width, controlText(f),
                                                 fieldAttribute(window, spec), spec.hotKey > 0 ? spec.hotKey : 0)
                            : nullptr;
            // Shown in pieces: the first piece stands for the field.
            if (f.control && (f.control->column != place.column || f.control->width != width)) continue;
            if (!f.control)
                f.control = buildFieldControl(windowNumber, f.controlType, place.row, place.column, width,
                                              lines ? std::max(int(spec.height), 1) : 1);
            f.control->noWrap = (spec.attrFlags & FIELD_NO_WRAP) != 0;
            f.control->attribute = fieldAttribute(window, spec);
            f.control->protectedField = (spec.attrFlags & FIELD_PROTECTED) != 0;
            f.control->datalen = spec.datalen;
            f.control->rightAligned = (spec.typeFlags & TYPE_RIGHT) != 0;
            // Buttons, labels and text fields take the field's key (a
            // field without one clears theirs); the others keep theirs.
            const int32_t key = spec.hotKey > 0 ? spec.hotKey : 0;
            if (key != 0 || f.controlType == LMCT_LABEL || f.controlType == LMCT_TEXT_DISPLAY ||
                f.controlType == LMCT_TEXT_INPUT || f.controlType == LMCT_BUTTON)
                f.control->clickKey = key;
        }

        showField(window, f, 0, false);
    }

    // The fields' helps: tool tips of the controls (GTK's tips mark no
    // mnemonics, so an "&" goes as written), shown beside a field in input.
    std::vector<std::optional<FieldHelp>> helps;
    if (rc == 0 && !helpTexts.empty()) {
        rc = parseFieldHelp(helpTexts, helps);
        if (rc != 0) failing = -1;
        for (size_t i = 0; rc == 0 && gui && i < fields.size() && i < helps.size(); ++i)
            if (helps[i] && fields[i].control) setFieldControlText(*fields[i].control, helps[i]->text);
    }

    if (g_controlPort) g_controlPort->flush();
    auto elapsed = [&] {
        return (long long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                started).count();
    };
    signalTestEvent("fields shown %d in %lld us", int(fields.size()), elapsed());
    // Test builds also tell when the screen is ready for input: once the
    // first field in input shows its caret (its look, the other fields'
    // looks and the focus given), at once for a request without input.
    bool readyTold = false;
    auto tellReady = [&] {
        if (readyTold) return;
        readyTold = true;
        signalTestEvent("fields ready %d in %lld us", int(fields.size()), elapsed());
    };
    if (rc != 0 || !(kind & 2)) tellReady();

    // Input over the fields.
    int current = 0;
    std::vector<MultiDataField> transfers(fields.size());
    if (rc == 0 && (kind & 2)) {
        if (state.inputFlags & 1) current = state.cursorField;
        if (current < 0 || current >= int(fields.size())) current = 0;
        bool anyInput =
            std::any_of(fields.begin(), fields.end(), [&](const FieldSlot& f) { return isInputField(f, select); });
        if (!anyInput) {
            bool characterField = std::any_of(fields.begin(), fields.end(),
                                              [](const FieldSlot& f) { return f.controlType == LMCT_CHARACTER; });
            if (!characterField) rc = FIELDS_ALL_PROTECTED, failing = -1;
        }
        bool tabStops = std::any_of(fields.begin(), fields.end(),
                                    [](const FieldSlot& f) { return (f.spec.attrFlags & FIELD_TAB_STOP) != 0; });
        // Grids and lists prepare their input; the same transfer reads them back.
        for (size_t i = 0; rc == 0 && i < fields.size(); ++i) {
            if (!isTableSlot(fields[i])) continue;
            transfers[i] = tableTransfer(fields[i], values);
            if (MultiCellModel* table = tableOf(fields[i])) rc = table->prepareInput(transfers[i]);
            if (rc != 0) failing = int(i);
        }
        // The highlight specifications: one attribute a field, the first for
        // the fields beyond the list.
        std::vector<ScreenAttribute> highlightList;
        if (rc == 0 && highlights && !highlights->empty()) {
            int parsed = parseAttributeSpecs(*highlights, highlightList);
            if (parsed != 0 && highlightList.empty()) rc = parsed, failing = -1;
        }
        // The caret marks the place of typing; in SELECT mode a highlight list
        // marks the current choice instead, unless OPTION 36 keeps the caret.
        const bool caret =
            !select || highlightList.empty() || g_client.fieldsConfig.switches[FCS_OPTION_36] != 0;
        // The fields of this request are live; the look follows as the input starts.
        for (FieldSlot& f : fields)
            if (f.control) refreshControlState(*f.control);
        applyControlStates();
        // The controls show their own caret: the cells' caret hides meanwhile.
        if (TextGrid* grid = gui ? chainGrid() : nullptr) grid->showCaret(false);
        if (rc != 0 || !anyInput) tellReady();  // no field waits for keys
        int32_t exit = 0, lastExit = EXIT_DOWN, moved = current;
        int clickCursor = -1;  // the cursor a click gave the field it moved to
        while (rc == 0 && anyInput) {
            FieldSlot& f = fields[size_t(current)];
            if (!isInputField(f, select)) {
                int direction = (lastExit == EXIT_UP || lastExit == EXIT_LEFT || lastExit == EXIT_BACK_TAB ||
                                 lastExit == EXIT_END || lastExit == EXIT_WHEEL_UP || lastExit == EXIT_KEY_18)
                                    ? EXIT_UP
                                    : EXIT_DOWN;
                int before = current;
                nextFieldForExit(fields, current, direction, false);
                if (current == before) nextFieldForExit(fields, current, EXIT_DOWN, false);
                continue;
            }
            if (f.spec.attrFlags & FIELD_NO_INPUT) {
                exit = 0;
                break;
            }
            moveFieldFocus(f.control);
            FormatField formatView(f.spec, std::max(area.columns, 1));
            EditField edit;
            // A PIC field that edits as a plain number still checks what is typed.
            if (formatView.formatted() || f.spec.format == 'P') edit.format = &formatView;
            edit.datalen = f.spec.datalen;
            edit.displayWidth = std::max(int(f.spec.displayWidth), 1);
            edit.valueCapacity = f.valueCapacity;
            edit.columns = std::max(area.columns, 1);
            edit.attrFlags = f.spec.attrFlags & ~FIELD_CHANGED;
            edit.typeFlags = f.spec.typeFlags;
            edit.hotKey = hotKeyNumber(f.spec);
            // A control edits what it shows (numbers without their alignment blanks).
            // A formatted field keeps its positions: its whole text is edited.
            edit.setText(f.control && !formatView.formatted() ? controlText(f) : f.text);
            edit.insert = insertModeFor(edit.datalen, formatView.isDate());
            // The cursor to enter with: the one the field names, or after Left
            // from the next field the end of the text; else the field's own rule.
            int startCursor = f.spec.initialCursor;
            if (exit == EXIT_LEFT && !select) startCursor = edit.used;
            // A click that placed the cursor: at most behind the text.
            if (clickCursor >= 0) startCursor = std::min(clickCursor, int(trimRight(edit.text()).size()));
            clickCursor = -1;
            edit.cursor = 0;
            const FieldPlace cell = placeOf(window, f.spec);
            const bool reports = (f.spec.attrFlags & (FIELD_DATACHG | FIELD_KEYSTROKE)) != 0;
            if (reports && startCursor < 0 && s_lastReporting.valid && s_lastReporting.window == windowNumber &&
                s_lastReporting.row == cell.row && s_lastReporting.column == cell.column)
                startCursor = s_lastReporting.cursor;
            edit.screenRow = cell.row;
            edit.screenColumn = cell.column;
            if (ScreenChain* chain = currentScreenChain()) edit.columns = std::max(chain->columns, 1);
            edit.selection = select;
            edit.crlfLines = gui && (f.spec.attrFlags & FIELD_ENTER_CRLF);
            if (f.spec.typeFlags & TYPE_TEXT) edit.pageLines = std::max(int(f.spec.height), 1);
            const ProgramValue& fieldValue = *values[size_t(f.argIndex)].value;
            edit.numeric = !fieldValue.isString();
            edit.help = size_t(current) < helps.size() && helps[size_t(current)] ? &*helps[size_t(current)] : nullptr;
            edit.helpOnKeyOnly = gui;  // there the tool tip shows it; the window comes on the help key
            SlotView view(window, f, &fieldValue, tolerate, caret, tellReady);
            // The current field is highlighted while a highlight list is given
            // or in SELECT mode: by the list's attribute (the text-control bit
            // kept from the field's own), else in the selection colours.
            const ScreenAttribute ownAttribute = f.spec.attribute;
            const uint32_t ownFlags = f.spec.attrFlags;
            const ScreenAttribute ownControlAttribute = f.control ? f.control->attribute : ScreenAttribute();
            const bool highlighted = (!highlightList.empty() || select) && !(f.spec.attrFlags & FIELD_NO_HIGHLIGHT);
            if (highlighted) {
                ScreenAttribute lit = ownAttribute;
                if (!highlightList.empty()) {
                    lit = highlightList[size_t(current) < highlightList.size() ? size_t(current) : 0];
                    lit.flags = (lit.flags & ~ATTRIBUTE_TEXT_CONTROL) | (ownAttribute.flags & ATTRIBUTE_TEXT_CONTROL);
                } else {
                    lit.flags |= ATTRIBUTE_SELECTION_COLOURS;
                }
                f.spec.attribute = lit;
                f.spec.attrFlags |= FIELD_ATTRIBUTE_GIVEN;
                if (f.control) f.control->attribute = lit;
                showField(window, f, 0, false);
            }
            signalTestEvent("input wait field %d", current);
            int32_t keyValue = -1;  // the key value when it is not the exit code
            if (MultiCellModel* table = isTableSlot(f) ? tableOf(f) : nullptr) {
                tellReady();
                rc = tableFieldInput(f, *table, wait, &exit);
                edit.attrFlags &= ~FIELD_CHANGED;
            } else if (f.controlType == LMCT_COMBOBOX && f.control) {
                tellReady();
                rc = comboFieldInput(f, wait, &exit);
                edit.attrFlags |= FIELD_CHANGED;
            } else if (f.controlType == LMCT_COMPONENT) {
                // The component takes its own input; a key ends the field.
                if (f.control) focusComponent(*f.control);
                tellReady();
                rc = checkFieldInput(wait, &exit);
                edit.attrFlags &= ~FIELD_CHANGED;
            } else if (isCheckField(f)) {
                tellReady();
                rc = checkFieldInput(wait, &exit, select);
                f.text = f.control->text;
                edit.attrFlags &= ~FIELD_CHANGED;
            } else if (f.control && (f.controlType == LMCT_BUTTON || f.controlType == LMCT_LABEL ||
                                     f.controlType == LMCT_TEXT_DISPLAY)) {
                // A button or a label to choose: nothing to type.
                tellReady();
                rc = checkFieldInput(wait, &exit, select);
                edit.attrFlags &= ~FIELD_CHANGED;
            } else {
                rc = runFieldInput(edit, view, startCursor, wait, true, &exit);
                keyValue = edit.keyValue;
                f.text = edit.data;
                s_lastReporting = {reports, windowNumber, cell.row, cell.column, edit.cursor};
            }
            closeFieldHelp();  // the help goes with its field
            if (highlighted) {
                f.spec.attribute = ownAttribute;
                f.spec.attrFlags = (f.spec.attrFlags & ~FIELD_ATTRIBUTE_GIVEN) | (ownFlags & FIELD_ATTRIBUTE_GIVEN);
                if (f.control) f.control->attribute = ownControlAttribute;
                showField(window, f, 0, false);
            }
            signalTestEvent("input end field %d %d %d [%s]", current, rc, exit, trimRight(f.text).c_str());
            if (rc != 0) break;
            if (exit != EXIT_PASTE_LINES && ((edit.attrFlags & FIELD_CHANGED) || formatView.isDate())) {
                f.converted = false;
                rc = convertFieldData(f, *values[size_t(f.argIndex)].value, tolerate);
                if (rc != 0) {
                    failing = current;
                    break;
                }
                showField(window, f, 0, false);
            }
            state.keyValue = keyValue >= 0 ? keyValue : exit;
            lastExit = exit;
            moved = current;
            bool changeExit = (edit.attrFlags & FIELD_CHANGED && (f.spec.attrFlags & FIELD_CHANGE_EXIT)) ||
                              (f.spec.attrFlags & FIELD_EXIT);
            if (exit == EXIT_WAIT_ENDED) {
                rc = FIELDS_WAIT_ENDED;
                failing = -1;
                break;
            }
            // The field under the mouse, and the character the click hit:
            // the one the control reports, or the one under the cell.
            int clicked = -1, clickedCharacter = -1;
            if (ScreenControl* origin = lastEventControl()) {
                for (size_t k = 0; k < fields.size(); ++k)
                    if (fields[k].control == origin && isInputField(fields[k], select)) clicked = int(k);
                if (clicked >= 0) clickedCharacter = getKeyboardEvent().cursor;
            } else if (isMouseExit(exit) || exit == EXIT_DOUBLE_CLICK) {
                const KeyboardEvent event = getKeyboardEvent();
                if (event.hasSource && !event.control)
                    clicked = fieldAtCell(fields, window, int(event.y), int(event.x), edit.columns, select,
                                          &clickedCharacter);
            }
            bool ends = nextFieldForExit(fields, moved, exit, tabStops, clicked, select, edit.cursor);
            // OPTION 53: a click places the cursor at the character it hit.
            clickCursor = -1;
            if (clicked >= 0 && moved == clicked && !select && g_client.fieldsConfig.switches[FCS_OPTION_53] != 0)
                clickCursor = clickedCharacter;
            // OPTION 43: in SELECT mode Enter and the mouse make the field they
            // reached the current one, also when the input ends there.
            if (select && g_client.fieldsConfig.switches[FCS_OPTION_43] != 0 && (exit == EXIT_ENTER || isMouseExit(exit)))
                current = moved;
            // OPTION 48: a key value of 0 tells the current field's hot key.
            if (g_client.fieldsConfig.switches[FCS_OPTION_48] == 1 && state.keyValue == 0)
                state.keyValue = hotKeyNumber(fields[size_t(current)].spec);
            if (!ends && changeExit && exit < 256) {
                exit = 0;
                ends = true;
            }
            if (ends) break;
            current = moved;
        }
        state.NXTFLD = moved + 1;
        state.CURFLD = current + 1;
        state.inputFlags = 0;
        if (state.keyValue < 0) state.keyValue = 0;
        // Every field not yet converted is converted now.
        for (size_t i = 0; rc == 0 && i < fields.size(); ++i) {
            FieldSlot& f = fields[i];
            if (f.converted || f.controlType == LMCT_CHARACTER || !isInputField(f, select)) continue;
            if (isCheckField(f) && f.control) f.text = f.control->text;
            rc = convertFieldData(f, *values[size_t(f.argIndex)].value, tolerate);
            if (rc != 0) failing = int(i);
        }
        // Grids and lists hand what the user did back into their arrays.
        for (size_t i = 0; rc == 0 && i < fields.size(); ++i) {
            MultiCellModel* table = isTableSlot(fields[i]) ? tableOf(fields[i]) : nullptr;
            if (!table) continue;
            rc = table->readInputData(transfers[i]);
            if (rc != 0) failing = int(i);
        }
        // Components hand their properties (or their lists of names) back.
        for (size_t i = 0; rc == 0 && i < fields.size(); ++i) {
            FieldSlot& f = fields[i];
            if (f.controlType != LMCT_COMPONENT || !f.control) continue;
            MultiDataField transfer = tableTransfer(f, values);
            if (MultiDataControl* component = componentOf(*f.control)) rc = component->readInputData(transfer);
            if (rc != 0) failing = int(i);
        }
        // Outside input the cells take no typing.
        for (FieldSlot& f : fields)
            if (MultiCellModel* table = isTableSlot(f) ? tableOf(f) : nullptr) table->enableEditing(false);
        if (rc != 0 && failing >= 0) {
            state.cursorField = failing;
            state.CURFLD = failing + 1;
            state.errorFlag = 1;
            state.CNT = failing;
        } else if (rc == 0) {
            state.CNT = current;
        }
        if (rc == 0) moveFieldFocus(nullptr);
        if (TextGrid* grid = chainGrid()) grid->showCaret(false);
    }
    // Only the next request's fields will be live.
    prepareControlStates();
    if (rc != 0 && failing >= 0 && failing < int(fields.size()) && fields[size_t(failing)].argIndex >= 0)
        sendErrorVariable(fields[size_t(failing)].argIndex, int32_t(fields[size_t(failing)].element));
    return rc;
}

void fieldsHandler(const RemoteArgs& args) {
    static InputState s_state;
    int32_t windowNumber = args.intValue(0), kind = args.intValue(1), wait = args.intValue(2);
    if (args.hasData(3)) deserializeRecord(args.data(3), args.dataLength(3), s_state);
    // The request's lists of texts: specifications, highlights and helps. A
    // list that is there but no list of texts damages the request.
    int rc = 0;
    ProgramValue specValue, highlightValue, helpValue;
    auto readTexts = [&](int index, ProgramValue& value) {
        if (rc == 0 && args.hasData(index) &&
            (deserializeValue(args.data(index), args.dataLength(index), value) != 0 || !value.isString()))
            rc = DAMAGED_MESSAGE;
    };
    readTexts(4, specValue);
    readTexts(5, highlightValue);
    readTexts(6, helpValue);
    std::vector<ClientOperand> values;
    if (rc == 0 && args.hasData(7) && readOperandArray(args.data(7), args.dataLength(7), values) != 0)
        rc = DAMAGED_MESSAGE;
    ClientWindow* window = findWindowChannel(windowNumber);
    if (rc == 0 && window && window->channel.outsideLibrary) {
        // A window of the outside screen manager: the library shows the fields.
        rc = dllScreenFields(window->channel, kind, args.hasData(4) ? &specValue : nullptr,
                             args.hasData(5) ? &highlightValue : nullptr, args.hasData(6) ? &helpValue : nullptr, values,
                             s_state);
    } else if (rc == 0) {
        rc = processFields(windowNumber, kind, wait, specValue.strings, values, s_state, helpValue.strings,
                           &highlightValue.strings);
    }
    auto state = serializeRecord(s_state);
    std::unique_ptr<SerializeBuffer> returned;
    bool give = g_client.fieldsConfig.switches[31] != 0 || ((kind & 2) && s_state.mode == 0);
    if (give && rc != DAMAGED_MESSAGE) returned = writeOperandArray(values);
    sendClientMessage(FIELDS_RET, {remoteInt(rc), remoteBuffer(state.get()), remoteBuffer(returned.get())});
}

}  // namespace lmclient
