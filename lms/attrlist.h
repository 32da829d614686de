// The registries of named attributes and named colours that CONFIG
// ATTRIBUTE and CONFIG COLOR define. The client keeps its own copy for
// field specifications; the runtime keeps this one for the places that
// pick an attribute by name (the help viewer, STATUS ATTRIBUTES).
//
// Each registry is a singly linked list in definition order; names compare
// without regard to case, and a second definition of a name replaces the
// first in place.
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

// Defines or replaces a named attribute; false without memory.
bool defineNamedAttribute(const char* name, const ScreenAttribute& colour, const ScreenAttribute& noColour);
// The named attribute, or null.
const AttributeList* findNamedAttribute(const char* name);
const AttributeList* firstNamedAttribute();
void clearNamedAttributes();

bool defineNamedColor(const char* name, int32_t value);
const ColorList* findNamedColor(const char* name);
const ColorList* firstNamedColor();
void clearNamedColors();
