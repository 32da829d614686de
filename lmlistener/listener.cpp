// The listener loop, its connection records and the session trackers (see
// listener.h).
#include "listener.h"

#include "listenerlog.h"
#include "security.h"
#include "sock.h"
#include "testhooks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

namespace {
std::list<std::unique_ptr<ActiveSocket>> s_sockets;
SelectArgs s_select;
int s_portInUse = 0;
// Wakes the wait: a stop request and the end of a security process write a
// byte into it.
int s_wakePipe[2] = {-1, -1};
volatile sig_atomic_t s_stopRequested = 0;
int64_t s_clockOffset = 0;  // seconds, tests only
std::list<SessionTracker> s_trackers;  // newest first
std::string s_executable;
ListenerLimits s_limits;
std::set<pid_t> s_securityProcesses;
ActiveSocket* s_listening = nullptr;
// While descriptors have run out, accepting pauses until this time (0: not paused).
int64_t s_acceptPausedUntil = 0;
constexpr int64_t ACCEPT_PAUSE_MS = 250;

void wakeLoop() {
    if (s_wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(s_wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void onChildEnded(int) {
    int saved = errno;
    wakeLoop();
    errno = saved;
}

void drainWakePipe() {
    char buffer[64];
    while (::read(s_wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Reaps the security processes that have ended (the loop never waits for them).
void reapChildren() {
    pid_t pid;
    while ((pid = ::waitpid(-1, nullptr, WNOHANG)) > 0) s_securityProcesses.erase(pid);
}

const char* errorText(const ActiveSocket* record) {
    return record->ssl ? record->ssl->m_errorText.c_str() : "";
}

int sendPacket(ActiveSocket* record, const SocketPacket& packet) {
    return sslWrite(record->ssl, packet.data(), packet.getLength());
}

void registerWanted(ActiveSocket* record) {
    registerSelectSocket(record->socket, record->ssl && record->ssl->m_waitForWrite ? 1 : 0);
}

// The connection has moved on: its deadline starts again.
void renewDeadline(ActiveSocket* record) { record->deadline = listenerClockMs() + LISTENER_IDLE_SECONDS * 1000; }

int environmentNumber(const char* name, int fallback, int lowest) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    long value = parseBasePrefixed(text);
    return value < lowest ? lowest : value > 1000000 ? 1000000 : int(value);
}

// Descriptors are the listener's currency under load: the soft limit is
// raised to the hard one (the children get the old one back).
rlim_t s_originalFileLimit = 0;
void raiseFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    s_originalFileLimit = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The base of the users' hand-over folders belongs to root and only root
// writes in it; users may pass through it to their own folder.
void prepareHandoverBase() {
    const std::string& base = s_limits.handoverBase;
    if (::mkdir(base.c_str(), 0711) != 0 && errno != EEXIST) {
        listenerLog(0, "The hand-over folder %s cannot be created, error %i.", base.c_str(), errno);
        return;
    }
    struct stat info{};
    if (::lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0)
        listenerLog(0, "The hand-over folder %s must be a folder of the listener's user that no one else can write.",
                    base.c_str());
}
}  // namespace

ActiveSocket::~ActiveSocket() = default;

int64_t listenerNow() { return int64_t(std::time(nullptr)) + s_clockOffset; }

int64_t listenerClockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + s_clockOffset * 1000;
}

#ifdef LM_TEST_HOOKS
void setListenerClockOffsetForTest(int64_t seconds) { s_clockOffset = seconds; }
#endif

void setListenerExecutable(const std::string& path) { s_executable = path; }
const std::string& listenerExecutable() { return s_executable; }

void loadListenerSslSettings() {
    SslSettings settings = sslSettings();
    std::string folder = s_executable;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    loadSslSettingsFromEnvironment(settings, "LM_LISTENER", folder, "lmlistener");
    // The security process runs in another folder: it gets absolute paths.
    for (std::string* file : {&settings.certificateFile, &settings.privateKeyFile, &settings.privateKeyPasswordFile,
                              &settings.dhParametersFile, &settings.passwordKeyFile}) {
        std::error_code ignored;
        if (!file->empty()) *file = std::filesystem::absolute(*file, ignored).string();
    }
    // The security process reports back to this listener and knows it by its
    // certificate.
    settings.trustFile = settings.certificateFile;
    settings.pinTrust = true;
    setSslSettings(settings);
}

void loadListenerLimits() {
    ListenerLimits limits;
    limits.maxLogons = environmentNumber("LM_LISTENER_MAX_LOGONS", limits.maxLogons, 1);
    limits.logonSeconds = environmentNumber("LM_LISTENER_LOGON_TIME", limits.logonSeconds, 1);
    limits.logonAttempts = environmentNumber("LM_LISTENER_LOGON_ATTEMPTS", limits.logonAttempts, 1);
    limits.allowRoot = environmentNumber("LM_LISTENER_ALLOW_ROOT", 0, 0) != 0;
    const char* base = std::getenv("LM_LISTENER_HANDOVER_FOLDER");
    if (base && *base) {
        std::error_code ignored;
        limits.handoverBase = std::filesystem::absolute(base, ignored).string();
    }
    s_limits = limits;
}

const ListenerLimits& listenerLimits() { return s_limits; }

int runningSecurityProcesses() { return int(s_securityProcesses.size()); }

void restoreFileLimitForChild() {
    rlimit limit{};
    if (s_originalFileLimit == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = s_originalFileLimit;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// ---- wait registry ------------------------------------------------------------

void SelectArgs::registerSocket(int socket, int direction) { m_registrations.push_back({socket, direction}); }

int SelectArgs::unregisterSocket(int socket) {
    int result = -1;
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
        if (it->socket == socket) {
            it = m_registrations.erase(it);
            result = 0;
        } else {
            ++it;
        }
    }
    // A socket closed during a pass is not handed out any more: its number
    // may already belong to a new connection.
    for (size_t i = m_position; i < m_ready.size(); ++i)
        if (m_ready[i] == socket) m_ready[i] = -1;
    return result;
}

int SelectArgs::selectReadySockets(int wakeFd, bool* woken, int timeoutMs) {
    *woken = false;
    m_ready.clear();
    m_position = 0;
    std::vector<pollfd> fds;
    fds.reserve(m_registrations.size() + 1);
    std::unordered_map<int, size_t> slot;  // socket -> its entry in fds
    for (const Registration& r : m_registrations) {
        short events = r.direction == 0 ? POLLIN : POLLOUT;
        auto [it, added] = slot.emplace(r.socket, fds.size());
        if (added)
            fds.push_back({r.socket, events, 0});
        else
            fds[it->second].events |= events;
    }
    if (wakeFd >= 0) fds.push_back({wakeFd, POLLIN, 0});
    int n;
    do n = ::poll(fds.data(), fds.size(), timeoutMs);
    while (n < 0 && errno == EINTR && !s_stopRequested);
    if (n < 0) {
        setSocketError(errno != 0 ? uint32_t(errno) : SOCKET_WAIT_FAILED);
        return -1;
    }
    if (wakeFd >= 0 && fds.back().revents != 0) *woken = true;
    for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) {
            setSocketError(EBADF);
            return -1;
        }
    }
    // Each ready socket is handed out once, in the order of its first
    // registration, which is used up; a second registration stays.
    std::vector<Registration> kept;
    kept.reserve(m_registrations.size());
    for (const Registration& r : m_registrations) {
        auto it = slot.find(r.socket);
        if (it != slot.end() && fds[it->second].revents != 0) {
            m_ready.push_back(r.socket);
            slot.erase(it);  // an error or hang-up is "ready": the next SSL call reports it
        } else {
            kept.push_back(r);
        }
    }
    m_registrations.swap(kept);
    return int(m_ready.size());
}

int SelectArgs::nextReadySocket() {
    while (m_position < m_ready.size()) {
        int socket = m_ready[m_position++];
        if (socket >= 0) return socket;
    }
    return -1;
}

int SelectArgs::findBadSocket() {
    for (const Registration& r : m_registrations) {
        if (::fcntl(r.socket, F_GETFD) < 0 && errno == EBADF) {
            int bad = r.socket;
            unregisterSocket(bad);
            return bad;
        }
    }
    return 0;
}

void registerSelectSocket(int socket, int direction) { s_select.registerSocket(socket, direction); }

// ---- records ------------------------------------------------------------------

ActiveSocket* addActiveSocket(int socket, SslSocket* ssl, int state) {
    auto record = std::make_unique<ActiveSocket>();
    record->socket = socket;
    record->ssl = ssl;
    record->state = state;
    record->lastActivity = listenerNow();
    renewDeadline(record.get());
    s_sockets.push_back(std::move(record));
    return s_sockets.back().get();
}

void removeActiveSocket(ActiveSocket* record) {
    s_select.unregisterSocket(record->socket);
    closeSocket(record->socket);
    delete record->ssl;
    record->ssl = nullptr;
    if (record->pipeRead >= 0) ::close(record->pipeRead);
    if (record->pipeWrite >= 0) ::close(record->pipeWrite);
    if (record == s_listening) s_listening = nullptr;
    for (auto it = s_sockets.begin(); it != s_sockets.end(); ++it) {
        if (it->get() == record) {
            s_sockets.erase(it);
            return;
        }
    }
}

void removeAllActiveSockets() {
    while (!s_sockets.empty()) removeActiveSocket(s_sockets.front().get());
}

const std::list<std::unique_ptr<ActiveSocket>>& activeSockets() { return s_sockets; }

ActiveSocket* findActiveSocket(int socket) {
    for (auto& r : s_sockets)
        if (r->socket == socket) return r.get();
    return nullptr;
}

ActiveSocket* findReconnectPartner(ActiveSocket* record) {
    for (auto& r : s_sockets) {
        ActiveSocket* other = r.get();
        if (other == record || !other->reconnecting || other->reconnectId != record->reconnectId) continue;
        if (other->role != record->role) return other;
        // An older connection of the same half: it is replaced by this one.
        removeActiveSocket(other);
        return nullptr;
    }
    return nullptr;
}

int hasPendingPacket(SslSocket* ssl, bool* ready) { return sslReceivePacket(ssl, ready); }

void removeIdleConnections() {
    int64_t now = listenerClockMs();
    for (auto it = s_sockets.begin(); it != s_sockets.end();) {
        ActiveSocket* record = it->get();
        ++it;
        if (record->state == LS_LISTENING || now <= record->deadline) continue;
        if (record->awaitingSlot)
            listenerLog(2, "No security process became free within %i seconds (%i running); the connection is closed.",
                        int(LISTENER_IDLE_SECONDS), runningSecurityProcesses());
        else
            listenerLog(8, "Removing inactive connection in state %i", record->state);
        removeActiveSocket(record);
    }
}

// Milliseconds until the nearest deadline (just past it), or -1 for none.
static int msUntilNearestDeadline() {
    int64_t nearest = INT64_MAX;
    for (auto& r : s_sockets)
        if (r->state != LS_LISTENING && r->deadline < nearest) nearest = r->deadline;
    if (s_acceptPausedUntil != 0 && s_acceptPausedUntil < nearest) nearest = s_acceptPausedUntil;
    if (nearest == INT64_MAX) return -1;
    int64_t wait = nearest - listenerClockMs() + 1;
    return wait < 0 ? 0 : wait > 60000 ? 60000 : int(wait);
}

// ---- state machine ------------------------------------------------------------

static void acceptConnection(ActiveSocket* record) {
    for (int i = 0; i < LISTENER_ACCEPT_BATCH; ++i) {
        int socket = ::accept4(record->socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0) {
            int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            if (error == EINTR || error == ECONNABORTED) continue;
            listenerLog(0, "Accepting connection failed error %i.", error);
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // Out of descriptors: no busy loop; the deadlines free some.
                s_acceptPausedUntil = listenerClockMs() + ACCEPT_PAUSE_MS;
                return;
            }
            break;
        }
        listenerLog(8, "accepting connection");
        setNoDelay(socket);
        setNonBlocking(socket);
        std::string error;
        if (newSslConnection(socket, SslRole::Server, &error) != 0) {
            listenerLog(0, "failed to init SSL for socket %s", error.c_str());
            ::close(socket);
            continue;
        }
        // The listener keeps many connection records; none is the process's
        // "current" one.
        SslSocket* ssl = g_sslSocket;
        g_sslSocket = nullptr;
        // A write that cannot go out at once fails: the listener never waits
        // on one peer. Its packets are a few hundred bytes on a fresh
        // connection, far below what the socket buffers.
        ssl->m_timeoutUs = 0;
        ssl->m_maxPacketLength = LISTENER_MAX_PACKET_LENGTH;
        advanceConnection(addActiveSocket(socket, ssl, LS_ACCEPTING));
    }
    registerSelectSocket(record->socket, 0);
}

// A record in state 3: TLS may already hold its next packet, which no wait
// would report; otherwise it waits. failure: the log format of a read error.
static void readPendingOrWait(ActiveSocket* record, const char* failure) {
    bool ready = false;
    if (hasPendingPacket(record->ssl, &ready) != 0) {
        listenerLog(0, failure, errorText(record));
        removeActiveSocket(record);
    } else if (ready) {
        advanceConnection(record);
    } else {
        registerWanted(record);
    }
}

static void continueAccept(ActiveSocket* record) {
    ERR_clear_error();
    int rc = SSL_accept(record->ssl->m_ssl);
    if (rc == 1) {
        record->state = LS_AWAIT_REQUEST;
        readPendingOrWait(record, "Checking for pending data after acceptfailed %s.");
        return;
    }
    if (sslErrorText(record->ssl, rc, "SSL_accept") == 0) {
        registerWanted(record);
        return;
    }
    listenerLog(0, "Accepting SSL connection failed %s.", errorText(record));
    removeActiveSocket(record);
}

static void awaitRequest(ActiveSocket* record) {
    bool ready = false;
    if (sslReceivePacket(record->ssl, &ready) != 0) {
        listenerLog(0, "Read SSL failed while awaiting request %s.", errorText(record));
        removeActiveSocket(record);
        return;
    }
    if (!ready) {
        registerWanted(record);
        return;
    }
    std::unique_ptr<SocketPacket> packet(record->ssl->m_packet);
    record->ssl->m_packet = nullptr;
    renewDeadline(record);
    dispatchListenerRequest(packet.get(), record);
}

// One shutdown step: 1 complete, 0 under way (registered), -1 failed.
static int shutdownStep(ActiveSocket* record) {
    bool done = false;
    if (sslShutdown(record->ssl, &done) != 0) return -1;
    if (done) return 1;
    registerWanted(record);
    return 0;
}

// Starts the security process of a hand-over whose TLS is shut down, and
// drops the listener's copies of the socket and the pipe.
static void launchHandOver(ActiveSocket* record) {
    pid_t pid = launchSecurityProcess(record->pipeRead, record->socket);
    if (pid > 0) s_securityProcesses.insert(pid);
    removeActiveSocket(record);  // closes both pipe ends and the listener's copy
}

static void handOver(ActiveSocket* record) {
    int step = shutdownStep(record);
    if (step == 0) return;
    if (step < 0) {
        listenerLog(0, "SSL shutdown failed before security %s.", errorText(record));
        removeActiveSocket(record);
        return;
    }
    if (runningSecurityProcesses() < s_limits.maxLogons) {
        launchHandOver(record);
        return;
    }
    // Not registered while it waits: what the client sends now is the start
    // of its handshake with the security process.
    listenerLog(2, "%i security processes are running, the most allowed; the connection waits for one to end.",
                runningSecurityProcesses());
    record->awaitingSlot = true;
    renewDeadline(record);
}

// Hand-overs that waited get the security processes that have ended, oldest
// first. When a place freed, the queue moved: those still waiting get a new
// deadline, so a connection is closed only when no security process became
// free for LISTENER_IDLE_SECONDS, not because the queue ahead of it was long.
static void startWaitingHandOvers() {
    if (runningSecurityProcesses() >= s_limits.maxLogons) return;
    for (auto it = s_sockets.begin(); it != s_sockets.end() && runningSecurityProcesses() < s_limits.maxLogons;) {
        ActiveSocket* record = it->get();
        ++it;
        if (record->awaitingSlot) launchHandOver(record);
    }
    for (auto& record : s_sockets)
        if (record->awaitingSlot) renewDeadline(record.get());
}

// The real user id of a running process, or -1.
static int64_t processUser(uint32_t processId) {
    std::ifstream status("/proc/" + std::to_string(processId) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) return std::strtoll(line.c_str() + 4, nullptr, 10);
    return -1;
}

int passSocketToRuntime(int clientSocket, uint32_t processId, const std::string& base) {
    int64_t uid = processUser(processId);
    if (uid < 0) return ESRCH;
    std::string path = handoverSocketPath(handoverFolder(base, uid_t(uid)), processId);
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel < 0) return errno;
    int error = 0;
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (::connect(channel, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
    } else if (::getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0) {
        error = errno;
    } else if (peer.pid <= 0 || uint32_t(peer.pid) != processId || int64_t(peer.uid) != uid) {
        error = ESRCH;  // not that process: the socket is not given away
    } else {
        error = sendDescriptor(channel, clientSocket, 'S');
    }
    ::close(channel);
    return error;
}

static void clientReconnect(ActiveSocket* record) {
    ActiveSocket* partner = findReconnectPartner(record);
    if (partner == nullptr) {
        removeActiveSocket(record);
        return;
    }
    int step = shutdownStep(record);
    if (step == 0) return;
    if (step < 0) {
        listenerLog(0, "SSL shutdown for client reconnect failed %s.", errorText(record));
        removeActiveSocket(partner);
        removeActiveSocket(record);
        return;
    }
    uint32_t processId = 0;
    for (int i = 0; i < 4; ++i) processId |= uint32_t(uint8_t(partner->serverProcessData[size_t(i)])) << (8 * i);
    int error = passSocketToRuntime(record->socket, processId, s_limits.handoverBase);
    if (error != 0) {
        listenerLog(0, "Reconnect WSADuplicateSocket failed %i", error);
        removeActiveSocket(partner);
        removeActiveSocket(record);
        return;
    }
    uint8_t body[RECONNECT_RECORD_LENGTH] = {};
    std::memcpy(body, partner->reconnectId.data(), LISTENER_ID_LENGTH);
    auto packet = makeListenerPacket(LISTENER_RECONNECT_SOCKET, body, sizeof body);
    if (sendPacket(partner, *packet) != 0) {
        listenerLog(0, "Sending reconnect data to server failed %s.", errorText(partner));
        removeActiveSocket(partner);
        removeActiveSocket(record);
        return;
    }
    partner->state = LS_SERVER_RECONNECT;
    renewDeadline(partner);
    advanceConnection(partner);
}

static void serverReconnect(ActiveSocket* record) {
    ActiveSocket* partner = findReconnectPartner(record);
    bool done = false;
    int rc = sslShutdown(record->ssl, &done);
    if (rc != 0) listenerLog(0, "SSL shutdown for server reconnect failed %s.", errorText(record));
    if (rc == 0 && !done) {
        registerWanted(record);
        return;
    }
    if (partner) removeActiveSocket(partner);
    removeActiveSocket(record);
}

void advanceConnection(ActiveSocket* record) {
    switch (record->state) {
        case LS_LISTENING: acceptConnection(record); break;
        case LS_ACCEPTING: continueAccept(record); break;
        case LS_AWAIT_REQUEST: awaitRequest(record); break;
        case LS_HANDOVER: handOver(record); break;
        case LS_CLIENT_RECONNECT: clientReconnect(record); break;
        case LS_SERVER_RECONNECT: serverReconnect(record); break;
        case LS_MULTISESSION: {
            int step = shutdownStep(record);
            if (step < 0) {
                listenerLog(0, "SSL shutdown failed %s.", errorText(record));
                removeActiveSocket(record);
            }
            break;
        }
        default: listenerLog(0, "No action associated with socket."); break;
    }
}

static void findApplicationRequest(SocketPacket* packet, ActiveSocket* record) {
    // The file is read again so that edits apply to the next client.
    if (readListenerConfig(listenerConfigPath().c_str()) != 0) std::_Exit(255);
    FindApplicationRequest request;
    int labelLength = 0;
    std::string message;
    const ApplicationEntry* entry = nullptr;
    if (parseFindApplication(*packet, &request, &labelLength) != 0) {
        findApplication(nullptr, labelLength, &message);
    } else {
        record->clientLevel = request.clientLevel;
        record->clientSessionId = request.sessionId;
        entry = findApplication(request.label.data(), int(request.label.size()), &message);
    }
    auto reply = buildFindApplicationReply(entry != nullptr, message);
    if (sendPacket(record, *reply) != 0) {
        listenerLog(0, "Sending to SSL socket failed while responding to a find label request %s.",
                    errorText(record));
        removeActiveSocket(record);
        return;
    }
    if (entry == nullptr) {
        removeActiveSocket(record);
        return;
    }
    startSecurityProcess(record, *entry);
}

static void reconnectRequest(SocketPacket* packet, ActiveSocket* record) {
    int type = packet->getMessageId();
    if (packet->bodyLength() < LISTENER_ID_LENGTH || (type == LISTENER_SERVER_RECONNECT && packet->bodyLength() < 20)) {
        listenerLog(0, "Unknown message id %i", type);
        return;
    }
    record->reconnecting = true;
    std::memcpy(record->reconnectId.data(), packet->body(), LISTENER_ID_LENGTH);
    if (type == LISTENER_SERVER_RECONNECT) {
        record->role = 1;  // the body holds at least the 4-byte process id (checked above)
        record->serverProcessData.assign(reinterpret_cast<const char*>(packet->body()) + LISTENER_ID_LENGTH,
                                         size_t(packet->bodyLength() - LISTENER_ID_LENGTH));
    } else {
        record->role = 0;
    }
    listenerLog(6, "Reconnect request from the %s.", type == LISTENER_SERVER_RECONNECT ? "lmserver" : "client");
    auto ack = makeListenerPacket(type == LISTENER_SERVER_RECONNECT ? LISTENER_SERVER_RECONNECT_ACK
                                                                    : LISTENER_CLIENT_RECONNECT_ACK);
    if (sendPacket(record, *ack) != 0) {
        listenerLog(0, "Failed sending reconnect attempt acknowledgement %s.", errorText(record));
        removeActiveSocket(record);
        return;
    }
    ActiveSocket* partner = findReconnectPartner(record);
    if (partner) {
        ActiveSocket* client = record->role == 0 ? record : partner;
        auto match = makeListenerPacket(LISTENER_RECONNECT_MATCH);
        if (sendPacket(client, *match) != 0) {
            listenerLog(0, "Failed sending reconnect match found acknowledgement %s.", errorText(client));
            removeActiveSocket(client);
            return;
        }
        listenerLog(6, "Reconnecting the client with its lmserver.");
        client->state = LS_CLIENT_RECONNECT;
        renewDeadline(client);
        advanceConnection(client);
        return;
    }
    readPendingOrWait(record, "Failed checking for pending data on reconnect request %s.");
}

void dispatchListenerRequest(SocketPacket* packet, ActiveSocket* record) {
    int type = packet->getMessageId();
    switch (type) {
        case LISTENER_FIND_APPLICATION: findApplicationRequest(packet, record); break;
        case LISTENER_CLIENT_RECONNECT:
        case LISTENER_SERVER_RECONNECT: reconnectRequest(packet, record); break;
        case LISTENER_CLOSE: removeActiveSocket(record); break;
        case LISTENER_MULTISESSION_DATA: {
            listenerLog(8, "Listener is processing multisession information.");
            MultisessionData data;
            if (parseMultisessionData(*packet, &data) == 0) {
                storeMultisessionData(data);
                OPENSSL_cleanse(data.password.data(), data.password.size());
            } else {
                listenerLog(0, "Unknown message id %i", type);  // malformed: treated as unknown
            }
            record->state = LS_MULTISESSION;
            advanceConnection(record);
            break;
        }
        case LISTENER_LOGOFF: {
            ListenerId id;
            if (parseIdPacket(*packet, &id) == 0)
                logOffSession(id);
            else
                listenerLog(0, "Bad logoff packet length");
            break;
        }
        default: listenerLog(0, "Unknown message id %i", type); break;
    }
    // Zero the body: it may have carried credentials.
    if (packet->bodyLength() > 0) OPENSSL_cleanse(packet->body(), size_t(packet->bodyLength()));
}

// ---- loop ---------------------------------------------------------------------

void requestListenerStop() {
    s_stopRequested = 1;
    wakeLoop();
}

int listenerPortInUse() { return s_portInUse; }

void listenerLoop() {
    int port = configuredPort();
    if (StartSockets() != 0) {
        listenerLog(0, "Starting Sockets failed %i", errno);
        return;
    }
    std::string error;
    if (createServerSslContext(&error) != 0) {
        listenerLog(0, "initializing SSL_CTX %s", error.c_str());
        return;
    }
    // The listening socket is close-on-exec from the start: no child
    // process ever receives it.
    int listenSocket = bindListeningSocket(port, htonl(INADDR_ANY));
    if (listenSocket < 0) {
        listenerLog(0, "bind to socket failed errno %i", int(getSocketError()));
        return;
    }
    s_portInUse = localPort(listenSocket);
    if (::pipe2(s_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        listenerLog(0, "Waiting for socket failed %i", errno);
        ::close(listenSocket);
        return;
    }
    raiseFileLimit();
    prepareHandoverBase();
    struct sigaction childEnded = {}, previousChild = {};
    childEnded.sa_handler = onChildEnded;
    childEnded.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&childEnded.sa_mask);
    ::sigaction(SIGCHLD, &childEnded, &previousChild);
    if (s_stopRequested) requestListenerStop();
    registerSelectSocket(listenSocket, 0);
    s_listening = addActiveSocket(listenSocket, nullptr, LS_LISTENING);
    for (;;) {
        bool woken = false;
        int count = s_select.selectReadySockets(s_wakePipe[0], &woken, msUntilNearestDeadline());
        // The pipe is drained before the stop flag is read: a stop signal that
        // comes between the two has set the flag before writing its byte, so
        // draining that byte cannot lose the stop.
        if (woken) drainWakePipe();
        if (s_stopRequested) break;
        if (count < 0) {
            if (getSocketError() == EBADF) {
                int bad = s_select.findBadSocket();
                ActiveSocket* record = findActiveSocket(bad);
                if (record)
                    listenerLog(0, "Bad socket found in state %i", record->state);
                else
                    listenerLog(0, "Bad socket found");
                continue;
            }
            listenerLog(0, "Waiting for socket failed %i", int(getSocketError()));
            break;
        }
        for (int i = 0; i < count; ++i) {
            int socket = s_select.nextReadySocket();
            if (socket < 0) break;  // the rest were closed during this pass
            ActiveSocket* record = findActiveSocket(socket);
            if (record == nullptr) {
                listenerLog(0, "No socket information associated with socket.");
                continue;
            }
            record->lastActivity = listenerNow();
            advanceConnection(record);
        }
        reapChildren();
        startWaitingHandOvers();
        removeIdleConnections();
        if (s_acceptPausedUntil != 0 && listenerClockMs() >= s_acceptPausedUntil && s_listening) {
            s_acceptPausedUntil = 0;
            registerSelectSocket(s_listening->socket, 0);
        }
    }
    ::sigaction(SIGCHLD, &previousChild, nullptr);
    removeAllActiveSockets();
    ::close(s_wakePipe[0]);
    ::close(s_wakePipe[1]);
    s_wakePipe[0] = s_wakePipe[1] = -1;
    s_stopRequested = 0;
    s_portInUse = 0;
    s_acceptPausedUntil = 0;
}

// ---- session trackers ---------------------------------------------------------

static std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr a{address};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

int getPeerAddress(int socket, uint32_t* address) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET) {
        setSocketError(errno != 0 ? uint32_t(errno) : uint32_t(EAFNOSUPPORT));
        return -1;
    }
    *address = sa.sin_addr.s_addr;
    return 0;
}

