// The file commands (COPY, RENAME, DIR, DROP, FREE, TYPE, CHDIR, MKDIR,
// TIME, DATE, VERIFY) and the copy, rename, drop and delete rules under the
// share locks, on real files of a temporary drive C with this process
// registered in qdserver.dat.
#include "basic.h"
#include "capture_client.h"
#include "command.h"
#include "common.h"
#include "dates.h"
#include "file_os.h"
#include "filecmd.h"
#include "filecopy.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "share.h"
#include "statline.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A console of 24 rows and 80 columns that keeps its scrolled lines and its
// last row, and answers key waits from a queue (empty: the client shuts
// down).
struct FakeConsole {
    static inline std::vector<std::string> lines;
    static inline std::string row;
    static inline std::deque<int> keys;
    static inline std::deque<int> polls;
    static inline int prints = 0;

    static void reset() {
        lines.clear();
        row.assign(80, ' ');
        keys.clear();
        polls.clear();
        prints = 0;
    }
    static void put(int column, const std::string& text, int width) {
        std::string cell = text;
        cell.resize(size_t(std::max(width, int(text.size()))), ' ');
        if (row.size() < size_t(column) + cell.size()) row.resize(size_t(column) + cell.size(), ' ');
        row.replace(size_t(column), cell.size(), cell);
    }
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Every scrolled line and the last row, trailing blanks removed.
    static std::vector<std::string> screen() {
        std::vector<std::string> all = lines;
        all.push_back(trimmed(row));
        return all;
    }
    static constexpr FileCommandConsole console = {
        [] { return 24; },
        [] { return 80; },
        [] {
            lines.push_back(trimmed(row));
            row.assign(80, ' ');
        },
        [](int column, const char* text, int length, int width) {
            ++prints;
            put(column, std::string(text, size_t(length)), width);
        },
        [](int column, char c) { put(column, std::string(1, c), 1); },
        [] {
            if (keys.empty()) return -2;
            int key = keys.front();
            keys.pop_front();
            return key;
        },
        [] {
            if (polls.empty()) return -1;
            int key = polls.front();
            polls.pop_front();
            return key;
        },
    };
};

// Internal data file: 15-byte header (kind 4) and records of recordLength + 1
// bytes, each a status byte and the data.
std::string dataFile(int recordLength, const std::vector<std::string>& records, bool bigEndian = true,
                     int keyParts = 0, int flags = 0, int headerLength = 15, int32_t version = 7) {
    CopyHeader header;
    header.recordCount = int32_t(records.size());
    header.version = version;
    header.kind = 4;
    header.recordLength = recordLength;
    header.headerLength = headerLength;
    header.keyPartCount = keyParts;
    header.flags = flags;
    header.bigEndian = bigEndian;
    uint8_t bytes[DATA_HEADER_SIZE];
    encodeCopyHeader(header, bytes);
    std::string text(reinterpret_cast<const char*>(bytes), DATA_HEADER_SIZE);
    text.resize(size_t(headerLength), '\x05');  // key parts and chain head, recognisable
    for (const std::string& record : records) {
        std::string slot = record;
        slot.resize(size_t(recordLength + 1), ' ');
        text += slot;
    }
    return text;
}

CopyHeader headerOf(const std::string& file) {
    CopyHeader header;
    EXPECT_GE(file.size(), size_t(DATA_HEADER_SIZE));
    if (file.size() >= size_t(DATA_HEADER_SIZE)) {
        EXPECT_TRUE(decodeCopyHeader(reinterpret_cast<const uint8_t*>(file.data()), header));
    }
    return header;
}

class FileCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_largeFileMode = 2;
        drive.setUp();
        // qdserver.dat in a folder of its own, out of the listings.
        fs::create_directory(drive.root + "/srv");
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation("C:\\srv\\"));
        FakeConsole::reset();
        saved = g_fileCommandConsole;
        g_fileCommandConsole = FakeConsole::console;
    }
    void TearDown() override {
        g_fileCommandConsole = saved;
        for (int handle : handles) closeSharedFile(handle);
        releaseAllReservations();
        setClockOffset(0);
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }
    std::string path(const std::string& name) { return drive.root + "/" + name; }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) { return fs::exists(path(name)); }
    std::string qd(const std::string& name) {
        char expanded[LM_MAX_PATH];
        EXPECT_EQ(expandFileName(name.c_str(), expanded, sizeof expanded), 0);
        return expanded;
    }
    // An open of this process held until the test ends.
    int hold(const std::string& name, int type) {
        int handle = openSharedFile(OFW_EXISTING, qd(name).c_str(), nullptr, 2, type);
        EXPECT_GT(handle, 0) << name;
        if (handle > 0) handles.push_back(handle);
        return handle;
    }
    std::vector<std::string> screen() { return FakeConsole::screen(); }

    TempDrive drive;
    FileCommandConsole saved{};
    std::vector<int> handles;
};

