#include "debug.h"

#include "basic.h"
#include "channels.h"
#include "cmdout.h"
#include "command.h"
#include "common.h"
#include "file_os.h"
#include "keywords.h"
#include "logger.h"
#include "names.h"
#include "profiler.h"
#include "qdfile.h"
#include "remote.h"
#include "run.h"
#include "settings.h"
#include "sock.h"
#include "startup.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "watch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

namespace {

constexpr int ERR_NO_MEMORY = 9000;
constexpr int ERR_DEBUG_SYNTAX = 1006;
constexpr int ERR_ATTENTION_KEY = 9999;
constexpr int ERR_DEBUGGER_BREAK_KEY = 10010;
constexpr int ERR_CLIENT_SHUTTING_DOWN = 10022;
// The FieldsConfig switch that tells the client a debugger is connected.
constexpr int FIELDS_SWITCH_DEBUGGER = 33;
// Keyboard request kinds: a key the client signalled, the key that follows
// a debugger command.
constexpr int32_t KEYBOARD_SIGNALLED = 9;
constexpr int32_t KEYBOARD_AFTER_COMMAND = 3;
constexpr int CONNECT_SLICES = 15;
constexpr int64_t CONNECT_SLICE_US = 1000000;
constexpr int64_t PAUSE_US = 100000;
constexpr int64_t LISTEN_CHECK_US = 10000;
constexpr int LISTEN_BACKLOG = 5;

struct DebugLinkState {
    int socket = -1;
    bool closing = false;        // inside closeDebugger: no second terminate
    bool consoleHeld = false;    // DEBUG CONSOLE OFF
    bool ready = false;          // the runtime waits for input
    bool hasPending = false;
    bool enterInjected = false;  // the client was sent an Enter for the pending command
    bool breakAfterEnter = false;  // and a break key after it, before command mode took the command
    std::string pending;         // the command waiting for command mode
    int32_t pendingKey = -1;     // a key held while the client link is down
    int logHandle = -1;          // the debugger log
    int logMode = 0;             // 0 none, 1 protocol lines and commands, 2 commands
    uint8_t fileData[DEBUGGER_FILE_BUFFER_SIZE];
    int fileLength = 0;
    int fileHandle = -1;
    bool polling = false;        // inside pollDebugSocket
};

DebugLinkState s_link;
// The interpreter thread, which owns the socket; set once when the link is
// bound at start-up.
std::thread::id s_interpreterThread;

bool clientLinkDown() { return g_connectionState == 1 || g_connectionState == 2; }

bool attentionIgnored() { return g_stubHooks.attentionIgnored && g_stubHooks.attentionIgnored(); }

void sendClient(int32_t id, std::initializer_list<RemoteArg> args) {
    if (clientLinkUp() && g_connectionState == 0) sendRemoteMessage(id, args);
}

// Tells the client whether a debugger is connected.
void announceDebugger(bool connected) {
    g_stubSession.fieldsConfig.switches[FIELDS_SWITCH_DEBUGGER] = connected ? 1 : 0;
    if (clientLinkUp() && g_connectionState == 0) sendFieldsConfig();
}

void closeDebugLogFile() {
    if (s_link.logHandle >= 0) qdCloseFile(s_link.logHandle);
    s_link.logHandle = -1;
    s_link.logMode = 0;
}

void writeDebugLogText(const char* text, int length) {
    if (s_link.logHandle >= 0 && length > 0) qdWriteFile(s_link.logHandle, text, length);
}

// One block straight to the socket (no flush of the file data). A failure
// closes the link.
int sendBlock(int type, const void* body, int length, const void* body2 = nullptr, int length2 = 0) {
    if (s_link.socket < 0) return -1;
    int total = SOCKET_PACKET_HEADER_LENGTH + length + length2;
    std::string frame(size_t(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(frame.data());
    writeBigEndian32(p, uint32_t(total));
    writeBigEndian32(p + 4, uint32_t(type));
    if (length > 0) std::memcpy(p + 8, body, size_t(length));
    if (length2 > 0) std::memcpy(p + 8 + length, body2, size_t(length2));
    if (sendAll(s_link.socket, p, size_t(total)) == 0) return 0;
    uint32_t error = getSocketError();
    debugLog("Error sending to the debug socket");
    debugLog("socket error %i", int(error));
    closeDebugger(true);
    return -1;
}

// A body of int32 values.
int sendInts(int type, std::initializer_list<int32_t> values) {
    uint8_t body[16];
    int n = 0;
    for (int32_t v : values) {
        writeBigEndian32(body + n, uint32_t(v));
        n += 4;
    }
    return sendDebugPacket(type, body, n);
}

void flushFileData() {
    if (s_link.fileLength == 0) return;
    int length = s_link.fileLength;
    s_link.fileLength = 0;
    sendDebuggerFileData(s_link.fileHandle, s_link.fileData, length);
}

// A DEBUG_MESSAGE_LOG block: sender, level, the text without terminator.
void sendLogBlock(int sender, int level, const char* text, int length) {
    if (s_link.socket < 0) return;
    flushFileData();
    uint8_t head[8];
    writeBigEndian32(head, uint32_t(sender));
    writeBigEndian32(head + 4, uint32_t(level));
    sendBlock(DEBUG_MESSAGE_LOG, head, 8, text, length);
}

// ---------------------------------------------------------------------------
// Peer check

// The owner of the far end of a loopback connection, from the kernel's table
// of TCP sockets (/proc/net/tcp): the entry whose local address is our peer
// and whose remote address is us. -1 when it cannot be found.
long loopbackPeerOwner(const sockaddr_in& self, const sockaddr_in& peer) {
    char local[32], remote[32];
    // The table prints each address as its 32-bit value in memory order.
    std::snprintf(local, sizeof local, "%08X:%04X", unsigned(peer.sin_addr.s_addr), unsigned(ntohs(peer.sin_port)));
    std::snprintf(remote, sizeof remote, "%08X:%04X", unsigned(self.sin_addr.s_addr), unsigned(ntohs(self.sin_port)));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        char slot[16], a[32], b[32], state[8], queues[40], timer[40], retransmits[16];
        long uid = -1;
        if (std::sscanf(line.c_str(), "%15s %31s %31s %7s %39s %39s %15s %ld", slot, a, b, state, queues, timer,
                        retransmits, &uid) != 8)
            continue;
        if (std::strcmp(a, local) == 0 && std::strcmp(b, remote) == 0) return uid;
    }
    return -1;
}

// A peer on a loopback address must be a process of this user: any local
// user could otherwise drive this session (its commands run as our user).
// A peer on another address was named by the user (CONNECT host).
bool peerAllowed(int socket) {
    sockaddr_in self{}, peer{};
    socklen_t n = sizeof self;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&self), &n) != 0 || self.sin_family != AF_INET) return false;
    n = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &n) != 0 || peer.sin_family != AF_INET) return false;
    if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) return true;
    long owner = loopbackPeerOwner(self, peer);
    if (owner == long(::geteuid())) return true;
    logMessage(2, "Debugger connection from a process of another user (%ld) refused.", owner);
    return false;
}

