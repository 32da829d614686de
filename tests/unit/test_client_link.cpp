// The client library's link and dispatcher, without a display: the release
// check and its gate, replies to every message, damaged frames, the nested
// service of the client's own calls, and the session-level requests.
#include "client_fixture.h"
#include "keyboard.h"

#include <algorithm>

#include "clientutils.h"
#include "msgids.h"
#include "version.h"

using namespace clienttest;
using lmclient::g_client;
using lmclient::g_link;

namespace {

std::string blockText(const RemoteArgs& args, int i) { return args.text(i); }

}  // namespace

TEST_F(ClientCoreTest, ReleaseCheckOpensTheGateOnlyForTheExactText) {
    g_link.versionMatched = false;
    deliver(CHECK_VERSION_CALL, {remoteText("release 4.3A")});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), CHECK_VERSION_RET);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    // The gate stays closed: a call of the client does not leave.
    s_sent.clear();
    EXPECT_EQ(lmclient::getCurrentDays(), -1);
    EXPECT_TRUE(s_sent.empty());

    deliver(CHECK_VERSION_CALL, {remoteText(LM_RELEASE_TEXT)});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(0), 1);
    EXPECT_TRUE(g_link.versionMatched);
}

TEST_F(ClientCoreTest, ReleaseTextWithoutTerminatorIsAnotherRelease) {
    g_link.versionMatched = false;
    std::string text = LM_RELEASE_TEXT;
    deliver(CHECK_VERSION_CALL, {remoteBlock(text.data(), int32_t(text.size()))});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_FALSE(g_link.versionMatched);
}

