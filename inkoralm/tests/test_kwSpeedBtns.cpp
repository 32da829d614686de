// Speed buttons: glyph slices and the shared glyph lists, the glyph/caption
// layout, groups, plain and split presses, repeating, the spin button's
// layout, and the spin and button edits' rules.
#include "kw/kwSpeedBtns.h"
#include "kw/kwSpin.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kw;

namespace {

TEST(SpeedButtonGlyph, SliceCountFollowsTheBitmapShape) {
    struct Case {
        int w, h, before, after;
    } cases[] = {{64, 16, 1, 4}, {80, 16, 2, 1}, {50, 16, 3, 3}, {16, 16, 2, 1}, {32, 16, 1, 2}};
    for (const Case& c : cases) {
        TButtonGlyph g;
        g.SetNumGlyphs(c.before);
        g.SetGlyph(c.w, c.h, 0xFF00FF);
        EXPECT_EQ(g.NumGlyphs(), c.after) << c.w << "x" << c.h;
        EXPECT_EQ(g.TransparentColor(), 0xFF00FFu);
    }
    TButtonGlyph g;
    EXPECT_EQ(g.TransparentColor(), 0x008080u);
    g.SetNumGlyphs(9);
    EXPECT_EQ(g.NumGlyphs(), 4);
    g.SetNumGlyphs(0);
    EXPECT_EQ(g.NumGlyphs(), 4);
}

TEST(SpeedButtonGlyph, StatesTakeTheirSlices) {
    TButtonGlyph two;
    two.SetGlyph(32, 16, 0);
    EXPECT_EQ(two.SliceOf(bsDown), 0);
    EXPECT_EQ(two.SliceOf(bsDisabled), 1);
    EXPECT_EQ(two.SliceOf(bsExclusive), 0);
    int up = two.CreateButtonGlyph(bsUp);
    EXPECT_EQ(two.CreateButtonGlyph(bsDown), up) << "down shows the up image below three slices";
    TButtonGlyph four;
    four.SetGlyph(64, 16, 0);
    EXPECT_EQ(four.SliceOf(bsExclusive), 3);
    EXPECT_EQ(four.SliceOf(bsDown), 2);
    EXPECT_EQ(four.SliceOf(bsMenuPartDown), 0);
    int built = 0, slice = -1;
    four.CreateButtonGlyph(bsExclusive, [&](TButtonState, int s, int) { ++built, slice = s; });
    four.CreateButtonGlyph(bsExclusive, [&](TButtonState, int, int) { ++built; });
    EXPECT_EQ(built, 1) << "an image is built once";
    EXPECT_EQ(slice, 3);
    EXPECT_EQ(four.List()->Width(), 16);
    TButtonGlyph empty;
    EXPECT_EQ(empty.CreateButtonGlyph(bsUp), -1);
}

TEST(SpeedButtonGlyph, SameSizeGlyphsShareOneListAndTheCacheGoesWithTheLast) {
    ASSERT_EQ(TGlyphCache::Instance(), nullptr);
    {
        auto a = std::make_unique<TButtonGlyph>();
        auto b = std::make_unique<TButtonGlyph>();
        auto c = std::make_unique<TButtonGlyph>();
        a->SetGlyph(16, 16, 0);
        b->SetGlyph(32, 16, 0);  // two slices of 16 x 16
        c->SetGlyph(9, 4, 0);
        a->CreateButtonGlyph(bsUp);
        b->CreateButtonGlyph(bsUp);
        b->CreateButtonGlyph(bsDisabled);
        c->CreateButtonGlyph(bsUp);
        ASSERT_NE(TGlyphCache::Instance(), nullptr);
        EXPECT_EQ(a->List(), b->List());
        EXPECT_EQ(a->List()->Count(), 3);
        EXPECT_EQ(TGlyphCache::Instance()->ListCount(), 2);
        // A freed index is reused by the next image.
        TGlyphList* list = a->List();
        const int freed = a->IndexOf(bsUp);
        a.reset();
        EXPECT_EQ(list->Count(), 2);
        TButtonGlyph d;
        d.SetGlyph(16, 16, 0);
        EXPECT_EQ(d.CreateButtonGlyph(bsUp), freed);
        EXPECT_EQ(list->SlotCount(), 3);
        b.reset();
        c.reset();
        EXPECT_EQ(TGlyphCache::Instance()->ListCount(), 1);
    }
    EXPECT_EQ(TGlyphCache::Instance(), nullptr) << "the last glyph frees the cache";
}

TEST(SpeedButtonLayout, GlyphAndCaptionPlacement) {
    const TRect client{0, 0, 100, 30};
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
        bool rtl;
        TPoint glyph;
        int textLeft, textTop;
    } cases[] = {
        // three equal gaps: (100 - 16 - 40) / 3 = 14
        {blGlyphLeft, -1, -1, false, {14, 7}, 44, 10},
        {blGlyphLeft, -1, 4, false, {20, 7}, 40, 10},   // (100 - 60 + 1) / 2
        {blGlyphLeft, 5, -1, false, {5, 7}, 40, 10},    // spacing (100 - 21 - 40) / 2 = 19
        {blGlyphRight, 2, 4, false, {82, 7}, 38, 10},
        {blGlyphLeft, 2, 4, true, {82, 7}, 38, 10},     // right to left swaps
        {blGlyphTop, -1, -1, false, {42, 1}, 30, 18},   // gaps of (30 - 26) / 3 on the vertical axis
    };
    for (const Case& c : cases) {
        auto r = CalcButtonLayout(client, {0, 0}, 16, 16, 40, 10, c.layout, c.margin, c.spacing, c.rtl);
        EXPECT_EQ(r.GlyphPos, c.glyph) << int(c.layout) << " " << c.margin << " " << c.spacing;
        EXPECT_EQ(r.TextBounds.Left, c.textLeft);
        EXPECT_EQ(r.TextBounds.Top, c.textTop);
    }
    // No caption: spacing drops out; the offset and the client's corner move both.
    auto r = CalcButtonLayout({10, 20, 50, 40}, {1, 1}, 16, 16, 0, 0, blGlyphLeft, -1, 4, false);
    EXPECT_EQ(r.GlyphPos, (TPoint{10 + 12 + 1, 20 + 2 + 1}));
}

