// The security process and the listener's hand-over to it (see security.h).
#include "security.h"

#include "listener.h"
#include "listenerlog.h"
#include "lmssl.h"
#include "sock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// ---- state of a security process -------------------------------------------
std::string s_pendingFailure;  // the text of the last failed logon
bool s_logonStarted = false;
bool s_hasAcceptedPassword = false;
std::string s_acceptedUser;
std::string s_acceptedPassword;  // encrypted
std::string s_checkedUser;       // the user PAM accepted in the last check
pam_handle_t* s_pam = nullptr;
int s_listenerPort = 0;

void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

void appendLength(std::string* out, int32_t length) {
    for (int i = 0; i < 4; ++i) out->push_back(char(uint32_t(length) >> (8 * i)));
}
void writeItem(std::string* out, const void* bytes, int32_t length) {
    appendLength(out, length);
    out->append(static_cast<const char*>(bytes), size_t(length));
}
void writePipeString(std::string* out, const std::optional<std::string>& text) {
    if (!text) appendLength(out, -1);
    else writeItem(out, text->c_str(), int32_t(text->size() + 1));
}
void writePipeBytes(std::string* out, const std::optional<std::string>& bytes) {
    if (!bytes) appendLength(out, -1);
    else writeItem(out, bytes->data(), int32_t(bytes->size()));
}
void writePipeValue(std::string* out, int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    writeItem(out, bytes, 4);
}

// The reader of the start-up record: a 1000-byte buffer refilled from the pipe.
class PipeReader {
public:
    explicit PipeReader(int fd) : m_fd(fd) {}
    // 0 with *present and the bytes, or -1 after logging the failure.
    int readItem(bool* present, std::string* bytes) {
        if (fill(4) != 0) {
            listenerLog(0, "Failed reading piped parameter.");
            return -1;
        }
        int32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= int32_t(uint32_t(m_buffer[i]) << (8 * i));
        *present = length != -1;
        if (length == -1) {
            consume(4);
            return 0;
        }
        if (length < 0 || length > SECURITY_PIPE_BUFFER - 4) {
            listenerLog(0, "Piped argument exceeds pipe buffer length.");
            return -1;
        }
        if (fill(size_t(length) + 4) != 0) {
            listenerLog(0, "Half a string was passed through a pipe.  Somehow the other half was lost.");
            return -1;
        }
        bytes->assign(reinterpret_cast<const char*>(m_buffer + 4), size_t(length));
        consume(size_t(length) + 4);
        return 0;
    }
    ~PipeReader() { OPENSSL_cleanse(m_buffer, sizeof m_buffer); }

private:
    int fill(size_t needed) {
        while (m_used < needed) {
            ssize_t n = ::read(m_fd, m_buffer + m_used, sizeof m_buffer - m_used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) listenerLog(2, "Reading from pipe failed %i.", errno);
            if (n <= 0) return -1;
            m_used += size_t(n);
        }
        return 0;
    }
    void consume(size_t n) {
        std::memmove(m_buffer, m_buffer + n, m_used - n);
        m_used -= n;
    }
    int m_fd;
    uint8_t m_buffer[SECURITY_PIPE_BUFFER];
    size_t m_used = 0;
};

int readText(PipeReader& reader, std::optional<std::string>* out) {
    bool present = false;
    std::string bytes;
    if (reader.readItem(&present, &bytes) != 0) return -1;
    if (!present) {
        out->reset();
        return 0;
    }
    if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    *out = bytes;
    return 0;
}
int readBytes(PipeReader& reader, std::optional<std::string>* out) {
    bool present = false;
    std::string bytes;
    if (reader.readItem(&present, &bytes) != 0) return -1;
    if (present) *out = bytes;
    else out->reset();
    return 0;
}
int readValue(PipeReader& reader, int* out) {
    bool present = false;
    std::string bytes;
    if (reader.readItem(&present, &bytes) != 0) return -1;
    if (!present || bytes.size() != 4) {
        listenerLog(0, "Failed reading piped parameter.");
        return -1;
    }
    *out = 0;
    for (int i = 0; i < 4; ++i) *out |= int(uint32_t(uint8_t(bytes[size_t(i)])) << (8 * i));
    return 0;
}
}  // namespace

// ---- start-up record ----------------------------------------------------------

std::string encodeStartupRecord(const StartupRecord& r) {
    std::string out;
    writePipeString(&out, r.logFile);
    writePipeString(&out, r.logLevel);
    writePipeValue(&out, r.socket);
    writePipeValue(&out, r.multisessionFlag);
    writePipeValue(&out, r.clientLevel);
    writePipeValue(&out, r.forwardFlag);
    writePipeValue(&out, r.port);
    writePipeString(&out, r.caption);
    writePipeString(&out, r.command);
    writePipeString(&out, r.startDir);
    writePipeString(&out, r.stderrFile);
    writePipeString(&out, r.anonymous);
    writePipeBytes(&out, r.trackerUser);
    writePipeBytes(&out, r.trackerPassword);
    std::optional<std::string> key;
    if (r.multisessionKey) key = std::string(reinterpret_cast<const char*>(r.multisessionKey->data()), 16);
    writePipeBytes(&out, key);
    return out;
}

