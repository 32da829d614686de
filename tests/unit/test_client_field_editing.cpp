// Field editing beyond plain text: formatted fields (FMT, PIC, DATE),
// selection mode, fields that report their keys, LABEL fields, the help
// viewer's keys, the INSERT/OVER status field and the remembered insert
// modes, and the named attributes and colours of field specifications.
#include "client_fixture.h"

#include "clientfield.h"
#include "clientsettings.h"
#include "clientstatline.h"
#include "dates.h"
#include "fieldformat.h"
#include "fieldhelp.h"
#include "fieldin.h"
#include "fonts.h"
#include "keyboard.h"
#include "msgids.h"
#include "numtext.h"

using namespace clienttest;
using namespace lmclient;

namespace {

class ClientFieldEditTest : public ClientCoreTest {
protected:
    void TearDown() override {
        while (readKey(true) >= 0) {
        }
        ClientCoreTest::TearDown();
    }
};

class CountingView final : public FieldView {
public:
    int beeps = 0, helps = 0;
    int helpResult = -1;
    std::string clipboard;
    void show(const EditField&) override {}
    bool grow(EditField&) override { return false; }
    void beep() override { ++beeps; }
    bool clipboardText(std::string& text) override {
        text = clipboard;
        return !text.empty();
    }
    int showHelp(EditField& field) override {
        ++helps;
        if (helpResult == 0) field.helpShown = true;
        return helpResult;
    }
};

cfld parsed(const std::string& spec) {
    cfld field;
    EXPECT_EQ(parseFieldSpec(field, spec, FieldWindow{24, 80}), 0) << spec;
    return field;
}

struct Edited {
    std::string text;
    int32_t exit = -1;
    int cursor = 0;
    int beeps = 0;
};

// Parses the field text, types the keys into the field and gives its text as the field shows it.
Edited editSpec(const std::string& spec, const std::string& initial, std::vector<int32_t> keys,
                uint32_t extraFlags = 0, bool selection = false) {
    cfld parsedField = parsed(spec);
    FormatField format(parsedField);
    EditField field;
    field.datalen = field.displayWidth = field.valueCapacity = parsedField.datalen;
    field.attrFlags = parsedField.attrFlags | extraFlags;
    field.format = &format;
    field.selection = selection;
    field.setText(initial);
    field.insert = insertModeFor(field.datalen, format.isDate());
    for (int32_t k : keys) addKeyCode(k);
    CountingView view;
    Edited result;
    EXPECT_EQ(fieldInput(field, view, 0, &result.exit), 0) << spec;
    result.text = field.data.substr(0, size_t(field.datalen));
    result.cursor = field.cursor;
    result.beeps = view.beeps;
    while (readKey(true) >= 0) {
    }
    return result;
}

struct MultiLineCase {
    const char* name;
    std::string initial;
    std::vector<int32_t> keys;
    std::string text;
    int32_t exit;
};

// Types each case's keys into a multi-line (ENTER_LF) field of 40
// characters, 10 columns wide, 3 rows a page, shown by a View.
template <class View>
void checkMultiLineCases(const std::vector<MultiLineCase>& cases) {
    for (const MultiLineCase& c : cases) {
        EditField field;
        field.datalen = field.displayWidth = field.valueCapacity = 40;
        field.columns = 10;
        field.pageLines = 3;
        field.attrFlags = FIELD_MULTI_LINE & 0x2000000;  // ENTER_LF
        field.insert = true;
        field.setText(c.initial);
        for (int32_t k : c.keys) addKeyCode(k);
        View view;
        int32_t exit = -1;
        ASSERT_EQ(fieldInput(field, view, 0, &exit), 0) << c.name;
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(exit, c.exit) << c.name;
        while (readKey(true) >= 0) {
        }
    }
}

std::vector<int32_t> typed(const std::string& text, std::vector<int32_t> tail = {LMK_ENTER}) {
    std::vector<int32_t> keys(text.begin(), text.end());
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
}

}  // namespace

// ---- format positions -------------------------------------------------------------

TEST_F(ClientFieldEditTest, FormatPositionsAndAcceptedCharacters) {
    struct Case {
        const char* spec;
        int offset;
        int typed;
        int stored;    // -1 refused
        bool literal;  // the offset is a literal
    } cases[] = {
        {"1,1,FMT(99-99)", 0, '5', '5', false},  {"1,1,FMT(99-99)", 0, 'a', -1, false},
        {"1,1,FMT(99-99)", 2, '5', -1, true},    {"1,1,FMT(99-99)", 0, ' ', ' ', false},
        {"1,1,FMT(AAA)", 1, 'q', 'Q', false},    {"1,1,FMT(AAA)", 1, '7', -1, false},
        {"1,1,FMT(GG)", 0, '7', '7', false},     {"1,1,FMT(GG)", 0, 'k', 'K', false},
        {"1,1,FMT(XX)", 0, '$', '$', false},     {"1,1,FMT(XX)", 0, 'z', 'Z', false},
        {"1,1,FMT(Y)", 0, 'y', 'Y', false},      {"1,1,FMT(Y)", 0, 'q', -1, false},
        {"1,1,FMT(y)", 0, 'n', 'n', false},      {"1,1,FMT(a)", 0, 'b', 'b', false},
        {"1,1,FMT(a)", 0, '1', -1, false},       {"1,1,FMT(g)", 0, '%', -1, false},
        {"1,1,FMT(#9)", 0, 'x', -1, false},      {"1,1,FMT(#9)", 0, '4', '4', false},  // "#" defers to the next
        {"1,1,FMT(9R9)", 1, 'x', -1, false},     {"1,1,FMT(9Pp9)", 1, '1', -1, true},
        {"1,1,FMT(99)", 2, '1', -1, false},      {"1,1,PIC(###.##)", 3, '1', -1, true},
        {"1,1,PIC(###.##)", 4, '1', '1', false}, {"1,1,PIC(##D##)", 2, '1', -1, true},
        {"1,1,DATE(M/D/Y)", 0, '1', '1', false}, {"1,1,DATE(M/D/Y)", 0, '4', -1, false},
        {"1,1,DATE(M/D/Y)", 1, '4', '4', false}, {"1,1,DATE(M/D/Y)", 2, '1', -1, true},
    };
    for (const Case& c : cases) {
        cfld field = parsed(c.spec);
        FormatField format(field);
        ASSERT_TRUE(format.formatted()) << c.spec;
        std::string text(size_t(field.datalen), ' ');
        EXPECT_EQ(format.literalAt(text, c.offset), c.literal) << c.spec << " at " << c.offset;
        if (!c.literal) {
            EXPECT_EQ(format.acceptChar(c.offset, c.typed), c.stored) << c.spec << " typing " << char(c.typed);
        }
    }
    // The literal a position shows: PIC "D" shows "-", "B" a blank.
    FormatField picture(parsed("1,1,PIC(#D#B#)"));
    EXPECT_EQ(picture.emptyText(5), " -   ");
    FormatField date(parsed("1,1,DATE(M/D/Y)"));
    EXPECT_EQ(date.emptyText(8), "  /  /  ");
}

