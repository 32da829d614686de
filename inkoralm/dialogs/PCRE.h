// The regular-expression wrapper over PCRE2: compiled expressions (TRegex,
// handed out as IRegex), their matches with capture groups by number and by
// name, matching with the DFA matcher, iteration over all matches, splitting
// and replacement with $-variables.
//
// Texts are single-byte (the editor's CP1252 bytes); offsets are byte offsets.
// A compiled expression is immutable and may be shared between threads; each
// match has its own vector.
//
// Every match runs under a match limit: a pattern that backtracks without end
// ("(a+)+b" against a long run of a's) gives "no match" within milliseconds
// instead of freezing the editor.
//
// Iteration (Matches, EnumMatches, Split, Replace): match from offset 0;
// after a match from s to e, match again from max(s + 1, e), so an empty
// match never repeats at its own position.
//
// Group addressing, for a match and group number g:
//   0 .. count-1   the group's start and end (-1 when it took no part)
//   -1             0 .. start of the match (the text before it)
//   -2             end of the match .. end of the subject (the text after it)
//   anything else  -1, -1 (not matched)
#pragma once

#include "kw/kwExceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inkora {

// Compile options: bit numbers of TRegexOptions.
enum TRegexOption : uint8_t {
    roAnchored = 0,
    roCaseless = 1,
    roDollarEndOnly = 2,
    roDotAll = 3,
    roExtended = 4,
    roExtra = 5,
    roMultiline = 6,
    roUngreedy = 7,
    roNoAutoCapture = 8,
    roUTF8 = 9,
    roNoUTF8Check = 10,
    roAutoCallout = 11,
    roPartial = 12,
    roFirstLine = 13,
};
using TRegexOptions = uint16_t;
constexpr TRegexOptions regexOption(TRegexOption option) {
    return TRegexOptions(1u << option);
}

// Match options: bit numbers of TRegexMatchOptions.
enum TRegexMatchOption : uint8_t {
    rmoAnchored = 0,
    rmoNotBOL = 1,
    rmoNotEOL = 2,
    rmoNotEmpty = 3,
    rmoNoUTF8Check = 4,
    rmoShortest = 5,  // DFA matching only
};
using TRegexMatchOptions = uint8_t;
constexpr TRegexMatchOptions matchOption(TRegexMatchOption option) {
    return TRegexMatchOptions(1u << option);
}

// Backtracking steps one match may take before it counts as no match.
constexpr uint32_t REGEX_MATCH_LIMIT = 1000000;

class ERegexException : public kw::Exception {
public:
    using kw::Exception::Exception;
};
class EBadRegexLocale : public ERegexException {
public:
    using ERegexException::ERegexException;
};
class ERegexInvalidSubstitutionGroup : public ERegexException {
public:
    using ERegexException::ERegexException;
};
class ERegexBadGroupName : public ERegexException {
public:
    using ERegexException::ERegexException;
};

// The text of a PCRE error code ("PCRE_ERROR_NOMEMORY", "Unknown PCRE error code -99").
std::string RegexErrorText(int code);

// Offset pairs: for an ordinary match (capture count + 1) * 3 entries, the
// first two thirds start/end pairs; empty after a failed match.
using TOVector = std::vector<int32_t>;

// Group names and their numbers, sorted by name with case.
class TNameIndexLookup {
public:
    // The number of the group, or -1.
    int IndexOf(std::string_view name) const;
    // A second entry of a name raises ERegexException.
    void Add(const std::string& name, int number);
    int Count() const { return int(m_entries.size()); }
    const std::pair<std::string, int>& Entries(int position) const { return m_entries.at(size_t(position)); }

private:
    std::vector<std::pair<std::string, int>> m_entries;
};
using INameIndexLookup = std::shared_ptr<const TNameIndexLookup>;

class TRegexMatch;

class TRegexCaptureGroup {
public:
    TRegexCaptureGroup(const TRegexMatch& match, int group) : m_match(&match), m_group(group) {}
    bool Success() const { return Index() != -1; }
    std::string Value() const;
    int Index() const;
    int Length() const;

private:
    const TRegexMatch* m_match;
    int m_group;
};

// One match and, as its Groups, the collection of its capture groups.
class TRegexMatch {
public:
    TRegexMatch() = default;
    TRegexMatch(std::shared_ptr<const std::string> subject, TOVector vector, INameIndexLookup names);

    bool Success() const { return GroupStart(0) != -1; }
    std::string Value() const { return Group(0).Value(); }
    int Index() const { return GroupStart(0); }
    int Length() const { return Group(0).Length(); }
    const TRegexMatch& Groups() const { return *this; }

    // --- the capture-group collection ---
    // Groups including group 0 (0 when there was no match).
    int Count() const { return m_groupCount; }
    TRegexCaptureGroup Items(int group) const { return TRegexCaptureGroup(*this, group); }
    // An unknown name gives a group that took no part.
    TRegexCaptureGroup ItemsByName(std::string_view name) const;
    // The number of a named group, or -1.
    int NameIndex(std::string_view name) const;

    // Start and end of a group by the addressing rule; -1 when not matched.
    int GroupStart(int group) const;
    int GroupEnd(int group) const;
    TRegexCaptureGroup Group(int group) const { return Items(group); }
    const std::string& Subject() const;
    const TOVector& Vector() const { return m_vector; }

private:
    std::shared_ptr<const std::string> m_subject;
    int m_groupCount = 0;
    TOVector m_vector;
    INameIndexLookup m_names;
};

