// The main window's toolbars in the real window under Xvfb: panes of the top
// dock with their buttons, real clicks on buttons, the View toggles and the
// Toolbars menu, the customizer on every toolbar, and what a restart keeps.
#include "tests/gui/MainWindowFixture.h"

#include "dialogs/SmallDialogs_wx.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/MacroRecorder.h"
#include "shell/UserTools.h"

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

struct TToolbarCase {
    const char* Name;
    const char* Caption;
    bool ShownAtFirst;
    std::vector<std::string> Buttons;
};
const TToolbarCase TOOLBARS[] = {
    {"FileToolbar", "File Commands", true,
     {"FileNew", "FileOpen", "actReopenFile", "FileSave", "FileSaveAll", "FileClose", "FilePrint"}},
    {"EditToolbar", "Edit Toolbar", true, {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste"}},
    {"SearchToolbar", "Search Toolbar", true,
     {"SearchFind", "SearchReplace", "SearchFindNext", "SearchFindPrevious", "SearchFindInFiles", "SearchStopFIF"}},
    {"ToolToolbar", "Tools Toolbar", true,
     {"EditEditorOptions", "ToolsConfigureUserTools", "ToolsRecordMacro", "ToolsStopMacro", "ToolsPlaybackMacro",
      "ToolsSpellCheckActive"}},
    {"JumpHistoryToolbar", "Jump History", true, {"SearchBackJump", "SearchForwardJump"}},
    {"DebuggerToolbar", "LM Debugger", true,
     {"DebuggerActivate", "DebuggerRun", "DebuggerBreak", "DebuggerReset", "DebuggerStepLine", "DebuggerStepOverLine",
      "DebuggerRunToLine", "DebuggerToggleBreakpoint", "DebuggerEvaluateModify"}},
    {"UserToolbar", "User", false,
     {"ToolUserTool1", "ToolUserTool2", "ToolUserTool3", "ToolUserTool4", "ToolUserTool5", "ToolUserTool6",
      "ToolUserTool7", "ToolUserTool8", "ToolUserTool9", "ToolUserTool10"}},
};

void LetPaint(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

std::string WaitForFile(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !kw::fileExists(path)) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadFile(path);
}

// The global tool list is left empty for the next test.
struct ToolsReset {
    ~ToolsReset() { UserTools().Clear(); }
};

class Toolbars : public testing_support::MainWindowTest {
protected:
    wxAuiPaneInfo& Pane(const char* name) { return form->DockHandler().Manager().GetPane(name); }
    TActionToolbar& Buttons(const char* name) { return *form->ActionList().Toolbar(name); }
    // The actions of the buttons on a toolbar now, left to right.
    std::vector<std::string> OnBar(const char* name) {
        std::vector<std::string> names;
        wxAuiToolBar* bar = form->Toolbar(name);
        for (size_t i = 0; i < bar->GetToolCount(); ++i)
            names.push_back(Buttons(name).ActionOfTool(bar->FindToolByIndex(int(i))->GetId())->Name());
        return names;
    }
    // A real mouse click in the middle of an action's button.
    void Click(const char* toolbar, const char* action) {
        form->Raise();
        LetPaint(150);
        wxAuiToolBar* bar = form->Toolbar(toolbar);
        const int id = Buttons(toolbar).ToolId(*form->ActionList().Find(action));
        ASSERT_NE(bar->GetToolIndex(id), wxNOT_FOUND) << action;
        const wxRect rect = bar->GetToolRect(id);
        wxUIActionSimulator mouse;
        mouse.MouseMove(bar->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
        LetPaint(100);
        ASSERT_TRUE(bar->GetToolEnabled(id)) << action;
        mouse.MouseClick();
        LetPaint(200);
        Pump();
    }
    // The window's own closing and a new start over the same data folder.
    void Restart() {
        form->Close();
        StartAgain();
    }
    std::string VisParm() { return DataFilePath(DataFile::VisParm); }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }
};

TEST_F(Toolbars, EveryToolbarIsAToolbarPaneOfTheTopDockWithTheButtonsOfItsActions) {
    const auto states = form->ToolbarStates();
    ASSERT_EQ(states.size(), std::size(TOOLBARS) + 1);
    for (size_t i = 0; i < std::size(TOOLBARS); ++i) {
        const TToolbarCase& c = TOOLBARS[i];
        SCOPED_TRACE(c.Name);
        wxAuiPaneInfo& pane = Pane(c.Name);
        ASSERT_TRUE(pane.IsOk());
        EXPECT_TRUE(pane.IsToolbar());
        EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_TOP);
        EXPECT_EQ(FromWx(pane.caption), c.Caption);
        EXPECT_EQ(pane.IsShown(), c.ShownAtFirst);
        EXPECT_EQ(states[i], std::make_pair(std::string(c.Caption), c.ShownAtFirst));
        std::vector<std::string> names;
        for (TAction* action : Buttons(c.Name).Actions()) names.push_back(action->Name());
        EXPECT_EQ(names, c.Buttons);
        // Every button carries its action: a press runs that action.
        for (TAction* action : Buttons(c.Name).Actions())
            EXPECT_EQ(Buttons(c.Name).ActionOfTool(Buttons(c.Name).ToolId(*action)), action);
    }
    EXPECT_EQ(states.back(), std::make_pair(std::string("Help Search"), false));
    // The user tools are hidden until configured: the user toolbar holds no button yet.
    EXPECT_TRUE(OnBar("UserToolbar").empty());
    EXPECT_EQ(OnBar("EditToolbar"), TOOLBARS[1].Buttons);
    // The file toolbar's glyphs are shown without labels; a button's tip is its caption.
    wxAuiToolBar* file = form->Toolbar("FileToolbar");
    EXPECT_EQ(FromWx(file->FindTool(form->ActionList().Find("FileOpen")->Id)->GetShortHelp()), "Open");
    // Buttons follow their actions' states.
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Pump();
    wxAuiToolBar* edit = form->Toolbar("EditToolbar");
    EXPECT_FALSE(edit->GetToolEnabled(form->ActionList().Find("EditUndo")->Id));
    EXPECT_FALSE(edit->GetToolEnabled(form->ActionList().Find("EditCut")->Id));
    EXPECT_TRUE(edit->GetToolEnabled(form->ActionList().Find("EditPaste")->Id));
    EXPECT_FALSE(form->Toolbar("DebuggerToolbar")->GetToolEnabled(form->ActionList().Find("DebuggerStepLine")->Id));
}

TEST_F(Toolbars, ClickedButtonsRunTheirActions) {
    ToolsReset reset;
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Pump();
    Editor().SetFocus();
    Editor().AddText("alpha beta");
    Pump();
    // Edit: undo and redo the typing, cut a selection.
    Click("EditToolbar", "EditUndo");
    EXPECT_EQ(FromWx(Editor().GetText()), "");
    Click("EditToolbar", "EditRedo");
    EXPECT_EQ(FromWx(Editor().GetText()), "alpha beta");
    Editor().SetSelection(0, 6);
    Pump();
    Click("EditToolbar", "EditCut");
    EXPECT_EQ(FromWx(Editor().GetText()), "beta");
    // Tools: macro recording starts and stops.
    Click("ToolToolbar", "ToolsRecordMacro");
    EXPECT_EQ(form->MacroRecorder().State(), TMacroState::Recording);
    Click("ToolToolbar", "ToolsStopMacro");
    EXPECT_EQ(form->MacroRecorder().State(), TMacroState::Stopped);
    // File: a new document.
    const int documents = form->Documents().Count();
    Click("FileToolbar", "FileNew");
    EXPECT_EQ(form->Documents().Count(), documents + 1);
    // User: a configured tool shows its button, captioned with its title, and a click runs it.
    TempFolder work;
    const std::string script = work / "tool.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n");
    ::chmod(script.c_str(), 0700);
    TToolsCollectionItem tool;
    tool.ToolTitle = "&Shout";
    tool.ToolAppPath = script;
    tool.ToolParameters = "hello";
    UserTools().Add() = tool;
    form->UpdateUserToolActions();
    form->ToggleToolbar("User");
    Pump();
    ASSERT_EQ(OnBar("UserToolbar"), std::vector<std::string>{"ToolUserTool1"});
    wxAuiToolBar* user = form->Toolbar("UserToolbar");
    EXPECT_EQ(FromWx(user->FindToolByIndex(0)->GetLabel()), "Shout");
    Click("UserToolbar", "ToolUserTool1");
    EXPECT_EQ(WaitForFile(script + ".out"), "hello");

    if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS")) {
        form->ToggleToolbar("Help Search");
        form->SetSize(1250, 600);
        LetPaint(400);
        kw::forceFolders(artefacts);
        const wxRect rect = form->GetScreenRect();
        const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x160+" +
                                    std::to_string(rect.x) + "+" + std::to_string(rect.y) + " +repage '" + artefacts +
                                    "/toolbars.png'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(Toolbars, ViewTogglesAndTheToolbarsMenuShowAndHideTheirToolbars) {
    const struct {
        const char* Action;
        const char* Toolbar;
    } toggles[] = {{"ViewFileCommandsToolbar", "FileToolbar"},   {"ViewEditCommandsToolbar", "EditToolbar"},
                   {"ViewSearchCommandsToolbar", "SearchToolbar"}, {"ViewToolCommandsToolbar", "ToolToolbar"},
                   {"ViewDebuggerCommandsToolbar", "DebuggerToolbar"}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.Action);
        TAction* action = form->ActionList().Find(t.Action);
        ASSERT_NE(action, nullptr);
        ASSERT_NE(action->MenuItem, nullptr);
        form->ActionList().UpdateAll();
        EXPECT_TRUE(action->MenuItem->IsChecked());
        ASSERT_TRUE(form->ActionList().Execute(t.Action));
        form->ActionList().UpdateAll();
        EXPECT_FALSE(Pane(t.Toolbar).IsShown());
        EXPECT_FALSE(action->MenuItem->IsChecked());
        ASSERT_TRUE(form->ActionList().Execute(t.Action));
        form->ActionList().UpdateAll();
        EXPECT_TRUE(Pane(t.Toolbar).IsShown());
        EXPECT_TRUE(action->MenuItem->IsChecked());
    }
    // The Toolbars menu: every toolbar by caption, checked while shown, above the customizer.
    wxMenu* menu = form->ActionList().Find("ToolbarsSubMenuItem")->Submenu;
    ASSERT_NE(menu, nullptr);
    form->SetToolbarShown("JumpHistoryToolbar", false);
    for (int pass = 0; pass < 2; ++pass) {  // made again, never growing
        form->BuildToolbarsMenu();
        ASSERT_EQ(menu->GetMenuItemCount(), std::size(TOOLBARS) + 3);
        for (size_t i = 0; i < std::size(TOOLBARS); ++i) {
            wxMenuItem* item = menu->FindItemByPosition(i);
            EXPECT_EQ(FromWx(item->GetItemLabelText()), TOOLBARS[i].Caption);
            EXPECT_EQ(item->IsChecked(), TOOLBARS[i].ShownAtFirst && std::string(TOOLBARS[i].Name) != "JumpHistoryToolbar");
        }
        EXPECT_EQ(FromWx(menu->FindItemByPosition(std::size(TOOLBARS))->GetItemLabelText()), "Help Search");
        EXPECT_TRUE(menu->FindItemByPosition(std::size(TOOLBARS) + 1)->IsSeparator());
        EXPECT_EQ(menu->FindItemByPosition(std::size(TOOLBARS) + 2)->GetId(),
                  form->ActionList().Find("ViewToolbarCustomizer")->Id);
    }
    // A click on an item toggles the toolbar of its caption.
    wxMenuItem* jumps = menu->FindItemByPosition(4);
    wxCommandEvent click(wxEVT_MENU, jumps->GetId());
    click.SetEventObject(menu);
    form->ProcessWindowEvent(click);
    EXPECT_TRUE(Pane("JumpHistoryToolbar").IsShown());
    form->ToggleToolbar("lm DEBUGGER");  // captions compare without case
    EXPECT_FALSE(Pane("DebuggerToolbar").IsShown());
}

