// The client's settings and session slots.
//
// The values live in the user's settings store, shared with the launcher
// (usersettings.h: re-read on every access, changed under one lock, replaced
// by a rename): a group "G/H" with key "k" is the value "k" of section
// "Software\KRN\Lumora!\G\H". Integers are stored as decimal text.
#pragma once

#include <cstdint>
#include <string>

namespace lmclient {

// The section of the client's values.
constexpr const char* CLIENT_SETTINGS_ROOT = "Software\\KRN\\Lumora!";
// Session slots (QD_MAX_SESSIONS).
constexpr int SESSION_SLOT_COUNT = 9;
// A placement with a missing key.
constexpr int PLACEMENT_MISSING = 10004;

// load: copies the stored text into value (empty when absent) and reports
// whether a non-empty value was found. save: writes the text; false when it
// could not be written.
bool settingValue(bool load, const char* group, const char* key, std::string& value);
// An integer value; load gives fallback when absent or not a number.
int loadSettingInt(const char* group, const char* key, int fallback);
bool saveSettingInt(const char* group, const char* key, int value);

void readLastUsedDate(int& year, int& month, int& day);
void writeLastUsedDate(int year, int month, int day);

// load: the id from its 32 hexadecimal digits, zeros when absent or damaged.
void sessionIdSetting(bool load, uint8_t id[16]);

// "WindowPosition" as "%d,%d".
void windowPositionSetting(bool load, int& x, int& y, const char* group);
void splashPositionSetting(bool load, int& x, int& y);
void passwordPositionSetting(bool load, int& x, int& y);

struct WindowPlacement {
    int x = 10, y = 10;
    int width = 700, height = 500;
    bool maximised = false;
};
// "WindowPosition" as "%c-%d,%d" ('M' maximised, else 'A'), "WindowSize" as
// "%dx%d" and, when relative is given, "WindowPositionType" ("Relative" or
// "Absolute"). load: 0, or 10004 when a key is missing (the values keep the
// caller's presets); a maximised window comes back with the size 700 x 500.
int windowPlacementSetting(bool load, const char* group, WindowPlacement& placement, bool* relative);
// "Saved Sizes/<name>" followed by the session number's digits when asked.
std::string savedSizesGroup(const char* name, bool withSession, int session);

// Field-editor insert modes: 1 "D", 2 "F", 3 "T"; saving mode 0 writes nothing.
void insertModeSetting(bool load, int& mode, const char* group, const char* key);
void insertModesSetting(bool load, int& shortMode, int& longMode, int session);
void previewZoomSetting(bool load, int& percent);

// ---- session slots -----------------------------------------------------------

struct SessionSlot {
    uint64_t window = 0;
    int workstationId = 0;
    std::string className;
};
// Stores the slot's workstation id and window (0 when the id is 0); slots are
// saved only when the window changed. A slot outside 1-9 is refused (false).
bool registerSessionSlot(int slot, int workstationId, uint64_t window, const std::string& className);
// Slots whose window still exists with its stored class: their count, the
// workstation id of the first (-1 without one) and the mask (bit n for slot n).
int findLiveSessions(int& firstWorkstationId, int& mask);
// Every window and workstation id to 0; class names stay.
void clearSessionSlots();

}  // namespace lmclient
