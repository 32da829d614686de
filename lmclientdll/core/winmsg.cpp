// The window-message command (see winmsg.h).
#include "winmsg.h"

#include "term.h"
#include "uiport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>

namespace lmclient {

namespace {

constexpr int64_t KEY_PAUSE_AT_LOAD = 200000;  // microseconds
int64_t s_keyPause = KEY_PAUSE_AT_LOAD;

// A string element is a slot of the outside-library call: a 16-bit text
// length, then the text; the slot holds at most size - 2 characters.
bool isText(const LmDllArgument& a) { return a.kind == LM_DLL_STRING && a.data && a.count > 0; }

std::string elementText(const LmDllArgument& a, int element = 0) {
    if (!isText(a) || element >= a.count || a.size < 2) return {};
    const char* slot = static_cast<const char*>(a.data) + size_t(element) * size_t(a.size);
    uint16_t stored;
    std::memcpy(&stored, slot, 2);
    size_t length = std::min<size_t>(stored, size_t(a.size) - 2);
    return std::string(slot + 2, length);
}

// Stores text into an element of a string argument: false when the
// argument holds no strings or the text does not fit.
bool storeText(LmDllArgument& a, const std::string& text, int element = 0) {
    if (!isText(a) || element >= a.count || a.size < 2 || text.size() > size_t(a.size) - 2) return false;
    char* slot = static_cast<char*>(a.data) + size_t(element) * size_t(a.size);
    uint16_t stored = uint16_t(text.size());
    std::memcpy(slot, &stored, 2);
    std::memcpy(slot + 2, text.data(), text.size());
    return true;
}

int copyLoop(int32_t*, int32_t n, LmDllArgument* a) {
    if (n == 1 || n == 2) return 414;
    if (n > 3) return 0;
    for (int32_t i = 0; i < a[1].count; ++i)
        if (i < a[2].count && !storeText(a[2], elementText(a[1], i), i)) return 1;
    return 0;
}

int sleepTime(int32_t*, int32_t n, LmDllArgument* a) {
    if (n != 2) return 414;
    if (a[1].kind != LM_DLL_NUMBER || !a[1].data || a[1].count < 1) return 417;
    double milliseconds;
    std::memcpy(&milliseconds, a[1].data, 8);
    double micro = std::trunc(milliseconds * 1000);
    s_keyPause = std::isfinite(micro) && micro > 0 ? int64_t(std::min(micro, 1e12)) : 0;
    return 0;
}

int getClipboard(int32_t*, int32_t n, LmDllArgument* a) {
    if (n != 2 && n != 3) return 414;
    std::string text;
    if (!g_client.ui || !g_client.ui->clipboardText(text) || text.empty()) return 415;
    return storeText(a[1], text) ? 0 : 417;
}

int putClipboard(int32_t*, int32_t n, LmDllArgument* a) {
    if (n != 2 && n != 3) {
        storeText(a[n - 1], "string?");
        return 415;
    }
    if (!g_client.ui) {
        storeText(a[n - 1], "Cannot open clipboard.");
        return 415;
    }
    g_client.ui->setClipboardText(elementText(a[1]));
    return 0;
}

struct SubCommand {
    const char* name;
    int (*run)(int32_t* record, int32_t n, LmDllArgument* arguments);
};

const SubCommand SUB_COMMANDS[] = {
    {"loop", copyLoop},
    {"getcb", getClipboard},
    {"putcb", putClipboard},
    {"sleeptime", sleepTime},
};

}  // namespace

int windowMessageCommand(int32_t count, LmDllArgument* arguments, int32_t* record) {
    if (count < 1) return 320;
    std::string name = elementText(arguments[0]);
    for (const SubCommand& command : SUB_COMMANDS) {
        if (::strcasecmp(command.name, name.c_str()) != 0) continue;
        int error = command.run(record, count, arguments);
        if (error != 0 && record && record[0] == 0) record[0] = error;
        return error;
    }
    if (record && record[0] == 0) record[0] = 412;
    return 412;
}

void resetWindowMessageState() { s_keyPause = KEY_PAUSE_AT_LOAD; }

}  // namespace lmclient
