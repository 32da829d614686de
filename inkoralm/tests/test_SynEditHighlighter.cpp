// The highlighter base: attributes, change notification, the same-identifier
// state, Assign, the colour file and the registry form of the colours.
#include "dialogs/SynEditHighlighter.h"

#include "TestFolders.h"
#include "dialogs/SynHighlighterAny.h"
#include "kw/kwExceptions.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"
#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// Counts the notifications of a highlighter's change chain.
struct ChangeCounter {
    explicit ChangeCounter(TSynCustomHighlighter& h) : highlighter(h) {
        h.HookAttrChangeEvent(this, [this](TSynCustomHighlighter*) { ++count; });
    }
    ~ChangeCounter() { highlighter.UnhookAttrChangeEvent(this); }
    TSynCustomHighlighter& highlighter;
    int count = 0;
};

TEST(HighlighterAttributes, SettersNotifyOnlyRealChanges) {
    TSynHighlighterAttributes attribute("Comment");
    int changes = 0;
    attribute.OnChange = [&changes](TSynHighlighterAttributes*) { ++changes; };
    EXPECT_EQ(attribute.Background(), kw::clNone);
    EXPECT_EQ(attribute.Foreground(), kw::clNone);
    EXPECT_EQ(attribute.Style(), 0);
    attribute.SetForeground(kw::clRed);
    attribute.SetForeground(kw::clRed);
    attribute.SetStyle(fsBold | fsItalic);
    attribute.SetBackground(kw::clNone);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(attribute.IsForegroundStored());
    attribute.SaveDefaults();
    EXPECT_FALSE(attribute.IsForegroundStored());
    attribute.SetStyleFromInt(0xF0 | fsUnderline);  // bits above the four styles are ignored
    EXPECT_EQ(attribute.GetStyleAsInt(), fsUnderline);
    TSynHighlighterAttributes other("Other");
    other.SetForeground(kw::clRed);
    other.SetStyle(fsUnderline);
    changes = 0;
    attribute.Assign(other);  // name taken, values equal: no change
    EXPECT_EQ(attribute.Name(), "Other");
    EXPECT_EQ(changes, 0);
    other.SetBackground(kw::clBlue);
    attribute.Assign(other);
    EXPECT_EQ(changes, 1);
}

TEST(HighlighterBase, AttributeListIsSortedAndBounded) {
    TSynLumoraSyn lm;
    ASSERT_EQ(lm.GetAttribCount(), 16);
    for (int i = 1; i < lm.GetAttribCount(); ++i)
        EXPECT_LT(kw::compareIgnoreCase(lm.GetAttribute(i - 1)->Name(), lm.GetAttribute(i)->Name()), 0);
    EXPECT_EQ(lm.GetAttribute(-1), nullptr);
    EXPECT_EQ(lm.GetAttribute(lm.GetAttribCount()), nullptr);
    EXPECT_NE(lm.SameIdentifierAttribute(), nullptr);
    EXPECT_EQ(lm.SameIdentifierAttribute()->Name(), "SameIdentifier");
    EXPECT_EQ(lm.ActiveLineColor(), kw::clNone);
    EXPECT_TRUE(lm.Enabled());
    EXPECT_TRUE(lm.WordBreakChars().test('.'));
    EXPECT_FALSE(lm.WordBreakChars().test('_'));
}

class DuplicateAttributes : public TSynAnySyn {
public:
    DuplicateAttributes() { AddAttribute("COMMENT"); }
};

TEST(HighlighterBase, ADuplicateStorageNameFailsConstruction) {
    EXPECT_THROW(DuplicateAttributes(), kw::EListError);
}

