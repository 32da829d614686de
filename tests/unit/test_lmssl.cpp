// The encrypted channel and the cipher helpers.
#include "lmssl.h"

#include "tls_test_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// ---- channel ---------------------------------------------------------------

class TlsChannel : public ::testing::Test {
protected:
    void SetUp() override {
        freeSslContexts();
        setSslSettings(testSslSettings());
        makeSocketPair(m_fds);
    }
    void TearDown() override {
        bool runtimeEndTaken = g_sslSocket != nullptr;  // a connection closes its own socket
        closeSslConnection(true);
        if (m_peer.joinable()) m_peer.join();
        if (!runtimeEndTaken) ::close(m_fds[0]);
        ::close(m_fds[1]);
        freeSslContexts();
        setSslSettings(testSslSettings());
    }
    // The runtime accepts; the peer connects with its own limits and runs script.
    int accept(std::function<void(TlsPeer&)> script, int maxVersion = 0, const char* ciphers = nullptr) {
        std::string error;
        if (createServerSslContext(&error) != 0) {
            ADD_FAILURE() << error;
            return -1;
        }
        m_peer = std::thread([=, this] {
            TlsPeer peer;
            if (peer.start(m_fds[1], true, maxVersion, ciphers)) script(peer);
            ::shutdown(m_fds[1], SHUT_RDWR);
        });
        if (newSslConnection(m_fds[0], SslRole::Server, &error) != 0) {
            ADD_FAILURE() << error;
            return -1;
        }
        return sslHandshake(g_sslSocket, 5000000, "negotiating SSL accept");
    }
    int m_fds[2];
    std::thread m_peer;
};

std::unique_ptr<SocketPacket> frame(int id, const char* text) {
    auto p = std::make_unique<SocketPacket>();
    p->init(int(std::strlen(text)), id);
    std::memcpy(p->body(), text, std::strlen(text));
    return p;
}

TEST_F(TlsChannel, HandshakeAndFramesBothWays) {
    std::string echoed;
    ASSERT_EQ(accept([&](TlsPeer& peer) {
                  peer.writeFrame(*frame(10099, "ping"));
                  if (auto f = peer.readFrame()) echoed.assign(reinterpret_cast<char*>(f->body()), 4);
              }),
              0)
        << g_sslSocket->m_errorText;
    bool ready = false;
    ASSERT_EQ(checkSsl(&ready, 5000000), 0) << g_sslSocket->m_errorText;
    ASSERT_TRUE(ready);
    std::unique_ptr<SocketPacket> got(takeSslPacket());
    EXPECT_EQ(got->getMessageId(), 10099);
    auto pong = frame(9984, "pong");
    ASSERT_EQ(sslWrite(g_sslSocket, pong->data(), pong->getLength()), 0);
    m_peer.join();
    EXPECT_EQ(echoed, "pong");
    EXPECT_EQ(SSL_version(g_sslSocket->m_ssl), TLS1_3_VERSION);
}

