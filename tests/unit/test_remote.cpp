// Remote-call messages, argument lists, send/wait and flow control.
#include "remote.h"

#include "lmssl.h"
#include "link_state.h"
#include "testhooks.h"
#include "tls_test_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<SocketPacket> clientFrame(int32_t id, std::initializer_list<RemoteArg> args) {
    return buildRemotePacket(id, args.begin(), int(args.size()), false, 0);
}

// The handlers the tests replace, put back when the fixture goes: other
// modules bind their own (the stubs serve KEYBOARD_MOUSE_ASYNC).
struct SavedCallHandlers {
    static constexpr int32_t ids[] = {GETCURRENTDAYS_CALL, KEYBOARD_MOUSE_ASYNC};
    RemoteCallHandler handlers[std::size(ids)];
    SavedCallHandlers() {
        for (size_t i = 0; i < std::size(ids); ++i) handlers[i] = remoteCallHandler(ids[i]);
    }
    ~SavedCallHandlers() {
        for (size_t i = 0; i < std::size(ids); ++i) setRemoteCallHandler(ids[i], handlers[i]);
    }
};

void resetLinkState() {
    resetRemoteLink();
    g_connectionState = 0;
    g_suppressFatalErrors = 0;
    g_copySortIndexActive = 0;
    g_versionMatched = true;
    g_currentLineNumber = nullptr;
    g_runReconnect = nullptr;
    g_reconnectAfterSeconds = 20;
}

// ---- message set and argument lists ----------------------------------------

TEST(MessageIds, TableHoldsTheNamedSet) {
    EXPECT_EQ(namedMessageCount(), 222);
    EXPECT_EQ(SCREEN_CALL, 10016);
    EXPECT_EQ(SCREEN_RET, 9984);
    EXPECT_STREQ(messageName(SCREEN_RET), "SCREEN_RET");
    EXPECT_STREQ(messageName(9909), "UNATTENDED_INPUT_RET");
    EXPECT_STREQ(messageName(10143), "SET_COPY_SORT_INDEX_ACTIVE_ASYNC");
    for (int32_t unnamed : {9985, 9998, 9999, 10000, 10001, 10002, 10015, 10092, 10093, 10095, 10096, 10107, 10108})
        EXPECT_STREQ(messageName(unnamed), "UNKNOWN") << unnamed;
    EXPECT_EQ(messageInfo(SCREEN_CALL).direction, TO_CLIENT);
    EXPECT_EQ(messageInfo(SCREEN_CALL).received, nullptr);  // the runtime never receives it
    EXPECT_EQ(messageInfo(LMCLIENTCLOSE_CALL).direction, TO_RUNTIME);
    EXPECT_EQ(messageInfo(LMCLIENTCLOSE_RET).received, nullptr);
    EXPECT_EQ(messageInfo(VERIFY_MESSAGES_RET).direction, BOTH_WAYS);
}

TEST(RemoteArgs, MessageWithoutArgumentsIsSixteenBytes) {
    auto p = buildRemotePacket(KEEP_ALIVE_ASYNC, nullptr, 0, true, 310);
    Bytes bytes(p->data(), p->data() + p->getLength());
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 16, 0, 0, 0x27, 0x6E, 0, 0, 0, 0, 0, 0, 0x01, 0x36}));
}

TEST(RemoteArgs, IntAndNullArgumentsAndTexts) {
    RemoteArg args[] = {remoteInt(-1), remoteText(nullptr), remoteText("ok")};
    auto p = buildRemotePacket(SCREEN_CALL, args, 3, true, 7);
    Bytes body(p->body(), p->body() + p->bodyLength());
    EXPECT_EQ(body, (Bytes{0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
                           0, 0, 0, 3, 'o', 'k', 0, 0, 0, 0, 7}));
    RemoteArgs read;
    ASSERT_EQ(readRemoteArgs(*p, read, true), 0);
    EXPECT_EQ(read.count, 3);
    EXPECT_TRUE(read.isInt(0));
    EXPECT_EQ(read.intValue(0), -1);
    EXPECT_EQ(read.lengths[1], 0);  // absent reads as length 0
    EXPECT_EQ(read.data(1), nullptr);
    EXPECT_EQ(read.text(2), "ok");
    EXPECT_EQ(read.lineNumber, 7);
}

