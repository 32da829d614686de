// A whole client/server session through the real listener with the real
// runtime: the logon, the runtime started as the user with a certificate
// of its own (the listener's key stays root's alone), a link cut while the
// runtime waits for input, and the reconnection through the listener with
// the settings as the README gives them: the listener's certificate is
// handed on to the runtime, which knows the listener by it (no trust file
// made by hand; the certificate names neither 127.0.0.1 nor localhost).
#include "listener_run.h"
#include "listenerpackets.h"
#include "msgids.h"
#include "tls_test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/un.h>

using namespace listener_run;
namespace fs = std::filesystem;

namespace {

// The client's end of the runtime link: frames answered by the wire client,
// with the counts the resynchronisation needs.
struct SessionClient {
    WireClient replies;
    int sent = 0;      // non-droppable frames sent
    int received = 0;  // non-droppable frames received
    ListenerId reconnectId{};
    std::unique_ptr<SocketPacket> pendingCall;  // a call not answered yet
    std::string screenText;                     // every text block the runtime sent, in order

    bool send(TlsPeer& peer, const SocketPacket& frame) {
        if (!isDroppableId(frame.getMessageId())) ++sent;
        return peer.writeFrame(frame);
    }
    // Reads runtime frames, answering calls, until a line-input call comes
    // (held in pendingCall, not answered) or the link ends: whether one came.
    bool runUntilInput(TlsPeer& peer) {
        for (;;) {
            auto frame = peer.readFrame();
            if (!frame) return false;
            int32_t id = frame->getMessageId();
            if (!isDroppableId(id)) ++received;
            noteText(*frame);
            if (id == SET_RECONNECT_ID_CALL) {
                RemoteArgs args;
                if (readRemoteArgs(*frame, args, true) == 0 && args.hasData(0) && args.dataLength(0) == 16)
                    std::memcpy(reconnectId.data(), args.data(0), 16);
            }
            if (id == LINPUT_CALL) {
                pendingCall = std::move(frame);
                return true;
            }
            if (id == LMMAINEXITTING_CALL) return false;
            if (auto reply = replies.take(*frame)) send(peer, *reply);
        }
    }
    // Answers the pending line-input call with the text.
    bool type(TlsPeer& peer, const std::string& line) {
        replies.typed = {{0, line}};
        auto reply = replies.take(*pendingCall);
        pendingCall.reset();
        return reply && send(peer, *reply);
    }
    void noteText(const SocketPacket& frame) {
        RemoteArgs args;
        if (readRemoteArgs(frame, args, true) != 0) return;
        for (int i = 0; i < args.count; ++i)
            if (args.hasData(i)) screenText.append(reinterpret_cast<const char*>(args.data(i)), size_t(args.dataLength(i)));
    }
};

class ListenerSession : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedPipe = ::signal(SIGPIPE, SIG_IGN);
        if (!ListenerRun::available()) GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
        char pattern[] = "/tmp/lmsessionXXXXXX";
        m_folder = ::mkdtemp(pattern);
        // The listener's key: root's alone, in a folder only root enters; its
        // certificate, public, names a host that is not this one.
        std::string listenerFolder = m_folder + "/listener";
        fs::create_directory(listenerFolder);
        ::chmod(listenerFolder.c_str(), 0700);
        makeTestCertificate(listenerFolder, "lmlistener", "lumora-listener.example", nullptr);
        ::chmod((listenerFolder + "/lmlistener-key.pem").c_str(), 0600);
        std::string runtimeFolder = m_folder + "/runtime";
        fs::create_directory(runtimeFolder);
        ::chmod(m_folder.c_str(), 0755);
        ::chmod(runtimeFolder.c_str(), 0755);
        m_listenerCertificate = runtimeFolder + "/lmlistener-cert.pem";
        fs::copy_file(listenerFolder + "/lmlistener-cert.pem", m_listenerCertificate);
        ::chmod(m_listenerCertificate.c_str(), 0644);
        // The runtime's own certificate and key, which every user who logs on
        // can read.
        makeTestCertificate(runtimeFolder, "lmserver", "lumora-runtime.example", nullptr);
        ::chmod((runtimeFolder + "/lmserver-key.pem").c_str(), 0644);
        m_runtimeCertificate = runtimeFolder + "/lmserver-cert.pem";
        // The password-encryption key, readable by the runtime.
        std::string passwordKey = runtimeFolder + "/password-key";
        fs::copy_file(testCertificates().passwordKey, passwordKey);
        ::chmod(passwordKey.c_str(), 0644);

