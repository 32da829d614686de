// Process-wide state that every layer reads: where the process started and
// runs from, the WSID=SESSION switch that goes with the workstation id and
// the forwarded database password (g_process), the values the built-in
// functions report for other modules (g_builtinValues) and the table of
// services that the start-up, the main loop and the clean-up reach in higher
// layers (g_services).
//
// The start-up (startup.h) fills the paths and the password once, before the
// main loop; the configuration sets the WSID switch; each higher module binds
// its members of g_services when the interpreter is bound (interp.h). The
// workstation id itself and its session digit are kept by setSessionWsid and
// getSessionWsid (utils.h).
#pragma once

#include "common.h"

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// The process and its session

struct ProcessState {
    // Paths, set once at start (initProcessPaths).
    std::string startFolder;       // current directory at start, with a trailing "/"
    std::string executablePath;    // full path of the running executable
    std::string executableFolder;  // the executable's folder, with a trailing "/"
    // WSID=SESSION: [WSID] carries the session digit.
    bool wsidSession = false;
    // The forwarded database password, still encrypted; null when none. The
    // clean-up frees it.
    bstring* forwardedDbPassword = nullptr;
};
extern ProcessState g_process;

// A message box of a program without a window (start-up and library load
// failures): the log at level 0 and standard error.
void showStartupMessage(const char* text);
// Fills the paths of g_process.
void initProcessPaths();

// ---------------------------------------------------------------------------
// Runtime values the built-ins read that other modules keep.
struct BuiltinValues {
    int32_t returnCode = 0;        // CODE: the code given to SYSTEM
    int32_t lastErrorChannel = 0;  // FILENUM: channel of the last failed I/O statement
    uint8_t procLevel = 0;         // PROCLVL: PROC nesting depth of command mode
    uint8_t procFlags = 0;         // bit 3: command input comes from a PROC file
    int32_t searchCharacter = '^'; // lead character of case-blind POS and SRCH (-1: none)
    bool option56 = false;         // SRCH answers -1 when nothing is found under base 1
};
extern BuiltinValues g_builtinValues;

// ---------------------------------------------------------------------------
// Services of higher layers that the main loop, the clean-up and the lower
// layers call, bound by the modules that own them (interp.h binds them all).
// A null member means the service is missing: the step that needs it is
// skipped, except where the comment says what happens instead.
struct RuntimeServices {
    // Command mode; unbound, the built-in command step (SYSTEM [n]) runs.
    void (*commandMode)() = nullptr;
    // Run loop and utilities.
    void (*runLoop)() = nullptr;
    void (*sortUtility)() = nullptr;
    void (*indexUtility)() = nullptr;
    // Command mode: the client may close the session (busy state).
    void (*notifyCanClose)(int busy) = nullptr;
    // End of run: ends a running program during the clean-up.
    void (*endRun)(int reason) = nullptr;
    // Clean-up services of the data-file, sharing and command modules.
    void (*releaseReservePlaceholder)() = nullptr;
    void (*endProcLevels)() = nullptr;
    void (*releaseAllReservations)() = nullptr;
    void (*closeWindowChannels)() = nullptr;
    void (*stopProfiler)() = nullptr;
    void (*freeInterpreterState)() = nullptr;
    void (*shutdownHttp)() = nullptr;
    void (*disconnectAllDatabases)() = nullptr;
    // What the data files and the printing take from the language: the
    // collating choice of a file created now (the current program's OPTION
    // COLLATE; unbound: g_defaultCollate), the main program's name (unbound:
    // none) and a value of the program environment (SETENV; unbound: none).
    int (*programCollate)() = nullptr;
    std::string (*mainProgramName)() = nullptr;
    bool (*programEnvironment)(const char* name, int nameLength, std::string& value) = nullptr;
};
extern RuntimeServices g_services;
