// The editing pane's features over the control: the gutter's bookmark and
// debugger margins, matched tokens, the case commands, bookmarks, the font
// steps, and the pane's automation requests of test builds.
//
// Gutter: margin 0 holds the line numbers, margin 1 the bookmarks 0-9 (a
// marker per number, drawn as its digit), margin 2 the debugger's
// breakpoints and execution line. A click on margin 1 clears the line's
// bookmark or sets the first free one; a click on margin 2 is the debugger's
// breakpoint toggle. Markers belong to the control's document, so each open
// document keeps its bookmarks while another is shown; the document's table
// is filled when the pane is stored.
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraApplyOptions.h"
#include "shell/InkoraFileTabs_wx.h"
#include "shell/InkoraGeneral.h"

#include "dialogs/SynEditStyler_wx.h"
#include "dialogs/SynRuler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwColors_wx.h"
#include "kw/kwIniFile.h"
#include "kw/kwhint2_wx.h"
#include "shell/InkoraAutomation_wx.h"
#include "shell/InkoraText_wx.h"

#include <wx/artprov.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace inkora {

namespace {

constexpr int LINE_NUMBER_MARGIN = 0;
constexpr int BOOKMARK_MARGIN = 1;
constexpr int DEBUG_MARGIN = 2;
constexpr int BREAKPOINT_MARKER = 10;
constexpr int EXECUTION_MARKER = 11;
constexpr int CHANGE_MARGIN = 3;
constexpr int UNSAVED_CHANGE_MARKER = 16;
constexpr int SAVED_CHANGE_MARKER = 17;
constexpr int CHANGE_MASK = (1 << UNSAVED_CHANGE_MARKER) | (1 << SAVED_CHANGE_MARKER);
constexpr int MATCHED_INDICATOR = 9;
constexpr int UNMATCHED_INDICATOR = 10;
constexpr int BOOKMARK_MASK = (1 << 10) - 1;

wxColour ToColour(kw::TColor color) {
    return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The control's lines as the single-byte text the highlighter reads, with
// the ranges the styler keeps.
class TEditorTokenText : public TSynTokenText {
public:
    TEditorTokenText(wxStyledTextCtrl* editor, TSynEditStyler* styler) : m_editor(editor), m_styler(styler) {}
    int LineCount() const override { return m_editor->GetLineCount(); }
    std::string_view Line(int index) const override {
        auto found = m_lines.find(index);
        if (found != m_lines.end()) return found->second;
        const int start = m_editor->PositionFromLine(index);
        wxCharBuffer utf8 = m_editor->GetTextRangeRaw(start, m_editor->GetLineEndPosition(index));
        return m_lines[index] = kw::utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
    }
    intptr_t RangeAtStart(int index) const override { return m_styler->GetLineRange(index); }

private:
    wxStyledTextCtrl* m_editor;
    TSynEditStyler* m_styler;
    mutable std::unordered_map<int, std::string> m_lines;
};

// The control position of a character of a line (0-based both), at most the
// line's end. Counted over the line's UTF-8 bytes: one character per byte
// that does not continue a sequence.
int PositionOfColumn(wxStyledTextCtrl* editor, int line, int column) {
    const int start = editor->PositionFromLine(line);
    const int end = editor->GetLineEndPosition(line);
    const wxCharBuffer utf8 = editor->GetTextRangeRaw(start, end);
    size_t offset = 0;
    for (int n = 0; n < column && offset < utf8.length(); ++n)
        do ++offset;
        while (offset < utf8.length() && (static_cast<unsigned char>(utf8.data()[offset]) & 0xC0) == 0x80);
    return start + int(offset);
}

// The control position of a 1-based (column, line) of single-byte text.
int PositionOf(wxStyledTextCtrl* editor, TSynTokenPos pos) {
    return PositionOfColumn(editor, pos.Line - 1, pos.Char - 1);
}

using M = TfrmInkoraMain;
constexpr TActionPlace MENU = TActionPlace::Menu;
constexpr TActionPlace HIDDEN = TActionPlace::None;

#define BOOKMARK_ACTIONS(N)                                                                                     \
    {"actSetBM" #N, "Edit", "Bookmark " #N, "Ctrl+Shift+" #N, "&Edit", HIDDEN, nullptr, &M::actSetBMExecute<N>, \
     nullptr},                                                                                                  \
        {"actGoBM" #N, "Edit", "Bookmark " #N, "Ctrl+" #N, "&Edit", HIDDEN, nullptr, &M::actGoBMExecute<N>,     \
         &M::actGoBMUpdate<N>}

// The pane's commands: case conversion, bookmarks, matched tokens, the font.
const TActionDef PANE_ACTIONS[] = {
    {"FormatUppercase", "Format", "&Upper Case", "Ctrl+Alt+U", "F&ormat", MENU, nullptr, &M::FormatUppercaseExecute,
     &M::FormatCaseUpdate},
    {"FormatLowercase", "Format", "&Lower Case", "Ctrl+Alt+L", "F&ormat", MENU, nullptr, &M::FormatLowercaseExecute,
     &M::FormatCaseUpdate},
    {"FormatInvertCase", "Format", "&Invert Case", "Ctrl+Alt+V", "F&ormat", MENU, nullptr, &M::FormatInvertCaseExecute,
     &M::FormatCaseUpdate},
    {"FormatTitleCase", "Format", "&Title Case", "Ctrl+Alt+T", "F&ormat", MENU, nullptr, &M::FormatTitleCaseExecute,
     &M::FormatCaseUpdate},
    {"EditUndo", "Edit", "&Undo", "Ctrl+Z", "&Edit", MENU, wxART_UNDO, &M::EditCommandExecute<M::ecUndo>,
     &M::EditCommandUpdate<M::ecUndo>},
    {"EditRedo", "Edit", "&Redo", "Ctrl+Shift+Z", "&Edit", MENU, wxART_REDO, &M::EditCommandExecute<M::ecRedo>,
     &M::EditCommandUpdate<M::ecRedo>},
    {"-", "", "", "", "&Edit", MENU, nullptr, nullptr, nullptr},
    {"EditCut", "Edit", "Cu&t", "Ctrl+X", "&Edit", MENU, wxART_CUT, &M::EditCommandExecute<M::ecCut>,
     &M::EditCommandUpdate<M::ecCut>},
    {"EditCopy", "Edit", "&Copy", "Ctrl+C", "&Edit", MENU, wxART_COPY, &M::EditCommandExecute<M::ecCopy>,
     &M::EditCommandUpdate<M::ecCopy>},
    {"EditPaste", "Edit", "&Paste", "Ctrl+V", "&Edit", MENU, wxART_PASTE, &M::EditCommandExecute<M::ecPaste>,
     &M::EditCommandUpdate<M::ecPaste>},
    {"EditSelectAll", "Edit", "Select &All", "Ctrl+A", "&Edit", MENU, nullptr, &M::EditCommandExecute<M::ecSelectAll>,
     &M::EditCommandUpdate<M::ecSelectAll>},
    {"-", "", "", "", "&Edit", MENU, nullptr, nullptr, nullptr},
    {"EditClearBookmarks", "Edit", "&Clear All Bookmarks", "", "&Edit", MENU, nullptr, &M::EditClearBookmarksExecute,
     nullptr},
    BOOKMARK_ACTIONS(0), BOOKMARK_ACTIONS(1), BOOKMARK_ACTIONS(2), BOOKMARK_ACTIONS(3), BOOKMARK_ACTIONS(4),
    BOOKMARK_ACTIONS(5), BOOKMARK_ACTIONS(6), BOOKMARK_ACTIONS(7), BOOKMARK_ACTIONS(8), BOOKMARK_ACTIONS(9),
    {"ViewShowMatchedTokens", "View", "Show Matched Tokens", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewShowMatchedTokensExecute, &M::ViewShowMatchedTokensUpdate},
    {"ViewToggleRuler", "View", "Toggle Ruler", "", "&View", TActionPlace::MenuCheck, nullptr,
     &M::ViewToggleRulerExecute, &M::ViewToggleRulerUpdate},
    {"ViewHighlighter", "View", "High&lighter", "", "&View", TActionPlace::MenuSubmenu, nullptr, nullptr,
     &M::ViewHighlighterUpdate},
    {"ViewSplitViewHorizontal", "View", "Split View &Horizontal", "", "&View", MENU, nullptr,
     &M::ViewSplitViewHorizontalExecute, &M::ViewSplitViewUpdate},
    {"ViewSplitViewVertical", "View", "Split View &Vertical", "", "&View", MENU, nullptr,
     &M::ViewSplitViewVerticalExecute, &M::ViewSplitViewUpdate},
    {"ViewCancelSplitView", "View", "&Close Split View", "", "&View", MENU, nullptr,
     &M::ViewCancelSplitViewExecute, &M::ViewSplitViewShownUpdate},
    {"ViewToggleSplitViews", "View", "&Toggle Split Views", "", "&View", MENU, nullptr,
     &M::ViewToggleSplitViewsExecute, &M::ViewSplitViewShownUpdate},
    {"ViewEnlargeFont", "View", "Enlarge Font", "Ctrl+Shift+.", "&View", MENU, nullptr, &M::ViewEnlargeFontExecute,
     nullptr},
    {"ViewReduceFont", "View", "Reduce Font", "Ctrl+Shift+,", "&View", MENU, nullptr, &M::ViewReduceFontExecute,
     nullptr},
};
#undef BOOKMARK_ACTIONS

}  // namespace

void TfrmInkoraMain::AddPaneActions() { ActionList1->Add(PANE_ACTIONS); }

void TfrmInkoraMain::SetupEditorFeatures(wxStyledTextCtrl* editor) {
    // Line numbers are texts of our own: every tenth in full, "-" at the fives, "." between.
    editor->SetMarginType(LINE_NUMBER_MARGIN, wxSTC_MARGIN_RTEXT);
    editor->SetMarginType(BOOKMARK_MARGIN, wxSTC_MARGIN_SYMBOL);
    editor->SetMarginMask(BOOKMARK_MARGIN, BOOKMARK_MASK);
    editor->SetMarginWidth(BOOKMARK_MARGIN, 14);
    editor->SetMarginSensitive(BOOKMARK_MARGIN, true);
    editor->SetMarginType(DEBUG_MARGIN, wxSTC_MARGIN_SYMBOL);
    editor->SetMarginMask(DEBUG_MARGIN, (1 << BREAKPOINT_MARKER) | (1 << EXECUTION_MARKER));
    editor->SetMarginWidth(DEBUG_MARGIN, 14);
    editor->SetMarginSensitive(DEBUG_MARGIN, true);
    for (int n = 0; n < 10; ++n) {
        editor->MarkerDefine(n, wxSTC_MARK_CHARACTER + '0' + n, *wxWHITE, wxColour(0, 0, 128));
        editor->MarkerSetBackground(n, wxColour(0, 0, 128));
    }
    editor->MarkerDefine(BREAKPOINT_MARKER, wxSTC_MARK_CIRCLE, wxColour(128, 0, 0), wxColour(200, 0, 0));
    editor->MarkerDefine(EXECUTION_MARKER, wxSTC_MARK_SHORTARROW, *wxBLACK, wxColour(0, 160, 0));
    for (int indicator : {MATCHED_INDICATOR, UNMATCHED_INDICATOR}) {
        editor->IndicatorSetStyle(indicator, wxSTC_INDIC_STRAIGHTBOX);
        editor->IndicatorSetAlpha(indicator, 255);
        editor->IndicatorSetOutlineAlpha(indicator, 255);
        editor->IndicatorSetUnder(indicator, true);
    }
    editor->IndicatorSetForeground(MATCHED_INDICATOR, ToColour(m_dataModule.GenOptions.MatchedTokenColor));
    editor->IndicatorSetForeground(UNMATCHED_INDICATOR, ToColour(m_dataModule.GenOptions.UnMatchedTokenColor));
    FShowMatchedTokens = m_dataModule.GenOptions.MatchTokens;
    // Change marks: a thin bar left of the text, shown with the option.
    editor->SetMarginType(CHANGE_MARGIN, wxSTC_MARGIN_SYMBOL);
    editor->SetMarginMask(CHANGE_MARGIN, CHANGE_MASK);
    // Shown and coloured by ApplyOptions.
    editor->SetMarginWidth(CHANGE_MARGIN, 0);
    editor->MarkerDefine(UNSAVED_CHANGE_MARKER, wxSTC_MARK_EMPTY);
    editor->MarkerDefine(SAVED_CHANGE_MARKER, wxSTC_MARK_EMPTY);
    editor->Bind(wxEVT_STC_MODIFIED, &TfrmInkoraMain::OnEditorModified, this);
    editor->Bind(wxEVT_STC_MARGINCLICK, &TfrmInkoraMain::OnMarginClick, this);
    editor->Bind(wxEVT_MOUSEWHEEL, &TfrmInkoraMain::OnEditorMouseWheel, this);
    SetupCodeProposal(editor);
    SetupHoverHints(editor);
    SetupSpellCheck(editor);
}

// --- gutter texts ---------------------------------------------------------------------

void TfrmInkoraMain::UpdateGutterTexts() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const int lineCount = editor->GetLineCount();
    const int first = editor->DocLineFromVisible(editor->GetFirstVisibleLine());
    const int last = std::min(lineCount - 1, editor->DocLineFromVisible(editor->GetFirstVisibleLine() +
                                                                         editor->LinesOnScreen()) + 1);
    const int caretLine = editor->GetCurrentLine() + 1;
    const bool showAll = m_dataModule.GenOptions.ShowAllLineNumbers;
    // The control reports margin texts as changes of the document: they are no edit.
    const bool loading = m_loadingText;
    m_loadingText = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_loadingText, loading};
    for (int line = first; line <= last; ++line) {
        const wxString text = GutterLineText(line + 1, caretLine, lineCount, showAll, false);
        if (editor->MarginGetText(line) == text) continue;
        editor->MarginSetText(line, text);
        editor->MarginSetStyle(line, wxSTC_STYLE_LINENUMBER);
    }
}

