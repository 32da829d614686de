// Keep-alive, reconnection and resynchronisation (see reconnect.h).
#include "reconnect.h"

#include "common.h"
#include "dates.h"
#include "listenerpackets.h"
#include "lmssl.h"
#include "logger.h"
#include "msgids.h"
#include "remote.h"
#include "sock.h"
#include "stubs.h"
#include "testhooks.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::string g_listenerHost = "127.0.0.1";
int g_listenerPort = DEFAULT_LISTENER_PORT;
int g_reconnectTimeSeconds = 120;

namespace {

constexpr int64_t SLICE_US = 1000000;
constexpr int CONNECT_SLICES = 5;           // a connect to the listener gets 5 seconds
constexpr int64_t LISTENER_SHUTDOWN_US = 2000000;
constexpr double FAILURE_EXIT_SECONDS = 60;
constexpr double KEEP_ALIVE_SECONDS = 2;
constexpr int RESYNC_FRAME_LENGTH = 16;
constexpr int RESYNC_RET_LENGTH = 8;

constexpr int64_t HANDOVER_WAIT_MS = 5000;      // the listener has handed over before packet 11
constexpr int HANDOVER_BACKLOG = 16;            // connections waiting on the hand-over socket
constexpr int64_t FIRST_RETRY_PAUSE_MS = 250;   // between failed attempts, doubling...
constexpr int64_t LAST_RETRY_PAUSE_MS = 1000;   // ... up to this

double s_reconnectStart = 0;
bool s_keepAliveRunning = false;
bool s_reconnecting = false;
// The hand-over socket, listening from the start of the session.
std::string s_handoverFolder;
std::string s_handoverPath;
int s_handover = -1;
// A RESYNC_CALL of the client that came where its RESYNC_RET was expected;
// receiveResync takes it.
std::unique_ptr<SocketPacket> s_earlyResync;
#ifdef LM_TEST_HOOKS
uint32_t s_testProcessId = 0;
#endif

uint32_t ownProcessId() {
#ifdef LM_TEST_HOOKS
    if (s_testProcessId != 0) return s_testProcessId;
#endif
    return uint32_t(::getpid());
}

// Logs the message at level 0, fails the link from now and gives 4618.
int markFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
int markFailure(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logMessage(0, "%s", text);
    markConnectionFailed();
    return RECONNECT_FAILURE;
}

// The failures of one reconnection's attempts are alike: each text is logged
// the first time it comes; later ones are counted and summed up when the
// reconnection ends.
struct RepeatedLog {
    std::set<std::string> seen;
    int repeats = 0;
    void reset() {
        if (repeats > 0) logMessage(2, "%i more failed reconnect attempts were like the ones logged before.", repeats);
        repeats = 0;
        seen.clear();
    }
} s_attemptLog;

void logAttempt(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logAttempt(int level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!s_attemptLog.seen.insert(text).second) {
        ++s_attemptLog.repeats;
        return;
    }
    logMessage(level, "%s", text);
}

// Before every step and every wait slice: serves the debugger and the
// in-process client, and ends the attempt when RECONNECT_TIME has passed.
int checkReconnectTime() {
    if (g_pollDebugSocket) g_pollDebugSocket();
    if (g_processPendingEvents) g_processPendingEvents();
    if (currentUnixTime() - s_reconnectStart > g_reconnectTimeSeconds)
        return markFailure("Timeout occurred while attempting to %s.", "reconnect");
    return 0;
}

// The error text of the current connection record.
const char* recordError() { return g_sslSocket ? g_sslSocket->m_errorText.c_str() : "no connection"; }

// Step 1: a TCP connection to the listener; retries until it stands or the
// time is up. 0 with *socketOut, or 4618.
int connectToListener(int* socketOut) {
    for (;;) {
        if (int rc = checkReconnectTime()) return rc;
        int socket = connectSocket(htonl(INADDR_LOOPBACK), g_listenerPort);
        if (socket < 0) {
            logAttempt(2, "connect to host failed %i", int(getSocketError()));
        } else {
            for (int slice = 0; slice < CONNECT_SLICES; ++slice) {
                if (int rc = checkReconnectTime()) {
                    closeSocket(socket);
                    return rc;
                }
                bool connected = false;
                if (waitConnected(socket, &connected, SLICE_US) != 0) {
                    logAttempt(2, "connect to host failed %i", int(getSocketError()));
                    break;
                }
                if (connected) {
                    logMessage(8, "Connected to the lmlistener.");
                    *socketOut = socket;
                    return 0;
                }
            }
            closeSocket(socket);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// A TLS handshake on the current record in 1-second slices with the time
// check. 0, 4618, or 635 with the failure logged: a failed socket wait with
// its own text, any other failure behind failurePrefix.
int handshakeInSlices(const char* description, const char* failurePrefix) {
    int rc = sslHandshake(g_sslSocket, WAIT_FOREVER, description, checkReconnectTime);
    if (rc == 0 || rc == RECONNECT_FAILURE) return rc;
    const std::string& text = g_sslSocket->m_errorText;
    if (text.rfind("Error ", 0) == 0)
        logAttempt(2, "%s", text.c_str());  // "Error %i waiting for socket while %s."
    else
        logAttempt(2, "%s%s", failurePrefix, text.c_str());
    return SSL_FAILURE;
}

// One frame from the current record, in 1-second slices. 0 with *packet; 635
// (the record's error text) or 4618.
int waitPacketInSlices(std::unique_ptr<SocketPacket>* packet) {
    for (;;) {
        if (int rc = checkReconnectTime()) return rc;
        bool ready = false;
        if (checkSsl(&ready, SLICE_US) != 0) return SSL_FAILURE;
        if (ready) {
            packet->reset(takeSslPacket());
            return 0;
        }
    }
}

// ---- taking over the client's socket ---------------------------------------

bool waitReadableFd(int fd, int64_t timeoutUs) {
    pollfd p = {fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, int(timeoutUs / 1000));
    while (n < 0 && errno == EINTR);
    return n == 1;
}

// Receives the one descriptor and the one byte of a hand-over connection: a
// stream socket. The descriptor, or -1 with *error set.
int receiveHandedDescriptor(int connection, int* error) {
    if (!waitReadableFd(connection, SLICE_US)) {
        *error = ETIMEDOUT;
        return -1;
    }
    int descriptor = receiveDescriptor(connection, error);
    if (descriptor < 0) return -1;
    int socketType = 0;
    socklen_t typeLength = sizeof socketType;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &socketType, &typeLength) != 0 || socketType != SOCK_STREAM) {
        ::close(descriptor);
        *error = EPROTO;
        return -1;
    }
    return descriptor;
}

// Takes the client's socket from the listener over the hand-over socket:
// connections from processes of other users are refused and closed without
// using up the wait. The descriptor (non-blocking), or -1 with *error set;
// 4618 in *error when the time is up (already marked).
int takeHandedSocket(int handover, int* error) {
    *error = handover < 0 ? ENOTCONN : ETIMEDOUT;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HANDOVER_WAIT_MS);
    while (handover >= 0) {
        if (int rc = checkReconnectTime()) {
            *error = rc;
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!waitReadableFd(handover, std::min<int64_t>(left.count(), SLICE_US))) continue;
        int connection = ::accept4(handover, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
            *error = errno;
            return -1;
        }
        ucred peer{};
        socklen_t peerLength = sizeof peer;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 ||
            !acceptableHandoverPeer(peer.pid, peer.uid, ::geteuid())) {
            logMessage(2, "Refused a socket hand-over from process %i of user %i.", int(peer.pid), int(peer.uid));
            ::close(connection);
            continue;
        }
        int client = receiveHandedDescriptor(connection, error);
        ::close(connection);
        if (client < 0) return -1;
        setNonBlocking(client);
        setNoDelay(client);  // not a TCP socket in tests
        return client;
    }
    return -1;
}

