// The file operations on real files of a temporary drive: internal files with
// their headers, external and display files, LINKED chains, record locks
// between channels, record counts and the open checks.
#include "file.h"

#include "common.h"
#include "file_os.h"
#include "testhooks.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class FileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        g_largeFileMode = 2;
        savedNullCheck = g_optionSettings.nullRecordCheck;
        drive.setUp();
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
    }
    void TearDown() override {
        for (auto& u : channels) {
            unlockAllRecords(u.get());
            std::free(u->ufbuffer);
            std::free(u->uflocked);
            std::free(u->savedRecord);
        }
        for (auto& f : files) {
            if (f->handle) fileOperation(f.get(), FCLOSE, 0);
            std::free(f->keyParts);
        }
        g_optionSettings.nullRecordCheck = savedNullCheck;
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }

    // A data-file record as OPEN fills it before the open operation.
    DataFile* file(const char* name, int kind, int recl, bool writable = true) {
        files.push_back(std::make_unique<DataFile>());
        DataFile* f = files.back().get();
        EXPECT_EQ(expandFileName(name, f->name, sizeof f->name), 0);
        f->kind = kind;
        f->recordLength = static_cast<int16_t>(recl);
        f->recl = recl;
        f->writable = writable ? 2 : 0;
        f->byteOrder = 2;
        return f;
    }
    void keyParts(DataFile* f, std::vector<KeyPart> parts) {
        std::free(f->keyParts);
        f->keyParts = static_cast<KeyPart*>(std::calloc(MAX_KEY_PARTS + 1, sizeof(KeyPart)));
        for (size_t i = 0; i < parts.size(); ++i) f->keyParts[i] = parts[i];
        f->keyParts[parts.size()].position = KEY_PART_END;
        f->keyPartCount = static_cast<uint8_t>(parts.size());
    }
    // A channel on an open file, as OPEN leaves it.
    UFCB* channel(DataFile* f, int lockingOn = 0) {
        channels.push_back(std::make_unique<UFCB>());
        UFCB* u = channels.back().get();
        u->dataFile = f;
        u->ufreclen = f->recordLength;
        bool status = f->kind == FILETYPE_INTERNAL;
        u->slotSize = f->recordLength + (status ? 1 : 0);
        u->ufbufferSize = 4 + f->recordLength;
        u->ufbuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(u->ufbufferSize)));
        std::memset(u->ufbuffer + 4, ' ', static_cast<size_t>(f->recordLength));
        int32_t one = 1;
        std::memcpy(u->ufbuffer, &one, 4);
        u->lockingOn = u->lockingRequested = lockingOn;
        u->wait = 1;
        return u;
    }
    void setRecord(UFCB* u, const std::string& text) {
        std::memset(u->ufbuffer + 4, ' ', static_cast<size_t>(u->ufreclen));
        std::memcpy(u->ufbuffer + 4, text.data(), std::min<size_t>(text.size(), size_t(u->ufreclen)));
    }
    int write(UFCB* u, const std::string& text, int64_t at = 0, int code = FOP_WRITE_BLANK_STATUS) {
        setRecord(u, text);
        u->currentRecord = at;
        return fileOperation(u, code);
    }
    int at(UFCB* u, int64_t record, int code) {
        u->currentRecord = record;
        return fileOperation(u, code);
    }
    std::string record(UFCB* u, size_t length = 0) {
        return std::string(reinterpret_cast<char*>(u->ufbuffer + 4), length ? length : size_t(u->ufreclen));
    }
    int32_t lengthWord(UFCB* u) {
        int32_t v;
        std::memcpy(&v, u->ufbuffer, 4);
        return v;
    }
    std::string path(const char* name) { return drive.root + "/" + name; }
    std::vector<uint8_t> bytes(const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Changes a file behind the runtime's back, as only another program
    // could (an exclusive open keeps other runtimes out): the pages the open
    // handles keep are dropped, so the next read finds the new bytes.
    void writeBytes(const char* name, const std::vector<uint8_t>& b, bool append = false) {
        {
            std::ofstream out(path(name), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        for (int slot = 1; slot < FILE_SLOT_COUNT; ++slot) {
            if (fileDescriptorForTest(slot) < 0 || !fileCaching(slot)) continue;
            setFileCaching(slot, false);
            setFileCaching(slot, true);
        }
    }
    void writeText(const char* name, const std::string& text, bool append = false) {
        writeBytes(name, std::vector<uint8_t>(text.begin(), text.end()), append);
    }
    // An internal file of records of recl bytes, some deleted ("D" in front).
    DataFile* internalWithRecords(const char* name, int recl, const std::vector<std::string>& records,
                                  const std::vector<int>& deleted = {}) {
        DataFile* f = file(name, FILETYPE_INTERNAL, recl);
        EXPECT_EQ(fileOperation(f, FOP_OPEN + CREATE_REPLACE, SHAREMODE_NOSHR), 0);
        UFCB* u = channel(f);
        for (const std::string& r : records) EXPECT_EQ(write(u, r), 0);
        for (int d : deleted) {
            EXPECT_EQ(at(u, d, FOP_READ_CURRENT), 0);
            EXPECT_EQ(fileOperation(u, FOP_DELETE_RECORD), 0);
        }
        return f;
    }

    TempDrive drive;
    std::vector<std::unique_ptr<DataFile>> files;
    std::vector<std::unique_ptr<UFCB>> channels;
    bool savedNullCheck = false;
};

// A new internal file: native header of at least 15 bytes rounded to whole
// slots; the record count is written back at close.
TEST_F(FileOps, InternalFileHeaderWrittenNative) {
    DataFile* f = file("data.int", FILETYPE_INTERNAL, 10);
    ASSERT_EQ(fileOperation(f, FOP_OPEN + CREATE_NEW, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(f->created, 1);
    EXPECT_EQ(f->headerLength, 22);  // 11 is below 15: two slots
    std::vector<uint8_t> b = bytes("data.int");
    ASSERT_EQ(b.size(), 22u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 15),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 10, 0, 22, 0, 0, 0}));
    UFCB* u = channel(f);
    for (const char* r : {"one", "two", "three"}) ASSERT_EQ(write(u, r), 0);
    EXPECT_EQ(u->currentRecord, 3);
    EXPECT_EQ(f->recordCount, 3);
    ASSERT_EQ(fileOperation(f, FCLOSE, 1), 0);
    EXPECT_EQ(f->handle, 0);
    b = bytes("data.int");
    ASSERT_EQ(b.size(), 22u + 3 * 11);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[22], ' ');
    EXPECT_EQ(std::string(b.begin() + 23, b.begin() + 33), "one       ");
    EXPECT_EQ(std::string(b.begin() + 45, b.begin() + 55), "three     ");
}

