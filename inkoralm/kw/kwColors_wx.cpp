#include "kw/kwColors_wx.h"

#include <wx/image.h>
#include <wx/settings.h>

#include <cmath>

namespace kw {

namespace {

// The toolkit's colour for each system colour index.
wxSystemColour toolkitColour(int index) {
    static const wxSystemColour kColours[31] = {
        wxSYS_COLOUR_SCROLLBAR, wxSYS_COLOUR_DESKTOP, wxSYS_COLOUR_ACTIVECAPTION, wxSYS_COLOUR_INACTIVECAPTION,
        wxSYS_COLOUR_MENU, wxSYS_COLOUR_WINDOW, wxSYS_COLOUR_WINDOWFRAME, wxSYS_COLOUR_MENUTEXT,
        wxSYS_COLOUR_WINDOWTEXT, wxSYS_COLOUR_CAPTIONTEXT, wxSYS_COLOUR_ACTIVEBORDER,
        wxSYS_COLOUR_INACTIVEBORDER, wxSYS_COLOUR_APPWORKSPACE, wxSYS_COLOUR_HIGHLIGHT,
        wxSYS_COLOUR_HIGHLIGHTTEXT, wxSYS_COLOUR_BTNFACE, wxSYS_COLOUR_BTNSHADOW, wxSYS_COLOUR_GRAYTEXT,
        wxSYS_COLOUR_BTNTEXT, wxSYS_COLOUR_INACTIVECAPTIONTEXT, wxSYS_COLOUR_BTNHIGHLIGHT,
        wxSYS_COLOUR_3DDKSHADOW, wxSYS_COLOUR_3DLIGHT, wxSYS_COLOUR_INFOTEXT, wxSYS_COLOUR_INFOBK,
        wxSYS_COLOUR_LISTBOX, wxSYS_COLOUR_HOTLIGHT, wxSYS_COLOUR_GRADIENTACTIVECAPTION,
        wxSYS_COLOUR_GRADIENTINACTIVECAPTION, wxSYS_COLOUR_MENUHILIGHT, wxSYS_COLOUR_MENUBAR,
    };
    return index >= 0 && index < 31 ? kColours[index] : wxSYS_COLOUR_WINDOW;
}

// Degrees of a point on the ellipse around the centre, counter-clockwise
// from the positive x axis as the toolkit measures them.
double angleOf(int x, int y, double cx, double cy, double rx, double ry) {
    double dx = rx > 0 ? (x - cx) / rx : 0;
    double dy = ry > 0 ? (cy - y) / ry : 0;
    return std::atan2(dy, dx) * 180.0 / M_PI;
}

}  // namespace

void InstallToolkitSystemColors() {
    SetSystemColorResolver([](int index) {
        wxColour colour = wxSystemSettings::GetColour(toolkitColour(index));
        return RGB(colour.Red(), colour.Green(), colour.Blue());
    });
}

void PaintGradient(wxDC& dc, const TColorsArray& colors, const TRect& rect, TGradientFill style, bool colorsReady) {
    wxPen oldPen = dc.GetPen();
    wxBrush oldBrush = dc.GetBrush();
    for (const GradientStep& step : GradientSteps(colors, rect, style, colorsReady)) {
        wxColour colour = ToWxColour(step.color);
        dc.SetBrush(wxBrush(colour));
        const TRect& r = step.rect;
        int w = RectWidth(r), h = RectHeight(r);
        switch (step.shape) {
            case GradientStep::Band:
                if (w <= 0 || h <= 0) continue;
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(r.Left, r.Top, w, h);
                break;
            case GradientStep::Rectangle:
                dc.SetPen(wxPen(colour, 1));
                dc.DrawRectangle(r.Left, r.Top, w, h);
                break;
            case GradientStep::RoundRect:
                dc.SetPen(wxPen(colour, 1));
                dc.DrawRoundedRectangle(r.Left, r.Top, w, h, 15);
                break;
            case GradientStep::Ellipse:
                dc.SetPen(wxPen(colour, 1));
                dc.DrawEllipse(r.Left, r.Top, w, h);
                break;
            case GradientStep::Pie: {
                dc.SetPen(wxPen(colour, 1));
                double cx = r.Left + w / 2.0, cy = r.Top + h / 2.0;
                double start = angleOf(step.startX, step.startY, cx, cy, w / 2.0, h / 2.0);
                double end = angleOf(step.endX, step.endY, cx, cy, w / 2.0, h / 2.0);
                dc.DrawEllipticArc(r.Left, r.Top, w, h, start, end);
                break;
            }
        }
    }
    dc.SetPen(oldPen);
    dc.SetBrush(oldBrush);
}

void PaintGradientRect(wxDC& dc, TColor fromColor, TColor toColor, const TRect& rect, TGradientFill style) {
    PaintGradient(dc, {fromColor, toColor}, rect, style, false);
}

void ColorizeBitmap(wxBitmap& bitmap, TColor fore, TColor back) {
    wxImage image = bitmap.ConvertToImage();
    if (image.HasAlpha()) image.ClearAlpha();
    ColorizePixels(image.GetData(), size_t(image.GetWidth()) * size_t(image.GetHeight()), fore, back);
    bitmap = wxBitmap(image, 24);
}

}  // namespace kw
