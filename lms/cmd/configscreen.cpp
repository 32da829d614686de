// The configuration statements that set how the client shows screens, fields
// and attributes. Each handler reads its arguments from the upper-cased
// working copy (words, numbers, bracketed names) or the original text (names,
// attribute texts, messages), and sends the FieldsConfig again after changing
// one of its members.
#include "attrlist.h"
#include "config.h"

#include "common.h"
#include "reconnect.h"
#include "remote.h"
#include "stubs.h"
#include "utils.h"
#include "version.h"

#include <cstring>

bool g_escSpace = false;
std::string g_filterDelimiters;
bool g_filterDelimitersSet = false;
int g_minFontHeight = 0, g_minFontWidth = 0;
bool g_statusLineMessageShown = false;

namespace {

constexpr int SCREEN_ACTION_CURSOR = 128;
constexpr int SCREEN_ACTION_FONT = 144;
constexpr int SCREEN_ACTION_LINEDRAW = 160;
constexpr int SCREEN_ACTION_CONSOLE = 1792;
constexpr int SCREEN_ACTION_APPLICATION_NAME = 4096;
constexpr int SCREEN_ACTION_MIN_FONTSIZE = 4352;
constexpr int FONT_NAME_FLAG = 0x80000;
constexpr int ATTRIBUTE_MODE_A = 89, ATTRIBUTE_MODE_B = 78;
constexpr int STATUS_PART_VERSION = 7;

FieldsConfig& fc() { return configFieldsConfig(); }

// A screen action without a window, at 0, 0. The client's result.
int screenAction(int action, const char* text, int value1 = 0, int value2 = 0) {
    WindowChannel* none = nullptr;
    return screenCall(none, action, ScreenPosition{0, 0}, value1, value2, text, text ? int32_t(std::strlen(text)) : 0,
                      0, nullptr);
}

// Picks the value of the first word the text begins with; -1 when none.
struct WordValue {
    const char* word;
    int value;
};
template <size_t N>
int pickWord(const char* text, const WordValue (&choices)[N], size_t* length = nullptr) {
    for (const WordValue& choice : choices)
        if (configWord(text, choice.word)) {
            if (length) *length = std::strlen(choice.word);
            return choice.value;
        }
    return -1;
}

// Sets a FieldsConfig value or switch from a word list and sends the record.
template <size_t N>
int setFromWord(const ConfigArgs& args, const WordValue (&choices)[N], int32_t* value) {
    int v = pickWord(args.upper, choices);
    if (v < 0) return CONFIG_BAD_LINE;
    *value = v;
    sendFieldsConfig();
    return 0;
}
template <size_t N>
int setFromWord(const ConfigArgs& args, const WordValue (&choices)[N], uint8_t* value) {
    int v = pickWord(args.upper, choices);
    if (v < 0) return CONFIG_BAD_LINE;
    *value = uint8_t(v);
    sendFieldsConfig();
    return 0;
}

// An attribute text through the parser of field descriptions.
int parseAttributeText(const std::string& spec, int mode, ScreenAttribute* attribute) {
    if (!g_configServices.parseAttributes) return CONFIG_BAD_LINE;
    return g_configServices.parseAttributes(spec.c_str(), mode, attribute) == 0 ? 0 : CONFIG_BAD_LINE;
}

}  // namespace

// 3D_FIELDS OFF | ON | UNDR_OFF | UNDR_ON
int config3dFields(const ConfigArgs& args) {
    static const WordValue words[] = {{"OFF", 0}, {"ON", 1}, {"UNDR_OFF", 2}, {"UNDR_ON", 3}};
    int v = pickWord(args.upper, words);
    if (v < 0) return CONFIG_BAD_LINE;
    fc().values[FCV_3D_FIELDS] = v == 0 ? 0 : 1;
    if (v >= 2) fc().values[FCV_3D_UNDERLINE] = v == 3 ? 1 : 0;
    sendFieldsConfig();
    return 0;
}

