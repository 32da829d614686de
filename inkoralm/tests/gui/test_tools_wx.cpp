// The user tools, plug-in commands, update glyph and settings-package
// dialogs in the real main window and dialogs, in-process under Xvfb.
#include "tests/gui/MainWindowFixture.h"

#include "dialogs/ExportLanguageOptions_wx.h"
#include "dialogs/OptionsCommands_wx.h"
#include "dialogs/UserTools_wx.h"
#include "kw/ZLIBArchive2.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "shell/CrashReport.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/InkoraToolLists.h"
#include "shell/LoggerUnit.h"
#include "dialogs/SmallDialogs_wx.h"
#include <wx/checklst.h>
#include "shell/UserTools.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/aui/auibar.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

TToolsCollectionItem Tool(std::string title, std::string app = "prog", std::string params = "%%name") {
    TToolsCollectionItem tool;
    tool.ToolTitle = std::move(title);
    tool.ToolAppPath = std::move(app);
    tool.ToolParameters = std::move(params);
    return tool;
}

std::string WaitForFile(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !kw::fileExists(path))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadFile(path);
}

// Writes what the screen shows of a window into an image file (Xvfb's root window).
bool ImportWindow(wxWindow& window, const std::string& file) {
    wxRect rect = window.GetScreenRect();
    std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" + std::to_string(rect.height) +
                          "+" + std::to_string(rect.x) + "+" + std::to_string(rect.y) + " +repage '" + file + "'";
    return std::system(command.c_str()) == 0;
}

// Lets the toolkit paint for a moment.
void LetPaint(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// A picture of a window for a person to look at (with INKORALM_ARTEFACTS set).
void Screenshot(wxWindow& window, const std::string& name) {
    const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
    if (artefacts == nullptr) return;
    window.Show();
    window.Raise();
    LetPaint(300);
    kw::forceFolders(artefacts);
    ImportWindow(window, std::string(artefacts) + "/" + name);
    window.Hide();
}

// The global tool list is left empty for the next test.
struct ToolsReset {
    ~ToolsReset() { UserTools().Clear(); }
};

class ToolsWindow : public testing_support::MainWindowTest {
protected:
    TActionToolbar& FileButtons() { return *form->ActionList().Toolbar("FileToolbar"); }
    wxStyledTextCtrl& Editor() { return *form->ActiveEditor().Editor; }
    // A menu item of a submenu action by its label text.
    wxMenuItem* SubmenuItem(const char* action, const wxString& label) {
        TAction* submenu = form->ActionList().Find(action);
        if (submenu == nullptr || submenu->Submenu == nullptr) return nullptr;
        for (wxMenuItem* item : submenu->Submenu->GetMenuItems())
            if (item->GetItemLabelText() == label) return item;
        return nullptr;
    }
    bool RunMenuItem(wxMenuItem* item) {
        wxUpdateUIEvent update(item->GetId());
        form->ProcessWindowEvent(update);
        if (update.GetSetEnabled() && !update.GetEnabled()) return false;
        wxCommandEvent click(wxEVT_MENU, item->GetId());
        form->ProcessWindowEvent(click);
        return true;
    }
    // A help program for text documents that writes its arguments into "<script>.args".
    std::string ConfigureTextHelp(const TempFolder& work) {
        std::string script = work / "help.sh";
        WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        ::chmod(script.c_str(), 0700);
        std::string helpFile = data.GetHelpContextFile(data.IndexOfLanguage("Text"));
        kw::forceFolders(kw::extractFilePath(helpFile));
        WriteFile(helpFile, "[Settings]\nHelpApp=" + script + "\nHelpAppParam=/k %%KEYWORD\n");
        return script;
    }
    ToolsReset reset;
};

}  // namespace

TEST_F(ToolsWindow, UserToolsBecomeTheToolsMenuAndRunWithTheDocument) {
    TempFolder work;
    std::string script = work / "tool.sh";
    WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > args.tmp\nmv args.tmp args\n");
    ::chmod(script.c_str(), 0700);
    UserTools().Add() = Tool("&Build && Run", script, "%%name \"x;y z\"");
    UserTools().GetItem(0).ToolWorkingPath = work.Path();
    UserTools().Add() = Tool("Lint");
    form->UpdateUserToolActions();

    TAction* first = form->ActionList().Find("ToolUserTool1");
    TAction* third = form->ActionList().Find("ToolUserTool3");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->MenuItem->GetItemLabel(), "&Build && Run\tCtrl+Alt+1");
    EXPECT_TRUE(first->Visible);
    EXPECT_FALSE(third->Visible);
    EXPECT_EQ(third->ParentMenu->FindChildItem(third->MenuItem->GetId()), nullptr);  // out of the menu

    std::string doc = work / "my prog;1.lms";
    WriteFile(doc, "10 PRINT 1\r\n");
    form->OpenFiles(doc, false);
    ASSERT_TRUE(form->ActionList().Execute("ToolUserTool1"));
    EXPECT_EQ(WaitForFile(work / "args"), doc + "|x;y z|");

    // The list shrinks: the second action goes out of the menu again.
    UserTools().Delete(1);
    form->UpdateUserToolActions();
    EXPECT_FALSE(form->ActionList().Find("ToolUserTool2")->Visible);
    EXPECT_FALSE(form->ActionList().Execute("ToolUserTool2"));
}

