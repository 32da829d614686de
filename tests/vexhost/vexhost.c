/* A small component host for the tests of hosted components: the entry
 * points of the component-host library with components that only keep
 * their properties. Every call is written as one line to the file named by
 * LM_VEX_LOG (when set), so that tests see the calls and their order.
 *
 * Properties: any name may be set; getting a name never set gives error 7001.
 * Methods: "count" answers the number of elements it was given, "first" the
 * first element (a number in %g, a string as it is), anything else 7002.
 * Reflection: the property names of the component in the order first set
 * (type 0); methods "count" and "first" (type 2); events bound (type 1). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_COMPONENTS 16
#define MAX_ITEMS 32
#define MAX_TEXT 256

typedef void (*AddScancode)(int, int);
typedef void (*AddKeyEvent)(int, int);
typedef void* (*GrowBuffer)(void*, int);
typedef void (*BstringData)(void*, const char**, int*);
typedef int (*CopyToBstring)(void*, int, const char*, int);

struct Item {
    char name[MAX_TEXT];
    char value[MAX_TEXT];
};
struct Component {
    int32_t id;
    char name[MAX_TEXT];
    int propertyCount, eventCount;
    struct Item properties[MAX_ITEMS];
    struct Item events[MAX_ITEMS];
};

static struct Component s_components[MAX_COMPONENTS];
static int s_count;
static GrowBuffer s_grow;
static BstringData s_bstringData;
static char s_names[MAX_ITEMS][MAX_TEXT];
static int s_nameCount;

static void logCall(const char* format, ...) {
    const char* path = getenv("LM_VEX_LOG");
    if (!path) return;
    FILE* file = fopen(path, "a");
    if (!file) return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

static void copyText(char* target, const char* text, int length) {
    if (length < 0) length = 0;
    if (length >= MAX_TEXT) length = MAX_TEXT - 1;
    memcpy(target, text, (size_t)length);
    target[length] = '\0';
}

static struct Component* find(int32_t id) {
    for (int i = 0; i < s_count; ++i)
        if (s_components[i].id == id) return &s_components[i];
    return NULL;
}

static int answer(void* buffer, const char* text) {
    int length = (int)strlen(text);
    char* data = s_grow(buffer, length);
    if (!data && length > 0) return 7003;
    memcpy(data, text, (size_t)length);
    return 0;
}

EXPORT int initVexDllFunctions(AddScancode scancode, AddKeyEvent keyEvent, GrowBuffer grow, BstringData bstringData,
                               CopyToBstring copyToBstring) {
    (void)scancode, (void)keyEvent, (void)copyToBstring;
    s_grow = grow;
    s_bstringData = bstringData;
    logCall("init");
    return 0;
}

EXPORT int createComponent(const char* name, void* parent, int x, int y, int width, int height, int32_t colour,
                           int32_t id) {
    logCall("create %s parent=%s at %d,%d size %dx%d colour %06x id %d", name, parent ? "yes" : "no", x, y, width,
            height, (unsigned)colour, id);
    if (s_count == MAX_COMPONENTS) return 7004;
    struct Component* c = &s_components[s_count++];
    memset(c, 0, sizeof *c);
    c->id = id;
    copyText(c->name, name, (int)strlen(name));
    return 0;
}

static int setItem(struct Item* items, int* count, const char* name, int nameLength, const char* value,
                   int valueLength) {
    char key[MAX_TEXT];
    copyText(key, name, nameLength);
    for (int i = 0; i < *count; ++i) {
        if (strcmp(items[i].name, key) == 0) {
            copyText(items[i].value, value, valueLength);
            return 0;
        }
    }
    if (*count == MAX_ITEMS) return 7004;
    copyText(items[*count].name, name, nameLength);
    copyText(items[*count].value, value, valueLength);
    ++*count;
    return 0;
}

EXPORT int setComponentProperty(int32_t id, const char* name, int nameLength, const char* value, int valueLength) {
    logCall("set %d %.*s=%.*s", id, nameLength, name, valueLength, value);
    struct Component* c = find(id);
    if (!c) return 7000;
    return setItem(c->properties, &c->propertyCount, name, nameLength, value, valueLength);
}

EXPORT int getComponentProperty(int32_t id, const char* name, int nameLength, void* buffer) {
    logCall("get %d %.*s", id, nameLength, name);
    struct Component* c = find(id);
    if (!c) return 7000;
    char key[MAX_TEXT];
    copyText(key, name, nameLength);
    for (int i = 0; i < c->propertyCount; ++i)
        if (strcmp(c->properties[i].name, key) == 0) return answer(buffer, c->properties[i].value);
    return 7001;
}

EXPORT int setComponentEvent(int32_t id, const char* name, int nameLength, int32_t key) {
    logCall("event %d %.*s %x", id, nameLength, name, (unsigned)key);
    struct Component* c = find(id);
    if (!c) return 7000;
    char code[32];
    snprintf(code, sizeof code, "%x", (unsigned)key);
    return setItem(c->events, &c->eventCount, name, nameLength, code, (int)strlen(code));
}

EXPORT int invokeComponentMethod(int32_t id, const char* name, int nameLength, const void* data,
                                 int32_t elementLength, int32_t count, void* buffer) {
    logCall("invoke %d %.*s %d x %d", id, nameLength, name, count, elementLength);
    if (!find(id)) return 7000;
    char text[MAX_TEXT];
    if (nameLength == 5 && memcmp(name, "count", 5) == 0) {
        snprintf(text, sizeof text, "%d", count);
        return answer(buffer, text);
    }
    if (nameLength == 5 && memcmp(name, "first", 5) == 0 && count > 0 && data) {
        if (elementLength == 8) {
            double value;
            memcpy(&value, data, sizeof value);
            snprintf(text, sizeof text, "%g", value);
        } else {
            const char* bytes = NULL;
            int length = 0;
            s_bstringData((void*)data, &bytes, &length);
            copyText(text, bytes, length);
        }
        return answer(buffer, text);
    }
    return 7002;
}

EXPORT int setComponentFocus(int32_t id) {
    logCall("focus %d", id);
    return 0;
}

EXPORT int componentSizeChanged(int32_t id, int width, int height) {
    logCall("size %d %dx%d", id, width, height);
    return 0;
}

EXPORT int initReflectionNames(int32_t id, int type, int32_t number, int32_t* count) {
    logCall("reflect %d %d %d", id, type, number);
    struct Component* c = find(id);
    if (!c) return 7000;
    s_nameCount = 0;
    if (type == 0)
        for (int i = 0; i < c->propertyCount; ++i) strcpy(s_names[s_nameCount++], c->properties[i].name);
    if (type == 1)
        for (int i = 0; i < c->eventCount; ++i) strcpy(s_names[s_nameCount++], c->events[i].name);
    if (type == 2) {
        strcpy(s_names[s_nameCount++], "count");
        strcpy(s_names[s_nameCount++], "first");
    }
    *count = s_nameCount;
    return 0;
}

EXPORT int getReflectionName(int32_t index, void* buffer) {
    if (index < 0 || index >= s_nameCount) return 7005;
    return answer(buffer, s_names[index]);
}

EXPORT int clearReflectionNames(void) {
    logCall("reflect clear");
    s_nameCount = 0;
    return 0;
}

EXPORT int processComponentWindowsMessage(const void* message) {
    (void)message;
    return 0;
}
