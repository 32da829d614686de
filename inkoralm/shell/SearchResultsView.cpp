#include "shell/SearchResultsView.h"

#include <algorithm>
#include <charconv>

namespace inkora {

int TSearchResultsView::NewResultSet(const std::string& caption, bool newSet, const std::string& criteria) {
    TSearchResultCollectionItem* set = nullptr;
    if (newSet || Results.Count() == 0) {
        set = Results.Add();
    } else {
        set = Results.GetItem(0);
    }
    Results.CurrentSet = set;
    set->Caption = std::to_string(set->ID) + ": " + caption;
    set->Criteria = criteria;
    set->Lines.clear();
    set->FileCount = 0;
    set->SelectedPath.clear();
    return Results.IndexOf(set);
}

bool TSearchResultsView::AddResult(int setIndex, const std::string& hitLine, bool* toTree) {
    if (setIndex < 0 || setIndex >= Results.Count()) return false;
    TSearchResultCollectionItem* set = Results.GetItem(setIndex);
    AddHit(*set, hitLine);
    if (toTree != nullptr) *toTree = set == Results.CurrentSet;
    return true;
}

bool TSearchResultsView::SelectResultSet(int index) {
    if (index < 0 || index >= Results.Count()) return false;
    Results.CurrentSet = Results.GetItem(index);
    return true;
}

void TSearchResultsView::ClearResults(bool all) {
    if (all) {
        Results.Clear();
    } else {
        int index = CurrentIndex();
        if (index >= 0) Results.Delete(index);
        if (Results.Count() > 0) Results.CurrentSet = Results.GetItem(std::min(std::max(index, 0), Results.Count() - 1));
    }
    if (Results.Count() == 0) {
        TSearchResultCollectionItem* set = Results.Add();
        set->Caption = "No Search";
        Results.CurrentSet = set;
    }
}

void TSearchResultsView::ClearCurrentSet() {
    if (Results.CurrentSet == nullptr) return;
    Results.CurrentSet->Lines.clear();
    Results.CurrentSet->FileCount = 0;
}

std::pair<std::string, std::string> TSearchResultsView::StatusTexts() const {
    const TSearchResultCollectionItem* set = Results.CurrentSet;
    if (set == nullptr) return {};
    return {set->Criteria, HitCountText(int(set->Lines.size()), set->FileCount)};
}

std::string HitCountText(int hits, int files) {
    if (hits == 0) return "No matches found";
    return std::to_string(hits) + " match" + (hits > 1 ? "es" : "") + " in " + std::to_string(files) + " file" +
           (files > 1 ? "s" : "");
}

std::string TSearchResultsView::HitPath(const std::string& fileName, int index) {
    return fileName + TREE_SEPARATOR + std::to_string(index);
}

std::pair<std::string, int> TSearchResultsView::SplitPath(const std::string& path) {
    size_t at = path.rfind(TREE_SEPARATOR);
    if (at == std::string::npos) return {path, -1};
    int index = -1;
    auto [end, error] = std::from_chars(path.data() + at + 1, path.data() + path.size(), index);
    if (error != std::errc() || end != path.data() + path.size()) return {path, -1};
    return {path.substr(0, at), index};
}

}  // namespace inkora
