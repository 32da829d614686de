// Logon benchmark: whole logons through lmlistener on loopback, next to the
// TLS handshakes per second that `openssl s_server` manages with the same key.
//
//   ListenerLogon        one logon per iteration: TCP connect, TLS with the
//                        listener, the application request, TLS with the
//                        security process (a new process per logon), the
//                        password through PAM, the start of the runtime
//                        (here /bin/true) and both TLS shutdowns; with 1 and
//                        8 clients at once.
//   OpensslHandshake     one TCP connect and TLS handshake per iteration
//                        against `openssl s_server`, same certificate, key
//                        and client code.
//
// lmlistener is looked for beside this program (the bench preset builds it
// there). PAM runs through pam_wrapper with pam_matrix and a bench-only
// password (Debian package libpam-wrapper); the runtime is started as
// "nobody" when the benchmark runs as root, else as the running user.
// Items per second are logons (or handshakes) per second.
#include "listenerpackets.h"
#include "sock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const PAM_WRAPPER_LIBRARY = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
const char* const PAM_MATRIX_MODULE = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
const char* const PASSWORD = "bench-only-secret";

fs::path binFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

int freePort() {
    int s = bindListeningSocket(0, htonl(INADDR_LOOPBACK));
    int port = localPort(s);
    closeSocket(s);
    return port;
}

int connectLoopback(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(s);
        return -1;
    }
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

// A folder with the key, the certificate and the listener's set-up, made once.
struct Setup {
    std::string folder, certificate, key, passwordKey, user;
    bool pam = false;
    Setup() {
        char pattern[] = "/tmp/lm-bench-listener.XXXXXX";
        folder = ::mkdtemp(pattern);
        ::chmod(folder.c_str(), 0755);
        certificate = folder + "/cert.pem";
        key = folder + "/key.pem";
        EVP_PKEY* pkey = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
        X509_set_pubkey(cert, pkey);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, pkey, EVP_sha256());
        FILE* out = std::fopen(certificate.c_str(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
        out = std::fopen(key.c_str(), "w");
        PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
        X509_free(cert);
        EVP_PKEY_free(pkey);
        passwordKey = folder + "/password-key";
        std::ofstream(passwordKey) << "bench-only-password-key-32-bytes";
        struct passwd* pw = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
        user = pw ? pw->pw_name : "";
        pam = ::access(PAM_WRAPPER_LIBRARY, R_OK) == 0 && !user.empty();
        fs::create_directory(folder + "/pam");
        fs::create_directory(folder + "/run");
        ::chmod((folder + "/run").c_str(), 0777);
        std::ofstream(folder + "/passdb") << user << ":" << PASSWORD << ":lmlistener\n";
        std::string matrix = std::string(PAM_MATRIX_MODULE) + " passdb=" + folder + "/passdb\n";
        std::ofstream(folder + "/pam/lmlistener")
            << "auth required " << matrix << "account required " << matrix << "session required " << matrix;
    }
    ~Setup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// A child process that is stopped when the object goes.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Waits until the port takes connections (the connection is closed again).
bool waitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        int s = connectLoopback(port);
        if (s >= 0) {
            ::close(s);
            return true;
        }
        ::usleep(25000);
    }
    return false;
}

struct Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    explicit Tls(SSL_CTX* context) : ctx(context) {}
    bool start(int s) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, s);
        return SSL_connect(ssl) == 1;
    }
    bool write(const SocketPacket& p) { return SSL_write(ssl, p.data(), p.getLength()) == p.getLength(); }
    // One frame's type, or -1.
    int readType() {
        uint8_t head[8];
        if (!readAll(head, 8)) return -1;
        int32_t length = int32_t(readBigEndian32(head));
        std::vector<uint8_t> rest(size_t(std::max(0, length - 8)));
        if (!rest.empty() && !readAll(rest.data(), int(rest.size()))) return -1;
        return int(readBigEndian32(head + 4));
    }
    bool readAll(uint8_t* p, int length) {
        while (length > 0) {
            int n = SSL_read(ssl, p, length);
            if (n <= 0) return false;
            p += n;
            length -= n;
        }
        return true;
    }
    bool shutdown() {
        int rc = SSL_shutdown(ssl);
        if (rc == 0) rc = SSL_shutdown(ssl);
        return rc == 1;
    }
    ~Tls() { SSL_free(ssl); }
};

