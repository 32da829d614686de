// The client library's process-wide state and its exit path.
//
// One ClientState lives from initClient to the end of the process (or the
// unloading of the library after a hand-over). Everything runs on the host's
// thread: the exports, toolkit events and remote calls.
//
// Invariants:
//  1. The session ends only through fatalExit: the host's exit callback when
//     one was given, otherwise the process exit (code & 255).
//  2. The first fatal report sets fatalUnderway; a second one ends the
//     client at once with -1 (assertionFailed).
//  3. Host and label are owned copies; a later parameter replaces an earlier
//     one (setCommandLineArguments, lm_parms.txt, setPluginArguments).
#pragma once

#include "serialize.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

class ClientUi;

extern "C" {
using PacketCallback = void (*)(const uint8_t* frame);
using HostHook = void (*)();
using LoaderCallback = void* (*)(const char* path, uint8_t report);
using ExitCallback = void (*)(void* exitContext, int exitCode);
// The runtime's wait, handed over by an in-process host: until fd is
// readable (1), timeoutMs passes (0; -1 no limit) or the runtime's own links
// had input, which it served (0).
using HostWaitFunction = int (*)(int fd, int timeoutMs);
}

// initClient's modes.
constexpr uint8_t CLIENT_MODE_IN_PROCESS = 0;
constexpr uint8_t CLIENT_MODE_SOCKET = 1;

// Main-loop flag word.
constexpr int LOOP_HAND_OVER = 1;   // hand over to the updated library
constexpr int LOOP_END = 2;         // end the process
constexpr int LOOP_TELL_RUNTIME = 4;  // send CLIENT_TERMINATING_ASYNC first

// Queued to leave the client's main loop; as a keyboard status a pending break.
constexpr int32_t KEY_EXIT_LOOP = 4097;

// The unattended-mode switch and the log-level switch of FieldsConfig.
constexpr int FIELDS_SWITCH_UNATTENDED = FCS_UNATTENDED;
constexpr int FIELDS_SWITCH_LOG_LEVEL = FCS_LOG_LEVEL;

struct ClientState {
    uint8_t mode = CLIENT_MODE_IN_PROCESS;
    std::string hostRelease;  // the host's release text (empty: none given)
    bool hasHostRelease = false;
    std::string executablePath, currentFolder, executableFolder;
    LoaderCallback loader = nullptr;
    ExitCallback exitCallback = nullptr;
    HostHook pendingEventsHook = nullptr;
    HostHook idleEventsHook = nullptr;
    HostWaitFunction hostWait = nullptr;  // setHostWaitFunction (in-process hosts)
    PacketCallback packetCallback = nullptr;
    std::string host, label;
    bool hasHost = false, hasLabel = false;
    void* exitContext = nullptr;
    uint8_t* unloadFlag = nullptr;
    uint8_t reconnectId[16] = {};
    int loopFlags = 0;
    bool serverExiting = false;
    bool fatalUnderway = false;
    // The client's copy of the field configuration; its login name member
    // is the user name of the session.
    FieldsConfig fieldsConfig;
    // Set by termInit: the last-used date changed at this start.
    bool lastUsedDateUpdated = false;
    // The seconds of the SSL wait of later connections (SET_SCREENTIME_ASYNC).
    int sslWaitSeconds = 15;
    // The runtime's version number (SETMAXVERSION_ASYNC).
    int32_t runtimeVersion = 0;
    // Delimiters of filter fields (FILTER_DELIMITERS_ASYNC); empty: none.
    std::string filterDelimiters;
    bool hasFilterDelimiters = false;
    // The user asked for the logoff to be forwarded (CLIENT_LOGOFF_ASYNC).
    bool logoffRequested = false;
    // The toolkit front end; null in headless tests until one is installed.
    ClientUi* ui = nullptr;
};
extern ClientState g_client;

// Puts the state back to its values at load (tests, and initClient).
void resetClientState();

// The library's own release text: "Release " and the version text.
const char* libraryReleaseText();
// Replaces the release text (a build of the library with another release;
// called before initClient, the text must live as long as the library).
void setLibraryReleaseText(const char* text);

// The user name (the login name member of FieldsConfig, at most 63 characters).
void setUserName(const char* name);
std::string userName();
bool isUnattended();
// The client's log level (FieldsConfig switch 34).
int clientLogLevel();

// ---- parameters --------------------------------------------------------------

// With exactly 3 arguments host and label are arguments 1 and 2; otherwise
// "lm_parms.txt" in the executable folder is read when it exists.
void setCommandLineArguments(int argc, const char* const* argv);
// Applies the HOST and LABEL lines of a parameter file's text.
void applyParameterText(const std::string& text);

// The plug-in parameters: names and values compared without regard to case.
struct PluginParameters {
    void* hostWindow = nullptr;
    int width = 750, height = 450;
    bool hidden = false;
};
PluginParameters parsePluginParameters(void* hostWindow, int count, const char* const* names,
                                       const char* const* values);

// ---- exit path -------------------------------------------------------------

// Ends the session: the exit callback, else the process exit with code & 255.
[[noreturn]] void fatalExit(int code);
// Shows the message as a fatal error, then fatalExit(code).
[[noreturn]] void fatalError(const char* message, int code);
// The client's assertion path: a second fatal report ends the client at once.
[[noreturn]] void assertionFailed(const char* text);

#ifdef LM_TEST_HOOKS
// Replaces the end of fatalExit (tests): the handler must not return.
void setExitHandlerForTest(void (*handler)(int code));
#endif

}  // namespace lmclient
