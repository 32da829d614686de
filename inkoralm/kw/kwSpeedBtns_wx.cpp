#include "kw/kwSpeedBtns_wx.h"

#include "kw/kwColors_wx.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include <algorithm>
#include <map>

namespace kw {

namespace {

// The images of the shared glyph lists, by list and index.
std::map<const TGlyphList*, std::map<int, wxBitmap>>& GlyphImages() {
    static std::map<const TGlyphList*, std::map<int, wxBitmap>> images;
    return images;
}

// The one toolkit timer behind the shared repeat timer.
class RepeatTimerDriver : public wxTimer {
public:
    static void Install() {
        static RepeatTimerDriver* driver = nullptr;
        if (driver) return;
        driver = new RepeatTimerDriver;
        TRepeatTimer::Instance().OnTimerChanged = [](bool enabled, int interval) {
            if (enabled)
                driver->Start(interval);
            else
                driver->wxTimer::Stop();
        };
    }
    void Notify() override {
        try {
            TRepeatTimer::Instance().Tick();
        } catch (...) {
        }
    }
};

wxBitmap MakeGlyph(int width, int height, const std::vector<std::pair<int, int>>& blackPixels) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 255, 255, 255);
    for (auto [x, y] : blackPixels) image.SetRGB(x, y, 0, 0, 0);
    wxBitmap bitmap(image);
    ColorizeBitmap(bitmap, clBtnFace, clBtnText);
    return bitmap;
}

std::vector<std::pair<int, int>> Triangle(bool up) {
    std::vector<std::pair<int, int>> pixels;
    for (int row = 0; row < 4; ++row) {
        const int half = row;  // widths 1, 3, 5, 7 around column 4
        const int y = up ? row : 3 - row;
        for (int x = 4 - half; x <= 4 + half; ++x) pixels.emplace_back(x, y);
    }
    return pixels;
}

}  // namespace

wxBitmap BuiltInSpinUpGlyph() { return MakeGlyph(9, 4, Triangle(true)); }
wxBitmap BuiltInSpinDownGlyph() { return MakeGlyph(9, 4, Triangle(false)); }
wxBitmap BuiltInEllipsisGlyph() {
    std::vector<std::pair<int, int>> pixels;
    for (int column : {1, 4, 7})
        for (int dx = 0; dx < 2; ++dx)
            for (int y : {5, 6}) pixels.emplace_back(column + dx, y);
    return MakeGlyph(9, 9, pixels);
}

// --- speed button ---------------------------------------------------------------------

TkwSpeedButtonCtrl::TkwSpeedButtonCtrl(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       std::unique_ptr<TkwCustomSpeedButton> model)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_model(model ? std::move(model) : std::make_unique<TkwCustomSpeedButton>()) {
    RepeatTimerDriver::Install();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_model->SetCaption(caption.utf8_string());
    wxControl::SetLabel(caption);
    SetSize(GetBestSize());
    m_model->Width = GetSize().x;
    m_model->Height = GetSize().y;
    m_model->OnInvalidate = [this] { Refresh(false); };
    m_model->OnSwatchChanged = [this] { BuildSwatch(); };
    m_model->PopupMenu = [this] {
        if (m_dropDownMenu) PopupMenu(m_dropDownMenu, 0, GetClientSize().y);
    };
    m_model->CaptureHeldElsewhere = [this] {
        wxWindow* holder = wxWindow::GetCapture();
        return holder != nullptr && holder != this;
    };
    Bind(wxEVT_PAINT, &TkwSpeedButtonCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &TkwSpeedButtonCtrl::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &TkwSpeedButtonCtrl::OnCaptureLost, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW,
                      wxEVT_LEFT_DCLICK})
        Bind(type, &TkwSpeedButtonCtrl::OnMouse, this);
}

TkwSpeedButtonCtrl::~TkwSpeedButtonCtrl() {
    if (HasCapture()) ReleaseMouse();
    m_model->OnInvalidate = nullptr;
    m_model->OnSwatchChanged = nullptr;
}

void TkwSpeedButtonCtrl::SetGlyph(const wxBitmap& bitmap) {
    m_glyph = bitmap;
    TColor transparent = 0x008080;
    if (bitmap.IsOk() && bitmap.GetHeight() > 0) {
        // The bottom-left pixel is the bitmap's automatic transparent colour.
        wxImage image = bitmap.ConvertToImage();
        const int y = image.GetHeight() - 1;
        transparent = RGB(image.GetRed(0, y), image.GetGreen(0, y), image.GetBlue(0, y));
    }
    m_model->Glyph().SetGlyph(bitmap.IsOk() ? bitmap.GetWidth() : 0, bitmap.IsOk() ? bitmap.GetHeight() : 0,
                              transparent);
}

