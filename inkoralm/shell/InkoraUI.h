// The questions and messages the editor's models put to the user.
//
// Models (documents, recovery, file commands) ask through one object that
// the program installs at start-up: the main program shows dialogs, tests
// answer from a script. The message kinds, buttons and results are those of
// the class library's message dialog.
#pragma once

#include <string>

namespace inkora {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as a set of bits.
enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
    mbAll = 128,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

// Results of a modal dialog.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8 };

class TInkoraUI {
public:
    virtual ~TInkoraUI() = default;
    // Shows a message with its buttons; the button chosen (closing the box
    // counts as Cancel, or No, or OK, whichever it offers first).
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The password dialog: decrypt mode asks once, encrypt mode asks twice.
    // True with the password (blanks around it removed) when confirmed.
    virtual bool AskPassword(bool decryptMode, std::string& password) = 0;
};

// Installs the object that answers (null: every message is written to
// standard error and answered with its first button, passwords are refused).
void SetInkoraUI(TInkoraUI* ui);
TInkoraUI* GetInkoraUI();

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
// An information box with OK.
void ShowInformation(const std::string& text);

}  // namespace inkora
