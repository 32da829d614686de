// The options dialog's language pages as data: template and completion
// files, staged copies, extension checks and custom highlighter names.
#include "dialogs/SynEditLanguagePages.h"

#include "TestFolders.h"
#include "kw/kwLibrary.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

TEST(CodeTemplates, ParseFormatAndCorruption) {
    std::vector<TCodeTemplate> templates;
    ASSERT_TRUE(ParseCodeTemplates("[for | counted loop]\r\nFOR I=1 TO |\r\nNEXT I\r\n\r\n\r\n[if | test]\r\nIF | THEN\r\n",
                                   templates));
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0], (TCodeTemplate{"for", "counted loop", "FOR I=1 TO |\r\nNEXT I"}));
    EXPECT_EQ(templates[1].Code, "IF | THEN");
    std::vector<TCodeTemplate> again;
    ASSERT_TRUE(ParseCodeTemplates(FormatCodeTemplates(templates), again));
    EXPECT_EQ(again, templates);
    EXPECT_EQ(FindTemplate(templates, "FOR"), 0);
    EXPECT_EQ(FindTemplate(templates, "while"), -1);
    EXPECT_FALSE(ParseCodeTemplates("stray text\r\n[for | loop]\r\nX\r\n", templates));
    EXPECT_FALSE(ParseCodeTemplates("[ | no keyword]\r\nX\r\n", templates));
    EXPECT_TRUE(ParseCodeTemplates("", templates));
    EXPECT_TRUE(templates.empty());
    EXPECT_EQ(CorruptTemplatesMessage("Lumora!"), "The Lumora! code template file appears to be corrupted");
}

TEST(LanguageFiles, TheStagedCopyIsReadFirstAndWrittenAlways) {
    TempFolder folder;
    std::string file = folder / "CodeTemplates/syn_qds.ini";
    EXPECT_EQ(ReadLanguageFile(file), "");
    kw::forceFolders(folder / "CodeTemplates");
    WriteFile(file, "real");
    EXPECT_EQ(ReadLanguageFile(file), "real");
    WriteStagedFile(file, "staged");
    EXPECT_EQ(ReadFile(file), "real");
    EXPECT_EQ(ReadFile(file + ".ccttemp"), "staged");
    EXPECT_EQ(ReadLanguageFile(file), "staged");
}

TEST(CompletionItems, BareWordsBecomeNamesAndSectionsFollowTheType) {
    kw::TkwIniStream ini;
    LoadCompletionText("[BuiltIns]\r\nFOO\r\nSTR$=n|,fmt\r\n[TokenMatches]\r\n1=FOR,NEXT,key\r\n", ini);
    std::vector<std::string> names;
    ini.ReadSection("BuiltIns", names);
    EXPECT_EQ(names, (std::vector<std::string>{"FOO", "STR$"}));
    EXPECT_EQ(ini.ReadString("BuiltIns", "FOO", "missing"), "");
    EXPECT_EQ(ini.ReadString(CompletionSection(0), "1", ""), "FOR,NEXT,key");
    EXPECT_STREQ(CompletionSection(2), "LookUps");
    EXPECT_STREQ(CompletionSection(7), "TokenMatches");
    kw::TkwIniStream reread;
    LoadCompletionText(CompletionText(ini), reread);
    EXPECT_EQ(reread.ReadString("BuiltIns", "STR$", ""), "n|,fmt");
}

TEST(LanguageExtensions, CleanedCheckedAndAdded) {
    auto otherHas = [](const std::string& mask) { return kw::MatchesMaskList(mask, "*.pas;*.dpr", ';'); };
    struct Case {
        const char* typed;
        const char* masks;
        const char* mask;
        const char* refusal;
    } cases[] = {
        {".TXT*", "", "*.TXT", ""},
        {"cpp", "*.cpp", "", "That extension is already assigned to this language"},
        {"CPP", "*.cpp", "", "That extension is already assigned to this language"},
        {"c", "*.cpp", "*.c", ""},
        {"pas", "", "", "That extension is already assigned to another language"},
        {"  ", "", "", ""},
        {".*", "", "", ""},
    };
    for (const Case& c : cases) {
        TExtensionCheck check = CheckNewExtension(c.typed, c.masks, otherHas);
        EXPECT_EQ(check.Mask, c.mask) << c.typed;
        EXPECT_EQ(check.Refusal, c.refusal) << c.typed;
    }
    kw::TStringList extensions;
    AddExtensionMask(extensions, "Lumora!", "*.lmx");
    AddExtensionMask(extensions, "Lumora!", "*.lmy");
    EXPECT_EQ(extensions.Text(), "Lumora!=*.lmx;*.lmy\r\n");
    EXPECT_EQ(ExtensionMasks(extensions, "Lumora!"), (std::vector<std::string>{"*.lmx", "*.lmy"}));
    SetExtensionMasks(extensions, "Lumora!", {"*.lmy"});
    EXPECT_EQ(extensions.Text(), "Lumora!=*.lmy\r\n");
}

TEST(CustomHighlighterNames, RepeatedNamesGetCounters) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 3; ++i) rows.emplace_back(UniqueHighlighterName("Mine", rows), "mine.txt");
    EXPECT_EQ(rows[0].first, "Mine");
    EXPECT_EQ(rows[1].first, "Mine_1");
    EXPECT_EQ(rows[2].first, "Mine_2");
    EXPECT_EQ(UniqueHighlighterName("MINE", rows), "MINE_3");
}
