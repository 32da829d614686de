#include "kw/kwLabel_wx.h"

#include "kw/kwColors_wx.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/toplevel.h>

namespace kw {

namespace {

// A one-pixel frame: top and left in one colour, bottom and right in the other.
void frame3D(wxDC& dc, wxRect& rect, TColor topLeft, TColor bottomRight) {
    int right = rect.GetRight(), bottom = rect.GetBottom();
    dc.SetPen(wxPen(ToWxColour(topLeft)));
    dc.DrawLine(rect.GetLeft(), bottom, rect.GetLeft(), rect.GetTop());
    dc.DrawLine(rect.GetLeft(), rect.GetTop(), right, rect.GetTop());
    dc.SetPen(wxPen(ToWxColour(bottomRight)));
    dc.DrawLine(right, rect.GetTop(), right, bottom);
    dc.DrawLine(right, bottom, rect.GetLeft() - 1, bottom);
    rect.Deflate(1);
}

}  // namespace

TkwLabel::TkwLabel(wxWindow* parent, const wxString& caption)
    : wxControl(parent, wxID_ANY, wxDefaultPosition, wxSize(65, 17), wxBORDER_NONE), m_caption(caption) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TkwLabel::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &TkwLabel::Enter, this);
    Bind(wxEVT_LEAVE_WINDOW, &TkwLabel::Leave, this);
    // The accelerator gives its control the focus (Alt and the character).
    if (wxWindow* top = wxGetTopLevelParent(parent)) {
        top->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            wxChar accelerator = AcceleratorChar();
            if (accelerator != 0 && m_focusControl != nullptr && IsEnabled() && event.AltDown() &&
                wxToupper(event.GetUnicodeKey()) == wxToupper(accelerator) && m_focusControl->CanAcceptFocus()) {
                m_focusControl->SetFocus();
                return;
            }
            event.Skip();
        });
    }
}

wxSize TkwLabel::DoGetBestSize() const { return wxSize(65, 17); }

#define KW_SETTER(Name, member, Type)     \
    void TkwLabel::Name(Type value) {     \
        if (member == value) return;      \
        member = value;                   \
        Refresh();                        \
    }
KW_SETTER(SetCaption, m_caption, const wxString&)
KW_SETTER(SetAlignment, m_alignment, TAlignment)
KW_SETTER(SetLayout, m_layout, TkwTextLayout)
KW_SETTER(SetWordWrap, m_wordWrap, bool)
KW_SETTER(SetBorderStyle, m_border, TkwBorderStyle)
KW_SETTER(SetUseGradient, m_useGradient, bool)
KW_SETTER(SetTextStyle, m_textStyle, TkwTextStyle)
KW_SETTER(SetIndentText, m_indentText, int)
KW_SETTER(SetPathDisplay, m_pathDisplay, bool)
KW_SETTER(SetShowAccelChar, m_showAccelChar, bool)
KW_SETTER(SetTransparent, m_transparent, bool)
KW_SETTER(SetColor, m_color, TColor)
KW_SETTER(SetFontColor, m_fontColor, TColor)
#undef KW_SETTER

void TkwLabel::SetThickBorder(bool value) {
    m_thickBorder = value;
    Refresh();
}

void TkwLabel::SetGradientColors(TColor topLeft, TColor bottomRight, TGradientFill style) {
    m_gradientTL = topLeft;
    m_gradientBR = bottomRight;
    m_gradientStyle = style;
    Refresh();
}

void TkwLabel::SetShadow(TColor color, int depth) {
    m_shadowColor = color;
    m_shadowDepth = depth;
    Refresh();
}

wxChar TkwLabel::AcceleratorChar() const {
    if (!m_showAccelChar) return 0;
    for (size_t i = 0; i + 1 < m_caption.length(); ++i) {
        if (m_caption[i] != '&') continue;
        if (m_caption[i + 1] != '&') return m_caption[i + 1];
        ++i;
    }
    return 0;
}

wxRect TkwLabel::FramesAndBackground(wxDC& dc, bool paint) {
    wxRect rect(GetClientSize());
    auto frame = [&](TColor tl, TColor br) {
        if (paint) {
            frame3D(dc, rect, tl, br);
        } else {
            rect.Deflate(1);
        }
    };
    switch (m_border) {
        case kwbsNone: break;
        case kwbsSingle:
            frame(clBlack, clBlack);
            if (m_thickBorder) frame(clBlack, clBlack);
            break;
        case kwbsSunken:
            frame(clBtnShadow, clBtnHighlight);
            if (m_thickBorder) frame(cl3DDkShadow, cl3DLight);
            break;
        case kwbsRaised:
            if (m_thickBorder) {
                frame(cl3DLight, cl3DDkShadow);
                frame(clBtnHighlight, clBtnShadow);
            } else {
                frame(clBtnHighlight, clBtnShadow);
            }
            break;
        case kwbsSunkenEdge:
            frame(clBtnShadow, clBtnHighlight);
            frame(clBtnHighlight, clBtnShadow);
            break;
        case kwbsRaisedEdge:
            frame(clBtnHighlight, clBtnShadow);
            frame(clBtnShadow, clBtnHighlight);
            break;
    }
    if (paint && !m_transparent) {
        if (m_useGradient) {
            PaintGradientRect(dc, m_gradientTL, m_gradientBR,
                              TRect{rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1},
                              m_gradientStyle);
        } else {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(m_color)));
            dc.DrawRectangle(rect);
        }
    }
    return rect;
}

