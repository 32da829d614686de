// The record statements on a file channel: programs run through the
// executor harness against a channel whose file layer is a small in-memory
// relative file (a test double answering the file-operation requests), so
// that the requests each statement makes, the channel's state and the
// values moved can be checked.
#include "runfile.h"

#include "bopen.h"

#include "channels.h"
#include "file.h"
#include "printio.h"
#include "qdfile.h"
#include "record.h"
#include "run_harness.h"
#include "saved_state.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef LM_TEST_HOOKS

namespace {

constexpr int RECL = 24;

// The in-memory file: records of RECL bytes, numbered from 1.
struct FakeFile {
    static inline std::vector<std::string> records;
    static inline std::vector<int> log;
    static inline std::map<int, int> failures;  // request -> error it answers
    static inline std::string written;          // display writes, in order
    static inline std::vector<std::string> blocks;  // what display reads return, in order

    static void reset() {
        written.clear();
        blocks.clear();
        records.clear();
        log.clear();
        failures.clear();
    }
    static int load(UFCB* c, int64_t n, int missing) {
        if (n < 1 || n > int64_t(records.size()))
            return missing;
        std::memcpy(recordBytes(c), records[size_t(n - 1)].data(), RECL);
        c->currentRecord = n;
        return 0;
    }
    static int findKey(UFCB* c, bool atOrAfter) {
        std::string key(reinterpret_cast<char*>(c->keyValue), size_t(c->keyValueLength));
        for (size_t i = 0; i < records.size(); ++i) {
            // Keys are the first text bytes of a record written as one string.
            std::string stored = records[i].substr(3, key.size());
            if (stored == key || (atOrAfter && stored > key)) {
                c->keyPosition = int32_t(i + 1);
                return load(c, int64_t(i + 1), 4272);
            }
        }
        return 4272;
    }
    static int request(UFCB* c, int code) {
        log.push_back(code);
        if (auto f = failures.find(code); f != failures.end())
            return f->second;
        switch (code) {
        case FOP_REWIND: case FOP_REWIND_KEYED:
            c->currentRecord = 0;
            return 0;
        case FOP_READ_NEXT: case FOP_KEY_NEXT:
            return load(c, c->currentRecord + 1, 4270);
        case FOP_READ_CURRENT: case FOP_POSITION_CURRENT: case FOP_KEY_REREAD:
            return load(c, c->currentRecord, 57);
        case FOP_READ_PRIOR: case FOP_POSITION_PRIOR: case FOP_KEY_PRIOR:
            return load(c, c->currentRecord - 1, 4270);
        case FOP_READ_LAST: case FOP_POSITION_LAST: case FOP_KEY_LAST: case FOP_POSITION_KEY_LAST:
            return load(c, int64_t(records.size()), 4270);
        case FOP_KEY_EQUAL: case FOP_POSITION_KEY_EQUAL:
            return findKey(c, false);
        case FOP_KEY_GE: case FOP_POSITION_KEY_GE:
            return findKey(c, true);
        case FOP_WRITE_BLANK_STATUS: case FOP_WRITE_KEYED: {
            int64_t n = c->currentRecord ? c->currentRecord : int64_t(records.size()) + 1;
            if (n > int64_t(records.size()))
                records.resize(size_t(n), std::string(RECL, ' '));
            records[size_t(n - 1)].assign(reinterpret_cast<char*>(recordBytes(c)), RECL);
            c->currentRecord = n;
            c->dataFile->recordCount = int32_t(records.size());
            return 0;
        }
        case FOP_REWRITE: case FOP_REWRITE_KEYED:
            records[size_t(c->currentRecord - 1)].assign(reinterpret_cast<char*>(recordBytes(c)), RECL);
            return 0;
        case FOP_DELETE_RECORD: case FOP_DELETE_RECORD_KEYED:
            records[size_t(c->currentRecord - 1)] = std::string(RECL, '\0');
            return 0;
        case FOP_RELEASE_LOCKS: case FOP_RELOCK: case FOP_POSITION_END:
            return 0;
        case FOP_WRITE_TEXT: {
            int32_t n;
            std::memcpy(&n, c->ufbuffer, 4);
            written.append(reinterpret_cast<char*>(c->ufbuffer + 4), size_t(n));
            return 0;
        }
        case FOP_READ_LINE: {
            if (blocks.empty())
                return 4270;
            std::string b = blocks.front();
            blocks.erase(blocks.begin());
            int32_t n = int32_t(b.size());
            std::memcpy(c->ufbuffer, &n, 4);
            std::memcpy(c->ufbuffer + 4, b.data(), b.size());
            return 0;
        }
        default:
            return 719;
        }
    }
    static int fileRequest(DataFile* file, int code) {
        log.push_back(code);
        if (code == FOP_EMPTY) {
            records.clear();
            file->recordCount = 0;
        }
        return 0;
    }
};

class RunFile : public ::testing::Test {
protected:
    RunHarness h;
    static inline UFCB console;
    static inline UFCB channel;
    static inline DataFile file;
    static inline DataFile keyFile;

