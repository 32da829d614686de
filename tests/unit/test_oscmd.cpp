#include "oscmd.h"

#include "file_os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class OsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lmoscmdXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const std::string& name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(const char* command, uint32_t flags = 0, int limit = -1) {
        return runProcess(dir.c_str(), command, flags, limit);
    }
    std::string dir;
};

TEST_F(OsCommandTest, RunsThroughTheShellInTheDirectory) {
    ASSERT_EQ(run("pwd > where.txt; echo \"a  b\" > words.txt"), 0);
    EXPECT_EQ(read("where.txt"), fs::canonical(dir).string() + "\n");
    EXPECT_EQ(read("words.txt"), "a  b\n");
}

TEST_F(OsCommandTest, ProgramBesideTheDataRunsByItsFullPath) {
    {
        std::ofstream script(dir + "/tool");
        script << "#!/bin/sh\necho \"ran $1\" > out.txt\n";
    }
    ::chmod((dir + "/tool").c_str(), 0755);
    ASSERT_EQ(run("tool first"), 0);
    EXPECT_EQ(read("out.txt"), "ran first\n");
    // Without the shell the words are the argument list.
    ASSERT_EQ(run("tool \"with blank\"", SHELL_NO_SHELL), 0);
    EXPECT_EQ(read("out.txt"), "ran with blank\n");
}

TEST_F(OsCommandTest, ExitCodeIsAnErrorOnlyWhenAsked) {
    EXPECT_EQ(run("exit 3"), 0);
    EXPECT_EQ(run("exit 3", SHELL_EXIT_CODE), SHELL_RETURN_VALUE);
    EXPECT_EQ(getLastSystemError().code, 3);
    EXPECT_EQ(run("exit 0", SHELL_EXIT_CODE), 0);
}

TEST_F(OsCommandTest, TimeLimitEndsTheCommand) {
    EXPECT_EQ(run("sleep 30", 0, 0), SHELL_TIMED_OUT);
}

TEST_F(OsCommandTest, ProgramThatCannotStartIsAnError) {
    int e = run("no-such-program-here x", SHELL_NO_SHELL);
    EXPECT_NE(e, 0);
    EXPECT_EQ(run("", SHELL_NO_SHELL), 4501);
}

TEST_F(OsCommandTest, NoWaitReturnsBeforeTheCommandEnds) {
    ASSERT_EQ(run("sleep 1; touch done.txt", SHELL_NO_WAIT), 0);
    EXPECT_FALSE(fs::exists(dir + "/done.txt"));
    for (int i = 0; i < 100 && !fs::exists(dir + "/done.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(dir + "/done.txt"));
}

TEST(BreakKeys, KeyStatusMapping) {
    struct {
        int key, error;
    } cases[] = {{-2, 10022}, {1, 9999}, {4097, 10010}, {0, 0}, {-1, 0}, {65, 0}};
    for (auto c : cases) EXPECT_EQ(keyStatusToError(c.key), c.error) << c.key;
}

}  // namespace
