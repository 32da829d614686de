// The start-up frame: the runtime's picture, the configuration messages and
// the buttons "OK" and "Wait". The text comes from the core's StartupModel.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

class wxTextCtrl;

namespace lmclient::wx {

class StartupFrame : public wxDialog {
public:
    static constexpr int ID_FRAME = 5999;
    static constexpr int ID_OK = 6000;
    static constexpr int ID_WAIT = 6001;
    static constexpr int ID_TEXT = 6002;
    static constexpr int ID_TIMER = 6003;

    // picture: the runtime's "startup.bmp" (may be empty).
    StartupFrame(const unsigned char* picture, size_t length);
    ~StartupFrame() override;

    // seconds -1: no countdown. 0 when closed by "OK" or the countdown, else
    // the value the dialog ended with.
    int waitModal(const std::string& text, int seconds);
    void showModeless(const std::string& text);
    // A static text at pixel (x, 3 y).
    void printAt(int x, int y, const std::string& text);

private:
    void refresh(const std::string& text);
    void onOk(wxCommandEvent& event);
    void onWait(wxCommandEvent& event);
    void onTimer(wxTimerEvent& event);

    wxTextCtrl* m_textArea = nullptr;
    wxTimer m_countdown;
};

}  // namespace lmclient::wx