TEST_F(ToolsWindow, PluginCommandsRunFromTheirMenus) {
    TempFolder plugins;
    std::string library = plugins / "sample.so";
    std::filesystem::copy_file(std::string(INKORALM_TEST_PLUGINS) + "/sample.so", library);
    ::chmod(library.c_str(), 0755);
    ::chmod(plugins.Path().c_str(), 0755);
    testing_support::ScopedEnv log("INKORA_SAMPLE_PLUGIN_LOG", plugins / "log");
    form->LoadPlugins(plugins.Path());
    EXPECT_EQ(ReadFile(plugins / "log"), "1 " + folder.Path() + "Plugins\n");

    // "Single Transform Text": the Format menu's text transforms, not Tools > Plugins.
    ASSERT_NE(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!"), nullptr);
    EXPECT_EQ(SubmenuItem("ToolsPluginsMenu", "Sort Lines!"), nullptr);
    ASSERT_NE(SubmenuItem("ToolsPluginsMenu", "Tool Window"), nullptr);  // "toolwindow dialog"
    EXPECT_EQ(SubmenuItem("ViewToolWindowsMenu", "Tool Window"), nullptr);

    form->NewDocument(-1, 0);
    Editor().SetText("pear\napple\nfig");
    // A transform needs a selection.
    Editor().SetEmptySelection(0);
    EXPECT_FALSE(RunMenuItem(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!")));
    Editor().SelectAll();
    EXPECT_TRUE(RunMenuItem(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!")));
    EXPECT_EQ(Editor().GetText(), "apple\nfig\npear");
    Editor().Undo();
    EXPECT_EQ(Editor().GetText(), "pear\napple\nfig");  // one undo step

    // A single-result command puts its result at the caret.
    Editor().SetEmptySelection(0);
    EXPECT_TRUE(RunMenuItem(SubmenuItem("ToolsPluginsMenu", "Upper Case")));
    EXPECT_EQ(Editor().GetText(), "RESULTpear\napple\nfig");

    // A single command's messages reach the Program Messages window.
    EXPECT_TRUE(RunMenuItem(SubmenuItem("ToolsPluginsMenu", "Word Count")));
    const auto& messages = form->InkoraMessages()->Messages().Items();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Caption.rfind("Word Count:", 0), 0u) << messages.back().Caption;
    EXPECT_NE(messages.back().Text().find("has 3 words"), std::string::npos) << messages.back().Text();

    // A multiple command needs two documents.
    EXPECT_FALSE(RunMenuItem(SubmenuItem("ToolsPluginsMenu", "Compare")));

    form->CloseToolsAndPlugins();
    EXPECT_EQ(SubmenuItem("ToolsPluginsMenu", "Sort Lines!"), nullptr);
    EXPECT_NE(ReadFile(plugins / "log").find("2 " + folder.Path() + "Plugins\n"), std::string::npos);
}

TEST_F(ToolsWindow, AnUnrequestedUpdateShowsTheGlyphWithItsHint) {
    struct Case {
        size_t files;
        const char* hint;
    } cases[] = {{1, "1 Updated File available"}, {2, "2 Updated Files available"}};
    for (const Case& c : cases) {
        form->HTTPUpdate21NewVersionFound(false, c.files);
        EXPECT_EQ(form->ToolsAutomation("glyph").rfind(std::string("{\"shown\":true,\"hint\":\"") + c.hint + "\",", 0), 0u);
    }
    EXPECT_NE(form->InkoraMessages()->Messages().Items().back().Text().find("New Updated Files Found!"),
              std::string::npos);
    ui.answers.push_back(mrNo);
    form->UpdateFoundClick();
    EXPECT_EQ(form->ToolsAutomation("glyph").rfind("{\"shown\":false,\"hint\":\"\",", 0), 0u);
    EXPECT_EQ(ui.messages.back(),
              "Updated files for InkoraLM have been found.  Do you wish to download and install the update(s) now?");
    form->UpdateFailedClick();
    EXPECT_EQ(ui.messages.back(), "InkoraLM has failed to update properly.  Please run the update again later.");
}

TEST_F(ToolsWindow, ToolWindowCommandsToggleTheirWindows) {
    wxMenuItem* clips = SubmenuItem("ViewToolWindowsMenu", "Clips Collection");
    ASSERT_NE(clips, nullptr);
    bool before = form->DockHandler().IsShown("frmClips");
    RunMenuItem(clips);
    EXPECT_EQ(form->DockHandler().IsShown("frmClips"), !before);
    RunMenuItem(clips);
    EXPECT_EQ(form->DockHandler().IsShown("frmClips"), before);
    // The file toolbar goes and comes back.
    ASSERT_TRUE(form->ActionList().Execute("ViewFileCommandsToolbar"));
    EXPECT_FALSE(form->IsToolbarShown("FileToolbar"));
    ASSERT_TRUE(form->ActionList().Execute("ViewFileCommandsToolbar"));
    EXPECT_TRUE(form->IsToolbarShown("FileToolbar"));
    // The lint's windows are for Lumora documents only.
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    EXPECT_FALSE(RunMenuItem(SubmenuItem("ViewToolWindowsMenu", "Quick Jumps")));
}

TEST_F(ToolsWindow, ClosingTheBottomDrawerDisablesItsWindowsCommandsUntilItOpens) {
    TDockHandler& dock = form->DockHandler();
    dock.DockInto("frmSearchResults", "pnlBottomDock");
    dock.SetShown("frmSearchResults", true);
    wxMenuItem* results = SubmenuItem("ViewToolWindowsMenu", "Search Results");
    ASSERT_NE(results, nullptr);
    TAction* drawer = form->ActionList().Find("DockDrawerBottomDockDrawer");
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(drawer->MenuItem, nullptr);
    EXPECT_EQ(drawer->MenuItem->GetItemLabelText(), "Bottom Dock Drawer");
    auto state = [&](wxMenuItem* item) {
        wxUpdateUIEvent update(item->GetId());
        form->ProcessWindowEvent(update);
        return std::pair(update.GetEnabled(), update.GetChecked());
    };
    auto actionState = [&](TAction* action) {
        form->ActionList().UpdateAll();
        return std::pair(action->Enabled, action->Checked);
    };
    EXPECT_EQ(state(results), std::pair(true, true));
    EXPECT_EQ(actionState(drawer), std::pair(true, true));

    ASSERT_TRUE(form->ActionList().Execute("DockDrawerBottomDockDrawer"));
    EXPECT_TRUE(dock.IsPanelClosed("pnlBottomDock"));
    EXPECT_FALSE(dock.IsShown("frmSearchResults"));
    EXPECT_EQ(state(results), std::pair(false, false)) << "a closed drawer disables and unchecks its windows";
    EXPECT_EQ(actionState(drawer), std::pair(true, false));

    ASSERT_TRUE(form->ActionList().Execute("DockDrawerBottomDockDrawer"));
    EXPECT_FALSE(dock.IsPanelClosed("pnlBottomDock"));
    EXPECT_TRUE(dock.IsShown("frmSearchResults"));
    EXPECT_EQ(state(results), std::pair(true, true));

    // A drawer without windows cannot be closed.
    TAction* left = form->ActionList().Find("DockDrawerLeftDockDrawer");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(actionState(left), std::pair(false, false));
    EXPECT_FALSE(form->ActionList().Execute("DockDrawerLeftDockDrawer"));
    EXPECT_FALSE(dock.IsPanelClosed("pnlLeftDock"));
}

// --- the dialogs --------------------------------------------------------------------------------

TEST(UserToolsDialog, ListButtonsExportAndImport) {
    testing_support::ScopedDataFolder folder;
    testing_support::ScriptedUI ui;
    TempFolder files;
    TToolsCollection tools;
    for (const char* title : {"a", "b", "c", "d", "e"}) tools.Add() = Tool(title);
    std::string toolsFile = files / "tools";
    TfrmUserTools dialog(nullptr, tools, toolsFile);
    ASSERT_EQ(dialog.ListBox1->GetCount(), 5u);

    // Buttons follow the selection.
    dialog.ListBox1->SetSelection(0);
    dialog.UpdateButtons();
    EXPECT_FALSE(dialog.btnUp->IsEnabled());
    EXPECT_TRUE(dialog.btnDown->IsEnabled());
    dialog.ListBox1->SetSelection(4);
    dialog.UpdateButtons();
    EXPECT_FALSE(dialog.btnDown->IsEnabled());
    EXPECT_FALSE(dialog.btnEdit->IsEnabled());  // two selected
    EXPECT_FALSE(dialog.btnUp->IsEnabled());

    // Export the second and fourth, in list order.
    dialog.ListBox1->DeselectAll();
    dialog.ListBox1->SetSelection(3);
    dialog.ListBox1->SetSelection(1);
    dialog.UpdateButtons();
    EXPECT_TRUE(dialog.btnExport->IsEnabled());
    dialog.PickExportFile = [&] { return files / "out.mut"; };
    dialog.Export();
    std::vector<TToolsCollectionItem> exported;
    ASSERT_TRUE(ParseUserToolsText(ReadFile(files / "out.mut"), exported));
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0].ToolTitle, "b");
    EXPECT_EQ(exported[1].ToolTitle, "d");

    // Add: the details start with %%name; every change is saved at once.
    dialog.EditTool = [](TToolsCollectionItem& tool) {
        EXPECT_EQ(tool.ToolParameters, "%%name");
        tool.ToolTitle = "f";
        tool.ToolAppPath = "make";
        return true;
    };
    dialog.Add();
    EXPECT_EQ(tools.Count(), 6);
    std::vector<TToolsCollectionItem> saved;
    ASSERT_TRUE(ParseUserToolsText(ReadFile(toolsFile), saved));
    EXPECT_EQ(saved.size(), 6u);

    // Import the exported file: b and d are listed, so they come as b (1), d (1).
    dialog.PickImportFile = [&] { return files / "out.mut"; };
    dialog.Import();
    EXPECT_EQ(ui.messages.back(), "2 of 2 user tools were imported.");
    EXPECT_EQ(dialog.ListBox1->GetString(6), "b (1)");
    EXPECT_EQ(dialog.ListBox1->GetString(7), "d (1)");
    dialog.Import();
    dialog.UpdateButtons();
    EXPECT_EQ(tools.Count(), 10);
    EXPECT_FALSE(dialog.btnAdd->IsEnabled());

    Screenshot(dialog, "user-tools-dialog.png");

    // Remove asks first.
    dialog.ListBox1->DeselectAll();
    dialog.ListBox1->SetSelection(0);
    ui.answers.push_back(mrYes);
    dialog.Remove();
    EXPECT_EQ(ui.messages.back(), "Remove the selected tool?");
    EXPECT_EQ(tools.GetItem(0).ToolTitle, "b");
}

TEST(UserToolsDialog, DetailsNeedANameAndACommand) {
    TfrmEditUserTool dialog(nullptr);
    dialog.SetValues("  ", "make", "%%name", "");
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog.OkButton->IsEnabled());
    dialog.edtToolName->ChangeValue(" Build ");
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dialog.OkButton->IsEnabled());
    EXPECT_EQ(dialog.GetToolTitle(), "Build");
    dialog.PickCommand = [] { return std::string("/opt/tools/bin/lint"); };
    dialog.BrowseCommand();
    EXPECT_EQ(dialog.GetToolCommand(), "/opt/tools/bin/lint");
    EXPECT_EQ(dialog.GetWorkingFolder(), "/opt/tools/bin/");
}

