// The runtime's files on the client's machine: open, write, seek and read
// through the dispatcher; errors of missing paths and bad handles; requests
// the client cannot hold; and the settings store shared between processes.
#include "client_fixture.h"

#include "file_os.h"
#include "clientsettings.h"
#include "usersettings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>

using namespace clienttest;

namespace {

struct Int64Arg {
    uint8_t bytes[8];
    explicit Int64Arg(int64_t v) {
        writeBigEndian32(bytes, uint32_t(uint64_t(v) >> 32));
        writeBigEndian32(bytes + 4, uint32_t(uint64_t(v)));
    }
    RemoteArg arg() const { return remoteBlock(bytes, 8); }
};

int64_t int64Of(const RemoteArgs& args, int i) {
    const uint8_t* p = args.data(i);
    return p && args.dataLength(i) == 8 ? int64_t((uint64_t(readBigEndian32(p)) << 32) | readBigEndian32(p + 4)) : -99;
}

}  // namespace

class ClientFiles : public ClientCoreTest {
protected:
    // OPEN_FILE_CALL: the handle, or -1 with the error in *error.
    int32_t open(const std::string& name, int access, int create, int32_t* error = nullptr) {
        s_sent.clear();
        deliver(OPEN_FILE_CALL, {remoteText(name.c_str()), remoteInt(access), remoteInt(create)});
        EXPECT_EQ(lastSent().id(), OPEN_FILE_RET);
        if (error) *error = lastSent().args.intValue(0);
        return lastSent().args.intValue(1);
    }
};

TEST_F(ClientFiles, HundredThousandBytesComeBackUnchanged) {
    lmclient::setClientDirectory(path("") + "/");
    int32_t error = -1;
    int32_t handle = open("@:data.bin", 2, OFW_REPLACE, &error);
    ASSERT_GT(handle, 500);
    ASSERT_LT(handle, 1000);
    EXPECT_EQ(error, 0);

    std::vector<uint8_t> data(100000);
    std::mt19937 random(7);
    for (uint8_t& b : data) b = uint8_t(random());
    deliver(WRITE_FILE_CALL, {remoteInt(handle), remoteBlock(data.data(), int32_t(data.size()))});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.intValue(1), 100000);

    deliver(GET_FILE_SIZE_CALL, {remoteInt(handle)});
    EXPECT_EQ(int64Of(lastSent().args, 1), 100000);
    Int64Arg start(0);
    deliver(SEEKFILE_CALL, {remoteInt(handle), start.arg(), remoteInt(LM_SEEK_SET)});
    EXPECT_EQ(int64Of(lastSent().args, 1), 0);

    deliver(READ_FILE_CALL, {remoteInt(handle), remoteInt(100000)});
    ASSERT_EQ(lastSent().args.intValue(1), 100000);
    ASSERT_EQ(lastSent().args.dataLength(2), 100000);
    EXPECT_EQ(std::memcmp(lastSent().args.data(2), data.data(), data.size()), 0);

    deliver(IS_REGULAR_FD_CALL, {remoteInt(handle)});
    EXPECT_EQ(lastSent().args.intValue(1), 1);
    deliver(CLOSE_FILE_CALL, {remoteInt(handle)});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    // The handle is gone.
    deliver(READ_FILE_CALL, {remoteInt(handle), remoteInt(10)});
    EXPECT_EQ(lastSent().args.intValue(0), 4206);
    EXPECT_EQ(lastSent().args.intValue(1), -1);
}

