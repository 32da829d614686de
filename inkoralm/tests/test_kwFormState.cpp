// Saving and restoring window state, and keeping windows on a monitor.
#include "TestFolders.h"

#include "kw/kwExceptions.h"
#include "kw/kwFormState.h"
#include "kw/kwIniFile.h"

#include <gtest/gtest.h>

using namespace kw;
using testing_support::TempFolder;

namespace {

// A window as the state routines see it; a normal-state change restores the
// normal bounds the way a real window does.
class FakeForm : public TFormStateHost {
public:
    std::string FormName() const override { return "frmTest"; }
    TWindowState GetWindowState() const override { return state; }
    void SetWindowState(TWindowState s) override {
        log += "state" + std::to_string(int(s)) + ";";
        if (s == wsMaximized && state == wsNormal) {
            normal = bounds;
            bounds = {0, 0, 1920, 1080};
        }
        if (s == wsNormal && state == wsMaximized) bounds = normal;
        state = s;
    }
    int GetLeft() const override { return bounds.Left; }
    int GetTop() const override { return bounds.Top; }
    int GetWidth() const override { return RectWidth(bounds); }
    int GetHeight() const override { return RectHeight(bounds); }
    void SetLeft(int v) override {
        log += "L;";
        bounds.Right += v - bounds.Left;
        bounds.Left = v;
    }
    void SetTop(int v) override {
        log += "T;";
        bounds.Bottom += v - bounds.Top;
        bounds.Top = v;
    }
    void SetWidth(int v) override {
        log += "W;";
        bounds.Right = bounds.Left + v;
    }
    void SetHeight(int v) override {
        log += "H;";
        bounds.Bottom = bounds.Top + v;
    }

    TWindowState state = wsNormal;
    TRect bounds{100, 50, 900, 650};
    TRect normal{};
    std::string log;
};

TEST(FormState, MaximisedWindowSavesItsNormalBounds) {
    TempFolder folder;
    std::string ini = folder / "InkoraLM.visparm";
    FakeForm form;
    form.SetWindowState(wsMaximized);
    SaveFormState(form, ini, true);
    EXPECT_EQ(IniReadInteger(ini, "FormState:frmTest", "Left", -1), 100);
    EXPECT_EQ(IniReadInteger(ini, "FormState:frmTest", "Width", -1), 800);
    EXPECT_EQ(IniReadInteger(ini, "FormState:frmTest", "Height", -1), 600);
    EXPECT_EQ(IniReadInteger(ini, "FormState:frmTest", "WinState", -1), 2);
    EXPECT_EQ(form.state, wsMaximized);  // put back after saving

    FakeForm other;
    other.bounds = {0, 0, 10, 10};
    RestoreFormState(other, ini, false, true);
    EXPECT_EQ(other.normal, (TRect{100, 50, 900, 650}));  // the bounds restored before maximising
    EXPECT_EQ(other.state, wsMaximized);
    EXPECT_EQ(other.log.substr(0, 8), "L;T;W;H;");  // bounds in that order, then the state
}

TEST(FormState, MissingSectionOnlySetsTheDefaultState) {
    TempFolder folder;
    FakeForm form;
    RestoreFormState(form, folder / "none.ini", true, true);
    EXPECT_EQ(form.state, wsMaximized);
    EXPECT_EQ(form.log, "state2;");
    FakeForm plain;
    RestoreFormState(plain, folder / "none.ini", false, true);
    EXPECT_EQ(plain.log, "state0;");
    EXPECT_EQ(plain.bounds, (TRect{100, 50, 900, 650}));
}

TEST(FormState, PartialAndBadValues) {
    TempFolder folder;
    std::string ini = folder / "v.ini";
    testing_support::WriteFile(ini, "[FormState:frmTest]\nLeft=5\nWidth=oops\nWinState=7\n");
    FakeForm form;
    RestoreFormState(form, ini, false, true);
    EXPECT_EQ(form.bounds, (TRect{5, 50, 805, 650}));  // missing and bad values keep the current ones
    EXPECT_EQ(form.state, wsNormal);
    FakeForm noState;
    testing_support::WriteFile(ini, "[FormState:frmTest]\nWinState=2\n");
    RestoreFormState(noState, ini, false, false);
    EXPECT_EQ(noState.state, wsNormal);
}

TEST(FormState, FailuresBecomeSilentAborts) {
    TempFolder folder;
    FakeForm form;
    testing_support::WriteFile(folder / "file", "x");
    try {
        SaveFormState(form, folder / "file/sub.ini", false);
        FAIL();
    } catch (const EAbort& e) {
        EXPECT_STREQ(e.what(), "Error occured while saving window state.");
    }
}

TEST(FormState, WindowsAreKeptOnAMonitor) {
    std::vector<TRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    struct {
        TRect window;
        TRect expected;
    } cases[] = {
        {{100, 100, 900, 700}, {100, 100, 900, 700}},         // on the first
        {{1800, 100, 2600, 700}, {1800, 100, 2600, 700}},     // overlapping both
        {{5000, 100, 5800, 700}, {2400, 100, 3200, 700}},     // right of everything: onto the second
        {{-900, -800, -100, -200}, {0, 0, 800, 600}},         // above-left: onto the first
        {{4000, 2000, 6000, 4000}, {1920, 0, 3920, 2000}},    // larger than the monitor: top-left kept on it
    };
    for (const auto& c : cases) EXPECT_EQ(EnsureRectOnScreen(c.window, monitors), c.expected) << c.window.Left;
    EXPECT_EQ(EnsureRectOnScreen({5, 5, 6, 6}, {}), (TRect{5, 5, 6, 6}));
}

}  // namespace
