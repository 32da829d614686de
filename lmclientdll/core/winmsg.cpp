// The window-message command (see winmsg.h).
#include "winmsg.h"

#include "clientcommon.h"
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
DesktopPort* s_desktop = nullptr;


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

constexpr size_t KEY_NAME_LIMIT = 16;  // characters between the bars
constexpr size_t TEXT_SEGMENT_LIMIT = 1023;

// The key names of the key texts: the virtual key, and for a modifier
// entry whether it is only a press (+) or only a release (-).
enum class KeyAction { PressRelease, Press, Release };
struct KeyName {
    const char* name;
    int virtualKey;
    KeyAction action;
    bool extended;
};
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
const KeyName KEY_NAMES[] = {
    {"|TAB|", 0x09, KeyAction::PressRelease, false},    {"|RET|", 0x0D, KeyAction::PressRelease, false},
    {"|CLR|", 0x0C, KeyAction::PressRelease, false},    {"|ESC|", 0x1B, KeyAction::PressRelease, false},
    {"|BACK|", 0x08, KeyAction::PressRelease, false},   {"|DEL|", 0x2E, KeyAction::PressRelease, false},
    {"|INS|", 0x2D, KeyAction::PressRelease, false},    {"|HELP|", 0x2F, KeyAction::PressRelease, false},
    {"|LEFT|", 0x25, KeyAction::PressRelease, false},   {"|RIGHT|", 0x27, KeyAction::PressRelease, false},
    {"|UP|", 0x26, KeyAction::PressRelease, false},     {"|DOWN|", 0x28, KeyAction::PressRelease, false},
    {"|PGUP|", 0x21, KeyAction::PressRelease, false},   {"|PGDN|", 0x22, KeyAction::PressRelease, false},
    {"|HOME|", 0x24, KeyAction::PressRelease, false},   {"|END|", 0x23, KeyAction::PressRelease, false},
    {"|SPACE|", 0x20, KeyAction::PressRelease, false},  {"|SEL|", 0x29, KeyAction::PressRelease, false},
    {"|PRINT|", 0x2A, KeyAction::PressRelease, false},  {"|EXEC|", 0x2B, KeyAction::PressRelease, false},
    {"|SNAP|", 0x2C, KeyAction::PressRelease, false},   {"|F1|", 0x70, KeyAction::PressRelease, false},
    {"|F2|", 0x71, KeyAction::PressRelease, false},     {"|F3|", 0x72, KeyAction::PressRelease, false},
    {"|F4|", 0x73, KeyAction::PressRelease, false},     {"|F5|", 0x74, KeyAction::PressRelease, false},
    {"|F6|", 0x75, KeyAction::PressRelease, false},     {"|F7|", 0x76, KeyAction::PressRelease, false},
    {"|F8|", 0x77, KeyAction::PressRelease, false},     {"|F9|", 0x78, KeyAction::PressRelease, false},
    {"|F10|", 0x79, KeyAction::PressRelease, false},    {"|F11|", 0x7A, KeyAction::PressRelease, false},
    {"|F12|", 0x7B, KeyAction::PressRelease, false},    {"|LWIN|", 0x5B, KeyAction::PressRelease, false},
    {"|RWIN|", 0x5C, KeyAction::PressRelease, false},   {"|APPS|", 0x5D, KeyAction::PressRelease, false},
    {"|NUM0|", 0x60, KeyAction::PressRelease, false},   {"|NUM1|", 0x61, KeyAction::PressRelease, false},
    {"|NUM2|", 0x62, KeyAction::PressRelease, false},   {"|NUM3|", 0x63, KeyAction::PressRelease, false},
    {"|NUM4|", 0x64, KeyAction::PressRelease, false},   {"|NUM5|", 0x65, KeyAction::PressRelease, false},
    {"|NUM6|", 0x66, KeyAction::PressRelease, false},   {"|NUM7|", 0x67, KeyAction::PressRelease, false},
    {"|NUM8|", 0x68, KeyAction::PressRelease, false},   {"|NUM9|", 0x69, KeyAction::PressRelease, false},
    {"|NUM*|", 0x6A, KeyAction::PressRelease, false},   {"|NUM+|", 0x6B, KeyAction::PressRelease, false},
    {"|NUM,|", 0x6C, KeyAction::PressRelease, false},   {"|NUM-|", 0x6D, KeyAction::PressRelease, false},
    {"|NUM#|", 0x6E, KeyAction::PressRelease, false},   {"|NUM/|", 0x6F, KeyAction::PressRelease, false},
    {"|ALT+|", VK_MENU, KeyAction::Press, false},       {"|ALT-|", VK_MENU, KeyAction::Release, false},
    {"|ALTL+|", VK_MENU, KeyAction::Press, false},      {"|ALTL-|", VK_MENU, KeyAction::Release, false},
    {"|ALTR+|", VK_MENU, KeyAction::Press, true},       {"|ALTR-|", VK_MENU, KeyAction::Release, true},
    {"|CTRL+|", VK_CONTROL, KeyAction::Press, false},   {"|CTRL-|", VK_CONTROL, KeyAction::Release, false},
    {"|CTRLL+|", VK_CONTROL, KeyAction::Press, false},  {"|CTRLL-|", VK_CONTROL, KeyAction::Release, false},
    {"|CTRLR+|", VK_CONTROL, KeyAction::Press, true},   {"|CTRLR-|", VK_CONTROL, KeyAction::Release, true},
    {"|SHIFT+|", VK_SHIFT, KeyAction::Press, false},    {"|SHIFT-|", VK_SHIFT, KeyAction::Release, false},
    {"|SHIFTL+|", VK_SHIFT, KeyAction::Press, false},   {"|SHIFTL-|", VK_SHIFT, KeyAction::Release, false},
    {"|SHIFTR+|", VK_SHIFT, KeyAction::Press, true},    {"|SHIFTR-|", VK_SHIFT, KeyAction::Release, true},
};
static_assert(sizeof KEY_NAMES / sizeof KEY_NAMES[0] == 70);

