// Runtime-to-client call stubs against a scripted in-process client.
#include "stubs.h"
#include "config.h"
#include "stubs_files.h"

#include "names.h"
#include "qdfile.h"

#include "lmssl.h"
#include "link_state.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One frame the runtime sent, with its argument list read back.
struct Sent {
    std::unique_ptr<SocketPacket> packet;
    RemoteArgs args;
    int32_t id() const { return packet->getMessageId(); }
    Bytes body() const { return Bytes(packet->body(), packet->body() + packet->bodyLength()); }
};

// The body the runtime must send for a message (line number 0).
Bytes expectedBody(int32_t id, std::initializer_list<RemoteArg> args) {
    auto p = buildRemotePacket(id, args.begin(), int(args.size()), true, 0);
    return Bytes(p->body(), p->body() + p->bodyLength());
}

// The scripted client: it records every frame and answers calls through
// the test's script.
struct Peer {
    static inline std::vector<Sent> sent;
    static inline std::function<void(const Sent&)> answer;
    static void transfer(const uint8_t* frame) {
        Sent s;
        s.packet = std::make_unique<SocketPacket>();
        s.packet->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(s.packet->data(), frame, readBigEndian32(frame));
        EXPECT_EQ(readRemoteArgs(*s.packet, s.args, true), 0);
        sent.push_back(std::move(s));
    }
    static int receive() {
        if (!sent.empty() && isCallId(sent.back().id()) && answer) answer(sent.back());
        return 0;
    }
    static void reply(int32_t id, std::initializer_list<RemoteArg> args) {
        receiveFromLocalClient(buildRemotePacket(id, args.begin(), int(args.size()), false, 0)->data());
    }
    // Answers every call with the same reply arguments.
    static void answerWith(std::vector<RemoteArg> args) {
        answer = [args](const Sent& call) {
            receiveFromLocalClient(buildRemotePacket(20000 - call.id(), args.data(), int(args.size()), false, 0)->data());
        };
    }
    std::vector<int32_t> static ids() {
        std::vector<int32_t> v;
        for (const Sent& s : sent) v.push_back(s.id());
        return v;
    }
};

bool s_unwinding = false;
bool s_soflow = false;
bool s_attentionIgnored = false;
int s_remembered = 0;
std::vector<int32_t> s_offeredKeys;
bool s_takeKeys = false;

// A fresh link and stub session; versionMatched as the test needs it.
void resetLinkAndSession(bool versionMatched) {
    resetRemoteLink();
    resetStubSession();
    g_connectionState = 0;
    g_suppressFatalErrors = 0;
    g_copySortIndexActive = 0;
    g_versionMatched = versionMatched;
    g_runReconnect = nullptr;
}

class Stubs : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        resetLinkAndSession(true);
        Peer::sent.clear();
        Peer::answer = nullptr;
        s_unwinding = s_soflow = s_attentionIgnored = s_takeKeys = false;
        s_remembered = 0;
        s_offeredKeys.clear();
        g_stubHooks = StubHooks();
        g_stubHooks.unwinding = [] { return s_unwinding; };
        g_stubHooks.soflowIgnored = [] { return s_soflow; };
        g_stubHooks.attentionIgnored = [] { return s_attentionIgnored; };
        g_stubHooks.rememberFieldsClause = [] { ++s_remembered; };
        g_stubHooks.keyEventAction = [](int32_t key) {
            s_offeredKeys.push_back(key);
            return s_takeKeys;
        };
        useLocalClientTransport(Peer::transfer, Peer::receive);
    }
    void TearDown() override {
        clearClientTransport();
        Peer::answer = nullptr;
        g_stubHooks = StubHooks();
    }
};

WindowChannel window(int32_t number) {
    WindowChannel w;
    w.ufnbr = number;
    w.height = 24;
    w.width = 80;
    return w;
}

// ---- calls whose reply is one value: exact request bytes, decoding, failure

struct IntCallCase {
    const char* name;
    std::function<int(int32_t* out)> invoke;
    std::function<Bytes()> request;  // the expected body
    int32_t callId;
    int32_t replyValue;
    int result;   // with the reply
    int32_t out;  // the out value with the reply (-999: none)
    int failed;   // when the reply is damaged
};

const ProgramValue s_text{ProgramValue::STRING, 10, {}, {}, {"TEXT"}};

std::vector<IntCallCase> intCallCases() {
    return {
        {"msgbox answer", [](int32_t* o) { return msgboxCall("Text", "Title", "OK", "ERR", o); },
         [] { return expectedBody(MSGBOX_CALL, {remoteText("Text"), remoteText("Title"), remoteText("OK"), remoteText("ERR")}); },
         MSGBOX_CALL, 2, 0, 2, 4620},
        {"msgbox error negated", [](int32_t* o) { return msgboxCall("T", nullptr, nullptr, nullptr, o); },
         [] { return expectedBody(MSGBOX_CALL, {remoteText("T"), remoteNull(), remoteNull(), remoteNull()}); },
         MSGBOX_CALL, -4152, 4152, -999, 4620},
        {"set icon", [](int32_t*) { return setIconCall("app.ico"); },
         [] { return expectedBody(SET_ICON_CALL, {remoteText("app.ico")}); }, SET_ICON_CALL, 5, 5, -999, 4620},
        {"set directory", [](int32_t*) { return setDirectoryCall("C:\\work\\", nullptr); },
         [] { return expectedBody(SET_DIRECTORY_CALL, {remoteText("C:\\work\\"), remoteNull()}); }, SET_DIRECTORY_CALL, 0,
         0, -999, 4620},
        {"client shell", [](int32_t*) { return clientShellCall(0, "dir", 0x40, 30); },
         [] { return expectedBody(CLIENTSHELL_CALL, {remoteInt(0), remoteText("dir"), remoteInt(0x40), remoteInt(30)}); },
         CLIENTSHELL_CALL, 4300, 4300, -999, 4620},
        {"monitor count", [](int32_t*) { return int(monitorCountCall()); },
         [] { return expectedBody(MONITOR_COUNT_CALL, {}); }, MONITOR_COUNT_CALL, 3, 3, -999, 1},
        {"current tab", [](int32_t* o) { return curtabCall(7, 1, o); },
         [] { return expectedBody(CURTAB_CALL, {remoteInt(7), remoteInt(1)}); }, CURTAB_CALL, 4, 0, 4, 4620},
        {"select choice", [](int32_t* o) { return selectChoiceCall(2, {"LIBA", "LIBB"}, 1, o); },
         [] {
             SerializeArray a;
             a.resize(2);
             a.setBuffer(0, std::make_unique<SerializeBuffer>("LIBA", 5));
             a.setBuffer(1, std::make_unique<SerializeBuffer>("LIBB", 5));
             auto list = serializeToBuffer(a);
             return expectedBody(SELECT_CHOICE_CALL,
                                 {remoteInt(2), remoteText("Choose a library"), remoteBuffer(list.get()), remoteInt(1)});
         },
         SELECT_CHOICE_CALL, 0, 0, 0, 4620},
        {"menu change", [](int32_t*) { return menuChangeCall(3, &s_text, 35); },
         [] {
             auto v = serializeValue(s_text);
             return expectedBody(MENUCHANGE_CALL, {remoteInt(3), remoteBuffer(v.get()), remoteInt(35)});
         },
         MENUCHANGE_CALL, 0, 0, -999, 4620},
        {"open outside-manager screen", [](int32_t*) { return openDllScreenCall(nullptr, 2, "FORM=A", 6); },
         [] {
             auto b = newSerializeBufferFromText("FORM=A", 6);
             return expectedBody(OPENDLLSCREEN_CALL, {remoteNull(), remoteInt(2), remoteBuffer(b.get())});
         },
         OPENDLLSCREEN_CALL, 0, 0, -999, 4620},
        {"save screen", [](int32_t* o) { return saveScreenCall(4, o); },
         [] { return expectedBody(SAVE_SCREEN_CALL, {remoteInt(4)}); }, SAVE_SCREEN_CALL, 12, 0, 12, 4620},
        {"version check", [](int32_t* o) { bool m = false; int rc = checkVersionCall("Release 1.0A", &m); *o = m; return rc; },
         [] { return expectedBody(CHECK_VERSION_CALL, {remoteText("Release 1.0A")}); }, CHECK_VERSION_CALL, 1, 0, 1, 4620},
        {"configuration wait", [](int32_t* o) { return configWaitCall(1, o); },
         [] { return expectedBody(CONFIGWAIT_CALL, {remoteInt(1)}); }, CONFIGWAIT_CALL, 0, 0, 0, 4620},
        {"first screen chain flags", [](int32_t* o) { return initConfigGuiCall(o); },
         [] { return expectedBody(INIT_CONFIG_GUI_CALL, {}); }, INIT_CONFIG_GUI_CALL, 0x11, 0, 0x11, 4620},
        {"alternate version", [](int32_t* o) { return loadAlternateVersionCall("lmclientdll.so", 1, o); },
         [] { return expectedBody(LOAD_ALTERNATE_VERSION_CALL, {remoteText("lmclientdll.so"), remoteInt(1)}); },
         LOAD_ALTERNATE_VERSION_CALL, -1, 0, -1, 4620},
        {"fatal error", [](int32_t* o) { return fatalErrorCall("Boom", true, o); },
         [] { return expectedBody(FATALERROR_CALL, {remoteText("Boom"), remoteInt(1)}); }, FATALERROR_CALL, 1, 0, 1, 4620},
    };
}

