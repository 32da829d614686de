// A real lmlistener in its TESTING console mode for tests that talk to it over
// real sockets: its own folder with lmlistener.conf, the log, the test
// certificates, and PAM through pam_wrapper with pam_matrix (a test-only
// password for the user "nobody", never a system password). The stand-in
// runtime is the probe program, which records what it received at exec.
//
// Such tests need root (to start a runtime as another user), pam_wrapper and
// the user nobody; without them they skip.
#pragma once

#include "file_text.h"
#include "listenerpackets.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace listener_run {

inline const char* const PAM_WRAPPER_LIBRARY = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
inline const char* const PAM_MATRIX_MODULE = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
inline const char* const TEST_USER = "nobody";
inline const char* const TEST_PASSWORD = "test-only-secret";  // known only to pam_matrix's file

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFileText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sanitizer runtime must come before pam_wrapper in LD_PRELOAD.
inline std::string sanitizerRuntime() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        size_t at = line.find('/');
        if (at != std::string::npos && line.find("libasan.so") != std::string::npos) return line.substr(at);
    }
    return "";
}

inline int freePort() {
    int s = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
    int port = localPort(s);
    closeSocket(s);
    return port;
}

// A blocking connection to the port on the loopback address (20-second
// receive time-out), retried while the listener starts; -1 when none.
inline int connectTo(int port) {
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
inline std::string readRaw(int s, size_t length) {
    std::string out;
    char buffer[64];
    while (out.size() < length) {
        ssize_t n = ::recv(s, buffer, std::min(sizeof buffer, length - out.size()), 0);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

// Whether the peer has closed the connection within the time (a read gives
// end of file or an error).
inline bool closedWithin(int s, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                           .count());
        if (left < 0) return false;
        pollfd p = {s, POLLIN, 0};
        if (::poll(&p, 1, left) != 1) continue;
        char buffer[256];
        ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    }
}

inline int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

inline ListenerId zeroId() { return ListenerId{}; }

// The probe's record: one "key=value" line per fact, in the probe's order.
struct ProbeRecord {
    std::vector<std::string> lines;
    // Every value of the key, in order.
    std::vector<std::string> values(const std::string& key) const {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(key + "=", 0) == 0) out.push_back(line.substr(key.size() + 1));
        return out;
    }
    // The first value of the key, or "<none>".
    std::string value(const std::string& key) const {
        std::vector<std::string> all = values(key);
        return all.empty() ? "<none>" : all.front();
    }
    // The names of the environment variables, sorted.
    std::vector<std::string> environmentNames() const {
        std::vector<std::string> names;
        for (const std::string& e : values("env")) names.push_back(e.substr(0, e.find('=')));
        return names;
    }
    std::string environment(const std::string& name) const {
        for (const std::string& e : values("env"))
            if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
        return "<none>";
    }
};

// What a test listener is started with.
struct ListenerSetup {
    // Sections appended to lmlistener.conf; "%RUN%" stands for the runtimes'
    // folder and "%PROBE%" for the probe program.
    std::string applications =
        "[ LABEL=demo STARTDIR=%RUN% EXECUTABLE=%PROBE% ACTION=GO\n CAPTION=\"Demo App\"\n ]\n";
    // Environment of the listener beyond PAM and the certificates.
    std::map<std::string, std::string> environment;
    // pam_matrix lines "user:password:service" beyond the test user's.
    std::string passdb;
    // Lines of the PAM session stack (none: the session stack is
    // pam_matrix's); "%FOLDER%" stands for the listener's folder.
    std::string sessionStack;
    int logLevel = 9;
    // An extra descriptor the listener inherits (kept open across its exec).
    int inheritedFd = -1;
    // The listener's standard output (-1: this process's).
    int standardOutput = -1;
};

class ListenerRun {
public:
    ListenerRun() = default;
    ListenerRun(const ListenerRun&) = delete;
    ListenerRun& operator=(const ListenerRun&) = delete;
    ~ListenerRun() { stop(); }

