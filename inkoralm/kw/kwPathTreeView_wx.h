// TkwPathTreeView: a tree view whose nodes are addressed by path (the
// separator followed by each node's text from the top level down), with an
// index from paths to nodes kept current as nodes come and go.
#pragma once

#include <wx/treectrl.h>

#include <string>
#include <unordered_map>

namespace kw {

class TkwPathTreeView : public wxTreeCtrl {
public:
    // readOnly: no label editing; rowSelect: the whole row shows the selection.
    TkwPathTreeView(wxWindow* parent, bool readOnly = true, bool rowSelect = false);

    char SepChar = '/';
    // The node of a path, made with its missing ancestors when create is set;
    // an invalid item when the path names no node (or only separators).
    wxTreeItemId NodeOfPath(const std::string& path, bool create);
    std::string PathOf(const wxTreeItemId& node) const;
    // Deletes a node with its children (their paths leave the index).
    void DeleteNode(const wxTreeItemId& node);
    void ClearNodes();
    // Painting held while many nodes change.
    void BeginUpdate() { Freeze(); }
    void EndUpdate() { Thaw(); }
    int NodeCount() const { return int(m_index.size()); }

private:
    void Forget(const wxTreeItemId& node);
    wxTreeItemId m_root;
    std::unordered_map<std::string, wxTreeItemId> m_index;
};

}  // namespace kw
