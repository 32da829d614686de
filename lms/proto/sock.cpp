// Socket packets and the plain TCP socket layer (see sock.h).
#include "sock.h"

#include "common.h"
#include "logger.h"
#include "remote.h"
#include "testhooks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static uint32_t s_socketError = 0;
static int64_t s_sendWaitUs = 5000000;
#ifdef LM_TEST_HOOKS
static bool s_failNextWait = false;
static int s_failNextWaitError = 0;
void testFailNextWait(int osError) {
    s_failNextWait = true;
    s_failNextWaitError = osError;
}
void testSetSendWait(int64_t timeoutUs) { s_sendWaitUs = timeoutUs; }
#endif

uint32_t getSocketError() { return s_socketError; }
void setSocketError(uint32_t error) { s_socketError = error; }

bool isTimeoutOrWouldBlock(uint32_t error) {
    return error == SOCKET_TIMED_OUT || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// ---- packets ---------------------------------------------------------------

SocketPacket::SocketPacket(const SocketPacket& other) {
    if (other.m_data == nullptr) return;
    int length = other.getLength();
    allocatePacketBuffer(length);
    std::memcpy(m_data, other.m_data, size_t(length));
}

SocketPacket::~SocketPacket() { std::free(m_data); }

void SocketPacket::init(int length, int id) {
    lmassert(length >= 0);
    allocatePacketBuffer(length + SOCKET_PACKET_HEADER_LENGTH);
    writeBigEndian32(m_data + 4, uint32_t(id));
}

void SocketPacket::setLength(int length) {
    lmassert(length >= SOCKET_PACKET_HEADER_LENGTH);
    writeBigEndian32(m_data, uint32_t(length));
}

void SocketPacket::allocatePacketBuffer(int length) {
    lmassert(length >= SOCKET_PACKET_HEADER_LENGTH);
    std::free(m_data);
    m_data = static_cast<uint8_t*>(std::calloc(size_t(length), 1));
    if (m_data == nullptr) throw std::bad_alloc();
    writeBigEndian32(m_data, uint32_t(length));
}

int SocketPacket::getMessageId() const { return int32_t(readBigEndian32(m_data + 4)); }
int SocketPacket::getLength() const { return int32_t(readBigEndian32(m_data)); }

int checkFrameLength(int64_t length) {
    if (length >= SOCKET_PACKET_HEADER_LENGTH && length <= MAX_SOCKET_PACKET_LENGTH) return 0;
    if (length < SOCKET_PACKET_HEADER_LENGTH)
        logMessage(0, "Frame refused: length >= SOCKET_PACKET_HEADER_LENGTH (length %lld)", (long long)length);
    else
        logMessage(0, "Frame refused: length %lld above the limit %i", (long long)length,
                   MAX_SOCKET_PACKET_LENGTH);
    s_socketError = SOCKET_BAD_FRAME;
    return -1;
}

int parseSocketPacket(const uint8_t* bytes, size_t available, SocketPacket** packet, size_t* consumed) {
    *packet = nullptr;
    *consumed = 0;
    if (available < 4) return 0;
    int32_t length = int32_t(readBigEndian32(bytes));
    if (checkFrameLength(length) != 0) return -1;
    if (available < size_t(length)) return 0;
    auto* p = new SocketPacket;
    p->allocatePacketBuffer(length);
    std::memcpy(p->data(), bytes, size_t(length));
    *packet = p;
    *consumed = size_t(length);
    return 0;
}

// ---- sockets ---------------------------------------------------------------

// Records a failed system wait (an errno of 0 becomes SOCKET_WAIT_FAILED).
static void noteWaitFailure(int result, int osError) {
    s_socketError = osError != 0 ? uint32_t(osError) : SOCKET_WAIT_FAILED;
    if (g_versionMatched)
        logMessage(11, "processSelect - selected= %i, s_socketError=%i", result, int(s_socketError));
}

// poll() on one socket, and on the wake descriptor for input when one is
// given (-1: none): 1 the socket is ready, 0 time-out or wake-up, -1 failure
// (recorded).
static int pollOne(int socket, short events, int64_t timeoutUs, int wake = -1) {
#ifdef LM_TEST_HOOKS
    if (s_failNextWait) {
        s_failNextWait = false;
        noteWaitFailure(-1, s_failNextWaitError);
        return -1;
    }
#endif
    struct pollfd pfd[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
    int timeoutMs = timeoutUs < 0 ? -1 : int((timeoutUs + 999) / 1000);
    for (;;) {
        int n = ::poll(pfd, wake >= 0 ? 2 : 1, timeoutMs);
        if (n >= 0) {
            if (n == 0 || pfd[0].revents == 0) {
                s_socketError = SOCKET_TIMED_OUT;
                return 0;
            }
            return 1;
        }
        if (errno == EINTR) continue;
        noteWaitFailure(n, errno);
        return -1;
    }
}

int StartSockets() {
    // Looked at each time rather than remembered: whoever changed the
    // disposition since (a library, a test) does not leave SIGPIPE armed.
    struct sigaction current = {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return 0;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGPIPE, &ignore, nullptr) == 0 ? 0 : -1;
}

int createTcpSocket() {
    StartSockets();
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        s_socketError = uint32_t(errno);
        return -1;
    }
    if (int e = setNoDelay(s)) s_socketError = uint32_t(e);
    if (int e = setNonBlocking(s)) s_socketError = uint32_t(e);
    return s;
}

int setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : errno;
}

