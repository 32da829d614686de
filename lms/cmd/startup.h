// Process entry, start-up, the main loop and process exit of the runtime.
//
// The process starts in lmEntryPoint, which runs lmMainLoop; lmMainLoop runs
// serverStartup once and then dispatches on g_actionCode until the session
// ends (code 50), the fatal path ends it, or a signal asks it to stop.
//
// Invariants:
//  1. Until the client's release has been checked (checkClientVersion) no
//     message outside the early id ranges is sent: the version check comes
//     before TERM_INIT_ASYNC and everything later.
//  2. No remote message is sent before a client transport exists
//     (clientLinkUp(), remote.h).
//  3. The clean-up runs at most once (cleanupAndExit counts its calls); calls
//     that arrive during it return until the 60th, so it can finish.
//  4. The process exit status is the exit code modulo 256.
//  5. No secret reaches the command line: the forwarded database password
//     arrives through an inherited pipe named in the CLIENT_SERVER: argument.
//
// Sources: startup.cpp (process entry, the command line and the start-up),
// mainloop.cpp (the main loop, the fatal path, the clean-up and the exit).
#pragma once

#include "basic.h"
#include "bopen.h"
#include "channels.h"
#include "command.h"
#include "common.h"
#include "process.h"
#include "reconnect.h"
#include "remote.h"
#include "run.h"

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Action codes of the main loop

// The codes are declared with the run loop (ActionCode in run.h).

// g_actionCode, g_exitCode, g_pendingProgram and the run status g_runStatus
// belong to command mode (command.h).

// UNATTENDED of the LOGGING statement: a fatal error is not shown to the client.
extern bool g_unattended;

// ---------------------------------------------------------------------------
// Process-wide start-up values

extern std::string g_startupPath;       // OS path of the default drive's current directory, trailing "/"
extern std::string g_driveRoot;         // OS path of the default drive's root, trailing "/"
extern std::string g_workPath;          // folder of the session's work files (OS path, trailing "/")
extern std::string g_configuredWorkPath;  // WORKPATH as configured (a QD name), empty when none
extern int g_configuredWsid;            // WSID of the configuration, -1 when none
extern int g_configuredWsidStep;        // its search step, 0 when none
extern bool g_wsidUnique;               // WSID=UNIQUE

// The first command (the command words of the command line), handed to
// command mode as its pending input; empty when there is none.
extern std::string g_pendingInput;

// FieldsConfig kept by the runtime and sent to the client: the call stubs'
// copy (g_stubSession.fieldsConfig), so that both send the same record.
extern FieldsConfig& g_fieldsConfig;

// ---------------------------------------------------------------------------
// Command line

struct ServerArguments {
    int requestedWsid = -1;      // 1..999, -1 none
    int wsidStep = 0;            // 0: only the requested WSID is tried
    std::string loginName;       // from an "@" argument; empty when none
    bool hasLoginName = false;
    std::string configFile;      // from a "-name" argument; empty: the default search
    std::string firstCommand;    // the command words, each followed by one blank
};
// Reads argv[1] .. argv[argc - 1] (the CLIENT_SERVER: argument not counted)
// into args; args.wsidStep is the step already set before (0 at start).
void parseArgumentList(int argc, const char* const* argv, ServerArguments& args);

// The CLIENT_SERVER:<socket>[:<listener port>[:<password field>]] argument;
// numbers in hexadecimal. The password field is NO_DB_PASSWORD, or "FD"
// followed by the hexadecimal descriptor of an inherited pipe that carries
// the password's hexadecimal text.
constexpr const char CLIENT_SERVER_PREFIX[] = "CLIENT_SERVER:";
struct ClientServerArgument {
    int socket = 0;
    int listenerPort = DEFAULT_LISTENER_PORT;
    int passwordPipe = -1;       // descriptor of the password pipe, -1 none
    bool badPasswordField = false;  // a password field that is neither form
};
// True when argv names client/server mode: at least two arguments and the
// last begins with CLIENT_SERVER:.
bool isClientServerCommandLine(int argc, const char* const* argv);
// Reads the argument (with its prefix). 0, or -1 when the socket part is 0 or
// not a number.
int parseClientServerArgument(const char* text, ClientServerArgument& out);
// Reads the password pipe to its end (at most 4096 bytes), closes it and
// decodes the hexadecimal text. 0, or an error number (410 bad text, 4320).
int readForwardedPassword(int fd, bstring** password);

// The command line into the start-up values: WSID, step, login name,
// configuration file name and the pending input. Sets the run status to
// READY first.
void parseServerArguments(int argc, const char* const* argv);

// ---------------------------------------------------------------------------
// Start-up

// The process entry: logs the arguments and runs the main loop under a
// catch-all. Returns the exit code.
int lmEntryPoint(char** argv, int argc);
// The start-up sequence, once, before the main loop's first pass.
void serverStartup(int argc, char** argv);
int lmMainLoop(int argc, char** argv);

void initDefaultSettings();
// 1, or -9000 when a stack cannot be allocated.
void initScreenChains();
void resolveWorkPath();
void finishStartup();
// The WSID the command line requested, -1 when it gave none (the WSID
// statement of the configuration applies only then).
int commandLineWsid();
// The first command the command line gave (empty when none), for STATUS CONFIG.
const std::string& commandLineFirstCommand();
// Where the WSID came from, for STATUS CONFIG.
const char* describeWsidSource(int* stepOut, int* wsidOut);

// Client release check and client-library update.
bool sendCheckVersion();
void checkClientVersion();
void updateClientLibrary(const char* build, const char* platform, const char* kind);
int sendClientLibraryFile(const char* path, const char* name);
void handOverToUpdatedClient();
// The client-library file name for a release: "lmclientdll%s-%s-%s-%s.%s".
// Names from the client are checked to [A-Za-z0-9._-] first; false when a
// part is refused or the result does not fit.
bool clientLibraryFileName(const char* build, const char* platform, const char* kind, std::string& name);

// ---------------------------------------------------------------------------
// Run stacks: allocateRunStacks / freeRunStacks live with the run loop (run.h).
// Pending input and the console data-file record are released by
// releaseStartupState at exit.
void releaseStartupState();

// The console of the current screen chain: one line typed there (the text
// in line is offered for editing; 0, 4620 when the client link failed, 9999
// or 10010 when the user abandoned the input), and a screen action at the
// cursor.
int consoleLineInput(std::string& line);
void consoleScreenAction(int action);

// ---------------------------------------------------------------------------
// Process exit (the fatal path of common.h is bound to these)

int sendFatalErrorToClient(const char* message, bool retryOffered);
// Runs the clean-up once and ends the process; nested calls return.
void cleanupAndExit(int exitCode);
[[noreturn]] void exitProcess(int exitCode);
void cleanupRuntime();
// Deletes the session's work files w<id>.1.wrk, w<id>.2.wrk ... up to the
// first missing number.
void deleteWorkFiles();
// Binds fatalError/fatalExit to the runtime's fatal path and installs the
// handlers of SIGTERM and SIGHUP (an orderly clean-up and exit).
void bindFatalPath();
// Called by the waits: a SIGTERM or SIGHUP that arrived is handled now
// (clean-up and exit).
void checkTerminationRequest();
