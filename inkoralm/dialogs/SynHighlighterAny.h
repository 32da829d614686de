// TSynAnySyn: a highlighter that users define in a language file (an INI-like
// text in the data folder's "Highlighters" sub-folder): language name, file
// filter and extension, example code, comment styles, switches, string quotes,
// attribute colours and the keyword, constant and object lists.
//
// Scanner: one rule per first character, chosen when the scanner table is
// built (at creation, when the string quotes change and at the end of a
// load). The rules for the double quote, "'", "$", "&", "<" and ">" are fixed
// at build time; comment styles, DetectPreprocessor and ActiveDot are tested
// while scanning. The range carries an open "(*", "{" or "/*" comment from
// line to line; the markup in-tag flag is kept in the object, not the range.
// Texts are single-byte; the end of a line is its length (a NUL byte inside
// is an ordinary character).
#pragma once

#include "dialogs/SynEditHighlighter.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// The lines of a language file with the look-ups the loader uses.
class TIniList {
public:
    std::vector<std::string> Lines;

    // Index of the first key line of the section whose name equals key
    // (ignoring case); the key lines are those right after the header that
    // contain "=". -1 when there is no such section or key.
    int FindKeyIndex(std::string_view section, std::string_view key) const;
    // The text after the first "=" of that line; empty when not found.
    std::string ReadRawValue(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // The lines after the header up to the end, an empty line or a line with
    // "[": the text before "=" of a key line, any other line whole.
    void ReadSectionKeys(std::string_view section, std::vector<std::string>& list) const;
    // Every key line of the section's key block, name (as written) and value.
    std::vector<std::pair<std::string, std::string>> ReadKeyBlock(std::string_view section) const;

private:
    int FindSection(std::string_view section) const;
};

enum TCommentStyle : uint8_t {
    csAnsiStyle = 0,
    csPasStyle = 1,
    csCStyle = 2,
    csAsmStyle = 3,
    csBasStyle = 4,
    csVBStyle = 5,
    csPerlStyle = 6,
    csLMStyle = 7,
    csREMStyle = 8,
};
using TCommentStyles = uint16_t;  // bit n = style n
constexpr TCommentStyles commentStyle(TCommentStyle style) {
    return TCommentStyles(1u << style);
}

enum TStringDelim : uint8_t { sdSingleQuote = 0, sdDoubleQuote = 1 };
using TStringDelims = uint8_t;  // bit n = quote n
constexpr TStringDelims stringDelim(TStringDelim delim) {
    return TStringDelims(1u << delim);
}

// Token kinds.
enum TtkAnyKind : uint8_t {
    atComment = 0,
    atIdentifier = 1,
    atKey = 2,
    atNull = 3,
    atNumber = 4,
    atPreprocessor = 5,
    atSpace = 6,
    atString = 7,
    atSymbol = 8,
    atUnknown = 9,
    atConstant = 10,
    atObject = 11,
    atEntity = 12,
    atVariable = 13,
    atDot = 14,
};

// Range values.
enum TAnyRange : uint8_t { arAnsiComment = 1, arPasComment = 2, arCComment = 3, arNormal = 4 };

class TSynAnySyn : public TSynLineHighlighter {
public:
    TSynAnySyn();

    // --- the base contract --------------------------------------------------------------
    TSynHighlighterAttributes* GetDefaultAttribute(int role) const override;
    std::string GetDefaultFilter() const override { return m_defaultFilter; }
    kw::CharSet GetIdentChars() const override { return m_identifierChars; }
    std::string GetSampleSource() const override { return m_sampleSource; }
    void SetSampleSource(const std::string& text) override { m_sampleSource = text; }
    bool IsFilterStored() const override { return false; }
    void SetDefaultFilter(const std::string&) override {}  // the filter comes only from the file
    std::string GetLanguageName() const override { return "Custom Highlighter"; }
    bool GetEol() const override { return m_tokenKind == atNull; }
    intptr_t GetRange() const override { return m_range; }
    void SetRange(intptr_t value) override { m_range = uint8_t(value); }
    void ResetRange() override { m_range = arNormal; }
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    int GetTokenKind() const override { return m_tokenKind; }
    bool IsKeyword(std::string_view word) const override;
    void Next() override;
    void SetLine(std::string_view text, int lineNumber) override;
    void Assign(const TSynCustomHighlighter& source) override;

