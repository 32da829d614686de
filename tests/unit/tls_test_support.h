// Test certificates and a TLS peer for the client-link tests: a 2048-bit RSA
// key and a self-signed certificate for localhost/127.0.0.1, made once per
// process in a temporary folder (no DH parameter generation).
#pragma once

#include "lmssl.h"
#include "link_state.h"
#include "remote.h"
#include "sock.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <openssl/core_names.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

struct TestCertificates {
    std::string folder, certificate, key, encryptedKey, passwordFile, passwordKey;
};

// Writes a 2048-bit RSA key and a self-signed certificate for it into the
// folder as <name>-cert.pem and <name>-key.pem; subjectAltName (or null) as
// OpenSSL writes it ("DNS:localhost,IP:127.0.0.1"). The key, when asked, also
// encrypted under the password into <name>-key-encrypted.pem.
inline void makeTestCertificate(const std::string& folder, const std::string& name, const char* commonName,
                                const char* subjectAltName, const char* keyPassword = nullptr) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509_set_issuer_name(cert, subject);
    if (subjectAltName) {
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, subjectAltName);
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen((folder + "/" + name + "-cert.pem").c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen((folder + "/" + name + "-key.pem").c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    if (keyPassword) {
        out = std::fopen((folder + "/" + name + "-key-encrypted.pem").c_str(), "w");
        PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, const_cast<char*>(keyPassword));
        std::fclose(out);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
}

inline const TestCertificates& testCertificates() {
    static const TestCertificates files = [] {
        TestCertificates f;
        char pattern[] = "/tmp/lmtlsXXXXXX";
        f.folder = ::mkdtemp(pattern);
        static std::string s_folder = f.folder;
        // Death tests and forked sessions exit through the same handlers: only
        // the process that made the folder removes it.
        static pid_t s_owner = ::getpid();
        std::atexit([] {
            if (::getpid() == s_owner) std::filesystem::remove_all(s_folder);
        });
        const char* password = "test-key-secret";
        makeTestCertificate(f.folder, "test", "localhost", "DNS:localhost,IP:127.0.0.1", password);
        f.certificate = f.folder + "/test-cert.pem";
        f.key = f.folder + "/test-key.pem";
        f.encryptedKey = f.folder + "/test-key-encrypted.pem";
        f.passwordFile = f.folder + "/key-password";
        f.passwordKey = f.folder + "/password-key";
        FILE* out = std::fopen(f.passwordFile.c_str(), "w");
        std::fprintf(out, "%s\n", password);
        std::fclose(out);
        out = std::fopen(f.passwordKey.c_str(), "w");
        std::fwrite("0123456789abcdef0123456789ABCDEF", 1, 32, out);
        std::fclose(out);
        return f;
    }();
    return files;
}

// The runtime's settings pointing at the test files (plain key).
inline SslSettings testSslSettings() {
    const TestCertificates& f = testCertificates();
    SslSettings s;
    s.certificateFile = f.certificate;
    s.privateKeyFile = f.key;
    s.trustFile = f.certificate;
    s.passwordKeyFile = f.passwordKey;
    return s;
}

// A blocking OpenSSL endpoint for the other end of a socket (runs on the
// test's peer thread).
struct TlsPeer {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;

    // role: the peer's role (client: trusts the test certificate, or the
    // certificate file named).
    bool start(int fd, bool asClient, int maxVersion = 0, const char* cipherList = nullptr,
               const char* trustFile = nullptr) {
        const TestCertificates& f = testCertificates();
        ctx = SSL_CTX_new(asClient ? TLS_client_method() : TLS_server_method());
        if (maxVersion) SSL_CTX_set_max_proto_version(ctx, maxVersion);
        if (cipherList) SSL_CTX_set_cipher_list(ctx, cipherList);
        if (asClient) {
            SSL_CTX_load_verify_locations(ctx, trustFile ? trustFile : f.certificate.c_str(), nullptr);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        } else {
            SSL_CTX_use_certificate_file(ctx, f.certificate.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx, f.key.c_str(), SSL_FILETYPE_PEM);
        }
        ssl = SSL_new(ctx);
        BIO* bio = BIO_new_socket(fd, BIO_NOCLOSE);
        SSL_set_bio(ssl, bio, bio);
        int rc = asClient ? SSL_connect(ssl) : SSL_accept(ssl);
        return rc == 1;
    }
    bool writeAll(const void* data, int length) { return SSL_write(ssl, data, length) == length; }
    bool readAll(void* data, int length) {
        auto* p = static_cast<uint8_t*>(data);
        while (length > 0) {
            int n = SSL_read(ssl, p, length);
            if (n <= 0) return false;
            p += n;
            length -= n;
        }
        return true;
    }
    // One frame, or null on failure.
    std::unique_ptr<SocketPacket> readFrame() {
        uint8_t head[4];
        if (!readAll(head, 4)) return nullptr;
        int32_t length = int32_t(readBigEndian32(head));
        if (length < 8) return nullptr;
        auto p = std::make_unique<SocketPacket>();
        p->allocatePacketBuffer(length);
        if (!readAll(p->data() + 4, length - 4)) return nullptr;
        return p;
    }
    bool writeFrame(const SocketPacket& p) { return writeAll(p.data(), p.getLength()); }
    // Two-way close_notify exchange; the socket stays open.
    bool shutdownBothWays() {
        int rc = SSL_shutdown(ssl);
        if (rc == 0) rc = SSL_shutdown(ssl);
        return rc == 1;
    }
    ~TlsPeer() {
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
};

// A connected pair of stream sockets; the runtime's end is non-blocking.
inline void makeSocketPair(int fds[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
}

// The runtime's server context from the test settings and a socket pair:
// empty, or what failed.
inline std::string prepareServerSocketPair(int fds[2]) {
    setSslSettings(testSslSettings());
    std::string error;
    if (createServerSslContext(&error) != 0) return "server context: " + error;
    makeSocketPair(fds);
    return "";
}

// Runs the client's script as the TLS client of fds[1] on its own thread
// (the socket is shut down after it) and accepts its handshake as the
// runtime's current connection on fds[0]: empty, or what failed.
inline std::string acceptScriptedClient(int fds[2], std::thread& peer, std::function<void(TlsPeer&)> script) {
    int clientEnd = fds[1];
    peer = std::thread([clientEnd, script] {
        TlsPeer client;
        if (client.start(clientEnd, true)) script(client);
        ::shutdown(clientEnd, SHUT_RDWR);
    });
    std::string error;
    if (newSslConnection(fds[0], SslRole::Server, &error) != 0) return error;
    if (sslHandshake(g_sslSocket, 5000000, "negotiating SSL accept") != 0) return g_sslSocket->m_errorText;
    return "";
}

// The runtime's end of the client link over TLS, with a client script on a
// thread of its own (connect), taken down after each test.
class ScriptedTlsClientTest : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override { ASSERT_EQ(prepareServerSocketPair(m_fds), ""); }
    // Starts the script, completes the handshake and makes TLS the transport.
    void connect(std::function<void(TlsPeer&)> script) {
        ASSERT_EQ(acceptScriptedClient(m_fds, m_peer, script), "");
        useSslClientTransport();
    }
    void TearDown() override {
        closeSslConnection(true);
        if (m_peer.joinable()) m_peer.join();
        ::close(m_fds[1]);
        clearClientTransport();
    }
    int m_fds[2];
    std::thread m_peer;
};
