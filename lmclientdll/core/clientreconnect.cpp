// The client's socket link, keep-alive and reconnection (see clientreconnect.h).
#include "clientreconnect.h"

#include "clientcommon.h"
#include "connection.h"
#include "dates.h"
#include "lmssl.h"
#include "reconnect.h"
#include "remote.h"
#include "session.h"
#include "term.h"
#include "testevents.h"

#include <openssl/ssl.h>

#include <cstring>

namespace lmclient {

namespace {

constexpr double KEEP_ALIVE_SECONDS = 2.0;
constexpr int64_t WAIT_STEP_US = 100000;  // a wait for the runtime's data, between pumps of the toolkit
constexpr int RESYNC_FRAME_BYTES = 16;

bool s_linkUp = false;
// Messages served from waits inside served messages nest; beyond this depth
// a wait only keeps the link alive.
constexpr int MAX_SERVICE_DEPTH = 16;
int s_serviceDepth = 0;
int s_inKeepAlive = 0;
int s_inLoss = 0;
int s_inVerify = 0;

// Sets a flag or counts a depth for a scope (the client may end inside it).
class Scope {
public:
    explicit Scope(int& value) : m_value(value) { ++m_value; }
    ~Scope() { --m_value; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int& m_value;
};

// The silence rule: nothing from the runtime for longer than RECONNECT_AFTER
// means the link is gone, unless nothing came yet or a long utility runs.
int applySilenceRule(bool ready) {
    RemoteLink& link = g_remoteLink;
    double now = currentUnixTime();
    if (ready) {
        link.lastReceiveTime = now;
        return 0;
    }
    if (now - link.lastReceiveTime <= g_link.silenceLimit) return 0;
    bool start = link.lastReceiveTime != 0 && !g_link.copySortIndexActive;
    link.lastReceiveTime = now;
    if (!start) return 0;
    addConnectionText("No data from the lmserver for %i seconds.", g_link.silenceLimit);
    return handleConnectionLoss();
}

// One readiness check: keep-alive, resent frames, then the connection.
int waitForServerData(bool* ready, int64_t timeoutUs) {
    *ready = false;
    if (!s_linkUp || g_link.connectionState != 0) return g_link.connectionState;
    checkKeepAlive();
    if (!g_remoteLink.resentReceived.empty()) {
        *ready = true;
        g_remoteLink.lastReceiveTime = currentUnixTime();
        return 0;
    }
    if (g_sslSocket == nullptr || checkSsl(ready, timeoutUs) != 0) {
        addConnectionText("Connection failed while waiting for data - %s",
                          g_sslSocket ? g_sslSocket->m_errorText.c_str() : "no connection");
        return handleConnectionLoss();
    }
    return applySilenceRule(*ready);
}

// A frame of a listener or resynchronisation stage, within the time limit.
int waitStageFrame(std::unique_ptr<SocketPacket>* frame, const char* errorFormat) {
    if (readConnectionFrame(-1, true, frame, nullptr) != 0 || !*frame) {
        addConnectionText(errorFormat, g_sslSocket ? g_sslSocket->m_errorText.c_str() : "no connection");
        return SSL_FAILURE;
    }
    return 0;
}

int handleReconnectAnswer(const SocketPacket& packet, bool* matched) {
    switch (packet.getMessageId()) {
        case LISTENER_CLIENT_RECONNECT_ACK:
            addConnectionText("Successfully received reconnect request acknowledgement from lmlistener.");
            return 0;
        case LISTENER_CLOSE:
            fatalError("Reconnect cancelled by lmlistener", -1);
        case LISTENER_RECONNECT_MATCH: {
            if (shutdownSsl(int64_t(g_link.reconnectLimit) * 1000000) != 0)
                fatalError(g_sslSocket ? g_sslSocket->m_errorText.c_str() : "client-listener reconnect SSL shutdown", -1);
            int socket = g_sslSocket->m_socket;
            closeSslConnection(false);
            addConnectionText("Exchanging connection from lmlistener to lmserver.");
            std::string error;
            if (newSslConnection(socket, SslRole::Client, &error, g_connection.hostName.c_str()) != 0) {
                closeSocket(socket);
                fatalError(("Failed setting up reconnect SSL socket " + error).c_str(), -1);
            }
            *matched = true;
            int rc = negotiateSsl();
            if (rc == 0) addConnectionText("Negotiated SSL handshake.");
            return rc;
        }
        default:
            return 0;  // anything else is not for us
    }
}

int sendReconnectRequest() {
    ListenerId id;
    std::memcpy(id.data(), g_client.reconnectId, id.size());
    auto request = buildIdPacket(LISTENER_CLIENT_RECONNECT, id);
    if (sslWrite(g_sslSocket, request->data(), request->getLength()) != 0) {
        addConnectionText("Error sending reconnect message to lmlistener %s", g_sslSocket->m_errorText.c_str());
        return SSL_FAILURE;
    }
    addConnectionText("Successfully sent reconnect message to lmlistener.");
    for (;;) {
        std::unique_ptr<SocketPacket> answer;
        if (int rc = waitStageFrame(&answer, "Error while waiting for message %s")) return rc;
        bool matched = false;
        int rc = handleReconnectAnswer(*answer, &matched);
        if (rc != 0 || matched) return rc;
    }
}

int writeResync(const void* bytes, size_t length) {
    if (sslWrite(g_sslSocket, bytes, int(length)) != 0) {
        addConnectionText("Error sending resynchronizing data %s", g_sslSocket->m_errorText.c_str());
        return SSL_FAILURE;
    }
    return 0;
}

// The runtime's resynchronisation comes first: keep what we had not received.
int receiveResync() {
    std::unique_ptr<SocketPacket> resync;
    if (int rc = waitStageFrame(&resync, "Error waiting for resynchronizing data %s")) return rc;
    int rc = takeResync(std::move(resync), [](std::unique_ptr<SocketPacket>* frame) {
        return waitStageFrame(frame, "Error waiting for resynchronizing data %s");
    });
    if (rc == RECONNECT_FAILURE) fatalError("The lmserver's resynchronizing data is damaged.", -1);
    if (rc != 0) return rc;
    uint8_t answer[SOCKET_PACKET_HEADER_LENGTH];
    writeBigEndian32(answer, sizeof answer);
    writeBigEndian32(answer + 4, uint32_t(RESYNC_RET));
    return writeResync(answer, sizeof answer);
}

// Then ours: every unacknowledged frame behind a RESYNC_CALL, in one write.
int sendResync() {
    RemoteLink& link = g_remoteLink;
    std::string buffer(RESYNC_FRAME_BYTES, '\0');
    auto* head = reinterpret_cast<uint8_t*>(buffer.data());
    writeBigEndian32(head, RESYNC_FRAME_BYTES);
    writeBigEndian32(head + 4, uint32_t(RESYNC_CALL));
    writeBigEndian32(head + 8, uint32_t(link.unacknowledged.size()));
    writeBigEndian32(head + 12, uint32_t(link.sentCount));
    for (const auto& frame : link.unacknowledged)
        buffer.append(reinterpret_cast<const char*>(frame->data()), size_t(frame->getLength()));
    if (int rc = writeResync(buffer.data(), buffer.size())) return rc;
    std::unique_ptr<SocketPacket> answer;
    if (int rc = waitStageFrame(&answer, "Error waiting for resynchronizing data %s")) return rc;
    noteReceivedMessage(answer->getMessageId());
    return 0;
}

// Counts a taken frame and applies the acknowledgement rule.
void noteTaken(const SocketPacket& packet) {
    RemoteLink& link = g_remoteLink;
    int32_t id = packet.getMessageId();
    noteReceivedMessage(id);
    link.totals.receivedBytes += packet.getLength();
    ++link.totals.receivedCalls;
    if (isDroppableId(id)) return;
    if (link.resentPending > 0)
        --link.resentPending;
    else
        ++link.receivedCount;
}

}  // namespace

void startSocketLink() {
    s_linkUp = true;
    g_link.connectionState = 0;
    g_remoteLink.lastReceiveTime = 0;
    g_remoteLink.lastSendTime = currentUnixTime();
}

void stopSocketLink() {
    s_linkUp = false;
    closeSslConnection(true);
    RemoteLink& link = g_remoteLink;
    link.unacknowledged.clear();
    link.unacknowledgedBytes = 0;
    link.resentReceived.clear();
}

bool socketLinkUp() { return s_linkUp; }

int linkWaitDescriptor() {
    return s_linkUp && g_sslSocket && s_serviceDepth < MAX_SERVICE_DEPTH ? g_sslSocket->m_socket : -1;
}

bool linkFrameReady() {
    return s_linkUp && s_serviceDepth < MAX_SERVICE_DEPTH && (!g_remoteLink.resentReceived.empty() ||
                        (g_sslSocket && (g_sslSocket->m_packet || SSL_has_pending(g_sslSocket->m_ssl))));
}

int sendLinkFrame(std::unique_ptr<SocketPacket> packet) {
    if (g_link.connectionState == 1) assertionFailed("Attempt to send data during reconnect.");
    if (!s_linkUp) return REPLY_MISSING;
    RemoteLink& link = g_remoteLink;
    int32_t id = packet->getMessageId();
    int32_t length = packet->getLength();
    link.totals.sentBytes += length;
    ++link.totals.sentCalls;
    link.lastSendTime = currentUnixTime();
    ++link.writes;
    const SocketPacket* written = packet.get();
    if (!isDroppableId(id)) {
        ++link.sentCount;
        link.unacknowledgedBytes += length;
        link.unacknowledged.push_back(std::move(packet));
    }
    if (g_sslSocket == nullptr || sslWrite(g_sslSocket, written->data(), length) != 0) {
        addConnectionText("Connection failed while sending data - %s",
                          g_sslSocket ? g_sslSocket->m_errorText.c_str() : "no connection");
        handleConnectionLoss();  // the frame is resent with the resynchronisation
        return g_link.connectionState;
    }
    // Much unacknowledged data and no call of ours outstanding: ask the
    // runtime to acknowledge it.
    if (link.unacknowledgedBytes >= VERIFY_AFTER_BYTES && !s_inVerify && g_link.versionMatched) {
        Scope verifying(s_inVerify);
        exchange(VERIFY_MESSAGES_CALL, {}, 1, nullptr);
    }
    return g_link.connectionState;
}

std::unique_ptr<SocketPacket> takeLinkFrame(bool wait) {
    for (;;) {
        if (!s_linkUp) return nullptr;
        bool ready = false;
        waitForServerData(&ready, 0);
        if (ready) break;
        if (!wait) return nullptr;
        // Wakes early when the link's socket or the toolkit has input.
        sleepMicroseconds(WAIT_STEP_US);
    }
    std::unique_ptr<SocketPacket> packet;
    if (!g_remoteLink.resentReceived.empty()) {
        packet = std::move(g_remoteLink.resentReceived.front());
        g_remoteLink.resentReceived.pop_front();
    } else {
        packet.reset(takeSslPacket());
    }
    if (packet) noteTaken(*packet);
    return packet;
}

void serviceServerMessages() {
    if (!s_linkUp || g_link.connectionState != 0) return;
    if (s_serviceDepth >= MAX_SERVICE_DEPTH) {
        checkKeepAlive();
        return;
    }
    Scope serving(s_serviceDepth);
    for (;;) {
        bool ready = false;
        waitForServerData(&ready, 0);
        if (!ready || !s_linkUp || g_link.connectionState != 0) break;
        receivePendingMessage();
        if (g_client.loopFlags != 0) break;
    }
}

void checkKeepAlive() {
    if (s_inKeepAlive || !s_linkUp || g_link.connectionState != 0 || !g_link.versionMatched) return;
    if (currentUnixTime() - g_remoteLink.lastSendTime <= KEEP_ALIVE_SECONDS) return;
    Scope sending(s_inKeepAlive);
    sendClientMessage(KEEP_ALIVE_ASYNC, {});
}

int handleConnectionLoss() {
    if (s_inLoss) return g_link.connectionState;
    // The runtime has ended the session (LMMAINEXITTING_CALL) and closes its
    // end: the lost link is the session's normal end, not a reason to
    // reconnect (the toolkit is already stopped).
    if (g_client.serverExiting) {
        stopSocketLink();
        fatalExit(0);
    }
    int rc = 0;
    {
        Scope handling(s_inLoss);
        closeSslConnection(true);
        rc = reconnect();
    }
    if (rc == RECONNECT_FAILURE) {
        addConnectionText("An error that prevents further reconnect attempts has occurred.");
        fatalExit(-1);
    }
    return g_link.connectionState;
}

int reconnect() {
    if (g_connectionUi) g_connectionUi->openConnectionDialog(true);
    g_link.connectionState = 1;
    g_connection.startTime = currentUnixTime();
    for (;;) {
        if (connectListenerSsl() != 0) return RECONNECT_FAILURE;
        if (sendReconnectRequest() != 0 || receiveResync() != 0 || sendResync() != 0) {
            closeSslConnection(true);
            continue;
        }
        g_sslSocket->m_timeoutUs = int64_t(g_client.sslWaitSeconds > 0 ? g_client.sslWaitSeconds : 15) * 1000000;
        g_link.connectionState = 0;
        g_remoteLink.lastReceiveTime = currentUnixTime();
        g_remoteLink.lastSendTime = currentUnixTime();
        if (g_connectionUi) g_connectionUi->closeConnectionDialog();
        signalTestEvent("reconnected");
        return 0;
    }
}

}  // namespace lmclient
