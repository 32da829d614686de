// The lmlistener executable in its TESTING console mode, driven by a TLS
// client over real sockets: application lookup, the logon dialogue through
// PAM (pam_wrapper with pam_matrix and a test-only password, never a system
// password), the start of a stand-in runtime as the user, and multisession
// brokering. A small Python program stands in for lmserver: it records its
// user, folder and arguments and writes a greeting to the inherited socket.
#include "listenerpackets.h"
#include "security.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
const char* const PAM_WRAPPER_LIBRARY = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
const char* const PAM_MATRIX_MODULE = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
const char* const TEST_USER = "nobody";
const char* const TEST_PASSWORD = "test-only-secret";  // known only to pam_matrix's file

const char* const FAKE_RUNTIME = R"(#!/usr/bin/env python3
import os, sys, pwd
args = sys.argv[1:]
field = [a for a in args if a.startswith("CLIENT_SERVER:")][0][len("CLIENT_SERVER:"):]
sock_hex, port_hex, password = field.split(":")
forwarded = os.read(int(password[2:], 16), 4096).decode() if password.startswith("FD") else ""
with open("result.tmp", "w") as f:
    f.write("\n".join([pwd.getpwuid(os.getuid()).pw_name, os.getcwd()] + args + ["DBPW=" + forwarded]) + "\n")
os.rename("result.tmp", "result")
os.write(int(sock_hex, 16), b"RUNTIME-HELLO")
)";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sanitizer runtime must come before pam_wrapper in LD_PRELOAD.
std::string sanitizerRuntime() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        size_t at = line.find('/');
        if (at != std::string::npos && line.find("libasan.so") != std::string::npos) return line.substr(at);
    }
    return "";
}

int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    ::close(s);
    return ntohs(sa.sin_port);
}

int connectTo(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            timeval tv{20, 0};
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            return s;
        }
        ::close(s);
        ::usleep(50000);
    }
    return -1;
}