// While the client is silent, input on the debugger link (the wake
// descriptor of the waits) ends the wait for the client as a time-out; a
// minute's wait shows that it did.
TEST_F(TlsChannel, WaitForTheClientEndsWhenTheDebuggerLinkHasInput) {
    static int s_wake = -1;
    // The silent peer stays until the test ends, however it ends; the flag
    // outlives the test body, which the peer thread may outlive too.
    auto done = std::make_shared<std::atomic<bool>>(false);
    struct Release {
        std::shared_ptr<std::atomic<bool>> done;
        ~Release() { *done = true; }
    } release{done};
    ASSERT_EQ(accept([done](TlsPeer&) {
                  while (!done->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }),
              0);
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    ASSERT_EQ(::write(wake[1], "x", 1), 1);
    s_wake = wake[0];
    setWakeDescriptorHook([] { return s_wake; });
    auto started = std::chrono::steady_clock::now();
    bool ready = true;
    EXPECT_EQ(checkSsl(&ready, 60000000), 0) << g_sslSocket->m_errorText;
    EXPECT_FALSE(ready);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    setWakeDescriptorHook(nullptr);
    ::close(wake[0]);
    ::close(wake[1]);
}

TEST_F(TlsChannel, Tls12UsesTheConfiguredCipherSuites) {
    struct Case {
        const char* ciphers;
    } cases[] = {{"DHE-RSA-AES256-GCM-SHA384"}, {"DHE-RSA-AES256-SHA"}, {"ECDHE-RSA-AES256-GCM-SHA384"}};
    for (const Case& c : cases) {
        ASSERT_EQ(accept([](TlsPeer& peer) { peer.readFrame(); }, TLS1_2_VERSION, c.ciphers), 0)
            << c.ciphers << ": " << g_sslSocket->m_errorText;
        EXPECT_STREQ(SSL_get_cipher_name(g_sslSocket->m_ssl), c.ciphers);
        closeSslConnection(true);
        m_peer.join();
        ::close(m_fds[1]);
        makeSocketPair(m_fds);
    }
}

TEST_F(TlsChannel, OldProtocolsAndWeakSuitesAreRefused) {
    EXPECT_EQ(accept([](TlsPeer&) {}, TLS1_1_VERSION), SSL_FAILURE);
    EXPECT_NE(g_sslSocket->m_errorText.find("SSL_accept"), std::string::npos) << g_sslSocket->m_errorText;
    closeSslConnection(true);
    m_peer.join();
    ::close(m_fds[1]);
    makeSocketPair(m_fds);
    EXPECT_EQ(accept([](TlsPeer&) {}, TLS1_2_VERSION, "AES128-SHA"), SSL_FAILURE);
}

TEST_F(TlsChannel, SharedSocketSurvivesShutdownAndASecondHandshake) {
    std::string second;
    ASSERT_EQ(accept([&](TlsPeer& peer) {
                  peer.writeFrame(*frame(1, "one!"));
                  if (!peer.shutdownBothWays()) return;
                  // A new session on the same socket.
                  TlsPeer next;
                  if (!next.start(m_fds[1], true)) return;
                  if (auto f = next.readFrame()) second.assign(reinterpret_cast<char*>(f->body()), 4);
              }),
              0);
    bool ready = false;
    ASSERT_EQ(checkSsl(&ready, 5000000), 0);
    ASSERT_TRUE(ready);
    delete takeSslPacket();
    ASSERT_EQ(sslShutdownBothWays(g_sslSocket, 5000000), 0) << g_sslSocket->m_errorText;
    closeSslConnection(false);  // the socket stays open for the next session
    std::string error;
    ASSERT_EQ(newSslConnection(m_fds[0], SslRole::Server, &error), 0) << error;
    ASSERT_EQ(sslHandshake(g_sslSocket, 5000000, "negotiating SSL accept"), 0) << g_sslSocket->m_errorText;
    auto two = frame(2, "two!");
    ASSERT_EQ(sslWrite(g_sslSocket, two->data(), two->getLength()), 0);
    m_peer.join();
    EXPECT_EQ(second, "two!");
}

TEST_F(TlsChannel, FrameReaderEdgeCases) {
    std::atomic<int> step{0};
    ASSERT_EQ(accept([&](TlsPeer& peer) {
                  while (step.load() == 0) std::this_thread::yield();
                  const uint8_t bad[] = {0, 0, 0, 7};
                  peer.writeAll(bad, 4);
                  while (step.load() == 1) std::this_thread::yield();
                  const uint8_t half[] = {0, 0, 0, 20, 0, 0, 0, 1, 'x'};
                  peer.writeAll(half, sizeof half);  // then the peer goes away
              }),
              0);
    // Nothing sent yet: no packet and no error.
    bool ready = true;
    EXPECT_EQ(sslReadPacket(&ready, g_sslSocket), 0);
    EXPECT_FALSE(ready);
    step = 1;
    EXPECT_EQ(checkSsl(&ready, 5000000), SSL_FAILURE);
    EXPECT_EQ(g_sslSocket->m_errorText, "length >= SOCKET_PACKET_HEADER_LENGTH");
    step = 2;
    EXPECT_EQ(checkSsl(&ready, 5000000), SSL_FAILURE);
    EXPECT_EQ(g_sslSocket->m_errorText, "SSL_read an EOF was observed that violates the protocol");
}

TEST_F(TlsChannel, KeyPasswordAndDhParameterSettings) {
    const TestCertificates& f = testCertificates();
    std::string error;
    SslSettings s = testSslSettings();
    s.privateKeyFile = f.encryptedKey;
    s.privateKeyPasswordFile = f.passwordFile;
    setSslSettings(s);
    EXPECT_EQ(createServerSslContext(&error), 0) << error;
    freeSslContexts();

    std::string wrongPassword = f.folder + "/wrong-password";
    FILE* out = std::fopen(wrongPassword.c_str(), "w");
    std::fputs("not-the-password\n", out);
    std::fclose(out);
    s.privateKeyPasswordFile = wrongPassword;
    setSslSettings(s);
    EXPECT_EQ(createServerSslContext(&error), SSL_FAILURE);
    EXPECT_EQ(error.rfind("setting rsa key error", 0), 0u) << error;

    s = testSslSettings();
    s.certificateFile = f.folder + "/missing.pem";
    setSslSettings(s);
    EXPECT_EQ(createServerSslContext(&error), SSL_FAILURE);
    EXPECT_EQ(error.rfind("setting rsa error error", 0), 0u) << error;

    // A parameter file with the 2048-bit group is taken; a damaged one is not.
    std::string dhFile = f.folder + "/dh.pem";
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* dh = nullptr;
    char group[] = "ffdhe2048";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("group", group, 0), OSSL_PARAM_construct_end()};
    ASSERT_TRUE(EVP_PKEY_paramgen_init(pctx) > 0 && EVP_PKEY_CTX_set_params(pctx, params) > 0 &&
                EVP_PKEY_paramgen(pctx, &dh) > 0);
    BIO* bio = BIO_new_file(dhFile.c_str(), "w");
    PEM_write_bio_Parameters(bio, dh);
    BIO_free(bio);
    EVP_PKEY_free(dh);
    EVP_PKEY_CTX_free(pctx);
    s = testSslSettings();
    s.dhParametersFile = dhFile;
    setSslSettings(s);
    EXPECT_EQ(createServerSslContext(&error), 0) << error;
    freeSslContexts();
    s.dhParametersFile = f.certificate;
    setSslSettings(s);
    EXPECT_EQ(createServerSslContext(&error), SSL_FAILURE);
    EXPECT_EQ(error.rfind("failed creating dh", 0), 0u) << error;
}

