// The header's sections: widths inside their bounds, auto-size shares, the
// divider hit test and drags.
#include "kw/kwHeader.h"

#include <gtest/gtest.h>

using namespace kw;

namespace {

TEST(Header, WidthsStayWithinTheirBounds) {
    TkwHeader header;
    TkwHeaderSection& s = header.Add();
    EXPECT_EQ(s.Width(), 50);
    s.SetMaxWidth(20000);
    EXPECT_EQ(s.MaxWidth(), 10000);
    s.SetMinWidth(-5);
    EXPECT_EQ(s.MinWidth(), 0);
    s.SetMaxWidth(40);
    EXPECT_EQ(s.Width(), 40);
    s.SetMinWidth(60);
    EXPECT_EQ(s.MinWidth(), 40);
    s.SetWidth(5);
    EXPECT_EQ(s.Width(), 40);
    EXPECT_EQ(s.GetDisplayName(), "TkwHeaderSection");
}

TEST(Header, AutoSizeSectionsShareTheFreeWidth) {
    struct Case {
        int client;
        std::vector<int> fixed;
        std::vector<int> autoMin;  // one auto-size section per entry, with its MinWidth
        std::vector<int> expected;
    } cases[] = {
        {101, {}, {30, 30}, {51, 50}},
        {300, {100}, {30}, {200}},
        {120, {}, {80, 10}, {80, 40}},  // the first keeps its minimum, the second takes the rest
        {50, {100}, {30}, {30}},
    };
    for (const Case& c : cases) {
        TkwHeader header;
        header.ClientWidth = c.client;
        for (int width : c.fixed) header.Add().SetWidth(width);
        std::vector<TkwHeaderSection*> autos;
        for (int minimum : c.autoMin) {
            TkwHeaderSection& s = header.Add();
            s.SetMinWidth(minimum);
            autos.push_back(&s);
        }
        for (TkwHeaderSection* s : autos) s->SetAutoSize(true);
        header.AdjustAutoSizeSections();
        std::vector<int> widths;
        for (TkwHeaderSection* s : autos) widths.push_back(s->Width());
        EXPECT_EQ(widths, c.expected) << c.client;
    }
}

TEST(Header, DividersAreFoundAndDragged) {
    TkwHeader header;
    header.ClientWidth = 400;
    header.Add().SetWidth(100);
    header.Add().SetWidth(100);
    std::vector<int> sizing, sized;
    header.OnSizing = [&](TkwCustomHeader*, int section, int width) { sizing.push_back(section * 1000 + width); };
    header.OnSized = [&](TkwCustomHeader*, int section, int width) { sized.push_back(section * 1000 + width); };
    EXPECT_FALSE(header.HitDivider(50));
    EXPECT_FALSE(header.HitDivider(200));  // the last section's divider is no handle
    ASSERT_TRUE(header.HitDivider(101));
    EXPECT_EQ(header.SectionUnderMouse(), 0);
    header.DragTo(151);
    EXPECT_EQ(header.Section(0).Width(), 150);
    header.DragTo(-50);  // clamped: the section keeps its minimum
    EXPECT_EQ(header.Section(0).Width(), 30);
    header.EndDrag();
    EXPECT_EQ(sizing, (std::vector<int>{150, 30}));
    EXPECT_EQ(sized, std::vector<int>{30});
    EXPECT_FALSE(header.ResizeReady());
    header.AllowResize = false;
    EXPECT_FALSE(header.HitDivider(31));
}

TEST(Header, TheOverflowEdgeGivesTheCrossingSectionTheMouseWidth) {
    TkwHeader header;
    header.ClientWidth = 150;
    header.Add().SetWidth(100);
    header.Add().SetWidth(100);
    header.Add().SetWidth(100);
    header.Overflow = true;
    header.HitDivider(148);
    EXPECT_EQ(header.Section(1).Width(), 46);  // from its start (102) to the mouse
    EXPECT_EQ(header.TotalWidth(), 246);
}

}  // namespace
