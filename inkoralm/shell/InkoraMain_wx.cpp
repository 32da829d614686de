#include "shell/InkoraMain_wx.h"

#include "dialogs/OptionsCommands_wx.h"
#include "shell/CrashReport.h"

#include "shell/DockHandler_wx.h"

#include "dialogs/SynEditStyler_wx.h"
#include "dialogs/SynRuler_wx.h"
#include "dialogs/TipOfTheDay_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwFormState_wx.h"
#include "kw/kwLibrary.h"
#include "kw/kwSpeedBtns_wx.h"
#include "lumora/LMDebuggerUI_wx.h"
#include "shell/InkoraApplyOptions.h"
#include "shell/InkoraDDEModule.h"
#include "shell/InkoraFileTabs_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraLint_wx.h"
#include "shell/InkoraRecovery.h"
#include "shell/InkoraSearch_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"
#include "shell/MRUMenus_wx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>

namespace inkora {

namespace {

// The status bar's panes: caret, editor mode, the document's state, the
// selection mode, file type, the file's folder, the selection's length, the
// lint's counts, file count, whether the Lumora support runtime is ready.
enum StatusPane {
    spRowCol, spMode, spDirty, spSelectionMode, spFileType, spFilePath, spSelTextLength, spLMHWE, spFileCount,
    spLMSupport, STATUS_PANES
};
constexpr int STATUS_WIDTHS[STATUS_PANES] = {80, 80, 110, 90, 80, -1, 40, 140, 30, 150};

int64_t monotonicNow() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The editing control's own document of an item.
class TScintillaDocument : public TEditorDocument {
public:
    TScintillaDocument(wxStyledTextCtrl* editor, void* pointer) : Editor(editor), Pointer(pointer) {}
    ~TScintillaDocument() override { Editor->ReleaseDocument(Pointer); }
    wxStyledTextCtrl* Editor;
    void* Pointer;
    int LoadedVersion = -1;
    // Modified in a way the control's save point does not know (recovered, or
    // changed on disk and kept).
    bool ForcedModified = false;
};

TScintillaDocument* scintillaDocument(TInkoraEditorCollectionItem* document) {
    return document == nullptr ? nullptr : dynamic_cast<TScintillaDocument*>(document->EditorDocument.get());
}

int eolModeOf(TLineEnds ends) {
    switch (ends) {
        case TLineEnds::CRLF: return wxSTC_EOL_CRLF;
        case TLineEnds::CR: return wxSTC_EOL_CR;
        case TLineEnds::LF: break;
    }
    return wxSTC_EOL_LF;
}

// Puts single-byte text into the control as its whole text, without undo history.
void loadEditorText(wxStyledTextCtrl* editor, const std::string& bytes) {
    std::string utf8 = kw::cp1252ToUtf8(bytes);
    // No change notifications while the text goes in: the toolkit would copy
    // the whole text into each event, and nothing listens for a load.
    struct Quiet {
        wxStyledTextCtrl* editor;
        int mask;
        ~Quiet() { editor->SetModEventMask(mask); }
    } quiet{editor, editor->GetModEventMask()};
    editor->SetModEventMask(0);
    editor->SetReadOnly(false);
    editor->SetUndoCollection(false);
    editor->ClearAll();
    editor->Allocate(int(utf8.size()) + 1);
    if (!utf8.empty()) editor->AppendTextRaw(utf8.data(), int(utf8.size()));
    editor->SetUndoCollection(true);
    editor->EmptyUndoBuffer();
    editor->SetSavePoint();
}

// The control's text as single-byte text.
std::string editorTextBytes(wxStyledTextCtrl* editor) {
    int length = editor->GetLength();
    const char* text = length > 0 ? editor->GetCharacterPointer() : "";
    return kw::utf8ToCp1252(std::string_view(text, size_t(length)));
}

// Pauses the idle pump's open requests while a command runs.
class TCommandScope {
public:
    explicit TCommandScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~TCommandScope() { --m_depth; }
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

private:
    int& m_depth;
};

}  // namespace

// --- creation and set-up -------------------------------------------------------------------

TfrmInkoraMain::TfrmInkoraMain(TdmIKG& dataModule)
    : wxFrame(nullptr, wxID_ANY, "Inkora LM Edition", wxDefaultPosition, wxSize(900, 650)),
      m_dataModule(dataModule),
      tmrAutoSave(this) {
    FormCreate();
    CreateEditorPane();
    CreateDocking(pnlEditorsArea);
    CreateStatusBar(STATUS_PANES);
    GetStatusBar()->SetStatusWidths(STATUS_PANES, STATUS_WIDTHS);
    ActionList1 = std::make_unique<TActionList>(*this);
    CreateLintTools();
    CreateActions();
    Bind(wxEVT_CLOSE_WINDOW, &TfrmInkoraMain::FormCloseQuery, this);
}

TfrmInkoraMain::~TfrmInkoraMain() {
    // FormDestroy: the documents (their monitors and editing-control
    // documents) go while the control still exists.
    tmrAutoSave.Stop();
    m_dockHandler.reset();
    ActionList1->Suspended = true;
    if (m_openingRun) {
        m_openingRun = false;
        FActiveEditor->FileTabs->Thaw();
        FActiveEditor->Editor->Thaw();
    }
    for (TEditorObject* pane : {FPrimaryEditor.get(), FSecondaryEditor.get()})
        if (pane != nullptr && pane->Editor != nullptr) pane->Editor->SetDocPointer(nullptr);
    if (FDocuments) {
        FDocuments->OnDeleting = nullptr;
        FDocuments->Clear();
    }
    SetInkoraUI(nullptr);
}

void TfrmInkoraMain::FormCreate() {
    FClosing = false;
    CreateDataSubFolders(GetDataFolder());
}

void TfrmInkoraMain::CreateEditorPane() {
    // The editors area: the primary pane, and the split view's secondary pane
    // below or beside it on demand.
    pnlEditorsArea = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME);
    pnlEditorsArea->SetMinimumPaneSize(40);
    FPrimaryEditor = std::make_unique<TEditorObject>();
    FSecondaryEditor = std::make_unique<TEditorObject>();
    FSecondaryEditor->IsPrimary = false;
    m_primaryStyler = CreatePaneControls(*FPrimaryEditor, SynEditRuler1);
    m_secondaryStyler = CreatePaneControls(*FSecondaryEditor, SynEditRuler2);
    FPrimaryEditor->FileTabs->OnChange = [this](int index) { FileTabChanged(index); };
    FSecondaryEditor->FileTabs->OnChange = [this](int index) {
        if (FClosing || FClosingDocument) return;
        ActivateEditor(*FSecondaryEditor);
        FileTabChanged(index);
    };
    FSecondaryEditor->Editor->GetParent()->Hide();
    pnlEditorsArea->Initialize(FPrimaryEditor->Editor->GetParent());
    pnlEditorsArea->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        event.Skip();
        const wxSize area = pnlEditorsArea->GetClientSize();
        const int whole = pnlEditorsArea->GetSplitMode() == wxSPLIT_HORIZONTAL ? area.GetHeight() : area.GetWidth();
        if (whole > 0) FSplitPercent = 100 * (whole - event.GetSashPosition()) / whole;
    });
    // Double-clicking the sash keeps the split (the toolkit would unsplit).
    pnlEditorsArea->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    FActiveEditor = FPrimaryEditor.get();
    m_styler = m_primaryStyler.get();
    // The search commands; their results window registers with the docking.
    FSearch = std::make_unique<TSearchCommands>(*this);
}

