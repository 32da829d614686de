// Remote calls between the runtime and its client (see remote.h).
#include "remote.h"

#include "common.h"
#include "dates.h"
#include "file_os.h"
#include "lmssl.h"
#include "logger.h"
#include "testhooks.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>

bool g_versionMatched = false;
int g_copySortIndexActive = 0;
int g_traceLevel = 0;
int g_reconnectAfterSeconds = 20;

int32_t (*g_currentLineNumber)() = nullptr;
bool (*g_pollDebugSocket)() = nullptr;
bool (*g_debuggerConnected)() = nullptr;
void (*g_checkKeepAlive)() = nullptr;
int (*g_runReconnect)() = nullptr;

RemoteLink g_remoteLink;

namespace {
bool s_clientLinkUp = false;
}  // namespace

bool clientLinkUp() { return s_clientLinkUp; }
void setClientLinkUp(bool up) { s_clientLinkUp = up; }

#ifdef LM_TEST_HOOKS
void setClientLinkUpForTest(bool up) { s_clientLinkUp = up; }
#endif

// ---- argument lists --------------------------------------------------------

int32_t remoteTextLength(const char* text) { return text ? int32_t(std::strlen(text)) + 1 : REMOTE_NULL_POINTER; }

std::string RemoteArgs::text(int i) const {
    if (!hasData(i)) return {};
    const char* p = reinterpret_cast<const char*>(pointerData[i]);
    return std::string(p, strnlen(p, size_t(lengths[i])));
}

void serializeRemoteArgs(RemoteArgs& args, SerializeCursor& cursor, int mode) {
    serializeInt32(mode, cursor, args.count);
    if ((mode & SERIALIZE_READ) && (args.count < 0 || args.count > MAX_REMOTE_ARGS)) {
        cursor.damaged = true;
        args.count = 0;
        return;
    }
    for (int i = 0; i < args.count && !cursor.damaged; ++i) {
        int32_t& length = args.lengths[i];
        serializeInt32(mode, cursor, length);
        if (length == REMOTE_INT_VALUE) {
            serializeInt32(mode, cursor, args.values[i]);
        } else if (length == REMOTE_NULL_POINTER) {
            if (mode & SERIALIZE_READ) {
                length = 0;
                args.pointerData[i] = nullptr;
            }
        } else if (length > 0) {
            if (mode & SERIALIZE_READ) {
                args.pointerData[i] = cursor.step(mode, length);
                if (args.pointerData[i] == nullptr) length = 0;
            } else {
                serializeBytes(mode, cursor, const_cast<uint8_t*>(args.pointerData[i]), length);
            }
        } else {
            // A zero or other negative length never travels.
            if (mode & SERIALIZE_READ) {
                cursor.damaged = true;
                return;
            }
            lmassert(length == REMOTE_NULL_POINTER);
        }
    }
}

std::unique_ptr<SocketPacket> buildRemotePacket(int32_t id, const RemoteArg* args, int count, bool withLineNumber,
                                                int32_t lineNumber) {
    int parms = count;
    lmassert(parms <= MAX_REMOTE_ARGS);
    RemoteArgs list;
    list.count = count;
    for (int i = 0; i < count; ++i) {
        lmassert(args[i].length != 0);
        list.lengths[i] = args[i].length;
        list.pointerData[i] = static_cast<const uint8_t*>(args[i].data);
        list.values[i] = args[i].value;
    }
    SerializeCursor measure;
    serializeRemoteArgs(list, measure, SERIALIZE_MEASURE);
    int64_t body = measure.position + (withLineNumber ? 4 : 0);
    lmassert(body + SOCKET_PACKET_HEADER_LENGTH <= MAX_SOCKET_PACKET_LENGTH);
    auto packet = std::make_unique<SocketPacket>();
    packet->init(int(body), id);
    SerializeCursor write(packet->body(), body);
    serializeRemoteArgs(list, write, SERIALIZE_MEASURE_WRITE);
    if (withLineNumber) serializeInt32(SERIALIZE_MEASURE_WRITE, write, lineNumber);
    lmassert(!write.damaged && write.position == body);
    return packet;
}

int readRemoteArgs(const SocketPacket& packet, RemoteArgs& args, bool withLineNumber) {
    SerializeCursor cursor(packet.body(), packet.bodyLength());
    serializeRemoteArgs(args, cursor, SERIALIZE_READ_IN_PLACE);
    args.lineNumber = -1;
    if (withLineNumber) serializeInt32(SERIALIZE_READ, cursor, args.lineNumber);
    if (cursor.damaged || cursor.position != cursor.limit) {
        args.count = 0;
        return DAMAGED_MESSAGE;
    }
    return 0;
}

