// Bringing a control into view (scrollview.h).
#include "scrollview.h"

#include "screencontrol.h"

#include <wx/scrolwin.h>

#include <algorithm>

namespace lmclient::wx {

namespace {

// The nearest scrolled window that holds a window, the window itself
// included (null when none).
wxScrolledWindow* scrolledWindowAt(wxWindow* window) {
    for (wxWindow* w = window; w && !w->IsTopLevel(); w = w->GetParent())
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(w)) return scrolled;
    return nullptr;
}

// The view's new start in scroll units: whole units that show the span,
// rounded towards where the view moved.
int unitsFor(int oldStart, int newStartPixels, int unit) {
    if (unit <= 0) return oldStart;
    if (newStartPixels == oldStart * unit) return oldStart;
    return newStartPixels < oldStart * unit ? newStartPixels / unit : (newStartPixels + unit - 1) / unit;
}

}  // namespace

bool scrollControlIntoView(wxWindow* control) {
    if (!control || !control->GetParent()) return false;
    return scrollAreaIntoView(control->GetParent(), control->GetRect());
}

bool scrollAreaIntoView(wxWindow* window, const wxRect& area) {
    wxScrolledWindow* view = scrolledWindowAt(window);
    if (!view) return false;
    int unitX = 0, unitY = 0, startX = 0, startY = 0;
    view->GetScrollPixelsPerUnit(&unitX, &unitY);
    view->GetViewStart(&startX, &startY);
    // The area's rectangle in the view's scrolled (virtual) pixels.
    const wxPoint at =
        view->ScreenToClient(window->ClientToScreen(area.GetPosition())) + wxPoint(startX * unitX, startY * unitY);
    const wxSize client = view->GetClientSize();
    const int x = unitsFor(startX, scrollStartToShow(startX * unitX, client.x, at.x, area.width), unitX);
    const int y = unitsFor(startY, scrollStartToShow(startY * unitY, client.y, at.y, area.height), unitY);
    if (x == startX && y == startY) return false;
    view->Scroll(x, y);
    return true;
}

}  // namespace lmclient::wx