TEST(SpeedButtonLayout, DropDownArrowIsACentredTriangle) {
    auto rows = DropDownArrowRows({0, 0, 11, 22});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].X2 - rows[0].X1, 5);
    EXPECT_EQ(rows[1].X2 - rows[1].X1, 3);
    EXPECT_EQ(rows[2].X2 - rows[2].X1, 1);
    EXPECT_EQ(rows[0].Y + 2, rows[2].Y);
    EXPECT_EQ(rows[0].X1, 2) << "starts half an arrow left of the middle, rounded up";
    EXPECT_EQ(rows[2].X1, 4);
}

TEST(SpeedButtonGroups, ExclusiveMembersAndAllowAllUp) {
    TSpeedButtonGroupHost host;
    TkwSpeedButton a(&host), b(&host), other(&host);
    for (TkwSpeedButton* x : {&a, &b}) x->SetGroupIndex(1);
    other.SetGroupIndex(2);
    other.SetDown(true);
    auto press = [](TkwSpeedButton& x) {
        x.MouseDown(5, 5);
        x.MouseUp(5, 5);
    };
    press(a);
    EXPECT_TRUE(a.Down());
    EXPECT_EQ(a.State(), bsExclusive);
    press(a);
    EXPECT_TRUE(a.Down()) << "pressed twice without AllowAllUp stays down";
    press(b);
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());
    EXPECT_EQ(a.State(), bsUp);
    EXPECT_TRUE(other.Down()) << "another group is untouched";
    b.SetAllowAllUp(true);
    EXPECT_TRUE(a.AllowAllUp()) << "members copy AllowAllUp";
    press(b);
    EXPECT_FALSE(b.Down());
    // Ungrouped buttons are never down and come up after a press.
    TkwSpeedButton plain(&host);
    plain.SetDown(true);
    EXPECT_FALSE(plain.Down());
    int clicks = 0;
    plain.OnClick = [&] { ++clicks; };
    plain.MouseDown(1, 1);
    EXPECT_EQ(plain.State(), bsDown);
    plain.MouseMove(40, 1);
    EXPECT_EQ(plain.State(), bsUp);
    plain.MouseUp(40, 1);
    EXPECT_EQ(clicks, 0) << "released outside: no click";
    press(plain);
    EXPECT_EQ(clicks, 1);
    plain.SetEnabled(false);
    plain.MouseDown(1, 1);
    plain.MouseUp(1, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(plain.State(), bsDisabled);
    plain.SetEnabled(true);
    EXPECT_EQ(plain.State(), bsUp);
}

