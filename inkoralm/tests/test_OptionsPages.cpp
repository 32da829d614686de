// The options dialog's pages as data: what they show, what OK stores (and in
// which files), what Cancel leaves alone, and the editor settings' file.
#include "dialogs/SynEditOptionsPages.h"

#include "TestFolders.h"
#include "kw/kwIniFile.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraGeneral.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::ScopedDataFolder;
using testing_support::WriteFile;

namespace {

// Every file below the data folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

}  // namespace

TEST(OptionsPages, FilledFromTheOptionObjects) {
    ScopedDataFolder data;
    TdmIKG dm;
    dm.DataModuleCreate();
    dm.FExclusions.Add("#exclude  Unused label detection =10,20");
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, dm);
    EXPECT_EQ(pages.edtUndo, "1024");
    EXPECT_TRUE(pages.Flags[eoAutoIndent]);
    EXPECT_FALSE(pages.Flags[eoGroupUndo]);
    EXPECT_EQ(pages.cOverwriteCaret, ctBlock);
    EXPECT_EQ(pages.eRightEdge, "80");
    EXPECT_EQ(pages.tbCodeCompletion, 10);  // 1500 ms
    ASSERT_EQ(pages.clbHWE.size(), 8u + 6 + 21);
    EXPECT_EQ(pages.clbHWE[0].first, "[Hint] Function imported multiple times");
    EXPECT_EQ(pages.clbHWE[8].first, "[Warning] Duplicate line number");
    EXPECT_EQ(pages.clbHWE[14].first, "[Error] Orphaned lines");
    EXPECT_FALSE(pages.clbHWE[14 + 4].second);  // "Un-Dimmed variable reference" is off by default
    ASSERT_EQ(pages.lvGlobalExclusions.size(), 1u);
    EXPECT_EQ(pages.lvGlobalExclusions[0], std::make_pair(std::string("Unused label detection"), std::string("10,20")));
    EXPECT_EQ(pages.edtDebugPort, "8556");
    EXPECT_EQ(pages.lblLastCheckedDate, "Never");
    EXPECT_FALSE(pages.CanClearLastChecked());
    EXPECT_NE(std::find(pages.AutoNewFileTypes.begin(), pages.AutoNewFileTypes.end(), "Lumora!"),
              pages.AutoNewFileTypes.end());

    kw::IniWriteDateTime(DataFilePath(DataFile::WebUpdate), "config", "lastchecked",
                         kw::EncodeDateTime(2026, 12, 1, 9, 30, 0));
    FillOptionsPages(pages, container, dm);
    EXPECT_EQ(pages.lblLastCheckedDate, "2026-12-01");
    EXPECT_TRUE(pages.CanClearLastChecked());
}

TEST(OptionsPages, CancelLeavesEveryFileByteIdenticalAndNoStagedFile) {
    ScopedDataFolder data;
    TdmIKG dm;
    dm.DataModuleCreate();
    dm.GenOptions.ShowRuler = true;
    dm.GenOptions.SaveToFile();
    dm.LMOptions.LMSupport = true;
    dm.LMOptions.SaveToFile();
    TSynEditorOptionsContainer stored;
    stored.TabWidth = 4;
    stored.SaveToFile(DataFilePath(DataFile::Options));
    kw::forceFolders(GetDataFolder() + "CodeTemplates");
    WriteFile(GetDataFolder() + "CodeTemplates/syn_qds.ini", "[for | loop]\r\nFOR I=1 TO |\r\n\r\n\r\n");
    auto before = Snapshot(data.Path());
    // The language pages write their edits into staged copies at once.
    WriteFile(GetDataFolder() + "CodeTemplates/syn_qds.ini.ccttemp", "[if | test]\r\nIF | THEN\r\n\r\n\r\n");

    TOptionsPages pages;
    FillOptionsPages(pages, stored, dm);
    pages.cbxShowRuler = false;
    pages.edtUndo = "5";
    CancelOptionsPages();
    EXPECT_EQ(Snapshot(data.Path()), before);
}