std::unique_ptr<TSynEditStyler> TfrmInkoraMain::CreatePaneControls(TEditorObject& pane, TSynEditRuler*& ruler) {
    auto* panel = new wxPanel(pnlEditorsArea, wxID_ANY);
    pane.FileTabs = new TFileTabs(panel);
    auto* editor = new wxStyledTextCtrl(panel, wxID_ANY);
    pane.Editor = editor;
    // A fixed-pitch face for the text and the gutter's line numbers.
    wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("DejaVu Sans Mono"));
    editor->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    editor->StyleClearAll();
    editor->SetMarginWidth(0, editor->TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
    editor->SetMarginWidth(1, 0);
    editor->SetScrollWidthTracking(true);
    editor->SetScrollWidth(1);
    // The column ruler above the text, hidden until the options or the View command show it.
    ruler = new TSynEditRuler(panel);
    ruler->SetSynEdit(editor);
    ruler->SetShowSelection(pane.IsPrimary);
    ruler->SetColorStyle(csGradientRaised);
    ruler->SetFont(font.Scaled(0.8f));
    ruler->Hide();
    // The highlighter button beside the tabs: the highlighter the pane
    // paints with ("Default": the document's own); a click offers the others.
    // A flat split button: either part offers the highlighters.
    auto* button = new kw::TkwSpeedButtonCtrl(panel, wxID_ANY, "Default");
    button->Model().SetStyle(kw::sbsMenu);
    button->Model().SetFlat(true);
    button->Model().SetUseXPTheme(false);
    button->Model().SetMenuButtonWidth(16);
    pane.HighlighterButton = button;
    auto choose = [this, &pane, button] {
        ActivateEditor(pane);
        wxMenu menu;
        menu.Append(1, "Default");
        menu.AppendSeparator();
        const std::vector<std::string> languages = HighlighterLanguages();
        for (size_t i = 0; i < languages.size(); ++i) menu.Append(int(i) + 2, ToWx(languages[i]));
        const int chosen = button->GetPopupMenuSelectionFromUser(menu, wxPoint(0, button->GetSize().y));
        if (chosen == 1) SelectHighlighter("Default");
        if (chosen >= 2 && size_t(chosen - 2) < languages.size()) SelectHighlighter(languages[size_t(chosen - 2)]);
    };
    button->Model().OnClick = choose;
    button->Model().OnMenuDropDown = choose;
    auto* tabsRow = new wxBoxSizer(wxHORIZONTAL);
    tabsRow->Add(pane.FileTabs, 1, wxEXPAND);
    tabsRow->Add(button, 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(tabsRow, 0, wxEXPAND);
    column->Add(ruler, 0, wxEXPAND);
    column->Add(editor, 1, wxEXPAND);
    panel->SetSizer(column);
    // The pane whose control gets the focus becomes the active one.
    editor->Bind(wxEVT_SET_FOCUS, [this, &pane](wxFocusEvent& event) {
        event.Skip();
        if (!FClosing) CallAfter([this, &pane] {
            if (!FClosing && pane.Editor->HasFocus()) ActivateEditor(pane);
        });
    });
    return std::make_unique<TSynEditStyler>(editor);
}

void TfrmInkoraMain::InitializeEditor() {
    FAutoSavePending = false;
    FLastOpenFolder.clear();
    FLastSaveFolder.clear();
    FActionStack = std::make_unique<TActionStack<TAction>>(25);
    FFirstIdle = true;
    FExitWithoutSaving = false;
    FRecoveryDone = false;
    std::string ignored;
    FDebugErrors = kw::FindSwitchValue("debugerr", kw::editorSwitchChars(), true, ignored);
    FDocuments = std::make_unique<TInkoraEditorCollection>();
    // A document that goes while the pane that is not active shows it: that
    // pane forgets it and the split view closes, the remaining document in
    // the primary pane. (The active pane's own close shows another document.)
    FDocuments->OnDeleting = [this](TInkoraEditorCollectionItem* document) {
        TEditorObject& other = GetOtherEditor();
        if (other.Document != document) return;
        other.Document = nullptr;
        other.Editor->SetDocPointer(nullptr);
        if (!IsSplitViewVisible()) return;
        CallAfter([this] {
            if (FClosing || !IsSplitViewVisible()) return;
            TInkoraEditorCollectionItem* kept =
                FPrimaryEditor->Document != nullptr ? FPrimaryEditor->Document : FSecondaryEditor->Document;
            CloseSplitView();
            if (kept != nullptr && FPrimaryEditor->Document != kept) ShowDocument(false, IndexOfDocument(kept), true);
        });
    };
    // The monitors report from their threads; the window handles it on its own.
    FDocuments->NotifyWindow = [this](int id, bool deleted) {
        CallAfter([this, id, deleted] {
            if (deleted) {
                WMFileDeleted(id);
            } else {
                WMFileChanged(id);
            }
        });
    };
    FSyncing = false;
    FPendingPrograms.SetSorted(true);
    FilesMRU.HidePathExtension = false;
    FilesMRU.MaxItems = 10;
    FilesMRU.Prefix = "MRU";
    FilesMRU.OnClick = [this](TTBMRUList& sender, const std::string& name) { FilesMRUClick(sender, name); };
    SessionMRU.AddFullPath = false;
    SessionMRU.MaxItems = 10;
    SessionMRU.Prefix = "MRU";
    SessionMRU.OnClick = [this](TTBMRUList& sender, const std::string& name) { SessionMRUClick(sender, name); };
    LoadMRUList(FilesMRU, DataFilePath(DataFile::FilesMRU));
    LoadMRUList(SessionMRU, DataFilePath(DataFile::SessionMRU));
    FilesMRU.OnChange = [this](TTBMRUList&) { RebuildMRUMenus(); };
    SessionMRU.OnChange = [this](TTBMRUList&) { RebuildMRUMenus(); };
    RebuildMRUMenus();
}

void TfrmInkoraMain::AssignEventHandlers() {
    // Both panes' controls get the same handlers; they act on the active pane.
    for (TEditorObject* pane : {FPrimaryEditor.get(), FSecondaryEditor.get()}) {
        wxStyledTextCtrl* editor = pane->Editor;
        editor->Bind(wxEVT_STC_CHANGE, &TfrmInkoraMain::OnEditorChange, this);
        editor->Bind(wxEVT_STC_UPDATEUI, &TfrmInkoraMain::OnEditorUpdateUI, this);
        editor->Bind(wxEVT_STC_PAINTED, &TfrmInkoraMain::OnEditorPainted, this);
        SetupEditorFeatures(editor);
        FSearch->AttachEditor(editor);
        editor->Bind(wxEVT_STC_SAVEPOINTLEFT, [this](wxStyledTextEvent&) { UpdateStatusBar(); });
        editor->Bind(wxEVT_STC_SAVEPOINTREACHED, [this](wxStyledTextEvent&) { UpdateStatusBar(); });
    }
    Bind(wxEVT_IDLE, &TfrmInkoraMain::ApplicationEvents1Idle, this);
    Bind(wxEVT_CHAR_HOOK, &TfrmInkoraMain::FormKeyDown, this);
    Bind(wxEVT_TIMER, &TfrmInkoraMain::AutoSaveTimer1Timer, this, tmrAutoSave.GetId());
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        ActionList1->UpdateAll();
        event.Skip();
    });
    ActionList1->OnExecute = [this](TAction& action) {
        FActionStack->Push(&action);
        // A crash report carries the last commands.
        if (CrashReporterInstalled()) {
            std::vector<std::string> names;
            for (int i = 0; i < FActionStack->Count(); ++i) names.push_back(FActionStack->GetItem(i)->Name());
            SetCrashActionStack(names);
        }
    };
}