int checkArgumentShape(const char* shape, const RemoteArgs& args) {
    bool optional = false;
    int i = 0;
    for (const char* k = shape; *k; ++k) {
        if (*k == '|') {
            optional = true;
            continue;
        }
        if (i >= args.count) return optional ? 0 : DAMAGED_MESSAGE;
        bool isInt = args.lengths[i] == REMOTE_INT_VALUE;
        if ((*k == 'i' && !isInt) || (*k == 'b' && isInt)) return DAMAGED_MESSAGE;
        ++i;
    }
    return 0;
}

// ---- transports ------------------------------------------------------------

namespace {

// How frames reach the client and come back.
class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    // Client/server mode: batching, acknowledgement and verification apply.
    virtual bool batches() const = 0;
    // Writes bytes (a batch of frames, or one frame in stand-alone mode).
    virtual int send(const uint8_t* bytes, size_t length) = 0;
    virtual int poll(bool* ready, int64_t timeoutUs) = 0;
    virtual std::unique_ptr<SocketPacket> take() = 0;
    virtual std::string errorText() const = 0;
    virtual void close() = 0;
};

class SslClientTransport : public ClientTransport {
public:
    bool batches() const override { return true; }
    int send(const uint8_t* bytes, size_t length) override {
        if (g_sslSocket == nullptr) return SSL_FAILURE;
        return sslWrite(g_sslSocket, bytes, int(length));
    }
    int poll(bool* ready, int64_t timeoutUs) override { return checkSsl(ready, timeoutUs); }
    std::unique_ptr<SocketPacket> take() override {
        if (g_sslSocket == nullptr || g_sslSocket->m_packet == nullptr) return nullptr;
        return std::unique_ptr<SocketPacket>(takeSslPacket());
    }
    std::string errorText() const override { return g_sslSocket ? g_sslSocket->m_errorText : "no connection"; }
    void close() override { closeSslConnection(true); }
};

class LocalClientTransport : public ClientTransport {
public:
    LocalClientTransport(TransferMessageFunction transfer, ReceiveMessageFunction receive)
        : m_transfer(transfer), m_receive(receive) {}
    bool batches() const override { return false; }
    int send(const uint8_t* frame, size_t) override {
        m_transfer(frame);
        if (!isReplyId(int32_t(readBigEndian32(frame + 4)))) m_receive();
        return 0;
    }
    int poll(bool* ready, int64_t) override {
        *ready = !g_remoteLink.pendingLocalPackets.empty();
        return 0;
    }
    std::unique_ptr<SocketPacket> take() override {
        auto& queue = g_remoteLink.pendingLocalPackets;
        if (queue.empty()) return nullptr;
        std::unique_ptr<SocketPacket> packet = std::move(queue.front());
        queue.pop_front();
        return packet;
    }
    std::string errorText() const override { return "the in-process client did not answer"; }
    void close() override {}

private:
    TransferMessageFunction m_transfer;
    ReceiveMessageFunction m_receive;
};

std::unique_ptr<ClientTransport> s_transport;
RemoteCallHandler s_handlers[LAST_MESSAGE_ID - FIRST_MESSAGE_ID + 1];

}  // namespace

void useSslClientTransport() {
    s_transport = std::make_unique<SslClientTransport>();
    g_clientServerMode = true;
}

void useLocalClientTransport(TransferMessageFunction transferMessage, ReceiveMessageFunction receiveMessage) {
    s_transport = std::make_unique<LocalClientTransport>(transferMessage, receiveMessage);
    g_clientServerMode = false;
}

void clearClientTransport() { s_transport.reset(); }

void resetRemoteLink() {
    g_remoteLink = RemoteLink();
}

// ---- traffic trace ---------------------------------------------------------

static std::string s_traceFolder;
static FILE* s_traceFiles[3] = {};  // send, receive, combined; opened at the first traced message
#ifdef LM_TEST_HOOKS
// A new folder takes the next traced message: the files open there afresh.
void testSetTraceFolder(const std::string& folder) {
    s_traceFolder = folder;
    for (FILE*& f : s_traceFiles)
        if (f) std::fclose(f), f = nullptr;
}
#endif

static void traceWrite(FILE* file, const char* text) {
    size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, file) != length) reportAssertion(__LINE__, __FILE__, "fwrite(text, 1, length, file) == length");
    std::fflush(file);
}

