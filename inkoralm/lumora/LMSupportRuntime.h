// The supervised start of the support runtime: the hidden Lumora runtime
// that the syntax engine uses as its compiler.
//
// Installed as "lmsupport/lmsupport" below the editor's program folder, with
// the headless client library beside it under the name the runtime loads. It
// runs from a per-user folder (its work files, qdserver.dat and log stay
// the user's own): the runtime and its library are linked (or copied) there
// when missing or out of date, because the runtime loads its client library
// from its own folder.
//
// Invariants:
// 1. At most one support runtime started by this supervisor runs at a time
//    (m_child; Supervise reaps it).
// 2. A start that did not lead to a ready link doubles the wait before the
//    next one (1 s up to 60 s); a ready link resets it (Supervise). So a
//    runtime that dies at once is never restarted in a storm.
// 3. The runtime is started with an argument vector (no shell), standard
//    input a pipe the editor holds (the runtime ends when the editor does),
//    its output to a file of the per-user folder, and nothing else of the
//    editor's descriptors (they are all close-on-exec).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace inkora {

// The installed support runtime: <program folder>lmsupport/lmsupport.
std::string SupportRuntimePath(const std::string& programFolder);
// The per-user folder it runs in: "lmsupport/" in the editor's data folder.
std::string SupportUserFolder();
// The argument of its start: the command it runs first.
std::string SupportConnectCommand(uint16_t port);

class TSupportRuntime {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds FIRST_BACKOFF{1000};
    static constexpr std::chrono::milliseconds MAX_BACKOFF{60000};

    // program: the installed runtime; folder: the per-user folder it runs in.
    TSupportRuntime(std::string program, std::string folder);
    ~TSupportRuntime();
    TSupportRuntime(const TSupportRuntime&) = delete;
    TSupportRuntime& operator=(const TSupportRuntime&) = delete;

    bool Installed() const;
    // Starts the runtime now (one start at a time). Empty, or the message
    // the user is shown: the system's text, ". ", "ErrorCode=" and the code.
    std::string Start(uint16_t port);
    // The idle pump's call: reaps an ended runtime; when the link is not
    // ready, the runtime is installed and none runs, starts one once the
    // back-off has passed.
    // Returns a start failure's message (empty otherwise).
    std::string Supervise(uint16_t port, bool linkReady, Clock::time_point now = Clock::now());
    bool Running();
    pid_t Pid() const { return m_child; }
    int StartCount() const { return m_starts; }
    std::chrono::milliseconds Backoff() const { return m_backoff; }
    // Ends a runtime this supervisor started (SIGTERM, then SIGKILL).
    void Stop();

private:
    std::string PlaceFiles(std::string& runtime);
    void Reap(bool wait);

    std::string m_program, m_folder;
    pid_t m_child = 0;
    int m_input = -1;  // the write end of the runtime's standard input
    int m_starts = 0;
    bool m_readySinceStart = false;
    std::chrono::milliseconds m_backoff{0};
    Clock::time_point m_nextStart{};
};

}  // namespace inkora
