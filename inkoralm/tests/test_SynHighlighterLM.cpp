// The Lumora tokenizer: token streams of lines and documents, keywords and
// user words, the token history, and the attributes the editor paints.
#include "lumora/SynHighlighterLM.h"

#include "HighlighterTokens.h"

#include "kw/kwCp1252.h"
#include "kw/kwStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace inkora;

namespace {

using Token = std::pair<int, std::string>;
using Tokens = testing_support::KindTokens;
using testing_support::ShowTokens;

Tokens scan(TSynLumoraSyn& lm, std::string_view text, intptr_t range = 0) {
    return testing_support::ScanKinds(lm, text, range);
}

Tokens scan(std::string_view text, intptr_t range = 0) {
    TSynLumoraSyn lm;
    return scan(lm, text, range);
}

constexpr int LC = tkLineComment, REM = tkRemComment, FID = tkFileID, FLT = tkFloat, ID = tkIdentifier,
              KEY = tkKey, LBL = tkLabel, CONT = tkLineContinuation, LN = tkLineNumber, NUM = tkNumber,
              SP = tkSpace, EOL = tkEOL, STR = tkString, SID = tkStringIdentifier, SYM = tkSymbol,
              FDEF = tkFuncDef, LFDEF = tkLibFuncDef, FRM = tkForms, UNK = tkUnknown;

struct LineCase {
    const char* line;
    Tokens tokens;
    int rangeAtEnd = 0;
};

// Line in, (kind, text) list out: the token stream of single lines as the
// editing control scans them.
TEST(LumoraTokenizer, TokenStreamsOfLines) {
    const LineCase cases[] = {
        {"00100 START: PRINT", {{LN, "00100"}, {SP, " "}, {LBL, "START:"}, {SP, " "}, {KEY, "PRINT"}}},
        {"00100 F1: FORM C 10",
         {{LN, "00100"}, {SP, " "}, {FRM, "F1:"}, {SP, " "}, {KEY, "FORM"}, {SP, " "}, {ID, "C"}, {SP, " "},
          {NUM, "10"}}},
        {"00100 PRINT: x", {{LN, "00100"}, {SP, " "}, {LBL, "PRINT:"}, {SP, " "}, {ID, "x"}}},
        {"123456 LET", {{UNK, "123456"}, {SP, " "}, {KEY, "LET"}}},
        {"00100", {{UNK, "00100"}}},
        {"00100+1", {{NUM, "00100"}, {SYM, "+"}, {NUM, "1"}}},
        {"00100x=1", {{UNK, "00100x=1"}}},
        {"10\tLET X", {{LN, "10"}, {SP, "\t"}, {KEY, "LET"}, {SP, " "}, {ID, "X"}}},
        {"X=1.5E-3", {{ID, "X"}, {SYM, "="}, {FLT, "1.5E-3"}}},
        {"X=1..5", {{ID, "X"}, {SYM, "="}, {NUM, "1"}, {UNK, "."}, {UNK, "."}, {NUM, "5"}}},
        {"X=2-1", {{ID, "X"}, {SYM, "="}, {NUM, "2"}, {SYM, "-"}, {NUM, "1"}}},
        {"! note !: more", {{LC, "! note "}, {CONT, "!:"}, {SP, " "}, {ID, "more"}}},
        {"!:", {{CONT, "!:"}}},
        {"10 REM", {{LN, "10"}, {SP, " "}, {KEY, "REM"}}},
        {"10 REM hello !: world", {{LN, "10"}, {SP, " "}, {REM, "REM hello !: world"}}},
        {"10 rem\tx", {{LN, "10"}, {SP, " "}, {REM, "rem\tx"}}},
        {"10 REMARK", {{LN, "10"}, {SP, " "}, {ID, "REMARK"}}},
        {"10 PRINT \"abc", {{LN, "10"}, {SP, " "}, {KEY, "PRINT"}, {SP, " "}, {STR, "\"abc"}}, rsDoubleQuoteString},
        {"A$='it''s'", {{SID, "A$"}, {SYM, "="}, {STR, "'it'"}, {STR, "'s'"}}},
        {"A$=\"x'y\"", {{SID, "A$"}, {SYM, "="}, {STR, "\"x'y\""}}},
        {"A$='", {{SID, "A$"}, {SYM, "="}, {STR, "'"}}, rsSingleQuoteString},
        {"DEF FNX$(A)", {{KEY, "DEF"}, {SP, " "}, {FDEF, "FNX$"}, {SYM, "("}, {ID, "A"}, {SYM, ")"}}},
        {"LIBRARY FNA", {{KEY, "LIBRARY"}, {SP, " "}, {LFDEF, "FNA"}}},
        {"DEF LIBRARY FNX", {{KEY, "DEF"}, {SP, " "}, {KEY, "LIBRARY"}, {SP, " "}, {LFDEF, "FNX"}}},
        {"DATE1 DATE$ date$ XYZ$",
         {{ID, "DATE1"}, {SP, " "}, {KEY, "DATE$"}, {SP, " "}, {KEY, "date$"}, {SP, " "}, {SID, "XYZ$"}}},
        {"_x1 LM_FILENAME$", {{ID, "_x1"}, {SP, " "}, {KEY, "LM_FILENAME$"}}},
        {"#1,#FILE_A$", {{FID, "#1"}, {SYM, ","}, {FID, "#FILE_A"}, {UNK, "$"}}},
        {"A<>B<=C<<D<E", {{ID, "A"}, {SYM, "<>"}, {ID, "B"}, {SYM, "<="}, {ID, "C"}, {SYM, "<<"}, {ID, "D"},
                          {SYM, "<"}, {ID, "E"}}},
        {">= >>= >> > ** *= * :=", {{SYM, ">="}, {SP, " "}, {SYM, ">>="}, {SP, " "}, {SYM, ">>"}, {SP, " "},
                                    {SYM, ">"}, {SP, " "}, {SYM, "**"}, {SP, " "}, {SYM, "*="}, {SP, " "},
                                    {SYM, "*"}, {SP, " "}, {SYM, ":="}}},
        {"+=-=/=", {{SYM, "+="}, {SYM, "-="}, {SYM, "/="}}},
        {"&%(),;\\^", {{SYM, "&"}, {SYM, "%"}, {SYM, "("}, {SYM, ")"}, {SYM, ","}, {SYM, ";"}, {SYM, "\\"},
                       {SYM, "^"}}},
        {"~=~", {{SYM, "~="}, {UNK, "~"}}},
        {"$.?@[]{}|`", {{UNK, "$"}, {UNK, "."}, {UNK, "?"}, {UNK, "@"}, {UNK, "["}, {UNK, "]"}, {UNK, "{"},
                        {UNK, "}"}, {UNK, "|"}, {UNK, "`"}}},
        {"X=\xe9\x80", {{ID, "X"}, {SYM, "="}, {UNK, "\xe9"}, {UNK, "\x80"}}},
        {"", {}},
    };
    for (const LineCase& c : cases) {
        TSynLumoraSyn lm;
        Tokens got = scan(lm, c.line);
        EXPECT_EQ(got, c.tokens) << "line: " << c.line << "\n got: " << ShowTokens(got);
        EXPECT_EQ(lm.GetRange(), c.rangeAtEnd) << c.line;
    }
}

TEST(LumoraTokenizer, NulBytesAndLongLinesAreOrdinaryText) {
    // A NUL byte inside the text does not end it: the rest is still scanned.
    EXPECT_EQ(scan(std::string_view("A\0B", 3)), (Tokens{{ID, "A"}, {UNK, std::string("\0", 1)}, {ID, "B"}}));
    EXPECT_EQ(scan(std::string_view("'a\0b' X", 7)),
              (Tokens{{STR, std::string("'a\0b'", 5)}, {SP, " "}, {ID, "X"}}));
    // A 1 MB line of one string, and one of alternating tokens, in linear time.
    std::string big = "10 A$=\"" + std::string(1 << 20, 'x');
    Tokens tokens = scan(big);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[4].second.size(), (1u << 20) + 1);
    std::string mixed;
    for (int i = 0; i < 100000; ++i) mixed += "A1+";
    EXPECT_EQ(scan(mixed).size(), 200000u);
}

