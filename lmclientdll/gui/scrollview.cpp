// Bringing a control into view (scrollview.h).
#include "scrollview.h"

#include "screencontrol.h"

#include <wx/scrolwin.h>

#include <algorithm>

namespace lmclient::wx {

namespace {

// The nearest scrolled window a window lies in (null when none).
wxScrolledWindow* scrolledParentOf(wxWindow* window) {
    for (wxWindow* w = window ? window->GetParent() : nullptr; w && !w->IsTopLevel(); w = w->GetParent())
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
    wxScrolledWindow* view = scrolledParentOf(control);
    if (!view) return false;
    int unitX = 0, unitY = 0, startX = 0, startY = 0;
    view->GetScrollPixelsPerUnit(&unitX, &unitY);
    view->GetViewStart(&startX, &startY);
    // The control's rectangle in the view's scrolled (virtual) pixels.
    const wxPoint at = view->ScreenToClient(control->GetScreenPosition()) + wxPoint(startX * unitX, startY * unitY);
    const wxSize size = control->GetSize(), client = view->GetClientSize();
    const int x = unitsFor(startX, scrollStartToShow(startX * unitX, client.x, at.x, size.x), unitX);
    const int y = unitsFor(startY, scrollStartToShow(startY * unitY, client.y, at.y, size.y), unitY);
    if (x == startX && y == startY) return false;
    view->Scroll(x, y);
    return true;
}

}  // namespace lmclient::wx
