// The security process against the real listener: the cap on security
// processes, the deadlines and attempts of the logon dialogue, the PAM
// session around the runtime, the refusal of root, exactly the descriptors
// and environment the runtime receives at exec, and log lines that network
// values cannot forge.
#include "listener_run.h"
#include "listenerpackets.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <thread>

using namespace listener_run;

namespace {

using Clock = std::chrono::steady_clock;

class ListenerLogon : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedPipe = ::signal(SIGPIPE, SIG_IGN);
        setSslSettings(testSslSettings());
    }
    void TearDown() override { ::signal(SIGPIPE, m_savedPipe); }
    bool start(ListenerRun& listener, const ListenerSetup& setup = ListenerSetup()) {
        if (listener.start(setup)) return true;
        m_skipped = true;
        return false;
    }
    sighandler_t m_savedPipe = SIG_DFL;
    bool m_skipped = false;
};

#define START_OR_SKIP(listener, setup)                                                   \
    if (!start(listener, setup)) GTEST_SKIP() << "needs root, pam_wrapper and the user " \
                                              << TEST_USER

}  // namespace

// Five clients log on at once with a cap of two: never more than two
// security processes run, the others wait and are served as places free.
TEST_F(ListenerLogon, SecurityProcessesNeverExceedTheCap) {
    ListenerRun listener;
    ListenerSetup setup;
    setup.environment["LM_LISTENER_MAX_LOGONS"] = "2";
    START_OR_SKIP(listener, setup);
    constexpr int CLIENTS = 5;
    std::atomic<int> atRequest{0}, done{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        clients.emplace_back([&] {
            // pam_wrapper, the test stand-in for PAM, now and then fails
            // when several processes start it at once: a check fails, or
            // every check of that security process does (two processes
            // made its configuration folder under the same name). The
            // client tries again, then logs on anew, as a user would.
            for (int logon = 0; logon < 3; ++logon) {
                TlsPeer security;
                int s = reachSecurityProcess(listener.port, 0, zeroId(), "demo", security);
                auto request = security.readFrame();
                bool reached = false;
                if (request && request->getMessageId() == LISTENER_PASSWORD_REQUEST) {
                    if (logon == 0) ++atRequest;
                    while (!release) ::usleep(10000);
                    security.writeFrame(*buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD));
                    auto accepted = security.readFrame();
                    if (accepted && accepted->getMessageId() == LISTENER_LOGON_MESSAGE && security.readFrame()) {
                        security.writeFrame(*buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD));
                        accepted = security.readFrame();
                    }
                    reached = accepted && accepted->getMessageId() == LISTENER_PASSWORD_ACCEPTED &&
                              security.shutdownBothWays() && readRaw(s, 13) == "RUNTIME-HELLO";
                }
                ::close(s);
                if (reached) {
                    ++done;
                    return;
                }
                if (!release) return;  // refused before the release: the count below tells
            }
        });
    }
    size_t most = 0;
    auto sample = [&](int milliseconds) {
        for (auto end = Clock::now() + std::chrono::milliseconds(milliseconds); Clock::now() < end;) {
            most = std::max(most, listener.children().size());
            ::usleep(10000);
        }
    };
    sample(1500);
    EXPECT_EQ(atRequest.load(), 2);  // the others wait for a security process
    EXPECT_TRUE(listener.waitForLog("2 security processes are running, the most allowed"));
    release = true;
    for (auto end = Clock::now() + std::chrono::seconds(20); done < CLIENTS && Clock::now() < end;) sample(20);
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(done.load(), CLIENTS);
    EXPECT_LE(most, 2u);
    EXPECT_GE(most, 1u);
}

