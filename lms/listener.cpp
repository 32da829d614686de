// The listener loop, its connection records and the session trackers (see
// listener.h).
#include "listener.h"

#include "listenerlog.h"
#include "security.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::list<std::unique_ptr<ActiveSocket>> s_sockets;
SelectArgs s_select;
int s_portInUse = 0;
int s_stopPipe[2] = {-1, -1};
volatile sig_atomic_t s_stopRequested = 0;
int64_t s_clockOffset = 0;
std::list<SessionTracker> s_trackers;  // newest first
std::string s_executable;

void setSocketOptions(int socket) {
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0) ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

// Reaps the security processes that have ended (the loop never waits for them).
void reapChildren() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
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
}  // namespace

ActiveSocket::~ActiveSocket() = default;

int64_t listenerNow() { return int64_t(std::time(nullptr)) + s_clockOffset; }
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
    auto pick = [&](std::string& target, const char* variable, const char* fileName) {
        const char* value = std::getenv(variable);
        if (value && *value)
            target = value;
        else if (fileName && target.empty())
            target = folder + fileName;
    };
    pick(settings.certificateFile, "LM_LISTENER_CERTIFICATE", "lmlistener-cert.pem");
    pick(settings.privateKeyFile, "LM_LISTENER_PRIVATE_KEY", "lmlistener-key.pem");
    pick(settings.privateKeyPasswordFile, "LM_LISTENER_KEY_PASSWORD_FILE", nullptr);
    pick(settings.dhParametersFile, "LM_LISTENER_DH_PARAMETERS", nullptr);
    pick(settings.passwordKeyFile, "LM_PASSWORD_KEY", nullptr);
    // The security process checks the listener it reports back to against
    // the listener's own certificate.
    if (settings.trustFile.empty()) settings.trustFile = settings.certificateFile;
    setSslSettings(settings);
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
    return result;
}

static bool contains(const std::vector<int>& set, int socket) {
    for (int s : set)
        if (s == socket) return true;
    return false;
}

int SelectArgs::selectReadySockets(int wakeFd, bool* woken) {
    *woken = false;
    std::vector<pollfd> fds;
    std::vector<int> readSet, writeSet;
    for (const Registration& r : m_registrations) {
        std::vector<int>& set = r.direction == 0 ? readSet : writeSet;
        // A socket beyond the set limit stays registered for a later wait.
        if (contains(set, r.socket) || set.size() >= size_t(SELECT_SET_LIMIT)) continue;
        set.push_back(r.socket);
        fds.push_back({r.socket, short(r.direction == 0 ? POLLIN : POLLOUT), 0});
    }
    if (wakeFd >= 0) fds.push_back({wakeFd, POLLIN, 0});
    int n;
    do n = ::poll(fds.data(), fds.size(), -1);
    while (n < 0 && errno == EINTR && !s_stopRequested);
    if (n < 0) {
        setSocketError(errno != 0 ? uint32_t(errno) : SOCKET_WAIT_FAILED);
        return -1;
    }
    m_readSet.clear();
    m_writeSet.clear();
    int ready = 0;
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == wakeFd && wakeFd >= 0) {
            *woken = true;
            continue;
        }
        if (p.revents & POLLNVAL) {
            setSocketError(EBADF);
            return -1;
        }
        // An error or hang-up is "ready": the next SSL call reports it.
        (p.events == POLLIN ? m_readSet : m_writeSet).push_back(p.fd);
        ++ready;
    }
    m_position = 0;
    if (ready == 0 && !*woken) {
        setSocketError(SOCKET_TIMED_OUT);
        return -1;
    }
    return ready;
}

