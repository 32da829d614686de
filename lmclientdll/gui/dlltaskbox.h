// The outside screen manager's waiting box: the one-shot DllTimer and the
// DllTaskBox dialog ("Processing"). The core decides when they run
// (dllscreen.h); these only show them and report back.
#pragma once

namespace lmclient::wx {

// Starts the one-shot timer (a running one is replaced); its end calls the
// core's dllTimerFired.
void startDllTimer(int milliseconds);
// Stops and deletes the timer (nothing when none runs).
void stopDllTimer();
// Creates and shows the box (nothing when one shows).
void showDllTaskBox();
// Destroys the box (nothing when none shows).
void destroyDllTaskBox();

}  // namespace lmclient::wx
