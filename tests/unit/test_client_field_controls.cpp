// The native controls of FIELDS screens in GUI mode, on the toolkit-free
// core: buttons and labels answering clicks with their keys, the button row
// fed from button fields, the enabled and disabled looks of live and past
// requests, the arrow moves over the screen, SELECT mode's hot letters and
// the highlight of the current field.
#include "client_fields_fixture.h"

#include "buttonrow.h"
#include "clientfield.h"
#include "fields.h"
#include "fieldin.h"
#include "keyboard.h"
#include "screen.h"
#include "screencontrol.h"

using namespace clienttest;
using namespace lmclient;

namespace {

ClientOperand text(const std::string& value, int capacity) { return stringValue(value, capacity); }

// Records the attributes the controls were shown with.
class RecordingPort final : public CellPort {
public:
    std::vector<std::pair<const ScreenControl*, uint32_t>> shown;
    void update(ScreenControl& c) override { shown.emplace_back(&c, c.attribute.flags); }
};

class ClientFieldControlsTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        g_controlPort = &m_port;
        newScreenChain(0);
        currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    }
    void TearDown() override {
        clearFieldScreens();
        ClientCoreTest::TearDown();
    }
    ScreenControl* controlAt(int row, int column) {
        for (auto& c : screenControls())
            if (c->row == row && c->column == column) return c.get();
        return nullptr;
    }
    // SELECT over three labels Open, Save and Exit with the keys typed
    // ahead: the chosen field's number (CURFLD).
    int selectOverThree(std::initializer_list<int32_t> keys) {
        std::vector<ClientOperand> values;
        values.push_back(text("Open", 10));
        values.push_back(text("Save", 10));
        values.push_back(text("Exit", 10));
        state.mode = 1;
        for (int32_t k : keys) addKeyCode(k);
        EXPECT_EQ(processFields(0, 3, 0, {"3,2,C 10;4,2,C 10;5,2,C 10"}, values, state), 0);
        return state.CURFLD;
    }
    RecordingPort m_port;
    InputState state;
};

// Fields laid out on the screen for the arrow moves: row, column, width.
std::vector<FieldSlot> layout(std::initializer_list<std::array<int, 3>> places) {
    std::vector<FieldSlot> fields;
    for (const auto& p : places) {
        FieldSlot f;
        f.spec.row = float(p[0]);
        f.spec.column = float(p[1]);
        f.spec.displayWidth = float(p[2]);
        f.spec.datalen = p[2];
        f.spec.dataType = DATATYPE_STRING;
        f.controlType = LMCT_TEXT_INPUT;
        fields.push_back(f);
    }
    return fields;
}

}  // namespace

