// Socket packets and the plain socket layer.
#include "sock.h"

#include "testhooks.h"
#include "tls_test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const SocketPacket& p) { return {p.data(), p.data() + p.getLength()}; }

TEST(SocketPacket, HeaderIsBigEndianLengthAndId) {
    SocketPacket empty;
    empty.init(0, 10016);
    EXPECT_EQ(bytesOf(empty), (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0x27, 0x20}));
    SocketPacket body;
    body.init(3, 9984);
    body.body()[0] = 'a';
    EXPECT_EQ(body.getLength(), 11);
    EXPECT_EQ(body.getMessageId(), 9984);
    SocketPacket copy(body);
    EXPECT_EQ(bytesOf(copy), bytesOf(body));
    EXPECT_NE(copy.data(), body.data());
}

TEST(SocketPacketDeathTest, ProgramErrorsAreAssertions) {
    SocketPacket p;
    EXPECT_DEATH(p.init(-1, 1), "length >= 0");
    p.init(0, 1);
    EXPECT_DEATH(p.setLength(7), "length >= SOCKET_PACKET_HEADER_LENGTH");
}

TEST(SocketPacket, ReaderNeverTrustsWireLengths) {
    struct Case {
        std::vector<uint8_t> bytes;
        int rc;
        bool packet;
        size_t consumed;
    } cases[] = {
        {{0, 0, 0, 8, 0, 0, 0, 5}, 0, true, 8},                 // empty body accepted
        {{0, 0, 0, 9, 0, 0, 0, 5, 'x', 'y'}, 0, true, 9},       // trailing bytes stay
        {{0, 0, 0, 7, 0, 0, 0, 5}, -1, false, 0},               // below the header
        {{0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 5}, -1, false, 0},   // negative
        {{0x7F, 0, 0, 0, 0, 0, 0, 5}, -1, false, 0},            // above the limit
        {{0, 0, 0, 12, 0, 0, 0, 5, 1}, 0, false, 0},            // truncated: not yet whole
        {{0, 0}, 0, false, 0},                                   // no length yet
    };
    for (const Case& c : cases) {
        SocketPacket* p = nullptr;
        size_t consumed = 99;
        setSocketError(0);
        EXPECT_EQ(parseSocketPacket(c.bytes.data(), c.bytes.size(), &p, &consumed), c.rc);
        EXPECT_EQ(p != nullptr, c.packet);
        EXPECT_EQ(consumed, c.consumed);
        if (c.rc != 0) {
            EXPECT_EQ(getSocketError(), SOCKET_BAD_FRAME);
        }
        if (p) {
            EXPECT_EQ(p->getMessageId(), 5);
        }
        delete p;
    }
}

TEST(SocketLayer, TimeoutAndWouldBlockAreNotFailures) {
    EXPECT_TRUE(isTimeoutOrWouldBlock(SOCKET_TIMED_OUT));
    EXPECT_TRUE(isTimeoutOrWouldBlock(EWOULDBLOCK));
    EXPECT_FALSE(isTimeoutOrWouldBlock(SOCKET_PEER_CLOSED));
    EXPECT_FALSE(isTimeoutOrWouldBlock(ECONNRESET));
}

TEST(SocketLayer, ReceiveExactlyReportsPeerCloseAfterPartialData) {
    int fds[2];
    makeSocketPair(fds);
    ASSERT_EQ(::write(fds[1], "abcd", 4), 4);
    ::close(fds[1]);
    char buffer[8];
    EXPECT_EQ(receiveExactly(1000000, 8, fds[0], buffer), -1);
    EXPECT_EQ(getSocketError(), SOCKET_PEER_CLOSED);
    EXPECT_EQ(receiveExactly(1000000, 0, fds[0], buffer), 0);
    ::close(fds[0]);
}

