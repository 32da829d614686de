// The tree list's model: paths create their nodes, find and path back,
// deletion with children, group rows, the visible walk, selection and
// expansion events.
#include "kw/kwComponent.h"
#include "kw/kwTLV.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kw;

namespace {

const char SEP = '\x01';

std::string P(std::initializer_list<const char*> parts) {
    std::string path;
    for (const char* part : parts) path += SEP + std::string(part);
    return path;
}

class TreeList : public ::testing::Test {
protected:
    void SetUp() override {
        view.SepChar = SEP;
        view.OnNodeCreation = [this](TkwCustomTreeListView*, TkwTreeListViewNode* node) {
            created.push_back(node->GetText());
        };
        view.OnNodeDeletion = [this](TkwCustomTreeListView*, TkwTreeListViewNode* node) {
            deleted.push_back(node->GetText());
        };
    }
    TkwTreeListView view;
    std::vector<std::string> created, deleted;
};

TEST_F(TreeList, AddPathCreatesTheMissingNodesOnceAndFindsThemBack) {
    struct Case {
        std::string path;
        std::vector<std::string> newNodes;
    } cases[] = {
        {P({"a.lms"}), {"a.lms"}},
        {P({"a.lms", "00100"}), {"00100"}},
        {P({"b.lms", "00200", "x"}), {"b.lms", "00200", "x"}},
        {P({"a.lms", "00100"}), {}},
    };
    for (const Case& c : cases) {
        created.clear();
        TkwTreeListViewNode* node = view.AddPath(nullptr, c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(created, c.newNodes) << c.path;
        EXPECT_EQ(node->GetPath(), c.path);
        EXPECT_EQ(view.FindNode(c.path), node);
    }
    EXPECT_EQ(view.Items().Count(), 5);
    EXPECT_EQ(view.FindNode(P({"nothing"})), nullptr);
    EXPECT_EQ(view.AddPath(nullptr, ""), nullptr);
}

TEST_F(TreeList, AddPathBelowANodeInsertsOneSeparator) {
    TkwTreeListViewNode* file = view.AddPath(nullptr, P({"f"}));
    TkwTreeListViewNode* withSep = view.AddPath(file, P({"1"}));
    TkwTreeListViewNode* withoutSep = view.AddPath(file, "2");
    EXPECT_EQ(withSep->GetPath(), P({"f", "1"}));
    EXPECT_EQ(withoutSep->GetPath(), P({"f", "2"}));
    EXPECT_EQ(file->GetCount(), 2);
    // A trailing separator is looked up as written, then created by its name.
    TkwTreeListViewNode* again = view.AddPath(nullptr, P({"f", "1"}) + SEP);
    EXPECT_NE(again, withSep);
    EXPECT_EQ(file->GetCount(), 3);
}

TEST_F(TreeList, DeleteTakesTheChildrenFirstAndForgetsTheirPaths) {
    view.AddPath(nullptr, P({"f", "1", "x"}));
    view.AddPath(nullptr, P({"f", "2"}));
    TkwTreeListViewNode* keep = view.AddPath(nullptr, P({"g"}));
    TkwTreeListViewNode* file = view.FindNode(P({"f"}));
    view.SetSelected(view.FindNode(P({"f", "1", "x"})));
    file->Delete();
    // Children go last first, each before its parent.
    EXPECT_EQ(deleted, (std::vector<std::string>{"2", "x", "1", "f"}));
    EXPECT_EQ(view.FindNode(P({"f", "1", "x"})), nullptr);
    EXPECT_EQ(view.FindNode(P({"f"})), nullptr);
    EXPECT_EQ(view.FindNode(P({"g"})), keep);
    EXPECT_EQ(view.GetSelected(), nullptr);
    EXPECT_EQ(view.Items().Count(), 1);
    deleted.clear();
    view.Clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"g"}));
    EXPECT_EQ(view.Items().Count(), 0);
    EXPECT_THROW(view.Items().GetNodeFromIndex(0), EkwTreeListViewError);
}

TEST_F(TreeList, RenamingRehashesTheSubtree) {
    TkwTreeListViewNode* child = view.AddPath(nullptr, P({"old", "c"}));
    view.FindNode(P({"old"}))->SetText("new");
    EXPECT_EQ(view.FindNode(P({"old", "c"})), nullptr);
    EXPECT_EQ(view.FindNode(P({"new", "c"})), child);
}

