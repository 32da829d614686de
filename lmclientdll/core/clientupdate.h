// Self-update of the client library: the runtime sends a copy of the library
// that matches its release, the client stores it in the user's application
// data folder, the host's loader callback loads it beside the running copy,
// and the running copy hands the socket, the reconnect id and the user name
// over to the new copy, which handshakes TLS with the runtime again and goes
// on with the session.
//
// The sequence (the runtime's calls, each answered by the handler named):
//   INIT_PROGRAM_FILE_TRANSFER   startProgramFileTransfer (name, size)
//   TRANSFER_PROGRAM_FILE_DATA   receiveProgramFileData   (one chunk)
//   FINISH_PROGRAM_FILE_TRANSFER finishProgramFileTransfer (the file written)
//   LOAD_ALTERNATE_VERSION       loadAlternateVersion     (g_updatedClient)
//   START_ALTERNATE_VERSION      startAlternateVersion    (the hand-over)
// and the new copy answers START_ALTERNATE_VERSION_RET once its link is up
// (reestablishSsl).
//
// Invariants:
//  1. At most one transfer is open; its buffer has exactly the announced size
//     and the count never passes it (a chunk that would is the assertion).
//  2. Only plain file names (no folder part, not "." or "..") are stored or
//     loaded: a name from the wire never leaves the application data folder.
//  3. The file is written under a temporary name, flushed and renamed into
//     place, so a failed write never leaves a half library under the name;
//     every failure is an error number to the runtime, never 0.
//  4. The toolkit is pinned in memory before a second copy of the library is
//     loaded (a toolkit cannot be unloaded and loaded again in one process).
//  5. After the hand-over the old copy sends nothing: its main loop returns
//     LOOP_HAND_OVER and the host runs the new copy.
#pragma once

#include "remote.h"

#include <cstdint>
#include <string>

namespace lmclient {

// The "KRN" folder of the user's local application data:
// $XDG_DATA_HOME/KRN, else $HOME/.local/share/KRN. 0, or 4152 without either.
int findLocalAppData(std::string& folder);
// folder + "/" + name: 0, or 4129 when it would not fit into 512 characters.
int appendToAppDataPath(const std::string& folder, const std::string& name, std::string& path);
// A name that is a plain file name: not empty, no "/" or "\", no ".." and
// no control character.
bool isPlainUpdateFileName(const std::string& name);

// The handlers of the update calls.
void startProgramFileTransfer(const RemoteArgs& args);
void receiveProgramFileData(const RemoteArgs& args);
void finishProgramFileTransfer(const RemoteArgs& args);
void loadAlternateVersion(const RemoteArgs& args);
void startAlternateVersion(const RemoteArgs& args);

// The bodies of the handlers (their reply values).
int32_t startTransfer(const std::string& name, int32_t size);
int32_t receiveChunk(const uint8_t* data, int32_t size);
int32_t finishTransfer();
int32_t loadAlternate(const std::string& name, bool report);

// The library loaded by LOAD_ALTERNATE_VERSION (the host's record of it), or
// null; getUpdatedClient returns it.
void* updatedClient();

// Run by the new copy's main loop when it was handed a session
// (startUpdatedVersion): the TLS link to the runtime on the handed-over
// socket (or a reconnection through the listener when there is none or the
// handshake fails), then START_ALTERNATE_VERSION_RET.
void reestablishSsl(int socket);

#ifdef LM_TEST_HOOKS
// Tests: back to no transfer and no updated library.
void resetUpdateForTest();
#endif

}  // namespace lmclient
