// The wx front end of the core's port (uiport.h).
#include "wxui.h"

#include "term.h"
#include "initwx.h"
#include "lmterm.h"
#include "startupframe.h"
#include "testevents.h"
#include "textcodec.h"
#include "uiport.h"
#include "updatedialog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <cstdio>

namespace lmclient::wx {

namespace {

// The system colour behind a palette entry (16-28).
wxSystemColour systemColourOf(int paletteIndex) {
    switch (paletteIndex) {
    case 16: return wxSYS_COLOUR_GRAYTEXT;
    case 17: return wxSYS_COLOUR_BTNFACE;
    case 18: return wxSYS_COLOUR_HIGHLIGHT;
    case 19: return wxSYS_COLOUR_HIGHLIGHTTEXT;
    case 20: return wxSYS_COLOUR_BTNFACE;
    case 21: return wxSYS_COLOUR_BTNTEXT;
    case 22: return wxSYS_COLOUR_3DHIGHLIGHT;
    case 23: return wxSYS_COLOUR_3DFACE;
    case 24: return wxSYS_COLOUR_WINDOW;
    case 25: return wxSYS_COLOUR_WINDOWTEXT;
    case 26: return wxSYS_COLOUR_3DLIGHT;
    case 27: return wxSYS_COLOUR_3DSHADOW;
    default: return wxSYS_COLOUR_3DDKSHADOW;
    }
}

bool s_badWindow = false;
int ignoreBadWindow(Display*, XErrorEvent*) {
    s_badWindow = true;
    return 0;
}

class WxClientUi final : public ClientUi {
public:
    void dispatchPendingMessages() override { wx::dispatchPending(); }
    bool runIdleProcessing() override { return wx::runIdle(); }
    void waitForInput(int64_t microseconds) override { wx::waitForInput(microseconds); }

    void openUpdateDialog(const std::string& name, int32_t size) override { wx::openUpdateDialog(name, size); }
    void showUpdateProgress(int32_t current, int32_t size, int percent) override {
        wx::showUpdateProgress(current, size, percent);
    }
    void closeUpdateDialog() override { wx::closeUpdateDialog(); }

    void shutdown() override {
        wx::closeUpdateDialog();
        destroyStartupFrame();
        wx::stopToolkit();
        if (m_display) XCloseDisplay(m_display);
        m_display = nullptr;
    }

    void showFatalError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
        if (!toolkitRunning()) return;
        signalTestEvent("dialog shown Lumora!");
        wxMessageBox(toWx(message), "Lumora!", wxOK | wxICON_ERROR);
    }

    void createStartupFrame(const uint8_t* picture, size_t length) override {
        if (!toolkitRunning() || m_startup) return;
        m_startup = new StartupFrame(picture, length);
    }
    bool hasStartupFrame() const override { return m_startup != nullptr; }
    int waitStartupFrame(const StartupModel& model, int seconds) override {
        return m_startup ? m_startup->waitModal(model.text(), seconds) : 0;
    }
    void showStartupFrame(const StartupModel& model) override {
        if (m_startup) m_startup->showModeless(model.text());
    }
    void printOnStartupFrame(int x, int y, const std::string& text) override {
        if (m_startup) m_startup->printAt(x, y, text);
    }
    void destroyStartupFrame() override {
        if (!m_startup) return;
        m_startup->Destroy();
        m_startup = nullptr;
    }

    bool clipboardText(std::string& text) override {
        text.clear();
        if (!toolkitRunning() || !wxTheClipboard->Open()) return false;
        wxTextDataObject data;
        bool found = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
        if (found) text = fromWx(data.GetText());
        return found;
    }
    void setClipboardText(const std::string& text) override {
        if (!toolkitRunning() || !wxTheClipboard->Open()) return;
        wxTheClipboard->SetData(new wxTextDataObject(toWx(text)));
        wxTheClipboard->Close();
    }
    uint32_t systemColour(int paletteIndex) override {
        if (!toolkitRunning()) return 0;
        wxColour colour = wxSystemSettings::GetColour(systemColourOf(paletteIndex));
        return uint32_t(colour.Red()) << 16 | uint32_t(colour.Green()) << 8 | colour.Blue();
    }
    int displayCount() override { return toolkitRunning() ? int(wxDisplay::GetCount()) : 1; }

    bool displayRect(int index, int& x, int& y, int& width, int& height) override {
        if (!toolkitRunning() || index < 0 || index >= int(wxDisplay::GetCount())) return false;
        wxRect rect = wxDisplay(unsigned(index)).GetGeometry();
        x = rect.x, y = rect.y, width = rect.width, height = rect.height;
        return true;
    }

    bool windowClassName(uint64_t window, std::string& className) override {
        className.clear();
        if (m_display == nullptr) m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr || window == 0) return false;
        XSync(m_display, False);
        s_badWindow = false;
        auto previous = XSetErrorHandler(ignoreBadWindow);
        XClassHint hint{};
        Status found = XGetClassHint(m_display, Window(window), &hint);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        if (found && hint.res_class) className = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return found && !s_badWindow;
    }

private:
    StartupFrame* m_startup = nullptr;
    Display* m_display = nullptr;
};

}  // namespace

ClientUi* createWxClientUi() {
    static WxClientUi ui;
    return &ui;
}

}  // namespace lmclient::wx
