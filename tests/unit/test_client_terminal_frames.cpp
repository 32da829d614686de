// The terminal's frames without a display: the cell grids of sizer windows
// and their areas, the button row, the command console of a graphical chain
// by terminal kind, and program menus on more than one frame and across
// screen-chain switches.
#include "client_fixture.h"

#include "buttonrow.h"
#include "keyboard.h"
#include "menu.h"
#include "msgids.h"
#include "screen.h"
#include "sizer.h"
#include "termdialogs.h"
#include "termport.h"

#include <cmath>
#include <map>

using namespace clienttest;
using namespace lmclient;

namespace {

// A front end that records what the frames are asked to show.
class FrameRecorder : public TerminalPort, public MenuPort {
public:
    std::vector<bool> consoleChanges;
    int raises = 0;
    TerminalFrameSetup lastSetup;
    std::vector<std::pair<int, int>> menusShown;  // frame kind, menu state
    std::map<int, std::vector<std::string>> barTitles;  // level-0 texts last shown per frame kind

    std::vector<std::string> alternateEvents;  // "open N", "show N", "hide N", "close N"

    void showTerminal(TextGrid*, const TerminalFrameSetup& setup) override { lastSetup = setup; }
    void openAlternateFrame(const AlternateFrame& frame, const AlternateFrameSetup&) override {
        alternateEvents.push_back("open " + std::to_string(frame.window));
    }
    void showAlternateFrame(const AlternateFrame& frame, bool shown) override {
        alternateEvents.push_back((shown ? "show " : "hide ") + std::to_string(frame.window));
    }
    void closeAlternateFrame(const AlternateFrame& frame) override {
        alternateEvents.push_back("close " + std::to_string(frame.window));
    }
    void showConsole(bool shown) override { consoleChanges.push_back(shown); }
    void raiseFrame() override { ++raises; }
    void showMenus(const MenuFrame& frame) override {
        menusShown.emplace_back(frame.frame, frame.state);
        auto& titles = barTitles[frame.frame];
        titles.clear();
        if (frame.state == 3)
            for (const auto& entry : frame.entries)
                if (entry && entry->level == 0) titles.push_back(entry->text);
    }
};

class ClientFramesTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        g_terminalPort = &m_frames;
        g_menuPort = &m_frames;
        resetScreenDefaults();
        resetKeyboard();
    }
    void TearDown() override {
        g_terminalPort = nullptr;
        g_menuPort = nullptr;
        resetKeyboard();
        ClientCoreTest::TearDown();
    }

    // MAINWINDOW_CALL for the chain: rows x columns, button rows, GUI mode bits.
    static void mainWindow(int rows, int columns, int buttonRows, int guiMode, int32_t windowNumber = 0) {
        WindowChannel channel;
        channel.ufnbr = windowNumber;
        channel.attribute = normalAttribute();
        auto record = serializeRecord(channel);
        deliver(MAINWINDOW_CALL, {remoteInt(0), remoteInt(0), remoteInt(rows), remoteInt(columns), remoteNull(),
                                  remoteInt(buttonRows), remoteInt(0), remoteInt(0), remoteInt(0),
                                  remoteBuffer(record.get()), remoteInt(guiMode), remoteNull()});
    }
    // A window record of rows x columns in the normal attribute.
    static WindowChannel windowRecord(int32_t windowNumber, float rows, float columns) {
        WindowChannel channel;
        channel.ufnbr = windowNumber;
        channel.height = rows;
        channel.width = columns;
        channel.attribute = normalAttribute();
        return channel;
    }
    // A print into a window through SCREEN_CALL.
    static void screenPrint(int32_t windowNumber, const std::string& text) {
        auto record = serializeRecord(windowRecord(windowNumber, 24, 80));
        ScreenPosition at{0, 0};
        auto position = serializeRecord(at);
        deliver(SCREEN_CALL, {remoteBuffer(record.get()), remoteInt(SCR_PRINT), remoteBuffer(position.get()),
                              remoteInt(int32_t(text.size())), remoteInt(0), remoteText(text.c_str()), remoteInt(0),
                              remoteNull()});
    }
    static void setKind(int kind) { g_client.fieldsConfig.values[FCV_CONSOLE] = kind; }
    static void menus(int32_t window, std::vector<std::string> texts, std::vector<std::string> data,
                      std::vector<std::string> options) {
        auto array = [](const std::vector<std::string>& values) {
            ProgramValue value;
            value.flags = ProgramValue::STRING | 1;
            value.dimensions = {int32_t(values.size())};
            value.maxLength = 40;
            value.strings = values;
            return serializeValue(value);
        };
        auto t = array(texts), d = array(data), o = array(options);
        deliver(MENUDISPLAY_CALL, {remoteInt(window), remoteBuffer(t.get()), remoteBuffer(d.get()), remoteBuffer(o.get())});
    }
    static std::string menuDataOf(int index) {
        s_sent.clear();
        deliver(MENUGETDATA_CALL, {remoteInt(index)});
        return s_sent.empty() || !s_sent.back().args.hasData(0) ? "<none>" : s_sent.back().args.text(0);
    }

    FrameRecorder m_frames;
};

