// Docking in the real main window under Xvfb: a layout with a window docked
// at the bottom, one floating and two tabbed on the right comes back after a
// restart (compared by pane name); the desktop file carries its section and
// version keys; old, damaged and foreign desktop files give the default
// layout or skip what they do not know; the clips window keeps 25 session
// clips and leaves non-text clipboard data alone.
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "shell/DockHandler_wx.h"
#include "shell/GeneralDataModule.h"
#include "kw/kwTLV_wx.h"
#include "shell/InkoraClips_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/dcmemory.h>
#include <wx/control.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <map>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::WriteFile;

namespace {

// The whole screen as an artefact for a person to look at.
void Screenshot(const std::string& name) {
    const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
    if (artefacts == nullptr) return;
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::string command = "import -window root '" + std::string(artefacts) + "/" + name + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

void pump() {
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

// Windows of other parts of the editor (search results) and plain stand-ins
// register here under their names, as every tool window does.
// The search-results window is the main window's own.
const char* const TOOL_WINDOWS[] = {"frmQuickJumps", "frmToDoItems"};

struct TPlace {
    std::string Where;
    bool Shown;
    bool operator==(const TPlace& other) const { return Where == other.Where && Shown == other.Shown; }
};

class Docking : public ::testing::Test {
protected:
    void TearDown() override { Close(); }
    // A main window with the other tool windows registered as other parts of
    // the editor register theirs: a name, a caption and a creator.
    void Open() {
        form = new TfrmInkoraMain(data);
        for (const char* name : TOOL_WINDOWS)
            form->DockHandler().RegisterToolWindow(name, std::string("Caption of ") + name,
                                                   [](TfrmBaseDoc& window) { return new wxListBox(window.Body(), wxID_ANY); });
        form->DMEditorSetup();
        form->Show();
        pump();
    }
    void Close() {
        if (form == nullptr) return;
        form->Destroy();
        form = nullptr;
        pump();
    }
    // The window's own closing sequence, which saves the desktop.
    void CloseAsTheUserDoes() {
        form->Close();
        form = nullptr;
        pump();
    }
    std::map<std::string, TPlace> Places() {
        std::map<std::string, TPlace> places;
        for (const std::string& name : form->DockHandler().ToolWindowNames())
            places[name] = {form->DockHandler().PlaceOf(name), form->DockHandler().IsShown(name)};
        return places;
    }
    std::string DesktopFile() { return DataFilePath(DataFile::Desktop); }

    ScopedDataFolder folder;
    ScriptedUI ui;
    TdmIKG data;
    TfrmInkoraMain* form = nullptr;
};

TEST_F(Docking, TheLayoutComesBackAfterARestart) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmSearchResults", "pnlBottomDock");
    dock.FloatAt("frmClips", wxRect(60, 70, 320, 260));
    dock.DockInto("frmHWE", "pnlRightDock");
    dock.DropOnto("frmQuickJumps", "frmHWE");
    pump();
    EXPECT_EQ(dock.FindHost(dock.PlaceOf("frmHWE"))->GetPageText(0), "Hints, Warnings & Errors");
    std::map<std::string, TPlace> before = Places();
    ASSERT_EQ(before["frmSearchResults"], (TPlace{"pnlBottomDock", true}));
    ASSERT_EQ(before["frmClips"], (TPlace{"float", true}));
    std::string host = before["frmHWE"].Where;
    ASSERT_EQ(host.rfind("PageControlHost", 0), 0u) << host;
    ASSERT_EQ(before["frmQuickJumps"].Where, host);
    ASSERT_EQ(dock.PlaceOf(host), "pnlRightDock");
    dock.FindHost(host)->SetTabPos(2);
    EXPECT_EQ(before["frmToDoItems"], (TPlace{"float", false}));
    CloseAsTheUserDoes();

    Open();
    Screenshot("docking-restored.png");
    EXPECT_EQ(Places(), before);
    EXPECT_EQ(form->DockHandler().PlaceOf(host), "pnlRightDock");
    EXPECT_EQ(form->DockHandler().FindHost(host)->GetPageCount(), 2u);
    EXPECT_EQ(form->DockHandler().FindHost(host)->TabPos(), 2);
    EXPECT_EQ(form->DockHandler().FindHost(host)->ActivePageCaption(), "Caption of frmQuickJumps");
    wxRect clips = form->DockHandler().Manager().GetPane("frmClips").frame->GetScreenRect();
    EXPECT_EQ(clips.GetSize(), wxSize(320, 260));
}

TEST_F(Docking, AClosedPanelHidesItsWindowsKeepsThemDockedAndStaysClosedAfterARestart) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmSearchResults", "pnlBottomDock");
    dock.DockInto("frmClips", "pnlBottomDock");
    dock.DockInto("frmHWE", "pnlRightDock");
    pump();
    dock.ClosePanel("pnlBottomDock");
    pump();
    EXPECT_TRUE(dock.IsPanelClosed("pnlBottomDock"));
    EXPECT_FALSE(dock.IsShown("frmSearchResults"));
    EXPECT_FALSE(dock.IsShown("frmClips"));
    EXPECT_EQ(dock.PlaceOf("frmClips"), "pnlBottomDock");  // still docked there
    EXPECT_FALSE(dock.IsDockSiteOpen("frmClips"));
    EXPECT_TRUE(dock.IsDockSiteOpen("frmHWE"));
    EXPECT_TRUE(dock.IsShown("frmHWE"));
    CloseAsTheUserDoes();
    EXPECT_EQ(kw::IniReadString(DesktopFile(), "pnlBottomDock", "IsClosed", ""), "1");

    Open();
    TDockHandler& again = form->DockHandler();
    EXPECT_TRUE(again.IsPanelClosed("pnlBottomDock"));
    EXPECT_FALSE(again.IsShown("frmSearchResults"));
    EXPECT_FALSE(again.IsPanelClosed("pnlRightDock"));
    // Opening it shows both again where they were.
    again.OpenPanel("pnlBottomDock");
    pump();
    EXPECT_FALSE(again.IsPanelClosed("pnlBottomDock"));
    EXPECT_TRUE(again.IsShown("frmSearchResults"));
    EXPECT_TRUE(again.IsShown("frmClips"));
    EXPECT_EQ(again.PlaceOf("frmSearchResults"), "pnlBottomDock");
    EXPECT_GT(again.FindToolWindow("frmClips")->GetSize().GetHeight(), 20);
    // Showing a window of a closed panel opens the panel.
    again.ClosePanel("pnlBottomDock");
    again.SetShown("frmClips", true);
    pump();
    EXPECT_FALSE(again.IsPanelClosed("pnlBottomDock"));
    EXPECT_TRUE(again.IsShown("frmSearchResults"));
}

TEST_F(Docking, TheDesktopFileCarriesItsSectionsAndVersions) {
    data.DataModuleCreate();
    Open();
    form->DockHandler().DockInto("frmHWE", "pnlRightDock");
    form->DockHandler().SendToStrip("frmHWE");
    form->DockHandler().DockInto("frmInkoraMessages", "pnlBottomDock");
    form->DockHandler().DockInto("frmGlobalBookmarks", "pnlBottomDock");
    form->SaveDesktop();
    kw::TIniFile ini(DesktopFile());
    EXPECT_EQ(ini.ReadInteger("inkoralm desktop", "version", 0), 2);
    EXPECT_EQ(ini.ReadString("DockHandler", "Version", ""), "1");
    EXPECT_EQ(ini.ReadString("DockHandler", "DockPanels", ""), "pnlLeftDock;pnlRightDock;pnlBottomDock;");
    EXPECT_EQ(ini.ReadString("dtsRight", "Client1", ""), "frmHWE");
    // The bottom panel's docking data is the perspective of its panes (the
    // debugger's windows, hidden, and the search results are there by
    // default), and it checks out.
    std::string data2 = kw::HexToStr(ini.ReadString("pnlBottomDock", "DockingData", ""));
    EXPECT_TRUE(CheckPerspective(data2)) << data2;
    EXPECT_EQ(PerspectivePaneNames(data2),
              (std::vector<std::string>{"frmSearchResults", "frmDebugStatus", "frmDebugItems", "frmDebugStatuses",
                                        "frmInkoraMessages", "frmGlobalBookmarks"}));
    EXPECT_NE(data2.find("dock_size(3,0,0)="), std::string::npos) << data2;
    EXPECT_EQ(ini.ReadString("pnlBottomDock", "DockClients", ""),
              "frmSearchResults;frmDebugStatus;frmDebugItems;frmDebugStatuses;frmInkoraMessages;frmGlobalBookmarks;");
    EXPECT_TRUE(ini.ValueExists("frmClips", "Floating"));
    // The strip keeps its window across the save, and across a restart.
    EXPECT_EQ(form->DockHandler().PlaceOf("frmHWE"), "dtsRight");
    Close();
    Open();
    EXPECT_EQ(form->DockHandler().PlaceOf("frmHWE"), "dtsRight");
    EXPECT_FALSE(form->DockHandler().IsShown("frmHWE"));
}

TEST_F(Docking, DesktopFilesWithoutAUsableLayoutGiveTheDefaultLayout) {
    data.DataModuleCreate();
    const std::string cases[] = {
        // an old version without docking data
        "[inkoralm desktop]\r\nversion=1\r\n",
        // no file at all
        "",
        // an old version whose docking data is not comma text of a layout
        "[inkoralm desktop]\r\nversion=1\r\n[Docking]\r\nDockingData=\"Version=1,FloatingDockForms=\"\"frmHWE=Visible=maybe\"\"\"\r\n",
    };
    for (const std::string& text : cases) {
        if (text.empty()) {
            kw::deleteFile(DesktopFile());
        } else {
            WriteFile(DesktopFile(), text);
        }
        Open();
        std::map<std::string, TPlace> places = Places();
        EXPECT_EQ(places["frmSearchResults"], (TPlace{"pnlBottomDock", true})) << text;
        EXPECT_EQ(places["frmHWE"], (TPlace{"pnlRightDock", true})) << text;
        EXPECT_EQ(places["frmQuickJumps"], (TPlace{"pnlRightDock", false})) << text;
        EXPECT_EQ(places["frmClips"], (TPlace{"float", false})) << text;
        Close();
    }
}

TEST_F(Docking, DamagedPerspectivesAndUnknownNamesAreSkipped) {
    data.DataModuleCreate();
    WriteFile(DesktopFile(),
              "[inkoralm desktop]\r\nversion=2\r\n"
              "[DockHandler]\r\nVersion=1\r\nDockPanels=pnlRightDock;pnlNowhere;\r\n"
              "FloatingDockForms=frmGone;frmClips;\r\nPageControlHosts=frmHWE;PageControlHost;\r\n"
              "[pnlRightDock]\r\nDockClients=frmQuickJumps;frmUnknown;\r\n"
              "DockingData=" + kw::StrToHex("layout2|name=frmQuickJumps;dir=oops;bogus=1|dock_size(2,0,0)=x|") + "\r\n"
              "[frmQuickJumps]\r\nVisible=1\r\n"
              "[PageControlHost]\r\nDockedControls=frmNothing;\r\n"
              "[frmClips]\r\nLeft=99999\r\nTop=99999\r\nWidth=300\r\nHeight=200\r\nVisible=1\r\nFloating=1\r\n"
              "[dtsLeft]\r\nClient1=frmMissing\r\nClient2=frmToDoItems\r\n");
    Open();
    std::map<std::string, TPlace> places = Places();
    EXPECT_EQ(places["frmQuickJumps"], (TPlace{"pnlRightDock", true}));
    EXPECT_EQ(places["frmClips"], (TPlace{"float", true}));
    EXPECT_EQ(places["frmToDoItems"].Where, "dtsLeft");
    EXPECT_TRUE(form->DockHandler().HostNames().empty());
    // The window that lay off every screen is back on one.
    wxRect clips = form->DockHandler().Manager().GetPane("frmClips").frame->GetScreenRect();
    EXPECT_NE(wxDisplay::GetFromPoint(clips.GetTopLeft()), wxNOT_FOUND);
}

TEST_F(Docking, AHostLeftWithOneWindowDissolvesIntoItsPlace) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmHWE", "pnlLeftDock");
    dock.DropOnto("frmQuickJumps", "frmHWE");
    dock.DropOnto("frmToDoItems", "frmHWE");
    std::string host = dock.PlaceOf("frmHWE");
    EXPECT_EQ(dock.FindHost(host)->GetPageCount(), 3u);
    // Hiding a page takes it out of the host; showing it puts it back.
    dock.SetShown("frmToDoItems", false);
    EXPECT_FALSE(dock.IsShown("frmToDoItems"));
    EXPECT_EQ(dock.FindHost(host)->GetPageCount(), 2u);
    dock.SetShown("frmToDoItems", true);
    EXPECT_EQ(dock.PlaceOf("frmToDoItems"), host);
    EXPECT_TRUE(dock.IsShown("frmToDoItems"));
    dock.Undock("frmToDoItems");
    EXPECT_EQ(dock.PlaceOf("frmToDoItems"), "float");
    dock.Undock("frmQuickJumps");
    EXPECT_EQ(dock.FindHost(host), nullptr);
    EXPECT_EQ(dock.PlaceOf("frmHWE"), "pnlLeftDock");
    EXPECT_TRUE(dock.IsShown("frmHWE"));
    // Hiding the last page of a host closes the host.
    dock.DropOnto("frmQuickJumps", "frmHWE");
    host = dock.PlaceOf("frmHWE");
    dock.SetShown("frmHWE", false);
    dock.SetShown("frmQuickJumps", false);
    EXPECT_EQ(dock.FindHost(host), nullptr);
    EXPECT_FALSE(dock.IsShown("frmHWE"));
    EXPECT_FALSE(dock.IsShown("frmQuickJumps"));
}