// Raw bytes after the last TLS session ended: what the runtime wrote.
std::string readRaw(int s, size_t length) {
    std::string out;
    char buffer[64];
    while (out.size() < length) {
        ssize_t n = ::recv(s, buffer, std::min(sizeof buffer, length - out.size()), 0);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

class ListenerProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::access(PAM_WRAPPER_LIBRARY, R_OK) != 0 || ::getpwnam(TEST_USER) == nullptr || ::geteuid() != 0)
            return;
        char pattern[] = "/tmp/lmlistenerprocXXXXXX";
        s_folder = ::mkdtemp(pattern);
        ::chmod(s_folder.c_str(), 0755);
        std::string run = s_folder + "/run";
        std::filesystem::create_directory(run);
        ::chmod(run.c_str(), 0777);  // the stand-in runtime writes there as the test user
        std::string fake = s_folder + "/fake-runtime";
        std::ofstream(fake) << FAKE_RUNTIME;
        ::chmod(fake.c_str(), 0755);
        std::string pam = s_folder + "/pam";
        std::filesystem::create_directory(pam);
        std::ofstream(s_folder + "/passdb") << TEST_USER << ":" << TEST_PASSWORD << ":lmlistener\n";
        std::ofstream(pam + "/lmlistener") << "auth required " << PAM_MATRIX_MODULE << " passdb=" << s_folder
                                            << "/passdb\naccount required " << PAM_MATRIX_MODULE << " passdb="
                                            << s_folder << "/passdb\n";
        std::ofstream(pam + "/other") << "auth required pam_deny.so\naccount required pam_deny.so\n";
        s_port = freePort();
        std::ofstream(s_folder + "/lmlistener.conf")
            << "LOGFILE=" << s_folder << "/listener.log\nLOGLEVEL=9\nPORT=" << s_port << "\n"
            << "[ LABEL=demo STARTDIR=" << run << " EXECUTABLE=" << fake << " ACTION=GO\n CAPTION=\"Demo App\"\n ]\n"
            << "[ LABEL=forward STARTDIR=" << run << " EXECUTABLE=" << fake << " CONFIG=lm.sys WSID=7 FORWARD_PW_TO_DB ]\n"
            << "[ LABEL=multi STARTDIR=" << run << " EXECUTABLE=" << fake << " MULTISESSION ]\n";
        const TestCertificates& certificates = testCertificates();
        s_pid = ::fork();
        if (s_pid == 0) {
            if (::chdir(s_folder.c_str()) != 0) ::_exit(126);
            std::string preload = sanitizerRuntime();
            preload = preload.empty() ? PAM_WRAPPER_LIBRARY : preload + ":" + PAM_WRAPPER_LIBRARY;
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::setenv("PAM_WRAPPER", "1", 1);
            ::setenv("PAM_WRAPPER_SERVICE_DIR", pam.c_str(), 1);
            ::setenv("LM_LISTENER_CERTIFICATE", certificates.certificate.c_str(), 1);
            ::setenv("LM_LISTENER_PRIVATE_KEY", certificates.key.c_str(), 1);
            ::setenv("LM_PASSWORD_KEY", certificates.passwordKey.c_str(), 1);
            ::execl(LM_LISTENER_PATH, LM_LISTENER_PATH, "testing", nullptr);
            ::_exit(127);
        }
    }
    static void TearDownTestSuite() {
        if (s_pid > 0) {
            ::kill(s_pid, SIGTERM);
            int status = 0;
            ::waitpid(s_pid, &status, 0);
            s_exitStatus = status;
        }
        if (!s_folder.empty()) std::filesystem::remove_all(s_folder);
    }
    void SetUp() override {
        if (s_pid <= 0) GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
        setSslSettings(testSslSettings());
        std::filesystem::remove(s_folder + "/run/result");
    }

    // Connects and asks for the label: the socket and the reply (status byte
    // and text).
    int findApplication(int level, const ListenerId& session, const std::string& label, std::string* reply,
                        TlsPeer& peer) {
        int s = connectTo(s_port);
        EXPECT_GE(s, 0);
        EXPECT_TRUE(peer.start(s, true));
        peer.writeFrame(*buildFindApplication(level, session, label));
        auto answer = peer.readFrame();
        if (!answer) return s;
        EXPECT_EQ(answer->getMessageId(), LISTENER_FIND_APPLICATION_REPLY);
        reply->assign(reinterpret_cast<const char*>(answer->body()), size_t(answer->bodyLength()));
        return s;
    }
    // Asks for a label that exists and moves on to the security process:
    // the socket, with `security` connected to it.
    int reachSecurityProcess(int level, const ListenerId& session, const std::string& label, TlsPeer& security) {
        TlsPeer first;
        std::string reply;
        int s = findApplication(level, session, label, &reply, first);
        EXPECT_EQ(reply, std::string(1, '\0'));
        EXPECT_TRUE(first.shutdownBothWays());
        EXPECT_TRUE(security.start(s, true));
        return s;
    }
    // The end of every successful logon: acceptance, the TLS shutdown, and
    // the started runtime's greeting on the same socket.
    static void expectAcceptedAndRuntime(TlsPeer& security, int s) {
        auto accepted = security.readFrame();
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->getMessageId(), LISTENER_PASSWORD_ACCEPTED);
        ASSERT_TRUE(security.shutdownBothWays());
        EXPECT_EQ(readRaw(s, 13), "RUNTIME-HELLO");
    }
    std::string log() const { return readFile(s_folder + "/listener.log"); }
    // The stand-in runtime's record, once it is there.
    std::vector<std::string> waitForRuntime() {
        std::string path = s_folder + "/run/result";
        for (int i = 0; i < 400 && ::access(path.c_str(), R_OK) != 0; ++i) ::usleep(25000);
        std::vector<std::string> lines;
        std::istringstream in(readFile(path));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string s_folder;
    static int s_port;
    static pid_t s_pid;
    static int s_exitStatus;
};
std::string ListenerProcessTest::s_folder;
int ListenerProcessTest::s_port = 0;
pid_t ListenerProcessTest::s_pid = -1;
int ListenerProcessTest::s_exitStatus = 0;

