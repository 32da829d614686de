// The client's road to its runtime through the listener (see connection.h).
#include "connection.h"

#include "clientcommon.h"
#include "clientreconnect.h"
#include "clientsettings.h"
#include "dates.h"
#include "lmssl.h"
#include "remote.h"
#include "session.h"
#include "term.h"
#include "uiport.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lmclient {

ConnectionUi* g_connectionUi = nullptr;
ConnectionRecord g_connection;

void resetConnection() { g_connection = ConnectionRecord(); }

namespace {

constexpr int64_t STEP_US = 10000;             // every wait of connecting is cut into 10 ms steps
constexpr int64_t CONNECT_WAIT_US = 5000000;   // one TCP connection attempt
constexpr int64_t LOGOFF_SHUTDOWN_US = 2000000;
constexpr int64_t CANCEL_SHUTDOWN_US = 5000000;

int64_t sslWaitUs() { return int64_t(g_client.sslWaitSeconds > 0 ? g_client.sslWaitSeconds : 15) * 1000000; }

// A failure that ends the client: shown (inside the connection dialog when
// one is open), then the end with the code.
[[noreturn]] void failConnection(const std::string& message, int code) { fatalError(message.c_str(), code); }

std::string sslText() { return g_sslSocket ? g_sslSocket->m_errorText : std::string("no connection"); }

// The trust and key settings of the client, from its environment.
void loadClientSslSettings() {
    SslSettings settings = sslSettings();
    if (const char* trust = std::getenv("LM_CLIENT_TRUST"); trust && *trust) settings.trustFile = trust;
    if (const char* key = std::getenv("LM_PASSWORD_KEY"); key && *key) settings.passwordKeyFile = key;
    setSslSettings(settings);
}

// The host part of a "host" or "host:port" text.
std::string hostPart(const std::string& text) {
    size_t colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

int writeFrame(const SocketPacket& packet) {
    if (g_sslSocket == nullptr) return SSL_FAILURE;
    return sslWrite(g_sslSocket, packet.data(), packet.getLength());
}

}  // namespace

int readConnectionFrame(int64_t timeoutUs, bool timed, std::unique_ptr<SocketPacket>* packet, bool* timedOut) {
    double end = currentUnixTime() + double(timeoutUs) / 1e6;
    if (timedOut) *timedOut = false;
    for (;;) {
        if (timed && checkConnectTimeout() != 0) return RECONNECT_FAILURE;
        bool ready = false;
        if (checkSsl(&ready, STEP_US) != 0) return SSL_FAILURE;
        if (ready) {
            packet->reset(takeSslPacket());
            return 0;
        }
        processPendingGuiEvents();
        if (timeoutUs >= 0 && currentUnixTime() > end) {
            if (timedOut) *timedOut = true;
            return 0;
        }
    }
}

namespace {

// A TCP connection to the listener: 0 with *socket, or 4618 at the time limit.
int connectToListener(int* socket) {
    for (;;) {
        if (checkConnectTimeout() != 0) return RECONNECT_FAILURE;
        int s = connectSocket(g_connection.address, g_connection.port);
        if (s < 0) {
            addConnectionText("connect to host failed %i", int(getSocketError()));
            sleepMicroseconds(STEP_US);
            continue;
        }
        for (int64_t waited = 0; waited < CONNECT_WAIT_US; waited += STEP_US) {
            if (checkConnectTimeout() != 0) {
                closeSocket(s);
                return RECONNECT_FAILURE;
            }
            bool connected = false;
            if (waitConnected(s, &connected, STEP_US) != 0) {
                addConnectionText("connect to host failed %i", int(getSocketError()));
                break;
            }
            if (connected) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                    g_connection.connectedToListener = true;
                    addConnectionText("Connected to the lmlistener.");
                    *socket = s;
                    return 0;
                }
                addConnectionText("connect to host failed %i", error);
                break;
            }
        }
        closeSocket(s);
        sleepMicroseconds(STEP_US);
    }
}

}  // namespace

void addConnectionText(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_connectionUi) g_connectionUi->addConnectionText(text);
}

