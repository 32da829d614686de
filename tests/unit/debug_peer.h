// A peer of the debugger link that plays the editor against a real runtime.
// It listens on a free loopback port, starts lmserver through lmsession (the
// scripted client in its process) with the first command words
// "debug connect 127.0.0.1:<port>", as the editor starts its support runtime,
// accepts the runtime's connection and speaks the block protocol: 8-byte
// header (int32 total length, int32 block type, both big-endian), then the
// body. Commands go one at a time, each answered by 103 and ended by 102.
//
// The session runs in a folder of the caller's choice (its work files);
// lmsession's standard input is a pipe the peer types into (the console's
// line input), standard output and error go to console.txt and stderr.txt
// there. Header-only: the session tests and the link benchmark share it.
#pragma once

#include "debug.h"
#include "sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace debugpeer {

// The debug channels the editor reads.
constexpr int32_t CHANNEL_EVAL = 250;
constexpr int32_t CHANNEL_STATUS = 262;

struct Block {
    int32_t type = -1;
    std::string body;
    int32_t intAt(size_t i) const {
        if (body.size() < (i + 1) * 4) return INT32_MIN;
        return int32_t(readBigEndian32(reinterpret_cast<const uint8_t*>(body.data()) + i * 4));
    }
    // The text of a DEBUGGER_FILE_DATA block (after its channel).
    std::string data() const { return body.size() > 4 ? body.substr(4) : std::string(); }
};

inline std::string bigEndian(int32_t value) {
    std::string bytes(4, '\0');
    writeBigEndian32(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(value));
    return bytes;
}

class DebugPeer {
public:
    DebugPeer() = default;
    DebugPeer(const DebugPeer&) = delete;
    DebugPeer& operator=(const DebugPeer&) = delete;
    ~DebugPeer() { stop(); }

    // Starts the session in folder and accepts its connection; an empty
    // text, or what went wrong.
    std::string start(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        fs::path lmsession = fs::read_symlink("/proc/self/exe").parent_path() / "lmsession";
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return std::string("cannot listen: ") + std::strerror(errno);
        std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return "no pipe";
        m_child = ::fork();
        if (m_child == 0) {
            ::setpgid(0, 0);
            int out = ::open((folder / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
            ::dup2(input[0], 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execl(lmsession.c_str(), "lmsession", "--", "debug", "connect", target.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        m_console = input[1];
        if (m_child < 0) return "fork failed";
        pollfd ready = {m_listener, POLLIN, 0};
        if (::poll(&ready, 1, TIMEOUT_MS) != 1) return "the runtime did not connect";
        m_link = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_link < 0) return "accept failed";
        int one = 1;
        ::setsockopt(m_link, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return std::string();
    }

    // ---- blocks -------------------------------------------------------------

    bool send(int32_t type, const std::string& body = std::string()) {
        std::string frame = bigEndian(int32_t(body.size() + 8)) + bigEndian(type) + body;
        return writeAll(frame.data(), frame.size());
    }

    // The next block; none when the runtime closed the link or nothing came
    // within the time-out. Log lines (110) are skipped.
    std::optional<Block> next(int timeoutMs = TIMEOUT_MS) {
        for (;;) {
            uint8_t header[8];
            if (!readAll(reinterpret_cast<char*>(header), 8, timeoutMs)) return std::nullopt;
            Block block;
            auto total = int32_t(readBigEndian32(header));
            block.type = int32_t(readBigEndian32(header + 4));
            if (total < 8 || total > (1 << 20)) return std::nullopt;
            block.body.resize(size_t(total - 8));
            if (!readAll(block.body.data(), block.body.size(), timeoutMs)) return std::nullopt;
            if (block.type != DEBUG_MESSAGE_LOG) return block;
        }
    }

    // The blocks up to and including the next ENTER_INPUT_MODE (or up to a
    // TERMINATE_CONNECTION, or what came before the link ended).
    std::vector<Block> untilInputMode() {
        std::vector<Block> blocks;
        while (std::optional<Block> block = next()) {
            blocks.push_back(*block);
            if (block->type == ENTER_INPUT_MODE || block->type == TERMINATE_CONNECTION) break;
        }
        return blocks;
    }

    // One command as the editor sends it: ISSUE_COMMAND, then every block up
    // to the ENTER_INPUT_MODE that ends it.
    std::vector<Block> command(const std::string& text) {
        if (!send(ISSUE_COMMAND, text)) return {};
        return untilInputMode();
    }

    // The text the command wrote to a debug channel.
    std::string commandOutput(const std::string& text, int32_t channel) {
        return channelText(command(text), channel);
    }

    static std::string channelText(const std::vector<Block>& blocks, int32_t channel) {
        std::string text;
        for (const Block& b : blocks)
            if (b.type == DEBUGGER_FILE_DATA && b.intAt(0) == channel) text += b.data();
        return text;
    }

    // ---- the console and the process -------------------------------------

    // A line typed at the console (lmsession's standard input).
    void type(const std::string& line) {
        std::string text = line + "\n";
        if (m_console >= 0 && ::write(m_console, text.data(), text.size()) < 0) closeConsole();
    }
    // The end of the typed input: the client closes, the runtime ends.
    void closeConsole() {
        if (m_console >= 0) ::close(m_console);
        m_console = -1;
    }
    void closeLink() {
        if (m_link >= 0) ::close(m_link);
        m_link = -1;
    }
    // The exit status of lmsession (lmserver's), -1 when it had to be killed.
    int wait() {
        if (m_child <= 0) return m_status;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        int status = 0;
        for (;;) {
            pid_t done = ::waitpid(m_child, &status, WNOHANG);
            if (done == m_child) break;
            if (done < 0 && errno != EINTR) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-m_child, SIGKILL);
                ::waitpid(m_child, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_child = 0;
        m_status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status;
    }
    void stop() {
        closeConsole();
        closeLink();
        if (m_listener >= 0) ::close(m_listener);
        m_listener = -1;
        wait();
    }

    static constexpr int TIMEOUT_MS = 20000;

private:
    bool writeAll(const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::send(m_link, p, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }
    bool readAll(char* p, size_t n, int timeoutMs) {
        while (n > 0) {
            pollfd ready = {m_link, POLLIN, 0};
            int r = ::poll(&ready, 1, timeoutMs);
            if (r < 0 && errno == EINTR) continue;
            if (r != 1) return false;
            ssize_t got = ::recv(m_link, p, n, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }

    int m_listener = -1;
    int m_link = -1;
    int m_console = -1;
    pid_t m_child = 0;
    int m_status = -1;
};

}  // namespace debugpeer