ListenerId zeroId() { return ListenerId{}; }
}  // namespace

TEST_F(ListenerProcessTest, UnknownLabelIsRefusedWithItsText) {
    for (const char* label : {"nope", "DEM", "demox"}) {
        TlsPeer peer;
        std::string reply;
        int s = findApplication(431, zeroId(), label, &reply, peer);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(uint8_t(reply[0]), 0xFF);
        EXPECT_EQ(reply.substr(1), std::string("Application '") + label + "' not found in lmlistener.conf.");
        ::close(s);
    }
}

TEST_F(ListenerProcessTest, CloseAsFirstPacketEndsTheConnection) {
    int s = connectTo(s_port);
    TlsPeer peer;
    ASSERT_TRUE(peer.start(s, true));
    peer.writeFrame(*makeListenerPacket(LISTENER_CLOSE));
    EXPECT_EQ(peer.readFrame(), nullptr);
    ::close(s);
}

TEST_F(ListenerProcessTest, InteractiveLogonStartsTheRuntimeAsTheUser) {
    TlsPeer security;
    int s = reachSecurityProcess(0, zeroId(), "DEMO", security);  // level 0, label in another case
    // Level 0: no version and no caption; the plain request, a refusal with
    // the system's text, and a second request.
    auto request = security.readFrame();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getMessageId(), LISTENER_PASSWORD_REQUEST);
    security.writeFrame(*buildPasswordAnswer(true, TEST_USER, "wrong-test-password"));
    auto message = security.readFrame();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMessageId(), LISTENER_LOGON_MESSAGE);
    EXPECT_EQ(message->body()[message->bodyLength() - 1], 0);
    request = security.readFrame();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getMessageId(), LISTENER_PASSWORD_REQUEST);
    security.writeFrame(*buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD));
    ASSERT_NO_FATAL_FAILURE(expectAcceptedAndRuntime(security, s));
    std::vector<std::string> lines = waitForRuntime();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], TEST_USER);
    EXPECT_EQ(lines[1], s_folder + "/run");
    EXPECT_EQ(lines[2], "GO");
    EXPECT_EQ(lines[3], std::string("-@") + TEST_USER);
    char port[16];
    std::snprintf(port, sizeof port, ":%x:", s_port);
    EXPECT_EQ(lines[4].rfind("CLIENT_SERVER:", 0), 0u);
    EXPECT_NE(lines[4].find(std::string(port) + "NO_DB_PASSWORD"), std::string::npos) << lines[4];
    EXPECT_EQ(lines.back(), "DBPW=");
    ::close(s);
    std::string text = log();
    EXPECT_NE(text.find("Logon attempt was unsuccessful."), std::string::npos);
    EXPECT_EQ(text.find(TEST_PASSWORD), std::string::npos);  // never logged
}

TEST_F(ListenerProcessTest, EncryptedAnswerAndForwardedPassword) {
    TlsPeer security;
    int s = reachSecurityProcess(431, zeroId(), "forward", security);
    auto version = security.readFrame();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getMessageId(), LISTENER_VERSION);
    EXPECT_EQ(readBigEndian32(version->body()), 23u);
    auto request = security.readFrame();  // no caption configured
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getMessageId(), LISTENER_PASSWORD_REQUEST2);
    std::string encrypted;
    ASSERT_EQ(encryptPassword(TEST_PASSWORD, &encrypted), 0);
    security.writeFrame(*buildPasswordAnswer2(true, TEST_USER, encrypted));
    ASSERT_NO_FATAL_FAILURE(expectAcceptedAndRuntime(security, s));
    std::vector<std::string> lines = waitForRuntime();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], s_folder + "/run");
    EXPECT_EQ(lines[2], "-lm.sys");
    EXPECT_EQ(lines[3], "-7");
    std::string field = lines[lines.size() - 2];
    EXPECT_NE(field.find(":FD"), std::string::npos) << field;  // the secret is not on the command line
    std::string hex = lines.back().substr(5);
    ASSERT_GE(hex.size(), 64u);
    ASSERT_EQ(hex.size() % 2, 0u);
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::string plain;
    ASSERT_EQ(decryptPassword(bytes, &plain), 0);
    EXPECT_EQ(plain, TEST_PASSWORD);
    ::close(s);
}

