// The port between the terminal's models (screen chains, the character grid,
// the status line, the terminal dialogs) and the front end that shows them.
//
// The core keeps all state; the front end only paints the grid from the
// model (in its paint events, from the cells the grid marks changed), keeps
// the frames and runs the dialogs. Every operation has a harmless default so
// that headless tests override only what they look at. All calls come on the
// host's thread.
#pragma once

#include "utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

class TextGrid;
class ButtonRow;
struct AlternateFrame;
struct AlternateFrameSetup;
struct TabContainer;
struct ImageType;

// What the main-window set-up asks of the frame.
struct TerminalFrameSetup {
    int rows = 24, columns = 80;
    std::string title;           // empty: keep the current one
    int cellWidth = 0, cellHeight = 0;  // pixels asked for (0: the default)
    int placementFlags = 0;      // 0x20 maximised, 0x40 keep, 0x80 position given
    int topRow = 0, leftColumn = 0;
    std::string settingsName;    // the placement's settings name
    std::string fontName;        // the main font's face name
    // A graphical chain: the grid shows on the command console, and the main
    // frame holds a grid of gridRows x gridColumns cells for screen windows.
    bool graphical = false;
    int gridRows = 0, gridColumns = 0;
};

// The status line as the frames show it: mode 0 no bar, 1 the eight fields,
// 2 the message field alone.
struct StatusLineView {
    int mode = 0;
    std::string texts[10];  // as shown: a blank, then the field's text
    ScreenAttribute attributes[10];
};

class TerminalPort {
public:
    virtual ~TerminalPort() = default;

    // The main terminal frame shows this grid (created on first use).
    virtual void showTerminal(TextGrid*, const TerminalFrameSetup&) {}
    // The grid is about to be destroyed: the frame forgets it.
    virtual void forgetGrid(TextGrid*) {}
    // Paints what changed: at once with force, else at most every few
    // milliseconds (output bursts are painted together).
    virtual void flush(bool /*force*/) {}
    virtual void setTitle(const std::string&) {}
    // FREEZE: the main area is hidden while the program draws; THAW shows it.
    virtual void freeze(bool) {}
    virtual void beep() {}
    virtual void raiseFrame() {}
    // The main terminal frame leaves the screen (an outside screen manager
    // owns it, terminal kinds 4 and 5).
    virtual void hideFrame() {}
    // The screen manager's waiting box (dllscreen.h): a one-shot timer whose
    // end calls dllTimerFired, and the box itself, whose Cancel button and
    // close box call dllTaskBoxCancelled.
    virtual void startWaitTimer(int /*milliseconds*/) {}
    virtual void stopWaitTimer() {}
    virtual void showWaitBox() {}
    virtual void destroyWaitBox() {}
    virtual void updateStatusLine(const StatusLineView&) {}
    // The command console of a graphical chain is shown or hidden.
    virtual void showConsole(bool) {}
    // A window's frame of its own: created and shown, shown or hidden with
    // its chain, closed (before the core forgets the frame).
    virtual void openAlternateFrame(const AlternateFrame&, const AlternateFrameSetup&) {}
    virtual void showAlternateFrame(const AlternateFrame&, bool /*shown*/) {}
    virtual void closeAlternateFrame(const AlternateFrame&) {}
    // A tab container was made or its pages or selection changed; it goes.
    virtual void showTabContainer(const TabContainer&) {}
    virtual void closeTabContainer(const TabContainer&) {}
    // A page's tab as shown: pixels from the client origin of the frame it
    // shows in, and its top left corner on the display (false when it does
    // not show).
    virtual bool tabRect(const TabContainer&, int /*index*/, int& x, int& y, int& width, int& height, int& screenX,
                         int& screenY) {
        x = y = width = height = screenX = screenY = 0;
        return false;
    }
    // The main frame's button row changed (rows or buttons).
    virtual void showButtonRow(const ButtonRow&) {}
    // Saves the frames' font, size and position (FONT_SIZE_POSN).
    virtual void saveFontSizePosition() {}
    // The terminal as it shows now, as a picture (the screen print); none
    // without a terminal.
    virtual std::shared_ptr<ImageType> terminalPicture() { return nullptr; }
    // The display's pixels per inch (the button row's metrics are in points).
    virtual int pixelsPerInch() { return 96; }
    // The cell size of the text window in pixels (0 before it exists).
    virtual void cellSize(int& width, int& height) { width = height = 0; }
    // The main frame's outer (client false) or client rectangle.
    virtual bool frameRect(bool /*client*/, int& x, int& y, int& width, int& height) {
        x = y = width = height = 0;
        return false;
    }
    // A window's own frame: its outer (client false) rectangle on the screen,
    // or its client size (false when it does not exist).
    virtual bool alternateFrameRect(const AlternateFrame&, bool /*client*/, int& x, int& y, int& width, int& height) {
        x = y = width = height = 0;
        return false;
    }

    // ---- dialogs -------------------------------------------------------------
    // buttons: 0 OK, 1 OK Cancel, 2 Yes No, 3 Yes No Cancel; icon 0 none,
    // 1 information, 2 error, 3 exclamation, 4 question. Result: 1 OK, 2 Yes,
    // 3 No, 4 Cancel.
    virtual int messageBox(const std::string& /*text*/, const std::string& /*caption*/, int /*buttons*/,
                           int /*icon*/, bool /*defaultNo*/) {
        return 1;
    }
    // The box with Abort (the default), Retry and Ignore: 1 Abort, 2 Retry,
    // 3 Ignore.
    virtual int abortRetryIgnore(const std::string& /*text*/, const std::string& /*caption*/) { return 1; }
    // The chosen index when OK was pressed, else the initial one.
    virtual int selectChoice(const std::string&, const std::vector<std::string>&, int initial) { return initial; }
    // The picture as the frames' icon.
    virtual void setIcon(const ImageType&) {}

    // ---- fonts -----------------------------------------------------------------
    // Whether a face of that name is installed (any case).
    virtual bool fontInstalled(const std::string&) { return false; }
    // The installed faces, fixed-pitch ones only when asked.
    virtual std::vector<std::string> fontNames(bool /*fixedPitchOnly*/) { return {}; }
    // A new main or three-dimensional font face for the text window.
    virtual void setTerminalFont(const std::string& /*face*/, bool /*threeD*/) {}
};

// The front end's terminal; null in headless use (the models then work alone).
extern TerminalPort* g_terminalPort;

}  // namespace lmclient
