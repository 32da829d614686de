// What the general options make of the main window's controls.
#include "kw/kwColors.h"
#include "shell/GenOptions.h"
#include "shell/InkoraApplyOptions.h"

#include <gtest/gtest.h>

namespace {

using namespace inkora;

TEST(ApplyOptions, AutoSaveIntervals) {
    const struct {
        int choice, expected;
    } cases[] = {{0, 60000}, {1, 120000}, {2, 300000}, {3, 600000}, {4, 60000}, {-1, 60000}};
    for (const auto& c : cases) EXPECT_EQ(AutoSaveIntervalMs(c.choice), c.expected) << c.choice;
}

TEST(ApplyOptions, OptionsBecomeControlState) {
    TGenOptions options;
    options.CodeCompleteDelay = 0;  // held at 1 ms: a 0 ms timer would fire on every pass
    options.ParamToolTipDelay = 700;
    options.CodeCompleteKeyboardOnly = true;
    options.RightEdge = 72;
    options.RightEdgeVisible = true;
    options.GutterModifiedLine = true;
    options.UnsavedChangesColor = kw::RGB(1, 2, 3);
    options.SelLengthTooltip = true;
    options.TimedSave = true;
    options.TimedSaveInterval = 2;
    TAppliedOptions applied = AppliedOptions(options);
    EXPECT_EQ(applied.CodeProposalInterval, 1);
    EXPECT_FALSE(applied.CodeProposalTimer);
    EXPECT_EQ(applied.ParamLookupInterval, 700);
    EXPECT_TRUE(applied.ParamLookupTimer);
    EXPECT_EQ(applied.RightEdge, 72);
    EXPECT_TRUE(applied.ChangeMarks);
    EXPECT_EQ(applied.UnsavedChangesColor, kw::RGB(1, 2, 3));
    EXPECT_FALSE(applied.SelectionLengthPane);
    EXPECT_TRUE(applied.AutoSave);
    EXPECT_EQ(applied.AutoSaveInterval, 300000);

    options.RightEdgeVisible = false;  // no edge line, whatever the column
    options.SelLengthTooltip = false;
    applied = AppliedOptions(options);
    EXPECT_EQ(applied.RightEdge, 0);
    EXPECT_TRUE(applied.SelectionLengthPane);
}

TEST(ApplyOptions, EditorColourAndItsTabColours) {
    TGenOptions options;
    options.EditorColor = kw::RGB(100, 150, 250);
    TAppliedOptions applied = AppliedOptions(options);
    EXPECT_EQ(applied.EditorColor, kw::RGB(100, 150, 250));
    EXPECT_EQ(applied.DarkTabColor, kw::DarkenColor(kw::RGB(100, 150, 250), 20));
    EXPECT_EQ(applied.LightTabColor, kw::RGB(120, 180, 255));  // a channel above 255 stays at 255
    // "none": everything starts from the button face.
    options.EditorColor = kw::clNone;
    applied = AppliedOptions(options);
    EXPECT_EQ(applied.EditorColor, kw::ColorToRGB(kw::clBtnFace));
    EXPECT_EQ(applied.DarkTabColor, kw::DarkenColor(kw::ColorToRGB(kw::clBtnFace), 20));
}

}  // namespace
