#include "kw/kwhint2_wx.h"

#include "kw/kwColors_wx.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

namespace kw {

namespace {

wxString ToWxText(const std::string& text) {
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    if (converted.empty() && !text.empty()) converted = wxString(text.data(), wxConvISO8859_1, text.size());
    return converted;
}

// The text laid out in lines no wider than maxWidth (0: no limit): words
// wrap, a line break starts a new line.
wxArrayString WrapLines(const wxWindow& window, const wxString& text, int maxWidth) {
    wxArrayString lines;
    wxString normalized = text;
    normalized.Replace("\r\n", "\n");
    for (const wxString& paragraph : wxSplit(normalized, '\n', 0)) {
        wxString line;
        for (const wxString& word : wxSplit(paragraph, ' ', 0)) {
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (maxWidth > 0 && !line.empty() && window.GetTextExtent(candidate).GetWidth() > maxWidth) {
                lines.Add(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.Add(line);
    }
    return lines;
}

}  // namespace

TkwHintWindow2::TkwHintWindow2(wxWindow* owner) : wxPopupWindow(owner, wxBORDER_NONE) {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TkwHintWindow2::Paint, this);
    m_countdown.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (AutoHide) Hide();
    });
}

TkwHintWindow2::~TkwHintWindow2() { m_countdown.Stop(); }

int TkwHintWindow2::TextFlags() const {
    return m_caption.find("\r\n") != std::string::npos ? 0 : wxALIGN_CENTRE;
}

TRect TkwHintWindow2::CalcHintRect(int maxWidth, const std::string& text) const {
    const wxArrayString lines = WrapLines(*this, ToWxText(text), maxWidth);
    int width = 0;
    for (const wxString& line : lines) width = std::max(width, GetTextExtent(line).GetWidth());
    return TRect{0, 0, std::min(width, maxWidth > 0 ? maxWidth : width), GetCharHeight() * int(lines.size()) + 2};
}

void TkwHintWindow2::ActivateHint(const TRect& rect, const std::string& text) {
    if (m_busy) return;
    m_busy = true;
    m_caption = text;
    const TRect measured = CalcHintRect(RectWidth(rect), text);
    const int width = RectWidth(measured) + 10;
    const int height = RectHeight(measured) + 6;
    // Kept on the monitor nearest to the requested top-left corner.
    int left = rect.Left, top = rect.Top;
    int index = wxDisplay::GetFromPoint(wxPoint(left, top));
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
    if (area.GetRight() + 1 < left + width) left = area.GetRight() + 1 - width;
    if (left < area.GetLeft()) left = area.GetLeft();
    if (area.GetBottom() + 1 < top + height) top = area.GetBottom() + 1 - height;
    if (top < area.GetTop()) top = area.GetTop();
    SetSize(left, top, width, height);
    Show();
    // Mapping keeps the window's old place in the stacking order, which is
    // below any window raised since it was created.
    Raise();
    Refresh();
    m_countdown.StartOnce(std::max(1, HideDelay));
    m_busy = false;
}

void TkwHintWindow2::CancelHint() {
    m_countdown.Stop();
    Hide();
}

void TkwHintWindow2::Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const TColor face = ColorToRGB(clBtnFace);
    PaintGradientRect(dc, LightenColor(face, 30), DarkenColor(face, 15), TRect{0, 0, size.x, size.y}, gfHLinear);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ToWxColour(DarkenColor(ColorToRGB(clBtnShadow), 35))));
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, 3);
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWxColour(clBtnText));
    const wxRect inner(5, 2, std::max(0, size.x - 8), std::max(0, size.y - 2));
    const wxArrayString lines = WrapLines(*this, ToWxText(m_caption), inner.width);
    dc.DrawLabel(wxJoin(lines, '\n', 0), inner, TextFlags() | wxALIGN_CENTRE_VERTICAL);
}

}  // namespace kw
