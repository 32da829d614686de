// The terminal's frames over the toolkit: the main terminal frame with its
// text window (painted from the core's grid and raster), its status bar, and
// the terminal's dialogs (message box, choice list).
#pragma once

#include <cstdint>

class wxWindow;
class wxKeyEvent;

namespace lmclient {
class TerminalPort;
class CellRaster;
}

namespace lmclient::wx {

// The front end of the terminal's port (termport.h); one per process.
TerminalPort* createWxTerminalPort();

// The terminal's text window (null before the frame exists): the field
// controls are its children, placed on its cells.
wxWindow* terminalTextWindow();
// Its composed cells (the cell size and the colours of attributes).
const CellRaster* terminalRaster();
// Gives a window the terminal's key entries: its keys go to the keyboard.
void bindTerminalKeyEntries(wxWindow* window);
// A key pressed in a control that keeps its other keys: true when the
// keyboard took it.
bool terminalKeyDown(const wxKeyEvent& event);
// Called when the text window's cell size changed (controls are placed again).
extern void (*g_cellSizeChanged)();

// The toolkit window a GUI-mode window's screen window lies in: the "Fixed
// Position Window" of the cell grid of the window's own frame, else of the
// main frame's grid; null in character mode or before the set-up.
wxWindow* gridHost(int32_t window);

}  // namespace lmclient::wx