int readStartupRecord(int fd, StartupRecord* r) {
    PipeReader reader(fd);
    std::optional<std::string> text, key;
    if (readText(reader, &r->logFile) != 0) return -1;
    if (readText(reader, &text) != 0) return -1;
    r->logLevel = text.value_or("0");
    if (readValue(reader, &r->socket) != 0 || readValue(reader, &r->multisessionFlag) != 0 ||
        readValue(reader, &r->clientLevel) != 0 || readValue(reader, &r->forwardFlag) != 0 ||
        readValue(reader, &r->port) != 0)
        return -1;
    if (readText(reader, &r->caption) != 0) return -1;
    if (readText(reader, &text) != 0) return -1;
    r->command = text.value_or("");
    if (readText(reader, &text) != 0) return -1;
    r->startDir = text.value_or("");
    if (readText(reader, &r->stderrFile) != 0 || readText(reader, &r->anonymous) != 0 ||
        readBytes(reader, &r->trackerUser) != 0 || readBytes(reader, &r->trackerPassword) != 0 ||
        readBytes(reader, &key) != 0)
        return -1;
    if (key) {
        if (key->size() != 16) {
            listenerLog(0, "Failed reading piped parameter.");
            return -1;
        }
        ListenerId id;
        std::memcpy(id.data(), key->data(), 16);
        r->multisessionKey = id;
    }
    return 0;
}

int createPipePair(int* readEnd, int* writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    *readEnd = fds[0];
    *writeEnd = fds[1];
    return 0;
}

void startSecurityProcess(ActiveSocket* record, const ApplicationEntry& entry) {
    StartupRecord r;
    r.command = applicationCommand(entry);
    std::string anonymousName = "Not allowed.";
    if (entry.anonymous) anonymousName = entry.anonymous->substr(0, entry.anonymous->find('@'));
    listenerLog(6, "Starting security for %s, with startdir %s, anonymous=%s", r.command.c_str(),
                entry.startDir.c_str(), anonymousName.c_str());
    uint32_t address = 0;
    bool haveAddress = getPeerAddress(record->socket, &address) == 0;
    if (!haveAddress) listenerLog(2, "Could not determine client IP address.");
    SessionTracker* tracker = nullptr;
    if (entry.multisession && haveAddress) {
        r.multisessionFlag = 1;
        tracker = getSessionTracker(record->clientSessionId, address);
    }
    int readEnd = -1, writeEnd = -1;
    if (createPipePair(&readEnd, &writeEnd) != 0) {
        listenerLog(0, "Creating pipes failed %i.", errno);
        listenerLog(0, "Creating pipe pair failed.");
        removeActiveSocket(record);
        return;
    }
    listenerLog(8, "Pipes created successfully.");
    const char* logFile = listenerLogFile();
    if (logFile) r.logFile = std::string(logFile);
    r.logLevel = std::to_string(listenerLogLevel());
    r.socket = record->socket;
    r.clientLevel = record->clientLevel;
    r.forwardFlag = entry.forwardPasswordToDb ? 1 : 0;
    r.port = listenerPortInUse();
    r.caption = entry.caption;
    r.startDir = entry.startDir;
    r.stderrFile = entry.stderrFile;
    r.anonymous = entry.anonymous;
    if (tracker) {
        if (tracker->hasUser && tracker->hasPassword) {
            r.trackerUser = tracker->userName;
            r.trackerPassword = tracker->password;
        }
        r.multisessionKey = tracker->key;
    }
    listenerLog(8, "creating pipe with startup and security data.");
    std::string bytes = encodeStartupRecord(r);
    // The whole record goes in before the reader exists: it must fit into the
    // pipe (64 KiB here; a record is far below it), so a non-blocking write
    // can never stall the listener.
    setNonBlocking(writeEnd);
    ssize_t written = ::write(writeEnd, bytes.data(), bytes.size());
    if (written != ssize_t(bytes.size())) listenerLog(2, "Writing to pipe failed %i.", written < 0 ? errno : 0);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (r.trackerPassword) wipe(*r.trackerPassword);
    listenerLog(8, "Finished sending data to security process.");
    record->pipeRead = readEnd;
    record->pipeWrite = writeEnd;
    record->state = LS_HANDOVER;
    if (::fcntl(record->socket, F_SETFD, 0) != 0) {
        listenerLog(0, "SetInheritable failed %i", errno);
        return;
    }
    advanceConnection(record);
}

void closeDescriptorsExcept(std::initializer_list<int> keep) {
    int kept[16] = {0, 1, 2};
    size_t count = 3;
    for (int fd : keep)
        if (fd > 2 && count < std::size(kept)) kept[count++] = fd;
    std::sort(kept, kept + count);
    unsigned first = 0;
    for (size_t i = 0; i < count; ++i) {
        if (unsigned(kept[i]) > first) ::close_range(first, unsigned(kept[i]) - 1, 0);
        first = unsigned(kept[i]) + 1;
    }
    ::close_range(first, ~0U, 0);
}

pid_t launchSecurityProcess(int pipeRead, int socket) {
    const std::string& self = listenerExecutable();
    char handle[16];
    std::snprintf(handle, sizeof handle, "%x", unsigned(pipeRead));
    pid_t pid = ::fork();
    if (pid == 0) {
        // Exactly the pipe and the client's socket go along, besides the
        // standard streams (the listener's log when it has no file).
        closeDescriptorsExcept({pipeRead, socket});
        ::fcntl(pipeRead, F_SETFD, 0);
        ::fcntl(socket, F_SETFD, 0);
        restoreFileLimitForChild();
        char* argv[] = {const_cast<char*>(self.c_str()), handle, nullptr};
        ::execv(self.c_str(), argv);
        ::_exit(127);
    }
    if (pid < 0) {
        listenerLog(0, "Creating process%s%s failed %i.", " ", (self + " " + handle).c_str(), errno);
        return -1;
    }
    listenerLog(6, "Process %s has started%swith startdir %s.", (self + " " + handle).c_str(), " ", "");
    return pid;
}

