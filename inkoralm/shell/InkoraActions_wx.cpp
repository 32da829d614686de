#include "shell/InkoraActions_wx.h"

#include "kw/kwExceptions.h"
#include "shell/CrashReport.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/MessageDlg_wx.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>

#include <algorithm>
#include <cstring>

namespace inkora {

const char* const MAIN_MENUS[] = {"&File", "&Edit", "F&ormat", "&Search", "&View", "&Tools", "&Refactor", "&Debug", "&Help", nullptr};

TActionList::~TActionList() = default;

// --- toolbars ------------------------------------------------------------------------------------

std::string TActionToolbar::ButtonLabel(const TAction& action) {
    wxString caption = ToWx(action.Caption.empty() ? std::string(action.Def->Caption) : action.Caption);
    caption.Replace("&&", "\x01");
    caption.Replace("&", "");
    caption.Replace("\x01", "&");
    caption.Replace("...", "");
    return FromWx(caption);
}

TActionToolbar::TActionToolbar(TActionList& list, wxAuiToolBar* bar, std::string name, std::string caption,
                               std::vector<TAction*> buttons)
    : m_list(list), m_bar(bar), m_name(std::move(name)), m_caption(std::move(caption)) {
    for (TAction* action : buttons) {
        // A submenu's item has the submenu's id: its button has one of its own.
        const int toolId = action->Def->Place == TActionPlace::MenuSubmenu ? wxWindow::NewControlId() : action->Id;
        m_buttons.push_back({action, toolId, true});
    }
    m_bar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        TAction* action = ActionOfTool(event.GetId());
        if (action == nullptr) {
            event.Skip();
            return;
        }
        if (action->Def->Place == TActionPlace::MenuSubmenu) {
            // The drop-down part and the button alike show the list.
            m_list.m_owner.ShowToolbarDropDown(*action, m_bar);
        } else {
            m_list.Execute(action->Name());
        }
    });
    // The toolbar asks this at every press; only a press on a drop-down arrow is ours.
    m_bar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [this](wxAuiToolBarEvent& event) {
        TAction* action = ActionOfTool(event.GetToolId());
        if (action != nullptr && action->Def->Place == TActionPlace::MenuSubmenu && event.IsDropDownClicked()) {
            m_list.m_owner.ShowToolbarDropDown(*action, m_bar);
        } else {
            event.Skip();
        }
    });
    Rebuild();
}

std::vector<TAction*> TActionToolbar::Actions() const {
    std::vector<TAction*> actions;
    for (const TButton& button : m_buttons) actions.push_back(button.Action);
    return actions;
}

bool TActionToolbar::IsToolShown(const TAction& action) const {
    for (const TButton& button : m_buttons)
        if (button.Action == &action) return button.Shown;
    return false;
}

void TActionToolbar::SetToolShown(TAction& action, bool shown) {
    for (TButton& button : m_buttons)
        if (button.Action == &action) button.Shown = shown;
    UpdateStates();
}

void TActionToolbar::SetToolOrder(const std::vector<TAction*>& order) {
    std::vector<TButton> reordered;
    reordered.reserve(m_buttons.size());
    auto listed = [&reordered](const TAction* action) {
        return std::any_of(reordered.begin(), reordered.end(), [action](const TButton& b) { return b.Action == action; });
    };
    for (TAction* action : order) {
        auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [action](const TButton& b) { return b.Action == action; });
        if (found != m_buttons.end() && !listed(action)) reordered.push_back(*found);
    }
    for (const TButton& button : m_buttons)
        if (!listed(button.Action)) reordered.push_back(button);
    m_buttons = std::move(reordered);
    UpdateStates();
}

bool TActionToolbar::HasItems() const {
    return std::any_of(m_buttons.begin(), m_buttons.end(), [](const TButton& b) { return b.Shown; });
}

int TActionToolbar::ToolId(const TAction& action) const {
    for (const TButton& button : m_buttons)
        if (button.Action == &action) return button.ToolId;
    return 0;
}

TAction* TActionToolbar::ActionOfTool(int toolId) const {
    for (const TButton& button : m_buttons)
        if (button.ToolId == toolId) return button.Action;
    return nullptr;
}

void TActionToolbar::SetGlyphSize(int pixels) {
    if (pixels == m_glyphSize) return;
    m_glyphSize = pixels;
    m_onBar.clear();
    UpdateStates();
}

std::vector<std::pair<int, std::string>> TActionToolbar::Wanted() const {
    std::vector<std::pair<int, std::string>> wanted;
    for (const TButton& button : m_buttons)
        if (button.Shown && button.Action->Visible) wanted.emplace_back(button.ToolId, ButtonLabel(*button.Action));
    return wanted;
}