// --- completion pairs and matched tokens ------------------------------------------------

void TfrmInkoraMain::LoadCompletionList() {
    FTokenMatches.clear();
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    const int index = document == nullptr ? -1 : HighlighterIndex(document->Highlighter);
    if (index < 0) return;
    const std::string fileName = m_dataModule.GetCompletionCodeFile(index);
    if (!kw::fileExists(fileName)) return;
    std::ifstream file(fileName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    FTokenMatches = ReadTokenMatches(kw::IniProfile(text), m_dataModule.KeywordTokenKind(index),
                                     m_dataModule.SymbolTokenKind(index));
}

void TfrmInkoraMain::PaintMatchedTokens() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const int length = editor->GetLength();
    // Only the marked runs are cleared: clearing the whole text would repaint all of the view.
    for (int indicator : {MATCHED_INDICATOR, UNMATCHED_INDICATOR}) {
        editor->SetIndicatorCurrent(indicator);
        for (int position = 0; position < length;) {
            const int end = editor->IndicatorEnd(indicator, position);
            if (end <= position) break;
            if (editor->IndicatorValueAt(indicator, position) != 0) editor->IndicatorClearRange(position, end - position);
            position = end;
        }
    }
    FMatchResult = 0;
    FMatched = TSynTokenMatched();
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    if (!FShowMatchedTokens || FTokenMatches.empty() || highlighter == nullptr || FActiveEditor->Document == nullptr)
        return;
    const int position = editor->GetCurrentPos();
    const int line = editor->LineFromPosition(position);
    const TSynTokenPos caret{editor->CountCharacters(editor->PositionFromLine(line), position) + 1, line + 1};
    TEditorTokenText text(editor, m_styler);
    FMatchResult = FindMatchingTokenNear(highlighter, text, caret, FTokenMatches, FMatched);
    // Painted only while nothing is selected.
    if (FMatchResult == 0 || editor->GetSelectionStart() != editor->GetSelectionEnd()) return;
    editor->SetIndicatorCurrent(FMatchResult == 2 || FMatchResult == -2 ? MATCHED_INDICATOR : UNMATCHED_INDICATOR);
    auto mark = [&](TSynTokenPos pos, const std::string& token) {
        const int start = PositionOf(editor, pos);
        editor->IndicatorFillRange(start, PositionOf(editor, {pos.Char + int(token.size()), pos.Line}) - start);
    };
    if (FMatchResult != -1) mark(FMatched.OpenTokenPos, FMatched.OpenToken);
    if (FMatchResult != 1) mark(FMatched.CloseTokenPos, FMatched.CloseToken);
}