// ---- passwords ----------------------------------------------------------------

static int passwordKey(bstring** key) {
    const std::string& path = sslSettings().passwordKeyFile;
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t bytes[32];
    ssize_t n = fd >= 0 ? ::read(fd, bytes, sizeof bytes) : -1;
    if (fd >= 0) ::close(fd);
    if (n != 32) return CIPHER_FAILURE;
    *key = newCountedString(bytes, 32);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return 0;
}

static int runAes(bool encrypting, const std::string& in, std::string* out) {
    bstring* key = nullptr;
    if (passwordKey(&key) != 0) return CIPHER_FAILURE;
    bstring* data = newCountedString(in.data(), int32_t(in.size()));
    bstring* result = nullptr;
    EncryptorData aes("AES", 256, "CBC", 16, "AES-256-CBC");
    int rc = encrypting ? aes.encrypt(data, key, nullptr, &result) : aes.decrypt(data, key, nullptr, &result);
    OPENSSL_cleanse(key->text(), 32);
    OPENSSL_cleanse(data->text(), size_t(data->length));
    std::free(key);
    std::free(data);
    if (rc == 0 && result) out->assign(result->text(), size_t(result->length));
    if (result) {
        OPENSSL_cleanse(result->text(), size_t(result->length));
        std::free(result);
    }
    return rc;
}

int encryptPassword(const std::string& plain, std::string* encrypted) { return runAes(true, plain, encrypted); }
int decryptPassword(const std::string& encrypted, std::string* plain) { return runAes(false, encrypted, plain); }

std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int getListenerVersionNumber() {
    int n = 0;
    for (const char* p = LISTENER_VERSION_TEXT; *p; ++p)
        if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
    return n;
}

// ---- the system's check -------------------------------------------------------

std::string pamServiceName() {
    const char* name = std::getenv("LM_LISTENER_PAM_SERVICE");
    return name && *name ? name : "lmlistener";
}