void TActionToolbar::Rebuild() {
    m_bar->Clear();
    m_bar->SetToolBitmapSize(wxSize(m_glyphSize, m_glyphSize));
    m_onBar = Wanted();
    for (const auto& [toolId, label] : m_onBar) {
        TAction* action = ActionOfTool(toolId);
        const char* art = action->Def->ToolbarArt != nullptr ? action->Def->ToolbarArt : wxART_EXECUTABLE_FILE;
        m_bar->AddTool(toolId, ToWx(label), wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(m_glyphSize, m_glyphSize)),
                       ToWx(label), wxITEM_NORMAL);
        if (action->Def->Place == TActionPlace::MenuSubmenu) m_bar->SetToolDropDown(toolId, true);
    }
    m_bar->Realize();
    // The docking gives the pane the toolbar's new size.
    if (wxAuiManager* manager = wxAuiManager::GetManager(m_bar)) {
        wxAuiPaneInfo& pane = manager->GetPane(m_bar);
        if (pane.IsOk()) {
            m_bar->InvalidateBestSize();
            pane.BestSize(m_bar->GetBestSize());
            manager->Update();
        }
    }
}

void TActionToolbar::UpdateStates() {
    if (Wanted() != m_onBar) Rebuild();
    bool changed = false;
    for (const auto& [toolId, label] : m_onBar) {
        const TAction* action = ActionOfTool(toolId);
        const bool enabled = action->Enabled && action->Visible;
        if (m_bar->GetToolEnabled(toolId) == enabled) continue;
        m_bar->EnableTool(toolId, enabled);
        changed = true;
    }
    // The toolbar paints a button's new state only when asked to.
    if (changed) m_bar->Refresh(false);
}

TActionToolbar& TActionList::AddToolbar(wxAuiToolBar* bar, const std::string& name, const std::string& caption,
                                        const std::vector<std::string>& buttons) {
    std::vector<TAction*> actions;
    for (const std::string& button : buttons)
        if (TAction* action = Find(button); action != nullptr && std::find(actions.begin(), actions.end(), action) == actions.end())
            actions.push_back(action);
    m_toolbars.push_back(std::make_unique<TActionToolbar>(*this, bar, name, caption, std::move(actions)));
    return *m_toolbars.back();
}

TActionToolbar* TActionList::Toolbar(const std::string& name) const {
    for (const auto& toolbar : m_toolbars)
        if (toolbar->Name() == name) return toolbar.get();
    return nullptr;
}

void TActionList::Add(const TActionDef* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const TActionDef& row = rows[i];
        m_rows.push_back(&row);
        if (std::strcmp(row.Name, "-") == 0) continue;
        TAction& action = m_byName[row.Name];
        action.Def = &row;
        action.Id = wxWindow::NewControlId();
        action.ShortCut = kw::TextToShortCut(row.ShortCut);
        m_order.push_back(&action);
    }
}

TAction* TActionList::Find(const std::string& name) {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &found->second;
}

TAction* TActionList::FindById(int id) {
    for (TAction* action : m_order)
        if (action->Id == id) return action;
    return nullptr;
}

TAction* TActionList::FindByShortCut(kw::TShortCut shortCut) {
    if (shortCut == 0) return nullptr;
    for (TAction* action : m_order)
        if (action->ShortCut == shortCut) return action;
    return nullptr;
}

void TActionList::Build(wxFrame& frame) {
    auto* bar = new wxMenuBar;
    m_frame = &frame;
    for (const char* const* menuName = MAIN_MENUS; *menuName != nullptr; ++menuName) {
        wxMenu* menu = nullptr;
        for (const TActionDef* row : m_rows) {
            if (std::strcmp(row->Menu, *menuName) != 0) continue;
            if (menu == nullptr) menu = new wxMenu;
            if (std::strcmp(row->Name, "-") == 0) {
                menu->AppendSeparator();
                continue;
            }
            TAction& action = *Find(row->Name);
            if (row->Place == TActionPlace::None) continue;
            wxString label = MenuLabel(action);
            if (row->Place == TActionPlace::MenuSubmenu) {
                action.Submenu = new wxMenu;
                action.MenuItem = menu->AppendSubMenu(action.Submenu, label);
                action.Id = action.MenuItem->GetId();
            } else {
                action.MenuItem = menu->Append(action.Id, label, wxEmptyString,
                                               row->Place == TActionPlace::MenuCheck ? wxITEM_CHECK : wxITEM_NORMAL);
            }
            action.ParentMenu = menu;
            action.MenuPosition = menu->GetMenuItemCount() - 1;
        }
        if (menu != nullptr) bar->Append(menu, *menuName);
    }
    frame.SetMenuBar(bar);
    RebuildAccelerators();
    frame.Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        TAction* action = FindById(event.GetId());
        if (action == nullptr) {
            event.Skip();
            return;
        }
        Execute(action->Name());
    });

}

