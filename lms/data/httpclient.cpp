// HTTP client files (see httpclient.h for the invariants).
#include "httpclient.h"

#include "bopen.h"
#include "channels.h"
#include "common.h"
#include "file.h"
#include "file_os.h"
#include "lazylibs.h"
#include "logger.h"
#include "names.h"
#include "oscmd.h"
#include "qdfile.h"
#include "strsub.h"
#include "stubs.h"
#include "process.h"
#include "text.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <unistd.h>

namespace {

constexpr int ERR_BAD_CONTROL_LINE = 748;  // bad or prev defined keyword in HTTP control file
constexpr int ERR_NOT_HTTP_CLIENT = 744;
constexpr int ERR_TIMEOUT = 4145;          // time out while waiting for input from user or ASYNC file I/O
constexpr int ERR_END_OF_FILE = 4270;
constexpr int ERR_RECORD_LENGTH = 4271;
constexpr int ERR_CURL = 4340;             // unknown curl errorr see SYSERR$ function
constexpr int ERR_TOO_LONG = 4129;
constexpr int ERR_MEMORY = 9000;
constexpr int ERR_USER_BREAK = 9999;
constexpr int CONTROL_LINE_LIMIT = 800;
constexpr int KEYBOARD_PENDING = 9;        // keyboard request: a key the client reported, if any
constexpr int64_t POLL_PAUSE_MS = 100;     // the runtime's polling pause

// ---- control file -----------------------------------------------------------

enum ControlKeyword { KW_LOG, KW_USER_AGENT, KW_REFERER, KW_COOKIE_FILE, KW_COOKIE_JAR, KW_COOKIE, KW_DATA,
                      KW_HEADER, KW_DUMP_HEADERS, KW_SSLV2, KW_SSLV3, KW_RESULT };
// How often a keyword may appear.
enum Repeat { ONCE, MANY, LAST_COUNTS };
struct KeywordEntry {
    const char* word;
    ControlKeyword keyword;
    Repeat repeat;
};
// Tried in this order: COOKIE-FILE and COOKIE-JAR before COOKIE, which
// begins both.
constexpr KeywordEntry kKeywords[] = {
    {"LOG", KW_LOG, ONCE},
    {"USER-AGENT", KW_USER_AGENT, ONCE},
    {"REFERER", KW_REFERER, ONCE},
    {"COOKIE-FILE", KW_COOKIE_FILE, ONCE},
    {"COOKIE-JAR", KW_COOKIE_JAR, ONCE},
    {"COOKIE", KW_COOKIE, MANY},
    {"DATA", KW_DATA, ONCE},
    {"HEADER", KW_HEADER, MANY},
    {"DUMP-HEADERS", KW_DUMP_HEADERS, LAST_COUNTS},
    {"SSLV2", KW_SSLV2, ONCE},
    {"SSLV3", KW_SSLV3, ONCE},
    {"RESULT", KW_RESULT, ONCE},
};

bool startsWithWord(const char* line, const char* word) {
    for (; *word; ++word, ++line)
        if (upperChar(static_cast<unsigned char>(*line)) != static_cast<unsigned char>(*word)) return false;
    return true;
}

// A file-name value: the quoted-name token, expanded with the current drive
// and directory.
int expandValue(const char* value, std::string& out) {
    char token[LM_MAX_PATH];
    int consumed = 0;
    if (parseQuotedName(value, &consumed, token, sizeof token) < 0) return getLmError();
    char expanded[LM_MAX_PATH];
    if (expandFileName(token, expanded, sizeof expanded) < 0) return getLmError();
    out = expanded;
    return 0;
}

// A file-name value turned into an operating-system path (cookie files are
// handed to libcurl).
int osPathValue(const char* value, std::string& out) {
    std::string qdName;
    if (int e = expandValue(value, qdName)) return e;
    char path[LM_MAX_PATH];
    if (qdNameToOsPath(qdName.c_str(), path, sizeof path) < 0 || checkOsPath(path, qdName.c_str()) < 0)
        return getLmError();
    out = path;
    return 0;
}

int setControlValue(HttpClientControlFile* c, ControlKeyword keyword, const char* value) {
    switch (keyword) {
    case KW_LOG: return expandValue(value, c->logFile);
    case KW_USER_AGENT: c->userAgent = value; return 0;
    case KW_REFERER: c->referer = value; return 0;
    case KW_COOKIE_FILE: return osPathValue(value, c->cookieFile);
    case KW_COOKIE_JAR: return osPathValue(value, c->cookieJar);
    case KW_COOKIE:
        if (!c->cookies.empty()) c->cookies += ';';
        c->cookies += value;
        return 0;
    case KW_DATA: return expandValue(value, c->dataFile);
    case KW_HEADER: c->headers.emplace_back(value); return 0;
    case KW_DUMP_HEADERS: return expandValue(value, c->dumpHeaders);
    case KW_SSLV2: c->sslVersion = 2; return 0;
    case KW_SSLV3: c->sslVersion = 3; return 0;
    case KW_RESULT: c->result = value; return 0;
    }
    return ERR_BAD_CONTROL_LINE;
}

// ---- process-wide libcurl state -----------------------------------------------

CURLM* s_multi = nullptr;
bool s_curlStarted = false;

int startCurl() {
    if (s_multi) return 0;
    if (int e = usingLibrary(LazyLibrary::Curl)) return e;
    initHttpSsl();
    if (!s_curlStarted) {
        if (curl_global_init(CURL_GLOBAL_NOTHING) != CURLE_OK) return ERR_MEMORY;
        s_curlStarted = true;
    }
    s_multi = curl_multi_init();
    return s_multi ? 0 : ERR_MEMORY;
}

// The CA bundle: the file LM_HTTP_CA_BUNDLE names, else "ca-bundle.crt"
// beside the runtime when it is there; empty means libcurl's (the system's)
// trusted certificates. The peer is verified in every case.
int caBundlePath(std::string& path) {
    const char* setting = std::getenv(HTTP_CA_BUNDLE_VARIABLE);
    if (setting && *setting) {
        path = setting;
    } else {
        path = g_process.executableFolder + "ca-bundle.crt";
        if (path.size() < LM_MAX_PATH && ::access(path.c_str(), R_OK) != 0) path.clear();
    }
    return path.size() >= LM_MAX_PATH ? ERR_TOO_LONG : 0;
}

// ---- per-request state --------------------------------------------------------

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What one request keeps alive while libcurl uses it.
struct HttpRequest {
    UFCB* channel = nullptr;
    HttpClientBuffers* buffers = nullptr;
    std::string body;
    std::string caBundle;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    bool writeFailed = false;
};

HttpClientBuffers* buffersOf(const DataFile* file) {
    return file ? static_cast<HttpClientBuffers*>(file->http[2]) : nullptr;
}
HttpClientControlFile* controlOf(const DataFile* file) {
    return file ? static_cast<HttpClientControlFile*>(file->httpControl) : nullptr;
}

size_t curlWriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    size_t n = size * count;
    try {
        request->buffers->response.append(data, n);
    } catch (const std::bad_alloc&) {
        request->writeFailed = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    return n;
}

size_t curlHeaderDumpCallback(char* data, size_t size, size_t count, void* user) {
    int handle = static_cast<int>(reinterpret_cast<intptr_t>(user));
    size_t n = size * count;
    if (n == 0) return 0;
    int written = n > INT32_MAX ? -1 : qdWriteFile(handle, data, static_cast<int>(n));
    if (written < 0 || static_cast<size_t>(written) != n) {
        logMessage(2, "Error %i writing data to dump-headers file", getLmError());
        return 0;
    }
    return n;
}

// Credentials of outgoing headers never reach the trace (or the LOG file
// it is written to): the header's value is replaced.
void appendMaskedHeaders(std::string& trace, const char* data, size_t size) {
    static constexpr const char* kSecret[] = {"AUTHORIZATION:", "PROXY-AUTHORIZATION:"};
    size_t start = 0;
    while (start < size) {
        const char* line = data + start;
        const void* nl = std::memchr(line, '\n', size - start);
        size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - line) + 1 : size - start;
        bool masked = false;
        for (const char* word : kSecret) {
            size_t w = std::strlen(word);
            if (length > w && startsWithWord(std::string(line, w).c_str(), word)) {
                trace.append(line, w);
                trace += " *****";
                trace += nl ? "\r\n" : "";
                masked = true;
                break;
            }
        }
        if (!masked) trace.append(line, length);
        start += length;
    }
}

int curlDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    static constexpr const char* kPrefix[] = {"Curl Info: ", "Header In: ", "Header Out: ", "Data In: ",
                                              "Data Out: ", "SSL Data In: ", "SSL Data Out: "};
    auto* request = static_cast<HttpRequest*>(user);
    std::string& trace = request->buffers->trace;
    try {
        unsigned index = static_cast<unsigned>(type);
        trace += index < std::size(kPrefix) ? kPrefix[index] : "Unrecognized: ";
        if (type == CURLINFO_HEADER_OUT)
            appendMaskedHeaders(trace, data, size);
        else
            trace.append(data, size);
    } catch (const std::bad_alloc&) {
        // The trace is a diagnostic: without memory it stays as it is.
    }
    return 0;
}

// A libcurl failure: its text goes into the trace, its code becomes the
// last system error (SYSERR$).
int curlError(HttpClientBuffers* buffers, int code) {
    char text[64];
    formatString(text, sizeof text, "CURL error %i means ", code);
    buffers->trace += text;
    buffers->trace += curl_easy_strerror(static_cast<CURLcode>(code));
    buffers->trace += '\n';
    rememberSystemError(SYSERR_KIND_CURL, code);
    return ERR_CURL;
}

// The whole content of a QD-named file appended to out; 0 or its error.
int appendFileContent(const std::string& name, std::string& out) {
    int handle = qdOpenFile(name.c_str(), nullptr, 0, OFW_EXISTING);
    if (handle <= 0) return getLmError();
    char block[8192];
    int error = 0;
    for (;;) {
        int n = qdReadFile(handle, block, sizeof block);
        if (n < 0) {
            error = getLmError();
            break;
        }
        if (n == 0) break;
        out.append(block, static_cast<size_t>(n));
    }
    qdCloseFile(handle);
    return error;
}