namespace {
struct Credentials {
    const std::string* user;
    const std::string* password;
};

// Answers PAM's prompts with the user name and password of the check; after
// the check (no credentials) every prompt is refused.
int conversation(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    auto* credentials = static_cast<Credentials*>(data);
    if (count <= 0) return PAM_CONV_ERR;
    if (credentials == nullptr) {
        for (int i = 0; i < count; ++i)
            if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF || messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
                return PAM_CONV_ERR;
    }
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF: replies[i].resp = ::strdup(credentials->password->c_str()); break;
            case PAM_PROMPT_ECHO_ON: replies[i].resp = ::strdup(credentials->user->c_str()); break;
            default: break;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

const struct pam_conv s_noCredentials = {conversation, nullptr};

// The deadline of the whole logon dialogue (monotonic milliseconds).
int64_t s_logonDeadline = 0;

int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Microseconds left of the logon dialogue (0 once it is over).
int64_t logonTimeLeftUs() {
    int64_t left = s_logonDeadline - nowMs();
    return left > 0 ? left * 1000 : 0;
}

[[noreturn]] void logonTimeIsUp() {
    listenerLog(2, "The logon did not complete within %i seconds.  Exiting.", listenerLimits().logonSeconds);
    std::_Exit(0);
}

// The handshake's check before each step: non-zero once the time is up.
int checkLogonTime() { return logonTimeLeftUs() > 0 ? 0 : SSL_FAILURE; }

// The client's address for log lines ("unknown" when the socket has none).
std::string clientAddress(int socket) {
    uint32_t address = 0;
    if (getPeerAddress(socket, &address) != 0) return "unknown";
    char text[INET_ADDRSTRLEN] = "";
    in_addr a{address};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}
}  // namespace

int checkOsLogon(const std::string& user, const std::string& password) {
    listenerLog(9, "Starting OS auth check.");
    if (s_pam) {
        pam_end(s_pam, PAM_SUCCESS);
        s_pam = nullptr;
    }
    Credentials credentials{&user, &password};
    struct pam_conv conv = {conversation, &credentials};
    std::string service = pamServiceName();
    int rc = pam_start(service.c_str(), user.c_str(), &conv, &s_pam);
    if (rc == PAM_SUCCESS) rc = pam_authenticate(s_pam, PAM_DISALLOW_NULL_AUTHTOK);
    if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(s_pam, PAM_DISALLOW_NULL_AUTHTOK);
    // The conversation must not point at this frame's credentials any more.
    if (s_pam) pam_set_item(s_pam, PAM_CONV, &s_noCredentials);
    if (rc != PAM_SUCCESS) {
        s_pendingFailure = pam_strerror(s_pam, rc);
        listenerLog(9, "OS auth check LogonUser failed - error %i means %s.", rc, s_pendingFailure.c_str());
        if (s_pam) pam_end(s_pam, rc);
        s_pam = nullptr;
        return -1;
    }
    // PAM may have mapped the name; the runtime runs as the user it accepted.
    const void* item = nullptr;
    std::string accepted = user;
    if (pam_get_item(s_pam, PAM_USER, &item) == PAM_SUCCESS && item != nullptr)
        accepted = static_cast<const char*>(item);
    // The process acts as the user only from the start of the runtime on; here
    // it checks that the user is one the system can switch to, and not root
    // unless the setting allows it.
    errno = 0;
    struct passwd* pw = ::getpwnam(accepted.c_str());
    if (pw == nullptr || (pw->pw_uid == 0 && !listenerLimits().allowRoot)) {
        int error = pw != nullptr ? EPERM : errno != 0 ? errno : ENOENT;
        s_pendingFailure = pw != nullptr ? "The user root may not log on through the listener." : std::strerror(error);
        listenerLog(1, "OS auth check ImpersonateLoggedOnUser failed - error %i means %s.", error,
                    s_pendingFailure.c_str());
        pam_end(s_pam, PAM_PERM_DENIED);
        s_pam = nullptr;
        return -1;
    }
    s_checkedUser = accepted;
    listenerLog(9, "OS auth check finished successfully.");
    return 0;
}

// ---- the logon dialogue ---------------------------------------------------------

static void sendOrExit(const SocketPacket& packet) {
    if (sslWrite(g_sslSocket, packet.data(), packet.getLength()) != 0) {
        listenerLog(0, "%s", g_sslSocket->m_errorText.c_str());
        listenerLog(0, "Network error while processing authentication.  Exiting");
        std::_Exit(255);
    }
}

static void sendLogonMessage() {
    if (s_pendingFailure.empty()) return;
    sendOrExit(*buildTextPacket(LISTENER_LOGON_MESSAGE, s_pendingFailure));
    s_pendingFailure.clear();
}

static void sendPasswordAccepted() {
    listenerLog(9, "Password accepted - inform client.");
    sendOrExit(*makeListenerPacket(LISTENER_PASSWORD_ACCEPTED));
    s_logonStarted = false;
}

// Waits for a whole packet from the client until the logon's deadline; the
// packet is put together as it arrives, so a client that trickles its bytes
// gains no time. At the deadline the process ends.
static std::unique_ptr<SocketPacket> waitForPacket() {
    bool ready = false;
    for (;;) {
        if (sslReceivePacket(g_sslSocket, &ready) != 0) {
            listenerLog(0, "%s", g_sslSocket->m_errorText.c_str());
            break;
        }
        if (ready) return std::unique_ptr<SocketPacket>(takeSslPacket());
        int64_t left = logonTimeLeftUs();
        if (left == 0) logonTimeIsUp();
        if (waitSocket(left, g_sslSocket->m_socket, g_sslSocket->m_waitForWrite) != 0 &&
            !isTimeoutOrWouldBlock(getSocketError())) {
            listenerLog(0, "Waiting for socket failed error %i while waiting for the client.", int(getSocketError()));
            break;
        }
        g_sslSocket->m_waitForWrite = false;
    }
    listenerAssert(ready);
    std::_Exit(255);
}

// Connects to the listener on 127.0.0.1 over TLS: the connection record, or
// null after 120 seconds of attempts 250 ms apart.
static SslSocket* openListenerConnection() {
    std::string error;
    if (createClientSslContext(&error) != 0) {
        listenerLog(2, "Error negotiating SSL handshake %s", error.c_str());
        return nullptr;
    }
    for (int attempt = 0; attempt < 480; ++attempt) {
        if (attempt > 0) ::usleep(250000);
        int s = connectSocket(htonl(INADDR_LOOPBACK), s_listenerPort);
        bool connected = false;
        if (s >= 0 && waitConnected(s, &connected, 5000000) == 0 && connected) {
            int soError = 0;
            socklen_t length = sizeof soError;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) {
                listenerLog(8, "Connected to the lmlistener.");
                SslSocket* saved = g_sslSocket;
                g_sslSocket = nullptr;
                SslSocket* link = nullptr;
                // The listener is known by its own certificate (pinned), not
                // by a host name.
                if (newSslConnection(s, SslRole::Client, &error) == 0) {
                    link = g_sslSocket;
                    if (sslHandshake(link, 5000000, "negotiating SSL with the lmlistener") != 0) {
                        listenerLog(2, "Error negotiating SSL handshake %s", link->m_errorText.c_str());
                        delete link;
                        link = nullptr;
                    }
                } else {
                    listenerLog(2, "Error negotiating SSL handshake %s", error.c_str());
                }
                g_sslSocket = saved;
                if (link) {
                    listenerLog(8, "Negotiated SSL handshake.");
                    return link;
                }
                ::close(s);
                return nullptr;
            }
            errno = soError;
        }
        listenerLog(2, "connect to host failed %i", errno);
        if (s >= 0) ::close(s);
    }
    listenerLog(2, "Timeout occurred while attempting to %s.", "connect");
    return nullptr;
}

static void exchangeMultisessionId(const ListenerId& key) {
    listenerLog(8, "Setting multisession parameters");
    sendOrExit(*makeListenerPacket(LISTENER_MULTISESSION_REQUEST));
    std::unique_ptr<SocketPacket> answer = waitForPacket();
    listenerLog(8, "Examining client session id response");
    ListenerId newId;
    if (answer->getMessageId() != LISTENER_MULTISESSION_ANSWER || parseIdPacket(*answer, &newId) != 0) {
        listenerLog(2, "Invalid multisession id response");
        return;
    }
    if (s_acceptedUser.empty() || !s_hasAcceptedPassword) {
        listenerLog(8, "Missing username or password for multisession.");
        return;
    }
    listenerLog(8, "Received multisession id from client.  The security process is now forwarding this "
                   "information to the listener process.");
    SslSocket* link = openListenerConnection();
    if (link == nullptr) {
        listenerLog(2, "Security process failed to connect to listener to forward multisession information");
        return;
    }
    MultisessionData data;
    data.key = key;
    data.sessionId = newId;
    data.userName = s_acceptedUser;
    data.password = s_acceptedPassword;
    auto packet = buildMultisessionData(data);
    wipe(data.password);
    int rc = sslWrite(link, packet->data(), packet->getLength());
    OPENSSL_cleanse(packet->data(), size_t(packet->getLength()));
    if (rc == 0) sslShutdownBothWays(link, 5000000);
    closeSocket(link->m_socket);
    delete link;
    if (rc == 0) listenerLog(2, "Security process has sent multisession information to listener process.");
}

