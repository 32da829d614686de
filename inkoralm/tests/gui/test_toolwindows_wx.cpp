// The small tool windows in the real main window under Xvfb: bookmarks placed
// in the editor appear grouped by file and lead back to their line; the
// tree list answers keys, double clicks and hints; program messages by tab;
// the header's dividers drag.
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "kw/kwCollectionListBox_wx.h"
#include "kw/kwTLV_wx.h"
#include "shell/DockHandler_wx.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraToolForms_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <cstdlib>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::WriteFile;

namespace {

void pump() {
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

void Key(wxWindow& window, int code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetEventObject(&window);
    window.ProcessWindowEvent(event);
}

class ToolWindows : public ::testing::Test {
protected:
    void SetUp() override {
        data.DataModuleCreate();
        form = new TfrmInkoraMain(data);
        form->DMEditorSetup();
        form->Show();
        pump();
    }
    void TearDown() override {
        form->Destroy();
        pump();
    }
    ScopedDataFolder folder;
    ScriptedUI ui;
    TdmIKG data;
    TfrmInkoraMain* form = nullptr;
};

TEST_F(ToolWindows, BookmarksShowByFileAndLeadBackToTheirLine) {
    std::string path = folder.Home() / "prog.lms";
    WriteFile(path, "00100 PRINT 1\r\n00110 PRINT 2\r\n00120 STOP\r\n");
    form->OpenFiles(path, false);
    pump();
    wxStyledTextCtrl& editor = *form->ActiveEditor().Editor;
    editor.GotoLine(1);
    form->ToggleBookmark(4);
    editor.GotoLine(2);
    form->ToggleBookmark(7);
    kw::TkwTreeListViewCtrl& tree = *form->GlobalBookmarks()->tlvGlobalBookmarks;
    kw::TkwTreeListView& model = tree.Model();
    ASSERT_EQ(model.Items().TopLevelCount(), 1);
    kw::TkwTreeListViewNode* file = model.Items().TopLevel(0);
    EXPECT_EQ(file->GetText(), path);
    EXPECT_TRUE(file->GetGroupRow());
    ASSERT_EQ(file->GetCount(), 2);
    EXPECT_EQ(file->Item(0)->ColumnText(1), "00110 PRINT 2");

    // Down twice selects the first bookmark row; a double click on it goes there.
    form->DockHandler().DockInto("frmGlobalBookmarks", "pnlBottomDock");
    pump();
    editor.GotoLine(0);
    Key(tree, WXK_DOWN);
    Key(tree, WXK_DOWN);
    EXPECT_EQ(model.GetSelected(), file->Item(0));
    // The file row's caption is cut at the first column: its hint shows it whole.
    wxMouseEvent motion(wxEVT_MOTION);
    motion.m_x = 40;
    motion.m_y = tree.Header()->GetSize().y + 3;
    motion.SetEventObject(&tree);
    tree.ProcessWindowEvent(motion);
    EXPECT_EQ(tree.GetToolTipText(), wxString(path));
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.m_x = 30;
    dclick.m_y = tree.Header()->GetSize().y + tree.Model().GetRowHeight() + 3;  // the second row
    dclick.SetEventObject(&tree);
    tree.ProcessWindowEvent(dclick);
    EXPECT_EQ(editor.GetCurrentLine(), 1);
    if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS")) {
        tree.SetFocus();
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        EXPECT_EQ(std::system(("import -window root '" + std::string(artefacts) + "/global-bookmarks.png'").c_str()), 0);
    }
    // Clearing the bookmark again removes its row; the last one takes the file row.
    editor.GotoLine(1);
    form->ToggleBookmark(4);
    EXPECT_EQ(file->GetCount(), 1);
    editor.GotoLine(2);
    form->ToggleBookmark(7);
    EXPECT_EQ(model.Items().TopLevelCount(), 0);
}

TEST_F(ToolWindows, ProgramMessagesListByTab) {
    TfrmInkoraMessages& messages = *form->InkoraMessages();
    messages.AddMessage("Update", "New Updated Files Found! \r\nprog.lms", mkSystem);
    EXPECT_EQ(messages.tabs->GetPageText(1), "System (1)");
    EXPECT_EQ(messages.lbMessages->ItemCount(), 0);  // the Plug-ins tab is shown
    messages.tabs->SetSelection(1);
    messages.Rebuild();
    ASSERT_EQ(messages.lbMessages->ItemCount(), 1);
    EXPECT_EQ(messages.lbMessages->ItemText(0), "New Updated Files Found! \r\nprog.lms");
    // Two lines make a row twice as high as one.
    messages.AddMessage("More", "one line", mkSystem);
    ASSERT_EQ(messages.lbMessages->ItemCount(), 2);
    EXPECT_GT(messages.lbMessages->GetItemRect(0).height, messages.lbMessages->GetItemRect(1).height);
}

TEST_F(ToolWindows, DraggingAHeaderDividerWidensTheColumn) {
    form->DockHandler().DockInto("frmGlobalBookmarks", "pnlBottomDock");
    pump();
    kw::TkwTreeListViewCtrl& tree = *form->GlobalBookmarks()->tlvGlobalBookmarks;
    kw::TkwHeaderCtrl& header = *tree.Header();
    ASSERT_EQ(tree.Model().ColumnWidths.front(), 111);
    auto mouse = [&](wxEventType type, int x, bool down) {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = 5;
        event.m_leftDown = down;
        event.SetEventObject(&header);
        header.ProcessWindowEvent(event);
    };
    mouse(wxEVT_MOTION, 112, false);  // over the divider after the first section
    mouse(wxEVT_LEFT_DOWN, 112, true);
    mouse(wxEVT_MOTION, 162, true);
    mouse(wxEVT_LEFT_UP, 162, false);
    EXPECT_EQ(header.Model().Section(0).Width(), 161);
    EXPECT_EQ(tree.Model().ColumnWidths.front(), 161);
    // The filling column gave up what the first one took.
    EXPECT_EQ(header.Model().Section(0).Width() + header.Model().Section(1).Width(), header.GetClientSize().x);
}

}  // namespace

