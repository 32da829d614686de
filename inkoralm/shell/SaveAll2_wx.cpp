#include "shell/SaveAll2_wx.h"

#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace inkora {

TfrmSaveAll2::TfrmSaveAll2(wxWindow* parent, const std::vector<std::string>& lines)
    : wxDialog(parent, wxID_ANY, "Save Confirmation", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* text = new wxStaticText(
        this, wxID_ANY, "These fils have been modified.  Please place a checkmark beside each one you want to save");
    text->Wrap(440);
    CheckList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(460, 180));
    for (const std::string& line : lines) CheckList->Check(CheckList->Append(ToWx(line)));
    auto* save = new wxButton(this, wxID_ANY, "Save Selected");
    auto* closeAll = new wxButton(this, wxID_ANY, "Close All");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    save->SetDefault();
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(mrOk); });
    closeAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(mrAll); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(mrCancel); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(mrCancel); });
    SetEscapeId(wxID_CANCEL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(save, 0, wxRIGHT, 6);
    buttons->Add(closeAll, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(text, 0, wxALL, 10);
    column->Add(CheckList, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(column);
    CentreOnParent();
}

std::vector<bool> TfrmSaveAll2::Checked() const {
    std::vector<bool> checked;
    for (unsigned i = 0; i < CheckList->GetCount(); ++i) checked.push_back(CheckList->IsChecked(i));
    return checked;
}

}  // namespace inkora
