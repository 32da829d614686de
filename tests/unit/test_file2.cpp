// Data-file headers in both byte orders, key entries with their key-part
// flags, key comparison and the record-lock list of a channel.
#include "file.h"

#include "btree.h"

#include <cstddef>

#include "common.h"
#include "dates.h"
#include "field.h"
#include "file_os.h"
#include "numtext.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "startup.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A scratch file reached through an operating-system slot.
class ScratchFile {
  public:
    ScratchFile() {
        char pattern[] = "/tmp/lmfile2XXXXXX";
        int fd = ::mkstemp(pattern);
        EXPECT_GE(fd, 0);
        ::close(fd);
        path = pattern;
        slot = openFile(OFW_EXISTING, path.c_str(), 2);
        EXPECT_GT(slot, 0);
    }
    ~ScratchFile() {
        if (slot > 0) closeFile(slot);
        ::unlink(path.c_str());
    }
    void put(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(truncateFile(slot), 0);
        if (!bytes.empty()) {
            ASSERT_EQ(writeFile(slot, bytes.data(), static_cast<int>(bytes.size())), int(bytes.size()));
        }
        ASSERT_EQ(rewindFile(slot), 0);
    }
    std::vector<uint8_t> bytes() {
        int64_t size = getFileSize(slot);
        std::vector<uint8_t> b(static_cast<size_t>(size));
        rewindFile(slot);
        if (size) {
            EXPECT_EQ(readFile(static_cast<int>(size), slot, b.data()), size);
        }
        return b;
    }
    std::string path;
    int slot = -1;
};

// A 15-byte header: record count 3, version 7 and record length 20 in the
// given order; bytes 11 and 12 as given.
std::vector<uint8_t> header(bool big, uint8_t length11, uint8_t length12, uint8_t kind = 4, uint8_t parts = 0,
                            uint8_t flags = 0) {
    std::vector<uint8_t> h(15, 0);
    h[big ? 3 : 0] = 3;
    h[big ? 7 : 4] = 7;
    h[big ? 10 : 9] = 20;
    h[8] = kind;
    h[11] = length11;
    h[12] = length12;
    h[13] = parts;
    h[14] = flags;
    return h;
}

std::vector<uint8_t> shortHeader() {
    std::vector<uint8_t> h = header(true, 0x00, 0x0F);
    h.pop_back();
    return h;
}

TEST(DataFileHeader, ByteOrderProbeAndValidation) {
    struct Case {
        std::vector<uint8_t> bytes;
        int result, byteOrder, headerLength;
    };
    const Case cases[] = {
        {header(true, 0x00, 0x0F), 0, 1, 15},
        {header(false, 0x0F, 0x00), 0, 2, 15},
        {header(true, 0x01, 0x00), 0, 1, 256},
        {header(false, 0x00, 0x01), 0, 2, 256},  // 1 big-endian, so the native test decides
        {header(true, 0x00, 0x0E), 4122, 0, 0},  // 14 and 3584: no header length in either order
        {header(true, 0x02, 0x01), 4122, 0, 0},  // 513 and 258
        {header(true, 0x00, 0x0F, 1), 4122, 0, 0},  // a RESERVE placeholder's kind
        {header(true, 0x00, 0x0F, 7), 0, 1, 15},    // B-tree key file
        {header(true, 0x00, 0x0F, 4, 2, 0x02), 632, 0, 0},  // old collate design with key parts
        {header(true, 0x00, 0x0F, 4, 0, 0x02), 0, 1, 15},   // without key parts it is no error
        {header(true, 0x00, 0x0F, 4, 7), 4122, 0, 0},       // more than six key parts
        {header(true, 0x00, 0x0F, 4, 0, 0x00), 0, 1, 15},
        {shortHeader(), 4122, 0, 0},
    };
    ScratchFile file;
    for (const Case& c : cases) {
        file.put(c.bytes);
        DataFile f;
        EXPECT_EQ(readDataFileHeader(&f, file.slot), c.result) << int(c.bytes.size()) << " " << int(c.bytes[11]);
        if (c.result) continue;
        EXPECT_EQ(f.byteOrder, c.byteOrder);
        EXPECT_EQ(f.headerLength, c.headerLength);
        EXPECT_EQ(f.recordCount, 3);
        EXPECT_EQ(f.version, 7);
        EXPECT_EQ(f.recordLength, 20);
    }
}

