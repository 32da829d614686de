// The tool bar control on a real display: tools from four columns a row,
// separators, check and radio tools in their states, a click giving the
// tool's key code; pictures decoded from their bytes.
#include "image.h"
#include "toolbarcontrol.h"

#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

using namespace lmclient;

namespace {

ProgramValue column(std::vector<std::string> v) {
    ProgramValue p;
    p.flags = 1 | ProgramValue::STRING;
    p.maxLength = 40;
    p.dimensions = {int32_t(v.size())};
    p.strings = std::move(v);
    return p;
}

// The bytes of a 4x2 picture in a format, made by the toolkit.
std::string pictureBytes(wxBitmapType type) {
    wxImage image(4, 2);
    image.SetRGB(wxRect(0, 0, 4, 2), 10, 200, 30);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

TEST(ClientToolBar, ToolsComeFromFourColumnsAndAClickGivesTheKey) {
    EXPECT_EQ(toolIconSize(16), 19);
    EXPECT_EQ(toolIconSize(6), 5);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tools", wxPoint(50, 50), wxSize(500, 200));
    auto* bar = lmclient::wx::makeToolBarControl(frame, wxPoint(0, 0), wxSize(500, 60), 16);
    frame->Show();
    ASSERT_TRUE(guitest::waitFor([&] { return frame->IsShownOnScreen(); }));
    ProgramValue pictures = column({"", "", "", ""}), labels = column({"Save", "-", "Bold", "Left"}),
                 help = column({"Save the file", "", "Bold text", "Align left"}),
                 options = column({"KF5", "C", "CX", "GX"});
    MultiDataField f;
    f.arrays = {&pictures, &labels, &help, &options};
    ASSERT_EQ(bar->showData(f), 0);
    ASSERT_EQ(bar->tools().size(), 4u);
    wxToolBar* tools = bar->toolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetToolsCount(), 4u);
    EXPECT_TRUE(tools->GetToolByPos(1)->IsSeparator());
    EXPECT_EQ(tools->GetToolByPos(2)->GetKind(), wxITEM_CHECK);
    EXPECT_TRUE(tools->GetToolState(bar->toolId(2)));
    EXPECT_EQ(tools->GetToolByPos(3)->GetKind(), wxITEM_RADIO);
    EXPECT_EQ(tools->GetToolShortHelp(bar->toolId(0)), "Save the file");
    EXPECT_EQ(bar->iconSize(), 19);

    // Ten cells are no whole tools: 871 and the tools stay.
    ProgramValue ten = column({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    f.arrays = {&ten};
    EXPECT_EQ(bar->showData(f), MDE_PARAMETER_COUNT);
    EXPECT_EQ(bar->tools().size(), 4u);

    int key = 0;
    bar->onToolKey = [&](int code) { key = code; };
    // The first tool is at the bar's left end.
    wxUIActionSimulator user;
    user.MouseMove(tools->ClientToScreen(wxPoint(12, tools->GetClientSize().GetHeight() / 2)));
    guitest::settle();
    user.MouseClick();
    ASSERT_TRUE(guitest::waitFor([&] { return key != 0; }));
    EXPECT_EQ(key, bar->tools()[0].keyCode);  // F5, as the option "KF5" names it
    frame->Destroy();
    guitest::waitFor([] { return wxTopLevelWindows.empty(); });
}

TEST(ClientToolBar, PicturesAreDecodedFromTheirBytesAndNoResizeIsCentred) {
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_TIF}) {
        std::string bytes = pictureBytes(type);
        auto decoded = decodePicture(bytes);
        ASSERT_NE(decoded, nullptr) << int(type);
        EXPECT_EQ(decoded->width, 4);
        EXPECT_EQ(decoded->height, 2);
    }
    EXPECT_EQ(decodePicture("not a picture at all"), nullptr);
    std::string png = pictureBytes(wxBITMAP_TYPE_PNG);
    EXPECT_EQ(decodePicture(png.substr(0, png.size() / 2)), nullptr);  // cut short
    EXPECT_EQ(decodePicture(std::string()), nullptr);

    // A NORESIZE picture of 40 x 10 on 19-pixel tools: cut to 19 x 10 and
    // centred at y = 4 on a transparent square.
    wxImage wide(40, 10);
    wide.SetRGB(wxRect(0, 0, 40, 10), 200, 0, 0);
    wxMemoryOutputStream out;
    ASSERT_TRUE(wide.SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    ToolInfo tool;
    tool.picture.picture = decodePicture(bytes);
    ASSERT_NE(tool.picture.picture, nullptr);
    tool.picture.noResize = true;
    wxImage made = lmclient::wx::makeToolBitmap(tool, 19).ConvertToImage();
    EXPECT_EQ(made.GetWidth(), 19);
    EXPECT_TRUE(made.IsTransparent(9, 3));
    EXPECT_FALSE(made.IsTransparent(9, 4));
    EXPECT_EQ(made.GetRed(9, 4), 200);
    EXPECT_FALSE(made.IsTransparent(9, 13));
    EXPECT_TRUE(made.IsTransparent(9, 14));
    tool.picture.noResize = false;
    EXPECT_FALSE(lmclient::wx::makeToolBitmap(tool, 19).ConvertToImage().IsTransparent(0, 0));
}
