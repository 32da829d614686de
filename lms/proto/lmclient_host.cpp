// Hosting the client library inside the runtime's process.
#include "lmclient_host.h"

#include "common.h"
#include "logger.h"
#include "remote.h"
#include "testhooks.h"
#include "version.h"
#include "process.h"

#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <ctime>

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

// The toolkit's main context, reached through the GLib the client library
// brought into the process (GLib is never linked into the runtime itself).
// The runtime's waits sleep in its poll set with the debugger's socket, the
// way the library's own waits do, and dispatch what arrives.
struct PollRecord {  // GPollFD
    int fd;
    unsigned short events;
    unsigned short revents;
};
struct MainContextCalls {
    void* (*contextDefault)() = nullptr;
    int (*acquire)(void*) = nullptr;
    void (*release)(void*) = nullptr;
    int (*prepare)(void*, int*) = nullptr;
    int (*query)(void*, int, int*, PollRecord*, int) = nullptr;
    int (*check)(void*, int, PollRecord*, int) = nullptr;
    void (*dispatch)(void*) = nullptr;
    int (*poll)(PollRecord*, unsigned, int) = nullptr;
};
MainContextCalls s_mainContext;

bool bindMainContext() {
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (glib == nullptr) return false;  // a client without the toolkit
    MainContextCalls calls;
    auto bind = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(glib, name));
        return slot != nullptr;
    };
    bool complete = bind(calls.contextDefault, "g_main_context_default") &&
                    bind(calls.acquire, "g_main_context_acquire") && bind(calls.release, "g_main_context_release") &&
                    bind(calls.prepare, "g_main_context_prepare") && bind(calls.query, "g_main_context_query") &&
                    bind(calls.check, "g_main_context_check") && bind(calls.dispatch, "g_main_context_dispatch") &&
                    bind(calls.poll, "g_poll");
    dlclose(glib);  // the library keeps GLib loaded
    if (complete) s_mainContext = calls;
    return complete;
}

