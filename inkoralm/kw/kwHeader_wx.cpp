#include "kw/kwHeader_wx.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace kw {

TkwHeaderCtrl::TkwHeaderCtrl(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(250, 18), wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_model.OnInvalidate = [this] { Refresh(); };
    Bind(wxEVT_PAINT, &TkwHeaderCtrl::OnPaint, this);
    Bind(wxEVT_MOTION, &TkwHeaderCtrl::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &TkwHeaderCtrl::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &TkwHeaderCtrl::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_model.EndDrag(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        m_model.ClientWidth = GetClientSize().x;
        m_model.AdjustAutoSizeSections();
        Refresh();
        event.Skip();
    });
}

TkwHeaderCtrl::~TkwHeaderCtrl() {
    m_model.OnInvalidate = nullptr;
    if (HasCapture()) ReleaseMouse();
}

void TkwHeaderCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    wxRect area(0, 0, size.x, size.y);
    if (GradientStyle) {
        dc.GradientFillLinear(area, face.ChangeLightness(115), face.ChangeLightness(85), wxSOUTH);
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    } else {
        dc.SetBrush(wxBrush(face));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(area);
        if (BorderSingle) area.Deflate(2);
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    int baseline = (area.height - dc.GetCharHeight()) / 2;
    int right = area.x + m_model.RelativeLeft;
    int i = 0;
    for (; i < m_model.Count() && right < area.GetRight(); ++i) {
        const TkwHeaderSection& section = m_model.Section(i);
        wxRect cell(right, area.y, section.Width(), area.height);
        if (cell.GetRight() < area.GetRight() && i == m_model.Count() - 1) cell.width = area.GetRight() - cell.x + 1;
        if (cell.GetRight() > area.GetRight()) cell.width = area.GetRight() - cell.x + 1;
        wxString text = wxString::FromUTF8(section.Text().c_str());
        int width = dc.GetTextExtent(text).x;
        int x = section.Alignment() == taRightJustify ? cell.GetRight() - width - 4
                : section.Alignment() == taCenter     ? cell.x + cell.width / 2 - width / 2
                                                      : cell.x + 4;
        {
            wxDCClipper clip(dc, wxRect(cell).Deflate(1));
            dc.DrawText(text, x, cell.y + baseline);
        }
        if (i > 0) {
            dc.SetPen(wxPen(highlight));
            dc.DrawLine(cell.x + 1, cell.y - 1, cell.x + 1, cell.GetBottom() + 1);
        }
        if (i < m_model.Count() - 1) {
            dc.SetPen(wxPen(shadow));
            dc.DrawLine(cell.GetRight() + 1, cell.y - 1, cell.GetRight() + 1, cell.GetBottom() + 1);
        }
        right = cell.GetRight() + 1;
    }
    m_model.Overflow = i < m_model.Count();
    if (BorderSingle) {
        wxRect frame = wxRect(area).Inflate(2);
        dc.SetPen(wxPen(highlight));
        dc.DrawLine(frame.x, frame.GetBottom(), frame.x, frame.y);
        dc.DrawLine(frame.x, frame.y, frame.GetRight(), frame.y);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
        dc.DrawLine(frame.GetRight(), frame.y, frame.GetRight(), frame.GetBottom());
        dc.DrawLine(frame.GetRight(), frame.GetBottom(), frame.x - 1, frame.GetBottom());
    } else {
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(0, size.y - 2, size.x, size.y - 2);
        dc.SetPen(wxPen(highlight));
        dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    }
}

void TkwHeaderCtrl::OnMouse(wxMouseEvent& event) {
    if (event.Moving() || (event.Dragging() && !HasCapture())) {
        SetCursor(m_model.HitDivider(event.GetX()) ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    } else if (event.Dragging() && HasCapture()) {
        m_model.DragTo(event.GetX());
        Update();
    } else if (event.LeftDown() && m_model.ResizeReady()) {
        CaptureMouse();
    } else if (event.LeftUp() && HasCapture()) {
        ReleaseMouse();
        m_model.EndDrag();
    }
    event.Skip();
}

}  // namespace kw
