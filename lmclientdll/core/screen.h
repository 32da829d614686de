// Screen chains, the client's copies of the runtime's window records, and the
// screen actions: every change of the character screen, from the runtime's
// SCREEN_CALL or from the client's own code, goes through doScreenAction.
//
// Invariants:
//  1. Positions, origins and sizes come from the wire as floats and are
//     untrusted: NaN and negative values count as 0, values are clipped to
//     the screen; nothing is written outside the grid.
//  2. A chain id, window number or saved-screen number that names nothing is
//     ignored (no crash, no change).
//  3. Drawing actions that arrive before the chain has a text window change
//     only the window record (the client keeps no screen yet).
#pragma once

#include "textwin.h"
#include "serialize.h"
#include "sizer.h"
#include "buttonrow.h"
#include "menu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

// Screen action codes.
enum ScreenAction : int {
    SCR_PUT_CHAR = 17,
    SCR_GET_CARET = 32,
    SCR_SCROLL_UP = 48,
    SCR_SCROLL_DOWN = 64,
    SCR_BEEP = 80,
    SCR_MARK = 112,
    SCR_CURSOR_SHAPE = 128,
    SCR_SET_CURSOR = 129,
    SCR_FONT = 144,
    SCR_CLEAR_HOME = 145,
    SCR_LINE_STYLE = 160,
    SCR_CLEAR_AREA = 161,
    SCR_REPEAT_CHAR = 177,
    SCR_SET_ATTRIBUTE = 193,
    SCR_PRINT_COUNTED = 225,
    SCR_PRINT = 241,
    READ_SCR = 257,
    SCR_DELETE_CHAR = 273,
    SCR_INSERT_CHAR = 289,
    SCR_PRINT_COUNTED_ATTR = 305,
    SCR_PRINT_ATTR = 321,
    SCR_CLEAR_BUTTON_CODES = 322,
    SCR_PUT_BUTTON = 323,
    SCR_INSERT_CHAR_KEEP = 337,
    SCR_PRINT_ATTR_CLEAR = 353,
    SCR_CARET_ON = 512,
    SCR_CARET_OFF = 528,
    SCR_STATUS_TEXT = 544,
    SCR_STATUS_REDRAW = 560,
    SCR_SAVE_SCREEN = 768,
    SCR_RESTORE_SCREEN = 784,
    SCR_RESET_WINDOW = 1280,
    SCR_CLOSE_LIBRARY_WINDOWS = 1296,
    SCR_OPEN_WINDOW = 1536,
    SCR_CLOSE_WINDOW = 1552,
    SCR_REDRAW_BORDER = 1568,
    SCR_RAISE_FRAME = 1792,
    SCR_CLEAR_CHAIN = 2048,
    SCR_SAVE_FONT_SIZE_POSITION = 2304,
    SCR_TITLE = 4096,
    SCR_MIN_CELL_SIZE = 4352,
    SCR_FREE_SAVED_SCREEN = 4608,
};

// The window type of every stored copy.
constexpr uint8_t FILETYPE_WINDOW_DISPLAY = 128;
// configGuiMode bit of a graphical chain.
constexpr uint8_t CONFIG_GUI_CONSOLE = 1;
// configGuiMode bit of a chain whose program's calls of the outside screen
// manager are passed over (they do nothing and succeed).
constexpr uint8_t CONFIG_GUI_SKIP_SCREEN_MANAGER = 4;
// The window number of a graphical chain's console window (the command
// console's text); window 0 is then the main frame's screen window.
constexpr int32_t CONSOLE_WINDOW_NUMBER = 225;

// The client's copy of one window record and the cells saved under it.
struct ClientWindow {
    WindowChannel channel;
    std::unique_ptr<SavedCells> saved;  // ufssave
    int32_t parent = -1;                // the window it was opened in (-1 none)
};

// A window of a GUI-mode chain opened without a parent (other than window
// 0) lives in a frame of its own, with its own cell grid and menus.
struct AlternateFrame {
    int32_t window = 0;
    std::unique_ptr<SizerLayout> sizer;
    MenuFrame menus;
};

