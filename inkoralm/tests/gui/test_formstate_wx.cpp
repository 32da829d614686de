// A toolkit window that lies on no monitor is moved back onto one.
#include "kw/kwFormState_wx.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>

namespace {

TEST(FormOnScreen, AWindowOffAllMonitorsComesBack) {
    wxRect screen = wxDisplay(0u).GetClientArea();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "off screen", wxPoint(screen.GetRight() + 500, 10), wxSize(300, 200));
    kw::EnsureFormOnScreen(*frame);
    wxRect placed = frame->GetRect();
    EXPECT_TRUE(screen.Contains(placed)) << placed.x << "," << placed.y;
    frame->Move(screen.GetLeft() + 20, screen.GetTop() + 30);
    kw::EnsureFormOnScreen(*frame);
    EXPECT_EQ(frame->GetPosition(), wxPoint(screen.GetLeft() + 20, screen.GetTop() + 30));
    frame->Destroy();
}

}  // namespace
