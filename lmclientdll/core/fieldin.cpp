// The key loop of one field (fieldin.h).
#include "fieldin.h"

#include "clientcommon.h"
#include "clientfield.h"
#include "clientsettings.h"
#include "clientstatline.h"
#include "fieldhelp.h"
#include "dates.h"
#include "handlers.h"
#include "keyboard.h"
#include "msgids.h"
#include "session.h"
#include "term.h"
#include "testevents.h"
#include "uiport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace lmclient {

namespace {

// Remembered insert modes of short and long fields: 0 not known, 1 the
// configured rule, 2 overwrite, 3 insert. They last for the connection.
int s_shortFieldMode = 0;
int s_longFieldMode = 0;

constexpr int INSERT_OFF = 2, INSERT_ON = 3, INSERT_BY_LENGTH = 4;
constexpr int PERSISTENT = 0, NON_PERSISTENT = 1;
constexpr size_t MULTI_LINE_PASTE_LIMIT = 4 * 1024 * 1024;

// The modes saved in the user's settings, read once when first needed.
void loadSavedInsertModes() {
    int shortMode = 0, longMode = 0;
    insertModesSetting(true, shortMode, longMode, g_client.fieldsConfig.values[FCV_WSID]);
    if (s_shortFieldMode == 0) s_shortFieldMode = shortMode ? shortMode : 1;
    if (s_longFieldMode == 0) s_longFieldMode = longMode ? longMode : 1;
}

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
// Overwriting replaces the characters of the cursor's line only: a line
// break in the way stays, and the rest of the text goes in before it.
// Where the value keeps CR LF line ends (ENTER_CRLF in a text control) a
// line feed takes the room of two characters.
bool insertText(EditField& f, FieldView& view, std::string text, bool insert) {
    auto cost = [&](char c) { return f.crlfLines && c == '\n' ? 2 : 1; };
    auto costOf = [&](const std::string& t, size_t from, size_t to) {
        int room = 0;
        for (size_t i = from; i < to && i < t.size(); ++i) room += cost(t[i]);
        return room;
    };
    // How many characters of the text overwrite; the rest is inserted.
    auto overwriting = [&]() {
        if (insert) return 0;
        int n = 0;
        while (n < int(text.size()) && text[size_t(n)] != '\n' &&
               (f.cursor + n >= f.used || f.data[size_t(f.cursor + n)] != '\n'))
            ++n;
        return n;
    };
    for (;;) {
        const int over = overwriting();
        const int length = int(text.size());
        int room = over < length ? costOf(f.data, 0, size_t(f.used)) + costOf(text, size_t(over), text.size())
                                 : costOf(f.data, 0, size_t(f.cursor)) + costOf(text, 0, text.size());
        if (room <= f.datalen) break;
        if ((f.attrFlags & FIELD_GROWS) && view.grow(f)) continue;
        for (int excess = room - f.datalen; excess > 0 && !text.empty(); text.pop_back()) excess -= cost(text.back());
        if (text.empty()) return false;
    }
    if (text.empty()) return false;
    const int over = overwriting();
    f.data.replace(size_t(f.cursor), size_t(over), text, 0, size_t(over));
    if (over < int(text.size())) {
        f.data.insert(size_t(f.cursor + over), text, size_t(over), std::string::npos);
        f.used += int(text.size()) - over;
    }
    f.data.resize(size_t(f.datalen), ' ');
    f.used = std::min(std::max(f.used, f.cursor + int(text.size())), f.datalen);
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
    const int persistence = c.switches[FCS_INSERT_PERSISTENCE];
    if (persistence == NON_PERSISTENT) return configuredInsertMode(length, dateField);
    int& mode = isShortField(length, dateField) ? s_shortFieldMode : s_longFieldMode;
    if (mode == 0 && persistence == PERSISTENT) loadSavedInsertModes();
    if (mode == INSERT_OFF) return false;
    if (mode == INSERT_ON) return true;
    return configuredInsertMode(length, dateField);
}

void toggleInsertMode(EditField& field) {
    field.insert = !field.insert;
    const bool date = field.format && field.format->isDate();
    int& mode = isShortField(field.datalen, date) ? s_shortFieldMode : s_longFieldMode;
    mode = field.insert ? INSERT_ON : INSERT_OFF;
    if (g_client.fieldsConfig.switches[FCS_INSERT_PERSISTENCE] == PERSISTENT)
        insertModesSetting(false, s_shortFieldMode, s_longFieldMode, g_client.fieldsConfig.values[FCV_WSID]);
    showInsertMode(field.insert, date, field.datalen);
}

void showInsertMode(bool insert, bool dateField, int length) {
    const FieldsConfig& c = g_client.fieldsConfig;
    // The configured default in the status line's own colours, a deviation from it stands out.
    bool isDefault = insert == configuredInsertMode(length, dateField);
    const ScreenAttribute& attribute = c.attributes[isDefault ? FCA_SCREEN_S : FCA_SCREEN_R];
    setStatusLineField(STATUS_INSERT_FIELD, attribute, insert ? "INSERT" : "OVER");
}

void setCurrentInsertMode() {
    int configured = g_client.fieldsConfig.switches[FCS_INSERT];
    s_longFieldMode = configured == INSERT_ON || configured == INSERT_OFF ? configured : 1;
}

void setCurrentInsertModeHandler(const RemoteArgs&) { setCurrentInsertMode(); }

int FieldView::showHelp(EditField&) { return -1; }

int FieldView::searchServedList(EditField&) { return FIELD_NO_LIST_SERVED; }

int FieldView::tryValue(const EditField&) { return 0; }

void FieldView::commitValue(EditField&) {}

FieldView::KeyCheck FieldView::checkKey(EditField&, int32_t, int32_t*) { return KEY_PASSED; }

void FieldView::readControlValue(EditField&) {}

namespace {
DatePickerRunner s_datePicker = nullptr;
}

void setDatePickerRunner(DatePickerRunner runner) { s_datePicker = runner; }

bool FieldView::pickDate(EditField& f) {
    // Unattended, no dialog may wait for a user.
    if (!s_datePicker || !f.format || !f.format->isDate() || isUnattended()) return false;
    const std::string& format = f.format->format();
    double day = 0;
    if (dateTextToDays(f.text(), format, &day) != 0) day = 0;
    const double chosen = s_datePicker(format, day);
    // A picker closed without a choice leaves the date as it was: the user
    // changed nothing.
    char formatted[DATE_FORMAT_SIZE + 64] = {};
    if (chosen != 0 && formatDateStringFixed(chosen, format, formatted, formatted + sizeof formatted) == 0) {
        f.setText(formatted);
        f.cursor = 0;
        f.attrFlags |= FIELD_CHANGED;
    }
    std::string shown = f.text();
    shown.erase(shown.find_last_not_of(' ') + 1);
    signalTestEvent("date picked [%s]", shown.c_str());
    return true;
}

void FieldView::completeText(EditField&) {}

int FieldView::displayedLineOffset(const EditField&, int, int) { return -1; }

int mapKeyToExitCode(int32_t key, int32_t* exit) {
    static const struct {
        int32_t key, exit;
    } exits[] = {{5, 113},       {7, 111},       {8, 103},       {14, 103},      {9, 110},       {10, 104},
                 {15, 104},      {21, 104},      {11, 102},      {12, 116},      {18, 105},      {20, 106},
                 {23, 112},      {0x7C00, 124},  {0x7D00, 125},  {0xA000, 103},  {0xC000, 103},  {0xE000, 103},
                 {0xA100, 116},  {0xC100, 116},  {0xE100, 116},  {0xA200, 102},  {0xC200, 102},  {0xE200, 102},
                 {0xA300, 104},  {0xC300, 104},  {0xE300, 104},  {0xA500, 112},  {0xC500, 112},  {0xE500, 112},
                 {0xA600, 113},  {0xC600, 113},  {0xE600, 113},  {0xB000, 200},  {0xB100, 201},  {0xB700, 111},
                 {0xB900, 110}};
    for (const auto& e : exits)
        if (e.key == key) {
            *exit = e.exit;
            return 2;
        }
    static constexpr int32_t editing[] = {2,      6,      13,     25,     0x6300, 0x6500, 0xA400, 0xA700, 0xA800,
                                          0xB300, 0xB400, 0xB600, 0xC400, 0xC700, 0xC800, 0xE400, 0xE700, 0xE800};
    for (int32_t k : editing)
        if (k == key) return 0;
    // Function keys (with Shift and Ctrl) lie below the codes of menus, waits and movements.
    int number = 0;
    if (isFunctionKeyCode(key, &number) && number > 0 && number < (KEY_MENU_EVENT >> 8)) {
        *exit = number;
        return 2;
    }
    return 1;
}

int hotKeyField(const std::vector<HotKeyCandidate>& fields, int current, int character) {
    const int wanted = std::toupper(character & 0xFF);
    const bool letter = wanted >= 'A' && wanted <= 'Z', digit = wanted >= '0' && wanted <= '9';
    auto matches = [&](const HotKeyCandidate& f) {
        if (!f.eligible) return false;
        for (char c : f.value) {
            if (uint8_t(c) == wanted) return true;
            if ((letter && c >= 'A' && c <= 'Z') || (digit && c >= '0' && c <= '9')) return false;
        }
        return false;
    };
    const int n = int(fields.size());
    for (int i = current + 1; i < n; ++i)
        if (matches(fields[size_t(i)])) return i;
    for (int i = 0; i <= current && i < n; ++i)
        if (matches(fields[size_t(i)])) return i;
    return -1;
}

void resetInsertModes() { s_shortFieldMode = s_longFieldMode = 0; }

namespace {

// ---- formatted fields -------------------------------------------------------------

bool isLiteral(const EditField& f, int offset) { return f.format && f.format->literalAt(f.data, offset); }

// Puts every literal of a formatted field in place; its text is always whole.
void placeLiterals(EditField& f) {
    if (!f.format || !f.format->formatted()) return;
    for (int i = 0; i < f.datalen; ++i) {
        char shown = ' ';
        if (f.format->literalAt(f.data, i, &shown)) f.data[size_t(i)] = shown;
    }
    f.used = f.datalen;
}

// Blanks the typeable positions from start to end (a formatted field's delete).
void clearFormattedRange(EditField& f, int start, int end) {
    for (int i = std::max(start, 0); i < std::min(end, f.datalen); ++i)
        if (!isLiteral(f, i)) f.data[size_t(i)] = ' ';
    f.attrFlags |= FIELD_CHANGED;
}

// Delete at the cursor of a formatted field: the position becomes a blank;
// in a date the rest of the segment moves left first.
void deleteFormatted(EditField& f) {
    if (f.cursor >= f.datalen || isLiteral(f, f.cursor)) return;
    if (f.format->isDate()) {
        int end = dateFormatNextPosition(f.format->format().c_str(), f.cursor);
        end = std::clamp(end, f.cursor + 1, f.datalen);
        for (int i = f.cursor; i + 1 < end; ++i) f.data[size_t(i)] = f.data[size_t(i + 1)];
        f.data[size_t(end - 1)] = ' ';
    } else {
        f.data[size_t(f.cursor)] = ' ';
    }
    f.attrFlags |= FIELD_CHANGED;
}

// A date field in insert mode: the character goes first into the segment,
// whose characters move right; false when the segment is full.
bool insertIntoDateSegment(EditField& f, char c) {
    int end = dateFormatNextPosition(f.format->format().c_str(), f.cursor);
    end = std::clamp(end, f.cursor + 1, f.datalen);
    char last = f.data[size_t(end - 1)];
    if (last != ' ' && last != '-' && end <= f.used) return false;
    for (int i = end - 1; i > f.cursor; --i) f.data[size_t(i)] = f.data[size_t(i - 1)];
    f.data[size_t(f.cursor)] = c;
    ++f.cursor;
    f.attrFlags |= FIELD_CHANGED;
    return true;
}

// Keys that, in front of a literal, make the loop step to the left.
bool movesBackward(int32_t key) {
    return key == LMK_SHIFT_TAB || key == LMK_UP || key == LMK_LEFT || key == 18 || key == LMK_SHIFT_UP ||
           key == LMK_CTRL_UP || key == LMK_ALT_UP;
}

constexpr int ERR_UNREADABLE_NUMBER = 2;

// Every typeable position of a formatted field holds a character.
bool formattedFull(const EditField& f) {
    for (int i = 0; i < f.datalen; ++i)
        if (!isLiteral(f, i) && f.data[size_t(i)] == ' ') return false;
    return true;
}

// A pasted line typed into a formatted field position by position: a literal
// takes the clipboard character only when it is that literal (otherwise the
// character goes on to the next typeable position); refused characters are
// skipped.
void typeFormattedLine(EditField& f, const std::string& text) {
    for (char c : text) {
        bool taken = false;
        char shown = 0;
        while (f.cursor < f.datalen && f.format->literalAt(f.data, f.cursor, &shown)) {
            ++f.cursor;
            if (c == shown) {
                taken = true;
                break;
            }
        }
        if (taken) continue;
        if (f.cursor >= f.datalen) break;
        int accepted = f.format->acceptChar(f.cursor, uint8_t(c));
        if (accepted < 0) continue;
        f.data[size_t(f.cursor++)] = char(accepted);
        f.attrFlags |= FIELD_CHANGED;
    }
}

// A whole date pasted into a date field: read by the field's format and
// shown formatted; false when the text is no date in that format.
bool pasteDate(EditField& f, const std::string& text) {
    double days = 0;
    const std::string& format = f.format->format();
    if (dateTextToDays(text, format, &days) != 0) return false;
    char formatted[DATE_FORMAT_SIZE + 64];
    if (formatDateStringFixed(days, format, formatted, formatted + sizeof formatted) != 0) return false;
    f.setText(formatted);
    f.used = f.datalen;
    f.cursor = f.datalen;
    f.attrFlags |= FIELD_CHANGED;
    return true;
}

// ---- multi-line fields ---------------------------------------------------------------

int lineStart(const EditField& f, int at) {
    while (at > 0 && f.data[size_t(at - 1)] != '\n') --at;
    return at;
}

int lineEnd(const EditField& f, int at) {
    while (at < f.used && f.data[size_t(at)] != '\n') ++at;
    return at;
}

// The offset lines away (negative up) in the same column, cut to the line's
// end; -1 when there is no such line.
int offsetLinesAway(const EditField& f, int from, int lines) {
    int column = from - lineStart(f, from);
    int at = lineStart(f, from);
    for (; lines < 0; ++lines) {
        if (at == 0) return -1;
        at = lineStart(f, at - 1);
    }
    for (; lines > 0; --lines) {
        int end = lineEnd(f, at);
        if (end >= f.used) return -1;
        at = end + 1;
    }
    return std::min(at + column, lineEnd(f, at));
}

// The offset `lines` lines away: on the lines the view shows when it knows
// them, else on the text's lines; -1 when there is no such line.
int lineOffset(const EditField& f, FieldView& view, int from, int lines) {
    const int shown = view.displayedLineOffset(f, from, lines);
    if (shown < 0) return offsetLinesAway(f, from, lines);
    return shown == from ? -1 : std::clamp(shown, 0, f.used);
}

// Moves by lines as far as there are lines; false when it could not move at all.
bool moveLines(EditField& f, FieldView& view, int lines) {
    const int shown = view.displayedLineOffset(f, f.cursor, lines);
    if (shown >= 0) {
        const int at = std::clamp(shown, 0, f.used);
        if (at == f.cursor) return false;
        setCursor(f, at);
        return true;
    }
    int step = lines < 0 ? -1 : 1, moved = 0;
    int at = f.cursor;
    for (int i = 0; i != lines; i += step) {
        int next = offsetLinesAway(f, at, step);
        if (next < 0) break;
        at = next;
        ++moved;
    }
    if (moved == 0) return false;
    setCursor(f, at);
    return true;
}

void reportKeystroke(int32_t key) { sendClientMessage(KEYSTROKE_VALUE_ASYNC, {remoteInt(key)}); }

void showCursorCell(const EditField& f) {
    if (g_client.fieldsConfig.values[FCV_STATUSLINE_ROWCOL] == 0 || f.screenRow < 0 || f.columns <= 0) return;
    int offset = f.screenColumn + f.cursor;
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d", f.screenRow + offset / f.columns + 1, offset % f.columns + 1);
    setStatusLineField(STATUS_CURSOR_FIELD, g_client.fieldsConfig.attributes[FCA_SCREEN_S], text);
}

}  // namespace

int fieldInput(EditField& f, FieldView& view, int32_t wait, int32_t* exitCode) {
    const FieldsConfig& config = g_client.fieldsConfig;
    const bool formatted = f.format && f.format->formatted();
    const bool dateField = f.format && f.format->isDate();
    f.cursor = std::clamp(f.cursor, 0, f.datalen);
    if (formatted) {
        placeLiterals(f);
        f.insert = false;  // formatted fields are typed over
    }
    f.used = std::max(f.used, f.cursor);  // text up to the cursor counts as typed
    if (!f.selection) showInsertMode(f.insert, dateField, f.datalen);
    if (f.help && !f.helpShown && !f.helpOnKeyOnly) {
        if (f.help->level <= char(config.values[FCV_USERLEVEL])) {
            int rc = view.showHelp(f);
            if (rc > 0) {
                *exitCode = EXIT_ENTER;
                return rc;
            }
        }
    }
    const std::string undoText = f.data;
    const int undoUsed = f.used, undoCursor = f.cursor, undoAnchor = f.markAnchor, undoEnd = f.markEnd;
    const bool grows = (f.attrFlags & FIELD_GROWS) != 0;
    const bool reportsKeys = (f.attrFlags & (FIELD_DATACHG | FIELD_KEYSTROKE)) != 0;
    const bool multiLine = (f.attrFlags & FIELD_MULTI_LINE) != 0;
    const bool servesList = (f.typeFlags & (FIELD_TYPE_SEARCH | FIELD_TYPE_FILTER)) != 0;
    const int pageLines = f.pageLines > 0 ? f.pageLines : std::max(f.displayWidth / std::max(f.columns, 1), 1);
    f.minusFlag = 0;
    int32_t exit = -1;
    int32_t keyValue = -1;  // the key value when it is not the exit code
    int32_t lastKey = KEY_NO_KEY;
    view.show(f);
    while (exit < 0) {
        showCursorCell(f);
        if (formatted && !f.marked() && f.cursor < f.datalen && isLiteral(f, f.cursor)) {
            // Never rest on a literal: step over it in the direction of the last move.
            bool back = (movesBackward(lastKey) || lastKey == LMK_BACKSPACE) && f.cursor > 0;
            f.cursor += back ? -1 : 1;
            if (back && f.cursor == 0 && isLiteral(f, 0)) lastKey = LMK_RIGHT;
            continue;
        }
        int32_t key = keyboardRoutine(4, wait);
        if (key == KEY_INTERRUPTED) return FIELD_SHUTTING_DOWN;
        if (key == KEY_ATTENTION) return FIELD_BREAK;
        if (key == KEY_EXIT_LOOP) {
            *exitCode = EXIT_ENTER;
            return FIELD_DEBUGGER_BREAK;
        }
        if (key == KEY_NO_KEY) continue;
        if (config.switches[FCS_OPTION_46] && (key == LMK_KEYPAD_MINUS || key == LMK_KEYPAD_PLUS))
            key = key == LMK_KEYPAD_MINUS ? '-' : '+';
        int32_t controlExit = -1;
        FieldView::KeyCheck check = view.checkKey(f, key, &controlExit);
        if (check == FieldView::KEY_CONSUMED) continue;
        if (check == FieldView::KEY_ENDS_FIELD) {
            exit = controlExit < 0 ? 0 : controlExit;
            break;
        }
        if (f.attrFlags & FIELD_LABEL) {
            int32_t labelExit = 0;
            int kind = mapKeyToExitCode(key, &labelExit);
            if (kind == 1) continue;
            if (kind == 2) {
                exit = labelExit;
                break;
            }
        }
        const std::string before = f.data;
        const int usedBefore = f.used;
        // A mark goes first for the keys that change the text.
        bool changesText = key == LMK_DELETE || key == LMK_BACKSPACE || key == LMK_KEYPAD_PLUS ||
                           key == LMK_KEYPAD_MINUS || key == LMK_SHIFT_INSERT ||
                           (key >= 32 && key <= 254 && key != 127);
        bool forceInsert = false;
        if (f.marked() && changesText) {
            if (formatted) {
                int start = f.markStart();
                clearFormattedRange(f, start, f.markStop());
                f.markAnchor = f.markEnd = -1;
                f.cursor = start;
                while (f.cursor < f.datalen && isLiteral(f, f.cursor)) ++f.cursor;
            } else {
                deleteMark(f);
                forceInsert = true;
            }
            if (key == LMK_DELETE || key == LMK_BACKSPACE) {
                lastKey = key;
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
            if (multiLine) {
                if (!insertText(f, view, "\n", true)) view.beep();
            } else {
                exit = EXIT_ENTER;
                if (config.switches[FCS_OPTION_48] == 1) keyValue = f.hotKey;
            }
            break;
        case LMK_TAB:
            if (grows) setCursor(f, f.cursor + 7);
            else if (multiLine) {
                if (!insertText(f, view, "\t", f.insert || forceInsert)) view.beep();
            } else exit = EXIT_TAB;
            break;
        case LMK_CTRL_TAB:
            if (grows) setCursor(f, f.cursor + 7);
            else exit = EXIT_TAB;
            break;
        case LMK_SHIFT_TAB:
            if (grows) setCursor(f, f.cursor - 7);
            else if (!multiLine) exit = EXIT_BACK_TAB;
            break;
        case LMK_CTRL_SHIFT_TAB:
            if (grows) setCursor(f, f.cursor - 7);
            else exit = EXIT_BACK_TAB;
            break;
        case LMK_UP:
            if (multiLine && moveLines(f, view, -1)) break;
            exit = f.selection ? EXIT_SELECT_UP : EXIT_UP;
            break;
        case LMK_CTRL_UP:
        case LMK_ALT_UP:
            exit = f.selection ? EXIT_SELECT_UP : EXIT_UP;
            break;
        case LMK_DOWN:
            if (multiLine && moveLines(f, view, 1)) break;
            exit = f.selection ? EXIT_SELECT_DOWN : EXIT_DOWN;
            break;
        case LMK_ALT_DOWN:
            // A date field offers the date picker; the chosen date is shown in the field.
            if (dateField && view.pickDate(f)) {
                placeLiterals(f);
                break;
            }
            exit = f.selection ? EXIT_SELECT_DOWN : EXIT_DOWN;
            break;
        case LMK_CTRL_DOWN:
            exit = f.selection ? EXIT_SELECT_DOWN : EXIT_DOWN;
            break;
        case LMK_LEFT:
            if (f.helpViewer) exit = EXIT_VIEWER_BACK;
            else if (f.cursor > 0) setCursor(f, f.cursor - 1);
            else exit = f.selection ? EXIT_SELECT_LEFT : EXIT_LEFT;
            break;
        case LMK_CTRL_LEFT:
        case LMK_ALT_LEFT:
            exit = f.selection ? EXIT_SELECT_LEFT : EXIT_LEFT;
            break;
        case LMK_RIGHT:
            if (f.helpViewer) exit = EXIT_VIEWER_FORWARD;
            else if (f.cursor < f.used) setCursor(f, f.cursor + 1);
            else if (grows) setCursor(f, 0);
            else exit = f.selection ? EXIT_SELECT_RIGHT : config.switches[FCS_OPTION_37] ? EXIT_DOWN : EXIT_RIGHT;
            break;
        case LMK_CTRL_RIGHT:
        case LMK_ALT_RIGHT:
            exit = f.selection ? EXIT_SELECT_RIGHT : config.switches[FCS_OPTION_37] ? EXIT_DOWN : EXIT_RIGHT;
            break;
        case LMK_HOME:
        case LMK_CTRL_HOME:
        case LMK_ALT_HOME:
            if (f.attrFlags & FIELD_HOME_END_EXIT) exit = EXIT_HOME_LINE;
            else if (multiLine && key == LMK_HOME) setCursor(f, lineStart(f, f.cursor));
            else if (f.cursor != 0) setCursor(f, 0);
            else exit = EXIT_HOME;
            break;
        case LMK_END:
        case LMK_CTRL_END:
        case LMK_ALT_END:
            if (f.attrFlags & FIELD_HOME_END_EXIT) exit = EXIT_END_LINE;
            else if (multiLine && key == LMK_END) setCursor(f, lineEnd(f, f.cursor));
            else if (f.cursor != f.used) setCursor(f, f.used);
            else exit = EXIT_END;
            break;
        case LMK_PAGE_UP:
        case LMK_SHIFT_PAGE_UP:
            if (multiLine) moveLines(f, view, -pageLines);
            else exit = EXIT_PAGE_UP;
            break;
        case LMK_CTRL_PAGE_UP:
        case LMK_ALT_PAGE_UP:
            exit = EXIT_PAGE_UP;
            break;
        case LMK_PAGE_DOWN:
        case LMK_SHIFT_PAGE_DOWN:
            if (multiLine) moveLines(f, view, pageLines);
            else exit = EXIT_PAGE_DOWN;
            break;
        case LMK_CTRL_PAGE_DOWN:
        case LMK_ALT_PAGE_DOWN:
            exit = EXIT_PAGE_DOWN;
            break;
        case LMK_BACKSPACE:
            if (f.helpViewer) exit = EXIT_VIEWER_BACK;
            else if (f.selection) exit = EXIT_SELECT_LEFT;
            else if (f.cursor > 0) {
                setCursor(f, f.cursor - 1);
                if (formatted) {
                    while (f.cursor > 0 && isLiteral(f, f.cursor)) --f.cursor;
                    deleteFormatted(f);
                } else {
                    deleteRange(f, f.cursor, f.cursor + 1);
                }
            }
            break;
        case LMK_DELETE:
            if (formatted) deleteFormatted(f);
            else deleteRange(f, f.cursor, f.cursor + 1);
            break;
        case LMK_INSERT:
            if (!formatted && !f.selection) toggleInsertMode(f);
            break;
        case LMK_KEYPAD_PLUS:
        case LMK_KEYPAD_MINUS:
            if (formatted) clearFormattedRange(f, f.cursor, f.datalen);
            else deleteRange(f, f.cursor, f.used);
            if (key == LMK_KEYPAD_MINUS) f.minusFlag = 1;
            exit = grows ? EXIT_ENTER : key == LMK_KEYPAD_PLUS ? EXIT_KEYPAD_PLUS : EXIT_KEYPAD_MINUS;
            break;
        case LMK_CTRL_INSERT:
            if (f.marked()) view.setClipboardText(f.data.substr(size_t(f.markStart()), size_t(f.markStop() - f.markStart())));
            break;
        case LMK_SHIFT_DELETE:
            if (f.marked()) {
                view.setClipboardText(f.data.substr(size_t(f.markStart()), size_t(f.markStop() - f.markStart())));
                if (formatted) {
                    clearFormattedRange(f, f.markStart(), f.markStop());
                    setCursor(f, f.markStart());
                } else {
                    deleteMark(f);
                }
            }
            break;
        case LMK_SHIFT_INSERT: {  // also Ctrl+V
            std::string pasted;
            if (!view.clipboardText(pasted)) break;
            if (multiLine) {
                // Everything goes in, carriage returns removed.
                if (pasted.size() > MULTI_LINE_PASTE_LIMIT) pasted.resize(MULTI_LINE_PASTE_LIMIT);
                pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
                insertText(f, view, pasted, f.insert || forceInsert);
                break;
            }
            while (!pasted.empty() && (pasted.back() == '\n' || pasted.back() == '\r')) pasted.pop_back();
            size_t lineEnd = pasted.find_first_of("\r\n");
            if (lineEnd != std::string::npos && !grows) {
                exit = EXIT_PASTE_LINES;
                break;
            }
            for (char& c : pasted)
                if (c == '\r' || c == '\n' || c == '\t') c = ' ';
            if (dateField && pasted.size() > 5 && pasteDate(f, pasted)) break;
            if (formatted) {
                // Position by position: literals take only their own character, refused ones are skipped.
                typeFormattedLine(f, pasted);
            } else {
                if (f.format) {
                    // A number edited as plain text drops what it cannot hold.
                    std::string kept;
                    for (char c : pasted)
                        if (int accepted = f.format->acceptChar(f.cursor, uint8_t(c)); accepted >= 0) kept += char(accepted);
                    pasted = kept;
                }
                insertText(f, view, pasted, f.insert || forceInsert);
            }
            break;
        }
        case LMK_CTRL_Y:
        case LMK_RIGHT_CLICK:
            if (f.help && !f.helpShown) {
                int rc = view.showHelp(f);
                if (rc > 0) {
                    *exitCode = EXIT_ENTER;
                    return rc;
                }
                if (rc == 0) break;
            }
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
            if (multiLine) {
                int to = lineOffset(f, view, f.cursor, -1);
                if (to >= 0) extendMark(f, to);
            } else {
                extendMark(f, f.cursor - f.columns);
            }
            break;
        case LMK_SHIFT_DOWN:
            if (multiLine) {
                int to = lineOffset(f, view, f.cursor, 1);
                if (to >= 0) extendMark(f, to);
            } else {
                extendMark(f, std::min(f.cursor + f.columns, f.used));
            }
            break;
        case LMK_SHIFT_HOME:
            extendMark(f, 0);
            break;
        case LMK_SHIFT_END:
            extendMark(f, trimmedEnd(f));
            break;
        case LMK_WHEEL_FORWARD:
            if (multiLine) moveLines(f, view, -1);
            else exit = EXIT_WHEEL_UP;
            break;
        case LMK_WHEEL_BACK:
            if (multiLine) moveLines(f, view, 1);
            else exit = EXIT_WHEEL_DOWN;
            break;
        case LMK_LEFT_CLICK:
            exit = EXIT_CLICK;
            break;
        case LMK_LEFT_DOUBLE_CLICK:
            exit = EXIT_DOUBLE_CLICK;
            keyValue = f.hotKey;  // the field's hot-key number (0 without one)
            break;
        case KEY_ESCAPE_CODE:
        case 0xB300:
            exit = EXIT_ESCAPE;
            break;
        case LMK_BUTTON_RELEASED:
            view.readControlValue(f);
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
            bool control = c < 32 && c != 0 && c != 27 && config.values[FCV_OPTION_2] != 0;
            if (key > 255 || (c < 32 && !control) || c == 0 || c == 255) break;
            if (f.selection && !(f.format && f.format->kind() == 'P')) {
                // Selection: a character picks by its letter; the blank does nothing.
                if (c != ' ') exit = EXIT_SELECT_LETTER + c;
                break;
            }
            int typed = f.format ? f.format->acceptChar(f.cursor, c) : convertCase(f, c);
            if (typed < 0 || f.cursor >= f.datalen) {
                view.beep();
                break;
            }
            if (formatted && !dateField && (f.format->kind() == 'F' || f.numeric) && !formattedFull(f)) {
                // The value is tried with the character in place before it is taken.
                EditField trial = f;
                trial.data[size_t(f.cursor)] = char(typed);
                int rc = view.tryValue(trial);
                if (rc == ERR_UNREADABLE_NUMBER) {
                    view.beep();
                    break;
                }
                if (rc != 0) {
                    view.commitValue(f);
                    view.beep();
                    exit = rc;
                    break;
                }
            }
            const bool atEnd = f.cursor >= trimmedEnd(f);
            if (dateField && f.insert) {
                if (!insertIntoDateSegment(f, char(typed))) view.beep();
            } else if (!insertText(f, view, std::string(1, char(typed)), (f.insert || forceInsert) && !formatted)) {
                view.beep();
                break;
            }
            if (reportsKeys && atEnd) {
                reportKeystroke(key);
                exit = EXIT_KEYSTROKE_AT_END;
                break;
            }
            if (f.cursor >= f.datalen) {
                if (grows) view.grow(f);
                else if (f.attrFlags & FIELD_ADVANCE) {
                    // With CHGEXIT the input ends, the key value still telling the advance.
                    exit = (f.attrFlags & FIELD_CHANGE_EXIT) ? EXIT_ENTER : EXIT_ADVANCE;
                    keyValue = EXIT_ADVANCE;
                } else {
                    view.completeText(f);
                }
            } else if (f.cursor >= trimmedEnd(f)) {
                view.completeText(f);
            }
            break;
        }
        }
        lastKey = key;
        if (servesList && f.data != before) {
            // The grid or list this field serves searches or filters as it is typed.
            if (int rc = view.searchServedList(f)) {
                *exitCode = EXIT_ENTER;
                return rc;
            }
        }
        if (exit < 0 && reportsKeys) {
            // A field that reports its keys ends after each one the program should see.
            bool changed = f.data != before || f.used != usedBefore;
            if (changed) {
                reportKeystroke(key);
                exit = EXIT_DATA_CHANGED;
            } else if (f.attrFlags & FIELD_KEYSTROKE) {
                reportKeystroke(key);
                exit = EXIT_KEYSTROKE;
            }
        }
        view.show(f);
    }
    view.completeText(f);
    *exitCode = exit;
    f.keyValue = keyValue >= 0 ? keyValue : exit;
    return 0;
}

int pasteIntoFields(std::vector<PasteTarget>& fields, size_t current, const std::string& clipboard) {
    // One clipboard line per field, a tab expanded to the next multiple of 7 columns.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < clipboard.size() && i < PASTE_LIMIT; ++i) {
        char c = clipboard[i];
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c == '\t') {
            line.append(7 - line.size() % 7, ' ');
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    int filled = 0;
    size_t at = current;
    for (const std::string& text : lines) {
        while (at < fields.size() && fields[at].isProtected) ++at;
        if (at >= fields.size()) break;
        EditField& f = *fields[at].field;
        if (!f.format || !f.format->formatted()) f.setText("");
        f.cursor = 0;
        if (f.format && f.format->isDate() && text.size() > 5 && pasteDate(f, text)) {
        } else if (f.format && f.format->formatted()) {
            placeLiterals(f);
            typeFormattedLine(f, text);
        } else {
            f.setText(text);
            f.cursor = std::min(int(text.size()), f.datalen);
        }
        f.attrFlags |= FIELD_CHANGED;
        ++filled;
        ++at;
    }
    return filled;
}

int runFieldInput(EditField& f, FieldView& view, int startCursor, int32_t wait, bool markToCursor, int32_t* exitCode) {
    const FieldsConfig& config = g_client.fieldsConfig;
    // The mode text of the status line is put back when the field replaced it.
    const std::string savedStatus = statusLine().texts[0].substr(0, 8);
    const ScreenAttribute savedAttribute = statusLine().attributes[0];
    if (f.format && f.format->isDate()) {
        const int dateSwitch = config.switches[FCS_DATE];
        // The date 0 shows blanks or its zero fields.
        bool zero = true;
        for (int i = 0; i < f.used && zero; ++i) zero = f.data[size_t(i)] == ' ' || f.data[size_t(i)] == '0' || isLiteral(f, i);
        if ((f.attrFlags & FIELD_DATE_PICKER) || dateSwitch == 1 || (dateSwitch == 0 && zero)) view.pickDate(f);
    }
    int cursor = startCursor >= 0 ? startCursor : f.cursor;
    if (f.selection) cursor = 0;
    cursor = std::clamp(cursor, 0, std::max(f.datalen, 0));
    f.used = std::max(f.used, cursor);
    f.cursor = cursor;
    f.markAnchor = f.markEnd = -1;
    if (config.switches[FCS_DATAHILITE] && !f.selection && startCursor < 0) {
        // Entering a field puts the cursor behind its text, which may be marked for replacing.
        f.cursor = trimmedEnd(f);
        if (markToCursor && f.cursor > 0) {
            f.markAnchor = 0;
            f.markEnd = f.cursor;
        }
    }
    int rc = fieldInput(f, view, wait, exitCode);
    if (statusLine().texts[0] != savedStatus) setStatusLineField(0, savedAttribute, savedStatus);
    return rc;
}

}  // namespace lmclient
