// The terminal's frames over the toolkit: the main terminal frame with its
// text window (painted from the core's grid and raster), its status bar, and
// the terminal's dialogs (message box, choice list).
#pragma once

#include <cstdint>

class wxWindow;

namespace lmclient {
class TerminalPort;
}

namespace lmclient::wx {

// The front end of the terminal's port (termport.h); one per process.
TerminalPort* createWxTerminalPort();

// The toolkit window a GUI-mode window's screen window lies in: the "Fixed
// Position Window" of the cell grid of the window's own frame, else of the
// main frame's grid; null in character mode or before the set-up.
wxWindow* gridHost(int32_t window);

}  // namespace lmclient::wx
