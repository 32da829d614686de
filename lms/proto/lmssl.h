// The encrypted channel of the client link and the cipher and digest helpers.
//
// TLS profile: TLS 1.2 at least (1.3 allowed); TLS 1.2 cipher list
// "ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-SHA";
// Diffie-Hellman from the configured parameter file (at least 2048 bits), else
// the built-in ffdhe2048 group; session cache and tickets off. The
// certificate, private key (with its password), DH parameters, trusted
// certificates and the password-encryption key are settings (files).
//
// Invariants:
//  1. One current connection record per process (g_sslSocket); newSslConnection
//     replaces it, closeSslConnection clears it.
//  2. Every SSL call that wants to wait records the direction (m_waitForWrite)
//     and the next wait is in that direction (sslErrorText).
//  3. A hand-over of the shared socket shuts TLS down both ways
//     (sslShutdownBothWays) so that the next handshake starts on a clean
//     stream; the socket is closed only when asked.
//  4. Frames are read with the packet rules of sock.h: a length from the wire
//     outside [8, MAX_SOCKET_PACKET_LENGTH] is refused with 635.
#pragma once

#include "common.h"
#include "sock.h"

#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

constexpr int SSL_FAILURE = 635;     // SSL or socket failure
constexpr int CIPHER_FAILURE = 2030;  // cipher or digest failure

struct SslSettings {
    std::string certificateFile;         // server certificate chain (PEM)
    std::string privateKeyFile;          // its private key (PEM, may be encrypted)
    std::string privateKeyPasswordFile;  // the key's password (first line), optional
    std::string dhParametersFile;        // DH parameters (PEM), optional
    std::string trustFile;               // certificates trusted when connecting as a client
    // The trust file names the peer's own certificate (the local listener's):
    // its first certificate is the only anchor, and the caller checks no host
    // name, since the peer is known by that certificate itself.
    bool pinTrust = false;
    std::string passwordKeyFile;         // the 32-byte password-encryption key
};
void setSslSettings(const SslSettings& settings);
const SslSettings& sslSettings();
// Fills the files of one end of a link (the runtime "LM_SERVER", the listener
// "LM_LISTENER"): each from its environment variable when that is set and not
// empty (<prefix>_CERTIFICATE, <prefix>_PRIVATE_KEY,
// <prefix>_KEY_PASSWORD_FILE, <prefix>_DH_PARAMETERS, LM_PASSWORD_KEY), else
// the value already set; the certificate and the key default to
// <folder><stem>-cert.pem and <folder><stem>-key.pem.
void loadSslSettingsFromEnvironment(SslSettings& settings, const std::string& prefix, const std::string& folder,
                                    const std::string& stem);

// Builds the process's server context once (later calls return 0). 0, or 635
// with the reason in *errorText.
int createServerSslContext(std::string* errorText);
// The client-role context (reconnection to the listener), verifying the peer
// against the trust file.
int createClientSslContext(std::string* errorText);
// Frees both contexts (clean-up; the next create builds them again).
void freeSslContexts();

enum class SslRole { Server, Client };

class SslSocket {
public:
    ~SslSocket();
    SSL* m_ssl = nullptr;
    int m_socket = -1;
    bool m_waitForWrite = false;
    SocketPacket* m_packet = nullptr;  // complete received frame not yet taken
    int64_t m_timeoutUs = 15000000;
    std::string m_errorText;
    // The longest frame accepted from the peer; a longer announced length
    // fails the read before anything is allocated.
    int32_t m_maxPacketLength = MAX_SOCKET_PACKET_LENGTH;
    // The frame being put together by sslReceivePacket: its length word
    // first, then the frame itself; m_receivedBytes counts what is there.
    SocketPacket* m_receiving = nullptr;
    int32_t m_receivedBytes = 0;
    uint8_t m_lengthWord[4] = {};
};

// The current connection record, or null.
extern SslSocket* g_sslSocket;

