// The external merge sort (in memory, runs in a work file, merge passes) and
// the INDEX command line and control blocks.
#include "idxsort.h"

#include "common.h"
#include "file.h"
#include "isam.h"
#include "qdfile.h"
#include "settings.h"
#include "sort.h"
#include "real_files.h"
#include "saved_state.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "testhooks.h"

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

// ---- the utilities over the real file layer ------------------------------------

namespace {

using real_files::readByKey;
using real_files::readInternal;
using real_files::writeInternal;

const std::vector<std::string> kMaster = {"bob   000003", "al    000001", "bob   000002", "cy    000009",
                                          "al    000007"};

// INDEX and SORT through the real OPEN and file layer, on files of a
// temporary drive; the master M.DAT holds five records of 12 bytes.
class UtilityRuns : public ::testing::Test {
  protected:
    SavedServiceTables m_savedTables;
    TempDrive drive;
    TestScreenChain screens;

    void SetUp() override {
        // The utilities find their channels in the current chain, as the runtime binds it.
        g_ioHooks.currentConsole = [] { return g_currentScreenChain->console; };
        drive.setUp();
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
        screens.setUp();
        writeInternal("M.DAT", 12, kMaster);
    }
    void TearDown() override {
        EXPECT_EQ(screens.chain.console->next, nullptr) << "a channel was left open";
        screens.closeChannels();
        screens.tearDown();
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }
    // An ISAM key file's entries as text: status byte, key, then the record
    // number. OPEN gives the layout (header length, entry length, byte
    // order); the entries are read from the file's bytes, status bytes included.
    std::vector<std::string> isamEntries(const std::string& name, int keyLength) {
        std::vector<std::string> out;
        UFCB* c = real_files::open("NAME=" + name, IOMODE_INPUT, ACCESS_SEQUENTIAL);
        if (!c) return out;
        EXPECT_EQ(c->ufreclen, keyLength + 4) << name;
        const int64_t header = c->dataFile->headerLength, slot = c->ufreclen + 1, count = c->dataFile->recordCount;
        const bool native = c->dataFile->byteOrder == 2;
        real_files::close(c);
        std::string bytes = readText(name);
        for (int64_t i = 0; i < count && header + (i + 1) * slot <= int64_t(bytes.size()); ++i) {
            const char* entry = bytes.data() + header + i * slot;
            const auto* n = reinterpret_cast<const uint8_t*>(entry + 1 + keyLength);
            uint32_t number = native ? getRecordNumber(n)
                                     : uint32_t(n[0]) << 24 | uint32_t(n[1]) << 16 | uint32_t(n[2]) << 8 | n[3];
            out.push_back(std::string(entry, size_t(1 + keyLength)) + " " + std::to_string(number));
        }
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
    bool exists(const std::string& name) { return std::filesystem::exists(drive.root + "/" + name); }
};

TEST_F(UtilityRuns, IsamIndexMarksKeyGroupsAndReportsDuplicates) {
    // Duplicates without DUPKEYS: 7603, the key file complete all the same.
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM -N"), 7603);
    std::vector<std::string> expected = {"#al     2", "!al     5", "#bob    1", "!bob    3", "#cy     4"};
    EXPECT_EQ(isamEntries("M.KEY", 6), expected);
    // A program's OPEN takes it as the ISAM key file it is.
    std::vector<std::string> byKey = {"al    000001", "al    000007", "bob   000003", "bob   000002", "cy    000009"};
    EXPECT_EQ(readByKey("M.DAT", "M.KEY", "ISAM"), byKey);
    std::filesystem::remove(drive.root + "/M.KEY");
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS -N"), 0);
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS -N"), 4150);  // exists, no REPLACE
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS REP -N"), 0);
    EXPECT_EQ(isamEntries("M.KEY", 6), expected);
}

TEST_F(UtilityRuns, BtreeIndexOfTwoPartKeysReadsInKeyOrder) {
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1U/11 6/2 BTREE -N"), 0);
    // Upper-cased names, then the last two digits.
    std::vector<std::string> expected = {"al    000001", "al    000007", "bob   000002", "bob   000003", "cy    000009"};
    EXPECT_EQ(readByKey("M.DAT", "M.KEY", "BTREE"), expected);
}

TEST_F(UtilityRuns, IndexErrors) {
    writeText("E.DAT", "external rec");
    struct Case {
        const char* command;
        int expected;
    } cases[] = {
        {"M.DAT K1 7 7 -N", 7600},   // beyond the record
        {"M.DAT K2 0 6 -N", 7600},
        {"M.DAT K3 1 0 -N", 7601},
        {"M.DAT K4 1/2/3/4/5/6 40/40/40/1/1/1 -N", 7600},
        {"E.DAT K5 1 6 -N", 7609},   // not an internal file
        {"NONE.DAT K6 1 6 -N", 4152},
        {"M.DAT K7 0 0 -N", 4152},   // no key file to take the definition from
    };
    for (const Case& c : cases) EXPECT_EQ(runIndexCommand(c.command), c.expected) << c.command;
}

TEST_F(UtilityRuns, BadKeysAndListings) {
    // A year key part that is no year.
    writeInternal("Y.DAT", 12, {"99 one", "xx two", "05 three", "99 four"});
    EXPECT_EQ(runIndexCommand("Y.DAT K1 1Y 2 DUPKEYS -N"), 7602);
    EXPECT_EQ(runIndexCommand("Y.DAT K2 1Y 2 DUPKEYS BADKEYS -N"), 0);
    EXPECT_EQ(readByKey("Y.DAT", "K2", "BTREE").size(), 4u);  // the bad key is indexed all the same
    EXPECT_EQ(runIndexCommand("Y.DAT K3 1Y 2 DUPKEYS BADKEYS LISTBADKEYS LISTDUPKEYS >LIST.TXT -N"), 0);
    // The bad key with the count of records read, then each duplicate group.
    EXPECT_EQ(readText("LIST.TXT"), "xx    2\r\n99    1\r\n99    4\r\n\x1A");
    EXPECT_EQ(runIndexCommand("Y.DAT K4 1Y 2 >NODIR\\L.TXT -N"), 4152);
}

TEST_F(UtilityRuns, ReorgOfAnIsamFileWithOverflowSortsItsOwnEntries) {
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS -N"), 0);
    // A record written through the key file lands in its overflow part.
    UFCB* c = real_files::open("NAME=M.DAT,KFNAME=M.KEY,ISAM", IOMODE_OUTIN, ACCESS_KEYED);
    ASSERT_NE(c, nullptr);
    std::memcpy(c->ufbuffer + 4, "aa    000008", 12);
    c->currentRecord = 0;
    ASSERT_EQ(fileOperation(c, FOP_WRITE_KEYED), 0);
    real_files::close(c);
    ASSERT_EQ(isamEntries("M.KEY", 6).size(), 6u);
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 0 0 ISAM DUPKEYS REORG -N"), 0);
    std::vector<std::string> expected = {"#aa     6", "#al     2", "!al     5", "#bob    1", "!bob    3", "#cy     4"};
    EXPECT_EQ(isamEntries("M.KEY", 6), expected);
    // VERIFY of a file whose sorted part holds everything leaves it as it is.
    std::string before = readText("M.KEY");
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY -N"), 0);
    EXPECT_EQ(readText("M.KEY"), before);
}

TEST_F(UtilityRuns, VerifyComparesIndexAndRecordsBothWaysAndAReplaceRepairs) {
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS -N"), 0);
    // A record written without the key file: the index does not know it.
    UFCB* c = real_files::open("NAME=M.DAT", IOMODE_OUTIN, ACCESS_RELATIVE);
    ASSERT_NE(c, nullptr);
    std::memcpy(c->ufbuffer + 4, "dd    000010", 12);
    c->currentRecord = 0;
    ASSERT_EQ(fileOperation(c, FOP_WRITE_BLANK_STATUS), 0);
    real_files::close(c);
    std::string before = readText("M.KEY");
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY >V.TXT -N"), 4123);
    EXPECT_EQ(readText("V.TXT"), "Records missing from the index: 1\r\n\x1A");
    EXPECT_EQ(readText("M.KEY"), before) << "VERIFY changes nothing";
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS REPLACE -N"), 0);
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY -N"), 0);
    EXPECT_EQ(readByKey("M.DAT", "M.KEY", "ISAM").size(), 6u);
}

// VERIFY finds index entries that point at a deleted record, and overflow
// entries that a closed gap hides from key searches.
TEST_F(UtilityRuns, VerifyFindsEntriesWithoutRecordAndEntriesSearchesCannotReach) {
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS -N"), 0);
    // Record 3 ("bob   000002") deleted without its key file.
    UFCB* c = real_files::open("NAME=M.DAT", IOMODE_OUTIN, ACCESS_RELATIVE);
    ASSERT_NE(c, nullptr);
    c->currentRecord = 3;
    ASSERT_EQ(fileOperation(c, FOP_DELETE_RECORD), 0);
    real_files::close(c);
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY >V1.TXT -N"), 4123);
    EXPECT_EQ(readText("V1.TXT"), "Index entries without their record: 1\r\n\x1A");
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM DUPKEYS REPLACE -N"), 0);
    ASSERT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY -N"), 0);

    // A keyed write puts "aa" into the overflow part and opens the gap of the
    // sorted entry after it ("al"); closing that gap again in the file's bytes
    // hides "aa" from every key search.
    c = real_files::open("NAME=M.DAT,KFNAME=M.KEY,ISAM", IOMODE_OUTIN, ACCESS_KEYED);
    ASSERT_NE(c, nullptr);
    std::memcpy(c->ufbuffer + 4, "aa    000008", 12);
    c->currentRecord = 0;
    ASSERT_EQ(fileOperation(c, FOP_WRITE_KEYED), 0);
    real_files::close(c);
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY -N"), 0) << "an open gap reaches the overflow entry";
    UFCB* k = real_files::open("NAME=M.KEY", IOMODE_INPUT, ACCESS_SEQUENTIAL);
    ASSERT_NE(k, nullptr);
    const int64_t header = k->dataFile->headerLength, slot = k->ufreclen + 1, count = k->dataFile->recordCount;
    real_files::close(k);
    std::string bytes = readText("M.KEY");
    int64_t opened = -1;
    for (int64_t i = 0; i < count; ++i) {
        size_t at = size_t(header + i * slot);
        if (bytes.compare(at + 1, 6, "al    ") == 0 && !(uint8_t(bytes[at]) & ISAM_STATUS_NO_GAP)) {
            opened = int64_t(at);
            break;
        }
    }
    ASSERT_GE(opened, 0) << "the write opened the gap before the first \"al\"";
    bytes[size_t(opened)] = char(uint8_t(bytes[size_t(opened)]) | ISAM_STATUS_NO_GAP);
    writeText("M.KEY", bytes);
    EXPECT_EQ(runIndexCommand("M.DAT M.KEY 1 6 ISAM VERIFY >V2.TXT -N"), 4123);
    EXPECT_EQ(readText("V2.TXT"), "Index entries that key searches cannot reach: 1\r\n\x1A");
}

TEST_F(UtilityRuns, SortSelectsOrdersAndWritesEachOutputType) {
    writeText("S.CTL", "! sort by name, descending\r\n"
                       "FILE M.DAT,,,OUT.DAT,,,,,R\r\n"
                       "RECORD I,1,2,C,\"aa\",\"bz\"\r\n"
                       "MASK 1,6,C,D\r\n");
    ASSERT_EQ(runSortCommand(" S.CTL -N"), 0);
    std::vector<std::string> expected = {"bob   000003", "bob   000002", "al    000001", "al    000007"};
    EXPECT_EQ(readInternal("OUT.DAT"), expected);
    EXPECT_EQ(runSortCommand("S.CTL -N"), 7832);  // the output holds records now

    writeText("B.CTL", "FILE M.DAT,,,B.DAT,,,,,B\nMASK 7,6,N,A\n"
                       "FILE M.DAT,,,T.DAT,,,,,3\nMASK 7,6,N,D\n");
    ASSERT_EQ(runSortCommand("-N B.CTL"), 0);
    std::vector<uint32_t> numbers;
    for (auto& r : readInternal("B.DAT")) numbers.push_back(getRecordNumber(reinterpret_cast<const uint8_t*>(r.data())));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 1, 5, 4}));
    std::vector<uint32_t> minusOne;
    for (auto& r : readInternal("T.DAT")) {
        uint8_t b[4] = {uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]), 0};
        minusOne.push_back(getRecordNumber(b));
    }
    EXPECT_EQ(minusOne, (std::vector<uint32_t>{3, 4, 0, 2, 1}));

    // Output type I: an ISAM key file of the sort fields over the input.
    writeText("I.CTL", "FILE M.DAT,,,M.IDX,,,,,I\nMASK 1,6,C,A\n");
    ASSERT_EQ(runSortCommand("-N I.CTL"), 0);
    std::vector<std::string> byKey = {"al    000001", "al    000007", "bob   000003", "bob   000002", "cy    000009"};
    EXPECT_EQ(readByKey("M.DAT", "M.IDX", "ISAM"), byKey);
}

