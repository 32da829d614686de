// The lists of the small tool windows: bookmarks by file, the hints/warnings/
// errors rows with their filters, order and jumps, quick-jump blocks, program
// messages by kind and the library imports tree.
#include "tests/TestFolders.h"

#include "shell/InkoraToolLists.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

TLMStringList& Fill(TLMStringList& list, std::initializer_list<std::array<const char*, 3>> rows) {
    for (const auto& row : rows) list.AddItem(row[0], row[1], row[2]);
    return list;
}

TEST(GlobalBookmarks, FileRowsComeAndGoWithTheirBookmarks) {
    kw::TkwTreeListView tree;
    tree.SepChar = BOOKMARK_SEP;
    AddGlobalBookmark(tree, "/p/a.lms", 3, "00100 PRINT");
    AddGlobalBookmark(tree, "/p/a.lms", 3, "00110 STOP");  // the same number again replaces the text
    AddGlobalBookmark(tree, "/p/a.lms", 5, "00200 END");
    ASSERT_EQ(tree.Items().TopLevelCount(), 1);
    kw::TkwTreeListViewNode* file = tree.Items().TopLevel(0);
    EXPECT_TRUE(file->GetGroupRow());
    ASSERT_EQ(file->GetCount(), 2);
    EXPECT_EQ(file->Item(0)->ColumnText(1), "00110 STOP");
    std::string name;
    int number = 0;
    EXPECT_TRUE(GlobalBookmarkTarget(file->Item(1), name, number));
    EXPECT_EQ(name, "/p/a.lms");
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(GlobalBookmarkTarget(file, name, number));
    file->Item(1)->SetText("x");
    EXPECT_TRUE(GlobalBookmarkTarget(file->Item(1), name, number));
    EXPECT_EQ(number, 1);  // not a number
    RemoveGlobalBookmark(tree, "/p/a.lms", 3);
    RemoveGlobalBookmark(tree, "/p/a.lms", 99);
    EXPECT_EQ(tree.Items().TopLevelCount(), 1);
    tree.Items().TopLevel(0)->Item(0)->SetText("5");
    RemoveGlobalBookmark(tree, "/p/a.lms", 5);
    EXPECT_EQ(tree.Items().TopLevelCount(), 0);
}

TEST(HintsWarningsErrors, RowsFollowTheFiltersAndSyntaxErrorsAlwaysShow) {
    TLMStringList hints, warnings, errors, syntax;
    Fill(hints, {{{"[FOO] unused", "00100", ""}}});
    Fill(warnings, {{{"[BAR] warned", "00200", ""}}});
    Fill(errors, {{{"no brackets", "00300", ""}}});
    Fill(syntax, {{{"Syntax [00400] bad", "00400", "PRINT ("}}, {{"Syntax [00500] worse", "00500", "GOTO"}}});
    const std::string S(1, HWE_SEP);
    std::vector<std::string> all = HWERows(hints, warnings, errors, syntax, THWEFilters());
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], "H" + S + "[FOO] unused" + S + "00100");
    EXPECT_EQ(all[4], "S" + S + "Syntax [00500] worse" + S + "00500" + S + "GOTO");
    THWEFilters none{false, false, false, false};
    EXPECT_EQ(HWERows(hints, warnings, errors, syntax, none).size(), 2u);
    // Reverse order: the top row is the last syntax error.
    EXPECT_EQ(HWEListRow(0, 5, true), 4);
    EXPECT_EQ(HWEListRow(0, 5, false), 0);
    THWEJump s = HWEJumpOf(all[4]);
    EXPECT_EQ(s.Reference, "00500");
    EXPECT_EQ(s.Text, "GOTO");
    THWEJump h = HWEJumpOf(all[0]);
    EXPECT_EQ(h.Reference, "00100");
    EXPECT_EQ(h.Label, "FOO");
    EXPECT_EQ(HWEJumpOf(all[2]).Label, "");
}

