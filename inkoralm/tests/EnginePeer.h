// Test helpers of the Lumora engines: a scripted runtime that connects to an
// engine's server and speaks the block protocol byte for byte, and the idle
// loop that the main window would run (main-thread calls, then the pump).
#pragma once

#include "lumora/LMDebugLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace enginetest {

// Runs the idle handler (main-thread calls and one pump) until done holds
// or the time is up; whether done held.
inline bool idleUntil(inkora::TLMEngine& engine, const std::function<bool()>& done, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        engine.ProcessMainThreadCalls();
        if (done()) return true;
        engine.Pump();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Plays the runtime's end of the link.
class ScriptedRuntime {
public:
    ~ScriptedRuntime() { Close(); }
    bool Connect(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    bool SendBytes(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool Send(int32_t id, const std::string& payload = std::string()) {
        return SendBytes(inkora::IntToBigEndianStr(int32_t(payload.size()) + 8) + inkora::IntToBigEndianStr(id) +
                         payload);
    }
    bool SendInts(int32_t id, std::initializer_list<int32_t> values) {
        std::string payload;
        for (int32_t v : values) payload += inkora::IntToBigEndianStr(v);
        return Send(id, payload);
    }
    // The raw bytes of the next block from the editor; none on a time-out
    // or a closed link.
    std::optional<std::string> NextBlockBytes(int timeoutMs = 5000) {
        std::string header;
        if (!Read(header, 8, timeoutMs)) return std::nullopt;
        auto b = reinterpret_cast<const unsigned char*>(header.data());
        int32_t total = int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
        std::string body;
        if (total < 8 || !Read(body, size_t(total - 8), timeoutMs)) return std::nullopt;
        return header + body;
    }
    // The command text of the next ISSUE_COMMAND block.
    std::optional<std::string> NextCommand(int timeoutMs = 5000) {
        std::optional<std::string> bytes = NextBlockBytes(timeoutMs);
        if (!bytes || bytes->size() < 8 || (*bytes)[7] != 2) return std::nullopt;
        return bytes->substr(8);
    }
    // True when bytes from the editor wait to be read.
    bool HasData() {
        pollfd ready = {m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    // True when the editor closed the link within the time.
    bool ClosedWithin(int timeoutMs) {
        pollfd ready = {m_fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1) return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK) == 0;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    bool Read(std::string& into, size_t n, int timeoutMs) {
        into.clear();
        while (into.size() < n) {
            pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) != 1) return false;
            char chunk[4096];
            ssize_t got = ::recv(m_fd, chunk, std::min(sizeof chunk, n - into.size()), 0);
            if (got <= 0) return false;
            into.append(chunk, size_t(got));
        }
        return true;
    }
    int m_fd = -1;
};

}  // namespace enginetest
