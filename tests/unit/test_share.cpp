// Share locks and reservations between two real runtime processes on one data
// file, and the PROTECT command.
#include "command.h"
#include "common.h"
#include "file_os.h"
#include "filecmd.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "saved_state.h"
#include "share.h"
#include "startup.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the other session is asked to do.
enum class Op { Assign, Open, Close, Reserve, Release, Protect, SetLockSet, SetMode, Quit };
struct Request {
    Op op;
    int a = 0;  // WSID, create mode, handle or lock set
    int b = 0;  // access
    int c = 0;  // share type
    char text[256] = {};
};
struct Reply {
    int result;
    int error;
};

bool transfer(int fd, void* data, size_t size, bool reading) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = reading ? ::read(fd, p, size) : ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Reply perform(const Request& r) {
    int result = 0;
    switch (r.op) {
        case Op::Assign: {
            std::string message;
            WsidRequest request;
            request.wsid = r.a;
            request.step = 0;
            request.loginName = "peer";
            int assigned;
            result = assignWorkstationId(message, request, &assigned);
            break;
        }
        case Op::Open:
            result = openSharedFile(r.a, r.text, nullptr, r.b, r.c);
            break;
        case Op::Close:
            result = closeSharedFile(r.a);
            break;
        case Op::Reserve:
            result = reserveFileName(r.text);
            break;
        case Op::Release:
            result = releaseReservation(r.text);
            break;
        case Op::Protect: {
            int position;
            result = protectFile(r.text, &position);
            break;
        }
        case Op::SetLockSet:
            g_lockOffset = r.a;
            break;
        case Op::SetMode:
            g_largeFileMode = r.a;
            break;
        case Op::Quit:
            break;
    }
    return {result, getLmError()};
}

// Another runtime process (its own WSID and open files) that carries out
// requests one at a time.
struct Peer {
    pid_t pid = -1;
    int requestFd = -1;
    int replyFd = -1;

