// Code completion and the parameter hint of the editing pane, over the
// editing control's own list and call tip.
//
// The entries and the function table are the last lint pass's (a Lumora
// document's declared names, labels and functions). The list keeps a copy of
// the entries it opened with, so a lint pass finishing meanwhile does not
// change it. The control shows the plain display texts; which of them match
// the typed word is ours (the control would match the display text, not the
// inserted name), so the list is filled again as the word grows or shrinks,
// and a picked entry inserts its name in place of the word.
#include "shell/InkoraMain_wx.h"

#include "dialogs/SynEditHighlighter.h"
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwhint2_wx.h"
#include "lumora/LMCrossReference.h"
#include "shell/InkoraText_wx.h"

#include <wx/stc/stc.h>

namespace inkora {

namespace {

constexpr char LIST_SEPARATOR = '\n';

wxString FromSingleByte(std::string_view text) { return ToWx(kw::cp1252ToUtf8(text)); }

// The caret line as single-byte text, with the caret's column (1-based) and
// the control position of each of the line's characters.
struct TCaretLine {
    std::string Text;
    int Column = 1;
    std::vector<int> Positions;  // per character, and one past the end
};

TCaretLine CaretLine(wxStyledTextCtrl* editor) {
    TCaretLine line;
    const int caret = editor->GetCurrentPos();
    const int start = editor->PositionFromLine(editor->LineFromPosition(caret));
    const int end = editor->GetLineEndPosition(editor->LineFromPosition(caret));
    const wxCharBuffer utf8 = editor->GetTextRangeRaw(start, end);
    line.Text = kw::utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
    for (size_t offset = 0; offset < utf8.length();) {
        line.Positions.push_back(start + int(offset));
        if (start + int(offset) < caret) line.Column = int(line.Positions.size()) + 1;
        do ++offset;
        while (offset < utf8.length() && (static_cast<unsigned char>(utf8.data()[offset]) & 0xC0) == 0x80);
    }
    line.Positions.push_back(end);
    return line;
}

}  // namespace

void TfrmInkoraMain::SetupCodeProposal(wxStyledTextCtrl* editor) {
    editor->AutoCompSetSeparator(LIST_SEPARATOR);
    editor->AutoCompSetIgnoreCase(true);
    // The list follows the typed word through our filter, not the control's.
    editor->AutoCompSetAutoHide(false);
    editor->AutoCompSetCancelAtStart(true);
    editor->AutoCompSetDropRestOfWord(false);
    editor->AutoCompSetMaxHeight(12);
    // The end-of-token characters close the list without inserting.
    editor->AutoCompStops("()[]. ,&=<>");
    editor->Bind(wxEVT_STC_CHARADDED, &TfrmInkoraMain::OnEditorCharAdded, this);
    editor->Bind(wxEVT_STC_AUTOCOMP_SELECTION, &TfrmInkoraMain::OnProposalSelected, this);
    editor->Bind(wxEVT_STC_AUTOCOMP_CANCELLED, [this](wxStyledTextEvent& event) {
        FCodeProposalShowing = false;
        event.Skip();
    });
    editor->Bind(wxEVT_KEY_DOWN, &TfrmInkoraMain::OnEditorKeyDown, this);
    editor->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
        event.Skip();
        wxStyledTextCtrl* control = FActiveEditor->Editor;
        if (!(event.GetUpdated() & (wxSTC_UPDATE_CONTENT | wxSTC_UPDATE_SELECTION))) return;
        // The hint follows the caret: another parameter, or gone outside the call.
        if (control->CallTipActive()) SynParamLookupExecute();
        // A deleted character shortens the word: the list shows more again.
        if (control->AutoCompActive() && (event.GetUpdated() & wxSTC_UPDATE_CONTENT)) {
            const TCaretLine line = CaretLine(control);
            ShowProposalList(CompletionInput(line.Text, line.Column, IsLumoraDocument(FActiveEditor->Document)));
        }
    });
    tmrCodeProposal.SetOwner(this);
    tmrParamLookup.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SynCodeProposalExecute(); }, tmrCodeProposal.GetId());
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SynParamLookupExecute(); }, tmrParamLookup.GetId());
    // Leaving the program closes the lists.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (!event.GetActive()) CancelPopups();
        event.Skip();
    });
}