// The configured minimum cell size for one test.
struct MinimumCell {
    MinimumCell(int width, int height) { doScreenAction(nullptr, SCR_MIN_CELL_SIZE, 0, 0, height, width, nullptr, nullptr, 0); }
    ~MinimumCell() { doScreenAction(nullptr, SCR_MIN_CELL_SIZE, 0, 0, 0, 0, nullptr, nullptr, 0); }
};

}  // namespace

// ---- sizer windows -------------------------------------------------------------------------

TEST_F(ClientFramesTest, SizerWindowsFitCellsAndFallBackToScrollBarsAtTheMinimum) {
    newScreenChain(1);
    MinimumCell minimum(8, 16);
    struct Case {
        const char* what;
        int width, height;
        int cellWidth, cellHeight;
        bool horizontal, vertical;
        int windowWidth, windowHeight;
    };
    // 24 x 80 cells; border 4 x 4 without bars, 20 x 20 with both (16-pixel bars).
    const Case cases[] = {
        {"room for both", 804, 484, 10, 20, false, false, 804, 484},
        {"the rest of a pixel is left over", 810, 490, 10, 20, false, false, 804, 484},
        {"too narrow: minimum width and a horizontal bar", 500, 500, 8, 20, true, false, 500, 500},
        {"too narrow and then too low beside the bar", 500, 390, 8, 16, true, true, 500, 390},
        {"too low: minimum height and a vertical bar", 900, 300, 11, 16, false, true, 900, 300},
        {"too low and then too narrow beside the bar", 655, 300, 8, 16, true, true, 655, 300},
        {"too small both ways", 100, 100, 8, 16, true, true, 100, 100},
    };
    for (const Case& c : cases) {
        SizerLayout sizer(24, 80);
        sizer.setMargins(4, 4, 20, 20);
        const SizerFit& fit = sizer.fitToClientSize(c.width, c.height);
        EXPECT_EQ(fit.cellWidth, c.cellWidth) << c.what;
        EXPECT_EQ(fit.cellHeight, c.cellHeight) << c.what;
        EXPECT_EQ(fit.horizontalBar, c.horizontal) << c.what;
        EXPECT_EQ(fit.verticalBar, c.vertical) << c.what;
        EXPECT_EQ(fit.virtualWidth, 80 * c.cellWidth) << c.what;
        EXPECT_EQ(fit.virtualHeight, 24 * c.cellHeight) << c.what;
        EXPECT_EQ(fit.stepX, c.horizontal ? c.cellWidth : 0) << c.what;
        EXPECT_EQ(fit.stepY, c.vertical ? c.cellHeight : 0) << c.what;
        if (!c.horizontal && !c.vertical) {
            EXPECT_EQ(fit.windowWidth, c.windowWidth) << c.what;
            EXPECT_EQ(fit.windowHeight, c.windowHeight) << c.what;
        }
    }
    // The vertical-bar-only case hugs the grid across, beside the bar.
    SizerLayout sizer(24, 80);
    sizer.setMargins(4, 4, 20, 20);
    const SizerFit& fit = sizer.fitToClientSize(900, 300);
    EXPECT_EQ(fit.windowWidth, 80 * 11 + 20);
    EXPECT_EQ(fit.windowHeight, 300);
}