int setNoDelay(int socket) {
    int one = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : errno;
}

void closeSocket(int socket) {
    if (socket >= 0) ::close(socket);
}

int bindListeningSocket(int port, uint32_t address) {
    int s = createTcpSocket();
    if (s < 0) return -1;
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, SOMAXCONN) != 0) {
        s_socketError = uint32_t(errno);
        ::close(s);
        return -1;
    }
    return s;
}

int localPort(int socket) {
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
    return ntohs(sa.sin_port);
}

int connectSocket(uint32_t address, int port) {
    int s = createTcpSocket();
    if (s < 0) return -1;
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = address;
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return s;
    s_socketError = uint32_t(errno);
    if (isTimeoutOrWouldBlock(s_socketError)) return s;
    ::close(s);
    return -1;
}

int waitConnected(int socket, bool* connected, int64_t timeoutUs) {
    *connected = false;
    int n = pollOne(socket, POLLOUT, timeoutUs);
    if (n < 0) return isTimeoutOrWouldBlock(s_socketError) ? 0 : -1;
    if (n == 0) return 0;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
        s_socketError = uint32_t(error);
        return -1;
    }
    *connected = true;
    return 0;
}

int waitSocket(int64_t timeoutUs, int socket, bool forWrite) {
    int n = pollOne(socket, forWrite ? POLLOUT : POLLIN, timeoutUs);
    return n == 1 ? 0 : -1;
}

int waitSocketOrWake(int64_t timeoutUs, int socket, bool forWrite) {
    int n = pollOne(socket, forWrite ? POLLOUT : POLLIN, timeoutUs, wakeDescriptor());
    return n == 1 ? 0 : -1;
}

int waitReadable(int socket, int64_t timeoutUs) { return waitSocket(timeoutUs, socket, false) == 0 ? socket : -1; }

int sendAll(int socket, const void* data, size_t length) {
    auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        if (waitSocket(s_sendWaitUs, socket, true) != 0) return -1;
        ssize_t n = ::send(socket, p, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            s_socketError = uint32_t(errno);
            return -1;
        }
        p += n;
        length -= size_t(n);
    }
    return 0;
}

int receiveExactly(int64_t timeoutUs, size_t length, int socket, void* buffer) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        if (waitSocket(timeoutUs, socket, false) != 0) return -1;
        ssize_t n = ::recv(socket, p, length, 0);
        if (n == 0) {
            s_socketError = SOCKET_PEER_CLOSED;
            return -1;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            s_socketError = errno != 0 ? uint32_t(errno) : SOCKET_RECEIVE_FAILED;
            return -1;
        }
        p += n;
        length -= size_t(n);
    }
    return 0;
}

int receiveDebugPacket(int socket, SocketPacket** packet) {
    constexpr int64_t wait = 5000000;
    *packet = nullptr;
    uint8_t head[4];
    if (receiveExactly(wait, 4, socket, head) != 0) return -1;
    int32_t length = int32_t(readBigEndian32(head));
    if (checkFrameLength(length) != 0) return -1;
    auto* p = new SocketPacket;
    p->allocatePacketBuffer(length);
    if (receiveExactly(wait, size_t(length) - 4, socket, p->data() + 4) != 0) {
        delete p;
        return -1;
    }
    *packet = p;
    return 0;
}

uint32_t resolveHost(const char* text, int* port) {
    char work[201];
    if (text != nullptr) {
        std::strncpy(work, text, 200);
        work[200] = 0;
    } else if (::gethostname(work, sizeof work - 1) != 0) {
        s_socketError = uint32_t(errno);
        return INADDR_NONE;
    }
    work[200] = 0;
    if (char* colon = std::strchr(work, ':')) {
        *colon = 0;
        int value = 0;
        bool digits = colon[1] != 0;
        for (const char* c = colon + 1; *c; ++c) {
            if (*c < '0' || *c > '9' || value > 65535) {
                digits = false;
                break;
            }
            value = value * 10 + (*c - '0');
        }
        if (digits && value <= 65535) *port = value;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(work, nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        s_socketError = uint32_t(rc == EAI_SYSTEM ? errno : rc);
        if (text == nullptr) return INADDR_NONE;
        return ::inet_addr(work);
    }
    uint32_t address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return address;
}

// ---- descriptor passing -----------------------------------------------------

int sendDescriptor(int channel, int descriptor, char byte) {
    iovec data = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    ssize_t sent;
    do sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == 1 ? 0 : (sent < 0 ? errno : EIO);
}

int receiveDescriptor(int channel, int* error) {
    char byte = 0;
    iovec data = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        *error = errno;
        return -1;
    }
    int descriptors[4];
    int count = 0;
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        size_t n = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n && count < 4; ++i)
            std::memcpy(&descriptors[count++], CMSG_DATA(h) + i * sizeof(int), sizeof(int));
    }
    if (got != 1 || count != 1 || (message.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0) {
        for (int i = 0; i < count; ++i) ::close(descriptors[i]);
        *error = EPROTO;
        return -1;
    }
    return descriptors[0];
}
