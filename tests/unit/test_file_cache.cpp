// The pages a slot keeps of a file that no other process writes: reads
// served from memory without a system call, writes that reach the file at
// once and keep every slot of the file current, and the end of the file
// and truncation never answered from stale pages.
#include "file_os.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resetFileLayerForTest()) << "a slot was left open";
        std::string pattern = (fs::temp_directory_path() / "lmfilecacheXXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir = pattern;
        setOsCallHook([this](OsCall call, size_t*) {
            ++calls[call];
            return 0;
        });
    }
    void TearDown() override {
        for (int slot = 1; slot < FILE_SLOT_COUNT; ++slot)
            if (fileDescriptorForTest(slot) >= 0) closeFile(slot);
        setOsCallHook(nullptr);
        fs::remove_all(dir);
    }
    std::string path() const { return (dir / "f").string(); }
    std::string content() const {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A file of n bytes 'a' + i % 26, opened read-write with pages kept.
    int cachedFile(int n) {
        std::string bytes;
        for (int i = 0; i < n; ++i) bytes += char('a' + i % 26);
        std::ofstream(path(), std::ios::binary) << bytes;
        int slot = openFile(OFW_EXISTING, path().c_str(), 1);
        EXPECT_GT(slot, 0);
        EXPECT_EQ(setFileCaching(slot, true), 0);
        return slot;
    }
    std::string readAt(int slot, int64_t at, int count) {
        std::string buffer(size_t(count), '\0');
        EXPECT_EQ(seekFile(slot, at, LM_SEEK_SET), at);
        int got = readFile(count, slot, buffer.data());
        buffer.resize(got < 0 ? 0 : size_t(got));
        return buffer;
    }
    void writeAt(int slot, int64_t at, const std::string& bytes) {
        EXPECT_EQ(seekFile(slot, at, LM_SEEK_SET), at);
        EXPECT_EQ(writeFile(slot, bytes.data(), int(bytes.size())), int(bytes.size()));
    }

    fs::path dir;
    std::map<OsCall, int> calls;
};

TEST_F(FileCache, ARecordReadAgainCostsNoSystemCall) {
    int slot = cachedFile(10000);
    EXPECT_EQ(readAt(slot, 4090, 12), content().substr(4090, 12));  // across two pages
    int reads = calls[OsCall::read];
    EXPECT_EQ(reads, 2);  // each page read whole, once
    for (int64_t at : {4090, 4096, 4000, 5000})
        EXPECT_EQ(readAt(slot, at, 50), content().substr(size_t(at), 50)) << at;
    EXPECT_EQ(calls[OsCall::read], reads);
    // Without pages every read is a system call again.
    EXPECT_EQ(setFileCaching(slot, false), 0);
    EXPECT_FALSE(fileCaching(slot));
    readAt(slot, 4096, 50);
    EXPECT_EQ(calls[OsCall::read], reads + 1);
}

TEST_F(FileCache, WritesReachTheFileAtOnceAndEverySlotOfIt) {
    int slot = cachedFile(9000);
    int other = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(other, 0);
    ASSERT_EQ(setFileCaching(other, true), 0);
    readAt(slot, 0, 9000);
    readAt(other, 0, 9000);
    writeAt(other, 4094, "XYZW");  // across a page boundary
    EXPECT_EQ(content().substr(4094, 4), "XYZW");  // nothing waits in memory
    EXPECT_EQ(readAt(slot, 4090, 10), content().substr(4090, 10));
    EXPECT_EQ(readAt(other, 4090, 10), content().substr(4090, 10));
}