// APPLICATION_NAME text
int configApplicationName(const ConfigArgs& args) {
    if (setApplicationName(args.original) != 0) return CONFIG_BAD_LINE;
    screenAction(SCREEN_ACTION_APPLICATION_NAME, getApplicationName());
    return 0;
}

// ATTRIBUTE { CLEAR | ESC SPACE | ESC NOSPACE | [name]spec [FONT=font] } ...
int configAttribute(const ConfigArgs& args) {
    const char* p = skipSeparators(args.upper);
    while (*p) {
        if (configWord(p, "CLEAR")) {
            attributeClearAsync();
            clearAttributeLists();
            p += 5;
        } else if (configWord(p, "ESC")) {
            p = skipBlanks(p + 3);
            if (configWord(p, "SPACE"))
                g_escSpace = true, p += 5;
            else if (configWord(p, "NOSPACE"))
                g_escSpace = false, p += 7;
            else
                return CONFIG_BAD_LINE;
        } else if (*p == '[') {
            const char* close = std::strchr(p, ']');
            if (close == nullptr || close == p + 1) return CONFIG_BAD_LINE;
            std::string name(p + 1, close);
            const char* spec = close + 1;
            const char* end = spec;
            while (*end && ((unsigned char)*end > 44 || *end == '#')) ++end;
            std::string specText(configOriginalAt(args, spec), size_t(end - spec));
            ScreenAttribute a, b;
            if (parseAttributeText(specText, ATTRIBUTE_MODE_A, &a) != 0 ||
                parseAttributeText(specText, ATTRIBUTE_MODE_B, &b) != 0)
                return CONFIG_BAD_LINE;
            p = skipSeparators(end);
            std::string font;
            bool hasFont = configWord(p, "FONT=");
            if (hasFont) {
                const char* f = p + 5;
                const char* fe = std::strchr(f, '[');
                if (fe == nullptr) fe = f + std::strlen(f);
                font.assign(f, fe);
                trimTrailingBlanks(font.data());
                font.resize(std::strlen(font.c_str()));
                a.flags |= FONT_NAME_FLAG;
                b.flags |= FONT_NAME_FLAG;
                p = fe;
            }
            // a is the colour form (mode 89), b the monochrome one (mode 78); the
            // client takes the monochrome attribute first, then the colour one.
            if (configAttributeCall(name.c_str(), &b, &a, hasFont ? font.c_str() : nullptr) != 0)
                return CONFIG_BAD_LINE;
            AttributeList* list = findOrAddAttributeList(name.c_str());
            if (!list) return CONFIG_BAD_LINE;  // no memory
            list->colour = a;
            list->noColour = b;
            continue;
        } else {
            return CONFIG_BAD_LINE;
        }
        p = skipSeparators(p);
    }
    return 0;
}

// CLIENT_SERVER { RECONNECT_AFTER=n | RECONNECT_TIME=n } ...
int configClientServer(const ConfigArgs& args) {
    const char* p = skipSeparators(args.upper);
    int rc = 0;
    while (*p && rc == 0) {
        int* target = nullptr;
        if (configWord(p, "RECONNECT_AFTER="))
            target = &g_reconnectAfterSeconds, p += 16;
        else if (configWord(p, "RECONNECT_TIME="))
            target = &g_reconnectTimeSeconds, p += 15;
        int value = 0;
        if (target == nullptr || !configNumber(p, &value))
            rc = CONFIG_BAD_LINE;
        else
            *target = value;
        p = skipSeparators(p);
    }
    if (g_reconnectTimeSeconds > 0)
        sendRemoteMessage(SET_RECONNECT_TIMEOUTS_ASYNC,
                          {remoteInt(g_reconnectAfterSeconds), remoteInt(g_reconnectTimeSeconds)});
    return rc;
}

