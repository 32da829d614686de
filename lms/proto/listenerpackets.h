// The listener dialogue: packet types and the encoding of their bodies.
//
// Every packet is a SocketPacket frame (8-byte header: total length and type,
// both int32 big-endian). Integers in bodies are int32 big-endian except the
// runtime's process id in LISTENER_SERVER_RECONNECT (native little-endian).
// "Counted" fields are an int32 big-endian byte count and the bytes.
//
//   type  body
//   1     level (int32; 0 = no level word, the id starts at body[0]),
//         session id (16), label (rest)
//   2     status byte (0 found, 0xFF failure) [, message, at most 999 bytes]
//   4     continue byte, user name [100], password [100] (zero-terminated)
//   6     user name (rest)
//   7     reconnect id (16)
//   9     reconnect id (16), process id (4, little-endian) [, more]
//   14    version (int32)
//   15/16 text with its terminating zero
//   18    continue byte, counted user name, counted encrypted password
//   20    session id (16)
//   21    key (16), session id (16), counted user name, counted password
//   22    session id (16)
// Types 3, 5, 8, 10, 12, 13, 17 and 19 have no body.
//
// Every reader checks each length against the body it was given.
#pragma once

#include "sock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

enum ListenerPacketType : int {
    LISTENER_FIND_APPLICATION = 1,
    LISTENER_FIND_APPLICATION_REPLY = 2,
    LISTENER_PASSWORD_REQUEST = 3,
    LISTENER_PASSWORD_ANSWER = 4,
    LISTENER_PASSWORD_ACCEPTED = 5,
    LISTENER_USER_NAME = 6,
    LISTENER_CLIENT_RECONNECT = 7,
    LISTENER_CLIENT_RECONNECT_ACK = 8,
    LISTENER_SERVER_RECONNECT = 9,
    LISTENER_SERVER_RECONNECT_ACK = 10,
    LISTENER_RECONNECT_SOCKET = 11,
    LISTENER_CLOSE = 12,
    LISTENER_RECONNECT_MATCH = 13,
    LISTENER_VERSION = 14,
    LISTENER_CAPTION = 15,
    LISTENER_LOGON_MESSAGE = 16,
    LISTENER_PASSWORD_REQUEST2 = 17,
    LISTENER_PASSWORD_ANSWER2 = 18,
    LISTENER_MULTISESSION_REQUEST = 19,
    LISTENER_MULTISESSION_ANSWER = 20,
    LISTENER_MULTISESSION_DATA = 21,
    LISTENER_LOGOFF = 22,
};

constexpr int LISTENER_ID_LENGTH = 16;
constexpr int LISTENER_NAME_FIELD = 100;      // user name and password fields of type 4
constexpr int LISTENER_PASSWORD_ANSWER_BODY = 201;
constexpr int LISTENER_MAX_REPLY_TEXT = 999;  // failure text of type 2
constexpr int LISTENER_CLIENT_LEVEL_REQUEST2 = 21;  // first level that gets type 17

using ListenerId = std::array<uint8_t, LISTENER_ID_LENGTH>;

// The body of LISTENER_RECONNECT_SOCKET: the reconnect id in bytes 0-15, the
// rest zero (the client's socket itself travels through the hand-over socket).
constexpr int RECONNECT_RECORD_LENGTH = 372;

// The runtime's hand-over socket. From its start a runtime listens on the
// Unix-domain socket "<pid>" in its user's hand-over folder "<base>/<uid>":
// the base belongs to the listener (root) and only it writes there; the
// user's folder belongs to the user alone (mode 0700), so no other user can
// take the name or reach the socket.
std::string handoverFolder(const std::string& base, uint32_t uid);
std::string handoverSocketPath(const std::string& folder, uint32_t processId);

// A packet of the type with a copy of the body.
std::unique_ptr<SocketPacket> makeListenerPacket(int type, const void* body = nullptr, int bodyLength = 0);

struct FindApplicationRequest {
    int clientLevel = 0;
    ListenerId sessionId{};
    std::string label;
};
// 0, or -1 when no label byte is left (*labelLength then holds the computed
// label length, zero or negative).
int parseFindApplication(const SocketPacket& packet, FindApplicationRequest* out, int* labelLength);
std::unique_ptr<SocketPacket> buildFindApplication(int clientLevel, const ListenerId& sessionId,
                                                   const std::string& label);
// Status 0 without text, or 0xFF with the text cut to 999 bytes.
std::unique_ptr<SocketPacket> buildFindApplicationReply(bool found, const std::string& message);

struct PasswordAnswer {
    bool proceed = false;
    std::string userName;
    std::string password;  // type 4: plain text; type 18: the encrypted bytes
};
// Type 4 (fixed fields) or 18 (counted fields): 0, or -1 for a malformed body.
int parsePasswordAnswer(const SocketPacket& packet, PasswordAnswer* out);
std::unique_ptr<SocketPacket> buildPasswordAnswer(bool proceed, const std::string& user, const std::string& password);
std::unique_ptr<SocketPacket> buildPasswordAnswer2(bool proceed, const std::string& user,
                                                   const std::string& encryptedPassword);

struct MultisessionData {
    ListenerId key{};
    ListenerId sessionId{};
    std::string userName;
    std::string password;  // encrypted
};
int parseMultisessionData(const SocketPacket& packet, MultisessionData* out);
std::unique_ptr<SocketPacket> buildMultisessionData(const MultisessionData& data);

// A text packet (15, 16) carrying the text and its terminating zero.
std::unique_ptr<SocketPacket> buildTextPacket(int type, const std::string& text);
// LISTENER_VERSION with the number.
std::unique_ptr<SocketPacket> buildVersionPacket(int version);
// LISTENER_SERVER_RECONNECT: the id and the process id, little-endian.
std::unique_ptr<SocketPacket> buildServerReconnect(const ListenerId& reconnectId, uint32_t processId);
// An id packet (7, 20, 22): the 16 bytes as the body.
std::unique_ptr<SocketPacket> buildIdPacket(int type, const ListenerId& id);
// The 16 bytes of an id packet whose body is exactly 16 bytes: 0, else -1.
int parseIdPacket(const SocketPacket& packet, ListenerId* out);

// Counted-field helpers (big-endian count): append, and read with bounds.
void appendCounted(std::string* out, const std::string& bytes);
// Reads a counted field at *offset within length bytes; -1 when it overruns.
int readCounted(const uint8_t* body, int length, int* offset, std::string* out);
