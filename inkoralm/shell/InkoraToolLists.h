// The lists behind the small tool windows, without the toolkit: the global
// bookmarks tree, the hints/warnings/errors rows, the quick-jump targets, the
// program messages by kind and the library imports tree.
#pragma once

#include "kw/kwTLV.h"
#include "lumora/LMClasses.h"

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

// --- hints, warnings and errors --------------------------------------------------
struct THWEFilters {
    bool Hints = true, Warnings = true, Errors = true, Reverse = false;
};
inline constexpr char HWE_SEP = '\x02';
// The list rows: "H", "W", "E" rows as the filters allow, then every "S" row.
std::vector<std::string> HWERows(const TLMStringList& hints, const TLMStringList& warnings,
                                 const TLMStringList& errors, const TLMStringList& syntaxErrors,
                                 const THWEFilters& filters);
// The list row a display row shows.
inline int HWEListRow(int displayRow, int count, bool reverse) { return reverse ? count - 1 - displayRow : displayRow; }
struct THWEJump {
    std::string Reference, Label, Text;
};
// Where a double click on a row goes: the part between the first "[" and
// the first "]" of the row's text is the reference of an "S" row (with its
// info as the text) and the label of the others (with the row's line reference).
THWEJump HWEJumpOf(const std::string& row);
// The filters in the visual-parameters file, section "HWEFilters".
THWEFilters LoadHWEFilters(const std::string& visParmFile);
void SaveHWEFilters(const std::string& visParmFile, const THWEFilters& filters);

// --- quick jumps ----------------------------------------------------------------------
class TQuickJumpTargets {
public:
    // Appends each entry as name "=" kind, with its line reference.
    void AddTargets(const TLMStringList& list, const std::string& kind);
    void Clear() { m_targets.clear(); }
    // The names of the tab's kind (0 label, 1 form, 2 func): the first block of that kind.
    std::vector<std::string> Names(int tab) const;
    // The line reference of the first target with that name (without regard to case); false when none.
    bool Find(const std::string& name, std::string& lineRef, std::string& targetName) const;
    int Count() const { return int(m_targets.size()); }

private:
    struct TTarget {
        std::string Name, Kind, LineRef;
    };
    std::vector<TTarget> m_targets;
};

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

// --- library imports ----------------------------------------------------------------
class TLibraryImports {
public:
    void AddImport(const std::string& library, const std::string& function);
    // Rebuilds the tree from the queued entries (library, then function below it) and empties the queue.
    void ShowImports(kw::TkwTreeListView& tree);
    static void ClearImports(kw::TkwTreeListView& tree);
    int Pending() const { return int(m_queue.size()); }

private:
    std::vector<std::string> m_queue;
};

}  // namespace inkora
