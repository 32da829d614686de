#include "attrparse.h"
#include "statline.h"

#include "attrlist.h"
#include "settings.h"
#include "stubs.h"
#include "text.h"

#include <cstring>

ConfigServices g_configServices;

namespace {

constexpr uint32_t ATTR_SUNKEN = 0x100, ATTR_WHITE_FOREGROUND = 0x1000, ATTR_WHITE_BACKGROUND = 0x2000,
                   ATTR_INVISIBLE = 0x10000, ATTR_TRANSPARENT = 0x20000, ATTR_PROTECTED = 0x40000,
                   ATTR_EXPLICIT = 0x400000;
// Everything the colour part of a text sets.
constexpr uint32_t COLOUR_PART_BITS = 0xFF | ATTR_WHITE_FOREGROUND | ATTR_WHITE_BACKGROUND | ATTR_TRANSPARENT |
                                      ATTR_FOREGROUND_RGB | ATTR_BACKGROUND_RGB;
// Colour bits that make a border attribute explicit (no theme).
constexpr uint32_t EXPLICIT_COLOUR_BITS = 0x3030FF;

constexpr int NO_COLOUR = ATTRIBUTE_MODE_NO_COLOUR;

int parserMode() { return configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG]; }

bool endsPart(char c) { return c == ',' || c == ';'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upperChar(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct KeywordEffect {
    const char* word;
    uint32_t fieldFlags1;
    uint32_t fieldFlags2;
    uint32_t attributeFlags;
    bool cursor;
};

const KeywordEffect KEYWORDS[] = {
    {"LABEL", 0x100000, 0, 0, false},     {"ADVANCE", 0x40, 0, 0, false},
    {"CURSOR", 0, 0, 0, true},            {"CHGEXIT", 0x20, 0, 0, false},
    {"NOWAIT", 0x1, 0, 0, false},         {"LEAVE", 0x8000, 0, 0, false},
    {"NOTHEME", 0x2, 0, ATTR_EXPLICIT, false},
    {"PROTECT", 0xA, 0, ATTR_PROTECTED, false},
    {"COMBO", 0, 0x10, 0, false},         {"SUNKEN", 0, 0, ATTR_SUNKEN, false},
    {"TAB", 0x400, 0, 0, false},          {"EXIT", 0x1000, 0, 0, false},
    {"SELECT", 0x200000, 0, 0, false},    {"DESELECT", 0x400000, 0, 0, false},
    {"USER_ENTRY", 0x800000, 0, 0, false}, {"NOSORT", 0x1000000, 0, 0, false},
    {"DATACHG", 0x10000000, 0, 0, false}, {"KEYSTROKE", 0x20000000, 0, 0, false},
    {"ENTER_CRLF", 0x4000000, 0, 0, false}, {"ENTER_LF", 0x2000000, 0, 0, false},
    {"NOWRAP", 0x40000000, 0, 0, false},  {"DATE_PICKER", 0x80000000, 0, 0, false},
};

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "S" followed by "ELECT" (any case) within the text.
bool selectFollows(const char* p, const char* end) {
    static const char rest[] = "ELECT";
    for (int i = 0; i < 5; ++i)
        if (p + 1 + i >= end || upperChar(p[1 + i]) != rest[i]) return false;
    return true;
}

// The colour part after "/": *cursor is just past the slash.
int parseColourPart(const char** cursor, const char* end, ScreenAttribute* attribute, bool* given) {
    const char* p = *cursor;
    attribute->flags &= ~COLOUR_PART_BITS;
    bool background = false;
    int result = 0;
    while (p < end && !endsPart(*p)) {
        char c = upperChar(*p);
        int shift = background ? 4 : 0;
        if (c == 'B' || c == 'G' || c == 'R' || c == 'H') {
            uint32_t bit = c == 'B' ? 1 : c == 'G' ? 2 : c == 'R' ? 4 : 8;
            attribute->flags |= bit << shift;
        } else if (c == ':') {
            background = true;
        } else if (c == 'W') {
            attribute->flags |= background ? ATTR_WHITE_BACKGROUND : ATTR_WHITE_FOREGROUND;
        } else if (c == 'T' && background) {
            attribute->flags |= ATTR_TRANSPARENT;
        } else if (c == '#') {
            int32_t value = 0;
            for (int i = 1; i <= 6; ++i) {
                int d = p + i < end ? hexDigit(p[i]) : -1;
                if (d < 0) {
                    result = 812;  // invalid hex number for color
                    break;
                }
                value = value * 16 + d;
            }
            if (result) break;
            if (background)
                attribute->background = value, attribute->flags |= ATTR_BACKGROUND_RGB;
            else
                attribute->foreground = value, attribute->flags |= ATTR_FOREGROUND_RGB;
            p += 7;
            *given = true;
            continue;
        } else if (c == '[') {
            char name[13];
            const char* q = p + 1;
            if ((result = readAttributeName(name, end, &q)) != 0) break;
            int32_t value = 0;
            if ((result = lookupColor(name, &value)) != 0) break;
            if (background)
                attribute->background = value, attribute->flags |= ATTR_BACKGROUND_RGB;
            else
                attribute->foreground = value, attribute->flags |= ATTR_FOREGROUND_RGB;
            p = q;
            *given = true;
            continue;
        } else if (!optionOn(38)) {
            result = 875;  // text left over after the attribute
            break;
        }
        *given = true;
        ++p;
    }
    *cursor = p;
    return result;
}

}  // namespace

int parseAttributeWord(const char* end, ScreenAttribute* attribute, const char** cursor, uint32_t* fieldFlags1,
                       uint32_t* fieldFlags2, bool* cursorFlag) {
    const char* p = *cursor;
    const char* start = p;
    while (p < end && isWordChar(*p)) ++p;
    size_t length = size_t(p - start);
    for (const KeywordEffect& k : KEYWORDS) {
        if (std::strlen(k.word) != length) continue;
        size_t i = 0;
        while (i < length && upperChar(start[i]) == k.word[i]) ++i;
        if (i != length) continue;
        *fieldFlags1 |= k.fieldFlags1;
        *fieldFlags2 |= k.fieldFlags2;
        attribute->flags |= k.attributeFlags;
        if (k.cursor) *cursorFlag = true;
        *cursor = p;
        return 0;
    }
    return 890;  // bad attribute keyword following ^ symbol
}

int parseAttributeSpec(int* leadingNumber, uint32_t* fieldFlags2, const char** cursor, const char* end,
                       const ScreenAttribute& defaultAttribute, ScreenAttribute* attribute, uint32_t* fieldFlags1,
                       bool* cursorFlag) {
    const FieldsConfig& fc = configFieldsConfig();
    const int mode = parserMode();
    const bool noColour = mode == NO_COLOUR;
    const bool underlineSwitch = fc.values[FCV_3D_UNDERLINE] != 0;
    const bool s36 = fc.values[FCV_S36MODE] != 0;
    const char* p = *cursor;
    bool given = false, underlineSeen = false, hasNumber = false;
    int number = 0;
    ScreenAttribute remembered = *attribute;
    auto mark = [&] {
        given = true;
        *fieldFlags1 |= FIELD_ATTRIBUTE_SET;
    };
    int result = 0;
    while (result == 0 && p < end && !endsPart(*p) && *p != '/') {
        char c = upperChar(*p);
        if (c >= '0' && c <= '9') {
            if (number < 100000) number = number * 10 + (c - '0');
            hasNumber = true;
            ++p;
            continue;
        }
        if (c == '[') {
            char name[13];
            const char* q = p + 1;
            if ((result = readAttributeName(name, end, &q)) != 0) break;
            if (lookupAttributeList(attribute, name, mode) != 0) *attribute = defaultAttribute;
            mark();
            p = q;
            continue;
        }
        if (c == '^') {
            const char* q = p + 1;
            uint32_t before = attribute->flags;
            if ((result = parseAttributeWord(end, attribute, &q, fieldFlags1, fieldFlags2, cursorFlag)) != 0) break;
            if (attribute->flags != before) given = true;
            p = q;
            continue;
        }
        switch (c) {
        case 'A': *fieldFlags1 |= 0x40; break;
        case 'E': *fieldFlags1 |= 0x20; break;
        case 'G': *fieldFlags1 |= 0x1; break;
        case 'L': *fieldFlags1 |= 0x8000; break;
        case 'P':
            *fieldFlags1 |= 0x8;
            attribute->flags |= ATTR_PROTECTED;
            mark();
            break;
        case 'Q': *fieldFlags2 |= 0x10; break;
        case 'T': *fieldFlags1 |= 0x400; break;
        case 'X': *fieldFlags1 |= 0x1000; break;
        case '@': *fieldFlags1 |= 0x2000; break;
        case 'C': *cursorFlag = true; break;
        case 'B':
        case 'H':
            if (!(underlineSwitch && underlineSeen))
                mergeAttribute(fc.attributes[c == 'B' ? FCA_SCREEN_B : FCA_SCREEN_H], *attribute);
            mark();
            break;
        case 'U':
            if (underlineSwitch) *attribute = remembered;
            mergeAttribute(fc.attributes[FCA_SCREEN_U], *attribute);
            underlineSeen = true;
            mark();
            break;
        case 'R':
            mergeAttribute(fc.attributes[FCA_SCREEN_R], *attribute);
            remembered = *attribute;
            mark();
            break;
        case 'S':
            if (selectFollows(p, end)) {
                result = 738;  // SELECT without ^ should be a trailing attribute
                continue;
            }
            *fieldFlags1 |= FIELD_SHADOW;
            attribute->flags |= ATTR_SUNKEN;
            remembered = *attribute;
            mark();
            break;
        case 'I': {
            const ScreenAttribute& invisible = fc.attributes[FCA_SCREEN_I];
            if (noColour || invisible.flags != 0 || s36) *attribute = invisible;
            attribute->flags |= ATTR_INVISIBLE;
            mark();
            break;
        }
        default: break;  // N (plain) and anything else change nothing
        }
        ++p;
    }
    if (result == 0 && p < end && *p == '/') {
        ++p;
        if (noColour) {
            while (p < end && !endsPart(*p)) ++p;
        } else {
            bool colours = false;
            result = parseColourPart(&p, end, attribute, &colours);
            if (colours) mark();
        }
    }
    *cursor = p;
    if (result) return result;
    if (!given) mergeAttribute(defaultAttribute, *attribute);
    if (noColour && (attribute->flags & 0x77) == 0x71) attribute->flags &= ~0x07u;
    *leadingNumber = hasNumber ? number - 1 : -1;
    return 0;
}

int parseAttributes(const char* text, uint32_t* fieldFlags1, int* leadingNumber, ScreenAttribute* attribute,
                    const ScreenAttribute& defaultAttribute) {
    const char* cursor = text;
    uint32_t fieldFlags2 = 0;
    bool cursorFlag = false;
    return parseAttributeSpec(leadingNumber, &fieldFlags2, &cursor, text + std::strlen(text), defaultAttribute,
                              attribute, fieldFlags1, &cursorFlag);
}

int parseAttributeFlags(const char* text, ScreenAttribute* attribute, uint32_t* fieldFlags1, int* leadingNumber,
                        const ScreenAttribute& defaultAttribute) {
    if (int e = parseAttributes(text, fieldFlags1, leadingNumber, attribute, defaultAttribute)) return e;
    if (attribute->flags & EXPLICIT_COLOUR_BITS) attribute->flags |= ATTR_EXPLICIT;
    if (*fieldFlags1 & FIELD_SHADOW) attribute->flags &= ~ATTR_SUNKEN;
    return 0;
}

// ---------------------------------------------------------------------------
// Window borders

namespace {

// Code-page 437 frames, one per pair of line styles (horizontal, vertical):
// single/single, double/single, single/double, double/double.
constexpr int FRAME_STYLES = 4;
const unsigned char FRAMES[FRAME_STYLES][8] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA},
};
constexpr int CORNERS[4] = {0, 2, 4, 6};