TEST_F(TlsChannel, ClientRoleVerifiesThePeer) {
    std::string error;
    ASSERT_EQ(createClientSslContext(&error), 0) << error;
    for (const char* host : {"127.0.0.1", "localhost", "other.example"}) {
        m_peer = std::thread([this] {
            TlsPeer server;
            server.start(m_fds[1], false);
            ::shutdown(m_fds[1], SHUT_RDWR);
        });
        ASSERT_EQ(newSslConnection(m_fds[0], SslRole::Client, &error, host), 0) << error;
        int rc = sslHandshake(g_sslSocket, 5000000, "negotiating SSL connection");
        if (std::strcmp(host, "other.example") == 0) {
            EXPECT_EQ(rc, SSL_FAILURE);
            EXPECT_NE(g_sslSocket->m_errorText.find("certificate verify failed"), std::string::npos)
                << g_sslSocket->m_errorText;
        } else {
            EXPECT_EQ(rc, 0) << host << ": " << g_sslSocket->m_errorText;
        }
        closeSslConnection(true);
        m_peer.join();
        ::close(m_fds[1]);
        makeSocketPair(m_fds);
    }
}

// ---- cipher helpers --------------------------------------------------------

struct Counted {
    bstring* s;
    explicit Counted(const std::string& text) : s(newCountedString(text.data(), int32_t(text.size()))) {}
    explicit Counted(bstring* taken) : s(taken) {}
    ~Counted() { std::free(s); }
    std::string str() const { return s ? std::string(s->text(), size_t(s->length)) : std::string("<none>"); }
};

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
    return out;
}

std::string unhex(const char* text) {
    std::string out;
    for (; text[0] && text[1]; text += 2) out += char(std::stoi(std::string(text, 2), nullptr, 16));
    return out;
}

TEST(Ciphers, TableNamesAndLookup) {
    EXPECT_EQ(cipherCount(), 83);
    EXPECT_EQ(cipherAt(0)->fullName(), "DES:64:ECB:0");
    EXPECT_EQ(cipherAt(82)->fullName(), "RIPEMD-160");
    Counted lower("aes:256:cbc:128");
    const Encryptor* aes = findCipher(lower.s);
    ASSERT_NE(aes, nullptr);
    EXPECT_EQ(aes->fullName(), "AES:256:CBC:128");
    EXPECT_EQ(aes->kind(), Encryptor::CIPHER);
    EXPECT_EQ(findCipher("AES:256:CBC"), nullptr);
    EXPECT_EQ(findCipher("AES:256:CBC:1280"), nullptr);
    EXPECT_EQ(findCipher("md5")->kind(), Encryptor::DIGEST);
}

