// The client's keyboard: one client-wide ring of key codes (KeyboardBuffer),
// the translation of the toolkit's key events into the client's key codes,
// the remapping applied when a code is read, the text form of key codes, and
// the keyboard routine with its type-ahead queue that serves KEYBOARD_CALL
// and the line and field input.
//
// The front end turns each toolkit key event into a neutral KeyRecord and
// hands it to handleKeyDown / handleChar / handleKeyUp; whether the event
// was consumed decides whether the toolkit sees it. Everything here runs on
// the GUI thread (event handlers and readers alike), so nothing is locked.
#pragma once

#include "remote.h"
#include "term.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

// ---- key codes ---------------------------------------------------------------------

constexpr int KEYBOARD_BUFFER_SIZE = 200;
constexpr int TYPE_AHEAD_SIZE = 129;  // a ring of 129 slots holds 128 keys
constexpr int32_t KEYBOARD_NO_WAIT = -1;
constexpr int32_t KEY_ATTENTION = 1;
constexpr int32_t KEY_NO_KEY = -1;
constexpr int32_t KEY_INTERRUPTED = -2;
constexpr int32_t KEY_ESCAPE_CODE = 0x6300;
constexpr int32_t KEY_WAIT_ENDED = 0x6500;
constexpr int32_t KEY_MENU_EVENT = 0x6200;

enum LmKey : int32_t {
    LMK_CTRL_INSERT = 3,
    LMK_PAGE_UP = 2,
    LMK_DELETE = 4,
    LMK_END = 5,
    LMK_PAGE_DOWN = 6,
    LMK_SHIFT_TAB = 7,
    LMK_BACKSPACE = 8,
    LMK_TAB = 9,
    LMK_DOWN = 10,
    LMK_UP = 11,
    LMK_RIGHT = 12,
    LMK_ENTER = 13,
    LMK_LEFT = 14,
    LMK_KEYPAD_MINUS = 15,
    LMK_PRINT_SCREEN = 16,
    LMK_INSERT = 17,
    LMK_KEYPAD_PLUS = 21,
    LMK_SHIFT_INSERT = 22,
    LMK_HOME = 23,
    LMK_SHIFT_DELETE = 24,
    LMK_CTRL_Y = 25,
    LMK_CTRL_Z = 26,
    LMK_ESCAPE = 27,
    LMK_LINE_DRAW_TOGGLE = 28,
    LMK_SHELL = 29,
    LMK_IGNORED = 30,
    // Shift with Left, Right, Up, Down, Enter, Home, End, Page Up, Page Down;
    // Ctrl and Alt add 0x2000 and 0x4000.
    LMK_SHIFT_LEFT = 0xA000,
    LMK_SHIFT_RIGHT = 0xA100,
    LMK_SHIFT_UP = 0xA200,
    LMK_SHIFT_DOWN = 0xA300,
    LMK_SHIFT_ENTER = 0xA400,
    LMK_SHIFT_HOME = 0xA500,
    LMK_SHIFT_END = 0xA600,
    LMK_SHIFT_PAGE_UP = 0xA700,
    LMK_SHIFT_PAGE_DOWN = 0xA800,
    LMK_CTRL_LEFT = 0xC000,
    LMK_CTRL_RIGHT = 0xC100,
    LMK_CTRL_UP = 0xC200,
    LMK_CTRL_DOWN = 0xC300,
    LMK_CTRL_ENTER = 0xC400,
    LMK_CTRL_HOME = 0xC500,
    LMK_CTRL_END = 0xC600,
    LMK_CTRL_PAGE_UP = 0xC700,
    LMK_CTRL_PAGE_DOWN = 0xC800,
    LMK_ALT_LEFT = 0xE000,
    LMK_ALT_RIGHT = 0xE100,
    LMK_ALT_UP = 0xE200,
    LMK_ALT_DOWN = 0xE300,
    LMK_ALT_ENTER = 0xE400,
    LMK_ALT_HOME = 0xE500,
    LMK_ALT_END = 0xE600,
    LMK_ALT_PAGE_UP = 0xE700,
    LMK_ALT_PAGE_DOWN = 0xE800,
    LMK_LEFT_CLICK = 0xB000,
    LMK_LEFT_DOUBLE_CLICK = 0xB100,
    LMK_RIGHT_CLICK = 0xB400,
    LMK_RIGHT_DOUBLE_CLICK = 0xB500,
    LMK_BUTTON_RELEASED = 0xB600,
    LMK_CTRL_SHIFT_TAB = 0xB700,
    LMK_CTRL_TAB = 0xB900,
    LMK_WHEEL_FORWARD = 0x7C00,
    LMK_WHEEL_BACK = 0x7D00,
};

// ---- the neutral key record ------------------------------------------------------

