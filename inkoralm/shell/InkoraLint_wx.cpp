// The main window's Lumora lint, renumbering and refactoring: the
// background scanner started on idle and asked for a pass after every change
// of a Lumora document, the cross-reference analysis of each delivered pass
// shown in the lint panel, the pane's marks and the count pane, the support
// engine's syntax errors, and the Refactor menu (renumbering and renaming
// through their dialogs, each applied as one undo step).
//
// Invariants:
// 1. The scanner's calls run on the main thread: its synchroniser is pumped
//    when the scanner wakes the main loop (CallAfter) and on every idle pass.
// 2. Results reach the window only for the document they were made of: a
//    switch of documents asks for a new pass, which makes the scanner drop
//    a pass not yet delivered.
// 3. Marks and line texts set by the lint are no edit: they never set the
//    pane's Changed flag (which would ask for another pass).
// 4. While renumbering or renaming runs (FLintScanSuspended) no pass is
//    asked for; the changes ask for one once it is over.
#include "shell/InkoraLint_wx.h"

#include "dialogs/ReNum_wx.h"
#include "dialogs/SmallDialogs_wx.h"
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "lumora/LMDebuggerUI_wx.h"
#include "lumora/LMEditReplay.h"
#include "lumora/LMLintPresentation.h"
#include "lumora/LMRefactor.h"
#include "lumora/LMRenumber.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraAutomation_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraPaneModel.h"
#include "shell/InkoraSearch_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/LintPanel_wx.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"

#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace inkora {

namespace {

// The pane's lint marks: a marker in the bookmark margin and a squiggle
// under the line, by kind.
constexpr int LINT_ERROR_MARKER = 12;
constexpr int LINT_WARNING_MARKER = 13;
constexpr int LINT_HINT_MARKER = 14;
constexpr int LINT_MARKERS[] = {LINT_ERROR_MARKER, LINT_WARNING_MARKER, LINT_HINT_MARKER};
constexpr int LINT_ERROR_INDICATOR = 11;
constexpr int LINT_WARNING_INDICATOR = 12;
constexpr int LINT_HINT_INDICATOR = 13;
constexpr int LINT_INDICATORS[] = {LINT_ERROR_INDICATOR, LINT_WARNING_INDICATOR, LINT_HINT_INDICATOR};
constexpr int BOOKMARK_MARGIN = 1;
constexpr int LINT_PANEL_HEIGHT = 170;

int markerOf(char kind) { return kind == 'E' ? LINT_ERROR_MARKER : kind == 'W' ? LINT_WARNING_MARKER : LINT_HINT_MARKER; }
int indicatorOf(char kind) {
    return kind == 'E' ? LINT_ERROR_INDICATOR : kind == 'W' ? LINT_WARNING_INDICATOR : LINT_HINT_INDICATOR;
}

std::string controlText(wxStyledTextCtrl* editor) {
    int length = editor->GetLength();
    const char* text = length > 0 ? editor->GetCharacterPointer() : "";
    return kw::utf8ToCp1252(std::string_view(text, size_t(length)));
}

// A control position as an offset of the single-byte text: one byte per character.
int byteOffsetOf(wxStyledTextCtrl* editor, int position) { return editor->CountCharacters(0, position); }

// Keeps a flag set for a scope.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagScope() { m_flag = m_old; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

using M = TfrmInkoraMain;
constexpr TActionPlace MENU = TActionPlace::Menu;

const TActionDef REFACTOR_ACTIONS[] = {
    {"RefactorVariable", "Refactor", "&Variable", "", "&Refactor", MENU, nullptr, &M::RefactorVariableExecute,
     &M::RefactorRenameUpdate},
    {"RefactorLabel", "Refactor", "&Label", "", "&Refactor", MENU, nullptr, &M::RefactorLabelExecute,
     &M::RefactorRenameUpdate},
    {"RefactorNamedForm", "Refactor", "Named &Form", "", "&Refactor", MENU, nullptr, &M::RefactorNamedFormExecute,
     &M::RefactorRenameUpdate},
    {"RefactorLineReNum", "Refactor", "&Line Numbers...", "Ctrl+Alt+R", "&Refactor", MENU, nullptr,
     &M::RefactorLineReNumExecute, &M::RefactorLineReNumUpdate},
};

}  // namespace

void TfrmInkoraMain::TLintToolsDeleter::operator()(TLintTools* tools) const {
    if (tools == nullptr) return;
    if (tools->FLintThread) tools->FLintThread->Stop();
    delete tools;
}

