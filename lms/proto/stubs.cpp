// Runtime-to-client call stubs (see stubs.h).
#include "stubs.h"

#include "lmclient_host.h"
#include "lmssl.h"
#include "logger.h"
#include "stubs_files.h"
#include "text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>

StubSession g_stubSession;

FieldsConfig& configFieldsConfig() { return g_stubSession.fieldsConfig; }
StubHooks g_stubHooks;

void resetStubSession() { g_stubSession = StubSession(); }

// The wait result of a reply that arrived but did not decode.
static constexpr int REPLY_DAMAGED = 3;

// Sends a call and waits for its reply (id 20000 - call). nested: fatal
// errors are suppressed and other messages served while waiting. Returns the
// connection state, or REPLY_DAMAGED after a reply that did not decode (the
// link is then failed like after any damaged message).
int stubExchange(int32_t callId, std::initializer_list<RemoteArg> args, const ReplyReader& unpack, bool nested) {
    if (g_connectionState == 1) return g_connectionState;  // nothing may leave while reconnecting
    int32_t replyId = 20000 - callId;
    int saved = g_suppressFatalErrors;
    if (nested && g_suppressFatalErrors == 0) g_suppressFatalErrors = 1;
    bool damaged = false;
    int state = sendRemoteMessage(callId, args);
    if (state == 0)
        state = waitForReply(replyId, [&](const RemoteArgs& reply) {
            if (unpack && unpack(reply) != 0) damaged = true;
        });
    g_suppressFatalErrors = saved;
    if (!damaged) return state;
    logMessage(0, "Damaged reply %i %s from the client.", replyId, messageName(replyId));
    handleConnectionLoss();
    return REPLY_DAMAGED;
}


namespace {

constexpr int MAX_POSITION = 250;
constexpr int FONT_NAME_SLOT = 32;
constexpr int PICTURE_CACHE_SWITCH = 19;
constexpr int MAX_CLIENT_FILE_PATH = 512;

// A serialized record as an argument: absent for none or an empty buffer.
RemoteArg remoteRecord(const SerializeBuffer* buffer) {
    return buffer && buffer->m_length > 0 ? remoteBuffer(buffer) : remoteNull();
}

template <typename Record>
std::unique_ptr<SerializeBuffer> recordOrNull(const Record* record) {
    return record ? serializeRecord(*record) : nullptr;
}

std::unique_ptr<SerializeBuffer> valueOrNull(const ProgramValue* value) {
    return value ? serializeValue(*value) : nullptr;
}

bool unwinding() { return g_stubHooks.unwinding && g_stubHooks.unwinding(); }

int failureCode(int state, bool tolerant) { return stubFailureCode(state, tolerant); }

// A call whose reply is one int (out1 = i1).
int intExchange(int32_t callId, std::initializer_list<RemoteArg> args, int32_t* value, bool nested = false) {
    return stubExchange(
        callId, args,
        [&](const RemoteArgs& r) {
            *value = r.intValue(0);
            return 0;
        },
        nested);
}

// Reads reply argument i, when present, into the record.
template <typename Record>
int readOptional(const RemoteArgs& r, int i, Record* record) {
    if (!r.hasData(i) || record == nullptr) return 0;
    return deserializeRecord(r.data(i), r.dataLength(i), *record);
}

// A counted block (int32 length, then exactly that many bytes); absent is empty.
int readCountedBlock(const RemoteArgs& r, int i, std::string* text) {
    text->clear();
    if (!r.hasData(i)) return 0;
    const uint8_t* data = r.data(i);
    int32_t length = r.dataLength(i);
    if (length < 4) return DAMAGED_MESSAGE;
    int32_t count = int32_t(readBigEndian32(data));
    if (count < 0 || count != length - 4) return DAMAGED_MESSAGE;
    text->assign(reinterpret_cast<const char*>(data + 4), size_t(count));
    return 0;
}

// Stores at most capacity bytes of text as a counted text.
void storeCounted(bstring* buffer, int32_t capacity, const std::string& text) {
    int32_t n = std::min<int32_t>(int32_t(text.size()), std::max<int32_t>(capacity, 0));
    std::memcpy(buffer->text(), text.data(), size_t(n));
    buffer->length = n;
}

// The text of an array element: its bytes up to a terminating zero.
std::string elementText(const SerializeObject& element) {
    const char* p = reinterpret_cast<const char*>(element.m_data);
    return p ? std::string(p, strnlen(p, size_t(element.m_length))) : std::string();
}

int envTextExchange(int32_t callId, std::initializer_list<RemoteArg> args, char* out, int32_t capacity,
                    int32_t* length);

// The three input-waiting flags of the keyboard requests.
int waitingFlagIndex(int32_t kind) { return kind == 10 ? 0 : kind == 9 ? 1 : 2; }

void keyboardMouse(const RemoteArgs&) {
    for (bool& flag : g_stubSession.inputWaiting) flag = true;
}

void keystrokeValue(const RemoteArgs& args) { g_stubSession.lastKeystroke = args.intValue(0); }

void pictureData(const RemoteArgs& args) { sendFileToClient(args.text(0).c_str(), GETPICTUREDATA_RET); }
void systemPicture(const RemoteArgs& args) { sendFileToClient(args.text(0).c_str(), GET_SYSTEM_PICTURE_RET); }
void pdfData(const RemoteArgs& args) { sendFileToClient(args.text(0).c_str(), GET_PDF_DATA_RET); }

const bool s_handlers = [] {
    setRemoteCallHandler(KEYBOARD_MOUSE_ASYNC, keyboardMouse);
    setRemoteCallHandler(KEYSTROKE_VALUE_ASYNC, keystrokeValue);
    setRemoteCallHandler(GETPICTUREDATA_CALL, pictureData);
    setRemoteCallHandler(GET_SYSTEM_PICTURE_CALL, systemPicture);
    setRemoteCallHandler(GET_PDF_DATA_CALL, pdfData);
    return true;
}();

}  // namespace

