// The client launcher: choosing, loading and starting the client library.
#include "launcher.h"

#include "utils.h"

#include "version.h"
#include "process.h"

#include <cstdio>
#include <cstring>

std::string clientDllValueName(const char* platform, const char* build, const char* kind) {
    char name[200];
    std::snprintf(name, sizeof name, "lmClientDllName-%s-%s-%s", platform, build, kind);
    return name;
}

int readClientDllSetting(char* buffer) {
    buffer[0] = '\0';
    std::string value;
    std::string name = clientDllValueName(LM_PLATFORM_WORD, CLIENT_BUILD_TEXT, CLIENT_LIBRARY_KIND);
    if (readSettingValue(CLIENT_SETTINGS_KEY, name.c_str(), value, CLIENT_DLL_SETTING_SIZE) != 0 || value.empty())
        return -1;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 0;
}

int writeClientDllSetting(const char* path) {
    std::string name = clientDllValueName(LM_PLATFORM_WORD, CLIENT_BUILD_TEXT, CLIENT_LIBRARY_KIND);
    if (std::strlen(path) >= CLIENT_DLL_SETTING_SIZE) return -1;
    return writeSettingValue(CLIENT_SETTINGS_KEY, name.c_str(), path);
}

extern "C" void* loadClientCallback(const char* path, uint8_t report) {
    if (path == nullptr) return nullptr;
    ClientDllFunctions* functions = loadClientLibrary(path, report != 0);
    if (functions != nullptr) writeClientDllSetting(path);
    return functions;
}

ClientDllFunctions* chooseClientLibrary(const char* kind) {
    char remembered[CLIENT_DLL_SETTING_SIZE];
    if (readClientDllSetting(remembered) == 0) {
        if (ClientDllFunctions* functions = loadClientLibrary(remembered, true)) return functions;
    }
    std::string built;
    if (clientLibraryPath(g_process.executableFolder, LM_PLATFORM_WORD, kind, CLIENT_BUILD_TEXT, built) != 0) return nullptr;
    ClientDllFunctions* functions = loadClientLibrary(built, true);
    if (functions != nullptr) writeClientDllSetting(built.c_str());
    return functions;
}

void freeClientLibrary(ClientDllFunctions* functions) { freeClientExports(functions); }

namespace {

void startClient(ClientDllFunctions* functions, int argc, char** argv) {
    functions->initClient(CLIENT_MODE_SOCKET, LM_RELEASE_TEXT, g_process.executablePath.c_str(), g_process.startFolder.c_str(),
                          g_process.executableFolder.c_str(), loadClientCallback, nullptr, nullptr, nullptr);
    functions->setCommandLineArguments(argc, argv);
}

}  // namespace

int runClientLibrary(int argc, char** argv) {
    ClientDllFunctions* functions = chooseClientLibrary(CLIENT_LIBRARY_KIND);
    if (functions == nullptr) {
        showStartupMessage("Failed to load lmclient dll.");
        return 0;
    }
    // The toolkit the library brought stays loaded when an updated copy
    // replaces it.
    pinClientToolkit();
    startClient(functions, argc, argv);
    functions->connectToServer();
    for (;;) {
        functions->enterClientMainLoop();
        auto* updated = static_cast<ClientDllFunctions*>(functions->getUpdatedClient());
        // The old library goes before the new one starts: both may hold
        // process-wide state (toolkit, sockets) that must not overlap.
        freeClientLibrary(functions);
        functions = updated;
        if (functions == nullptr) break;
        startClient(functions, argc, argv);
    }
    return 0;
}
