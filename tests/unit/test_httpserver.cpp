// HTTP server files: real requests from sockets in the test (plain and TLS)
// to the server on a loopback port chosen by the system, answered through
// the channel operations a program's READ, WRITE, FILE$ and CLOSE use.
#include "httpserver.h"

#include "channels.h"
#include "file.h"
#include "logger.h"
#include "real_files.h"
#include "saved_state.h"
#include "settings.h"
#include "startup.h"
#include "strfunct.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "testhooks.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// ---- a small HTTP client ------------------------------------------------------

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{30, 0};  // a broken server fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends a request and reads the reply until the server closes; seen is
// called with everything received so far after every read.
std::string sendRequest(int port, const std::string& request,
                        std::function<void(const std::string&)> seen = {}, bool closeAfterSending = false) {
    int fd = connectLoopback(port);
    if (fd < 0) return "connect failed";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    if (!closeAfterSending) {
        char block[65536];
        ssize_t n;
        while ((n = ::recv(fd, block, sizeof block, 0)) > 0) {
            raw.append(block, size_t(n));
            if (seen) seen(raw);
        }
    }
    ::close(fd);
    return raw;
}

// The same over TLS, trusting the test certificate.
std::string sendRequestTls(int port, const std::string& request) {
    int fd = connectLoopback(port);
    if (fd < 0) return "connect failed";
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, testCertificates().certificate.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    std::string raw;
    if (SSL_connect(ssl) != 1) {
        raw = "handshake failed";
    } else {
        SSL_write(ssl, request.data(), int(request.size()));
        char block[65536];
        int n;
        while ((n = SSL_read(ssl, block, sizeof block)) > 0) raw.append(block, size_t(n));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return raw;
}

struct Reply {
    int status = 0;
    std::string head, body;
};

// Splits a whole reply; a chunked body is decoded.
Reply parseReply(const std::string& raw) {
    Reply r;
    size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return r;
    r.status = std::atoi(raw.c_str() + 9);
    r.head = raw.substr(0, end + 2);
    std::string rest = raw.substr(end + 4);
    if (r.head.find("Transfer-Encoding: chunked") == std::string::npos) {
        r.body = rest;
        return r;
    }
    size_t p = 0;
    for (;;) {
        size_t lineEnd = rest.find("\r\n", p);
        if (lineEnd == std::string::npos) break;
        size_t size = std::strtoul(rest.c_str() + p, nullptr, 16);
        if (size == 0) break;
        r.body += rest.substr(lineEnd + 2, size);
        p = lineEnd + 2 + size + 2;
    }
    return r;
}

std::string basic(const std::string& credentials) {
    std::vector<unsigned char> out(4 * ((credentials.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(credentials.data()),
                            int(credentials.size()));
    return "Authorization: Basic " + std::string(reinterpret_cast<char*>(out.data()), size_t(n)) + "\r\n";
}

std::string get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: lumora\r\nConnection: close\r\n" + headers + "\r\n";
}

std::string post(const std::string& target, const std::string& content) {
    return "POST " + target + " HTTP/1.1\r\nHost: lumora\r\nConnection: close\r\nContent-Length: " +
           std::to_string(content.size()) + "\r\n\r\n" + content;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class Predicate>
bool eventually(Predicate done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// ---- the fixture: one HTTP server channel -------------------------------------------

constexpr int RECORD_LENGTH = 16;

// One channel as a program's OPEN makes it: by default an HTTP server
// channel ("HTTP=SERVER", a display file opened OUTIN, record length 16,
// WAIT=20); READ, WRITE and the FILE$ items go to the channel's file
// operations. Needs the current screen chain (TestScreenChain).
struct ServerChannel {
    int number;
    UFCB* channel = nullptr;
    explicit ServerChannel(int channelNumber = 5) : number(channelNumber) {}
    ~ServerChannel() { close(); }
    int openFile(const std::string& options = "NAME=WEB,HTTP=SERVER,RECL=" + std::to_string(RECORD_LENGTH) +
                                              ",WAIT=20",
                 int ioMode = IOMODE_OUTIN) {
        return real_files::openOn(number, options, 20 /* display */, ioMode, ACCESS_SEQUENTIAL, &channel);
    }
    int close() {
        if (!channel) return 0;
        int e = closeChannel(channel, nullptr, nullptr);
        channel = nullptr;
        return e;
    }
    // READ: the record read, or the error.
    int read(std::string* record = nullptr) {
        int e = fileOperation(channel, FOP_READ_LINE);
        int32_t length = 0;
        std::memcpy(&length, channel->ufbuffer, 4);
        if (e == 0 && record) record->assign(reinterpret_cast<char*>(channel->ufbuffer + 4), size_t(length));
        return e;
    }
    int write(const std::string& text) {
        auto length = int32_t(text.size());
        std::memcpy(channel->ufbuffer, &length, 4);
        std::memcpy(channel->ufbuffer + 4, text.data(), text.size());
        return fileOperation(channel, FOP_WRITE_TEXT);
    }
    // FILE$ items: 0 PAGE-URL, 1 PAGE-AUTH, 2 PAGE-COOKIE, 3 PAGE-HEADER, 4 PAGE-FLUSH.
    int item(int which, std::string& text) { return g_httpChannelHooks.requestItem(channel, which, text); }
};

class HttpServer : public ::testing::Test {
  protected:
    SavedServiceTables m_savedTables;
    TestScreenChain screens;
    HttpSettings savedHttp;
    std::string savedFolder, savedKey;
    bool savedKeySet = false;
    HttpClientServices savedClient;
    TempDrive drive;
    std::string logPath;

    void SetUp() override {
        bindHttpServer();
        savedHttp = g_httpSettings;
        savedFolder = g_process.executableFolder;
        savedKey = g_optionSettings.encryptionKey;
        savedKeySet = g_optionSettings.encryptionKeySet;
        savedClient = g_httpClientServices;
        g_httpSettings = HttpSettings{};
        g_httpSettings.httpPort = 0;  // any free port
        drive.setUp();
        screens.setUp();
    }
    void TearDown() override {
        screens.closeChannels();
        screens.tearDown();
        shutdownHttp();
        if (!logPath.empty()) {
            setLogging(0, logPath.c_str());
            closeLogFile();
        }
        g_httpSettings = savedHttp;
        g_process.executableFolder = savedFolder;
        g_optionSettings.encryptionKey = savedKey;
        g_optionSettings.encryptionKeySet = savedKeySet;
        g_httpClientServices = savedClient;
        drive.tearDown();
    }
    // Logs at level 10 into the temporary drive, with the server log beside it.
    std::string useServerLog() {
        logPath = drive.root + "/runtime.log";
        EXPECT_EQ(setLogging(10, logPath.c_str()), 0);
        g_httpSettings.logFile = "server.log";
        return drive.root + "/server.log";
    }
    static int port(bool https = false) {
        eventually([&] { return httpServerPortForTest(https) != 0; });
        return httpServerPortForTest(https);
    }
    // Sends a request from a thread of its own and waits until it is queued.
    static std::future<std::string> sendQueued(int port, const std::string& request, int queuedAfter) {
        auto reply = std::async(std::launch::async, [port, request] { return sendRequest(port, request); });
        EXPECT_TRUE(eventually([&] { return httpRequestQueueLengthForTest() >= queuedAfter; }));
        return reply;
    }
};

struct RequestCase {
    std::string request;
    std::string url, cookie, auth;
    std::vector<std::string> records;  // the READs of the content, then 4270
    std::string headerLine;            // a line PAGE-HEADER holds
};

TEST_F(HttpServer, RequestsAreReadInArrivalOrderWithTheirDetailsAndAnswered) {
    const std::string form = "name=Lumora&city=Nowhere&zip=12345&x=yz";  // three records of 16 bytes or less
    const std::string longUser(60, 'u'), longPassword(120, 'p');
    const RequestCase cases[] = {
        {get("/index.html?a=1&b=%20x"),
         "/index.html?a=1&b=%20x",
         "",
         "",
         {},
         "GET /index.html?a=1&b=%20x HTTP/1.1\r\n"},
        {post("/form", form),
         "/form",
         "",
         "",
         {form.substr(0, 16), form.substr(16, 16), form.substr(32)},
         "Content-Length: " + std::to_string(form.size()) + "\r\n"},
        {get("/c", "Cookie: a=1; b=2\r\n"), "/c", "a=1; b=2", "", {}, "Cookie: a=1; b=2\r\n"},
        {get("/a", basic("web:pa:ss")), "/a", "", "web:pa:ss", {}, "Host: lumora\r\n"},
        {get("/long", basic(longUser + ":" + longPassword)),
         "/long",
         "",
         longUser.substr(0, 50) + ":" + longPassword.substr(0, 100),
         {},
         "Connection: close\r\n"},
    };
    ServerChannel s;
    ASSERT_EQ(s.openFile(), 0);
    int p = port();
    ASSERT_NE(p, 0);
    std::vector<std::future<std::string>> replies;
    for (size_t i = 0; i < std::size(cases); ++i)
        replies.push_back(sendQueued(p, cases[i].request, int(i) + 1));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const RequestCase& c = cases[i];
        SCOPED_TRACE(c.url);
        std::string record;
        for (const std::string& expected : c.records) {
            ASSERT_EQ(s.read(&record), 0);
            EXPECT_EQ(record, expected);
        }
        EXPECT_EQ(s.read(), 4270);  // no (more) content
        std::string text;
        EXPECT_EQ(s.item(0, text), 0);
        EXPECT_EQ(text, c.url);
        EXPECT_EQ(s.item(1, text), 0);
        EXPECT_EQ(text, c.auth);
        EXPECT_EQ(s.item(2, text), 0);
        EXPECT_EQ(text, c.cookie);
        EXPECT_EQ(s.item(3, text), 0);
        EXPECT_NE(text.find(c.headerLine), std::string::npos) << text;
        EXPECT_EQ(text.compare(text.size() - 4, 4, "\r\n\r\n"), 0);
        ASSERT_EQ(s.write("reply "), 0);
        ASSERT_EQ(s.write(std::to_string(i)), 0);
        // The next READ completes this request (the last one: the close).
    }
    EXPECT_EQ(s.close(), 0);
    for (size_t i = 0; i < replies.size(); ++i) {
        Reply r = parseReply(replies[i].get());
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "reply " + std::to_string(i));
        EXPECT_NE(r.head.find("Content-Length: " + std::to_string(r.body.size())), std::string::npos)
            << r.head;
    }
}

TEST_F(HttpServer, ARequestWithoutResponseTextIsCompletedEmptyByTheNextRead) {
    ServerChannel s;
    ASSERT_EQ(s.openFile(), 0);
    auto reply = sendQueued(port(), get("/nothing"), 1);
    EXPECT_EQ(s.read(), 4270);
    s.channel->wait = 0;
    EXPECT_EQ(s.read(), 4145);  // completes /nothing, then finds no request
    Reply r = parseReply(reply.get());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
    EXPECT_NE(r.head.find("Content-Length: 0"), std::string::npos) << r.head;
}

TEST_F(HttpServer, SequenceAndChannelErrors) {
    ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());  // the plain display file goes through the share layer
    ServerChannel s;
    ServerChannel second(6);
    ServerChannel plain(7);
    ASSERT_EQ(s.openFile(), 0);
    EXPECT_EQ(second.openFile(), 740);  // one server channel at a time
    EXPECT_EQ(second.channel, nullptr) << "a refused OPEN leaves no channel";
    EXPECT_EQ(second.openFile(), 740) << "the refused OPEN's clean-up must not free the open one";
    ASSERT_EQ(plain.openFile("NAME=plain.txt,RECL=16,REPLACE", IOMODE_OUTPUT), 0);

    EXPECT_EQ(s.write("early"), 716);
    const struct { int item, error; } noRequest[] = {{0, 746}, {1, 746}, {2, 746}, {3, 746}, {4, 716}};
    for (auto c : noRequest) {
        std::string text = "x";
        EXPECT_EQ(s.item(c.item, text), c.error) << c.item;
    }
    std::string text;
    EXPECT_EQ(getHttpRequestAuth(plain.channel, text), 742);
    EXPECT_EQ(flushHttpResponse(plain.channel), 742);

    s.channel->wait = 0;
    EXPECT_EQ(s.read(), 4145);
    g_httpClientServices.checkHttpBreak = [] { return 9999; };
    s.channel->wait = 30;
    EXPECT_EQ(s.read(), 9999);

    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(second.openFile(), 0) << "the close frees the server for the next OPEN";
    EXPECT_EQ(plain.close(), 0);
    releaseWorkstationId();
    freeQdServerPaths();
}

TEST_F(HttpServer, FlushSendsTheResponseSoFarBeforeTheRequestIsCompleted) {
    ServerChannel s;
    ASSERT_EQ(s.openFile(), 0);
    int p = port();
    std::promise<void> firstPart;
    bool signalled = false;
    auto reply = std::async(std::launch::async, [&] {
        return sendRequest(p, get("/stream"), [&](const std::string& raw) {
            if (!signalled && raw.find("part one") != std::string::npos) {
                signalled = true;
                firstPart.set_value();
            }
        });
    });
    ASSERT_TRUE(eventually([] { return httpRequestQueueLengthForTest() == 1; }));
    EXPECT_EQ(s.read(), 4270);
    ASSERT_EQ(s.write("part one"), 0);
    std::string none;
    ASSERT_EQ(s.item(4, none), 0);
    EXPECT_EQ(none, "");
    ASSERT_EQ(firstPart.get_future().wait_for(30s), std::future_status::ready)
        << "the flushed text did not arrive";
    ASSERT_EQ(s.write(" and two"), 0);
    ASSERT_EQ(s.close(), 0);
    Reply r = parseReply(reply.get());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "part one and two");
}

