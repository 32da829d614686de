// Recent lists with pinned entries, and their stored form.
#include "TestFolders.h"

#include "shell/TB2MRUPlus.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

using Items = std::vector<std::string>;

TTBMRUList tenFiles() {
    TTBMRUList list;
    list.MaxItems = 10;
    for (int i = 10; i >= 1; --i) list.Add("/f" + std::to_string(i));
    return list;
}

TEST(RecentList, AddingMovesAndKeepsTheNewSpelling) {
    TTBMRUList list;
    list.Add("/a/One.txt");
    list.Add("/a/two.txt");
    list.Add("/A/ONE.TXT");
    EXPECT_EQ(list.Items(), (Items{"/A/ONE.TXT", "/a/two.txt"}));
    list.Add("relative.txt");  // full paths are made of relative names
    EXPECT_EQ(list.Items().front(), kw::ExpandFileName("relative.txt"));
}

TEST(RecentList, PinnedEntriesStayAndSitBelowTheSeparator) {
    TTBMRUList list = tenFiles();
    ASSERT_EQ(list.Items(), (Items{"/f1", "/f2", "/f3", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9", "/f10"}));
    list.Pin("/f3");
    EXPECT_EQ(list.Items().back(), "/f3");
    EXPECT_EQ(list.SeparatorPosition(), 9);
    list.Pin("/f1");  // the most recently pinned heads the block
    EXPECT_EQ(list.Items(), (Items{"/f2", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9", "/f10", "/f1", "/f3"}));
    EXPECT_EQ(list.SeparatorPosition(), 8);

    list.Add("/f11");  // the eleventh drops the last unpinned entry
    EXPECT_EQ(list.Items(), (Items{"/f11", "/f2", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9", "/f1", "/f3"}));
    list.Remove("/F3");  // pinned: stays
    EXPECT_EQ(list.Count(), 10);
    list.Add("/f3");  // pinned: stays where it is
    EXPECT_EQ(list.Items().back(), "/f3");

    list.Unpin("/f1");  // just above the separator
    EXPECT_EQ(list.Items()[8], "/f1");
    EXPECT_EQ(list.SeparatorPosition(), 9);
    list.Unpin("/f3");
    EXPECT_EQ(list.SeparatorPosition(), -1);
}

TEST(RecentList, ChoosingAnEntry) {
    TTBMRUList list = tenFiles();
    list.Pin("/f5");
    std::string chosen;
    list.OnClick = [&](TTBMRUList&, const std::string& name) { chosen = name; };
    list.Click(3);
    EXPECT_EQ(chosen, "/f4");
    EXPECT_EQ(list.Items().front(), "/f4");
    list.Click(9);  // pinned: fires without moving
    EXPECT_EQ(chosen, "/f5");
    EXPECT_EQ(list.Items().back(), "/f5");
    list.TogglePin(9);
    EXPECT_FALSE(list.IsPinned("/f5"));
}

TEST(RecentList, PinnedEntriesAloneFillTheListAndTheNewOneStays) {
    TTBMRUList list;
    list.MaxItems = 2;
    list.Add("/a");
    list.Add("/b");
    list.Pin("/a");
    list.Pin("/b");
    list.Add("/c");
    EXPECT_EQ(list.Items(), (Items{"/c", "/b", "/a"}));
}

TEST(RecentList, Captions) {
    TTBMRUList list;
    list.MaxItems = 40;
    list.AddFullPath = false;
    for (int i = 36; i >= 1; --i) list.Add("/dir/file" + std::to_string(i) + ".lms");
    list.Add("/dir/R&D.lms");
    std::vector<std::string> captions = list.Captions();
    EXPECT_EQ(captions[0], "&1 R&&D.lms");
    EXPECT_EQ(captions[1], "&2 file1.lms");
    EXPECT_EQ(captions[9], "&A file9.lms");
    EXPECT_EQ(captions[34], "&Z file34.lms");
    EXPECT_EQ(captions[35], "file35.lms");
    list.HidePathExtension = false;
    EXPECT_EQ(list.Captions()[1], "&2 /dir/file1.lms");
}

TEST(RecentList, StoredForm) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.filesmru";
    TTBMRUList list = tenFiles();
    list.Pin("/f2");
    list.Add("/odd\nname");
    list.SaveToIni(file);
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("[SavedMRUData]"), std::string::npos);
    EXPECT_NE(text.find("MRU1=?hex:2F6F64640A6E616D65"), std::string::npos) << text;
    EXPECT_NE(text.find("[SavedMRUData_pinned_]"), std::string::npos);
    EXPECT_NE(text.find("MRU_pinned_1=/f2"), std::string::npos);

    TTBMRUList loaded;
    loaded.MaxItems = 10;
    LoadMRUList(loaded, file);
    EXPECT_EQ(loaded.Items(), list.Items());
    EXPECT_TRUE(loaded.IsPinned("/f2"));
    EXPECT_EQ(loaded.Items().front(), "/odd\nname");

    // A stored pinned value that is no entry is ignored.
    WriteFile(file, "[SavedMRUData]\nMRU1=/x\n[SavedMRUData_pinned_]\nMRU_pinned_1=/y\nMRU_pinned_2=/x\n");
    TTBMRUList other;
    LoadMRUList(other, file);
    EXPECT_EQ(other.Items(), Items{"/x"});
    EXPECT_TRUE(other.IsPinned("/x"));
    EXPECT_FALSE(other.IsPinned("/y"));

    // Fewer entries than before: the keys past the last entry go.
    other.Remove("/x");
    other.Unpin("/x");
    other.Remove("/x");
    other.SaveToIni(file);
    TTBMRUList empty;
    LoadMRUList(empty, file);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(RecentList, TheOlderPlainFormIsReadInFileOrder) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.sessionmru";
    WriteFile(file, "/s/first.msf\r\n/s/second.msf\r\n\r\n");
    TTBMRUList list;
    list.MaxItems = 10;
    LoadMRUList(list, file);
    EXPECT_EQ(list.Items(), (Items{"/s/second.msf", "/s/first.msf"}));
    list.SaveToIni(file);
    EXPECT_NE(ReadFile(file).find("MRU1=/s/second.msf"), std::string::npos);
}

}  // namespace