TEST_F(ListenerProcessTest, MultisessionLogonReusesTheFirstLogon) {
    ListenerId firstId{};
    firstId[0] = 0x5A;
    ListenerId newId{};
    for (int i = 0; i < 16; ++i) newId[size_t(i)] = uint8_t(0xC0 + i);
    {
        TlsPeer security;
        int s = reachSecurityProcess(431, firstId, "multi", security);
        ASSERT_EQ(security.readFrame()->getMessageId(), LISTENER_VERSION);
        ASSERT_EQ(security.readFrame()->getMessageId(), LISTENER_PASSWORD_REQUEST2);
        std::string encrypted;
        ASSERT_EQ(encryptPassword(TEST_PASSWORD, &encrypted), 0);
        security.writeFrame(*buildPasswordAnswer2(true, TEST_USER, encrypted));
        auto ask = security.readFrame();
        ASSERT_NE(ask, nullptr);
        ASSERT_EQ(ask->getMessageId(), LISTENER_MULTISESSION_REQUEST);
        security.writeFrame(*buildIdPacket(LISTENER_MULTISESSION_ANSWER, newId));
        ASSERT_NO_FATAL_FAILURE(expectAcceptedAndRuntime(security, s));
        ::close(s);
    }
    // Wait until the listener has filed the credentials.
    for (int i = 0; i < 200 && log().find("Listener found matching multissesion key") == std::string::npos; ++i)
        ::usleep(25000);
    std::filesystem::remove(s_folder + "/run/result");
    {
        TlsPeer security;
        int s = reachSecurityProcess(431, newId, "multi", security);
        ASSERT_EQ(security.readFrame()->getMessageId(), LISTENER_VERSION);
        auto name = security.readFrame();
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(name->getMessageId(), LISTENER_USER_NAME);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->body()), size_t(name->bodyLength())), TEST_USER);
        ASSERT_NO_FATAL_FAILURE(expectAcceptedAndRuntime(security, s));
        ::close(s);
    }
    // A logoff forgets the session: the next connection is asked again.
    {
        int s = connectTo(s_port);
        TlsPeer peer;
        ASSERT_TRUE(peer.start(s, true));
        peer.writeFrame(*buildIdPacket(LISTENER_LOGOFF, newId));
        ::close(s);
        for (int i = 0; i < 200 && log().find("Logged off session has been removed.") == std::string::npos; ++i)
            ::usleep(25000);
        EXPECT_NE(log().find("Logged off session has been removed."), std::string::npos);
    }
    {
        TlsPeer security;
        int s = reachSecurityProcess(431, newId, "multi", security);
        ASSERT_EQ(security.readFrame()->getMessageId(), LISTENER_VERSION);
        EXPECT_EQ(security.readFrame()->getMessageId(), LISTENER_PASSWORD_REQUEST2);
        security.writeFrame(*buildPasswordAnswer2(false, "", ""));  // cancel: nothing is started
        EXPECT_EQ(security.readFrame(), nullptr);
        ::close(s);
    }
}

#include "listener.h"

#include <sys/un.h>

namespace {
// Receives one descriptor sent with SCM_RIGHTS, or -1.
int receiveDescriptor(int channel) {
    char byte = 0;
    iovec data = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(channel, &message, 0) != 1) return -1;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}
}  // namespace

