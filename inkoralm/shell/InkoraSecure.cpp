#include "InkoraSecure.h"

#include "kw/kwExceptions.h"
#include "kw/kwLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace inkora {

namespace {

constexpr size_t SALT_LENGTH = 8;
constexpr size_t BLOCK = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void randomBytes(unsigned char* buffer, size_t length) {
    if (RAND_bytes(buffer, int(length)) != 1) throw kw::Exception("Unable to obtain random bytes");
}

// The AES key of a salt and a key text; wiped by the caller.
void deriveKey(const unsigned char* salt, const std::string& keyText, unsigned char key[32]) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int length = 0;
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(hash.get(), salt, SALT_LENGTH) != 1 ||
        EVP_DigestUpdate(hash.get(), keyText.data(), keyText.size()) != 1 ||
        EVP_DigestFinal_ex(hash.get(), key, &length) != 1 || length != 32)
        throw kw::Exception("Key derivation failed");
}

// CBC over the whole blocks of in (encrypting or decrypting), then the
// exclusive-or of the tail with the encryption of the last chaining value.
void transform(const unsigned char key[32], const unsigned char vector[BLOCK], const unsigned char* in,
               size_t length, unsigned char* out, bool encrypt) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context) throw std::bad_alloc();
    size_t whole = length - length % BLOCK;
    unsigned char chain[BLOCK];
    std::memcpy(chain, vector, BLOCK);
    if (whole > 0) {
        int written = 0;
        if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, vector, encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_CipherUpdate(context.get(), out, &written, in, int(whole)) != 1 || size_t(written) != whole)
            throw kw::Exception("Encryption failed");
        // The chaining value is the last ciphertext block, on either side.
        std::memcpy(chain, (encrypt ? out : in) + whole - BLOCK, BLOCK);
    }
    size_t tail = length - whole;
    if (tail > 0) {
        unsigned char stream[BLOCK];
        int written = 0;
        if (EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, 1) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_CipherUpdate(context.get(), stream, &written, chain, int(BLOCK)) != 1 || written != int(BLOCK))
            throw kw::Exception("Encryption failed");
        for (size_t i = 0; i < tail; ++i) out[whole + i] = in[whole + i] ^ stream[i];
        OPENSSL_cleanse(stream, sizeof stream);
    }
}

}  // namespace

std::string NewSessionKey() {
    unsigned char bytes[32];
    randomBytes(bytes, sizeof bytes);
    std::string key = kw::StrToHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

std::string EncryptSecure(const std::string& keyText, const std::string& plaintext) {
    std::string data(SECURE_HEADER_LENGTH + plaintext.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    randomBytes(bytes, SALT_LENGTH);
    randomBytes(bytes + SALT_LENGTH, BLOCK);
    unsigned char key[32];
    deriveKey(bytes, keyText, key);
    try {
        transform(key, bytes + SALT_LENGTH, reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
                  bytes + SECURE_HEADER_LENGTH, true);
    } catch (...) {
        OPENSSL_cleanse(key, sizeof key);
        throw;
    }
    OPENSSL_cleanse(key, sizeof key);
    return data;
}

std::string DecryptSecure(const std::string& keyText, const std::string& data) {
    if (data.size() < SECURE_HEADER_LENGTH) throw kw::EStreamError("Stream read error");
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::string plaintext(data.size() - SECURE_HEADER_LENGTH, '\0');
    unsigned char key[32];
    deriveKey(bytes, keyText, key);
    try {
        transform(key, bytes + SALT_LENGTH, bytes + SECURE_HEADER_LENGTH, plaintext.size(),
                  reinterpret_cast<unsigned char*>(plaintext.data()), false);
    } catch (...) {
        OPENSSL_cleanse(key, sizeof key);
        throw;
    }
    OPENSSL_cleanse(key, sizeof key);
    return plaintext;
}

void WipeText(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace inkora