TEST(LanguagePackage, MarkedColoursBecomeMembersRelativeToTheDataFolder) {
    testing_support::ScopedDataFolder folder;
    testing_support::ScriptedUI ui;
    TdmIKG data;
    data.DataModuleCreate();
    for (int row : {1, 3}) {
        kw::forceFolders(kw::extractFilePath(data.GetColorsFile(row)));
        WriteFile(data.GetColorsFile(row), "[colors]\nrow=" + std::to_string(row) + "\n");
    }
    TfrmExportLanguageOptions dialog(nullptr, data);
    ASSERT_EQ(dialog.StringGrid1->GetNumberRows(), data.GetHighlighterCount());
    for (int row : {3, 1, 2}) {
        dialog.StringGrid1->SetGridCursor(row, 1);
        dialog.ToggleCurrentCell();
    }
    dialog.ToggleCurrentCell();  // row 2 again: unmarked
    dialog.StringGrid1->SetGridCursor(0, 0);
    dialog.ToggleCurrentCell();  // a language name does not toggle
    EXPECT_EQ(dialog.StringGrid1->GetCellValue(0, 0), ToWx(data.GetLanguageName(0)));

    Screenshot(dialog, "export-language-options.png");
    TempFolder out;
    dialog.PickPackageFile = [&] { return out / "lang.els"; };
    dialog.CreateExportPackage();
    kw::TZLBArc2 archive;
    ASSERT_TRUE(archive.OpenArchive(out / "lang.els"));
    ASSERT_EQ(archive.MemberCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(archive.GetMemberRecord(i).Path, "Colors\\");
        EXPECT_EQ(archive.GetMemberRecord(i).Name, kw::extractFileName(data.GetColorsFile(i == 0 ? 1 : 3)));
    }
    archive.CloseArchive();

    // An existing package is refused and left as it is.
    std::string before = ReadFile(out / "lang.els");
    EXPECT_THROW(dialog.CreateExportPackage(), std::exception);
    EXPECT_EQ(ReadFile(out / "lang.els"), before);

    // Importing puts the files back into the data folder.
    std::filesystem::remove_all(folder.Path() + "Colors");
    ImportLanguagePackage(out / "lang.els", folder.Path());
    EXPECT_EQ(ReadFile(data.GetColorsFile(3)), "[colors]\nrow=3\n");
}

