// The debugger in the main window (see LMDebuggerUI_wx.h): the "Debug"
// menu's commands, the engine's events, the gutter, and the tool windows'
// default place under the editing pane.
#include "lumora/LMDebuggerUI_wx.h"

#include "kw/kwLibrary.h"
#include "lumora/LMDebuggerForms.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraActions_wx.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/DockHandler_wx.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/InkoraToolLists.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textdlg.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace inkora {

namespace {

constexpr int BREAKPOINT_MARKER = 10;  // the pane's debugger markers (InkoraPanes_wx.cpp)
constexpr int EXECUTION_MARKER = 11;
// The execution line's background: a light maroon (the control colours a
// line's background, not its text, so black text stays readable on it).
constexpr int EXECUTION_LINE_MARKER = 15;  // after the lint's markers 12-14
constexpr int DEBUG_MARGIN = 2;

using M = TfrmInkoraMain;
constexpr auto MENU = TActionPlace::Menu;
constexpr auto CHECK = TActionPlace::MenuCheck;

#define DEBUGGER_BUTTON(name, caption, shortcut, command, place, art)                                        \
    {name, "Debugger", caption, shortcut, "&Debug", place, art, &M::DebuggerCommandExecute<command>, \
     &M::DebuggerCommandUpdate<command>}
#define DEBUGGER_ROW(name, caption, shortcut, command, place) DEBUGGER_BUTTON(name, caption, shortcut, command, place, nullptr)

const TActionDef DEBUGGER_ACTIONS[] = {
    DEBUGGER_BUTTON("DebuggerActivate", "&Activate LM Debugger", "Ctrl+Alt+D", dcActivate, CHECK, wxART_EXECUTABLE_FILE),
    {"-", "", "", "", "&Debug", MENU, nullptr, nullptr, nullptr},
    DEBUGGER_BUTTON("DebuggerRun", "&Run Program", "F9", dcRun, MENU, wxART_GO_FORWARD),
    DEBUGGER_BUTTON("DebuggerBreak", "Program &Break", "", dcBreak, MENU, wxART_STOP),
    DEBUGGER_BUTTON("DebuggerReset", "&Terminate Program", "Ctrl+F2", dcReset, MENU, wxART_CROSS_MARK),
    DEBUGGER_ROW("DebuggerContinue", "Continue", "", dcContinue, MENU),
    DEBUGGER_ROW("DebuggerRetry", "Retry", "", dcRetry, MENU),
    {"-", "", "", "", "&Debug", MENU, nullptr, nullptr, nullptr},
    DEBUGGER_BUTTON("DebuggerStepLine", "Step Into Next &Line", "F7", dcStepLine, MENU, wxART_GO_DOWN),
    DEBUGGER_ROW("DebuggerStepClause", "Step Into Next &Clause", "Shift+F7", dcStepClause, MENU),
    DEBUGGER_BUTTON("DebuggerStepOverLine", "Step &Over Current Line", "F8", dcStepOverLine, MENU, wxART_REDO),
    DEBUGGER_ROW("DebuggerStepOverClause", "Step O&ver Current Clause", "Ctrl+F8", dcStepOverClause, MENU),
    DEBUGGER_BUTTON("DebuggerRunToLine", "Run To C&urrent Line", "F4", dcRunToLine, MENU, wxART_GOTO_LAST),
    DEBUGGER_ROW("DebuggerGoToLine", "GO To Current Line", "", dcGoToLine, MENU),
    DEBUGGER_ROW("DebuggerSyncDebugger", "S&yncronize Debugger To LM", "Shift+F5", dcSync, MENU),
    DEBUGGER_ROW("DebuggerIssueCMD", "Console Command", "Ctrl+F12", dcIssueCMD, MENU),
    DEBUGGER_BUTTON("DebuggerEvaluateModify", "&Evaluate/Modify", "Ctrl+F7", dcEvaluateModify, MENU, wxART_EDIT),
    {"-", "", "", "", "&Debug", MENU, nullptr, nullptr, nullptr},
    DEBUGGER_BUTTON("DebuggerToggleBreakpoint", "Toggle &Source Breakpoint", "F5", dcToggleBreakpoint, MENU, wxART_ADD_BOOKMARK),
    DEBUGGER_ROW("DebuggerAddBreakpoint", "&Add Breakpoint", "", dcAddBreakpoint, MENU),
    DEBUGGER_ROW("DebuggerEditBreakpoint", "&Edit Breakpoint", "", dcEditBreakpoint, MENU),
    DEBUGGER_ROW("DebuggerRemoveBreakpoint", "&Remove Breakpoint", "", dcRemoveBreakpoint, MENU),
    DEBUGGER_ROW("DebuggerAddWatch", "&Add Watch", "Ctrl+F5", dcAddWatch, MENU),
    DEBUGGER_ROW("DebuggerEditWatch", "&Edit Watch", "", dcEditWatch, MENU),
    DEBUGGER_ROW("DebuggerRemoveWatch", "&Remove Watch", "", dcRemoveWatch, MENU),
    {"-", "", "", "", "&Debug", MENU, nullptr, nullptr, nullptr},
    DEBUGGER_ROW("DebuggerOpenDebugSrcFile", "Open Debugger Source File", "", dcOpenDebugSrcFile, MENU),
    DEBUGGER_ROW("DebuggerToolWindowStatus", "&Debugger Status", "", dcToolWindowStatus, CHECK),
    DEBUGGER_ROW("DebuggerToolWindowItems", "Debugger &Items", "", dcToolWindowItems, CHECK),
    DEBUGGER_ROW("DebuggerToolWindowLMStatuses", "Debugger ST&ATUS Information", "", dcToolWindowLMStatuses, CHECK),
};
#undef DEBUGGER_ROW
#undef DEBUGGER_BUTTON

const char* const WINDOW_STATUS = "frmDebugStatus";
const char* const WINDOW_ITEMS = "frmDebugItems";
const char* const WINDOW_STATUSES = "frmDebugStatuses";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            size_t end = i;
            if (end > start && text[end - 1] == '\r') --end;
            if (i < text.size() || end > start) lines.push_back(text.substr(start, end - start));
            start = i + 1;
        }
    }
    return lines;
}

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

}  // namespace