template <typename T>
int setOption(HttpRequest& request, CURL* easy, CURLoption option, T value) {
    CURLcode code = curl_easy_setopt(easy, option, value);
    return code == CURLE_OK ? 0 : curlError(request.buffers, code);
}

// Options of the request, in order; the first failing one ends the setup.
int setupCurlHandle(CURL* easy, HttpRequest& request) {
    DataFile* file = request.channel->dataFile;
    HttpClientControlFile* control = controlOf(file);
    if (int e = caBundlePath(request.caBundle)) return e;
    // The channel's name is the URL; only HTTP and HTTPS are spoken, and
    // encrypted connections are TLS 1.2 or newer with the peer verified.
    if (int e = setOption(request, easy, CURLOPT_URL, file->name)) return e;
    if (int e = setOption(request, easy, CURLOPT_PROTOCOLS_STR, "http,https")) return e;
    if (int e = setOption(request, easy, CURLOPT_NOSIGNAL, 1L)) return e;
    if (int e = setOption(request, easy, CURLOPT_WRITEDATA, static_cast<void*>(&request))) return e;
    if (int e = setOption(request, easy, CURLOPT_WRITEFUNCTION, curlWriteCallback)) return e;
    if (!request.caBundle.empty())
        if (int e = setOption(request, easy, CURLOPT_CAINFO, request.caBundle.c_str())) return e;
    if (int e = setOption(request, easy, CURLOPT_SSL_VERIFYPEER, 1L)) return e;
    if (int e = setOption(request, easy, CURLOPT_SSL_VERIFYHOST, 2L)) return e;

    if (control && !control->dataFile.empty())
        if (int e = appendFileContent(control->dataFile, request.body)) return e;
    request.body += request.buffers->requestBody;
    if (!request.body.empty()) {
        if (request.body.size() > static_cast<size_t>(INT32_MAX)) return ERR_MEMORY;
        if (int e = setOption(request, easy, CURLOPT_POST, 1L)) return e;
        if (int e = setOption(request, easy, CURLOPT_POSTFIELDS, request.body.data())) return e;
        if (int e = setOption(request, easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()))) return e;
    } else if (int e = setOption(request, easy, CURLOPT_POST, 0L)) {
        return e;
    }
    if (int e = setOption(request, easy, CURLOPT_VERBOSE, 1L)) return e;
    if (int e = setOption(request, easy, CURLOPT_DEBUGDATA, static_cast<void*>(&request))) return e;
    if (int e = setOption(request, easy, CURLOPT_DEBUGFUNCTION, curlDebugCallback)) return e;

    long tls = CURL_SSLVERSION_TLSv1_2;
    if (control) {
        if (!control->userAgent.empty())
            if (int e = setOption(request, easy, CURLOPT_USERAGENT, control->userAgent.c_str())) return e;
        if (!control->referer.empty())
            if (int e = setOption(request, easy, CURLOPT_REFERER, control->referer.c_str())) return e;
        if (!control->cookies.empty())
            if (int e = setOption(request, easy, CURLOPT_COOKIE, control->cookies.c_str())) return e;
        if (!control->cookieFile.empty())
            if (int e = setOption(request, easy, CURLOPT_COOKIEFILE, control->cookieFile.c_str())) return e;
        if (!control->cookieJar.empty())
            if (int e = setOption(request, easy, CURLOPT_COOKIEJAR, control->cookieJar.c_str())) return e;
        if (!control->headers.empty()) {
            for (const std::string& h : control->headers) {
                curl_slist* list = curl_slist_append(request.headers.get(), h.c_str());
                if (!list) return ERR_MEMORY;
                (void)request.headers.release();
                request.headers.reset(list);
            }
            if (int e = setOption(request, easy, CURLOPT_HTTPHEADER, request.headers.get())) return e;
        }
        if (!control->dumpHeaders.empty()) {
            if (control->dumpHeadersHandle > 0) qdCloseFile(control->dumpHeadersHandle);
            control->dumpHeadersHandle = qdOpenFile(control->dumpHeaders.c_str(), nullptr, 2, OFW_REPLACE);
            if (control->dumpHeadersHandle <= 0) {
                control->dumpHeadersHandle = 0;
                return getLmError();
            }
            if (int e = setOption(request, easy, CURLOPT_HEADERFUNCTION, curlHeaderDumpCallback)) return e;
            void* handle = reinterpret_cast<void*>(static_cast<intptr_t>(control->dumpHeadersHandle));
            if (int e = setOption(request, easy, CURLOPT_HEADERDATA, handle)) return e;
        }
        // SSLV2 and SSLV3 are broken protocols: asking for either keeps the
        // TLS 1.2 minimum rather than weakening the connection.
    }
    return setOption(request, easy, CURLOPT_SSLVERSION, tls);
}

