// Key bindings: shortcut texts, the bindings file in both forms, applying a
// file to the actions, and the dialogs' rules.
#include "kw/kwKeyBindings.h"

#include "TestFolders.h"
#include "kw/kwExceptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace kw;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

class FakeAction : public TBindableAction {
public:
    FakeAction(std::string name, std::string category, TShortCut shortCut, std::string caption = "")
        : m_name(std::move(name)), m_category(std::move(category)), m_caption(std::move(caption)), m_shortCut(shortCut) {}
    std::string Name() const override { return m_name; }
    std::string Caption() const override { return m_caption.empty() ? "&" + m_name : m_caption; }
    std::string Category() const override { return m_category; }
    std::string Hint() const override { return m_name + "|Does " + m_name; }
    TShortCut ShortCut() const override { return m_shortCut; }
    void SetShortCut(TShortCut shortCut) override {
        m_shortCut = shortCut;
        ++Sets;
    }
    int Sets = 0;

private:
    std::string m_name, m_category, m_caption;
    TShortCut m_shortCut;
};

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ShortCutTexts, BothWaysThroughATable) {
    struct Case {
        TShortCut shortCut;
        const char* text;
        const char* accel;
    } cases[] = {
        {scCtrl | 'N', "Ctrl+N", "Ctrl+N"},
        {scShift | scCtrl | 'S', "Shift+Ctrl+S", "Ctrl+Shift+S"},
        {scAlt | (VK_F1 + 3), "Alt+F4", "Alt+F4"},
        {scCtrl | scAlt | '0', "Ctrl+Alt+0", "Ctrl+Alt+0"},
        {VK_NEXT, "PgDn", "PgDn"},
        {scShift | VK_BACK, "Shift+BkSp", "Shift+Back"},
        {VK_F12, "F12", "F12"},
        {scCtrl | VK_DELETE, "Ctrl+Del", "Ctrl+Del"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
        EXPECT_EQ(ShortCutToAccelText(c.shortCut), c.accel);
        EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
    }
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(ShortCutToText(scCtrl), "");  // a modifier alone is no shortcut
    EXPECT_EQ(TextToShortCut("ctrl+shift+n"), scCtrl | scShift | 'N');
    EXPECT_EQ(TextToShortCut("Hyper+N"), 0);
    EXPECT_EQ(TextToShortCut(""), 0);
}

TEST(BindingsFile, TextFormWritesTheValueOnlyWhereItDiffersFromTheDefault) {
    FakeAction fileNew("FileNew", "File", scCtrl | 'N');
    FakeAction fileClose("FileClose", "File", 0);
    TkwActionKeyBindings bindings;
    bindings.AddActionList({&fileNew, &fileClose});
    bindings.CaptureBindings();
    std::string text = bindings.SaveBindingsToStream(false);
    EXPECT_EQ(text.rfind("object TkwBindingStorage", 0), 0u) << text;
    EXPECT_NE(text.find("KeyBinding = 16462"), std::string::npos) << text;
    // One KeyBinding line only: the item without a shortcut has none.
    EXPECT_EQ(text.find("KeyBinding", text.find("KeyBinding = 16462") + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("ImageIndex"), std::string::npos);
    EXPECT_EQ(text.find("DesignLocked"), std::string::npos);

    // Both forms read back to the same collection.
    for (bool binary : {false, true}) {
        TkwActionKeyBindings other;
        other.LoadBindingsFromStream(bindings.SaveBindingsToStream(binary), binary);
        EXPECT_EQ(other.Bindings, bindings.Bindings);
    }
}

TEST(BindingsFile, AFileSavedInOneFormLoadsWhicheverFormIsAskedFor) {
    TempFolder folder;
    FakeAction find("SearchFind", "Search", scCtrl | 'F');
    TkwActionKeyBindings saver;
    saver.AddAction(&find);
    saver.CaptureBindings();
    saver.Bindings[0].KeyBinding = scCtrl | scShift | 'F';
    saver.SaveBindingsToFile(folder / "binary.bin", true);
    FakeAction target("SearchFind", "Search", scCtrl | 'F');
    TkwActionKeyBindings loader;
    loader.AddAction(&target);
    loader.LoadBindingsFromFile(folder / "binary.bin", false);
    EXPECT_EQ(target.ShortCut(), scCtrl | scShift | 'F');
}

TEST(ApplyBindings, UnknownItemsStayMissingActionsAreAppendedOnlyChangesAreReported) {
    FakeAction a("A", "Cat", scCtrl | 'A'), b("B", "Cat", scCtrl | 'B'), c("C", "Cat", 0);
    TkwActionKeyBindings bindings;
    bindings.AddActionList({&a, &b});
    FakeAction duplicate("a", "Other", scCtrl | 'Q');
    bindings.AddAction(&duplicate);  // the first registration wins
    bindings.AddAction(&c);
    ASSERT_EQ(bindings.Actions().size(), 3u);
    std::vector<std::pair<TShortCut, TShortCut>> changes;
    bindings.OnShortCutChange = [&](TkwActionKeyBindings&, TShortCut from, TShortCut to) {
        changes.emplace_back(from, to);
        throw std::runtime_error("ignored");
    };
    TkwKeyBindingItem gone;
    gone.ActionName = "RemovedLongAgo";
    gone.KeyBinding = scCtrl | 'R';
    TkwKeyBindingItem itemA;
    itemA.ActionName = "a";  // names compare without regard to case
    itemA.KeyBinding = scCtrl | 'A';
    TkwKeyBindingItem itemB;
    itemB.ActionName = "B";
    itemB.KeyBinding = scAlt | 'B';
    bindings.Bindings = {gone, itemA, itemB};
    bindings.ApplyBindings();
    EXPECT_EQ(a.ShortCut(), scCtrl | 'A');
    EXPECT_EQ(b.ShortCut(), scAlt | 'B');
    ASSERT_EQ(changes.size(), 1u);  // A kept its shortcut; the handler's failure stopped nothing
    EXPECT_EQ(changes[0], std::make_pair(TShortCut(scCtrl | 'B'), TShortCut(scAlt | 'B')));
    ASSERT_EQ(bindings.Bindings.size(), 4u);
    EXPECT_EQ(bindings.Bindings[0].ActionName, "RemovedLongAgo");
    EXPECT_EQ(bindings.Bindings[3].ActionName, "C");
    EXPECT_EQ(bindings.Bindings[3].Description, "C|Does C");
}

TEST(ApplyBindings, AFileOfAnotherMenuLayoutShowsTheMessageAndAbortsQuietly) {
    TempFolder folder;
    FakeAction a("A", "Cat", scCtrl | 'A');
    TkwActionKeyBindings bindings;
    bindings.AddAction(&a);
    std::vector<std::string> shown;
    bindings.OnShowMessage = [&](const std::string& text) { shown.push_back(text); };
    // An older menu's file: an item of an action that is gone, and one whose
    // value is no shortcut this menu can hold.
    WriteFile(folder / "old.actbindings",
              "object TkwBindingStorage\r\n  Items = <\r\n    item\r\n      ActionName = 'ToolsOldThing'\r\n"
              "      KeyBinding = 16468\r\n    end\r\n    item\r\n      ActionName = 'A'\r\n"
              "      KeyBinding = 70000\r\n    end>\r\nend\r\n");
    EXPECT_THROW(bindings.LoadBindingsFromFile(folder / "old.actbindings", false), EAbort);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Menu structure has changed, unable to properly load last shortcut settings");
    EXPECT_EQ(a.ShortCut(), scCtrl | 'A');
}

TEST(BindingsFile, MissingGarbageAndReadOnlyFiles) {
    TempFolder folder;
    FakeAction a("A", "Cat", scCtrl | 'A');
    TkwActionKeyBindings bindings;
    bindings.AddAction(&a);
    bindings.LoadBindingsFromFile(folder / "missing", false);  // nothing
    EXPECT_TRUE(bindings.Bindings.empty());
    WriteFile(folder / "garbage", "object TSomethingElse\r\n  Items = 3\r\nend\r\n");
    EXPECT_THROW(bindings.LoadBindingsFromFile(folder / "garbage", false), EStreamError);
    WriteFile(folder / "truncated", "TPF0\x11TkwBindingStorage\x00\x05Items\x0e\x01");
    EXPECT_THROW(bindings.LoadBindingsFromFile(folder / "truncated", true), EStreamError);

    bindings.CaptureBindings();
    std::string path = folder / "InkoraLM.actbindings";
    WriteFile(path, "old content");
    ::chmod(path.c_str(), 0444);
    auto before = FolderEntries(folder.Path());
    try {
        bindings.SaveBindingsToFile(path, false);
        FAIL() << "saving over a read-only file succeeded";
    } catch (const EFileError& failure) {
        EXPECT_STREQ(failure.what(), "Unable to open file for writing");
    }
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(FolderEntries(folder.Path()), before);  // no temporary file left
    ::chmod(path.c_str(), 0644);
    bindings.SaveBindingsToFile(path, false);
    EXPECT_NE(ReadFile(path).find("ActionName = 'A'"), std::string::npos);
}

TEST(BindingsDialogRules, CategoriesConflictsAndTheKeyList) {
    TkwKeyBindingCollection items(5);
    const char* categories[] = {"File", "Hidden Tools", "Edit", "File", "hidden"};
    const char* names[] = {"FileNew", "ToolSecret", "EditCopy", "FileOpen", "X"};
    TShortCut keys[] = {TShortCut(scCtrl | 'N'), TShortCut(scCtrl | 'N'), TShortCut(scCtrl | 'C'), TShortCut(scCtrl | 'N'), 0};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].Category = categories[i];
        items[i].ActionName = names[i];
        items[i].ActionCaption = std::string("&") + names[i];
        items[i].KeyBinding = keys[i];
    }
    EXPECT_EQ(BindingCategories(items), (std::vector<std::string>{"File", "Edit"}));
    EXPECT_EQ(BindingsOfCategory(items, "File"), (std::vector<size_t>{0, 3}));
    EXPECT_EQ(BindingDisplayText(items[0], false), "FileNew");
    EXPECT_EQ(BindingConflictText(items, 0, true), "The same binding is also used by FileOpen, ToolSecret");
    EXPECT_EQ(BindingConflictText(items, 0, false),
              "The same binding is also used by \"FileOpen\" , \"ToolSecret\" ");
    EXPECT_EQ(BindingConflictText(items, 2, true), "");
    EXPECT_EQ(BindingShortCutText(items[4]), "(None)");
    EXPECT_TRUE(BindingInUse(items, 2, scCtrl | 'N'));
    EXPECT_FALSE(BindingInUse(items, 2, scCtrl | 'C'));  // its own shortcut
    EXPECT_FALSE(BindingInUse(items, 2, 0));

    const auto& list = BindingKeyList();
    ASSERT_EQ(list.size(), 1u + 26 + 10 + 1 + 12 + 11);
    EXPECT_EQ(list[37], "0");
    EXPECT_EQ(BindingKeyIndex(scCtrl | 'N'), 14);
    EXPECT_EQ(BindingKeyIndex(scAlt | (VK_F1 + 4)), 38 + 4);
    EXPECT_EQ(BindingKeyIndex(VK_RETURN), -1);  // not in the list
    EXPECT_EQ(BindingFromKeyEntry(14, false, true, true), scCtrl | scShift | 'N');
    EXPECT_EQ(BindingFromKeyEntry(0, true, true, true), 0);   // "(None)"
    EXPECT_EQ(BindingFromKeyEntry(-1, true, false, false), 0);  // no key: no shortcut
    EXPECT_EQ(BindingFromKeyEntry(int(list.size()) - 1, true, false, false), scAlt | VK_BACK);
}