TEST_F(ClientFieldControlsTest, ArrowsMoveToTheNearestFieldOnTheScreen) {
    // A 0,0   B 0,10
    // C 2,0   D 2,10     (each 5 wide)
    std::vector<FieldSlot> grid = layout({{0, 0, 5}, {0, 10, 5}, {2, 0, 5}, {2, 10, 5}});
    struct Case {
        const char* name;
        int from, exit, to;
    } cases[] = {
        {"down from A", 0, EXIT_SELECT_DOWN, 2},   {"right from A", 0, EXIT_SELECT_RIGHT, 1},
        {"up from C", 2, EXIT_SELECT_UP, 0},       {"left from D", 3, EXIT_SELECT_LEFT, 2},
        {"up from D", 3, EXIT_SELECT_UP, 1},       {"down from B", 1, EXIT_SELECT_DOWN, 3},
        {"down from C wraps", 2, EXIT_SELECT_DOWN, 0}, {"up from A wraps", 0, EXIT_SELECT_UP, 2},
        {"left from the first: the last", 0, EXIT_SELECT_LEFT, 3},
        {"right from the last: the first", 3, EXIT_SELECT_RIGHT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int i = c.from;
        EXPECT_FALSE(nextFieldForExit(grid, i, c.exit, false, -1, true));
        EXPECT_EQ(i, c.to);
    }

    // Outside SELECT mode the cursor's cell is the reference: from column 12
    // of a wide field, down lands on the field under the cursor.
    std::vector<FieldSlot> wide = layout({{0, 0, 20}, {2, 0, 5}, {2, 10, 5}});
    int i = 0;
    nextFieldForExit(wide, i, EXIT_SELECT_DOWN, false, -1, false, 12);
    EXPECT_EQ(i, 2);
    i = 0;
    nextFieldForExit(wide, i, EXIT_SELECT_DOWN, false, -1, false, 0);
    EXPECT_EQ(i, 1);
    // A protected field is never the target of a move down: the next one
    // that reaches past the column is.
    wide[1].spec.attrFlags |= 0x8;
    i = 0;
    nextFieldForExit(wide, i, EXIT_SELECT_DOWN, false, -1, false, 0);
    EXPECT_EQ(i, 2);
}

TEST_F(ClientFieldControlsTest, HotLettersChooseTheFieldByItsFirstCapital) {
    std::vector<FieldSlot> fields = layout({{0, 0, 10}, {1, 0, 10}, {2, 0, 10}, {3, 0, 10}, {4, 0, 10}});
    const char* texts[] = {"Print Out", "open", "Open", "Save 2", "Exit"};
    for (size_t k = 0; k < fields.size(); ++k) {
        fields[k].text = texts[k];
        fields[k].controlType = LMCT_LABEL;
    }
    struct Case {
        const char* name;
        int from, character, to;
        bool ends;
    } cases[] = {
        {"o finds Open, not open nor Print Out", 0, 'o', 2, false},
        {"from Open itself, Open again", 2, 'o', 2, false},
        {"after the current first", 2, 's', 3, false},
        {"then from the start", 4, 'O', 2, false},
        {"a digit up to the first digit", 0, '2', 3, false},
        {"no field has it", 1, 'z', 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int i = c.from;
        EXPECT_EQ(nextFieldForExit(fields, i, EXIT_SELECT_LETTER + c.character, false, -1, true), c.ends);
        EXPECT_EQ(i, c.to);
    }
    // A field with CHGEXIT ends the input when its letter is typed.
    fields[4].spec.attrFlags |= FIELD_CHANGE_EXIT;
    int i = 0;
    EXPECT_TRUE(nextFieldForExit(fields, i, EXIT_SELECT_LETTER + 'e', false, -1, true));
    EXPECT_EQ(i, 4);
    // Outside SELECT mode a letter code is no move.
    i = 0;
    nextFieldForExit(fields, i, EXIT_SELECT_LETTER + 'o', false, -1, false);
    EXPECT_EQ(i, 0);
}

TEST_F(ClientFieldControlsTest, HotKeyPartsOfFields) {
    struct Case {
        const char* spec;
        int32_t hotKey;
        uint32_t parts;  // typeFlags B 0x1000, T 0x2000
    } cases[] = {
        {"3,2,C 10,,B20", 0x1400, 0x1000}, {"3,2,C 10,,T5", 0x0500, 0x2000}, {"3,2,C 10,,20", 0x1400, 0},
        {"3,2,C 10,R,B7", 0x0700, 0x1000}, {"3,2,C 10,,Bx", 0, 0},          {"3,2,C 10", 0, 0},
        {"3,2,C 10,P,B20", 0, 0x1000},  // protected fields lose their key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        cfld f;
        ASSERT_EQ(parseFieldSpec(f, c.spec, FieldWindow()), 0);
        EXPECT_EQ(f.hotKey, c.hotKey);
        EXPECT_EQ(f.typeFlags & 0x3000u, c.parts);
    }
}

TEST_F(ClientFieldControlsTest, ClicksQueueTheControlsKeys) {
    struct Case {
        const char* name;
        int type;
        int32_t clickKey;
        int32_t queued;
    } cases[] = {
        {"a button its key", LMCT_BUTTON, 0x1400, 0x1400},
        {"a label with a key its key", LMCT_LABEL, 0x0300, 0x0300},
        {"a label without one a left click", LMCT_LABEL, 0, CONTROL_LEFT_CLICK},
        {"a check box its function key", LMCT_CHECKBOX, 0x0500, 0x0500},
        {"a check box with another key the control click", LMCT_CHECKBOX, 0x0541, CONTROL_CLICK_KEY},
        {"a check box without a key the control click", LMCT_CHECKBOX, 0, CONTROL_CLICK_KEY},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenControl* control = buildFieldControl(0, c.type, row++, 0, 8, 1);
        control->clickKey = c.clickKey;
        controlClicked(control, true);
        EXPECT_EQ(readKey(true), c.queued);
        EXPECT_EQ(getKeyboardEvent().control, control);
    }
}

TEST_F(ClientFieldControlsTest, AButtonClickEndsAnotherRequestsInputWithItsKey) {
    std::vector<ClientOperand> caption;
    caption.push_back(text("Save & Go", 10));
    ASSERT_EQ(processFields(0, 1, 0, {"3,2,C 10,,B20"}, caption, state), 0);
    ScreenControl* button = controlAt(2, 1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->controlType, LMCT_BUTTON);
    EXPECT_EQ(button->clickKey, 0x1400);
    EXPECT_EQ(button->text, "Save & Go");
    // Without a B part (and without FieldsConfig switch 11) it is a label.
    std::vector<ClientOperand> plain;
    plain.push_back(text("Plain", 10));
    ASSERT_EQ(processFields(0, 1, 0, {"4,2,C 10,,20"}, plain, state), 0);
    EXPECT_EQ(controlAt(3, 1)->controlType, LMCT_LABEL);

    controlClicked(button, false);
    std::vector<ClientOperand> values;
    values.push_back(text("", 8));
    ASSERT_EQ(processFields(0, 2, 0, {"5,2,C 8"}, values, state), 0);
    EXPECT_EQ(state.keyValue, 20);
}

TEST_F(ClientFieldControlsTest, ButtonFieldsBelowTheMainWindowGoOnTheButtonRow) {
    ScreenChain* chain = currentScreenChain();
    chain->buttonRow = std::make_unique<ButtonRow>(2, 96);
    std::vector<ClientOperand> values;
    values.push_back(text("Row button", 12));
    values.push_back(text("Second", 8));
    ASSERT_EQ(processFields(0, 1, 0, {"25,10,C 12,,B5;26,1,C 8,,B6"}, values, state), 0);
    const std::vector<RowButton>& buttons = chain->buttonRow->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].row, 0);
    EXPECT_EQ(buttons[0].column, 9);
    EXPECT_EQ(buttons[0].length, 12);
    EXPECT_EQ(buttons[0].label, "Row button");
    EXPECT_EQ(buttons[0].keyCode, 0x0500);
    EXPECT_FALSE(buttons[0].disabled);
    EXPECT_EQ(buttons[1].row, 1);
    EXPECT_EQ(buttons[1].keyCode, 0x0600);
    EXPECT_TRUE(screenControls().empty());
    // A click gives the program the button's key.
    chain->buttonRow->click(0);
    EXPECT_EQ(readKey(true), 0x0500);

    struct Bad {
        const char* spec;
        int result;
    } bad[] = {
        {"27,1,C 8,,B5", 854},  // below the button rows
        {"25,1,C 8", 854},      // not a button
        {"25,1,C 8,P,B5", 854}, // protected: no key, so no button
        {"25,75,C 8,,B5", 857}, // beyond the row's end
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.spec);
        std::vector<ClientOperand> one;
        one.push_back(text("x", 8));
        EXPECT_EQ(processFields(0, 1, 0, {b.spec}, one, state), b.result);
    }
    // Another window's rows end where the window does.
    chain->buttonRow.reset();
    std::vector<ClientOperand> one;
    one.push_back(text("x", 8));
    EXPECT_EQ(processFields(0, 1, 0, {"25,10,C 12,,B5"}, one, state), 854);
}

