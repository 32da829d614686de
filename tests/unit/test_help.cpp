#include "help.h"

#include "attrlist.h"
#include "command.h"
#include "common.h"
#include "names.h"
#include "qdserver.h"
#include "share.h"
#include "statline.h"
#include "temp_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds a help file: topics with text and menus of other topics.
struct HelpFileBuilder {
    struct Topic {
        std::string name, title, text;
        std::vector<std::string> menu;  // names of related topics
        int16_t flags = 0;
    };
    std::vector<Topic> topics;

    Topic& add(const std::string& name, const std::string& text) {
        topics.push_back(Topic{name, "", text, {}, 0});
        return topics.back();
    }

    static void put32(std::string& s, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint32_t(v) >> (8 * i) & 0xFF);
    }
    static void append32(std::string& s, int32_t v) {
        s.append(4, '\0');
        put32(s, s.size() - 4, v);
    }

    std::string build() const {
        // Entries sorted by first character, as the index expects.
        std::vector<const Topic*> sorted;
        for (const Topic& t : topics) sorted.push_back(&t);
        std::stable_sort(sorted.begin(), sorted.end(), [](const Topic* a, const Topic* b) { return a->name[0] < b->name[0]; });
        std::string file(HELP_HEADER_SIZE, '\0');
        file[8] = 1;
        std::map<std::string, size_t> entryAt;
        for (const Topic* t : sorted) {
            entryAt[t->name] = file.size();
            int k = (unsigned char)t->name[0] - 29;
            if (file.substr(size_t(4 * k), 4) == std::string(4, '\0'))
                put32(file, size_t(4 * k), int32_t(file.size()));
            file.append(HELP_ENTRY_FIXED, '\0');
            file[file.size() - 2] = char(t->name.size());
            file[file.size() - 1] = char(t->title.size());
            file[file.size() - 4] = char(t->flags & 0xFF);
            file += t->name + t->title;
        }
        put32(file, 0, int32_t(file.size()));
        file.append(8, '\0');  // the index ends 4 bytes before its end word
        for (const Topic* t : sorted) {
            size_t entry = entryAt[t->name];
            put32(file, entry, int32_t(file.size()));
            put32(file, entry + 4, int32_t(t->text.size()));
            file += t->text;
        }
        for (const Topic* t : sorted) {
            if (t->menu.empty()) continue;
            put32(file, entryAt[t->name] + 8, int32_t(file.size()));
            for (const std::string& item : t->menu) {
                append32(file, int32_t(entryAt.at(item)));
                file += char(item.size() + 6);
                file += "About " + item;
            }
            append32(file, 0);
        }
        return file;
    }
};

std::string lines(int count, const std::string& prefix) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// A window that records what is printed and answers inputs from a script.
class FakeScreen : public HelpScreen {
public:
    struct Input {
        std::string text;
        int key = 0;
    };
    std::vector<Input> script;
    size_t next = 0;
    std::map<int, std::string> rows;  // the text printed last on each row at column 0
    std::vector<std::string> firstLines;  // row 0 at each input
    std::map<int, std::string> status;
    int saves = 0, restores = 0;
    int key = -1;
    ScreenAttribute attribute;

    int print(int row, int column, const char* text, int length, int, const ScreenAttribute&) override {
        if (column == 0) rows[row] = std::string(text, size_t(length));
        if (row == 23 && column == 40) prompt = std::string(text, size_t(length));
        return 0;
    }
    int input(int, int, int, std::string& text, int* exitCode) override {
        firstLines.push_back(rows[0]);
        prompts.push_back(prompt);
        if (next >= script.size()) {
            *exitCode = 99;  // leave
            return 0;
        }
        text = script[next].text;
        *exitCode = script[next].key;
        ++next;
        return 0;
    }
    int waitKey() override { return key; }
    void saveWindow() override { ++saves; }
    void restoreWindow() override { ++restores; }
    const ScreenAttribute& windowAttribute() override { return attribute; }
    void setStatus(int part, const char* text) override { status[part] = text; }
    std::string statusText(int part) override { return status[part]; }

    std::string prompt;
    std::vector<std::string> prompts;
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive.setUp();
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
        clearAttributeLists();
    }
    void TearDown() override {
        releaseAllReservations();
        releaseWorkstationId();
        freeQdServerPaths();
        drive.tearDown();
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(drive.root + "/" + name, std::ios::binary) << bytes;
    }

    TempDrive drive;
};

