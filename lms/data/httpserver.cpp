// HTTP server files over libmicrohttpd. See httpserver.h for the invariants.
//
// A request's life:
//   server thread                          interpreter thread
//   URI seen: request record made
//   headers: URL, cookie, auth captured
//   content appended (at most 16 MiB)
//   queued, connection suspended   ---->   READ takes it (content readable)
//                                          WRITE gathers the response
//   connection resumed             <----   next READ / close / PAGE-FLUSH hands
//   response queued (whole, or                the text over (resume list)
//   chunked after a flush); the reader
//   suspends again while it waits for more
//   request completed: record dropped
#include "httpserver.h"

#include "channels.h"
#include "common.h"
#include "file.h"
#include "file_os.h"
#include "lazylibs.h"
#include "logger.h"
#include "names.h"
#include "oscmd.h"
#include "settings.h"
#include "process.h"
#include "testhooks.h"
#include "text.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

lmMutex g_httpRequestQueueLock;
HttpClientServices g_httpClientServices;

namespace {

// Request content beyond this is refused with 413: the content is held in
// memory until the program reads it.
constexpr size_t MAX_REQUEST_CONTENT = size_t(16) * 1024 * 1024;
constexpr size_t AUTH_USER_LIMIT = 50;
constexpr size_t AUTH_PASSWORD_LIMIT = 100;
constexpr int KEY_PASSWORD_CAPACITY = 1024;
constexpr int64_t MAX_PEM_FILE = 1024 * 1024;
constexpr int PATH_LIMIT = 512;
constexpr size_t CHUNK_BLOCK = 32 * 1024;
// The smallest per-connection memory the kit works with.
constexpr size_t MIN_CONNECTION_MEMORY = 16 * 1024;
// Idle connections are closed after this many seconds (suspended ones are
// not timed).
constexpr unsigned CONNECTION_TIMEOUT = 120;
// Seconds the server's end waits for completed responses to be sent.
constexpr int COMPLETED_RESPONSE_GRACE = 3;
constexpr const char* LISTEN_ADDRESS = "127.0.0.1";
// TLS 1.2 and 1.3 only.
constexpr const char* TLS_PRIORITIES = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

using Lock = std::lock_guard<lmMutex>;

struct HttpRequest {
    // Server thread only until the request is queued; read-only afterwards.
    MHD_Connection* connection = nullptr;
    std::string url;     // the request target as sent (path and query)
    std::string header;  // request line and header lines
    std::string cookie;
    std::string auth;     // "user:password" of Basic authentication
    std::string content;  // the bytes after the header
    bool started = false;
    bool contentTooLarge = false;
    bool queued = false;
    bool responseQueued = false;
    // Guarded by g_httpRequestQueueLock.
    std::string out;  // response bytes not yet handed to the kit
    size_t outPosition = 0;
    bool responding = false;  // the program handed over text or completion
    bool complete = false;    // no more response text will come
    bool suspended = false;   // the connection is suspended
    bool closed = false;      // the kit ended the connection
    bool aborted = false;     // the server stops: drop the connection
};
using RequestRef = std::shared_ptr<HttpRequest>;

// Per HTTP server channel, in DataFile::http[0].
struct HttpServerChannel {
    RequestRef request;   // the current request
    std::string content;  // the request-content buffer
    size_t readPosition = 0;
    bool hasContent = false;
    std::string response;  // the response buffer
    bool hasResponse = false;
};

struct ServerConfig {
    int httpPort = -1, httpsPort = -1;
    size_t bufferSize = 0;
    std::string folder;  // the executable's folder, with a trailing "/"
    std::string key;     // the encryption key (pass phrase), when set
    bool keySet = false;
};

// Shared between the threads, guarded by g_httpRequestQueueLock.
std::deque<RequestRef> s_queue;
std::vector<RequestRef> s_resumeList;
int s_logFd = -1;

std::atomic<bool> s_stop{false};
std::atomic<bool> s_running{false};

// Interpreter thread only.
bool s_started = false;
bool s_threadMade = false;
pthread_t s_thread;
bool s_channelOpen = false;
int s_wakeFd = -1;  // made before the thread starts, closed after it ended
ServerConfig s_config;

// Server thread only.
std::unordered_set<HttpRequest*> s_live;
MHD_Daemon* s_daemons[2] = {};  // HTTP, HTTPS
std::atomic<int> s_boundPort[2] = {0, 0};

// ---- logs -----------------------------------------------------------------------

void vServerLog(int level, const char* format, va_list args) {
    if (level > getLogLevel()) return;
    {
        Lock lock(g_httpRequestQueueLock);
        if (s_logFd < 0) return;
    }
    char line[LOG_ENTRY_SIZE];
    int length = formatLogPrefix(line, level);
    int room = LOG_ENTRY_SIZE - length - 1;  // one byte kept for the line end
    int n = std::vsnprintf(line + length, size_t(room), format, args);
    if (n < 0) n = 0;
    if (n > room - 1) n = room - 1;
    length += n;
    line[length++] = '\n';
    bool failed = false;
    {
        Lock lock(g_httpRequestQueueLock);
        if (s_logFd < 0) return;
        const char* p = line;
        int left = length;
        while (left > 0) {
            ssize_t w = ::write(s_logFd, p, size_t(left));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                failed = true;
                break;
            }
            p += w;
            left -= int(w);
        }
    }
    if (failed) {
        line[length - 1] = '\0';
        logMessage(1, "Failed to output %s to the http server log file.", line);
    }
}

