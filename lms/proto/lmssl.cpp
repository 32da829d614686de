// The encrypted channel and the cipher helpers (see lmssl.h).
#include "lmssl.h"

#include "logger.h"
#include "remote.h"
#include "text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

static const char* const TLS12_CIPHER_LIST =
    "ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-SHA";
static constexpr int MIN_DH_BITS = 2048;

static SslSettings s_settings;
static SSL_CTX* s_serverContext = nullptr;
static SSL_CTX* s_clientContext = nullptr;
SslSocket* g_sslSocket = nullptr;

void setSslSettings(const SslSettings& settings) { s_settings = settings; }
const SslSettings& sslSettings() { return s_settings; }

void loadSslSettingsFromEnvironment(SslSettings& settings, const std::string& prefix, const std::string& folder,
                                    const std::string& stem) {
    auto pick = [](std::string& target, const std::string& variable, const std::string& defaultFile) {
        const char* value = std::getenv(variable.c_str());
        if (value && *value)
            target = value;
        else if (!defaultFile.empty() && target.empty())
            target = defaultFile;
    };
    pick(settings.certificateFile, prefix + "_CERTIFICATE", folder + stem + "-cert.pem");
    pick(settings.privateKeyFile, prefix + "_PRIVATE_KEY", folder + stem + "-key.pem");
    pick(settings.privateKeyPasswordFile, prefix + "_KEY_PASSWORD_FILE", std::string());
    pick(settings.dhParametersFile, prefix + "_DH_PARAMETERS", std::string());
    pick(settings.passwordKeyFile, "LM_PASSWORD_KEY", std::string());
}

static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// The library's queued error strings, one per line (the queue is emptied).
static std::string errorQueueText() {
    std::string text;
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        text += line;
        text += '\n';
    }
    return text;
}

static bool readFile(const std::string& path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// ---- contexts --------------------------------------------------------------

static void applyProfile(SSL_CTX* ctx) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
}

// Supplies the configured key password; the buffer is never overrun.
static int privateKeyPassword(char* buffer, int size, int, void*) {
    std::string password;
    if (s_settings.privateKeyPasswordFile.empty() || !readFile(s_settings.privateKeyPasswordFile, &password))
        return 0;
    size_t end = password.find_first_of("\r\n");
    if (end != std::string::npos) password.resize(end);
    int length = int(password.size());
    if (length > size) length = 0;
    std::memcpy(buffer, password.data(), size_t(length));
    OPENSSL_cleanse(password.data(), password.size());
    return length;
}

// The DH parameters: the configured file (at least 2048 bits) or ffdhe2048.
static EVP_PKEY* loadDhParameters(std::string* errorText) {
    EVP_PKEY* dh = nullptr;
    if (!s_settings.dhParametersFile.empty()) {
        BIO* in = BIO_new_file(s_settings.dhParametersFile.c_str(), "r");
        if (in) dh = PEM_read_bio_Parameters(in, nullptr);
        BIO_free(in);
        if (dh == nullptr || EVP_PKEY_get_base_id(dh) != EVP_PKEY_DH || EVP_PKEY_get_bits(dh) < MIN_DH_BITS) {
            EVP_PKEY_free(dh);
            *errorText = "failed creating dh " + errorQueueText();
            return nullptr;
        }
        return dh;
    }
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    char group[] = "ffdhe2048";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                           OSSL_PARAM_construct_end()};
    if (pctx == nullptr || EVP_PKEY_paramgen_init(pctx) <= 0 || EVP_PKEY_CTX_set_params(pctx, params) <= 0 ||
        EVP_PKEY_paramgen(pctx, &dh) <= 0) {
        *errorText = "failed creating dh " + errorQueueText();
        dh = nullptr;
    }
    EVP_PKEY_CTX_free(pctx);
    return dh;
}