TEST(SpeedButtonSplit, DropDownPartPopsTheMenuWithoutAClick) {
    TkwSpeedButton b;
    b.Width = 60;
    b.SetStyle(sbsMenu);
    b.SetMenuButtonWidth(16);
    int clicks = 0, drops = 0, popups = 0;
    b.OnClick = [&] { ++clicks; };
    b.OnMenuDropDown = [&] { ++drops; };
    b.PopupMenu = [&] { ++popups; };
    b.MouseDown(50, 5);
    EXPECT_EQ(b.State(), bsMenuPartDown);
    b.MouseUp(50, 5);
    EXPECT_EQ(std::tuple(clicks, drops, popups), std::tuple(0, 1, 1));
    b.MouseDown(50, 5);
    b.MouseMove(10, 5);
    EXPECT_EQ(b.State(), bsUp) << "a drop-down press over the main part is up";
    b.MouseUp(10, 5);
    EXPECT_EQ(std::tuple(clicks, drops, popups), std::tuple(0, 1, 1)) << "released on the main part: neither";
    b.MouseDown(10, 5);
    EXPECT_EQ(b.State(), bsDown);
    b.MouseUp(10, 5);
    EXPECT_EQ(clicks, 1);
    // A failing drop-down handler skips the popup and is swallowed.
    b.OnMenuDropDown = [] { throw std::runtime_error("x"); };
    b.MouseDown(50, 5);
    EXPECT_NO_THROW(b.MouseUp(50, 5));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(b.State(), bsUp);
    b.SetGroupIndex(3);
    b.SetDown(true);
    EXPECT_EQ(b.GroupIndex(), 0);
    EXPECT_FALSE(b.Down());
}

TEST(SpeedButtonStyle, ComboButtonForcesFlatAndTransparentOff) {
    TkwSpeedButton b;
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.Layout(), blGlyphRight);
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_EQ(b.MenuButtonWidth(), 11);
    EXPECT_EQ(b.SelectedColor(), clNone);
    b.SetFlat(true);
    b.SetStyle(sbsComboButton);
    EXPECT_FALSE(b.Flat());
    EXPECT_FALSE(b.Transparent());
    b.SetFlat(true);
    b.SetTransparent(true);
    b.SetAllowAllUp(true);
    EXPECT_FALSE(b.Flat());
    EXPECT_FALSE(b.Transparent());
    EXPECT_FALSE(b.AllowAllUp());
    b.SetMargin(-7);
    EXPECT_EQ(b.Margin(), -1);
    int swatches = 0;
    b.OnSwatchChanged = [&] { ++swatches; };
    b.SetStyle(sbsColorMenu);
    b.SetSelectedColor(0x00FF00);
    EXPECT_EQ(swatches, 2);
}

struct RepeatTimerFixture : ::testing::Test {
    void TearDown() override { TRepeatTimer::Instance().Stop(); }
};

TEST_F(RepeatTimerFixture, HeldButtonRepeatsAndPausesOffTheButton) {
    TkwTimerSpeedButton b;
    b.TimeBtnState = tbAllowTimer;
    int clicks = 0;
    b.OnClick = [&] { ++clicks; };
    TRepeatTimer& t = TRepeatTimer::Instance();
    b.MouseDown(5, 5);
    b.HasCapture = true;
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.Interval(), 400);
    t.Tick();
    EXPECT_EQ(t.Interval(), 100);
    t.Tick();
    EXPECT_EQ(clicks, 2);
    b.MouseMove(-10, 5);
    t.Tick();
    EXPECT_EQ(clicks, 2) << "off the button the repeats pause";
    b.MouseMove(5, 5);
    t.Tick();
    EXPECT_EQ(clicks, 3);
    b.MouseUp(5, 5);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(clicks, 4) << "the release clicks once more";
    // Disabled while held (an arrow at its limit): the repeating stops.
    b.MouseDown(5, 5);
    b.SetEnabled(false);
    EXPECT_FALSE(t.Enabled());
    b.SetEnabled(true);
    // A raising click stops the repeating.
    b.OnClick = [] { throw std::runtime_error("stop"); };
    b.MouseDown(5, 5);
    EXPECT_THROW(t.Tick(), std::runtime_error);
    EXPECT_FALSE(t.Enabled());
    b.MouseUp(60, 60);
}

TEST(SpinButtonLayout, WidthRaisedAndOnePixelGaps) {
    auto l = SpinButtonLayout(10, 21);
    EXPECT_EQ(l.Width, 15);
    EXPECT_EQ(l.Up, (TRect{0, 1, 15, 10}));
    EXPECT_EQ(l.Down, (TRect{0, 11, 15, 20}));
}