    void SetUp() override {
        FakeFile::reset();
        console = UFCB{};
        console.uftype = FILETYPE_WINDOW_DISPLAY;
        channel = UFCB{};
        channel.ufnbr = 1;
        channel.uftype = FILETYPE_INTERNAL;
        channel.access = ACCESS_RELATIVE;
        channel.ioMode = IOMODE_OUTIN;
        channel.ufreclen = RECL;
        channel.lastOperation = 2;  // as after OPEN
        file = DataFile{};
        file.byteOrder = 1;
        channel.dataFile = &file;
        keyFile = DataFile{};
        keyFile.keyWidth = 2;
        console.next = &channel;
        bindIoStatement();
        g_ioHooks.currentConsole = [] { return &console; };
        g_runFileTestHooks.channelRequest = FakeFile::request;
        g_runFileTestHooks.fileRequest = FakeFile::fileRequest;
    }
    void TearDown() override {
        g_runFileTestHooks = RunFileTestHooks{};
        g_ioHooks = IoHooks{};
        std::free(channel.ufbuffer);
        std::free(channel.savedRecord);
        channel.ufbuffer = nullptr;
        channel.savedRecord = nullptr;
    }
    // Drops the program of the last run (and the frames a failed run left).
    static void forget() {
        resetRunStacks();
        deleteProgram(g_programList);
    }
    void keyed() {
        channel.access = ACCESS_KEYED;
        channel.keyFile = &keyFile;
    }
    // Runs the program and returns its error; the requests made before the
    // line numbered from on are dropped from the log.
    int run(const std::vector<std::string>& lines) {
        ProgramControlBlock* p = h.program("MAIN", lines);
        return h.run(p);
    }
    // Three records "AA", "BB", "CC" (as written by WRITE).
    void threeRecords() {
        ASSERT_EQ(run({"10 WRITE #1: \"AA\"", "20 WRITE #1: \"BB\"", "30 WRITE #1: \"CC\""}), 0);
        forget();
        FakeFile::log.clear();
        channel.lastOperation = 2;
        channel.currentRecord = 0;
    }
};

struct RequestCase {
    const char* name;
    std::vector<std::string> program;
    std::vector<int> requests;
    int error;
    std::string value;   // A$ afterwards ("" not checked)
    int64_t current;     // current record afterwards (-1 not checked)
};

std::vector<RequestCase> requestCases() {
    return {
        {"READ after OPEN reads the first record", {"10 READ #1: A$"}, {102}, 0, "AA", 1},
        {"READ goes on after READ", {"10 READ #1: A$", "20 READ #1: A$"}, {102, 102}, 0, "BB", 2},
        {"REC= reads that record", {"10 READ #1, REC=3: A$"}, {99}, 0, "CC", 3},
        {"REC= is rounded down after adding 1e-6", {"10 READ #1, REC=2.9999995: A$"}, {99}, 0, "CC", 3},
        {"RESTORE positions at the start", {"10 READ #1: A$", "20 RESTORE #1:", "30 READ #1: A$"}, {102, 80, 102}, 0,
         "AA", 1},
        {"RESTORE REC= leaves the record for READ", {"10 RESTORE #1, REC=2:", "20 READ #1: A$"}, {83}, 0, "BB", 2},
        {"READ LAST", {"10 READ #1, LAST: A$"}, {101}, 0, "CC", 3},
        {"READ PRIOR after two READs", {"10 READ #1: A$", "20 READ #1: A$", "30 READ #1, PRIOR: A$"}, {102, 102, 97},
         0, "AA", 1},
        {"READ FIRST", {"10 READ #1: A$", "20 READ #1, FIRST: A$"}, {102, 80, 102}, 0, "AA", 1},
        {"READ after WRITE reads the next record", {"10 READ #1: A$", "20 WRITE #1: \"DD\"", "30 READ #1: A$"},
         {102, 134, 102}, 4270, "AA", 4},
        {"READ past the end", {"10 READ #1, LAST: A$", "20 READ #1: A$"}, {101, 102}, 4270, "CC", 3},
        {"a failed READ keeps the current record", {"10 READ #1: A$", "20 READ #1, REC=9: A$", "30 READ #1: A$"},
         {102, 99}, 57, "AA", 1},
        {"REWRITE after READ", {"10 READ #1: A$", "20 REWRITE #1: \"ZZ\"", "30 READ #1, REC=1: A$"}, {102, 150, 99}, 0,
         "ZZ", 1},
        {"DELETE after READ", {"10 READ #1, REC=2: A$", "20 DELETE #1:"}, {99, 118}, 0, "BB", 2},
        {"REWRITE with REC= reads the record first", {"10 REWRITE #1, REC=2: \"YY\"", "20 READ #1, REC=2: A$"},
         {99, 150, 99}, 0, "YY", 2},
        {"REWRITE without a READ", {"10 REWRITE #1: \"ZZ\""}, {}, 715, "", 0},
        {"REREAD after WRITE", {"10 WRITE #1: \"DD\"", "20 REREAD #1: A$"}, {134}, 715, "", 4},
        {"REREAD decodes the record again", {"10 READ #1: A$", "20 A$=\"\"", "30 REREAD #1: A$"}, {102}, 0, "AA", 1},
        {"REREAD RELEASE releases the lock", {"10 READ #1: A$", "20 REREAD #1, RELEASE: A$"}, {102, 160}, 0, "AA", 1},
        {"a record that does not decode leaves the channel as it was", {"10 READ #1: A$", "20 READ #1: X"},
         {102, 102}, 726, "AA", 1},
        {"RESERVE is no longer supported", {"10 RESERVE #1:"}, {}, 2300, "", 0},
        {"a channel that is not open", {"10 READ #7: A$"}, {}, 704, "", -1},
        {"REC= on a sequential channel is refused before any request", {"10 READ #1, REC=1: A$"}, {}, 703, "", -1},
    };
}

class RunFileRequests : public RunFile, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RunFileRequests, RequestsStateAndValues) {
    const RequestCase& c = GetParam();
    threeRecords();
    if (std::string(c.name).find("sequential") != std::string::npos)
        channel.access = ACCESS_SEQUENTIAL;
    EXPECT_EQ(run(c.program), c.error) << c.name;
    EXPECT_EQ(FakeFile::log, c.requests) << c.name;
    if (!c.value.empty()) {
        EXPECT_EQ(RunHarness::str("A$"), c.value) << c.name;
    }
    if (c.current >= 0) {
        EXPECT_EQ(channel.currentRecord, c.current) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, RunFileRequests, ::testing::ValuesIn(requestCases()));

// The same programs on a real internal file of record length 24, opened for
// relative access and given its three records by the statements: the
// values and positions then come from the file layer itself, which shows
// that the double above answers as it does.
class RunFileOnARealFile : public ::testing::TestWithParam<RequestCase> {
protected:
    SavedServiceTables m_savedTables;
    TempDrive drive;
    TestScreenChain screens;
    RunHarness h;