TEST(OptionsPages, OkStoresEveryPageInItsFileInOrder) {
    ScopedDataFolder data;
    TdmIKG dm;
    dm.DataModuleCreate();
    kw::IniWriteDateTime(DataFilePath(DataFile::WebUpdate), "config", "lastchecked",
                         kw::EncodeDateTime(2026, 12, 1, 9, 30, 0));
    kw::forceFolders(GetDataFolder() + "CompletionCode");
    WriteFile(GetDataFolder() + "CompletionCode/syn_qds.ini.ccttemp", "[BuiltIns]\r\nSTR$=n\r\n");
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, dm);
    pages.edtUndo = "many";  // not a number: 2048
    pages.Flags[eoGroupUndo] = true;
    pages.Flags[eoScrollHintFollows] = true;  // no check box: ignored
    pages.eRightEdge = "100";
    pages.cbxRightEdgeVisible = false;
    pages.eTabWidth = "x";
    pages.tbCodeCompletion = 0;
    pages.tbTooltipParams = 20;
    pages.clbHWE[8].second = false;  // the first warning
    pages.lvGlobalExclusions.emplace_back("Unused dimmed variable", "X$");
    pages.edtDebugPort = "not a port";  // 8556, as stored: no restart
    pages.cbDebuggerLogLevels = 3;
    pages.ClearLastChecked();
    pages.FileExtensions.Add("Lumora!=*.lmx");
    pages.Keystrokes.Items.push_back(TSynEditKeyStroke{604, kw::TShortCut(kw::scCtrl | 'K'), kw::TShortCut(kw::scCtrl | 'C')});

    EXPECT_FALSE(StoreOptionsPages(pages, container, dm));
    EXPECT_EQ(container.MaxUndo, 2048);
    EXPECT_EQ(container.RightEdge, 0);  // hidden edge
    EXPECT_EQ(container.TabWidth, 8);
    EXPECT_FALSE(container.HasOption(eoScrollHintFollows));

    // Every file read back into fresh objects.
    TSynEditorOptionsContainer reread;
    reread.LoadFromFile(DataFilePath(DataFile::Options));
    EXPECT_TRUE(reread == container);
    ASSERT_EQ(reread.Keystrokes.Items.back().Text(), "Ctrl+K Ctrl+C");
    TGenOptions gen;
    gen.LoadFromFile();
    EXPECT_EQ(gen.RightEdge, 100);
    EXPECT_FALSE(gen.RightEdgeVisible);
    EXPECT_EQ(gen.CodeCompleteDelay, 500);
    EXPECT_EQ(gen.ParamToolTipDelay, 2500);
    TLMOptions lm;
    lm.LoadFromFile();
    EXPECT_FALSE(lm.GetWarning(0).Enabled);
    EXPECT_EQ(lm.LogDebuggerLevel, 3);
    EXPECT_EQ(lm.DebuggerPort, 8556);
    EXPECT_EQ(ReadFile(DataFilePath(DataFile::Exclusions)), "#exclude Unused dimmed variable=X$\r\n");
    EXPECT_EQ(ReadFile(DataFilePath(DataFile::FileExtensions)), "Lumora!=*.lmx\r\n");
    EXPECT_EQ(ReadLastChecked(), 1);
    EXPECT_EQ(ReadFile(GetDataFolder() + "CompletionCode/syn_qds.ini"), "[BuiltIns]\r\nSTR$=n\r\n");
    EXPECT_FALSE(kw::fileExists(GetDataFolder() + "CompletionCode/syn_qds.ini.ccttemp"));
}

TEST(OptionsPages, RestartIsNeededOnlyForTheSupportSwitchAndThePorts) {
    struct Case {
        const char* what;
        bool support;
        const char* debugPort;
        const char* supportPort;
        int logLevel;
        bool restart;
    } cases[] = {
        {"nothing", false, "8556", "8665", 10, false},
        {"log level only", false, "8556", "8665", 2, false},
        {"support on", true, "8556", "8665", 10, true},
        {"debugger port", false, "9000", "8665", 10, true},
        {"support port", false, "8556", "9001", 10, true},
        {"support port not a number", false, "8556", "?", 10, false},
    };
    for (const Case& c : cases) {
        ScopedDataFolder data;
        TdmIKG dm;
        dm.DataModuleCreate();
        TSynEditorOptionsContainer container;
        TOptionsPages pages;
        FillOptionsPages(pages, container, dm);
        pages.cbxLMSupport = c.support;
        pages.edtDebugPort = c.debugPort;
        pages.edtLMSupportPort = c.supportPort;
        pages.cbSupportLogLevels = c.logLevel;
        EXPECT_EQ(StoreOptionsPages(pages, container, dm), c.restart) << c.what;
    }
}

TEST(OptionsPages, SmallRules) {
    EXPECT_EQ(WholeNumberOr("12", 0), 12);
    EXPECT_EQ(WholeNumberOr(" 7 ", 0), 7);
    EXPECT_EQ(WholeNumberOr("1.5", 30), 30);
    EXPECT_EQ(WholeNumberOr("", 8), 8);
    EXPECT_EQ(WholeNumberOr("99999999999", 4), 4);
    EXPECT_TRUE(ValidRightEdge("1"));
    EXPECT_FALSE(ValidRightEdge("0"));
    EXPECT_FALSE(ValidRightEdge("-3"));
    EXPECT_FALSE(ValidRightEdge("wide"));
    EXPECT_EQ(PositionToDelay(0), 500);
    EXPECT_EQ(PositionToDelay(20), 2500);
    EXPECT_EQ(DelayToPosition(500), 0);
    EXPECT_EQ(DelayToPosition(99999), 20);
    EXPECT_EQ(LastCheckedText(1), "Never");
}