TEST_F(Docking, TheClipsWindowKeepsTheLast25SessionClipsAndLeavesImagesAlone) {
    data.DataModuleCreate();
    Open();
    TfrmClips* clips = form->Clips();
    ASSERT_NE(clips, nullptr);
    clips->CheckClipboard();  // whatever the clipboard held at the start is not a session clip
    EXPECT_TRUE(clips->SessionClips().Items().empty());
    // Copies made in the editing control, as the user makes them.
    wxStyledTextCtrl& editor = *form->ActiveEditor().Editor;
    form->NewDocument(-1, 0);
    for (int i = 1; i <= 30; ++i) {
        editor.SetText(wxString::Format("copy %d", i));
        editor.SelectAll();
        editor.Copy();
        clips->CheckClipboard();
        if (i == 3) {
            editor.Copy();  // the same text twice is one clip
            clips->CheckClipboard();
        }
    }
    const auto& session = clips->SessionClips().Items();
    ASSERT_EQ(session.size(), 25u);
    EXPECT_EQ(session.front(), "copy 30");
    EXPECT_EQ(session.back(), "copy 6");
    EXPECT_EQ(clips->CurrentClip(), "copy 30");

    // A copy made while another program was active shows when the editor is
    // active again, but is no session clip.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("from elsewhere"));
    wxTheClipboard->Close();
    wxActivateEvent activated(wxEVT_ACTIVATE_APP, true);
    wxTheApp->ProcessEvent(activated);
    EXPECT_EQ(clips->CurrentClip(), "from elsewhere");
    EXPECT_EQ(clips->SessionClips().Items().front(), "copy 30");

    wxBitmap image(16, 16);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxBitmapDataObject(image));
    wxTheClipboard->Close();
    clips->CheckClipboard();
    pump();
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->IsSupported(wxDF_BITMAP));
    wxTheClipboard->Close();
    EXPECT_EQ(clips->CurrentClip(), "from elsewhere");
    EXPECT_EQ(clips->SessionClips().Items().size(), 25u);
}

