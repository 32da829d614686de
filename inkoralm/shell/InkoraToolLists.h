// The lists behind the small tool windows, without the toolkit: the global
// bookmarks tree and the program messages by kind.
#pragma once

#include "kw/kwTLV.h"

#include <array>
#include <string>
#include <vector>

namespace inkora {

// --- global bookmarks: file rows (group rows) with a row per bookmark number ---
inline constexpr char BOOKMARK_SEP = '\x01';
void AddGlobalBookmark(kw::TkwTreeListView& tree, const std::string& fileName, int number, const std::string& lineText);
void RemoveGlobalBookmark(kw::TkwTreeListView& tree, const std::string& fileName, int number);
// The file and number of a bookmark row (a row without children); false for others.
// A number that is not a number is 1.
bool GlobalBookmarkTarget(const kw::TkwTreeListViewNode* node, std::string& fileName, int& number);

// --- program messages ----------------------------------------------------------------
enum TInkoraMessageKind { mkPlugins = 0, mkSystem = 1, mkLMDebugger = 2, mkLMSupport = 3 };
struct TInkoraMessageItem {
    int ID = 0;
    std::string Caption;
    std::vector<std::string> Lines;
    int Kind = 0;
    std::string Text() const;
};

class TInkoraMessages {
public:
    int AddMessage(const std::string& caption, const std::string& text, int kind);
    const std::vector<TInkoraMessageItem>& Items() const { return m_items; }
    // The messages of a tab (kind), in order; raises for another tab.
    std::vector<const TInkoraMessageItem*> Listed(int tab) const;
    // "Plug-ins", "System", "LM Debugger", "LM Support", each with " (n)" when n > 0.
    std::array<std::string, 4> TabCaptions() const;
    void Delete(int id);
    void ClearTab(int tab);

private:
    std::vector<TInkoraMessageItem> m_items;
    int m_nextID = 0;
};

}  // namespace inkora
