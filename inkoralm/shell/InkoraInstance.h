// One running editor per user: the hand-over of a second start's files to
// the running instance over a Unix-domain socket.
//
// Where: the folder "inkoralm" in $XDG_RUNTIME_DIR (or "inkoralm-<uid>" in
// the temporary folder when there is no runtime folder), mode 0700 and owned
// by the user; the socket "InkoraLMDDEServer" inside it (mode 0600) and the
// lock file "InkoraLMDDEServer.lock" beside it.
//
// Conversation (one connection per second start):
//   client -> server: frames of [uint32 big-endian length][macro text], one
//                     per file ("[ikopen("<path>")]"), ended by a frame of
//                     length 0;
//   server -> client: one byte 'A' once the macros are handed to the editor.
// A macro is at most MAX_MACRO_BYTES long and a connection carries at most
// MAX_MACROS of them; a connection that breaks these limits, sends a short
// frame or stays silent for CONNECTION_TIMEOUT_MS is dropped unanswered.
//
// Invariants:
// 1. Nobody but the user reaches the editor: a folder or socket owned by
//    another user, or a folder others may enter, is refused on both sides;
//    the server checks every peer's user with SO_PEERCRED, and the client
//    checks the server's.
// 2. A socket left behind by an instance that died answers no connect; it is
//    replaced by the next instance.
// 3. The test "is one running" and taking over the socket happen under an
//    exclusive lock on the lock file, so two starts at the same moment end
//    as one server and one client.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace inkora {

constexpr size_t MAX_MACRO_BYTES = 65536;
constexpr size_t MAX_MACROS = 10000;
constexpr int CONNECTION_TIMEOUT_MS = 5000;

// The hand-over folder, created when missing. 0 and the folder with a
// trailing slash, or an errno: EPERM when it belongs to another user or
// others may enter it and it cannot be made private, ENOTDIR when it is no
// folder (a symbolic link counts as none).
int PrepareHandOverFolder(std::string& folder);
std::string HandOverSocketPath(const std::string& folder);

// The exclusive lock of the hand-over folder, held for the life of the object.
class TInstanceLock {
public:
    explicit TInstanceLock(const std::string& folder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    void Release();

private:
    int m_fd = -1;
};

// A connection to the running instance, or none (Connected() false) when no
// instance of this user answers.
class TInstanceClient {
public:
    explicit TInstanceClient(const std::string& folder);
    ~TInstanceClient();
    TInstanceClient(const TInstanceClient&) = delete;
    TInstanceClient& operator=(const TInstanceClient&) = delete;
    bool Connected() const { return m_fd >= 0; }
    // Sends the macros and waits for the server's answer; true when it came.
    bool Send(const std::vector<std::string>& macros);

private:
    int m_fd = -1;
};

// True when an instance of this user answers on the hand-over socket.
bool IsOtherInstanceRunning();
// Sends every file argument (see CommandLineFiles) to the running instance as
// an open macro, logging "Open File DDE: <path>" under "Project". Without
// file arguments nothing is sent; failures pass in silence.
void ForwardFilesToRunningInstance(const std::vector<std::string>& arguments);

// The running instance's end: the listening socket and its accept thread.
class TInkoraDDEServer {
public:
    TInkoraDDEServer() = default;
    ~TInkoraDDEServer();
    TInkoraDDEServer(const TInkoraDDEServer&) = delete;
    TInkoraDDEServer& operator=(const TInkoraDDEServer&) = delete;

    // Binds the socket in the folder, replacing one left by a dead instance.
    // 0 or an errno.
    int Listen(const std::string& folder);
    // Starts serving; deliver gets each connection's macros (on the server's
    // thread) and must hand them to the main thread.
    void Start(std::function<void(std::vector<std::string>)> deliver);
    // Stops serving and removes the socket.
    void Stop();
    bool Listening() const { return m_fd >= 0; }

private:
    void Serve();
    void HandleConnection(int fd);

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_path;
    std::function<void(std::vector<std::string>)> m_deliver;
    std::thread m_thread;
};

}  // namespace inkora