TEST_F(ClientFramesTest, SizedAreasScaleWithTheCellsAndLeaveTheListSafely) {
    newScreenChain(1);
    auto sizer = std::make_unique<SizerLayout>(10, 40);
    sizer->fitToClientSize(320, 200);  // 8 x 20 cells
    ASSERT_EQ(sizer->cellWidth(), 8);
    // The margin flag: at column 0 the area keeps x 0 and grows 3 pixels;
    // at column 2 it starts 3 pixels left of 16 and is 6 pixels wider.
    EXPECT_EQ(sizer->cellsToPixels(0, 1, 5, 1, true), (PixelRect{0, 20, 43, 20}));
    EXPECT_EQ(sizer->cellsToPixels(2, 1, 5, 1, true), (PixelRect{13, 20, 46, 20}));
    EXPECT_EQ(sizer->cellsToPixels(2.5f, 0.5f, 1.5f, 1, false), (PixelRect{20, 10, 12, 20}));
    // Hostile cell values from the wire give empty, never negative, rectangles.
    EXPECT_EQ(sizer->cellsToPixels(-3, std::nanf(""), -1, 2, false), (PixelRect{0, 0, 0, 40}));

    struct Recorded : SizedArea {
        using SizedArea::SizedArea;
        int applied = 0;
        void applyPixels() override { ++applied; }
    };
    Recorded area(*sizer, 4, 2, 10, 3, false);
    EXPECT_EQ(area.pixels(), (PixelRect{32, 40, 80, 60}));
    sizer->fitToClientSize(640, 400);  // 16 x 40 cells: every area again
    EXPECT_EQ(area.applied, 1);
    EXPECT_EQ(area.pixels(), (PixelRect{64, 80, 160, 120}));
    area.removeFromSizer();
    EXPECT_TRUE(sizer->checkRemoved(area));
    EXPECT_EQ(area.sizer(), nullptr);
    sizer->fitToClientSize(320, 200);
    EXPECT_EQ(area.applied, 1);  // a removed area is left alone

    // An area destroyed while listed leaves the list; a sizer closed with
    // areas detaches them (both are logged, neither crashes).
    {
        Recorded listed(*sizer, 0, 0, 1, 1, false);
        EXPECT_EQ(sizer->areas().size(), 1u);
    }
    EXPECT_TRUE(sizer->areas().empty());
    auto late = std::make_unique<Recorded>(*sizer, 0, 0, 1, 1, false);
    sizer.reset();
    late->recomputePixels();
    EXPECT_EQ(late->sizer(), nullptr);
    late.reset();
    // A sizer of no rows or columns counts as one cell.
    SizerLayout empty(0, 0);
    EXPECT_EQ(empty.rows(), 1);
    EXPECT_EQ(empty.columns(), 1);
}

// ---- button row -------------------------------------------------------------------------------

