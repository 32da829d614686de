// The client's keyboard without a display: key translation from neutral key
// records, the 200-code ring with its announcement, remapping and the text
// form of codes, the keyboard routine with its type-ahead queue, the field
// editor's keys, and line input through the dispatcher.
#include "client_fixture.h"

#include "fieldin.h"
#include "keyboard.h"
#include "linput.h"
#include "menu.h"
#include "msgids.h"
#include "screen.h"
#include "termport.h"

using namespace clienttest;
using namespace lmclient;

namespace {

std::unique_ptr<SerializeBuffer> consoleRecord();

class ClientKeyboardTest : public ClientCoreTest {
protected:
    // A line input of the console with the initial text of the given length, on a
    // fresh main window; the keys are queued first. The reply is lastSent().
    static void deliverConsoleLineInput(const std::string& initial, int length) {
        resetScreenDefaults();
        newScreenChain(1);
        setupMainWindow(nullptr, MainWindowRequestView());
        auto record = consoleRecord();
        auto state = serializeRecord(InputState());
        auto text = newSerializeBufferFromText(initial.data(), int32_t(initial.size()));
        deliver(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(state.get()), remoteInt(1), remoteInt(length),
                              remoteInt(0), remoteBuffer(text.get()), remoteInt(0)});
    }
    void SetUp() override {
        ClientCoreTest::SetUp();
        g_terminalPort = &m_terminal;
    }
    void TearDown() override {
        g_terminalPort = nullptr;
        g_menuHasAccelerator = nullptr;
        ClientCoreTest::TearDown();
    }
    // Every code queued so far, read without waiting.
    static std::vector<int32_t> drain() {
        std::vector<int32_t> codes;
        for (int32_t code; (code = readKey(true)) >= 0;) codes.push_back(code);
        return codes;
    }
    static int sentCount(int32_t id) {
        int count = 0;
        for (const SentFrame& frame : s_sent) count += frame.id() == id;
        return count;
    }
    static void typeText(const std::string& text) {
        for (unsigned char c : text) addKeyCode(c);
    }
    TerminalPort m_terminal;
};

KeyRecord key(int k, bool shift = false, bool ctrl = false, bool alt = false) {
    KeyRecord r;
    r.key = k;
    r.shift = shift;
    r.ctrl = ctrl;
    r.alt = alt;
    return r;
}

// A key pressed as the toolkit reports it: key down, and when the key down
// is passed on, the character event with the character.
void press(const KeyRecord& down, int character = 0) {
    if (handleKeyDown(down, nullptr)) return;
    KeyRecord typed = down;
    typed.character = character;
    handleChar(typed, nullptr);
}

}  // namespace

// ---- translation ------------------------------------------------------------------------

TEST_F(ClientKeyboardTest, KeysGiveTheirCodes) {
    struct Case {
        const char* name;
        KeyRecord key;
        int character;
        int32_t code;
    } cases[] = {
        {"F1", key(NK_F1), 0, 0x0100},
        {"Shift+F1", key(NK_F1, true), 0, 0x0B00},
        {"Ctrl+Shift+F1", key(NK_F1, true, true), 0, 0x0B00},
        {"Ctrl+F12", key(NK_F12, false, true), 0, 0x2000},
        {"Alt+F2 (Alt ignored)", key(NK_F1 + 1, false, false, true), 0, 0x0200},
        {"Escape", key(NK_ESCAPE), 27, KEY_ESCAPE_CODE},
        {"Ctrl+Shift+Left", key(NK_LEFT, true, true), 0, 0xA000},
        {"Ctrl+Left", key(NK_LEFT, false, true), 0, 0xC000},
        {"Alt+Down", key(NK_DOWN, false, false, true), 0, 0xE300},
        {"Ctrl+Shift+Enter", key(NK_ENTER, true, true), 0, 0xC400},
        {"Shift+Enter", key(NK_ENTER, true), 0, 0xA400},
        {"keypad Enter", key(NK_KP_ENTER), 0, 13},
        {"Alt+A", key('A', false, false, true), 'a', 0x1E00},
        {"Alt+5", key('5', false, false, true), '5', 0x7C00},
        {"Alt+/", key('/', false, false, true), '/', 0x8C00},
        {"Ctrl+Tab", key(NK_TAB, false, true), 0, 0xB900},
        {"Ctrl+Shift+Tab", key(NK_TAB, true, true), 0, 0xB700},
        {"Shift+Tab", key(NK_TAB, true), 0, 7},
        {"Shift+Insert", key(NK_INSERT, true), 0, 22},
        {"Ctrl+Insert", key(NK_INSERT, false, true), 0, 3},
        {"Shift+Delete", key(NK_DELETE, true), 0, 24},
        {"Home", key(NK_HOME), 0, 23},
        {"Shift+End", key(NK_END, true), 0, 0xA600},
        {"Page Down", key(NK_PAGE_DOWN), 0, 6},
        {"keypad +", key(NK_KP_ADD), 0, 21},
        {"keypad -", key(NK_KP_SUBTRACT), 0, 15},
        {"keypad 7", key(NK_KP_0 + 7), 0, '7'},
        {"Backspace", key(NK_BACKSPACE, false, true), 0, 8},
        {"Ctrl+A", key('A', false, true), 0, 1},
        {"Ctrl+Z", key('Z', false, true), 0, 26},
        {"a", key('A'), 'a', 'a'},
        {"Shift+a", key('A', true), 'A', 'A'},
    };
    for (const Case& c : cases) {
        press(c.key, c.character);
        EXPECT_EQ(drain(), std::vector<int32_t>{c.code}) << c.name;
    }
}