TEST(CustomHighlighterDialog, OffersUnusedFilesAndNeedsANameAndAFile) {
    testing_support::ScopedDataFolder folder;
    testing_support::ScriptedUI ui;
    kw::forceFolders(folder.Path() + "Highlighters");
    for (const char* name : {"a.ini", "B.ini", "c.ini", "notes.txt"}) WriteFile(folder.Path() + "Highlighters/" + name, "x");
    TfrmCustomHighlighter dialog(nullptr);
    dialog.FillHighlighterFiles({"b.INI"});
    ASSERT_EQ(dialog.cbHighlighter->GetCount(), 2u);
    EXPECT_EQ(dialog.cbHighlighter->GetString(0), "a.ini");
    EXPECT_EQ(dialog.cbHighlighter->GetString(1), "c.ini");
    dialog.Edit1->ChangeValue("   ");
    dialog.cbHighlighter->SetSelection(0);
    EXPECT_FALSE(dialog.TrySave());
    EXPECT_EQ(ui.messages.back(), "Please provide the requested information");
    dialog.Edit1->ChangeValue("  Mine");
    EXPECT_TRUE(dialog.TrySave());
    EXPECT_EQ(dialog.GetHighlighterName(), "  Mine");
    EXPECT_EQ(dialog.GetHighlighterFile(), "a.ini");
}

TEST_F(ToolsWindow, AMacroPlaysBackWhatWasRecordedAsOneUndoStep) {
    form->NewDocument(-1, 0);
    ASSERT_TRUE(form->ActionList().Execute("ToolsRecordMacro"));
    Editor().ReplaceSelection("ab");
    Editor().CharLeft();
    Editor().ReplaceSelection("X");
    ASSERT_TRUE(form->ActionList().Execute("ToolsPauseMacroRecording"));
    Editor().ReplaceSelection("not recorded");
    ASSERT_TRUE(form->ActionList().Execute("ToolsRecordMacro"));
    Editor().LineEnd();
    Editor().ReplaceSelection("!");
    ASSERT_TRUE(form->ActionList().Execute("ToolsStopMacro"));
    EXPECT_EQ(Editor().GetText(), "aXnot recordedb!");

    form->NewDocument(-1, 0);
    Editor().SetText("12");
    Editor().GotoPos(0);
    Editor().EmptyUndoBuffer();
    ASSERT_TRUE(form->ActionList().Execute("ToolsPlaybackMacro"));
    EXPECT_EQ(Editor().GetText(), "aXb12!");
    Editor().Undo();
    EXPECT_EQ(Editor().GetText(), "12");
}

TEST_F(ToolsWindow, ContextHelpStartsTheHighlightersHelpProgramWithTheWord) {
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Editor().SetText("first LET second");
    Editor().GotoPos(7);
    ASSERT_TRUE(form->ActionList().Execute("HelpContextHelp"));
    EXPECT_EQ(ui.messages.back(), "There is no contextual help engine configured for this file type.");

    TempFolder work;
    std::string script = ConfigureTextHelp(work);
    ASSERT_TRUE(form->ActionList().Execute("HelpContextHelp"));
    EXPECT_EQ(WaitForFile(script + ".args"), "/k|LET|");
}

TEST_F(ToolsWindow, TheHelpSearchToolbarLooksTheTypedWordUpWithEnter) {
    auto& aui = form->DockHandler().Manager();
    EXPECT_FALSE(aui.GetPane("HelpSearchToolbar").IsShown());  // hidden at first
    // View > Toolbars lists the toolbars with their state and toggles them.
    form->BuildToolbarsMenu();
    wxMenuItem* item = SubmenuItem("ToolbarsSubMenuItem", "Help Search");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsChecked());
    ASSERT_NE(SubmenuItem("ToolbarsSubMenuItem", "File Commands"), nullptr);
    EXPECT_TRUE(SubmenuItem("ToolbarsSubMenuItem", "File Commands")->IsChecked());
    RunMenuItem(item);
    EXPECT_TRUE(aui.GetPane("HelpSearchToolbar").IsShown());
    EXPECT_TRUE(SubmenuItem("ToolbarsSubMenuItem", "Help Search")->IsChecked());
    form->ToggleToolbar("help SEARCH");  // captions compare without case
    EXPECT_FALSE(aui.GetPane("HelpSearchToolbar").IsShown());
    form->ToggleToolbar("Help Search");

    auto* edit = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("edtHelpSearch", form));
    ASSERT_NE(edit, nullptr);
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Pump();
    EXPECT_FALSE(edit->IsEnabled());  // no help file for the highlighter

    TempFolder work;
    std::string script = ConfigureTextHelp(work);
    Pump();
    EXPECT_TRUE(edit->IsEnabled());

    // Enter in an empty box does nothing.
    ui.messages.clear();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
    enter.SetEventObject(edit);
    edit->SetValue("   ");
    edit->ProcessWindowEvent(enter);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(kw::fileExists(script + ".args"));
    edit->SetValue("  GOSUB ");
    edit->ProcessWindowEvent(enter);
    EXPECT_EQ(WaitForFile(script + ".args"), "/k|GOSUB|");
    Screenshot(*form, "help_search_toolbar.png");
}