// ---------------------------------------------------------------------------
// Options and tokens

TEST(FileCommandOptions, TokensSetOptionsOrFail) {
    struct Case {
        std::vector<std::string> tokens;
        int result;
        uint32_t letters;
        int recordLength;
        const char* output;
        bool append;
        bool print;
    };
    const Case cases[] = {
        {{"-V"}, 0, fileOptionBit('V'), 0, "", false, false},
        {{"-bwo"}, 0, fileOptionBit('B') | fileOptionBit('W') | fileOptionBit('O'), 0, "", false, false},
        {{"-12"}, 0, 0, 12, "", false, false},
        {{"-12", "-14"}, 1006, 0, 12, "", false, false},
        {{"-12x"}, 1006, 0, 0, "", false, false},
        {{"-0"}, 1006, 0, 0, "", false, false},
        {{"-E"}, 1006, 0, 0, "", false, false},
        {{"-"}, 1006, 0, 0, "", false, false},
        {{"junk"}, 1006, 0, 0, "", false, false},
        {{">out.txt"}, 0, 0, 0, "out.txt", false, false},
        {{">>", "log.txt"}, 0, 0, 0, "log.txt", true, false},
        {{"print", "PRINTER_TYPE=epson"}, 0, 0, 0, "", false, true},
        {{"PRINT", "PRINT"}, 610, 0, 0, "", false, true},
        {{"PRINT", ">a"}, 610, 0, 0, "", false, true},
        {{">a", ">b"}, 610, 0, 0, "a", false, false},
    };
    for (const Case& c : cases) {
        FileCommandOptions options;
        size_t bad = 99;
        EXPECT_EQ(parseFileCommandOptions(c.tokens, 0, options, &bad), c.result) << c.tokens[0];
        EXPECT_EQ(options.letters, c.letters) << c.tokens[0];
        EXPECT_EQ(options.newRecordLength, c.recordLength) << c.tokens[0];
        EXPECT_EQ(options.outputFile, c.output) << c.tokens[0];
        EXPECT_EQ(options.append, c.append) << c.tokens[0];
        EXPECT_EQ(options.print, c.print) << c.tokens[0];
    }
}

TEST(FileCommandOptions, TokenizerJoinsQuotesAndSplitsAtBlanksAndCommas) {
    std::vector<FileCommandToken> tokens;
    int offset = -1;
    ASSERT_EQ(tokenizeFileCommand("  'a b'.txt , \"x,y\"  -N,>o", tokens, &offset), 0);
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a b.txt", "x,y", "-N", ">o"}));
    EXPECT_EQ(tokens[0].offset, 2);
    EXPECT_EQ(tokens[2].offset, 21);
    EXPECT_EQ(tokenizeFileCommand("a 'open", tokens, &offset), 1003);
    EXPECT_EQ(offset, 2);
}

// ---------------------------------------------------------------------------
// Directory lines

DirectoryEntry entry(const char* name, const char* shortName, uint64_t size, int flags, int hour = 14,
                     int readOnly = 0) {
    DirectoryEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.shortName, sizeof e.shortName, "%s", shortName);
    e.sizeLow = uint32_t(size);
    e.sizeHigh = uint32_t(size >> 32);
    e.year = 2026;
    e.month = 3;
    e.day = 7;
    e.hour = uint16_t(hour);
    e.minute = 5;
    e.flags = flags;
    e.readOnly = readOnly;
    return e;
}