// COLOR { [name]#RRGGBB } ...
int configColor(const ConfigArgs& args) {
    const char* p = skipSeparators(args.upper);
    int rc = 0;
    while (*p) {
        const char* close = *p == '[' ? std::strchr(p, ']') : nullptr;
        if (close == nullptr || close == p + 1 || close[1] != '#') {
            rc = CONFIG_BAD_LINE;
            break;
        }
        std::string name(p + 1, close);
        int value = 0;
        const char* digits = close + 2;
        if (parseHex(6, digits, &value) != 6 || ((unsigned char)digits[6] > 32 && digits[6] != ',')) {
            rc = CONFIG_BAD_LINE;
            break;
        }
        configColorAsync(name.c_str(), value);
        ColorList* list = findOrAddColorList(name.c_str());
        if (list) list->value = value;
        if (!list) {
            rc = CONFIG_BAD_LINE;  // no memory
            break;
        }
        p = skipSeparators(digits + 6);
    }
    sendFieldsConfig();
    return rc;
}

// CONSOLE OFF_WHEN_SHELLED [ALWAYS] | OFF | ON | DATA_ONLY
int configConsole(const ConfigArgs& args) {
    static const WordValue words[] = {{"OFF_WHEN_SHELLED", 4}, {"OFF", 2}, {"ON", 1}, {"DATA_ONLY", 3}};
    size_t length = 0;
    int v = pickWord(args.upper, words, &length);
    if (v < 0) return CONFIG_BAD_LINE;
    if (v == 4 && configWord(skipSeparators(args.upper + length), "ALWAYS")) v = 5;
    fc().values[FCV_CONSOLE] = v;
    sendFieldsConfig();
    screenAction(SCREEN_ACTION_CONSOLE, nullptr);
    return 0;
}

// CURSOR hhhh: high byte the top line, low byte the bottom line of the cursor.
int configCursor(const ConfigArgs& args) {
    int value = 0;
    if (parseHex(4, args.upper, &value) != 4) return CONFIG_BAD_LINE;
    int bottom = value & 0xFF;
    int top = (value >> 8) & 0xFF;
    if (bottom > 12) bottom = 13;
    if (bottom < 2) bottom = 1;
    if (top > bottom - 1) top = bottom - 1;
    fc().values[FCV_CURSOR] = (top << 8) | bottom;
    sendFieldsConfig();
    screenAction(SCREEN_ACTION_CURSOR, nullptr);
    return 0;
}

// DATAHILITE OFF | ON | WIN_ON | WIN_OFF | attribute
int configDataHilite(const ConfigArgs& args) {
    static const WordValue words[] = {{"OFF", DATAHILITE_OFF},
                                      {"ON", DATAHILITE_ON},
                                      {"WIN_ON", DATAHILITE_WIN_ON},
                                      {"WIN_OFF", DATAHILITE_ATTRIBUTE}};
    int v = pickWord(args.upper, words);
    if (v < 0) {
        ScreenAttribute attribute;
        if (parseAttributeText(args.original, 0, &attribute) != 0) return CONFIG_BAD_LINE;
        fc().attributes[FCA_DATAHILITE] = attribute;
        v = DATAHILITE_ATTRIBUTE;
    }
    fc().switches[FCS_DATAHILITE] = uint8_t(v);
    sendFieldsConfig();
    return 0;
}

// DATE ALWAYS | NEVER | INVALID
int configDate(const ConfigArgs& args) {
    static const WordValue words[] = {{"ALWAYS", 1}, {"NEVER", 2}, {"INVALID", 0}};
    return setFromWord(args, words, &fc().switches[FCS_DATE]);
}

// DECIMAL ASSUMED | REQUIRED
int configDecimal(const ConfigArgs& args) {
    static const WordValue words[] = {{"ASSUMED", DECIMAL_MODE_ASSUMED}, {"REQUIRED", DECIMAL_MODE_REQUIRED}};
    return setFromWord(args, words, &fc().values[FCV_DECIMAL]);
}