TEST_F(ClientFieldEditTest, WhichFieldsAreFormatted) {
    EXPECT_FALSE(FormatField(parsed("1,1,C 10")).formatted());
    EXPECT_FALSE(FormatField(parsed("1,1,PIC(ZZ#.##)")).formatted());  // numeric pictures edit as numbers
    EXPECT_FALSE(FormatField(parsed("1,1,PIC($##)")).formatted());
    EXPECT_FALSE(FormatField(parsed("1,75,PIC(##.##)"), 78).formatted());  // beyond the window's width
    EXPECT_TRUE(FormatField(parsed("1,1,PIC(##.##)")).formatted());
    EXPECT_TRUE(FormatField(parsed("1,1,PIC(#####)")).formatted());
    EXPECT_FALSE(FormatField(parsed("1,1,PIC(#####)")).hasLiterals());
    // Case options convert what is accepted.
    EXPECT_EQ(FormatField(parsed("1,1,CU 5")).acceptChar(0, 'a'), 'A');
    EXPECT_EQ(FormatField(parsed("1,1,CL 5")).acceptChar(0, 'A'), 'a');
}

TEST_F(ClientFieldEditTest, DateFormatsAreNormalisedAndMeasured) {
    cfld field = parsed("1,1,DATE(m/d/y)");
    EXPECT_EQ(field.fieldData, "M/D/Y");
    EXPECT_EQ(field.datalen, 8);
    EXPECT_EQ(field.dataType, DATATYPE_NUMERIC);
    cfld bad;
    // The normaliser's error comes back negated.
    EXPECT_EQ(parseFieldSpec(bad, "1,1,DATE(" + std::string(250, 'Y') + ")", FieldWindow{24, 80}), -411);
}

// ---- editing formatted fields -------------------------------------------------------

TEST_F(ClientFieldEditTest, EditingFormattedFields) {
    struct Case {
        const char* name;
        const char* spec;
        std::string initial;
        std::vector<int32_t> keys;
        std::string text;
        int32_t exit;
        int beeps;
    } cases[] = {
        {"typing steps over the literal", "1,1,FMT(99-99)", "", typed("1234"), "12-34", 0, 0},
        {"a refused letter beeps", "1,1,FMT(99-99)", "", typed("1a2"), "12-  ", 0, 1},
        {"formatted fields type over even in insert mode", "1,1,FMT(99-99)", "12-34", typed("9"), "92-34", 0, 0},
        {"Insert does not toggle a formatted field", "1,1,FMT(99-99)", "12-34", {LMK_INSERT, '9', 13}, "92-34", 0, 0},
        {"Delete blanks the position", "1,1,FMT(99-99)", "12-34", {LMK_RIGHT, LMK_DELETE, 13}, "1 -34", 0, 0},
        {"Backspace steps back over the literal", "1,1,FMT(99-99)", "12-34",
         {LMK_RIGHT, LMK_RIGHT, LMK_BACKSPACE, 13}, "1 -34", 0, 0},
        {"Left steps back over the literal", "1,1,FMT(99-99)", "12-34",
         {LMK_RIGHT, LMK_RIGHT, LMK_LEFT, '7', 13}, "17-34", 0, 0},
        {"a mark blanks its typeable positions", "1,1,FMT(99-99)", "12-34",
         {LMK_RIGHT, LMK_SHIFT_RIGHT, LMK_SHIFT_RIGHT, LMK_SHIFT_RIGHT, '5', 13}, "15- 4", 0, 0},
        {"typing past the end of an ADVANCE field", "1,1,FMT(99-99),^ADVANCE", "", typed("1234", {}), "12-34",
         EXIT_ADVANCE, 0},
        {"a date's segment closes up on Delete", "1,1,DATE(M/D/Y)", "12/25/26", {LMK_DELETE, 13}, "2 /25/26", 0, 0},
        {"a date refuses a month above 1x", "1,1,DATE(M/D/Y)", "", typed("4"), "  /  /  ", 0, 1},
        {"a PIC field keeps its point", "1,1,PIC(###.##)", "", typed("12345"), "123.45", 0, 0},
        {"keypad minus blanks the rest", "1,1,FMT(99-99)", "12-34", {LMK_RIGHT, LMK_KEYPAD_MINUS}, "1 -  ",
         EXIT_KEYPAD_MINUS, 0},
    };
    for (const Case& c : cases) {
        g_client.fieldsConfig.switches[FCS_INSERT] = 3;  // insert mode where it applies
        Edited e = editSpec(c.spec, c.initial, c.keys);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.exit, c.exit) << c.name;
        EXPECT_EQ(e.beeps, c.beeps) << c.name;
    }
}

TEST_F(ClientFieldEditTest, PasteIntoAFormattedField) {
    cfld parsedField = parsed("1,1,FMT(99-99)");
    FormatField format(parsedField);
    EditField field;
    field.datalen = field.displayWidth = 5;
    field.format = &format;
    field.setText("");
    CountingView view;
    view.clipboard = "12-3x4";  // the literal matches, the letter is skipped
    addKeyCode(LMK_SHIFT_INSERT);
    addKeyCode(LMK_ENTER);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.data, "12-34");
}

// ---- selection, reporting and LABEL fields -------------------------------------------