TEST(DirectoryLines, ColumnsSizesAndModes) {
    struct Case {
        DirectoryEntry e;
        const char* options;
        const char* line;
    };
    const Case cases[] = {
        {entry("report.txt", "REPORT.TXT", 1234, DIRENTRY_ARCHIVE), "",
         "REPORT    TXT     1234    03/07/26   2:05p   report.txt"},
        {entry("big.dat", "BIG.DAT", 5000000, DIRENTRY_ARCHIVE, 0), "",
         "BIG       DAT     4882 KB 03/07/26  12:05a   big.dat"},
        {entry("huge.dat", "HUGE.DAT", 3000000000ull, DIRENTRY_ARCHIVE), "",
         "HUGE      DAT     2861 MB 03/07/26   2:05p   huge.dat"},
        {entry("data", "DATA", 0, DIRENTRY_DIRECTORY), "",
         "DATA           <DIR>      03/07/26   2:05p   data"},
        {entry(".profile", ".PROFILE", 9, DIRENTRY_ARCHIVE), "",
         ".PROFILE             9    03/07/26   2:05p   .profile"},
        {entry("A long file name.text", "", 9, DIRENTRY_ARCHIVE), "-U",
         "A long f  tex        9    03/07/26   2:05p"},
        {entry("ro.txt", "RO.TXT", 1, DIRENTRY_ARCHIVE, 11, DIRENTRY_READONLY), "-L",
         "RO        TXT        1    03/07/26  11:05a P ro.txt"},
        {entry("x.sh", "X.SH", 2, DIRENTRY_ARCHIVE | 0x01, 11, 0754), "-L",
         "rwxr-xr-- SH         2    03/07/26  11:05a   x.sh"},
        {entry("report.txt", "REPORT.TXT", 1, DIRENTRY_ARCHIVE), "-B", "report.txt"},
        {entry("a very long directory name", "", 0, DIRENTRY_DIRECTORY), "-W", "a very long directo\\"},
        {entry("run", "RUN", 0, DIRENTRY_ARCHIVE | 0x04), "-C", "run*"},
    };
    for (const Case& c : cases) {
        FileCommandOptions options;
        size_t bad;
        if (*c.options) {
            ASSERT_EQ(parseFileCommandOptions({c.options}, 0, options, &bad), 0);
        }
        char line[500];
        int length = formatDirectoryEntry(c.e, options, line);
        EXPECT_EQ(std::string(line), c.line) << c.e.name << " " << c.options;
        EXPECT_EQ(length, int(std::strlen(c.line)));
    }
}

// ---------------------------------------------------------------------------
// TIME and DATE

TEST_F(FileCommandTest, TimeAndDateSetTheClockOffset) {
    std::tm base{};
    base.tm_year = 126;
    base.tm_mon = 5;
    base.tm_mday = 15;
    base.tm_hour = 8;
    base.tm_isdst = -1;
    time_t start = mktime(&base);
    setTestClock(true, int64_t(start));
    struct Case {
        int code;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {CMD_DATE, "02/29/01", 1038}, {CMD_DATE, "02/29/04", 0},  {CMD_DATE, "13/01/04", 1038},
        {CMD_DATE, "04/31/04", 1038}, {CMD_DATE, "1/1/69", 1038}, {CMD_DATE, "12/31/2037", 0},
        {CMD_DATE, "01/01/1970", 0},  {CMD_DATE, "1/x/04", 1038}, {CMD_TIME, "24:00:00", 1038},
        {CMD_TIME, "23:60:59", 0},    {CMD_TIME, "10:20", 1038},  {CMD_TIME, "10-20-61", 1038},
    };
    for (const Case& c : cases) {
        setClockOffset(0);
        EXPECT_EQ(fileCommand(c.code, c.text), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(getClockOffset(), 0) << c.text;
        }
    }
    setClockOffset(0);
    ASSERT_EQ(fileCommand(CMD_TIME, "10:20:30"), 0);
    ASSERT_EQ(fileCommand(CMD_DATE, "12-24-99"), 0);
    time_t now = time_t(currentTime());
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(local.tm_year, 99);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 24);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 20);
    EXPECT_EQ(local.tm_sec, 30);
    // The offset follows the system clock: a minute later, a minute later.
    setTestClock(true, int64_t(start) + 60);
    now = time_t(currentTime());
    localtime_r(&now, &local);
    EXPECT_EQ(local.tm_min, 21);
    setTestClock(false);
}

// ---------------------------------------------------------------------------
// COPY and RENAME