TEST_F(ClientFieldControlsTest, PastRequestsLookDisabledOnceTheNextInputStarts) {
    std::vector<ClientOperand> shown;
    shown.push_back(text("Name:", 6));
    shown.push_back(text("Go", 4));
    ASSERT_EQ(processFields(0, 1, 0, {"3,2,C 6;3,20,C 4,,B20"}, shown, state), 0);
    std::vector<ClientOperand> first;
    first.push_back(text("abc", 6));
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(processFields(0, 3, 0, {"3,10,C 6"}, first, state), 0);
    ScreenControl* label = controlAt(2, 1);
    ScreenControl* button = controlAt(2, 19);
    ScreenControl* old = controlAt(2, 9);
    ASSERT_TRUE(label && button && old);
    // The request ended: nothing is live; the look waits for the next input.
    EXPECT_FALSE(old->active);
    EXPECT_FALSE(old->enabled);
    EXPECT_TRUE(old->shownEnabled);
    EXPECT_TRUE(label->enabled);   // labels always look enabled
    EXPECT_TRUE(button->enabled);  // it has a click key

    std::vector<ClientOperand> second;
    second.push_back(text("", 6));
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(processFields(0, 3, 0, {"5,10,C 6"}, second, state), 0);
    EXPECT_FALSE(old->shownEnabled);
    EXPECT_TRUE(label->shownEnabled);
    EXPECT_TRUE(button->shownEnabled);
    EXPECT_NE(controlDumpText().find("cell 2 9 6 1 pixel 90 40 60 20 focus 0 value [abc] disabled"), std::string::npos);
    // Shown again by a request, the field is live and looks enabled at its input.
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(processFields(0, 3, 0, {"3,10,C 6"}, first, state), 0);
    EXPECT_EQ(controlAt(2, 9), old);
    EXPECT_TRUE(old->shownEnabled);
}

