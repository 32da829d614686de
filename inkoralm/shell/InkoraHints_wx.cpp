// Hover hints of the editing pane: with the mouse over the selection the
// hint tells its length; while the debugger stands in the shown source, the
// mouse resting on an expression for a moment asks the debugger for its value
// and the answer shows in the same hint window, 20 pixels below the mouse.
//
// The expression of one pending evaluation is kept: hovering over it again
// sends nothing until its answer was shown.
#include "shell/InkoraMain_wx.h"

#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwhint2_wx.h"

#include <wx/stc/stc.h>

namespace inkora {

namespace {

constexpr int TOOL_TIP_DELAY = 750;  // milliseconds the mouse rests before a hover evaluates
constexpr int HINT_MAX_WIDTH = 200;

}  // namespace

void TfrmInkoraMain::SetupHoverHints(wxStyledTextCtrl* editor) {
    if (FHintWindow == nullptr) {
        FHintWindow = new kw::TkwHintWindow2(this);
        tmrToolTip.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ToolTipTimerFired(); }, tmrToolTip.GetId());
    }
    editor->Bind(wxEVT_MOTION, &TfrmInkoraMain::OnEditorMouseMove, this);
}

void TfrmInkoraMain::OnEditorMouseMove(wxMouseEvent& event) {
    event.Skip();
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const int position = editor->CharPositionFromPointClose(event.GetX(), event.GetY());
    TSynTokenPos at{-1, -1};
    if (position >= 0) {
        at.Line = editor->LineFromPosition(position);
        at.Char = editor->CountCharacters(editor->PositionFromLine(at.Line), position);
    }
    if (at == FMouseCharPos) return;
    FMouseCharPos = at;
    tmrToolTip.Stop();
    const int selectionStart = editor->GetSelectionStart();
    const int selectionEnd = editor->GetSelectionEnd();
    if (m_dataModule.GenOptions.SelLengthTooltip && selectionStart != selectionEnd && position >= selectionStart &&
        position < selectionEnd) {
        ShowHintAtCursor(SelectionLengthHint(editor->CountCharacters(selectionStart, selectionEnd)));
        return;
    }
    FHintWindow->CancelHint();
    if (HoverEvaluationReady && HoverEvaluationReady()) tmrToolTip.StartOnce(TOOL_TIP_DELAY);
}

void TfrmInkoraMain::ToolTipTimerFired() {
    tmrToolTip.Stop();
    if (!m_dataModule.LMOptions.LMToolTipEval || !HoverEvaluationReady || !HoverEvaluationReady() ||
        !EvaluateHoverExpression) {
        FHintWindow->CancelHint();
        return;
    }
    const std::string expression = GetWordAtCaret(true, true, true);
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    auto isKeyword = [&](std::string_view word) { return highlighter != nullptr && highlighter->IsKeyword(word); };
    if (!HoverEvaluates(expression, FLastToolTipText, isKeyword)) {
        FHintWindow->CancelHint();
        return;
    }
    FLastToolTipText = expression;
    EvaluateHoverExpression(expression);
}

void TfrmInkoraMain::HoverEvaluationAnswered(const std::string& text) {
    FLastToolTipText.clear();
    ShowHintAtCursor(text);
}

std::string TfrmInkoraMain::GetWordAtCaret(bool forceToken, bool hideFunctionNames, bool useMouse) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    if (!forceToken && !editor->GetSelectionEmpty()) {
        wxCharBuffer selected = editor->GetSelectedTextRaw();
        std::string text = kw::utf8ToCp1252(std::string_view(selected.data(), selected.length()));
        const size_t first = text.find_first_not_of(" \t\r\n");
        const size_t last = text.find_last_not_of(" \t\r\n");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    TSynTokenPos at = FMouseCharPos;
    if (!useMouse) {
        const int caret = editor->GetCurrentPos();
        at.Line = editor->LineFromPosition(caret);
        at.Char = editor->CountCharacters(editor->PositionFromLine(at.Line), caret) - 1;
    }
    if (highlighter == nullptr || at.Line < 0 || at.Char < 0 || at.Line >= editor->GetLineCount())
        return std::string(HIDE_HINT_MARKER);
    const int start = editor->PositionFromLine(at.Line);
    const wxCharBuffer utf8 = editor->GetTextRangeRaw(start, editor->GetLineEndPosition(at.Line));
    const std::string line = kw::utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
    return HoverExpression(*highlighter, line, m_styler->GetLineRange(at.Line), at.Char, hideFunctionNames);
}

void TfrmInkoraMain::ShowHintAtCursor(const std::string& text) {
    if (FHintWindow->IsShown() && FHintWindow->Caption() == text) return;
    FHintWindow->CancelHint();
    kw::TRect rect = FHintWindow->CalcHintRect(HINT_MAX_WIDTH, text);
    const wxPoint mouse = wxGetMousePosition();
    rect = kw::TRect{mouse.x + rect.Left - 3, mouse.y + 20 + rect.Top - 1, mouse.x + rect.Right + 3,
                     mouse.y + 20 + rect.Bottom + 1};
    FHintWindow->ActivateHint(rect, text);
}

}  // namespace inkora
