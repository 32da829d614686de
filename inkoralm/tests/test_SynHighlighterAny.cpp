// User-defined highlighters: the language file, its look-ups and the scanner.
#include "dialogs/SynHighlighterAny.h"

#include "HighlighterTokens.h"
#include "TestFolders.h"
#include "kw/kwExceptions.h"

#include <gtest/gtest.h>


using namespace inkora;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

using Tokens = testing_support::KindTokens;
using testing_support::ShowTokens;

Tokens scan(TSynAnySyn& any, std::string_view text, intptr_t range = arNormal) {
    return testing_support::ScanKinds(any, text, range);
}

constexpr const char* HEADER =
    "[Language Info]\n"
    "Name=Widget Script\n"
    "Filter=Widget Files (*.wsc)|*.wsc\n"
    "Extension=wsc\n";

// A highlighter loaded from a language file made of the header and the given sections.
struct Loaded {
    TempFolder folder;
    TSynAnySyn any;
    explicit Loaded(const std::string& sections) {
        std::string file = folder / "widget.lng";
        WriteFile(file, std::string(HEADER) + sections);
        any.LoadLanguageFile(file);
    }
};

TEST(IniList, KeyLinesFollowTheHeaderDirectly) {
    TIniList ini;
    ini.Lines = {"[Main]", "Name=One=Two", "Flag=TRUE", "Count=$1F", "bad", "Later=x", "[Words]", "FOR=1",
                 "  FOR", "", "NEXT", "[Tail]", "A=1[x]"};
    EXPECT_EQ(ini.ReadRawValue("main", "NAME"), "One=Two");
    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_EQ(ini.ReadInteger("Main", "Count", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Name", 7), 7);
    EXPECT_EQ(ini.FindKeyIndex("Main", "Later"), -1);  // behind a line without "="
    EXPECT_EQ(ini.ReadString("Main", "Later", "dflt"), "dflt");
    EXPECT_EQ(ini.FindKeyIndex("Missing", "A"), -1);
    std::vector<std::string> keys;
    ini.ReadSectionKeys("Words", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"FOR", "  FOR"}));
    ini.ReadSectionKeys("Tail", keys);
    EXPECT_EQ(keys, std::vector<std::string>{});  // a line with "[" ends the list
}

TEST(LanguageFile, LoadsEverySection) {
    Loaded l(
        "[Example Code]\nLine Count=2\n1=begin\n2=end\n"
        "[CommentStyle]\nc=true\npas=TRUE\nrem=false\n"
        "[Switches]\nactivedot=true\n"
        "[String Delimiter]\nDouble Quotes=true\n"
        "[keyword]\nForeground=clNavy\nstyle=italic underline\n"
        "[constant]\nBackground=$00FF00\n"
        "[Keywords]\nbegin\nEnd\nbegin\n\nafter\n"
        "[Constants]\nnil\n"
        "[Objects]\nself\n");
    TSynAnySyn& any = l.any;
    EXPECT_EQ(any.DefaultLanguageName, "Widget Script");
    EXPECT_EQ(any.GetDefaultFilter(), "Widget Files (*.wsc)|*.wsc");
    EXPECT_EQ(any.GetDefaultExtension(), "wsc");
    EXPECT_EQ(any.GetLanguageName(), "Custom Highlighter");
    EXPECT_EQ(any.GetSampleSource(), "begin\r\nend\r\n");
    EXPECT_EQ(any.Comments(), commentStyle(csCStyle) | commentStyle(csPasStyle));
    EXPECT_TRUE(any.ActiveDot);
    EXPECT_FALSE(any.Markup());
    EXPECT_EQ(any.StringDelim(), stringDelim(sdDoubleQuote));
    EXPECT_EQ(any.KeyAttri->Foreground(), kw::clNavy);
    EXPECT_EQ(any.KeyAttri->Style(), fsItalic | fsUnderline);
    EXPECT_EQ(any.ConstantAttri->Background(), kw::TColor(0x00FF00));
    EXPECT_EQ(any.ConstantAttri->Foreground(), kw::clFuchsia);  // kept
    EXPECT_EQ(any.ConstantAttri->Style(), fsBold);
    EXPECT_EQ(any.KeyWords(), (std::vector<std::string>{"BEGIN", "END"}));  // stops at the blank line
    EXPECT_EQ(any.Constants(), std::vector<std::string>{"NIL"});
    EXPECT_TRUE(any.IsKeyword("end"));
    EXPECT_EQ(scan(any, "Begin x := nil; self.Run { c } /* d */ \"s\""),
              (Tokens{{atKey, "Begin"}, {atSpace, " "}, {atIdentifier, "x"}, {atSpace, " "}, {atUnknown, ":"},
                      {atUnknown, "="}, {atSpace, " "}, {atConstant, "nil"}, {atSymbol, ";"}, {atSpace, " "},
                      {atObject, "self"}, {atDot, ".Run"}, {atSpace, " "}, {atComment, "{ c }"}, {atSpace, " "},
                      {atComment, "/* d */"}, {atSpace, " "}, {atString, "\"s\""}}));
}

