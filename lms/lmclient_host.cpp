// Hosting the client library inside the runtime's process.
#include "lmclient_host.h"

#include "common.h"
#include "logger.h"
#include "remote.h"
#include "startup.h"
#include "version.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

ClientExports* s_localClient = nullptr;
#ifdef LM_TEST_HOOKS
std::string s_testFolder;
#endif

// dlerror's text names the file and the reason; errno is rarely set by it.
void reportLoadFailure(const std::string& path, int systemError, const char* detail) {
    char text[1200];
    std::snprintf(text, sizeof text, "LoadLibrary %s failed with syserr code %i", path.c_str(), systemError);
    showStartupMessage(text);
    if (detail) logMessage(0, "%s", detail);
}

void reportFreeFailure() {
    char text[160];
    std::snprintf(text, sizeof text, "failed to release dll syserr= %i", errno);
    showStartupMessage(text);
    if (const char* detail = dlerror()) logMessage(0, "%s", detail);
}

// The runtime's idle hook of initClient: the runtime has nothing to do there.
void idleEventsHook() {}

// The library calls a void hook; the runtime's debugger poll reports whether
// a debugger is connected, which the library does not need.
extern "C" void pollDebugSocketTrampoline() { pollDebugSocketCallback(); }

}  // namespace

std::string executablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return std::string(buffer, size_t(n));
}

std::string executableFolder() {
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int clientLibraryPath(const std::string& folder, const char* platform, const char* kind, const char* build,
                      std::string& out) {
    out.clear();
    bool windows = std::strcmp(platform, "x64") == 0 || std::strcmp(platform, "Win32") == 0;
    char name[CLIENT_LIBRARY_PATH_SIZE];
    int n = std::snprintf(name, sizeof name, "lmclientdll%s-%s-%s-%s.%s", LM_VERSION_TAG, platform, build, kind,
                          windows ? "dll" : "so");
    if (n < 0 || size_t(n) + folder.size() >= size_t(CLIENT_LIBRARY_PATH_SIZE)) return 4129;  // name too long
    out = folder + name;
    return 0;
}

ClientExports* bindClientExports(void* library, const std::string& path, bool report) {
    auto exports = std::make_unique<ClientExports>();
    exports->library = library;
    exports->path = path;
    bool complete = true;
    auto bind = [&](auto& slot, const char* name) {
        dlerror();
        void* symbol = dlsym(library, name);
        if (symbol == nullptr) {
            if (report) {
                char text[200];
                std::snprintf(text, sizeof text, "Dll symbol error %s\n", name);
                showStartupMessage(text);
            }
            complete = false;
            return;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    bind(exports->processPendingEventsExport, "processPendingEventsExport");
    bind(exports->processIdleEventsExport, "processIdleEventsExport");
    bind(exports->receiveMessage, "receiveMessage");
    bind(exports->initClient, "initClient");
    bind(exports->transferMessage, "transferMessage");
    bind(exports->initTransferFunctions, "initTransferFunctions");
    bind(exports->connectToServer, "connectToServer");
    bind(exports->startUpdatedVersion, "startUpdatedVersion");
    bind(exports->getUpdatedClient, "getUpdatedClient");
    bind(exports->enterClientMainLoop, "enterClientMainLoop");
    bind(exports->exitClientMainLoop, "exitClientMainLoop");
    bind(exports->setCommandLineArguments, "setCommandLineArguments");
    bind(exports->setPluginArguments, "setPluginArguments");
    return complete ? exports.release() : nullptr;
}

ClientExports* loadClientLibrary(const std::string& path, bool report) {
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        int systemError = errno;
        const char* detail = dlerror();
        if (report) reportLoadFailure(path, systemError, detail);
        return nullptr;
    }
    ClientExports* exports = bindClientExports(library, path, report);
    if (exports == nullptr && dlclose(library) != 0) reportFreeFailure();
    return exports;
}

void freeClientExports(ClientExports* exports) {
    if (exports == nullptr) return;
    if (exports->library != nullptr && dlclose(exports->library) != 0) reportFreeFailure();
    delete exports;
}

void startLocalClient(ClientExports* exports) {
    lmassert(exports != nullptr);
    s_localClient = exports;
    g_processPendingEvents = exports->processPendingEventsExport;
    g_processIdleEvents = exports->processIdleEventsExport;
    exports->initTransferFunctions(receiveFromLocalClient);
    useLocalClientTransport(exports->transferMessage, exports->receiveMessage);

    // The process paths of start-up; a host that has not filled them (tests)
    // gets them read here.
    std::string path = g_executablePath.empty() ? executablePath() : g_executablePath;
    std::string folder = g_executableFolder.empty() ? executableFolder() : g_executableFolder;
    std::string current = g_startFolder;
    if (current.empty()) {
        char cwd[4096];
        current = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    }
    exports->initClient(CLIENT_MODE_IN_PROCESS, LM_RELEASE_TEXT, path.c_str(), current.c_str(), folder.c_str(),
                        nullptr, nullptr, pollDebugSocketTrampoline, idleEventsHook);
}

int loadLocalClient() {
    std::string folder = g_executableFolder.empty() ? executableFolder() : g_executableFolder;
#ifdef LM_TEST_HOOKS
    if (!s_testFolder.empty()) folder = s_testFolder;
#endif
    std::string path;
    ClientExports* exports = nullptr;
    if (clientLibraryPath(folder, LM_PLATFORM_WORD, "gui", "Release", path) == 0) exports = loadClientLibrary(path);
    if (exports == nullptr) {
        showStartupMessage("Failed to load lm client dll.");
        fatalExit(-1);
    }
    startLocalClient(exports);
    return 0;
}

ClientExports* localClientExports() { return s_localClient; }

void sendToLocalClient(const uint8_t* frame) {
    if (s_localClient == nullptr) return;
    s_localClient->transferMessage(frame);
    if (!isReplyId(int32_t(readBigEndian32(frame + 4)))) s_localClient->receiveMessage();
}

void pollDebugSocketCallback() {
    if (g_pollDebugSocket) g_pollDebugSocket();
}

void unloadClientLibrary() {
    if (s_localClient == nullptr) return;
    clearClientTransport();
    g_processPendingEvents = nullptr;
    g_processIdleEvents = nullptr;
    ClientExports* exports = s_localClient;
    s_localClient = nullptr;
    freeClientExports(exports);
}

#ifdef LM_TEST_HOOKS
void testSetClientLibraryFolder(const std::string& folder) { s_testFolder = folder; }
#endif