TEST_F(FileCommandTest, CopyWithWildcardsIntoPatternAndDirectory) {
    write("a.dat", "alpha");
    write("b.dat", "beta");
    write("c.txt", "gamma");
    write("a.bak", "old content that is longer");
    ASSERT_EQ(fileCommand(CMD_COPY, "*.dat *.bak"), 0);
    EXPECT_EQ(read("a.bak"), "alpha");  // replaced
    EXPECT_EQ(read("b.bak"), "beta");
    EXPECT_FALSE(exists("c.bak"));
    std::string a = qd("a.dat"), b = qd("b.dat");
    EXPECT_EQ(screen(), (std::vector<std::string>{"", a + " copied to   " + qd("a.bak"),
                                                  b + " copied to   " + qd("b.bak"), ""}));
    fs::create_directory(path("sub"));
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_COPY, "?.dat,sub -N"), 0);
    EXPECT_EQ(read("sub/a.dat"), "alpha");
    EXPECT_EQ(read("sub/b.dat"), "beta");
    EXPECT_EQ(FakeConsole::prints, 0);
    EXPECT_TRUE(FakeConsole::lines.empty());
}

TEST_F(FileCommandTest, ConfirmationAnswersNoYesAllAndBreak) {
    for (const char* name : {"1.dat", "2.dat", "3.dat", "4.dat"}) write(name, name);
    FakeConsole::keys = {'x', 'n', 'Y', 'a'};
    ASSERT_EQ(fileCommand(CMD_COPY, "*.dat *.cpy -v"), 0);
    EXPECT_FALSE(exists("1.cpy"));
    EXPECT_EQ(read("2.cpy"), "2.dat");
    EXPECT_EQ(read("3.cpy"), "3.dat");
    EXPECT_EQ(read("4.cpy"), "4.dat");  // after "all" no more questions
    EXPECT_TRUE(FakeConsole::keys.empty());
    std::vector<std::string> shown = screen();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], qd("1.dat") + " Copy? (y/n/all) n");
    EXPECT_EQ(shown[2], qd("2.dat") + " copied to   " + qd("2.cpy"));
    // A break at the question ends the command without an error; nothing more
    // is freed.
    FakeConsole::reset();
    FakeConsole::keys = {'y', 1};
    EXPECT_EQ(fileCommand(CMD_FREE, "*.cpy -V"), 0);
    EXPECT_FALSE(exists("2.cpy"));
    EXPECT_TRUE(exists("3.cpy"));
    EXPECT_TRUE(exists("4.cpy"));
    // A break typed while files are copied ends the command after the file.
    FakeConsole::reset();
    FakeConsole::polls = {4097};
    EXPECT_EQ(fileCommand(CMD_COPY, "*.dat *.two"), 0);
    EXPECT_TRUE(exists("1.two"));
    EXPECT_FALSE(exists("2.two"));
}

TEST_F(FileCommandTest, RenameReplacesOnlyWithF) {
    write("old.txt", "old");
    write("new.txt", "new");
    EXPECT_EQ(fileCommand(CMD_RENAME, "old.txt new.txt"), 4150);
    EXPECT_EQ(read("new.txt"), "new");
    EXPECT_EQ(fileCommand(CMD_RENAME, "old.txt new.txt -F"), 0);
    EXPECT_EQ(read("new.txt"), "old");
    EXPECT_FALSE(exists("old.txt"));
    EXPECT_EQ(fileCommand(CMD_RENAME, "new.txt new.txt"), 4299);
    EXPECT_EQ(read("new.txt"), "old");
}

TEST_F(FileCommandTest, CopyOntoItselfKeepsTheFile) {
    write("self.dat", "precious");
    EXPECT_EQ(fileCommand(CMD_COPY, "self.dat self.dat"), 4299);
    EXPECT_EQ(fileCommand(CMD_COPY, "self.dat SELF.DAT -S"), 4299);
    // The same file under another name of the same folder.
    fs::create_symlink(path("self.dat"), path("link.dat"));
    EXPECT_EQ(copyFileChangingRecords(COPY_SOURCE_UNSHARED, qd("self.dat").c_str(), qd("link.dat").c_str()),
              -1);
    EXPECT_EQ(getLmError(), 4299);
    EXPECT_EQ(read("self.dat"), "precious");
}