TEST(RemoteArgs, RuntimeAppendsTheLineNumberFromItsHook) {
    SavedLinkState saved;
    resetLinkState();
    std::vector<Bytes> sent;
    static std::vector<Bytes>* s_sent;
    s_sent = &sent;
    useLocalClientTransport([](const uint8_t* f) { s_sent->emplace_back(f, f + readBigEndian32(f)); }, [] { return 0; });
    g_currentLineNumber = [] { return int32_t(4711); };
    ASSERT_EQ(sendRemoteMessage(FREEZE_ASYNC, {}), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 16u);
    EXPECT_EQ(readBigEndian32(sent[0].data() + 12), 4711u);
    clearClientTransport();
    g_currentLineNumber = nullptr;
}

TEST(RemoteArgs, DamagedListsAreRefused) {
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"count above the limit", {0, 0, 0, 151}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zero length", {0, 0, 0, 1, 0, 0, 0, 0}},
        {"length -3", {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFD}},
        {"block past the end", {0, 0, 0, 1, 0, 0, 0, 9, 'a'}},
        {"int value missing", {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"trailing bytes", {0, 0, 0, 0, 1}},
        {"count missing", {0, 0}},
    };
    for (const Case& c : cases) {
        SocketPacket p;
        p.init(int(c.body.size()), 10099);
        std::memcpy(p.body(), c.body.data(), c.body.size());
        RemoteArgs args;
        EXPECT_EQ(readRemoteArgs(p, args, false), DAMAGED_MESSAGE) << c.what;
    }
}

TEST(RemoteArgs, ShapesCheckArgumentKinds) {
    RemoteArg list[] = {remoteInt(1), remoteText("x"), remoteNull()};
    auto p = buildRemotePacket(LINPUT_RET, list, 3, false, 0);
    RemoteArgs args;
    ASSERT_EQ(readRemoteArgs(*p, args, false), 0);
    struct Case {
        const char* shape;
        int rc;
    } cases[] = {{"", 0},      {"i", 0},   {"ibb", 0},   {"ib", 0},  {"ibbi", DAMAGED_MESSAGE},
                 {"ibb|i", 0}, {"ii", DAMAGED_MESSAGE}, {"b", DAMAGED_MESSAGE}, {".bb", 0}, {"i|bbb", 0}};
    for (const Case& c : cases) EXPECT_EQ(checkArgumentShape(c.shape, args), c.rc) << c.shape;
}

// ---- flow control bookkeeping ----------------------------------------------

TEST(FlowControl, AcknowledgementRules) {
    SavedLinkState saved;
    resetLinkState();
    auto add = [](int32_t id) {
        auto p = std::make_unique<SocketPacket>();
        p->init(2, id);
        g_remoteLink.unacknowledgedBytes += p->getLength();
        g_remoteLink.unacknowledged.push_back(std::move(p));
    };
    add(SLUPDATE_PART_ASYNC);
    add(SCREEN_CALL);
    noteReceivedMessage(GETCURRENTDAYS_CALL);  // no reply among them: nothing acknowledged
    EXPECT_EQ(g_remoteLink.unacknowledged.size(), 2u);
    add(GETCURRENTDAYS_RET);
    add(SLUPDATE_ALL_ASYNC);
    noteReceivedMessage(CTRLYHELP_CALL);  // up to and including the reply
    ASSERT_EQ(g_remoteLink.unacknowledged.size(), 1u);
    EXPECT_EQ(g_remoteLink.unacknowledged.front()->getMessageId(), SLUPDATE_ALL_ASYNC);
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 10);
    noteReceivedMessage(KEEP_ALIVE_ASYNC);
    EXPECT_EQ(g_remoteLink.unacknowledged.size(), 1u);
    noteReceivedMessage(SCREEN_RET);  // a reply acknowledges everything
    EXPECT_TRUE(g_remoteLink.unacknowledged.empty());
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 0);
}

