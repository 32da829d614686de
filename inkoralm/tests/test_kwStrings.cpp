// String lists: sorted lists, names and values, comma texts.
#include "TestFolders.h"

#include "kw/kwExceptions.h"
#include "kw/kwStrings.h"

#include <gtest/gtest.h>

using namespace kw;

namespace {

TEST(StringList, SortedListsAndDuplicates) {
    TStringList list;
    list.SetSorted(true);
    list.Add("beta");
    list.Add("Alpha");
    EXPECT_EQ(list.Add("ALPHA"), 0);  // ignored: the existing index
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"Alpha", "beta"}));
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add("BETA"), EListError);
    list.Duplicates = dupAccept;
    list.Add("BETA");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    EXPECT_THROW(list.Put(0, "x"), EListError);
    EXPECT_THROW(list.Get(3), EListError);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("alpha"), -1);
}

TEST(StringList, NamesValuesAndText) {
    TStringList list;
    list.SetText("Lumora!=*.lms;*.qds\r\nText=*.txt\nnoequals\r");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Values("lumora!"), "*.lms;*.qds");
    EXPECT_EQ(list.Names(2), "");
    list.SetValue("Text", "*.log");
    list.SetValue("New", "*.x");
    list.SetValue("noequals", "");  // no such name: nothing removed
    list.SetValue("New", "");
    EXPECT_EQ(list.Text(), "Lumora!=*.lms;*.qds\r\nText=*.log\r\nnoequals\r\n");
}

TEST(StringList, CommaText) {
    struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"Project,DDEModule", {"Project", "DDEModule"}},
        {"Project DDEModule", {"Project", "DDEModule"}},
        {" \"Main Form\", \"a,b\" , x", {"Main Form", "a,b", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,", {"a", ""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
    TStringList list;
    list.Add("plain");
    list.Add("with blank");
    list.Add("q\"uote");
    TStringList again;
    again.SetCommaText(list.CommaText());
    EXPECT_EQ(again.Items(), list.Items());
}

TEST(StringList, Files) {
    testing_support::TempFolder folder;
    TStringList list;
    EXPECT_EQ(list.LoadFromFile(folder / "missing"), ENOENT);
    list.Add("one");
    list.Add("two");
    EXPECT_EQ(list.SaveToFile(folder / "list.txt"), 0);
    EXPECT_EQ(testing_support::ReadFile(folder / "list.txt"), "one\r\ntwo\r\n");
    TStringList loaded;
    EXPECT_EQ(loaded.LoadFromFile(folder / "list.txt"), 0);
    EXPECT_EQ(loaded.Items(), list.Items());
}

}  // namespace