TEST_F(ClientKeyboardTest, KeysWithoutACode) {
    // Modifiers alone, keypad Space and Clear are consumed; a character above
    // 126 is not queued; an Alt character outside the table is swallowed.
    EXPECT_TRUE(handleKeyDown(key(NK_SHIFT, true), nullptr));
    EXPECT_TRUE(handleKeyDown(key(NK_KP_SPACE), nullptr));
    EXPECT_TRUE(handleKeyDown(key(NK_CLEAR), nullptr));
    press(key(NK_OTHER), 0xE9);
    press(key('=', false, false, true), '=');
    EXPECT_TRUE(drain().empty());
}

TEST_F(ClientKeyboardTest, AltNumbersOnTheKeypad) {
    auto altNumber = [](std::initializer_list<int> digits) {
        for (int d : digits) handleKeyDown(key(NK_KP_0 + d, false, false, true), nullptr);
        handleKeyUp(key(NK_ALT), nullptr);
    };
    altNumber({6, 5});
    altNumber({1, 2, 3, 4});  // more than three digits: modulo 1000
    altNumber({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 7});
    EXPECT_EQ(drain(), (std::vector<int32_t>{65, 234, 997}));
    // The Menu key clears a number begun.
    handleKeyDown(key(NK_KP_0 + 4, false, false, true), nullptr);
    handleKeyDown(key(NK_MENU, false, false, true), nullptr);
    handleKeyUp(key(NK_ALT), nullptr);
    EXPECT_TRUE(drain().empty());
}

TEST_F(ClientKeyboardTest, AltLetterOfAMenuAcceleratorOpensTheMenu) {
    g_menuHasAccelerator = [](int letter) { return letter == 'F'; };
    EXPECT_FALSE(handleKeyDown(key('F', false, false, true), nullptr));  // passed on: the menu opens
    EXPECT_TRUE(drain().empty());
    press(key('A', false, false, true), 'a');
    EXPECT_EQ(drain(), std::vector<int32_t>{0x1E00});
}

TEST_F(ClientKeyboardTest, WheelTurns) {
    EXPECT_FALSE(handleMouseWheel(0));
    EXPECT_TRUE(handleMouseWheel(120));
    EXPECT_TRUE(handleMouseWheel(-120));
    EXPECT_EQ(drain(), (std::vector<int32_t>{0x7C00, 0x7D00}));
    g_client.fieldsConfig.switches[FCS_OPTION_44] = 1;  // wheel as Up and Down
    handleMouseWheel(120);
    handleMouseWheel(-120);
    EXPECT_EQ(drain(), (std::vector<int32_t>{11, 10}));
}

// ---- the buffer -------------------------------------------------------------------------

TEST_F(ClientKeyboardTest, TheRingHolds200CodesInOrderAndDropsThe201st) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(addKeyCode(1000 + i), 0);
    EXPECT_EQ(addKeyboardEvent(5000, &m_terminal), -1);
    std::vector<int32_t> codes = drain();
    ASSERT_EQ(codes.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(codes[size_t(i)], 1000 + i);
    // The ring wraps: it takes 200 again.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(addKeyCode(i + 32), 0);
    EXPECT_EQ(drain().size(), 200u);
}

TEST_F(ClientKeyboardTest, EventRecordsFollowTheirCodes) {
    addKeyboardEvent('x', &m_terminal);
    addPositionEvent(0xB000, 12.0f, 3.0f);
    EXPECT_EQ(readKey(true), 'x');
    EXPECT_EQ(getKeyboardEvent().control, &m_terminal);
    EXPECT_EQ(getKeyboardEvent().hasSource, 1);
    EXPECT_EQ(readKey(true), 0xB000);
    EXPECT_EQ(getKeyboardEvent().control, nullptr);
    EXPECT_EQ(getKeyboardEvent().x, 12.0f);
    EXPECT_EQ(getKeyboardEvent().y, 3.0f);
}

