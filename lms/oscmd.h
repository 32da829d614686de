// Operating-system commands: SYSTEM with a command text, the external
// editor of EDIT and other shell calls. A command runs on the client (in
// client/server mode, when asked) or here through /bin/sh in the current
// directory of the default drive, in its own process group, with a time
// limit, while the client link stays served and the break key is watched.
#pragma once

#include <cstdint>

// Shell flags.
constexpr uint32_t SHELL_R = 0x0002;           // handled by the SYSTEM command
constexpr uint32_t SHELL_MINIMIZED = 0x0004;
constexpr uint32_t SHELL_NO_WAIT = 0x0008;     // C: do not wait for the end
constexpr uint32_t SHELL_NO_SHELL = 0x0010;    // W: run the words without /bin/sh
constexpr uint32_t SHELL_CLIENT = 0x0040;      // @: on the client machine
constexpr uint32_t SHELL_TIME_LIMIT = 0x0100;  // T: the caller's limit instead of SHELL LIMIT
constexpr uint32_t SHELL_SERVER = 0x0200;      // S: on the server
constexpr uint32_t SHELL_P = 0x0800;
constexpr uint32_t SHELL_EXIT_CODE = 0x1000;   // E: a non-zero exit code is an error
constexpr uint32_t SHELL_HIDDEN = 0x2000;      // M
constexpr uint32_t SHELL_LOWER_H = 0x4000;
constexpr uint32_t SHELL_UPPER_H = 0x8000;

constexpr int SHELL_TIMED_OUT = 4591;     // a shell call timed out
constexpr int SHELL_RETURN_VALUE = 4300;  // shell call return value (flag E)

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
// The same mapping for a key code: -2 10022, 1 9999, 4097 10010, else 0.
int keyStatusToError(int key);