TEST_F(Toolbars, TheCustomizerWorksOnEveryToolbarAndARestartKeepsPlacesAndOrder) {
    // The search toolbar: its first button goes last, its second is taken off.
    std::vector<std::string> search = TOOLBARS[2].Buttons;
    std::rotate(search.begin(), search.begin() + 1, search.end());
    std::vector<std::string> searchShown = search;
    searchShown.erase(searchShown.begin());
    form->CallAfter([this] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<TfrmToolbarCustomizer*>(window);
            if (dialog == nullptr) continue;
            EXPECT_EQ(dialog->cbToolbars->GetCount(), std::size(TOOLBARS));
            EXPECT_EQ(dialog->cbToolbars->GetSelection(), 0);
            EXPECT_EQ(dialog->lbButtons->GetCount(), TOOLBARS[0].Buttons.size());
            dialog->cbToolbars->SetSelection(2);
            wxCommandEvent choose(wxEVT_CHOICE, dialog->cbToolbars->GetId());
            choose.SetEventObject(dialog->cbToolbars);
            choose.SetInt(2);
            dialog->cbToolbars->ProcessWindowEvent(choose);
            EXPECT_EQ(dialog->lbButtons->GetCount(), TOOLBARS[2].Buttons.size());
            EXPECT_EQ(FromWx(dialog->lbButtons->GetString(0)), "Find");
            dialog->lbButtons->SetSelection(0);
            for (unsigned step = 1; step < dialog->lbButtons->GetCount(); ++step) dialog->MoveSelected(+1);
            dialog->lbButtons->Check(0, false);
            dialog->SelectToolbar(0);  // the other toolbar's rows are kept meanwhile
            dialog->SelectToolbar(2);
            EXPECT_FALSE(dialog->lbButtons->IsChecked(0));
            EXPECT_EQ(FromWx(dialog->lbButtons->GetString(dialog->lbButtons->GetCount() - 1)), "Find");
            dialog->EndModal(wxID_OK);
        }
    });
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(OnBar("SearchToolbar"), searchShown);
    EXPECT_EQ(OnBar("FileToolbar"), TOOLBARS[0].Buttons);
    EXPECT_EQ(kw::IniReadString(VisParm(), "Toolbar:SearchToolbar", "HiddenButtons", ""), "SearchReplace");

    // Places and visibility: the edit toolbar hidden, the user toolbar shown,
    // the search toolbar on a third row.
    form->SetToolbarShown("EditToolbar", false);
    form->SetToolbarShown("UserToolbar", true);
    Pane("SearchToolbar").Row(2).Position(0);
    form->DockHandler().Manager().Update();
    Restart();
    EXPECT_FALSE(Pane("EditToolbar").IsShown());
    EXPECT_TRUE(Pane("UserToolbar").IsShown());
    EXPECT_TRUE(Pane("FileToolbar").IsShown());
    EXPECT_EQ(Pane("SearchToolbar").dock_row, 2);
    EXPECT_EQ(Pane("SearchToolbar").dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(OnBar("SearchToolbar"), searchShown);
    std::vector<std::string> order;
    for (TAction* action : Buttons("SearchToolbar").Actions()) order.push_back(action->Name());
    EXPECT_EQ(order, search);
    EXPECT_EQ(kw::IniReadString(VisParm(), "MainForm:EditToolbar", "Visible", ""), "0");
}