// The last page holds only what the file had; the file grows by writes of
// this process (appends, and a write beyond the end that leaves a gap).
TEST_F(FileCache, TheEndOfTheFileIsNeverTakenFromAPage) {
    int slot = cachedFile(100);
    EXPECT_EQ(readAt(slot, 90, 10), content().substr(90, 10));
    // A read past the end is short and says so, as without pages.
    EXPECT_EQ(readAt(slot, 95, 10), content().substr(95, 5));
    EXPECT_EQ(getLmError(), 4270);
    writeAt(slot, 100, "APPENDED");
    EXPECT_EQ(readAt(slot, 96, 12), content().substr(96, 12));
    writeAt(slot, 300, "GAP");  // bytes 108-299 are zeros now
    EXPECT_EQ(readAt(slot, 100, 203), content().substr(100, 203));
    EXPECT_EQ(content().size(), 303u);
    writeAt(slot, 5000, "NEXTPAGE");
    EXPECT_EQ(readAt(slot, 4990, 18), content().substr(4990, 18));
}

TEST_F(FileCache, TruncationDropsThePages) {
    int slot = cachedFile(5000);
    readAt(slot, 0, 100);
    ASSERT_EQ(truncateFile(slot), 0);
    EXPECT_EQ(readAt(slot, 0, 100), "");
    writeAt(slot, 0, "fresh");
    EXPECT_EQ(readAt(slot, 0, 5), "fresh");
}

// Large reads (read-ahead buffers, copies) go to the file and leave the
// pages as they were; what they read is the file's.
TEST_F(FileCache, LargeReadsGoToTheFile) {
    int slot = cachedFile(40000);
    writeAt(slot, 20000, "MARK");
    int reads = calls[OsCall::read];
    EXPECT_EQ(readAt(slot, 0, 40000), content());
    EXPECT_EQ(calls[OsCall::read], reads + 1);
}

// Without a test watching the system calls, a file whose pages are kept is
// mapped: reads and writes inside it are copies. What they copy in is in
// the file at once, for every slot of it and for any other reader, and
// the end of the file and a file changed behind the slot are followed.
class MappedFile : public FileCache {
protected:
    void SetUp() override {
        FileCache::SetUp();
        setOsCallHook(nullptr);
        setPauseHook([](int64_t) {});  // a refused write is not tried again after real pauses
    }
    void TearDown() override {
        setPauseHook(nullptr);
        FileCache::TearDown();
    }
};

TEST_F(MappedFile, TransfersInsideAndBeyondTheEndMatchTheFile) {
    int slot = cachedFile(10000);
    int other = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(other, 0);
    ASSERT_EQ(setFileCaching(other, true), 0);
    struct Step {
        int64_t at;
        std::string bytes;  // written through slot
    } steps[] = {
        {10, "inside"},
        {4093, "ACROSSPAGES"},
        {9995, "OVERTHEEND"},     // partly beyond: the file grows
        {10005, "APPENDED"},      // at the new end
        {20000, "AFTERAGAP"},     // beyond the end: zeros between
        {12000, "INTHEGAP"},      // into the gap just made
    };
    for (const Step& step : steps) {
        writeAt(slot, step.at, step.bytes);
        std::string file = content();
        ASSERT_EQ(file.substr(size_t(step.at), step.bytes.size()), step.bytes) << step.at;
        for (int s : {slot, other}) {
            EXPECT_EQ(readAt(s, 0, int(file.size())), file) << step.at;
            EXPECT_EQ(readAt(s, int64_t(file.size()) - 3, 10), file.substr(file.size() - 3)) << step.at;
            EXPECT_EQ(getLmError(), 4270);
        }
    }
    // A read-only slot reads through its map and still refuses to write.
    int reader = openFile(OFW_EXISTING, path().c_str(), 0);
    ASSERT_GT(reader, 0);
    ASSERT_EQ(setFileCaching(reader, true), 0);
    EXPECT_EQ(readAt(reader, 4093, 11), "ACROSSPAGES");
    EXPECT_EQ(seekFile(reader, 0, LM_SEEK_SET), 0);
    EXPECT_EQ(writeFile(reader, "no", 2), -1);
    EXPECT_EQ(content().substr(0, 2), "ab");
}