TEST_F(Stubs, IntReplyCallsSendTheirArgumentsAndDecodeTheReply) {
    for (const IntCallCase& c : intCallCases()) {
        SetUp();
        Peer::answerWith({remoteInt(c.replyValue)});
        int32_t out = -999;
        EXPECT_EQ(c.invoke(&out), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        Sent* call = nullptr;
        for (Sent& s : Peer::sent)
            if (s.id() == c.callId) call = &s;
        ASSERT_NE(call, nullptr) << c.name;
        EXPECT_EQ(call->body(), c.request()) << c.name;
        EXPECT_EQ(g_connectionState, 0) << c.name;
    }
}

TEST_F(Stubs, DamagedOrMissingRepliesGiveTheFailureResultWithoutACrash) {
    for (const IntCallCase& c : intCallCases()) {
        for (int variant = 0; variant < 2; ++variant) {
            SetUp();
            if (variant == 0)
                Peer::answerWith({remoteText("not an int")});  // wrong kind
            else
                Peer::answer = [](const Sent&) {};  // no reply at all
            int32_t out = -999;
            EXPECT_EQ(c.invoke(&out), c.failed) << c.name << " variant " << variant;
            EXPECT_EQ(g_connectionState, 2) << c.name;
        }
    }
}

TEST_F(Stubs, TolerantStubsGiveZeroWhileUnwinding) {
    struct Case {
        const char* name;
        std::function<int()> invoke;
        int tolerant;
    } cases[] = {
        {"set icon", [] { return setIconCall("x"); }, 0},
        {"set directory", [] { return setDirectoryCall("C:\\", "/base"); }, 0},
        {"current tab", [] { int32_t t = 9; int rc = curtabCall(1, 0, &t); EXPECT_EQ(t, 0); return rc; }, 0},
        {"menu change", [] { return menuChangeCall(1, &s_text, 34); }, 0},
        {"client shell is not tolerant", [] { return clientShellCall(0, "x", 0, 0); }, 4620},
        {"fields in mode 2 is not tolerant", [] { FieldsRequest r; r.mode = 2; return fieldsCall(r); }, 4620},
        {"fields in mode 1", [] { FieldsRequest r; r.mode = 1; return fieldsCall(r); }, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        s_unwinding = true;
        Peer::answer = [](const Sent&) {};
        EXPECT_EQ(c.invoke(), c.tolerant) << c.name;
    }
}

TEST_F(Stubs, MsgboxSuspendsTheSilenceRuleAroundTheCall) {
    g_copySortIndexActive = 0;
    Peer::answer = [](const Sent&) {
        EXPECT_EQ(g_copySortIndexActive, 1);
        Peer::reply(MSGBOX_RET, {remoteInt(1)});
    };
    int32_t choice = 0;
    ASSERT_EQ(msgboxCall("a", "b", "YN", "QST", &choice), 0);
    EXPECT_EQ(Peer::ids(), (std::vector<int32_t>{SET_COPY_SORT_INDEX_ACTIVE_ASYNC, MSGBOX_CALL,
                                                 SET_COPY_SORT_INDEX_ACTIVE_ASYNC}));
    EXPECT_EQ(Peer::sent[0].args.intValue(0), 1);
    EXPECT_EQ(Peer::sent[2].args.intValue(0), 0);
    EXPECT_EQ(g_copySortIndexActive, 0);

    SetUp();
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(msgboxCall("a", "b", "YN", "QST", &choice), 4620);
    EXPECT_EQ(g_copySortIndexActive, 1);  // left as it was at the failure
}

// ---- screen ------------------------------------------------------------------

TEST_F(Stubs, ScreenCallSendsEightArgumentsAndTakesTheWindowBack) {
    WindowChannel w = window(3);
    ScreenAttribute attribute;
    attribute.flags = 0x101;
    WindowChannel back = window(3);
    back.cursorPosition = 5 * 256 + 9;
    back.lastControl = 13;
    auto backBlock = serializeRecord(back);
    Peer::answerWith({remoteInt(7), remoteBuffer(backBlock.get())});

    EXPECT_EQ(screenCall(&w, 241, ScreenPosition{5, 4}, 1, 2, "hi", 0, 3, &attribute), 7);
    ASSERT_EQ(Peer::sent.size(), 1u);
    auto record = serializeRecord(window(3));
    auto place = serializeRecord(ScreenPosition{5, 4});
    auto attr = serializeRecord(attribute);
    EXPECT_EQ(Peer::sent[0].body(),
              expectedBody(SCREEN_CALL, {remoteBuffer(record.get()), remoteInt(241), remoteBuffer(place.get()),
                                         remoteInt(1), remoteInt(2), remoteBlock("hi", 3), remoteInt(3),
                                         remoteBuffer(attr.get())}));
    EXPECT_EQ(w.cursorPosition, back.cursorPosition);
    EXPECT_EQ(w.lastControl, 13);
}

TEST_F(Stubs, ScreenCallActionDataAndAbsentArguments) {
    struct Case {
        int action;
        const char* data;
        int32_t length;
        Bytes expected;  // the sixth argument's bytes, empty for absent
    } cases[] = {
        {225, "ab\0c", 4, {0, 0, 0, 4, 'a', 'b', 0, 'c'}},  // raw: counted block
        {241, "xy", 0, {'x', 'y', 0}},                       // text: with its terminator
        {1280, nullptr, 0, {}},                              // no data: absent
    };
    for (const Case& c : cases) {
        SetUp();
        Peer::answerWith({remoteInt(0), remoteNull()});
        EXPECT_EQ(screenCall(nullptr, c.action, ScreenPosition{0, 0}, 0, 0, c.data, c.length, 0, nullptr), 0);
        const RemoteArgs& a = Peer::sent[0].args;
        EXPECT_EQ(a.lengths[0], 0);  // no window: absent
        EXPECT_EQ(Bytes(a.data(5), a.data(5) + a.dataLength(5)), c.expected) << c.action;
        EXPECT_EQ(a.lengths[7], 0);
    }
}

TEST_F(Stubs, ScreenCallPositionLimits) {
    Peer::answerWith({remoteInt(0), remoteNull()});
    for (ScreenPosition ok : {ScreenPosition{-1, 300}, ScreenPosition{250, 250}})
        EXPECT_EQ(screenCall(nullptr, 1280, ok, 0, 0, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(Peer::sent.size(), 2u);
}

TEST(StubsDeathTest, ScreenCallRefusesPositionsAbove250) {
    for (ScreenPosition bad : {ScreenPosition{251, 1}, ScreenPosition{1, 251}})
        EXPECT_DEATH(screenCall(nullptr, 1280, bad, 0, 0, nullptr, 0, 0, nullptr), "Bad posn for screen\\.");
}

TEST_F(Stubs, ScreenCallFailuresGiveZeroAndKeepTheWindow) {
    WindowChannel w = window(2);
    Bytes shortRecord(62, 0);  // one byte short of a window record
    Peer::answerWith({remoteInt(9), remoteBlock(shortRecord.data(), 62)});
    EXPECT_EQ(screenCall(&w, 1280, ScreenPosition{0, 0}, 0, 0, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(w.ufnbr, 2);
    EXPECT_EQ(g_connectionState, 2);
}

TEST_F(Stubs, ReadScreenStoresTheCountedTextOrBlanks) {
    char storage[4 + 8];
    bstring* buffer = reinterpret_cast<bstring*>(storage);
    auto text = newSerializeBufferFromText("HELLO WORLD", 11);
    Peer::answerWith({remoteBuffer(text.get())});
    EXPECT_EQ(readScreenCall(nullptr, ScreenPosition{2, 3}, 11, buffer, 8), 0);
    EXPECT_EQ(std::string(buffer->text(), size_t(buffer->length)), "HELLO WO");  // cut to the capacity
    auto place = serializeRecord(ScreenPosition{2, 3});
    EXPECT_EQ(Peer::sent[0].body(),
              expectedBody(READ_SCREEN_CALL, {remoteInt(-1), remoteBuffer(place.get()), remoteInt(11), remoteInt(8)}));

    SetUp();
    const uint8_t lying[] = {0, 0, 0, 9, 'a'};  // claims 9 bytes, holds 1
    Peer::answerWith({remoteBlock(lying, 5)});
    EXPECT_EQ(readScreenCall(nullptr, ScreenPosition{2, 3}, 5, buffer, 5), 0);
    EXPECT_EQ(std::string(buffer->text(), size_t(buffer->length)), "     ");
}

TEST_F(Stubs, ScreenOpenSendsSixteenArgumentsInOrder) {
    WindowChannel w = window(5);
    WindowChannel stored = window(5);
    stored.topRow = 3;
    auto storedBlock = serializeRecord(stored);
    Peer::answer = [&](const Sent&) {
        EXPECT_EQ(g_suppressFatalErrors, 1);
        Peer::reply(SCREEN_OPEN_RET, {remoteBuffer(storedBlock.get())});
    };
    ScreenOpenRequest q;
    q.window = &w;
    q.parentWindow = 0;
    q.openText = "SROW=2";
    q.texts[2] = "Caption";
    q.position = ScreenPosition{1, 2};
    q.value3 = 9;
    q.text = "end";
    EXPECT_EQ(screenOpenCall(q), 0);
    const RemoteArgs& a = Peer::sent[0].args;
    ASSERT_EQ(a.count, 16);
    EXPECT_EQ(a.text(4), "SROW=2");
    EXPECT_EQ(a.text(7), "Caption");
    EXPECT_EQ(a.lengths[5], 0);
    EXPECT_EQ(a.intValue(14), 9);
    EXPECT_EQ(a.text(15), "end");
    EXPECT_EQ(w.topRow, 3);
    EXPECT_EQ(g_suppressFatalErrors, 0);
}

// ---- line input --------------------------------------------------------------

TEST_F(Stubs, LineInputSendsTheTextAndTakesBackTextWindowAndInputState) {
    char storage[4 + 6];
    bstring* buffer = reinterpret_cast<bstring*>(storage);
    std::memcpy(buffer->text(), "abc", 3);
    buffer->length = 3;
    g_stubSession.inputState.CNT = 4;
    WindowChannel w = window(1);
    WindowChannel back = window(1);
    back.nextPrintPosition = 81;
    InputState state;
    state.keyValue = 0x0300;
    auto backBlock = serializeRecord(back);
    auto stateBlock = serializeRecord(state);
    auto entered = newSerializeBufferFromText("entered!", 8);
    Peer::answerWith({remoteInt(10000), remoteBuffer(backBlock.get()), remoteBuffer(stateBlock.get()),
                      remoteBuffer(entered.get()), remoteInt(101)});
    int32_t outValue = 0;
    EXPECT_EQ(linputCall(buffer, 6, &w, 1, 2, 3, 4, &outValue), 10000);
    EXPECT_EQ(std::string(buffer->text(), size_t(buffer->length)), "entere");
    EXPECT_EQ(outValue, 101);
    EXPECT_EQ(w.nextPrintPosition, 81);
    EXPECT_EQ(g_stubSession.inputState.keyValue, 0x0300);

    InputState sentState;
    sentState.CNT = 4;
    auto record = serializeRecord(window(1));
    auto input = serializeRecord(sentState);
    auto text = newSerializeBufferFromText("abc", 3);
    EXPECT_EQ(Peer::sent[0].body(),
              expectedBody(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(input.get()), remoteInt(1),
                                         remoteInt(2), remoteInt(3), remoteBuffer(text.get()), remoteInt(4)}));
}

TEST_F(Stubs, LineInputWithADamagedReplyChangesNothing) {
    char storage[4 + 6];
    bstring* buffer = reinterpret_cast<bstring*>(storage);
    buffer->length = 0;
    WindowChannel w = window(1);
    auto good = serializeRecord(window(8));
    Bytes badState(86, 0);
    auto entered = newSerializeBufferFromText("x", 1);
    Peer::answerWith({remoteInt(0), remoteBuffer(good.get()), remoteBlock(badState.data(), 86),
                      remoteBuffer(entered.get()), remoteInt(0)});
    EXPECT_EQ(linputCall(buffer, 6, &w, 0, 0, 0, 0, nullptr), 4620);
    EXPECT_EQ(w.ufnbr, 1);
    EXPECT_EQ(buffer->length, 0);
}

// ---- keyboard ----------------------------------------------------------------

TEST_F(Stubs, KeyboardAsksTheClientOnlyWhenTheKindCallsForIt) {
    struct Case {
        int32_t kind, value;
        bool announced;  // KEYBOARD_MOUSE_ASYNC arrived first
        bool asks;
    } cases[] = {
        {5, 0, false, false}, {5, 0, true, true},   {3, -1, false, true}, {6, 0, false, true},
        {7, 0, false, true},  {11, 65, false, true}, {2, -1, false, false}, {2, 0, false, true},
        {4, 10, false, true}, {9, -1, false, false}, {9, -1, true, true},  {10, -1, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.announced) Peer::reply(KEYBOARD_MOUSE_ASYNC, {});
        Peer::answerWith({remoteInt(65)});
        EXPECT_EQ(keyboardCall(c.kind, c.value), c.asks ? 65 : -1) << c.kind;
        EXPECT_EQ(Peer::sent.size(), c.asks ? 1u : 0u) << c.kind;
        if (c.asks) {
            EXPECT_EQ(Peer::sent[0].body(), expectedBody(KEYBOARD_CALL, {remoteInt(c.kind), remoteInt(c.value)}));
        }
    }
}

TEST_F(Stubs, KeyboardFlagsAreKeptPerKindAndRearmedByAKey) {
    Peer::reply(KEYBOARD_MOUSE_ASYNC, {});
    Peer::answerWith({remoteInt(66)});
    EXPECT_EQ(keyboardCall(9, -1), 66);  // flag of kind 9 used and set again by the key
    EXPECT_EQ(keyboardCall(9, -1), 66);
    Peer::answerWith({remoteInt(-1)});
    EXPECT_EQ(keyboardCall(9, -1), -1);
    EXPECT_EQ(Peer::sent.size(), 3u);
    EXPECT_EQ(keyboardCall(9, -1), -1);  // no key came: not asked again
    EXPECT_EQ(Peer::sent.size(), 3u);
    EXPECT_EQ(keyboardCall(10, -1), -1);  // kind 10's own flag is still set
    EXPECT_EQ(Peer::sent.size(), 4u);
}

TEST_F(Stubs, KeyboardRepeatsTheAttentionKeyOnlyWhileItIsIgnored) {
    std::vector<int32_t> keys;
    Peer::answer = [&](const Sent&) {
        int32_t key = keys.empty() ? 70 : keys.front();
        if (!keys.empty()) keys.erase(keys.begin());
        Peer::reply(KEYBOARD_RET, {remoteInt(key)});
    };
    keys = {1, 1, 70};
    s_attentionIgnored = true;
    EXPECT_EQ(keyboardCallRepeat(6, 0), 70);
    EXPECT_EQ(Peer::sent.size(), 3u);
    keys = {1, 70};
    s_attentionIgnored = false;
    EXPECT_EQ(keyboardCallRepeat(6, 0), 1);
}

TEST_F(Stubs, KeyboardWhileTheLinkIsDown) {
    g_connectionState = 2;
    EXPECT_EQ(keyboardCall(6, 0), -1);
    static int32_t s_key;
    s_key = 4097;
    g_pollDebugSocket = [] { return true; };
    g_stubHooks.takeDebuggerKey = [] {
        int32_t k = s_key;
        s_key = -1;
        return k;
    };
    EXPECT_EQ(keyboardCall(6, 0), 4097);
    EXPECT_EQ(keyboardCall(6, 0), -1);
    g_pollDebugSocket = nullptr;
    EXPECT_TRUE(Peer::sent.empty());
}

// ---- fields ------------------------------------------------------------------

struct FieldsFixture : Stubs {
    ProgramValue specs{ProgramValue::STRING, 20, {}, {}, {"10,10,C 8"}};
    ProgramValue name{ProgramValue::STRING, 8, {}, {}, {"old"}};
    ProgramValue amount{0, 0, {}, {1.5}, {}};
    RpnOperand operands[3] = {{0, &name}, {7, nullptr}, {0, &amount}};
    std::unique_ptr<SerializeBuffer> stateBlock, arrayBlock;  // the client's answer
    FieldsRequest request() {
        FieldsRequest r;
        r.window = 0;
        r.mode = 2;
        r.flags = 4;
        r.fieldSpecs = &specs;
        r.operands = operands;
        r.operandCount = 3;
        return r;
    }
    // The client answers with result, an input state whose key and error flag
    // are given, and new values.
    void answer(int32_t result, int32_t key, int32_t errorFlag, uint8_t flagC = 1) {
        InputState s = g_stubSession.inputState;
        s.keyValue = key;
        s.errorFlag = errorFlag;
        s.flagC = flagC;
        ProgramValue newName{ProgramValue::STRING, 8, {}, {}, {"Smith"}};
        ProgramValue newAmount{0, 0, {}, {42.25}, {}};
        RpnOperand back[3] = {{0, &newName}, {7, nullptr}, {0, &newAmount}};
        auto array = serializeRpnArguments(back, 3);
        stateBlock = serializeRecord(s);
        arrayBlock = serializeToBuffer(*array);
        Peer::answerWith({remoteInt(result), remoteBuffer(stateBlock.get()), remoteBuffer(arrayBlock.get())});
    }
};

TEST_F(FieldsFixture, SendsTheRequestAndWritesTheValuesBack) {
    s_soflow = true;
    g_stubSession.inputState.errorFlag = 5;
    answer(0, -1, 0);
    EXPECT_EQ(fieldsCall(request()), 0);
    EXPECT_EQ(name.strings[0], "Smith");
    EXPECT_EQ(amount.numbers[0], 42.25);

    InputState sentState;
    sentState.flagB = 1;
    sentState.flagC = 1;
    sentState.keyValue = -1;
    auto input = serializeRecord(sentState);
    auto specBlock = serializeValue(specs);
    ProgramValue oldName{ProgramValue::STRING, 8, {}, {}, {"old"}};
    ProgramValue oldAmount{0, 0, {}, {1.5}, {}};
    RpnOperand old[3] = {{0, &oldName}, {7, nullptr}, {0, &oldAmount}};
    auto array = serializeRpnArguments(old, 3);
    auto arrayBlock = serializeToBuffer(*array);
    EXPECT_EQ(Peer::sent[0].body(),
              expectedBody(FIELDS_CALL, {remoteInt(0), remoteInt(2), remoteInt(4), remoteBuffer(input.get()),
                                         remoteBuffer(specBlock.get()), remoteNull(), remoteNull(),
                                         remoteBuffer(arrayBlock.get())}));
}

TEST_F(FieldsFixture, ExitKeysAndKeyEvents) {
    struct Case {
        const char* name;
        int32_t result, key, errorFlag;
        uint8_t flagC;
        bool take;
        int expected;
        int32_t lastKeystroke;  // after the call (it was 77)
        size_t offered;
        int remembered;
    } cases[] = {
        {"no key: result unchanged", 3, -1, 0, 1, true, 3, 77, 0, 0},
        {"key taken by the program", 0, 0x0500, 0, 1, true, 10003, -1, 1, 0},
        {"key not taken", 0, 0x0500, 0, 1, false, 0, -1, 1, 0},
        {"flag C cleared: not offered", 0, 0x0500, 0, 0, true, 0, -1, 0, 0},
        {"error result: not offered", 58, 0x0500, 1, 1, true, 58, -1, 0, 1},
        {"key 141 keeps the keystroke", 0, 141, 0, 1, false, 0, 77, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        g_stubSession.lastKeystroke = 77;
        s_takeKeys = c.take;
        answer(c.result, c.key, c.errorFlag, c.flagC);
        EXPECT_EQ(fieldsCall(request()), c.expected) << c.name;
        EXPECT_EQ(g_stubSession.lastKeystroke, c.lastKeystroke) << c.name;
        EXPECT_EQ(s_offeredKeys.size(), c.offered) << c.name;
        if (c.offered) {
            EXPECT_EQ(s_offeredKeys[0], c.key << 8) << c.name;
        }
        if (c.key != -1) {
            EXPECT_EQ(g_stubSession.lastExitKey, c.key) << c.name;
        }
        EXPECT_EQ(s_remembered, c.remembered) << c.name;
    }
}

TEST_F(FieldsFixture, AValueOfAnotherKindFailsTheLink) {
    ProgramValue wrong{0, 0, {}, {1}, {}};  // a number where a string went out
    RpnOperand back[3] = {{0, &wrong}, {7, nullptr}, {0, &wrong}};
    auto array = serializeRpnArguments(back, 3);
    auto arrayBlock = serializeToBuffer(*array);
    Peer::answerWith({remoteInt(0), remoteNull(), remoteBuffer(arrayBlock.get())});
    EXPECT_EQ(fieldsCall(request()), 4620);
    EXPECT_EQ(name.strings[0], "old");
}

// ---- menus -------------------------------------------------------------------

TEST_F(Stubs, MenuInputInfoFillsTheTargetArray) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool soflow;
        int result;
        std::vector<std::string> expected;
    } cases[] = {
        {"more texts grow the array", {"A", "B", "C"}, false, 0, {"A", "B", "C"}},
        {"fewer texts empty the rest", {"A"}, false, 0, {"A", ""}},
        {"too long without tolerance", {"A", "TOOLONG"}, false, 4, {"A", "y"}},
        {"too long cut with tolerance", {"A", "TOOLONG"}, true, 0, {"A", "TOOL"}},
    };
    for (const Case& c : cases) {
        SetUp();
        s_soflow = c.soflow;
        SerializeArray array;
        array.resize(int32_t(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i)
            array.setBuffer(int32_t(i), std::make_unique<SerializeBuffer>(c.texts[i].c_str(), int32_t(c.texts[i].size()) + 1));
        auto block = serializeToBuffer(array);
        Peer::answerWith({remoteBuffer(block.get())});
        ProgramValue target{ProgramValue::STRING | 1, 4, {2}, {}, {"x", "y"}};
        EXPECT_EQ(menuInputInfoCall(1, 34, &target), c.result) << c.name;
        EXPECT_EQ(target.strings, c.expected) << c.name;
        EXPECT_EQ(target.dimensions[0], int32_t(c.expected.size())) << c.name;
    }
    EXPECT_EQ(menuInputInfoCall(1, 34, nullptr), 9301);
}

TEST_F(Stubs, MenuDisplayNeedsExactlyThreeValues) {
    const ProgramValue* values[3] = {&s_text, &s_text, &s_text};
    EXPECT_EQ(menuDisplayCall(1, values, 2), 9301);
    EXPECT_TRUE(Peer::sent.empty());
    Peer::answerWith({remoteInt(0)});
    EXPECT_EQ(menuDisplayCall(1, values, 3), 0);
    EXPECT_EQ(Peer::sent[0].args.count, 4);
    EXPECT_EQ(menuChangeCall(1, nullptr, 35), 9301);
}

TEST_F(Stubs, MenuGetDataCopiesWhatFits) {
    char out[8] = {};
    Peer::answerWith({remoteText("DATA")});
    EXPECT_EQ(menuGetDataCall(-2, out, 8), 4);
    EXPECT_EQ(std::string(out, 4), "DATA");
    EXPECT_EQ(menuGetDataCall(-2, out, 3), 0);
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(menuGetDataCall(-2, out, 8), 0);
}

// ---- settings and start-up ---------------------------------------------------

TEST_F(Stubs, FieldsConfigTravelsBothWays) {
    FieldsConfig client;
    client.values[14] = 42;
    auto block = serializeRecord(client);
    Peer::answerWith({remoteBuffer(block.get())});
    EXPECT_EQ(getFieldsConfigCall(), 0);
    EXPECT_EQ(g_stubSession.fieldsConfig.values[14], 42);

    sendPictureCacheConfig(true);
    ASSERT_EQ(Peer::ids(), (std::vector<int32_t>{GETFIELDSCONFIG_CALL, SETFIELDSCONFIG_ASYNC, CONFIGPICTCACHE_ASYNC}));
    FieldsConfig sent;
    ASSERT_EQ(deserializeRecord(Peer::sent[1].args.data(0), Peer::sent[1].args.dataLength(0), sent), 0);
    EXPECT_EQ(sent.switches[19], 1);
    EXPECT_EQ(sent.values[14], 42);
    EXPECT_EQ(Peer::sent[2].args.count, 0);

    SetUp();
    Peer::answerWith({remoteNull()});  // the record is missing
    EXPECT_EQ(getFieldsConfigCall(), 4620);
}

TEST_F(Stubs, ClientPlatformAndStartupTexts) {
    Peer::answerWith({remoteText("Linux64"), remoteText("Debian"), remoteText("12"), remoteText("64"),
                      remoteText("Release"), remoteText("64"), remoteText("2024-01-01")});
    EXPECT_FALSE(g_stubSession.clientPlatform.known);
    EXPECT_EQ(getClientPlatformCall(), 0);
    const ClientPlatform& p = g_stubSession.clientPlatform;
    EXPECT_TRUE(p.known);
    EXPECT_EQ(p.platform, "Linux64");
    EXPECT_EQ(p.description[0], "Debian");
    EXPECT_EQ(p.description[5], "2024-01-01");
    EXPECT_FALSE(p.hasLoaderVersion);

    Peer::answerWith({remoteText("Linux64"), remoteText("Release"), remoteText("Release 1.0A"), remoteText("gui")});
    PlatformConfig config;
    EXPECT_EQ(getPlatformConfigCall(&config), 0);
    EXPECT_EQ(config.release, "Release 1.0A");
    EXPECT_EQ(config.kind, "gui");

    Peer::answerWith({remoteInt(1), remoteInt(12), remoteInt(6)});
    SessionInfo info;
    EXPECT_EQ(sessionIdCall(&info), 0);
    EXPECT_EQ(info.otherSessions, 1);
    EXPECT_EQ(info.wsid, 12);
    EXPECT_EQ(info.avoidMask, 6);
}

TEST_F(Stubs, OneWayMessagesCarryTheirArguments) {
    StatusLineRecord status;
    status.shown = 1;
    auto statusBlock = serializeRecord(status);
    struct Case {
        std::function<void()> send;
        Bytes expected;
    } cases[] = {
        {[] { termInitAsync(); }, expectedBody(TERM_INIT_ASYNC, {})},
        {[] { screenChainAsync(77); }, expectedBody(SCREEN_CHAIN_ASYNC, {remoteInt(77)})},
        {[&] { statusLineUpdateAllAsync(status); }, expectedBody(SLUPDATE_ALL_ASYNC, {remoteBuffer(statusBlock.get())})},
        {[] { configExitAsync(); }, expectedBody(CONFIG_EXIT_ASYNC, {})},
        {[] { setCanCloseAsync(true); }, expectedBody(SETCANCLOSE_ASYNC, {remoteInt(1)})},
        {[] { menuNonRetainedAsync(); }, expectedBody(MENUNONRETAINED_ASYNC, {})},
        {[] { deleteScreenAsync(12); }, expectedBody(DELETE_SCREEN_ASYNC, {remoteInt(12)})},
        {[] { restoreScreenAsync(3, 12); }, expectedBody(RESTORE_SCREEN_ASYNC, {remoteInt(3), remoteInt(12)})},
        {[] { programControlAsync(1); }, expectedBody(PROGRAM_CONTROL_ASYNC, {remoteInt(1)})},
        {[] { configColorAsync("RED", 0xFF0000); }, expectedBody(CONFIG_COLOR_ASYNC, {remoteText("RED"), remoteInt(0xFF0000)})},
        {[] { attributeClearAsync(); }, expectedBody(ATTRIBUTE_CLEAR_ASYNC, {})},
        {[] { fieldsPrintlnAsync(0, "LIST 10", 4, 2); },
         expectedBody(FIELDSPRINTLN_ASYNC, {remoteInt(0), remoteBlock("LIST", 4), remoteInt(2)})},
        {[] { configMsgAsync("Reading", 0, false); }, expectedBody(CONFIG_MSG_ASYNC, {remoteText("Reading")})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Peer::sent.clear();
        cases[i].send();
        ASSERT_EQ(Peer::sent.size(), 1u) << i;
        EXPECT_EQ(Peer::sent[0].body(), cases[i].expected) << i;
    }
    Peer::sent.clear();
    configMsgAsync("logged only", 2, true);
    EXPECT_TRUE(Peer::sent.empty());
}

TEST_F(Stubs, ConfigAttributeSetsTheReturnedFontIntoBothAttributes) {
    ScreenAttribute a, b;
    a.flags = 1;
    b.flags = 2;
    const uint8_t font[] = {0, 3, 0, 8};
    Peer::answerWith({remoteBlock(font, 4)});
    EXPECT_EQ(configAttributeCall("HEAD", &a, &b, "Courier"), 0);
    EXPECT_EQ(a.fontFlags.fontId, 3);
    EXPECT_EQ(b.fontFlags.flags, 8);
    EXPECT_EQ(b.flags, 2u);
    const uint8_t bad[] = {0, 3, 0};
    Peer::answerWith({remoteBlock(bad, 3)});
    EXPECT_EQ(configAttributeCall("HEAD", &a, &b, "Courier"), 4620);
}

TEST_F(Stubs, StatusFontsWritesOneLinePerName) {
    Bytes names(64 + 10, 0);  // two whole slots and a partial one
    std::memcpy(names.data(), "Courier", 7);
    std::memcpy(names.data() + 32, "DejaVu Sans Mono", 16);
    Peer::answerWith({remoteInt(0), remoteBlock(names.data(), int32_t(names.size()))});
    std::vector<std::string> lines;
    int stop = -1;
    EXPECT_EQ(statusFontsCall([&](const char* line) { lines.push_back(line); return int(lines.size()) == 2; }, &stop), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Courier\n", "DejaVu Sans Mono\n"}));
    EXPECT_EQ(stop, 1);
}

// ---- built-in functions --------------------------------------------------------

// The values a stub handed back, as one text, so that a table can compare them.
std::string numbersText(const double* v, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? "," : "") + std::to_string(int(v[i]));
    return t;
}
std::string valueText(const ProgramValue& v) {
    std::string t = "[" + std::to_string(v.elementCount()) + "]";
    for (double d : v.numbers) t += std::to_string(int(d)) + ";";
    for (const std::string& x : v.strings) t += x + ";";
    return t;
}

// A call answered by one scripted reply: what it must send (null: not
// checked), what it returns and hands back, and the last error it leaves
// (-1: not checked). A 4620 result or last error means the link failed.
struct ReplyCase {
    const char* name;
    std::function<int64_t(std::string* out)> invoke;
    std::function<Bytes()> request;
    std::function<std::vector<RemoteArg>()> reply;
    int64_t result;
    int lastError;
    const char* out;
};

void runReplyCases(const std::vector<ReplyCase>& cases, const std::function<void()>& setUp) {
    for (const ReplyCase& c : cases) {
        setUp();
        setLmError(0);
        Peer::answerWith(c.reply());
        std::string out;
        EXPECT_EQ(c.invoke(&out), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        if (c.lastError >= 0) {
            EXPECT_EQ(getLmError(), c.lastError) << c.name;
        }
        ASSERT_FALSE(Peer::sent.empty()) << c.name;
        if (c.request) {
            EXPECT_EQ(Peer::sent[0].body(), c.request()) << c.name;
        }
        bool failed = c.result == 4620 || c.lastError == 4620;
        EXPECT_EQ(g_connectionState, failed ? 2 : 0) << c.name;
    }
}

ProgramValue stringArray(int n, int maxLength) {
    ProgramValue v{ProgramValue::STRING | 1, maxLength, {n}, {}, std::vector<std::string>(size_t(n))};
    return v;
}

std::vector<ReplyCase> builtInCases() {
    static const double four[4] = {10, 20, 1920, 1080};
    static auto fourDoubles = newDoubleArrayBuffer(four, 4);
    static auto threeDoubles = newDoubleArrayBuffer(four, 3);
    static const ProgramValue obj{ProgramValue::STRING, 10, {}, {}, {"GRID1"}};
    static const ProgramValue empty{ProgramValue::STRING, 10, {}, {}, {""}};
    static const ProgramValue numbers{1, 0, {2}, {1, 2}, {}};
    static const ProgramValue returned{1, 0, {3}, {7, 8, 9}, {}};
    static auto returnedBlock = serializeValue(returned);
    static const ProgramValue printers{ProgramValue::STRING | 1, 20, {2}, {}, {"HP", "PDF"}};
    static auto printersBlock = serializeValue(printers);
    static const ProgramValue oneSlot = stringArray(1, 20);
    auto text = [](char* b, int32_t n) { return std::string(b, size_t(n)); };
    return {
        {"GET$ text",
         [text](std::string* o) { char b[8]; int32_t n = -1; int rc = vexPropertyCall(&obj, &empty, true, b, 8, &n); *o = text(b, n); return rc; },
         [] { auto a = serializeValue(obj); return expectedBody(VEX_PROPERTY_CALL, {remoteBuffer(a.get()), remoteNull(), remoteInt(1)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("RED")}; }, 0, -1, "RED"},
        {"SET$ text too long for the work area",
         [text](std::string* o) { char b[2]; int32_t n = -1; int rc = vexPropertyCall(&obj, &obj, false, b, 2, &n); *o = std::to_string(n); return rc; },
         [] { auto a = serializeValue(obj); return expectedBody(VEX_PROPERTY_CALL, {remoteBuffer(a.get()), remoteBuffer(a.get()), remoteInt(0)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("RED")}; }, 9001, -1, "0"},
        {"GET$ client error",
         [text](std::string* o) { char b[8]; int32_t n = -1; int rc = vexPropertyCall(&obj, nullptr, true, b, 8, &n); *o = std::to_string(n); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(712), remoteText("x")}; }, 712, -1, "0"},
        {"INVOKE$ takes the third value back whatever the result",
         [](std::string* o) { ProgramValue c = numbers; char b[8]; int32_t n = 0; int rc = vexInvokeCall(&obj, &obj, &c, b, 8, &n); *o = valueText(c); return rc; },
         [] { auto a = serializeValue(obj); auto c = serializeValue(numbers);
              return expectedBody(VEX_INVOKE_CALL, {remoteBuffer(a.get()), remoteBuffer(a.get()), remoteBuffer(c.get())}); },
         [] { return std::vector<RemoteArg>{remoteInt(5), remoteNull(), remoteBuffer(returnedBlock.get())}; }, 5, -1, "[3]7;8;9;"},
        {"ENV$ window font",
         [text](std::string* o) { char b[16]; int32_t n = -1; int rc = getEnvOpenCall(3, 2, b, 16, &n); *o = text(b, n); return rc; },
         [] { return expectedBody(GET_ENV_OPEN_CALL, {remoteInt(3), remoteInt(2), remoteInt(16)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("Arial 10")}; }, 0, -1, "Arial 10"},
        {"ENV$ window font refused",
         [text](std::string* o) { char b[16]; int32_t n = -1; int rc = getEnvOpenCall(3, 2, b, 16, &n); *o = text(b, n); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(10005), remoteText("junk")}; }, 10005, -1, ""},
        {"monitor geometry",
         [](std::string* o) { double v[4] = {}; int rc = monitorInfoCall(2, v); *o = numbersText(v, 4); return rc; },
         [] { return expectedBody(MONITOR_INFO_CALL, {remoteInt(2)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBuffer(fourDoubles.get())}; }, 0, -1, "10,20,1920,1080"},
        {"monitor refused",
         [](std::string* o) { double v[4] = {}; int rc = monitorInfoCall(9, v); *o = numbersText(v, 4); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(10005)}; }, 10005, -1, "0,0,0,0"},
        {"monitor data of the wrong size",
         [](std::string* o) { double v[4] = {}; int rc = monitorInfoCall(1, v); *o = numbersText(v, 4); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(0), remoteBuffer(threeDoubles.get())}; }, 4620, -1, "0,0,0,0"},
        {"current window",
         [](std::string* o) { int32_t v = -1; int rc = curWindowCall(1, 4, &v); *o = std::to_string(v); return rc; },
         [] { return expectedBody(CURWINDOW_CALL, {remoteInt(1), remoteInt(4)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(17)}; }, 0, -1, "17"},
        {"current window error",
         [](std::string* o) { int32_t v = -1; int rc = curWindowCall(0, 0, &v); *o = std::to_string(v); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(4), remoteInt(17)}; }, 4, -1, "0"},
        {"window rectangle",
         [](std::string* o) { double v[4] = {1, 1, 1, 1}; int rc = getWindowInfoCall(5, 1, v, 4); *o = numbersText(v, 4); return rc; },
         [] { return expectedBody(GET_WINDOW_INFO_CALL, {remoteInt(5), remoteInt(1)}); },
         [] { return std::vector<RemoteArg>{remoteBuffer(fourDoubles.get())}; }, 0, -1, "10,20,1920,1080"},
        {"window information absent is zeros",
         [](std::string* o) { double v[2] = {1, 1}; int rc = getWindowInfoCall(5, 3, v, 2); *o = numbersText(v, 2); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteNull()}; }, 0, -1, "0,0"},
        {"window information of the wrong size",
         [](std::string* o) { double v[2] = {1, 1}; int rc = getWindowInfoCall(5, 3, v, 2); *o = numbersText(v, 2); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteBuffer(threeDoubles.get())}; }, 4620, -1, "1,1"},
        {"printer list",
         [](std::string* o) { ProgramValue v = oneSlot; int32_t n = 0; int rc = getPrinterListCall(&v, &n); *o = std::to_string(n) + valueText(v); return rc; },
         [] { auto a = serializeValue(oneSlot); return expectedBody(GET_PRINTER_LIST_CALL, {remoteBuffer(a.get()), remoteInt(-1)}); },
         [] { return std::vector<RemoteArg>{remoteInt(2), remoteBuffer(printersBlock.get())}; }, 0, -1, "2[2]HP;PDF;"},
        {"printer list asks for more elements",
         [](std::string* o) { ProgramValue v = oneSlot; int32_t n = 0; int rc = getPrinterListCall(&v, &n); *o = std::to_string(n) + valueText(v); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(-2), remoteBuffer(printersBlock.get())}; }, 0, -1, "-2[1];"},
        {"printer list of another element size",
         [](std::string* o) { ProgramValue v = stringArray(1, 8); int32_t n = 0; int rc = getPrinterListCall(&v, &n); *o = std::to_string(n) + valueText(v); return rc; },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(2), remoteBuffer(printersBlock.get())}; }, 4620, -1, "0[1];"},
        {"font name cut to the buffer",
         [](std::string* o) { char b[5]; int rc = getFontNameCall(12, b, 5); *o = b; return rc; },
         [] { return expectedBody(GET_FONT_NAME_CALL, {remoteInt(12)}); },
         [] { return std::vector<RemoteArg>{remoteText("Courier New")}; }, 0, -1, "Cour"},
    };
}

TEST_F(Stubs, BuiltInCallsSendTheirArgumentsAndDecodeTheReply) {
    runReplyCases(builtInCases(), [this] { SetUp(); });
}

TEST_F(Stubs, DllCallSendsOperandsAndRecordAndWritesBoth) {
    ProgramValue number{0, 0, {}, {5}, {}};
    ProgramValue textValue{ProgramValue::STRING, 10, {}, {}, {"IN"}};
    RpnOperand operands[2] = {{0, &number}, {0, &textValue}};
    CallRecord record;
    record.values[3] = -1;
    auto array = serializeRpnArguments(operands, 2);
    auto values = serializeToBuffer(*array);
    auto status = serializeRecord(record);
    Bytes request = expectedBody(DLLCALL_CALL, {remoteBuffer(values.get()), remoteBuffer(status.get()), remoteInt(128)});

    ProgramValue newNumber{0, 0, {}, {9}, {}};
    ProgramValue newText{ProgramValue::STRING, 10, {}, {}, {"OUT"}};
    RpnOperand back[2] = {{0, &newNumber}, {0, &newText}};
    auto backArray = serializeRpnArguments(back, 2);
    auto backBlock = serializeToBuffer(*backArray);
    CallRecord answer{{100, 3, 2, 1}};
    auto answerBlock = serializeRecord(answer);
    Peer::answerWith({remoteInt(7), remoteBuffer(answerBlock.get()), remoteBuffer(backBlock.get())});
    EXPECT_EQ(dllCall(operands, 2, &record, 128), 7);
    EXPECT_EQ(Peer::sent[0].body(), request);
    EXPECT_EQ(record.values[0], 100);
    EXPECT_EQ(record.values[3], 1);
    EXPECT_EQ(number.numbers[0], 9);
    EXPECT_EQ(textValue.strings[0], "OUT");

    // A call record of the wrong size changes nothing and fails the link.
    SetUp();
    uint8_t shortRecord[15] = {};
    Peer::answerWith({remoteInt(0), remoteBlock(shortRecord, 15), remoteBuffer(backBlock.get())});
    number.numbers[0] = 5;
    EXPECT_EQ(dllCall(operands, 2, &record, 129), 4620);
    EXPECT_EQ(number.numbers[0], 5);
    EXPECT_EQ(record.values[0], 100);
    EXPECT_EQ(g_connectionState, 2);
}

// ---- client files and printers -------------------------------------------------

Bytes int64Bytes(int64_t v) {
    Bytes b(8);
    for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(uint64_t(v) >> (56 - 8 * i));
    return b;
}

std::vector<ReplyCase> clientFileCases() {
    static const Bytes size = int64Bytes(0x123456789LL);
    static const Bytes position = int64Bytes(77);
    static const Bytes shortNumber(7, 0);
    static const double seconds = 86400.5;
    static auto secondsBlock = newDoubleArrayBuffer(&seconds, 1);
    static const double huge = 1e300;
    static auto hugeBlock = newDoubleArrayBuffer(&huge, 1);
    static const uint8_t data[5] = {'H', 'E', 'L', 'L', 'O'};
    static std::unique_ptr<SerializeBuffer> entries = [] {
        DirectoryEntry e{};
        std::strcpy(e.name, "A.TXT");
        e.sizeLow = 42;
        auto block = serializeRecord(e);
        SerializeArray a;
        a.resize(2);
        a.setBuffer(0, std::make_unique<SerializeBuffer>(block->m_data, block->m_length));
        a.setBuffer(1, std::make_unique<SerializeBuffer>(block->m_data, block->m_length));
        return serializeToBuffer(a);
    }();
    return {
        {"open", [](std::string*) { return int64_t(clientOpenFile("@:A.TXT", 2, 3)); },
         [] { return expectedBody(OPEN_FILE_CALL, {remoteText("@:A.TXT"), remoteInt(2), remoteInt(3)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(503)}; }, 503, 0, ""},
        {"open refused", [](std::string*) { return int64_t(clientOpenFile("@:B", 0, 0)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(4152), remoteInt(-1)}; }, -1, 4152, ""},
        {"write", [](std::string*) { return int64_t(clientWriteFile(503, data, 5)); },
         [] { return expectedBody(WRITE_FILE_CALL, {remoteInt(503), remoteBlock(data, 5)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(5)}; }, 5, 0, ""},
        {"empty write sends a null", [](std::string*) { return int64_t(clientWriteFile(503, data, 0)); },
         [] { return expectedBody(WRITE_FILE_CALL, {remoteInt(503), remoteNull()}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0)}; }, 0, 0, ""},
        {"read", [](std::string* o) { char b[8] = {}; int n = clientReadFile(503, b, 8); *o = std::string(b, size_t(std::max(n, 0))); return int64_t(n); },
         [] { return expectedBody(READ_FILE_CALL, {remoteInt(503), remoteInt(8)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(5), remoteBlock(data, 5)}; }, 5, 0, "HELLO"},
        {"read at the end", [](std::string*) { char b[8]; return int64_t(clientReadFile(503, b, 8)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(4270), remoteInt(-1), remoteNull()}; }, -1, 4270, ""},
        {"read claiming more than it delivers", [](std::string*) { char b[8]; return int64_t(clientReadFile(503, b, 8)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(6), remoteBlock(data, 5)}; }, -1, 4620, ""},
        {"read claiming more than was asked", [](std::string*) { char b[4]; return int64_t(clientReadFile(503, b, 4)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(5), remoteBlock(data, 5)}; }, -1, 4620, ""},
        {"close", [](std::string*) { return int64_t(clientCloseFile(503)); },
         [] { return expectedBody(CLOSE_FILE_CALL, {remoteInt(503)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0)}; }, 0, 0, ""},
        {"delete refused gives -1", [](std::string*) { return int64_t(clientDeleteFile("@:X")); },
         [] { return expectedBody(DELETE_FILE_CALL, {remoteText("@:X")}); },
         [] { return std::vector<RemoteArg>{remoteInt(4152), remoteInt(0)}; }, -1, 4152, ""},
        {"is directory", [](std::string*) { return int64_t(clientIsDirectory("@:D")); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(1)}; }, 1, 0, ""},
        {"rename", [](std::string*) { return int64_t(clientRenameFile("@:A", "@:B", 1)); },
         [] { return expectedBody(RENAME_FILE_CALL, {remoteText("@:A"), remoteText("@:B"), remoteInt(1)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0)}; }, 0, 0, ""},
        {"seek", [](std::string*) { return clientSeekFile(503, 77, LM_SEEK_SET); },
         [] { return expectedBody(SEEKFILE_CALL, {remoteInt(503), remoteBlock(position.data(), 8), remoteInt(LM_SEEK_SET)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBlock(size.data(), 8)}; }, 0x123456789LL, 0, ""},
        {"size", [](std::string*) { return clientGetFileSize(503); },
         [] { return expectedBody(GET_FILE_SIZE_CALL, {remoteInt(503)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBlock(size.data(), 8)}; }, 0x123456789LL, 0, ""},
        {"size of seven bytes", [](std::string*) { return clientGetFileSize(503); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBlock(shortNumber.data(), 7)}; }, -1, 4620, ""},
        {"lock", [](std::string*) { return int64_t(clientLockFile(503, 77, 0x123456789LL)); },
         [] { return expectedBody(LOCK_FILE_CALL, {remoteInt(503), remoteBlock(position.data(), 8), remoteBlock(size.data(), 8)}); },
         [] { return std::vector<RemoteArg>{remoteInt(4148), remoteInt(-1)}; }, -1, 4148, ""},
        {"unlock", [](std::string*) { return int64_t(clientUnlockFile(503, 77, 0x123456789LL)); },
         [] { return expectedBody(UNLOCK_FILE_CALL, {remoteInt(503), remoteBlock(position.data(), 8), remoteBlock(size.data(), 8)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0)}; }, 0, 0, ""},
        {"file time", [](std::string* o) { int64_t t = 0; int rc = clientGetFileTime(503, &t); *o = std::to_string(t); return int64_t(rc); },
         [] { return expectedBody(GET_FILE_TIME_CALL, {remoteInt(503)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0), remoteBuffer(secondsBlock.get())}; }, 0, 0,
         "116445600005000000"},
        {"file time out of range", [](std::string*) { int64_t t = 0; return int64_t(clientGetFileTime(503, &t)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0), remoteBuffer(hugeBlock.get())}; }, -1, 4620, ""},
        {"set file time", [](std::string*) { return int64_t(clientSetFileTime("@:A", seconds)); },
         [] { return expectedBody(SET_FILE_TIME_CALL, {remoteText("@:A"), remoteBuffer(secondsBlock.get())}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(0)}; }, 0, 0, ""},
        {"free space", [](std::string* o) { double d = 0; int rc = clientFileSpace("@:", &d); *o = std::to_string(int64_t(d)); return int64_t(rc); },
         [] { return expectedBody(FILE_SPACE_CALL, {remoteText("@:")}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBlock(size.data(), 8)}; }, 0, 0, "4886718345"},
        {"full path", [](std::string* o) { char b[16]; int rc = clientFindFullPath("@:A", b, 16); *o = rc == 0 ? b : ""; return int64_t(rc); },
         [] { return expectedBody(FIND_FULL_PATH_CALL, {remoteText("@:A")}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("C:\\W\\A")}; }, 0, 0, "C:\\W\\A"},
        {"full path too long", [](std::string*) { char b[4]; return int64_t(clientFindFullPath("@:A", b, 4)); }, nullptr,
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("C:\\W\\A")}; }, -1, 4129, ""},
        {"list", [](std::string* o) { std::vector<DirectoryEntry> e; int rc = clientFindFiles("@:*", 3, e);
             *o = std::to_string(e.size()) + (e.empty() ? "" : std::string(e[1].name) + std::to_string(e[1].size())); return int64_t(rc); },
         [] { return expectedBody(FIND_FILES_CALL, {remoteText("@:*"), remoteInt(3)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteBuffer(entries.get())}; }, 0, 0, "2A.TXT42"},
        {"list refused", [](std::string* o) { std::vector<DirectoryEntry> e(3); int rc = clientFindFiles("@:*", 3, e); *o = std::to_string(e.size()); return int64_t(rc); },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(4152), remoteBuffer(entries.get())}; }, -1, 4152, "0"},
        {"drive sync path", [](std::string* o) { char b[16]; int rc = clientMakeSyncPath("D:\\X", b, 16); *o = b; return int64_t(rc); },
         [] { return expectedBody(MAKE_SYNC_PATH_CALL, {remoteText("D:\\X")}); },
         [] { return std::vector<RemoteArg>{remoteText("D:\\X\\")}; }, 0, -1, "D:\\X\\"},
        {"file dialog", [](std::string* o) { char b[16]; int rc = clientFileDialog("OPEN:@:C:\\", "@:C:\\", b, 16); *o = b; return int64_t(rc); },
         [] { return expectedBody(FILEDIALOG_CALL, {remoteText("OPEN:@:C:\\"), remoteText("@:C:\\")}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("C:\\A.TXT")}; }, 0, -1, "C:\\A.TXT"},
        {"printer open", [](std::string* o) { ClientPrinter p; int rc = printerOpenCall("WIN:/10", 3, 2, "Invoice", &p);
             *o = std::to_string(p.handle) + p.printerName + std::to_string(p.paperBin) + std::to_string(p.media); return int64_t(rc); },
         [] { return expectedBody(PRINTER_OPEN_CALL, {remoteText("WIN:/10"), remoteInt(3), remoteInt(2), remoteText("Invoice")}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteInt(4), remoteText("HP"), remoteInt(7), remoteInt(9)}; }, 0, -1, "4HP79"},
        {"printer open refused", [](std::string* o) { ClientPrinter p; int rc = printerOpenCall("WIN:/10", 3, 1, nullptr, &p);
             *o = std::to_string(p.handle) + p.printerName; return int64_t(rc); },
         nullptr, [] { return std::vector<RemoteArg>{remoteInt(6270), remoteInt(4), remoteText("HP"), remoteInt(7), remoteInt(9)}; }, 6270, -1, "0"},
        {"printer close", [](std::string*) { return int64_t(printerCloseCall("C:\\S", nullptr, 4, true)); },
         [] { return expectedBody(PRINTER_CLOSE_CALL, {remoteText("C:\\S"), remoteNull(), remoteInt(4), remoteInt(1)}); },
         [] { return std::vector<RemoteArg>{remoteInt(0)}; }, 0, -1, ""},
        {"printer spool", [](std::string* o) { return int64_t(printerSpoolCall("C:\\SPOOL", o)); },
         [] { return expectedBody(PRINTER_SPOOL_CALL, {remoteText("C:\\SPOOL")}); },
         [] { return std::vector<RemoteArg>{remoteInt(0), remoteText("C:\\SPOOL\\Q1")}; }, 0, -1, "C:\\SPOOL\\Q1"},
    };
}

