// The highlighter base: attributes (colours and font style of one kind of
// token), the token protocol every highlighter implements, the change chain
// that tells editing controls to rescan, the same-identifier state and the
// per-highlighter colour file.
//
// Token protocol (what an editing control does for each line):
//   SetRange(range at the end of the previous line)   (ResetRange for line 0)
//   SetLine(text, line index)
//   while (!GetEol()) { GetTokenPos(), GetTokenLength(), GetTokenAttribute(); Next(); }
//   GetRange() is kept for the next line.
// A token without attribute is painted with the editor's own font and
// colours, and so is an attribute colour of clNone.
//
// Invariants:
// 1. The attribute list is sorted by storage name without regard to case and
//    holds each name once (AddAttribute of a second one raises EListError);
//    the list owns its attributes.
// 2. Every setter that changes what a scan produces or how it is painted
//    calls NotifyChange, which calls every hooked handler (editing controls
//    rescan and repaint); nothing is called for a value that did not change.
// 3. Handlers hooked with HookFreeNotification are told before the
//    highlighter goes, so no control keeps a dangling reference.
#pragma once

#include "kw/kwColors.h"
#include "kw/kwLibrary.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

using kw::TColor;

// Font styles as a set; the integer form of files and registry uses the same bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TSynHighlighterAttributes {
public:
    // A new attribute: no colours of its own and no style.
    explicit TSynHighlighterAttributes(std::string name);
    virtual ~TSynHighlighterAttributes() = default;
    TSynHighlighterAttributes(const TSynHighlighterAttributes&) = delete;
    TSynHighlighterAttributes& operator=(const TSynHighlighterAttributes&) = delete;

    // The storage name: ini section, registry subkey and the text of attribute lists.
    const std::string& Name() const { return m_name; }

    TColor Background() const { return m_background; }
    TColor Foreground() const { return m_foreground; }
    TFontStyles Style() const { return m_style; }
    void SetBackground(TColor value);
    void SetForeground(TColor value);
    void SetStyle(TFontStyles value);

    int GetStyleAsInt() const { return m_style; }
    // Bits other than the four styles are ignored.
    void SetStyleFromInt(int value) { SetStyle(TFontStyles(value & 15)); }

    // Copies name and values; Changed once when any value differed.
    void Assign(const TSynHighlighterAttributes& source);
    // Records the current values as the defaults (what a stream leaves out).
    void SaveDefaults();
    bool IsBackgroundStored() const { return m_background != m_backgroundDefault; }
    bool IsForegroundStored() const { return m_foreground != m_foregroundDefault; }
    bool IsStyleStored() const { return m_style != m_styleDefault; }

    // Called by Changed when set.
    std::function<void(TSynHighlighterAttributes*)> OnChange;

    // The highlighter that lists the attribute, and its place in that list
    // (null and -1 for an attribute of no highlighter).
    const class TSynCustomHighlighter* Owner() const { return m_owner; }
    int Index() const { return m_index; }

protected:
    virtual void Changed();

private:
    friend class TSynCustomHighlighter;
    const TSynCustomHighlighter* m_owner = nullptr;
    int m_index = -1;
    TColor m_background = kw::clNone;
    TColor m_backgroundDefault = kw::clNone;
    TColor m_foreground = kw::clNone;
    TColor m_foregroundDefault = kw::clNone;
    std::string m_name;
    TFontStyles m_style = 0;
    TFontStyles m_styleDefault = 0;
};

// Capabilities of a highlighter class.
enum TSynHighlighterCapability : uint8_t { hcUserSettings = 1, hcRegistry = 2 };
using TSynHighlighterCapabilities = uint8_t;

// The default characters that end a word.
kw::CharSet DefaultWordBreakChars();

class TSynCustomHighlighter {
public:
    TSynCustomHighlighter();
    virtual ~TSynCustomHighlighter();
    TSynCustomHighlighter(const TSynCustomHighlighter&) = delete;
    TSynCustomHighlighter& operator=(const TSynCustomHighlighter&) = delete;

