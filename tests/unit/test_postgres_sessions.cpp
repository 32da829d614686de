// SQL channels on a real PostgreSQL server through its ODBC driver, in whole
// sessions: a private cluster of the test (password authentication, a
// loopback port chosen at run time) that the runtime reaches with the user
// and password of its DATABASE statement; a bytea column comes back as its
// bytes. The cases are skipped, with a message, when the PostgreSQL server
// programs are not installed.
#include "lm_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lm_session::Folder;

// A password that needs the braces of a connect string: it holds ";", "{"
// and "}".
constexpr const char* USER = "lmclerk";
constexpr const char* PASSWORD = "pa;ss}w{rd";

// The newest installed server's program folder, or empty.
fs::path serverPrograms() {
    fs::path best;
    std::error_code ignored;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
        fs::path bin = version.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && (best.empty() || bin > best)) best = bin;
    }
    return best;
}

fs::path odbcDriver() {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
        fs::path driver = fs::path(folder) / "psqlodbca.so";
        if (fs::exists(driver)) return driver;
    }
    return {};
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Runs a server program; as root under the postgres account, which the
// server requires. The exit status, or -1.
int runServerProgram(const std::vector<std::string>& words, uid_t uid, gid_t gid) {
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        ::execv(argv[0], const_cast<char**>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One cluster for the suite, started before the first case and stopped
// after the last.
class PostgresSessions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_programs = serverPrograms();
        if (s_programs.empty()) return;
        s_driver = odbcDriver();
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (uid == 0) {
            const passwd* account = ::getpwnam("postgres");
            if (!account) {
                s_failure = "running as root needs the postgres account to start a cluster";
                return;
            }
            uid = account->pw_uid;
            gid = account->pw_gid;
        }
        char pattern[] = "/tmp/lmpgXXXXXX";
        if (!::mkdtemp(pattern)) return;
        s_cluster = pattern;
        fs::path data = s_cluster / "data", passwordFile = s_cluster / "password";
        std::ofstream(passwordFile) << PASSWORD << "\n";
        if (::chown(s_cluster.c_str(), uid, gid) != 0 || ::chown(passwordFile.c_str(), uid, gid) != 0) {
            s_failure = "cannot hand the cluster folder to the server's account";
            return;
        }
        s_port = freePort();
        if (runServerProgram({(s_programs / "initdb").string(), "-D", data.string(), "-U", USER,
                              "--auth=scram-sha-256", "--pwfile=" + passwordFile.string(), "--no-sync", "-E",
                              "UTF8"},
                             uid, gid) != 0) {
            s_failure = "initdb failed";
            return;
        }
        std::string options = "-p " + std::to_string(s_port) + " -k " + s_cluster.string() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off";
        if (runServerProgram({(s_programs / "pg_ctl").string(), "-D", data.string(), "-o", options, "-l",
                              (s_cluster / "log").string(), "-w", "start"},
                             uid, gid) != 0) {
            s_failure = "the cluster did not start";
            return;
        }
        s_uid = uid;
        s_gid = gid;
        s_started = true;
    }
    static void TearDownTestSuite() {
        if (s_started)
            runServerProgram({(s_programs / "pg_ctl").string(), "-D", (s_cluster / "data").string(), "-m", "immediate",
                              "stop"},
                             s_uid, s_gid);
        std::error_code ignored;
        if (!s_cluster.empty()) fs::remove_all(s_cluster, ignored);
        s_started = false;
    }
    void SetUp() override {
        if (s_programs.empty())
            GTEST_SKIP() << "PostgreSQL server programs (initdb, pg_ctl under /usr/lib/postgresql) are not "
                            "installed; scripts/install-deps.sh installs them";
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        ASSERT_FALSE(s_driver.empty()) << "the PostgreSQL ODBC driver (odbc-postgresql) is not installed";
        ASSERT_TRUE(s_started);
    }
    // A DATABASE statement for the cluster with a user and a password.
    static std::string database(const char* name, const char* password) {
        return std::string("DATABASE ") + name + " CONNECTSTRING=\"DRIVER=" + s_driver.string() +
               ";Server=127.0.0.1;Port=" + std::to_string(s_port) + ";Database=postgres\" USER=" + USER +
               " PASSWORD=" + password + "\n";
    }

    static inline fs::path s_programs, s_driver, s_cluster;
    static inline std::string s_failure;
    static inline int s_port = 0;
    static inline uid_t s_uid = 0;
    static inline gid_t s_gid = 0;
    static inline bool s_started = false;
};

// USER= and PASSWORD= reach the server as they are (a plain user name without
// braces, the password braced and escaped), and only the right password
// connects.
TEST_F(PostgresSessions, UserAndPasswordOfTheDatabaseStatementLogOn) {
    Folder folder;
    folder.write("lmconfig.sys", database("SALES", PASSWORD));
    lm_session::Outcome o = lm_session::run(
        folder.path,
        "10 OPEN #1: \"DATABASE=SALES\", SQL \"SELECT current_user, 6*7\", OUTIN\n"
        "20 WRITE #1:\n"
        "30 READ #1: U$, N\n"
        "40 PRINT \"USER \";U$;N\n"
        "50 CLOSE #1:\n"
        "RUN\n" +
            std::string("CONFIG ") + database("WRONG", "not-the-password") + "PRINT \"ERR\";ERR\nSYSTEM 0\n");
    EXPECT_EQ(o.exitStatus, 0) << o.errors;
    EXPECT_NE(o.console.find(std::string("USER ") + USER + " 42"), std::string::npos) << o.console;
    EXPECT_NE(o.console.find("ERR 3020"), std::string::npos) << o.console;
}

// A bytea column reads as its bytes into a string variable, and as error
// 726 into a number.
TEST_F(PostgresSessions, ByteaColumnIsReadAsBytes) {
    Folder folder;
    folder.write("lmconfig.sys", database("PICS", PASSWORD));
    lm_session::Outcome o = lm_session::run(
        folder.path,
        "10 OPEN #1: \"DATABASE=PICS\", SQL \"SELECT 'dot', decode('00ff4142', 'hex')\", OUTIN\n"
        "20 WRITE #1:\n"
        "30 READ #1: N$, D$\n"
        "40 PRINT N$;LEN(D$);\" \";UNHEX$(D$)\n"
        "50 CLOSE #1:\n"
        "60 OPEN #1: \"DATABASE=PICS\", SQL \"SELECT decode('00ff', 'hex')\", OUTIN\n"
        "70 WRITE #1:\n"
        "80 READ #1: D CONV 100\n"
        "90 STOP\n"
        "100 PRINT \"ERR\";ERR\n"
        "110 CLOSE #1:\n"
        "RUN\n"
        "SYSTEM 0\n");
    EXPECT_EQ(o.exitStatus, 0) << o.errors;
    EXPECT_NE(o.console.find("dot 4  00FF4142"), std::string::npos) << o.console;
    EXPECT_NE(o.console.find("ERR 726"), std::string::npos) << o.console;
}

}  // namespace