void closeServerLog() {
    int fd;
    {
        Lock lock(g_httpRequestQueueLock);
        fd = s_logFd;
        s_logFd = -1;
    }
    if (fd >= 0) ::close(fd);
}

// The kit's error output (level 0).
void httpKitErrorLog(void*, const char* format, va_list args) {
    char text[LOG_ENTRY_SIZE];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    size_t length = std::strlen(text);
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
    httpServerLog(0, "%s", text);
}

// The kit's trace output (level 6): connections opened and closed.
void httpKitTraceLog(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
    httpServerLog(6, "HTTP connection %s", code == MHD_CONNECTION_NOTIFY_STARTED ? "opened" : "closed");
}

// ---- requests on the server thread ----------------------------------------------

void wakeServer() {
    if (s_wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t w;
    do {
        w = ::write(s_wakeFd, &one, sizeof one);
    } while (w < 0 && errno == EINTR);
}

// Asks the server thread to resume the request's connection when it is
// suspended. Called with the lock held.
void noteResponseLocked(const RequestRef& request) {
    request->responding = true;
    if (request->suspended) s_resumeList.push_back(request);
}

// A new request record for every request line the kit reads.
void* uriLogged(void*, const char* uri, MHD_Connection*) {
    try {
        auto* holder = new RequestRef(std::make_shared<HttpRequest>());
        (*holder)->url = uri ? uri : "";
        s_live.insert(holder->get());
        return holder;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void requestCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* holder = static_cast<RequestRef*>(*context);
    if (!holder) return;
    {
        Lock lock(g_httpRequestQueueLock);
        (*holder)->closed = true;
        (*holder)->suspended = false;
    }
    s_live.erase(holder->get());
    delete holder;
    *context = nullptr;
}

MHD_Result addHeaderLine(void* context, MHD_ValueKind, const char* key, const char* value) {
    auto& r = *static_cast<HttpRequest*>(context);
    r.header.append(key).append(": ").append(value ? value : "").append("\r\n");
    if (value && equalsNoCase(key, MHD_HTTP_HEADER_COOKIE)) {
        if (!r.cookie.empty()) r.cookie.append("; ");
        r.cookie.append(value);
    }
    return MHD_YES;
}

void captureRequestHead(HttpRequest& r, MHD_Connection* connection, const char* method, const char* version) {
    r.header.append(method).append(" ").append(r.url).append(" ").append(version).append("\r\n");
    MHD_get_connection_values(connection, MHD_HEADER_KIND, addHeaderLine, &r);
    r.header.append("\r\n");
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    if (user) {
        r.auth.assign(user, strnlen(user, AUTH_USER_LIMIT));
        r.auth.push_back(':');
        if (password) r.auth.append(password, strnlen(password, AUTH_PASSWORD_LIMIT));
    }
    if (password) {
        explicit_bzero(password, std::strlen(password));
        MHD_free(password);
    }
    if (user) MHD_free(user);
}

MHD_Result queueTextResponse(MHD_Connection* connection, unsigned status, const std::string& body) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

// Hands the kit response bytes as the program gives them; suspends the
// connection while the program has not given more.
ssize_t readResponse(void* context, uint64_t, char* buffer, size_t max) {
    HttpRequest& r = **static_cast<RequestRef*>(context);
    {
        Lock lock(g_httpRequestQueueLock);
        if (r.aborted) return MHD_CONTENT_READER_END_WITH_ERROR;
        size_t left = r.out.size() - r.outPosition;
        if (left) {
            size_t n = std::min(left, max);
            std::memcpy(buffer, r.out.data() + r.outPosition, n);
            r.outPosition += n;
            if (r.outPosition == r.out.size()) {
                r.out.clear();
                r.outPosition = 0;
            }
            return ssize_t(n);
        }
        if (r.complete) return MHD_CONTENT_READER_END_OF_STREAM;
        r.suspended = true;
    }
    MHD_suspend_connection(r.connection);
    return 0;
}

void freeResponseReader(void* context) {
    delete static_cast<RequestRef*>(context);
}

// The kit's URL handler for every request.
MHD_Result httpRequestHandler(void*, MHD_Connection* connection, const char*, const char* method,
                              const char* version, const char* upload, size_t* uploadSize, void** context) {
    auto* holder = static_cast<RequestRef*>(*context);
    if (!holder) return MHD_NO;
    HttpRequest& r = **holder;
    if (!r.started) {
        r.started = true;
        r.connection = connection;
        captureRequestHead(r, connection, method, version);
        return MHD_YES;
    }
    if (*uploadSize) {
        if (!r.contentTooLarge) {
            if (r.content.size() + *uploadSize > MAX_REQUEST_CONTENT) {
                r.contentTooLarge = true;
                std::string().swap(r.content);
            } else {
                r.content.append(upload, *uploadSize);
            }
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (!r.queued) {
        r.queued = true;
        if (r.contentTooLarge) return queueTextResponse(connection, MHD_HTTP_CONTENT_TOO_LARGE, "");
        {
            Lock lock(g_httpRequestQueueLock);
            s_queue.push_back(*holder);
            r.suspended = true;
        }
        MHD_suspend_connection(connection);
        return MHD_YES;
    }
    if (r.responseQueued) return MHD_YES;
    // Resumed: the program has given text or completed the request.
    std::string whole;
    bool chunked;
    {
        Lock lock(g_httpRequestQueueLock);
        if (r.aborted) return MHD_NO;
        chunked = !r.complete;
        if (!chunked) {
            whole.swap(r.out);
            whole.erase(0, r.outPosition);
            r.outPosition = 0;
        }
    }
    r.responseQueued = true;
    if (!chunked) return queueTextResponse(connection, MHD_HTTP_OK, whole);
    RequestRef* readerRef = new (std::nothrow) RequestRef(*holder);
    if (!readerRef) return MHD_NO;
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, CHUNK_BLOCK, readResponse,
                                                               readerRef, freeResponseReader);
    if (!response) {
        delete readerRef;
        return MHD_NO;
    }
    MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
}

// ---- the server thread ------------------------------------------------------------

void resumeAnswered() {
    std::vector<RequestRef> list;
    {
        Lock lock(g_httpRequestQueueLock);
        list.swap(s_resumeList);
    }
    for (const RequestRef& r : list) {
        bool resume;
        {
            Lock lock(g_httpRequestQueueLock);
            resume = r->suspended && !r->closed;
            if (resume) r->suspended = false;
        }
        if (resume) MHD_resume_connection(r->connection);
    }
}

// Every connection still suspended is resumed as aborted, so that the kit
// can close it when it stops.
void abortLiveRequests() {
    for (HttpRequest* r : s_live) {
        bool resume;
        {
            Lock lock(g_httpRequestQueueLock);
            r->aborted = true;
            resume = r->suspended;
            r->suspended = false;
        }
        if (resume) MHD_resume_connection(r->connection);
    }
}

MHD_Daemon* startListener(int port, bool tls, const std::string* certificate, const std::string* key,
                          const char* password) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, LISTEN_ADDRESS, &address.sin_addr);
    unsigned flags = MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
    size_t memory = std::max(s_config.bufferSize, MIN_CONNECTION_MEMORY);
    MHD_OptionItem tlsOptions[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, tls ? const_cast<char*>(certificate->c_str()) : nullptr},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, tls ? const_cast<char*>(key->c_str()) : nullptr},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(TLS_PRIORITIES)},
        {password ? MHD_OPTION_HTTPS_KEY_PASSWORD : MHD_OPTION_END, 0, const_cast<char*>(password)},
        {MHD_OPTION_END, 0, nullptr},
    };
    if (tls) flags |= MHD_USE_TLS;
    return MHD_start_daemon(
        flags, uint16_t(port), nullptr, nullptr, httpRequestHandler, nullptr, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_EXTERNAL_LOGGER, httpKitErrorLog, nullptr, MHD_OPTION_URI_LOG_CALLBACK, uriLogged, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, requestCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION, httpKitTraceLog,
        nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory, MHD_OPTION_CONNECTION_TIMEOUT,
        CONNECTION_TIMEOUT, tls ? MHD_OPTION_ARRAY : MHD_OPTION_END, tlsOptions, MHD_OPTION_END);
}

