// The general options and their file.
#include "TestFolders.h"

#include "kw/kwComponentStream.h"
#include "shell/GenOptions.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

std::string languageName(int index) {
    static const char* names[] = {"x86 Assembly", "ASP", "AWK Script"};
    if (index >= 0 && index < 3) return names[index];
    return index == 21 ? "Object Pascal" : "";
}

TEST(GeneralOptions, AllDefaultsStreamToAnObjectWithoutProperties) {
    TempFolder folder;
    TGenOptions options;
    options.SaveToFile(folder / "InkoraLM.genops");
    std::string bytes = ReadFile(folder / "InkoraLM.genops");
    EXPECT_EQ(bytes, std::string("TPF0\x0BTGenOptions\x00\x00\x00", 19));
    kw::StreamObject object = kw::ReadObjectTree(bytes);
    EXPECT_TRUE(object.properties.empty());
    TGenOptions loaded;
    loaded.MatchTokens = true;
    loaded.LoadFromFile(folder / "InkoraLM.genops");
    EXPECT_FALSE(loaded.MatchTokens);
    EXPECT_EQ(loaded.SpellCheckerLanguage, "English");
    EXPECT_EQ(loaded.AutoNewFileTypeName, "Text");
}

TEST(GeneralOptions, ChangedPropertiesRoundTripInDeclarationOrder) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.genops";
    TGenOptions options;
    options.Name = "GenOptions";
    options.OpenFileLocation = 1;
    options.MatchTokens = true;
    options.EditorColor = kw::RGB(10, 20, 30);
    options.SavedChangesColor = kw::clBtnFace;
    options.SpellCheckerLanguage = "";
    options.AutoUpdateCheckPeriod = cpNever;
    options.RightEdge = 132;
    options.SaveToFile(file);
    EXPECT_EQ(options.Name, "GenOptions");  // the name is cleared only while writing
    EXPECT_EQ(kw::ObjectBinaryToText(ReadFile(file)),
              "object TGenOptions\n"
              "  MatchTokens = True\n"
              "  EditorColor = 1971210\n"
              "  SpellCheckerLanguage = ''\n"
              "  RightEdge = 132\n"
              "  SavedChangesColor = clBtnFace\n"
              "  AutoUpdateCheckPeriod = cpNever\n"
              "  OpenFileLocation = 1\n"
              "end\n");
    TGenOptions loaded;
    loaded.LoadFromFile(file);
    EXPECT_TRUE(loaded.MatchTokens);
    EXPECT_EQ(loaded.EditorColor, kw::RGB(10, 20, 30));
    EXPECT_EQ(loaded.SavedChangesColor, kw::clBtnFace);
    EXPECT_EQ(loaded.SpellCheckerLanguage, "");
    EXPECT_EQ(loaded.AutoUpdateCheckPeriod, cpNever);
    EXPECT_EQ(loaded.RightEdge, 132);
    EXPECT_EQ(loaded.OpenFileLocation, 1);
}

TEST(GeneralOptions, AnOlderNewFileTypeIndexBecomesItsLanguageName) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.genops";
    WriteFile(file, kw::ObjectTextToBinary("object TGenOptions\n  AutoNewFileType = 21\nend\n"));
    TGenOptions options;
    options.LanguageNameOf = languageName;
    options.LoadFromFile(file);
    EXPECT_EQ(options.AutoNewFileTypeName, "Object Pascal");
    EXPECT_EQ(options.AutoNewFileType, -1);
    options.SaveToFile(file);
    EXPECT_EQ(kw::ObjectBinaryToText(ReadFile(file)),
              "object TGenOptions\n  AutoNewFileTypeName = 'Object Pascal'\nend\n");
    // An index outside the table, or no registry at all, gives the empty name.
    WriteFile(file, kw::ObjectTextToBinary("object TGenOptions\n  AutoNewFileType = 99\nend\n"));
    options.LoadFromFile(file);
    EXPECT_EQ(options.AutoNewFileTypeName, "");
    TGenOptions source, target;
    source.AutoNewFileType = 1;
    target.LanguageNameOf = languageName;
    target.Assign(source);
    EXPECT_EQ(target.AutoNewFileTypeName, "ASP");
}

TEST(GeneralOptions, BadFilesLeaveDefaultsOrWhatWasReadBefore) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.genops";
    struct {
        const char* what;
        std::string bytes;
        bool matchTokens;
        int32_t rightEdge;
    } cases[] = {
        {"unknown property first", kw::ObjectTextToBinary("object TGenOptions\n  Sparkle = True\n  MatchTokens = True\nend"),
         false, 80},
        {"unknown class", kw::ObjectTextToBinary("object TLMOptions\n  MatchTokens = True\nend"), false, 80},
        {"wrong type", kw::ObjectTextToBinary("object TGenOptions\n  RightEdge = 'wide'\nend"), false, 80},
        {"damaged part-way",
         kw::ObjectTextToBinary("object TGenOptions\n  MatchTokens = True\n  RightEdge = 100\n  Sparkle = 1\nend"),
         true, 100},
        {"cut short", kw::ObjectTextToBinary("object TGenOptions\n  MatchTokens = True\n  RightEdge = 100\nend")
                          .substr(0, 37), true, 80},
        {"not a stream", "TPF1garbage", false, 80},
        {"empty file", "", false, 80},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.bytes);
        TGenOptions options;
        options.LoadFromFile(file);
        EXPECT_EQ(options.MatchTokens, c.matchTokens) << c.what;
        EXPECT_EQ(options.RightEdge, c.rightEdge) << c.what;
        EXPECT_EQ(options.CodeCompleteDelay, 1500) << c.what;
    }
    TGenOptions missing;
    missing.RightEdge = 5;
    missing.LoadFromFile(folder / "absent.genops");
    EXPECT_EQ(missing.RightEdge, 80);
}

TEST(GeneralOptions, SaveFailuresRaise) {
    TempFolder folder;
    WriteFile(folder / "file", "x");
    TGenOptions options;
    EXPECT_THROW(options.SaveToFile(folder / "file/InkoraLM.genops"), kw::EFileError);
}

TEST(GeneralOptions, DefaultOpenFolder) {
    TempFolder folder;
    testing_support::ScopedEnv home("HOME", folder.Path());
    testing_support::ScopedEnv config("XDG_CONFIG_HOME", folder / "cfg");
    TGenOptions options;
    options.OpenFileLocation = 2;  // anything but 1: the documents folder
    EXPECT_EQ(options.GetDefaultOpenFolder(), folder.Path() + "/");
    std::filesystem::create_directories(folder / "cfg");
    WriteFile(folder / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(options.GetDefaultOpenFolder(), folder / "Dokumente/");
    options.OpenFileLocation = 1;
    EXPECT_EQ(options.GetDefaultOpenFolder(), std::filesystem::current_path().string() + "/");
}

}  // namespace
