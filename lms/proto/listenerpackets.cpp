// Encoding and decoding of the listener dialogue (see listenerpackets.h).
#include "listenerpackets.h"

#include <cstring>

std::unique_ptr<SocketPacket> makeListenerPacket(int type, const void* body, int bodyLength) {
    auto packet = std::make_unique<SocketPacket>();
    packet->init(bodyLength, type);
    if (bodyLength > 0) std::memcpy(packet->body(), body, size_t(bodyLength));
    return packet;
}

static std::unique_ptr<SocketPacket> makeFromString(int type, const std::string& body) {
    return makeListenerPacket(type, body.data(), int(body.size()));
}

static void appendWord(std::string* out, uint32_t value) {
    uint8_t word[4];
    writeBigEndian32(word, value);
    out->append(reinterpret_cast<const char*>(word), 4);
}

void appendCounted(std::string* out, const std::string& bytes) {
    appendWord(out, uint32_t(bytes.size()));
    *out += bytes;
}

int readCounted(const uint8_t* body, int length, int* offset, std::string* out) {
    if (*offset < 0 || length - *offset < 4) return -1;
    uint32_t count = readBigEndian32(body + *offset);
    if (count > uint32_t(length - *offset - 4)) return -1;
    out->assign(reinterpret_cast<const char*>(body + *offset + 4), count);
    *offset += 4 + int(count);
    return 0;
}

// body of type 1:
//   offset  width  meaning
//   0       4      client level (int32 BE); 0 means "no level word"
//   4       16     session id          (level 0: offset 0)
//   20      n      label, no terminator (level 0: offset 16)
int parseFindApplication(const SocketPacket& packet, FindApplicationRequest* out, int* labelLength) {
    const uint8_t* body = packet.body();
    int length = packet.bodyLength();
    int level = length >= 4 ? int32_t(readBigEndian32(body)) : 0;
    int idOffset = level != 0 ? 4 : 0;
    *labelLength = length - idOffset - LISTENER_ID_LENGTH;
    if (*labelLength <= 0) return -1;
    out->clientLevel = level;
    std::memcpy(out->sessionId.data(), body + idOffset, LISTENER_ID_LENGTH);
    out->label.assign(reinterpret_cast<const char*>(body + idOffset + LISTENER_ID_LENGTH), size_t(*labelLength));
    return 0;
}

std::unique_ptr<SocketPacket> buildFindApplication(int clientLevel, const ListenerId& sessionId,
                                                   const std::string& label) {
    std::string body;
    if (clientLevel != 0) appendWord(&body, uint32_t(clientLevel));
    body.append(reinterpret_cast<const char*>(sessionId.data()), sessionId.size());
    body += label;
    return makeFromString(LISTENER_FIND_APPLICATION, body);
}

std::unique_ptr<SocketPacket> buildFindApplicationReply(bool found, const std::string& message) {
    std::string body(1, found ? '\0' : '\xFF');
    if (!found) body.append(message, 0, LISTENER_MAX_REPLY_TEXT);
    return makeFromString(LISTENER_FIND_APPLICATION_REPLY, body);
}

// A zero-terminated text inside a fixed field (no terminator: the whole field).
static std::string fieldText(const uint8_t* field, int width) {
    const void* end = std::memchr(field, 0, size_t(width));
    size_t n = end ? size_t(static_cast<const uint8_t*>(end) - field) : size_t(width);
    return std::string(reinterpret_cast<const char*>(field), n);
}

// body of type 4:                  body of type 18:
//   0    1    continue byte          0   1   continue byte
//   1    100  user name, zero-term.  1   4+n counted user name
//   101  100  password, zero-term.   .   4+m counted encrypted password
int parsePasswordAnswer(const SocketPacket& packet, PasswordAnswer* out) {
    const uint8_t* body = packet.body();
    int length = packet.bodyLength();
    if (length < 1) return -1;
    out->proceed = body[0] != 0;
    if (packet.getMessageId() == LISTENER_PASSWORD_ANSWER) {
        if (length != LISTENER_PASSWORD_ANSWER_BODY) return -1;
        out->userName = fieldText(body + 1, LISTENER_NAME_FIELD);
        out->password = fieldText(body + 1 + LISTENER_NAME_FIELD, LISTENER_NAME_FIELD);
        return 0;
    }
    if (packet.getMessageId() != LISTENER_PASSWORD_ANSWER2) return -1;
    int offset = 1;
    if (readCounted(body, length, &offset, &out->userName) != 0) return -1;
    if (readCounted(body, length, &offset, &out->password) != 0) return -1;
    return offset == length ? 0 : -1;
}