int checkConnectTimeout() {
    processIdleEvents();
    double now = currentUnixTime();
    if (g_connection.startTime == 0) {
        g_connection.startTime = now;
        return 0;
    }
    processPendingGuiEvents();
    if (now > g_connection.startTime + g_link.reconnectLimit) {
        char text[128];
        std::snprintf(text, sizeof text, "Timeout occurred while attempting to %s.",
                      g_link.connectionState == 1 ? "reconnect" : "connect");
        failConnection(text, -1);
    }
    return 0;
}

int prepareConnection() {
    if (StartSockets() != 0) assertionFailed("!StartSockets()");
    int port = LISTENER_PORT;
    uint32_t address = resolveHost(g_client.host.c_str(), &port);
    if (address == 0xFFFFFFFF) {
        char text[512];
        std::snprintf(text, sizeof text, "Unknown host %s", g_client.host.c_str());
        if (g_client.ui) g_client.ui->showFatalError(text);
        return -1;
    }
    g_connection.address = address;
    g_connection.port = port;
    g_connection.hostName = hostPart(g_client.host);
    in_addr shown{};
    shown.s_addr = address;
    addConnectionText("Resolved host ip %s port %i.", inet_ntoa(shown), port);
    loadClientSslSettings();
    std::string error;
    if (createClientSslContext(&error) != 0) {
        if (g_client.ui) g_client.ui->showFatalError(error);
        return -1;
    }
    return 0;
}

int negotiateSsl() {
    for (;;) {
        if (checkConnectTimeout() != 0) return RECONNECT_FAILURE;
        int rc = SSL_do_handshake(g_sslSocket->m_ssl);
        if (rc == 1) return 0;
        if (sslErrorText(g_sslSocket, rc, "SSL_connect") != 0) {
            addConnectionText("Error negotiating SSL handshake %s", g_sslSocket->m_errorText.c_str());
            return SSL_FAILURE;
        }
        if (waitSocket(STEP_US, g_sslSocket->m_socket, g_sslSocket->m_waitForWrite) != 0 &&
            !isTimeoutOrWouldBlock(getSocketError())) {
            addConnectionText("Error %i waiting for socket while %s.", int(getSocketError()),
                              "negotiating SSL connection");
            return SSL_FAILURE;
        }
    }
}

int shutdownSsl(int64_t timeoutUs) {
    double end = currentUnixTime() + double(timeoutUs) / 1e6;
    while (g_sslSocket != nullptr) {
        bool done = false;
        if (sslShutdown(g_sslSocket, &done) != 0) return SSL_FAILURE;
        if (done) return 0;
        if (currentUnixTime() > end) return SSL_FAILURE;
        if (waitSocket(STEP_US, g_sslSocket->m_socket, g_sslSocket->m_waitForWrite) != 0 &&
            !isTimeoutOrWouldBlock(getSocketError())) {
            addConnectionText("Error %i waiting for socket while %s.", int(getSocketError()), "SSL shutdown");
            return SSL_FAILURE;
        }
        processPendingGuiEvents();
    }
    return SSL_FAILURE;
}

int connectListenerSsl() {
    for (;;) {
        int s = -1;
        if (connectToListener(&s) != 0) return RECONNECT_FAILURE;
        std::string error;
        if (newSslConnection(s, SslRole::Client, &error, g_connection.hostName.c_str()) != 0) {
            closeSocket(s);
            failConnection("Failed setting up reconnect SSL socket " + error, -1);
        }
        g_sslSocket->m_timeoutUs = sslWaitUs();
        int rc = negotiateSsl();
        if (rc == 0) {
            addConnectionText("Negotiated SSL handshake.");
            return 0;
        }
        if (rc == RECONNECT_FAILURE) return rc;
        // A server that fails verification never becomes trusted by trying
        // again: that ends the client at once.
        if (g_sslSocket->m_errorText.find("certificate verify failed") != std::string::npos) {
            std::string text = g_sslSocket->m_errorText;
            closeSslConnection(true);
            failConnection("The server's certificate could not be verified: " + text, -1);
        }
        closeSslConnection(true);
        sleepMicroseconds(STEP_US);
    }
}

int parseInitReply(const SocketPacket& packet, int* status, std::string* message) {
    message->clear();
    if (packet.bodyLength() < 1) return -1;
    *status = packet.body()[0];
    int length = std::min(packet.bodyLength() - 1, LISTENER_REPLY_TEXT_LIMIT);
    message->assign(reinterpret_cast<const char*>(packet.body() + 1), size_t(length));
    size_t zero = message->find('\0');
    if (zero != std::string::npos) message->resize(zero);
    return 0;
}