TEST_F(Stubs, ClientFileAndPrinterCallsSendTheirArgumentsAndDecodeTheReply) {
    runReplyCases(clientFileCases(), [this] { SetUp(); });
}

TEST_F(Stubs, ClientFileCallsWithoutAReplyGiveMinusOneAnd4620) {
    bindClientFileCalls();
    Peer::answer = [](const Sent&) {};
    char buffer[4];
    EXPECT_EQ(g_qdClientLink.openFile("@:A", 0, 0), -1);
    EXPECT_EQ(getLmError(), 4620);
    SetUp();
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(g_qdClientLink.readFile(503, buffer, 4), -1);
    SetUp();
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(g_qdClientLink.getFileSize(503), -1);
    EXPECT_EQ(getLmError(), 4620);
    SetUp();
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(clientFileDialog("OPEN:", "", buffer, 4), 4620);
    g_qdClientLink = QdClientLink();
}

// ---- printed screens and the client directory -------------------------------------

struct PrintChannel {
    static inline std::string device, written;
    static inline int32_t recordLength = 0;
    static inline int openResult = 0;
    static inline int closes = 0;
    static void bind() {
        device.clear();
        written.clear();
        recordLength = 0;
        openResult = 0;
        closes = 0;
        g_stubHooks.openScreenPrintChannel = [](const char* d, int32_t length) {
            device = d;
            recordLength = length;
            return openResult;
        };
        g_stubHooks.writeScreenPrintChannel = [](const char* data, int32_t length) {
            written.append(data, size_t(length));
            return 0;
        };
        g_stubHooks.closeScreenPrintChannel = [] { ++closes; };
    }
};