// The physical keys the translation tells apart; printable keys are their
// character code (letters upper case, as key-down events report them).
enum NeutralKey : int {
    NK_NONE = 0,
    NK_BACKSPACE = 8,
    NK_TAB = 9,
    NK_ENTER = 13,
    NK_ESCAPE = 27,
    NK_SPACE = 32,
    NK_DELETE = 127,
    NK_FIRST_SPECIAL = 0x10000,
    NK_SHIFT = NK_FIRST_SPECIAL,
    NK_CONTROL,
    NK_ALT,
    NK_MENU,  // the context-menu key
    NK_LEFT,
    NK_RIGHT,
    NK_UP,
    NK_DOWN,
    NK_HOME,
    NK_END,
    NK_PAGE_UP,
    NK_PAGE_DOWN,
    NK_INSERT,
    NK_F1,  // NK_F1 + n - 1 for Fn, n = 1..12
    NK_F12 = NK_F1 + 11,
    NK_KP_0,  // NK_KP_0 + digit: keypad digits with Num Lock
    NK_KP_9 = NK_KP_0 + 9,
    NK_KP_ADD,
    NK_KP_SUBTRACT,
    NK_KP_DECIMAL,
    NK_KP_ENTER,
    NK_KP_SPACE,
    NK_KP_TAB,
    NK_KP_F1,  // keypad F1 to F4
    NK_KP_F4 = NK_KP_F1 + 3,
    NK_KP_SEPARATOR,
    NK_CLEAR,
    NK_OTHER,  // any key the translation does not know
};

struct KeyRecord {
    int key = NK_NONE;   // a NeutralKey or a character code
    int character = 0;   // character events: the typed character (single byte)
    bool shift = false, ctrl = false, alt = false;
};

// The record of one code of the ring: where the event came from.
struct KeyboardEvent {
    void* control = nullptr;  // the native control, or none
    float x = 0, y = 0;       // a text-window cell (column, row)
    uint8_t hasSource = 0;
    int32_t cursor = -1;      // the character of a text control a click hit, -1 none
};

// ---- the keyboard buffer -------------------------------------------------------------

// Stores a code (0, or -1 when 200 codes are held and the code is dropped);
// the first code after each keyboard wait of the runtime is announced with
// KEYBOARD_MOUSE_ASYNC (a beep instead while the link is re-established).
int addKeyCode(int32_t code);
int addKeyboardEvent(int32_t code, void* control, int32_t cursor = -1);
int addPositionEvent(int32_t code, float x, float y);
// The next code: -1 when empty (-2 once the interrupt flag is set); without
// noWait an empty buffer is waited on (pumping the toolkit).
int32_t readKeyboardBuffer(bool noWait);
// The record of the code last read.
KeyboardEvent getKeyboardEvent();
void setPendingKey(int32_t code);
// readKey: pending key, remap expansion, then mainKeyboardEntry.
int32_t readKey(bool noWait);
int32_t mainKeyboardEntry(bool noWait);
int32_t remapKey(int32_t code);
int32_t wheelKeyCode(int rotation);
bool isFunctionKeyCode(int32_t code, int* number);
// The text form of a key code ("F10", "X41", "X1E41").
std::string formatKeyCode(int32_t code, size_t size = 16);
// Replaces the key-remap table (entries of a key and its replacement codes).
void setKeyRemap(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& entries);
void clearKeyRemapTable();
// Screen action 2304: from now on an empty buffer answers -2 at once.
void setKeyboardInterrupt();
// KEYBOARD_CALL arrived: the next queued code is announced again.
void clearInputAnnounced();
// How many codes the ring holds.
int keyboardBufferCount();
// Empties the ring, the type-ahead queue and the reader state (session end, tests).
void resetKeyboard();

// ---- translation of toolkit events ---------------------------------------------------

// The window entries: a key-down, character or key-up event of a window or
// control (control null for the terminal windows). The result says whether
// the event was consumed; false passes it on to the toolkit (a key down
// passed on comes back as a character event).
bool handleKeyDown(const KeyRecord& key, void* control);
bool handleChar(const KeyRecord& key, void* control);
bool handleKeyUp(const KeyRecord& key, void* control);
// A wheel turn over a window: false for a zero rotation (passed on).
bool handleMouseWheel(int rotation);
// Asks whether the frame's menu has an entry with this accelerator letter
// (upper case); bound by the menus.
extern bool (*g_menuHasAccelerator)(int letter);

// ---- the keyboard routine ---------------------------------------------------------------

// KEYBOARD_CALL and the field input: the action's result (see terminal.cpp).
int32_t keyboardRoutine(int32_t action, int32_t wait);
int typeAheadCount();

// Dispatcher handlers.
void keyboardCallHandler(const RemoteArgs& args);
void remapKeyHandler(const RemoteArgs& args);
void debuggerKeyHandler(const RemoteArgs& args);

}  // namespace lmclient