TEST_F(ClientFieldControlsTest, SelectModeChoosesALabelByLetterOrArrowAndHighlightsIt) {
    // "s" moves to Save, Down to Exit, Enter chooses it.
    EXPECT_EQ(selectOverThree({'s', LMK_DOWN, LMK_ENTER}), 3);
    ScreenControl* save = controlAt(3, 1);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->controlType, LMCT_LABEL);
    // The current label showed in the selection colours and got its own back.
    bool lit = false;
    for (auto& [control, flags] : m_port.shown)
        if (control == save && (flags & 0x3400) == 0x3400) lit = true;
    EXPECT_TRUE(lit);
    EXPECT_NE(save->attribute.flags & 0x3400, 0x3400u);
}

TEST_F(ClientFieldControlsTest, AHighlightListColoursTheCurrentField) {
    std::vector<ClientOperand> values;
    values.push_back(text("", 6));
    values.push_back(text("", 6));
    std::vector<std::string> highlights = {"R"};
    for (int32_t k : {int32_t(LMK_TAB), int32_t(LMK_ENTER)}) addKeyCode(k);
    ASSERT_EQ(processFields(0, 3, 0, {"3,2,C 6;4,2,C 6"}, values, state, {}, &highlights), 0);
    ScreenAttribute lit;
    std::vector<ScreenAttribute> parsed;
    ASSERT_EQ(parseAttributeSpecs(highlights, parsed), 0);
    ASSERT_EQ(parsed.size(), 1u);
    // Both fields were shown in the list's attribute while current.
    for (int row : {2, 3}) {
        ScreenControl* field = controlAt(row, 1);
        ASSERT_NE(field, nullptr);
        bool shownLit = false;
        for (auto& [control, flags] : m_port.shown)
            if (control == field && flags == parsed[0].flags) shownLit = true;
        EXPECT_TRUE(shownLit) << row;
    }
    // A bad highlight specification ends the request.
    std::vector<std::string> bad = {"[" + std::string(20, 'x') + "]"};
    EXPECT_NE(processFields(0, 3, 0, {"3,2,C 6"}, values, state, {}, &bad), 0);
}

