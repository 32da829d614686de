// The terminal's frames over the toolkit: the main terminal frame with its
// text window (painted from the core's grid and raster), its status bar, and
// the terminal's dialogs (message box, choice list).
#pragma once

namespace lmclient {
class TerminalPort;
}

namespace lmclient::wx {

// The front end of the terminal's port (termport.h); one per process.
TerminalPort* createWxTerminalPort();

}  // namespace lmclient::wx