void TfrmInkoraMain::ViewToggleRulerExecute() {
    const bool show = !SynEditRuler1->IsShown();
    for (TSynEditRuler* ruler : {SynEditRuler1, SynEditRuler2}) {
        ruler->Show(show);
        ruler->GetParent()->Layout();
        ruler->EditorStatusChanged();
    }
}

void TfrmInkoraMain::ViewToggleRulerUpdate(TAction& action) { action.Checked = SynEditRuler1->IsShown(); }

void TfrmInkoraMain::ViewShowMatchedTokensExecute() {
    FShowMatchedTokens = !FShowMatchedTokens;
    PaintMatchedTokens();
}

void TfrmInkoraMain::ViewShowMatchedTokensUpdate(TAction& action) { action.Checked = FShowMatchedTokens; }

// --- case commands ---------------------------------------------------------------------

void TfrmInkoraMain::EditCommand(TEditCommand command) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    switch (command) {
        case ecUndo: editor->Undo(); break;
        case ecRedo: editor->Redo(); break;
        case ecCut: editor->Cut(); break;
        case ecCopy: editor->Copy(); break;
        case ecPaste: editor->Paste(); break;
        case ecSelectAll: editor->SelectAll(); break;
    }
}

void TfrmInkoraMain::EditCommandState(TEditCommand command, TAction& action) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const bool open = FActiveEditor->Document != nullptr;
    const bool selection = editor->GetSelectionStart() != editor->GetSelectionEnd();
    switch (command) {
        case ecUndo: action.Enabled = open && editor->CanUndo(); break;
        case ecRedo: action.Enabled = open && editor->CanRedo(); break;
        case ecCut: action.Enabled = open && !editor->GetReadOnly() && selection; break;
        case ecCopy: action.Enabled = open && selection; break;
        // Also with an empty clipboard: the control finds out.
        case ecPaste: action.Enabled = open && !editor->GetReadOnly(); break;
        case ecSelectAll: action.Enabled = open; break;
    }
}

