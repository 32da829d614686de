// The main window in-process under Xvfb: the pane takes the highlighter of
// the shown document (with the user's Lumora words), the idle pump hands the word under the caret to the
// highlighter's same-identifier marking, and sessions and the recent files
// follow the documents that open and close; the recent list's drop-down pins
// an entry by its glyph and opens one by its text.
#include "MainWindowFixture.h"
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwColors.h"
#include "shell/DockHandler_wx.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"
#include "shell/MRUMenus_wx.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::ScriptedUI;
using testing_support::WriteFile;

namespace {

class MainWindow : public testing_support::MainWindowTest {
protected:
    void SetUp() override {
        // The user's own Lumora words, in any case.
        WriteFile(folder.Path() + "InkoraLM.lmkeywords", "frobnicate\r\n");
        MainWindowTest::SetUp();
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder.Home() / name;
        WriteFile(path, text);
        return path;
    }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }
    // The attribute the control paints the character at a position with.
    std::string AttributeAt(int position) {
        Editor().Colourise(0, -1);
        int style = Editor().GetStyleAt(position);
        TSynCustomHighlighter* highlighter = form->Styler()->Highlighter();
        for (int i = 0; highlighter != nullptr && i < highlighter->GetAttribCount(); ++i)
            if (form->Styler()->StyleOf(highlighter->GetAttribute(i)) == style) return highlighter->GetAttribute(i)->Name();
        return std::string();
    }
};

TEST_F(MainWindow, ApplyOptionsReachesTheOpenPaneAndTheToolWindows) {
    form->OpenFiles(Write("prog.lms", "00010 PRINT 1\r\n"), false);
    Pump();
    TGenOptions& options = data.GenOptions;
    options.RightEdge = 72;
    options.RightEdgeVisible = true;
    options.GutterModifiedLine = true;
    options.SelLengthTooltip = false;
    options.EditorColor = kw::RGB(90, 140, 200);
    form->ApplyOptions();
    EXPECT_EQ(Editor().GetEdgeMode(), wxSTC_EDGE_LINE);
    EXPECT_EQ(Editor().GetEdgeColumn(), 72);
    EXPECT_EQ(Editor().GetMarginWidth(3), 4);  // the change marks
    EXPECT_GT(form->GetStatusBar()->GetStatusWidth(6), 0);
    const wxColour editorColour(90, 140, 200);
    EXPECT_EQ(form->GetBackgroundColour(), editorColour);
    const std::vector<std::string> names = form->DockHandler().ToolWindowNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_EQ(form->DockHandler().FindToolWindow(name)->GetBackgroundColour(), editorColour) << name;
    EXPECT_EQ(Editor().StyleGetBackground(wxSTC_STYLE_LINENUMBER), wxColour(108, 168, 240));

    // Switched off again: no edge line, no change marks, the length as a hint only.
    options.RightEdgeVisible = false;
    options.GutterModifiedLine = false;
    options.SelLengthTooltip = true;
    form->ApplyOptions();
    EXPECT_EQ(Editor().GetEdgeMode(), wxSTC_EDGE_NONE);
    EXPECT_EQ(Editor().GetMarginWidth(3), 0);
    EXPECT_EQ(form->GetStatusBar()->GetStatusWidth(6), 0);
    // A changed line then keeps its mark without colouring the line.
    Editor().GotoPos(0);
    Editor().AddText("X");
    Pump();
    EXPECT_NE(Editor().MarkerGet(0) & (1 << 16), 0);
    EXPECT_EQ(Editor().GetMarkerSymbolDefined(16), wxSTC_MARK_EMPTY);
}

TEST_F(MainWindow, ThePaneTakesTheHighlighterOfTheShownDocument) {
    std::string program = Write("prog.lms", "00100 PRINT \"Hi\"\r\n00110 FROBNICATE FROBNICATED\r\n");
    std::string notes = Write("notes.txt", "PRINT \"Hi\"\n");
    form->OpenFiles(program, false);
    form->OpenFiles(notes, false);
    ASSERT_EQ(form->Documents().Count(), 2);
    EXPECT_EQ(form->Styler()->Highlighter(), data.GetDefaultHighlighter());
    EXPECT_EQ(AttributeAt(0), "Identifier");

    form->ShowDocument(true, 0, true);
    EXPECT_EQ(form->Styler()->Highlighter(), data.SynLumoraSyn1);
    EXPECT_EQ(AttributeAt(6), "Reserved Word");
    EXPECT_EQ(AttributeAt(12), "String");
    int userLine = Editor().PositionFromLine(1);
    EXPECT_EQ(AttributeAt(userLine + 6), "Reserved Word");  // the user's word
    EXPECT_EQ(AttributeAt(userLine + 17), "Identifier");    // a longer one is not
    EXPECT_EQ(form->LanguageOf(form->GetActiveDocument()), "Lumora!");
}

TEST_F(MainWindow, TheWordUnderTheCaretIsMarkedEverywhere) {
    TSynLumoraSyn& lumora = *data.SynLumoraSyn1;
    lumora.SetHighlightSameIdentifier(true);
    std::string program = Write("sum.lms", "00100 LET TOTAL=0\r\n00110 LET TOTAL=TOTAL+1\r\n");
    form->OpenFiles(program, false);
    int secondLine = Editor().PositionFromLine(1);
    Editor().GotoPos(secondLine + 12);  // inside the second line's first TOTAL
    Pump();
    EXPECT_EQ(lumora.SameIdentifierWord(), "TOTAL");
    std::string same = lumora.SameIdentifierAttribute()->Name();
    EXPECT_EQ(AttributeAt(10), same);                // the first line's TOTAL
    EXPECT_EQ(AttributeAt(secondLine + 16), same);  // the second line's last TOTAL
    EXPECT_NE(AttributeAt(6), same);                 // LET

    Editor().GotoPos(2);  // inside the line number
    Pump();
    EXPECT_NE(lumora.SameIdentifierWord(), "TOTAL");
    EXPECT_NE(AttributeAt(10), same);
}