// ---------------------------------------------------------------------------
// Blocks from the editor

void dispatchBlock(const SocketPacket& packet) {
    int type = packet.getMessageId();
    switch (type) {
    case FORCE_BREAK:
        debugLog("DEBUGGER - FORCE_BREAK");
        // While the client cannot take the break key, it waits here for the
        // next keyboard read.
        if (clientLinkDown() || !clientLinkUp()) {
            s_link.pendingKey = DEBUGGER_KEY_BREAK;
        } else {
            sendRemoteMessage(DEBUGGERKEY_ASYNC, {remoteInt(DEBUGGER_KEY_BREAK)});
            if (s_link.enterInjected) s_link.breakAfterEnter = true;
        }
        sendDebugPacket(FORCE_BREAK_RESPONSE, nullptr, 0);
        debugLog("LM - FORCE_BREAK_RESPONSE");
        break;
    case ISSUE_COMMAND: {
        int length = packet.bodyLength();
        const char* text = reinterpret_cast<const char*>(packet.body());
        debugLog("DEBUGGER - ISSUE_COMMAND length=%i", length);
        if (s_link.logMode == 1 || s_link.logMode == 2) {
            writeDebugLogText(text, length);
            writeDebugLogText("\n", 1);
        }
        int result = queueDebuggerCommand(length, text);
        sendInts(ISSUE_COMMAND_RESPONSE, {result});
        debugLog("LM - ISSUE_COMMAND_RESPONSE result=%i", result);
        break;
    }
    case TERMINATE_CONNECTION:
        closeDebugger(false);
        break;
    default:
        debugLog("DEBUGGER - Unknown debug message %i.  Terminating connection.", type);
        closeDebugger(true);
        break;
    }
}