    void SetUp() override {
        drive.setUp();
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
        screens.setUp();
        bindIoStatement();
        g_ioHooks.currentConsole = [] { return g_currentScreenChain->console; };
        ASSERT_EQ(run({"10 OPEN #1: \"NAME=F.DAT,RECL=24,REPLACE\", INTERNAL, OUTIN, RELATIVE",
                       "20 WRITE #1: \"AA\"", "30 WRITE #1: \"BB\"", "40 WRITE #1: \"CC\"", "50 RESTORE #1:"}),
                  0);
        resetRunStacks();
        deleteProgram(g_programList);
        ASSERT_NE(channelOne(), nullptr);
        ASSERT_EQ(channelOne()->dataFile->recordCount, 3);
        ASSERT_EQ(qdFileSize(channelOne()->dataFile->handle), int64_t{channelOne()->dataFile->headerLength} + 3 * 25);
    }
    void TearDown() override {
        screens.closeChannels();
        screens.tearDown();
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }
    int run(const std::vector<std::string>& lines) { return h.run(h.program("MAIN", lines)); }
    static UFCB* channelOne() { return findChannel(1); }
};

TEST_P(RunFileOnARealFile, StateAndValues) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(run(c.program), c.error) << c.name;
    if (!c.value.empty()) {
        EXPECT_EQ(RunHarness::str("A$"), c.value) << c.name;
    }
    if (c.current >= 0) {
        ASSERT_NE(channelOne(), nullptr);
        EXPECT_EQ(channelOne()->currentRecord, c.current) << c.name;
    }
}