// ---- helpers ---------------------------------------------------------------

int stubFailureCode(int state, bool tolerant) {
    if (state == 0 || (tolerant && unwinding())) return 0;
    return CLIENT_CONNECTION_FAILURE;
}

int32_t windowNumberOf(const WindowChannel* window) { return window ? window->ufnbr : -1; }

bool isRawScreenAction(int action) {
    switch (action) {
    case 225:
    case 305:
        return true;
    case 144:
    case 241:
    case 321:
    case 353:
    case 1536:
    case 1568:
    case 4096:
        return false;
    case 257:
        reportAssertion(__LINE__, __FILE__, "READ_SCR is no longer passed use readScreen");
        return false;
    default:
        reportAssertion(__LINE__, __FILE__, "Unknown screen action for data buffer.");
        return false;
    }
}

std::unique_ptr<SerializeBuffer> newActionBuffer(int action, const char* data, int32_t length) {
    if (data == nullptr) return std::make_unique<SerializeBuffer>();
    if (isRawScreenAction(action)) return newSerializeBufferFromText(data, length);
    return std::make_unique<SerializeBuffer>(data, int32_t(std::strlen(data)) + 1);
}

// ---- screen and input ------------------------------------------------------

int screenCall(WindowChannel* window, int action, ScreenPosition position, int32_t value1, int32_t value2,
               const char* data, int32_t dataLength, int32_t value3, const ScreenAttribute* attribute) {
    std::unique_ptr<SerializeBuffer> actionData = newActionBuffer(action, data, dataLength);
    if (position.row != -1 && (position.row > MAX_POSITION || position.column > MAX_POSITION)) {
        reportAssertion(__LINE__, __FILE__, "Bad posn for screen.");
        return 0;
    }
    auto record = recordOrNull(window);
    auto place = serializeRecord(position);
    auto attr = recordOrNull(attribute);
    int32_t result = 0;
    int state = stubExchange(SCREEN_CALL,
                         {remoteRecord(record.get()), remoteInt(action), remoteRecord(place.get()), remoteInt(value1),
                          remoteInt(value2), remoteRecord(actionData.get()), remoteInt(value3), remoteRecord(attr.get())},
                         [&](const RemoteArgs& r) {
                             result = r.intValue(0);
                             return readOptional(r, 1, window);
                         });
    return state == 0 ? result : 0;
}

int readScreenCall(const WindowChannel* window, ScreenPosition position, int32_t length, bstring* buffer,
                   int32_t capacity) {
    if (position.row != -1 && (position.row > MAX_POSITION || position.column > MAX_POSITION)) {
        reportAssertion(__LINE__, __FILE__, "Bad posn for screen.");
        return 0;
    }
    auto place = serializeRecord(position);
    std::string text;
    int state = stubExchange(READ_SCREEN_CALL,
                         {remoteInt(windowNumberOf(window)), remoteRecord(place.get()), remoteInt(length),
                          remoteInt(capacity)},
                         [&](const RemoteArgs& r) { return readCountedBlock(r, 0, &text); });
    if (state != 0) text.assign(size_t(std::max<int32_t>(capacity, 0)), ' ');
    storeCounted(buffer, capacity, text);
    return 0;
}

int linputCall(bstring* buffer, int32_t capacity, WindowChannel* window, int32_t value1, int32_t value2,
               int32_t value3, int32_t value4, int32_t* outValue) {
    lmassert(buffer != nullptr);
    auto record = recordOrNull(window);
    auto input = serializeRecord(g_stubSession.inputState);
    auto current = newSerializeBufferFromText(buffer->text(), buffer->length);
    int32_t result = 0;
    std::string entered;
    int state = stubExchange(LINPUT_CALL,
                         {remoteRecord(record.get()), remoteRecord(input.get()), remoteInt(value1), remoteInt(value2),
                          remoteInt(value3), remoteRecord(current.get()), remoteInt(value4)},
                         [&](const RemoteArgs& r) {
                             // Decode everything before changing anything.
                             WindowChannel newWindow = window ? *window : WindowChannel();
                             InputState newState = g_stubSession.inputState;
                             if (readOptional(r, 1, window ? &newWindow : nullptr) != 0 ||
                                 readOptional(r, 2, &newState) != 0 || readCountedBlock(r, 3, &entered) != 0)
                                 return DAMAGED_MESSAGE;
                             if (window) *window = newWindow;
                             g_stubSession.inputState = newState;
                             result = r.intValue(0);
                             if (outValue) *outValue = r.intValue(4);
                             return 0;
                         });
    if (state != 0) return CLIENT_CONNECTION_FAILURE;
    storeCounted(buffer, capacity, entered);
    return result;
}

int32_t keyboardCall(int32_t kind, int32_t value) {
    if (g_clientServerMode) serviceConnection(0);
    bool debugger = g_pollDebugSocket && g_pollDebugSocket();
    if (!g_clientServerMode && g_processPendingEvents) g_processPendingEvents();
    if (g_connectionState != 0) {
        // While the link is down the debugger may still type.
        if (debugger && g_stubHooks.takeDebuggerKey) return g_stubHooks.takeDebuggerKey();
        return KEY_NONE;
    }
    bool& waiting = g_stubSession.inputWaiting[waitingFlagIndex(kind)];
    bool wasWaiting = waiting;
    waiting = false;
    bool ask = kind == 3 || kind == 6 || kind == 7 || kind == 11 || ((kind == 2 || kind == 4) && value >= 0) ||
               wasWaiting;
    if (!ask) return KEY_NONE;
    int32_t key = KEY_NONE;
    if (intExchange(KEYBOARD_CALL, {remoteInt(kind), remoteInt(value)}, &key) != 0) return KEY_NONE;
    if (key > 0) waiting = true;  // more input may be waiting
    return key;
}

