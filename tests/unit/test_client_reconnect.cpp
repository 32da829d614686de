// The client's listener dialogue against a scripted listener, security
// process and runtime on a real loopback socket: the login requests, the
// reconnection (8 then 13, or 12), the handshake with the runtime on the same
// socket, the resynchronisation both ways, the silence rule, TLS below 1.2,
// and the logoff.
#include "clientreconnect.h"
#include "clientsettings.h"
#include "connection.h"
#include "dates.h"
#include "lmssl.h"
#include "msgids.h"
#include "remote.h"
#include "session.h"
#include "term.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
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
    int runLoginDialog(const std::string& caption, const std::string& lastError, std::string& user,
                       std::string& password) override {
        logins.push_back(caption + "|" + lastError);
        if (loginUser.empty()) return 0;
        user = loginUser;
        password = loginPassword;
        return 1;
    }
    std::string loginUser, loginPassword;
    std::vector<std::string> logins;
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

class ClientListenerLink : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedSettings = sslSettings();
        resetClientState();
        resetClientLink();
        resetRemoteLink();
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
        // The settings store (the session id) in a folder of the test's own.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        m_savedConfig = config ? std::make_unique<std::string>(config) : nullptr;
        m_config = std::filesystem::temp_directory_path() / ("lmclient-reconnect-" + std::to_string(::getpid()));
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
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
        if (m_savedConfig)
            ::setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_config);
    }
    // Runs the body, which must end the client: its exit code.
    template <typename Body>
    int endCode(Body body) {
        try {
            body();
        } catch (const ClientEnded& ended) {
            closeSslConnection(true);
            return ended.code;
        }
        closeSslConnection(true);
        return 1000;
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
    std::unique_ptr<std::string> m_savedConfig;
    std::filesystem::path m_config;
    int m_listening = -1;
    std::thread m_peer;
};

