// The external merge sort (in memory, runs in a work file, merge passes) and
// the INDEX command line and control blocks.
#include "idxsort.h"

#include "common.h"
#include "file.h"
#include "qdfile.h"
#include "settings.h"
#include "sort.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// Records of keyLength random key bytes (from a small alphabet, so that
// equal keys are common) followed by the record number.
std::vector<uint8_t> randomRecords(int count, int keyLength, uint32_t seed, int alphabet = 3) {
    std::mt19937 random(seed);
    const int r = keyLength + 4;
    std::vector<uint8_t> records(size_t(count) * r);
    for (int i = 0; i < count; ++i) {
        uint8_t* record = &records[size_t(i) * r];
        for (int j = 0; j < keyLength; ++j) record[j] = uint8_t(250 + random() % alphabet);
        putRecordNumber(record + keyLength, uint32_t(random() % 100000));
    }
    return records;
}

// The records sorted by std::stable_sort under compareSortKeys.
std::vector<uint8_t> referenceSort(const std::vector<uint8_t>& records, int recordSize) {
    size_t n = records.size() / recordSize;
    std::vector<std::vector<uint8_t>> rows(n);
    for (size_t i = 0; i < n; ++i)
        rows[i].assign(records.begin() + i * recordSize, records.begin() + (i + 1) * recordSize);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return compareSortKeys(a.data(), b.data()) < 0;
    });
    std::vector<uint8_t> out;
    for (auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

TEST(CompareSortKeys, KeyBytesUnsignedThenRecordNumber) {
    struct Case {
        const char* a;
        uint32_t ra;
        const char* b;
        uint32_t rb;
        int expected;
    } cases[] = {
        {"AB", 1, "AC", 0, -1},
        {"AC", 0, "AB", 9, 1},
        {"\x80" "A", 1, "\x7F" "A", 1, 1},  // bytes compare unsigned
        {"AB", 2, "AB", 1, 1},
        {"AB", 1, "AB", 1, 0},
        {"AB", 0x100, "AB", 0xFF, 1},       // the record number is one 32-bit value
        {"AB", 0x80000000u, "AB", 1, 1},    // unsigned
    };
    setSortKeyLength(2);
    for (const Case& c : cases) {
        uint8_t a[6], b[6];
        std::memcpy(a, c.a, 2);
        std::memcpy(b, c.b, 2);
        putRecordNumber(a + 2, c.ra);
        putRecordNumber(b + 2, c.rb);
        EXPECT_EQ(compareSortKeys(a, b), c.expected) << c.a << " " << c.ra << " " << c.b << " " << c.rb;
    }
}

TEST(MergeSortRecords, MatchesStableSortForEveryCount) {
    // A comparison of the key bytes only shows stability: equal keys must keep
    // their input order (their record numbers are not ordered).
    setSortKeyLength(3);
    SortComparison keyOnly = [](const uint8_t* a, const uint8_t* b) {
        int c = std::memcmp(a, b, 3);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    for (int count : {0, 1, 2, 3, 7, 8, 9, 100, 1000, 1025}) {
        std::vector<uint8_t> records = randomRecords(count, 3, uint32_t(count) + 7);
        std::vector<std::vector<uint8_t>> rows;
        for (int i = 0; i < count; ++i) rows.emplace_back(records.begin() + i * 7, records.begin() + (i + 1) * 7);
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const auto& a, const auto& b) { return keyOnly(a.data(), b.data()) < 0; });
        std::vector<uint8_t> target(records.size() + 1);
        mergeSortRecords(keyOnly, records.data(), target.data(), count, 7);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(0, std::memcmp(&records[size_t(i) * 7], rows[size_t(i)].data(), 7)) << count << " at " << i;
    }
}