TEST_F(Stubs, PrintScreenChoosesTheDeviceAndWritesTheLines) {
    struct Case {
        PrintScreenSettings settings;
        const char* guiText;  // null: printed on channel 254
        const char* device;
        const char* written;
    } cases[] = {
        {{"", true, false, true, false, false, ""}, "win:/10", nullptr, nullptr},
        {{"", true, false, false, false, false, ""}, "win:/select", nullptr, nullptr},
        {{"name=Preview:/x", true, false, false, false, false, ""}, "Preview:/x", nullptr, nullptr},
        {{"name=PRN:/2", true, true, false, false, false, ""}, nullptr, "name=PRN:/2", "ABC\r\nDE\r\n\f"},
        {{"", false, false, false, true, false, ""}, nullptr, "NAME=PRN:/10", "ABC\r\nDE\r\n"},
        {{"", false, false, false, false, true, ""}, nullptr, "NAME=PRN:/10", "ABC\r\nDE\r\n"},
        {{"", false, false, false, false, false, "NAME=PRN:/SELECT"}, nullptr, "NAME=PRN:/SELECT", "ABC\r\nDE\r\n"},
        {{"name=win:/10", false, false, false, false, false, ""}, nullptr, "name=win:/10", "ABC\r\nDE\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        PrintChannel::bind();
        g_stubSession.printScreen = c.settings;
        EXPECT_EQ(printScreenToPrinter(3, 2, "ABCDE", 5), 0) << c.settings.device;
        if (c.guiText) {
            ASSERT_EQ(Peer::sent.size(), 1u);
            EXPECT_EQ(Peer::sent[0].body(), expectedBody(GUIPRINTSCREEN_ASYNC, {remoteText(c.guiText)}));
            EXPECT_EQ(PrintChannel::closes, 0);
        } else {
            EXPECT_TRUE(Peer::sent.empty());
            EXPECT_EQ(PrintChannel::device, c.device);
            EXPECT_EQ(PrintChannel::recordLength, 6);
            EXPECT_EQ(PrintChannel::written, c.written);
            EXPECT_EQ(PrintChannel::closes, 1);
        }
    }
    // An OPEN error is returned; no channel layer: -1.
    PrintChannel::bind();
    g_stubSession.printScreen = PrintScreenSettings();
    PrintChannel::openResult = 4152;
    EXPECT_EQ(printScreenToPrinter(3, 2, "ABCDE", 5), 4152);
    EXPECT_EQ(PrintChannel::closes, 0);
    g_stubHooks.openScreenPrintChannel = nullptr;
    EXPECT_EQ(printScreenToPrinter(3, 2, "ABCDE", 5), -1);
}

TEST_F(Stubs, ClientPrintScreenRequestIsPrintedAndAnswered) {
    PrintChannel::bind();
    g_stubSession.printScreen.defaultPrinterConfigured = true;
    // Line count 2 and width 4 (the text is shorter than 2 x 4: no overrun).
    Peer::reply(PRINTSCREEN_CALL, {remoteInt(2), remoteInt(4), remoteText("ABCDEF")});
    EXPECT_EQ(PrintChannel::written, "ABCD\r\nEF\r\n");
    ASSERT_EQ(Peer::sent.size(), 1u);
    EXPECT_EQ(Peer::sent[0].id(), PRINTSCREEN_RET);
    EXPECT_EQ(Peer::sent[0].args.count, 0);
}

// ---- files -------------------------------------------------------------------

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char pattern[] = "/tmp/lmstubsXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string write(const char* name, size_t size) {
        std::ofstream out(path / name, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(char(i % 251));
        return (path / name).string();
    }
};

