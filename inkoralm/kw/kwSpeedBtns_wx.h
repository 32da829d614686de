// The painted speed button, the timer-repeat button and the spin button over
// the models of kwSpeedBtns.
#pragma once

#include "kw/kwSpeedBtns.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/menu.h>

#include <memory>

namespace kw {

// The built-in glyphs, recoloured to the current button colours: the spin
// arrows (9 x 4) and the button edit's ellipsis (9 x 9).
wxBitmap BuiltInSpinUpGlyph();
wxBitmap BuiltInSpinDownGlyph();
wxBitmap BuiltInEllipsisGlyph();

class TkwSpeedButtonCtrl : public wxControl {
public:
    TkwSpeedButtonCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& caption = wxString(),
                       std::unique_ptr<TkwCustomSpeedButton> model = nullptr);
    ~TkwSpeedButtonCtrl() override;

    TkwCustomSpeedButton& Model() { return *m_model; }
    void SetGlyph(const wxBitmap& bitmap);
    const wxBitmap& GetGlyph() const { return m_glyph; }
    // Popup menu of the drop-down part (not owned).
    void SetDropDownMenu(wxMenu* menu) { m_dropDownMenu = menu; }
    wxMenu* DropDownMenu() const { return m_dropDownMenu; }
    bool Enable(bool enable = true) override;
    void SetLabel(const wxString& label) override;
    // A press leaves the focus where it was (or gives it to the focus control).
    bool AcceptsFocus() const override { return false; }

    // The picture the button shows, for tests and for the spin button.
    void PaintTo(wxDC& dc);

protected:
    // 23 x 22, or wide enough for the caption, the glyph and the drop-down part.
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void DrawGlyphAndCaption(wxDC& dc, const wxRect& rect, TPoint offset);
    wxBitmap StateImage(TButtonState state);
    void BuildSwatch();

    std::unique_ptr<TkwCustomSpeedButton> m_model;
    wxBitmap m_glyph;
    wxMenu* m_dropDownMenu = nullptr;
};

// Two timer-repeat buttons stacked vertically; Up/Down clicks go to the
// handlers, a press moves the focus to the focus control.
class TkwSpinButton : public wxControl {
public:
    TkwSpinButton(wxWindow* parent, wxWindowID id = wxID_ANY);
    TkwSpeedButtonCtrl* UpButton() const { return m_up; }
    TkwSpeedButtonCtrl* DownButton() const { return m_down; }
    void SetFocusControl(wxWindow* control) { m_focusControl = control; }
    bool UpEnabled() const { return m_up->IsEnabled(); }
    bool DownEnabled() const { return m_down->IsEnabled(); }
    void SetUpEnabled(bool value);
    void SetDownEnabled(bool value);
    bool Enable(bool enable = true) override;
    void SetUpGlyph(const wxBitmap& bitmap);    // an invalid bitmap restores the built-in glyph
    void SetDownGlyph(const wxBitmap& bitmap);
    std::function<void()> OnUpClick, OnDownClick;
    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override { return wxSize(17, 21); }

private:
    void Arrange();
    void OnKey(wxKeyEvent& event);
    void PressFocus();
    TkwSpeedButtonCtrl* m_up;
    TkwSpeedButtonCtrl* m_down;
    wxWindow* m_focusControl = nullptr;
    bool m_upWish = true, m_downWish = true;
};

}  // namespace kw