// An existing big-endian file keeps its order: records are read, appended
// and the count written back big-endian.
TEST_F(FileOps, BigEndianFileKeepsItsOrder) {
    writeBytes("big.int", {0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 4, 0, 15, 0, 0, ' ', 'a', 'b', 'c', 'd', ' ', 'e', 'f', 'g', 'h'});
    DataFile* f = file("big.int", FILETYPE_INTERNAL, 4);
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(f->byteOrder, 1);
    EXPECT_EQ(f->recordCount, 2);
    EXPECT_EQ(f->endOfData, 25);
    UFCB* u = channel(f);
    ASSERT_EQ(at(u, 2, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(u), "efgh");
    ASSERT_EQ(write(u, "ijkl"), 0);
    ASSERT_EQ(fileOperation(f, FCLOSE, 0), 0);
    std::vector<uint8_t> b = bytes("big.int");
    ASSERT_EQ(b.size(), 30u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 15),
              (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 4, 0, 15, 0, 0}));
}

// A data file held alone for writing lets its appends take room ahead;
// a file others may open, one opened for reading and one with a
// deleted-record chain do not. Whatever the room, the runtime sees the
// records written, and the closed file is exactly their slots long.
TEST_F(FileOps, OnlyADataFileHeldAloneForWritingTakesRoom) {
    struct Case {
        int share;
        bool writable, chain, room;
    } cases[] = {
        {SHAREMODE_NOSHR, true, false, true},   {SHAREMODE_OUTSHR, true, false, false},
        {SHAREMODE_OUTSHRI, true, false, false}, {SHAREMODE_NOSHR, false, false, false},
        {SHAREMODE_NOSHR, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << " writable " << c.writable << " chain " << c.chain);
        DataFile* made = file("room.int", FILETYPE_INTERNAL, 10);
        if (c.chain) made->recover = 4;
        ASSERT_EQ(fileOperation(made, FOP_OPEN + CREATE_REPLACE, SHAREMODE_NOSHR), 0);
        UFCB* u = channel(made);
        ASSERT_EQ(write(u, "first"), 0);
        ASSERT_EQ(fileOperation(made, FCLOSE, 1), 0);
        DataFile* f = file("room.int", FILETYPE_INTERNAL, 10, c.writable);
        ASSERT_EQ(fileOperation(f, FOP_OPEN, c.share), 0);
        EXPECT_EQ(holdsGrowthRoom(f->handle), c.room);
        u = channel(f);
        for (int i = 0; c.writable && i < 50; ++i) ASSERT_EQ(write(u, "rec" + std::to_string(i)), 0);
        int records = c.writable ? 51 : 1;
        EXPECT_EQ(qdFileSize(f->handle), int64_t{f->headerLength} + records * 11);
        ASSERT_EQ(at(u, records, FOP_READ_CURRENT), 0);
        EXPECT_EQ(record(u), c.writable ? "rec49     " : "first     ");
        EXPECT_EQ(at(u, records + 1, FOP_READ_CURRENT), 57);  // nothing after the last record
        ASSERT_EQ(fileOperation(f, FCLOSE, 1), 0);
        EXPECT_EQ(bytes("room.int").size(), size_t(f->headerLength) + size_t(records) * 11);
    }
}