TEST_F(ClientKeyboardTest, OnlyTheFirstKeyOfAWaitIsAnnounced) {
    typeText("ab");
    EXPECT_EQ(sentCount(KEYBOARD_MOUSE_ASYNC), 1);
    deliver(KEYBOARD_CALL, {remoteInt(1), remoteInt(-1)});
    EXPECT_EQ(lastSent().id(), KEYBOARD_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 'a');
    typeText("c");
    EXPECT_EQ(sentCount(KEYBOARD_MOUSE_ASYNC), 2);
}

TEST_F(ClientKeyboardTest, KeysWhileReconnectingBeepInsteadOfAnnouncing) {
    struct BeepCount : TerminalPort {
        int beeps = 0;
        void beep() override { ++beeps; }
    } terminal;
    g_terminalPort = &terminal;
    g_link.connectionState = 1;
    typeText("ab");
    EXPECT_EQ(terminal.beeps, 2);
    EXPECT_EQ(sentCount(KEYBOARD_MOUSE_ASYNC), 0);
    g_link.connectionState = 0;
    typeText("c");
    EXPECT_EQ(sentCount(KEYBOARD_MOUSE_ASYNC), 1);
    EXPECT_EQ(drain(), (std::vector<int32_t>{'a', 'b', 'c'}));
}

TEST_F(ClientKeyboardTest, AfterTheInterruptAnEmptyBufferAnswersAtOnce) {
    addKeyCode('q');
    doScreenAction(nullptr, SCR_SAVE_FONT_SIZE_POSITION, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(readKeyboardBuffer(false), 'q');
    EXPECT_EQ(readKeyboardBuffer(false), KEY_INTERRUPTED);  // a waiting read does not wait
    EXPECT_EQ(keyboardRoutine(2, 0), KEY_INTERRUPTED);
}

TEST_F(ClientKeyboardTest, RemappingWhenACodeIsRead) {
    addKeyCode(27);
    EXPECT_EQ(readKey(true), KEY_ESCAPE_CODE);
    setKeyRemap({{'x', {'a', 'b', 'c'}}, {0x0100, {0x0200}}});
    typeText("xy");
    addKeyCode(0x0100);
    EXPECT_EQ(drain(), (std::vector<int32_t>{'a', 'b', 'c', 'y', 0x0200}));
    setPendingKey(77);
    addKeyCode('z');
    EXPECT_EQ(drain(), (std::vector<int32_t>{77, 'z'}));
    // The line-drawing keypad: key 28 in the keyboard routine switches it.
    addKeyCode(28);
    typeText("1.");
    EXPECT_EQ(keyboardRoutine(1, -1), 0xC0);
    EXPECT_EQ(keyboardRoutine(1, -1), 0xC4);
}

TEST_F(ClientKeyboardTest, TextFormsOfKeyCodes) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {{0x0A00, "F10"}, {0x41, "X41"}, {0x1E41, "X1E41"}, {0, "X00"}, {0x2000, "F32"}, {2560000, "F0"}};
    for (const Case& c : cases) EXPECT_EQ(formatKeyCode(c.code), c.text) << c.code;
    EXPECT_EQ(formatKeyCode(0x1E41, 4), "X1E");
    int number = -1;
    EXPECT_TRUE(isFunctionKeyCode(0x0300, &number));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(isFunctionKeyCode(0, &number));
    EXPECT_FALSE(isFunctionKeyCode(0x0341, &number));
}

// ---- the keyboard routine ----------------------------------------------------------------

TEST_F(ClientKeyboardTest, BreakCheckKeepsOtherKeysAsTypeAhead) {
    typeText("ab");
    addKeyCode(KEY_ATTENTION);
    EXPECT_EQ(keyboardRoutine(9, -1), KEY_ATTENTION);
    EXPECT_EQ(typeAheadCount(), 0);
    typeText("ab");
    EXPECT_EQ(keyboardRoutine(9, -1), KEY_NO_KEY);
    EXPECT_EQ(typeAheadCount(), 2);
    EXPECT_EQ(keyboardRoutine(1, -1), 'a');
    EXPECT_EQ(keyboardRoutine(2, 0), 'b');
    EXPECT_EQ(keyboardRoutine(2, -1), KEY_WAIT_ENDED);
}