void TfrmInkoraMain::DMEditorSetup() {
    AssignEventHandlers();
    InitializeEditor();
    LoadLumoraUserWords();
    ActionList1->Suspended = true;
    try {
        kw::RestoreFormState(*this, DataFilePath(DataFile::VisParm), false, true);
    } catch (const kw::Exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("DMEditorSetup\r\n   Exception: ") + failure.what());
    }
    kw::EnsureFormOnScreen(*this);
    SetupToolsAndPlugins();
    RestoreToolbarLayout();
    LoadDesktop();
    SetupOptionsCommands();
    // The highlighters' colours of the data folder (the editor options file
    // joins them with the options dialog).
    m_dataModule.LoadHighlighterColors();
    RebuildHighlighterMenu();
    ApplyOptions();
    ActionList1->Suspended = false;
    UpdateStatusBar();
}

// --- auto-save ---------------------------------------------------------------------------

void TfrmInkoraMain::ApplyAutoSaveTimer() {
    const TGenOptions& options = m_dataModule.GenOptions;
    if (options.TimedSave) {
        tmrAutoSave.Start(AutoSaveIntervalMs(options.TimedSaveInterval), wxTIMER_ONE_SHOT);
    } else {
        tmrAutoSave.Stop();
    }
}

void TfrmInkoraMain::AutoSaveTimer1Timer(wxTimerEvent&) {
    tmrAutoSave.Stop();
    FAutoSavePending = true;
    wxWakeUpIdle();
}

