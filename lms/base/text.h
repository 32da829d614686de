// Text helpers independent of the C locale: ASCII case, character classes,
// comparisons without regard to case and trimming. Bytes from 128 up are
// neither letters nor digits and keep their case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Case and character classes

inline char upperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline unsigned char upperChar(unsigned char c) { return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 32) : c; }
inline unsigned char lowerChar(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text with its letters in upper (lower) case.
inline std::string upperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperChar(c);
    return out;
}
inline std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerChar(c);
    return out;
}

// ---------------------------------------------------------------------------
// Comparisons without regard to case

// Whether the two texts are equal when both are upper-cased.
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}
// Whether text begins with prefix, without regard to case.
inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}
// Offset of the first occurrence of needle in text at or after from, without
// regard to case; npos when there is none. An empty needle is found at from
// (when from is within the text).
inline size_t findNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}
inline bool containsNoCase(std::string_view text, std::string_view part) {
    return findNoCase(text, part) != std::string_view::npos;
}
// The order of the upper-cased texts, bytes compared without sign: negative
// when a sorts first, 0 when equal, positive when b sorts first.
inline int compareNoCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = upperChar(static_cast<unsigned char>(a[i]));
        unsigned char y = upperChar(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Trimming

// The text without leading and trailing blanks and tabs.
inline std::string_view trimBlanks(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}