TEST_F(ClientFramesTest, ButtonsOfARowReplaceTheOnesTheyTouchAndQueueTheirKeys) {
    ButtonRow row(2, 96);
    EXPECT_EQ(row.rowPitch(), 40);
    EXPECT_EQ(row.buttonHeight(), 32);
    EXPECT_EQ(row.topMargin(), 4);
    EXPECT_EQ(row.height(), 80);
    ScreenAttribute plain;
    EXPECT_TRUE(row.addButton(0, 10, 10, plain, "Save", 0x0100, false));   // columns 10-19
    EXPECT_TRUE(row.addButton(1, 19, 5, plain, "Other row", 0x0200, false));
    EXPECT_TRUE(row.addButton(0, 30, 5, plain, "Apart", 0x0300, false));
    // Starting on the old button's last column replaces it.
    EXPECT_TRUE(row.addButton(0, 19, 6, plain, "Print", 0x0400, true));
    ASSERT_EQ(row.buttons().size(), 3u);
    EXPECT_EQ(row.buttons()[0].label, "Other row");
    EXPECT_EQ(row.buttons()[1].label, "Apart");
    EXPECT_EQ(row.buttons()[2].label, "Print");
    // An empty label clears what it covers and adds nothing; a long one is cut.
    EXPECT_FALSE(row.addButton(0, 28, 4, plain, "", 0x0500, false));
    EXPECT_EQ(row.buttons().size(), 2u);
    EXPECT_TRUE(row.addButton(0, 40, 40, plain, std::string(100, 'L'), 0x0600, false));
    EXPECT_EQ(row.buttons().back().label, std::string(80, 'L'));
    EXPECT_FALSE(row.addButton(0, -1, 4, plain, "Bad", 1, false));
    EXPECT_FALSE(row.addButton(0, 3, 0, plain, "Bad", 1, false));

    std::vector<PixelRect> rects = row.layoutButtons(800, 80);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (PixelRect{190, 44, 50, 32}));   // row 1, columns 19-23
    EXPECT_EQ(rects[1], (PixelRect{190, 4, 60, 32}));    // row 0, columns 19-24
    EXPECT_EQ(rects[2], (PixelRect{400, 4, 400, 32}));

    row.click(0);   // queues its key
    row.click(1);   // disabled: nothing
    row.click(99);  // no such button
    EXPECT_EQ(readKeyboardBuffer(true), 0x0200);
    EXPECT_EQ(readKeyboardBuffer(true), -1);
}

TEST_F(ClientFramesTest, MainAreaPutsTheButtonRowBelowTheGridAndKeepsItsCountOn9999) {
    newScreenChain(1);
    mainWindow(24, 80, 2, 0);
    ScreenChain* chain = currentScreenChain();
    ASSERT_TRUE(chain->buttonRow);
    EXPECT_EQ(chain->buttonRow->rows(), 2);
    ASSERT_TRUE(addRowButton(0, 0, 8, ScreenAttribute(), "F1 Help", 0x0100, false));
    MainAreaLayout layout = layoutMainArea(800, 560);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.buttonRow, (PixelRect{0, 480, 800, 80}));
    EXPECT_EQ(layout.topArea, (PixelRect{0, 0, 800, 480}));
    EXPECT_EQ(layout.grid.cellWidth, 10);
    EXPECT_EQ(layout.grid.cellHeight, 20);
    ASSERT_EQ(layout.buttons.size(), 1u);
    EXPECT_EQ(layout.buttons[0], (PixelRect{0, 4, 80, 32}));
    // A frame lower than the rows: the rows take it all, the grid nothing.
    layout = layoutMainArea(800, 50);
    EXPECT_EQ(layout.buttonRow.height, 50);
    EXPECT_EQ(layout.topArea.height, 0);

    mainWindow(24, 80, BUTTON_ROWS_KEEP, 0);
    EXPECT_EQ(currentScreenChain()->buttonRow->rows(), 2);
    mainWindow(24, 80, 0, 0);
    EXPECT_EQ(currentScreenChain()->buttonRow->rows(), 0);
    EXPECT_EQ(layoutMainArea(800, 480).buttonRow.height, 0);
}

// ---- the command console ------------------------------------------------------------------

