#include "common.h"
#include "file_os.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts the layer's system calls and fails or shortens chosen ones.
struct FaultPlan {
    struct Rule {
        OsCall call;
        int first;   // 1-based number of the first call of that kind it applies to
        int times;   // how many calls from there (-1: all)
        int error;   // errno to fail with, or 0
        size_t cut;  // with error 0: the most bytes the call may move
    };
    std::vector<Rule> rules;
    std::map<OsCall, int> calls;

    int operator()(OsCall call, size_t* count) {
        int n = ++calls[call];
        for (const Rule& r : rules) {
            if (r.call != call || n < r.first || (r.times >= 0 && n >= r.first + r.times)) continue;
            if (r.error) return r.error;
            if (count && *count > r.cut) *count = r.cut;
        }
        return 0;
    }
};

class FileOs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resetFileLayerForTest()) << "a slot was left open";
        std::string pattern = (fs::temp_directory_path() / "lmfileosXXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir = pattern;
        setOsCallHook([this](OsCall call, size_t* count) { return faults(call, count); });
        setPauseHook([this](int64_t us) { pauses.push_back(us); });
    }
    void TearDown() override {
        for (int slot = 1; slot < FILE_SLOT_COUNT; ++slot)
            if (fileDescriptorForTest(slot) >= 0) closeFile(slot);
        setOsCallHook(nullptr);
        setPauseHook(nullptr);
        fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void makeFile(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string contentOf(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int openRw(const std::string& name, int create = OFW_USE) { return openFile(create, path(name).c_str(), 1); }

    fs::path dir;
    FaultPlan faults;
    std::vector<int64_t> pauses;
};

const std::vector<int64_t> ALL_PAUSES = {1000, 10000, 100000, 500000, 1000000};

// --- error numbers ------------------------------------------------------------

TEST_F(FileOs, ErrnoMapsToLumoraErrors) {
    const struct {
        int osError;
        int lmError;
    } cases[] = {{ENOENT, 4152}, {ENOTDIR, 4203}, {EBADF, 4206},  {ENOMEM, 4514}, {EINVAL, 4513},
                 {EACCES, 4205}, {EPERM, 4205},   {EISDIR, 4205}, {EROFS, 4205},  {EEXIST, 4150},
                 {ENOSPC, 4239}, {EDQUOT, 4239},  {EMFILE, 4204}, {ENFILE, 4204}, {ENXIO, 4521},
                 {ENODEV, 4521}, {ENOTEMPTY, 4216}, {EAGAIN, 4320}, {EPIPE, 4320}, {ENAMETOOLONG, 4320}};
    for (const auto& c : cases) {
        setSystemError(c.osError);
        EXPECT_EQ(getLmError(), c.lmError) << "errno " << c.osError;
        EXPECT_EQ(getLastSystemError().code, c.osError);
        EXPECT_EQ(getLastSystemError().kind, SYSERR_KIND_OS);
    }
}

TEST_F(FileOs, UnknownSystemErrorBecomesCurrentLumoraError) {
    setSystemError(EPIPE);
    EXPECT_EQ(getLmError(), 4320);
    EXPECT_EQ(getLastErrorSlot(), LM_ERROR_FLAG | 4320u);
    EXPECT_EQ(getLastSystemError().code, EPIPE);  // kept for SYSERR$
    setSystemError(ENOENT);
    EXPECT_EQ(getLmError(), 4152);
    setLmError(0);
    EXPECT_EQ(getLmError(), 0);
    EXPECT_EQ(getLastSystemError().code, ENOENT);
}

TEST_F(FileOs, SystemErrorTexts) {
    char text[100];
    systemErrorText(ENOENT, text, sizeof text);
    EXPECT_STREQ(text, "No such file or directory");
    systemErrorText(99999, text, sizeof text);
    EXPECT_STREQ(text, "FormatMessage failed syserr=99999.");
    rememberSystemError(SYSERR_KIND_CURL, 28);
    EXPECT_EQ(getLastSystemError().kind, SYSERR_KIND_CURL);
    char shortText[12];
    formatMessageFailedText(sizeof shortText, shortText);
    EXPECT_STREQ(shortText, "FormatMessa");
}

// --- slots --------------------------------------------------------------------

TEST_F(FileOs, SlotsRotateFromTwoThroughOneThenRunOut) {
    makeFile("f", "x");
    std::vector<int> slots;
    for (int i = 0; i < FILE_SLOT_COUNT - 1; ++i) slots.push_back(openRw("f", OFW_EXISTING));
    EXPECT_EQ(slots.front(), 2);
    EXPECT_EQ(slots[497], 499);
    EXPECT_EQ(slots.back(), 1);
    EXPECT_EQ(openRw("f", OFW_EXISTING), -1);
    EXPECT_EQ(getLmError(), 4160);
    // The search goes on after the last slot handed out.
    ASSERT_EQ(closeFile(5), 0);
    ASSERT_EQ(closeFile(9), 0);
    EXPECT_EQ(openRw("f", OFW_EXISTING), 5);
    EXPECT_EQ(openRw("f", OFW_EXISTING), 9);
}

TEST_F(FileOs, OperationsOnABadSlotGive4206) {
    makeFile("f", "data");
    int open = openRw("f");
    ASSERT_GT(open, 0);
    char buffer[4];
    for (int slot : {0, -1, FILE_SLOT_COUNT, 123456, open + 1}) {
        const std::vector<int64_t> results = {readFile(4, slot, buffer),
                                              writeFile(slot, buffer, 4),
                                              seekFile(slot, 0, LM_SEEK_SET),
                                              setFilePosition(slot, 0, LM_SEEK_SET),
                                              rewindFile(slot),
                                              getFileSize(slot),
                                              truncateFile(slot),
                                              lockFile(1, 0, slot, 0, 1, 0),
                                              unlockFile(slot, 0, 1),
                                              closeFile(slot)};
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], -1) << "slot " << slot << " operation " << i;
            EXPECT_EQ(getLmError(), 4206) << "slot " << slot << " operation " << i;
        }
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FileOs, OpenRefusesBadArgumentsAndMapsSystemErrors) {
    makeFile("exists", "abc");
    makeFile("plain", "abc");
    const struct {
        int create;
        std::string name;
        int access;
        int lmError;
    } cases[] = {
        {OFW_EXISTING, "exists", 3, 9201},
        {OFW_EXISTING, "exists", -1, 9201},
        {6, "exists", 1, 9203},
        {-1, "exists", 1, 9203},
        {OFW_TRUNCATE, "exists", 0, 4205},  // emptying needs write access
        {OFW_EXISTING, "missing", 0, 4152},
        {OFW_TRUNCATE, "missing", 1, 4152},
        {OFW_NEW, "exists", 1, 4150},
        {OFW_EXISTING, "plain/inside", 0, 4203},
        {OFW_EXISTING, std::string(300, 'n'), 0, 4320},
        {OFW_EXISTING, "", 0, 4152},
    };
    for (const auto& c : cases) {
        std::string target = c.name.empty() ? "" : path(c.name);
        EXPECT_EQ(openFile(c.create, target.c_str(), c.access), -1) << c.name;
        EXPECT_EQ(getLmError(), c.lmError) << c.name << " create " << c.create << " access " << c.access;
    }
    EXPECT_EQ(openFile(OFW_EXISTING, nullptr, 0), -1);
    EXPECT_EQ(getLmError(), 4152);
    EXPECT_EQ(contentOf("exists"), "abc");
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FileOs, CreateModes) {
    const struct {
        int create;
        bool existsBefore;
        bool opens;
        std::string contentAfter;  // what the file holds after open and close
    } cases[] = {
        {OFW_EXISTING, true, true, "old"},  {OFW_EXISTING, false, false, ""},
        {OFW_NEW, false, true, ""},         {OFW_NEW, true, false, "old"},
        {OFW_REPLACE, true, true, ""},      {OFW_REPLACE, false, true, ""},
        {OFW_USE, true, true, "old"},       {OFW_USE, false, true, ""},
        {OFW_TRUNCATE, true, true, ""},     {OFW_TRUNCATE, false, false, ""},
    };
    for (const auto& c : cases) {
        fs::remove(path("f"));
        if (c.existsBefore) makeFile("f", "old");
        int slot = openRw("f", c.create);
        EXPECT_EQ(slot > 0, c.opens) << "mode " << c.create << " exists " << c.existsBefore;
        if (slot > 0) {
            EXPECT_EQ(closeFile(slot), 0);
        }
        EXPECT_EQ(fs::exists(path("f")), c.opens || c.existsBefore) << "mode " << c.create;
        if (fs::exists(path("f"))) {
            EXPECT_EQ(contentOf("f"), c.contentAfter) << "mode " << c.create;
        }
    }
}

