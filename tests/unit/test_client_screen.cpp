// The client's character screen without a display: screen chains and window
// records, the screen actions (printing, windows with borders, scrolling,
// saved screens), hostile positions from the wire, the status line, the
// terminal's dialogs, fonts and the composed pixels.
#include "client_fixture.h"

#include "fonts.h"
#include "msgids.h"
#include "screen.h"
#include "clientstatline.h"
#include "termdialogs.h"
#include "termport.h"
#include "textpaint.h"
#include "textwin.h"
#include "text.h"

#include <cmath>
#include <limits>

using namespace clienttest;
using namespace lmclient;

namespace {

// A front end that records the terminal's requests.
class FakeTerminal : public TerminalPort {
public:
    std::vector<std::string> boxes;  // caption of each message box
    int boxAnswer = 3;
    StatusLineView status;
    int statusUpdates = 0;
    std::vector<std::string> installed = {"DejaVu Sans Mono", "Liberation Mono"};

    int messageBox(const std::string&, const std::string& caption, int, int, bool) override {
        boxes.push_back(caption);
        return boxAnswer;
    }
    void updateStatusLine(const StatusLineView& view) override {
        status = view;
        ++statusUpdates;
    }
    bool fontInstalled(const std::string& name) override {
        for (const std::string& face : installed)
            if (equalsNoCase(face, name)) return true;
        return false;
    }
    std::vector<std::string> fontNames(bool) override { return installed; }
};

class ClientScreenTest : public ClientCoreTest {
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
        g_terminalPort = nullptr;
        ClientCoreTest::TearDown();
    }

    TextGrid& grid() { return *currentScreenChain()->textWin; }
    std::string row(int r) { return grid().copyRow(r, 0, grid().columns()); }
    std::string rowStart(int r, int n) { return grid().copyRow(r, 0, n); }

    // A window record of the current chain: rows x columns at (top, left).
    ClientWindow* window(int32_t number, int top, int left, int rows, int columns) {
        WindowChannel channel;
        channel.ufnbr = number;
        channel.topRow = float(top);
        channel.leftColumn = float(left);
        channel.height = float(rows);
        channel.width = float(columns);
        channel.attribute = normalAttribute();
        return storeWindowChannel(channel);
    }
    // A print whose field is the text (-1) or the given width.
    int32_t print(ClientWindow* w, float r, float c, const std::string& text, int width = -1) {
        return doScreenAction(w, SCR_PRINT, r, c, width < 0 ? int(text.size()) : width, 0, nullptr, &text, 0);
    }

    FakeTerminal m_terminal;
};

std::string border(const std::string& title) {
    std::string record = "+-+|+-+|" + title;
    record += '\0';
    return record;
}

ScreenAttribute attributeOf(uint32_t flags) {
    ScreenAttribute a;
    a.flags = flags;
    return a;
}

}  // namespace

// ---- printing -------------------------------------------------------------------------

TEST_F(ClientScreenTest, PrintHandlesControlCharactersWithinTheWindow) {
    ClientWindow* w = window(1, 2, 10, 3, 20);
    print(w, 0, 0, "ab\rc");
    EXPECT_EQ(grid().copyRow(2, 10, 3), "cb ");  // the third letter over the first
    print(w, 0, 0, "ab\rc", 10);
    EXPECT_EQ(grid().copyRow(2, 10, 3), "c  ");  // the rest of a wider field is blanked

    print(w, 1, 0, "x\ty");  // a tab to the next multiple of 8 screen columns
    EXPECT_EQ(grid().copyRow(3, 10, 8), "x     y ");

    print(w, 0, 18, "\tz");  // the next stop lies beyond the line end: no move
    EXPECT_EQ(grid().copyRow(2, 28, 2), "z ");

    print(w, 2, 0, "one\ntwo");  // a line feed on the last line scrolls the window
    EXPECT_EQ(grid().copyRow(3, 10, 3), "one");
    EXPECT_EQ(grid().copyRow(4, 10, 3), "two");
    EXPECT_EQ(grid().copyRow(2, 10, 8), "x     y ");
    EXPECT_EQ(w->channel.lastControl, 10);
    EXPECT_EQ(rowStart(2, 10), std::string(10, ' '));  // nothing outside the window moved
}