int SelectArgs::nextReadySocket() {
    for (size_t i = m_position; i < m_registrations.size(); ++i) {
        Registration r = m_registrations[i];
        std::vector<int>& set = r.direction == 0 ? m_readSet : m_writeSet;
        for (auto it = set.begin(); it != set.end(); ++it) {
            if (*it != r.socket) continue;
            set.erase(it);  // a socket registered twice is handed out once
            m_registrations.erase(m_registrations.begin() + long(i));
            m_position = i;
            return r.socket;
        }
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
    s_sockets.push_back(std::move(record));
    return s_sockets.back().get();
}

void removeActiveSocket(ActiveSocket* record) {
    s_select.unregisterSocket(record->socket);
    if (record->ssl) {
        closeSocket(record->socket);
        delete record->ssl;
        record->ssl = nullptr;
    } else {
        closeSocket(record->socket);
    }
    if (record->pipeRead >= 0) ::close(record->pipeRead);
    if (record->pipeWrite >= 0) ::close(record->pipeWrite);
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

int hasPendingPacket(SslSocket* ssl, bool* ready) {
    *ready = ssl->m_packet != nullptr;
    if (*ready) return 0;
    if (SSL_has_pending(ssl->m_ssl)) return sslReadPacket(ready, ssl);
    return 0;
}

void removeIdleConnections() {
    int64_t now = listenerNow();
    for (auto it = s_sockets.begin(); it != s_sockets.end();) {
        ActiveSocket* record = it->get();
        ++it;
        if (record->state != LS_LISTENING && now - record->lastActivity > LISTENER_IDLE_SECONDS) {
            listenerLog(8, "Removing inactive connection in state %i", record->state);
            removeActiveSocket(record);
        }
    }
}

// ---- state machine ------------------------------------------------------------

static void acceptConnection(ActiveSocket* record) {
    registerSelectSocket(record->socket, 0);
    listenerLog(8, "accepting connection");
    int socket = ::accept4(record->socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
        listenerLog(0, "Accepting connection failed error %i.", errno);
        return;
    }
    setSocketOptions(socket);
    std::string error;
    if (newSslConnection(socket, SslRole::Server, &error) != 0) {
        listenerLog(0, "failed to init SSL for socket %s", error.c_str());
        ::close(socket);
        return;
    }
    // The listener keeps many connection records; none is the process's
    // "current" one.
    SslSocket* ssl = g_sslSocket;
    g_sslSocket = nullptr;
    ssl->m_timeoutUs = LISTENER_SSL_TIMEOUT_US;
    advanceConnection(addActiveSocket(socket, ssl, LS_ACCEPTING));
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
    if (sslReadPacket(&ready, record->ssl) != 0) {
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

static void handOver(ActiveSocket* record) {
    int step = shutdownStep(record);
    if (step == 0) return;
    if (step < 0)
        listenerLog(0, "SSL shutdown failed before security %s.", errorText(record));
    else
        launchSecurityProcess(record->pipeRead);
    removeActiveSocket(record);  // closes both pipe ends and the listener's copy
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
    int error = passSocketToRuntime(record->socket, processId);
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
    advanceConnection(partner);
}

std::string reconnectSocketName(uint32_t processId) { return "lmserver-reconnect-" + std::to_string(processId); }

int passSocketToRuntime(int clientSocket, uint32_t processId) {
    int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel < 0) return errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = reconnectSocketName(processId);
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading zero byte
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int error = 0;
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (::connect(channel, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        error = errno;
    } else if (::getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0) {
        error = errno;
    } else if (peer.pid <= 0 || uint32_t(peer.pid) != processId) {
        error = ESRCH;  // someone else holds the name: the socket is not given away
    } else {
        char byte = 'S';
        iovec data = {&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &clientSocket, sizeof(int));
        ssize_t sent;
        do sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent != 1) error = sent < 0 ? errno : EIO;
    }
    ::close(channel);
    return error;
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
        client->state = LS_CLIENT_RECONNECT;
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
    if (s_stopPipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(s_stopPipe[1], &byte, 1);
        (void)ignored;
    }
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
    if (::pipe2(s_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        listenerLog(0, "Waiting for socket failed %i", errno);
        ::close(listenSocket);
        return;
    }
    if (s_stopRequested) requestListenerStop();
    registerSelectSocket(listenSocket, 0);
    addActiveSocket(listenSocket, nullptr, LS_LISTENING);
    for (;;) {
        bool woken = false;
        int count = s_select.selectReadySockets(s_stopPipe[0], &woken);
        if (woken || s_stopRequested) break;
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
            if (socket < 0) {
                listenerLog(2, "problem getting ready socket count");
                continue;
            }
            ActiveSocket* record = findActiveSocket(socket);
            if (record == nullptr) {
                listenerLog(0, "No socket information associated with socket.");
                continue;
            }
            record->lastActivity = listenerNow();
            advanceConnection(record);
        }
        removeIdleConnections();
        reapChildren();
    }
    removeAllActiveSockets();
    ::close(s_stopPipe[0]);
    ::close(s_stopPipe[1]);
    s_stopPipe[0] = s_stopPipe[1] = -1;
    s_stopRequested = 0;
    s_portInUse = 0;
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