TEST_F(Stubs, ClientDirectoryFollowsTheCurrentDrive) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "sub");
    freeDriveTable();
    ASSERT_EQ(assignDrive(folder.path.c_str(), "\\\\host\\share\\", 3), 0);
    ASSERT_EQ(setDefaultDrive(3), 0);
    ASSERT_EQ(setDriveCurrentDir(3, "\\sub"), 0);
    Peer::answerWith({remoteInt(0)});
    syncClientDirectory();
    ASSERT_EQ(Peer::sent.size(), 1u);
    EXPECT_EQ(Peer::sent[0].body(),
              expectedBody(SET_DIRECTORY_CALL, {remoteText("D:\\sub\\"), remoteText("\\\\host\\share\\")}));
    freeDriveTable();
}

TEST_F(Stubs, FilesRequestedByTheClient) {
    TempFolder folder;
    folder.write("logo.png", 300);
    g_stubSession.executableFolder = folder.path.string() + "/";
    struct Case {
        int32_t request, reply;
        const char* name;
        int32_t length;
        int32_t status;
    } cases[] = {
        {GET_SYSTEM_PICTURE_CALL, GET_SYSTEM_PICTURE_RET, "logo.png", 300, 0},
        {GET_SYSTEM_PICTURE_CALL, GET_SYSTEM_PICTURE_RET, "missing.png", 0, 4152},
        {GET_SYSTEM_PICTURE_CALL, GET_SYSTEM_PICTURE_RET, "../etc/passwd", 0, 4205},
        {GETPICTUREDATA_CALL, GETPICTUREDATA_RET, "C:\\LOGO.PNG", 300, 0},
        {GET_PDF_DATA_CALL, GET_PDF_DATA_RET, "C:\\NONE.PDF", 0, 4152},
    };
    static std::string s_folder;
    s_folder = folder.path.string();
    g_stubHooks.expandQdName = [](const char* name, char* path, int size) {
        std::string n = name;
        std::string file = n == "C:\\LOGO.PNG" ? "logo.png" : "none.pdf";
        std::snprintf(path, size_t(size), "%s/%s", s_folder.c_str(), file.c_str());
        return 0;
    };
    for (const Case& c : cases) {
        Peer::sent.clear();
        Peer::reply(c.request, {remoteText(c.name)});
        ASSERT_EQ(Peer::sent.size(), 1u) << c.name;
        const Sent& r = Peer::sent[0];
        EXPECT_EQ(r.id(), c.reply) << c.name;
        EXPECT_EQ(r.args.dataLength(0), c.length) << c.name;
        if (c.length == 0) {
            EXPECT_EQ(r.args.lengths[0], 0) << c.name;  // absent
        }
        EXPECT_EQ(r.args.intValue(1), c.status) << c.name;
    }
}

