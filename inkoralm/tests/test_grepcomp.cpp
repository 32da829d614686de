// The file search engine and the find-in-files thread: patterns, whole
// words and mask lists, the walk over a tree with links, FIFOs and binary
// files, line limits, and cancelling inside a large file.
#include "tests/TestFolders.h"

#include "dialogs/FindInFilesThread.h"
#include "dialogs/grepcomp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace inkora;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

struct Hit {
    std::string File;  // without the folder
    int Line;
    int Column;
    bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Hit& hit) {
    return out << hit.File << ":" << hit.Line << ":" << hit.Column;
}

std::vector<Hit> search(const std::string& folder, const std::string& text, uint8_t options,
                        const std::string& masks = "*.*") {
    TSearcher engine;
    engine.Options = options;
    std::vector<Hit> hits;
    engine.OnFound = [&](const std::string& file, int line, int column, std::string_view) {
        hits.push_back({file.substr(folder.size() + 1), line, column});
    };
    engine.SetFileMask(masks);
    engine.SetPattern(text);
    engine.Search(folder);
    return hits;
}

}  // namespace

// Whole words, letter case, mask lists and the pattern language, one table.
TEST(FileSearch, WholeWordCaseAndMaskListCases) {
    TempFolder folder;
    WriteFile(folder / "a.lms", "00100 LET ab_c=1\r\n00110 LET ab-c=2\r\n00120 PRINT AB\r\n");
    WriteFile(folder / "b.txt", "aB Ab\nnothing\nab");
    WriteFile(folder / "c.dat", "ab\n");
    WriteFile(folder / "Makefile", "ab\n");
    struct Case {
        const char* Text;
        uint8_t Options;
        const char* Masks;
        std::vector<Hit> Expected;
    } cases[] = {
        {"ab", 0, "*.lms", {{"a.lms", 1, 11}, {"a.lms", 2, 11}, {"a.lms", 3, 13}}},
        {"ab", FIF_WHOLE_WORD, "*.lms", {{"a.lms", 2, 11}, {"a.lms", 3, 13}}},
        {"ab", FIF_CASE_SENSITIVE, "*.lms", {{"a.lms", 1, 11}, {"a.lms", 2, 11}}},
        // Each file once, however many masks match it; blank and doubled separators.
        {"ab", FIF_WHOLE_WORD, "*.lms;;*.txt;", {{"a.lms", 2, 11}, {"a.lms", 3, 13}, {"b.txt", 1, 1}, {"b.txt", 1, 4},
                                                  {"b.txt", 3, 1}}},
        {"ab", FIF_WHOLE_WORD, "*.*;*.lms", {{"Makefile", 1, 1}, {"a.lms", 2, 11}, {"a.lms", 3, 13}, {"b.txt", 1, 1},
                                              {"b.txt", 1, 4}, {"b.txt", 3, 1}, {"c.dat", 1, 1}}},
        {"ab", FIF_WHOLE_WORD, " *.DAT ", {{"c.dat", 1, 1}}},
        // Patterns: classes, negation, ranges mixed with members, digits, line ends.
        {"ab[-_]c", FIF_REGULAR, "*.lms", {{"a.lms", 1, 11}, {"a.lms", 2, 11}}},
        {"ab[^_]", FIF_REGULAR, "*.lms", {{"a.lms", 2, 11}}},
        {"=:d", FIF_REGULAR, "*.lms", {{"a.lms", 1, 15}, {"a.lms", 2, 15}}},
        {"00[1a-b]1", FIF_REGULAR, "*.lms", {{"a.lms", 2, 1}}},
        {"ab$", FIF_REGULAR, "*.txt", {{"b.txt", 1, 4}, {"b.txt", 3, 1}}},
        {"^ab", FIF_REGULAR, "*.txt", {{"b.txt", 1, 1}, {"b.txt", 3, 1}}},
        {"a.\\ ", FIF_REGULAR | FIF_CASE_SENSITIVE, "*.txt", {{"b.txt", 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + c.Masks);
        EXPECT_EQ(search(folder.Path(), c.Text, c.Options, c.Masks), c.Expected);
    }
}

TEST(FileSearch, PatternsTheLanguageRefuses) {
    struct Case {
        std::string Text;
        uint8_t Options;
        const char* Message;
    } cases[] = {
        {std::string(501, 'x'), 0, "Grep pattern too long. (> 500 characters)"},
        {"ab\\", FIF_REGULAR, "Escape character (\"\\\") without a following character does not make sense"},
        {"ab:x", FIF_REGULAR, "Character immediately following: at 3 is not a valid grep search criteria"},
        {"x[abc", FIF_REGULAR, "Class at 2 did not terminate properly"},
    };
    for (const Case& c : cases) {
        TSearcher engine;
        engine.Options = c.Options;
        try {
            engine.SetPattern(c.Text);
            ADD_FAILURE() << c.Text << " was accepted";
        } catch (const kw::Exception& failure) {
            EXPECT_EQ(std::string(failure.what()), c.Message);
        }
    }
    // 500 characters of pattern language compile (the program grows as needed).
    TSearcher engine;
    engine.Options = FIF_REGULAR;
    EXPECT_NO_THROW(engine.SetPattern(std::string(500, 'a')));
    std::string classes;
    while (classes.size() + 5 <= 500) classes += "[a-c]";
    EXPECT_NO_THROW(engine.SetPattern(classes));
}

// Line limits, line ends, zero bytes and a text searched as typed.
TEST(FileSearch, LinesEndsAndBinaryFiles) {
    TempFolder folder;
    WriteFile(folder / "long.txt", "hit one\n" + std::string(1023, 'x') + "\nhit after\n");
    WriteFile(folder / "edge.txt", std::string(1019, 'y') + "hit\n");  // 1022 characters: searched
    std::string crOnly;
    for (int i = 0; i < 300; ++i) crOnly += "line " + std::to_string(i) + (i == 250 ? " hit" : "") + "\r";
    WriteFile(folder / "cr.txt", crOnly);  // longer than any block of the original engine
    WriteFile(folder / "crlf.txt", "a\r\nhit\r\n\r\nhit");
    WriteFile(folder / "bin.dat", std::string("hit\0hit\n", 8));
    std::string late;
    for (int i = 0; i < 3000; ++i) late += std::string(100, 'z') + "\n";
    late += "hit\n";
    late += std::string("\0", 1) + "hit\n";
    WriteFile(folder / "late.bin", late);
    WriteFile(folder / "blank.txt", "a   b\n   \n");
    EXPECT_EQ(search(folder.Path(), "hit", 0), (std::vector<Hit>{{"cr.txt", 251, 10},
                                                                 {"crlf.txt", 2, 1},
                                                                 {"crlf.txt", 4, 1},
                                                                 {"edge.txt", 1, 1020},
                                                                 {"late.bin", 3001, 1},
                                                                 {"long.txt", 1, 1}}));
    EXPECT_EQ(search(folder.Path(), "   ", 0, "blank.txt"),
              (std::vector<Hit>{{"blank.txt", 1, 2}, {"blank.txt", 2, 1}}));
}

// A large tree with a link loop and a FIFO: the walk ends, the FIFO is never
// opened, and the hits are those grep counts in the same files.
TEST(FileSearch, GeneratedTreeMatchesGrepCounts) {
    TempFolder folder;
    const std::string root = folder.Path();
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int f = 0; f < 10000; ++f) {
        std::string dir = root + "/d" + std::to_string(f / 500) + "/e" + std::to_string(f / 50 % 10);
        if (f % 50 == 0) std::filesystem::create_directories(dir);
        std::string text;
        int lines = 1 + int(next() % 12);
        for (int l = 0; l < lines; ++l) {
            int length = int(next() % 200);
            if (next() % 100 == 0) length = 1000;
            std::string line;
            for (int c = 0; c < length; ++c) line += char('a' + next() % 26);
            if (next() % 7 == 0) line.insert(next() % (line.size() + 1), "Needle");
            text += line + "\n";
        }
        WriteFile(dir + "/f" + std::to_string(f) + ".txt", text);
    }
    std::filesystem::create_directory_symlink(root, root + "/d3/loop");
    std::string fifo = root + "/d5/pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_ACCESS), 0);

    TSearcher engine;
    engine.Options = FIF_CASE_SENSITIVE | FIF_RECURSE;
    int64_t hits = 0;
    engine.OnFound = [&](const std::string&, int, int, std::string_view) { ++hits; };
    engine.SetFileMask("*.*");
    engine.SetPattern("Needle");
    engine.Search(root);

    pollfd poller{watch, POLLIN, 0};
    EXPECT_EQ(::poll(&poller, 1, 200), 0) << "the FIFO was opened";
    ::close(watch);
    EXPECT_EQ(engine.FilesSearched, 10000);

    std::string command = "grep -rF -c Needle '" + root + "' | awk -F: '{s+=$NF} END {print s}'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    long long expected = -1;
    ASSERT_EQ(std::fscanf(pipe, "%lld", &expected), 1);
    ::pclose(pipe);
    EXPECT_GT(expected, 1000);
    EXPECT_EQ(hits, expected);
}

TEST(FileSearch, CancelStopsInsideALargeFile) {
    TempFolder folder;
    std::string line = std::string(80, 'q') + "\n";
    std::string big;
    for (int i = 0; i < 50000; ++i) big += line;  // about 4 MB
    WriteFile(folder / "big.txt", big);
    TSearcher engine;
    int queries = 0;
    engine.OnAbortQuery = [&] { return ++queries > 4; };
    engine.SetPattern("q");
    int64_t found = 0;
    engine.OnFound = [&](const std::string&, int, int, std::string_view) { ++found; };
    engine.Search(folder.Path());
    EXPECT_GT(engine.BytesRead, 0);
    EXPECT_LT(engine.BytesRead, int64_t(big.size()) / 2);
    EXPECT_LT(found, 50000LL * 80);
}

namespace {

struct Recorder {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> events;
    TFindInFilesThread::TNotify notify() {
        return [this](int action, const std::string& text) {
            std::lock_guard<std::mutex> hold(lock);
            events.emplace_back(action, text);
        };
    }
};

}  // namespace

TEST(FindInFilesThread, ReportsInOrderAndEndsWithFinished) {
    TempFolder folder;
    WriteFile(folder / "one.lms", "00100 PRINT \"X\"\r\n00110 print x\r\n");
    Recorder recorder;
    {
        TFindThreadData data{FIF_RECURSE, "PRINT", folder.Path(), "*.lms"};
        TFindInFilesThread thread(data, 7, recorder.notify());
        thread.WaitFor();
        EXPECT_TRUE(thread.Finished());
    }
    const std::string file = folder / "one.lms";
    std::vector<std::pair<int, std::string>> expected = {
        {FIF_STARTED, ""},
        {FIF_STATUS, "Searching : " + folder.Path() + "/"},
        {FIF_HIT, "7\x02" + file + "\x01" "1\x01" "7\x01" "5\x01" "00100 PRINT \"X\"\x01"},
        {FIF_HIT, "7\x02" + file + "\x01" "2\x01" "7\x01" "5\x01" "00110 print x\x01"},
        {FIF_FINISHED, ""}};
    EXPECT_EQ(recorder.events, expected);

    // A refused pattern: its message, then finished; a missing folder: started and finished.
    Recorder refused, missing;
    TFindInFilesThread(TFindThreadData{FIF_REGULAR, "[x", folder.Path(), "*.*"}, 0, refused.notify()).WaitFor();
    TFindInFilesThread(TFindThreadData{0, "x", folder / "none", "*.*"}, 0, missing.notify()).WaitFor();
    EXPECT_EQ(refused.events, (std::vector<std::pair<int, std::string>>{
                                  {FIF_STARTED, ""}, {FIF_ERROR, "Class at 1 did not terminate properly"}, {FIF_FINISHED, ""}}));
    EXPECT_EQ(missing.events, (std::vector<std::pair<int, std::string>>{{FIF_STARTED, ""}, {FIF_FINISHED, ""}}));
}