TEST_F(HttpServer, BadClientsDoNotDisturbTheServer) {
    ServerChannel s;
    ASSERT_EQ(s.openFile(), 0);
    int p = port();
    // Content beyond the limit is refused by the server itself.
    Reply tooLarge = parseReply(sendRequest(p, post("/big", std::string(16 * 1024 * 1024 + 1, 'z'))));
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(httpRequestQueueLengthForTest(), 0);
    // A request line cut off, and a client gone before its answer.
    EXPECT_EQ(sendRequest(p, "GET /cut HT", {}, true), "");
    sendRequest(p, get("/gone"), {}, true);
    ASSERT_TRUE(eventually([] { return httpRequestQueueLengthForTest() == 1; }));
    std::string url;
    EXPECT_EQ(s.read(), 4270);
    EXPECT_EQ(s.item(0, url), 0);
    EXPECT_EQ(url, "/gone");
    EXPECT_EQ(s.write("nobody listens"), 0);
    auto reply = sendQueued(p, get("/after"), 1);
    EXPECT_EQ(s.read(), 4270);
    EXPECT_EQ(s.item(0, url), 0);
    EXPECT_EQ(url, "/after");
    EXPECT_EQ(s.write("still here"), 0);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(parseReply(reply.get()).body, "still here");
}

