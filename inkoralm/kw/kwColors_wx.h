// The colour helpers on a wxWidgets device context: gradient painting and
// the toolkit's system colours.
#pragma once

#include "kw/kwColors.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>

namespace kw {

inline wxColour ToWxColour(TColor color) {
    TColor rgb = ColorToRGB(color);
    return wxColour(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Makes ColorToRGB answer system colours with the toolkit's current colours.
void InstallToolkitSystemColors();

// Paints the steps of GradientSteps; each step's pen and brush are made and
// released within the step.
void PaintGradient(wxDC& dc, const TColorsArray& colors, const TRect& rect, TGradientFill style, bool colorsReady);
void PaintGradientRect(wxDC& dc, TColor fromColor, TColor toColor, const TRect& rect, TGradientFill style);

// Recolours a glyph bitmap (made 24-bit): pixels that are not pure black
// become fore, black pixels back.
void ColorizeBitmap(wxBitmap& bitmap, TColor fore, TColor back);

}  // namespace kw