TEST_F(ClientFieldControlsTest, LabelTextIsCutByCharacterClass) {
    auto& switches = g_client.fieldsConfig.switches;
    const int savedSpaces = switches[FCS_FIELDBREAK_SPACES], savedUnderscore = switches[FCS_FIELDBREAK_UNDERSCORE],
              savedColons = switches[FCS_OPTION_39];
    struct Piece {
        int column, width, type, fill, style;
        std::string text;
        bool autoSize;
    };
    struct Case {
        const char* name;
        int minSpaces, underscore, leftColons;
        std::string data;
        int width;
        std::vector<Piece> pieces;
        bool whole;
    } cases[] = {
        {"two blanks cut with MIN_SPACES 2", 2, 0, 0, "NAME:  SMITH", 20,
         {{0, 5, LMCT_LABEL, 0, 0x200, "NAME:", true},
          {5, 2, LMCT_LABEL, 2, 0, std::string(8, ' '), false},
          {7, 5, LMCT_LABEL, 0, 0, "SMITH", true}},
         false},
        {"OPTION 39 keeps the colon's text left", 2, 0, 1, "NAME:  SMITH", 20,
         {{0, 5, LMCT_LABEL, 0, 0, "NAME:", true},
          {5, 2, LMCT_LABEL, 2, 0, std::string(8, ' '), false},
          {7, 5, LMCT_LABEL, 0, 0, "SMITH", true}},
         false},
        {"one blank stays", 2, 0, 0, "A B", 20, {{0, 20, LMCT_LABEL, 0, 0, "A B", true}}, true},
        {"a line-drawing run", 0, 0, 0, std::string(10, char(196)), 10,
         {{0, 10, LMCT_LINEDRAW, 0, 0, std::string(10, char(196)), false}}, false},
        {"underscores as a fill", 0, 1, 0, "______", 10,
         {{0, 6, LMCT_LABEL, 1, 0, std::string(24, '_'), false}}, false},
        {"text beside line drawing", 0, 0, 0, "Total" + std::string(3, char(196)) + "42", 10,
         {{0, 5, LMCT_LABEL, 0, 0, "Total", true},
          {5, 3, LMCT_LINEDRAW, 0, 0, std::string(3, char(196)), false},
          {8, 2, LMCT_LABEL, 0, 0, "42", true}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switches[FCS_FIELDBREAK_SPACES] = uint8_t(c.minSpaces);
        switches[FCS_FIELDBREAK_UNDERSCORE] = uint8_t(c.underscore);
        switches[FCS_OPTION_39] = uint8_t(c.leftColons);
        std::vector<LabelPiece> pieces = splitLabelText(c.data, c.width, 1);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t k = 0; k < pieces.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(pieces[k].column, c.pieces[k].column);
            EXPECT_EQ(pieces[k].width, c.pieces[k].width);
            EXPECT_EQ(pieces[k].controlType, c.pieces[k].type);
            EXPECT_EQ(pieces[k].fill, c.pieces[k].fill);
            EXPECT_EQ(pieces[k].style, c.pieces[k].style);
            EXPECT_EQ(pieces[k].text(c.data), c.pieces[k].text);
            EXPECT_EQ(pieces[k].autoSize, c.pieces[k].autoSize);
            EXPECT_EQ(pieces[k].whole, c.whole);
        }
    }
    // A record of two rows: a run ends at the row's end; past the last row
    // the run takes the rest whatever its classes (a label, not line drawing).
    switches[FCS_FIELDBREAK_SPACES] = 0;
    const std::string twoRows = "abcdefg" + std::string(2, char(196)) + "x";
    std::vector<LabelPiece> rows = splitLabelText(twoRows, 4, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text(twoRows), "abcd");
    EXPECT_EQ(rows[1].row, 1);
    EXPECT_EQ(rows[1].text(twoRows), "efg");
    EXPECT_EQ(rows[2].column, 3);
    EXPECT_EQ(rows[2].controlType, LMCT_LABEL);
    EXPECT_EQ(rows[2].text(twoRows), std::string(2, char(196)) + "x");
    EXPECT_TRUE(splitLabelText("", 10, 1).empty());
    switches[FCS_FIELDBREAK_SPACES] = uint8_t(savedSpaces);
    switches[FCS_FIELDBREAK_UNDERSCORE] = uint8_t(savedUnderscore);
    switches[FCS_OPTION_39] = uint8_t(savedColons);
}

TEST_F(ClientFieldControlsTest, PrintedTextShowsAsLabelsAndFollowsTheCells) {
    TextGrid grid(24, 80, ScreenAttribute());
    auto print = [&](int row, int column, const std::string& text) {
        grid.writeCells(row, column, int(text.size()), reinterpret_cast<const uint8_t*>(text.data()), ScreenAttribute(),
                        0);
    };
    print(5, 10, "Name: Smith");
    print(6, 10, "Total" + std::string(6, char(196)) + "42");
    refreshPrintedControls(3, grid, 5, 10, 9, 40);
    ScreenControl* name = controlAt(5, 10);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->controlType, LMCT_LABEL);
    EXPECT_EQ(name->text, "Name: Smith");
    EXPECT_EQ(name->window, 3);
    ASSERT_NE(controlAt(6, 15), nullptr);
    EXPECT_EQ(controlAt(6, 15)->controlType, LMCT_LINEDRAW);
    ASSERT_NE(controlAt(6, 21), nullptr);
    EXPECT_EQ(controlAt(6, 21)->text, "42");
    EXPECT_EQ(screenControls().size(), 4u);
    // Printed over, the row's label follows; a cleared row loses its controls.
    print(5, 10, "Name: Jones");
    print(6, 10, std::string(20, ' '));
    refreshPrintedControls(3, grid, 5, 10, 9, 40);
    EXPECT_EQ(controlAt(5, 10), name);
    EXPECT_EQ(name->text, "Name: Jones");
    EXPECT_EQ(screenControls().size(), 1u);
    // Print-screen in GUI mode reads the labels.
    int lines = 0;
    std::string text = dumpWindowsText(80, 24, lines);
    EXPECT_NE(text.find("WINDOW #3:"), std::string::npos);
    EXPECT_NE(text.find("Name: Jones"), std::string::npos);
    // A field shown at the label's cells takes it over: printing no longer owns it.
    ScreenControl* field = buildFieldControl(3, LMCT_LABEL, 5, 10, 11, 1);
    EXPECT_EQ(field, name);
    EXPECT_FALSE(field->printed);
    print(5, 10, std::string(11, ' '));
    refreshPrintedControls(3, grid, 5, 10, 9, 40);
    EXPECT_EQ(controlAt(5, 10), field);
}