TEST(EditorOptionsFile, DefaultsWriteNothingAndDamageKeepsWhatWasRead) {
    testing_support::TempFolder folder;
    TSynEditorOptionsContainer defaults;
    defaults.SaveToFile(folder / "options");
    std::string bytes = ReadFile(folder / "options");
    EXPECT_EQ(bytes, std::string("TPF0\x1aTSynEditorOptionsContainer") + std::string(3, '\0'));

    TSynEditorOptionsContainer changed;
    changed.SetOption(eoAutoIndent, false);
    changed.TabWidth = 3;
    changed.Font.Name = "DejaVu Sans Mono";
    changed.InsertCaret = ctBlock;
    changed.Keystrokes.Items.resize(2);
    changed.SaveToFile(folder / "options");
    TSynEditorOptionsContainer reread;
    reread.LoadFromFile(folder / "options");
    EXPECT_TRUE(reread == changed);

    // A keystroke list cut short: the properties before it stay read.
    std::string full = ReadFile(folder / "options");
    WriteFile(folder / "cut", full.substr(0, full.size() - 6));
    TSynEditorOptionsContainer partial;
    partial.LoadFromFile(folder / "cut");
    EXPECT_EQ(partial.TabWidth, 3);
    EXPECT_EQ(partial.Font.Name, "DejaVu Sans Mono");
}

TEST(EditorKeystrokes, TakenCombinationsAreRefused) {
    TSynEditKeyStrokes strokes;
    strokes.ResetDefaults();
    int copy = strokes.FindKeys(kw::scCtrl | 'C', 0);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(EditorCommandText(strokes.Items[size_t(copy)].Command, false), "ecCopy");
    EXPECT_EQ(EditorCommandText(1001, false), "User Command");
    EXPECT_EQ(EditorCommandText(9999 - 9000, false), "999");
    strokes.Items.push_back(TSynEditKeyStroke{604, 0, 0});
    size_t added = strokes.Items.size() - 1;
    EXPECT_THROW(strokes.SetKeys(added, kw::scCtrl | 'V', 0), ESynKeyError);       // taken
    EXPECT_THROW(strokes.SetKeys(added, kw::scCtrl | 'V', kw::scCtrl | 'B'), ESynKeyError);  // first key taken
    strokes.OnValidateKeystroke = [](kw::TShortCut first, kw::TShortCut) {
        if (first == (kw::scCtrl | 'O')) throw ESynKeyError("That shortcut is in use on the Main Menu");
    };
    EXPECT_THROW(strokes.SetKeys(added, kw::scCtrl | 'O', 0), ESynKeyError);
    EXPECT_EQ(strokes.Items[added].ShortCut, 0);
    strokes.SetKeys(added, kw::scCtrl | 'K', kw::scCtrl | 'C');
    EXPECT_EQ(strokes.Items[added].Text(), "Ctrl+K Ctrl+C");
    EXPECT_THROW(strokes.SetKeys(0, kw::scCtrl | 'K', 0), ESynKeyError);  // a chord's first key
    TSynEditorCommand command = 0;
    EXPECT_TRUE(IdentToEditorCommand("ecselectall", command));
    EXPECT_EQ(command, 199);
    EXPECT_FALSE(IdentToEditorCommand("ecNoSuchThing", command));
}

TEST(OptionsPages, ColoursOfACopyReachTheHighlighterAndItsFileOnlyAfterOk) {
    ScopedDataFolder data;
    TdmIKG dm;
    dm.DataModuleCreate();
    TSynEditorOptionsContainer container;
    TOptionsPages pages;
    FillOptionsPages(pages, container, dm);
    auto lumora = std::find_if(pages.Languages.begin(), pages.Languages.end(),
                               [](const TLanguageFiles& language) { return language.Name == "Lumora!"; });
    ASSERT_NE(lumora, pages.Languages.end());
    ASSERT_TRUE(lumora->Copy);
    int index = lumora->HighlighterIndex;
    TSynCustomHighlighter* real = dm.GetHighlighter(index);
    TSynHighlighterAttributes* comment = nullptr;
    for (int i = 0; i < lumora->Copy->GetAttribCount(); ++i)
        if (lumora->Copy->GetAttribute(i)->Name() == "Comment") comment = lumora->Copy->GetAttribute(i);
    ASSERT_NE(comment, nullptr);
    comment->SetForeground(kw::clRed);
    lumora->Copy->SetActiveLineColor(kw::clYellow);
    // Only the copy changed so far.
    auto realComment = [&] {
        for (int i = 0; i < real->GetAttribCount(); ++i)
            if (real->GetAttribute(i)->Name() == "Comment") return real->GetAttribute(i)->Foreground();
        return kw::clNone;
    };
    EXPECT_NE(realComment(), kw::clRed);
    StoreOptionsPages(pages, container, dm);
    EXPECT_EQ(realComment(), kw::clRed);
    EXPECT_EQ(real->ActiveLineColor(), kw::clYellow);
    EXPECT_TRUE(kw::fileExists(dm.GetColorsFile(index)));
    // Languages whose colours did not change get no file.
    int other = pages.Languages.front().Name == "Lumora!" ? pages.Languages.back().HighlighterIndex
                                                          : pages.Languages.front().HighlighterIndex;
    ASSERT_GE(other, 0);
    EXPECT_FALSE(kw::fileExists(dm.GetColorsFile(other)));
}
