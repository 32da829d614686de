// The client launcher (lmclient): chooses the client library, loads it with
// the runtime's hosting code (lmclient_host.h), initialises it as a client of
// a remote runtime and drives it, swapping in an updated library whenever the
// library hands its session over to one.
//
// The launcher keeps the remembered library path in the per-user settings
// store (usersettings.h), which the client library shares.
//
// Invariants:
//  1. One library table is in use at a time; runClientLibrary frees the table
//     (and its module) it leaves before it initialises the next one.
//  2. The remembered library path changes only after a path has loaded and
//     bound completely (chooseClientLibrary through the built name,
//     loadClientCallback), so a broken path is never remembered.
#pragma once

#include "lmclient_host.h"
#include "usersettings.h"

#include <cstddef>
#include <string>

// The launcher's name for the table of one loaded client library.
using ClientDllFunctions = ClientExports;

// The kind of the client library the launcher loads.
constexpr const char* CLIENT_LIBRARY_KIND = "gui";
// The build text in library names and in the remembered value's name.
constexpr const char* CLIENT_BUILD_TEXT = "Release";
// initClient's mode for a client of a remote runtime.
constexpr uint8_t CLIENT_MODE_SOCKET = 1;
// The registry key path (settings section) of the remembered library path.
constexpr const char* CLIENT_SETTINGS_KEY = "Software\\KRN\\Lumora!\\CurrentClient";
// Size of the buffer for the remembered path (terminator included).
constexpr size_t CLIENT_DLL_SETTING_SIZE = 512;

// --- the remembered library ----------------------------------------------

// The value name "lmClientDllName-<platform>-<build>-<kind>".
std::string clientDllValueName(const char* platform, const char* build, const char* kind);
// The remembered path of this platform's graphical library into buffer (512
// bytes). 0 when it was read, else -1.
int readClientDllSetting(char* buffer);
// Remembers path. 0 or -1.
int writeClientDllSetting(const char* path);

// --- loading and driving -------------------------------------------------

// The loader callback handed to initClient: loads and binds a library (the
// client library loads an updated copy of itself through it) and remembers
// its path when that worked. The table, or null.
extern "C" void* loadClientCallback(const char* path, uint8_t report);
// The remembered library when it loads, else the library of the built name
// in the launcher's folder (remembered when it loads). The table or null.
ClientDllFunctions* chooseClientLibrary(const char* kind);
// Frees a table and releases its module.
void freeClientLibrary(ClientDllFunctions* functions);
// The launcher's main flow: choose, initialise, connect and run the library,
// following every update it hands over. 0 (also when no library loads, after
// "Failed to load lmclient dll." was shown).
int runClientLibrary(int argc, char** argv);
