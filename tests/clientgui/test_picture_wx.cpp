// The picture control on a real display: a PNG decoded from its bytes drawn
// stretched, keeping its aspect ratio, or tiled; the screen's pixels show it.
#include "image.h"
#include "picturecontrol.h"

#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

using namespace lmclient;

namespace {

// A 20 x 20 PNG: blue, with a red square of 10 x 10 in its middle.
std::shared_ptr<ImageType> targetPicture() {
    wxImage image(20, 20);
    image.SetRGB(wxRect(0, 0, 20, 20), 0, 0, 255);
    image.SetRGB(wxRect(5, 5, 10, 10), 255, 0, 0);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return decodePicture(bytes);
}

}  // namespace

TEST(ClientPictureControl, ThePngIsDrawnStretchedIsotropicOrTiled) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "picture", wxPoint(60, 60), wxSize(300, 200));
    // The frame sizes its only child to itself: the control sits on a panel.
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(*wxWHITE);
    auto* control = lmclient::wx::makePictureControl(panel, wxPoint(0, 0), wxSize(200, 100));
    control->SetBackgroundColour(*wxWHITE);
    frame->Show();
    ASSERT_TRUE(guitest::waitFor([&] { return control->IsShownOnScreen(); }));
    PictureRef ref = makePictureRef(targetPicture());
    ASSERT_NE(ref.picture, nullptr);
    auto is = [&](int x, int y, const wxColour& c) {
        auto seen = [&] { return guitest::screenPixel(control->ClientToScreen(wxPoint(x, y))); };
        bool ok = guitest::waitFor([&] { return seen() == c; });
        if (!ok) ADD_FAILURE() << "at " << x << "," << y << ": " << seen().GetAsString(wxC2S_HTML_SYNTAX);
        return ok;
    };

    control->setPicture(ref);  // stretched over 200 x 100

    EXPECT_TRUE(is(100, 50, *wxRED));
    EXPECT_TRUE(is(30, 50, wxColour(0, 0, 255)));
    ref.isotropic = true;  // 100 x 100, centred
    control->setPicture(ref);
    EXPECT_TRUE(is(100, 50, *wxRED));
    EXPECT_TRUE(is(30, 50, *wxWHITE));
    ref.isotropic = false;
    ref.tile = true;  // 20 x 20 pieces
    control->setPicture(ref);
    EXPECT_TRUE(is(30, 10, *wxRED));
    EXPECT_TRUE(is(21, 1, wxColour(0, 0, 255)));
    control->setPicture(PictureRef());  // no picture: the background
    EXPECT_TRUE(is(100, 50, *wxWHITE));
    control->SetSize(0, 0);  // a 0 x 0 picture field draws nothing and does not fail
    control->setPicture(makePictureRef(ref.picture));
    control->Update();
    frame->Destroy();
    guitest::waitFor([] { return wxTopLevelWindows.empty(); });
}
