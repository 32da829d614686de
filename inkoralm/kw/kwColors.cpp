#include "kwColors.h"

#include "kwCp1252.h"
#include "kwExceptions.h"

#include <cmath>
#include <mutex>

namespace kw {

namespace {

// Classic default system colours, by system colour index (RGB values).
constexpr TColor kDefaultSystemColors[31] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240),
};

struct ColorName {
    TColor color;
    const char* name;
};

constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

std::mutex s_resolverLock;
SystemColorResolver s_resolver;

// Rounds half to even, as the processor's default rounding does.
long long roundEven(long double value) { return std::llrint(value); }

int checkedChannel(long long value) {
    if (value < 0 || value > 255) throw ERangeError("Range check error");
    return int(value);
}

}  // namespace

void SetSystemColorResolver(SystemColorResolver resolver) {
    std::lock_guard<std::mutex> lock(s_resolverLock);
    s_resolver = std::move(resolver);
}

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) != 0xFF000000u) return color;
    int index = int(color & 0xFF);
    {
        std::lock_guard<std::mutex> lock(s_resolverLock);
        if (s_resolver) return s_resolver(index) & 0xFFFFFF;
    }
    return index < 31 ? kDefaultSystemColors[index] : clBlack;
}

bool ColorToIdent(TColor color, std::string& ident) {
    for (const ColorName& entry : kColorNames) {
        if (entry.color == color) {
            ident = entry.name;
            return true;
        }
    }
    return false;
}

bool IdentToColor(std::string_view ident, TColor& color) {
    for (const ColorName& entry : kColorNames) {
        if (sameTextIgnoreCase(entry.name, ident)) {
            color = entry.color;
            return true;
        }
    }
    return false;
}

TColor DarkenColor(TColor color, int percent) {
    TColor rgb = ColorToRGB(color);
    long double factor = 1.0L + percent / 100.0L;
    int r = checkedChannel(roundEven(GetRValue(rgb) / factor));
    int g = checkedChannel(roundEven(GetGValue(rgb) / factor));
    int b = checkedChannel(roundEven(GetBValue(rgb) / factor));
    return RGB(r, g, b);
}

TColor LightenColor(TColor color, int percent) {
    TColor rgb = ColorToRGB(color);
    long double factor = 1.0L + percent / 100.0L;
    auto channel = [&](int c) {
        long long value = roundEven(c * factor);
        return checkedChannel(value > 255 ? 255 : value);
    };
    return RGB(channel(GetRValue(rgb)), channel(GetGValue(rgb)), channel(GetBValue(rgb)));
}

TColor InvertColor(TColor color) { return ~ColorToRGB(color) & 0xFFFFFFu; }

void ColorizePixels(uint8_t* rgb, size_t pixelCount, TColor fore, TColor back) {
    TColor f = ColorToRGB(fore), b = ColorToRGB(back);
    for (size_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = rgb + i * 3;
        TColor c = (p[0] | p[1] | p[2]) != 0 ? f : b;
        p[0] = uint8_t(GetRValue(c));
        p[1] = uint8_t(GetGValue(c));
        p[2] = uint8_t(GetBValue(c));
    }
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = (long long)a * b;
    bool negative = (product < 0) != (c < 0);
    long long n = product < 0 ? -product : product;
    long long d = c < 0 ? -(long long)c : c;
    long long q = (n + d / 2) / d;  // halves away from zero
    return int(negative ? -q : q);
}

TColorsArray MakeGradientColors(const TColorsArray& colors, int count) {
    TColorsArray result;
    if (count <= 0 || colors.empty()) return result;
    result.reserve(size_t(count));
    if (colors.size() == 1) {
        result.assign(size_t(count), ColorToRGB(colors.front()));
        return result;
    }
    int runs = int(colors.size()) - 1;
    int base = count / runs, extra = count % runs;
    for (int run = 0; run < runs; ++run) {
        int length = base + (run < extra ? 1 : 0);
        TColor from = ColorToRGB(colors[size_t(run)]), to = ColorToRGB(colors[size_t(run) + 1]);
        for (int j = 0; j < length; ++j) {
            if (length == 1) {
                result.push_back(from);
                continue;
            }
            int r = GetRValue(from) + MulDiv(j, GetRValue(to) - GetRValue(from), length - 1);
            int g = GetGValue(from) + MulDiv(j, GetGValue(to) - GetGValue(from), length - 1);
            int b = GetBValue(from) + MulDiv(j, GetBValue(to) - GetBValue(from), length - 1);
            result.push_back(RGB(r, g, b));
        }
    }
    return result;
}