// Room a runtime left when it was killed holding the file alone: deleted
// records of zero bytes after its last record (the one it was copying in
// keeps its "D"), and the start of one more when it was killed while it
// wrote them. A read-only open takes the file as it is and reads to its
// end without an error; a writable open cuts the room, so the next record
// goes right after the records.
TEST_F(FileOps, RoomLeftByAKilledRuntimeIsCutByTheNextWritableOpen) {
    std::vector<uint8_t> left = {0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 4, 0, 15, 0, 0,   // 2 records counted
                                 ' ', 'a', 'b', 'c', 'd', ' ', 'e', 'f', 'g', 'h',  // counted
                                 ' ', 'i', 'j', 'k', 'l', 'D', 'm', 'n', 'o', 'p'};  // written, torn
    for (int i = 0; i < 6; ++i) left.insert(left.end(), {'D', 0, 0, 0, 0});          // room
    left.insert(left.end(), {'D', 0, 0});                                              // written in part
    writeBytes("left.int", left);
    DataFile* reader = file("left.int", FILETYPE_INTERNAL, 4, false);
    ASSERT_EQ(fileOperation(reader, FOP_OPEN, SHAREMODE_INSHR), 0);
    EXPECT_EQ(reader->recordCount, 10);
    UFCB* u = channel(reader);
    std::vector<uint8_t> ahead(4 * 5);
    for (bool readingAhead : {false, true}) {
        SCOPED_TRACE(readingAhead ? "read ahead" : "record by record");
        u->readAhead = readingAhead ? ahead.data() : nullptr;
        u->readAheadSize = readingAhead ? static_cast<int32_t>(ahead.size()) : 0;
        u->recordsPerBuffer = readingAhead ? 4 : 0;
        ASSERT_EQ(fileOperation(u, FOP_REWIND), 0);
        std::string seen;
        int rc = 0;
        while ((rc = fileOperation(u, FOP_READ_NEXT)) == 0) seen += record(u);
        EXPECT_EQ(seen, "abcdefghijkl");
        EXPECT_EQ(rc, 4270);  // the end, not an incomplete record
    }
    u->readAhead = nullptr;
    ASSERT_EQ(fileOperation(reader, FCLOSE, 0), 0);
    EXPECT_EQ(bytes("left.int"), left);

    DataFile* f = file("left.int", FILETYPE_INTERNAL, 4);
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(f->recordCount, 4);
    EXPECT_EQ(bytes("left.int").size(), 35u);
    u = channel(f);
    ASSERT_EQ(write(u, "qrst"), 0);
    EXPECT_EQ(u->currentRecord, 5);
    ASSERT_EQ(fileOperation(f, FCLOSE, 1), 0);
    std::vector<uint8_t> b = bytes("left.int");
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(b[3], 5);
    EXPECT_EQ(std::string(b.begin() + 35, b.end()), " qrst");
}

// Sequential and relative reads over live and deleted records.
TEST_F(FileOps, ReadsSkipDeletedRecords) {
    DataFile* f = internalWithRecords("seq.int", 4, {"rec1", "rec2", "rec3", "rec4", "rec5"}, {2, 4});
    UFCB* u = channel(f);
    struct Step {
        int64_t from;  // current record before the step, -1 to keep it
        int code;
        int result;
        const char* record;
        int64_t current;
    };
    const Step steps[] = {
        {-1, FOP_REWIND, 0, nullptr, 0},
        {-1, FOP_READ_NEXT, 0, "rec1", 1},
        {-1, FOP_READ_NEXT, 0, "rec3", 3},
        {-1, FOP_READ_NEXT, 0, "rec5", 5},
        {-1, FOP_READ_NEXT, 4270, nullptr, -1},
        {3, FOP_READ_PRIOR, 0, "rec1", 1},
        {-1, FOP_READ_PRIOR, 4270, nullptr, -1},
        {2, FOP_READ_CURRENT, 57, nullptr, -1},
        {2, FOP_READ_AT_OR_NEXT, 0, "rec3", 3},
        {0, FOP_READ_CURRENT, 57, nullptr, -1},
        {9, FOP_READ_CURRENT, 57, nullptr, -1},
        {1, FOP_READ_LAST, 0, "rec5", 5},
        {5, FOP_POSITION_PRIOR, 0, "rec3", 3},
        {3, FOP_POSITION_CURRENT, 0, "rec3", 3},
        {4, FOP_POSITION_AT_OR_NEXT, 0, "rec5", 5},
        {2, FOP_POSITION_LAST, 0, "rec5", 5},
    };
    for (const Step& s : steps) {
        if (s.from >= 0) u->currentRecord = s.from;
        int rc = fileOperation(u, s.code);
        EXPECT_EQ(rc, s.result) << s.code << " from " << s.from;
        if (s.record && rc == 0) {
            EXPECT_EQ(record(u), s.record) << s.code;
            EXPECT_EQ(lengthWord(u), 4);
        }
        if (s.current >= 0) {
            EXPECT_EQ(u->currentRecord, s.current) << s.code;
        }
    }
}