// FIELDBREAK { MIN_SPACES n | UNDERSCORE ON|OFF } ...
int configFieldBreak(const ConfigArgs& args) {
    const char* p = skipSeparators(args.upper);
    int rc = 0;
    bool changed = false;
    while (*p && rc == 0) {
        int value = 0;
        if (configWord(p, "MIN_SPACES")) {
            p = skipSeparators(p + 10);
            if (!configNumber(p, &value)) {
                rc = CONFIG_BAD_LINE;
                break;
            }
            fc().switches[FCS_FIELDBREAK_SPACES] = uint8_t(value > 255 ? 255 : value);
        } else if (configWord(p, "UNDERSCORE")) {
            p = skipSeparators(p + 10);
            if (!parseOnOff(p, &value)) {
                rc = CONFIG_BAD_LINE;
                break;
            }
            fc().switches[FCS_FIELDBREAK_UNDERSCORE] = uint8_t(value);
            p += value ? 2 : 3;
        } else {
            rc = CONFIG_BAD_LINE;
            break;
        }
        changed = true;
        p = skipSeparators(p);
    }
    if (changed) sendFieldsConfig();
    return rc;
}

// FIELDHELP { BORDER=spec | N=spec | TIP_LENGTH=n } ...
int configFieldHelp(const ConfigArgs& args) {
    FieldsConfig next = fc();
    const char* p = skipSeparators(args.upper);
    while (*p) {
        if (configWord(p, "TIP_LENGTH=")) {
            p += 11;
            int value = 0;
            if (!configNumber(p, &value)) return CONFIG_BAD_LINE;
            sendRemoteMessage(SET_TIP_LENGTH_ASYNC, {remoteInt(value)});
        } else if (configWord(p, "N=")) {
            p += 2;
            const char* end = p;
            while ((unsigned char)*end > 44 || *end == '#') ++end;
            if (parseAttributeText(std::string(configOriginalAt(args, p), size_t(end - p)), 0,
                                   &next.attributes[FCA_FIELDHELP_TEXT]) != 0)
                return CONFIG_BAD_LINE;
            p = end;
        } else if (configWord(p, "BORDER=")) {
            p += 7;
            if (!g_configServices.parseWindowBorder || !g_configServices.parseAttributeFlags) return CONFIG_BAD_LINE;
            char border[9];
            bool shadow = false;
            int consumed = 0;
            const char* original = configOriginalAt(args, p);
            if (g_configServices.parseWindowBorder(original, border, &shadow, &consumed) != 0) return CONFIG_BAD_LINE;
            const char* end = p + consumed;
            while ((unsigned char)*end > 44 || *end == '#') ++end;
            ScreenAttribute attribute;
            std::string flags(configOriginalAt(args, p + consumed), size_t(end - (p + consumed)));
            if (g_configServices.parseAttributeFlags(flags.c_str(), &attribute) != 0) return CONFIG_BAD_LINE;
            next.attributes[FCA_FIELDHELP_BORDER] = attribute;
            std::memcpy(next.setC, border, 9);
            next.setC[FIELDHELP_BORDER_SHADOW] = shadow ? 1 : 0;
            p = end;
        } else {
            return CONFIG_BAD_LINE;
        }
        p = skipSeparators(p);
    }
    fc().attributes[FCA_FIELDHELP_TEXT] = next.attributes[FCA_FIELDHELP_TEXT];
    fc().attributes[FCA_FIELDHELP_BORDER] = next.attributes[FCA_FIELDHELP_BORDER];
    std::memcpy(fc().setC, next.setC, sizeof fc().setC);
    sendFieldsConfig();
    return 0;
}

// FILTER_DELIMITERS escape-text
int configFilterDelimiters(const ConfigArgs& args) {
    std::string bytes;
    if (parseEscapeText(args.original, &bytes, 256, false) != 0) return CONFIG_BAD_LINE;
    g_filterDelimiters = bytes;
    g_filterDelimitersSet = true;
    sendRemoteMessage(FILTER_DELIMITERS_ASYNC,
                      {bytes.empty() ? remoteNull() : remoteBlock(bytes.data(), int32_t(bytes.size()))});
    return 0;
}

