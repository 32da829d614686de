// The main window's toolbars: toolbar panes of the docking in the top dock
// below the menu bar (the toolkit gives a frame only one native toolbar),
// their View toggles and the Toolbars menu, the customizer's buttons and
// order per toolbar, and the toolbars' places kept in the window-settings
// file between runs.
#include "dialogs/SmallDialogs_wx.h"
#include "kw/kwIniFile.h"
#include "kw/kwStrings.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/ToolbarOrder.h"

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/menu.h>

#include <algorithm>

namespace inkora {

namespace {

// The toolbars of action buttons, in the window's order; the Help Search
// toolbar (a box, no buttons) follows them. The View toggles name them by
// their place here. At first they stand in two rows, so that the window's
// usual width shows them all.
struct TToolbarDef {
    const char* Name;
    const char* Caption;
    bool ShownAtFirst;
    int Row;
    bool Labels;  // the buttons show their captions beside the glyphs
    std::vector<std::string> Buttons;
};
const TToolbarDef TOOLBARS[] = {
    {"FileToolbar", "File Commands", true, 0, false,
     {"FileNew", "FileOpen", "actReopenFile", "FileSave", "FileSaveAll", "FileClose", "FilePrint"}},
    {"EditToolbar", "Edit Toolbar", true, 0, false, {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste"}},
    {"SearchToolbar", "Search Toolbar", true, 0, false,
     {"SearchFind", "SearchReplace", "SearchFindNext", "SearchFindPrevious", "SearchFindInFiles", "SearchStopFIF"}},
    {"ToolToolbar", "Tools Toolbar", true, 0, false,
     {"EditEditorOptions", "ToolsConfigureUserTools", "ToolsRecordMacro", "ToolsStopMacro", "ToolsPlaybackMacro",
      "ToolsSpellCheckActive"}},
    {"JumpHistoryToolbar", "Jump History", true, 1, false, {"SearchBackJump", "SearchForwardJump"}},
    {"DebuggerToolbar", "LM Debugger", true, 1, false,
     {"DebuggerActivate", "DebuggerRun", "DebuggerBreak", "DebuggerReset", "DebuggerStepLine", "DebuggerStepOverLine",
      "DebuggerRunToLine", "DebuggerToggleBreakpoint", "DebuggerEvaluateModify"}},
    {"UserToolbar", "User", false, 1, true,
     {"ToolUserTool1", "ToolUserTool2", "ToolUserTool3", "ToolUserTool4", "ToolUserTool5", "ToolUserTool6",
      "ToolUserTool7", "ToolUserTool8", "ToolUserTool9", "ToolUserTool10"}},
};

// The places of the toolbars: section "MainForm:" and the toolbar's name.
std::string positionSection(const std::string& toolbar) { return "MainForm:" + toolbar; }
constexpr int MAX_DOCK_ROW = 15;
constexpr int MAX_DOCK_POS = 5000;
constexpr int MAX_FLOAT_OFFSET = 20000;

// Where the customizer keeps a toolbar's buttons taken off; the order is beside it (ToolbarOrder.h).
std::string customizationSection(const std::string& toolbar) { return "Toolbar:" + toolbar; }
constexpr const char* HIDDEN_BUTTONS = "HiddenButtons";

// The row of the Help Search toolbar, after the others of that row.
constexpr int HELP_SEARCH_ROW = 1;

wxAuiPaneInfo toolbarPaneInfo(const std::string& name, const std::string& caption, int row, int position) {
    return wxAuiPaneInfo()
        .Name(ToWx(name))
        .Caption(ToWx(caption))
        .ToolbarPane()
        .Top()
        .Row(row)
        .Position(position)
        .LeftDockable(false)
        .RightDockable(false)
        .BottomDockable(false);
}

}  // namespace

void TfrmInkoraMain::CreateToolbars() {
    for (const TToolbarDef& row : TOOLBARS) {
        long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_PLAIN_BACKGROUND;
        if (row.Labels) style |= wxAUI_TB_TEXT | wxAUI_TB_HORZ_LAYOUT;
        auto* bar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
        bar->SetName(row.Name);
        ActionList1->AddToolbar(bar, row.Name, row.Caption, row.Buttons);
        DockHandler().Manager().AddPane(
            bar, toolbarPaneInfo(row.Name, row.Caption, row.Row, int(m_toolbarPanes.size())).Show(row.ShownAtFirst));
        m_toolbarPanes.emplace_back(row.Name, row.Caption);
        // A right click on a toolbar offers the Toolbars menu.
        bar->Bind(wxEVT_AUITOOLBAR_RIGHT_CLICK, [this, bar](wxAuiToolBarEvent&) {
            wxMenu menu;
            BuildToolbarsMenu(menu);
            bar->PopupMenu(&menu);
        });
    }
    DockHandler().Manager().Update();

    // The Toolbars menu is made again whenever it opens; below its toolbars the customizer.
    if (TAction* submenu = ActionList1->Find("ToolbarsSubMenuItem"); submenu != nullptr && submenu->Submenu != nullptr) {
        ToolbarSeperatorItem = submenu->Submenu->AppendSeparator();
        if (TAction* customizer = ActionList1->Find("ViewToolbarCustomizer"))
            submenu->Submenu->Append(customizer->Id, ToWx(customizer->Def->Caption));
    }
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        event.Skip();
        TAction* submenu = ActionList1->Find("ToolbarsSubMenuItem");
        if (submenu != nullptr && event.GetMenu() == submenu->Submenu) BuildToolbarsMenu();
    });
}

void TfrmInkoraMain::AddToolbarPane(wxAuiToolBar* bar, const std::string& name, const std::string& caption) {
    DockHandler().Manager().AddPane(bar, toolbarPaneInfo(name, caption, HELP_SEARCH_ROW, int(m_toolbarPanes.size())).Hide());
    DockHandler().Manager().Update();
    m_toolbarPanes.emplace_back(name, caption);
}

wxAuiToolBar* TfrmInkoraMain::Toolbar(const std::string& name) {
    wxAuiPaneInfo& pane = DockHandler().Manager().GetPane(ToWx(name));
    return pane.IsOk() ? dynamic_cast<wxAuiToolBar*>(pane.window) : nullptr;
}

bool TfrmInkoraMain::IsToolbarShown(const std::string& name) {
    const wxAuiPaneInfo& pane = DockHandler().Manager().GetPane(ToWx(name));
    return pane.IsOk() && pane.IsShown();
}

void TfrmInkoraMain::SetToolbarShown(const std::string& name, bool shown) {
    wxAuiPaneInfo& pane = DockHandler().Manager().GetPane(ToWx(name));
    if (!pane.IsOk() || pane.IsShown() == shown) return;
    // Shown again in its row, it comes after the toolbars that precede it in the window's list.
    if (shown && pane.IsDocked()) {
        int position = 0;
        for (const auto& [other, caption] : m_toolbarPanes) {
            if (other == name) break;
            const wxAuiPaneInfo& before = DockHandler().Manager().GetPane(ToWx(other));
            if (before.IsOk() && before.IsShown() && before.IsDocked() && before.dock_row == pane.dock_row)
                position = std::max(position, before.dock_pos + 1);
        }
        pane.Position(position);
    }
    pane.Show(shown);
    DockHandler().Manager().Update();
}

void TfrmInkoraMain::ViewToolbarToggle(int toolbar) {
    const std::string name = TOOLBARS[toolbar].Name;
    SetToolbarShown(name, !IsToolbarShown(name));
}

void TfrmInkoraMain::ViewToolbarState(int toolbar, TAction& action) { action.Checked = IsToolbarShown(TOOLBARS[toolbar].Name); }

std::vector<std::pair<std::string, bool>> TfrmInkoraMain::ToolbarStates() {
    std::vector<std::pair<std::string, bool>> states;
    for (const auto& [name, caption] : m_toolbarPanes) states.emplace_back(caption, IsToolbarShown(name));
    return states;
}

void TfrmInkoraMain::ToggleToolbar(const std::string& caption) {
    // The first toolbar whose caption matches without regard to case.
    for (const auto& [name, ownCaption] : m_toolbarPanes) {
        if (!kw::sameTextIgnoreCase(ownCaption, caption)) continue;
        SetToolbarShown(name, !IsToolbarShown(name));
        BuildToolbarsMenu();
        return;
    }
}

void TfrmInkoraMain::BuildToolbarsMenu() {
    TAction* submenu = ActionList1->Find("ToolbarsSubMenuItem");
    if (submenu != nullptr && submenu->Submenu != nullptr) BuildToolbarsMenu(*submenu->Submenu);
}

void TfrmInkoraMain::BuildToolbarsMenu(wxMenu& menu) {
    // The items above the last two (the separator and the customizer) are the last toolbars listed.
    while (menu.GetMenuItemCount() > 2) menu.Destroy(menu.FindItemByPosition(0));
    wxMenuItem* separator = nullptr;
    for (wxMenuItem* item : menu.GetMenuItems())
        if (item->IsSeparator()) separator = item;
    if (separator == nullptr) separator = menu.PrependSeparator();
    if (TAction* customizer = ActionList1->Find("ViewToolbarCustomizer"); customizer != nullptr && menu.FindItem(customizer->Id) == nullptr)
        menu.Append(customizer->Id, ToWx(customizer->Def->Caption));
    while (m_toolbarMenuIds.size() < m_toolbarPanes.size()) {
        const int id = wxWindow::NewControlId();
        m_toolbarMenuIds.push_back(id);
        // ToolbarMenuItemClick: the toolbar of the item's caption.
        Bind(wxEVT_MENU, [this, id](wxCommandEvent& event) {
            auto* menu = dynamic_cast<wxMenu*>(event.GetEventObject());
            wxMenuItem* item = menu != nullptr ? menu->FindItem(id) : nullptr;
            if (item == nullptr) {
                TAction* submenu = ActionList1->Find("ToolbarsSubMenuItem");
                item = submenu != nullptr && submenu->Submenu != nullptr ? submenu->Submenu->FindItem(id) : nullptr;
            }
            if (item != nullptr) ToggleToolbar(FromWx(item->GetItemLabelText()));
        }, id);
    }
    size_t position = 0;
    for (const auto& [caption, shown] : ToolbarStates()) {
        menu.InsertCheckItem(position, m_toolbarMenuIds[position], ToWx(caption))->Check(shown);
        ++position;
    }
}

// --- the customizer -----------------------------------------------------------------------------

void TfrmInkoraMain::LoadToolbarCustomizations() {
    const std::string file = DataFilePath(DataFile::VisParm);
    for (const auto& toolbar : ActionList1->Toolbars()) {
        // The program's own order is the table's.
        std::vector<std::string> names;
        for (TAction* action : toolbar->Actions()) names.push_back(action->Name());
        std::vector<TAction*> order;
        for (const std::string& name : ReadToolbarOrder(file, toolbar->Name(), names))
            order.push_back(ActionList1->Find(name));
        toolbar->SetToolOrder(order);
        kw::TStringList hidden;
        hidden.SetCommaText(kw::IniReadString(file, customizationSection(toolbar->Name()), HIDDEN_BUTTONS, ""));
        for (TAction* action : toolbar->Actions()) toolbar->SetToolShown(*action, hidden.IndexOf(action->Name()) < 0);
    }
}

void TfrmInkoraMain::ViewToolbarCustomizerExecute() {
    TfrmToolbarCustomizer dialog(this);
    std::vector<std::vector<TAction*>> buttons;
    for (const auto& toolbar : ActionList1->Toolbars()) {
        buttons.push_back(toolbar->Actions());
        dialog.AddToolbar(toolbar->Caption());
        for (TAction* action : buttons.back()) dialog.AddButton(TActionToolbar::ButtonLabel(*action), toolbar->IsToolShown(*action));
    }
    dialog.SelectToolbar(0);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string file = DataFilePath(DataFile::VisParm);
    unsigned index = 0;
    for (const auto& toolbar : ActionList1->Toolbars()) {
        std::vector<TAction*> order;
        std::vector<std::string> names;
        kw::TStringList hidden;
        for (unsigned row = 0; row < buttons[index].size(); ++row) {
            TAction* action = buttons[index][dialog.ButtonAt(index, row)];
            order.push_back(action);
            names.push_back(action->Name());
            if (!dialog.IsButtonShown(index, row)) hidden.Add(action->Name());
        }
        toolbar->SetToolOrder(order);
        for (TAction* action : order) toolbar->SetToolShown(*action, hidden.IndexOf(action->Name()) < 0);
        kw::IniWriteString(file, customizationSection(toolbar->Name()), HIDDEN_BUTTONS, hidden.CommaText());
        WriteToolbarOrder(file, toolbar->Name(), names);
        ++index;
    }
}

// --- places between runs ------------------------------------------------------------------------

void TfrmInkoraMain::RestoreToolbarLayout() {
    const std::string file = DataFilePath(DataFile::VisParm);
    wxAuiManager& manager = DockHandler().Manager();
    for (const auto& [name, caption] : m_toolbarPanes) {
        wxAuiPaneInfo& pane = manager.GetPane(ToWx(name));
        const std::string section = positionSection(name);
        if (!pane.IsOk() || !kw::IniSectionExists(file, section)) continue;
        pane.Show(kw::IniReadBool(file, section, "Visible", pane.IsShown()));
        // Whatever the file says, the toolbar lands in the top dock or on the screen's reach.
        const int row = std::clamp(kw::IniReadInteger(file, section, "DockRow", pane.dock_row), 0, MAX_DOCK_ROW);
        const int position = std::clamp(kw::IniReadInteger(file, section, "DockPos", pane.dock_pos), 0, MAX_DOCK_POS);
        pane.Dock().Top().Row(row).Position(position);
        if (kw::IniReadBool(file, section, "Floating", false)) {
            const int left = std::clamp(kw::IniReadInteger(file, section, "FloatLeft", 0), -MAX_FLOAT_OFFSET, MAX_FLOAT_OFFSET);
            const int top = std::clamp(kw::IniReadInteger(file, section, "FloatTop", 0), -MAX_FLOAT_OFFSET, MAX_FLOAT_OFFSET);
            pane.Float().FloatingPosition(left, top);
        }
    }
    // A toolbar whose buttons are all taken off does not show.
    for (const auto& toolbar : ActionList1->Toolbars())
        if (!toolbar->HasItems()) manager.GetPane(toolbar->Bar()).Hide();
    manager.Update();
}

void TfrmInkoraMain::SaveToolbarPositions() {
    const std::string file = DataFilePath(DataFile::VisParm);
    wxAuiManager& manager = DockHandler().Manager();
    for (const auto& [name, caption] : m_toolbarPanes) {
        const wxAuiPaneInfo& pane = manager.GetPane(ToWx(name));
        if (!pane.IsOk()) continue;
        const std::string section = positionSection(name);
        kw::IniWriteBool(file, section, "Visible", pane.IsShown());
        kw::IniWriteBool(file, section, "Floating", pane.IsFloating());
        kw::IniWriteInteger(file, section, "DockRow", pane.dock_row);
        kw::IniWriteInteger(file, section, "DockPos", pane.dock_pos);
        const wxPoint floating = pane.frame != nullptr ? pane.frame->GetPosition() : pane.floating_pos;
        kw::IniWriteInteger(file, section, "FloatLeft", floating.x);
        kw::IniWriteInteger(file, section, "FloatTop", floating.y);
    }
}

void TfrmInkoraMain::ApplyToolbarSettings() {
    const TGenOptions& options = m_dataModule.GenOptions;
    for (const auto& toolbar : ActionList1->Toolbars()) toolbar->SetGlyphSize(options.LargeToolbarIcons ? 24 : 16);
    wxAuiManager& manager = DockHandler().Manager();
    for (const auto& [name, caption] : m_toolbarPanes) {
        wxAuiPaneInfo& pane = manager.GetPane(ToWx(name));
        if (!pane.IsOk()) continue;
        pane.Floatable(options.AllowFloatingToolbars);
        // Locked against floating: a floating toolbar goes back to the top dock, at its left.
        if (!options.AllowFloatingToolbars && pane.IsFloating()) pane.Dock().Top().Row(0).Position(0);
        if (wxAuiToolBar* bar = Toolbar(name)) pane.BestSize(bar->GetBestSize());
    }
    manager.Update();
}

#ifdef LM_TEST_HOOKS
std::string TfrmInkoraMain::ToolbarAutomation() {
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    auto rect = [](const wxRect& r) {
        return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height) + "]";
    };
    std::string out = "[";
    for (const auto& [name, caption] : m_toolbarPanes) {
        const wxAuiPaneInfo& pane = DockHandler().Manager().GetPane(ToWx(name));
        out += std::string(out.size() > 1 ? "," : "") + "{\"name\":" + quoted(name) + ",\"caption\":" + quoted(caption) +
               ",\"shown\":" + (pane.IsShown() ? "true" : "false") + ",\"floating\":" +
               (pane.IsFloating() ? "true" : "false") + ",\"row\":" + std::to_string(pane.dock_row) +
               ",\"rect\":" + rect(pane.window->GetScreenRect()) + ",\"buttons\":[";
        if (TActionToolbar* toolbar = ActionList1->Toolbar(name)) {
            bool first = true;
            for (TAction* action : toolbar->Actions()) {
                const int id = toolbar->ToolId(*action);
                if (toolbar->Bar()->GetToolIndex(id) == wxNOT_FOUND) continue;
                wxRect place = toolbar->Bar()->GetToolRect(id);
                place.SetPosition(toolbar->Bar()->ClientToScreen(place.GetPosition()));
                out += std::string(first ? "" : ",") + "{\"name\":" + quoted(action->Name()) + ",\"enabled\":" +
                       (toolbar->Bar()->GetToolEnabled(id) ? "true" : "false") + ",\"rect\":" + rect(place) + "}";
                first = false;
            }
        }
        out += "]}";
    }
    return out + "]";
}
#endif

}  // namespace inkora
