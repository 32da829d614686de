// The listener: connection records, the wait registry, the state machine
// that serves every connection from one thread, and the session trackers.
//
// Invariants:
//  1. Every socket the listener owns is one ActiveSocket in s_sockets (the
//     listening socket in state 1, each accepted connection from state 2);
//     removeActiveSocket is the only way a record and its socket end.
//  2. A registration in the SelectArgs is used once: the socket handed out
//     by nextReadySocket is off the registry until its record registers
//     again; a record in no registration is reached only by its deadline.
//  3. The loop never waits on one peer: sockets are non-blocking, packets
//     are put together piece by piece (sslReceivePacket), a write that cannot
//     go out at once fails that connection, and the one wait (poll over all
//     registrations, no size limit) ends at the nearest deadline.
//  4. Every connection has a deadline, LISTENER_IDLE_SECONDS after it came or
//     last moved on (its first packet handled, a state change); bytes that
//     trickle in do not move it. The sweep closes it then.
//  5. A connection is handed over (state 4 to a security process; state 5
//     and 6 to a running runtime) only after a complete two-way TLS
//     shutdown; the listener then closes its own copy of the socket.
//  6. At most maxLogons security processes run at once; a hand-over beyond
//     that waits (awaitingSlot, not registered: the bytes on its socket are
//     the security process's) until one ends or its deadline passes; the
//     deadline of those still waiting restarts whenever a place frees.
//  7. Every socket and pipe end is close-on-exec; a security process
//     receives exactly the client socket and the pipe's read end.
#pragma once

#include "listenerconfig.h"
#include "listenerpackets.h"
#include "lmssl.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

constexpr int64_t LISTENER_IDLE_SECONDS = 10;
constexpr int64_t LISTENER_SSL_TIMEOUT_US = 5000000;
// Listener packets are small: the longest is a first packet with its label.
constexpr int32_t LISTENER_MAX_PACKET_LENGTH = 4096;
// Connections taken from the accept queue per readiness of the listening socket.
constexpr int LISTENER_ACCEPT_BATCH = 64;

enum ListenerState {
    LS_NONE = 0,
    LS_LISTENING = 1,
    LS_ACCEPTING = 2,
    LS_AWAIT_REQUEST = 3,
    LS_HANDOVER = 4,
    LS_CLIENT_RECONNECT = 5,
    LS_SERVER_RECONNECT = 6,
    LS_MULTISESSION = 7,
};

class ActiveSocket {
public:
    virtual ~ActiveSocket();
    int socket = -1;
    SslSocket* ssl = nullptr;
    int state = LS_NONE;
    int pipeWrite = -1;
    int pipeRead = -1;
    ListenerId reconnectId{};
    ListenerId clientSessionId{};
    std::string serverProcessData;  // body bytes after the reconnect id of type 9
    uint8_t role = 0;               // 1 the runtime's half of a reconnection
    bool reconnecting = false;
    int64_t lastActivity = 0;
    int clientLevel = 0;
    // Monotonic milliseconds at which the connection is closed unless it
    // has moved on (invariant 4).
    int64_t deadline = 0;
    // The hand-over waits for a security process to end (invariant 6).
    bool awaitingSlot = false;
};

class SelectArgs {
public:
    virtual ~SelectArgs() = default;
    void registerSocket(int socket, int direction);
    // 0, or -1 when the socket was not registered.
    int unregisterSocket(int socket);
    // Waits until a registered socket is ready or timeoutMs (-1: no limit)
    // has passed: the number of ready sockets (0 on the time-out), or -1 (the
    // socket error kept). wakeFd (or -1) is waited for as well; *woken tells
    // whether it was readable.
    int selectReadySockets(int wakeFd, bool* woken, int timeoutMs = -1);
    int nextReadySocket();
    // A registered descriptor that is no longer open (unregistered), else 0.
    int findBadSocket();
    size_t registrationCount() const { return m_registrations.size(); }

private:
    struct Registration {
        int socket;
        int direction;  // 0 readable, 1 writable
    };
    std::vector<Registration> m_registrations;
    std::vector<int> m_ready;  // ready sockets of the last wait, in registration order
    size_t m_position = 0;
};

// ---- the loop ---------------------------------------------------------------