TEST_F(ClientScreenTest, ContinuePrintingWrapsAndScrollsAtTheWindowsEnd) {
    ClientWindow* w = window(1, 0, 0, 2, 80);
    print(w, 1, 75, "12345");  // ends on the window's last cell
    EXPECT_EQ(w->channel.nextPrintPosition, 2 * 80);
    print(w, -1, -2, "next");  // continue: scrolls first
    EXPECT_EQ(rowStart(0, 80).substr(75), "12345");
    EXPECT_EQ(rowStart(1, 4), "next");

    int before = w->channel.nextPrintPosition;
    print(w, 0, 0, "zzz", 0);  // a field width of 0 changes nothing at all
    EXPECT_EQ(rowStart(0, 3), "   ");
    EXPECT_EQ(w->channel.nextPrintPosition, before);
}

TEST_F(ClientScreenTest, PrintAttributesAndEmphasisCodesColourTheCells) {
    ScreenAttribute whiteOnBlue = attributeOf(0x1F);
    std::string text = "HELLO";
    doScreenAction(nullptr, SCR_PRINT_ATTR, 3, 4, 5, 0, &whiteOnBlue, &text, 0);
    EXPECT_EQ(grid().copyRow(3, 4, 5), "HELLO");
    EXPECT_EQ(grid().getAttribute(3, 4).flags, 0x1Fu);
    EXPECT_EQ(grid().getAttribute(3, 8).flags, 0x1Fu);
    EXPECT_EQ(grid().getAttribute(3, 9).flags, normalAttribute().flags);

    // An escape and the byte after it: the new attribute, shown as a blank.
    std::string escaped = std::string("a\x1b") + char(0x4E) + "b";
    doScreenAction(nullptr, SCR_PRINT, 5, 0, 10, 0, nullptr, &escaped, 0);
    EXPECT_EQ(grid().copyRow(5, 0, 3), "a b");
    EXPECT_EQ(grid().getAttribute(5, 2).flags, 0x4Eu);
    // 0xE8: the R emphasis (reverse).
    std::string reverse = std::string("\xE8") + "R";
    doScreenAction(nullptr, SCR_PRINT, 6, 0, 10, 0, nullptr, &reverse, 0);
    EXPECT_EQ(grid().getAttribute(6, 1).flags & 0xFF, 0x70u);

    // Cells without a colour take the window's attribute, or the normal one
    // when the window's names none either (the runtime's 0 is its default).
    grid().setCellAttributes(8, 0, 80, ScreenAttribute(), 0);
    ClientWindow* blue = window(2, 8, 0, 1, 40);
    blue->channel.attribute = whiteOnBlue;
    print(blue, 0, 0, "blue");
    EXPECT_EQ(grid().getAttribute(8, 0).flags, 0x1Fu);
    ClientWindow* plain = window(3, 8, 40, 1, 40);
    plain->channel.attribute = ScreenAttribute();
    print(plain, 0, 0, "plain");
    EXPECT_EQ(grid().getAttribute(8, 40).flags, normalAttribute().flags);

    // A print that needs an attribute and has none is dropped.
    doScreenAction(nullptr, SCR_PRINT_ATTR, 7, 0, 5, 0, nullptr, &text, 0);
    EXPECT_EQ(rowStart(7, 5), "     ");
}