TEST(LumoraTokenizer, OpenStringsCarryIntoTheNextLine) {
    TSynLumoraSyn lm;
    scan(lm, "10 PRINT \"abc");
    intptr_t range = lm.GetRange();
    EXPECT_EQ(range, rsDoubleQuoteString);
    // The next line is string up to and including its first double quote.
    EXPECT_EQ(scan(lm, "x 'y\" PRINT", range), (Tokens{{STR, "x 'y\""}, {SP, " "}, {KEY, "PRINT"}}));
    EXPECT_EQ(lm.GetRange(), rsNone);
    EXPECT_EQ(scan(lm, "still open", rsSingleQuoteString), (Tokens{{STR, "still open"}}));
    EXPECT_EQ(lm.GetRange(), rsSingleQuoteString);
    EXPECT_EQ(scan(lm, "", rsSingleQuoteString), Tokens{});
    EXPECT_EQ(lm.GetRange(), rsSingleQuoteString);
    // A string opened after a label is still carried (the look-ahead that
    // tells a FORM label leaves the range as it was).
    EXPECT_EQ(scan(lm, "10 L1: \"abc"), (Tokens{{LN, "10"}, {SP, " "}, {LBL, "L1:"}, {SP, " "}, {STR, "\"abc"}}));
    EXPECT_EQ(lm.GetRange(), rsDoubleQuoteString);
    // A REM followed directly by a quote is a keyword, and the string is whole.
    EXPECT_EQ(scan(lm, "REM\"ab"), (Tokens{{KEY, "REM"}, {STR, "\"ab"}}));
    EXPECT_EQ(lm.GetRange(), rsDoubleQuoteString);
}

