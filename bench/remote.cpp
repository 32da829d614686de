// Request/reply round trips: in process, over TLS on loopback through the
// remote-call layer, and a bare TLS ping-pong of the same frames for scale.
#include "lmssl.h"
#include "remote.h"

#include "../tests/unit/tls_test_support.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <netinet/in.h>
#include <thread>

namespace {

std::unique_ptr<SocketPacket> s_toLibrary;
std::unique_ptr<SocketPacket> s_screenReply;

void transfer(const uint8_t* frame) {
    s_toLibrary = std::make_unique<SocketPacket>();
    s_toLibrary->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
    std::memcpy(s_toLibrary->data(), frame, readBigEndian32(frame));
}
int receive() {
    receiveFromLocalClient(s_screenReply->data());
    return 0;
}

void prepare() {
    resetRemoteLink();
    g_versionMatched = true;
    g_connectionState = 0;
    RemoteArg reply[] = {remoteInt(0), remoteNull()};
    s_screenReply = buildRemotePacket(SCREEN_RET, reply, 2, false, 0);
}

void roundTrip() {
    sendRemoteMessage(SCREEN_CALL, {remoteNull(), remoteInt(241), remoteText("hello")});
    int result = -1;
    waitForReply(SCREEN_RET, [&](const RemoteArgs& r) { result = r.intValue(0); });
    benchmark::DoNotOptimize(result);
}

void BM_InProcessRoundTrip(benchmark::State& state) {
    prepare();
    useLocalClientTransport(transfer, receive);
    for (auto _ : state) roundTrip();
    state.SetItemsProcessed(state.iterations());
    clearClientTransport();
}
BENCHMARK(BM_InProcessRoundTrip);

// A loopback TCP connection: [0] the runtime's end (non-blocking), [1] the peer's.
void loopbackPair(int fds[2]) {
    int listener = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
    fds[1] = connectSocket(htonl(INADDR_LOOPBACK), localPort(listener));
    bool connected = false;
    waitConnected(fds[1], &connected, 2000000);
    waitReadable(listener, 2000000);
    fds[0] = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    closeSocket(listener);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
}

// The peer answers every SCREEN_CALL until the runtime closes the link.
void screenPeer(int fd) {
    TlsPeer peer;
    if (!peer.start(fd, true)) return;
    while (auto f = peer.readFrame())
        if (!peer.writeFrame(*s_screenReply)) return;
}

void BM_TlsRoundTrip(benchmark::State& state) {
    prepare();
    setSslSettings(testSslSettings());
    std::string error;
    createServerSslContext(&error);
    int fds[2];
    loopbackPair(fds);
    std::thread peer(screenPeer, fds[1]);
    newSslConnection(fds[0], SslRole::Server, &error);
    sslHandshake(g_sslSocket, 5000000, "negotiating SSL accept");
    useSslClientTransport();
    for (auto _ : state) roundTrip();
    state.SetItemsProcessed(state.iterations());
    closeSslConnection(true);
    peer.join();
    closeSocket(fds[1]);
    clearClientTransport();
}
BENCHMARK(BM_TlsRoundTrip)->UseRealTime();

void BM_BareTlsPingPong(benchmark::State& state) {
    prepare();
    int fds[2];
    loopbackPair(fds);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    std::thread peer(screenPeer, fds[1]);
    TlsPeer server;
    server.start(fds[0], false);
    RemoteArg call[] = {remoteNull(), remoteInt(241), remoteText("hello")};
    auto request = buildRemotePacket(SCREEN_CALL, call, 3, true, 10);
    for (auto _ : state) {
        server.writeFrame(*request);
        benchmark::DoNotOptimize(server.readFrame());
    }
    state.SetItemsProcessed(state.iterations());
    ::shutdown(fds[0], SHUT_RDWR);
    peer.join();
    closeSocket(fds[0]);
    closeSocket(fds[1]);
}
BENCHMARK(BM_BareTlsPingPong)->UseRealTime();

}  // namespace