// Record-changing copies of internal files: drop deleted records, change the
// record length (padding with blanks or cutting), in either byte order.
TEST_F(FileCommandTest, RecordChangingCopies) {
    struct Case {
        const char* options;
        bool bigEndian;
        std::vector<std::string> records;
        int count;
        int recordLength;
        std::string data;  // records after the header
    };
    const std::vector<std::string> three = {" abcd", "Dgone", " wxyz"};
    const Case cases[] = {
        {"-D", true, three, 2, 4, " abcd wxyz"},       {"-6", false, three, 3, 6, " abcd  Dgone   wxyz  "},
        {"-2", true, three, 3, 2, " abDgo wx"},        {"-d -3", false, three, 2, 3, " abc wxy"},
        {"-D", true, {"Dxxxx", "\x04yyyy"}, 0, 4, ""},
    };
    for (const Case& c : cases) {
        write("in.dat", dataFile(4, c.records, c.bigEndian));
        std::string text = std::string("in.dat out.dat ") + c.options;
        ASSERT_EQ(fileCommand(CMD_COPY, text.c_str()), 0) << c.options;
        std::string out = read("out.dat");
        CopyHeader header = headerOf(out);
        EXPECT_EQ(header.bigEndian, c.bigEndian) << c.options;
        EXPECT_EQ(header.recordCount, c.count) << c.options;
        EXPECT_EQ(header.recordLength, c.recordLength) << c.options;
        EXPECT_EQ(header.version, 7) << c.options;  // no key parts: the version stays
        EXPECT_EQ(out.substr(DATA_HEADER_SIZE), c.data) << c.options;
    }
    // A text file is copied as it is, whatever the options.
    write("plain.txt", "not a data file at all");
    ASSERT_EQ(fileCommand(CMD_COPY, "plain.txt plain.out -D -5"), 0);
    EXPECT_EQ(read("plain.out"), "not a data file at all");
}

TEST_F(FileCommandTest, DroppingDeletedRecordsResetsChainAndSortedPart) {
    // One key part and the chain head in the header (flag 0x20).
    std::string file = dataFile(2, {" ab", "Dxx", " cd"}, true, 1, HEADER_FLAG_CHAIN, 23, 5);
    file[19] = 0, file[20] = 0, file[21] = 0, file[22] = 2;  // chain head: record 2
    write("keyed.dat", file);
    ASSERT_EQ(fileCommand(CMD_COPY, "keyed.dat copy.dat -D"), 0);
    std::string out = read("copy.dat");
    CopyHeader header = headerOf(out);
    EXPECT_EQ(header.recordCount, 2);
    EXPECT_EQ(header.version, 0);
    EXPECT_EQ(out.substr(15, 4), file.substr(15, 4));    // key-part table kept
    EXPECT_EQ(out.substr(19, 4), std::string(4, '\0'));  // no chain any more
    EXPECT_EQ(out.substr(23), " ab cd");
}

// ---------------------------------------------------------------------------
// Sharing

TEST_F(FileCommandTest, CommandsRefuseFilesHeldOpen) {
    write("held.dat", "held data");
    write("other.txt", "x");
    hold("held.dat", SHAREMODE_NOSHR);
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {CMD_FREE, "held.dat"},
        {CMD_DROP, "held.dat"},
        {CMD_RENAME, "held.dat moved.dat"},
        {CMD_RENAME, "other.txt held.dat -F"},
        {CMD_COPY, "held.dat copy.dat"},
        {CMD_COPY, "other.txt held.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileCommand(c.code, c.text), 4148) << c.text;
        EXPECT_EQ(read("held.dat"), "held data") << c.text;
    }
    EXPECT_FALSE(exists("moved.dat"));
    EXPECT_FALSE(exists("copy.dat"));
    EXPECT_EQ(std::string(lastLockErrorFile()), qd("other.txt"));
    // -S reads a source held by another open.
    EXPECT_EQ(fileCommand(CMD_COPY, "held.dat copy.dat -S"), 0);
    EXPECT_EQ(read("copy.dat"), "held data");
}

TEST_F(FileCommandTest, SharedReadersAllowCopy) {
    write("shared.dat", "shared");
    hold("shared.dat", SHAREMODE_INSHR);
    EXPECT_EQ(fileCommand(CMD_COPY, "shared.dat copy.dat"), 0);
    EXPECT_EQ(read("copy.dat"), "shared");
}

TEST_F(FileCommandTest, FreeOfReservedNameLeavesPlaceholderHiddenFromDir) {
    write("mine.dat", "reserved data");
    write("seen.dat", "x");
    std::string name = qd("mine.dat");
    ASSERT_EQ(reserveFileName(name.c_str()), 0);
    ASSERT_EQ(fileCommand(CMD_FREE, "mine.dat"), 0);
    std::string left = read("mine.dat");
    EXPECT_EQ(left.size(), size_t(RESERVE_PLACEHOLDER_SIZE));
    EXPECT_EQ(left.substr(0, 8), "RESERVE\n");
    EXPECT_EQ(getReservationState(name.c_str()), RESERVATION_PLACEHOLDER);
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_DIR, "*.dat -B"), 0);
    std::vector<std::string> shown = screen();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "seen.dat"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "mine.dat"), 0);
    EXPECT_EQ(fileCommand(CMD_DIR, "mine.dat"), 4152);
    // Another session's placeholder left behind reads as no file either.
    ASSERT_EQ(releaseReservation(name.c_str()), 0);
    EXPECT_FALSE(exists("mine.dat"));
}