TEST_F(TreeList, GroupRowsAndColumnTexts) {
    TkwTreeListViewNode* file = view.AddPath(nullptr, P({"prog.lms"}));
    file->SetGroupRow(true);
    TkwTreeListViewNode* mark = view.AddPath(file, "3");
    mark->SetColumnText(1, "00100 PRINT X");
    mark->SetShowCaption(false);
    EXPECT_TRUE(file->GetGroupRow());
    EXPECT_FALSE(mark->GetGroupRow());
    EXPECT_EQ(mark->ColumnText(0), "3");
    EXPECT_EQ(mark->ColumnText(1), "00100 PRINT X");
    EXPECT_EQ(mark->ColumnText(5), "");
    EXPECT_EQ(GetField(mark->GetPath(), 2, SEP), "prog.lms");
    EXPECT_EQ(GetField(mark->GetPath(), 3, SEP), "3");
    EXPECT_THROW(file->Item(1), EkwTreeListViewError);
}

TEST_F(TreeList, TheVisibleWalkFollowsExpansion) {
    TkwTreeListViewNode* a = view.AddPath(nullptr, P({"a"}));
    TkwTreeListViewNode* a1 = view.AddPath(a, "1");
    view.AddPath(a, "2");
    TkwTreeListViewNode* b = view.AddPath(nullptr, P({"b"}));
    EXPECT_EQ(view.VisibleCount(), 2);
    EXPECT_EQ(view.GetVisibleNode(1), b);
    a->Expand();
    EXPECT_EQ(view.VisibleCount(), 4);
    EXPECT_EQ(view.GetVisibleNode(1), a1);
    EXPECT_EQ(view.VisibleRowOf(b), 3);
    EXPECT_EQ(view.GetVisibleNode(4), nullptr);
    EXPECT_EQ(view.GetVisibleNode(-1), nullptr);
    // Expanding a leaf removes no row.
    b->Expand();
    EXPECT_EQ(view.VisibleCount(), 4);
}

TEST_F(TreeList, SelectionByIndexIsClampedAndRaisesItsEvents) {
    TkwTreeListViewNode* a = view.AddPath(nullptr, P({"a"}));
    TkwTreeListViewNode* b = view.AddPath(nullptr, P({"b"}));
    std::vector<std::string> events;
    view.OnChanging = [&](TkwCustomTreeListView*, TkwTreeListViewNode* from, TkwTreeListViewNode* to, bool& allow) {
        events.push_back(std::string("changing ") + (from ? from->GetText() : "-") + ">" + (to ? to->GetText() : "-"));
        allow = to != nullptr;
    };
    view.OnChange = [&](TkwCustomTreeListView*, TkwTreeListViewNode* node) { events.push_back("change " + node->GetText()); };
    view.SetSelectedIndex(1000);
    EXPECT_EQ(view.GetSelected(), b);
    EXPECT_EQ(view.GetSelectedRow(), 1);
    view.SetSelectedIndex(-5);  // refused by the handler
    EXPECT_EQ(view.GetSelected(), b);
    view.SetSelectedIndex(0);
    EXPECT_EQ(view.GetSelected(), a);
    EXPECT_EQ(events, (std::vector<std::string>{"changing ->b", "change b", "changing b>-", "changing b>a", "change a"}));
}

TEST_F(TreeList, CollapsingAboveTheSelectionSelectsTheCollapsedNode) {
    TkwTreeListViewNode* a = view.AddPath(nullptr, P({"a", "1"}))->GetParent();
    view.ToggleNode(a);
    EXPECT_TRUE(a->GetExpanded());
    view.SetSelectedIndex(1);
    ASSERT_EQ(view.GetSelected()->GetText(), "1");
    int changes = 0;
    bool allowCollapse = false;
    view.OnCollapsing = [&](TkwCustomTreeListView*, TkwTreeListViewNode*, bool& allow) { allow = allowCollapse; };
    view.OnChange = [&](TkwCustomTreeListView*, TkwTreeListViewNode*) { ++changes; };
    view.ToggleNode(a);
    EXPECT_TRUE(a->GetExpanded());
    allowCollapse = true;
    view.ToggleNode(a);
    EXPECT_FALSE(a->GetExpanded());
    EXPECT_EQ(view.GetSelected(), a);
    EXPECT_EQ(changes, 1);
    // A selection inside a collapsed parent has no row.
    view.SetSelected(view.FindNode(P({"a", "1"})));
    EXPECT_EQ(view.GetSelectedRow(), -1);
}

TEST_F(TreeList, TopRowKeepsTheSelectionInThePage) {
    for (int i = 0; i < 20; ++i) view.AddPath(nullptr, P({std::to_string(100 + i).c_str()}));
    view.SetPageRows(5);
    view.SetSelectedIndex(12);
    EXPECT_EQ(view.GetTopRow(), 8);
    view.SetSelectedIndex(3);
    EXPECT_EQ(view.GetTopRow(), 3);
    view.SetTopRow(1000);
    EXPECT_EQ(view.GetTopRow(), 15);
    view.SetSelected(nullptr);
    EXPECT_EQ(view.GetTopRow(), 0);
}