// After the last allowed failure the client is told so and the process ends.
[[noreturn]] static void refuseFurtherAttempts(int attempts) {
    listenerLog(2, "%i unsuccessful logon attempts from %s.  Exiting.", attempts,
                clientAddress(g_sslSocket->m_socket).c_str());
    s_pendingFailure = "Too many unsuccessful logon attempts.";
    sendLogonMessage();
    sslShutdownBothWays(g_sslSocket, std::min<int64_t>(logonTimeLeftUs(), 2000000));
    closeSslConnection(true);
    std::_Exit(0);
}

static void interactiveLogon(int clientLevel, const std::optional<ListenerId>& key) {
    listenerLog(9, "Starting interactive security.");
    listenerAssert(s_logonStarted);
    for (int attempt = 1;; ++attempt) {
        sendLogonMessage();
        bool second = clientLevel >= LISTENER_CLIENT_LEVEL_REQUEST2;
        sendOrExit(*makeListenerPacket(second ? LISTENER_PASSWORD_REQUEST2 : LISTENER_PASSWORD_REQUEST));
        listenerLog(9, "Sending password request to client.");
        listenerLog(9, "Waiting for password attempt from client.");
        std::unique_ptr<SocketPacket> packet = waitForPacket();
        listenerLog(9, "Examining client response.");
        int expected = second ? LISTENER_PASSWORD_ANSWER2 : LISTENER_PASSWORD_ANSWER;
        PasswordAnswer answer;
        if (packet->getMessageId() != expected || parsePasswordAnswer(*packet, &answer) != 0) {
            listenerLog(0, "bad security response type");
            std::_Exit(255);
        }
        if (packet->bodyLength() > 0) OPENSSL_cleanse(packet->body(), size_t(packet->bodyLength()));
        if (!answer.proceed) {
            wipe(answer.password);
            listenerLog(9, "User canceled login attempt.");
            sslShutdownBothWays(g_sslSocket, std::min<int64_t>(logonTimeLeftUs(), 5000000));
            closeSslConnection(true);
            std::_Exit(0);
        }
        std::string plain, encrypted;
        if (second) {
            encrypted = answer.password;
            if (decryptPassword(encrypted, &plain) != 0) listenerLog(2, "Error decrypting password.");
        } else {
            plain = answer.password;
            if (encryptPassword(plain, &encrypted) != 0) listenerLog(2, "Encryption error.");
        }
        wipe(answer.password);
        listenerLog(8, "Checking username/password as entered");
        bool ok = checkOsLogon(answer.userName, plain) == 0;
        wipe(plain);
        if (ok) {
            s_acceptedUser = s_checkedUser;
            wipe(s_acceptedPassword);
            s_acceptedPassword = encrypted;
            s_hasAcceptedPassword = !encrypted.empty();
            if (key && clientLevel >= LISTENER_CLIENT_LEVEL_REQUEST2) exchangeMultisessionId(*key);
        }
        wipe(encrypted);
        listenerLog(5, "Logon attempt was %s.", ok ? "successful" : "unsuccessful");
        if (ok) break;
        listenerLog(2, "Logon of user %s from %s was refused (attempt %i of %i).", answer.userName.c_str(),
                    clientAddress(g_sslSocket->m_socket).c_str(), attempt, listenerLimits().logonAttempts);
        if (attempt >= listenerLimits().logonAttempts) refuseFurtherAttempts(attempt);
    }
    sendPasswordAccepted();
    listenerLog(9, "Passed interactive security.");
}

static void anonymousLogon(const std::string& user, std::string& password) {
    listenerLog(9, "Starting anonymous security.");
    listenerAssert(s_logonStarted);
    bool ok = checkOsLogon(user, password) == 0;
    wipe(password);
    if (!ok) {
        listenerLog(0, "Anonymous login credentials were not accepted.  Exiting.");
        std::_Exit(255);
    }
    s_acceptedUser = s_checkedUser;
    s_hasAcceptedPassword = false;
    listenerLog(5, "Anonymous logon successful.");
    sendPasswordAccepted();
    listenerLog(9, "Passed anonymous security.");
}

static void multisessionLogon(const std::string& user, const std::string& encrypted, int clientLevel,
                              const std::optional<ListenerId>& key) {
    listenerLog(9, "Starting Multi session security.");
    listenerAssert(s_logonStarted);
    std::string plain;
    if (decryptPassword(encrypted, &plain) != 0) listenerLog(2, "Error decrypting password.");
    bool ok = checkOsLogon(user, plain) == 0;
    wipe(plain);
    if (!ok) {
        listenerLog(5, "Multi Session logon failed.  Switching to interactive logon.");
        interactiveLogon(clientLevel, key);
        return;
    }
    s_acceptedUser = s_checkedUser;
    s_acceptedPassword = encrypted;
    s_hasAcceptedPassword = true;
    listenerLog(5, "Multi Session logon successful.");
    listenerLog(9, "sending username to client");
    sendOrExit(*makeListenerPacket(LISTENER_USER_NAME, s_acceptedUser.data(), int(s_acceptedUser.size())));
    sendPasswordAccepted();
    listenerLog(9, "Passed Multi session security.");
}

