// The client's reconnection against a scripted listener and runtime on a
// real loopback socket: the listener's answers (8 then 13, or 12), the
// handshake with the runtime on the same socket and the resynchronisation
// both ways.
#include "clientreconnect.h"
#include "connection.h"
#include "lmssl.h"
#include "msgids.h"
#include "remote.h"
#include "session.h"
#include "term.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace lmclient;

struct ClientEnded {
    int code;
};

class RecordingConnectionUi : public ConnectionUi {
public:
    void openConnectionDialog(bool reconnecting) override { opened.push_back(reconnecting); }
    void addConnectionText(const std::string& text) override { texts.push_back(text); }
    void pauseConnectionDialog() override {}
    void startConnectionDialogTimer() override {}
    void closeConnectionDialog() override { ++closed; }
    int showConnectionError(const std::string& message, bool) override {
        errors.push_back(message);
        return 0;
    }
    int runLoginDialog(const std::string&, const std::string&, std::string&, std::string&) override { return 0; }
    std::vector<bool> opened;
    std::vector<std::string> texts, errors;
    int closed = 0;
};

std::unique_ptr<SocketPacket> frameWithBody(int32_t id, uint32_t first, uint32_t second) {
    auto frame = std::make_unique<SocketPacket>();
    frame->init(8, id);
    writeBigEndian32(frame->body(), first);
    writeBigEndian32(frame->body() + 4, second);
    return frame;
}

class ClientReconnect : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedSettings = sslSettings();
        freeSslContexts();
        SslSettings settings = testSslSettings();
        setSslSettings(settings);
        std::string error;
        ASSERT_EQ(createClientSslContext(&error), 0) << error;
        ASSERT_EQ(createServerSslContext(&error), 0) << error;
        m_listening = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
        ASSERT_GE(m_listening, 0);
        resetConnection();
        g_connection.address = htonl(INADDR_LOOPBACK);
        g_connection.port = localPort(m_listening);
        g_connection.hostName = "127.0.0.1";
        g_link.reconnectLimit = 20;
        for (int i = 0; i < 16; ++i) g_client.reconnectId[i] = uint8_t(0xA0 + i);
        g_connectionUi = &m_ui;
        setExitHandlerForTest([](int code) { throw ClientEnded{code}; });
    }
    void TearDown() override {
        if (m_peer.joinable()) m_peer.join();
        closeSslConnection(true);
        closeSocket(m_listening);
        setExitHandlerForTest(nullptr);
        g_connectionUi = nullptr;
        resetConnection();
        resetClientLink();
        resetClientState();
        resetRemoteLink();
        freeSslContexts();
        setSslSettings(m_savedSettings);
    }
    // The listener's side, on its own thread, over the next accepted connection.
    void runPeer(std::function<void(int socket, TlsPeer& listener)> script) {
        int listening = m_listening;
        m_peer = std::thread([listening, script] {
            int s = -1;
            for (int i = 0; i < 2000 && s < 0; ++i) {
                s = ::accept(listening, nullptr, nullptr);
                if (s < 0) ::usleep(5000);
            }
            if (s < 0) return;
            int flags = ::fcntl(s, F_GETFL);
            ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
            TlsPeer listener;
            if (listener.start(s, false)) script(s, listener);
            ::shutdown(s, SHUT_RDWR);
            ::close(s);
        });
    }

    RecordingConnectionUi m_ui;
    SslSettings m_savedSettings;
    int m_listening = -1;
    std::thread m_peer;
};