TEST(LanguageFile, MissingNameFilterOrExtensionAbortsWithItsText) {
    TempFolder folder;
    std::string file = folder / "bad.lng";
    struct {
        const char* info;
        const char* message;
    } cases[] = {
        {"[Language Info]\nName=  \nFilter=F|*.f\nExtension=f\n", "No language name provided"},
        {"[Language Info]\nName=N\nExtension=f\n", "No language filter provided"},
        {"[Language Info]\nName=N\nFilter=F|*.f\n", "No language default extension provided"},
        {"", "No language name provided"},
    };
    for (auto& c : cases) {
        WriteFile(file, c.info);
        TSynAnySyn any;
        try {
            any.LoadLanguageFile(file);
            ADD_FAILURE() << c.message;
        } catch (const kw::EAbort& abort) {
            EXPECT_STREQ(abort.what(), c.message);
        }
    }
    // The values read before the failure stay.
    WriteFile(file, "[Language Info]\nName=N\nFilter=F|*.f\n");
    TSynAnySyn any;
    EXPECT_THROW(any.LoadLanguageFile(file), kw::EAbort);
    EXPECT_EQ(any.DefaultLanguageName, "N");
    EXPECT_EQ(any.GetDefaultFilter(), "F|*.f");
    // A missing file changes nothing and reports nothing.
    TSynAnySyn untouched;
    untouched.LoadLanguageFile(folder / "none.lng");
    EXPECT_EQ(untouched.DefaultLanguageName, "Custom Highlighter");
    // A colour text that is no colour ends the load.
    WriteFile(file, std::string(HEADER) + "[comment]\nForeground=purplish\n");
    EXPECT_THROW(any.LoadLanguageFile(file), kw::EConvertError);
    // A huge line count does not run away.
    WriteFile(file, std::string(HEADER) + "[Example Code]\nLine Count=2000000000\n1=x\n");
    any.LoadLanguageFile(file);
    EXPECT_EQ(any.GetSampleSource().substr(0, 5), "x\r\n\r\n");
}

TEST(UserDefinedScanner, CommentStylesAndSwitches) {
    struct Case {
        const char* sections;
        const char* line;
        Tokens tokens;
    } cases[] = {
        // Two slashes start a comment with no comment style at all.
        {"", "a // b", {{atIdentifier, "a"}, {atSpace, " "}, {atComment, "// b"}}},
        {"", "a-b? 1..5", {{atIdentifier, "a-b?"}, {atSpace, " "}, {atNumber, "1"}, {atSymbol, "."},
                            {atSymbol, "."}, {atNumber, "5"}}},
        {"", "0x1F 1.5E3 $FF", {{atNumber, "0x1F"}, {atSpace, " "}, {atNumber, "1.5E3"}, {atSpace, " "},
                                {atNumber, "$FF"}}},
        {"[CommentStyle]\nrem=true\n", "rem this is it",
         {{atComment, "rem this is it"}}},
        {"[CommentStyle]\nrem=true\n", "REMARK rem", {{atIdentifier, "REMARK"}, {atSpace, " "}, {atKey, "rem"}}},
        {"[CommentStyle]\nasm=true\nlm=true\n", "x ; y", {{atIdentifier, "x"}, {atSpace, " "}, {atComment, "; y"}}},
        {"[CommentStyle]\nlm=true\n", "x ! y", {{atIdentifier, "x"}, {atSpace, " "}, {atComment, "! y"}}},
        {"[CommentStyle]\nperl=true\n", "x # y", {{atIdentifier, "x"}, {atSpace, " "}, {atComment, "# y"}}},
        {"", "#12a", {{atString, "#12"}, {atIdentifier, "a"}}},
        {"[CommentStyle]\nansi=true\n", "(.x.) (*)", {{atSymbol, "(."}, {atIdentifier, "x"}, {atSymbol, "."},
                                                     {atUnknown, ")"}, {atSpace, " "}, {atComment, "(*)"}}},
        {"[CommentStyle]\nc=true\n", "/*/ x", {{atComment, "/*/"}, {atSpace, " "}, {atIdentifier, "x"}}},
        {"[Switches]\ndollarvariables=true\n", "$ab_1+", {{atVariable, "$ab_1"}, {atUnknown, "+"}}},
        {"[Switches]\nvariabledollars=true\n", "$ab", {{atIdentifier, "$"}, {atIdentifier, "ab"}}},
        {"[Switches]\nentity=true\n", "&amp; & b;",
         {{atEntity, "&amp;"}, {atSpace, " "}, {atSymbol, "&"}, {atSpace, " "}, {atIdentifier, "b"}, {atSymbol, ";"}}},
        {"[Switches]\nmarkup=true\n[Keywords]\nhref\n", "href <a href/>",
         {{atIdentifier, "href"}, {atSpace, " "}, {atKey, "<"}, {atIdentifier, "a"}, {atSpace, " "}, {atKey, "href"},
          {atKey, "/"}, {atKey, ">"}}},
        {"[String Delimiter]\nSingle Quotes=true\n", "'''x''' 'y", {{atString, "'''x'"}, {atString, "''"},
                                                                    {atSpace, " "}, {atString, "'y"}}},
    };
    for (const Case& c : cases) {
        Loaded l(c.sections);
        Tokens got = scan(l.any, c.line);
        EXPECT_EQ(got, c.tokens) << c.sections << "| " << c.line << "\n got: " << ShowTokens(got);
    }
}