int createServerSslContext(std::string* errorText) {
    if (s_serverContext) return 0;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    auto fail = [&](const std::string& text) {
        *errorText = text;
        SSL_CTX_free(ctx);
        return SSL_FAILURE;
    };
    if (ctx == nullptr) return fail("SSL_CTX_new failed");
    applyProfile(ctx);
    if (SSL_CTX_set_cipher_list(ctx, TLS12_CIPHER_LIST) != 1) return fail("setting cipher failed");
    if (SSL_CTX_use_certificate_chain_file(ctx, s_settings.certificateFile.c_str()) != 1)
        return fail("setting rsa error error " + errorQueueText());
    SSL_CTX_set_default_passwd_cb(ctx, privateKeyPassword);
    if (SSL_CTX_use_PrivateKey_file(ctx, s_settings.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        return fail("setting rsa key error " + errorQueueText());
    std::string dhError;
    EVP_PKEY* dh = loadDhParameters(&dhError);
    if (dh == nullptr) return fail(dhError);
    if (SSL_CTX_set0_tmp_dh_pkey(ctx, dh) != 1) {
        EVP_PKEY_free(dh);
        return fail("failed setting tmp dh key " + errorQueueText());
    }
    s_serverContext = ctx;
    return 0;
}

// Trusts exactly the first certificate of the file, as an anchor of its own
// (a chain may end at it): the peer must present that certificate.
static bool pinCertificate(SSL_CTX* ctx, const std::string& file) {
    BIO* in = BIO_new_file(file.c_str(), "r");
    X509* certificate = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    bool pinned = certificate && X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), certificate) == 1 &&
                  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(ctx), X509_V_FLAG_PARTIAL_CHAIN) == 1;
    X509_free(certificate);
    return pinned;
}

int createClientSslContext(std::string* errorText) {
    if (s_clientContext) return 0;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        *errorText = "SSL_CTX_new failed";
        return SSL_FAILURE;
    }
    applyProfile(ctx);
    bool trusted = s_settings.trustFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                   : s_settings.pinTrust        ? pinCertificate(ctx, s_settings.trustFile)
                                                : SSL_CTX_load_verify_locations(ctx, s_settings.trustFile.c_str(), nullptr) == 1;
    if (SSL_CTX_set_cipher_list(ctx, TLS12_CIPHER_LIST) != 1 || !trusted) {
        *errorText = "setting trusted certificates failed " + errorQueueText();
        SSL_CTX_free(ctx);
        return SSL_FAILURE;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    s_clientContext = ctx;
    return 0;
}

void freeSslContexts() {
    SSL_CTX_free(s_serverContext);
    SSL_CTX_free(s_clientContext);
    s_serverContext = s_clientContext = nullptr;
}

// ---- connection records ----------------------------------------------------

SslSocket::~SslSocket() {
    SSL_free(m_ssl);
    delete m_packet;
    delete m_receiving;
}

int newSslConnection(int socket, SslRole role, std::string* errorText, const char* hostName) {
    StartSockets();  // a peer that goes away must not raise SIGPIPE in a TLS write
    closeSslConnection(false);
    SSL_CTX* ctx = role == SslRole::Server ? s_serverContext : s_clientContext;
    if (ctx == nullptr) {
        *errorText = "Failed creating SSL object (no context)";
        return SSL_FAILURE;
    }
    auto record = std::make_unique<SslSocket>();
    record->m_socket = socket;
    BIO* bio = BIO_new_socket(socket, BIO_NOCLOSE);
    if (bio == nullptr) {
        *errorText = "Failed creating SSL BIO";
        return SSL_FAILURE;
    }
    record->m_ssl = SSL_new(ctx);
    if (record->m_ssl == nullptr) {
        BIO_free(bio);
        *errorText = "Failed creating SSL object";
        return SSL_FAILURE;
    }
    SSL_set_bio(record->m_ssl, bio, bio);
    if (role == SslRole::Server) {
        SSL_set_accept_state(record->m_ssl);
    } else {
        SSL_set_connect_state(record->m_ssl);
        if (hostName != nullptr) {
            in_addr probe;
            int ok = ::inet_pton(AF_INET, hostName, &probe) == 1
                         ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(record->m_ssl), hostName)
                         : SSL_set1_host(record->m_ssl, hostName);
            if (ok != 1) {
                *errorText = "Failed creating SSL object (peer name)";
                return SSL_FAILURE;
            }
        }
    }
    g_sslSocket = record.release();
    return 0;
}