TLintPanel* TfrmInkoraMain::LintPanel() const { return m_lint ? m_lint->Panel : nullptr; }
TLMScanThread* TfrmInkoraMain::LintThread() const { return m_lint ? m_lint->FLintThread.get() : nullptr; }
const TLMLintReport* TfrmInkoraMain::LintReport() const { return m_lint ? m_lint->Report.get() : nullptr; }

// --- set-up and the idle pump -------------------------------------------------------------

void TfrmInkoraMain::CreateLintTools() {
    m_lint.reset(new TLintTools);
    m_lint->Sync.OnWakeMainThread = [this] {
        CallAfter([this] {
            if (m_lint && !FClosing) m_lint->Sync.CheckSynchronize();
        });
    };
    ActionList1->Add(REFACTOR_ACTIONS);

    auto* panel = new TLintPanel(this, DataFilePath(DataFile::VisParm));
    panel->OnGotoReference = [this](const std::string& reference, const std::string& label, const std::string& text) {
        RunCommand([&] { GotoReference(reference, label, text); });
    };
    m_lint->Panel = panel;
    HostLintPanel(panel);

    // Ctrl+click on a token, in either pane.
    for (TEditorObject* pane : Panes()) BindTokenClick(pane->Editor);
}

void TfrmInkoraMain::BindTokenClick(wxStyledTextCtrl* editor) {
    editor->Bind(wxEVT_LEFT_DOWN, [this, editor](wxMouseEvent& event) {
        // The click's pane first becomes the active one.
        if (event.GetModifiers() == wxMOD_CONTROL)
            ActivateEditor(editor == FPrimaryEditor->Editor ? *FPrimaryEditor : *FSecondaryEditor);
        if (event.GetModifiers() == wxMOD_CONTROL && IsLumoraDocument(FActiveEditor->Document)) {
            int position = editor->PositionFromPointClose(event.GetX(), event.GetY());
            if (ListProgramNamedAt(position)) return;
            int start = position < 0 ? 0 : editor->WordStartPosition(position, true);
            int end = position < 0 ? 0 : editor->WordEndPosition(position, true);
            if (end > start) {
                wxCharBuffer raw = editor->GetTextRangeRaw(start, end);
                if (SynTokenClick(kw::utf8ToCp1252(std::string_view(raw.data(), raw.length())))) return;
            }
        }
        event.Skip();
    });
}

namespace {

// The pane's markers and indicators of the lint (the pane's own set-up
// gives the bookmark margin its mask first).
void SetupLintMarks(wxStyledTextCtrl* editor) {
    editor->MarkerDefine(LINT_ERROR_MARKER, wxSTC_MARK_SMALLRECT, wxColour(160, 0, 0), wxColour(230, 40, 40));
    editor->MarkerDefine(LINT_WARNING_MARKER, wxSTC_MARK_SMALLRECT, wxColour(150, 90, 0), wxColour(245, 170, 30));
    editor->MarkerDefine(LINT_HINT_MARKER, wxSTC_MARK_SMALLRECT, wxColour(0, 90, 0), wxColour(60, 170, 60));
    int lintMask = 0;
    for (int marker : LINT_MARKERS) lintMask |= 1 << marker;
    editor->SetMarginMask(BOOKMARK_MARGIN, editor->GetMarginMask(BOOKMARK_MARGIN) | lintMask);
    const wxColour colours[] = {wxColour(220, 0, 0), wxColour(230, 140, 0), wxColour(0, 150, 0)};
    for (int i = 0; i < 3; ++i) {
        editor->IndicatorSetStyle(LINT_INDICATORS[i], wxSTC_INDIC_SQUIGGLE);
        editor->IndicatorSetForeground(LINT_INDICATORS[i], colours[i]);
    }
}

}  // namespace

void TfrmInkoraMain::HostLintPanel(wxWindow* panel) {
    // A tool window of the docking: the hints/warnings/errors window with the
    // to-do items, quick jumps and library imports as its pages.
    DockHandler().RegisterToolWindow("frmHWE", "Hints, Warnings & Errors", [panel](TfrmBaseDoc& window) {
        panel->Reparent(window.Body());
        return panel;
    });
}

