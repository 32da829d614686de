// TkwHeaderCtrl: the painted column header over a TkwHeader model (sections,
// divider drags, auto-size sections), with the single or no border.
#pragma once

#include "kw/kwHeader.h"

#include <wx/window.h>

namespace kw {

class TkwHeaderCtrl : public wxWindow {
public:
    explicit TkwHeaderCtrl(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~TkwHeaderCtrl() override;
    TkwHeader& Model() { return m_model; }
    bool BorderSingle = true;
    bool GradientStyle = false;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    TkwHeader m_model;
};

}  // namespace kw