TEST(HighlighterBase, ChangesReachTheChainOnce) {
    TSynLumoraSyn lm;
    ChangeCounter counter(lm);
    lm.CommentAttri->SetForeground(kw::clGreen);
    lm.SetEnabled(false);
    lm.SetEnabled(false);
    lm.SetActiveLineColor(kw::clYellow);
    lm.SetHighlightSameIdentifier(true);
    EXPECT_EQ(counter.count, 4);
    // A word that differs only in case changes nothing.
    lm.SetSameIdentifierWord("Total");
    lm.SetSameIdentifierWord("TOTAL");
    EXPECT_EQ(counter.count, 5);
    EXPECT_EQ(lm.SameIdentifierWord(), "Total");
    lm.SetSameIdentifierWord("other");
    EXPECT_EQ(counter.count, 6);
    // While updating, changes are collected into one notification.
    lm.BeginUpdate();
    lm.KeyAttri->SetStyle(0);
    lm.StringAttri->SetForeground(kw::clRed);
    EXPECT_EQ(counter.count, 6);
    lm.EndUpdate();
    EXPECT_EQ(counter.count, 7);
}

TEST(HighlighterBase, FreeNotificationComesBeforeTheHighlighterGoes) {
    bool told = false;
    {
        TSynLumoraSyn lm;
        lm.HookFreeNotification(&told, [&told](TSynCustomHighlighter* h) {
            told = true;
            h->UnhookFreeNotification(&told);  // unhooking while being told is allowed
        });
    }
    EXPECT_TRUE(told);
}

TEST(HighlighterBase, AssignTakesColoursByStorageName) {
    TSynLumoraSyn source, target;
    source.CommentAttri->SetForeground(kw::clRed);
    source.FormsAttri->SetStyle(fsUnderline);
    source.SetActiveLineColor(kw::clAqua);
    source.SetDefaultFilter("Lumora (*.lms)|*.lms");
    target.Assign(source);
    EXPECT_EQ(target.CommentAttri->Foreground(), kw::clRed);
    EXPECT_EQ(target.FormsAttri->Style(), fsUnderline);
    EXPECT_EQ(target.ActiveLineColor(), kw::clAqua);
    EXPECT_EQ(target.GetDefaultFilter(), "Lumora (*.lms)|*.lms");
    // A highlighter of another class gives the attributes of the same name only.
    TSynAnySyn any;
    any.CommentAttri->SetForeground(kw::clBlue);
    any.ConstantAttri->SetForeground(kw::clGreen);
    target.Assign(any);
    EXPECT_EQ(target.CommentAttri->Foreground(), kw::clBlue);
    EXPECT_EQ(target.KeyAttri->Style(), fsBold);
}

TEST(ColourFile, SaveAndLoadRoundTrip) {
    TempFolder folder;
    std::string file = folder / "syn_qds.ini";
    WriteFile(file, "[Other]\nKept=1\n");
    TSynLumoraSyn saved;
    saved.CommentAttri->SetForeground(kw::clBtnFace);  // a system colour is negative on file
    saved.KeyAttri->SetBackground(kw::RGB(1, 2, 3));
    saved.LabelAttri->SetStyle(fsBold | fsStrikeOut);
    saved.SetActiveLineColor(kw::RGB(200, 200, 255));
    EXPECT_TRUE(saved.SaveToFile(file));
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Other]\nKept=1\n"), std::string::npos);
    EXPECT_NE(text.find("[Comment]\nBackground=536870911\nForeground=-16777201\nStyle=2\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Label]\nBackground=536870911\nForeground=536870911\nStyle=9\n"), std::string::npos);
    EXPECT_NE(text.find("[ActiveLine]\nColor=16763080"), std::string::npos);
    TSynLumoraSyn loaded;
    EXPECT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.CommentAttri->Foreground(), kw::clBtnFace);
    EXPECT_EQ(loaded.KeyAttri->Background(), kw::RGB(1, 2, 3));
    EXPECT_EQ(loaded.KeyAttri->Style(), fsBold);
    EXPECT_EQ(loaded.LabelAttri->Style(), fsBold | fsStrikeOut);
    EXPECT_EQ(loaded.ActiveLineColor(), kw::RGB(200, 200, 255));
}