TEST_F(HelpTest, TopicNamesMatchWithTheirExactLength) {
    HelpFileBuilder b;
    b.add("SORT", "sorting\n");
    b.add("SORTED", "sorted\n");
    b.add("INDEX", "indexing\n");
    write("utils.qdh", b.build());
    write("plain.qdh", std::string(400, 'x'));

    struct Case {
        const char* reference;
        int error;
        const char* text;
    } cases[] = {
        {"SORT,utils", 0, "sorting\n"},
        {"sort , utils.qdh", 0, "sorting\n"},  // upper-cased, blanks trimmed
        {"*SORTED,utils", 0, "sorted\n"},      // '*' skipped
        {"SORT,utils.", HELP_NOT_A_HELP_FILE, nullptr},  // a trailing point: the name without extension
        {"SOR,utils", HELP_TOPIC_NOT_FOUND, nullptr},
        {"SORTX,utils", HELP_TOPIC_NOT_FOUND, nullptr},
        {"ZEBRA,utils", HELP_TOPIC_NOT_FOUND, nullptr},
        {"SORT,missing", HELP_NOT_A_HELP_FILE, nullptr},
        {"SORT,plain", HELP_NOT_A_HELP_FILE, nullptr},
        {"SORT", HELP_NOT_A_HELP_FILE, nullptr},  // no file open and no default
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        HelpViewer viewer(screen);
        EXPECT_EQ(viewer.findHelpTopic(nullptr, c.reference), c.error) << c.reference;
        if (c.error == 0) {
            EXPECT_EQ(viewer.currentEntry().textLength, int(std::strlen(c.text))) << c.reference;
            EXPECT_EQ(viewer.stackDepth(), 1);
        }
    }
    FakeScreen screen;
    HelpViewer viewer(screen);
    EXPECT_EQ(viewer.findHelpTopic(nullptr, std::string(552, 'A').c_str()), 4129);
    EXPECT_EQ(viewer.findHelpTopic("utils", "INDEX"), 0);  // the default file
    EXPECT_EQ(viewer.findHelpTopic(nullptr, "SORT"), 0);   // then the current file
}

TEST_F(HelpTest, DamagedEntriesAreTopicNotFoundNeverACrash) {
    HelpFileBuilder b;
    b.add("SORT", "text\n");
    std::string file = b.build();
    int32_t at = 0;
    for (int i = 0; i < 4; ++i) at |= int32_t((unsigned char)file[size_t(4 * ('S' - 29) + i)]) << (8 * i);
    file[size_t(at) + 14] = char(200);  // name length beyond the limit
    write("bad.qdh", file);
    FakeScreen screen;
    HelpViewer viewer(screen);
    EXPECT_EQ(viewer.findHelpTopic(nullptr, "SORT,bad"), HELP_TOPIC_NOT_FOUND);
}

TEST_F(HelpTest, PageDownIsOfferedOnlyWhenTextRemains) {
    HelpFileBuilder b;
    b.add("EXACT", lines(23, "line "));
    b.add("LONGER", lines(24, "line "));
    write("h.qdh", b.build());
    for (auto [topic, more] : {std::pair{"EXACT", false}, std::pair{"LONGER", true}}) {
        FakeScreen screen;
        HelpViewer viewer(screen);
        ASSERT_EQ(viewer.findHelpTopic(nullptr, (std::string(topic) + ",h").c_str()), 0);
        ASSERT_EQ(viewer.showHelpPage(0), 0);
        EXPECT_EQ(screen.status[STATUS_PART_NAME], more ? "Page Down for more" : "") << topic;
        EXPECT_EQ(screen.rows[22], "line 23");
    }
}

TEST_F(HelpTest, ScrollingMovesByLinesAndStopsAtTheEnds) {
    HelpFileBuilder b;
    b.add("T", lines(30, "row "));
    write("h.qdh", b.build());
    FakeScreen screen;
    screen.script = {{"", 6}, {"", 6}, {"", 5}, {"", 8}, {"", 8}, {"", 123}, {"", 7}, {"", 122}, {"", 5}};
    HelpViewer viewer(screen);
    std::string last;
    ASSERT_EQ(viewer.showHelp(nullptr, "T,h", 0, last), 0);
    std::vector<std::string> expected = {"row 1", "row 2", "row 3", "row 2", "row 8", "row 8",
                                         "row 8", "row 1", "row 1", "row 1"};
    EXPECT_EQ(screen.firstLines, expected);
}

TEST_F(HelpTest, SectionsStartAfterTheirMarks) {
    HelpFileBuilder b;
    b.add("T", "first\n\xFFsecond\n\xFFthird\n");
    write("h.qdh", b.build());
    for (auto [section, top] : {std::pair{0, "first"}, std::pair{1, "second"}, std::pair{2, "third"}}) {
        FakeScreen screen;
        HelpViewer viewer(screen);
        std::string last;
        ASSERT_EQ(viewer.showHelp(nullptr, "T,h", section, last), 0);
        ASSERT_FALSE(screen.firstLines.empty());
        EXPECT_EQ(screen.firstLines[0], top) << section;
    }
}