void TfrmInkoraMain::FormatCaseUpdate(TAction& action) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    action.Enabled = FActiveEditor->Document != nullptr && !editor->GetReadOnly() &&
                     editor->GetSelectionStart() != editor->GetSelectionEnd();
}

void TfrmInkoraMain::ConvertSelectionCase(TCaseCommand command) {
    ConvertSelectionText([command](const std::string& bytes) { return ConvertCase(command, bytes); });
}

void TfrmInkoraMain::ConvertSelectionText(const std::function<std::string(const std::string&)>& convert) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (editor->GetReadOnly() || editor->GetSelectionEmpty()) return;
    editor->BeginUndoAction();
    // Every selected range (a rectangular selection has one per line) in one undo step.
    for (int i = 0; i < editor->GetSelections(); ++i) {
        const int start = editor->GetSelectionNStart(i);
        const int end = editor->GetSelectionNEnd(i);
        if (start == end) continue;
        wxCharBuffer utf8 = editor->GetTextRangeRaw(start, end);
        const std::string bytes = kw::utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
        const std::string converted = kw::cp1252ToUtf8(convert(bytes));
        if (converted == std::string_view(utf8.data(), utf8.length())) continue;
        editor->SetTargetRange(start, end);
        editor->ReplaceTargetRaw(converted.data(), int(converted.size()));
    }
    editor->EndUndoAction();
}

// --- bookmarks -------------------------------------------------------------------------

bool TfrmInkoraMain::BookmarkLine(int number, int& line) const {
    if (FActiveEditor == nullptr || FActiveEditor->Document == nullptr || number < 0 || number > 9) return false;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TBookmarkCache& cache = m_bookmarkCache;
    if (!cache.Valid || cache.Document != editor->GetDocPointer()) {
        cache.Lines.fill(-1);
        for (int at = editor->MarkerNext(0, BOOKMARK_MASK); at >= 0; at = editor->MarkerNext(at + 1, BOOKMARK_MASK)) {
            const int marks = editor->MarkerGet(at);
            for (int n = 0; n < 10; ++n)
                if ((marks & (1 << n)) && cache.Lines[size_t(n)] < 0) cache.Lines[size_t(n)] = at;
        }
        cache.Document = editor->GetDocPointer();
        cache.Valid = true;
    }
    line = cache.Lines[size_t(number)];
    return line >= 0;
}