TEST_F(ClientFieldEditTest, ExitCodesOfTheKindsOfInput) {
    struct Case {
        const char* name;
        const char* spec;
        bool selection;
        uint32_t flags;
        std::vector<int32_t> keys;
        int32_t exit;
    } cases[] = {
        {"selection: a letter picks", "1,1,C 10", true, 0, {'a'}, 353},
        {"selection: the blank does nothing", "1,1,C 10", true, 0, {' ', LMK_UP}, EXIT_SELECT_UP},
        {"selection: Down", "1,1,C 10", true, 0, {LMK_DOWN}, EXIT_SELECT_DOWN},
        {"selection: Backspace", "1,1,C 10", true, 0, {LMK_BACKSPACE}, EXIT_SELECT_LEFT},
        {"selection: Left at the start", "1,1,C 10", true, 0, {LMK_LEFT}, EXIT_SELECT_LEFT},
        {"selection: Right at the end", "1,1,C 10", true, 0, {LMK_END, LMK_RIGHT}, EXIT_SELECT_RIGHT},
        {"selection: a PIC field is typed into", "1,1,PIC(##)", true, 0, typed("1"), 0},
        {"help viewer: Backspace", "1,1,C 10", false, 0, {LMK_BACKSPACE}, EXIT_VIEWER_BACK},
        {"help viewer: Right", "1,1,C 10", false, 0, {LMK_RIGHT}, EXIT_VIEWER_FORWARD},
        {"LABEL: letters are dropped, Tab ends", "1,1,C 10,^LABEL", false, 0, {'a', 'b', LMK_TAB}, EXIT_TAB},
        {"LABEL: F3 ends", "1,1,C 10,^LABEL", false, 0, {0x0300}, 3},
        {"LABEL: Enter is an editing key", "1,1,C 10,^LABEL", false, 0, {LMK_ENTER}, 0},
        {"DATACHG: typing at the end", "1,1,C 10,^DATACHG", false, 0, {LMK_END, 'x'}, EXIT_KEYSTROKE_AT_END},
        {"KEYSTROKE: a change", "1,1,C 10,^KEYSTROKE", false, 0, {'x'}, EXIT_DATA_CHANGED},
        {"KEYSTROKE: a move", "1,1,C 10,^KEYSTROKE", false, 0, {LMK_END}, EXIT_KEYSTROKE},
        {"DATACHG: a change inside the text", "1,1,C 10,^DATACHG", false, 0, {LMK_DELETE}, EXIT_DATA_CHANGED},
        {"DATACHG: moves are not reported", "1,1,C 10,^DATACHG", false, 0, {LMK_RIGHT, LMK_ENTER}, 0},
    };
    for (const Case& c : cases) {
        s_sent.clear();
        cfld parsedField = parsed(c.spec);
        FormatField format(parsedField);
        EditField field;
        field.datalen = field.displayWidth = parsedField.datalen;
        field.attrFlags = parsedField.attrFlags | c.flags;
        field.format = &format;
        field.selection = c.selection;
        field.helpViewer = std::string(c.name).rfind("help viewer", 0) == 0;
        field.setText("ab");
        for (int32_t k : c.keys) addKeyCode(k);
        CountingView view;
        int32_t exit = -1;
        EXPECT_EQ(fieldInput(field, view, 0, &exit), 0) << c.name;
        EXPECT_EQ(exit, c.exit) << c.name;
        // Fields that report their keys send the key before they end.
        bool reports = exit == EXIT_KEYSTROKE_AT_END || exit == EXIT_KEYSTROKE || exit == EXIT_DATA_CHANGED;
        int sent = 0;
        for (const SentFrame& frame : s_sent)
            if (frame.id() == KEYSTROKE_VALUE_ASYNC) {
                ++sent;
                EXPECT_EQ(frame.args.intValue(0), c.keys.back()) << c.name;
            }
        EXPECT_EQ(sent, reports ? 1 : 0) << c.name;
        while (readKey(true) >= 0) {
        }
    }
}

TEST_F(ClientFieldEditTest, LabelKeyTable) {
    struct Case {
        int32_t key;
        int kind;
        int32_t exit;
    } cases[] = {{5, 2, 113},        {7, 2, 111},        {8, 2, 103},       {9, 2, 110},       {12, 2, 116},
                 {23, 2, 112},       {0xA300, 2, 104},   {0xE600, 2, 113},  {0xB100, 2, 201},  {0x0C00, 2, 12},
                 {13, 0, -1},        {25, 0, -1},        {0x6300, 0, -1},   {0xC800, 0, -1},   {'a', 1, -1},
                 {4, 1, -1},         {0xB200, 1, -1}};
    for (const Case& c : cases) {
        int32_t exit = -1;
        EXPECT_EQ(mapKeyToExitCode(c.key, &exit), c.kind) << c.key;
        if (c.kind == 2) {
            EXPECT_EQ(exit, c.exit) << c.key;
        }
    }
}

TEST_F(ClientFieldEditTest, HelpKeyShowsTheHelpThenEnds) {
    EditField field;
    field.datalen = field.displayWidth = 5;
    field.setText("");
    FieldHelp help;
    help.level = '9';
    help.text = "text";
    field.help = &help;
    CountingView view;
    view.helpResult = 0;
    addKeyCode(LMK_CTRL_Y);
    addKeyCode(LMK_CTRL_Y);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(view.helps, 1);  // the first press shows it, the second ends the field
    EXPECT_EQ(exit, EXIT_HELP);
    // A help whose level is within the user level is shown on entry.
    g_client.fieldsConfig.values[FCV_USERLEVEL] = '2';
    help.level = '2';
    field.helpShown = false;
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(view.helps, 2);
    // An error of the help window ends the field with it.
    field.helpShown = false;
    view.helpResult = 883;
    EXPECT_EQ(fieldInput(field, view, 0, &exit), 883);
}

// ---- insert mode and the status line ------------------------------------------------

