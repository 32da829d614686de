#include "strsub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pairs of a list in order, as "key=value".
std::vector<std::string> pairsOf(const SubstitutionList& list) {
    std::vector<std::string> pairs;
    if (!list.block) return pairs;
    const char* p = list.block;
    while (*p) {
        std::string key = p;
        p += key.size() + 1;
        std::string value = p;
        p += value.size() + 1;
        pairs.push_back(key + "=" + value);
    }
    EXPECT_EQ(p + 1 - list.block, list.usedLen);  // the final NUL closes the bytes in use
    return pairs;
}

class Substitutions : public ::testing::Test {
protected:
    void SetUp() override { clearSubstitutions(&g_substitutions); }
    void TearDown() override { clearSubstitutions(&g_substitutions); }

    static std::string apply(const char* name, int maxLength, int* rc) {
        char buf[1100] = {};
        std::strncpy(buf, name, sizeof buf - 1);
        *rc = applySubstitutions(buf, maxLength);
        return buf;
    }
};

TEST_F(Substitutions, ListKeepsOrderReplacesInPlaceAndGrowsInSteps) {
    SubstitutionList list;
    ASSERT_EQ(setSubstitution(&list, "[WSID]", "07"), 0);
    ASSERT_EQ(setSubstitution(&list, "[SESSION]", "1"), 0);
    ASSERT_EQ(setSubstitution(&list, "[SPOOLPATH]", "/var/spool"), 0);
    EXPECT_EQ(list.capacity, 200);
    EXPECT_EQ(pairsOf(list), (std::vector<std::string>{"[WSID]=07", "[SESSION]=1", "[SPOOLPATH]=/var/spool"}));
    int used = list.usedLen;
    std::string longer(300 + list.capacity - used, 'x');  // 300 bytes more than the free space
    ASSERT_EQ(setSubstitution(&list, "[SESSION]", longer.c_str()), 0);
    EXPECT_EQ(list.usedLen, used + static_cast<int>(longer.size()) - 1);
    EXPECT_EQ(list.capacity % 200, 0);
    EXPECT_GE(list.capacity, list.usedLen);
    EXPECT_LT(list.capacity - 200, list.usedLen);
    EXPECT_EQ(pairsOf(list), (std::vector<std::string>{"[WSID]=07", "[SESSION]=" + longer, "[SPOOLPATH]=/var/spool"}));
    ASSERT_EQ(setSubstitution(&list, "[SESSION]", ""), 0);
    EXPECT_EQ(pairsOf(list), (std::vector<std::string>{"[WSID]=07", "[SESSION]=", "[SPOOLPATH]=/var/spool"}));

    used = list.usedLen;
    EXPECT_EQ(removeSubstitution(&list, "[NONE]"), -1);
    EXPECT_EQ(list.usedLen, used);
    ASSERT_EQ(removeSubstitution(&list, "[SESSION]"), 0);
    EXPECT_EQ(pairsOf(list), (std::vector<std::string>{"[WSID]=07", "[SPOOLPATH]=/var/spool"}));
    EXPECT_EQ(setSubstitution(&list, "", "x"), -1);  // an empty key would end the list
    EXPECT_EQ(removeSubstitution(&list, ""), -1);
    clearSubstitutions(&list);
    EXPECT_EQ(removeSubstitution(&list, "[WSID]"), -1);
}

TEST_F(Substitutions, LookupGivesTheValueOrEmpty) {
    EXPECT_STREQ(lookupSubstitution("[WSID]"), "");
    setSubstitution(&g_substitutions, "[WSID]", "07");
    EXPECT_STREQ(lookupSubstitution("[WSID]"), "07");
    EXPECT_STREQ(lookupSubstitution("[wsid]"), "");  // keys compare byte for byte
}

TEST_F(Substitutions, NamesAreRewrittenEveryOccurrenceIgnoringCase) {
    setSubstitution(&g_substitutions, "[WSID]", "07");
    setSubstitution(&g_substitutions, "[HOME]", "C:\\U\\[WSID]");  // a later pair rewrites...
    setSubstitution(&g_substitutions, "\\U\\", "\\USERS\\");         // ...what an earlier one inserted
    int rc;
    EXPECT_EQ(apply("C:\\TEMP\\[wsid].TMP", 100, &rc), "C:\\TEMP\\07.TMP");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(apply("[WSID]-[Wsid]", 100, &rc), "07-07");
    EXPECT_EQ(apply("[home]\\x", 100, &rc), "C:\\USERS\\[WSID]\\x");  // [WSID] came after its own pair
    EXPECT_EQ(apply("~[WSID].TMP", 100, &rc), "[WSID].TMP");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(apply("NONE", 100, &rc), "NONE");
}

