// The path index and the non-visual node tree.
#include "kw/kwTreeNonView.h"

#include <gtest/gtest.h>

using namespace kw;

namespace {

// A small component that node data can carry.
class TTestItem : public TPublishedComponent<TTestItem> {
public:
    const char* ClassName() const override { return "TTestItem"; }
    static const std::vector<TPublished<TTestItem>>& PublishedProperties() {
        static const std::vector<TPublished<TTestItem>> table = {Published<&TTestItem::Value>("Value")};
        return table;
    }
    int32_t Value = 0;
};

std::unique_ptr<TComponent> makeTestItem() { return std::make_unique<TTestItem>(); }

std::vector<std::string> indexedPaths(TkwTreeNonView& tree) {
    std::vector<std::string> paths;
    auto& index = tree.Items().Index();
    for (int i = 0; i < index.Count(); ++i) paths.push_back(tree.GetNodePath(index.Entry(i).NodeRef));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> texts(TkwTreeNonView& tree, TkwTreeNonViewNode* parent) {
    std::vector<std::string> result;
    int count = parent != nullptr ? parent->Count() : tree.Items().TopLevelCount();
    for (int i = 0; i < count; ++i)
        result.push_back(parent != nullptr ? parent->Item(i)->GetText() : tree.Items().TopLevel(i)->GetText());
    return result;
}

TEST(PathIndex, PathsAndLookups) {
    TkwTreeNonView tree;
    auto* a = tree.Items().AddChild(nullptr, "A");
    auto* b = tree.Items().AddChild(a, "B");
    auto* empty = tree.Items().AddChild(a, "");
    EXPECT_EQ(tree.GetNodePath(b), "/A/B");
    EXPECT_EQ(tree.GetNodePath(empty), "/A/");
    EXPECT_EQ(tree.GetNodePath(nullptr), "");
    EXPECT_FALSE(empty->Hashed);  // an empty text is not entered
    empty->SetText("later");      // nor is it entered when it gets a text
    EXPECT_FALSE(empty->Hashed);
    EXPECT_EQ(tree.Items().Index().FindNode("/A/B"), b);
    EXPECT_EQ(tree.Items().Index().FindNode("/A/later"), nullptr);
    EXPECT_EQ(tree.Items().Index().FindHashIndex("/a/b"), -1);  // paths are compared exactly
    tree.SepChar = '\x01';
    EXPECT_EQ(tree.GetNodePath(b), "\x01" "A\x01" "B");
}

TEST(PathIndex, EntriesStaySortedBySignedHash) {
    TkwTreeNonView tree;
    for (int i = 0; i < 500; ++i) tree.Items().AddChild(nullptr, "node" + std::to_string(i));
    auto& index = tree.Items().Index();
    ASSERT_EQ(index.Count(), 500);
    for (int i = 1; i < index.Count(); ++i) ASSERT_LE(index.Entry(i - 1).Hash, index.Entry(i).Hash);
    for (int i = 0; i < 500; ++i) {
        std::string path = "/node" + std::to_string(i);
        auto* node = index.FindNode(path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetText(), "node" + std::to_string(i));
        EXPECT_EQ(index.Entry(index.FindHashIndex(path)).Hash, TkwPathIndex<TkwTreeNonViewNode>::HashOf(path));
    }
}

TEST(PathIndex, RenamingRehashesTheSubtree) {
    TkwTreeNonView tree;
    auto* a = tree.Items().AddChild(nullptr, "A");
    tree.Items().AddChild(a, "x");
    tree.Items().AddChild(a, "y");
    int textEvents = 0;
    tree.OnNodeTextChanged = [&](TkwCustomTreeNonView*, TkwTreeNonViewNode*) { ++textEvents; };
    a->SetText("C");
    EXPECT_EQ(indexedPaths(tree), (std::vector<std::string>{"/C", "/C/x", "/C/y"}));
    a->SetText("C");  // unchanged text: the event still fires
    EXPECT_EQ(textEvents, 2);
}

TEST(PathIndex, SameTextSiblingsShareOnePath) {
    TkwTreeNonView tree;
    auto* first = tree.Items().AddChild(nullptr, "dup");
    auto* second = tree.Items().AddChild(nullptr, "dup");
    EXPECT_TRUE(first->Hashed);
    EXPECT_FALSE(second->Hashed);
    EXPECT_EQ(tree.Items().Index().FindNode("/dup"), first);
    second->Delete();  // removal takes only the node's own entry
    EXPECT_EQ(tree.Items().Index().FindNode("/dup"), first);
}

TEST(TreeNonView, NavigationCountsAndErrors) {
    TkwTreeNonView tree;
    auto* a = tree.Items().AddChild(nullptr, "A");
    auto* a1 = tree.Items().AddChild(a, "A1");
    auto* a2 = tree.Items().Add(a1, "A2");
    auto* b = tree.Items().Add(nullptr, "B");
    EXPECT_EQ(a->GetFirstChild(), a1);
    EXPECT_EQ(a->GetLastChild(), a2);
    EXPECT_EQ(a1->GetNextSibling(), a2);
    EXPECT_EQ(a2->GetNext(), b);
    EXPECT_EQ(b->GetNext(), nullptr);
    EXPECT_EQ(tree.Items().Count(), 4);
    EXPECT_EQ(tree.Items().GetNodeFromIndex(2), a2);
    EXPECT_THROW(tree.Items().GetNodeFromIndex(4), EkwTreeNonViewError);
    try {
        a->Item(2);
        FAIL();
    } catch (const EkwTreeNonViewError& e) {
        EXPECT_STREQ(e.what(), "List Index Out of Bounds");
    }
}

TEST(TreeNonView, ClearDeletesChildrenBeforeParents) {
    TkwTreeNonView tree;
    auto* a = tree.Items().AddChild(nullptr, "A");
    tree.Items().AddChild(a, "A1");
    auto* a2 = tree.Items().AddChild(a, "A2");
    tree.Items().AddChild(a2, "A2x");
    tree.Items().AddChild(nullptr, "B");
    std::vector<std::string> deleted;
    tree.OnDeletion = [&](TkwCustomTreeNonView*, TkwTreeNonViewNode* node) { deleted.push_back(node->GetText()); };
    tree.Items().Clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"A2x", "A2", "A1", "A", "B"}));
    EXPECT_EQ(tree.Items().Index().Count(), 0);
}

