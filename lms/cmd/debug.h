// The debugger link: a plain TCP connection between this runtime and the
// editor's debugger. The runtime either connects to the editor (DEBUG CONNECT)
// or waits for it (DEBUG LISTEN). The editor sends force-break and command
// blocks; the runtime reports input mode, command results, breaks, output of
// DEBUG: channels, syntax-error columns and log lines.
//
// Debugger block (one SocketPacket frame, all integers int32 big-endian):
//
//   offset  width  meaning
//   0       4      total length, header included
//   4       4      block type (DebugBlockType)
//   8       n      body, by type:
//                    1, 101, 108, 200   none
//                    2                  command text, no terminator
//                    102                run status, current error number
//                    103                result of queueing the command
//                    104                channel n of handle 1000 + n, then the output bytes
//                    105, 106           variable or function name, no terminator
//                    107                line number, clause number
//                    109                column of a syntax error
//                    110                sender (1 runtime, 2 client), log level, text
//
// Invariants:
//  1. Everything runs on the interpreter thread; log lines from other threads
//     are not forwarded (sendDebugMessageLog).
//  2. The link is up exactly while s_link.socket >= 0; every way down goes
//     through closeDebugger, which also tells the client (FieldsConfig).
//  3. Buffered DEBUG: output always leaves before any other block
//     (sendDebugPacket flushes first), so the editor sees events in order.
//  4. A socket failure or a malformed block never raises a program error: it
//     closes the link.
//  5. A peer on a loopback address must belong to this user (checked through
//     the kernel's socket table before the link is configured).
#pragma once

#include <cstdint>
#include <string>

enum DebugBlockType : int32_t {
    FORCE_BREAK = 1,
    ISSUE_COMMAND = 2,
    FORCE_BREAK_RESPONSE = 101,
    ENTER_INPUT_MODE = 102,
    ISSUE_COMMAND_RESPONSE = 103,
    DEBUGGER_FILE_DATA = 104,
    DEBUG_VARIABLE_BREAK = 105,
    DEBUG_FUNCTION_BREAK = 106,
    DEBUG_LINE_BREAK = 107,
    DEBUG_BEGIN_BREAK = 108,
    SYNTAX_ERROR_INDENT = 109,
    DEBUG_MESSAGE_LOG = 110,
    TERMINATE_CONNECTION = 200,
};

constexpr int DEBUGGER_PORT = 8556;
constexpr int MAX_DEBUGGER_COMMAND = 2000;     // bytes of one queued command
constexpr int DEBUGGER_FILE_BUFFER_SIZE = 2000;  // DEBUG: output held back
// The largest block the runtime reads from the editor; a longer one is a
// malformed block and closes the link.
constexpr int32_t MAX_DEBUGGER_BLOCK = 0x10000;
constexpr int DEBUGGER_KEY_BREAK = 4097;
constexpr int DEBUGGER_KEY_ENTER = 13;

// Errors of the link.
constexpr int ERR_DEBUGGER_CONNECTED = 420;
constexpr int ERR_DEBUGGER_HOST = 422;
constexpr int ERR_DEBUGGER_CONNECT = 424;
constexpr int ERR_DEBUGGER_PORT = 426;
constexpr int ERR_DEBUGGER_LISTEN = 428;
constexpr int ERR_DEBUGGER_NOT_READY = 430;
constexpr int ERR_DEBUGGER_COMMAND_TOO_LONG = 1060;

// ---------------------------------------------------------------------------
// The link

// True while a debugger is connected.
bool debuggerConnected();
// Called from every wait: reads and dispatches one waiting block without
// waiting; closes the link on socket errors. True while connected.
bool pollDebugSocket();
// Closes the link: TERMINATE_CONNECTION first when asked; the client is told
// (FieldsConfig) and the debugger log closed.
void closeDebugger(bool sendTerminate);
// Makes an accepted or connected socket the debugger link (not inheritable,
// TCP_NODELAY, non-blocking) and tells the client. The caller has checked
// the peer. 0.
int configureDebuggerSocket(int socket);

// ---------------------------------------------------------------------------
// Blocks to the editor (each does nothing while no debugger is connected)

// Flushes buffered DEBUG: output, then sends one block. 0, or -1 when the
// send failed (the link is then closed).
int sendDebugPacket(int type, const void* body, int length);
// Marks the runtime ready for a command and sends ENTER_INPUT_MODE.
void sendEnterInputMode(int runStatus, int currentError);
void sendLineBreak(int line, int clause);
void sendSyntaxErrorIndent(int column);
// One DEBUGGER_FILE_DATA block for handle 1000 + n.
void sendDebuggerFileData(int handle, const void* data, int length);
// DEBUG: channel output, held back in the 2000-byte buffer (flushed when the
// channel changes, the buffer would overflow or another block goes out).
void bufferDebuggerFileData(int length, int handle, const void* data);
// A log line (sender 1 runtime, 2 client) for the editor, filtered by
// DEBUG_LOG_LEVEL (or the log level when that is -1).
void sendDebugMessageLog(bool fromClient, int level, const char* text);

// ---------------------------------------------------------------------------
// Commands from the editor

// Queues a command for command mode: 0, 430 when the runtime is not waiting
// for input, 1060 above 2000 bytes, 9000 without memory. An empty text is
// accepted and dropped.
int queueDebuggerCommand(int length, const char* text);
// After command mode read its input: clears the ready flag; when a command is
// pending it replaces line and true is returned.
bool takeDebuggerCommand(std::string& line);
// While the console is held by the debugger or the client link is down:
// waits, serving the links, until a command is pending. True when the
// keyboard is to be read (no command waits), false when one does.
bool waitWhileDebuggerHolds();
// The key the debugger left while the client link was down (-1 none); taking
// it resets it.
int32_t takeDebuggerKey();

// ---------------------------------------------------------------------------
// The DEBUG command

// text: what follows DEBUG. 0 or an error number; *actionSet is true when
// the command set the main loop's action code (STEP runs GO).
int debugCommand(const char* text, bool* actionSet);

// The debugger log (DEBUG LOG): mode 1 protocol lines and commands, 2 only
// commands. Lines are written only in mode 1.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Binds the link into the waits, the logger, the file layer, command mode,
// the break reports and the stubs.
void bindDebugLink();