// Runs until a fatal error or a stop request; returns then.
void listenerLoop();
// Asks the loop to end (safe from a signal handler).
void requestListenerStop();
// The port the loop listens on (after it bound it), 0 before.
int listenerPortInUse();

void advanceConnection(ActiveSocket* record);
void dispatchListenerRequest(SocketPacket* packet, ActiveSocket* record);
ActiveSocket* addActiveSocket(int socket, SslSocket* ssl, int state);
void removeActiveSocket(ActiveSocket* record);
ActiveSocket* findActiveSocket(int socket);
ActiveSocket* findReconnectPartner(ActiveSocket* record);
int hasPendingPacket(SslSocket* ssl, bool* ready);
void removeIdleConnections();
void registerSelectSocket(int socket, int direction);
// The listener's records, in order (tests).
const std::list<std::unique_ptr<ActiveSocket>>& activeSockets();
// Removes every record (tests, end of the loop).
void removeAllActiveSockets();
// Seconds since the epoch; tests may move it.
int64_t listenerNow();
// Monotonic milliseconds (the clock of the deadlines); tests may move it.
int64_t listenerClockMs();

// ---- reconnection hand-over ---------------------------------------------------
//
// A runtime that reconnects is already running, so the client's socket cannot
// reach it by inheritance: the listener passes it through the runtime's
// hand-over socket (listenerpackets.h), after checking with SO_PEERCRED that
// the peer is the process named in LISTENER_SERVER_RECONNECT, with SCM_RIGHTS
// alongside one data byte. LISTENER_RECONNECT_SOCKET then tells the runtime
// over TLS.
//
// Passes the client's socket to the runtime process through its hand-over
// socket under the base: 0, or an errno (ESRCH when the peer is not that
// process, ENAMETOOLONG for a path beyond a socket address).
int passSocketToRuntime(int clientSocket, uint32_t processId, const std::string& base);

// ---- session trackers -------------------------------------------------------

struct SessionTracker {
    bool hasUser = false, hasPassword = false;
    std::string userName;
    std::string password;  // encrypted
    uint32_t clientAddress = 0;  // network order
    ListenerId sessionId{};
    ListenerId key{};
};

SessionTracker* getSessionTracker(const ListenerId& sessionId, uint32_t address);
SessionTracker* findPriorSession(const ListenerId& sessionId, uint32_t address);
SessionTracker* findSessionTracker(const ListenerId& sessionId);
void storeMultisessionData(const MultisessionData& data);
void logOffSession(const ListenerId& sessionId);
void freeAllSessionTrackers();
size_t sessionTrackerCount();
// The peer's IPv4 address (network order): 0, or -1 with the socket error.
int getPeerAddress(int socket, uint32_t* address);

// ---- process settings -------------------------------------------------------

// The listener's own executable (started again as the security process).
void setListenerExecutable(const std::string& path);
const std::string& listenerExecutable();
// Reads the TLS files and the password-encryption key from the environment
// (LM_LISTENER_CERTIFICATE, LM_LISTENER_PRIVATE_KEY,
// LM_LISTENER_KEY_PASSWORD_FILE, LM_LISTENER_DH_PARAMETERS, LM_PASSWORD_KEY),
// else the certificate and key files beside the executable. Paths are made
// absolute: they are handed on to processes in other folders.
void loadListenerSslSettings();

// The listener's limits and its hand-over base, from the environment; the
// security processes read the same.
struct ListenerLimits {
    int maxLogons = 32;                 // LM_LISTENER_MAX_LOGONS: security processes at once
    int logonSeconds = 120;             // LM_LISTENER_LOGON_TIME: a whole logon dialogue
    int logonAttempts = 5;              // LM_LISTENER_LOGON_ATTEMPTS: passwords per connection
    bool allowRoot = false;             // LM_LISTENER_ALLOW_ROOT=1: root may log on
    std::string handoverBase = "/run/lmlistener";  // LM_LISTENER_HANDOVER_FOLDER
};
void loadListenerLimits();
const ListenerLimits& listenerLimits();
// The number of security processes running now.
int runningSecurityProcesses();
// In a child about to exec: the descriptor limit the listener was given (it
// raises its own). Async-signal-safe.
void restoreFileLimitForChild();