    void start() {
        int requests[2];
        int replies[2];
        ASSERT_EQ(::pipe(requests), 0);
        ASSERT_EQ(::pipe(replies), 0);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            Request r;
            while (transfer(requests[0], &r, sizeof r, true) && r.op != Op::Quit) {
                Reply reply = perform(r);
                if (!transfer(replies[1], &reply, sizeof reply, false)) break;
            }
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        requestFd = requests[1];
        replyFd = replies[0];
    }
    Reply call(Op op, const std::string& text = "", int a = 0, int b = 0, int c = 0) {
        Request r;
        r.op = op;
        r.a = a;
        r.b = b;
        r.c = c;
        std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
        Reply reply{-12345, 0};
        EXPECT_TRUE(transfer(requestFd, &r, sizeof r, false));
        EXPECT_TRUE(transfer(replyFd, &reply, sizeof reply, true));
        return reply;
    }
    int open(const std::string& name, int type, int mode = OFW_EXISTING) {
        Reply reply = call(Op::Open, name, mode, 2, type);
        return reply.result > 0 ? reply.result : -reply.error;
    }
    void stop() {
        if (pid <= 0) return;
        Request r;
        r.op = Op::Quit;
        transfer(requestFd, &r, sizeof r, false);
        ::close(requestFd);
        ::close(replyFd);
        int status;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
};

// This process as WSID 1 and a peer as WSID 2, both registered in one
// qdserver.dat, with an existing data file.
class ShareTest : public ::testing::Test {
  protected:
    SavedServiceTables m_savedTables;
    void SetUp() override {
        g_largeFileMode = 2;
        drive.setUp();
        ASSERT_EQ(setQdServerPath("C:\\"), 0);
        peer.start();  // before this process opens anything
        ASSERT_EQ(peer.call(Op::Assign, "", 2).result, 0);
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
        writeFile("data.dat", "record data");
        ASSERT_EQ(expandFileName("data.dat", expanded, sizeof expanded), 0);
        data = expanded;
    }
    void TearDown() override {
        peer.stop();
        for (int handle : handles) closeSharedFile(handle);
        releaseAllReservations();
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(drive.root + "/" + name, std::ios::binary) << bytes;
    }
    std::string fileText(const std::string& name) {
        std::ifstream in(drive.root + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) { return fs::exists(drive.root + "/" + name); }
    // An open of this process: the handle, or the negated error.
    int open(const std::string& name, int type, int mode = OFW_EXISTING, int access = 2) {
        int handle = openSharedFile(mode, name.c_str(), nullptr, access, type);
        if (handle <= 0) return -getLmError();
        handles.push_back(handle);
        return handle;
    }
    void close(int handle) {
        std::erase(handles, handle);
        EXPECT_EQ(closeSharedFile(handle), 0);
    }
    int protect(const std::string& text) {
        int position;
        return protectFile(text.c_str(), &position);
    }

    TempDrive drive;
    Peer peer;
    char expanded[LM_MAX_PATH];
    std::string data;
    std::vector<int> handles;
};

// Row: the new open's type; column: the type of the open that exists.
constexpr const char* CONFLICTS[QDS_NUMOFTYPES] = {
    "xxxxx.",  // NOSHR
    "x.x.x.",  // INSHRI
    "xxx.x.",  // OUTSHRI
    "x.....",  // INSHR
    "xxx...",  // OUTSHR
    "......",  // ODBC
};

TEST_F(ShareTest, ConflictTableHoldsBetweenProcesses) {
    for (int existing = 0; existing < QDS_NUMOFTYPES; ++existing) {
        int theirs = peer.open(data, existing);
        ASSERT_GT(theirs, 0) << existing;
        for (int type = 0; type < QDS_NUMOFTYPES; ++type) {
            bool conflict = CONFLICTS[type][existing] == 'x';
            EXPECT_EQ(shareTypesConflict(type, existing), conflict) << type << " " << existing;
            int mine = open(data, type);
            if (conflict) {
                EXPECT_EQ(mine, -4148) << "new " << type << " existing " << existing;
            } else {
                EXPECT_GT(mine, 0) << "new " << type << " existing " << existing;
                if (mine > 0) close(mine);
            }
        }
        EXPECT_EQ(peer.call(Op::Close, "", theirs).result, 0);
    }
    // Nothing held any more: an exclusive open gets in.
    int mine = open(data, SHAREMODE_NOSHR);
    EXPECT_GT(mine, 0);
    EXPECT_EQ(peer.open(data, SHAREMODE_INSHR), -4148);
}

// Whether another process holds a lock on the byte at offset of a file.
bool byteHeld(const std::string& path, int64_t offset) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = offset;
    probe.l_len = 1;
    bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return held;
}

TEST_F(ShareTest, ShareSlotsLieWhereEveryRuntimeLooks) {
    std::string path = drive.root + "/data.dat";
    for (int mode : {2, 1, 4}) {
        g_largeFileMode = mode;
        peer.call(Op::SetMode, "", mode);
        int64_t high = mode == 4 ? int64_t{0x40000000} << 32 : 0;
        for (int type : {SHAREMODE_NOSHR, SHAREMODE_OUTSHR}) {
            int theirs = peer.open(data, type);
            ASSERT_GT(theirs, 0);
            int64_t slot = high + shareLockOffset(type, 2, 1);
            EXPECT_TRUE(byteHeld(path, slot)) << mode << " " << type;
            EXPECT_FALSE(byteHeld(path, slot + 1)) << mode << " " << type;
            EXPECT_FALSE(byteHeld(path, high + shareLockBase() - 2)) << "open guard left held";
            EXPECT_EQ(open(data, SHAREMODE_INSHRI), -4148) << mode << " " << type;
            EXPECT_EQ(peer.call(Op::Close, "", theirs).result, 0);
        }
    }
    g_largeFileMode = 2;
}

TEST_F(ShareTest, OpensOfOneProcessExcludeEachOther) {
    int first = open(data, SHAREMODE_OUTSHR);
    ASSERT_GT(first, 0);
    EXPECT_GT(open(data, SHAREMODE_OUTSHR), 0);
    EXPECT_EQ(open(data, SHAREMODE_OUTSHRI), -4148);
    EXPECT_EQ(open(data, SHAREMODE_NOSHR), -4148);
    // Four slots per session and type: the fifth open is refused.
    EXPECT_GT(open(data, SHAREMODE_OUTSHR), 0);
    EXPECT_GT(open(data, SHAREMODE_OUTSHR), 0);
    EXPECT_EQ(open(data, SHAREMODE_OUTSHR), -4147);
    close(first);
    EXPECT_GT(open(data, SHAREMODE_OUTSHR), 0);
}

TEST_F(ShareTest, CreateModes) {
    // Missing name: existing fails, use and new create it.
    EXPECT_EQ(open("C:\\new.dat", SHAREMODE_OUTSHR), -4152);
    int created = open("C:\\new.dat", SHAREMODE_OUTSHR, OFW_NEW);
    ASSERT_GT(created, 0);
    EXPECT_EQ(open("C:\\new.dat", SHAREMODE_INSHR, OFW_NEW), -4150);
    close(created);
    // Replace empties an existing file, but not while another session has it.
    int theirs = peer.open(data, SHAREMODE_INSHR);
    ASSERT_GT(theirs, 0);
    EXPECT_EQ(open(data, SHAREMODE_INSHR, OFW_REPLACE), -4148);
    EXPECT_EQ(fileText("data.dat"), "record data");
    EXPECT_EQ(peer.call(Op::Close, "", theirs).result, 0);
    int replaced = open(data, SHAREMODE_OUTSHR, OFW_REPLACE);
    ASSERT_GT(replaced, 0);
    EXPECT_EQ(fileText("data.dat"), "");
    // The open kept its requested type: a shared reader still gets in.
    EXPECT_GT(peer.open(data, SHAREMODE_INSHR), 0);
}

TEST_F(ShareTest, ReservationKeepsOtherSessionsOutUntilReleased) {
    ASSERT_EQ(reserveFileName(data.c_str()), 0);
    EXPECT_EQ(reserveFileName(data.c_str()), RESERVE_ALREADY_HELD);
    EXPECT_EQ(getReservationState(data.c_str()), RESERVATION_EXISTING);
    EXPECT_EQ(peer.open(data, SHAREMODE_INSHR), -4148);
    EXPECT_EQ(peer.call(Op::Reserve, data).result, 4148);

    // The session's own opens are admitted while their types agree.
    int reader = open(data, SHAREMODE_INSHR);
    int writer = open(data, SHAREMODE_OUTSHR);
    ASSERT_GT(reader, 0);
    ASSERT_GT(writer, 0);
    EXPECT_EQ(open(data, SHAREMODE_NOSHR), -4148);
    EXPECT_EQ(releaseReservation(data.c_str()), 4148);
    close(reader);
    close(writer);
    EXPECT_EQ(releaseReservation(data.c_str()), 0);
    EXPECT_EQ(findReservation(data.c_str()), -1);
    EXPECT_EQ(releaseReservation(data.c_str()), 0);  // not reserved: no error
    EXPECT_EQ(fileText("data.dat"), "record data");
    EXPECT_GT(peer.open(data, SHAREMODE_OUTSHR), 0);
}

TEST_F(ShareTest, MissingNameIsReservedThroughAPlaceholder) {
    std::string name = "C:\\later.dat";
    ASSERT_EQ(reserveFileName(name.c_str()), 0);
    EXPECT_EQ(getReservationState("c:\\LATER.DAT"), RESERVATION_PLACEHOLDER);  // any case
    EXPECT_EQ(fileText("later.dat"), std::string("RESERVE\n\x01\0\0\0\0\0\0", 15));
    // As an existing file it is still missing, for this session too.
    EXPECT_EQ(open(name, SHAREMODE_INSHR), -4152);
    EXPECT_EQ(peer.open(name, SHAREMODE_INSHR), -4148);
    EXPECT_TRUE(exists("later.dat"));
    // Release deletes it.
    EXPECT_EQ(releaseReservation(name.c_str()), 0);
    EXPECT_FALSE(exists("later.dat"));

    // An open that creates turns the placeholder into the real, empty file.
    ASSERT_EQ(reserveFileName(name.c_str()), 0);
    int created = open(name, SHAREMODE_OUTSHR, OFW_USE);
    ASSERT_GT(created, 0);
    EXPECT_EQ(getReservationState(name.c_str()), RESERVATION_EXISTING);
    EXPECT_EQ(fileText("later.dat"), "");
    close(created);
    EXPECT_EQ(releaseReservation(name.c_str()), 0);
    EXPECT_TRUE(exists("later.dat"));
}

TEST_F(ShareTest, PlaceholderLeftByAnEndedSessionCountsAsMissing) {
    writeFile("left.dat", std::string("RESERVE\n\x01\0\0\0\0\0\0", 15));
    EXPECT_EQ(open("C:\\left.dat", SHAREMODE_INSHR), -4152);
    EXPECT_FALSE(exists("left.dat"));
    writeFile("left.dat", std::string("RESERVE\n\x01\0\0\0\0\0\0", 15));
    ASSERT_EQ(reserveFileName("C:\\left.dat"), 0);
    EXPECT_EQ(getReservationState("C:\\left.dat"), RESERVATION_PLACEHOLDER);
    // A file that only begins like one is data.
    writeFile("like.dat", "RESERVE\n\x02 and more");
    EXPECT_GT(open("C:\\like.dat", SHAREMODE_INSHR), 0);
}

TEST_F(ShareTest, CleanUpReleasesEveryReservation) {
    bindShareCommands();
    ASSERT_NE(g_services.releaseAllReservations, nullptr);
    ASSERT_EQ(reserveFileName(data.c_str()), 0);
    ASSERT_EQ(reserveFileName("C:\\gone.dat"), 0);
    ASSERT_EQ(reserveFileName("C:\\busy.dat"), 0);
    int attached = open("C:\\busy.dat", SHAREMODE_INSHR, OFW_USE);
    ASSERT_GT(attached, 0);
    g_services.releaseAllReservations();
    EXPECT_EQ(findReservation(data.c_str()), -1);
    EXPECT_EQ(findReservation("C:\\gone.dat"), -1);
    EXPECT_FALSE(exists("gone.dat"));
    EXPECT_GT(peer.open(data, SHAREMODE_NOSHR), 0);
    // A reservation with an open attached stays.
    EXPECT_EQ(getLmError(), 4148);
    EXPECT_EQ(getReservationState("C:\\busy.dat"), RESERVATION_EXISTING);
    close(attached);
    releaseAllReservations();
    EXPECT_EQ(findReservation("C:\\busy.dat"), -1);
}

// The first clean-up step: reservations held through a placeholder are
// released and their files deleted; a reserved existing file and a
// reservation with an open attached stay for the later steps.
TEST_F(ShareTest, CleanUpFirstReleasesThePlaceholders) {
    auto saved = g_services.releaseReservePlaceholder;
    bindShareCommands();
    ASSERT_NE(g_services.releaseReservePlaceholder, nullptr);
    ASSERT_EQ(reserveFileName(data.c_str()), 0);
    ASSERT_EQ(reserveFileName("C:\\gone.dat"), 0);
    ASSERT_EQ(reserveFileName("C:\\busy.dat"), 0);
    int attached = open("C:\\busy.dat", SHAREMODE_INSHR, OFW_USE);
    ASSERT_GT(attached, 0);
    ASSERT_TRUE(exists("gone.dat"));
    g_services.releaseReservePlaceholder();
    EXPECT_EQ(findReservation("C:\\gone.dat"), -1);
    EXPECT_FALSE(exists("gone.dat"));
    EXPECT_EQ(getReservationState(data.c_str()), RESERVATION_EXISTING);
    EXPECT_EQ(getReservationState("C:\\busy.dat"), RESERVATION_EXISTING);
    EXPECT_TRUE(exists("busy.dat"));
    close(attached);
    releaseAllReservations();
    g_services.releaseReservePlaceholder = saved;
}

TEST_F(ShareTest, ProtectCommand) {
    std::string path = drive.root + "/data.dat";
    auto writable = [&] { return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none; };
    EXPECT_EQ(protect("data.dat READ"), 0);
    EXPECT_FALSE(writable());
    EXPECT_EQ(protect("data.dat, WRITE"), 0);
    EXPECT_TRUE(writable());

    // Reserved by the other session.
    EXPECT_EQ(peer.call(Op::Protect, "data.dat RESERVE").result, 0);
    EXPECT_EQ(peer.call(Op::Protect, "data.dat RESERVE").result, 0);  // again: still success
    EXPECT_EQ(protect("data.dat READ"), 4148);
    EXPECT_TRUE(writable());
    EXPECT_STREQ(lastLockErrorFile(), data.c_str());
    EXPECT_STREQ(errorFileName(), data.c_str());
    EXPECT_EQ(protect("data.dat RESERVE"), 4148);
    EXPECT_EQ(protect("data.dat RELEASE"), 0);  // not this session's: nothing to give up
    EXPECT_EQ(peer.call(Op::Protect, "data.dat RELEASE").result, 0);
    EXPECT_EQ(protect("\"data.dat\" READ"), 0);
    EXPECT_FALSE(writable());

    // This session's own reservation does not stand in its way.
    EXPECT_EQ(protect("data.dat RESERVE"), 0);
    EXPECT_EQ(protect("data.dat WRITE"), 0);
    EXPECT_TRUE(writable());
    EXPECT_EQ(protect("data.dat RELEASE"), 0);

    // A wildcard name does nothing.
    EXPECT_EQ(protect("*.dat READ"), 0);
    EXPECT_EQ(protect("d*.dat RESERVE"), 0);
    EXPECT_TRUE(writable());
    EXPECT_EQ(findReservation(data.c_str()), -1);

    // Missing files and a placeholder nobody holds.
    EXPECT_EQ(protect("none.dat READ"), 4152);
    EXPECT_STREQ(errorFileName(), "C:\\none.dat");
    writeFile("left.dat", std::string("RESERVE\n\x01\0\0\0\0\0\0", 15));
    EXPECT_EQ(protect("left.dat WRITE"), 4152);
    EXPECT_FALSE(exists("left.dat"));
}

TEST_F(ShareTest, ProtectSyntax) {
    struct Case {
        const char* text;
        int error;
        int position;
    } cases[] = {
        {"", 1006, 0},
        {"data.dat", 1006, 8},
        {"data.dat LIST", 1006, 9},
        {"data.dat READ WRITE", 1006, 14},
        {"data.dat ,, READ", 1006, 10},
        {"\"data.dat READ", 1003, 0},
    };
    for (const Case& c : cases) {
        int position = -1;
        EXPECT_EQ(protectFile(c.text, &position), c.error) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST_F(ShareTest, SessionsOfAnotherQdServerFileAreDetected) {
    // The peer behaves as a member of another group: another lock set.
    peer.call(Op::SetLockSet, "", (g_lockOffset + 50) % QDS_NUMOFREGIONS);
    int theirs = peer.open(data, SHAREMODE_INSHR);
    ASSERT_GT(theirs, 0);
    EXPECT_EQ(open(data, SHAREMODE_INSHR), -4175);
    char last[LOG_LAST_MESSAGE_SIZE];
    getLastLogMessage(last, sizeof last);
    EXPECT_STREQ(last,
                 "Multiple qdserver.dat files were detected.  One of the users on the alternate qdserver.dat file "
                 "has WSID 2");
    // With qdserver.dat replaced since start-up the diagnosis ends the process.
    fs::remove(drive.root + "/qdserver.dat");
    std::ofstream(drive.root + "/qdserver.dat") << "new";
    EXPECT_EXIT(open(data, SHAREMODE_INSHR), ::testing::ExitedWithCode(255),
                "The device or system file number for the qdserver.dat file has changed since startup.  This "
                "indicates that it may have been deleted. This was detected during a test to see why a 4175 error "
                "condition \\(multiple qdserver.dat files detected\\) occurred.");
}

TEST_F(ShareTest, NoSessionInQdServerMeansNoShareLocks) {
    releaseWorkstationId();
    EXPECT_EQ(open(data, SHAREMODE_INSHR), -10017);
    EXPECT_EQ(reserveFileName(data.c_str()), 10017);
    EXPECT_EQ(findReservation(data.c_str()), -1);
}

TEST(ShareLockMap, RecordLocksAndModeFourHighWord) {
    g_largeFileMode = 2;
    EXPECT_EQ(recordLockPosition(0), 0x7E000000 - 4);
    EXPECT_EQ(recordLockPosition(10), 0x7E000000 - 14);
    g_largeFileMode = 1;
    EXPECT_EQ(recordLockPosition(1), 0x3E000000 - 5);
    g_largeFileMode = 4;
    EXPECT_EQ(recordLockPosition(7), (int64_t{0x41000000} << 32) + 7);
    g_largeFileMode = 2;
}

// A handle keeps the pages it reads only while its share mode refuses every
// other writer; a handle whose mode lets others write reads the file each
// time.
TEST_F(ShareTest, PagesAreKeptOnlyWhileNoOtherProcessMayWrite) {
    const bool kept[QDS_NUMOFTYPES] = {true, true, true, false, false, false};
    for (int type = 0; type < QDS_NUMOFTYPES; ++type) {
        int mine = open(data, type);
        ASSERT_GT(mine, 0) << type;
        EXPECT_EQ(fileCaching(mine), kept[type]) << type;
        close(mine);
    }
}

}  // namespace
