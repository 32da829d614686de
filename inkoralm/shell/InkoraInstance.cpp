#include "InkoraInstance.h"

#include "kw/kwFiles.h"
#include "shell/InkoraDDEModule.h"
#include "shell/LoggerUnit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace inkora {

namespace {

constexpr const char* SOCKET_NAME = "InkoraLMDDEServer";
constexpr char ANSWER = 'A';
// How long a second start waits for the running instance to take its files.
constexpr int ANSWER_TIMEOUT_MS = 10000;

void setTimeouts(int fd, int milliseconds) {
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool peerIsUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool sendAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool receiveAll(int fd, void* data, size_t length) {
    char* p = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = ::recv(fd, p, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// The socket file is ours: a socket owned by this user.
bool socketIsOurs(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

int PrepareHandOverFolder(std::string& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && kw::folderExists(runtime)) {
        folder = kw::includeTrailingPathDelimiter(runtime) + "inkoralm";
    } else {
        folder = kw::systemTempFolder() + "inkoralm-" + std::to_string(::geteuid());
    }
    if (int error = kw::forcePrivateFolder(folder)) return error;
    folder = kw::includeTrailingPathDelimiter(folder);
    return 0;
}

std::string HandOverSocketPath(const std::string& folder) { return kw::includeTrailingPathDelimiter(folder) + SOCKET_NAME; }

// --- lock --------------------------------------------------------------------------------

TInstanceLock::TInstanceLock(const std::string& folder) {
    std::string path = HandOverSocketPath(folder) + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TInstanceLock::~TInstanceLock() { Release(); }

void TInstanceLock::Release() {
    if (m_fd < 0) return;
    ::close(m_fd);  // closing releases the lock
    m_fd = -1;
}

// --- client ------------------------------------------------------------------------------

TInstanceClient::TInstanceClient(const std::string& folder) {
    std::string path = HandOverSocketPath(folder);
    sockaddr_un address;
    if (!socketIsOurs(path) || !fillAddress(path, address)) return;
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    setTimeouts(m_fd, ANSWER_TIMEOUT_MS);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !peerIsUser(m_fd)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TInstanceClient::~TInstanceClient() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TInstanceClient::Send(const std::vector<std::string>& macros) {
    if (m_fd < 0) return false;
    for (const std::string& macro : macros) {
        if (macro.empty() || macro.size() > MAX_MACRO_BYTES) continue;
        unsigned char header[4] = {static_cast<unsigned char>(macro.size() >> 24),
                                   static_cast<unsigned char>(macro.size() >> 16),
                                   static_cast<unsigned char>(macro.size() >> 8),
                                   static_cast<unsigned char>(macro.size())};
        if (!sendAll(m_fd, header, 4) || !sendAll(m_fd, macro.data(), macro.size())) return false;
    }
    const unsigned char end[4] = {0, 0, 0, 0};
    char answer = 0;
    return sendAll(m_fd, end, 4) && receiveAll(m_fd, &answer, 1) && answer == ANSWER;
}

bool IsOtherInstanceRunning() {
    std::string folder;
    if (PrepareHandOverFolder(folder) != 0) return false;
    TInstanceClient client(folder);
    return client.Connected();
}

void ForwardFilesToRunningInstance(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return;
    std::vector<std::string> macros;
    for (const std::string& path : CommandLineFiles(arguments)) {
        LogMessage(LOG_PROJECT, "Open File DDE: " + path);
        macros.push_back(MakeOpenMacro(path));
    }
    std::string folder;
    if (macros.empty() || PrepareHandOverFolder(folder) != 0) return;
    TInstanceClient client(folder);
    client.Send(macros);
}

// --- server ------------------------------------------------------------------------------

TInkoraDDEServer::~TInkoraDDEServer() { Stop(); }

int TInkoraDDEServer::Listen(const std::string& folder) {
    std::string path = HandOverSocketPath(folder);
    sockaddr_un address;
    if (!fillAddress(path, address)) return ENAMETOOLONG;
    struct stat info;
    // Only a private folder of the user holds the socket.
    if (::lstat(kw::excludeTrailingPathDelimiter(folder).c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return EPERM;
    if (::lstat(path.c_str(), &info) == 0) {
        // Left by an instance that died (the caller found none answering).
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return EPERM;
        ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // The folder is private already; the socket itself is made so as well.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_path = path;
    return 0;
}

void TInkoraDDEServer::Start(std::function<void(std::vector<std::string>)> deliver) {
    if (m_fd < 0 || m_thread.joinable()) return;
    if (::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_deliver = std::move(deliver);
    m_thread = std::thread([this] { Serve(); });
}

void TInkoraDDEServer::Stop() {
    if (m_thread.joinable()) {
        char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_path.c_str());
    }
}

void TInkoraDDEServer::Serve() {
    for (;;) {
        pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0) return;
        if ((waits[0].revents & POLLIN) == 0) continue;
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        HandleConnection(client);
        ::close(client);
    }
}

void TInkoraDDEServer::HandleConnection(int fd) {
    if (!peerIsUser(fd)) return;
    setTimeouts(fd, CONNECTION_TIMEOUT_MS);
    std::vector<std::string> macros;
    for (;;) {
        unsigned char header[4];
        if (!receiveAll(fd, header, 4)) return;  // a test connection, or a broken one
        size_t length = size_t(header[0]) << 24 | size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3];
        if (length == 0) break;
        if (length > MAX_MACRO_BYTES || macros.size() >= MAX_MACROS) return;
        std::string macro(length, '\0');
        if (!receiveAll(fd, macro.data(), length)) return;
        macros.push_back(std::move(macro));
    }
    if (!macros.empty() && m_deliver) m_deliver(std::move(macros));
    sendAll(fd, &ANSWER, 1);
}

}  // namespace inkora