// Another layer may move the handle (index files, utilities): reads and
// writes still go to their records.
TEST_F(FileOps, HandleMovedElsewhere) {
    DataFile* f = internalWithRecords("moved.int", 4, {"rec1", "rec2"});
    UFCB* u = channel(f);
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    ASSERT_GE(qdSeekFile(f->handle, 0, LM_SEEK_SET), 0);
    ASSERT_EQ(fileOperation(u, FOP_READ_NEXT), 0);
    EXPECT_EQ(record(u), "rec2");
    ASSERT_GE(qdSeekFile(f->handle, 3, LM_SEEK_SET), 0);
    ASSERT_EQ(write(u, "rec3"), 0);
    ASSERT_EQ(at(u, 3, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(u), "rec3");
    EXPECT_EQ(qdFileSize(f->handle), int64_t{f->headerLength} + 15);
}

// A handle that cannot be positioned (its slot is not in use): a read of a
// record finds none, with or without a record lock to take, and a write
// fails (on the slot, or on the update lock a shared append takes first)
// and leaves the record count as it was.
TEST_F(FileOps, AHandleThatCannotBePositioned) {
    DataFile* f = internalWithRecords("gone.int", 4, {"rec1", "rec2"});
    struct Case {
        const char* what;
        int lockingOn;
        int writeError;
    };
    const Case cases[] = {{"without record locks", 0, 4206}, {"with record locks", 1, 4146}};
    for (const Case& c : cases) {
        UFCB* u = channel(f, c.lockingOn);
        int kept = f->handle;
        f->handle = QD_OS_HANDLE_LAST;
        EXPECT_EQ(at(u, 1, FOP_READ_CURRENT), 57) << c.what;
        EXPECT_EQ(at(u, 2, FOP_READ_AT_OR_NEXT), 57) << c.what;
        EXPECT_EQ(write(u, "rec3"), c.writeError) << c.what;
        EXPECT_EQ(f->recordCount, 2) << c.what;
        EXPECT_EQ(f->position, -1) << c.what;
        f->handle = kept;
        unlockAllRecords(u);
        ASSERT_EQ(at(u, 2, FOP_READ_CURRENT), 0) << c.what;
        EXPECT_EQ(record(u), "rec2") << c.what;
    }
}

TEST_F(FileOps, WriteRewriteAndDeleteRules) {
    DataFile* f = internalWithRecords("rw.int", 4, {"rec1", "rec2", "rec3"}, {2});
    UFCB* u = channel(f);
    EXPECT_EQ(write(u, "XXXX", 3), 53);  // a live record
    EXPECT_EQ(write(u, "XXXX", 9), 57);  // beyond the end of data
    EXPECT_EQ(write(u, "new2", 2), 0);   // a deleted slot is reused
    EXPECT_EQ(f->recordCount, 3);
    ASSERT_EQ(at(u, 2, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(u), "new2");
    setRecord(u, "REC3");
    u->currentRecord = 3;
    ASSERT_EQ(fileOperation(u, FOP_REWRITE), 0);
    ASSERT_EQ(at(u, 3, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(u), "REC3");
    ASSERT_EQ(fileOperation(u, FOP_DELETE_RECORD), 0);
    EXPECT_EQ(fileOperation(u, FOP_DELETE_RECORD), 57);  // already deleted
    EXPECT_EQ(at(u, 3, FOP_READ_CURRENT), 57);
    EXPECT_EQ(at(u, 0, FOP_DELETE_RECORD), 57);
    std::vector<uint8_t> b = bytes("rw.int");
    EXPECT_EQ(b[f->headerLength + 2 * 5], 'D');
    EXPECT_EQ(b[f->headerLength + 1 * 5], ' ');
    // Codes outside the table.
    for (int code : {0, 33, 79, 111, 163, 200}) EXPECT_EQ(fileOperation(u, code), 719) << code;
    for (int code : {0, 20, 33, 80, 160, 162}) EXPECT_EQ(fileOperation(f, code), 719) << code;
}

TEST_F(FileOps, RecordCountAfterReopenAndRecount) {
    DataFile* f = internalWithRecords("count.int", 6, {"a", "b", "c", "d"});
    int16_t header = f->headerLength;
    ASSERT_EQ(fileOperation(f, FCLOSE, 1), 0);
    f->recordCount = 0;
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(f->recordCount, 4);
    EXPECT_EQ(f->endOfData, header + 4 * 7);
    // Two more records appended behind the runtime's back.
    writeText("count.int", " eeeeee ffffff", true);
    ASSERT_EQ(fileOperation(f, FOP_RECOUNT), 0);
    EXPECT_EQ(f->recordCount, 6);
    EXPECT_EQ(f->endOfData, header + 6 * 7);
    EXPECT_EQ(f->position, f->endOfData);
    UFCB* u = channel(f);
    ASSERT_EQ(fileOperation(u, FOP_READ_LAST), 0);
    EXPECT_EQ(record(u), "ffffff");
    // An external file counts whole records of its length.
    writeText("ext.dat", "aaaabbbbcc");
    DataFile* e = file("ext.dat", FILETYPE_EXTERNAL, 4);
    ASSERT_EQ(fileOperation(e, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(e->recordCount, 2);
    ASSERT_EQ(fileOperation(e, FOP_RECOUNT), 0);
    EXPECT_EQ(e->recordCount, 2);
    EXPECT_EQ(e->endOfData, 10);
}

// The last record of an external file that is not whole: 4271 with the rest
// padded with zero bytes and the count read noted.
TEST_F(FileOps, ExternalFileIncompleteRecord) {
    writeText("ext.dat", "aaaabbbbcc");
    DataFile* e = file("ext.dat", FILETYPE_EXTERNAL, 4);
    ASSERT_EQ(fileOperation(e, FOP_OPEN, SHAREMODE_NOSHR), 0);
    UFCB* u = channel(e);
    ASSERT_EQ(fileOperation(u, FOP_READ_NEXT), 0);
    ASSERT_EQ(fileOperation(u, FOP_READ_NEXT), 0);
    EXPECT_EQ(record(u), "bbbb");
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT), 4271);
    EXPECT_EQ(record(u), std::string("cc\0\0", 4));
    EXPECT_EQ(lengthWord(u), 2);
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT), 4270);
    // External files only append: a slot inside the data is refused, and
    // so is the slot of the incomplete record.
    EXPECT_EQ(write(u, "zzzz", 1), 53);
    EXPECT_EQ(write(u, "zzzz", 0), 53);
    writeText("ext.dat", "dd", true);
    ASSERT_EQ(fileOperation(e, FOP_RECOUNT), 0);
    EXPECT_EQ(write(u, "zzzz", 0), 0);
    EXPECT_EQ(u->currentRecord, 4);
    std::vector<uint8_t> b = bytes("ext.dat");
    EXPECT_EQ(std::string(b.begin(), b.end()), "aaaabbbbccddzzzz");
}

TEST_F(FileOps, OpenChecks) {
    writeBytes("short.int", {0, 0, 0, 5, 0, 0, 0, 0, 4, 0, 4, 0, 15, 0, 0, ' ', 'a', 'b', 'c', 'd'});
    writeBytes("kind.int", {0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 4, 0, 15, 0, 0});
    writeBytes("ver.int", {0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 4, 0, 15, 0, 0});
    struct Case {
        const char* name;
        int recl;
        int code;
        int32_t version;
        int result;
    };
    const Case cases[] = {
        {"missing.int", 4, FOP_OPEN, 0, 4152},
        {"ver.int", 4, FOP_OPEN + CREATE_NEW, 0, 4150},
        {"ver.int", 5, FOP_OPEN + CREATE_USE, 0, 4124},  // record length differs
        {"ver.int", 4, FOP_OPEN_KEY, 0, 602},            // a key file without key parts
        {"ver.int", 4, FOP_OPEN, 5, 4125},
        {"ver.int", 4, FOP_OPEN, 3, 0},
        {"short.int", 4, FOP_OPEN, 0, 4126},
        {"kind.int", 4, FOP_OPEN, 0, 4122},
        {"ver.int", 4, FOP_OPEN + CREATE_USE, 0, 0},
        {"held.dat", 4, FOP_OPEN, 0, 4152},  // a placeholder nobody reserved is no file
        {"use.int", 4, FOP_OPEN + CREATE_USE, 0, 0},
        {"new.int", 4, FOP_OPEN + CREATE_NEW, 0, 0},
    };
    writeBytes("held.dat", {'R', 'E', 'S', 'E', 'R', 'V', 'E', '\n', 1, 0, 0, 0, 0, 0, 0});
    for (const Case& c : cases) {
        DataFile* f = file(c.name, FILETYPE_INTERNAL, c.recl);
        f->version = c.version;
        EXPECT_EQ(fileOperation(f, c.code, SHAREMODE_NOSHR), c.result) << c.name << " " << c.code;
        EXPECT_EQ(f->handle != 0, c.result == 0) << c.name;
        if (f->handle) fileOperation(f, FCLOSE, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path("held.dat")));  // and it was removed
    EXPECT_EQ(bytes("use.int").size(), 15u);
    EXPECT_EQ(bytes("new.int").size(), 15u);
    // A second open through one record is refused; so is a NOSHR open of a
    // file the runtime holds open elsewhere.
    DataFile* f = file("ver.int", FILETYPE_INTERNAL, 4);
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 4148);
    DataFile* g = file("ver.int", FILETYPE_INTERNAL, 4);
    EXPECT_EQ(fileOperation(g, FOP_OPEN, SHAREMODE_INSHR), 4148);
    EXPECT_EQ(fileOperation(f, FOP_DELETE), 4148);  // still open
}