// Every call the runtime can send gets exactly one reply of its reply shape,
// whether it is served yet or not.
TEST_F(ClientCoreTest, EveryCallIsAnsweredWithItsReplyShape) {
    std::filesystem::create_directories(path("home"));
    lmclient::setClientDirectory(path("home") + "/");
    // Nobody types: every wait for a key ends as at shutdown.
    lmclient::setKeyboardInterrupt();
    // The update's file lands in the test's folder, not the user's.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string savedData = data ? data : "";
    ::setenv("XDG_DATA_HOME", path("data").c_str(), 1);
    for (int32_t id = FIRST_CALL_ID; id <= LAST_CALL_ID; ++id) {
        const lmclient::MessageRow* row = lmclient::clientMessageRow(id);
        if (row == nullptr || (row->shape != nullptr && row->shape[0] == '#')) continue;
        if (id == LMMAINEXITTING_CALL) continue;  // ends the session (own test)
        if (id == RESYNC_CALL) continue;          // a bare frame of the network link
        // The self-update's own tests: the hand-over is answered by the new
        // copy, and a chunk without an open transfer is an assertion.
        if (id == START_ALTERNATE_VERSION_CALL || id == TRANSFER_PROGRAM_FILE_DATA_CALL) continue;
        SCOPED_TRACE(messageName(id));
        s_sent.clear();
        // Arguments that fit the call's shape (integers 0, texts "x").
        std::vector<RemoteArg> args;
        for (const char* k = row->shape ? row->shape : ""; *k; ++k)
            if (*k != '|') args.push_back(*k == 'i' ? remoteInt(0) : remoteText("x"));
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(id, args.data(), int(args.size()), true, 1);
        lmclient::setPendingPacket(packet->data());
        lmclient::receivePendingMessage();
        // The client may ask the runtime first (a picture for SET_ICON);
        // its one reply comes last.
        ASSERT_FALSE(s_sent.empty());
        EXPECT_EQ(std::count_if(s_sent.begin(), s_sent.end(), [](const SentFrame& f) { return isReplyId(f.id()); }), 1);
        EXPECT_EQ(lastSent().id(), 20000 - id);
        const char* replyShape = messageInfo(20000 - id).received;
        ASSERT_NE(replyShape, nullptr);
        EXPECT_EQ(checkArgumentShape(replyShape, lastSent().args), 0);
        lmclient::closeClientFiles();
    }
    if (data)
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(ClientCoreTest, InputRequestsNotServedYetReportTheClientShuttingDown) {
    struct Case {
        int32_t id;
        std::vector<RemoteArg> args;
        int32_t first;
    };
    const Case cases[] = {
        {FIELDS_CALL, {remoteInt(0), remoteInt(1)}, 10022},
        {KEYBOARD_CALL, {remoteInt(1), remoteInt(-1)}, -1},
        {KEYBOARD_CALL, {remoteInt(6), remoteInt(-1)}, 0},
        {LINPUT_CALL, {remoteNull(), remoteNull(), remoteInt(0), remoteInt(0), remoteInt(0)}, 10022},
        {SCREEN_CALL, {remoteNull(), remoteInt(1)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(messageName(c.id));
        s_sent.clear();
        std::unique_ptr<SocketPacket> packet = buildRemotePacket(c.id, c.args.data(), int(c.args.size()), true, 1);
        lmclient::setPendingPacket(packet->data());
        lmclient::receivePendingMessage();
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(lastSent().args.intValue(0), c.first);
    }
}

TEST_F(ClientCoreTest, DamagedFramesAreRefusedAndCallsStillAnswered) {
    // An argument count beyond the limit.
    deliverBytes(GET_ENV_VALUE_CALL, {0x7f, 0xff, 0xff, 0xff});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), GET_ENV_VALUE_RET);
    // A block length past the end of the frame.
    s_sent.clear();
    deliverBytes(OPEN_FILE_CALL, {0, 0, 0, 1, 0, 0, 0x10, 0, 'a'});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), OPEN_FILE_RET);
    // The wrong kind of argument: a value where the path goes.
    s_sent.clear();
    deliver(OPEN_FILE_CALL, {remoteInt(1), remoteInt(0), remoteInt(0)});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(1), 0);  // the default reply, no handle
    // A one-way message with too few arguments is dropped without an answer.
    s_sent.clear();
    deliver(SET_RECONNECT_TIMEOUTS_ASYNC, {remoteInt(5)});
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(g_link.silenceLimit, 20);
    // An id the client never receives, and a frame shorter than its header.
    deliver(CHECK_VERSION_RET, {remoteInt(1)});
    lmclient::receivePendingMessage();
    EXPECT_TRUE(s_sent.empty());
    uint8_t tiny[8] = {0, 0, 0, 4, 0, 0, 0x27, 0x13};
    lmclient::setPendingPacket(tiny);
    EXPECT_EQ(lmclient::receivePendingMessage(), 0);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(ClientCoreTest, AClientMessageWithoutArgumentsIsTwelveBytes) {
    lmclient::sendClientTerminating();
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().packet->getLength(), 12);
    EXPECT_EQ(lastSent().id(), CLIENT_TERMINATING_ASYNC);
}

TEST_F(ClientCoreTest, ClientCallsTakeTheirReplies) {
    s_runtime[GETCURRENTDAYS_CALL] = [] { answer(GETCURRENTDAYS_RET, {remoteInt(45678)}); };
    s_runtime[CTRLYHELP_CALL] = [] { answer(CTRLYHELP_RET, {remoteInt(1)}); };
    EXPECT_EQ(lmclient::getCurrentDays(), 45678);
    EXPECT_EQ(lmclient::requestCtrlYHelp(), 1);
    // Without an answer the wait ends at once instead of hanging.
    s_runtime.clear();
    EXPECT_EQ(lmclient::getCurrentDays(), -1);
}

