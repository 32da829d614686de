// FIELDS requests on the client: values bound to fields, shown, edited with
// keys from the keyboard ring, converted back; moves between fields; the
// controls of a screen reused when it is shown again; check-box data.
#include "client_fields_fixture.h"

#include "fields.h"
#include "fieldhelp.h"
#include "fieldin.h"
#include "keyboard.h"
#include "msgids.h"
#include "multicell.h"
#include "screen.h"
#include "screencontrol.h"
#include "termport.h"
#include "textwin.h"

using namespace clienttest;
using namespace lmclient;

namespace {

ClientOperand text(const std::string& value, int capacity, std::vector<std::string> more = {}) {
    ClientOperand op;
    op.value = std::make_unique<ProgramValue>();
    op.value->flags = ProgramValue::STRING;
    op.value->maxLength = capacity;
    op.value->strings.push_back(value);
    for (auto& m : more) op.value->strings.push_back(m);
    if (!more.empty()) {
        op.value->flags |= 1;
        op.value->dimensions = {int32_t(op.value->strings.size())};
    }
    return op;
}

ClientOperand number(double value) {
    ClientOperand op;
    op.value = std::make_unique<ProgramValue>();
    op.value->numbers.push_back(value);
    return op;
}

ClientOperand group(int n) {
    ClientOperand op;
    op.code = n;
    return op;
}

// Records what the controls go through.
using CountingPort = CellPort;

class ClientFieldsCallTest : public ClientCoreTest {
protected:
    void TearDown() override {
        clearFieldScreens();
        ClientCoreTest::TearDown();
    }
    // A GUI-mode chain whose controls go through the port.
    static void useGuiChain(ControlPort& port) {
        g_controlPort = &port;
        newScreenChain(0);
        currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    }
    // A request with keys typed ahead of it.
    int run(int kind, const std::vector<std::string>& specs, std::vector<ClientOperand>& values,
            std::initializer_list<int32_t> keys = {}) {
        for (int32_t k : keys) addKeyCode(k);
        return processFields(0, kind, 0, specs, values, state);
    }
    static void type(std::vector<int32_t>& keys, const std::string& s) {
        for (unsigned char c : s) keys.push_back(c);
    }
    InputState state;
};

}  // namespace

