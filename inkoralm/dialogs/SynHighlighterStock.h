// The stock highlighters: one table-driven class, TSynStockSyn, configured
// per language by a TStockLanguage row (keywords, comments, strings, numbers,
// and one of a few scanning modes for languages that are not code: markup,
// ini files, batch files, TeX and blank-separated words).
//
// The table of the editor's 45 built-in highlighters (STOCK_HIGHLIGHTERS) is
// declared here once: component name, the key of the per-highlighter files,
// and the token-kind numbers of keywords and symbols that token matching
// compares with GetTokenKind. Row 4 is the Lumora highlighter
// (TSynLumoraSyn); every other row has its language.
//
// Token kinds: each class numbers the token roles it uses in role order,
// with the keyword and symbol roles fixed at the row's numbers, so a
// keyword token always answers the row's keyword kind. A row without a
// keyword kind (-1) has no keywords; one without a symbol kind reports
// symbols as unknown characters.
//
// Ranges: 0 nothing open; a block comment, a multi-line string or a markup
// construct left open at a line end carries over in the range.
#pragma once

#include "dialogs/SynEditHighlighter.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

enum class TStockMode : uint8_t {
    Code,        // keywords, comments, strings, numbers, symbols
    Markup,      // tags, attributes, entities, comments; optional script blocks
    Ini,         // [sections], key=value, ";" and "#" comments
    Batch,       // REM and "::" comments, :labels, %variables%
    TeX,         // \control sequences, % comments, braces
    BlankWords,  // words separated by blanks (Forth)
};

// Flags of a language row.
enum TStockFlag : uint32_t {
    sfCaseSensitive = 1,          // keywords compare with case
    sfPreprocessor = 2,           // "#" as first non-blank starts a preprocessor line
    sfMultiLineStrings = 4,       // an unclosed string carries on over line ends
    sfTripleQuotes = 8,           // """ and ''' open strings that span lines
    sfVariables = 16,             // variablePrefixes start variables ($name, @list, ${...})
    sfSectionLines = 32,          // "[" as first non-blank starts a section line
    sfDollarHex = 64,             // "$FF" is a number
    sfHashCharCodes = 128,        // "#13" is a character (a string)
    sfScriptBlocks = 256,         // markup: <% ... %> holds code of the row's keywords
    sfKnownTagsOnly = 512,        // markup: tag names outside the keyword list are unknown words
    sfDoubledQuoteEscape = 1024,  // a doubled quote inside a string is part of it
};

struct TStockLanguage {
    const char* languageName;
    const char* filter;
    TStockMode mode;
    uint32_t flags;
    const char* keywords;         // blank-separated
    const char* keywords2;        // a second list (types, functions, ...), or null
    const char* keywords2Name;    // storage name of its attribute
    const char* lineComments;     // blank-separated markers, valid anywhere
    const char* firstComments;    // markers valid only as the first non-blank of a line
    const char* column0Comments;  // markers valid only in the first column
    const char* blockComments;    // blank-separated open/close pairs (at most two)
    const char* quotes;           // characters that open strings
    char escape;                  // escape character inside strings, or 0
    const char* identExtra;       // identifier characters besides letters, digits and "_"
    const char* variablePrefixes;
    const char* symbols;  // characters that are symbols
    const char* keyName;  // storage name of the keyword attribute
    const char* sample;   // example for the options dialog (CR LF between lines)
};

// One row of the editor's highlighter table.
struct TStockHighlighter {
    const char* componentName;       // "SynAsmSyn1"
    const char* key;                 // "asm": Colors\syn_<key>.ini and its siblings
    int keywordKind;                 // -1: none
    int symbolKind;                  // -1: none
    const TStockLanguage* language;  // null for the Lumora row
};

constexpr int STOCK_HIGHLIGHTER_COUNT = 45;
constexpr int LUMORA_HIGHLIGHTER_INDEX = 4;
constexpr int GENERAL_HIGHLIGHTER_INDEX = 30;
extern const std::array<TStockHighlighter, STOCK_HIGHLIGHTER_COUNT> STOCK_HIGHLIGHTERS;

