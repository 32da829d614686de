#include "kw/kwPathTreeView_wx.h"

#include "kw/kwNodePath.h"

#include <vector>

namespace kw {

TkwPathTreeView::TkwPathTreeView(wxWindow* parent, bool readOnly, bool rowSelect)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE |
                     (readOnly ? 0 : wxTR_EDIT_LABELS) | (rowSelect ? wxTR_FULL_ROW_HIGHLIGHT : 0)) {
    m_root = AddRoot(wxString());
}

wxTreeItemId TkwPathTreeView::NodeOfPath(const std::string& path, bool create) {
    const std::vector<std::string> texts = SplitNodePath(path, SepChar);
    if (texts.empty()) return wxTreeItemId();
    wxTreeItemId parent = m_root;
    std::string sofar;
    for (const std::string& text : texts) {
        sofar += SepChar;
        sofar += text;
        auto found = m_index.find(sofar);
        if (found != m_index.end()) {
            parent = found->second;
            continue;
        }
        if (!create) return wxTreeItemId();
        parent = AppendItem(parent, wxString::FromUTF8(text.data(), text.size()));
        m_index.emplace(sofar, parent);
    }
    return parent;
}

std::string TkwPathTreeView::PathOf(const wxTreeItemId& node) const {
    std::vector<std::string> texts;
    for (wxTreeItemId item = node; item.IsOk() && item != m_root; item = GetItemParent(item))
        texts.insert(texts.begin(), GetItemText(item).utf8_string());
    return JoinNodePath(texts, SepChar);
}

void TkwPathTreeView::Forget(const wxTreeItemId& node) {
    m_index.erase(PathOf(node));
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(node, cookie); child.IsOk(); child = GetNextChild(node, cookie))
        Forget(child);
}

void TkwPathTreeView::DeleteNode(const wxTreeItemId& node) {
    if (!node.IsOk() || node == m_root) return;
    Forget(node);
    Delete(node);
}

void TkwPathTreeView::ClearNodes() {
    m_index.clear();
    DeleteChildren(m_root);
}

}  // namespace kw