bool TkwSpeedButtonCtrl::Enable(bool enable) {
    if (!enable && HasCapture()) ReleaseMouse();
    const bool changed = wxControl::Enable(enable);
    m_model->SetEnabled(enable);
    return changed;
}

void TkwSpeedButtonCtrl::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    m_model->SetCaption(label.utf8_string());
    InvalidateBestSize();
}

wxSize TkwSpeedButtonCtrl::DoGetBestSize() const {
    wxSize best(23, 22);
    if (GetLabel().empty() || m_model->Style() == sbsColorMenu) return best;
    const wxSize text = GetTextExtent(GetLabel());
    int width = text.x + 12 + (m_glyph.IsOk() ? m_glyph.GetWidth() / m_model->Glyph().NumGlyphs() + 4 : 0);
    if (m_model->IsSplit()) width += m_model->MenuButtonWidth();
    return wxSize(std::max(best.x, width), std::max(best.y, text.y + 8));
}

void TkwSpeedButtonCtrl::OnSize(wxSizeEvent& event) {
    m_model->Width = GetClientSize().x;
    m_model->Height = GetClientSize().y;
    if (m_model->Style() == sbsColorMenu) BuildSwatch();
    Refresh(false);
    event.Skip();
}

void TkwSpeedButtonCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (auto* timer = dynamic_cast<TkwTimerSpeedButton*>(m_model.get())) timer->HasCapture = false;
    m_model->MouseUp(-1, -1);
}

void TkwSpeedButtonCtrl::OnMouse(wxMouseEvent& event) {
    auto* timer = dynamic_cast<TkwTimerSpeedButton*>(m_model.get());
    const wxPoint p = event.GetPosition();
    const auto type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        if (type == wxEVT_LEFT_DCLICK) m_model->DblClick();
        if (!HasCapture()) CaptureMouse();
        if (timer) timer->HasCapture = true;
        m_model->MouseDown(p.x, p.y);
        event.Skip();  // the spin button moves the focus on its own handler
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        if (HasCapture()) ReleaseMouse();
        if (timer) timer->HasCapture = false;
        m_model->MouseUp(p.x, p.y);
    } else if (type == wxEVT_MOTION) {
        m_model->MouseMove(p.x, p.y);
    } else if (type == wxEVT_ENTER_WINDOW) {
        m_model->MouseEnter();
    } else if (type == wxEVT_LEAVE_WINDOW) {
        m_model->MouseLeave();
    }
}

wxBitmap TkwSpeedButtonCtrl::StateImage(TButtonState state) {
    TButtonGlyph& glyph = m_model->Glyph();
    const int index = glyph.CreateButtonGlyph(state, [&](TButtonState s, int slice, int idx) {
        const int w = m_glyph.GetWidth() / glyph.NumGlyphs();
        wxBitmap part = m_glyph.GetSubBitmap(wxRect(slice * w, 0, w, m_glyph.GetHeight()));
        wxImage image = part.ConvertToImage();
        const TColor t = glyph.TransparentColor();
        image.SetMaskColour(GetRValue(t), GetGValue(t), GetBValue(t));
        wxBitmap result(image);
        if (s == bsDisabled && glyph.NumGlyphs() < 2) result = result.ConvertToDisabled();
        GlyphImages()[glyph.List()][idx] = result;
    });
    if (index < 0) return wxNullBitmap;
    return GlyphImages()[glyph.List()][index];
}

void TkwSpeedButtonCtrl::DrawGlyphAndCaption(wxDC& dc, const wxRect& rect, TPoint offset) {
    TkwCustomSpeedButton& b = *m_model;
    wxBitmap image = m_glyph.IsOk() ? StateImage(b.State()) : wxNullBitmap;
    const int gw = image.IsOk() ? image.GetWidth() : 0, gh = image.IsOk() ? image.GetHeight() : 0;
    const bool withCaption = b.Style() != sbsColorMenu && !GetLabel().empty();
    wxSize text = withCaption ? dc.GetTextExtent(GetLabel()) : wxSize(0, 0);
    auto layout = CalcButtonLayout({rect.x, rect.y, rect.GetRight() + 1, rect.GetBottom() + 1}, offset, gw, gh,
                                   text.x, text.y, b.Layout(), b.Margin(), b.Spacing(),
                                   GetLayoutDirection() == wxLayout_RightToLeft);
    if (image.IsOk()) dc.DrawBitmap(image, layout.GlyphPos.X, layout.GlyphPos.Y, true);
    if (!withCaption) return;
    if (!b.Enabled()) {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        dc.DrawText(GetLabel(), layout.TextBounds.Left + 1, layout.TextBounds.Top + 1);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    } else {
        dc.SetTextForeground(GetForegroundColour());
    }
    dc.DrawText(GetLabel(), layout.TextBounds.Left, layout.TextBounds.Top);
}