// Token roles of the stock class.
enum TStockRole : uint8_t {
    srComment,
    srIdentifier,
    srKey,
    srNull,
    srNumber,
    srSpace,
    srString,
    srSymbol,
    srUnknown,
    srPreprocessor,
    srKey2,
    srVariable,
    srSection,
    srText,
    srTag,
    srAttribute,
    srValue,
    srEntity,
    srLabel,
    srBrace,
    srRoleCount
};

class TSynStockSyn : public TSynLineHighlighter {
public:
    TSynStockSyn(const TStockHighlighter& row);

    const TStockHighlighter& Row() const { return m_row; }
    const TStockLanguage& Language() const { return *m_row.language; }

    TSynHighlighterAttributes* GetDefaultAttribute(int role) const override;
    kw::CharSet GetIdentChars() const override;
    std::string GetSampleSource() const override { return m_language.sample ? m_language.sample : ""; }
    bool IsFilterStored() const override { return GetDefaultFilter() != m_language.filter; }
    std::string GetLanguageName() const override { return m_language.languageName; }
    bool GetEol() const override { return m_role == srNull; }
    intptr_t GetRange() const override { return m_range; }
    void SetRange(intptr_t value) override { m_range = int(value); }
    void ResetRange() override { m_range = 0; }
    TSynHighlighterAttributes* GetTokenAttribute() const override { return m_attributeOfRole[m_role]; }
    int GetTokenKind() const override { return m_kindOfRole[m_role]; }
    bool IsKeyword(std::string_view word) const override;
    void Next() override;
    void SetLine(std::string_view text, int lineNumber) override;

    // The role of the current token, and the kind number a role answers (-1 unused).
    TStockRole GetTokenRole() const { return m_role; }
    int KindOfRole(TStockRole role) const { return m_kindOfRole[role]; }

protected:
    bool IsSameClass(const TSynCustomHighlighter& source) const override;

private:
    enum WordClass : uint8_t { wcNone, wcKey, wcKey2 };

    void ScanCode();
    void ScanMarkup();
    void ScanIni();
    void ScanBatch();
    void ScanTeX();
    void ScanBlankWords();
    // Shared steps; each sets m_role and moves m_run.
    // The first steps of every mode: the end of the text, a line break and
    // blanks are tokens of their own (true when one was read); c is the
    // character at the scan position.
    bool CommonToken(unsigned char& c);
    bool Matches(std::string_view marker) const;
    bool MatchesWord(std::string_view marker) const;
    bool StartsLineComment();
    void ToLineEnd(TStockRole role);
    void LineBreak();
    void Spaces();
    bool StartBlockComment();
    void ContinueBlockComment(int pair);
    void ScanString(char quote, bool triple);
    void ContinueString();
    void ScanNumber();
    void ScanWord();
    void ScanVariable();
    void Symbol(int length = 1);
    WordClass Classify(std::string_view word) const;
    TStockRole Used(TStockRole role) const;

    const TStockHighlighter& m_row;
    const TStockLanguage& m_language;
    std::array<int, srRoleCount> m_kindOfRole{};
    std::array<TSynHighlighterAttributes*, srRoleCount> m_attributeOfRole{};
    std::vector<std::string> m_keywords, m_keywords2;  // sorted; upper case unless case-sensitive
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    std::vector<std::string> m_lineComments, m_firstComments, m_column0Comments;
    std::array<bool, 256> m_identChar{};
    std::array<bool, 256> m_symbolChar{};

    TStockRole m_role = srNull;
    int m_range = 0;
    bool m_lineHasContent = false;  // a token other than blanks was met on this line
    bool m_afterEquals = false;     // ini: past the "=" of a key line
    bool m_keepLineStart = false;   // batch: "@" leaves the next word first on its line
};

}  // namespace inkora
