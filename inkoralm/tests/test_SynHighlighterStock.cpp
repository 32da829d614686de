// The table-driven stock highlighters: token streams per scanning mode, and
// the rows' consistency with the highlighter table.
#include "dialogs/SynHighlighterStock.h"

#include "HighlighterTokens.h"

#include <gtest/gtest.h>

#include <set>

using namespace inkora;

namespace {

using Token = std::pair<std::string, std::string>;  // attribute name ("-" for none), text
using Tokens = testing_support::NamedTokens;
using testing_support::ShowTokens;

const TStockHighlighter& rowOf(const char* key) {
    for (const TStockHighlighter& row : STOCK_HIGHLIGHTERS)
        if (std::string(row.key) == key) return row;
    throw std::runtime_error(std::string("no row ") + key);
}

Tokens scan(TSynStockSyn& h, std::string_view text, intptr_t range = 0) {
    return testing_support::ScanNames(h, text, range);
}

const std::string C = "Comment", I = "Identifier", K = "Reserved Word", N = "Number", S = "Space", STR = "String",
                  SYM = "Symbol", P = "Preprocessor", V = "Variable", SEC = "Section", T = "Text",
                  AN = "Attribute Name", AV = "Attribute Value", E = "Escape Ampersand", L = "Label";

struct Case {
    const char* key;
    const char* line;
    Tokens tokens;
    intptr_t rangeIn = 0;
    bool rangeOpenAtEnd = false;
};

TEST(StockHighlighters, TokenStreamsPerLanguage) {
    const Case cases[] = {
        {"cpp", "#include <x.h>", {{P, "#include <x.h>"}}},
        {"cpp", "  int x = 0x1F; // note",
         {{S, "  "}, {K, "int"}, {S, " "}, {I, "x"}, {S, " "}, {SYM, "="}, {S, " "}, {N, "0x1F"}, {SYM, ";"},
          {S, " "}, {C, "// note"}}},
        {"cpp", "s = \"a\\\"b\" + 'c' /* open", {{I, "s"}, {S, " "}, {SYM, "="}, {S, " "}, {STR, "\"a\\\"b\""},
                                                {S, " "}, {SYM, "+"}, {S, " "}, {STR, "'c'"}, {S, " "}, {C, "/* open"}},
         0, true},
        {"cpp", "still */ if", {{C, "still */"}, {S, " "}, {K, "if"}}, 1},
        {"cpp", "1.5e-3f x", {{N, "1.5e-3f"}, {S, " "}, {I, "x"}}},
        {"pas", "{ open", {{C, "{ open"}}, 0, true},
        {"pas", "x := 'it''s'#13#$0A + $FF; (* c *)",
         {{I, "x"}, {S, " "}, {SYM, ":"}, {SYM, "="}, {S, " "}, {STR, "'it''s'"}, {STR, "#13"}, {STR, "#$0A"},
          {S, " "}, {SYM, "+"}, {S, " "}, {N, "$FF"}, {SYM, ";"}, {S, " "}, {C, "(* c *)"}}},
        {"pas", "BEGIN for 1..5", {{K, "BEGIN"}, {S, " "}, {K, "for"}, {S, " "}, {N, "1"}, {SYM, "."}, {SYM, "."},
                                   {N, "5"}}},
        {"py", "s = '''doc", {{I, "s"}, {S, " "}, {SYM, "="}, {S, " "}, {STR, "'''doc"}}, 0, true},
        {"py", "more''' if", {{STR, "more'''"}, {S, " "}, {K, "if"}}, 0x200 | '\''},
        {"py", "'one line", {{STR, "'one line"}}},  // an ordinary string ends with its line
        {"sh", "echo \"$HOME", {{K, "echo"}, {S, " "}, {STR, "\"$HOME"}}, 0, true},
        {"sh", "x=$HOME ${A} # c", {{I, "x"}, {SYM, "="}, {V, "$HOME"}, {S, " "}, {V, "${A}"}, {S, " "},
                                    {C, "# c"}}},
        {"sql", "select * from t -- all", {{K, "select"}, {S, " "}, {SYM, "*"}, {S, " "}, {K, "from"}, {S, " "},
                                           {I, "t"}, {S, " "}, {C, "-- all"}}},
        {"vbs", "rem note", {{C, "rem note"}}},
        {"vbs", "x = \"a\"\"b\" ' c", {{I, "x"}, {S, " "}, {SYM, "="}, {S, " "}, {STR, "\"a\"\"b\""}, {S, " "},
                                       {C, "' c"}}},
        {"for", "C comment", {{C, "C comment"}}},
        {"for", "      CALL X ! c", {{S, "      "}, {K, "CALL"}, {S, " "}, {I, "X"}, {S, " "}, {C, "! c"}}},
        {"prg", "* all", {{C, "* all"}}},
        {"prg", "x = 2 * 3 && c", {{I, "x"}, {S, " "}, {SYM, "="}, {S, " "}, {N, "2"}, {S, " "}, {SYM, "*"},
                                   {S, " "}, {N, "3"}, {S, " "}, {C, "&& c"}}},
        {"iss", "[Setup]", {{SEC, "[Setup]"}}},
        {"iss", "; comment", {{C, "; comment"}}},
        {"htm", "<!-- a --><p class=\"x\">Fish &amp; chips</p>",
         {{C, "<!-- a -->"}, {SYM, "<"}, {K, "p"}, {S, " "}, {AN, "class"}, {SYM, "="}, {AV, "\"x\""}, {SYM, ">"},
          {T, "Fish"}, {S, " "}, {E, "&amp;"}, {S, " "}, {T, "chips"}, {SYM, "</"}, {K, "p"}, {SYM, ">"}}},
        {"htm", "<blink> & <!-- open", {{SYM, "<"}, {I, "blink"}, {SYM, ">"}, {S, " "}, {T, "&"}, {S, " "},
                                        {C, "<!-- open"}}, 0, true},
        {"htm", "<a href='x", {{SYM, "<"}, {K, "a"}, {S, " "}, {AN, "href"}, {SYM, "="}, {AV, "'x"}}, 0, true},
        {"xml", "<?xml version=\"1.0\"?><a:b c='d'/>",
         {{P, "<?xml version=\"1.0\"?>"}, {SYM, "<"}, {"Element Name", "a:b"}, {S, " "}, {AN, "c"}, {SYM, "="},
          {AV, "'d'"}, {SYM, "/>"}}},
        {"xml", "<![CDATA[x<y]]>", {{STR, "<![CDATA[x<y]]>"}}},
        {"asp", "<% Dim x ' c %>", {{"Identifier", "<%"}, {S, " "}, {K, "Dim"}, {S, " "}, {I, "x"}, {S, " "},
                                     {C, "' c "}, {"Identifier", "%>"}}},
        {"ini", "; c", {{C, "; c"}}},
        {"ini", "[Main] ", {{SEC, "[Main]"}, {S, " "}}},
        {"ini", "Font Name = Courier 10", {{"Key", "Font Name"}, {S, " "}, {SYM, "="}, {S, " "}, {T, "Courier"},
                                           {S, " "}, {N, "10"}}},
        {"ini", "Size=10px", {{"Key", "Size"}, {SYM, "="}, {T, "10px"}}},
        {"ini", "no equals here", {{T, "no equals here"}}},
        {"bat", "@echo off", {{I, "@"}, {"Key", "echo"}, {S, " "}, {"Key", "off"}}},
        {"bat", "@rem note", {{I, "@"}, {C, "rem note"}}},
        {"bat", ":: note", {{C, ":: note"}}},
        {"bat", ":loop", {{L, ":loop"}}},
        {"bat", "set x=%PATH%;%1 %%i", {{"Key", "set"}, {S, " "}, {I, "x"}, {I, "="}, {V, "%PATH%"}, {I, ";"},
                                        {V, "%1"}, {S, " "}, {V, "%%i"}}},
        {"tex", "\\section{Intro} % c", {{"Control Sequence", "\\section"}, {"Brace", "{"}, {T, "Intro"},
                                         {"Brace", "}"}, {S, " "}, {C, "% c"}}},
        {"4th", ": sq ( n -- n ) dup * ; \\ c",
         {{K, ":"}, {S, " "}, {I, "sq"}, {S, " "}, {C, "( n -- n )"}, {S, " "}, {K, "dup"}, {S, " "}, {K, "*"},
          {S, " "}, {K, ";"}, {S, " "}, {C, "\\ c"}}},
        {"4th", ".\" hi\" -12", {{STR, ".\" hi\""}, {S, " "}, {N, "-12"}}},
        {"txt", "Just 2 words.", {{I, "Just"}, {S, " "}, {N, "2"}, {S, " "}, {I, "words"}, {SYM, "."}}},
        {"pl", "my @list = (1); $x =~ s/a/b/; # c",
         {{K, "my"}, {S, " "}, {V, "@list"}, {S, " "}, {SYM, "="}, {S, " "}, {SYM, "("}, {N, "1"}, {SYM, ")"},
          {SYM, ";"}, {S, " "}, {V, "$x"}, {S, " "}, {SYM, "="}, {SYM, "~"}, {S, " "}, {K, "s"}, {SYM, "/"},
          {I, "a"}, {SYM, "/"}, {I, "b"}, {SYM, "/"}, {SYM, ";"}, {S, " "}, {C, "# c"}}},
    };
    for (const Case& c : cases) {
        TSynStockSyn h(rowOf(c.key));
        Tokens got = scan(h, c.line, c.rangeIn);
        EXPECT_EQ(got, c.tokens) << c.key << ": " << c.line << "\n got: " << ShowTokens(got);
        EXPECT_EQ(h.GetRange() != 0, c.rangeOpenAtEnd) << c.key << ": " << c.line;
    }
}

TEST(StockHighlighters, RowsAgreeWithTheTable) {
    std::set<std::string> names, keys;
    for (const TStockHighlighter& row : STOCK_HIGHLIGHTERS) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        if (row.language == nullptr) continue;
        TSynStockSyn h(row);
        EXPECT_TRUE(names.insert(h.GetLanguageName()).second) << h.GetLanguageName();
        EXPECT_EQ(h.KindOfRole(srKey), row.keywordKind) << row.key;
        EXPECT_EQ(h.KindOfRole(srSymbol), row.symbolKind) << row.key;
        // Token kinds are distinct per class.
        std::set<int> kinds;
        for (int role = 0; role < srRoleCount; ++role)
            if (h.KindOfRole(TStockRole(role)) >= 0) {
                EXPECT_TRUE(kinds.insert(h.KindOfRole(TStockRole(role))).second) << row.key << " role " << role;
            }
        // The filter has a text and masks, and the masks name the key.
        std::string filter = h.GetDefaultFilter();
        ASSERT_NE(filter.find('|'), std::string::npos) << row.key;
        EXPECT_NE(filter.find(std::string("*.") + row.key), std::string::npos) << row.key;
        // The sample scans, shows the keyword kind when there is one, and every
        // token of it is painted.
        std::string sample = h.GetSampleSource();
        ASSERT_FALSE(sample.empty()) << row.key;
        bool keyword = false;
        h.ResetRange();
        h.SetLine(sample, 0);
        while (!h.GetEol()) {
            keyword |= h.GetTokenKind() == row.keywordKind;
            EXPECT_GE(h.GetTokenKind(), 0) << row.key << " " << h.GetToken();
            h.Next();
        }
        if (std::string(row.key) != "txt") {  // plain text has no keywords
            EXPECT_EQ(keyword, row.keywordKind >= 0) << row.key;
        }
        EXPECT_NE(h.GetDefaultAttribute(0), nullptr) << row.key;
    }
    EXPECT_EQ(STOCK_HIGHLIGHTERS[LUMORA_HIGHLIGHTER_INDEX].language, nullptr);
}

TEST(StockHighlighters, GarbageRangesAndLongLinesAreSafe) {
    for (const TStockHighlighter& row : STOCK_HIGHLIGHTERS) {
        if (row.language == nullptr) continue;
        TSynStockSyn h(row);
        for (intptr_t range : {intptr_t(1), intptr_t(2), intptr_t(3), intptr_t(0x1005), intptr_t(0x1122),
                               intptr_t(-7), intptr_t(0x2FF)}) {
            h.SetRange(range);
            h.SetLine(std::string_view("a\0\"'<%{(*/#$@&\\", 15), 0);
            int guard = 0;
            while (!h.GetEol() && ++guard < 100) h.Next();
            EXPECT_LT(guard, 100) << row.key;
        }
        std::string line(50000, '&');
        line += std::string(50000, '<');
        h.ResetRange();
        h.SetLine(line, 0);
        int tokens = 0;
        while (!h.GetEol()) {
            ++tokens;
            h.Next();
        }
        EXPECT_GT(tokens, 0) << row.key;
    }
}

}  // namespace
