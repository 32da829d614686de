// The spell checker: dictionaries over Hunspell, the user dictionary, the
// checked attributes, the words of a text and the options that set it up.
#include "dialogs/SynSpellCheck.h"

#include "TestFolders.h"
#include "kw/kwFiles.h"
#include "lumora/SynHighlighterLM.h"
#include "shell/GenOptions.h"
#include "shell/InkoraApplyOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace inkora;
using testing_support::ScopedDataFolder;
using testing_support::TempFolder;

namespace {

// A small dictionary: plural "s" by an affix rule, one word with an accent.
void WriteDictionary(const std::string& folder, const std::string& language, const std::string& encoding,
                     const std::string& accented) {
    kw::forceFolders(folder);
    kw::writeFileReplacing(folder + "/" + language + ".aff",
                           "SET " + encoding + "\nTRY esianrtolcdugmfphbyvkw\nSFX S Y 1\nSFX S 0 s .\n");
    kw::writeFileReplacing(folder + "/" + language + ".dic",
                           "5\nhello\nworld/S\nprogram/S\nlanguage\n" + accented + "\n");
}

std::string Text(const std::vector<TSpellWord>& words, std::string_view text) {
    std::string out;
    for (const TSpellWord& word : words) out += std::string(text.substr(word.Start, word.Length)) + "|";
    return out;
}

}  // namespace

TEST(SpellCheck, WordsOfAUtf8AndASingleByteDictionary) {
    TempFolder folder;
    WriteDictionary(folder / "dict", "Test", "UTF-8", "caf\xC3\xA9");
    WriteDictionary(folder / "dict", "Latin", "ISO8859-1", "caf\xE9");
    for (const char* language : {"Test", "Latin"}) {
        SCOPED_TRACE(language);
        TSynSpellCheck checker;
        checker.SetDictionaryPath(folder / "dict");
        ASSERT_TRUE(checker.LoadDictionary(language));
        EXPECT_EQ(checker.Language(), language);
        // The editor's text is single-byte: "caf\xE9" is the accented word.
        struct Case {
            const char* word;
            bool correct;
        } cases[] = {{"hello", true}, {"worlds", true}, {"helo", false}, {"wrold", false},
                     {"caf\xE9", true}, {"programs", true}, {"languages", false}};
        for (const Case& c : cases) EXPECT_EQ(checker.CheckWord(c.word), c.correct) << c.word;
        std::vector<std::string> suggestions = checker.Suggestions("helo");
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "hello"), suggestions.end());
        suggestions = checker.Suggestions("cafe");
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "caf\xE9"), suggestions.end());
    }
}

TEST(SpellCheck, AMissingOrUnreadableDictionaryLoadsNothingAndChecksNothing) {
    TempFolder folder;
    WriteDictionary(folder / "dict", "Test", "UTF-8", "x");
    kw::deleteFile(folder / "dict/Test.aff");
    WriteDictionary(folder / "dict", "Locked", "UTF-8", "x");
    ::chmod((folder / "dict/Locked.dic").c_str(), 0);
    TSynSpellCheck checker;
    checker.SetDictionaryPath(folder / "dict");
    EXPECT_FALSE(checker.DictionaryExists("Test"));
    EXPECT_FALSE(checker.DictionaryExists("../dict/Locked"));
    EXPECT_FALSE(checker.LoadDictionary("Test"));
    if (::geteuid() != 0) {
        EXPECT_FALSE(checker.LoadDictionary("Locked"));
    }
    ::chmod((folder / "dict/Locked.dic").c_str(), 0644);
    EXPECT_FALSE(checker.LoadDictionary("Nowhere"));
    EXPECT_FALSE(checker.IsDictionaryLoaded());
    EXPECT_TRUE(checker.CheckWord("qwzx"));
    EXPECT_TRUE(checker.Suggestions("qwzx").empty());
    EXPECT_TRUE(checker.LoadDictionary("Locked"));
    EXPECT_FALSE(checker.CheckWord("qwzx"));
}

