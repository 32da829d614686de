#include "kwTLV.h"

#include "kw/kwNodeStream.h"

#include "kwLibrary.h"

#include <algorithm>

namespace kw {

// --- node ------------------------------------------------------------------------------------

TkwTreeListViewNode::~TkwTreeListViewNode() {
    m_deleting = true;
    m_data = nullptr;
    m_children.clear();
}

void TkwTreeListViewNode::Changed() {
    if (m_owner != nullptr) m_owner->Owner()->Invalidate();
}

void TkwTreeListViewNode::SetText(const std::string& text) {
    auto& index = m_owner->Index();
    bool unhashed = false;
    if (!m_text.empty() && m_text != text) {
        index.UnhashSubtree(this);
        unhashed = true;
    }
    m_text = text;
    if (unhashed && !text.empty()) index.HashSubtree(this);
    Changed();
}

std::string TkwTreeListViewNode::ColumnText(int column) const {
    if (column == 0) return m_text;
    size_t at = size_t(column - 1);
    return column > 0 && at < m_columnTexts.size() ? m_columnTexts[at] : std::string();
}

void TkwTreeListViewNode::SetColumnText(int column, const std::string& text) {
    if (column <= 0) return;
    size_t at = size_t(column - 1);
    if (m_columnTexts.size() <= at) m_columnTexts.resize(at + 1);
    m_columnTexts[at] = text;
    Changed();
}

void TkwTreeListViewNode::Expand() {
    m_expanded = true;
    Changed();
}

void TkwTreeListViewNode::Collapse() {
    m_expanded = false;
    Changed();
}

void TkwTreeListViewNode::SetGroupRow(bool value) {
    if (value == m_groupRow) return;
    m_groupRow = value;
    Changed();
}

void TkwTreeListViewNode::SetShowCaption(bool value) {
    if (value == m_showCaption) return;
    m_showCaption = value;
    Changed();
}

TkwTreeListViewNode* TkwTreeListViewNode::Item(int index) const {
    if (index < 0 || index >= int(m_children.size())) throw EkwTreeListViewError("List Index Out of Bounds");
    return m_children[size_t(index)].get();
}

TkwTreeListViewNode* TkwTreeListViewNode::GetFirstChild() const {
    return m_children.empty() ? nullptr : m_children.front().get();
}

TkwTreeListViewNode* TkwTreeListViewNode::GetLastChild() const {
    return m_children.empty() ? nullptr : m_children.back().get();
}

int TkwTreeListViewNode::IndexInParent() const {
    const auto& siblings = m_parent != nullptr ? m_parent->m_children : m_owner->m_topLevel;
    // The remembered position holds until a sibling before it is deleted.
    if (m_position < siblings.size() && siblings[m_position].get() == this) return int(m_position);
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            m_position = i;
            return int(i);
        }
    }
    return -1;
}

TkwTreeListViewNode* TkwTreeListViewNode::GetNextSibling() const {
    const auto& siblings = m_parent != nullptr ? m_parent->m_children : m_owner->m_topLevel;
    int at = IndexInParent();
    return at >= 0 && size_t(at) + 1 < siblings.size() ? siblings[size_t(at) + 1].get() : nullptr;
}

TkwTreeListViewNode* TkwTreeListViewNode::GetNext() const {
    if (TkwTreeListViewNode* child = GetFirstChild()) return child;
    for (const TkwTreeListViewNode* node = this; node != nullptr; node = node->m_parent)
        if (TkwTreeListViewNode* sibling = node->GetNextSibling()) return sibling;
    return nullptr;
}

int TkwTreeListViewNode::Level() const {
    int level = 0;
    for (const TkwTreeListViewNode* node = m_parent; node != nullptr; node = node->m_parent) ++level;
    return level;
}

std::string TkwTreeListViewNode::GetPath() const { return m_owner->Owner()->GetNodePath(this); }

void TkwTreeListViewNode::DeleteChildren() {
    while (!m_children.empty()) m_children.back()->Delete();
}

