// The registries of named attributes and named colours (see attrlist.h).
#include "attrlist.h"

#include "text.h"

#include <cstring>
#include <new>

namespace {

AttributeList* s_attributes = nullptr;
ColorList* s_colors = nullptr;

constexpr size_t ATTRIBUTE_NAME_LIMIT = 12;

template <typename T>
T* findList(T* head, const char* name) {
    while (head && !equalsNoCase(head->name, name)) head = head->next;
    return head;
}

template <typename T>
T* findOrAdd(T*& head, const char* name) {
    if (T* found = findList(head, name)) return found;
    T* list = new (std::nothrow) T;
    if (!list) return nullptr;
    list->name = name;
    list->next = head;
    head = list;
    return list;
}

template <typename T>
void clearList(T*& head) {
    while (head) {
        T* next = head->next;
        delete head;
        head = next;
    }
}

}  // namespace

AttributeList* findOrAddAttributeList(const char* name) { return findOrAdd(s_attributes, name); }

int lookupAttributeList(ScreenAttribute* attribute, const char* name, int mode) {
    const AttributeList* list = findList(s_attributes, name);
    if (!list) return 10007;  // there is no config attribute with the given name
    *attribute = mode == ATTRIBUTE_MODE_NO_COLOUR ? list->noColour : list->colour;
    return 0;
}

int validateAttributeName(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || length > ATTRIBUTE_NAME_LIMIT) return 863;  // invalid attribute substitution
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return 863;
    }
    return 0;
}

int readAttributeName(char* buffer, const char* end, const char** cursor) {
    const char* p = *cursor;
    size_t length = 0;
    while (p < end && *p != ']') {
        if (length == ATTRIBUTE_NAME_LIMIT) return 863;
        buffer[length++] = *p++;
    }
    buffer[length] = 0;
    if (p >= end) return 863;
    if (int e = validateAttributeName(buffer)) return e;
    *cursor = p + 1;
    return 0;
}

const AttributeList* firstAttributeList() { return s_attributes; }
void clearAttributeLists() { clearList(s_attributes); }

ColorList* findOrAddColorList(const char* name) { return findOrAdd(s_colors, name); }

int lookupColor(const char* name, int32_t* value) {
    const ColorList* list = findList(s_colors, name);
    if (!list) return 812;  // invalid hex number for color
    *value = list->value;
    return 0;
}

const ColorList* firstColorList() { return s_colors; }
void clearColorLists() { clearList(s_colors); }

void mergeAttribute(const ScreenAttribute& from, ScreenAttribute& to) {
    to.flags |= from.flags;
    if (from.flags & ATTR_FOREGROUND_RGB) to.foreground = from.foreground;
    if (from.flags & ATTR_BACKGROUND_RGB) to.background = from.background;
    if (from.flags & ATTR_FONT_GIVEN) to.fontFlags = from.fontFlags;
}
