// Keep-alive, reconnection and resynchronisation of the client link
// (client/server mode, the runtime's side).
//
// From the start of a client/server session the runtime listens on its
// hand-over socket "<pid>" in the hand-over folder the listener gave it (the
// user's own, mode 0700: no other user can take the name or connect). When
// the link to the client breaks, the runtime connects to the local listener
// (TLS client, 127.0.0.1 and the listener port of the command line; the
// listener is known by its certificate, LM_LISTENER_CERTIFICATE, pinned),
// announces itself with its reconnect id and process id, and waits. The
// listener matches the reconnecting client by the same id and hands the
// client's new socket over the hand-over socket with SCM_RIGHTS; the runtime
// takes it only from a peer that runs as root or as the runtime's own user,
// and other connections neither count nor shorten the wait. Failed attempts
// are followed by pauses of 250 ms doubling to 1 s, and each failure text
// is logged once per reconnection (the others counted). Both ends handshake TLS again (the
// runtime as server) and resend what the other may have missed:
//
//   RESYNC_CALL frame (16 bytes, int32 big-endian):
//     16, 10011, N (frames that follow, oldest first), non-droppable sent total
//   RESYNC_RET frame (8 bytes): 8, 9989
//
// The runtime sends its resynchronisation first, then takes the client's.
// Every step and every 1-second wait slice checks the RECONNECT_TIME limit,
// polls the debugger link and runs the in-process client's pending events.
// A reconnection that times out, is cancelled by the listener or cannot take
// over the client's socket fails with 4618 and the process ends.
#pragma once

#include "sock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// Listener address for reconnection (the port from the command line).
constexpr int DEFAULT_LISTENER_PORT = 8555;
extern std::string g_listenerHost;
extern int g_listenerPort;
// CLIENT_SERVER RECONNECT_TIME: seconds a reconnection may take
// (RECONNECT_AFTER: remote.h).
extern int g_reconnectTimeSeconds;

// Sends a keep-alive after 2 seconds without a send (state 0, after the
// version match) and ends the process 60 seconds after a failure of the link
// unless a debugger is connected. Not re-entered; nothing in stand-alone mode.
void checkKeepAlive();
// Rebuilds the connection through the listener: 0 (state 0) or 4618.
int runReconnect();
// The runtime's resynchronisation: its unacknowledged messages behind a
// RESYNC_CALL, then the client's answer. 0, 635 or 4618.
int sendResync();
// The client's resynchronisation: the frames the runtime has not received
// yet are queued to be served first. 0, 635 or 4618.
int receiveResync();
// The work of receiveResync on a RESYNC_CALL frame and the frames that
// follow it, taken one by one from next (0 with a frame, or an error that
// ends the resynchronisation). 0, or 4618 for damaged or inconsistent data.
using ResyncFrameSource = std::function<int(std::unique_ptr<SocketPacket>* frame)>;
int takeResync(std::unique_ptr<SocketPacket> resync, const ResyncFrameSource& next);
// Whether a process with these credentials may hand the client's socket over.
bool acceptableHandoverPeer(pid_t pid, uid_t uid, uid_t ownUid);
// The hand-over folder (LM_RECONNECT_FOLDER of the listener).
void setReconnectFolder(const std::string& folder);
// Listens on the hand-over socket in that folder (a socket left there by an
// earlier process of the same id is replaced): 0 or an errno.
int openReconnectHandover();
// Closes the hand-over socket and removes its name.
void closeReconnectHandover();
// Binds g_checkKeepAlive and g_runReconnect (the latter ends the process on
// 4618).
void bindReconnect();
