// The keyboard buffer, key translation and the keyboard routine (keyboard.h).
#include "keyboard.h"

#include "clientcommon.h"
#include "lmshell.h"
#include "handlers.h"
#include "msgids.h"
#include "screen.h"
#include "session.h"
#include "term.h"
#include "testevents.h"
#include "utils.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>

namespace lmclient {

bool (*g_menuHasAccelerator)(int letter) = nullptr;

namespace {

struct KeyboardBuffer {
    int32_t codes[KEYBOARD_BUFFER_SIZE] = {};
    KeyboardEvent events[KEYBOARD_BUFFER_SIZE] = {};
    int count = 0;
    int readPosition = 0;
    int writePosition = 0;
    KeyboardEvent current;
    bool inputAnnounced = false;
    bool interrupted = false;
    bool keyDownHandled = false;
    int32_t altNumber = 0;
};

KeyboardBuffer s_buffer;

// Reader state.
bool s_hasPendingKey = false;
int32_t s_pendingKey = 0;
int32_t s_debuggerKey = -1;
bool s_lineDrawKeypad = false;

// The key-remap table: each key with its replacement codes.
std::vector<std::pair<int32_t, std::vector<int32_t>>> s_remap;
std::vector<int32_t> s_expansion;  // codes of the expansion under way, in order
size_t s_expansionNext = 0;

// The type-ahead queue of the keyboard routine: 129 slots, at most 128 keys.
struct TypeAhead {
    int32_t keys[TYPE_AHEAD_SIZE] = {};
    int readPosition = 0, writePosition = 0, mark = 0;

    static int next(int position) { return position + 1 >= TYPE_AHEAD_SIZE ? 0 : position + 1; }
    bool empty() const { return readPosition == writePosition; }
    int count() const { return (writePosition - readPosition + TYPE_AHEAD_SIZE) % TYPE_AHEAD_SIZE; }
    bool put(int32_t key) {
        if (next(writePosition) == readPosition) return false;
        keys[writePosition] = key;
        writePosition = next(writePosition);
        return true;
    }
    int32_t take() {
        int32_t key = keys[readPosition];
        if (mark == readPosition) mark = next(mark);
        readPosition = next(readPosition);
        return key;
    }
    void clear() { readPosition = writePosition = mark = 0; }
    // Removes the key at a position between the read and write positions.
    void removeAt(int position) {
        for (int p = position; next(p) != writePosition; p = next(p)) keys[p] = keys[next(p)];
        writePosition = (writePosition - 1 + TYPE_AHEAD_SIZE) % TYPE_AHEAD_SIZE;
    }
};

TypeAhead s_typeAhead;

bool fieldsSwitchByte(int wireByte) {
    // The switch bytes in record order: bytes 3-19 hold switches 4-20, byte
    // 20 switch 3, bytes 26-34 switches 27-35.
    int index = wireByte;
    if (wireByte >= 3 && wireByte <= 19) index = wireByte + 1;
    else if (wireByte == 20) index = 3;
    else if (wireByte >= 26 && wireByte <= 34) index = wireByte + 1;
    else if (wireByte == 35) index = 37;
    else if (wireByte == 36) index = 36;
    return g_client.fieldsConfig.switches[index] != 0;
}

constexpr int FC_BYTE_WHEEL_AS_ARROWS = 14;
constexpr int FC_BYTE_UNATTENDED = 31;
constexpr int FC_BYTE_DEBUGGER = 32;

void announceInput() {
    if (s_buffer.inputAnnounced) return;
    if (g_link.connectionState != 0) {
        doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0);
        return;
    }
    s_buffer.inputAnnounced = true;
    sendClientMessage(KEYBOARD_MOUSE_ASYNC, {});
}

// ---- translation ---------------------------------------------------------------

bool queue(int32_t code, void* control) {
    addKeyboardEvent(code, control);
    return true;
}

int32_t functionKeyCode(const KeyRecord& key) {
    int n = key.key - NK_F1 + 1;
    if (key.shift) return (n + 10) * 256;
    if (key.ctrl) return (n + 20) * 256;
    return n * 256;
}

int32_t altCharacterCode(int c) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890", "-~+[]\\;',./"};
    static const int32_t starts[] = {0x1000, 0x1E00, 0x2C00, 0x7800, 0x8200};
    for (int r = 0; r < 5; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c) return starts[r] + i * 0x100;
    return 0;
}

