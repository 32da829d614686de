// Responses to HTTP client files come from any server: whatever bytes a
// server answers with, READ must hand the program the body in records of
// its record length and then end of file, or give a Lumora error, never a
// crash, an overrun or a hang. The server is a thread of this process on a
// loopback port that answers every connection with the input.
#include "channels.h"
#include "file.h"
#include "bopen.h"
#include "httpclient.h"
#include "strfunct.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int RECORD_LENGTH = 50;

std::mutex s_lock;
std::string s_answer;
int s_port = 0;

// Answers each connection with the current input, after reading the request.
void serve(int listening) {
    for (;;) {
        int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string in;
        char block[4096];
        while (in.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) break;
            in.append(block, size_t(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            answer = s_answer;
        }
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

void startServer() {
    if (s_port) return;
    bindHttpClient();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) std::abort();
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    s_port = ntohs(a.sin_port);
    std::thread(serve, fd).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    startServer();
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_answer.assign(reinterpret_cast<const char*>(data), size);
    }
    // Closing frees the file record, as it frees OPEN's.
    auto* file = new DataFile();
    file->kind = FILETYPE_DISPLAY;
    file->httpKind = HTTP_KIND_CLIENT;
    std::string url = "http://127.0.0.1:" + std::to_string(s_port) + "/x";
    std::strncpy(file->name, url.c_str(), sizeof file->name - 1);
    uint8_t buffer[4 + RECORD_LENGTH];
    UFCB channel;
    channel.dataFile = file;
    channel.ufbuffer = buffer;
    channel.ufbufferSize = int32_t(sizeof buffer);
    channel.ufreclen = RECORD_LENGTH;
    channel.wait = 2;
    if (fileOperation(file, FOP_OPEN) != 0) std::abort();
    int e;
    int reads = 0;
    while ((e = fileOperation(&channel, FOP_READ_LINE)) == 0) {
        int32_t length = 0;
        std::memcpy(&length, buffer, 4);
        if (length < 1 || length > RECORD_LENGTH || ++reads > int(size) + 1) std::abort();
    }
    channel.ufbuffer = nullptr;
    closeDataFile(file, FCLOSE, 0, 0, 0);
    return 0;
}