TEST_F(ClientFramesTest, GraphicalChainsShowTheConsoleByTerminalKind) {
    newScreenChain(1);
    // CONSOLE ON: the console of a graphical chain shows from the set-up on;
    // the main frame gets a grid of the size asked for.
    setKind(CONSOLE_ON);
    mainWindow(10, 40, 0, CONFIG_GUI_CONSOLE, CONSOLE_WINDOW_NUMBER);
    EXPECT_TRUE(m_frames.lastSetup.graphical);
    EXPECT_EQ(m_frames.lastSetup.gridRows, 10);
    EXPECT_EQ(m_frames.lastSetup.gridColumns, 40);
    EXPECT_EQ(currentScreenChain()->textWin->rows(), 24);
    EXPECT_TRUE(commandConsoleShown());
    // DEBUGCONSOLEOFF hides it; screen action 1792 shows it again for ON.
    deliver(DEBUGCONSOLEOFF_ASYNC, {});
    EXPECT_FALSE(commandConsoleShown());
    doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_TRUE(commandConsoleShown());
    // PROGRAM_CONTROL: stepping keeps it, a plain run hides it.
    deliver(PROGRAM_CONTROL_ASYNC, {remoteInt(1)});
    EXPECT_TRUE(commandConsoleShown());
    deliver(PROGRAM_CONTROL_ASYNC, {remoteInt(0)});
    EXPECT_FALSE(commandConsoleShown());

    // DATA_ONLY: shown once the console's text window holds text, after
    // the reply of the print that put it there; a clear hides it again.
    setKind(CONSOLE_DATA_ONLY);
    doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_FALSE(commandConsoleShown());
    screenPrint(CONSOLE_WINDOW_NUMBER, "hello");
    EXPECT_TRUE(commandConsoleShown());
    deliver(PROGRAM_CONTROL_ASYNC, {remoteInt(0)});
    EXPECT_TRUE(commandConsoleShown());
    doScreenAction(nullptr, SCR_CLEAR_AREA, 0, 0, -1, 0, nullptr, nullptr, 0);
    deliver(PROGRAM_CONTROL_ASYNC, {remoteInt(0)});
    EXPECT_FALSE(commandConsoleShown());

    // OFF and the OFF_WHEN_SHELLED kinds hide it; without a screen of the
    // outside screen manager OFF_WHEN_SHELLED raises the main frame, ALWAYS
    // leaves the screen to the screen manager.
    setKind(CONSOLE_ON);
    doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
    for (int kind : {CONSOLE_OFF, CONSOLE_OFF_WHEN_SHELLED, CONSOLE_OFF_WHEN_SHELLED_ALWAYS}) {
        setKind(CONSOLE_ON);
        doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
        int raises = m_frames.raises;
        setKind(kind);
        doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
        EXPECT_FALSE(commandConsoleShown()) << kind;
        EXPECT_EQ(m_frames.raises, raises + (kind == CONSOLE_OFF_WHEN_SHELLED ? 1 : 0)) << kind;
    }
    // The port heard each change once.
    for (size_t i = 1; i < m_frames.consoleChanges.size(); ++i)
        EXPECT_NE(m_frames.consoleChanges[i], m_frames.consoleChanges[i - 1]);
}