namespace {

// The collection list box wraps each item's text to its width.
TEST(CollectionListBox, LongTextsWrapAndRewrapWhenTheWidthChanges) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(0, 0), wxSize(220, 300));
    auto* list = new kw::TkwCollectionListBox(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    wxTheApp->Yield(true);
    list->AddItem("short", -1, 1);
    list->AddItem("Source: LM   Level: 9  - Debugging Event with a message long enough to need several lines", -1, 2);
    list->AddItem("two\r\nlines", -1, 3);
    const int oneLine = list->GetItemRect(0).GetHeight();
    const int wrapped = list->GetItemRect(1).GetHeight();
    EXPECT_EQ(list->GetItemRect(2).GetHeight(), 2 * oneLine - 2);  // a row is its lines and 2 pixels
    EXPECT_GE(wrapped, 3 * oneLine - 4);
    EXPECT_EQ(list->ItemText(1).find("\n"), std::string::npos);  // the item's text stays as given
    // Twice as wide: fewer lines.
    frame->SetSize(wxSize(700, 300));
    frame->Layout();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    EXPECT_LT(list->GetItemRect(1).GetHeight(), wrapped);
    EXPECT_EQ(list->GetItemRect(0).GetHeight(), oneLine);
    frame->Destroy();
    wxTheApp->Yield(true);
}

}  // namespace

namespace {

// Columns wider than the tree list scroll sideways, the header with them.
TEST(TreeListControl, WideColumnsScrollHorizontallyWithTheirHeader) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tree", wxPoint(0, 0), wxSize(300, 200));
    auto* tree = new kw::TkwTreeListViewCtrl(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    tree->SetColumns({{"File", 300}, {"Line", 300}}, false);
    tree->Model().AddPath(nullptr, "/a.lms");
    for (int i = 0; i < 3; ++i) wxTheApp->Yield(true);
    const int client = tree->GetClientSize().GetWidth();
    EXPECT_EQ(tree->GetScrollRange(wxHORIZONTAL), 600);
    EXPECT_EQ(tree->GetScrollThumb(wxHORIZONTAL), client);

    wxScrollWinEvent end(wxEVT_SCROLLWIN_BOTTOM, 0, wxHORIZONTAL);
    end.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(end);
    EXPECT_EQ(tree->Model().HorzPos, 600 - client);
    EXPECT_EQ(tree->Header()->Model().RelativeLeft, -(600 - client));
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEUP, 0, wxHORIZONTAL);
    line.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(line);
    EXPECT_EQ(tree->Model().HorzPos, 600 - client - 1);
    // Narrow columns: nothing left to scroll, back at the left edge.
    tree->SetColumns({{"File", 100}, {"Line", 100}}, false);
    for (int i = 0; i < 3; ++i) wxTheApp->Yield(true);
    EXPECT_EQ(tree->Model().HorzPos, 0);
    EXPECT_EQ(tree->Header()->Model().RelativeLeft, 0);
    frame->Destroy();
    wxTheApp->Yield(true);
}

}  // namespace