void TfrmInkoraMain::IdleLint() {
    if (!m_lint || FClosing || IsBeingDeleted()) return;
    m_lint->Sync.CheckSynchronize();
    if (!m_lint->FLintThread) {
        auto thread = std::make_unique<TLMScanThread>(m_lint->Sync, LintSyntaxEngine);
        thread->OnGetSource = [this](TLMScanThread&, std::string& source, std::string& currentLine,
                                     TLMOptions& options) { ScanThreadGetSource(source, currentLine, options); };
        thread->OnScanComplete = [this](TLMScanThread& sender) { AnalyseCrossReferences(sender); };
        m_lint->FLintThread = std::move(thread);
        m_lint->FLintThread->Resume();
        UpdateLintScan();
    }
}

void TfrmInkoraMain::StopLintScan() {
    if (m_lint && m_lint->FLintThread) {
        m_lint->FLintThread->Stop();
        m_lint->FLintThread.reset();
    }
}

void TfrmInkoraMain::UpdateLintScan() {
    if (!m_lint) return;
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    if (!IsLumoraDocument(document) || !m_lint->FLintThread) {
        ClearLintResults();
        return;
    }
    if (!FLintScanSuspended) m_lint->FLintThread->Rescan();
}

void TfrmInkoraMain::LintDocumentShown() {
    // The syntax errors belong to the document shown before.
    if (m_lint && m_lint->SyntaxErrors.Count() > 0) {
        m_lint->SyntaxErrors.Clear();
        if (m_lint->Panel != nullptr) m_lint->Panel->SetSyntaxErrors(m_lint->SyntaxErrors);
        m_lint->Cleared = false;
    }
    UpdateLintScan();
}

void TfrmInkoraMain::ClearLintResults() {
    // Typing in a document of another language asks again and again: once is enough.
    if (!m_lint || m_lint->Cleared) return;
    m_lint->Cleared = true;
    m_lint->Report.reset();
    m_lint->CountText.clear();
    if (m_lint->Panel != nullptr) m_lint->Panel->ShowReport(nullptr);
    ShowLintMarks();
    UpdateStatusBar();
}

// --- the scanner's handlers ----------------------------------------------------------------

void TfrmInkoraMain::ScanThreadGetSource(std::string& source, std::string& currentLine, TLMOptions& options) {
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    options.Assign(m_dataModule.LMOptions);
    if (!IsLumoraDocument(document)) {
        source.clear();
        currentLine = "-1";
        return;
    }
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    source = controlText(editor);
    currentLine = LumoraLineNumberAt(source, editor->GetCurrentLine());
}