// Packet 11: the client's socket replaces the listener connection and the
// client handshakes with the runtime. 0, 635 or 4618.
int takeOverClient(const SocketPacket& packet) {
    int handover = s_handover;
    logMessage(8, "Receiving client reconnect socket from listener.");
    int error = 0;
    int client = -1;
    if (packet.bodyLength() < LISTENER_ID_LENGTH ||
        std::memcmp(packet.body(), g_stubSession.reconnectId, LISTENER_ID_LENGTH) != 0)
        error = EPROTO;  // not the hand-over of this runtime's client
    else
        client = takeHandedSocket(handover, &error);
    if (client < 0) {
        closeSslConnection(true);
        if (error == RECONNECT_FAILURE) return RECONNECT_FAILURE;
        return markFailure("failed duplicating socket %i", error);
    }
    if (sslShutdownBothWays(g_sslSocket, LISTENER_SHUTDOWN_US) != 0)
        logMessage(2, "Error %s while %s.", recordError(), "SSL shutdown - connection to listener");
    closeSslConnection(true);
    logMessage(8, "Server-listener connection has completed.");
    logMessage(8, "Re-establishing ssl linkage with client.");
    std::string errorText;
    if (createServerSslContext(&errorText) != 0 || newSslConnection(client, SslRole::Server, &errorText) != 0) {
        closeSocket(client);
        return markFailure("Failed setting up reconnect SSL socket %s", errorText.c_str());
    }
    int rc = handshakeInSlices("negotiating SSL accept for reconnect", "SSL handshake with client failed ");
    if (rc == RECONNECT_FAILURE) return rc;
    if (rc != 0) {
        sslShutdownBothWays(g_sslSocket, LISTENER_SHUTDOWN_US);
        return SSL_FAILURE;
    }
    logMessage(8, "SSL connection negotiated with client");
    return 0;
}

