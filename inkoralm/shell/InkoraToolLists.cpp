#include "InkoraToolLists.h"

#include "kw/kwExceptions.h"
#include "kw/kwLibrary.h"

namespace inkora {

namespace {

const char* const MESSAGE_TABS[] = {"Plug-ins", "System", "LM Debugger", "LM Support"};

}  // namespace

// --- global bookmarks ------------------------------------------------------------------

void AddGlobalBookmark(kw::TkwTreeListView& tree, const std::string& fileName, int number, const std::string& lineText) {
    kw::TkwTreeListViewNode* file = tree.AddPath(nullptr, std::string(1, tree.SepChar) + fileName);
    if (file == nullptr) return;
    file->SetGroupRow(true);
    file->Expand();
    kw::TkwTreeListViewNode* mark = tree.AddPath(file, std::to_string(number));
    mark->SetColumnText(1, lineText);
}

void RemoveGlobalBookmark(kw::TkwTreeListView& tree, const std::string& fileName, int number) {
    std::string filePath = std::string(1, tree.SepChar) + fileName;
    if (kw::TkwTreeListViewNode* mark = tree.FindNode(filePath + tree.SepChar + std::to_string(number))) mark->Delete();
    if (kw::TkwTreeListViewNode* file = tree.FindNode(filePath); file != nullptr && file->GetCount() == 0) file->Delete();
    tree.Invalidate();
}

bool GlobalBookmarkTarget(const kw::TkwTreeListViewNode* node, std::string& fileName, int& number) {
    if (node == nullptr || node->HasChildren() || node->GetParent() == nullptr) return false;
    char sep = node->GetPath().empty() ? '\x01' : node->GetPath()[0];
    std::string path = node->GetPath();
    fileName = kw::GetField(path, 2, sep);
    std::string text = kw::GetField(path, 3, sep);
    number = 1;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10)
        number = std::stoi(text);
    return true;
}

// --- program messages --------------------------------------------------------------------

std::string TInkoraMessageItem::Text() const {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + Lines[i];
    return text;
}

int TInkoraMessages::AddMessage(const std::string& caption, const std::string& text, int kind) {
    TInkoraMessageItem item;
    item.ID = m_nextID++;
    item.Caption = caption;
    item.Kind = kind;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) item.Lines.push_back(text.substr(start));
            break;
        }
        item.Lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    m_items.push_back(item);
    return int(m_items.size()) - 1;
}

std::vector<const TInkoraMessageItem*> TInkoraMessages::Listed(int tab) const {
    if (tab < 0 || tab > 3) throw kw::Exception("Unknown Tab Type");
    std::vector<const TInkoraMessageItem*> listed;
    for (const TInkoraMessageItem& item : m_items)
        if (item.Kind == tab) listed.push_back(&item);
    return listed;
}

std::array<std::string, 4> TInkoraMessages::TabCaptions() const {
    std::array<int, 4> counts{};
    for (const TInkoraMessageItem& item : m_items)
        if (item.Kind >= 0 && item.Kind <= 3) ++counts[size_t(item.Kind)];
    std::array<std::string, 4> captions;
    for (size_t i = 0; i < 4; ++i)
        captions[i] = std::string(MESSAGE_TABS[i]) + (counts[i] > 0 ? " (" + std::to_string(counts[i]) + ")" : "");
    return captions;
}

void TInkoraMessages::Delete(int id) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->ID == id) {
            m_items.erase(it);
            return;
        }
    }
}

void TInkoraMessages::ClearTab(int tab) {
    std::vector<int> ids;
    for (const TInkoraMessageItem* item : Listed(tab)) ids.push_back(item->ID);
    for (int id : ids) Delete(id);
}

}  // namespace inkora