TEST(TreeNonView, SortIsOrdinalAndReversesEqualTexts) {
    TkwTreeNonView tree;
    TkwTreeNonViewNode* sameFirst = nullptr;
    for (const char* text : {"b", "a", "B", "a"}) {
        auto* node = tree.Items().AddChild(nullptr, text);
        if (std::string(text) == "a" && sameFirst == nullptr) sameFirst = node;
        tree.Items().AddChild(node, "z");
        tree.Items().AddChild(node, "y");
    }
    tree.Sort(nullptr, true);
    EXPECT_EQ(texts(tree, nullptr), (std::vector<std::string>{"B", "a", "a", "b"}));
    EXPECT_EQ(tree.Items().TopLevel(2), sameFirst);  // equal texts end in reverse order
    EXPECT_EQ(texts(tree, tree.Items().TopLevel(0)), (std::vector<std::string>{"y", "z"}));
}

TEST(TreeNonView, DataStreamRoundTrip) {
    TClassRegistration registration("TTestItem", &makeTestItem);
    TTestItem item;
    item.Value = 77;
    TkwTreeNonView tree;
    auto* category = tree.Items().AddChild(nullptr, "File");
    tree.Items().AddChildObject(category, "FileNew", &item);
    tree.Items().AddChild(category, std::string(300, 'x'));
    tree.Items().AddChild(nullptr, "Edit");

    std::string data;
    tree.Items().WriteData(data);
    TkwTreeNonView copy;
    copy.Items().ReadData(data);
    ASSERT_EQ(copy.Items().Count(), 4);
    auto* node = copy.Items().Index().FindNode("/File/FileNew");
    ASSERT_NE(node, nullptr);
    auto* carried = dynamic_cast<TTestItem*>(node->GetData());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->Value, 77);
    EXPECT_EQ(copy.Items().GetNodeFromIndex(2)->GetText(), std::string(255, 'x'));

    // The tree as a component: "Items.Data" and a non-default separator.
    tree.SepChar = '\x03';
    TkwTreeNonView fromStream;
    ReadComponentFromBinary(WriteComponentToBinary(tree), fromStream);
    EXPECT_EQ(fromStream.SepChar, '\x03');
    EXPECT_EQ(fromStream.Items().Count(), 4);

    TkwTreeNonView assigned;
    assigned.Assign(tree);
    EXPECT_NE(assigned.Items().Index().FindNode("\x03" "Edit"), nullptr);
    EXPECT_FALSE(TkwTreeNonView().Items().DataStored(nullptr));
    EXPECT_TRUE(tree.Items().DataStored(nullptr));
    EXPECT_TRUE(tree.Items().DataStored(&TkwTreeNonView().Items()));
}

TEST(TreeNonView, DataIsStoredWhenItDiffersFromTheAncestor) {
    TkwTreeNonView ancestor, tree;
    for (TkwTreeNonView* t : {&ancestor, &tree}) {
        auto* a = t->Items().AddChild(nullptr, "A");
        t->Items().AddChild(a, "B");
    }
    EXPECT_FALSE(tree.Items().DataStored(&ancestor.Items()));
    tree.Items().GetNodeFromIndex(1)->SetText("C");
    EXPECT_TRUE(tree.Items().DataStored(&ancestor.Items()));
    tree.Items().GetNodeFromIndex(1)->SetText("B");
    tree.Items().AddChild(nullptr, "D");
    EXPECT_TRUE(tree.Items().DataStored(&ancestor.Items()));
}

TEST(TreeNonView, DamagedDataIsAStreamError) {
    TkwTreeNonView tree;
    auto* a = tree.Items().AddChild(nullptr, "A");
    tree.Items().AddChild(a, "B");
    std::string data;
    tree.Items().WriteData(data);
    for (size_t length = 0; length < data.size(); ++length) {
        TkwTreeNonView reader;
        EXPECT_THROW(reader.Items().ReadData(std::string_view(data).substr(0, length)), EStreamError) << length;
    }
    std::string hugeCount = data;
    hugeCount[0] = '\xFF';
    hugeCount[3] = '\x7F';
    TkwTreeNonView reader;
    EXPECT_THROW(reader.Items().ReadData(hugeCount), EStreamError);
    std::string badFlag = data;
    badFlag[4 + 4 + 6] = 9;  // the data flag of the first node
    EXPECT_THROW(reader.Items().ReadData(badFlag), EStreamError);
    // A deep chain of single children is refused, not recursed without end.
    std::string deep;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) deep += char(uint32_t(v) >> (8 * i));
    };
    put(1);
    for (int i = 0; i < 5000; ++i) {
        put(6);
        put(1);
        deep += char(1);
        deep += 'n';
        put(0);
    }
    EXPECT_THROW(reader.Items().ReadData(deep), EStreamError);
}

}  // namespace
