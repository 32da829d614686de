// Secure files: a text document stored encrypted with a password.
//
// File layout (all of the file):
//   offset  size  contents
//   0       8     salt, random, new at every save
//   8       16    initialisation vector, random, new at every save
//   24      rest  ciphertext, exactly as long as the plaintext
// Key: SHA-256 of the salt followed by the key text's bytes; all 32 bytes are
// the AES-256 key. Cipher: AES-256 in CBC mode from the stored vector, without
// padding; a last part of n < 16 bytes is combined by exclusive-or with the
// first n bytes of the encryption of the current chaining value (the same
// operation decrypts it).
// Plaintext of a file: SECURE_CHECK_LINE (21 characters and CR LF), then the
// text. An open secure document keeps its text in memory in the same layout,
// encrypted with a random session key instead of the password.
//
// The key derivation is a single hash, as the file format fixes it: the
// password's strength is the file's only protection.
#pragma once

#include <string>

namespace inkora {

constexpr const char SECURE_CHECK_LINE[] = "InkoraLM Secure File!\r\n";
constexpr size_t SECURE_CHECK_LINE_LENGTH = sizeof SECURE_CHECK_LINE - 1;
constexpr size_t SECURE_HEADER_LENGTH = 24;

// A new session key: 32 random bytes as 64 hexadecimal digits.
std::string NewSessionKey();
// Salt, vector and the plaintext encrypted with the key text.
std::string EncryptSecure(const std::string& keyText, const std::string& plaintext);
// The plaintext of data encrypted with the key text. Data shorter than the
// 24-byte header raises kw::EStreamError "Stream read error".
std::string DecryptSecure(const std::string& keyText, const std::string& data);
// Overwrites a text's bytes before it is released.
void WipeText(std::string& text);

}  // namespace inkora
