// HTTP server and client files in whole sessions: a program's LINPUT and
// PRINT statements on the real display channel, the real runtime and HTTP
// stacks, and a peer in the test on a loopback port chosen at run time. The
// channel's buffer holds what LINPUT read; what PRINT sends after it must be
// the printed line alone.
#include "lm_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using lm_session::Folder;
using namespace std::chrono_literals;

int loopbackSocket(int port, bool listening) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = listening ? ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a)
                       : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    if (listening) ::listen(fd, 8);
    timeval limit{30, 0};  // a silent peer fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

int portOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A port that was free a moment ago (for the runtime's own listener).
int freePort() {
    int fd = loopbackSocket(0, true);
    int port = portOf(fd);
    ::close(fd);
    return port;
}

// Reads one HTTP message (head and a Content-Length body, or to the end).
std::string readMessage(int fd) {
    std::string in;
    char block[4096];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) return in;
        in.append(block, size_t(n));
    }
    std::string lower = in.substr(0, headEnd);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("content-length:");
    size_t length = at == std::string::npos ? std::string::npos : std::stoul(lower.substr(at + 15));
    while (length == std::string::npos || in.size() < headEnd + 4 + length) {
        ssize_t n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        in.append(block, size_t(n));
    }
    return in;
}

std::string bodyOf(const std::string& message) {
    size_t at = message.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : message.substr(at + 4);
}

// POSTs body to the runtime's server, trying until it listens.
std::string post(int port, const std::string& body) {
    int fd = -1;
    for (int tries = 0; tries < 300 && fd < 0; ++tries) {
        fd = loopbackSocket(port, false);
        if (fd < 0) std::this_thread::sleep_for(20ms);
    }
    if (fd < 0) return "no server";
    std::string request = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply = readMessage(fd);
    ::close(fd);
    return reply;
}

TEST(HttpSessions, ServerAnswersWithThePrintedLineAloneAfterLinput) {
    Folder folder;
    int port = freePort();
    folder.write("lmconfig.sys", "HTTP " + std::to_string(port) + "\n");
    lm_session::Session session(folder.path,
                                "10 OPEN #1: \"NAME=SRV,HTTP=SERVER\", DISPLAY, OUTIN\n"
                                "20 FOR R=1 TO 2\n"
                                "30 LINPUT #1: A$\n"
                                "40 PRINT #1: \"OK \";A$\n"
                                "50 NEXT R\n"
                                "60 CLOSE #1:\n"
                                "RUN\n"
                                "SYSTEM 0\n");
    EXPECT_EQ(bodyOf(post(port, "one\r\n")), "OK one\r\n");
    EXPECT_EQ(bodyOf(post(port, "second request\r\n")), "OK second request\r\n");
    lm_session::Outcome outcome = session.wait();
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.console << outcome.errors;
}

// A server in the test that answers each request with the next reply and
// keeps the bodies it was sent.
class ReplyingServer {
  public:
    explicit ReplyingServer(std::vector<std::string> replies) : m_replies(std::move(replies)) {
        m_listen = loopbackSocket(0, true);
        m_port = portOf(m_listen);
        m_thread = std::thread([this] { serve(); });
    }
    ~ReplyingServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_bodies;
    }

  private:
    void serve() {
        for (size_t next = 0; !m_stop;) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string body = bodyOf(readMessage(fd));
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_bodies.push_back(body);
            }
            std::string reply = next < m_replies.size() ? m_replies[next++] : std::string();
            std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                                   "\r\nConnection: close\r\n\r\n" + reply;
            ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }
    std::vector<std::string> m_replies;
    int m_listen = -1, m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_bodies;
};

TEST(HttpSessions, ClientPostsThePrintedLinesAloneAfterLinput) {
    Folder folder;
    ReplyingServer server({"first reply\r\n", "second reply\r\n"});
    lm_session::Outcome outcome = lm_session::run(folder.path,
                                                  "10 OPEN #1: \"NAME=" + server.url() +
                                                      ",HTTP=CLIENT\", DISPLAY, OUTIN\n"
                                                      "20 PRINT #1: \"0123456789ABCDEFGHIJ\"\n"
                                                      "30 LINPUT #1: A$\n"
                                                      "40 PRINT \"GOT \";A$\n"
                                                      "50 PRINT #1: \"second\"\n"
                                                      "60 LINPUT #1: B$\n"
                                                      "70 PRINT \"GOT \";B$\n"
                                                      "80 CLOSE #1:\n"
                                                      "RUN\n"
                                                      "SYSTEM 0\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(server.bodies(), (std::vector<std::string>{"0123456789ABCDEFGHIJ\r\n", "second\r\n"}));
    EXPECT_NE(outcome.console.find("GOT first reply"), std::string::npos) << outcome.console;
    EXPECT_NE(outcome.console.find("GOT second reply"), std::string::npos) << outcome.console;
}

}  // namespace