TEST(FlowControl, ConnectionFailureCodes) {
    EXPECT_EQ(connectionFailureCode(0, false), 0);
    EXPECT_EQ(connectionFailureCode(1, true), 0);
    EXPECT_EQ(connectionFailureCode(1, false), 4620);
    EXPECT_EQ(connectionFailureCode(2, true), 4620);
}

TEST(FlowControlDeathTest, VersionGateRefusesScreenCallBeforeTheMatch) {
    SavedLinkState saved;
    resetLinkState();
    g_versionMatched = false;
    useLocalClientTransport([](const uint8_t*) {}, [] { return 0; });
    EXPECT_EQ(sendRemoteMessage(CHECK_VERSION_CALL, {remoteText("1.0")}), 0);
    EXPECT_EQ(sendRemoteMessage(FATALERROR_RET, {remoteInt(0)}), 0);
    EXPECT_DEATH(sendRemoteMessage(SCREEN_CALL, {}), "Bad action 10016 SCREEN_CALL before version match established\\.");
    clearClientTransport();
}

// ---- the in-process client -------------------------------------------------

// A scripted client library: it copies each frame it is given and, when asked
// to process it, runs the test's script.
struct FakeLibrary {
    static inline std::unique_ptr<SocketPacket> pending;
    static inline std::function<void(const SocketPacket&)> script;
    static void transfer(const uint8_t* frame) {
        pending = std::make_unique<SocketPacket>();
        pending->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(pending->data(), frame, readBigEndian32(frame));
    }
    static int receive() {
        auto p = std::move(pending);
        if (p && script) script(*p);
        return g_connectionState;
    }
    static void send(int32_t id, std::initializer_list<RemoteArg> args) {
        receiveFromLocalClient(clientFrame(id, args)->data());
    }
};

class LocalClient : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        resetLinkState();
        useLocalClientTransport(FakeLibrary::transfer, FakeLibrary::receive);
    }
    void TearDown() override {
        FakeLibrary::script = nullptr;
        FakeLibrary::pending.reset();
        clearClientTransport();
        g_traceLevel = 0;
    }
    SavedCallHandlers m_handlers;
};

// Binds a GETCURRENTDAYS_CALL handler that notes its call in events and answers.
std::vector<std::string>* s_events;
void serveDaysInto(std::vector<std::string>& events) {
    s_events = &events;
    setRemoteCallHandler(GETCURRENTDAYS_CALL, [](const RemoteArgs&) {
        s_events->push_back("days served");
        sendRemoteMessage(GETCURRENTDAYS_RET, {remoteInt(45000)});
    });
}

TEST_F(LocalClient, ClientCallDuringAWaitIsServedBeforeTheReply) {
    std::vector<std::string> events;
    serveDaysInto(events);
    FakeLibrary::script = [&](const SocketPacket& p) {
        ASSERT_EQ(p.getMessageId(), SCREEN_CALL);
        FakeLibrary::send(GETCURRENTDAYS_CALL, {});
        ASSERT_TRUE(FakeLibrary::pending);
        RemoteArgs days;
        ASSERT_EQ(readRemoteArgs(*FakeLibrary::pending, days, true), 0);
        EXPECT_EQ(FakeLibrary::pending->getMessageId(), GETCURRENTDAYS_RET);
        EXPECT_EQ(days.intValue(0), 45000);
        FakeLibrary::send(SCREEN_RET, {remoteInt(0), remoteNull()});
    };
    ASSERT_EQ(sendRemoteMessage(SCREEN_CALL, {remoteNull(), remoteInt(225)}), 0);
    int result = -1;
    EXPECT_EQ(waitForReply(SCREEN_RET, [&](const RemoteArgs& r) {
                  events.push_back("screen reply");
                  result = r.intValue(0);
              }),
              0);
    EXPECT_EQ(events, (std::vector<std::string>{"days served", "screen reply"}));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_remoteLink.outstandingCalls, 0);
}

