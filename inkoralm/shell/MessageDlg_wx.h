// The editor's message dialog and the object that answers the models'
// questions with dialogs.
//
// The message dialog is the class library's: an icon by message kind, the
// text, and the asked-for buttons in a fixed order (Yes, No, OK, Cancel,
// Abort, Retry, Ignore, All). Each button also answers to its first letter
// typed without Alt, Return presses the first button and Escape the Cancel
// (else No, else OK) button.
//
// Every modal dialog the editor shows registers itself while it is open
// (TModalDialogScope), so that a test build can report what the user is
// being asked.
#pragma once

#include "shell/InkoraUI.h"

#include <string>
#include <vector>

class wxWindow;

namespace inkora {

// The title of a message dialog of a kind: "Warning", "Error", "Information", "Confirm".
const char* MessageDlgTitle(TMsgDlgType type);

// Shows the dialog over parent (the top window when null); the button chosen.
int ShowMessageDlg(wxWindow* parent, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

// The dialogs shown right now, innermost last, and every message text shown so far.
struct TOpenDialog {
    std::string Title;
    std::string Text;
};
class TModalDialogScope {
public:
    TModalDialogScope(const std::string& title, const std::string& text);
    ~TModalDialogScope();
    TModalDialogScope(const TModalDialogScope&) = delete;
    TModalDialogScope& operator=(const TModalDialogScope&) = delete;
};
const std::vector<TOpenDialog>& OpenDialogs();
const std::vector<std::string>& ShownMessages();

// Answers with the message dialog and the password dialog.
class TWxInkoraUI : public TInkoraUI {
public:
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool AskPassword(bool decryptMode, std::string& password) override;
};

}  // namespace inkora
