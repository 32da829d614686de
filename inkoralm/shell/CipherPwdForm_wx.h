// TfrmCPwd, the password dialog of secure files. In encrypt mode it asks for
// the password twice; in decrypt mode (SetDecryptMode) once. Both edits hide
// what is typed.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace inkora {

class TfrmCPwd : public wxDialog {
public:
    explicit TfrmCPwd(wxWindow* parent);

    void SetDecryptMode();
    bool DecryptMode() const { return m_decryptMode; }
    // The password without surrounding blanks.
    std::string GetPassword() const;

    wxTextCtrl* edtPwd = nullptr;
    wxTextCtrl* edtCPwd = nullptr;
    wxStaticText* Label1 = nullptr;
    wxStaticText* Label2 = nullptr;
    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;

private:
    void Button1Click(wxCommandEvent& event);
    bool m_decryptMode = false;
};

}  // namespace inkora