bool writeTrafficTrace(bool sent, const SocketPacket& packet, int64_t number) {
    int32_t id = packet.getMessageId();
    if (isDroppableId(id)) return true;
    FILE** files = s_traceFiles;
    if (files[0] == nullptr) {
        static const char* const names[3] = {"cs-send.dat", "cs-receive.dat", "cs-combined.dat"};
        for (int i = 0; i < 3; ++i) {
            std::string path = s_traceFolder.empty() ? names[i] : s_traceFolder + "/" + names[i];
            int fd = openDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            files[i] = fd < 0 ? nullptr : ::fdopen(fd, "w");
            if (fd >= 0 && files[i] == nullptr) closeDescriptor(fd);
            if (files[i] == nullptr) {
                logMessage(0, "Cannot create the traffic trace file %s", path.c_str());
                for (FILE*& f : s_traceFiles)
                    if (f) std::fclose(f), f = nullptr;
                return false;
            }
        }
    }
    char prefix[32], line[160];
    std::snprintf(prefix, sizeof prefix, "# %lld", (long long)number);
    std::snprintf(line, sizeof line, "%s\t%s[%i]\t%i bytes\n", prefix, messageName(id), id, packet.getLength());
    traceWrite(files[sent ? 0 : 1], line);
    traceWrite(files[2], sent ? "sent\n" : "received\n");
    traceWrite(files[2], line);
    return true;
}

static void logTraffic(bool sent, const SocketPacket& packet) {
    if (g_traceLevel != 3) return;
    int64_t number = sent ? g_remoteLink.sentCount : g_remoteLink.receivedCount - g_remoteLink.resentPending;
    if (!writeTrafficTrace(sent, packet, number)) g_traceLevel = 0;
}

// ---- sending ---------------------------------------------------------------

static MessageCounters* countersOf(int32_t id) {
    if (id < FIRST_REPLY_ID || id > LAST_BATCHED_ID) return nullptr;
    return &g_remoteLink.perId[id - FIRST_REPLY_ID];
}

static bool allowedBeforeVersionMatch(int32_t id) {
    return (id >= FIRST_EARLY_CALL_ID && id <= LAST_EARLY_CALL_ID) ||
           (id >= FIRST_EARLY_REPLY_ID && id <= LAST_EARLY_REPLY_ID);
}

// Removes keep-alives and the like from the unacknowledged list.
static void dropDroppable() {
    auto& list = g_remoteLink.unacknowledged;
    for (auto it = list.begin(); it != list.end();) {
        if (isDroppableId((*it)->getMessageId())) {
            g_remoteLink.unacknowledgedBytes -= (*it)->getLength();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Moves the send queue behind the unacknowledged messages.
static void moveQueueToUnacknowledged() {
    RemoteLink& link = g_remoteLink;
    for (auto& p : link.sendQueue) link.unacknowledged.push_back(std::move(p));
    link.sendQueue.clear();
    link.unacknowledgedBytes += link.queuedBytes;
    link.queuedBytes = 0;
    dropDroppable();
}

void markConnectionFailed() {
    g_connectionState = 2;
    g_remoteLink.failureTime = currentUnixTime();
}

int handleConnectionLoss() {
    moveQueueToUnacknowledged();
    if (s_transport) s_transport->close();
    if (g_runReconnect) return g_runReconnect();
    markConnectionFailed();
    return RECONNECT_FAILURE;
}

static void sendBytesToClient(const uint8_t* bytes, size_t length) {
    if (g_connectionState == 1) {
        reportAssertion(__LINE__, __FILE__, "Attempt to send data during reconnect.");
        return;
    }
    if (g_connectionState == 2) {
        logMessage(0, "Attempt to send data on failed connection.");
        handleConnectionLoss();
        return;
    }
    g_remoteLink.lastSendTime = currentUnixTime();
    ++g_remoteLink.writes;
    if (s_transport->send(bytes, length) != 0) {
        logMessage(0, "Connection failed while sending data - %s", s_transport->errorText().c_str());
        handleConnectionLoss();
    }
}

static void flushSendQueue() {
    RemoteLink& link = g_remoteLink;
    int64_t sendBytes = link.queuedBytes;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(sendBytes)]);
    int64_t position = 0;
    for (auto& p : link.sendQueue) {
        std::memcpy(buffer.get() + position, p->data(), size_t(p->getLength()));
        position += p->getLength();
    }
    lmassert(position == sendBytes);
    moveQueueToUnacknowledged();
    sendBytesToClient(buffer.get(), size_t(sendBytes));
}

int sendPacket(std::unique_ptr<SocketPacket> packet) {
    int32_t id = packet->getMessageId();
    if (!g_versionMatched && !allowedBeforeVersionMatch(id)) {
        char text[160];
        std::snprintf(text, sizeof text, "Bad action %i %s before version match established.", id, messageName(id));
        logMessage(0, "%s", text);
        reportAssertion(__LINE__, __FILE__, text);
        return CLIENT_CONNECTION_FAILURE;
    }
    RemoteLink& link = g_remoteLink;
    int32_t length = packet->getLength();
    if (MessageCounters* c = countersOf(id)) c->sentBytes += length, ++c->sentCalls;
    link.totals.sentBytes += length;
    ++link.totals.sentCalls;
    if (!isDroppableId(id)) ++link.sentCount;
    logTraffic(true, *packet);
    lmassert(s_transport != nullptr);
    if (!s_transport->batches()) {
        s_transport->send(packet->data(), size_t(length));
        return g_connectionState;
    }
    link.sendQueue.push_back(std::move(packet));
    link.queuedBytes += length;
    if (link.queuedBytes > MAX_BATCH_BYTES || !isBatchedId(id)) flushSendQueue();
    if (link.unacknowledgedBytes >= VERIFY_AFTER_BYTES && link.outstandingCalls == 0 && g_connectionState == 0) {
        int saved = g_suppressFatalErrors;
        g_suppressFatalErrors = 1;
        if (sendRemoteMessage(VERIFY_MESSAGES_CALL, {}) == 0) waitForReply(VERIFY_MESSAGES_RET);
        g_suppressFatalErrors = saved;
    }
    return g_connectionState;
}

int packRemoteCall(int count, const RemoteArg* args, int32_t id) {
    int32_t line = g_currentLineNumber ? g_currentLineNumber() : 0;
    std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args, count, true, line);
    if (isCallId(id)) ++g_remoteLink.outstandingCalls;
    return sendPacket(std::move(packet));
}

