// The start-up frame (see startupframe.h).
#include "startupframe.h"

#include "clientutils.h"
#include "clientsettings.h"
#include "testevents.h"
#include "textcodec.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace lmclient::wx {

namespace {

// The model's lines end in CR LF; the text control wants LF.
std::string withLineFeeds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
    return result;
}

}  // namespace

StartupFrame::StartupFrame(const unsigned char* picture, size_t length)
    : wxDialog(nullptr, ID_FRAME, wxString(), wxDefaultPosition, wxSize(650, 450),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_countdown(this, ID_TIMER) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (picture != nullptr && length > 0) {
        wxMemoryInputStream stream(picture, length);
        wxLogNull quiet;  // an unreadable picture is simply left out
        wxImage image(stream, wxBITMAP_TYPE_ANY);
        if (image.IsOk()) column->Add(new wxStaticBitmap(this, wxID_ANY, wxBitmap(image)), 0, wxALIGN_CENTER | wxALL, 5);
    }
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this);
    m_textArea = new wxTextCtrl(box->GetStaticBox(), ID_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    box->Add(m_textArea, 1, wxEXPAND);
    column->Add(box, 1, wxEXPAND | wxALL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, ID_OK, "OK");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, ID_WAIT, "Wait"), 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 5);
    SetSizer(column);
    ok->SetDefault();
    SetAffirmativeId(ID_OK);
    Bind(wxEVT_BUTTON, &StartupFrame::onOk, this, ID_OK);
    Bind(wxEVT_BUTTON, &StartupFrame::onWait, this, ID_WAIT);
    Bind(wxEVT_TIMER, &StartupFrame::onTimer, this, ID_TIMER);
    // Escape and the close box end the frame without "OK" (not as its
    // affirmative button, the toolkit's default).
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });

    std::string saved;
    int x = 0, y = 0;
    if (settingValue(true, "Splash Screen", "WindowPosition", saved)) {
        splashPositionSetting(true, x, y);
        // Only onto a display that still exists.
        if (wxDisplay::GetFromPoint(wxPoint(x, y)) != wxNOT_FOUND) Move(x, y);
    } else {
        CentreOnScreen();
    }
}

StartupFrame::~StartupFrame() { m_countdown.Stop(); }

void StartupFrame::refresh(const std::string& text) {
    m_textArea->ChangeValue(toWx(withLineFeeds(text)));
    SetTitle(toWx(getApplicationName()));
}

int StartupFrame::waitModal(const std::string& text, int seconds) {
    refresh(text);
    if (seconds != -1) m_countdown.StartOnce(seconds * 1000);
    // Told once the modal loop runs, so the dialog is on the screen.
    CallAfter([this, seconds] {
        signalTestEvent("dialog shown %s", static_cast<const char*>(GetTitle().utf8_str()));
        signalTestEvent("startup-frame waiting %d", seconds);
    });
    int result = ShowModal();
    m_countdown.Stop();
    if (result == ID_OK) result = 0;
    signalTestEvent("startup-frame closed %d", result);
    return result;
}

void StartupFrame::showModeless(const std::string& text) {
    refresh(text);
    Show();
    signalTestEvent("dialog shown %s", static_cast<const char*>(GetTitle().utf8_str()));
}

void StartupFrame::printAt(int x, int y, const std::string& text) {
    new wxStaticText(this, wxID_ANY, toWx(text), wxPoint(x, 3 * y));
}

void StartupFrame::onOk(wxCommandEvent&) {
    wxPoint position = GetPosition();
    int x = position.x, y = position.y;
    splashPositionSetting(false, x, y);
    m_countdown.Stop();
    if (IsModal())
        EndModal(ID_OK);
    else
        Hide();
}

void StartupFrame::onWait(wxCommandEvent&) { m_countdown.Stop(); }

void StartupFrame::onTimer(wxTimerEvent&) {
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

}  // namespace lmclient::wx
