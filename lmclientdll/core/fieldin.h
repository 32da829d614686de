// Field editing: the key loop that applies keys to one field's text until a
// key ends the field with an exit code. The field's text lives here; how it
// is shown (character cells, later a native control) is the FieldView's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

class FormatField;
struct FieldHelp;

// attrFlags bits the editor reads.
constexpr uint32_t FIELD_GROWS = 0x10;
constexpr uint32_t FIELD_CHANGE_EXIT = 0x20;
constexpr uint32_t FIELD_ADVANCE = 0x40;
constexpr uint32_t FIELD_LOWER = 0x100;
constexpr uint32_t FIELD_UPPER = 0x200;
constexpr uint32_t FIELD_CHANGED = 0x4000;
constexpr uint32_t FIELD_HOME_END_EXIT = 0x10000;
constexpr uint32_t FIELD_LABEL = 0x100000;
constexpr uint32_t FIELD_MULTI_LINE = 0x2000000 | 0x4000000;
constexpr uint32_t FIELD_DATACHG = 0x10000000;
constexpr uint32_t FIELD_KEYSTROKE = 0x20000000;
constexpr uint32_t FIELD_DATE_PICKER = 0x80000000;

// Exit codes of a field.
enum FieldExit : int32_t {
    EXIT_ENTER = 0,
    EXIT_PAGE_UP = 90,
    EXIT_PAGE_DOWN = 91,
    EXIT_ESCAPE = 99,
    EXIT_HELP = 100,
    EXIT_WAIT_ENDED = 101,
    EXIT_UP = 102,
    EXIT_LEFT = 103,
    EXIT_DOWN = 104,
    EXIT_KEY_18 = 105,
    EXIT_KEY_20 = 106,
    EXIT_ADVANCE = 107,
    EXIT_TAB = 110,
    EXIT_BACK_TAB = 111,
    EXIT_HOME = 112,
    EXIT_END = 113,
    EXIT_KEYPAD_PLUS = 114,
    EXIT_KEYPAD_MINUS = 115,
    EXIT_RIGHT = 116,
    EXIT_HOME_LINE = 122,
    EXIT_END_LINE = 123,
    EXIT_WHEEL_UP = 124,
    EXIT_WHEEL_DOWN = 125,
    EXIT_PASTE_LINES = 132,
    EXIT_KEYSTROKE_AT_END = 140,
    EXIT_DATA_CHANGED = 141,
    EXIT_KEYSTROKE = 142,
    EXIT_SELECT_UP = 105,
    EXIT_SELECT_DOWN = 106,
    EXIT_SELECT_LEFT = 108,
    EXIT_SELECT_RIGHT = 109,
    EXIT_SELECT_LETTER = 256,
    EXIT_VIEWER_BACK = 13,
    EXIT_VIEWER_FORWARD = 14,
    EXIT_CLICK = 200,
    EXIT_DOUBLE_CLICK = 201,
};

// Errors of an editing pass (from the keyboard).
constexpr int FIELD_BREAK = 9999;
constexpr int FIELD_DEBUGGER_BREAK = 10010;
constexpr int FIELD_SHUTTING_DOWN = 10022;

// One field's editing state.
struct EditField {
    std::string data;      // datalen bytes: the used part, then blanks
    int datalen = 0;       // capacity in characters
    int used = 0;          // used length
    int cursor = 0;
    int markAnchor = -1;   // -1: nothing marked
    int markEnd = -1;
    int displayWidth = 0;
    int valueCapacity = 0;  // the most a growing field may hold
    int columns = 80;       // the window's width (row moves, growing)
    uint32_t attrFlags = 0;
    bool insert = false;
    int minusFlag = 0;
    // A formatted field (DATE, FMT, PIC): literals stay, typed characters are checked.
    const FormatField* format = nullptr;
    bool selection = false;   // the input is in selection mode
    bool helpViewer = false;  // the help viewer runs: Backspace, Left and Right end the field
    // The screen cell of offset 0 (row, column; 0-based), for the cursor cell in the status line.
    int screenRow = -1, screenColumn = 0;
    // The field's help; shown by the view on entry (when its level is within
    // the user level) or on Ctrl+Y.
    const FieldHelp* help = nullptr;
    bool helpShown = false;
    bool helpOnKeyOnly = false;  // not shown on entry (GUI mode: the control's tool tip shows it)
    uint32_t typeFlags = 0;  // the field's type bits (SEARCH and FILTER fields serve a list)
    bool numeric = false;    // the field's value is a number
    int32_t hotKey = 0;      // the field's hot-key number
    // After a pass: the key value the request reports (the exit code, except
    // where a key names another: Enter with FieldsConfig switch 22 and a double
    // click give the hot key, ADVANCE with CHGEXIT gives 107 with exit 0).
    int32_t keyValue = -1;
    int pageLines = 0;       // rows a multi-line field moves on Page Up and Page Down (0: its display rows)
    bool crlfLines = false;  // the value keeps CR LF line ends: a line feed takes two characters' room

    void setText(const std::string& text);
    std::string text() const { return data.substr(0, size_t(used)); }
    bool marked() const { return markAnchor >= 0 && markAnchor != markEnd; }
    int markStart() const { return markAnchor < markEnd ? markAnchor : markEnd; }
    int markStop() const { return markAnchor < markEnd ? markEnd : markAnchor; }
};