        ListenerSetup setup;
        setup.environment["LM_LISTENER_CERTIFICATE"] = m_listenerCertificate;
        setup.environment["LM_LISTENER_PRIVATE_KEY"] = listenerFolder + "/lmlistener-key.pem";
        setup.environment["LM_SERVER_CERTIFICATE"] = m_runtimeCertificate;
        setup.environment["LM_SERVER_PRIVATE_KEY"] = runtimeFolder + "/lmserver-key.pem";
        setup.environment["LM_PASSWORD_KEY"] = passwordKey;
        // The runtime's copy in its folder, where its qdserver.dat goes.
        setup.applications =
            "[ LABEL=session STARTDIR=%RUN% EXECUTABLE=%RUN%/lmserver WSID=5 STDERR=%RUN%/runtime.err ]\n";
        ASSERT_TRUE(m_listener.start(setup));
        fs::path server = fs::read_symlink("/proc/self/exe").parent_path() / "lmserver";
        fs::copy_file(server, m_listener.runFolder + "/lmserver");
    }
    void TearDown() override {
        m_listener.stop();
        if (!m_folder.empty()) fs::remove_all(m_folder);
        ::signal(SIGPIPE, m_savedPipe);
    }
    // Logs on and handshakes with the runtime: the socket.
    int logOnToRuntime(TlsPeer& runtime) {
        TlsPeer first;
        int s = connectTo(m_listener.port);
        EXPECT_TRUE(first.start(s, true, 0, nullptr, m_listenerCertificate.c_str()));
        first.writeFrame(*buildFindApplication(0, zeroId(), "session"));
        auto reply = first.readFrame();
        EXPECT_TRUE(reply && reply->bodyLength() == 1 && reply->body()[0] == 0);
        EXPECT_TRUE(first.shutdownBothWays());
        TlsPeer security;
        EXPECT_TRUE(security.start(s, true, 0, nullptr, m_listenerCertificate.c_str()));
        auto request = security.readFrame();
        EXPECT_TRUE(request && request->getMessageId() == LISTENER_PASSWORD_REQUEST);
        security.writeFrame(*buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD));
        auto accepted = security.readFrame();
        EXPECT_TRUE(accepted && accepted->getMessageId() == LISTENER_PASSWORD_ACCEPTED);
        EXPECT_TRUE(security.shutdownBothWays());
        EXPECT_TRUE(runtime.start(s, true, 0, nullptr, m_runtimeCertificate.c_str()));
        return s;
    }
    std::string runtimeErrors() const { return readFileText(m_listener.runFolder + "/runtime.err"); }

    sighandler_t m_savedPipe = SIG_DFL;
    std::string m_folder, m_listenerCertificate, m_runtimeCertificate;
    ListenerRun m_listener;
};

}  // namespace