TEST(LumoraTokenizer, TokenStreamsOfDocuments) {
    struct DocCase {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"00100 X=1\r\n00200 Y=2",
         {{LN, "00100"}, {SP, " "}, {ID, "X"}, {SYM, "="}, {NUM, "1"}, {EOL, "\r\n"}, {LN, "00200"}, {SP, " "},
          {ID, "Y"}, {SYM, "="}, {NUM, "2"}}},
        // A line number followed by a line break is one inside a document.
        {"00100\r\n00110 A\n", {{LN, "00100"}, {EOL, "\r\n"}, {LN, "00110"}, {SP, " "}, {ID, "A"}, {EOL, "\n"}}},
        // A digit run after a lone carriage return is no line number.
        {"10 A\r20 B", {{LN, "10"}, {SP, " "}, {ID, "A"}, {EOL, "\r"}, {NUM, "20"}, {SP, " "}, {ID, "B"}}},
        {"10 A$=\"x\r\ny\" Z",
         {{LN, "10"}, {SP, " "}, {SID, "A$"}, {SYM, "="}, {STR, "\"x"}, {EOL, "\r\n"}, {STR, "y\""}, {SP, " "},
          {ID, "Z"}}},
        // A quote directly before a line break takes the line break with it.
        {"A$=\"\r\nB\" C", {{SID, "A$"}, {SYM, "="}, {STR, "\"\r\n"}, {STR, "B\""}, {SP, " "}, {ID, "C"}}},
        {"10 ! c\r\n20 REM r\r\n30 X",
         {{LN, "10"}, {SP, " "}, {LC, "! c"}, {EOL, "\r\n"}, {LN, "20"}, {SP, " "}, {REM, "REM r"}, {EOL, "\r\n"},
          {LN, "30"}, {SP, " "}, {ID, "X"}}},
        {"10 LIB: FORM\r\n", {{LN, "10"}, {SP, " "}, {FRM, "LIB:"}, {SP, " "}, {KEY, "FORM"}, {EOL, "\r\n"}}},
    };
    for (const DocCase& c : cases) {
        Tokens got = scan(c.text);
        EXPECT_EQ(got, c.tokens) << "text: " << c.text << "\n got: " << ShowTokens(got);
    }
}

TEST(LumoraTokenizer, TheBuiltInKeywordTable) {
    kw::TStringList words;
    words.SetCommaText(TSynLumoraSyn::BUILTIN_KEYWORDS);
    EXPECT_EQ(words.Count(), 204);
    std::map<int, int> buckets;
    int highest = 0;
    std::string highestWord;
    for (const std::string& word : words.Items()) {
        int hash = TSynLumoraSyn::StringHash(word);
        ++buckets[hash];
        if (hash > highest) {
            highest = hash;
            highestWord = word;
        }
    }
    EXPECT_EQ(buckets.size(), 84u);
    int largest = 0;
    for (auto& [hash, count] : buckets) largest = std::max(largest, count);
    EXPECT_EQ(largest, 7);
    EXPECT_EQ(highest, 136);
    EXPECT_EQ(highestWord, "SCR_FREEZE");
    EXPECT_EQ(TSynLumoraSyn::StringHash("DATE"), 30);
    EXPECT_EQ(TSynLumoraSyn::StringHash("date$"), 30);
    EXPECT_EQ(TSynLumoraSyn::StringHash("A_B c"), 1 + 31 + 2);
    // Every word scans as a keyword, in any case.
    TSynLumoraSyn lm;
    for (const std::string& word : words.Items()) {
        if (word == "REM") continue;
        EXPECT_EQ(scan(lm, word), (Tokens{{KEY, word}})) << word;
        std::string lower = kw::lowerCase(word);
        EXPECT_EQ(scan(lm, lower), (Tokens{{KEY, lower}})) << word;
    }
}