TEST_F(HttpServer, ShutdownDropsWaitingConnectionsAndTheServerCanStartAgain) {
    std::string serverLog = useServerLog();
    auto s = std::make_unique<ServerChannel>();
    ASSERT_EQ(s->openFile(), 0);
    int p = port();
    auto taken = sendQueued(p, get("/taken"), 1);
    EXPECT_EQ(s->read(), 4270);
    auto queued = sendQueued(p, get("/queued"), 1);
    shutdownHttp();
    EXPECT_FALSE(httpServerRunningForTest());
    EXPECT_EQ(httpServerPortForTest(false), 0);
    EXPECT_EQ(parseReply(taken.get()).status, 0) << "no answer after the shutdown";
    EXPECT_EQ(parseReply(queued.get()).status, 0);
    const char* lines[] = {"HTTP server thread is running",         "listening on port",
                           "Starting HTTP request processing loop", "processing HTTP request",
                           "HTTP request processing loop stopped",  "HTTP server thread exiting"};
    std::string logText = fileText(serverLog);
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = logText.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in\n" << logText;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(logText.find("(8)"), std::string::npos) << "lines carry the main log's prefix";

    EXPECT_EQ(s->close(), 0);
    s = std::make_unique<ServerChannel>();
    ASSERT_EQ(s->openFile(), 0);
    auto again = sendQueued(port(), get("/again"), 1);
    EXPECT_EQ(s->read(), 4270);
    EXPECT_EQ(s->write("back"), 0);
    EXPECT_EQ(s->close(), 0);
    EXPECT_EQ(parseReply(again.get()).body, "back");
}

