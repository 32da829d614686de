// Hosting the client library inside the runtime's own process (stand-alone
// mode): finding and loading the library, binding its exports, the two
// transfer routines that carry frames both ways, and unloading at exit.
//
// The library is driven through exports with C linkage. Frames cross the
// boundary as raw bytes (the 8-byte header of sock.h, then the body); each
// side copies what it is handed and keeps ownership of its own bytes.
//
// Invariants:
//  1. The export table exists only when all 13 names were found
//     (bindClientExports); a library that lacks one is freed again.
//  2. While a library is hosted, g_processPendingEvents and
//     g_processIdleEvents point into it, and the link's send hook is the
//     local transport (loadLocalClient); unloadClientLibrary clears all of
//     them before the library leaves memory.
//  3. Every call in both directions runs on the interpreter thread and may
//     nest: the library calls receiveFromLocalClient while it serves a frame
//     the runtime handed it.
//  4. A self-update replaces the hosted copy only after the old copy has
//     handed the session over (switchToUpdatedLocalClient, right after it
//     served START_ALTERNATE_VERSION_CALL); the toolkit is pinned before the
//     new copy loads, and the old copy stays mapped for the rest of the
//     process (its outside-library worker thread and its toolkit classes
//     outlive its session).
#pragma once

#include <cstdint>
#include <string>

extern "C" {
// The exports of the client library, as the runtime and the launcher call them.
using ClientPacketCallback = void (*)(const uint8_t* frame);
using ClientHookFunction = void (*)();
// Loads another copy of the library (launcher only): (path, report flag).
using ClientLoaderCallback = void* (*)(const char* path, uint8_t report);
using ClientExitCallback = void (*)(void* exitContext, int exitCode);

using ProcessPendingEventsExport = void (*)();
using ProcessIdleEventsExport = int (*)();
using ReceiveMessageExport = int (*)();
using InitClientExport = void (*)(uint8_t mode, const char* releaseText, const char* executablePath,
                                  const char* currentFolder, const char* executableFolder,
                                  ClientLoaderCallback loader, ClientExitCallback exitCallback,
                                  ClientHookFunction pendingEventsHook, ClientHookFunction idleEventsHook);
using TransferMessageExport = void (*)(const uint8_t* frame);
using InitTransferFunctionsExport = void (*)(ClientPacketCallback callback);
using ConnectToServerExport = int (*)();
using StartUpdatedVersionExport = void (*)(int socket, const uint8_t* reconnectId);
using GetUpdatedClientExport = void* (*)();
using EnterClientMainLoopExport = int (*)();
using ExitClientMainLoopExport = void (*)();
using SetCommandLineArgumentsExport = void (*)(int argc, char** argv);
using SetPluginArgumentsExport = void (*)(const void* parameters, void* exitContext, uint8_t* unloadFlag);
using SetUserNameExport = void (*)(const char* name);
// The runtime's wait that an in-process library may use while it waits for
// its own input: until fd is readable (1), timeoutMs passes (0; -1 no
// limit) or the runtime's debugger link had input, which is served first (0).
using HostWaitFunction = int (*)(int fd, int timeoutMs);
// Optional export: a library that has it is handed the runtime's wait once
// it is started; one without it waits with its pending-events hook.
using SetHostWaitFunctionExport = void (*)(HostWaitFunction wait);
}

// initClient's mode for a library that runs inside the runtime.
constexpr uint8_t CLIENT_MODE_IN_PROCESS = 0;
// The longest library path (terminator included) a runtime accepts.
constexpr int CLIENT_LIBRARY_PATH_SIZE = 512;

// The export table of a bound library (the names are looked up in this order).
struct ClientExports {
    void* library = nullptr;
    std::string path;
    ProcessPendingEventsExport processPendingEventsExport = nullptr;
    ProcessIdleEventsExport processIdleEventsExport = nullptr;
    ReceiveMessageExport receiveMessage = nullptr;
    InitClientExport initClient = nullptr;
    TransferMessageExport transferMessage = nullptr;
    InitTransferFunctionsExport initTransferFunctions = nullptr;
    ConnectToServerExport connectToServer = nullptr;
    StartUpdatedVersionExport startUpdatedVersion = nullptr;
    GetUpdatedClientExport getUpdatedClient = nullptr;
    EnterClientMainLoopExport enterClientMainLoop = nullptr;
    ExitClientMainLoopExport exitClientMainLoop = nullptr;
    SetCommandLineArgumentsExport setCommandLineArguments = nullptr;
    SetPluginArgumentsExport setPluginArguments = nullptr;
    // Not among the 13: null when the library does not export it.
    SetHostWaitFunctionExport setHostWaitFunction = nullptr;
};

// The running executable's path and its folder (with a trailing '/'), read
// from /proc/self/exe; empty when it cannot be read.
std::string executablePath();
std::string executableFolder();

// folder + "lmclientdll<tag>-<platform>-<build>-<kind>.<ext>", the extension
// "dll" for the platforms "x64" and "Win32", else "so". 0, or 4129 (and out
// emptied) when the path would reach CLIENT_LIBRARY_PATH_SIZE characters.
int clientLibraryPath(const std::string& folder, const char* platform, const char* kind, const char* build,
                      std::string& out);

// Loads and binds the library at path; null after a failure, which has been
// logged at level 0 and written to standard error when report is set.
ClientExports* loadClientLibrary(const std::string& path, bool report = true);
// Looks the 13 exports up in a loaded library; each missing name is reported
// ("Dll symbol error %s\n") when report is set. The table, or null unless
// all were found.
ClientExports* bindClientExports(void* library, const std::string& path, bool report = true);
// Frees a table and its library (a failure to free is reported, then ignored).
void freeClientExports(ClientExports* exports);
// Pins the toolkit libraries that are loaded (GTK 3, GDK 3, wx) so that they
// stay in memory when a copy of the client library is released: a toolkit
// cannot be unloaded and loaded again in one process. A host that may load a
// second copy (the launcher's swap, the self-update) pins before it does.
// The number of libraries pinned.
int pinClientToolkit();

// Starts stand-alone mode with a bound library: keeps its event routines,
// installs the local transport and calls initTransferFunctions and
// initClient (mode 0, the release text and the process paths), then hands
// the library the runtime's wait when it takes one (setHostWaitFunction).
void startLocalClient(ClientExports* exports);
// The runtime's start-up of stand-alone mode: the library beside the
// executable is loaded and started (0); a failure ends the process (-1)
// after "Failed to load lm client dll." is logged and shown.
int loadLocalClient();
// The hosted library's table, or null.
ClientExports* localClientExports();
// The loader callback of the hosted library: the toolkit is pinned, then the
// copy at path is loaded and bound (its failures shown when report is set).
// The table, or null.
extern "C" void* loadUpdatedLocalClient(const char* path, uint8_t report);
// After the hosted copy has served START_ALTERNATE_VERSION_CALL: the copy it
// loaded (getUpdatedClient) becomes the hosted library and is started, and
// answers the call from its initClient. false when the old copy loaded none
// (the hosted library stays as it was).
bool switchToUpdatedLocalClient();
// Whether the hosted library was loaded from the file at path (the same
// file, whatever name reached it). false without a hosted library.
bool localClientIsFile(const std::string& path);
// The debugger poll the library calls while it waits for events.
void pollDebugSocketCallback();
// The wait handed to a library that takes one (HostWaitFunction).
int hostWaitCallback(int fd, int timeoutMs);
// Ends stand-alone mode: drops the transport and the event routines and
// frees the library. Called by the runtime's clean-up; nothing without one.
void unloadClientLibrary();