// While the client waits for LMCLIENTCLOSE_RET everything else is dropped;
// while it waits for GETCURRENTDAYS_RET other calls are served first.
TEST_F(ClientCoreTest, NestedServiceFollowsTheFlagOfTheWait) {
    auto screenThenReply = [](int32_t replyId, std::initializer_list<RemoteArg> reply) {
        deliver(SCREEN_CALL, {remoteNull(), remoteInt(1)});
        answer(replyId, reply);
    };
    s_runtime[LMCLIENTCLOSE_CALL] = [&] { screenThenReply(LMCLIENTCLOSE_RET, {}); };
    lmclient::sendClientClose(7);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].id(), LMCLIENTCLOSE_CALL);
    EXPECT_EQ(s_sent[0].args.intValue(0), 7);

    s_sent.clear();
    s_runtime[GETCURRENTDAYS_CALL] = [&] { screenThenReply(GETCURRENTDAYS_RET, {remoteInt(3)}); };
    EXPECT_EQ(lmclient::getCurrentDays(), 3);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[1].id(), SCREEN_RET);
}

TEST_F(ClientCoreTest, AStrayKeyboardReplyIsNeverServed) {
    bool served = false;
    s_runtime[GETCURRENTDAYS_CALL] = [] {
        // A reply nobody waits for, then the awaited one.
        answer(GETCURRENTDAYS_RET, {remoteInt(9)});
    };
    deliver(KEYBOARD_RET, {remoteInt(65)});
    EXPECT_EQ(lmclient::awaitRemoteReply(0, [&](const RemoteArgs&) { served = true; }), 0);
    EXPECT_FALSE(served);
    EXPECT_EQ(lmclient::getCurrentDays(), 9);
}

TEST_F(ClientCoreTest, TheEndOfTheSessionRepliesFirstThenTearsDown) {
    deliver(LMMAINEXITTING_CALL, {});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), LMMAINEXITTING_RET);
    EXPECT_TRUE(g_client.serverExiting);
    EXPECT_EQ(g_client.loopFlags, lmclient::LOOP_END);
    EXPECT_EQ(m_ui.shutdowns, 1);
}

TEST_F(ClientCoreTest, EnvironmentValues) {
    struct Case {
        int32_t type, capacity, result;
        const char* text;  // null: absent
    };
    m_ui.clipboard = "copied";
    const Case cases[] = {
        {15, 100, 0, "SystemPC"}, {3, 100, 0, "copied"}, {4, 100, 0, "#120014"}, {12, 100, 0, "#12001C"},
        {15, 8, 10006, nullptr},  {99, 100, 10005, nullptr}, {16, 100, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        s_sent.clear();
        deliver(GET_ENV_VALUE_CALL, {remoteInt(c.type), remoteInt(c.capacity)});
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(lastSent().args.intValue(0), c.result);
        EXPECT_EQ(lastSent().args.hasData(1), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(blockText(lastSent().args, 1), c.text);
        }
    }
    deliver(SET_ENV_VALUE_ASYNC, {remoteInt(3), remoteText("pasted")});
    EXPECT_EQ(m_ui.clipboard, "pasted");
}

TEST_F(ClientCoreTest, FontKeywordsInTheirOrder) {
    EXPECT_EQ(lmclient::formatFontFlags(FontFlags{0, 0x400 | 0x1 | 0x2000}, "Courier"), "MAX:BOLD:UNDER");
    EXPECT_EQ(lmclient::formatFontFlags(FontFlags{3, 0x100}, "Courier"), "Courier:ITAL");
    EXPECT_EQ(lmclient::formatFontFlags(FontFlags{3, 0x5000}, "Courier"), "Courier:SIZEGLYPH:PRINT_SIZING");
}

TEST_F(ClientCoreTest, ApplicationNameKeepsItsLimit) {
    EXPECT_STREQ(lmclient::getApplicationName(), "Lumora!");
    EXPECT_EQ(lmclient::setApplicationName("Orders"), 0);
    EXPECT_EQ(lmclient::setApplicationName(std::string(101, 'x').c_str()), 4129);
    EXPECT_STREQ(lmclient::getApplicationName(), "Orders");
    lmclient::setApplicationName(nullptr);
}

TEST_F(ClientCoreTest, FieldConfigurationAndLogLevel) {
    FieldsConfig config;
    config.switches[FCS_LOG_LEVEL] = 3;
    std::strcpy(reinterpret_cast<char*>(config.loginName), "maria");
    auto record = serializeRecord(config);
    deliver(SETFIELDSCONFIG_ASYNC, {remoteBuffer(record.get())});
    EXPECT_EQ(lmclient::userName(), "maria");
    EXPECT_EQ(lmclient::clientLogLevel(), 3);
    deliver(GETFIELDSCONFIG_CALL, {});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.dataLength(0), FIELDS_CONFIG_LENGTH);
    // Log lines pass up to the client's log level.
    s_sent.clear();
    s_logged.clear();
    lmclient::clientLog(3, "three %d", 3);
    lmclient::clientLog(4, "four");
    EXPECT_EQ(s_logged, std::vector<std::string>{"three 3"});
    // A record of the wrong size changes nothing.
    uint8_t shortRecord[10] = {};
    deliver(SETFIELDSCONFIG_ASYNC, {remoteBlock(shortRecord, 10)});
    EXPECT_EQ(lmclient::userName(), "maria");
}