TEST(DataFileHeader, FlagBitsSetTheFileValues) {
    ScratchFile file;
    file.put(header(true, 0x00, 0x0F, 4, 1, 0x34));
    DataFile f;
    ASSERT_EQ(readDataFileHeader(&f, file.slot), 0);
    EXPECT_EQ(f.alternateCollation, 4);
    EXPECT_EQ(f.keyFlagsPresent, 0x10);
    EXPECT_EQ(f.recover, 4);
    file.put(header(true, 0x00, 0x0F, 4, 1, 0x00));
    DataFile plain;
    ASSERT_EQ(readDataFileHeader(&plain, file.slot), 0);
    EXPECT_EQ(plain.alternateCollation, 0);
    EXPECT_EQ(plain.keyFlagsPresent, 0);
    EXPECT_EQ(plain.recover, 0);
}

// Two key parts, recovery on: the chain head sits at 23, big-endian, in
// both byte orders; the header is padded with zeros to its length.
TEST(DataFileHeader, FullHeaderInBothByteOrders) {
    for (int order : {1, 2}) {
        ScratchFile file;
        KeyPart parts[3] = {{0x0102, 5, 1}, {9, 3, 0}, {KEY_PART_END, 0, 0}};
        DataFile f;
        f.byteOrder = order;
        f.recordCount = 0x01020304;
        f.version = 2;
        f.kind = 4;
        f.recordLength = 300;
        f.headerLength = 40;
        f.keyPartCount = 2;
        f.keyParts = parts;
        f.recover = 4;
        f.keyFlagsPresent = 16;
        f.chainHead = 0x0A0B0C0D;
        ASSERT_EQ(writeFullHeader(file.slot, &f), 0);
        EXPECT_EQ(f.position, 40);
        std::vector<uint8_t> b = file.bytes();
        ASSERT_EQ(b.size(), 40u);
        bool big = order == 1;
        std::vector<uint8_t> count = big ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>{4, 3, 2, 1};
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), count);
        EXPECT_EQ(b[8], 4);
        EXPECT_EQ(b[big ? 9 : 10], 0x01);  // 300 = 0x012C
        EXPECT_EQ(b[big ? 10 : 9], 0x2C);
        EXPECT_EQ(b[big ? 11 : 12], 0);
        EXPECT_EQ(b[big ? 12 : 11], 40);
        EXPECT_EQ(b[13], 2);
        EXPECT_EQ(b[14], 0x30);
        EXPECT_EQ(b[big ? 15 : 16], 0x01);
        EXPECT_EQ(b[big ? 16 : 15], 0x02);
        EXPECT_EQ(b[17], 5);
        EXPECT_EQ(b[18], 1);
        EXPECT_EQ(b[21], 3);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 23, b.begin() + 27), (std::vector<uint8_t>{10, 11, 12, 13}));
        for (size_t i = 27; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;

        // The short writer replaces the first 15 bytes only; reading back
        // finds the same values and order.
        f.recordCount = 9;
        ASSERT_EQ(writeDataFileHeader(file.slot, &f), 0);
        EXPECT_EQ(f.position, 15);
        ASSERT_EQ(rewindFile(file.slot), 0);
        DataFile back;
        ASSERT_EQ(readDataFileHeader(&back, file.slot), 0);
        EXPECT_EQ(back.byteOrder, order);
        EXPECT_EQ(back.recordCount, 9);
        EXPECT_EQ(back.recordLength, 300);
        EXPECT_EQ(back.headerLength, 40);
        EXPECT_EQ(file.bytes().size(), 40u);
        KeyPart read[2];
        packKeyParts(2, read, file.bytes().data() + 15, KEYPARTS_READ, order);
        EXPECT_EQ(read[0].position, 0x0102);
        EXPECT_EQ(read[1].length, 3);
    }
}