// ---- the main window's part ------------------------------------------------------------------

void TfrmInkoraMain::AddDebuggerActions() {
    ActionList1->Add(DEBUGGER_ACTIONS);
    m_debugger = std::make_unique<TLMDebuggerUI>(*this, m_dataModule);
}

void TfrmInkoraMain::DebuggerCommand(int command) {
    if (m_debugger) m_debugger->Execute(command);
}

void TfrmInkoraMain::DebuggerCommandState(int command, TAction& action) {
    if (m_debugger) {
        m_debugger->Update(command, action);
    } else {
        action.Enabled = false;
    }
}

// ---- creation --------------------------------------------------------------------------------

TLMDebuggerUI::TLMDebuggerUI(TfrmInkoraMain& form, TdmIKG& dataModule)
    : m_form(form), m_dataModule(dataModule), m_engine(std::make_unique<TdmLMDebugger>()),
      m_pumpTimer(), m_alive(std::make_shared<bool>(true)) {
    m_engine->SetMainThreadPoster(FramePoster(m_form, m_alive));
    // The tool windows live in the main window's docking.
    RegisterToolWindow = [this](const std::string& name, const std::string& caption,
                                const TToolWindowCreator& creator) {
        m_form.DockHandler().RegisterToolWindow(name, caption,
                                                [creator](TfrmBaseDoc& window) { return creator(window.Body()); });
    };
    ShowToolWindow = [this](const std::string& name, bool visible) { m_form.DockHandler().SetShown(name, visible); };
    ToolWindowVisible = [this](const std::string& name) { return m_form.DockHandler().IsShown(name); };
    InputQuery = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        wxTextEntryDialog dialog(&m_form, ToWx(prompt), ToWx(caption), ToWx(value));
        TModalDialogScope scope(caption, prompt);
        if (dialog.ShowModal() != wxID_OK) return false;
        value = FromWx(dialog.GetValue());
        return true;
    };
    CreateToolWindows();
    AssignEvents();
    m_syntax = std::make_unique<TLMSyntaxUI>(m_form, m_dataModule);
    m_syntax->OnRuntimeMessage = [this](int source, const std::string& text, int level, int senderId) {
        RuntimeMessage(source, text, level, senderId);
    };
    m_form.ToggleBreakpointAt = [this](int line) { ToggleBreakpointAt(line); };
    m_form.Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        Idle();
    });
    m_pumpTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Idle(); });
    m_pumpTimer.Start(50);
}

TLMDebuggerUI::~TLMDebuggerUI() {
    m_pumpTimer.Stop();
    m_form.HoverEvaluationReady = nullptr;
    m_form.EvaluateHoverExpression = nullptr;
    m_syntax.reset();
    m_alive.reset();
    m_form.ToggleBreakpointAt = nullptr;
    m_engine->SetMainThreadPoster([](TMainThreadCall) {});
    m_engine.reset();
}

