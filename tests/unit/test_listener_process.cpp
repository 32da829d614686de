// The lmlistener executable in its TESTING console mode, driven by a TLS
// client over real sockets: application lookup, the logon dialogue through
// PAM (pam_wrapper with pam_matrix and a test-only password, never a system
// password), the start of a stand-in runtime as the user, and multisession
// brokering. The probe program stands in for lmserver: it records its user,
// folder, arguments, environment and descriptors and writes a greeting to the
// inherited socket.
#include "listener_run.h"
#include "listenerpackets.h"
#include "security.h"
#include "sock.h"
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

using namespace listener_run;

namespace {
class ListenerProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ListenerSetup setup;
        setup.applications =
            "[ LABEL=demo STARTDIR=%RUN% EXECUTABLE=%PROBE% ACTION=GO\n CAPTION=\"Demo App\"\n ]\n"
            "[ LABEL=forward STARTDIR=%RUN% EXECUTABLE=%PROBE% CONFIG=lm.sys WSID=7 FORWARD_PW_TO_DB ]\n"
            "[ LABEL=multi STARTDIR=%RUN% EXECUTABLE=%PROBE% MULTISESSION ]\n";
        s_listener = new ListenerRun;
        if (!s_listener->start(setup)) {
            delete s_listener;
            s_listener = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_listener;
        s_listener = nullptr;
    }
    void SetUp() override {
        if (s_listener == nullptr) GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
        setSslSettings(testSslSettings());
        s_listener->forgetProbe();
        s_port = s_listener->port;
        s_folder = s_listener->folder;
    }
    int findApplication(int level, const ListenerId& session, const std::string& label, std::string* reply,
                        TlsPeer& peer) {
        return listener_run::findApplication(s_port, level, session, label, reply, peer);
    }
    int reachSecurityProcess(int level, const ListenerId& session, const std::string& label, TlsPeer& security) {
        return listener_run::reachSecurityProcess(s_port, level, session, label, security);
    }
    std::string log() const { return s_listener->log(); }

    static ListenerRun* s_listener;
    static std::string s_folder;
    static int s_port;
};
ListenerRun* ListenerProcessTest::s_listener = nullptr;
std::string ListenerProcessTest::s_folder;
int ListenerProcessTest::s_port = 0;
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
    ProbeRecord probe = s_listener->waitForProbe();
    std::vector<std::string> args = probe.values("arg");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(probe.value("user"), TEST_USER);
    EXPECT_EQ(probe.value("cwd"), s_folder + "/run");
    EXPECT_EQ(args[0], "GO");
    EXPECT_EQ(args[1], std::string("-@") + TEST_USER);
    char port[16];
    std::snprintf(port, sizeof port, ":%x:", s_port);
    EXPECT_EQ(args[2].rfind("CLIENT_SERVER:", 0), 0u);
    EXPECT_NE(args[2].find(std::string(port) + "NO_DB_PASSWORD"), std::string::npos) << args[2];
    EXPECT_EQ(probe.value("DBPW"), "");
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
    ProbeRecord probe = s_listener->waitForProbe();
    std::vector<std::string> args = probe.values("arg");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(probe.value("cwd"), s_folder + "/run");
    EXPECT_EQ(args[0], "-lm.sys");
    EXPECT_EQ(args[1], "-7");
    EXPECT_NE(args[3].find(":FD"), std::string::npos) << args[3];  // the secret is not on the command line
    std::string hex = probe.value("DBPW");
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
    s_listener->forgetProbe();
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

TEST_F(ListenerProcessTest, ReconnectionHandsTheClientSocketToTheRuntime) {
    // This test process plays the running runtime: it listens on its
    // hand-over name, then presents the reconnect id.
    int channel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string folder = handoverFolder(s_folder + "/handover", ::getuid());
    std::filesystem::create_directory(folder);
    std::string path = handoverSocketPath(folder, uint32_t(::getpid()));
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(channel, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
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
    int error = 0;
    int received = receiveDescriptor(connection, &error);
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
    for (int i = 0; i < 200 && readFileText(folder + "/log").find("has been read") == std::string::npos; ++i)
        ::usleep(25000);
    ::usleep(100000);
    ::kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(readFileText(folder + "/log").find("(0) - \nAn unhandled exception was encountered.  Exiting.\n"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}
