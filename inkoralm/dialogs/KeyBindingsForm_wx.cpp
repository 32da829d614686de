#include "dialogs/KeyBindingsForm_wx.h"

#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace inkora {

namespace {
TFrmEditKeyBindings* s_openBindings = nullptr;
TkwFrmEditBinding* s_openKey = nullptr;
}  // namespace

TFrmEditKeyBindings* OpenKeyBindingsDialog() { return s_openBindings; }
TkwFrmEditBinding* OpenKeyDialog() { return s_openKey; }

// --- the key dialog -------------------------------------------------------------------------

TkwFrmEditBinding::TkwFrmEditBinding(wxWindow* parent, kw::TShortCut shortCut)
    : wxDialog(parent, wxID_ANY, "Editing Key Binding") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* modifiers = new wxBoxSizer(wxHORIZONTAL);
    cbAlt = new wxCheckBox(this, wxID_ANY, "ALT +");
    cbCtrl = new wxCheckBox(this, wxID_ANY, "CTRL +");
    cbShift = new wxCheckBox(this, wxID_ANY, "Shift +");
    for (wxCheckBox* box : {cbAlt, cbCtrl, cbShift}) modifiers->Add(box, 0, wxALL, 4);
    column->Add(modifiers);
    wxArrayString keys;
    for (const std::string& key : kw::BindingKeyList()) keys.Add(ToWx(key));
    lbKeys = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(180, 160), keys, wxLB_SINGLE);
    column->Add(lbKeys, 1, wxEXPAND | wxALL, 4);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(column);
    CentreOnParent();

    cbAlt->SetValue(shortCut & kw::scAlt);
    cbCtrl->SetValue(shortCut & kw::scCtrl);
    cbShift->SetValue(shortCut & kw::scShift);
    int index = kw::BindingKeyIndex(shortCut);
    if (shortCut == 0) index = 0;
    if (index >= 0) lbKeys->SetSelection(index);
    // A double click or Return on a key confirms, like OK.
    lbKeys->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    lbKeys->SetFocus();
    s_openKey = this;
}

TkwFrmEditBinding::~TkwFrmEditBinding() {
    if (s_openKey == this) s_openKey = nullptr;
}

kw::TShortCut TkwFrmEditBinding::Result() const {
    return kw::BindingFromKeyEntry(lbKeys->GetSelection(), cbAlt->GetValue(), cbCtrl->GetValue(), cbShift->GetValue());
}

// --- the bindings dialog --------------------------------------------------------------------------

TFrmEditKeyBindings::TFrmEditKeyBindings(wxWindow* parent, const kw::TkwKeyBindingCollection& bindings,
                                         bool displayActionName, bool allowMultiBinds)
    : wxDialog(parent, wxID_ANY, "Edit Application Key Bindings"),
      m_working(bindings),
      m_initial(bindings),
      m_displayActionName(displayActionName),
      m_allowMultiBinds(allowMultiBinds) {
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Categories:"));
    lbCategories = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(160, 260), 0, nullptr, wxLB_SINGLE | wxLB_SORT);
    left->Add(lbCategories, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "Commands:"));
    lbCommands = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(240, 260), 0, nullptr, wxLB_SINGLE);
    right->Add(lbCommands, 1, wxEXPAND);
    lists->Add(left, 0, wxEXPAND | wxALL, 4);
    lists->Add(right, 1, wxEXPAND | wxALL, 4);

    auto* description = new wxStaticBoxSizer(wxVERTICAL, this, "Command Description");
    lblDescription = new wxStaticText(description->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxSize(400, 36));
    description->Add(lblDescription, 1, wxEXPAND);
    auto* binding = new wxStaticBoxSizer(wxVERTICAL, this, "Current Binding");
    lblBinding = new wxStaticText(binding->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    wxFont bold = lblBinding->GetFont();
    bold.MakeBold();
    lblBinding->SetFont(bold);
    binding->Add(lblBinding, 0, wxEXPAND);
    lblConflict = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(400, 36), wxBORDER_SUNKEN);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    btnEdit = new wxButton(this, wxID_ANY, "&Edit Binding...");
    btnReset = new wxButton(this, wxID_ANY, "&Reset All");
    btnClose = new wxButton(this, wxID_CLOSE, "&Close");
    buttons->Add(btnEdit, 0, wxALL, 4);
    buttons->Add(btnReset, 0, wxALL, 4);
    buttons->AddStretchSpacer();
    buttons->Add(btnClose, 0, wxALL, 4);
    btnClose->SetDefault();
    SetEscapeId(wxID_CLOSE);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lists, 1, wxEXPAND);
    column->Add(description, 0, wxEXPAND | wxALL, 4);
    column->Add(binding, 0, wxEXPAND | wxALL, 4);
    column->Add(lblConflict, 0, wxEXPAND | wxALL, 4);
    column->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(column);
    CentreOnScreen();

    lbCategories->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillCommands(); });
    lbCommands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowCommand(); });
    lbCommands->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EditBinding(); });
    btnEdit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditBinding(); });
    btnReset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_working = m_initial;
        m_changed = false;
        FillCategories();
    });
    // "Close" ends with OK when something changed, else with Cancel.
    btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(m_changed ? wxID_OK : wxID_CANCEL); });
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
        int item = SelectedItem();
        btnEdit->Enable(item >= 0 && !m_working[size_t(item)].DesignLocked);
        btnReset->Enable(m_changed);
    });
    FillCategories();
    lbCategories->SetFocus();
    s_openBindings = this;
}