TEST_F(ToolsWindow, TheToolbarCustomizerTakesButtonsOffAndTheNextStartKeepsThemOff) {
    wxAuiToolBar* bar = form->Toolbar("FileToolbar");
    TAction* close = form->ActionList().Find("FileClose");
    ASSERT_NE(close, nullptr);
    const int place = bar->GetToolPos(close->Id);
    ASSERT_GE(place, 0);
    const size_t buttons = FileButtons().Actions().size();
    // The customizer lists every button, checked; "Close" is unchecked and OK pressed.
    auto answer = [this](const char* caption, bool shown, int result) {
        form->CallAfter([=] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<TfrmToolbarCustomizer*>(window)) {
                    int index = dialog->lbButtons->FindString(caption);
                    if (index != wxNOT_FOUND) dialog->lbButtons->Check(unsigned(index), shown);
                    if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS"); artefacts && result == wxID_OK) {
                        LetPaint(300);
                        ImportWindow(*dialog, std::string(artefacts) + "/toolbar_customizer.png");
                    }
                    dialog->EndModal(result);
                }
        });
    };
    answer("Close", false, wxID_CANCEL);
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(bar->GetToolPos(close->Id), place);  // cancelled: nothing changes
    answer("Close", false, wxID_OK);
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(bar->GetToolPos(close->Id), wxNOT_FOUND);
    EXPECT_EQ(size_t(bar->GetToolCount()), buttons - 1);
    EXPECT_EQ(kw::IniReadString(folder.Path() + "InkoraLM.visparm", "Toolbar:FileToolbar", "HiddenButtons", ""),
              "FileClose");
    // A later start reads it back; shown again, the button is at its old place.
    FileButtons().SetToolShown(*close, true);
    form->LoadToolbarCustomizations();
    EXPECT_EQ(bar->GetToolPos(close->Id), wxNOT_FOUND);
    answer("Close", true, wxID_OK);
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(bar->GetToolPos(close->Id), place);
    EXPECT_EQ(kw::IniReadString(folder.Path() + "InkoraLM.visparm", "Toolbar:FileToolbar", "HiddenButtons", "x"), "");
}

TEST_F(ToolsWindow, TheToolbarCustomizerMovesButtonsAndTheNextStartKeepsTheirOrder) {
    // The toolbar's buttons by their labels, left to right, and the labels of actions.
    auto onToolbar = [this] {
        std::vector<std::string> labels;
        wxAuiToolBar* bar = form->Toolbar("FileToolbar");
        for (size_t i = 0; i < bar->GetToolCount(); ++i) labels.push_back(FromWx(bar->FindToolByIndex(int(i))->GetLabel()));
        return labels;
    };
    auto labelsOf = [this](const std::vector<std::string>& names) {
        std::vector<std::string> labels;
        for (const std::string& name : names) {
            wxString caption = ToWx(form->ActionList().Find(name)->Def->Caption);
            caption.Replace("&", "");
            caption.Replace("...", "");
            labels.push_back(FromWx(caption));
        }
        return labels;
    };
    std::vector<std::string> names;
    for (TAction* action : FileButtons().Actions()) names.push_back(action->Name());
    ASSERT_GE(names.size(), 4u);
    ASSERT_EQ(onToolbar(), labelsOf(names));
    // The third and fourth buttons change places, the first goes last and is taken off.
    std::vector<std::string> expected = names;
    std::swap(expected[2], expected[3]);
    std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    const std::vector<std::string> shown(expected.begin(), expected.end() - 1);

    auto click = [](wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    };
    std::vector<std::string> listed;  // the rows' captions when the dialog opened
    auto answer = [&](int result) {
        form->CallAfter([&, result] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<TfrmToolbarCustomizer*>(window);
                if (dialog == nullptr) continue;
                wxCheckListBox& list = *dialog->lbButtons;
                listed.clear();
                for (unsigned row = 0; row < list.GetCount(); ++row) listed.push_back(FromWx(list.GetString(row)));
                // Nothing selected: nothing moves.
                list.SetSelection(wxNOT_FOUND);
                EXPECT_FALSE(dialog->MoveSelected(-1));
                list.SetSelection(3);
                click(dialog->btnMoveUp);
                EXPECT_EQ(list.GetSelection(), 2);
                list.SetSelection(0);
                EXPECT_FALSE(dialog->MoveSelected(-1));  // the first cannot go up
                for (unsigned step = 1; step < list.GetCount(); ++step) click(dialog->btnMoveDown);
                EXPECT_EQ(unsigned(list.GetSelection()), list.GetCount() - 1);
                EXPECT_FALSE(dialog->MoveSelected(+1));  // nor the last down
                list.Check(list.GetCount() - 1, false);
                if (const char* artefacts = std::getenv("INKORALM_ARTEFACTS"); artefacts && result == wxID_OK) {
                    LetPaint(300);
                    ImportWindow(*dialog, std::string(artefacts) + "/toolbar_customizer_order.png");
                }
                dialog->EndModal(result);
            }
        });
    };
    const std::string visparm = folder.Path() + "InkoraLM.visparm";
    answer(wxID_CANCEL);
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    ASSERT_EQ(listed, labelsOf(names));
    EXPECT_EQ(onToolbar(), labelsOf(names));  // cancelled: nothing changes
    EXPECT_EQ(kw::IniReadString(visparm, "Toolbar:FileToolbar", "ButtonOrder", "none"), "none");

    answer(wxID_OK);
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(onToolbar(), labelsOf(shown));
    std::string orderText;
    for (const std::string& name : expected) orderText += (orderText.empty() ? "" : ",") + name;
    EXPECT_EQ(kw::IniReadString(visparm, "Toolbar:FileToolbar", "ButtonOrder", ""), orderText);
    EXPECT_EQ(kw::IniReadString(visparm, "Toolbar:FileToolbar", "HiddenButtons", ""), names[0]);

    // The next start puts the buttons in the saved order, and the customizer lists them so.
    form->Destroy();
    StartAgain();
    std::vector<std::string> after;
    for (TAction* action : FileButtons().Actions()) after.push_back(action->Name());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(onToolbar(), labelsOf(shown));
    listed.clear();
    form->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<TfrmToolbarCustomizer*>(window)) {
                for (unsigned row = 0; row < dialog->lbButtons->GetCount(); ++row) {
                    listed.push_back(FromWx(dialog->lbButtons->GetString(row)));
                    EXPECT_EQ(dialog->lbButtons->IsChecked(row), row + 1 < dialog->lbButtons->GetCount());
                }
                dialog->EndModal(wxID_CANCEL);
            }
    });
    ASSERT_TRUE(form->ActionList().Execute("ViewToolbarCustomizer"));
    EXPECT_EQ(listed, labelsOf(expected));
    // The hidden button put back comes back at its place in the new order.
    FileButtons().SetToolShown(*form->ActionList().Find(names[0]), true);
    EXPECT_EQ(onToolbar(), labelsOf(expected));
}