TEST_F(ClientKeyboardTest, TypeAheadHolds128KeysAndBeepsForMore) {
    struct BeepCount : TerminalPort {
        int beeps = 0;
        void beep() override { ++beeps; }
    } terminal;
    g_terminalPort = &terminal;
    for (int i = 0; i < 130; ++i) addKeyCode(32 + i % 90);
    EXPECT_EQ(keyboardRoutine(9, -1), KEY_NO_KEY);
    EXPECT_EQ(typeAheadCount(), 128);
    EXPECT_EQ(terminal.beeps, 2);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(keyboardRoutine(1, -1), 32 + i % 90);
    EXPECT_EQ(keyboardRoutine(1, -1), KEY_NO_KEY);
}

TEST_F(ClientKeyboardTest, CommandKeysAreTakenAheadOfTheTypeAhead) {
    typeText("ab");
    addKeyCode(0x0300);
    typeText("c");
    addKeyCode(LMK_CTRL_Y);
    EXPECT_EQ(keyboardRoutine(10, -1), 0x0300);
    EXPECT_EQ(keyboardRoutine(10, -1), LMK_CTRL_Y);
    EXPECT_EQ(keyboardRoutine(10, -1), KEY_NO_KEY);
    EXPECT_EQ(keyboardRoutine(1, -1), 'a');
    EXPECT_EQ(keyboardRoutine(1, -1), 'b');
    EXPECT_EQ(keyboardRoutine(1, -1), 'c');
}

TEST_F(ClientKeyboardTest, ConsumeAndFlush) {
    typeText("abcd");
    keyboardRoutine(9, -1);
    EXPECT_EQ(keyboardRoutine(11, 'b'), 0);
    EXPECT_EQ(keyboardRoutine(1, -1), 'c');
    typeText("xyz");
    keyboardRoutine(9, -1);
    typeText("q");
    EXPECT_EQ(keyboardRoutine(3, -1), 0);
    EXPECT_EQ(keyboardRoutine(1, -1), KEY_NO_KEY);
}