TEST(SpinEdit, ValueRangesAndButtons) {
    TkwSpinEditModel m;
    EXPECT_EQ(m.Text(), "0");
    m.SetText("abc");
    EXPECT_EQ(m.Value(), 0);
    m.SetMaxValue(-5);
    EXPECT_EQ(m.MaxValue(), 0) << "a maximum below the minimum is ignored";
    m.SetMinValue(-10);
    m.SetMaxValue(-5);
    EXPECT_EQ(m.MaxValue(), -5);
    m.SetText("abc");
    EXPECT_EQ(m.Value(), -10);
    m.SetMaxValue(1000);
    m.SetMinValue(1);
    m.SetUseRanges(true);
    struct Case {
        long long set;
        const char* text;
        bool up, down;
    } cases[] = {{1005, "1000", false, true}, {1000, "1000", false, true}, {0, "1", true, false}, {500, "500", true, true}};
    for (const Case& c : cases) {
        m.SetValue(c.set);
        EXPECT_EQ(m.Text(), c.text);
        EXPECT_EQ(m.UpEnabled(), c.up) << c.set;
        EXPECT_EQ(m.DownEnabled(), c.down) << c.set;
    }
    m.SetText(" +42");
    EXPECT_EQ(m.Value(), 42);
    m.SetText("5000");
    m.CheckValue();
    EXPECT_EQ(m.Text(), "1000");
    m.SetUseRanges(false);
    m.SetValue(5000);
    EXPECT_EQ(m.Text(), "5000");
    EXPECT_TRUE(m.UpEnabled());
}

TEST(SpinEdit, ClicksAndTypedCharacters) {
    TkwSpinEditModel m;
    m.SetMaxValue(10);
    m.SetUseRanges(true);
    m.Increment = 4;
    int ups = 0, selects = 0;
    m.OnSpinUp = [&] {
        ++ups;
        throw std::runtime_error("swallowed");
    };
    m.OnSelectAll = [&] { ++selects; };
    EXPECT_TRUE(m.UpClick());
    EXPECT_TRUE(m.UpClick());
    EXPECT_TRUE(m.UpClick());
    EXPECT_EQ(m.Text(), "10");
    EXPECT_FALSE(m.UpEnabled());
    EXPECT_TRUE(m.UpClick());
    EXPECT_EQ(m.Text(), "10");
    EXPECT_EQ(ups, 4);
    EXPECT_EQ(selects, 3);
    m.DownClick();
    EXPECT_EQ(m.Text(), "6");
    m.ReadOnly = true;
    EXPECT_FALSE(m.UpClick()) << "read-only beeps";
    m.ReadOnly = false;
    for (char c : std::string("+-0123456789.\b\t")) EXPECT_TRUE(m.IsValidChar(c)) << int(c);
    for (char c : std::string("a \r,")) EXPECT_FALSE(m.IsValidChar(c)) << int(c);
    m.EditorEnabled = false;
    EXPECT_FALSE(m.IsValidChar('5'));
    EXPECT_FALSE(m.IsValidChar('\b'));
    m.UpClick();
    EXPECT_EQ(m.Text(), "10") << "buttons still change the value";
}

TEST(BtnEdit, ButtonsAndKeys) {
    struct Case {
        bool v1, v2, ctl3D;
        bool shown1, shown2;
        int left1, left2, top, height, textRight;
    } cases[] = {
        {false, true, true, false, false, 180, 180, 0, 17, 196},
        {true, true, true, true, true, 164, 180, 0, 17, 163},
        {true, false, true, true, false, 180, 180, 0, 17, 179},
        {true, false, false, true, false, 184, 184, 1, 19, 179},
    };
    for (const Case& c : cases) {
        auto l = BtnEditLayout(200, 21, 196, 16, c.v1, c.v2, c.ctl3D);
        EXPECT_EQ(std::tuple(l.Btn1Shown, l.Btn2Shown), std::tuple(c.shown1, c.shown2));
        EXPECT_EQ(l.Btn1Left, c.left1);
        EXPECT_EQ(l.Btn2Left, c.left2);
        EXPECT_EQ(std::tuple(l.Top, l.BtnHeight, l.TextRight), std::tuple(c.top, c.height, c.textRight));
    }
    using K = TBtnEditKey;
    EXPECT_EQ(ClassifyBtnEditKey(true, false, false, true, false), K::Button1);
    EXPECT_EQ(ClassifyBtnEditKey(true, false, true, true, false), K::Button2);
    EXPECT_EQ(ClassifyBtnEditKey(true, false, false, false, false), K::DialogKey);
    EXPECT_EQ(ClassifyBtnEditKey(true, false, false, true, true), K::DialogKey);
    EXPECT_EQ(ClassifyBtnEditKey(false, true, false, false, false), K::RestoreText);
    EXPECT_EQ(ClassifyBtnEditKey(false, true, true, false, false), K::Swallow);
    EXPECT_EQ(ClassifyBtnEditKey(false, false, false, true, false), K::Normal);
}

}  // namespace