TEST(SpellCheck, UserWordsAreSavedAndSkippedWordsAreNot) {
    TempFolder folder;
    WriteDictionary(folder / "dict", "Test", "UTF-8", "x");
    {
        TSynSpellCheck checker;
        checker.SetDictionaryPath(folder / "dict");
        checker.SetUserDirectory(folder / "user");  // made on the first word
        ASSERT_TRUE(checker.LoadDictionary("Test"));
        EXPECT_FALSE(checker.CheckWord("Lumora"));
        EXPECT_TRUE(checker.AddToUserDictionary(" Lumora "));
        EXPECT_TRUE(checker.AddToUserDictionary("Inkora"));
        EXPECT_TRUE(checker.AddToUserDictionary("Lumora"));  // once in the file
        EXPECT_FALSE(checker.AddToUserDictionary("two\nlines"));
        EXPECT_TRUE(checker.CheckWord("Lumora"));
        checker.SkipAll("zorp");
        EXPECT_TRUE(checker.CheckWord("zorp"));
        std::vector<std::string> suggestions = checker.Suggestions("Lumorra");
        EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "Lumora"), suggestions.end());
    }
    std::string saved;
    ASSERT_EQ(kw::readWholeFile(folder / "user/Test.txt", saved), 0);
    EXPECT_EQ(saved, "Lumora\nInkora\n");

    TSynSpellCheck again;
    again.SetDictionaryPath(folder / "dict");
    again.SetUserDirectory(folder / "user");
    ASSERT_TRUE(again.LoadDictionary("Test"));
    EXPECT_TRUE(again.CheckWord("Inkora"));
    EXPECT_FALSE(again.CheckWord("zorp"));
}

TEST(SpellCheck, TogglingAttributesDropsUnknownWordOnlyWhenAdding) {
    TSynSpellCheck checker;
    EXPECT_EQ(checker.CheckedAttributes, (std::vector<std::string>{"Comment", "Text", "String", "Documentation"}));
    checker.CheckedAttributes = {"Unknown Word", "Text"};
    checker.ToggleAttribute("Text");  // removing adds nothing, keeps Unknown Word
    EXPECT_EQ(checker.CheckedAttributes, (std::vector<std::string>{"Unknown Word"}));
    checker.ToggleAttribute("Identifier");
    EXPECT_EQ(checker.CheckedAttributes, (std::vector<std::string>{"Identifier"}));
    checker.ToggleAttribute("Comment");
    checker.ToggleAttribute("Identifier");
    EXPECT_EQ(checker.CheckedAttributes, (std::vector<std::string>{"Comment"}));
    EXPECT_TRUE(checker.IsAttributeChecked("Comment"));
    EXPECT_FALSE(checker.IsAttributeChecked("comment"));
}

