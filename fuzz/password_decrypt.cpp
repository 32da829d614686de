// Encrypted passwords are untrusted bytes: a PASSWORDD= value of a DATABASE
// statement and the database password forwarded by the listener go through
// the cipher helpers; any bytes must decrypt or fail with an error, never
// crash or overrun.
//
// Input: byte 0 the key length (mod 33); then the key; the rest is the
// encrypted text.
#include "common.h"
#include "lmssl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    size_t keyLength = data[0] % 33;
    if (size < 1 + keyLength) return 0;
    bstring* key = newCountedString(reinterpret_cast<const char*>(data + 1), int32_t(keyLength));
    bstring* cipher =
        newCountedString(reinterpret_cast<const char*>(data + 1 + keyLength), int32_t(size - 1 - keyLength));
    if (!key || !cipher) std::abort();
    bstring* plain = nullptr;
    if (decryptAes(cipher, key, &plain) == 0 && plain && plain->length < 0) std::abort();
    std::free(plain);
    plain = nullptr;
    if (decryptDatabasePassword(cipher, &plain) == 0 && plain && plain->length < 0) std::abort();
    std::free(plain);
    std::free(key);
    std::free(cipher);
    return 0;
}