// The runtime's wait in stand-alone mode: up to the time, woken by the
// toolkit's input (the display connection), its timers or the wake
// descriptor (the debugger link), which the round serves afterwards.
void waitForClientInput(int64_t microseconds) {
    int milliseconds = int((microseconds + 999) / 1000);
    const MainContextCalls& g = s_mainContext;
    void* context = g.contextDefault();
    if (!g.acquire(context)) {
        struct timespec pause = {milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        return;
    }
    int priority = 0;
    g.prepare(context, &priority);
    std::vector<PollRecord> records(16);
    int timeout = -1;
    for (;;) {
        int needed = g.query(context, priority, &timeout, records.data(), int(records.size()));
        bool fitted = needed <= int(records.size());
        records.resize(size_t(needed));
        if (fitted) break;
    }
    int toolkitRecords = int(records.size());
    int wake = wakeDescriptor();
    if (wake >= 0) records.push_back(PollRecord{wake, POLLIN, 0});
    if (timeout >= 0 && timeout < milliseconds) milliseconds = timeout;
    g.poll(records.data(), unsigned(records.size()), milliseconds);
    if (g.check(context, priority, records.data(), toolkitRecords)) g.dispatch(context);
    g.release(context);
}

// The runtime's idle hook of initClient: the runtime has nothing to do there.
void idleEventsHook() {}

// The library calls a void hook; the runtime's debugger poll reports whether
// a debugger is connected, which the library does not need.
extern "C" void pollDebugSocketTrampoline() { pollDebugSocketCallback(); }
extern "C" int hostWaitTrampoline(int fd, int timeoutMs) { return hostWaitCallback(fd, timeoutMs); }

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
    dlerror();
    exports->setHostWaitFunction =
        reinterpret_cast<SetHostWaitFunctionExport>(dlsym(library, "setHostWaitFunction"));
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

namespace {
// dl_iterate_phdr's visitor: the paths of the loaded toolkit libraries.
int collectToolkitLibrary(struct dl_phdr_info* info, size_t, void* data) {
    const char* name = info->dlpi_name;
    if (name == nullptr || *name == '\0') return 0;
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (std::strncmp(base, "libwx_", 6) == 0 || std::strncmp(base, "libgtk-3.so", 11) == 0 ||
        std::strncmp(base, "libgdk-3.so", 11) == 0)
        static_cast<std::vector<std::string>*>(data)->push_back(name);
    return 0;
}
}  // namespace

int pinClientToolkit() {
    std::vector<std::string> names;
    dl_iterate_phdr(collectToolkitLibrary, &names);
    int pinned = 0;
    for (const std::string& name : names) {
        // RTLD_NOLOAD takes only what is loaded already; RTLD_NODELETE keeps
        // it for the rest of the process.
        if (dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) ++pinned;
    }
    return pinned;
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
    std::string path = g_process.executablePath.empty() ? executablePath() : g_process.executablePath;
    std::string folder = g_process.executableFolder.empty() ? executableFolder() : g_process.executableFolder;
    std::string current = g_process.startFolder;
    if (current.empty()) {
        char cwd[4096];
        current = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
    }
    exports->initClient(CLIENT_MODE_IN_PROCESS, LM_RELEASE_TEXT, path.c_str(), current.c_str(), folder.c_str(),
                        loadUpdatedLocalClient, nullptr, pollDebugSocketTrampoline, idleEventsHook);
    if (bindMainContext()) setClientWaitHook(waitForClientInput);
    if (exports->setHostWaitFunction) exports->setHostWaitFunction(hostWaitTrampoline);
}

int loadLocalClient() {
    std::string folder = g_process.executableFolder.empty() ? executableFolder() : g_process.executableFolder;
#ifdef LM_TEST_HOOKS
    // Tests host a library from another folder than the one the runtime
    // sends updates from.
    if (const char* hosted = std::getenv("LM_TEST_CLIENT_LIBRARY_FOLDER"); hosted && *hosted && s_testFolder.empty())
        s_testFolder = std::string(hosted) + "/";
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

extern "C" void* loadUpdatedLocalClient(const char* path, uint8_t report) {
    if (path == nullptr || *path == '\0') return nullptr;
    // The toolkit the hosted copy brought must survive that copy.
    pinClientToolkit();
    return loadClientLibrary(path, report != 0);
}

bool switchToUpdatedLocalClient() {
    ClientExports* old = s_localClient;
    if (old == nullptr) return false;
    auto* next = static_cast<ClientExports*>(old->getUpdatedClient());
    if (next == nullptr || next == old) return false;
    logMessage(4, "Switching the hosted client library from %s to %s.", old->path.c_str(), next->path.c_str());
    // Only the table goes: the old module stays mapped (invariant 4).
    delete old;
    s_localClient = nullptr;
    startLocalClient(next);
    return true;
}

bool localClientIsFile(const std::string& path) {
    if (s_localClient == nullptr) return false;
    struct stat hosted, other;
    if (::stat(s_localClient->path.c_str(), &hosted) != 0 || ::stat(path.c_str(), &other) != 0) return false;
    return hosted.st_dev == other.st_dev && hosted.st_ino == other.st_ino;
}

void pollDebugSocketCallback() {
    if (g_pollDebugSocket) g_pollDebugSocket();
}

int hostWaitCallback(int fd, int timeoutMs) {
    return waitForInput(fd, timeoutMs < 0 ? -1 : int64_t(timeoutMs) * 1000) ? 1 : 0;
}

void unloadClientLibrary() {
    if (s_localClient == nullptr) return;
    clearClientTransport();
    setClientWaitHook(nullptr);
    g_processPendingEvents = nullptr;
    g_processIdleEvents = nullptr;
    ClientExports* exports = s_localClient;
    s_localClient = nullptr;
    freeClientExports(exports);
}

#ifdef LM_TEST_HOOKS
void testSetClientLibraryFolder(const std::string& folder) { s_testFolder = folder; }
#endif