TEST_F(ListenerSession, CutLinkReconnectsThroughTheListenerWithTheDefaultSettings) {
    SessionClient client;
    auto runtime = std::make_unique<TlsPeer>();
    int s = logOnToRuntime(*runtime);
    ASSERT_TRUE(client.runUntilInput(*runtime)) << runtimeErrors();
    EXPECT_NE(client.reconnectId, ListenerId{});
    // The runtime listens on its hand-over socket from the start, in its
    // user's own folder.
    struct passwd* pw = ::getpwnam(TEST_USER);
    std::string folder = m_listener.folder + "/handover/" + std::to_string(pw->pw_uid);
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, pw->pw_uid);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    size_t sockets = 0;
    for (const auto& entry : fs::directory_iterator(folder)) sockets += entry.is_socket() ? 1 : 0;
    EXPECT_EQ(sockets, 1u);

    // The link breaks while the runtime waits for the command line.
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
    runtime.reset();

    // The client comes back through the listener with its reconnect id.
    int again = connectTo(m_listener.port);
    TlsPeer listener;
    ASSERT_TRUE(listener.start(again, true, 0, nullptr, m_listenerCertificate.c_str()));
    listener.writeFrame(*buildIdPacket(LISTENER_CLIENT_RECONNECT, client.reconnectId));
    auto ack = listener.readFrame();
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->getMessageId(), LISTENER_CLIENT_RECONNECT_ACK);
    auto match = listener.readFrame();
    ASSERT_NE(match, nullptr) << m_listener.log() << runtimeErrors();
    ASSERT_EQ(match->getMessageId(), LISTENER_RECONNECT_MATCH);
    ASSERT_TRUE(listener.shutdownBothWays());
    TlsPeer resumed;
    ASSERT_TRUE(resumed.start(again, true, 0, nullptr, m_runtimeCertificate.c_str()));

    // Both sides resend what the other may have missed.
    auto resync = resumed.readFrame();
    ASSERT_NE(resync, nullptr);
    ASSERT_EQ(resync->getMessageId(), RESYNC_CALL);
    int count = int(readBigEndian32(resync->body()));
    int sentTotal = int(readBigEndian32(resync->body() + 4));
    EXPECT_EQ(sentTotal, client.received);  // nothing was lost on the way
    for (int i = 0; i < count; ++i) ASSERT_NE(resumed.readFrame(), nullptr);
    ASSERT_TRUE(resumed.writeFrame(*makeListenerPacket(RESYNC_RET)));
    auto own = std::make_unique<SocketPacket>();
    own->init(8, RESYNC_CALL);
    writeBigEndian32(own->body(), 0);
    writeBigEndian32(own->body() + 4, uint32_t(client.sent));
    ASSERT_TRUE(resumed.writeFrame(*own));
    auto resyncAnswer = resumed.readFrame();
    ASSERT_NE(resyncAnswer, nullptr);
    EXPECT_EQ(resyncAnswer->getMessageId(), RESYNC_RET);

    // The session goes on where it was: the pending command is answered.
    ASSERT_TRUE(client.type(resumed, "PRINT \"AFTER\"&\"-RECONNECT\""));
    client.screenText.clear();
    ASSERT_TRUE(client.runUntilInput(resumed)) << runtimeErrors();
    EXPECT_NE(client.screenText.find("AFTER-RECONNECT"), std::string::npos);
    ASSERT_TRUE(client.type(resumed, "SYSTEM"));
    EXPECT_FALSE(client.runUntilInput(resumed));
    ::close(again);
    // The runtime's reconnection passed the listener's handshake at once.
    std::string log = m_listener.log();
    size_t started = log.find("Executing command");
    ASSERT_NE(started, std::string::npos);
    EXPECT_EQ(log.find("Accepting SSL connection failed", started), std::string::npos) << log;
}

// Another user can neither reach the runtime's hand-over socket nor take a
// name in the listener's hand-over folder.
TEST_F(ListenerSession, HandOverSocketIsOutOfOtherUsersReach) {
    SessionClient client;
    TlsPeer runtime;
    int s = logOnToRuntime(runtime);
    ASSERT_TRUE(client.runUntilInput(runtime)) << runtimeErrors();
    struct passwd* pw = ::getpwnam(TEST_USER);
    std::string base = m_listener.folder + "/handover";
    std::string folder = base + "/" + std::to_string(pw->pw_uid);
    std::string socketPath;
    for (const auto& entry : fs::directory_iterator(folder)) socketPath = entry.path();
    ASSERT_FALSE(socketPath.empty());
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(10);
        int channel = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
        bool reached = ::connect(channel, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        bool squatted = ::mkdir((base + "/54321").c_str(), 0700) == 0 ||
                        ::mkdir((folder + "/squat").c_str(), 0700) == 0;
        ::_exit(reached ? 11 : squatted ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(client.type(runtime, "SYSTEM"));
    EXPECT_FALSE(client.runUntilInput(runtime));
    ::close(s);
}