TEST(PlanMergeBuffers, SmallAndLargeMemories) {
    struct Case {
        int64_t memory;
        int64_t output;
        int mergers;
        int64_t mergerBytes;
    } cases[] = {
        {1000, 200, 4, 200},
        {2097151, 419430, 4, 419430},
        {2097152, 524288, 3, 524288},              // 4 units: d = 1, 3 mergers
        {8 * 1048576, 524288, 15, 524288},         // 16 units: d = 1
        {64 * 1048576, 12 * 524288, 100, (64 * 1048576 - 12 * 524288) / 100},  // 128 units, d = 12
    };
    for (const Case& c : cases) {
        MergePlan plan = planMergeBuffers(c.memory, 16);
        EXPECT_EQ(plan.outputBytes, c.output) << c.memory;
        EXPECT_EQ(plan.mergers, c.mergers) << c.memory;
        EXPECT_EQ(plan.mergerBytes, c.mergerBytes) << c.memory;
        EXPECT_EQ(plan.mergerCapacity, c.mergerBytes / 16) << c.memory;
    }
}

class SortRunStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { drive.setUp(); }
    void TearDown() override { drive.tearDown(); }

    // Sorts the records through a store of memorySize bytes; the output in
    // *out and the store's spill state in *spilled.
    int sortThrough(const std::vector<uint8_t>& records, int recordSize, int64_t memorySize,
                    std::vector<uint8_t>* out, bool* spilled, int failAfter = -1) {
        std::vector<uint8_t> memory(static_cast<size_t>(memorySize));
        SortRunStore store(memory.data(), memorySize, recordSize, "C:\\INDEX011.WRK");
        size_t n = records.size() / recordSize;
        for (size_t i = 0; i < n; ++i) {
            int error = 0;
            uint8_t* slot = store.nextSlot(&error);
            if (!slot) return error;
            std::memcpy(slot, &records[i * recordSize], size_t(recordSize));
        }
        int delivered = 0;
        int e = store.finish([&](const uint8_t* record) {
            if (delivered++ == failAfter) return 4239;
            out->insert(out->end(), record, record + recordSize);
            return 0;
        });
        *spilled = store.spilled();
        store.close();
        EXPECT_FALSE(std::filesystem::exists(drive.root + "/INDEX011.WRK"));
        return e;
    }

    TempDrive drive;
};

TEST_F(SortRunStoreTest, SortedOutputEqualsStableSortInMemoryAndSpilled) {
    struct Case {
        int count;
        int keyLength;
        int64_t memory;
        bool spills;
    } cases[] = {
        {50, 6, 10 * 1024, false},    // fits in half the memory: no work file
        {0, 6, 10 * 1024, false},
        {1000, 6, 400, true},         // runs of 20 records, four mergers of 8: several passes
        {5000, 12, 16 * 25, true},    // 25 records of memory: runs of 12, mergers of 5
        {100000, 16, 2097152, true},  // the large plan: three mergers of 512 KB
    };
    for (const Case& c : cases) {
        int r = c.keyLength + 4;
        std::vector<uint8_t> records = randomRecords(c.count, c.keyLength, uint32_t(c.count));
        std::vector<uint8_t> out;
        bool spilled = false;
        setSortKeyLength(c.keyLength);
        ASSERT_EQ(sortThrough(records, r, c.memory, &out, &spilled), 0) << c.count;
        EXPECT_EQ(out, referenceSort(records, r)) << c.count;
        if (c.count * r > c.memory / 2) EXPECT_TRUE(spilled) << c.count;
        else EXPECT_FALSE(spilled) << c.count;
    }
}

TEST_F(SortRunStoreTest, ConsumerErrorEndsTheMergeWithIt) {
    std::vector<uint8_t> records = randomRecords(500, 4, 3);
    setSortKeyLength(4);
    for (int64_t memory : {int64_t(8 * 100), int64_t(64 * 1024)}) {
        std::vector<uint8_t> out;
        bool spilled = false;
        EXPECT_EQ(sortThrough(records, 8, memory, &out, &spilled, 123), 4239) << memory;
        EXPECT_EQ(out.size(), size_t(123 * 8));
    }
}

TEST_F(SortRunStoreTest, WorkFileThatCannotBeCreatedGivesItsError) {
    std::vector<uint8_t> memory(400);
    SortRunStore store(memory.data(), 400, 8, "C:\\NODIR\\INDEX011.WRK");
    int error = 0;
    for (int i = 0; i < 60 && error == 0; ++i) store.nextSlot(&error);
    EXPECT_NE(error, 0);
}