void TkwTreeListViewNode::Delete() {
    if (m_deleting) return;
    if (HasChildren()) DeleteChildren();
    TkwTreeListViewNodes* owner = m_owner;
    TkwCustomTreeListView* view = owner->Owner();
    owner->Index().RemoveHash(this);
    view->NodeDeleting(this);
    auto& siblings = owner->SiblingsOf(m_parent);
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    if (it == siblings.end()) return;
    std::unique_ptr<TkwTreeListViewNode> self = std::move(*it);
    siblings.erase(it);
    if (view->OnNodeDeletion) view->OnNodeDeletion(view, this);
    self.reset();
    view->Invalidate();
}

void TkwTreeListViewNode::Assign(const TkwTreeListViewNode& source) {
    SetText(source.m_text);
    m_data = source.m_data;
}

bool TkwTreeListViewNode::IsEqual(const TkwTreeListViewNode* other) const {
    return other != nullptr && other->m_text == m_text && other->m_data == m_data;
}

// --- node list -------------------------------------------------------------------------------

TkwTreeListViewNodes::TkwTreeListViewNodes(TkwCustomTreeListView* owner)
    : m_owner(owner), m_index([owner](const TkwTreeListViewNode* node) { return owner->GetNodePath(node); }) {}

TkwTreeListViewNodes::~TkwTreeListViewNodes() {
    m_topLevel.clear();
    m_index.Clear();
}

std::vector<std::unique_ptr<TkwTreeListViewNode>>& TkwTreeListViewNodes::SiblingsOf(TkwTreeListViewNode* parent) {
    return parent == nullptr ? m_topLevel : parent->m_children;
}

TkwTreeListViewNode* TkwTreeListViewNodes::AddChild(TkwTreeListViewNode* parent, const std::string& text) {
    return AddChildObject(parent, text, nullptr);
}

TkwTreeListViewNode* TkwTreeListViewNodes::AddChildObject(TkwTreeListViewNode* parent, const std::string& text,
                                                          TComponent* data) {
    std::unique_ptr<TkwTreeListViewNode> created = m_owner->CreateNode();
    TkwTreeListViewNode* node = created.get();
    node->m_parent = parent;
    node->m_position = SiblingsOf(parent).size();
    SiblingsOf(parent).push_back(std::move(created));
    node->m_data = data;
    node->m_text = text;
    m_index.AddHash(m_owner->GetNodePath(node), node);
    if (m_owner->OnStructureChanged) m_owner->OnStructureChanged(node, true);
    m_owner->Invalidate();
    return node;
}

TkwTreeListViewNode* TkwTreeListViewNodes::Add(TkwTreeListViewNode* sibling, const std::string& text) {
    return AddObject(sibling, text, nullptr);
}

TkwTreeListViewNode* TkwTreeListViewNodes::AddObject(TkwTreeListViewNode* sibling, const std::string& text,
                                                     TComponent* data) {
    return AddChildObject(sibling == nullptr ? nullptr : sibling->GetParent(), text, data);
}

TkwTreeListViewNode* TkwTreeListViewNodes::GetFirstNode() const {
    return m_topLevel.empty() ? nullptr : m_topLevel.front().get();
}

int TkwTreeListViewNodes::Count() const {
    int count = 0;
    for (const TkwTreeListViewNode* node = GetFirstNode(); node != nullptr; node = node->GetNext()) ++count;
    return count;
}

TkwTreeListViewNode* TkwTreeListViewNodes::GetNodeFromIndex(int index) const {
    TkwTreeListViewNode* node = index < 0 ? nullptr : GetFirstNode();
    for (int i = 0; node != nullptr && i < index; ++i) node = node->GetNext();
    if (node == nullptr) throw EkwTreeListViewError("Index out of range");
    return node;
}

void TkwTreeListViewNodes::Clear() {
    while (!m_topLevel.empty()) m_topLevel.front()->Delete();
    m_index.Clear();
}

// The tree list's node record ends in four bytes of no meaning.
constexpr size_t TLV_RECORD_PADDING = 4;

void TkwTreeListViewNodes::WriteData(std::string& out) const {
    PutStreamInt32(out, int32_t(m_topLevel.size()));
    for (const auto& node : m_topLevel) WriteNodeRecord(out, node.get(), TLV_RECORD_PADDING);
}