// Keys handled the same at key down and at character time. Returns true
// when the key was queued or swallowed; *passOn asks to hand the event to
// the toolkit (a menu accelerator).
bool translateSpecialKey(const KeyRecord& key, int keyCode, void* control, bool* passOn) {
    if (key.key >= NK_KP_0 && key.key <= NK_KP_9) {
        int digit = key.key - NK_KP_0;
        if (key.alt) {
            s_buffer.altNumber = s_buffer.altNumber * 10 + digit;
            if (s_buffer.altNumber > 100000000) s_buffer.altNumber %= 1000;  // only the last three digits count
            return true;
        }
        return queue('0' + digit, control);
    }
    if (key.alt && keyCode >= 32 && keyCode <= 126) {
        int letter = std::toupper(keyCode);
        if (g_menuHasAccelerator && g_menuHasAccelerator(letter)) {
            s_buffer.keyDownHandled = false;
            *passOn = true;
            return true;
        }
        int32_t code = altCharacterCode(std::tolower(keyCode));
        if (code != 0) queue(code, control);
        return true;
    }
    if (key.key >= NK_F1 && key.key <= NK_F12) return queue(functionKeyCode(key), control);
    if (key.shift) {
        switch (key.key) {
        case NK_END: return queue(LMK_SHIFT_END, control);
        case NK_HOME: return queue(LMK_SHIFT_HOME, control);
        case NK_LEFT: return queue(LMK_SHIFT_LEFT, control);
        case NK_UP: return queue(LMK_SHIFT_UP, control);
        case NK_RIGHT: return queue(LMK_SHIFT_RIGHT, control);
        case NK_DOWN: return queue(LMK_SHIFT_DOWN, control);
        default: break;
        }
    }
    return false;
}

// Codes of a key by modifier: plain, Shift, Ctrl, Alt.
struct ModifiedKey {
    int key;
    int32_t plain, shift, ctrl, alt;
    bool ctrlFirst;  // Ctrl, Alt, Shift; else Ctrl, Alt (Shift came earlier)
};

constexpr ModifiedKey MODIFIED_KEYS[] = {
    {NK_ENTER, LMK_ENTER, LMK_SHIFT_ENTER, LMK_CTRL_ENTER, LMK_ALT_ENTER, true},
    {NK_KP_ENTER, LMK_ENTER, LMK_SHIFT_ENTER, LMK_CTRL_ENTER, LMK_ALT_ENTER, true},
    {NK_PAGE_UP, LMK_PAGE_UP, LMK_SHIFT_PAGE_UP, LMK_CTRL_PAGE_UP, LMK_ALT_PAGE_UP, true},
    {NK_PAGE_DOWN, LMK_PAGE_DOWN, LMK_SHIFT_PAGE_DOWN, LMK_CTRL_PAGE_DOWN, LMK_ALT_PAGE_DOWN, true},
    {NK_HOME, LMK_HOME, LMK_SHIFT_HOME, LMK_CTRL_HOME, LMK_ALT_HOME, false},
    {NK_END, LMK_END, LMK_SHIFT_END, LMK_CTRL_END, LMK_ALT_END, false},
    {NK_LEFT, LMK_LEFT, LMK_SHIFT_LEFT, LMK_CTRL_LEFT, LMK_ALT_LEFT, false},
    {NK_RIGHT, LMK_RIGHT, LMK_SHIFT_RIGHT, LMK_CTRL_RIGHT, LMK_ALT_RIGHT, false},
    {NK_UP, LMK_UP, LMK_SHIFT_UP, LMK_CTRL_UP, LMK_ALT_UP, false},
    {NK_DOWN, LMK_DOWN, LMK_SHIFT_DOWN, LMK_CTRL_DOWN, LMK_ALT_DOWN, false},
};

