// TfrmInkoraMain, the editor's one main window: the editing pane with its
// file tabs, the open documents, the menus and toolbar built from the action
// tables, the idle pump, auto-save and auto-recovery, the file-change
// messages and the closing sequence. The file commands are in
// InkoraFileCommands_wx.cpp.
//
// Documents and the editing control: every open document has an editing-
// control document of its own (text, undo history, styles), made when the
// document is first shown and refilled when its item's text was replaced
// (TextVersion). Showing a document switches the control to it; storing the
// pane copies caret and flags into the item and, when the text changed since
// the last store, the text into the item's temporary copy (the copy that
// auto-recovery brings back). The control holds UTF-8, the item the file's
// single-byte text: every byte maps to one character, so a document saved
// unchanged is written back byte for byte.
//
// Invariants:
// 1. The active pane's document is the collection's CurrentDocument.
// 2. Open requests are taken one at a time, only once recovery is done, and
//    never while a command or a dialog of the window runs (the idle pump
//    takes them afterwards).
// 3. The idle pump does not run again while a pass is in progress (a dialog
//    that a pass opens runs its own event loop).
#pragma once

#include "dialogs/SynEditExport.h"
#include "kw/kwFormState.h"
#include "lumora/LMClasses.h"
#include "lumora/LMTextEdits.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraPaneModel.h"
#include "shell/PluginCommands.h"
#include "shell/TB2MRUPlus.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxButton;
class wxMenu;
class wxSplitterWindow;
class wxStyledTextCtrl;
class wxStyledTextEvent;
class wxAuiToolBar;

namespace kw {
class TkwHintWindow2;
class TkwSpeedButtonCtrl;
}

namespace inkora {

class TDockHandler;
class TDockTabSet;
class TfrmClips;
class TfrmGlobalBookmarks;
class TfrmInkoraMessages;
class TFileTabs;
class TSearchCommands;
class TLMDebuggerUI;
class TInkoraEditorCollection;
class TSynCustomHighlighter;
class TSynEditStyler;
class TSynEditRuler;
class ILMSyntaxEngine;
class TLMScanThread;
class TLintPanel;
class TOptionsCommands;
class TSynEditorOptionsContainer;
struct TLintTools;
struct TEditorTools;
class TMacroRecorder;
struct TLMLintReport;

// The record of one editing pane.
class TEditorObject {
public:
    wxStyledTextCtrl* Editor = nullptr;
    TInkoraEditorCollectionItem* Document = nullptr;
    int Kind = 0;           // 0: the text view (the only one)
    bool Changed = false;   // edited since the idle pump last looked
    bool Modified = false;  // edited since the pane was last stored into its document
    bool Empty = true;
    bool IsPrimary = true;
    TFileTabs* FileTabs = nullptr;
    kw::TkwSpeedButtonCtrl* HighlighterButton = nullptr;
};

// Timings a test build reports: monotonic clock, nanoseconds.
struct TEditorTimings {
    int64_t Started = 0;        // the program's main block began
    int64_t Settled = 0;        // the first idle pass with recovery done and no request waiting
    int64_t ShowRequested = 0;  // the last document was put into the pane
    int64_t Painted = 0;        // the pane's first paint after that
};

class TfrmInkoraMain : public wxFrame, public kw::TFormStateHost {
public:
    explicit TfrmInkoraMain(TdmIKG& dataModule);
    ~TfrmInkoraMain() override;

    // The set-up that runs once the data modules exist.
    void DMEditorSetup();
    // Takes one open request of the DDE manager.
    void HandleDDE();
    // The manager's OnOpenRequest: handles the request now when the window may.
    void OpenRequestArrived();

    // kw::TFormStateHost
    std::string FormName() const override { return "frmInkoraMain"; }
    kw::TWindowState GetWindowState() const override;
    void SetWindowState(kw::TWindowState state) override;
    int GetLeft() const override { return GetPosition().x; }
    int GetTop() const override { return GetPosition().y; }
    int GetWidth() const override { return GetSize().GetWidth(); }
    int GetHeight() const override { return GetSize().GetHeight(); }
    void SetLeft(int value) override { Move(value, GetPosition().y); }
    void SetTop(int value) override { Move(GetPosition().x, value); }
    void SetWidth(int value) override { SetSize(value, GetSize().GetHeight()); }
    void SetHeight(int value) override { SetSize(GetSize().GetWidth(), value); }

    // --- documents in the pane --------------------------------------------------------
    TInkoraEditorCollection& Documents() { return *FDocuments; }
    TEditorObject& ActiveEditor() { return *FActiveEditor; }
    TInkoraEditorCollectionItem* GetActiveDocument() const { return FActiveEditor->Document; }
    void ShowDocument(bool storeFirst, int index, bool full);
    void StoreEditorState();
    void RebuildFileTabs();
    void ReloadPanes();
    int IndexOfDocument(const TInkoraEditorCollectionItem* document) const;
    // The bytes of a document as it stands (the control's text for the active one).
    std::string DocumentText(TInkoraEditorCollectionItem* document);
    bool DocumentModified(TInkoraEditorCollectionItem* document);
    // The status bar's panes, left to right.
    std::vector<std::string> StatusTexts() const;
    void UpdateStatusBar();