TEST_F(Docking, StoredClipsAreStoredEditedUsedAndRemovedThroughTheTree) {
    data.DataModuleCreate();
    Open();
    TfrmClips& clips = *form->Clips();
    clips.AddSessionClip("PRINT \"Hello\"");
    clips.lbSession->SetSelection(0);
    std::vector<std::pair<std::string, std::string>> names = {{"Snippets", "hello"}};
    clips.AskClipName = [&](const std::vector<std::string>&, std::string& category, std::string& description) {
        if (names.empty()) return false;
        category = names.front().first;
        description = names.front().second;
        names.erase(names.begin());
        return true;
    };
    clips.StoreSelectedClip();
    kw::TkwTreeListView& tree = clips.tlvStoredClips->Model();
    ASSERT_EQ(tree.Items().TopLevelCount(), 1);
    kw::TkwTreeListViewNode* group = tree.Items().TopLevel(0);
    EXPECT_TRUE(group->GetGroupRow());
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->Item(0)->ColumnText(1), "hello");
    EXPECT_EQ(kw::TIniFile(DataFilePath(DataFile::StoredClips)).ReadString("Snippets", "hello", ""),
              kw::StrToHex("PRINT \"Hello\""));

    tree.SetSelected(group->Item(0));
    names = {{"Snippets", "greeting"}};
    clips.EditSelectedClip();
    ASSERT_EQ(tree.Items().TopLevel(0)->GetCount(), 1);
    tree.SetSelected(tree.Items().TopLevel(0)->Item(0));
    clips.UseSelectedStoredClip();
    EXPECT_EQ(clips.CurrentClip(), "PRINT \"Hello\"");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject text;
    EXPECT_TRUE(wxTheClipboard->GetData(text));
    wxTheClipboard->Close();
    EXPECT_EQ(text.GetText(), "PRINT \"Hello\"");
    EXPECT_EQ(clips.SessionClips().Items().size(), 1u);  // using it adds no clip

    ui.answers = {inkora::mrNo, inkora::mrYes};
    clips.RemoveSelectedClip();
    ASSERT_EQ(tree.Items().TopLevelCount(), 1);
    EXPECT_EQ(tree.Items().TopLevel(0)->GetCount(), 1);
    clips.RemoveSelectedClip();
    // The category stays as an empty section of the file.
    ASSERT_EQ(tree.Items().TopLevelCount(), 1);
    EXPECT_EQ(tree.Items().TopLevel(0)->GetCount(), 0);
    EXPECT_FALSE(clips.StoredClips().Exists("Snippets", "greeting"));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Delete the selected item?", "Delete the selected item?"}));
}

