// HTTP client files against a small HTTP server on 127.0.0.1 run by the test
// itself (plain and TLS); nothing leaves the machine.
#include "httpclient.h"

#include "bopen.h"
#include "channels.h"
#include "printio.h"
#include "file.h"
#include "file_os.h"
#include "lazylibs.h"
#include "logger.h"
#include "real_files.h"
#include "remote.h"
#include "startup.h"
#include "stubs.h"
#include "strfunct.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "tls_test_support.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One-connection-at-a-time HTTP server: records each request (head and
// body) and answers with a fixed response, stays silent, or speaks TLS.
class TestHttpServer {
public:
    enum Mode { RESPOND, SILENT, TLS };

    explicit TestHttpServer(Mode mode = RESPOND) : m_mode(mode) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        socklen_t n = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TestHttpServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    std::string url(const char* path = "/r") const {
        return std::string(m_mode == TLS ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    void setResponse(std::string body, std::string extraHeaders = "") {
        std::lock_guard<std::mutex> hold(m_lock);
        m_response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extraHeaders +
                     "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    void setMode(Mode mode) { m_mode = mode; }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }
    void handle(int fd) {
        if (m_mode == SILENT) {
            while (!m_stop && m_mode == SILENT) ::poll(nullptr, 0, 20);
            return;
        }
        TlsPeer tls;
        if (m_mode == TLS && !tls.start(fd, false)) return;
        auto receive = [&](char* b, int n) {
            return m_mode == TLS ? SSL_read(tls.ssl, b, n) : static_cast<int>(::recv(fd, b, size_t(n), 0));
        };
        std::string in;
        char block[4096];
        size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            int n = receive(block, sizeof block);
            if (n <= 0) return;
            in.append(block, size_t(n));
        }
        size_t length = 0;
        std::string head = in.substr(0, headEnd);
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t cl = lower.find("content-length:");
        if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
        while (in.size() < headEnd + 4 + length) {
            int n = receive(block, sizeof block);
            if (n <= 0) return;
            in.append(block, size_t(n));
        }
        std::string response;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_requests.push_back(in);
            response = m_response;
        }
        if (m_mode == TLS) {
            tls.writeAll(response.data(), int(response.size()));
            tls.shutdownBothWays();
        } else {
            ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
        }
    }

    std::atomic<Mode> m_mode;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_response = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    std::vector<std::string> m_requests;
};

std::string bodyOf(const std::string& request) {
    size_t p = request.find("\r\n\r\n");
    return p == std::string::npos ? std::string() : request.substr(p + 4);
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A display channel opened HTTP=CLIENT on a URL by a program's OPEN (record
// length and WAIT= given, CONTROL= when a control file is named), driven
// through the file operations like READ and WRITE statements. Needs the
// current screen chain (TestScreenChain).
struct HttpChannel {
    std::string url;
    int recordLength, waitSeconds;
    UFCB* channel = nullptr;

    HttpChannel(const std::string& address, int recl, int wait = 15)
        : url(address), recordLength(recl), waitSeconds(wait) {}
    ~HttpChannel() {
        if (channel) {
            EXPECT_EQ(closeChannel(channel, nullptr, nullptr), 0);
        }
    }
    int open(const char* control = nullptr) {
        std::string text = "NAME=" + url + ",HTTP=CLIENT,RECL=" + std::to_string(recordLength) +
                           ",WAIT=" + std::to_string(waitSeconds);
        if (control) text += std::string(",CONTROL=") + control;
        return real_files::openOn(5, text, 20 /* display */, IOMODE_OUTIN, ACCESS_SEQUENTIAL, &channel);
    }
    int write(const std::string& record) {
        int32_t n = int32_t(record.size());
        std::memcpy(channel->ufbuffer, &n, 4);
        std::memcpy(channel->ufbuffer + 4, record.data(), record.size());
        return fileOperation(channel, FOP_WRITE_TEXT);
    }
    int read(std::string& chunk) {
        int rc = fileOperation(channel, FOP_READ_LINE);
        int32_t n = 0;
        std::memcpy(&n, channel->ufbuffer, 4);
        chunk = rc == 0 ? std::string(reinterpret_cast<char*>(channel->ufbuffer + 4), size_t(n)) : "";
        return rc;
    }
    std::string trace() const { return static_cast<HttpClientBuffers*>(channel->dataFile->http[2])->trace; }
};

class HttpClientTest : public ::testing::Test {
protected:
    SavedServiceTables m_savedTables;
    TestScreenChain screens;
    void SetUp() override {
        bindHttpClient();
        drive.setUp();
        screens.setUp();
    }
    void TearDown() override {
        screens.closeChannels();
        EXPECT_EQ(firstDataFile()->next, nullptr) << "a file was left in the list";
        screens.tearDown();
        ::unsetenv(HTTP_CA_BUNDLE_VARIABLE);
        drive.tearDown();
    }
    // Writes a file on drive C; returns its QD name.
    std::string makeFile(const char* name, const std::string& content) {
        std::ofstream(drive.root + "/" + name, std::ios::binary) << content;
        return name;
    }
    std::string pathOf(const char* name) { return drive.root + "/" + name; }
    TempDrive drive;
};

TEST_F(HttpClientTest, ReadWithoutWriteGetsAndReturnsTheResponseInRecordChunks) {
    TestHttpServer server;
    server.setResponse("0123456789abcdefghijKLMNO");
    HttpChannel h(server.url("/page?x=1"), 10);
    ASSERT_EQ(h.open(), 0);
    std::string chunk;
    std::string text;
    ASSERT_EQ(g_httpChannelHooks.clientText(h.channel, text), 744);  // nothing performed yet
    const char* expected[] = {"0123456789", "abcdefghij", "KLMNO"};
    for (const char* e : expected) {
        ASSERT_EQ(h.read(chunk), 0);
        EXPECT_EQ(chunk, e);
    }
    EXPECT_EQ(h.read(chunk), 4270);
    EXPECT_EQ(h.read(chunk), 4270);  // stays at the end until the next WRITE
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /page?x=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
    ASSERT_EQ(g_httpChannelHooks.clientText(h.channel, text), 0);
    EXPECT_EQ(text, "0123456789abcdefghijKLMNO");
}

TEST_F(HttpClientTest, ResponsesOfAnySizeComeBackWhole) {
    struct Case {
        size_t size;
        int recordLength;
    };
    const Case cases[] = {{0, 10}, {1, 10}, {10, 10}, {70001, 4096}, {300000, 80}};
    for (const Case& c : cases) {
        std::string body(c.size, ' ');
        for (size_t i = 0; i < c.size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
        TestHttpServer server;
        server.setResponse(body);
        HttpChannel h(server.url(), c.recordLength);
        ASSERT_EQ(h.open(), 0);
        std::string all, chunk;
        size_t reads = 0;
        int rc;
        while ((rc = h.read(chunk)) == 0) {
            all += chunk;
            ++reads;
        }
        EXPECT_EQ(rc, 4270) << c.size;
        EXPECT_EQ(all, body) << c.size;
        EXPECT_EQ(reads, (c.size + size_t(c.recordLength) - 1) / size_t(c.recordLength)) << c.size;
    }
}

TEST_F(HttpClientTest, WrittenRecordsArePostedOnceByTheNextRead) {
    TestHttpServer server;
    server.setResponse("ok");
    HttpChannel h(server.url(), 20);
    ASSERT_EQ(h.open(), 0);
    std::string chunk;
    ASSERT_EQ(h.write("name=a&"), 0);
    ASSERT_EQ(h.write("value=1"), 0);
    ASSERT_EQ(h.read(chunk), 0);
    EXPECT_EQ(chunk, "ok");
    EXPECT_EQ(h.read(chunk), 4270);
    ASSERT_EQ(h.write("second"), 0);  // drops the held response
    ASSERT_EQ(h.read(chunk), 0);
    EXPECT_EQ(chunk, "ok");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("POST /r ", 0), 0u);
    EXPECT_EQ(bodyOf(requests[0]), "name=a&value=1");
    EXPECT_EQ(bodyOf(requests[1]), "second");  // the first body was sent and dropped
}

TEST_F(HttpClientTest, ControlFileSetsAgentRefererCookiesHeadersAndBodyFile) {
    TestHttpServer server;
    server.setResponse("x");
    makeFile("body.txt", "from-file;");
    std::string control = makeFile("ctl.txt",
                                   "USER-AGENT\tLumoraTest/1\r\n"
                                   "referer   http://ref.example/\n"
                                   "COOKIE a=1\n"
                                   "COOKIE b=2\n"
                                   "HEADER X-One: 1\n"
                                   "HEADER X-Two: two\n"
                                   "DATA body.txt\n");
    HttpChannel h(server.url(), 10);
    ASSERT_EQ(h.open(control.c_str()), 0);
    std::string chunk;
    ASSERT_EQ(h.write("record"), 0);
    ASSERT_EQ(h.read(chunk), 0);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    for (const char* line : {"User-Agent: LumoraTest/1\r\n", "Referer: http://ref.example/\r\n",
                             "Cookie: a=1;b=2\r\n", "X-One: 1\r\n", "X-Two: two\r\n"})
        EXPECT_NE(r.find(line), std::string::npos) << line << " in " << r;
    EXPECT_EQ(bodyOf(r), "from-file;record");
}

TEST_F(HttpClientTest, ControlFileLines) {
    struct Case {
        const char* text;
        int result;
    };
    const std::string longLine = "HEADER X: " + std::string(800, 'v');
    const Case cases[] = {
        {"LOG a.log\nUSER-AGENT u\n", 0},
        {"log a.log\nLOG b.log\n", 748},           // LOG only once
        {"RESULT one\nRESULT two\n", 748},
        {"SSLV2\nSSLV3\n", 748},                    // together at most once
        {"COOKIE a\nCOOKIE b\nHEADER h: 1\nHEADER h: 2\n", 0},
        {"DUMP-HEADERS a.txt\nDUMP-HEADERS b.txt\n", 0},  // the last one counts
        {"COOKIE-FILE c.txt\nCOOKIE x=1\nCOOKIE-JAR c.txt\n", 0},
        {"BOGUS value\n", 748},
        {"USER-AGENT u\n\n", 748},                  // an empty line is no keyword
        {"DATA \"unterminated\n", 1003},
        {"COOKIE-JAR jar?.txt\n", 600},            // no wildcards in a path handed to the library
    };
    for (const Case& c : cases) {
        std::string name = makeFile("c.ctl", c.text);
        HttpClientControlFile* control = nullptr;
        EXPECT_EQ(openHttpControlFile(name.c_str(), &control), c.result) << c.text;
        EXPECT_EQ(control != nullptr, c.result == 0) << c.text;
        delete control;
    }
    HttpClientControlFile* control = nullptr;
    EXPECT_EQ(openHttpControlFile(makeFile("long.ctl", longLine + "\n").c_str(), &control), 748);
    EXPECT_EQ(openHttpControlFile("missing.ctl", &control), 4152);

    ASSERT_EQ(openHttpControlFile(makeFile("v.ctl", "COOKIE-FILE in.txt\nCOOKIE-JAR out.txt\n"
                                                   "DUMP-HEADERS one.txt\nDUMP-HEADERS two.txt\nSSLV3\n")
                                      .c_str(),
                                  &control),
              0);
    EXPECT_EQ(control->cookieFile, pathOf("in.txt"));  // an operating-system path
    EXPECT_EQ(control->cookieJar, pathOf("out.txt"));
    EXPECT_TRUE(control->cookies.empty());
    EXPECT_NE(control->dumpHeaders.find("two.txt"), std::string::npos);
    EXPECT_EQ(control->sslVersion, 3);
    delete control;
}

TEST_F(HttpClientTest, RejectedControlLineIsLogged) {
    std::string log = pathOf("lumora.log");
    ASSERT_EQ(setLogging(1, log.c_str()), 0);
    HttpClientControlFile* control = nullptr;
    EXPECT_EQ(openHttpControlFile(makeFile("c.ctl", "LOG a\nLOG b\n").c_str(), &control), 748);
    setLogging(0, log.c_str());
    closeLogFile();
    EXPECT_NE(readFileText(log).find("Error 748 processing HTTP CONTROL file caused by LOG b"), std::string::npos);
}

TEST_F(HttpClientTest, LogFileHoldsTheWholeTraceAndTheResults) {
    TestHttpServer server;
    server.setResponse("hello");
    std::string control = makeFile("ctl.txt",
                                   "LOG trace.log\n"
                                   "HEADER Authorization: Basic c2VjcmV0\n"
                                   "RESULT [<B>http_code</B>|<B>content_type</B>|<B>size_download</B>]\n");
    HttpChannel h(server.url(), 80);
    ASSERT_EQ(h.open(control.c_str()), 0);
    std::string chunk;
    ASSERT_EQ(h.read(chunk), 0);
    ASSERT_EQ(h.write("again"), 0);
    ASSERT_EQ(h.read(chunk), 0);
    std::string log = readFileText(pathOf("trace.log"));
    size_t first = log.find("Header Out: GET /r");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Header Out: POST /r", first), std::string::npos) << log;  // both requests, rewritten
    EXPECT_NE(log.find("Header In: HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(log.find("[200|text/plain|5.000000]"), std::string::npos) << log;
    EXPECT_NE(log.find("Authorization: *****"), std::string::npos);
    EXPECT_EQ(log.find("c2VjcmV0"), std::string::npos);  // the credential never reaches the trace
    // The server did get it.
    EXPECT_NE(server.requests()[0].find("Authorization: Basic c2VjcmV0"), std::string::npos);
}

TEST_F(HttpClientTest, DumpHeadersAndCookieJarFeedTheNextChannel) {
    TestHttpServer server;
    server.setResponse("body", "Set-Cookie: session=42; Path=/\r\nX-Extra: yes\r\n");
    std::string control = makeFile("ctl.txt", "DUMP-HEADERS headers.txt\nCOOKIE-JAR jar.txt\n");
    {
        HttpChannel h(server.url(), 80);
        ASSERT_EQ(h.open(control.c_str()), 0);
        std::string chunk;
        ASSERT_EQ(h.read(chunk), 0);
        EXPECT_EQ(chunk, "body");
        std::string headers = readFileText(pathOf("headers.txt"));
        EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
        EXPECT_NE(headers.find("X-Extra: yes\r\n"), std::string::npos);
        EXPECT_EQ(headers.find("body"), std::string::npos);
    }
    EXPECT_NE(readFileText(pathOf("jar.txt")).find("session\t42"), std::string::npos);
    std::string second = makeFile("ctl2.txt", "COOKIE-FILE jar.txt\n");
    HttpChannel h(server.url(), 80);
    ASSERT_EQ(h.open(second.c_str()), 0);
    std::string chunk;
    ASSERT_EQ(h.read(chunk), 0);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("Cookie: session=42\r\n"), std::string::npos) << requests[1];
}

TEST_F(HttpClientTest, FailuresGiveLumoraErrorsWithTheLibraryCodeAsSystemError) {
    int closedPort;
    {
        TestHttpServer gone;
        closedPort = std::stoi(gone.url().substr(17));
    }
    struct Case {
        std::string url;
        int curlCode;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", 7},  // could not connect
        {"file:///etc/passwd", 1},                                       // only HTTP and HTTPS
        {"http://", 3},                                                  // malformed URL
    };
    for (const Case& c : cases) {
        rememberSystemError(SYSERR_KIND_OS, 0);
        HttpChannel h(c.url, 80);
        ASSERT_EQ(h.open(), 0);
        std::string chunk;
        EXPECT_EQ(h.read(chunk), 4340) << c.url;
        SystemError e = getLastSystemError();
        EXPECT_EQ(e.kind, SYSERR_KIND_CURL) << c.url;
        EXPECT_EQ(e.code, c.curlCode) << c.url;
        EXPECT_NE(h.trace().find("CURL error " + std::to_string(c.curlCode) + " means "), std::string::npos);
        std::string text;
        EXPECT_EQ(g_httpChannelHooks.clientText(h.channel, text), 744);  // no response held
    }
}

TEST_F(HttpClientTest, FailedReadKeepsTheBodyForTheRetryAndMissingBodyFileStopsTheRequest) {
    TestHttpServer server;
    server.setResponse("ok");
    std::string control = makeFile("ctl.txt", "DATA nothere.txt\n");
    HttpChannel h(server.url(), 10);
    ASSERT_EQ(h.open(control.c_str()), 0);
    ASSERT_EQ(h.write("payload"), 0);
    std::string chunk;
    EXPECT_EQ(h.read(chunk), 4152);
    EXPECT_TRUE(server.requests().empty());
    makeFile("nothere.txt", "F:");
    ASSERT_EQ(h.read(chunk), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(bodyOf(server.requests()[0]), "F:payload");
}

TEST_F(HttpClientTest, SilentServerEndsAtTheChannelsWaitTimeAndTheRetrySendsTheSameBody) {
    TestHttpServer server(TestHttpServer::SILENT);
    server.setResponse("late");
    HttpChannel h(server.url(), 10, 1);
    ASSERT_EQ(h.open(), 0);
    ASSERT_EQ(h.write("payload"), 0);
    std::string chunk;
    EXPECT_EQ(h.read(chunk), 4145);
    EXPECT_NE(h.trace().find("HTTP session terminated due to LM timeout"), std::string::npos);
    server.setMode(TestHttpServer::RESPOND);
    ASSERT_EQ(h.read(chunk), 0);
    EXPECT_EQ(chunk, "late");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(bodyOf(server.requests()[0]), "payload");
}

TEST_F(HttpClientTest, HttpsVerifiesTheServerAgainstTheCaBundle) {
    TestHttpServer server(TestHttpServer::TLS);
    server.setResponse("secure");
    // Self-signed, unknown to the system's trusted certificates: refused.
    {
        HttpChannel h(server.url(), 20);
        ASSERT_EQ(h.open(), 0);
        std::string chunk;
        EXPECT_EQ(h.read(chunk), 4340);
        EXPECT_EQ(getLastSystemError().code, 60) << h.trace();  // peer certificate not verified
    }
    ::setenv(HTTP_CA_BUNDLE_VARIABLE, testCertificates().certificate.c_str(), 1);
    HttpChannel h(server.url(), 20);
    ASSERT_EQ(h.open(), 0);
    std::string chunk;
    ASSERT_EQ(h.read(chunk), 0) << h.trace();
    EXPECT_EQ(chunk, "secure");
}

// A key typed while the request runs: here the debugger's key while the
// client link is down, the one keyboard source a test can drive.
struct TypedKey {
    static inline int32_t key = -1;
    static inline bool ignored = false;
    TypedKey(int32_t k, bool attentionIgnored) {
        key = k;
        ignored = attentionIgnored;
        g_connectionState = 1;
        g_pollDebugSocket = [] { return true; };
        g_stubHooks.takeDebuggerKey = [] { return key; };
        g_stubHooks.attentionIgnored = [] { return ignored; };
    }
    ~TypedKey() {
        g_connectionState = 0;
        g_pollDebugSocket = nullptr;
        g_stubHooks.takeDebuggerKey = nullptr;
        g_stubHooks.attentionIgnored = nullptr;
    }
};

TEST_F(HttpClientTest, BreakCheckMapsKeys) {
    struct Case {
        int32_t key;
        bool ignored;
        int result;
    };
    const Case cases[] = {{1, false, 9999}, {1, true, 0}, {4097, false, 10010}, {-2, false, 10022},
                          {65, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        TypedKey typed(c.key, c.ignored);
        EXPECT_EQ(checkHttpBreak(false), c.result) << c.key;
    }
}

TEST_F(HttpClientTest, UserBreakEndsARunningRequest) {
    TestHttpServer server(TestHttpServer::SILENT);
    HttpChannel h(server.url(), 10, 30);
    ASSERT_EQ(h.open(), 0);
    TypedKey typed(1, false);
    std::string chunk;
    EXPECT_EQ(h.read(chunk), 9999);
    EXPECT_NE(h.trace().find("HTTP session terminated due to user break"), std::string::npos);
}

TEST_F(HttpClientTest, AMissingLibcurlIsReportedAsAMissingLibraryAndLogged) {
    TestHttpServer server;
    server.setResponse("one");
    g_services.shutdownHttp();  // the next request starts the library again
    std::string log = pathOf("lumora.log");
    ASSERT_EQ(setLogging(1, log.c_str()), 0);
    g_lazyLibraryNameHook[int(LazyLibrary::Curl)] = "libcurl.so.999";
    HttpChannel h(server.url(), 10);
    ASSERT_EQ(h.open(), 0);
    std::string chunk;
    int missing = h.read(chunk);
    g_lazyLibraryNameHook[int(LazyLibrary::Curl)] = nullptr;
    EXPECT_EQ(missing, 331);  // dll not found
    EXPECT_EQ(h.write(""), 0);
    EXPECT_EQ(h.read(chunk), 0);  // with the library there the request goes out
    EXPECT_EQ(chunk, "one");
    setLogging(0, log.c_str());
    closeLogFile();
    EXPECT_NE(readFileText(log).find("Loading the library libcurl.so.999 failed: libcurl.so.999: cannot open shared"),
              std::string::npos);
}

TEST_F(HttpClientTest, ShutdownReleasesTheLibraryAndALaterRequestStartsItAgain) {
    TestHttpServer server;
    server.setResponse("one");
    ASSERT_NE(g_services.shutdownHttp, nullptr);
    HttpChannel h(server.url(), 10);
    ASSERT_EQ(h.open(), 0);
    std::string chunk;
    ASSERT_EQ(h.read(chunk), 0);
    g_services.shutdownHttp();
    ASSERT_EQ(h.write(""), 0);
    ASSERT_EQ(h.read(chunk), 0);
    EXPECT_EQ(chunk, "one");
}

}  // namespace

namespace {

// The whole road of a program's OPEN: option text, control file, the file
// operations of READ and WRITE, CLOSE.
class HttpClientOpenTest : public HttpClientTest {
protected:
    ScreenChain& chain = screens.chain;

    int open(const std::string& text, int channelNumber) {
        UFCB* opened = nullptr;
        return real_files::openOn(channelNumber, text, 20 /* display */, IOMODE_OUTIN, ACCESS_SEQUENTIAL, &opened);
    }
    UFCB* channel(int number) { return real_files::openedChannel(number); }
};

TEST_F(HttpClientOpenTest, OpenWithControlFileThenWriteReadAndClose) {
    TestHttpServer server;
    server.setResponse("answer-text");
    makeFile("ctl.txt", "USER-AGENT OpenTest\n");
    ASSERT_EQ(open("NAME=" + server.url() + ",HTTP=CLIENT,CONTROL=ctl.txt,RECL=6", 5), 0);
    UFCB* ch = channel(5);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->dataFile->httpKind, HTTP_KIND_CLIENT);
    int32_t n = 3;
    std::memcpy(ch->ufbuffer, &n, 4);
    std::memcpy(ch->ufbuffer + 4, "q=1", 3);
    ASSERT_EQ(fileOperation(ch, FOP_WRITE_TEXT), 0);
    ASSERT_EQ(fileOperation(ch, FOP_READ_LINE), 0);
    std::memcpy(&n, ch->ufbuffer, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ch->ufbuffer + 4), size_t(n)), "answer");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("User-Agent: OpenTest\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(requests[0]), "q=1");
    EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
}

TEST_F(HttpClientOpenTest, BadControlFileFailsTheOpen) {
    makeFile("bad.txt", "LOG a\nLOG b\n");
    EXPECT_EQ(open("NAME=http://127.0.0.1:1/,HTTP=CLIENT,CONTROL=bad.txt", 6), 748);
    EXPECT_EQ(channel(6), nullptr);
    EXPECT_EQ(open("NAME=http://127.0.0.1:1/,HTTP=CLIENT,CONTROL=none.txt", 6), 4152);
}

}  // namespace