std::unique_ptr<SocketPacket> buildPasswordAnswer(bool proceed, const std::string& user, const std::string& password) {
    uint8_t body[LISTENER_PASSWORD_ANSWER_BODY] = {};
    body[0] = proceed ? 1 : 0;
    std::memcpy(body + 1, user.data(), std::min(user.size(), size_t(LISTENER_NAME_FIELD - 1)));
    std::memcpy(body + 1 + LISTENER_NAME_FIELD, password.data(),
                std::min(password.size(), size_t(LISTENER_NAME_FIELD - 1)));
    auto packet = makeListenerPacket(LISTENER_PASSWORD_ANSWER, body, sizeof body);
    std::memset(body, 0, sizeof body);
    return packet;
}

std::unique_ptr<SocketPacket> buildPasswordAnswer2(bool proceed, const std::string& user,
                                                   const std::string& encryptedPassword) {
    std::string body(1, proceed ? '\1' : '\0');
    appendCounted(&body, user);
    appendCounted(&body, encryptedPassword);
    return makeFromString(LISTENER_PASSWORD_ANSWER2, body);
}

// body of type 21:
//   0   16   multisession key
//   16  16   the client's new session id
//   32  4+n  counted user name
//   .   4+m  counted encrypted password
int parseMultisessionData(const SocketPacket& packet, MultisessionData* out) {
    const uint8_t* body = packet.body();
    int length = packet.bodyLength();
    if (length < 2 * LISTENER_ID_LENGTH) return -1;
    std::memcpy(out->key.data(), body, LISTENER_ID_LENGTH);
    std::memcpy(out->sessionId.data(), body + LISTENER_ID_LENGTH, LISTENER_ID_LENGTH);
    int offset = 2 * LISTENER_ID_LENGTH;
    if (readCounted(body, length, &offset, &out->userName) != 0) return -1;
    if (readCounted(body, length, &offset, &out->password) != 0) return -1;
    return offset == length ? 0 : -1;
}

std::unique_ptr<SocketPacket> buildMultisessionData(const MultisessionData& data) {
    std::string body(reinterpret_cast<const char*>(data.key.data()), LISTENER_ID_LENGTH);
    body.append(reinterpret_cast<const char*>(data.sessionId.data()), LISTENER_ID_LENGTH);
    appendCounted(&body, data.userName);
    appendCounted(&body, data.password);
    return makeFromString(LISTENER_MULTISESSION_DATA, body);
}

std::unique_ptr<SocketPacket> buildTextPacket(int type, const std::string& text) {
    return makeListenerPacket(type, text.c_str(), int(text.size()) + 1);
}

std::unique_ptr<SocketPacket> buildVersionPacket(int version) {
    std::string body;
    appendWord(&body, uint32_t(version));
    return makeFromString(LISTENER_VERSION, body);
}

std::unique_ptr<SocketPacket> buildServerReconnect(const ListenerId& reconnectId, uint32_t processId) {
    uint8_t body[LISTENER_ID_LENGTH + 4];
    std::memcpy(body, reconnectId.data(), LISTENER_ID_LENGTH);
    for (int i = 0; i < 4; ++i) body[LISTENER_ID_LENGTH + i] = uint8_t(processId >> (8 * i));
    return makeListenerPacket(LISTENER_SERVER_RECONNECT, body, sizeof body);
}

std::unique_ptr<SocketPacket> buildIdPacket(int type, const ListenerId& id) {
    return makeListenerPacket(type, id.data(), LISTENER_ID_LENGTH);
}

int parseIdPacket(const SocketPacket& packet, ListenerId* out) {
    if (packet.bodyLength() != LISTENER_ID_LENGTH) return -1;
    std::memcpy(out->data(), packet.body(), LISTENER_ID_LENGTH);
    return 0;
}

std::string handoverFolder(const std::string& base, uint32_t uid) { return base + "/" + std::to_string(uid); }

std::string handoverSocketPath(const std::string& folder, uint32_t processId) {
    return folder + "/" + std::to_string(processId);
}
