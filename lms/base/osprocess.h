// Operating-system processes: a command runs through /bin/sh -c (or its
// words without a shell) in a directory, in its own process group, with
// standard input from /dev/null; the caller's break poll and a time limit
// can end the whole group (SIGTERM, then SIGKILL after one second). The
// runtime and the client library both run their commands here.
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

// What the caller watches while a command runs.
struct ProcessWatch {
    // Called between looks at the process: a Lumora error ends the command
    // (its process group) with that error; 0 goes on.
    int (*pollBreak)() = nullptr;
    // With SHELL_EXIT_CODE: told the non-zero exit code before 4300 returns.
    void (*nonZeroExit)(int code) = nullptr;
};

// Runs a command in an operating-system directory: 0, SHELL_TIMED_OUT, the
// break poll's error, SHELL_RETURN_VALUE (SHELL_EXIT_CODE and a non-zero
// exit code), 4501 (no words to run) or the Lumora error of a failed start.
// SHELL_NO_WAIT returns once the command has started. timeLimit in seconds,
// -1 none.
int executeProcess(const char* directory, const char* command, uint32_t flags, int timeLimit,
                   const ProcessWatch& watch);
// A keyboard status seen during a wait as a Lumora error: -2 (the client is
// shutting down) 10022, 1 (the break key) 9999, 4097 (leave the loop, a
// debugger break) 10010, anything else 0.
int keyStatusToError(int key);
