// The listener: connection records, the wait registry, the state machine
// that serves every connection from one thread, and the session trackers.
//
// Invariants:
//  1. Every socket the listener owns is one ActiveSocket in s_sockets (the
//     listening socket in state 1, each accepted connection from state 2);
//     removeActiveSocket is the only way a record and its socket end.
//  2. A registration in the SelectArgs is used once: the socket handed out
//     by nextReadySocket is off the registry until its record registers
//     again; a record in no registration is reached only by the idle sweep.
//  3. A connection is handed over (state 4 to a security process; state 5
//     and 6 to a running runtime) only after a complete two-way TLS
//     shutdown; the listener then closes its own copy of the socket.
//  4. Every socket and pipe end is close-on-exec except the two ends handed
//     to a security process, whose flag is cleared just before the start.
#pragma once

#include "listenerconfig.h"
#include "listenerpackets.h"
#include "lmssl.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

constexpr int64_t LISTENER_IDLE_SECONDS = 10;
constexpr int64_t LISTENER_SSL_TIMEOUT_US = 5000000;
constexpr int SELECT_SET_LIMIT = 64;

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
};

class SelectArgs {
public:
    virtual ~SelectArgs() = default;
    void registerSocket(int socket, int direction);
    // 0, or -1 when the socket was not registered.
    int unregisterSocket(int socket);
    // The number of ready sockets, or -1 (the socket error kept). wakeFd (or
    // -1) is waited for as well; *woken tells whether it was readable.
    int selectReadySockets(int wakeFd, bool* woken);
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
    std::vector<int> m_readSet, m_writeSet;  // ready sockets of the last wait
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
#ifdef LM_TEST_HOOKS
void setListenerClockOffsetForTest(int64_t seconds);
#endif

// ---- reconnection hand-over ---------------------------------------------------
//
// A runtime that reconnects is already running, so the client's socket cannot
// reach it by inheritance. While it waits for its client, the runtime listens
// on the abstract Unix-domain socket named by reconnectSocketName(its pid).
// When both halves are there, the listener connects to that name, checks with
// SO_PEERCRED that the peer is the process named in LISTENER_SERVER_RECONNECT,
// and passes the client's socket with SCM_RIGHTS alongside one data byte.
// LISTENER_RECONNECT_SOCKET then tells the runtime over TLS; its record of
// RECONNECT_RECORD_LENGTH bytes holds the reconnect id in bytes 0-15, the
// rest zero.
constexpr int RECONNECT_RECORD_LENGTH = 372;
std::string reconnectSocketName(uint32_t processId);
// 0, or an errno (ESRCH when the peer is not that process).
int passSocketToRuntime(int clientSocket, uint32_t processId);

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
// else the certificate and key files beside the executable.
void loadListenerSslSettings();
