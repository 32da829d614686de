// The small controls under the real toolkit, driven by real mouse and key
// input: the spin edit's arrows and their repeating, the limits, the button
// edit's buttons and keys, the split button's drop-down part, and what the
// buttons paint.
#include "kw/kwSpin_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace kw;

namespace {

bool WaitUntil(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

wxPoint CentreOf(wxWindow* w) { return w->GetScreenRect().GetPosition() + w->GetSize() / 2; }

// The darkest grey level the control paints.
int DarkestLevel(TkwSpeedButtonCtrl* button) {
    const wxSize size = button->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        button->PaintTo(dc);
    }
    wxImage image = bitmap.ConvertToImage();
    int darkest = 255;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    return darkest;
}

struct SmallControls : ::testing::Test {
    wxFrame* frame = nullptr;
    TkwSpinEdit* spin = nullptr;
    TkwBtnEdit* btnEdit = nullptr;
    TkwSpeedButtonCtrl* menuButton = nullptr;
    wxUIActionSimulator sim;

    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "small controls", wxPoint(40, 40), wxSize(420, 220));
        auto* column = new wxBoxSizer(wxVERTICAL);
        spin = new TkwSpinEdit(frame);
        btnEdit = new TkwBtnEdit(frame, wxID_ANY, "start");
        menuButton = new TkwSpeedButtonCtrl(frame, wxID_ANY, "Default");
        menuButton->SetMinSize(wxSize(120, 24));
        menuButton->Model().SetStyle(sbsMenu);
        menuButton->Model().SetMenuButtonWidth(16);
        column->Add(spin, 0, wxALL, 8);
        column->Add(btnEdit, 0, wxEXPAND | wxALL, 8);
        column->Add(menuButton, 0, wxALL, 8);
        frame->SetSizer(column);
        frame->Layout();
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && spin->Button()->GetSize().y > 10; }));
        Settle();
    }
    void TearDown() override {
        TRepeatTimer::Instance().Stop();
        frame->Destroy();
        Settle();
    }
    void Click(wxWindow* w) {
        sim.MouseMove(CentreOf(w));
        Settle();
        sim.MouseClick();
        Settle();
    }
};

TEST_F(SmallControls, SpinArrowsStepWithinTheLimitsAndRepeatWhileHeld) {
    spin->SetMaxValue(10);
    spin->SetMinValue(1);
    spin->SetUseRanges(true);
    EXPECT_EQ(spin->GetValue(), "1");
    EXPECT_FALSE(spin->Button()->DownEnabled());
    const int enabledDark = DarkestLevel(spin->Button()->UpButton());
    const int disabledDark = DarkestLevel(spin->Button()->DownButton());
    EXPECT_LT(enabledDark + 40, disabledDark) << "the disabled arrow is drawn greyed";

    Click(spin->Button()->UpButton());
    Click(spin->Button()->UpButton());
    ASSERT_TRUE(WaitUntil([&] { return spin->GetValue() == "3"; })) << spin->GetValue();
    EXPECT_TRUE(spin->Button()->DownEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), spin->Edit()) << "a press moves the focus to the edit";

    // Held down, the arrow repeats until the limit stops it.
    sim.MouseMove(CentreOf(spin->Button()->UpButton()));
    Settle();
    sim.MouseDown();
    EXPECT_TRUE(WaitUntil([&] { return spin->GetValue() == "10"; }, 15)) << spin->GetValue();
    sim.MouseUp();
    Settle();
    EXPECT_FALSE(TRepeatTimer::Instance().Enabled());
    EXPECT_FALSE(spin->Button()->UpEnabled());
    EXPECT_EQ(spin->Value(), 10);

    // Keys: Down arrow steps down; a letter is refused; leaving clamps.
    spin->SetFocus();
    Settle();
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return spin->GetValue() == "9"; })) << spin->GetValue();
    spin->Edit()->SetInsertionPointEnd();
    sim.Char('x');
    sim.Char('5');
    ASSERT_TRUE(WaitUntil([&] { return spin->GetValue() == "95"; })) << spin->GetValue();
    btnEdit->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return spin->GetValue() == "10"; })) << spin->GetValue();

    if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS")) {
        Settle();
        wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::string command = "import -window root '" + std::string(artefacts) + "/small_controls.png'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(SmallControls, ButtonEditButtonsAndKeys) {
    int clicks1 = 0, clicks2 = 0;
    btnEdit->OnBtn1Click = [&] { ++clicks1; };
    EXPECT_TRUE(btnEdit->Button1()->IsShown());
    EXPECT_FALSE(btnEdit->Button2()->IsShown());
    Click(btnEdit->Button1());
    EXPECT_EQ(clicks1, 1);

    // Button 2 shows only beside button 1, outermost.
    btnEdit->SetBtn1Visible(false);
    btnEdit->SetBtn2Visible(true);
    EXPECT_FALSE(btnEdit->Button2()->IsShown());
    btnEdit->SetBtn1Visible(true);
    EXPECT_TRUE(btnEdit->Button2()->IsShown());
    btnEdit->Layout();
    EXPECT_GT(btnEdit->Button2()->GetPosition().x, btnEdit->Button1()->GetPosition().x);
    btnEdit->OnBtn2Click = [&] { ++clicks2; };

    btnEdit->SetFocus();  // keeps "start" for Escape
    Settle();
    btnEdit->Edit()->SetInsertionPointEnd();
    sim.Text("ed");
    ASSERT_TRUE(WaitUntil([&] { return btnEdit->GetValue() == "started"; })) << btnEdit->GetValue();
    sim.Char(WXK_RETURN, wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return clicks1 == 2; }));
    sim.Char(WXK_RETURN, wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(WaitUntil([&] { return clicks2 == 1; }));
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return btnEdit->GetValue() == "start"; })) << btnEdit->GetValue();

    btnEdit->Enable(false);
    EXPECT_FALSE(btnEdit->Button1()->IsEnabled());
    btnEdit->Enable(true);
    btnEdit->SetBtn2Enabled(false);
    EXPECT_TRUE(btnEdit->Button1()->IsEnabled());
    EXPECT_FALSE(btnEdit->Button2()->IsEnabled());
    btnEdit->OnBtn1Click = nullptr;
    EXPECT_FALSE(btnEdit->BtnClick(btnEdit->Button1())) << "no handler: a beep";
}

TEST_F(SmallControls, SplitButtonDropDownPartPopsItsMenu) {
    int clicks = 0, drops = 0;
    wxMenu menu;
    menu.Append(wxID_ANY, "Lumora");
    menuButton->SetDropDownMenu(&menu);
    menuButton->Model().OnClick = [&] { ++clicks; };
    menuButton->Model().OnMenuDropDown = [&] {
        ++drops;
        // The menu's own loop ends at once.
        menuButton->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    };
    Click(menuButton);
    EXPECT_EQ(clicks, 1);
    const wxRect r = menuButton->GetScreenRect();
    sim.MouseMove(wxPoint(r.GetRight() - 6, r.y + r.height / 2));
    Settle();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return drops == 1; }));
    Settle();
    EXPECT_EQ(clicks, 1) << "the drop-down part does not click";
}

}  // namespace