// A library that sends a one-way message after its reply while it serves
// one call: the wait takes the reply, and the message is served as well, in
// arrival order.
TEST_F(LocalClient, OneWayMessageAfterTheReplyIsServedAndTheReplyTaken) {
    std::vector<std::string> events;
    static std::vector<std::string>* s_log;
    s_log = &events;
    RemoteCallHandler previous = remoteCallHandler(KEYSTROKE_VALUE_ASYNC);
    setRemoteCallHandler(KEYSTROKE_VALUE_ASYNC, [](const RemoteArgs& a) {
        s_log->push_back("keystroke " + std::to_string(a.intValue(0)));
    });
    FakeLibrary::script = [](const SocketPacket& p) {
        ASSERT_EQ(p.getMessageId(), MONITOR_COUNT_CALL);
        FakeLibrary::send(MONITOR_COUNT_RET, {remoteInt(3)});
        FakeLibrary::send(KEYSTROKE_VALUE_ASYNC, {remoteInt(65)});
        FakeLibrary::send(KEYSTROKE_VALUE_ASYNC, {remoteInt(66)});
    };
    ASSERT_EQ(sendRemoteMessage(MONITOR_COUNT_CALL, {}), 0);
    EXPECT_EQ(waitForReply(MONITOR_COUNT_RET, [&](const RemoteArgs& r) {
                  events.push_back("reply " + std::to_string(r.intValue(0)));
              }),
              0);
    EXPECT_EQ(events, (std::vector<std::string>{"reply 3", "keystroke 65", "keystroke 66"}));
    EXPECT_TRUE(g_remoteLink.pendingLocalPackets.empty());
    EXPECT_EQ(g_connectionState, 0);

    // The client ending the session after its reply: the reply still counts.
    FakeLibrary::script = [](const SocketPacket&) {
        FakeLibrary::send(MONITOR_COUNT_RET, {remoteInt(2)});
        FakeLibrary::send(CLIENT_TERMINATING_ASYNC, {});
    };
    int32_t count = 0;
    ASSERT_EQ(sendRemoteMessage(MONITOR_COUNT_CALL, {}), 0);
    EXPECT_EQ(waitForReply(MONITOR_COUNT_RET, [&](const RemoteArgs& r) { count = r.intValue(0); }), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(g_connectionState, 2);
    setRemoteCallHandler(KEYSTROKE_VALUE_ASYNC, previous);
}

TEST_F(LocalClient, DamagedOrMistypedMessagesFailTheLinkWithoutACrash) {
    SocketPacket bad;
    bad.init(4, KEYBOARD_MOUSE_ASYNC);
    writeBigEndian32(bad.body(), 151);  // argument count above the limit
    receiveFromLocalClient(bad.data());
    EXPECT_EQ(g_connectionState, 2);

    resetLinkState();
    FakeLibrary::send(LOG_EVENT_ASYNC, {remoteText("level"), remoteText("text")});  // 'i' expected first
    EXPECT_EQ(g_connectionState, 2);

    resetLinkState();
    FakeLibrary::send(SCREEN_CALL, {});  // a message the runtime never serves: dropped
    EXPECT_EQ(g_connectionState, 0);
    const uint8_t tooShort[] = {0, 0, 0, 7, 0, 0, 0x27, 0x20};
    receiveFromLocalClient(tooShort);
    EXPECT_EQ(g_connectionState, 0);
}

TEST_F(LocalClient, MissingReplyFailsTheLink) {
    FakeLibrary::script = [](const SocketPacket&) {};
    ASSERT_EQ(sendRemoteMessage(MONITOR_COUNT_CALL, {}), 0);
    EXPECT_EQ(waitForReply(MONITOR_COUNT_RET), 2);
}

TEST_F(LocalClient, VerifyRequestIsAnswered) {
    FakeLibrary::send(VERIFY_MESSAGES_CALL, {});
    ASSERT_TRUE(FakeLibrary::pending);
    EXPECT_EQ(FakeLibrary::pending->getMessageId(), VERIFY_MESSAGES_RET);
}

TEST_F(LocalClient, TrafficTraceAndStatistics) {
    char pattern[] = "/tmp/lmtraceXXXXXX";
    std::string folder = ::mkdtemp(pattern);
    testSetTraceFolder(folder);
    g_traceLevel = 3;
    FakeLibrary::script = [](const SocketPacket& p) {
        if (p.getMessageId() == MONITOR_COUNT_CALL) FakeLibrary::send(MONITOR_COUNT_RET, {remoteInt(2)});
    };
    ASSERT_EQ(sendRemoteMessage(MONITOR_COUNT_CALL, {}), 0);
    int monitors = 0;
    ASSERT_EQ(waitForReply(MONITOR_COUNT_RET, [&](const RemoteArgs& r) { monitors = r.intValue(0); }), 0);
    EXPECT_EQ(monitors, 2);
    sendRemoteMessage(KEEP_ALIVE_ASYNC, {});  // droppable: not traced
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(read("cs-send.dat"), "# 1\tMONITOR_COUNT_CALL[10071]\t16 bytes\n");
    EXPECT_EQ(read("cs-receive.dat"), "# 1\tMONITOR_COUNT_RET[9929]\t20 bytes\n");
    EXPECT_EQ(read("cs-combined.dat"),
              "sent\n# 1\tMONITOR_COUNT_CALL[10071]\t16 bytes\nreceived\n# 1\tMONITOR_COUNT_RET[9929]\t20 bytes\n");

    std::vector<std::string> lines;
    printMessageStatistics([&](const char* line) {
        lines.push_back(line);
        return 0;
    });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "server sent calls      2, bytes       32\n");
    EXPECT_EQ(lines[1], "client sent calls      1, bytes       20\n");
    bool found = false;
    for (const std::string& l : lines)
        found |= l == "Action [ 9929]             MONITOR_COUNT_RET calls      1, bytes       20\n";
    EXPECT_TRUE(found);
    testSetTraceFolder("");  // closes the trace files
    std::filesystem::remove_all(folder);
}

