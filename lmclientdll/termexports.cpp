// The exports of the client library: the only names that leave it, with C
// linkage. Two kinds of host call them: the launcher (socket mode) and the
// runtime running stand-alone (in-process mode); an embedding host adds
// setPluginArguments.
//
// No exception crosses an export: an allocation failure inside one takes
// the client's fatal path. Hardware faults are reported by the host's crash
// handlers, which are process-wide.
#include "term.h"
#include "session.h"
#include "common.h"
#include "logger.h"
#include "lmterm.h"
#include "testevents.h"
#include "uiport.h"
#include "clientcommon.h"
#include "gui/desktop.h"
#include "gui/initwx.h"
#include "gui/wxui.h"
#include "gui/lmcontrols.h"
#include "gui/winterm.h"
#include "screencontrol.h"
#include "termport.h"
#include "connection.h"
#include "clientupdate.h"
#include "gui/connectiondialog.h"

#include <cstdio>
#include <cstring>
#include <new>

#define LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace lmclient;

// The parameter record of setPluginArguments.
struct PluginParameterRecord {
    void* hostWindow;
    int count;
    const char* const* names;
    const char* const* values;
};

// Runs an export's body; an exception is the fatal path, never the host's.
template <typename Body>
auto guarded(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        lmclient::assertionFailed("Out of memory in the client library.");
    } catch (...) {
        lmclient::assertionFailed("Unexpected exception in the client library.");
    }
}

// The services of the library's own copy of the common code report through
// the client: its assertions take the client's fatal path, its process end
// is the client's, and its log lines go to the runtime.
[[noreturn]] int clientFatalHandler(const char* message, int code, bool) {
    if (code == -1) lmclient::assertionFailed(message);
    lmclient::fatalError(message, code);
}
void clientExitHandler(int code) { lmclient::fatalExit(code); }
void forwardCommonLog(int, int level, const char* text) { forwardLogEvent(level, text); }

void bindCommonServices() {
    setFatalErrorHandler(clientFatalHandler);
    setExitProcessHandler(clientExitHandler);
    setDebugMessageLogHook(forwardCommonLog);
}

// The library's globals are set up once per load.
struct LoadCheck {
    LoadCheck() {
        if (s_verifyLoad) lmclient::assertionFailed("!s_verifyLoad");
        s_verifyLoad = true;
    }
    static bool s_verifyLoad;
};
bool LoadCheck::s_verifyLoad = false;
const LoadCheck s_loadCheck;

// Writes 1 into the host's unload flag when the library leaves memory.
struct VerifyUnload {
    ~VerifyUnload() {
        if (g_client.unloadFlag) *g_client.unloadFlag = 1;
    }
};
const VerifyUnload s_verifyUnload;

bool s_handedOver = false;
int s_handedOverSocket = 0;

}  // namespace

LM_EXPORT int connectToServer() {
    return guarded([] {
        g_connectionUi = wx::createConnectionUi();
        establishServerConnection();
        return 0;
    });
}

LM_EXPORT int enterClientMainLoop() {
    return guarded([] {
        if (s_handedOver) {
            // An older copy handed this one the session: the TLS link to the
            // runtime on its socket comes first.
            int socket = s_handedOverSocket;
            s_handedOver = false;
            s_handedOverSocket = 0;
            if (g_client.mode == CLIENT_MODE_SOCKET) {
                if (g_connectionUi == nullptr) g_connectionUi = wx::createConnectionUi();
                reestablishSsl(socket);
            }
        }
        g_client.loopFlags = 0;
        while (g_client.loopFlags == 0) lmclient::pollWithPause();
        if (g_client.loopFlags & LOOP_END) {
            if (g_client.loopFlags & LOOP_TELL_RUNTIME) sendClientTerminating();
            lmclient::fatalExit(0);
        }
        // A hand-over: the new copy starts the toolkit again, so this one
        // stops it before the host switches.
        if (g_client.ui) g_client.ui->shutdown();
        return g_client.loopFlags;
    });
}

LM_EXPORT void exitClientMainLoop() {
    guarded([] { g_client.loopFlags = LOOP_END | LOOP_TELL_RUNTIME; });
}

LM_EXPORT void* getUpdatedClient() { return updatedClient(); }

LM_EXPORT void initClient(uint8_t mode, const char* releaseText, const char* executablePath,
                          const char* currentFolder, const char* executableFolder, LoaderCallback loader,
                          ExitCallback exitCallback, HostHook pendingEventsHook, HostHook idleEventsHook) {
    guarded([&] {
        g_client.mode = mode;
        g_client.hasHostRelease = releaseText != nullptr;
        g_client.hostRelease = releaseText ? releaseText : "";
        g_client.executablePath = executablePath ? executablePath : "";
        g_client.currentFolder = currentFolder ? currentFolder : "";
        g_client.executableFolder = executableFolder ? executableFolder : "";
        g_client.loader = loader;
        g_client.exitCallback = exitCallback;
        g_client.pendingEventsHook = pendingEventsHook;
        g_client.idleEventsHook = idleEventsHook;
        bindCommonServices();
        if (!wx::startToolkit())
            lmclient::fatalError("The graphical client cannot start: the display cannot be opened (is DISPLAY set?).", -1);
        g_client.ui = wx::createWxClientUi();
        setDesktopPort(wx::x11Desktop());
        g_terminalPort = wx::createWxTerminalPort();
        g_controlPort = wx::createWxControlPort();
        if (s_handedOver && mode == CLIENT_MODE_IN_PROCESS) {
            // An in-process host switched to this copy after the hand-over
            // (its packet callback is set): this copy answers the runtime's
            // START_ALTERNATE_VERSION_CALL.
            s_handedOver = false;
            s_handedOverSocket = 0;
            sendClientMessage(START_ALTERNATE_VERSION_RET, {});
        }
    });
}

LM_EXPORT void initTransferFunctions(PacketCallback callback) { g_client.packetCallback = callback; }

// Not among the specified exports: an in-process host hands over its wait,
// so that the client's own waits also wake when the runtime's links (its
// debugger) have input.
LM_EXPORT void setHostWaitFunction(HostWaitFunction wait) { g_client.hostWait = wait; }

LM_EXPORT int processIdleEventsExport() {
    guarded([] { lmclient::processIdleEvents(); });
    return 0;
}

LM_EXPORT void processPendingEventsExport() {
    guarded([] { lmclient::processPendingEvents(); });
}

LM_EXPORT int receiveMessage() {
    return guarded([] { return receivePendingMessage(); });
}

LM_EXPORT void setCommandLineArguments(int argc, char** argv) {
    guarded([&] { lmclient::setCommandLineArguments(argc, argv); });
}

LM_EXPORT void setPluginArguments(const void* parameters, void* exitContext, uint8_t* unloadFlag) {
    guarded([&] {
        if (parameters) {
            const auto* record = static_cast<const PluginParameterRecord*>(parameters);
            // The base window inside the host's window comes with the terminal.
            parsePluginParameters(record->hostWindow, record->count, record->names, record->values);
        }
        g_client.exitContext = exitContext;
        g_client.unloadFlag = unloadFlag;
    });
}

LM_EXPORT void setUserName(const char* name) { lmclient::setUserName(name); }

LM_EXPORT void startUpdatedVersion(int socket, const uint8_t* reconnectId) {
    guarded([&] {
        s_handedOver = true;
        s_handedOverSocket = socket;
        if (reconnectId) std::memcpy(g_client.reconnectId, reconnectId, sizeof g_client.reconnectId);
    });
}

LM_EXPORT void transferMessage(const uint8_t* frame) {
    guarded([&] { setPendingPacket(frame); });
}