int32_t keyboardCallRepeat(int32_t kind, int32_t value) {
    for (;;) {
        int32_t key = keyboardCall(kind, value);
        if (key != 1 || !(g_stubHooks.attentionIgnored && g_stubHooks.attentionIgnored())) return key;
    }
}

int fieldsCall(const FieldsRequest& request) {
    InputState& input = g_stubSession.inputState;
    input.flagB = g_stubHooks.soflowIgnored && g_stubHooks.soflowIgnored() ? 1 : 0;
    input.errorFlag = 0;
    input.flagC = 1;
    input.keyValue = KEY_NONE;
    auto inputBlock = serializeRecord(input);
    auto fieldSpecs = valueOrNull(request.fieldSpecs);
    auto highlightSpecs = valueOrNull(request.highlightSpecs);
    auto helpSpecs = valueOrNull(request.helpSpecs);
    auto operandArray = serializeRpnArguments(request.operands, request.operandCount);
    auto operands = serializeToBuffer(*operandArray);
    int32_t result = 0;
    int state = stubExchange(FIELDS_CALL,
                         {remoteInt(request.window), remoteInt(request.mode), remoteInt(request.flags),
                          remoteRecord(inputBlock.get()), remoteRecord(fieldSpecs.get()),
                          remoteRecord(highlightSpecs.get()), remoteRecord(helpSpecs.get()),
                          remoteRecord(operands.get())},
                         [&](const RemoteArgs& r) {
                             result = r.intValue(0);
                             if (readOptional(r, 1, &input) != 0) return DAMAGED_MESSAGE;
                             if (!r.hasData(2)) return 0;
                             SerializeArray returned;
                             if (returned.readInPlace(r.data(2), r.dataLength(2)) != 0) return DAMAGED_MESSAGE;
                             return deserializeRpnArguments(returned, request.operands, request.operandCount);
                         });
    if (state != 0) return request.mode == 1 && unwinding() ? 0 : CLIENT_CONNECTION_FAILURE;
    if (input.errorFlag != 0 && g_stubHooks.rememberFieldsClause) g_stubHooks.rememberFieldsClause();
    if (input.keyValue == KEY_NONE) return result;
    if (input.keyValue < 140 || input.keyValue > 142) g_stubSession.lastKeystroke = KEY_NONE;
    g_stubSession.lastExitKey = input.keyValue;
    if (result == 0 && input.flagC != 0 && g_stubHooks.keyEventAction &&
        g_stubHooks.keyEventAction(input.keyValue << 8))
        result = KEY_EVENT_TAKEN;
    return result;
}

int screenOpenCall(const ScreenOpenRequest& q) {
    auto record = recordOrNull(q.window);
    auto attribute = recordOrNull(q.attribute);
    auto openData = newActionBuffer(SCREEN_ACTION_OPEN, q.openText, 0);
    auto attribute2 = recordOrNull(q.attribute2);
    auto place = serializeRecord(q.position);
    return stubExchange(SCREEN_OPEN_CALL,
                    {remoteRecord(record.get()), remoteInt(q.parentWindow), remoteInt(q.value1),
                     remoteRecord(attribute.get()), remoteRecord(openData.get()), remoteText(q.texts[0]),
                     remoteText(q.texts[1]), remoteText(q.texts[2]), remoteText(q.texts[3]), remoteText(q.texts[4]),
                     remoteText(q.texts[5]), remoteInt(q.value2), remoteRecord(attribute2.get()),
                     remoteRecord(place.get()), remoteInt(q.value3), remoteText(q.text)},
                    [&](const RemoteArgs& r) { return readOptional(r, 0, q.window); }, true);
}

int mainWindowCall(const MainWindowRequest& q) {
    auto record = recordOrNull(q.window);
    return stubExchange(MAINWINDOW_CALL,
                    {remoteInt(q.openValues[0]), remoteInt(q.openValues[1]), remoteInt(q.rows), remoteInt(q.columns),
                     remoteText(q.name), remoteInt(q.values[0]), remoteInt(q.values[1]), remoteInt(q.values[2]),
                     remoteInt(q.values[3]), remoteRecord(record.get()), remoteInt(q.openFlags), remoteText(q.text)},
                    [&](const RemoteArgs& r) { return readOptional(r, 0, q.window); }, true);
}

int openDllScreenCall(const WindowChannel* window, int32_t option, const char* parameters, int32_t length) {
    auto record = recordOrNull(window);
    auto block = parameters ? newSerializeBufferFromText(parameters, length) : nullptr;
    int32_t result = 0;
    int state = intExchange(OPENDLLSCREEN_CALL, {remoteRecord(record.get()), remoteInt(option), remoteRecord(block.get())},
                            &result);
    return state == 0 ? result : failureCode(state, false);
}

void fieldsPrintlnAsync(int32_t window, const char* text, int32_t length, int32_t kind) {
    sendRemoteMessage(FIELDSPRINTLN_ASYNC,
                      {remoteInt(window), length > 0 ? remoteBlock(text, length) : remoteNull(), remoteInt(kind)});
}

int msgboxCall(const char* text, const char* caption, const char* buttons, const char* icon, int32_t* choice) {
    int previous = g_copySortIndexActive;
    setCopySortIndexActive(1);
    int32_t answer = 0;
    int state = intExchange(MSGBOX_CALL, {remoteText(text), remoteText(caption), remoteText(buttons), remoteText(icon)},
                            &answer);
    if (state != 0) return CLIENT_CONNECTION_FAILURE;
    setCopySortIndexActive(previous);
    if (answer < 0) return -answer;
    if (choice) *choice = answer;
    return 0;
}