void TLMDebuggerUI::CreateToolWindows() {
    TdmLMDebugger& engine = *m_engine;
    RegisterToolWindow(WINDOW_STATUS, "LM Debugger Status", [this, &engine](wxWindow* parent) {
        StatusWindow = new TfrmDebugStatus(parent, engine);
        return StatusWindow;
    });
    RegisterToolWindow(WINDOW_ITEMS, "Debugger Items", [this, &engine](wxWindow* parent) {
        ItemsWindow = new TfrmDebugItems(parent, engine);
        ItemsWindow->RunAction = [this](const std::string& action) { m_form.ActionList().Execute(action); };
        return ItemsWindow;
    });
    RegisterToolWindow(WINDOW_STATUSES, "Debugger STATUS Information", [this, &engine](wxWindow* parent) {
        StatusesWindow = new TfrmDebugStatuses(parent, engine);
        StatusesWindow->OnCallStackJump = [this](const std::string& program, int32_t line, int32_t clause) {
            if (TInkoraEditorCollectionItem* document = FindDocumentNamed(program, true)) {
                ActivateDocument(document);
                ShowExecutionPoint(line, clause);
                m_form.ActiveEditor().Editor->SetFocus();
                return;
            }
            FPendingDebugJumps.push_back({program, line, clause});
            m_engine->ListClause(program);
        };
        return StatusesWindow;
    });
}

void TLMDebuggerUI::AssignEvents() {
    TdmLMDebugger& e = *m_engine;
    e.OnListing = [this](TdmLMDebugger&, const std::string& file, const std::vector<std::string>& lines,
                         const std::vector<std::string>& map) { ShowListing(file, lines, map); };
    e.OnCurrentLineChanged = [this](TdmLMDebugger&) { ShowCurrentLine(); };
    e.OnReady = [this](TdmLMDebugger&) {
        ShowDebuggerBreakpoints();
        if (CanUseStepCommands()) {
            m_form.RequestAttention();
            BringToFront();
        }
        m_marksDirty = true;
    };
    e.OnBreakpointsChanged = [this](TdmLMDebugger&) { ShowDebuggerBreakpoints(); };
    e.OnWatchesChanged = [this](TdmLMDebugger&, const std::vector<std::pair<std::string, std::string>>& watches) {
        if (ItemsWindow) ItemsWindow->SetWatches(watches);
    };
    e.OnStatusChanged = [this](TdmLMDebugger& engine) {
        const TDebugStateFlags flags = engine.GetStateFlags();
        if (HasFlag(flags, dsTerminate) && !HasFlag(flags, dsActiveSession)) {
            // The runtime has gone: its listings go with it.
            FPendingDebugJumps.clear();
            LeaveDebugSource();
        }
        if (StatusWindow) StatusWindow->UpdateStatus();
        m_marksDirty = true;
    };
    e.OnUserCommandOutput = [this](TdmLMDebugger& engine) {
        std::string text;
        for (const std::string& line : engine.GetUserOutput()) text += (text.empty() ? "" : "\r\n") + line;
        if (TfrmInkoraMessages* messages = m_form.InkoraMessages())
            messages->AddMessage("User CMD: " + engine.GetUserCommand(), text, mkLMDebugger);
    };
    // The answer to the pane's hover evaluation shows in the pane's hint window.
    e.OnToolTipEvaluated = [this](TdmLMDebugger&, const std::string& text) {
        m_lastToolTipText = text;
        m_form.HoverEvaluationAnswered(text);
    };
    e.OnStatusFiles = [this](TdmLMDebugger&, const std::vector<std::pair<std::string, TFileStat>>& files) {
        if (StatusesWindow) StatusesWindow->SetStatusFiles(files);
    };
    auto list = [this](void (TfrmDebugStatuses::*receiver)(const std::vector<std::string>&)) {
        return [this, receiver](TdmLMDebugger&, const std::vector<std::string>& rows) {
            if (StatusesWindow) (StatusesWindow->*receiver)(rows);
        };
    };
    e.OnStatusDrives = list(&TfrmDebugStatuses::SetStatusDrives);
    e.OnStatusStack = list(&TfrmDebugStatuses::SetCallStack);
    e.OnStatusStackResources = list(&TfrmDebugStatuses::SetStackResources);
    e.OnStatusEnv = list(&TfrmDebugStatuses::SetEnvironment);
    e.OnStatusAttributes = list(&TfrmDebugStatuses::SetAttributes);
    e.OnStatusSubstitutions = list(&TfrmDebugStatuses::SetSubstitutions);
    e.OnStatusConfig = list(&TfrmDebugStatuses::SetConfig);
    e.OnMessage = [this](TLMEngine&, int source, const std::string& text, int level, int senderId) {
        RuntimeMessage(source, text, level, senderId);
    };
    e.ShowInformation = [](TdmLMDebugger&, const std::string& text) { inkora::ShowInformation(text); };
    e.RepaintEditor = [this] { m_marksDirty = true; };
}

uint16_t TLMDebuggerUI::DebuggerPort() const {
    return EnginePort("INKORALM_DEBUGGER_PORT", m_dataModule.LMOptions.DebuggerPort);
}

