// The date picker dialog on a real display: a wrong month turns its box red
// and the dialog stays open; right boxes give the day number.
#include "datepicker.h"

#include "dates.h"
#include "textcodec.h"

#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

using namespace lmclient;

namespace {

double day(int year, int month, int d) {
    double result = 0;
    EXPECT_EQ(toDays(0, year, month, d, 0, 0, 0, 0, &result), 0);
    return result;
}

}  // namespace

TEST(DateFixerDialog, AWrongMonthTurnsRedAndRightBoxesGiveTheDay) {
    auto* dialog = new lmclient::wx::DateFixer(nullptr, "", "CY/M/D", 0, day(2026, 12, 18));
    ASSERT_TRUE(dialog->ok());
    EXPECT_EQ(dialog->GetTitle(), "Lumora!");
    ASSERT_NE(dialog->calendar(), nullptr);
    EXPECT_EQ(dialog->calendar()->GetName(), "CalendarCtrl");
    dialog->Show();
    ASSERT_TRUE(guitest::waitFor([&] { return dialog->IsShownOnScreen(); }));
    EXPECT_EQ(dialog->box(0)->GetValue(), "2026");

    wxUIActionSimulator user;
    wxWindow* ok = dialog->FindWindow(lmclient::wx::DateFixer::ID_OK);
    dialog->box(1)->SetValue("13");
    dialog->box(2)->SetValue("05");
    wxRect r = ok->GetScreenRect();
    user.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    wxTheApp->Yield(true);
    user.MouseClick();
    ASSERT_TRUE(guitest::waitFor([&] { return dialog->box(1)->GetBackgroundColour() == wxColour(255, 64, 64); }));
    EXPECT_EQ(dialog->box(1)->GetValue(), "12");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->result(), 0);

    dialog->box(1)->SetValue("06");
    user.MouseMove(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    user.MouseClick();
    ASSERT_TRUE(guitest::waitFor([&] { return dialog->result() != 0; }));
    EXPECT_EQ(dialog->result(), day(2026, 6, 5));
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
    guitest::waitFor([] { return wxTopLevelWindows.empty(); });
}