TEST(SpellCheck, WordsOfAText) {
    struct Case {
        const char* text;
        const char* words;
    } cases[] = {
        {"hello world", "hello|world|"},
        {"don't stop", "don't|stop|"},
        {"'quoted' it's", "quoted|it's|"},
        {"X1 file_name A$ a b", ""},  // names and single letters
        {"caf\xE9, na\xEFve.", "caf\xE9|na\xEFve|"},
        {"10 REM hello", "REM|hello|"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(SpellWords(c.text), c.text), c.words) << c.text;
}

TEST(SpellCheck, OnlyWordsOfCheckedAttributesAreReported) {
    TempFolder folder;
    WriteDictionary(folder / "dict", "Test", "UTF-8", "x");
    TSynSpellCheck checker;
    checker.SetDictionaryPath(folder / "dict");
    ASSERT_TRUE(checker.LoadDictionary("Test"));

    // The attribute of every byte, as the Lumora highlighter scans the line.
    const std::string line = "10 PRINT \"helo wrold\" ! hello wrold";
    TSynLumoraSyn highlighter;
    highlighter.ResetRange();
    highlighter.SetLine(line, 0);
    std::vector<std::string> names(line.size());
    for (; !highlighter.GetEol(); highlighter.Next()) {
        TSynHighlighterAttributes* attribute = highlighter.GetTokenAttribute();
        for (int i = 0; i < highlighter.GetTokenLength(); ++i)
            names[size_t(highlighter.GetTokenPos() + i)] = attribute != nullptr ? attribute->Name() : "";
    }
    auto at = [&](size_t i) -> std::string_view { return names[i]; };
    checker.CheckedAttributes = {"Comment"};
    EXPECT_EQ(Text(MisspelledWords(checker, line, at), line), "wrold|");
    checker.ToggleAttribute("String");
    EXPECT_EQ(Text(MisspelledWords(checker, line, at), line), "helo|wrold|wrold|");
    checker.CheckedAttributes = {"Identifier"};
    EXPECT_EQ(Text(MisspelledWords(checker, line, at), line), "");
}

TEST(SpellCheck, OptionsLoadTheLanguageOrFallBackToEnglish) {
    ScopedDataFolder data;
    WriteDictionary(data.Path() + "Dictionary", "English", "UTF-8", "x");
    WriteDictionary(data.Path() + "Dictionary", "Deutsch", "UTF-8", "x");
    TSynSpellCheck checker;
    TGenOptions options;
    options.SpellCheckerLanguage = "Deutsch";
    EXPECT_FALSE(ApplySpellCheckerOptions(checker, options, data.Path()));
    EXPECT_EQ(checker.Language(), "Deutsch");
    EXPECT_EQ(checker.CheckedAttributes, (std::vector<std::string>{"Text"}));
    EXPECT_EQ(checker.UserDictionaryFile(), data.Path() + "UserDictionary/Deutsch.txt");

    options.SpellCheckerLanguage = "Klingon";
    EXPECT_TRUE(ApplySpellCheckerOptions(checker, options, data.Path()));
    EXPECT_EQ(options.SpellCheckerLanguage, "English");
    EXPECT_EQ(checker.Language(), "English");

    options.SpellCheckerEnabled = false;
    EXPECT_FALSE(ApplySpellCheckerOptions(checker, options, data.Path()));
    EXPECT_FALSE(checker.IsDictionaryLoaded());
}

TEST(SpellCheck, TheSystemEnglishDictionaryIsLinkedOnlyWhereNoneIs) {
    TempFolder folder;
    WriteDictionary(folder / "system", "en_US", "UTF-8", "x");
    ASSERT_TRUE(ProvideSystemDictionary(folder / "data/Dictionary", folder / "system"));
    EXPECT_EQ(kw::resolveSymbolicLinks(folder / "data/Dictionary/English.dic"),
              kw::resolveSymbolicLinks(folder / "system/en_US.dic"));
    TSynSpellCheck checker;
    checker.SetDictionaryPath(folder / "data/Dictionary");
    ASSERT_TRUE(checker.LoadDictionary("English"));
    EXPECT_TRUE(checker.CheckWord("worlds"));

    // A dictionary of the user's own stays.
    TempFolder other;
    kw::forceFolders(other / "Dictionary");
    kw::writeFileReplacing(other / "Dictionary/English.dic", "mine");
    ASSERT_TRUE(ProvideSystemDictionary(other / "Dictionary", folder / "system"));
    std::string text;
    kw::readWholeFile(other / "Dictionary/English.dic", text);
    EXPECT_EQ(text, "mine");
    EXPECT_FALSE(kw::pathExists(other / "Dictionary/English.aff"));
    // No system dictionary: nothing to link.
    ASSERT_TRUE(ProvideSystemDictionary(other / "Empty", other / "nowhere"));
    EXPECT_FALSE(kw::pathExists(other / "Empty"));
}

TEST(CamelCaps, WordsOfTheListAreCapitalisedAsTheyAreFound) {
    TempFolder folder;
    kw::writeFileReplacing(folder / "InkoraLM.camelcaps", "customer\r\nNAME\nid\n\n  total  \n");
    TCamelCapsDictionary dictionary;
    EXPECT_EQ(CamelCapsText("customername", dictionary), "customername");  // not open: unchanged
    EXPECT_FALSE(dictionary.LoadFromFile(folder / "missing"));
    ASSERT_TRUE(dictionary.LoadFromFile(folder / "InkoraLM.camelcaps"));
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"customername", "CustomerName"},
        {"CUSTOMERTOTAL", "CustomerTotal"},
        {"customerid", "CustomerId"},  // a two-letter word is never taken: the rest as one
        {"namexyz", "NameXyz"},
        {"xyz", "Xyz"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CamelCapsText(c.text, dictionary), c.result) << c.text;
    EXPECT_TRUE(dictionary.IsWord("Total"));
    EXPECT_FALSE(dictionary.IsWord(""));
}
