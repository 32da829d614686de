// Keep-alive, reconnection through a fake listener and resynchronisation with
// a fake client. The clock is the test clock; the reconnect time-out is driven
// by the debugger-poll hook that every wait slice calls, never by real time.
#include "reconnect.h"

#include "config.h"
#include "dates.h"
#include "listener.h"
#include "listenerpackets.h"
#include "logger.h"
#include "startup.h"
#include "stubs.h"
#include "testhooks.h"
#include "tls_test_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace {

constexpr int64_t CLOCK_START = 2000000000;
std::atomic<int64_t> s_clockSeconds{CLOCK_START};
std::atomic<int> s_clockStep{0};

// Bound as the debugger poll: each reconnect step moves the clock on.
bool advanceClock() {
    s_clockSeconds += s_clockStep.load();
    setTestClock(true, s_clockSeconds.load());
    return false;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<SocketPacket> clientMessage(int value) {
    RemoteArg arg = remoteInt(value);
    return buildRemotePacket(SET_UKNOWN_ERR_ASYNC, &arg, 1, false, 0);
}

std::unique_ptr<SocketPacket> resyncCall(int count, int sentTotal) {
    auto p = std::make_unique<SocketPacket>();
    p->init(8, RESYNC_CALL);
    writeBigEndian32(p->body(), uint32_t(count));
    writeBigEndian32(p->body() + 4, uint32_t(sentTotal));
    return p;
}

std::vector<int> s_servedValues;
void recordValue(const RemoteArgs& args) { s_servedValues.push_back(args.intValue(0)); }

ListenerId testReconnectId() {
    ListenerId id;
    for (size_t i = 0; i < id.size(); ++i) id[i] = uint8_t(0xA0 + i);
    return id;
}

// What the fake listener does after it has acknowledged packet 9.
enum class ListenerAction { Cancel, Silent, HandOver, HandOverWrongId };

struct FakeListener {
    ListenerAction action = ListenerAction::Silent;
    uint32_t processId = 0;                       // the hand-over target
    std::string handoverBase;                     // the listener's hand-over base
    int intruders = 0;                            // processes of another user on the hand-over socket first
    std::function<void(TlsPeer&)> clientScript;  // the reconnected client
    int clockStepAfterAck = 0;                   // from the acknowledgement on
    // Results.
    std::string failure;
    int handOverResult = -1;
    bool announced = false;
};

int acceptOne(int listening) {
    pollfd p = {listening, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return -1;
    int fd = ::accept(listening, nullptr, nullptr);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Processes of another user that connect to the runtime's hand-over socket
// (made reachable for them here) and stay connected: their pids, once each
// is connected.
std::vector<pid_t> startIntruders(const FakeListener& f) {
    std::vector<pid_t> pids;
    if (f.intruders == 0) return pids;
    std::string folder = handoverFolder(f.handoverBase, ::getuid());
    std::string path = handoverSocketPath(folder, f.processId);
    for (const std::string& passage : {std::filesystem::path(f.handoverBase).parent_path().string(), f.handoverBase})
        ::chmod(passage.c_str(), 0711);
    ::chmod(folder.c_str(), 0777);
    ::chmod(path.c_str(), 0777);
    for (int i = 0; i < f.intruders; ++i) {
        int ready[2];
        if (::pipe(ready) != 0) break;
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(1);
            int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
            char result = ::connect(channel, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 'y' : 'n';
            ssize_t ignored = ::write(ready[1], &result, 1);
            (void)ignored;
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char result = 0;
        if (pid > 0 && ::read(ready[0], &result, 1) == 1 && result == 'y') pids.push_back(pid);
        else if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
    }
    return pids;
}

void runFakeListener(int listening, FakeListener* f) {
    int fd = acceptOne(listening);
    if (fd < 0) {
        f->failure = "no connection from the runtime";
        return;
    }
    {
        TlsPeer server;
        if (!server.start(fd, false)) {
            f->failure = "TLS accept failed";
            ::close(fd);
            return;
        }
        auto announce = server.readFrame();
        ListenerId id = testReconnectId();
        uint8_t pid[4] = {uint8_t(f->processId), uint8_t(f->processId >> 8), uint8_t(f->processId >> 16),
                          uint8_t(f->processId >> 24)};
        if (!announce || announce->getMessageId() != LISTENER_SERVER_RECONNECT || announce->bodyLength() != 20 ||
            std::memcmp(announce->body(), id.data(), 16) != 0 || std::memcmp(announce->body() + 16, pid, 4) != 0) {
            f->failure = "packet 9 is not the runtime's announcement";
        } else {
            f->announced = true;
            server.writeFrame(*makeListenerPacket(LISTENER_SERVER_RECONNECT_ACK));
            s_clockStep = f->clockStepAfterAck;
            if (f->action == ListenerAction::Cancel) server.writeFrame(*makeListenerPacket(LISTENER_CLOSE));
            if (f->action == ListenerAction::HandOver || f->action == ListenerAction::HandOverWrongId) {
                int pair[2];
                ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
                std::vector<pid_t> intruders = startIntruders(*f);
                f->handOverResult = passSocketToRuntime(pair[0], f->processId, f->handoverBase);
                ::close(pair[0]);
                if (f->handOverResult != 0) {
                    ::close(pair[1]);  // the real listener drops both sides
                    s_clockStep = 121;
                } else {
                    uint8_t record[RECONNECT_RECORD_LENGTH] = {};
                    std::memcpy(record, id.data(), 16);
                    if (f->action == ListenerAction::HandOverWrongId) record[0] ^= 0xFF;
                    server.writeFrame(*makeListenerPacket(LISTENER_RECONNECT_SOCKET, record, sizeof record));
                    std::thread client;
                    if (f->action == ListenerAction::HandOver) {
                        int end = pair[1];
                        auto script = f->clientScript;
                        client = std::thread([end, script] {
                            TlsPeer peer;
                            if (peer.start(end, true)) script(peer);
                            ::shutdown(end, SHUT_RDWR);
                            ::close(end);
                        });
                    } else {
                        ::close(pair[1]);
                    }
                    server.shutdownBothWays();
                    if (client.joinable()) client.join();
                }
                for (pid_t pid : intruders) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        }
        while (server.readFrame()) {
        }
    }
    ::close(fd);
}

class Reconnect : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    int m_savedPort = g_listenerPort;
    int m_savedTime = g_reconnectTimeSeconds;
    bool (*m_savedPoll)() = g_pollDebugSocket;
    RemoteCallHandler m_savedHandler = remoteCallHandler(SET_UKNOWN_ERR_ASYNC);
    int m_listening = -1;
    std::thread m_listenerThread;
    FakeListener m_listener;
    std::string m_dir, m_logPath;

    void SetUp() override {
        setSslSettings(testSslSettings());
        freeSslContexts();
        std::string error;
        ASSERT_EQ(createServerSslContext(&error), 0) << error;
        ASSERT_EQ(createClientSslContext(&error), 0) << error;
        m_listening = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
        ASSERT_GE(m_listening, 0);
        g_listenerPort = localPort(m_listening);
        g_reconnectTimeSeconds = 120;
        g_clientServerMode = true;
        g_versionMatched = true;
        g_connectionState = 0;
        resetRemoteLink();
        useSslClientTransport();
        s_clockSeconds = CLOCK_START;
        s_clockStep = 0;
        setTestClock(true, CLOCK_START);
        g_pollDebugSocket = advanceClock;
        ListenerId id = testReconnectId();
        std::memcpy(g_stubSession.reconnectId, id.data(), 16);
        m_listener.processId = uint32_t(::getpid());
        char pattern[] = "/tmp/lmreconnectXXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_logPath = m_dir + "/log.txt";
        // The runtime's hand-over socket in its user's folder under the base.
        m_listener.handoverBase = m_dir + "/handover";
        std::filesystem::create_directories(handoverFolder(m_listener.handoverBase, ::getuid()));
        setReconnectFolder(handoverFolder(m_listener.handoverBase, ::getuid()));
        ASSERT_EQ(openReconnectHandover(), 0);
        ASSERT_EQ(setLogging(10, m_logPath.c_str()), 0);
        s_servedValues.clear();
        setRemoteCallHandler(SET_UKNOWN_ERR_ASYNC, recordValue);
    }
    void TearDown() override {
        closeSslConnection(true);
        if (m_listenerThread.joinable()) m_listenerThread.join();
        ::close(m_listening);
        setLogging(0, m_logPath.c_str());  // back to the default level
        closeLogFile();
        setTestClock(false);
        testSetReconnectProcessId(0);
        closeReconnectHandover();
        setReconnectFolder("");
        testSetTraceFolder("");
        setRemoteCallHandler(SET_UKNOWN_ERR_ASYNC, m_savedHandler);
        clearClientTransport();
        resetRemoteLink();
        g_listenerPort = m_savedPort;
        g_reconnectTimeSeconds = m_savedTime;
        g_pollDebugSocket = m_savedPoll;
        std::filesystem::remove_all(m_dir);
    }
    void startListener(ListenerAction action) {
        m_listener.action = action;
        m_listenerThread = std::thread(runFakeListener, m_listening, &m_listener);
    }
    int reconnect() {
        int rc = runReconnect();
        if (m_listenerThread.joinable()) {
            if (rc != 0) closeSslConnection(true);
            m_listenerThread.join();
        }
        EXPECT_EQ(m_listener.failure, "");
        return rc;
    }
    std::string log() { return readText(m_logPath); }
};

TEST_F(Reconnect, ListenerCancelEndsTheReconnectionWith4618) {
    startListener(ListenerAction::Cancel);
    EXPECT_EQ(reconnect(), RECONNECT_FAILURE);
    EXPECT_EQ(g_connectionState, 2);
    EXPECT_TRUE(m_listener.announced);
    std::string text = log();
    EXPECT_NE(text.find("Successfully sent reconnect message to lmlistener."), std::string::npos);
    EXPECT_NE(text.find("Successfully received reconnect request acknowledgement from lmlistener."), std::string::npos);
    EXPECT_NE(text.find("\nReconnect cancelled by lmlistener\n"), std::string::npos) << text;
}

TEST_F(Reconnect, NoAnswerWithinReconnectTimeFailsWithTheTimeoutText) {
    m_listener.clockStepAfterAck = 121;
    startListener(ListenerAction::Silent);
    EXPECT_EQ(reconnect(), RECONNECT_FAILURE);
    EXPECT_EQ(g_connectionState, 2);
    EXPECT_DOUBLE_EQ(g_remoteLink.failureTime, currentUnixTime());
    EXPECT_NE(log().find("Timeout occurred while attempting to reconnect."), std::string::npos);
}

TEST_F(Reconnect, HandOverToAProcessOfAnotherIdIsRefused) {
    uint32_t other = uint32_t(::getpid()) + 100000;
    testSetReconnectProcessId(other);
    ASSERT_EQ(openReconnectHandover(), 0);  // the socket now bears the other id
    m_listener.processId = other;
    startListener(ListenerAction::HandOver);
    EXPECT_EQ(reconnect(), RECONNECT_FAILURE);
    EXPECT_EQ(m_listener.handOverResult, ESRCH);
    EXPECT_EQ(log().find("Receiving client reconnect socket from listener."), std::string::npos);
}

TEST_F(Reconnect, SocketRecordForAnotherReconnectIdIsNotTaken) {
    startListener(ListenerAction::HandOverWrongId);
    EXPECT_EQ(reconnect(), RECONNECT_FAILURE);
    EXPECT_EQ(m_listener.handOverResult, 0);
    EXPECT_NE(log().find("failed duplicating socket " + std::to_string(EPROTO)), std::string::npos);
}

// Three runtime messages are unacknowledged; the client resends five of which
// the runtime has three already.
TEST_F(Reconnect, ResynchronisesBothWaysAndServesOnlyTheMissingFrames) {
    RemoteLink& link = g_remoteLink;
    std::vector<std::string> pending;
    for (int i = 0; i < 3; ++i) {
        RemoteArg args[2] = {remoteInt(i), remoteInt(100 + i)};
        auto p = buildRemotePacket(SET_RECONNECT_TIMEOUTS_ASYNC, args, 2, true, 40 + i);
        pending.emplace_back(reinterpret_cast<const char*>(p->data()), size_t(p->getLength()));
        link.unacknowledgedBytes += p->getLength();
        link.unacknowledged.push_back(std::move(p));
    }
    link.sentCount = 7;
    link.receivedCount = 10;
    g_traceLevel = 3;
    testSetTraceFolder(m_dir);

    struct Seen {
        int resyncLength = 0, count = -1, sentTotal = -1;
        std::vector<std::string> frames;
        int answerId = 0;
    } seen;
    m_listener.clientScript = [&seen](TlsPeer& client) {
        auto resync = client.readFrame();
        if (!resync || resync->getMessageId() != RESYNC_CALL) return;
        seen.resyncLength = resync->getLength();
        seen.count = int32_t(readBigEndian32(resync->body()));
        seen.sentTotal = int32_t(readBigEndian32(resync->body() + 4));
        for (int i = 0; i < seen.count; ++i) {
            auto f = client.readFrame();
            if (!f) return;
            seen.frames.emplace_back(reinterpret_cast<const char*>(f->data()), size_t(f->getLength()));
        }
        client.writeFrame(*makeListenerPacket(RESYNC_RET));  // a bare 8-byte frame
        std::string out;
        auto call = resyncCall(5, 12);
        out.append(reinterpret_cast<const char*>(call->data()), size_t(call->getLength()));
        for (int v = 1; v <= 5; ++v) {
            auto m = clientMessage(v);
            out.append(reinterpret_cast<const char*>(m->data()), size_t(m->getLength()));
        }
        client.writeAll(out.data(), int(out.size()));
        auto answer = client.readFrame();
        if (answer) seen.answerId = answer->getMessageId() * 100 + answer->getLength();
    };
    startListener(ListenerAction::HandOver);
    ASSERT_EQ(reconnect(), 0);
    EXPECT_EQ(g_connectionState, 0);
    EXPECT_EQ(seen.resyncLength, 16);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.sentTotal, 7);
    EXPECT_EQ(seen.frames, pending);
    EXPECT_EQ(seen.answerId, RESYNC_RET * 100 + 8);
    EXPECT_TRUE(link.unacknowledged.empty());
    EXPECT_EQ(link.unacknowledgedBytes, 0);
    EXPECT_EQ(link.receivedCount, 12);
    ASSERT_EQ(link.resentReceived.size(), 2u);
    // The missing frames are served before anything new, numbered on from 10.
    waitForReply(0);
    waitForReply(0);
    EXPECT_EQ(s_servedValues, (std::vector<int>{4, 5}));
    EXPECT_EQ(link.receivedCount, 12);
    EXPECT_EQ(link.resentPending, 0);
    std::string trace = readText(m_dir + "/cs-receive.dat");
    EXPECT_EQ(trace.find("# 11\t"), 0u) << trace;
    EXPECT_NE(trace.find("\n# 12\t"), std::string::npos) << trace;
    std::string text = log();
    for (const char* line : {"Connected to the lmlistener.", "Negotiated SSL handshake.",
                             "Receiving client reconnect socket from listener.",
                             "Server-listener connection has completed.", "Re-establishing ssl linkage with client.",
                             "SSL connection negotiated with client"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(Reconnect, InconsistentClientCountsEndTheReconnection) {
    struct Case {
        int count, sentTotal;
    } cases[] = {{1, 13}, {2, 9}, {-1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TearDown();
        SetUp();
        g_remoteLink.receivedCount = 10;
        m_listener.clientScript = [c](TlsPeer& client) {
            auto resync = client.readFrame();
            client.writeFrame(*makeListenerPacket(RESYNC_RET));
            client.writeFrame(*resyncCall(c.count, c.sentTotal));
            for (int i = 0; i < c.count; ++i) client.writeFrame(*clientMessage(i));
            while (client.readFrame()) {
            }
        };
        startListener(ListenerAction::HandOver);
        EXPECT_EQ(reconnect(), RECONNECT_FAILURE);
        EXPECT_TRUE(g_remoteLink.resentReceived.empty());
        EXPECT_EQ(g_remoteLink.receivedCount, 10);
        EXPECT_NE(log().find("Resynchronizing data is inconsistent"), std::string::npos);
    }
}

// Connections of another user's processes on the hand-over socket are
// refused and do not use up the wait for the listener's.
TEST_F(Reconnect, ConnectionsOfOtherUsersDoNotUseUpTheHandOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start processes of another user";
    m_listener.intruders = 6;
    m_listener.clientScript = [](TlsPeer& client) {
        auto resync = client.readFrame();
        if (!resync || resync->getMessageId() != RESYNC_CALL) return;
        client.writeFrame(*makeListenerPacket(RESYNC_RET));
        client.writeFrame(*resyncCall(0, 0));
        client.readFrame();
    };
    startListener(ListenerAction::HandOver);
    ASSERT_EQ(reconnect(), 0);
    EXPECT_EQ(m_listener.handOverResult, 0);
    std::string text = log();
    size_t refused = 0;
    for (size_t at = 0; (at = text.find("Refused a socket hand-over from process", at)) != std::string::npos; ++at)
        ++refused;
    EXPECT_EQ(refused, 6u);
    EXPECT_NE(text.find("SSL connection negotiated with client"), std::string::npos);
}

// A listener that fails every attempt sees a few per second: the pauses
// between attempts grow, and the repeated failure is logged once.
TEST_F(Reconnect, FailingListenerSeesAFewAttemptsPerSecond) {
    std::atomic<int> attempts{0};
    std::atomic<bool> stop{false};
    int listening = m_listening;
    m_listenerThread = std::thread([&attempts, &stop, listening] {
        while (!stop) {
            pollfd p = {listening, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            int fd = ::accept(listening, nullptr, nullptr);
            if (fd < 0) continue;
            ++attempts;
            ::close(fd);  // no handshake: the attempt fails
        }
    });
    std::thread timer([] {
        ::usleep(3000000);
        s_clockStep = 121;  // the reconnect time runs out after 3 seconds
    });
    EXPECT_EQ(runReconnect(), RECONNECT_FAILURE);
    timer.join();
    stop = true;
    m_listenerThread.join();
    EXPECT_GE(attempts.load(), 3);
    EXPECT_LE(attempts.load(), 9);
    // Each failure text once (a refused handshake reads as an end of file or
    // a reset connection), the others counted.
    std::set<std::string> seen;
    int logged = 0;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error negotiating SSL handshake", 0) != 0) continue;
        EXPECT_TRUE(seen.insert(line).second) << line;
        ++logged;
    }
    EXPECT_GE(logged, 1);
    EXPECT_NE(log().find(std::to_string(attempts.load() - logged) +
                         " more failed reconnect attempts were like the ones logged before."),
              std::string::npos)
        << log();
}

TEST(HandOverPeer, OnlyRootOrTheRuntimesUserMayHandOver) {
    struct Case {
        pid_t pid;
        uid_t uid;
        bool accepted;
    } cases[] = {{100, 0, true}, {100, 1000, true}, {100, 1001, false}, {0, 1000, false}, {-1, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(acceptableHandoverPeer(c.pid, c.uid, 1000), c.accepted) << c.pid << " " << c.uid;
}

// ---- keep-alive ------------------------------------------------------------

class KeepAlive : public ScriptedTlsClientTest {
protected:
    std::vector<int> m_received;
    void SetUp() override {
        ScriptedTlsClientTest::SetUp();
        setTestClock(true, CLOCK_START);
        resetRemoteLink();
        connect([this](TlsPeer& client) {
            while (auto f = client.readFrame()) m_received.push_back(f->getMessageId());
        });
    }
    void TearDown() override {
        setTestClock(false);
        ScriptedTlsClientTest::TearDown();
        resetRemoteLink();
    }
};

TEST_F(KeepAlive, SentAfterTwoSecondsWithoutASendOnlyWhenConnectedAndMatched) {
    struct Case {
        bool matched;
        int state;
        double sinceSend;
        bool sent;
    } cases[] = {{true, 0, 2.5, true}, {true, 0, 2.0, false}, {true, 0, 0.5, false},
                 {false, 0, 30, false}, {true, 1, 30, false}, {true, 2, 30, false}};
    int expected = 0;
    for (const Case& c : cases) {
        g_versionMatched = c.matched;
        g_connectionState = c.state;
        g_remoteLink.failureTime = currentUnixTime();
        g_remoteLink.lastSendTime = currentUnixTime() - c.sinceSend;
        checkKeepAlive();
        expected += c.sent;
        EXPECT_EQ(g_remoteLink.lastSendTime == currentUnixTime(), c.sent) << c.sinceSend << " " << c.state;
        EXPECT_TRUE(g_remoteLink.unacknowledged.empty());
    }
    g_connectionState = 0;
    closeSslConnection(true);
    m_peer.join();
    EXPECT_EQ(m_received, std::vector<int>(size_t(expected), KEEP_ALIVE_ASYNC));
}


int s_reconnectRuns = 0;
int countReconnect() {
    ++s_reconnectRuns;
    return 0;
}

// The client's silence beyond RECONNECT_AFTER starts a reconnection; a client
// that spoke within it does not.
TEST_F(KeepAlive, SilenceBeyondReconnectAfterStartsAReconnection) {
    struct Case {
        double silence;
        int runs;
    } cases[] = {{19, 0}, {20, 0}, {21, 1}};
    g_runReconnect = countReconnect;
    g_reconnectAfterSeconds = 20;
    g_remoteLink.totals.receivedCalls = 1;
    for (const Case& c : cases) {
        s_reconnectRuns = 0;
        g_remoteLink.lastReceiveTime = currentUnixTime() - c.silence;
        bool ready = true;
        EXPECT_EQ(pollClientConnection(&ready, 0), 0);
        EXPECT_FALSE(ready);
        EXPECT_EQ(s_reconnectRuns, c.runs) << c.silence;
    }
}

// Exactly 60 seconds after a failure, and in stand-alone mode at any time,
// the check returns: the process goes on to its own exit code, not the
// fatal exit's 255.
TEST(KeepAliveDeathTest, FailedLinkKeepsRunningForSixtySecondsAndInStandAloneMode) {
    SavedLinkState saved;
    const std::pair<bool, double> cases[] = {{true, 60}, {false, 600}};
    for (const auto& [clientServer, sinceFailure] : cases) {
        EXPECT_EXIT(
            {
                setTestClock(true, CLOCK_START);
                g_clientServerMode = clientServer;
                g_connectionState = 2;
                g_remoteLink.failureTime = double(CLOCK_START) - sinceFailure;
                checkKeepAlive();
                std::_Exit(7);
            },
            ::testing::ExitedWithCode(7), "")
            << sinceFailure;
    }
}

TEST(KeepAliveDeathTest, FailedLinkEndsTheProcessAfterSixtySeconds) {
    SavedLinkState saved;
    EXPECT_EXIT(
        {
            setTestClock(true, CLOCK_START);
            g_clientServerMode = true;
            g_connectionState = 2;
            g_remoteLink.failureTime = double(CLOCK_START) - 61;
            checkKeepAlive();
        },
        ::testing::ExitedWithCode(255), "A cleanup timeout has occurred after a connection failure.  Exiting.");
}

TEST(ReconnectDeathTest, LossWithoutAListenerEndsTheProcess) {
    SavedLinkState saved;
    char pattern[] = "/tmp/lmreconnectXXXXXX";
    std::string dir = ::mkdtemp(pattern);
    std::string logPath = dir + "/log.txt";
    EXPECT_EXIT(
        {
            setLogging(10, logPath.c_str());
            setTestClock(true, CLOCK_START);
            s_clockStep = 121;
            g_pollDebugSocket = advanceClock;
            g_clientServerMode = true;
            g_connectionState = 0;
            bindReconnect();
            handleConnectionLoss();
        },
        ::testing::ExitedWithCode(255), "");
    std::string text = readText(logPath);
    size_t timeout = text.find("Timeout occurred while attempting to reconnect.");
    EXPECT_NE(timeout, std::string::npos) << text;
    EXPECT_NE(text.find("An error that prevents further reconnect attempts has occurred.", timeout == std::string::npos ? 0 : timeout),
              std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

}  // namespace
