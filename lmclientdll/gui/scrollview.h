// A control taking the input is brought into view in the scrolled cell
// grid it lies on.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace lmclient::wx {

// Scrolls the nearest scrolled window that holds the control (within its
// frame) just far enough that the control shows, along each axis; nothing
// when it already shows or lies in no scrolled window. True when the view
// moved.
bool scrollControlIntoView(wxWindow* control);
// The same for an area of a window (in its client pixels): a control the
// window paints.
bool scrollAreaIntoView(wxWindow* window, const wxRect& area);

}  // namespace lmclient::wx
