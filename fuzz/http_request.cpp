// Requests that reach an HTTP server file come from any peer: whatever bytes
// a connection sends, the request the program READs (its content in
// records) and the details FILE$ gives (URL, authentication, cookie,
// header) must be handed over whole or not at all, and answering it must
// work, never a crash, an overrun or a hang. The server runs in this
// process on a loopback port of its choice, as it runs in the runtime.
#include "channels.h"
#include "file.h"
#include "httpserver.h"
#include "settings.h"
#include "strfunct.h"
#include "testhooks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int RECORD_LENGTH = 64;

struct ServerChannel {
    DataFile file;
    UFCB channel;
    ServerChannel() {
        file.kind = FILETYPE_DISPLAY;
        file.httpKind = HTTP_KIND_SERVER;
        channel.dataFile = &file;
        channel.uftype = FILETYPE_DISPLAY;
        channel.ioMode = IOMODE_OUTIN;
        channel.ufreclen = RECORD_LENGTH;
        channel.ufbufferSize = 4 + RECORD_LENGTH;
        channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, size_t(channel.ufbufferSize)));
        channel.wait = 1;
    }
};

ServerChannel* server() {
    static ServerChannel* s = nullptr;
    if (s) return s;
    bindHttpServer();
    g_httpSettings = HttpSettings{};
    g_httpSettings.httpPort = 0;  // any free port
    s = new ServerChannel;
    if (fileOperation(&s->file, FOP_OPEN) != 0) std::abort();
    for (int i = 0; i < 500 && httpServerPortForTest(false) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (httpServerPortForTest(false) == 0) std::abort();
    return s;
}

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    ServerChannel* s = server();
    int fd = connectTo(httpServerPortForTest(false));
    if (size) ::send(fd, data, size, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // A request the kit could parse is queued for the program within a short
    // time; others are answered or dropped by the kit alone.
    for (int i = 0; i < 50 && httpRequestQueueLengthForTest() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (httpRequestQueueLengthForTest() > 0) {
        int e;
        while ((e = fileOperation(&s->channel, FOP_READ_LINE)) == 0) {
            int32_t length = 0;
            std::memcpy(&length, s->channel.ufbuffer, 4);
            if (length < 0 || length > RECORD_LENGTH) std::abort();
        }
        std::string text;
        for (int item : {0, 1, 2, 3}) g_httpChannelHooks.requestItem(&s->channel, item, text);
        int32_t length = 2;
        std::memcpy(s->channel.ufbuffer, &length, 4);
        std::memcpy(s->channel.ufbuffer + 4, "OK", 2);
        fileOperation(&s->channel, FOP_WRITE_TEXT);
        finishHttpRequest(&s->file);
    }
    ::close(fd);
    return 0;
}
