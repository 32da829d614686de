// TkwLabel: a painted label with 3D borders, raised, lowered or shadowed
// text, a gradient or plain background, vertical layout, path shortening
// and a look of its own while the mouse is over it.
//
// Painting, in order: the border frames (each one pixel, shrinking the text
// rectangle), the background, the text narrowed by IndentText on both sides
// and placed by Layout, drawn in the text style (disabled: highlight at
// +1,+1, then shadow in place).
#pragma once

#include "kw/kwColors.h"

#include <wx/control.h>

#include <functional>

namespace kw {

enum TkwBorderStyle { kwbsNone, kwbsSingle, kwbsSunken, kwbsRaised, kwbsSunkenEdge, kwbsRaisedEdge };
enum TkwTextStyle { kwtsNormal, kwtsRaised, kwtsLowered, kwtsShadow };
enum TkwTextLayout { kwtlTop, kwtlCenter, kwtlBottom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TkwLMouseOptions {
    TColor EnterColor = clWindowText;
    TkwBorderStyle EnterBorder = kwbsNone;
    TkwTextStyle EnterTextStyle = kwtsNormal;
    bool Enabled = false;
};

class TkwLabel : public wxControl {
public:
    TkwLabel(wxWindow* parent, const wxString& caption = wxEmptyString);

    // Every setter repaints when the value changed (ThickBorder always).
    void SetCaption(const wxString& caption);
    wxString Caption() const { return m_caption; }
    void SetAlignment(TAlignment value);
    void SetLayout(TkwTextLayout value);
    void SetWordWrap(bool value);
    void SetBorderStyle(TkwBorderStyle value);
    void SetThickBorder(bool value);
    void SetUseGradient(bool value);
    void SetGradientColors(TColor topLeft, TColor bottomRight, TGradientFill style);
    void SetTextStyle(TkwTextStyle value);
    void SetShadow(TColor color, int depth);
    void SetIndentText(int value);
    void SetPathDisplay(bool value);
    void SetShowAccelChar(bool value);
    void SetTransparent(bool value);
    void SetColor(TColor value);
    void SetFontColor(TColor value);
    void SetFocusControl(wxWindow* control) { m_focusControl = control; }
    TkwBorderStyle BorderStyle() const { return m_border; }
    TkwTextStyle TextStyle() const { return m_textStyle; }
    TColor FontColor() const { return m_fontColor; }

    TkwLMouseOptions MouseOptions;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // The rectangle the text is drawn into (after borders, indent and layout).
    wxRect TextRect();
    // The accelerator character of the caption (0 when none or not shown).
    wxChar AcceleratorChar() const;

    bool DoubleBuffered = true;
    // Paints the label onto a device context of its size.
    void Paint(wxDC& dc);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    wxRect FramesAndBackground(wxDC& dc, bool paint);
    wxString ShownText(wxDC& dc, const wxRect& rect) const;
    void DrawCaption(wxDC& dc, const wxString& text, const wxRect& rect, TColor color, int dx, int dy);
    void Enter(wxMouseEvent& event);
    void Leave(wxMouseEvent& event);

    wxString m_caption;
    TAlignment m_alignment = taLeftJustify;
    TkwTextLayout m_layout = kwtlTop;
    bool m_wordWrap = false;
    TkwBorderStyle m_border = kwbsNone;
    bool m_thickBorder = false;
    bool m_useGradient = false;
    TColor m_gradientTL = clBtnShadow;
    TColor m_gradientBR = clBtnFace;
    TGradientFill m_gradientStyle = gfLinear;
    TkwTextStyle m_textStyle = kwtsNormal;
    TColor m_shadowColor = clBtnShadow;
    int m_shadowDepth = 4;
    int m_indentText = 2;
    bool m_pathDisplay = false;
    bool m_showAccelChar = true;
    bool m_transparent = false;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
    wxWindow* m_focusControl = nullptr;
    // What the mouse-over look replaced.
    TkwBorderStyle m_savedBorder = kwbsNone;
    TColor m_savedColor = clWindowText;
    TkwTextStyle m_savedStyle = kwtsNormal;
};

}  // namespace kw
