// The client's copy of the thread services: starting a system thread. The
// binary semaphore is the runtime's lmSemaphore (lmsync.h), which the
// library links. The only thread of the library besides the host's is the
// outside-library worker.
#pragma once

namespace lmclient {

// Starts a detached system thread running routine(parameter): 0, or -1 with
// the Lumora error 9000 when the thread cannot be started.
int startThread(void (*routine)(void*), void* parameter);

}  // namespace lmclient
