#include "lumora/LMDebugLink.h"

#include "shell/LoggerUnit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace inkora {

namespace {

// The owner of the far end of a loopback connection, from the kernel's table
// of TCP sockets: the row whose local address is the peer and whose remote
// address is this end. -1 when there is none.
long loopbackOwner(const sockaddr_in& self, const sockaddr_in& peer) {
    char local[32], remote[32];
    // The table prints an address as its 32-bit value in memory order.
    std::snprintf(local, sizeof local, "%08X:%04X", unsigned(peer.sin_addr.s_addr), unsigned(ntohs(peer.sin_port)));
    std::snprintf(remote, sizeof remote, "%08X:%04X", unsigned(self.sin_addr.s_addr), unsigned(ntohs(self.sin_port)));
    std::ifstream table("/proc/net/tcp");
    std::string row;
    std::getline(table, row);
    while (std::getline(table, row)) {
        char slot[16], a[32], b[32], state[8], queues[40], timer[40], retries[16];
        long uid = -1;
        if (std::sscanf(row.c_str(), "%15s %31s %31s %7s %39s %39s %15s %ld", slot, a, b, state, queues, timer, retries,
                        &uid) == 8 &&
            std::strcmp(a, local) == 0 && std::strcmp(b, remote) == 0)
            return uid;
    }
    return -1;
}

}  // namespace

// ---- TLMLinkServer ------------------------------------------------------------------

std::string TLMLinkServer::Activate(const std::string& address, uint16_t port) {
    if (Active()) return std::string();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) return "not an address: " + address;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof at;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        return error;
    }
    m_listener = fd;
    m_port = ntohs(at.sin_port);
    m_stopping = false;
    m_thread = std::thread([this] { Run(); });
    return std::string();
}

void TLMLinkServer::Deactivate() {
    if (!Active()) return;
    m_stopping = true;
    wake();
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listener);
    m_listener = -1;
    for (int& fd : m_wake) {
        ::close(fd);
        fd = -1;
    }
    m_port = 0;
}

void TLMLinkServer::wake() {
    char byte = 1;
    if (m_wake[1] >= 0 && ::write(m_wake[1], &byte, 1) < 0) {
        // A full pipe already wakes the thread.
    }
}

bool TLMLinkServer::Write(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(m_writeLock);
    int fd = m_connection.load();
    if (fd < 0) return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void TLMLinkServer::CloseConnection() {
    if (!Connected()) return;
    m_closeRequested = true;
    wake();
}

bool TLMLinkServer::PeerAllowed(int socket) {
    sockaddr_in self{}, peer{};
    socklen_t n = sizeof self;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&self), &n) != 0 || self.sin_family != AF_INET) return false;
    n = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &n) != 0 || peer.sin_family != AF_INET) return false;
    // A runtime on another host was let in by the address the server was
    // told to listen on; on this host only the user's own processes may
    // drive the editor's engines.
    if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) return true;
    return loopbackOwner(self, peer) == long(::geteuid());
}