// ---- results of a request -------------------------------------------------------

std::string fixedText(double value) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

std::string integerText(long value) {
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The RESULT template with each "<B>name</B>" replaced by the transfer's
// value, written to the log handle.
void writeHttpResults(CURL* easy, int handle, const std::string& pattern) {
    // OFFSET: libcurl's 64-bit counters, shown like the doubles.
    enum Format { TEXT, INTEGER, DOUBLE, OFFSET };
    struct Item {
        const char* name;
        CURLINFO info;
        Format format;
    };
    static constexpr Item kItems[] = {
        {"url_effective", CURLINFO_EFFECTIVE_URL, TEXT},
        {"http_code", CURLINFO_RESPONSE_CODE, INTEGER},
        {"time_total", CURLINFO_TOTAL_TIME, DOUBLE},
        {"time_namelookup", CURLINFO_NAMELOOKUP_TIME, DOUBLE},
        {"time_connect", CURLINFO_CONNECT_TIME, DOUBLE},
        {"time_pretransfer", CURLINFO_PRETRANSFER_TIME, DOUBLE},
        {"time_starttransfer", CURLINFO_STARTTRANSFER_TIME, DOUBLE},
        {"size_download", CURLINFO_SIZE_DOWNLOAD_T, OFFSET},
        {"size_upload", CURLINFO_SIZE_UPLOAD_T, OFFSET},
        {"size_header", CURLINFO_HEADER_SIZE, INTEGER},
        {"size_request", CURLINFO_REQUEST_SIZE, INTEGER},
        {"speed_download", CURLINFO_SPEED_DOWNLOAD_T, OFFSET},
        {"speed_upload", CURLINFO_SPEED_UPLOAD_T, OFFSET},
        {"content_type", CURLINFO_CONTENT_TYPE, TEXT},
    };
    StringMap map;
    for (const Item& item : kItems) {
        std::string value;
        bool ok = false;
        if (item.format == TEXT) {
            char* text = nullptr;
            ok = curl_easy_getinfo(easy, item.info, &text) == CURLE_OK && text;
            if (ok) value = text;
        } else if (item.format == INTEGER) {
            long n = 0;
            ok = curl_easy_getinfo(easy, item.info, &n) == CURLE_OK;
            if (ok) value = integerText(n);
        } else if (item.format == OFFSET) {
            curl_off_t n = 0;
            ok = curl_easy_getinfo(easy, item.info, &n) == CURLE_OK;
            if (ok) value = fixedText(static_cast<double>(n));
        } else {
            double d = 0;
            ok = curl_easy_getinfo(easy, item.info, &d) == CURLE_OK;
            if (ok) value = fixedText(d);
        }
        if (!ok) value = std::string("invalid value for(") + item.name + ")";
        std::string key = std::string("<B>") + item.name + "</B>";
        setStringMapText(key.c_str(), value.c_str(), &map);
    }
    auto* text = static_cast<bstring*>(std::malloc(sizeof(bstring) + pattern.size()));
    if (!text) return;
    text->length = static_cast<int32_t>(pattern.size());
    std::memcpy(text->text(), pattern.data(), pattern.size());
    bstring* out = applyStringMap(&map, text);
    std::free(text);
    if (!out) return;
    if (out->length > 0 && qdWriteFile(handle, out->text(), out->length) != out->length)
        logMessage(2, "Problem writing to log file %i", getLmError());
    std::free(out);
}

// LOG: the file is rewritten with the channel's whole trace and the results.
void writeHttpLog(CURL* easy, const HttpClientControlFile& control, const HttpClientBuffers& buffers) {
    int handle = qdOpenFile(control.logFile.c_str(), nullptr, 2, OFW_REPLACE);
    if (handle <= 0) {
        logMessage(2, "Unable to open HTTP log file %s error %i", control.logFile.c_str(), getLmError());
        return;
    }
    const std::string& trace = buffers.trace;
    if (!trace.empty()) {
        int n = trace.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(trace.size());
        if (qdWriteFile(handle, trace.data(), n) != n) logMessage(2, "Problem writing to log file %i", getLmError());
    }
    if (!control.result.empty()) writeHttpResults(easy, handle, control.result);
    qdCloseFile(handle);
}

// Drives the transfer to its end, the deadline or a break. 0 with *code the
// transfer's result, or 4145 / a break error.
int runTransfer(CURL* easy, int waitSeconds, CURLcode* code) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(waitSeconds);
    *code = CURLE_OK;
    for (;;) {
        int running = 0;
        CURLMcode m;
        do {
            m = curl_multi_perform(s_multi, &running);
        } while (m == CURLM_CALL_MULTI_PERFORM);
        if (m != CURLM_OK || running == 0) break;
        if (Clock::now() > deadline) return ERR_TIMEOUT;
        // The pause watches the transfer's sockets, so data is taken as soon
        // as it arrives; the links are served between the waits.
        curl_multi_poll(s_multi, nullptr, 0, static_cast<int>(POLL_PAUSE_MS), nullptr);
        if (int e = checkHttpBreak(false)) return e;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            *code = message->data.result;
            return 0;
        }
    }
    // The multi handle failed without finishing the transfer: a failure,
    // never an empty success.
    *code = CURLE_FAILED_INIT;
    return 0;
}