// ---- menus -----------------------------------------------------------------

int menuInputInfoCall(int32_t window, int32_t option, ProgramValue* target) {
    if (target == nullptr) return RPN_STACK_UNDERFLOW;
    lmassert(target->isString());
    int32_t result = 0;
    int state = stubExchange(MENUINPUTINFO_CALL, {remoteInt(window), remoteInt(option)}, [&](const RemoteArgs& r) {
        SerializeArray texts;
        if (r.hasData(0) && texts.readInPlace(r.data(0), r.dataLength(0)) != 0) return DAMAGED_MESSAGE;
        int32_t count = texts.count();
        if (target->dimensionCount() == 1 && target->elementCount() < count) {
            target->dimensions[0] = count;
            target->strings.resize(size_t(count));
        }
        bool soflow = g_stubHooks.soflowIgnored && g_stubHooks.soflowIgnored();
        size_t n = target->strings.size();
        for (size_t i = 0; i < n; ++i) {
            std::string text = int32_t(i) < count ? elementText(texts.element(int32_t(i))) : std::string();
            if (int32_t(text.size()) > target->maxLength) {
                if (!soflow) {
                    result = 4;
                    break;
                }
                text.resize(size_t(target->maxLength));
            }
            target->strings[i] = std::move(text);
        }
        return 0;
    });
    return state == 0 ? result : failureCode(state, false);
}

int menuDisplayCall(int32_t window, const ProgramValue* const* values, int count) {
    if (count != 3 || values == nullptr || !values[0] || !values[1] || !values[2]) return RPN_STACK_UNDERFLOW;
    auto a = serializeValue(*values[0]);
    auto b = serializeValue(*values[1]);
    auto c = serializeValue(*values[2]);
    int32_t result = 0;
    int state = intExchange(MENUDISPLAY_CALL,
                            {remoteInt(window), remoteRecord(a.get()), remoteRecord(b.get()), remoteRecord(c.get())},
                            &result, true);
    return state == 0 ? result : failureCode(state, true);
}

int menuChangeCall(int32_t window, const ProgramValue* value, int32_t option) {
    if (value == nullptr) return RPN_STACK_UNDERFLOW;
    auto block = serializeValue(*value);
    int32_t result = 0;
    int state = intExchange(MENUCHANGE_CALL, {remoteInt(window), remoteRecord(block.get()), remoteInt(option)}, &result);
    return state == 0 ? result : failureCode(state, true);
}

int menuGetDataCall(int32_t item, char* out, int32_t capacity) {
    int32_t length = 0;
    int state = stubExchange(MENUGETDATA_CALL, {remoteInt(item)}, [&](const RemoteArgs& r) {
        std::string text = r.text(0);
        if (!text.empty() && int32_t(text.size()) <= capacity) {
            std::memcpy(out, text.data(), text.size());
            length = int32_t(text.size());
        }
        return 0;
    });
    return state == 0 ? length : 0;
}

// ---- client settings -------------------------------------------------------

int statusFontsCall(const std::function<int(const char* line)>& writeStatusLine, int* stop) {
    std::vector<std::string> names;
    int state = stubExchange(
        STATUSFONTS_CALL, {},
        [&](const RemoteArgs& r) {
            const char* slots = reinterpret_cast<const char*>(r.data(1));
            for (int32_t at = 0; at + FONT_NAME_SLOT <= r.dataLength(1); at += FONT_NAME_SLOT)
                names.emplace_back(slots + at, strnlen(slots + at, FONT_NAME_SLOT));
            return 0;
        },
        true);
    if (state != 0) return CLIENT_CONNECTION_FAILURE;
    for (const std::string& name : names) {
        std::string line = name + "\n";
        int rc = writeStatusLine(line.c_str());
        if (stop) *stop = rc;
    }
    return 0;
}

void sendFieldsConfig() {
    auto record = serializeRecord(g_stubSession.fieldsConfig);
    sendRemoteMessage(SETFIELDSCONFIG_ASYNC, {remoteRecord(record.get())});
}

void sendPictureCacheConfig(bool on) {
    g_stubSession.fieldsConfig.switches[PICTURE_CACHE_SWITCH] = on ? 1 : 0;
    sendFieldsConfig();
    sendRemoteMessage(CONFIGPICTCACHE_ASYNC, {});
}

void programControlAsync(int32_t flag) { sendRemoteMessage(PROGRAM_CONTROL_ASYNC, {remoteInt(flag)}); }

int setIconCall(const char* fileName) {
    int32_t result = 0;
    int state = intExchange(SET_ICON_CALL, {remoteText(fileName)}, &result);
    return state == 0 ? result : failureCode(state, true);
}

void configColorAsync(const char* name, int32_t value) {
    sendRemoteMessage(CONFIG_COLOR_ASYNC, {remoteText(name), remoteInt(value)});
}

int configAttributeCall(const char* name, ScreenAttribute* attributeA, ScreenAttribute* attributeB,
                        const char* fontText) {
    auto a = serializeRecord(*attributeA);
    auto b = serializeRecord(*attributeB);
    FontFlags flags = attributeA->fontFlags;
    int state = stubExchange(
        CONFIG_ATTRIBUTE_CALL,
        {remoteText(name), remoteRecord(a.get()), remoteRecord(b.get()), remoteText(fontText)},
        [&](const RemoteArgs& r) { return deserializeFontFlags(r.data(0), r.dataLength(0), flags); }, true);
    if (state != 0) return CLIENT_CONNECTION_FAILURE;
    attributeA->fontFlags = flags;
    attributeB->fontFlags = flags;
    return 0;
}

void attributeClearAsync() { sendRemoteMessage(ATTRIBUTE_CLEAR_ASYNC, {}); }