TEST_F(ClientKeyboardTest, AWaitThatIsNotNoWaitIsReportedAndServed) {
    // The runtime's start-up check once sent a wait of 0 where none belongs:
    // the client logs it and answers as for no wait.
    deliver(KEYBOARD_CALL, {remoteInt(6), remoteInt(0)});
    EXPECT_EQ(lastSent().id(), KEYBOARD_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    ASSERT_FALSE(s_logged.empty());
    EXPECT_NE(s_logged.back().find("wait == KEYBOARD_NO_WAIT"), std::string::npos);
    deliver(KEYBOARD_CALL, {remoteInt(9), remoteInt(-1)});
    EXPECT_EQ(lastSent().args.intValue(0), KEY_NO_KEY);
}

// ---- field editing ------------------------------------------------------------------------

namespace {

class RecordingView final : public FieldView {
public:
    int shows = 0, beeps = 0;
    std::string clipboard;
    void show(const EditField&) override { ++shows; }
    bool grow(EditField&) override { return false; }
    void beep() override { ++beeps; }
    bool clipboardText(std::string& text) override {
        text = clipboard;
        return !text.empty();
    }
    void setClipboardText(const std::string& text) override { clipboard = text; }
};

struct EditResult {
    std::string text;
    int32_t exit = -1;
    int cursor = 0;
};

EditResult edit(const std::string& initial, bool insert, std::initializer_list<int32_t> keys, int length = 10,
                RecordingView* view = nullptr) {
    RecordingView own;
    RecordingView& v = view ? *view : own;
    EditField field;
    field.datalen = field.displayWidth = field.valueCapacity = length;
    field.setText(initial);
    field.insert = insert;
    for (int32_t k : keys) addKeyCode(k);
    EditResult result;
    EXPECT_EQ(fieldInput(field, v, 0, &result.exit), 0);
    result.text = field.text();
    result.cursor = field.cursor;
    return result;
}

}  // namespace

TEST_F(ClientKeyboardTest, LineEditingKeys) {
    struct Case {
        const char* name;
        std::string initial;
        bool insert;
        std::vector<int32_t> keys;
        std::string text;
        int32_t exit;
    } cases[] = {
        {"typing", "", false, {'a', 'b', 'c', 13}, "abc", 0},
        {"overwrite after Home", "abcd", false, {LMK_END, LMK_HOME, 'X', 'Y', 13}, "XYcd", 0},
        {"insert after Home", "abcd", true, {LMK_END, LMK_HOME, 'X', 'Y', 13}, "XYabcd", 0},
        {"Right then Delete", "abcd", false, {LMK_RIGHT, LMK_DELETE, 13}, "acd", 0},
        {"End then type", "abc", false, {LMK_END, 'd', 13}, "abcd", 0},
        {"Home Right Delete End insert", "hello", true, {LMK_END, LMK_HOME, LMK_RIGHT, LMK_DELETE, LMK_END, '!', 13}, "hllo!", 0},
        {"Backspace", "abc", false, {LMK_END, LMK_BACKSPACE, LMK_BACKSPACE, 13}, "a", 0},
        {"Backspace at the start does nothing", "abc", false, {LMK_BACKSPACE, 13}, "abc", 0},
        {"Insert toggles to insert", "abc", false, {LMK_INSERT, 'X', 13}, "Xabc", 0},
        {"Insert toggles to overwrite", "abc", true, {LMK_INSERT, 'X', 13}, "Xbc", 0},
        {"insert into a full field cuts", "abcdefghij", true, {'X', 13}, "abcdefghij", 0},
        {"Ctrl+Z restores the entry text", "abc", false, {'x', 'y', LMK_CTRL_Z, 13}, "abc", 0},
        {"a mark is replaced even in overwrite", "abcdef", false, {LMK_SHIFT_RIGHT, LMK_SHIFT_RIGHT, 'Z', 13}, "Zcdef", 0},
        {"Shift+End marks to the end; Delete takes it", "abcdef", false, {LMK_RIGHT, LMK_SHIFT_END, LMK_DELETE, 13}, "a", 0},
        {"Left at the start ends", "abc", false, {LMK_LEFT}, "abc", EXIT_LEFT},
        {"Right at the text end ends", "ab", false, {LMK_END, LMK_RIGHT}, "ab", EXIT_RIGHT},
        {"End twice ends", "ab", false, {LMK_END, LMK_END}, "ab", EXIT_END},
        {"Home at 0 ends", "ab", false, {LMK_HOME}, "ab", EXIT_HOME},
        {"Escape", "ab", false, {27}, "ab", EXIT_ESCAPE},
        {"F5", "ab", false, {0x0500}, "ab", 5},
        {"Tab", "ab", false, {LMK_TAB}, "ab", EXIT_TAB},
        {"Up", "ab", false, {LMK_UP}, "ab", EXIT_UP},
        {"Page Down", "ab", false, {LMK_PAGE_DOWN}, "ab", EXIT_PAGE_DOWN},
        {"Ctrl+Y help", "ab", false, {LMK_CTRL_Y}, "ab", EXIT_HELP},
        {"keypad minus cuts at the cursor", "12345", false, {LMK_RIGHT, LMK_RIGHT, LMK_KEYPAD_MINUS}, "12", EXIT_KEYPAD_MINUS},
        {"bytes above 127 are typed", "", false, {0xE9, 0xFC, 13}, "\xE9\xFC", 0},
        {"control characters are dropped", "", false, {'a', 19, 'b', 13}, "ab", 0},
    };
    for (const Case& c : cases) {
        RecordingView view;
        EditField field;
        field.datalen = field.displayWidth = field.valueCapacity = 10;
        field.setText(c.initial);
        field.insert = c.insert;
        for (int32_t k : c.keys) addKeyCode(k == 27 ? 27 : k);
        int32_t exit = -1;
        EXPECT_EQ(fieldInput(field, view, 0, &exit), 0) << c.name;
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(exit, c.exit) << c.name;
        drain();
    }
}

TEST_F(ClientKeyboardTest, TypingBehindTheTextKeepsTheBlanksBeforeTheCursor) {
    // A prompt such as AUTO's line number: the cursor stands behind the blank.
    for (bool insert : {true, false}) {
        RecordingView view;
        EditField field;
        field.datalen = field.displayWidth = 80;
        field.setText("00100 ");
        field.cursor = 6;
        field.insert = insert;
        typeText("PRINT \"A\"");
        addKeyCode(13);
        int32_t exit = -1;
        ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
        EXPECT_EQ(field.text(), "00100 PRINT \"A\"") << insert;
    }
}

TEST_F(ClientKeyboardTest, PasteCopyAndCut) {
    RecordingView view;
    view.clipboard = "xyz";
    EXPECT_EQ(edit("ab", true, {LMK_RIGHT, LMK_SHIFT_INSERT, 13}, 10, &view).text, "axyzb");
    view.clipboard = "one\ntwo";
    EXPECT_EQ(edit("ab", true, {LMK_SHIFT_INSERT}, 10, &view).exit, EXIT_PASTE_LINES);
    EXPECT_EQ(edit("abcd", false, {LMK_SHIFT_RIGHT, LMK_SHIFT_RIGHT, LMK_CTRL_INSERT, 13}, 10, &view).text, "abcd");
    EXPECT_EQ(view.clipboard, "ab");
    EXPECT_EQ(edit("abcd", false, {LMK_SHIFT_RIGHT, LMK_SHIFT_DELETE, 13}, 10, &view).text, "bcd");
    EXPECT_EQ(view.clipboard, "a");
}

TEST_F(ClientKeyboardTest, AdvanceAndKeyboardStatuses) {
    RecordingView view;
    EditField field;
    field.datalen = field.displayWidth = 3;
    field.attrFlags = FIELD_ADVANCE;
    field.setText("");
    typeText("abc");
    int32_t exit = -1;
    EXPECT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(exit, EXIT_ADVANCE);
    addKeyCode(KEY_ATTENTION);
    EXPECT_EQ(fieldInput(field, view, 0, &exit), FIELD_BREAK);
    addKeyCode(KEY_EXIT_LOOP);
    EXPECT_EQ(fieldInput(field, view, 0, &exit), FIELD_DEBUGGER_BREAK);
    setKeyboardInterrupt();
    EXPECT_EQ(fieldInput(field, view, 0, &exit), FIELD_SHUTTING_DOWN);
}

TEST_F(ClientKeyboardTest, InsertModeRule) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.switches[FCS_INSERT] = 3;
    EXPECT_TRUE(insertModeFor(10, false));
    c.switches[FCS_INSERT] = 2;
    EXPECT_FALSE(insertModeFor(10, false));
    c.switches[FCS_INSERT] = 4;
    c.values[FCV_INSERT_MIN_LENGTH] = 20;
    EXPECT_FALSE(insertModeFor(10, false));
    EXPECT_TRUE(insertModeFor(30, false));
    EXPECT_FALSE(insertModeFor(30, true));
    // The Insert key is remembered for the field's class (long fields here).
    EditField field;
    field.datalen = 30;
    field.insert = true;
    toggleInsertMode(field);
    EXPECT_FALSE(insertModeFor(40, false));
    EXPECT_FALSE(insertModeFor(10, false));
    c.switches[FCS_INSERT_PERSISTENCE] = 1;  // not remembered: the rule decides
    EXPECT_TRUE(insertModeFor(40, false));
}