TEST_F(Docking, PinnedWindowsWaitInTheStripAndSlideOut) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmQuickJumps", "pnlLeftDock");
    dock.SendToStrip("frmQuickJumps");
    EXPECT_EQ(dock.PlaceOf("frmQuickJumps"), "dtsLeft");
    EXPECT_FALSE(dock.IsShown("frmQuickJumps"));
    EXPECT_TRUE(dock.Manager().GetPane("dtsLeft").IsShown());
    EXPECT_EQ(dock.Strip("dtsLeft")->Tabs(), std::vector<std::string>{"frmQuickJumps"});
    dock.SlideOut("frmQuickJumps");
    pump();
    EXPECT_TRUE(dock.IsShown("frmQuickJumps"));
    EXPECT_EQ(dock.PlaceOf("frmQuickJumps"), "dtsLeft");
    dock.BackFromStrip("frmQuickJumps");
    EXPECT_EQ(dock.PlaceOf("frmQuickJumps"), "pnlLeftDock");
    EXPECT_TRUE(dock.IsShown("frmQuickJumps"));
    EXPECT_FALSE(dock.Manager().GetPane("dtsLeft").IsShown());
    // An ampersand in a caption shows as itself, in the caption and on the strip's tab.
    EXPECT_EQ(dock.Manager().GetPane("frmHWE").caption, "Hints, Warnings & Errors");
    dock.DockInto("frmHWE", "pnlBottomDock");
    dock.SendToStrip("frmHWE");
    wxWindowList& tabs = dock.Strip("dtsBottom")->GetChildren();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs.front()->GetLabel(), "Hints, Warnings && Errors");
    EXPECT_EQ(static_cast<wxControl*>(tabs.front())->GetLabelText(), "Hints, Warnings & Errors");
    // The opacity bar shows only while a window floats.
    TfrmBaseDoc* window = dock.FindToolWindow("frmQuickJumps");
    dock.FloatAt("frmQuickJumps", wxRect(100, 100, 300, 200));
    pump();
    EXPECT_EQ(window->Opacity(), 255);
    // The opacity belongs to the window's own floating frame.
    EXPECT_NE(dynamic_cast<wxAuiFloatingFrame*>(wxGetTopLevelParent(window)), nullptr);
    window->SetOpacity(10);
    EXPECT_EQ(window->Opacity(), 32);
    Screenshot("floating-window.png");
}