TEST_F(ClientFieldControlsTest, AWindowsBorderShowsAsLineDrawAndItsCaptionAsALabel) {
    const char d = char(205), v = char(186);
    std::vector<std::string> rows = {
        std::string(1, char(201)) + std::string(3, d) + "Hi" + std::string(3, d) + std::string(1, char(187)),
        std::string(1, v) + std::string(8, ' ') + std::string(1, v),
        std::string(1, char(200)) + std::string(8, d) + std::string(1, char(188)),
    };
    ScreenAttribute frame;
    frame.flags = 0x1F;
    showWindowBorder(4, 3, 8, rows, frame);
    ASSERT_NE(controlAt(3, 8), nullptr);
    EXPECT_EQ(controlAt(3, 8)->controlType, LMCT_LINEDRAW);
    EXPECT_EQ(controlAt(3, 8)->width, 4);
    ASSERT_NE(controlAt(3, 12), nullptr);
    EXPECT_EQ(controlAt(3, 12)->controlType, LMCT_LABEL);
    EXPECT_EQ(controlAt(3, 12)->text, "Hi");
    EXPECT_EQ(controlAt(3, 12)->attribute.flags, 0x1Fu);
    ASSERT_NE(controlAt(3, 14), nullptr);
    ASSERT_NE(controlAt(4, 8), nullptr);
    ASSERT_NE(controlAt(4, 17), nullptr);
    EXPECT_EQ(controlAt(4, 17)->controlType, LMCT_LINEDRAW);
    ASSERT_NE(controlAt(5, 8), nullptr);
    EXPECT_EQ(controlAt(5, 8)->width, 10);
    EXPECT_EQ(screenControls().size(), 6u);
    for (auto& c : screenControls()) EXPECT_TRUE(c->border);
    // Text printed inside leaves the border alone.
    TextGrid grid(24, 80, ScreenAttribute());
    grid.writeCells(4, 9, 2, reinterpret_cast<const uint8_t*>("ok"), ScreenAttribute(), 0);
    refreshPrintedControls(4, grid, 4, 9, 4, 16);
    EXPECT_EQ(screenControls().size(), 7u);
    // Redrawn without the caption, the caption's label goes and the edge is one run.
    rows[0] = std::string(1, char(201)) + std::string(8, d) + std::string(1, char(187));
    showWindowBorder(4, 3, 8, rows, frame);
    EXPECT_EQ(controlAt(3, 12), nullptr);
    ASSERT_NE(controlAt(3, 8), nullptr);
    EXPECT_EQ(controlAt(3, 8)->width, 10);
    EXPECT_EQ(screenControls().size(), 5u);
    // No border: its controls go, the printed text stays; closing takes the rest.
    showWindowBorder(4, 0, 0, {}, frame);
    ASSERT_EQ(screenControls().size(), 1u);
    EXPECT_TRUE(screenControls().front()->printed);
    removeWindowControls(4);
    EXPECT_TRUE(screenControls().empty());
}

