// The client's side of the self-update: the program file transfer into the
// application data folder, the load through the host's loader callback and
// the hand-over to the loaded copy.
#include "client_fixture.h"

#include "clientupdate.h"
#include "file_os.h"
#include "lmclient_host.h"
#include "testhooks.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

using namespace lmclient;
using clienttest::ClientCoreTest;

namespace {

struct ClientEnded {
    int code;
};

// A front end that records the update dialog's life.
class UpdateUi : public clienttest::FakeUi {
public:
    std::vector<std::string> opened;
    std::vector<int> percents;
    std::vector<std::string> texts;
    int closed = 0;
    void openUpdateDialog(const std::string& name, int32_t size) override {
        opened.push_back(name + ":" + std::to_string(size));
    }
    void showUpdateProgress(int32_t current, int32_t size, int percent) override {
        percents.push_back(percent);
        texts.push_back(std::to_string(current) + "/" + std::to_string(size));
    }
    void closeUpdateDialog() override { ++closed; }
};

// The loader callback's calls, and what it answers.
std::vector<std::string> s_loaded;
void* s_loaderAnswer = nullptr;
std::string s_loaderAccepts;  // the one path it loads ("" all)
void* recordingLoader(const char* path, uint8_t) {
    s_loaded.push_back(path);
    return s_loaderAccepts.empty() || s_loaderAccepts == path ? s_loaderAnswer : nullptr;
}

// What the old copy hands the new one.
int s_handedSocket = -1;
std::vector<uint8_t> s_handedId;
void recordHandOver(int socket, const uint8_t* id) {
    s_handedSocket = socket;
    s_handedId.assign(id, id + 16);
}

class ClientUpdateTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        g_client.ui = &m_updateUi;
        const char* data = std::getenv("XDG_DATA_HOME");
        m_savedData = data ? std::make_unique<std::string>(data) : nullptr;
        ::setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        setExitHandlerForTest([](int code) { throw ClientEnded{code}; });
        s_loaded.clear();
        s_loaderAnswer = nullptr;
        s_loaderAccepts.clear();
        s_handedSocket = -1;
        s_handedId.clear();
    }
    void TearDown() override {
        setOsCallHook(nullptr);
        setExitHandlerForTest(nullptr);
        resetUpdateForTest();
        if (m_savedData)
            ::setenv("XDG_DATA_HOME", m_savedData->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ClientCoreTest::TearDown();
    }

    std::string stored(const std::string& name) const { return path("data") + "/KRN/" + name; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int32_t reply() { return lastSent().args.intValue(0); }

    UpdateUi m_updateUi;
    std::unique_ptr<std::string> m_savedData;
};

TEST_F(ClientUpdateTest, ChunksFillTheAnnouncedSizeAndTheFileIsWrittenToTheApplicationDataFolder) {
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    deliver(INIT_PROGRAM_FILE_TRANSFER_CALL, {remoteText("lmclientdllX.so"), remoteInt(1000)});
    EXPECT_EQ(lastSent().id(), INIT_PROGRAM_FILE_TRANSFER_RET);
    EXPECT_EQ(reply(), 0);
    for (auto [at, length] : {std::pair{0, 400}, {400, 400}, {800, 200}}) {
        deliver(TRANSFER_PROGRAM_FILE_DATA_CALL, {remoteBlock(bytes.data() + at, length)});
        EXPECT_EQ(lastSent().id(), TRANSFER_PROGRAM_FILE_DATA_RET);
        EXPECT_EQ(reply(), 0);
    }
    EXPECT_EQ(m_updateUi.opened, std::vector<std::string>{"lmclientdllX.so:1000"});
    EXPECT_EQ(m_updateUi.percents, (std::vector<int>{40, 80, 100}));
    EXPECT_EQ(m_updateUi.texts, (std::vector<std::string>{"400/1000", "800/1000", "1000/1000"}));
    deliver(FINISH_PROGRAM_FILE_TRANSFER_CALL, {});
    EXPECT_EQ(lastSent().id(), FINISH_PROGRAM_FILE_TRANSFER_RET);
    EXPECT_EQ(reply(), 0);
    EXPECT_EQ(m_updateUi.closed, 1);
    EXPECT_EQ(contents(stored("lmclientdllX.so")), bytes);
    EXPECT_FALSE(std::filesystem::exists(stored("lmclientdllX.so.part")));
}

TEST_F(ClientUpdateTest, AnEmptyTransferWritesAnEmptyFileAndReplacesAnOlderOne) {
    std::filesystem::create_directories(path("data") + "/KRN");
    std::ofstream(stored("empty.so")) << "older contents";
    EXPECT_EQ(startTransfer("empty.so", 0), 0);
    EXPECT_EQ(finishTransfer(), 0);
    EXPECT_TRUE(std::filesystem::exists(stored("empty.so")));
    EXPECT_EQ(std::filesystem::file_size(stored("empty.so")), 0u);
}

TEST_F(ClientUpdateTest, NamesThatAreNotPlainFileNamesAreRefused) {
    const char* names[] = {"", ".", "..", "../lib.so", "a/b.so", "/tmp/x.so", "..so", "a\\b.so", "x\n.so"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        s_sent.clear();
        deliver(INIT_PROGRAM_FILE_TRANSFER_CALL, {remoteText(name), remoteInt(4)});
        EXPECT_EQ(reply(), 4128);
        s_sent.clear();
        g_client.loader = recordingLoader;
        deliver(LOAD_ALTERNATE_VERSION_CALL, {remoteText(name), remoteInt(1)});
        EXPECT_EQ(reply(), 4128);
    }
    EXPECT_TRUE(s_loaded.empty());
    EXPECT_TRUE(m_updateUi.opened.empty());
    EXPECT_FALSE(std::filesystem::exists(path("data")));
    EXPECT_TRUE(isPlainUpdateFileName("lmclientdll43A-Linux64-Release-gui.so"));
}

TEST_F(ClientUpdateTest, AChunkBeyondTheAnnouncedSizeIsTheAssertion) {
    ASSERT_EQ(startTransfer("lib.so", 1000), 0);
    std::string chunk(400, 'x');
    for (int i = 0; i < 2; ++i) EXPECT_EQ(receiveChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 400), 0);
    EXPECT_EQ(receiveChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 200), 0);
    EXPECT_THROW(receiveChunk(reinterpret_cast<const uint8_t*>(chunk.data()), 1), ClientEnded);
    EXPECT_EQ(m_updateUi.percents, (std::vector<int>{40, 80, 100}));
}