int boundPort(MHD_Daemon* daemon) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

// Reads a certificate or key file whole (at most MAX_PEM_FILE bytes).
bool readPemFile(const std::string& path, std::string& out) {
    int fd = openDescriptor(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char block[4096];
    bool ok = true;
    for (;;) {
        long n = readDescriptor(fd, block, sizeof block);
        if (n < 0 || int64_t(out.size()) + n > MAX_PEM_FILE) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(block, size_t(n));
    }
    closeDescriptor(fd);
    explicit_bzero(block, sizeof block);
    return ok && !out.empty();
}

// The CA bundle beside the runtime: 4129 when the path would not fit.
int caBundlePath(std::string& out) {
    out = s_config.folder + "ca-bundle.crt";
    return out.size() >= PATH_LIMIT ? 4129 : 0;
}

// One round of the loop: waits (at most timeout milliseconds) for the kit's
// sockets or a wake-up, resumes answered connections and lets the kit work.
void serveRound(uint64_t timeout) {
    fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    MHD_socket highest = s_wakeFd;
    FD_SET(s_wakeFd, &reads);
    for (MHD_Daemon* d : s_daemons) {
        if (!d) continue;
        MHD_get_fdset(d, &reads, &writes, &errors, &highest);
        MHD_UNSIGNED_LONG_LONG kitTimeout = 0;
        if (MHD_get_timeout(d, &kitTimeout) == MHD_YES && kitTimeout < timeout) timeout = kitTimeout;
    }
    timeval wait{time_t(timeout / 1000), suseconds_t((timeout % 1000) * 1000)};
    int ready = ::select(highest + 1, &reads, &writes, &errors, &wait);
    if (ready > 0 && FD_ISSET(s_wakeFd, &reads)) {
        uint64_t count;
        while (::read(s_wakeFd, &count, sizeof count) > 0) {
        }
    }
    resumeAnswered();
    for (MHD_Daemon* d : s_daemons)
        if (d) MHD_run(d);
}

void requestLoop() {
    while (!s_stop.load()) serveRound(1000);
}

// Responses that the program completed before the server stops (a CLOSE
// just before the runtime ends) still go out: their connections are served
// until the kit has sent them, for at most a few seconds, so that a peer
// that does not read cannot hold up the runtime's end.
void sendCompletedResponses() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(COMPLETED_RESPONSE_GRACE);
    for (;;) {
        bool pending = false;
        for (HttpRequest* r : s_live) {
            Lock lock(g_httpRequestQueueLock);
            if (r->complete && !r->closed) pending = true;
        }
        if (!pending || std::chrono::steady_clock::now() >= deadline) return;
        serveRound(10);
    }
}