// How the editor shows a field and reaches its surroundings.
class FieldView {
public:
    virtual ~FieldView() = default;
    // Paints the whole field and places the cursor.
    virtual void show(const EditField& field) = 0;
    // Grows a growing field by one window row; false when it cannot.
    virtual bool grow(EditField& field) = 0;
    virtual void beep() {}
    virtual bool clipboardText(std::string& text);
    virtual void setClipboardText(const std::string& text);
    // Shows the field's help: 0 or an error number. A view without help
    // windows shows nothing and answers -1 (the help key then ends the field).
    virtual int showHelp(EditField& field);
    // A SEARCH or FILTER field changed: its grid or list searches or filters
    // at once. 0, or an error; without a grid or list at the cell 888.
    virtual int searchServedList(EditField& field);
    // A numeric or FMT field tries its value with a typed character in place
    // (trial holds the text): 0 takes the character, 2 (an unreadable number)
    // drops it with a beep, another error ends the field with that number as
    // its exit code after commitValue. Views without values take every text.
    virtual int tryValue(const EditField& trial);
    virtual void commitValue(EditField& field);
    // A native control looks at every key first: KEY_PASSED lets the editor
    // handle it, KEY_CONSUMED drops it, KEY_ENDS_FIELD ends the field with
    // *exit (which then wins). Character cells pass every key.
    enum KeyCheck { KEY_PASSED = 0, KEY_CONSUMED = 1, KEY_ENDS_FIELD = 2 };
    virtual KeyCheck checkKey(EditField& field, int32_t key, int32_t* exit);
    // The mouse button was released over the control: its value goes into the field.
    virtual void readControlValue(EditField& field);
    // The date picker of a date field (Alt+Down, or on entry): true when it
    // ran, the field's text then holding the chosen date (unchanged when it
    // was closed without a choice); false when there is none (Alt+Down then acts as Down). By
    // default the front end's picker (setDatePickerRunner) over the date the
    // text reads as.
    virtual bool pickDate(EditField& field);
    // A combo box with auto-completion completes the typed text (after a
    // character typed at the end of the text, and when the field ends).
    virtual void completeText(EditField& field);
    // A multi-line field shown by a text control moves by the lines the
    // control shows (a wrapped line counts as several): the offset `lines`
    // displayed lines away from `from` (negative up, as far as there are
    // lines) nearest in pixels to its column; `from` itself when there is
    // no line that way. -1 when the view does not know its lines (the
    // editor then follows the text's line breaks and character columns).
    virtual int displayedLineOffset(const EditField& field, int from, int lines);
};

// The front end's date picker: the day number chosen for the date format,
// starting from the value (0: today); 0 when the user cancelled.
using DatePickerRunner = double (*)(const std::string& format, double value);
void setDatePickerRunner(DatePickerRunner runner);

constexpr uint32_t FIELD_TYPE_SEARCH = 0x8000, FIELD_TYPE_FILTER = 0x20000;
constexpr int FIELD_NO_LIST_SERVED = 888;

// Entering a field: a date field's picker first (DATE_PICKER, FieldsConfig
// switch 38 at 1, or at 0 for an empty date), the starting cursor (-1 the
// field's own; 0 in selection mode), with FieldsConfig switch 20 the cursor
// behind the text (marked up to there with markToCursor), then the key loop; the status line's mode
// text is put back when the field changed it. 0 or an error as fieldInput.
int runFieldInput(EditField& field, FieldView& view, int startCursor, int32_t wait, bool markToCursor,
                  int32_t* exitCode);

// Pasting several lines (exit 132): one clipboard line per field from the
// current one on, protected fields skipped, tabs expanded with blanks; an
// unformatted field's text is replaced, a formatted one typed position by
// position. Returns the number of fields filled.
struct PasteTarget {
    EditField* field = nullptr;
    bool isProtected = false;
};
constexpr size_t PASTE_LIMIT = 1020;
int pasteIntoFields(std::vector<PasteTarget>& fields, size_t current, const std::string& clipboard);

// Hot-key letters of a selection input (exit 256 + the character): the
// field whose value holds the character, upper-cased, in its part up to
// and including its first capital letter (for a letter) or its first digit
// (for a digit), anywhere for other characters; the first such field after
// the current one, else the first at or before it. -1 when none matches;
// fields that are not eligible (protected, not strings) never match.
struct HotKeyCandidate {
    std::string value;
    bool eligible = false;
};
int hotKeyField(const std::vector<HotKeyCandidate>& fields, int current, int character);

// What a key means to a LABEL field: 0 an editing key, 1 any other key,
// 2 a key that ends the field (*exit gets its exit code).
int mapKeyToExitCode(int32_t key, int32_t* exit);

// The status line's INSERT/OVER field for the given mode.
void showInsertMode(bool insert, bool dateField, int length);
// SET_CURRENT_INSERT_MODE: the configured insert mode becomes the remembered
// mode of long fields.
void setCurrentInsertMode();

// The insert mode the configuration gives a field of this length.
bool insertModeFor(int length, bool dateField);
// The status-line fields the editor writes: INSERT/OVER and the cursor cell.
constexpr int STATUS_INSERT_FIELD = 6, STATUS_CURSOR_FIELD = 7;
// Flips and remembers the insert mode of the field's class.
void toggleInsertMode(EditField& field);
// Forgets the remembered insert modes (session end, tests).
void resetInsertModes();

// One editing pass: reads keys with the keyboard routine's action 4 and the
// wait until a key ends the field. Returns 0 or an error (9999 break, 10010
// debugger break, 10022 shutting down); *exitCode gets the exit code.
int fieldInput(EditField& field, FieldView& view, int32_t wait, int32_t* exitCode);

}  // namespace lmclient
