// The self-update's progress dialog (see updatedialog.h).
#include "updatedialog.h"

#include "term.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdio>

namespace lmclient::wx {

namespace {

constexpr int ID_CANCEL_UPDATE = 6017;
constexpr int SHOW_DELAY_MS = 1000;

std::string progressText(int32_t current, int32_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "Transferred %i / %i", int(current), int(size));
    return text;
}

class UpdateDialog : public wxDialog {
public:
    UpdateDialog(const std::string& name, int32_t size)
        : wxDialog(nullptr, wxID_ANY, "Updating Lumora! component", wxDefaultPosition, wxDefaultSize, wxCAPTION) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, toWx(name)), 0, wxALL, 8);
        m_progress = new wxStaticText(this, wxID_ANY, toWx(progressText(0, size)));
        sizer->Add(m_progress, 0, wxLEFT | wxRIGHT, 8);
        m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
        sizer->Add(m_gauge, 0, wxALL | wxEXPAND, 8);
        auto* cancel = new wxButton(this, ID_CANCEL_UPDATE, "Cancel");
        cancel->SetToolTip("Cancel update and exit");
        sizer->Add(cancel, 0, wxALL | wxALIGN_RIGHT, 8);
        SetSizerAndFit(sizer);
        Bind(wxEVT_BUTTON, [](wxCommandEvent&) { fatalExit(-1); }, ID_CANCEL_UPDATE);
    }

    void progress(int32_t current, int32_t size, int percent) {
        m_progress->SetLabel(toWx(progressText(current, size)));
        m_gauge->SetValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    }

private:
    wxStaticText* m_progress;
    wxGauge* m_gauge;
};

class ShowUpdateDialogTimer : public wxTimer {
public:
    explicit ShowUpdateDialogTimer(UpdateDialog* dialog) : m_dialog(dialog) {}
    void Notify() override {
        m_dialog->Show();
        m_dialog->Raise();
        signalTestEvent("dialog shown %s", m_dialog->GetTitle().utf8_str().data());
    }

private:
    UpdateDialog* m_dialog;
};

UpdateDialog* s_dialog = nullptr;
ShowUpdateDialogTimer* s_timer = nullptr;

}  // namespace

void openUpdateDialog(const std::string& name, int32_t size) {
    if (s_dialog) return;
    s_dialog = new UpdateDialog(name, size);
    s_timer = new ShowUpdateDialogTimer(s_dialog);
    s_timer->StartOnce(SHOW_DELAY_MS);
}

void showUpdateProgress(int32_t current, int32_t size, int percent) {
    if (s_dialog) s_dialog->progress(current, size, percent);
}

void closeUpdateDialog() {
    if (s_timer) {
        s_timer->Stop();
        delete s_timer;
        s_timer = nullptr;
    }
    if (s_dialog) {
        s_dialog->Destroy();
        s_dialog = nullptr;
    }
}

}  // namespace lmclient::wx