TEST_F(FileCommandTest, RenameCarriesTheReservationOver) {
    write("res.dat", "data");
    std::string oldName = qd("res.dat"), newName = qd("moved.dat");
    ASSERT_EQ(reserveFileName(oldName.c_str()), 0);
    ASSERT_EQ(fileCommand(CMD_RENAME, "res.dat moved.dat"), 0);
    EXPECT_EQ(read("moved.dat"), "data");
    EXPECT_EQ(getReservationState(oldName.c_str()), RESERVATION_PLACEHOLDER);
    EXPECT_EQ(read("res.dat").size(), size_t(RESERVE_PLACEHOLDER_SIZE));
}

// ---------------------------------------------------------------------------
// DROP, FREE, TYPE

TEST_F(FileCommandTest, DropKeepsTheHeaderOfDataFilesAndEmptiesOthers) {
    write("data.dat", dataFile(3, {" abc", " def"}, false, 0, 0, 15, 9));
    write("text.txt", "some text");
    ASSERT_EQ(fileCommand(CMD_DROP, "data.dat"), 0);
    ASSERT_EQ(fileCommand(CMD_DROP, "text.txt"), 0);
    std::string data = read("data.dat");
    ASSERT_EQ(data.size(), size_t(DATA_HEADER_SIZE));
    CopyHeader header = headerOf(data);
    EXPECT_EQ(header.recordCount, 0);
    EXPECT_EQ(header.version, 9);
    EXPECT_EQ(header.recordLength, 3);
    EXPECT_FALSE(header.bigEndian);
    EXPECT_EQ(read("text.txt"), "");
    // An ISAM key file loses its sorted part, a recovering file its chain.
    write("isam.dat", dataFile(2, {" ab"}, true, 1, 0, 19, 1));
    ASSERT_EQ(fileCommand(CMD_DROP, "isam.dat"), 0);
    EXPECT_EQ(headerOf(read("isam.dat")).version, 0);
    std::string chained = dataFile(2, {"Dab"}, true, 0, HEADER_FLAG_CHAIN, 19, 3);
    chained[18] = 1;
    write("chain.dat", chained);
    ASSERT_EQ(fileCommand(CMD_DROP, "chain.dat"), 0);
    std::string dropped = read("chain.dat");
    EXPECT_EQ(headerOf(dropped).version, 3);
    EXPECT_EQ(dropped.substr(15), std::string(4, '\0'));
}

TEST_F(FileCommandTest, MissingFilesAndBadCommands) {
    struct Case {
        int code;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {CMD_COPY, "none.* x.dat", 4152},
        {CMD_FREE, "none.dat", 4152},
        {CMD_DROP, "none.dat", 4152},
        {CMD_TYPE, "none.dat", 4152},
        {CMD_RENAME, "none a", 4152},
        {CMD_DIR, "none", 4152},
        {CMD_TYPE, "", 1006},
        {CMD_COPY, "a.dat", 1006},
        {CMD_DIR, "-Q", 1006},
        {CMD_DIR, "'open", 1003},
        {CMD_DIR, "PRINT >x", 610},
        {CMD_DIR + 100, "", 1008},
        {CMD_CHDIR, ":/tmp", 600},
        {CMD_CHDIR, "missing", 4152},
        {CMD_RMDIR, "missing", 4152},
    };
    for (const Case& c : cases) {
        setErrorFileName("");
        EXPECT_EQ(fileCommand(c.code, c.text), c.result) << c.text;
    }
    setErrorFileName("");
    EXPECT_EQ(fileCommand(CMD_FREE, "none.dat"), 4152);
    EXPECT_EQ(std::string(errorFileName()), qd("none.dat"));
    int offset = -1;
    EXPECT_EQ(fileCommandAt(CMD_DIR, "*.* -B -Z", &offset), 1006);
    EXPECT_EQ(offset, 7);
}