// ---- starting the runtime -------------------------------------------------------

std::string buildServerCommandLine(const std::string& command, int socket, int port, const std::string& passwordField) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "%x:%x:", unsigned(socket), unsigned(port));
    return command + " CLIENT_SERVER:" + tail + passwordField;
}

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::string> runtimeEnvironment(const RuntimeUser& user, const std::vector<std::string>& pamEnvironment) {
    std::vector<std::pair<std::string, std::string>> env;
    auto set = [&env](const std::string& name, const std::string& value) {
        for (auto& entry : env)
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        env.emplace_back(name, value);
    };
    auto has = [&env](const std::string& name) {
        for (auto& entry : env)
            if (entry.first == name) return true;
        return false;
    };
    // What PAM's session modules set (pam_env, pam_systemd) comes first; the
    // identity and the runtime's settings below are not theirs to change.
    for (const std::string& entry : pamEnvironment) {
        size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0) set(entry.substr(0, equals), entry.substr(equals + 1));
    }
    set("HOME", user.home);
    set("USER", user.name);
    set("LOGNAME", user.name);
    set("SHELL", user.shell.empty() ? "/bin/sh" : user.shell);
    if (!has("PATH")) set("PATH", RUNTIME_DEFAULT_PATH);
    if (!has("LANG")) {
        const char* lang = std::getenv("LANG");
        set("LANG", lang && *lang ? lang : "C");
    }
    // The runtime's own TLS files as the listener was given them; the
    // listener's certificate, which it pins when it reconnects; and its
    // hand-over folder.
    for (const char* name : {"LM_SERVER_CERTIFICATE", "LM_SERVER_PRIVATE_KEY", "LM_SERVER_KEY_PASSWORD_FILE",
                             "LM_SERVER_DH_PARAMETERS", "LM_HTTP_CA_BUNDLE"}) {
        const char* value = std::getenv(name);
        if (value && *value) set(name, value);
    }
    const SslSettings& ssl = sslSettings();
    if (!ssl.passwordKeyFile.empty()) set("LM_PASSWORD_KEY", ssl.passwordKeyFile);
    if (!ssl.certificateFile.empty()) set("LM_LISTENER_CERTIFICATE", ssl.certificateFile);
    if (!user.handoverFolder.empty()) set("LM_RECONNECT_FOLDER", user.handoverFolder);
    std::vector<std::string> out;
    for (auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

namespace {
// The user's hand-over folder under the listener's base: the user's own,
// mode 0700 (made or put right here, as root). Empty when it cannot be.
std::string prepareHandoverFolder(const RuntimeUser& user) {
    std::string folder = handoverFolder(listenerLimits().handoverBase, user.uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        listenerLog(0, "The hand-over folder %s cannot be created, error %i.", folder.c_str(), errno);
        return "";
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info{};
    bool good = fd >= 0 && ::fstat(fd, &info) == 0;
    if (good && ::geteuid() == 0) good = ::fchown(fd, user.uid, user.gid) == 0 && ::fchmod(fd, 0700) == 0;
    else if (good) good = info.st_uid == user.uid && (info.st_mode & 077) == 0;
    if (fd >= 0) ::close(fd);
    if (!good) {
        listenerLog(0, "The hand-over folder %s cannot be made the user's own.", folder.c_str());
        return "";
    }
    return folder;
}

// The environment of PAM's session modules.
std::vector<std::string> pamEnvironment() {
    std::vector<std::string> out;
    if (s_pam == nullptr) return out;
    if (char** list = pam_getenvlist(s_pam)) {
        for (char** e = list; *e; ++e) {
            out.push_back(*e);
            std::free(*e);
        }
        std::free(list);
    }
    return out;
}

// The runtime's process, in the child: standard streams, identity, folder,
// exactly its descriptors, then exec. Reports an error number on `report`
// when it cannot start.
[[noreturn]] void execRuntime(const RuntimeUser& user, const RuntimeStart& start, const std::vector<char*>& args,
                              const std::vector<char*>& envp, int report) {
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    int error = 0;
    if (::geteuid() == 0) {
        // The groups were set before the session opened (pam_setcred may add some).
        if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) error = errno;
    } else if (::geteuid() != user.uid) {
        error = EPERM;  // only a privileged listener may start another user's runtime
    }
    int null = error == 0 ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    if (error == 0 && null < 0) error = errno;
    int standardError = null;
    if (error == 0 && !start.stderrFile.empty()) {
        // Opened as the user, so that the user's rights apply; kept, not emptied.
        int fd = ::open(start.stderrFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            listenerLog(2, "Could not open file %s for stderr, error 0x%x", start.stderrFile.c_str(), unsigned(errno));
        } else {
            standardError = fd;
            listenerLog(8, "Stderr has been set to %s.", start.stderrFile.c_str());
        }
    }
    if (error == 0 && (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(standardError, 2) < 0)) error = errno;
    if (error == 0 && ::chdir(start.startDir.c_str()) != 0) error = errno;
    if (error == 0) {
        closeDescriptorsExcept({start.socket, start.passwordPipe, report});
        ::fcntl(start.socket, F_SETFD, 0);
        if (start.passwordPipe >= 0) ::fcntl(start.passwordPipe, F_SETFD, 0);
        ::execvpe(args[0], args.data(), envp.data());
        error = errno;
    }
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// Logs how the start went: created and running after 100 ms, or ended by
// then, or not created (the error number from the child).
void reportStart(pid_t pid, int report, const RuntimeStart& start) {
    int childError = 0;
    ssize_t n;
    do n = ::read(report, &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(report);
    if (n == ssize_t(sizeof childError)) {
        ::waitpid(pid, nullptr, 0);
        listenerLog(0, "Creating process%s%s failed %i.", " as user ", start.commandLine.c_str(), childError);
        return;
    }
    for (int waited = 0; waited < 100; waited += 10) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            listenerLog(6, "Process %s created and exited immediately with exit code 0x%x.",
                        start.commandLine.c_str(), unsigned(code));
            return;
        }
        if (done < 0) {
            listenerLog(0, "Attempt to wait for exit code failed %i.", errno);
            return;
        }
        ::usleep(10000);
    }
    listenerLog(6, "Process %s has started%swith startdir %s.", start.commandLine.c_str(), " as user ",
                start.startDir.c_str());
}

// The session process: it opens the user's PAM session, starts the runtime
// in it, waits for the runtime's end and closes the session.
[[noreturn]] void runSession(const RuntimeUser& user, const RuntimeStart& start, const std::vector<std::string>& argv) {
    ::setsid();  // the runtime leaves the listener's terminal and process group
    bool privileged = ::geteuid() == 0;
    if (privileged && ::initgroups(user.name.c_str(), user.gid) != 0) {
        listenerLog(0, "Creating process%s%s failed %i.", " as user ", start.commandLine.c_str(), errno);
        ::_exit(255);
    }
    bool session = false;
    if (s_pam) {
        int rc = pam_setcred(s_pam, PAM_ESTABLISH_CRED);
        if (rc == PAM_SUCCESS) {
            rc = pam_open_session(s_pam, 0);
            if (rc != PAM_SUCCESS) pam_setcred(s_pam, PAM_DELETE_CRED);
        }
        if (rc != PAM_SUCCESS) {
            listenerLog(0, "Opening the session of %s failed - error %i means %s.", user.name.c_str(), rc,
                        pam_strerror(s_pam, rc));
            pam_end(s_pam, rc);
            ::_exit(255);
        }
        session = true;
        listenerLog(8, "The session of %s is open.", user.name.c_str());
    }
    RuntimeUser withFolder = user;
    withFolder.handoverFolder = prepareHandoverFolder(user);
    std::vector<std::string> env = runtimeEnvironment(withFolder, pamEnvironment());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int report[2] = {-1, -1};
    pid_t pid = argv.empty() || ::pipe2(report, O_CLOEXEC) != 0 ? -1 : ::fork();
    if (pid == 0) {
        ::close(report[0]);
        execRuntime(user, start, args, envp, report[1]);
    }
    if (report[1] >= 0) ::close(report[1]);
    // The runtime holds the client's socket and the password pipe now.
    ::close(start.socket);
    if (start.passwordPipe >= 0) ::close(start.passwordPipe);
    if (pid < 0) {
        listenerLog(0, "Creating process%s%s failed %i.", " as user ", start.commandLine.c_str(), errno);
        if (report[0] >= 0) ::close(report[0]);
    } else {
        reportStart(pid, report[0], start);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (session) {
        pam_close_session(s_pam, 0);
        pam_setcred(s_pam, PAM_DELETE_CRED);
        pam_end(s_pam, PAM_SUCCESS);
        listenerLog(8, "The session of %s has ended.", user.name.c_str());
    }
    ::_exit(0);
}
}  // namespace

int startServerAsUser(const RuntimeStart& start, const std::vector<std::string>& argv) {
    struct passwd* pw = ::getpwnam(start.user.c_str());
    if (pw == nullptr || argv.empty()) {
        listenerLog(0, "Creating process%s%s failed %i.", " as user ", start.commandLine.c_str(), ENOENT);
        return -1;
    }
    RuntimeUser user;
    user.name = start.user;
    user.uid = pw->pw_uid;
    user.gid = pw->pw_gid;
    user.home = pw->pw_dir ? pw->pw_dir : "/";
    user.shell = pw->pw_shell ? pw->pw_shell : "";
    // The session process lives as long as the runtime; this security
    // process ends at once, so it no longer counts against the listener's
    // limit of logons in progress.
    pid_t session = ::fork();
    if (session == 0) runSession(user, start, argv);
    if (session < 0) {
        listenerLog(0, "Creating process%s%s failed %i.", " as user ", start.commandLine.c_str(), errno);
        return -1;
    }
    return 0;
}

// ---- the process ----------------------------------------------------------------

static const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : "NULL"; }

int securityProcessMain(int pipeRead) {
    StartupRecord r;
    int rc = readStartupRecord(pipeRead, &r);
    ::close(pipeRead);
    if (rc != 0) return 0;
    s_logonDeadline = nowMs() + int64_t(listenerLimits().logonSeconds) * 1000;
    if (r.logFile) setLogFile(r.logFile->c_str());
    setLogLevel(r.logLevel.c_str());
    std::string anonymousName = "NULL";
    if (r.anonymous) anonymousName = r.anonymous->substr(0, r.anonymous->find('@'));
    char socketText[16];
    std::snprintf(socketText, sizeof socketText, "%x", unsigned(r.socket));
    listenerLog(6,
                "Security process has started with command %s, startdir %s, logfile %s, loglevel %s, stderr file "
                "%s, socket handle %s, anonymous %s",
                r.command.c_str(), r.startDir.c_str(), orNull(r.logFile), r.logLevel.c_str(), orNull(r.stderrFile),
                socketText, anonymousName.c_str());
    if (StartSockets() != 0) {
        listenerLog(0, "Starting Sockets failed %i", errno);
        return 0;
    }
    std::string error;
    if (createServerSslContext(&error) != 0) {
        listenerLog(0, "initializing SSL_CTX %s", error.c_str());
        return 0;
    }
    // The inherited socket is this process's own from now on.
    ::fcntl(r.socket, F_SETFD, FD_CLOEXEC);
    if (newSslConnection(r.socket, SslRole::Server, &error) != 0) {
        listenerLog(0, "%s", error.c_str());
        return 0;
    }
    g_sslSocket->m_timeoutUs = LISTENER_SSL_TIMEOUT_US;
    g_sslSocket->m_maxPacketLength = LISTENER_MAX_PACKET_LENGTH;
    // The handshake has the listener's idle time; the dialogue the logon time.
    int64_t handshakeDeadline = nowMs() + LISTENER_IDLE_SECONDS * 1000;
    int64_t logonDeadline = s_logonDeadline;
    s_logonDeadline = std::min(handshakeDeadline, logonDeadline);
    if (sslHandshake(g_sslSocket, WAIT_FOREVER, "negotiating SSL for the security process", checkLogonTime) != 0) {
        if (logonTimeLeftUs() == 0) {
            listenerLog(2, "The client did not complete its handshake within %i seconds.  Exiting.",
                        int(LISTENER_IDLE_SECONDS));
            return 0;
        }
        listenerLog(0, "Negotiating SSL accept for security process failed %s.", g_sslSocket->m_errorText.c_str());
        return 0;
    }
    s_logonDeadline = logonDeadline;
    listenerLog(8, "Security process has negotiated an SSL connection");
    if (r.clientLevel != 0) {
        if (sslWrite(g_sslSocket, buildVersionPacket(getListenerVersionNumber())->data(), 12) != 0) {
            listenerLog(0, "Failed to send version information %s", g_sslSocket->m_errorText.c_str());
            return 0;
        }
        if (r.caption) {
            auto caption = buildTextPacket(LISTENER_CAPTION, *r.caption);
            if (sslWrite(g_sslSocket, caption->data(), caption->getLength()) != 0) {
                listenerLog(0, "Failed to caption %s", g_sslSocket->m_errorText.c_str());
                return 0;
            }
        }
    }
    s_listenerPort = r.port;
    listenerAssert(!s_logonStarted);
    s_logonStarted = true;
    if (r.trackerUser && r.trackerPassword) {
        listenerLog(8, "Setting access rights for multi session user");
        multisessionLogon(*r.trackerUser, *r.trackerPassword, r.clientLevel, r.multisessionKey);
    } else if (r.anonymous) {
        size_t at = r.anonymous->find('@');
        std::string user = r.anonymous->substr(0, at);
        // Without "@" there is no password: PAM then refuses the empty one.
        std::string password = at == std::string::npos ? std::string() : r.anonymous->substr(at + 1);
        wipe(*r.anonymous);
        listenerLog(8, "anonymous name %s", user.c_str());
        anonymousLogon(user, password);
    } else {
        interactiveLogon(r.clientLevel, r.multisessionKey);
    }
    if (r.trackerPassword) wipe(*r.trackerPassword);
    if (sslShutdownBothWays(g_sslSocket, std::max<int64_t>(logonTimeLeftUs(), 1000000)) != 0) {
        listenerLog(0, "SSL shutdown after security process failed %s.", g_sslSocket->m_errorText.c_str());
        return 0;
    }
    listenerLog(8, "Executing command %s, with startdir %s", r.command.c_str(), r.startDir.c_str());
    // The database password travels through an inherited pipe, never on the
    // command line: the field then names the pipe ("FD" and its number).
    std::string passwordField = "NO_DB_PASSWORD";
    int passwordPipe[2] = {-1, -1};
    if (r.forwardFlag && s_hasAcceptedPassword && ::pipe2(passwordPipe, O_CLOEXEC) == 0) {
        std::string hex = hexBytes(s_acceptedPassword);
        ssize_t written = ::write(passwordPipe[1], hex.data(), hex.size());
        wipe(hex);
        ::close(passwordPipe[1]);
        if (written > 0) {
            char field[16];
            std::snprintf(field, sizeof field, "FD%x", unsigned(passwordPipe[0]));
            passwordField = field;
        } else {
            ::close(passwordPipe[0]);
            passwordPipe[0] = -1;
        }
    }
    wipe(s_acceptedPassword);
    std::vector<std::string> argv = splitCommandLine(r.command);
    argv.push_back("-@" + s_acceptedUser);  // the authenticated login name overrides the client's
    std::string tail = buildServerCommandLine("", r.socket, r.port, passwordField);
    argv.push_back(tail.substr(1));
    RuntimeStart start;
    start.user = s_acceptedUser;
    start.stderrFile = r.stderrFile.value_or("");
    start.startDir = r.startDir;
    start.commandLine = r.command + " -@" + s_acceptedUser + tail;
    start.socket = r.socket;
    start.passwordPipe = passwordPipe[0];
    startServerAsUser(start, argv);
    if (passwordPipe[0] >= 0) ::close(passwordPipe[0]);
    // The session process owns the PAM handle from here on.
    s_pam = nullptr;
    return 0;
}
