#include "shell/CipherPwdForm_wx.h"

#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace inkora {

namespace {

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

TfrmCPwd::TfrmCPwd(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Encryption Password ") {
    Label1 = new wxStaticText(this, wxID_ANY, "Password");
    edtPwd = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(260, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    Label2 = new wxStaticText(this, wxID_ANY, "Confirm Password");
    edtCPwd = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(260, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    Button1 = new wxButton(this, wxID_OK, "OK");
    Button2 = new wxButton(this, wxID_CANCEL, "Cancel");
    Button1->SetDefault();
    Button1->Bind(wxEVT_BUTTON, &TfrmCPwd::Button1Click, this);
    // Return in either edit is the OK button.
    auto enter = [this](wxCommandEvent& event) { Button1Click(event); };
    edtPwd->Bind(wxEVT_TEXT_ENTER, enter);
    edtCPwd->Bind(wxEVT_TEXT_ENTER, enter);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Label1, 0, wxLEFT | wxRIGHT | wxTOP, 9);
    column->Add(edtPwd, 0, wxEXPAND | wxLEFT | wxRIGHT, 9);
    column->Add(Label2, 0, wxLEFT | wxRIGHT | wxTOP, 9);
    column->Add(edtCPwd, 0, wxEXPAND | wxLEFT | wxRIGHT, 9);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(Button1, 0, wxRIGHT, 6);
    buttons->Add(Button2);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 9);
    SetSizerAndFit(column);
    CentreOnScreen();
    edtPwd->SetFocus();
}

void TfrmCPwd::SetDecryptMode() {
    m_decryptMode = true;
    Label2->Hide();
    edtCPwd->Hide();
    SetTitle("Decryption Password");
    GetSizer()->Fit(this);
}

std::string TfrmCPwd::GetPassword() const { return trimBlanks(FromWx(edtPwd->GetValue())); }

void TfrmCPwd::Button1Click(wxCommandEvent&) {
    std::string password = GetPassword();
    if (!m_decryptMode && password != FromWx(edtCPwd->GetValue())) {
        MessageDlg("The passwords do not match", mtInformation, mbOK);
        return;
    }
    if (password.empty()) {
        MessageDlg("The password can not be blank", mtInformation, mbOK);
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace inkora
