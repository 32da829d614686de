#include "dialogs/ReNum_wx.h"

#include "kw/kwSpin_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

namespace inkora {

long SpinEditValue(const wxString& text, long low, long high, long fallback) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    long value = 0;
    if (trimmed.empty() || !trimmed.ToLong(&value)) return fallback;
    return std::clamp(value, low, high);
}

TfrmReNum::TfrmReNum(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Inkora LM! Source ReNum", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    kwSpinEdit1 = new kw::TkwSpinEdit(this, wxID_ANY, "0");
    kwSpinEdit1->SetButtonsVisible(false);
    kwSpinEdit2 = new kw::TkwSpinEdit(this, wxID_ANY, "10");
    kwSpinEdit2->SetMaxValue(1000);
    kwSpinEdit2->SetMinValue(1);
    kwSpinEdit2->SetUseRanges(true);
    cbxBlockOnly = new wxCheckBox(this, wxID_ANY, "Contain ReNum to Selected Block Only");
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    ok->SetDefault();

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, "New starting line number"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(kwSpinEdit1, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Step size between numbers"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(kwSpinEdit2, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, 10);
    column->Add(cbxBlockOnly, 0, wxLEFT | wxRIGHT, 10);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(column);
    SetEscapeId(wxID_CANCEL);
    CentreOnScreen();
    // The start value comes first, selected, once the dialog shows.
    CallAfter([this] {
        kwSpinEdit1->SetFocus();
        kwSpinEdit1->SelectAll();
    });
}

int TfrmReNum::StartValue() const { return int(SpinEditValue(kwSpinEdit1->GetValue(), INT_MIN, INT_MAX, 0)); }
int TfrmReNum::StepValue() const { return int(SpinEditValue(kwSpinEdit2->GetValue(), 1, 1000, 1)); }
bool TfrmReNum::BlockMode() const { return cbxBlockOnly->GetValue(); }

}  // namespace inkora
