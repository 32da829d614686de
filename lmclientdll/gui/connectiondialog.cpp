// The connection dialog, its one-second show timer and the login dialog:
// the wx side of ConnectionUi (core/connection.h).
#include "connectiondialog.h"

#include "clientcommon.h"
#include "clientsettings.h"
#include "connection.h"
#include "term.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace lmclient::wx {

namespace {

constexpr int ID_CANCEL_CONNECTION = 6015;
constexpr int ID_FREEZE = 6016;
constexpr int SHOW_DELAY_MS = 1000;

const char* const FREEZE_LABEL = "  Freeze  ";
const char* const FREEZE_TIP = "Freeze this window to view messages";
const char* const CONTINUE_LABEL = "Continue";
const char* const CONTINUE_TIP = "Continue showing new messages as they occur";

class ConnectionDialog : public wxDialog {
public:
    explicit ConnectionDialog(bool reconnecting)
        : wxDialog(nullptr, wxID_ANY, reconnecting ? "Reconnecting to server" : "connecting to server",
                   wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER) {
        m_sizer = new wxBoxSizer(wxVERTICAL);
        m_heading = new wxStaticText(this, wxID_ANY,
                                     reconnecting ? "The TCP/IP connection to the server has failed.  "
                                                    "Attempting to reconnect."
                                                  : "Attempting to connect to server.");
        m_sizer->Add(m_heading, 0, wxALL, 8);
        m_sizer->Add(new wxStaticText(this, wxID_ANY, "Details:"), 0, wxLEFT | wxRIGHT, 8);
        m_details = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(460, 160),
                                   wxTE_MULTILINE | wxTE_READONLY);
        m_sizer->Add(m_details, 1, wxEXPAND | wxALL, 8);
        m_buttons = new wxBoxSizer(wxHORIZONTAL);
        m_freeze = new wxButton(this, ID_FREEZE, FREEZE_LABEL);
        m_freeze->SetToolTip(FREEZE_TIP);
        m_cancel = new wxButton(this, ID_CANCEL_CONNECTION, "Cancel");
        m_cancel->SetToolTip(reconnecting ? "Cancel reconnect attempt and exit" : "Cancel connection attempt and exit");
        m_buttons->Add(m_freeze, 0, wxALL, 4);
        m_buttons->Add(m_cancel, 0, wxALL, 4);
        m_sizer->Add(m_buttons, 0, wxALIGN_CENTER | wxBOTTOM, 4);
        SetSizerAndFit(m_sizer);
        Bind(wxEVT_BUTTON, &ConnectionDialog::onFreeze, this, ID_FREEZE);
        Bind(wxEVT_BUTTON, [](wxCommandEvent&) { fatalExit(-1); }, ID_CANCEL_CONNECTION);
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { event.Veto(); });
    }

    void addText(const std::string& text) {
        std::string line = text + "\r\n";
        if (m_frozen)
            m_buffer += line;
        else
            m_details->AppendText(toWx(line));
    }

    void showError(const std::string& message, bool reachedListener) {
        SetTitle("Error " + GetTitle());
        if (!m_buffer.empty()) m_details->AppendText(toWx(m_buffer));
        m_buffer.clear();
        m_details->AppendText(toWx("Exiting due to error: " + message));
        m_heading->SetLabel(toWx(reachedListener ? message
                                                 : "Unable to connect to server.  This may be a firewall or network "
                                                   "configuration problem.  Firewalls may exist on both the client "
                                                   "and the server.  They may also restrict connections by port or "
                                                   "by program name."));
        m_heading->Wrap(460);
        m_buttons->Clear(true);
        auto* ok = new wxButton(this, wxID_OK, "OK");
        m_buttons->Add(ok, 0, wxALL, 4);
        m_sizer->Layout();
        Fit();
        SetEscapeId(wxID_OK);
        SetAffirmativeId(wxID_OK);
        ok->SetDefault();
        ok->SetFocus();
        signalTestEvent("dialog shown %s", GetTitle().utf8_str().data());
        ShowModal();
    }

private:
    void onFreeze(wxCommandEvent&) {
        m_frozen = !m_frozen;
        m_freeze->SetLabel(m_frozen ? CONTINUE_LABEL : FREEZE_LABEL);
        m_freeze->SetToolTip(m_frozen ? CONTINUE_TIP : FREEZE_TIP);
        if (!m_frozen) {
            m_details->AppendText(toWx(m_buffer));
            m_buffer.clear();
        }
    }

    wxBoxSizer* m_sizer;
    wxBoxSizer* m_buttons;
    wxStaticText* m_heading;
    wxTextCtrl* m_details;
    wxButton* m_freeze;
    wxButton* m_cancel;
    bool m_frozen = false;
    std::string m_buffer;
};

