// The client's settings and session slots (see clientsettings.h).
#include "clientsettings.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "usersettings.h"
#include "uiport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lmclient {

namespace {

constexpr size_t VALUE_LIMIT = 4096;

// "Software\KRN\Lumora!" and the group with its slashes as backslashes.
std::string sectionOf(const char* group) {
    std::string section = std::string(CLIENT_SETTINGS_ROOT) + "\\";
    for (const char* p = group; *p; ++p) {
        if (*p == '/') {
            if (section.back() != '\\') section += '\\';
        } else {
            section += *p;
        }
    }
    while (!section.empty() && section.back() == '\\') section.pop_back();
    return section;
}

bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = int(parsed);
    return true;
}

std::string slotKey(int slot) { return "ID" + std::to_string(slot - 1); }

void loadSlots(SessionSlot (&slots)[SESSION_SLOT_COUNT]) {
    for (int n = 1; n <= SESSION_SLOT_COUNT; ++n) {
        SessionSlot& slot = slots[n - 1];
        std::string key = slotKey(n), text;
        slot.window = settingValue(true, "/screenKey", key.c_str(), text) ? std::strtoull(text.c_str(), nullptr, 10) : 0;
        slot.workstationId = loadSettingInt("/wsidKey", key.c_str(), 0);
        settingValue(true, "/screenKeyType", key.c_str(), slot.className);
        if (slot.className.size() > 99) slot.className.resize(99);
    }
}

void saveSlots(const SessionSlot (&slots)[SESSION_SLOT_COUNT]) {
    for (int n = 1; n <= SESSION_SLOT_COUNT; ++n) {
        const SessionSlot& slot = slots[n - 1];
        std::string key = slotKey(n), window = std::to_string(slot.window), className = slot.className;
        settingValue(false, "/screenKey", key.c_str(), window);
        saveSettingInt("/wsidKey", key.c_str(), slot.workstationId);
        settingValue(false, "/screenKeyType", key.c_str(), className);
    }
}

}  // namespace

bool settingValue(bool load, const char* group, const char* key, std::string& value) {
    std::string section = sectionOf(group);
    if (load) {
        if (readSettingValue(section.c_str(), key, value, VALUE_LIMIT) != 0) value.clear();
        return !value.empty();
    }
    return writeSettingValue(section.c_str(), key, value) == 0;
}

int loadSettingInt(const char* group, const char* key, int fallback) {
    std::string text;
    int value = fallback;
    if (!settingValue(true, group, key, text) || !parseInt(text, value)) return fallback;
    return value;
}

bool saveSettingInt(const char* group, const char* key, int value) {
    std::string text = std::to_string(value);
    return settingValue(false, group, key, text);
}

void readLastUsedDate(int& year, int& month, int& day) {
    year = loadSettingInt("/LastUsed", "year", 0);
    month = loadSettingInt("/LastUsed", "month", 0);
    day = loadSettingInt("/LastUsed", "day", 0);
}

void writeLastUsedDate(int year, int month, int day) {
    saveSettingInt("/LastUsed", "year", year);
    saveSettingInt("/LastUsed", "month", month);
    saveSettingInt("/LastUsed", "day", day);
}