    // Whether this machine can run the listener tests.
    static bool available() {
        return ::access(PAM_WRAPPER_LIBRARY, R_OK) == 0 && ::getpwnam(TEST_USER) != nullptr && ::geteuid() == 0;
    }

    // Starts the listener; false when it cannot run here.
    bool start(const ListenerSetup& setup = ListenerSetup()) {
        if (!available()) return false;
        char pattern[] = "/tmp/lmlistenerrunXXXXXX";
        folder = ::mkdtemp(pattern);
        ::chmod(folder.c_str(), 0755);
        runFolder = folder + "/run";
        std::filesystem::create_directory(runFolder);
        ::chmod(runFolder.c_str(), 0777);  // the stand-in runtime writes there as the test user
        std::string pam = folder + "/pam";
        std::filesystem::create_directory(pam);
        std::ofstream(folder + "/passdb") << TEST_USER << ":" << TEST_PASSWORD << ":lmlistener\n" << setup.passdb;
        std::string matrix = std::string(PAM_MATRIX_MODULE) + " passdb=" + folder + "/passdb\n";
        std::string session = setup.sessionStack.empty() ? "session required " + matrix : setup.sessionStack;
        replaceAll(session, "%FOLDER%", folder);
        std::ofstream(pam + "/lmlistener") << "auth required " << matrix << "account required " << matrix << session;
        std::ofstream(pam + "/other") << "auth required pam_deny.so\naccount required pam_deny.so\n";
        port = freePort();
        std::string applications = setup.applications;
        replaceAll(applications, "%RUN%", runFolder);
        replaceAll(applications, "%PROBE%", LM_RUNTIME_PROBE_PATH);
        std::ofstream(folder + "/lmlistener.conf") << "LOGFILE=" << folder << "/listener.log\nLOGLEVEL="
                                                    << setup.logLevel << "\nPORT=" << port << "\n"
                                                    << applications;
        const TestCertificates& certificates = testCertificates();
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            std::string preload = sanitizerRuntime();
            preload = preload.empty() ? PAM_WRAPPER_LIBRARY : preload + ":" + PAM_WRAPPER_LIBRARY;
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::setenv("PAM_WRAPPER", "1", 1);
            ::setenv("PAM_WRAPPER_SERVICE_DIR", pam.c_str(), 1);
            ::setenv("LM_LISTENER_CERTIFICATE", certificates.certificate.c_str(), 1);
            ::setenv("LM_LISTENER_PRIVATE_KEY", certificates.key.c_str(), 1);
            ::setenv("LM_PASSWORD_KEY", certificates.passwordKey.c_str(), 1);
            ::setenv("LM_LISTENER_HANDOVER_FOLDER", (folder + "/handover").c_str(), 1);
            for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
            if (setup.inheritedFd >= 0) ::fcntl(setup.inheritedFd, F_SETFD, 0);
            if (setup.standardOutput >= 0) ::dup2(setup.standardOutput, 1);
            ::execl(LM_LISTENER_PATH, LM_LISTENER_PATH, "testing", nullptr);
            ::_exit(127);
        }
        // Ready once it accepts connections.
        int s = connectTo(port);
        if (s >= 0) ::close(s);
        return s >= 0;
    }

    // Stops the listener (SIGTERM) and removes its folder; the exit status.
    // The user sessions it started (session processes and their runtimes,
    // detached from the listener) outlive a listener by design, so
    // they are ended here: a runtime left waiting for its client would hold
    // the test's output open until its own time-out.
    int stop() {
        int status = 0;
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
        if (!folder.empty())
            for (pid_t session : processesIn(folder)) ::kill(session, SIGKILL);
        if (!folder.empty()) std::filesystem::remove_all(folder);
        folder.clear();
        return status;
    }

    // The processes working in the given folder or below it, found through
    // /proc: the listener's session processes and their runtimes, which
    // detach from the listener and so are not found through its children.
    static std::vector<pid_t> processesIn(const std::string& folder) {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            pid_t process = pid_t(std::atoi(entry.path().filename().c_str()));
            if (process <= 0 || process == ::getpid()) continue;
            std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", error).string();
            if (error) continue;
            if (cwd == folder || cwd.compare(0, folder.size() + 1, folder + "/") == 0) found.push_back(process);
        }
        return found;
    }

    std::string log() const { return readFileText(folder + "/listener.log"); }
    // Waits until the log holds the text; whether it does.
    bool waitForLog(const std::string& text, int milliseconds = 5000) const {
        for (int waited = 0; waited < milliseconds; waited += 20) {
            if (log().find(text) != std::string::npos) return true;
            ::usleep(20000);
        }
        return log().find(text) != std::string::npos;
    }
    // The probe's record once it is there (empty after 10 seconds without).
    ProbeRecord waitForProbe() const {
        std::string path = runFolder + "/probe.out";
        for (int i = 0; i < 400 && ::access(path.c_str(), R_OK) != 0; ++i) ::usleep(25000);
        return ProbeRecord{readLines(path)};
    }
    void forgetProbe() const { std::filesystem::remove(runFolder + "/probe.out"); }

    // The processes whose parent is the listener (its security processes).
    std::vector<pid_t> children() const {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = readFileText("/proc/" + name + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            if (parent == pid && state != "Z") found.push_back(pid_t(std::stoi(name)));
        }
        return found;
    }

    std::string folder, runFolder;
    int port = 0;
    pid_t pid = -1;

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }
};