void TfrmInkoraMain::ToggleBookmark(int number) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (FActiveEditor->Document == nullptr || number < 0 || number > 9) return;
    const int caretLine = editor->GetCurrentLine();
    int line = -1;
    const bool onCaretLine = BookmarkLine(number, line) && line == caretLine;
    // A bookmark number stands on one line at a time.
    editor->MarkerDeleteAll(number);
    if (!onCaretLine) editor->MarkerAdd(caretLine, number);
    // The global bookmarks window follows.
    if (frmGlobalBookmarks != nullptr) {
        const std::string& fileName = FActiveEditor->Document->FileName;
        if (onCaretLine) {
            frmGlobalBookmarks->RemoveBookmark(fileName, number);
        } else {
            wxString text = editor->GetLine(caretLine);
            text.Trim();
            frmGlobalBookmarks->AddBookmark(fileName, number, text.utf8_string());
        }
    }
}

void TfrmInkoraMain::GotoBookmark(int number) {
    int line = 0;
    if (number < 0 || number > 9 || !BookmarkLine(number, line)) return;
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const TPoint saved = document->GetBookmark(number);
    // The column the bookmark was set at, when it is still on that line.
    const int column = saved.X >= 1 && saved.Y == line + 1 ? saved.X - 1 : 0;
    editor->GotoPos(PositionOfColumn(editor, line, column));
}

void TfrmInkoraMain::EditClearBookmarksExecute() {
    for (int n = 0; n < 10; ++n) {
        FActiveEditor->Editor->MarkerDeleteAll(n);
        if (frmGlobalBookmarks != nullptr && FActiveEditor->Document != nullptr)
            frmGlobalBookmarks->RemoveBookmark(FActiveEditor->Document->FileName, n);
    }
}

void TfrmInkoraMain::StoreBookmarks(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document != FActiveEditor->Document) return;
    for (int n = 0; n < 10; ++n) {
        int line = 0;
        const TPoint old = document->GetBookmark(n);
        if (!BookmarkLine(n, line)) {
            document->SetBookmark(n, TPoint{-1, 0});
        } else {
            document->SetBookmark(n, TPoint{old.Y == line + 1 && old.X >= 1 ? old.X : 1, line + 1});
        }
    }
}

void TfrmInkoraMain::RestoreBookmarks(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document != FActiveEditor->Document) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    for (int n = 0; n < 10; ++n) {
        editor->MarkerDeleteAll(n);
        const TPoint point = document->GetBookmark(n);
        // A bookmark on a line the text no longer has is dropped.
        if (point.X != -1 && point.Y >= 1 && point.Y <= editor->GetLineCount()) editor->MarkerAdd(point.Y - 1, n);
    }
}

void TfrmInkoraMain::OnMarginClick(wxStyledTextEvent& event) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (FActiveEditor->Document == nullptr) return;
    const int line = editor->LineFromPosition(event.GetPosition());
    if (event.GetMargin() == DEBUG_MARGIN) {
        if (ToggleBreakpointAt) ToggleBreakpointAt(line);
        return;
    }
    if (event.GetMargin() != BOOKMARK_MARGIN) return;
    std::vector<int> lineBookmarks;
    const int marks = editor->MarkerGet(line);
    for (int n = 0; n < 10; ++n)
        if (marks & (1 << n)) lineBookmarks.push_back(n);
    // The margin is the gutter's bookmark half: x = 0 of a gutter as wide again.
    const TGutterClick click = DecideGutterClick(0, 2, std::nullopt, lineBookmarks, [this](int n) {
        int at = 0;
        return BookmarkLine(n, at);
    });
    switch (click.Action) {
        case TGutterAction::ClearBookmark:
            editor->MarkerDelete(line, click.Bookmark);
            break;
        case TGutterAction::SetBookmark:
            editor->MarkerAdd(line, click.Bookmark);
            FActiveEditor->Document->SetBookmark(click.Bookmark, TPoint{1, line + 1});
            break;
        case TGutterAction::Beep:
            wxBell();
            break;
        default:
            break;
    }
}

// --- change marks ------------------------------------------------------------------------

void TfrmInkoraMain::OnEditorModified(wxStyledTextEvent& event) {
    event.Skip();
    if (event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT | wxSTC_MOD_CHANGEMARKER))
        m_bookmarkCache.Valid = false;
    if (!(event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    // A document's own text put into the control: nothing of it is a change.
    if (m_loadingText) {
        editor->MarkerDeleteAll(UNSAVED_CHANGE_MARKER);
        editor->MarkerDeleteAll(SAVED_CHANGE_MARKER);
        return;
    }
    const int first = editor->LineFromPosition(event.GetPosition());
    const int last = first + std::max(0, event.GetLinesAdded());
    for (int line = first; line <= last && line < editor->GetLineCount(); ++line) {
        // Only the line where a deletion joined lines changed; an insertion changes all it spans.
        if (line > first && (event.GetModificationType() & wxSTC_MOD_DELETETEXT)) break;
        const int marks = editor->MarkerGet(line);
        if (marks & (1 << SAVED_CHANGE_MARKER)) editor->MarkerDelete(line, SAVED_CHANGE_MARKER);
        if (!(marks & (1 << UNSAVED_CHANGE_MARKER))) editor->MarkerAdd(line, UNSAVED_CHANGE_MARKER);
    }
}

std::vector<TLineChange> TfrmInkoraMain::LineChanges() const {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    std::vector<TLineChange> lines(size_t(editor->GetLineCount()), TLineChange::None);
    for (int line = editor->MarkerNext(0, CHANGE_MASK); line >= 0; line = editor->MarkerNext(line + 1, CHANGE_MASK))
        lines[size_t(line)] = (editor->MarkerGet(line) & (1 << UNSAVED_CHANGE_MARKER)) ? TLineChange::Modified
                                                                                      : TLineChange::Saved;
    return lines;
}

namespace {

// The control reports marker changes as changes of the document: while the
// marks are redrawn they are no edit.
class TQuietScope {
public:
    explicit TQuietScope(bool& flag) : m_flag(flag), m_value(flag) { flag = true; }
    ~TQuietScope() { m_flag = m_value; }
    TQuietScope(const TQuietScope&) = delete;
    TQuietScope& operator=(const TQuietScope&) = delete;

private:
    bool& m_flag;
    bool m_value;
};

}  // namespace

void TfrmInkoraMain::MarkLinesSaved() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TQuietScope quiet(m_loadingText);
    const int mask = 1 << UNSAVED_CHANGE_MARKER;
    for (int line = editor->MarkerNext(0, mask); line >= 0; line = editor->MarkerNext(line + 1, mask)) {
        editor->MarkerDelete(line, UNSAVED_CHANGE_MARKER);
        editor->MarkerAdd(line, SAVED_CHANGE_MARKER);
    }
}