// A full header longer than one block is written as whole blocks of zeros
// after the first.
TEST(DataFileHeader, HeaderLongerThanOneBlock) {
    ScratchFile file;
    DataFile f;
    f.byteOrder = 2;
    f.kind = 4;
    f.recordLength = 10;
    f.headerLength = 256;
    ASSERT_EQ(writeFullHeader(file.slot, &f), 0);
    EXPECT_EQ(file.bytes().size(), 256u);
    f.headerLength = 15;
    ASSERT_EQ(writeFullHeader(file.slot, &f), 0);  // the 15 bytes again over the old ones
    EXPECT_EQ(file.bytes()[12], 0);
    EXPECT_EQ(file.bytes()[11], 15);
}

// ---------------------------------------------------------------------------
// Key entries

class KeyEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        initAlternateCollation();
        savedBase = g_dateSettings.baseYear;
        savedOptions = g_optionSettings.values[27];
        file.byteOrder = 1;
    }
    void TearDown() override {
        g_dateSettings.baseYear = savedBase;
        g_optionSettings.values[27] = savedOptions;
    }
    // One key part over the whole record.
    std::string key(const std::string& record, uint8_t flags, int* error = nullptr) {
        parts[0] = {1, static_cast<uint8_t>(record.size()), flags};
        parts[1] = {KEY_PART_END, 0, 0};
        file.keyParts = parts;
        file.keyPartCount = 1;
        uint8_t out[MAX_KEY_WIDTH + 4];
        int n = buildIndexEntry(reinterpret_cast<const uint8_t*>(record.data()), &file, 1, out);
        if (error) *error = n < 0 ? -n : 0;
        return n < 4 ? std::string() : std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n - 4));
    }
    DataFile file;
    KeyPart parts[2];
    int savedBase = 1900;
    int32_t savedOptions = 0;
};

TEST_F(KeyEntries, CharacterFlags) {
    g_dateSettings.baseYear = 1950;
    struct Case {
        const char* record;
        uint8_t flags;
        const char* key;
    };
    const Case cases[] = {
        {"ab-z9", 0, "ab-z9"},
        {"ab-z9", KEYFLAG_UPPER, "AB-Z9"},
        {"991231", KEYFLAG_Y2K, "491231"},
        {"051231", KEYFLAG_Y2K, "551231"},
        {"501231", KEYFLAG_Y2K, "001231"},
        {" 51231", KEYFLAG_Y2K, "551231"},    // leading blanks of a number are zeros
        {"  1231", KEYFLAG_Y2K, "  1231"},    // two leading blanks: no year
        {"000000", KEYFLAG_Y2K, "000000"},
        {"00/00/00", KEYFLAG_Y2K, "00/00/00"},
        {"99/12/31", KEYFLAG_Y2K, "49/12/31"},
        {"991231", KEYFLAG_Y2K | KEYFLAG_UPPER, "991231"},  // upper case wins
    };
    for (const Case& c : cases) EXPECT_EQ(key(c.record, c.flags), c.key) << c.record << " " << int(c.flags);
    g_dateSettings.baseYear = 1900;
    EXPECT_EQ(key("991231", KEYFLAG_Y2K), "991231");
}

TEST_F(KeyEntries, InvalidYearDataIsRefusedUnlessOption27) {
    int error = 0;
    file.alternateCollation = 4;
    key("9A1231", KEYFLAG_Y2K, &error);
    EXPECT_EQ(error, 4120);
    g_optionSettings.values[27] = 1;
    // The whole key stays as it is: no year and no collating change.
    EXPECT_EQ(key("9A1231", KEYFLAG_Y2K, &error), "9A1231");
    EXPECT_EQ(error, 0);
}

