// The regular-expression wrapper and the search engine built on it.
#include "dialogs/PCRE.h"
#include "dialogs/SynEditPCRESearch.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace inkora;

namespace {

std::vector<std::string> values(const TRegexMatchCollection& matches) {
    std::vector<std::string> out;
    for (int i = 0; i < matches.Count(); ++i) out.push_back(matches.Items(i).Value());
    return out;
}

std::vector<int> indexes(const TRegexMatchCollection& matches) {
    std::vector<int> out;
    for (int i = 0; i < matches.Count(); ++i) out.push_back(matches.Items(i).Index());
    return out;
}

TEST(Regex, InvalidPatternsRaiseWithPositionAndText) {
    try {
        NewRegex("ab(cd");
        FAIL() << "no exception";
    } catch (const ERegexException& e) {
        EXPECT_STREQ(e.what(), "Invalid Pattern 'ab(cd': error at position 5: missing closing parenthesis");
    }
    EXPECT_THROW(NewRegex("a{2,1}"), ERegexException);
    EXPECT_THROW(NewRegex("\\"), ERegexException);
}

TEST(Regex, MatchGroupsAndAddressing) {
    IRegex regex = NewRegex("(?<word>[a-z]+)(\\d)?-");
    TRegexMatch match = regex->Match("12 abc- x", 0);
    ASSERT_TRUE(match.Success());
    EXPECT_EQ(match.Value(), "abc-");
    EXPECT_EQ(match.Index(), 3);
    EXPECT_EQ(match.Length(), 4);
    EXPECT_EQ(match.Groups().Count(), 3);
    EXPECT_EQ(match.Groups().Items(1).Value(), "abc");
    EXPECT_EQ(match.Groups().ItemsByName("word").Value(), "abc");
    EXPECT_FALSE(match.Groups().ItemsByName("nothing").Success());
    EXPECT_FALSE(match.Groups().Items(2).Success());  // took no part
    EXPECT_EQ(match.Groups().Items(2).Length(), 0);
    EXPECT_EQ(match.Groups().Items(-1).Value(), "12 ");
    EXPECT_EQ(match.Groups().Items(-2).Value(), " x");
    EXPECT_FALSE(match.Groups().Items(3).Success());  // the group count itself
    EXPECT_EQ(match.Groups().Items(3).Value(), "");
    EXPECT_EQ(regex->NameCount(), 1);
    EXPECT_EQ(regex->NameEntries(0), (std::pair<std::string, int>{"word", 1}));
    EXPECT_EQ(regex->CaptureCount(), 2);
    // A start at the subject's end still runs; one beyond it fails without error.
    IRegex empty = NewRegex("x*");
    EXPECT_TRUE(empty->Match("abc", 3).Success());
    EXPECT_EQ(empty->Match("abc", 3).Index(), 3);
    EXPECT_FALSE(empty->Match("abc", 4).Success());
    EXPECT_FALSE(empty->Match("abc", -1).Success());
    EXPECT_FALSE(NewRegex("z")->IsMatch("abc"));
    EXPECT_EQ(NewRegex("z")->Match("abc").Groups().Count(), 0);
}

TEST(Regex, OptionsAndInformation) {
    IRegex caseless = NewRegex("^b.c$", regexOption(roCaseless) | regexOption(roMultiline));
    EXPECT_TRUE(caseless->IsMatch("a\nBxC\n"));
    EXPECT_FALSE(NewRegex("^b.c$")->IsMatch("a\nBxC\n"));
    EXPECT_TRUE(NewRegex("a.b", regexOption(roDotAll))->IsMatch("a\nb"));
    EXPECT_TRUE(NewRegex("a b # spaces are ignored", regexOption(roExtended))->IsMatch("ab"));
    EXPECT_EQ(NewRegex("a+", regexOption(roUngreedy))->Match("aaa").Value(), "a");
    EXPECT_EQ(caseless->InfoOptions() & (regexOption(roCaseless) | regexOption(roMultiline)),
              regexOption(roCaseless) | regexOption(roMultiline));
    EXPECT_EQ(NewRegex("abc")->FirstByte(), 'a');
    EXPECT_EQ(NewRegex("^x", regexOption(roMultiline))->FirstByte(), -1);
    EXPECT_EQ(NewRegex("(a|b)c")->FirstByte(), -2);
    EXPECT_EQ(NewRegex("(a|b)c")->FirstTable().size(), 32u);
    EXPECT_EQ(NewRegex("abc")->LastLiteral(), 'c');
    EXPECT_EQ(NewRegex("a*")->LastLiteral(), -1);
    EXPECT_EQ(NewRegex("(a)\\1")->BackrefMax(), 1);
    EXPECT_GT(NewRegex("abc")->Size(), 0);
    EXPECT_EQ(NewRegex("a")->LocaleName(), "C");
    EXPECT_TRUE(NewRegex("b", 0)->IsMatch("abc", 0, matchOption(rmoNotBOL)));
    EXPECT_FALSE(NewRegex("^a")->IsMatch("abc", 0, matchOption(rmoNotBOL)));
    EXPECT_FALSE(NewRegex("x*")->IsMatch("abc", 0, matchOption(rmoNotEmpty)));
    EXPECT_THROW(TRegex("a", 0, "no_such_locale.UTF-99", 0), EBadRegexLocale);
    // Byte texts: a CP1252 byte matches itself.
    EXPECT_EQ(NewRegex("caf\xe9")->Match("un caf\xe9!").Index(), 3);
}

TEST(Regex, IterationSplitAndReplace) {
    IRegex a = NewRegex("a");
    EXPECT_EQ(a->Replace("banana", "[$&]"), "b[a]n[a]n[a]");
    EXPECT_EQ(a->Replace("xyz", "[$&]"), "xyz");
    // An expression that matches the empty string: one match per offset and one at the end.
    EXPECT_EQ(indexes(NewRegex("x*")->Matches("abc")), (std::vector<int>{0, 1, 2, 3}));
    // Empty matches after the search start come once each.
    EXPECT_EQ(NewRegex("\\b")->Replace("ab cd", "|"), "|ab| |cd|");
    EXPECT_EQ(values(NewRegex("a*")->Matches("baaa")), (std::vector<std::string>{"", "aaa", ""}));
    TRegexStringCollection parts = NewRegex("(\\d+)")->Split("a1b22c");
    EXPECT_EQ(parts.Strings(), (std::vector<std::string>{"a", "1", "b", "22", "c"}));
    EXPECT_EQ(NewRegex(",")->Split("x,,y", true).Strings(),
              (std::vector<std::string>{"x", ",", "", ",", "y"}));
    EXPECT_EQ(NewRegex(",")->Split("").Strings(), std::vector<std::string>{""});
    std::vector<int> seen;
    a->EnumMatches("aXa", [&seen](const TRegexMatch& m) { seen.push_back(m.Index()); });
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    a->EnumMatches("aaa", TRegex::TMatchHandler());
    EXPECT_EQ(a->Replace("aXa", [](const TRegexMatch& m) { return std::to_string(m.Index()); }), "0X2");
    EXPECT_EQ(a->Replace("aXa", TRegex::TReplaceHandler()), "aXa");
}

TEST(Regex, ReplacementVariables) {
    IRegex regex = NewRegex("(?<first>\\w)(\\w)(x)?");
    struct {
        const char* replacement;
        const char* result;
    } cases[] = {
        {"[$1|$2]", "-[a|b]-"}, {"$$", "-$-"},    {"$&$&", "-abab-"},  {"$`", "---"},  {"$''", "---"},
        {"$+", "--"},           {"$_", "--ab--"}, {"${first}", "-a-"}, {"$0", "-ab-"}, {"$'", "-$'-"},
        {"$x", "-$x-"},         {"$3", "--"},     {"a$", "-a$-"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(regex->Replace("-ab-", c.replacement), c.result) << c.replacement;
    }
    try {
        NewRegex("(a)")->Replace("a", "$9");
        FAIL();
    } catch (const ERegexInvalidSubstitutionGroup& e) {
        EXPECT_STREQ(e.what(), "Invalid substitution variable $9");
    }
    EXPECT_THROW(NewRegex("a")->Replace("a", "$99"), ERegexInvalidSubstitutionGroup);
    EXPECT_THROW(NewRegex("a")->Replace("a", "$99999999999999"), ERegexInvalidSubstitutionGroup);
    try {
        regex->Replace("ab", "${nope}");
        FAIL();
    } catch (const ERegexBadGroupName& e) {
        EXPECT_STREQ(e.what(), "Invalid group name 'nope'");
    }
}

TEST(Regex, DfaMatching) {
    TDfaMatchCollection all = NewRegex("<.*>")->DfaMatch("x<a> <b> <c>");
    ASSERT_EQ(all.Count(), 3);
    EXPECT_EQ(all.Items(0).Value, "<a> <b> <c>");  // longest first
    EXPECT_EQ(all.Items(2).Value, "<a>");
    EXPECT_EQ(all.Items(0).Index, 1);
    EXPECT_EQ(NewRegex("<.*>")->DfaMatch("x<a> <b> <c>", 0, matchOption(rmoShortest)).Count(), 1);
    EXPECT_EQ(NewRegex("z")->DfaMatch("xaaa").Count(), 0);
    EXPECT_EQ(NewRegex("a")->DfaMatch("a", 2).Count(), 0);
    EXPECT_THROW(NewRegex("(a)\\1")->DfaMatch("aa"), ERegexException);  // back references are not for the DFA
    EXPECT_EQ(RegexErrorText(-42), "PCRE_ERROR_DFA_UITEM");
    EXPECT_EQ(RegexErrorText(-7), "PCRE_ERROR_BADUTF8");
    EXPECT_EQ(RegexErrorText(-999), "Unknown PCRE error code -999");
}

TEST(Regex, RunawayPatternsGiveNoMatchQuickly) {
    // Without a limit each of these backtracks for minutes before failing.
    std::string subject = std::string(30, 'a') + "!";
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(NewRegex("(a+)+$")->IsMatch(subject));
    EXPECT_FALSE(NewRegex("^(\\w+\\s?)+$")->IsMatch(subject));
    EXPECT_EQ(NewRegex("(a+)+$")->Replace(subject, "x"), subject);
    EXPECT_EQ(NewRegex("^(a|a)*$")->Matches(subject).Count(), 0);
    // Far below the seconds an unlimited match would take; a generous bound
    // for slow machines and sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // A deep but legitimate match still succeeds.
    EXPECT_TRUE(NewRegex("(a|b)*c")->IsMatch(std::string(20000, 'a') + "c"));
}

TEST(PCRESearch, FindAllPerLine) {
    TSynEditPCRESearch search;
    search.SetPattern("cat");
    search.SetOptions(searchOption(ssoMatchCase) | searchOption(ssoWholeWord));
    EXPECT_EQ(search.FindAll("the category"), 1);  // the end of a match is not checked
    EXPECT_EQ(search.GetResult(0), 5);
    EXPECT_EQ(search.GetLength(0), 3);
    EXPECT_EQ(search.FindAll("concat"), 0);
    EXPECT_EQ(search.ResultCount(), 0);
    EXPECT_EQ(search.FindAll("Cat cat"), 1);
    search.SetOptions(searchOption(ssoWholeWord));  // match case off
    EXPECT_EQ(search.FindAll("Cat cat"), 2);
    EXPECT_EQ(search.GetResult(1), 5);
    // An empty-matching expression: one result per column and one at the end.
    search.SetPattern("x*");
    search.SetOptions(searchOption(ssoMatchCase));
    EXPECT_EQ(search.FindAll("abc"), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(search.GetResult(i), i + 1);
        EXPECT_EQ(search.GetLength(i), 0);
    }
    search.SetPattern("([a-z]");
    EXPECT_THROW(search.FindAll("abc"), ERegexException);
    EXPECT_EQ(search.ResultCount(), 0);
}

TEST(PCRESearch, ReplaceExpandsVariables) {
    TSynEditPCRESearch search;
    search.SetPattern("a");
    search.SetOptions(searchOption(ssoMatchCase));
    EXPECT_EQ(search.Replace("banana", "[$&]"), "b[a]n[a]n[a]");
    search.SetPattern("(\\w+)@(\\w+)");
    search.SetOptions(0);
    EXPECT_EQ(search.Replace("Me@Host", "$2 at $1"), "Host at Me");
    search.SetPattern("B");
    EXPECT_EQ(search.Replace("abc", "[$&]"), "a[b]c");  // match case off
    EXPECT_THROW(search.Replace("abc", "$99"), ERegexInvalidSubstitutionGroup);
}

}  // namespace
