#include "shell/MessageDlg_wx.h"

#include "shell/CipherPwdForm_wx.h"
#include "shell/InkoraText_wx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace inkora {

namespace {

std::vector<TOpenDialog> s_openDialogs;
std::vector<std::string> s_shownMessages;

struct TButtonKind {
    TMsgDlgBtn button;
    TModalResult result;
    const char* caption;
    char key;
};

// The buttons in the order the dialog shows them.
constexpr TButtonKind BUTTONS[] = {
    {mbYes, mrYes, "&Yes", 'Y'},         {mbNo, mrNo, "&No", 'N'},          {mbOK, mrOk, "OK", 'O'},
    {mbCancel, mrCancel, "Cancel", 'C'}, {mbAbort, mrAbort, "&Abort", 'A'}, {mbRetry, mrRetry, "&Retry", 'R'},
    {mbIgnore, mrIgnore, "&Ignore", 'I'}, {mbAll, mrAll, "A&ll", 'L'},
};

class TInkoraMessageDialog : public wxDialog {
public:
    TInkoraMessageDialog(wxWindow* parent, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
        : wxDialog(parent, wxID_ANY, MessageDlgTitle(type)) {
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        wxArtID icon = type == mtWarning ? wxART_WARNING
                       : type == mtError ? wxART_ERROR
                       : type == mtConfirmation ? wxART_QUESTION
                                                : wxART_INFORMATION;
        if (type != mtCustom)
            top->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)), 0,
                     wxALL, 10);
        wxString shown = ToWx(text);
        shown.Replace("\r\n", "\n");
        auto* label = new wxStaticText(this, wxID_ANY, shown);
        label->Wrap(520);
        top->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (const TButtonKind& kind : BUTTONS) {
            if (!(buttons & kind.button)) continue;
            auto* button = new wxButton(this, int(wxID_HIGHEST) + int(kind.result), kind.caption);
            button->Bind(wxEVT_BUTTON, [this, kind](wxCommandEvent&) { EndModal(kind.result); });
            if (m_buttons.empty()) button->SetDefault();
            m_buttons.push_back(kind);
            row->Add(button, 0, wxALL, 4);
        }
        auto* all = new wxBoxSizer(wxVERTICAL);
        all->Add(top, 1, wxEXPAND);
        all->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
        SetSizerAndFit(all);
        CentreOnScreen();
        Bind(wxEVT_CHAR_HOOK, &TInkoraMessageDialog::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(EscapeResult()); });
    }

private:
    int EscapeResult() const {
        for (TMsgDlgBtn wanted : {mbCancel, mbNo, mbOK})
            for (const TButtonKind& kind : m_buttons)
                if (kind.button == wanted) return kind.result;
        return m_buttons.empty() ? mrCancel : m_buttons.front().result;
    }

    void OnCharHook(wxKeyEvent& event) {
        int key = event.GetKeyCode();
        if (key == WXK_ESCAPE) {
            EndModal(EscapeResult());
            return;
        }
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !m_buttons.empty()) {
            // The focused button answers; otherwise the first one.
            if (auto* focused = dynamic_cast<wxButton*>(FindFocus())) {
                EndModal(focused->GetId() - int(wxID_HIGHEST));
            } else {
                EndModal(m_buttons.front().result);
            }
            return;
        }
        if (!event.HasAnyModifiers() || event.GetModifiers() == wxMOD_SHIFT) {
            int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
            for (const TButtonKind& kind : m_buttons) {
                if (upper == kind.key) {
                    EndModal(kind.result);
                    return;
                }
            }
        }
        event.Skip();
    }

    std::vector<TButtonKind> m_buttons;
};

}  // namespace

const char* MessageDlgTitle(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        case mtCustom: break;
    }
    return "Inkora LM Edition";
}

TModalDialogScope::TModalDialogScope(const std::string& title, const std::string& text) {
    s_openDialogs.push_back(TOpenDialog{title, text});
}

TModalDialogScope::~TModalDialogScope() { s_openDialogs.pop_back(); }

const std::vector<TOpenDialog>& OpenDialogs() { return s_openDialogs; }
const std::vector<std::string>& ShownMessages() { return s_shownMessages; }

int ShowMessageDlg(wxWindow* parent, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // Over the window the user works in: a dialog that is open, else the main window.
    if (parent == nullptr && wxWindow::FindFocus() != nullptr) parent = wxGetTopLevelParent(wxWindow::FindFocus());
    if (parent == nullptr && wxTheApp != nullptr) parent = wxTheApp->GetTopWindow();
    if (parent != nullptr && !parent->IsShownOnScreen()) parent = nullptr;
    s_shownMessages.push_back(text);
    TModalDialogScope scope(MessageDlgTitle(type), text);
    TInkoraMessageDialog dialog(parent, text, type, buttons);
    return dialog.ShowModal();
}

int TWxInkoraUI::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return ShowMessageDlg(nullptr, text, type, buttons);
}

bool TWxInkoraUI::AskPassword(bool decryptMode, std::string& password) {
    wxWindow* parent = wxWindow::FindFocus() != nullptr ? wxGetTopLevelParent(wxWindow::FindFocus()) : nullptr;
    if (parent == nullptr && wxTheApp != nullptr) parent = wxTheApp->GetTopWindow();
    TfrmCPwd dialog(parent);
    if (decryptMode) dialog.SetDecryptMode();
    TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
    if (dialog.ShowModal() != wxID_OK) return false;
    password = dialog.GetPassword();
    return true;
}

}  // namespace inkora