// The frame kept for the "H" border form.
const unsigned char HELD_FRAME[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};

int horizontalStyle(int frame) { return frame & 1; }
int verticalStyle(int frame) { return frame >> 1; }

// The frame whose corner is c, or -1.
int frameOfCorner(unsigned char c) {
    for (int f = 0; f < FRAME_STYLES; ++f)
        for (int corner : CORNERS)
            if (FRAMES[f][corner] == c) return f;
    return -1;
}

void copyFrame(char border[8], const unsigned char* frame) {
    for (int i = 0; i < 8; ++i) border[i] = char(frame[i]);
}

}  // namespace

int parseWindowBorder(char border[8], const char* text, int* used) {
    *used = 0;
    char kind = upperChar(text[0]);
    if (kind == 0) return 868;  // invalid window border specified
    if (kind == 'B') {
        std::memset(border, ' ', 8);
        *used = 1;
        return 0;
    }
    if (kind == 'S' || kind == 'D') {
        copyFrame(border, FRAMES[kind == 'S' ? 0 : FRAME_STYLES - 1]);
        *used = 1;
        return 0;
    }
    if (!optionOn(62)) return 807;  // border characters can no longer be specified
    if (kind == 'H') {
        copyFrame(border, HELD_FRAME);
        *used = 1;
        return 0;
    }
    int first = frameOfCorner((unsigned char)text[0]);
    int second = text[1] ? frameOfCorner((unsigned char)text[1]) : -1;
    if (first >= 0 && second >= 0) {
        copyFrame(border, FRAMES[horizontalStyle(first) + 2 * verticalStyle(second)]);
        *used = 2;
        return 0;
    }
    for (int i = 0; i < 8; ++i) {
        if (text[i] == 0) return 868;
        border[i] = text[i];
    }
    *used = 8;
    return 0;
}