// A block longer than any the editor sends is refused before anything is
// allocated for it.
bool nextBlockTooLong() {
    uint8_t head[4];
    ssize_t n = ::recv(s_link.socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n != 4) return false;
    int32_t length = int32_t(readBigEndian32(head));
    if (length >= SOCKET_PACKET_HEADER_LENGTH && length <= MAX_DEBUGGER_BLOCK) return false;
    debugLog("DEBUGGER - Bad block length %i.  Terminating connection.", length);
    return true;
}

// ---------------------------------------------------------------------------
// DEBUG command helpers

// The next blank-separated word of text at *at (quotes not special).
std::string nextWord(const char* text, size_t& at) {
    while (text[at] == ' ' || text[at] == '\t') ++at;
    size_t start = at;
    while (text[at] && text[at] != ' ' && text[at] != '\t') ++at;
    return std::string(text + start, at - start);
}

bool restIsEmpty(const char* text, size_t at) {
    while (text[at] == ' ' || text[at] == '\t') ++at;
    return text[at] == '\0';
}

// A decimal port 1..65535; -1 otherwise.
int parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return -1;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : -1;
}

// An interruption typed at the client while the runtime waits: 0 none, or
// 9999, 10010, 10022.
int pendingInterrupt() {
    if (!clientLinkUp()) return 0;
    int32_t key = keyboardCall(KEYBOARD_SIGNALLED, -1);
    if (key == 1) return attentionIgnored() ? 0 : ERR_ATTENTION_KEY;
    if (key == DEBUGGER_KEY_BREAK) return ERR_DEBUGGER_BREAK_KEY;
    if (key == -2) return ERR_CLIENT_SHUTTING_DOWN;
    return 0;
}

int connectCommand(const std::string& hostText) {
    if (debuggerConnected()) return ERR_DEBUGGER_CONNECTED;
    int port = DEBUGGER_PORT;
    // A port that is named must be one; it is not silently replaced.
    size_t colon = hostText.find(':');
    if (colon != std::string::npos && parsePort(hostText.substr(colon + 1)) < 0) return ERR_DEBUGGER_HOST;
    // An empty host is this machine's loopback, where the editor listens.
    uint32_t address = resolveHost(hostText.empty() ? "127.0.0.1" : hostText.c_str(), &port);
    if (address == INADDR_NONE) return ERR_DEBUGGER_HOST;
    int socket = connectSocket(address, port);
    if (socket < 0) return ERR_DEBUGGER_CONNECT;
    for (int slice = 0; slice < CONNECT_SLICES; ++slice) {
        bool connected = false;
        // A refused connection shows at once as a socket error.
        if (waitConnected(socket, &connected, CONNECT_SLICE_US) != 0) break;
        if (connected) {
            if (!peerAllowed(socket)) break;
            return configureDebuggerSocket(socket);
        }
        sleepMicroseconds(PAUSE_US);
        if (clientLinkUp() && g_connectionState == 0) {
            int32_t key = keyboardCallRepeat(KEYBOARD_SIGNALLED, -1);
            if (key == 1 || key == DEBUGGER_KEY_BREAK || key == -2) break;
        }
    }
    closeSocket(socket);
    return ERR_DEBUGGER_CONNECT;
}

