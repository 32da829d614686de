// The road from the client to its runtime in socket mode: a TCP connection to
// the listener, TLS with the listener (find the application by its label),
// TLS with the listener's security process on the same socket (the login),
// and TLS with the runtime that the security process started, still on the
// same socket. Also the logoff that tells the listener to forget the client's
// multi-session record, and the login password's encryption.
//
// Trust: the servers are verified against the trusted-certificate setting
// (LM_CLIENT_TRUST: a PEM file of trusted certificates or CAs; without it the
// system's CA store) and the host name the user gave; nothing unverified is
// ever accepted. The password-encryption key is the LM_PASSWORD_KEY file
// (32 bytes), shared with the security process.
//
// Every step reports a line to the connection dialog (ConnectionUi), which
// the front end shows only when the work takes longer than one second.
#pragma once

#include "listenerpackets.h"

#include <cstdint>
#include <memory>
#include <string>

struct bstring;

namespace lmclient {

// The dialogs of connecting and logging in; the wx front end implements it,
// tests use a fake. Without one, nothing is shown and the login is refused.
class ConnectionUi {
public:
    virtual ~ConnectionUi() = default;
    // Creates the dialog hidden (when none exists) and starts its 1-second
    // show timer.
    virtual void openConnectionDialog(bool reconnecting) = 0;
    virtual void addConnectionText(const std::string& text) = 0;
    // Hides the dialog and stops the timer (before the login dialog).
    virtual void pauseConnectionDialog() = 0;
    virtual void startConnectionDialogTimer() = 0;
    virtual void closeConnectionDialog() = 0;
    // Shows a fatal error inside the dialog until the user presses OK:
    // 0, or -1 when no dialog exists.
    virtual int showConnectionError(const std::string& message, bool reachedListener) = 0;
    // The login dialog: 1 OK, 0 cancelled. lastError (shown once) may be empty.
    virtual int runLoginDialog(const std::string& caption, const std::string& lastError, std::string& user,
                               std::string& password) = 0;
};
extern ConnectionUi* g_connectionUi;

constexpr int LISTENER_PORT = 8555;
constexpr int CLIENT_PROTOCOL_LEVEL = 23;  // the digits of the protocol version text "2.3"
constexpr int LOGIN_FIELD = 100;           // user and password fields of packet 4
constexpr int LISTENER_REPLY_TEXT_LIMIT = 1000;

struct ConnectionRecord {
    uint32_t address = 0;  // network order
    int port = LISTENER_PORT;
    std::string hostName;  // the name the servers' certificates must carry
    double startTime = 0;  // of the current connect or reconnect; 0: not started
    bool connectedToListener = false;
    ListenerId sessionId{};  // the multi-session id in use
    std::string caption, lastLogonError;
    bool userNameKnown = false;
    int32_t securityVersion = 0;
};
extern ConnectionRecord g_connection;
void resetConnection();

// Every step's report line (to the connection dialog).
void addConnectionText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- connecting ------------------------------------------------------------------

// Socket start, the listener's address, the TLS context: 0 or -1 (shown).
int prepareConnection();
// The body of connectToServer: ends the client on every failure.
void establishServerConnection();
// A new TCP connection to the listener and a TLS handshake with it, repeated
// until both succeed or the time limit ends it (4618).
int connectListenerSsl();
// The time limit of every step of connecting and reconnecting: 0, or 4618
// after the fatal error when the limit has passed.
int checkConnectTimeout();
// The login dialogue with the security process.
void authenticate();
// Forwards the logoff to the listener (packet 22 with the session id in use).
void forwardLogoff();
// A client handshake on the current record, 10 ms slices, with the time
// limit: 0, 635 (text in the record) or 4618.
int negotiateSsl();
// Waits for one whole frame on the current connection in 10 ms steps while
// the toolkit keeps running: 0 with *packet (null when timeoutUs passed,
// *timedOut set), 635, or 4618. timeoutUs < 0: no limit; timed: the time
// limit of connecting applies.
int readConnectionFrame(int64_t timeoutUs, bool timed, std::unique_ptr<SocketPacket>* packet, bool* timedOut);
// Shuts TLS down towards a listener stage within the time: 0 or 635.
int shutdownSsl(int64_t timeoutUs);

// ---- reading the listener's packets (bodies are untrusted) ------------------------

// The message of a packet 2 whose status is not 0 (at most 1000 bytes); the
// status byte in *status; -1 for a packet without a status byte.
int parseInitReply(const SocketPacket& packet, int* status, std::string* message);
// The text of packets 15 and 16: up to the first zero, within the body.
std::string packetText(const SocketPacket& packet);
// The password under AES-256-CBC with the password-encryption key: 16
// random IV bytes, then the cipher text. 0 or 2030.
int encryptPassword(const std::string& password, std::string* out);

}  // namespace lmclient