    // --- options (InkoraPanes_wx.cpp) ----------------------------------------------------
    // The general options made into the controls' state: at set-up and after
    // the options change. The view switches (matched tokens, word wrap) only
    // at set-up; afterwards they are commands of their own.
    void ApplyOptions();
    // The editing control's settings onto both panes.
    void ApplyEditorOptions(const TSynEditorOptionsContainer& container);
    // The editor colour over the window, its tool windows, gutters and captions.
    void ApplyEditorColors();
    // The editing panes.
    std::vector<TEditorObject*> Panes() const;

    // --- the split view (InkoraPanes_wx.cpp) -------------------------------------------
    // Shows the active document in a second pane below (horizontal) or beside it.
    void SplitView(bool horizontal);
    void CloseSplitView();
    bool IsSplitViewVisible() const;
    TEditorObject& PrimaryEditor() { return *FPrimaryEditor; }
    TEditorObject& SecondaryEditor() { return *FSecondaryEditor; }
    TEditorObject& GetOtherEditor() { return FActiveEditor == FPrimaryEditor.get() ? *FSecondaryEditor : *FPrimaryEditor; }
    // Makes a pane the active one (its state stored into its document first).
    void SetActiveEditor(TEditorObject& pane);
    void ActivateEditor(TEditorObject& pane);
    void ViewSplitViewHorizontalExecute() { SplitView(true); }
    void ViewSplitViewVerticalExecute() { SplitView(false); }
    void ViewCancelSplitViewExecute() { CloseSplitView(); }
    void ViewToggleSplitViewsExecute();
    void ViewSplitViewUpdate(TAction& action);
    void ViewSplitViewShownUpdate(TAction& action);


    // --- highlighters (InkoraHighlighting_wx.cpp) ---------------------------------------
    // The highlighter the active pane paints with: "Default" (or an empty
    // name) the document's own, else the one of that language name; the
    // document keeps its own, and the pane's button names the choice.
    void SelectHighlighter(const std::string& language);
    // The language names of every highlighter, sorted, each once.
    std::vector<std::string> HighlighterLanguages() const;
    // View > Highlighter: "Default", then one item per language name.
    void RebuildHighlighterMenu();
    void ViewHighlighterUpdate(TAction& action);
    // The highlighter registered for a file name's extension (plain text when none).
    TSynCustomHighlighter* HighlighterForFile(const std::string& fileName) const;
    TSynCustomHighlighter* HighlighterByIndex(int index) const;
    int HighlighterIndex(const TSynCustomHighlighter* highlighter) const;
    // The index of the highlighter registered for a file name's extension; -1.
    int HighlighterIndexForFile(const std::string& fileName) const;
    // One highlighter's entry of the dialogs' filter ("description|masks").
    std::string FileFilterOf(int index) const;
    int HighlighterCount() const;
    int IndexOfLanguage(const std::string& name) const;
    std::string SortedLanguageList() const;
    std::string HighlighterKey(int index) const;
    std::string HighlighterFilterName(int index) const;
    // The open and save dialogs' filter of every highlighter.
    std::string FileFilter() const;
    std::string LanguageOf(const TInkoraEditorCollectionItem* document) const;
    bool IsLumoraDocument(const TInkoraEditorCollectionItem* document) const;
    // The user's words of the Lumora highlighter (the data folder's keyword file).
    void LoadLumoraUserWords();
    // Gives the pane's control the document's highlighter.
    void AttachHighlighter(TInkoraEditorCollectionItem* document);
    // The token under the caret becomes the highlighter's same-identifier word.
    void UpdateSameIdentifierWord();
    TSynEditStyler* Styler() const { return m_styler; }
    // A document's lines as tokens with their colours, for the exporters.
    std::vector<TExportLine> ExportLines(TInkoraEditorCollectionItem* document);

    // --- file commands (InkoraFileCommands_wx.cpp) -------------------------------------
    void NewDocument(int highlighterIndex, int kind);
    void OpenFiles(const std::string& fileName, bool secure);
    // Saves a document; false when it was not saved. A given file name skips the dialog.
    bool SaveDocument(bool saveAs, int index, bool asProgram, bool copy, const std::string& fileName = std::string());
    void SaveModifiedDocuments(bool ask);
    void AskSaveDocument(int index);
    void CloseDocument(int index, bool ask);
    void CloseAllDocuments(bool ask);
    void CloseOtherDocuments(int keep, bool ask);
    void SaveAsLumoraProgram();
    void SaveSession(const std::string& fileName);
    void LoadSession(const std::string& fileName);
    void FilesMRUClick(TTBMRUList& sender, const std::string& fileName);
    void SessionMRUClick(TTBMRUList& sender, const std::string& fileName);