TEST_F(ClientFieldEditTest, InsertModeIsShownInTheStatusLine) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.switches[FCS_INSERT] = 2;                // configured: overwrite
    c.switches[FCS_INSERT_PERSISTENCE] = 2;    // remembered for the connection
    c.attributes[FCA_SCREEN_S].flags = 0x17;
    c.attributes[FCA_SCREEN_R].flags = 0x4F;
    Edited e = editSpec("1,1,C 10", "", {LMK_ENTER});
    EXPECT_EQ(statusLine().texts[STATUS_INSERT_FIELD], "OVER");
    EXPECT_EQ(statusLine().attributes[STATUS_INSERT_FIELD].flags, 0x17u);  // the default mode
    e = editSpec("1,1,C 10", "ab", {LMK_INSERT, 'x', LMK_ENTER});
    EXPECT_EQ(e.text.substr(0, 3), "xab");
    EXPECT_EQ(statusLine().texts[STATUS_INSERT_FIELD], "INSERT");
    EXPECT_EQ(statusLine().attributes[STATUS_INSERT_FIELD].flags, 0x4Fu);  // not the default
    // The next field of the same class starts in the mode the Insert key chose.
    e = editSpec("1,1,C 10", "ab", {'x', LMK_ENTER});
    EXPECT_EQ(e.text.substr(0, 3), "xab");
    // A formatted field always starts typing over.
    editSpec("1,1,FMT(99)", "", {LMK_ENTER});
    EXPECT_EQ(statusLine().texts[STATUS_INSERT_FIELD], "OVER");
}

TEST_F(ClientFieldEditTest, SetCurrentInsertModeAppliesTheConfiguredMode) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.switches[FCS_INSERT_PERSISTENCE] = 2;
    c.switches[FCS_INSERT] = 2;
    editSpec("1,1,C 20", "", {LMK_INSERT, LMK_ENTER});  // the user chose insert
    EXPECT_TRUE(insertModeFor(20, false));
    c.switches[FCS_INSERT] = 2;  // CONFIG INSERT OFF at run time
    deliver(SET_CURRENT_INSERT_MODE_ASYNC, {});
    EXPECT_FALSE(insertModeFor(20, false));
    c.switches[FCS_INSERT] = 3;
    deliver(SET_CURRENT_INSERT_MODE_ASYNC, {});
    EXPECT_TRUE(insertModeFor(20, false));
}

TEST_F(ClientFieldEditTest, PersistentInsertModesAreSavedInTheSettings) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.switches[FCS_INSERT_PERSISTENCE] = 0;  // PERSISTENT
    c.switches[FCS_INSERT] = 2;
    EXPECT_FALSE(insertModeFor(20, false));
    editSpec("1,1,C 20", "", {LMK_INSERT, LMK_ENTER});
    int shortMode = 0, longMode = 0;
    insertModesSetting(true, shortMode, longMode, c.values[FCV_WSID]);
    EXPECT_EQ(longMode, 3);
    resetInsertModes();  // a new connection reads them back
    EXPECT_TRUE(insertModeFor(20, false));
    c.switches[FCS_INSERT_PERSISTENCE] = 1;  // NON_PERSISTENT ignores them
    EXPECT_FALSE(insertModeFor(20, false));
}

TEST_F(ClientFieldEditTest, TheCursorCellIsShownWhenAsked) {
    g_client.fieldsConfig.values[FCV_STATUSLINE_ROWCOL] = 1;
    EditField field;
    field.datalen = field.displayWidth = 10;
    field.columns = 80;
    field.screenRow = 4;
    field.screenColumn = 6;
    field.setText("abc");
    addKeyCode(LMK_END);
    addKeyCode(LMK_ENTER);
    CountingView view;
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(statusLine().texts[STATUS_CURSOR_FIELD], " 5:10");
}

// ---- named attributes and colours ------------------------------------------------------

TEST_F(ClientFieldEditTest, NamedColoursAndAttributes) {
    deliver(CONFIG_COLOR_ASYNC, {remoteText("Brand"), remoteInt(0xFF8000)});
    cfld f;
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,/[brand]:[BRAND]", FieldWindow{24, 80}), 0);
    EXPECT_EQ(f.attribute.foreground, 0xFF8000);
    EXPECT_EQ(f.attribute.background, 0xFF8000);
    EXPECT_EQ(f.attribute.flags & 0x300000, 0x300000u);
    EXPECT_EQ(parseFieldSpec(f, "1,1,C 5,/[other]", FieldWindow{24, 80}), 812);
    deliver(CONFIG_COLOR_ASYNC, {remoteText("brand"), remoteInt(0x123456)});  // replaces, any case
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,/#00FF00:[Brand]", FieldWindow{24, 80}), 0);
    EXPECT_EQ(f.attribute.foreground, 0x00FF00);
    EXPECT_EQ(f.attribute.background, 0x123456);

    ScreenAttribute mono, colour;
    mono.flags = 0x70;
    colour.flags = 0x1E;
    auto monoBlock = serializeRecord(mono);
    auto colourBlock = serializeRecord(colour);
    deliver(CONFIG_ATTRIBUTE_CALL, {remoteText("warn"), remoteBuffer(monoBlock.get()),
                                    remoteBuffer(colourBlock.get()), remoteText("")});
    EXPECT_EQ(lastSent().id(), CONFIG_ATTRIBUTE_RET);
    FieldWindow window{24, 80};
    window.attribute.flags = 0x07;
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,[Warn]", window), 0);
    EXPECT_EQ(f.attribute.flags & 0xFF, 0x1Eu);
    g_client.fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG] = 'N';  // monochrome takes the other form
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,[warn]", window), 0);
    EXPECT_EQ(f.attribute.flags & 0xFF, 0x70u);
    g_client.fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG] = 0;
    // ATTRIBUTE_CLEAR forgets them: the name gives the window's attribute.
    deliver(ATTRIBUTE_CLEAR_ASYNC, {});
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,[warn]", window), 0);
    EXPECT_EQ(f.attribute.flags & 0xFF, 0x07u);
    // A field that gives no attribute takes the window's.
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5", window), 0);
    EXPECT_EQ(f.attribute.flags, 0x07u);
}

TEST_F(ClientFieldEditTest, InactiveAttributesTakeTheInactiveColours) {
    ScreenAttribute colour;
    colour.flags = 0x1E;
    configAttribute("inactive_text", colour, colour);
    ScreenAttribute found;
    ASSERT_TRUE(findNamedAttribute("INACTIVE_TEXT", found));
    EXPECT_EQ(uint32_t(found.foreground), clientColour(16));
    EXPECT_EQ(uint32_t(found.background), clientColour(17));
    configAttribute("normal", colour, colour);
    ASSERT_TRUE(findNamedAttribute("normal", found));
    EXPECT_EQ(found.foreground, 0);
}