TEST_F(ClientListenerLink, ListenerCancellingTheReconnectionEndsTheClientWithItsMessage) {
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

TEST_F(ClientListenerLink, MatchedReconnectionResynchronisesBothWaysOnTheSameSocket) {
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

TEST_F(ClientListenerLink, ServerOfferingLessThanTls12IsRefusedUntilTheTimeLimitEndsTheClient) {
    g_link.reconnectLimit = 2;
    int listening = m_listening;
    m_peer = std::thread([listening] {
        int s = -1;
        for (int i = 0; i < 2000 && s < 0; ++i) {
            s = ::accept(listening, nullptr, nullptr);
            if (s < 0) ::usleep(5000);
        }
        if (s < 0) return;
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
        TlsPeer old;
        old.start(s, false, TLS1_1_VERSION);
        ::close(s);
    });
    int code = endCode([] { connectListenerSsl(); });
    EXPECT_EQ(code, -1);
    ASSERT_EQ(m_ui.errors.size(), 1u);
    EXPECT_EQ(m_ui.errors[0], "Timeout occurred while attempting to connect.");
    bool refused = false;
    for (const std::string& text : m_ui.texts) refused |= text.rfind("Error negotiating SSL handshake", 0) == 0;
    EXPECT_TRUE(refused);
}

TEST_F(ClientListenerLink, SilenceBeyondTheLimitStartsAReconnection) {
    // A runtime link that stays silent.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The runtime's end reads until the client goes or the test shuts it
    // down below (the reconnection need not close the old link at once).
    std::thread runtime([fd = fds[1]] {
        TlsPeer peer;
        if (peer.start(fd, false)) peer.readFrame();
    });
    std::string error;
    ASSERT_EQ(newSslConnection(fds[0], SslRole::Client, &error, "127.0.0.1"), 0) << error;
    ASSERT_EQ(negotiateSsl(), 0);
    // The client's link is non-blocking, as on a real connection: a record
    // that is no data (a session ticket after the handshake) must not leave
    // the client's poll waiting in a read.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    startSocketLink();
    g_link.silenceLimit = 1;
    g_remoteLink.lastReceiveTime = currentUnixTime() - 5;
    bool asked = false;
    runPeer([&asked](int, TlsPeer& listener) {
        auto request = listener.readFrame();
        asked = request && request->getMessageId() == LISTENER_CLIENT_RECONNECT;
        listener.writeFrame(*makeListenerPacket(LISTENER_CLOSE));
        listener.readFrame();
    });
    int code = endCode([] { takeLinkFrame(false); });
    stopSocketLink();
    m_peer.join();
    ::shutdown(fds[1], SHUT_RDWR);
    runtime.join();
    ::close(fds[1]);
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_ui.opened, std::vector<bool>{true});
}

TEST_F(ClientListenerLink, LogoffSendsTheSessionIdInUseAndForgetsItInTheStore) {
    g_client.mode = CLIENT_MODE_SOCKET;
    for (int i = 0; i < 16; ++i) g_connection.sessionId[size_t(i)] = uint8_t(i + 1);
    sessionIdSetting(false, g_connection.sessionId.data());
    ListenerId sent{};
    int type = 0;
    runPeer([&](int, TlsPeer& listener) {
        auto logoff = listener.readFrame();
        if (!logoff) return;
        type = logoff->getMessageId();
        parseIdPacket(*logoff, &sent);
        listener.shutdownBothWays();
    });
    forwardLogoff();
    m_peer.join();
    EXPECT_EQ(type, LISTENER_LOGOFF);
    EXPECT_EQ(sent, g_connection.sessionId);
    uint8_t stored[16];
    sessionIdSetting(true, stored);
    EXPECT_EQ(std::count(stored, stored + 16, 0), 16);
}

TEST_F(ClientListenerLink, LoginDialogueWithTheSecurityProcessAnswersEachRequest) {
    g_client.mode = CLIENT_MODE_SOCKET;
    m_ui.loginUser = "nobody";
    m_ui.loginPassword = "pw-1";
    PasswordAnswer answer;
    int answerType = 0;
    ListenerId newSession{};
    runPeer([&](int s, TlsPeer& listener) {
        if (!listener.shutdownBothWays()) return;
        TlsPeer security;
        if (!security.start(s, false)) return;
        security.writeFrame(*buildVersionPacket(7));
        security.writeFrame(*buildTextPacket(LISTENER_CAPTION, "Demo App"));
        security.writeFrame(*buildTextPacket(LISTENER_LOGON_MESSAGE, "Last logon failed."));
        security.writeFrame(*makeListenerPacket(LISTENER_MULTISESSION_REQUEST));
        auto id = security.readFrame();
        if (!id || id->getMessageId() != LISTENER_MULTISESSION_ANSWER || parseIdPacket(*id, &newSession) != 0) return;
        security.writeFrame(*makeListenerPacket(LISTENER_PASSWORD_REQUEST2));
        auto reply = security.readFrame();
        if (!reply) return;
        answerType = reply->getMessageId();
        parsePasswordAnswer(*reply, &answer);
        // A user name longer than any the client keeps.
        std::string longName(200, 'n');
        security.writeFrame(*makeListenerPacket(LISTENER_USER_NAME, longName.data(), int(longName.size())));
        security.writeFrame(*makeListenerPacket(LISTENER_PASSWORD_ACCEPTED));
        security.shutdownBothWays();
    });
    ASSERT_EQ(connectListenerSsl(), 0);
    ASSERT_EQ(shutdownSsl(5000000), 0);
    authenticate();
    closeSslConnection(true);
    m_peer.join();
    EXPECT_EQ(m_ui.logins, std::vector<std::string>{"Demo App|Last logon failed."});
    EXPECT_EQ(g_connection.securityVersion, 7);
    // The encrypted form: the counted user name and the password under AES.
    EXPECT_EQ(answerType, LISTENER_PASSWORD_ANSWER2);
    EXPECT_TRUE(answer.proceed);
    EXPECT_EQ(answer.userName, "nobody");
    bstring* data = newCountedString(answer.password.data(), int32_t(answer.password.size()));
    std::ifstream in(testCertificates().passwordKey, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bstring* countedKey = newCountedString(key.data(), 32);
    bstring* plain = nullptr;
    ASSERT_EQ(decryptAes(data, countedKey, &plain), 0);
    EXPECT_EQ(std::string(plain->text(), size_t(plain->length)), "pw-1");
    std::free(data);
    std::free(countedKey);
    std::free(plain);
    // The new multi-session id is kept for the next start.
    EXPECT_NE(newSession, ListenerId{});
    uint8_t stored[16];
    sessionIdSetting(true, stored);
    EXPECT_EQ(std::memcmp(stored, newSession.data(), 16), 0);
    // The name from the security process, cut to what the client keeps.
    EXPECT_EQ(userName(), std::string(63, 'n'));
}

}  // namespace