TEST_F(ClientFiles, MissingPathsAndBadRequests) {
    lmclient::setClientDirectory(path("") + "/");
    int32_t error = 0;
    EXPECT_EQ(open("@:absent.txt", 0, OFW_EXISTING, &error), -1);
    EXPECT_EQ(error, 4152);
    s_sent.clear();
    deliver(OPEN_FILE_CALL, {remoteNull(), remoteInt(0), remoteInt(0)});
    EXPECT_EQ(lastSent().args.intValue(0), 4152);
    EXPECT_EQ(lastSent().args.intValue(1), -1);

    int32_t handle = open("@:f.txt", 2, OFW_REPLACE);
    ASSERT_GT(handle, 500);
    // A count that cannot be held: 9000, nothing read.
    deliver(READ_FILE_CALL, {remoteInt(handle), remoteInt(0x7fffffff)});
    EXPECT_EQ(lastSent().args.intValue(0), 9000);
    EXPECT_EQ(lastSent().args.intValue(1), -1);
    deliver(READ_FILE_CALL, {remoteInt(handle), remoteInt(0)});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
    EXPECT_FALSE(lastSent().args.hasData(2));
    // An 8-byte position of 7 bytes.
    uint8_t seven[7] = {};
    deliver(SEEKFILE_CALL, {remoteInt(handle), remoteBlock(seven, 7), remoteInt(LM_SEEK_SET)});
    EXPECT_EQ(lastSent().args.intValue(0), 4513);
    // Handles outside the client's range.
    for (int32_t bad : {0, 499, 500, 1000, -5, INT32_MIN, INT32_MIN + 499, INT32_MAX}) {
        deliver(GET_FILE_SIZE_CALL, {remoteInt(bad)});
        EXPECT_EQ(lastSent().args.intValue(0), 4206) << bad;
    }
}

TEST_F(ClientFiles, PathRequests) {
    lmclient::setClientDirectory(path("") + "/");
    deliver(MKDIR_CALL, {remoteText("@:sub")});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
    deliver(FILE_ISDIRECTORY_CALL, {remoteText("@:sub")});
    EXPECT_EQ(lastSent().args.intValue(1), 1);
    std::ofstream(path("sub/a.txt")) << "abc";
    std::ofstream(path("sub/b.dat")) << "defg";
    deliver(FIND_FILES_CALL, {remoteText("@:sub\\*.txt"), remoteInt(1)});
    ASSERT_EQ(lastSent().args.intValue(0), 0);
    SerializeArray list;
    ASSERT_EQ(list.readInPlace(lastSent().args.data(1), lastSent().args.dataLength(1)), 0);
    ASSERT_EQ(list.count(), 1);
    DirectoryEntry entry{};
    ASSERT_EQ(deserializeRecord(list.element(0).m_data, list.element(0).m_length, entry), 0);
    EXPECT_STREQ(entry.name, "a.txt");
    EXPECT_EQ(entry.size(), 3u);

    deliver(RENAME_FILE_CALL, {remoteText("@:sub\\a.txt"), remoteText("@:sub\\c.txt"), remoteInt(0)});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
    deliver(RMDIR_CALL, {remoteText("@:sub")});
    EXPECT_EQ(lastSent().args.intValue(0), 4216);  // not empty
    deliver(DELETE_FILE_CALL, {remoteText("@:sub\\c.txt")});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    deliver(DELETE_FILE_CALL, {remoteText("@:sub\\c.txt")});
    EXPECT_EQ(lastSent().args.intValue(0), 4152);
    EXPECT_EQ(lastSent().args.intValue(1), -1);
    deliver(FIND_FULL_PATH_CALL, {remoteText("@:sub\\..\\x")});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    EXPECT_EQ(lastSent().args.text(1), path("x"));
    deliver(FILE_SPACE_CALL, {remoteText("@:")});
    EXPECT_EQ(lastSent().args.intValue(0), 0);
    double free = 0;
    int64_t bits = int64Of(lastSent().args, 1);
    std::memcpy(&free, &bits, 8);
    EXPECT_GT(free, 0);
}

TEST_F(ClientFiles, LocksOfTheClientsFiles) {
    lmclient::setClientDirectory(path("") + "/");
    int32_t first = open("@:l.dat", 2, OFW_REPLACE);
    int32_t second = open("@:l.dat", 2, OFW_EXISTING);
    ASSERT_GT(first, 500);
    ASSERT_GT(second, 500);
    Int64Arg at(100), length(10);
    deliver(LOCK_FILE_CALL, {remoteInt(first), at.arg(), length.arg()});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
    // The same range again through the same handle is refused at once.
    deliver(LOCK_FILE_CALL, {remoteInt(first), at.arg(), length.arg()});
    EXPECT_NE(lastSent().args.intValue(0), 0);
    deliver(UNLOCK_FILE_CALL, {remoteInt(first), at.arg(), length.arg()});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
    deliver(LOCK_FILE_CALL, {remoteInt(second), at.arg(), length.arg()});
    EXPECT_EQ(lastSent().args.intValue(1), 0);
}

// ---- settings -------------------------------------------------------------------

