// Hosting the client library in the runtime's process, and the scripted test
// client driven through it with the runtime's own send and wait path.
#include "lmclient_host.h"

#include "link_state.h"
#include "remote.h"
#include "serialize.h"
#include "bytes.h"
#include "stubs.h"
#include "testhooks.h"
#include "version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- the library's path ----------------------------------------------------

TEST(ClientLibraryPath, BuildsTheNameFromTagPlatformBuildAndKind) {
    struct Case {
        const char* platform;
        const char* expected;
    } cases[] = {
        {"Linux64", "/opt/lm/lmclientdll" LM_VERSION_TAG "-Linux64-Release-gui.so"},
        {"Win32", "/opt/lm/lmclientdll" LM_VERSION_TAG "-Win32-Release-gui.dll"},
        {"x64", "/opt/lm/lmclientdll" LM_VERSION_TAG "-x64-Release-gui.dll"},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(clientLibraryPath("/opt/lm/", c.platform, "gui", "Release", path), 0);
        EXPECT_EQ(path, c.expected);
    }
}

TEST(ClientLibraryPath, APathThatReaches512CharactersIsRefused) {
    std::string name;
    ASSERT_EQ(clientLibraryPath("", LM_PLATFORM_WORD, "gui", "Release", name), 0);
    std::string path;
    std::string longest(511 - name.size(), 'd');
    EXPECT_EQ(clientLibraryPath(longest, LM_PLATFORM_WORD, "gui", "Release", path), 0);
    EXPECT_EQ(path.size(), 511u);
    EXPECT_EQ(clientLibraryPath(longest + "d", LM_PLATFORM_WORD, "gui", "Release", path), 4129);
    EXPECT_TRUE(path.empty());
}

// ---- loading and binding ---------------------------------------------------

TEST(LoadClientLibrary, AMissingFileIsReportedAndGivesNoTable) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadClientLibrary("/nonexistent/lmclientdll.so"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LoadLibrary /nonexistent/lmclientdll.so failed"),
              std::string::npos);
}

TEST(LoadClientLibrary, ALibraryLackingAnExportIsRefusedNamingIt) {
    std::string path;
    ASSERT_EQ(clientLibraryPath(LM_MISSING_EXPORT_CLIENT_DIR, LM_PLATFORM_WORD, "gui", "Release", path), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadClientLibrary(path), nullptr);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Dll symbol error setPluginArguments"), std::string::npos);
    EXPECT_EQ(errors.find("Dll symbol error initClient"), std::string::npos);
}

using LoadLocalClientDeathTest = testing::Test;

TEST_F(LoadLocalClientDeathTest, RefusedLibraryEndsTheRuntime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::string folder;
        const char* message;
    } cases[] = {
        {LM_MISSING_EXPORT_CLIENT_DIR, "Dll symbol error setPluginArguments"},
        {"/nonexistent/", "Failed to load lm client dll."},
        {std::string(600, 'd') + "/", "Failed to load lm client dll."},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                testSetClientLibraryFolder(c.folder);
                loadLocalClient();
            },
            testing::ExitedWithCode(255), c.message);
    }
}

TEST(LoadClientLibrary, ACompleteLibraryIsBoundWithAllExports) {
    ClientExports* exports = loadClientLibrary(LM_SCRIPTED_CLIENT_PATH);
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->path, LM_SCRIPTED_CLIENT_PATH);
    EXPECT_NE(exports->setPluginArguments, nullptr);
    EXPECT_NE(exports->processIdleEventsExport, nullptr);
    freeClientExports(exports);
}

// ---- the scripted client through the runtime's link --------------------------

