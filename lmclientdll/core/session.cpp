// The client's end of the remote calls (see session.h).
#include "session.h"

#include "clientfield.h"

#include "term.h"
#include "remoteargs.h"
#include "handlers.h"
#include "lmterm.h"
#include "printers.h"
#include "testevents.h"
#include "file_os.h"
#include "common.h"
#include "clientreconnect.h"
#include "connection.h"

#include <cstdio>
#include <cstring>

namespace lmclient {

ClientLink g_link;

void resetClientLink() { g_link = ClientLink(); }

namespace {

bool allowedBeforeVersionMatch(int32_t id) {
    return (id >= FIRST_EARLY_CALL_ID && id <= LAST_EARLY_CALL_ID) ||
           (id >= FIRST_EARLY_REPLY_ID && id <= LAST_EARLY_REPLY_ID);
}

// Sets the nested-service flag for a scope.
class NestedService {
public:
    explicit NestedService(int flag) : m_saved(g_link.nestedService) { g_link.nestedService = flag; }
    ~NestedService() { g_link.nestedService = m_saved; }
    NestedService(const NestedService&) = delete;
    NestedService& operator=(const NestedService&) = delete;

private:
    int m_saved;
};

std::unique_ptr<SocketPacket> takeNextPacket(bool wait) {
    // Socket mode reads from the connection; in-process mode has exactly the
    // pending slot.
    if (g_client.mode == CLIENT_MODE_SOCKET && socketLinkUp()) return takeLinkFrame(wait);
    return std::move(g_link.pending);
}

// The traffic trace of LOG_MESSAGES_ASYNC (level 3). Only a client of a
// runtime on another machine writes it: in-process the runtime's own trace
// in the same folder already holds every frame of both directions, and two
// writers of the same three files would garble them.
void traceFrame(bool sent, const SocketPacket& packet) {
    if (g_link.traceLevel != 3 || g_client.mode != CLIENT_MODE_SOCKET) return;
    if (!writeTrafficTrace(sent, packet, sent ? g_link.sentMessages : g_link.receivedMessages)) g_link.traceLevel = 0;
}

void serve(const SocketPacket& packet, const ReplyOutputs& outputs) {
    ++g_link.receivedMessages;
    traceFrame(false, packet);
    dispatchRemoteMessage(packet, outputs);
}

bool s_inClientClose = false;
bool s_inLog = false;

}  // namespace

int sendClientPacket(std::unique_ptr<SocketPacket> packet) {
    int32_t id = packet->getMessageId();
    if (!g_link.versionMatched && !allowedBeforeVersionMatch(id)) {
        // Our own code asked for it: say so, but keep the session.
        clientLog(0, "Bad action %i %s before version match established.", id, messageName(id));
        return REPLY_MISSING;
    }
    if (g_link.connectionState != 0) return g_link.connectionState;
    ++g_link.sentMessages;
    traceFrame(true, *packet);
    if (g_client.mode == CLIENT_MODE_SOCKET && socketLinkUp()) return sendLinkFrame(std::move(packet));
    if (g_client.packetCallback == nullptr) {
        clientLog(0, "Connection failed while sending data - %s", "no runtime to send to");
        return REPLY_MISSING;
    }
    g_client.packetCallback(packet->data());
    return 0;
}

int sendClientMessage(int32_t id, const RemoteArg* args, int count) {
    std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args, count, false, 0);
    if (isCallId(id)) ++g_link.outstandingCalls;
    return sendClientPacket(std::move(packet));
}

int sendClientMessage(int32_t id, std::initializer_list<RemoteArg> args) {
    return sendClientMessage(id, args.begin(), int(args.size()));
}

int awaitRemoteReply(int32_t expected, const ReplyOutputs& outputs) {
    for (;;) {
        std::unique_ptr<SocketPacket> packet = takeNextPacket(expected != 0);
        if (!packet) {
            if (expected == 0) return g_link.connectionState;
            clientLog(0, "No reply %i %s from the runtime.", expected, messageName(expected));
            return REPLY_MISSING;
        }
        int32_t id = packet->getMessageId();
        if (isReplyId(expected) && isReplyId(id) && id != expected && g_link.nestedService == 0) {
            clientLog(0, "Reply actions do not match received %i, expected %i", id, expected);
            return REPLY_MISSING;
        }
        if (id == expected)
            serve(*packet, outputs);
        else if (g_link.nestedService < 2 && id != KEYBOARD_RET)
            serve(*packet, nullptr);
        if (expected == 0 || id == expected || g_link.connectionState != 0) return g_link.connectionState;
    }
}

int exchange(int32_t callId, std::initializer_list<RemoteArg> args, int nested, const ReplyOutputs& outputs) {
    NestedService scope(nested);
    int state = sendClientMessage(callId, args);
    if (state != 0) return state;
    return awaitRemoteReply(20000 - callId, outputs);
}

void setPendingPacket(const uint8_t* frame) {
    if (frame == nullptr) return;
    int32_t length = int32_t(readBigEndian32(frame));
    if (length < SOCKET_PACKET_HEADER_LENGTH || length > MAX_SOCKET_PACKET_LENGTH) {
        clientLog(0, "Damaged frame of %i bytes from the runtime refused.", length);
        return;
    }
    auto packet = std::make_unique<SocketPacket>();
    packet->allocatePacketBuffer(length);
    std::memcpy(packet->data(), frame, size_t(length));
    g_link.pending = std::move(packet);
}

