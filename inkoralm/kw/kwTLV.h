// TkwTreeListView's model: a tree whose nodes carry column texts, addressed by
// node paths through the path index, with the row model that the view shows
// (the visible rows, expansion, selection and their events). The painting
// and input of the view are the toolkit adapter's (kwTLV_wx).
//
// Invariants:
// 1. The view owns Items; Items owns the nodes and the index entries. Data
//    objects are never freed by the view.
// 2. Every node added through the node list is entered in the path index,
//    also with an empty text; renaming re-enters its subtree.
// 3. Selected is null or a live node of this view: deleting the selected
//    node (or an ancestor of it) clears the selection without events.
// 4. TopRow stays within 0 .. max(0, VisibleCount - PageRows).
#pragma once

#include "kwComponent.h"
#include "kwExceptions.h"
#include "kwPathIndex.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

class EkwTreeListViewError : public Exception {
public:
    using Exception::Exception;
};

class TkwCustomTreeListView;
class TkwTreeListViewNodes;

class TkwTreeListViewNode {
public:
    explicit TkwTreeListViewNode(TkwTreeListViewNodes* owner) : m_owner(owner) {}
    virtual ~TkwTreeListViewNode();
    TkwTreeListViewNode(const TkwTreeListViewNode&) = delete;
    TkwTreeListViewNode& operator=(const TkwTreeListViewNode&) = delete;

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text);
    TComponent* GetData() const { return m_data; }
    void SetData(TComponent* data) { m_data = data; }
    int GetImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }

    // Entry i is shown in header column i + 1.
    std::vector<std::string>& ColumnTexts() { return m_columnTexts; }
    const std::vector<std::string>& ColumnTexts() const { return m_columnTexts; }
    // The text of header column `column` (0 is the caption); empty when missing.
    std::string ColumnText(int column) const;
    void SetColumnText(int column, const std::string& text);

    bool GetExpanded() const { return m_expanded; }
    void Expand();
    void Collapse();
    bool GetGroupRow() const { return m_groupRow; }
    void SetGroupRow(bool value);
    bool GetShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool value);
    void SetHasChildrenOverride(bool value) { m_hasChildrenOverride = value; }

    bool HasChildren() const { return !m_children.empty() || m_hasChildrenOverride; }
    int GetCount() const { return int(m_children.size()); }
    int Count() const { return GetCount(); }  // for the path index
    // Child by index; raises EkwTreeListViewError "List Index Out of Bounds".
    TkwTreeListViewNode* Item(int index) const;
    TkwTreeListViewNode* GetParent() const { return m_parent; }
    TkwTreeListViewNode* GetFirstChild() const;
    TkwTreeListViewNode* GetLastChild() const;
    TkwTreeListViewNode* GetNextSibling() const;
    TkwTreeListViewNode* GetNext() const;  // pre-order successor
    int Level() const;
    std::string GetPath() const;
    int IndexInParent() const;

    void Delete();
    void DeleteChildren();
    void Assign(const TkwTreeListViewNode& source);
    bool IsEqual(const TkwTreeListViewNode* other) const;

    bool Hashed = false;

private:
    friend class TkwTreeListViewNodes;
    friend class TkwCustomTreeListView;
    void Changed();
    TkwTreeListViewNodes* m_owner;
    TkwTreeListViewNode* m_parent = nullptr;
    std::string m_text;
    TComponent* m_data = nullptr;
    std::vector<std::unique_ptr<TkwTreeListViewNode>> m_children;
    std::vector<std::string> m_columnTexts;
    int m_imageIndex = -1;
    bool m_expanded = false;
    bool m_hasChildrenOverride = false;
    bool m_showCaption = true;
    bool m_groupRow = false;
    bool m_deleting = false;
    mutable size_t m_position = 0;  // index among the siblings, checked before use
};

class TkwTreeListViewNodes {
public:
    explicit TkwTreeListViewNodes(TkwCustomTreeListView* owner);
    virtual ~TkwTreeListViewNodes();
    TkwTreeListViewNodes(const TkwTreeListViewNodes&) = delete;
    TkwTreeListViewNodes& operator=(const TkwTreeListViewNodes&) = delete;

