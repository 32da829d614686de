// The real listener under hostile clients: many idle connections, clients
// that trickle a packet byte by byte, half-open TLS handshakes, oversized
// packets and clients that park in the logon dialogue. None of them may hold
// up a real logon, each is closed at its deadline, and the security
// processes never exceed their cap.
#include "listener_run.h"
#include "listenerpackets.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace listener_run;

namespace {

using Clock = std::chrono::steady_clock;

// A plain TCP connection that sends nothing.
int idleConnection(int port) {
    int s = connectTo(port);
    EXPECT_GE(s, 0);
    return s;
}

// A TCP connection that starts a TLS handshake and stops in the middle of
// the client's first record.
int halfOpenTls(int port) {
    int s = connectTo(port);
    EXPECT_GE(s, 0);
    const uint8_t partial[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xFC, 0x03, 0x03};
    EXPECT_EQ(::send(s, partial, sizeof partial, MSG_NOSIGNAL), ssize_t(sizeof partial));
    return s;
}

// A client that completes TLS, announces a packet and then sends its body one
// byte per interval until it is told to stop or the listener closes it.
class TricklingClient {
public:
    TricklingClient(int port, int announcedLength, int intervalMs) {
        m_thread = std::thread([this, port, announcedLength, intervalMs] {
            int s = connectTo(port);
            TlsPeer peer;
            if (s < 0 || !peer.start(s, true)) {
                m_failed = true;
                if (s >= 0) ::close(s);
                return;
            }
            m_connected = Clock::now();
            uint8_t head[8];
            writeBigEndian32(head, uint32_t(announcedLength));
            writeBigEndian32(head + 4, LISTENER_FIND_APPLICATION);
            bool open = peer.writeAll(head, 8);
            for (int sent = 8; open && !m_stop && sent < announcedLength; ++sent) {
                for (int waited = 0; waited < intervalMs && !m_stop; waited += 10) ::usleep(10000);
                if (m_stop) break;
                uint8_t byte = 'x';
                open = peer.writeAll(&byte, 1) && !closedWithin(s, 0);
                if (open) ++m_bytes;
            }
            if (!open) m_closedAfterMs = millisecondsSince(m_connected);
            ::close(s);
        });
    }
    ~TricklingClient() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits until the listener has closed it (at most the time).
    void waitClosed(int milliseconds) {
        for (int waited = 0; waited < milliseconds && m_closedAfterMs < 0; waited += 10) ::usleep(10000);
    }
    bool failed() const { return m_failed; }
    int bytesSent() const { return m_bytes; }
    // How long after its handshake the listener closed it (-1: not closed).
    int64_t closedAfterMs() const { return m_closedAfterMs; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_failed{false};
    std::atomic<int> m_bytes{0};
    std::atomic<int64_t> m_closedAfterMs{-1};
    Clock::time_point m_connected;
};

// A whole logon with every wait bounded by the time-out: the milliseconds it
// took, or -1 when it did not complete.
int64_t timedLogon(int port, int timeoutSeconds) {
    auto start = Clock::now();
    int s = connectTo(port);
    if (s < 0) return -1;
    timeval tv{timeoutSeconds, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool done = false;
    {
        TlsPeer first;
        if (first.start(s, true) && first.writeFrame(*buildFindApplication(0, zeroId(), "demo"))) {
            auto reply = first.readFrame();
            if (reply && reply->bodyLength() == 1 && reply->body()[0] == 0 && first.shutdownBothWays()) {
                TlsPeer security;
                if (security.start(s, true)) {
                    auto request = security.readFrame();
                    if (request && request->getMessageId() == LISTENER_PASSWORD_REQUEST &&
                        security.writeFrame(*buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD))) {
                        auto accepted = security.readFrame();
                        done = accepted && accepted->getMessageId() == LISTENER_PASSWORD_ACCEPTED &&
                               security.shutdownBothWays() && readRaw(s, 13) == "RUNTIME-HELLO";
                    }
                }
            }
        }
    }
    ::close(s);
    return done ? millisecondsSince(start) : -1;
}

class ListenerLoad : public ::testing::Test {
protected:
    // A write to a connection the listener has closed must fail, not kill.
    void SetUp() override { m_savedPipe = ::signal(SIGPIPE, SIG_IGN); }
    void start(const ListenerSetup& setup = ListenerSetup()) {
        if (!m_listener.start(setup)) GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
    }
    void TearDown() override {
        for (int s : m_sockets) ::close(s);
        ::signal(SIGPIPE, m_savedPipe);
    }
    sighandler_t m_savedPipe = SIG_DFL;
    ListenerRun m_listener;
    std::vector<int> m_sockets;
};

}  // namespace

// More idle connections than a 64-socket wait holds: the listening socket
// stays in every wait and new clients are served at once.
TEST_F(ListenerLoad, SeventyIdleConnectionsLeaveTheListenerServing) {
    start();
    for (int i = 0; i < 70; ++i) m_sockets.push_back(idleConnection(m_listener.port));
    int64_t took = timedLogon(m_listener.port, 5);
    EXPECT_GE(took, 0) << "the logon did not complete";
    EXPECT_LT(took, 2000);
}

// One client trickling a packet must not hold the others: packets are put
// together without waiting on any one peer.
TEST_F(ListenerLoad, TricklingClientDoesNotDelayOthers) {
    start();
    TricklingClient trickle(m_listener.port, 200, 300);
    ::usleep(700000);  // it has started trickling
    ASSERT_FALSE(trickle.failed());
    for (int i = 0; i < 3; ++i) {
        int64_t took = timedLogon(m_listener.port, 5);
        EXPECT_GE(took, 0) << "logon " << i << " did not complete";
        EXPECT_LT(took, 2000) << "logon " << i;
    }
    EXPECT_GT(trickle.bytesSent(), 0);
}

// A first packet may be a few KiB: a 2,000-byte label still gets its
// answer (the text cut to 999); a larger announced length ends the
// connection with a log line and nothing allocated for it.
TEST_F(ListenerLoad, PacketLengthIsCapped) {
    start();
    {
        TlsPeer peer;
        std::string reply;
        int s = findApplication(m_listener.port, 431, zeroId(), std::string(2000, 'L'), &reply, peer);
        ASSERT_EQ(reply.size(), 1u + 999u);
        EXPECT_EQ(uint8_t(reply[0]), 0xFF);
        EXPECT_EQ(reply.substr(1, 13), "Application '");
        ::close(s);
    }
    for (uint32_t announced : {5000u, 0x8000000u, 0x7FFFFFFFu}) {
        int s = connectTo(m_listener.port);
        TlsPeer peer;
        ASSERT_TRUE(peer.start(s, true));
        uint8_t head[8];
        writeBigEndian32(head, announced);
        writeBigEndian32(head + 4, LISTENER_FIND_APPLICATION);
        ASSERT_TRUE(peer.writeAll(head, 8));
        EXPECT_TRUE(closedWithin(s, 2000)) << announced;
        ::close(s);
    }
    EXPECT_TRUE(m_listener.waitForLog("above the limit"));
}

// The acceptance load: 200 idle connections, a trickling client and 50
// half-open TLS handshakes do not delay a real logon; each of them is closed
// at its deadline, about 10 seconds after it came, whatever it trickled.
// The closing is allowed a few seconds past the deadline: on a loaded
// machine the listener may be slow to get to 250 closes, and what matters is
// that none is closed early and none is held to the long logon time.
TEST_F(ListenerLoad, HostileClientsAreClosedAtTheirDeadlineWhileLogonsGoOn) {
    start();
    auto opened = Clock::now();
    for (int i = 0; i < 200; ++i) m_sockets.push_back(idleConnection(m_listener.port));
    TricklingClient trickle(m_listener.port, 2000, 500);
    std::vector<int> halfOpen;
    for (int i = 0; i < 50; ++i) halfOpen.push_back(halfOpenTls(m_listener.port));
    int64_t openingMs = millisecondsSince(opened);
    int64_t took = timedLogon(m_listener.port, 5);
    EXPECT_GE(took, 0) << "the logon did not complete";
    EXPECT_LT(took, 2000);
    // Nothing is closed before its deadline...
    ::usleep(useconds_t(std::max<int64_t>(0, 9000 - millisecondsSince(opened)) * 1000));
    int early = 0;
    for (int s : m_sockets)
        if (closedWithin(s, 0)) ++early;
    EXPECT_EQ(early, 0);
    // ... and everything is closed soon after it.
    const int64_t closedBy = 15000 + openingMs;
    int late = 0;
    for (int s : m_sockets)
        if (!closedWithin(s, int(std::max<int64_t>(0, closedBy - millisecondsSince(opened))))) ++late;
    for (int s : halfOpen)
        if (!closedWithin(s, int(std::max<int64_t>(0, closedBy - millisecondsSince(opened))))) ++late;
    EXPECT_EQ(late, 0);
    trickle.waitClosed(int(std::max<int64_t>(0, closedBy + 500 - millisecondsSince(opened))));
    trickle.stop();
    EXPECT_GE(trickle.closedAfterMs(), 9000);
    EXPECT_LE(trickle.closedAfterMs(), closedBy);
    for (int s : halfOpen) ::close(s);
}