int GradientStepCount(TGradientFill style, const TRect& rect) {
    int w = RectWidth(rect), h = RectHeight(rect);
    switch (style) {
        case gfLinear:
        case gfHLinear:
        case gfCylinder:
        case gfHCylinder: return 255;
        case gfRectangle:
        case gfRoundRect:
        case gfOval: return MinOf(h / 2, w / 2);
        case gfRadial: return 360;
    }
    return 0;
}

std::vector<GradientStep> GradientSteps(const TColorsArray& colors, const TRect& rect, TGradientFill style,
                                        bool colorsReady) {
    std::vector<GradientStep> steps;
    int n = GradientStepCount(style, rect);
    if (n <= 0) return steps;
    TColorsArray ramp = colorsReady ? colors : MakeGradientColors(colors, n);
    int count = MinOf(n, int(ramp.size()));
    int w = RectWidth(rect), h = RectHeight(rect);
    TRect current = rect;
    int prevLeft = rect.Left, prevRight = rect.Right, prevTop = rect.Top, prevBottom = rect.Bottom;
    int halfW = w / 2 + w % 2, halfH = h / 2 + h % 2;
    const long double twoPi = 2.0L * 3.14159265358979323846L;
    auto radialPoint = [&](long double angle, int& x, int& y) {
        x = int(roundEven((1.0L - std::cos(angle)) * (w >> 1)));
        y = int(roundEven((1.0L - std::sin(angle)) * (h >> 1)));
    };
    for (int i = 0; i < count; ++i) {
        TColor color = ramp[size_t(i)];
        switch (style) {
            case gfLinear: {
                int right = rect.Left + MulDiv(i + 1, w, n);
                steps.push_back({GradientStep::Band, {prevLeft, rect.Top, right, rect.Bottom}, color});
                prevLeft = right;
                break;
            }
            case gfHLinear: {
                int bottom = rect.Top + MulDiv(i + 1, h, n);
                steps.push_back({GradientStep::Band, {rect.Left, prevTop, rect.Right, bottom}, color});
                prevTop = bottom;
                break;
            }
            case gfRectangle:
            case gfRoundRect:
            case gfOval: {
                GradientStep::Shape shape = style == gfRectangle   ? GradientStep::Rectangle
                                            : style == gfRoundRect ? GradientStep::RoundRect
                                                                   : GradientStep::Ellipse;
                steps.push_back({shape, current, color});
                current = {current.Left + 1, current.Top + 1, current.Right - 1, current.Bottom - 1};
                break;
            }
            case gfRadial: {
                GradientStep step{GradientStep::Pie, {0, 0, w, h}, color};
                long double angle = (i + 1) / (long double)n * twoPi;
                radialPoint(angle + 0.027L, step.startX, step.startY);
                if (i == 0) {
                    step.endX = w >> 1;
                    step.endY = h >> 1;
                } else {
                    radialPoint(i / (long double)n * twoPi, step.endX, step.endY);
                }
                steps.push_back(step);
                break;
            }
            case gfCylinder: {
                int right = rect.Left + MulDiv(i + 1, halfW, n);
                int left = rect.Right - MulDiv(i + 1, halfW, n);
                steps.push_back({GradientStep::Band, {prevLeft, rect.Top, right, rect.Bottom}, color});
                steps.push_back({GradientStep::Band, {left, rect.Top, prevRight, rect.Bottom}, color});
                prevLeft = right;
                prevRight = left;
                break;
            }
            case gfHCylinder: {
                int bottom = rect.Top + MulDiv(i + 1, halfH, n);
                int top = rect.Bottom - MulDiv(i + 1, halfH, n);
                steps.push_back({GradientStep::Band, {rect.Left, prevTop, rect.Right, bottom}, color});
                steps.push_back({GradientStep::Band, {rect.Left, top, rect.Right, prevBottom}, color});
                prevTop = bottom;
                prevBottom = top;
                break;
            }
        }
    }
    return steps;
}

}  // namespace kw
