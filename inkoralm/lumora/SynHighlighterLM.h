// TSynLumoraSyn: the Lumora highlighter, and the one tokenizer of Lumora text
// in the editor.
//
// The editing controls scan one line at a time (the range carries an open
// string from one line to the next); the debugger, the lint scanner,
// renumbering and refactoring scan a whole document, where carriage return
// and line feed are tokens of their own and a digit run right after a line
// feed is a line number. Texts are single-byte (CP1252) and may hold any
// byte: the end of the text is its length, and a NUL byte inside it is an
// ordinary character.
//
// Keywords: 204 built-in words looked up by a letter-sum hash (letters count
// 1..26 without regard to case, "_" 31, digits and "$" nothing), one bucket
// per hash value, plus user words that add keywords or turn built-in ones
// back into identifiers (TDynamicFunction, installed in the bucket in front
// of its old check).
//
// Token history: a ring of the most recent finished tokens (kind and the
// first 50 characters), entry 0 the newest; other tools read it to look back,
// and a negative index looks ahead by scanning on and coming back.
#pragma once

#include "dialogs/SynEditHighlighter.h"
#include "kw/kwStrings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// Token kinds; other tools test these numbers.
enum TtkTokenKind : uint8_t {
    tkLineComment = 0,
    tkRemComment = 1,
    tkFileID = 2,
    tkFloat = 3,
    tkIdentifier = 4,
    tkKey = 5,
    tkLabel = 6,
    tkLineContinuation = 7,
    tkLineNumber = 8,
    tkNull = 9,  // the end of the text
    tkNumber = 10,
    tkSpace = 11,
    tkEOL = 12,  // a line break inside a multi-line text
    tkString = 13,
    tkStringIdentifier = 14,
    tkSymbol = 15,
    tkFuncDef = 16,
    tkLibFuncDef = 17,
    tkForms = 18,
    tkUnknown = 19,
};

// What is open at the end of a line: nothing, a string opened by ' or by ",
// or a REM comment (set and cleared inside the one REM token).
enum TLMRangeState : uint8_t {
    rsNone = 0,
    rsSingleQuoteString = 1,
    rsDoubleQuoteString = 2,
    rsRemComment = 3
};

struct TTokenHistoryEntry {
    TtkTokenKind Kind = tkNull;
    std::string Text;
};

// The most characters of a token the history keeps.
constexpr int HISTORY_TEXT_LENGTH = 50;

class TSynLumoraSyn;

// User words of one keyword bucket, checked after the bucket's old check.
class TDynamicFunction {
public:
    using TIdentFuncTableFunc = std::function<TtkTokenKind()>;
    TDynamicFunction(TSynLumoraSyn& owner, TIdentFuncTableFunc oldCheck);
    // The old check's answer, turned into a keyword (identifier answers) or
    // back into an identifier (keyword answers) when a user word equals the
    // identifier.
    virtual TtkTokenKind Check();
    virtual ~TDynamicFunction() = default;
    kw::TStringList& WordList() { return m_wordList; }

private:
    bool HasWord() const;

    kw::TStringList m_wordList;  // sorted, duplicates ignored, upper case
    TIdentFuncTableFunc m_oldCheck;
    TSynLumoraSyn& m_owner;
};

class TSynLumoraSyn : public TSynLineHighlighter {
public:
    TSynLumoraSyn();
    ~TSynLumoraSyn() override;

    static constexpr const char* DEFAULT_FILTER = "Lumora! Files (*.qds,*.lms)|*.qds;*.lms";
    static std::string LanguageName_() { return "Lumora!"; }

    // --- the base contract ---------------------------------------------------------
    // Role 0 comment, 1 identifier, 2 reserved word, 3 string, 4 space, 5 symbol.
    TSynHighlighterAttributes* GetDefaultAttribute(int role) const override;
    kw::CharSet GetIdentChars() const override;
    std::string GetSampleSource() const override;
    bool IsFilterStored() const override { return GetDefaultFilter() != DEFAULT_FILTER; }
    std::string GetLanguageName() const override { return LanguageName_(); }
    bool GetEol() const override { return m_tokenKind == tkNull; }
    intptr_t GetRange() const override { return m_range; }
    void SetRange(intptr_t value) override { m_range = TLMRangeState(value & 3); }
    void ResetRange() override { m_range = rsNone; }
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    int GetTokenKind() const override { return m_tokenKind; }
    bool IsKeyword(std::string_view word) const override;
    void Next() override;
    void SetLine(std::string_view text, int lineNumber) override;
    bool SupportsSameIdentifier() const override { return true; }