    // Action handlers of the File menu.
    void FileNewExecute();
    void FileNewFileTypeExecute();
    void FileNewSecureFileExecute();
    void FileOpenExecute();
    void FileOpenSecureFileExecute();
    void FileSaveExecute();
    void FileSaveUpdate(TAction& action);
    void FileSaveAsExecute();
    void FileSaveCopyAsExecute();
    void FileSaveCopyAsUpdate(TAction& action);
    void FileSaveAsLMProgramExecute();
    void FileSaveAsLMProgramUpdate(TAction& action);
    void FileSaveAllExecute();
    void FileSaveAllUpdate(TAction& action);
    void FileCloseExecute();
    void FileCloseUpdate(TAction& action);
    void FileCloseAllExecute();
    void FileCloseAllUpdate(TAction& action);
    void FileCloseAllOthersExecute();
    void FileCloseAllOthersUpdate(TAction& action);
    void FileSaveSessionExecute();
    void FileLoadSessionExecute();
    void actReopenSessionUpdate(TAction& action);
    void actReopenFileUpdate(TAction& action);
    void FileToggleReadOnlyExecute();
    void FileToggleReadOnlyUpdate(TAction& action);
    void FileRevertToDiskExecute();
    void FileRevertToDiskUpdate(TAction& action);
    void FileExportExecute();
    void FileExportUpdate(TAction& action);
    void FileExitExecute();
    void FileExitNoSaveExecute();
    void FileExitNoSaveUpdate(TAction& action);
    void EditProgramAssociationsExecute();

    // --- editor options, key bindings and printing (dialogs/OptionsCommands_wx.cpp) ---
    void AddOptionsActions();
    // At set-up: the editor options file, the page set-up and the key bindings.
    void SetupOptionsCommands();
    void EditEditorOptionsExecute();
    void EditMenuShortcutsExecute();
    void FilePrintExecute();
    void FilePrintPreviewExecute();
    void FilePageSetupExecute();
    void FilePrinterSetupExecute();
    void FilePrintUpdate(TAction& action);
    TOptionsCommands* OptionsCommands() const { return m_options.get(); }
#ifdef LM_TEST_HOOKS
    // The automation socket's "options" requests.
    std::string OptionsAutomation(const std::string& request);
#endif

    // Runs a command outside the action list (file tabs, keys, recent lists):
    // open requests wait meanwhile, a cancel ends in silence, a failure is shown.
    void RunCommand(const std::function<void()>& command);
    // Writes a document as an HTML page or an RTF document.
    void ExportDocument(TInkoraEditorCollectionItem* document, const std::string& fileName, bool html);

    // The Lumora support runtime's syntax engine, once it is wired in: whether
    // it is ready, and its list-program and load-source requests.
    std::function<bool()> SyntaxEngineIsReady;
    std::function<void(const std::string& programFile)> ListProgram;
    std::function<void(const std::string& sourceFile)> LoadSource;

    // A toolbar button's drop-down of a recent list.
    void ShowToolbarDropDown(TAction& action, wxWindow* toolbar);

    // --- auto-recovery and file changes -------------------------------------------------
    void RecoverLostFiles();
    void RegisterRecoveryEntry(TInkoraEditorCollectionItem* document);
    void RemoveRecoveryEntry(TInkoraEditorCollectionItem* document);
    void WMFileChanged(int documentId);
    void WMFileDeleted(int documentId);
    void RequestAttention();

    // --- pane features (InkoraPanes_wx.cpp) ---------------------------------------------
    // The gutter's bookmark and debugger margins, the marks and the token indicators.
    void SetupEditorFeatures(wxStyledTextCtrl* editor);
    void AddPaneActions();
    // The pair table of the active highlighter's completion file.
    void LoadCompletionList();
    // Marks the paired token at the caret and its partner.
    void PaintMatchedTokens();
    // The line-number texts of the lines in view.
    void UpdateGutterTexts();
    // The last marking: FindMatchingTokenNear's result and its tokens.
    int TokenMatchResult() const { return FMatchResult; }
    const TSynTokenMatched& TokenMatched() const { return FMatched; }
    void ConvertSelectionCase(TCaseCommand command);
    // The selection (each range of it, in the file's single-byte text)
    // replaced by what convert makes of it, in one undo step.
    void ConvertSelectionText(const std::function<std::string(const std::string&)>& convert);
    void ToggleBookmark(int number);
    void GotoBookmark(int number);
    bool BookmarkLine(int number, int& line) const;
    // Copies the control's bookmarks into the document's table, and back.
    void StoreBookmarks(TInkoraEditorCollectionItem* document);
    void RestoreBookmarks(TInkoraEditorCollectionItem* document);
    // The debugger's breakpoint toggle of an editor line, once it is wired in.
    std::function<void(int line)> ToggleBreakpointAt;
    // Marks the debugger's execution line (-1: none) and breakpoint lines (0-based).
    void ShowDebuggerMarks(int executionLine, const std::vector<int>& breakpointLines);

