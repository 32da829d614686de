// The dispatcher of every message the runtime sends to the client.
//
// One row per message the client receives (remoteargs.cpp, LM_CLIENT_MESSAGES):
// the shape of its arguments and its handler, or the number of the later
// work that serves it. The rows are checked at compile time against the
// message table of msgids.h: a message that reaches the client without a
// row, or a row for a message the client never receives, fails the build.
//
// Shapes use the letters of msgids.h ('i' a value, 'b' a block or absent,
// '.' anything, '|' the rest may be missing, '#' a bare frame).
//
// Invariants:
//  1. A frame is untrusted: its argument list is read in place and checked
//     against the row's shape before any handler sees it. A damaged call
//     is logged and answered with the reply of its reply shape holding
//     zeros and absent values, so the runtime never waits in vain.
//  2. A call without a handler yet is answered the same way (its input
//     requests with the client's "shutting down" results, so that no wait
//     of the runtime repeats for ever) and logged at level 5.
//  3. Every handler of a call sends exactly one reply.
#pragma once

#include "session.h"

namespace lmclient {

// Handles one message whose arguments match its shape.
using MessageHandler = void (*)(const RemoteArgs& args);

struct MessageRow {
    int32_t id = 0;
    const char* shape = nullptr;      // argument kinds the client accepts
    MessageHandler handler = nullptr; // null for replies (they go to the waiting caller)
    int servedBy = 0;                 // not served yet: the number of the work that serves it
};

// The row of an id, or null when the client never receives it.
const MessageRow* clientMessageRow(int32_t id);
// Number of rows (one per message the client receives).
int clientMessageCount();

// Reads the packet (arguments and the trailing line number), checks it and
// runs its handler; a reply goes to outputs. 0, or DAMAGED_MESSAGE when the
// frame was refused.
int dispatchRemoteMessage(const SocketPacket& packet, const ReplyOutputs& outputs);

// The reply of a call's reply shape with zeros and absent values (input
// requests get the client's "shutting down" results).
void sendDefaultReply(int32_t callId, const RemoteArgs& args);

}  // namespace lmclient
