// Remote calls between the runtime and its client: argument lists, the send
// path with its version gate, batching and acknowledgement, the wait for a
// reply that serves the client's own messages meanwhile, and traffic traces.
//
// Message body on the wire (all int32 big-endian):
//   argument count
//   per argument: length (> 0 bytes follow; -1 an int32 value follows; -2 absent)
//   the runtime's current program line number (runtime messages only, not counted)
//
// The client is reached through one of two transports: the TLS connection of
// client/server mode (useSslClientTransport) or the in-process client library
// (useLocalClientTransport, stand-alone mode).
//
// Invariants of the flow control (client/server mode):
//  1. One-way messages with ids 10108-10144 wait in the send queue until it
//     holds more than 4095 bytes; any other message flushes the queue with
//     itself at the end, in one write (sendPacket), so order is kept.
//  2. Every flushed message stays in the unacknowledged list until the client
//     certainly has it: any reply from the client acknowledges everything; a
//     client call acknowledges up to the oldest reply we sent
//     (noteReceivedMessage). Keep-alives are never kept.
//  3. With 0x80000 unacknowledged bytes and no call outstanding, the runtime
//     asks for an acknowledgement (VERIFY_MESSAGES_CALL) and waits for it.
//  4. Before the client's release has been checked (g_versionMatched) only ids
//     10002-10015 and 9985-9998 may leave.
//  5. While a reply is awaited every other message that arrives is served,
//     unless g_suppressFatalErrors is 2 (exit clean-up): then it is dropped.
//  6. Received bytes are untrusted: a message whose argument list or argument
//     kinds do not match its row in msgids.h is logged and treated as a
//     connection loss; an id the runtime does not serve is logged and dropped.
#pragma once

#include "common.h"
#include "dates.h"

#include "msgids.h"
#include "serialize.h"
#include "sock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

constexpr int MAX_REMOTE_ARGS = 150;
constexpr int32_t REMOTE_INT_VALUE = -1;
constexpr int32_t REMOTE_NULL_POINTER = -2;
constexpr int CLIENT_CONNECTION_FAILURE = 4620;
constexpr int RECONNECT_FAILURE = 4618;
constexpr int64_t MAX_BATCH_BYTES = 4095;
constexpr int64_t VERIFY_AFTER_BYTES = 0x80000;

// ---- argument lists --------------------------------------------------------

struct RemoteArg {
    int32_t length;  // > 0 bytes at data; REMOTE_INT_VALUE; REMOTE_NULL_POINTER
    const void* data;
    int32_t value;
};
inline RemoteArg remoteNull() { return {REMOTE_NULL_POINTER, nullptr, 0}; }
inline RemoteArg remoteInt(int32_t value) { return {REMOTE_INT_VALUE, nullptr, value}; }
// A block; a null pointer is sent as absent.
inline RemoteArg remoteBlock(const void* data, int32_t length) {
    return data ? RemoteArg{length, data, 0} : remoteNull();
}
// A text with its terminating zero (length + 1), absent for null.
int32_t remoteTextLength(const char* text);
inline RemoteArg remoteText(const char* text) { return remoteBlock(text, remoteTextLength(text)); }
inline RemoteArg remoteBuffer(const SerializeObject* buffer) {
    return buffer ? remoteBlock(buffer->m_data, buffer->m_length) : remoteNull();
}

// A received (or built) argument list. After reading, an absent argument has
// length 0 and no data; an int argument has length REMOTE_INT_VALUE.
struct RemoteArgs {
    int32_t count = 0;
    int32_t lengths[MAX_REMOTE_ARGS];
    const uint8_t* pointerData[MAX_REMOTE_ARGS];
    int32_t values[MAX_REMOTE_ARGS];
    int32_t lineNumber = -1;  // the sender's line number when it sent one