int sendRemoteMessage(int32_t id, std::initializer_list<RemoteArg> args) {
    return packRemoteCall(int(args.size()), args.begin(), id);
}

void setCopySortIndexActive(int value) {
    g_copySortIndexActive = value;
    sendRemoteMessage(SET_COPY_SORT_INDEX_ACTIVE_ASYNC, {remoteInt(value)});
}

int connectionFailureCode(int state, bool unwinding) {
    if (state == 0 || (state == 1 && unwinding)) return 0;
    return CLIENT_CONNECTION_FAILURE;
}

// ---- receiving -------------------------------------------------------------

void noteReceivedMessage(int32_t id) {
    RemoteLink& link = g_remoteLink;
    if (isReplyId(id)) {
        link.unacknowledged.clear();
        link.unacknowledgedBytes = 0;
        return;
    }
    if (!isCallId(id)) return;
    size_t last = link.unacknowledged.size();
    for (size_t i = 0; i < link.unacknowledged.size(); ++i)
        if (isReplyId(link.unacknowledged[i]->getMessageId())) {
            last = i;
            break;
        }
    if (last == link.unacknowledged.size()) return;
    for (size_t i = 0; i <= last; ++i) {
        link.unacknowledgedBytes -= link.unacknowledged.front()->getLength();
        link.unacknowledged.pop_front();
    }
}

void setRemoteCallHandler(int32_t id, RemoteCallHandler handler) {
    lmassert(id >= FIRST_MESSAGE_ID && id <= LAST_MESSAGE_ID);
    s_handlers[id - FIRST_MESSAGE_ID] = handler;
}

RemoteCallHandler remoteCallHandler(int32_t id) {
    if (id < FIRST_MESSAGE_ID || id > LAST_MESSAGE_ID) return nullptr;
    return s_handlers[id - FIRST_MESSAGE_ID];
}