TEST(LumoraTokenizer, IsKeywordLooksInTheKeywordListText) {
    TSynLumoraSyn lm;
    EXPECT_TRUE(lm.IsKeyword("print"));
    EXPECT_TRUE(lm.IsKeyword("Date$"));
    EXPECT_FALSE(lm.IsKeyword("DATE1"));
    EXPECT_EQ(lm.GetKeywordList().substr(0, 14), "ABS,AIDX,AND,A");
}

TEST(LumoraTokenizer, UserWordsAddAndRemoveKeywords) {
    TSynLumoraSyn editor, lint;
    std::string longName = "USER_DEFINED_KEYWORD_THAT_IS_LONG";
    ASSERT_GT(TSynLumoraSyn::StringHash(longName), 136);
    editor.AddUserWords({"PRINT", "FOO", longName});
    EXPECT_EQ(scan(editor, "PRINT foo Print2"), (Tokens{{ID, "PRINT"}, {SP, " "}, {KEY, "foo"}, {SP, " "}, {ID, "Print2"}}));
    EXPECT_EQ(scan(editor, kw::lowerCase(longName)), (Tokens{{KEY, kw::lowerCase(longName)}}));
    // A word with the same hash as a user word is untouched: OOF sums like FOO.
    EXPECT_EQ(scan(editor, "OOF"), (Tokens{{ID, "OOF"}}));
    EXPECT_TRUE(editor.IsKeyword("FOO"));
    // The lint scanner's own instance never gets the user words.
    EXPECT_EQ(scan(lint, "PRINT foo"), (Tokens{{KEY, "PRINT"}, {SP, " "}, {ID, "foo"}}));
    // A string identifier listed by the user becomes a keyword.
    editor.AddUserWords({"NAME$"});
    EXPECT_EQ(scan(editor, "name$ FOO"), (Tokens{{KEY, "name$"}, {SP, " "}, {KEY, "FOO"}}));
}

TEST(LumoraTokenizer, TheHistoryKeepsTheNewestTokens) {
    TSynLumoraSyn lm;
    EXPECT_EQ(lm.GetHistorySize(), 10);
    lm.SetHistorySize(30);
    scan(lm, "10 LET X=1");
    // The tokens LET .. 1 and the end token are in the history, newest first.
    EXPECT_EQ(lm.GetHistoryToken(0).Kind, tkNull);
    EXPECT_EQ(lm.GetHistoryToken(1).Text, "1");
    EXPECT_EQ(lm.GetHistoryToken(2).Text, "=");
    EXPECT_EQ(lm.GetHistoryToken(7).Kind, tkLineNumber);
    EXPECT_EQ(lm.GetHistoryToken(8).Kind, tkNull);
    EXPECT_EQ(lm.GetHistoryToken(30).Kind, tkNull);
    EXPECT_EQ(lm.GetHistoryToken(30).Text, "");
    // Shrinking keeps the newest entries.
    lm.SetHistorySize(3);
    EXPECT_EQ(lm.GetHistoryToken(1).Text, "1");
    EXPECT_EQ(lm.GetHistoryToken(2).Text, "=");
    EXPECT_EQ(lm.GetHistoryToken(3).Kind, tkNull);
    // Long tokens are kept to their first 50 characters.
    scan(lm, "X$=\"" + std::string(80, 'a') + "\"");
    EXPECT_EQ(lm.GetHistoryToken(1).Text, "\"" + std::string(49, 'a'));
    lm.ClearTokenHistory();
    EXPECT_EQ(lm.GetHistoryToken(0).Text, "");
    // Size 0: nothing is kept, looking ahead still works.
    lm.SetHistorySize(0);
    lm.SetLine("A B C", 0);
    EXPECT_EQ(lm.GetHistoryToken(0).Kind, tkNull);
    TTokenHistoryEntry ahead = lm.GetHistoryToken(-2);
    EXPECT_EQ(ahead.Kind, tkIdentifier);
    EXPECT_EQ(ahead.Text, "B");
    EXPECT_EQ(lm.GetToken(), "A");  // the scanner came back
}