// Where such a frame shows: its grid in cells and its rectangle in pixels.
struct AlternateFrameSetup {
    int32_t window = 0;
    int rows = 1, columns = 1;
    int x = 0, y = 0, width = 0, height = 0;
    bool centred = true;
    std::string title;
    std::string settingsName;  // its placement is saved and reused under it
};

// Windows opened as tab pages (flag 1) with the same rectangle share one
// tab container on their parent's grid; each page holds one window.
struct TabPage {
    int32_t window = 0;
    std::string caption;
};
struct TabContainer {
    int32_t parent = 0;                    // the window whose grid holds it
    int top = 0, left = 0, rows = 0, columns = 0;  // screen cells, the page's frame included
    std::vector<TabPage> pages;
    int selected = 0;
};

struct ScreenChain {
    int32_t id = 0;
    int rows = 24, columns = 80;
    uint8_t configGuiMode = 0;
    std::unique_ptr<TextGrid> textWin;
    std::map<int32_t, std::unique_ptr<ClientWindow>> windows;
    // The cell grids: the first holds the text window (on the command
    // console in a graphical chain, else on the main frame); a graphical
    // chain's second is the main frame's grid for its screen windows.
    std::unique_ptr<SizerLayout> sizers[2];
    std::unique_ptr<ButtonRow> buttonRow;
    // The program menus of the frames of the two grids.
    MenuFrame menus[2];
    // The frames of windows opened in a frame of their own, by window number.
    std::map<int32_t, std::unique_ptr<AlternateFrame>> alternates;
    // The tab containers of its windows.
    std::vector<std::unique_ptr<TabContainer>> tabs;
    bool graphical() const { return (configGuiMode & CONFIG_GUI_CONSOLE) != 0; }
    // The main frame's grid: the second when there is one, else the first.
    SizerLayout* mainSizer() const { return sizers[1] ? sizers[1].get() : sizers[0].get(); }
    // The menus of the main frame (the second grid's in a graphical chain).
    MenuFrame& mainMenus() { return graphical() ? menus[1] : menus[0]; }
    ~ScreenChain();
};

// A window's extent in whole cells, clipped to the screen.
struct WindowArea {
    int top = 0, left = 0, rows = 0, columns = 0;
    int bottom() const { return top + rows - 1; }
    int right() const { return left + columns - 1; }
};

// ---- chains ---------------------------------------------------------------------

// The current chain (none before the first SCREEN_CHAIN_ASYNC).
ScreenChain* currentScreenChain();
// The chain of the id; 0 the current one; null when unknown.
ScreenChain* findScreenChain(int32_t id);
void newScreenChain(int32_t id);
void switchScreenChain(int32_t id);
void clearScreenChain(int32_t id);
// Destroys every chain and the saved screens (session end, tests).
void clearAllScreenChains();

// ---- window records ----------------------------------------------------------------

ClientWindow* findWindowChannel(int32_t number);
// Stores the record (type 128) over the copy of its number or as a new copy.
ClientWindow* storeWindowChannel(const WindowChannel& record);
void removeWindowChannel(int32_t number);
// Merges a received record into the copy of its number, keeping the saved
// cells; null for an empty or damaged argument.
ClientWindow* receiveWindowChannel(const uint8_t* data, int32_t length);
WindowArea windowArea(const WindowChannel& channel);

// ---- the screen's settings -------------------------------------------------------

// The defaults of the field-configuration members the screen uses.
void resetScreenDefaults();
// The attribute of an emphasis mask (8 R, 4 H, 2 B, 1 U).
ScreenAttribute composeEmphasisAttribute(int mask);
const ScreenAttribute& normalAttribute();
// The attribute a window's cells take: its own, else the normal one.
ScreenAttribute windowCellAttribute(const WindowChannel& channel);

// The minimum cell size of the configuration (screen action 4352; 0 none).
void minimumCellSize(int& width, int& height);

// ---- actions -------------------------------------------------------------------------

// One screen action (see the action codes); the window may be null (a
// full-screen record is used); data is the action data as sent (texts and
// border records) or unpacked (counted prints).
int32_t doScreenAction(ClientWindow* window, int action, float row, float column, int32_t value1, int32_t value2,
                       const ScreenAttribute* attribute, const std::string* data, int32_t clickCode);

