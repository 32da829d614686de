// The three-string list and the action stack.
#include "kw/kwExceptions.h"
#include "lumora/LMClasses.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

TEST(LMStringList, SortedListsWithAttachedStrings) {
    TLMStringList list;
    list.SetSorted(true);
    list.AddItem("00200", "line 12", "GOSUB");
    list.AddItem("00100", "line 3", "FOR");
    EXPECT_EQ(list.AddItem("00100", "other", "other"), 0);  // ignored: the existing item stays
    EXPECT_EQ(list.GetLineRef(0), "line 3");
    EXPECT_EQ(list.GetInfo(0), "FOR");
    list.Duplicates = lmDupError;
    EXPECT_THROW(list.AddItem("00200", "", ""), kw::EListError);
    EXPECT_EQ(list.Count(), 2);
    list.Duplicates = lmDupAccept;
    EXPECT_EQ(list.AddItem("00100", "second", ""), 0);  // in front of the first equal item
    EXPECT_EQ(list.GetLineRef(1), "line 3");
    EXPECT_THROW(list.Put(0, "x"), kw::EListError);
    list.SetLineRef(0, "changed");  // allowed on a sorted list
    EXPECT_EQ(list.GetLineRef(0), "changed");
}

TEST(LMStringList, CaseAndFind) {
    TLMStringList list;
    list.SetSorted(true);
    list.Add("abc");
    int index = -1;
    EXPECT_TRUE(list.Find("ABC", index));
    EXPECT_EQ(index, 0);
    list.CaseSensitive = true;
    EXPECT_FALSE(list.Find("ABC", index));
    EXPECT_EQ(list.IndexOf("abc"), 0);
}

TEST(LMStringList, AddStringsSortingAndErrors) {
    TLMStringList source;
    source.AddItem("b", "ref b", "info b");
    source.AddItem("a", "ref a", "info a");
    TLMStringList copy;
    copy.AddStrings(source);
    EXPECT_EQ(copy.GetLineRef(1), "ref a");
    EXPECT_EQ(copy.GetInfo(0), "info b");
    TLMStringList plain;
    plain.AddStrings(std::vector<std::string>{"x", "y"});
    EXPECT_EQ(plain.GetLineRef(1), "");

    copy.SetSorted(true);
    EXPECT_EQ(copy.Get(0), "a");
    EXPECT_EQ(copy.GetLineRef(0), "ref a");  // items move whole
    copy.SetSorted(false);
    copy.Insert(0, "z");
    EXPECT_EQ(copy.Get(0), "z");  // switching off keeps the order; insert is free again

    try {
        copy.Get(3);
        FAIL();
    } catch (const kw::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    try {
        copy.Exchange(0, -1);
        FAIL();
    } catch (const kw::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
    EXPECT_THROW(copy.Insert(5, "x"), kw::EListError);
    copy.Exchange(0, 2);
    EXPECT_EQ(copy.Get(0), "b");
    EXPECT_EQ(copy.GetInfo(0), "info b");
    EXPECT_EQ(copy.AddObject("x", nullptr), -1);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GetObject(0), nullptr);
}

TEST(LMStringList, CustomSortAndNotifications) {
    TLMStringList list;
    int changes = 0, changing = 0;
    list.OnChange = [&](TLMStringList&) { ++changes; };
    list.OnChanging = [&](TLMStringList&) { ++changing; };
    for (const char* s : {"10", "9", "100", "1"}) list.Add(s);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(changing, 4);
    list.BeginUpdate();
    list.Add("50");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changes, 5);  // one notification for the whole update
    list.CustomSort([](TLMStringList& l, int a, int b) {
        int x = std::stoi(l.Get(a)), y = std::stoi(l.Get(b));
        return x < y ? -1 : x > y ? 1 : 0;
    });
    std::vector<std::string> order;
    for (int i = 0; i < list.Count(); ++i) order.push_back(list.Get(i));
    EXPECT_EQ(order, (std::vector<std::string>{"1", "9", "50", "100"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(LMStringList, CapacityGrowth) {
    TLMStringList list;
    std::vector<int> capacities;
    for (int i = 0; i < 120; ++i) {
        list.Add(std::to_string(i));
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
    EXPECT_THROW(list.SetCapacity(10), kw::EListError);
}

TEST(ActionStack, KeepsTheNewestItems) {
    int items[30];
    TActionStack<int> stack(25);
    for (int& item : items) stack.Push(&item);
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.GetItem(0), &items[29]);
    EXPECT_EQ(stack.GetItem(24), &items[5]);
    EXPECT_EQ(stack.GetItem(25), nullptr);
    EXPECT_EQ(stack.Pop(), &items[29]);
    EXPECT_EQ(stack.Peek(), &items[28]);
}

}  // namespace