    TkwTreeListViewNode* AddChild(TkwTreeListViewNode* parent, const std::string& text);
    TkwTreeListViewNode* AddChildObject(TkwTreeListViewNode* parent, const std::string& text, TComponent* data);
    TkwTreeListViewNode* Add(TkwTreeListViewNode* sibling, const std::string& text);
    TkwTreeListViewNode* AddObject(TkwTreeListViewNode* sibling, const std::string& text, TComponent* data);
    TkwTreeListViewNode* GetFirstNode() const;
    int Count() const;  // all nodes
    // The node that many pre-order steps from the first; raises "Index out of range".
    TkwTreeListViewNode* GetNodeFromIndex(int index) const;
    TkwTreeListViewNode* FindNode(const std::string& path) const { return m_index.FindNode(path); }
    void Clear();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

    int TopLevelCount() const { return int(m_topLevel.size()); }
    TkwTreeListViewNode* TopLevel(int index) const { return m_topLevel[size_t(index)].get(); }
    TkwPathIndex<TkwTreeListViewNode>& Index() { return m_index; }
    TkwCustomTreeListView* Owner() const { return m_owner; }

    // The "Data" stream of the nodes: texts, structure and data components;
    // column texts, images and flags are not kept. ReadData replaces the
    // nodes and raises kw::EStreamError for a damaged stream (the nodes read
    // before the damage stay).
    void WriteData(std::string& out) const;
    void ReadData(std::string_view data);

private:
    friend class TkwTreeListViewNode;
    std::vector<std::unique_ptr<TkwTreeListViewNode>>& SiblingsOf(TkwTreeListViewNode* parent);

    TkwCustomTreeListView* m_owner;
    std::vector<std::unique_ptr<TkwTreeListViewNode>> m_topLevel;
    TkwPathIndex<TkwTreeListViewNode> m_index;
    int m_updateCount = 0;
    // Components read from a stream for the nodes' data.
    std::vector<std::unique_ptr<TComponent>> m_streamedData;
};

// The horizontal scroll bar's actions and the position each gives: a line
// is one pixel, a page half of what cannot be shown; every result is clamped
// into 0 .. max(0, columnsWidth - clientWidth).
enum class TkwScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };
int HorizontalScrollPosition(TkwScrollAction action, int position, int thumb, int columnsWidth, int clientWidth);

// A rectangle in rows-area coordinates; empty when Left >= Right.
struct TkwTLVRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Left >= Right; }
    bool Contains(int x, int y) const { return !Empty() && x >= Left && x < Right && y >= Top && y < Bottom; }
};

enum class TkwTLVKey { PageUp, PageDown, End, Home, Left, Right, Up, Down };
// Cell kinds of GetNodeRect.
enum TkwTLVCell { tcButton = 0, tcCaption = 1, tcColumn = 2 };

using TkwTreeListViewEvent = std::function<void(TkwCustomTreeListView* sender, TkwTreeListViewNode* node)>;
using TkwTLVChangingEvent = std::function<void(TkwCustomTreeListView* sender, TkwTreeListViewNode* current,
                                               TkwTreeListViewNode* next, bool& allowChange)>;
using TkwTLVAllowEvent = std::function<void(TkwCustomTreeListView* sender, TkwTreeListViewNode* node, bool& allow)>;

// The tree list's model and row model. A view adapter sets OnInvalidate (a
// repaint), OnStructureChanged (nodes added or deleted) and overrides
// PageRows / GetRowHeight with its measurements.
class TkwCustomTreeListView {
public:
    TkwCustomTreeListView();
    virtual ~TkwCustomTreeListView();
    TkwCustomTreeListView(const TkwCustomTreeListView&) = delete;
    TkwCustomTreeListView& operator=(const TkwCustomTreeListView&) = delete;

    TkwTreeListViewNodes& Items() { return *m_items; }
    const TkwTreeListViewNodes& Items() const { return *m_items; }
    char GetSepChar() const { return SepChar; }
    void SetSepChar(char value) { SepChar = value; }