TEST_F(FileOs, TemporaryFileIsGoneAfterClose) {
    makeFile("tmp", "old content");
    int slot = openRw("tmp", OFW_TEMPORARY);
    ASSERT_GT(slot, 0);
    EXPECT_TRUE(fs::exists(path("tmp")));
    EXPECT_EQ(fs::file_size(path("tmp")), 0u);  // replaced
    EXPECT_EQ(writeFile(slot, "abc", 3), 3);
    EXPECT_EQ(closeFile(slot), 0);
    EXPECT_FALSE(fs::exists(path("tmp")));

    // A file that took the name meanwhile is not the temporary file.
    slot = openRw("tmp2", OFW_TEMPORARY);
    ASSERT_GT(slot, 0);
    makeFile("other", "keep me");
    fs::rename(path("other"), path("tmp2"));
    EXPECT_EQ(closeFile(slot), 0);
    EXPECT_EQ(contentOf("tmp2"), "keep me");
}

TEST_F(FileOs, OpeningAFolderIsRetriedThenRefused) {
    fs::create_directory(path("folder"));
    EXPECT_EQ(openFile(OFW_EXISTING, path("folder").c_str(), 0), -1);
    EXPECT_EQ(getLmError(), 4205);
    EXPECT_EQ(pauses, ALL_PAUSES);
    const RetryCounters& open = getRetryStatistics(FILE_OP_OPEN);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(open[i], 1u) << i;
    EXPECT_EQ(open[6], uint32_t(EISDIR));
}

// --- standard output ------------------------------------------------------------

TEST_F(FileOs, StandardOutputIsWrittenButNeverClosed) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    int slot = openFile(OFW_EXISTING, "std_out:", 1);
    int written = slot > 0 ? writeFile(slot, "abc", 3) : -1;
    int closed = slot > 0 ? closeFile(slot) : -1;
    bool stillOpen = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    ::close(STDOUT_FILENO);  // without it standard output is gone
    int slotWithoutStdOut = openFile(OFW_EXISTING, "STD_OUT:", 1);
    int errorWithoutStdOut = getLmError();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    char got[4] = {};
    ::close(pipeEnds[1]);
    ssize_t n = ::read(pipeEnds[0], got, 3);
    ::close(pipeEnds[0]);

    EXPECT_GT(slot, 0);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(got, "abc");
    EXPECT_EQ(slotWithoutStdOut, -1);
    EXPECT_EQ(errorWithoutStdOut, 4614);
}

TEST_F(FileOs, NameKinds) {
    const struct {
        const char* name;
        bool stdOut;
        bool regular;
    } cases[] = {
        {"STD_OUT:", true, false}, {"std_out:more", true, false}, {"STD_OUT", false, true},
        {"PRN:", false, false},    {"COM1:", false, false},       {"LPT1:x", false, false},
        {"a:", false, true},       {"abc", false, true},          {"/tmp/data.dat", false, true},
        {"", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStdOutName(c.name), c.stdOut) << c.name;
        EXPECT_EQ(isRegularName(c.name), c.regular) << c.name;
    }
}

// --- reading, writing and positions ---------------------------------------------

