#include "LMLintPresentation.h"

#include "LMLintWalk.h"
#include "kw/kwCp1252.h"

#include <algorithm>
#include <map>

namespace inkora {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' || byte >= 0xC0;
}

// The number written at the start of a line (blanks before it allowed), as
// written; empty when the line starts otherwise or the digits run into a
// word character.
std::string_view leadingNumber(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    size_t end = start;
    while (end < line.size() && isDigit(line[end])) ++end;
    if (end == start || (end < line.size() && isWordChar(line[end]))) return {};
    return line.substr(start, end - start);
}

// The five-digit form of a written number: leading zeros beyond five digits
// dropped (the lint's own rule), shorter ones padded.
std::string fiveDigits(std::string_view number) {
    while (number.size() > 5 && number.front() == '0') number.remove_prefix(1);
    return PadLineNumber(number);
}

template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    int line = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string_view row = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (!visit(line, row)) return;
        if (end == std::string_view::npos) return;
        start = end + 1;
        ++line;
    }
}

int severity(char kind) { return kind == 'E' || kind == 'S' ? 3 : kind == 'W' ? 2 : 1; }

}  // namespace

TLMLineIndex::TLMLineIndex(std::string_view text) {
    forEachLine(text, [this](int line, std::string_view row) {
        std::string_view number = leadingNumber(row);
        m_numbers.push_back(number.empty() ? std::string() : fiveDigits(number));
        if (!number.empty()) m_lines.emplace(m_numbers.back(), line);
        return true;
    });
}

int TLMLineIndex::EditorLineOf(std::string_view lineRef) const {
    std::string_view trimmed = lineRef;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    if (trimmed.empty() || !std::all_of(trimmed.begin(), trimmed.end(), isDigit)) return -1;
    auto found = m_lines.find(fiveDigits(trimmed));
    return found == m_lines.end() ? -1 : found->second;
}

const std::string& TLMLineIndex::NumberAt(int editorLine) const {
    static const std::string none;
    return editorLine < 0 || editorLine >= int(m_numbers.size()) ? none : m_numbers[size_t(editorLine)];
}

std::string LumoraLineNumberAt(std::string_view text, int editorLine) {
    std::string number = "-1";
    forEachLine(text, [&](int line, std::string_view row) {
        if (line > editorLine) return false;
        std::string_view written = leadingNumber(row);
        if (!written.empty()) {
            while (written.size() > 1 && written.front() == '0') written.remove_prefix(1);
            number = std::string(written);
        }
        return true;
    });
    return number;
}

std::vector<THWERow> HWERows(const TLMStringList& hints, const TLMStringList& warnings, const TLMStringList& errors,
                             const TLMStringList& syntaxErrors, const THWEFilters& filters) {
    std::vector<THWERow> rows;
    auto add = [&rows](const TLMStringList& list, char kind, bool withInfo) {
        for (int i = 0; i < list.Count(); ++i)
            rows.push_back({kind, list.Get(i), list.GetLineRef(i), withInfo ? list.GetInfo(i) : std::string()});
    };
    if (filters.Hints) add(hints, 'H', false);
    if (filters.Warnings) add(warnings, 'W', false);
    if (filters.Errors) add(errors, 'E', false);
    add(syntaxErrors, 'S', true);
    if (filters.Reverse) std::reverse(rows.begin(), rows.end());
    return rows;
}

TLMGotoTarget GotoTargetOf(const THWERow& row) {
    std::string between;
    size_t open = row.Text.find('[');
    size_t close = row.Text.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
        between = row.Text.substr(open + 1, close - open - 1);
    if (row.Kind == 'S') return {between, std::string(), row.Info};
    return {row.LineRef, between, std::string()};
}

std::vector<TLMLineMark> LintLineMarks(const TLMLineIndex& index, const TLMStringList& hints,
                                       const TLMStringList& warnings, const TLMStringList& errors,
                                       const TLMStringList& syntaxErrors) {
    std::map<int, char> marks;
    auto add = [&](const TLMStringList& list, char kind) {
        for (int i = 0; i < list.Count(); ++i) {
            const std::string& reference = list.GetLineRef(i);
            int line = index.EditorLineOf(reference);
            if (line < 0) {
                // A finding before any numbered line stands on the first line.
                bool noLine = !reference.empty() &&
                              std::all_of(reference.begin(), reference.end(), [](char c) { return c == '0'; });
                if (!noLine) continue;
                line = 0;
            }
            auto [slot, added] = marks.emplace(line, kind);
            if (!added && severity(kind) > severity(slot->second)) slot->second = kind;
        }
    };
    add(hints, 'H');
    add(warnings, 'W');
    add(errors, 'E');
    add(syntaxErrors, 'E');
    std::vector<TLMLineMark> result;
    result.reserve(marks.size());
    for (const auto& [line, kind] : marks) result.push_back({line, kind});
    return result;
}

int FindWordInLine(std::string_view line, std::string_view word) {
    if (word.empty() || word.size() > line.size()) return -1;
    for (size_t at = 0; at + word.size() <= line.size(); ++at) {
        if (at > 0 && isWordChar(line[at - 1])) continue;
        if (at + word.size() < line.size() && isWordChar(line[at + word.size()]) && isWordChar(word.back())) continue;
        if (kw::sameTextIgnoreCase(line.substr(at, word.size()), word)) return int(at);
    }
    return -1;
}

void ReadCompletionFunctions(const kw::IniProfile& file, const std::string& section, TLMStringList& list) {
    list.Clear();
    std::vector<std::string> keys;
    if (!file.SectionKeys(section, keys)) return;
    for (const std::string& key : keys) {
        std::string value;
        if (key.empty() || !file.ReadValue(section, key, value)) continue;
        list.AddItem(key, value, std::string());
    }
}

}  // namespace inkora
