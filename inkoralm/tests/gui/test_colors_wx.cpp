// The colour helpers on the toolkit: gradients painted into a bitmap, read
// back pixel by pixel, and system colours taken from the toolkit.
#include "kw/kwColors_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

using namespace kw;

namespace {

wxImage paint(int width, int height, TColor from, TColor to, TGradientFill style) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    PaintGradientRect(dc, from, to, TRect{0, 0, width, height}, style);
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

TColor pixel(const wxImage& image, int x, int y) {
    return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class GradientPainting : public ::testing::Test {
protected:
    void TearDown() override { SetSystemColorResolver(nullptr); }
};

TEST_F(GradientPainting, LinearPaintsOneColumnPerStep) {
    wxImage image = paint(255, 20, clBlack, clWhite, gfLinear);
    TColorsArray ramp = MakeGradientColors({clBlack, clWhite}, 255);
    for (int x = 0; x < 255; ++x) {
        ASSERT_EQ(pixel(image, x, 0), ramp[size_t(x)]) << x;
        ASSERT_EQ(pixel(image, x, 19), ramp[size_t(x)]) << x;
    }
}

TEST_F(GradientPainting, CylindersAndHorizontalBands) {
    wxImage image = paint(510, 8, RGB(0, 0, 255), RGB(255, 0, 0), gfCylinder);
    TColorsArray ramp = MakeGradientColors({RGB(0, 0, 255), RGB(255, 0, 0)}, 255);
    for (int x = 0; x < 255; ++x) {
        ASSERT_EQ(pixel(image, x, 4), ramp[size_t(x)]) << x;
        ASSERT_EQ(pixel(image, 509 - x, 4), ramp[size_t(x)]) << x;
    }
    wxImage rows = paint(8, 255, clLime, clNavy, gfHLinear);
    EXPECT_EQ(pixel(rows, 3, 0), clLime);
    EXPECT_EQ(pixel(rows, 3, 254), clNavy);
}

TEST_F(GradientPainting, OutlineStylesShadeFromTheEdgeInwards) {
    wxImage image = paint(100, 60, clBlack, clWhite, gfRectangle);
    EXPECT_EQ(pixel(image, 0, 0), clBlack);
    EXPECT_EQ(pixel(image, 50, 29), RGB(255, 255, 255));
    EXPECT_EQ(pixel(image, 10, 30), MakeGradientColors({clBlack, clWhite}, 30)[10]);
    // Too flat to shade: nothing is painted over the white background.
    wxImage flat = paint(100, 1, clBlack, clBlack, gfOval);
    EXPECT_EQ(pixel(flat, 50, 0), clWhite);
}

TEST_F(GradientPainting, GlyphsAreRecoloured) {
    wxImage glyph(2, 1);
    glyph.SetRGB(0, 0, 0, 0, 0);
    glyph.SetRGB(1, 0, 200, 10, 10);
    wxBitmap bitmap(glyph);
    ColorizeBitmap(bitmap, clRed, clYellow);
    wxImage result = bitmap.ConvertToImage();
    EXPECT_EQ(pixel(result, 0, 0), clYellow);
    EXPECT_EQ(pixel(result, 1, 0), clRed);
}

TEST_F(GradientPainting, SystemColoursComeFromTheToolkit) {
    InstallToolkitSystemColors();
    wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(face.Red(), face.Green(), face.Blue()));
    EXPECT_EQ(ToWxColour(clRed), wxColour(255, 0, 0));
}

}  // namespace

// The toolkit runs for the whole test program, started the way a GUI
// program starts it, without a message loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxInitAllImageHandlers();
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
