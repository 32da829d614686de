// Command output records, file references with their modes and the
// program-file suffix search.
#include "cmdout.h"

#include "file_os.h"
#include "qdfile.h"
#include "temp_drive.h"

#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_lines;
int s_failAt = -1;  // the write (0-based) that fails, -1 none

int recordLine(UFCB*, const char* text, int length) {
    if (int(s_lines.size()) == s_failAt) return 4239;
    s_lines.emplace_back(text, size_t(length));
    return 0;
}

TEST(CommandOutput, OptionTextOfTheOutputFile) {
    EXPECT_EQ(commandOutputOptionText(nullptr, "out.txt", false), "name=out.txt");
    EXPECT_EQ(commandOutputOptionText("PCL", "PRN:/10", false), "name=PRN:/10,PRINTER_TYPE=PCL");
    EXPECT_EQ(commandOutputOptionText("", "x", true), "name=x,replace");
}

TEST(CommandOutput, TextIsWrittenInRecordsOfTheChannelLength) {
    CommandOutputHooks saved = g_commandOutputHooks;
    g_commandOutputHooks.writeDisplayLine = recordLine;
    UFCB channel;
    channel.ufreclen = 5;
    struct Case {
        const char* text;
        bool flush;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\ndefghij\r\nxy", false, {"abc", "defgh", "ij"}},
        {"abc\ndefghij\r\nxy", true, {"abc", "defgh", "ij", "xy"}},
        {"abcde\n", false, {"abcde"}},
        {"\n\n", false, {"", ""}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s_lines.clear();
        s_failAt = -1;
        EXPECT_EQ(writeCommandOutput(&channel, c.text, int(std::strlen(c.text)), c.flush), 0);
        EXPECT_EQ(s_lines, c.lines);
    }
    // The first write error ends the output.
    s_lines.clear();
    s_failAt = 1;
    EXPECT_EQ(writeCommandOutput(&channel, "a\nb\nc\n", 6, false), 4239);
    EXPECT_EQ(s_lines, std::vector<std::string>{"a"});
    g_commandOutputHooks = saved;
}

class FileReferences : public ::testing::Test {
protected:
    void SetUp() override { drive.setUp(); }
    void TearDown() override {
        g_olderProgramSuffixes = false;
        drive.tearDown();
    }
    std::string path(const char* name) { return drive.root + "/" + name; }
    void write(const char* name, const std::string& bytes) { std::ofstream(path(name), std::ios::binary) << bytes; }
    std::string read(const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void append(int handle, const char* text) {
        ASSERT_EQ(qdWriteFile(handle, text, int(std::strlen(text))), int(std::strlen(text)));
        qdCloseFile(handle);
    }
    TempDrive drive;
};

TEST_F(FileReferences, ModePrefixesOpenCreateAppendAndDelete) {
    int consumed = 0, handle = -1;
    ASSERT_EQ(openRedirection(&consumed, &handle, ">out.txt rest"), 0);
    EXPECT_EQ(consumed, 8);
    append(handle, "one\n");
    write("data.txt", std::string("old\n\x1A\x1A", 6));
    ASSERT_EQ(openRedirection(&consumed, &handle, ">>data.txt"), 0);
    append(handle, "new\n");
    EXPECT_EQ(read("data.txt"), "old\nnew\n");
    // Appending to a file that does not exist creates it.
    ASSERT_EQ(openRedirection(&consumed, &handle, ">> fresh.txt"), 0);
    append(handle, "x");
    EXPECT_EQ(read("fresh.txt"), "x");
    // Reading is the default; a quoted name keeps its blanks.
    write("my file.txt", "q");
    ASSERT_EQ(openRedirection(&consumed, &handle, "\"my file.txt\",next"), 0);
    EXPECT_EQ(consumed, 13);
    qdCloseFile(handle);
    EXPECT_EQ(openRedirection(&consumed, &handle, "<missing.txt"), 4152);
    EXPECT_EQ(openRedirection(&consumed, &handle, "'open"), 1003);
    EXPECT_EQ(openRedirection(&consumed, &handle, ">"), 2220);
    ASSERT_EQ(openRedirection(&consumed, &handle, "~out.txt"), 0);
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
}

TEST_F(FileReferences, SuffixesAreTriedInOrder) {
    write("prog.qd", "image");
    write("prog.lms", "source");
    const int types[] = {6, 4, 3};
    std::string name = "prog";
    int handle = -1;
    ASSERT_EQ(openWithSuffixes(name, FILEREF_READ, &handle, 3, types), 0);
    EXPECT_EQ(name, "prog.lms");  // no prog.lm: the next in the list
    qdCloseFile(handle);
    // A name with an extension is opened as it is.
    name = "prog.qd";
    ASSERT_EQ(openWithSuffixes(name, FILEREF_READ, &handle, 3, types), 0);
    qdCloseFile(handle);
    name = "other";
    EXPECT_EQ(openWithSuffixes(name, FILEREF_READ, &handle, 3, types), 4152);
    EXPECT_EQ(name, "other");
    // Creating with the older family's suffixes.
    g_olderProgramSuffixes = true;
    name = "newprog";
    const int create[] = {4};
    ASSERT_EQ(openWithSuffixes(name, FILEREF_CREATE, &handle, 1, create), 0);
    qdCloseFile(handle);
    EXPECT_EQ(name, "newprog.qds");
    EXPECT_TRUE(std::filesystem::exists(path("newprog.qds")));
    EXPECT_STREQ(programFileSuffix(5), "lmo");
    EXPECT_STREQ(programFileSuffix(0), "");
}

TEST(ProgramNames, ProgramExtensionsAreStripped) {
    struct Case {
        const char* name;
        const char* stripped;
    } cases[] = {{"prog.lms", "prog"}, {"prog.LM", "prog"}, {"prog.qdo", "prog"}, {"prog.qd", "prog"},
                 {"prog.lmx", "prog.lmx"}, {"prog.txt", "prog.txt"}, {"a.lm\\b", "a.lm\\b"},
                 {"prog", "prog"}, {"prog.l", "prog.l"}, {"dir.lm/prog", "dir.lm/prog"}};
    for (const Case& c : cases) {
        std::string name = c.name;
        stripProgramExtension(name);
        EXPECT_EQ(name, c.stripped) << c.name;
    }
}

}  // namespace