TEST_F(ClientFramesTest, CharacterChainsNeverShowAConsole) {
    newScreenChain(1);
    setKind(CONSOLE_ON);
    mainWindow(24, 80, 0, 0);
    EXPECT_FALSE(m_frames.lastSetup.graphical);
    EXPECT_FALSE(commandConsoleShown());
    // ON raises the main frame instead; DATA_ONLY with text shows nothing.
    doScreenAction(nullptr, SCR_RAISE_FRAME, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(m_frames.raises, 1);
    setKind(CONSOLE_DATA_ONLY);
    screenPrint(0, "text");
    EXPECT_FALSE(commandConsoleShown());
    EXPECT_TRUE(m_frames.consoleChanges.empty());
    // A switch to a graphical chain with ON shows its console; back hides it.
    newScreenChain(2);
    setKind(CONSOLE_ON);
    mainWindow(10, 40, 0, CONFIG_GUI_CONSOLE, CONSOLE_WINDOW_NUMBER);
    EXPECT_TRUE(commandConsoleShown());
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(1)});
    EXPECT_FALSE(commandConsoleShown());
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(2)});
    EXPECT_TRUE(commandConsoleShown());
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(99)});  // no such chain: nothing changes
    EXPECT_TRUE(commandConsoleShown());
    EXPECT_EQ(currentScreenChain()->id, 2);
    // A new chain hides the console of the one before.
    deliver(SCREEN_CHAIN_ASYNC, {remoteInt(3)});
    EXPECT_FALSE(commandConsoleShown());
}

// ---- menus on several frames ----------------------------------------------------------------

TEST_F(ClientFramesTest, MenusOfAGraphicalChainLiveOnTheFrameOfTheirWindow) {
    newScreenChain(1);
    mainWindow(10, 40, 0, CONFIG_GUI_CONSOLE, CONSOLE_WINDOW_NUMBER);
    menus(CONSOLE_WINDOW_NUMBER, {"&Console", "  &Clear"}, {"c", "clear-data"}, {"", "KF3"});
    menus(0, {"&File", "  &Open"}, {"f", "open-data"}, {"", "KF5"});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_CONSOLE], std::vector<std::string>{"&Console"});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&File"});

    // Each frame's choice takes its own entry: key, index and data text.
    menuChosenOnFrame(MENU_FRAME_CONSOLE, MENU_FIRST_ID + 1);
    EXPECT_EQ(readKeyboardBuffer(true), 0x0300);
    EXPECT_EQ(menuDataOf(-2), "clear-data");
    menuChosenOnFrame(MENU_FRAME_MAIN, MENU_FIRST_ID + 1);
    EXPECT_EQ(readKeyboardBuffer(true), 0x0500);
    EXPECT_EQ(menuDataOf(-2), "open-data");
    // An index names an entry of the main frame's menus.
    EXPECT_EQ(menuDataOf(0), "f");

    // Changes and the status read the frame of the window named.
    auto array = serializeValue([] {
        ProgramValue value;
        value.flags = ProgramValue::STRING | 1;
        value.dimensions = {2};
        value.maxLength = 20;
        value.strings = {"&Screen", "  &Wipe"};
        return value;
    }());
    s_sent.clear();
    deliver(MENUCHANGE_CALL, {remoteInt(CONSOLE_WINDOW_NUMBER), remoteBuffer(array.get()), remoteInt('"')});
    EXPECT_EQ(onlySent().args.intValue(0), 0);
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_CONSOLE], std::vector<std::string>{"&Screen"});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&File"});
    EXPECT_EQ(menuInputInfo(windowMenuFrame(0), '"'), (std::vector<std::string>{"&File", "&Open"}));
    // Alt and a letter opens a menu of the frame that takes the keys.
    EXPECT_TRUE(menuHasAccelerator('f'));
    EXPECT_FALSE(menuHasAccelerator('s'));
    setKeyboardMenuFrame(MENU_FRAME_CONSOLE);
    EXPECT_TRUE(menuHasAccelerator('s'));
    EXPECT_FALSE(menuHasAccelerator('f'));
    setKeyboardMenuFrame(MENU_FRAME_MAIN);
}

