// Process-wide state (process.h): the process paths, the WSID=SESSION switch,
// the forwarded database password and the service table.
#include "process.h"

#include "file_os.h"
#include "logger.h"

#include <cstdio>
#include <unistd.h>

ProcessState g_process;
RuntimeServices g_services;
BuiltinValues g_builtinValues;

// Message boxes shown before the client has a window: standard error and the log.
void showStartupMessage(const char* text) {
    logMessage(0, "%s", text);
    std::fprintf(stderr, "%s: %s\n", getApplicationName(), text);
}

namespace {

// A path cut after its last "/", with the slash.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Process paths

void initProcessPaths() {
    char buffer[LM_MAX_PATH];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        showStartupMessage("failed getting current working directory");
        g_process.startFolder.clear();
    } else {
        g_process.startFolder = buffer;
        if (g_process.startFolder.empty() || (g_process.startFolder.back() != '/' && g_process.startFolder.size() + 1 < sizeof buffer))
            g_process.startFolder += '/';
    }
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        showStartupMessage("failed getting exe path");
        g_process.executablePath.clear();
    } else {
        g_process.executablePath.assign(buffer, size_t(length));
    }
    if (g_process.executablePath.find('/') == std::string::npos) {
        char message[128];
        formatString(message, sizeof message,
                     "Binary path appears to be invalid because it does not have a %c in it.", '/');
        if (!g_process.executablePath.empty()) showStartupMessage(message);
    }
    g_process.executableFolder = folderOf(g_process.executablePath);
}