void TfrmInkoraMain::StoreLineStates(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document != FActiveEditor->Document) return;
    const std::string stream = EncodeLineStates(LineChanges());
    document->LineStates.Clear();
    document->LineStates.Write(stream.data(), stream.size());
}

void TfrmInkoraMain::RestoreLineStates(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document != FActiveEditor->Document || document->LineStates.Data().empty()) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const std::vector<TLineChange> lines = DecodeLineStates(document->LineStates.Data(), editor->GetLineCount());
    TQuietScope quiet(m_loadingText);
    editor->MarkerDeleteAll(UNSAVED_CHANGE_MARKER);
    editor->MarkerDeleteAll(SAVED_CHANGE_MARKER);
    for (size_t line = 0; line < lines.size(); ++line) {
        if (lines[line] == TLineChange::Modified) editor->MarkerAdd(int(line), UNSAVED_CHANGE_MARKER);
        if (lines[line] == TLineChange::Saved) editor->MarkerAdd(int(line), SAVED_CHANGE_MARKER);
    }
}

void TfrmInkoraMain::ShowDebuggerMarks(int executionLine, const std::vector<int>& breakpointLines) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    editor->MarkerDeleteAll(BREAKPOINT_MARKER);
    editor->MarkerDeleteAll(EXECUTION_MARKER);
    for (int line : breakpointLines) editor->MarkerAdd(line, BREAKPOINT_MARKER);
    if (executionLine >= 0) editor->MarkerAdd(executionLine, EXECUTION_MARKER);
}

// --- font --------------------------------------------------------------------------------

namespace {

void SetEditorFontSize(wxStyledTextCtrl* editor, int size) {
    // Every style takes the default's size; the styler's attributes keep their colours.
    for (int style = 0; style <= wxSTC_STYLE_LASTPREDEFINED; ++style) editor->StyleSetSize(style, size);
    for (int style = wxSTC_STYLE_LASTPREDEFINED + 1; style < 256; ++style) editor->StyleSetSize(style, size);
}

}  // namespace

void TfrmInkoraMain::ViewEnlargeFontExecute() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    SetEditorFontSize(editor, EnlargedFontSize(editor->StyleGetSize(wxSTC_STYLE_DEFAULT)));
}

void TfrmInkoraMain::ViewReduceFontExecute() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    SetEditorFontSize(editor, ReducedFontSize(editor->StyleGetSize(wxSTC_STYLE_DEFAULT)));
}

void TfrmInkoraMain::OnEditorMouseWheel(wxMouseEvent& event) {
    if (!event.AltDown()) {
        event.Skip();
        return;
    }
    // Alt with the wheel zooms: up one point larger, down one smaller unless below 2 points.
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const int size = editor->StyleGetSize(wxSTC_STYLE_DEFAULT);
    if (event.GetWheelRotation() > 0) {
        SetEditorFontSize(editor, EnlargedFontSize(size));
    } else if (size >= 2) {
        SetEditorFontSize(editor, ReducedFontSize(size));
    }
}

// --- options and colours ---------------------------------------------------------------------

std::vector<TEditorObject*> TfrmInkoraMain::Panes() const { return {FPrimaryEditor.get(), FSecondaryEditor.get()}; }

// --- the split view ----------------------------------------------------------------------------

bool TfrmInkoraMain::IsSplitViewVisible() const { return pnlEditorsArea->IsSplit(); }

void TfrmInkoraMain::SetActiveEditor(TEditorObject& pane) {
    if (pane.Kind != 0) throw EInkoraUnknownException("Unknown ActiveEditor Type");
    StoreEditorState();
    FActiveEditor = &pane;
    m_styler = pane.IsPrimary ? m_primaryStyler.get() : m_secondaryStyler.get();
    if (pane.Document != nullptr) FDocuments->CurrentDocument = pane.Document;
    FMouseCharPos = {-1, -1};
    PaintMatchedTokens();
    UpdateStatusBar();
}

