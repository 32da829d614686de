// The items of a combo box: the three whole-contents forms, the auto-complete
// search, and the uses a combo box refuses.
#include "combo.h"

#include <gtest/gtest.h>

using namespace lmclient;

namespace {

ProgramValue texts(std::vector<std::string> v) {
    ProgramValue p;
    p.flags = 1 | ProgramValue::STRING;
    p.maxLength = 20;
    p.dimensions = {int32_t(v.size())};
    p.strings = std::move(v);
    return p;
}

int fill(ComboItems& c, std::vector<std::string> values, uint32_t flags = 0, uint32_t use = MD_CONTENTS) {
    ProgramValue v = texts(std::move(values));
    MultiDataField f;
    f.use = use;
    f.flags = flags;
    f.arrays = {&v};
    return c.showData(f);
}

}  // namespace

TEST(ComboItemsTest, ReplaceAppendAndInsertInFront) {
    ComboItems c;
    ASSERT_EQ(fill(c, {"X", "Y"}), 0);
    ASSERT_EQ(fill(c, {"1", "2", "3"}, MDF_APPEND), 0);
    EXPECT_EQ(c.items(), (std::vector<std::string>{"X", "Y", "1", "2", "3"}));
    ASSERT_EQ(fill(c, {"X"}), 0);
    ASSERT_EQ(fill(c, {"A", "B"}, MDF_INSERT), 0);
    EXPECT_EQ(c.items(), (std::vector<std::string>{"A", "B", "X"}));
    ProgramValue n;
    n.flags = 1;
    n.dimensions = {2};
    n.numbers = {1.5, 20};
    MultiDataField f;
    f.use = MD_CONTENTS;
    f.arrays = {&n};
    ASSERT_EQ(c.showData(f), 0);
    EXPECT_EQ(c.items(), (std::vector<std::string>{"1.5", "20"}));
    EXPECT_EQ(fill(c, {"Q"}, 0, MD_HEADERS), MDE_BAD_USE);
    EXPECT_EQ(c.readInputData(f), MDE_BAD_USE);
}

TEST(ComboItemsTest, AutoCompleteTakesTheFirstItemWithThePrefixAnyCase) {
    ComboItems c;
    EXPECT_EQ(fill(c, {}), 0);
    std::string found;
    EXPECT_EQ(c.findItemByPrefix("a", &found), MDE_COMBO_NOT_FOUND);
    ASSERT_EQ(fill(c, {"Apple", "ABC", "abd", "Banana", "Cherry"}), 0);
    struct Case {
        const char* typed;
        int rc;
        const char* item;
    } cases[] = {{"ab", 0, "ABC"}, {"Ba", 0, "Banana"}, {"", 0, "Apple"}, {"cherry", 0, "Cherry"},
                 {"cherryx", MDE_COMBO_NOT_FOUND, ""}, {"z", MDE_COMBO_NOT_FOUND, ""}};
    for (const Case& k : cases) {
        found.clear();
        EXPECT_EQ(c.findItemByPrefix(k.typed, &found), k.rc) << k.typed;
        EXPECT_EQ(found, k.item) << k.typed;
    }
}