TEST_F(ListenerProcessTest, ReconnectionHandsTheClientSocketToTheRuntime) {
    // This test process plays the running runtime: it listens on its
    // hand-over name, then presents the reconnect id.
    int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = reconnectSocketName(uint32_t(::getpid()));
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    ASSERT_EQ(::bind(channel, reinterpret_cast<sockaddr*>(&address),
                     socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    ASSERT_EQ(::listen(channel, 1), 0);
    ListenerId reconnectId{};
    for (int i = 0; i < 16; ++i) reconnectId[size_t(i)] = uint8_t(0x30 + i);

    int runtimeSocket = connectTo(s_port);
    TlsPeer runtime;
    ASSERT_TRUE(runtime.start(runtimeSocket, true));
    runtime.writeFrame(*buildServerReconnect(reconnectId, uint32_t(::getpid())));
    auto ack = runtime.readFrame();
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->getMessageId(), LISTENER_SERVER_RECONNECT_ACK);

    int clientSocket = connectTo(s_port);
    TlsPeer client;
    ASSERT_TRUE(client.start(clientSocket, true));
    client.writeFrame(*buildIdPacket(LISTENER_CLIENT_RECONNECT, reconnectId));
    auto clientAck = client.readFrame();
    ASSERT_NE(clientAck, nullptr);
    EXPECT_EQ(clientAck->getMessageId(), LISTENER_CLIENT_RECONNECT_ACK);
    auto match = client.readFrame();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getMessageId(), LISTENER_RECONNECT_MATCH);
    ASSERT_TRUE(client.shutdownBothWays());

    auto handOver = runtime.readFrame();
    ASSERT_NE(handOver, nullptr);
    ASSERT_EQ(handOver->getMessageId(), LISTENER_RECONNECT_SOCKET);
    ASSERT_EQ(handOver->bodyLength(), RECONNECT_RECORD_LENGTH);
    EXPECT_EQ(std::memcmp(handOver->body(), reconnectId.data(), 16), 0);
    EXPECT_TRUE(runtime.shutdownBothWays());

    int connection = ::accept4(channel, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    int received = receiveDescriptor(connection);
    ASSERT_GE(received, 0);
    // The received descriptor is the client's connection.
    ASSERT_EQ(::send(clientSocket, "PING", 4, MSG_NOSIGNAL), 4);
    ::fcntl(received, F_SETFL, ::fcntl(received, F_GETFL) & ~O_NONBLOCK);  // the listener's mode travels along
    timeval tv{10, 0};
    ::setsockopt(received, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(readRaw(received, 4), "PING");
    for (int fd : {received, connection, channel, clientSocket, runtimeSocket}) ::close(fd);
}

// The role chosen by the command line, seen from the exit code: a console
// run without its file ends with 0, a service run without its file with
// -1 (255), and any count of arguments other than one is a service run.
TEST(ListenerModes, MissingConfigurationByRole) {
    char pattern[] = "/tmp/lmlistenermodeXXXXXX";
    std::string folder = ::mkdtemp(pattern);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {{{"TESTING"}, 0}, {{"testing"}, 0}, {{}, 255}, {{"TESTING", "extra"}, 255}};
    for (const Case& c : cases) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("LM_LISTENER_CONF", (folder + "/absent.conf").c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(LM_LISTENER_PATH)};
            for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execv(LM_LISTENER_PATH, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args.size();
    }
    std::filesystem::remove_all(folder);
}

TEST(ListenerModes, FatalSignalEndsWithTheUnhandledExceptionEntry) {
    char pattern[] = "/tmp/lmlistenercrashXXXXXX";
    std::string folder = ::mkdtemp(pattern);
    std::ofstream(folder + "/lmlistener.conf") << "LOGFILE=" << folder << "/log\nLOGLEVEL=6\nPORT=0\n";
    const TestCertificates& certificates = testCertificates();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("LM_LISTENER_CERTIFICATE", certificates.certificate.c_str(), 1);
        ::setenv("LM_LISTENER_PRIVATE_KEY", certificates.key.c_str(), 1);
        ::execl(LM_LISTENER_PATH, LM_LISTENER_PATH, "TESTING", nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 200 && readFile(folder + "/log").find("has been read") == std::string::npos; ++i)
        ::usleep(25000);
    ::usleep(100000);
    ::kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(readFile(folder + "/log").find("(0) - \nAn unhandled exception was encountered.  Exiting.\n"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}