void TkwSpeedButtonCtrl::BuildSwatch() {
    const int w = m_model->Width, h = m_model->Height;
    TRect main = MenuMainPart(w, h, m_model->MenuButtonWidth());
    const int sw = RectWidth(main) - 4, sh = RectHeight(main) - 4;
    if (sw <= 4 || sh <= 4) return;
    const TColor selected = m_model->SelectedColor();
    const TColor back = InvertColor(selected == clNone ? clBtnFace : selected);
    wxBitmap swatch(sw, sh, 24);
    {
        wxMemoryDC dc(swatch);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ToWxColour(back)));
        dc.DrawRectangle(0, 0, sw, sh);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawRectangle(1, 1, sw - 2, sh - 2);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawRectangle(2, 2, sw - 4, sh - 4);
        if (selected != clNone) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(selected)));
            dc.DrawRectangle(3, 3, sw - 6, sh - 6);
        }
    }
    m_glyph = swatch;
    m_model->Glyph().SetGlyph(sw, sh, ColorToRGB(back));
    m_model->Glyph().SetNumGlyphs(1);
}

void TkwSpeedButtonCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void TkwSpeedButtonCtrl::PaintTo(wxDC& dc) {
    TkwCustomSpeedButton& b = *m_model;
    b.PreparePaint();
    dc.SetFont(GetFont());
    const wxSize size = GetClientSize();
    b.Width = size.x;
    b.Height = size.y;
    wxRendererNative& renderer = wxRendererNative::Get();
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour()));
    dc.Clear();
    const bool pressed = b.State() == bsDown || b.State() == bsExclusive;
    int flags = 0;
    if (!b.Enabled()) flags |= wxCONTROL_DISABLED;
    if (pressed) flags |= wxCONTROL_PRESSED;
    if (b.Hot()) flags |= wxCONTROL_CURRENT;
    const wxRect client(0, 0, size.x, size.y);
    if (b.IsSplit()) {
        TRect mainPart = MenuMainPart(size.x, size.y, b.MenuButtonWidth());
        TRect dropPart = MenuDropPart(size.x, size.y, b.MenuButtonWidth());
        wxRect main(mainPart.Left, mainPart.Top, RectWidth(mainPart), RectHeight(mainPart));
        wxRect drop(dropPart.Left, dropPart.Top, RectWidth(dropPart), RectHeight(dropPart));
        int dropFlags = flags & ~wxCONTROL_PRESSED;
        if (pressed || b.State() == bsMenuPartDown) dropFlags |= wxCONTROL_PRESSED;
        if (!b.Flat() || b.Hot() || pressed || b.State() == bsMenuPartDown) {
            renderer.DrawPushButton(this, dc, main, flags);
            renderer.DrawPushButton(this, dc, drop, dropFlags);
        }
        DrawGlyphAndCaption(dc, main.Deflate(2), pressed ? TPoint{1, 1} : TPoint{0, 0});
        dc.SetPen(wxPen(wxSystemSettings::GetColour(b.Enabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT)));
        TRect arrow{dropPart.Left + 1, dropPart.Top + 2, dropPart.Right - 1, dropPart.Bottom};
        if (pressed || b.State() == bsMenuPartDown) arrow = {arrow.Left + 1, arrow.Top, arrow.Right + 1, arrow.Bottom + 1};
        for (const TArrowRow& row : DropDownArrowRows(arrow)) dc.DrawLine(row.X1, row.Y, row.X2, row.Y);
        return;
    }
    TPoint offset{0, 0};
    switch (b.Style()) {
        case sbsNormal:
            if (!b.Flat() || b.Hot() || pressed) renderer.DrawPushButton(this, dc, client, flags);
            if (pressed) offset = {1, 1};
            break;
        case sbsComboButton:
            if (b.ComboLook() == clkCombo) {
                renderer.DrawComboBoxDropButton(this, dc, client, flags);
                return;
            }
            renderer.DrawPushButton(this, dc, client, flags);
            if (b.ComboLook() == clkPush) offset = pressed ? TPoint{0, 0} : TPoint{-1, -1};
            break;
        case sbsSmallClose:
        case sbsClose: {
            // The toolkit draws no window close button here: a cross on the button face.
            if (!b.Flat() || b.Hot() || pressed) renderer.DrawPushButton(this, dc, client, flags);
            const int inset = std::max(3, std::min(size.x, size.y) / 4);
            const int d = pressed ? 1 : 0;
            dc.SetPen(wxPen(wxSystemSettings::GetColour(b.Enabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT),
                            b.Style() == sbsClose ? 2 : 1));
            dc.DrawLine(inset + d, inset + d, size.x - inset + d, size.y - inset + d);
            dc.DrawLine(size.x - inset + d, inset + d, inset + d, size.y - inset + d);
            return;
        }
        default:
            return;
    }
    DrawGlyphAndCaption(dc, client, offset);
}

