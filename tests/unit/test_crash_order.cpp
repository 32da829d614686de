// Kill tests of the crash order of data and key files: a runtime writing a
// keyed file is ended with SIGKILL at a named moment between two writes (a
// crash point of the test build, LM_TEST_CRASH_AT), and a fresh session then
// reads what a user would find: every record reachable by its old or its new
// key, an index rebuild that leaves the old index whole, a record without
// its key that INDEX VERIFY reports and INDEX REPLACE repairs, and no record
// overwritten that was written before the crash.
#include "lm_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lm_session::Folder;
using lm_session::Outcome;

constexpr int KILLED = 128 + 9;

// A kind of key file: its name in a test, the configuration that selects it
// and the OPEN option that names it.
struct KeyKind {
    const char* name;
    const char* config;
    const char* option;
};
const KeyKind KEY_KINDS[] = {{"btree1", "", "BTREE"}, {"btree2", "OPTION 22\n", "BTREE"}, {"isam", "", "ISAM"}};

std::string crashAt(const std::string& point) { return "LM_TEST_CRASH_AT=" + point; }

// 50 records, keys K101 to K150 in the first four bytes, values V1 to V50.
std::string writeFifty(const KeyKind& kind) {
    return std::string("10 OPEN #1: \"NAME=D.DAT,KFNAME=D.IDX,RECL=10,KPS=1,KLN=4,") + kind.option +
           ",REPLACE\", INTERNAL, OUTIN, KEYED\n"
           "20 FOR I=1 TO 50\n"
           "30 WRITE #1, USING 90: \"K\"&STR$(100+I), \"V\"&STR$(I)\n"
           "40 NEXT I\n"
           "50 CLOSE #1:\n"
           "90 FORM C 4,C 6\n"
           "RUN\n"
           "CLEAR\n";
}

// Looks the record up by the key it had (K120) and the key it was given
// (N120), then counts what the keys lead to in key order.
std::string checkKeys(const KeyKind& kind) {
    return std::string("10 OPEN #1: \"NAME=D.DAT,KFNAME=D.IDX,") + kind.option + "\", INTERNAL, INPUT, KEYED\n"
           "20 READ #1, USING 90, KEY=\"K120\": K$, V$ NOKEY 40\n"
           "30 PRINT \"OLD \";K$;V$ : GOTO 50\n"
           "40 PRINT \"NO OLD\"\n"
           "50 READ #1, USING 90, KEY=\"N120\": K$, V$ NOKEY 70\n"
           "60 PRINT \"NEW \";K$;V$ : GOTO 80\n"
           "70 PRINT \"NO NEW\"\n"
           "80 RESTORE #1:\n"
           "100 READ #1, USING 90: K$, V$ EOF 120\n"
           "110 N=N+1 : GOTO 100\n"
           "120 PRINT \"KEYS\";N\n"
           "130 CLOSE #1:\n"
           "90 FORM C 4,C 6\n"
           "RUN\n"
           "CLEAR\n";
}

std::string indexCommand(const KeyKind& kind, const char* what) {
    return std::string("INDEX d.dat d.idx 1 4 ") + kind.option + " " + what + " -N\n";
}

bool shows(const Outcome& o, const std::string& text) { return o.console.find(text) != std::string::npos; }

