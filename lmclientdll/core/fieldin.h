// Field editing: the key loop that applies keys to one field's text until a
// key ends the field with an exit code. The field's text lives here; how it
// is shown (character cells, later a native control) is the FieldView's.
#pragma once

#include <cstdint>
#include <string>

namespace lmclient {

// attrFlags bits the editor reads.
constexpr uint32_t FIELD_GROWS = 0x10;
constexpr uint32_t FIELD_CHANGE_EXIT = 0x20;
constexpr uint32_t FIELD_ADVANCE = 0x40;
constexpr uint32_t FIELD_LOWER = 0x100;
constexpr uint32_t FIELD_UPPER = 0x200;
constexpr uint32_t FIELD_CHANGED = 0x4000;
constexpr uint32_t FIELD_HOME_END_EXIT = 0x10000;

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
};

// The insert mode the configuration gives a field of this length.
bool insertModeFor(int length, bool dateField);
// Flips and remembers the insert mode of the field's class.
void toggleInsertMode(EditField& field);
// Forgets the remembered insert modes (session end, tests).
void resetInsertModes();

// One editing pass: reads keys with the keyboard routine's action 4 and the
// wait until a key ends the field. Returns 0 or an error (9999 break, 10010
// debugger break, 10022 shutting down); *exitCode gets the exit code.
int fieldInput(EditField& field, FieldView& view, int32_t wait, int32_t* exitCode);

}  // namespace lmclient