// --- the idle pump -------------------------------------------------------------------------

void TfrmInkoraMain::ApplicationEvents1Idle(wxIdleEvent& event) {
    event.Skip();
    if (FClosing || m_inIdle || IsBeingDeleted()) return;
    m_inIdle = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inIdle};

    if (FFirstIdle) {
        FFirstIdle = false;
        try {
            RecoverLostFiles();
        } catch (const std::exception& failure) {
            LogMessage(LOG_MAIN_FORM, std::string("RecoverLostFiles\r\n   Exception: ") + failure.what());
        }
        FRecoveryDone = true;
        ShowTipOfTheDay(this, false);
        IdleUpdateCheck();
    }
    IdleLint();
    if (FActiveEditor->Changed) {
        FActiveEditor->Changed = false;
        UpdateLintScan();
    }
    FSearch->Idle();
    if (FActiveEditor->Document != nullptr) UpdateSameIdentifierWord();
    if (FAutoSavePending) {
        FAutoSavePending = false;
        StoreEditorState();
        ApplyAutoSaveTimer();
    }
    ActionList1->UpdateAll();
    if (InkoraDDEManager != nullptr && FRecoveryDone && m_commandDepth == 0) {
        if (InkoraDDEManager->RequestCount() > 0) {
            // A run of several requests (the command line, a second start
            // with many files) paints the pane and the status bar once, at
            // its end, not once for every document on the way.
            if (!m_openingRun && InkoraDDEManager->RequestCount() > 1) {
                m_openingRun = true;
                FActiveEditor->Editor->Freeze();
                FActiveEditor->FileTabs->Freeze();
            }
            HandleDDE();
        } else if (FDocuments->Count() == 0) {
            TCommandScope command(m_commandDepth);
            NewDocument(-1, 0);
        }
    }
    if (m_openingRun && (InkoraDDEManager == nullptr || InkoraDDEManager->RequestCount() == 0 || m_commandDepth > 0 ||
                         !OpenDialogs().empty())) {
        m_openingRun = false;
        FActiveEditor->FileTabs->Thaw();
        FActiveEditor->Editor->Thaw();
        UpdateStatusBar();
    }
    if (InkoraDDEManager != nullptr && InkoraDDEManager->RequestCount() > 0) {
        // One request per pass, and the next pass at once.
        event.RequestMore();
    } else if (m_timings.Settled == 0 && FRecoveryDone && FDocuments->Count() > 0) {
        m_timings.Settled = monotonicNow();
    }
}

