// The field controls over the toolkit: text controls, buttons, check boxes,
// radio buttons, grids and the others as toolkit windows on the cells of
// the window they lie in (the main frame's grid, a frame of its own, a tab
// page), placed on its cells and resized with them; labels, line drawing
// and background pictures painted by that window (paintedlayer.h).
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace lmclient {
class ControlPort;
struct ScreenControl;
}

namespace lmclient::wx {

// The front end of the control port (screencontrol.h); one per process.
ControlPort* createWxControlPort();

// The toolkit window of a control; null for the controls their window
// paints and for a control without a window.
wxWindow* controlWindow(const ScreenControl& control);
// Where a control shows: a window and the control's rectangle in its client
// pixels (a toolkit window's parent, or the window that paints it). False
// when the control shows nowhere.
bool controlArea(const ScreenControl& control, wxWindow*& window, wxRect& area);
// A control's tool tip (a painted control's shows while the mouse is over
// it); the text the tip shows.
wxString setControlToolTip(ScreenControl& control, const wxString& tip);

}  // namespace lmclient::wx