// One attempt: listener, hand-over, resynchronisation. On any failure the
// current connection is freed. 0, 635 (retry) or 4618.
int reconnectAttempt() {
    int socket = -1;
    if (int rc = connectToListener(&socket)) return rc;
    std::string errorText;
    // A listener known by its own certificate (the one it handed on) is
    // checked against that; otherwise the system's trust and the address.
    const char* peerName = sslSettings().pinTrust ? nullptr : "127.0.0.1";
    if (createClientSslContext(&errorText) != 0 ||
        newSslConnection(socket, SslRole::Client, &errorText, peerName) != 0) {
        closeSocket(socket);
        return markFailure("Failed setting up reconnect SSL socket %s", errorText.c_str());
    }
    auto fail = [](int rc) {
        closeSslConnection(true);
        return rc;
    };
    int rc = handshakeInSlices("negotiating SSL connection", "Error negotiating SSL handshake ");
    if (rc != 0) return fail(rc);
    logMessage(8, "Negotiated SSL handshake.");
    ListenerId id;
    std::memcpy(id.data(), g_stubSession.reconnectId, id.size());
    std::unique_ptr<SocketPacket> announce = buildServerReconnect(id, ownProcessId());
    if (sslWrite(g_sslSocket, announce->data(), announce->getLength()) != 0) {
        logAttempt(2, "Error sending reconnect message to lmlistener %s", recordError());
        return fail(SSL_FAILURE);
    }
    logMessage(8, "Successfully sent reconnect message to lmlistener.");
    for (bool handedOver = false; !handedOver;) {
        std::unique_ptr<SocketPacket> packet;
        rc = waitPacketInSlices(&packet);
        if (rc == RECONNECT_FAILURE) return fail(rc);
        if (rc != 0) {
            logAttempt(2, "Error while waiting for message %s", recordError());
            return fail(rc);
        }
        switch (packet->getMessageId()) {
            case LISTENER_SERVER_RECONNECT_ACK:
                logMessage(8, "Successfully received reconnect request acknowledgement from lmlistener.");
                break;
            case LISTENER_CLOSE:
                return fail(markFailure("Reconnect cancelled by lmlistener"));
            case LISTENER_RECONNECT_SOCKET:
                rc = takeOverClient(*packet);
                if (rc != 0) return fail(rc);
                handedOver = true;
                break;
            default:
                break;
        }
    }
    if ((rc = checkReconnectTime()) != 0 || (rc = sendResync()) != 0 || (rc = checkReconnectTime()) != 0 ||
        (rc = receiveResync()) != 0)
        return fail(rc);
    return 0;
}