void TfrmInkoraMain::HandleDDE() {
    TCommandScope command(m_commandDepth);
    try {
        TDDERequestRecord request;
        InkoraDDEManager->PopRequest(request);
        if (request.Kind == DDE_REQUEST_OPEN) {
            OpenFiles(request.FileName, false);
        } else {
            LogMessage(LOG_MAIN_FORM, "HandleDDE Unknown Request: " + std::to_string(request.Kind) +
                                          " FileName:" + request.FileName);
        }
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("HandleDDE Request: \r\n  Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::OpenRequestArrived() {
    if (FRecoveryDone && !FClosing && m_commandDepth == 0 && !m_inIdle && OpenDialogs().empty()) {
        HandleDDE();
    } else {
        wxWakeUpIdle();
    }
}

// --- documents in the pane ---------------------------------------------------------------------

int TfrmInkoraMain::IndexOfDocument(const TInkoraEditorCollectionItem* document) const {
    return FDocuments->IndexOf(document);
}

void TfrmInkoraMain::EnsureEditorDocument(TInkoraEditorCollectionItem* document) {
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    TScintillaDocument* own = scintillaDocument(document);
    if (own == nullptr) {
        own = new TScintillaDocument(editor, editor->CreateDocument());
        document->EditorDocument.reset(own);
    }
    editor->SetDocPointer(own->Pointer);
    if (own->LoadedVersion == document->TextVersion) return;
    std::string text = document->GetText();
    m_loadingText = true;
    try {
        loadEditorText(editor, text);
    } catch (...) {
        m_loadingText = false;
        throw;
    }
    m_loadingText = false;
    document->LineEnds = DetectLineEnds(text, IsLumoraDocument(document) ? TLineEnds::CRLF : TLineEnds::LF);
    editor->SetEOLMode(eolModeOf(document->LineEnds));
    own->LoadedVersion = document->TextVersion;
    own->ForcedModified = document->Modified;
    RestoreLineStates(document);
}

void TfrmInkoraMain::DetachPane() {
    TEditorObject& pane = *FActiveEditor;
    pane.Document = nullptr;
    pane.Modified = false;
    pane.Empty = true;
    pane.Editor->SetDocPointer(nullptr);
}

void TfrmInkoraMain::ShowDocument(bool storeFirst, int index, bool full) {
    if (FSyncing || index < 0 || index >= FDocuments->Count()) return;
    if (storeFirst) StoreEditorState();
    TInkoraEditorCollectionItem* document = FDocuments->GetItem(index);
    TEditorObject& pane = *FActiveEditor;
    wxStyledTextCtrl* editor = pane.Editor;
    m_timings.ShowRequested = monotonicNow();
    m_timings.Painted = 0;
    editor->Freeze();
    try {
        pane.Document = document;
        pane.Empty = false;
        pane.Modified = false;
        FDocuments->CurrentDocument = document;
        EnsureEditorDocument(document);
        AttachHighlighter(document);
        if (pane.HighlighterButton) {
            pane.HighlighterButton->SetLabel("Default");
            // A debugger source keeps the Lumora highlighter.
            pane.HighlighterButton->Enable(!document->IsListing);
        }
        int line = std::max(0, document->CaretY - 1);
        int lineStart = editor->PositionFromLine(std::min(line, editor->GetLineCount() - 1));
        int position = editor->PositionRelative(lineStart, std::max(0, document->CaretX - 1));
        if (position < lineStart) position = editor->GetLineEndPosition(line);
        editor->GotoPos(position);
        editor->SetFirstVisibleLine(std::max(0, document->TopLine - 1));
        editor->SetOvertype(!document->InsertMode);
        editor->SetReadOnly(document->ReadOnly);
    } catch (...) {
        editor->Thaw();
        throw;
    }
    editor->Thaw();
    if (full) {
        LoadCompletionList();
        PaintMatchedTokens();
        FSyncing = true;
        pane.FileTabs->SetSelected(index);
        FSyncing = false;
        if (IsShown() && OpenDialogs().empty()) editor->SetFocus();
        LintDocumentShown();
    }
    UpdateStatusBar();
}

void TfrmInkoraMain::StoreEditorState() {
    TEditorObject& pane = *FActiveEditor;
    TInkoraEditorCollectionItem* document = pane.Document;
    if (document == nullptr) return;
    if (pane.Kind != 0) throw EInkoraUnknownException("Unknown VisibleEditor Type");
    wxStyledTextCtrl* editor = pane.Editor;
    int position = editor->GetCurrentPos();
    int line = editor->LineFromPosition(position);
    document->CaretY = line + 1;
    document->CaretX = editor->CountCharacters(editor->PositionFromLine(line), position) + 1;
    document->InsertMode = !editor->GetOvertype();
    document->TopLine = editor->GetFirstVisibleLine() + 1;
    TScintillaDocument* own = scintillaDocument(document);
    document->Modified = pane.Modified || editor->GetModify() || (own != nullptr && own->ForcedModified);
    StoreBookmarks(document);
    if (pane.Modified) {
        document->StoreText(editorTextBytes(editor));
        pane.Modified = false;
        StoreLineStates(document);
    }
}

void TfrmInkoraMain::RebuildFileTabs() {
    for (TEditorObject* pane : Panes()) {
        if (pane != FActiveEditor && !IsSplitViewVisible()) continue;
        TFileTabs* tabs = pane->FileTabs;
        tabs->BeginUpdate();
        tabs->Clear();
        for (int i = 0; i < FDocuments->Count(); ++i) tabs->Add(ToWxOneLine(FDocuments->GetItem(i)->ExtractName()));
        tabs->SetSelected(IndexOfDocument(pane->Document));
        tabs->EndUpdate();
    }
    UpdateStatusBar();
}

void TfrmInkoraMain::ReloadPanes() {
    TEditorObject& pane = *FActiveEditor;
    TInkoraEditorCollectionItem* document = pane.Document;
    if (document == nullptr) return;
    wxStyledTextCtrl* editor = pane.Editor;
    int position = editor->GetCurrentPos();
    int top = editor->GetFirstVisibleLine();
    EnsureEditorDocument(document);
    RestoreBookmarks(document);
    pane.Modified = false;
    editor->GotoPos(std::min(position, editor->GetLength()));
    editor->SetFirstVisibleLine(top);
    editor->SetReadOnly(document->ReadOnly);
    pane.Changed = IsLumoraDocument(document);
    UpdateStatusBar();
}

std::string TfrmInkoraMain::DocumentText(TInkoraEditorCollectionItem* document) {
    if (document != nullptr && document == FActiveEditor->Document) return editorTextBytes(FActiveEditor->Editor);
    return document == nullptr ? std::string() : document->GetText();
}

bool TfrmInkoraMain::DocumentModified(TInkoraEditorCollectionItem* document) {
    if (document == nullptr) return false;
    if (document != FActiveEditor->Document) return document->Modified;
    TScintillaDocument* own = scintillaDocument(document);
    return FActiveEditor->Editor->GetModify() || (own != nullptr && own->ForcedModified);
}

void TfrmInkoraMain::MarkDocumentSaved(TInkoraEditorCollectionItem* document) {
    if (TScintillaDocument* own = scintillaDocument(document)) own->ForcedModified = false;
    if (document != nullptr && document == FActiveEditor->Document) {
        MarkLinesSaved();
        StoreLineStates(document);
    }
}

void TfrmInkoraMain::RunCommand(const std::function<void()>& command) {
    TCommandScope scope(m_commandDepth);
    try {
        command();
    } catch (const kw::EAbort&) {
        // A cancelled command ends in silence.
    } catch (const std::exception& failure) {
        ShowMessageDlg(this, failure.what(), mtError, mbOK);
    }
    UpdateStatusBar();
}

void TfrmInkoraMain::FileTabChanged(int index) {
    if (FSyncing) return;
    RunCommand([&] { ShowDocument(true, index, true); });
}

// --- editing-control events ------------------------------------------------------------------

void TfrmInkoraMain::OnEditorChange(wxStyledTextEvent& event) {
    event.Skip();
    if (m_loadingText) return;  // the document's own text put into the control
    FActiveEditor->Changed = true;
    FActiveEditor->Modified = true;
}

void TfrmInkoraMain::OnEditorUpdateUI(wxStyledTextEvent& event) {
    UpdateStatusBarLater();
    // Insert toggles the overwrite mode and its caret.
    if (auto* editor = dynamic_cast<wxStyledTextCtrl*>(event.GetEventObject()); editor != nullptr && m_options)
        m_options->ApplyCaretShape(editor);
    TSynEditRuler* ruler = FActiveEditor->IsPrimary ? SynEditRuler1 : SynEditRuler2;
    if (ruler->IsShown()) ruler->EditorStatusChanged();
    if (event.GetUpdated() & (wxSTC_UPDATE_CONTENT | wxSTC_UPDATE_SELECTION)) PaintMatchedTokens();
    UpdateGutterTexts();
    event.Skip();
}

void TfrmInkoraMain::OnEditorPainted(wxStyledTextEvent& event) {
    if (m_timings.Painted == 0 && m_timings.ShowRequested != 0) m_timings.Painted = monotonicNow();
    event.Skip();
}

void TfrmInkoraMain::UpdateStatusBarLater() {
    if (m_statusPending) return;
    m_statusPending = true;
    CallAfter([this] {
        m_statusPending = false;
        UpdateStatusBar();
    });
}

void TfrmInkoraMain::UpdateStatusBar() {
    wxStatusBar* bar = GetStatusBar();
    // The status bar repaints the window at once on every change: a run of
    // opens shows it when the run ends.
    if (bar == nullptr || FClosing || m_openingRun) return;
    std::vector<std::string> texts = StatusTexts();
    for (int i = 0; i < STATUS_PANES; ++i)
        if (bar->GetStatusText(i) != ToWxOneLine(texts[size_t(i)])) bar->SetStatusText(ToWxOneLine(texts[size_t(i)]), i);
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    SetTitle(document == nullptr ? wxString("Inkora LM Edition")
                                 : ToWxOneLine(document->ExtractName()) + " - Inkora LM Edition");
}

void TfrmInkoraMain::ShowSelectionLengthPane(bool show) {
    int widths[STATUS_PANES];
    std::copy(std::begin(STATUS_WIDTHS), std::end(STATUS_WIDTHS), widths);
    if (!show) widths[spSelTextLength] = 0;
    if (wxStatusBar* bar = GetStatusBar()) bar->SetStatusWidths(STATUS_PANES, widths);
}

std::vector<std::string> TfrmInkoraMain::StatusTexts() const {
    std::vector<std::string> texts(STATUS_PANES);
    texts[spLMSupport] = SyntaxEngineIsReady && SyntaxEngineIsReady() ? "LM Support Available" : "LM Support Unavailable";
    TInkoraEditorCollectionItem* document = FActiveEditor->Document;
    wxStyledTextCtrl* editor = FActiveEditor->Editor;
    if (document != nullptr) {
        int position = editor->GetCurrentPos();
        int line = editor->LineFromPosition(position);
        int column = editor->CountCharacters(editor->PositionFromLine(line), position) + 1;
        texts[spRowCol] = CaretPositionText(line + 1, column);
        texts[spMode] =
            EditorModeText(document->IsListing, document->ReadOnly, editor->GetReadOnly(), editor->GetOvertype());
        TScintillaDocument* own = scintillaDocument(document);
        bool modified = document->Modified || editor->GetModify() || (own != nullptr && own->ForcedModified);
        texts[spDirty] = DocumentStateText(
            DocumentStateCode(document->ReadOnly, document->IsListing, document->Secure, document->Untitled, modified),
            document->Untitled);
        const int selectionMode = editor->GetSelectionMode();
        texts[spSelectionMode] = SelectionModeText(selectionMode == wxSTC_SEL_LINES       ? TSelectionMode::Line
                                                   : selectionMode == wxSTC_SEL_RECTANGLE ? TSelectionMode::Column
                                                                                          : TSelectionMode::Normal);
        texts[spFileType] = LanguageOf(document);
        texts[spFilePath] = document->Untitled ? std::string() : kw::extractFilePath(document->FileName);
        // With the selection-length hint on, the length shows at the mouse instead.
        if (!m_dataModule.GenOptions.SelLengthTooltip)
            texts[spSelTextLength] = std::to_string(editor->CountCharacters(editor->GetSelectionStart(),
                                                                            editor->GetSelectionEnd()));
        if (m_lint && IsLumoraDocument(document)) texts[spLMHWE] = m_lint->CountText;
    }
    texts[spFileCount] = std::to_string(FDocuments ? FDocuments->Count() : 0);
    return texts;
}

// --- keys, attention ----------------------------------------------------------------------------

void TfrmInkoraMain::FormKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    int modifiers = event.GetModifiers();
    int count = FDocuments ? FDocuments->Count() : 0;
    int current = IndexOfDocument(FActiveEditor->Document);
    if (key == WXK_TAB && (modifiers == wxMOD_CONTROL || modifiers == (wxMOD_CONTROL | wxMOD_SHIFT)) && count > 0) {
        int next = modifiers == wxMOD_CONTROL ? (current + 1) % count : (current <= 0 ? count - 1 : current - 1);
        FileTabChanged(next);
        return;
    }
    if (key == WXK_F4 && modifiers == wxMOD_CONTROL && current >= 0) {
        RunCommand([&] { CloseDocument(current, true); });
        return;
    }
    // Ctrl+Alt with a letter or digit: the editing control takes that pair
    // for AltGr and types the character before the menu's accelerator is
    // looked at, so the command bound to it runs here first.
    if (event.RawControlDown() && event.AltDown() && !event.MetaDown() &&
        ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))) {
        kw::TShortCut shortCut = kw::TShortCut(key) | kw::scCtrl | kw::scAlt;
        if (event.ShiftDown()) shortCut |= kw::scShift;
        if (TAction* action = ActionList1->FindByShortCut(shortCut)) {
            ActionList1->Execute(action->Name());
            return;
        }
    }
    event.Skip();
}