int serveRemoteCall(const SocketPacket& packet, const ReplyUnpacker& outputs) {
    int32_t id = packet.getMessageId();
    const MessageInfo& info = messageInfo(id);
    bool isReply = isReplyId(id);
    if (info.received == nullptr || info.received[0] == '#') {
        logMessage(0, "Undefined function in remoteargs.cpp: message %i %s dropped", id, messageName(id));
        return DAMAGED_MESSAGE;
    }
    RemoteArgs args;
    int rc = readRemoteArgs(packet, args, false);
    if (isReply && g_remoteLink.outstandingCalls > 0) --g_remoteLink.outstandingCalls;
    if (rc == 0) rc = checkArgumentShape(info.received, args);
    if (rc != 0) {
        logMessage(0, "Damaged message %i %s from the client.", id, messageName(id));
        handleConnectionLoss();
        return DAMAGED_MESSAGE;
    }
    if (isReply) {
        if (outputs) outputs(args);
        return 0;
    }
    RemoteCallHandler handler = remoteCallHandler(id);
    if (handler == nullptr) {
        logMessage(0, "Undefined function in remoteargs.cpp: message %i %s dropped", id, messageName(id));
        return DAMAGED_MESSAGE;
    }
    handler(args);
    return 0;
}

static void processReceivedPacket(const ReplyUnpacker& outputs, const SocketPacket& packet) {
    RemoteLink& link = g_remoteLink;
    int32_t id = packet.getMessageId();
    noteReceivedMessage(id);
    int32_t length = packet.getLength();
    if (MessageCounters* c = countersOf(id)) c->receivedBytes += length, ++c->receivedCalls;
    link.totals.receivedBytes += length;
    ++link.totals.receivedCalls;
    if (!isDroppableId(id)) {
        if (link.resentPending > 0)
            --link.resentPending;
        else
            ++link.receivedCount;
    }
    logTraffic(false, packet);
    serveRemoteCall(packet, outputs);
}

// The silence rule: a client silent for longer than RECONNECT_AFTER is taken
// as lost, unless it never spoke or the runtime itself may be silent.
static int applySilenceRule(bool ready) {
    double now = currentUnixTime();
    if (ready) {
        g_remoteLink.lastReceiveTime = now;
        return 0;
    }
    if (now - g_remoteLink.lastReceiveTime <= g_reconnectAfterSeconds) return 0;
    bool start = g_remoteLink.totals.receivedCalls != 0 && g_copySortIndexActive == 0;
    g_remoteLink.lastReceiveTime = now;
    return start ? handleConnectionLoss() : 0;
}

int pollClientConnection(bool* ready, int64_t timeoutUs) {
    *ready = false;
    if (g_connectionState != 0) return RECONNECT_FAILURE;
    if (g_checkKeepAlive) g_checkKeepAlive();
    if (!g_remoteLink.resentReceived.empty()) {
        *ready = true;
        g_remoteLink.lastReceiveTime = currentUnixTime();
        return 0;
    }
    if (s_transport->poll(ready, timeoutUs) != 0) {
        logMessage(0, "Connection failed while waiting for data - %s", s_transport->errorText().c_str());
        return handleConnectionLoss();
    }
    return applySilenceRule(*ready);
}

int waitForPacket() {
    for (;;) {
        bool debugger = g_pollDebugSocket && g_pollDebugSocket();
        bool ready = false;
        int rc = pollClientConnection(&ready, debugger ? 100000 : 1000000);
        if (rc != 0 || ready) return rc;
        if (g_pollDebugSocket) g_pollDebugSocket();
        if (g_processPendingEvents) g_processPendingEvents();
    }
}

// Stand-alone mode: serves the frames the client library queued behind the
// one just taken, in arrival order, as messages that arrive during a wait.
static void serveLocalBacklog() {
    int saved = g_suppressFatalErrors;
    if (g_suppressFatalErrors == 0) g_suppressFatalErrors = 1;
    while (!g_remoteLink.pendingLocalPackets.empty()) waitForReply(0);
    g_suppressFatalErrors = saved;
}

int waitForReply(int32_t expected, const ReplyUnpacker& outputs) {
    lmassert(s_transport != nullptr);
    for (;;) {
        std::unique_ptr<SocketPacket> packet;
        if (s_transport->batches()) {
            if (expected != 0 && waitForPacket() != 0) return g_connectionState;
            if (!g_remoteLink.resentReceived.empty()) {
                packet = std::move(g_remoteLink.resentReceived.front());
                g_remoteLink.resentReceived.pop_front();
            } else {
                packet = s_transport->take();
            }
        } else {
            packet = s_transport->take();
        }
        if (!packet) {
            if (expected == 0) return g_connectionState;
            // Nothing arrived although the transport said it would: the
            // in-process client did not answer, or the connection went away.
            logMessage(0, "No reply %i %s from the client.", expected, messageName(expected));
            markConnectionFailed();
            return g_connectionState;
        }
        int32_t id = packet->getMessageId();
        if (isReplyId(expected) && isReplyId(id) && id != expected && g_suppressFatalErrors == 0) {
            logMessage(0, "Reply actions do not match received %i, expected %i", id, expected);
            handleConnectionLoss();
            return g_connectionState;
        }
        if (id == expected)
            processReceivedPacket(outputs, *packet);
        else if (g_suppressFatalErrors < 2 && id != KEYBOARD_RET)
            processReceivedPacket(nullptr, *packet);
        if (expected != 0 && id == expected && !s_transport->batches()) {
            // The reply counts with the state it arrived in; what the client
            // sent after it is served now.
            int state = g_connectionState;
            packet.reset();
            serveLocalBacklog();
            return state;
        }
        if (expected == 0 || id == expected || g_connectionState != 0) return g_connectionState;
    }
}