// ---------------------------------------------------------------------------
// The configuration's services

namespace {

// Runs the parser in the given mode (0: the configured one) and restores it.
class ModeScope {
public:
    explicit ModeScope(int mode) : m_saved(configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG]) {
        if (mode != 0) configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG] = mode;
    }
    ~ModeScope() { configFieldsConfig().values[FCV_ATTRIBUTE_PARSER_FLAG] = m_saved; }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    int32_t m_saved;
};

// The attribute handed in is the default; the result is built afresh.
int serviceParseAttributes(const char* spec, int mode, ScreenAttribute* attribute) {
    ModeScope scope(mode);
    ScreenAttribute defaultAttribute = *attribute;
    *attribute = ScreenAttribute{};
    uint32_t fieldFlags1 = 0;
    int leadingNumber = 0;
    return parseAttributes(spec, &fieldFlags1, &leadingNumber, attribute, defaultAttribute);
}

int serviceParseAttributeFlags(const char* spec, ScreenAttribute* attribute) {
    ScreenAttribute defaultAttribute = *attribute;
    *attribute = ScreenAttribute{};
    uint32_t fieldFlags1 = 0;
    int leadingNumber = 0;
    return parseAttributeFlags(spec, attribute, &fieldFlags1, &leadingNumber, defaultAttribute);
}

// The shadow is the S letter among the attributes after the frame; their
// errors are left to the caller, which parses them next.
int serviceParseWindowBorder(const char* spec, char border[9], bool* shadow, int* consumed) {
    if (int e = parseWindowBorder(border, spec, consumed)) return e;
    border[8] = 0;
    ScreenAttribute attribute;
    uint32_t fieldFlags1 = 0;
    int leadingNumber = 0;
    *shadow = parseAttributeFlags(spec + *consumed, &attribute, &fieldFlags1, &leadingNumber, ScreenAttribute{}) == 0 &&
              (fieldFlags1 & FIELD_SHADOW) != 0;
    return 0;
}

}  // namespace

void bindAttributeParser() {
    g_configServices.parseAttributes = serviceParseAttributes;
    g_configServices.parseAttributeFlags = serviceParseAttributeFlags;
    g_configServices.parseWindowBorder = serviceParseWindowBorder;
    // CONFIG SCREEN S= recolours the status line at once.
    g_configServices.setStatusLineAttributes = setStatusLineAttributes;
}