// ---- client/server mode over TLS -------------------------------------------

class SocketClient : public ScriptedTlsClientTest {
protected:
    void SetUp() override {
        resetLinkState();
        ScriptedTlsClientTest::SetUp();
    }
    void TearDown() override {
        ScriptedTlsClientTest::TearDown();
        g_suppressFatalErrors = 0;
    }
    SavedCallHandlers m_handlers;
    static void sendFrame(TlsPeer& peer, int32_t id, std::initializer_list<RemoteArg> args) {
        peer.writeFrame(*clientFrame(id, args));
    }
};

TEST_F(SocketClient, OneWayMessagesWaitForTheNextCallAndLeaveInOneWrite) {
    std::vector<int32_t> ids;
    connect([&](TlsPeer& peer) {
        for (int i = 0; i < 11; ++i)
            if (auto f = peer.readFrame()) ids.push_back(f->getMessageId());
        sendFrame(peer, KEYBOARD_RET, {remoteInt(65)});
    });
    uint8_t data[80] = {};
    int64_t writes = g_remoteLink.writes;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sendRemoteMessage(SLUPDATE_PART_ASYNC, {remoteBlock(data, 80)}), 0);
    EXPECT_EQ(g_remoteLink.writes, writes);
    EXPECT_EQ(g_remoteLink.queuedBytes, 1000);
    ASSERT_EQ(sendRemoteMessage(KEYBOARD_CALL, {remoteInt(2), remoteInt(0)}), 0);
    EXPECT_EQ(g_remoteLink.writes, writes + 1);
    EXPECT_EQ(g_remoteLink.queuedBytes, 0);
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 1000 + 32);
    int key = 0;
    ASSERT_EQ(waitForReply(KEYBOARD_RET, [&](const RemoteArgs& r) { key = r.intValue(0); }), 0);
    EXPECT_EQ(key, 65);
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 0);
    m_peer.join();
    std::vector<int32_t> expected(10, SLUPDATE_PART_ASYNC);
    expected.push_back(KEYBOARD_CALL);
    EXPECT_EQ(ids, expected);
}

TEST_F(SocketClient, BatchFlushesWhenItPasses4095Bytes) {
    int frames = 0;
    connect([&](TlsPeer& peer) {
        while (frames < 41 && peer.readFrame()) ++frames;
    });
    uint8_t data[80] = {};
    int64_t writes = g_remoteLink.writes;
    for (int i = 0; i < 40; ++i) sendRemoteMessage(SLUPDATE_PART_ASYNC, {remoteBlock(data, 80)});
    EXPECT_EQ(g_remoteLink.queuedBytes, 4000);
    EXPECT_EQ(g_remoteLink.writes, writes);
    sendRemoteMessage(SLUPDATE_PART_ASYNC, {remoteBlock(data, 80)});
    EXPECT_EQ(g_remoteLink.writes, writes + 1);
    EXPECT_EQ(g_remoteLink.queuedBytes, 0);
    m_peer.join();
    EXPECT_EQ(frames, 41);
}