void TkwTreeListViewNodes::ReadData(std::string_view data) {
    BeginUpdate();
    struct End {
        TkwTreeListViewNodes& Nodes;
        ~End() { Nodes.EndUpdate(); }
    } end{*this};
    Clear();
    m_streamedData.clear();
    TReader reader(data);
    const int32_t count = ReadStreamInt32(reader);
    if (count < 0 || size_t(count) > data.size() / MinNodeStreamRecord(TLV_RECORD_PADDING))
        throw EStreamError("Invalid stream format");
    auto addChild = [this](TkwTreeListViewNode* parent) { return AddChild(parent, std::string()); };
    for (int32_t i = 0; i < count; ++i) {
        TkwTreeListViewNode* node = AddChild(nullptr, std::string());
        try {
            ReadNodeRecord(reader, node, 0, TLV_RECORD_PADDING, addChild, m_streamedData);
        } catch (...) {
            m_index.HashSubtree(node);
            throw;
        }
        m_index.HashSubtree(node);
    }
}

void TkwTreeListViewNodes::EndUpdate() {
    if (m_updateCount <= 0) return;
    if (--m_updateCount == 0) m_owner->Invalidate();
}

// --- view ------------------------------------------------------------------------------------

TkwCustomTreeListView::TkwCustomTreeListView() : m_items(std::make_unique<TkwTreeListViewNodes>(this)) {}

TkwCustomTreeListView::~TkwCustomTreeListView() {
    // The nodes go without events: nobody listens to a view being destroyed.
    OnNodeDeletion = nullptr;
    OnStructureChanged = nullptr;
    OnInvalidate = nullptr;
    m_selected = nullptr;
    m_items.reset();
}

std::unique_ptr<TkwTreeListViewNode> TkwCustomTreeListView::CreateNode() {
    return std::make_unique<TkwTreeListViewNode>(m_items.get());
}

std::string TkwCustomTreeListView::GetNodePath(const TkwTreeListViewNode* node) const {
    std::vector<const TkwTreeListViewNode*> chain;
    for (; node != nullptr; node = node->GetParent()) chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += SepChar;
        path += (*it)->GetText();
    }
    return path;
}

TkwTreeListViewNode* TkwCustomTreeListView::AddPath(TkwTreeListViewNode* node, const std::string& text) {
    if (text.empty()) return nullptr;
    std::string base = node == nullptr ? std::string() : GetNodePath(node);
    std::string full = text.front() == SepChar ? base + text : base + SepChar + text;
    if (TkwTreeListViewNode* found = FindNode(full)) return found;
    std::string trimmed = full;
    if (!trimmed.empty() && trimmed.back() == SepChar) trimmed.pop_back();
    size_t last = trimmed.rfind(SepChar);
    std::string name = last == std::string::npos ? trimmed : trimmed.substr(last + 1);
    std::string parentPath = last == std::string::npos ? std::string() : trimmed.substr(0, last);
    if (parentPath.empty() && name.empty()) return nullptr;
    TkwTreeListViewNode* parent = parentPath.empty() ? nullptr : FindNode(parentPath);
    if (parent == nullptr && !parentPath.empty()) parent = AddPath(nullptr, parentPath);
    TkwTreeListViewNode* child = m_items->AddChild(parent, name);
    if (OnNodeCreation) OnNodeCreation(this, child);
    return child;
}

