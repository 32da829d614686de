// What the search-results window does with the result sets, without the
// toolkit: new sets and their captions, hits of the current set as tree
// paths, tab switches with the remembered selection, clearing, and the
// status panes. TfrmSearchResults (SearchResultsForm_wx) shows it.
//
// Tree paths: a file row's path is the file name; a hit's path is the file
// name, character 3 and the hit's index in its set.
#pragma once

#include "shell/SearchResults.h"

#include <string>
#include <utility>

namespace inkora {

constexpr char TREE_SEPARATOR = '\x03';

class TSearchResultsView {
public:
    explicit TSearchResultsView(TSearchResultsCollection& results) : Results(results) {}
    TSearchResultsCollection& Results;

    // The set to fill: a new one at the end, or the first one emptied. It
    // becomes current and is captioned "<id>: <caption>".
    int NewResultSet(const std::string& caption, bool newSet, const std::string& criteria);
    // False when the hit was not taken (a negative or unknown index); true
    // when taken, and *toTree tells whether its set is the current one.
    bool AddResult(int setIndex, const std::string& hitLine, bool* toTree = nullptr);
    // False outside 0 .. count - 1.
    bool SelectResultSet(int index);
    // All sets, or the current one (the set at the same index, or the last,
    // becomes current); an empty collection gets the set "No Search".
    void ClearResults(bool all);
    void ClearCurrentSet();
    int CurrentIndex() const { return Results.IndexOf(Results.CurrentSet); }

    // The status panes: the criteria and the hit count text.
    std::pair<std::string, std::string> StatusTexts() const;

    static std::string HitPath(const std::string& fileName, int index);
    // The file name and hit index of a path; index -1 for a file row.
    static std::pair<std::string, int> SplitPath(const std::string& path);
};

// "%d match%s in %d file%s", or "No matches found".
std::string HitCountText(int hits, int files);

}  // namespace inkora