// The code of a key at key down; 0 passes the key on, -1 consumes it.
int32_t keyDownCode(const KeyRecord& key) {
    for (const ModifiedKey& m : MODIFIED_KEYS) {
        if (m.key != key.key) continue;
        if (m.ctrlFirst && key.shift && !key.ctrl && !key.alt) return m.shift;
        if (key.ctrl) return m.ctrl;
        if (key.alt) return m.alt;
        return key.shift ? m.shift : m.plain;
    }
    switch (key.key) {
    case NK_INSERT: return key.shift ? LMK_SHIFT_INSERT : key.ctrl ? LMK_CTRL_INSERT : LMK_INSERT;
    case NK_DELETE: return key.shift ? LMK_SHIFT_DELETE : LMK_DELETE;
    case NK_TAB:
    case NK_KP_TAB:
        if (key.key == NK_KP_TAB) return -1;
        if (key.ctrl) return key.shift ? LMK_CTRL_SHIFT_TAB : LMK_CTRL_TAB;
        return key.shift ? LMK_SHIFT_TAB : LMK_TAB;
    case NK_BACKSPACE: return LMK_BACKSPACE;
    case NK_KP_ADD: return LMK_KEYPAD_PLUS;
    case NK_KP_SUBTRACT: return LMK_KEYPAD_MINUS;
    case NK_KP_DECIMAL: return '.';
    case NK_KP_SPACE:
    case NK_KP_SEPARATOR:
    case NK_CLEAR: return -1;
    case NK_MENU:
        s_buffer.altNumber = 0;
        return -1;
    default: break;
    }
    if (key.key >= NK_KP_F1 && key.key <= NK_KP_F4) return -1;
    if (key.ctrl && key.key >= 'A' && key.key <= 'Z') return key.key - 64;
    return 0;
}

}  // namespace

// ---- the buffer ----------------------------------------------------------------------

int addKeyCode(int32_t code) {
    announceInput();
    if (s_buffer.count >= KEYBOARD_BUFFER_SIZE) return -1;
    if (s_buffer.writePosition >= KEYBOARD_BUFFER_SIZE) s_buffer.writePosition = 0;
    s_buffer.codes[s_buffer.writePosition] = code;
    s_buffer.events[s_buffer.writePosition] = KeyboardEvent{};  // a key alone has no place
    ++s_buffer.count;
    ++s_buffer.writePosition;
    return 0;
}

int addKeyboardEvent(int32_t code, void* control, int32_t cursor) {
    if (addKeyCode(code) != 0) return -1;
    s_buffer.events[s_buffer.writePosition - 1] = KeyboardEvent{control, 0, 0, uint8_t(control != nullptr), cursor};
    return 0;
}

int addPositionEvent(int32_t code, float x, float y) {
    if (addKeyCode(code) != 0) return -1;
    s_buffer.events[s_buffer.writePosition - 1] = KeyboardEvent{nullptr, x, y, 1};
    return 0;
}

int32_t readKeyboardBuffer(bool noWait) {
    for (;;) {
        if (s_buffer.count > 0) {
            if (s_buffer.readPosition >= KEYBOARD_BUFFER_SIZE) s_buffer.readPosition = 0;
            int position = s_buffer.readPosition++;
            --s_buffer.count;
            s_buffer.current = s_buffer.events[position];
            return s_buffer.codes[position];
        }
        if (s_buffer.interrupted) return KEY_INTERRUPTED;
        if (noWait) return KEY_NO_KEY;
        pollWithPause();
    }
}

