// The open-request queue, its macros and the command line's files.
#include "kw/kwExceptions.h"
#include "shell/InkoraDDEModule.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

TEST(OpenMacros, WhichLinesCountAndWhatTheyName) {
    struct Case {
        std::string line;
        bool counts;
        std::string name;
    } cases[] = {
        {"[open(\"/tmp/a.lms\")]", true, "/tmp/a.lms"},
        {"[ikopen(\"/tmp/b c.qds\")]", true, "/tmp/b c.qds"},
        {"[OPEN(\"/tmp/a.lms\")]", false, ""},
        {" [open(\"/tmp/a.lms\")]", false, ""},
        {"[open(/tmp/a.lms)]", false, ""},
        {"[print(\"/tmp/a.lms\")]", false, ""},
        // only an opening quote: everything after it
        {"[open(\"/tmp/a.lms)]", true, "/tmp/a.lms)]"},
        // quotes and line breaks inside the name arrive whole
        {"[ikopen(\"/tmp/say \"hi\".txt\")]", true, "/tmp/say \"hi\".txt"},
        {"[ikopen(\"/tmp/two\nlines.txt\")]", true, "/tmp/two\nlines.txt"},
        // text after the second quote that is not the macro's end
        {"[open(\"/tmp/a\" extra", true, "/tmp/a"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(ParseOpenMacro(c.line, name), c.counts) << c.line;
        if (c.counts) {
            EXPECT_EQ(name, c.name) << c.line;
        }
    }
    std::string name;
    ASSERT_TRUE(ParseOpenMacro(MakeOpenMacro("/x/\"q\"\n.lms"), name));
    EXPECT_EQ(name, "/x/\"q\"\n.lms");
}

TEST(OpenRequests, OneExecuteQueuesInOrderAndNotifiesOnce) {
    TInkoraDDEManager manager;
    int notified = 0;
    manager.OnOpenRequest = [&](TInkoraDDEManager& sender) {
        EXPECT_EQ(&sender, &manager);
        ++notified;
    };
    manager.InkoraLMDDEServerExecuteMacro({"[open(\"/a\")]", "[Open(\"/ignored\")]", "[ikopen(\"/b\")]"});
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(manager.RequestCount(), 2);
    TDDERequestRecord request;
    manager.PopRequest(request);
    EXPECT_EQ(request.FileName, "/a");
    EXPECT_EQ(request.Kind, DDE_REQUEST_OPEN);
    manager.PopRequest(request);
    EXPECT_EQ(request.FileName, "/b");
    // Nothing queued: no notification.
    manager.InkoraLMDDEServerExecuteMacro({"[nothing]"});
    EXPECT_EQ(notified, 1);
}

TEST(OpenRequests, PopOnAnEmptyQueueIsTheSilentAbort) {
    TInkoraDDEManager manager;
    TDDERequestRecord request{"stale", 7};
    EXPECT_THROW(manager.PopRequest(request), kw::EAbort);
    EXPECT_EQ(request.FileName, "");
    EXPECT_EQ(request.Kind, 0);
    EXPECT_EQ(manager.RequestCount(), 0);
}

TEST(OpenRequests, QueuedWithoutNotificationAndLongNamesKeptWhole) {
    TInkoraDDEManager manager;
    bool notified = false;
    manager.OnOpenRequest = [&](TInkoraDDEManager&) { notified = true; };
    std::string longName = "/" + std::string(150, 'a') + "/" + std::string(150, 'b') + ".lms";
    QueueOpenRequest(manager, longName);
    EXPECT_FALSE(notified);
    TDDERequestRecord request;
    manager.PopRequest(request);
    EXPECT_EQ(request.FileName, longName);
}

TEST(CommandLine, SwitchesAndFiles) {
    struct Case {
        std::string argument;
        bool isSwitch;
    } cases[] = {
        {"-forceportable", true},       {"/FORCEPORTABLE", true},  {"/LogFile:/tmp/x.log", true},
        {"/logsections:project", true}, {"/debugerr", true},       {"-anything", true},
        {"/debugerrors/x.lms", false},  {"/home/u/a.lms", false},  {"a.lms", false},
        {"/forcenosaveclose", true},    {"/AutoFCReload", true},   {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSwitchArgument(c.argument), c.isSwitch) << c.argument;
    EXPECT_EQ(CommandLineFiles({"", "-x", " a.lms ", "/LogFile:l", "/tmp/b.qds", "   "}),
              (std::vector<std::string>{"a.lms", "/tmp/b.qds"}));
}

}  // namespace