// Loads the scripted client as stand-alone mode does, with its options in
// the environment, and plays the runtime's side of a session.
class ScriptedClientSession : public testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        folder = fs::temp_directory_path() / ("lm-hosting-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        writeFile("input.txt", "hello\n");
        writeFile("keys.txt", "");
        setenv("LMSESSION_INPUT", (folder / "input.txt").c_str(), 1);
        setenv("LMSESSION_OUTPUT", (folder / "console.txt").c_str(), 1);
        setenv("LMSESSION_TRACE", (folder / "trace.txt").c_str(), 1);
        setenv("LMSESSION_STATUS", (folder / "status.txt").c_str(), 1);
        setenv("LMSESSION_KEYS", (folder / "keys.txt").c_str(), 1);
        resetRemoteLink();
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        g_versionMatched = false;
    }

    void start() {
        ClientExports* exports = loadClientLibrary(LM_SCRIPTED_CLIENT_PATH);
        ASSERT_NE(exports, nullptr);
        startLocalClient(exports);
        ASSERT_EQ(localClientExports(), exports);
    }

    void TearDown() override {
        unloadClientLibrary();
        for (const char* name : {"LMSESSION_INPUT", "LMSESSION_OUTPUT", "LMSESSION_TRACE", "LMSESSION_STATUS",
                                 "LMSESSION_KEYS"})
            unsetenv(name);
        g_versionMatched = false;
        g_connectionState = 0;
        fs::remove_all(folder);
    }

    void writeFile(const char* name, const std::string& text) { std::ofstream(folder / name) << text; }

    // Sends a call and returns the reply's arguments as the runtime checked them.
    struct Reply {
        int state = -1;
        std::vector<int32_t> ints;
        std::vector<std::string> blocks;
    };
    Reply call(int32_t id, std::initializer_list<RemoteArg> args) {
        Reply reply;
        EXPECT_EQ(sendRemoteMessage(id, args), 0);
        reply.state = waitForReply(20000 - id, [&](const RemoteArgs& r) {
            for (int i = 0; i < r.count; ++i) {
                reply.ints.push_back(r.intValue(i));
                const char* data = reinterpret_cast<const char*>(r.data(i));
                reply.blocks.emplace_back(data ? std::string(data, size_t(r.dataLength(i))) : std::string());
            }
        });
        return reply;
    }

    WindowChannel console;
    Reply screen(int action, float row, float column, int32_t value1, const char* text) {
        auto record = serializeRecord(console);
        ScreenPosition position{row, column};
        auto place = serializeRecord(position);
        std::string data = text ? std::string(text) + '\0' : std::string();
        Reply reply = call(SCREEN_CALL, {remoteBuffer(record.get()), remoteInt(action), remoteBuffer(place.get()),
                                         remoteInt(value1), remoteInt(0),
                                         remoteBlock(text ? data.data() : nullptr, int32_t(data.size())),
                                         remoteInt(0), remoteNull()});
        if (reply.blocks.size() > 1) {
            EXPECT_EQ(deserializeRecord(reinterpret_cast<const uint8_t*>(reply.blocks[1].data()),
                                        int32_t(reply.blocks[1].size()), console),
                      0);
        }
        return reply;
    }

    Reply lineInput(int32_t capacity) {
        auto record = serializeRecord(console);
        InputState state;
        auto stateBuffer = serializeRecord(state);
        std::string text(size_t(capacity), ' ');
        auto counted = newSerializeBufferFromText(text.data(), capacity);
        Reply reply = call(LINPUT_CALL, {remoteBuffer(record.get()), remoteBuffer(stateBuffer.get()), remoteInt(1),
                                         remoteInt(capacity), remoteInt(0), remoteBuffer(counted.get()),
                                         remoteInt(0)});
        // The text comes back as a counted text of the capacity that went out.
        if (reply.blocks.size() > 3 && !reply.blocks[3].empty())
            reply.blocks[3] = readBlockAsText(SerializeObject(reinterpret_cast<const uint8_t*>(reply.blocks[3].data()),
                                                              int32_t(reply.blocks[3].size())));
        return reply;
    }

    fs::path folder;
};

