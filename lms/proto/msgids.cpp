// The message-name table, derived from the one declaration in msgids.h.
#include "msgids.h"

#include <array>
#include <cstddef>

namespace {

struct MessageTable {
    std::array<MessageInfo, LAST_MESSAGE_ID - FIRST_MESSAGE_ID + 1> rows{};
    int named = 0;

    void add(int32_t id, const char* name, MessageDirection direction, const char* received) {
        rows[size_t(id - FIRST_MESSAGE_ID)] = MessageInfo{name, direction, received};
        ++named;
    }

    MessageTable() {
#define LM_CALL_ROWS(stem, id, dir, callShape, replyShape)                               \
    add(id, #stem "_CALL", dir, callShape);                                              \
    add(20000 - id, #stem "_RET", MessageDirection(dir == BOTH_WAYS ? BOTH_WAYS          \
                                                   : dir == TO_CLIENT ? TO_RUNTIME       \
                                                                      : TO_CLIENT),      \
        replyShape);
#define LM_ASYNC_ROWS(name, id, dir, shape) add(id, #name, dir, shape);
        LM_REMOTE_CALLS(LM_CALL_ROWS)
        LM_ONE_WAY_MESSAGES(LM_ASYNC_ROWS)
#undef LM_CALL_ROWS
#undef LM_ASYNC_ROWS
    }
};

const MessageTable& table() {
    static const MessageTable t;
    return t;
}

const MessageInfo s_none{nullptr, MessageDirection(0), nullptr};

}  // namespace

const MessageInfo& messageInfo(int32_t id) {
    if (id < FIRST_MESSAGE_ID || id > LAST_MESSAGE_ID) return s_none;
    return table().rows[size_t(id - FIRST_MESSAGE_ID)];
}

const char* messageName(int32_t id) {
    const char* name = messageInfo(id).name;
    return name ? name : "UNKNOWN";
}

int namedMessageCount() { return table().named; }