int listenCommand(const std::string& portText) {
    if (debuggerConnected()) return ERR_DEBUGGER_CONNECTED;
    int port = DEBUGGER_PORT;
    if (!portText.empty() && (port = parsePort(portText)) < 0) return ERR_DEBUGGER_PORT;
    // Only processes of this machine may reach the listening port.
    int listener = bindListeningSocket(port, htonl(INADDR_LOOPBACK));
    if (listener < 0) return ERR_DEBUGGER_PORT;
    if (::listen(listener, LISTEN_BACKLOG) != 0) {
        logMessage(1, "Listening on socket failed %i", errno);
        closeSocket(listener);
        return ERR_DEBUGGER_LISTEN;
    }
    int result = 0;
    for (;;) {
        sleepMicroseconds(PAUSE_US);
        if ((result = pendingInterrupt()) != 0) break;
        if (waitReadable(listener, LISTEN_CHECK_US) < 0) {
            uint32_t error = getSocketError();
            if (isTimeoutOrWouldBlock(error)) continue;
            logMessage(1, "Checking on socket failed %i", int(error));
            result = ERR_DEBUGGER_LISTEN;
            break;
        }
        int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            result = ERR_DEBUGGER_LISTEN;
            break;
        }
        // A stranger's connection is dropped and the wait goes on.
        if (!peerAllowed(accepted)) {
            ::close(accepted);
            continue;
        }
        result = configureDebuggerSocket(accepted);
        break;
    }
    closeSocket(listener);
    return result;
}

int consoleCommand(const std::string& word) {
    if (!debuggerConnected()) return ERR_DEBUG_SYNTAX;
    std::string w = upperText(word);
    if (w == "ON") {
        s_link.consoleHeld = false;
        return 0;
    }
    if (w == "OFF") {
        s_link.consoleHeld = true;
        sendClient(DEBUGCONSOLEOFF_ASYNC, {});
        return 0;
    }
    return ERR_DEBUG_SYNTAX;
}

int logCommand(const char* text, size_t at) {
    closeDebugLogFile();
    size_t next = at;
    std::string word = upperText(nextWord(text, next));
    if (word == "OFF") return 0;
    int mode = 1;
    if (word == "COMMANDS") {
        mode = 2;
        at = next;
    }
    // The file name may be quoted, as other file names of commands.
    char name[LM_MAX_PATH];
    int consumed = 0;
    if (parseQuotedName(text + at, &consumed, name, sizeof name) < 0) return getLmError();
    if (name[0] == '\0' || !restIsEmpty(text, at + size_t(consumed))) return ERR_DEBUG_SYNTAX;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) != 0) return getLmError();
    int handle = qdOpenFile(expanded, nullptr, 2, 2);
    if (handle < 0) return getLmError();
    s_link.logHandle = handle;
    s_link.logMode = mode;
    return 0;
}

// DEBUG INTERNAL MESSAGES [> file]: the message statistics.
int messagesReport(const char* text, size_t at) {
    while (text[at] == ' ' || text[at] == '\t') ++at;
    if (text[at] == '>') {
        int handle = -1, consumed = 0;
        if (int error = openRedirection(&consumed, &handle, text + at)) return error;
        printMessageStatistics([&](const char* line) {
            return qdWriteFile(handle, line, int(std::strlen(line))) < 0 ? 1 : 0;
        });
        qdCloseFile(handle);
        return 0;
    }
    UFCB* console = nullptr;
    if (int error = openCommandOutputFile(&console, nullptr, nullptr, false)) return error < 0 ? -error : error;
    printMessageStatistics([&](const char* line) {
        return writeCommandOutput(console, line, int(std::strlen(line)), false) != 0 ? 1 : 0;
    });
    return 0;
}

