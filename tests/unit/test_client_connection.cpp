// The client's side of the listener dialogue that needs no peer: reading the
// listener's packets (untrusted lengths), and the login password's
// encryption with the password-encryption key.
#include "connection.h"
#include "lmssl.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::unique_ptr<SocketPacket> packetWithBody(int type, const std::string& body) {
    return makeListenerPacket(type, body.data(), int(body.size()));
}

struct InitReplyCase {
    const char* name;
    std::string body;
    int result;
    int status;
    std::string message;
};

TEST(ClientListenerPackets, InitReplyTakesTheStatusAndAtMostTheFirst1000BytesOfTheMessage) {
    const InitReplyCase cases[] = {
        {"found", std::string(1, '\0'), 0, 0, ""},
        {"failure with text", std::string("\xFF") + "No application demo", 0, 255, "No application demo"},
        {"text cut at 1000", std::string(1, '\1') + std::string(2000, 'x'), 0, 1, std::string(1000, 'x')},
        {"text ends at a zero", std::string("\x01") + "abc" + std::string(1, '\0') + "def", 0, 1, "abc"},
        {"no status byte", "", -1, -7, ""},
    };
    for (const InitReplyCase& c : cases) {
        auto packet = packetWithBody(LISTENER_FIND_APPLICATION_REPLY, c.body);
        int status = -7;
        std::string message = "unchanged";
        EXPECT_EQ(lmclient::parseInitReply(*packet, &status, &message), c.result) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(ClientListenerPackets, TextPacketsEndAtTheirZeroOrAtTheirBody) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("Demo App") + '\0', "Demo App"},
        {"no terminator", "no terminator"},
        {std::string("one") + '\0' + "two" + '\0', "one"},
        {"", ""},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(lmclient::packetText(*packetWithBody(LISTENER_CAPTION, body)), text) << body;
}

// What the security process does with packet 18's password.
std::string decryptPasswordForTest(const std::string& encrypted) {
    std::ifstream in(sslSettings().passwordKeyFile, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bstring* countedKey = newCountedString(key.data(), 32);
    bstring* data = newCountedString(encrypted.data(), int32_t(encrypted.size()));
    bstring* plain = nullptr;
    std::string out = decryptAes(data, countedKey, &plain) == 0 && plain ? std::string(plain->text(), size_t(plain->length))
                                                                         : std::string("<failed>");
    std::free(countedKey);
    std::free(data);
    std::free(plain);
    return out;
}

class ClientPasswordEncryption : public ::testing::Test {
protected:
    void SetUp() override { m_saved = sslSettings(); }
    void TearDown() override { setSslSettings(m_saved); }
    void useKey(const std::string& file) {
        SslSettings settings = m_saved;
        settings.passwordKeyFile = file;
        setSslSettings(settings);
    }
    SslSettings m_saved;
};

TEST_F(ClientPasswordEncryption, IsTheIvAndOneBlockForAShortPasswordAndDecryptsWithTheSharedKey) {
    useKey(testCertificates().passwordKey);
    std::string first, second;
    ASSERT_EQ(lmclient::encryptPassword("abcde", &first), 0);
    ASSERT_EQ(lmclient::encryptPassword("abcde", &second), 0);
    EXPECT_EQ(first.size(), 32u);  // 16 bytes of IV, one 16-byte block
    EXPECT_NE(first, second);      // a fresh IV every time
    // The security process's side: the same key, the IV taken from the front.
    EXPECT_EQ(decryptPasswordForTest(first), "abcde");
    std::string longer;
    ASSERT_EQ(lmclient::encryptPassword(std::string(16, 'p'), &longer), 0);
    EXPECT_EQ(longer.size(), 48u);  // a whole block of padding after a full block
}

TEST_F(ClientPasswordEncryption, WithoutAUsableKeyFailsInsteadOfSendingAnything) {
    char pattern[] = "/tmp/lmclientkeyXXXXXX";
    int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "short", 5), 5);
    ::close(fd);
    for (const std::string& file : {std::string(), std::string(pattern), std::string("/nonexistent/key")}) {
        useKey(file);
        std::string out = "unchanged";
        EXPECT_EQ(lmclient::encryptPassword("secret", &out), CIPHER_FAILURE) << file;
        EXPECT_TRUE(out.empty()) << file;
    }
    ::unlink(pattern);
}

}  // namespace
