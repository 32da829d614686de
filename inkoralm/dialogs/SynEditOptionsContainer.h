// The editing control's settings as one object: the options container that
// the options dialog edits and that "InkoraLM.options" holds as a binary
// component stream, with the control's keystrokes and its command table.
//
// Stream order of the published properties (a property equal to its
// default is not written): Options (a set of the flag names below),
// BookMarkOptions.EnableKeys, BookMarkOptions.GlyphsVisible, Color,
// Font.Name, Font.Size, Font.Style, ExtraLineSpacing, Gutter.* (Visible,
// AutoSize, ShowLineNumbers, LeadingZeros, ZeroStart, UseFontStyle, Color,
// Font.Name, Font.Size, Width), RightEdge, RightEdgeColor, WantTabs,
// InsertCaret, OverwriteCaret, HideSelection, MaxScrollWidth, MaxUndo,
// SelectedColor.Foreground, SelectedColor.Background, TabWidth,
// WordBreakChars, Keystrokes (a collection of Command, ShortCut, ShortCut2).
//
// Everything read is checked: numbers within their ranges, commands known
// or numbered, at most 1000 keystrokes; a damaged file leaves what was read
// before the damage (the option files' rule).
#pragma once

#include "kw/kwComponent.h"
#include "kw/kwKeyBindings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inkora {

// The editing-control option flags, by bit number.
enum TSynEditorOption : int {
    eoAltSetsColumnMode, eoAutoIndent, eoAutoSizeMaxScrollWidth, eoDisableScrollArrows, eoDragDropEditing,
    eoDropFiles, eoEnhanceHomeKey, eoEnhanceEndKey, eoGroupUndo, eoHalfPageScroll, eoHideShowScrollbars,
    eoKeepCaretX, eoNoCaret, eoNoSelection, eoRightMouseMovesCursor, eoScrollByOneLess, eoScrollHintFollows,
    eoScrollPastEof, eoScrollPastEol, eoShowScrollHint, eoShowSpecialChars, eoSmartTabDelete, eoSmartTabs,
    eoSpecialLineDefaultFg, eoTabIndent, eoTabsToSpaces, eoTrimTrailingSpaces, eoNoGutterSelect,
    SYN_OPTION_COUNT
};
extern const char* const SYN_OPTION_NAMES[SYN_OPTION_COUNT];
constexpr uint32_t SYN_DEFAULT_OPTIONS = 0x064C0833;

enum TSynEditCaretType : uint8_t { ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock };

}  // namespace inkora

template <>
struct kw::TEnumIdents<inkora::TSynEditCaretType> {
    static constexpr const char* idents[] = {"ctVerticalLine", "ctHorizontalLine", "ctHalfBlock", "ctBlock"};
};

namespace inkora {

// --- editor commands ----------------------------------------------------------------------

using TSynEditorCommand = int32_t;
constexpr TSynEditorCommand ecNone = 0;
constexpr TSynEditorCommand ecUserFirst = 1001;

struct TSynCommandInfo {
    TSynEditorCommand Command;
    const char* Ident;     // "ecCopy"
    const char* Extended;  // "Copy"
};
// The command table, in number order.
const std::vector<TSynCommandInfo>& SynEditorCommands();
// The identifier of a command ("ecCopy"; the extended form "Copy"), "" when unknown.
std::string EditorCommandToIdent(TSynEditorCommand command, bool extended = false);
// The command of an identifier (either form, any case); false when unknown.
bool IdentToEditorCommand(const std::string& ident, TSynEditorCommand& command);
// The "Command" column of the keystroke list: "User Command" from 1001 up,
// the identifier, or the decimal number.
std::string EditorCommandText(TSynEditorCommand command, bool extended);

struct TSynEditKeyStroke {
    TSynEditorCommand Command = ecNone;
    kw::TShortCut ShortCut = 0;
    kw::TShortCut ShortCut2 = 0;  // the second key of a two-key chord
    bool operator==(const TSynEditKeyStroke&) const = default;
    // "Ctrl+K Ctrl+B" for a chord, "Ctrl+C" for one key.
    std::string Text() const;
};

// The keystroke error of the control: a combination already taken.
class ESynKeyError : public kw::Exception {
public:
    using kw::Exception::Exception;
};

class TSynEditKeyStrokes {
public:
    std::vector<TSynEditKeyStroke> Items;
    // Called whenever a keystroke's combinations are set (first, second);
    // raises ESynKeyError to refuse them.
    std::function<void(kw::TShortCut first, kw::TShortCut second)> OnValidateKeystroke;

    // The control's keystrokes of a new editor.
    void ResetDefaults();
    // Sets the keys of the keystroke at index, refusing a combination that
    // another keystroke already uses ("Shortcut already exists") or that
    // the validation hook refuses; the keystroke keeps its old keys then.
    void SetKeys(size_t index, kw::TShortCut first, kw::TShortCut second);
    // The index of the keystroke with these keys, or -1.
    int FindKeys(kw::TShortCut first, kw::TShortCut second) const;
    bool operator==(const TSynEditKeyStrokes& other) const { return Items == other.Items; }
};

struct TSynFont {
    std::string Name = "Courier New";
    int32_t Size = 8;
    int32_t Style = 0;
    bool operator==(const TSynFont&) const = default;
};

struct TSynGutter {
    bool Visible = true;
    bool AutoSize = false;
    bool ShowLineNumbers = false;
    bool LeadingZeros = false;
    bool ZeroStart = false;
    bool UseFontStyle = true;
    uint32_t Color = 0xFF00000F;  // clBtnFace
    TSynFont Font{"Courier New", 8, 0};
    int32_t Width = 30;
    bool operator==(const TSynGutter&) const = default;
};

class TSynEditorOptionsContainer : public kw::TComponent {
public:
    TSynEditorOptionsContainer() { Keystrokes.ResetDefaults(); }
    const char* ClassName() const override { return "TSynEditorOptionsContainer"; }
    void WriteProperties(kw::TWriter& writer) const override;
    bool ReadProperty(kw::TReader& reader, const std::string& name) override;

    uint32_t Options = SYN_DEFAULT_OPTIONS;
    bool BookmarkEnableKeys = true;
    bool BookmarkGlyphsVisible = true;
    uint32_t Color = 0xFF000005;  // clWindow
    TSynFont Font;
    int32_t ExtraLineSpacing = 0;
    TSynGutter Gutter;
    int32_t RightEdge = 80;
    uint32_t RightEdgeColor = 0xC0C0C0;
    bool WantTabs = true;
    TSynEditCaretType InsertCaret = ctVerticalLine;
    TSynEditCaretType OverwriteCaret = ctBlock;
    bool HideSelection = false;
    int32_t MaxScrollWidth = 1024;
    int32_t MaxUndo = 1024;
    uint32_t SelectedForeground = 0xFF00000E;  // clHighlightText
    uint32_t SelectedBackground = 0xFF00000D;  // clHighlight
    int32_t TabWidth = 8;
    std::string WordBreakChars;
    TSynEditKeyStrokes Keystrokes;

    bool HasOption(TSynEditorOption option) const { return (Options >> option) & 1; }
    void SetOption(TSynEditorOption option, bool on);

    // Copies every setting (the validation hook stays).
    void Assign(const TSynEditorOptionsContainer& from);
    bool operator==(const TSynEditorOptionsContainer& other) const;

    // "InkoraLM.options": writing replaces the file (kw::EFileError on
    // failure); reading a missing or damaged file keeps the defaults or what
    // was read before the damage and never raises.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);
};

}  // namespace inkora