void TfrmInkoraMain::RequestAttention() {
    if (!IsIconized() && IsActive()) return;
    if (m_dataModule.GenOptions.FlashOnAction) {
        RequestUserAttention(wxUSER_ATTENTION_INFO);
    } else {
        if (IsIconized()) Iconize(false);
        Raise();
    }
}

// --- auto-recovery and file changes ---------------------------------------------------------

void TfrmInkoraMain::RegisterRecoveryEntry(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document->Secure || document->TempFileName.empty()) return;
    try {
        TRecoveryList(DataFilePath(DataFile::ARDetails)).Register(document->TempFileName, document->FileName);
    } catch (const kw::Exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("RegisterRecoveryEntry\r\n   Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::RemoveRecoveryEntry(TInkoraEditorCollectionItem* document) {
    if (document == nullptr || document->TempFileName.empty()) return;
    try {
        TRecoveryList(DataFilePath(DataFile::ARDetails)).Remove(document->TempFileName);
    } catch (const kw::Exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("RemoveRecoveryEntry\r\n   Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::RecoverLostFiles() {
    TRecoveryList list(DataFilePath(DataFile::ARDetails));
    auto entries = list.Entries();
    // The copies of documents this start has opened already are no lost files.
    std::erase_if(entries, [this](const auto& entry) {
        for (int i = 0; i < FDocuments->Count(); ++i)
            if (FDocuments->GetItem(i)->TempFileName == entry.first) return true;
        return false;
    });
    if (entries.empty()) return;
    TCommandScope command(m_commandDepth);
    if (MessageDlg("Inkora has detected lost files from the last time it ran.\r\n\r\nIf you would like Inkora to try "
                   "and recover them now click YES,otherwise it will delete the auto recovery information and any "
                   "changes you had will be lost.",
                   mtConfirmation, mbYesNo) != mrYes) {
        list.EraseAll();
        return;
    }
    for (const auto& [copy, fileName] : entries) {
        list.Remove(copy);
        TInkoraEditorCollectionItem* document = FDocuments->Add();
        try {
            document->OpenRecovered(fileName, copy);
            document->Highlighter = HighlighterForFile(fileName);
            RegisterRecoveryEntry(document);
            RebuildFileTabs();
            ShowDocument(true, IndexOfDocument(document), true);
            UpdateMRUList(FilesMRU, fileName, true);
        } catch (const std::exception&) {
            if (FActiveEditor->Document == document) DetachPane();
            FDocuments->Delete(IndexOfDocument(document));
            RebuildFileTabs();
            ShowInformation("Inkora was unable to properly recover the data for: \r\n" + fileName);
            kw::deleteFile(copy);
        }
    }
}

void TfrmInkoraMain::WMFileChanged(int documentId) {
    TInkoraEditorCollectionItem* document = FDocuments ? FDocuments->FindByID(documentId) : nullptr;
    if (document == nullptr || FClosing) return;
    RequestAttention();
    bool reload = AutoReloadOnChange;
    if (!reload) {
        if (!IsIconized()) Raise();
        TCommandScope command(m_commandDepth);
        reload = MessageDlg("The Date/Time on " + document->ExtractName() +
                                " was modified from another application.\r\n\r\nDo you want to reload it?",
                            mtWarning, mbYesNo) == mrYes;
        document = FDocuments->FindByID(documentId);  // the answer took a while
        if (document == nullptr) return;
    }
    if (reload) {
        try {
            document->Reload();
            if (document == FActiveEditor->Document) ReloadPanes();
        } catch (const std::exception& failure) {
            ShowInformation(failure.what());
        }
    } else {
        document->UpdateFileAge();
        document->Modified = true;
        if (TScintillaDocument* own = scintillaDocument(document)) own->ForcedModified = true;
        if (document == FActiveEditor->Document) FActiveEditor->Modified = true;
    }
    document->ResumeMonitor();
    UpdateStatusBar();
}

void TfrmInkoraMain::WMFileDeleted(int documentId) {
    TInkoraEditorCollectionItem* document = FDocuments ? FDocuments->FindByID(documentId) : nullptr;
    if (document == nullptr || FClosing) return;
    RequestAttention();
    if (!IsIconized()) Raise();
    TCommandScope command(m_commandDepth);
    bool recreate = MessageDlg("The original file, " + document->ExtractName() +
                                   ", appears to have been deleted.\r\n\r\nDo you want to recreate it?",
                               mtWarning, mbYesNo) == mrYes;
    document = FDocuments->FindByID(documentId);
    if (document == nullptr) return;
    if (document == FActiveEditor->Document) StoreEditorState();
    if (!recreate || !document->SaveToFile(document->FileName, m_dataModule.GenOptions.CreateBackups, false)) {
        document->MarkFileMissing();
    } else if (document == FActiveEditor->Document) {
        FActiveEditor->Editor->SetSavePoint();
        if (TScintillaDocument* own = scintillaDocument(document)) own->ForcedModified = false;
    }
    document->ResumeMonitor();
    UpdateStatusBar();
}

// --- closing ---------------------------------------------------------------------------------------

void TfrmInkoraMain::CloseTheWindow(bool withoutSaving) {
    if (withoutSaving) FExitWithoutSaving = true;
    Close();
}

void TfrmInkoraMain::FormCloseQuery(wxCloseEvent& event) {
    if (FClosing) return;
    // Never from inside a dialog's own loop: the dialog answers first.
    if (!OpenDialogs().empty() && event.CanVeto()) {
        event.Veto();
        return;
    }
    std::string ignored;
    FExitWithoutSaving = FExitWithoutSaving ||
                         kw::FindSwitchValue("forcenosaveclose", kw::editorSwitchChars(), true, ignored);
    if (!FExitWithoutSaving) {
        TCommandScope command(m_commandDepth);
        try {
            SaveModifiedDocuments(true);
        } catch (const kw::EAbort&) {
            if (event.CanVeto()) {
                event.Veto();
                return;
            }
        }
    }
    // Nothing is asked any more while the window closes.
    try {
        FActiveEditor->Editor->SetSavePoint();
        FActiveEditor->Modified = false;
        for (int i = 0; i < FDocuments->Count(); ++i) {
            TInkoraEditorCollectionItem* document = FDocuments->GetItem(i);
            document->Modified = false;
            if (TScintillaDocument* own = scintillaDocument(document)) own->ForcedModified = false;
        }
    } catch (const std::exception&) {
    }
    FormClose();
    Destroy();
}

void TfrmInkoraMain::FormClose() {
    FClosing = true;
    try {
        ActionList1->Suspended = true;
        StopLintScan();
        SaveSettingsOnClose();
        CloseToolsAndPlugins();
    } catch (const std::exception&) {
    }
}

void TfrmInkoraMain::SaveSettingsOnClose() {
    try {
        try {
            kw::SaveFormState(*this, DataFilePath(DataFile::VisParm), false);
        } catch (const kw::Exception& failure) {
            LogMessage(LOG_MAIN_FORM,
                       std::string("Closing Options Save Ini File Form State\r\n   Exception: ") + failure.what());
        }
        SaveDesktop();
        Hide();
        CloseAllDocuments(false);
        FilesMRU.SaveToIni(DataFilePath(DataFile::FilesMRU));
        SessionMRU.SaveToIni(DataFilePath(DataFile::SessionMRU));
        SaveToolbarPositions();
        m_dataModule.GenOptions.SaveToFile();
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("Closing Options Save\r\n   Exception: ") + failure.what());
    }
}

kw::TWindowState TfrmInkoraMain::GetWindowState() const {
    if (IsIconized()) return kw::wsMinimized;
    if (IsMaximized()) return kw::wsMaximized;
    return kw::wsNormal;
}

void TfrmInkoraMain::SetWindowState(kw::TWindowState state) {
    switch (state) {
        case kw::wsMinimized: Iconize(true); break;
        case kw::wsMaximized: Maximize(true); break;
        case kw::wsNormal:
            if (IsIconized()) Iconize(false);
            if (IsMaximized()) Maximize(false);
            break;
    }
}

// --- recent lists in the menus -------------------------------------------------------------------

void TfrmInkoraMain::RebuildMRUMenus() {
    if (TAction* files = ActionList1->Find("actReopenFile"); files != nullptr && files->Submenu != nullptr)
        FillMRUMenu(*files->Submenu, FilesMRU);
    if (TAction* sessions = ActionList1->Find("actReopenSession"); sessions != nullptr && sessions->Submenu != nullptr)
        FillMRUMenu(*sessions->Submenu, SessionMRU);
}

void TfrmInkoraMain::ShowToolbarDropDown(TAction& action, wxWindow* toolbar) {
    TTBMRUList& list = action.Name() == "actReopenSession" ? SessionMRU : FilesMRU;
    if (list.Count() == 0) return;
    // Below the toolbar, where the mouse pressed the button.
    wxPoint mouse = toolbar->ScreenToClient(wxGetMousePosition());
    wxPoint below = toolbar->ClientToScreen(wxPoint(mouse.x, toolbar->GetSize().GetHeight()));
    ShowMRUPopup(this, list, below);
}

}  // namespace inkora