TEST_F(UtilityRuns, SortErrors) {
    writeInternal("SHORT.DAT", 3, {});
    writeText("EXT.DAT", "abcd");
    writeText("A.CTL", "FILE M.DAT,,,SHORT.DAT,,,,,B\nMASK 1,2,C,A\n");
    writeText("B.CTL", "FILE M.DAT,,,X.DAT\nRECORD I,1,2,C\n");
    writeText("C.CTL", "FILE NONE.DAT,,,X.DAT\nMASK 1,2,C\n");
    writeText("E.CTL", "FILE EXT.DAT,,,Y.DAT\nMASK 1,2,C\n");
    struct Case {
        const char* command;
        int expected;
    } cases[] = {
        {"A.CTL", 7831}, {"B.CTL", 7823}, {"C.CTL", 4152}, {"NOTHERE.CTL", 7853}, {"", 7853},
        {"E.CTL", 7810},  // not an internal file
    };
    for (const Case& c : cases) EXPECT_EQ(runSortCommand(c.command), c.expected) << c.command;
}

TEST_F(UtilityRuns, IndexOfAMasterLargerThanHalfTheMemorySpillsAndMerges) {
    SavedValues savedMemory{g_fileSettings.maxSortMemoryMB};
    g_fileSettings.maxSortMemoryMB = 1;  // runs of 52428 entries of 10 bytes
    std::mt19937 random(5);
    std::vector<std::string> records;
    for (int i = 0; i < 120000; ++i) {
        char record[9];
        std::snprintf(record, sizeof record, "%06u", unsigned(random() % 50000));
        records.emplace_back(std::string(record, 6) + "xx");
    }
    writeInternal("BIG.DAT", 8, records);
    ASSERT_EQ(runIndexCommand("BIG.DAT BIG.KEY 1 6 DUPKEYS -N"), 0);
    std::vector<std::string> byKey = readByKey("BIG.DAT", "BIG.KEY", "BTREE");
    ASSERT_EQ(byKey.size(), 120000u);
    EXPECT_TRUE(std::is_sorted(byKey.begin(), byKey.end()));
    for (const auto& entry : std::filesystem::directory_iterator(drive.root))
        EXPECT_EQ(entry.path().filename().string().find("INDEX"), std::string::npos) << "work file left behind";
}

// A record of the master locked by another user: SORT asks whether to retry
// and, without a key, gives 61. The lock is a fault of the file layer's
// double, which otherwise passes every request on to the real layer.
int s_lockedReads = 0;
int lockedOnce(UFCB* channel, int code, int extra) {
    if (code == FOP_READ_NEXT && channel->currentRecord == 2 && s_lockedReads++ == 0) return 61;
    return fileOperation(channel, code, extra);
}

TEST_F(UtilityRuns, SortOfALockedRecordWithoutAKeyToRetryGives61) {
    UtilityFileServices services = utilityFiles();
    services.fileOperation = lockedOnce;
    setUtilityFilesForTest(&services);
    s_lockedReads = 0;
    writeText("D.CTL", "FILE M.DAT,,,Y.DAT\nMASK 1,2,C\n");
    EXPECT_EQ(runSortCommand("D.CTL -N"), 61);
    setUtilityFilesForTest(nullptr);
}

}  // namespace