TEST(UserDefinedScanner, VbCommentsTakeOverTheQuotes) {
    // With vb comments the quote opens a comment and the quotes become double
    // quotes, but only after the double-quote rule of that build was chosen.
    Loaded l("[CommentStyle]\nvb=true\n");
    EXPECT_EQ(l.any.StringDelim(), stringDelim(sdDoubleQuote));
    EXPECT_EQ(scan(l.any, "x 'c"), (Tokens{{atIdentifier, "x"}, {atSpace, " "}, {atComment, "'c"}}));
    EXPECT_EQ(scan(l.any, "\"s\""), (Tokens{{atUnknown, "\""}, {atIdentifier, "s"}, {atUnknown, "\""}}));
    // Asking for single quotes builds twice: the second build sees the double quotes.
    Loaded single("[CommentStyle]\nvb=true\n[String Delimiter]\nSingle Quotes=true\n");
    EXPECT_EQ(scan(single.any, "'c"), (Tokens{{atComment, "'c"}}));
    EXPECT_EQ(scan(single.any, "\"s\""), (Tokens{{atString, "\"s\""}}));
}

TEST(UserDefinedScanner, BlockCommentsCarryOverLines) {
    Loaded l("[CommentStyle]\nansi=true\nc=true\n");
    TSynAnySyn& any = l.any;
    EXPECT_EQ(scan(any, "x (* open"), (Tokens{{atIdentifier, "x"}, {atSpace, " "}, {atComment, "(* open"}}));
    EXPECT_EQ(any.GetRange(), arAnsiComment);
    EXPECT_EQ(scan(any, "still", arAnsiComment), (Tokens{{atComment, "still"}}));
    EXPECT_EQ(any.GetRange(), arAnsiComment);
    EXPECT_EQ(scan(any, "done *) y", arAnsiComment), (Tokens{{atComment, "done *)"}, {atSpace, " "}, {atIdentifier, "y"}}));
    EXPECT_EQ(any.GetRange(), arNormal);
    EXPECT_EQ(scan(any, "/*", arNormal), (Tokens{{atComment, "/*"}}));
    EXPECT_EQ(any.GetRange(), arCComment);
}

TEST(UserDefinedScanner, LongLinesStayLinear) {
    Loaded l("[Switches]\nentity=true\n");
    std::string line(1 << 20, '&');
    Tokens tokens = scan(l.any, line);
    EXPECT_EQ(tokens.size(), size_t(1) << 20);
    EXPECT_EQ(scan(l.any, std::string_view("a\0b", 3)),
              (Tokens{{atIdentifier, "a"}, {atUnknown, std::string("\0", 1)}, {atIdentifier, "b"}}));
}

TEST(UserDefinedScanner, AssignCopiesTheDefinitionNames) {
    Loaded l("[Keywords]\nfoo\n");
    TSynAnySyn copy;
    copy.Assign(l.any);
    EXPECT_EQ(copy.DefaultLanguageName, "Widget Script");
    EXPECT_EQ(copy.GetDefaultExtension(), "wsc");
    EXPECT_EQ(copy.KeyWords(), std::vector<std::string>{});  // word lists are not copied
    copy.SetDefaultFilter("ignored");
    EXPECT_EQ(copy.GetDefaultFilter(), "Widget Files (*.wsc)|*.wsc");
    copy.SetIdentifierChars("cba");
    EXPECT_EQ(copy.IdentifierChars(), "abc");
}

}  // namespace