// FONT text
int configFont(const ConfigArgs& args) {
    int result = screenAction(SCREEN_ACTION_FONT, args.upper);
    return result == 0 && g_connectionState == 0 ? 0 : CONFIG_BAD_LINE;
}

// FORCE VISIBILITY [ON | OFF]
int configForce(const ConfigArgs& args) {
    if (!configWord(args.upper, "VISIBILITY")) return CONFIG_BAD_LINE;
    const char* p = skipSeparators(args.upper + 10);
    int on = 1;
    if (*p && !parseOnOff(p, &on)) return CONFIG_BAD_LINE;
    fc().switches[FCS_FORCE_VISIBILITY] = uint8_t(on);
    sendFieldsConfig();
    return 0;
}

// GRAPHIC_LINEDRAW OFF | ON | RAISED | SUNKEN | THINRAISED | THIN | THINSUNK
int configGraphicLinedraw(const ConfigArgs& args) {
    static const WordValue words[] = {{"OFF", LINEDRAW_OFF},           {"ON", LINEDRAW_THINSUNK},
                                      {"RAISED", LINEDRAW_RAISED},     {"SUNKEN", LINEDRAW_SUNKEN},
                                      {"THINRAISED", LINEDRAW_THINRAISED}, {"THIN", LINEDRAW_THINSUNK}};
    int v = pickWord(args.upper, words);
    if (v < 0) return CONFIG_BAD_LINE;
    fc().values[FCV_LINEDRAW] = v;
    sendFieldsConfig();
    screenAction(SCREEN_ACTION_LINEDRAW, nullptr);
    return 0;
}

// GRID_CURSOR_MOVE DEFAULT | DOWN | RIGHT | NONE
int configGridCursorMove(const ConfigArgs& args) {
    static const WordValue words[] = {{"DEFAULT", 0}, {"DOWN", 1}, {"RIGHT", 2}, {"NONE", 3}};
    return setFromWord(args, words, &fc().switches[FCS_GRID_CURSOR_MOVE]);
}

// GUI ON | OFF | SUPPRESS [ON | OFF] | LMVB
int configGui(const ConfigArgs& args) {
    uint32_t* word_ = configGuiModeWord();
    if (word_ == nullptr) return CONFIG_BAD_LINE;
    uint32_t& mode = *word_;
    uint32_t before = mode;
    const char* p = args.upper;
    if (*p == 0 || configWord(p, "ON")) {
        if (!(mode & GUI_MODE_AVAILABLE)) return CONFIG_BAD_LINE;
        mode |= GUI_MODE_ON;
    } else if (configWord(p, "OFF")) {
        mode &= ~GUI_MODE_ON;
    } else if (configWord(p, "SUPPRESS")) {
        p = skipSeparators(p + 8);
        if (configWord(p, "OFF")) {
            if (!(mode & GUI_SUPPRESS_ALLOWED)) return CONFIG_BAD_LINE;
            mode &= ~GUI_SUPPRESS_LMVB;
        } else if (*p == 0 || configWord(p, "ON")) {
            mode |= GUI_SUPPRESS_LMVB;
        } else {
            return CONFIG_BAD_LINE;
        }
    } else if (configWord(p, "LMVB")) {
        if (!(mode & GUI_LMVB_AVAILABLE)) return CONFIG_BAD_LINE;
        mode |= GUI_LMVB_CONSOLE;
    } else {
        return CONFIG_BAD_LINE;
    }
    sendFieldsConfig();
    if (!args.startup && ((before ^ mode) & GUI_MODE_ON)) configApplyOpenDefault();
    return 0;
}