// The key pause, with the client served while it lasts.
void keyPause() {
    if (s_keyPause > 0) sleepInterruptible(s_keyPause);
}

void playSegment(const std::string& segment) {
    for (const KeyName& key : KEY_NAMES) {
        if (::strcasecmp(key.name, segment.c_str()) != 0) continue;
        keyPause();
        if (key.action != KeyAction::Release) s_desktop->keyEvent(key.virtualKey, true, key.extended);
        if (key.action != KeyAction::Press) s_desktop->keyEvent(key.virtualKey, false, key.extended);
        return;
    }
    keyPause();
    for (unsigned char c : segment) s_desktop->typeCharacter(c);
}

// Plays one key text: 0, 419 for a key name without its closing bar, -1
// for a name longer than 16 characters (the rest of the text is dropped).
int playKeyText(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 3, "|||") == 0) return 0;
        std::string segment;
        if (text[at] == '|') {
            size_t close = text.find('|', at + 1);
            if (close == std::string::npos) return 419;
            if (close - at - 1 > KEY_NAME_LIMIT) return -1;
            segment = text.substr(at, close - at + 1);
            at = close + 1;
        } else {
            size_t end = std::min(text.find('|', at), text.size());
            end = std::min(end, at + TEXT_SEGMENT_LIMIT);
            segment = text.substr(at, end - at);
            at = end;
        }
        playSegment(segment);
    }
    return 0;
}

int playArguments(int32_t n, LmDllArgument* a) {
    if (n < 2) return 414;
    if (!s_desktop) return 415;
    for (int32_t i = 1; i < n; ++i)
        if (int error = playKeyText(elementText(a[i]))) return error;
    return 0;
}

// The windows whose title equals name without regard to case; the first.
bool findWindow(const std::string& name, DesktopWindow& found) {
    if (!s_desktop) return false;
    for (const DesktopWindow& window : s_desktop->windows()) {
        if (!window.title.empty() && ::strcasecmp(window.title.c_str(), name.c_str()) == 0) {
            found = window;
            return true;
        }
    }
    return false;
}

bool isExact(const LmDllArgument& a) { return ::strcasecmp(elementText(a).c_str(), "-exact") == 0; }

// The room of one element of a string argument, in bytes.
int32_t elementBytes(const LmDllArgument& a) { return a.kind == LM_DLL_STRING ? a.size : 0; }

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

int getText(int32_t*, int32_t n, LmDllArgument* a) {
    LmDllArgument& target = a[n - 1];
    if (!isText(target)) return 418;
    DesktopWindow window;
    std::string title = s_desktop && s_desktop->foregroundWindow(window) ? window.title : std::string();
    return storeText(target, title) ? 0 : 417;
}