TEST_F(ClientFieldEditTest, AttributeLettersMergeTheConfiguredAttributes) {
    FieldsConfig& c = g_client.fieldsConfig;
    c.attributes[FCA_SCREEN_R].flags = 0x70;
    c.attributes[FCA_SCREEN_H].flags = 0x08;
    cfld f;
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,RH", FieldWindow{24, 80}), 0);
    EXPECT_EQ(f.attribute.flags & 0xFF, 0x78u);
    // A colour part replaces the colour bits it finds.
    f = cfld();
    ASSERT_EQ(parseFieldSpec(f, "1,1,C 5,R/R:B", FieldWindow{24, 80}), 0);
    EXPECT_EQ(f.attribute.flags & 0xFF, 0x14u);
}

// ---- multi-line fields and fields that serve a list ------------------------------------

TEST_F(ClientFieldEditTest, MultiLineFields) {
    const std::vector<MultiLineCase> cases = {
        {"Enter types a line feed", "ab", {LMK_END, LMK_ENTER, 'c', 0x0100}, "ab\nc", 1},
        {"Tab types a tab", "", {'a', LMK_TAB, 'b', 0x0100}, "a\tb", 1},
        {"Shift+Tab is ignored", "ab", {LMK_SHIFT_TAB, 0x0100}, "ab", 1},
        {"Up and Down keep the column", "abc\ndef", {LMK_RIGHT, LMK_RIGHT, LMK_DOWN, 'X', LMK_UP, 'Y', 0x0100},
         "abcY\ndeXf", 1},
        {"a short line takes the cursor to its end", "abcdef\nx\nabc", {LMK_END, LMK_DOWN, 'Z', 0x0100},
         "abcdef\nxZ\nabc", 1},
        {"Up on the first line ends", "ab\ncd", {LMK_UP}, "ab\ncd", EXIT_UP},
        {"Down on the last line ends", "ab\ncd", {LMK_DOWN, LMK_DOWN}, "ab\ncd", EXIT_DOWN},
        {"Home and End work on the line", "ab\ncdef", {LMK_DOWN, LMK_END, 'X', LMK_HOME, 'Y', 0x0100},
         "ab\nYcdefX", 1},
        {"Ctrl+Home goes to the start", "ab\ncd", {LMK_DOWN, LMK_CTRL_HOME, 'X', 0x0100}, "Xab\ncd", 1},
        {"Page Down moves a page, the wheel a line", "1\n2\n3\n4\n5", {LMK_PAGE_DOWN, 'X', LMK_WHEEL_FORWARD, 'Y', 0x0100},
         "1\n2\n3Y\nX4\n5", 1},
        {"Ctrl+Page Down still ends", "ab", {LMK_CTRL_PAGE_DOWN}, "ab", EXIT_PAGE_DOWN},
    };
    checkMultiLineCases<CountingView>(cases);
    // Paste takes every line, without carriage returns.
    EditField field;
    field.datalen = field.displayWidth = 40;
    field.attrFlags = 0x4000000;  // ENTER_CRLF
    field.insert = true;
    field.setText("");
    CountingView view;
    view.clipboard = "one\r\ntwo\r\n";
    addKeyCode(LMK_SHIFT_INSERT);
    addKeyCode(0x0100);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.text(), "one\ntwo\n");
}

TEST_F(ClientFieldEditTest, OverwritingAMultiLineTextKeepsItsLineBreaks) {
    struct Case {
        const char* name;
        std::string initial;
        int datalen;
        bool crlf;
        std::vector<int32_t> keys;
        std::string text;
        int beeps;
    } cases[] = {
        {"typing over the end of a line goes in before its break", "one\ntwo", 40, false,
         {'A', 'B', 'C', 'D', 'E', 0x0100}, "ABCDE\ntwo", 0},
        {"on the break itself the character goes in", "ab\ncd", 40, false, {LMK_RIGHT, LMK_RIGHT, 'X', 0x0100},
         "abX\ncd", 0},
        {"the next line is typed over as usual", "ab\ncd", 40, false, {LMK_DOWN, LMK_HOME, 'X', 0x0100}, "ab\nXd", 0},
        {"what goes in before a break needs room", "ab\ncd", 6, false, {'W', 'X', 'Y', 'Z', 0x0100}, "WXY\ncd", 1},
        {"past the used text the field's length counts", "ab", 4, false, {LMK_END, 'x', 'y', 'z', 0x0100}, "abxy", 1},
        {"CR LF line ends take two characters' room", "ab", 6, true, {LMK_END, LMK_ENTER, 'c', 'd', 'e', 0x0100},
         "ab\ncd", 1},
        {"line feed line ends take one", "ab", 6, false, {LMK_END, LMK_ENTER, 'c', 'd', 'e', 0x0100}, "ab\ncde", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditField field;
        field.datalen = field.displayWidth = field.valueCapacity = c.datalen;
        field.attrFlags = c.crlf ? 0x4000000 : 0x2000000;
        field.crlfLines = c.crlf;
        field.insert = false;  // overwrite; Enter always inserts its line feed
        field.setText(c.initial);
        for (int32_t k : c.keys) addKeyCode(k);
        CountingView view;
        int32_t exit = -1;
        ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(view.beeps, c.beeps);
        EXPECT_EQ(exit, 1);
        while (readKey(true) >= 0) {
        }
    }
}

TEST_F(ClientFieldEditTest, SearchAndFilterFieldsNeedTheirList) {
    for (uint32_t type : {FIELD_TYPE_SEARCH, FIELD_TYPE_FILTER}) {
        EditField field;
        field.datalen = field.displayWidth = 10;
        field.typeFlags = type;
        field.setText("");
        CountingView view;
        addKeyCode(LMK_INSERT);  // a key that changes no text starts no search
        addKeyCode('a');
        int32_t exit = -1;
        EXPECT_EQ(fieldInput(field, view, 0, &exit), FIELD_NO_LIST_SERVED);
        EXPECT_EQ(exit, 0);
        EXPECT_EQ(field.text(), "a");
        while (readKey(true) >= 0) {
        }
    }
}

// ---- entering fields and pasting across them ---------------------------------------------

TEST_F(ClientFieldEditTest, PastingLinesIntoTheFollowingFields) {
    cfld dateSpec = parsed("1,1,DATE(M/D/Y)"), fmtSpec = parsed("1,1,FMT(99-99)");
    FormatField dateFormat(dateSpec), fmtFormat(fmtSpec);
    EditField first, locked, date, code, last;
    for (EditField* f : {&first, &locked, &date, &code, &last}) {
        f->datalen = f->displayWidth = 12;
        f->setText("old");
    }
    date.datalen = date.displayWidth = 8;
    date.format = &dateFormat;
    date.setText("");
    code.datalen = code.displayWidth = 5;
    code.format = &fmtFormat;
    code.setText("");
    std::vector<PasteTarget> fields = {{&first, false}, {&locked, true}, {&date, false}, {&code, false}, {&last, false}};
    EXPECT_EQ(pasteIntoFields(fields, 0, "a\tb\r\n12/25/26\r\n1234\r\n"), 3);
    EXPECT_EQ(first.text(), "a      b");  // the tab reaches column 7
    EXPECT_EQ(locked.text(), "old");      // protected fields are skipped
    EXPECT_EQ(date.data, "12/25/26");
    EXPECT_EQ(code.data, "12-34");
    EXPECT_EQ(last.text(), "old");        // the clipboard ran out
    EXPECT_NE(first.attrFlags & FIELD_CHANGED, 0u);
}

TEST_F(ClientFieldEditTest, PastingAWholeDate) {
    cfld spec = parsed("1,1,DATE(M/D/Y)");
    FormatField format(spec);
    EditField field;
    field.datalen = field.displayWidth = 8;
    field.format = &format;
    field.setText("");
    CountingView view;
    view.clipboard = "3/4/26";  // read as a date, shown in the field's format
    addKeyCode(LMK_SHIFT_INSERT);
    addKeyCode(LMK_ENTER);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.data, "03/04/26");
}