// Options are read once the data modules exist: the first idle pass.
void TLMDebuggerUI::Setup() {
    m_setUp = true;
    for (TEditorObject* pane : m_form.Panes())
        pane->Editor->MarkerDefine(EXECUTION_LINE_MARKER, wxSTC_MARK_BACKGROUND, *wxWHITE, wxColour(230, 190, 190));
    // The pane's hover evaluation (LMToolTipEval) asks this engine while a
    // program stands in the shown listing.
    m_form.HoverEvaluationReady = [this] { return CanUseStepCommands(); };
    m_form.EvaluateHoverExpression = [this](const std::string& expression) {
        m_engine->Evaluate(expression, uint8_t(dsToolTipEval));
    };
    if (m_dataModule.LMOptions.AutoStartDebugger) {
        const std::string failure =
            m_engine->Server.Activate(m_engine->ListenAddress, DebuggerPort());
        if (!failure.empty()) LogMessage(LOG_LM_DEBUGGER, "Activate\r\n   Exception: " + failure);
    }
}

void TLMDebuggerUI::Idle() {
    // A message box shown from here runs its own loop, whose timer ticks come back here.
    if (m_inIdle) return;
    m_inIdle = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_inIdle};
    if (!m_setUp) Setup();
    m_engine->Pump();
    m_syntax->Idle();
    if (m_marksDirty || m_form.GetActiveDocument() != m_markedDocument) RefreshMarks();
}

// ---- commands -----------------------------------------------------------------------------

std::string TLMDebuggerUI::WordAtCaret() const { return WordAt(m_form.ActiveEditor().Editor->GetCurrentPos()); }

std::string TLMDebuggerUI::WordAt(int position) const {
    wxStyledTextCtrl* editor = m_form.ActiveEditor().Editor;
    if (m_form.GetActiveDocument() == nullptr || position < 0) return std::string();
    const int line = editor->LineFromPosition(position);
    const std::string text = FromWx(editor->GetLine(line));
    int column = position - editor->PositionFromLine(line);
    column = std::clamp(column, 0, int(text.size()));
    int start = column, end = column;
    while (start > 0 && identifierChar(text[size_t(start - 1)])) --start;
    while (end < int(text.size()) && identifierChar(text[size_t(end)])) ++end;
    std::string word = text.substr(size_t(start), size_t(end - start));
    // A subscript right after the name belongs to it: A(3), B$(I,2).
    if (end < int(text.size()) && text[size_t(end)] == '(') {
        const size_t close = text.find(')', size_t(end));
        if (close != std::string::npos) word = text.substr(size_t(start), close + 1 - size_t(start));
    }
    if (!word.empty() && word[0] == '\x01') return std::string();
    return word;
}

std::vector<std::string> TLMDebuggerUI::ActiveDocumentLines() const {
    TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
    if (document == nullptr) return {};
    if (document->IsListing) return document->ListingLines.Items();
    return splitLines(m_form.ActiveEditor().Editor == nullptr ? std::string()
                                                               : FromWx(m_form.ActiveEditor().Editor->GetText()));
}

int32_t TLMDebuggerUI::LineNumberAtCaret() const {
    return LumoraLineNumberAt(ActiveDocumentLines(), m_form.ActiveEditor().Editor->GetCurrentLine());
}

bool TLMDebuggerUI::IsDebugSourceActive() const {
    const TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
    return document != nullptr && document->IsListing;
}

bool TLMDebuggerUI::IsDebuggerActive() const { return m_engine->IsWaitingForInput(); }

bool TLMDebuggerUI::CanUseStepCommands() const {
    if (!IsDebugSourceActive() || !IsDebuggerActive()) return false;
    const TLMRuntimeState state = m_engine->GetRuntimeState();
    // Stopped: at a break or step (Step), by a force break (Attn), PAUSE or an error.
    return state == lmsStep || state == 2 || state == 4 || state == lmsError;
}

bool TLMDebuggerUI::CanListPrograms() const {
    if (!IsDebugSourceActive() || !IsDebuggerActive()) return false;
    const TLMRuntimeState state = m_engine->GetRuntimeState();
    // Attn, Error, Pause, Step or Ready.
    return state == 2 || state == lmsError || state == 4 || state == lmsStep || state == lmsReady;
}

