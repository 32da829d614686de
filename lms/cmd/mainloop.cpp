// The main loop over the action code, the fatal path, the clean-up and the
// end of the process.
#include "startup.h"
#include "file_os.h"
#include "run.h"

#include "lmclient_host.h"
#include "lmssl.h"
#include "logger.h"
#include "names.h"
#include "qdserver.h"
#include "remote.h"
#include "strsub.h"
#include "stubs.h"
#include "testhooks.h"
#include "utils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Calls of cleanupAndExit, never reset.
std::atomic<int> s_exitCount{0};
// The signal (SIGTERM, SIGHUP) that asks for an orderly end, 0 while none.
std::atomic<int> s_terminationSignal{0};
// A clean-up that a signal asked for gets this long before the process ends regardless.
constexpr int TERMINATION_GRACE_SECONDS = 10;

constexpr int MAX_QUIET_CLEANUP_CALLS = 60;
constexpr int LAST_LOGGED_EXIT = 64;
constexpr int LAST_CANCELLING_EXIT = 71;

// The process end; network drive connections do not exist on this platform,
// so there is nothing to cancel before the exit.
[[noreturn]] void endProcess(int count, int exitCode) {
    if (count < LAST_CANCELLING_EXIT && count < LAST_LOGGED_EXIT) logMessage(6, "Calling exit.");
    std::exit(exitCode & 255);
}

int runtimeFatalError(const char* message, int exitCode, bool retryOffered) {
    if (g_unattended) {
        cleanupAndExit(exitCode);
        return 0;
    }
    if (g_versionMatched && clientLinkUp()) sendRemoteMessage(CONFIG_EXIT_ASYNC, {});
    int answer = sendFatalErrorToClient(message, retryOffered);
    if (answer == 0) cleanupAndExit(exitCode);
    return answer;
}

void runtimeExitProcess(int exitCode) { exitProcess(exitCode); }

// The debugger poll of the waits; it also notices a termination request.
bool pollDebugAndTermination() {
    checkTerminationRequest();
    return g_pollDebugSocket ? g_pollDebugSocket() : false;
}

void serviceLinkAndTermination(int64_t timeoutUs) {
    checkTerminationRequest();
    serviceConnection(timeoutUs);
}

void terminationSignalHandler(int signal) {
    int expected = 0;
    s_terminationSignal.compare_exchange_strong(expected, signal);
}

// Ends the process when a termination request is not honoured in time (the
// interpreter thread may be blocked in a system call that is restarted).
void terminationWatchdog() {
    while (s_terminationSignal.load() == 0) ::usleep(200000);
    for (int i = 0; i < TERMINATION_GRACE_SECONDS * 5; ++i) ::usleep(200000);
    static const char text[] = "Termination requested; clean-up did not finish in time.\n";
    writeFully(2, text, sizeof text - 1);
    std::_Exit(255);
}

// Line input at the console: the longest command line.
constexpr int32_t COMMAND_LINE_CAPACITY = 2000;
constexpr int32_t INPUT_KIND_COMMAND = 2;  // command keys end the input
constexpr int SCREEN_ACTION_SAVE_PLACEMENT = 2304;  // save font, size and position

}  // namespace

