#include "kw/kwFormState_wx.h"

#include "kw/kwFormState.h"

#include <wx/display.h>

namespace kw {

void EnsureFormOnScreen(wxTopLevelWindow& form) {
    std::vector<TRect> monitors;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxRect area = wxDisplay(i).GetClientArea();
        monitors.push_back({area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1});
    }
    wxRect now = form.GetRect();
    TRect window{now.GetLeft(), now.GetTop(), now.GetRight() + 1, now.GetBottom() + 1};
    TRect fitted = EnsureRectOnScreen(window, monitors);
    if (!(fitted == window)) form.Move(fitted.Left, fitted.Top);
}

}  // namespace kw