void TkwCustomTreeListView::Clear() {
    BeginUpdate();
    try {
        SetSelected(nullptr);
        m_items->Clear();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TkwCustomTreeListView::Invalidate() {
    if (!m_items || m_items->Updating()) return;
    if (OnInvalidate) OnInvalidate();
}

void TkwCustomTreeListView::NodeDeleting(TkwTreeListViewNode* node) {
    if (m_selected == node) {
        m_selected = nullptr;
        m_selectedRow = -1;
    }
    if (OnStructureChanged) OnStructureChanged(node, false);
}

void TkwCustomTreeListView::SetSelected(TkwTreeListViewNode* node) {
    if (node == nullptr) {
        m_selected = nullptr;
        m_selectedRow = -1;
    } else {
        m_selected = node;
        m_selectedRow = VisibleRowOf(node);
    }
    ScrollIntoView();
}

void TkwCustomTreeListView::SetSelectedIndex(int row) {
    if (row == m_selectedRow) return;
    TkwTreeListViewNode* old = GetVisibleNode(m_selectedRow);
    row = EnsureInRange(row, -1, VisibleCount() - 1);
    TkwTreeListViewNode* next = GetVisibleNode(row);
    if (next == old) return;
    bool allow = true;
    if (OnChanging) OnChanging(this, old, next, allow);
    if (!allow) return;
    m_selected = next;
    m_selectedRow = row;
    try {
        if (OnChange) OnChange(this, next);
    } catch (...) {
        ScrollIntoView();
        Invalidate();
        throw;
    }
    ScrollIntoView();
    Invalidate();
}

void TkwCustomTreeListView::ScrollIntoView() {
    int page = PageRows();
    if (m_topRow < m_selectedRow && m_selectedRow > m_topRow + page - 1) {
        SetTopRow(m_selectedRow - page + 1);
    } else if (m_selectedRow < m_topRow) {
        SetTopRow(m_selectedRow);
    }
}

void TkwCustomTreeListView::SetTopRow(int row) {
    m_topRow = EnsureInRange(row, 0, std::max(0, VisibleCount() - PageRows()));
    Invalidate();
}

const TkwTreeListViewNode* TkwCustomTreeListView::VisibleStep(const TkwTreeListViewNode* node) {
    if (node->GetExpanded())
        if (const TkwTreeListViewNode* child = node->GetFirstChild()) return child;
    for (; node != nullptr; node = node->GetParent())
        if (const TkwTreeListViewNode* sibling = node->GetNextSibling()) return sibling;
    return nullptr;
}

int TkwCustomTreeListView::VisibleCount() const {
    int count = 0;
    for (const TkwTreeListViewNode* node = m_items->GetFirstNode(); node != nullptr; node = VisibleStep(node))
        ++count;
    return count;
}

TkwTreeListViewNode* TkwCustomTreeListView::GetVisibleNode(int row) const {
    if (row < 0) return nullptr;
    const TkwTreeListViewNode* node = m_items->GetFirstNode();
    for (int i = 0; node != nullptr && i < row; ++i) node = VisibleStep(node);
    return const_cast<TkwTreeListViewNode*>(node);
}

int TkwCustomTreeListView::VisibleRowOf(const TkwTreeListViewNode* node) const {
    int row = 0;
    for (const TkwTreeListViewNode* walk = m_items->GetFirstNode(); walk != nullptr; walk = VisibleStep(walk), ++row)
        if (walk == node) return row;
    return -1;
}

bool TkwCustomTreeListView::IsNodeVisible(const TkwTreeListViewNode* node) const {
    if (node == nullptr) return false;
    for (const TkwTreeListViewNode* parent = node->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (!parent->GetExpanded()) return false;
    return true;
}

void TkwCustomTreeListView::ToggleNode(TkwTreeListViewNode* node) {
    if (node == nullptr || !node->HasChildren()) return;
    bool wasVisible = IsNodeVisible(m_selected);
    bool allow = true;
    bool collapsing = node->GetExpanded();
    if (collapsing) {
        if (OnCollapsing) OnCollapsing(this, node, allow);
    } else if (OnExpanding) {
        OnExpanding(this, node, allow);
    }
    if (!allow) return;
    node->m_expanded = !collapsing;
    if (collapsing) {
        if (OnCollapsed) OnCollapsed(this, node);
    } else if (OnExpanded) {
        OnExpanded(this, node);
    }
    if (!wasVisible || IsNodeVisible(m_selected)) {
        Invalidate();
    } else {
        SetSelectedIndex(VisibleRowOf(node));
    }
    SetTopRow(m_topRow);
}

// --- geometry and input ---------------------------------------------------------------------

int HorizontalScrollPosition(TkwScrollAction action, int position, int thumb, int columnsWidth, int clientWidth) {
    const int hidden = std::max(0, columnsWidth - clientWidth);
    switch (action) {
        case TkwScrollAction::LineUp: position -= 1; break;
        case TkwScrollAction::LineDown: position += 1; break;
        case TkwScrollAction::PageUp: position -= hidden / 2; break;
        case TkwScrollAction::PageDown: position += hidden / 2; break;
        case TkwScrollAction::Top: position = 0; break;
        case TkwScrollAction::Bottom: position = hidden; break;
        case TkwScrollAction::Thumb: position = thumb; break;
    }
    return std::clamp(position, 0, hidden);
}

int TkwCustomTreeListView::ColumnsWidth() const {
    int total = 0;
    for (int width : ColumnWidths) total += width;
    return total;
}

void TkwCustomTreeListView::SetTextHeight(int height) {
    height = std::max(height, 16);
    m_rowHeight = height % 2 == 0 ? height : height + 1;
}

TkwTLVRect TkwCustomTreeListView::GetNodeRect(int row, const TkwTreeListViewNode* node, int column,
                                              TkwTLVCell kind) const {
    TkwTLVRect rect;
    if (!IsNodeVisible(node)) return rect;
    int indent = GetIndent();
    int level = node->Level() * indent;
    bool columns = !ColumnWidths.empty();
    int first = columns ? ColumnWidths[0] : 0;
    switch (kind) {
        case tcButton:
            rect = {level, 0, level + indent, GetRowHeight() + 1};
            if (columns && first < level + indent) rect.Right = level;
            break;
        case tcCaption: {
            int width = TextWidth ? TextWidth(node->GetText()) : 7 * int(node->GetText().size());
            rect = {level + indent, 0, level + indent + width + 4, GetRowHeight()};
            if (columns) rect.Right = std::min(rect.Right, first);
            break;
        }
        case tcColumn: {
            if (ColumnWidths.size() < 2 || column < 0 || size_t(column) + 1 >= ColumnWidths.size()) return TkwTLVRect();
            int left = 0;
            for (int j = 0; j <= column; ++j) left += ColumnWidths[size_t(j)] + 1;
            rect = {left, 0, left + ColumnWidths[size_t(column) + 1], GetRowHeight()};
            break;
        }
    }
    rect.Right = std::min(rect.Right, ColumnsWidth() > 0 ? ColumnsWidth() : rect.Right);
    if (rect.Empty()) return TkwTLVRect();
    int dy = GetRowHeight() * (row - m_topRow);
    return {rect.Left - HorzPos, rect.Top + dy, rect.Right - HorzPos, rect.Bottom + dy};
}

void TkwCustomTreeListView::KeyDown(TkwTLVKey key) {
    switch (key) {
        case TkwTLVKey::PageUp: SetSelectedIndex(m_selectedRow - PageRows() + 1); break;
        case TkwTLVKey::PageDown: SetSelectedIndex(m_selectedRow + PageRows() - 1); break;
        case TkwTLVKey::End: SetSelectedIndex(NodeCount() - 1); break;
        case TkwTLVKey::Home: SetSelectedIndex(0); break;
        case TkwTLVKey::Left:
            if (m_selected != nullptr && m_selectedRow >= 0 && m_selected->GetExpanded()) ToggleNode(m_selected);
            break;
        case TkwTLVKey::Right:
            if (m_selected != nullptr && m_selectedRow >= 0 && !m_selected->GetExpanded()) ToggleNode(m_selected);
            break;
        case TkwTLVKey::Up:
            if (m_selectedRow - 1 >= 0) SetSelectedIndex(m_selectedRow - 1);
            break;
        case TkwTLVKey::Down: SetSelectedIndex(m_selectedRow + 1); break;
    }
}

void TkwCustomTreeListView::MouseDown(bool left, int x, int y) {
    if (!left && !RightClickSelect) return;
    int row = RowAt(y);
    if (row >= VisibleCount()) return;
    TkwTreeListViewNode* node = GetVisibleNode(row);
    if (left && node->HasChildren() && GetNodeRect(row, node, 0, tcButton).Contains(x, y)) {
        ToggleNode(node);
        return;
    }
    if (RowSelect || GetNodeRect(row, node, 0, tcCaption).Contains(x, y)) SetSelectedIndex(row);
}

}  // namespace kw
