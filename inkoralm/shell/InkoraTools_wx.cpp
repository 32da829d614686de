// The main window's user tools, plug-in commands, tool-window commands, Help
// menu and update check.
#include "dialogs/AboutForm_wx.h"
#include "dialogs/ExportLanguageOptions_wx.h"
#include "dialogs/SynEditOptionsDialog_wx.h"
#include "dialogs/SmallDialogs_wx.h"
#include "dialogs/TipOfTheDay_wx.h"
#include "dialogs/UserTools_wx.h"
#include "kw/VerView.h"
#include "kw/ZLIBArchive2.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwHTTPUpdate2.h"
#include "kw/kwIniFile.h"
#include "kw/kwStrings.h"
#include "kw/kwLibrary.h"
#include "shell/CrashReport.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LintPanel_wx.h"
#include "shell/LoggerUnit.h"
#include "shell/MacroRecorder.h"
#include "shell/PluginCommands.h"
#include "shell/ToolbarOrder.h"
#include "shell/UserTools.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/cursor.h>
#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <stdexcept>

namespace inkora {

namespace {

constexpr auto MENU = TActionPlace::Menu;

// Where the update service is: a setting of the updater's own file (no host
// is built in); without one the editor never checks.
constexpr const char* UPDATE_LOCATION_KEY = "location";
constexpr const char* PRODUCT_ID = "InkoraLM";

using M = TfrmInkoraMain;

const TActionDef TOOLS_ACTIONS[] = {
    {"-", "", "", "", "&Tools", MENU, nullptr, nullptr, nullptr},
    {"ToolsRecordMacro", "Tools", "&Record Macro", "Ctrl+Shift+R", "&Tools", MENU, wxART_PLUS, &M::ToolsRecordMacroExecute,
     &M::ToolsMacroUpdate},
    {"ToolsPauseMacroRecording", "Tools", "Pa&use Macro Recording", "", "&Tools", MENU, nullptr,
     &M::ToolsPauseMacroRecordingExecute, &M::ToolsMacroUpdate},
    {"ToolsStopMacro", "Tools", "S&top Macro", "", "&Tools", MENU, wxART_STOP, &M::ToolsStopMacroExecute, &M::ToolsMacroUpdate},
    {"ToolsPlaybackMacro", "Tools", "&Playback Macro", "Ctrl+Shift+P", "&Tools", MENU, wxART_GO_FORWARD,
     &M::ToolsPlaybackMacroExecute, &M::ToolsMacroUpdate},
    {"ToolsSaveMacro", "Tools", "S&ave Macro", "", "&Tools", MENU, nullptr, &M::ToolsSaveMacroExecute, &M::ToolsMacroUpdate},
    {"ToolsLoadMacro", "Tools", "&Load Macro", "", "&Tools", MENU, nullptr, &M::ToolsLoadMacroExecute, nullptr},
    {"-", "", "", "", "&Tools", MENU, nullptr, nullptr, nullptr},
    {"ToolsConfigureUserTools", "Tools", "&Configure User Tools...", "", "&Tools", MENU, wxART_EXECUTABLE_FILE,
     &M::ToolsConfigureUserToolsExecute, nullptr},
    {"ToolUserTool1", "Tools", "User Tool 1", "Ctrl+Alt+1", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<1>, &M::ToolUserToolUpdate<1>},
    {"ToolUserTool2", "Tools", "User Tool 2", "Ctrl+Alt+2", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<2>, &M::ToolUserToolUpdate<2>},
    {"ToolUserTool3", "Tools", "User Tool 3", "Ctrl+Alt+3", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<3>, &M::ToolUserToolUpdate<3>},
    {"ToolUserTool4", "Tools", "User Tool 4", "Ctrl+Alt+4", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<4>, &M::ToolUserToolUpdate<4>},
    {"ToolUserTool5", "Tools", "User Tool 5", "Ctrl+Alt+5", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<5>, &M::ToolUserToolUpdate<5>},
    {"ToolUserTool6", "Tools", "User Tool 6", "Ctrl+Alt+6", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<6>, &M::ToolUserToolUpdate<6>},
    {"ToolUserTool7", "Tools", "User Tool 7", "Ctrl+Alt+7", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<7>, &M::ToolUserToolUpdate<7>},
    {"ToolUserTool8", "Tools", "User Tool 8", "Ctrl+Alt+8", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<8>, &M::ToolUserToolUpdate<8>},
    {"ToolUserTool9", "Tools", "User Tool 9", "Ctrl+Alt+9", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<9>, &M::ToolUserToolUpdate<9>},
    {"ToolUserTool10", "Tools", "User Tool 10", "Ctrl+Alt+0", "&Tools", MENU, wxART_EXECUTABLE_FILE, &M::ToolUserToolExecute<10>, &M::ToolUserToolUpdate<10>},
    {"-", "", "", "", "&Tools", MENU, nullptr, nullptr, nullptr},
    {"ToolsPluginsMenu", "Plugins", "&Plugins", "", "&Tools", TActionPlace::MenuSubmenu, nullptr, nullptr,
     &M::ToolsPluginsMenuUpdate},
    {"ToolsLoadedPlugins", "Plugins", "Loaded Plugins", "", "&Tools", MENU, nullptr, &M::ToolsLoadedPluginsExecute, nullptr},
    {"ViewToolWindowsMenu", "View", "Tool &Windows", "", "&View", TActionPlace::MenuSubmenu, nullptr, nullptr, nullptr},
    {"DockDrawerLeftDockDrawer", "View", "&Left Dock Drawer", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::DockDrawerExecute<0>, &M::DockDrawerUpdate<0>},
    {"DockDrawerRightDockDrawer", "View", "&Right Dock Drawer", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::DockDrawerExecute<1>, &M::DockDrawerUpdate<1>},
    {"DockDrawerBottomDockDrawer", "View", "&Bottom Dock Drawer", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::DockDrawerExecute<2>, &M::DockDrawerUpdate<2>},
    {"ViewFileCommandsToolbar", "View", "&File Commands", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToolbarExecute<0>, &M::ViewToolbarUpdate<0>},
    {"ViewEditCommandsToolbar", "View", "&Edit Commands", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToolbarExecute<1>, &M::ViewToolbarUpdate<1>},
    {"ViewSearchCommandsToolbar", "View", "&Search Commands", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToolbarExecute<2>, &M::ViewToolbarUpdate<2>},
    {"ViewToolCommandsToolbar", "View", "&Tool Commands", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToolbarExecute<3>, &M::ViewToolbarUpdate<3>},
    {"ViewDebuggerCommandsToolbar", "View", "&Debugger Commands", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToolbarExecute<5>, &M::ViewToolbarUpdate<5>},
    {"ToolbarsSubMenuItem", "View", "&Toolbars", "", "&View", TActionPlace::MenuSubmenu, nullptr, nullptr, nullptr},
    {"ViewToolbarCustomizer", "View", "&Customize Toolbars...", "", "&View", MENU, nullptr,
     &M::ViewToolbarCustomizerExecute, nullptr},
    {"HelpInkoraHelp", "Help", "Inkora (LM Edition) &Help", "", "&Help", MENU, nullptr, &M::HelpInkoraHelpExecute,
     &M::HelpInkoraHelpUpdate},
    {"HelpContextHelp", "Help", "Context Help", "Ctrl+F1", "&Help", TActionPlace::None, nullptr, &M::HelpContextHelpExecute,
     nullptr},
    {"actHelpSearch", "Help", "Help Search", "", "&Help", TActionPlace::None, nullptr, &M::actHelpSearchExecute,
     &M::actHelpSearchUpdate},
    {"HelpTipOfTheDay", "Help", "&Tip of the day...", "", "&Help", MENU, nullptr, &M::HelpTipOfTheDayExecute, nullptr},
    {"-", "", "", "", "&Help", MENU, nullptr, nullptr, nullptr},
    {"HelpImportLanguageSettings", "Help", "I&mport Language Options", "", "&Help", MENU, nullptr,
     &M::HelpImportLanguageSettingsExecute, nullptr},
    {"HelpExportLanguageSettings", "Help", "E&xport Language Options", "", "&Help", MENU, nullptr,
     &M::HelpExportLanguageSettingsExecute, nullptr},
    {"-", "", "", "", "&Help", MENU, nullptr, nullptr, nullptr},
    {"ActSuggestionBox", "Help", "&Suggestion Box", "", "&Help", MENU, nullptr, &M::NotCompletedExecute, &M::DisabledUpdate},
    {"ActCheckForUpdate", "Help", "&Check for Update", "", "&Help", MENU, nullptr, &M::ActCheckForUpdateExecute, nullptr},
    {"ActSubmitBugReport", "Help", "Submit &Bug Report", "", "&Help", MENU, nullptr, &M::NotCompletedExecute, &M::DisabledUpdate},
    {"HelpManualLogging", "Help", "Program &Logging...", "", "&Help", TActionPlace::MenuCheck, nullptr,
     &M::HelpManualLoggingExecute, &M::HelpManualLoggingUpdate},
    {"actAbortError", "Help", "Abort Error", "", "&Help", MENU, nullptr, &M::actAbortErrorExecute,
     &M::actAbortErrorUpdate},
    {"-", "", "", "", "&Help", MENU, nullptr, nullptr, nullptr},
    {"HelpAboutInkoraLM", "Help", "&About Inkora (LM Edition)", "", "&Help", MENU, nullptr, &M::HelpAboutInkoraLMExecute,
     nullptr},
};

// The tool-window commands: caption, window, page of the lint panel (-1 none), Lumora only.
struct TToolWindowCommand {
    const char* Name;
    const char* Caption;
    const char* Window;
    int LintPage;
    bool LumoraOnly;
};
const TToolWindowCommand TOOL_WINDOW_COMMANDS[] = {
    {"ToolWindowSearchResults", "&Search Results", "frmSearchResults", -1, false},
    {"ToolWindowClipsCollection", "&Clips Collection", "frmClips", -1, false},
    {"ToolWindowGlobalBookmarks", "Global &Bookmark Manager", "frmGlobalBookmarks", -1, false},
    {"ToolWindowMessages", "&Program Messages", "frmInkoraMessages", -1, false},
    {"ToolWindowQuickJumps", "&Quick Jumps", "frmHWE", 2, true},
    {"ToolWindowToDoItems", "&To Do Items", "frmHWE", 1, true},
    {"ToolWindowHWE", "&Hints, Warnings && Errors", "frmHWE", 0, true},
    {"ToolWindowLibraryImports", "&Library Imports", "frmHWE", 3, true},
};

// The update glyphs: a round badge with a down arrow (found), a tick
// (completed) or a cross (failed), drawn here so that every theme shows them.
enum class TUpdateGlyph { Found, Completed, Failed };

wxBitmap updateGlyphBitmap(TUpdateGlyph glyph, const wxColour& background) {
    const int side = 16;
    wxBitmap bitmap(side, side, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return bitmap;
    wxColour fill = glyph == TUpdateGlyph::Found ? wxColour(30, 110, 220)
                    : glyph == TUpdateGlyph::Completed ? wxColour(30, 150, 60)
                                                       : wxColour(200, 40, 40);
    gc->SetBrush(wxBrush(fill));
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->DrawEllipse(0.5, 0.5, side - 1, side - 1);
    gc->SetPen(wxPen(*wxWHITE, 2));
    wxGraphicsPath path = gc->CreatePath();
    switch (glyph) {
        case TUpdateGlyph::Found:
            path.MoveToPoint(8, 3.5);
            path.AddLineToPoint(8, 11.5);
            path.MoveToPoint(4.5, 8);
            path.AddLineToPoint(8, 11.5);
            path.AddLineToPoint(11.5, 8);
            break;
        case TUpdateGlyph::Completed:
            path.MoveToPoint(4, 8.5);
            path.AddLineToPoint(7, 11.5);
            path.AddLineToPoint(12, 5);
            break;
        case TUpdateGlyph::Failed:
            path.MoveToPoint(5, 5);
            path.AddLineToPoint(11, 11);
            path.MoveToPoint(11, 5);
            path.AddLineToPoint(5, 11);
            break;
    }
    gc->StrokePath(path);
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

std::string updateHint(size_t count) {
    return std::to_string(count) + " Updated File" + (count > 1 ? "s" : "") + " available";
}

}  // namespace

// What the window keeps for these commands.
struct TEditorTools {
    kw::THTTPUpdate2 Updater;
    TPluginManager Plugins;
    struct TPluginItem {
        int Id = 0;
        std::string Caption;
        std::string Hint;
        std::string ActionName;
        TPluginCommandKind Kind = TPluginCommandKind::Plain;
        kw::TShortCut ShortCut = 0;
        wxMenu* Menu = nullptr;  // where its menu item is
        bool TextTransform = false;  // a transform of the text-transform sub-menu
    };
    std::vector<TPluginItem> PluginItems;
    // The plug-in commands in the key bindings, while they are there.
    std::vector<std::unique_ptr<kw::TBindableAction>> PluginBindings;
    kw::TkwActionKeyBindings* Bindings = nullptr;
    wxBitmapButton* UpdateGlyph = nullptr;
    void (TfrmInkoraMain::*GlyphClick)() = nullptr;
    TMacroRecorder Macros;
    wxStyledTextCtrl* RecordingOn = nullptr;
    bool TextPending = false;
    bool LoggingChecked = false;
    wxAuiToolBar* HelpSearchToolbar = nullptr;
    wxTextCtrl* edtHelpSearch = nullptr;
};

void TfrmInkoraMain::TEditorToolsDeleter::operator()(TEditorTools* tools) const { delete tools; }

void TfrmInkoraMain::AddToolsActions() {
    m_tools.reset(new TEditorTools);
    AddSpellActions();
    ActionList1->Add(TOOLS_ACTIONS);
}

TEditorTools& TfrmInkoraMain::EditorTools() { return *m_tools; }

// --- set-up and closing ------------------------------------------------------------------------

void TfrmInkoraMain::SetupToolsAndPlugins() {
    // "&Add" of the options' Custom Highlighters page asks through this dialog.
    SetCustomHighlighterPicker([](wxWindow* parent, const std::vector<std::string>& used, std::string& name,
                                  std::string& file) {
        TfrmCustomHighlighter dialog(parent);
        dialog.FillHighlighterFiles(used);
        if (dialog.ShowModal() != wxID_OK) return false;
        name = dialog.GetHighlighterName();
        file = dialog.GetHighlighterFile();
        return true;
    });
    SetupSpellChecking();
    LoadUserTools(UserTools());
    UpdateUserToolActions();
    BuildToolWindowsMenu();
    CreateHelpSearchToolbar();
    CreateUpdateGlyph();

    kw::THTTPUpdate2& updater = m_tools->Updater;
    updater.Version = kw::GetFixedVersionText(kw::icVersion);
    updater.ProgramID = PRODUCT_ID;
    updater.LocalConfigFilePath = GetDataFolder();
    updater.LocalConfigFileName = DataFileName(DataFile::WebUpdate2);
    updater.SetVaultFolder(GetDataFolder() + "Vault");
    updater.UpdateLocation = kw::IniReadString(GetDataFolder() + DataFileName(DataFile::WebUpdate2), "config",
                                               UPDATE_LOCATION_KEY, "");
    updater.CheckPeriod = kw::TUpdateCheckPeriod(int(m_dataModule.GenOptions.AutoUpdateCheckPeriod));
    updater.Synchronizer().OnWakeMainThread = [this] {
        CallAfter([this] { m_tools->Updater.Synchronizer().CheckSynchronize(); });
    };
    updater.OnNewVersionFound = [this](bool forced, const std::vector<std::string>& newFiles,
                                       const std::vector<std::string>& vaultFiles) {
        HTTPUpdate21NewVersionFound(forced, newFiles.size() + vaultFiles.size());
    };
    updater.OnNoNewVersionFound = [this](bool forced) {
        if (forced) MessageDlg("No update was found", mtInformation, mbOK);
    };
    updater.OnUpdateCompleted = [this](bool forced) {
        if (forced) {
            UpdateCompletedClick();
        } else {
            ShowUpdateGlyph(int(TUpdateGlyph::Completed), "Update Successful", &TfrmInkoraMain::UpdateCompletedClick);
        }
    };
    updater.OnUpdateFailed = [this](bool forced) {
        if (forced) {
            UpdateFailedClick();
        } else {
            ShowUpdateGlyph(int(TUpdateGlyph::Failed), "Update Failed", &TfrmInkoraMain::UpdateFailedClick);
        }
    };

    LoadPlugins(kw::GetAppPath() + "Plugins");
    // Reports that the last runs left, once the window is up.
    CallAfter([this] {
        if (!FClosing) ShowCrashReports();
    });
}

void TfrmInkoraMain::ShowCrashReports() {
    const std::vector<std::string> reports = TakeNewCrashReports(GetDataFolder() + "Graveyard");
    if (!reports.empty()) MessageDlg(CrashReportMessage(reports), mtInformation, mbOK);
}

void TfrmInkoraMain::actAbortErrorExecute() { throw std::runtime_error("Abort Error"); }

void TfrmInkoraMain::actAbortErrorUpdate(TAction& action) {
    action.Visible = FDebugErrors;
    action.Enabled = FDebugErrors;
}

void TfrmInkoraMain::LoadPlugins(const std::string& folder) {
    TPluginManager& manager = m_tools->Plugins;
    manager.LoadPlugins(folder);
    for (const auto& plugin : manager.Plugins())
        for (const InkoraPluginCommand& command : plugin->Commands) RegisterPluginCommand(command);
    manager.SendMessage(INKORA_PLUGIN_MESSAGE_LOADED, GetDataFolder() + "Plugins");
}

void TfrmInkoraMain::CloseToolsAndPlugins() {
    SetCustomHighlighterPicker(nullptr);
    if (!m_tools) return;
    m_tools->Plugins.SendMessage(INKORA_PLUGIN_MESSAGE_CLOSING, GetDataFolder() + "Plugins");
    RemovePluginMenuItems();
}

void TfrmInkoraMain::IdleUpdateCheck() {
    if (!m_tools || !m_dataModule.GenOptions.AutoUpdateNotify || m_tools->Updater.UpdateLocation.empty()) return;
    m_tools->Updater.CheckForUpdate(false);
}

// --- user tools --------------------------------------------------------------------------------

void TfrmInkoraMain::ResetUserToolActions() {
    for (int n = 1; n <= MAX_USER_TOOLS; ++n) {
        TAction* action = ActionList1->Find("ToolUserTool" + std::to_string(n));
        if (action == nullptr) continue;
        action->Caption = "User Tool " + std::to_string(n);
        action->Visible = false;
    }
}

void TfrmInkoraMain::UpdateUserToolActions() {
    ResetUserToolActions();
    // The Tools menu offers the first ten tools of a longer list.
    const TToolsCollection& tools = UserTools();
    for (int i = 0; i < tools.Count() && i < MAX_USER_TOOLS; ++i) {
        TAction* action = ActionList1->Find("ToolUserTool" + std::to_string(i + 1));
        if (action == nullptr) continue;
        action->Caption = tools.GetItem(i).ToolTitle;
        action->Visible = true;
        action->Enabled = true;
    }
    bool suspended = ActionList1->Suspended;
    ActionList1->Suspended = false;
    ActionList1->UpdateAll();
    ActionList1->Suspended = suspended;
}

void TfrmInkoraMain::UserToolState(int tag, TAction& action) {
    action.Visible = tag <= UserTools().Count();
    action.Enabled = action.Visible;
}

void TfrmInkoraMain::UserToolExecute(int tag) {
    if (tag < 1 || tag > UserTools().Count()) return;
    TInkoraEditorCollectionItem* active = GetActiveDocument();
    std::vector<std::string> open;
    for (int i = 0; i < FDocuments->Count(); ++i) open.push_back(FDocuments->GetItem(i)->FileName);
    TUserToolHost host;
    host.SelectFiles = [this](const std::string& caption, const std::vector<std::string>& documents,
                              const std::string& preselected, std::string& first, std::string& second) {
        TfrmPluginFileSelection dialog(this);
        dialog.SetTitle(ToWx(caption));
        int index = 0;
        for (size_t i = 0; i < documents.size(); ++i)
            if (documents[i] == preselected) index = int(i);
        dialog.SetFiles(true, documents, index);
        if (dialog.ShowModal() != wxID_OK) return false;
        int a = dialog.GetFirstFileIndex(), b = dialog.GetSecondFileIndex();
        if (a < 0 || b < 0) return false;
        first = documents[size_t(a)];
        second = documents[size_t(b)];
        return true;
    };
    host.SaveDocument = [this](const std::string& fileName) {
        int index = FindDocument(fileName);
        if (index >= 0) SaveDocument(false, index, false, false);
    };
    host.ShowError = [this](const std::string& message) { MessageDlg(message, mtInformation, mbOK); };
    StoreEditorState();
    ExecuteUserTool(UserTools().GetItem(tag - 1), active != nullptr ? active->FileName : std::string(), open, host);
}

void TfrmInkoraMain::ToolsConfigureUserToolsExecute() {
    {
        TfrmUserTools dialog(this, UserTools());
        dialog.ShowModal();
    }
    UpdateUserToolActions();
}

// --- plug-in commands -------------------------------------------------------------------------

void TfrmInkoraMain::RegisterPluginCommand(const InkoraPluginCommand& command) {
    TEditorTools::TPluginItem item;
    item.Caption = command.caption;
    item.Hint = command.hint != nullptr ? command.hint : "";
    item.Kind = PluginCommandKind(command.data);
    item.ActionName = PluginActionName(item.Caption, item.Kind);
    item.ShortCut = command.shortcut != nullptr ? kw::TextToShortCut(command.shortcut) : 0;
    item.Id = wxWindow::NewControlId();
    TAction* pluginsMenu = ActionList1->Find("ToolsPluginsMenu");
    TAction* toolWindows = ActionList1->Find("ViewToolWindowsMenu");
    TAction* transforms = ActionList1->Find("FormatTextTransformsMenu");
    wxMenu* menu = pluginsMenu != nullptr ? pluginsMenu->Submenu : nullptr;
    if (item.Kind == TPluginCommandKind::ToolWindow && !PluginDataHas(command.data, "dialog") && toolWindows)
        menu = toolWindows->Submenu;
    if (item.Kind == TPluginCommandKind::Transform && transforms != nullptr) {
        // With "text" the text-transform sub-menu, else the end of the Format menu.
        item.TextTransform = PluginDataHas(command.data, "text");
        menu = item.TextTransform ? transforms->Submenu : transforms->ParentMenu;
    }
    if (menu == nullptr) return;
    item.Menu = menu;
    wxString label = ToWx(item.Caption);
    std::string accel = kw::ShortCutToAccelText(item.ShortCut);
    if (!accel.empty()) label += "\t" + ToWx(accel);
    menu->Append(item.Id, label, ToWx(item.Hint));
    Bind(wxEVT_MENU, [this, caption = item.Caption](wxCommandEvent&) { RunPluginCommand(caption); }, item.Id);
    Bind(wxEVT_UPDATE_UI, [this, kind = item.Kind](wxUpdateUIEvent& event) { event.Enable(PluginCommandEnabled(kind)); },
         item.Id);
    m_tools->PluginItems.push_back(item);
    BindPluginCommand(item.Id);
}

namespace {

// A plug-in command as an action of the key bindings: a new shortcut goes
// into its menu item's label, where the toolkit takes it as the item's key.
class TPluginBinding : public kw::TBindableAction {
public:
    TPluginBinding(TEditorTools& tools, int id) : m_tools(tools), m_id(id) {}
    std::string Name() const override { return Item().ActionName; }
    std::string Caption() const override { return Item().Caption; }
    std::string Category() const override { return "Plugins"; }
    std::string Hint() const override { return Item().Hint; }
    kw::TShortCut ShortCut() const override { return Item().ShortCut; }
    void SetShortCut(kw::TShortCut shortCut) override {
        TEditorTools::TPluginItem& item = Item();
        item.ShortCut = shortCut;
        wxMenuItem* menuItem = item.Menu != nullptr ? item.Menu->FindChildItem(item.Id) : nullptr;
        if (menuItem == nullptr) throw kw::EListError("The plug-in command " + item.Caption + " is gone");
        wxString label = ToWx(item.Caption);
        std::string accel = kw::ShortCutToAccelText(shortCut);
        if (!accel.empty()) label += "\t" + ToWx(accel);
        menuItem->SetItemLabel(label);
    }

private:
    TEditorTools::TPluginItem& Item() const {
        for (auto& item : m_tools.PluginItems)
            if (item.Id == m_id) return item;
        throw kw::EListError("The plug-in command is gone");
    }
    TEditorTools& m_tools;
    int m_id;
};

}  // namespace

void TfrmInkoraMain::AddPluginBindings(kw::TkwActionKeyBindings& bindings) {
    // Commands registered from now on join the bindings as they come.
    m_tools->Bindings = &bindings;
    for (const auto& item : m_tools->PluginItems) BindPluginCommand(item.Id);
}

void TfrmInkoraMain::BindPluginCommand(int id) {
    if (m_tools->Bindings == nullptr) return;
    m_tools->PluginBindings.push_back(std::make_unique<TPluginBinding>(*m_tools, id));
    m_tools->Bindings->AddAction(m_tools->PluginBindings.back().get());
}

int TfrmInkoraMain::AppendPluginTransforms(wxMenu& menu, bool textMenuOnly) {
    int count = 0;
    for (const auto& item : m_tools->PluginItems) {
        if (item.Kind != TPluginCommandKind::Transform || (textMenuOnly && !item.TextTransform)) continue;
        menu.Append(item.Id, ToWx(item.Caption), ToWx(item.Hint))->Enable(PluginCommandEnabled(item.Kind));
        ++count;
    }
    return count;
}

bool TfrmInkoraMain::RunPluginMenuItem(int id) {
    for (const auto& item : m_tools->PluginItems) {
        if (item.Id != id) continue;
        const std::string caption = item.Caption;  // the list may change while it runs
        RunPluginCommand(caption);
        return true;
    }
    return false;
}

void TfrmInkoraMain::FormatTextTransformsMenuUpdate(TAction& action) {
    action.Enabled = std::any_of(m_tools->PluginItems.begin(), m_tools->PluginItems.end(),
                                 [](const TEditorTools::TPluginItem& item) { return item.TextTransform; });
}

bool TfrmInkoraMain::PluginCommandEnabled(TPluginCommandKind kind) const {
    switch (kind) {
        case TPluginCommandKind::Transform: {
            wxStyledTextCtrl* editor = FActiveEditor->Editor;
            return !editor->GetReadOnly() && editor->GetSelectionStart() != editor->GetSelectionEnd();
        }
        case TPluginCommandKind::Single: return FDocuments->Count() > 0;
        case TPluginCommandKind::Multiple: return FDocuments->Count() > 1;
        default: return true;
    }
}

void TfrmInkoraMain::RunPluginCommand(const std::string& caption) {
    const TEditorTools::TPluginItem* item = nullptr;
    for (const auto& candidate : m_tools->PluginItems)
        if (candidate.Caption == caption) item = &candidate;
    if (item == nullptr || !PluginCommandEnabled(item->Kind)) return;
    TPluginCommandKind kind = item->Kind;
    if (kind != TPluginCommandKind::ToolWindow) StoreEditorState();

    // The multiple kind asks for its two documents first.
    int first = -1, second = -1;
    if (kind == TPluginCommandKind::Multiple) {
        std::vector<std::string> names;
        for (int i = 0; i < FDocuments->Count(); ++i) names.push_back(FDocuments->GetItem(i)->FileName);
        TfrmPluginFileSelection dialog(this);
        int active = 0;
        for (int i = 0; i < FDocuments->Count(); ++i)
            if (FDocuments->GetItem(i) == GetActiveDocument()) active = i;
        dialog.SetFiles(true, names, active);
        if (dialog.ShowModal() != wxID_OK) return;
        first = dialog.GetFirstFileIndex();
        second = dialog.GetSecondFileIndex();
        if (first < 0) return;
    }

    const TLoadedPlugin* plugin = nullptr;
    int index = -1;
    if (m_tools->Plugins.FindCommand(caption, &plugin, &index) == nullptr) return;
    if (kind == TPluginCommandKind::Plain) {
        plugin->Execute(index, {});
        return;
    }
    int monitor = wxDisplay::GetFromWindow(this);
    std::vector<std::string> texts = PluginParameters(monitor < 0 ? 0 : monitor, (unsigned long long)(uintptr_t)GetHandle());
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TInkoraEditorCollectionItem* active = GetActiveDocument();
    std::string activeName = active != nullptr ? kw::extractFileName(active->FileName) : std::string();
    std::string title = caption + ":" + activeName;
    switch (kind) {
        case TPluginCommandKind::Transform: texts.push_back(kw::utf8ToCp1252(FromWx(editor->GetSelectedText()))); break;
        case TPluginCommandKind::Single:
            texts.push_back(activeName);
            texts.push_back(active != nullptr ? active->GetText() : std::string());
            break;
        case TPluginCommandKind::Multiple: {
            TInkoraEditorCollectionItem* a = FDocuments->GetItem(first);
            TInkoraEditorCollectionItem* b = second >= 0 ? FDocuments->GetItem(second) : nullptr;
            texts.push_back(kw::extractFileName(a->FileName));
            texts.push_back(a->GetText());
            texts.push_back(b != nullptr ? kw::extractFileName(b->FileName) : std::string());
            texts.push_back(b != nullptr ? b->GetText() : std::string());
            title = caption + ":" + kw::extractFileName(a->FileName) + " & " + texts[4];
            break;
        }
        default: break;
    }
    TLoadedPlugin::TResult result = plugin->Execute(index, texts);
    if (kind == TPluginCommandKind::ToolWindow) return;
    if ((kind == TPluginCommandKind::SingleResult || kind == TPluginCommandKind::Transform) && result.Successful &&
        !editor->GetReadOnly()) {
        // One undo step: the selection (or nothing, at the caret) becomes the result.
        editor->BeginUndoAction();
        editor->ReplaceSelection(ToWx(kw::cp1252ToUtf8(result.OutValue)));
        editor->EndUndoAction();
    }
    if (!result.Messages.empty() && frmInkoraMessages != nullptr) {
        frmInkoraMessages->AddMessage(title, result.Messages, 0);
        DockHandler().SetShown("frmInkoraMessages", true);
    }
}

void TfrmInkoraMain::RemovePluginMenuItems() {
    for (const auto& item : m_tools->PluginItems)
        if (item.Menu != nullptr)
            if (wxMenuItem* menuItem = item.Menu->FindChildItem(item.Id)) item.Menu->Destroy(menuItem);
    // The bindings saved from now on hold no plug-in command.
    if (m_tools->Bindings != nullptr) {
        for (const auto& binding : m_tools->PluginBindings) m_tools->Bindings->RemoveAction(binding.get());
        m_tools->Bindings->CaptureBindings();
    }
    m_tools->PluginBindings.clear();
    m_tools->PluginItems.clear();
}

void TfrmInkoraMain::ToolsPluginsMenuUpdate(TAction& action) {
    TAction* self = ActionList1->Find("ToolsPluginsMenu");
    action.Enabled = self != nullptr && self->Submenu != nullptr && self->Submenu->GetMenuItemCount() > 0;
}

void TfrmInkoraMain::ToolsLoadedPluginsExecute() {
    std::vector<TPluginInfoRow> rows;
    for (const auto& plugin : m_tools->Plugins.Plugins())
        rows.push_back({plugin->Author, plugin->PluginID, plugin->Version, plugin->Description});
    for (const TRefusedPlugin& refused : m_tools->Plugins.Refused())
        rows.push_back({"", kw::extractFileName(refused.FileName), "", "Not loaded: " + refused.Reason});
    TfrmPluginInfo dialog(this, rows);
    dialog.ShowModal();
}

// --- tool windows ------------------------------------------------------------------------------

void TfrmInkoraMain::BuildToolWindowsMenu() {
    TAction* submenu = ActionList1->Find("ViewToolWindowsMenu");
    if (submenu == nullptr || submenu->Submenu == nullptr) return;
    for (const TToolWindowCommand& command : TOOL_WINDOW_COMMANDS) {
        int id = wxWindow::NewControlId();
        submenu->Submenu->AppendCheckItem(id, command.Caption);
        Bind(wxEVT_MENU, [this, &command](wxCommandEvent&) { ToggleToolWindow(command.Window, command.LintPage); }, id);
        Bind(wxEVT_UPDATE_UI,
             [this, &command](wxUpdateUIEvent& event) {
                 bool registered = DockHandler().FindToolWindow(command.Window) != nullptr;
                 bool lumora = !command.LumoraOnly || IsLumoraDocument(GetActiveDocument());
                 // A window docked in a closed drawer waits for the drawer.
                 bool open = registered && DockHandler().IsDockSiteOpen(command.Window);
                 event.Enable(registered && lumora && open);
                 event.Check(registered && lumora && open && DockHandler().IsShown(command.Window));
             },
             id);
    }
}

void TfrmInkoraMain::ToggleToolWindow(const std::string& window, int lintPage) {
    if (DockHandler().FindToolWindow(window) == nullptr) return;
    bool show = !DockHandler().IsShown(window);
    DockHandler().SetShown(window, show);
    if (show && lintPage > 0 && LintPanel() != nullptr) LintPanel()->SelectJumpTab(lintPage - 1);
}

namespace {
const char* const DOCK_DRAWERS[] = {"pnlLeftDock", "pnlRightDock", "pnlBottomDock"};
}

void TfrmInkoraMain::ToggleDockDrawer(int drawer) {
    const std::string panel = DOCK_DRAWERS[drawer];
    if (DockHandler().IsPanelClosed(panel))
        DockHandler().OpenPanel(panel);
    else if (DockHandler().PanelHasWindows(panel))
        DockHandler().ClosePanel(panel);
}

void TfrmInkoraMain::DockDrawerState(int drawer, TAction& action) {
    const std::string panel = DOCK_DRAWERS[drawer];
    const bool closed = DockHandler().IsPanelClosed(panel);
    const bool holds = DockHandler().PanelHasWindows(panel);
    action.Enabled = closed || holds;
    action.Checked = !closed && holds;
}

// --- the help search toolbar ------------------------------------------------------------------------

void TfrmInkoraMain::CreateHelpSearchToolbar() {
    // A toolbar pane of the docking, at the top, hidden at first.
    auto* toolbar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE);
    auto* label = new wxStaticText(toolbar, wxID_ANY, "Help Search:");
    auto* edit = new wxTextCtrl(toolbar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PROCESS_ENTER);
    edit->SetName("edtHelpSearch");
    toolbar->AddControl(label);
    toolbar->AddControl(edit);
    toolbar->Realize();
    m_tools->HelpSearchToolbar = toolbar;
    m_tools->edtHelpSearch = edit;
    // Enter looks the trimmed text up; the key goes no further, also with an empty box.
    edit->Bind(wxEVT_TEXT_ENTER, [this, edit](wxCommandEvent&) { HelpSearchEntered(FromWx(edit->GetValue())); });
    AddToolbarPane(toolbar, "HelpSearchToolbar", "Help Search");
    LoadToolbarCustomizations();
}

void TfrmInkoraMain::HelpSearchEntered(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    LaunchContextHelp(kw::utf8ToCp1252(text.substr(first, text.find_last_not_of(" \t") - first + 1)));
}

void TfrmInkoraMain::actHelpSearchExecute() {}

void TfrmInkoraMain::actHelpSearchUpdate(TAction& action) {
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    const int index = document != nullptr ? m_dataModule.IndexOfHighlighter(document->Highlighter) : -1;
    action.Enabled = index >= 0 && kw::fileExists(m_dataModule.GetHelpContextFile(index));
    // The box goes with the action.
    if (m_tools->edtHelpSearch != nullptr && m_tools->edtHelpSearch->IsEnabled() != action.Enabled)
        m_tools->edtHelpSearch->Enable(action.Enabled);
}

// --- Help menu ---------------------------------------------------------------------------------

std::string TfrmInkoraMain::UserGuidePath() const {
    return kw::GetAppPath() + "help/Inkora - User Guide v3.pdf";
}

void TfrmInkoraMain::HelpInkoraHelpExecute() {
    // The desktop's default viewer; the path goes as one argument, no shell.
    int pid = 0;
    if (SpawnDetached("xdg-open", {UserGuidePath()}, "", pid) != 0)
        MessageDlg("The user guide could not be opened.", mtInformation, mbOK);
}

void TfrmInkoraMain::HelpInkoraHelpUpdate(TAction& action) { action.Enabled = kw::fileExists(UserGuidePath()); }

void TfrmInkoraMain::HelpContextHelpExecute() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    int position = editor->GetCurrentPos();
    std::string word = kw::utf8ToCp1252(
        FromWx(editor->GetTextRange(editor->WordStartPosition(position, true), editor->WordEndPosition(position, true))));
    LaunchContextHelp(word);
}

void TfrmInkoraMain::LaunchContextHelp(const std::string& word) {
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    int index = document != nullptr ? m_dataModule.IndexOfHighlighter(document->Highlighter) : -1;
    std::string program;
    std::vector<std::string> arguments;
    if (index < 0 || !ContextHelpCommand(m_dataModule.GetHelpContextFile(index), word, program, arguments)) {
        MessageDlg("There is no contextual help engine configured for this file type.", mtInformation, mbOK);
        return;
    }
    int pid = 0;
    int error = SpawnDetached(program, arguments, "", pid);
    if (error != 0) {
        std::string text;
        GetErrorString(error, text);
        MessageDlg("An error occured while trying launch the help application.\r\n\r\n" + text, mtInformation, mbOK);
    }
}

void TfrmInkoraMain::HelpManualLoggingExecute() {
    // The check mark toggles first; logging to a file stops in any case.
    m_tools->LoggingChecked = !m_tools->LoggingChecked;
    if (IsLoggingEnabled()) SetLogFile("");
    if (!m_tools->LoggingChecked) return;
    TfrmSectionLog dialog(this);
    for (const char* section : {LOG_PROJECT, LOG_MAIN_FORM, LOG_GENERAL_DATA_MODULE, LOG_LM_DEBUGGER, LOG_LM_SYNTAX,
                                LOG_DDE_MODULE})
        dialog.AddSection(section);
    if (dialog.ShowModal() != wxID_OK) return;
    SetLogSections(dialog.GetCheckedSections());
    SetLogFile(dialog.GetLogFileName());
}

void TfrmInkoraMain::HelpManualLoggingUpdate(TAction& action) { action.Checked = m_tools->LoggingChecked; }

void TfrmInkoraMain::HelpTipOfTheDayExecute() { ShowTipOfTheDay(this, true); }

void TfrmInkoraMain::NotCompletedExecute() {
    MessageDlg("This feature has not been completed yet.", mtInformation, mbOK);
}

void TfrmInkoraMain::DisabledUpdate(TAction& action) { action.Enabled = false; }

void TfrmInkoraMain::HelpAboutInkoraLMExecute() {
    TfrmAbout about(this);
    about.ShowModal();
}

void TfrmInkoraMain::HelpExportLanguageSettingsExecute() {
    TfrmExportLanguageOptions dialog(this, m_dataModule);
    dialog.ShowModal();
}

void TfrmInkoraMain::HelpImportLanguageSettingsExecute() {
    wxString home = wxGetHomeDir();
    wxString desktop = home + "/Desktop";
    wxFileDialog dialog(this, "Import Language Settings", wxDirExists(desktop) ? desktop : home, "",
                        "InkoraLM Import Settings File|*.els", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    ImportLanguageSettings(FromWx(dialog.GetPath()));
}

void TfrmInkoraMain::ImportLanguageSettings(const std::string& fileName) {
    ImportLanguagePackage(fileName, GetDataFolder());
    m_dataModule.LoadHighlighterColors();
}

// --- keyboard macros ---------------------------------------------------------------------------

namespace {

// The editing control's command that carries text in a recording.
constexpr int SCI_REPLACESEL = 2170;
const char* const MACRO_FILTER = "InkoraLM Macro Recordings (*.mmr)|*.mmr";

}  // namespace

TMacroRecorder& TfrmInkoraMain::MacroRecorder() { return m_tools->Macros; }

void TfrmInkoraMain::ToolsMacroUpdate(TAction& action) {
    TMacroState state = m_tools->Macros.State();
    const std::string name = action.Name();
    if (name == "ToolsRecordMacro") {
        action.Enabled = state == TMacroState::Stopped || state == TMacroState::Paused;
    } else if (name == "ToolsPauseMacroRecording") {
        action.Enabled = state == TMacroState::Recording;
    } else if (name == "ToolsStopMacro") {
        action.Enabled = state != TMacroState::Stopped;
    } else if (name == "ToolsPlaybackMacro") {
        action.Enabled = state == TMacroState::Stopped && m_tools->Macros.HasMacro();
    } else {
        action.Enabled = m_tools->Macros.HasMacro();
    }
}

void TfrmInkoraMain::ToolsRecordMacroExecute() {
    TMacroRecorder& macros = m_tools->Macros;
    if (macros.State() == TMacroState::Paused) {
        macros.RecordMacro();
        return;
    }
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (m_tools->RecordingOn != editor) {
        // The toolkit's event cuts the text pointer of a recorded command to
        // 32 bits: a command that inserts text takes it from the insertion
        // that follows it (the control reports the command first).
        editor->Bind(wxEVT_STC_MACRORECORD, [this](wxStyledTextEvent& event) {
            TMacroEvent recorded;
            recorded.Message = event.GetMessage();
            recorded.Parameter = int64_t(event.GetWParam());
            m_tools->Macros.AddEvent(recorded);
            m_tools->TextPending = recorded.Message == SCI_REPLACESEL;
        });
        editor->Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& event) {
            event.Skip();
            if (!m_tools->TextPending || (event.GetModificationType() & wxSTC_MOD_INSERTTEXT) == 0) return;
            m_tools->TextPending = false;
            m_tools->Macros.SetLastEventText(FromWx(event.GetText()));
        });
        m_tools->RecordingOn = editor;
    }
    macros.RecordMacro();
    editor->StartRecord();
}

