#include "shell/SearchResults.h"

#include "kw/kwLibrary.h"
#include "shell/InkoraEditorCollection.h"

#include <charconv>

namespace inkora {

namespace {

int toInt(const std::string& text, int fallback) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// The file field (the text before the first separator).
std::string_view fileOf(const std::string& hitLine) {
    size_t end = hitLine.find(HIT_SEPARATOR);
    return std::string_view(hitLine).substr(0, end);
}

}  // namespace

TSearchResultCollectionItem* TSearchResultsCollection::Add() {
    m_items.push_back(std::make_unique<TSearchResultCollectionItem>(m_nextId++));
    return m_items.back().get();
}

int TSearchResultsCollection::IndexOf(const TSearchResultCollectionItem* item) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item) return int(i);
    return -1;
}

void TSearchResultsCollection::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    if (CurrentSet == m_items[size_t(index)].get()) CurrentSet = nullptr;
    m_items.erase(m_items.begin() + index);
}

void TSearchResultsCollection::Clear() {
    m_items.clear();
    CurrentSet = nullptr;
}

std::string MakeHitLine(const std::string& fileName, int line, int column, int length, const std::string& text) {
    std::string hit = fileName;
    for (const std::string& field : {std::to_string(line), std::to_string(column), std::to_string(length), text}) {
        hit += HIT_SEPARATOR;
        hit += field;
    }
    return hit;
}

void AddHit(TSearchResultCollectionItem& set, const std::string& hitLine) {
    if (set.Lines.empty()) {
        set.FileCount = 1;
    } else if (fileOf(set.Lines.back()) != fileOf(hitLine)) {
        ++set.FileCount;
    }
    set.Lines.push_back(hitLine);
}

THitFields ParseHitLine(const std::string& hitLine) {
    THitFields fields;
    fields.FileName = kw::GetField(hitLine, 1, HIT_SEPARATOR);
    fields.Line = toInt(kw::GetField(hitLine, 2, HIT_SEPARATOR), -1);
    fields.Column = toInt(kw::GetField(hitLine, 3, HIT_SEPARATOR), 1);
    fields.Length = toInt(kw::GetField(hitLine, 4, HIT_SEPARATOR), 0);
    fields.Text = kw::GetField(hitLine, 5, HIT_SEPARATOR);
    return fields;
}

void TSearchResultPlugin::LinesInserted(int firstLine, int count) { m_queue.push_back({count, firstLine, false}); }

void TSearchResultPlugin::LinesDeleted(int firstLine, int count) { m_queue.push_back({count, firstLine, true}); }

void TSearchResultPlugin::ApplyPendingUpdate() {
    if (m_queue.empty() || Results == nullptr || Documents == nullptr) return;
    TLinesUpdate update = m_queue.front();
    m_queue.pop_front();
    if (Results->Count() > 0 && Documents->CurrentDocument != nullptr)
        ApplyLinesUpdate(*Results, Documents->CurrentDocument->FileName, update);
}

void ApplyLinesUpdate(TSearchResultsCollection& results, const std::string& fileName, const TLinesUpdate& update) {
    for (int s = 0; s < results.Count(); ++s) {
        TSearchResultCollectionItem& set = *results.GetItem(s);
        bool inFile = false;
        for (std::string& line : set.Lines) {
            if (fileOf(line) != fileName) {
                if (inFile) break;
                continue;
            }
            inFile = true;
            int number = toInt(kw::GetField(line, 2, HIT_SEPARATOR), -1);
            if (number < update.FirstLine) continue;
            number += update.Deleted ? -update.Count : update.Count;
            line = kw::ReplaceField(line, std::to_string(number), 2, HIT_SEPARATOR);
        }
    }
}

}  // namespace inkora