// ---- line input ---------------------------------------------------------------------------

TEST_F(ClientKeyboardTest, LineInputGeometry) {
    struct Case {
        int rows, columns, requested, capacity, length, startRow;
    } cases[] = {
        {24, 80, 10, 200, 80, 23},     // fewer than a row: one full row
        {24, 80, 5000, 5000, 1920, 0},  // more than the window: the window
        {24, 80, 10, 30, 30, 23},       // the buffer limits
        {24, 80, 200, 300, 200, 21},    // three rows ending on the last one
        {5, 10, 25, 100, 25, 2},
    };
    for (const Case& c : cases) {
        LineGeometry g = lineInputGeometry(c.rows, c.columns, c.requested, c.capacity);
        EXPECT_EQ(g.length, c.length) << c.requested;
        EXPECT_EQ(g.startRow, c.startRow) << c.requested;
    }
}

namespace {

std::unique_ptr<SerializeBuffer> consoleRecord() {
    WindowChannel window;
    window.height = 24;
    window.width = 80;
    window.ufnbr = 0;
    window.state = 0x80;
    return serializeRecord(window);
}

}  // namespace

TEST_F(ClientKeyboardTest, LineInputReturnsTheTypedLine) {
    typeText("LIST 10");
    addKeyCode(13);
    deliverConsoleLineInput(std::string(100, ' '), 100);
    const SentFrame& reply = lastSent();
    ASSERT_EQ(reply.id(), LINPUT_RET);
    EXPECT_EQ(reply.args.intValue(0), 0);
    EXPECT_EQ(reply.args.intValue(4), 100);
    std::string returned = readBlockAsText(SerializeObject(reply.args.data(3), reply.args.dataLength(3)));
    ASSERT_EQ(returned.size(), 100u);
    EXPECT_EQ(returned, "LIST 10" + std::string(93, ' '));
    WindowChannel window;
    ASSERT_EQ(deserializeRecord(reply.args.data(1), reply.args.dataLength(1), window), 0);
    EXPECT_EQ(window.state, 0x80);  // the top bit kept, exit code 0 (Enter)
    // A field of 100 characters takes the console's last two rows.
    TextGrid* grid = currentScreenChain()->textWin.get();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->copyRow(22, 0, 7), "LIST 10");
}

