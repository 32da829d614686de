// The search-results model: file counts, line tracking through the pane's
// plug-in, and the results window's sets, captions and status texts.
#include "shell/InkoraEditorCollection.h"
#include "shell/SearchResults.h"
#include "shell/SearchResultsView.h"

#include <gtest/gtest.h>

using namespace inkora;

namespace {

std::vector<int> lineNumbers(const TSearchResultCollectionItem& set) {
    std::vector<int> numbers;
    for (const std::string& line : set.Lines) numbers.push_back(ParseHitLine(line).Line);
    return numbers;
}

}  // namespace

TEST(SearchResultsModel, FileCountGrowsAtEveryChangeOfFile) {
    TSearchResultsCollection results;
    TSearchResultCollectionItem& grouped = *results.Add();
    for (const char* file : {"a", "a", "a", "b", "b"}) AddHit(grouped, MakeHitLine(file, 1, 1, 1, "x"));
    EXPECT_EQ(grouped.FileCount, 2);
    TSearchResultCollectionItem& alternating = *results.Add();
    for (const char* file : {"a", "b", "a", "b"}) AddHit(alternating, MakeHitLine(file, 1, 1, 1, "x"));
    EXPECT_EQ(alternating.FileCount, 4);
    EXPECT_EQ(alternating.ID, 1);

    THitFields fields = ParseHitLine(MakeHitLine("/f.lms", 12, 7, 3, "00100 LET A=1"));
    EXPECT_EQ(fields.FileName, "/f.lms");
    EXPECT_EQ(fields.Line, 12);
    EXPECT_EQ(fields.Column, 7);
    EXPECT_EQ(fields.Length, 3);
    EXPECT_EQ(fields.Text, "00100 LET A=1");
    THitFields broken = ParseHitLine("/f.lms\x01x\x01y\x01z\x01t");
    EXPECT_EQ(broken.Line, -1);
    EXPECT_EQ(broken.Column, 1);
    EXPECT_EQ(broken.Length, 0);
}

// Lines inserted or deleted in the current document move its hits below
// the change, one queued update per idle pass.
TEST(SearchResultsModel, HitsFollowInsertedAndDeletedLines) {
    TSearchResultsCollection results;
    TInkoraEditorCollection documents;
    TInkoraEditorCollectionItem* current = documents.Add();
    current->FileName = "/work/doc.txt";
    documents.CurrentDocument = current;
    TSearchResultCollectionItem& set = *results.Add();
    AddHit(set, MakeHitLine("/work/other.txt", 10, 1, 1, "x"));
    for (int line : {4, 5, 9, 10}) AddHit(set, MakeHitLine("/work/doc.txt", line, 1, 1, "x"));
    AddHit(set, MakeHitLine("/work/other.txt", 10, 1, 1, "x"));
    AddHit(set, MakeHitLine("/work/doc.txt", 20, 1, 1, "x"));  // after another file's run: left alone

    TSearchResultPlugin plugin(&results, &documents);
    plugin.LinesInserted(6, 2);  // two lines above the hits on 9 and 10
    plugin.LinesDeleted(3, 2);   // lines 3 and 4
    EXPECT_EQ(plugin.PendingCount(), 2);
    plugin.ApplyPendingUpdate();
    EXPECT_EQ(lineNumbers(set), (std::vector<int>{10, 4, 5, 11, 12, 10, 20}));
    plugin.ApplyPendingUpdate();
    EXPECT_EQ(lineNumbers(set), (std::vector<int>{10, 2, 3, 9, 10, 10, 20}));
    EXPECT_EQ(plugin.PendingCount(), 0);

    // A document without hits: nothing moves, the queue still drains.
    current->FileName = "/work/none.txt";
    plugin.LinesInserted(1, 5);
    plugin.ApplyPendingUpdate();
    EXPECT_EQ(plugin.PendingCount(), 0);
    EXPECT_EQ(lineNumbers(set), (std::vector<int>{10, 2, 3, 9, 10, 10, 20}));
}

TEST(SearchResultsView, SetsCaptionsAndClearing) {
    TSearchResultsCollection results;
    TSearchResultsView view(results);
    view.ClearResults(true);
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.CurrentSet->Caption, "No Search");
    EXPECT_EQ(view.StatusTexts(), (std::pair<std::string, std::string>{"", "No matches found"}));

    // Without a new tab the first set is reused and emptied.
    int first = view.NewResultSet("Find in Files", false, "needle");
    EXPECT_EQ(first, 0);
    bool toTree = false;
    EXPECT_TRUE(view.AddResult(0, MakeHitLine("a", 1, 1, 6, "needle"), &toTree));
    EXPECT_TRUE(toTree);
    EXPECT_EQ(view.NewResultSet("Find in Files", false, "other"), 0);
    EXPECT_TRUE(results.GetItem(0)->Lines.empty());
    EXPECT_EQ(results.GetItem(0)->Caption, "0: Find in Files");

    int second = view.NewResultSet("Compound Search", true, "dim and not as");
    EXPECT_EQ(second, 1);
    EXPECT_EQ(results.GetItem(1)->Caption, std::to_string(results.GetItem(1)->ID) + ": Compound Search");
    EXPECT_TRUE(view.AddResult(0, MakeHitLine("a", 1, 1, 1, "x"), &toTree));
    EXPECT_FALSE(toTree);
    EXPECT_FALSE(view.AddResult(-1, "x"));
    EXPECT_FALSE(view.AddResult(5, "x"));
    EXPECT_FALSE(view.SelectResultSet(2));
    EXPECT_TRUE(view.SelectResultSet(0));
    view.ClearResults(false);  // removes set 0: the set now at index 0 is current
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.CurrentSet->Criteria, "dim and not as");
    view.ClearResults(false);
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.CurrentSet->Caption, "No Search");
    EXPECT_TRUE(results.CurrentSet->Lines.empty());
}

TEST(SearchResultsView, HitCountTextsAndPaths) {
    struct Case {
        int Hits, Files;
        const char* Text;
    } cases[] = {{0, 0, "No matches found"},
                 {1, 1, "1 match in 1 file"},
                 {2, 1, "2 matches in 1 file"},
                 {5, 3, "5 matches in 3 files"}};
    for (const Case& c : cases) EXPECT_EQ(HitCountText(c.Hits, c.Files), c.Text);
    std::string path = TSearchResultsView::HitPath("/a/b.lms", 12);
    EXPECT_EQ(path, "/a/b.lms\x03" "12");
    EXPECT_EQ(TSearchResultsView::SplitPath(path), (std::pair<std::string, int>{"/a/b.lms", 12}));
    EXPECT_EQ(TSearchResultsView::SplitPath("/a/b.lms"), (std::pair<std::string, int>{"/a/b.lms", -1}));
}