class TRegexMatchCollection {
public:
    int Count() const { return int(m_items.size()); }
    const TRegexMatch& Items(int index) const { return m_items.at(size_t(index)); }
    void Add(TRegexMatch match) { m_items.push_back(std::move(match)); }

private:
    std::vector<TRegexMatch> m_items;
};

class TRegexStringCollection {
public:
    int Count() const { return int(m_items.size()); }
    const std::string& Items(int index) const { return m_items.at(size_t(index)); }
    void Add(std::string text) { m_items.push_back(std::move(text)); }
    const std::vector<std::string>& Strings() const { return m_items; }

private:
    std::vector<std::string> m_items;
};

struct TDfaMatch {
    std::string Value;
    int Index = -1;
    int Length = 0;
};

// The alternative matches of the DFA matcher at the first position where any
// match starts, longest first.
class TDfaMatchCollection {
public:
    TDfaMatchCollection() = default;
    TDfaMatchCollection(std::shared_ptr<const std::string> subject, TOVector vector)
        : m_subject(std::move(subject)), m_vector(std::move(vector)) {}
    int Count() const { return int(m_vector.size() / 2); }
    TDfaMatch Items(int index) const;

private:
    std::shared_ptr<const std::string> m_subject;
    TOVector m_vector;
};

class TRegex;
using IRegex = std::shared_ptr<const TRegex>;

// Compiles a pattern (locale "C"); raises ERegexException
// "Invalid Pattern '<pattern>': error at position <n>: <PCRE's text>".
IRegex NewRegex(std::string_view pattern, TRegexOptions options = 0);

class TRegex {
public:
    using TMatchHandler = std::function<void(const TRegexMatch&)>;
    using TReplaceHandler = std::function<std::string(const TRegexMatch&)>;

    // Compiles with the character tables of a locale: "C" uses PCRE's own;
    // any other name is selected for the category (LC_ALL, LC_CTYPE, ...),
    // and a name the system does not know raises EBadRegexLocale.
    TRegex(std::string_view pattern, TRegexOptions options, const std::string& locale = "C",
           int category = 0);
    ~TRegex();
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    // --- matching ----------------------------------------------------------------
    bool IsMatch(std::string_view subject, int start = 0, TRegexMatchOptions options = 0) const {
        return Match(subject, start, options).Success();
    }
    // A start outside 0 .. length gives a match without success.
    TRegexMatch Match(std::string_view subject, int start = 0, TRegexMatchOptions options = 0) const;
    TDfaMatchCollection DfaMatch(std::string_view subject, int start = 0,
                                 TRegexMatchOptions options = 0) const;
    TRegexMatchCollection Matches(std::string_view subject, TRegexMatchOptions options = 0) const;
    void EnumMatches(std::string_view subject, const TMatchHandler& handler,
                     TRegexMatchOptions options = 0) const;
    // The texts between matches; the matches themselves when includeMatches;
    // after each match the groups 1.. that took part.
    TRegexStringCollection Split(std::string_view subject, bool includeMatches = false,
                                 TRegexMatchOptions options = 0) const;
    // Each match replaced by the replacement with its $-variables expanded.
    std::string Replace(std::string_view subject, std::string_view replacement,
                        TRegexMatchOptions options = 0) const;
    // Each match replaced by the handler's text; an empty handler changes nothing.
    std::string Replace(std::string_view subject, const TReplaceHandler& handler,
                        TRegexMatchOptions options = 0) const;
    TRegexOptions Options() const { return m_options; }
    const std::string& Pattern() const { return m_pattern; }

    // --- pattern information ------------------------------------------------------
    int Size() const;
    int CaptureCount() const;
    int BackrefMax() const;
    // The first byte every match starts with; -1 when matches start at line
    // starts, -2 when unknown.
    int FirstByte() const;
    // The 256-bit table of possible first bytes, or empty.
    std::string FirstTable() const;
    // The last literal byte every match contains, or -1.
    int LastLiteral() const;
    const std::string& LocaleName() const { return m_localeName; }
    // The options of the compiled pattern as PCRE reports them.
    TRegexOptions InfoOptions() const;
    int NameCount() const { return m_names->Count(); }
    const std::pair<std::string, int>& NameEntries(int position) const { return m_names->Entries(position); }

private:
    template <class Each>
    void Iterate(const std::shared_ptr<const std::string>& subject, TRegexMatchOptions options,
                 Each&& each) const;
    TRegexMatch MatchShared(const std::shared_ptr<const std::string>& subject, int start,
                            TRegexMatchOptions options) const;
    uint32_t PatternInfo(uint32_t what) const;

    std::string m_pattern;
    TRegexOptions m_options;
    void* m_code = nullptr;             // pcre2_code_8, owned
    const uint8_t* m_tables = nullptr;  // private character tables, owned; null for "C"
    std::string m_localeName;
    INameIndexLookup m_names;
    bool m_jit = false;
};

// Expands the $-variables of a replacement text for a match: $$ a dollar,
// $& the match, $` the text before it, $'' the text after it, $+ the group
// of the highest number, $_ the whole subject, ${name} a named group, $n
// group n. A missing group raises ERegexInvalidSubstitutionGroup
// "Invalid substitution variable $<n>", an unknown name ERegexBadGroupName
// "Invalid group name '<name>'"; any other "$" stays as it is.
std::string Substitute(std::string_view replacement, const TRegexMatch& match);

}  // namespace inkora