TEST_F(ScriptedClientSession, AnswersTheStartUpQuestions) {
    start();
    Reply wrong = call(CHECK_VERSION_CALL, {remoteText("release 4.3A")});
    ASSERT_EQ(wrong.state, 0);
    EXPECT_EQ(wrong.ints, std::vector<int32_t>{0});
    Reply platform = call(GET_PLATFORM_CONFIG_CALL, {});
    ASSERT_EQ(platform.blocks.size(), 4u);
    EXPECT_STREQ(platform.blocks[0].c_str(), LM_PLATFORM_WORD);
    EXPECT_STREQ(platform.blocks[2].c_str(), LM_RELEASE_TEXT);
    Reply version = call(CHECK_VERSION_CALL, {remoteText(LM_RELEASE_TEXT)});
    EXPECT_EQ(version.ints, std::vector<int32_t>{1});
    g_versionMatched = true;

    EXPECT_EQ(call(INIT_CONFIG_GUI_CALL, {}).ints, std::vector<int32_t>{0});
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(6), remoteInt(-1)}).ints, std::vector<int32_t>{0});
    Reply fields = call(GETFIELDSCONFIG_CALL, {});
    ASSERT_EQ(fields.blocks.size(), 1u);
    FieldsConfig config;
    ASSERT_EQ(deserializeRecord(reinterpret_cast<const uint8_t*>(fields.blocks[0].data()),
                                int32_t(fields.blocks[0].size()), config),
              0);
    EXPECT_STREQ(reinterpret_cast<const char*>(config.loginName), "anonymous");
    EXPECT_EQ(call(SESSIONID_CALL, {}).ints, (std::vector<int32_t>{0, -1, 0}));
    EXPECT_EQ(call(CONFIGWAIT_CALL, {remoteInt(1)}).ints, std::vector<int32_t>{0});
    Reply client = call(GET_CLIENT_PLATFORM_CALL, {});
    ASSERT_EQ(client.state, 0);
    ASSERT_EQ(client.blocks.size(), 8u);
    EXPECT_NE(client.blocks[0].find(LM_PLATFORM_WORD), std::string::npos);
    EXPECT_STREQ(client.blocks[7].c_str(), LM_RELEASE_TEXT);

    // A call the model does not serve still gets a reply the runtime accepts.
    Reply printer = call(PRINTER_OPEN_CALL, {remoteText("PRN"), remoteInt(0), remoteInt(0), remoteNull()});
    EXPECT_EQ(printer.state, 0);
    EXPECT_EQ(printer.ints.size(), 5u);

    std::string trace = readFile(folder / "trace.txt");
    EXPECT_NE(trace.find("> 10003 CHECK_VERSION_CALL b:"), std::string::npos);
    EXPECT_NE(trace.find("< 9997 CHECK_VERSION_RET i:1"), std::string::npos);
}

TEST_F(ScriptedClientSession, PaintsTheConsoleAndTypesScriptLines) {
    start();
    call(CHECK_VERSION_CALL, {remoteText(LM_RELEASE_TEXT)});
    g_versionMatched = true;
    ASSERT_EQ(screen(1280, 0, 0, 0, nullptr).state, 0);
    EXPECT_EQ(console.height, 24);
    EXPECT_EQ(console.width, 80);
    // 30 lines printed at the bottom row scroll the first six off the top.
    for (int i = 1; i <= 30; ++i) {
        std::string line = "line " + std::to_string(i) + "\n";
        screen(241, -1, -2, int32_t(line.size()), line.c_str());
    }
    screen(241, 23, 70, 5, "HELLO");
    screen(241, 23, 70, 1, "J");  // a field width of one writes one cell
    // A carriage return leaves the next letter over the first.
    screen(241, 22, 0, 4, "ab\rc");

    Reply typed = lineInput(10);
    ASSERT_EQ(typed.state, 0);
    ASSERT_EQ(typed.ints.size(), 5u);
    EXPECT_EQ(typed.ints[0], 0);
    EXPECT_EQ(typed.blocks[3], "hello     ");
    EXPECT_EQ(typed.ints[4], 10);

    // The script has ended: the client closes as a user closing the window,
    // and says so right after its reply.
    Reply closing = lineInput(10);
    EXPECT_EQ(closing.state, 0);
    EXPECT_EQ(closing.ints[0], 10022);
    EXPECT_EQ(closing.ints[4], 0);
    EXPECT_EQ(g_connectionState, 2);  // CLIENT_TERMINATING_ASYNC arrived

    g_connectionState = 0;
    EXPECT_EQ(call(LMMAINEXITTING_CALL, {}).state, 0);
    std::string expected;
    for (int i = 1; i <= 29; ++i) expected += "line " + std::to_string(i) + "\n";
    expected += "cbne 30\n";
    expected += "hello" + std::string(65, ' ') + "JELLO\n";  // the typed field covers columns 0-9
    EXPECT_EQ(readFile(folder / "console.txt"), expected);
}