    std::string GetDefaultExtension() const { return m_defaultExtension; }
    // Reads a language file. A missing file changes nothing; an empty name,
    // filter or extension raises kw::EAbort with the texts "No language name
    // provided", "No language filter provided", "No language default
    // extension provided"; a colour text that is no colour raises
    // kw::EConvertError.
    void LoadLanguageFile(const std::string& fileName);

    // --- properties --------------------------------------------------------------------------
    const std::vector<std::string>& KeyWords() const { return m_keyWords; }
    const std::vector<std::string>& Constants() const { return m_constants; }
    const std::vector<std::string>& Objects() const { return m_objects; }
    // The lists are upper-cased in place, copied (sorted, once each) and notified.
    void SetKeyWords(std::vector<std::string>& words);
    void SetConstants(std::vector<std::string>& words);
    void SetObjects(std::vector<std::string>& words);
    TCommentStyles Comments() const { return m_comments; }
    void SetComments(TCommentStyles value);
    TStringDelims StringDelim() const { return m_stringDelim; }
    void SetStringDelim(TStringDelims value);
    bool Markup() const { return m_markup; }
    void SetMarkup(bool value);
    bool Entity() const { return m_entity; }
    void SetEntity(bool value);
    bool DetectPreprocessor() const { return m_detectPreprocessor; }
    void SetDetectPreprocessor(bool value);
    bool DollarVariables = false;
    bool VariableDollars = false;
    bool ActiveDot = false;
    std::string DefaultLanguageName = "Custom Highlighter";
    // All characters of the set in ascending order; writing takes exactly the text's characters.
    std::string IdentifierChars() const;
    void SetIdentifierChars(std::string_view text);

    TSynHighlighterAttributes* CommentAttri;
    TSynHighlighterAttributes* IdentifierAttri;
    TSynHighlighterAttributes* KeyAttri;
    TSynHighlighterAttributes* ConstantAttri;
    TSynHighlighterAttributes* ObjectAttri;
    TSynHighlighterAttributes* EntityAttri;
    TSynHighlighterAttributes* DotAttri;
    TSynHighlighterAttributes* NumberAttri;
    TSynHighlighterAttributes* SpaceAttri;
    TSynHighlighterAttributes* StringAttri;
    TSynHighlighterAttributes* SymbolAttri;
    TSynHighlighterAttributes* VariableAttri;
    TSynHighlighterAttributes* PreprocessorAttri;

protected:
    bool IsSameClass(const TSynCustomHighlighter& source) const override {
        return dynamic_cast<const TSynAnySyn*>(&source) != nullptr;
    }

private:
    // Scanning rules of the first characters.
    enum Rule : uint8_t {
        ruleOther,
        ruleSpace,
        ruleLineFeed,
        ruleReturn,
        ruleIdentifier,
        ruleNumber,
        ruleString,
        ruleVBComment,
        ruleHash,
        ruleDollarVariable,
        ruleDollarIdentifier,
        ruleDollarNumber,
        ruleEntity,
        ruleSymbol,
        ruleBang,
        ruleRoundOpen,
        ruleBraceOpen,
        ruleSlash,
        ruleSemicolon,
        ruleDot,
        ruleTagOpen,
        ruleTagClose,
    };

    void BuildScannerTable();
    void SetWordList(std::vector<std::string>& target, std::vector<std::string>& words);
    void ToLineEnd(TtkAnyKind kind);
    void LineBreak();
    void CommentContinue();
    void ScanString();
    void ScanNumber();
    void ScanIdentifier();
    void ScanEntity();
    void LoadAttribute(const TIniList& file, const char* section, TSynHighlighterAttributes* attribute);

    std::string m_defaultFilter;
    std::string m_defaultExtension;
    std::string m_sampleSource;
    bool m_inTag = false;
    uint8_t m_range = arNormal;
    std::array<Rule, 256> m_scannerTable{};
    TtkAnyKind m_tokenKind = atNull;
    std::vector<std::string> m_keyWords, m_constants, m_objects;
    TCommentStyles m_comments = 0;
    TStringDelims m_stringDelim = 0;
    kw::CharSet m_identifierChars;
    bool m_detectPreprocessor = false;
    bool m_markup = false;
    bool m_entity = false;
    // Scanning "&...;" never looks past a point where it failed before, so a
    // line of ampersands stays linear.
    int m_entityFailUntil = -1;
};

// A colour text of a language file: a colour name ("clNavy") or a number
// (decimal, or hexadecimal after "$"); anything else raises kw::EConvertError.
TColor StringToColor(std::string_view text);

}  // namespace inkora