TEST_F(Docking, CaptionsTakeTheFocusedOrUnfocusedColours) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    TDockHandler::SetDockCaptionColors(wxColour(200, 0, 0), wxColour(200, 0, 0), *wxWHITE, wxColour(0, 0, 200),
                                       wxColour(0, 0, 200), *wxBLACK);
    wxAuiPaneInfo pane = dock.Manager().GetPane("frmHWE");
    auto drawn = [&](bool focused) {
        wxBitmap bitmap(200, 20);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        pane.SetFlag(wxAuiPaneInfo::optionActive, focused);
        dock.Manager().GetArtProvider()->DrawCaption(dc, form, "", wxRect(0, 0, 200, 20), pane);
        dc.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(100, 10), image.GetGreen(100, 10), image.GetBlue(100, 10));
    };
    EXPECT_EQ(drawn(true), wxColour(200, 0, 0));
    EXPECT_EQ(drawn(false), wxColour(0, 0, 200));
    TDockHandler::SetDockCaptionColors(
        wxSystemSettings::GetColour(wxSYS_COLOUR_GRADIENTACTIVECAPTION), wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION),
        wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), wxSystemSettings::GetColour(wxSYS_COLOUR_GRADIENTINACTIVECAPTION),
        wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
}

TEST_F(Docking, ADropOnTheMiddleOfADockedWindowTabsAndNearItsEdgeDoesNot) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmSearchResults", "pnlBottomDock");
    dock.FloatAt("frmQuickJumps", wxRect(50, 50, 200, 150));
    pump();
    wxRect target = dock.FindToolWindow("frmSearchResults")->GetScreenRect();
    wxUIActionSimulator mouse;
    std::string onto;
    auto over = [&](wxPoint at) {
        mouse.MouseMove(at);
        // The pointer has arrived when the toolkit reports it there.
        for (int i = 0; i < 200 && wxGetMousePosition() != at; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        onto.clear();
        return dock.TabDropTarget("frmQuickJumps", onto);
    };
    EXPECT_TRUE(over(target.GetPosition() + wxPoint(target.width / 2, target.height / 2)));
    EXPECT_EQ(onto, "frmSearchResults");
    EXPECT_FALSE(over(target.GetPosition() + wxPoint(target.width / 10, target.height / 2)));
    EXPECT_FALSE(over(target.GetPosition() + wxPoint(target.width / 2, target.height - 3)));
    // A host is not dropped into another.
    dock.DockInto("frmToDoItems", "pnlRightDock");
    dock.DropOnto("frmQuickJumps", "frmToDoItems");
    pump();
    std::string host = dock.PlaceOf("frmQuickJumps");
    ASSERT_NE(dock.FindHost(host), nullptr);
    over(target.GetPosition() + wxPoint(target.width / 2, target.height / 2));
    EXPECT_FALSE(dock.TabDropTarget(host, onto));
}

