// The key loop of one field (fieldin.h).
#include "fieldin.h"

#include "keyboard.h"
#include "term.h"
#include "uiport.h"

#include <algorithm>
#include <cctype>

namespace lmclient {

namespace {

// Remembered insert modes of short and long fields: 0 not known, 1 the
// configured rule, 2 overwrite, 3 insert. They last for the connection.
int s_shortFieldMode = 0;
int s_longFieldMode = 0;

constexpr int INSERT_OFF = 2, INSERT_ON = 3, INSERT_BY_LENGTH = 4;

bool configuredInsertMode(int length, bool dateField) {
    const FieldsConfig& c = g_client.fieldsConfig;
    switch (c.switches[FCS_INSERT]) {
    case INSERT_ON: return true;
    case INSERT_OFF: return false;
    case INSERT_BY_LENGTH: return !dateField && length >= c.values[FCV_INSERT_MIN_LENGTH];
    default: return c.switches[FCS_DATAHILITE] == INSERT_ON;
    }
}

bool isShortField(int length, bool dateField) {
    const FieldsConfig& c = g_client.fieldsConfig;
    return c.switches[FCS_INSERT] == INSERT_BY_LENGTH && (dateField || length < c.values[FCV_INSERT_MIN_LENGTH]);
}

std::string s_cutBuffer;  // the client's cut buffer when no clipboard is at hand

void setCursor(EditField& f, int cursor) {
    f.cursor = std::clamp(cursor, 0, f.datalen);
    f.markAnchor = f.markEnd = -1;
}

void extendMark(EditField& f, int to) {
    to = std::clamp(to, 0, f.datalen);
    if (!f.marked()) f.markAnchor = f.cursor;
    f.markEnd = to;
    f.cursor = to;
}

// Deletes the characters from start to end (end cut to the used length).
void deleteRange(EditField& f, int start, int end) {
    end = std::min(end, f.used);
    if (start >= end) return;
    f.data.erase(size_t(start), size_t(end - start));
    f.data.append(size_t(end - start), ' ');
    f.used -= end - start;
    f.attrFlags |= FIELD_CHANGED;
}

void deleteMark(EditField& f) {
    int start = f.markStart(), stop = f.markStop();
    deleteRange(f, start, stop);
    f.cursor = start;
    f.markAnchor = f.markEnd = -1;
}

// Inserts or overwrites text at the cursor, growing a growing field and
// otherwise cutting the text to what fits. False when nothing fitted.
bool insertText(EditField& f, FieldView& view, std::string text, bool insert) {
    for (;;) {
        int room = (insert ? f.used : f.cursor) + int(text.size());
        if (room <= f.datalen) break;
        if ((f.attrFlags & FIELD_GROWS) && view.grow(f)) continue;
        int fits = f.datalen - (insert ? f.used : f.cursor);
        if (fits <= 0) return false;
        text.resize(size_t(fits));
        break;
    }
    if (text.empty()) return false;
    if (insert) {
        f.data.insert(size_t(f.cursor), text);
        f.data.resize(size_t(f.datalen), ' ');
        f.used += int(text.size());
    } else {
        f.data.replace(size_t(f.cursor), text.size(), text);
        f.used = std::max(f.used, f.cursor + int(text.size()));
    }
    f.attrFlags |= FIELD_CHANGED;
    f.cursor += int(text.size());
    return true;
}

int32_t convertCase(const EditField& f, int32_t c) {
    uint32_t cases = f.attrFlags & (FIELD_LOWER | FIELD_UPPER);
    if (cases == FIELD_LOWER) return std::tolower(c);
    if (cases == FIELD_UPPER) return std::toupper(c);
    return c;
}

// The end of the text without trailing blanks.
int trimmedEnd(const EditField& f) {
    int end = f.used;
    while (end > 0 && (f.data[size_t(end - 1)] == ' ' || f.data[size_t(end - 1)] == 0)) --end;
    return end;
}

}  // namespace

void EditField::setText(const std::string& text) {
    data = text.substr(0, size_t(std::max(datalen, 0)));
    data.resize(size_t(std::max(datalen, 0)), ' ');
    used = int(std::min(text.size(), size_t(std::max(datalen, 0))));
    while (used > 0 && (data[size_t(used - 1)] == ' ' || data[size_t(used - 1)] == 0)) --used;
    for (char& c : data)
        if (c == 0) c = ' ';
}

bool FieldView::clipboardText(std::string& text) {
    if (g_client.ui) return g_client.ui->clipboardText(text);
    text = s_cutBuffer;
    return !text.empty();
}

void FieldView::setClipboardText(const std::string& text) {
    s_cutBuffer = text;
    if (g_client.ui) g_client.ui->setClipboardText(text);
}

bool insertModeFor(int length, bool dateField) {
    const FieldsConfig& c = g_client.fieldsConfig;
    if (c.switches[FCS_INSERT_PERSISTENCE] == 1) return configuredInsertMode(length, dateField);
    int mode = isShortField(length, dateField) ? s_shortFieldMode : s_longFieldMode;
    if (mode == INSERT_OFF) return false;
    if (mode == INSERT_ON) return true;
    return configuredInsertMode(length, dateField);
}

void toggleInsertMode(EditField& field) {
    field.insert = !field.insert;
    int& mode = isShortField(field.datalen, false) ? s_shortFieldMode : s_longFieldMode;
    mode = field.insert ? INSERT_ON : INSERT_OFF;
}

void resetInsertModes() { s_shortFieldMode = s_longFieldMode = 0; }

int fieldInput(EditField& f, FieldView& view, int32_t wait, int32_t* exitCode) {
    f.cursor = std::clamp(f.cursor, 0, f.datalen);
    f.used = std::max(f.used, f.cursor);  // text up to the cursor counts as typed
    const std::string undoText = f.data;
    const int undoUsed = f.used, undoCursor = f.cursor, undoAnchor = f.markAnchor, undoEnd = f.markEnd;
    const bool grows = (f.attrFlags & FIELD_GROWS) != 0;
    f.minusFlag = 0;
    int32_t exit = -1;
    view.show(f);
    while (exit < 0) {
        int32_t key = keyboardRoutine(4, wait);
        if (key == KEY_INTERRUPTED) return FIELD_SHUTTING_DOWN;
        if (key == KEY_ATTENTION) return FIELD_BREAK;
        if (key == KEY_EXIT_LOOP) {
            *exitCode = EXIT_ENTER;
            return FIELD_DEBUGGER_BREAK;
        }
        if (key == KEY_NO_KEY) continue;
        // A mark goes first for the keys that change the text.
        bool changesText = key == LMK_DELETE || key == LMK_BACKSPACE || key == LMK_KEYPAD_PLUS ||
                           key == LMK_KEYPAD_MINUS || key == LMK_SHIFT_INSERT ||
                           (key >= 32 && key <= 254 && key != 127);
        bool forceInsert = false;
        if (f.marked() && changesText) {
            deleteMark(f);
            forceInsert = true;
            if (key == LMK_DELETE || key == LMK_BACKSPACE) {
                view.show(f);
                continue;
            }
        }
        int number = 0;
        switch (key) {
        case LMK_ENTER:
        case LMK_SHIFT_ENTER:
        case LMK_CTRL_ENTER:
        case LMK_ALT_ENTER:
            exit = EXIT_ENTER;
            break;
        case LMK_TAB:
        case LMK_CTRL_TAB:
            if (grows) setCursor(f, f.cursor + 7);
            else exit = EXIT_TAB;
            break;
        case LMK_SHIFT_TAB:
        case LMK_CTRL_SHIFT_TAB:
            if (grows) setCursor(f, f.cursor - 7);
            else exit = EXIT_BACK_TAB;
            break;
        case LMK_UP:
        case LMK_CTRL_UP:
        case LMK_ALT_UP:
            exit = EXIT_UP;
            break;
        case LMK_DOWN:
        case LMK_CTRL_DOWN:
        case LMK_ALT_DOWN:
            exit = EXIT_DOWN;
            break;
        case LMK_LEFT:
            if (f.cursor > 0) setCursor(f, f.cursor - 1);
            else exit = EXIT_LEFT;
            break;
        case LMK_CTRL_LEFT:
        case LMK_ALT_LEFT:
            exit = EXIT_LEFT;
            break;
        case LMK_RIGHT:
            if (f.cursor < f.used) setCursor(f, f.cursor + 1);
            else if (grows) setCursor(f, 0);
            else exit = g_client.fieldsConfig.switches[FCS_OPTION_37] ? EXIT_DOWN : EXIT_RIGHT;
            break;
        case LMK_CTRL_RIGHT:
        case LMK_ALT_RIGHT:
            exit = g_client.fieldsConfig.switches[FCS_OPTION_37] ? EXIT_DOWN : EXIT_RIGHT;
            break;
        case LMK_HOME:
        case LMK_CTRL_HOME:
        case LMK_ALT_HOME:
            if (f.attrFlags & FIELD_HOME_END_EXIT) exit = EXIT_HOME_LINE;
            else if (f.cursor != 0) setCursor(f, 0);
            else exit = EXIT_HOME;
            break;
        case LMK_END:
        case LMK_CTRL_END:
        case LMK_ALT_END:
            if (f.attrFlags & FIELD_HOME_END_EXIT) exit = EXIT_END_LINE;
            else if (f.cursor != f.used) setCursor(f, f.used);
            else exit = EXIT_END;
            break;
        case LMK_PAGE_UP:
        case LMK_SHIFT_PAGE_UP:
        case LMK_CTRL_PAGE_UP:
        case LMK_ALT_PAGE_UP:
            exit = EXIT_PAGE_UP;
            break;
        case LMK_PAGE_DOWN:
        case LMK_SHIFT_PAGE_DOWN:
        case LMK_CTRL_PAGE_DOWN:
        case LMK_ALT_PAGE_DOWN:
            exit = EXIT_PAGE_DOWN;
            break;
        case LMK_BACKSPACE:
            if (f.cursor > 0) {
                setCursor(f, f.cursor - 1);
                deleteRange(f, f.cursor, f.cursor + 1);
            }
            break;
        case LMK_DELETE:
            deleteRange(f, f.cursor, f.cursor + 1);
            break;
        case LMK_INSERT:
            toggleInsertMode(f);
            break;
        case LMK_KEYPAD_PLUS:
        case LMK_KEYPAD_MINUS:
            deleteRange(f, f.cursor, f.used);
            if (key == LMK_KEYPAD_MINUS) f.minusFlag = 1;
            exit = grows ? EXIT_ENTER : key == LMK_KEYPAD_PLUS ? EXIT_KEYPAD_PLUS : EXIT_KEYPAD_MINUS;
            break;
        case LMK_CTRL_INSERT:
            if (f.marked()) view.setClipboardText(f.data.substr(size_t(f.markStart()), size_t(f.markStop() - f.markStart())));
            break;
        case LMK_SHIFT_DELETE:
            if (f.marked()) {
                view.setClipboardText(f.data.substr(size_t(f.markStart()), size_t(f.markStop() - f.markStart())));
                deleteMark(f);
            }
            break;
        case LMK_SHIFT_INSERT: {  // also Ctrl+V
            std::string pasted;
            if (!view.clipboardText(pasted)) break;
            while (!pasted.empty() && (pasted.back() == '\n' || pasted.back() == '\r')) pasted.pop_back();
            size_t lineEnd = pasted.find_first_of("\r\n");
            if (lineEnd != std::string::npos && !grows) {
                exit = EXIT_PASTE_LINES;
                break;
            }
            for (char& c : pasted)
                if (c == '\r' || c == '\n' || c == '\t') c = ' ';
            insertText(f, view, pasted, f.insert || forceInsert);
            break;
        }
        case LMK_CTRL_Y:
        case LMK_RIGHT_CLICK:
            exit = EXIT_HELP;
            break;
        case LMK_CTRL_Z:
            f.data = undoText;
            f.used = undoUsed;
            f.cursor = undoCursor;
            f.markAnchor = undoAnchor;
            f.markEnd = undoEnd;
            break;
        case LMK_ESCAPE:
        case 0xB200:
        case LMK_RIGHT_DOUBLE_CLICK:
            break;
        case 18:
            exit = EXIT_KEY_18;
            break;
        case 20:
            exit = EXIT_KEY_20;
            break;
        case LMK_SHIFT_LEFT:
            extendMark(f, f.cursor - 1);
            break;
        case LMK_SHIFT_RIGHT:
            extendMark(f, std::min(f.cursor + 1, f.used));
            break;
        case LMK_SHIFT_UP:
            extendMark(f, f.cursor - f.columns);
            break;
        case LMK_SHIFT_DOWN:
            extendMark(f, std::min(f.cursor + f.columns, f.used));
            break;
        case LMK_SHIFT_HOME:
            extendMark(f, 0);
            break;
        case LMK_SHIFT_END:
            extendMark(f, trimmedEnd(f));
            break;
        case LMK_WHEEL_FORWARD:
            exit = EXIT_WHEEL_UP;
            break;
        case LMK_WHEEL_BACK:
            exit = EXIT_WHEEL_DOWN;
            break;
        case LMK_LEFT_CLICK:
            exit = EXIT_CLICK;
            break;
        case LMK_LEFT_DOUBLE_CLICK:
            exit = EXIT_DOUBLE_CLICK;
            break;
        case KEY_ESCAPE_CODE:
        case 0xB300:
            exit = EXIT_ESCAPE;
            break;
        case LMK_BUTTON_RELEASED:
            break;
        case KEY_WAIT_ENDED:
            exit = EXIT_WAIT_ENDED;
            break;
        default: {
            if (isFunctionKeyCode(key, &number)) {
                exit = number;
                break;
            }
            int c = key & 0xFF;
            bool control = c < 32 && c != 0 && c != 27 && g_client.fieldsConfig.values[FCV_OPTION_2] != 0;
            if (key > 255 || (c < 32 && !control) || c == 0 || c == 255) break;
            std::string typed(1, char(convertCase(f, c)));
            if (!insertText(f, view, typed, f.insert || forceInsert)) {
                view.beep();
                break;
            }
            if (f.cursor >= f.datalen) {
                if (grows) view.grow(f);
                else if (f.attrFlags & FIELD_ADVANCE) exit = (f.attrFlags & FIELD_CHANGE_EXIT) ? EXIT_ENTER : EXIT_ADVANCE;
            }
            break;
        }
        }
        view.show(f);
    }
    *exitCode = exit;
    return 0;
}

}  // namespace lmclient