TEST_F(Stubs, ClientLibraryTransferSendsBlocksOf51200Bytes) {
    TempFolder folder;
    struct Case {
        size_t size;
        size_t blocks;
    } cases[] = {{0, 0}, {51200, 1}, {2 * 51200 + 5, 3}};
    for (const Case& c : cases) {
        SetUp();
        std::string path = folder.write("lib.so", c.size);
        Peer::answerWith({remoteInt(0)});
        std::string failure;
        EXPECT_EQ(transferProgramFile(path.c_str(), "lmclientdll.so", &failure), 0) << c.size;
        std::vector<int32_t> expected{INIT_PROGRAM_FILE_TRANSFER_CALL};
        expected.insert(expected.end(), c.blocks, TRANSFER_PROGRAM_FILE_DATA_CALL);
        expected.push_back(FINISH_PROGRAM_FILE_TRANSFER_CALL);
        EXPECT_EQ(Peer::ids(), expected) << c.size;
        EXPECT_EQ(Peer::sent[0].body(),
                  expectedBody(INIT_PROGRAM_FILE_TRANSFER_CALL, {remoteText("lmclientdll.so"), remoteInt(int32_t(c.size))}));
        int64_t total = 0;
        for (const Sent& s : Peer::sent)
            if (s.id() == TRANSFER_PROGRAM_FILE_DATA_CALL) total += s.args.dataLength(0);
        EXPECT_EQ(total, int64_t(c.size));
    }
}