TEST_F(ClientFieldControlsTest, LabelFieldsAreShownInPiecesAndShownAgainInPlace) {
    auto& switches = g_client.fieldsConfig.switches;
    const int savedSpaces = switches[FCS_FIELDBREAK_SPACES];
    switches[FCS_FIELDBREAK_SPACES] = 2;
    std::vector<ClientOperand> values;
    values.push_back(text("NAME:  SMITH", 20));
    values.push_back(text(std::string(1, char(218)) + std::string(10, char(196)) + std::string(1, char(191)), 12));
    ASSERT_EQ(processFields(0, 1, 0, {"3,2,C 20;5,2,C 12"}, values, state), 0);
    ASSERT_NE(controlAt(2, 1), nullptr);
    EXPECT_EQ(controlAt(2, 1)->text, "NAME:");
    EXPECT_EQ(controlAt(2, 1)->width, 5);
    ASSERT_NE(controlAt(2, 8), nullptr);
    EXPECT_EQ(controlAt(2, 8)->text, "SMITH");
    ASSERT_NE(controlAt(4, 1), nullptr);
    EXPECT_EQ(controlAt(4, 1)->controlType, LMCT_LINEDRAW);
    EXPECT_EQ(controlAt(4, 1)->width, 12);
    EXPECT_EQ(screenControls().size(), 3u);
    // The same screen again keeps its pieces; a text that needs no cut
    // replaces them by one label.
    ScreenControl* name = controlAt(2, 1);
    ASSERT_EQ(processFields(0, 1, 0, {"3,2,C 20;5,2,C 12"}, values, state), 0);
    EXPECT_EQ(controlAt(2, 1), name);
    values[0].value->strings[0] = "NAME: JONES";
    ASSERT_EQ(processFields(0, 1, 0, {"3,2,C 20;5,2,C 12"}, values, state), 0);
    ASSERT_NE(controlAt(2, 1), nullptr);
    EXPECT_EQ(controlAt(2, 1)->text, "NAME: JONES");
    EXPECT_EQ(controlAt(2, 1)->width, 20);
    EXPECT_EQ(controlAt(2, 8), nullptr);
    EXPECT_EQ(screenControls().size(), 2u);
    switches[FCS_FIELDBREAK_SPACES] = uint8_t(savedSpaces);
}

