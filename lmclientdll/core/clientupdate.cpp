// Self-update of the client library (see clientupdate.h).
#include "clientupdate.h"

#include "clientcommon.h"
#include "clientreconnect.h"
#include "common.h"
#include "connection.h"
#include "dllcall.h"
#include "file_os.h"
#include "lmclient_host.h"
#include "lmssl.h"
#include "lmterm.h"
#include "msgids.h"
#include "session.h"
#include "term.h"
#include "testevents.h"
#include "uiport.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace lmclient {

namespace {

constexpr int32_t INVALID_FILE_NAME = 4128;
constexpr int32_t NAME_TOO_LONG = 4129;
constexpr int32_t FILE_NOT_FOUND = 4152;
constexpr int32_t NO_MEMORY = 9000;
constexpr size_t APP_DATA_PATH_SIZE = 512;
// The hand-over's TLS steps: the old copy's shutdown and the new copy's
// handshake each get 10 seconds.
constexpr int64_t HANDOVER_TLS_US = 10 * 1000000LL;

// The one transfer in progress.
struct ProgramFileTransfer {
    bool open = false;
    std::string name;
    int32_t length = 0;   // announced size
    int32_t current = 0;  // bytes received
    std::vector<uint8_t> buffer;
};
ProgramFileTransfer s_transfer;

// The record of the copy loaded by LOAD_ALTERNATE_VERSION.
ClientExports* s_updatedClient = nullptr;

void releaseTransfer() { s_transfer = ProgramFileTransfer(); }

void closeUpdateDialog() {
    if (g_client.ui) g_client.ui->closeUpdateDialog();
}

// Writes the buffer to path: a temporary file beside it, flushed and renamed
// over the name. 0 or the Lumora error of the failing step.
int32_t writeLibraryFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::string temporary = path + ".part";
    int slot = openFile(OFW_REPLACE, temporary.c_str(), 1);
    if (slot < 0) return getLmError();
    int32_t error = 0;
    size_t written = 0;
    while (written < data.size()) {
        int chunk = int(std::min<size_t>(data.size() - written, 1 << 20));
        int count = writeFile(slot, data.data() + written, chunk);
        if (count <= 0) {
            error = getLmError();
            break;
        }
        written += size_t(count);
        if (count < chunk) {
            error = getLmError();
            break;
        }
    }
    if (error == 0 && syncFile(slot) != 0) error = getLmError();
    if (closeFile(slot) != 0 && error == 0) error = getLmError();
    if (error == 0) {
        int rc = renameFile(path.c_str(), temporary.c_str(), 1);
        if (rc != 0) error = rc > 0 ? rc : getLmError();
    }
    if (error != 0) {
        deletePath(temporary.c_str());
        if (error <= 0) error = 4320;
    }
    return error;
}

}  // namespace

int findLocalAppData(std::string& folder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        folder = std::string(data) + "/KRN";
        return 0;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return FILE_NOT_FOUND;
    folder = std::string(home) + "/.local/share/KRN";
    return 0;
}

int appendToAppDataPath(const std::string& folder, const std::string& name, std::string& path) {
    std::string full = folder + "/" + name;
    if (full.size() >= APP_DATA_PATH_SIZE) return NAME_TOO_LONG;
    path = full;
    return 0;
}

bool isPlainUpdateFileName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c < 32 || c == '/' || c == '\\' || c == 127) return false;
    }
    return true;
}

// ---- the transfer -------------------------------------------------------------

int32_t startTransfer(const std::string& name, int32_t size) {
    if (!isPlainUpdateFileName(name)) {
        clientLog(0, "Program file transfer of a name that is not a plain file name refused.");
        return INVALID_FILE_NAME;
    }
    if (size < 0) return NO_MEMORY;
    ProgramFileTransfer transfer;
    try {
        transfer.buffer.resize(size_t(size));
        transfer.name = name;
    } catch (const std::bad_alloc&) {
        return NO_MEMORY;
    }
    if (g_client.ui && !s_transfer.open) g_client.ui->openUpdateDialog(name, size);
    transfer.open = true;
    transfer.length = size;
    s_transfer = std::move(transfer);
    return 0;
}

int32_t receiveChunk(const uint8_t* data, int32_t size) {
    if (size < 0 || int64_t(size) + s_transfer.current > s_transfer.length)
        assertionFailed("size + s_programFileTranferCurrent <= s_programFileTranferLength");
    if (size > 0) std::memcpy(s_transfer.buffer.data() + s_transfer.current, data, size_t(size));
    s_transfer.current += size;
    int percent = s_transfer.length > 0 ? int(int64_t(s_transfer.current) * 100 / s_transfer.length) : 100;
    signalTestEvent("update transferred %i %i %i", s_transfer.current, s_transfer.length, percent);
    if (g_client.ui) g_client.ui->showUpdateProgress(s_transfer.current, s_transfer.length, percent);
    return 0;
}

int32_t finishTransfer() {
    closeUpdateDialog();
    processPendingGuiEvents();
    if (!s_transfer.open) return INVALID_FILE_NAME;
    std::string folder, path;
    if (int rc = findLocalAppData(folder); rc != 0) return rc;
    // The folder and the parents it needs (the application data folder
    // itself may not exist yet on a fresh account).
    for (size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            setSystemError(errno);
            int32_t error = getLmError();
            releaseTransfer();
            return error;
        }
    }
    if (int rc = appendToAppDataPath(folder, s_transfer.name, path); rc != 0) {
        releaseTransfer();
        return rc;
    }
    if (s_transfer.current != s_transfer.length)
        assertionFailed("s_programFileTranferCurrent == s_programFileTranferLength");
    int32_t error = writeLibraryFile(path, s_transfer.buffer);
    clientLog(error ? 0 : 4, "Updated client library %s written: %i.", path.c_str(), error);
    signalTestEvent("update written %i", error);
    releaseTransfer();
    return error;
}