void sessionIdSetting(bool load, uint8_t id[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    if (!load) {
        for (int i = 0; i < 16; ++i) {
            text += digits[id[i] >> 4];
            text += digits[id[i] & 15];
        }
        settingValue(false, "ClientServer", "sessionId", text);
        return;
    }
    std::memset(id, 0, 16);
    if (!settingValue(true, "ClientServer", "sessionId", text) || text.size() != 32) return;
    uint8_t parsed[16];
    for (int i = 0; i < 32; ++i) {
        const char* at = std::strchr(digits, std::tolower(static_cast<unsigned char>(text[size_t(i)])));
        if (at == nullptr || *at == '\0') return;
        int nibble = int(at - digits);
        if (i % 2 == 0)
            parsed[i / 2] = uint8_t(nibble << 4);
        else
            parsed[i / 2] = uint8_t(parsed[i / 2] | nibble);
    }
    std::memcpy(id, parsed, 16);
}

void windowPositionSetting(bool load, int& x, int& y, const char* group) {
    std::string text;
    if (!load) {
        text = std::to_string(x) + "," + std::to_string(y);
        settingValue(false, group, "WindowPosition", text);
        return;
    }
    x = y = 0;
    int a = 0, b = 0;
    if (settingValue(true, group, "WindowPosition", text) && std::sscanf(text.c_str(), "%d,%d", &a, &b) == 2) {
        x = a;
        y = b;
    }
}

void splashPositionSetting(bool load, int& x, int& y) { windowPositionSetting(load, x, y, "Splash Screen"); }
void passwordPositionSetting(bool load, int& x, int& y) { windowPositionSetting(load, x, y, "Password"); }

int windowPlacementSetting(bool load, const char* group, WindowPlacement& placement, bool* relative) {
    std::string position, size;
    if (!load) {
        position = std::string(placement.maximised ? "M" : "A") + "-" + std::to_string(placement.x) + "," +
                   std::to_string(placement.y);
        size = std::to_string(placement.width) + "x" + std::to_string(placement.height);
        settingValue(false, group, "WindowPosition", position);
        settingValue(false, group, "WindowSize", size);
        if (relative) {
            std::string type = *relative ? "Relative" : "Absolute";
            settingValue(false, group, "WindowPositionType", type);
        }
        return 0;
    }
    int result = 0;
    char letter = 0;
    int x = 0, y = 0, width = 0, height = 0;
    if (settingValue(true, group, "WindowPosition", position) &&
        std::sscanf(position.c_str(), "%c-%d,%d", &letter, &x, &y) == 3) {
        placement.x = x;
        placement.y = y;
        placement.maximised = letter == 'M';
    } else {
        result = PLACEMENT_MISSING;
    }
    if (settingValue(true, group, "WindowSize", size) && std::sscanf(size.c_str(), "%dx%d", &width, &height) == 2) {
        placement.width = width;
        placement.height = height;
    } else {
        result = PLACEMENT_MISSING;
    }
    if (placement.maximised) {
        // A maximised window is restored to this size.
        placement.width = 700;
        placement.height = 500;
    }
    if (relative) {
        std::string type;
        settingValue(true, group, "WindowPositionType", type);
        *relative = type == "Relative";
    }
    return result;
}

std::string savedSizesGroup(const char* name, bool withSession, int session) {
    std::string group = std::string("Saved Sizes/") + name;
    if (withSession) group += std::to_string(session);
    return group;
}

void insertModeSetting(bool load, int& mode, const char* group, const char* key) {
    static const char letters[] = "DFT";
    std::string text;
    if (!load) {
        if (mode < 1 || mode > 3) return;
        text = std::string(1, letters[mode - 1]);
        settingValue(false, group, key, text);
        return;
    }
    mode = 1;
    if (settingValue(true, group, key, text) && text.size() == 1) {
        const char* at = std::strchr(letters, text[0]);
        if (at != nullptr && *at != '\0') mode = int(at - letters) + 1;
    }
}

void insertModesSetting(bool load, int& shortMode, int& longMode, int session) {
    std::string group = "Saved Insert Modes/session" + std::to_string(session);
    insertModeSetting(load, shortMode, group.c_str(), "Short Field");
    insertModeSetting(load, longMode, group.c_str(), "Long Field");
}

void previewZoomSetting(bool load, int& percent) {
    if (!load) {
        std::string text = std::to_string(percent);
        settingValue(false, "Print Preview", "Zoom", text);
        return;
    }
    percent = loadSettingInt("Print Preview", "Zoom", 150);
}

// ---- session slots -----------------------------------------------------------

bool registerSessionSlot(int slot, int workstationId, uint64_t window, const std::string& className) {
    if (slot < 1 || slot > SESSION_SLOT_COUNT) {
        clientLog(0, "lmassertion (BETWEEN(1, QD_MAX_SESSIONS, id)) failed in settings line %i.", __LINE__);
        return false;
    }
    SessionSlot slots[SESSION_SLOT_COUNT];
    loadSlots(slots);
    SessionSlot& entry = slots[slot - 1];
    uint64_t before = entry.window;
    entry.workstationId = workstationId;
    entry.window = workstationId != 0 ? window : 0;
    if (workstationId != 0) entry.className = className.substr(0, 99);
    if (entry.window != before) saveSlots(slots);
    return true;
}

int findLiveSessions(int& firstWorkstationId, int& mask) {
    SessionSlot slots[SESSION_SLOT_COUNT];
    loadSlots(slots);
    int count = 0;
    firstWorkstationId = -1;
    mask = 0;
    for (int n = 1; n <= SESSION_SLOT_COUNT; ++n) {
        const SessionSlot& slot = slots[n - 1];
        std::string current;
        if (slot.window == 0 || g_client.ui == nullptr || !g_client.ui->windowClassName(slot.window, current) ||
            current != slot.className)
            continue;
        ++count;
        mask |= 1 << n;
        if (firstWorkstationId == -1) firstWorkstationId = slot.workstationId;
    }
    return count;
}

void clearSessionSlots() {
    SessionSlot slots[SESSION_SLOT_COUNT];
    loadSlots(slots);
    for (SessionSlot& slot : slots) {
        slot.window = 0;
        slot.workstationId = 0;
    }
    saveSlots(slots);
}

void sessionIdCall(const RemoteArgs&) {
    int first = -1, mask = 0;
    int count = findLiveSessions(first, mask);
    sendClientMessage(SESSIONID_RET, {remoteInt(count), remoteInt(first), remoteInt(mask)});
}

}  // namespace lmclient