void TLMLinkServer::acceptOne() {
    int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (Connected()) {
        m_handler.LinkLog("Second connection refused: a runtime is already connected.");
        ::close(fd);
        return;
    }
    if (!PeerAllowed(fd)) {
        m_handler.LinkLog("Connection from a process of another user refused.");
        ::close(fd);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_reader = TDebugBlockReader();
    m_closeRequested = false;
    // The engine is set up before the connection shows as open.
    m_handler.LinkConnected();
    m_connection = fd;
}

// Reads what arrived and hands over every complete block; false when the
// link must end.
bool TLMLinkServer::readSome() {
    char chunk[16384];
    ssize_t n = ::recv(m_connection.load(), chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    m_reader.Push(chunk, size_t(n));
    while (std::optional<TDebugBlock> block = m_reader.Next()) {
        m_handler.LinkBlock(*block);
        if (m_closeRequested || m_stopping) return false;
    }
    if (m_reader.Failed()) {
        m_handler.LinkLog("Bad block length " + std::to_string(m_reader.FailedLength()) + ": connection closed.");
        return false;
    }
    return true;
}

// The engine is reset before the connection shows as closed; writes in
// between fail on the shut socket, and the descriptor is released last.
void TLMLinkServer::endConnection() {
    int fd = m_connection.load();
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    m_reader = TDebugBlockReader();
    m_handler.LinkDisconnected();
    std::lock_guard<std::mutex> hold(m_writeLock);
    m_connection = -1;
    ::close(fd);
}

void TLMLinkServer::Run() {
    while (!m_stopping) {
        pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}, {m_connection.load(), POLLIN, 0}};
        int count = fds[2].fd >= 0 ? 3 : 2;
        if (::poll(fds, nfds_t(count), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (m_stopping) break;
        if (m_closeRequested && Connected()) endConnection();
        if (count == 3 && fds[2].revents && Connected() && !readSome()) endConnection();
        if (fds[1].revents & POLLIN) acceptOne();
    }
    endConnection();
}

// ---- TLMEngine ---------------------------------------------------------------------------

TLMEngine::TLMEngine() = default;

TLMEngine::~TLMEngine() { ShutDown(); }

void TLMEngine::ShutDown() {
    m_destroying = true;
    Server.Deactivate();
}

void TLMEngine::SetMainThreadPoster(TMainThreadPoster poster) {
    std::lock_guard<std::mutex> hold(m_mainLock);
    m_poster = std::move(poster);
}

void TLMEngine::PostToMain(TMainThreadCall call) {
    TMainThreadPoster poster;
    {
        std::lock_guard<std::mutex> hold(m_mainLock);
        if (!m_poster) {
            m_mainCalls.push_back(std::move(call));
            return;
        }
        poster = m_poster;
    }
    poster(std::move(call));
}

size_t TLMEngine::ProcessMainThreadCalls() {
    size_t done = 0;
    for (;;) {
        TMainThreadCall call;
        {
            std::lock_guard<std::mutex> hold(m_mainLock);
            if (m_mainCalls.empty()) return done;
            call = std::move(m_mainCalls.front());
            m_mainCalls.pop_front();
        }
        call();
        ++done;
    }
}

TDebugStateFlags TLMEngine::GetStateFlags() const {
    std::shared_lock<std::shared_mutex> hold(m_stateLock);
    return m_state;
}

void TLMEngine::ChangeFlags(TDebugStateFlags set, TDebugStateFlags clear) {
    std::unique_lock<std::shared_mutex> hold(m_stateLock);
    m_state = (m_state & ~clear) | set;
}

void TLMEngine::SetStateFlags(TDebugStateFlags flags) {
    std::unique_lock<std::shared_mutex> hold(m_stateLock);
    m_state = flags;
}

bool TLMEngine::TakeFlag(TDebugStateBit bit) {
    std::unique_lock<std::shared_mutex> hold(m_stateLock);
    bool was = HasFlag(m_state, bit);
    m_state &= ~Flag(bit);
    return was;
}

TLMRuntimeState TLMEngine::GetRuntimeState() const {
    std::shared_lock<std::shared_mutex> hold(m_runtimeStateLock);
    return m_runtimeState;
}

void TLMEngine::SetRuntimeState(TLMRuntimeState state) {
    std::unique_lock<std::shared_mutex> hold(m_runtimeStateLock);
    m_runtimeState = state;
}

void TLMEngine::Log(const std::string& text) const { LogMessage(LogSection(), text); }

std::vector<std::string> TLMEngine::CollectedOutput(bool trimmed) const {
    std::lock_guard<std::mutex> hold(m_outputLock);
    return SplitLines(trimmed ? TrimText(m_output) : m_output);
}

void TLMEngine::AppendOutput(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_outputLock);
    m_output += text;
}

void TLMEngine::ClearOutput() {
    std::lock_guard<std::mutex> hold(m_outputLock);
    m_output.clear();
}

void TLMEngine::FireMessage(int sender, int level, const std::string& text) {
    int source = MessageSource();
    PostToMain([this, source, sender, level, text] {
        try {
            if (OnMessage) OnMessage(*this, source, text, level, sender);
        } catch (...) {
            // A failing handler must not end the engine's work.
        }
    });
}

void TLMEngine::Pump() {
    TDebugStateFlags flags = GetStateFlags();
    if (RequestCount() == 0 || !HasFlag(flags, dsUserInput) || !Server.Connected()) return;
    TRequest request;
    if (!PopRequest(request)) return;
    ClearOutput();
    RequestSent(request);
    ChangeFlags(Flag(dsCmdIssued) | Flag(TDebugStateBit(request.Kind)), Flag(dsUserInput));
    m_inFlight = true;
    if (!Server.Write(request.Wire)) Log("Sending the command failed: the link is closing.");
}

void TLMEngine::SendForceBreak() {
    if (Server.Connected()) Server.Write(ForceBreakBlock());
}

void TLMEngine::LinkConnected() {
    SetStateFlags(Flag(dsActiveSession));
    m_inFlight = false;
    m_syntaxError = false;
    m_lastError = 0;
    ClearOutput();
    ConnectHandler();
}

void TLMEngine::LinkDisconnected() { DisconnectHandler(); }

void TLMEngine::HandleInputMode(const TDebugBlock& block) {
    ChangeFlags(0, Flag(dsCmdResponse));
    SetRuntimeState(block.IntAt(0));
    m_lastError = block.IntAt(1);
    Log("Enter Input Mode");
    Log("LM State=" + std::to_string(block.IntAt(0)) + " (" + DebugStateText(block.IntAt(0)) + ")");
    Log("Error Code=" + std::to_string(block.IntAt(1)));
    // The runtime's first word, or a stray 102: no request ends here.
    if (m_inFlight.exchange(false)) CompletionDispatch();
    ClearOutput();
    m_syntaxError = false;
    ChangeFlags(Flag(dsUserInput), 0);
    BeforeInputMode();
    Log(StatePrefix() + DebugStatusFlagsText(GetStateFlags()));
}

// A command the runtime did not take brings no 102 of its own. Unless the
// runtime was busy (430: its own 102 follows when it is done), the request
// ends here with the refusal as its error, so the engine is not left waiting.
void TLMEngine::HandleCommandResponse(const TDebugBlock& block) {
    constexpr int32_t ERR_NOT_WAITING = 430;
    int32_t result = block.IntAt(0);
    ChangeFlags(Flag(dsCmdResponse), Flag(dsCmdIssued));
    SetRuntimeState(result);
    Log("Issue Command Response");
    Log("LM State=" + std::to_string(result) + " (" + DebugStateText(result) + ")");
    if (result == 0 || result == ERR_NOT_WAITING) return;
    Log("Command refused: " + std::to_string(result) + " " + ErrorCodeText(result));
    FireMessage(1, 1, "Command refused: " + ErrorCodeText(result));
    // Reported as the runtime reports a failed command: marked, then ended.
    m_syntaxError = true;
    m_errorPosition = 0;
    SyntaxErrorMarked(0);
    TDebugBlock ended;
    ended.Id = ENTER_INPUT_MODE;
    ended.Payload = IntToBigEndianStr(lmsReady) + IntToBigEndianStr(result);
    HandleInputMode(ended);
}

void TLMEngine::LinkBlock(const TDebugBlock& block) {
    // A disconnect was asked for: the word starts afresh.
    if (HasFlag(GetStateFlags(), dsTerminate)) SetStateFlags(0);
    Log("Incoming TCP Details");
    Log("--- Incoming Start Block ---");
    Log("Blocksize=" + std::to_string(block.Payload.size() + DEBUG_BLOCK_HEADER));
    Log("Debugger state=" + DebugStatusFlagsText(GetStateFlags()));
    Log("BlockCMD: " + DebugCommandText(block.Id));
    Log(LMStatePrefix() + DebugStateText(GetRuntimeState()));
    switch (block.Id) {
    case FORCE_BREAK_RESPONSE:
        Log("Force Break Response");
        ChangeFlags(Flag(dsBreakResponse), Flag(dsBreakIssued));
        break;
    case ENTER_INPUT_MODE:
        HandleInputMode(block);
        break;
    case ISSUE_COMMAND_RESPONSE:
        HandleCommandResponse(block);
        break;
    case DEBUGGER_FILE_DATA: {
        int32_t channel = block.IntAt(0);
        std::string text = block.TextFrom(4);
        Log("Debugger File Data");
        Log("Debug Channel=" + std::to_string(channel));
        Log("Data=" + text);
        try {
            Collect(channel, text);
        } catch (...) {
            // Collecting never ends the link; the block counts as read.
        }
        break;
    }
    case SYNTAX_ERROR_INDENT:
        Log("Syntax Error Detected");
        m_syntaxError = true;
        m_errorPosition = block.IntAt(0) + 6;
        SyntaxErrorMarked(m_errorPosition);
        break;
    case DEBUG_MESSAGE_LOG: {
        Log("Log Message Detected");
        int32_t sender = block.IntAt(0), level = block.IntAt(1);
        m_lastLogSender = sender;
        FireMessage(sender, level, block.TextFrom(8));
        break;
    }
    case TERMINATE_CONNECTION:
        Log("Terminate Connection");
        break;
    default:
        if (!HandleBreakBlock(block)) Log("Unknown Block CMD: " + std::to_string(block.Id));
        break;
    }
    Log("--- Incoming End Block ---");
}

}  // namespace inkora
