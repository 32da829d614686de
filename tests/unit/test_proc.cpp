#include "proc.h"

#include "settings.h"

#include <gtest/gtest.h>

namespace {

TEST(EditReload, ChangedNewAndRemovedLines) {
    struct Case {
        const char* edited;
        const char* listing;
        int error;
        const char* out;
    } cases[] = {
        // line 20 removed, 30 changed, 15 and 40 new, 10 unchanged
        {"10 PRINT 1\n15 PRINT 15\n30 PRINT 33\n40 END\n", "10 PRINT 1\n20 PRINT 2\n30 PRINT 3\n", 0,
         "15 PRINT 15\ndel 20\n30 PRINT 33\n40 END\n"},
        {"10 A=1\n", "10 A=1\n", 0, ""},
        {"\n  10 A=1   \n\n", "10 A=1\n", 0, ""},  // blank lines and padding ignored
        {"", "10 A=1\n20 B=2\n", 0, "del 10\ndel 20\n"},
        {"10 A=1\nB=2\n", "", 1154, nullptr},        // a line without a number
        {"10 A=1\n10 B=2\n", "", 1156, nullptr},     // a number given twice
        {"100000 A=1\n", "", 434, nullptr},          // beyond 99999
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(compareSources(c.edited, c.listing, out), c.error) << c.edited;
        if (c.error == 0) {
            EXPECT_EQ(out, c.out) << c.edited;
        }
    }
}

TEST(CommandHistory, NewestFirstRecallWalksOlderAndKeepsMaxRecall) {
    clearCommandHistory();
    int saved = g_programSettings.maxRecall;
    g_programSettings.maxRecall = 3;
    for (const char* text : {"LIST", "RUN", "SAVE X", "LOAD Y"}) logCommandLine(text, false);
    EXPECT_EQ(commandHistoryCount(), 3);  // the oldest went out
    std::string text;
    ASSERT_TRUE(recallCommand(true, text));
    EXPECT_EQ(text, "LOAD Y");
    ASSERT_TRUE(recallCommand(true, text));
    EXPECT_EQ(text, "SAVE X");
    ASSERT_TRUE(recallCommand(true, text));
    EXPECT_EQ(text, "RUN");
    ASSERT_TRUE(recallCommand(true, text));
    EXPECT_EQ(text, "LOAD Y");  // wraps to the newest after the oldest
    ASSERT_TRUE(recallCommand(false, text));
    EXPECT_EQ(text, "LOAD Y");

    // Lines that are never logged.
    for (const char* text : {"LIST * 00010", "MERGE <x", "SUBPROC *x", "EXECUTE \"*LIST\"",
                             "IF X=1 THEN EXECUTE '*SKIP DONE'"})
        logCommandLine(text, false);
    logCommandLine("RUN", true);
    ASSERT_TRUE(recallCommand(false, text));
    EXPECT_EQ(text, "LOAD Y");
    logCommandLine("EXECUTE \"LIST\"", false);  // without the star it is logged
    ASSERT_TRUE(recallCommand(false, text));
    EXPECT_EQ(text, "EXECUTE \"LIST\"");

    clearCommandHistory();
    EXPECT_EQ(commandHistoryCount(), 0);
    EXPECT_FALSE(recallCommand(true, text));
    g_programSettings.maxRecall = saved;
}

}  // namespace