TEST_F(TreeList, TenThousandResultsInOneFileStayQuick) {
    view.OnNodeCreation = nullptr;
    view.BeginUpdate();
    TkwTreeListViewNode* file = view.AddPath(nullptr, P({"big.lms"}));
    file->SetGroupRow(true);
    file->Expand();
    for (int i = 0; i < 10000; ++i) view.AddPath(file, std::to_string(i));
    view.EndUpdate();
    EXPECT_EQ(view.VisibleCount(), 10001);
    EXPECT_EQ(view.FindNode(P({"big.lms", "9999"}))->GetText(), "9999");
    EXPECT_EQ(view.VisibleRowOf(file->GetLastChild()), 10000);
    view.Clear();
    EXPECT_EQ(view.Items().Count(), 0);
}

}  // namespace

namespace {

class TreeListInput : public ::testing::Test {
protected:
    void SetUp() override {
        view.SepChar = SEP;
        view.SetTextHeight(13);  // rows of 16
        view.SetPageRows(4);
        view.ColumnWidths = {120, 200};
        view.TextWidth = [](const std::string& text) { return 6 * int(text.size()); };
        for (int f = 0; f < 3; ++f) {
            TkwTreeListViewNode* file = view.AddPath(nullptr, P({("file" + std::to_string(f)).c_str()}));
            file->SetGroupRow(true);
            for (int i = 0; i < 3; ++i) view.AddPath(file, std::to_string(i));
        }
    }
    TkwTreeListView view;
};

TEST_F(TreeListInput, KeysMoveTheSelectionAndFoldNodes) {
    struct Step {
        TkwTLVKey key;
        int row;
        int visible;
    } steps[] = {
        {TkwTLVKey::Down, 0, 3},      {TkwTLVKey::Right, 0, 6},  {TkwTLVKey::Down, 1, 6},
        {TkwTLVKey::PageDown, 4, 6},  {TkwTLVKey::End, 5, 6},    {TkwTLVKey::Home, 0, 6},
        {TkwTLVKey::Up, 0, 6},        {TkwTLVKey::Left, 0, 3},   {TkwTLVKey::PageUp, -1, 3},  // the clamp reaches -1
    };
    for (const Step& step : steps) {
        view.KeyDown(step.key);
        EXPECT_EQ(view.GetSelectedRow(), step.row) << int(step.key);
        EXPECT_EQ(view.VisibleCount(), step.visible) << int(step.key);
    }
}

TEST_F(TreeListInput, CellsFollowLevelIndentAndColumns) {
    TkwTreeListViewNode* file = view.FindNode(P({"file0"}));
    file->Expand();
    TkwTreeListViewNode* child = view.FindNode(P({"file0", "1"}));
    EXPECT_EQ(view.GetIndent(), 16);
    TkwTLVRect button = view.GetNodeRect(2, child, 0, tcButton);
    EXPECT_EQ((std::vector<int>{button.Left, button.Top, button.Right, button.Bottom}), (std::vector<int>{16, 32, 32, 49}));
    TkwTLVRect caption = view.GetNodeRect(2, child, 0, tcCaption);
    EXPECT_EQ((std::vector<int>{caption.Left, caption.Right}), (std::vector<int>{32, 42}));
    TkwTLVRect text = view.GetNodeRect(2, child, 0, tcColumn);
    EXPECT_EQ((std::vector<int>{text.Left, text.Right}), (std::vector<int>{121, 320}));
    // Deeper than the first column: no caption cell; a hidden node has no cells.
    view.ColumnWidths = {20, 200};
    EXPECT_TRUE(view.GetNodeRect(2, child, 0, tcCaption).Empty());
    EXPECT_TRUE(view.GetNodeRect(2, child, 0, tcButton).Empty());
    file->Collapse();
    EXPECT_TRUE(view.GetNodeRect(2, child, 0, tcButton).Empty());
    // With one section there are no column texts.
    view.ColumnWidths = {300};
    EXPECT_TRUE(view.GetNodeRect(0, file, 0, tcColumn).Empty());
}

TEST_F(TreeListInput, PressesToggleOnTheButtonAndSelectOnTheCaption) {
    view.MouseDown(true, 5, 3);  // button cell of row 0
    EXPECT_TRUE(view.FindNode(P({"file0"}))->GetExpanded());
    EXPECT_EQ(view.GetSelected(), nullptr);
    view.MouseDown(true, 300, 3);  // right of the caption: nothing
    EXPECT_EQ(view.GetSelected(), nullptr);
    view.MouseDown(true, 35, 16 + 3);  // caption of row 1
    EXPECT_EQ(view.GetSelected(), view.FindNode(P({"file0", "0"})));
    view.MouseDown(false, 35, 32 + 3);  // the right button does not select by default
    EXPECT_EQ(view.GetSelectedRow(), 1);
    view.RowSelect = true;
    view.MouseDown(true, 300, 32 + 3);
    EXPECT_EQ(view.GetSelectedRow(), 2);
    view.MouseDown(true, 300, 1000);  // below the last row
    EXPECT_EQ(view.GetSelectedRow(), 2);
}

}  // namespace