TEST_F(SocketClient, VerificationAfter0x80000UnacknowledgedBytes) {
    int64_t bytesBeforeVerify = -1;
    connect([&](TlsPeer& peer) {
        int64_t bytes = 0;
        while (auto f = peer.readFrame()) {
            if (f->getMessageId() == VERIFY_MESSAGES_CALL) {
                bytesBeforeVerify = bytes;
                sendFrame(peer, VERIFY_MESSAGES_RET, {});
                return;
            }
            bytes += f->getLength();
        }
    });
    std::vector<uint8_t> data(4096 - 20, 'x');  // 4096-byte frames
    for (int i = 0; i < 128; ++i) sendRemoteMessage(SLUPDATE_ALL_ASYNC, {remoteBlock(data.data(), int32_t(data.size()))});
    m_peer.join();
    EXPECT_EQ(bytesBeforeVerify, 0x80000);
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 0);
    EXPECT_EQ(g_remoteLink.outstandingCalls, 0);
}

TEST_F(SocketClient, NoVerificationWhileACallIsOutstanding) {
    bool verifySeen = false;
    connect([&](TlsPeer& peer) {
        for (int i = 0; i < 130; ++i) {
            auto f = peer.readFrame();
            if (!f) return;
            verifySeen |= f->getMessageId() == VERIFY_MESSAGES_CALL;
        }
        sendFrame(peer, MONITOR_COUNT_RET, {remoteInt(1)});
    });
    std::vector<uint8_t> data(4096 - 20, 'x');
    sendRemoteMessage(MONITOR_COUNT_CALL, {});
    for (int i = 0; i < 129; ++i) sendRemoteMessage(SLUPDATE_ALL_ASYNC, {remoteBlock(data.data(), int32_t(data.size()))});
    EXPECT_GE(g_remoteLink.unacknowledgedBytes, 0x80000);
    ASSERT_EQ(waitForReply(MONITOR_COUNT_RET), 0);
    EXPECT_EQ(g_remoteLink.unacknowledgedBytes, 0);
    m_peer.join();
    EXPECT_FALSE(verifySeen);
}

TEST_F(SocketClient, PeerCallDuringScreenWaitIsServedFirst) {
    std::vector<std::string> events;
    serveDaysInto(events);
    int32_t daysReply = 0;
    connect([&](TlsPeer& peer) {
        auto screen = peer.readFrame();
        if (!screen || screen->getMessageId() != SCREEN_CALL) return;
        sendFrame(peer, GETCURRENTDAYS_CALL, {});
        if (auto r = peer.readFrame()) daysReply = r->getMessageId();
        WindowChannel w;
        w.ufnbr = 3;
        auto record = serializeRecord(w);
        sendFrame(peer, SCREEN_RET, {remoteInt(0), remoteBuffer(record.get())});
    });
    ASSERT_EQ(sendRemoteMessage(SCREEN_CALL, {remoteNull(), remoteInt(241)}), 0);
    WindowChannel channel;
    ASSERT_EQ(waitForReply(SCREEN_RET,
                           [&](const RemoteArgs& r) {
                               events.push_back("screen reply");
                               EXPECT_EQ(deserializeRecord(r.data(1), r.dataLength(1), channel), 0);
                           }),
              0);
    m_peer.join();
    EXPECT_EQ(events, (std::vector<std::string>{"days served", "screen reply"}));
    EXPECT_EQ(daysReply, GETCURRENTDAYS_RET);
    EXPECT_EQ(channel.ufnbr, 3);
}