// Devices whose services are not in this build, and names that are no
// regular files.
TEST_F(FileOps, DevicesAndServices) {
    DataFile* printer = file("x", FILETYPE_DISPLAY, 132);
    std::strcpy(printer->name, "PRN:");
    EXPECT_EQ(fileOperation(printer, FOP_OPEN + CREATE_USE, SHAREMODE_NOSHR), MISSING_FILE_SERVICE);
    DataFile* http = file("web.txt", FILETYPE_DISPLAY, 132);
    http->httpKind = 2;
    EXPECT_EQ(fileOperation(http, FOP_OPEN, SHAREMODE_NOSHR), MISSING_FILE_SERVICE);
    DataFile* com = file("x", FILETYPE_DISPLAY, 80);
    std::strcpy(com->name, "COM1:");
    EXPECT_EQ(fileOperation(com, FOP_EMPTY), 0);
    EXPECT_EQ(fileOperation(com, FOP_DELETE), 0);
    DataFile* f = internalWithRecords("plain.int", 4, {"rec1"});
    UFCB* u = channel(f);
    EXPECT_EQ(fileOperation(u, FOP_KEY_EQUAL), 4122);  // no key file
    EXPECT_EQ(fileOperation(u, FOP_POSITION_KEY_GE), 4122);
}