KeyboardEvent getKeyboardEvent() { return s_buffer.current; }

void setPendingKey(int32_t code) {
    s_hasPendingKey = true;
    s_pendingKey = code;
}

int32_t remapKey(int32_t code) {
    if (code == LMK_ESCAPE) code = KEY_ESCAPE_CODE;
    if (s_lineDrawKeypad) {
        static const uint8_t boxes[10] = {0xB3, 0xC0, 0xC1, 0xD9, 0xC3, 0xC5, 0xB4, 0xDA, 0xC2, 0xBF};
        if (code == '.') code = 0xC4;
        else if (code >= '0' && code <= '9') code = boxes[code - '0'];
    }
    for (const auto& entry : s_remap) {
        if (entry.first != code || entry.second.empty()) continue;
        s_expansion.assign(entry.second.begin() + 1, entry.second.end());
        s_expansionNext = 0;
        return entry.second.front();
    }
    return code;
}

int32_t mainKeyboardEntry(bool noWait) {
    if (fieldsSwitchByte(FC_BYTE_DEBUGGER)) {
        for (;;) {
            if (s_debuggerKey != -1) {
                int32_t key = s_debuggerKey;
                s_debuggerKey = -1;
                return key;
            }
            int32_t code = KEY_NO_KEY;
            if (!fieldsSwitchByte(FC_BYTE_UNATTENDED)) code = readKeyboardBuffer(true);
            if (noWait || code != KEY_NO_KEY) return remapKey(code);
            pollWithPause();
        }
    }
    if (fieldsSwitchByte(FC_BYTE_UNATTENDED)) {
        if (noWait) return KEY_NO_KEY;
        reportUnattendedError("main keyboard entry routine");
    }
    return remapKey(readKeyboardBuffer(noWait));
}

int32_t readKey(bool noWait) {
    pollEvents();
    if (s_hasPendingKey) {
        s_hasPendingKey = false;
        return s_pendingKey;
    }
    if (s_expansionNext < s_expansion.size()) return s_expansion[s_expansionNext++];
    return mainKeyboardEntry(noWait);
}

int32_t wheelKeyCode(int rotation) {
    if (fieldsSwitchByte(FC_BYTE_WHEEL_AS_ARROWS)) return rotation > 0 ? LMK_UP : LMK_DOWN;
    return rotation > 0 ? LMK_WHEEL_FORWARD : LMK_WHEEL_BACK;
}

bool isFunctionKeyCode(int32_t code, int* number) {
    if (code == 0 || (code & 0xFF) != 0) return false;
    if (number) *number = code >= 2560000 ? 0 : code >> 8;
    return true;
}

std::string formatKeyCode(int32_t code, size_t size) {
    char text[32];
    if (code == 0 || (code & 0xFF) != 0) {
        int high = (code >> 8) & 0xFF;
        if (high != 0)
            std::snprintf(text, sizeof text, "X%02X%02X", high, code & 0xFF);
        else
            std::snprintf(text, sizeof text, "X%02X", code & 0xFF);
    } else {
        std::snprintf(text, sizeof text, "F%d", code >= 2560000 ? 0 : code >> 8);
    }
    std::string result(text);
    if (size == 0) return std::string();
    if (result.size() > size - 1) result.resize(size - 1);
    return result;
}

void setKeyRemap(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& entries) {
    s_remap = entries;
    s_expansion.clear();
    s_expansionNext = 0;
}

void clearKeyRemapTable() {
    ::setKeyRemap("CLEAR");
    setKeyRemap({});
}