void TLMDebuggerUI::Execute(int command) {
    TdmLMDebugger& e = *m_engine;
    switch (command) {
        case dcActivate: {
            const TDebugStateFlags flags = e.GetStateFlags();
            if (!e.Server.Active()) {
                const std::string failure =
                    e.Server.Activate(e.ListenAddress, DebuggerPort());
                if (!failure.empty()) ShowInformation(failure);
            } else if (HasFlag(flags, dsUserInput)) {
                e.Reset();
                e.Deactivate();
            } else if (HasFlag(flags, dsActiveSession)) {
                ShowInformation(
                    "You currently have an active debugger session in progress.  Terminate it before trying to "
                    "deactive the Debugger Engine");
            } else {
                e.Server.Deactivate();
            }
            break;
        }
        case dcRun: e.Run(); break;
        case dcBreak:
            e.SendForceBreak();
            e.RefreshAfterBreak();
            break;
        case dcReset: e.Reset(); break;
        case dcContinue: e.Continue(); break;
        case dcRetry: e.Retry(); break;
        case dcStepLine: e.StepClause(false); break;
        case dcStepClause: e.StepClause(true); break;
        case dcStepOverLine: e.StepOver(false); break;
        case dcStepOverClause: e.StepOver(true); break;
        case dcRunToLine:
        case dcGoToLine: {
            const int32_t line = LineNumberAtCaret();
            if (line < 0) {
                ShowInformation(command == dcRunToLine ? "Could not find a valid line number to execute to"
                                                       : "Could not find a valid line number to GO to");
            } else if (command == dcRunToLine) {
                e.RunToLine(line);
            } else {
                e.GoToLine(line);
            }
            break;
        }
        case dcSync: e.RefreshAfterBreak(); break;
        case dcIssueCMD: {
            std::string text;
            if (InputQuery("Advanced LM Debugger Commands", "Please enter the command you wish to execute", text) &&
                !TrimText(text).empty())
                e.SendUserCommand(TrimText(text));
            break;
        }
        case dcEvaluateModify: {
            auto* dialog = new TfrmEvaluate(&m_form, e);
            dialog->SetExpression(WordAtCaret());
            if (ModelessEvaluate) {
                EvaluateDialog = dialog;
                dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& event) {
                    if (event.GetEventObject() == dialog) EvaluateDialog = nullptr;
                    event.Skip();
                });
                dialog->Show();
            } else {
                TModalDialogScope scope("Evaluate Expression", "");
                EvaluateDialog = dialog;
                dialog->ShowModal();
                EvaluateDialog = nullptr;
                dialog->Destroy();
            }
            break;
        }
        case dcToggleBreakpoint: ToggleBreakpointAt(m_form.ActiveEditor().Editor->GetCurrentLine()); break;
        case dcAddBreakpoint: {
            const TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
            ShowToolWindow(WINDOW_ITEMS, true);
            ItemsWindow->AddBreakpoint(document ? document->FileName : std::string(), WordAtCaret());
            break;
        }
        case dcEditBreakpoint: ItemsWindow->EditBreakpoint(); break;
        case dcRemoveBreakpoint: ItemsWindow->RemoveBreakpoint(); break;
        case dcAddWatch:
            ShowToolWindow(WINDOW_ITEMS, true);
            ItemsWindow->Pages->SetSelection(0);
            ItemsWindow->AddWatch(WordAtCaret());
            break;
        case dcEditWatch: ItemsWindow->EditWatch(); break;
        case dcRemoveWatch: ItemsWindow->RemoveWatch(); break;
        case dcOpenDebugSrcFile: {
            wxFileDialog dialog(&m_form, "Open Debugger Source File", "", "", "Lumora programs (*.qd;*.lm)|*.qd;*.lm",
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            TModalDialogScope scope("Open Debugger Source File", "");
            // The runtime opens a file of this machine by its ":" (operating-system) path.
            if (dialog.ShowModal() == wxID_OK) e.ListClause(":" + FromWx(dialog.GetPath()));
            break;
        }
        case dcToolWindowStatus: ShowToolWindow(WINDOW_STATUS, !ToolWindowVisible(WINDOW_STATUS)); break;
        case dcToolWindowItems: ShowToolWindow(WINDOW_ITEMS, !ToolWindowVisible(WINDOW_ITEMS)); break;
        case dcToolWindowLMStatuses: ShowToolWindow(WINDOW_STATUSES, !ToolWindowVisible(WINDOW_STATUSES)); break;
        default: break;
    }
}

void TLMDebuggerUI::Update(int command, TAction& action) {
    const TdmLMDebugger& e = *m_engine;
    const TDebugStateFlags flags = e.GetStateFlags();
    const bool waiting = e.IsWaitingForInput();
    const bool ready = e.GetRuntimeState() == lmsReady;
    switch (command) {
        case dcActivate:
            action.Checked = e.Server.Active();
            break;
        case dcBreak:
            action.Enabled = HasFlag(flags, dsActiveSession) && !waiting && !HasFlag(flags, dsTerminate) &&
                             !e.GetProgramName().empty();
            break;
        case dcRun:
        case dcReset:
        case dcSync:
        case dcIssueCMD:
        case dcEvaluateModify:
        case dcAddWatch:
            action.Enabled = waiting;
            break;
        case dcContinue:
        case dcRetry:
            action.Enabled = waiting && !ready;
            break;
        case dcStepLine:
        case dcStepClause:
        case dcStepOverLine:
        case dcStepOverClause:
        case dcRunToLine:
        case dcGoToLine:
            action.Enabled = waiting && (CanUseStepCommands() || (ready && IsDebugSourceActive()));
            break;
        case dcToggleBreakpoint:
        case dcAddBreakpoint:
            action.Enabled = waiting && IsDebugSourceActive();
            break;
        case dcEditBreakpoint:
        case dcRemoveBreakpoint:
            action.Enabled = ItemsWindow != nullptr && !ItemsWindow->BreakpointRows().empty();
            break;
        case dcEditWatch:
        case dcRemoveWatch:
            action.Enabled = ItemsWindow != nullptr && !ItemsWindow->Watches().empty();
            break;
        case dcOpenDebugSrcFile:
            action.Enabled = waiting;
            break;
        case dcToolWindowStatus: action.Checked = ToolWindowVisible(WINDOW_STATUS); break;
        case dcToolWindowItems: action.Checked = ToolWindowVisible(WINDOW_ITEMS); break;
        case dcToolWindowLMStatuses: action.Checked = ToolWindowVisible(WINDOW_STATUSES); break;
        default: break;
    }
}

