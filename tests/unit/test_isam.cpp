// ISAM key files on real temporary files: a sorted part as INDEX writes it,
// entries appended by WRITE, keyed reads in key order across both parts,
// deletes and rewrites, gap markers, and damaged files. Results are checked
// against a model (a sorted set of live entries).
#include "isam.h"

#include "file_os.h"
#include "qdfile.h"
#include "qdserver.h"
#include "share.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KEY = 4;         // key bytes of the test files
constexpr int SLOT = KEY + 5;  // status, key, record number
constexpr int HEADER = 21;     // 15 + one key part + chain head
constexpr char NAME[] = "C:\\keys.idx";

using Entry = std::pair<std::string, uint32_t>;  // key bytes, record number

void putNumber(uint8_t* p, uint32_t v, int byteOrder) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(byteOrder == 1 ? v >> (24 - 8 * i) : v >> (8 * i));
}

uint32_t getNumber(const uint8_t* p, int byteOrder) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (byteOrder == 1 ? 24 - 8 * i : 8 * i);
    return v;
}

// An entry as buildIndexEntry makes it: key bytes, record number in file order.
std::vector<uint8_t> keyRecord(const Entry& e, int byteOrder) {
    std::vector<uint8_t> r(KEY + 4);
    std::memcpy(r.data(), e.first.data(), KEY);
    putNumber(r.data() + KEY, e.second, byteOrder);
    return r;
}

// Records whose data record is gone (the data double answers 57).
std::set<uint32_t> s_missing;
std::vector<uint32_t> s_dataReads;

int readDataDouble(UFCB* channel) {
    if (s_missing.count(uint32_t(channel->currentRecord))) return 57;
    s_dataReads.push_back(uint32_t(channel->currentRecord));
    return 0;
}

// Search keys are upper-cased like a key part with the U flag.
int upperCaseDouble(const DataFile*, uint8_t* key, int length) {
    for (int i = 0; i < length; ++i)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = uint8_t(key[i] - 32);
    return 0;
}

class IsamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive.setUp();
        s_missing.clear();
        s_dataReads.clear();
        IsamServices services{readDataDouble, upperCaseDouble};
        setIsamServicesForTest(&services);
        channel.shareMode = SHAREMODE_NOSHR;
        channel.ufbufferSize = 4 + 64;
        channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, size_t(channel.ufbufferSize)));
    }
    void TearDown() override {
        setOsCallHook(nullptr);
        setPauseHook(nullptr);
        setIsamServicesForTest(nullptr);
        closeKeyFile();
        std::free(channel.ufbuffer);
        std::free(channel.uflastkey);
        drive.tearDown();
    }

    std::string path() const { return drive.root + "/keys.idx"; }

    // Writes a key file as INDEX leaves it: the sorted entries with "#" for
    // the first of a key value and "!" for the following equal ones, then
    // raw entries (status, entry), then trailing bytes. sortedCount -1: the
    // number of sorted entries.
    void writeImage(std::vector<Entry> sorted, const std::vector<std::pair<uint8_t, Entry>>& raw = {},
                    int32_t sortedCount = -1, size_t trailing = 0) {
        std::sort(sorted.begin(), sorted.end());
        if (sortedCount < 0) sortedCount = int32_t(sorted.size());
        std::vector<uint8_t> image(HEADER, 0);
        putNumber(&image[0], uint32_t(sorted.size() + raw.size()), byteOrder);
        putNumber(&image[4], uint32_t(sortedCount), byteOrder);
        image[8] = 4;
        image[byteOrder == 1 ? 10 : 9] = KEY + 4;
        image[byteOrder == 1 ? 12 : 11] = HEADER;
        image[13] = 1;
        auto add = [&](uint8_t status, const Entry& e) {
            image.push_back(status);
            auto r = keyRecord(e, byteOrder);
            image.insert(image.end(), r.begin(), r.end());
        };
        for (size_t i = 0; i < sorted.size(); ++i)
            add(i > 0 && sorted[i].first == sorted[i - 1].first ? ISAM_STATUS_SORTED_DUPLICATE
                                                                : ISAM_STATUS_SORTED_FIRST,
                sorted[i]);
        for (const auto& [status, e] : raw) add(status, e);
        image.insert(image.end(), trailing, 'x');
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        ASSERT_TRUE(out.good());
        writtenSorted = sortedCount;
    }

    // Opens the key file as OPEN leaves it and builds the sample table.
    int openKeyFile() {
        closeKeyFile();
        keyFile = DataFile();
        keyFile.kind = FILETYPE_INTERNAL;
        keyFile.recordLength = KEY + 4;
        keyFile.headerLength = HEADER;
        keyFile.keyPartCount = 1;
        keyFile.keyWidth = KEY;
        keyFile.version = writtenSorted;
        keyFile.byteOrder = byteOrder;
        keyFile.wait = 0;
        handle = qdOpenFile(NAME, nullptr, 2, 0);
        EXPECT_GT(handle, 0);
        int rc = isamOpen(&keyFile, handle);
        keyFile.handle = handle;
        keyFile.position = -1;
        channel.keyFile = &keyFile;
        return rc;
    }

    void closeKeyFile() {
        if (keyFile.freeIndexWork) keyFile.freeIndexWork(&keyFile);
        if (handle > 0) qdCloseFile(handle);
        handle = 0;
    }

    // What RESTORE does to a keyed channel: no position.
    void resetCursor() {
        if (channel.uflastkey) {
            int32_t size;
            std::memcpy(&size, channel.uflastkey, 4);
            std::memset(channel.uflastkey + 4, 0, size_t(size - 4));
        }
        channel.keyPosition = 0;
    }

    int read(int code, const std::string& key = "") {
        std::memcpy(channel.keyValue, key.data(), key.size());
        channel.keyValueLength = int32_t(key.size());
        return isamRead(&channel, code);
    }
    uint32_t current() const { return uint32_t(channel.currentRecord); }

    int add(const Entry& e) { return isamAddKey(&channel, keyRecord(e, byteOrder).data(), 0); }
    int remove(const Entry& e) {
        return isamDeleteKey(int32_t(e.second), KEY, &channel, keyRecord(e, byteOrder).data());
    }
    int rewrite(const Entry& from, const Entry& to) {
        return isamRewriteKey(int32_t(from.second), keyRecord(from, byteOrder).data(),
                              keyRecord(to, byteOrder).data(), &channel);
    }

    // One keyed read from no position each: its result and record.
    struct ReadCase {
        int code;
        std::string key;
        int rc;
        uint32_t record;
    };
    void expectReads(const std::vector<ReadCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + " " + c.key);
            resetCursor();
            channel.currentRecord = 77;
            EXPECT_EQ(read(c.code, c.key), c.rc);
            if (c.rc == 0) {
                EXPECT_EQ(current(), c.record);
            }
        }
    }

    // Record numbers in the order READ NEXT from the start gives them.
    std::vector<uint32_t> walkNext() {
        resetCursor();
        std::vector<uint32_t> seen;
        int rc;
        while ((rc = read(110)) == 0 && seen.size() < 10000) seen.push_back(current());
        EXPECT_EQ(rc, 4270);
        return seen;
    }
    // Record numbers from READ LAST and then READ PRIOR.
    std::vector<uint32_t> walkPrior() {
        resetCursor();
        std::vector<uint32_t> seen;
        int rc = read(109);
        while (rc == 0 && seen.size() < 10000) {
            seen.push_back(current());
            rc = read(105);
        }
        EXPECT_EQ(rc, 4270);
        return seen;
    }

    std::vector<uint8_t> fileBytes() const {
        std::ifstream in(path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    uint8_t statusOf(int n) const { return fileBytes().at(size_t(HEADER + (n - 1) * SLOT)); }

    // Every live overflow entry has an open gap before the first live sorted
    // entry that orders after it.
    void expectGapMarkersHold() {
        auto bytes = fileBytes();
        int32_t entries = int32_t((bytes.size() - HEADER) / SLOT);
        auto entryAt = [&](int n) {
            const uint8_t* p = &bytes[size_t(HEADER + (n - 1) * SLOT)];
            return std::make_pair(p[0], Entry(std::string(reinterpret_cast<const char*>(p + 1), KEY),
                                              getNumber(p + 1 + KEY, byteOrder)));
        };
        for (int o = writtenSorted + 1; o <= entries; ++o) {
            auto [status, e] = entryAt(o);
            if (status & ISAM_STATUS_DELETED) continue;
            for (int s = 1; s <= writtenSorted; ++s) {
                auto [sortedStatus, se] = entryAt(s);
                if ((sortedStatus & ISAM_STATUS_DELETED) || se < e) continue;
                EXPECT_EQ(sortedStatus & ISAM_STATUS_NO_GAP, 0)
                    << "entry " << s << " hides overflow entry " << o;
                break;
            }
        }
    }

    TempDrive drive;
    DataFile keyFile;
    UFCB channel;
    int handle = 0;
    int byteOrder = 2;
    int32_t writtenSorted = 0;
};

std::vector<uint32_t> recordsOf(const std::set<Entry>& model) {
    std::vector<uint32_t> out;
    for (const auto& e : model) out.push_back(e.second);
    return out;
}

// ---- reading in key order -------------------------------------------------------

struct OrderCase {
    const char* name;
    int byteOrder;
    std::vector<Entry> sorted;
    std::vector<Entry> appended;
};

TEST_F(IsamTest, NextPriorAndLastFollowKeyOrderAcrossSortedPartAndOverflow) {
    const std::vector<OrderCase> cases = {
        {"sorted part only", 2, {{"BBBB", 2}, {"AAAA", 1}, {"CCCC", 3}, {"AAAA", 4}}, {}},
        {"overflow only", 2, {}, {{"MMMM", 5}, {"AAAA", 6}, {"ZZZZ", 1}, {"MMMM", 2}}},
        {"appends in every gap",
         2,
         {{"BBBB", 10}, {"DDDD", 11}, {"FFFF", 12}, {"HHHH", 13}},
         {{"AAAA", 20}, {"EEEE", 21}, {"IIII", 22}, {"CCCC", 23}, {"EEEA", 24}, {"GGGG", 25}}},
        {"duplicates across both parts",
         1,
         {{"KKKK", 5}, {"KKKK", 9}, {"LLLL", 1}},
         {{"KKKK", 7}, {"KKKK", 2}, {"KKKK", 12}, {"JJJJ", 3}}},
        {"bytes above 127 order after letters",
         1,
         {{"\xB0\x01\x02\x03", 4}, {"0000", 1}},
         {{"\xFF\xFF\xFF\xFF", 2}, {"9999", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        byteOrder = c.byteOrder;
        writeImage(c.sorted);
        ASSERT_EQ(openKeyFile(), 0);
        std::set<Entry> model(c.sorted.begin(), c.sorted.end());
        for (const auto& e : c.appended) {
            ASSERT_EQ(add(e), 0);
            model.insert(e);
        }
        auto expected = recordsOf(model);
        EXPECT_EQ(walkNext(), expected);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(walkPrior(), expected);
        expectGapMarkersHold();
        // The same answers after the file is opened again (fresh samples).
        ASSERT_EQ(openKeyFile(), 0);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(walkNext(), expected);
    }
}

TEST_F(IsamTest, AFreshlyIndexedFileAnswersFromTheSortedPartWithItsMarkersIntact) {
    std::vector<Entry> sorted;
    for (uint32_t i = 1; i <= 40; ++i) sorted.push_back({"K" + std::to_string(100 + i), i});
    writeImage(sorted);
    ASSERT_EQ(openKeyFile(), 0);
    auto before = fileBytes();
    for (int n = 1; n <= 40; ++n) EXPECT_EQ(statusOf(n), ISAM_STATUS_SORTED_FIRST);
    EXPECT_EQ(read(107, "K117"), 0);
    EXPECT_EQ(current(), 17u);
    EXPECT_EQ(read(110), 0);
    EXPECT_EQ(current(), 18u);
    EXPECT_EQ(read(105), 0);
    EXPECT_EQ(read(105), 0);
    EXPECT_EQ(current(), 16u);
    EXPECT_EQ(fileBytes(), before);  // reads write nothing
}

// ---- searches by key --------------------------------------------------------------

TEST_F(IsamTest, KeySearchesTakeTheFirstEntryOfARunAndTheNextKeyAtOrAfter) {
    writeImage({{"APPL", 1}, {"BEAR", 2}, {"BEAR", 5}, {"CATS", 3}, {"DOGS", 4}, {"EELS", 6}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(add({"BEAR", 8}), 0);
    ASSERT_EQ(add({"BEAR", 3}), 0);  // orders before the sorted BEAR 5
    ASSERT_EQ(add({"CATZ", 9}), 0);
    ASSERT_EQ(add({"ZEBR", 10}), 0);
    const std::vector<ReadCase> cases = {
        {107, "BEAR", 0, 2},     // first of four equal keys over both parts
        {107, "bear", 0, 2},     // the search key is transformed like the entries
        {107, "CAT", 0, 3},      // partial key
        {107, "CATZ", 0, 9},     // only in the overflow
        {107, "BEAS", 4272, 0},  // absent
        {107, "ZZZZ", 4272, 0},  // past everything
        {108, "BEAS", 0, 3},     // the next key
        {108, "CATT", 0, 9},     // the next key is in the overflow
        {108, "E", 0, 6},       {108, "ZEBR", 0, 10},
        {108, "ZEBS", 4272, 0},  // past the end is "key not found"
        {108, "", 0, 1},         // no key: the first entry
        {108, "\x01", 0, 1},
    };
    expectReads(cases);
    // Reading on from a found entry continues in key order through both parts.
    ASSERT_EQ(read(107, "BEAR"), 0);
    std::vector<uint32_t> run{current()};
    while (read(110) == 0 && current() != 4) run.push_back(current());
    EXPECT_EQ(run, (std::vector<uint32_t>{2, 3, 5, 8, 3, 9}));
    ASSERT_EQ(read(107, "CATZ"), 0);
    ASSERT_EQ(read(105), 0);
    EXPECT_EQ(current(), 3u);  // CATS 3, sorted
    ASSERT_EQ(read(105), 0);
    EXPECT_EQ(current(), 8u);  // BEAR 8, overflow
}

TEST_F(IsamTest, ReadsAtTheEndsAndWithoutAPosition) {
    writeImage({});
    ASSERT_EQ(openKeyFile(), 0);
    EXPECT_EQ(read(110), 4270);
    EXPECT_EQ(read(109), 4270);
    EXPECT_EQ(read(107, "AAAA"), 4272);
    EXPECT_EQ(read(108, "AAAA"), 4272);
    EXPECT_EQ(read(104), 715);  // nothing read yet
    EXPECT_EQ(read(106), 719);

    writeImage({{"AAAA", 1}, {"BBBB", 2}});
    ASSERT_EQ(openKeyFile(), 0);
    resetCursor();
    EXPECT_EQ(read(105), 0);  // no position: PRIOR starts at the last entry
    EXPECT_EQ(current(), 2u);
    ASSERT_EQ(read(108, "A"), 0);
    EXPECT_EQ(read(105), 4270);
    EXPECT_EQ(current(), 1u);  // a failed read leaves the position
    EXPECT_EQ(read(104), 0);
    EXPECT_EQ(current(), 1u);
    ASSERT_EQ(read(110), 0);
    EXPECT_EQ(read(110), 4270);
    EXPECT_EQ(read(104), 0);
    EXPECT_EQ(current(), 2u);
}

// ---- data records and key-only reads ------------------------------------------------

TEST_F(IsamTest, EntriesWhoseDataRecordIsGoneAreSkippedInTheDirectionOfTheRead) {
    writeImage({{"AAAA", 1}, {"BBBB", 2}, {"BBBB", 3}, {"CCCC", 4}, {"DDDD", 5}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(add({"BBBB", 6}), 0);
    s_missing = {2, 3, 5};
    const std::vector<ReadCase> cases = {
        {107, "BBBB", 0, 6},                             // equal keys after the missing ones
        {108, "BBBB", 0, 6},    {107, "DDDD", 4272, 0},  // nothing after it
        {108, "DDDC", 4272, 0}, {109, "", 0, 4},         // LAST moves back over DDDD 5
    };
    expectReads(cases);
    s_missing = {6};
    ASSERT_EQ(read(107, "BBBB"), 0);
    EXPECT_EQ(current(), 2u);
    s_missing = {3, 6, 2};
    EXPECT_EQ(read(105), 0);
    EXPECT_EQ(current(), 1u);
    s_missing = {4, 5};
    resetCursor();
    EXPECT_EQ(read(108, "C"), 4272);  // no record at or after "C" is there
    s_missing = {4};
    EXPECT_EQ(read(107, "CCCC"), 4272);  // DDDD follows, but it is another key
    EXPECT_EQ(read(108, "CCCC"), 0);
    EXPECT_EQ(current(), 5u);
}

TEST_F(IsamTest, KeyOnlyReadPutsTheEntryInTheBufferAndReadsNoRecord) {
    byteOrder = 1;
    writeImage({{"ABCD", 0x01020304}});
    ASSERT_EQ(openKeyFile(), 0);
    channel.keyOnly = 1;
    s_missing = {0x01020304};  // a data read would fail
    ASSERT_EQ(read(107, "ABCD"), 0);
    int32_t length;
    std::memcpy(&length, channel.ufbuffer, 4);
    EXPECT_EQ(length, KEY + 4);
    EXPECT_EQ(std::memcmp(channel.ufbuffer + 4, "ABCD\x01\x02\x03\x04", 8), 0);
    EXPECT_TRUE(s_dataReads.empty());
    EXPECT_EQ(channel.keyOnly, 0);       // one request only
    EXPECT_EQ(read(107, "ABCD"), 4272);  // now the data record is read: it is gone
}

// ---- appends and gap markers -----------------------------------------------------

TEST_F(IsamTest, AppendsMarkOneGapAndWriteNoMarkerForKeysInOrderInTheSameGap) {
    writeImage({{"AAAA", 1}, {"MMMM", 2}, {"ZZZA", 3}});
    ASSERT_EQ(openKeyFile(), 0);
    int writes = 0, reads = 0;
    setOsCallHook([&](OsCall call, size_t*) {
        if (call == OsCall::write) ++writes;
        if (call == OsCall::read) ++reads;
        return 0;
    });
    struct Case {
        Entry entry;
        int writes;         // the entry, plus a marker byte
        bool searched;      // the sorted part was read to find the gap
        uint8_t statusOf2;  // MMMM, bound of the gap (AAAA, MMMM)
        uint8_t statusOf3;
    };
    const std::vector<Case> cases = {
        {{"ZZZZ", 4}, 1, false, '#', '#'},  // after the whole sorted part: nothing marked
        {{"BBBB", 5}, 2, true, ' ' | 0x02, '#'},
        {{"CCCC", 6}, 1, false, ' ' | 0x02, '#'},  // in order within the same gap
        {{"DDDD", 7}, 1, false, ' ' | 0x02, '#'},
        {{"NNNN", 8}, 2, true, ' ' | 0x02, ' ' | 0x02},
        {{"BBBA", 9}, 1, true, ' ' | 0x02, ' ' | 0x02},  // before the last key added; its gap is open already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.first);
        writes = reads = 0;
        ASSERT_EQ(add(c.entry), 0);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(reads > 0, c.searched);
        EXPECT_EQ(statusOf(2), c.statusOf2);
        EXPECT_EQ(statusOf(3), c.statusOf3);
    }
    setOsCallHook(nullptr);
    EXPECT_EQ(keyFile.recordCount, 9);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{1, 9, 5, 6, 7, 2, 8, 3, 4}));
    // Reading on from the last sorted entry finds the larger appended key.
    ASSERT_EQ(read(107, "ZZZA"), 0);
    ASSERT_EQ(read(110), 0);
    EXPECT_EQ(current(), 4u);
}

TEST_F(IsamTest, AppendRefusesAFileOffTheEntryGrid) {
    writeImage({{"AAAA", 1}}, {}, -1, 3);
    ASSERT_EQ(openKeyFile(), 0);
    auto before = fileBytes();
    EXPECT_EQ(add({"BBBB", 2}), 4271);
    EXPECT_EQ(fileBytes(), before);
}

// ---- deletes and rewrites -----------------------------------------------------------

TEST_F(IsamTest, DeleteHidesTheEntryAndHandsAnOpenGapToTheNextLiveEntry) {
    writeImage({{"AAAA", 1}, {"CCCC", 2}, {"EEEE", 3}, {"GGGG", 4}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(add({"BBBB", 5}), 0);  // opens the gap before CCCC
    EXPECT_EQ(statusOf(2) & ISAM_STATUS_NO_GAP, 0);
    EXPECT_NE(statusOf(3) & ISAM_STATUS_NO_GAP, 0);
    ASSERT_EQ(remove({"CCCC", 2}), 0);
    EXPECT_NE(statusOf(2) & ISAM_STATUS_DELETED, 0);
    EXPECT_EQ(statusOf(3) & ISAM_STATUS_NO_GAP, 0);  // the marker moved on to EEEE
    expectGapMarkersHold();
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{1, 5, 3, 4}));
    EXPECT_EQ(walkPrior(), (std::vector<uint32_t>{4, 3, 5, 1}));
    EXPECT_EQ(read(107, "CCCC"), 4272);
    // Deleting an entry whose gap is closed leaves the next marker alone.
    ASSERT_EQ(remove({"GGGG", 4}), 0);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{1, 5, 3}));
    // An entry that is not there (wrong record number) is no error.
    auto before = fileBytes();
    EXPECT_EQ(remove({"AAAA", 9}), 0);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(remove({"BBBB", 5}), 0);  // an overflow entry
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(isamDeleteKey(1, KEY + 1, &channel, keyRecord({"AAAA", 1}, byteOrder).data()), 4127);
}

TEST_F(IsamTest, DeleteOfTheEntryLastReadTakesThatEntryAmongEqualKeys) {
    writeImage({{"KKKK", 1}, {"KKKK", 2}, {"KKKK", 3}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(add({"KKKK", 4}), 0);
    ASSERT_EQ(read(107, "KKKK"), 0);
    ASSERT_EQ(read(110), 0);
    ASSERT_EQ(current(), 2u);
    ASSERT_EQ(remove({"KKKK", 2}), 0);
    EXPECT_NE(statusOf(2) & ISAM_STATUS_DELETED, 0);
    // A remembered position that names another entry is not trusted.
    ASSERT_EQ(read(107, "KKKK"), 0);
    ASSERT_EQ(remove({"KKKK", 4}), 0);
    EXPECT_EQ(statusOf(1) & ISAM_STATUS_DELETED, 0);
    EXPECT_NE(statusOf(4) & ISAM_STATUS_DELETED, 0);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(IsamTest, PriorFromAnEntryDeletedMeanwhileFindsEntriesAppendedBeforeIt) {
    writeImage({{"AAAA", 1}, {"CCCC", 2}, {"EEEE", 3}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(read(107, "CCCC"), 0);
    // Another channel deletes the entry this one stands on, then appends a
    // key before it: the open gap is marked on the next live entry.
    UFCB other;
    other.keyFile = &keyFile;
    ASSERT_EQ(isamDeleteKey(2, KEY, &other, keyRecord({"CCCC", 2}, byteOrder).data()), 0);
    ASSERT_EQ(isamAddKey(&other, keyRecord({"BBBB", 4}, byteOrder).data(), 0), 0);
    EXPECT_NE(statusOf(2) & ISAM_STATUS_NO_GAP, 0);
    EXPECT_EQ(statusOf(3) & ISAM_STATUS_NO_GAP, 0);
    std::free(other.uflastkey);
    ASSERT_EQ(read(105), 0);
    EXPECT_EQ(current(), 4u);
    ASSERT_EQ(read(105), 0);
    EXPECT_EQ(current(), 1u);
}

TEST_F(IsamTest, RewriteMovesTheRecordToItsNewKey) {
    writeImage({{"AAAA", 1}, {"BBBB", 2}, {"CCCC", 3}});
    ASSERT_EQ(openKeyFile(), 0);
    ASSERT_EQ(rewrite({"AAAA", 1}, {"BBBC", 1}), 0);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{2, 1, 3}));
    ASSERT_EQ(rewrite({"BBBC", 1}, {"ZZZZ", 1}), 0);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(read(107, "BBBC"), 4272);
    EXPECT_EQ(keyFile.recordCount, 5);
    expectGapMarkersHold();
}

// ---- the model ------------------------------------------------------------------------

// Random appends, deletes and rewrites over a small key alphabet (many
// duplicates), with the file re-indexed now and then as INDEX would, checked
// against the model after every few steps.
TEST_F(IsamTest, RandomChangesAgreeWithAModel) {
    for (int order : {2, 1}) {
        SCOPED_TRACE(order);
        byteOrder = order;
        std::mt19937 random(1234u + unsigned(order));
        auto randomKey = [&] {
            std::string k(KEY, 'A');
            k[0] = char('A' + random() % 6);
            k[1] = char('A' + random() % 3);
            return k;
        };
        std::set<Entry> model;
        uint32_t nextRecord = 1;
        for (int i = 0; i < 30; ++i) model.insert({randomKey(), nextRecord++});
        writeImage(std::vector<Entry>(model.begin(), model.end()));
        ASSERT_EQ(openKeyFile(), 0);
        auto pick = [&] {
            auto it = model.begin();
            std::advance(it, long(random() % model.size()));
            return *it;
        };
        for (int step = 1; step <= 240; ++step) {
            unsigned what = random() % 10;
            if (what < 5 || model.size() < 3) {
                Entry e{randomKey(), nextRecord++};
                ASSERT_EQ(add(e), 0);
                model.insert(e);
            } else if (what < 8) {
                Entry e = pick();
                if (what == 7) {
                    ASSERT_EQ(read(107, e.first), 0);  // positions on some entry of that key
                } else {
                    resetCursor();
                }
                ASSERT_EQ(remove(e), 0);
                model.erase(e);
            } else {
                Entry from = pick(), to{randomKey(), from.second};
                ASSERT_EQ(rewrite(from, to), 0);
                model.erase(from);
                model.insert(to);
            }
            if (step % 20 != 0) continue;
            auto expected = recordsOf(model);
            ASSERT_EQ(walkNext(), expected) << "step " << step;
            std::reverse(expected.begin(), expected.end());
            ASSERT_EQ(walkPrior(), expected) << "step " << step;
            expectGapMarkersHold();
            for (int probe = 0; probe < 8; ++probe) {
                std::string key = randomKey().substr(0, 1 + random() % KEY);
                auto it = std::find_if(model.begin(), model.end(), [&](const Entry& e) {
                    return e.first.compare(0, key.size(), key) >= 0;
                });
                bool equal = it != model.end() && it->first.compare(0, key.size(), key) == 0;
                resetCursor();
                ASSERT_EQ(read(108, key), it == model.end() ? 4272 : 0) << key;
                if (it != model.end()) {
                    EXPECT_EQ(current(), it->second) << key;
                }
                resetCursor();
                ASSERT_EQ(read(107, key), equal ? 0 : 4272) << key;
                if (equal) {
                    EXPECT_EQ(current(), it->second) << key;
                }
            }
            if (step % 80 == 0) {
                writeImage(std::vector<Entry>(model.begin(), model.end()));
                ASSERT_EQ(openKeyFile(), 0);
            }
        }
    }
}

// ---- damaged files and locks ------------------------------------------------------------

TEST_F(IsamTest, DamagedCountsAndLengthsAreRefusedWithoutACrash) {
    struct Case {
        const char* name;
        int32_t sortedCount;
        size_t trailing;
        int16_t recordLength;
        int16_t headerLength;
    };
    const std::vector<Case> cases = {
        {"sorted count beyond the entries", 5, 0, KEY + 4, HEADER},
        {"negative sorted count", -2, 0, KEY + 4, HEADER},
        {"record length too short", 3, 0, 4, HEADER},
        {"record length beyond the widest key", 3, 0, MAX_KEY_WIDTH + 5, HEADER},
        {"record length that is not the key width + 4", 3, 0, KEY + 5, HEADER},
        {"header shorter than a header", 3, 0, KEY + 4, 10},
        {"header longer than the file", 0, 0, KEY + 4, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeImage({{"AAAA", 1}, {"BBBB", 2}, {"CCCC", 3}}, {}, c.sortedCount < 0 ? 0 : c.sortedCount,
                   c.trailing);
        writtenSorted = c.sortedCount;
        closeKeyFile();
        keyFile = DataFile();
        keyFile.kind = FILETYPE_INTERNAL;
        keyFile.recordLength = c.recordLength;
        keyFile.headerLength = c.headerLength;
        keyFile.keyWidth = KEY;
        keyFile.version = c.sortedCount;
        keyFile.byteOrder = 2;
        handle = qdOpenFile(NAME, nullptr, 2, 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(isamOpen(&keyFile, handle), 4123);
        EXPECT_EQ(keyFile.indexWork, nullptr);
        keyFile.handle = handle;
        channel.keyFile = &keyFile;
        EXPECT_EQ(read(110), 4123);
        EXPECT_EQ(read(107, "AAAA"), 4123);
        EXPECT_EQ(add({"DDDD", 4}), 4123);
    }
}

TEST_F(IsamTest, AFileCutShortUnderAnOpenChannelIsRefused) {
    std::vector<Entry> sorted;
    for (uint32_t i = 1; i <= 30; ++i) sorted.push_back({"K" + std::to_string(100 + i), i});
    writeImage(sorted);
    ASSERT_EQ(openKeyFile(), 0);
    std::filesystem::resize_file(path(), HEADER + 10 * SLOT + 4);
    EXPECT_EQ(read(107, "K125"), 4123);
    EXPECT_EQ(read(110), 4123);
    EXPECT_EQ(add({"K200", 40}), 4123);
}

TEST_F(IsamTest, LockedEntriesAndUpdateLockTimeOut) {
    setPauseHook([](int64_t) {});
    writeImage({{"AAAA", 1}, {"BBBB", 2}});
    int other = qdOpenFile(NAME, nullptr, 2, 0);
    ASSERT_GT(other, 0);
    // A sampled entry locked by another open: OPEN time out.
    ASSERT_EQ(lockShareRegion(HEADER, SLOT, other, 0, 1), 0);
    EXPECT_EQ(openKeyFile(), 4146);
    unlockShareRegion(HEADER, SLOT, other);
    ASSERT_EQ(openKeyFile(), 0);
    // A shared channel waits for the update lock on reads and deletes.
    channel.shareMode = SHAREMODE_OUTSHR;
    ASSERT_EQ(lockShareRegion(shareLockBase() - 3, 1, other, 0, 1), 0);
    EXPECT_EQ(read(110), 61);
    EXPECT_EQ(remove({"AAAA", 1}), 61);
    unlockShareRegion(shareLockBase() - 3, 1, other);
    // Held by this channel's own caller (WRITE), appends and deletes run inside it.
    ASSERT_EQ(isamTakeUpdateLock(&keyFile, 10051), 0);
    EXPECT_EQ(lockShareRegion(shareLockBase() - 3, 1, other, 0, 1), 61);
    EXPECT_EQ(add({"CCCC", 3}), 0);
    EXPECT_EQ(remove({"AAAA", 1}), 0);
    EXPECT_EQ(rewrite({"BBBB", 2}, {"DDDD", 2}), 0);
    EXPECT_EQ(read(108, "A"), 0);
    isamReleaseUpdateLock(&keyFile);
    EXPECT_EQ(lockShareRegion(shareLockBase() - 3, 1, other, 0, 1), 0);
    unlockShareRegion(shareLockBase() - 3, 1, other);
    qdCloseFile(other);
    EXPECT_EQ(walkNext(), (std::vector<uint32_t>{3, 2}));
}

// Two runtimes appending to one key file, each taking the update lock around
// its append as WRITE does: no entry is lost or overwritten.
TEST_F(IsamTest, TwoProcessesAppendingUnderTheUpdateLockLoseNoEntry) {
    writeImage({{"AAAA", 1}, {"MMMM", 2}, {"ZZZZ", 3}});
    // Lock rounds pause 5 ms instead of a second each: the 16 rounds of the
    // update lock's wait still outlast a holder that the machine's load keeps
    // from running for a while.
    setPauseHook([](int64_t) { ::usleep(5000); });
    constexpr int COUNT = 200;
    auto appendAll = [&](char prefix, uint32_t firstRecord) {
        int failures = 0;
        if (openKeyFile() != 0) return 100;
        channel.shareMode = SHAREMODE_OUTSHR;
        for (int i = 0; i < COUNT; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "%c%03d", prefix, i);
            if (isamTakeUpdateLock(&keyFile, 10051) != 0) {
                ++failures;
                continue;
            }
            failures += add({std::string(key, KEY), firstRecord + uint32_t(i)}) != 0;
            isamReleaseUpdateLock(&keyFile);
        }
        return failures;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(appendAll('C', 1000));  // its own open of the file
    EXPECT_EQ(appendAll('P', 2000), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(fileBytes().size(), size_t(HEADER + (3 + 2 * COUNT) * SLOT));
    std::set<Entry> model{{"AAAA", 1}, {"MMMM", 2}, {"ZZZZ", 3}};
    for (int i = 0; i < COUNT; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%03d", i);
        model.insert({"C" + std::string(key), 1000 + uint32_t(i)});
        model.insert({"P" + std::string(key), 2000 + uint32_t(i)});
    }
    ASSERT_EQ(openKeyFile(), 0);
    EXPECT_EQ(walkNext(), recordsOf(model));
    expectGapMarkersHold();
}

}  // namespace