// Shows the dialog once the work has taken a second.
class ShowConnectionDialogTimer : public wxTimer {
public:
    explicit ShowConnectionDialogTimer(ConnectionDialog* dialog) : m_dialog(dialog) {}
    void Notify() override {
        m_dialog->Show();
        m_dialog->Raise();
        signalTestEvent("dialog shown %s", m_dialog->GetTitle().utf8_str().data());
    }

private:
    ConnectionDialog* m_dialog;
};

// The login dialog.
class UserConnectInfo : public wxDialog {
public:
    UserConnectInfo(const std::string& caption, const std::string& lastError, const std::string& user)
        : wxDialog(nullptr, wxID_ANY, toWx(caption.empty() ? "Lumora! Connect" : caption)) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        if (!lastError.empty()) {
            signalTestEvent("login message %s", lastError.c_str());
            auto* error = new wxStaticText(this, wxID_ANY, toWx(lastError));
            error->Wrap(250);
            error->SetForegroundColour(*wxRED);
            sizer->Add(error, 0, wxALL, 8);
        }
        auto* grid = new wxFlexGridSizer(2, 4, 8);
        grid->Add(new wxStaticText(this, wxID_ANY, "User name:"), 0, wxALIGN_CENTER_VERTICAL);
        m_user = new wxTextCtrl(this, wxID_ANY, toWx(user), wxDefaultPosition, wxSize(200, -1));
        grid->Add(m_user, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Password:"), 0, wxALIGN_CENTER_VERTICAL);
        m_password = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
        grid->Add(m_password, 1, wxEXPAND);
        sizer->Add(grid, 0, wxALL | wxEXPAND, 8);
        auto* buttons = new wxStdDialogButtonSizer();
        auto* ok = new wxButton(this, wxID_OK, "OK");
        ok->SetDefault();
        buttons->AddButton(ok);
        buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
        buttons->Realize();
        sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
        SetSizerAndFit(sizer);
        m_password->SetFocus();
    }
    std::string user() const { return fromWx(m_user->GetValue()); }
    std::string password() const { return fromWx(m_password->GetValue()); }

private:
    wxTextCtrl* m_user;
    wxTextCtrl* m_password;
};

class WxConnectionUi : public ConnectionUi {
public:
    void openConnectionDialog(bool reconnecting) override {
        if (m_dialog == nullptr) m_dialog = new ConnectionDialog(reconnecting);
        startConnectionDialogTimer();
        processPending();
    }
    void addConnectionText(const std::string& text) override {
        if (m_dialog) m_dialog->addText(text);
    }
    void pauseConnectionDialog() override {
        stopTimer();
        if (m_dialog) m_dialog->Hide();
        processPending();
    }
    void startConnectionDialogTimer() override {
        if (m_dialog == nullptr || m_timer) return;
        m_timer = new ShowConnectionDialogTimer(m_dialog);
        m_timer->StartOnce(SHOW_DELAY_MS);
    }
    void closeConnectionDialog() override {
        stopTimer();
        if (m_dialog) {
            m_dialog->Hide();
            m_dialog->Destroy();
            m_dialog = nullptr;
        }
        processPending();
    }
    int showConnectionError(const std::string& message, bool reachedListener) override {
        if (m_dialog == nullptr) return -1;
        stopTimer();
        m_dialog->showError(message, reachedListener);
        return 0;
    }
    int runLoginDialog(const std::string& caption, const std::string& lastError, std::string& user,
                       std::string& password) override {
        UserConnectInfo dialog(caption, lastError, user);
        int x = -1, y = -1;
        passwordPositionSetting(true, x, y);
        if (x >= 0 && y >= 0) {
            // Kept on a display: a position saved on a screen since removed
            // would hide the dialog.
            wxRect rect(wxPoint(x, y), dialog.GetSize());
            int display = wxDisplay::GetFromPoint(rect.GetTopLeft());
            if (display == wxNOT_FOUND) display = 0;
            wxRect area = wxDisplay(unsigned(display)).GetClientArea();
            rect.x = std::max(area.x, std::min(rect.x, area.GetRight() - rect.width));
            rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() - rect.height));
            dialog.Move(rect.GetTopLeft());
        } else {
            dialog.Centre();
        }
        signalTestEvent("dialog shown %s", dialog.GetTitle().utf8_str().data());
        int answer = dialog.ShowModal();
        wxPoint where = dialog.GetPosition();
        x = where.x;
        y = where.y;
        passwordPositionSetting(false, x, y);
        if (answer != wxID_OK) return 0;
        user = dialog.user();
        password = dialog.password();
        return 1;
    }

private:
    void stopTimer() {
        if (m_timer) {
            m_timer->Stop();
            delete m_timer;
            m_timer = nullptr;
        }
    }
    static void processPending() { processPendingEvents(); }

    ConnectionDialog* m_dialog = nullptr;
    ShowConnectionDialogTimer* m_timer = nullptr;
};

}  // namespace

ConnectionUi* createConnectionUi() {
    static WxConnectionUi ui;
    return &ui;
}

}  // namespace lmclient::wx
