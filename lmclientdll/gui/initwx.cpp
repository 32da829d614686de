// Toolkit start-up and event pumping (see initwx.h).
#include "initwx.h"

#include "session.h"
#include "clientreconnect.h"
#include "term.h"
#include "testevents.h"

#include <glib.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sysopt.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <X11/Xlib.h>

#include <time.h>

#include <vector>

namespace lmclient::wx {

namespace {

// The client's event loop: made active so that the toolkit's pending and
// dispatch calls work, never run.
class lmEventLoop : public wxGUIEventLoop {};

// Toolkit log messages go to the client's log at level 10.
class LogWXMessages : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override {
        clientLog(10, "wx message: %s", static_cast<const char*>(text.utf8_str()));
    }
};

class lmApp : public wxApp {
public:
    lmApp() : m_loop(new lmEventLoop) {}
    ~lmApp() override { delete m_loop; }

    bool OnInit() override {
        SetVendorName("KRN");
        SetAppName("Lumora!");
        wxSystemOptions::SetOption("msw.window.no-clip-children", 1);
        wxSystemOptions::SetOption("msw.staticbox.optimized-paint", 0);
        // The client's settings live in the user's settings file (usersettings.h);
        // the toolkit must not make a configuration file of its own.
        wxConfigBase::DontCreateOnDemand();
        return true;
    }

    int OnExit() override {
        delete wxConfigBase::Set(nullptr);
        return 0;
    }

    // Debian's toolkit checks its assertions: they are logged, never fatal.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                         const wxChar* message) override {
        clientLog(0, "wxWidgets caused as assertion failure. %s:%d %s: %s %s",
                  static_cast<const char*>(wxString(file).utf8_str()), line,
                  static_cast<const char*>(wxString(function).utf8_str()),
                  static_cast<const char*>(wxString(condition).utf8_str()),
                  static_cast<const char*>(wxString(message).utf8_str()));
    }

    wxEventLoopBase* loop() { return m_loop; }

private:
    lmEventLoop* m_loop;
};

wxAppConsole* createApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "your program");
    auto* app = new lmApp;
    wxEventLoopBase::SetActive(app->loop());
    return app;
}

// The application-creation hook is registered when the library is loaded.
const wxAppInitializer s_appInitializer(createApp);

bool s_running = false;
bool s_stopped = false;

lmApp* app() { return s_running ? static_cast<lmApp*>(wxTheApp) : nullptr; }

}  // namespace

bool startToolkit() {
    if (s_running) return true;
    if (s_stopped) return false;  // the toolkit cannot start twice in one process
    delete wxLog::SetActiveTarget(new LogWXMessages);
    static char program[] = "lumora";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
        clientLog(0, "The graphical toolkit could not start: no display.");
        return false;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        clientLog(0, "The graphical toolkit could not start.");
        wxEntryCleanup();
        return false;
    }
    wxTheApp->argc = 0;
    wxInitAllImageHandlers();
    s_running = true;
    signalTestEvent("toolkit ready");
    return true;
}

bool toolkitRunning() { return s_running; }

void dispatchPending() {
    if (!app()) return;
    wxEventLoopBase* loop = app()->loop();
    while (app() && loop->Pending()) loop->Dispatch();
    if (app()) app()->ProcessPendingEvents();
}

bool runIdle() { return app() ? app()->ProcessIdle() : false; }

void waitForInput(int64_t microseconds) {
    int milliseconds = int((microseconds + 999) / 1000);
    GMainContext* context = g_main_context_default();
    if (!app() || !g_main_context_acquire(context)) {
        struct timespec pause = {milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        return;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    for (;;) {
        gint needed = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()));
        if (size_t(needed) <= fds.size()) {
            fds.resize(size_t(needed));
            break;
        }
        fds.resize(size_t(needed));
    }
    // A toolkit timer due earlier shortens the wait.
    if (timeout >= 0 && timeout < milliseconds) milliseconds = timeout;
    // In socket mode the runtime's link wakes the wait too.
    int link = lmclient::linkWaitDescriptor();
    if (link >= 0) fds.push_back(GPollFD{link, G_IO_IN | G_IO_HUP | G_IO_ERR, 0});
    if (g_client.hostWait) {
        // The host's wait watches the display connection and the host's own
        // links together; the toolkit's poll set is then read without waiting.
        g_client.hostWait(ConnectionNumber(wxGetX11Display()), milliseconds);
        milliseconds = 0;
    }
    g_poll(fds.data(), guint(fds.size()), milliseconds);
    if (link >= 0) fds.pop_back();
    if (g_main_context_check(context, priority, fds.data(), gint(fds.size()))) g_main_context_dispatch(context);
    g_main_context_release(context);
}

void stopToolkit() {
    if (!s_running) return;
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    dispatchPending();
    if (app()) app()->ProcessIdle();  // deletes the destroyed windows
    s_running = false;
    s_stopped = true;
    wxTheApp->OnExit();
    wxEntryCleanup();  // also deletes the log target
    signalTestEvent("toolkit stopped");
}

}  // namespace lmclient::wx