TEST_F(HttpServer, AListenerThatCannotStartLeavesOpenWorkingAndReadsTimeOut) {
    // Another socket holds the port.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &size), 0);
    int taken = ntohs(a.sin_port);
    g_httpSettings.httpPort = taken;
    std::string serverLog = useServerLog();

    ServerChannel s;
    ASSERT_EQ(s.openFile(), 0);
    std::string expected = "failed to start listening on port " + std::to_string(taken);
    EXPECT_TRUE(eventually([&] { return fileText(serverLog).find(expected) != std::string::npos; }))
        << fileText(serverLog);
    EXPECT_TRUE(eventually([] { return httpServerRunningForTest(); })) << "the loop runs without a listener";
    s.channel->wait = 0;
    EXPECT_EQ(s.read(), 4145);
    ::close(holder);
}

struct HttpsCase {
    const char* name;
    bool encryptedKey;
    const char* passPhrase;  // the configured encryption key, or none
    bool serves;
};

TEST_F(HttpServer, HttpsWithAGeneratedCertificateAndOnlyTheHttpsListener) {
    const HttpsCase cases[] = {
        {"plain key", false, nullptr, true},
        {"plain key, a key configured", false, "unused-secret", true},
        {"encrypted key", true, "test-key-secret", true},
        {"encrypted key without its pass phrase", true, nullptr, false},
    };
    const TestCertificates& f = testCertificates();
    std::string folder = drive.root + "/bin/";
    std::filesystem::create_directories(folder);
    for (const HttpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(f.certificate, folder + "https-cert.pem",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(c.encryptedKey ? f.encryptedKey : f.key, folder + "https-private.pem",
                                   std::filesystem::copy_options::overwrite_existing);
        g_process.executableFolder = folder;
        g_optionSettings.encryptionKeySet = c.passPhrase != nullptr;
        g_optionSettings.encryptionKey = c.passPhrase ? c.passPhrase : "";
        g_httpSettings.httpPort = -1;
        g_httpSettings.httpsPort = 0;
        std::string serverLog = useServerLog();
        std::filesystem::remove(serverLog);

        ServerChannel s;
        ASSERT_EQ(s.openFile(), 0);  // a failing listener still lets the OPEN succeed
        if (!c.serves) {
            ASSERT_TRUE(eventually(
                [&] { return fileText(serverLog).find("HTTP server thread exiting") != std::string::npos; }));
            EXPECT_NE(fileText(serverLog).find("failed to initialize HTTPS on port 0"), std::string::npos);
            EXPECT_EQ(httpServerPortForTest(true), 0);
            s.channel->wait = 0;
            EXPECT_EQ(s.read(), 4145);
        } else {
            int p = port(true);
            ASSERT_NE(p, 0);
            EXPECT_EQ(httpServerPortForTest(false), 0) << "no plain listener with only an HTTPS port";
            auto reply =
                std::async(std::launch::async, [p] { return sendRequestTls(p, post("/secure", "abc")); });
            std::string record, url;
            ASSERT_EQ(s.read(&record), 0);
            EXPECT_EQ(record, "abc");
            EXPECT_EQ(s.item(0, url), 0);
            EXPECT_EQ(url, "/secure");
            EXPECT_EQ(s.write("over TLS"), 0);
            EXPECT_EQ(s.close(), 0);
            Reply r = parseReply(reply.get());
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, "over TLS");
        }
        s.close();
        shutdownHttp();
        setLogging(0, logPath.c_str());
        closeLogFile();
    }
}

TEST_F(HttpServer, HttpsKeyPasswordIsTheConfiguredKeyWhenItFits) {
    SavedValues savedOptions{g_optionSettings};
    struct {
        const char* key;  // null: none configured
        int capacity, result;
        const char* copied;
    } cases[] = {
        {nullptr, 16, 0, ""},
        {"secret", 16, 6, "secret"},
        {"secret", 7, 6, "secret"},
        {"secret", 6, 6, ""},  // no room for the terminator: nothing copied
    };
    for (auto c : cases) {
        g_optionSettings.encryptionKeySet = c.key != nullptr;
        g_optionSettings.encryptionKey = c.key ? c.key : "";
        // The server copies the settings when it starts.
        ServerChannel s;
        ASSERT_EQ(s.openFile(), 0);
        char buffer[16] = {};
        EXPECT_EQ(httpsKeyPasswordCallback(buffer, c.capacity), c.result) << c.capacity;
        EXPECT_STREQ(buffer, c.copied);
        s.close();
        shutdownHttp();
    }
}

}  // namespace
