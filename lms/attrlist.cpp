#include "attrlist.h"

#include "keywords.h"

#include <new>

namespace {

AttributeList* s_attributes = nullptr;
ColorList* s_colors = nullptr;

bool sameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return i == a.size() && b[i] == 0;
}

// The entry of that name, or the place where a new one is appended.
template <typename T>
T** findSlot(T** head, const char* name) {
    T** slot = head;
    while (*slot && !sameName((*slot)->name, name)) slot = &(*slot)->next;
    return slot;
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

bool defineNamedAttribute(const char* name, const ScreenAttribute& colour, const ScreenAttribute& noColour) {
    AttributeList** slot = findSlot(&s_attributes, name);
    if (!*slot) {
        *slot = new (std::nothrow) AttributeList;
        if (!*slot) return false;
        (*slot)->name = name;
    }
    (*slot)->colour = colour;
    (*slot)->noColour = noColour;
    return true;
}

const AttributeList* findNamedAttribute(const char* name) { return *findSlot(&s_attributes, name); }
const AttributeList* firstNamedAttribute() { return s_attributes; }
void clearNamedAttributes() { clearList(s_attributes); }

bool defineNamedColor(const char* name, int32_t value) {
    ColorList** slot = findSlot(&s_colors, name);
    if (!*slot) {
        *slot = new (std::nothrow) ColorList;
        if (!*slot) return false;
        (*slot)->name = name;
    }
    (*slot)->value = value;
    return true;
}

const ColorList* findNamedColor(const char* name) { return *findSlot(&s_colors, name); }
const ColorList* firstNamedColor() { return s_colors; }
void clearNamedColors() { clearList(s_colors); }