void TfrmInkoraMain::ToolsPauseMacroRecordingExecute() { m_tools->Macros.Pause(); }

void TfrmInkoraMain::ToolsStopMacroExecute() {
    if (m_tools->RecordingOn != nullptr) m_tools->RecordingOn->StopRecord();
    m_tools->Macros.Stop();
}

void TfrmInkoraMain::ToolsPlaybackMacroExecute() {
    TMacroRecorder& macros = m_tools->Macros;
    if (macros.State() != TMacroState::Stopped || !macros.HasMacro()) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    struct StopAtEnd {
        TMacroRecorder& macros;
        ~StopAtEnd() { macros.Stop(); }
    } stop{macros};
    const std::vector<TMacroEvent>& events = macros.BeginPlayback();
    editor->BeginUndoAction();
    for (const TMacroEvent& event : events) {
        if (editor->GetReadOnly() && event.Message == SCI_REPLACESEL) break;
        editor->SendMsg(event.Message, wxUIntPtr(event.Parameter),
                        event.Message == SCI_REPLACESEL ? wxIntPtr(event.Text.c_str()) : 0);
    }
    editor->EndUndoAction();
}

void TfrmInkoraMain::ToolsSaveMacroExecute() {
    wxFileDialog dialog(this, "Save Macro Recording", ToWx(GetDataFolder() + "Macros"), "", MACRO_FILTER,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    m_tools->Macros.SaveToFile(MacroFileName(FromWx(dialog.GetPath())));
}

void TfrmInkoraMain::ToolsLoadMacroExecute() {
    wxFileDialog dialog(this, "Open Macro Recording", ToWx(GetDataFolder() + "Macros"), "", MACRO_FILTER,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    m_tools->Macros.LoadFromFile(FromWx(dialog.GetPath()));
}

// --- the update check --------------------------------------------------------------------------

void TfrmInkoraMain::ActCheckForUpdateExecute() {
    if (m_tools->Updater.UpdateLocation.empty()) {
        MessageDlg("No update location is configured.", mtInformation, mbOK);
        return;
    }
    m_tools->Updater.CheckForUpdate(true);
}

void TfrmInkoraMain::HTTPUpdate21NewVersionFound(bool forced, size_t count) {
    if (frmInkoraMessages != nullptr)
        frmInkoraMessages->AddMessage("Web Update", "New Updated Files Found! \r\n" + m_tools->Updater.GetUpdateDescription(), 1);
    if (forced) {
        UpdateFoundClick();
    } else if (m_dataModule.GenOptions.AutoUpdateDownload) {
        m_tools->Updater.DownloadUpdate();
    } else {
        ShowUpdateGlyph(int(TUpdateGlyph::Found), updateHint(count), &TfrmInkoraMain::UpdateFoundClick);
    }
}

void TfrmInkoraMain::CreateUpdateGlyph() {
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr) return;
    m_tools->UpdateGlyph = new wxBitmapButton(bar, wxID_ANY, updateGlyphBitmap(TUpdateGlyph::Found, bar->GetBackgroundColour()),
                                              wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT | wxBORDER_NONE);
    m_tools->UpdateGlyph->Hide();
    m_tools->UpdateGlyph->SetCursor(wxCursor(wxCURSOR_HAND));
    m_tools->UpdateGlyph->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_tools->GlyphClick != nullptr) (this->*(m_tools->GlyphClick))();
    });
    // The glyph sits at the right end of the file path's pane.
    bar->Bind(wxEVT_SIZE, [this, bar](wxSizeEvent& event) {
        event.Skip();
        PlaceUpdateGlyph();
    });
}