void closeSslConnection(bool closeSocket_) {
    if (g_sslSocket == nullptr) return;
    if (closeSocket_) closeSocket(g_sslSocket->m_socket);
    delete g_sslSocket;
    g_sslSocket = nullptr;
}

static const char* sslErrorName(int kind) {
    static const char* const names[] = {"SSL_ERROR_NONE",          "SSL_ERROR_SSL",
                                        "SSL_ERROR_WANT_READ",     "SSL_ERROR_WANT_WRITE",
                                        "SSL_ERROR_WANT_X509_LOOKUP", "SSL_ERROR_SYSCALL",
                                        "SSL_ERROR_ZERO_RETURN",   "SSL_ERROR_WANT_CONNECT",
                                        "SSL_ERROR_WANT_ACCEPT"};
    return kind >= 0 && kind <= 8 ? names[kind] : "unknown";
}

int sslErrorText(SslSocket* record, int result, const char* name) {
    int savedErrno = errno;
    int kind = SSL_get_error(record->m_ssl, result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
        record->m_waitForWrite = kind == SSL_ERROR_WANT_WRITE;
        return 0;
    }
    // A peer that closes without close_notify: this library reports it as a
    // protocol error; it is the EOF case of a failed system call.
    unsigned long first = ERR_peek_error();
    bool unexpectedEof = kind == SSL_ERROR_SSL && ERR_GET_REASON(first) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
    if (unexpectedEof) ERR_clear_error();
    if (kind == SSL_ERROR_SYSCALL || unexpectedEof) {
        std::string queue = errorQueueText();
        if (!queue.empty())
            record->m_errorText = std::string(name) + " " + queue;
        else if (result != 0 && !unexpectedEof)
            record->m_errorText = format("%s the underlying BIO reported an I/O error %i", name, savedErrno);
        else
            record->m_errorText = format("%s an EOF was observed that violates the protocol", name);
    } else {
        std::string queue = errorQueueText();
        record->m_errorText = format("%s returned %i, SSL_get_error %i %s\n", name, result, kind, sslErrorName(kind)) +
                              (queue.empty() ? "SSL error queue is empty" : queue);
    }
    return SSL_FAILURE;
}

static std::string socketErrorMeaning(uint32_t error) {
    switch (error) {
        case SOCKET_PEER_CLOSED: return "the peer closed the connection";
        case SOCKET_TIMED_OUT: return "the wait timed out";
        case SOCKET_RECEIVE_FAILED: return "a receive failed";
        case SOCKET_WAIT_FAILED: return "the wait failed";
        case SOCKET_BAD_FRAME: return "a frame length is out of range";
        default: return error < 4096 ? std::strerror(int(error)) : format("FormatMessage failed syserr=%i.", int(error));
    }
}

int waitSslSocket(SslSocket* record, int64_t timeoutUs) {
    if (waitSocket(timeoutUs, record->m_socket, record->m_waitForWrite) != 0) {
        uint32_t error = getSocketError();
        record->m_errorText =
            format("waiting for SSL socket failed %i - means %s", int(error), socketErrorMeaning(error).c_str());
        return SSL_FAILURE;
    }
    record->m_waitForWrite = false;
    return 0;
}

int sslHandshake(SslSocket* record, int64_t timeoutUs, const char* description, int (*sliceCheck)()) {
    constexpr int64_t slice = 1000000;
    int64_t waited = 0;
    for (;;) {
        if (sliceCheck)
            if (int rc = sliceCheck()) return rc;
        ERR_clear_error();
        int rc = SSL_do_handshake(record->m_ssl);
        if (rc == 1) return 0;
        if (sslErrorText(record, rc, SSL_is_server(record->m_ssl) ? "SSL_accept" : "SSL_connect") != 0)
            return SSL_FAILURE;
        if (waitSocket(slice, record->m_socket, record->m_waitForWrite) != 0) {
            uint32_t error = getSocketError();
            if (!isTimeoutOrWouldBlock(error)) {
                record->m_errorText = format("Error %i waiting for socket while %s.", int(error), description);
                return SSL_FAILURE;
            }
            waited += slice;
            if (timeoutUs >= 0 && waited >= timeoutUs) {
                record->m_errorText = format("Timeout occurred while %s.", description);
                return SSL_FAILURE;
            }
        }
        record->m_waitForWrite = false;
    }
}