// INSERT { ON | OFF | MIN_LENGTH n | PERSISTENT | NON_PERSISTENT | SESSION_PERSISTENT } ...
int configInsert(const ConfigArgs& args) {
    static const WordValue persistence[] = {{"PERSISTENT", 0}, {"NON_PERSISTENT", 1}, {"SESSION_PERSISTENT", 2}};
    const char* p = skipSeparators(args.upper);
    int rc = 0;
    bool changed = false;
    while (*p) {
        size_t length = 0;
        int v;
        if (configWord(p, "ON")) {
            fc().switches[FCS_INSERT] = INSERT_MODE_ON;
            p += 2;
        } else if (configWord(p, "OFF")) {
            fc().switches[FCS_INSERT] = INSERT_MODE_OFF;
            p += 3;
        } else if (configWord(p, "MIN_LENGTH")) {
            p = skipSeparators(p + 10);
            int n = 0;
            if (!configNumber(p, &n)) {
                rc = CONFIG_BAD_LINE;
                break;
            }
            fc().switches[FCS_INSERT] = INSERT_MODE_MIN_LENGTH;
            fc().values[FCV_INSERT_MIN_LENGTH] = n;
        } else if ((v = pickWord(p, persistence, &length)) >= 0) {
            fc().switches[FCS_INSERT_PERSISTENCE] = uint8_t(v);
            p += length;
        } else {
            rc = CONFIG_BAD_LINE;
            break;
        }
        changed = true;
        while ((unsigned char)*p > 32 && *p != ',') ++p;  // the rest of a longer word
        p = skipSeparators(p);
    }
    if (changed) {
        sendFieldsConfig();
        if (!args.startup && fc().switches[FCS_INSERT] != INSERT_MODE_MIN_LENGTH)
            sendRemoteMessage(SET_CURRENT_INSERT_MODE_ASYNC, {});
    }
    return rc;
}

// KEYBOARD remap-text
int configKeyboard(const ConfigArgs& args) {
    if (setKeyRemap(args.upper) != 0) return CONFIG_BAD_LINE;
    int32_t answer = 0;
    if (sendRemoteMessage(REMAPKEY_CALL, {remoteText(args.upper)}) == 0)
        waitForReply(REMAPKEY_RET, [&](const RemoteArgs& reply) { answer = reply.intValue(0); });
    if (answer != 0) assertionFailed("!passed");
    return 0;
}

// MIN_FONTSIZE hxw
int configMinFontSize(const ConfigArgs& args) {
    int height = 0, width = 0;
    const char* p = args.upper;
    int n = parseDecimal(p, &height);
    if (n == 0 || p[n] != 'X') return CONFIG_BAD_LINE;
    if (parseDecimal(p + n + 1, &width) == 0) return CONFIG_BAD_LINE;
    g_minFontHeight = height;
    g_minFontWidth = width;
    screenAction(SCREEN_ACTION_MIN_FONTSIZE, nullptr, height, width);
    return 0;
}

// PDF_READER text
int configPdfReader(const ConfigArgs& args) {
    sendRemoteMessage(DEFAULT_PDF_ASYNC, {remoteText(args.original)});
    return 0;
}

// PICTURE CACHE_ON | CACHE_OFF
int configPicture(const ConfigArgs& args) {
    static const WordValue words[] = {{"CACHE_ON", 1}, {"CACHE_OFF", 0}};
    int v = pickWord(args.upper, words);
    if (v < 0) return CONFIG_BAD_LINE;
    sendPictureCacheConfig(v == 1);
    return 0;
}