    // Code completion and the parameter hint (InkoraCompletion_wx.cpp). The
    // list opens for the word before the caret (Ctrl+Space, or after the
    // options' delay once a letter, digit or "_" was typed); the hint shows
    // the parameters of the call around the caret (Shift+Ctrl+Space, or after
    // "(", "," or ";"). Both take the last lint pass's tables. False when
    // nothing was shown.
    bool SynCodeProposalExecute();
    bool SynParamLookupExecute();
    // Closes both lists and the hover hint.
    void CancelPopups();
    bool IsCodeProposalShowing() const { return FCodeProposalShowing; }
    // The display texts of the list shown now.
    std::vector<std::string> ProposalShownTexts() const;
    // Picks an entry of the shown list as Return or a double click does.
    void ProposalPick(int shownIndex);
    // The hint shown now (empty when none) and its highlighted range.
    TParamHintTip ParamHintShown() const;
    // Hover hints (InkoraHints_wx.cpp): the selection's length under the
    // mouse and, while the debugger stands in the shown source, the value of
    // the expression under the mouse after a moment.
    void ShowHintAtCursor(const std::string& text);
    // The expression at the mouse (useMouse) or before the caret: the
    // selection unless a token is forced; HIDE_HINT_MARKER for none.
    std::string GetWordAtCaret(bool forceToken, bool hideFunctionNames, bool useMouse);
    void ToolTipTimerFired();
    // The debugger's part, once it is wired in: whether a hover evaluates
    // (the debugger stands in the shown source), the evaluation request, and
    // the answer coming back.
    std::function<bool()> HoverEvaluationReady;
    std::function<void(const std::string& expression)> EvaluateHoverExpression;
    void HoverEvaluationAnswered(const std::string& text);
    kw::TkwHintWindow2* HintWindow() const { return FHintWindow; }
    const std::string& LastToolTipText() const { return FLastToolTipText; }
    // Change marks: a bar in the gutter beside every line changed since the
    // file was loaded, in the unsaved colour until the next save, then in the
    // saved colour. They belong to the control's document and go with their
    // lines; the document's line-state stream keeps them when the pane is
    // stored and after a save.
    std::vector<TLineChange> LineChanges() const;
    void MarkLinesSaved();
    void StoreLineStates(TInkoraEditorCollectionItem* document);
    void RestoreLineStates(TInkoraEditorCollectionItem* document);
    void FormatUppercaseExecute() { ConvertSelectionCase(TCaseCommand::Upper); }
    void FormatLowercaseExecute() { ConvertSelectionCase(TCaseCommand::Lower); }
    void FormatInvertCaseExecute() { ConvertSelectionCase(TCaseCommand::Invert); }
    void FormatTitleCaseExecute() { ConvertSelectionCase(TCaseCommand::Title); }
    void FormatCaseUpdate(TAction& action);
    // The clipboard, undo and select-all commands of the active pane.
    enum TEditCommand { ecUndo, ecRedo, ecCut, ecCopy, ecPaste, ecSelectAll };
    template <TEditCommand C>
    void EditCommandExecute() { EditCommand(C); }
    template <TEditCommand C>
    void EditCommandUpdate(TAction& action) { EditCommandState(C, action); }
    void EditCommand(TEditCommand command);
    void EditCommandState(TEditCommand command, TAction& action);
    template <int N>
    void actSetBMExecute() { ToggleBookmark(N); }
    template <int N>
    void actGoBMExecute() { GotoBookmark(N); }
    template <int N>
    void actGoBMUpdate(TAction& action) {
        int line = 0;
        action.Enabled = BookmarkLine(N, line);
    }
    void EditClearBookmarksExecute();
    void ViewShowMatchedTokensExecute();
    void ViewShowMatchedTokensUpdate(TAction& action);
    void ViewToggleRulerExecute();
    void ViewToggleRulerUpdate(TAction& action);
    // The column ruler above the primary pane.
    TSynEditRuler* Ruler() const { return SynEditRuler1; }
    void ViewEnlargeFontExecute();
    void ViewReduceFontExecute();
#ifdef LM_TEST_HOOKS
    // The automation socket's "pane" requests.
    std::string PaneAutomation(const std::string& request);
#endif

    // --- search commands (InkoraSearch_wx.cpp) ------------------------------------------
    TSearchCommands& Search() { return *FSearch; }
    void AddSearchActions();
    template <void (TSearchCommands::*F)()>
    void SearchExecute();
    template <void (TSearchCommands::*F)(TAction&)>
    void SearchUpdate(TAction& action);