wxString TActionList::MenuLabel(const TAction& action) const {
    wxString label = ToWx(action.Def->Caption);
    std::string accel = kw::ShortCutToAccelText(action.ShortCut);
    if (!accel.empty()) label += "\t" + ToWx(accel);
    return label;
}

// Actions without a menu item keep their shortcut in the window's table.
void TActionList::RebuildAccelerators() {
    if (m_frame == nullptr) return;
    std::vector<wxAcceleratorEntry> accelerators;
    for (TAction* action : m_order) {
        if (action->Def->Place != TActionPlace::None || action->ShortCut == 0) continue;
        wxAcceleratorEntry entry;
        if (entry.FromString(ToWx(kw::ShortCutToAccelText(action->ShortCut)))) {
            entry.Set(entry.GetFlags(), entry.GetKeyCode(), action->Id);
            accelerators.push_back(entry);
        }
    }
    m_frame->SetAcceleratorTable(accelerators.empty() ? wxNullAcceleratorTable
                                                      : wxAcceleratorTable(int(accelerators.size()), accelerators.data()));
}

void TActionList::SetShortCut(TAction& action, kw::TShortCut shortCut) {
    if (action.ShortCut == shortCut) return;
    action.ShortCut = shortCut;
    if (action.Def->Place == TActionPlace::None) {
        RebuildAccelerators();
    } else if (action.MenuItem != nullptr) {
        action.MenuItem->SetItemLabel(MenuLabel(action));
    }
}

bool TActionList::Execute(const std::string& name) {
    TAction* action = Find(name);
    if (action == nullptr || Suspended) return false;
    if (action->Def->Update != nullptr) (m_owner.*(action->Def->Update))(*action);
    if (!action->Enabled || !action->Visible || action->Def->Execute == nullptr) return false;
    Run(*action);
    return true;
}

void TActionList::Run(TAction& action) {
    if (OnExecute) OnExecute(action);
    try {
        (m_owner.*(action.Def->Execute))();
    } catch (const kw::EAbort&) {
        // A cancelled command ends in silence.
    } catch (const kw::Exception& failure) {
        ShowMessageDlg(&m_owner, failure.what(), mtError, mbOK);
    } catch (const std::exception& failure) {
        // A failure no command expects: reported as a crash would be.
        std::string text = failure.what();
        const std::string report = WriteExceptionReport(text);
        if (!report.empty()) text += "\r\n\r\nA crash report was saved in " + report + ".";
        MessageDlg(text, mtError, mbOK);
    }
}

void TActionList::ApplyVisible(TAction& action) {
    if (action.MenuItem == nullptr || action.ParentMenu == nullptr) return;
    bool inMenu = action.ParentMenu->FindChildItem(action.MenuItem->GetId()) != nullptr;
    if (action.Visible == inMenu) return;
    if (action.Visible) {
        // Back at its place: count the rows before it that are in the menu now.
        size_t position = std::min(action.MenuPosition, action.ParentMenu->GetMenuItemCount());
        action.ParentMenu->Insert(position, action.MenuItem);
    } else {
        action.ParentMenu->Remove(action.MenuItem);
    }
}

void TActionList::UpdateAll() {
    if (Suspended) return;
    for (TAction* action : m_order) {
        if (action->Def->Update != nullptr) {
            try {
                (m_owner.*(action->Def->Update))(*action);
            } catch (const std::exception&) {
                action->Enabled = false;
            }
        }
        ApplyVisible(*action);
        if (action->MenuItem != nullptr && !action->Caption.empty()) {
            wxString label = ToWx(action->Caption);
            if (action->Def->ShortCut[0] != '\0') label += "\t" + ToWx(action->Def->ShortCut);
            if (action->MenuItem->GetItemLabel() != label) action->MenuItem->SetItemLabel(label);
        }
        if (action->MenuItem != nullptr && action->Visible) {
            action->MenuItem->Enable(action->Enabled);
            if (action->MenuItem->IsCheckable()) action->MenuItem->Check(action->Checked);
        }
    }
    for (const auto& toolbar : m_toolbars) toolbar->UpdateStates();
}

}  // namespace inkora