// The thread's end: no connection is left suspended when the kit stops.
void endServerThread() {
    sendCompletedResponses();
    abortLiveRequests();
    for (int i = 0; i < 2; ++i) {
        if (!s_daemons[i]) continue;
        MHD_stop_daemon(s_daemons[i]);
        s_daemons[i] = nullptr;
        s_boundPort[i] = 0;
    }
    s_live.clear();
    httpServerLog(8, "HTTP server thread exiting");
    closeServerLog();
    s_running = false;
    s_stop = false;
}

void* httpServerThread(void*) {
    httpServerLog(8, "HTTP server thread is running");
    if (s_wakeFd < 0) {
        httpServerLog(0, "Failed initializing sockets.");
        endServerThread();
        return nullptr;
    }
    const ServerConfig& c = s_config;
    bool https = c.httpsPort >= 0;
    int httpPort = c.httpPort < 0 && !https ? 80 : c.httpPort;
    if (!https || c.httpPort >= 0) {
        s_daemons[0] = startListener(httpPort, false, nullptr, nullptr, nullptr);
        if (s_daemons[0]) {
            s_boundPort[0] = boundPort(s_daemons[0]);
            httpServerLog(8, "listening on port %i", s_boundPort[0].load());
        } else {
            httpServerLog(0, "failed to start listening on port %i", httpPort);
        }
    }
    if (https) {
        httpServerLog(8, "Initializing HTTPS");
        std::string caFile;
        if (caBundlePath(caFile) != 0) {
            httpServerLog(0, "failed to get CA file path");
            endServerThread();
            return nullptr;
        }
        std::string certificatePath = c.folder + "https-cert.pem";
        std::string keyPath = c.folder + "https-private.pem";
        const char* missing = certificatePath.size() >= PATH_LIMIT ? "https-cert.pem"
                              : keyPath.size() >= PATH_LIMIT       ? "https-private.pem"
                                                                   : nullptr;
        if (missing) {
            httpServerLog(0, "failed to find file %s", missing);
            endServerThread();
            return nullptr;
        }
        std::string certificate, key;
        char password[KEY_PASSWORD_CAPACITY];
        int passwordLength = httpsKeyPasswordCallback(password, sizeof password);
        bool usable = passwordLength > 0 && passwordLength < KEY_PASSWORD_CAPACITY;
        if (readPemFile(certificatePath, certificate) && readPemFile(keyPath, key))
            s_daemons[1] = startListener(c.httpsPort, true, &certificate, &key, usable ? password : nullptr);
        explicit_bzero(password, sizeof password);
        explicit_bzero(key.data(), key.size());
        if (!s_daemons[1]) {
            httpServerLog(0, "failed to initialize HTTPS on port %i", c.httpsPort);
            endServerThread();
            return nullptr;
        }
        s_boundPort[1] = boundPort(s_daemons[1]);
        httpServerLog(8, "listening on port %i", s_boundPort[1].load());
    }
    httpServerLog(8, "Starting HTTP request processing loop");
    s_running = true;
    requestLoop();
    httpServerLog(8, "HTTP request processing loop stopped");
    endServerThread();
    return nullptr;
}

