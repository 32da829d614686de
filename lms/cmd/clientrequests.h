// The runtime's answers to the calls and one-way messages its client sends
// of its own accord: the user closed the client, a shell at the keyboard,
// today's day number, Ctrl+Y help, unattended input, an unknown system
// error, the variable of a failed field, a log line.
#pragma once

// Binds the handlers into the remote-call dispatcher (once; later calls do nothing).
void bindClientRequests();