std::string packetText(const SocketPacket& packet) {
    const char* text = reinterpret_cast<const char*>(packet.body());
    size_t length = size_t(std::max(packet.bodyLength(), 0));
    const void* zero = std::memchr(text, 0, length);
    return std::string(text, zero ? size_t(static_cast<const char*>(zero) - text) : length);
}

int encryptPassword(const std::string& password, std::string* out) {
    out->clear();
    const std::string& file = sslSettings().passwordKeyFile;
    std::string key;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (key.size() < 32) {
        OPENSSL_cleanse(key.data(), key.size());
        return CIPHER_FAILURE;
    }
    bstring* counted = newCountedString(key.data(), 32);
    OPENSSL_cleanse(key.data(), key.size());
    bstring* data = newCountedString(password.data(), int32_t(password.size()));
    bstring* cipher = nullptr;
    EncryptorData aes("AES", 256, "CBC", 16, "AES-256-CBC");
    int rc = aes.encrypt(data, counted, nullptr, &cipher);
    OPENSSL_cleanse(counted->text(), 32);
    std::free(counted);
    OPENSSL_cleanse(data->text(), size_t(data->length));
    std::free(data);
    if (rc == 0 && cipher) out->assign(cipher->text(), size_t(cipher->length));
    std::free(cipher);
    return rc == 0 ? 0 : CIPHER_FAILURE;
}

void authenticate() {
    std::string error;
    int socket = g_sslSocket->m_socket;
    if (newSslConnection(socket, SslRole::Client, &error, g_connection.hostName.c_str()) != 0)
        failConnection(error, -1);
    if (negotiateSsl() != 0) failConnection(sslText(), -1);
    addConnectionText("Connected to the security process.");
    for (;;) {
        std::unique_ptr<SocketPacket> packet;
        if (readConnectionFrame(-1, false, &packet, nullptr) != 0) {
            failConnection("Network error " + sslText() + " processing authentication on receive.", -1);
        }
        switch (packet->getMessageId()) {
            case LISTENER_PASSWORD_REQUEST:
            case LISTENER_PASSWORD_REQUEST2: {
                if (g_connectionUi) g_connectionUi->pauseConnectionDialog();
                std::string user = userName(), password;
                if (user.empty()) {
                    const char* login = std::getenv("USER");
                    user = login ? login : "";
                }
                int ok = g_connectionUi
                             ? g_connectionUi->runLoginDialog(g_connection.caption, g_connection.lastLogonError,
                                                              user, password)
                             : 0;
                g_connection.lastLogonError.clear();
                user.resize(std::min(user.size(), size_t(LOGIN_FIELD - 1)));
                password.resize(std::min(password.size(), size_t(LOGIN_FIELD - 1)));
                std::unique_ptr<SocketPacket> answer;
                if (packet->getMessageId() == LISTENER_PASSWORD_REQUEST) {
                    answer = buildPasswordAnswer(ok != 0, user, password);
                } else {
                    std::string encrypted;
                    if (encryptPassword(password, &encrypted) != 0)
                        assertionFailed("!encryptPassword(bstringPassword, &encryptedPassword)");
                    answer = buildPasswordAnswer2(ok != 0, user, encrypted);
                }
                OPENSSL_cleanse(password.data(), password.size());
                int rc = writeFrame(*answer);
                OPENSSL_cleanse(answer->data(), size_t(answer->getLength()));
                if (rc != 0) failConnection("Network error " + sslText() + " processing authentication on send.", -1);
                if (!ok) {
                    shutdownSsl(CANCEL_SHUTDOWN_US);
                    closeSslConnection(true);
                    fatalExit(0);
                }
                setUserName(user.c_str());
                g_connection.userNameKnown = true;
                break;
            }
            case LISTENER_PASSWORD_ACCEPTED:
                if (g_connectionUi) g_connectionUi->startConnectionDialogTimer();
                addConnectionText("Authentication has been accepted.");
                if (!g_connection.userNameKnown) setUserName("anonymous");
                if (shutdownSsl(sslWaitUs()) != 0) failConnection(sslText(), -1);
                addConnectionText("Switching to lmserver process.");
                return;
            case LISTENER_USER_NAME:
                setUserName(std::string(reinterpret_cast<const char*>(packet->body()),
                                        size_t(std::max(packet->bodyLength(), 0)))
                                .c_str());
                g_connection.userNameKnown = true;
                break;
            case LISTENER_VERSION:
                if (packet->bodyLength() >= 4) g_connection.securityVersion = int32_t(readBigEndian32(packet->body()));
                break;
            case LISTENER_CAPTION:
                g_connection.caption = packetText(*packet);
                break;
            case LISTENER_LOGON_MESSAGE:
                g_connection.lastLogonError = packetText(*packet);
                break;
            case LISTENER_MULTISESSION_REQUEST: {
                if (RAND_bytes(g_connection.sessionId.data(), int(g_connection.sessionId.size())) != 1)
                    failConnection("Network error no random bytes sending multisession id.", -1);
                sessionIdSetting(false, g_connection.sessionId.data());
                if (writeFrame(*buildIdPacket(LISTENER_MULTISESSION_ANSWER, g_connection.sessionId)) != 0)
                    failConnection("Network error " + sslText() + " sending multisession id.", -1);
                break;
            }
            default:
                failConnection("Unknown authentication request.", -1);
        }
    }
}