int32_t loadAlternate(const std::string& name, bool report) {
    if (!isPlainUpdateFileName(name)) return INVALID_FILE_NAME;
    std::string folder, path;
    if (int rc = findLocalAppData(folder); rc != 0) return rc;
    if (int rc = appendToAppDataPath(folder, name, path); rc != 0) return rc;
    if (g_client.loader == nullptr) return -1;
    // The new copy brings its own reference to the toolkit; this one keeps
    // it loaded when the host releases the old copy.
    pinClientToolkit();
    void* loaded = g_client.loader(path.c_str(), report ? 1 : 0);
    if (loaded == nullptr) loaded = g_client.loader(name.c_str(), report ? 1 : 0);
    s_updatedClient = static_cast<ClientExports*>(loaded);
    signalTestEvent("update loaded %i", loaded ? 1 : 0);
    return loaded ? 0 : -1;
}

void* updatedClient() { return s_updatedClient; }

// ---- the handlers ---------------------------------------------------------------

void startProgramFileTransfer(const RemoteArgs& args) {
    sendClientMessage(INIT_PROGRAM_FILE_TRANSFER_RET, {remoteInt(startTransfer(args.text(0), args.intValue(1)))});
}

void receiveProgramFileData(const RemoteArgs& args) {
    int32_t rc = receiveChunk(args.data(0), args.dataLength(0));
    sendClientMessage(TRANSFER_PROGRAM_FILE_DATA_RET, {remoteInt(rc)});
}

void finishProgramFileTransfer(const RemoteArgs&) {
    sendClientMessage(FINISH_PROGRAM_FILE_TRANSFER_RET, {remoteInt(finishTransfer())});
}

void loadAlternateVersion(const RemoteArgs& args) {
    sendClientMessage(LOAD_ALTERNATE_VERSION_RET, {remoteInt(loadAlternate(args.text(0), args.intValue(1) != 0))});
}

void startAlternateVersion(const RemoteArgs&) {
    ClientExports* next = s_updatedClient;
    if (next == nullptr || next->startUpdatedVersion == nullptr) {
        clientLog(0, "START_ALTERNATE_VERSION without an updated client library.");
        return;
    }
    // The new copy is not initialised yet: these two exports only store.
    if (auto setName = reinterpret_cast<SetUserNameExport>(dlsym(next->library, "setUserName")))
        setName(userName().c_str());
    int socket = 0;
    if (g_client.mode == CLIENT_MODE_SOCKET && g_sslSocket != nullptr) {
        int kept = g_sslSocket->m_socket;
        bool shutDown = shutdownSsl(HANDOVER_TLS_US) == 0;
        closeSslConnection(false);
        stopSocketLink();
        if (shutDown)
            socket = kept;
        else
            closeSocket(kept);  // the new copy reconnects through the listener
    }
    g_client.loopFlags = LOOP_HAND_OVER;
    stopDllWorker();
    signalTestEvent("update handed over %i", socket != 0 ? 1 : 0);
    next->startUpdatedVersion(socket, g_client.reconnectId);
    if (g_client.mode == CLIENT_MODE_SOCKET) {
        // The main loop returns to the host, and stops the toolkit then.
        closeTerminalWindows();
    } else {
        // An in-process host switches as soon as this call returns: the new
        // copy starts the toolkit again in its initClient.
        closeClientWindows();
    }
}

void reestablishSsl(int socket) {
    if (g_connectionUi) g_connectionUi->openConnectionDialog(true);
    if (prepareConnection() != 0) fatalExit(0);
    g_connection.startTime = currentUnixTime();
    bool linked = false;
    if (socket > 0) {
        std::string error;
        if (newSslConnection(socket, SslRole::Client, &error, g_connection.hostName.c_str()) == 0) {
            clientLog(2, "Re-establishing SSL link with updated client.");
            addConnectionText("Re-establishing SSL link with updated client.");
            g_sslSocket->m_timeoutUs = HANDOVER_TLS_US;
            linked = sslHandshake(g_sslSocket, HANDOVER_TLS_US, "re-establishing the link with the runtime") == 0;
            if (!linked) clientLog(0, "%s", g_sslSocket->m_errorText.c_str());
        } else {
            clientLog(0, "%s", error.c_str());
            closeSocket(socket);
        }
    }
    startSocketLink();
    if (linked) {
        g_sslSocket->m_timeoutUs = int64_t(g_client.sslWaitSeconds > 0 ? g_client.sslWaitSeconds : 15) * 1000000;
        if (g_connectionUi) g_connectionUi->closeConnectionDialog();
    } else {
        handleConnectionLoss();
    }
    signalTestEvent("update link %i", linked ? 1 : 0);
    sendClientMessage(START_ALTERNATE_VERSION_RET, {});
}

#ifdef LM_TEST_HOOKS
void resetUpdateForTest() {
    releaseTransfer();
    s_updatedClient = nullptr;
}
#endif

}  // namespace lmclient