TEST_F(ToolsWindow, ProgramLoggingTurnsOnWithTheChosenSectionsAndOffAgain) {
    TAction* logging = form->ActionList().Find("HelpManualLogging");
    ASSERT_NE(logging, nullptr);
    // The section dialog is modal: it is confirmed from inside its loop.
    std::string logFile = folder.Path() + "editor.log";
    form->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<TfrmSectionLog*>(window);
            if (dialog == nullptr) continue;
            dialog->CheckListBox1->Check(1);
            dialog->SetLogFileName(logFile);
            dialog->EndModal(wxID_OK);
        }
    });
    ASSERT_TRUE(form->ActionList().Execute("HelpManualLogging"));
    EXPECT_TRUE(IsLoggingEnabled());
    EXPECT_TRUE(IsLogSectionEnabled("MainForm"));
    EXPECT_FALSE(IsLogSectionEnabled("Project"));
    form->ActionList().UpdateAll();
    EXPECT_TRUE(logging->Checked);
    ASSERT_TRUE(form->ActionList().Execute("HelpManualLogging"));
    EXPECT_FALSE(IsLoggingEnabled());
    form->ActionList().UpdateAll();
    EXPECT_FALSE(logging->Checked);
    ResetLoggerForTesting();
}

// --- plug-in commands in the Format menu, the editor menu and the key bindings --------------

namespace {

// The item of a menu (its sub-menus searched too) by its label text.
wxMenuItem* MenuItemLabelled(wxMenu& menu, const wxString& label) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->GetItemLabelText() == label) return item;
        if (item->GetSubMenu() != nullptr)
            if (wxMenuItem* inner = MenuItemLabelled(*item->GetSubMenu(), label)) return inner;
    }
    return nullptr;
}

void LoadSamplePlugin(TfrmInkoraMain& form, const TempFolder& plugins) {
    std::string library = plugins / "sample.so";
    std::filesystem::copy_file(std::string(INKORALM_TEST_PLUGINS) + "/sample.so", library);
    ::chmod(library.c_str(), 0755);
    ::chmod(plugins.Path().c_str(), 0755);
    form.LoadPlugins(plugins.Path());
}

}  // namespace