TEST(MergeRuns, DamagedRunCountsAreRefused) {
    TempDrive drive;
    drive.setUp();
    int handle = qdOpenFile("C:\\runs.wrk", nullptr, 2, 5);
    ASSERT_GT(handle, 0);
    setSortKeyLength(0);
    uint8_t records[4 * 3] = {};
    for (int i = 0; i < 3; ++i) putRecordNumber(records + 4 * i, uint32_t(i));
    ASSERT_EQ(writeSortRun(handle, records, 3, 4), 0);
    ASSERT_EQ(writeSortRun(handle, records, 3, 4), 0);
    ASSERT_EQ(endSortRuns(handle), 0);
    std::vector<uint8_t> memory(1000);
    int delivered = 0;
    auto consumer = [&](const uint8_t*) {
        ++delivered;
        return 0;
    };
    // The runs hold 6 records; a total of 5 or 7 does not match them.
    EXPECT_EQ(mergeRuns(memory.data(), handle, 28, 1000, 5, 4, consumer), -1);
    EXPECT_EQ(getLmError(), 4271);
    EXPECT_EQ(mergeRuns(memory.data(), handle, 28, 1000, 7, 4, consumer), -1);
    delivered = 0;
    EXPECT_EQ(mergeRuns(memory.data(), handle, 28, 1000, 6, 4, consumer), 0);
    EXPECT_EQ(delivered, 6);
    qdCloseFile(handle);
    drive.tearDown();
}

// ---- the INDEX command line ------------------------------------------------------

TEST(ParseIndexCommand, KeyPartsFlagsAndOptions) {
    IndexCommand c;
    ASSERT_EQ(parseIndexCommand("master.dat, master.key 1U/11 10/2y REPLACE,DUP lis >>list.txt -N", c), 0);
    EXPECT_EQ(c.masterName, "MASTER.DAT");
    EXPECT_EQ(c.keyName, "MASTER.KEY");
    ASSERT_EQ(c.keyPartCount, 2);
    EXPECT_EQ(c.positions[0], 1);
    EXPECT_EQ(c.positions[1], 11);
    EXPECT_EQ(c.lengths[0], 10);
    EXPECT_EQ(c.lengths[1], 2);
    EXPECT_EQ(c.flags[0], KEYFLAG_UPPER);
    EXPECT_EQ(c.flags[1], KEYFLAG_Y2K);
    EXPECT_TRUE(c.replace && c.dupKeys && c.listDupKeys && c.noProgress);
    EXPECT_FALSE(c.listBadKeys || c.reorg || c.verify || c.temporaryKey);
    EXPECT_EQ(c.listFile, "LIST.TXT");
    EXPECT_TRUE(c.listAppend);

    IndexCommand w;
    ASSERT_EQ(parseIndexCommand("a b 1 2 -/work/3 reorg shri isam", w), 0);
    EXPECT_EQ(w.workDirectory, "WORK");
    EXPECT_EQ(w.workDrive, '3');
    EXPECT_TRUE(w.reorg && w.replace);
    EXPECT_EQ(w.shareMode, SHAREMODE_INSHRI);
    EXPECT_EQ(w.kind, FILETYPE_INTERNAL);

    IndexCommand n;
    ASSERT_EQ(parseIndexCommand("a b 1 2 -M -N", n), 0);  // options, not a work directory
    EXPECT_TRUE(n.temporaryKey && n.noProgress);
    EXPECT_EQ(n.workDirectory, "");

    IndexCommand e;
    ASSERT_EQ(parseIndexCommand("a,b,,,native", e), 0);  // empty lists: position 0, length 0
    EXPECT_EQ(e.keyPartCount, 1);
    EXPECT_EQ(e.positions[0], 0);
    EXPECT_EQ(e.lengths[0], 0);
    EXPECT_TRUE(e.nativeCollation);
}