TEST_F(ClientCoreTest, UnknownSystemErrorIsReportedOnce) {
    setSystemError(200);  // no Lumora number
    EXPECT_EQ(lmclient::clientLmError(), 4320);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().id(), SET_UKNOWN_ERR_ASYNC);
    EXPECT_EQ(lastSent().args.intValue(0), 200);
    setLmError(0);
}

TEST_F(ClientCoreTest, LinkSettingsFromTheRuntime) {
    deliver(SET_RECONNECT_TIMEOUTS_ASYNC, {remoteInt(30), remoteInt(90)});
    deliver(SET_COPY_SORT_INDEX_ACTIVE_ASYNC, {remoteInt(1)});
    deliver(SETMAXVERSION_ASYNC, {remoteInt(430), remoteInt(7)});
    deliver(SET_SCREENTIME_ASYNC, {remoteInt(25)});
    uint8_t id[16];
    for (int i = 0; i < 16; ++i) id[i] = uint8_t(i * 7);
    deliver(SET_RECONNECT_ID_CALL, {remoteBlock(id, 16)});
    EXPECT_EQ(g_link.silenceLimit, 30);
    EXPECT_EQ(g_link.reconnectLimit, 90);
    EXPECT_TRUE(g_link.copySortIndexActive);
    EXPECT_EQ(g_client.runtimeVersion, 430);
    EXPECT_EQ(g_client.sslWaitSeconds, 25);
    EXPECT_EQ(std::memcmp(g_client.reconnectId, id, 16), 0);
    EXPECT_EQ(g_link.runtimeLine, 10);
}

TEST_F(ClientCoreTest, MakeSyncPathAndClientDirectory) {
    deliver(MAKE_SYNC_PATH_CALL, {remoteText("c:/app/data")});
    EXPECT_EQ(blockText(lastSent().args, 0), "c:\\app\\data\\");
    deliver(MAKE_SYNC_PATH_CALL, {remoteText(".")});
    EXPECT_FALSE(lastSent().args.hasData(0));
    deliver(SET_DIRECTORY_CALL, {remoteText("C:\\work"), remoteText("/home/u/")});
    EXPECT_EQ(lmclient::clientDirectory(), "/home/u/work\\");
    deliver(SET_DIRECTORY_CALL, {remoteNull(), remoteNull()});
    EXPECT_EQ(lmclient::clientDirectory(), "");
}