// ---- channels on the interpreter thread ------------------------------------------

HttpServerChannel* serverChannel(const UFCB* channel) {
    if (!channel || !channel->dataFile || channel->dataFile->httpKind != HTTP_KIND_SERVER) return nullptr;
    return static_cast<HttpServerChannel*>(channel->dataFile->http[0]);
}

int32_t lengthWord(const UFCB* channel) {
    int32_t word = 0;
    std::memcpy(&word, channel->ufbuffer, 4);
    return word;
}

int recordCapacity(const UFCB* channel) {
    return channel->ufbufferSize ? channel->ufbufferSize - 4 : channel->ufreclen;
}

// Hands text (and completion) of the current request to the server thread.
void handOver(HttpServerChannel& s, bool complete) {
    {
        Lock lock(g_httpRequestQueueLock);
        HttpRequest& r = *s.request;
        r.out.append(s.response);
        if (complete) r.complete = true;
        noteResponseLocked(s.request);
    }
    std::string().swap(s.response);
    wakeServer();
}

int openHttpServerFile(DataFile* file) {
    if (file->http[0]) return 740;
    if (int e = startHttpServer()) return e;
    auto* s = new (std::nothrow) HttpServerChannel;
    if (!s) {
        s_channelOpen = false;
        return 9000;
    }
    file->http[0] = s;
    return 0;
}