// Byte mode: relative positions are byte offsets into the file.
TEST_F(FileOps, ByteModePositions) {
    writeText("bytes.dat", "aaaabbbbcccc");
    DataFile* e = file("bytes.dat", FILETYPE_EXTERNAL, 4);
    ASSERT_EQ(fileOperation(e, FOP_OPEN, SHAREMODE_NOSHR), 0);
    UFCB* u = channel(e);
    u->byteMode = 1;
    ASSERT_EQ(at(u, 3, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(u), "aabb");
    ASSERT_EQ(fileOperation(u, FOP_READ_NEXT), 0);
    EXPECT_EQ(u->currentRecord, 7);
    EXPECT_EQ(record(u), "bbcc");
    ASSERT_EQ(fileOperation(u, FOP_READ_PRIOR), 0);
    EXPECT_EQ(record(u), "aabb");
}

TEST_F(FileOps, NameTest) {
    std::filesystem::create_directory(path("sub"));
    writeText("plain.txt", "x");
    writeBytes("held.dat", {'R', 'E', 'S', 'E', 'R', 'V', 'E', '\n', 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(fileNameTest("sub"), 1);
    EXPECT_EQ(fileNameTest("plain.txt"), 2);
    EXPECT_EQ(fileNameTest("held.dat"), 0);  // a RESERVE placeholder is no file
    EXPECT_EQ(fileNameTest("missing.txt"), 0);
}

// LINKED files: records chained through their first eight bytes, deleted
// records kept in a chain whose head is in the header and reused by writes.
class LinkedFile : public FileOps {
  protected:
    void SetUp() override {
        FileOps::SetUp();
        f = file("chain.int", FILETYPE_INTERNAL, 12);
        keyParts(f, {{9, 2, 0}});
        f->recover = 4;
        ASSERT_EQ(fileOperation(f, FOP_OPEN + CREATE_REPLACE, SHAREMODE_NOSHR), 0);
        u = channel(f);
        u->linked = 1;
        u->recover = 1;
    }
    // The two links of record n on disk.
    std::pair<int, int> links(int n) {
        std::vector<uint8_t> b = bytes("chain.int");
        size_t at = size_t(f->headerLength) + size_t(n - 1) * 13 + 1;
        auto get = [&](size_t p) { return b[p] << 24 | b[p + 1] << 16 | b[p + 2] << 8 | b[p + 3]; };
        return {get(at), get(at + 4)};
    }
    int headerChainHead() {
        std::vector<uint8_t> b = bytes("chain.int");
        return b[19] << 24 | b[20] << 16 | b[21] << 8 | b[22];
    }
    std::vector<std::string> readChain() {
        std::vector<std::string> seen;
        EXPECT_EQ(fileOperation(u, FOP_REWIND), 0);
        while (fileOperation(u, FOP_READ_NEXT) == 0) seen.push_back(record(u).substr(8, 4));
        return seen;
    }
    DataFile* f = nullptr;
    UFCB* u = nullptr;
};

TEST_F(LinkedFile, ChainsDeletionAndReuse) {
    EXPECT_EQ(f->headerFlags & 0x20, 0x20);
    for (const char* r : {"AAaa", "BBbb", "CCcc"}) ASSERT_EQ(write(u, std::string(8, '\0') + r), 0);
    EXPECT_EQ(links(1), std::make_pair(2, 0));
    EXPECT_EQ(links(2), std::make_pair(3, 1));
    EXPECT_EQ(links(3), std::make_pair(0, 2));
    EXPECT_EQ(readChain(), (std::vector<std::string>{"AAaa", "BBbb", "CCcc"}));
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT), 4270);

    // Deleting the middle record puts it at the head of the deleted chain.
    ASSERT_EQ(at(u, 2, FOP_READ_CURRENT), 0);
    ASSERT_EQ(fileOperation(u, FOP_DELETE_RECORD), 0);
    EXPECT_EQ(headerChainHead(), 2);
    EXPECT_EQ(links(1).first, 3);
    EXPECT_EQ(links(3).second, 1);
    EXPECT_EQ(links(2).first, 0);  // the old chain head
    EXPECT_EQ(readChain(), (std::vector<std::string>{"AAaa", "CCcc"}));
    // A chained read that reaches a deleted record: 57.
    u->chainNext = 2;
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT), 57);

    // A new record after the last one reuses record 2.
    ASSERT_EQ(at(u, 3, FOP_READ_CURRENT), 0);
    ASSERT_EQ(write(u, std::string(8, '\0') + "DDdd"), 0);
    EXPECT_EQ(u->currentRecord, 2);
    EXPECT_EQ(f->recordCount, 3);
    EXPECT_EQ(headerChainHead(), 0);
    EXPECT_EQ(links(3).first, 2);
    EXPECT_EQ(links(2), std::make_pair(0, 3));
    EXPECT_EQ(readChain(), (std::vector<std::string>{"AAaa", "CCcc", "DDdd"}));
    // Deleting it again puts it back at the head.
    ASSERT_EQ(at(u, 2, FOP_READ_CURRENT), 0);
    ASSERT_EQ(fileOperation(u, FOP_DELETE_RECORD), 0);
    EXPECT_EQ(headerChainHead(), 2);
    EXPECT_EQ(links(3).first, 0);
}

TEST_F(LinkedFile, LastRecordAndLinkComparison) {
    for (const char* r : {"AAaa", "AAbb", "BBcc"}) ASSERT_EQ(write(u, std::string(8, '\0') + r), 0);
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    ASSERT_EQ(fileOperation(u, FOP_READ_LAST), 0);
    EXPECT_EQ(record(u).substr(8, 4), "BBcc");
    uint8_t compare[2] = {'A', 'A'};
    u->compareBuffer = compare;
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT, 1), 0);
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT, 1), 4282);  // BB does not match
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    EXPECT_EQ(fileOperation(u, FOP_READ_LAST, 1), 4282);
    EXPECT_EQ(u->chainRecord, 1);  // the position before the search is back
    u->compareBuffer = nullptr;
    // Positioning before a record: the next read returns that record.
    ASSERT_EQ(at(u, 2, FOP_POSITION_CURRENT), 0);
    ASSERT_EQ(fileOperation(u, FOP_READ_NEXT), 0);
    EXPECT_EQ(record(u).substr(8, 4), "AAbb");
}

// Links read from the file are not trusted: a loop ends with 4283, a link
// to a slot beyond the file with 57.
TEST_F(LinkedFile, CorruptLinksEndWithAnError) {
    for (const char* r : {"AAaa", "BBbb"}) ASSERT_EQ(write(u, std::string(8, '\0') + r), 0);
    // Record 2's next link points back to record 1.
    std::vector<uint8_t> b = bytes("chain.int");
    b[size_t(f->headerLength) + 13 + 4] = 1;
    writeBytes("chain.int", b);
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    EXPECT_EQ(fileOperation(u, FOP_READ_LAST), 4283);
    u->chainNext = 1000;
    EXPECT_EQ(fileOperation(u, FOP_READ_NEXT), 4270);
    EXPECT_EQ(at(u, int64_t{1} << 40, FOP_READ_CURRENT), 57);
}