TEST_F(Toolbars, ADamagedSettingsFileStillGivesEveryToolbarAPlace) {
    const struct {
        const char* Text;  // the toolbar sections of InkoraLM.visparm
        const char* Toolbar;
        bool Shown;
        int Row;
        std::vector<std::string> Buttons;  // on the toolbar
    } cases[] = {
        {"[MainForm:EditToolbar]\nVisible=perhaps\nDockRow=abc\nDockPos=-5\n", "EditToolbar", true, 0, TOOLBARS[1].Buttons},
        {"[MainForm:SearchToolbar]\nVisible=1\nDockRow=99999999\n", "SearchToolbar", true, 15, TOOLBARS[2].Buttons},
        {"[MainForm:ToolToolbar]\nVisible=1\nFloating=1\nFloatLeft=-999999999\nFloatTop=x\n", "ToolToolbar", true, 0,
         TOOLBARS[3].Buttons},
        {"[Toolbar:JumpHistoryToolbar]\nHiddenButtons=Nonsense,,SearchForwardJump,SearchForwardJump\n"
         "ButtonOrder=SearchForwardJump,Unknown,SearchForwardJump\n",
         "JumpHistoryToolbar", true, 1, {"SearchBackJump"}},
        // Every button taken off: the toolbar does not show, whatever its place says.
        {"[Toolbar:JumpHistoryToolbar]\nHiddenButtons=SearchBackJump,SearchForwardJump\n"
         "[MainForm:JumpHistoryToolbar]\nVisible=1\n",
         "JumpHistoryToolbar", false, 1, {}},
        {"[MainForm:NoSuchToolbar]\nVisible=0\n[MainForm:FileToolbar\nVisible=0\n", "FileToolbar", true, 0,
         TOOLBARS[0].Buttons},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        form->Destroy();
        wxTheApp->Yield(true);
        WriteFile(VisParm(), c.Text);
        StartAgain();
        EXPECT_EQ(Pane(c.Toolbar).IsShown(), c.Shown);
        EXPECT_EQ(Pane(c.Toolbar).dock_row, c.Row);
        EXPECT_EQ(OnBar(c.Toolbar), c.Buttons);
        if (Pane(c.Toolbar).IsFloating()) {
            EXPECT_GE(Pane(c.Toolbar).floating_pos.x, -20000);
        } else {
            EXPECT_EQ(Pane(c.Toolbar).dock_direction, wxAUI_DOCK_TOP);
        }
    }
}