TEST(ColourFile, MissingSectionsKeepColoursAndReportFalse) {
    TempFolder folder;
    std::string file = folder / "syn_qds.ini";
    TSynLumoraSyn saved;
    saved.StringAttri->SetForeground(kw::clMaroon);
    saved.SaveToFile(file);
    // Comment emptied, Number gone, a value that is no number, a missing ActiveLine.
    std::string text = ReadFile(file);
    auto cut = [&text](const std::string& from, const std::string& to) {
        size_t start = text.find(from);
        text.erase(start, text.find(to, start) - start);
    };
    cut("Background=536870911\nForeground=8388608\nStyle=2\n", "[");
    cut("[Number]", "[Reserved Word]");
    cut("[ActiveLine]", "\xff");
    size_t symbol = text.find("[Symbol]\nBackground=536870911\nForeground=536870911");
    ASSERT_NE(symbol, std::string::npos);
    text.replace(text.find("Foreground=536870911", symbol), 20, "Foreground=red");
    WriteFile(file, text);
    TSynLumoraSyn loaded;
    loaded.CommentAttri->SetForeground(kw::clLime);
    loaded.SymbolAttri->SetForeground(kw::clLime);
    loaded.SetActiveLineColor(kw::clYellow);
    EXPECT_FALSE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.CommentAttri->Foreground(), kw::clLime);
    EXPECT_EQ(loaded.SymbolAttri->Foreground(), kw::clLime);
    EXPECT_EQ(loaded.StringAttri->Foreground(), kw::clMaroon);  // the others are applied
    EXPECT_EQ(loaded.ActiveLineColor(), kw::clNone);
    // A file that is not there at all.
    TSynLumoraSyn fresh;
    EXPECT_FALSE(fresh.LoadFromFile(folder / "none.ini"));
    EXPECT_EQ(fresh.CommentAttri->Foreground(), kw::clNavy);
}

TEST(ColourFile, AnUnwritableFileRaises) {
    TempFolder folder;
    TSynLumoraSyn lm;
    EXPECT_THROW(lm.SaveToFile(folder / "missing/sub/syn.ini"), kw::EFileError);
}

TEST(ColourRegistry, SubkeysPerAttribute) {
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    TSynLumoraSyn lm;
    EXPECT_FALSE(lm.LoadFromRegistry(kw::RootKey::HKEY_CURRENT_USER, "Software\\Test\\Colors"));
    lm.FloatAttri->SetForeground(kw::clTeal);
    EXPECT_TRUE(lm.SaveToRegistry(kw::RootKey::HKEY_CURRENT_USER, "Software\\Test\\Colors"));
    std::string text = ReadFile(kw::registryFilePath(kw::RootKey::HKEY_CURRENT_USER));
    EXPECT_NE(text.find("[Software\\Test\\Colors\\Float]\nBackground=536870911\nForeground=8421376\n"),
              std::string::npos);
    TSynLumoraSyn loaded;
    EXPECT_TRUE(loaded.LoadFromRegistry(kw::RootKey::HKEY_CURRENT_USER, "Software\\Test\\Colors"));
    EXPECT_EQ(loaded.FloatAttri->Foreground(), kw::clTeal);
    // Another highlighter finds its own attributes only in part.
    TSynAnySyn any;
    EXPECT_FALSE(any.LoadFromRegistry(kw::RootKey::HKEY_CURRENT_USER, "Software\\Test\\Colors"));
}

TEST(HighlighterClasses, TheLumoraClassIsRegistered) {
    bool found = false;
    for (const THighlighterClass& entry : GetPlaceableHighlighters())
        if (entry.languageName == "Lumora!") found = entry.create()->GetLanguageName() == "Lumora!";
    EXPECT_TRUE(found);
}

}  // namespace