TEST_F(FileOs, ReadsAndWritesAtTheSlotPosition) {
    int slot = openRw("f", OFW_NEW);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(writeFile(slot, "hello world", 11), 11);
    EXPECT_EQ(seekFile(slot, 6, LM_SEEK_SET), 6);
    char buffer[128] = {};
    EXPECT_EQ(readFile(5, slot, buffer), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(seekFile(slot, -5, LM_SEEK_CUR), 6);
    EXPECT_EQ(writeFile(slot, "WORLD", 5), 5);
    EXPECT_EQ(seekFile(slot, -3, LM_SEEK_END), 8);
    EXPECT_EQ(getFileSize(slot), 11);
    EXPECT_EQ(readFile(3, slot, buffer), 3);  // the size did not move the position
    EXPECT_EQ(std::string(buffer, 3), "RLD");
    EXPECT_EQ(rewindFile(slot), 0);
    EXPECT_EQ(readFile(5, slot, buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(contentOf("f"), "hello WORLD");
}

// The size of a regular file is what the file has now, grown by another
// writer too, and is taken without a stat of the file (a stat before each
// append makes the kernel stamp and dirty the inode on every write).
TEST_F(FileOs, SizeFollowsOtherWritersWithoutAStat) {
    makeFile("f", "abc");
    int slot = openRw("f", OFW_EXISTING);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(setFileCaching(slot, true), 0);  // reads go through the map
    faults.calls.clear();                       // the open and the map stat the file once
    char buffer[8] = {};
    ASSERT_EQ(readFile(3, slot, buffer), 3);
    EXPECT_EQ(getFileSize(slot), 3);
    int other = ::open(path("f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "defg", 4), 4);
    ::close(other);
    EXPECT_EQ(getFileSize(slot), 7);
    EXPECT_EQ(readFile(4, slot, buffer), 4);  // from position 3, where the size left it
    EXPECT_EQ(std::string(buffer, 4), "defg");
    EXPECT_EQ(seekFile(slot, -2, LM_SEEK_END), 5);
    EXPECT_EQ(writeFile(slot, "XYZ", 3), 3);
    EXPECT_EQ(getFileSize(slot), 8);
    EXPECT_EQ(contentOf("f"), "abcdeXYZ");
    EXPECT_EQ(faults.calls[OsCall::stat], 0);
    // A size the system refuses is the error, the position stays.
    faults.rules = {{OsCall::seek, 1, -1, EIO, 0}};
    EXPECT_EQ(getFileSize(slot), -1);
    EXPECT_EQ(getLastSystemError().code, EIO);
    EXPECT_EQ(seekFile(slot, 0, LM_SEEK_END), -1);
    faults.rules.clear();
    ASSERT_EQ(rewindFile(slot), 0);
    EXPECT_EQ(readFile(3, slot, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(FileOs, ShortReadGivesCountThenEndOfFile) {
    makeFile("f", std::string(100, 'x'));
    int slot = openRw("f", OFW_EXISTING);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(seekFile(slot, 60, LM_SEEK_SET), 60);
    char buffer[100];
    setLmError(0);
    EXPECT_EQ(readFile(100, slot, buffer), 40);
    EXPECT_EQ(getLmError(), 4270);
    setLmError(0);
    EXPECT_EQ(readFile(100, slot, buffer), 0);
    EXPECT_EQ(getLmError(), 4270);
    // A count far beyond the file reads what is there.
    ASSERT_EQ(rewindFile(slot), 0);
    std::vector<char> big(200);
    EXPECT_EQ(readFile(INT_MAX, slot, big.data()), 100);
    EXPECT_EQ(getLmError(), 4270);
}

TEST_F(FileOs, SeeksOutsideTheFileAreRefused) {
    makeFile("f", "0123456789");
    int slot = openRw("f", OFW_EXISTING);
    ASSERT_GT(slot, 0);
    const struct {
        int64_t position;
        int method;
    } cases[] = {{-1, LM_SEEK_CUR}, {-1, LM_SEEK_SET}, {-11, LM_SEEK_END}, {INT64_MIN, LM_SEEK_END},
                 {0, 0},            {0, SEEK_END},     {0, LM_SEEK_SET + 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(seekFile(slot, c.position, c.method), -1) << c.position << " method " << c.method;
        EXPECT_EQ(getLmError(), 731);
    }
    ASSERT_EQ(seekFile(slot, 4, LM_SEEK_SET), 4);
    EXPECT_EQ(seekFile(slot, INT64_MAX, LM_SEEK_CUR), -1);
    EXPECT_EQ(getLmError(), 731);
    EXPECT_EQ(setFilePosition(slot, 0, LM_SEEK_CUR), -1);
    EXPECT_EQ(getLmError(), 731);
    char c;
    EXPECT_EQ(readFile(1, slot, &c), 1);  // the position stayed
    EXPECT_EQ(c, '4');
    // Past the end is a position; reading there is the end of the file.
    EXPECT_EQ(seekFile(slot, 5, LM_SEEK_END), 15);
    EXPECT_EQ(readFile(1, slot, &c), 0);
}

TEST_F(FileOs, BadCountsAndBuffersAreRefused) {
    int slot = openRw("f");
    ASSERT_GT(slot, 0);
    char buffer[4];
    EXPECT_EQ(readFile(-1, slot, buffer), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(writeFile(slot, buffer, INT_MIN), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(readFile(4, slot, nullptr), -1);
    EXPECT_EQ(writeFile(slot, nullptr, 4), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(writeFile(slot, nullptr, 0), 0);
}

TEST_F(FileOs, TruncateEmptiesTheFile) {
    makeFile("f", "some content");
    int slot = openRw("f", OFW_EXISTING);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(seekFile(slot, 5, LM_SEEK_SET), 5);
    EXPECT_EQ(truncateFile(slot), 0);
    EXPECT_EQ(getFileSize(slot), 0);
    EXPECT_EQ(writeFile(slot, "ab", 2), 2);  // at position 0
    EXPECT_EQ(contentOf("f"), "ab");
    int readOnly = openFile(OFW_EXISTING, path("f").c_str(), 0);
    EXPECT_EQ(truncateFile(readOnly), -1);
    EXPECT_EQ(contentOf("f"), "ab");
}

// --- short transfers, interruptions and faults -----------------------------------

TEST_F(FileOs, ShortAndInterruptedTransfersComplete) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    faults.rules = {{OsCall::write, 1, -1, 0, 7}, {OsCall::write, 3, 2, EINTR, 0},
                    {OsCall::read, 1, -1, 0, 13}, {OsCall::read, 2, 1, EINTR, 0}};
    int slot = openRw("f", OFW_NEW);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(writeFile(slot, data.data(), int(data.size())), int(data.size()));
    EXPECT_EQ(contentOf("f"), data);
    ASSERT_EQ(rewindFile(slot), 0);
    std::string back(data.size(), '\0');
    EXPECT_EQ(readFile(int(back.size()), slot, back.data()), int(back.size()));
    EXPECT_EQ(back, data);
    EXPECT_GT(faults.calls[OsCall::write], 140);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FileOs, ShortWritesToAPipeComplete) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    int slot = openFile(OFW_EXISTING, path("fifo").c_str(), 1);
    ASSERT_GT(slot, 0);
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 % 251);
    std::string received;
    std::thread reader([&] {
        int fd = ::open(path("fifo").c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[4096];
        while (received.size() < data.size()) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, size_t(n));
        }
        ::close(fd);
    });
    faults.rules = {{OsCall::write, 1, -1, 0, 1000}};
    int written = writeFile(slot, data.data(), int(data.size()));
    reader.join();
    EXPECT_EQ(written, int(data.size()));
    EXPECT_TRUE(received == data);
    EXPECT_EQ(faults.calls[OsCall::seek], 0);
}

TEST_F(FileOs, WriteFailuresAndPartialWrites) {
    int slot = openRw("f", OFW_NEW);
    ASSERT_GT(slot, 0);
    // Disk full on the first call: no retry.
    faults.rules = {{OsCall::write, 1, 1, ENOSPC, 0}};
    EXPECT_EQ(writeFile(slot, "0123456789", 10), -1);
    EXPECT_EQ(getLmError(), 4239);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(getFileSize(slot), 0);
    // Disk full after some progress: the count written and 4271.
    faults = {};
    faults.rules = {{OsCall::write, 1, 1, 0, 4}, {OsCall::write, 2, 1, ENOSPC, 0}};
    EXPECT_EQ(writeFile(slot, "0123456789", 10), 4);
    EXPECT_EQ(getLmError(), 4271);
    EXPECT_EQ(getLastSystemError().code, ENOSPC);
    EXPECT_EQ(seekFile(slot, 0, LM_SEEK_CUR), 4);
    // A call that moves nothing is the error.
    faults = {};
    faults.rules = {{OsCall::write, 1, -1, 0, 0}};
    EXPECT_EQ(writeFile(slot, "abc", 3), -1);
    EXPECT_EQ(getLastSystemError().code, EIO);
    EXPECT_EQ(contentOf("f"), "0123");
    const RetryCounters& write = getRetryStatistics(FILE_OP_WRITE);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(write[i], 0u);
}

// The calls outside the slots pass the fault seam and leave the last-error
// slot alone: the caller sees errno, as from the system call itself.
TEST_F(FileOs, PathAndDescriptorCallsMeetInjectedFaults) {
    makeFile("f", "abc");
    std::string f = path("f");
    setLmError(0);
    uint32_t slotBefore = getLastErrorSlot();
    faults.rules = {{OsCall::remove, 1, 1, EACCES, 0}, {OsCall::stat, 1, 1, EIO, 0},
                    {OsCall::open, 1, 1, EMFILE, 0}, {OsCall::read, 1, 1, 0, 1}, {OsCall::read, 3, 1, EIO, 0}};
    EXPECT_EQ(deletePath(f.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    struct stat info;
    EXPECT_EQ(statPath(f.c_str(), &info), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(statPath(f.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
    EXPECT_EQ(openDescriptor(f.c_str(), O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, EMFILE);
    int fd = openDescriptor(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buffer[8];
    EXPECT_EQ(readDescriptor(fd, buffer, sizeof buffer), 1);  // cut to one byte
    EXPECT_EQ(readDescriptor(fd, buffer, sizeof buffer), 2);
    EXPECT_EQ(readDescriptor(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(closeDescriptor(fd), 0);
    EXPECT_EQ(getLastErrorSlot(), slotBefore);
    EXPECT_EQ(deletePath(f.c_str()), 0);
    EXPECT_EQ(deletePath(f.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileOs, TransientFailuresAreRetriedWithGrowingPauses) {
    makeFile("f", "content");
    int slot = openRw("f", OFW_EXISTING);
    ASSERT_GT(slot, 0);
    char buffer[7];
    faults.rules = {{OsCall::read, 1, 2, EACCES, 0}};
    EXPECT_EQ(readFile(7, slot, buffer), 7);
    EXPECT_EQ(pauses, (std::vector<int64_t>{1000, 10000}));
    const RetryCounters& read = getRetryStatistics(FILE_OP_READ);
    EXPECT_EQ(read, (RetryCounters{1, 1, 0, 0, 0, 0, uint32_t(EACCES)}));

    pauses.clear();
    faults = {};
    faults.rules = {{OsCall::write, 1, -1, EBADF, 0}};
    EXPECT_EQ(writeFile(slot, "x", 1), -1);
    EXPECT_EQ(getLmError(), 4206);
    EXPECT_EQ(faults.calls[OsCall::write], 6);
    EXPECT_EQ(pauses, ALL_PAUSES);
    EXPECT_EQ(getRetryStatistics(FILE_OP_WRITE), (RetryCounters{1, 1, 1, 1, 1, 1, uint32_t(EBADF)}));
}

TEST_F(FileOs, DeviceHandlesSeekOnlyWhenThePointerIsElsewhere) {
    // A ":" as fourth character names a device: the handle keeps a system
    // pointer instead of reading at positions.
    makeFile("abc:", "0123456789");
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    int slot = openFile(OFW_EXISTING, "abc:", 1);
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_GT(slot, 0);
    char buffer[4] = {};
    EXPECT_EQ(readFile(3, slot, buffer), 3);
    EXPECT_EQ(readFile(3, slot, buffer), 3);
    EXPECT_EQ(faults.calls[OsCall::seek], 0);
    EXPECT_EQ(seekFile(slot, 1, LM_SEEK_SET), 1);
    EXPECT_EQ(readFile(3, slot, buffer), 3);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(faults.calls[OsCall::seek], 1);
    EXPECT_EQ(getFileSize(slot), 10);
    EXPECT_EQ(readFile(3, slot, buffer), 3);  // back from the end to position 4
    EXPECT_STREQ(buffer, "456");
    EXPECT_EQ(faults.calls[OsCall::seek], 3);
}

// --- locks ----------------------------------------------------------------------

TEST_F(FileOs, OverlapWithALockHeldInTheProcessFailsAtOnce) {
    makeFile("f", "");
    int slot = openRw("f");
    int second = openRw("f");
    ASSERT_GT(slot, 0);
    ASSERT_GT(second, 0);
    ASSERT_EQ(lockFile(10, 5, slot, 100, 10, 1), 0);
    const struct {
        int slot;
        int64_t position, length;
        bool taken;
    } cases[] = {
        {slot, 105, 10, false},  {slot, 95, 10, false}, {slot, 100, 10, false}, {slot, 0, 1000, false},
        {second, 109, 1, false}, {slot, 90, 10, true},  {second, 110, 5, true},
    };
    for (const auto& c : cases) {
        int lockCalls = faults.calls[OsCall::lock];
        int result = lockFile(10, 5, c.slot, c.position, c.length, 2);
        EXPECT_EQ(result == 0, c.taken) << c.position << "+" << c.length;
        if (!c.taken) {
            EXPECT_EQ(getLmError(), 4205);
            EXPECT_EQ(faults.calls[OsCall::lock], lockCalls) << "no system call";
        }
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(FileOs, UnlockTakesOnlyExactHeldRanges) {
    int slot = openRw("f");
    int second = openRw("f");
    ASSERT_EQ(lockFile(1, 0, slot, 0, 100, 0), 0);
    const struct {
        int slot;
        int64_t position, length;
    } refused[] = {{slot, 200, 10}, {slot, 0, 50}, {slot, 10, 90}, {slot, 0, 101}, {second, 0, 100}};
    for (const auto& r : refused) {
        EXPECT_EQ(unlockFile(r.slot, r.position, r.length), -1);
        EXPECT_EQ(getLmError(), 4276);
    }
    EXPECT_EQ(unlockFile(slot, 0, 100), 0);
    EXPECT_EQ(unlockFile(slot, 0, 100), -1);
    EXPECT_EQ(getLmError(), 4276);
    EXPECT_EQ(lockFile(1, 0, second, 50, 10, 0), 0);  // released in the system too
}

TEST_F(FileOs, CloseReleasesTheSlotLocks) {
    int slot = openRw("f");
    int second = openRw("f");
    ASSERT_EQ(lockFile(1, 0, slot, 0, 10, 0), 0);
    ASSERT_EQ(lockFile(1, 0, slot, 20, 10, 0), 0);
    ASSERT_EQ(closeFile(slot), 0);
    EXPECT_EQ(lockFile(1, 0, second, 0, 30, 0), 0);
}

TEST_F(FileOs, BadLockRangesGiveAnError) {
    int slot = openRw("f");
    const struct {
        int64_t position, length;
    } cases[] = {{-1, 10}, {0, -5}, {INT64_MAX - 5, 100}, {INT64_MAX, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(lockFile(1, 0, slot, c.position, c.length, 0), -1);
        EXPECT_EQ(getLmError(), 4513);
    }
    EXPECT_EQ(lockFile(1, 0, slot, INT64_MAX - 100, 100, 0), 0);  // the last bytes of the range
}

// A child process that holds a lock on a file until told to go.
class LockHolder {
public:
    LockHolder(const std::string& file, short type, int64_t position, int64_t length) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(file.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
            struct flock range = {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            range.l_start = position;
            range.l_len = length;
            char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0 ? 'y' : 'n';
            (void)!::write(ready_[1], &ok, 1);
            (void)!::read(go_[0], &ok, 1);
            ::_exit(0);
        }
        char ok = 0;
        held_ = ::read(ready_[0], &ok, 1) == 1 && ok == 'y';
    }
    ~LockHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (pid_ <= 0) return;
        (void)!::write(go_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) ::close(fd);
        pid_ = -1;
    }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

// Whether another process can take a write lock on the range now.
bool otherProcessCanLock(const std::string& file, int64_t position, int64_t length) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(file.c_str(), O_RDWR);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = position;
        range.l_len = length;
        ::_exit(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileOs, LockHeldByAnotherProcessFailsAfterTheRounds) {
    makeFile("f", "");
    int slot = openRw("f");
    LockHolder holder(path("f"), F_WRLCK, 100, 50);
    ASSERT_TRUE(holder.held());

    EXPECT_EQ(lockFile(10, 0, slot, 120, 10, 7), -1);
    EXPECT_EQ(faults.calls[OsCall::lock], 1);
    EXPECT_TRUE(pauses.empty());

    faults.calls.clear();
    EXPECT_EQ(lockFile(10, 2, slot, 140, 20, 77), -1);
    // Pauses of 1, 2, 4 ... ms, then 50 ms, until they add up to 2 s; one
    // non-blocking try after each.
    std::vector<int64_t> expected = {1000, 2000, 4000, 8000, 16000, 32000};
    expected.insert(expected.end(), 38, 50000);
    expected.push_back(37000);
    EXPECT_EQ(pauses, expected);
    EXPECT_EQ(faults.calls[OsCall::lock], int(expected.size()) + 1);
    LockFailure failure = getLastLockFailure();
    EXPECT_EQ(failure.caller, 77);
    EXPECT_EQ(failure.lmError, 4320);
    EXPECT_EQ(failure.position, 140);
    EXPECT_EQ(failure.length, 20);
    EXPECT_EQ(getLastSystemError().code, EAGAIN);

    EXPECT_EQ(lockFile(1, 0, slot, 150, 10, 0), 0);  // beyond the held range

    // Released while the rounds go on: taken in a later round.
    pauses.clear();
    setPauseHook([&](int64_t us) {
        pauses.push_back(us);
        holder.release();
    });
    EXPECT_EQ(lockFile(5, 3, slot, 100, 10, 0), 0);
    EXPECT_EQ(pauses, std::vector<int64_t>{1000});
    EXPECT_FALSE(otherProcessCanLock(path("f"), 105, 1));
}

// A lock taken after one was released (the entry of the released one is
// used again) is the new range alone, in the process and in the system.
TEST_F(FileOs, LockAfterAReleaseHoldsOnlyTheNewRange) {
    int slot = openRw("f");
    int second = openRw("f");
    for (int round = 0; round < 3; ++round) {
        int64_t at = 1000 * (round + 1);
        ASSERT_EQ(lockFile(1, 0, slot, 10, 5, 0), 0);
        ASSERT_EQ(unlockFile(slot, 10, 5), 0);
        ASSERT_EQ(lockFile(1, 0, slot, at, 20, 0), 0);
        EXPECT_EQ(lockFile(1, 0, second, at + 19, 1, 0), -1);  // overlaps the new range
        EXPECT_EQ(getLmError(), 4205);
        EXPECT_FALSE(otherProcessCanLock(path("f"), at + 10, 1));
        EXPECT_TRUE(otherProcessCanLock(path("f"), 10, 5));
        EXPECT_EQ(unlockFile(slot, 10, 5), -1);
        EXPECT_EQ(unlockFile(slot, at, 5), -1);
        EXPECT_EQ(getLmError(), 4276);
        EXPECT_EQ(unlockFile(slot, at, 20), 0);
        EXPECT_TRUE(otherProcessCanLock(path("f"), at, 20));
    }
    ASSERT_EQ(lockFile(1, 0, slot, 0, 10, 0), 0);
    ASSERT_EQ(lockFile(1, 0, slot, 20, 10, 0), 0);  // the kept entry is in use: a new one
    ASSERT_EQ(closeFile(slot), 0);
    EXPECT_TRUE(otherProcessCanLock(path("f"), 0, 30));
}

TEST_F(FileOs, ReadOnlyHandlesExcludeOtherLockers) {
    makeFile("f", "");
    int slot = openFile(OFW_EXISTING, path("f").c_str(), 0);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(lockFile(1, 0, slot, 0, 10, 0), 0);
    EXPECT_FALSE(otherProcessCanLock(path("f"), 5, 1));
    EXPECT_TRUE(otherProcessCanLock(path("f"), 10, 1));
    ASSERT_EQ(unlockFile(slot, 0, 10), 0);

    LockHolder reader(path("f"), F_RDLCK, 0, 10);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(lockFile(1, 0, slot, 5, 10, 0), -1);
    EXPECT_EQ(getLmError(), 4320);
    reader.release();
    EXPECT_EQ(lockFile(1, 0, slot, 5, 10, 0), 0);
}

TEST_F(FileOs, LockRetriesOnlyInvalidHandleWithinARound) {
    int slot = openRw("f");
    faults.rules = {{OsCall::lock, 1, 2, EBADF, 0}};
    EXPECT_EQ(lockFile(1, 0, slot, 0, 1, 0), 0);
    EXPECT_EQ(pauses, (std::vector<int64_t>{1000, 10000}));
    EXPECT_EQ(getRetryStatistics(FILE_OP_LOCK)[1], 1u);
    pauses.clear();
    faults = {};
    faults.rules = {{OsCall::lock, 1, -1, EACCES, 0}};  // a conflict, not a handle fault
    EXPECT_EQ(lockFile(1, 0, slot, 5, 1, 0), -1);
    EXPECT_EQ(faults.calls[OsCall::lock], 1);
    EXPECT_TRUE(pauses.empty());
}

// --- renames, times and identity ---------------------------------------------------

// Waits (up to 5 s) until another process can lock the range: a kept lock
// that its keeper gives up.
bool freedSoon(const std::string& file, int64_t position, int64_t length) {
    for (int i = 0; i < 500; ++i) {
        if (otherProcessCanLock(file, position, length)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

constexpr int64_t KEPT_AT = 100, WAITER_AT = 102;

// A kept lock stays held in the system between its uses, and its next take
// through the slot finds it without a system call; every other lock of the
// process on the range, and the close of the slot, end it.
TEST_F(FileOs, KeptLockStaysHeldBetweenUses) {
    // Between two uses the lock must not lie unused past the keeper's limit,
    // however slow the machine is in between (the other process's probe).
    struct IdleLimit {
        int64_t former = setKeptIdleLimitForTest(int64_t(60) * 1000000);
        ~IdleLimit() { setKeptIdleLimitForTest(former); }
    } idleLimit;
    int slot = openRw("f");
    int second = openRw("f");
    bool continuous = true;
    ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    EXPECT_FALSE(continuous);
    EXPECT_EQ(lockFile(1, 0, second, KEPT_AT, 1, 0), -1);  // in use: held as any lock
    EXPECT_EQ(getLmError(), 4205);
    ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);
    EXPECT_FALSE(otherProcessCanLock(path("f"), KEPT_AT, 1));

    faults.calls.clear();
    ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    EXPECT_TRUE(continuous);
    EXPECT_EQ(faults.calls[OsCall::lock] + faults.calls[OsCall::unlock], 0);
    ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);

    // Another slot of the same file takes a range over it at once; the kept
    // lock is gone, so the next take is no longer continuous.
    ASSERT_EQ(lockFile(1, 0, second, KEPT_AT - 5, 10, 0), 0);
    EXPECT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), -1);
    ASSERT_EQ(unlockFile(second, KEPT_AT - 5, 10), 0);
    ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    EXPECT_FALSE(continuous);
    ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);

    // A plain unlock of a kept lock in use releases it for good.
    ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    ASSERT_EQ(unlockFile(slot, KEPT_AT, 1), 0);
    EXPECT_TRUE(otherProcessCanLock(path("f"), KEPT_AT, 1));
    ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    EXPECT_FALSE(continuous);
    ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);

    ASSERT_EQ(closeFile(slot), 0);
    EXPECT_TRUE(otherProcessCanLock(path("f"), KEPT_AT, 1));
}

// A kept lock goes to another runtime: at once when it lies unused and
// someone waits for it (read-locks its waiter byte), in any case a few
// milliseconds after its last use; the next take is not continuous.
TEST_F(FileOs, KeptLockIsGivenUpForAWaiterAndWhenUnused) {
    int slot = openRw("f");
    bool continuous = true;
    for (bool waiter : {false, true}) {
        SCOPED_TRACE(waiter ? "a waiter" : "unused");
        ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
        ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);
        std::unique_ptr<LockHolder> announced;
        if (waiter) {
            announced = std::make_unique<LockHolder>(path("f"), F_RDLCK, WAITER_AT, 1);
            ASSERT_TRUE(announced->held());
        }
        EXPECT_TRUE(freedSoon(path("f"), KEPT_AT, 1));
        ASSERT_EQ(lockFileKept(1, 0, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
        EXPECT_FALSE(continuous);
        ASSERT_EQ(unlockFileKept(slot, KEPT_AT, 1), 0);
    }
    // In use while a waiter appears: given up at its release, not kept (a
    // slot of its own, which has not given a lock up to a waiter before).
    int third = openRw("f");
    ASSERT_EQ(lockFileKept(1, 0, third, KEPT_AT + 10, 1, 0, WAITER_AT, &continuous), 0);
    {
        LockHolder announced(path("f"), F_RDLCK, WAITER_AT, 1);
        ASSERT_TRUE(announced.held());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // many keeper rounds
        ASSERT_EQ(unlockFileKept(third, KEPT_AT + 10, 1), 0);
        EXPECT_TRUE(otherProcessCanLock(path("f"), KEPT_AT + 10, 1));
    }
    ASSERT_EQ(closeFile(third), 0);
    ASSERT_EQ(closeFile(slot), 0);
}

// A refused take announces itself on the waiter byte while it waits (and
// only then), and a process that waits keeps nothing that others may want.
TEST_F(FileOs, WaitingReadLocksTheWaiterByteAndEndsKeptLocks) {
    makeFile("f", "");
    makeFile("g", "");
    int slot = openRw("f");
    int other = openRw("g");
    bool continuous = false;
    ASSERT_EQ(lockFileKept(1, 0, other, KEPT_AT, 1, 0, WAITER_AT, &continuous), 0);
    ASSERT_EQ(unlockFileKept(other, KEPT_AT, 1), 0);
    LockHolder holder(path("f"), F_WRLCK, KEPT_AT, 1);
    ASSERT_TRUE(holder.held());
    std::vector<bool> announced, keptElsewhere;
    setPauseHook([&](int64_t) {
        announced.push_back(!otherProcessCanLock(path("f"), WAITER_AT, 1));
        keptElsewhere.push_back(!otherProcessCanLock(path("g"), KEPT_AT, 1));
    });
    EXPECT_EQ(lockFileKept(1, 1, slot, KEPT_AT, 1, 0, WAITER_AT, &continuous), -1);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced, std::vector<bool>(announced.size(), true));
    EXPECT_EQ(keptElsewhere, std::vector<bool>(keptElsewhere.size(), false));
    EXPECT_TRUE(otherProcessCanLock(path("f"), WAITER_AT, 1));  // no longer waiting
    announced.clear();
    EXPECT_EQ(lockFileAnnounced(1, 1, slot, KEPT_AT, 1, 0, WAITER_AT), -1);
    EXPECT_EQ(announced, std::vector<bool>(announced.size(), true));
    EXPECT_FALSE(announced.empty());
    announced.clear();
    EXPECT_EQ(lockFile(1, 1, slot, KEPT_AT, 1, 0), -1);  // plain locks do not announce
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced, std::vector<bool>(announced.size(), false));
}

TEST_F(FileOs, Renames) {
    const struct {
        bool targetExists;
        int replace;
        int lmError;  // 0: renamed
    } cases[] = {{true, 0, 4150}, {false, 0, 0}, {true, 1, 0}, {false, 1, 0}, {true, 2, 4150}};
    for (const auto& c : cases) {
        fs::remove(path("target"));
        makeFile("source", "new");
        if (c.targetExists) makeFile("target", "old");
        int result = renameFile(path("target").c_str(), path("source").c_str(), c.replace);
        EXPECT_EQ(result, c.lmError ? -1 : 0);
        if (c.lmError) {
            EXPECT_EQ(getLmError(), c.lmError);
            EXPECT_EQ(contentOf("target"), "old");
            EXPECT_EQ(contentOf("source"), "new");
        } else {
            EXPECT_EQ(contentOf("target"), "new");
            EXPECT_FALSE(fs::exists(path("source")));
        }
    }
    EXPECT_EQ(renameFile(path("x").c_str(), path("missing").c_str(), 0), -1);
    EXPECT_EQ(getLmError(), 4152);
}

TEST_F(FileOs, SetFileTimeSetsTheLastWrite) {
    makeFile("f", "x");
    const int64_t lastWrite = FILETIME_UNIX_EPOCH + 1700000000LL * 10000000 + 1234567;
    ASSERT_EQ(setFileTime(path("f").c_str(), lastWrite), 0);
    struct stat st;
    ASSERT_EQ(::stat(path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    EXPECT_EQ(setFileTime(path("missing").c_str(), lastWrite), -1);
    EXPECT_EQ(getLmError(), 4152);
    faults.calls.clear();
    faults.rules = {{OsCall::setTime, 1, 1, EPERM, 0}};
    EXPECT_EQ(setFileTime(path("f").c_str(), lastWrite), -1);
    EXPECT_EQ(getLmError(), 4205);
}

TEST_F(FileOs, IdentityTellsFilesApart) {
    makeFile("a", "1");
    makeFile("b", "2");
    int a1 = openRw("a"), a2 = openFile(OFW_EXISTING, path("a").c_str(), 0), b = openRw("b");
    FileIdentity i1{}, i2{}, i3{};
    ASSERT_EQ(getFileIdentity(i1, a1), 0);
    ASSERT_EQ(getFileIdentity(i2, a2), 0);
    ASSERT_EQ(getFileIdentity(i3, b), 0);
    EXPECT_EQ(i1.volumeSerialNumber, i2.volumeSerialNumber);
    EXPECT_EQ(i1.fileIndexLow, i2.fileIndexLow);
    EXPECT_EQ(i1.fileIndexHigh, i2.fileIndexHigh);
    EXPECT_NE(uint64_t(i1.fileIndexHigh) << 32 | i1.fileIndexLow, uint64_t(i3.fileIndexHigh) << 32 | i3.fileIndexLow);
    struct stat st;
    ASSERT_EQ(::stat(path("a").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(i1.fileIndexHigh) << 32 | i1.fileIndexLow, uint64_t(st.st_ino));
}

// --- paths and volumes ---------------------------------------------------------------

TEST_F(FileOs, FullPaths) {
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    const struct {
        const char* name;
        std::string full;
    } cases[] = {
        {"a/./b/../c", here + "/a/c"}, {"/x//y/", "/x/y/"}, {"/..", "/"},     {"/a/b/../../..", "/"},
        {"/a/b/.", "/a/b"},            {".", cwd},          {"/", "/"},
    };
    char buffer[PATH_MAX];
    for (const auto& c : cases) {
        ASSERT_EQ(findFullPath(buffer, sizeof buffer, c.name), 0) << c.name;
        EXPECT_EQ(std::string(buffer), c.full) << c.name;
    }
    EXPECT_EQ(findFullPath(buffer, 5, "/abcd"), -1);
    EXPECT_EQ(getLmError(), 4129);
    EXPECT_EQ(findFullPath(buffer, 6, "/abcd"), 0);
    EXPECT_EQ(findFullPath(buffer, sizeof buffer, ""), -1);
    EXPECT_EQ(getLmError(), 4152);
}

TEST_F(FileOs, AppendBackslash) {
    const struct {
        const char* path;
        size_t size;
        const char* result;  // nullptr: 4129
    } cases[] = {{"C:\\dir", 100, "C:\\dir\\"}, {"C:\\dir\\", 100, "C:\\dir\\"}, {"", 100, "\\"},
                 {"abc", 5, "abc\\"},           {"abc", 4, nullptr},            {"ab\\", 4, "ab\\"},
                 {"", 1, nullptr}};
    for (const auto& c : cases) {
        char buffer[100] = "unchanged";
        int result = appendBackslash(c.path, buffer, c.size);
        if (c.result) {
            EXPECT_EQ(result, 0) << c.path;
            EXPECT_STREQ(buffer, c.result);
        } else {
            EXPECT_EQ(result, -1) << c.path;
            EXPECT_EQ(getLmError(), 4129);
        }
    }
}

TEST_F(FileOs, DiskFreeSpace) {
    double bytes = -1;
    ASSERT_EQ(getDiskFreeSpace(dir.c_str(), bytes), 0);
    EXPECT_GT(bytes, 0);
    double missing = -1;  // not there yet: the volume of its folder
    ASSERT_EQ(getDiskFreeSpace(path("not/yet/there").c_str(), missing), 0);
    EXPECT_GT(missing, 0);
    EXPECT_EQ(getDiskFreeSpace(std::string(512, 'a').c_str(), bytes), -1);
    EXPECT_EQ(getLmError(), 4129);
    faults.calls.clear();
    faults.rules = {{OsCall::diskSpace, 1, 1, EIO, 0}};
    EXPECT_EQ(getDiskFreeSpace(dir.c_str(), bytes), -1);
    EXPECT_EQ(getLmError(), 4320);
}

// --- directory listings -------------------------------------------------------------

TEST_F(FileOs, WildcardMatch) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"A?C.TXT", "abc.txt", true},  {"*", "anything", true},     {"*.*", "noext", true},
        {"*.*", "a.b", true},          {"abc.*", "abc", true},      {"abc*.", "abc", true},
        {"*.txt", "a.txt.bak", false}, {"*.txt", "a.TXT", true},    {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcd", false},    {"?", "", false},            {"??", "a", false},
        {"?", "ab", false},            {"abc", "ABC", true},        {"ab", "abc", false},
        {"*x", "xxxx", true},          {"a*", "b", false},          {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*.", "noext", true},         {"x.y", "x", false},         {"\xe9*", "\xe9t\xe9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matchFileName(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

std::vector<std::string> names(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> result;
    for (const DirectoryEntry& e : entries) result.push_back(e.name);
    return result;
}

TEST_F(FileOs, ListsMatchingEntriesSortedByName) {
    makeFile("abc.txt", "12345");
    makeFile("ABD.TXT", "");
    makeFile("noext", "");
    makeFile("other.dat", "");
    makeFile("a long file name.text", "");
    fs::create_directory(path("sub"));
    const std::string d = dir.string() + "/";
    const struct {
        std::string pattern;
        int kind;
        std::vector<std::string> names;
    } cases[] = {
        {"*.", 3, {"noext", "sub"}},
        {"A?C.TXT", 3, {"abc.txt"}},
        {"*.txt", 1, {"abc.txt", "ABD.TXT"}},
        {"*", 2, {".", "..", "sub"}},
        {"*", 1, {"a long file name.text", "abc.txt", "ABD.TXT", "noext", "other.dat"}},
        {"noext", 3, {"noext"}},
        {"sub", 2, {"sub"}},
    };
    for (const auto& c : cases) {
        std::vector<DirectoryEntry> entries;
        EXPECT_EQ(listDirectory((d + c.pattern).c_str(), c.kind, entries), 0) << c.pattern;
        EXPECT_EQ(names(entries), c.names) << c.pattern << " kind " << c.kind;
    }
    // Relative to the current folder.
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    std::vector<DirectoryEntry> here;
    int relative = listDirectory("*.dat", 1, here);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(relative, 0);
    EXPECT_EQ(names(here), std::vector<std::string>{"other.dat"});
}

TEST_F(FileOs, ListingFailures) {
    makeFile("a.txt", "");
    const std::string d = dir.string() + "/";
    const struct {
        std::string pattern;
        int kind;
        int lmError;
    } cases[] = {
        {"*.dat", 3, 4152},          {"missing", 3, 4152},      {"a.txt", 2, 4152},
        {"nofolder/*", 3, 4152},     {"a.txt/*", 3, 4203},      {"", 3, 4152},
        {std::string(600, 'x'), 3, 4129},
    };
    for (const auto& c : cases) {
        std::vector<DirectoryEntry> entries(1);
        EXPECT_EQ(listDirectory((d + c.pattern).c_str(), c.kind, entries), -1) << c.pattern;
        EXPECT_EQ(getLmError(), c.lmError) << c.pattern;
        EXPECT_TRUE(entries.empty());
    }
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(listDirectory((std::string(510, '/') + "*").c_str(), 2, entries), 0);  // 511 characters still list
    EXPECT_EQ(listDirectory(nullptr, 3, entries), -1);
}

TEST_F(FileOs, DirectoryEntryFields) {
    makeFile("DATA.DAT", std::string(1234, 'x'));
    makeFile("longer-name.text", "");
    ::chmod(path("longer-name.text").c_str(), 0444);
    fs::create_directory(path("sub"));
    const int64_t lastWrite = FILETIME_UNIX_EPOCH + 1700000000LL * 10000000;
    ASSERT_EQ(setFileTime(path("DATA.DAT").c_str(), lastWrite), 0);
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(listDirectory((dir.string() + "/*").c_str(), 3, entries), 0);
    ASSERT_EQ(names(entries), (std::vector<std::string>{".", "..", "DATA.DAT", "longer-name.text", "sub"}));

    const DirectoryEntry& data = entries[2];
    EXPECT_EQ(data.size(), 1234u);
    EXPECT_STREQ(data.shortName, "DATA.DAT");
    EXPECT_EQ(data.readOnly, 0);
    EXPECT_EQ(data.flags, DIRENTRY_ARCHIVE);
    time_t seconds = 1700000000;
    struct tm local;
    ASSERT_TRUE(localtime_r(&seconds, &local));
    EXPECT_EQ(data.year, local.tm_year + 1900);
    EXPECT_EQ(data.month, local.tm_mon + 1);
    EXPECT_EQ(data.day, local.tm_mday);
    EXPECT_EQ(data.hour, local.tm_hour);
    EXPECT_EQ(data.minute, local.tm_min);

    EXPECT_STREQ(entries[3].shortName, "");
    EXPECT_EQ(entries[3].readOnly, DIRENTRY_READONLY);
    EXPECT_EQ(entries[4].flags, DIRENTRY_DIRECTORY);
    EXPECT_EQ(entries[4].size(), 0u);
    EXPECT_STREQ(entries[4].shortName, "sub");
    EXPECT_EQ(offsetof(DirectoryEntry, sizeLow), 528u);
}

// --- serial ports ---------------------------------------------------------------------

TEST_F(FileOs, SerialPortSettings) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::string port = ::ptsname(master);
    int slot = openFile(OFW_EXISTING, port.c_str(), 1);
    ASSERT_GT(slot, 0);
    const struct {
        int baud;
        char parity;
        int dataBits, stopBits;
        speed_t speed;
        tcflag_t flags;  // of PARODD and CSTOPB (a pseudo-terminal keeps no parity or size)
    } cases[] = {{9600, 'E', 7, 2, B9600, CSTOPB}, {19200, 'O', 8, 1, B19200, PARODD}, {115200, 'N', 5, 3, B115200, CSTOPB}};
    for (const auto& c : cases) {
        ASSERT_EQ(setupComPort(slot, 1024, c.baud, c.parity, c.dataBits, c.stopBits), 0) << c.baud;
        int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios t;
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), c.flags) << c.baud;
        EXPECT_TRUE(t.c_iflag & INPCK);
        EXPECT_FALSE(t.c_lflag & ICANON);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 1);
    }
    // A read returns what arrived once no more comes.
    ASSERT_EQ(::write(master, "hi", 2), 2);
    char buffer[10] = {};
    EXPECT_EQ(readFile(10, slot, buffer), 2);
    EXPECT_STREQ(buffer, "hi");

    EXPECT_EQ(setupComPort(slot, 1024, 12345, 'N', 8, 1), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(setupComPort(slot, 0, 9600, 'N', 8, 1), -1);
    EXPECT_EQ(getLmError(), 4513);
    EXPECT_EQ(closeFile(slot), 0);
    ::close(master);
    int file = openRw("plain");
    EXPECT_EQ(setupComPort(file, 1024, 9600, 'N', 8, 1), -1);
    EXPECT_EQ(getLmError(), 4320);  // not a terminal
}

}  // namespace