int internalCommand(const char* text, size_t at) {
    std::string word = upperText(nextWord(text, at));
    if (word == "RECONNECT") {
        if (g_clientServerMode) handleConnectionLoss();
    } else if (word == "MESSAGES") {
        return messagesReport(text, at);
    } else if (word == "FORCE_VIOLATION_CLIENT") {
        sendClient(FORCE_VIOLATION_CLIENT_ASYNC, {});
    } else if (word == "LOG_MESSAGES") {
        g_traceLevel = 3;
        sendClient(LOG_MESSAGES_ASYNC, {remoteInt(3)});
    } else if (word == "COREDUMP_SERVER") {
        assertionFailed("DEBUG - Force a coredump on the server");
    }
    // FORCE_VIOLATION_SERVER and any other word: accepted without effect.
    return 0;
}

// DEBUG STEP INTO|OVER CLAUSE|LINE: step modes 1, 2, 0 and 8.
int stepCommand(const char* text, size_t at, bool* actionSet) {
    std::string how = upperText(nextWord(text, at));
    std::string unit = upperText(nextWord(text, at));
    if ((how != "INTO" && how != "OVER") || (unit != "CLAUSE" && unit != "LINE") || !restIsEmpty(text, at))
        return ERR_DEBUG_SYNTAX;
    t.breakMode = 0;
    g_runSettings.stepping = false;
    // Only a stopped program has a position to step from; without one GO
    // gives its error.
    bool stopped = lastFlowInterrupt() != nullptr;
    if (stopped && (g_runStatus == RUNSTAT_RUN || g_runStatus == RUNSTAT_ATTN || g_runStatus == RUNSTAT_ERROR ||
                    g_runStatus == RUNSTAT_STEP)) {
        bool into = how == "INTO";
        t.breakMode = unit == "CLAUSE" ? (into ? 1 : 2) : (into ? 0 : 8);
        g_runSettings.stepping = true;
        setRunStatus(RUNSTAT_STEP);
    }
    if (g_commandHooks.logCommandLine) g_commandHooks.logCommandLine(std::string("DEBUG ") + text, false);
    int error = executeCommandText("GO");
    *actionSet = g_actionCode != 0;
    return error;
}

}  // namespace

// ---------------------------------------------------------------------------
// The link

bool debuggerConnected() { return s_link.socket >= 0; }

int configureDebuggerSocket(int socket) {
    int flags = ::fcntl(socket, F_GETFD);
    if (flags >= 0) ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
    setNoDelay(socket);
    setNonBlocking(socket);
    s_link.socket = socket;
    s_link.closing = false;
    s_link.fileLength = 0;
    announceDebugger(true);
    return 0;
}

bool pollDebugSocket() {
    if (s_link.socket < 0 || s_link.polling) return debuggerConnected();
    s_link.polling = true;
    if (waitSocket(0, s_link.socket, false) != 0) {
        uint32_t error = getSocketError();
        if (!isTimeoutOrWouldBlock(error) && error != uint32_t(EAGAIN)) {
            debugLog("Error checking the debug socket");
            debugLog("socket error %i", int(error));
            closeDebugger(true);
        }
    } else if (nextBlockTooLong()) {
        closeDebugger(true);
    } else {
        SocketPacket* packet = nullptr;
        if (receiveDebugPacket(s_link.socket, &packet) != 0) {
            uint32_t error = getSocketError();
            debugLog("Error receiving data from the debug socket");
            debugLog("socket error %i", int(error));
            closeDebugger(true);
        } else {
            dispatchBlock(*packet);
            delete packet;
        }
    }
    s_link.polling = false;
    return debuggerConnected();
}

