// Field help: the help specifications of a request, where the help window
// goes beside its field, and the window on the character screen.
#include "client_fixture.h"

#include "fieldhelp.h"
#include "fieldview.h"
#include "keyboard.h"
#include "screen.h"
#include "termport.h"
#include "textwin.h"

using namespace clienttest;
using namespace lmclient;

namespace {

class ClientFieldHelpTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        g_terminalPort = &m_terminal;
        resetScreenDefaults();
        newScreenChain(7);
        MainWindowRequestView request;
        setupMainWindow(nullptr, request);
    }
    void TearDown() override {
        closeFieldHelp();
        g_terminalPort = nullptr;
        ClientCoreTest::TearDown();
    }
    std::string row(int r) { return currentScreenChain()->textWin->copyRow(r, 0, 80); }
    TerminalPort m_terminal;
};

FieldHelp help(char placement, const std::string& text, char align = 0) {
    FieldHelp h;
    h.placement = placement;
    h.align = align;
    h.text = text;
    return h;
}

}  // namespace

TEST_F(ClientFieldHelpTest, HelpSpecifications) {
    std::vector<std::optional<FieldHelp>> helps;
    ASSERT_EQ(parseFieldHelp({"1A/first/2R|second\\nline|", "", "x&1;3B<:third:"}, helps), 0);
    ASSERT_EQ(helps.size(), 6u);
    EXPECT_EQ(helps[0]->level, '1');
    EXPECT_EQ(helps[0]->placement, 'A');
    EXPECT_EQ(helps[0]->text, "first");
    EXPECT_EQ(helps[1]->placement, 'R');
    EXPECT_EQ(helps[1]->lines(), (std::vector<std::string>{"second", "line"}));
    EXPECT_FALSE(helps[2].has_value());  // an empty text counts for one field
    EXPECT_FALSE(helps[3].has_value());  // X: no help
    EXPECT_EQ(helps[4]->text, "first");  // &1; reuses field 1's
    EXPECT_EQ(helps[5]->align, '<');
    EXPECT_EQ(help('A', "Fish & Chips").tooltipText(), "Fish && Chips");
    ASSERT_EQ(parseFieldHelp({"2 12/in the window/"}, helps), 881);  // the placement must follow the level
    ASSERT_EQ(parseFieldHelp({"212/in the window/"}, helps), 0);
    EXPECT_EQ(helps[0]->placement, 0);
    EXPECT_EQ(helps[0]->window, 12);

    struct Case {
        const char* text;
        int error;
    } faults[] = {
        {"5A/x/", 880}, {"A/x/", 880},  {"1Q/x/", 881}, {"1", 881},    {"1AZx", 882},
        {"1A/x", 882},  {"&0;", 884},   {"&3;", 884},   {"&1", 884},
    };
    for (const Case& c : faults) EXPECT_EQ(parseFieldHelp({c.text}, helps), c.error) << c.text;
}

TEST_F(ClientFieldHelpTest, PlacementTriesTheOtherSidesInOrder) {
    struct Case {
        const char* name;
        FieldHelp help;
        int row, column, width;
        int top, left;  // of the outer rectangle, border included
    } cases[] = {
        {"above, centred", help('A', "abcd"), 10, 20, 10, 7, 22},
        {"above, at the field's start", help('A', "abcd", '<'), 10, 20, 10, 7, 20},
        {"above, at the field's end", help('A', "abcd", '>'), 10, 20, 10, 7, 24},
        {"below", help('B', "abcd"), 10, 20, 10, 11, 22},
        {"right, rows centred", help('R', "abcd"), 10, 20, 10, 9, 30},
        {"left", help('L', "abcd"), 10, 20, 10, 9, 14},
        {"no room above: right", help('A', "abcd"), 1, 20, 10, 0, 30},
        {"no room above or right: below", help('A', "abcd"), 1, 70, 10, 2, 72},
    };
    for (const Case& c : cases) {
        HelpRectangle r;
        ASSERT_EQ(placeHelpWindow(c.help, c.row, c.column, c.width, 24, 80, true, r), 0) << c.name;
        EXPECT_EQ(r.top, c.top) << c.name;
        EXPECT_EQ(r.left, c.left) << c.name;
        EXPECT_EQ(r.rows, 3) << c.name;
        EXPECT_EQ(r.columns, 6) << c.name;
    }
    HelpRectangle r;
    EXPECT_EQ(placeHelpWindow(help('A', std::string(79, 'w')), 10, 0, 80, 24, 80, true, r), 883);
}

TEST_F(ClientFieldHelpTest, TheHelpWindowCoversAndRestoresTheScreen) {
    std::string text = "under the help window";
    doScreenAction(nullptr, SCR_PRINT, 4, 20, int32_t(text.size()), 0, nullptr, &text, 0);
    FieldsConfig& c = g_client.fieldsConfig;
    std::memcpy(c.setC, "+-+|+-+|", 8);
    ASSERT_EQ(showFieldHelp(help('A', "Type a name", '<'), 5, 20, 10), 0);
    EXPECT_TRUE(fieldHelpOpen());
    EXPECT_EQ(row(2).substr(20, 13), "+-----------+");
    EXPECT_EQ(row(3).substr(20, 13), "|Type a name|");
    EXPECT_EQ(row(4).substr(20, 13), "+-----------+");
    closeFieldHelp();
    EXPECT_FALSE(fieldHelpOpen());
    EXPECT_EQ(row(4).substr(20, text.size()), text);
    // A help that fits nowhere, or is longer than the client's buffer.
    EXPECT_EQ(showFieldHelp(help('A', std::string(90, 'w')), 5, 20, 10), 883);
    EXPECT_EQ(showFieldHelp(help('A', std::string(1100, 'w')), 5, 20, 10), 883);
    EXPECT_FALSE(fieldHelpOpen());
}