// Another program may still shrink or grow the file (nothing stops a tool
// outside the runtime): a mapped page the file lost is not a crash, and a
// slot that keeps no pages (a shared file) reads what the file holds now.
TEST_F(MappedFile, AFileShrunkOrGrownBehindTheSlotIsReadAsItIsNow) {
    int slot = cachedFile(20000);
    ASSERT_EQ(setFileCaching(slot, false), 0);
    EXPECT_EQ(readAt(slot, 12000, 10), content().substr(12000, 10));
    ASSERT_EQ(::truncate(path().c_str(), 100), 0);
    EXPECT_EQ(readAt(slot, 12000, 10), "");
    EXPECT_EQ(getLmError(), 4270);
    EXPECT_EQ(readAt(slot, 90, 20), content().substr(90, 10));
    writeAt(slot, 16000, "AGAIN");  // the file grows again through the slot
    EXPECT_EQ(content().size(), 16005u);
    EXPECT_EQ(readAt(slot, 15998, 7), std::string(2, '\0') + "AGAIN");
    {
        std::ofstream out(path(), std::ios::binary | std::ios::app);
        out << "GROWN";
    }
    EXPECT_EQ(readAt(slot, 16000, 10), "AGAINGROWN");
}

// A slot that keeps pages of a mapped file takes a page whole from the map
// the first time it reads in it, and answers from the page after that
// (the pages are in huge pages of the process, the map in the kernel's
// small ones). Whatever the slot writes reaches the file at once and the
// pages it has: in place, across pages, appended to a last page that
// holds fewer bytes, beyond the end.
TEST_F(MappedFile, KeptPagesAnswerAsTheFileDoes) {
    int slot = cachedFile(10000);
    int other = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(other, 0);
    ASSERT_EQ(setFileCaching(other, true), 0);
    for (int64_t at : {0, 4090, 8190, 9990})
        EXPECT_EQ(readAt(slot, at, 10), content().substr(size_t(at), 10)) << at;
    struct Step {
        int64_t at;
        std::string bytes;
    } steps[] = {
        {100, "inplace"},  {4094, "ACROSS"}, {10000, "APPENDED"}, {10008, "MORE"},
        {12290, "BEYOND"}, {11000, "GAP"},   {0, "FIRST"},
    };
    for (const Step& step : steps) {
        writeAt(step.at == 11000 ? other : slot, step.at, step.bytes);
        std::string file = content();
        ASSERT_EQ(file.substr(size_t(step.at), step.bytes.size()), step.bytes) << step.at;
        for (int s : {slot, other}) {
            for (int64_t at = 0; at < int64_t(file.size()); at += 997)
                EXPECT_EQ(readAt(s, at, 40), file.substr(size_t(at), 40)) << step.at << " " << at;
            EXPECT_EQ(readAt(s, int64_t(file.size()) - 3, 10), file.substr(file.size() - 3)) << step.at;
            EXPECT_EQ(getLmError(), 4270);
        }
    }
    // A file larger than the pages hold is read through the map: each read
    // is what the file has.
    std::string file = content();
    ASSERT_EQ(::truncate(path().c_str(), 20 << 20), 0);
    int large = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(large, 0);
    ASSERT_EQ(setFileCaching(large, true), 0);
    writeAt(large, (20 << 20) - 4, "TAIL");
    EXPECT_EQ(readAt(large, 4090, 10), file.substr(4090, 10));
    EXPECT_EQ(readAt(large, (20 << 20) - 8, 8), std::string(4, '\0') + "TAIL");
}

// The pages of a slot that keeps them are what this process read and
// wrote: a tool outside the runtime that shrinks the file behind it (a
// file opened alone) makes no crash; a page the slot holds answers as the
// slot left it, one it does not hold is read from what the file has now.
TEST_F(MappedFile, AFileShrunkBehindKeptPagesIsNoCrash) {
    int slot = cachedFile(20000);
    std::string before = content();
    EXPECT_EQ(readAt(slot, 12000, 10), before.substr(12000, 10));
    ASSERT_EQ(::truncate(path().c_str(), 100), 0);
    EXPECT_EQ(readAt(slot, 12000, 10), before.substr(12000, 10));
    EXPECT_EQ(readAt(slot, 16000, 10), "");
    EXPECT_EQ(getLmError(), 4270);
    EXPECT_EQ(readAt(slot, 90, 20), before.substr(90, 10));
    writeAt(slot, 16000, "AGAIN");
    EXPECT_EQ(content().size(), 16005u);
    EXPECT_EQ(readAt(slot, 15998, 7), std::string(2, '\0') + "AGAIN");
}

