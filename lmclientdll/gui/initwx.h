// Toolkit start-up and event pumping of the client library.
//
// The library runs inside a host that owns the process (the runtime or the
// launcher): the toolkit's event loop is made active but never run; every
// wait of the client pumps it by hand.
//
// Invariants:
//  1. The toolkit starts once per library load (startToolkit) and stops once
//     (stopToolkit); pumping does nothing before the start or after the stop.
//  2. Toolkit log messages and assertions go to the client's log; they
//     never end the client.
//  3. Waits sleep in the toolkit's own poll set (its display connection and
//     timers), so input wakes them at once.
#pragma once

#include <cstdint>

namespace lmclient::wx {

// Starts the toolkit: false when it cannot (no display), after the reason
// was logged.
bool startToolkit();
bool toolkitRunning();
// Dispatches every pending toolkit message and the toolkit's queued events.
void dispatchPending();
// One round of idle processing; true when the toolkit asks for more.
bool runIdle();
// Waits up to the time for toolkit input or a toolkit timer, dispatching
// what arrives.
void waitForInput(int64_t microseconds);
// Destroys the top-level windows, pumps once more and stops the toolkit.
void stopToolkit();

}  // namespace lmclient::wx