TEST_F(ClientKeyboardTest, LineInputStartsAtItsCursorEvenUnderDataHilite) {
    // A line is entered at the cursor the runtime gives: DATAHILITE marks no text of it.
    g_client.fieldsConfig.switches[FCS_DATAHILITE] = 3;
    addKeyCode('X');
    addKeyCode(13);
    deliverConsoleLineInput("abc" + std::string(77, ' '), 80);
    const SentFrame& reply = lastSent();
    ASSERT_EQ(reply.id(), LINPUT_RET);
    std::string returned = readBlockAsText(SerializeObject(reply.args.data(3), reply.args.dataLength(3)));
    EXPECT_EQ(returned.substr(0, 5), "Xabc ");  // inserted at 0, the text kept
}

TEST_F(ClientKeyboardTest, LineInputEndsOnEndOfWaitAndOnShutdown) {
    resetScreenDefaults();
    newScreenChain(1);
    setupMainWindow(nullptr, MainWindowRequestView());
    auto record = consoleRecord();
    auto state = serializeRecord(InputState());
    std::string initial(20, ' ');
    auto text = newSerializeBufferFromText(initial.data(), int32_t(initial.size()));
    typeText("ab");
    addKeyCode(KEY_WAIT_ENDED);
    deliver(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(state.get()), remoteInt(1), remoteInt(20),
                          remoteInt(0), remoteBuffer(text.get()), remoteInt(0)});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.intValue(4), 0);
    WindowChannel window;
    ASSERT_EQ(deserializeRecord(lastSent().args.data(1), lastSent().args.dataLength(1), window), 0);
    EXPECT_EQ(window.state, 0x80 | EXIT_WAIT_ENDED);
    setKeyboardInterrupt();
    deliver(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(state.get()), remoteInt(1), remoteInt(20),
                          remoteInt(0), remoteBuffer(text.get()), remoteInt(0)});
    EXPECT_EQ(lastSent().args.intValue(0), FIELD_SHUTTING_DOWN);
    EXPECT_EQ(lastSent().args.intValue(4), 0);
    EXPECT_EQ(readBlockAsText(SerializeObject(lastSent().args.data(3), lastSent().args.dataLength(3))), initial);
}

TEST_F(ClientKeyboardTest, LineInputOfKindOneMovesWithinTheLine) {
    // Up on the first row and Down on the last keep a kind-1 input going;
    // Home on a later row goes to its start.
    resetScreenDefaults();
    newScreenChain(1);
    setupMainWindow(nullptr, MainWindowRequestView());
    std::string buffer(20, ' ');
    int32_t count = 0;
    for (int32_t k : {int32_t('a'), int32_t(LMK_UP), int32_t(LMK_DOWN), int32_t('b'), int32_t(LMK_ENTER)})
        addKeyCode(k);
    EXPECT_EQ(lineInput(findWindowChannel(0), 1, 20, 0, buffer, 0, &count), 0);
    EXPECT_EQ(buffer.substr(0, 2), "ab");
    EXPECT_EQ(count, 20);
    // Kind 2: Home ends the input at once.
    addKeyCode('z');
    addKeyCode(LMK_HOME);
    std::string second(20, ' ');
    EXPECT_EQ(lineInput(findWindowChannel(0), 2, 20, 0, second, 0, &count), 0);
    EXPECT_EQ(second.substr(0, 1), "z");
}

// ---- menus ---------------------------------------------------------------------------------

TEST_F(ClientKeyboardTest, MenusFromTheProgramsArrays) {
    EXPECT_EQ(displayMenu({"&File", "  &Open", "  -", "  E&xit"}, {"f", "open-data", "", "x"}, {"", "KF1", "", "ER"}), 0);
    MenuFrame& frame = mainMenuFrame();
    ASSERT_EQ(frame.entries.size(), 4u);
    EXPECT_EQ(frame.state, 3);
    EXPECT_EQ(frame.entries[1]->parent, 0);
    EXPECT_EQ(frame.entries[1]->level, 1);
    EXPECT_EQ(frame.entries[1]->id, MENU_FIRST_ID + 1);
    EXPECT_TRUE(frame.entries[2]->separator);
    EXPECT_TRUE(menuHasAccelerator('f'));
    EXPECT_TRUE(menuHasAccelerator('X'));
    EXPECT_FALSE(menuHasAccelerator('Q'));
    std::string data;
    EXPECT_FALSE(menuData(-2, data));  // nothing chosen yet
    menuChosen(MENU_FIRST_ID + 1);
    EXPECT_EQ(lastChosenMenu(), 1);
    ASSERT_TRUE(menuData(-2, data));
    EXPECT_EQ(data, "open-data");
    menuChosen(MENU_FIRST_ID + 3);  // the event flag without a key
    menuChosen(MENU_FIRST_ID);      // no event flag: only remembered
    EXPECT_EQ(drain(), (std::vector<int32_t>{0x0100, KEY_MENU_EVENT}));
    EXPECT_EQ(lastChosenMenu(), 0);
    EXPECT_EQ(menuInputInfo('$'), (std::vector<std::string>{"", "EKF1", "", "ER"}));
    EXPECT_EQ(changeMenu('#', {"a", "b"}), 0);
    EXPECT_EQ(menuInputInfo('#'), (std::vector<std::string>{"a", "b", "", "x"}));
}

