// TkwHintWindow2: the editor's hint window, a shaded popup with rounded
// corners and the text centred (word-wrapped when it holds a line break).
// The main window keeps one for its own tips: CalcHintRect measures a text at
// a maximum width, ActivateHint shows it at a rectangle, kept on the monitor,
// and CancelHint takes it away. The hide countdown only hides the window by
// itself when AutoHide is on (the editor leaves it off).
#pragma once

#include "kw/kwLibrary.h"

#include <wx/bitmap.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include <string>

namespace kw {

class TkwHintWindow2 : public wxPopupWindow {
public:
    explicit TkwHintWindow2(wxWindow* owner);
    ~TkwHintWindow2() override;

    // The rectangle at (0, 0) the text needs at most maxWidth pixels wide.
    TRect CalcHintRect(int maxWidth, const std::string& text) const;
    void ActivateHint(const TRect& rect, const std::string& text);
    void CancelHint();
    const std::string& Caption() const { return m_caption; }

    int HideDelay = 2500;
    bool AutoHide = false;

private:
    void Paint(wxPaintEvent& event);
    int TextFlags() const;
    bool m_busy = false;
    std::string m_caption;
    wxTimer m_countdown;
};

}  // namespace kw