    bool isInt(int i) const { return i < count && lengths[i] == REMOTE_INT_VALUE; }
    bool hasData(int i) const { return i < count && lengths[i] > 0; }
    // Argument i as an int (0 when it is none).
    int32_t intValue(int i) const { return isInt(i) ? values[i] : 0; }
    const uint8_t* data(int i) const { return hasData(i) ? pointerData[i] : nullptr; }
    int32_t dataLength(int i) const { return hasData(i) ? lengths[i] : 0; }
    // Argument i as a text: its bytes up to a terminating zero.
    std::string text(int i) const;
};

// The list in the serializer modes; reading in place points into the bytes.
void serializeRemoteArgs(RemoteArgs& args, SerializeCursor& cursor, int mode);
// One message frame; withLineNumber appends lineNumber after the arguments.
std::unique_ptr<SocketPacket> buildRemotePacket(int32_t id, const RemoteArg* args, int count, bool withLineNumber,
                                                int32_t lineNumber);
// Reads a frame's argument list in place (the frame must outlive args);
// withLineNumber expects the trailing line number. 0 or DAMAGED_MESSAGE.
int readRemoteArgs(const SocketPacket& packet, RemoteArgs& args, bool withLineNumber);
// Checks the argument kinds against a shape of msgids.h. 0 or DAMAGED_MESSAGE.
int checkArgumentShape(const char* shape, const RemoteArgs& args);

// ---- sending and waiting ---------------------------------------------------

// Packs and sends one message with the runtime's line number appended.
// 0, or the connection state when the link has failed.
int sendRemoteMessage(int32_t id, std::initializer_list<RemoteArg> args);
int packRemoteCall(int count, const RemoteArg* args, int32_t id);
// The one exit of every message.
int sendPacket(std::unique_ptr<SocketPacket> packet);

// Receives the awaited reply's arguments (already checked against its shape).
using ReplyUnpacker = std::function<void(const RemoteArgs& reply)>;
// Waits for the reply with the expected id, serving everything else that
// arrives; expected 0 serves exactly one waiting message. Returns the
// connection state (0 connected, 1 reconnecting, 2 failed).
int waitForReply(int32_t expected, const ReplyUnpacker& outputs = nullptr);
// The error a caller reports for a wait result: 0 when connected, or when
// reconnecting while the interpreter already unwinds after a connection
// failure; otherwise 4620.
int connectionFailureCode(int state, bool unwinding);
// Serves every waiting client message, first waiting up to timeoutUs for one.
// In stand-alone mode it runs the in-process client's pending events.
void serviceConnection(int64_t timeoutUs);
// Waits until a packet is ready or the connection fails (0 or an error).
int waitForPacket();
// One readiness check with the silence rule (client/server mode).
int pollClientConnection(bool* ready, int64_t timeoutUs);
// The DEBUG INTERNAL MESSAGES report, one line per call of writeLine (which
// returns non-zero to stop).
void printMessageStatistics(const std::function<int(const char* line)>& writeLine);

// ---- client calls served by the runtime ------------------------------------

// A handler of a client call or one-way message (calls answer with
// sendRemoteMessage of their reply). The arguments match the id's shape.
using RemoteCallHandler = void (*)(const RemoteArgs& args);
void setRemoteCallHandler(int32_t id, RemoteCallHandler handler);
RemoteCallHandler remoteCallHandler(int32_t id);
// Dispatches one received message: replies into outputs, the rest to their
// handlers. 0, or DAMAGED_MESSAGE for a damaged or unserved message.
int serveRemoteCall(const SocketPacket& packet, const ReplyUnpacker& outputs);

// ---- transports ------------------------------------------------------------

