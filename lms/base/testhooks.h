// The hooks of the test build (LM_TEST_HOOKS): every declaration through
// which the tests inject faults, replace a clock or a device, and look at or
// reset the internal state of a module. The definitions live in the modules
// themselves; a build without LM_TEST_HOOKS has none of them.
//
// The sections follow the layers from the bottom up; each names the header
// of the module whose hooks it declares.
#pragma once

// A named place between two writes that must not lose data when the process
// dies there. Test builds end the process with SIGKILL at the place that the
// environment variable LM_TEST_CRASH_AT names ("name", or "name:N" for its
// Nth pass), so that kill tests can stop a runtime at that exact moment;
// other builds compile it away (the one hook that production code calls).
#ifdef LM_TEST_HOOKS
void testCrashPoint(const char* name);
#else
inline void testCrashPoint(const char*) {}
#endif

#ifdef LM_TEST_HOOKS

#include "file_os.h"

#include <cstdint>
#include <functional>
#include <string>

struct DataFile;
struct OpenRequest;
struct ProgramControlBlock;
struct UFCB;
struct UtilityFileServices;
struct tm;

// ===========================================================================
// Common services

// ---- common.h

// Replaces the operating-system sleep of the waits (milliseconds).
void setSleepHookForTest(void (*hook)(int milliseconds));

// ---- logger.h

// Replaces the local clock of the prefix; null restores it.
void setLogClockForTest(bool (*clock)(struct tm* out));
// Sets the log level without logging it or touching the log file.
void setLogLevelForTest(int level);

// ---- dates.h

// Replaces the system clock of currentUnixTime, currentTime and currentDays
// (seconds since 1970 and nanoseconds) until cleared with on = false.
void setTestClock(bool on, int64_t seconds = 0, int64_t nanoseconds = 0);

// ---- file_os.h

// Called before each system call. Returns 0 to make the call (a read or a
// write may lower *count to force a short transfer) or an errno to fail the
// call with instead.
using OsCallHook = std::function<int(OsCall call, size_t* count)>;
void setOsCallHook(OsCallHook hook);
// Takes the retry and lock-round pauses (microseconds) instead of sleeping.
using PauseHook = std::function<void(int64_t microSeconds)>;
void setPauseHook(PauseHook hook);
// How long (microseconds) a kept lock may lie unused before the keeper
// gives it up; returns the limit it replaces.
int64_t setKeptIdleLimitForTest(int64_t micros);
// With no slot in use: back to the state at process start (slot rotation,
// statistics, last errors). Returns false when slots are still open.
bool resetFileLayerForTest();
// The system descriptor behind a slot, -1 when the slot is not in use.
int fileDescriptorForTest(int slot);

// ===========================================================================
// The link

// ---- sock.h

// Makes the next system wait fail with the given errno (0 included).
void testFailNextWait(int osError);
// Changes the send wait of sendAll (default 5 seconds).
void testSetSendWait(int64_t timeoutUs);

// ---- remote.h

// The folder that receives the traffic trace files (default: the working folder).
void testSetTraceFolder(const std::string& folder);
// Marks the client transport as present or absent (tests that capture messages).
void setClientLinkUpForTest(bool up);

// ---- reconnect.h

// The process id announced to the listener and used in the hand-over socket's
// name (0: the real one).
void testSetReconnectProcessId(uint32_t processId);

// ---- lmclient_host.h

// Replaces the folder in which loadLocalClient looks for the library.
void testSetClientLibraryFolder(const std::string& folder);

// ===========================================================================
// Files and devices

// ---- btree.h

// Replaces the data-record read of a keyed read (fileOperation(channel, 99)
// with the channel's current record set to the entry's record number).
extern int (*g_btreeRecordReadHook)(UFCB* channel);

// ---- lazylibs.h

// A library name per LazyLibrary (ODBC, curl, microhttpd) that usingLibrary
// must also be able to load, or report as missing (331): a missing library
// is shown without unloading the real one.
extern const char* g_lazyLibraryNameHook[3];

// ---- isam.h