// The size of a file whose pages a slot keeps is known without a system
// call: it follows what this process writes through any slot of the file
// and its truncation. A slot that keeps no pages does not know it.
TEST_F(MappedFile, AKeptFileKnowsItsSizeAsThisProcessLeftIt) {
    int slot = cachedFile(1000);
    int other = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(other, 0);
    ASSERT_EQ(setFileCaching(other, true), 0);
    EXPECT_EQ(keptFileSize(slot), 1000);
    writeAt(slot, 1000, "APPENDED");
    EXPECT_EQ(keptFileSize(slot), 1008);
    EXPECT_EQ(keptFileSize(other), 1008);
    writeAt(other, 5000, "BEYOND");
    EXPECT_EQ(keptFileSize(slot), 5006);
    writeAt(slot, 10, "inside");
    EXPECT_EQ(keptFileSize(slot), 5006);
    EXPECT_EQ(getFileSize(slot), 5006);
    ASSERT_EQ(truncateFile(other), 0);
    EXPECT_EQ(keptFileSize(slot), 0);
    writeAt(slot, 0, "again");
    EXPECT_EQ(keptFileSize(other), 5);
    EXPECT_EQ(int64_t(content().size()), keptFileSize(slot));
    ASSERT_EQ(setFileCaching(slot, false), 0);
    EXPECT_EQ(keptFileSize(slot), -1);
    EXPECT_EQ(keptFileSize(other), 5);
}

// Asking for bytes ahead of a read changes nothing that is read, wherever
// the bytes are (kept pages, the map, beyond the end, no such slot).
TEST_F(MappedFile, BytesAskedForAheadReadAsTheyAre) {
    int slot = cachedFile(9000);
    std::string file = content();
    prefetchFileBytes(slot, 4090, 81);  // not kept yet: the map
    EXPECT_EQ(readAt(slot, 4090, 81), file.substr(4090, 81));
    prefetchFileBytes(slot, 4090, 81);  // kept now
    prefetchFileBytes(slot, 8990, 81);  // past the end
    prefetchFileBytes(slot, -5, 10);
    prefetchFileBytes(slot, 0, 0);
    prefetchFileBytes(FILE_SLOT_COUNT - 1, 0, 10);
    EXPECT_EQ(readAt(slot, 8990, 81), file.substr(8990));
    EXPECT_EQ(readAt(slot, 0, 9000), file);
}

// A file that other processes write (pages not kept) is mapped as well:
// the map is the kernel's pages of the file, so what another process
// writes in place or appends is what the slot reads next.
TEST_F(MappedFile, ASharedFileReadsWhatOthersWroteAtOnce) {
    int slot = cachedFile(9000);
    ASSERT_EQ(setFileCaching(slot, false), 0);
    EXPECT_EQ(readAt(slot, 4090, 10), content().substr(4090, 10));
    {
        std::fstream other(path(), std::ios::binary | std::ios::in | std::ios::out);
        other.seekp(4092);
        other << "OTHER";
        other.seekp(0, std::ios::end);
        other << "MORE";
    }
    EXPECT_EQ(readAt(slot, 4090, 10), content().substr(4090, 10));
    EXPECT_EQ(content().substr(4092, 5), "OTHER");
    EXPECT_EQ(readAt(slot, 8998, 10), content().substr(8998));
    writeAt(slot, 9004, "MINE");
    EXPECT_EQ(content().substr(9000), "MOREMINE");
    EXPECT_EQ(readAt(slot, 9000, 8), "MOREMINE");
}