int sslRead(SslSocket* record, void* buffer, int length, bool mustComplete, bool* done) {
    auto* p = static_cast<uint8_t*>(buffer);
    int got = 0;
    *done = false;
    while (got < length) {
        ERR_clear_error();
        int n = SSL_read(record->m_ssl, p + got, length - got);
        if (n > 0) {
            got += n;
            continue;
        }
        if (sslErrorText(record, n, "SSL_read") != 0) return SSL_FAILURE;
        if (got == 0 && !mustComplete && !record->m_waitForWrite) return 0;
        if (waitSslSocket(record, record->m_timeoutUs) != 0) return SSL_FAILURE;
    }
    *done = true;
    return 0;
}

int sslWrite(SslSocket* record, const void* buffer, int length) {
    while (length > 0) {
        ERR_clear_error();
        int n = SSL_write(record->m_ssl, buffer, length);
        if (n > 0) {
            if (n != length) {
                record->m_errorText = "Written does not equal write length in violation of SSL_write specifications.";
                return SSL_FAILURE;
            }
            return 0;
        }
        if (sslErrorText(record, n, "SSL_write") != 0) return SSL_FAILURE;
        if (waitSslSocket(record, record->m_timeoutUs) != 0) return SSL_FAILURE;
    }
    return 0;
}

int sslReadPacket(bool* ready, SslSocket* record) {
    *ready = false;
    if (record->m_packet) {
        *ready = true;
        return 0;
    }
    uint8_t head[4];
    bool done = false;
    if (sslRead(record, head, 4, false, &done) != 0) return SSL_FAILURE;
    if (!done) return 0;
    int32_t length = int32_t(readBigEndian32(head));
    if (checkFrameLength(length) != 0 || length > record->m_maxPacketLength) {
        record->m_errorText = length < SOCKET_PACKET_HEADER_LENGTH
                                  ? "length >= SOCKET_PACKET_HEADER_LENGTH"
                                  : format("frame length %i above the limit", length);
        return SSL_FAILURE;
    }
    auto packet = std::make_unique<SocketPacket>();
    packet->allocatePacketBuffer(length);
    if (sslRead(record, packet->data() + 4, length - 4, true, &done) != 0) return SSL_FAILURE;
    lmassert(done || length == 4);
    record->m_packet = packet.release();
    *ready = true;
    return 0;
}

int sslReceivePacket(SslSocket* record, bool* ready) {
    *ready = record->m_packet != nullptr;
    if (*ready) return 0;
    for (;;) {
        SocketPacket* frame = record->m_receiving;
        int32_t total = frame ? frame->getLength() : 4;
        uint8_t* target = (frame ? frame->data() : record->m_lengthWord) + record->m_receivedBytes;
        ERR_clear_error();
        int n = SSL_read(record->m_ssl, target, total - record->m_receivedBytes);
        if (n <= 0) return sslErrorText(record, n, "SSL_read");
        record->m_receivedBytes += n;
        if (record->m_receivedBytes < total) continue;
        if (frame == nullptr) {
            int32_t length = int32_t(readBigEndian32(record->m_lengthWord));
            if (length < SOCKET_PACKET_HEADER_LENGTH || length > record->m_maxPacketLength) {
                record->m_errorText = length < SOCKET_PACKET_HEADER_LENGTH
                                          ? "length >= SOCKET_PACKET_HEADER_LENGTH"
                                          : format("frame length %i above the limit", length);
                return SSL_FAILURE;
            }
            record->m_receiving = new SocketPacket;
            record->m_receiving->allocatePacketBuffer(length);
            continue;  // the length word is already in place
        }
        record->m_packet = frame;
        record->m_receiving = nullptr;
        record->m_receivedBytes = 0;
        *ready = true;
        return 0;
    }
}