TEST_F(Docking, ATabDraggedOutOfItsHostFloatsWhereItWasDropped) {
    data.DataModuleCreate();
    Open();
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmQuickJumps", "pnlRightDock");
    dock.DropOnto("frmToDoItems", "frmQuickJumps");
    pump();
    TPageControlHost* host = dock.FindHost(dock.PlaceOf("frmQuickJumps"));
    ASSERT_NE(host, nullptr);
    wxAuiTabCtrl* tabs = nullptr;
    for (wxWindow* child : host->GetChildren())
        if (auto* found = dynamic_cast<wxAuiTabCtrl*>(child)) tabs = found;
    ASSERT_NE(tabs, nullptr);
    // Let go over the editing area, away from the host.
    wxPoint drop = form->GetScreenPosition() + wxPoint(100, 150);
    wxUIActionSimulator mouse;
    mouse.MouseMove(drop);
    for (int i = 0; i < 200 && wxGetMousePosition() != drop; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    wxAuiNotebookEvent ended(wxEVT_AUINOTEBOOK_END_DRAG, tabs->GetId());
    ended.SetSelection(tabs->GetIdxFromWindow(dock.FindToolWindow("frmToDoItems")));
    ended.SetEventObject(tabs);
    host->GetEventHandler()->ProcessEvent(ended);
    pump();
    EXPECT_EQ(dock.PlaceOf("frmToDoItems"), "float");
    EXPECT_EQ(dock.Manager().GetPane("frmToDoItems").floating_pos, drop);
    // The host had two windows: it dissolves, and the other takes its place.
    EXPECT_TRUE(dock.HostNames().empty());
    EXPECT_EQ(dock.PlaceOf("frmQuickJumps"), "pnlRightDock");
}

}  // namespace