TEST_F(MainWindow, SessionsAndRecentFilesFollowTheDocuments) {
    std::string first = Write("first.txt", "one\n");
    std::string second = Write("second.lms", "00100 END\r\n");
    std::string session = folder.Home() / "work.msf";
    form->OpenFiles(first, false);
    form->OpenFiles(second, false);
    form->SaveSession(session);
    EXPECT_EQ(testing_support::ReadFile(session), first + "\r\n" + second + "\r\n");
    ASSERT_FALSE(form->SessionMRU.Items().empty());
    EXPECT_EQ(form->SessionMRU.Items().front(), session);

    // Closing puts each titled file on top: the leftmost ends first.
    form->CloseAllDocuments(false);
    EXPECT_EQ(form->Documents().Count(), 0);
    EXPECT_EQ(form->FilesMRU.Items(), (std::vector<std::string>{first, second}));

    // A session line naming a missing file is skipped without a word.
    testing_support::WriteFile(session, first + "\r\n" + (folder.Home() / "gone.txt") + "\r\n" + second + "\r\n");
    form->LoadSession(session);
    ASSERT_EQ(form->Documents().Count(), 2);
    EXPECT_EQ(form->Documents().GetItem(0)->FileName, first);
    EXPECT_EQ(form->Documents().GetItem(1)->FileName, second);
    EXPECT_EQ(form->GetActiveDocument(), form->Documents().GetItem(1));
    EXPECT_TRUE(ui.messages.empty());
    // Open files are not recent ones.
    EXPECT_TRUE(form->FilesMRU.Items().empty());
}

// The drop-down window of a recent list shown below the frame's corner.
wxPopupTransientWindow* ShowDropDown(wxFrame& frame, TTBMRUList& list) {
    ShowMRUPopup(&frame, list, frame.GetScreenPosition() + wxPoint(20, 60));
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    for (wxWindow* child : frame.GetChildren())
        if (auto* popup = dynamic_cast<wxPopupTransientWindow*>(child); popup != nullptr && popup->IsShown())
            return popup;
    return nullptr;
}

void Click(wxWindow& window, const wxPoint& where) {
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(where);
    up.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(up);
}

TEST(RecentDropDown, TheGlyphPinsAndTheTextOpens) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "recent", wxPoint(0, 0), wxSize(500, 300));
    frame->Show();
    TTBMRUList list;
    list.AddFullPath = false;
    list.MaxItems = 10;
    for (const char* name : {"/data/c.lms", "/data/b.lms", "/data/a.lms"}) list.Add(name);
    std::vector<std::string> opened;
    list.OnClick = [&](TTBMRUList&, const std::string& name) { opened.push_back(name); };

    wxPopupTransientWindow* popup = ShowDropDown(*frame, list);
    ASSERT_NE(popup, nullptr);
    wxSize size = popup->GetClientSize();
    int row = size.y / 3;
    // The glyph at the right end of the second row pins b.lms: it goes below the others.
    Click(*popup, wxPoint(size.x - 10, row + row / 2));
    EXPECT_TRUE(list.IsPinned("/data/b.lms"));
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"/data/a.lms", "/data/c.lms", "/data/b.lms"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(popup->IsShown());
    EXPECT_GT(popup->GetClientSize().y, size.y);  // room for the separator
    popup->Update();
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS")) {
        wxFileName::Mkdir(artefacts, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxPoint at = popup->GetScreenPosition();
        wxSize shown = popup->GetSize();
        std::string command = "import -window root -crop " + std::to_string(shown.x) + "x" + std::to_string(shown.y) +
                              "+" + std::to_string(at.x) + "+" + std::to_string(at.y) + " +repage '" +
                              std::string(artefacts) + "/recent-dropdown.png'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // The text of the second row opens c.lms, which moves to the top.
    Click(*popup, wxPoint(20, row + row / 2));
    EXPECT_EQ(opened, std::vector<std::string>{"/data/c.lms"});
    EXPECT_EQ(list.Items().front(), "/data/c.lms");
    frame->Destroy();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
}

TEST(RecentMenu, AMenuChoosesItsEntryAndShowsThePinned) {
    TTBMRUList list;
    list.AddFullPath = false;
    for (const char* name : {"/data/b.lms", "/data/a.lms"}) list.Add(name);
    list.Pin("/data/b.lms");
    std::vector<std::string> opened;
    list.OnClick = [&](TTBMRUList&, const std::string& name) { opened.push_back(name); };
    // Two menus one after the other, as a window made again would have them.
    for (int round = 0; round < 2; ++round) {
        auto menu = std::make_unique<wxMenu>();
        FillMRUMenu(*menu, list);
        ASSERT_EQ(menu->GetMenuItemCount(), 3u);  // a.lms, the separator, b.lms
        EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
        EXPECT_TRUE(menu->FindItemByPosition(2)->GetBitmap().IsOk());
        wxCommandEvent choose(wxEVT_MENU, menu->FindItemByPosition(0)->GetId());
        menu->ProcessEvent(choose);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"/data/a.lms", "/data/a.lms"}));
}

}  // namespace