class CrashOrder : public ::testing::TestWithParam<KeyKind> {
  protected:
    void SetUp() override {
        kind = GetParam();
        folder.write("lmconfig.sys", kind.config);
    }
    Outcome session(const std::string& input, std::vector<std::string> environment = {}) {
        return lm_session::run(folder.path, input + "SYSTEM 0\n", std::move(environment), "s" + std::to_string(++runs));
    }
    // The file names in the folder that hold the text.
    std::vector<std::string> filesNamed(const std::string& part) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            if (entry.path().filename().string().find(part) != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
    KeyKind kind{};
    Folder folder;
    int runs = 0;
};

// REWRITE K120 to N120, killed after the record was written and again after
// the new key went in: the record stays reachable by the old key, then by
// both; VERIFY names the disagreement, REPLACE leaves the new key only.
TEST_P(CrashOrder, RewriteKeepsTheRecordReachableByItsOldOrNewKey) {
    struct Case {
        const char* point;
        const char* newKey;  // what a read by N120 finds
        int keys;            // entries met in key order
        const char* verify;  // the VERIFY listing
    } cases[] = {
        {"rewrite-record-written", "NO NEW", 50,
         "Records missing from the index: 1\r\nIndex entries whose record has another key: 1\r\n\x1A"},
        {"rewrite-key-inserted", "NEW N120MOVED", 51, "Index entries whose record has another key: 1\r\n\x1A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        ASSERT_EQ(session(writeFifty(kind)).exitStatus, 0);
        Outcome killed = session(std::string("10 OPEN #1: \"NAME=D.DAT,KFNAME=D.IDX,") + kind.option +
                                     "\", INTERNAL, OUTIN, KEYED\n"
                                 "20 READ #1, USING 90, KEY=\"K120\": K$, V$\n"
                                 "30 REWRITE #1, USING 90: \"N120\", \"MOVED\"\n"
                                 "40 PRINT \"REWRITTEN\"\n"
                                 "90 FORM C 4,C 6\n"
                                 "RUN\n",
                                 {crashAt(c.point)});
        EXPECT_EQ(killed.exitStatus, KILLED);
        EXPECT_FALSE(shows(killed, "REWRITTEN"));

        Outcome fresh = session(checkKeys(kind) + indexCommand(kind, "VERIFY >v1.txt"));
        EXPECT_TRUE(shows(fresh, "OLD N120MOVED")) << fresh.console;
        EXPECT_TRUE(shows(fresh, c.newKey)) << fresh.console;
        EXPECT_TRUE(shows(fresh, "KEYS " + std::to_string(c.keys))) << fresh.console;
        EXPECT_EQ(folder.read("v1.txt"), c.verify);

        Outcome repaired = session(indexCommand(kind, "REPLACE") + indexCommand(kind, "VERIFY >v2.txt") +
                                   checkKeys(kind));
        EXPECT_EQ(folder.read("v2.txt"), "\x1A");
        EXPECT_TRUE(shows(repaired, "NO OLD")) << repaired.console;
        EXPECT_TRUE(shows(repaired, "NEW N120MOVED")) << repaired.console;
        EXPECT_TRUE(shows(repaired, "KEYS 50")) << repaired.console;
    }
}

// A REWRITE that is not interrupted moves the record to its new key alone.
TEST_P(CrashOrder, RewriteWithoutCrashMovesTheKey) {
    ASSERT_EQ(session(writeFifty(kind)).exitStatus, 0);
    ASSERT_EQ(session(std::string("10 OPEN #1: \"NAME=D.DAT,KFNAME=D.IDX,") + kind.option +
                      "\", INTERNAL, OUTIN, KEYED\n"
                      "20 READ #1, USING 90, KEY=\"K120\": K$, V$\n"
                      "30 REWRITE #1, USING 90: \"N120\", \"MOVED\"\n"
                      "40 CLOSE #1:\n"
                      "90 FORM C 4,C 6\n"
                      "RUN\n")
                  .exitStatus,
              0);
    Outcome checked = session(checkKeys(kind) + indexCommand(kind, "VERIFY >v.txt"));
    EXPECT_TRUE(shows(checked, "NO OLD")) << checked.console;
    EXPECT_TRUE(shows(checked, "NEW N120MOVED")) << checked.console;
    EXPECT_TRUE(shows(checked, "KEYS 50")) << checked.console;
    EXPECT_EQ(folder.read("v.txt"), "\x1A");
}

// INDEX REPLACE killed while it writes entries, and again when the new key
// file is complete but not yet in place: the old index stays whole.
TEST_P(CrashOrder, IndexReplaceKilledLeavesTheOldIndexWhole) {
    ASSERT_EQ(session(writeFifty(kind)).exitStatus, 0);
    for (const char* point : {"index-entry:10", "index-built"}) {
        SCOPED_TRACE(point);
        Outcome killed = session(indexCommand(kind, "REPLACE"), {crashAt(point)});
        EXPECT_EQ(killed.exitStatus, KILLED);
        Outcome fresh = session(checkKeys(kind) + indexCommand(kind, "VERIFY >v.txt"));
        EXPECT_TRUE(shows(fresh, "OLD K120V20")) << fresh.console;
        EXPECT_TRUE(shows(fresh, "KEYS 50")) << fresh.console;
        EXPECT_EQ(folder.read("v.txt"), "\x1A");
    }
    // A completed rebuild takes the place of the old key file and leaves
    // no build file behind, also none that a killed build left.
    EXPECT_FALSE(filesNamed("d.idx.").empty());
    Outcome rebuilt = session(indexCommand(kind, "REPLACE") + checkKeys(kind));
    EXPECT_TRUE(shows(rebuilt, "KEYS 50")) << rebuilt.console;
    EXPECT_EQ(filesNamed("d.idx."), std::vector<std::string>{});
}

// WRITE killed after the record and before its key: VERIFY reports the
// record the index does not know, REPLACE gives it its key.
TEST_P(CrashOrder, RecordWrittenBeforeItsKeyIsReportedAndRepaired) {
    ASSERT_EQ(session(writeFifty(kind)).exitStatus, 0);
    Outcome killed = session(std::string("10 OPEN #1: \"NAME=D.DAT,KFNAME=D.IDX,") + kind.option +
                                 "\", INTERNAL, OUTIN, KEYED\n"
                             "20 WRITE #1, USING 90: \"N120\", \"ADDED\"\n"
                             "90 FORM C 4,C 6\n"
                             "RUN\n",
                             {crashAt("write-record-written")});
    EXPECT_EQ(killed.exitStatus, KILLED);
    Outcome fresh = session(checkKeys(kind) + indexCommand(kind, "VERIFY >v1.txt"));
    EXPECT_TRUE(shows(fresh, "NO NEW")) << fresh.console;
    EXPECT_EQ(folder.read("v1.txt"), "Records missing from the index: 1\r\n\x1A");
    Outcome repaired = session(indexCommand(kind, "REPLACE") + indexCommand(kind, "VERIFY >v2.txt") + checkKeys(kind));
    EXPECT_EQ(folder.read("v2.txt"), "\x1A");
    EXPECT_TRUE(shows(repaired, "NEW N120ADDED")) << repaired.console;
    EXPECT_TRUE(shows(repaired, "KEYS 51")) << repaired.console;
}

INSTANTIATE_TEST_SUITE_P(KeyFiles, CrashOrder, ::testing::ValuesIn(KEY_KINDS),
                         [](const ::testing::TestParamInfo<KeyKind>& info) { return std::string(info.param.name); });

// Records written by a runtime that was killed before it closed the file
// (the header still counts none of them) are kept: the next session's new
// record goes after them.
TEST(CrashOrderDataFile, RecordsOfAKilledWriterAreNotOverwritten) {
    Folder folder;
    Outcome killed = lm_session::run(folder.path,
                                     "10 OPEN #1: \"NAME=D.DAT,RECL=10,REPLACE\", INTERNAL, OUTPUT\n"
                                     "20 FOR I=1 TO 5\n"
                                     "30 WRITE #1, USING 90: \"R\"&STR$(I)\n"
                                     "40 NEXT I\n"
                                     "90 FORM C 10\n"
                                     "RUN\n",
                                     {crashAt("record-written:5")}, "killed");
    EXPECT_EQ(killed.exitStatus, KILLED);
    Outcome fresh = lm_session::run(folder.path,
                                    "10 OPEN #1: \"NAME=D.DAT\", INTERNAL, OUTIN, RELATIVE\n"
                                    "20 WRITE #1, USING 90: \"NEW\"\n"
                                    "30 RESTORE #1:\n"
                                    "40 READ #1, USING 90: A$ EOF 70\n"
                                    "50 PRINT A$;\n"
                                    "60 GOTO 40\n"
                                    "70 PRINT \"END\"\n"
                                    "90 FORM C 10\n"
                                    "RUN\n"
                                    "SYSTEM 0\n",
                                    {}, "fresh");
    EXPECT_NE(fresh.console.find("R1        R2        R3        R4        R5        NEW       END"), std::string::npos)
        << fresh.console;
}

}  // namespace