TEST_F(ClientFieldsCallTest, TypedValuesComeBackByTheirFormats) {
    struct Case {
        const char* name;
        std::string spec;
        std::string initial;
        std::vector<int32_t> keys;
        std::string expected;
    } cases[] = {
        {"C pads to the field length", "1,1,C 10", "", {'A', 'B', 'C', LMK_ENTER}, "ABC       "},
        {"V drops trailing blanks", "1,1,V 10", "", {'A', 'B', 'C', LMK_ENTER}, "ABC"},
        {"untouched C keeps its value", "1,1,C 4", "xy", {LMK_ENTER}, "xy  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClientOperand> values;
        values.push_back(text(c.initial, 20));
        for (int32_t k : c.keys) addKeyCode(k);
        ASSERT_EQ(processFields(0, 3, 0, {c.spec}, values, state), 0);
        EXPECT_EQ(values[0].value->strings[0], c.expected);
        EXPECT_EQ(state.keyValue, 0);
    }
}

TEST_F(ClientFieldsCallTest, MultiLineTextFieldsCoverTheirCellsAndComeBackAsTyped) {
    CountingPort port;
    useGuiChain(port);
    g_client.fieldsConfig.switches[FCS_INSERT] = 3;  // insert mode, unless a case presses Insert
    struct Case {
        const char* name;
        std::string spec;
        int capacity;
        std::string initial;
        std::vector<int32_t> keys;
        std::string expected;
    } cases[] = {
        {"the data length is the string's capacity, leading blanks stay, no padding", "3,5,TEXT 4/30", 100, "",
         {'a', 'b', LMK_ENTER, ' ', 'c', KEY_ESCAPE_CODE}, "ab\n c"},
        {"a given data length cuts what is typed", "3,5,TEXT 4/30/3", 100, "", {'a', 'b', 'c', 'd', KEY_ESCAPE_CODE},
         "abc"},
        {"overwriting stops at the line break", "3,5,TEXT 4/30", 100, "one\ntwo",
         {LMK_INSERT, 'A', 'B', 'C', 'D', 'E', KEY_ESCAPE_CODE}, "ABCDE\ntwo"},
        {"CR LF line ends: a line feed takes two characters' room", "3,5,TEXT 4/30,^ENTER_CRLF", 6, "",
         {'a', 'b', LMK_ENTER, 'c', 'd', 'e', KEY_ESCAPE_CODE}, "ab\r\ncd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClientOperand> values;
        values.push_back(text(c.initial, c.capacity));
        for (int32_t k : c.keys) addKeyCode(k);
        ASSERT_EQ(processFields(0, 3, 0, {c.spec}, values, state), 0);
        EXPECT_EQ(values[0].value->strings[0], c.expected);
        EXPECT_EQ(state.keyValue, EXIT_ESCAPE);
        const std::string dump = controlDumpText();
        EXPECT_NE(dump.find("control text window 0 cell 2 4 30 4 "), std::string::npos) << dump;
        resetInsertModes();
    }
    // Shown only, it is a text control as well, its line break written as \n in the dump.
    std::vector<ClientOperand> shown;
    shown.push_back(text("x\ny", 20));
    ASSERT_EQ(processFields(0, 1, 0, {"10,5,TEXT 3/20"}, shown, state), 0);
    const std::string dump = controlDumpText();
    EXPECT_NE(dump.find("control text window 0 cell 9 4 20 3 pixel 40 180 200 60 focus 0 value [x\\ny]"),
              std::string::npos) << dump;
}

TEST_F(ClientFieldsCallTest, NumbersAreRoundedOrRefused) {
    struct Case {
        std::string typed;
        int result;
        double value;
    } cases[] = {
        {"1.005", 0, 1.01}, {"1,2", 2, 0}, {"1,234.5", 0, 1234.5}, {"12a", 2, 0}, {"-3.14159", 0, -3.14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<ClientOperand> values;
        values.push_back(text("", 4));
        values.push_back(number(0));
        std::vector<int32_t> keys = {LMK_TAB};
        for (int i = 0; i < 8; ++i) keys.push_back(LMK_DELETE);
        type(keys, c.typed);
        keys.push_back(LMK_ENTER);
        for (int32_t k : keys) addKeyCode(k);
        s_sent.clear();
        state = InputState();
        EXPECT_EQ(processFields(0, 3, 0, {"1,1,C 4;2,1,N 8.2"}, values, state), c.result);
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(values[1].value->numbers[0], c.value);
            EXPECT_EQ(state.CURFLD, 2);
        } else {
            // The failing field is named to the runtime and stays current.
            EXPECT_EQ(state.cursorField, 1);
            EXPECT_EQ(state.CURFLD, 2);
            EXPECT_EQ(state.errorFlag, 1);
            ASSERT_FALSE(s_sent.empty());
            EXPECT_EQ(s_sent.back().id(), ERROR_VARIABLE_ASYNC);
            EXPECT_EQ(s_sent.back().args.intValue(0), 1);
        }
    }
}

TEST_F(ClientFieldsCallTest, BindingErrors) {
    struct Case {
        const char* name;
        std::string spec;
        std::function<std::vector<ClientOperand>()> values;
        bool tolerate;
        int result;
        std::string shown;
    } cases[] = {
        {"more values than fields", "1,1,C 5", [] {
             std::vector<ClientOperand> v;
             v.push_back(text("a", 5));
             v.push_back(text("b", 5));
             return v;
         }, false, 852, ""},
        {"a number for a C field", "1,1,C 5", [] {
             std::vector<ClientOperand> v;
             v.push_back(number(1));
             return v;
         }, false, 726, ""},
        {"a string for an N field", "1,1,N 5", [] {
             std::vector<ClientOperand> v;
             v.push_back(text("1", 5));
             return v;
         }, false, 726, ""},
        {"a value longer than its field", "1,1,C 20", [] {
             std::vector<ClientOperand> v;
             v.push_back(text(std::string(25, 'x'), 30));
             return v;
         }, false, 58, ""},
        {"cut with the overflow tolerated", "1,1,C 20", [] {
             std::vector<ClientOperand> v;
             v.push_back(text(std::string(25, 'x'), 30));
             return v;
         }, true, 0, std::string(20, 'x')},
        {"group arrays of different counts", "1,1,C 5;2,1,C 5;3,1,C 5", [] {
             std::vector<ClientOperand> v;
             v.push_back(group(2));
             v.push_back(text("a", 5, {"b"}));
             v.push_back(text("c", 5));
             return v;
         }, false, 106, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClientOperand> values = c.values();
        state = InputState();
        state.flagB = c.tolerate ? 1 : 0;
        EXPECT_EQ(processFields(0, 1, 0, {c.spec}, values, state), c.result);
    }
}

TEST_F(ClientFieldsCallTest, GroupsFillFieldsElementByElement) {
    std::vector<ClientOperand> values;
    values.push_back(group(3));
    values.push_back(text("a0", 4, {"a1", "a2", "a3"}));
    values.push_back(text("b0", 4, {"b1", "b2", "b3"}));
    values.push_back(text("c0", 4, {"c0", "c2", "c3"}));
    std::string specs;
    for (int i = 0; i < 12; ++i) specs += (i ? ";" : "") + std::to_string(i + 1) + ",1,V 4";
    // Every field is typed over in order: the text typed names its field.
    std::vector<int32_t> keys;
    for (int i = 0; i < 12; ++i) {
        for (int d = 0; d < 4; ++d) keys.push_back(LMK_DELETE);
        type(keys, std::to_string(i));
        keys.push_back(i < 11 ? LMK_TAB : LMK_ENTER);
    }
    for (int32_t k : keys) addKeyCode(k);
    ASSERT_EQ(processFields(0, 3, 0, {specs}, values, state), 0);
    EXPECT_EQ(state.CNT, 11);
    EXPECT_EQ(values[1].value->strings, (std::vector<std::string>{"0", "3", "6", "9"}));
    EXPECT_EQ(values[2].value->strings, (std::vector<std::string>{"1", "4", "7", "10"}));
    EXPECT_EQ(values[3].value->strings, (std::vector<std::string>{"2", "5", "8", "11"}));
}

TEST_F(ClientFieldsCallTest, ProtectedFieldsAreSkippedAndAllProtectedIsAnError) {
    std::vector<ClientOperand> values;
    values.push_back(text("", 3));
    values.push_back(text("", 3));
    values.push_back(text("", 3));
    std::vector<int32_t> keys = {'x', LMK_TAB, 'y', LMK_ENTER};
    for (int32_t k : keys) addKeyCode(k);
    ASSERT_EQ(processFields(0, 3, 0, {"1,1,C 3;2,1,C 3,P;3,1,C 3"}, values, state), 0);
    EXPECT_EQ(values[0].value->strings[0], "x  ");
    EXPECT_EQ(values[2].value->strings[0], "y  ");

    std::vector<ClientOperand> one;
    one.push_back(text("", 3));
    EXPECT_EQ(processFields(0, 3, 0, {"1,1,C 3,P"}, one, state), FIELDS_ALL_PROTECTED);
}

TEST_F(ClientFieldsCallTest, ExitCodesMoveBetweenFields) {
    std::vector<FieldSlot> fields(4);
    fields[3].spec.attrFlags = 0x400;  // a tab stop
    struct Case {
        int from, exit;
        bool tabStops;
        int clicked;
        int to;
        bool ends;
    } cases[] = {
        {0, EXIT_TAB, false, -1, 1, false},       {3, EXIT_TAB, false, -1, 0, false},
        {0, EXIT_BACK_TAB, false, -1, 3, false},  {0, EXIT_UP, false, -1, 3, false},
        {2, EXIT_DOWN, false, -1, 3, false},      {2, EXIT_RIGHT, false, -1, 3, false},
        {0, EXIT_TAB, true, -1, 3, false},        {2, EXIT_HOME, false, -1, 0, false},
        {1, EXIT_END, false, -1, 3, false},       {1, EXIT_ENTER, false, -1, 1, true},
        {1, EXIT_ESCAPE, false, -1, 1, true},     {1, 5, false, -1, 1, true},
        {0, EXIT_CLICK, false, 2, 2, false},      {0, EXIT_DOUBLE_CLICK, false, 2, 2, true},
        {0, EXIT_CLICK, false, -1, 0, false},     {0, 205, false, 3, 3, false},
        // A function key from a clicked control ends the input there; Enter
        // keeps the field it was typed in.
        {1, 20, false, 3, 3, true},               {1, EXIT_ESCAPE, false, 2, 2, true},
        {1, EXIT_ENTER, false, 3, 1, true},       {1, 1500, false, 0, 0, true},
        {1, 20, false, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exit " << c.exit << " from " << c.from);
        int i = c.from;
        EXPECT_EQ(nextFieldForExit(fields, i, c.exit, c.tabStops, c.clicked), c.ends);
        EXPECT_EQ(i, c.to);
    }
}

TEST_F(ClientFieldsCallTest, CheckBoxKeysAndData) {
    EXPECT_EQ(controlKeyExit(LMK_TAB), EXIT_TAB);
    EXPECT_EQ(controlKeyExit(LMK_ENTER), EXIT_ENTER);
    EXPECT_EQ(controlKeyExit(0x6300), EXIT_ESCAPE);
    EXPECT_EQ(controlKeyExit(CONTROL_CLICK_KEY), 205);
    EXPECT_EQ(controlKeyExit(0x0500), 5);
    EXPECT_EQ(controlKeyExit(0xA300), EXIT_DOWN);
    EXPECT_EQ(controlKeyExit(' '), -1);
    EXPECT_EQ(controlKeyExit('a'), -1);

    struct Case {
        std::string data;
        int capacity;
        bool checked;
        std::string after;
    } cases[] = {
        {"Yes  ", 5, true, "^Yes "}, {"^Yes ", 5, false, "Yes "}, {"Yes", 10, true, "^Yes"},
        {"^", 1, true, "^"},         {"", 3, true, "^"},          {"^Yes", 4, true, "^Yes"},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        setCheckMark(data, c.capacity, c.checked);
        EXPECT_EQ(data, c.after) << c.data;
    }
    EXPECT_TRUE(dataChecked("^Yes"));
    EXPECT_EQ(checkCaption("^Yes"), "Yes");
    EXPECT_EQ(checkCaption("Yes"), "Yes");
}

TEST_F(ClientFieldsCallTest, AScreenShownAgainReusesItsControls) {
    CountingPort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    auto show = [&] {
        std::vector<ClientOperand> labels;
        labels.push_back(text("Name:", 8));
        labels.push_back(text("Amount:", 8));
        EXPECT_EQ(processFields(0, 1, 0, {"3,2,C 8;4,2,C 8"}, labels, state), 0);
        std::vector<ClientOperand> values;
        values.push_back(text("ab", 4));
        values.push_back(number(2.5));
        EXPECT_EQ(processFields(0, 1, 0, {"3,12,C 4;4,12,N 8.2"}, values, state), 0);
    };
    show();
    EXPECT_EQ(port.created, 4);
    show();
    EXPECT_EQ(port.created, 4);
    EXPECT_EQ(port.destroyed, 0);
    std::string dump = controlDumpText();
    EXPECT_NE(dump.find("control label window 0 cell 2 1 8 1 pixel 10 40 80 20 focus 0 value [Name:]"),
              std::string::npos) << dump;
    EXPECT_NE(dump.find("control label window 0 cell 3 11 8 1 pixel 110 60 80 20 focus 0 value [    2.50]"),
              std::string::npos) << dump;
    // Another kind of control over the cells replaces the old one.
    std::vector<ClientOperand> check;
    check.push_back(text("^Yes", 8));
    EXPECT_EQ(processFields(0, 1, 0, {"3,2,CHECK 8"}, check, state), 0);
    EXPECT_EQ(port.destroyed, 1);
    EXPECT_NE(controlDumpText().find("control checkbox window 0 cell 2 1 8 1"), std::string::npos);
    // Clearing the screen removes them all.
    removeControlsInArea(0, 0, 23, 79);
    EXPECT_TRUE(screenControls().empty());
}

TEST_F(ClientFieldsCallTest, AClickOnACheckBoxChangesItsDataAndQueuesItsKey) {
    CountingPort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    std::vector<ClientOperand> values;
    values.push_back(text("Accept", 12));
    values.push_back(text("", 4));
    // INPUT FIELDS over a check box the user has clicked: its data comes back
    // checked (Tab and Enter end the input).
    ScreenControl* box = buildFieldControl(0, LMCT_CHECKBOX, 2, 1, 12, 1);
    box->datalen = 12;
    box->text = "Accept";
    controlClicked(box, true);
    addKeyCode(LMK_TAB);
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(processFields(0, 2, 0, {"3,2,CHECK 12;5,2,C 4"}, values, state), 0);
    EXPECT_EQ(values[0].value->strings[0], "^Accept     ");
}

TEST_F(ClientFieldsCallTest, WindowAndDisplayRequests) {
    // MONITOR_INFO counts displays from 1; the headless front end knows no geometry.
    for (int32_t n : {0, -1, 2}) {
        s_sent.clear();
        deliver(MONITOR_INFO_CALL, {remoteInt(n)});
        EXPECT_EQ(onlySent().id(), MONITOR_INFO_RET);
        EXPECT_EQ(onlySent().args.intValue(0), 10005) << n;
    }
    // CURTAB without a window: no page was ever chosen.
    s_sent.clear();
    deliver(CURTAB_CALL, {remoteInt(-1), remoteInt(0)});
    EXPECT_EQ(onlySent().args.intValue(0), 0);
    // CURWINDOW in character mode is 0; in GUI mode a control index that does not exist is 416.
    s_sent.clear();
    deliver(CURWINDOW_CALL, {remoteInt(1), remoteInt(3)});
    EXPECT_EQ(onlySent().args.intValue(0), 0);
    CountingPort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    buildFieldControl(0, LMCT_TEXT_INPUT, 1, 1, 5, 1);
    s_sent.clear();
    deliver(CURWINDOW_CALL, {remoteInt(1), remoteInt(3)});
    EXPECT_EQ(onlySent().args.intValue(0), 416);
    s_sent.clear();
    deliver(CURWINDOW_CALL, {remoteInt(1), remoteInt(0)});
    EXPECT_EQ(onlySent().args.intValue(0), 0);
    EXPECT_TRUE(screenControls().front()->focused);
}

TEST_F(ClientFieldsCallTest, PrintScreenTextListsEveryWindowsControls) {
    CountingPort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    std::vector<ClientOperand> labels;
    labels.push_back(text("Name:", 6));
    labels.push_back(text("City:", 6));
    ASSERT_EQ(processFields(0, 1, 0, {"2,1,C 6;3,1,C 6"}, labels, state), 0);
    std::vector<ClientOperand> values;
    values.push_back(text("Smith", 8));
    values.push_back(text("Rome", 8));
    ASSERT_EQ(processFields(0, 1, 0, {"2,8,C 8;3,8,C 8"}, values, state), 0);
    // A second window's control, and line drawing, which is left out.
    buildFieldControl(3, LMCT_LABEL, 10, 4, 5, 1)->text = "Total";
    buildFieldControl(3, LMCT_LINEDRAW, 11, 4, 5, 1)->text = "\xC4\xC4\xC4\xC4\xC4";
    int lines = 0;
    std::string text = dumpWindowsText(20, 24, lines);
    ASSERT_EQ(lines, 5);
    auto line = [&](int i) { return text.substr(size_t(i) * 20, 20); };
    EXPECT_EQ(line(0), "WINDOW #0:          ");
    EXPECT_EQ(line(1), "Name:  Smith        ");
    EXPECT_EQ(line(2), "City:  Rome         ");
    EXPECT_EQ(line(3), "WINDOW #3:          ");
    EXPECT_EQ(line(4), "    Total           ");
    removeAllControls();
    EXPECT_TRUE(dumpWindowsText(20, 24, lines).empty());
    EXPECT_EQ(lines, 0);
}

TEST_F(ClientFieldsCallTest, AThousandFieldsOnOneScreen) {
    CountingPort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    std::string specs;
    std::vector<ClientOperand> values;
    for (int i = 0; i < 1000; ++i) {
        specs += (i ? ";" : "") + std::to_string(i / 42 + 1) + "," + std::to_string(i % 42 + 1) + ",C 1";
        values.push_back(text(std::to_string(i % 10), 1));
    }
    ASSERT_EQ(processFields(0, 1, 0, {specs}, values, state), 0);
    EXPECT_EQ(state.CNT, 1000);
    EXPECT_EQ(port.created, 1000);
    ASSERT_EQ(processFields(0, 1, 0, {specs}, values, state), 0);
    EXPECT_EQ(port.created, 1000);  // shown again: the same controls
    // A field outside its window is the parser's error; nothing more is made.
    std::vector<ClientOperand> one;
    one.push_back(text("x", 1));
    EXPECT_EQ(processFields(0, 1, 0, {"25,1,C 1"}, one, state), 854);
    EXPECT_EQ(port.created, 1000);
}

namespace {

// Grids and lists over the headless table, one per control.
class TablePort final : public ControlPort {
public:
    std::map<ScreenControl*, std::unique_ptr<MultiCellModel>> tables;
    void create(ScreenControl& c) override {
        c.native = &c;
        if (c.controlType == LMCT_GRID || c.controlType == LMCT_LIST) tables[&c] = std::make_unique<MultiCellModel>();
    }
    void update(ScreenControl&) override {}
    void destroy(ScreenControl& c) override { tables.erase(&c); }
    bool pixelRect(const ScreenControl&, int&, int&, int&, int&) override { return false; }
    MultiCellModel* multiCell(ScreenControl& c) override {
        auto it = tables.find(&c);
        return it == tables.end() ? nullptr : it->second.get();
    }
};

ClientOperand numbers(std::vector<double> values) {
    ClientOperand op;
    op.value = std::make_unique<ProgramValue>();
    op.value->numbers = std::move(values);
    op.value->flags |= 1;
    op.value->dimensions = {int32_t(op.value->numbers.size())};
    return op;
}

}  // namespace

TEST_F(ClientFieldsCallTest, GridFieldsTakeWholeArraysAndReadRowsBack) {
    TablePort port;
    g_controlPort = &port;
    newScreenChain(0);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    std::vector<ClientOperand> headers;
    headers.push_back(text("Name", 10, {"Amount"}));
    headers.push_back(numbers({8, 8}));
    headers.push_back(text("C 8", 10, {"N 8"}));
    ASSERT_EQ(run(1, {"2,2,GRID 5/30,HEADERS"}, headers), 0);
    // The arrays of a group are the grid's columns.
    std::vector<ClientOperand> data;
    data.push_back(group(2));
    data.push_back(text("a", 8, {"b", "c"}));
    data.push_back(numbers({1, 2, 3}));
    ASSERT_EQ(run(1, {"2,2,GRID 5/30,="}, data), 0);
    ASSERT_EQ(port.tables.size(), 1u);
    MultiCellModel& table = *port.tables.begin()->second;
    EXPECT_EQ(table.displayRowCount(), 3);
    EXPECT_EQ(table.displayCellText(2, 0), "c");
    ASSERT_EQ(table.editCell(1, 1, "42"), 0);
    // Rows read back into the arrays (the last field takes every value left);
    // Return leaves the grid.
    std::vector<ClientOperand> rows;
    rows.push_back(text("", 8, {"", ""}));
    rows.push_back(numbers({0, 0, 0}));
    ASSERT_EQ(run(3, {"2,2,GRID 5/30,ROW,ALL"}, rows, {LMK_ENTER}), 0);
    EXPECT_EQ(rows[0].value->strings, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rows[1].value->numbers, (std::vector<double>{1, 42, 3}));
    EXPECT_EQ(port.tables.size(), 1u);  // the same control served every request

    struct Case {
        const char* name;
        std::string spec;
        std::function<std::vector<ClientOperand>()> values;
        int result;
    } faults[] = {
        {"a grid inside a group of plain fields", "1,1,C 5;2,2,GRID 5/30,=", [] {
             std::vector<ClientOperand> v;
             v.push_back(group(2));
             v.push_back(text("a", 5, {"b"}));
             v.push_back(text("c", 5, {"d"}));
             return v;
         }, FIELDS_MULTI_DATA_VALUE},
        {"a range without its end array", "2,2,GRID 5/30,RANGE", [] {
             std::vector<ClientOperand> v;
             v.push_back(numbers({1}));
             v.push_back(text("a", 5));
             return v;
         }, FIELDS_RANGE_COUNTS},
        {"a grid in SELECT mode", "2,2,GRID 5/30,=", [] {
             std::vector<ClientOperand> v;
             v.push_back(text("a", 5, {"b"}));
             return v;
         }, FIELDS_MULTI_DATA_SELECT},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(c.name);
        std::vector<ClientOperand> values = c.values();
        state = InputState();
        if (c.result == FIELDS_MULTI_DATA_SELECT) state.mode = 1;
        EXPECT_EQ(processFields(0, 1, 0, {c.spec}, values, state), c.result);
    }
    removeAllControls();  // while the port still lives
    g_controlPort = nullptr;
}

TEST_F(ClientFieldsCallTest, SelectionLettersPickTheirField) {
    struct Case {
        const char* name;
        std::string specs;
        std::vector<int32_t> keys;
        int32_t curfld, nxtfld, keyValue;
    } cases[] = {
        {"a letter moves, Enter chooses", "1,1,C 6;2,1,C 6;3,1,C 6", {'s', LMK_ENTER}, 2, 2, 0},
        {"a letter that leads nothing stays", "1,1,C 6;2,1,C 6;3,1,C 6", {'z', 'q', LMK_ENTER}, 3, 3, 0},
        {"a CHGEXIT field ends the input on its letter", "1,1,C 6;2,1,C 6;3,1,C 6,E", {'q'}, 1, 3, 256 + 'q'},
        {"protected fields are never picked", "1,1,C 6;2,1,C 6,P;3,1,C 6", {'s', LMK_ENTER}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClientOperand> values;
        for (const char* v : {"Open", "Save", "Quit"}) values.push_back(text(v, 6));
        state = InputState();
        state.mode = 1;  // SELECT
        for (int32_t k : c.keys) addKeyCode(k);
        ASSERT_EQ(processFields(0, 3, 0, {c.specs}, values, state), 0);
        EXPECT_EQ(state.CURFLD, c.curfld);
        EXPECT_EQ(state.NXTFLD, c.nxtfld);
        EXPECT_EQ(state.keyValue, c.keyValue);
        EXPECT_EQ(values[1].value->strings[0], "Save");  // the texts come back as they were
    }
}

TEST_F(ClientFieldsCallTest, FieldsTakeTheirHelpTexts) {
    std::vector<ClientOperand> values;
    values.push_back(text("", 8));
    values.push_back(text("", 8));
    // A bad help ends the request before any input.
    addKeyCode('x');
    EXPECT_EQ(processFields(0, 3, 0, {"5,11,C 8;6,11,C 8"}, values, state, {"5A/no such level/"}), 880);
    EXPECT_EQ(readKey(true), 'x');
    // Ctrl+Y shows a help (a second one ends the field with 100, which stays in it); no help: 100 at once.
    for (int32_t k : {int32_t(LMK_CTRL_Y), int32_t('a'), int32_t(LMK_TAB), int32_t(LMK_CTRL_Y), int32_t('b'),
                      int32_t(LMK_ENTER)})
        addKeyCode(k);
    ASSERT_EQ(processFields(0, 3, 0, {"5,11,C 8;6,11,C 8"}, values, state, {"4B/Name/X"}), 0);
    EXPECT_EQ(values[0].value->strings[0], "a       ");
    EXPECT_EQ(values[1].value->strings[0], "b       ");
    EXPECT_FALSE(fieldHelpOpen());
}

TEST_F(ClientFieldsCallTest, ListRowsChosenWithSpaceAndShiftedMovesReadBackAsSubscripts) {
    TablePort port;
    useGuiChain(port);
    std::vector<ClientOperand> headers;
    headers.push_back(text("Name", 10));
    headers.push_back(numbers({8}));
    headers.push_back(text("C 8", 10));
    ASSERT_EQ(run(1, {"2,2,LIST 6/20,HEADERS"}, headers), 0);
    std::vector<ClientOperand> data;
    data.push_back(text("a", 8, {"b", "c", "d", "e"}));
    ASSERT_EQ(run(1, {"2,2,LIST 6/20,="}, data), 0);
    ASSERT_EQ(port.tables.size(), 1u);
    MultiCellModel& table = *port.tables.begin()->second;
    const int32_t SHIFT_DOWN = 0xA300, CTRL_DOWN = 0xC300, SPACE = 32;
    struct Case {
        const char* name;
        std::string read;
        std::vector<int32_t> keys;
        std::vector<double> rows;
    } cases[] = {
        {"Space adds rows, Ctrl moves keep them", "ROWSUB,SEL", {SPACE, CTRL_DOWN, CTRL_DOWN, SPACE}, {1, 3}},
        {"Space on a selected row takes it out", "ROWSUB,SEL", {SPACE, CTRL_DOWN, SPACE, SPACE}, {1}},
        {"shifted moves select the rows between", "ROWSUB,SEL", {CTRL_DOWN, SHIFT_DOWN, SHIFT_DOWN}, {2, 3, 4}},
        {"SELONE keeps one row", "ROWSUB,SELONE", {SPACE, CTRL_DOWN, SPACE}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.clearSelection();
        table.requestNextCell(0, true);
        table.applyNextCell();
        std::vector<ClientOperand> rows;
        rows.push_back(numbers({0}));
        std::vector<int32_t> keys = c.keys;
        keys.push_back(LMK_ENTER);
        for (int32_t k : keys) addKeyCode(k);
        state = InputState();
        ASSERT_EQ(processFields(0, 2, 0, {"2,2,LIST 6/20," + c.read}, rows, state), 0);
        EXPECT_EQ(rows[0].value->numbers, c.rows);
    }
    removeAllControls();
    g_controlPort = nullptr;
}

TEST_F(ClientFieldsCallTest, AWindowBackgroundStaysUnderFieldsAndClearsAndGoesWithItsWindow) {
    CountingPort port;
    useGuiChain(port);
    ASSERT_EQ(setWindowBackground(0, 2, 5, 6, 40, "back.png"), 0);
    ASSERT_EQ(screenControls().size(), 1u);
    const ScreenControl& background = *screenControls().front();
    EXPECT_EQ(background.controlType, LMCT_SCREENWINDOW);
    EXPECT_EQ(background.text, "back.png");
    // A field shown over it and a cleared area leave it.
    std::vector<ClientOperand> values;
    values.push_back(text("On top", 10));
    ASSERT_EQ(run(1, {"4,7,C 10"}, values), 0);
    EXPECT_EQ(screenControls().size(), 2u);
    EXPECT_EQ(screenControls().front()->controlType, LMCT_SCREENWINDOW);
    removeControlsInArea(0, 0, 23, 79);
    ASSERT_EQ(screenControls().size(), 1u);
    EXPECT_EQ(screenControls().front()->controlType, LMCT_SCREENWINDOW);
    // It is no control text of print-screen and no field's value.
    int lines = 0;
    EXPECT_EQ(dumpWindowsText(80, 24, lines), "");
    // Another picture replaces it; an empty one removes it, as does closing the window.
    ASSERT_EQ(setWindowBackground(0, 2, 5, 6, 40, "other.png"), 0);
    ASSERT_EQ(screenControls().size(), 1u);
    EXPECT_EQ(screenControls().front()->text, "other.png");
    ASSERT_EQ(setWindowBackground(0, 2, 5, 6, 40, ""), 0);
    EXPECT_TRUE(screenControls().empty());
    ASSERT_EQ(setWindowBackground(0, 2, 5, 6, 40, "back.png"), 0);
    removeWindowControls(0);
    EXPECT_TRUE(screenControls().empty());
    EXPECT_EQ(port.created, port.destroyed);  // every toolkit window made went again
    g_controlPort = nullptr;
}

TEST_F(ClientFieldsCallTest, AKeyValueOfZeroTellsTheHotKeyWithOption48) {
    CountingPort port;
    struct Case {
        const char* name;
        bool gui, select, option48;
        std::string specs;
        std::vector<int32_t> keys;
        int32_t keyValue;
    } cases[] = {
        {"Enter on a hot-key label of SELECT", true, true, true, "1,1,C 6;2,1,C 6,,5", {LMK_DOWN, LMK_ENTER}, 5},
        {"the same without the option", true, true, false, "1,1,C 6;2,1,C 6,,5", {LMK_DOWN, LMK_ENTER}, 0},
        {"Enter on a SELECT field in character mode", false, true, true, "1,1,C 6;2,1,C 6,,5", {'s', LMK_ENTER}, 5},
        {"Enter in a text field", false, false, true, "1,1,C 6,,7;2,1,C 6", {LMK_ENTER}, 7},
        {"Enter in a text field without the option", false, false, false, "1,1,C 6,,7;2,1,C 6", {LMK_ENTER}, 0},
        {"a field without a hot key", false, true, true, "1,1,C 6;2,1,C 6,,5", {LMK_ENTER}, 0},
        {"a function key keeps its number", false, true, true, "1,1,C 6,,5;2,1,C 6", {0x0400}, 4},
        {"ADVANCE with CHGEXIT ends with the key value 107", false, false, true, "1,1,C 4,AE,7;2,1,C 6",
         {'a', 'b', 'c', 'd'}, EXIT_ADVANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gui) useGuiChain(port);
        g_client.fieldsConfig.switches[FCS_OPTION_48] = c.option48 ? 1 : 0;
        std::vector<ClientOperand> values;
        for (const char* v : {"Open", "Save"}) values.push_back(text(v, 6));
        state = InputState();
        state.mode = c.select ? 1 : 0;
        for (int32_t k : c.keys) addKeyCode(k);
        ASSERT_EQ(processFields(0, 3, 0, {c.specs}, values, state), 0);
        EXPECT_EQ(state.keyValue, c.keyValue);
        clearFieldScreens();
    }
}

TEST_F(ClientFieldsCallTest, Option43MakesTheFieldReachedInSelectModeCurrent) {
    CountingPort port;
    struct Case {
        const char* name;
        bool select, option43;
        int32_t curfld;
    } cases[] = {
        {"SELECT mode", true, false, 1},
        {"SELECT mode with the option", true, true, 3},
        {"INPUT mode with the option", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useGuiChain(port);
        g_client.fieldsConfig.switches[FCS_OPTION_43] = c.option43 ? 1 : 0;
        // The user clicks the third field while the first, an EXIT field, is
        // current: the click ends the input there.
        ScreenControl* third = buildFieldControl(0, c.select ? LMCT_LABEL : LMCT_TEXT_INPUT, 2, 0, 6, 1);
        addKeyboardEvent(CONTROL_LEFT_CLICK, third);
        std::vector<ClientOperand> values;
        for (const char* v : {"Open", "Save", "Quit"}) values.push_back(text(v, 6));
        state = InputState();
        state.mode = c.select ? 1 : 0;
        ASSERT_EQ(processFields(0, 3, 0, {"1,1,C 6,X;2,1,C 6;3,1,C 6"}, values, state), 0);
        EXPECT_EQ(state.keyValue, EXIT_CLICK);
        EXPECT_EQ(state.NXTFLD, 3);
        EXPECT_EQ(state.CURFLD, c.curfld);
        clearFieldScreens();
    }
}

namespace {
// The caret of the character screen each time the client looked for events.
std::vector<bool> s_caretSeen;
void recordCaret() {
    if (ScreenChain* chain = currentScreenChain(); chain && chain->textWin)
        s_caretSeen.push_back(chain->textWin->caretShown());
}
}  // namespace

TEST_F(ClientFieldsCallTest, AHighlightedSelectionHidesTheCaretUnlessOption36) {
    TerminalPort terminal;
    g_terminalPort = &terminal;
    struct PortGuard {
        ~PortGuard() { g_terminalPort = nullptr; }
    } guard;
    struct Case {
        const char* name;
        bool select, highlights, option36, caret;
    } cases[] = {
        {"INPUT mode with highlights", false, true, false, true},
        {"SELECT mode without highlights", true, false, false, true},
        {"SELECT mode with highlights", true, true, false, false},
        {"SELECT mode with highlights and the option", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newScreenChain(0);
        setupMainWindow(nullptr, MainWindowRequestView());
        g_client.fieldsConfig.switches[FCS_OPTION_36] = c.option36 ? 1 : 0;
        g_client.pendingEventsHook = recordCaret;
        s_caretSeen.clear();
        std::vector<ClientOperand> values;
        for (const char* v : {"Open", "Save"}) values.push_back(text(v, 6));
        state = InputState();
        state.mode = c.select ? 1 : 0;
        const std::vector<std::string> highlights = {"R"};
        addKeyCode(LMK_ENTER);
        ASSERT_EQ(processFields(0, 3, 0, {"1,1,C 6;2,1,C 6"}, values, state, {}, c.highlights ? &highlights : nullptr), 0);
        ASSERT_FALSE(s_caretSeen.empty());
        EXPECT_EQ(s_caretSeen.front(), c.caret);  // while the first field waited for its key
        // After the input no caret shows.
        EXPECT_FALSE(currentScreenChain()->textWin->caretShown());
        g_client.pendingEventsHook = nullptr;
        clearFieldScreens();
    }
}
