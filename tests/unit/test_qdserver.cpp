// qdserver.dat: workstation-id assignment between real processes, user
// records, liveness through session locks, damaged files, and the slot probes.
#include "common.h"
#include "file_os.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct AssignResult {
    int rc = -1;
    int wsid = -1;
    int session = -1;
    char message[400] = {};
};

WsidRequest request(const char* login, int wsid, int step, bool multiple = false, bool unique = false) {
    WsidRequest r;
    r.loginName = login;
    r.wsid = wsid;
    r.step = step;
    r.multipleSessions = multiple;
    r.unique = unique;
    return r;
}

AssignResult assignHere(const WsidRequest& r) {
    AssignResult result;
    std::string message;
    result.rc = assignWorkstationId(message, r, &result.wsid);
    result.session = getAssignedSession();
    std::snprintf(result.message, sizeof result.message, "%s", message.c_str());
    return result;
}

bool readAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, p, size);
        if (got <= 0) return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Parent-side pipe ends of the holders started so far; a new child closes
// them, so that each holder sees the end of its own hold pipe.
std::vector<int> s_parentPipeEnds;

// A runtime process holding a session: it assigns a WSID when told to go,
// reports the result and keeps its session until its hold pipe closes (or it
// is killed), then releases and ends.
struct Holder {
    pid_t pid = -1;
    int resultFd = -1;
    int holdFd = -1;
    AssignResult result;

    void start(const WsidRequest& r, int goFd = -1) {
        int resultPipe[2];
        int holdPipe[2];
        ASSERT_EQ(::pipe(resultPipe), 0);
        ASSERT_EQ(::pipe(holdPipe), 0);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(resultPipe[0]);
            ::close(holdPipe[1]);
            for (int fd : s_parentPipeEnds) ::close(fd);
            char go;
            if (goFd >= 0) (void)::read(goFd, &go, 1);  // blocks until the parent lets all start
            AssignResult mine = assignHere(r);
            (void)::write(resultPipe[1], &mine, sizeof mine);
            char byte;
            while (::read(holdPipe[0], &byte, 1) > 0) {
            }
            releaseWorkstationId();
            ::_exit(0);
        }
        ::close(resultPipe[1]);
        ::close(holdPipe[0]);
        resultFd = resultPipe[0];
        holdFd = holdPipe[1];
        s_parentPipeEnds.push_back(resultFd);
        s_parentPipeEnds.push_back(holdFd);
    }
    void collect() { ASSERT_TRUE(readAll(resultFd, &result, sizeof result)); }
    void finish() {
        if (pid <= 0) return;
        ::close(holdFd);
        ::close(resultFd);
        std::erase(s_parentPipeEnds, holdFd);
        std::erase(s_parentPipeEnds, resultFd);
        int status;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        finish();
    }
};

class QdServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        freeDriveTable();
        g_fileNameCase = FILENAMES_MIXED_CASE;
        g_largeFileMode = 2;
        char pattern[] = "/tmp/lmqdsXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(assignDrive(root.c_str(), nullptr, 2), 0);
        ASSERT_EQ(setDefaultDrive(2), 0);
        ASSERT_EQ(setQdServerPath("C:\\"), 0);
        serverFile = root + "/qdserver.dat";
    }
    void TearDown() override {
        for (Holder& holder : holders) holder.finish();
        releaseWorkstationId();
        freeQdServerPaths();
        freeDriveTable();
        g_fileNameCase = FILENAMES_LOWER_CASE;
        g_largeFileMode = 2;
        fs::remove_all(root);
    }
    Holder& hold(const WsidRequest& r) {
        holders.emplace_back();
        holders.back().start(r);
        holders.back().collect();
        return holders.back();
    }
    std::string fileBytes(size_t offset, size_t length) {
        std::ifstream in(serverFile, std::ios::binary);
        std::string bytes(length, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        return bytes.substr(0, static_cast<size_t>(in.gcount()));
    }
    void writeBytes(size_t offset, const std::string& bytes) {
        std::fstream io(serverFile, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(offset));
        io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string root;
    std::string serverFile;
    std::vector<Holder> holders;
};

TEST_F(QdServerTest, FileLayoutAndUserRecord) {
    AssignResult mine = assignHere(request("carol", 7, 0));
    ASSERT_EQ(mine.rc, 0) << mine.message;
    EXPECT_EQ(mine.wsid, 7);
    EXPECT_EQ(mine.session, 1);
    EXPECT_EQ(getAssignedWsid(), 7);
    EXPECT_EQ(getStationsRegistered(), 1);
    EXPECT_EQ(fs::file_size(serverFile), static_cast<uintmax_t>(QDS_FILE_SIZE));
    EXPECT_EQ(fileBytes(0, 4), std::string("\x04\0\0\0", 4));  // mode 2, little-endian
    EXPECT_EQ(fileBytes(4, 20), std::string(20, ' '));
    EXPECT_EQ(fileBytes(24 + 7, 1), "X");
    EXPECT_EQ(fileBytes(24 + 6, 1), " ");
    EXPECT_EQ(fileBytes(1024 + 64 * 7, 6), std::string("carol\0", 6));
    EXPECT_EQ(fileBytes(1024 + 64 * 8, 64), std::string(63, ' ') + std::string(1, '\0'));

    // The record of the session's own WSID, read back and rewritten.
    QdServerUserRecord record;
    ASSERT_EQ(readWsidUserRecord(7, &record), 0);
    EXPECT_STREQ(record.text, "carol");
    ASSERT_EQ(writeWsidUserRecord(7, "odbc\\sales"), 0);
    EXPECT_EQ(fileBytes(1024 + 64 * 7, 11), std::string("ODBC-sales\0", 11));
    std::string longName(70, 'n');
    ASSERT_EQ(writeWsidUserRecord(7, longName.c_str()), 0);
    EXPECT_EQ(fileBytes(1024 + 64 * 7, 64), std::string(64, 'n'));
    EXPECT_EQ(readWsidUserRecord(1000, &record), 10015);
    EXPECT_EQ(writeWsidUserRecord(-1, "x"), 10015);

    // A second assignment in one process.
    AssignResult again = assignHere(request("carol", 3, 1));
    EXPECT_EQ(again.rc, 10013);
    EXPECT_EQ(again.wsid, 7);
    EXPECT_STREQ(again.message, "WSID previously assigned.\n");

    // Release blanks the mark.
    releaseWorkstationId();
    EXPECT_EQ(getAssignedWsid(), -1);
    EXPECT_EQ(g_qdsFD, -1);
    EXPECT_EQ(fileBytes(24 + 7, 1), " ");
}

TEST_F(QdServerTest, TakenWsidWithStepZeroIsRefusedWithItsUser) {
    hold(request("alice", 5, 0));
    ASSERT_EQ(holders[0].result.rc, 0) << holders[0].result.message;
    EXPECT_EQ(holders[0].result.wsid, 5);
    AssignResult mine = assignHere(request("bob", 5, 0));
    EXPECT_EQ(mine.rc, 10013);
    EXPECT_EQ(mine.wsid, -1);
    EXPECT_STREQ(mine.message, "The requested Workstation ID (5) is already in use by alice.\n");
    // The failure left no lock behind: a later request gets in at once.
    AssignResult next = assignHere(request("bob", 6, 0));
    EXPECT_EQ(next.rc, 0) << next.message;
    EXPECT_EQ(next.wsid, 6);
}

TEST_F(QdServerTest, SearchStepHandsOutTheNextFreeIds) {
    hold(request("u1", 1, 1));
    hold(request("u2", 1, 1));
    EXPECT_EQ(holders[0].result.wsid, 1);
    EXPECT_EQ(holders[1].result.wsid, 2);
    AssignResult mine = assignHere(request("u3", 1, 1));
    ASSERT_EQ(mine.rc, 0) << mine.message;
    EXPECT_EQ(mine.wsid, 3);
    releaseWorkstationId();

    // Step 2 from 998 leaves the range without wrapping around.
    hold(request("u4", 998, 0));
    AssignResult out = assignHere(request("u5", 998, 2));
    EXPECT_EQ(out.rc, 10013);
    EXPECT_STREQ(out.message, "All wsid's tried by 998 2 are in use.  Last attempted ID was 998.\n");
}

TEST_F(QdServerTest, SameUserSharesAWsidOnlyWithMultipleSessions) {
    hold(request("dave", 4, 0, true));
    EXPECT_EQ(holders[0].result.session, 1);
    hold(request("dave", 4, 0, true));
    EXPECT_EQ(holders[1].result.wsid, 4);
    EXPECT_EQ(holders[1].result.session, 2);
    // Without the flag the session that is taken ends the try: step 0 refuses.
    AssignResult single = assignHere(request("dave", 4, 0));
    EXPECT_EQ(single.rc, 10013);
    // A masked session is skipped.
    WsidRequest masked = request("dave", 4, 0, true);
    masked.sessionMask = 1u << 3;
    AssignResult mine = assignHere(masked);
    ASSERT_EQ(mine.rc, 0) << mine.message;
    EXPECT_EQ(mine.wsid, 4);
    EXPECT_EQ(mine.session, 4);
    releaseWorkstationId();
    // WSID=UNIQUE never shares, even for the same name.
    AssignResult unique = assignHere(request("dave", 4, 0, true, true));
    EXPECT_EQ(unique.rc, 10013);
    EXPECT_STREQ(unique.message, "The requested Workstation ID (4) is already in use by dave.\n");
}

TEST_F(QdServerTest, CrashedHoldersWsidIsFreeAgain) {
    hold(request("keeper", 1, 0));
    Holder& crashed = hold(request("victim", 2, 0));
    ASSERT_EQ(crashed.result.wsid, 2);
    crashed.kill();
    // The mark is still in the file, but nobody holds the session.
    EXPECT_EQ(fileBytes(24 + 2, 1), "X");
    AssignResult mine = assignHere(request("heir", 2, 0));
    ASSERT_EQ(mine.rc, 0) << mine.message;
    EXPECT_EQ(mine.wsid, 2);

    std::vector<NetworkUser> users;
    ASSERT_EQ(listNetworkUsers(users), 0);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].wsid, 1);
    EXPECT_STREQ(users[0].record.text, "keeper");
    EXPECT_EQ(users[1].wsid, 2);
    EXPECT_STREQ(users[1].record.text, "heir");

    // The keeper crashes too: the listing drops it without a file change.
    holders[0].kill();
    users.clear();
    ASSERT_EQ(listNetworkUsers(users), 0);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].wsid, 2);
}

