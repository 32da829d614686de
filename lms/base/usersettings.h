// The per-user settings store that stands in for the registry of the client
// and the launcher: an INI-style file, one section per registry key path,
// one line per value ("name=value"), kept in
// $XDG_CONFIG_HOME/lumora/lumora.ini (default ~/.config).
//
// Invariants:
//  1. Nothing is cached: every read opens the file again, so programs of the
//     same user see each other's values at once.
//  2. Every change reads, changes and replaces the whole file while holding
//     an exclusive lock on "lumora.ini.lock" beside it, so that writers in
//     several processes (launcher, client libraries) never lose each
//     other's values.
//  3. The file is replaced whole through a temporary file in its folder
//     (writeFileReplacing): a reader sees the old or the new file, never a
//     part of one.
#pragma once

#include <cstddef>
#include <string>

// The largest settings file that is read (a longer one is treated as damaged).
constexpr size_t SETTINGS_FILE_LIMIT = 1 << 20;

// The settings file: $XDG_CONFIG_HOME (when absolute), else $HOME/.config
// (else the password database's home), then "/lumora/lumora.ini". Empty when
// no home folder can be found.
std::string settingsFilePath();
// Reads value name of section into out. 0, or -1 when the file, the section
// or the value is missing, the file is damaged or longer than
// SETTINGS_FILE_LIMIT, or the value has size or more bytes.
int readSettingValue(const char* section, const char* name, std::string& out, size_t size);
// Sets value name of section under the store's lock, keeping every other
// line of the file. 0, or -1 when the value holds a line end or NUL, the
// lock cannot be taken, the file cannot be read back or written, or the
// result would pass SETTINGS_FILE_LIMIT.
int writeSettingValue(const char* section, const char* name, const std::string& value);

// Reads a whole file of at most limit bytes into out. 0, or an errno value
// (EFBIG for a longer file).
int readWholeFile(const std::string& path, size_t limit, std::string& out);
// Writes text to path through a temporary file in the same folder (mode
// given), flushed and then renamed into place: with replace an existing file
// is replaced atomically, without it an existing file is kept and the result
// is EEXIST. 0, or an errno value; the temporary file never stays behind.
int writeFileReplacing(const std::string& path, const std::string& text, unsigned mode, bool replace);
