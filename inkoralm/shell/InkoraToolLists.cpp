#include "InkoraToolLists.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"

namespace inkora {

namespace {

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

const char* const JUMP_KINDS[] = {"label", "form", "func"};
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

// --- hints, warnings and errors --------------------------------------------------------

std::vector<std::string> HWERows(const TLMStringList& hints, const TLMStringList& warnings,
                                 const TLMStringList& errors, const TLMStringList& syntaxErrors,
                                 const THWEFilters& filters) {
    std::vector<std::string> rows;
    auto add = [&rows](const char* letter, const TLMStringList& list, bool withInfo) {
        for (int i = 0; i < list.Count(); ++i) {
            std::string row = std::string(letter) + HWE_SEP + list.Get(i) + HWE_SEP + list.GetLineRef(i);
            if (withInfo) row += HWE_SEP + list.GetInfo(i);
            rows.push_back(row);
        }
    };
    if (filters.Hints) add("H", hints, false);
    if (filters.Warnings) add("W", warnings, false);
    if (filters.Errors) add("E", errors, false);
    add("S", syntaxErrors, true);
    return rows;
}

THWEJump HWEJumpOf(const std::string& row) {
    std::string kind = kw::GetField(row, 1, HWE_SEP);
    std::string text = kw::GetField(row, 2, HWE_SEP);
    std::string part;
    size_t open = text.find('['), close = text.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) part = text.substr(open + 1, close - open - 1);
    THWEJump jump;
    if (kind == "S") {
        jump.Reference = part;
        jump.Text = kw::GetField(row, 4, HWE_SEP);
    } else {
        jump.Reference = kw::GetField(row, 3, HWE_SEP);
        jump.Label = part;
    }
    return jump;
}

THWEFilters LoadHWEFilters(const std::string& visParmFile) {
    kw::TIniFile ini(visParmFile);
    THWEFilters filters;
    filters.Hints = ini.ReadBool("HWEFilters", "Hints", true);
    filters.Warnings = ini.ReadBool("HWEFilters", "Warnings", true);
    filters.Errors = ini.ReadBool("HWEFilters", "Errors", true);
    filters.Reverse = ini.ReadBool("HWEFilters", "Reverse", false);
    return filters;
}

void SaveHWEFilters(const std::string& visParmFile, const THWEFilters& filters) {
    kw::TIniFile ini(visParmFile);
    ini.WriteBool("HWEFilters", "Hints", filters.Hints);
    ini.WriteBool("HWEFilters", "Warnings", filters.Warnings);
    ini.WriteBool("HWEFilters", "Errors", filters.Errors);
    ini.WriteBool("HWEFilters", "Reverse", filters.Reverse);
}

// --- quick jumps ---------------------------------------------------------------------------

void TQuickJumpTargets::AddTargets(const TLMStringList& list, const std::string& kind) {
    for (int i = 0; i < list.Count(); ++i) m_targets.push_back({list.Get(i), kind, list.GetLineRef(i)});
}

std::vector<std::string> TQuickJumpTargets::Names(int tab) const {
    std::vector<std::string> names;
    if (tab < 0 || tab > 2) return names;
    for (const TTarget& target : m_targets) {
        if (target.Kind == JUMP_KINDS[tab]) {
            names.push_back(target.Name);
        } else if (!names.empty()) {
            break;  // one kind is one block
        }
    }
    return names;
}

bool TQuickJumpTargets::Find(const std::string& name, std::string& lineRef, std::string& targetName) const {
    for (const TTarget& target : m_targets) {
        if (kw::compareIgnoreCase(target.Name, name) == 0) {
            lineRef = target.LineRef;
            targetName = target.Name;
            return true;
        }
    }
    return false;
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

// --- library imports -----------------------------------------------------------------------

void TLibraryImports::AddImport(const std::string& library, const std::string& function) {
    m_queue.push_back(trimmed(library) + '\x01' + trimmed(function));
}

void TLibraryImports::ShowImports(kw::TkwTreeListView& tree) {
    tree.BeginUpdate();
    try {
        tree.Clear();
        for (const std::string& entry : m_queue) {
            size_t sep = entry.find('\x01');
            std::string library = entry.substr(0, sep), function = entry.substr(sep + 1);
            if (library.empty()) continue;
            kw::TkwTreeListViewNode* node = tree.AddPath(nullptr, std::string(1, tree.SepChar) + library);
            node->Expand();
            if (!function.empty()) tree.AddPath(node, function);
        }
    } catch (...) {
        m_queue.clear();
        tree.EndUpdate();
        throw;
    }
    m_queue.clear();
    tree.EndUpdate();
}

void TLibraryImports::ClearImports(kw::TkwTreeListView& tree) { tree.Clear(); }

}  // namespace inkora