std::vector<RequestCase> realFileCases() {
    std::vector<RequestCase> cases;
    for (const RequestCase& c : requestCases())
        if (std::string(c.name).find("sequential") == std::string::npos)  // the channel here is relative
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Statements, RunFileOnARealFile, ::testing::ValuesIn(realFileCases()));

TEST_F(RunFile, RestoreWithRecordLocksReadsTheRecordAgain) {
    threeRecords();
    channel.lockingOn = 1;
    ASSERT_EQ(run({"10 RESTORE #1, REC=2:", "20 READ #1: A$"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{83, 99}));
    EXPECT_EQ(RunHarness::str("A$"), "BB");
}

TEST_F(RunFile, KeyedReadsFillTheKeyAndUseKeyOrder) {
    threeRecords();
    keyed();
    ASSERT_EQ(run({"10 READ #1, KEY=\"BB\": A$", "20 READ #1: A$"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{107, 110}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(channel.keyValue), size_t(channel.keyValueLength)), "BB");
    EXPECT_EQ(RunHarness::str("A$"), "CC");
}

TEST_F(RunFile, FailedKeyReadKeepsThePositionForReadNext) {
    threeRecords();
    keyed();
    EXPECT_EQ(run({"10 READ #1: A$", "20 READ #1, KEY=\"QQ\": A$ NOKEY 40", "30 STOP", "40 READ #1, NEXT: A$"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{110, 107, 110}));
    EXPECT_EQ(RunHarness::str("A$"), "BB");
}

TEST_F(RunFile, RestoreKeyWithoutLocksAnswersTheNextReadFromTheBuffer) {
    threeRecords();
    keyed();
    ASSERT_EQ(run({"10 RESTORE #1, KEY>=\"BA\":", "20 READ #1: A$", "30 READ #1: A$"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{92, 110}));
    EXPECT_EQ(RunHarness::str("A$"), "CC");
}

TEST_F(RunFile, OptionChecks) {
    struct Case {
        const char* line;
        bool keyedChannel;
        int error;
    } cases[] = {
        {"10 READ #1, KEY=\"ABC\": A$", true, 718},     // KEY= needs the whole key
        {"10 READ #1, SEARCH=\"ABC\": A$", true, 718},  // longer than the key
        {"10 READ #1, KEY=\"AB\": A$", false, 702},     // not a keyed channel
        {"10 READ #1, POS=1: A$", false, 703},          // POS= on an internal file
        {"10 RESTORE #1, REC=1:", true, 703},           // REC= in RESTORE of a keyed channel
        {"10 DELETE #1, REC=1:", false, 0},
    };
    for (const Case& c : cases) {
        threeRecords();
        if (c.keyedChannel)
            keyed();
        EXPECT_EQ(run({c.line}), c.error) << c.line;
        forget();
        channel.keyFile = nullptr;
        channel.access = ACCESS_RELATIVE;
    }
}

TEST_F(RunFile, ModeAndTypeChecks) {
    struct Case {
        const char* line;
        int type;
        int ioMode;
        int error;
    } cases[] = {
        {"10 READ #1: A$", FILETYPE_INTERNAL, IOMODE_OUTPUT, 721},
        {"10 WRITE #1: A$", FILETYPE_INTERNAL, IOMODE_INPUT, 721},
        {"10 REWRITE #1: A$", FILETYPE_INTERNAL, IOMODE_INPUT, 721},
        {"10 DELETE #1:", FILETYPE_EXTERNAL, IOMODE_OUTIN, 721},
        {"10 READ #1: A$", FILETYPE_DISPLAY, IOMODE_OUTIN, 721},
    };
    for (const Case& c : cases) {
        channel.uftype = c.type;
        channel.ioMode = c.ioMode;
        EXPECT_EQ(run({c.line}), c.error) << c.line;
        EXPECT_TRUE(FakeFile::log.empty()) << c.line;
        forget();
    }
}

TEST_F(RunFile, RestoreOfOutputOnlyChannels) {
    threeRecords();
    channel.ioMode = IOMODE_OUTPUT;
    EXPECT_EQ(run({"10 RESTORE #1:"}), 711) << "relative, output only";
    forget();
    channel.access = ACCESS_SEQUENTIAL;
    channel.shareMode = SHAREMODE_OUTSHR;
    EXPECT_EQ(run({"10 RESTORE #1:"}), 4148) << "a shared file is not emptied";
    EXPECT_EQ(FakeFile::records.size(), 3u);
    forget();
    channel.shareMode = SHAREMODE_NOSHR;
    EXPECT_EQ(run({"10 RESTORE #1:"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{FOP_EMPTY}));
    EXPECT_TRUE(FakeFile::records.empty());
    EXPECT_EQ(channel.lastOperation, 2);
}

TEST_F(RunFile, RestoreFirstOrLastOfAnEmptyFile) {
    EXPECT_EQ(run({"10 RESTORE #1, FIRST:"}), 4270);
    forget();
    EXPECT_EQ(run({"10 RESTORE #1, LAST:"}), 4270);
    EXPECT_TRUE(FakeFile::log.empty());
}

TEST_F(RunFile, WriteWithUsingBuildsFixedFields) {
    ASSERT_EQ(run({"10 WRITE #1, USING 20: \"AB\", 12.5", "20 FORM C 3,N 6.2"}), 0);
    ASSERT_EQ(FakeFile::records.size(), 1u);
    EXPECT_EQ(FakeFile::records[0].substr(0, 10), "AB  12.50 ");
}

TEST_F(RunFile, OptionsAfterARecordOptionAreRead) {
    threeRecords();
    ASSERT_EQ(run({"10 READ #1, REC=2, RESERVE: A$"}), 0);
    EXPECT_EQ(channel.lockClause, LOCK_RESERVE);
    forget();
    keyed();
    ASSERT_EQ(run({"10 READ #1, SEARCH>=\"B\", RELEASE: A$"}), 0);
    EXPECT_EQ(channel.lockClause, LOCK_RELEASE);
    EXPECT_EQ(RunHarness::str("A$"), "BB");
}

// A channel number is a whole number written in the statement or a value
// rounded to the nearest whole number; either way the same channel.
TEST_F(RunFile, ChannelNumbersAreRoundedValues) {
    struct Case {
        std::vector<std::string> program;
        int error;
        const char* value;  // A$ afterwards
    } cases[] = {
        {{"10 READ #1: A$"}, 0, "AA"},
        {{"10 C=1.4", "20 READ #C: A$"}, 0, "AA"},
        {{"10 C=0.6", "20 READ #C: A$"}, 0, "AA"},
        {{"10 C=2", "20 READ #C-1: A$"}, 0, "AA"},
        {{"10 C=1.6", "20 READ #C: A$"}, 704, ""},  // channel 2 is not open
        {{"10 READ #200: A$"}, 706, ""},
        {{"10 C=199.5", "20 READ #C: A$"}, 706, ""},  // 200 is reserved
    };
    for (const Case& c : cases) {
        FakeFile::reset();
        threeRecords();
        EXPECT_EQ(run(c.program), c.error) << c.program.back();
        if (c.error == 0) {
            EXPECT_EQ(RunHarness::str("A$"), c.value) << c.program.back();
        }
        forget();
    }
}

TEST_F(RunFile, ChannelLookups) {
    EXPECT_EQ(findValidChannel(1), &channel);
    channel.ufnbr = 220;
    EXPECT_EQ(findChannel(220), &channel);
    EXPECT_EQ(findValidChannel(220), nullptr) << "reserved numbers are never a program's";
    channel.ufnbr = 300;
    EXPECT_EQ(findValidChannel(300), &channel);
    EXPECT_EQ(findChannelByFile(&file), &channel);
    EXPECT_EQ(findChannelByFile(&keyFile), nullptr);
}

TEST_F(RunFile, AttnReadsTheKeyOnly) {
    threeRecords();
    keyed();
    static bool seen;
    seen = false;
    g_runFileTestHooks.channelRequest = [](UFCB* c, int code) {
        if (code == FOP_KEY_REREAD)
            seen = c->keyOnly != 0;
        return FakeFile::request(c, code);
    };
    ASSERT_EQ(run({"10 RESTORE #1, KEY=\"BB\":", "20 READ #1, ATTN: A$"}), 0);
    EXPECT_EQ(FakeFile::log, (std::vector<int>{91, 104}));
    EXPECT_TRUE(seen);
    EXPECT_EQ(channel.keyOnly, 0);
    EXPECT_EQ(channel.lastOperation, 2) << "the buffer holds the key only";
}

TEST_F(RunFile, AttnNeedsRoomForTheKey) {
    threeRecords();
    keyed();
    keyFile.keyWidth = RECL + 1;  // the key and its 4 bytes do not fit the buffer
    EXPECT_EQ(run({"10 READ #1, ATTN: A$"}), 718);
    forget();
    channel.keyFile = nullptr;
    channel.access = ACCESS_RELATIVE;
    EXPECT_EQ(run({"10 READ #1, ATTN: A$"}), 702);
}

TEST_F(RunFile, FieldsNeedAWindow) {
    for (const char* line : {"10 PRINT #1, FIELDS \"1,1,C 5\": \"A\"", "10 INPUT #1, FIELDS \"1,1,C 5\": A$"}) {
        ioItemCount() = 7;
        EXPECT_EQ(run({line}), 721) << line;
        EXPECT_EQ(ioItemCount(), 0) << line;
        forget();
    }
    EXPECT_EQ(run({"10 RINPUT #1, FIELDS \"1,1,C 5\": A$"}), 706) << "RINPUT wants a window channel";
    EXPECT_TRUE(FakeFile::log.empty());
}

// ---- OPEN and CLOSE ---------------------------------------------------------------

struct OpenSeen {
    static inline std::string text;
    static inline OpenRequest request;
    static inline std::string sql;
    static inline int calls = 0;
    static inline int answer = 0;
    static inline std::vector<uint8_t> closeOptions;
};

class OpenClose : public RunFile {
protected:
    void SetUp() override {
        RunFile::SetUp();
        OpenSeen::calls = 0;
        OpenSeen::answer = 0;
        OpenSeen::closeOptions.clear();
        g_runFileTestHooks.open = [](const char* text, int length, const OpenRequest& request) {
            ++OpenSeen::calls;
            OpenSeen::text.assign(text, size_t(length));
            OpenSeen::request = request;
            OpenSeen::sql.assign(request.sqlText ? request.sqlText : "", size_t(request.sqlText ? request.sqlTextLength : 0));
            return OpenSeen::answer;
        };
        g_runFileTestHooks.close = [](UFCB*, const uint8_t* options) {
            for (const uint8_t* p = options; p && *p; ++p) {
                OpenSeen::closeOptions.push_back(*p);
                if (*p & 0x40)
                    break;
            }
            return OpenSeen::answer;
        };
    }
};

TEST_F(OpenClose, OpenRequestFromTheOptions) {
    struct Case {
        const char* line;
        int channel, fileType, ioMode, access;
        const char* text;
        const char* sql;
    } cases[] = {
        {"10 OPEN #3: \"NAME=X\", INTERNAL, OUTIN, KEYED", 3, FILETYPE_INTERNAL, IOMODE_OUTIN, ACCESS_KEYED, "NAME=X", ""},
        {"10 OPEN #4: \"NAME=Y\", DISPLAY, OUTPUT", 4, 20, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, "NAME=Y", ""},
        {"10 OPEN #5: \"NAME=Z\", EXTERNAL, INPUT, RELATIVE", 5, FILETYPE_EXTERNAL, IOMODE_INPUT, ACCESS_RELATIVE, "NAME=Z",
         ""},
        {"10 OPEN #6: \"DB\", SQL \"SELECT 1\", OUTIN", 6, FILETYPE_SQL, IOMODE_OUTIN, ACCESS_SEQUENTIAL, "DB", "SELECT 1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run({c.line}), 0) << c.line;
        ASSERT_EQ(OpenSeen::calls, 1) << c.line;
        EXPECT_EQ(OpenSeen::request.channelNumber, c.channel) << c.line;
        EXPECT_EQ(OpenSeen::request.fileType, c.fileType) << c.line;
        EXPECT_EQ(OpenSeen::request.ioMode, c.ioMode) << c.line;
        EXPECT_EQ(OpenSeen::request.access, c.access) << c.line;
        EXPECT_EQ(OpenSeen::text, c.text) << c.line;
        EXPECT_EQ(OpenSeen::sql, c.sql) << c.line;
        OpenSeen::calls = 0;
        forget();
    }
}

TEST_F(OpenClose, ChannelNumberRules) {
    struct Case {
        const char* line;
        int error;
        int opens;
    } cases[] = {
        {"10 OPEN #1: \"NAME=X\", INTERNAL, INPUT", 610, 0},  // channel 1 is open
        {"10 OPEN #250: \"NAME=X\", DISPLAY, OUTPUT", 706, 0},
        {"10 OPEN #254: \"NAME=X\", DISPLAY, OUTPUT", 706, 0},
        {"10 OPEN #253: \"NAME=X\", DISPLAY, OUTPUT", 0, 1},
        {"10 OPEN #1000: \"NAME=X\", DISPLAY, OUTPUT", 706, 0},
        {"10 PRINT #253: 1", 706, 0},  // 253 is for OPEN and CLOSE only
    };
    for (const Case& c : cases) {
        OpenSeen::calls = 0;
        EXPECT_EQ(run({c.line}), c.error) << c.line;
        EXPECT_EQ(OpenSeen::calls, c.opens) << c.line;
        forget();
    }
}

TEST_F(OpenClose, PrinterAndDebuggerChannelsOpenOnFirstUse) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"10 PRINT #255: 1", "NAME=PRN:/10"},
        {"10 PRINT #250: 1", "NAME=DEBUG:250,RECL=1000"},
    };
    for (const Case& c : cases) {
        OpenSeen::calls = 0;
        OpenSeen::answer = 4152;  // the open fails: its error is the statement's
        EXPECT_EQ(run({c.line}), 4152) << c.line;
        EXPECT_EQ(OpenSeen::calls, 1) << c.line;
        EXPECT_EQ(OpenSeen::text, c.text) << c.line;
        EXPECT_EQ(OpenSeen::request.ioMode, IOMODE_OUTPUT) << c.line;
        forget();
    }
}

TEST_F(OpenClose, FailedOpenIsReturnedUnchanged) {
    OpenSeen::answer = 4152;
    EXPECT_EQ(run({"10 OPEN #2: \"NAME=NONE\", INTERNAL, INPUT"}), 4152);
}

TEST_F(OpenClose, CloseHandsItsOptionsToTheChannelLayer) {
    ASSERT_EQ(run({"10 CLOSE #1, FREE:"}), 0);
    ASSERT_EQ(OpenSeen::closeOptions.size(), 1u);
    EXPECT_EQ(OpenSeen::closeOptions[0] & 0x3F, 22);
    forget();
    OpenSeen::closeOptions.clear();
    OpenSeen::answer = 4148;
    EXPECT_EQ(run({"10 CLOSE #1:"}), 4148);
    EXPECT_TRUE(OpenSeen::closeOptions.empty()) << "no options after the channel";
    forget();
    EXPECT_EQ(run({"10 CLOSE #9:"}), 704);
}

// ---- display files --------------------------------------------------------------

class DisplayFile : public RunFile {
protected:
    void SetUp() override {
        RunFile::SetUp();
        channel.uftype = FILETYPE_DISPLAY;
        channel.access = ACCESS_SEQUENTIAL;
        channel.ioMode = IOMODE_OUTPUT;
        channel.ufreclen = 40;
        channel.pageLength = 66;
        channel.eol = 2;
    }
};

TEST_F(DisplayFile, LinesAndLineEnds) {
    struct Case {
        const char* name;
        int eol;
        std::vector<std::string> program;
        std::string written;
    } cases[] = {
        {"CR LF after the line without its trailing blanks", 2, {"10 PRINT #1: \"AB\";5"}, "AB 5\r\n"},
        {"LF alone", 1, {"10 PRINT #1: \"A\"", "20 PRINT #1: \"B\""}, "A\nB\n"},
        {"EOL=NONE sends what was placed, no line end", 0, {"10 PRINT #1: \"AB  \""}, "AB  "},
        {"an empty line is an empty write and its line end", 2, {"10 PRINT #1:"}, "\r\n"},
        {"a trailing semicolon keeps the line for the next PRINT", 2, {"10 PRINT #1: \"A\";", "20 PRINT #1: \"B\""},
         "AB\r\n"},
        {"a long line wraps at the record length", 2, {"10 PRINT #1: RPT$(\"X\",45)"},
         std::string(40, 'X') + "\r\n" + "XXXXX\r\n"},
        {"USING", 2, {"10 PRINT #1, USING 20: 3.5", "20 FORM N 6.2"}, "  3.50\r\n"},
    };
    for (const Case& c : cases) {
        FakeFile::written.clear();
        channel.eol = c.eol;
        std::free(channel.ufbuffer);
        channel.ufbuffer = nullptr;
        if (std::string(c.name).find("long") != std::string::npos) {
            // RPT$ is not among the harness's built-ins: a 45-character literal instead.
            EXPECT_EQ(run({"10 PRINT #1: \"" + std::string(45, 'X') + "\""}), 0) << c.name;
        } else {
            EXPECT_EQ(run(c.program), 0) << c.name;
        }
        EXPECT_EQ(FakeFile::written, c.written) << c.name;
        forget();
    }
}

TEST_F(DisplayFile, PageOverflowAfterThePageLength) {
    channel.pageLength = 2;
    ASSERT_EQ(run({"10 PRINT #1: 1 PAGEOFLOW 100", "20 PRINT #1: 2 PAGEOFLOW 100", "30 STOP", "100 X=1"}), 0);
    EXPECT_EQ(RunHarness::num("X"), 1);
    EXPECT_EQ(file.pageLines, 2);
    // A line holding a form feed starts a new page.
    lineText(&channel)[0] = 12;
    setLineColumn(&channel, 2);
    ASSERT_EQ(writeDisplayLine(&channel, -1), 0);
    EXPECT_EQ(file.pageLines, 0) << "the line ends in the form feed: no line end follows";
    EXPECT_EQ(FakeFile::written.back(), '\f');
}

TEST_F(DisplayFile, InputTakesItemsAcrossReadsAndKeepsTheRest) {
    channel.ioMode = IOMODE_INPUT;
    channel.eolInput = 1;
    FakeFile::blocks = {"1,2\r\n3", "4\r\nrest,of\r\n"};
    ASSERT_EQ(run({"10 INPUT #1: A,B", "20 INPUT #1: C", "30 LINPUT #1: A$"}), 0);
    EXPECT_EQ(RunHarness::num("A"), 1);
    EXPECT_EQ(RunHarness::num("B"), 2);
    EXPECT_EQ(RunHarness::num("C"), 34);
    EXPECT_EQ(RunHarness::str("A$"), "rest,of");
    EXPECT_EQ(run({"10 INPUT #1: A"}), 4270) << "no data left";
}

TEST_F(DisplayFile, ChannelModes) {
    EXPECT_EQ(run({"10 INPUT #1: A"}), 721) << "output only";
    forget();
    channel.ioMode = IOMODE_INPUT;
    EXPECT_EQ(run({"10 PRINT #1: 1"}), 721) << "input only";
}

}  // namespace

#endif  // LM_TEST_HOOKS