TEST_F(ToolsWindow, TransformPluginsRunFromTheEditorMenuAndTakeKeyBindings) {
    TempFolder plugins;
    testing_support::ScopedEnv log("INKORA_SAMPLE_PLUGIN_LOG", plugins / "log");
    LoadSamplePlugin(*form, plugins);
    form->NewDocument(-1, 0);
    Editor().SetText("pear\napple\nfig");
    Editor().SelectAll();

    // The editor menu: the pane's commands, and the transform under Convert Case.
    std::unique_ptr<wxMenu> menu = form->BuildEditorMenu();
    wxMenuItem* convert = MenuItemLabelled(*menu, "Convert Case");
    ASSERT_NE(convert, nullptr);
    for (const char* label : {"Lower Case", "Upper Case", "Camel Caps", "Title Case", "Sort Lines!"})
        EXPECT_NE(MenuItemLabelled(*convert->GetSubMenu(), label), nullptr) << label;
    for (const char* label : {"New", "Close", "Copy", "Paste", "Select All", "Toggle Bookmark", "Goto Bookmark",
                              "Bookmark 3", "Read Only"})
        EXPECT_NE(MenuItemLabelled(*menu, label), nullptr) << label;
    EXPECT_EQ(MenuItemLabelled(*menu, "Word Count"), nullptr);  // not a transform
    wxMenuItem* sort = MenuItemLabelled(*menu, "Sort Lines!");
    EXPECT_TRUE(sort->IsEnabled());
    form->EditorMenuChoice(&Editor(), sort->GetId());
    EXPECT_EQ(Editor().GetText(), "apple\nfig\npear");
    // Without a selection the transform is offered disabled.
    Editor().SetEmptySelection(0);
    menu = form->BuildEditorMenu();
    EXPECT_FALSE(MenuItemLabelled(*menu, "Sort Lines!")->IsEnabled());
    // A pane command of the menu runs its action.
    Editor().SelectAll();
    menu = form->BuildEditorMenu();
    form->EditorMenuChoice(&Editor(), MenuItemLabelled(*menu, "Upper Case")->GetId());
    EXPECT_EQ(Editor().GetText(), "APPLE\nFIG\nPEAR");

    // The key bindings know the plug-in commands by their action names; a
    // new shortcut reaches the menu item.
    kw::TkwActionKeyBindings& bindings = form->OptionsCommands()->kwActionKeyBindings1;
    kw::TBindableAction* binding = bindings.FindAction("PluginsSortLines");
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Category(), "Plugins");
    EXPECT_EQ(binding->ShortCut(), kw::TextToShortCut("Ctrl+Alt+S"));
    EXPECT_EQ(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!")->GetItemLabel(), "Sort Lines!\tCtrl+Alt+S");
    bindings.CaptureBindings();
    bool found = false;
    for (kw::TkwKeyBindingItem& item : bindings.Bindings) {
        if (item.ActionName != "PluginsSortLines") continue;
        item.KeyBinding = int32_t(kw::TextToShortCut("Ctrl+Shift+K"));
        found = true;
    }
    ASSERT_TRUE(found);
    bindings.ApplyBindings();
    EXPECT_EQ(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!")->GetItemLabel(), "Sort Lines!\tCtrl+Shift+K");
    EXPECT_NE(bindings.FindAction("PluginToolWindow_ToolWindow"), nullptr);

    // At close the plug-in commands leave the menus and the bindings.
    form->CloseToolsAndPlugins();
    EXPECT_EQ(SubmenuItem("FormatTextTransformsMenu", "Sort Lines!"), nullptr);
    EXPECT_EQ(bindings.FindAction("PluginsSortLines"), nullptr);
    for (const kw::TkwKeyBindingItem& item : bindings.Bindings) EXPECT_EQ(item.ActionName.rfind("Plugin", 0), std::string::npos);
}

TEST_F(ToolsWindow, ARightClickMovesTheCaretOnlyWithTheOption) {
    form->NewDocument(-1, 0);
    Editor().SetText("first second third\n");
    Editor().SetSelection(0, 5);
    TSynEditorOptionsContainer& options = form->OptionsCommands()->EditorOptions;
    const uint32_t before = options.Options;
    const wxPoint third = Editor().PointFromPosition(15);
    form->PrepareEditorPopup(&Editor(), third);
    EXPECT_EQ(Editor().GetSelectionStart(), 0);  // off by default
    EXPECT_EQ(Editor().GetSelectionEnd(), 5);
    options.Options |= 1u << eoRightMouseMovesCursor;
    form->PrepareEditorPopup(&Editor(), Editor().PointFromPosition(2));  // inside the selection: it stays
    EXPECT_EQ(Editor().GetSelectionEnd(), 5);
    form->PrepareEditorPopup(&Editor(), third);
    EXPECT_EQ(Editor().GetCurrentPos(), 15);
    EXPECT_TRUE(Editor().GetSelectionEmpty());
    options.Options = before;
}

// --- spell checking ------------------------------------------------------------------------------

namespace {

// The pixels of a window as the screen shows them.
wxImage ScreenPixels(wxWindow& window, const TempFolder& scratch) {
    window.Refresh();
    window.Update();
    LetPaint(50);
    std::string file = scratch / "screen.png";
    if (!ImportWindow(window, file)) return wxImage();
    return wxImage(ToWx(file), wxBITMAP_TYPE_PNG);
}

// Strong red pixels in a band below the text between two positions.
int RedPixelsUnder(wxStyledTextCtrl& editor, const wxImage& image, int from, int to) {
    wxPoint a = editor.PointFromPosition(from), b = editor.PointFromPosition(to);
    int height = editor.TextHeight(editor.LineFromPosition(from));
    int count = 0;
    for (int x = a.x; x < b.x && x < image.GetWidth(); ++x)
        for (int y = a.y + height / 2; y < a.y + height + 2 && y < image.GetHeight(); ++y)
            if (x >= 0 && y >= 0 && image.GetRed(x, y) > 180 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90)
                ++count;
    return count;
}

}  // namespace

class SpellWindow : public ToolsWindow {
protected:
    // The misspelled words the pane underlines, as text.
    std::string Underlined() {
        Pump();
        std::string words;
        for (auto [from, to] : form->MisspelledRanges(&Editor()))
            words += FromWx(Editor().GetTextRange(from, to)) + "|";
        return words;
    }
};

TEST_F(SpellWindow, MisspelledWordsOfTheCheckedAttributesAreUnderlinedWhileActive) {
    // The system's English dictionary stands in as "English".
    ASSERT_TRUE(kw::fileExists(folder.Path() + "Dictionary/English.dic"));
    ASSERT_TRUE(form->ActionList().Find("ToolsSpellCheckActive"));
    form->NewDocument(data.IndexOfHighlighter(data.SynLumoraSyn1), 0);
    Editor().SetText("10 REM Thsi is a tset of spelling\r\n20 PRINT \"helo wrld\"\r\n30 LET NAMEE=1\r\n");
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("ToolsSpellCheckActive")->Enabled);
    EXPECT_FALSE(form->ActionList().Find("ToolsSpellCheckActive")->Checked);
    // Tools > Spell Checking holds the commands.
    wxMenuItem* active = SubmenuItem("ToolsSpellCheckMenu", "Spellcheck Active");
    ASSERT_NE(active, nullptr);
    ASSERT_NE(SubmenuItem("ToolsSpellCheckMenu", "Identifiers"), nullptr);
    wxCommandEvent click(wxEVT_MENU, active->GetId());
    form->ProcessWindowEvent(click);
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("ToolsSpellCheckActive")->Checked);
    EXPECT_TRUE(active->IsChecked());
    // After the options only "Text" is checked: nothing of a Lumora program.
    EXPECT_EQ(Underlined(), "");
    ASSERT_TRUE(form->ActionList().Execute("ToolsSpellCheckComments"));
    EXPECT_EQ(Underlined(), "Thsi|tset|");
    ASSERT_TRUE(form->ActionList().Execute("ToolsSpellCheckStrings"));
    EXPECT_EQ(Underlined(), "Thsi|tset|helo|wrld|");
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("ToolsSpellCheckStrings")->Checked);
    EXPECT_FALSE(form->ActionList().Find("ToolsSpellCheckIdentifiers")->Checked);

    // An edit is marked as the lines come back into view.
    Editor().InsertText(Editor().PositionFromLine(1), "15 REM recieve\r\n");
    EXPECT_EQ(Underlined(), "Thsi|tset|recieve|helo|wrld|");

    // On the screen: red waves under "Thsi", none under "spelling" (the
    // picture is taken again until the paint has reached it).
    TempFolder scratch;
    auto ranges = form->MisspelledRanges(&Editor());
    ASSERT_FALSE(ranges.empty());
    wxImage pixels;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        pixels = ScreenPixels(Editor(), scratch);
    } while ((!pixels.IsOk() || RedPixelsUnder(Editor(), pixels, ranges[0].first, ranges[0].second) <= 3) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(pixels.IsOk());
    EXPECT_GT(RedPixelsUnder(Editor(), pixels, ranges[0].first, ranges[0].second), 3);
    const int good = Editor().FindText(0, Editor().GetLength(), "spelling");
    EXPECT_EQ(RedPixelsUnder(Editor(), pixels, good, good + 8), 0);
    Screenshot(*form, "spell_check_underlines.png");

    // Switched off: the marks go.
    ASSERT_TRUE(form->ActionList().Execute("ToolsSpellCheckActive"));
    EXPECT_EQ(Underlined(), "");

    // A plain text document is all "Text".
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Editor().SetText("Plain wrds here\n");
    ASSERT_TRUE(form->ActionList().Execute("ToolsSpellCheckActive"));
    EXPECT_EQ(Underlined(), "wrds|");
}

