#include "dialogs/ProgramAssoc_wx.h"

#include "shell/InkoraText_wx.h"
#include "kw/kwExceptions.h"
#include "shell/InkoraUI.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace inkora {

TfrmProgramAssoc::TfrmProgramAssoc(wxWindow* parent, const std::string& filter)
    : wxDialog(parent, wxID_ANY, "Inkora File Associations", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rows(AssociationRows(filter)) {
    List = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(420, 360), wxLC_REPORT);
    List->EnableCheckBoxes();
    List->AppendColumn("Extension", wxLIST_FORMAT_LEFT, 120);
    List->AppendColumn("Language", wxLIST_FORMAT_LEFT, 260);
    for (const TAssociationRow& row : m_rows) {
        long item = List->InsertItem(List->GetItemCount(), ToWx(row.Extension));
        List->SetItem(item, 1, ToWx(row.Language));
        if (IsExtensionAssociated(row.Extension)) List->CheckItem(item, true);
    }
    auto changed = [this](wxListEvent&) { m_changed = true; };
    List->Bind(wxEVT_LIST_ITEM_CHECKED, changed);
    List->Bind(wxEVT_LIST_ITEM_UNCHECKED, changed);
    btnUpdate = new wxButton(this, wxID_ANY, "&Update");
    auto* close = new wxButton(this, wxID_CANCEL, "&Close");
    btnUpdate->SetDefault();
    btnUpdate->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(m_changed); });
    btnUpdate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UpdateAssociations(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnUpdate, 0, wxRIGHT, 6);
    buttons->Add(close);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(List, 1, wxEXPAND | wxALL, 8);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(column);
    CentreOnParent();
}

void TfrmProgramAssoc::UpdateAssociations() {
    for (long item = 0; item < List->GetItemCount(); ++item) {
        try {
            SetExtensionAssociated(m_rows[size_t(item)].Extension, List->IsItemChecked(item));
        } catch (const kw::Exception& failure) {
            // The change stops there, keeping what was written.
            MessageDlg(failure.what(), mtError, mbOK);
            return;
        }
    }
    NotifyAssociationsChanged();
    m_changed = false;
}

}  // namespace inkora