TEST_F(ScriptedClientSession, KeyScriptDeliversTheBreakKeyAfterPolls) {
    writeFile("keys.txt", "# break after three polls\nafter 3\nbreak\ntext ab\n");
    start();
    call(CHECK_VERSION_CALL, {remoteText(LM_RELEASE_TEXT)});
    g_versionMatched = true;
    int before = int(g_remoteLink.totals.receivedCalls);
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(1), remoteInt(-1)}).ints, std::vector<int32_t>{-1});
    g_processPendingEvents();
    EXPECT_EQ(int(g_remoteLink.totals.receivedCalls), before + 1);  // only the reply so far
    g_processPendingEvents();
    // The third poll queues the keys and announces them (KEYBOARD_MOUSE_ASYNC).
    EXPECT_EQ(int(g_remoteLink.totals.receivedCalls), before + 2);
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(9), remoteInt(-1)}).ints, std::vector<int32_t>{1});
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(1), remoteInt(-1)}).ints, std::vector<int32_t>{'a'});
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(2), remoteInt(0)}).ints, std::vector<int32_t>{'b'});
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(2), remoteInt(3)}).ints, std::vector<int32_t>{0x6500});
    // Waiting for a key nobody will type: the client is shutting down.
    EXPECT_EQ(call(KEYBOARD_CALL, {remoteInt(2), remoteInt(0)}).ints, std::vector<int32_t>{-2});
}

TEST_F(ScriptedClientSession, RecordsTheStatusLineAsItChanges) {
    start();
    call(CHECK_VERSION_CALL, {remoteText(LM_RELEASE_TEXT)});
    g_versionMatched = true;
    StatusLineRecord record;
    record.shown = 1;
    std::memcpy(record.texts + StatusLineRecord::partOffset(1), "Release 4.3A", 12);
    std::memcpy(record.texts + StatusLineRecord::partOffset(7), "4.3A", 4);
    auto buffer = serializeRecord(record);
    ASSERT_EQ(sendRemoteMessage(SLUPDATE_ALL_ASYNC, {remoteBuffer(buffer.get())}), 0);
    ScreenAttribute attribute;
    auto attributeBuffer = serializeRecord(attribute);
    ASSERT_EQ(sendRemoteMessage(SLUPDATE_PART_ASYNC,
                                {remoteInt(1), remoteBuffer(attributeBuffer.get()), remoteText("READY")}),
              0);
    ASSERT_EQ(sendRemoteMessage(SLUPDATE_PART_ASYNC,
                                {remoteInt(1), remoteBuffer(attributeBuffer.get()), remoteText("READY")}),
              0);
    EXPECT_EQ(readFile(folder / "status.txt"), "part 1: Release 4.3A\npart 7: 4.3A\npart 1: READY\n");
}

// ---- the hand-over to an updated copy in the runtime's process -------------

// Two export tables without a module: the old copy hands START_ALTERNATE_VERSION
// over to the copy getUpdatedClient names, and the new copy answers it from
// its initClient, as the client library does in-process.
struct FakeCopies {
    static inline ClientExports* updated = nullptr;
    static inline ClientPacketCallback callback = nullptr;
    static inline ClientLoaderCallback newLoader = nullptr;
    static inline std::vector<int32_t> oldReceived;
    static inline int newStarts = 0;

    static void nothing() {}
    static int zero() { return 0; }
    static void noArguments(int, char**) {}
    static void noPlugin(const void*, void*, uint8_t*) {}
    static void noUpdate(int, const uint8_t*) {}
    static void keepCallback(ClientPacketCallback c) { callback = c; }
    static void oldTransfer(const uint8_t* frame) { oldReceived.push_back(int32_t(readBigEndian32(frame + 4))); }
    static void* oldUpdated() { return updated; }
    static void* noneUpdated() { return nullptr; }
    static void oldInit(uint8_t, const char*, const char*, const char*, const char*, ClientLoaderCallback,
                        ClientExitCallback, ClientHookFunction, ClientHookFunction) {}
    static void newInit(uint8_t, const char*, const char*, const char*, const char*, ClientLoaderCallback loader,
                        ClientExitCallback, ClientHookFunction, ClientHookFunction) {
        ++newStarts;
        newLoader = loader;
        auto reply = buildRemotePacket(START_ALTERNATE_VERSION_RET, nullptr, 0, false, 0);
        callback(reply->data());
    }