TEST(ParseIndexCommand, Errors) {
    std::string longName(512, 'N');
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 7611},
        {"a", 7611},
        {"a " + longName + " 1 2", 7611},
        {longName + " b 1 2", 7610},
        {"a b 1", 7604},
        {"a b 1/2 3", 7604},
        {"a b 1x 3", 7600},
        {"a b 1 3q", 7601},
        {"a b 1/2/3/4/5/6/7 1/1/1/1/1/1/1", 7600},
        {"a b 1 2 -" + longName, 7612},
        {"a b 1 2 RE", 7605},
        {"a b 1 2 BOGUS", 7605},
        {"a b 1 2 >x >y", 7605},
        {"a b 1 2 VERIFY REPLACE", 7605},
        {"a b 1 2 VER REORG", 7605},
        {"a b 1 2 -W VERIFY", 0},
        {"a b 1 2 SHR", 0},
    };
    for (const Case& c : cases) {
        IndexCommand command;
        EXPECT_EQ(parseIndexCommand(c.text.c_str(), command), c.expected) << c.text.substr(0, 40);
    }
    IndexCommand s;
    ASSERT_EQ(parseIndexCommand("a b 1 2 SHR", s), 0);
    EXPECT_EQ(s.shareMode, SHAREMODE_INSHR);
}

TEST(IndexControlBlock, KeywordsNamesAndEnds) {
    std::vector<std::string> lines = {
        "! a comment line\r",
        "choice=1",
        "MASFILE=CUST.DAT   ! the master",
        "MASVOLID=DATA",
        "MASDRVNO=2",
        "KEYSTART=5",
        "KEYLGTH=8",
        "IDXFILE=CUST.KEY",
        "IDXDRVNO=X",
        "",
        "DUPKEY=Y",
        "LISTDUPKEYS=N",
        "BADKEYY",
        "ISAM",
        "CONT",
        "MASFILE=NEXT.DAT",
    };
    size_t at = 0;
    LineSource source = [&](std::string& line) {
        if (at == lines.size()) return false;
        line = lines[at++];
        return true;
    };
    IndexCommand c;
    std::string bad;
    ASSERT_EQ(parseIndexControlBlock(source, c, bad), 0);
    EXPECT_EQ(c.masterName, "B:DATA\\CUST.DAT");
    EXPECT_EQ(c.keyName, "X:CUST.KEY");
    EXPECT_EQ(c.positions[0], 5);
    EXPECT_EQ(c.lengths[0], 8);
    EXPECT_TRUE(c.dupKeys && c.badKeys && c.more);
    EXPECT_FALSE(c.listDupKeys || c.replace);
    EXPECT_EQ(c.kind, FILETYPE_INTERNAL);
    EXPECT_EQ(at, 15u);  // stopped after CONT

    IndexCommand d;
    ASSERT_EQ(parseIndexControlBlock(source, d, bad), 0);  // the next block runs to the end
    EXPECT_EQ(d.masterName, "NEXT.DAT");
    EXPECT_FALSE(d.more);

    lines = {"MASFILE=A", "WHATEVER=1", "IDXFILE=B"};
    at = 0;
    IndexCommand e;
    EXPECT_EQ(parseIndexControlBlock(source, e, bad), 1006);
    EXPECT_EQ(bad, "WHATEVER=1");
}

TEST(DriveNames, NumberedDrivesDirectoriesAndLetters) {
    std::strcpy(g_programSettings.s23Drives, "ABCDCCCCC");
    struct Case {
        char drive;
        const char* directory;
        const char* expected;
    } cases[] = {
        {'1', "DIR", "A:DIR\\F"}, {'4', "", "D:F"}, {'9', "X\\Y", "C:X\\Y\\F"},
        {'Q', "DIR", "Q:DIR\\F"}, {0, "DIR", "DIR\\F"}, {0, "", "F"},
    };
    for (const Case& c : cases) EXPECT_EQ(buildDriveName(c.drive, c.directory, "F"), c.expected);
    std::strcpy(g_programSettings.s23Drives, "ABCCCCCCC");
}

}  // namespace

// ---- the utilities over a double of the file layer ------------------------------