// Creates the record for the socket, makes it current and sets TLS up on it
// (the record does not close the socket unless asked). hostName: in the client
// role, the name or address the peer's certificate must carry. 0 or 635.
int newSslConnection(int socket, SslRole role, std::string* errorText, const char* hostName = nullptr);
// The handshake in waits of at most slice each, until done or timeoutUs has
// passed ("description" names the step in error texts). 0 or 635. A
// sliceCheck runs before every attempt; its non-zero result ends the
// handshake and is returned.
int sslHandshake(SslSocket* record, int64_t timeoutUs, const char* description, int (*sliceCheck)() = nullptr);
int sslRead(SslSocket* record, void* buffer, int length, bool mustComplete, bool* done);
int sslWrite(SslSocket* record, const void* buffer, int length);
int sslReadPacket(bool* ready, SslSocket* record);
// Puts a frame together from what has arrived, never waiting on the peer: 0
// with *ready once a whole frame is held (m_packet); 0 without it when more
// must come (the wait direction recorded); 635 on a failure or a frame
// length outside [8, m_maxPacketLength].
int sslReceivePacket(SslSocket* record, bool* ready);
// Waits up to timeoutUs for a complete frame on the current record.
int checkSsl(bool* ready, int64_t timeoutUs);
// Hands over the held frame (the caller deletes it).
SocketPacket* takeSslPacket();
// One step of a TLS shutdown; *done once both sides have closed.
int sslShutdown(SslSocket* record, bool* done);
// Repeats sslShutdown with waits for at most timeoutUs. 0 or 635.
int sslShutdownBothWays(SslSocket* record, int64_t timeoutUs);
// Frees the current record (closing the socket when asked).
void closeSslConnection(bool closeSocket);
// Classifies a failed SSL call: 0 when it only has to wait (direction
// recorded), else 635 with the record's error text set.
int sslErrorText(SslSocket* record, int result, const char* name);
// Waits for the record's socket in the recorded direction. 0 or 635.
int waitSslSocket(SslSocket* record, int64_t timeoutUs);

// ---- cipher and digest helpers ---------------------------------------------

constexpr int MAX_SSL_KEYLENGTH = 256;

class Encryptor {
public:
    enum Kind { CIPHER = 1, DIGEST = 2 };
    Encryptor(std::string fullName, Kind kind) : m_fullName(std::move(fullName)), m_kind(kind) {}
    virtual ~Encryptor() = default;
    virtual bool checkKey(const bstring* key) const = 0;
    // Results are new counted strings (malloc'ed, the caller frees them).
    // 0 or 2030.
    virtual int encrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const = 0;
    virtual int decrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const = 0;
    const std::string& fullName() const { return m_fullName; }
    Kind kind() const { return m_kind; }

private:
    std::string m_fullName;
    Kind m_kind;
};

// A symmetric cipher "NAME:keybits:MODE:ivbits". Without an IV, encryption
// draws one and puts it in front of the result; decryption takes it from there.
class EncryptorData : public Encryptor {
public:
    EncryptorData(const char* cipherName, int keyBits, const char* modeName, int ivLength, const char* libraryName);
    bool checkKey(const bstring*) const override { return true; }
    int encrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const override;
    int decrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const override;
    int ivLength() const { return m_ivLength; }
    int keyBits() const { return m_keyBits; }

private:
    int run(bool encrypting, const bstring* data, const bstring* key, const bstring* iv, bstring** out) const;
    int m_keyBits;
    int m_ivLength;  // bytes
    const char* m_libraryName;
};

// A message digest; takes no key; decrypt does nothing.
class HashData : public Encryptor {
public:
    HashData(const char* digestName, const char* libraryName);
    bool checkKey(const bstring* key) const override { return key == nullptr; }
    int encrypt(const bstring* data, const bstring* key, const bstring* iv, bstring** out) const override;
    int decrypt(const bstring*, const bstring*, const bstring*, bstring** out) const override {
        *out = nullptr;
        return 0;
    }

private:
    const char* m_libraryName;
};

// The table of named ciphers and digests, in table order (built on first use).
int cipherCount();
const Encryptor* cipherAt(int index);
// The entry whose full name matches exactly in length, without regard to case.
const Encryptor* findCipher(const bstring* name);
const Encryptor* findCipher(const char* name);
void freeCipherList();

// AES-256-CBC decryption with the 16-byte IV in front of the data.
int decryptAes(const bstring* data, const bstring* key, bstring** out);
// Decrypts the forwarded database password with the password-encryption key
// setting. 0 or 2030.
int decryptDatabasePassword(const bstring* encrypted, bstring** out);

// A new heap counted string (malloc'ed) holding the bytes.
bstring* newCountedString(const void* data, int32_t length);