TEST_F(ClientFieldEditTest, EnteringAField) {
    g_client.fieldsConfig.switches[FCS_DATAHILITE] = 1;  // behind the text, marked
    EditField field;
    field.datalen = field.displayWidth = 10;
    field.setText("abc");
    setStatusLineField(0, ScreenAttribute(), "INPUT");
    addKeyCode('x');  // replaces the marked text
    addKeyCode(LMK_ENTER);
    CountingView view;
    int32_t exit = -1;
    ASSERT_EQ(runFieldInput(field, view, -1, 0, true, &exit), 0);
    EXPECT_EQ(field.text(), "x");
    EXPECT_EQ(statusLine().texts[0], "INPUT");
    // A given cursor wins; selection mode starts at 0.
    field.setText("abc");
    addKeyCode('Z');
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(runFieldInput(field, view, 1, 0, true, &exit), 0);
    EXPECT_EQ(field.text(), "aZc");
    field.selection = true;
    addKeyCode(LMK_LEFT);
    ASSERT_EQ(runFieldInput(field, view, 2, 0, true, &exit), 0);
    EXPECT_EQ(exit, EXIT_SELECT_LEFT);
}

TEST_F(ClientFieldEditTest, NamedAttributesHoldTheirFonts) {
    FontFlags first = parseFontSpec("ARIAL:SWISS");
    FontFlags second = parseFontSpec("COURIER:MODERN");
    ASSERT_NE(first.fontId, 0);
    ScreenAttribute attribute;
    attribute.fontFlags = first;
    configAttribute("title", attribute, attribute);
    EXPECT_NE(getFontName(first.fontId), "");
    attribute.fontFlags = second;
    configAttribute("TITLE", attribute, attribute);  // the old font is released
    EXPECT_EQ(getFontName(first.fontId), "");
    EXPECT_NE(getFontName(second.fontId), "");
    clearAttributes();
    EXPECT_EQ(getFontName(second.fontId), "");
}

TEST_F(ClientFieldEditTest, NumericFormattedFieldsTryTheirValueWhileTyped) {
    // The value layer refuses a "7" as unreadable and stops at a "0" with 58.
    class ValueView final : public FieldView {
    public:
        int beeps = 0, commits = 0;
        std::vector<std::string> tried;
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        void beep() override { ++beeps; }
        int tryValue(const EditField& trial) override {
            tried.push_back(trial.data);
            if (trial.data.find('7') != std::string::npos) return 2;
            if (trial.data.find('0') != std::string::npos) return 58;
            return 0;
        }
        void commitValue(EditField&) override { ++commits; }
    };
    cfld spec = parsed("1,1,#FMT(99.99)");
    FormatField format(spec);
    EditField field;
    field.datalen = field.displayWidth = 5;
    field.format = &format;
    field.numeric = true;
    field.setText("");
    ValueView view;
    for (int32_t k : {int32_t('1'), int32_t('7'), int32_t('2'), int32_t('0')}) addKeyCode(k);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(view.tried.front(), "1 .  ");  // the character in place, the literal kept
    EXPECT_EQ(field.data, "12.  ");         // "7" dropped, "0" not taken
    EXPECT_EQ(view.beeps, 2);
    EXPECT_EQ(view.commits, 1);
    EXPECT_EQ(exit, 58);
}

TEST_F(ClientFieldEditTest, KeyValuesThatAreNotTheExitCode) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool hotKeyOnEnter;
        std::vector<int32_t> keys;
        int32_t exit, keyValue;
    } cases[] = {
        {"Enter", 0, false, {LMK_ENTER}, 0, 0},
        {"Enter gives the hot key with switch 22", 0, true, {LMK_ENTER}, 0, 7},
        {"a double click gives the hot key", 0, false, {LMK_LEFT_DOUBLE_CLICK}, EXIT_DOUBLE_CLICK, 7},
        {"ADVANCE", FIELD_ADVANCE, false, {'a', 'b', 'c'}, EXIT_ADVANCE, EXIT_ADVANCE},
        {"ADVANCE with CHGEXIT", FIELD_ADVANCE | FIELD_CHANGE_EXIT, false, {'a', 'b', 'c'}, 0, EXIT_ADVANCE},
        {"F4", 0, false, {0x0400}, 4, 4},
    };
    for (const Case& c : cases) {
        g_client.fieldsConfig.switches[FCS_OPTION_48] = c.hotKeyOnEnter ? 1 : 0;
        EditField field;
        field.datalen = field.displayWidth = 3;
        field.attrFlags = c.flags;
        field.hotKey = 7;
        field.setText("");
        for (int32_t k : c.keys) addKeyCode(k);
        CountingView view;
        int32_t exit = -1;
        ASSERT_EQ(fieldInput(field, view, 0, &exit), 0) << c.name;
        EXPECT_EQ(exit, c.exit) << c.name;
        EXPECT_EQ(field.keyValue, c.keyValue) << c.name;
    }
}

