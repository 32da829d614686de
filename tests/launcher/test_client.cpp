// A stand-in client library for the launcher's tests: it exports the 13
// entry points the launcher binds and appends one line per call it receives
// to the file named by LMLAUNCHER_LOG, so a test can check what the launcher
// did and in which order. Its behaviour comes from the environment, read
// when a call arrives (<L> is this copy's letter, LM_TEST_CLIENT_LETTER):
//   LMLAUNCHER_UPDATE_<L>  during enterClientMainLoop, load this path through
//                          the launcher's loader callback (an update)
//   LMLAUNCHER_EXIT_<L>    during enterClientMainLoop, end the process with
//                          this exit code (the end of a session)
// Plain C calls only: the copy must leave memory at dlclose, which the tests
// observe through its destructor's line.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef LM_TEST_CLIENT_LETTER
#define LM_TEST_CLIENT_LETTER "a"
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using LoaderCallback = void* (*)(const char* path, uint8_t report);
LoaderCallback s_loader = nullptr;
void* s_updated = nullptr;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
    const char* path = std::getenv("LMLAUNCHER_LOG");
    if (path == nullptr) return;
    FILE* log = std::fopen(path, "a");
    if (log == nullptr) return;
    std::fputs(LM_TEST_CLIENT_LETTER " ", log);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(log, format, arguments);
    va_end(arguments);
    std::fputc('\n', log);
    std::fclose(log);
}

const char* setting(const char* prefix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%s", prefix, LM_TEST_CLIENT_LETTER);
    return std::getenv(name);
}

const char* orNull(const void* pointer) { return pointer == nullptr ? "null" : "set"; }

__attribute__((destructor)) void unloaded() { record("unloaded"); }

}  // namespace

EXPORT void initClient(uint8_t mode, const char* releaseText, const char* executablePath, const char* currentFolder,
                       const char* executableFolder, LoaderCallback loader, void* exitCallback, void* pendingHook,
                       void* idleHook) {
    s_loader = loader;
    record("initClient mode=%u release=%s exe=%s cwd=%s folder=%s loader=%s exit=%s pending=%s idle=%s", mode,
           releaseText, executablePath, currentFolder, executableFolder, orNull((const void*)loader),
           orNull(exitCallback), orNull(pendingHook), orNull(idleHook));
}

EXPORT void setCommandLineArguments(int argc, char** argv) {
    char text[2000] = "";
    for (int i = 0; i < argc; ++i) {
        std::strncat(text, "|", sizeof text - std::strlen(text) - 1);
        std::strncat(text, argv[i], sizeof text - std::strlen(text) - 1);
    }
    record("setCommandLineArguments %d %s", argc, text);
}

EXPORT int connectToServer() {
    record("connectToServer");
    return 0;
}

EXPORT int enterClientMainLoop() {
    record("enterClientMainLoop");
    if (const char* update = setting("LMLAUNCHER_UPDATE_")) {
        s_updated = s_loader ? s_loader(update, 1) : nullptr;
        record("update %s", orNull(s_updated));
    }
    if (const char* code = setting("LMLAUNCHER_EXIT_")) {
        record("exit %s", code);
        std::exit(std::atoi(code));
    }
    return 0;
}

EXPORT void* getUpdatedClient() {
    record("getUpdatedClient");
    return s_updated;
}

// Bound by the launcher, never called by it.
EXPORT void processPendingEventsExport() { record("unexpected processPendingEventsExport"); }
EXPORT int processIdleEventsExport() {
    record("unexpected processIdleEventsExport");
    return 0;
}
EXPORT int receiveMessage() {
    record("unexpected receiveMessage");
    return 0;
}
EXPORT void transferMessage(const uint8_t*) { record("unexpected transferMessage"); }
EXPORT void initTransferFunctions(void*) { record("unexpected initTransferFunctions"); }
EXPORT void startUpdatedVersion(int, const uint8_t*) { record("unexpected startUpdatedVersion"); }
EXPORT void exitClientMainLoop() { record("unexpected exitClientMainLoop"); }
EXPORT void setPluginArguments(const void*, void*, uint8_t*) { record("unexpected setPluginArguments"); }