TEST_F(FileCommandTest, TypeSkipsHeadersAndTrailingPadding) {
    write("text.txt", std::string("one\r\ntwo\n") + std::string(3, '\0') + "\x1a");
    write("data.dat", dataFile(3, {" abc", " def"}));
    ASSERT_EQ(fileCommand(CMD_TYPE, "text.txt"), 0);
    EXPECT_EQ(screen(), (std::vector<std::string>{"", "one", "two", ""}));
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_TYPE, "data.dat"), 0);
    EXPECT_EQ(screen(), (std::vector<std::string>{"", " abc def", ""}));
    // A line reaches the console's record length (80 here) and is ended.
    write("wide.txt", std::string(85, 'w'));
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_TYPE, "wide.txt"), 0);
    EXPECT_EQ(screen(), (std::vector<std::string>{"", std::string(80, 'w'), "wwwww", ""}));
    // To a file the bytes go as they are, padding dropped.
    ASSERT_EQ(fileCommand(CMD_TYPE, "text.txt >typed.txt"), 0);
    EXPECT_EQ(read("typed.txt"), "one\r\ntwo\n");
}

// ---------------------------------------------------------------------------
// DIR

TEST_F(FileCommandTest, DirListsWithExtensionWildcardAndTotals) {
    write("x.dat", std::string(2048, 'x'));
    write("x.txt", "1");
    write("x", "2");
    write("y.dat", "3");
    fs::create_directory(path("sub"));
    write("sub/inner.txt", "4");
    ASSERT_EQ(fileCommand(CMD_DIR, "x -B"), 0);
    std::vector<std::string> shown = screen();
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[1], "Directory of " + qd("x") + ".*");
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 2, shown.begin() + 5),
              (std::vector<std::string>{"x", "x.dat", "x.txt"}));
    EXPECT_EQ(shown[5].substr(0, 28), " 3 Files, 2 Kilobytes Used, ");
    EXPECT_NE(shown[5].find(" Kilobytes Free"), std::string::npos);
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_DIR, "sub -B -O"), 0);
    shown = screen();
    EXPECT_EQ(shown[1], "Directory of " + qd("sub") + "\\*.*");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "inner.txt"), 1);
}

TEST_F(FileCommandTest, DirBriefColumnsAcrossAndDown) {
    for (const char* name : {"a1", "a2", "a3", "a4", "a5", "a6"}) write(name, "z");
    ASSERT_EQ(fileCommand(CMD_DIR, "a* -W"), 0);
    std::vector<std::string> shown = screen();
    std::string pad(18, ' ');
    ASSERT_EQ(shown.size(), 7u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[2], "a1" + pad + "a2" + pad + "a3" + pad + "a4");
    EXPECT_EQ(shown[3], "a5" + pad + "a6");
    EXPECT_EQ(shown[4], "");  // -W: an empty line before the totals
    FakeConsole::reset();
    ASSERT_EQ(fileCommand(CMD_DIR, "a* -C"), 0);
    shown = screen();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[2], "a1" + pad + "a3" + pad + "a5");
    EXPECT_EQ(shown[3], "a2" + pad + "a4" + pad + "a6");
}

TEST_F(FileCommandTest, DirToFileReplacesAndAppends) {
    write("one.dat", "1");
    ASSERT_EQ(fileCommand(CMD_DIR, "one.dat -B >list.txt"), 0);
    EXPECT_EQ(FakeConsole::prints, 0);
    std::string first = read("list.txt");
    EXPECT_EQ(first.substr(0, first.find('\n')), "Directory of " + qd("one.dat"));
    EXPECT_NE(first.find("\none.dat\n"), std::string::npos);
    ASSERT_EQ(fileCommand(CMD_DIR, "one.dat -B >> list.txt"), 0);
    // The free space may change between the two listings.
    std::string both = read("list.txt");
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both.substr(first.size(), first.find(" 1 Files")), first.substr(0, first.find(" 1 Files")));
    ASSERT_EQ(fileCommand(CMD_VERIFY, ">list.txt"), 0);
    EXPECT_EQ(read("list.txt"), "Verify is always on.\n");
}

TEST_F(FileCommandTest, ChdirMkdirRmdir) {
    ASSERT_EQ(fileCommand(CMD_MKDIR, "work"), 0);
    EXPECT_TRUE(fs::is_directory(path("work")));
    ASSERT_EQ(fileCommand(CMD_CHDIR, "work"), 0);
    char directory[LM_MAX_PATH];
    ASSERT_EQ(getDriveCurrentDir(2, directory, sizeof directory), 0);
    EXPECT_STREQ(directory, "\\work\\");
    EXPECT_EQ(screen().at(1), "C:\\work");
    write("work/f.txt", "f");
    ASSERT_EQ(fileCommand(CMD_COPY, "f.txt g.txt"), 0);
    EXPECT_EQ(read("work/g.txt"), "f");
    ASSERT_EQ(fileCommand(CMD_CHDIR, "C:\\"), 0);
    EXPECT_EQ(fileCommand(CMD_RMDIR, "work"), 4216);  // not empty
    fs::remove(path("work/f.txt"));
    fs::remove(path("work/g.txt"));
    EXPECT_EQ(fileCommand(CMD_RMDIR, "work"), 0);
    EXPECT_FALSE(exists("work"));
}

}  // namespace