TEST_F(Substitutions, LimitsStopGrowthWithoutHanging) {
    setSubstitution(&g_substitutions, "A", "AA");  // the value holds its key
    int rc;
    std::string out = apply("xAx", 100, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_LT(out.size(), 100u);
    EXPECT_EQ(apply("xyz", 4, &rc), "xyz");  // shorter than the limit: nothing to do
    EXPECT_EQ(rc, 0);
    apply("wxyz", 4, &rc);
    EXPECT_EQ(rc, -1);  // not shorter than the limit
    std::string huge(600, 'q');
    EXPECT_EQ(apply(huge.c_str(), 1000, &rc), huge);  // the limit is at most 512
    EXPECT_EQ(rc, -1);
    clearSubstitutions(&g_substitutions);
    setSubstitution(&g_substitutions, "AB", "ab");  // replacing recreates the key
    setSubstitution(&g_substitutions, "XY", "YX");
    EXPECT_EQ(apply("ABxABXXY", 100, &rc), "abxabYXX");
    EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------------------

bstring* counted(const std::string& s) {
    auto* b = static_cast<bstring*>(std::malloc(sizeof(bstring) + s.size()));
    b->length = static_cast<int32_t>(s.size());
    std::memcpy(b->text(), s.data(), s.size());
    return b;
}

std::string textOf(const bstring* b) { return std::string(b->text(), b->length); }

std::string applyMap(const StringMap& map, const std::string& text) {
    bstring* in = counted(text);
    bstring* out = applyStringMap(&map, in);
    std::free(in);
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    std::string s = textOf(out);
    std::free(out);
    return s;
}

TEST(StringMaps, SetReplacesOrAppendsByExactOrCaseInsensitiveKey) {
    StringMap map;
    setStringMapText("Bold", "\x1b[1m", &map);
    setStringMapText("BOLD", "<b>", &map);  // same key ignoring case
    ASSERT_EQ(map.count, 1);
    EXPECT_EQ(textOf(map.keys[0]), "Bold");
    EXPECT_EQ(textOf(map.values[0]), "<b>");
    bstring* key = counted("BOLD");
    bstring* value = counted("B");
    map.set(true, key, value);  // exact: a new entry
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(findStringMapEntry(&map, key, true), 1);
    EXPECT_EQ(findStringMapEntry(&map, key, false), 0);
    bstring* other = counted("BOL");
    EXPECT_EQ(findStringMapEntry(&map, other, false), -1);
    std::free(key);
    std::free(value);
    std::free(other);
    for (int i = 0; i < 100; ++i) setStringMapText(("K" + std::to_string(i)).c_str(), "v", &map);
    EXPECT_EQ(map.count, 102);
    EXPECT_EQ(textOf(map.keys[101]), "K99");
}

TEST(StringMaps, ApplyTakesTheLongestKeyAndTheLaterOfEqualOnes) {
    StringMap map;
    EXPECT_EQ(applyMap(map, "ABCD"), "ABCD");  // empty map
    setStringMapText("AB", "1", &map);
    setStringMapText("ABC", "2", &map);
    EXPECT_EQ(applyMap(map, "ABCD"), "2D");
    EXPECT_EQ(applyMap(map, "abab"), "11");    // ignoring case
    EXPECT_EQ(applyMap(map, "xAB"), "x1");     // ABC is longer than the rest
    EXPECT_EQ(applyMap(map, ""), "");
    bstring* lower = counted("ab");
    bstring* three = counted("3");
    map.set(true, lower, three);  // equal ignoring case, the later entry wins
    EXPECT_EQ(applyMap(map, "AB"), "3");
    std::free(lower);
    std::free(three);
    setStringMapText("", "never", &map);  // an empty key matches nothing
    EXPECT_EQ(applyMap(map, "xy"), "xy");
    setStringMapText("\xe9", "e", &map);  // bytes above 127 are ordinary characters
    EXPECT_EQ(applyMap(map, "caf\xe9"), "cafe");
}

TEST(StringMaps, ApplyOnAMegabyteWithOverlappingKeys) {
    StringMap map;
    setStringMapText("aa", "X", &map);
    setStringMapText("aaa", "Y", &map);
    setStringMapText(std::string(50, 'a').append("b").c_str(), "Z", &map);  // long key that almost matches
    std::string text(1 << 20, 'a');
    std::string out = applyMap(map, text);
    // 1048576 = 3 * 349525 + 1: the greedy longest match takes "aaa" each time.
    EXPECT_EQ(out, std::string(349525, 'Y') + "a");
}

TEST(StringMaps, PrefixMatchTakesTheFirstEntryInOrder) {
    StringMap map;
    setStringMapText("AB", "1", &map);
    setStringMapText("ABC", "2", &map);
    setStringMapText("", "empty", &map);
    int entry = -1;
    const bstring* value = nullptr;
    ASSERT_TRUE(matchStringMapPrefix(&map, "abcd", 4, &entry, &value, false));
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(textOf(value), "1");
    EXPECT_FALSE(matchStringMapPrefix(&map, "abcd", 4, &entry, &value, true));
    EXPECT_FALSE(matchStringMapPrefix(&map, "ABCD", 1, &entry, &value, true));  // keys longer than the text
    EXPECT_TRUE(stringMapKeyEquals("AB", map.keys[1], 2, true));
    EXPECT_FALSE(stringMapKeyEquals("ABCD", map.keys[1], 4, true));
}

}  // namespace