void TfrmInkoraMain::AnalyseCrossReferences(TLMScanThread& sender) {
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    if (FClosing || !IsLumoraDocument(document)) return;
    // The completion file's functions, read again when the file is another.
    int highlighter = HighlighterIndex(document->Highlighter);
    std::string completionFile = highlighter < 0 ? std::string() : m_dataModule.GetCompletionCodeFile(highlighter);
    if (completionFile != m_lint->CompletionFile) {
        m_lint->CompletionFile = completionFile;
        kw::IniProfile file;
        if (!completionFile.empty() && kw::fileExists(completionFile)) {
            std::ifstream in(completionFile, std::ios::binary);
            file.Parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        ReadCompletionFunctions(file, "builtins", m_lint->BuiltIns);
        ReadCompletionFunctions(file, "lookups", m_lint->LookUps);
    }
    auto report = std::make_unique<TLMLintReport>();
    inkora::AnalyseCrossReferences(sender.Results(), m_dataModule.LMOptions, m_dataModule.FExclusions,
                                   m_lint->BuiltIns, m_lint->LookUps, false, *report);
    m_lint->Report = std::move(report);
    m_lint->Cleared = false;
    if (m_lint->Panel != nullptr) m_lint->Panel->ShowReport(m_lint->Report.get());
    m_lint->CountText = LintCountText(*m_lint->Report, m_lint->SyntaxErrors.Count());

    // Short line numbers become five digits once the caret has left them.
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (m_dataModule.LMOptions.ACLineNum && !m_lint->Report->ShortLineNumbers.empty() && !editor->GetReadOnly()) {
        int position = editor->GetCurrentPos();
        int line = editor->LineFromPosition(position);
        int column = editor->CountCharacters(editor->PositionFromLine(line), position) + 1;
        std::string text = controlText(editor);
        std::vector<TTextEdit> edits =
            ZeroFillShortLineNumbers(text, m_lint->Report->ShortLineNumbers, true, line, column);
        if (!edits.empty()) ApplyToolEdits(text, edits);
    }
    ShowLintMarks();
    UpdateStatusBar();
}

void TfrmInkoraMain::ShowLintMarks() {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TFlagScope quiet(m_loadingText);
    // Both panes draw the marks: the split view may show the same text.
    for (TEditorObject* pane : Panes())
        if ((pane->Editor->GetMarginMask(BOOKMARK_MARGIN) & (1 << LINT_ERROR_MARKER)) == 0) SetupLintMarks(pane->Editor);
    for (int marker : LINT_MARKERS) editor->MarkerDeleteAll(marker);
    const int length = editor->GetLength();
    for (int indicator : LINT_INDICATORS) {
        editor->SetIndicatorCurrent(indicator);
        editor->IndicatorClearRange(0, length);
    }
    if (!m_lint || FActiveEditor->Document == nullptr) return;
    const TLMLintReport* report = m_lint->Report.get();
    if (report == nullptr && m_lint->SyntaxErrors.Count() == 0) return;
    static const TLMStringList none;
    std::string text = controlText(editor);
    std::vector<TLMLineMark> marks =
        LintLineMarks(TLMLineIndex(text), report ? report->Hints : none, report ? report->Warnings : none,
                      report ? report->Errors : none, m_lint->SyntaxErrors);
    for (const TLMLineMark& mark : marks) {
        if (mark.Line >= editor->GetLineCount()) continue;
        editor->MarkerAdd(mark.Line, markerOf(mark.Kind));
        int start = editor->GetLineIndentPosition(mark.Line);
        int end = editor->GetLineEndPosition(mark.Line);
        if (end <= start) continue;
        editor->SetIndicatorCurrent(indicatorOf(mark.Kind));
        editor->IndicatorFillRange(start, end - start);
    }
}

// --- the support engine's reports ----------------------------------------------------------

void TfrmInkoraMain::SyntaxCheckCompleted(const TLMStringList& errors) {
    if (!m_lint) return;
    m_lint->SyntaxErrors.Clear();
    for (int i = 0; i < errors.Count(); ++i)
        m_lint->SyntaxErrors.AddItem(errors.Get(i), errors.GetLineRef(i), errors.GetInfo(i));
    if (m_lint->Panel != nullptr) m_lint->Panel->SetSyntaxErrors(m_lint->SyntaxErrors);
    m_lint->Cleared = false;
    ShowLintMarks();
}

void TfrmInkoraMain::SyntaxLineChecked(const std::string& errorText, const std::string& errorSnippet,
                                       const std::string& lineNumber) {
    if (!m_lint) return;
    std::string lineToMark;
    if (inkora::SyntaxLineChecked(m_lint->SyntaxErrors, errorText, errorSnippet, lineNumber, lineToMark)) {
        if (m_lint->Panel != nullptr) m_lint->Panel->SetSyntaxErrors(m_lint->SyntaxErrors);
        m_lint->Cleared = false;
        ShowLintMarks();
    }
    if (m_lint->FLintThread) m_lint->FLintThread->MarkLineChecked(lineToMark);
}

// --- going to a finding --------------------------------------------------------------------

void TfrmInkoraMain::GotoReference(const std::string& reference, const std::string& label, const std::string& text) {
    // The place left goes on the jump history first (Search > Back Jump returns).
    if (FActiveEditor->Document != nullptr) FSearch->PushJump(true);
    GotoLintReference(reference, label, text);
}

void TfrmInkoraMain::GotoLintReference(const std::string& reference, const std::string& label,
                                       const std::string& text) {
    if (FActiveEditor->Document == nullptr) return;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    std::string bytes = controlText(editor);
    int line = TLMLineIndex(bytes).EditorLineOf(reference);
    if (line < 0) return;
    const int lineStart = editor->PositionFromLine(line);
    wxCharBuffer raw = editor->GetTextRangeRaw(lineStart, editor->GetLineEndPosition(line));
    std::string lineText = kw::utf8ToCp1252(std::string_view(raw.data(), raw.length()));
    int column = -1, width = 0;
    if (!label.empty()) {
        column = FindWordInLine(lineText, label);
        width = int(label.size());
    } else if (!text.empty()) {
        size_t found = kw::lowerCase(lineText).find(kw::lowerCase(text));
        if (found != std::string::npos) column = int(found);
        width = int(text.size());
    }
    editor->EnsureVisible(line);
    if (column < 0) {
        editor->GotoPos(lineStart);
    } else {
        int from = editor->PositionRelative(lineStart, column);
        editor->GotoPos(from);
        editor->SetSelection(from, editor->PositionRelative(from, width));
    }
    editor->ScrollToLine(std::max(0, line - editor->LinesOnScreen() / 2));
    editor->SetFocus();
}

bool TfrmInkoraMain::ListProgramNamedAt(int position) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TSynCustomHighlighter* highlighter = m_styler ? m_styler->Highlighter() : nullptr;
    if (highlighter == nullptr || position < 0 || Debugger() == nullptr || !Debugger()->CanListPrograms())
        return false;
    const int line = editor->LineFromPosition(position);
    const int start = editor->PositionFromLine(line);
    const wxCharBuffer utf8 = editor->GetTextRangeRaw(start, editor->GetLineEndPosition(line));
    const std::string text = kw::utf8ToCp1252(std::string_view(utf8.data(), utf8.length()));
    const std::string program =
        ProgramNameAt(*highlighter, text, m_styler->GetLineRange(line), editor->CountCharacters(start, position));
    if (program.empty()) return false;
    Debugger()->Engine().ListClause(program);
    return true;
}