void TfrmInkoraMain::ActivateEditor(TEditorObject& pane) {
    if (FActiveEditor != &pane) SetActiveEditor(pane);
}

void TfrmInkoraMain::SplitView(bool horizontal) {
    FSplitPercent = 50;
    wxWindow* primary = FPrimaryEditor->Editor->GetParent();
    wxWindow* secondary = FSecondaryEditor->Editor->GetParent();
    if (pnlEditorsArea->IsSplit()) pnlEditorsArea->Unsplit(secondary);
    ActivateEditor(*FPrimaryEditor);
    FSecondaryEditor->Document = nullptr;
    FSecondaryEditor->FileTabs->SetSelected(-1);
    secondary->Show();
    const wxSize area = pnlEditorsArea->GetClientSize();
    const int whole = horizontal ? area.GetHeight() : area.GetWidth();
    const int sash = whole - whole * FSplitPercent / 100;
    if (horizontal)
        pnlEditorsArea->SplitHorizontally(primary, secondary, sash);
    else
        pnlEditorsArea->SplitVertically(primary, secondary, sash);
    pnlEditorsArea->SetSashGravity(1.0 - FSplitPercent / 100.0);
    SynEditRuler2->Show(SynEditRuler1->IsShown());
    // The secondary pane shows the primary pane's document.
    TInkoraEditorCollectionItem* document = FPrimaryEditor->Document;
    SetActiveEditor(*FSecondaryEditor);
    RebuildFileTabs();
    if (document != nullptr) ShowDocument(false, IndexOfDocument(document), true);
}

void TfrmInkoraMain::CloseSplitView() {
    if (!IsSplitViewVisible()) return;
    ActivateEditor(*FPrimaryEditor);
    pnlEditorsArea->Unsplit(FSecondaryEditor->Editor->GetParent());
    FSecondaryEditor->Document = nullptr;
    FSecondaryEditor->Editor->SetDocPointer(nullptr);
    FPrimaryEditor->Editor->SetFocus();
    UpdateStatusBar();
}

void TfrmInkoraMain::ViewToggleSplitViewsExecute() {
    TEditorObject& other = GetOtherEditor();
    ActivateEditor(other);
    other.Editor->SetFocus();
}

void TfrmInkoraMain::ViewSplitViewUpdate(TAction& action) { action.Enabled = FPrimaryEditor->Document != nullptr; }

void TfrmInkoraMain::ViewSplitViewShownUpdate(TAction& action) { action.Enabled = IsSplitViewVisible(); }