TEST(Ciphers, AesWithoutIvPutsTheIvInFront) {
    const Encryptor* aes = findCipher("AES:256:CBC:128");
    Counted data("hello"), key("k");
    bstring* out = nullptr;
    ASSERT_EQ(aes->encrypt(data.s, key.s, nullptr, &out), 0);
    Counted encrypted(out);
    EXPECT_EQ(encrypted.s->length, 32);
    ASSERT_EQ(aes->decrypt(encrypted.s, key.s, nullptr, &out), 0);
    EXPECT_EQ(Counted(out).str(), "hello");
    // A short key is padded with zero bytes.
    Counted padded(std::string("k") + std::string(31, '\0'));
    ASSERT_EQ(aes->decrypt(encrypted.s, padded.s, nullptr, &out), 0);
    EXPECT_EQ(Counted(out).str(), "hello");
    // Data shorter than its IV, and a wrong key, fail with 2030.
    Counted shortData("short");
    EXPECT_EQ(aes->decrypt(shortData.s, key.s, nullptr, &out), CIPHER_FAILURE);
    EXPECT_EQ(out, nullptr);
    Counted wrong("another key");
    int rc = aes->decrypt(encrypted.s, wrong.s, nullptr, &out);
    if (rc == 0) {
        EXPECT_NE(Counted(out).str(), "hello");
    } else {
        EXPECT_EQ(rc, CIPHER_FAILURE);
    }
}

TEST(Ciphers, KnownAnswers) {
    // FIPS-197 AES-128 example block (then the padding block).
    Counted key(unhex("000102030405060708090a0b0c0d0e0f")), data(unhex("00112233445566778899aabbccddeeff"));
    bstring* out = nullptr;
    ASSERT_EQ(findCipher("AES:128:ECB:0")->encrypt(data.s, key.s, nullptr, &out), 0);
    EXPECT_EQ(hex(Counted(out).str()).substr(0, 32), "69c4e0d86a7b0430d8cdb78070b4c55a");
    struct Case {
        const char* name;
        const char* digest;
    } digests[] = {{"MD5", "900150983cd24fb0d6963f7d28e17f72"},
                   {"SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                   {"DSS-1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                   {"RIPEMD-160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"}};
    Counted abc("abc");
    for (const Case& c : digests) {
        const Encryptor* h = findCipher(c.name);
        ASSERT_EQ(h->encrypt(abc.s, nullptr, nullptr, &out), 0) << c.name;
        EXPECT_EQ(hex(Counted(out).str()), c.digest) << c.name;
        EXPECT_TRUE(h->checkKey(nullptr));
        EXPECT_FALSE(h->checkKey(abc.s));
    }
    // SHA-0 (and DSS over it) no longer exists in the library.
    EXPECT_EQ(findCipher("SHA")->encrypt(abc.s, nullptr, nullptr, &out), CIPHER_FAILURE);
}

TEST(Ciphers, EveryAvailableCipherRoundTrips) {
    Counted data("The quick brown fox jumps over the lazy dog"), key("0123456789abcdef0123456789abcdef");
    Counted iv("fedcba9876543210fedcba9876543210");
    int available = 0;
    for (int i = 0; i < cipherCount(); ++i) {
        const Encryptor* e = cipherAt(i);
        if (e->kind() != Encryptor::CIPHER) continue;
        bstring* out = nullptr;
        int rc = e->encrypt(data.s, key.s, nullptr, &out);
        bool lacking = e->fullName().rfind("IDEA", 0) == 0;  // not built into this library
        if (lacking) {
            EXPECT_EQ(rc, CIPHER_FAILURE) << e->fullName();
            continue;
        }
        ASSERT_EQ(rc, 0) << e->fullName();
        Counted encrypted(out);
        ASSERT_EQ(e->decrypt(encrypted.s, key.s, nullptr, &out), 0) << e->fullName();
        EXPECT_EQ(Counted(out).str(), data.str()) << e->fullName();
        ASSERT_EQ(e->encrypt(data.s, key.s, iv.s, &out), 0) << e->fullName();
        Counted withIv(out);
        ASSERT_EQ(e->decrypt(withIv.s, key.s, iv.s, &out), 0) << e->fullName();
        EXPECT_EQ(Counted(out).str(), data.str()) << e->fullName();
        ++available;
    }
    EXPECT_EQ(available, 72);
}

TEST(Ciphers, DatabasePasswordIsDecryptedWithTheKeySetting) {
    setSslSettings(testSslSettings());
    Counted key("0123456789abcdef0123456789ABCDEF"), password("db-secret");
    bstring* out = nullptr;
    ASSERT_EQ(findCipher("AES:256:CBC:128")->encrypt(password.s, key.s, nullptr, &out), 0);
    Counted encrypted(out);
    ASSERT_EQ(decryptDatabasePassword(encrypted.s, &out), 0);
    EXPECT_EQ(Counted(out).str(), "db-secret");
    ASSERT_EQ(decryptAes(encrypted.s, key.s, &out), 0);
    EXPECT_EQ(Counted(out).str(), "db-secret");
    SslSettings s = testSslSettings();
    s.passwordKeyFile = testCertificates().folder + "/missing";
    setSslSettings(s);
    EXPECT_EQ(decryptDatabasePassword(encrypted.s, &out), CIPHER_FAILURE);
    setSslSettings(testSslSettings());
}

}  // namespace