// The two services of neighbouring layers that a keyed read uses: the data
// record fetch (fileOperation 99 at the channel's current record) and the
// key transformation of a search key. Null members (or a null table) go
// back to the real ones.
struct IsamServices {
    int (*readDataRecord)(UFCB* channel);
    int (*transformKey)(const DataFile* keyFile, uint8_t* key, int length);
};
void setIsamServicesForTest(const IsamServices* services);

// ---- bopen.h

// Replaces fileOperation for this module (null: the real one).
void setFileOperationsForTest(int (*onFile)(DataFile*, int, int), int (*onChannel)(UFCB*, int, int));

// ---- httpserver.h

// The port the HTTP (https false) or HTTPS listener is bound to, or 0 while
// none is listening.
int httpServerPortForTest(bool https);
// Whether the server thread has reached its request loop.
bool httpServerRunningForTest();
// Requests queued and not yet taken by a READ.
int httpRequestQueueLengthForTest();

// ---- sqlaccess.h

// Number of SQLBindParameter calls made so far.
int sqlParameterBindCountForTest();
// Number of databases connected now.
int connectedDatabaseCountForTest();

// ===========================================================================
// The language

// ---- compiler.h

// Test dump of a stored line: "code: hex bytes" and the dictionary names.
std::string dumpCompiledLine(ProgramControlBlock* pcb, int lineIndex);

// ---- runfile.h

// Test doubles of the file layer: when set, they answer the requests the
// statements make instead of fileOperation.
struct RunFileTestHooks {
    int (*channelRequest)(UFCB* channel, int code) = nullptr;
    int (*fileRequest)(DataFile* file, int code) = nullptr;
    int (*open)(const char* text, int length, const OpenRequest& request) = nullptr;
    int (*close)(UFCB* channel, const uint8_t* closeOptions) = nullptr;
};
extern RunFileTestHooks g_runFileTestHooks;

// ---- strfunct.h

// Empties the program environment table and forgets the default key.
void resetStringFunctionsForTest();

// ---- trace.h

// Replaces the trace channel writer (channel, text); null restores it.
void setTraceWriterForTest(int (*writer)(int channel, const std::string& text));
// Forgets the step state kept between calls.
void resetTraceStateForTest();

// ---- watch.h

// Forgets the recorded BREAK and DISPLAY commands and where the last break stopped.
void resetWatchStateForTest();
// True when no command is recorded and the next check may break.
bool watchStateClearForTest();

// ===========================================================================
// Command mode and process

// ---- command.h

// Forgets the command state (pending text, AUTO, flags, status-line mode).
void resetCommandModeForTest();
// Console line input and screen actions of command mode go to these instead
// of the client (null: the console again).
void setConsoleIoForTest(int (*lineInput)(std::string& line),
                         int (*screenAction)(UFCB* console, int action, float row, float column));

// ---- config.h

// Forgets every setting of this module (tests).
void resetConfigForTest();

// ---- debug.h

// Forgets the link state (closes a socket without a block).
void resetDebugLinkForTest();
// Whether the console is held and whether a command is pending.
bool debuggerConsoleHeldForTest();
bool debuggerCommandPendingForTest();

// ---- idxsort.h

// Replaces the file services (null: the real ones again).
void setUtilityFilesForTest(const UtilityFileServices* services);

// ---- status.h

// Screen output of STATUS goes to this writer instead of the client (null:
// the client again); the text as the screen action would carry it.
void setStatusScreenForTest(void (*writer)(const char* text, int length));
// The mode and depth of the walk machinery (0 outside a walk).
uint32_t statusModeForTest();
int statusDepthForTest();

// ---- startup.h

// Replaces the loading of the in-process client library in stand-alone
// start-up (null: the library beside the executable): 0 once a local
// transport is in place, non-zero to fail.
void testSetLocalClientLoader(int (*loader)());
// Forgets what the command line gave (WSID, step, login name, first command).
void testResetServerArguments();

// ===========================================================================
// The listener

// ---- listener.h

// Moves the listener's clock by the given seconds (its time-outs).
void setListenerClockOffsetForTest(int64_t seconds);

// ===========================================================================
// The launchers

// ---- launcherinstall.h

// Overrides the checks for systemd and administrator rights (-1: the real check).
void testSetSystemdRunning(int running);
void testSetAdministrator(int administrator);

#endif  // LM_TEST_HOOKS