// One frame of the resynchronisation. 0 with *frame, 635 (logged) or 4618.
int waitResyncFrame(std::unique_ptr<SocketPacket>* frame) {
    int rc = waitPacketInSlices(frame);
    if (rc != 0 && rc != RECONNECT_FAILURE)
        logMessage(2, "Error waiting for resynchronizing data %s", recordError());
    return rc;
}

int writeOrLog(const void* bytes, size_t length) {
    if (sslWrite(g_sslSocket, bytes, int(length)) != 0) {
        logMessage(2, "Error sending resynchronizing data %s", recordError());
        return SSL_FAILURE;
    }
    return 0;
}

// The pause after a failed attempt, in slices that keep serving the debugger
// and the in-process client and watch RECONNECT_TIME. 0 or 4618.
int pauseBeforeRetry(int64_t pauseMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
    for (;;) {
        if (int rc = checkReconnectTime()) return rc;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
    }
}

// The reconnection of a lost link; ends the process when it cannot succeed.
int reconnectAfterLoss() {
    if (!g_clientServerMode || s_reconnecting) {
        markConnectionFailed();
        return RECONNECT_FAILURE;
    }
    int rc = runReconnect();
    if (rc == RECONNECT_FAILURE) {
        logMessage(2, "An error that prevents further reconnect attempts has occurred.");
        fatalExit(-1);
    }
    return rc;
}

}  // namespace

bool acceptableHandoverPeer(pid_t pid, uid_t uid, uid_t ownUid) { return pid > 0 && (uid == 0 || uid == ownUid); }

void checkKeepAlive() {
    if (s_keepAliveRunning || !g_clientServerMode) return;
    s_keepAliveRunning = true;
    double now = currentUnixTime();
    if (g_connectionState == 2 && now - g_remoteLink.failureTime > FAILURE_EXIT_SECONDS &&
        !(g_debuggerConnected && g_debuggerConnected())) {
        logMessage(0, "A cleanup timeout has occurred after a connection failure.  Exiting.");
        fatalExit(-1);
    }
    if (g_connectionState == 0 && g_versionMatched && now - g_remoteLink.lastSendTime > KEEP_ALIVE_SECONDS)
        sendRemoteMessage(KEEP_ALIVE_ASYNC, {});
    s_keepAliveRunning = false;
}

int runReconnect() {
    g_connectionState = 1;
    s_reconnectStart = currentUnixTime();
    s_reconnecting = true;
    s_earlyResync.reset();
    s_attemptLog.reset();
    int rc;
    int64_t pauseMs = FIRST_RETRY_PAUSE_MS;
    // A failed attempt is followed by a pause that grows, so that a listener
    // that keeps failing sees a few attempts per second at most.
    while ((rc = reconnectAttempt()) != 0 && rc != RECONNECT_FAILURE) {
        if ((rc = pauseBeforeRetry(pauseMs)) != 0) break;
        pauseMs = std::min(pauseMs * 2, LAST_RETRY_PAUSE_MS);
    }
    s_attemptLog.reset();
    s_reconnecting = false;
    s_earlyResync.reset();
    if (rc != 0) return RECONNECT_FAILURE;
    g_connectionState = 0;
    double now = currentUnixTime();
    g_remoteLink.lastReceiveTime = now;
    g_remoteLink.lastSendTime = now;
    return 0;
}

void setReconnectFolder(const std::string& folder) { s_handoverFolder = folder; }