void TfrmInkoraMain::PlaceUpdateGlyph() {
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr || m_tools->UpdateGlyph == nullptr) return;
    wxRect field;
    if (!bar->GetFieldRect(4, field)) return;
    // As high as the pane, square: the bar is lower than a button would like to be.
    int side = field.height;
    m_tools->UpdateGlyph->SetSize(field.GetRight() - side - 2, field.y, side, side);
}

void TfrmInkoraMain::ShowUpdateGlyph(int glyph, const std::string& hint, void (TfrmInkoraMain::*click)()) {
    if (m_tools->UpdateGlyph == nullptr) return;
    m_tools->UpdateGlyph->SetBitmap(updateGlyphBitmap(TUpdateGlyph(glyph), GetStatusBar()->GetBackgroundColour()));
    m_tools->UpdateGlyph->SetToolTip(ToWx(hint));
    m_tools->GlyphClick = click;
    PlaceUpdateGlyph();
    m_tools->UpdateGlyph->Show();
}

void TfrmInkoraMain::HideUpdateGlyph() {
    if (m_tools->UpdateGlyph != nullptr) m_tools->UpdateGlyph->Hide();
}

void TfrmInkoraMain::UpdateFoundClick() {
    HideUpdateGlyph();
    if (MessageDlg(
                       "Updated files for InkoraLM have been found.  Do you wish to download and install the update(s) now?",
                       mtConfirmation, mbYesNo) == mrYes)
        m_tools->Updater.DownloadUpdate();
}