int performRequest(UFCB* channel, HttpClientBuffers* buffers) {
    if (int e = startCurl()) return e;
    buffers->response.clear();
    buffers->readPosition = 0;
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) return ERR_MEMORY;
    HttpRequest request;
    request.channel = channel;
    request.buffers = buffers;
    HttpClientControlFile* control = controlOf(channel->dataFile);
    int result = setupCurlHandle(easy.get(), request);
    if (result == 0) {
        CURLcode code = CURLE_FAILED_INIT;
        if (curl_multi_add_handle(s_multi, easy.get()) == CURLM_OK) {
            result = runTransfer(easy.get(), channel->wait, &code);
            curl_multi_remove_handle(s_multi, easy.get());
        }
        if (result == ERR_TIMEOUT) {
            buffers->trace += "HTTP session terminated due to LM timeout\n";
        } else if (result == ERR_USER_BREAK) {
            buffers->trace += "HTTP session terminated due to user break\n";
        } else if (result == 0 && code != CURLE_OK) {
            result = request.writeFailed ? ERR_MEMORY : curlError(buffers, code);
        }
        if (result == 0) buffers->requestBody.clear();
        if (control && !control->logFile.empty()) writeHttpLog(easy.get(), *control, *buffers);
    }
    if (result != 0) {
        // A partial response is never handed out as if it were whole.
        buffers->response.clear();
        return result;
    }
    buffers->responseHeld = true;
    return 0;
}