// ---- engine events ----------------------------------------------------------------------------

TInkoraEditorCollectionItem* TLMDebuggerUI::FindDocumentNamed(const std::string& fileName, bool ignoreCase) const {
    TInkoraEditorCollection& documents = m_form.Documents();
    for (int i = 0; i < documents.Count(); ++i) {
        TInkoraEditorCollectionItem* document = documents.GetItem(i);
        if (document->FileName == fileName) return document;
    }
    if (!ignoreCase) return nullptr;
    for (int i = 0; i < documents.Count(); ++i) {
        TInkoraEditorCollectionItem* document = documents.GetItem(i);
        if (document->IsListing && NamesProgram(document->FileName, fileName)) return document;
    }
    return nullptr;
}

void TLMDebuggerUI::ActivateDocument(TInkoraEditorCollectionItem* document) {
    if (document == m_form.GetActiveDocument()) return;
    m_form.ShowDocument(true, m_form.IndexOfDocument(document), true);
    m_form.RebuildFileTabs();
}

void TLMDebuggerUI::ShowListing(const std::string& fileName, const std::vector<std::string>& lines,
                                const std::vector<std::string>& clauseMap) {
    TInkoraEditorCollectionItem* document = FindDocumentNamed(fileName, false);
    m_form.StoreEditorState();
    if (document == nullptr) {
        document = m_form.Documents().Add();
        try {
            std::string text;
            for (const std::string& line : lines) text += line + "\r\n";
            kw::TMemoryStream stream(text);
            kw::TStringList listing, map;
            for (const std::string& line : lines) listing.Add(line);
            for (const std::string& entry : clauseMap) map.Add(entry);
            document->LoadListing(fileName, stream, listing, map);
            document->Highlighter = m_dataModule.SynLumoraSyn1;
        } catch (const std::exception& failure) {
            m_form.Documents().Delete(m_form.IndexOfDocument(document));
            LogMessage(LOG_LM_DEBUGGER, "ShowListing\r\n   Exception: " + std::string(failure.what()));
            return;
        }
    }
    if (document != m_form.GetActiveDocument()) m_form.ShowDocument(false, m_form.IndexOfDocument(document), true);
    m_form.RebuildFileTabs();
    // The engine shows the execution point after every listing; a listing of
    // another program (a name or a call-stack row) stays in front.
    m_keepListingInFront = m_engine->GetProgramName().empty() ||
                           FindDocumentNamed(m_engine->GetProgramName(), true) != document;
    if (!FPendingDebugJumps.empty() && FPendingDebugJumps.front().Program == document->FileName) {
        const TPendingJump jump = FPendingDebugJumps.front();
        FPendingDebugJumps.erase(FPendingDebugJumps.begin());
        ShowExecutionPoint(jump.Line, jump.Clause);
        m_form.ActiveEditor().Editor->SetFocus();
    }
    m_marksDirty = true;
}

void TLMDebuggerUI::LeaveDebugSource() {
    TInkoraEditorCollection& documents = m_form.Documents();
    bool anyListing = false;
    for (int i = 0; i < documents.Count(); ++i) anyListing = anyListing || documents.GetItem(i)->IsListing;
    if (!anyListing) return;
    m_form.StoreEditorState();
    const int active = std::max(0, m_form.IndexOfDocument(m_form.GetActiveDocument()));
    int kept = -1;
    for (int i = active; i < documents.Count() && kept < 0; ++i)
        if (!documents.GetItem(i)->IsListing) kept = i;
    for (int i = active - 1; i >= 0 && kept < 0; --i)
        if (!documents.GetItem(i)->IsListing) kept = i;
    if (kept < 0) {
        m_form.CloseAllDocuments(false);
    } else {
        m_form.ShowDocument(false, kept, true);
        for (int i = documents.Count() - 1; i >= 0; --i)
            if (documents.GetItem(i)->IsListing) m_form.CloseDocument(i, false);
    }
    m_marksDirty = true;
}

// Raising a window that is already in front would only cover the pane's
// hover hint (a popup stacked above it).
void TLMDebuggerUI::BringToFront() {
    if (!m_form.IsActive()) m_form.Raise();
}

