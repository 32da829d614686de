// TkwTreeNonView: a component that keeps a tree of named nodes, each able to
// carry a data component, addressed by node paths through the path index.
// The key-bindings dialog groups actions by category with it.
//
// "Data" stream of the node list (integers 32-bit little-endian):
//   count of top-level nodes, then each node record, recursively:
//     record size n = 5 + min(length of Text, 255)
//     n bytes: child count, then the text as a counted string (length byte + bytes)
//     data flag: 1 and the data component as a binary component stream, or 0
//     the child records in order
//
// Invariants:
// 1. The tree owns its node list; the list owns the nodes and the index.
//    Deleting a node deletes its children (last first) and raises OnDeletion
//    for each, children before parents. Data components are never owned by
//    a node, except those created while reading a stream, which the list
//    keeps until it is destroyed.
// 2. A node is entered in the index when it is added with a non-empty text;
//    renaming a hashed node re-enters its subtree under the new paths.
#pragma once

#include "kwComponent.h"
#include "kwExceptions.h"
#include "kwPathIndex.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

class EkwTreeNonViewError : public Exception {
public:
    using Exception::Exception;
};

class TkwCustomTreeNonView;
class TkwTreeNonViewNodes;

class TkwTreeNonViewNode {
public:
    explicit TkwTreeNonViewNode(TkwTreeNonViewNodes* owner) : m_owner(owner) {}
    virtual ~TkwTreeNonViewNode();
    TkwTreeNonViewNode(const TkwTreeNonViewNode&) = delete;
    TkwTreeNonViewNode& operator=(const TkwTreeNonViewNode&) = delete;

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text);
    TComponent* GetData() const { return m_data; }
    void SetData(TComponent* data) { m_data = data; }

    bool HasChildren() const { return !m_children.empty(); }
    int Count() const { return int(m_children.size()); }
    // Child by index; raises EkwTreeNonViewError "List Index Out of Bounds".
    TkwTreeNonViewNode* Item(int index) const;
    TkwTreeNonViewNode* GetFirstChild() const;
    TkwTreeNonViewNode* GetLastChild() const;
    TkwTreeNonViewNode* GetNextSibling() const;
    TkwTreeNonViewNode* GetNext() const;  // pre-order successor
    TkwTreeNonViewNode* Parent() const { return m_parent; }

    void Delete();
    void DeleteChildren();
    void Assign(const TkwTreeNonViewNode& source);
    bool IsEqual(const TkwTreeNonViewNode* other) const;

    bool Hashed = false;

private:
    friend class TkwTreeNonViewNodes;
    TkwTreeNonViewNodes* m_owner;
    TkwTreeNonViewNode* m_parent = nullptr;
    std::string m_text;
    TComponent* m_data = nullptr;
    std::vector<std::unique_ptr<TkwTreeNonViewNode>> m_children;
    bool m_deleting = false;
};

class TkwTreeNonViewNodes {
public:
    explicit TkwTreeNonViewNodes(TkwCustomTreeNonView* owner);
    virtual ~TkwTreeNonViewNodes();
    TkwTreeNonViewNodes(const TkwTreeNonViewNodes&) = delete;
    TkwTreeNonViewNodes& operator=(const TkwTreeNonViewNodes&) = delete;

    TkwTreeNonViewNode* AddChild(TkwTreeNonViewNode* parent, const std::string& text);
    TkwTreeNonViewNode* AddChildObject(TkwTreeNonViewNode* parent, const std::string& text, TComponent* data);
    TkwTreeNonViewNode* Add(TkwTreeNonViewNode* sibling, const std::string& text);
    TkwTreeNonViewNode* AddObject(TkwTreeNonViewNode* sibling, const std::string& text, TComponent* data);
    TkwTreeNonViewNode* GetFirstNode() const;
    int Count() const;  // all nodes
    // The node that many pre-order steps from the first; raises "Index out of range".
    TkwTreeNonViewNode* GetNodeFromIndex(int index) const;
    void Clear();
    void Assign(const TkwTreeNonViewNodes& source);

    // The "Data" stream. ReadData raises kw::EStreamError for a damaged stream.
    virtual void WriteData(std::string& out) const;
    virtual void ReadData(std::string_view data);
    // Whether "Data" is stored, compared with an ancestor's list (null: none).
    bool DataStored(const TkwTreeNonViewNodes* ancestor) const;

    TkwPathIndex<TkwTreeNonViewNode>& Index() { return m_index; }
    TkwCustomTreeNonView* Owner() const { return m_owner; }
    int TopLevelCount() const { return int(m_topLevel.size()); }
    TkwTreeNonViewNode* TopLevel(int index) const { return m_topLevel[size_t(index)].get(); }

private:
    friend class TkwTreeNonViewNode;
    friend class TkwCustomTreeNonView;
    std::vector<std::unique_ptr<TkwTreeNonViewNode>>& SiblingsOf(TkwTreeNonViewNode* parent);

    TkwCustomTreeNonView* m_owner;
    std::vector<std::unique_ptr<TkwTreeNonViewNode>> m_topLevel;
    TkwPathIndex<TkwTreeNonViewNode> m_index;
    std::vector<std::unique_ptr<TComponent>> m_streamedData;
};

using TkwTreeNonViewEvent = std::function<void(TkwCustomTreeNonView* sender, TkwTreeNonViewNode* node)>;

class TkwCustomTreeNonView : public TComponent {
public:
    TkwCustomTreeNonView();
    ~TkwCustomTreeNonView() override;

    const char* ClassName() const override { return "TkwTreeNonView"; }
    void WriteProperties(TWriter& writer) const override;
    bool ReadProperty(TReader& reader, const std::string& name) override;

    virtual std::unique_ptr<TkwTreeNonViewNode> CreateNode();
    virtual void Sort(TkwTreeNonViewNode* node, bool recurse);
    std::string GetNodePath(const TkwTreeNonViewNode* node) const;
    void Assign(const TkwCustomTreeNonView& source);

    TkwTreeNonViewNodes& Items() { return *m_items; }
    const TkwTreeNonViewNodes& Items() const { return *m_items; }
    void SetItems(const TkwTreeNonViewNodes& items) { m_items->Assign(items); }

    char SepChar = '/';
    TkwTreeNonViewEvent OnDeletion;
    TkwTreeNonViewEvent OnCreation;  // stored only; the tree never raises it
    TkwTreeNonViewEvent OnNodeTextChanged;

private:
    std::unique_ptr<TkwTreeNonViewNodes> m_items;
};

class TkwTreeNonView : public TkwCustomTreeNonView {};

}  // namespace kw