int32_t lengthWord(const UFCB* u) {
    int32_t word = 0;
    std::memcpy(&word, u->ufbuffer, 4);
    return word;
}

int recordCapacity(const UFCB* u) { return u->ufbufferSize ? u->ufbufferSize - 4 : u->ufreclen; }

// ---- hooks --------------------------------------------------------------------

FileDeviceServices s_otherHttp;  // the HTTP server's services, bound before these
void (*s_otherShutdown)() = nullptr;

int openHttpFile(DataFile* file) {
    if (file->httpKind != HTTP_KIND_CLIENT)
        return s_otherHttp.openHttp ? s_otherHttp.openHttp(file) : MISSING_FILE_SERVICE;
    if (!buffersOf(file)) {
        auto* buffers = new (std::nothrow) HttpClientBuffers();
        if (!buffers) return ERR_MEMORY;
        file->http[2] = buffers;
    }
    return 0;
}

int readHttpLine(UFCB* channel) {
    if (channel->dataFile->httpKind != HTTP_KIND_CLIENT)
        return s_otherHttp.readHttpLine ? s_otherHttp.readHttpLine(channel) : MISSING_FILE_SERVICE;
    int length = 0;
    return performHttpRead(channel, &length);
}

int writeHttp(UFCB* channel) {
    if (channel->dataFile->httpKind != HTTP_KIND_CLIENT)
        return s_otherHttp.writeHttp ? s_otherHttp.writeHttp(channel) : MISSING_FILE_SERVICE;
    if (!channel->ufbuffer) return ERR_MEMORY;
    return appendHttpRequestData(channel, lengthWord(channel));
}

void shutdownHttpLayers() {
    shutdownHttpClient();
    if (s_otherShutdown) s_otherShutdown();
}

void closeHttpFile(DataFile* file) {
    if (file->httpKind == HTTP_KIND_CLIENT || buffersOf(file) || controlOf(file)) freeHttpBuffers(file);
    if (file->httpKind != HTTP_KIND_CLIENT && s_otherHttp.closeHttp) s_otherHttp.closeHttp(file);
}

}  // namespace

// ---- control file -----------------------------------------------------------

HttpClientControlFile::~HttpClientControlFile() {
    if (dumpHeadersHandle > 0) qdCloseFile(dumpHeadersHandle);
}

int parseHttpControlLine(HttpClientControlFile* control, const char* line) {
    for (const KeywordEntry& k : kKeywords) {
        if (!startsWithWord(line, k.word)) continue;
        // SSLV2 and SSLV3 share one slot: together at most once.
        int slot = k.keyword == KW_SSLV3 ? KW_SSLV2 : k.keyword;
        uint32_t bit = 1u << slot;
        if (k.repeat == ONCE && (control->given & bit)) return ERR_BAD_CONTROL_LINE;
        const char* value = line + std::strlen(k.word);
        while (*value == ' ' || *value == '\t') ++value;
        try {
            if (int e = setControlValue(control, k.keyword, value)) return e;
        } catch (const std::bad_alloc&) {
            return ERR_MEMORY;
        }
        control->given |= bit;
        return 0;
    }
    return ERR_BAD_CONTROL_LINE;
}

int openHttpControlFile(const char* name, HttpClientControlFile** out) {
    *out = nullptr;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) < 0) return getLmError();
    int handle = qdOpenFile(expanded, nullptr, 0, OFW_EXISTING);
    if (handle <= 0) return getLmError();
    auto control = std::unique_ptr<HttpClientControlFile>(new (std::nothrow) HttpClientControlFile());
    if (!control) {
        qdCloseFile(handle);
        return ERR_MEMORY;
    }
    // Lines end at LF (a CR before it is dropped); a line longer than the
    // limit is refused rather than split into two.
    std::string line;
    bool tooLong = false;
    int error = 0;
    auto finishLine = [&]() {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > CONTROL_LINE_LIMIT) tooLong = true;
        int e = tooLong ? ERR_BAD_CONTROL_LINE : parseHttpControlLine(control.get(), line.c_str());
        if (e) logMessage(1, "Error %i processing HTTP CONTROL file caused by %s", e, line.c_str());
        line.clear();
        tooLong = false;
        return e;
    };
    char block[4096];
    for (;;) {
        int n = qdReadFile(handle, block, sizeof block);
        if (n < 0) {
            error = getLmError();
            break;
        }
        if (n == 0) {
            if (!line.empty() || tooLong) error = finishLine();
            break;
        }
        for (int i = 0; i < n && !error; ++i) {
            char c = block[i];
            if (c == '\n') {
                error = finishLine();
            } else if (line.size() < CONTROL_LINE_LIMIT + 1) {  // room for a CR before the LF
                line += c;
            } else {
                tooLong = true;
            }
        }
        if (error) break;
    }
    qdCloseFile(handle);
    if (error) return error;
    *out = control.release();
    return 0;
}