    // --- docking and tool windows (InkoraToolWindows_wx.cpp) -----------------------------
    // Tool windows register with it: a name, a caption and a creator.
    TDockHandler& DockHandler() { return *m_dockHandler; }
    TfrmClips* Clips() const { return frmClips; }
    TfrmGlobalBookmarks* GlobalBookmarks() const { return frmGlobalBookmarks; }
    TfrmInkoraMessages* InkoraMessages() const { return frmInkoraMessages; }
    void SaveDesktop();
    void LoadDesktop();
#ifdef LM_TEST_HOOKS
    // The automation socket's "dock" requests: "" lists every tool window's
    // place and visibility; "into NAME PANEL", "tab NAME TARGET", "float NAME
    // X Y W H", "pin NAME" arrange them.
    std::string DockAutomation(const std::string& request);
#endif

    // --- lint, renumbering and refactoring (InkoraLint_wx.cpp) ---------------------------
    // Puts the lint panel into the frame: the panel's one hosting call.
    void HostLintPanel(wxWindow* panel);
    // Asks for a lint pass of the active Lumora document (its lists are
    // emptied for any other document).
    void UpdateLintScan();
    void ClearLintResults();
    // A document was shown: the syntax errors go, a pass is asked for.
    void LintDocumentShown();
    // The support engine checking single lines, once it is wired in: read
    // when the scanner starts. Its events go to the two handlers below.
    ILMSyntaxEngine* LintSyntaxEngine = nullptr;
    void SyntaxCheckCompleted(const TLMStringList& errors);
    void SyntaxLineChecked(const std::string& errorText, const std::string& errorSnippet,
                           const std::string& lineNumber);
    // Renumbers the selected lines through the renumbering dialog.
    void RenumberLines();
    // Renames a variable (1), label (2) or named form (3) through the refactoring dialog.
    void RefactorIdentifier(int itemType);
    // Moves the caret to a Lumora line reference and to a label or a text on that line.
    // Every jump of the tool windows: the place left goes on the jump
    // history, then the caret goes to the program line reference and to the
    // label (selected) or text on that line.
    void GotoReference(const std::string& reference, const std::string& label, const std::string& text);
    void GotoLintReference(const std::string& reference, const std::string& label, const std::string& text);
    // A Ctrl+click on a token of a Lumora program: a line number of at most
    // five digits goes to that line, a quick-jump name to its target. False
    // when the token is neither.
    bool SynTokenClick(const std::string& token);
    // While debugging: the program named by the string at a position of the
    // active pane is listed as a debugger source. False when nothing was asked.
    bool ListProgramNamedAt(int position);
    void RefactorVariableExecute() { RefactorIdentifier(1); }
    void RefactorLabelExecute() { RefactorIdentifier(2); }
    void RefactorNamedFormExecute() { RefactorIdentifier(3); }
    void RefactorLineReNumExecute() { RenumberLines(); }
    void RefactorRenameUpdate(TAction& action);
    void RefactorLineReNumUpdate(TAction& action);
    TLintPanel* LintPanel() const;
    // The last delivered pass (completion items, parameter hints, rename
    // lists); null when none shows.
    const TLMLintReport* LintReport() const;
    TLMScanThread* LintThread() const;
#ifdef LM_TEST_HOOKS
    // The automation socket's "lint" requests.
    std::string LintAutomation(const std::string& request);
#endif

    // --- the Lumora debugger (lumora/LMDebuggerUI_wx.cpp) --------------------------------
    void AddDebuggerActions();
    TLMDebuggerUI* Debugger() const { return m_debugger.get(); }
    template <int N>
    void DebuggerCommandExecute() { DebuggerCommand(N); }
    template <int N>
    void DebuggerCommandUpdate(TAction& action) { DebuggerCommandState(N, action); }
    void DebuggerCommand(int command);
    void DebuggerCommandState(int command, TAction& action);

    // --- spell checking, camel caps and the editor's pop-up menu (InkoraSpell_wx.cpp) ---
    static constexpr int SPELL_INDICATOR = 14;
    void AddSpellActions();
    void SetupSpellCheck(wxStyledTextCtrl* editor);
    // At set-up: the system dictionary as "English" when the user has none, the camel-caps list.
    void SetupSpellChecking();
    // The spell checker after the options (detached, its dictionary reloaded).
    void ApplySpellCheckOptions();
    TSynSpellCheck& SpellChecker();
    bool SpellCheckAvailable();
    wxStyledTextCtrl* SpellCheckedEditor() const { return FSpellAttached; }
    void ToolsSpellCheckActiveExecute();
    void ToolsSpellCheckActiveUpdate(TAction& action);
    template <int N>
    void ToolsSpellCheckScopeExecute() { ToolsSpellCheckScope(N); }
    template <int N>
    void ToolsSpellCheckScopeUpdate(TAction& action) { ToolsSpellCheckScopeState(N, action); }
    void ToolsSpellCheckScope(int scope);
    void ToolsSpellCheckScopeState(int scope, TAction& action);
    void DetachSpellChecker();
    // Underlines the misspelled words of the lines in view (now, or once the waiting events ran).
    void MarkMisspelledWords();
    void MarkMisspelledWordsLater();
    // The underlined ranges of a control's document (start, end).
    std::vector<std::pair<int, int>> MisspelledRanges(wxStyledTextCtrl* editor) const;
    void FormatCamelCapsExecute();
    void FormatCamelCapsUpdate(TAction& action);
    // The pop-up menus of a pane and what their choices do.
    std::string SpellWordUnderTest(wxStyledTextCtrl* editor, const wxPoint& where);
    std::unique_ptr<wxMenu> BuildSpellMenu(const std::vector<std::string>& suggestions);
    void SpellMenuChoice(wxStyledTextCtrl* editor, int id, const std::string& word,
                         const std::vector<std::string>& suggestions);
    std::unique_ptr<wxMenu> BuildEditorMenu();
    void EditorMenuChoice(wxStyledTextCtrl* editor, int id);
    // Before a pane's pop-up menu: its pane active, the caret at the mouse with eoRightMouseMovesCursor.
    void PrepareEditorPopup(wxStyledTextCtrl* editor, const wxPoint& where);
    void ShowEditorPopup(wxStyledTextCtrl* editor, const wxPoint& where);

