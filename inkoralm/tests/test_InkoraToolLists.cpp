// The lists of the small tool windows: bookmarks by file and program
// messages by kind.
#include "shell/InkoraToolLists.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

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

}  // namespace
