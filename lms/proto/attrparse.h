// The attribute language of screen fields and windows: attribute letters,
// colours after "/", named attributes and colours in brackets, keywords
// after "^", and the frame characters of window borders.
#pragma once

#include "serialize.h"

#include <cstdint>

// Field flag bits the letters and keywords set (first field word).
constexpr uint32_t FIELD_ATTRIBUTE_SET = 0x2, FIELD_SHADOW = 0x80;

// Parses the attribute text from *cursor up to end, a "," or a ";" (the
// cursor is left there). *leadingNumber gets the leading number minus 1, or
// -1; the field words and the cursor flag get the bits of the letters and
// keywords. The attribute is built from the one given (the colour letters
// clear its colour bits first); when the text gives neither colours nor
// attributes the default attribute is merged in. The parser mode comes from
// the fields configuration ("N" = no colour). 0 or 738, 812, 863, 875, 890.
int parseAttributeSpec(int* leadingNumber, uint32_t* fieldFlags2, const char** cursor, const char* end,
                       const ScreenAttribute& defaultAttribute, ScreenAttribute* attribute,
                       uint32_t* fieldFlags1, bool* cursorFlag);
// A NUL-terminated attribute text.
int parseAttributes(const char* text, uint32_t* fieldFlags1, int* leadingNumber, ScreenAttribute* attribute,
                    const ScreenAttribute& defaultAttribute);
// The attributes after a window border: as parseAttributes, and a colour
// bit marks the attribute as set explicitly; the shadow letter S does not
// make the attribute sunken.
int parseAttributeFlags(const char* text, ScreenAttribute* attribute, uint32_t* fieldFlags1, int* leadingNumber,
                        const ScreenAttribute& defaultAttribute);
// One keyword after "^" from *cursor (moved past it): 0 or 890.
int parseAttributeWord(const char* end, ScreenAttribute* attribute, const char** cursor, uint32_t* fieldFlags1,
                       uint32_t* fieldFlags2, bool* cursorFlag);

// The 8 frame characters of a window border text (top-left, top,
// top-right, right, bottom-right, bottom, bottom-left, left) and the number
// of characters it used. 0, 807 or 868.
int parseWindowBorder(char border[8], const char* text, int* used);

// The services that the configuration statements (and OPEN's window options)
// take from other modules; the parser members are bound by
// bindAttributeParser. Unbound members mean the module is not in this build;
// a statement form that needs one is then a bad line.
struct ConfigServices {
    // Attribute parser of field descriptions: reads spec (up to its end)
    // in the given parser mode (89 or 78) into *attribute. 0 or an error.
    int (*parseAttributes)(const char* spec, int mode, ScreenAttribute* attribute) = nullptr;
    // Window border text (FIELDHELP BORDER=): the border characters
    // (9) and the shadow flag; *consumed the characters read. 0 or an error.
    int (*parseWindowBorder)(const char* spec, char border[9], bool* shadow, int* consumed) = nullptr;
    // The attribute flags after a border. 0 or an error.
    int (*parseAttributeFlags)(const char* spec, ScreenAttribute* attribute) = nullptr;
    // Status line (STATUSLINE and SCREEN S).
    void (*updateStatusLinePart)(int part, const char* text) = nullptr;
    void (*setStatusLineMessage)(const char* text) = nullptr;
    void (*showStatusLineParts)() = nullptr;
    void (*setStatusLineAttributes)(const ScreenAttribute& attribute) = nullptr;
    // Channel 0's window record after start-up (SCREEN N).
    void (*setChannelZeroAttribute)(const ScreenAttribute& attribute) = nullptr;
    // CLIENT_CURRENT_DIR SYNC: tells the client the current directory.
    void (*syncClientDirectory)() = nullptr;
};
extern ConfigServices g_configServices;

// Binds the configuration's attribute and border services.
void bindAttributeParser();