int checkSsl(bool* ready, int64_t timeoutUs) {
    *ready = false;
    SslSocket* record = g_sslSocket;
    if (record == nullptr) return SSL_FAILURE;
    if (record->m_packet) {
        *ready = true;
        return 0;
    }
    if (SSL_has_pending(record->m_ssl)) {
        if (sslReadPacket(ready, record) != 0) return SSL_FAILURE;
        if (*ready) return 0;
    }
    for (;;) {
        // Input on the debugger link ends the wait like a time-out.
        if (waitSocketOrWake(timeoutUs, record->m_socket, record->m_waitForWrite) != 0) {
            uint32_t error = getSocketError();
            if (isTimeoutOrWouldBlock(error)) return 0;
            record->m_errorText =
                format("waiting for SSL socket failed %i - means %s", int(error), socketErrorMeaning(error).c_str());
            return SSL_FAILURE;
        }
        record->m_waitForWrite = false;
        int rc = sslReadPacket(ready, record);
        if (rc != 0 || *ready) return rc;
        if (g_versionMatched) logMessage(11, "CheckSSL true loop - ret= %i", rc);
    }
}

SocketPacket* takeSslPacket() {
    lmassert(g_sslSocket && g_sslSocket->m_packet);
    SocketPacket* packet = g_sslSocket->m_packet;
    g_sslSocket->m_packet = nullptr;
    return packet;
}

int sslShutdown(SslSocket* record, bool* done) {
    *done = false;
    ERR_clear_error();
    int rc = SSL_shutdown(record->m_ssl);
    if (rc == 1) {
        *done = true;
        return 0;
    }
    if (rc == 0) {
        record->m_waitForWrite = false;
        if (ERR_peek_error() != 0) {
            record->m_errorText = "SSL_shutdown " + errorQueueText();
            return SSL_FAILURE;
        }
        return 0;
    }
    if (rc < 0) return sslErrorText(record, rc, "SSL_shutdown");
    record->m_errorText = "unknown SSL_shutdown return";
    return SSL_FAILURE;
}

int sslShutdownBothWays(SslSocket* record, int64_t timeoutUs) {
    constexpr int64_t slice = 100000;
    int64_t waited = 0;
    for (;;) {
        bool done = false;
        if (sslShutdown(record, &done) != 0) return SSL_FAILURE;
        if (done) return 0;
        if (waitSocket(slice, record->m_socket, record->m_waitForWrite) != 0) {
            if (!isTimeoutOrWouldBlock(getSocketError()) || (waited += slice) >= timeoutUs) {
                record->m_errorText = "SSL shutdown did not complete";
                return SSL_FAILURE;
            }
        }
    }
}

// ---- cipher and digest helpers ---------------------------------------------

bstring* newCountedString(const void* data, int32_t length) {
    auto* s = static_cast<bstring*>(std::malloc(sizeof(bstring) + size_t(length > 0 ? length : 0)));
    if (s == nullptr) throw std::bad_alloc();
    s->length = length;
    if (length > 0) std::memcpy(s->text(), data, size_t(length));
    return s;
}

// The ciphers and digests run in their own library context with the default
// and (where present) the legacy provider, so that the TLS channel never
// sees the legacy algorithms.
static OSSL_LIB_CTX* cipherLibrary() {
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(c, "default");
        if (OSSL_PROVIDER_load(c, "legacy") == nullptr) ERR_clear_error();
        return c;
    }();
    return ctx;
}

static std::string cipherFullName(const char* cipher, int keyBits, const char* mode, int ivBytes) {
    return format("%s:%i:%s:%i", cipher, keyBits, mode, ivBytes * 8);
}

EncryptorData::EncryptorData(const char* cipherName, int keyBits, const char* modeName, int ivLength,
                             const char* libraryName)
    : Encryptor(cipherFullName(cipherName, keyBits, modeName, ivLength), CIPHER),
      m_keyBits(keyBits),
      m_ivLength(ivLength),
      m_libraryName(libraryName) {
    lmassert(keyBits <= MAX_SSL_KEYLENGTH);
}

