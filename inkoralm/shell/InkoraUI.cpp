#include "InkoraUI.h"

#include <cstdio>

namespace inkora {

namespace {

TInkoraUI* s_ui = nullptr;

int firstButton(TMsgDlgButtons buttons) {
    if (buttons & mbYes) return mrYes;
    if (buttons & mbOK) return mrOk;
    if (buttons & mbNo) return mrNo;
    return mrCancel;
}

}  // namespace

void SetInkoraUI(TInkoraUI* ui) { s_ui = ui; }
TInkoraUI* GetInkoraUI() { return s_ui; }

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    if (s_ui != nullptr) return s_ui->MessageDlg(text, type, buttons);
    std::fprintf(stderr, "inkoralm: %s\n", text.c_str());
    return firstButton(buttons);
}

void ShowInformation(const std::string& text) { MessageDlg(text, mtInformation, mbOK); }

}  // namespace inkora