// The main-window set-up of the current chain (MAINWINDOW_CALL's work).
struct MainWindowRequestView {
    int topRow = 0, leftColumn = 0, rows = 24, columns = 80;
    std::string title;
    int buttonRows = 9999, cellHeight = 0, cellWidth = 0, placementFlags = 0;
    int guiMode = 0;
    std::string settingsName;
};
void setupMainWindow(ClientWindow* window, const MainWindowRequestView& request);

// The main frame's area laid out for its client size: the button row at
// the bottom, the top area above it with the main grid fitted to it.
struct MainAreaLayout {
    bool valid = false;  // false without a chain or before its set-up
    PixelRect topArea, buttonRow;
    std::vector<PixelRect> buttons;
    SizerFit grid;
};
MainAreaLayout layoutMainArea(int width, int height);
// The command console's grid fitted to its client size (graphical chains).
bool layoutConsoleArea(int width, int height, SizerFit& fit);

// A frame of its own for a window of the current GUI-mode chain (none in
// a character chain; an open one of that window is closed first).
AlternateFrame* openAlternateFrame(const AlternateFrameSetup& setup);
// Closes the window's own frame (nothing when it has none).
void closeAlternateFrame(int32_t window);
AlternateFrame* findAlternateFrame(int32_t window);
// The frame's grid fitted to its client size.
bool layoutAlternateFrame(const AlternateFrame& frame, int width, int height, SizerFit& fit);

// A window of a graphical chain opened with its options: PARENT=NONE (no
// parent, not window 0) gets a frame of its own, a tab page (flag 1) a page
// in the tab container of its rectangle. Nothing in a character chain.
struct ScreenWindowSetup {
    int32_t parent = -1;  // -1 none
    int32_t flags = 0;    // 1 tab page, 4 not centred
    std::string caption;
    int cellWidth = 0, cellHeight = 0;  // of a frame of its own (0: 12 x 24)
    std::string settingsName;
};
void openScreenWindow(const WindowChannel& channel, const ScreenWindowSetup& setup);
// The window closes: its frame or tab page goes (the container with its
// last page).
void closeScreenWindow(int32_t window);
// The tab container holding the window as a page (null when none) and the
// page's index.
TabContainer* findTabContainer(int32_t window, int* index = nullptr);
// The user chose a page: the program gets key 5C00 and CURTAB without a
// window answers that page's window from now on.
void tabChosenByUser(TabContainer& container, int index);
// The window number of the page the user chose last (0 none).
int32_t lastTabChange();
// The window's page becomes the selected one (no key for the program).
void selectOwnTab(int32_t window);
// The screen cell at which the grid host of the window's controls starts:
// a window in a frame of its own or on a tab page has its controls placed
// relative to its own origin; 0,0 for windows on the main grid.
void hostCellOrigin(int32_t window, int& top, int& left);
// The tabs of the tab containers for the test dump, one line each as the
// controls' lines: "control tab window W cell R C W H pixel X Y W H focus S
// value [CAPTION] screen X Y", its cell the one under the tab's centre, S 1
// for the selected page, X Y the tab's top left corner on the display.
std::string tabDumpText();
// The cell grid the window's controls are scaled with: its own frame's, its
// tab container's parent's, else the main frame's (null without a chain).
SizerLayout* windowSizer(int32_t window);
// The window whose grid shows the window's controls: the window itself or
// the nearest window it was opened in that has a frame of its own or is a
// tab page; -1 for the main frame's grid.
int32_t gridHostWindow(int32_t window);

// A button of the current chain's button row (FIELDS' button-row fields);
// false without a button row or when nothing was added.
bool addRowButton(int row, int column, int length, const ScreenAttribute& attribute, const std::string& label,
                  int32_t keyCode, bool disabled);

// Saved whole screens handed to the runtime by number.
int32_t saveScreenNumber(int32_t window);
void restoreScreenNumber(int32_t window, int32_t number);
void deleteScreenNumber(int32_t number);

// The printable form of the screen as print-screen sends it: each cell's
// character, a blank where the colours hide it or it is not printable, then
// the 80-column status line: (rows + 1) x columns bytes.
std::string printScreenText();
// Print-screen from the keyboard: sends the text with PRINTSCREEN_CALL.
void printScreen();

}  // namespace lmclient