SessionTracker* findSessionTracker(const ListenerId& sessionId) {
    for (SessionTracker& t : s_trackers)
        if (t.sessionId == sessionId) return &t;
    return nullptr;
}

SessionTracker* findPriorSession(const ListenerId& sessionId, uint32_t address) {
    listenerLog(8, "Searching for prior session at %s.", dotted(address).c_str());
    SessionTracker* tracker = findSessionTracker(sessionId);
    if (tracker == nullptr) {
        listenerLog(8, "Did not find a prior session at %s.", dotted(address).c_str());
        return nullptr;
    }
    if (tracker->clientAddress != address) {
        listenerLog(8, "A session was found with the given session id, but a different IP address.");
        return nullptr;
    }
    listenerLog(8, "Found matching session.");
    return tracker;
}

SessionTracker* getSessionTracker(const ListenerId& sessionId, uint32_t address) {
    if (SessionTracker* prior = findPriorSession(sessionId, address)) return prior;
    listenerLog(8, "Creating session tracker for %s.", dotted(address).c_str());
    SessionTracker tracker;
    tracker.clientAddress = address;
    tracker.sessionId = sessionId;
    listenerAssert(RAND_bytes(tracker.key.data(), LISTENER_ID_LENGTH) == 1);
    s_trackers.push_front(std::move(tracker));
    return &s_trackers.front();
}

static void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

void storeMultisessionData(const MultisessionData& data) {
    for (SessionTracker& t : s_trackers) {
        if (t.key != data.key) continue;
        listenerLog(8, "Listener found matching multissesion key setting multisession data.");
        t.sessionId = data.sessionId;
        wipe(t.password);
        t.userName = data.userName;
        t.password = data.password;
        t.hasUser = t.hasPassword = true;
        return;
    }
    listenerLog(8, "Listener failed to find matching multissesion key.");
}

void logOffSession(const ListenerId& sessionId) {
    for (auto it = s_trackers.begin(); it != s_trackers.end(); ++it) {
        if (it->sessionId != sessionId) continue;
        wipe(it->password);
        s_trackers.erase(it);
        listenerLog(8, "Logged off session has been removed.");
        return;
    }
    listenerLog(8, "Session has not been found to log off.");
}

void freeAllSessionTrackers() {
    for (SessionTracker& t : s_trackers) wipe(t.password);
    s_trackers.clear();
}

size_t sessionTrackerCount() { return s_trackers.size(); }