int closeHttpServerFile(DataFile* file) {
    if (!file->http[0]) return 0;
    finishHttpRequest(file);
    delete static_cast<HttpServerChannel*>(file->http[0]);
    file->http[0] = nullptr;
    s_channelOpen = false;
    return 0;
}

int readRecord(UFCB* channel) {
    if (!channel->ufbuffer || channel->ufreclen < 1 || recordCapacity(channel) < channel->ufreclen)
        return 9000;
    int length = 0;
    int e = readHttpRequest(channel, &length);
    if (e == 0) std::memcpy(channel->ufbuffer, &length, 4);
    return e;
}

int writeRecord(UFCB* channel) {
    if (!channel->ufbuffer) return 9000;
    return writeHttpResponse(channel, lengthWord(channel));
}

// FILE$ items of the current request.
int requestItem(UFCB* channel, int item, std::string& text) {
    if (item == 1) return getHttpRequestAuth(channel, text);
    if (item == 4) return flushHttpResponse(channel);
    HttpServerChannel* s = serverChannel(channel);
    if (!s) return 742;
    if (!s->request) return 746;
    const HttpRequest& r = *s->request;
    switch (item) {
        case 0:
            text = r.url;
            return 0;
        case 2:
            text = r.cookie;
            return 0;
        case 3:
            text = r.header;
            return 0;
        default:
            return 415;
    }
}

}  // namespace

void httpServerLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vServerLog(level, format, args);
    va_end(args);
}

int httpsKeyPasswordCallback(char* buffer, int capacity) {
    if (!s_config.keySet) return 0;
    int n = int(s_config.key.size());
    if (n <= capacity - 1) {
        std::memcpy(buffer, s_config.key.data(), size_t(n));
        buffer[n] = '\0';
    }
    return n;
}

int startHttpServer() {
    if (!s_started) {
        if (int e = usingLibrary(LazyLibrary::Microhttpd)) return e;
        s_started = true;
        if (!g_httpSettings.logFile.empty()) {
            char expanded[PATH_LIMIT];
            char path[PATH_LIMIT];
            if (expandFileName(g_httpSettings.logFile.c_str(), expanded, sizeof expanded) < 0 ||
                qdNameToOsPath(expanded, path, sizeof path) < 0) {
                logMessage(1, "Failed to process path information for the http server log file.");
            } else {
                int fd = openDescriptor(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                if (fd < 0) logMessage(1, "Failed to open the http server log file.");
                Lock lock(g_httpRequestQueueLock);
                s_logFd = fd;
            }
        }
        s_config.httpPort = g_httpSettings.httpPort;
        s_config.httpsPort = g_httpSettings.httpsPort;
        s_config.bufferSize = size_t(std::max(g_httpSettings.bufferSize, 0));
        s_config.folder = g_process.executableFolder;
        s_config.keySet = g_optionSettings.encryptionKeySet;
        s_config.key = g_optionSettings.encryptionKey;
        s_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        s_stop = false;
        int e = ::pthread_create(&s_thread, nullptr, httpServerThread, nullptr);
        if (e != 0) {
            logMessage(0, "Failed to start the HTTP server thread %i", e);
            closeServerLog();
            return 9000;
        }
        s_threadMade = true;
        httpServerLog(10, "HTTP server thread started successfully.");
    }
    if (s_channelOpen) return 740;
    s_channelOpen = true;
    return 0;
}

int readHttpRequest(UFCB* channel, int* length) {
    *length = 0;
    HttpServerChannel* s = serverChannel(channel);
    if (!s) return 742;
    if (!s->hasContent) {
        finishHttpRequest(channel->dataFile);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(channel->wait, 0));
        for (;;) {
            {
                Lock lock(g_httpRequestQueueLock);
                if (!s_queue.empty()) {
                    s->request = std::move(s_queue.front());
                    s_queue.pop_front();
                    break;
                }
            }
            int e = std::chrono::steady_clock::now() >= deadline ? 4145
                    : g_httpClientServices.checkHttpBreak        ? g_httpClientServices.checkHttpBreak()
                                                                 : checkBreakKey();
            if (e) {
                httpServerLog(10, "timeout waiting for HTTP request");
                return e;
            }
        }
        httpServerLog(10, "processing HTTP request");
        // The content is complete and no longer touched by the server thread.
        s->content.swap(s->request->content);
        s->readPosition = 0;
        s->hasContent = !s->content.empty();
    }
    size_t left = s->hasContent ? s->content.size() - s->readPosition : 0;
    if (left == 0) return 4270;
    size_t n = std::min(left, size_t(std::max<int>(channel->ufreclen, 0)));
    std::memcpy(channel->ufbuffer + 4, s->content.data() + s->readPosition, n);
    s->readPosition += n;
    *length = int(n);
    return 0;
}