// Client/server mode over the current TLS connection (g_sslSocket).
void useSslClientTransport();
// Stand-alone mode: frames go to the client library's transferMessage (which
// copies them); receiveMessage makes it process a call or one-way message at
// once. The library hands its frames back through receiveFromLocalClient.
using TransferMessageFunction = void (*)(const uint8_t* frame);
using ReceiveMessageFunction = int (*)();
void useLocalClientTransport(TransferMessageFunction transferMessage, ReceiveMessageFunction receiveMessage);
// The packet callback given to the client library's initTransferFunctions.
// Frames queue in arrival order and the waits take them in that order. A
// call or one-way message that arrives with nothing ahead of it is served at
// once; one that arrives behind an earlier frame (a message the library sends
// after its reply while it serves the same call) is served by the wait that
// takes that reply, right after it.
void receiveFromLocalClient(const uint8_t* frame);
// Drops the transport (tests, clean-up).
void clearClientTransport();

// ---- state of the link -----------------------------------------------------

// g_clientServerMode, g_connectionState (0 connected, 1 reconnecting,
// 2 failed) and g_suppressFatalErrors (0 normally; 1 while messages are served
// inside a wait: a mismatching reply is tolerated and fatal errors only
// logged; 2 during the exit clean-up: other messages are dropped) are
// declared in common.h, which the polling waits and the fatal path share.
extern bool g_versionMatched;
extern int g_copySortIndexActive;
extern int g_traceLevel;  // 3: every message is traced into the traffic files
// One frame into the traffic trace ("cs-send.dat" or "cs-receive.dat", and
// "cs-combined.dat"; created in the working folder, replacing old ones, at
// the first traced frame) with its number in the sender's or receiver's
// count; droppable frames are not traced. False when the files cannot be
// created (the trace is then off).
bool writeTrafficTrace(bool sent, const SocketPacket& packet, int64_t number);
extern int g_reconnectAfterSeconds;  // RECONNECT_AFTER

// True once a client transport exists (messages may be sent); the start-up
// sets it when the transport is in place.
bool clientLinkUp();
void setClientLinkUp(bool up);

// Sets the copy-sort-index-active flag and tells the client.
void setCopySortIndexActive(int value);
// State 2 from now (CLIENT_TERMINATING_ASYNC).
void markConnectionFailed();
// After a failure of the link: requeues everything unacknowledged, closes the
// connection and reconnects through g_runReconnect; without one the link
// stays failed (4618).
int handleConnectionLoss();
// Applies the acknowledgement rule for a received id.
void noteReceivedMessage(int32_t id);

// Hooks bound by other modules (null: not present).
extern int32_t (*g_currentLineNumber)();   // executor: the current program line
extern bool (*g_pollDebugSocket)();        // debugger link: poll; true while connected
extern bool (*g_debuggerConnected)();      // debugger link: true while a debugger is connected
extern void (*g_checkKeepAlive)();         // reconnection: keep-alive and failure time-out
extern int (*g_runReconnect)();            // reconnection: 0 or 4618

struct MessageCounters {
    int64_t sentBytes = 0, sentCalls = 0, receivedBytes = 0, receivedCalls = 0;
};

// The bookkeeping of the link; it survives reconnections.
struct RemoteLink {
    std::deque<std::unique_ptr<SocketPacket>> sendQueue;
    int64_t queuedBytes = 0;
    std::deque<std::unique_ptr<SocketPacket>> unacknowledged;  // oldest first
    int64_t unacknowledgedBytes = 0;
    int outstandingCalls = 0;
    int64_t sentCount = 0;      // non-droppable messages sent
    int64_t receivedCount = 0;  // non-droppable messages received
    int64_t resentPending = 0;  // received again after a resynchronisation
    std::deque<std::unique_ptr<SocketPacket>> resentReceived;
    // Stand-alone mode: the frames the client library handed back and no wait
    // has taken yet, oldest first.
    std::deque<std::unique_ptr<SocketPacket>> pendingLocalPackets;
    double lastSendTime = 0, lastReceiveTime = 0, failureTime = 0;
    int64_t writes = 0;  // writes to the client
    MessageCounters perId[LAST_BATCHED_ID - FIRST_REPLY_ID + 1];
    MessageCounters totals;
};
extern RemoteLink g_remoteLink;
// Clears the bookkeeping (start-up, and when the client library is handed over).
void resetRemoteLink();