TEST_F(QdServerTest, FirstUserStartsAfreshFromAnyLeftover) {
    // Left by crashed sessions of another mode, and too short.
    std::ofstream(serverFile, std::ios::binary) << std::string("\x06\0\0\0", 4) << std::string(500, 'X');
    AssignResult mine = assignHere(request("first", 9, 0));
    ASSERT_EQ(mine.rc, 0) << mine.message;
    EXPECT_EQ(fs::file_size(serverFile), static_cast<uintmax_t>(QDS_FILE_SIZE));
    EXPECT_EQ(fileBytes(24, 9), std::string(9, ' '));
    EXPECT_EQ(getStationsRegistered(), 1);
}

TEST_F(QdServerTest, DamagedFileWhileOthersLiveGivesItsError) {
    hold(request("live", 1, 0));
    // Another OPTION 33 mode.
    writeBytes(0, std::string("\x06\0\0\0", 4));
    AssignResult mode = assignHere(request("late", 2, 0));
    EXPECT_EQ(mode.rc, 10016);
    EXPECT_STREQ(mode.message, "OPTION 33 mismatch using qdserver.dat\n");
    g_largeFileMode = 4;
    AssignResult sameMode = assignHere(request("late", 2, 0));
    EXPECT_EQ(sameMode.rc, 0) << sameMode.message;
    releaseWorkstationId();
    g_largeFileMode = 2;
    writeBytes(0, std::string("\x04\0\0\0", 4));

    // Marks everywhere: those without a live session are cleared on the way.
    writeBytes(24, std::string(1000, 'X'));
    AssignResult marks = assignHere(request("late", 1, 1));
    ASSERT_EQ(marks.rc, 0) << marks.message;
    EXPECT_EQ(marks.wsid, 2);
    EXPECT_EQ(getStationsRegistered(), 2);
    releaseWorkstationId();

    // Cut short inside the live user's record: whose it is cannot be told.
    fs::resize_file(serverFile, 1024 + 64 * 1 + 10);
    AssignResult shortRecords = assignHere(request("late", 1, 0));
    EXPECT_EQ(shortRecords.rc, 10013);
    EXPECT_STREQ(shortRecords.message, "The requested Workstation ID (1) is already in use by ----------.\n");
    QdServerUserRecord record;
    EXPECT_EQ(readWsidUserRecord(1, &record), 10015);
    releaseWorkstationId();
    // Then inside the header.
    fs::resize_file(serverFile, 100);
    AssignResult shortHeader = assignHere(request("late", 2, 0));
    EXPECT_EQ(shortHeader.rc, 10015);
    EXPECT_STREQ(shortHeader.message, "Couldn't read server header.\n");
    std::vector<NetworkUser> users;
    EXPECT_EQ(listNetworkUsers(users), 10015);
}