TEST_F(ClientFramesTest, ChainSwitchesShowEachChainsOwnMenus) {
    newScreenChain(1);
    mainWindow(24, 80, 0, 0);
    menus(0, {"&Orders", "  &New"}, {"o", "new"}, {"", "E"});
    newScreenChain(2);
    mainWindow(24, 80, 0, 0);
    // A new chain's frame starts with the default bar, not the old chain's menus.
    EXPECT_TRUE(m_frames.barTitles[MENU_FRAME_MAIN].empty());
    menus(0, {"&Stock"}, {"s"}, {"E"});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&Stock"});

    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(1)});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&Orders"});
    menuChosen(MENU_FIRST_ID + 1);
    EXPECT_EQ(readKeyboardBuffer(true), KEY_MENU_EVENT);
    EXPECT_EQ(menuDataOf(-2), "new");
    // Removing the non-retained menus works on the current chain's frame only.
    deliver(MENUNONRETAINED_ASYNC, {});
    EXPECT_TRUE(m_frames.barTitles[MENU_FRAME_MAIN].empty());
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(2)});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&Stock"});
    // A new chain takes the old chain's menus off the bar.
    deliver(SCREEN_CHAIN_ASYNC, {remoteInt(3)});
    EXPECT_TRUE(m_frames.barTitles[MENU_FRAME_MAIN].empty());
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(2)});

    // A chain cleared with the last choice in it leaves no choice behind.
    menuChosen(MENU_FIRST_ID);
    EXPECT_EQ(readKeyboardBuffer(true), KEY_MENU_EVENT);
    deliver(SCREEN_CLEAR_ASYNC, {remoteInt(2)});
    EXPECT_EQ(menuDataOf(-2), "<none>");
}

// ---- frames of their own ---------------------------------------------------------------------

TEST_F(ClientFramesTest, WindowsInFramesOfTheirOwnHaveTheirOwnGridAndMenusAndCloseWithTheWindow) {
    newScreenChain(1);
    mainWindow(24, 80, 0, 0);
    AlternateFrameSetup setup;
    setup.window = 5;
    setup.rows = 10;
    setup.columns = 30;
    EXPECT_EQ(openAlternateFrame(setup), nullptr);  // a character chain has none
    newScreenChain(2);
    mainWindow(24, 80, 0, CONFIG_GUI_CONSOLE, CONSOLE_WINDOW_NUMBER);
    setup.window = 0;
    EXPECT_EQ(openAlternateFrame(setup), nullptr);  // window 0 lies on the main frame
    setup.window = 5;
    AlternateFrame* frame = openAlternateFrame(setup);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(findAlternateFrame(5), frame);
    SizerFit fit;
    ASSERT_TRUE(layoutAlternateFrame(*frame, 300, 200, fit));
    EXPECT_EQ(fit.cellWidth, 10);
    EXPECT_EQ(fit.cellHeight, 20);

    // Its menus are its own; Alt and a letter there opens them.
    menus(5, {"&Window"}, {"w"}, {"E"});
    menus(0, {"&Main"}, {"m"}, {"E"});
    EXPECT_EQ(frame->menus.state, 3);
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_ALTERNATE], std::vector<std::string>{"&Window"});
    EXPECT_EQ(m_frames.barTitles[MENU_FRAME_MAIN], std::vector<std::string>{"&Main"});
    setKeyboardMenuFrame(MENU_FRAME_ALTERNATE, 5);
    EXPECT_TRUE(menuHasAccelerator('w'));
    EXPECT_FALSE(menuHasAccelerator('m'));
    setKeyboardMenuFrame(MENU_FRAME_MAIN);
    menuChosen(frame->menus, MENU_FIRST_ID);
    EXPECT_EQ(readKeyboardBuffer(true), KEY_MENU_EVENT);
    EXPECT_EQ(menuDataOf(-2), "w");

    // Switching chains hides and shows it; closing the window closes it.
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(1)});
    deliver(SCREEN_SWITCH_ASYNC, {remoteInt(2)});
    WindowChannel channel;
    channel.ufnbr = 5;
    channel.height = 10;
    channel.width = 30;
    ClientWindow* window = storeWindowChannel(channel);
    doScreenAction(window, SCR_CLOSE_WINDOW, 0, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(findAlternateFrame(5), nullptr);
    EXPECT_EQ(menuDataOf(-2), "<none>");  // the choice went with its frame
    // A chain cleared with a frame still open closes it too.
    setup.window = 6;
    ASSERT_NE(openAlternateFrame(setup), nullptr);
    deliver(SCREEN_CLEAR_ASYNC, {remoteInt(2)});
    EXPECT_EQ(m_frames.alternateEvents,
              (std::vector<std::string>{"open 5", "hide 5", "show 5", "close 5", "open 6", "close 6"}));
}

