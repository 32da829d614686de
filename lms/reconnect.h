// Keep-alive, reconnection and resynchronisation of the client link
// (client/server mode, the runtime's side).
//
// When the link to the client breaks, the runtime connects to the local
// listener (TLS client, 127.0.0.1 and the listener port of the command line),
// announces itself with its reconnect id and process id, and waits. The
// listener matches the reconnecting client by the same id and hands the
// client's new socket over the abstract Unix-domain socket
// "lmserver-reconnect-<pid>" with SCM_RIGHTS; the runtime takes it only from a
// peer that runs as root or as the runtime's own user. Both ends handshake
// TLS again (the runtime as server) and resend what the other may have missed:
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

#include <cstdint>
#include <sys/types.h>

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
// Whether a process with these credentials may hand the client's socket over.
bool acceptableHandoverPeer(pid_t pid, uid_t uid, uid_t ownUid);
// Binds g_checkKeepAlive and g_runReconnect (the latter ends the process on
// 4618).
void bindReconnect();

#ifdef LM_TEST_HOOKS
// The process id announced to the listener and used in the hand-over socket's
// name (0: the real one).
void testSetReconnectProcessId(uint32_t processId);
#endif