void closeDebugger(bool sendTerminate) {
    if (s_link.socket < 0 || s_link.closing) return;
    // From here a failed send (of the log line below, the buffered output
    // or the terminate block) cannot start a second close.
    s_link.closing = true;
    logMessage(8, "Closing debugger connection.");
    if (sendTerminate) {
        flushFileData();
        if (s_link.socket >= 0) sendBlock(TERMINATE_CONNECTION, nullptr, 0);
        debugLog("LM - TERMINATE_CONNECTION");
    }
    if (s_link.socket >= 0) closeSocket(s_link.socket);
    s_link.socket = -1;
    s_link.closing = false;
    s_link.fileLength = 0;
    announceDebugger(false);
    closeDebugLogFile();
}

// ---------------------------------------------------------------------------
// Blocks to the editor

int sendDebugPacket(int type, const void* body, int length) {
    if (s_link.socket < 0) return 0;
    flushFileData();
    if (s_link.socket < 0) return -1;
    return sendBlock(type, body, length);
}

void sendEnterInputMode(int runStatus, int currentError) {
    s_link.ready = true;
    if (!debuggerConnected()) return;
    sendInts(ENTER_INPUT_MODE, {runStatus, currentError});
    debugLog("LM - ENTER_INPUT_MODE status=%i, error code=%i", runStatus, currentError);
}

void sendLineBreak(int line, int clause) {
    if (!debuggerConnected()) return;
    sendInts(DEBUG_LINE_BREAK, {line, clause});
    debugLog("LM - DEBUG_LINE_BREAK line=%i, clause=%i", line, clause);
}

void sendSyntaxErrorIndent(int column) {
    if (!debuggerConnected()) return;
    sendInts(SYNTAX_ERROR_INDENT, {column});
    debugLog("LM - SYNTAX_ERROR_INDENT indent=%i", column);
}

void sendDebuggerFileData(int handle, const void* data, int length) {
    if (!debuggerConnected() || length <= 0) return;
    int channel = handle - QD_DEBUG_HANDLE_FIRST;
    uint8_t head[4];
    writeBigEndian32(head, uint32_t(channel));
    sendBlock(DEBUGGER_FILE_DATA, head, 4, data, length);
    debugLog("LM - DEBUGGER_FILE_DATA channel=%i", channel);
}

void bufferDebuggerFileData(int length, int handle, const void* data) {
    // Without a debugger the output goes nowhere; nothing is kept for a
    // later connection.
    if (!debuggerConnected() || length <= 0) return;
    if (s_link.fileLength > 0 && s_link.fileHandle != handle) flushFileData();
    if (length > DEBUGGER_FILE_BUFFER_SIZE) {
        flushFileData();
        sendDebuggerFileData(handle, data, length);
        return;
    }
    if (s_link.fileLength + length > DEBUGGER_FILE_BUFFER_SIZE) flushFileData();
    std::memcpy(s_link.fileData + s_link.fileLength, data, size_t(length));
    s_link.fileLength += length;
    s_link.fileHandle = handle;
}

void sendDebugMessageLog(bool fromClient, int level, const char* text) {
    // The socket belongs to the interpreter thread; other threads' lines
    // stay in the log file.
    if (s_interpreterThread != std::this_thread::get_id()) return;
    if (level >= 14 || !text) return;
    int logLevel = getLogLevel();
    int filter = g_logSettings.debugLogLevel == -1 ? logLevel : g_logSettings.debugLogLevel;
    if (debuggerConnected() && filter >= level) {
        sendLogBlock(fromClient ? 2 : 1, level, text, int(std::strlen(text)));
        debugLog("LM - DEBUG_MESSAGE_LOG sender=%i, level=%i, message=%s", fromClient ? 2 : 1, level, text);
    }
    if (fromClient && level <= logLevel && (g_logSettings.logToConsole || logLevel > 10) && g_currentScreenChain &&
        g_currentScreenChain->console && clientLinkUp() && g_connectionState == 0)
        fieldsPrintlnAsync(g_currentScreenChain->console->ufnbr, text, int32_t(std::strlen(text)), 3);
}