void establishServerConnection() {
    if (!g_client.hasHost || !g_client.hasLabel || g_client.host.empty() || g_client.label.empty()) {
        const char* text =
            "Host and Label must be defined.  This can be done in lm_parms.txt or with commandline arguments "
            "lmclient Host Label";
        std::fprintf(stderr, "Usage: %s\n", text);
        if (g_client.ui) g_client.ui->showFatalError(text);
        fatalExit(0);
    }
    if (g_connectionUi) g_connectionUi->openConnectionDialog(false);
    if (prepareConnection() != 0) fatalExit(0);
    if (connectListenerSsl() != 0) fatalExit(0);
    sessionIdSetting(true, g_connection.sessionId.data());
    if (writeFrame(*buildFindApplication(CLIENT_PROTOCOL_LEVEL, g_connection.sessionId, g_client.label)) != 0)
        failConnection("failed to send init message to lmlistener", -1);
    addConnectionText("Sent initiation message to lmlistener.");
    std::unique_ptr<SocketPacket> reply;
    bool timedOut = false;
    if (readConnectionFrame(sslWaitUs(), false, &reply, &timedOut) != 0) failConnection(sslText(), -1);
    if (timedOut || !reply) failConnection("server never responded to start request", -1);
    int status = 0;
    std::string message;
    if (reply->getMessageId() != LISTENER_FIND_APPLICATION_REPLY || parseInitReply(*reply, &status, &message) != 0)
        failConnection("incorrect response from init call", -1);
    if (status != 0)
        failConnection("Initializing connection with lmlistener failed with message - " + message, -1);
    addConnectionText("Received initiation response from lmlistener.");
    if (shutdownSsl(sslWaitUs()) != 0) failConnection(sslText(), -1);
    addConnectionText("Switching to security process for authentication.");
    authenticate();
    g_connection.caption.clear();
    std::string error;
    int socket = g_sslSocket->m_socket;
    if (newSslConnection(socket, SslRole::Client, &error, g_connection.hostName.c_str()) != 0 ||
        negotiateSsl() != 0) {
        failConnection("Failed to connect to the lmserver process after successful authentication.  Error: " +
                           (error.empty() ? sslText() : error) +
                           ".  This is most likely due to a problem starting the lmserver.  Check the lmlistener "
                           "log file for more details.",
                       -1);
    }
    g_sslSocket->m_timeoutUs = sslWaitUs();
    startSocketLink();
    if (g_connectionUi) g_connectionUi->closeConnectionDialog();
}

void forwardLogoff() {
    ListenerId previous = g_connection.sessionId;
    ListenerId zero{};
    sessionIdSetting(false, zero.data());
    if (g_client.mode != CLIENT_MODE_SOCKET) return;
    stopSocketLink();
    g_connection.startTime = currentUnixTime();
    if (connectListenerSsl() != 0) {
        clientLog(2, "Failed to connect to listener to forward Logoff information");
        return;
    }
    writeFrame(*buildIdPacket(LISTENER_LOGOFF, previous));
    shutdownSsl(LOGOFF_SHUTDOWN_US);
    closeSslConnection(true);
}

}  // namespace lmclient