    // --- user tools, plug-ins, tool windows, Help and the update check (InkoraTools_wx.cpp) ---
    void AddToolsActions();
    void SetupToolsAndPlugins();
    void LoadPlugins(const std::string& folder);
    void CloseToolsAndPlugins();
    void IdleUpdateCheck();
    template <int N>
    void ToolUserToolExecute() { UserToolExecute(N); }
    template <int N>
    void ToolUserToolUpdate(TAction& action) { UserToolState(N, action); }
    void UserToolExecute(int tag);
    void UserToolState(int tag, TAction& action);
    void ResetUserToolActions();
    void UpdateUserToolActions();
    void ToolsConfigureUserToolsExecute();
    TMacroRecorder& MacroRecorder();
    void ToolsMacroUpdate(TAction& action);
    void ToolsRecordMacroExecute();
    void ToolsPauseMacroRecordingExecute();
    void ToolsStopMacroExecute();
    void ToolsPlaybackMacroExecute();
    void ToolsSaveMacroExecute();
    void ToolsLoadMacroExecute();
    void RegisterPluginCommand(const InkoraPluginCommand& command);
    bool PluginCommandEnabled(TPluginCommandKind kind) const;
    void RunPluginCommand(const std::string& caption);
    void RemovePluginMenuItems();
    void ToolsPluginsMenuUpdate(TAction& action);
    void FormatTextTransformsMenuUpdate(TAction& action);
    // Appends the plug-ins' transform commands (all, or those of one Format
    // place) to a menu with their ids and states; the number appended.
    int AppendPluginTransforms(wxMenu& menu, bool textMenuOnly);
    // Runs the plug-in command of a menu id; false when it is none.
    bool RunPluginMenuItem(int id);
    // The plug-in commands as actions of the key bindings.
    void AddPluginBindings(kw::TkwActionKeyBindings& bindings);
    void BindPluginCommand(int id);
    void ToolsLoadedPluginsExecute();
    void BuildToolWindowsMenu();
    void ToggleToolWindow(const std::string& window, int lintPage);
    // The dock drawers: 0 left, 1 right, 2 bottom.
    template <int N>
    void DockDrawerExecute() { ToggleDockDrawer(N); }
    template <int N>
    void DockDrawerUpdate(TAction& action) { DockDrawerState(N, action); }
    void ToggleDockDrawer(int drawer);
    void DockDrawerState(int drawer, TAction& action);
    // The help search toolbar (a docking toolbar pane, hidden at first).
    void CreateHelpSearchToolbar();
    void HelpSearchEntered(const std::string& text);
    void actHelpSearchExecute();
    void actHelpSearchUpdate(TAction& action);
    std::string UserGuidePath() const;
    void HelpInkoraHelpExecute();
    void HelpInkoraHelpUpdate(TAction& action);
    void HelpTipOfTheDayExecute();
    void HelpContextHelpExecute();
    void LaunchContextHelp(const std::string& word);
    void HelpManualLoggingExecute();
    void HelpManualLoggingUpdate(TAction& action);
    void NotCompletedExecute();
    void DisabledUpdate(TAction& action);
    void HelpAboutInkoraLMExecute();
    // Tells the user about the crash reports the last runs left (once each).
    void ShowCrashReports();
    // Exercises the crash report (shown with the debugerr switch).
    void actAbortErrorExecute();
    void actAbortErrorUpdate(TAction& action);
    void HelpExportLanguageSettingsExecute();
    void HelpImportLanguageSettingsExecute();
    void ImportLanguageSettings(const std::string& fileName);
    void ActCheckForUpdateExecute();
    void HTTPUpdate21NewVersionFound(bool forced, size_t count);
    void CreateUpdateGlyph();
    void PlaceUpdateGlyph();
    void ShowUpdateGlyph(int glyph, const std::string& hint, void (TfrmInkoraMain::*click)());
    void HideUpdateGlyph();
    void UpdateFoundClick();
    void UpdateCompletedClick();
    void UpdateFailedClick();
    TEditorTools& EditorTools();
#ifdef LM_TEST_HOOKS
    std::string ToolsAutomation(const std::string& request);
#endif

