// The client's end of the socket link to its runtime: writing and reading
// frames over TLS with the acknowledgement bookkeeping of the runtime's
// remote module (g_remoteLink: the unacknowledged frames, the counts, the
// frames resent to us), keep-alives, the silence rule, and the reconnection
// through the listener with the resynchronisation both ways.
//
// Reconnection: when a send or a wait fails, or the runtime has been silent
// for longer than RECONNECT_AFTER, the client closes its connection and goes
// back to the listener with its reconnect id (packet 7). The listener answers
// 8 (request received) and, once the runtime has come back too, 13: the
// client shuts TLS with the listener down and handshakes with the runtime on
// the same socket. The runtime resends first (RESYNC_CALL, N frames: the
// client keeps the ones it had not received and answers RESYNC_RET), then the
// client resends its own unacknowledged frames behind its RESYNC_CALL. The
// whole reconnection is bounded by RECONNECT_TIME; a listener's 12
// ("reconnect cancelled") ends the client.
//
// Invariants:
//  1. Every non-droppable frame the client writes stays in the unacknowledged
//     list until the runtime's traffic acknowledges it (noteReceivedMessage),
//     so a frame lost with a broken link is resent.
//  2. Nothing is written while reconnecting (connection state 1).
//  3. Every wait of the client serves what the runtime sent (a wait inside a
//     served message too, such as a key wait: the runtime's keep-alives are
//     read there), up to a nesting depth beyond which a wait only sends
//     keep-alives and does not watch the link.
#pragma once

#include "sock.h"

#include <cstdint>
#include <memory>

namespace lmclient {

// The runtime link is up on the current TLS connection (after the third
// handshake) or has ended (logoff, session end).
void startSocketLink();
void stopSocketLink();
bool socketLinkUp();
// The descriptor the client's waits also watch (-1: none).
int linkWaitDescriptor();
// True when a frame can be taken without waiting on the socket.
bool linkFrameReady();

// Writes one frame (socket mode's send): the connection state.
int sendLinkFrame(std::unique_ptr<SocketPacket> packet);
// The next frame from the runtime (resent frames first); wait: until one
// comes (serving the toolkit meanwhile). Null when none (or the link ended).
std::unique_ptr<SocketPacket> takeLinkFrame(bool wait);
// Serves every frame that has arrived (the waits of the client call it).
void serviceServerMessages();
// The keep-alive after 2 seconds without sending.
void checkKeepAlive();

// A detected failure: reconnect, or end the client (-1) when that fails.
int handleConnectionLoss();
// The reconnection driver: 0, or 4618.
int reconnect();

}  // namespace lmclient