// A file held alone may let its appends take room allocated ahead, laid
// out as empty slots (here: 8-byte slots after a 10-byte header, each
// beginning with 'D'). The file then seems to end at the bytes written for
// every read and size the slot gives, while the file on disk holds the
// room; at close it is cut back to exactly the bytes written.
class GrowthRoom : public MappedFile {
protected:
    static constexpr int HEADER = 10, SLOT = 8;
    int roomFile(int records) {
        int slot = cachedFile(HEADER + SLOT * records);
        EXPECT_EQ(keepGrowthRoom(slot, HEADER, SLOT, 'D'), 0);
        EXPECT_TRUE(holdsGrowthRoom(slot));
        return slot;
    }
    static std::string record(int n) { return "R" + std::to_string(1000000 + n); }
    static std::string emptySlot() { return "D" + std::string(SLOT - 1, '\0'); }
    // Appends records first .. last - 1 at the end, as the data layer does.
    void append(int slot, int first, int last) {
        for (int n = first; n < last; ++n) writeAt(slot, HEADER + int64_t{SLOT} * n, record(n));
    }
};

TEST_F(GrowthRoom, AppendsAreInTheFileAtOnceAndTheFileEndsAtThem) {
    int slot = roomFile(3);
    std::string before = content();
    append(slot, 3, 40);
    std::string written = before;
    for (int n = 3; n < 40; ++n) written += record(n);
    EXPECT_EQ(getFileSize(slot), int64_t(written.size()));
    EXPECT_EQ(seekFile(slot, 0, LM_SEEK_END), int64_t(written.size()));
    EXPECT_EQ(keptFileSize(slot), int64_t(written.size()));
    EXPECT_EQ(readAt(slot, 0, int(written.size()) + 50), written);  // a read past the end is short
    EXPECT_EQ(getLmError(), 4270);
    EXPECT_EQ(readAt(slot, int64_t(written.size()) + 8, 8), "");
    // On disk: the records at once, then whole empty slots to the room's end.
    std::string disk = content();
    ASSERT_GT(disk.size(), written.size());
    EXPECT_EQ((disk.size() - HEADER) % SLOT, 0u);
    EXPECT_EQ(disk.substr(0, written.size()), written);
    for (size_t at = written.size(); at < disk.size(); at += SLOT) ASSERT_EQ(disk.substr(at, SLOT), emptySlot()) << at;
    // A write in place and a rewrite of an appended record stay inside.
    writeAt(slot, 2, "hdr");
    writeAt(slot, HEADER + SLOT * 20, record(99));
    written.replace(2, 3, "hdr");
    written.replace(HEADER + SLOT * 20, SLOT, record(99));
    EXPECT_EQ(content().substr(0, written.size()), written);
    ASSERT_EQ(closeFile(slot), 0);
    EXPECT_EQ(content(), written);
}

// The room grows in steps with the file, and a file opened again, emptied
// or cut is exactly what was written each time.
TEST_F(GrowthRoom, RoomFollowsTheFileThroughGrowthEmptyingAndCuts) {
    int slot = roomFile(0);
    append(slot, 0, 30000);  // 240 KB: several steps of room
    EXPECT_EQ(getFileSize(slot), HEADER + int64_t{SLOT} * 30000);
    EXPECT_EQ(readAt(slot, HEADER + int64_t{SLOT} * 29999, SLOT), record(29999));
    ASSERT_EQ(setFileEnd(slot, HEADER + SLOT * 5), 0);
    EXPECT_EQ(content().size(), size_t(HEADER + SLOT * 5));
    EXPECT_EQ(getFileSize(slot), HEADER + SLOT * 5);
    append(slot, 5, 7);  // room taken again after the cut
    EXPECT_EQ(readAt(slot, HEADER + SLOT * 4, 3 * SLOT), record(4) + record(5) + record(6));
    EXPECT_GT(content().size(), size_t(HEADER + SLOT * 7));
    ASSERT_EQ(truncateFile(slot), 0);
    EXPECT_EQ(getFileSize(slot), 0);
    writeAt(slot, 0, std::string(HEADER, 'h'));
    append(slot, 0, 2);
    ASSERT_EQ(closeFile(slot), 0);
    EXPECT_EQ(content(), std::string(HEADER, 'h') + record(0) + record(1));
}