TEST_F(KeyEntries, NumericYearFields) {
    g_dateSettings.baseYear = 1950;
    struct Case {
        int kind;
        uint8_t flag;
        int length;
        double value, expected;
    };
    const Case cases[] = {
        {FORM_B, KEYFLAG_BINARY, 4, 991231, 491231},
        {FORM_B, KEYFLAG_BINARY, 3, 51231, 551231},
        {FORM_B, KEYFLAG_BINARY, 2, 9912, 4912},
        {FORM_B, KEYFLAG_BINARY, 4, 0, 0},              // zero stays
        {FORM_B, KEYFLAG_BINARY, 4, 19991231, 19991231},  // a year above 100 stays
        {FORM_PD, KEYFLAG_PACKED, 4, 991231, 491231},
        {FORM_PD, KEYFLAG_PACKED, 3, 9912, 4912},
    };
    for (const Case& c : cases) {
        char field[8] = {};
        ASSERT_GT(formatNumber(c.kind, field, 0, c.length, nullptr, 1, c.value), 0) << c.value;
        std::string k = key(std::string(field, static_cast<size_t>(c.length)), KEYFLAG_Y2K | c.flag);
        ASSERT_EQ(k.size(), size_t(c.length));
        double result = -1;
        ASSERT_GT(parseNumber(c.kind, k.data(), &result, 0, c.length, nullptr, 1), 0);
        EXPECT_EQ(result, c.expected) << c.kind << " " << c.value;
    }
    // Fields whose numbers a year cannot be taken from exactly (a packed
    // field of 31 digits, the largest 8-byte binary number) stay as they are.
    std::string packed(16, '\x99');
    packed.back() = '\x9C';
    EXPECT_EQ(key(packed, KEYFLAG_Y2K | KEYFLAG_PACKED), packed);
    std::string small(16, '\0');
    small.back() = '\x1C';
    EXPECT_EQ(key(small, KEYFLAG_Y2K | KEYFLAG_PACKED), small);
    std::string binary("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    EXPECT_EQ(key(binary, KEYFLAG_Y2K | KEYFLAG_BINARY), binary);
}

TEST_F(KeyEntries, AlternateCollationSkipsBinaryAndPackedParts) {
    file.alternateCollation = 4;
    EXPECT_EQ(key("a5", 0), "a\xB5");
    EXPECT_EQ(key("\xB5" "5", 0), "5\xB5");
    EXPECT_EQ(key("a5", KEYFLAG_BINARY), "a5");
    EXPECT_EQ(key("a5", KEYFLAG_PACKED), "a5");
    EXPECT_EQ(key("a5", KEYFLAG_UPPER), "A\xB5");
}

// Whether a key is transformed depends on every part and on the file's
// collation, not only on the first part: a flag on a later part, or a
// collation with plain parts, still changes the entry.
TEST_F(KeyEntries, ATransformOnAnyPartOrTheCollationReachesTheEntry) {
    const uint8_t record[] = "abcdf5gh";
    struct Case {
        const char* what;
        uint8_t firstFlags, secondFlags;
        const char* key;
    };
    const Case cases[] = {
        {"plain parts", 0, 0, "abf5"},
        {"the second part upper", 0, KEYFLAG_UPPER, "abF5"},
        {"the first part upper", KEYFLAG_UPPER, 0, "ABf5"},
    };
    for (const Case& c : cases) {
        KeyPart two[3] = {{1, 2, c.firstFlags}, {5, 2, c.secondFlags}, {KEY_PART_END, 0, 0}};
        file.keyParts = two;
        file.keyPartCount = 2;
        uint8_t out[16];
        ASSERT_EQ(buildIndexEntry(record, &file, 7, out), 8) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), c.key) << c.what;
    }
    // The file's collation alone: the entry is the key through the table.
    KeyPart plain[3] = {{1, 2, 0}, {5, 2, 0}, {KEY_PART_END, 0, 0}};
    file.keyParts = plain;
    file.keyPartCount = 2;
    file.alternateCollation = 4;
    uint8_t out[16];
    ASSERT_EQ(buildIndexEntry(record, &file, 7, out), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abf\xB5");
}

