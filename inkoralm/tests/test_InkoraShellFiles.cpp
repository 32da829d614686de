// The shell's small files and rules: the recovery list, sessions, stored
// file names, the first-save extension, export names, the search histories,
// staged files, the dictionary list and the version information.
#include "TestFolders.h"

#include "kw/VerView.h"
#include "kw/kwIniFile.h"
#include "shell/GeneralDataFiles.h"
#include "shell/InkoraFileCommands.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraRecovery.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::ScopedDataFolder;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

TEST(StoredFileNames, OnlyNamesTheFilesCannotHoldAreEncoded) {
    const std::string kept[] = {"/plain/name.lms", "/with = equals", "/a;b", "/ü", ""};
    for (const std::string& name : kept) EXPECT_EQ(EncodeStoredFileName(name), name);
    const std::string encoded[] = {"/two\nlines", "/cr\r", " /lead", "/trail ", "\"/q\"", "'/s'", "?hex:41"};
    for (const std::string& name : encoded) {
        std::string stored = EncodeStoredFileName(name);
        EXPECT_EQ(stored.rfind("?hex:", 0), 0u) << name;
        EXPECT_EQ(DecodeStoredFileName(stored), name);
    }
    EXPECT_EQ(DecodeStoredFileName("?hex:zz"), "?hex:zz");
}

TEST(RecoveryList, EntriesInFileOrderAndErasing) {
    TempFolder folder;
    TRecoveryList list(folder / "InkoraLM.ardetails");
    EXPECT_TRUE(list.Entries().empty());
    list.Register("/tmp/$a.lms_1.77", "/home/u/a.lms");
    list.Register("/tmp/$$inkora_2.5", "NewFile_2");
    list.Register("/tmp/$b_3.9", "/home/u/two\nlines");
    list.Register("/tmp/$a.lms_1.77", "/home/u/renamed.lms");
    auto entries = list.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("/tmp/$a.lms_1.77"), std::string("/home/u/renamed.lms")));
    EXPECT_EQ(entries[1].second, "NewFile_2");
    EXPECT_EQ(entries[2].second, "/home/u/two\nlines");
    EXPECT_NE(ReadFile(folder / "InkoraLM.ardetails").find("[Files]"), std::string::npos);
    list.Remove("/tmp/$$inkora_2.5");
    list.Remove("");
    EXPECT_EQ(list.Entries().size(), 2u);
    list.EraseAll();
    EXPECT_TRUE(list.Entries().empty());
}

TEST(Sessions, OneNamePerLine) {
    TempFolder folder;
    std::string file = folder / "work.msf";
    std::vector<std::string> names = {"/a/one.lms", "NewFile_3", "/a/odd\nname"};
    ASSERT_EQ(SaveSessionFile(file, names), 0);
    EXPECT_EQ(ReadFile(file).substr(0, 24), "/a/one.lms\r\nNewFile_3\r\n?");
    EXPECT_EQ(ReadSessionFile(file), names);
    EXPECT_TRUE(ReadSessionFile(folder / "missing.msf").empty());
}

