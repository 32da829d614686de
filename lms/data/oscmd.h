// Operating-system commands: SYSTEM with a command text, the external
// editor of EDIT and other shell calls. A command runs on the client (in
// client/server mode, when asked) or here through /bin/sh in the current
// directory of the default drive, in its own process group, with a time
// limit, while the client link stays served and the break key is watched.
#pragma once

#include "osprocess.h"

#include <cstdint>

// Runs one command; timeLimit is used with SHELL_TIME_LIMIT (seconds, -1 no
// limit). 0 or a Lumora error.
int executeOsCommand(uint32_t flags, const char* command, int timeLimit = -1);
// Runs a command here in the default drive's current directory.
int runLocalCommand(const char* command, uint32_t flags, int timeLimit);
// Runs a command in an operating-system directory.
int runInDirectory(const char* directory, const char* command, uint32_t flags, int timeLimit);
int runProcess(const char* directory, const char* command, uint32_t flags, int timeLimit);

// One look at the keyboard during a wait: 0, 9999 (attention), 10010
// (break from the debugger) or 10022 (the client is shutting down).
int checkBreakKey();