    static ClientExports* table(const char* path, InitClientExport init, TransferMessageExport transfer) {
        auto* t = new ClientExports;
        t->path = path;
        t->processPendingEventsExport = nothing;
        t->processIdleEventsExport = zero;
        t->receiveMessage = zero;
        t->initClient = init;
        t->transferMessage = transfer;
        t->initTransferFunctions = keepCallback;
        t->connectToServer = zero;
        t->startUpdatedVersion = noUpdate;
        t->getUpdatedClient = oldUpdated;
        t->enterClientMainLoop = zero;
        t->exitClientMainLoop = nothing;
        t->setCommandLineArguments = noArguments;
        t->setPluginArguments = noPlugin;
        return t;
    }
};

class LocalHandOver : public testing::Test {
protected:
    SavedLinkState m_savedLink;
    void SetUp() override {
        resetRemoteLink();
        g_connectionState = 0;
        g_versionMatched = false;
        FakeCopies::oldReceived.clear();
        FakeCopies::newStarts = 0;
        FakeCopies::newLoader = nullptr;
        FakeCopies::updated = FakeCopies::table("new.so", FakeCopies::newInit, [](const uint8_t*) {});
    }
    void TearDown() override {
        if (localClientExports() != FakeCopies::updated) delete FakeCopies::updated;
        FakeCopies::updated = nullptr;
        unloadClientLibrary();
        resetRemoteLink();
    }
};

TEST_F(LocalHandOver, TheUpdatedCopyIsStartedAndAnswersTheHandOver) {
    startLocalClient(FakeCopies::table("old.so", FakeCopies::oldInit, FakeCopies::oldTransfer));
    EXPECT_EQ(startAlternateVersionCall(), 0);
    EXPECT_EQ(FakeCopies::oldReceived, std::vector<int32_t>{START_ALTERNATE_VERSION_CALL});
    ASSERT_EQ(localClientExports(), FakeCopies::updated);
    EXPECT_EQ(FakeCopies::newStarts, 1);
    // The new copy can load a further copy in its turn.
    EXPECT_EQ(FakeCopies::newLoader, &loadUpdatedLocalClient);
    EXPECT_EQ(g_connectionState, 0);
}

TEST_F(LocalHandOver, WithoutAnUpdatedCopyTheHandOverFailsAndTheOldCopyStays) {
    ClientExports* old = FakeCopies::table("old.so", FakeCopies::oldInit, FakeCopies::oldTransfer);
    old->getUpdatedClient = FakeCopies::noneUpdated;
    startLocalClient(old);
    EXPECT_EQ(startAlternateVersionCall(), 4620);
    EXPECT_EQ(localClientExports(), old);
    EXPECT_EQ(FakeCopies::newStarts, 0);
}

TEST_F(LocalHandOver, TheHostedFileIsKnownByTheFileNotTheName) {
    EXPECT_FALSE(localClientIsFile(LM_SCRIPTED_CLIENT_PATH));  // nothing hosted
    startLocalClient(FakeCopies::table(LM_SCRIPTED_CLIENT_PATH, FakeCopies::oldInit, FakeCopies::oldTransfer));
    fs::path link = fs::temp_directory_path() / ("lm-hosted-link-" + std::to_string(getpid()) + ".so");
    fs::remove(link);
    fs::create_symlink(LM_SCRIPTED_CLIENT_PATH, link);
    EXPECT_TRUE(localClientIsFile(LM_SCRIPTED_CLIENT_PATH));
    EXPECT_TRUE(localClientIsFile(link.string()));
    EXPECT_FALSE(localClientIsFile(executablePath()));
    EXPECT_FALSE(localClientIsFile((fs::temp_directory_path() / "lm-no-such-library.so").string()));
    fs::remove(link);
}

}  // namespace
