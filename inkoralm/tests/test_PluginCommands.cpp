// Plug-ins: the rules of their commands, and real libraries built in the
// tree loaded through the C interface (the sample and three that are refused).
#include "shell/PluginCommands.h"

#include "TestFolders.h"
#include "kw/kwFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace inkora;
using testing_support::TempFolder;

namespace {

// Copies a test plug-in into a folder with the rights a plug-in must have.
std::string InstallPlugin(const TempFolder& folder, const std::string& variant, const std::string& as = "") {
    std::string target = folder / (as.empty() ? variant + ".so" : as);
    std::filesystem::copy_file(std::string(INKORALM_TEST_PLUGINS) + "/" + variant + ".so", target,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    ::chmod(folder.Path().c_str(), 0755);
    return target;
}

}  // namespace

TEST(PluginCommandRules, KindsAndActionNames) {
    struct Case {
        const char* data;
        TPluginCommandKind kind;
    } cases[] = {
        {"Single Transform Text", TPluginCommandKind::Transform},
        {"single result transform", TPluginCommandKind::SingleResult},
        {"SINGLE", TPluginCommandKind::Single},
        {"multiple toolwindow", TPluginCommandKind::Multiple},
        {"single multiple", TPluginCommandKind::Single},
        {"toolwindow dialog", TPluginCommandKind::ToolWindow},
        {"", TPluginCommandKind::Plain},
        {"results", TPluginCommandKind::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(PluginCommandKind(c.data), c.kind) << c.data;
    EXPECT_EQ(PluginActionName("Sort Lines!", TPluginCommandKind::Transform), "PluginsSortLines");
    EXPECT_EQ(PluginActionName("Tool Window #2", TPluginCommandKind::ToolWindow), "PluginToolWindow_ToolWindow2");
    EXPECT_EQ(PluginActionName("Größe", TPluginCommandKind::SingleResult), "PluginToolWindow_Gre");
    EXPECT_TRUE(PluginDataHas("Toolwindow Dialog", "dialog"));
    EXPECT_EQ(PluginParameters(1, 12345), (std::vector<std::string>{"1", "12345"}));
}

TEST(PluginLoading, TheSamplePluginsCommandsRunThroughTheInterface) {
    TempFolder folder;
    InstallPlugin(folder, "sample");
    TPluginManager manager;
    manager.LoadPlugins(folder.Path());
    ASSERT_EQ(manager.Plugins().size(), 1u) << (manager.Refused().empty() ? "" : manager.Refused()[0].Reason);
    const TLoadedPlugin& plugin = *manager.Plugins()[0];
    EXPECT_EQ(plugin.PluginID, "sample.plugin");
    ASSERT_EQ(plugin.Commands.size(), 6u);
    EXPECT_STREQ(plugin.Commands[5].data, "");  // a missing text reads as empty
    EXPECT_EQ(manager.CommandOwners()[0], (std::pair<std::string, std::string>{"Sort Lines!", "sample.plugin"}));

    const TLoadedPlugin* owner = nullptr;
    int index = -1;
    ASSERT_NE(manager.FindCommand("Sort Lines!", &owner, &index), nullptr);
    EXPECT_EQ(owner, &plugin);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(manager.FindCommand("Unknown", &owner, &index), nullptr);

    auto sorted = plugin.Execute(0, {"0", "77", "pear\napple\nfig"});
    EXPECT_TRUE(sorted.Successful);
    EXPECT_EQ(sorted.OutValue, "apple\nfig\npear");
    // Document texts may hold NUL bytes: the length travels with them.
    auto counted = plugin.Execute(2, {"0", "77", "a.lms", std::string("one\0two three", 13)});
    EXPECT_EQ(counted.Messages, "a.lms has 3 words");
    EXPECT_EQ(plugin.Execute(3, {"0", "1", "a", "x", "b", "x"}).Messages, "same");
    EXPECT_FALSE(plugin.Execute(0, {"0"}).Successful);
    EXPECT_FALSE(plugin.Execute(42, {}).Successful);

    std::string log = folder / "messages.log";
    testing_support::ScopedEnv env("INKORA_SAMPLE_PLUGIN_LOG", log);
    manager.SendMessage(INKORA_PLUGIN_MESSAGE_LOADED, "/data/Plugins");
    manager.SendMessage(INKORA_PLUGIN_MESSAGE_CLOSING, "/data/Plugins");
    std::string text;
    kw::readWholeFile(log, text);
    EXPECT_EQ(text, "1 /data/Plugins\n2 /data/Plugins\n");
    manager.UnloadPlugins();
    EXPECT_TRUE(manager.Plugins().empty());
    EXPECT_TRUE(manager.CommandOwners().empty());
}

TEST(PluginLoading, PluginsWithoutTheirEntryPointsOrUnsafeFilesAreRefused) {
    TempFolder folder;
    InstallPlugin(folder, "broken_version");
    InstallPlugin(folder, "no_execute");
    InstallPlugin(folder, "no_query");
    ASSERT_EQ(kw::writeFileReplacing(folder / "junk.so", "not a library"), 0);
    ::chmod((folder / "junk.so").c_str(), 0644);
    std::string shared = InstallPlugin(folder, "sample", "zz_shared.so");
    ::chmod(shared.c_str(), 0666);
    ASSERT_EQ(kw::writeFileReplacing(folder / "readme.txt", "x"), 0);

    TPluginManager manager;
    manager.LoadPlugins(folder.Path());
    EXPECT_TRUE(manager.Plugins().empty());
    ASSERT_EQ(manager.Refused().size(), 5u);
    std::vector<std::string> reasons;
    for (const TRefusedPlugin& refused : manager.Refused()) reasons.push_back(refused.Reason);
    EXPECT_EQ(reasons[0], "interface version 99 is not supported");
    EXPECT_FALSE(reasons[1].empty());  // junk.so: the loader's own text
    EXPECT_EQ(reasons[2], "missing entry points");
    EXPECT_EQ(reasons[3], "missing entry point inkora_plugin_query");
    EXPECT_EQ(reasons[4], "the file may be written by others");

    // A folder others may write: nothing of it is loaded.
    TempFolder open;
    InstallPlugin(open, "sample");
    ::chmod(open.Path().c_str(), 0777);
    TPluginManager second;
    second.LoadPlugins(open.Path());
    EXPECT_TRUE(second.Plugins().empty());
    ASSERT_EQ(second.Refused().size(), 1u);
    EXPECT_EQ(second.Refused()[0].Reason, "the folder may be written by others");
    ::chmod(open.Path().c_str(), 0700);
}