void TfrmInkoraMain::UpdateCompletedClick() {
    HideUpdateGlyph();
    // Nothing is installed over the program's files here: the checked files
    // wait in the vault for the system's package tools.
    MessageDlg(
                   "The update for InkoraLM has been downloaded and checked.  Its files are in " +
                       m_tools->Updater.VaultFolder() + "; install them with your system's package tools.",
                   mtInformation, mbOK);
}

void TfrmInkoraMain::UpdateFailedClick() {
    HideUpdateGlyph();
    MessageDlg("InkoraLM has failed to update properly.  Please run the update again later.", mtInformation,
                   mbOK);
}

#ifdef LM_TEST_HOOKS
std::string TfrmInkoraMain::ToolsAutomation(const std::string& request) {
    if (request == "toolbars") return ToolbarAutomation();
    if (request == "glyph") {
        bool shown = m_tools->UpdateGlyph != nullptr && m_tools->UpdateGlyph->IsShown();
        std::string hint = shown ? FromWx(m_tools->UpdateGlyph->GetToolTipText()) : std::string();
        wxRect place = m_tools->UpdateGlyph != nullptr ? m_tools->UpdateGlyph->GetScreenRect() : wxRect();
        return std::string("{\"shown\":") + (shown ? "true" : "false") + ",\"hint\":\"" + hint + "\",\"rect\":[" +
               std::to_string(place.x) + "," + std::to_string(place.y) + "," + std::to_string(place.width) + "," +
               std::to_string(place.height) + "]}";
    }
    if (request == "check") {
        m_tools->Updater.CheckForUpdate(false);
        return "{}";
    }
    if (request == "spell") {
        // The words the active pane underlines as misspelled, once the waiting marks are made.
        wxStyledTextCtrl* editor = FActiveEditor->Editor;
        if (FSpellAttached == editor) MarkMisspelledWords();
        std::string words;
        for (auto [from, to] : MisspelledRanges(editor)) {
            std::string word = FromWx(editor->GetTextRange(from, to));
            std::string quoted;
            for (char c : word) {
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += c;
            }
            words += (words.empty() ? "\"" : ",\"") + quoted + "\"";
        }
        return std::string("{\"active\":") + (FSpellAttached == editor ? "true" : "false") + ",\"words\":[" + words + "]}";
    }
    return "{\"error\":\"unknown tools request\"}";
}
#endif

}  // namespace inkora