// --- spin button ------------------------------------------------------------------------

namespace {
std::unique_ptr<TkwCustomSpeedButton> NewTimerButton(TComboLook look) {
    auto button = std::make_unique<TkwTimerSpeedButton>();
    button->TimeBtnState = tbAllowTimer;
    button->SetStyle(sbsComboButton);
    button->SetComboLook(look);
    button->SetLayout(blGlyphTop);
    return button;
}
}  // namespace

TkwSpinButton::TkwSpinButton(wxWindow* parent, wxWindowID id)
    : wxControl(parent, id, wxDefaultPosition, wxSize(20, 21), wxBORDER_NONE | wxWANTS_CHARS) {
    m_up = new TkwSpeedButtonCtrl(this, wxID_ANY, wxString(), NewTimerButton(clkSpinUp));
    m_down = new TkwSpeedButtonCtrl(this, wxID_ANY, wxString(), NewTimerButton(clkSpinDown));
    m_up->SetGlyph(BuiltInSpinUpGlyph());
    m_down->SetGlyph(BuiltInSpinDownGlyph());
    m_up->Model().OnClick = [this] {
        if (OnUpClick) OnUpClick();
    };
    m_down->Model().OnClick = [this] {
        if (OnDownClick) OnDownClick();
    };
    for (TkwSpeedButtonCtrl* b : {m_up, m_down})
        b->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            PressFocus();
            event.Skip();
        });
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Arrange(); });
    Bind(wxEVT_KEY_DOWN, &TkwSpinButton::OnKey, this);
    Arrange();
}

void TkwSpinButton::Arrange() {
    const wxSize size = GetClientSize();
    TSpinLayout l = SpinButtonLayout(size.x, size.y);
    if (l.Width != size.x) {
        SetSize(wxSize(l.Width, size.y));
        return;
    }
    m_up->SetSize(l.Up.Left, l.Up.Top, RectWidth(l.Up), RectHeight(l.Up));
    m_down->SetSize(l.Down.Left, l.Down.Top, RectWidth(l.Down), RectHeight(l.Down));
}

void TkwSpinButton::PressFocus() {
    if (m_focusControl && m_focusControl->IsEnabled() && wxWindow::FindFocus() != m_focusControl)
        m_focusControl->SetFocus();
}

void TkwSpinButton::OnKey(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
            if (m_up->IsEnabled()) m_up->Model().Click();
            break;
        case WXK_DOWN:
            if (m_down->IsEnabled()) m_down->Model().Click();
            break;
        default:
            event.Skip();
    }
}

void TkwSpinButton::SetUpEnabled(bool value) {
    m_upWish = value;
    m_up->Enable(value && IsEnabled());
}

void TkwSpinButton::SetDownEnabled(bool value) {
    m_downWish = value;
    m_down->Enable(value && IsEnabled());
}

bool TkwSpinButton::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    m_up->Enable(enable && m_upWish);
    m_down->Enable(enable && m_downWish);
    return changed;
}

void TkwSpinButton::SetUpGlyph(const wxBitmap& bitmap) { m_up->SetGlyph(bitmap.IsOk() ? bitmap : BuiltInSpinUpGlyph()); }
void TkwSpinButton::SetDownGlyph(const wxBitmap& bitmap) {
    m_down->SetGlyph(bitmap.IsOk() ? bitmap : BuiltInSpinDownGlyph());
}

}  // namespace kw