// ---- READ and WRITE -----------------------------------------------------------

int performHttpRead(UFCB* channel, int* length) {
    *length = 0;
    HttpClientBuffers* buffers = buffersOf(channel->dataFile);
    if (!buffers || !channel->ufbuffer) return ERR_MEMORY;
    if (!buffers->responseHeld) {
        int e;
        try {
            e = performRequest(channel, buffers);
        } catch (const std::bad_alloc&) {
            e = ERR_MEMORY;
        }
        if (e) return e;
    }
    size_t available = buffers->response.size() - buffers->readPosition;
    int capacity = std::min<int>(channel->ufreclen, recordCapacity(channel));
    size_t n = std::min<size_t>(available, capacity > 0 ? static_cast<size_t>(capacity) : 0);
    if (n == 0) return ERR_END_OF_FILE;
    std::memcpy(channel->ufbuffer + 4, buffers->response.data() + buffers->readPosition, n);
    buffers->readPosition += n;
    auto word = static_cast<int32_t>(n);
    std::memcpy(channel->ufbuffer, &word, 4);
    *length = word;
    return 0;
}

int appendHttpRequestData(UFCB* channel, int length) {
    HttpClientBuffers* buffers = buffersOf(channel->dataFile);
    if (!buffers || !channel->ufbuffer) return ERR_MEMORY;
    if (length < 0 || length > recordCapacity(channel)) return ERR_RECORD_LENGTH;
    buffers->response.clear();
    buffers->readPosition = 0;
    buffers->responseHeld = false;
    try {
        buffers->requestBody.append(reinterpret_cast<const char*>(channel->ufbuffer + 4), static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return ERR_MEMORY;
    }
    return 0;
}

void freeHttpBuffers(DataFile* file) {
    delete buffersOf(file);
    file->http[2] = nullptr;
    delete controlOf(file);
    file->httpControl = nullptr;
}

int httpClientText(UFCB* channel, std::string& text) {
    HttpClientBuffers* buffers = channel ? buffersOf(channel->dataFile) : nullptr;
    if (!buffers || !buffers->responseHeld) return ERR_NOT_HTTP_CLIENT;
    text = buffers->response;
    return 0;
}

// ---- break check and process state ----------------------------------------------

int checkHttpBreak(bool pause) {
    if (pause)
        pollWithPause();
    else
        pollEvents();
    int32_t key = keyboardCall(KEYBOARD_PENDING, -1);
    // A program that ignores breaks keeps waiting.
    if (key == 1 && g_stubHooks.attentionIgnored && g_stubHooks.attentionIgnored()) return 0;
    return keyStatusToError(key);
}

void initHttpSsl() {
    static std::once_flag once;
    std::call_once(once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr); });
}

void shutdownHttpClient() {
    if (s_multi) {
        curl_multi_cleanup(s_multi);
        s_multi = nullptr;
    }
    if (s_curlStarted) {
        curl_global_cleanup();
        s_curlStarted = false;
    }
}

void bindHttpClient() {
    // The HTTP server binds the same file services: calls for its files go on
    // to what it bound.
    FileDeviceServices& s = g_fileDeviceServices;
    if (s.openHttp != openHttpFile) {
        s_otherHttp = s;
        s.openHttp = openHttpFile;
        s.readHttpLine = readHttpLine;
        s.writeHttp = writeHttp;
        s.closeHttp = closeHttpFile;
    }
    g_openHooks.openHttpControlFile = [](DataFile* file, const char* name) {
        HttpClientControlFile* control = nullptr;
        if (int e = openHttpControlFile(name, &control)) return e;
        delete controlOf(file);
        file->httpControl = control;
        return 0;
    };
    g_httpChannelHooks.clientText = httpClientText;
    if (g_services.shutdownHttp != shutdownHttpLayers) {
        s_otherShutdown = g_services.shutdownHttp;
        g_services.shutdownHttp = shutdownHttpLayers;
    }
}