    // --- toolbars (InkoraToolbars_wx.cpp) ------------------------------------------------
    // The toolbars of action buttons as panes of the docking's top dock.
    void CreateToolbars();
    // Another toolbar (of controls) in the window's list, hidden at first.
    void AddToolbarPane(wxAuiToolBar* bar, const std::string& name, const std::string& caption);
    wxAuiToolBar* Toolbar(const std::string& name);
    bool IsToolbarShown(const std::string& name);
    void SetToolbarShown(const std::string& name, bool shown);
    // The View toggles of the toolbars, by their place in the window's list.
    template <int N>
    void ViewToolbarExecute() { ViewToolbarToggle(N); }
    template <int N>
    void ViewToolbarUpdate(TAction& action) { ViewToolbarState(N, action); }
    void ViewToolbarToggle(int toolbar);
    void ViewToolbarState(int toolbar, TAction& action);
    // Each toolbar's caption and whether it is shown, in the window's order.
    std::vector<std::pair<std::string, bool>> ToolbarStates();
    void ToggleToolbar(const std::string& caption);
    // View > Toolbars (and the toolbars' pop-up menu): one checked item per toolbar above the customizer.
    void BuildToolbarsMenu();
    void BuildToolbarsMenu(wxMenu& menu);
    // The toolbar customizer: each toolbar's buttons shown or taken off and
    // their order, kept in the window-settings file.
    void ViewToolbarCustomizerExecute();
    void LoadToolbarCustomizations();
    // The toolbars' places and visibility from the window-settings file, and back.
    void RestoreToolbarLayout();
    void SaveToolbarPositions();
    // Glyph size and floating from the options.
    void ApplyToolbarSettings();
#ifdef LM_TEST_HOOKS
    std::string ToolbarAutomation();
#endif

    TActionList& ActionList() { return *ActionList1; }
    TTBMRUList FilesMRU;
    TTBMRUList SessionMRU;
    bool RecoveryDone() const { return FRecoveryDone; }
    bool FirstIdleDone() const { return !FFirstIdle; }
    TEditorTimings& Timings() { return m_timings; }
#ifdef LM_TEST_HOOKS
    // The next save fails in the file layer with this error (0: none).
    int SaveFaultForTesting = 0;
#endif

private:
    void FormCreate();
    void InitializeEditor();
    void CreateActions();
    void AssignEventHandlers();
    void CreateEditorPane();
    void ApplicationEvents1Idle(wxIdleEvent& event);
    void AutoSaveTimer1Timer(wxTimerEvent& event);
    void ApplyAutoSaveTimer();
    void ShowSelectionLengthPane(bool show);
    void FormCloseQuery(wxCloseEvent& event);
    void FormClose();
    void SaveSettingsOnClose();
    void FormKeyDown(wxKeyEvent& event);
    void OnEditorChange(wxStyledTextEvent& event);
    void OnEditorUpdateUI(wxStyledTextEvent& event);
    void OnEditorPainted(wxStyledTextEvent& event);
    void FileTabChanged(int index);
    // The status bar once the events waiting now are handled, for the
    // caret's moves: the bar repaints itself at once on every change, which
    // would paint the window twice for one keystroke.
    void UpdateStatusBarLater();
    bool m_statusPending = false;
    void RebuildMRUMenus();
    // The editing-control document of an item, made or refilled as needed.
    void EnsureEditorDocument(TInkoraEditorCollectionItem* document);
    void DetachPane();
    // The control's save point now matches the document: it is not modified.
    void MarkDocumentSaved(TInkoraEditorCollectionItem* document);
    void FileOpen(const std::string& fileName, bool secure);
    std::string PromptSaveFileName(TInkoraEditorCollectionItem* document, bool copy, int& highlighterIndex);
    std::string PromptProgramFileName(TInkoraEditorCollectionItem* document, int& highlighterIndex);
    int FindDocument(const std::string& fileName) const;
    void CloseTheWindow(bool withoutSaving);

    void CreateDocking(wxWindow* editorArea);
    void DockTabSetUnDock(TDockTabSet& strip, const std::string& target);
    void CreateToolWindows();