void TLMDebuggerUI::ShowCurrentLine() {
    BringToFront();
    m_marksDirty = true;
    if (std::exchange(m_keepListingInFront, false)) return;
    if (m_form.GetActiveDocument() == nullptr || m_engine->GetProgramName().empty() ||
        HasFlag(m_engine->GetStateFlags(), dsListSource))
        return;
    TInkoraEditorCollectionItem* document = FindDocumentNamed(m_engine->GetProgramName(), true);
    if (document == nullptr) return;
    ActivateDocument(document);
    ShowExecutionPoint(m_engine->GetCurrentLine(), m_engine->GetCurrentClause());
    RefreshMarks();
    m_form.ActiveEditor().Editor->Refresh(false);
}

void TLMDebuggerUI::ShowExecutionPoint(int32_t lineNumber, int32_t clause) {
    TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
    if (document == nullptr) return;
    const int line = ExecutionLineOf(ActiveDocumentLines(), document->ClauseMap.Items(), lineNumber, clause);
    m_engine->SetCurrentEditLine(line < 0 ? 0 : line + 1);
    wxStyledTextCtrl* editor = m_form.ActiveEditor().Editor;
    if (line >= 0 && editor->GetCurrentLine() != line) {
        editor->GotoLine(line);
        editor->EnsureCaretVisible();
    }
    m_marksDirty = true;
}

void TLMDebuggerUI::ShowDebuggerBreakpoints() {
    if (ItemsWindow) ItemsWindow->SetBreakpoints(BreakpointRows(m_engine->GetBreakpoints(), false));
    m_marksDirty = true;
}

void TLMDebuggerUI::RuntimeMessage(int source, const std::string& text, int level, int senderId) {
    std::optional<TRuntimeMessage> message = RuntimeMessageText(m_dataModule.LMOptions, source, text, level, senderId);
    TfrmInkoraMessages* messages = m_form.InkoraMessages();
    if (message && messages != nullptr)
        messages->AddMessage(std::string(), message->Text, message->Tab == "LM Support" ? mkLMSupport : mkLMDebugger);
}

// ---- the gutter --------------------------------------------------------------------------------

void TLMDebuggerUI::ToggleBreakpointAt(int line) {
    TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
    if (!IsDebugSourceActive() || !IsDebuggerActive()) return;
    const int32_t number = LumoraLineNumberAt(ActiveDocumentLines(), line);
    if (number < 0) {
        ShowInformation("Can not set break point here");
        return;
    }
    m_engine->ToggleBreakpoint(document->FileName, std::to_string(number));
    m_marksDirty = true;
}

void TLMDebuggerUI::RefreshMarks() {
    m_marksDirty = false;
    TInkoraEditorCollectionItem* document = m_form.GetActiveDocument();
    m_markedDocument = document;
    int execution = -1;
    std::vector<int> breakpoints;
    if (document != nullptr && document->IsListing) {
        const std::vector<std::string> lines = ActiveDocumentLines();
        breakpoints = BreakpointLinesOf(lines, document->FileName, m_engine->GetBreakpoints(),
                                        m_engine->GetCurrentFolder());
        if (m_engine->IsActive() && m_engine->GetCurrentLine() > 0 &&
            NamesProgram(document->FileName, m_engine->GetProgramName()))
            execution = ExecutionLineOf(lines, document->ClauseMap.Items(), m_engine->GetCurrentLine(),
                                        m_engine->GetCurrentClause());
    }
    if (document == nullptr) return;
    if (execution == m_markedExecution && breakpoints == m_markedBreakpoints && document->IsListing) return;
    m_markedExecution = execution;
    m_markedBreakpoints = breakpoints;
    m_form.ShowDebuggerMarks(execution, breakpoints);
    wxStyledTextCtrl* editor = m_form.ActiveEditor().Editor;
    editor->MarkerDeleteAll(EXECUTION_LINE_MARKER);
    if (execution >= 0) editor->MarkerAdd(execution, EXECUTION_LINE_MARKER);
}

#ifdef LM_TEST_HOOKS
std::string TLMDebuggerUI::DebuggerMessagesText() const {
    std::string text;
    TfrmInkoraMessages* messages = m_form.InkoraMessages();
    if (messages == nullptr) return text;
    for (const TInkoraMessageItem* item : messages->Messages().Listed(mkLMDebugger))
        text += (item->Caption.empty() ? "" : item->Caption + "\n") + item->Text() + "\n";
    return text;
}