int EncryptorData::encrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const {
    return run(true, data, key, iv, out);
}

int EncryptorData::decrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const {
    int rc = run(false, data, key, iv, out);
    ERR_clear_error();
    return rc;
}

int EncryptorData::run(bool encrypting, const bstring* data, const bstring* key, const bstring* iv,
                       bstring** out) const {
    *out = nullptr;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(cipherLibrary(), m_libraryName, nullptr);
    if (cipher == nullptr) {
        ERR_clear_error();
        return CIPHER_FAILURE;
    }
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipherOwner(cipher, EVP_CIPHER_free);
    unsigned char keyBuffer[MAX_SSL_KEYLENGTH] = {};
    if (key) std::memcpy(keyBuffer, key->text(), size_t(std::min(std::max(key->length, 0), m_keyBits)));
    unsigned char ivBuffer[32] = {};
    const unsigned char* input = reinterpret_cast<const unsigned char*>(data->text());
    int inputLength = data->length;
    int prefix = 0;
    if (iv) {
        std::memcpy(ivBuffer, iv->text(), size_t(std::min(std::max(iv->length, 0), m_ivLength)));
    } else if (encrypting) {
        if (m_ivLength > 0 && RAND_bytes(ivBuffer, m_ivLength) != 1) {
            reportAssertion(__LINE__, __FILE__, "RAND_bytes(data, length)");
            return CIPHER_FAILURE;
        }
        prefix = m_ivLength;
    } else {
        // The IV leads the data; data shorter than it cannot be ours.
        if (inputLength < m_ivLength) return CIPHER_FAILURE;
        std::memcpy(ivBuffer, input, size_t(m_ivLength));
        input += m_ivLength;
        inputLength -= m_ivLength;
    }
    std::vector<unsigned char> result(size_t(inputLength) + 100);
    if (prefix) std::memcpy(result.data(), ivBuffer, size_t(prefix));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0, last = 0;
    bool ok = ctx && EVP_CipherInit_ex2(ctx, cipher, keyBuffer, ivBuffer, encrypting ? 1 : 0, nullptr) == 1 &&
              EVP_CipherUpdate(ctx, result.data() + prefix, &written, input, inputLength) == 1 &&
              EVP_CipherFinal_ex(ctx, result.data() + prefix + written, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(keyBuffer, sizeof keyBuffer);
    if (!ok) {
        ERR_clear_error();
        return CIPHER_FAILURE;
    }
    *out = newCountedString(result.data(), prefix + written + last);
    return 0;
}

HashData::HashData(const char* digestName, const char* libraryName)
    : Encryptor(digestName, DIGEST), m_libraryName(libraryName) {}

int HashData::encrypt(const bstring* data, const bstring*, const bstring*, bstring** out) const {
    *out = nullptr;
    EVP_MD* md = m_libraryName ? EVP_MD_fetch(cipherLibrary(), m_libraryName, nullptr) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = md && EVP_Digest(data->text(), size_t(data->length), digest, &length, md, nullptr) == 1;
    EVP_MD_free(md);
    if (!ok) {
        ERR_clear_error();
        return CIPHER_FAILURE;
    }
    *out = newCountedString(digest, int32_t(length));
    return 0;
}

namespace {

// One row per cipher and mode: table name, key bits, mode, IV bytes, the
// library's algorithm name.
struct CipherRow {
    const char* cipher;
    int keyBits;
    const char* mode;
    int ivBytes;
    const char* library;
};

constexpr CipherRow CIPHER_ROWS[] = {
    {"DES", 64, "ECB", 0, "DES-ECB"},          {"DES", 64, "CFB64", 8, "DES-CFB"},
    {"DES", 64, "CFB1", 8, "DES-CFB1"},        {"DES", 64, "CFB8", 8, "DES-CFB8"},
    {"DES", 64, "OFB", 8, "DES-OFB"},          {"DES", 64, "CBC", 8, "DES-CBC"},
    {"DES-EDE", 128, "ECB", 0, "DES-EDE-ECB"}, {"DES-EDE", 128, "CFB64", 8, "DES-EDE-CFB"},
    {"DES-EDE", 128, "OFB", 8, "DES-EDE-OFB"}, {"DES-EDE", 128, "CBC", 8, "DES-EDE-CBC"},
    {"DES-EDE3", 192, "ECB", 0, "DES-EDE3-ECB"}, {"DES-EDE3", 192, "CFB64", 8, "DES-EDE3-CFB"},
    {"DES-EDE3", 192, "CFB1", 8, "DES-EDE3-CFB1"}, {"DES-EDE3", 192, "CFB8", 8, "DES-EDE3-CFB8"},
    {"DES-EDE3", 192, "OFB", 8, "DES-EDE3-OFB"}, {"DES-EDE3", 192, "CBC", 8, "DES-EDE3-CBC"},
    {"RC4", 128, "STREAM", 0, "RC4"},          {"RC4", 40, "STREAM", 0, "RC4-40"},
    {"RC2", 128, "ECB", 0, "RC2-ECB"},         {"RC2", 128, "CBC", 8, "RC2-CBC"},
    {"RC2", 40, "CBC", 8, "RC2-40-CBC"},       {"RC2", 64, "CBC", 8, "RC2-64-CBC"},
    {"RC2", 128, "CFB64", 8, "RC2-CFB"},       {"RC2", 128, "OFB", 8, "RC2-OFB"},
    {"BF", 128, "ECB", 0, "BF-ECB"},           {"BF", 128, "CBC", 8, "BF-CBC"},
    {"BF", 128, "CFB64", 8, "BF-CFB"},         {"BF", 128, "OFB", 8, "BF-OFB"},
    {"CAST5", 128, "ECB", 0, "CAST5-ECB"},     {"CAST5", 128, "CBC", 8, "CAST5-CBC"},
    {"CAST5", 128, "CFB64", 8, "CAST5-CFB"},   {"CAST5", 128, "OFB", 8, "CAST5-OFB"},
    {"AES", 128, "ECB", 0, "AES-128-ECB"},     {"AES", 128, "CBC", 16, "AES-128-CBC"},
    {"AES", 128, "CFB1", 16, "AES-128-CFB1"},  {"AES", 128, "CFB8", 16, "AES-128-CFB8"},
    {"AES", 128, "CFB128", 16, "AES-128-CFB"}, {"AES", 128, "OFB", 16, "AES-128-OFB"},
    {"AES", 192, "ECB", 0, "AES-192-ECB"},     {"AES", 192, "CBC", 16, "AES-192-CBC"},
    {"AES", 192, "CFB1", 16, "AES-192-CFB1"},  {"AES", 192, "CFB8", 16, "AES-192-CFB8"},
    {"AES", 192, "CFB128", 16, "AES-192-CFB"}, {"AES", 192, "OFB", 16, "AES-192-OFB"},
    {"AES", 256, "ECB", 0, "AES-256-ECB"},     {"AES", 256, "CBC", 16, "AES-256-CBC"},
    {"AES", 256, "CFB1", 16, "AES-256-CFB1"},  {"AES", 256, "CFB8", 16, "AES-256-CFB8"},
    {"AES", 256, "CFB128", 16, "AES-256-CFB"}, {"AES", 256, "OFB", 16, "AES-256-OFB"},
    {"IDEA", 128, "ECB", 0, "IDEA-ECB"},       {"IDEA", 128, "CFB64", 8, "IDEA-CFB"},
    {"IDEA", 128, "OFB", 8, "IDEA-OFB"},       {"IDEA", 128, "CBC", 8, "IDEA-CBC"},
    {"CAMELLIA", 128, "ECB", 0, "CAMELLIA-128-ECB"},     {"CAMELLIA", 128, "CBC", 16, "CAMELLIA-128-CBC"},
    {"CAMELLIA", 128, "CFB1", 16, "CAMELLIA-128-CFB1"},  {"CAMELLIA", 128, "CFB8", 16, "CAMELLIA-128-CFB8"},
    {"CAMELLIA", 128, "CFB128", 16, "CAMELLIA-128-CFB"}, {"CAMELLIA", 128, "OFB", 16, "CAMELLIA-128-OFB"},
    {"CAMELLIA", 192, "ECB", 0, "CAMELLIA-192-ECB"},     {"CAMELLIA", 192, "CBC", 16, "CAMELLIA-192-CBC"},
    {"CAMELLIA", 192, "CFB1", 16, "CAMELLIA-192-CFB1"},  {"CAMELLIA", 192, "CFB8", 16, "CAMELLIA-192-CFB8"},
    {"CAMELLIA", 192, "CFB128", 16, "CAMELLIA-192-CFB"}, {"CAMELLIA", 192, "OFB", 16, "CAMELLIA-192-OFB"},
    {"CAMELLIA", 256, "ECB", 0, "CAMELLIA-256-ECB"},     {"CAMELLIA", 256, "CBC", 16, "CAMELLIA-256-CBC"},
    {"CAMELLIA", 256, "CFB1", 16, "CAMELLIA-256-CFB1"},  {"CAMELLIA", 256, "CFB8", 16, "CAMELLIA-256-CFB8"},
    {"CAMELLIA", 256, "CFB128", 16, "CAMELLIA-256-CFB"}, {"CAMELLIA", 256, "OFB", 16, "CAMELLIA-256-OFB"},
    {"SEED", 128, "ECB", 0, "SEED-ECB"},       {"SEED", 128, "CBC", 16, "SEED-CBC"},
    {"SEED", 128, "CFB128", 16, "SEED-CFB"},   {"SEED", 128, "OFB", 16, "SEED-OFB"},
};

// Digests: table name and the library's name (null: the algorithm, SHA-0,
// no longer exists in the library, so it fails with 2030).
constexpr struct {
    const char* name;
    const char* library;
} DIGEST_ROWS[] = {{"MD5", "MD5"},     {"SHA", nullptr},  {"SHA-1", "SHA1"},           {"DSS", nullptr},
                   {"DSS-1", "SHA1"}, {"MDC-2", "MDC2"}, {"RIPEMD-160", "RIPEMD160"}};

std::vector<std::unique_ptr<Encryptor>>& cipherList() {
    static std::vector<std::unique_ptr<Encryptor>> list;
    if (list.empty()) {
        for (const CipherRow& r : CIPHER_ROWS)
            list.push_back(std::make_unique<EncryptorData>(r.cipher, r.keyBits, r.mode, r.ivBytes, r.library));
        for (const auto& d : DIGEST_ROWS) list.push_back(std::make_unique<HashData>(d.name, d.library));
    }
    return list;
}

}  // namespace

int cipherCount() { return int(cipherList().size()); }

const Encryptor* cipherAt(int index) {
    auto& list = cipherList();
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}

static const Encryptor* findCipherName(const char* name, size_t length) {
    for (const auto& e : cipherList()) {
        const std::string& full = e->fullName();
        if (equalsNoCase(full, std::string_view(name, length))) return e.get();
    }
    return nullptr;
}

const Encryptor* findCipher(const bstring* name) {
    return name && name->length > 0 ? findCipherName(name->text(), size_t(name->length)) : nullptr;
}

const Encryptor* findCipher(const char* name) { return findCipherName(name, std::strlen(name)); }

void freeCipherList() { cipherList().clear(); }

int decryptAes(const bstring* data, const bstring* key, bstring** out) {
    EncryptorData aes("AES", 256, "CBC", 16, "AES-256-CBC");
    return aes.decrypt(data, key, nullptr, out);
}

int decryptDatabasePassword(const bstring* encrypted, bstring** out) {
    *out = nullptr;
    std::string key;
    if (s_settings.passwordKeyFile.empty() || !readFile(s_settings.passwordKeyFile, &key) || key.size() < 32) {
        logMessage(0, "The password-encryption key setting is missing or shorter than 32 bytes.");
        return CIPHER_FAILURE;
    }
    bstring* counted = newCountedString(key.data(), 32);
    OPENSSL_cleanse(key.data(), key.size());
    int rc = decryptAes(encrypted, counted, out);
    OPENSSL_cleanse(counted->text(), 32);
    std::free(counted);
    return rc;
}