TEST_F(ClientFieldEditTest, AMultiLineFieldMovesOverTheLinesItsControlShows) {
    // The control shows rows of 4 characters: a longer line wraps.
    class WrappingView final : public FieldView {
    public:
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        int displayedLineOffset(const EditField& field, int from, int lines) override {
            std::vector<int> starts{0};  // the first offset of each displayed row
            for (int at = 0, column = 0; at < field.used; ++at) {
                if (field.data[size_t(at)] == '\n') {
                    starts.push_back(at + 1), column = 0;
                    continue;
                }
                if (column == 4) starts.push_back(at), column = 0;
                ++column;
            }
            const int rows = int(starts.size());
            int row = 0;
            while (row + 1 < rows && starts[size_t(row + 1)] <= from) ++row;
            const int target = std::clamp(row + lines, 0, rows - 1);
            if (target == row) return from;
            // A row ends before the next row's start (on its line break), the last at the text's end.
            const int end = target + 1 < rows ? starts[size_t(target + 1)] - 1 : field.used;
            return std::min(starts[size_t(target)] + from - starts[size_t(row)], end);
        }
    };
    const std::vector<MultiLineCase> cases = {
        {"Down goes into the wrapped part of a line", "abcdefgh", {LMK_RIGHT, LMK_DOWN, 'X', 0x0100}, "abcdeXfgh", 1},
        {"Up comes back from it, cut to the row", "abcdefgh", {LMK_END, LMK_UP, 'X', 0x0100}, "abcXdefgh", 1},
        {"Up on the first displayed row ends", "abcdefgh", {LMK_UP, 0x0100}, "abcdefgh", EXIT_UP},
        {"Down on the last displayed row ends", "abcdefgh", {LMK_DOWN, LMK_DOWN, 0x0100}, "abcdefgh", EXIT_DOWN},
        {"Page Up goes as far as there are rows", "ab\ncdefghij", {LMK_CTRL_END, LMK_PAGE_UP, 'X', 0x0100}, "abX\ncdefghij", 1},
        {"Page Down moves and does not end", "abcdefgh", {LMK_PAGE_DOWN, LMK_PAGE_DOWN, 'X', 0x0100}, "abcdXefgh", 1},
        {"Shift+Down marks to the row below", "abcdefgh", {LMK_SHIFT_DOWN, 'X', 0x0100}, "Xefgh", 1},
    };
    checkMultiLineCases<WrappingView>(cases);
}

TEST_F(ClientFieldEditTest, ANativeControlSeesEveryKeyFirst) {
    // The control drops "x", ends the field on F9 with its own code, and
    // gives its value when the mouse button is released over it.
    class ControlView final : public FieldView {
    public:
        std::vector<int32_t> seen;
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        KeyCheck checkKey(EditField&, int32_t key, int32_t* exit) override {
            seen.push_back(key);
            if (key == 'x') return KEY_CONSUMED;
            if (key == 0x0900) {
                *exit = 209;
                return KEY_ENDS_FIELD;
            }
            return KEY_PASSED;
        }
        void readControlValue(EditField& field) override { field.setText("picked"); }
    };
    EditField field;
    field.datalen = field.displayWidth = 10;
    field.setText("");
    field.insert = true;
    ControlView view;
    for (int32_t k : {int32_t('a'), int32_t('x'), int32_t('b'), int32_t(0x0900)}) addKeyCode(k);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.text(), "ab");
    EXPECT_EQ(exit, 209);
    EXPECT_EQ(view.seen.size(), 4u);
    addKeyCode(LMK_BUTTON_RELEASED);
    addKeyCode(LMK_ENTER);
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.text(), "picked");
}

TEST_F(ClientFieldEditTest, AltDownInADateFieldOffersThePicker) {
    class PickerView final : public FieldView {
    public:
        bool hasPicker = true;
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        bool pickDate(EditField& field) override {
            if (hasPicker) field.setText("07/04/26");
            return hasPicker;
        }
    };
    cfld spec = parsed("1,1,DATE(M/D/Y)");
    FormatField format(spec);
    EditField field;
    field.datalen = field.displayWidth = 8;
    field.format = &format;
    field.setText("");
    PickerView view;
    addKeyCode(LMK_ALT_DOWN);
    addKeyCode(LMK_ENTER);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.data, "07/04/26");
    EXPECT_EQ(exit, 0);
    view.hasPicker = false;  // without a picker Alt+Down moves on as Down
    addKeyCode(LMK_ALT_DOWN);
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(exit, EXIT_DOWN);
}

TEST_F(ClientFieldEditTest, EnteringADateFieldMayOpenThePicker) {
    class PickerView final : public FieldView {
    public:
        int picks = 0;
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        bool pickDate(EditField& field) override {
            ++picks;
            field.setText("01/02/26");
            return true;
        }
    };
    cfld spec = parsed("1,1,DATE(M/D/Y)");
    FormatField format(spec);
    struct Case {
        const char* name;
        int dateSwitch;
        uint32_t flags;
        std::string initial;
        int picks;
    } cases[] = {
        {"an empty date opens it", 0, 0, "", 1},
        {"a date that is set does not", 0, 0, "12/25/26", 0},
        {"switch 38 at 1 always", 1, 0, "12/25/26", 1},
        {"switch 38 at 2 only with DATE_PICKER", 2, 0, "", 0},
        {"DATE_PICKER", 2, FIELD_DATE_PICKER, "12/25/26", 1},
    };
    for (const Case& c : cases) {
        g_client.fieldsConfig.switches[FCS_DATE] = uint8_t(c.dateSwitch);
        EditField field;
        field.datalen = field.displayWidth = 8;
        field.format = &format;
        field.attrFlags = c.flags;
        field.setText(c.initial);
        PickerView view;
        addKeyCode(LMK_ENTER);
        int32_t exit = -1;
        ASSERT_EQ(runFieldInput(field, view, -1, 0, false, &exit), 0) << c.name;
        EXPECT_EQ(view.picks, c.picks) << c.name;
    }
}

