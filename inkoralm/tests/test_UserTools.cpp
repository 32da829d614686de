// User tools: the tools file and export text, import naming, moving, and
// starting a tool with its macros as real argv (no shell in between).
#include "shell/UserTools.h"

#include "TestFolders.h"
#include "kw/kwFiles.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace inkora;
using testing_support::TempFolder;

namespace {

TToolsCollectionItem Tool(std::string title, std::string app = "", std::string working = "", std::string params = "") {
    TToolsCollectionItem tool;
    tool.ToolTitle = std::move(title);
    tool.ToolAppPath = std::move(app);
    tool.ToolWorkingPath = std::move(working);
    tool.ToolParameters = std::move(params);
    return tool;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    kw::readWholeFile(path, text);
    return text;
}

// Waits (polling, generous deadline) until a file exists and holds its end mark.
std::string WaitForFile(const std::string& path, const std::string& endMark) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = ReadFile(path);
        if (text.size() >= endMark.size() && text.compare(text.size() - endMark.size(), endMark.size(), endMark) == 0)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadFile(path);
}

}  // namespace

TEST(UserToolsText, ExportTextIsTheComponentTextForm) {
    std::vector<TToolsCollectionItem> tools = {
        Tool("&Build", "/usr/bin/make", "%%folder", "-C %%folder"),
        Tool("Quote's", "", "", std::string("a\tb")),
        Tool(""),
        Tool("Long", std::string(70, 'x')),
    };
    std::string expected =
        "object TToolsComponent\r\n"
        "  Tools = <\r\n"
        "    item\r\n"
        "      ToolTitle = '&Build'\r\n"
        "      ToolAppPath = '/usr/bin/make'\r\n"
        "      ToolWorkingPath = '%%folder'\r\n"
        "      ToolParameters = '-C %%folder'\r\n"
        "    end\r\n"
        "    item\r\n"
        "      ToolTitle = 'Quote'#39's'\r\n"
        "      ToolParameters = 'a'#9'b'\r\n"
        "    end\r\n"
        "    item\r\n"
        "    end\r\n"
        "    item\r\n"
        "      ToolTitle = 'Long'\r\n"
        "      ToolAppPath = \r\n"
        "        '" + std::string(64, 'x') + "' +\r\n"
        "        'xxxxxx'\r\n"
        "    end>\r\n"
        "end\r\n";
    EXPECT_EQ(UserToolsText(tools), expected);
    EXPECT_EQ(UserToolsText({}), "object TToolsComponent\r\n  Tools = <>\r\nend\r\n");

    std::vector<TToolsCollectionItem> back;
    ASSERT_TRUE(ParseUserToolsText(expected, back));
    EXPECT_EQ(back, tools);
}

TEST(UserToolsFile, RoundTripsAndBadFilesGiveAnEmptyList) {
    TempFolder folder;
    TToolsCollection tools;
    for (int i = 0; i < 100; ++i) tools.Add() = Tool("Tool " + std::to_string(i), "prog", "", "%%name \xE9");
    SaveUserTools(tools, folder / "tools");
    TToolsCollection loaded;
    LoadUserTools(loaded, folder / "tools");
    EXPECT_EQ(loaded.Items(), tools.Items());  // a long list loads whole; the menu offers the first ten

    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"broken in the middle", UserToolsText(tools.Items()).substr(0, 300)},
        {"garbage", std::string("\x00\x01\xFFobject", 9)},
        {"another class", "object TFoo\r\n  Tools = <>\r\nend\r\n"},
        {"an unknown property", "object TToolsComponent\r\n  Tools = <\r\n    item\r\n      Bogus = 'x'\r\n    end>\r\nend\r\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(kw::writeFileReplacing(folder / "bad", c.text), 0);
        loaded.Add() = Tool("left over");
        LoadUserTools(loaded, folder / "bad");
        EXPECT_EQ(loaded.Count(), 0) << c.what;
    }
    loaded.Add();
    LoadUserTools(loaded, folder / "missing");
    EXPECT_EQ(loaded.Count(), 0);

    // A folder that cannot be written: the error reaches the caller.
    EXPECT_THROW(SaveUserTools(tools, folder / "no-such-folder/tools"), kw::EFileError);
}