void serviceConnection(int64_t timeoutUs) {
    if (!s_transport) return;
    if (!s_transport->batches()) {
        if (g_processPendingEvents) g_processPendingEvents();
        serveLocalBacklog();
        return;
    }
    if (g_connectionState != 0 || g_sslSocket == nullptr) return;
    bool ready = false;
    if (s_transport->poll(&ready, timeoutUs) != 0) {
        logMessage(0, "Connection failed while waiting for data - %s", s_transport->errorText().c_str());
        handleConnectionLoss();
        return;
    }
    bool any = ready;
    int saved = g_suppressFatalErrors;
    g_suppressFatalErrors = 1;
    while (ready && g_connectionState == 0) {
        waitForReply(0);
        ready = !g_remoteLink.resentReceived.empty();
        if (!ready && g_connectionState == 0 && s_transport->poll(&ready, 0) != 0) {
            logMessage(0, "Connection failed while waiting for data - %s", s_transport->errorText().c_str());
            handleConnectionLoss();
            break;
        }
    }
    g_suppressFatalErrors = saved;
    if (g_connectionState == 0) applySilenceRule(any);
}

void receiveFromLocalClient(const uint8_t* frame) {
    int32_t length = int32_t(readBigEndian32(frame));
    if (checkFrameLength(length) != 0) return;
    auto packet = std::make_unique<SocketPacket>();
    packet->allocatePacketBuffer(length);
    std::memcpy(packet->data(), frame, size_t(length));
    bool reply = isReplyId(packet->getMessageId());
    auto& queue = g_remoteLink.pendingLocalPackets;
    bool first = queue.empty();
    queue.push_back(std::move(packet));
    // A reply waits for the wait that expects it; a message behind an earlier
    // frame is served after that frame (waitForReply).
    if (reply || !first) return;
    int saved = g_suppressFatalErrors;
    g_suppressFatalErrors = 1;
    waitForReply(0);
    g_suppressFatalErrors = saved;
}

void printMessageStatistics(const std::function<int(const char* line)>& writeLine) {
    const RemoteLink& link = g_remoteLink;
    char line[160];
    std::snprintf(line, sizeof line, "server sent calls %6i, bytes %8i\n", int(link.totals.sentCalls),
                  int(link.totals.sentBytes));
    if (writeLine(line)) return;
    std::snprintf(line, sizeof line, "client sent calls %6i, bytes %8i\n", int(link.totals.receivedCalls),
                  int(link.totals.receivedBytes));
    if (writeLine(line)) return;
    for (int32_t id = FIRST_REPLY_ID; id <= LAST_MESSAGE_ID; ++id) {
        const char* name = messageInfo(id).name;
        const MessageCounters* c = countersOf(id);
        if (name == nullptr || c == nullptr) continue;
        std::snprintf(line, sizeof line, "Action [%5i]%30s calls %6i, bytes %8i\n", id, name,
                      int(c->sentCalls + c->receivedCalls), int(c->sentBytes + c->receivedBytes));
        if (writeLine(line)) return;
    }
}

// ---- the runtime's own handlers --------------------------------------------

namespace {

void answerVerifyMessages(const RemoteArgs&) { sendRemoteMessage(VERIFY_MESSAGES_RET, {}); }
void ignoreMessage(const RemoteArgs&) {}
void clientTerminating(const RemoteArgs&) { markConnectionFailed(); }

const bool s_ownHandlers = [] {
    setRemoteCallHandler(VERIFY_MESSAGES_CALL, answerVerifyMessages);
    setRemoteCallHandler(KEEP_ALIVE_ASYNC, ignoreMessage);
    setRemoteCallHandler(CLIENT_TERMINATING_ASYNC, clientTerminating);
    return true;
}();

}  // namespace