int selectChoiceCall(int32_t window, const std::vector<std::string>& choices, int32_t option, int32_t* chosen) {
    if (choices.empty()) return option;
    SerializeArray array;
    array.resize(int32_t(choices.size()));
    for (size_t i = 0; i < choices.size(); ++i)
        array.setBuffer(int32_t(i), std::make_unique<SerializeBuffer>(choices[i].c_str(), int32_t(choices[i].size()) + 1));
    auto list = serializeToBuffer(array);
    int32_t value = 0;
    int state = intExchange(SELECT_CHOICE_CALL,
                            {remoteInt(window), remoteText("Choose a library"), remoteRecord(list.get()), remoteInt(option)},
                            &value);
    if (state != 0) return CLIENT_CONNECTION_FAILURE;
    if (chosen) *chosen = value;
    return 0;
}

int curtabCall(int32_t window, int32_t option, int32_t* tab) {
    int32_t value = 0;
    int state = intExchange(CURTAB_CALL, {remoteInt(window), remoteInt(option)}, &value);
    *tab = state == 0 ? value : 0;
    return failureCode(state, true);
}

void screenFreezeAsync(bool freeze) { sendRemoteMessage(freeze ? FREEZE_ASYNC : THAW_ASYNC, {}); }

void menuSetOptionAsync(int32_t option) { sendRemoteMessage(MENUSETOPTION_ASYNC, {remoteInt(option)}); }

int menuGetOptionCall(int32_t* option) {
    int32_t value = 0;
    int state = intExchange(MENUGETOPTION_CALL, {}, &value);
    if (state != 0) return failureCode(state, false);
    *option = value;
    return 0;
}

int fontSizePosnCall() {
    int32_t answer = 0;
    int state = intExchange(FONT_SIZE_POSN_CALL, {}, &answer);
    return state == 0 ? answer : failureCode(state, true);
}

int setDirectoryCall(const char* directory, const char* clientBase) {
    int32_t result = 0;
    int state = intExchange(SET_DIRECTORY_CALL, {remoteText(directory), remoteText(clientBase)}, &result);
    return state == 0 ? result : failureCode(state, true);
}

int32_t monitorCountCall() {
    int32_t count = 1;
    return intExchange(MONITOR_COUNT_CALL, {}, &count) == 0 ? count : 1;
}

int getEnvValueCall(int32_t item, char* out, int32_t capacity, int32_t* length) {
    return envTextExchange(GET_ENV_VALUE_CALL, {remoteInt(item), remoteInt(capacity)}, out, capacity, length);
}

void setEnvValueAsync(int32_t item, const char* text) {
    sendRemoteMessage(SET_ENV_VALUE_ASYNC, {remoteInt(item), remoteText(text)});
}

int clientShellCall(int32_t consoleWindow, const char* command, int32_t flags, int32_t option) {
    int32_t result = 0;
    int state = intExchange(CLIENTSHELL_CALL, {remoteInt(consoleWindow), remoteText(command), remoteInt(flags), remoteInt(option)},
                            &result);
    return state == 0 ? result : failureCode(state, false);
}

int saveScreenCall(int32_t window, int32_t* id) {
    int32_t value = 0;
    int state = intExchange(SAVE_SCREEN_CALL, {remoteInt(window)}, &value);
    *id = state == 0 ? value : 0;
    return failureCode(state, false);
}

void restoreScreenAsync(int32_t window, int32_t id) {
    sendRemoteMessage(RESTORE_SCREEN_ASYNC, {remoteInt(window), remoteInt(id)});
}

void deleteScreenAsync(int32_t id) { sendRemoteMessage(DELETE_SCREEN_ASYNC, {remoteInt(id)}); }

// ---- built-in functions -----------------------------------------------------

namespace {

// Writes a returned program value into a target of the same element layout
// (redimensioned to the returned count). 0 or DAMAGED_MESSAGE.
int copyBackValue(const RemoteArgs& r, int i, ProgramValue* target) {
    if (target == nullptr || !r.hasData(i)) return 0;
    SerializeArray array;
    array.resize(1);
    array.setBuffer(0, std::make_unique<SerializeBuffer>(r.data(i), r.dataLength(i)));
    RpnOperand operand{0, target};
    return deserializeRpnArguments(array, &operand, 1);
}

// A program value argument; an absent value or an empty scalar text travels
// as absent.
std::unique_ptr<SerializeBuffer> valueOrNullIfEmpty(const ProgramValue* value) {
    if (value == nullptr) return nullptr;
    if (value->isString() && value->dimensionCount() == 0 && (value->strings.empty() || value->strings[0].empty()))
        return nullptr;
    return serializeValue(*value);
}

// The text of reply argument i into out when it fits: (error, text) replies
// of the component calls.
int vexExchange(int32_t callId, std::initializer_list<RemoteArg> args, ProgramValue* third, char* out,
                int32_t capacity, int32_t* length) {
    int32_t result = 0;
    *length = 0;
    int state = stubExchange(callId, args, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        if (third && copyBackValue(r, 2, third) != 0) return DAMAGED_MESSAGE;
        if (result != 0) return 0;
        std::string text = r.text(1);
        if (int32_t(text.size()) > capacity) {
            result = 9001;  // no room in the work area
            return 0;
        }
        std::memcpy(out, text.data(), text.size());
        *length = int32_t(text.size());
        return 0;
    });
    return state == 0 ? result : failureCode(state, false);
}

// The (error, text) replies of ENV$ values: the text only with error 0.
int envTextExchange(int32_t callId, std::initializer_list<RemoteArg> args, char* out, int32_t capacity,
                    int32_t* length) {
    int32_t result = 0;
    *length = 0;
    int state = stubExchange(callId, args, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        if (result != 0) return 0;
        std::string text = r.text(1);
        int32_t n = std::min<int32_t>(int32_t(text.size()), std::max<int32_t>(capacity, 0));
        if (n > 0) std::memcpy(out, text.data(), size_t(n));
        *length = n;
        return 0;
    });
    return state == 0 ? result : failureCode(state, false);
}

}  // namespace