TEST_F(Stubs, ClientLibraryTransferFailures) {
    TempFolder folder;
    std::string path = folder.write("lib.so", 100);
    std::string failure;
    EXPECT_EQ(transferProgramFile((folder.path / "none.so").c_str(), "n.so", &failure), 4152);
    EXPECT_EQ(failure, "Could not find the program file " + (folder.path / "none.so").string() + " on server.");
    EXPECT_TRUE(Peer::sent.empty());

    Peer::answerWith({remoteInt(9000)});
    EXPECT_EQ(transferProgramFile(path.c_str(), "n.so", &failure), 9000);
    EXPECT_EQ(failure, "Failed initiating program file transfer on client for n.so error 9000.");
    EXPECT_EQ(Peer::ids(), (std::vector<int32_t>{INIT_PROGRAM_FILE_TRANSFER_CALL}));

    SetUp();
    Peer::answer = [](const Sent& call) {
        Peer::reply(20000 - call.id(), {remoteInt(call.id() == TRANSFER_PROGRAM_FILE_DATA_CALL ? 7 : 0)});
    };
    EXPECT_EQ(transferProgramFile(path.c_str(), "n.so", &failure), 7);
    EXPECT_EQ(failure, "Failed data transfer for program file n.so error 7.");

    SetUp();
    Peer::answer = [](const Sent&) {};
    EXPECT_EQ(transferProgramFile(path.c_str(), "n.so", &failure), 4620);
    EXPECT_TRUE(failure.empty());  // a failed wait is the caller's to end on
}

