// The search commands' rules that need no window: the jump history, goto
// line references, regular-expression escapes and replacement texts, the
// compound search, and the dialogs' history lists and confirm-replace
// placement. The main window's Search menu (InkoraSearch_wx.cpp) uses them.
//
// Jump history: two lists, newest entry first, without a size limit; an
// entry is "file\x01top line\x01caret line\x01caret column".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

struct TJumpPlace {
    std::string FileName;
    int TopLine = 0;
    int CaretLine = 0;
    int CaretColumn = 0;
};
std::string MakeJumpEntry(const TJumpPlace& place);
TJumpPlace ParseJumpEntry(const std::string& entry);

class TJumpHistory {
public:
    std::vector<std::string> FJumpBackList;
    std::vector<std::string> FJumpForwardList;
    std::string FCurrentJump;
    bool FJumping = false;

    // An entry for the back list empties the forward list unless a history
    // step runs (FJumping).
    void PushJump(bool toBackList, const TJumpPlace& place);
    // Takes the newest entry of one list; returns the place to go to, or
    // nothing when that list is empty or the entry's file is not open any
    // more (the entry is dropped). `here` is the current place.
    std::optional<TJumpPlace> StepJumpHistory(bool back, const TJumpPlace& here,
                                              const std::function<bool(const std::string&)>& isOpen);
};

// A backslash before each of $ ( ) * + . ? [ \ ] ^ { | }.
std::string EscapeRegexText(const std::string& text);
// The replacement handed to the control with the replacement-regex option:
// "\n" (either case) a CR LF, "\t" (either case) a tab, other backslashes
// as they stand.
std::string PrepareRegexReplacement(const std::string& text);
// The search pattern of a goto reference: a reference that is not a number
// as it is, "000000" the top of the text, any other number "^" and the
// number in five digits.
std::string GotoReferencePattern(const std::string& reference);
// Goto line in a document of lineCount lines: the 1-based line, or nothing
// with the message in *message.
std::optional<int> ParseGotoLine(const std::string& text, int lineCount, std::string* message);

// Compound search over up to three terms (trimmed, lower-cased by the dialog).
struct TCompoundSearch {
    std::string Terms[3];
    bool Negated[3] = {false, false, false};
};
std::string CompoundCriteria(const TCompoundSearch& search);
struct TCompoundHit {
    int Line = 0;    // the program line number (Lumora) or the 1-based editor line
    int Column = 0;  // the position of the last tested term (0: not there)
    std::string Text;
};
// Lines without their line breaks. In a Lumora document a line whose last six
// characters hold "!:" continues on the next one.
std::vector<TCompoundHit> CompoundSearchLines(const std::vector<std::string>& lines, bool lumora,
                                              const TCompoundSearch& search);

// The dialogs' combo lists: a confirmed text moves to the top (at most 20 kept).
void MoveToTopOfHistory(std::vector<std::string>& history, const std::string& text);
// The search dialog's rule of the find-all box and the open-documents scope.
struct TSearchDialogState {
    bool FindAll = false;
    int Scope = 1;  // 0 selected text, 1 current document, 2 open documents
    bool FromCursor = false;
    bool Backwards = false;
    bool NewTabEnabled = false;
    bool OriginDirectionEnabled = true;
    void FindAllClicked(bool checked);
    void OpenDocumentsClicked();
};
// The confirm-replace dialog's top-left corner.
struct TPoint2 {
    int X = 0;
    int Y = 0;
};
TPoint2 ConfirmReplacePosition(int left, int top, int right, int bottom, int matchX, int lineBottom, int lineTop,
                               int dialogWidth, int dialogHeight);

// Language elements: every token of one kind (attribute name) whose lower-
// cased text holds the lower-cased text (every such token when it is empty),
// line by line from the first with the highlighter's range carried along.
class TSynCustomHighlighter;
struct TElementHit {
    int Line = 0;    // 1-based
    int Column = 0;  // 1-based
    int Length = 0;
};
std::vector<TElementHit> FindElements(TSynCustomHighlighter& highlighter, const std::vector<std::string>& lines,
                                      const std::string& kind, const std::string& text);

// Captions of the confirm-replace dialog.
std::string ConfirmReplaceText(const std::string& found);

}  // namespace inkora
