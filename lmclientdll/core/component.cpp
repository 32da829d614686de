// Hosted components (see component.h).
#include "component.h"

#include "clientfield.h"
#include "keyboard.h"
#include "msgids.h"
#include "screen.h"
#include "screencontrol.h"
#include "session.h"
#include "term.h"
#include "termport.h"
#include "testevents.h"
#include "textpaint.h"
#include "utils.h"
#include "version.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace lmclient {

namespace {

// A result buffer the library fills through vexGrowBuffer.
struct VexBuffer {
    std::string bytes;
};

extern "C" {
// The callbacks the library gets, in this order.
using AddScancodeCallback = void (*)(int unused, int keyCode);
using AddKeyEventCallback = void (*)(int unused, bool forward);
using GrowBufferCallback = void* (*)(void* buffer, int size);
using BstringDataCallback = void (*)(void* counted, const char** data, int* length);
using CopyToBstringCallback = int (*)(void* counted, int capacity, const char* data, int length);

using InitVexFunction = int (*)(AddScancodeCallback, AddKeyEventCallback, GrowBufferCallback, BstringDataCallback,
                                CopyToBstringCallback);
using CreateComponentFunction = int (*)(const char* name, void* parent, int x, int y, int width, int height,
                                        int32_t colour, int32_t id);
using SetPropertyFunction = int (*)(int32_t id, const char* name, int nameLength, const char* value,
                                    int valueLength);
using GetPropertyFunction = int (*)(int32_t id, const char* name, int nameLength, void* buffer);
using SetEventFunction = int (*)(int32_t id, const char* name, int nameLength, int32_t key);
using InvokeMethodFunction = int (*)(int32_t id, const char* name, int nameLength, const void* data,
                                     int32_t elementLength, int32_t count, void* buffer);
using IdFunction = int (*)(int32_t id);
using SizeChangedFunction = int (*)(int32_t id, int width, int height);
using InitReflectionFunction = int (*)(int32_t id, int type, int32_t number, int32_t* count);
using GetReflectionFunction = int (*)(int32_t index, void* buffer);
using ClearReflectionFunction = int (*)();

void vexAddScancode(int, int keyCode) {
    clientLog(8, "VEX scancode %x added to keyboard buffer", keyCode);
    addKeyCode(keyCode);
}
void vexAddKeyEvent(int, bool forward) {
    int code = forward ? 9 : 7;
    clientLog(8, "VEX scancode %x added to keyboard buffer", code);
    addKeyCode(code);
}
void* vexGrowBuffer(void* buffer, int size) {
    auto* b = static_cast<VexBuffer*>(buffer);
    if (b == nullptr || size < 0) return nullptr;
    b->bytes.resize(size_t(size));
    return b->bytes.data();
}
void vexBstringData(void* counted, const char** data, int* length) {
    auto* b = static_cast<bstring*>(counted);
    *data = b ? b->text() : nullptr;
    *length = b ? b->length : 0;
}
int vexCopyToBstring(void* counted, int capacity, const char* data, int length) {
    auto* b = static_cast<bstring*>(counted);
    if (b == nullptr || length < 0 || length > capacity - 4) return COMPONENT_NO_ROOM;
    b->length = length;
    if (length > 0) std::memcpy(b->text(), data, size_t(length));
    return 0;
}
}

struct VexLibrary {
    void* handle = nullptr;
    bool bound = false;
    CreateComponentFunction create = nullptr;
    SetPropertyFunction setProperty = nullptr;
    GetPropertyFunction getProperty = nullptr;
    SetEventFunction setEvent = nullptr;
    InvokeMethodFunction invoke = nullptr;
    IdFunction setFocus = nullptr;
    SizeChangedFunction sizeChanged = nullptr;
    InitReflectionFunction initReflection = nullptr;
    GetReflectionFunction getReflection = nullptr;
    ClearReflectionFunction clearReflection = nullptr;
};
VexLibrary s_vex;
int32_t s_nextId = 0;
std::string s_testFolder;

// A library entry, or null.
template <typename F>
F entry(void* handle, const char* name) {
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

// One try at binding: load the library, look its entries up and call
// initVexDllFunctions. True when every step worked.
bool bindOnce() {
    std::string name = componentLibraryName();
    std::string folder = s_testFolder.empty() ? g_client.executableFolder : s_testFolder;
    void* handle = nullptr;
    if (!folder.empty()) {
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        clientLog(0, "Loading %s failed: %s", name.c_str(), dlerror());
        return false;
    }
    VexLibrary v;
    v.handle = handle;
    auto init = entry<InitVexFunction>(handle, "initVexDllFunctions");
    v.create = entry<CreateComponentFunction>(handle, "createComponent");
    v.setProperty = entry<SetPropertyFunction>(handle, "setComponentProperty");
    v.getProperty = entry<GetPropertyFunction>(handle, "getComponentProperty");
    v.setEvent = entry<SetEventFunction>(handle, "setComponentEvent");
    v.invoke = entry<InvokeMethodFunction>(handle, "invokeComponentMethod");
    v.setFocus = entry<IdFunction>(handle, "setComponentFocus");
    v.sizeChanged = entry<SizeChangedFunction>(handle, "componentSizeChanged");
    v.initReflection = entry<InitReflectionFunction>(handle, "initReflectionNames");
    v.getReflection = entry<GetReflectionFunction>(handle, "getReflectionName");
    v.clearReflection = entry<ClearReflectionFunction>(handle, "clearReflectionNames");
    if (!init || !v.create || !v.setProperty || !v.getProperty || !v.setEvent || !v.invoke || !v.setFocus ||
        !v.sizeChanged || !v.initReflection || !v.getReflection || !v.clearReflection) {
        clientLog(0, "%s lacks an entry of the component host.", name.c_str());
        dlclose(handle);
        return false;
    }
    if (init(vexAddScancode, vexAddKeyEvent, vexGrowBuffer, vexBstringData, vexCopyToBstring) != 0) {
        dlclose(handle);
        return false;
    }
    v.bound = true;
    s_vex = v;
    return true;
}

// One live component control.
class ComponentControl final : public MultiDataControl {
public:
    explicit ComponentControl(ScreenControl* control) : m_control(control) {}

    int32_t id = 0;
    bool independent = false;
    ScreenControl* control() const { return m_control; }

    int beginTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) override { return 0; }
    int endTransfer(MultiDataField&, int64_t, uint32_t, uint32_t) override { return 0; }
    int transferCell(MultiDataField& field, int64_t, StackedDataInfo& data, uint32_t use, uint32_t) override;
    int showData(MultiDataField& field) override;
    int prepareInput(MultiDataField&) override { return 0; }
    int readInputData(MultiDataField& field) override;

    // Creates the library's component when not done yet.
    int create(const std::string& name);

private:
    ScreenControl* m_control;
};

std::vector<std::unique_ptr<ComponentControl>> s_components;

// Operations of one data item (the use passed to transferCell).
constexpr uint32_t OP_SET_PROPERTY = 28, OP_GET_PROPERTY = 29, OP_BIND_EVENT = 30;
constexpr int32_t GRIDOP_PROPERTY_NAMES = 24, GRIDOP_METHOD_NAMES = 25, GRIDOP_EVENT_NAMES = 26,
                  GRIDOP_INDEPENDENT = 27;

// "name=value" split at the first "=": false without one.
bool splitItem(const std::string& text, std::string& name, std::string& value) {
    size_t equals = text.find('=');
    name = text.substr(0, equals);
    value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    return equals != std::string::npos;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

int ComponentControl::transferCell(MultiDataField&, int64_t, StackedDataInfo& data, uint32_t use, uint32_t) {
    if (use != OP_SET_PROPERTY && use != OP_GET_PROPERTY && use != OP_BIND_EVENT) return 0;
    if (!data.isString()) return COMPONENT_NUMERIC_ITEMS;
    std::string text = trimmed(data.text());
    if (text.empty()) return 0;
    std::string name, value;
    bool hasValue = splitItem(text, name, value);
    if (use == OP_SET_PROPERTY) {
        if (!hasValue) return COMPONENT_NO_VALUE;
        return s_vex.setProperty(id, name.c_str(), int(name.size()), value.c_str(), int(value.size()));
    }
    if (use == OP_GET_PROPERTY) {
        VexBuffer buffer;
        if (int rc = s_vex.getProperty(id, name.c_str(), int(name.size()), &buffer)) return rc;
        if (int64_t(name.size()) + int64_t(buffer.bytes.size()) + 5 > int64_t(data.capacity())) return COMPONENT_NO_ROOM;
        return data.fromText(name + "=" + buffer.bytes);
    }
    if (!hasValue) return COMPONENT_NO_VALUE;
    int used = 0, key = 0;
    if (int rc = parseHotKey(int(value.size()), &used, &key, value.c_str())) return rc;
    return s_vex.setEvent(id, name.c_str(), int(name.size()), key == -1 ? 0 : key);
}

int ComponentControl::create(const std::string& name) {
    if (id != 0) return 0;
    if (!ensureComponentLibrary()) return COMPONENT_NOT_FOUND;
    int x = 0, y = 0, width = 0, height = 0;
    if (g_controlPort) g_controlPort->pixelRect(*m_control, x, y, width, height);
    int background = int((m_control->attribute.flags >> 4) & 0x0F);
    int32_t colour = int32_t(paletteColour(background) & 0xFFFFFF);
    int32_t newId = ++s_nextId;
    void* parent = g_controlPort ? g_controlPort->nativeHandle(*m_control) : nullptr;
    int rc = s_vex.create(name.c_str(), parent, 0, 0, width, height, colour, newId);
    signalTestEvent("component created %d %s %d", newId, name.c_str(), rc);
    if (rc == 0) id = newId;
    return rc;
}

int ComponentControl::showData(MultiDataField& field) {
    if (field.use == uint32_t(GRIDOP_INDEPENDENT)) independent = true;
    if (field.arrays.size() > 3) return COMPONENT_TOO_MANY_ARRAYS;
    if (field.arrays.size() < 2) {
        if (id == 0) return 0;  // nothing to set a property on yet
        return loadStackedData(field, OP_SET_PROPERTY, 0);
    }
    ProgramValue* nameArray = field.arrays[0];
    if (!nameArray || !nameArray->isString() || nameArray->strings.empty()) return COMPONENT_NUMERIC_ITEMS;
    if (int rc = create(trimmed(nameArray->strings[0]))) return rc;
    MultiDataField properties = field;
    properties.arrays = {field.arrays[1]};
    if (int rc = loadStackedData(properties, OP_SET_PROPERTY, 0)) return rc;
    if (field.arrays.size() > 2) {
        MultiDataField events = field;
        events.arrays = {field.arrays[2]};
        if (int rc = loadStackedData(events, OP_BIND_EVENT, 0)) return rc;
    }
    return 0;
}

int ComponentControl::readInputData(MultiDataField& field) {
    if (id == 0 || field.arrays.empty()) return 0;
    if (field.use == 0) {
        MultiDataField properties = field;
        if (field.arrays.size() >= 2) properties.arrays = {field.arrays[1]};
        return loadStackedData(properties, OP_GET_PROPERTY, 0);
    }
    int type = field.use == uint32_t(GRIDOP_PROPERTY_NAMES) ? 0
               : field.use == uint32_t(GRIDOP_EVENT_NAMES)  ? 1
               : field.use == uint32_t(GRIDOP_METHOD_NAMES) ? 2
                                                            : -1;
    if (type < 0) return 0;
    int32_t count = 0;
    int rc = s_vex.initReflection(id, type, int32_t(field.readMode), &count);
    ProgramValue* names = field.arrays[0];
    if (rc == 0 && (!names || !names->isString())) rc = COMPONENT_NUMERIC_ITEMS;
    if (rc == 0 && names->dimensionCount() != 1) rc = MDE_NOT_VECTOR;
    if (rc == 0) {
        count = std::max<int32_t>(count, 0);
        names->dimensions = {count};
        names->strings.assign(size_t(count), std::string());
        for (int32_t i = 0; rc == 0 && i < count; ++i) {
            VexBuffer buffer;
            rc = s_vex.getReflection(i, &buffer);
            if (rc == 0 && int64_t(buffer.bytes.size()) > names->maxLength) rc = COMPONENT_NO_ROOM;
            if (rc == 0) names->strings[size_t(i)] = buffer.bytes;
        }
    }
    s_vex.clearReflection();
    return rc;
}

ComponentControl* recordOf(const ScreenControl& control) {
    for (auto& c : s_components)
        if (c->control() == &control) return c.get();
    return nullptr;
}

// The component control at a position text "[#window,]row,column" (the
// window's cells, read as a field's position is), or null with 528.
ComponentControl* componentAt(const std::string& position, int* error) {
    *error = COMPONENT_NOT_FOUND;
    // Without a window number the position is a cell of the screen the
    // program's fields use (the console, or the graphical screen window).
    int window = 0;
    bool anyWindow = true;
    std::string cells = position;
    if (!cells.empty() && cells[0] == '#') {
        anyWindow = false;
        size_t comma = cells.find(',');
        if (comma == std::string::npos) return nullptr;
        char* end = nullptr;
        long number = std::strtol(cells.c_str() + 1, &end, 10);
        if (end != cells.c_str() + comma || number < 0 || number > 999) return nullptr;
        window = int(number);
        cells = cells.substr(comma + 1);
    }
    ClientWindow* w = findWindowChannel(window);
    WindowArea area = w ? windowArea(w->channel) : WindowArea{0, 0, 24, 80};
    std::vector<cfld> parsed;
    FieldWindow fw{std::max(area.rows, 1), std::max(area.columns, 1)};
    if (cells.find_first_of(";:") != std::string::npos || parseFieldSpecs(parsed, cells + ",C 1", fw) != 0 ||
        parsed.size() != 1)
        return nullptr;
    int screenRow = area.top + int(parsed[0].row), screenColumn = area.left + int(parsed[0].column);
    for (auto& c : s_components) {
        const ScreenControl* s = c->control();
        if ((anyWindow || s->window == window) && screenRow >= s->row && screenRow < s->row + s->height && screenColumn >= s->column &&
            screenColumn < s->column + s->width)
            return c.get();
    }
    return nullptr;
}

}  // namespace

std::string componentLibraryName() { return std::string("vexnet-") + LM_PLATFORM_WORD + ".so"; }

bool ensureComponentLibrary() {
    while (!s_vex.bound) {
        if (bindOnce()) break;
        std::string name = componentLibraryName();
        char text[1200];
        std::snprintf(text, sizeof text,
                      "Failed loading %s.  This may mean %s is not in the executable directory.  It may also mean "
                      "that one of the other dll's that %s depends on was not found.  %s may depend on some of the "
                      "following dlls:MSVCR80.dll, msvcm80.dll, MSVCR80D.dll, msvcm80d.dll, and .Net framework dlls",
                      name.c_str(), name.c_str(), name.c_str(), name.c_str());
        int answer = g_terminalPort ? g_terminalPort->abortRetryIgnore(text, "Dll load failure") : 1;
        if (answer == 1) {
            sendClientClose(99);
            return false;
        }
        // Retry and Ignore both try again.
    }
    return true;
}

MultiDataControl* componentOf(ScreenControl& control) {
    if (control.controlType != LMCT_COMPONENT) return nullptr;
    if (ComponentControl* c = recordOf(control)) return c;
    s_components.push_back(std::make_unique<ComponentControl>(&control));
    return s_components.back().get();
}

void setComponentIndependent(ScreenControl& control, bool independent) {
    if (ComponentControl* c = recordOf(control)) c->independent = independent;
}

void componentRemoved(ScreenControl& control) {
    for (auto it = s_components.begin(); it != s_components.end(); ++it) {
        if ((*it)->control() == &control) {
            s_components.erase(it);
            return;
        }
    }
}

void componentSizeChanged(ScreenControl& control, int width, int height) {
    ComponentControl* c = recordOf(control);
    if (c && c->id != 0 && s_vex.bound) s_vex.sizeChanged(c->id, width, height);
}

void focusComponent(ScreenControl& control) {
    ComponentControl* c = recordOf(control);
    if (c && c->id != 0 && s_vex.bound) s_vex.setFocus(c->id);
}

int32_t componentId(const ScreenControl& control) {
    ComponentControl* c = recordOf(control);
    return c ? c->id : 0;
}

int32_t vexProperty(const std::string& position, const std::string& property, bool get, std::string& result) {
    result.clear();
    int error = 0;
    ComponentControl* c = componentAt(position, &error);
    if (c == nullptr || c->id == 0) return COMPONENT_NOT_FOUND;
    if (property.empty()) return COMPONENT_NO_VALUE;
    std::string name, value;
    bool hasValue = splitItem(property, name, value);
    if (get) {
        VexBuffer buffer;
        int rc = s_vex.getProperty(c->id, name.c_str(), int(name.size()), &buffer);
        if (rc == 0) result = buffer.bytes;
        return rc;
    }
    if (!hasValue) return COMPONENT_NO_VALUE;
    return s_vex.setProperty(c->id, name.c_str(), int(name.size()), value.c_str(), int(value.size()));
}

namespace {

// A text argument of the request: a program value record (absent: empty).
std::string valueText(const RemoteArgs& args, int i) {
    ProgramValue value;
    if (!args.hasData(i) || deserializeValue(args.data(i), args.dataLength(i), value) != 0) return std::string();
    if (!value.isString() || value.strings.empty()) return std::string();
    return value.strings[0];
}

}  // namespace

void vexPropertyHandler(const RemoteArgs& args) {
    std::string result;
    int32_t rc = vexProperty(trimmed(valueText(args, 0)), valueText(args, 1), args.intValue(2) != 0, result);
    sendClientMessage(VEX_PROPERTY_RET,
                      {remoteInt(rc), remoteBlock(result.c_str(), int32_t(result.size()) + 1)});
}

void vexInvokeHandler(const RemoteArgs& args) {
    std::string method = trimmed(valueText(args, 1));
    int error = 0;
    ComponentControl* c = componentAt(trimmed(valueText(args, 0)), &error);
    ProgramValue argument;
    bool hasArgument = args.hasData(2) && deserializeValue(args.data(2), args.dataLength(2), argument) == 0;
    if (c == nullptr || c->id == 0) {
        sendClientMessage(VEX_INVOKE_RET, {remoteInt(COMPONENT_NOT_FOUND), remoteNull(), remoteNull()});
        return;
    }
    // The argument's elements as the library reads them: numbers as 8-byte
    // values, strings as counted strings of the value's capacity.
    std::vector<uint8_t> data;
    int32_t elementLength = 0, count = 0;
    if (hasArgument) {
        count = int32_t(argument.elementCount());
        if (argument.isString()) {
            elementLength = int32_t(argument.elementSize());
            data.assign(size_t(elementLength) * size_t(count), 0);
            for (int32_t i = 0; i < count; ++i) {
                const std::string& s = argument.strings[size_t(i)];
                auto* counted = reinterpret_cast<bstring*>(data.data() + size_t(i) * size_t(elementLength));
                counted->length = int32_t(s.size());
                std::memcpy(counted->text(), s.data(), s.size());
            }
        } else {
            elementLength = 8;
            data.resize(sizeof(double) * size_t(count));
            std::memcpy(data.data(), argument.numbers.data(), data.size());
        }
    }
    VexBuffer buffer;
    s_vex.invoke(c->id, method.c_str(), int(method.size()), data.empty() ? nullptr : data.data(), elementLength, count,
                 &buffer);
    // The outcome travels in the buffer; the request itself succeeds.
    sendClientMessage(VEX_INVOKE_RET,
                      {remoteInt(0), remoteBlock(buffer.bytes.c_str(), int32_t(buffer.bytes.size()) + 1), remoteNull()});
}

#ifdef LM_TEST_HOOKS
void resetComponentsForTest() {
    s_components.clear();
    if (s_vex.handle) dlclose(s_vex.handle);  // the host starts afresh at the next binding
    s_vex = VexLibrary();
    s_nextId = 0;
}
void setComponentLibraryFolderForTest(const std::string& folder) { s_testFolder = folder; }
#endif

}  // namespace lmclient
