// Colour helpers of kwLibrary: colour values, arithmetic on colours, the
// recolouring of monochrome glyph pixels, gradient ramps, and the steps that
// paint a gradient in one of eight styles.
//
// Colours are the class library's 32-bit values: $00BBGGRR for a fixed colour,
// a system colour with the top byte $FF (its low byte the system colour
// index), $1FFFFFFF for "no colour". Every routine resolves its input with
// ColorToRGB first and returns plain RGB values.
//
// The gradient is computed here as a list of drawing steps (the painter of the
// GUI layer draws them on a device context), so the geometry is tested
// without a display.
#pragma once

#include "kwLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// System colours: the index of the system colour with the top byte set.
constexpr TColor systemColor(int index) { return 0xFF000000u | TColor(index); }
constexpr TColor clScrollBar = systemColor(0), clBackground = systemColor(1), clActiveCaption = systemColor(2),
                 clInactiveCaption = systemColor(3), clMenu = systemColor(4), clWindow = systemColor(5),
                 clWindowFrame = systemColor(6), clMenuText = systemColor(7), clWindowText = systemColor(8),
                 clCaptionText = systemColor(9), clActiveBorder = systemColor(10),
                 clInactiveBorder = systemColor(11), clAppWorkSpace = systemColor(12),
                 clHighlight = systemColor(13), clHighlightText = systemColor(14), clBtnFace = systemColor(15),
                 clBtnShadow = systemColor(16), clGrayText = systemColor(17), clBtnText = systemColor(18),
                 clInactiveCaptionText = systemColor(19), clBtnHighlight = systemColor(20),
                 cl3DDkShadow = systemColor(21), cl3DLight = systemColor(22), clInfoText = systemColor(23),
                 clInfoBk = systemColor(24), clHotLight = systemColor(26),
                 clGradientActiveCaption = systemColor(27), clGradientInactiveCaption = systemColor(28),
                 clMenuHighlight = systemColor(29), clMenuBar = systemColor(30);

constexpr TColor RGB(int r, int g, int b) { return TColor(r & 255) | TColor(g & 255) << 8 | TColor(b & 255) << 16; }
constexpr int GetRValue(TColor c) { return int(c & 255); }
constexpr int GetGValue(TColor c) { return int(c >> 8 & 255); }
constexpr int GetBValue(TColor c) { return int(c >> 16 & 255); }

// The RGB value of a system colour index. The GUI installs the toolkit's
// colours; until then (and in tests) a fixed table of classic defaults answers.
using SystemColorResolver = std::function<TColor(int index)>;
void SetSystemColorResolver(SystemColorResolver resolver);
// A system colour becomes its current RGB value; other values are returned as they are.
TColor ColorToRGB(TColor color);

// Names of the class library's colour constants ("clAqua", "clBtnFace", ...),
// as component streams write colours that have one.
bool ColorToIdent(TColor color, std::string& ident);
bool IdentToColor(std::string_view ident, TColor& color);

// Each channel divided by (1 + percent/100), rounded half to even; raises
// kw::ERangeError "Range check error" when a channel leaves 0..255.
TColor DarkenColor(TColor color, int percent);
// Each channel multiplied by (1 + percent/100), rounded half to even, at most 255.
TColor LightenColor(TColor color, int percent);
TColor InvertColor(TColor color);

// Recolours 24-bit pixels in place (R, G, B per pixel): every pixel that is
// not pure black becomes fore, every black pixel back.
void ColorizePixels(uint8_t* rgb, size_t pixelCount, TColor fore, TColor back);

// The Windows MulDiv: a * b / c rounded to nearest, halves away from zero;
// -1 when c is 0.
int MulDiv(int a, int b, int c);

using TColorsArray = std::vector<TColor>;
// Count colours running from the first of the list through each following
// one to the last (at least two colours; a remainder of count over the runs
// goes to the first runs).
TColorsArray MakeGradientColors(const TColorsArray& colors, int count);

enum TGradientFill : uint8_t { gfLinear, gfRectangle, gfRoundRect, gfOval, gfRadial, gfHLinear, gfCylinder, gfHCylinder };

// One drawing step of a gradient: a filled band (no outline), or an outlined
// and filled shape whose pen and brush both have the step's colour.
struct GradientStep {
    enum Shape { Band, Rectangle, RoundRect, Ellipse, Pie } shape;
    TRect rect;  // the band or the shape's bounding rectangle
    TColor color;
    // Pie only: the arc runs counter-clockwise from the start point to the end point.
    int startX = 0, startY = 0, endX = 0, endY = 0;
};

// The number of steps of a style over a rectangle (0 for styles outside 0..7).
int GradientStepCount(TGradientFill style, const TRect& rect);
// The steps that PaintGradient draws, in order. When colorsReady is false the
// list is first expanded to the step count; when true it is used as given
// (steps beyond its length are not drawn).
std::vector<GradientStep> GradientSteps(const TColorsArray& colors, const TRect& rect, TGradientFill style,
                                        bool colorsReady);

}  // namespace kw
