// The window-message command (DLLCALL_CALL with sub-code 129): a small
// built-in command set on the desktop's windows (titles, keys typed into
// the foreground window, window order and state) and the clipboard text.
// Its results are written back into the argument descriptors.
#pragma once

#include "dllcall.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

// A top-level window of the desktop.
struct DesktopWindow {
    uint64_t id = 0;
    std::string title;
};

enum class WindowShow { Normal, Minimized, Maximized };

// The desktop as the command sees it; the front end implements it on the
// display server, tests with a fake.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    // The window that has the keyboard focus: false when there is none.
    virtual bool foregroundWindow(DesktopWindow& window) = 0;
    // Every visible window with a non-empty title, in the server's order.
    virtual std::vector<DesktopWindow> windows() = 0;
    // One press or release of a key given by its virtual-key code (Windows
    // numbering); extended marks the right-hand modifiers.
    virtual void keyEvent(int virtualKey, bool press, bool extended) = 0;
    // Types one character as the current keyboard layout makes it, with
    // the modifiers it needs pressed around it.
    virtual void typeCharacter(unsigned char c) = 0;
    virtual WindowShow windowShow(uint64_t id) = 0;
    virtual void showWindow(uint64_t id, WindowShow show) = 0;
    // Puts the window on top of (or below) the others.
    virtual void restack(uint64_t id, bool top) = 0;
    // The title of the client's main terminal frame (empty without one).
    virtual std::string terminalTitle() = 0;
};

// The front end's desktop (null: the desktop sub-commands fail with 415).
void setDesktopPort(DesktopPort* port);
DesktopPort* desktopPort();

// Runs the sub-command named by argument 0: its error (412 for an unknown
// name), also stored into record[0] when that is still 0.
int windowMessageCommand(int32_t count, LmDllArgument* arguments, int32_t* record);

// Tests: the key pause back to its value at load.
void resetWindowMessageState();

}  // namespace lmclient