bool TfrmInkoraMain::SynTokenClick(const std::string& token) {
    if (!m_lint || !IsLumoraDocument(FActiveEditor->Document)) return false;
    static const std::vector<TLMJumpTarget> none;
    // The debugger's listing of a clicked program name joins with the debugger.
    TLMTokenClick click =
        ClassifyTokenClick(token, m_lint->Report ? m_lint->Report->JumpTargets : none, false);
    switch (click.Action) {
        case TLMTokenClickAction::GotoLine:
            GotoReference(click.Argument, std::string(), std::string());
            return true;
        case TLMTokenClickAction::JumpTo:
            return m_lint->Panel != nullptr && m_lint->Panel->JumpTo(click.Argument);
        default:
            return false;
    }
}

// --- renumbering and renaming -------------------------------------------------------------

void TfrmInkoraMain::RefactorRenameUpdate(TAction& action) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    action.Enabled = IsLumoraDocument(FActiveEditor->Document) && !editor->GetReadOnly() &&
                     (editor->GetSelectionEmpty() || !editor->SelectionIsRectangle());
}

void TfrmInkoraMain::RefactorLineReNumUpdate(TAction& action) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    action.Enabled = IsLumoraDocument(FActiveEditor->Document) && !editor->GetReadOnly() &&
                     !editor->GetSelectionEmpty() && !editor->SelectionIsRectangle();
}

void TfrmInkoraMain::ApplyToolEdits(const std::string& before, const std::vector<TTextEdit>& edits) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    std::vector<TTextEdit> control = ControlEdits(before, edits);
    if (control.empty()) return;
    editor->BeginUndoAction();
    for (const TTextEdit& edit : control) {
        editor->SetTargetRange(edit.Position, edit.Position + edit.Length);
        editor->ReplaceTargetRaw(edit.Text.data(), int(edit.Text.size()));
    }
    editor->EndUndoAction();
}

void TfrmInkoraMain::RenumberLines() {
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (!IsLumoraDocument(document) || editor->GetReadOnly()) return;
    TFlagScope suspended(FLintScanSuspended);
    TfrmReNum dialog(this);
    {
        TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
        if (dialog.ShowModal() != wxID_OK) return;
    }
    const std::string text = controlText(editor);
    int selStart = byteOffsetOf(editor, editor->GetSelectionStart());
    int selEnd = byteOffsetOf(editor, editor->GetSelectionEnd());
    TLMRenumberResult result =
        inkora::RenumberLines(text, selStart, selEnd, dialog.StartValue(), dialog.StepValue(), dialog.BlockMode());
    ApplyToolEdits(text, result.Edits);
    if (!result.Message.empty()) ShowMessageDlg(this, result.Message, mtInformation, mbOK);
}

