// The registries of named attributes and named colours that CONFIG
// ATTRIBUTE and CONFIG COLOR define (the client keeps its own copy), and the
// small routines the attribute parser uses on them: name checks and the
// merge of one attribute into another.
//
// Each registry is a singly linked list; a new name is added at its head and
// names compare without regard to case.
#pragma once

#include "serialize.h"

#include <cstdint>
#include <string>

struct AttributeList {
    std::string name;
    ScreenAttribute colour;    // the form used in the colour mode
    ScreenAttribute noColour;  // the form used in the no-colour mode "N"
    AttributeList* next = nullptr;
    virtual ~AttributeList() = default;
};

struct ColorList {
    std::string name;
    int32_t value = 0;
    ColorList* next = nullptr;
    virtual ~ColorList() = default;
};

// Attribute parser mode of the no-colour display ("N").
constexpr int ATTRIBUTE_MODE_NO_COLOUR = 78;

// The list of that name, created at the head of the registry when missing;
// null without memory.
AttributeList* findOrAddAttributeList(const char* name);
// Copies the named attribute's form for the parser mode (the no-colour form
// in mode "N") into *attribute: 0, or 10007 when no list has that name.
int lookupAttributeList(ScreenAttribute* attribute, const char* name, int mode);
// 1 to 12 letters, digits, "-" and "_": 0, else 863.
int validateAttributeName(const char* name);
// Reads a name from *cursor up to "]" (not beyond end) into buffer (13
// bytes) and moves the cursor past the "]": 0, or 863 (no "]", more than 12
// characters or a bad name).
int readAttributeName(char* buffer, const char* end, const char** cursor);
const AttributeList* firstAttributeList();
void clearAttributeLists();

ColorList* findOrAddColorList(const char* name);
// The named colour: 0, or 812 when no colour has that name.
int lookupColor(const char* name, int32_t* value);
const ColorList* firstColorList();
void clearColorLists();

// ORs from's flags into to; the foreground colour, background colour and
// font are copied when from's flags say they are given.
void mergeAttribute(const ScreenAttribute& from, ScreenAttribute& to);

constexpr uint32_t ATTR_FONT_GIVEN = 0x80000, ATTR_FOREGROUND_RGB = 0x100000, ATTR_BACKGROUND_RGB = 0x200000;
