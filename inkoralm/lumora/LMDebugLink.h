// The editor's end of the block protocol, shared by both Lumora engines: the
// TCP server a runtime connects to, its connection thread, the engine state
// word, the one-command-in-flight pump and the handling of the blocks both
// engines read alike.
//
// Invariants:
// 1. One connection at a time. A second connection while one is active, and
//    a loopback peer that belongs to another user, are closed at once
//    (TLMLinkServer::acceptOne); the active one is untouched.
// 2. At most one command is in flight: Pump sends only while UserInput is
//    set, and only a 102 sets it (HandleCommonBlock). A refused command
//    (non-zero 103) ends the request at once, except 430 (the runtime was
//    busy), which waits for the runtime's own 102.
// 3. The state word and the runtime state are read and written under their
//    own readers/writer locks; bit changes are read-modify-write under the
//    write lock (ChangeFlags).
// 4. Events and everything a window may touch run on the main thread: the
//    connection thread hands them over with PostToMain, in order, with the
//    data they need copied (never a reference into the engine's lists).
// 5. A block with a bad length closes the link before anything is allocated
//    for it (TDebugBlockReader); the engine's disconnect handler runs.
#pragma once

#include "lumora/LMDebugClasses.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkora {

// ---- the TCP server -------------------------------------------------------------

class TLMLinkServer {
public:
    struct Handler {
        virtual ~Handler() = default;
        virtual void LinkConnected() = 0;
        virtual void LinkBlock(const TDebugBlock& block) = 0;
        // The link closed (peer closed, read error, bad block, Disconnect).
        virtual void LinkDisconnected() = 0;
        virtual void LinkLog(const std::string& text) = 0;
    };

    explicit TLMLinkServer(Handler& handler) : m_handler(handler) {}
    ~TLMLinkServer() { Deactivate(); }
    TLMLinkServer(const TLMLinkServer&) = delete;
    TLMLinkServer& operator=(const TLMLinkServer&) = delete;

    // Listens on address:port (port 0: any free port) and starts the
    // connection thread. Empty on success, else what failed.
    std::string Activate(const std::string& address, uint16_t port);
    // Closes the connection (its disconnect handler runs) and the listener.
    void Deactivate();
    bool Active() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }
    bool Connected() const { return m_connection.load() >= 0; }
    // Writes bytes to the connection in one piece; false when none is open
    // or the write failed.
    bool Write(const std::string& bytes);
    // Closes the connection (the disconnect handler runs on the thread).
    void CloseConnection();
    // The owner of a loopback peer must be this user; used by acceptOne.
    static bool PeerAllowed(int socket);

private:
    void Run();
    void acceptOne();
    bool readSome();
    void endConnection();
    void wake();

    Handler& m_handler;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connection{-1};
    std::atomic<bool> m_closeRequested{false};
    std::atomic<bool> m_stopping{false};
    uint16_t m_port = 0;
    std::mutex m_writeLock;
    std::thread m_thread;
    TDebugBlockReader m_reader;
};

// ---- the engine base -------------------------------------------------------------

using TMainThreadCall = std::function<void()>;
using TMainThreadPoster = std::function<void(TMainThreadCall)>;

// OnMessage (Sender, Source, Text, Level, SenderId).
class TLMEngine;
using TLMMessageEvent = std::function<void(TLMEngine& sender, int source, const std::string& text, int level,
                                           int senderId)>;

class TLMEngine : protected TLMLinkServer::Handler {
public:
    TLMEngine();
    ~TLMEngine() override;
    TLMEngine(const TLMEngine&) = delete;
    TLMEngine& operator=(const TLMEngine&) = delete;

    // The server a runtime connects to.
    TLMLinkServer Server{*this};
    std::string ListenAddress = "127.0.0.1";

    // Main-thread hand-over: a GUI sets its own poster (the toolkit's
    // call-after); without one, calls wait in a queue that the idle handler
    // runs with ProcessMainThreadCalls.
    void SetMainThreadPoster(TMainThreadPoster poster);
    size_t ProcessMainThreadCalls();

    TDebugStateFlags GetStateFlags() const;
    TLMRuntimeState GetRuntimeState() const;
    int32_t GetLastError() const { return m_lastError.load(); }
    // Sends at most one queued request (the idle handler calls it).
    void Pump();
    // Writes FORCE_BREAK straight to the connection, bypassing the queue.
    void SendForceBreak();
    void Disconnect() { Server.CloseConnection(); }
    virtual int RequestCount() const = 0;

    TLMMessageEvent OnMessage;

protected:
    // ---- what each engine supplies ----
    virtual const char* LogSection() const = 0;
    virtual const char* StatePrefix() const = 0;    // "SyntaxState: " / "DebuggerState: "
    virtual const char* LMStatePrefix() const = 0;  // "Last LMState: " / "LMState: "
    virtual int MessageSource() const = 0;          // 2 syntax, 1 debugger
    virtual bool PopRequest(TRequest& request) = 0;
    // Step 6 of pumping: what the engine remembers of the request sent.
    virtual void RequestSent(const TRequest& request) = 0;
    virtual void Collect(int32_t channel, const std::string& text) = 0;
    // The 102 ended the request in flight (state word already read).
    virtual void CompletionDispatch() = 0;
    // 105-108; false when the engine does not take them.
    virtual bool HandleBreakBlock(const TDebugBlock&) { return false; }
    virtual void ConnectHandler() = 0;
    virtual void DisconnectHandler() = 0;
    virtual void SyntaxErrorMarked(int32_t) {}
    virtual void BeforeInputMode() {}

    // ---- shared services ----
    void ChangeFlags(TDebugStateFlags set, TDebugStateFlags clear);
    void SetStateFlags(TDebugStateFlags flags);
    void SetRuntimeState(TLMRuntimeState state);
    void Log(const std::string& text) const;
    void PostToMain(TMainThreadCall call);
    // Clears bit and returns whether it was set.
    bool TakeFlag(TDebugStateBit bit);
    // The output collected for the request in flight. It is kept as one
    // text and split into lines only when the request ends: the runtime
    // cuts channel output into blocks of 2000 bytes, which may split a line.
    std::vector<std::string> CollectedOutput(bool trimmed) const;
    void AppendOutput(const std::string& text);
    void ClearOutput();
    void FireMessage(int sender, int level, const std::string& text);

    std::atomic<int32_t> m_lastError{0};
    std::atomic<bool> m_syntaxError{false};
    std::atomic<int32_t> m_errorPosition{0};
    std::atomic<bool> m_destroying{false};
    std::atomic<int32_t> m_lastLogSender{0};
    // A command was sent and its 102 has not come yet.
    std::atomic<bool> m_inFlight{false};

    // Stops the server's thread before a derived engine goes away.
    void ShutDown();

private:
    void LinkConnected() override;
    void LinkBlock(const TDebugBlock& block) override;
    void LinkDisconnected() override;
    void LinkLog(const std::string& text) override { Log(text); }
    void HandleInputMode(const TDebugBlock& block);
    void HandleCommandResponse(const TDebugBlock& block);

    mutable std::shared_mutex m_stateLock;
    TDebugStateFlags m_state = 0;
    mutable std::shared_mutex m_runtimeStateLock;
    TLMRuntimeState m_runtimeState = lmsUnknown;
    mutable std::mutex m_outputLock;
    std::string m_output;

    std::mutex m_mainLock;
    TMainThreadPoster m_poster;
    std::deque<TMainThreadCall> m_mainCalls;
};

}  // namespace inkora
