// Blocks from the editor: any bytes on the debugger socket must be answered,
// queued or refused by closing the link, never a crash, an overrun or a hang.
//
// Input: the bytes the editor sends; its end then stops writing.
#include "debug.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads whatever the runtime answered, so that its sends never wait.
void drain(int socket) {
    char buffer[4096];
    while (::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    static const bool bound = [] {
        bindDebugLink();
        return true;
    }();
    (void)bound;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    configureDebuggerSocket(pair[0]);
    // The runtime waits for input, so that commands are queued.
    sendEnterInputMode(0, 0);
    drain(pair[1]);
    if (size > 0 && ::send(pair[1], data, size, MSG_NOSIGNAL) != ssize_t(size)) {
        closeDebugger(false);
        ::close(pair[1]);
        return 0;
    }
    ::shutdown(pair[1], SHUT_WR);
    for (int i = 0; i < 10000 && debuggerConnected(); ++i) {
        pollDebugSocket();
        drain(pair[1]);
    }
    closeDebugger(false);
    std::string line;
    takeDebuggerCommand(line);
    takeDebuggerKey();
    ::close(pair[1]);
    return 0;
}