int sendKeys(int32_t*, int32_t n, LmDllArgument* a) { return playArguments(n, a); }

int keyboardKeys(int32_t*, int32_t n, LmDllArgument* a) {
    pollWithPause();
    if (n < 2) return 414;
    DesktopWindow window;
    if (!s_desktop || !s_desktop->foregroundWindow(window)) return 413;
    std::string terminal = s_desktop->terminalTitle();
    bool ours = (!terminal.empty() && window.title == terminal) || window.title == "Terminal Window" ||
                window.title == "Command Console";
    if (!ours) return 413;
    return playArguments(n, a);
}

int windowList(int32_t* record, int32_t n, LmDllArgument* a) {
    if (n == 3) {
        if (!isExact(a[1])) return 414;
        DesktopWindow window;
        if (findWindow(elementText(a[2]), window)) return 0;
        storeText(a[2], "No such window exists.");
        return 415;
    }
    if (n != 2) return 414;
    std::vector<DesktopWindow> windows = s_desktop ? s_desktop->windows() : std::vector<DesktopWindow>();
    int element = 0;
    for (const DesktopWindow& window : windows) {
        if (window.title.empty()) continue;
        if (element >= a[1].count) {
            if (record) record[0] = 416;
            break;
        }
        if (!isText(a[1]) || !storeText(a[1], window.title, element)) {
            if (record) record[0] = 417;
            if (!isText(a[1])) break;
        }
        ++element;
    }
    return 0;
}

int showForeground(WindowShow show) {
    DesktopWindow window;
    if (s_desktop && s_desktop->foregroundWindow(window)) s_desktop->showWindow(window.id, show);
    return 0;
}
int restoreWindow(int32_t*, int32_t, LmDllArgument*) { return showForeground(WindowShow::Normal); }
int minimizeWindow(int32_t*, int32_t, LmDllArgument*) { return showForeground(WindowShow::Minimized); }
int maximizeWindow(int32_t*, int32_t, LmDllArgument*) { return showForeground(WindowShow::Maximized); }

int windowState(int32_t*, int32_t n, LmDllArgument* a) {
    if (n != 3 && n != 4) return 414;
    if (n == 4 && !isExact(a[1])) return 418;
    LmDllArgument& receiver = a[n - 1];
    DesktopWindow window;
    if (!findWindow(elementText(a[n - 2]), window)) {
        if (elementBytes(receiver) > 22) storeText(receiver, "No such window exists.");
        return 415;
    }
    WindowShow show = s_desktop->windowShow(window.id);
    storeText(receiver, show == WindowShow::Minimized   ? "Minimized"
                        : show == WindowShow::Maximized ? "Maximized"
                                                        : "Normal");
    return 0;
}

int restackWindow(int32_t n, LmDllArgument* a, bool top) {
    if (n != 2 && n != 3) return 414;
    if (n == 3 && !isExact(a[1])) return 414;
    DesktopWindow window;
    if (findWindow(elementText(a[n - 1]), window)) {
        s_desktop->restack(window.id, top);
        return 0;
    }
    if (top) {
        if (n == 3 && elementBytes(a[2]) > 22) storeText(a[2], "No such window exists.");
        return 415;
    }
    if (n == 2) return 418;
    if (elementBytes(a[2]) < 31) return 417;
    storeText(a[2], "ERROR: No such window exists.!");
    return 415;
}
int topWindow(int32_t*, int32_t n, LmDllArgument* a) { return restackWindow(n, a, true); }
int bottomWindow(int32_t*, int32_t n, LmDllArgument* a) { return restackWindow(n, a, false); }

struct SubCommand {
    const char* name;
    int (*run)(int32_t* record, int32_t n, LmDllArgument* arguments);
};

const SubCommand SUB_COMMANDS[] = {
    {"gettext", getText},       {"send", sendKeys},          {"kb", keyboardKeys},
    {"wlist", windowList},      {"restore", restoreWindow},  {"minimize", minimizeWindow},
    {"maximize", maximizeWindow}, {"state", windowState},    {"bottom", bottomWindow},
    {"top", topWindow},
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

void setDesktopPort(DesktopPort* port) { s_desktop = port; }
DesktopPort* desktopPort() { return s_desktop; }

}  // namespace lmclient