    TkwTreeListViewNode* AddPath(TkwTreeListViewNode* node, const std::string& text);
    TkwTreeListViewNode* FindNode(const std::string& path) const { return m_items->FindNode(path); }
    std::string GetNodePath(const TkwTreeListViewNode* node) const;
    void BeginUpdate() { m_items->BeginUpdate(); }
    void EndUpdate() { m_items->EndUpdate(); }
    void Clear();

    TkwTreeListViewNode* GetSelected() const { return m_selected; }
    int GetSelectedRow() const { return m_selectedRow; }
    void SetSelected(TkwTreeListViewNode* node);
    virtual void SetSelectedIndex(int row);
    int GetTopRow() const { return m_topRow; }
    void SetTopRow(int row);

    virtual int NodeCount() const { return m_items->Count(); }
    virtual int PageRows() const { return m_pageRows; }
    virtual int GetRowHeight() const { return m_rowHeight; }
    virtual std::unique_ptr<TkwTreeListViewNode> CreateNode();
    // The rows area's height in rows, as the adapter measures it.
    void SetPageRows(int rows) { m_pageRows = rows < 0 ? 0 : rows; }

    int VisibleCount() const;
    TkwTreeListViewNode* GetVisibleNode(int row) const;
    int VisibleRowOf(const TkwTreeListViewNode* node) const;
    bool IsNodeVisible(const TkwTreeListViewNode* node) const;
    // Expands or collapses a node as the user asks (events, selection rule).
    void ToggleNode(TkwTreeListViewNode* node);
    void ScrollIntoView();

    // Repaints unless updating.
    void Invalidate();

    // --- geometry and input (the adapter measures, the model decides) ---------------
    // The header's section widths; column text j shows under section j + 1.
    std::vector<int> ColumnWidths;
    int ColumnsWidth() const;
    // The control font's text height: rows are at least 16 high and even.
    void SetTextHeight(int height);
    int Indent = 15;
    int GetIndent() const { return std::max(Indent, GetRowHeight()); }
    int HorzPos = 0;
    bool RowSelect = false;
    bool RightClickSelect = false;
    // Text width in the control font (the adapter's measure; 7 pixels a byte without one).
    std::function<int(const std::string&)> TextWidth;
    // The cell of a node on a row (rows-area coordinates, scrolled).
    TkwTLVRect GetNodeRect(int row, const TkwTreeListViewNode* node, int column, TkwTLVCell kind) const;
    // The row under a rows-area y.
    int RowAt(int y) const { return std::max(0, y) / GetRowHeight() + m_topRow; }
    void KeyDown(TkwTLVKey key);
    // A press at a rows-area point: toggles on the button cell, else selects
    // on the caption cell (the whole row with RowSelect).
    void MouseDown(bool left, int x, int y);

    char SepChar = '/';
    TkwTLVChangingEvent OnChanging;
    TkwTreeListViewEvent OnChange;
    TkwTLVAllowEvent OnCollapsing;
    TkwTreeListViewEvent OnCollapsed;
    TkwTLVAllowEvent OnExpanding;
    TkwTreeListViewEvent OnExpanded;
    TkwTreeListViewEvent OnNodeCreation;
    TkwTreeListViewEvent OnNodeDeletion;
    // The adapter's hooks: a repaint, and a node added (true) or about to go (false).
    std::function<void()> OnInvalidate;
    std::function<void(TkwTreeListViewNode* node, bool added)> OnStructureChanged;

private:
    friend class TkwTreeListViewNode;
    friend class TkwTreeListViewNodes;
    void NodeDeleting(TkwTreeListViewNode* node);
    static const TkwTreeListViewNode* VisibleStep(const TkwTreeListViewNode* node);

    std::unique_ptr<TkwTreeListViewNodes> m_items;
    TkwTreeListViewNode* m_selected = nullptr;
    int m_selectedRow = -1;
    int m_topRow = 0;
    int m_pageRows = 0;
    int m_rowHeight = 16;
};

class TkwTreeListView : public TkwCustomTreeListView {};

}  // namespace kw