// ---------------------------------------------------------------------------
// Commands from the editor

int queueDebuggerCommand(int length, const char* text) {
    if (!s_link.ready) return ERR_DEBUGGER_NOT_READY;
    if (length <= 0) return 0;
    if (length > MAX_DEBUGGER_COMMAND) return ERR_DEBUGGER_COMMAND_TOO_LONG;
    std::string copy;
    try {
        copy.assign(text, size_t(length));
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    s_link.pending.swap(copy);
    s_link.hasPending = true;
    s_link.enterInjected = false;
    s_link.breakAfterEnter = false;
    // The Enter key ends the client's pending line input, so that command
    // mode takes the command at once.
    if (!s_link.consoleHeld && clientLinkUp() && g_connectionState == 0) {
        sendRemoteMessage(DEBUGGERKEY_ASYNC, {remoteInt(DEBUGGER_KEY_ENTER)});
        s_link.enterInjected = true;
    }
    return 0;
}

bool takeDebuggerCommand(std::string& line) {
    s_link.ready = false;
    if (!s_link.hasPending) return false;
    line.swap(s_link.pending);
    s_link.pending.clear();
    s_link.hasPending = false;
    // A command line holds no terminator of its own.
    size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    g_stubSession.inputState.keyValue = 0;
    if (s_link.enterInjected) {
        // The key the client returns for the Enter that was sent.
        if (clientLinkDown())
            takeDebuggerKey();
        else if (clientLinkUp())
            keyboardCallRepeat(KEYBOARD_AFTER_COMMAND, -1);
        // That call empties the client's keyboard. A force break that came
        // since the command was queued (also during the call) is meant for
        // what the command runs: its key goes in again.
        if (s_link.breakAfterEnter && clientLinkUp() && g_connectionState == 0)
            sendRemoteMessage(DEBUGGERKEY_ASYNC, {remoteInt(DEBUGGER_KEY_BREAK)});
        s_link.enterInjected = false;
        s_link.breakAfterEnter = false;
    }
    return true;
}

bool waitWhileDebuggerHolds() {
    while (s_link.consoleHeld || clientLinkDown()) {
        if (!debuggerConnected()) {
            s_link.consoleHeld = false;
            break;
        }
        if (s_link.hasPending) return false;
        sleepMicroseconds(PAUSE_US);
        pollDebugSocket();
        if (s_link.hasPending) return false;
    }
    return !s_link.hasPending;
}

int32_t takeDebuggerKey() {
    int32_t key = s_link.pendingKey;
    s_link.pendingKey = -1;
    return key;
}

// ---------------------------------------------------------------------------
// The DEBUG command

int debugCommand(const char* text, bool* actionSet) {
    *actionSet = false;
    size_t at = 0;
    std::string word = upperText(nextWord(text, at));
    int typed = 0;
    int entry = word.empty() ? 0 : lookupKeyword(word.c_str(), g_debugKeywords, g_debugIndex, &typed);
    switch (entry) {
    case 1: {  // CONNECT [host[:port]]
        std::string host = nextWord(text, at);
        if (!restIsEmpty(text, at)) return ERR_DEBUG_SYNTAX;
        return connectCommand(host);
    }
    case 2:  // CONSOLE ON|OFF
        return consoleCommand(nextWord(text, at));
    case 3:  // DISCONNECT
        closeDebugger(true);
        return 0;
    case 4:  // INTERNAL word
        return internalCommand(text, at);
    case 5: {  // LISTEN [port]
        std::string port = nextWord(text, at);
        if (!restIsEmpty(text, at)) return ERR_DEBUGGER_PORT;
        return listenCommand(port);
    }
    case 6:  // LOG [COMMANDS] file | LOG OFF
        return logCommand(text, at);
    case 7:  // PROFILE ...
        return profileCommand(text + at);
    case 8:  // STEP INTO|OVER CLAUSE|LINE
        return stepCommand(text, at, actionSet);
    default:
        return ERR_DEBUG_SYNTAX;
    }
}

void debugLog(const char* format, ...) {
    if (s_link.logMode != 1 || s_link.logHandle < 0) return;
    char buffer[MAX_DEBUGGER_COMMAND + 2];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    if (length < 0) return;
    // A longer line (a long log message) is cut rather than lost.
    if (length > int(sizeof buffer) - 2) length = int(sizeof buffer) - 2;
    buffer[length++] = '\n';
    writeDebugLogText(buffer, length);
}

void bindDebugLink() {
    s_interpreterThread = std::this_thread::get_id();
    g_pollDebugSocket = pollDebugSocket;
    // The waits wake as soon as the editor sends something; not while a
    // block is being read, so that a wait inside its handling does not spin.
    setWakeDescriptorHook([] { return s_link.polling ? -1 : s_link.socket; });
    setDebugMessageLogHook([](int sender, int level, const char* text) {
        sendDebugMessageLog(sender == 2, level, text);
    });
    g_qdDeviceHooks.writeDebugData = [](int channel, const void* data, int size) {
        bufferDebuggerFileData(size, QD_DEBUG_HANDLE_FIRST + channel, data);
        return size;
    };
    g_commandHooks.reportErrorColumn = sendSyntaxErrorIndent;
    g_commandHooks.enterInputMode = sendEnterInputMode;
    g_commandHooks.waitWhileDebuggerHolds = waitWhileDebuggerHolds;
    g_commandHooks.takeDebuggerCommand = takeDebuggerCommand;
    g_stubHooks.takeDebuggerKey = takeDebuggerKey;
    g_runHooks.beginBreak = [] {
        if (!debuggerConnected()) return;
        sendDebugPacket(DEBUG_BEGIN_BREAK, nullptr, 0);
        debugLog("LM - DEBUG_BEGIN_BREAK");
    };
    g_debuggerConnected = debuggerConnected;
    g_watchDebuggerHooks.connected = debuggerConnected;
    g_watchDebuggerHooks.functionBreak = [](const char* name, int length) {
        sendDebugPacket(DEBUG_FUNCTION_BREAK, name, length);
    };
    g_watchDebuggerHooks.lineBreak = sendLineBreak;
    g_watchDebuggerHooks.variableBreak = [](const std::string& name) {
        sendDebugPacket(DEBUG_VARIABLE_BREAK, name.data(), int(name.size()));
        debugLog("LM - DEBUG_VARIABLE_BREAK");
    };
    // DISPLAY changes reach the editor as log lines of the runtime.
    g_watchDebuggerHooks.displayLine = [](const std::string& text) {
        sendLogBlock(1, 0, text.data(), int(text.size()));
    };
    bindCommandHandler(CMD_DEBUG, [](CommandCall& call) {
        bool actionSet = false;
        int error = debugCommand(call.text.c_str() + call.argument, &actionSet);
        if (error) {
            call.errorPosition = call.argument;
            g_lastCommandError = -error;
            return 0;
        }
        if (actionSet) return 1;
        g_lastCommandError = 4;
        return 0;
    });
}

#ifdef LM_TEST_HOOKS
void resetDebugLinkForTest() {
    if (s_link.socket >= 0) closeSocket(s_link.socket);
    closeDebugLogFile();
    s_link = DebugLinkState();
}
bool debuggerConsoleHeldForTest() { return s_link.consoleHeld; }
bool debuggerCommandPendingForTest() { return s_link.hasPending; }
#endif
