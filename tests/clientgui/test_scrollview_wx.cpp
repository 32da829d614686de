// A field's control brought into view in a scrolled cell grid on a real
// display: the grid scrolls just far enough along each axis, back or
// forward, and stays where it is when the control already shows.
#include "scrollview.h"

#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/scrolwin.h>

namespace {

struct ScrolledGrid {
    wxFrame* frame = nullptr;
    wxScrolledWindow* grid = nullptr;
    wxWindow* cells = nullptr;  // the window the controls lie on, as big as the grid's virtual area

    ScrolledGrid() {
        frame = new wxFrame(nullptr, wxID_ANY, "scrolled", wxPoint(40, 40), wxSize(400, 200));
        grid = new wxScrolledWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200));
        grid->SetScrollRate(8, 16);
        grid->SetVirtualSize(640, 384);
        cells = new wxWindow(grid, wxID_ANY, wxPoint(0, 0), wxSize(640, 384));
        frame->Show();
        EXPECT_TRUE(guitest::waitFor([&] { return cells->IsShownOnScreen(); }));
    }
    ~ScrolledGrid() { frame->Destroy(); guitest::settle(); }
    wxPoint start() const {
        int x = 0, y = 0;
        grid->GetViewStart(&x, &y);
        return {x, y};
    }
    // At x, y of the grid's whole area (the cells window moves as the grid scrolls).
    wxWindow* control(int x, int y, int w, int h) { return new wxWindow(cells, wxID_ANY, wxPoint(x, y), wxSize(w, h)); }
};

}  // namespace

TEST(ClientScrollIntoView, TheGridScrollsJustFarEnoughToShowTheControl) {
    ScrolledGrid g;
    const wxSize client = g.grid->GetClientSize();
    // Beyond the view's right and bottom edges: its right and bottom edges meet the view's.
    wxWindow* far = g.control(472, 304, 80, 16);
    EXPECT_TRUE(lmclient::wx::scrollControlIntoView(far));
    guitest::settle();
    EXPECT_EQ(g.start(), wxPoint((472 + 80 - client.x + 7) / 8, (304 + 16 - client.y + 15) / 16));
    // Shown now: nothing moves.
    const wxPoint shown = g.start();
    EXPECT_FALSE(lmclient::wx::scrollControlIntoView(far));
    EXPECT_EQ(g.start(), shown);
    // Before the view's start: the view starts at the control.
    wxWindow* near = g.control(16, 32, 80, 16);
    EXPECT_TRUE(lmclient::wx::scrollControlIntoView(near));
    guitest::settle();
    EXPECT_EQ(g.start(), wxPoint(2, 2));
    // Outside any scrolled window: nothing to scroll.
    auto* plain = new wxFrame(nullptr, wxID_ANY, "plain");
    auto* child = new wxWindow(plain, wxID_ANY, wxPoint(500, 500), wxSize(10, 10));
    EXPECT_FALSE(lmclient::wx::scrollControlIntoView(child));
    EXPECT_FALSE(lmclient::wx::scrollControlIntoView(nullptr));
    plain->Destroy();
}