wxString TkwLabel::ShownText(wxDC& dc, const wxRect& rect) const {
    wxString text = m_caption;
    if (m_showAccelChar) text = wxControl::RemoveMnemonics(text);
    if (m_pathDisplay) text = wxControl::Ellipsize(text, dc, wxELLIPSIZE_MIDDLE, rect.GetWidth());
    if (m_wordWrap) {
        // Break at blanks to the rectangle's width.
        wxString wrapped, line;
        for (const wxString& word : wxSplit(text, ' ', 0)) {
            wxString candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && dc.GetTextExtent(candidate).GetWidth() > rect.GetWidth()) {
                wrapped += line + "\n";
                line = word;
            } else {
                line = candidate;
            }
        }
        text = wrapped + line;
    }
    return text;
}

wxRect TkwLabel::TextRect() {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    wxRect rect = FramesAndBackground(dc, false);
    rect.x += m_indentText;
    rect.width -= 2 * m_indentText;
    wxString text = ShownText(dc, rect);
    if (text.empty()) text = " ";
    if (m_layout != kwtlTop) {
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(text, &width, &height);
        int bottom = rect.GetTop() + height;
        int shift = GetClientSize().GetHeight() - bottom - 1;
        rect.y += m_layout == kwtlBottom ? shift : shift / 2;
    }
    return rect;
}

void TkwLabel::DrawCaption(wxDC& dc, const wxString& text, const wxRect& rect, TColor color, int dx, int dy) {
    dc.SetTextForeground(ToWxColour(color));
    int align = m_alignment == taRightJustify ? wxALIGN_RIGHT : m_alignment == taCenter ? wxALIGN_CENTER_HORIZONTAL
                                                                                         : wxALIGN_LEFT;
    wxRect moved = rect;
    moved.Offset(dx, dy);
    dc.DrawLabel(text, moved, align | wxALIGN_TOP);
}

void TkwLabel::Paint(wxDC& dc) {
    dc.SetFont(GetFont());
    FramesAndBackground(dc, true);
    wxRect rect = TextRect();
    wxString text = ShownText(dc, rect);
    if (!IsEnabled()) {
        DrawCaption(dc, text, rect, clBtnHighlight, 1, 1);
        DrawCaption(dc, text, rect, clBtnShadow, 0, 0);
        return;
    }
    switch (m_textStyle) {
        case kwtsNormal: break;
        case kwtsRaised:
            DrawCaption(dc, text, rect, clBtnShadow, 1, 1);
            DrawCaption(dc, text, rect, clBtnHighlight, -1, -1);
            break;
        case kwtsLowered:
            DrawCaption(dc, text, rect, clBtnHighlight, 1, 1);
            DrawCaption(dc, text, rect, clBtnShadow, -1, -1);
            break;
        case kwtsShadow: DrawCaption(dc, text, rect, m_shadowColor, m_shadowDepth, m_shadowDepth); break;
    }
    DrawCaption(dc, text, rect, m_fontColor, 0, 0);
}

void TkwLabel::OnPaint(wxPaintEvent&) {
    if (DoubleBuffered) {
        wxAutoBufferedPaintDC dc(this);
        Paint(dc);
    } else {
        wxPaintDC dc(this);
        Paint(dc);
    }
}

void TkwLabel::Enter(wxMouseEvent& event) {
    if (MouseOptions.Enabled) {
        m_savedBorder = m_border;
        m_savedColor = m_fontColor;
        m_savedStyle = m_textStyle;
        m_border = MouseOptions.EnterBorder;
        m_textStyle = MouseOptions.EnterTextStyle;
        m_fontColor = MouseOptions.EnterColor;
        Refresh();
    }
    if (OnMouseEnter) OnMouseEnter();
    event.Skip();
}

void TkwLabel::Leave(wxMouseEvent& event) {
    if (MouseOptions.Enabled) {
        m_border = m_savedBorder;
        m_fontColor = m_savedColor;
        m_textStyle = m_savedStyle;
        Refresh();
    }
    if (OnMouseLeave) OnMouseLeave();
    event.Skip();
}

}  // namespace kw
