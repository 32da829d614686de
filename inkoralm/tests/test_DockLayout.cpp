// The docking layout's records in the ini and comma forms, the perspective
// check that guards the toolkit, the desktop file's versions, and the clips'
// data (session list and stored-clips file).
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "kw/kwStrings.h"
#include "shell/DockLayout.h"
#include "shell/InkoraClips.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

TDockLayout SampleLayout() {
    TDockLayout layout;
    layout.Windows["frmClips"] = {10, 20, 300, 250, true, true};
    layout.Windows["frmHWE"] = {0, 0, 200, 180, true, false};
    layout.Windows["frmQuickJumps"] = {0, 0, 200, 180, true, false};
    layout.Windows["frmSearchResults"] = {5, 600, 800, 150, true, false};
    layout.FloatingDockForms = {"frmClips"};
    THostRecord host;
    host.DockedControls = {"frmHWE", "frmQuickJumps"};
    host.ActivePage = "Quick Jumps";
    host.Visible = true;
    host.TabType = 1;
    layout.Hosts.emplace_back("PageControlHost", host);
    TDockPanelRecord right;
    right.DockClients = {"PageControlHost"};
    right.DockingData = "layout2|name=PageControlHost;caption=Quick Jumps;state=2044;dir=2;layer=0;row=0;pos=0;prop=100000;bestw=250;besth=200;minw=80;minh=60;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|dock_size(2,0,0)=252|";
    TDockPanelRecord bottom;
    bottom.DockClients = {"frmSearchResults"};
    bottom.IsClosed = true;
    layout.Panels.emplace_back("pnlRightDock", right);
    layout.Panels.emplace_back("pnlBottomDock", bottom);
    return layout;
}

void ExpectSameLayout(const TDockLayout& a, const TDockLayout& b) {
    EXPECT_EQ(a.FloatingDockForms, b.FloatingDockForms);
    ASSERT_EQ(a.Hosts.size(), b.Hosts.size());
    EXPECT_EQ(a.Hosts[0].first, b.Hosts[0].first);
    EXPECT_EQ(a.Hosts[0].second.DockedControls, b.Hosts[0].second.DockedControls);
    EXPECT_EQ(a.Hosts[0].second.ActivePage, b.Hosts[0].second.ActivePage);
    EXPECT_EQ(a.Hosts[0].second.TabType, b.Hosts[0].second.TabType);
    ASSERT_EQ(a.Panels.size(), b.Panels.size());
    for (size_t i = 0; i < a.Panels.size(); ++i) {
        EXPECT_EQ(a.Panels[i].first, b.Panels[i].first);
        EXPECT_EQ(a.Panels[i].second.DockClients, b.Panels[i].second.DockClients);
        EXPECT_EQ(a.Panels[i].second.DockingData, b.Panels[i].second.DockingData);
        EXPECT_EQ(a.Panels[i].second.IsClosed, b.Panels[i].second.IsClosed);
    }
    for (const auto& [name, w] : a.Windows) {
        ASSERT_EQ(b.Windows.count(name), 1u) << name;
        const TToolWindowRecord& v = b.Windows.at(name);
        EXPECT_EQ(std::tie(w.Left, w.Top, w.Width, w.Height, w.Visible, w.Floating),
                  std::tie(v.Left, v.Top, v.Width, v.Height, v.Visible, v.Floating))
            << name;
    }
}

TEST(DockLayout, TheIniFormRoundTripsWithItsSectionsAndHexData) {
    TempFolder folder;
    kw::TIniFile ini(folder.Path() + "/layout.ini");
    TDockLayout layout = SampleLayout();
    SaveDockLayoutToIni(ini, "", layout);
    EXPECT_EQ(ini.ReadString("DockHandler", "Version", ""), "1");
    EXPECT_EQ(ini.ReadString("DockHandler", "PageControlHosts", ""), "PageControlHost;");
    EXPECT_EQ(ini.ReadString("pnlRightDock", "DockingData", ""), kw::StrToHex(layout.Panels[0].second.DockingData));
    EXPECT_EQ(ini.ReadString("pnlBottomDock", "IsClosed", ""), "1");
    EXPECT_EQ(ini.ReadString("frmHWE", "Floating", ""), "0");
    ExpectSameLayout(layout, LoadDockLayoutFromIni(ini, ""));
}

