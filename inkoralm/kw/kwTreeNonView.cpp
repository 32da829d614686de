#include "kwTreeNonView.h"

#include "kw/kwNodeStream.h"

#include <algorithm>

namespace kw {


// --- nodes ---------------------------------------------------------------------------------

TkwTreeNonViewNode::~TkwTreeNonViewNode() {
    m_deleting = true;
    m_data = nullptr;
}

void TkwTreeNonViewNode::SetText(const std::string& text) {
    bool rehash = false;
    if (Hashed && text != m_text) {
        m_owner->m_index.UnhashSubtree(this);
        rehash = true;
    }
    m_text = text;
    if (rehash && !text.empty()) m_owner->m_index.HashSubtree(this);
    TkwCustomTreeNonView* tree = m_owner->Owner();
    if (tree != nullptr && tree->OnNodeTextChanged) tree->OnNodeTextChanged(tree, this);
}

TkwTreeNonViewNode* TkwTreeNonViewNode::Item(int index) const {
    if (index < 0 || index >= Count()) throw EkwTreeNonViewError("List Index Out of Bounds");
    return m_children[size_t(index)].get();
}

TkwTreeNonViewNode* TkwTreeNonViewNode::GetFirstChild() const {
    return m_children.empty() ? nullptr : m_children.front().get();
}

TkwTreeNonViewNode* TkwTreeNonViewNode::GetLastChild() const {
    return m_children.empty() ? nullptr : m_children.back().get();
}

TkwTreeNonViewNode* TkwTreeNonViewNode::GetNextSibling() const {
    const auto& siblings = m_owner->SiblingsOf(m_parent);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i + 1 < siblings.size() ? siblings[i + 1].get() : nullptr;
    return nullptr;
}

TkwTreeNonViewNode* TkwTreeNonViewNode::GetNext() const {
    if (!m_children.empty()) return m_children.front().get();
    for (const TkwTreeNonViewNode* node = this; node != nullptr; node = node->m_parent)
        if (TkwTreeNonViewNode* sibling = node->GetNextSibling()) return sibling;
    return nullptr;
}

void TkwTreeNonViewNode::DeleteChildren() {
    while (!m_children.empty()) m_children.back()->Delete();
}

void TkwTreeNonViewNode::Delete() {
    DeleteChildren();
    m_owner->m_index.RemoveHash(this);
    auto& siblings = m_owner->SiblingsOf(m_parent);
    auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    if (found == siblings.end()) return;
    std::unique_ptr<TkwTreeNonViewNode> self = std::move(*found);
    siblings.erase(found);
    TkwCustomTreeNonView* tree = m_owner->Owner();
    if (tree != nullptr && tree->OnDeletion) tree->OnDeletion(tree, this);
    self.reset();
}

void TkwTreeNonViewNode::Assign(const TkwTreeNonViewNode& source) {
    SetText(source.m_text);
    m_data = source.m_data;
}

bool TkwTreeNonViewNode::IsEqual(const TkwTreeNonViewNode* other) const {
    return other != nullptr && m_text == other->m_text && m_data == other->m_data;
}

// --- the node list -------------------------------------------------------------------------

TkwTreeNonViewNodes::TkwTreeNonViewNodes(TkwCustomTreeNonView* owner)
    : m_owner(owner), m_index([owner](const TkwTreeNonViewNode* node) { return owner->GetNodePath(node); }) {}

TkwTreeNonViewNodes::~TkwTreeNonViewNodes() {
    m_topLevel.clear();
    m_index.Clear();
}

std::vector<std::unique_ptr<TkwTreeNonViewNode>>& TkwTreeNonViewNodes::SiblingsOf(TkwTreeNonViewNode* parent) {
    return parent == nullptr ? m_topLevel : parent->m_children;
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::AddChild(TkwTreeNonViewNode* parent, const std::string& text) {
    return AddChildObject(parent, text, nullptr);
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::AddChildObject(TkwTreeNonViewNode* parent, const std::string& text,
                                                        TComponent* data) {
    std::unique_ptr<TkwTreeNonViewNode> created = m_owner->CreateNode();
    TkwTreeNonViewNode* node = created.get();
    node->m_parent = parent;
    SiblingsOf(parent).push_back(std::move(created));
    node->SetData(data);
    node->SetText(text);
    if (!text.empty()) m_index.AddHash(m_owner->GetNodePath(node), node);
    return node;
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::Add(TkwTreeNonViewNode* sibling, const std::string& text) {
    return AddObject(sibling, text, nullptr);
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::AddObject(TkwTreeNonViewNode* sibling, const std::string& text,
                                                   TComponent* data) {
    return AddChildObject(sibling == nullptr ? nullptr : sibling->Parent(), text, data);
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::GetFirstNode() const {
    return m_topLevel.empty() ? nullptr : m_topLevel.front().get();
}

int TkwTreeNonViewNodes::Count() const {
    int count = 0;
    for (const TkwTreeNonViewNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) ++count;
    return count;
}

TkwTreeNonViewNode* TkwTreeNonViewNodes::GetNodeFromIndex(int index) const {
    TkwTreeNonViewNode* node = index < 0 ? nullptr : GetFirstNode();
    for (int i = 0; i < index && node != nullptr; ++i) node = node->GetNext();
    if (node == nullptr) throw EkwTreeNonViewError("Index out of range");
    return node;
}

void TkwTreeNonViewNodes::Clear() {
    while (!m_topLevel.empty()) m_topLevel.front()->Delete();
    m_index.Clear();
}

void TkwTreeNonViewNodes::Assign(const TkwTreeNonViewNodes& source) {
    if (&source == this) return;
    std::string data;
    source.WriteData(data);
    ReadData(data);
    for (auto& node : m_topLevel) m_index.HashSubtree(node.get());
}

void TkwTreeNonViewNodes::WriteData(std::string& out) const {
    PutStreamInt32(out, int32_t(m_topLevel.size()));
    for (const auto& node : m_topLevel) WriteNodeRecord(out, node.get(), 0);
}

void TkwTreeNonViewNodes::ReadData(std::string_view data) {
    Clear();
    m_streamedData.clear();
    TReader reader(data);
    int32_t count = ReadStreamInt32(reader);
    if (count < 0 || size_t(count) > data.size() / MinNodeStreamRecord(0)) throw EStreamError("Invalid stream format");
    auto addChild = [this](TkwTreeNonViewNode* parent) { return AddChild(parent, std::string()); };
    for (int32_t i = 0; i < count; ++i) {
        TkwTreeNonViewNode* node = AddChild(nullptr, std::string());
        ReadNodeRecord(reader, node, 0, 0, addChild, m_streamedData);
        m_index.HashSubtree(node);
    }
}

bool TkwTreeNonViewNodes::DataStored(const TkwTreeNonViewNodes* ancestor) const {
    if (ancestor == nullptr) return GetFirstNode() != nullptr;
    if (ancestor->Count() != Count()) return true;
    const TkwTreeNonViewNode* mine = GetFirstNode();
    const TkwTreeNonViewNode* theirs = ancestor->GetFirstNode();
    for (; mine != nullptr; mine = mine->GetNext(), theirs = theirs->GetNext())
        if (!mine->IsEqual(theirs)) return true;
    return false;
}

// --- the tree ------------------------------------------------------------------------------

TkwCustomTreeNonView::TkwCustomTreeNonView() : m_items(std::make_unique<TkwTreeNonViewNodes>(this)) {}

TkwCustomTreeNonView::~TkwCustomTreeNonView() { m_items->Clear(); }

std::unique_ptr<TkwTreeNonViewNode> TkwCustomTreeNonView::CreateNode() {
    return std::make_unique<TkwTreeNonViewNode>(m_items.get());
}

std::string TkwCustomTreeNonView::GetNodePath(const TkwTreeNonViewNode* node) const {
    std::string path;
    for (; node != nullptr; node = node->Parent()) path.insert(0, std::string(1, SepChar) + node->GetText());
    return path;
}

void TkwCustomTreeNonView::Sort(TkwTreeNonViewNode* node, bool recurse) {
    auto& list = m_items->SiblingsOf(node);
    std::vector<std::unique_ptr<TkwTreeNonViewNode>> taken = std::move(list);
    list.clear();
    for (auto& entry : taken) {
        if (recurse) Sort(entry.get(), true);
        // Before the first node whose text is greater or equal: equal texts
        // come out in the reverse of their previous order.
        auto position = std::find_if(list.begin(), list.end(), [&](const auto& existing) {
            return existing->GetText().compare(entry->GetText()) >= 0;
        });
        list.insert(position, std::move(entry));
    }
}

void TkwCustomTreeNonView::Assign(const TkwCustomTreeNonView& source) {
    SepChar = source.SepChar;
    m_items->Assign(*source.m_items);
}

void TkwCustomTreeNonView::WriteProperties(TWriter& writer) const {
    if (SepChar != '/') {
        writer.WritePropName("SepChar");
        writer.WriteString(std::string(1, SepChar));
    }
    if (m_items->DataStored(nullptr)) {
        std::string data;
        m_items->WriteData(data);
        writer.WritePropName("Items.Data");
        writer.WriteBinary(data);
    }
}

bool TkwCustomTreeNonView::ReadProperty(TReader& reader, const std::string& name) {
    if (sameTextIgnoreCase(name, "SepChar")) {
        if (reader.NextValue() == vaString) {
            std::string text = reader.ReadString();
            if (text.size() != 1) throw EStreamError("Invalid property value");
            SepChar = text[0];
        } else {
            int64_t code = reader.ReadInteger();
            if (code < 0 || code > 255) throw EStreamError("Invalid property value");
            SepChar = char(code);
        }
        return true;
    }
    if (sameTextIgnoreCase(name, "Items.Data")) {
        m_items->ReadData(reader.ReadBinary());
        return true;
    }
    return false;
}

}  // namespace kw