// SCREEN { OPENDFLT "text" | OPENDFLT rest | L=[spec] | L=hh | L=hhhh } ...
// with L one of B C H I N R S U.
int configScreen(const ConfigArgs& args) {
    static const char letters[] = "HBUISRNC";  // in FieldsConfig attribute order
    ScreenAttribute attributes[8];
    for (int i = 0; i < 8; ++i) attributes[i] = fc().attributes[i];
    bool given[8] = {};
    bool hasOpenDefault = false;
    std::string openDefault;
    const char* p = skipSeparators(args.upper);
    while (*p) {
        if (configWord(p, "OPENDFLT")) {
            p = skipBlanks(p + 8);
            const char* original = configOriginalAt(args, p);
            if (*p == '"') {
                const char* close = std::strchr(original + 1, '"');
                if (close == nullptr) return CONFIG_BAD_LINE;
                openDefault.assign(original + 1, close);
                p += close - original + 1;
            } else {
                openDefault = original;
                p += std::strlen(p);
            }
            hasOpenDefault = true;
        } else {
            const char* letter = *p ? std::strchr(letters, *p) : nullptr;
            if (letter == nullptr || p[1] == 0) return CONFIG_BAD_LINE;
            int index = int(letter - letters);
            const char* value = p + 2;
            ScreenAttribute attribute;
            if (*value == '[') {
                const char* end = value;
                while ((unsigned char)*end > 44 || *end == '#') ++end;
                if (parseAttributeText(std::string(configOriginalAt(args, value), size_t(end - value)), 0, &attribute) != 0)
                    return CONFIG_BAD_LINE;
                p = end;
            } else {
                auto endsAt = [](char c) { return (unsigned char)c <= 32 || c == ','; };
                int flags = 0, digits = 4;
                if (parseHex(4, value, &flags) != 4 || !endsAt(value[4])) {
                    digits = 2;
                    if (parseHex(2, value, &flags) != 2 || !endsAt(value[2])) return CONFIG_BAD_LINE;
                }
                attribute.flags = uint32_t(flags);
                p = value + digits;
            }
            attributes[index] = attribute;
            given[index] = true;
        }
        p = skipSeparators(p);
    }
    for (int i = 0; i < 8; ++i) fc().attributes[i] = attributes[i];
    const int n = FCA_SCREEN_N, c = FCA_SCREEN_C, s = FCA_SCREEN_S;
    if (given[n]) configSetConsoleAttribute(attributes[n]);
    if (hasOpenDefault) configSetOpenDefault(openDefault);
    if (!args.startup) {
        if (given[n] && g_configServices.setChannelZeroAttribute)
            g_configServices.setChannelZeroAttribute(attributes[n]);
        uint32_t* guiMode = configGuiModeWord();
        if (guiMode && (*guiMode & GUI_MODE_ON)) configSetConsoleAttribute(attributes[c]);
        if (given[s] && g_configServices.setStatusLineAttributes)
            g_configServices.setStatusLineAttributes(attributes[s]);
        if (hasOpenDefault) configApplyOpenDefault();
    }
    sendFieldsConfig();
    return 0;
}

// STATUSLINE ROWCOL ON | ROWCOL OFF | OFF [message] | ON
int configStatusLine(const ConfigArgs& args) {
    const char* p = args.upper;
    if (configWord(p, "ROWCOL")) {
        p = skipSeparators(p + 6);
        int on = 0;
        if (!parseOnOff(p, &on)) return 0;
        fc().values[FCV_STATUSLINE_ROWCOL] = on;
        if (!on && g_configServices.updateStatusLinePart)
            g_configServices.updateStatusLinePart(STATUS_PART_VERSION, getVersionText());
        sendFieldsConfig();
    } else if (configWord(p, "OFF")) {
        std::string message = skipBlanks(configOriginalAt(args, p + 3));
        size_t bang = message.find('!');
        if (bang != std::string::npos) message.resize(bang);
        g_statusLineMessageShown = true;
        if (g_configServices.setStatusLineMessage) g_configServices.setStatusLineMessage(message.c_str());
    } else if (configWord(p, "ON")) {
        g_statusLineMessageShown = false;
        if (g_configServices.showStatusLineParts) g_configServices.showStatusLineParts();
    }
    return 0;
}

// TYPEAHEAD OFF | anything else
int configTypeahead(const ConfigArgs& args) {
    fc().values[FCV_TYPEAHEAD_OFF] = configWord(args.upper, "OFF") ? 1 : 0;
    sendFieldsConfig();
    return 0;
}

// WINDOWS_THEMES ON | OFF
int configWindowsThemes(const ConfigArgs& args) {
    int on = 0;
    if (!parseOnOff(args.upper, &on)) return CONFIG_BAD_LINE;
    fc().switches[FCS_WINDOWS_THEMES] = uint8_t(on);
    sendFieldsConfig();
    return 0;
}
