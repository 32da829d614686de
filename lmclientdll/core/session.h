// The client's end of the remote calls: sending, waiting for replies while
// serving the runtime's own messages, the in-process hand-over of frames, the
// calls and one-way messages the client originates, and the client's log.
//
// The frames and argument lists are those of the runtime (remote.h); a
// client frame carries no line number after its last argument, a runtime
// frame always does.
//
// Invariants:
//  1. Every frame leaves through sendClientPacket; before the release has been
//     checked (versionMatched) only ids 10002-10015 and 9985-9998 may leave.
//  2. While the client waits for a reply, the nested-service flag decides
//     what else is served: 0 a different reply is refused, 1 every other
//     message is served, 2 every other message is dropped unserved. A stray
//     KEYBOARD_RET is never served.
//  3. In-process mode: the host hands one frame at a time to transferMessage
//     (the pending slot, a copy); receiveMessage serves it at once. A reply
//     the runtime sends while serving a client call lands in the slot and is
//     taken by the wait that expects it.
//  4. Received frames are untrusted: a damaged frame or a mismatching reply
//     is logged and dropped; it never ends the client.
#pragma once

#include "remote.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

// The result of a wait whose reply never came (in-process: the runtime did
// not answer), besides the connection states 0 and 1.
constexpr int REPLY_MISSING = 2;

struct ClientLink {
    int connectionState = 0;  // 0 connected, 1 reconnecting
    int nestedService = 0;
    bool versionMatched = false;
    int32_t runtimeLine = 0;  // the line number of the last runtime message
    int outstandingCalls = 0;
    int silenceLimit = 20;  // RECONNECT_AFTER, seconds
    int reconnectLimit = 120;
    bool copySortIndexActive = false;
    int traceLevel = 0;
    std::unique_ptr<SocketPacket> pending;  // in-process: the frame not yet served
    int64_t sentMessages = 0, receivedMessages = 0;
};
extern ClientLink g_link;

void resetClientLink();

// Receives the awaited reply's arguments.
using ReplyOutputs = std::function<void(const RemoteArgs& reply)>;

// Packs a client message (no line number) and sends it. 0, or the connection
// state when nothing could be sent.
int sendClientMessage(int32_t id, std::initializer_list<RemoteArg> args);
int sendClientMessage(int32_t id, const RemoteArg* args, int count);
int sendClientPacket(std::unique_ptr<SocketPacket> packet);
// Takes the next frame and serves it (see the invariants); returns once the
// expected reply was served, or after one frame when nothing is expected.
int awaitRemoteReply(int32_t expected, const ReplyOutputs& outputs = nullptr);
// Sends a call and waits for its reply with the given nested-service flag.
int exchange(int32_t callId, std::initializer_list<RemoteArg> args, int nested, const ReplyOutputs& outputs);

// In-process mode: the host's frame into the pending slot (a copy; a second
// frame replaces one not yet served); a frame with a length out of range is
// refused.
void setPendingPacket(const uint8_t* frame);
// Serves the pending frame with the nested-service flag 1; the connection state.
int receivePendingMessage();

// ---- messages the client originates ------------------------------------------

// LMCLIENTCLOSE_CALL with the exit code, waiting with the flag 2; a call made
// while one waits returns 0 at once.
int sendClientClose(int32_t code);
// GETCURRENTDAYS_CALL: the runtime's current day number, or -1 without an answer.
int32_t getCurrentDays();
// CTRLYHELP_CALL: the runtime's answer (1 the program handles Ctrl+Y), 0 without one.
int32_t requestCtrlYHelp();
// KEYBOARDSHELL_CALL with the shell command and 1.
int requestKeyboardShell(const char* command);
// UNATTENDED_INPUT_CALL with the text, then LMCLIENTCLOSE_CALL with 99.
void reportUnattendedError(const char* text);
// PRINTSCREEN_CALL: the rows x columns characters of a screen.
int sendPrintScreen(int32_t rows, int32_t columns, const char* characters);
// GET_SYSTEM_PICTURE_CALL: the picture's bytes (empty when the runtime has none).
std::vector<uint8_t> requestSystemPicture(const char* name);
void sendErrorVariable(int32_t argument, int32_t element);
// SET_UKNOWN_ERR_ASYNC with a system error code that has no Lumora number.
void reportUnknownSystemError(int32_t code);
void sendClientTerminating();

// ---- the client's log ----------------------------------------------------------

// The client writes no log of its own: each line goes to the runtime as
// LOG_EVENT_ASYNC when the link is up, the version has matched and the level
// is not above the client's log level. Re-entry is ignored; the current
// Lumora error is kept.
void clientLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void forwardLogEvent(int level, const char* text);

// The current error as a Lumora number; a system error without a Lumora
// number is reported to the runtime and gives 4320.
int clientLmError();

}  // namespace lmclient