std::string TLMDebuggerUI::Automation(const std::string& request) {
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    wxStyledTextCtrl* editor = m_form.ActiveEditor().Editor;
    if (verb == "option") {
        // A Lumora option switched as the options dialog would, and saved.
        std::string name;
        int value = 0;
        words >> name >> value;
        TLMOptions& options = m_dataModule.LMOptions;
        bool* flag = name == "LMToolTipEval"   ? &options.LMToolTipEval
                     : name == "LogLMDebugger" ? &options.LogLMDebugger
                     : name == "LogLMSupport"  ? &options.LogLMSupport
                                               : nullptr;
        if (flag == nullptr) return "{\"error\":\"unknown option\"}";
        *flag = value != 0;
        options.SaveToFile();
        return "{\"ok\":true}";
    }
    if (verb == "gutter") {
        // The screen point in the middle of the debugger margin on an editor line (1-based).
        int line = 1;
        words >> line;
        editor->EnsureVisible(line - 1);
        editor->ScrollToLine(std::max(0, line - 3));
        editor->Update();
        int x = 0;
        for (int margin = 0; margin < DEBUG_MARGIN; ++margin) x += editor->GetMarginWidth(margin);
        x += editor->GetMarginWidth(DEBUG_MARGIN) / 2;
        const wxPoint point = editor->PointFromPosition(editor->PositionFromLine(line - 1));
        const wxPoint screen = editor->ClientToScreen(wxPoint(x, point.y + editor->TextHeight(line - 1) / 2));
        return "{\"x\":" + std::to_string(screen.x) + ",\"y\":" + std::to_string(screen.y) + "}";
    }
    if (verb == "text") {
        // The screen point in the middle of a character (line and column 1-based).
        int line = 1, column = 1;
        words >> line >> column;
        const int position = editor->PositionFromLine(line - 1) + column - 1;
        const wxPoint point = editor->PointFromPosition(position);
        const wxPoint screen = editor->ClientToScreen(
            wxPoint(point.x + editor->TextWidth(wxSTC_STYLE_DEFAULT, "M") / 2, point.y + editor->TextHeight(line - 1) / 2));
        return "{\"x\":" + std::to_string(screen.x) + ",\"y\":" + std::to_string(screen.y) + "}";
    } else if (verb != "info") {
        return "{\"error\":\"unknown debugger request\"}";
    }
    auto json = [](const std::string& text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c > 0x7E) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += char(c);
            }
        }
        return out + "\"";
    };
    std::ostringstream out;
    // The marks as the control holds them (0-based lines).
    std::string marks = "[";
    for (int line = editor->MarkerNext(0, 1 << BREAKPOINT_MARKER); line >= 0;
         line = editor->MarkerNext(line + 1, 1 << BREAKPOINT_MARKER))
        marks += (marks.size() > 1 ? "," : "") + std::to_string(line);
    marks += "]";
    out << "{\"active\":" << (m_engine->Server.Active() ? "true" : "false")
        << ",\"port\":" << m_engine->Server.Port() << ",\"connected\":" << (m_engine->Server.Connected() ? "true" : "false")
        << ",\"waiting\":" << (m_engine->IsWaitingForInput() ? "true" : "false")
        << ",\"queued\":" << m_engine->RequestCount() << ",\"state\":" << json(m_engine->GetStateText())
        << ",\"program\":" << json(m_engine->GetProgramName()) << ",\"line\":" << m_engine->GetCurrentLine()
        << ",\"clause\":" << m_engine->GetCurrentClause() << ",\"lastError\":" << m_engine->GetLastError()
        << ",\"errorLine\":" << m_engine->GetErrorLine()
        << ",\"executionMark\":" << editor->MarkerNext(0, 1 << EXECUTION_MARKER)
        << ",\"executionLineMark\":" << editor->MarkerNext(0, 1 << EXECUTION_LINE_MARKER) << ",\"breakpointMarks\":" << marks
        << ",\"caretLine\":" << editor->GetCurrentLine()
        << ",\"supportReady\":" << (m_syntax->Engine().IsReady() ? "true" : "false") << ",\"breakpoints\":" << m_engine->BreakpointCount();
    out << ",\"watches\":[";
    if (ItemsWindow) {
        bool first = true;
        for (const auto& [name, value] : ItemsWindow->Watches()) {
            out << (first ? "" : ",") << "[" << json(name) << "," << json(value) << "]";
            first = false;
        }
    }
    out << "],\"callStack\":[";
    if (StatusesWindow) {
        for (long row = 0; row < StatusesWindow->CallStackGrid->GetItemCount(); ++row) {
            out << (row ? "," : "") << "[";
            for (int column = 0; column < 3; ++column)
                out << (column ? "," : "") << json(FromWx(StatusesWindow->CallStackGrid->GetItemText(row, column)));
            out << "]";
        }
    }
    out << "],\"status\":" << json(StatusWindow ? FromWx(StatusWindow->lblStatus->GetLabel()) : std::string())
        << ",\"messages\":" << json(DebuggerMessagesText())
        << ",\"toolTip\":" << json(m_lastToolTipText)
        << ",\"evaluated\":"
        << json(EvaluateDialog ? FromWx(EvaluateDialog->memResult->GetValue()) : std::string()) << "}";
    return out.str();
}
#endif

}  // namespace inkora