TEST_F(ClientFieldEditTest, AComboCompletesTextTypedAtTheEnd) {
    class ComboView final : public FieldView {
    public:
        std::vector<std::string> asked;
        void show(const EditField&) override {}
        bool grow(EditField&) override { return false; }
        void completeText(EditField& field) override {
            asked.push_back(field.text());
            if (field.text() == "Ba") {
                field.setText("Banana");
                field.cursor = 2;
            }
        }
    };
    EditField field;
    field.datalen = field.displayWidth = 10;
    field.insert = true;
    field.setText("");
    ComboView view;
    for (int32_t k : {int32_t('B'), int32_t('a'), int32_t(LMK_ENTER)}) addKeyCode(k);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(field.text(), "Banana");
    EXPECT_EQ(view.asked, (std::vector<std::string>{"B", "Ba", "Banana"}));  // typing at the end, then the end
}

// ---- numbers typed into PIC fields --------------------------------------------------

TEST_F(ClientFieldEditTest, PictureFieldsRefuseWhatANumberCannotHold) {
    struct Case {
        const char* name;
        const char* spec;
        std::vector<int32_t> keys;
        std::string text;
        int beeps;
    } cases[] = {
        {"a letter in a formatted picture", "1,1,PIC(###.##)", typed("1a2"), "12 .  ", 1},
        {"a letter in a picture edited as a number", "1,1,PIC(ZZ#.##)", typed("1x2"), "12    ", 1},
        {"a byte above 127", "1,1,PIC(ZZ#.##)", {'4', 0xE9, '5', LMK_ENTER}, "45    ", 1},
        {"signs, point and blanks go in", "1,1,PIC(ZZZZ#.##-)", typed("-1 .5"), "-1 .5    ", 0},
        {"the picture's CR takes its letters", "1,1,PIC(ZZ#.##CR)", typed("5cr"), "5cr     ", 0},
        {"another letter still not", "1,1,PIC(ZZ#.##CR)", typed("5q"), "5       ", 1},
        {"a picture's own sign", "1,1,PIC($$#.##)", typed("$1%"), "$1    ", 1},
    };
    for (const Case& c : cases) {
        g_client.fieldsConfig.switches[FCS_INSERT] = 3;
        Edited e = editSpec(c.spec, "", c.keys);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.beeps, c.beeps) << c.name;
    }
    // What is left in a field reads as unreadable when it holds a letter the picture does not show.
    double n = 0;
    EXPECT_FALSE(parseNumberText(FORM_PIC, 2, "1a2.50", "###.##", &n));
    EXPECT_FALSE(parseNumberText(FORM_PIC, 2, " 12.5x", "ZZ#.##", &n));
    ASSERT_TRUE(parseNumberText(FORM_PIC, 2, " 12.50CR", "ZZ#.##CR", &n));
    EXPECT_DOUBLE_EQ(n, -12.5);
    ASSERT_TRUE(parseNumberText(FORM_PIC, 2, "$12.50", "$$#.##", &n));
    EXPECT_DOUBLE_EQ(n, 12.5);
}

// ---- selection by hot-key letters ---------------------------------------------------

TEST_F(ClientFieldEditTest, HotKeyLettersPickTheFieldTheyLead) {
    const std::vector<HotKeyCandidate> fields = {
        {"Open", true},     {"Save", true},     {"Print", true},    {"open", true},
        {"A Sort", true},   {"2nd Copy", true}, {"Salvage", false}, {"Mid-year", true},
    };
    struct Case {
        int character, current, found;
    } cases[] = {
        {'s', 0, 1},   // the first after the current one
        {'s', 1, 1},   // "A Sort" leads with A, "Salvage" is protected: back round to "Save"
        {'o', 2, 0},   // "open" has no capital O
        {'O', 0, 0},   // at the current field itself when nothing follows
        {'2', 0, 5},   // a digit: the first digit
        {'n', 0, -1},  // "2nd": the n stands after the first digit, not a capital
        {'a', 3, 4},   {'-', 0, 7}, {'x', 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hotKeyField(fields, c.current, c.character), c.found)
            << char(c.character) << " from " << c.current;
}

// ---- the front end's date picker ----------------------------------------------------

namespace {
double s_askedDay = -1;
double s_pickedDay = 0;
double pickForTest(const std::string&, double value) {
    s_askedDay = value;
    return s_pickedDay;
}
}  // namespace

TEST_F(ClientFieldEditTest, EnteringADateFieldRunsTheFrontEndsPicker) {
    cfld spec = parsed("1,1,DATE(M/D/Y)");
    FormatField format(spec);
    double christmas = 0, newYear = 0;
    ASSERT_EQ(dateTextToDays("12/25/26", "M/D/Y", &christmas), 0);
    ASSERT_EQ(dateTextToDays("01/01/27", "M/D/Y", &newYear), 0);
    struct RunnerGuard {
        RunnerGuard() { setDatePickerRunner(pickForTest); }
        ~RunnerGuard() { setDatePickerRunner(nullptr); }
    } runner;
    struct Case {
        const char* name;
        std::string initial;
        double picked;
        double asked;  // -1: the picker is not asked
        std::string text;
        bool unattended;
        bool changed;
    } cases[] = {
        {"an empty date asks from today", "", newYear, 0, "01/01/27", false, true},
        {"a set date asks from its day", "12/25/26", newYear, christmas, "01/01/27", false, true},
        {"closed without a choice: the date stays", "12/25/26", 0, christmas, "12/25/26", false, false},
        {"unattended no picker waits for a user", "12/25/26", newYear, -1, "12/25/26", true, false},
    };
    for (const Case& c : cases) {
        g_client.fieldsConfig.switches[FCS_DATE] = 1;  // always
        g_client.fieldsConfig.switches[FCS_UNATTENDED] = c.unattended ? 1 : 0;
        s_askedDay = -1;
        s_pickedDay = c.picked;
        EditField field;
        field.datalen = field.displayWidth = 8;
        field.format = &format;
        field.setText(c.initial);
        CountingView view;
        addKeyCode(LMK_ENTER);
        int32_t exit = -1;
        ASSERT_EQ(runFieldInput(field, view, -1, 0, true, &exit), 0) << c.name;
        EXPECT_DOUBLE_EQ(s_askedDay, c.asked) << c.name;
        EXPECT_EQ(field.data, c.text) << c.name;
        EXPECT_EQ((field.attrFlags & FIELD_CHANGED) != 0, c.changed) << c.name;
    }
}