TEST_F(SpellWindow, TheSpellingMenuReplacesAddsAndSkips) {
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Editor().SetText("a tset and Inkora and zorpx\n");
    ASSERT_TRUE(form->ActionList().Execute("ToolsSpellCheckActive"));
    EXPECT_EQ(Underlined(), "tset|Inkora|zorpx|");

    // The word under the mouse becomes the word under test.
    Editor().SetEmptySelection(0);
    wxPoint at = Editor().PointFromPosition(3);
    EXPECT_EQ(form->SpellWordUnderTest(&Editor(), at), "tset");
    EXPECT_EQ(FromWx(Editor().GetSelectedText()), "tset");
    std::vector<std::string> suggestions = form->SpellChecker().Suggestions("tset");
    auto test = std::find(suggestions.begin(), suggestions.end(), "test");
    ASSERT_NE(test, suggestions.end());
    std::unique_ptr<wxMenu> menu = form->BuildSpellMenu(suggestions);
    wxMenuItem* possible = MenuItemLabelled(*menu, "Possible Matches");
    ASSERT_NE(possible, nullptr);
    wxMenuItem* choice = MenuItemLabelled(*possible->GetSubMenu(), "test");
    ASSERT_NE(choice, nullptr);
    form->SpellMenuChoice(&Editor(), choice->GetId(), "tset", suggestions);
    EXPECT_EQ(FromWx(Editor().GetText()), "a test and Inkora and zorpx\n");
    EXPECT_EQ(Underlined(), "Inkora|zorpx|");
    Editor().Undo();
    EXPECT_EQ(FromWx(Editor().GetText()), "a tset and Inkora and zorpx\n");

    // Added to the user dictionary: saved, and correct from now on.
    form->SpellMenuChoice(&Editor(), MenuItemLabelled(*menu, "Add to user dictionary")->GetId(), "Inkora", suggestions);
    EXPECT_EQ(ReadFile(folder.Path() + "UserDictionary/English.txt"), "Inkora\n");
    // Skipped: correct until the program ends, not saved.
    form->SpellMenuChoice(&Editor(), MenuItemLabelled(*menu, "Skip All")->GetId(), "zorpx", suggestions);
    EXPECT_EQ(Underlined(), "tset|");
    EXPECT_EQ(ReadFile(folder.Path() + "UserDictionary/English.txt"), "Inkora\n");

    // A correct word under the mouse: the editor menu instead (no spelling menu to build).
    EXPECT_TRUE(form->SpellChecker().CheckWord(form->SpellWordUnderTest(&Editor(), Editor().PointFromPosition(8))));
}

TEST_F(SpellWindow, OptionsWithoutTheLanguagesDictionaryFallBackToEnglishAndSaveAtOnce) {
    const std::string genops = folder.Path() + "InkoraLM.genops";
    kw::deleteFile(genops);
    data.GenOptions.SpellCheckerLanguage = "Klingon";
    form->ApplyOptions();
    EXPECT_EQ(data.GenOptions.SpellCheckerLanguage, "English");
    EXPECT_EQ(form->SpellChecker().Language(), "English");
    EXPECT_TRUE(kw::fileExists(genops));
    // Switched off in the options: no command to switch it on.
    data.GenOptions.SpellCheckerEnabled = false;
    form->ApplyOptions();
    form->ActionList().UpdateAll();
    EXPECT_FALSE(form->ActionList().Find("ToolsSpellCheckActive")->Enabled);
    EXPECT_FALSE(form->ActionList().Execute("ToolsSpellCheckActive"));
    data.GenOptions.SpellCheckerEnabled = true;
    form->ApplyOptions();
}

TEST_F(SpellWindow, CamelCapsUsesTheWordListOfTheDataFolder) {
    form->NewDocument(data.IndexOfLanguage("Text"), 0);
    Editor().SetText("customername\n");
    Editor().SetSelection(0, 12);
    form->ActionList().UpdateAll();
    EXPECT_FALSE(form->ActionList().Find("FormatCamelCaps")->Enabled);  // no word list
    WriteFile(folder.Path() + "InkoraLM.camelcaps", "customer\nname\n");
    form->SetupSpellChecking();
    form->ActionList().UpdateAll();
    EXPECT_TRUE(form->ActionList().Find("FormatCamelCaps")->Enabled);
    ASSERT_TRUE(form->ActionList().Execute("FormatCamelCaps"));
    EXPECT_EQ(FromWx(Editor().GetText()), "CustomerName\n");
    Editor().Undo();
    EXPECT_EQ(FromWx(Editor().GetText()), "customername\n");
    data.CamelCapsCheck1.Close();
}


// --- crash reports -------------------------------------------------------------------------------

namespace {

// Started with the debugerr switch: the Abort Error command is there.
class DebugErrorsWindow : public ToolsWindow {
protected:
    testing_support::ScopedArguments arguments{{"-debugerr"}};
};

// The reporter installed for the test's data folder, and taken away again.
struct ScopedCrashReporter {
    ScopedCrashReporter() { installed = InstallCrashReporter(EditorCrashReportSettings("9.8.7.6")); }
    ~ScopedCrashReporter() { UninstallCrashReporter(); }
    bool installed = false;
};

}  // namespace

TEST_F(ToolsWindow, AbortErrorIsOnlyThereWithTheDebugErrorsSwitch) {
    form->ActionList().UpdateAll();
    EXPECT_FALSE(form->ActionList().Find("actAbortError")->Visible);
    EXPECT_FALSE(form->ActionList().Execute("actAbortError"));
}

TEST_F(DebugErrorsWindow, AnUnexpectedFailureOfACommandLeavesAReportThatTheNextStartShowsOnce) {
    ScopedCrashReporter reporter;
    ASSERT_TRUE(reporter.installed);
    WriteFile(folder.Path() + "InkoraLM.genops", "the options");
    ASSERT_TRUE(form->ActionList().Execute("FileNew"));
    ASSERT_TRUE(form->ActionList().Execute("actAbortError"));
    // The error is shown with the report's place; the program goes on.
    ASSERT_FALSE(ui.messages.empty());
    const std::string shown = ui.messages.back();
    EXPECT_EQ(shown.rfind("Abort Error\r\n\r\nA crash report was saved in " + folder.Path() + "Graveyard/InkoraLM-", 0), 0u)
        << shown;
    const std::string report = shown.substr(shown.find(folder.Path()), shown.size() - 1 - shown.find(folder.Path()));
    const std::string text = ReadFile(report + "/report.txt");
    EXPECT_NE(text.find("Version: 9.8.7.6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Cause: Exception: Abort Error\n"), std::string::npos);
    EXPECT_NE(text.find("Action Stack 0=actAbortError\nAction Stack 1=FileNew\n"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(report + "/InkoraLM.genops"), "the options");

    // The next start tells about it, once.
    ui.messages.clear();
    form->ShowCrashReports();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("InkoraLM ended unexpectedly. A crash report was saved in:\r\n\r\n" +
                                       report.substr(0, report.size() - 4),
                                   0),
              0u)
        << ui.messages[0];
    form->ShowCrashReports();
    EXPECT_EQ(ui.messages.size(), 1u);
}