TEST(UserToolsImport, CopiesAreNumberedAndTheListStopsAtTen) {
    TempFolder folder;
    TToolsCollection tools;
    tools.Add() = Tool("Build", "make");
    tools.Add() = Tool("Lint", "lint");
    ExportUserTools({Tool("Build", "make2"), Tool("New", "n"), Tool("New", "n2")}, folder / "x.mut");

    int inFile = 0;
    EXPECT_EQ(ImportUserTools(tools, folder / "x.mut", inFile), 3);
    EXPECT_EQ(inFile, 3);
    ASSERT_EQ(tools.Count(), 5);
    EXPECT_EQ(tools.GetItem(2).ToolTitle, "Build (1)");
    EXPECT_EQ(tools.GetItem(2).ToolAppPath, "make2");
    EXPECT_EQ(tools.GetItem(3).ToolTitle, "New");  // not listed before the import: both keep the title
    EXPECT_EQ(tools.GetItem(4).ToolTitle, "New");

    EXPECT_EQ(ImportUserTools(tools, folder / "x.mut", inFile), 3);
    EXPECT_EQ(tools.GetItem(5).ToolTitle, "Build (2)");
    EXPECT_EQ(tools.GetItem(6).ToolTitle, "New (1)");
    EXPECT_EQ(tools.GetItem(7).ToolTitle, "New (2)");

    tools.Add() = Tool("Nine");
    EXPECT_EQ(ImportUserTools(tools, folder / "x.mut", inFile), 1);
    EXPECT_EQ(ImportMessage(1, inFile), "1 of 3 user tools were imported.");
    EXPECT_EQ(tools.Count(), MAX_USER_TOOLS);

    ASSERT_EQ(kw::writeFileReplacing(folder / "bad.mut", "object TToolsComponent\r\n  Tools = <\r\n"), 0);
    TToolsCollection few;
    EXPECT_EQ(ImportUserTools(few, folder / "bad.mut", inFile), 0);
    EXPECT_EQ(ImportMessage(0, inFile), "0 of 0 user tools were imported.");
}

TEST(UserToolsCollection, MoveItemAndCaptions) {
    TToolsCollection tools;
    tools.Add() = Tool("a");
    tools.Add() = Tool("b");
    tools.Add() = Tool("c");
    tools.MoveItem(0, 2);
    EXPECT_EQ(tools.GetItem(0).ToolTitle, "b");
    EXPECT_EQ(tools.GetItem(2).ToolTitle, "a");
    tools.MoveItem(1, 1);
    EXPECT_EQ(tools.GetItem(1).ToolTitle, "c");
    EXPECT_THROW(tools.MoveItem(0, 5), kw::ERangeError);
    EXPECT_EQ(tools.Count(), 3);
    EXPECT_EQ(StripAccelerators("&Tom && Jerry"), "Tom & Jerry");
}