TEST_F(ClientCoreTest, SettingsReadBackAndTheirDefaults) {
    lmclient::WindowPlacement placement;
    EXPECT_EQ(lmclient::windowPlacementSetting(true, "Saved Sizes/main1", placement, nullptr),
              lmclient::PLACEMENT_MISSING);
    EXPECT_EQ(placement.width, 700);
    placement = lmclient::WindowPlacement{30, 40, 1024, 768, true};
    bool relative = true;
    lmclient::windowPlacementSetting(false, "Saved Sizes/main1", placement, &relative);
    lmclient::WindowPlacement loaded;
    relative = false;
    EXPECT_EQ(lmclient::windowPlacementSetting(true, "Saved Sizes/main1", loaded, &relative), 0);
    EXPECT_EQ(loaded.x, 30);
    EXPECT_EQ(loaded.y, 40);
    EXPECT_TRUE(loaded.maximised);
    EXPECT_EQ(loaded.width, 700);  // restored size of a maximised window
    EXPECT_EQ(loaded.height, 500);
    EXPECT_TRUE(relative);

    int shortMode = 3, longMode = 2;
    lmclient::insertModesSetting(false, shortMode, longMode, 1);
    shortMode = 0;
    lmclient::insertModesSetting(false, shortMode, longMode, 1);  // 0 leaves "T"
    lmclient::insertModesSetting(true, shortMode, longMode, 1);
    EXPECT_EQ(shortMode, 3);
    EXPECT_EQ(longMode, 2);

    uint8_t id[16], back[16];
    lmclient::sessionIdSetting(true, back);
    for (uint8_t b : back) EXPECT_EQ(b, 0);
    for (int i = 0; i < 16; ++i) id[i] = uint8_t(0xF0 + i);
    lmclient::sessionIdSetting(false, id);
    lmclient::sessionIdSetting(true, back);
    EXPECT_EQ(std::memcmp(id, back, 16), 0);
    int zoom = 0;
    lmclient::previewZoomSetting(true, zoom);
    EXPECT_EQ(zoom, 150);
    // The values live in the launcher's file, one section per key path.
    std::ifstream file(path("config/lumora/lumora.ini"));
    ASSERT_TRUE(file.good());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Software\\KRN\\Lumora!\\Saved Sizes\\main1]\nWindowPosition=M-30,40\n"), std::string::npos) << text;
}

TEST_F(ClientCoreTest, SessionSlotsCountLiveWindowsOfTheirClass) {
    lmclient::registerSessionSlot(1, 17, 0x400001, "Lumora");
    lmclient::registerSessionSlot(3, 23, 0x400007, "Lumora");
    lmclient::registerSessionSlot(5, 29, 0x400009, "Lumora");
    EXPECT_FALSE(lmclient::registerSessionSlot(10, 1, 1, "Lumora"));
    m_ui.windows = {{0x400001, "Lumora"}, {0x400007, "Lumora"}, {0x400009, "xterm"}};
    deliver(SESSIONID_CALL, {});
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(lastSent().args.intValue(0), 2);
    EXPECT_EQ(lastSent().args.intValue(1), 17);
    EXPECT_EQ(lastSent().args.intValue(2), (1 << 1) | (1 << 3));
    lmclient::clearSessionSlots();
    int first = 0, mask = 0;
    EXPECT_EQ(lmclient::findLiveSessions(first, mask), 0);
    EXPECT_EQ(first, -1);
}

// Two processes that write 200 different keys each into the same file at
// the same time lose none of them: a client and a writer that goes through
// the store as the launcher does.
TEST_F(ClientCoreTest, ConcurrentWritersLoseNoKey) {
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int k = 0; k < 200; ++k) {
                std::string key = "k" + std::to_string(c) + "_" + std::to_string(k), value = std::to_string(k);
                if (c == 0)
                    ok = lmclient::settingValue(false, "Race", key.c_str(), value) && ok;
                else
                    ok = writeSettingValue("Software\\KRN\\Lumora!\\Race", key.c_str(), value) == 0 && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int found = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 200; ++k) {
            std::string key = "k" + std::to_string(c) + "_" + std::to_string(k), value;
            found += lmclient::settingValue(true, "Race", key.c_str(), value) && value == std::to_string(k);
        }
    EXPECT_EQ(found, 400);
}
