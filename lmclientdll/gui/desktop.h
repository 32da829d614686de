// The desktop of the window-message command on the X display: windows,
// titles, stacking and state through Xlib and the usual window-manager
// hints; keys through the XTEST extension (libXtst, bound on first use).
#pragma once

#include "winmsg.h"

namespace lmclient::wx {

// The desktop of the toolkit's display (one for the process).
DesktopPort* x11Desktop();

}  // namespace lmclient::wx