// A second slot of the same file (another channel, a utility) ends the
// room at once: from then on both slots and the file agree byte for byte.
// Turning the caching off (other processes may write) ends it as well.
TEST_F(GrowthRoom, AnotherSlotOfTheFileOrSharingEndsTheRoom) {
    int slot = roomFile(2);
    append(slot, 2, 10);
    std::string written = content().substr(0, size_t(HEADER + SLOT * 10));
    int other = openFile(OFW_EXISTING, path().c_str(), 1);
    ASSERT_GT(other, 0);
    EXPECT_EQ(content(), written);
    EXPECT_FALSE(holdsGrowthRoom(slot));
    EXPECT_EQ(keepGrowthRoom(other, HEADER, SLOT, 'D'), 0);
    EXPECT_FALSE(holdsGrowthRoom(other));  // not alone
    append(other, 10, 12);
    append(slot, 12, 14);
    written += record(10) + record(11) + record(12) + record(13);
    EXPECT_EQ(content(), written);
    EXPECT_EQ(readAt(other, 0, 1000), written);
    ASSERT_EQ(closeFile(other), 0);

    ASSERT_EQ(keepGrowthRoom(slot, HEADER, SLOT, 'D'), 0);
    append(slot, 14, 16);
    EXPECT_GT(content().size(), written.size() + 2 * SLOT);
    ASSERT_EQ(setFileCaching(slot, false), 0);
    written += record(14) + record(15);
    EXPECT_EQ(content(), written);
    EXPECT_FALSE(holdsGrowthRoom(slot));
}

// Room that cannot be written (no space) leaves each append to a write
// call; the file stays exact and the room is not tried again for every
// append.
TEST_F(GrowthRoom, RoomThatCannotBeHadLeavesAppendsToTheWriteCall) {
    int slot = roomFile(1);
    std::map<OsCall, int> seen;
    setOsCallHook([&](OsCall call, size_t*) {
        ++seen[call];
        return call == OsCall::allocate ? ENOSPC : 0;
    });
    append(slot, 1, 5);
    setOsCallHook(nullptr);
    EXPECT_EQ(seen[OsCall::allocate], 1);
    EXPECT_EQ(seen[OsCall::write], 4);
    EXPECT_FALSE(holdsGrowthRoom(slot));
    EXPECT_EQ(content().size(), size_t(HEADER + SLOT * 5));
    EXPECT_EQ(content().substr(HEADER + SLOT, 4 * SLOT), record(1) + record(2) + record(3) + record(4));
}

// A process that ends without closing the file (killed) leaves the empty
// slots after the records it wrote: the data layer reads them as deleted
// records and cuts them at its next writable open.
TEST_F(GrowthRoom, AProcessKilledWithRoomLeavesEmptySlots) {
    std::ofstream(path(), std::ios::binary) << std::string(HEADER, 'h');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int slot = openFile(OFW_EXISTING, path().c_str(), 1);
        if (slot <= 0 || setFileCaching(slot, true) != 0 || keepGrowthRoom(slot, HEADER, SLOT, 'D') != 0) ::_exit(2);
        for (int n = 0; n < 3; ++n) {
            std::string r = record(n);
            if (writeFileAt(slot, HEADER + SLOT * n, r.data(), SLOT) != SLOT) ::_exit(3);
        }
        ::_exit(holdsGrowthRoom(slot) ? 0 : 4);  // no close: the room stays
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string disk = content();
    ASSERT_GT(disk.size(), size_t(HEADER + 3 * SLOT));
    EXPECT_EQ(disk.substr(HEADER, 3 * SLOT), record(0) + record(1) + record(2));
    EXPECT_EQ((disk.size() - HEADER) % SLOT, 0u);
    for (size_t at = HEADER + 3 * SLOT; at < disk.size(); at += SLOT) ASSERT_EQ(disk.substr(at, SLOT), emptySlot()) << at;
}

}  // namespace
