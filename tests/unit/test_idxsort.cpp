// The external merge sort (in memory, runs in a work file, merge passes) and
// the INDEX command line and control blocks.
#include "idxsort.h"

#include "common.h"
#include "qdfile.h"
#include "settings.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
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