int dllCall(RpnOperand* operands, int count, CallRecord* record, int32_t functionNumber) {
    auto array = serializeRpnArguments(operands, count);
    auto values = serializeToBuffer(*array);
    auto status = serializeRecord(*record);
    int32_t result = 0;
    int state = stubExchange(DLLCALL_CALL, {remoteRecord(values.get()), remoteRecord(status.get()), remoteInt(functionNumber)},
                             [&](const RemoteArgs& r) {
                                 CallRecord returned;
                                 if (!r.hasData(1) || deserializeRecord(r.data(1), r.dataLength(1), returned) != 0)
                                     return DAMAGED_MESSAGE;
                                 if (r.hasData(2)) {
                                     SerializeArray back;
                                     if (back.readInPlace(r.data(2), r.dataLength(2)) != 0 ||
                                         deserializeRpnArguments(back, operands, count) != 0)
                                         return DAMAGED_MESSAGE;
                                 }
                                 *record = returned;
                                 result = r.intValue(0);
                                 return 0;
                             });
    return state == 0 ? result : failureCode(state, false);
}

int vexPropertyCall(const ProgramValue* object, const ProgramValue* property, bool get, char* out,
                    int32_t capacity, int32_t* length) {
    auto a = valueOrNullIfEmpty(object);
    auto b = valueOrNullIfEmpty(property);
    return vexExchange(VEX_PROPERTY_CALL, {remoteRecord(a.get()), remoteRecord(b.get()), remoteInt(get ? 1 : 0)},
                       nullptr, out, capacity, length);
}

int vexInvokeCall(const ProgramValue* first, const ProgramValue* second, ProgramValue* third, char* out,
                  int32_t capacity, int32_t* length) {
    auto a = valueOrNullIfEmpty(first);
    auto b = valueOrNullIfEmpty(second);
    auto c = valueOrNull(third);
    return vexExchange(VEX_INVOKE_CALL, {remoteRecord(a.get()), remoteRecord(b.get()), remoteRecord(c.get())}, third,
                       out, capacity, length);
}

int getEnvOpenCall(int32_t window, int32_t item, char* out, int32_t capacity, int32_t* length) {
    return envTextExchange(GET_ENV_OPEN_CALL, {remoteInt(window), remoteInt(item), remoteInt(capacity)}, out, capacity,
                           length);
}

int monitorInfoCall(int32_t monitor, double values[4]) {
    int32_t result = 0;
    int state = stubExchange(MONITOR_INFO_CALL, {remoteInt(monitor)}, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        if (result != 0 || !r.hasData(1)) return 0;
        double read[4];
        if (readDoubleArray(r.data(1), r.dataLength(1), read, 4) != 0) return DAMAGED_MESSAGE;
        std::copy(read, read + 4, values);
        return 0;
    });
    return state == 0 ? result : failureCode(state, false);
}

int curWindowCall(int32_t argumentCount, int32_t argument, int32_t* value) {
    int32_t error = 0;
    *value = 0;
    int state = stubExchange(CURWINDOW_CALL, {remoteInt(argumentCount), remoteInt(argument)}, [&](const RemoteArgs& r) {
        error = r.intValue(0);
        if (error == 0) *value = r.intValue(1);
        return 0;
    });
    return state == 0 ? error : failureCode(state, true);
}

int getWindowInfoCall(int32_t window, int32_t item, double* values, int32_t count) {
    int state = stubExchange(GET_WINDOW_INFO_CALL, {remoteInt(window), remoteInt(item)}, [&](const RemoteArgs& r) {
        if (!r.hasData(0)) {
            std::fill(values, values + count, 0.0);
            return 0;
        }
        std::vector<double> read(size_t(std::max(count, 0)));
        if (readDoubleArray(r.data(0), r.dataLength(0), read.data(), count) != 0) return DAMAGED_MESSAGE;
        std::copy(read.begin(), read.end(), values);
        return 0;
    });
    return failureCode(state, false);
}

int getPrinterListCall(ProgramValue* names, int32_t* answer) {
    lmassert(names != nullptr && names->isString());
    auto list = serializeValue(*names);
    *answer = 0;
    int state = stubExchange(GET_PRINTER_LIST_CALL, {remoteRecord(list.get()), remoteInt(-1)}, [&](const RemoteArgs& r) {
        int32_t count = r.intValue(0);
        if (count >= 0 && copyBackValue(r, 1, names) != 0) return DAMAGED_MESSAGE;
        *answer = count;
        return 0;
    });
    return failureCode(state, true);
}

int getFontNameCall(int32_t fontId, char* out, int32_t capacity) {
    lmassert(capacity > 0);
    out[0] = '\0';
    int state = stubExchange(GET_FONT_NAME_CALL, {remoteInt(fontId)}, [&](const RemoteArgs& r) {
        std::string name = r.text(0);
        size_t n = std::min(name.size(), size_t(capacity - 1));
        std::memcpy(out, name.data(), n);
        out[n] = '\0';
        return 0;
    });
    return failureCode(state, false);
}

// ---- printed screens ----------------------------------------------------------