TEST_F(HelpTest, HistoryKeepsSixTopics) {
    HelpFileBuilder b;
    for (int i = 1; i <= 7; ++i) b.add("T" + std::to_string(i), "topic " + std::to_string(i) + "\n");
    write("h.qdh", b.build());
    FakeScreen screen;
    for (int i = 2; i <= 7; ++i) screen.script.push_back({"T" + std::to_string(i), 0});
    for (int i = 0; i < 6; ++i) screen.script.push_back({"", 2});
    screen.script.push_back({"", 99});
    HelpViewer viewer(screen);
    std::string last;
    ASSERT_EQ(viewer.showHelp(nullptr, "T1,h", 0, last), 0);
    // After T7, five F2 presses walk back to T2; the sixth leaves.
    ASSERT_EQ(screen.firstLines.size(), 12u);
    EXPECT_EQ(screen.firstLines[6], "topic 7");
    EXPECT_EQ(screen.firstLines[11], "topic 2");
    EXPECT_EQ(screen.next, 12u);  // the 99 was never needed
    EXPECT_EQ(screen.prompts[0], " Press F2 to exit");
    EXPECT_EQ(screen.prompts[1], " Press F2 for previous screen");
    EXPECT_EQ(last, "T7");
}

TEST_F(HelpTest, MenuOpensItemsAndF2ReturnsToTheMenuPage) {
    HelpFileBuilder b;
    b.add("MAIN", "main text\n").menu = {"ALPHA", "BETA"};
    b.add("ALPHA", "alpha text\n");
    b.add("BETA", "beta text\n");
    b.add("HELP", "how to use help\n");
    write("h.qdh", b.build());
    FakeScreen screen;
    screen.script = {
        {"", 1},        // F1: the menu
        {"2", 0},       // item 2
        {"", 2},        // back to the menu, item 2 selected
        {"", 6},        // down: stays on the last item
        {"", 5},        // up to item 1
        {"", 0},        // Enter opens item 1
        {"", 2},        // back to the menu
        {"", 2},        // back to the text
        {"NOPE", 0},    // a topic that does not exist
        {"", 99},
    };
    HelpViewer viewer(screen);
    std::string last;
    ASSERT_EQ(viewer.showHelp(nullptr, "MAIN,h", 0, last), 0);
    ASSERT_EQ(screen.firstLines.size(), 10u);
    EXPECT_EQ(screen.firstLines[0], "main text");
    EXPECT_EQ(screen.prompts[0], " Press F1 for related topics");
    EXPECT_EQ(screen.firstLines[2], "beta text");
    EXPECT_EQ(screen.firstLines[6], "alpha text");
    EXPECT_EQ(screen.firstLines[8], "main text");
    EXPECT_EQ(screen.prompts[9], " Topic not found");
    EXPECT_EQ(last, "NOPE");
}

TEST_F(HelpTest, F1WithoutMenuOpensHelpTopic) {
    HelpFileBuilder b;
    b.add("PLAIN", "plain\n");
    b.add("HELP", "how to use help\n");
    write("h.qdh", b.build());
    FakeScreen screen;
    screen.script = {{"", 100}, {"", 99}};
    HelpViewer viewer(screen);
    std::string last;
    ASSERT_EQ(viewer.showHelp(nullptr, "PLAIN,h", 0, last), 0);
    ASSERT_EQ(screen.firstLines.size(), 2u);
    EXPECT_EQ(screen.firstLines[1], "how to use help");
    EXPECT_EQ(screen.prompts[1], " Additional topics not available");
}

TEST_F(HelpTest, ViewerRestoresWindowStatusAndActionCode) {
    HelpFileBuilder b;
    b.add("T", "text\n");
    write("h.qdh", b.build());
    FakeScreen screen;
    screen.status[STATUS_PART_MODE] = "READY";
    screen.status[STATUS_PART_NAME] = "prog";
    g_actionCode = 3;
    HelpViewer viewer(screen);
    std::string last;
    ASSERT_EQ(viewer.showHelp(nullptr, "T,h", 0, last), 0);
    EXPECT_EQ(screen.saves, 1);
    EXPECT_EQ(screen.restores, 1);
    EXPECT_EQ(screen.status[STATUS_PART_MODE], "READY");
    EXPECT_EQ(screen.status[STATUS_PART_NAME], "prog");
    EXPECT_EQ(g_actionCode, 3);

    FakeScreen keep;  // "*": the window is neither saved nor restored
    HelpViewer other(keep);
    ASSERT_EQ(other.showHelp(nullptr, "*T,h", 0, last), 0);
    EXPECT_EQ(keep.saves + keep.restores, 0);
}

TEST_F(HelpTest, OneKeyTopicReturnsTheKey) {
    HelpFileBuilder b;
    b.add("KEY", "press a key\n").flags = HELP_FLAG_ONE_KEY;
    write("h.qdh", b.build());
    struct Case {
        int key;
        std::string bytes;
    } cases[] = {{'y', "y"}, {0x0301, std::string("\x03\x01", 2)}, {-1, std::string(1, char(255))}};
    for (const Case& c : cases) {
        FakeScreen screen;
        screen.key = c.key;
        HelpViewer viewer(screen);
        std::string last;
        ASSERT_EQ(viewer.showHelp(nullptr, "KEY,h", 0, last), 0);
        EXPECT_EQ(last, c.bytes);
        EXPECT_TRUE(screen.firstLines.empty());  // no line input
    }
}

}  // namespace