TEST_F(ClientReconnect, ListenerCancellingTheReconnectionEndsTheClientWithItsMessage) {
    ListenerId seen{};
    runPeer([&seen](int, TlsPeer& listener) {
        auto request = listener.readFrame();
        if (!request || parseIdPacket(*request, &seen) != 0) return;
        listener.writeFrame(*makeListenerPacket(LISTENER_CLIENT_RECONNECT_ACK));
        listener.writeFrame(*makeListenerPacket(LISTENER_CLOSE));
        listener.readFrame();  // until the client goes
    });
    int code = 0;
    try {
        reconnect();
    } catch (const ClientEnded& ended) {
        code = ended.code;
    }
    closeSslConnection(true);
    m_peer.join();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(seen[0], 0xA0);
    EXPECT_EQ(seen[15], 0xAF);
    ASSERT_EQ(m_ui.errors.size(), 1u);
    EXPECT_EQ(m_ui.errors[0], "Reconnect cancelled by lmlistener");
    EXPECT_EQ(m_ui.opened, std::vector<bool>{true});
    EXPECT_NE(std::find(m_ui.texts.begin(), m_ui.texts.end(),
                        "Successfully received reconnect request acknowledgement from lmlistener."),
              m_ui.texts.end());
}

TEST_F(ClientReconnect, MatchedReconnectionResynchronisesBothWaysOnTheSameSocket) {
    // The client had received 5 frames; it has 3 of its own unacknowledged.
    g_remoteLink.receivedCount = 5;
    for (int i = 0; i < 3; ++i) {
        auto frame = frameWithBody(LOG_EVENT_ASYNC, uint32_t(i), 0);
        g_remoteLink.unacknowledgedBytes += frame->getLength();
        g_remoteLink.unacknowledged.push_back(std::move(frame));
    }
    g_remoteLink.sentCount = 9;
    int resentCount = -1, resentTotal = -1, resentFrames = 0;
    bool answered = false;
    runPeer([&](int s, TlsPeer& listener) {
        if (!listener.readFrame()) return;
        listener.writeFrame(*makeListenerPacket(LISTENER_CLIENT_RECONNECT_ACK));
        listener.writeFrame(*makeListenerPacket(LISTENER_RECONNECT_MATCH));
        if (!listener.shutdownBothWays()) return;
        TlsPeer runtime;
        if (!runtime.start(s, false)) return;
        // The runtime sent 7 in all: two of them the client has, one not yet.
        auto resync = std::make_unique<SocketPacket>();
        resync->init(8, RESYNC_CALL);
        writeBigEndian32(resync->body(), 3);
        writeBigEndian32(resync->body() + 4, 6);
        runtime.writeFrame(*resync);
        for (uint32_t i = 0; i < 3; ++i) runtime.writeFrame(*frameWithBody(SETMAXVERSION_ASYNC, 100 + i, 0));
        auto ret = runtime.readFrame();
        answered = ret && ret->getMessageId() == RESYNC_RET;
        auto own = runtime.readFrame();
        if (!own || own->getMessageId() != RESYNC_CALL) return;
        resentCount = int(readBigEndian32(own->body()));
        resentTotal = int(readBigEndian32(own->body() + 4));
        for (int i = 0; i < resentCount; ++i)
            if (auto frame = runtime.readFrame(); frame && frame->getMessageId() == LOG_EVENT_ASYNC) ++resentFrames;
        runtime.writeFrame(*makeListenerPacket(RESYNC_RET));
        runtime.readFrame();  // until the client goes
    });
    EXPECT_EQ(reconnect(), 0);
    EXPECT_EQ(g_link.connectionState, 0);
    closeSslConnection(true);
    m_peer.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(resentCount, 3);
    EXPECT_EQ(resentTotal, 9);
    EXPECT_EQ(resentFrames, 3);
    // Only the frame the client had not received is served again, before
    // anything new; the runtime's RESYNC_RET acknowledged the client's frames.
    ASSERT_EQ(g_remoteLink.resentReceived.size(), 1u);
    EXPECT_EQ(readBigEndian32(g_remoteLink.resentReceived.front()->body()), 102u);
    EXPECT_EQ(g_remoteLink.receivedCount, 6);
    EXPECT_TRUE(g_remoteLink.unacknowledged.empty());
    EXPECT_EQ(m_ui.closed, 1);
}

}  // namespace