void TfrmInkoraMain::RefactorIdentifier(int itemType) {
    const std::string itemName = RefactorItemName(itemType);
    if (itemName.empty()) {
        ShowMessageDlg(this, "Unknown Refactoring ItemType(" + std::to_string(itemType) + ")", mtInformation, mbOK);
        return;
    }
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (!IsLumoraDocument(document) || editor->GetReadOnly()) return;
    TFlagScope suspended(FLintScanSuspended);
    TfrmLMRefactoring dialog(this);
    dialog.SetTitle(dialog.GetTitle() + ToWx(itemName));
    if (const TLMLintReport* report = LintReport()) {
        const kw::TStringList& names = itemType == REFACTOR_VARIABLE ? report->Variables
                                       : itemType == REFACTOR_LABEL  ? report->Labels
                                                                     : report->Forms;
        for (int i = 0; i < names.Count(); ++i) dialog.cbOldName->Append(ToWxOneLine(names[i]));
    }
    if (editor->GetSelectionEmpty()) {
        dialog.rbSelectedBlock->Disable();
        dialog.rbCurrentDocument->SetValue(true);
    }
    // The name comes first, once the dialog shows.
    dialog.CallAfter([&dialog] { dialog.cbOldName->SetFocus(); });
    {
        TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
        if (dialog.ShowModal() != wxID_OK) return;
    }
    const std::string text = controlText(editor);
    int selStart = byteOffsetOf(editor, editor->GetSelectionStart());
    int selEnd = byteOffsetOf(editor, editor->GetSelectionEnd());
    TLMRefactorResult result =
        inkora::RefactorIdentifier(text, selStart, selEnd, itemType, FromWx(dialog.cbOldName->GetValue()),
                                   FromWx(dialog.edtNewName->GetValue()), dialog.GetScope());
    ApplyToolEdits(text, result.Edits);
    if (!result.Message.empty()) ShowMessageDlg(this, result.Message, mtInformation, mbOK);
}

// --- automation ----------------------------------------------------------------------------

#ifdef LM_TEST_HOOKS
// state              passes, the list's rows, the pane's marks, the count pane, to-do items,
//                    quick jumps of the selected tab, the rename lists
// activate <row>     a double click on a row of the hints/warnings/errors list
// jumps <tab>        selects the quick-jump tab (0 labels, 1 forms, 2 functions)
std::string TfrmInkoraMain::LintAutomation(const std::string& request) {
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (!m_lint || m_lint->Panel == nullptr) return "{\"error\":\"no lint\"}";
    TLintPanel& panel = *m_lint->Panel;
    if (verb == "activate") {
        int row = -1;
        words >> row;
        panel.ActivateRow(row);
    } else if (verb == "jumps") {
        int tab = 0;
        words >> tab;
        panel.SelectJumpTab(tab);
    } else if (verb != "state") {
        return "{\"error\":\"unknown lint request\"}";
    }
    std::ostringstream out;
    TLMScanThread* thread = m_lint->FLintThread.get();
    out << "{\"running\":" << (thread ? "true" : "false")
        << ",\"passesStarted\":" << (thread ? thread->PassesStarted() : 0)
        << ",\"passesDelivered\":" << (thread ? thread->PassesDelivered() : 0)
        << ",\"suspended\":" << (FLintScanSuspended ? "true" : "false") << ",\"rows\":[";
    const std::vector<THWERow>& rows = panel.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        out << (i ? "," : "") << "[\"" << rows[i].Kind << "\"," << jsonString(rows[i].Text) << ","
            << jsonString(rows[i].LineRef) << "]";
    out << "],\"marks\":[";
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    bool first = true;
    for (int line = 0; line < editor->GetLineCount(); ++line) {
        int markers = editor->MarkerGet(line);
        char kind = markers & (1 << LINT_ERROR_MARKER)     ? 'E'
                    : markers & (1 << LINT_WARNING_MARKER) ? 'W'
                    : markers & (1 << LINT_HINT_MARKER)    ? 'H'
                                                           : 0;
        if (kind == 0) continue;
        int start = editor->GetLineIndentPosition(line);
        bool squiggle = editor->IndicatorValueAt(indicatorOf(kind), start) != 0;
        out << (first ? "" : ",") << "[" << line + 1 << ",\"" << kind << "\"," << (squiggle ? "true" : "false")
            << "]";
        first = false;
    }
    out << "],\"count\":" << jsonString(m_lint->CountText);
    out << ",\"todo\":" << jsonList(panel.ToDoTexts()) << ",\"jumps\":" << jsonList(panel.JumpNames());
    std::vector<std::string> variables;
    if (m_lint->Report)
        for (int i = 0; i < m_lint->Report->Variables.Count(); ++i) variables.push_back(m_lint->Report->Variables[i]);
    out << ",\"variables\":" << jsonList(variables) << "}";
    return out.str();
}
#endif

}  // namespace inkora