namespace {

// A component a node's data can carry through the stream.
class TStreamedMark : public TPublishedComponent<TStreamedMark> {
public:
    const char* ClassName() const override { return "TStreamedMark"; }
    static const std::vector<TPublished<TStreamedMark>>& PublishedProperties() {
        static const std::vector<TPublished<TStreamedMark>> table = {Published<&TStreamedMark::Line>("Line")};
        return table;
    }
    int32_t Line = 0;
};

TEST_F(TreeList, NodeDataStreamKeepsTextsStructureAndDataButNotColumns) {
    TClassRegistration registration("TStreamedMark", [] { return std::unique_ptr<TComponent>(new TStreamedMark); });
    TStreamedMark mark;
    mark.Line = 120;
    TkwTreeListViewNode* file = view.AddPath(nullptr, P({"prog.lms"}));
    view.Items().AddChildObject(file, "00120", &mark)->SetColumnText(1, "a column text");
    view.Items().AddChild(file, std::string(300, 'y'));
    view.Items().AddChild(nullptr, "other");

    std::string data;
    view.Items().WriteData(data);
    // The first record: size 9 + 8, child count 2, the counted text, four bytes of no meaning.
    ASSERT_GE(data.size(), 4u + 4 + 17);
    EXPECT_EQ(data.substr(4, 4), std::string("\x11\0\0\0", 4));
    EXPECT_EQ(data.substr(8, 4), std::string("\2\0\0\0", 4));
    EXPECT_EQ(data.substr(12, 9), std::string("\x08prog.lms"));

    TkwTreeListView copy;
    copy.SepChar = SEP;
    copy.Items().ReadData(data);
    ASSERT_EQ(copy.Items().Count(), 4);
    TkwTreeListViewNode* line = copy.Items().FindNode(P({"prog.lms", "00120"}));
    ASSERT_NE(line, nullptr);
    auto* carried = dynamic_cast<TStreamedMark*>(line->GetData());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->Line, 120);
    EXPECT_EQ(line->ColumnText(1), "");  // columns are not streamed
    EXPECT_EQ(copy.Items().GetNodeFromIndex(2)->GetText(), std::string(255, 'y'));
    EXPECT_NE(copy.Items().FindNode(P({"other"})), nullptr);

    // Every cut of the stream is a stream error, never a crash.
    for (size_t length = 0; length < data.size(); ++length) {
        TkwTreeListView damaged;
        EXPECT_THROW(damaged.Items().ReadData(std::string_view(data).substr(0, length)), EStreamError) << length;
    }
}

}  // namespace

namespace {

TEST(TreeListScrolling, HorizontalPositionsStayWithinWhatCannotBeShown) {
    // Columns 500 wide in a 300 wide window: 200 pixels cannot be shown.
    const struct {
        TkwScrollAction action;
        int position, thumb, expected;
    } cases[] = {
        {TkwScrollAction::LineDown, 10, 0, 11},   {TkwScrollAction::LineUp, 10, 0, 9},
        {TkwScrollAction::LineUp, 0, 0, 0},       {TkwScrollAction::PageDown, 10, 0, 110},
        {TkwScrollAction::PageDown, 150, 0, 200}, {TkwScrollAction::PageUp, 50, 0, 0},
        {TkwScrollAction::Top, 120, 0, 0},        {TkwScrollAction::Bottom, 0, 0, 200},
        {TkwScrollAction::Thumb, 0, 75, 75},      {TkwScrollAction::Thumb, 0, 900, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HorizontalScrollPosition(c.action, c.position, c.thumb, 500, 300), c.expected) << c.position;
    // Everything shown: nothing scrolls.
    EXPECT_EQ(HorizontalScrollPosition(TkwScrollAction::Bottom, 0, 0, 200, 300), 0);
    EXPECT_EQ(HorizontalScrollPosition(TkwScrollAction::LineDown, 0, 0, 200, 300), 0);
}

}  // namespace
