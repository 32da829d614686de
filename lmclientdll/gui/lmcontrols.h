// The field controls over the toolkit: labels, text controls, buttons,
// check boxes and radio buttons as children of the terminal's text window,
// placed on its cells and resized with them.
#pragma once

namespace lmclient {
class ControlPort;
}

namespace lmclient::wx {

// The front end of the control port (screencontrol.h); one per process.
ControlPort* createWxControlPort();

}  // namespace lmclient::wx