TEST(SocketLayer, ReceiveTimesOut) {
    int fds[2];
    makeSocketPair(fds);
    char buffer[4];
    EXPECT_EQ(receiveExactly(20000, 4, fds[0], buffer), -1);
    EXPECT_EQ(getSocketError(), SOCKET_TIMED_OUT);
    EXPECT_EQ(waitReadable(fds[0], 0), -1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketLayer, DebugPacketReaderChecksLength) {
    int fds[2];
    makeSocketPair(fds);
    const uint8_t good[] = {0, 0, 0, 10, 0, 0, 0, 105, 'h', 'i'};
    ASSERT_EQ(::write(fds[1], good, sizeof good), ssize_t(sizeof good));
    SocketPacket* p = nullptr;
    ASSERT_EQ(receiveDebugPacket(fds[0], &p), 0);
    EXPECT_EQ(p->getMessageId(), 105);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p->body()), 2), "hi");
    delete p;
    const uint8_t bad[] = {0, 0, 0, 7, 0, 0, 0};
    ASSERT_EQ(::write(fds[1], bad, sizeof bad), ssize_t(sizeof bad));
    EXPECT_EQ(receiveDebugPacket(fds[0], &p), -1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(getSocketError(), SOCKET_BAD_FRAME);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketLayer, SendAllTimesOutWhenThePeerStopsReading) {
    int fds[2];
    makeSocketPair(fds);
    testSetSendWait(50000);
    std::vector<uint8_t> big(8 << 20, 'x');
    EXPECT_EQ(sendAll(fds[0], big.data(), big.size()), -1);
    EXPECT_EQ(getSocketError(), SOCKET_TIMED_OUT);
    testSetSendWait(5000000);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketLayer, WaitFailureWithoutCodeIsRecorded) {
    int fds[2];
    makeSocketPair(fds);
    testFailNextWait(0);
    EXPECT_EQ(waitSocket(0, fds[0], false), -1);
    EXPECT_EQ(getSocketError(), SOCKET_WAIT_FAILED);
    testFailNextWait(EBADF);
    EXPECT_EQ(waitSocket(0, fds[0], false), -1);
    EXPECT_EQ(getSocketError(), uint32_t(EBADF));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketLayer, ResolveHostTakesAPortAfterAColon) {
    int port = 8556;
    EXPECT_EQ(resolveHost("127.0.0.1:8665", &port), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, 8665);
    port = 8556;
    EXPECT_EQ(resolveHost("localhost", &port), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, 8556);
    EXPECT_EQ(resolveHost("no-such-host.invalid", &port), 0xFFFFFFFFu);
}

TEST(SocketLayer, ConnectsToAListeningSocketOnLoopback) {
    ASSERT_EQ(StartSockets(), 0);
    int listener = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
    ASSERT_GE(listener, 0);
    int port = localPort(listener);
    ASSERT_GT(port, 0);
    int client = connectSocket(htonl(INADDR_LOOPBACK), port);
    ASSERT_GE(client, 0);
    bool connected = false;
    ASSERT_EQ(waitConnected(client, &connected, 2000000), 0);
    EXPECT_TRUE(connected);
    ASSERT_EQ(waitReadable(listener, 2000000), listener);
    int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    SocketPacket p;
    p.init(2, 101);
    ASSERT_EQ(sendAll(client, p.data(), size_t(p.getLength())), 0);
    SocketPacket* got = nullptr;
    ASSERT_EQ(receiveDebugPacket(server, &got), 0);
    EXPECT_EQ(got->getMessageId(), 101);
    delete got;
    closeSocket(server);
    closeSocket(client);
    closeSocket(listener);
}

TEST(SocketLayer, ConnectToAClosedPortFails) {
    int listener = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
    int port = localPort(listener);
    closeSocket(listener);
    int client = connectSocket(htonl(INADDR_LOOPBACK), port);
    if (client >= 0) {
        bool connected = true;
        EXPECT_EQ(waitConnected(client, &connected, 2000000), -1);
        EXPECT_FALSE(connected);
        EXPECT_EQ(getSocketError(), uint32_t(ECONNREFUSED));
        closeSocket(client);
    }
}

}  // namespace