// Windows opened inside a window of a frame of its own live on that frame's
// grid, however deep; a tab page's controls sit on its page, a window
// without such an ancestor on the main frame's grid.
TEST_F(ClientFramesTest, ChildWindowsOfAFrameOfItsOwnShowOnThatFramesGrid) {
    newScreenChain(3);
    mainWindow(24, 80, 0, CONFIG_GUI_CONSOLE, CONSOLE_WINDOW_NUMBER);
    auto open = [](int32_t number, int32_t parent, float top, float left, int32_t flags) {
        WindowChannel channel = windowRecord(number, 4, 20);
        channel.topRow = top;
        channel.leftColumn = left;
        auto record = serializeRecord(channel);
        ScreenPosition cell{12, 24};
        auto place = serializeRecord(cell);
        deliver(SCREEN_OPEN_CALL, {remoteBuffer(record.get()), remoteInt(parent), remoteInt(0), remoteNull(),
                                   remoteNull(), remoteText("Page"), remoteNull(), remoteNull(), remoteNull(),
                                   remoteNull(), remoteNull(), remoteInt(flags), remoteNull(),
                                   remoteBuffer(place.get()), remoteInt(0), remoteNull()});
    };
    open(5, -1, 0, 0, 0);                      // PARENT=NONE: a frame of its own
    open(6, 5, 2, 3, 0);                       // inside it
    open(7, 6, 4, 5, 1);                       // a tab page inside the child
    open(8, CONSOLE_WINDOW_NUMBER, 1, 1, 0);   // on the main frame
    const AlternateFrame* frame = findAlternateFrame(5);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(gridHostWindow(5), 5);
    EXPECT_EQ(gridHostWindow(6), 5);
    EXPECT_EQ(gridHostWindow(7), 7);
    EXPECT_EQ(gridHostWindow(8), -1);
    EXPECT_EQ(windowSizer(6), frame->sizer.get());
    EXPECT_EQ(windowSizer(7), frame->sizer.get());
    EXPECT_EQ(windowSizer(8), currentScreenChain()->mainSizer());
    int top = -1, left = -1;
    hostCellOrigin(6, top, left);
    EXPECT_EQ(top, 0);  // the frame's grid starts at its window's origin
    EXPECT_EQ(left, 0);
    hostCellOrigin(7, top, left);
    EXPECT_EQ(top, 4);  // the page's own origin
    EXPECT_EQ(left, 5);
    TabContainer* container = findTabContainer(7);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parent, 6);

    // FONTSIZE of the child answers the frame's cells, height first.
    s_sent.clear();
    deliver(GET_WINDOW_INFO_CALL, {remoteInt(6), remoteInt(3)});
    ASSERT_FALSE(s_sent.empty());
    ASSERT_TRUE(s_sent.back().args.hasData(0));
    double values[2] = {};
    ASSERT_EQ(readDoubleArray(s_sent.back().args.data(0), s_sent.back().args.dataLength(0), values, 2), 0);
    EXPECT_EQ(values[0], frame->sizer->cellHeight());
    EXPECT_EQ(values[1], frame->sizer->cellWidth());

    // A parent number that names the window itself ends the walk.
    WindowChannel self;
    self.ufnbr = 9;
    storeWindowChannel(self)->parent = 9;
    EXPECT_EQ(gridHostWindow(9), -1);
    deliver(SCREEN_CLEAR_ASYNC, {remoteInt(3)});
}