// Reads one line typed at the console into line, offering its text: 0, or
// the failure of the input (4620 when the client link failed; 9999 and 10010
// when the user abandoned it).
int consoleLineInput(std::string& line) {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    if (!console || !clientLinkUp()) return CLIENT_CONNECTION_FAILURE;
    std::string offered = line.substr(0, size_t(COMMAND_LINE_CAPACITY));
    offered.resize(size_t(COMMAND_LINE_CAPACITY), ' ');
    bstring* buffer = newCountedString(offered.data(), COMMAND_LINE_CAPACITY);
    if (!buffer) return 9000;  // out of memory
    int32_t width = console->ufreclen > 0 ? console->ufreclen : CONSOLE_DEFAULT_COLUMNS;
    int32_t count = 0;
    // Typing starts after an offered text (the AUTO number, a recalled line).
    int32_t cursor = int32_t(std::min(line.size(), size_t(COMMAND_LINE_CAPACITY)));
    int result = channelLineInput(*console, buffer, COMMAND_LINE_CAPACITY, INPUT_KIND_COMMAND, width, cursor, 0, &count);
    if (result == 0) {
        int32_t length = std::clamp(count, 0, buffer->length);
        line.assign(buffer->text(), size_t(length));
        while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    std::free(buffer);
    return result;
}

// Sends a screen action for the console window at the cursor.
void consoleScreenAction(int action) {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    if (console && clientLinkUp()) channelScreenCall(*console, action, ScreenPosition{-1, 0});
}

// ---------------------------------------------------------------------------
// The main loop

int lmMainLoop(int argc, char** argv) {
    logMessage(6, "Entering lmMainLoop.");
    setLmError(0);
    serverStartup(argc, argv);
    for (;;) {
        checkTerminationRequest();
        switch (g_actionCode) {
        case ACTION_COMMAND:
        case ACTION_UTILITY_DONE:
            if (g_services.commandMode) {
                g_services.commandMode();
            } else {
                // Without command mode the session has nothing to do.
                logMessage(2, "No command mode in this build; the session ends.");
                g_actionCode = ACTION_END_SESSION;
            }
            break;
        case ACTION_GO:
        case ACTION_PENDING:
            if (g_pendingProgram) {
                t.curpcb = g_pendingProgram;
                g_pendingProgram = nullptr;
            }
            [[fallthrough]];
        case ACTION_RUN:
            // A run shows "RUN" (status 1) while it goes on.
            if (g_runStatus != RUNSTAT_RUN) setRunStatus(RUNSTAT_RUN);
            if (g_services.runLoop) {
                g_services.runLoop();
            } else {
                logMessage(2, "Programs cannot run in this build.");
                g_runStatus = RUNSTAT_READY;
                g_actionCode = ACTION_COMMAND;
            }
            break;
        case ACTION_SORT:
        case ACTION_INDEX: {
            void (*utility)() = g_actionCode == ACTION_SORT ? g_services.sortUtility : g_services.indexUtility;
            if (utility)
                utility();
            else
                g_actionCode = ACTION_UTILITY_DONE;
            break;
        }
        case ACTION_END_SESSION:
            cleanupRuntime();
            return g_exitCode;
        default:
            fatalError("Invalid action code", 99);
            g_actionCode = ACTION_COMMAND;
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The fatal path and the end of the process

int sendFatalErrorToClient(const char* message, bool retryOffered) {
    if (!clientLinkUp()) {
        // No client to show it: standard error (the log has it already).
        if (message) std::fprintf(stderr, "%s: %s\n", getApplicationName(), message);
        return 0;
    }
    int32_t answer = 0;
    if (sendRemoteMessage(FATALERROR_CALL, {remoteText(message), remoteInt(retryOffered ? 1 : 0)}) != 0) return 0;
    if (waitForReply(FATALERROR_RET, [&](const RemoteArgs& r) { answer = r.intValue(0); }) != 0) return 0;
    return answer;
}

void cleanupAndExit(int exitCode) {
    int count = ++s_exitCount;
    if (count == 1) {
        logMessage(8, "Cleaning up for normal exit.");
        cleanupRuntime();
    } else if (count <= MAX_QUIET_CLEANUP_CALLS) {
        return;
    }
    if (count >= LAST_CANCELLING_EXIT) std::exit(exitCode & 255);
    endProcess(count, exitCode);
}

void exitProcess(int exitCode) {
    endProcess(s_exitCount.load(), exitCode);
}

void deleteWorkFiles() {
    for (int n = 1;; ++n) {
        char name[LM_MAX_PATH];
        if (makeWorkFileName(".wrk", name, sizeof name, g_workPath.c_str(), n) == 0) return;
        struct stat info;
        if (statPath(name, &info) != 0) return;
        if (deletePath(name) != 0) {
            logMessage(2, "Work file %s could not be deleted, errno %i.", name, errno);
            return;
        }
    }
}

void cleanupRuntime() {
    if (g_services.releaseReservePlaceholder) g_services.releaseReservePlaceholder();
    if (g_services.endProcLevels) g_services.endProcLevels();
    if (g_qdsFD >= 0) {
        if (g_runStatus != RUNSTAT_READY && g_services.endRun) g_services.endRun(3);
        deleteWorkFiles();
        releaseWorkstationId();
        if (g_services.releaseAllReservations) g_services.releaseAllReservations();
        int saved = g_suppressFatalErrors;
        g_suppressFatalErrors = 2;
        if (g_services.closeWindowChannels) g_services.closeWindowChannels();
        if (g_currentScreenChain && clientLinkUp())
            channelScreenCall(*g_currentScreenChain->console, SCREEN_ACTION_SAVE_PLACEMENT, ScreenPosition{0, 0});
        g_suppressFatalErrors = saved;
        freeDriveTable();
    }
    if (clientLinkUp()) {
        int saved = g_suppressFatalErrors;
        g_suppressFatalErrors = 2;
        mainExitingCall();
        g_suppressFatalErrors = saved;
    }
    if (g_services.stopProfiler) g_services.stopProfiler();
    if (g_services.freeInterpreterState) g_services.freeInterpreterState();
    while (g_programList) deleteProgram(g_programList);
    t.curpcb = nullptr;
    g_pendingProgram = nullptr;
    for (ScreenChain* chain = g_firstScreenChain; chain;) {
        ScreenChain* next = chain->next;
        freeChannel(chain->console);
        delete chain;
        chain = next;
    }
    g_firstScreenChain = g_currentScreenChain = nullptr;
    freeRunStacks();
    releaseStartupState();
    clearSubstitutions(&g_substitutions);
    std::free(g_process.forwardedDbPassword);
    g_process.forwardedDbPassword = nullptr;
    freeQdServerPaths();
    clearOpenDefault();
    if (g_services.shutdownHttp) g_services.shutdownHttp();
    if (g_services.disconnectAllDatabases) g_services.disconnectAllDatabases();
    freeCipherList();
    freeSslContexts();
    if (!g_clientServerMode && clientLinkUp()) unloadClientLibrary();
    closeLogFile();
}

// ---------------------------------------------------------------------------
// Signals

void bindFatalPath() {
    setFatalErrorHandler(runtimeFatalError);
    setExitProcessHandler(runtimeExitProcess);
    setServiceConnectionHook(serviceLinkAndTermination);
    setPollDebugSocketHook(pollDebugAndTermination);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = terminationSignalHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    static std::once_flag started;
    std::call_once(started, [] { std::thread(terminationWatchdog).detach(); });
}

void checkTerminationRequest() {
    int signal = s_terminationSignal.load();
    if (signal == 0 || s_exitCount.load() != 0) return;
    logMessage(6, "Signal %i received; ending the session.", signal);
    cleanupAndExit(0);
}