SSL_CTX* clientContext() {
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(c, setup().certificate.c_str(), nullptr);
        SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
        return c;
    }();
    return ctx;
}

// One whole logon: whether it was accepted.
bool logOn(int port) {
    int s = connectLoopback(port);
    if (s < 0) return false;
    bool ok = false;
    {
        Tls first(clientContext());
        if (first.start(s) && first.write(*buildFindApplication(0, ListenerId{}, "bench")) &&
            first.readType() == LISTENER_FIND_APPLICATION_REPLY && first.shutdown()) {
            Tls security(clientContext());
            ok = security.start(s) && security.readType() == LISTENER_PASSWORD_REQUEST &&
                 security.write(*buildPasswordAnswer(true, setup().user, PASSWORD)) &&
                 security.readType() == LISTENER_PASSWORD_ACCEPTED && security.shutdown();
        }
    }
    ::close(s);
    return ok;
}

void ListenerLogon(benchmark::State& state) {
    static Child listener;
    static int port = 0;
    if (state.thread_index() == 0 && listener.pid < 0) {
        Setup& s = setup();
        if (!s.pam) {
            state.SkipWithError("needs pam_wrapper (libpam-wrapper)");
            return;
        }
        port = freePort();
        std::ofstream(s.folder + "/lmlistener.conf")
            << "PORT=" << port << "\n[ LABEL=bench STARTDIR=" << s.folder << "/run EXECUTABLE=/bin/true ]\n";
        std::string program = (binFolder() / "lmlistener").string();
        listener.pid = ::fork();
        if (listener.pid == 0) {
            if (::chdir(s.folder.c_str()) != 0) ::_exit(126);
            ::setenv("LD_PRELOAD", PAM_WRAPPER_LIBRARY, 1);
            ::setenv("PAM_WRAPPER", "1", 1);
            ::setenv("PAM_WRAPPER_SERVICE_DIR", (s.folder + "/pam").c_str(), 1);
            ::setenv("LM_LISTENER_CERTIFICATE", s.certificate.c_str(), 1);
            ::setenv("LM_LISTENER_PRIVATE_KEY", s.key.c_str(), 1);
            ::setenv("LM_LISTENER_HANDOVER_FOLDER", (s.folder + "/handover").c_str(), 1);
            ::setenv("LM_PASSWORD_KEY", s.passwordKey.c_str(), 1);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program.c_str(), program.c_str(), "TESTING", nullptr);
            ::_exit(127);
        }
        if (!waitForPort(port)) {
            state.SkipWithError("lmlistener did not start");
            return;
        }
    }
    // pam_wrapper, the test stand-in for PAM, keeps each process's copy of
    // its files in a folder of one of a few dozen names in /tmp; when many
    // processes (other test runs included) come and go, a process now and
    // then finds its folder gone and refuses the logon. Such a logon is tried
    // again on a new connection and counted.
    int64_t retries = 0;
    for (auto _ : state) {
        int attempt = 0;
        while (!logOn(port) && ++attempt < 4) ++retries;
        if (attempt == 4) {
            state.SkipWithError("a logon failed four times");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["retries"] = double(retries);
}
BENCHMARK(ListenerLogon)->UseRealTime()->Threads(1)->Threads(8);

void OpensslHandshake(benchmark::State& state) {
    Setup& s = setup();
    int port = freePort();
    Child server;
    server.pid = ::fork();
    if (server.pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::string accept = std::to_string(port);
        ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", s.certificate.c_str(),
                 "-key", s.key.c_str(), "-no_ticket", nullptr);
        ::_exit(127);
    }
    if (!waitForPort(port)) {
        state.SkipWithError("openssl s_server did not start");
        return;
    }
    for (auto _ : state) {
        int sock = connectLoopback(port);
        Tls tls(clientContext());
        bool ok = sock >= 0 && tls.start(sock);
        if (sock >= 0) ::close(sock);
        if (!ok) {
            state.SkipWithError("a handshake failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OpensslHandshake)->UseRealTime();

}  // namespace