// An existing file opened for output with recovery gets the flag in its
// header; key parts that do not fit its records refuse the open.
TEST_F(FileOps, WritableOpenRewritesTheFlags) {
    writeBytes("old.int", {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 23, 1, 0, 0, 3, 2, 0, 0, 0, 0, 0});
    DataFile* f = file("old.int", FILETYPE_INTERNAL, 4);
    f->recover = 4;
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_NOSHR), 0);
    EXPECT_EQ(bytes("old.int")[14], 0x20);
    ASSERT_EQ(f->keyParts[0].position, 3);
    EXPECT_EQ(f->keyWidth, 2);
    writeBytes("bad.int", {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 23, 1, 0, 0, 3, 3, 0, 0, 0, 0, 0});
    DataFile* g = file("bad.int", FILETYPE_INTERNAL, 4);
    EXPECT_EQ(fileOperation(g, FOP_OPEN, SHAREMODE_NOSHR), 4124);
    EXPECT_EQ(g->handle, 0);
}

// Display files: text written at the byte position, read back in pieces of
// the record length, trailing NUL and ^Z bytes skipped when positioning at
// the end.
TEST_F(FileOps, DisplayFileLines) {
    DataFile* d = file("text.txt", FILETYPE_DISPLAY, 5);
    ASSERT_EQ(fileOperation(d, FOP_OPEN + CREATE_REPLACE, SHAREMODE_NOSHR), 0);
    UFCB* u = channel(d);
    for (const char* line : {"ab\r\n", "cde\r\n"}) {
        int32_t n = static_cast<int32_t>(std::strlen(line));
        std::memcpy(u->ufbuffer + 4, line, static_cast<size_t>(n));
        std::memcpy(u->ufbuffer, &n, 4);
        ASSERT_EQ(fileOperation(u, FOP_WRITE_TEXT), 0);
    }
    EXPECT_EQ(u->currentRecord, 9);
    writeBytes("text.txt", {0, 26, 26, 0}, true);
    ASSERT_EQ(fileOperation(u, FOP_POSITION_END), 0);
    EXPECT_EQ(u->currentRecord, 9);
    u->currentRecord = 0;
    std::string text;
    int rc;
    while ((rc = fileOperation(u, FOP_READ_LINE)) == 0) text += record(u, size_t(lengthWord(u)));
    EXPECT_EQ(rc, 4270);
    EXPECT_EQ(text, std::string("ab\r\ncde\r\n\0\x1A\x1A\0", 13));
    // A file of nothing but ^Z.
    writeBytes("text.txt", {26, 26});
    ASSERT_EQ(fileOperation(u, FOP_POSITION_END), 0);
    EXPECT_EQ(u->currentRecord, 0);
}

TEST_F(FileOps, DisplayTranslation) {
    DataFile* d = file("tr.txt", FILETYPE_DISPLAY, 8);
    ASSERT_EQ(fileOperation(d, FOP_OPEN + CREATE_REPLACE, SHAREMODE_NOSHR), 0);
    UFCB* u = channel(d);
    uint8_t table[512];
    for (int i = 0; i < 256; ++i) table[i] = table[256 + i] = static_cast<uint8_t>(i);
    table['x'] = 'X';        // reading
    table[256 + 'a'] = 'b';  // writing
    u->translateTable = table;
    u->translateSize = 512;
    int32_t n = 3;
    std::memcpy(u->ufbuffer + 4, "axa", 3);
    std::memcpy(u->ufbuffer, &n, 4);
    ASSERT_EQ(fileOperation(u, FOP_WRITE_TEXT), 0);
    std::vector<uint8_t> b = bytes("tr.txt");
    EXPECT_EQ(std::string(b.begin(), b.end()), "bxb");
    u->currentRecord = 0;
    ASSERT_EQ(fileOperation(u, FOP_READ_LINE), 0);
    EXPECT_EQ(record(u, 3), "bXb");
    u->translateTable = nullptr;
}