void TfrmInkoraMain::OnEditorKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_CONTROL) {
        SynCodeProposalExecute();
        return;
    }
    if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == (wxMOD_CONTROL | wxMOD_SHIFT)) {
        SynParamLookupExecute();
        return;
    }
    // Ctrl+Enter on a program's name in a debugger source lists that program.
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
        event.GetModifiers() == wxMOD_CONTROL && ListProgramNamedAt(FActiveEditor->Editor->GetCurrentPos()))
        return;
    event.Skip();
}

void TfrmInkoraMain::OnEditorCharAdded(wxStyledTextEvent& event) {
    event.Skip();
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    const int key = event.GetKey();
    const TGenOptions& options = m_dataModule.GenOptions;
    const bool trigger = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ||
                         key == '_';
    if (editor->AutoCompActive()) {
        const TCaretLine line = CaretLine(editor);
        ShowProposalList(CompletionInput(line.Text, line.Column, IsLumoraDocument(FActiveEditor->Document)));
    } else if (trigger && !options.CodeCompleteKeyboardOnly) {
        tmrCodeProposal.StartOnce(std::max(1, int(options.CodeCompleteDelay)));
    } else if (!trigger) {
        // The word ended before the delay did: no list for it.
        tmrCodeProposal.Stop();
    }
    if ((key == '(' || key == ',' || key == ';') && !options.ParamToolTipKeyboardOnly)
        tmrParamLookup.StartOnce(std::max(1, int(options.ParamToolTipDelay)));
}

bool TfrmInkoraMain::SynCodeProposalExecute() {
    tmrCodeProposal.Stop();
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    const TLMLintReport* report = LintReport();
    if (document == nullptr || editor->GetReadOnly() || report == nullptr || !IsLumoraDocument(document)) return false;
    FProposalItems = report->Completion;
    const TCaretLine line = CaretLine(editor);
    const std::string input = CompletionInput(line.Text, line.Column, true);
    const std::vector<int> shown = FilterProposal(FProposalItems, input);
    if (!ProposalShows(FProposalItems, shown, input, true)) {
        if (editor->AutoCompActive()) editor->AutoCompCancel();
        FCodeProposalShowing = false;
        return false;
    }
    ShowProposalList(input);
    return FCodeProposalShowing;
}

void TfrmInkoraMain::ShowProposalList(const std::string& input) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    FProposalShown = FilterProposal(FProposalItems, input);
    if (FProposalShown.empty()) {
        editor->AutoCompCancel();
        FCodeProposalShowing = false;
        return;
    }
    wxString list;
    for (int index : FProposalShown) {
        if (!list.empty()) list += LIST_SEPARATOR;
        wxString text = FromSingleByte(ProposalPlainText(FProposalItems[size_t(index)].Display));
        text.Replace(wxString(LIST_SEPARATOR), " ");
        list += text;
    }
    // The control picks the entry that starts with what it takes as typed:
    // nothing, so the first of ours is selected.
    editor->AutoCompShow(0, list);
    FCodeProposalShowing = editor->AutoCompActive();
}

std::vector<std::string> TfrmInkoraMain::ProposalShownTexts() const {
    std::vector<std::string> texts;
    if (!FCodeProposalShowing) return texts;
    for (int index : FProposalShown) texts.push_back(ProposalPlainText(FProposalItems[size_t(index)].Display));
    return texts;
}

void TfrmInkoraMain::OnProposalSelected(wxStyledTextEvent& event) {
    ProposalPick(FActiveEditor->Editor->AutoCompGetCurrent());
    (void)event;
}