namespace {

std::string printScreenDevice(const PrintScreenSettings& s) {
    if (!s.device.empty()) return s.device;
    if (s.gui) return s.defaultPrinterOption ? "name=win:/10" : "name=win:/select";
    if (s.defaultPrinterOption || s.serverPrintingOption || s.defaultPrinterConfigured) return "NAME=PRN:/10";
    return s.selectionDevice;
}

void printScreenRequest(const RemoteArgs& args) {
    int32_t length = args.dataLength(2);
    // The text is a block of lines; a terminating zero is not part of it.
    if (length > 0 && args.data(2)[length - 1] == 0) --length;
    printScreenToPrinter(args.intValue(1), args.intValue(0), reinterpret_cast<const char*>(args.data(2)), length);
    sendRemoteMessage(PRINTSCREEN_RET, {});
}

const bool s_printScreenHandler = [] {
    setRemoteCallHandler(PRINTSCREEN_CALL, printScreenRequest);
    return true;
}();

}  // namespace

int printScreenToPrinter(int32_t lineWidth, int32_t lineCount, const char* text, int32_t textLength) {
    const PrintScreenSettings& settings = g_stubSession.printScreen;
    std::string device = printScreenDevice(settings);
    std::string rest = device.size() > 5 ? device.substr(5) : std::string();
    if (settings.gui && (startsWithNoCase(rest, "WIN:") || startsWithNoCase(rest, "PREVIEW:"))) {
        sendRemoteMessage(GUIPRINTSCREEN_ASYNC, {remoteText(rest.c_str())});
        return 0;
    }
    if (!g_stubHooks.openScreenPrintChannel || !g_stubHooks.writeScreenPrintChannel || !g_stubHooks.closeScreenPrintChannel)
        return -1;
    int32_t width = std::max<int32_t>(lineWidth, 0);
    if (int rc = g_stubHooks.openScreenPrintChannel(device.c_str(), width + 3); rc != 0) return rc;
    int32_t at = 0;
    for (int32_t line = 0; line < lineCount && text != nullptr; ++line) {
        int32_t n = std::min(width, std::max<int32_t>(textLength - at, 0));
        g_stubHooks.writeScreenPrintChannel(text + at, n);
        g_stubHooks.writeScreenPrintChannel("\r\n", 2);
        at += n;
    }
    if (settings.newPage) g_stubHooks.writeScreenPrintChannel("\f", 1);
    g_stubHooks.closeScreenPrintChannel();
    return 0;
}

// A system picture name stays inside the executable's folder: no absolute
// path and no ".." step.
static bool isPlainRelativeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void sendFileToClient(const char* name, int32_t replyId) {
    std::string path;
    int status = 0;
    if (replyId == GET_SYSTEM_PICTURE_RET) {
        path = g_stubSession.executableFolder + name;
        if (path.size() >= MAX_CLIENT_FILE_PATH)
            status = 4129;
        else if (!isPlainRelativeName(name))
            status = 4205;
    } else {
        char expanded[MAX_CLIENT_FILE_PATH];
        status = g_stubHooks.expandQdName ? g_stubHooks.expandQdName(name, expanded, sizeof expanded) : 4152;
        if (status == 0) path = expanded;
    }
    std::unique_ptr<uint8_t[]> bytes;
    int32_t length = 0;
    if (status == 0) status = readWholeFileForClient(path.c_str(), MAX_SOCKET_PACKET_LENGTH - 64, &bytes, &length);
    if (status != 0) logMessage(8, "File %s for the client not sent, error %i", name, status);
    sendRemoteMessage(replyId, {length > 0 ? remoteBlock(bytes.get(), length) : remoteNull(), remoteInt(status)});
}

// ---- start-up and end of the session ---------------------------------------

int checkVersionCall(const char* releaseText, bool* matched) {
    int32_t answer = 0;
    int state = intExchange(CHECK_VERSION_CALL, {remoteText(releaseText)}, &answer);
    *matched = state == 0 && answer != 0;
    if (*matched) g_versionMatched = true;
    return failureCode(state, false);
}

int getPlatformConfigCall(PlatformConfig* config) {
    int state = stubExchange(GET_PLATFORM_CONFIG_CALL, {}, [&](const RemoteArgs& r) {
        *config = PlatformConfig{r.text(0), r.text(1), r.text(2), r.text(3)};
        return 0;
    });
    return failureCode(state, false);
}

int initConfigGuiCall(int32_t* flagWord) {
    return failureCode(intExchange(INIT_CONFIG_GUI_CALL, {}, flagWord, true), false);
}

int getFieldsConfigCall() {
    int state = stubExchange(
        GETFIELDSCONFIG_CALL, {},
        [](const RemoteArgs& r) {
            FieldsConfig received;
            if (!r.hasData(0) || deserializeRecord(r.data(0), r.dataLength(0), received) != 0) return DAMAGED_MESSAGE;
            g_stubSession.fieldsConfig = received;
            return 0;
        },
        true);
    return failureCode(state, false);
}

int sessionIdCall(SessionInfo* info) {
    int state = stubExchange(SESSIONID_CALL, {}, [&](const RemoteArgs& r) {
        *info = SessionInfo{r.intValue(0), r.intValue(1), r.intValue(2)};
        return 0;
    });
    return failureCode(state, false);
}

int configWaitCall(int32_t flag, int32_t* answer) {
    return failureCode(intExchange(CONFIGWAIT_CALL, {remoteInt(flag)}, answer), false);
}

int getClientPlatformCall() {
    int state = stubExchange(
        GET_CLIENT_PLATFORM_CALL, {},
        [](const RemoteArgs& r) {
            ClientPlatform& p = g_stubSession.clientPlatform;
            p.known = true;
            p.platform = r.text(0);
            for (int i = 0; i < 6; ++i) p.description[i] = r.text(i + 1);
            p.hasLoaderVersion = r.hasData(7);
            p.loaderVersion = r.text(7);
            return 0;
        },
        true);
    return failureCode(state, false);
}

void termInitAsync() { sendRemoteMessage(TERM_INIT_ASYNC, {}); }

void screenChainAsync(int32_t chainId) { sendRemoteMessage(SCREEN_CHAIN_ASYNC, {remoteInt(chainId)}); }

