// The client's copy of the shell service: operating-system commands that
// the runtime runs on the client's machine (CLIENTSHELL_CALL), in the client
// directory, through the process runner the runtime uses (osprocess.h).
#pragma once

#include <cstdint>

namespace lmclient {

// Runs a command in the client directory (the working folder without one):
// 0 or a Lumora error. While it runs, each look at the process runs one
// idle step; a request to leave the main loop (the window closed) ends the
// command with 10010. With the exit-code flag (0x1000) a non-zero exit code
// is reported to the runtime (SET_UKNOWN_ERR_ASYNC) before 4300 returns.
// timeLimit in seconds, -1 none.
int runShellCommand(int32_t window, const char* command, uint32_t flags, int timeLimit);

}  // namespace lmclient
