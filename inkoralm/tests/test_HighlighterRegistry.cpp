// The highlighter registry of the general data module: the built-in table,
// lookups by language and extension, per-highlighter files and the custom
// highlighters loaded from language files.
#include "shell/GeneralDataModule.h"

#include "TestFolders.h"
#include "dialogs/SynHighlighterAny.h"
#include "dialogs/SynHighlighterStock.h"
#include "shell/InkoraGeneral.h"
#include "shell/LoggerUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

class HighlighterRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        SetInstalledModeForTesting(true);
        ResetLoggerForTesting();
        dataFolder = GetDataFolder();
        CreateDataSubFolders(dataFolder);
    }
    void TearDown() override {
        ResetLoggerForTesting();
        SetInstalledModeForTesting(false);
    }

    void WriteLanguage(const std::string& file, const std::string& name, const std::string& extension) {
        WriteFile(dataFolder + "Highlighters/" + file,
                  "[Language Info]\nName=" + name + "\nFilter=" + name + " Files (*." + extension + ")|*." +
                      extension + "\nExtension=" + extension + "\n[Keywords]\nwidget\n");
    }

    TempFolder home;
    ScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
    std::string dataFolder;
};

TEST_F(HighlighterRegistry, TheBuiltInTable) {
    TdmIKG dm;
    EXPECT_EQ(dm.GetHighlighterCount(), 45);
    EXPECT_EQ(dm.GetHighlighterCount(false), 45);
    EXPECT_EQ(dm.GetHighlighterKey(4), "qds");
    EXPECT_EQ(dm.GetHighlighter(4), dm.SynLumoraSyn1);
    EXPECT_EQ(dm.FindComponent("SynPasSyn1"), dm.GetHighlighter(21));
    EXPECT_EQ(dm.GetLanguageName(30), "Text");
    EXPECT_EQ(dm.GetLanguageName(4), "Lumora!");
    EXPECT_EQ(dm.GetLanguageName(21), "Object Pascal");
    EXPECT_EQ(dm.GetLanguageName(45), "");
    EXPECT_EQ(dm.IndexOfLanguage("GENERAL"), 30);
    EXPECT_EQ(dm.IndexOfLanguage("Text"), 30);
    EXPECT_EQ(dm.IndexOfLanguage("object pascal"), -1);  // names compare with case
    EXPECT_EQ(dm.GetHighlighter(-1), dm.SynGeneralSyn1);
    EXPECT_EQ(dm.GetHighlighter(45), dm.GetDefaultHighlighter());
    EXPECT_EQ(dm.IndexOfHighlighter(dm.SynGeneralSyn1), 30);
    EXPECT_EQ(dm.IndexOfHighlighter(nullptr), -1);
    EXPECT_EQ(dm.GetHighlighterFilterName(4), "Lumora! Files (*.qds,*.lms)");
    EXPECT_EQ(dm.GetHighlighterMasks(4), "*.qds;*.lms;");
    EXPECT_EQ(dm.GetHighlighterMasks(-3), "");
    EXPECT_EQ(dm.GetColorsFile(4), dataFolder + "Colors/syn_qds.ini");
    EXPECT_EQ(dm.GetHelpContextFile(21), dataFolder + "HelpContext/syn_pas.ini");
    // Every built-in key finds its own highlighter.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(dm.FindHighlighterForFile("." + dm.GetHighlighterKey(i)), i) << i;
    std::string list = dm.GetLanguageList();
    EXPECT_EQ(list.substr(0, 31), "x86 Assembly\r\nASP\r\nAWK Script\r\n");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 45);
    EXPECT_EQ(dm.GetSortedLanguageList().substr(0, 19), "Apache Config\r\nASP\r");
}

TEST_F(HighlighterRegistry, TokenKindsForTokenMatching) {
    TdmIKG dm;
    const int keyword[45] = {2, 4, 3, 2, 5, 4, 4,  4, 2, 3, 3, 2, 2,  2, 3,  3, 3, 4, 2, 2, 2, 3, 9,
                             2, 2, 3, 2, 6, 2, -1, 2, 2, 2, 2, 2, -1, 3, 16, 5, 2, 5, 2, 2, 3, 2};
    const int symbol[45] = {7, -1, 8, -1, 15, 9, -1, 9, 6, 9, 6, 7, 7,  7, 6,  8,  11, 9,  7, 6, 9, 8, 12,
                            7, 7,  8, 8,  13, 8, -1, 8, 8, 7, 7, 7, 13, 8, 29, 10, 7,  -1, 7, 7, 9, 8};
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(dm.KeywordTokenKind(i), keyword[i]) << i;
        EXPECT_EQ(dm.SymbolTokenKind(i), symbol[i]) << i;
    }
    EXPECT_EQ(dm.KeywordTokenKind(50), 2);
    EXPECT_EQ(dm.SymbolTokenKind(50), 8);
    // The Lumora highlighter's own kinds agree.
    dm.SynLumoraSyn1->SetLine("LET X=1", 0);
    EXPECT_EQ(dm.SynLumoraSyn1->GetTokenKind(), dm.KeywordTokenKind(4));
}