namespace {

// Files and channels of the double: records without their status bytes,
// key parts as OPEN stores them, B-tree entries as the one-pass build gets them.
struct FakeFile {
    int kind = FILETYPE_INTERNAL;
    int recordLength = 0;
    std::vector<std::string> records;
    std::string status;  // one status byte per record
    std::vector<KeyPart> parts;
    int32_t version = 0;
    std::vector<int> locked;  // record numbers that read as locked once
};

struct FakeChannel {
    UFCB ufcb;
    DataFile file;
    std::vector<uint8_t> buffer;
    std::vector<KeyPart> parts;
    std::string name;
};

std::map<std::string, FakeFile> s_files;
std::map<int, std::unique_ptr<FakeChannel>> s_channels;
std::vector<std::vector<uint8_t>> s_btreeEntries;
int s_btreeFinished = 0;

int fakeOpen(const char*, int, const PreparsedOpen* p, const OpenRequest& request) {
    int number = request.channelNumber;
    std::string name = number == 202 && p->keyName[0] ? p->keyName : p->name;
    auto found = s_files.find(name);
    bool exists = found != s_files.end();
    int wantedKind = number == 202 ? p->fileType : FILETYPE_INTERNAL;
    switch (p->createMode) {
    case CREATE_EXISTING:
        if (!exists) return 4152;
        if (number == 202 && (found->second.kind == FILETYPE_KEY) != (wantedKind == FILETYPE_KEY)) return 4122;
        break;
    case CREATE_NEW:
        if (exists) return 4150;
        [[fallthrough]];
    default:
        if (exists && p->createMode == CREATE_USE) break;
        FakeFile created;
        created.kind = wantedKind;
        created.recordLength = p->recl;
        int total = 0;
        for (int i = 0; number == 202 && i < MAX_KEY_PARTS && p->keyPositions[i] > 0; ++i) {
            created.parts.push_back({p->keyPositions[i], uint8_t(p->keyLengths[i]), p->keyFlags[i]});
            total += p->keyLengths[i];
        }
        // As OPEN sizes key files: entries of ISAM files, nodes of B-trees.
        if (number == 202) created.recordLength = wantedKind == FILETYPE_KEY ? 512 : total + 4;
        s_files[name] = created;
    }
    FakeFile& f = s_files[name];
    auto channel = std::make_unique<FakeChannel>();
    channel->name = name;
    channel->parts = f.parts;
    channel->parts.push_back({KEY_PART_END, 0, 0});
    DataFile& d = channel->file;
    d.kind = f.kind;
    d.recordLength = int16_t(f.recordLength);
    d.recordCount = int32_t(f.records.size());
    d.version = f.version;
    d.byteOrder = 2;
    d.keyParts = channel->parts.data();
    d.keyPartCount = uint8_t(f.parts.size());
    UFCB& u = channel->ufcb;
    u.ufnbr = number;
    u.uftype = f.kind == FILETYPE_KEY ? FILETYPE_INTERNAL : f.kind;
    u.ufreclen = int16_t(f.recordLength);
    channel->buffer.assign(size_t(f.recordLength) + 4, ' ');
    u.ufbuffer = channel->buffer.data();
    u.ufbufferSize = int32_t(channel->buffer.size());
    u.dataFile = &d;
    s_channels[number] = std::move(channel);
    return 0;
}

FakeChannel* fakeOf(UFCB* u) {
    for (auto& [number, channel] : s_channels)
        if (&channel->ufcb == u) return channel.get();
    return nullptr;
}

int fakeClose(UFCB* u, const uint8_t*, ScreenChain*) {
    FakeChannel* channel = fakeOf(u);
    if (!channel) return 9302;
    s_files[channel->name].version = channel->file.version;
    s_channels.erase(u->ufnbr);
    return 0;
}

UFCB* fakeFind(int number) {
    auto found = s_channels.find(number);
    return found == s_channels.end() ? nullptr : &found->second->ufcb;
}

int fakeFileOperation(UFCB* u, int code, int) {
    FakeChannel* channel = fakeOf(u);
    FakeFile& f = s_files[channel->name];
    auto readAt = [&](int64_t n) {
        if (n < 1 || n > int64_t(f.records.size())) return 57;
        auto lock = std::find(f.locked.begin(), f.locked.end(), int(n));
        if (lock != f.locked.end()) {
            f.locked.erase(lock);
            return 61;
        }
        std::memcpy(u->ufbuffer + 4, f.records[size_t(n - 1)].data(), size_t(f.recordLength));
        u->currentRecord = n;
        return 0;
    };
    switch (code) {
    case FOP_READ_NEXT:
        if (u->currentRecord >= int64_t(f.records.size())) return 4270;
        return readAt(u->currentRecord + 1);
    case FOP_READ_CURRENT:
    case FOP_READ_AT_OR_NEXT: return readAt(u->currentRecord);
    case FOP_WRITE:
    case FOP_WRITE_BLANK_STATUS:
        f.records.emplace_back(reinterpret_cast<char*>(u->ufbuffer + 4), size_t(f.recordLength));
        f.status += code == FOP_WRITE ? char(u->ufbuffer[3]) : ' ';
        channel->file.recordCount = int32_t(f.records.size());
        return 0;
    default: return 719;
    }
}

int fakeBuildKey(const uint8_t* record, const DataFile* file, uint8_t* out) {
    int length = 0;
    for (const KeyPart* p = file->keyParts; p->position != KEY_PART_END; ++p) {
        std::memcpy(out + length, record + p->position - 1, p->length);
        length += p->length;
    }
    return length;
}

// Upper-cases parts with flag U; a '?' in the key stands for an invalid date.
int fakeTransform(const DataFile* file, uint8_t* key, int length) {
    int at = 0;
    for (const KeyPart* p = file->keyParts; p->position != KEY_PART_END; at += p->length, ++p)
        if (p->flags & KEYFLAG_UPPER)
            for (int i = at; i < at + p->length; ++i) key[i] = uint8_t(std::toupper(key[i]));
    return std::memchr(key, '?', size_t(length)) ? 4120 : 0;
}

int fakeWriteHeader(int, DataFile*) { return 0; }

int fakeLoadEntry(UFCB* u, const uint8_t* entry, int32_t* recordNumber) {
    FakeChannel* channel = fakeOf(u);
    if (!entry) {
        ++s_btreeFinished;
        return 0;
    }
    int k = channel->file.recordLength ? 0 : 0;
    for (const KeyPart* p = channel->file.keyParts; p->position != KEY_PART_END; ++p) k += p->length;
    std::vector<uint8_t> e(entry, entry + k + 4);
    EXPECT_EQ(getRecordNumber(entry + k), uint32_t(*recordNumber));
    s_btreeEntries.push_back(e);
    return 0;
}

int fakeVerify(DataFile*) { return 0; }

const UtilityFileServices FAKE_FILES = {fakeOpen,  fakeClose,      fakeFind,      fakeFileOperation, fakeBuildKey,
                                        fakeTransform, fakeWriteHeader, fakeLoadEntry, fakeVerify};

class UtilityRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        drive.setUp();
        s_files.clear();
        s_channels.clear();
        s_btreeEntries.clear();
        s_btreeFinished = 0;
        setUtilityFilesForTest(&FAKE_FILES);
        FakeFile& m = s_files["C:\\M.DAT"];
        m.recordLength = 12;
        m.records = {"bob   000003", "al    000001", "bob   000002", "cy    000009", "al    000007"};
        m.status = "     ";
        s_files["C:M.DAT"] = m;  // as SORT's FILE statement names it
    }
    void TearDown() override {
        EXPECT_TRUE(s_channels.empty()) << "a channel was left open";
        setUtilityFilesForTest(nullptr);
        drive.tearDown();
    }
    // Key file records as text: status byte, key, then the record number.
    std::vector<std::string> isamEntries(const std::string& name, int keyLength) {
        std::vector<std::string> out;
        const FakeFile& f = s_files[name];
        for (size_t i = 0; i < f.records.size(); ++i)
            out.push_back(std::string(1, f.status[i]) + f.records[i].substr(0, size_t(keyLength)) + " " +
                          std::to_string(getRecordNumber(reinterpret_cast<const uint8_t*>(f.records[i].data()) + keyLength)));
        return out;
    }
    void writeText(const std::string& name, const std::string& text) {
        FILE* file = std::fopen((drive.root + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    std::string readText(const std::string& name) {
        std::string text;
        FILE* file = std::fopen((drive.root + "/" + name).c_str(), "rb");
        if (!file) return text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
        return text;
    }
    TempDrive drive;
};

TEST_F(UtilityRuns, IsamIndexMarksKeyGroupsAndReportsDuplicates) {
    // Duplicates without DUPKEYS: 7603, the key file complete all the same.
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM"), 7603);
    std::vector<std::string> expected = {"#al     2", "!al     5", "#bob    1", "!bob    3", "#cy     4"};
    EXPECT_EQ(isamEntries("C:\\M.KEY", 6), expected);
    EXPECT_EQ(s_files["C:\\M.KEY"].recordLength, 10);
    EXPECT_EQ(s_files["C:\\M.KEY"].version, 5);  // every entry is in the sorted part
    s_files.erase("C:\\M.KEY");
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM DUPKEYS"), 0);
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM DUPKEYS"), 4150);  // exists, no REPLACE
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM DUPKEYS REP"), 0);
    EXPECT_EQ(isamEntries("C:\\M.KEY", 6), expected);
}

TEST_F(UtilityRuns, BtreeBuildGetsTwoPartKeysInOrderAndIsFinished) {
    ASSERT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1U/11 6/2 BTREE"), 0);
    ASSERT_EQ(s_btreeEntries.size(), 5u);
    std::vector<std::string> keys;
    for (auto& e : s_btreeEntries) keys.push_back(std::string(e.begin(), e.begin() + 8) + std::to_string(getRecordNumber(e.data() + 8)));
    std::vector<std::string> expected = {"AL    012", "AL    075", "BOB   023", "BOB   031", "CY    094"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(s_btreeFinished, 1);
    EXPECT_EQ(s_files["C:\\M.KEY"].kind, FILETYPE_KEY);
}

TEST_F(UtilityRuns, IndexErrors) {
    s_files["C:\\E.DAT"].kind = FILETYPE_EXTERNAL;
    s_files["C:\\E.DAT"].recordLength = 12;
    struct Case {
        const char* command;
        int expected;
    } cases[] = {
        {"C:\\M.DAT C:\\K1 7 7", 7600},   // beyond the record
        {"C:\\M.DAT C:\\K2 0 6", 7600},
        {"C:\\M.DAT C:\\K3 1 0", 7601},
        {"C:\\M.DAT C:\\K4 1/2/3/4/5/6 40/40/40/1/1/1", 7600},
        {"C:\\E.DAT C:\\K5 1 6", 7609},
        {"C:\\NONE.DAT C:\\K6 1 6", 4152},
        {"C:\\M.DAT C:\\K7 0 0", 4152},   // no key file to take the definition from
    };
    for (const Case& c : cases) EXPECT_EQ(runIndexCommand(c.command), c.expected) << c.command;
}

TEST_F(UtilityRuns, BadKeysAndListings) {
    s_files["C:\\M.DAT"].records[2] = "b?b   000002";
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\K1 1 6 DUPKEYS"), 7602);
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\K2 1 6 DUPKEYS BADKEYS"), 0);
    EXPECT_EQ(s_btreeEntries.size(), 10u);  // the bad key is indexed all the same
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\K3 1 6 DUPKEYS BADKEYS LISTBADKEYS LISTDUPKEYS >C:\\LIST.TXT"), 0);
    EXPECT_EQ(readText("LIST.TXT"), "b?b       3\r\nal        2\r\nal        5\r\n\x1A");
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\K4 1 6 >C:\\NODIR\\L.TXT"), 4152);
}

TEST_F(UtilityRuns, ReorgOfIsamFileWithOverflowSortsItsOwnEntries) {
    ASSERT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM DUPKEYS"), 0);
    FakeFile& key = s_files["C:\\M.KEY"];
    std::string overflow = "aa    ";
    overflow.append("\x08\x00\x00\x00", 4);
    key.records.push_back(overflow);
    key.status += ' ';
    ASSERT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 0 0 ISAM DUPKEYS REORG"), 0);
    std::vector<std::string> expected = {"#aa     8", "#al     2", "!al     5", "#bob    1", "!bob    3", "#cy     4"};
    EXPECT_EQ(isamEntries("C:\\M.KEY", 6), expected);
    EXPECT_EQ(s_files["C:\\M.KEY"].version, 6);
    // VERIFY of a file whose sorted part holds everything changes nothing.
    s_files["C:\\M.KEY"].status = "xxxxxx";
    EXPECT_EQ(runIndexCommand("C:\\M.DAT C:\\M.KEY 1 6 ISAM VERIFY"), 0);
    EXPECT_EQ(s_files["C:\\M.KEY"].status, "xxxxxx");
}

TEST_F(UtilityRuns, SortSelectsOrdersAndWritesEachOutputType) {
    writeText("S.CTL", "! sort by name, descending\r\n"
                       "FILE C:M.DAT,,,C:OUT.DAT,,,,,R\r\n"
                       "RECORD I,1,2,C,\"aa\",\"bz\"\r\n"
                       "MASK 1,6,C,D\r\n");
    ASSERT_EQ(runSortCommand(" C:S.CTL -N"), 0);
    std::vector<std::string> expected = {"bob   000003", "bob   000002", "al    000001", "al    000007"};
    EXPECT_EQ(s_files["C:OUT.DAT"].records, expected);
    EXPECT_EQ(runSortCommand("C:S.CTL -N"), 7832);  // the output holds records now

    writeText("B.CTL", "FILE C:M.DAT,,,C:B.DAT,,,,,B\nMASK 7,6,N,A\n"
                       "FILE C:M.DAT,,,C:T.DAT,,,,,3\nMASK 7,6,N,D\n");
    ASSERT_EQ(runSortCommand("-N C:B.CTL"), 0);
    std::vector<uint32_t> numbers;
    for (auto& r : s_files["C:B.DAT"].records) numbers.push_back(getRecordNumber(reinterpret_cast<const uint8_t*>(r.data())));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 1, 5, 4}));
    std::vector<uint32_t> minusOne;
    for (auto& r : s_files["C:T.DAT"].records) {
        uint8_t b[4] = {uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]), 0};
        minusOne.push_back(getRecordNumber(b));
    }
    EXPECT_EQ(minusOne, (std::vector<uint32_t>{3, 4, 0, 2, 1}));
}