TEST_F(ClientKeyboardTest, BadMenuListsShowTheDefaultBar) {
    struct Case {
        std::vector<std::string> texts;
        int result;
    } cases[] = {
        {{"A", "  b", "   c"}, MENU_BAD_LIST},  // indentations of 2 then 3
        {{"A", "    b"}, 0},                    // the first indentation fixes the unit
        {{"A", "  b", "      c"}, MENU_BAD_LIST},  // a level jump of two
        {{"  A"}, MENU_BAD_LIST},                  // level 1 without a parent
    };
    for (const Case& c : cases) {
        std::vector<std::string> empty(c.texts.size());
        EXPECT_EQ(displayMenu(c.texts, empty, empty), c.result) << c.texts.back();
        EXPECT_EQ(mainMenuFrame().state, c.result ? 1 : 3);
    }
    EXPECT_EQ(displayMenu({"A", "B"}, {"x"}, {"", ""}), MENU_BAD_LIST);  // arrays of different sizes
    EXPECT_EQ(changeMenu('"', {"x"}), MENU_NONE_SHOWN);
    // Bytes 128-255 in a text stay as they are.
    EXPECT_EQ(displayMenu({"\xC4nderung", "  \xFC"}, {"\xE9", ""}, {"", ""}), 0);
    EXPECT_EQ(menuInputInfo('"'), (std::vector<std::string>{"\xC4nderung", "\xFC"}));
    EXPECT_EQ(menuInputInfo('#')[0], "\xE9");
}

TEST_F(ClientKeyboardTest, NonRetainedMenusGoButKeepRetainedChildren) {
    displayMenu({"File", "  Open", "Edit", "  Copy"}, {"", "", "", ""}, {"", "R", "", ""});
    removeNonRetainedMenus();
    auto info = menuInputInfo('"');
    EXPECT_EQ(info, (std::vector<std::string>{"File", "Open", "", ""}));
    displayMenu({"File"}, {""}, {""});
    removeNonRetainedMenus();
    EXPECT_EQ(mainMenuFrame().state, 1);
    EXPECT_TRUE(mainMenuFrame().entries.empty());
}

TEST_F(ClientKeyboardTest, KeyRemapTextsFromTheRuntime) {
    struct Case {
        const char* text;
        int32_t answer;
    } cases[] = {{"0041 00420043", 0}, {"41 ZZ", -1}, {"", -1}, {"0061 0078", 0}};
    for (const Case& c : cases) {
        deliver(REMAPKEY_CALL, {remoteText(c.text)});
        EXPECT_EQ(lastSent().id(), REMAPKEY_RET);
        EXPECT_EQ(lastSent().args.intValue(0), c.answer) << c.text;
    }
    typeText("Aab");
    EXPECT_EQ(drain(), (std::vector<int32_t>{'B', 'C', 'x', 'b'}));
    deliver(REMAPKEY_CALL, {remoteText("CLEAR")});
    typeText("A");
    EXPECT_EQ(drain(), std::vector<int32_t>{'A'});
}

TEST_F(ClientKeyboardTest, LineInputWhileTheHelpViewerRunsEndsOnItsKeys) {
    // The help viewer reads its paging keys through a line input: Left and
    // Backspace give 13, Right gives 14, as the window's state byte shows.
    resetScreenDefaults();
    newScreenChain(1);
    setupMainWindow(nullptr, MainWindowRequestView());
    auto record = consoleRecord();
    InputState viewer;
    viewer.actionCode = 40;
    auto state = serializeRecord(viewer);
    std::string initial(20, ' ');
    auto text = newSerializeBufferFromText(initial.data(), int32_t(initial.size()));
    for (auto [key, exit] : {std::pair{int32_t(LMK_LEFT), 13}, {int32_t(LMK_BACKSPACE), 13}, {int32_t(LMK_RIGHT), 14}}) {
        addKeyCode(key);
        deliver(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(state.get()), remoteInt(1), remoteInt(20),
                              remoteInt(0), remoteBuffer(text.get()), remoteInt(0)});
        WindowChannel window;
        ASSERT_EQ(deserializeRecord(lastSent().args.data(1), lastSent().args.dataLength(1), window), 0);
        EXPECT_EQ(window.state, 0x80 | exit) << key;
    }
}
