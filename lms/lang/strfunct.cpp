// String built-in functions (see strfunct.h).
#include "strfunct.h"

#include "channels.h"
#include "common.h"
#include "file.h"
#include "dates.h"
#include "file_os.h"
#include "form.h"
#include "lmssl.h"
#include "logger.h"
#include "names.h"
#include "numtext.h"
#include "operands.h"
#include "printio.h"
#include "process.h"
#include "qdserver.h"
#include "remote.h"
#include "run.h"
#include "settings.h"
#include "sqltime.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "utils.h"
#include "version.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// WSID=SESSION of the configuration (start-up's state).

PrinterSelection g_printerSelection;
std::string g_lastIoErrorFile;

namespace {

constexpr int MAX_ARGUMENTS = 63;
// Padding, repetition and translation refuse results above this length (108).
constexpr int64_t MAX_RESULT_LENGTH = 99999999;
constexpr int MAX_ENV_NAME = 1000;
constexpr int MAX_LOGIN_NAME = 64;
constexpr int MSG_STATUS_WIDTH = 30;
constexpr int CLIPBOARD_ITEM = 3;
constexpr const char* DEFAULT_CIPHER = "AES:256:CBC:128";

// ---------------------------------------------------------------------------
// Case tables: ASCII letters only, whatever the C library's locale says.

struct CaseTables {
    unsigned char upper[256], lower[256];
    constexpr CaseTables() : upper(), lower() {
        for (int c = 0; c < 256; ++c) {
            upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
};
constexpr CaseTables kCase;

// ---------------------------------------------------------------------------
// Arguments: the popped RPN slots, bottom (first argument) first.

struct Arguments {
    uintptr_t slot[MAX_ARGUMENTS];
    int count = 0;

    std::string_view text(int i) const {
        if (i >= count || isImmediateSlot(slot[i]))
            return {};
        const char* p;
        int n;
        entryText(slotEntry(slot[i]), p, n);
        return {p, size_t(n)};
    }
    double number(int i) const { return i < count ? slotNumber(slot[i]) : 0; }
    bool isString(int i) const { return i < count && !isImmediateSlot(slot[i]) && slotEntry(slot[i])->isString(); }
    bool isArray(int i) const {
        return i < count && !isImmediateSlot(slot[i]) && slotEntry(slot[i])->dimensionCount() > 0;
    }
};

// ---------------------------------------------------------------------------
// The result text at the top of the work stack.

struct Result {
    char* text = nullptr;
    int room = 0;
    int length = 0;

    int free() const { return room - length; }
    int put(const char* bytes, int64_t n) {
        if (n < 0 || n > free())
            return 9001;
        if (n)
            std::memcpy(text + length, bytes, size_t(n));
        length += int(n);
        return 0;
    }
    int put(std::string_view s) { return put(s.data(), int64_t(s.size())); }
    int putByte(unsigned char c) {
        if (free() < 1)
            return 9001;
        text[length++] = char(c);
        return 0;
    }
    int fill(char c, int64_t n) {
        if (n <= 0)
            return 0;
        if (n > free())
            return 9001;
        std::memset(text + length, c, size_t(n));
        length += int(n);
        return 0;
    }
};

// ---------------------------------------------------------------------------
// The program environment table.

std::vector<std::pair<std::string, std::string>> s_environment;
std::string s_defaultKey;

std::string upperCase(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        c = char(kCase.upper[uint8_t(c)]);
    return u;
}

// The 19 names the runtime or the client answers; none may be set.
constexpr const char* kClientSettings[] = {
    "GUIMODE", "LAST_TRAY_SELECTED", "LAST_MEDIA_SELECTED", "CLIPBOARD", "COLOR.NORMAL",
    "COLOR.NORMALTEXT", "COLOR.HIGHLIGHT", "COLOR.HIGHLIGHTTEXT", "COLOR.EDIT", "COLOR.EDITTEXT",
    "COLOR.3DLIGHT", "COLOR.3DDARK", "COLOR.3DREALLYDARK", "FONT.DEFAULT", "FONT.BUTTONDEFAULT",
    "FONT.GUIOFF", "FONT.GUIOFF3D", "MONITOR_COUNT", "LM_MODEL"};
enum { ENV_GUIMODE = 0, ENV_LAST_TRAY = 1, ENV_LAST_MEDIA = 2, ENV_CLIPBOARD = 3,
       ENV_MONITOR_COUNT = 17, ENV_LM_MODEL = 18 };

int clientSettingIndex(std::string_view name) {
    for (int i = 0; i < int(std::size(kClientSettings)); ++i)
        if (equalsNoCase(name, kClientSettings[i]))
            return i;
    return -1;
}

bool unwindingAfterFailure() { return t.connectionFailure; }

// ---------------------------------------------------------------------------
// Family 0/16: runtime texts

int workstationText(Result& r, bool withSession) {
    char text[16];
    int wsid = getSessionWsid();
    int n = withSession ? formatWsidSession(text, sizeof text)
                        : formatString(text, sizeof text, "%0*d", wsid < 100 ? 2 : 3, wsid);
    return r.put(text, n);
}

// VARIABLE$: the variable whose storage holds the address the last failed
// conversion concerned.
int variableName(Result& r) {
    ProgramControlBlock* p = t.curpcb;
    if (!p || p->lastError == 0)
        return 0;
    auto* address = static_cast<uint8_t*>(p->errorValueAddress);
    for (int n = DICTIONARY_OFFSET; address && n < DICTIONARY_OFFSET + p->dictcnt; ++n) {
        DictionaryEntry* e = p->dictEntryPointer[n];
        const DictName* name = p->dictNamePointer[n];
        if (!e || !name || e->isLiteral() || e->isFunction())
            continue;
        void* data;
        int size, count;
        getEntryStorage(e, data, size, count);
        auto* start = static_cast<uint8_t*>(data);
        if (!start || size <= 0 || address < start || address >= start + int64_t(size) * count)
            continue;
        int64_t offset = address - start;
        if (offset % size)
            continue;
        std::string_view text(reinterpret_cast<const char*>(name + 1), name[0]);
        int dims = e->dimensionCount();
        if (dims == 0)
            return r.put(text);
        // An array stored under a "MAT " name is shown without it.
        if (text.size() > 4 && text.substr(0, 4) == "MAT ")
            text.remove_prefix(4);
        int64_t index = offset / size;
        int subscripts[MAX_ARRAY_DIMENSIONS];
        for (int d = dims - 1; d >= 0; --d) {
            int extent = std::max(e->dims[d], 1);
            subscripts[d] = int(index % extent) + (p->optionBase ? 1 : 0);
            index /= extent;
        }
        if (int err = r.put(text))
            return err;
        if (int err = r.putByte('('))
            return err;
        for (int d = 0; d < dims; ++d) {
            char number[16];
            int k = formatString(number, sizeof number, "%d%c", subscripts[d], d + 1 < dims ? ',' : ')');
            if (int err = r.put(number, k))
                return err;
        }
        return 0;
    }
    return r.put("*CALCULATED");
}

// KSTAT$([n [, wait]]): keys typed on the client.
int keyStatus(Result& r, const Arguments& a) {
    int wanted = a.count >= 1 ? roundToInt(a.number(0)) : 0;
    int wait = a.count >= 2 ? roundToInt(a.number(1)) : -1;
    if (wanted != 0)
        sendRemoteMessage(THAW_ASYNC, {});
    int rounds = std::max(wanted, 1);
    for (int i = 0; i < rounds; ++i) {
        int32_t key = wanted == 0 ? keyboardCall(1, -1) : keyboardCall(2, wait);
        if (g_connectionState != 0)
            return wanted != 0 && unwindingAfterFailure() ? 0 : ERR_CONNECTION_LOST;
        if (key == -1)
            break;
        if (key == 1)
            return ERR_ATTENTION;
        if (key == 4097)
            return ERR_DEBUG_BREAK;
        if (key == -2)
            return 10022;
        if (r.free() < 2)
            return 9001;
        if ((key & 0xFF) != 0 && (key & 0xFF00) == 0) {
            r.putByte(uint8_t(key));
            continue;
        }
        int value = key >> 8;
        if (value >= 10000)
            value = 0;
        t.functionKey = value;
        if (value < 256) {
            r.putByte(uint8_t(value));
            r.putByte(0);
        } else {
            r.putByte(uint8_t(value >> 8));
            r.putByte(uint8_t(value));
        }
    }
    return 0;
}

int dateText(Result& r, const Arguments& a) {
    double days = 0;
    bool haveDays = false;
    const char* format = nullptr;
    int formatLength = 0;
    for (int i = 0; i < a.count; ++i) {
        if (a.isString(i)) {
            std::string_view f = a.text(i);
            format = f.data();
            formatLength = int(f.size());
        } else {
            days = a.number(i);
            haveDays = true;
        }
    }
    char resolved[DATE_FORMAT_SIZE];
    bool changed = false;
    if (int err = resolveDateFormat(format, formatLength, resolved, &changed))
        return err;
    if (changed)
        sendFieldsConfig();
    if (!haveDays)
        days = currentDays();
    int err = formatDateString(days, resolved, r.text, r.text + r.room);
    if (err == 9001)
        return err;
    r.length = int(std::strlen(r.text));
    return 0;
}

int timeText(Result& r) {
    double days = currentDays();
    double fraction = days - std::floor(days);
    // A little more than the clock's resolution keeps 10:00:00 from showing as 09:59:59.
    int seconds = std::clamp(int(fraction * 86400.0 + 1e-4), 0, 86399);
    char text[16];
    int n = formatString(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return r.put(text, n);
}

int loginName(Result& r, const Arguments& a) {
    int wsid = getAssignedWsid();
    if (a.count >= 1) {
        std::string name(a.text(0));
        if (name.size() >= MAX_LOGIN_NAME)
            return 4;
        if (wsid >= 0) {
            if (int err = writeWsidUserRecord(wsid, name.c_str()))
                return err;
        } else {
            setSessionLoginName(name.c_str());
        }
        return r.put(name);
    }
    if (wsid >= 0) {
        QdServerUserRecord record;
        if (readWsidUserRecord(wsid, &record) == 0) {
            const char* text = reinterpret_cast<const char*>(&record);
            return r.put(text, int64_t(strnlen(text, sizeof record)));
        }
    }
    return r.put(getSessionLoginName());
}

int systemErrorTextOf(Result& r, const Arguments& a) {
    char text[LOG_LAST_MESSAGE_SIZE + 600];
    text[0] = 0;
    if (a.count >= 1) {
        systemErrorText(roundToInt(a.number(0)), text, sizeof text);
    } else {
        SystemError e = getLastSystemError();
        switch (e.kind) {
        case SYSERR_KIND_OS:
            systemErrorText(e.code, text, sizeof text);
            break;
        case SYSERR_KIND_CLIENT:
            std::strcpy(text, "CLIENT SYSTEM ERROR");
            break;
        case SYSERR_KIND_CURL:
            formatString(text, sizeof text, "%s", curl_easy_strerror(CURLcode(e.code)));
            break;
        default:
            getLastLogMessage(text, int(sizeof text));
            break;
        }
    }
    // The text is cut to the space that is left rather than failing.
    return r.put(text, std::min<int64_t>(int64_t(std::strlen(text)), r.free()));
}

int errorText(Result& r, const Arguments& a) {
    int code = a.count >= 1 ? roundToInt(a.number(0)) : (t.curpcb ? t.curpcb->lastError : 0);
    char text[512];
    int n = getErrorText(code, text, int(sizeof text));
    return r.put(text, n);
}

// ---------------------------------------------------------------------------
// Family 32: one text

// The optional pad character: 0 blank/given, 1 empty (text unchanged), 410.
int padCharacter(const Arguments& a, int index, char& pad, bool& unchanged) {
    pad = ' ';
    unchanged = false;
    if (a.count <= index)
        return 0;
    std::string_view c = a.text(index);
    if (c.size() > 1)
        return 410;
    if (c.empty())
        unchanged = true;
    else
        pad = c[0];
    return 0;
}

int trimText(Result& r, const Arguments& a, bool leading, bool trailing) {
    std::string_view s = a.text(0);
    char pad;
    bool unchanged;
    if (int err = padCharacter(a, 1, pad, unchanged))
        return err;
    if (!unchanged) {
        while (leading && !s.empty() && s.front() == pad)
            s.remove_prefix(1);
        while (trailing && !s.empty() && s.back() == pad)
            s.remove_suffix(1);
    }
    return r.put(s);
}

int hexToBytes(Result& r, const Arguments& a) {
    std::string_view s = a.text(0);
    bstring* in = newCountedString(s.data(), int32_t(s.size()));
    if (!in)
        return 9000;
    bstring* out = nullptr;
    int err = decodeHexString(in, &out);
    std::free(in);
    if (err)
        return err;
    err = r.put(out->text(), out->length);
    std::free(out);
    return err;
}

int bytesToHex(Result& r, const Arguments& a) {
    static const char digits[] = "0123456789ABCDEF";
    std::string_view s = a.text(0);
    if (int64_t(s.size()) * 2 > r.free())
        return 9001;
    for (unsigned char c : s) {
        r.text[r.length++] = digits[c >> 4];
        r.text[r.length++] = digits[c & 15];
    }
    return 0;
}

int changeCase(Result& r, const Arguments& a, const unsigned char* table) {
    std::string_view s = a.text(0);
    if (int64_t(s.size()) > r.free())
        return 9001;
    for (unsigned char c : s)
        r.text[r.length++] = char(table[c]);
    return 0;
}

int statusMessage(const Arguments& a) {
    std::string text(a.text(0).substr(0, MSG_STATUS_WIDTH));
    if (g_runHooks.statusLine)
        g_runHooks.statusLine(1, text.c_str());
    return 0;
}

bool isNumber(std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// The value of a text of digits; more than an int holds is the largest int.
int numberOf(std::string_view digits) {
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc::result_out_of_range ? INT32_MAX : value;
}

// A number from the client as an int: truncated, NaN as 0, clamped.
int truncatedInt(double x) {
    if (!(x == x))
        return 0;
    return int(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// ENV$("MONITORn" [, MAT values]): the size of client monitor n; the array
// receives x, y, width and height.
int monitorGeometry(Result& r, const Arguments& a, int monitor) {
    DictionaryEntry* target = nullptr;
    if (a.isArray(1)) {
        target = slotEntry(a.slot[1]);
        if (target->isString())
            return 418;
        if (target->dimensionCount() != 1)
            return 130;
    }
    double values[4] = {};
    if (int err = monitorInfoCall(monitor, values))
        return err;
    if (target) {
        if (int err = redimensionVector(target, 4))
            return err;
        std::memcpy(target->dataPointer, values, sizeof values);
    }
    char text[96];
    int n = formatString(text, sizeof text, "width=%i,height=%i for more use array", truncatedInt(values[2]),
                         truncatedInt(values[3]));
    return r.put(text, std::min<int64_t>(n, r.free()));
}

// ENV$ of a key of the STATUS tree: the value of the item, or with an array
// argument the lines collected under it (a scalar extra argument filters).
int statusTreeValue(Result& r, const Arguments& a, std::string_view name) {
    DictionaryEntry* lines = nullptr;
    DictionaryEntry* filter = nullptr;
    for (int i = 1; i < a.count && i < 3; ++i) {
        if (isImmediateSlot(a.slot[i]))
            return 418;
        DictionaryEntry* e = slotEntry(a.slot[i]);
        if (a.isArray(i) && i == 1)
            lines = e;
        else
            filter = e;
    }
    std::string key(name);
    int length = r.free();
    int err = g_runHooks.statusToArray ? g_runHooks.statusToArray(key.c_str(), r.text + r.length, &length, lines, filter)
                                       : 10005;
    if (err == 0 && !lines)
        r.length += length;
    return err;
}

// ENV$(name$ [, MAT lines$] [, filter$])
int environmentValue(Result& r, const Arguments& a) {
    std::string_view name = a.text(0);
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    if (name.size() > MAX_ENV_NAME)
        return 2;
    // A second argument that is an array receives lines; a scalar one is a
    // filter; only one filter and the array only in second place.
    if (a.count >= 3 && (a.isArray(2) || !a.isArray(1)))
        return 418;

    for (const char* tree : {"STATUS", "CLIENT_PLATFORM", "SERVER_PLATFORM"}) {
        size_t n = std::strlen(tree);
        if (startsWithNoCase(name, tree) && (name.size() == n || name[n] == '.'))
            return statusTreeValue(r, a, name);
    }
    if (startsWithNoCase(name, "MONITOR") && isNumber(name.substr(7)))
        return monitorGeometry(r, a, numberOf(name.substr(7)));

    int setting = clientSettingIndex(name);
    if (setting >= 0) {
        char text[32];
        switch (setting) {
        case ENV_LM_MODEL:
            return r.put(g_clientServerMode ? "CLIENT/SERVER" : "COMBINED");
        case ENV_MONITOR_COUNT:
            return r.put(text, formatString(text, sizeof text, "%i", int(monitorCountCall())));
        case ENV_GUIMODE: {
            const uint32_t* mode = configGuiModeWord();
            return r.put(mode && (*mode & GUI_MODE_ON) ? "ON" : "OFF");
        }
        case ENV_LAST_TRAY:
            return r.put(text, formatString(text, sizeof text, "%i", g_printerSelection.lastTray));
        case ENV_LAST_MEDIA:
            return r.put(text, formatString(text, sizeof text, "%i", g_printerSelection.lastMedia));
        default: {
            int32_t length = 0;
            int err = getEnvValueCall(setting, r.text + r.length, r.free(), &length);
            if (err)
                return unwindingAfterFailure() ? 0 : err;
            r.length += length;
            return 0;
        }
        }
    }
    if (startsWithNoCase(name, "OPEN#")) {
        static constexpr std::string_view items[] = {".FONT.LABELS", ".FONT.TEXT", ".FONT.BUTTONS"};
        for (int32_t item = 1; item <= 3; ++item) {
            std::string_view suffix = items[item - 1];
            if (name.size() <= 5 + suffix.size() || !equalsNoCase(name.substr(name.size() - suffix.size()), suffix))
                continue;
            std::string_view number = name.substr(5, name.size() - 5 - suffix.size());
            UFCB* channel = isNumber(number) ? findChannel(numberOf(number)) : nullptr;
            if (!channel || channel->uftype != FILETYPE_WINDOW_DISPLAY)
                break;  // not an open window: an ordinary name
            int32_t length = 0;
            if (int err = getEnvOpenCall(channel->ufnbr, item, r.text + r.length, r.free(), &length))
                return err == ERR_CONNECTION_LOST && unwindingAfterFailure() ? 0 : err;
            r.length += length;
            return 0;
        }
    }

    std::string value;
    if (findProgramEnvironment(name.data(), int(name.size()), value))
        return r.put(value);
    std::string key(name);
    if (const char* process = key.empty() ? nullptr : std::getenv(key.c_str()))
        return r.put(process);
    return 0;
}

// ---------------------------------------------------------------------------
// Family 48/64

int numberText(Result& r, const Arguments& a) {
    double x = a.number(0);
    // A whole number of at most ten digits (counters, keys) is its digits
    // and sign, what the free form below gives it once trimmed. (Below 1e10
    // the conversion to a 64-bit integer is exact for whole numbers.)
    if (std::fabs(x) < 1e10 && double(int64_t(x)) == x && g_numberSettings.rd >= 0) {
        // Two digits at a time from a table of the pairs 00 to 99.
        static constexpr auto PAIRS = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[size_t(2 * i)] = char('0' + i / 10);
                pairs[size_t(2 * i + 1)] = char('0' + i % 10);
            }
            return pairs;
        }();
        auto v = uint64_t(std::fabs(x));
        int count = 1;
        for (uint64_t power = 10; count < 10 && v >= power; power *= 10)
            ++count;
        count += x < 0;
        if (count > r.free())
            return 9001;
        // Written in place, from the last digit back.
        char* at = r.text + r.length + count;
        r.length += count;
        auto pairs = [&](auto n) {
            for (; n >= 100; n /= 100) {
                at -= 2;
                std::memcpy(at, &PAIRS[size_t(2 * (n % 100))], 2);
            }
            if (n >= 10) {
                at -= 2;
                std::memcpy(at, &PAIRS[size_t(2 * n)], 2);
            } else {
                *--at = char('0' + n);
            }
        };
        if (v <= UINT32_MAX)
            pairs(uint32_t(v));  // the cheaper division
        else
            pairs(v);
        if (x < 0)
            *--at = '-';
        return 0;
    }
    constexpr int WIDTH = 30;
    char field[WIDTH + 1];
    int n = formatNumber(FORM_GF, field, 0, WIDTH, nullptr, BYTE_ORDER_NATIVE, x);
    if (n <= 0)
        return 2;
    std::string_view s(field, size_t(std::min(n, WIDTH)));
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    char decimal = g_numberSettings.decimalChar;
    if (s.find(decimal) != std::string_view::npos && s.find_first_of("Ee") == std::string_view::npos) {
        while (!s.empty() && s.back() == '0')
            s.remove_suffix(1);
        if (!s.empty() && s.back() == decimal)
            s.remove_suffix(1);
    }
    return r.put(s);
}

int characterOf(Result& r, const Arguments& a) {
    double x = std::trunc(a.number(0));
    if (!std::isfinite(x))
        return 410;
    auto code = uint8_t(int64_t(std::fmod(x, 256.0)) & 0xFF);
    if (t.curpcb && t.curpcb->optionCollate == 1)
        code = g_alternateCollation[code];  // the table is its own inverse
    return r.putByte(code);
}

// The text of a channel's data file: its resolved name when it has one, else
// its QD name.
std::string_view channelFileName(const UFCB* channel) {
    const DataFile* file = channel->dataFile;
    if (!file)
        return {};
    if (file->displayName && *file->displayName)
        return file->displayName;
    return {file->name, strnlen(file->name, sizeof file->name)};
}

// FILE$(ch, item$): HTTP texts and the last key of a channel.
int channelItem(Result& r, UFCB* channel, std::string_view item) {
    auto is = [&](std::string_view word) { return startsWithNoCase(item, word); };
    const DataFile* file = channel->dataFile;
    int httpKind = file ? file->httpKind : 0;
    if (is("HTTPINFO")) {
        std::string text;
        if (httpKind != HTTP_KIND_CLIENT || !g_httpChannelHooks.clientText || g_httpChannelHooks.clientText(channel, text))
            return 744;  // not an HTTP client
        return r.put(text);
    }
    if (is("LAST_KEY")) {
        const DataFile* keys = channel->keyFile ? channel->keyFile : file;
        if (!keys || !keys->keyParts || !channel->ufbuffer)
            return 0;
        uint8_t key[MAX_KEY_WIDTH + 16];
        int n = buildKeyFromRecord(channel->ufbuffer + 4, keys, key);
        if (n < 0)
            return -n;
        return r.put(reinterpret_cast<const char*>(key), std::min(n, MAX_KEY_WIDTH));
    }
    static constexpr std::string_view pageItems[] = {"PAGE-URL", "PAGE-AUTH", "PAGE-COOKIE", "PAGE-HEADER",
                                                     "PAGE-FLUSH"};
    for (int i = 0; i < int(std::size(pageItems)); ++i) {
        if (!is(pageItems[i]))
            continue;
        if (httpKind != HTTP_KIND_SERVER)
            return 742;  // not an HTTP server
        if (!g_httpChannelHooks.requestItem)
            return 746;  // no request pending
        std::string text;
        if (int err = g_httpChannelHooks.requestItem(channel, i, text))
            return err;
        return r.put(text);
    }
    return 415;
}

// FILE$, FILE$(ch), FILE$(ch, item$)
int fileText(Result& r, const Arguments& a) {
    if (a.count == 0)
        return r.put(g_lastIoErrorFile);
    int number = roundToInt(a.number(0));
    UFCB* channel = findChannel(number);
    if (a.count >= 2) {
        if (!channel)
            return 704;  // file is not open
        return channelItem(r, channel, a.text(1));
    }
    if (number == 0 && optionOn(25))
        return r.put("CON:");
    return channel ? r.put(channelFileName(channel)) : 0;
}

// ---------------------------------------------------------------------------
// Family 80: padding

// The count argument, raised by 0.000001 and truncated; 108 when too large.
int countArgument(double x, int64_t& n) {
    x += 0.000001;
    if (!(x == x) || x <= 0) {
        n = 0;
        return 0;
    }
    if (x > double(MAX_RESULT_LENGTH) + 1)
        return 108;
    n = int64_t(x);
    return n > MAX_RESULT_LENGTH ? 108 : 0;
}

int repeatText(Result& r, const Arguments& a) {
    std::string_view s = a.text(0);
    int64_t n;
    if (int err = countArgument(a.number(1), n))
        return err;
    if (s.empty() || n == 0)
        return 0;
    if (n * int64_t(s.size()) > MAX_RESULT_LENGTH)
        return 108;
    if (n * int64_t(s.size()) > r.free())
        return 9001;
    for (int64_t i = 0; i < n; ++i)
        r.put(s);
    return 0;
}

int padText(Result& r, const Arguments& a, bool left) {
    std::string_view s = a.text(0);
    int64_t n;
    if (int err = countArgument(a.number(1), n))
        return err;
    char pad;
    bool unchanged;
    if (int err = padCharacter(a, 2, pad, unchanged))
        return err;
    int64_t fill = unchanged ? 0 : std::max<int64_t>(0, n - int64_t(s.size()));
    if (int64_t(s.size()) + fill > MAX_RESULT_LENGTH)
        return 108;
    if (left && fill)
        if (int err = r.fill(pad, fill))
            return err;
    if (int err = r.put(s))
        return err;
    return left ? 0 : r.fill(pad, fill);
}

// CFORM$(text$): a 0 byte and the FORM code compiled from the text.
int formText(Result& r, const Arguments& a) {
    std::string_view s = a.text(0);
    std::string code;
    if (int err = compiledFormText(s.data(), int(std::min<size_t>(s.size(), INT32_MAX)), code))
        return err;
    return r.put(code);
}

// ---------------------------------------------------------------------------
// Family 96: several texts

// SREP$(s$, [start,] old$, new$)
int replaceText(Result& r, const Arguments& a) {
    bool withStart = a.count == 4;
    std::string_view s = a.text(0);
    std::string_view from = a.text(withStart ? 2 : 1), to = a.text(withStart ? 3 : 2);
    int64_t start = withStart ? std::max(roundToInt(std::trunc(a.number(1))), 1) - 1 : 0;
    start = std::min<int64_t>(start, int64_t(s.size()));
    if (int err = r.put(s.substr(0, size_t(start))))
        return err;
    int64_t at = start;
    if (!from.empty()) {
        for (;;) {
            int64_t hit = findBytes(s.data(), int64_t(s.size()), from.data(), int64_t(from.size()), at);
            if (hit < 0)
                break;
            if (int err = r.put(s.data() + at, hit - at))
                return err;
            if (int err = r.put(to))
                return err;
            at = hit + int64_t(from.size());
        }
    }
    return r.put(s.data() + at, int64_t(s.size()) - at);
}

int translateText(Result& r, const Arguments& a) {
    std::string_view s = a.text(0), table = a.text(1);
    int64_t start = a.count >= 3 ? std::max(roundToInt(std::trunc(a.number(2))), 1) - 1 : 0;
    start = std::min<int64_t>(start, int64_t(s.size()));
    if (int err = r.put(s.substr(0, size_t(start))))
        return err;
    s.remove_prefix(size_t(start));
    bool toUtf8 = equalsNoCase(table, "STR2UTF");
    bool fromUtf8 = equalsNoCase(table, "UTF2STR");
    if (toUtf8) {
        int64_t wide = std::count_if(s.begin(), s.end(), [](char c) { return uint8_t(c) >= 128; });
        if (start + int64_t(s.size()) + wide > MAX_RESULT_LENGTH)
            return 108;
        if (int64_t(s.size()) + wide > r.free())
            return 9001;
        for (unsigned char c : s) {
            if (c < 128) {
                r.text[r.length++] = char(c);
            } else {
                r.text[r.length++] = char(0xC0 | (c >> 6));
                r.text[r.length++] = char(0x80 | (c & 0x3F));
            }
        }
        return 0;
    }
    if (fromUtf8) {
        if (int64_t(s.size()) > r.free())
            return 9001;
        for (size_t i = 0; i < s.size(); ++i) {
            auto c = uint8_t(s[i]);
            if (c < 128) {
                r.text[r.length++] = char(c);
                continue;
            }
            bool lead = c >= 0xC0 && c <= 0xC3;
            bool follows = i + 1 < s.size() && (uint8_t(s[i + 1]) & 0xC0) == 0x80;
            if (!lead || !follows) {
                g_stubSession.inputState.CNT = int32_t(start + int64_t(i) + 1);
                return 438;
            }
            r.text[r.length++] = char(((c & 0x03) << 6) | (uint8_t(s[++i]) & 0x3F));
        }
        return 0;
    }
    if (int64_t(s.size()) > r.free())
        return 9001;
    for (unsigned char c : s)
        r.text[r.length++] = c < table.size() ? table[c] : char(c);
    return 0;
}

int extremeText(Result& r, const Arguments& a, bool largest) {
    if (a.count == 0)
        return 301;
    std::string_view best = a.text(0);
    for (int i = 1; i < a.count; ++i) {
        std::string_view s = a.text(i);
        int c = compareTexts(s.data(), int(s.size()), best.data(), int(best.size()));
        if (largest ? c > 0 : c < 0)
            best = s;
    }
    return r.put(best);
}

// CNVRT$(fields$, x): the number in the first field of "FORM " and fields$.
int convertNumberText(Result& r, const Arguments& a) {
    std::string_view s = a.text(0);
    std::string text;
    if (int err = convertByForm(s.data(), int(std::min<size_t>(s.size(), INT32_MAX)), a.number(1), text))
        return err;
    return r.put(text);
}

// ---------------------------------------------------------------------------
// Family 112

int osFileName(Result& r, const Arguments& a) {
    std::string name(a.text(0));
    if (name.size() >= 512)
        return 4129;
    char expanded[1024], path[1024];
    if (expandFileName(name.c_str(), expanded, sizeof expanded) < 0)
        return getLmError();
    if (qdNameToOsPath(expanded, path, sizeof path) < 0)
        return getLmError();
    // A drive mapped to a relative folder still gives an absolute path.
    if (path[0] && path[0] != '/' && !isStdOutName(path)) {
        char full[1024];
        if (int e = findFullPath(full, sizeof full, path))
            return e;
        return r.put(full, int64_t(std::strlen(full)));
    }
    return r.put(path, int64_t(std::strlen(path)));
}

int lmFileName(Result& r, const Arguments& a) {
    std::string path(a.text(0));
    char name[1024];
    if (osPathToQdName(path.c_str(), name, sizeof name) < 0)
        return getLmError();
    return r.put(name, int64_t(std::strlen(name)));
}

// ENCRYPT$/DECRYPT$(data$ [, key$ [, cipher$ [, iv$]]])
int cipherText(Result& r, const Arguments& a, bool decrypting) {
    std::string_view data = a.text(0);
    std::string_view key = a.count >= 2 ? a.text(1) : std::string_view(s_defaultKey);
    if (a.count < 2 && key.empty())
        return 2026;
    std::string_view name = a.count >= 3 ? a.text(2) : std::string_view(DEFAULT_CIPHER);
    std::string_view iv = a.count >= 4 ? a.text(3) : std::string_view();

    bstring* nameText = newCountedString(name.data(), int32_t(name.size()));
    const Encryptor* cipher = nameText ? findCipher(nameText) : nullptr;
    std::free(nameText);
    if (!cipher)
        return 2022;
    if (decrypting && cipher->kind() != Encryptor::CIPHER)
        return 2024;
    bool digest = cipher->kind() == Encryptor::DIGEST;
    bstring* in = newCountedString(data.data(), int32_t(data.size()));
    bstring* k = digest ? nullptr : newCountedString(key.data(), int32_t(key.size()));
    bstring* v = iv.empty() ? nullptr : newCountedString(iv.data(), int32_t(iv.size()));
    bstring* out = nullptr;
    int err = !in || (!digest && !k) ? 9000
              : decrypting          ? cipher->decrypt(in, k, v, &out)
                                    : cipher->encrypt(in, k, v, &out);
    std::free(in);
    std::free(k);
    std::free(v);
    if (!err && out)
        err = r.put(out->text(), out->length);
    std::free(out);
    return err;
}

// GET$(object$, property$) and SET$(object$, value$): a property of a
// component the client hosts.
int componentProperty(Result& r, const Arguments& a, bool get) {
    if (a.count < 2)
        return 9301;
    ProgramValue object = programValueOfSlot(a.slot[0]), second = programValueOfSlot(a.slot[1]);
    int32_t length = 0;
    if (int err = vexPropertyCall(&object, &second, get, r.text + r.length, r.free(), &length))
        return err;
    r.length += length;
    return 0;
}

// INVOKE$(a$, b$, c): a method of a component; the third argument (a value
// or an array) takes the value the client returns.
int componentInvoke(Result& r, const Arguments& a) {
    if (a.count < 3)
        return 9301;
    ProgramValue first = programValueOfSlot(a.slot[0]), second = programValueOfSlot(a.slot[1]);
    OperandList third(a.slot + 2, 1);
    int32_t length = 0;
    int err = vexInvokeCall(&first, &second, third.operands()[0].value, r.text + r.length, r.free(), &length);
    if (err == ERR_CONNECTION_LOST)
        return err;
    if (int stored = third.writeBack())
        return stored;
    if (err)
        return err;
    r.length += length;
    return 0;
}

// The date format of SQL_DATE$ and LM_DATE$: the second argument resolved as
// for DATE.
int dateFormatArgument(const Arguments& a, char* format) {
    std::string_view f = a.text(1);
    bool changed = false;
    if (int err = resolveDateFormat(a.count >= 2 ? f.data() : nullptr, int(f.size()), format, &changed))
        return err;
    if (changed)
        sendFieldsConfig();
    return 0;
}

// SQL_DATE$(date$ [, format$]): the timestamp value of a date text.
int sqlDate(Result& r, const Arguments& a) {
    char format[DATE_FORMAT_SIZE];
    if (int err = dateFormatArgument(a, format))
        return err;
    double days = 0;
    if (int err = dateTextToDays(a.text(0), format, &days))
        return err;
    char value[TIMESTAMP_VALUE_LENGTH];
    makeTimestampValue(days, value);
    return r.put(value, TIMESTAMP_VALUE_LENGTH);
}

// HELP$(topic$ [, n]): the topic in the console window through the help
// viewer, from section n; the result is what the user typed or pressed last.
int helpText(Result& r, const Arguments& a) {
    if (r.room < 40) return 9001;
    std::string topic(a.text(0));
    int section = a.count > 1 ? std::max(0, int(a.number(1) + 0.5)) : 0;
    std::string lastInput;
    UFCB* console = g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
    if (!g_runHooks.showHelp) return 302;
    if (int e = g_runHooks.showHelp(console, topic.c_str(), section, lastInput)) return e;
    return r.put(lastInput);
}

// LM_DATE$(value$ [, format$]): a timestamp value as a date text.
int lmDate(Result& r, const Arguments& a) {
    char format[DATE_FORMAT_SIZE];
    if (int err = dateFormatArgument(a, format))
        return err;
    std::string_view value = a.text(0);
    double days = 0;
    if (int err = readTimestampValue(value.data(), int(value.size()), &days))
        return err;
    if (int err = formatDateString(days, format, r.text + r.length, r.text + r.room))
        return err;
    r.length += int(std::strlen(r.text + r.length));
    return 0;
}

// ---------------------------------------------------------------------------
// The dispatcher

int compute(int fn, const Arguments& a, Result& r) {
    switch (fn) {
    case SF_KSTAT: return keyStatus(r, a);
    case SF_WSID: return workstationText(r, g_process.wsidSession);
    case SF_VARIABLE: return variableName(r);
    case SF_PROGRAM:
        return t.curpcb ? r.put(t.curpcb->progname, int64_t(strnlen(t.curpcb->progname, PROGNAME_SIZE))) : 0;
    case SF_SESSION: return workstationText(r, true);
    case SF_QDVERSION: {
        char text[32];
        const char* tag = LM_VERSION_TAG;
        return r.put(text, formatString(text, sizeof text, "%c.%s", tag[0], tag + 1));
    }
    case SF_QDPLATFORM: return r.put(LM_PLATFORM_WORD);
    case SF_BELL: return r.putByte(7);
    case SF_NEWPAGE: return r.putByte(12);
    case SF_PIC:
        if (a.count >= 1) {
            std::string_view c = a.text(0);
            if (c.size() != 1)
                return 410;
            g_numberSettings.picCurrency = c[0];
        }
        return r.putByte(uint8_t(g_numberSettings.picCurrency));
    case SF_DATE: return dateText(r, a);
    case SF_TIME: return timeText(r);
    case SF_MENU: {
        int item = a.count >= 1 ? roundToInt(a.number(0)) - 1 : -2;
        r.length = std::clamp(menuGetDataCall(item, r.text, r.room), 0, r.room);
        return 0;
    }
    case SF_LOGIN_NAME: return loginName(r, a);
    case SF_SYSERR: return systemErrorTextOf(r, a);
    case SF_LMERR: return errorText(r, a);
    case SF_LTRM: return trimText(r, a, true, false);
    case SF_RTRM: return trimText(r, a, false, true);
    case SF_TRIM: return trimText(r, a, true, true);
    case SF_HEX: return hexToBytes(r, a);
    case SF_UNHEX: return bytesToHex(r, a);
    case SF_UPRC: return changeCase(r, a, kCase.upper);
    case SF_LWRC: return changeCase(r, a, kCase.lower);
    case SF_MSG: return statusMessage(a);
    case SF_ENV: return environmentValue(r, a);
    case SF_STR: return numberText(r, a);
    case SF_FILE: return fileText(r, a);
    case SF_CHR: return characterOf(r, a);
    case SF_RPT: return repeatText(r, a);
    case SF_LPAD: return padText(r, a, true);
    case SF_RPAD: return padText(r, a, false);
    case SF_SREP: return replaceText(r, a);
    case SF_XLATE: return translateText(r, a);
    case SF_MIN: return extremeText(r, a, false);
    case SF_MAX: return extremeText(r, a, true);
    case SF_OS_FILENAME: return osFileName(r, a);
    case SF_LM_FILENAME: return lmFileName(r, a);
    case SF_CFORM: return formText(r, a);
    case SF_CNVRT: return convertNumberText(r, a);
    case SF_ENCRYPT: return cipherText(r, a, false);
    case SF_DECRYPT: return cipherText(r, a, true);
    case SF_GET: return componentProperty(r, a, true);
    case SF_SET: return componentProperty(r, a, false);
    case SF_INVOKE: return componentInvoke(r, a);
    case SF_LM_DATE: return lmDate(r, a);
    case SF_SQL_DATE: return sqlDate(r, a);
    case SF_HELP: return helpText(r, a);
    default:
        // LINESTATUS$ has no computation.
        return 302;
    }
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& programEnvironmentTable() { return s_environment; }

int environmentText(const char* name, std::string& value) {
    constexpr int ROOM = 4096;
    std::vector<char> buffer(ROOM);
    Result r;
    r.text = buffer.data();
    r.room = ROOM;
    Arguments a;
    // The name as an argument needs an entry; a literal record on the heap.
    std::vector<unsigned char> record(size_t(ENTRY_BASE_SIZE) + std::strlen(name) + 8, 0);
    auto* e = reinterpret_cast<DictionaryEntry*>(record.data());
    e->flags = ENTRY_STRING;
    e->declaredLength = e->maxLength = int32_t(std::strlen(name));
    *e->inlineLength() = int32_t(std::strlen(name));
    std::memcpy(e->inlineText(), name, std::strlen(name));
    a.slot[0] = reinterpret_cast<uintptr_t>(e);
    a.count = 1;
    int err = environmentValue(r, a);
    value.assign(r.text, size_t(r.length));
    return err;
}

int64_t findBytes(const char* text, int64_t length, const char* needle, int64_t needleLength, int64_t from) {
    if (from < 0)
        from = 0;
    if (needleLength <= 0 || from > length - needleLength)
        return -1;
    // memmem is linear in the worst case (two-way matching).
    const void* hit = memmem(text + from, size_t(length - from), needle, size_t(needleLength));
    return hit ? static_cast<const char*>(hit) - text : -1;
}

int callStringFunction(int functionNumber, uint8_t countByte) {
    Arguments a;
    a.count = countByte & ITEM_CODE_MASK;
    if (a.count > rpnDepth())
        return 9301;
    for (int i = a.count - 1; i >= 0; --i)
        popSlot(a.slot[i]);
    uint8_t* savedTop = g_stacks.workNext;
    DictionaryEntry* temp = nullptr;
    Result r;
    r.text = beginStringResult(temp, r.room);
    if (!r.text)
        return 9001;
    int err = compute(functionNumber, a, r);
    if (err == 0)
        err = finishStringResult(temp, r.length);
    if (err) {
        g_stacks.workNext = savedTop;
        return err < 0 ? -err : err;
    }
    return 0;
}

// The built-ins whose computation reads its arguments, the number and
// collation settings and writes the result alone.
bool stringFunctionChangesNothing(int functionNumber) {
    switch (functionNumber) {
    case SF_STR: case SF_CHR: case SF_LTRM: case SF_RTRM: case SF_TRIM: case SF_UPRC: case SF_LWRC:
    case SF_RPT: case SF_LPAD: case SF_RPAD:
        return true;
    default:
        return false;
    }
}

void bindStringFunctions() {
    g_runHooks.callStringFunction = callStringFunction;
    g_runHooks.stringFunctionChangesNothing = stringFunctionChangesNothing;
}

bool findProgramEnvironment(const char* name, int nameLength, std::string& value) {
    std::string_view key(name, size_t(std::max(nameLength, 0)));
    for (const auto& [n, v] : s_environment)
        if (equalsNoCase(n, key)) {
            value = v;
            return true;
        }
    return false;
}

int setEnvVariable(const char* name, int nameLength, const char* value, int valueLength) {
    std::string_view key(name, size_t(std::max(nameLength, 0)));
    std::string text(value, size_t(std::max(valueLength, 0)));
    int setting = clientSettingIndex(key);
    if (setting == ENV_CLIPBOARD) {
        setEnvValueAsync(CLIPBOARD_ITEM, text.c_str());
        return 0;
    }
    if (setting >= 0)
        return 902;
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_';
        }))
        return 904;
    std::string upper = upperCase(key);
    auto it = std::find_if(s_environment.begin(), s_environment.end(),
                           [&](const auto& entry) { return entry.first == upper; });
    if (it != s_environment.end()) {
        it->second = text;
    } else {
        if (s_environment.size() == s_environment.capacity())
            s_environment.reserve(s_environment.size() + 100);
        s_environment.emplace_back(std::move(upper), text);
    }
    if (equalsNoCase(key, "ICON"))
        return setIconCall(text.c_str());
    return 0;
}

void setDefaultEncryptionKey(const char* key, int length) { s_defaultKey.assign(key, size_t(std::max(length, 0))); }

#ifdef LM_TEST_HOOKS
void resetStringFunctionsForTest() {
    s_environment.clear();
    s_defaultKey.clear();
}
#endif
