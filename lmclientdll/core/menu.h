// Program menus: a terminal frame's menu bar built from three parallel
// string arrays (texts, data texts, options). The model lives here; the
// front end shows it through MenuPort and reports choices by menu id. A
// choice becomes a key code in the keyboard buffer and is remembered, so
// that the program can ask for it (MENU) and for its data text (MENU$).
#pragma once

#include "remote.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

constexpr int MENU_FIRST_ID = 6041;
constexpr int MENU_LAST_ID = 11041;
constexpr int MENU_PREFERENCES_ID = 5999;
constexpr int MENU_CONSOLE_PREFERENCES_ID = 6000;
constexpr int MENU_BAD_LIST = 840;
constexpr int MENU_NONE_SHOWN = 841;
constexpr int MENU_TEXT_LIMIT = 299;

// The option letters shared by menu entries and tool-bar tools.
struct MenuStatusBase {
    virtual ~MenuStatusBase() = default;
    bool checkable = false, grouped = false, isProtected = false, retained = false, event = false, checked = false;
    int32_t keyCode = 0;
    void setOptions(const std::string& options);
    // The option text as INPUT MENU STATUS shows it.
    std::string optionText() const;
};

struct MenuMaintainer : MenuStatusBase {
    std::string text, data;
    bool separator = false;
    int accelerator = 0;  // the character after the first "&", upper case
    int level = 0;
    int id = 0;
    int parent = -1;
    bool removed = false;
    void setText(const std::string& value);
};

// The frames that carry menus: the main terminal frame and, in a graphical
// chain, the command console and the frames of windows opened in a frame of
// their own.
constexpr int MENU_FRAME_MAIN = 0, MENU_FRAME_CONSOLE = 1, MENU_FRAME_ALTERNATE = 2;

// What the front end shows: 1 the default bar ("&Preferences"), 3 the
// program's menus.
struct MenuFrame {
    int state = 1;
    int frame = MENU_FRAME_MAIN;  // the frame whose bar shows them
    std::vector<std::unique_ptr<MenuMaintainer>> entries;  // slots may be null
    ~MenuFrame();
};

class MenuPort {
public:
    virtual ~MenuPort() = default;
    // Shows the frame's menus again from the model (the bar, its menus and
    // items) on the frame the model names.
    virtual void showMenus(const MenuFrame&) {}
};
extern MenuPort* g_menuPort;

// The main terminal frame's menus (of the current chain).
MenuFrame& mainMenuFrame();
// The menus of the frame that shows a window: in a graphical chain the
// console's for the console window, else the main frame's.
MenuFrame& windowMenuFrame(int32_t window);
// The frames of the current chain show their menus again (chain switches).
void attachProgramMenus();
// The frame whose window receives the keys now (Alt and a letter opens a
// menu of that frame's bar).
void setKeyboardMenuFrame(int frameKind, int32_t window = -1);
// A choice made on a given frame's bar.
void menuChosen(MenuFrame& frame, int id);
// The same, by the frame that received it.
void menuChosenOnFrame(int frameKind, int id);
int displayMenu(MenuFrame& frame, const std::vector<std::string>& texts, const std::vector<std::string>& data,
                const std::vector<std::string>& options);
int changeMenu(MenuFrame& frame, int kind, const std::vector<std::string>& values);
std::vector<std::string> menuInputInfo(const MenuFrame& frame, int kind);
// Builds the program menus from the arrays: 0, or 840 (the default bar is shown).
int displayMenu(const std::vector<std::string>& texts, const std::vector<std::string>& data,
                const std::vector<std::string>& options);
// A menu id chosen in the frame: remembered, and its key queued when the entry has the event flag.
void menuChosen(int id);
bool menuHasAccelerator(int letter);
int changeMenu(int kind, const std::vector<std::string>& values);
std::vector<std::string> menuInputInfo(int kind);
// The data text of an entry (-2: the last chosen); false when there is none.
bool menuData(int index, std::string& data);
int lastChosenMenu();
void setMenuOption(int value);
void removeNonRetainedMenus();
void resetMenus(bool showDefault);

void menuDisplayHandler(const RemoteArgs& args);
void menuChangeHandler(const RemoteArgs& args);
void menuInputInfoHandler(const RemoteArgs& args);
void menuGetDataHandler(const RemoteArgs& args);
void menuGetOptionHandler(const RemoteArgs& args);
void menuSetOptionHandler(const RemoteArgs& args);
void menuNonRetainedHandler(const RemoteArgs& args);

}  // namespace lmclient