TEST_F(KeyEntries, PartsInOrderAndRecordNumberInTheKeyFilesOrder) {
    const uint8_t record[] = "0123456789";
    KeyPart two[3] = {{8, 2, 0}, {2, 3, 0}, {KEY_PART_END, 0, 0}};
    file.keyParts = two;
    file.keyPartCount = 2;
    uint8_t out[16];
    EXPECT_EQ(buildKeyFromRecord(record, &file, out), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "78123");
    file.byteOrder = 1;
    ASSERT_EQ(buildIndexEntry(record, &file, 0x01020304, out), 9);
    EXPECT_EQ(std::vector<uint8_t>(out + 5, out + 9), (std::vector<uint8_t>{1, 2, 3, 4}));
    file.byteOrder = 2;
    ASSERT_EQ(buildIndexEntry(record, &file, 0x01020304, out), 9);
    EXPECT_EQ(std::vector<uint8_t>(out + 5, out + 9), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_TRUE(keyPartsFitRecord(&file, 9));
    EXPECT_FALSE(keyPartsFitRecord(&file, 8));
}

TEST(CompareKeys, BytesUnsignedThenRecordNumber) {
    auto entry = [](const char* key, uint32_t record) {
        std::vector<uint8_t> e(key, key + 3);
        e.resize(7);
        std::memcpy(e.data() + 3, &record, 4);
        return e;
    };
    struct Case {
        std::vector<uint8_t> a, b;
        bool withRecord;
        int result;
    };
    const Case cases[] = {
        {entry("abc", 1), entry("abd", 0), true, -1},
        {entry("ab\x80", 1), entry("ab\x7F", 1), false, 1},  // unsigned bytes
        {entry("abc", 9), entry("abc", 2), false, 0},
        {entry("abc", 9), entry("abc", 2), true, 1},
        {entry("abc", 2), entry("abc", 0x100), true, -1},
        {entry("abc", 5), entry("abc", 5), true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(compareKeys(c.a.data(), c.b.data(), 3, c.withRecord), c.result);
}

// ---------------------------------------------------------------------------
// Record locks

class RecordLocks : public ::testing::Test {
  protected:
    void SetUp() override {
        g_largeFileMode = 2;
        saved14 = g_optionSettings.values[14];
        file.handle = scratch.slot;
        for (UFCB* u : {&a, &b}) {
            u->dataFile = &file;
            u->lockingOn = 1;
            u->wait = 1;
        }
        console.next = &a;
        a.next = &b;
        chain.console = &console;
        savedChain = g_firstScreenChain;
        g_firstScreenChain = &chain;
    }
    void TearDown() override {
        unlockAllRecords(&a);
        unlockAllRecords(&b);
        std::free(a.uflocked);
        std::free(b.uflocked);
        g_firstScreenChain = savedChain;
        g_optionSettings.values[14] = saved14;
        setPauseHook(nullptr);
    }
    // Whether another process could lock the record.
    bool lockedForOthers(int64_t record) {
        int fd = ::open(scratch.path.c_str(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = recordLockPosition(record);
        probe.l_len = 1;
        bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }
    ScratchFile scratch;
    DataFile file;
    UFCB console, a, b;
    ScreenChain chain;
    ScreenChain* savedChain = nullptr;
    int32_t saved14 = 0;
};

TEST_F(RecordLocks, ListGrowsByFourAndReleases) {
    for (int64_t r : {1, 2, 3, 4, 2}) ASSERT_EQ(lockRecord(&a, r, LOCK_CALLER_READ), 0);
    EXPECT_EQ(a.lockCount, 4);  // the second lock of record 2 took no entry
    EXPECT_EQ(heldRecordLocks(&a), 4);
    ASSERT_EQ(lockRecord(&a, 5, LOCK_CALLER_READ), 0);
    EXPECT_EQ(a.lockCount, 8);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(a.uflocked[i], -1);
    EXPECT_TRUE(lockedForOthers(5));
    unlockRecord(3, &a);
    EXPECT_FALSE(channelHoldsRecord(&a, 3));
    EXPECT_FALSE(lockedForOthers(3));
    EXPECT_EQ(heldRecordLocks(&a), 4);
    unlockAllRecords(&a);
    EXPECT_EQ(heldRecordLocks(&a), 0);
    EXPECT_FALSE(lockedForOthers(1));
    EXPECT_FALSE(lockedForOthers(5));
}

TEST_F(RecordLocks, LockingOffTakesNothing) {
    a.lockingOn = 0;
    EXPECT_EQ(lockRecord(&a, 1, LOCK_CALLER_APPEND), 0);
    EXPECT_EQ(heldRecordLocks(&a), 0);
    EXPECT_FALSE(lockedForOthers(1));
}

TEST_F(RecordLocks, SecondChannelOfTheRuntime) {
    std::vector<int64_t> pauses;
    setPauseHook([&](int64_t us) { pauses.push_back(us); });
    ASSERT_EQ(lockRecord(&a, 7, LOCK_CALLER_READ), 0);
    EXPECT_EQ(lockRecord(&b, 7, LOCK_CALLER_READ), 61);
    EXPECT_TRUE(pauses.empty());  // refused at once, without waiting
    EXPECT_EQ(lockRecord(&b, 8, LOCK_CALLER_READ), 0);
    g_optionSettings.values[14] = 1;
    EXPECT_EQ(lockRecord(&b, 7, LOCK_CALLER_READ), 0);
    EXPECT_TRUE(channelHoldsRecord(&b, 7));
}

// A record held by another process is waited for WAIT seconds, tried again
// after pauses growing from 1 ms to 50 ms, then 61.
TEST_F(RecordLocks, RecordHeldByAnotherProcess) {
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open(scratch.path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = recordLockPosition(3);
        lock.l_len = 1;
        char c = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::vector<int64_t> pauses;
    setPauseHook([&](int64_t us) { pauses.push_back(us); });
    a.wait = 2;
    EXPECT_EQ(lockRecord(&a, 3, LOCK_CALLER_READ), 61);
    ASSERT_GE(pauses.size(), 7u);
    EXPECT_EQ(std::vector<int64_t>(pauses.begin(), pauses.begin() + 7),
              (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 50000}));
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), int64_t{0}), 2000000);
    EXPECT_LE(*std::max_element(pauses.begin(), pauses.end()), 50000);
    EXPECT_EQ(heldRecordLocks(&a), 0);
    (void)!::write(done[1], "x", 1);
    int status;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(lockRecord(&a, 3, LOCK_CALLER_READ), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(ChannelLastKey, IsamClearsAfterTheSizeWordBtreeDropsThePosition) {
    DataFile isam, tree;
    isam.kind = FILETYPE_INTERNAL;
    isam.keyWidth = 4;
    tree.kind = FILETYPE_KEY;
    UFCB u;
    uint8_t last[20];
    std::memset(last, 0x55, sizeof last);
    int32_t size = 20;
    std::memcpy(last, &size, 4);
    u.keyFile = &isam;
    u.uflastkey = last;
    resetChannelLastKey(&u);
    int32_t kept;
    std::memcpy(&kept, last, 4);
    EXPECT_EQ(kept, 20);
    for (int i = 4; i < 20; ++i) EXPECT_EQ(last[i], 0) << i;
    uint8_t work[124] = {};
    u.keyFile = &tree;
    u.ufkw = work;
    resetChannelLastKey(&u);
    int32_t level;
    std::memcpy(&level, work + offsetof(BtreeCursor, bp_level), 4);
    EXPECT_EQ(level, -1);
    u.uflastkey = nullptr;
    u.ufkw = nullptr;
}

}  // namespace