TEST_F(UtilityRuns, SortErrors) {
    s_files["C:SHORT.DAT"].recordLength = 3;
    writeText("A.CTL", "FILE C:M.DAT,,,C:SHORT.DAT,,,,,B\nMASK 1,2,C,A\n");
    writeText("B.CTL", "FILE C:M.DAT,,,C:X.DAT\nRECORD I,1,2,C\n");
    writeText("C.CTL", "FILE C:NONE.DAT,,,C:X.DAT\nMASK 1,2,C\n");
    writeText("D.CTL", "FILE C:M.DAT,,,C:Y.DAT\nMASK 1,2,C\n");
    writeText("E.CTL", "FILE C:EXT.DAT,,,C:Y.DAT\nMASK 1,2,C\n");
    s_files["C:EXT.DAT"].kind = FILETYPE_EXTERNAL;
    s_files["C:EXT.DAT"].recordLength = 4;
    s_files["C:M.DAT"].locked = {3};
    struct Case {
        const char* command;
        int expected;
    } cases[] = {
        {"C:A.CTL", 7831}, {"C:B.CTL", 7823}, {"C:C.CTL", 4152}, {"C:NOTHERE.CTL", 7853}, {"", 7853},
        {"C:D.CTL -N", 61},  // a locked record, and no key to retry with
        {"C:E.CTL", 7810},
    };
    for (const Case& c : cases) EXPECT_EQ(runSortCommand(c.command), c.expected) << c.command;
}

}  // namespace