TEST_F(ClientScreenTest, ClearsScrollsAndEditsKeepToTheirWindow) {
    ClientWindow* w = window(1, 10, 5, 3, 4);
    for (int r = 0; r < 3; ++r) print(w, float(r), 0, std::string(4, char('a' + r)));
    doScreenAction(w, SCR_SCROLL_DOWN, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid().copyRow(10, 5, 4), "    ");
    EXPECT_EQ(grid().copyRow(11, 5, 4), "aaaa");
    doScreenAction(w, SCR_SCROLL_UP, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid().copyRow(10, 5, 4), "aaaa");
    EXPECT_EQ(grid().copyRow(12, 5, 4), "    ");

    ClientWindow* one = window(2, 20, 0, 1, 80);  // one row: scrolling changes nothing
    print(one, 0, 0, "stay");
    doScreenAction(one, SCR_SCROLL_UP, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(rowStart(20, 4), "stay");

    print(w, 0, 0, "abcd");
    print(w, 1, 0, "efgh");
    doScreenAction(w, SCR_DELETE_CHAR, 0, 1, 5, 0, nullptr, nullptr, 0);  // over two window lines
    EXPECT_EQ(grid().copyRow(10, 5, 4), "acde");
    EXPECT_EQ(grid().copyRow(11, 5, 4), "f gh");
    doScreenAction(w, SCR_INSERT_CHAR, 0, 0, 1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid().copyRow(10, 5, 4), " ade");

    doScreenAction(w, SCR_CLEAR_AREA, 0, 0, -1, 0, nullptr, nullptr, 0);
    for (int r = 10; r <= 12; ++r) EXPECT_EQ(grid().copyRow(r, 5, 4), "    ");
    EXPECT_EQ(rowStart(20, 4), "stay");

    // A repeat longer than the window goes on below it and stops at the screen's end.
    doScreenAction(nullptr, SCR_REPEAT_CHAR, 23, 70, 500, '#', nullptr, nullptr, 0);
    EXPECT_EQ(grid().copyRow(23, 70, 10), std::string(10, '#'));
}

// ---- windows ------------------------------------------------------------------------

TEST_F(ClientScreenTest, BorderedWindowDrawsItsFrameAndCloseRestoresTheCells) {
    print(nullptr, 2, 0, std::string(80, '.'));
    std::vector<std::string> before;
    for (int r = 0; r < 24; ++r) before.push_back(row(r));

    WindowChannel channel;
    channel.ufnbr = 3;
    channel.topRow = 3, channel.leftColumn = 10, channel.height = 2, channel.width = 12;
    ClientWindow* w = storeWindowChannel(channel);
    ScreenAttribute frame = attributeOf(0x1E);
    std::string record = border("Title");
    EXPECT_EQ(doScreenAction(w, SCR_OPEN_WINDOW, 0, 0, 1, 0, &frame, &record, 0), 0);
    EXPECT_EQ(w->channel.frameFlags, 0x0F);  // border, shadow right and below
    EXPECT_EQ(grid().copyRow(2, 9, 14), "+---Title----+");
    EXPECT_EQ(grid().copyRow(3, 9, 14), "|            |");
    EXPECT_EQ(grid().copyRow(5, 9, 14), "+------------+");
    EXPECT_EQ(grid().getAttribute(2, 9).flags, 0x1Eu);
    EXPECT_EQ(grid().getAttribute(4, 23).flags, 8u);  // the shadow keeps its character
    EXPECT_EQ(grid().getAttribute(6, 12).flags, 8u);

    print(w, 0, 0, "inside");
    EXPECT_EQ(grid().copyRow(3, 10, 6), "inside");

    doScreenAction(w, SCR_CLOSE_WINDOW, 1, 1, 0, 0, nullptr, nullptr, 0);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(row(r), before[size_t(r)]) << r;
    EXPECT_FALSE(w->saved);
}

TEST_F(ClientScreenTest, TitlesAlignAndBordersAtTheEdgeStayInsideTheGrid) {
    struct Case {
        const char* title;
        const char* topLine;
    } cases[] = {
        {"<Left", "+-Left-------+"},
        {">Right", "+----Right---+"},
        {"A title longer than all", "+A title long+"},
    };
    for (const Case& c : cases) {
        ClientWindow* w = window(4, 3, 10, 1, 12);
        ScreenAttribute frame = attributeOf(0x07);
        std::string record = border(c.title);
        doScreenAction(w, SCR_OPEN_WINDOW, 0, 0, 0, 0, &frame, &record, 0);
        EXPECT_EQ(grid().copyRow(2, 9, 14), c.topLine) << c.title;
        doScreenAction(w, SCR_CLOSE_WINDOW, 1, 1, 0, 0, nullptr, nullptr, 0);
    }

    // A window at row 0 and column 0: its border lies outside the screen and is cut.
    ClientWindow* corner = window(5, 0, 0, 2, 80);
    ScreenAttribute frame = attributeOf(0x07);
    std::string record = border("T");
    doScreenAction(corner, SCR_OPEN_WINDOW, 0, 0, 1, 0, &frame, &record, 0);
    EXPECT_EQ(rowStart(2, 3), "---");
    doScreenAction(corner, SCR_CLOSE_WINDOW, 1, 1, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(rowStart(2, 3), "   ");

    // Closing with position 0,0 only frees the save.
    ClientWindow* w = window(6, 10, 10, 2, 10);
    doScreenAction(w, SCR_OPEN_WINDOW, 0, 0, 0, 0, &frame, &record, 0);
    doScreenAction(w, SCR_CLOSE_WINDOW, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(grid().copyRow(9, 9, 3), "+--");
    EXPECT_FALSE(w->saved);
}

TEST_F(ClientScreenTest, SavedScreensComeBackByNumberOnce) {
    print(nullptr, 0, 0, "first");
    int32_t number = saveScreenNumber(0);
    EXPECT_GT(number, 0);
    doScreenAction(nullptr, SCR_CLEAR_HOME, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(rowStart(0, 5), "     ");
    restoreScreenNumber(0, number);
    EXPECT_EQ(rowStart(0, 5), "first");
    print(nullptr, 0, 0, "other");
    restoreScreenNumber(0, number);  // already given back: nothing
    deleteScreenNumber(12345);
    EXPECT_EQ(rowStart(0, 5), "other");
}

// ---- hostile input ---------------------------------------------------------------------

TEST_F(ClientScreenTest, PositionsFromTheWireAreClippedNeverOutsideTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float row, column;
    } cases[] = {{nan, nan}, {-5, -7}, {1e9f, 3}, {3, 1e9f}, {249, 249}, {-1, -3}};
    for (const Case& c : cases) {
        print(nullptr, c.row, c.column, "XY");
        doScreenAction(nullptr, SCR_REPEAT_CHAR, c.row, c.column, 100000, 'r', nullptr, nullptr, 0);
        doScreenAction(nullptr, SCR_PUT_CHAR, c.row, c.column, 'p', 0, nullptr, nullptr, 0);
        doScreenAction(nullptr, SCR_SET_CURSOR, c.row, c.column, 0, 0, nullptr, nullptr, 0);
        doScreenAction(nullptr, SCR_CLEAR_AREA, c.row, c.column, 0x7FFF, 0x7FFFFFFF, nullptr, nullptr, 0);
    }
    WindowChannel wild;
    wild.ufnbr = 9;
    wild.topRow = nan, wild.leftColumn = -3, wild.height = 1e30f, wild.width = nan;
    ClientWindow* w = storeWindowChannel(wild);
    print(w, 0, 0, "ok");
    EXPECT_EQ(rowStart(0, 2), "ok");
    EXPECT_LT(grid().caretRow(), 24);
    EXPECT_LT(grid().caretColumn(), 80);

    // Unknown chains and window numbers change nothing.
    clearScreenChain(999);
    switchScreenChain(999);
    removeWindowChannel(12345);
    doScreenAction(w, SCR_CLOSE_WINDOW, 1, 1, 999, 0, nullptr, nullptr, 0);
    EXPECT_EQ(currentScreenChain()->id, 7);
    doScreenAction(nullptr, 999999, 0, 0, 0, 0, nullptr, nullptr, 0);  // unknown action: logged, ignored
}

TEST_F(ClientScreenTest, ScreenCallFramesMergeRecordsAndAnswerWithThem) {
    WindowChannel channel;
    channel.ufnbr = 4;
    channel.topRow = 5, channel.leftColumn = 2, channel.height = 3, channel.width = 30;
    channel.attribute = normalAttribute();
    auto record = serializeRecord(channel);
    ScreenPosition at{1, 2};
    auto place = serializeRecord(at);
    const char text[] = "framed";
    deliver(SCREEN_CALL, {remoteBuffer(record.get()), remoteInt(SCR_PRINT), remoteBuffer(place.get()), remoteInt(100),
                          remoteInt(0), remoteBlock(text, sizeof text), remoteInt(0), remoteNull()});
    const SentFrame& reply = onlySent();
    EXPECT_EQ(reply.id(), SCREEN_RET);
    WindowChannel back;
    ASSERT_EQ(deserializeRecord(reply.args.data(1), reply.args.dataLength(1), back), 0);
    EXPECT_EQ(back.nextPrintPosition, 6 * 80 + 4 + 6);
    EXPECT_EQ(grid().copyRow(6, 4, 6), "framed");

    // A damaged record gives no record, and the action works on the whole screen.
    s_sent.clear();
    uint8_t junk[5] = {1, 2, 3, 4, 5};
    deliver(SCREEN_CALL, {remoteBlock(junk, 5), remoteInt(SCR_PRINT), remoteBuffer(place.get()), remoteInt(100),
                          remoteInt(0), remoteBlock(text, sizeof text), remoteInt(0), remoteNull()});
    EXPECT_FALSE(onlySent().args.hasData(1));
    EXPECT_EQ(grid().copyRow(1, 2, 6), "framed");

    // Closing a window removes its copy after the reply carried it.
    s_sent.clear();
    ScreenPosition zero{0, 0};
    auto origin = serializeRecord(zero);
    deliver(SCREEN_CALL, {remoteBuffer(record.get()), remoteInt(SCR_CLOSE_WINDOW), remoteBuffer(origin.get()),
                          remoteInt(0), remoteInt(0), remoteNull(), remoteInt(0), remoteNull()});
    EXPECT_TRUE(onlySent().args.hasData(1));
    EXPECT_EQ(findWindowChannel(4), nullptr);
}

TEST_F(ClientScreenTest, MainWindowGivesAtLeastTwentyFourByEighty) {
    WindowChannel channel;
    channel.attribute = normalAttribute();
    auto record = serializeRecord(channel);
    deliver(MAINWINDOW_CALL, {remoteInt(0), remoteInt(0), remoteInt(20), remoteInt(60), remoteNull(), remoteInt(9999),
                              remoteInt(0), remoteInt(0), remoteInt(0), remoteBuffer(record.get()), remoteInt(0),
                              remoteNull()});
    EXPECT_EQ(grid().rows(), 24);
    EXPECT_EQ(grid().columns(), 80);
    WindowChannel back;
    ASSERT_EQ(deserializeRecord(onlySent().args.data(0), onlySent().args.dataLength(0), back), 0);
    EXPECT_EQ(back.height, 24);
    EXPECT_EQ(back.width, 80);
    EXPECT_EQ(back.ufreclen, 80);

    // Every window of the screen shows the terminal font (GET_ENV_OPEN).
    window(3, 1, 1, 2, 2);
    s_sent.clear();
    deliver(GET_ENV_OPEN_CALL, {remoteInt(3), remoteInt(1), remoteInt(100)});
    EXPECT_EQ(onlySent().args.intValue(0), 0);
    EXPECT_EQ(onlySent().args.text(1), "DejaVu Sans Mono:MODERN:MAX:NOWIDTH");
    s_sent.clear();
    deliver(GET_ENV_OPEN_CALL, {remoteInt(44), remoteInt(1), remoteInt(100)});
    EXPECT_EQ(onlySent().args.intValue(0), 10005);  // no such window

    // The dump reads the grid; print-screen replaces hidden and unprintable cells.
    print(nullptr, 0, 0, "Dump\x01");
    ScreenAttribute hidden = attributeOf(0x77);
    std::string secret = "pw";
    doScreenAction(nullptr, SCR_PRINT_ATTR, 1, 0, 2, 0, &hidden, &secret, 0);
    std::string printed = printScreenText();
    ASSERT_EQ(printed.size(), size_t(25 * 80));
    EXPECT_EQ(printed.substr(0, 5), "Dump ");
    EXPECT_EQ(printed.substr(80, 2), "  ");
}

// ---- status line ------------------------------------------------------------------------

TEST_F(ClientScreenTest, StatusLineFieldsAreCutAndComposedAtTheirColumns) {
    ScreenAttribute a = attributeOf(0x70);
    setStatusLineField(1, a, std::string(40, 'x'));
    EXPECT_EQ(statusLine().texts[1].size(), 29u);
    setStatusLineField(0, a, "READY");
    setStatusLineField(7, a, "INS");
    setStatusLineField(8, a, "never");
    std::string line = composeStatusLine();
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(0, 5), "READY");
    EXPECT_EQ(line.substr(9, 28), std::string(28, 'x'));
    EXPECT_EQ(line.substr(75, 3), "INS");
    EXPECT_EQ(line.find("never"), std::string::npos);
    EXPECT_EQ(m_terminal.status.texts[0], " READY");

    // On: the eight fields; off with an empty message: no bar; a message: the message field.
    StatusLineRecord record;
    record.shown = 1;
    std::memcpy(record.texts + StatusLineRecord::partOffset(2), "ab", 2);
    deliver(SLUPDATE_ALL_ASYNC, {remoteBuffer(serializeRecord(record).get())});
    EXPECT_EQ(m_terminal.status.mode, STATUS_MODE_FIELDS);
    EXPECT_EQ(m_terminal.status.texts[2], " ab");
    record.shown = 0;
    deliver(SLUPDATE_ALL_ASYNC, {remoteBuffer(serializeRecord(record).get())});
    EXPECT_EQ(m_terminal.status.mode, STATUS_MODE_NONE);
    std::string message = "Working";
    doScreenAction(nullptr, SCR_STATUS_TEXT, 0, 0, 0, 0, nullptr, &message, 0);
    EXPECT_EQ(m_terminal.status.mode, STATUS_MODE_MESSAGE);
    EXPECT_EQ(m_terminal.status.texts[9], " Working");
    // A part without its attribute is dropped.
    deliver(SLUPDATE_PART_ASYNC, {remoteInt(3), remoteNull(), remoteText("zz")});
    EXPECT_EQ(statusLine().texts[3], "");
}

// ---- dialogs ---------------------------------------------------------------------------------

TEST_F(ClientScreenTest, MessageBoxesCheckButtonsAndIconsBeforeShowing) {
    struct Case {
        const char* buttons;
        const char* icon;
        int32_t result;
    } cases[] = {
        {"YN", "QST", 3}, {"ync", "ERR", 3}, {nullptr, nullptr, 3}, {"OKC", "EXCL", 3},
        {"YES", "QST", -810}, {"YN", "HELP", -811}, {"", "", 3},
    };
    for (const Case& c : cases) {
        s_sent.clear();
        m_terminal.boxes.clear();
        deliver(MSGBOX_CALL, {remoteText("Question?"), remoteText("Title"), remoteText(c.buttons), remoteText(c.icon)});
        EXPECT_EQ(onlySent().id(), MSGBOX_RET);
        EXPECT_EQ(onlySent().args.intValue(0), c.result) << (c.buttons ? c.buttons : "-");
        EXPECT_EQ(m_terminal.boxes.size(), c.result > 0 ? 1u : 0u);
    }
    bool defaultNo = false;
    EXPECT_EQ(messageBoxButtons("yNC", true, defaultNo), MSGBOX_YES_NO_CANCEL);
    EXPECT_TRUE(defaultNo);
    EXPECT_EQ(messageBoxButtons("ync", true, defaultNo), MSGBOX_YES_NO_CANCEL);
    EXPECT_FALSE(defaultNo);
}

// ---- fonts ----------------------------------------------------------------------------------

TEST_F(ClientScreenTest, FontSpecificationsGiveFlagsAndNamedRegistrations) {
    struct Case {
        const char* text;
        uint16_t flags;
        const char* name;  // null: no font id
    } cases[] = {
        {"Arial : swiss : bold:medium", 0x0404, "ARIAL:SWISS"},
        {"BOLD:LIGHT", 0x0800, nullptr},
        {"SMALL:MAX", 0x0001, nullptr},
        {"", 0, nullptr},
        {":", 0, nullptr},
        {"ROMAN", 0, ":ROMAN"},
        {"COURIER:UNDER:WIDTH-", 0x2040, "COURIER"},
        {"\x01\xff::%s%n", 0, "\x01\xff"},
    };
    for (const Case& c : cases) {
        FontFlags flags = parseFontSpec(c.text);
        EXPECT_EQ(flags.flags, c.flags) << c.text;
        EXPECT_EQ(flags.fontId != 0, c.name != nullptr) << c.text;
        if (c.name && std::string(c.text).find('%') == std::string::npos) {
            EXPECT_EQ(getFontName(flags.fontId), c.name);
        }
    }
    EXPECT_NE(parseFontSpec("ARIAL").fontId, parseFontSpec("ARIAL").fontId);  // a new id each time
    EXPECT_EQ(getFontName(30000), "");  // unknown ids have no name

    deliver(CONFIG_ATTRIBUTE_CALL, {remoteText("[title]"), remoteNull(), remoteNull(), remoteText("BOLD:LARGE")});
    FontFlags answered;
    ASSERT_EQ(deserializeFontFlags(onlySent().args.data(0), onlySent().args.dataLength(0), answered), 0);
    EXPECT_EQ(answered.flags, 0x0402);

    s_sent.clear();
    FontFlags named = parseFontSpec("Mono:MODERN");
    deliver(GET_FONT_NAME_CALL, {remoteInt(named.fontId)});
    EXPECT_EQ(onlySent().args.text(0), "MONO:MODERN");
}

TEST_F(ClientScreenTest, FontCacheKeepsFortyAndRefitsFromATemplate) {
    struct Font : FittedFont {
        int height;
        explicit Font(int h) : height(h) {}
    };
    FontCache cache;
    int fromTemplate = 0;
    auto make = [&](int height) {
        return [&, height](const FittedFont* t) {
            if (t) ++fromTemplate;
            return std::make_unique<Font>(height);
        };
    };
    FontFlags face{5, 0x0081};
    for (int h = 1; h <= 40; ++h) cache.get(face, SizeRecord{8, h, 0x81}, make(h));
    EXPECT_EQ(cache.fontsMade(), 40);
    EXPECT_EQ(fromTemplate, 39);  // same face and style in another size
    EXPECT_EQ(static_cast<Font*>(cache.get(face, SizeRecord{8, 1, 0x81}, make(0)))->height, 1);
    EXPECT_EQ(cache.fontsMade(), 40);  // a hit makes nothing
    cache.get(FontFlags{6, 0}, SizeRecord{8, 99, 0}, make(99));  // the 41st evicts the least recent (height 2)
    cache.get(face, SizeRecord{8, 1, 0x81}, make(0));
    EXPECT_EQ(cache.fontsMade(), 41);
    cache.get(face, SizeRecord{8, 2, 0x81}, make(2));
    EXPECT_EQ(cache.fontsMade(), 42);
}

TEST_F(ClientScreenTest, FittingFindsTheLargestSizeThatFitsTheCell) {
    // A fixed-pitch face whose character width is 0.6 of its height.
    int tests = 0;
    FontTrial fixed = fitFontToCell(SizeRecord{9, 20, 0x81}, true, [&](int, int height) {
        ++tests;
        return int(height * 0.6) <= 9;
    });
    EXPECT_EQ(fixed.height, 16);
    EXPECT_LT(tests, 20);
    // NOWIDTH on a proportional face: the requested height.
    FontTrial proportional = fitFontToCell(SizeRecord{9, 20, 0x81}, false, [](int, int) { return true; });
    EXPECT_EQ(proportional.height, 20);
    EXPECT_EQ(controlFontHeight(5, 0x1, 16), 12);
    EXPECT_EQ(controlFontHeight(3, 0x2, 16), 14);
    EXPECT_EQ(controlFontHeight(3, 0x8, 16), 9);
    EXPECT_EQ(controlFontHeight(3, 0x8, 30), 18);
    EXPECT_EQ(controlFontHeight(17, 0x1, 30), -1);
}

TEST_F(ClientScreenTest, FontCommandsRememberNamesAndCheckInstalledFaces) {
    EXPECT_EQ(screenFontCommand("ASPECT=3/4 Liberation Mono", true), 0);
    int a = 0, b = 0;
    characterAspect(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(terminalFontName(false), "Liberation Mono");
    EXPECT_EQ(screenFontCommand("ASPECT=3/0", true), -1);
    EXPECT_EQ(screenFontCommand("No Such Face", true), -1);
    EXPECT_EQ(screenFontCommand(std::string(40, 'F'), true), -1);
    EXPECT_EQ(screenFontCommand("3DFONT=dejavu sans mono", true), 0);
    EXPECT_EQ(terminalFontName(true), "dejavu sans mono");
    EXPECT_EQ(screenFontCommand("STATUSLINE=whatever", true), 0);

    deliver(STATUSFONTS_CALL, {});
    ASSERT_EQ(onlySent().args.dataLength(1), 64);
    EXPECT_STREQ(reinterpret_cast<const char*>(onlySent().args.data(1)) + 32, "Liberation Mono");
}

// ---- pixels -------------------------------------------------------------------------------------

TEST_F(ClientScreenTest, RasterComposesColoursGlyphsAndTheCaret) {
    CellRaster raster;
    raster.renderer = [](uint8_t c, int, int w, int h, uint8_t* coverage) {
        if (c == 'W')
            for (int y = h / 4; y < h * 3 / 4; ++y) coverage[y * w + w / 2] = 255;  // a bar in the middle
    };
    raster.setGeometry(24, 80, 8, 16);
    grid().setCaretCell(10, 10);
    grid().showCaret(false);
    ScreenAttribute whiteOnBlue = attributeOf(0x1F);
    std::string text = "W";
    doScreenAction(nullptr, SCR_PRINT_ATTR, 2, 3, 1, 0, &whiteOnBlue, &text, 0);
    int runs = 0;
    raster.compose(grid(), [&](int, int, int) { ++runs; });
    EXPECT_EQ(runs, 24);  // a new grid: every row
    EXPECT_EQ(raster.pixel(3 * 8, 2 * 16), 0x0000AAu);          // the corner: blue
    EXPECT_EQ(raster.pixel(3 * 8 + 4, 2 * 16 + 8), 0xFFFFFFu);  // the glyph: white
    EXPECT_FALSE(grid().damaged());

    grid().showCaret(true);
    runs = 0;
    raster.compose(grid(), [&](int row, int first, int last) {
        ++runs;
        EXPECT_EQ(row, 10);
        EXPECT_EQ(first, 10);
        EXPECT_EQ(last, 10);
    });
    EXPECT_EQ(runs, 1);  // only the caret's cell
    int top = 0, bottom = 0;
    grid().caretLines(16, top, bottom);
    uint32_t background = raster.backgroundOf(normalAttribute());
    EXPECT_EQ(raster.pixel(80, 10 * 16 + top), background ^ 0xFFFFFFu);
    EXPECT_EQ(raster.pixel(80, 10 * 16), background);

    EXPECT_EQ(cp437ToUnicode(0xC9), 0x2554u);
    EXPECT_EQ(cp437ToUnicode('A'), uint32_t('A'));
    EXPECT_EQ(cp437ToUnicode(0xB3), 0x2502u);
}

TEST_F(ClientScreenTest, CursorShapeGivesTheCaretLines) {
    grid().setCursorShape(0x0B0C);
    int top = 0, bottom = 0;
    grid().caretLines(26, top, bottom);
    EXPECT_EQ(top, 22);
    EXPECT_EQ(bottom, 24);
    grid().setCursorShape(0x000F);
    grid().caretLines(26, top, bottom);
    EXPECT_EQ(bottom, 25);
}