TEST_F(SocketClient, ExitCleanUpDropsClientCallsAndNestedWaitsDropStrayKeyboardReplies) {
    int served = 0;
    static int* s_served;
    s_served = &served;
    setRemoteCallHandler(GETCURRENTDAYS_CALL, [](const RemoteArgs&) { ++*s_served; });
    connect([&](TlsPeer& peer) {
        if (!peer.readFrame()) return;  // LMMAINEXITTING_CALL
        sendFrame(peer, GETCURRENTDAYS_CALL, {});
        sendFrame(peer, LMMAINEXITTING_RET, {});
        if (!peer.readFrame()) return;  // SCREEN_CALL
        sendFrame(peer, KEYBOARD_RET, {remoteInt(13)});
        sendFrame(peer, SCREEN_RET, {remoteInt(0)});
    });
    g_suppressFatalErrors = 2;
    sendRemoteMessage(LMMAINEXITTING_CALL, {});
    EXPECT_EQ(waitForReply(LMMAINEXITTING_RET), 0);
    EXPECT_EQ(served, 0);
    g_suppressFatalErrors = 1;
    sendRemoteMessage(SCREEN_CALL, {});
    int replies = 0;
    EXPECT_EQ(waitForReply(SCREEN_RET, [&](const RemoteArgs&) { ++replies; }), 0);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(g_remoteLink.totals.receivedCalls, 2);  // the dropped messages are not counted
}

TEST_F(SocketClient, MismatchedReplyOutsideNestedServiceFailsTheLink) {
    connect([&](TlsPeer& peer) {
        if (peer.readFrame()) sendFrame(peer, KEYBOARD_RET, {remoteInt(1)});
    });
    sendRemoteMessage(SCREEN_CALL, {});
    EXPECT_EQ(waitForReply(SCREEN_RET), 2);
    EXPECT_EQ(connectionFailureCode(g_connectionState, false), 4620);
}

TEST_F(SocketClient, ServiceConnectionServesWaitingMessagesAndSilenceFailsTheLink) {
    static int s_keys;
    s_keys = 0;
    setRemoteCallHandler(KEYBOARD_MOUSE_ASYNC, [](const RemoteArgs&) { ++s_keys; });
    connect([&](TlsPeer& peer) {
        sendFrame(peer, KEYBOARD_MOUSE_ASYNC, {});
        sendFrame(peer, KEEP_ALIVE_ASYNC, {});
        sendFrame(peer, KEYBOARD_MOUSE_ASYNC, {});
        peer.readFrame();  // holds the connection open until the runtime closes it
    });
    // The frames may arrive in separate segments: serve until both keys came.
    for (int round = 0; round < 100 && s_keys < 2; ++round) serviceConnection(100000);
    EXPECT_EQ(s_keys, 2);
    EXPECT_EQ(g_connectionState, 0);

    // The client has spoken before; silence beyond RECONNECT_AFTER is a loss,
    // except while the runtime itself may be silent.
    g_reconnectAfterSeconds = 5;
    g_copySortIndexActive = 1;
    g_remoteLink.lastReceiveTime = currentUnixTime() - 30;
    bool ready = true;
    EXPECT_EQ(pollClientConnection(&ready, 0), 0);
    EXPECT_FALSE(ready);
    g_copySortIndexActive = 0;
    g_remoteLink.lastReceiveTime = currentUnixTime() - 30;
    EXPECT_EQ(pollClientConnection(&ready, 0), RECONNECT_FAILURE);
    EXPECT_EQ(g_connectionState, 2);
    EXPECT_EQ(g_sslSocket, nullptr);
}

TEST_F(SocketClient, PeerCloseDuringAWaitFailsTheLinkAndKeepsUnacknowledgedMessages) {
    connect([&](TlsPeer& peer) { peer.readFrame(); });
    uint8_t data[40] = {};
    sendRemoteMessage(SLUPDATE_PART_ASYNC, {remoteBlock(data, 40)});
    sendRemoteMessage(SCREEN_CALL, {});
    EXPECT_EQ(waitForReply(SCREEN_RET), 2);
    ASSERT_EQ(g_remoteLink.unacknowledged.size(), 2u);  // kept for resending
    EXPECT_EQ(g_remoteLink.unacknowledged[1]->getMessageId(), SCREEN_CALL);
}

}  // namespace
