// Colour arithmetic, gradient ramps and the steps of each gradient style.
#include "kw/kwColors.h"
#include "kw/kwExceptions.h"

#include <gtest/gtest.h>

#include <map>

using namespace kw;

namespace {

// Colour of each pixel column (or row) that the band steps cover.
std::map<int, TColor> columnColours(const std::vector<GradientStep>& steps, bool rows) {
    std::map<int, TColor> colours;
    for (const GradientStep& step : steps) {
        int from = rows ? step.rect.Top : step.rect.Left;
        int to = rows ? step.rect.Bottom : step.rect.Right;
        for (int x = from; x < to; ++x) colours[x] = step.color;
    }
    return colours;
}

class SystemColours : public ::testing::Test {
protected:
    void TearDown() override { SetSystemColorResolver(nullptr); }
};

TEST(ColourArithmetic, DarkenLightenInvert) {
    EXPECT_EQ(DarkenColor(RGB(200, 100, 50), 25), RGB(160, 80, 40));
    EXPECT_EQ(LightenColor(RGB(200, 100, 50), 50), RGB(255, 150, 75));
    EXPECT_EQ(LightenColor(RGB(1, 3, 5), 50), RGB(2, 4, 8));  // 1.5 -> 2, 4.5 -> 4, 7.5 -> 8: halves to even
    EXPECT_EQ(InvertColor(RGB(0, 128, 255)), RGB(255, 127, 0));
    EXPECT_THROW(DarkenColor(RGB(200, 0, 0), -50), ERangeError);
    EXPECT_EQ(DarkenColor(clWhite, 0), clWhite);
}

TEST_F(SystemColours, SystemColoursResolveToTheirCurrentValue) {
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
    SetSystemColorResolver([](int index) { return index == 15 ? RGB(10, 20, 30) : clBlack; });
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(10, 20, 30));
    EXPECT_EQ(InvertColor(clBtnFace), RGB(245, 235, 225));
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(ColourArithmetic, NamesOfColours) {
    std::string name;
    EXPECT_TRUE(ColorToIdent(clAqua, name));
    EXPECT_EQ(name, "clAqua");
    EXPECT_TRUE(ColorToIdent(clNone, name));
    EXPECT_EQ(name, "clNone");
    EXPECT_FALSE(ColorToIdent(RGB(1, 2, 3), name));
    TColor colour = 0;
    EXPECT_TRUE(IdentToColor("clbtnface", colour));
    EXPECT_EQ(colour, clBtnFace);
    EXPECT_FALSE(IdentToColor("clPlaid", colour));
}

TEST(ColourArithmetic, ColorizeTurnsBlackIntoBackground) {
    uint8_t pixels[] = {0, 0, 0, 1, 0, 0, 255, 255, 255};
    ColorizePixels(pixels, 3, RGB(10, 20, 30), RGB(40, 50, 60));
    const uint8_t expected[] = {40, 50, 60, 10, 20, 30, 10, 20, 30};
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 9), std::vector<uint8_t>(expected, expected + 9));
}

TEST(GradientRamps, TwoColourRamp) {
    TColorsArray ramp = MakeGradientColors({clBlack, clWhite}, 255);
    ASSERT_EQ(ramp.size(), 255u);
    EXPECT_EQ(ramp[0], clBlack);
    EXPECT_EQ(ramp[254], clWhite);
    EXPECT_EQ(ramp[127], RGB(128, 128, 128));
    EXPECT_EQ(MakeGradientColors({clRed, clBlue}, 1), TColorsArray{clRed});
    EXPECT_TRUE(MakeGradientColors({clRed, clBlue}, 0).empty());
    TColorsArray three = MakeGradientColors({clBlack, clWhite, clBlack}, 11);
    ASSERT_EQ(three.size(), 11u);
    EXPECT_EQ(three.front(), clBlack);
    EXPECT_EQ(three[5], clWhite);
    EXPECT_EQ(three.back(), clBlack);
    EXPECT_EQ(MulDiv(1, 100, 255), 0);
    EXPECT_EQ(MulDiv(2, 100, 255), 1);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);  // halves away from zero
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(GradientSteps, LinearBandsCoverEachColumnOnce) {
    TColorsArray ramp = MakeGradientColors({clBlack, clWhite}, 255);
    auto columns = columnColours(GradientSteps({clBlack, clWhite}, {10, 0, 265, 40}, gfLinear, false), false);
    ASSERT_EQ(columns.size(), 255u);
    for (int x = 0; x < 255; ++x) ASSERT_EQ(columns[10 + x], ramp[size_t(x)]) << x;
    // Narrower than the step count: zero-width bands drop out.
    auto narrow = columnColours(GradientSteps({clBlack, clWhite}, {0, 0, 100, 10}, gfLinear, false), false);
    EXPECT_EQ(narrow.size(), 100u);
    EXPECT_EQ(narrow[0], ramp[1]);
    auto rows = columnColours(GradientSteps({clRed, clBlue}, {0, 0, 30, 255}, gfHLinear, false), true);
    EXPECT_EQ(rows[0], clRed);
    EXPECT_EQ(rows[254], clBlue);
}

TEST(GradientSteps, CylindersMirrorAroundTheMiddle) {
    TColorsArray ramp = MakeGradientColors({clBlack, clWhite}, 255);
    auto columns = columnColours(GradientSteps({clBlack, clWhite}, {0, 0, 510, 20}, gfCylinder, false), false);
    ASSERT_EQ(columns.size(), 510u);
    for (int x = 0; x < 255; ++x) {
        ASSERT_EQ(columns[x], ramp[size_t(x)]) << x;
        ASSERT_EQ(columns[509 - x], ramp[size_t(x)]) << x;
    }
    auto rows = columnColours(GradientSteps({clBlack, clWhite}, {0, 0, 20, 510}, gfHCylinder, false), true);
    for (int y = 0; y < 255; ++y) ASSERT_EQ(rows[509 - y], ramp[size_t(y)]) << y;
}

TEST(GradientSteps, OutlineAndRadialStyles) {
    EXPECT_TRUE(GradientSteps({clBlack, clWhite}, {0, 0, 100, 1}, gfRectangle, false).empty());
    auto rects = GradientSteps({clBlack, clWhite}, {0, 0, 100, 40}, gfOval, false);
    ASSERT_EQ(rects.size(), 20u);
    EXPECT_EQ(rects[0].rect, (TRect{0, 0, 100, 40}));
    EXPECT_EQ(rects[19].rect, (TRect{19, 19, 81, 21}));
    EXPECT_EQ(rects[0].shape, GradientStep::Ellipse);
    auto pies = GradientSteps({clBlack, clWhite}, {50, 30, 250, 130}, gfRadial, false);
    ASSERT_EQ(pies.size(), 360u);
    // Centred at (W >> 1, H >> 1) of the canvas, whatever the rectangle's origin.
    EXPECT_EQ(pies[0].rect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(pies[0].endX, 100);
    EXPECT_EQ(pies[0].endY, 50);
    EXPECT_EQ(pies[1].endX, 0);   // angle 2*pi/360 * 1 ends where step 0 began: near the left middle
    EXPECT_EQ(pies[1].endY, 49);
    EXPECT_TRUE(GradientSteps({clBlack, clWhite}, {0, 0, 10, 10}, TGradientFill(9), false).empty());
    // Colours handed over ready: a shorter list paints only its own steps.
    EXPECT_EQ(GradientSteps({clRed, clBlue}, {0, 0, 300, 10}, gfLinear, true).size(), 2u);
}

}  // namespace
