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
#include <wx/toolbar.h>

#include <algorithm>
#include <cstring>

namespace inkora {

const char* const MAIN_MENUS[] = {"&File", "&Edit", "F&ormat", "&Search", "&View", "&Tools", "&Refactor", "&Debug", "&Help", nullptr};

TActionList::~TActionList() {
    for (auto& [action, tool] : m_hiddenTools) delete tool;
}

std::vector<TAction*> TActionList::ToolbarActions() const {
    std::vector<TAction*> actions;
    for (const auto& [action, toolId] : m_toolbarTools) actions.push_back(action);
    return actions;
}

bool TActionList::IsToolShown(const TAction& action) const { return m_hiddenTools.count(&action) == 0; }

void TActionList::SetToolShown(TAction& action, bool shown) {
    if (m_toolbar == nullptr || IsToolShown(action) == shown) return;
    size_t position = 0;  // among the buttons on the toolbar now
    for (const auto& [candidate, toolId] : m_toolbarTools) {
        if (candidate == &action) {
            if (shown) {
                m_toolbar->InsertTool(position, m_hiddenTools[&action]);
                m_hiddenTools.erase(&action);
            } else if (wxToolBarToolBase* tool = m_toolbar->RemoveTool(toolId)) {
                m_hiddenTools[&action] = tool;
            }
            m_toolbar->Realize();
            return;
        }
        if (IsToolShown(*candidate)) ++position;
    }
}

void TActionList::SetToolOrder(const std::vector<TAction*>& order) {
    if (m_toolbar == nullptr) return;
    std::vector<std::pair<TAction*, int>> reordered;
    reordered.reserve(m_toolbarTools.size());
    auto listed = [&reordered](const TAction* action) {
        return std::any_of(reordered.begin(), reordered.end(), [action](const auto& entry) { return entry.first == action; });
    };
    for (TAction* action : order) {
        auto found = std::find_if(m_toolbarTools.begin(), m_toolbarTools.end(),
                                  [action](const auto& entry) { return entry.first == action; });
        if (found != m_toolbarTools.end() && !listed(action)) reordered.push_back(*found);
    }
    for (const auto& entry : m_toolbarTools)
        if (!listed(entry.first)) reordered.push_back(entry);
    if (reordered == m_toolbarTools) return;
    // The buttons on the toolbar make way for new ones in the new order.
    for (const auto& [action, toolId] : m_toolbarTools)
        if (IsToolShown(*action)) m_toolbar->DeleteTool(toolId);
    m_toolbarTools = std::move(reordered);
    size_t position = 0;
    for (const auto& [action, toolId] : m_toolbarTools)
        if (IsToolShown(*action)) InsertToolbarButton(position++, *action, toolId);
    m_toolbar->Realize();
    for (const auto& [action, toolId] : m_toolbarTools)
        if (IsToolShown(*action)) m_toolbar->EnableTool(toolId, action->Enabled && action->Visible);
}

void TActionList::InsertToolbarButton(size_t position, const TAction& action, int toolId) {
    wxString caption = ToWx(action.Def->Caption);
    caption.Replace("&", "");
    caption.Replace("...", "");
    const wxItemKind kind = action.Def->Place == TActionPlace::MenuSubmenu ? wxITEM_DROPDOWN : wxITEM_NORMAL;
    m_toolbar->InsertTool(position, toolId, caption, wxArtProvider::GetBitmap(action.Def->ToolbarArt, wxART_TOOLBAR),
                          wxNullBitmap, kind, caption);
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

void TActionList::Build(wxFrame& frame, wxToolBar* toolbar) {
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

    m_toolbar = toolbar;
    if (toolbar != nullptr) {
        for (TAction* action : m_order) {
            if (action->Def->ToolbarArt == nullptr) continue;
            int toolId = action->Def->Place == TActionPlace::MenuSubmenu ? wxWindow::NewControlId() : action->Id;
            InsertToolbarButton(m_toolbarTools.size(), *action, toolId);
            m_toolbarTools.emplace_back(action, toolId);
        }
        toolbar->Realize();
        toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
            for (auto& [action, toolId] : m_toolbarTools) {
                if (toolId != event.GetId()) continue;
                if (action->Def->Place == TActionPlace::MenuSubmenu) {
                    // The drop-down part and the button alike show the list.
                    m_owner.ShowToolbarDropDown(*action, toolId);
                } else {
                    Execute(action->Name());
                }
                return;
            }
            event.Skip();
        });
        toolbar->Bind(wxEVT_TOOL_DROPDOWN, [this](wxCommandEvent& event) {
            for (auto& [action, toolId] : m_toolbarTools)
                if (toolId == event.GetId()) m_owner.ShowToolbarDropDown(*action, toolId);
        });
    }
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
    if (m_toolbar != nullptr)
        for (auto& [action, toolId] : m_toolbarTools) m_toolbar->EnableTool(toolId, action->Enabled && action->Visible);
}

}  // namespace inkora