TEST_F(HighlighterRegistry, ExtensionsFindTheFirstHighlighter) {
    TdmIKG dm;
    EXPECT_EQ(dm.FindHighlighterForFile(".PAS"), 21);
    EXPECT_EQ(dm.FindHighlighterForFile("lms"), 4);
    EXPECT_EQ(dm.FindHighlighterForFile(" .inc "), 21);  // Pascal lists it before PHP
    EXPECT_EQ(dm.FindHighlighterForFile(".nothing"), -1);
    EXPECT_EQ(dm.GetHighlighterForExtension(".nothing"), dm.SynGeneralSyn1);
    // Extra extensions of a language; an earlier index wins.
    dm.FFileExtensions.Add("C/C++=*.pas;*.cxx");
    dm.FFileExtensions.Add("Lumora!=*.brs;\"*.lmx\";[bad");
    EXPECT_EQ(dm.GetExtraExtensions(7), "*.pas;*.cxx");
    EXPECT_EQ(dm.FindHighlighterForFile(".pas"), 7);
    EXPECT_EQ(dm.FindHighlighterForFile(".cxx"), 7);
    EXPECT_EQ(dm.FindHighlighterForFile(".lmx"), 4);
    EXPECT_EQ(dm.FindHighlighterForFile(".brs"), 4);
    std::string filter = dm.GetFileFilter("|");
    EXPECT_EQ(filter.substr(0, 34), "x86 Assembly Files (*.asm)|*.asm;|");
    EXPECT_NE(filter.find("|*.qds;*.lms;*.brs;\"*.lmx\";[bad|"), std::string::npos);
    EXPECT_EQ(filter.back(), ';');  // the last separator is removed
}

TEST_F(HighlighterRegistry, CustomHighlightersFromLanguageFiles) {
    WriteLanguage("widget.lng", "Widget Script", "wsc");
    WriteLanguage("gadget.lng", "Gadget", "gdg");
    WriteFile(dataFolder + "Colors/syn_gdg.ini", "[Reserved Word]\nForeground=255\n");
    WriteFile(dataFolder + "InkoraLM.highlighters",
              "Widgets=widget.lng\nLost=missing.lng\nGadgets=gadget.lng\n");
    std::string log = home / "log.txt";
    SetLogFile(log);
    SetLogSections(LOG_GENERAL_DATA_MODULE);
    TdmIKG dm;
    dm.DataModuleCreate();
    ASSERT_EQ(dm.GetHighlighterCount(), 47);
    EXPECT_EQ(dm.GetHighlighterCount(false), 45);
    EXPECT_EQ(dm.GetLanguageName(45), "Widget Script");
    EXPECT_EQ(dm.GetLanguageName(46), "Gadget");
    EXPECT_EQ(dm.GetHighlighterKey(46), "gdg");
    EXPECT_EQ(dm.FindHighlighterForFile(".gdg"), 46);
    EXPECT_EQ(dm.IndexOfLanguage("Gadget"), 46);
    EXPECT_EQ(dm.GetColorsFile(46), dataFolder + "Colors/syn_gdg.ini");
    auto* gadget = dynamic_cast<TSynAnySyn*>(dm.GetHighlighter(46));
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->KeyAttri->Foreground(), kw::clRed);
    EXPECT_TRUE(gadget->IsKeyword("WIDGET"));
    // One log line for the line whose file is missing.
    std::string text = ReadFile(log);
    EXPECT_NE(
        text.find("Unable to load Customer Highlighter File: Lost=missing.lng\r\n     Cannot open file"),
        std::string::npos);
    EXPECT_EQ(text.find("Unable to load", text.find("Unable to load") + 1), std::string::npos);
    // Reloading announces every removal and addition and rebuilds the custom part.
    std::vector<std::string> events;
    dm.OnHighlightersChanging = [&events](TdmIKG&) { events.push_back("changing"); };
    dm.OnHighlightersChanged = [&events](TdmIKG&) {
        events.push_back("changed");
        throw std::runtime_error("swallowed");
    };
    dm.OnHighlighterListChanged = [&events](TdmIKG& sender, TSynCustomHighlighter* h, bool removed) {
        events.push_back((removed ? "-" : "+") + sender.GetLanguageName(sender.IndexOfHighlighter(h)));
    };
    dm.FCustomHighlighters.Delete(0);
    dm.LoadCustomHighlighters();
    EXPECT_EQ(events,
              (std::vector<std::string>{"changing", "-Gadget", "-Widget Script", "+Gadget", "changed"}));
    EXPECT_EQ(dm.GetHighlighterCount(), 46);
    EXPECT_EQ(dm.GetLanguageName(45), "Gadget");
}

TEST_F(HighlighterRegistry, ColoursFilesLoadWhenTheyExist) {
    WriteFile(dataFolder + "Colors/syn_qds.ini", "[Comment]\nForeground=65280\n[ActiveLine]\nColor=255\n");
    TdmIKG dm;
    dm.LoadHighlighterColors();
    EXPECT_EQ(dm.SynLumoraSyn1->CommentAttri->Foreground(), kw::clLime);
    EXPECT_EQ(dm.SynLumoraSyn1->ActiveLineColor(), kw::clRed);
    EXPECT_EQ(dm.GetHighlighter(21)->ActiveLineColor(), kw::clNone);
}

TEST_F(HighlighterRegistry, GeneralOptionsGetTheLanguageNames) {
    TdmIKG dm;
    dm.GenOptions.AutoNewFileType = 21;
    dm.GenOptions.FixAutoNewFileType();
    EXPECT_EQ(dm.GenOptions.AutoNewFileTypeName, "Object Pascal");
}

}  // namespace
