// The search engines of the editing control: the interface the control
// searches and replaces through, and TSynEditPCRESearch, the engine for
// regular expressions over the wrapper of PCRE.h.
//
// The control calls FindAll once per line (or block) it searches and reads
// the results as 1-based positions and lengths; Replace turns a found text
// into its replacement.
#pragma once

#include "dialogs/PCRE.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// Search options of the editing control (bit numbers).
enum TSynSearchOption : uint8_t {
    ssoMatchCase = 0,
    ssoWholeWord = 1,
    ssoBackwards = 2,
    ssoEntireScope = 3,
    ssoSelectedOnly = 4,
    ssoReplace = 5,
    ssoReplaceAll = 6,
    ssoPrompt = 7,
};
using TSynSearchOptions = uint8_t;
constexpr TSynSearchOptions searchOption(TSynSearchOption option) {
    return TSynSearchOptions(1u << option);
}

class TSynEditSearchCustom {
public:
    virtual ~TSynEditSearchCustom() = default;
    virtual std::string GetPattern() const = 0;
    virtual void SetPattern(const std::string& value) = 0;
    virtual int GetLength(int index) const = 0;
    // 1-based column of result index.
    virtual int GetResult(int index) const = 0;
    virtual int ResultCount() const = 0;
    virtual void SetOptions(TSynSearchOptions value) = 0;
    virtual int FindAll(std::string_view text) = 0;
    virtual std::string Replace(std::string_view found, std::string_view replacement) = 0;
};

class TSynEditPCRESearch : public TSynEditSearchCustom {
public:
    std::string GetPattern() const override { return m_pattern; }
    // Stores the pattern; nothing is compiled yet.
    void SetPattern(const std::string& value) override { m_pattern = value; }
    int GetLength(int index) const override { return m_lengths.at(size_t(index)); }
    int GetResult(int index) const override { return m_positions.at(size_t(index)); }
    int ResultCount() const override { return int(m_positions.size()); }
    // Match case off makes the expression caseless; whole word binds the
    // start of a match to a word boundary. Other options are the control's.
    void SetOptions(TSynSearchOptions value) override;
    // Every match of the pattern in the text, by the wrapper's iteration.
    // An invalid pattern raises ERegexException with the wrapper's text and
    // leaves no results.
    int FindAll(std::string_view text) override;
    // Every match inside the found text replaced, $-variables expanded.
    std::string Replace(std::string_view found, std::string_view replacement) override;

    TRegexOptions Options() const { return m_options; }
    bool WholeWord() const { return m_wholeWord; }

private:
    // The compiled expression of the last call is kept while the expression
    // and options stay the same: the control calls FindAll for every line.
    IRegex Compile(const std::string& expression);

    std::vector<int> m_positions;
    std::vector<int> m_lengths;
    std::string m_pattern;
    TRegexOptions m_options = 0;
    bool m_wholeWord = false;
    IRegex m_compiled;
    std::string m_compiledExpression;
    TRegexOptions m_compiledOptions = 0;
};

}  // namespace inkora