// ---- the client's side of the dialogue --------------------------------------------

// Connects and asks for the label: the socket and the reply (status byte and
// text).
inline int findApplication(int port, int level, const ListenerId& session, const std::string& label,
                           std::string* reply, TlsPeer& peer) {
    int s = connectTo(port);
    EXPECT_GE(s, 0);
    EXPECT_TRUE(peer.start(s, true));
    peer.writeFrame(*buildFindApplication(level, session, label));
    auto answer = peer.readFrame();
    if (!answer) return s;
    EXPECT_EQ(answer->getMessageId(), LISTENER_FIND_APPLICATION_REPLY);
    reply->assign(reinterpret_cast<const char*>(answer->body()), size_t(answer->bodyLength()));
    return s;
}

// Asks for a label that exists and moves on to the security process: the
// socket, with `security` connected to it.
inline int reachSecurityProcess(int port, int level, const ListenerId& session, const std::string& label,
                                TlsPeer& security) {
    TlsPeer first;
    std::string reply;
    int s = findApplication(port, level, session, label, &reply, first);
    EXPECT_EQ(reply, std::string(1, '\0'));
    EXPECT_TRUE(first.shutdownBothWays());
    EXPECT_TRUE(security.start(s, true));
    return s;
}

// The end of every successful logon: acceptance, the TLS shutdown, and the
// started runtime's greeting on the same socket.
inline void expectAcceptedAndRuntime(TlsPeer& security, int s) {
    auto accepted = security.readFrame();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->getMessageId(), LISTENER_PASSWORD_ACCEPTED);
    ASSERT_TRUE(security.shutdownBothWays());
    EXPECT_EQ(readRaw(s, 13), "RUNTIME-HELLO");
}

// A whole level-0 logon of the test user on the label, up to the runtime's
// greeting. The socket (the caller closes it).
inline int logOn(int port, const std::string& label, const std::string& password = TEST_PASSWORD) {
    TlsPeer security;
    int s = reachSecurityProcess(port, 0, zeroId(), label, security);
    auto request = security.readFrame();
    EXPECT_NE(request, nullptr);
    if (!request) return s;
    EXPECT_EQ(request->getMessageId(), LISTENER_PASSWORD_REQUEST);
    security.writeFrame(*buildPasswordAnswer(true, TEST_USER, password));
    expectAcceptedAndRuntime(security, s);
    return s;
}

}  // namespace listener_run
