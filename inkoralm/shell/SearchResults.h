// The search-results model: the global collection of result sets that the
// search-results window shows, each set's hit lines and file count, and
// TSearchResultPlugin, which keeps the hits' line numbers in step with lines
// inserted into or deleted from the current document.
//
// A hit line is one text of five fields separated by character 1: file name,
// line number (1-based), column, match length and the text of the line.
//
// Invariants:
// 1. The hits of one file lie together in a set (every search adds a file's
//    hits in a run); line tracking relies on it and stops at the first line
//    of another file after a run of the document's own.
// 2. Line updates are queued by the editing control's notifications and
//    applied one per idle pass, oldest first, on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace inkora {

class TInkoraEditorCollection;

constexpr char HIT_SEPARATOR = '\x01';

class TSearchResultCollectionItem {
public:
    explicit TSearchResultCollectionItem(int id) : ID(id) {}
    int ID;
    std::vector<std::string> Lines;
    std::string Caption;
    std::string Criteria;
    std::string SelectedPath;
    int32_t FileCount = 0;
};

class TSearchResultsCollection {
public:
    TSearchResultCollectionItem* Add();
    TSearchResultCollectionItem* GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    int Count() const { return int(m_items.size()); }
    int IndexOf(const TSearchResultCollectionItem* item) const;
    void Delete(int index);
    void Clear();
    TSearchResultCollectionItem* CurrentSet = nullptr;

private:
    std::vector<std::unique_ptr<TSearchResultCollectionItem>> m_items;
    int m_nextId = 0;
};

// A hit line of its five fields.
std::string MakeHitLine(const std::string& fileName, int line, int column, int length, const std::string& text);
// Appends a hit; counts a new file when its file differs from the previous hit's.
void AddHit(TSearchResultCollectionItem& set, const std::string& hitLine);

// A hit line's fields; unreadable numbers give line -1, column 1, length 0.
struct THitFields {
    std::string FileName;
    int Line = -1;
    int Column = 1;
    int Length = 0;
    std::string Text;
};
THitFields ParseHitLine(const std::string& hitLine);

struct TLinesUpdate {
    int32_t Count = 0;
    int32_t FirstLine = 0;  // 1-based
    bool Deleted = false;
};

// One per editing pane.
class TSearchResultPlugin {
public:
    TSearchResultPlugin(TSearchResultsCollection* results, TInkoraEditorCollection* documents)
        : Results(results), Documents(documents) {}
    TSearchResultsCollection* Results;
    TInkoraEditorCollection* Documents;

    void LinesInserted(int firstLine, int count);
    void LinesDeleted(int firstLine, int count);
    int PendingCount() const { return int(m_queue.size()); }
    void ApplyPendingUpdate();

private:
    std::deque<TLinesUpdate> m_queue;
};

// Moves the hits of one file by an update (the step of ApplyPendingUpdate).
void ApplyLinesUpdate(TSearchResultsCollection& results, const std::string& fileName, const TLinesUpdate& update);

}  // namespace inkora
