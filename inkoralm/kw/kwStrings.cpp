#include "kwStrings.h"

#include "kwCp1252.h"
#include "kwExceptions.h"
#include "kwFiles.h"

#include <algorithm>

namespace kw {

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return m_items[size_t(index)];
}

void TStringList::Put(int index, const std::string& text) {
    if (m_sorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index);
    m_items[size_t(index)] = text;
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    if (m_caseSensitive) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    int result = compareIgnoreCase(a, b);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

bool TStringList::Find(std::string_view text, int& index) const {
    return FindSorted(
        Count(), [&](int i) { return CompareStrings(m_items[size_t(i)], text); }, Duplicates == dupAccept, index);
}

int TStringList::Add(const std::string& text) {
    if (!m_sorted) {
        m_items.push_back(text);
        return Count() - 1;
    }
    int index = 0;
    if (Find(text, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EListError("String list does not allow duplicates");
    }
    m_items.insert(m_items.begin() + index, text);
    return index;
}

void TStringList::Insert(int index, const std::string& text) {
    if (m_sorted) throw EListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    m_items.insert(m_items.begin() + index, text);
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    m_items.erase(m_items.begin() + index);
}

int TStringList::IndexOf(std::string_view text) const {
    if (m_sorted) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(m_items[size_t(i)], text) == 0) return i;
    return -1;
}

void TStringList::Sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
}

void TStringList::SetSorted(bool sorted) {
    if (sorted && !m_sorted) Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    m_caseSensitive = caseSensitive;
    if (m_sorted) Sort();
}

std::string TStringList::Names(int index) const {
    const std::string& line = Get(index);
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& line = Get(index);
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = m_items[size_t(i)];
        size_t equals = line.find('=');
        if (equals != std::string::npos && CompareStrings(std::string_view(line).substr(0, equals), name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (index < 0) {
        Add(line);
    } else if (m_sorted) {
        Delete(index);
        Add(line);
    } else {
        m_items[size_t(index)] = line;
    }
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& item : m_items) text += item + "\r\n";
    return text;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        Add(std::string(text.substr(start, end - start)));
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
        }
        items.push_back(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i == text.size()) items.emplace_back();  // a trailing comma ends with an empty item
        }
    }
    return items;
}

std::string TStringList::CommaText() const {
    std::string text;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const std::string& item = m_items[i];
        if (i) text += ',';
        bool quote = item.empty() || item.find_first_of(",\"") != std::string::npos ||
                     std::any_of(item.begin(), item.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
        if (!quote) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

void TStringList::SetCommaText(std::string_view text) {
    Clear();
    for (const std::string& item : SplitCommaText(text)) Add(item);
}

int TStringList::LoadFromFile(const std::string& fileName) {
    std::string text;
    int error = readWholeFile(fileName, text);
    Clear();
    if (error == 0) SetText(text);
    return error;
}

int TStringList::SaveToFile(const std::string& fileName) const { return writeFileReplacing(fileName, Text()); }

}  // namespace kw