namespace {

TEST_F(UtilityRuns, IndexOfAMasterLargerThanHalfTheMemorySpillsAndMerges) {
    int saved = g_fileSettings.maxSortMemoryMB;
    g_fileSettings.maxSortMemoryMB = 1;  // runs of 52428 entries of 10 bytes
    FakeFile& m = s_files["C:\\BIG.DAT"];
    m.recordLength = 8;
    std::mt19937 random(5);
    for (int i = 0; i < 120000; ++i) {
        char record[9];
        std::snprintf(record, sizeof record, "%06u", unsigned(random() % 50000));
        m.records.emplace_back(std::string(record, 6) + "xx");
    }
    ASSERT_EQ(runIndexCommand("C:\\BIG.DAT C:\\BIG.KEY 1 6 DUPKEYS"), 0);
    g_fileSettings.maxSortMemoryMB = saved;
    ASSERT_EQ(s_btreeEntries.size(), 120000u);
    setSortKeyLength(6);
    for (size_t i = 1; i < s_btreeEntries.size(); ++i)
        ASSERT_LT(compareSortKeys(s_btreeEntries[i - 1].data(), s_btreeEntries[i].data()), 0) << i;
    for (const auto& entry : std::filesystem::directory_iterator(drive.root))
        EXPECT_EQ(entry.path().filename().string().find("INDEX"), std::string::npos) << "work file left behind";
}

}  // namespace