    // --- attributes and description -------------------------------------------
    virtual int GetAttribCount() const;
    // Null outside 0 .. count - 1.
    virtual TSynHighlighterAttributes* GetAttribute(int index) const;
    // Role 0 comment, 1 identifier, 2 keyword, 3 string, 4 white space; null for others.
    virtual TSynHighlighterAttributes* GetDefaultAttribute(int role) const = 0;
    virtual std::string GetDefaultFilter() const { return m_defaultFilter; }
    virtual kw::CharSet GetIdentChars() const;
    virtual std::string GetSampleSource() const { return std::string(); }
    virtual bool IsFilterStored() const { return true; }
    virtual void SetDefaultFilter(const std::string& value) { m_defaultFilter = value; }
    virtual void SetSampleSource(const std::string&) {}
    virtual void SetWordBreakChars(const kw::CharSet& value) { m_wordBreakChars = value; }
    virtual void SetActiveLineColor(TColor value);
    virtual TSynHighlighterCapabilities GetCapabilities() const { return hcRegistry; }
    // The name of the language the class highlights.
    virtual std::string GetLanguageName() const { return "<Unknown>"; }

    // --- the token protocol ------------------------------------------------------
    virtual bool GetEol() const = 0;
    virtual intptr_t GetRange() const { return 0; }
    virtual std::string GetToken() const = 0;
    // Length of the current token without copying it.
    virtual int GetTokenLength() const { return int(GetToken().size()); }
    // Null: the editor's own font and colours.
    virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;
    virtual int GetTokenKind() const = 0;
    virtual int GetTokenPos() const = 0;
    virtual bool IsKeyword(std::string_view) const { return false; }
    virtual void Next() = 0;
    // Starts scanning the text (a line, or for some highlighters a whole
    // document) and reads its first token. The highlighter keeps a copy.
    virtual void SetLine(std::string_view text, int lineNumber) = 0;
    virtual void SetRange(intptr_t) {}
    virtual void ResetRange() {}
    virtual bool UseUserSettings(int) { return false; }
    virtual void EnumUserSettings(std::vector<std::string>& settings) { settings.clear(); }
    // Colours in the settings file standing in for the registry (one section
    // per key path, one subkey per attribute with Background, Foreground and
    // Style). False when the key or an attribute's subkey is missing.
    virtual bool LoadFromRegistry(kw::RootKey root, const std::string& key);
    virtual bool SaveToRegistry(kw::RootKey root, const std::string& key);
    virtual bool SupportsSameIdentifier() const { return false; }

    std::string LanguageName() const { return GetLanguageName(); }
    // Next until the end of the line.
    void NextToEol();

    // --- change chain --------------------------------------------------------------
    using TChangeHandler = std::function<void(TSynCustomHighlighter* sender)>;
    // Handlers are identified by their owner (one handler per owner).
    void HookAttrChangeEvent(const void* owner, TChangeHandler handler);
    void UnhookAttrChangeEvent(const void* owner);
    void HookFreeNotification(const void* owner, TChangeHandler handler);
    void UnhookFreeNotification(const void* owner);
    void NotifyChange();
    // While above 0, a change is only remembered; EndUpdate notifies it.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    // --- published state ------------------------------------------------------------
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    TColor ActiveLineColor() const { return m_activeLineColor; }
    const kw::CharSet& WordBreakChars() const { return m_wordBreakChars; }

    TSynHighlighterAttributes* SameIdentifierAttribute() const { return m_sameIdentifierAttri; }
    const std::string& SameIdentifierWord() const { return m_sameIdentifierWord; }
    // Only a word that differs ignoring case is taken (and repaints).
    void SetSameIdentifierWord(const std::string& word);
    bool HighlightSameIdentifier() const { return m_highlightSameIdentifier; }
    void SetHighlightSameIdentifier(bool value);

    // Takes over another highlighter's colours (attributes by storage name),
    // sample text when of the same class, word breaks, filter, Enabled and the
    // active-line colour.
    virtual void Assign(const TSynCustomHighlighter& source);
    // Called after the highlighter was read from a stream.
    void Loaded() { NotifyChange(); }