namespace {

// A full disk: without -C the copy fails with 4239 and leaves no target;
// with -C the user is asked for the next diskette and the copy is retried.
TEST_F(FileCommandTest, FullDiskFailsOrAsksForTheNextDiskette) {
    write("src.dat", "payload");
    int failures = 0;
    setOsCallHook([&](OsCall call, size_t*) {
        if (call == OsCall::write && failures > 0) {
            --failures;
            return ENOSPC;
        }
        return 0;
    });
    failures = 1;
    EXPECT_EQ(fileCommand(CMD_COPY, "src.dat dst.dat"), 4239);
    EXPECT_FALSE(exists("dst.dat"));
    failures = 1;
    FakeConsole::reset();
    FakeConsole::keys = {' '};
    EXPECT_EQ(fileCommand(CMD_COPY, "src.dat dst.dat -C"), 0);
    EXPECT_EQ(read("dst.dat"), "payload");
    EXPECT_TRUE(FakeConsole::keys.empty());
    // A break at the diskette prompt ends the command.
    failures = 1;
    FakeConsole::reset();
    FakeConsole::keys = {1};
    EXPECT_EQ(fileCommand(CMD_COPY, "src.dat third.dat -C"), 0);
    EXPECT_FALSE(exists("third.dat"));
    setOsCallHook(nullptr);
}

// -P waits for a key after the window's rows - 3 lines; a break there ends
// the listing before its totals.
TEST_F(FileCommandTest, PausedListingWaitsAndStopsOnBreak) {
    for (int i = 10; i < 35; ++i) write("p" + std::to_string(i), "z");
    FakeConsole::keys = {'x'};
    ASSERT_EQ(fileCommand(CMD_DIR, "p* -B -P"), 0);
    EXPECT_TRUE(FakeConsole::keys.empty());
    std::vector<std::string> shown = screen();
    EXPECT_EQ(shown.at(shown.size() - 2).substr(0, 10), " 25 Files,");
    FakeConsole::reset();
    FakeConsole::keys = {1};
    ASSERT_EQ(fileCommand(CMD_DIR, "p* -B -P"), 0);
    shown = screen();
    // The first scroll, the heading and 21 names (22 lines > 24 - 3), and
    // the empty last row.
    EXPECT_EQ(shown.size(), 24u);
    EXPECT_EQ(shown.at(22), "p30");
}

}  // namespace

namespace {

// The client hears that a copy runs (1) and that it ended (0).
TEST_F(FileCommandTest, CopyTellsTheClientWhileItRuns) {
    write("src.dat", "payload");
    CaptureClient::attach();
    int rc = fileCommand(CMD_COPY, "src.dat dst.dat -N");
    std::vector<int32_t> flags;
    for (const CapturedMessage& m : CaptureClient::sent)
        if (m.id() == SET_COPY_SORT_INDEX_ACTIVE_ASYNC) flags.push_back(m.args.intValue(0));
    CaptureClient::detach();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(read("dst.dat"), "payload");
}

// With a program loaded the status line names the error, unless -N.
TEST_F(FileCommandTest, ErrorWordsInTheStatusLine) {
    ProgramControlBlock program;
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = &program;
    struct Case {
        int code;
        const char* text;
        const char* word;
    };
    write("same.dat", "x");
    const Case cases[] = {
        {CMD_FREE, "none.dat", " File Not Found"},
        {CMD_COPY, "same.dat same.dat", " Cannot Copy To Itself"},
        {CMD_FREE, "none.dat -N", "kept"},
        {CMD_DIR, "-Q", "kept"},
    };
    for (const Case& c : cases) {
        updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), "kept");
        EXPECT_NE(fileCommand(c.code, c.text), 0) << c.text;
        EXPECT_STREQ(statusLinePartText(STATUS_PART_NAME), c.word) << c.text;
    }
    t.curpcb = saved;
}

}  // namespace
