// The outside screen manager's waiting box (see dlltaskbox.h).
#include "dlltaskbox.h"

#include "dllscreen.h"
#include "testevents.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace lmclient::wx {

namespace {

constexpr int ID_CANCEL_PROCESSING = 5101;

class DllTaskBox : public wxDialog {
public:
    DllTaskBox() : wxDialog(nullptr, wxID_ANY, "Processing", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, "Processing, Please wait."), 0, wxALL, 12);
        sizer->Add(new wxButton(this, ID_CANCEL_PROCESSING, "Cancel"), 0, wxALL | wxALIGN_CENTER, 8);
        SetSizerAndFit(sizer);
        // The button and the close box both stop what the user waits for:
        // the core queues the break key and has the box destroyed.
        Bind(wxEVT_BUTTON, [](wxCommandEvent&) { dllTaskBoxCancelled(); }, ID_CANCEL_PROCESSING);
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { dllTaskBoxCancelled(); });
    }
};

class DllTimer : public wxTimer {
public:
    void Notify() override { dllTimerFired(); }
};

DllTaskBox* s_box = nullptr;
DllTimer* s_timer = nullptr;

}  // namespace

void startDllTimer(int milliseconds) {
    stopDllTimer();
    s_timer = new DllTimer;
    s_timer->StartOnce(milliseconds);
}

void stopDllTimer() {
    if (s_timer == nullptr) return;
    s_timer->Stop();
    delete s_timer;
    s_timer = nullptr;
}

void showDllTaskBox() {
    if (s_box) return;
    s_box = new DllTaskBox;
    s_box->Show();
    s_box->Raise();
    signalTestEvent("dialog shown %s", s_box->GetTitle().utf8_str().data());
}

void destroyDllTaskBox() {
    if (s_box == nullptr) return;
    s_box->Destroy();
    s_box = nullptr;
}

}  // namespace lmclient::wx