// REMAPKEY_CALL: the KEYBOARD statement's text, parsed as the runtime does;
// the answer is 0, or -1 for a text that does not read (the table stays).
void remapKeyHandler(const RemoteArgs& args) {
    std::string text = args.text(0);
    int result = ::setKeyRemap(text.c_str());
    if (result == 0) {
        KeyRemapTable table = getKeyRemapTable();
        std::vector<std::pair<int32_t, std::vector<int32_t>>> entries;
        for (int i = 0; i < table.count && table.entries; ++i) {
            std::vector<int32_t> codes;
            for (int32_t c = table.entries[i].firstCode; c < table.entries[i + 1].firstCode; ++c)
                codes.push_back(table.codes[c]);
            entries.emplace_back(table.entries[i].keyCode, std::move(codes));
        }
        setKeyRemap(entries);
    } else {
        clientLog(1, "Key remap text refused: %s", text.c_str());
    }
    sendClientMessage(REMAPKEY_RET, {remoteInt(result)});
}

void setKeyboardInterrupt() { s_buffer.interrupted = true; }

void clearInputAnnounced() { s_buffer.inputAnnounced = false; }

int keyboardBufferCount() { return s_buffer.count; }

void resetKeyboard() {
    s_buffer = KeyboardBuffer();
    s_hasPendingKey = false;
    s_debuggerKey = -1;
    s_lineDrawKeypad = false;
    s_remap.clear();
    s_expansion.clear();
    s_expansionNext = 0;
    s_typeAhead.clear();
}

// ---- toolkit events ------------------------------------------------------------------

bool handleKeyDown(const KeyRecord& key, void* control) {
    if (key.key == NK_SHIFT || key.key == NK_ALT || key.key == NK_CONTROL) return true;
    s_buffer.keyDownHandled = true;
    bool passOn = false;
    int keyCode = key.key < NK_FIRST_SPECIAL ? key.key : 0;
    if (translateSpecialKey(key, keyCode, control, &passOn)) return !passOn;
    int32_t code = keyDownCode(key);
    if (code == -1) return true;
    if (code == 0) {
        s_buffer.keyDownHandled = false;  // the character event brings the code
        return false;
    }
    addKeyboardEvent(code, control);
    return true;
}

bool handleChar(const KeyRecord& key, void* control) {
    if (s_buffer.keyDownHandled) return true;
    if (key.key >= NK_F1 && key.key <= NK_F12) return queue(functionKeyCode(key), control);
    bool passOn = false;
    if (translateSpecialKey(key, key.character, control, &passOn)) return !passOn;
    if (key.character >= 0 && key.character <= 126) addKeyboardEvent(key.character, control);
    return true;
}

bool handleKeyUp(const KeyRecord& key, void* control) {
    if ((key.key == NK_ALT || key.key == NK_MENU) && s_buffer.altNumber != 0) {
        addKeyboardEvent(s_buffer.altNumber % 1000, control);
        s_buffer.altNumber = 0;
    }
    s_buffer.keyDownHandled = false;
    return false;  // key-up events always go on to the toolkit
}

bool handleMouseWheel(int rotation) {
    if (rotation == 0) return false;
    addKeyboardEvent(wheelKeyCode(rotation), nullptr);
    return true;
}

// ---- the keyboard routine ---------------------------------------------------------------

