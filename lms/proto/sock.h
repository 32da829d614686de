// Socket packets and the plain TCP socket layer.
//
// Every socket link (listener dialogue, remote calls, debugger link) carries
// the same frame:
//
//   offset  width  meaning
//   0       4      total length of the frame, header included (int32, big-endian)
//   4       4      message id / listener packet type / debugger block type (int32, big-endian)
//   8       n      body
//
// Lengths that come from the wire are never trusted: a reader refuses a frame
// shorter than SOCKET_PACKET_HEADER_LENGTH or longer than
// MAX_SOCKET_PACKET_LENGTH before it allocates anything.
//
// The socket layer keeps one process-wide error value (getSocketError): an
// errno or one of the SOCKET_* status codes below. A time-out and a would-block
// code are "not ready yet", never failures (isTimeoutOrWouldBlock).
#pragma once

#include "bytes.h"

#include <cstddef>
#include <cstdint>

constexpr int SOCKET_PACKET_HEADER_LENGTH = 8;
// The largest frame a reader accepts (whole files travel as one frame).
constexpr int32_t MAX_SOCKET_PACKET_LENGTH = 0x8000000;

// One whole frame in one heap block; length and id are always read from the
// block itself.
class SocketPacket {
public:
    SocketPacket() = default;
    // Copies the whole frame (its length is taken from the source header).
    SocketPacket(const SocketPacket& other);
    SocketPacket& operator=(const SocketPacket&) = delete;
    virtual ~SocketPacket();

    // Allocates bodyLength + 8 bytes and writes the header.
    void init(int bodyLength, int id);
    // Writes the total length into bytes 0-3.
    void setLength(int length);
    // Allocates a block of the total length and writes the length (readers).
    void allocatePacketBuffer(int length);

    int getMessageId() const;
    int getLength() const;
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t* body() { return m_data + SOCKET_PACKET_HEADER_LENGTH; }
    const uint8_t* body() const { return m_data + SOCKET_PACKET_HEADER_LENGTH; }
    int bodyLength() const { return getLength() - SOCKET_PACKET_HEADER_LENGTH; }

private:
    uint8_t* m_data = nullptr;
};

// Checks a frame length read from the wire: 0 when it lies in
// [SOCKET_PACKET_HEADER_LENGTH, MAX_SOCKET_PACKET_LENGTH], else -1 with
// SOCKET_BAD_FRAME recorded and the refusal logged.
int checkFrameLength(int64_t length);

// Splits one frame off the front of a byte range: 0 with *packet set and
// *consumed its length; 0 with *packet null when the range holds no whole frame
// yet; -1 for a frame whose length is out of range.
int parseSocketPacket(const uint8_t* bytes, size_t available, SocketPacket** packet, size_t* consumed);

// Status codes of the socket error value.
constexpr uint32_t SOCKET_PEER_CLOSED = 0x20000001;     // a receive returned 0 bytes
constexpr uint32_t SOCKET_TIMED_OUT = 0x20000002;       // a wait timed out
constexpr uint32_t SOCKET_RECEIVE_FAILED = 0x20000003;  // a receive failed without an errno
constexpr uint32_t SOCKET_WAIT_FAILED = 0x20000004;     // a wait failed without an errno
constexpr uint32_t SOCKET_BAD_FRAME = 0x20000005;       // a frame length from the wire is out of range

// Time-outs are in microseconds; WAIT_FOREVER waits without limit.
constexpr int64_t WAIT_FOREVER = -1;

uint32_t getSocketError();
void setSocketError(uint32_t error);
bool isTimeoutOrWouldBlock(uint32_t error);

// Makes the process ignore SIGPIPE (sends also use MSG_NOSIGNAL). 0 on success.
int StartSockets();
// A TCP socket with TCP_NODELAY and non-blocking mode; option failures are only
// recorded. -1 when no socket can be made.
int createTcpSocket();
// Puts a descriptor into non-blocking mode: 0, or the errno of the failure.
int setNonBlocking(int fd);
// Sends small writes of a TCP socket at once (TCP_NODELAY): 0, or the errno
// of the failure (ENOTSUP or similar for a socket that is not TCP).
int setNoDelay(int socket);

// Descriptor passing over a Unix-domain stream socket (the listener hands a
// client's socket to a reconnecting runtime). sendDescriptor sends the
// descriptor with SCM_RIGHTS alongside one data byte: 0, or the errno (EIO
// for a short send). receiveDescriptor blocks for one such message and
// returns the descriptor (closed on exec), or -1 with *error set: the errno,
// or EPROTO when the message is not one byte with exactly one descriptor
// (descriptors that came with a bad message are closed).
int sendDescriptor(int channel, int descriptor, char byte);
int receiveDescriptor(int channel, int* error);
// A listening socket on the port of the given IPv4 address (network order;
// the loopback address unless a setting names another). -1 on failure.
int bindListeningSocket(int port, uint32_t address);
// The port a socket is bound to (tests bind port 0), -1 on failure.
int localPort(int socket);
// Starts a non-blocking connect; the socket, or -1 (socket closed) on failure.
int connectSocket(uint32_t address, int port);
// Waits until the socket is writable: 0 with *connected set; on time-out 0
// with *connected false and SOCKET_TIMED_OUT recorded; -1 on a wait failure.
int waitConnected(int socket, bool* connected, int64_t timeoutUs);
// Sends the whole buffer, waiting up to the send wait (5 seconds) for
// writability before each send. 0, or -1 on time-out or failure.
int sendAll(int socket, const void* data, size_t length);
// Receives exactly length bytes, waiting for readability before each receive.
int receiveExactly(int64_t timeoutUs, size_t length, int socket, void* buffer);
// Reads one frame from a debugger socket (5-second waits); 0 with *packet, or
// -1 with *packet null.
int receiveDebugPacket(int socket, SocketPacket** packet);
// Waits for readability (forWrite false) or writability: 0 when ready, -1 on
// time-out (SOCKET_TIMED_OUT) or failure.
int waitSocket(int64_t timeoutUs, int socket, bool forWrite);
// The same, ended early (as a time-out) by input on the wake descriptor of
// the polling waits (common.h): the client link's waits serve the debugger
// link as soon as it has something.
int waitSocketOrWake(int64_t timeoutUs, int socket, bool forWrite);
// The socket when readable, -1 on time-out or failure.
int waitReadable(int socket, int64_t timeoutUs);
// "host" or "host:port" (none: the local host name) to an IPv4 address in
// network order; a port in the text replaces *port. 0xFFFFFFFF on failure.
uint32_t resolveHost(const char* text, int* port);
void closeSocket(int socket);
