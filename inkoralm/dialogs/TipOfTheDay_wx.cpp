#include "dialogs/TipOfTheDay_wx.h"

#include "kw/kwFormState_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace inkora {

TfrmTipOfTheDay::TfrmTipOfTheDay(wxWindow* parent, const std::string& tipsFile)
    : wxDialog(parent, wxID_ANY, "Tip of the day", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_tips(tipsFile) {
    auto* panel = new wxPanel(this);
    panel->SetBackgroundColour(*wxWHITE);
    auto* bulb = new wxStaticBitmap(panel, wxID_ANY, wxArtProvider::GetBitmap(wxART_TIP, wxART_MESSAGE_BOX));
    lTitle = new wxStaticText(panel, wxID_ANY, "Oops...");
    lTitle->SetFont(lTitle->GetFont().Bold().Larger());
    lTip = new wxStaticText(panel, wxID_ANY,
                            "Sorry, no tips are available. You can disable this message by unchecking \"Show Tips at "
                            "Startup\" at the bottom of this dialog. Alternatively, re-install this program.",
                            wxDefaultPosition, wxSize(360, 120));
    lTip->Wrap(360);
    auto* text = new wxBoxSizer(wxVERTICAL);
    text->Add(lTitle, 0, wxBOTTOM, 8);
    text->Add(lTip, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(bulb, 0, wxALL, 10);
    row->Add(text, 1, wxEXPAND | wxALL, 10);
    panel->SetSizer(row);

    cbShowTips = new wxCheckBox(this, wxID_ANY, "Show &Tips at Startup");
    auto* close = new wxButton(this, wxID_CANCEL, "&Close");
    auto* next = new wxButton(this, wxID_ANY, "&Next Tip");
    auto* prev = new wxButton(this, wxID_ANY, "&Prev Tip");
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextTip(); });
    prev->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PrevTip(); });
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(cbShowTips, 1, wxALIGN_CENTER_VERTICAL);
    bottom->Add(prev, 0, wxLEFT, 6);
    bottom->Add(next, 0, wxLEFT, 6);
    bottom->Add(close, 0, wxLEFT, 6);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(panel, 1, wxEXPAND);
    column->Add(bottom, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
    CentreOnScreen();
    kw::EnsureFormOnScreen(*this);
    if (!m_tips.Tips().empty()) cbShowTips->SetValue(m_tips.ShowTOTD);
    NextTip();
}

TfrmTipOfTheDay::~TfrmTipOfTheDay() {
    m_tips.ShowTOTD = cbShowTips->GetValue();
    try {
        m_tips.Save();
    } catch (const std::exception&) {
        // An unwritable tips file keeps its settings.
    }
}

void TfrmTipOfTheDay::ShowTip(const std::string* value) {
    if (value == nullptr) return;
    TTip tip = ParseTip(*value);
    lTitle->SetLabel(ToWx(tip.Title));
    lTip->SetLabel(ToWx(tip.Text));
    lTip->Wrap(360);
    Layout();
}

void TfrmTipOfTheDay::NextTip() { ShowTip(m_tips.Next()); }
void TfrmTipOfTheDay::PrevTip() { ShowTip(m_tips.Prev()); }

void ShowTipOfTheDay(wxWindow* parent, bool force) {
    std::string file = DataFilePath(DataFile::TipOfTheDay);
    if (!force && !TTipsFile(file).ShowTOTD) return;
    TfrmTipOfTheDay dialog(parent, file);
    TModalDialogScope scope("Tip of the day", FromWx(dialog.lTip->GetLabel()));
    dialog.ShowModal();
}

}  // namespace inkora