TEST_F(ClientUpdateTest, FinishingBeforeEveryByteCameIsTheAssertion) {
    ASSERT_EQ(startTransfer("lib.so", 10), 0);
    EXPECT_EQ(receiveChunk(reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    EXPECT_THROW(finishTransfer(), ClientEnded);
    EXPECT_FALSE(std::filesystem::exists(stored("lib.so")));
}

TEST_F(ClientUpdateTest, AFailedOrShortWriteIsAnErrorAndLeavesNoFile) {
    struct Case {
        const char* what;
        std::function<int(OsCall, size_t*)> hook;
        std::vector<int32_t> errors;  // what the step may report
    };
    const Case cases[] = {
        {"the disk is full", [](OsCall call, size_t*) { return call == OsCall::write ? ENOSPC : 0; }, {4239}},
        {"every write stops half way",
         [](OsCall call, size_t* count) {
             if (call == OsCall::write && count && *count > 1) *count /= 2;
             return call == OsCall::write && count && *count == 1 ? ENOSPC : 0;
         },
         {4239, 4271}},
        {"the flush fails", [](OsCall call, size_t*) { return call == OsCall::sync ? EIO : 0; }, {4320}},
        {"the rename fails", [](OsCall call, size_t*) { return call == OsCall::rename ? EACCES : 0; }, {4205}},
    };
    std::string bytes(5000, 'L');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(startTransfer("lib.so", int32_t(bytes.size())), 0);
        ASSERT_EQ(receiveChunk(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())), 0);
        setOsCallHook(c.hook);
        s_sent.clear();
        deliver(FINISH_PROGRAM_FILE_TRANSFER_CALL, {});
        setOsCallHook(nullptr);
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), reply()), c.errors.end()) << reply();
        EXPECT_FALSE(std::filesystem::exists(stored("lib.so")));
        EXPECT_FALSE(std::filesystem::exists(stored("lib.so.part")));
    }
}

TEST_F(ClientUpdateTest, LoadingTriesTheApplicationDataFolderThenTheBareName) {
    ClientExports fake;
    g_client.loader = recordingLoader;
    s_loaderAnswer = &fake;
    s_loaderAccepts = "lib.so";
    deliver(LOAD_ALTERNATE_VERSION_CALL, {remoteText("lib.so"), remoteInt(0)});
    EXPECT_EQ(lastSent().id(), LOAD_ALTERNATE_VERSION_RET);
    EXPECT_EQ(reply(), 0);
    EXPECT_EQ(s_loaded, (std::vector<std::string>{stored("lib.so"), "lib.so"}));
    EXPECT_EQ(updatedClient(), &fake);

    // Found in the folder: the bare name is not tried.
    s_loaded.clear();
    s_loaderAccepts = stored("lib.so");
    EXPECT_EQ(loadAlternate("lib.so", true), 0);
    EXPECT_EQ(s_loaded, std::vector<std::string>{stored("lib.so")});

    // Neither loads: -1, and no updated copy.
    s_loaderAnswer = nullptr;
    EXPECT_EQ(loadAlternate("lib.so", false), -1);
    EXPECT_EQ(updatedClient(), nullptr);
}

TEST_F(ClientUpdateTest, WithoutALoaderCallbackNothingIsLoaded) {
    g_client.loader = nullptr;
    deliver(LOAD_ALTERNATE_VERSION_CALL, {remoteText("lib.so"), remoteInt(1)});
    EXPECT_EQ(reply(), -1);
}

TEST_F(ClientUpdateTest, TheHandOverGivesTheNewCopyTheReconnectIdAndLeavesTheMainLoop) {
    // Without a loaded copy nothing happens and nothing is answered.
    deliver(START_ALTERNATE_VERSION_CALL, {});
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(g_client.loopFlags, 0);

    ClientExports fake;
    fake.library = dlopen(nullptr, RTLD_NOW);
    fake.startUpdatedVersion = recordHandOver;
    g_client.loader = recordingLoader;
    s_loaderAnswer = &fake;
    ASSERT_EQ(loadAlternate("lib.so", true), 0);
    for (int i = 0; i < 16; ++i) g_client.reconnectId[i] = uint8_t(0x30 + i);
    deliver(START_ALTERNATE_VERSION_CALL, {});
    // The new copy answers START_ALTERNATE_VERSION_CALL, not this one.
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(g_client.loopFlags, LOOP_HAND_OVER);
    EXPECT_EQ(s_handedSocket, 0);  // in-process: no socket
    std::vector<uint8_t> id(16);
    for (int i = 0; i < 16; ++i) id[size_t(i)] = uint8_t(0x30 + i);
    EXPECT_EQ(s_handedId, id);
    dlclose(fake.library);
}

}  // namespace