void TfrmInkoraMain::ApplyOptions() {
    const TGenOptions& options = m_dataModule.GenOptions;
    const TAppliedOptions applied = AppliedOptions(options);
    // The completion timers read their delays and keyboard-only switches from
    // the options at every keystroke (InkoraCompletion_wx.cpp).
    if (FFirstIdle) {
        // These are view switches afterwards, with their own commands.
        FShowMatchedTokens = options.MatchTokens;
        for (TSynEditRuler* ruler : {SynEditRuler1, SynEditRuler2}) {
            ruler->Show(options.ShowRuler);
            ruler->GetParent()->Layout();
        }
        for (TEditorObject* pane : Panes()) pane->Editor->SetWrapMode(options.WordWrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
    }
    for (TEditorObject* pane : Panes()) {
        wxStyledTextCtrl* editor = pane->Editor;
        editor->SetEdgeMode(applied.RightEdge > 0 ? wxSTC_EDGE_LINE : wxSTC_EDGE_NONE);
        editor->SetEdgeColumn(applied.RightEdge);
        // Wrapping at the edge: the lines wrap at the window, the edge line shows where.
        // Without the marks the lines keep their change states, drawn nowhere:
        // a marker outside every shown margin would colour its whole line.
        editor->SetMarginWidth(CHANGE_MARGIN, applied.ChangeMarks ? 4 : 0);
        for (int marker : {UNSAVED_CHANGE_MARKER, SAVED_CHANGE_MARKER})
            editor->MarkerDefine(marker, applied.ChangeMarks ? wxSTC_MARK_FULLRECT : wxSTC_MARK_EMPTY);
        editor->MarkerSetBackground(UNSAVED_CHANGE_MARKER, kw::ToWxColour(applied.UnsavedChangesColor));
        editor->MarkerSetBackground(SAVED_CHANGE_MARKER, kw::ToWxColour(applied.SavedChangesColor));
    }
    ApplySpellCheckOptions();
    ApplyAutoSaveTimer();
    // The selection-length pane shows only while the length is not a hint at the mouse.
    ShowSelectionLengthPane(applied.SelectionLengthPane);
    ApplyToolbarSettings();
    ApplyEditorColors();
}

void TfrmInkoraMain::ApplyEditorColors() {
    const TAppliedOptions applied = AppliedOptions(m_dataModule.GenOptions);
    const wxColour editor = kw::ToWxColour(applied.EditorColor);
    const wxColour dark = kw::ToWxColour(applied.DarkTabColor);
    const wxColour light = kw::ToWxColour(applied.LightTabColor);
    SetBackgroundColour(editor);
    // Every tool window, shown or not.
    if (m_dockHandler)
        for (const std::string& name : m_dockHandler->ToolWindowNames())
            if (TfrmBaseDoc* window = m_dockHandler->FindToolWindow(name)) window->SetEditorColors(editor, dark, light);
    // The gutters: the line numbers on the light colour, the symbol margins on the editor colour.
    for (TEditorObject* pane : Panes()) {
        wxStyledTextCtrl* control = pane->Editor;
        control->StyleSetBackground(wxSTC_STYLE_LINENUMBER, light);
        for (int margin : {BOOKMARK_MARGIN, DEBUG_MARGIN, CHANGE_MARGIN}) control->SetMarginBackground(margin, editor);
        if (pane->FileTabs) pane->FileTabs->SetBackgroundColour(editor);
    }
    if (wxStatusBar* bar = GetStatusBar()) bar->SetBackgroundColour(editor);
    for (TSynEditRuler* ruler : {SynEditRuler1, SynEditRuler2}) {
        ruler->SetColor(editor);
        ruler->SetSelectColor(dark);
    }
    // Dock captions: the focused one from the editor colour darkened to lightened
    // by 15, the others in the editor colour; the text in the button-text colour.
    const wxColour text = kw::ToWxColour(kw::clBtnText);
    TDockHandler::SetDockCaptionColors(kw::ToWxColour(kw::DarkenColor(applied.EditorColor, 15)),
                                       kw::ToWxColour(kw::LightenColor(applied.EditorColor, 15)), text, editor, editor,
                                       text);
    Refresh();
}

// --- automation ----------------------------------------------------------------------------

#ifdef LM_TEST_HOOKS
namespace {

std::string posJson(TSynTokenPos pos) {
    return "[" + std::to_string(pos.Char) + "," + std::to_string(pos.Line) + "]";
}

}  // namespace

// caret <line> <column>            moves the caret (1-based)
// select <line> <col> <line> <col> selects from the first to the second place
// key <hex bytes>                  types the text at the caret as keystrokes do
// info                             the pane: matched tokens, bookmarks, undo, font, selection
// Each answer carries elapsedNs: the request's work through the repaint of the pane.
std::string TfrmInkoraMain::PaneAutomation(const std::string& request) {
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const auto started = std::chrono::steady_clock::now();
    auto place = [&](int line, int column) {
        return PositionOfColumn(editor, std::clamp(line, 1, editor->GetLineCount()) - 1, std::max(0, column - 1));
    };
    if (verb == "caret") {
        int line = 1, column = 1;
        words >> line >> column;
        editor->GotoPos(place(line, column));
    } else if (verb == "select") {
        int l1 = 1, c1 = 1, l2 = 1, c2 = 1;
        words >> l1 >> c1 >> l2 >> c2;
        editor->SetSelection(place(l1, c1), place(l2, c2));
    } else if (verb == "key") {
        std::string hex, bytes;
        words >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        for (char c : bytes) {
            const std::string typed = kw::cp1252ToUtf8(std::string_view(&c, 1));
            editor->AddTextRaw(typed.data(), int(typed.size()));
        }
    } else if (verb != "info") {
        return "{\"error\":\"unknown pane request\"}";
    }
    PaintMatchedTokens();
    UpdateGutterTexts();
    UpdateStatusBarLater();
    editor->Update();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    std::ostringstream out;
    out << "{\"elapsedNs\":" << std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() << ",";
    out << "\"match\":{\"result\":" << FMatchResult << ",\"open\":" << posJson(FMatched.OpenTokenPos)
        << ",\"close\":" << posJson(FMatched.CloseTokenPos) << "},\"pairs\":" << FTokenMatches.size();
    // Which indicator covers the two tokens (0 none, 9 matched, 10 unmatched).
    auto indicatorAt = [&](TSynTokenPos pos) {
        if (pos.Line == 0) return 0;
        const int at = PositionOf(editor, pos);
        for (int indicator : {MATCHED_INDICATOR, UNMATCHED_INDICATOR})
            if (editor->IndicatorValueAt(indicator, at) != 0) return indicator;
        return 0;
    };
    out << ",\"indicators\":[" << indicatorAt(FMatched.OpenTokenPos) << "," << indicatorAt(FMatched.CloseTokenPos)
        << "]";
    out << ",\"bookmarks\":[";
    for (int n = 0; n < 10; ++n) {
        int line = -1;
        if (!BookmarkLine(n, line)) line = -1;
        out << (n ? "," : "") << (line < 0 ? 0 : line + 1);
    }
    out << "],\"gutter\":[";
    for (int line = 0; line < std::min(editor->GetLineCount(), 30); ++line)
        out << (line ? "," : "") << "\"" << FromWx(editor->MarginGetText(line)) << "\"";
    out << "],\"canUndo\":" << (editor->CanUndo() ? "true" : "false");
    out << ",\"fontSize\":" << editor->StyleGetSize(wxSTC_STYLE_DEFAULT);
    // The hover hint as shown now (empty when hidden).
    out << ",\"hint\":" << jsonString(FHintWindow && FHintWindow->IsShown() ? FHintWindow->Caption() : std::string());
    wxCharBuffer selected = editor->GetSelectedTextRaw();
    out << ",\"selectionHex\":\"";
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < selected.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(selected.data()[i]);
        out << hex[c >> 4] << hex[c & 15];
    }
    // Where the control's text area is on the screen.
    const wxRect screen = editor->GetScreenRect();
    out << "\",\"screen\":[" << screen.x << "," << screen.y << "," << screen.width << "," << screen.height << "]}";
    return out.str();
}
#endif

}  // namespace inkora
