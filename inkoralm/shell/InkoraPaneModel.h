// What the editing panes decide without the toolkit: the case commands, the
// gutter's line-number texts and clicks, bookmark numbering, the parameter
// hint, the completion file's pair table, the status texts, the font steps
// and the column ruler's selection ranges and ticks. The GUI classes only
// show these answers.
#pragma once

#include "dialogs/SynTokenMatch.h"
#include "kw/kwIniFile.h"
#include "lumora/LMCrossReference.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// --- case commands (single-byte text) -----------------------------------------
enum class TCaseCommand { Upper, Lower, Invert, Title };
// Upper and lower fold the letters of the text's code page; invert swaps
// ASCII letters only; title lower-cases the text and upper-cases its first
// character and every character after one of  '(),-./\_  and blank.
std::string ConvertCase(TCaseCommand command, std::string_view text);

// --- gutter -------------------------------------------------------------------------
// The gutter's text for line (1-based): the full number, or "-" at every
// fifth and "." at other lines that are not a tenth, the caret line, the
// first or the last line, unless every number is shown.
std::string GutterLineText(int line, int caretLine, int lineCount, bool showAllLineNumbers, bool zeroBased);

enum class TGutterAction { None, ClearBookmark, SetBookmark, ToggleBreakpoint, Beep };
struct TGutterClick {
    TGutterAction Action = TGutterAction::None;
    int Bookmark = -1;  // the bookmark cleared or set
    bool operator==(const TGutterClick&) const = default;
};
// A click at x in a gutter of that width on a line. markUnderMouse: the
// bookmark number of the mark clicked, -1 for a mark that is no bookmark,
// nullopt for no mark; lineBookmarks: the bookmarks on the line;
// bookmarkSet(n): whether bookmark n is set anywhere.
TGutterClick DecideGutterClick(int x, int gutterWidth, std::optional<int> markUnderMouse,
                               const std::vector<int>& lineBookmarks, const std::function<bool(int)>& bookmarkSet);

// --- completion ------------------------------------------------------------------
// The pair table of a completion file's "tokenmatches" section: per entry
// open,close,key|symbol (kind keyword / symbol, else 0). Entries without
// both tokens are left out.
std::vector<TSynTokenMatch> ReadTokenMatches(const kw::IniProfile& file, int keywordKind, int symbolKind);

// The parameter hint's item text: parts quoted with a comma inside the
// quotes but after the last; the parts after a "|" in italics.
std::string BuildParamHintText(std::string_view parameters);

struct TParamHintAt {
    std::string Function;  // upper case
    int CommaCount = 0;    // the highlighted parameter
};
// Scans the line leftwards from the character before caretColumn (1-based)
// for the function whose argument list holds the caret. isStringAt(i) tells
// a byte inside a string token; known(name) a function of the hint table.
std::optional<TParamHintAt> FindParamHint(std::string_view line, int caretColumn, bool dollarIsIdentChar,
                                          const std::function<bool(int)>& isStringAt,
                                          const std::function<bool(const std::string&)>& known);

// --- code proposal -------------------------------------------------------------------
// The completion list's entries are the lint's: a display text with the
// list's \column{} and \style{} marks, and the text it inserts.
using TProposalItem = TLMCompletionItem;

// The display text without its marks: "Function \column{}\style{+B}VAL\style{-B}"
// reads "Function VAL".
std::string ProposalPlainText(std::string_view display);

// The word being completed: the identifier characters right before
// caretColumn (1-based), at most to the line's end.
std::string CompletionInput(std::string_view line, int caretColumn, bool dollarIsIdentChar);

// The items whose inserted text starts with input, letter case ignored, in
// the list's order.
std::vector<int> FilterProposal(const std::vector<TProposalItem>& items, std::string_view input);

// Whether the list opens for input: in a Lumora document unless the input
// already is the first item shown, elsewhere only when it is none of them.
// Never for an empty list.
bool ProposalShows(const std::vector<TProposalItem>& items, const std::vector<int>& shown, std::string_view input,
                   bool lumoraDocument);