int writeHttpResponse(UFCB* channel, int length) {
    HttpServerChannel* s = serverChannel(channel);
    if (!s) return 742;
    if (!s->request) return 716;  // HTTP sequence error
    if (length < 0 || length > recordCapacity(channel)) return 4271;
    std::string().swap(s->content);
    s->hasContent = false;
    s->readPosition = 0;
    s->response.append(reinterpret_cast<const char*>(channel->ufbuffer + 4), size_t(length));
    s->hasResponse = true;
    return 0;
}

void finishHttpRequest(DataFile* file) {
    auto* s = file ? static_cast<HttpServerChannel*>(file->http[0]) : nullptr;
    if (!s || !s->request) return;
    handOver(*s, true);
    s->request.reset();
    s->hasResponse = false;
    std::string().swap(s->content);
    s->hasContent = false;
    s->readPosition = 0;
}

int flushHttpResponse(UFCB* channel) {
    HttpServerChannel* s = serverChannel(channel);
    if (!s) return 742;
    if (!s->request) return 716;
    handOver(*s, false);
    return 0;
}

int getHttpRequestAuth(UFCB* channel, std::string& text) {
    text.clear();
    HttpServerChannel* s = serverChannel(channel);
    if (!s) return 742;
    if (!s->request) return 746;
    text = s->request->auth;
    return 0;
}

void shutdownHttp() {
    if (g_httpClientServices.endHttpClient) g_httpClientServices.endHttpClient();
    if (s_threadMade) {
        s_stop = true;
        wakeServer();
        while (s_running.load()) sleepMicroseconds(100000);
        ::pthread_join(s_thread, nullptr);
        s_threadMade = false;
    }
    closeServerLog();
    if (s_wakeFd >= 0) ::close(s_wakeFd);
    s_wakeFd = -1;
    {
        Lock lock(g_httpRequestQueueLock);
        s_queue.clear();
        s_resumeList.clear();
    }
    explicit_bzero(s_config.key.data(), s_config.key.size());
    s_config = ServerConfig{};
    s_stop = false;
    s_started = false;
}

void bindHttpServer() {
    g_fileDeviceServices.openHttpServer = openHttpServerFile;
    g_fileDeviceServices.readHttpServer = readRecord;
    g_fileDeviceServices.writeHttpServer = writeRecord;
    g_fileDeviceServices.closeHttpServer = closeHttpServerFile;
    g_httpChannelHooks.requestItem = requestItem;
    g_services.shutdownHttp = shutdownHttp;
}

#ifdef LM_TEST_HOOKS
int httpServerPortForTest(bool https) {
    return s_boundPort[https ? 1 : 0].load();
}
bool httpServerRunningForTest() {
    return s_running.load();
}
int httpRequestQueueLengthForTest() {
    Lock lock(g_httpRequestQueueLock);
    return int(s_queue.size());
}
#endif