void TfrmInkoraMain::ProposalPick(int shownIndex) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    // The control inserts nothing of its own: the display text is not the name.
    editor->AutoCompCancel();
    FCodeProposalShowing = false;
    if (shownIndex < 0 || size_t(shownIndex) >= FProposalShown.size()) return;
    const TCaretLine line = CaretLine(editor);
    const std::string input = CompletionInput(line.Text, line.Column, true);
    const int caret = line.Positions[size_t(line.Column - 1)];
    const int start = line.Positions[size_t(line.Column - 1 - int(input.size()))];
    const std::string name = kw::cp1252ToUtf8(FProposalItems[size_t(FProposalShown[size_t(shownIndex)])].Insert);
    editor->BeginUndoAction();
    editor->SetTargetRange(start, caret);
    editor->ReplaceTargetRaw(name.data(), int(name.size()));
    editor->GotoPos(start + int(name.size()));
    editor->EndUndoAction();
}

bool TfrmInkoraMain::SynParamLookupExecute() {
    tmrParamLookup.Stop();
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    const TLMLintReport* report = LintReport();
    auto hide = [&] {
        if (editor->CallTipActive()) editor->CallTipCancel();
        FParamHintShown = TParamHintTip();
        return false;
    };
    if (document == nullptr || report == nullptr || report->ParamHints.Count() == 0) return hide();
    const TCaretLine line = CaretLine(editor);
    // Commas inside a string token do not separate parameters.
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    const TSynHighlighterAttributes* stringAttribute = highlighter ? highlighter->GetDefaultAttribute(3) : nullptr;
    const int stringStyle = stringAttribute ? m_styler->StyleOf(stringAttribute) : -1;
    if (stringStyle >= 0) m_styler->StyleTo(line.Positions.back());
    auto isStringAt = [&](int i) {
        return stringStyle >= 0 && editor->GetStyleAt(line.Positions[size_t(i)]) == stringStyle;
    };
    auto known = [&](const std::string& name) { return report->ParamHints.IndexOfName(name) >= 0; };
    const std::optional<TParamHintAt> at =
        FindParamHint(line.Text, line.Column, IsLumoraDocument(document), isStringAt, known);
    if (!at) return hide();
    const TParamHintTip tip = ParamHintTip(report->ParamHints.Values(at->Function), at->CommaCount);
    // The same call: the tip stays where it is, another parameter lights up.
    const bool sameCall = editor->CallTipActive() && tip.Text == FParamHintShown.Text;
    FParamHintShown = tip;
    const std::string text = kw::cp1252ToUtf8(tip.Text);
    const int highlightStart = int(kw::cp1252ToUtf8(tip.Text.substr(0, size_t(tip.HighlightStart))).size());
    const int highlightEnd = int(kw::cp1252ToUtf8(tip.Text.substr(0, size_t(tip.HighlightEnd))).size());
    if (!sameCall) editor->CallTipShow(editor->GetCurrentPos(), ToWx(text));
    editor->CallTipSetHighlight(highlightStart, highlightEnd);
    return true;
}

TParamHintTip TfrmInkoraMain::ParamHintShown() const {
    // The control closes its tip by itself too (Esc, a click elsewhere).
    return FActiveEditor->Editor->CallTipActive() ? FParamHintShown : TParamHintTip();
}

void TfrmInkoraMain::CancelPopups() {
    tmrCodeProposal.Stop();
    tmrParamLookup.Stop();
    for (wxStyledTextCtrl* editor : {FPrimaryEditor ? FPrimaryEditor->Editor : nullptr}) {
        if (editor == nullptr) continue;
        if (editor->AutoCompActive()) editor->AutoCompCancel();
        if (editor->CallTipActive()) editor->CallTipCancel();
    }
    FCodeProposalShowing = false;
    FParamHintShown = TParamHintTip();
    if (FHintWindow != nullptr) FHintWindow->CancelHint();
}

}  // namespace inkora