TFrmEditKeyBindings::~TFrmEditKeyBindings() {
    if (s_openBindings == this) s_openBindings = nullptr;
}

void TFrmEditKeyBindings::FillCategories() {
    wxString selected = lbCategories->GetStringSelection();
    lbCategories->Clear();
    for (const std::string& category : kw::BindingCategories(m_working)) lbCategories->Append(ToWx(category));
    if (!selected.empty()) lbCategories->SetStringSelection(selected);
    FillCommands();
}

void TFrmEditKeyBindings::FillCommands() {
    int row = lbCommands->GetSelection();
    lbCommands->Clear();
    m_shown.clear();
    if (lbCategories->GetSelection() != wxNOT_FOUND) {
        m_shown = kw::BindingsOfCategory(m_working, FromWx(lbCategories->GetStringSelection()));
        for (size_t index : m_shown) {
            // Locked commands show in the grey of disabled text.
            wxString text = ToWx(kw::BindingDisplayText(m_working[index], m_displayActionName));
            lbCommands->Append(m_working[index].DesignLocked ? "(" + text + ")" : text);
        }
        if (row >= 0 && row < int(m_shown.size())) lbCommands->SetSelection(row);
    }
    ShowCommand();
}

int TFrmEditKeyBindings::SelectedItem() const {
    int row = lbCommands->GetSelection();
    return row >= 0 && row < int(m_shown.size()) ? int(m_shown[size_t(row)]) : -1;
}

void TFrmEditKeyBindings::ShowCommand() {
    int item = SelectedItem();
    if (item < 0) {
        lblDescription->SetLabel("");
        lblBinding->SetLabel("");
        lblConflict->SetLabel("");
        return;
    }
    const kw::TkwKeyBindingItem& binding = m_working[size_t(item)];
    lblDescription->SetLabel(ToWx(binding.DescriptionText()));
    lblBinding->SetLabel(ToWx(kw::BindingShortCutText(binding)));
    lblConflict->SetLabel(ToWx(kw::BindingConflictText(m_working, size_t(item), m_displayActionName)));
    lblConflict->Wrap(400);
}

void TFrmEditKeyBindings::EditBinding() {
    int item = SelectedItem();
    if (item < 0 || m_working[size_t(item)].DesignLocked) return;
    kw::TShortCut shortCut = m_working[size_t(item)].ShortCut();
    for (;;) {
        TkwFrmEditBinding dialog(this, shortCut);
        TModalDialogScope scope("Editing Key Binding", "");
        if (dialog.ShowModal() != wxID_OK) return;
        shortCut = dialog.Result();
        if (!m_allowMultiBinds && kw::BindingInUse(m_working, size_t(item), shortCut)) {
            ShowMessageDlg(this, "That binding is already in use.", mtError, mbOK);
            continue;
        }
        break;
    }
    m_working[size_t(item)].KeyBinding = shortCut;
    m_changed = true;
    ShowCommand();
}

bool TFrmEditKeyBindings::SelectCategory(const std::string& category) {
    if (!lbCategories->SetStringSelection(ToWx(category))) return false;
    FillCommands();
    return true;
}

bool TFrmEditKeyBindings::SelectCommand(const std::string& text) {
    int row = lbCommands->FindString(ToWx(text), true);
    if (row == wxNOT_FOUND) return false;
    lbCommands->SetSelection(row);
    ShowCommand();
    return true;
}

std::string TFrmEditKeyBindings::Describe() const {
    return FromWx(lbCategories->GetStringSelection()) + "|" + FromWx(lbCommands->GetStringSelection()) + "|" +
           FromWx(lblBinding->GetLabel()) + "|" + FromWx(lblConflict->GetLabel());
}

bool EditBindings(wxWindow* parent, kw::TkwActionKeyBindings& bindings) {
    TFrmEditKeyBindings dialog(parent, bindings.Bindings, bindings.DisplayActionName, bindings.AllowMultiBinds);
    TModalDialogScope scope("Edit Application Key Bindings", "");
    if (dialog.ShowModal() != wxID_OK) return false;
    bindings.Bindings = dialog.Working();
    return true;
}

}  // namespace inkora