TEST(UserToolCommand, MacrosAreReplacedInsideArguments) {
    const std::string doc = "/home/u/my docs/prog;1.lms";
    struct Case {
        const char* params;
        std::vector<std::string> args;
        bool forceSave;
    } cases[] = {
        {"%%name", {doc}, false},
        {"%%NAME -x", {doc, "-x"}, false},
        {"\"%%name\"", {doc}, false},
        {"--file=%%np_name %%npne_name", {"--file=prog;1.lms", "prog;1"}, false},
        {"%%folder", {"/home/u/my docs/"}, false},
        {"%%force_save %%name", {doc}, true},
        {"%%FORCE_SAVE %%name", {"%%FORCE_SAVE", doc}, false},  // the presence test is exact
        {"\"a b\" c\"\"d \"e\"\"f\"", {"a b", "cd", "e\"f"}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        TUserToolCommand command = BuildUserToolCommand(Tool("t", "prog", "", c.params), doc);
        EXPECT_EQ(command.Program, "prog") << c.params;
        EXPECT_EQ(command.Arguments, c.args) << c.params;
        EXPECT_EQ(command.ForceSave, c.forceSave) << c.params;
    }

    std::string first = "/a b/one.lms", second = "/c/two;x.lms";
    TUserToolCommand both =
        BuildUserToolCommand(Tool("t", "diff -u", "%%folder", "%%select_files %%name"), doc, &first, &second);
    EXPECT_EQ(both.Program, "diff");
    EXPECT_EQ(both.Arguments, (std::vector<std::string>{"-u", first, second, "%%name"}));
    EXPECT_EQ(both.WorkingFolder, "/home/u/my docs/");
    EXPECT_TRUE(BuildUserToolCommand(Tool("t", "p", "  "), doc).WorkingFolder.empty());
}

TEST(UserToolExecute, ArgumentsArriveWholeInTheWorkingFolder) {
    TempFolder folder;
    // The tool writes each argument it receives, NUL-ended, into args in its current folder.
    std::string tool = folder / "tool.sh";
    ASSERT_EQ(kw::writeFileReplacing(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > args.tmp\n"
                                           "printf 'END' >> args.tmp\nmv args.tmp args\n"),
              0);
    ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
    ASSERT_EQ(kw::forceFolders(folder / "work dir"), 0);
    std::string doc = folder / "work dir/a b;rm -rf x.lms";
    ASSERT_EQ(kw::writeFileReplacing(doc, "10 PRINT 1\r\n"), 0);

    std::vector<std::string> saved;
    TUserToolHost host;
    host.SaveDocument = [&](const std::string& name) { saved.push_back(name); };
    int pid = ExecuteUserTool(Tool("&Run", tool, "%%folder", "%%force_save %%name \"x;y z\" $HOME `id`"), doc,
                              {folder / "other.lms", doc}, host);
    EXPECT_GT(pid, 0);
    std::string args = WaitForFile(folder / "work dir/args", "END");
    EXPECT_EQ(args, doc + '\0' + "x;y z" + '\0' + "$HOME" + '\0' + "`id`" + '\0' + "END");
    EXPECT_EQ(saved, std::vector<std::string>{doc});

    // The file selection: cancelled starts nothing; confirmed passes the two files.
    std::string caption;
    bool confirm = false;
    host.SelectFiles = [&](const std::string& c, const std::vector<std::string>& docs, const std::string& pre,
                           std::string& a, std::string& b) {
        caption = c;
        EXPECT_EQ(pre, doc);
        a = docs[0];
        b = docs[1];
        return confirm;
    };
    TToolsCollectionItem compare = Tool("&Compare && Merge", tool, folder.Path(), "%%select_files");
    EXPECT_EQ(ExecuteUserTool(compare, doc, {folder / "one two.lms", doc}, host), 0);
    EXPECT_EQ(caption, "User Tool File Selection: Compare & Merge");
    confirm = true;
    EXPECT_GT(ExecuteUserTool(compare, doc, {folder / "one two.lms", doc}, host), 0);
    EXPECT_EQ(WaitForFile(folder / "args", "END"), folder / "one two.lms" + '\0' + doc + '\0' + "END");
}

TEST(UserToolExecute, AProgramThatCannotStartIsReported) {
    TempFolder folder;
    std::string message;
    TUserToolHost host;
    host.ShowError = [&](const std::string& text) { message = text; };
    EXPECT_EQ(ExecuteUserTool(Tool("x", folder / "no-such-program"), "", {}, host), 0);
    EXPECT_EQ(message.rfind("An error occured while trying to execute that user tool.\r\n\r\n", 0), 0u) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;

    message.clear();
    EXPECT_EQ(ExecuteUserTool(Tool("x", "/bin/true", folder / "missing folder"), "", {}, host), 0);
    EXPECT_FALSE(message.empty());
}

TEST(ContextHelp, TheWordIsOneArgumentOfTheHelpProgram) {
    TempFolder folder;
    std::string file = folder / "syn_qds.ini";
    std::string program;
    std::vector<std::string> arguments;
    EXPECT_FALSE(ContextHelpCommand(file, "LET", program, arguments));  // no file
    ASSERT_EQ(kw::writeFileReplacing(file, "[Settings]\nHelpApp=  \nHelpAppParam=/k %%keyword\n"), 0);
    EXPECT_FALSE(ContextHelpCommand(file, "LET", program, arguments));  // no program
    ASSERT_EQ(kw::writeFileReplacing(file, "[Settings]\nHelpApp= lmhelp \nHelpAppParam=/k %%KEYWORD --topic=%%keyword\n"), 0);
    ASSERT_TRUE(ContextHelpCommand(file, "LET", program, arguments));
    EXPECT_EQ(program, "lmhelp");
    EXPECT_EQ(arguments, (std::vector<std::string>{"/k", "LET", "--topic=LET"}));
    ASSERT_TRUE(ContextHelpCommand(file, "a b;$(x)", program, arguments));
    EXPECT_EQ(arguments[1], "a b;$(x)");
}