// A client that stops in the dialogue, or trickles its answer, is dropped at
// the logon deadline; so is one that never starts its handshake with the
// security process.
TEST_F(ListenerLogon, LogonDialogueEndsAtItsDeadline) {
    ListenerRun listener;
    ListenerSetup setup;
    setup.environment["LM_LISTENER_LOGON_TIME"] = "2";
    START_OR_SKIP(listener, setup);
    struct Case {
        const char* what;
        std::function<void(TlsPeer&, int)> act;
    } cases[] = {
        {"silent after the request", [](TlsPeer&, int) {}},
        {"trickling its answer",
         [](TlsPeer& security, int s) {
             auto answer = buildPasswordAnswer(true, TEST_USER, TEST_PASSWORD);
             security.writeAll(answer->data(), 8);
             for (int i = 8; i < answer->getLength() - 1 && !closedWithin(s, 0); ++i) {
                 security.writeAll(answer->data() + i, 1);
                 ::usleep(150000);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsPeer security;
        int s = reachSecurityProcess(listener.port, 0, zeroId(), "demo", security);
        auto start = Clock::now();
        auto request = security.readFrame();
        ASSERT_NE(request, nullptr);
        c.act(security, s);
        EXPECT_TRUE(closedWithin(s, 4000));
        EXPECT_LT(millisecondsSince(start), 3500);
        ::close(s);
    }
    EXPECT_TRUE(listener.waitForLog("The logon did not complete within 2 seconds.  Exiting."));
    // No handshake after the listener's answer.
    TlsPeer first;
    std::string reply;
    int s = findApplication(listener.port, 0, zeroId(), "demo", &reply, first);
    ASSERT_TRUE(first.shutdownBothWays());
    EXPECT_TRUE(closedWithin(s, 4000));
    ::close(s);
    EXPECT_TRUE(listener.waitForLog("The client did not complete its handshake within"));
    // The security process logs, then exits; the listener reaps it soon after.
    for (int i = 0; i < 100 && !listener.children().empty(); ++i) ::usleep(20000);
    EXPECT_TRUE(listener.children().empty());
}

// A connection gets the set number of password attempts; each failure is
// logged with the user and the address, and after the last the client is
// told so and the connection ends.
TEST_F(ListenerLogon, PasswordAttemptsAreLimited) {
    ListenerRun listener;
    ListenerSetup setup;
    setup.environment["LM_LISTENER_LOGON_ATTEMPTS"] = "3";
    START_OR_SKIP(listener, setup);
    TlsPeer security;
    int s = reachSecurityProcess(listener.port, 0, zeroId(), "demo", security);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto request = security.readFrame();
        ASSERT_NE(request, nullptr);
        ASSERT_EQ(request->getMessageId(), LISTENER_PASSWORD_REQUEST);
        security.writeFrame(*buildPasswordAnswer(true, TEST_USER, "wrong-" + std::to_string(attempt)));
        auto message = security.readFrame();
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(message->getMessageId(), LISTENER_LOGON_MESSAGE);
        if (attempt == 3) {
            EXPECT_STREQ(reinterpret_cast<const char*>(message->body()), "Too many unsuccessful logon attempts.");
        }
    }
    EXPECT_EQ(security.readFrame(), nullptr);
    ::close(s);
    ASSERT_TRUE(listener.waitForLog("3 unsuccessful logon attempts from 127.0.0.1.  Exiting."));
    std::string log = listener.log();
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_NE(log.find("Logon of user nobody from 127.0.0.1 was refused (attempt " + std::to_string(attempt) +
                           " of 3)."),
                  std::string::npos)
            << attempt;
    EXPECT_EQ(log.find("wrong-"), std::string::npos);  // no password in the log
}

// The runtime starts with the client's socket, the password pipe and the
// standard streams on /dev/null (or its STDERR file) and nothing else: not
// the listener's standard output nor a file it inherited; its environment
// is the user's and the runtime's settings, nothing else of the listener's.
TEST_F(ListenerLogon, RuntimeGetsExactlyItsDescriptorsAndEnvironment) {
    ListenerRun listener;
    ListenerSetup setup;
    setup.applications =
        "[ LABEL=demo STARTDIR=%RUN% EXECUTABLE=%PROBE% ]\n"
        "[ LABEL=forward STARTDIR=%RUN% EXECUTABLE=%PROBE% FORWARD_PW_TO_DB STDERR=%RUN%/runtime.err ]\n";
    char pattern[] = "/tmp/lmrootfileXXXXXX";
    int rootFile = ::mkstemp(pattern);  // root's, open for writing
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    setup.inheritedFd = rootFile;
    setup.standardOutput = output[1];
    setup.environment["LM_LISTENER_TEST_CANARY"] = "listener-only";
    setup.environment["LM_SERVER_CERTIFICATE"] = "/srv/lumora/lmserver-cert.pem";
    setup.environment["LANG"] = "C.UTF-8";
    char envPattern[] = "/tmp/lmpamenvXXXXXX";
    std::string envFolder = ::mkdtemp(envPattern);
    std::ofstream(envFolder + "/pam_env.conf") << "LUMORA_SITE DEFAULT=test-site\n";
    setup.sessionStack = std::string("session required ") + PAM_MATRIX_MODULE + " passdb=%FOLDER%/passdb\n" +
                         "session required pam_env.so readenv=0 conffile=" + envFolder + "/pam_env.conf\n";
    bool started = start(listener, setup);
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } removeEnvFolder{envFolder};
    ::close(output[1]);
    ::close(rootFile);
    ::unlink(pattern);
    if (!started) {
        ::close(output[0]);
        GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
    }
    struct passwd* pw = ::getpwnam(TEST_USER);
    ASSERT_NE(pw, nullptr);
    for (const char* label : {"demo", "forward"}) {
        SCOPED_TRACE(label);
        listener.forgetProbe();
        int s = logOn(listener.port, label);
        ProbeRecord probe = listener.waitForProbe();
        ::close(s);
        ASSERT_FALSE(probe.lines.empty());
        bool forward = std::string(label) == "forward";
        std::vector<std::string> fds = probe.values("fd");
        ASSERT_EQ(fds.size(), forward ? 5u : 4u) << ::testing::PrintToString(fds);
        EXPECT_EQ(fds[0], "0:/dev/null");
        EXPECT_EQ(fds[1], "1:/dev/null");
        EXPECT_EQ(fds[2], forward ? "2:" + listener.runFolder + "/runtime.err" : "2:/dev/null");
        std::vector<std::string> kinds;
        for (size_t i = 3; i < fds.size(); ++i) kinds.push_back(fds[i].substr(fds[i].find(':') + 1));
        std::sort(kinds.begin(), kinds.end());
        std::vector<std::string> expected = {"socket"};
        if (forward) expected.insert(expected.begin(), "pipe");
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(probe.value("user"), TEST_USER);
        EXPECT_EQ(probe.value("uid"), std::to_string(pw->pw_uid) + "/" + std::to_string(pw->pw_uid));
        EXPECT_EQ(probe.value("gid"), std::to_string(pw->pw_gid) + "/" + std::to_string(pw->pw_gid));
        EXPECT_EQ(probe.value("groups"), std::to_string(pw->pw_gid));
        EXPECT_EQ(probe.value("capeff"), "0000000000000000");
        // Besides these, what PAM's modules put into the session's
        // environment: here pam_matrix's CRED and HOMEDIR and pam_env's
        // LUMORA_SITE.
        EXPECT_EQ(probe.environmentNames(),
                  (std::vector<std::string>{"CRED", "HOME", "HOMEDIR", "LANG", "LM_LISTENER_CERTIFICATE",
                                            "LM_PASSWORD_KEY", "LM_RECONNECT_FOLDER", "LM_SERVER_CERTIFICATE",
                                            "LOGNAME", "LUMORA_SITE", "PATH", "SHELL", "USER"}));
        EXPECT_EQ(probe.environment("LUMORA_SITE"), "test-site");
        EXPECT_EQ(probe.environment("HOME"), pw->pw_dir);
        EXPECT_EQ(probe.environment("USER"), TEST_USER);
        EXPECT_EQ(probe.environment("LOGNAME"), TEST_USER);
        EXPECT_EQ(probe.environment("SHELL"), pw->pw_shell);
        EXPECT_EQ(probe.environment("PATH"), "/usr/local/bin:/usr/bin:/bin");
        EXPECT_EQ(probe.environment("LANG"), "C.UTF-8");
        EXPECT_EQ(probe.environment("LM_SERVER_CERTIFICATE"), "/srv/lumora/lmserver-cert.pem");
        EXPECT_EQ(probe.environment("LM_LISTENER_CERTIFICATE"), testCertificates().certificate);
        EXPECT_EQ(probe.environment("LM_RECONNECT_FOLDER"),
                  listener.folder + "/handover/" + std::to_string(pw->pw_uid));
    }
    // The STDERR file was opened as the user.
    struct stat info{};
    ASSERT_EQ(::stat((listener.runFolder + "/runtime.err").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, pw->pw_uid);
    // Nothing reached the listener's standard output from the runtimes.
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_LE(::read(output[0], &byte, 1), 0);
    ::close(output[0]);
}

// The runtime runs inside a PAM session: session modules apply (here a
// limit and a hook that records the session's start and end), and the
// session closes only when the runtime has ended.
TEST_F(ListenerLogon, PamSessionSurroundsTheRuntime) {
    ListenerRun listener;
    ListenerSetup setup;
    setup.applications = "[ LABEL=demo STARTDIR=%RUN% EXECUTABLE=%PROBE% ACTION=HOLD ]\n";
    char pattern[] = "/tmp/lmpamsessionXXXXXX";
    std::string folder = ::mkdtemp(pattern);
    std::string hook = folder + "/hook", record = folder + "/sessions", limits = folder + "/limits.conf";
    std::ofstream(hook) << "#!/bin/sh\necho \"$PAM_TYPE $PAM_USER\" >> " << record << "\n";
    ::chmod(hook.c_str(), 0755);
    std::ofstream(limits) << TEST_USER << " soft nofile 777\n" << TEST_USER << " hard nofile 777\n";
    setup.sessionStack = "session required pam_exec.so " + hook + "\nsession required pam_limits.so conf=" + limits + "\n";
    if (!start(listener, setup)) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "needs root, pam_wrapper and the user " << TEST_USER;
    }
    int s = logOn(listener.port, "demo");
    ProbeRecord probe = listener.waitForProbe();
    EXPECT_EQ(probe.value("nofile"), "777");
    EXPECT_EQ(readFileText(record), std::string("open_session ") + TEST_USER + "\n");
    ::close(s);  // the runtime ends with its client
    for (int i = 0; i < 200 && readLines(record).size() < 2; ++i) ::usleep(20000);
    EXPECT_EQ(readFileText(record), std::string("open_session ") + TEST_USER + "\nclose_session " + TEST_USER + "\n");
    EXPECT_TRUE(listener.waitForLog("The session of nobody has ended."));
    std::filesystem::remove_all(folder);
}

// Root is refused like a wrong password unless the setting allows it.
TEST_F(ListenerLogon, RootLogsOnOnlyWhenAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        ListenerRun listener;
        ListenerSetup setup;
        setup.passdb = "root:root-test-secret:lmlistener\n";
        if (allowed) setup.environment["LM_LISTENER_ALLOW_ROOT"] = "1";
        START_OR_SKIP(listener, setup);
        TlsPeer security;
        int s = reachSecurityProcess(listener.port, 0, zeroId(), "demo", security);
        ASSERT_EQ(security.readFrame()->getMessageId(), LISTENER_PASSWORD_REQUEST);
        security.writeFrame(*buildPasswordAnswer(true, "root", "root-test-secret"));
        auto answer = security.readFrame();
        ASSERT_NE(answer, nullptr);
        if (allowed) {
            EXPECT_EQ(answer->getMessageId(), LISTENER_PASSWORD_ACCEPTED);
            ASSERT_TRUE(security.shutdownBothWays());
            EXPECT_EQ(listener.waitForProbe().value("user"), "root");
        } else {
            ASSERT_EQ(answer->getMessageId(), LISTENER_LOGON_MESSAGE);
            EXPECT_STREQ(reinterpret_cast<const char*>(answer->body()),
                         "The user root may not log on through the listener.");
            EXPECT_EQ(security.readFrame()->getMessageId(), LISTENER_PASSWORD_REQUEST);
        }
        ::close(s);
    }
}

// Line breaks and other control characters in a label cannot start a
// forged log entry.
TEST_F(ListenerLogon, ControlCharactersFromTheNetworkAreEscapedInTheLog) {
    ListenerRun listener;
    START_OR_SKIP(listener, ListenerSetup());
    TlsPeer peer;
    std::string reply;
    int s = findApplication(listener.port, 431, zeroId(), "nope\n(0) - \nforged entry\x1b[2J", &reply, peer);
    ::close(s);
    ASSERT_TRUE(listener.waitForLog("not found in lmlistener.conf."));
    std::string log = listener.log();
    EXPECT_EQ(log.find("\nforged entry"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("Application 'nope\\x0a(0) - \\x0aforged entry\\x1b[2J' not found in lmlistener.conf."),
              std::string::npos)
        << log;
}