int receivePendingMessage() {
    // A wait that drops everything (flag 2) keeps dropping.
    NestedService scope(g_link.nestedService == 2 ? 2 : 1);
    return awaitRemoteReply(0);
}

// ---- messages the client originates ------------------------------------------

int sendClientClose(int32_t code) {
    if (s_inClientClose) return 0;
    s_inClientClose = true;
    int state = exchange(LMCLIENTCLOSE_CALL, {remoteInt(code)}, 2, nullptr);
    s_inClientClose = false;
    return state;
}

int32_t getCurrentDays() {
    int32_t days = -1;
    exchange(GETCURRENTDAYS_CALL, {}, 1, [&](const RemoteArgs& r) { days = r.intValue(0); });
    return days;
}

int32_t requestCtrlYHelp() {
    int32_t answer = 0;
    exchange(CTRLYHELP_CALL, {}, 1, [&](const RemoteArgs& r) { answer = r.intValue(0); });
    return answer;
}

int requestKeyboardShell(const char* command) {
    return exchange(KEYBOARDSHELL_CALL, {remoteText(command), remoteInt(1)}, 1, nullptr);
}

void reportUnattendedError(const char* text) {
    exchange(UNATTENDED_INPUT_CALL, {remoteText(text)}, 1, nullptr);
    sendClientClose(99);
}

int sendPrintScreen(int32_t rows, int32_t columns, const char* characters) {
    int64_t length = int64_t(rows) * columns;
    if (rows <= 0 || columns <= 0 || length > MAX_SOCKET_PACKET_LENGTH / 2) return REPLY_MISSING;
    return exchange(PRINTSCREEN_CALL,
                    {remoteInt(rows), remoteInt(columns), remoteBlock(characters, int32_t(length))}, 1, nullptr);
}

std::vector<uint8_t> requestSystemPicture(const char* name) {
    std::vector<uint8_t> bytes;
    exchange(GET_SYSTEM_PICTURE_CALL, {remoteText(name)}, 1, [&](const RemoteArgs& r) {
        if (r.hasData(0)) bytes.assign(r.data(0), r.data(0) + r.dataLength(0));
    });
    return bytes;
}

void sendErrorVariable(int32_t argument, int32_t element) {
    sendClientMessage(ERROR_VARIABLE_ASYNC, {remoteInt(argument), remoteInt(element)});
}

void reportUnknownSystemError(int32_t code) { sendClientMessage(SET_UKNOWN_ERR_ASYNC, {remoteInt(code)}); }

void sendClientTerminating() { sendClientMessage(CLIENT_TERMINATING_ASYNC, {}); }

// ---- the client's log ----------------------------------------------------------

void forwardLogEvent(int level, const char* text) {
    bool linked = g_client.packetCallback != nullptr || (socketLinkUp() && g_link.connectionState == 0);
    if (!g_link.versionMatched || !linked || level > clientLogLevel()) return;
    sendClientMessage(LOG_EVENT_ASYNC, {remoteInt(level), remoteText(text)});
}

void clientLog(int level, const char* format, ...) {
    if (s_inLog) return;
    s_inLog = true;
    uint32_t savedError = getLastErrorSlot();
    char text[5000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    forwardLogEvent(level, text);
    restoreLastErrorSlot(savedError);
    s_inLog = false;
}

int clientLmError() {
    uint32_t slot = getLastErrorSlot();
    int error = getLmError();
    if (error == 4320 && slot != 0 && (slot & LM_ERROR_FLAG) == 0) reportUnknownSystemError(int32_t(slot));
    return error;
}

// ---- the runtime's link requests ------------------------------------------------

void checkVersion(const RemoteArgs& args) {
    // Exactly the library's release text: another case is another release.
    bool match = args.hasData(0) && args.text(0) == libraryReleaseText() &&
                 std::memchr(args.data(0), 0, size_t(args.dataLength(0))) != nullptr;
    if (match) g_link.versionMatched = true;
    signalTestEvent("version checked %i", match ? 1 : 0);
    sendClientMessage(CHECK_VERSION_RET, {remoteInt(match ? 1 : 0)});
}

void setReconnectId(const RemoteArgs& args) {
    if (args.dataLength(0) == int32_t(sizeof g_client.reconnectId))
        std::memcpy(g_client.reconnectId, args.data(0), sizeof g_client.reconnectId);
    else
        clientLog(0, "Reconnect id of %i bytes refused.", args.dataLength(0));
    sendClientMessage(SET_RECONNECT_ID_RET, {});
}

void mainExiting(const RemoteArgs&) {
    signalTestEvent("session end");
    g_client.serverExiting = true;
    clearAttributes();
    sendClientMessage(LMMAINEXITTING_RET, {});
    endPrintSession();
    closeClientWindows();
    if (g_client.logoffRequested) forwardLogoff();
    g_client.loopFlags = LOOP_END;
}

void verifyMessages(const RemoteArgs&) { sendClientMessage(VERIFY_MESSAGES_RET, {}); }

void logMessages(const RemoteArgs& args) { g_link.traceLevel = args.intValue(0); }

void setScreenTime(const RemoteArgs& args) { g_client.sslWaitSeconds = args.intValue(0); }

void setReconnectTimeouts(const RemoteArgs& args) {
    g_link.silenceLimit = args.intValue(0);
    g_link.reconnectLimit = args.intValue(1);
}

void clientLogoff(const RemoteArgs&) { g_client.logoffRequested = true; }

void setCopySortIndexActive(const RemoteArgs& args) { g_link.copySortIndexActive = args.intValue(0) != 0; }

}  // namespace lmclient