// ---- reconnect id and hand-over over TLS ---------------------------------------

class TlsLink : public ScriptedTlsClientTest {
protected:
    void SetUp() override {
        resetLinkAndSession(false);
        ScriptedTlsClientTest::SetUp();
    }
    void TearDown() override { ScriptedTlsClientTest::TearDown(); }
    static bool reply(TlsPeer& peer, int32_t id, std::initializer_list<RemoteArg> args) {
        return peer.writeFrame(*buildRemotePacket(id, args.begin(), int(args.size()), false, 0));
    }
};

TEST_F(TlsLink, ReconnectIdIsSixteenFreshRandomBytes) {
    std::vector<Bytes> ids;
    connect([&](TlsPeer& peer) {
        for (int i = 0; i < 2; ++i) {
            auto frame = peer.readFrame();
            RemoteArgs args;
            if (!frame || frame->getMessageId() != SET_RECONNECT_ID_CALL || readRemoteArgs(*frame, args, true) != 0 ||
                args.count != 1)
                return;
            ids.emplace_back(args.data(0), args.data(0) + args.dataLength(0));
            reply(peer, SET_RECONNECT_ID_RET, {});
        }
    });
    ASSERT_EQ(sendReconnectId(), 0);
    Bytes first(g_stubSession.reconnectId, g_stubSession.reconnectId + 16);
    ASSERT_EQ(sendReconnectId(), 0);
    Bytes second(g_stubSession.reconnectId, g_stubSession.reconnectId + 16);
    m_peer.join();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], second);
    EXPECT_NE(first, second);
}

TEST_F(TlsLink, HandOverRenewsTlsOnTheKeptSocket) {
    std::vector<int32_t> ids;
    bool renewed = false;
    connect([&](TlsPeer& old) {
        auto frame = old.readFrame();
        if (!frame) return;
        ids.push_back(frame->getMessageId());
        // The old library closes its session; the new one handshakes afresh.
        if (!old.shutdownBothWays()) return;
        TlsPeer updated;
        if (!updated.start(m_fds[1], true)) return;
        renewed = true;
        reply(updated, START_ALTERNATE_VERSION_RET, {});
        if (auto next = updated.readFrame()) {
            ids.push_back(next->getMessageId());
            reply(updated, CHECK_VERSION_RET, {remoteInt(1)});
        }
    });
    EXPECT_EQ(startAlternateVersionCall(), 0);
    ASSERT_NE(g_sslSocket, nullptr);
    EXPECT_TRUE(SSL_is_init_finished(g_sslSocket->m_ssl));
    EXPECT_EQ(g_connectionState, 0);
    EXPECT_EQ(g_remoteLink.outstandingCalls, 0);
    // The link goes on over the new session.
    bool matched = false;
    EXPECT_EQ(checkVersionCall("R", &matched), 0);
    EXPECT_TRUE(matched);
    m_peer.join();
    // A second handshake renewed TLS on the socket (the new connection
    // record may reuse the old one's address, so its pointer proves nothing).
    EXPECT_TRUE(renewed);
    EXPECT_EQ(ids, (std::vector<int32_t>{START_ALTERNATE_VERSION_CALL, CHECK_VERSION_CALL}));
}

TEST_F(TlsLink, HandOverWhoseTlsStepsFailReconnectsAndReportsTheFailedWait) {
    connect([&](TlsPeer& old) {
        old.readFrame();
        ::shutdown(m_fds[1], SHUT_RDWR);  // gone without a close_notify
    });
    static int s_reconnects = 0;
    s_reconnects = 0;
    g_runReconnect = [] {
        ++s_reconnects;
        markConnectionFailed();
        return RECONNECT_FAILURE;
    };
    EXPECT_EQ(startAlternateVersionCall(), 4620);
    EXPECT_EQ(s_reconnects, 1);
    EXPECT_EQ(g_connectionState, 2);
    g_runReconnect = nullptr;
}

}  // namespace