TEST(FirstSave, TheExtensionAdded) {
    struct Case {
        std::string name;
        bool secure;
        std::string key, filterName, expected;
    } cases[] = {
        {"/d/prog", false, "qds", "LM! Files (*.qds;*.lms)", "/d/prog.qds"},
        {"/d/prog", true, "qds", "LM! Files (*.qds;*.lms)", "/d/prog.stxt"},
        {"/d/prog.", false, "txt", "Text Files (*.txt)", "/d/prog.txt"},
        {"/d/prog.lms", false, "qds", "whatever", "/d/prog.lms"},
        {"/d.x/prog", false, "Abc", "Custom (*.Abc)", "/d.x/prog.Abc"},
        {"/d/prog", false, "Abc", "", "/d/prog.abc"},
        {"/d/prog", false, "", "", "/d/prog"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddDefaultExtension(c.name, c.secure, c.key, c.filterName), c.expected) << c.name;
}

TEST(Export, SuggestedNamesAndExtensions) {
    EXPECT_EQ(ExportSuggestedName("/d/prog.lms"), "prog_lms");
    EXPECT_EQ(ExportSuggestedName("/d/readme"), "readme_");
    EXPECT_EQ(AddExportExtension("/d/x", true), "/d/x.htm");
    EXPECT_EQ(AddExportExtension("/d/x.HTML", true), "/d/x.HTML");
    EXPECT_EQ(AddExportExtension("/d/x.htm", false), "/d/x.htm.rtf");
    EXPECT_EQ(AddExportExtension("/d/x.Rtf", false), "/d/x.Rtf");
}

TEST(SearchHistories, StoredInHexadecimalPerSection) {
    ScopedDataFolder data;
    EXPECT_EQ(GetSearchHistory(), "");
    SetSearchHistory("find me\r\nand=me");
    SetFIFFileTypeHistory("*.lms");
    EXPECT_EQ(GetSearchHistory(), "find me\r\nand=me");
    EXPECT_EQ(GetFIFFileTypeHistory(), "*.lms");
    EXPECT_EQ(GetReplaceHistory(), "");
    std::string file = DataFilePath(DataFile::SearchHistory);
    EXPECT_EQ(kw::IniReadString(file, "FIFFileType", "Items", ""), "2A2E6C6D73");
    kw::IniWriteString(file, "Replace", "Items", "not hex");
    EXPECT_EQ(GetReplaceHistory(), "");

    std::vector<std::string> items;
    for (int i = 1; i <= 25; ++i) items.push_back("item" + std::to_string(i));
    std::string text = FirstLinesText(items);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_EQ(text.substr(text.size() - 6), "item20");
}

TEST(StagedFiles, CommitReplacesAndDiscardDeletes) {
    ScopedDataFolder data;
    CreateDataSubFolders(data.Path());
    std::string real = data.Path() + "CodeTemplates/syn_qds.ini";
    WriteFile(real, "old");
    WriteFile(real + ".ccttemp", "new");
    WriteFile(data.Path() + "HelpContext/syn_txt.ini.ccttemp", "help");
    EXPECT_EQ(ListStagedFiles(data.Path() + "CodeTemplates"), real + ".ccttemp\r\n");
    CommitStagedFiles();
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_FALSE(kw::pathExists(real + ".ccttemp"));
    EXPECT_EQ(ReadFile(data.Path() + "HelpContext/syn_txt.ini"), "help");

    WriteFile(real + ".ccttemp", "discarded");
    DiscardStagedFiles();
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_EQ(ListStagedFiles(data.Path() + "CodeTemplates"), "");
}

TEST(Dictionaries, BaseNamesSortedOnce) {
    ScopedDataFolder data;
    CreateDataSubFolders(data.Path());
    for (const char* name : {"english.dic", "German.dic", "english.uk.dic", "notes.txt"})
        WriteFile(data.Path() + "Dictionary/" + name, "");
    EXPECT_EQ(GetDictionaryList(), "english\r\nGerman\r\n");
}

TEST(VersionInformation, CategoriesAndTheViewText) {
    kw::TVersionResource resource;
    resource.Major = 2;
    resource.Minor = 3;
    resource.Release = 4;
    resource.Build = 5;
    resource.Strings["ProductName"] = "Inkora";
    resource.Strings["Special"] = "value";
    EXPECT_EQ(kw::GetFixedVersionText(kw::icVersion, &resource), "2.3.4.5");
    EXPECT_EQ(kw::GetFixedVersionText(kw::icShortVersion, &resource), "2.3");
    EXPECT_EQ(kw::GetFixedVersionText(kw::icReleaseVersion, &resource), "2.3.4");
    EXPECT_EQ(kw::GetFixedVersionText(kw::icProductName, &resource), "Unknown");
    EXPECT_EQ(kw::VersionViewText("Version", kw::icShortVersion, "", &resource), "Version 2.3");
    EXPECT_EQ(kw::VersionViewText("", kw::icProductName, "", &resource), "Inkora");
    EXPECT_EQ(kw::VersionViewText("", kw::icOther, "Special", &resource), "value");
    EXPECT_EQ(kw::VersionViewText("", kw::icComments, "", &resource), "Unknown");
    for (int category = kw::icVersion; category <= kw::icOther; ++category)
        EXPECT_EQ(kw::VersionViewText("", kw::TInfoCategory(category), "x", nullptr), "Unknown");
    EXPECT_EQ(kw::GetFixedVersionText(kw::icVersion).find("Unknown"), std::string::npos);
}

}  // namespace