namespace {

bool isCommandKey(int32_t key) { return key == LMK_CTRL_Y || isFunctionKeyCode(key, nullptr); }

// The next command key from the scan mark on, taken out of the queue.
int32_t takeCommandKey() {
    for (int p = s_typeAhead.mark; p != s_typeAhead.writePosition; p = TypeAhead::next(p)) {
        // The mark never stands before the read position.
        if (isCommandKey(s_typeAhead.keys[p])) {
            int32_t key = s_typeAhead.keys[p];
            s_typeAhead.removeAt(p);
            s_typeAhead.mark = p;
            return key;
        }
    }
    s_typeAhead.mark = s_typeAhead.writePosition;
    return KEY_NO_KEY;
}

void runShell() {
    const char* shell = std::getenv("COMSPEC");
    std::string command = shell && *shell ? shell : "c:\\command.com";
    if (g_client.mode == CLIENT_MODE_SOCKET) {
        runShellCommand(0, command.c_str(), 0, 0);
        return;
    }
    requestKeyboardShell(command.c_str());
}

// One key: type-ahead first, else the keyboard buffer; the special codes
// are handled here and reading goes on.
int32_t readTerminalKey(bool noWait) {
    for (;;) {
        pollEvents();
        int32_t key = s_typeAhead.empty() ? readKey(noWait) : s_typeAhead.take();
        switch (key) {
        case LMK_PRINT_SCREEN:
            printScreen();
            continue;
        case LMK_LINE_DRAW_TOGGLE:
            s_lineDrawKeypad = !s_lineDrawKeypad;
            continue;
        case LMK_SHELL:
            runShell();
            continue;
        case LMK_IGNORED:
            continue;
        default:
            return key;
        }
    }
}

// The break check of actions 9 and 10.
int32_t breakCheck(bool commandKeys) {
    if (commandKeys) {
        int32_t key = takeCommandKey();
        if (key != KEY_NO_KEY) return key;
    }
    for (;;) {
        int32_t key = readKey(true);
        if (key == KEY_NO_KEY || key == KEY_INTERRUPTED) return KEY_NO_KEY;
        if (key == KEY_ATTENTION || key == KEY_EXIT_LOOP) {
            s_typeAhead.clear();
            return key;
        }
        if (!s_typeAhead.put(key)) doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0);
        if (commandKeys) {
            int32_t command = takeCommandKey();
            if (command != KEY_NO_KEY) return command;
        }
    }
}

void checkNoWait(int32_t action, int32_t wait) {
    if (wait == KEYBOARD_NO_WAIT) return;
    if ((action == 6 || action == 7) && isUnattended()) return;
    // Reported, not fatal: the request is served as one without waiting.
    clientLog(0, "lmassertion (wait == KEYBOARD_NO_WAIT) failed in keyboard routine: action %i, wait %i.", action,
              wait);
}

}  // namespace

int typeAheadCount() { return s_typeAhead.count(); }

int32_t keyboardRoutine(int32_t action, int32_t wait) {
    switch (action) {
    case 1:
        checkNoWait(action, wait);
        return readTerminalKey(true);
    case 2:
    case 4: {
        if (wait < 0) return KEY_WAIT_ENDED;
        if (wait == 0) return readTerminalKey(false);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
        for (;;) {
            int32_t key = readTerminalKey(true);
            if (key != KEY_NO_KEY) return key;
            if (std::chrono::steady_clock::now() >= end) return KEY_WAIT_ENDED;
            pollWithPause();
        }
    }
    case 3:
        checkNoWait(action, wait);
        s_typeAhead.clear();
        while (readKey(true) >= 0) {
        }
        return 0;
    case 6:
    case 7:
        checkNoWait(action, wait);
        return 0;
    case 9:
    case 10:
        checkNoWait(action, wait);
        return breakCheck(action == 10);
    case 11: {
        while (!s_typeAhead.empty()) {
            if (s_typeAhead.take() == wait) break;
        }
        return 0;
    }
    default:
        clientLog(0, "lmassertion (Keyboard routine called with unknown action.) failed: action %i.", action);
        return 0;
    }
}

void keyboardCallHandler(const RemoteArgs& args) {
    clearInputAnnounced();
    int32_t action = args.intValue(0), wait = args.intValue(1);
    bool waits = (action == 2 || action == 4) && wait == 0;
    if (waits) signalTestEvent("input wait key");
    int32_t key = keyboardRoutine(action, wait);
    if (waits) signalTestEvent("input end key %d", key);
    sendClientMessage(KEYBOARD_RET, {remoteInt(key)});
}

void debuggerKeyHandler(const RemoteArgs& args) { s_debuggerKey = args.intValue(0); }

}  // namespace lmclient
