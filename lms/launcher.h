// The client launcher (lmclient): chooses the client library, loads it with
// the runtime's hosting code (lmclient_host.h), initialises it as a client of
// a remote runtime and drives it, swapping in an updated library whenever the
// library hands its session over to one.
//
// Also the per-user settings store that stands in for the registry of the
// client: an INI-style file, one section per registry key path, one line per
// value ("name=value"), kept in $XDG_CONFIG_HOME/lumora/lumora.ini (default
// ~/.config). The client library keeps its own values in the same file.
//
// Invariants:
//  1. One library table is in use at a time; runClientLibrary frees the table
//     (and its module) it leaves before it initialises the next one.
//  2. The remembered library path changes only after a path has loaded and
//     bound completely (chooseClientLibrary through the built name,
//     loadClientCallback), so a broken path is never remembered.
//  3. The settings file is replaced whole through a temporary file in its
//     folder (writeFileReplacing): a reader sees the old or the new file.
#pragma once

#include "lmclient_host.h"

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
// The largest settings file that is read (a longer one is treated as damaged).
constexpr size_t SETTINGS_FILE_LIMIT = 1 << 20;

// --- settings store ------------------------------------------------------

// The settings file: $XDG_CONFIG_HOME (when absolute), else $HOME/.config
// (else the password database's home), then "/lumora/lumora.ini". Empty when
// no home folder can be found.
std::string settingsFilePath();
// Reads value name of section into out. 0, or -1 when the file, the section
// or the value is missing, the file is damaged or longer than
// SETTINGS_FILE_LIMIT, or the value has size or more bytes.
int readSettingValue(const char* section, const char* name, std::string& out, size_t size);
// Sets value name of section, keeping every other line of the file. 0, or -1
// when the value holds a line end or NUL, the file cannot be read back or
// written, or the result would pass SETTINGS_FILE_LIMIT.
int writeSettingValue(const char* section, const char* name, const std::string& value);

// Reads a whole file of at most limit bytes into out. 0, or an errno value
// (EFBIG for a longer file).
int readWholeFile(const std::string& path, size_t limit, std::string& out);
// Writes text to path through a temporary file in the same folder (mode
// given), flushed and then renamed into place: with replace an existing file
// is replaced atomically, without it an existing file is kept and the result
// is EEXIST. 0, or an errno value; the temporary file never stays behind.
int writeFileReplacing(const std::string& path, const std::string& text, unsigned mode, bool replace);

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
