// TStringList: the class library's list of texts, as the editor's lists of
// names, name=value lines and file contents use it.
//
// Invariants:
// 1. A sorted list is kept in CompareStrings order; Insert is refused on it.
// 2. Duplicates applies to sorted lists only: ignore keeps the existing item,
//    error raises "String list does not allow duplicates", accept adds.
// 3. Comparisons ignore case (CP1252 letters) unless CaseSensitive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;

    int Count() const { return int(m_items.size()); }
    const std::string& operator[](int index) const { return Get(index); }
    const std::string& Get(int index) const;
    void Put(int index, const std::string& text);
    int Add(const std::string& text);
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    int IndexOf(std::string_view text) const;
    // Binary search of a sorted list: whether an equal item exists, with its
    // index or the insertion point.
    bool Find(std::string_view text, int& index) const;
    int CompareStrings(std::string_view a, std::string_view b) const;

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    // name=value lines.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;
    // Sets the value of name; an empty value removes the line.
    void SetValue(std::string_view name, std::string_view value);

    // Every item followed by CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(std::string_view text);
    // Items separated by commas, quoted with double quotes when they hold a
    // comma, a blank or a quote; setting splits at commas and blanks.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // A missing file leaves the list empty and returns its errno (0 when read).
    int LoadFromFile(const std::string& fileName);
    // Writes Text() through a temporary file; 0 or errno.
    int SaveToFile(const std::string& fileName) const;

    const std::vector<std::string>& Items() const { return m_items; }
    void Sort();

private:
    void CheckIndex(int index) const;
    std::vector<std::string> m_items;
    bool m_sorted = false;
    bool m_caseSensitive = false;
};

// Binary search of a sorted list of count items; compareAt(i) compares item i
// with the wanted text (<0, 0, >0). True when an equal item exists, with index
// at it (at the first of the equal items when firstOfEquals, else at the one
// met first), or at the insertion point when there is none.
template <class CompareAt>
bool FindSorted(int count, CompareAt compareAt, bool firstOfEquals, int& index) {
    int lo = 0, hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = compareAt(mid);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!firstOfEquals) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// Splits a comma text as TStringList::SetCommaText does.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace kw