TEST(DockLayout, TheCommaFormRoundTripsAndRefusesBadBooleans) {
    TDockLayout layout = SampleLayout();
    std::string text = SaveDockLayoutToString(layout);
    ExpectSameLayout(layout, LoadDockLayoutFromString(text));
    EXPECT_THROW(LoadDockLayoutFromString("Version=1,FloatingDockForms=\"frmHWE=\"\"Visible=maybe,Floating=1\"\"\""),
                 kw::Exception);
    // Nothing to save: only the panels and the version.
    std::string empty = SaveDockLayoutToString(TDockLayout());
    EXPECT_EQ(empty, "Version=1");
    // An empty text is the older form and restores nothing.
    TDockLayout none = LoadDockLayoutFromString("");
    EXPECT_TRUE(none.FloatingDockForms.empty());
    EXPECT_TRUE(none.Panels.empty());
}

TEST(DockLayout, NameListsDropTheTrailingSeparator) {
    EXPECT_EQ(SplitNameList("a;b;"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitNameList("a;b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitNameList("").empty());
    EXPECT_EQ(JoinNameList({"a", "b"}), "a;b;");
}

TEST(DockLayout, OnlyWellFormedPerspectivesPass) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"layout2|name=frmHWE;caption=Hints;dir=2;layer=0;row=0;pos=1;prop=100000|dock_size(2,0,0)=200|", true},
        {"layout2|", true},
        {"", false},
        {"layout3|name=a|", false},
        {"layout2|caption=no name;dir=2|", false},
        {"layout2|name=a;dir=two|", false},
        {"layout2|name=a;colour=red|", false},
        {"layout2|name=a;dir|", false},
        {"layout2|name=a|dock_size(2,0)=3|", false},
        {"layout2|name=a|dock_size(2,0,0)=big|", false},
        {"layout2|name=a;dir=99999999999999|", false},
        // numbers outside what a layout can hold
        {"layout2|name=a;dir=9|", false},
        {"layout2|name=a;layer=2147483647|", false},
        {"layout2|name=a;prop=2147483647|", false},
        {"layout2|name=a;bestw=-5|", false},
        {"layout2|name=a|dock_size(2,0,0)=-1|", false},
        {"layout2|name=a|dock_size(2,99,0)=10|", false},
        {"layout2|name=a;state=2044;pos=-1;floatx=-20|dock_size(4,1,2)=100000|", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckPerspective(c.text), c.ok) << c.text;
    EXPECT_EQ(PerspectivePaneNames("layout2|name=a;dir=2|name=b|dock_size(2,0,0)=3|"),
              (std::vector<std::string>{"a", "b"}));
}

TEST(DockLayout, TheDesktopVersionDecidesWhereTheLayoutComesFrom) {
    TempFolder folder;
    std::string file = folder.Path() + "/InkoraLM.desktop";
    TDesktop desktop;
    desktop.Layout = SampleLayout();
    desktop.Strips["dtsRight"] = {"frmHWE"};
    WriteFile(file, "[Docking]\r\nDockingData=x\r\n");
    SaveDesktop(file, desktop);
    kw::TIniFile ini(file);
    EXPECT_FALSE(ini.SectionExists("Docking"));
    EXPECT_EQ(ini.ReadString("dtsRight", "Client1", ""), "frmHWE");
    TDesktop read = LoadDesktop(file);
    EXPECT_EQ(read.Version, 2);
    EXPECT_TRUE(read.HasLayout);
    ExpectSameLayout(desktop.Layout, read.Layout);
    EXPECT_EQ(read.Strips["dtsRight"], (std::vector<std::string>{"frmHWE"}));

    // Version 1: the older section, or the default when it is missing.
    WriteFile(file, "[inkoralm desktop]\r\nversion=1\r\n");
    EXPECT_FALSE(LoadDesktop(file).HasLayout);
    {
        // The older comma form as the earlier editor wrote it.
        kw::TStringList record, floating, outer;
        record.SetCommaText("Left=5,Top=6,Width=7,Height=8,Visible=1,Floating=1");
        floating.SetValue("frmClips", record.CommaText());
        floating.SetValue("MainForm", "x");
        outer.SetValue("Version", "0");
        outer.SetValue("Floating", floating.CommaText());
        kw::TIniFile(file).WriteString("Docking", "DockingData", outer.CommaText());
    }
    TDesktop old = LoadDesktop(file);
    EXPECT_TRUE(old.HasLayout);
    EXPECT_EQ(old.Layout.FloatingDockForms, (std::vector<std::string>{"frmClips"}));
    EXPECT_EQ(old.Layout.Windows["frmClips"].Left, 5);
    // Hex that is not hex leaves the panel without docking data.
    WriteFile(file, "[inkoralm desktop]\r\nversion=2\r\n[DockHandler]\r\nDockPanels=pnlRightDock;\r\n[pnlRightDock]\r\nDockingData=ZZ1\r\n");
    TDesktop damaged = LoadDesktop(file);
    ASSERT_EQ(damaged.Layout.Panels.size(), 1u);
    EXPECT_TRUE(damaged.Layout.Panels[0].second.DockingData.empty());
}

TEST(Clips, SessionClipsKeepTheNewest25DistinctTexts) {
    TSessionClips clips;
    for (int i = 1; i <= 26; ++i) clips.Add("clip " + std::to_string(i));
    clips.Add("clip 26");
    ASSERT_EQ(clips.Items().size(), 25u);
    EXPECT_EQ(clips.Items().front(), "clip 26");
    EXPECT_EQ(clips.Items().back(), "clip 2");
    clips.MoveToTop(24);
    EXPECT_EQ(clips.Items().front(), "clip 2");
    EXPECT_EQ(clips.Items().size(), 25u);
}

TEST(Clips, StoredClipsAreHexUnderTrimmedNamesAndUniquePerCategory) {
    TempFolder folder;
    TStoredClips stored(folder.Path() + "/InkoraLM.storedclips");
    EXPECT_TRUE(stored.Categories().empty());
    EXPECT_TRUE(stored.Store(" Snippets ", " hello ", "abc"));
    EXPECT_FALSE(stored.Store("Snippets", "hello", "other"));
    EXPECT_TRUE(stored.Store("Other", "hello", "x"));
    kw::TIniFile ini(folder.Path() + "/InkoraLM.storedclips");
    EXPECT_EQ(ini.ReadString("Snippets", "hello", ""), "616263");
    std::string big(1 << 20, '\x01');
    EXPECT_TRUE(stored.Store("Snippets", "big", big));
    EXPECT_EQ(stored.Read("Snippets", "big"), big);
    EXPECT_FALSE(stored.Rename("Snippets", "hello", "Snippets", "hello"));
    EXPECT_TRUE(stored.Rename("Snippets", "hello", "Snippets", "greeting"));
    EXPECT_EQ(stored.Read("Snippets", "greeting"), "abc");
    EXPECT_EQ(stored.Read("Snippets", "hello"), "");
    stored.Remove("Other", "hello");
    EXPECT_FALSE(stored.Exists("Other", "hello"));
}

TEST(Clips, TheDialogLoopsRefuseTakenAndUnchangedNames) {
    TempFolder folder;
    testing_support::ScriptedUI ui;
    TStoredClips stored(folder.Path() + "/InkoraLM.storedclips");
    ASSERT_TRUE(stored.Store("Cat", "one", "1"));
    // Each answer: category, description; an empty category cancels.
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<std::vector<std::string>> offered;
    auto ask = [&](const std::vector<std::string>& categories, std::string& category, std::string& description) {
        offered.push_back(categories);
        if (answers.empty() || answers.front().first.empty()) return false;
        category = answers.front().first;
        description = answers.front().second;
        answers.erase(answers.begin());
        return true;
    };
    answers = {{"Cat", "one"}, {" Cat ", " two "}};
    EXPECT_TRUE(stored.StoreClip("2", ask));
    EXPECT_EQ(ui.messages, std::vector<std::string>{CLIP_NAME_TAKEN});
    EXPECT_EQ(offered.front(), std::vector<std::string>{"Cat"});
    EXPECT_EQ(stored.Read("Cat", "two"), "2");
    // Unchanged asks again without a message; taken gives the message; then a new name.
    ui.messages.clear();
    answers = {{"Cat", "two"}, {"Cat", "one"}, {"Other", "moved"}};
    EXPECT_TRUE(stored.EditClip("Cat", "two", ask));
    EXPECT_EQ(ui.messages, std::vector<std::string>{CLIP_NAME_TAKEN});
    EXPECT_EQ(stored.Read("Other", "moved"), "2");
    EXPECT_FALSE(stored.Exists("Cat", "two"));
    // Cancel, and a clip without a value.
    answers = {{"", ""}};
    EXPECT_FALSE(stored.StoreClip("3", ask));
    offered.clear();
    EXPECT_FALSE(stored.EditClip("Cat", "missing", ask));
    EXPECT_TRUE(offered.empty());
}

TEST(Clips, DuplicateDescriptionsInTheFileReadTheFirst) {
    TempFolder folder;
    std::string file = folder.Path() + "/InkoraLM.storedclips";
    WriteFile(file, "[Cat]\r\nsame=616263\r\nsame=787878\r\nbad=XYZ\r\n");
    TStoredClips stored(file);
    EXPECT_EQ(stored.Read("Cat", "same"), "abc");
    EXPECT_EQ(stored.Read("Cat", "bad"), "");  // not hexadecimal: no clip
    EXPECT_FALSE(stored.Store("Cat", "same", "x"));
}

}  // namespace