TEST(HintsWarningsErrors, FiltersKeepTheirStateInTheVisualParameters) {
    testing_support::TempFolder folder;
    std::string file = folder.Path() + "/InkoraLM.visparm";
    THWEFilters defaults = LoadHWEFilters(file);
    EXPECT_TRUE(defaults.Hints && defaults.Warnings && defaults.Errors && !defaults.Reverse);
    SaveHWEFilters(file, THWEFilters{false, true, false, true});
    THWEFilters read = LoadHWEFilters(file);
    EXPECT_FALSE(read.Hints);
    EXPECT_TRUE(read.Warnings);
    EXPECT_FALSE(read.Errors);
    EXPECT_TRUE(read.Reverse);
}

TEST(QuickJumps, EachTabListsTheFirstBlockOfItsKind) {
    TLMStringList labels, forms, funcs;
    Fill(labels, {{{"START", "00100", ""}}, {{"Loop", "00200", ""}}});
    Fill(forms, {{{"F1", "00300", ""}}});
    TQuickJumpTargets targets;
    targets.AddTargets(labels, "label");
    targets.AddTargets(forms, "form");
    targets.AddTargets(funcs, "func");
    targets.AddTargets(labels, "label");  // a later block of labels is not listed
    EXPECT_EQ(targets.Names(0), (std::vector<std::string>{"START", "Loop"}));
    EXPECT_EQ(targets.Names(1), (std::vector<std::string>{"F1"}));
    EXPECT_TRUE(targets.Names(2).empty());
    EXPECT_TRUE(targets.Names(7).empty());
    std::string ref, name;
    EXPECT_TRUE(targets.Find("loop", ref, name));
    EXPECT_EQ(ref, "00200");
    EXPECT_EQ(name, "Loop");
    EXPECT_FALSE(targets.Find("nowhere", ref, name));
}

TEST(ProgramMessages, TabsCountTheirKindsAndClearOnlyTheirOwn) {
    TInkoraMessages messages;
    EXPECT_EQ(messages.AddMessage("Update", "New Updated Files Found! \r\nline 2", mkSystem), 0);
    messages.AddMessage("dbg", "one", mkLMDebugger);
    messages.AddMessage("dbg", "two", mkLMDebugger);
    auto captions = messages.TabCaptions();
    EXPECT_EQ(captions[0], "Plug-ins");
    EXPECT_EQ(captions[1], "System (1)");
    EXPECT_EQ(captions[2], "LM Debugger (2)");
    EXPECT_TRUE(messages.Listed(mkPlugins).empty());
    ASSERT_EQ(messages.Listed(mkSystem).size(), 1u);
    EXPECT_EQ(messages.Listed(mkSystem)[0]->Lines.size(), 2u);
    EXPECT_EQ(messages.Listed(mkSystem)[0]->Text(), "New Updated Files Found! \r\nline 2");
    messages.ClearTab(mkLMDebugger);
    EXPECT_EQ(messages.TabCaptions()[2], "LM Debugger");
    EXPECT_EQ(messages.TabCaptions()[1], "System (1)");
    messages.Delete(messages.Listed(mkSystem)[0]->ID);
    EXPECT_TRUE(messages.Items().empty());
    EXPECT_THROW(messages.Listed(4), kw::Exception);
}

TEST(LibraryImports, ALibraryShowsOnceWithAllItsFunctions) {
    kw::TkwTreeListView tree;
    tree.SepChar = '\x01';
    TLibraryImports imports;
    imports.AddImport(" mylib.lms ", " FNA ");
    imports.AddImport("mylib.lms", "FNB");
    imports.AddImport("other.lms", "FNC");
    imports.ShowImports(tree);
    ASSERT_EQ(tree.Items().TopLevelCount(), 2);
    EXPECT_EQ(tree.Items().TopLevel(0)->GetText(), "mylib.lms");
    EXPECT_EQ(tree.Items().TopLevel(0)->GetCount(), 2);
    EXPECT_EQ(tree.Items().TopLevel(0)->Item(0)->GetText(), "FNA");
    EXPECT_EQ(imports.Pending(), 0);
    imports.ShowImports(tree);  // nothing queued: an empty tree
    EXPECT_EQ(tree.Items().TopLevelCount(), 0);
}

}  // namespace