// Two channels of one runtime on a shared file with record locking.
TEST_F(FileOps, RecordLocksBetweenChannels) {
    DataFile* f = internalWithRecords("lock.int", 4, {"rec1", "rec2", "rec3"});
    ASSERT_EQ(fileOperation(f, FCLOSE, 0), 0);
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_OUTSHR), 0);
    UFCB* a = channel(f, 1);
    UFCB* b = channel(f, 1);
    ASSERT_EQ(at(a, 1, FOP_READ_CURRENT), 0);
    EXPECT_EQ(at(b, 1, FOP_READ_CURRENT), 61);
    b->lockClause = LOCK_RELEASE;  // reading without a lock
    EXPECT_EQ(at(b, 1, FOP_READ_CURRENT), 0);
    EXPECT_EQ(heldRecordLocks(b), 0);
    // REWRITE and DELETE need the record locked.
    setRecord(b, "nope");
    EXPECT_EQ(fileOperation(b, FOP_REWRITE), 62);
    EXPECT_EQ(fileOperation(b, FOP_DELETE_RECORD), 62);
    b->lockClause = 0;
    // RESERVE keeps the locks of earlier reads; a plain read drops them.
    a->lockClause = LOCK_RESERVE;
    ASSERT_EQ(at(a, 2, FOP_READ_CURRENT), 0);
    EXPECT_EQ(heldRecordLocks(a), 2);
    a->lockClause = 0;
    ASSERT_EQ(at(a, 3, FOP_READ_CURRENT), 0);
    EXPECT_TRUE(channelHoldsRecord(a, 3));
    EXPECT_EQ(heldRecordLocks(a), 1);
    EXPECT_EQ(at(b, 1, FOP_READ_CURRENT), 0);
    // The rewrite releases the lock; 160 and 80 release everything.
    setRecord(a, "REC3");
    ASSERT_EQ(fileOperation(a, FOP_REWRITE), 0);
    EXPECT_EQ(heldRecordLocks(a), 0);
    EXPECT_EQ(at(b, 3, FOP_READ_CURRENT), 0);
    EXPECT_EQ(record(b), "REC3");
    EXPECT_EQ(fileOperation(b, FOP_RELEASE_LOCKS), 0);
    EXPECT_EQ(heldRecordLocks(b), 0);
    ASSERT_EQ(at(b, 2, FOP_READ_CURRENT), 0);
    EXPECT_EQ(fileOperation(b, FOP_REWIND), 0);
    EXPECT_EQ(heldRecordLocks(b), 0);
    // An appended record with RESERVE stays locked.
    a->lockClause = LOCK_RESERVE;
    ASSERT_EQ(write(a, "rec4"), 0);
    EXPECT_TRUE(channelHoldsRecord(a, 4));
    EXPECT_EQ(at(b, 4, FOP_READ_CURRENT), 61);
    // 164: locking as requested, locks released.
    a->lockingRequested = 0;
    ASSERT_EQ(fileOperation(a, FOP_RELOCK), 0);
    EXPECT_EQ(a->lockingOn, 0);
    EXPECT_EQ(heldRecordLocks(a), 0);
}

// With record locking on, the last record and new records follow the file
// as other runtimes extend it.
TEST_F(FileOps, SharedFileFollowsTheFileSize) {
    DataFile* f = internalWithRecords("grow.int", 4, {"rec1"});
    ASSERT_EQ(fileOperation(f, FCLOSE, 0), 0);
    ASSERT_EQ(fileOperation(f, FOP_OPEN, SHAREMODE_OUTSHR), 0);
    UFCB* u = channel(f, 1);
    writeText("grow.int", " rec2 rec3", true);
    ASSERT_EQ(fileOperation(u, FOP_READ_LAST), 0);
    EXPECT_EQ(record(u), "rec3");
    EXPECT_EQ(f->recordCount, 3);
    writeText("grow.int", " rec4", true);
    ASSERT_EQ(write(u, "rec5"), 0);
    EXPECT_EQ(u->currentRecord, 5);
    writeText("grow.int", " re", true);  // half a record
    EXPECT_EQ(write(u, "rec6"), 4271);
}

TEST_F(FileOps, NullRecordChecks) {
    DataFile* f = internalWithRecords("null.int", 8, {"rec1"});
    UFCB* u = channel(f);
    g_optionSettings.nullRecordCheck = true;
    EXPECT_EQ(write(u, std::string(8, '\0')), 4196);
    ASSERT_EQ(at(u, 1, FOP_READ_CURRENT), 0);
    setRecord(u, std::string(8, '\0'));
    EXPECT_EQ(fileOperation(u, FOP_REWRITE), 4194);
    g_optionSettings.nullRecordCheck = false;
    ASSERT_EQ(write(u, std::string(8, '\0')), 0);
    g_optionSettings.nullRecordCheck = true;
    EXPECT_EQ(at(u, 2, FOP_READ_CURRENT), 4195);
}

// INPUT channels of internal files read ahead several records at a time.
TEST_F(FileOps, ReadAheadSkipsDeletedRecords) {
    DataFile* f = internalWithRecords("ahead.int", 3, {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}, {2, 5});
    UFCB* u = channel(f);
    std::vector<uint8_t> ahead(3 * 4);
    u->readAhead = ahead.data();
    u->readAheadSize = static_cast<int32_t>(ahead.size());
    u->recordsPerBuffer = 3;
    std::vector<std::string> seen;
    while (fileOperation(u, FOP_READ_NEXT) == 0) seen.push_back(record(u, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r3", "r4", "r6", "r7"}));
    writeText("ahead.int", " r8 r", true);
    ASSERT_EQ(fileOperation(u, FOP_REWIND), 0);
    seen.clear();
    int rc;
    while ((rc = fileOperation(u, FOP_READ_NEXT)) == 0) seen.push_back(record(u, 2));
    EXPECT_EQ(rc, 4271);
    EXPECT_EQ(seen.back(), "r8");
    u->readAhead = nullptr;
}

// A write with keys whose year-2000 key cannot be built leaves no record.
TEST_F(FileOps, KeyedWriteWithBadYearKeyTakesTheRecordOut) {
    DataFile* f = internalWithRecords("keyed.int", 6, {"000101"});
    DataFile key;
    key.kind = FILETYPE_KEY;
    KeyPart parts[2] = {{1, 6, KEYFLAG_Y2K}, {KEY_PART_END, 0, 0}};
    key.keyParts = parts;
    key.keyPartCount = 1;
    UFCB* u = channel(f);
    u->keyFile = &key;
    f->keyedWriters = u;
    EXPECT_EQ(write(u, "99x231", 0, FOP_WRITE_KEYED), 4120);
    EXPECT_EQ(f->recordCount, 2);
    EXPECT_EQ(at(u, 2, FOP_READ_CURRENT), 57);
    f->keyedWriters = nullptr;
    u->keyFile = nullptr;
}

}  // namespace