TEST_F(QdServerTest, UnreachableFolderGivesItsMessage) {
    ASSERT_EQ(setQdServerPath(":/nonexistent/lumora/folder"), 0);
    AssignResult mine = assignHere(request("x", 1, 1));
    EXPECT_EQ(mine.rc, 10017);
    EXPECT_STREQ(mine.message,
                 "Couldn't open qdserver at LM Path=:/nonexistent/lumora/folder/qdserver.dat. \nOS "
                 "Path=/nonexistent/lumora/folder/qdserver.dat \nPlease check if it exists and current user has "
                 "write permission.");
    ASSERT_EQ(setQdServerPath("Q:\\"), 0);
    mine = assignHere(request("x", 1, 1));
    EXPECT_EQ(mine.rc, 10017);
    EXPECT_STREQ(mine.message,
                 "Problem converting the LM path Q:\\qdserver.dat to an OS path.  This could be a drive statement "
                 "problem.");
}

TEST_F(QdServerTest, ProcessesStartingTogetherGetDistinctIds) {
    constexpr int N = 8;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    holders.resize(N);
    std::vector<std::string> logins;
    for (int i = 0; i < N; ++i) logins.push_back("user" + std::to_string(i));
    for (int i = 0; i < N; ++i) holders[i].start(request(logins[i].c_str(), 1, 1), go[0]);
    std::string start(N, 'g');
    ASSERT_EQ(::write(go[1], start.data(), N), N);  // all start at once
    ::close(go[0]);
    ::close(go[1]);
    std::set<int> ids;
    for (Holder& holder : holders) {
        holder.collect();
        EXPECT_EQ(holder.result.rc, 0) << holder.result.message;
        ids.insert(holder.result.wsid);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(N));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), N);
}

TEST_F(QdServerTest, ProbesFindSlotsHeldByOthers) {
    std::string data = "C:\\data.dat";
    int handle = qdOpenFile(data.c_str(), nullptr, 2, 3);
    ASSERT_GT(handle, 0);
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        int mine = qdOpenFile(data.c_str(), nullptr, 2, 0);
        bool ok = mine > 0 && qdLockFile(mine, 1000 + 10 * 2 + 3, 1, 0, 0) == 0 &&
                  qdLockFile(mine, 1000 + 10 * 7, 10, 0, 0) == 0;
        char byte = ok ? 1 : 0;
        (void)::write(ready[1], &byte, 1);
        while (::read(hold[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char ok = 0;
    ASSERT_TRUE(readAll(ready[0], &ok, 1));
    ASSERT_EQ(ok, 1);

    uint8_t marks[16];
    std::memset(marks, 0xEE, sizeof marks);
    EXPECT_EQ(countLockedSlots(marks, 16, handle, 1000, 10), 2);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(marks[i], (i == 2 || i == 7) ? 1 : 0) << i;
    EXPECT_EQ(countLockedSlots(nullptr, 2, handle, 1000, 10), 0);
    // The process's own locks count as held.
    ASSERT_EQ(qdLockFile(handle, 1000 + 10 * 12, 1, 0, 0), 0);
    EXPECT_EQ(countLockedSlots(marks, 16, handle, 1000, 10), 3);
    EXPECT_EQ(marks[12], 1);
    EXPECT_EQ(countLockedSlots(marks, 4, 11002, 1000, 10), -1);

    ::close(hold[1]);
    ::close(ready[0]);
    int status;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(countLockedSlots(marks, 16, handle, 1000, 10), 1);
    EXPECT_EQ(qdCloseFile(handle), 0);
}

TEST(ShareLocks, OffsetsFollowModeAndLockSet) {
    g_lockOffset = 3;
    g_largeFileMode = 2;
    EXPECT_EQ(shareLockOffset(0, 0, 1), 0x7E000000 + 216000 * 3);
    EXPECT_EQ(shareLockOffset(4, 999, 9), 0x7E000000 + 216000 * 3 + 36000 * 4 + 36 * 999 + 4 * 9 - 4);
    EXPECT_EQ(shareRegionHighWord(), 0);
    g_largeFileMode = 1;
    EXPECT_EQ(shareLockOffset(1, 2, 1), 0x3E000000 + 216000 * 3 + 36000 + 72);
    g_largeFileMode = 3;
    EXPECT_EQ(shareLockBase(), 0xFE000000);
    g_largeFileMode = 4;
    EXPECT_EQ(shareLockBase(), 0x7E000000);
    EXPECT_EQ(shareRegionHighWord(), int64_t{0x40000000} << 32);
    EXPECT_EQ(lockModeCode(1), 2);
    EXPECT_EQ(lockModeCode(4), 6);
    EXPECT_EQ(lockModeCode(7), 0);
    g_largeFileMode = 2;
    g_lockOffset = -1;
}

}  // namespace