int openReconnectHandover() {
    closeReconnectHandover();
    if (s_handoverFolder.empty()) return ENOENT;
    std::string path = handoverSocketPath(s_handoverFolder, ownProcessId());
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    // A socket left by an earlier process of this id (in the user's own
    // folder) is replaced.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, HANDOVER_BACKLOG) != 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    s_handover = fd;
    s_handoverPath = path;
    return 0;
}

void closeReconnectHandover() {
    if (s_handover < 0) return;
    ::close(s_handover);
    ::unlink(s_handoverPath.c_str());
    s_handover = -1;
    s_handoverPath.clear();
}

int sendResync() {
    RemoteLink& link = g_remoteLink;
    size_t total = RESYNC_FRAME_LENGTH + size_t(link.unacknowledgedBytes);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[total]);
    writeBigEndian32(buffer.get(), RESYNC_FRAME_LENGTH);
    writeBigEndian32(buffer.get() + 4, uint32_t(RESYNC_CALL));
    writeBigEndian32(buffer.get() + 8, uint32_t(link.unacknowledged.size()));
    writeBigEndian32(buffer.get() + 12, uint32_t(link.sentCount));
    size_t position = RESYNC_FRAME_LENGTH;
    for (const auto& frame : link.unacknowledged) {
        lmassert(position + size_t(frame->getLength()) <= total);
        std::memcpy(buffer.get() + position, frame->data(), size_t(frame->getLength()));
        position += size_t(frame->getLength());
    }
    lmassert(position == total);
    if (int rc = writeOrLog(buffer.get(), total)) return rc;
    std::unique_ptr<SocketPacket> answer;
    if (int rc = waitResyncFrame(&answer)) return rc;
    if (answer->getMessageId() == RESYNC_CALL)
        s_earlyResync = std::move(answer);  // the client's own resynchronisation came first
    else
        noteReceivedMessage(answer->getMessageId());
    return 0;
}

int takeResync(std::unique_ptr<SocketPacket> resync, const ResyncFrameSource& next) {
    // The peer's bytes decide nothing but what is resent: a frame of another
    // kind or length here is a damaged resynchronisation, not an assertion.
    if (!resync || resync->getMessageId() != RESYNC_CALL || resync->getLength() != RESYNC_FRAME_LENGTH)
        return markFailure("Resynchronizing data is damaged: message %i of %i bytes.",
                           resync ? int(resync->getMessageId()) : 0, resync ? int(resync->getLength()) : 0);
    RemoteLink& link = g_remoteLink;
    int32_t count = int32_t(readBigEndian32(resync->body()));
    int32_t sentTotal = int32_t(readBigEndian32(resync->body() + 4));
    int32_t missing = int32_t(uint32_t(sentTotal) - uint32_t(link.receivedCount));
    if (count < 0 || missing < 0 || missing > count)
        return markFailure("Resynchronizing data is inconsistent: %i frames follow, %i are missing.", count, missing);
    std::deque<std::unique_ptr<SocketPacket>> newFrames;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<SocketPacket> frame;
        if (int rc = next(&frame)) return rc;
        if (i >= count - missing) newFrames.push_back(std::move(frame));  // the first ones are known already
    }
    for (auto& frame : newFrames) link.resentReceived.push_back(std::move(frame));
    link.receivedCount += missing;
    link.resentPending += missing;
    return 0;
}

int receiveResync() {
    std::unique_ptr<SocketPacket> resync = std::move(s_earlyResync);
    if (!resync)
        if (int rc = waitResyncFrame(&resync)) return rc;
    if (int rc = takeResync(std::move(resync), waitResyncFrame)) return rc;
    uint8_t answer[RESYNC_RET_LENGTH];
    writeBigEndian32(answer, RESYNC_RET_LENGTH);
    writeBigEndian32(answer + 4, uint32_t(RESYNC_RET));
    return writeOrLog(answer, sizeof answer);
}

void bindReconnect() {
    g_checkKeepAlive = checkKeepAlive;
    g_runReconnect = reconnectAfterLoss;
}

#ifdef LM_TEST_HOOKS
void testSetReconnectProcessId(uint32_t processId) { s_testProcessId = processId; }
#endif