    TdmIKG& m_dataModule;
    std::unique_ptr<TDockHandler> m_dockHandler;
    TfrmClips* frmClips = nullptr;
    TfrmGlobalBookmarks* frmGlobalBookmarks = nullptr;
    TfrmInkoraMessages* frmInkoraMessages = nullptr;
    std::unique_ptr<TInkoraEditorCollection> FDocuments;
    std::unique_ptr<TEditorObject> FPrimaryEditor;
    std::unique_ptr<TEditorObject> FSecondaryEditor;
    TSynEditRuler* SynEditRuler1 = nullptr;
    int m_highlighterMenuBase = 0;  // the first command id of View > Highlighter
    std::vector<std::string> m_highlighterMenuNames;
    TSynEditRuler* SynEditRuler2 = nullptr;
    wxSplitterWindow* pnlEditorsArea = nullptr;
    int FSplitPercent = 50;
    std::unique_ptr<TSynEditStyler> CreatePaneControls(TEditorObject& pane, TSynEditRuler*& ruler);
    // Styles the pane's control with the shown document's highlighter.
    std::unique_ptr<TSynEditStyler> m_primaryStyler, m_secondaryStyler;
    TSynEditStyler* m_styler = nullptr;  // the active pane's
    TEditorObject* FActiveEditor = nullptr;
    std::unique_ptr<TActionList> ActionList1;
    std::unique_ptr<TSearchCommands> FSearch;
    std::unique_ptr<TActionStack<TAction>> FActionStack;
    wxTimer tmrAutoSave;
    // The toolbars (name, caption) in the window's order, and the Toolbars menu's parts.
    std::vector<std::pair<std::string, std::string>> m_toolbarPanes;
    std::vector<int> m_toolbarMenuIds;
    wxMenuItem* ToolbarSeperatorItem = nullptr;

    bool FClosing = false;
    bool FFirstIdle = true;
    bool FRecoveryDone = false;
    bool FExitWithoutSaving = false;
    bool FAutoSavePending = false;
    bool FSyncing = false;
    bool FClosingDocument = false;
    bool FDebugErrors = false;
    wxStyledTextCtrl* FSpellAttached = nullptr;
    bool FSpellMarkPending = false;
    std::string FLastOpenFolder;
    std::string FLastSaveFolder;
    int FProgramVersionIndex = 0;
    kw::TStringList FPendingPrograms;

    std::vector<TSynTokenMatch> FTokenMatches;
    bool FShowMatchedTokens = false;
    int FMatchResult = 0;
    TSynTokenMatched FMatched;
    void OnMarginClick(wxStyledTextEvent& event);
    void OnEditorModified(wxStyledTextEvent& event);
    // The bookmarks' lines, found in one walk over the markers: the actions'
    // updates ask for each of the ten on every idle pass, and each marker
    // search walks all lines. Any marker or line change forgets them.
    struct TBookmarkCache {
        void* Document = nullptr;
        bool Valid = false;
        std::array<int, 10> Lines{};
    };
    mutable TBookmarkCache m_bookmarkCache;

    // Lint (InkoraLint_wx.cpp).
    void CreateLintTools();
    void BindTokenClick(wxStyledTextCtrl* editor);
    void IdleLint();
    void StopLintScan();
    void ScanThreadGetSource(std::string& source, std::string& currentLine, TLMOptions& options);
    void AnalyseCrossReferences(TLMScanThread& sender);
    void ShowLintMarks();
    void ApplyToolEdits(const std::string& before, const std::vector<TTextEdit>& edits);
    struct TLintToolsDeleter {
        void operator()(TLintTools* tools) const;
    };
    // Declared before the lint: it goes after the lint's thread, which uses its syntax engine.
    std::unique_ptr<TLMDebuggerUI> m_debugger;
    std::unique_ptr<TLintTools, TLintToolsDeleter> m_lint;
    struct TEditorToolsDeleter {
        void operator()(TEditorTools* tools) const;
    };
    std::unique_ptr<TEditorTools, TEditorToolsDeleter> m_tools;
    struct TOptionsCommandsDeleter {
        void operator()(TOptionsCommands* commands) const;
    };
    std::unique_ptr<TOptionsCommands, TOptionsCommandsDeleter> m_options;
    bool FLintScanSuspended = false;
    void OnEditorMouseWheel(wxMouseEvent& event);

    // Completion (InkoraCompletion_wx.cpp).
    void SetupCodeProposal(wxStyledTextCtrl* editor);
    void OnEditorCharAdded(wxStyledTextEvent& event);
    void OnProposalSelected(wxStyledTextEvent& event);
    void OnEditorKeyDown(wxKeyEvent& event);
    void ShowProposalList(const std::string& input);
    wxTimer tmrCodeProposal;
    wxTimer tmrParamLookup;
    bool FCodeProposalShowing = false;
    std::vector<TProposalItem> FProposalItems;  // the lint's entries as the list opened
    std::vector<int> FProposalShown;            // the entries shown, by index
    TParamHintTip FParamHintShown;

    // Hover hints (InkoraHints_wx.cpp).
    void SetupHoverHints(wxStyledTextCtrl* editor);
    void OnEditorMouseMove(wxMouseEvent& event);
    TSynTokenPos FMouseCharPos{-1, -1};  // 0-based character and line; -1 off the text
    std::string FLastToolTipText;
    wxTimer tmrToolTip;
    kw::TkwHintWindow2* FHintWindow = nullptr;

    bool m_inIdle = false;
    bool m_openingRun = false;  // the pane is frozen while queued open requests are taken
    bool m_loadingText = false;
    int m_commandDepth = 0;
    bool m_closeAllowed = false;
    TEditorTimings m_timings;
};

}  // namespace inkora