// The parameter hint as a plain tip: the parameters joined by ", ", those
// after a "|" in square brackets (optional), and the byte range of the
// highlighted one (empty when the index is past the last).
struct TParamHintTip {
    std::string Text;
    int HighlightStart = 0;
    int HighlightEnd = 0;
    bool operator==(const TParamHintTip&) const = default;
};
TParamHintTip ParamHintTip(std::string_view parameters, int index);

// --- hover hints ------------------------------------------------------------------
// The expression a hint shows no value for.
inline constexpr std::string_view HIDE_HINT_MARKER = "\001hidehint";

// The expression to evaluate at a character of a Lumora line (0-based):
// an identifier, string identifier, number or string token's text; at a ")"
// the bracketed part back to its "(" with the name before it (an array
// element); "mat " in front when the line reads so before it. Any other token,
// and with hideFunctionNames a name starting with "fn", gives the marker.
std::string HoverExpression(TSynCustomHighlighter& highlighter, std::string_view line, intptr_t rangeAtStart,
                            int charIndex, bool hideFunctionNames);

// The program name of a string token at a character of a line (0-based),
// its double quotes removed, for listing that program while debugging; empty
// when the character is not in a token of the highlighter's string attribute.
std::string ProgramNameAt(TSynCustomHighlighter& highlighter, std::string_view line, intptr_t rangeAtStart,
                          int charIndex);

// Whether a hover evaluates the expression: not a quoted text, not empty or
// the marker, not the one still waiting for its answer, not a keyword.
bool HoverEvaluates(std::string_view expression, std::string_view lastToolTipText,
                    const std::function<bool(std::string_view)>& isKeyword);

// The hint of the selection under the mouse: "Length: " and its length.
std::string SelectionLengthHint(int length);

// --- change marks -----------------------------------------------------------------
// A line's change since the file was loaded: none, changed and not saved,
// changed and saved.
enum class TLineChange : uint8_t { None = 0, Modified = 1, Saved = 2 };
// The document's line-state stream: three bytes a line, the first the
// line's change, the other two zero.
std::string EncodeLineStates(const std::vector<TLineChange>& lines);
// The changes of lineCount lines from a stream: lines past its end, and bytes
// that name no change, have none.
std::vector<TLineChange> DecodeLineStates(std::string_view stream, int lineCount);

// --- status texts ----------------------------------------------------------------
// The file tab image and modified glyph of a document.
int DocumentStateCode(bool readOnly, bool debugSource, bool secure, bool isNew, bool modified);
std::string DocumentStateText(int code, bool isNew);
// "%6d:%4d", empty unless both are positive.
std::string CaretPositionText(int line, int column);
// The mode pane: "Debug Src", "Read-Only", "RO-Split View" (the control
// itself read-only), else "Insert" or "Overwrite".
std::string EditorModeText(bool debugSource, bool readOnly, bool controlReadOnly, bool overwrite);
// The selection-mode pane: normal, line and column selection.
enum class TSelectionMode { Normal, Line, Column };
std::string SelectionModeText(TSelectionMode mode);

// --- font -------------------------------------------------------------------------
// One point smaller, never below 1 point (a font of 0 points cannot be drawn).
int ReducedFontSize(int size);
int EnlargedFontSize(int size);

// --- column ruler ----------------------------------------------------------------
struct TColumnRange {
    int From = 0;  // first column, 1-based
    int To = 0;    // first column after the range
    bool operator==(const TColumnRange&) const = default;
};
// The columns a selection covers (display coordinates, 1-based).
std::vector<TColumnRange> RulerSelectionRanges(TSelectionMode mode, TSynTokenPos begin, TSynTokenPos end,
                                               int maxScrollWidth);
// Height of the tick c cells right of the first visible column.
int RulerTickHeight(int cell);

}  // namespace inkora