TEST(LumoraTokenizer, PeekAndScannerStateLeaveThePositionAlone) {
    TSynLumoraSyn lm;
    lm.SetLine("A 'x' B", 0);
    EXPECT_EQ(lm.PeekTokenKind(), tkSpace);
    EXPECT_EQ(lm.GetToken(), "A");
    lm.Next();
    lm.SaveScannerState();
    lm.Next();
    EXPECT_EQ(lm.GetTokenKind(), tkString);
    lm.RestoreScannerState();
    EXPECT_EQ(lm.GetTokenKind(), tkSpace);
    EXPECT_EQ(lm.GetTokenPos(), 1);
    lm.Next();
    EXPECT_EQ(lm.GetToken(), "'x'");
}

TEST(LumoraTokenizer, AttributesOfTheTokenKinds) {
    TSynLumoraSyn lm;
    EXPECT_EQ(lm.GetAttribCount(), 16);  // fifteen and SameIdentifier
    EXPECT_EQ(lm.CommentAttri->Foreground(), kw::RGB(0, 0, 128));
    EXPECT_EQ(lm.CommentAttri->Style(), fsItalic);
    EXPECT_EQ(lm.KeyAttri->Name(), "Reserved Word");
    EXPECT_EQ(lm.KeyAttri->Style(), fsBold);
    EXPECT_EQ(lm.FormsAttri->Name(), "FormStatement");
    const std::map<std::string, TSynHighlighterAttributes*> expected = {
        {"! c", lm.CommentAttri},   {"#1", lm.FileIDAttri},   {"1E5", lm.FloatAttri},
        {"X", lm.IdentifierAttri},  {"LET", lm.KeyAttri},     {"!:", lm.LineContinuationAttri},
        {"7", lm.NumberAttri},      {"\"s\"", lm.StringAttri}, {"X$", lm.StringIdentifierAttri},
        {"=", lm.SymbolAttri},      {"?", lm.IdentifierAttri}, {" ", lm.SpaceAttri},
    };
    for (auto& [text, attribute] : expected) {
        lm.SetLine(text == "7" ? " 7" : text, 0);
        if (text == "7") lm.Next();
        EXPECT_EQ(lm.GetTokenAttribute(), attribute) << text;
    }
    lm.SetLine("", 0);
    EXPECT_EQ(lm.GetTokenAttribute(), nullptr);
    EXPECT_EQ(lm.GetDefaultAttribute(5), lm.SymbolAttri);
    EXPECT_EQ(lm.GetDefaultAttribute(6), nullptr);
    // Same-identifier painting applies to identifiers and string identifiers only.
    lm.SetSameIdentifierWord("abc$");
    lm.SetHighlightSameIdentifier(true);
    lm.SetLine("ABC$", 0);
    EXPECT_EQ(lm.GetTokenAttribute(), lm.SameIdentAttribute());
    lm.SetSameIdentifierWord("let");
    lm.SetLine("LET", 0);
    EXPECT_EQ(lm.GetTokenAttribute(), lm.KeyAttri);
}

TEST(LumoraTokenizer, TheSampleSourceScansCleanly) {
    TSynLumoraSyn lm;
    EXPECT_EQ(lm.GetLanguageName(), "Lumora!");
    EXPECT_FALSE(lm.IsFilterStored());
    std::string sample = lm.GetSampleSource();
    EXPECT_EQ(std::count(sample.begin(), sample.end(), '\n'), 8);
    std::set<int> kinds;
    for (const Token& t : scan(lm, sample)) kinds.insert(t.first);
    EXPECT_EQ(kinds.count(UNK), 0u);
    for (int kind : {LN, LBL, LC, CONT, KEY, STR, FID, SID, SYM, EOL}) EXPECT_EQ(kinds.count(kind), 1u) << kind;
}

}  // namespace