TEST_F(Toolbars, OptionsGiveLargeGlyphsAndKeepToolbarsDocked) {
    wxAuiToolBar* file = form->Toolbar("FileToolbar");
    auto glyph = [file] { return file->FindToolByIndex(0)->GetBitmapBundle().GetDefaultSize(); };
    EXPECT_EQ(glyph(), wxSize(16, 16));
    Pane("ToolToolbar").Float().FloatingPosition(200, 200);
    form->DockHandler().Manager().Update();
    data.GenOptions.LargeToolbarIcons = true;
    data.GenOptions.AllowFloatingToolbars = false;
    form->ApplyOptions();
    Pump();
    EXPECT_EQ(glyph(), wxSize(24, 24));
    EXPECT_FALSE(Pane("ToolToolbar").IsFloating());
    EXPECT_EQ(Pane("ToolToolbar").dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(Pane("ToolToolbar").dock_row, 0);
    for (const TToolbarCase& c : TOOLBARS) EXPECT_FALSE(Pane(c.Name).IsFloatable()) << c.Name;
    data.GenOptions.LargeToolbarIcons = false;
    data.GenOptions.AllowFloatingToolbars = true;
    form->ApplyOptions();
    EXPECT_EQ(glyph(), wxSize(16, 16));
    EXPECT_TRUE(Pane("ToolToolbar").IsFloatable());
}

}  // namespace