    // --- own operations ---------------------------------------------------------------
    // Adds user keywords (upper case as the user file gives them).
    void AddUserWords(const std::vector<std::string>& words);
    void SetHistorySize(int size);
    int GetHistorySize() const { return m_historySize; }
    void ClearTokenHistory();
    // Entry i of the history (0 = the most recent finished token); at or
    // beyond the size: tkNull with empty text; negative: |i| tokens ahead.
    TTokenHistoryEntry GetHistoryToken(int index);
    TtkTokenKind GetTokenKindByte() const { return m_tokenKind; }
    // The kind of the token the next scan would produce; nothing moves.
    TtkTokenKind PeekTokenKind();
    void SaveScannerState();
    void RestoreScannerState();
    const std::string& GetKeywordList() const { return m_keywordListText; }

    // The attributes, published under these names.
    TSynHighlighterAttributes* CommentAttri;
    TSynHighlighterAttributes* FileIDAttri;
    TSynHighlighterAttributes* FloatAttri;
    TSynHighlighterAttributes* IdentifierAttri;
    TSynHighlighterAttributes* KeyAttri;
    TSynHighlighterAttributes* LabelAttri;
    TSynHighlighterAttributes* LineContinuationAttri;
    TSynHighlighterAttributes* LineNumberAttri;
    TSynHighlighterAttributes* NumberAttri;
    TSynHighlighterAttributes* SpaceAttri;
    TSynHighlighterAttributes* StringAttri;
    TSynHighlighterAttributes* StringIdentifierAttri;
    TSynHighlighterAttributes* SymbolAttri;
    TSynHighlighterAttributes* FuncDefAttri;
    TSynHighlighterAttributes* FormsAttri;
    TSynHighlighterAttributes* SameIdentAttribute() const { return SameIdentifierAttribute(); }

    // The built-in words, comma-separated.
    static const char* const BUILTIN_KEYWORDS;
    static constexpr int BUILTIN_HIGHEST_HASH = 136;
    // The letter-sum hash of a word up to its first non-identifier character.
    static int StringHash(std::string_view word);

protected:
    bool IsSameClass(const TSynCustomHighlighter& source) const override {
        return dynamic_cast<const TSynLumoraSyn*>(&source) != nullptr;
    }

private:
    friend class TDynamicFunction;
    struct HistorySlot {
        TtkTokenKind kind = tkNull;
        uint8_t length = 0;
        char text[HISTORY_TEXT_LENGTH];
    };
    struct ScannerState {
        int run = 0;
        int tokenPos = 0;
        TtkTokenKind kind = tkNull;
        TLMRangeState range = rsNone;
    };

    void BuildKeywordList(const std::vector<std::string>* extra);
    void ScanToken();
    void PushHistory();
    TtkTokenKind HistoryKind(int index) const;
    int KeywordHash();
    bool KeywordEquals(std::string_view word) const;
    TtkTokenKind ClassifyIdentifier();
    TtkTokenKind BuiltinCheck(int hash) const;
    TtkTokenKind CheckBucket(int hash);
    // Scanners of the first-character handlers.
    void LineEndProc();
    void CommentProc();
    void StringProc(bool opening);
    void ScanNumber();
    void ScanIdentifier();
    void SymbolProc();

    TtkTokenKind m_tokenKind = tkNull;
    TLMRangeState m_range = rsNone;
    int m_identStart = 0;
    int m_identLength = 0;
    int m_highestHash = BUILTIN_HIGHEST_HASH;
    // Per hash value: the user-word check installed in the bucket, or null.
    std::vector<TDynamicFunction*> m_userWordTable;
    std::vector<std::unique_ptr<TDynamicFunction>> m_dynamicFunctions;  // owned
    kw::TStringList m_userWords;
    std::string m_keywordListText;
    int m_historySize = 0;
    int m_historyHead = 0;
    std::vector<HistorySlot> m_history;
    ScannerState m_saved;
};

// Letter values of the keyword hash.
int LetterValue(unsigned char c);

}  // namespace inkora