TEST(ClientPath, MappingOfClientNames) {
    struct Case {
        const char* directory;
        const char* name;
        const char* mapped;
    };
    const Case cases[] = {
        {"c:\\app\\", "@:data\\x.txt", "c:/app/data/x.txt"},
        {"c:\\app\\", "@:c:\\x.txt", "c:/x.txt"},
        {"c:\\app\\", "@:\\data\\x.txt", "c:/app/data/x.txt"},
        {"", "@::\\\\server\\share\\f", "//server/share/f"},
        {"/home/u/", "@:", "/home/u/"},
        {"", "@:", "."},
        {"/home/u/", "@:/etc/x", "/etc/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lmclient::setClientDirectory(c.directory);
        std::string out;
        EXPECT_EQ(lmclient::mapClientPath(c.name, out), 0);
        EXPECT_EQ(out, c.mapped);
    }
    std::string out;
    EXPECT_EQ(lmclient::mapClientPath(("@:" + std::string(600, 'a')).c_str(), out), 4129);
    EXPECT_TRUE(out.empty());
    lmclient::setClientDirectory("");
}

TEST(ClientStartupModel, MessagesPrefixesAndLimit) {
    lmclient::StartupModel model;
    EXPECT_EQ(model.addMessage("a", 12), 0);
    EXPECT_EQ(model.addMessage("b", -3), 0);
    EXPECT_EQ(model.addPrefix("top"), 0);
    EXPECT_EQ(model.text(), "top\r\n         a\r\nb\r\n");
    std::string big(lmclient::StartupModel::TEXT_LIMIT, 'x');
    EXPECT_EQ(model.addMessage(big, 0), 1);
    EXPECT_EQ(model.addPrefix(big), 1);
    EXPECT_EQ(model.text(), "top\r\n         a\r\nb\r\n");
}

TEST_F(ClientCoreTest, StartupFrameWaitsOnlyAfterConfigurationMessages) {
    deliver(TERM_INIT_ASYNC, {});
    EXPECT_TRUE(m_ui.frame);
    EXPECT_EQ(s_sent.size(), 1u);  // the picture was asked for
    EXPECT_EQ(s_sent[0].id(), GET_SYSTEM_PICTURE_CALL);
    deliver(CONFIGWAIT_CALL, {remoteInt(1)});
    EXPECT_TRUE(m_ui.waits.empty());
    EXPECT_FALSE(m_ui.frame);
    EXPECT_EQ(lastSent().args.intValue(0), 0);

    m_ui.waitResult = 5101;  // closed by its close box
    deliver(CONFIG_MSG_ASYNC, {remoteText("BAD LINE")});
    deliver(CONFIG_MSG_ASYNC, {remoteText("OTHER")});
    EXPECT_EQ(lmclient::g_startup.model.text(), "Configuration Messages:\r\nBAD LINE\r\nOTHER\r\n");
    deliver(CONFIGWAIT_CALL, {remoteInt(0)});
    EXPECT_EQ(m_ui.waits, std::vector<int>{20});
    EXPECT_EQ(lastSent().args.intValue(0), 5101);

    // Unattended: no wait at all.
    g_client.fieldsConfig.switches[FCS_UNATTENDED] = 1;
    deliver(CONFIG_MSG_ASYNC, {remoteText("BAD LINE")});
    deliver(CONFIGWAIT_CALL, {remoteInt(1)});
    EXPECT_EQ(m_ui.waits.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(0), 0);
}

TEST_F(ClientCoreTest, CommandLineAndParameterFile) {
    const char* three[] = {"lmclient", "host1", "label1"};
    lmclient::setCommandLineArguments(3, three);
    EXPECT_EQ(g_client.host, "host1");
    EXPECT_EQ(g_client.label, "label1");
    lmclient::resetClientState();
    lmclient::applyParameterText("HOST=a\n  label = orders \t\nnothing here\nHost=b\n");
    EXPECT_EQ(g_client.host, "b");
    EXPECT_EQ(g_client.label, "orders");
    const char* names[] = {"width", "HIDDEN", "Height"};
    const char* values[] = {"900px", "", "x"};
    lmclient::PluginParameters p = lmclient::parsePluginParameters(nullptr, 3, names, values);
    EXPECT_EQ(p.width, 900);
    EXPECT_EQ(p.height, 0);
    EXPECT_TRUE(p.hidden);
}