    // --- colour file --------------------------------------------------------------------
    // One ini section per attribute (Background, Foreground, Style) and
    // "ActiveLine"/"Color". Writing keeps the file's other sections and raises
    // kw::EFileError when it cannot be written; both return true only when
    // every attribute was written or found.
    bool SaveToFile(const std::string& fileName);
    bool LoadFromFile(const std::string& fileName);

protected:
    // Adds an attribute the highlighter owns (duplicate name: EListError).
    TSynHighlighterAttributes* AddAttribute(std::unique_ptr<TSynHighlighterAttributes> attribute);
    TSynHighlighterAttributes* AddAttribute(const std::string& name, TFontStyles style = 0,
                                            TColor foreground = kw::clNone);
    // Ends a derived constructor: every attribute notifies this highlighter
    // and records its current values as its defaults.
    void SetAttributesOnChange();
    // Whether the identifier token text gets the same-identifier attribute.
    bool IsSameIdentifier(std::string_view token) const;
    // True when the source is of the same class (sample text is copied then).
    virtual bool IsSameClass(const TSynCustomHighlighter&) const { return false; }

private:
    struct Hook {
        const void* owner;
        TChangeHandler handler;
    };

    std::vector<std::unique_ptr<TSynHighlighterAttributes>> m_attributes;  // sorted by name
    std::vector<Hook> m_changeChain;
    std::vector<Hook> m_freeChain;
    int m_updateCount = 0;
    bool m_enabled = true;
    kw::CharSet m_wordBreakChars;
    TColor m_activeLineColor = kw::clNone;
    TSynHighlighterAttributes* m_sameIdentifierAttri = nullptr;
    std::string m_sameIdentifierWord;
    bool m_highlightSameIdentifier = false;
    std::string m_defaultFilter;
    bool m_changePending = false;
};

// The base of the editor's own highlighters: a copy of the scanned text with
// the scan position and the current token's start. The end of the text is
// its length (a NUL byte inside is an ordinary character); carriage return
// and line feed end a line wherever they stand.
class TSynLineHighlighter : public TSynCustomHighlighter {
public:
    std::string GetToken() const override {
        return m_line.substr(size_t(m_tokenPos), size_t(m_run - m_tokenPos));
    }
    int GetTokenLength() const override { return m_run - m_tokenPos; }
    int GetTokenPos() const override { return m_tokenPos; }
    int LineNumber() const { return m_lineNumber; }

protected:
    // Keeps a copy of the text and starts at its beginning; the derived
    // SetLine then reads the first token.
    void TakeLine(std::string_view text, int lineNumber) {
        m_line.assign(text);
        m_length = int(m_line.size());
        m_lineNumber = lineNumber;
        m_run = 0;
    }
    bool AtLineEnd(int position) const {
        return position >= m_length || m_line[size_t(position)] == '\n' || m_line[size_t(position)] == '\r';
    }
    bool AtLineEnd() const { return AtLineEnd(m_run); }
    // The byte at a position as an unsigned value, 0 beyond the end.
    unsigned char At(int position) const {
        return position < m_length ? static_cast<unsigned char>(m_line[size_t(position)]) : 0;
    }
    // Moves over the line break at the scan position: CR LF, CR or LF.
    void SkipLineBreak() {
        if (m_line[size_t(m_run)] == '\r' && m_run + 1 < m_length && m_line[size_t(m_run + 1)] == '\n')
            ++m_run;
        ++m_run;
    }
    // The attribute of a role (comment, identifier, keyword, string, white
    // space, ...) from the highlighter's list of them; null beyond it.
    static TSynHighlighterAttributes* RoleAttribute(
        int role, std::initializer_list<TSynHighlighterAttributes*> byRole) {
        return role >= 0 && size_t(role) < byRole.size() ? byRole.begin()[role] : nullptr;
    }

    std::string m_line;
    int m_length = 0;
    int m_lineNumber = 0;
    int m_run = 0;
    int m_tokenPos = 0;
};

// --- the highlighter class registry ---------------------------------------------------

using THighlighterFactory = std::unique_ptr<TSynCustomHighlighter> (*)();
struct THighlighterClass {
    std::string languageName;
    THighlighterFactory create;
};
// Registers a class once (a second registration of the same language is ignored).
void RegisterHighlighterClass(const std::string& languageName, THighlighterFactory create);
const std::vector<THighlighterClass>& GetPlaceableHighlighters();

}  // namespace inkora