void statusLineUpdateAllAsync(const StatusLineRecord& record) {
    auto block = serializeRecord(record);
    sendRemoteMessage(SLUPDATE_ALL_ASYNC, {remoteRecord(block.get())});
}

int mainExitingCall() { return failureCode(stubExchange(LMMAINEXITTING_CALL, {}, nullptr), false); }

int fatalErrorCall(const char* message, bool retryAllowed, int32_t* answer) {
    return failureCode(intExchange(FATALERROR_CALL, {remoteText(message), remoteInt(retryAllowed ? 1 : 0)}, answer),
                       false);
}

void configExitAsync() { sendRemoteMessage(CONFIG_EXIT_ASYNC, {}); }

void setCanCloseAsync(bool canClose) { sendRemoteMessage(SETCANCLOSE_ASYNC, {remoteInt(canClose ? 1 : 0)}); }

void menuNonRetainedAsync() { sendRemoteMessage(MENUNONRETAINED_ASYNC, {}); }

int loadAlternateVersionCall(const char* fileName, int32_t value, int32_t* answer) {
    return failureCode(intExchange(LOAD_ALTERNATE_VERSION_CALL, {remoteText(fileName), remoteInt(value)}, answer), false);
}

int transferProgramFile(const char* path, const char* name, std::string* failure) {
    char text[1200];
    auto fail = [&](int rc) {
        *failure = text;
        return rc;
    };
    auto waitFailed = [&] {
        failure->clear();
        return CLIENT_CONNECTION_FAILURE;
    };
    BlockFileReader file;
    if (int rc = file.open(path); rc != 0) {
        formatString(text, sizeof text, "Could not find the program file %s on server.", path);
        return fail(rc);
    }
    int error = 0;
    int64_t size = file.size(&error);
    if (size < 0 || size > INT32_MAX) {
        formatString(text, sizeof text, "Failed processing file size for program file transfer of %s.", path);
        return fail(size < 0 ? error : 4129);
    }
    int32_t answer = 0;
    if (intExchange(INIT_PROGRAM_FILE_TRANSFER_CALL, {remoteText(name), remoteInt(int32_t(size))}, &answer) != 0) {
        return waitFailed();
    }
    if (answer != 0) {
        formatString(text, sizeof text, "Failed initiating program file transfer on client for %s error %i.", name, answer);
        return fail(answer);
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[PROGRAM_FILE_BLOCK]);
    for (int64_t sent = 0; sent < size;) {
        int want = int(std::min<int64_t>(PROGRAM_FILE_BLOCK, size - sent));
        if (int rc = file.read(block.get(), want); rc != 0) {
            formatString(text, sizeof text, "Failed reading block for program file transfer of %s error %i.", path, rc);
            return fail(rc);
        }
        if (intExchange(TRANSFER_PROGRAM_FILE_DATA_CALL, {remoteBlock(block.get(), want)}, &answer) != 0) {
            return waitFailed();
        }
        if (answer != 0) {
            formatString(text, sizeof text, "Failed data transfer for program file %s error %i.", name, answer);
            return fail(answer);
        }
        sent += want;
    }
    if (intExchange(FINISH_PROGRAM_FILE_TRANSFER_CALL, {}, &answer) != 0) {
        return waitFailed();
    }
    if (answer != 0) {
        formatString(text, sizeof text, "Failed to finish program file transfer %s error %i.", name, answer);
        return fail(answer);
    }
    return 0;
}

int sendReconnectId() {
    uint8_t* id = g_stubSession.reconnectId;
    if (RAND_bytes(id, int(sizeof g_stubSession.reconnectId)) != 1)
        reportAssertion(__LINE__, __FILE__, "RAND_bytes(data, length)");
    return failureCode(stubExchange(SET_RECONNECT_ID_CALL, {remoteBlock(id, int32_t(sizeof g_stubSession.reconnectId))}, nullptr),
                       false);
}

namespace {
constexpr int64_t HANDOVER_SHUTDOWN_US = 10 * 1000000LL;
constexpr int64_t HANDOVER_ACCEPT_US = 1000 * 1000000LL;

// The TLS steps of the hand-over: true when a new session runs on the kept
// socket.
bool renewTlsSession() {
    if (g_sslSocket == nullptr) return false;
    int socket = g_sslSocket->m_socket;
    if (sslShutdownBothWays(g_sslSocket, HANDOVER_SHUTDOWN_US) != 0) {
        logMessage(0, "%s", g_sslSocket->m_errorText.c_str());
        return false;
    }
    closeSslConnection(false);
    std::string errorText;
    if (newSslConnection(socket, SslRole::Server, &errorText) != 0) {
        logMessage(0, "%s", errorText.c_str());
        ::close(socket);  // no record owns it any more
        return false;
    }
    if (sslHandshake(g_sslSocket, HANDOVER_ACCEPT_US, "accepting the updated client") != 0) {
        logMessage(0, "%s", g_sslSocket->m_errorText.c_str());
        return false;
    }
    return true;
}
}  // namespace

int startAlternateVersionCall() {
    int state = sendRemoteMessage(START_ALTERNATE_VERSION_CALL, {});
    // What the old library has not acknowledged is not resent to the new one.
    g_remoteLink.unacknowledged.clear();
    g_remoteLink.unacknowledgedBytes = 0;
    if (state == 0 && g_clientServerMode) {
        if (!renewTlsSession()) handleConnectionLoss();
    } else if (state == 0 && !switchToUpdatedLocalClient()) {
        // The hosted copy had nothing to hand over to: no copy will answer.
        logMessage(0, "The client library handed over to no updated copy.");
        return CLIENT_CONNECTION_FAILURE;
    }
    if (state == 0) state = waitForReply(START_ALTERNATE_VERSION_RET);
    return failureCode(state, false);
}