TEST_F(ClientFieldControlsTest, FieldsPrintLineFillsTheBottomRowsAndScrollsByItsMode) {
    MainWindowRequestView request;
    setupMainWindow(nullptr, request);
    currentScreenChain()->configGuiMode = CONFIG_GUI_CONSOLE;
    WindowChannel channel;
    channel.ufnbr = 4;
    channel.topRow = 2, channel.leftColumn = 10, channel.height = 4, channel.width = 10;
    channel.attribute = normalAttribute();
    storeWindowChannel(channel);
    TextGrid& grid = *currentScreenChain()->textWin;
    auto rowText = [&](int row) { return grid.copyRow(2 + row, 10, 10); };
    auto line = [&](const std::string& text, int mode) {
        deliver(FIELDSPRINTLN_ASYNC, {remoteInt(4), remoteBlock(text.data(), int32_t(text.size())), remoteInt(mode)});
    };
    // Mode 2: over the last row, no scrolling.
    line("first", 2);
    EXPECT_EQ(rowText(3), "first     ");
    // Mode 4: two rows of text scroll the window up twice first.
    line("abcdefghijKLMNO", 4);
    EXPECT_EQ(rowText(1), "first     ");
    EXPECT_EQ(rowText(2), "abcdefghij");
    EXPECT_EQ(rowText(3), "KLMNO     ");
    // In GUI mode the window's rows show as labels.
    ScreenControl* label = controlAt(5, 10);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "KLMNO");
    // Mode 3: one row less before and once more after: the line ends one
    // row above the bottom.
    line("xyz", 3);
    EXPECT_EQ(rowText(2), "xyz       ");
    EXPECT_EQ(rowText(3), std::string(10, ' '));
    // A text longer than the window keeps its last rows; an unknown mode or
    // window changes nothing.
    line(std::string(50, 'q') + "end", 2);
    EXPECT_EQ(rowText(3), "end       ");
    EXPECT_EQ(rowText(0), std::string(10, 'q'));
    line("never", 7);
    deliver(FIELDSPRINTLN_ASYNC, {remoteInt(99), remoteBlock("never", 5), remoteInt(2)});
    EXPECT_EQ(rowText(3), "end       ");
    EXPECT_TRUE(s_sent.empty());  // a one-way message: no reply
}

TEST_F(ClientFieldControlsTest, SelectModeInCharacterModeMovesByLetterAndArrow) {
    g_controlPort = nullptr;  // character mode: the fields are painted into the cells
    currentScreenChain()->configGuiMode = 0;
    EXPECT_EQ(selectOverThree({'e', LMK_UP, LMK_ENTER}), 2);  // "e" chose Exit, Up went to Save
    EXPECT_TRUE(screenControls().empty());
}

TEST(ClientScrollIntoViewRule, TheViewMovesJustFarEnoughAlongAnAxis) {
    struct Case {
        const char* name;
        int v, c, p, s, expected;
    } cases[] = {
        {"shown: stays", 100, 400, 150, 80, 100},
        {"beyond the end: its end meets the view's end", 0, 400, 472, 80, 152},
        {"before the start: the view starts at it", 200, 400, 16, 80, 16},
        {"larger than the view, beyond: shown from its start", 0, 100, 300, 150, 300},
        {"larger than the view, before: shown up to its end", 500, 100, 100, 150, 150},
        {"larger than the view and over it: stays", 100, 100, 50, 300, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(lmclient::scrollStartToShow(c.v, c.c, c.p, c.s), c.expected) << c.name;
}