TEST_F(ClientFieldHelpTest, AFieldInCharacterCellsShowsItsHelpOnCtrlY) {
    std::memcpy(g_client.fieldsConfig.setC, "+-+|+-+|", 8);
    std::optional<FieldHelp> parsedHelp;
    {
        std::vector<std::optional<FieldHelp>> helps;
        ASSERT_EQ(parseFieldHelp({"3B</Name of the customer/"}, helps), 0);
        parsedHelp = helps[0];
    }
    EditField field;
    field.datalen = field.displayWidth = 20;
    field.help = &*parsedHelp;
    field.setText("");
    {
        CharacterFieldView view(nullptr, 5, 10, 8, normalAttribute());
        for (int32_t key : {int32_t('a'), int32_t('b'), int32_t(LMK_CTRL_Y)}) addKeyCode(key);
        addKeyCode(LMK_ENTER);
        int32_t exit = -1;
        ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
        EXPECT_EQ(exit, 0);
        EXPECT_EQ(row(5).substr(10, 8), "ab      ");
        EXPECT_EQ(row(7).substr(10, 22), "|Name of the customer|");  // below, at the field's start
        EXPECT_TRUE(fieldHelpOpen());
    }
    EXPECT_FALSE(fieldHelpOpen());  // closed when the field is left
    EXPECT_EQ(row(7).substr(10, 22), std::string(22, ' '));
}

TEST_F(ClientFieldHelpTest, ALongFieldScrollsSideways) {
    EditField field;
    field.datalen = field.displayWidth = 20;
    field.setText("");
    CharacterFieldView view(nullptr, 2, 0, 5, normalAttribute());
    for (char c : std::string("abcdefg")) addKeyCode(c);
    addKeyCode(LMK_ENTER);
    int32_t exit = -1;
    ASSERT_EQ(fieldInput(field, view, 0, &exit), 0);
    EXPECT_EQ(row(2).substr(0, 5), "defg ");  // the cursor behind "g" stays in view
    EXPECT_EQ(view.firstShown(), 3);
}

TEST_F(ClientFieldHelpTest, ArbitraryHelpTextsParseOrFail) {
    const std::string alphabet = "01234567ABLRX<>&;/|\\n xa";
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<std::optional<FieldHelp>> helps;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (uint32_t n = next() % 16; n > 0; --n) text += alphabet[next() % alphabet.size()];
        int rc = parseFieldHelp({text, text}, helps);
        EXPECT_TRUE(rc == 0 || (rc >= 880 && rc <= 884)) << text << " gave " << rc;
        HelpRectangle r;
        for (const auto& h : helps)
            if (h) placeHelpWindow(*h, int(next() % 30) - 3, int(next() % 90) - 5, int(next() % 90), 24, 80, true, r);
    }
}

TEST_F(ClientFieldHelpTest, MarkedTextTakesTheMarkedAttribute) {
    FieldsConfig& c = g_client.fieldsConfig;
    ScreenAttribute normal;
    normal.flags = 0x3017;  // white on blue, with flags the mark does not take
    normal.foreground = 0x123456;
    struct Case {
        int mode;
        uint32_t flags;
    } cases[] = {
        {DATAHILITE_ON, 0x71},           // colours swapped, no RGB
        {DATAHILITE_OFF, 0x71},
        {DATAHILITE_WIN_ON, 0x3400},     // the system's selection colours
        {DATAHILITE_ATTRIBUTE, 0x104E},  // the configured highlight attribute
    };
    c.attributes[FCA_DATAHILITE].flags = 0x104E;
    for (const Case& k : cases) {
        c.switches[FCS_DATAHILITE] = uint8_t(k.mode);
        EXPECT_EQ(markedAttribute(normal).flags, k.flags) << "mode " << k.mode;
    }
    ScreenAttribute invisible = normal;
    invisible.flags |= 0x10000;
    EXPECT_EQ(markedAttribute(invisible), invisible);

    // A field in character cells shows its marked part so.
    c.switches[FCS_DATAHILITE] = DATAHILITE_ON;
    EditField field;
    field.datalen = field.displayWidth = 8;
    field.setText("abcdef");
    field.markAnchor = 1;
    field.markEnd = 4;
    CharacterFieldView view(nullptr, 3, 10, 8, normal);
    view.show(field);
    TextGrid& grid = *currentScreenChain()->textWin;
    EXPECT_EQ(grid.getAttribute(3, 10).flags, normal.flags);
    EXPECT_EQ(grid.getAttribute(3, 11).flags, 0x71u);
    EXPECT_EQ(grid.getAttribute(3, 13).flags, 0x71u);
    EXPECT_EQ(grid.getAttribute(3, 14).flags, normal.flags);
}
