// The debugger in the main window: the debugger engine's server and events,
// the "Debug" menu's commands, the gutter's breakpoints and execution point
// in debugger source documents, and the debugger's tool windows and dialogs
// (status, items with watches and breakpoints, the STATUS pages, the log
// lines of the runtimes, the breakpoint, evaluate and key-file dialogs).
//
// Invariants:
// 1. The engine's events reach this object on the main thread only: its
//    main-thread poster is the frame's CallAfter, dropped once this object
//    is being destroyed.
// 2. The engine is pumped from the frame's idle events and from a short
//    timer, so a command goes out while a modal dialog runs its own loop.
// 3. The gutter shows the execution point and breakpoints only for a
//    debugger source document in the pane (a listing the runtime sent).
#pragma once

#include "lumora/LMDebuggerEngine.h"
#include "lumora/LMSyntaxUI_wx.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxComboBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

namespace inkora {

class TAction;
class TdmIKG;
class TfrmInkoraMain;
class TInkoraEditorCollectionItem;

// The debugger's command numbers (the actions' template argument).
enum TDebuggerCommand {
    dcActivate, dcRun, dcBreak, dcReset, dcContinue, dcRetry, dcStepLine, dcStepClause, dcStepOverLine,
    dcStepOverClause, dcRunToLine, dcGoToLine, dcSync, dcIssueCMD, dcEvaluateModify, dcToggleBreakpoint,
    dcAddBreakpoint, dcEditBreakpoint, dcRemoveBreakpoint, dcAddWatch, dcEditWatch, dcRemoveWatch,
    dcOpenDebugSrcFile, dcToolWindowStatus, dcToolWindowItems, dcToolWindowLMStatuses, DEBUGGER_COMMAND_COUNT
};

// ---- tool windows ------------------------------------------------------------------

// "LM Debugger Status": state, program, flags, execution point, last error.
class TfrmDebugStatus : public wxPanel {
public:
    TfrmDebugStatus(wxWindow* parent, TdmLMDebugger& engine);
    void UpdateStatus();
    wxStaticText *lblStatus, *lblProgram, *lblFlags, *lblLine, *lblClause, *lblErrorLine, *lblErrorCode, *lblErrorText;

private:
    TdmLMDebugger& m_engine;
};

// "Debugger Items": the watches and the breakpoints.
class TfrmDebugItems : public wxPanel {
public:
    TfrmDebugItems(wxWindow* parent, TdmLMDebugger& engine);
    void AddBreakpoint(const std::string& file, const std::string& id);
    void EditBreakpoint();
    void RemoveBreakpoint();
    void SetBreakpoints(const std::vector<std::string>& rows);
    void AddWatch(const std::string& expression);
    void EditWatch();
    void RemoveWatch();
    void SetWatches(const std::vector<std::pair<std::string, std::string>>& watches);
    const std::vector<std::string>& BreakpointRows() const { return m_breakpointRows; }
    const std::vector<std::pair<std::string, std::string>>& Watches() const { return m_watches; }
    wxNotebook* Pages;
    wxListCtrl* WatchGrid;
    wxListCtrl* BreakpointGrid;
    // The input boxes and confirmations; tests answer them.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
    std::function<bool(const std::string& question)> Confirm;
    // Runs a main-window action by name (the pop-up menus).
    std::function<void(const std::string& action)> RunAction;

private:
    void RedrawBreakpoints();
    void RedrawWatches();
    void RebuildBreakpointRows();
    TdmLMDebugger& m_engine;
    std::vector<std::string> m_breakpointRows;
    std::vector<std::pair<std::string, std::string>> m_watches;
};

// "Debugger STATUS Information": the STATUS pages of the runtime.
class TfrmDebugStatuses : public wxPanel {
public:
    TfrmDebugStatuses(wxWindow* parent, TdmLMDebugger& engine);
    void SetStatusFiles(const std::vector<std::pair<std::string, TFileStat>>& files);
    void SetStatusDrives(const std::vector<std::string>& rows);
    void SetCallStack(const std::vector<std::string>& rows);
    void SetStackResources(const std::vector<std::string>& rows);
    void SetEnvironment(const std::vector<std::string>& entries);
    void SetAttributes(const std::vector<std::string>& entries);
    void SetSubstitutions(const std::vector<std::string>& entries);
    void SetConfig(const std::vector<std::string>& entries);
    void ShowFileDetails(int row);
    // A double-click on a call-stack row (program, line, clause).
    std::function<void(const std::string& program, int32_t line, int32_t clause)> OnCallStackJump;
    wxNotebook* Pages;
    wxListCtrl *FilesGrid, *DrivesGrid, *CallStackGrid, *ResourcesGrid, *SubstitutionsGrid, *ConfigGrid, *EnvGrid,
        *AttributesGrid;
    wxTextCtrl* FileDetails;
    wxButton* btnKeyInfo;
    const std::vector<std::pair<std::string, TFileStat>>& Files() const { return m_files; }

private:
    TdmLMDebugger& m_engine;
    std::vector<std::pair<std::string, TFileStat>> m_files;
    std::vector<std::string> m_callStack;
};

// ---- dialogs ---------------------------------------------------------------------------

// "Breakpoint": file, type, id, condition and pass count, with histories
// kept in InkoraLM.BPInfo.
class TfrmBreakpoints : public wxDialog {
public:
    explicit TfrmBreakpoints(wxWindow* parent, const std::string& historyFile);
    void SetValues(const std::string& file, int type, const std::string& id, const std::string& condition,
                   int32_t passCount);
    std::string FileName() const;
    int BPType() const;
    std::string Id() const;
    std::string Condition() const;
    int32_t PassCount() const;
    void SetBPType(int type);
    // OK: checks the entry (the message shown, false) or stores the histories.
    bool Confirm();
    bool OkEnabled() const;
    wxComboBox* cbFilename;
    wxChoice* cbBPType;
    wxTextCtrl* edtBreakpoint;
    wxStaticText* lblID;
    wxComboBox* cbCondition;
    wxComboBox* cbPassCount;
    wxButton* btnOK;
    std::vector<std::string> Histories[3];

private:
    std::string m_historyFile;
};

// "Evaluate Expression": evaluates and modifies through the engine.
class TfrmEvaluate : public wxDialog {
public:
    TfrmEvaluate(wxWindow* parent, TdmLMDebugger& engine);
    ~TfrmEvaluate() override;
    void SetExpression(const std::string& text);
    void EvaluateNow();
    void ModifyNow();
    wxComboBox* cbExpression;
    wxTextCtrl* memResult;
    wxTextCtrl* edtNewValue;
    wxButton *btnModify, *btnEvaluate, *btnClose;

private:
    TdmLMDebugger& m_engine;
    bool m_evaluateOnShow = false;
};

// "Key File Information": the key segments of one open file.
class TfrmFileKey : public wxDialog {
public:
    explicit TfrmFileKey(wxWindow* parent);
    ~TfrmFileKey() override;
    void SetKeyFile(const std::string& name);
    void SetKeyFields(const std::vector<std::string>& fields);
    wxStaticText* lblKeyFile;
    wxListCtrl* KeyLayouts;
};

// ---- the debugger in the main window ------------------------------------------------------

class TLMDebuggerUI {
public:
    TLMDebuggerUI(TfrmInkoraMain& form, TdmIKG& dataModule);
    ~TLMDebuggerUI();
    TLMDebuggerUI(const TLMDebuggerUI&) = delete;
    TLMDebuggerUI& operator=(const TLMDebuggerUI&) = delete;

    TdmLMDebugger& Engine() { return *m_engine; }
    // The syntax engine and the support runtime, pumped with the debugger.
    TLMSyntaxUI& Syntax() { return *m_syntax; }
    void Execute(int command);
    void Update(int command, TAction& action);

    // A tool window's place in the main window: name, caption and the
    // function that makes it on a parent (the docking's registry).
    using TToolWindowCreator = std::function<wxWindow*(wxWindow* parent)>;
    std::function<void(const std::string& name, const std::string& caption, const TToolWindowCreator& creator)>
        RegisterToolWindow;
    std::function<void(const std::string& name, bool visible)> ShowToolWindow;
    std::function<bool(const std::string& name)> ToolWindowVisible;

    // Engine event handlers.
    void ShowListing(const std::string& fileName, const std::vector<std::string>& lines,
                     const std::vector<std::string>& clauseMap);
    void ShowCurrentLine();
    // The runtime has gone: another document is shown and the listings close.
    void LeaveDebugSource();
    void ShowDebuggerBreakpoints();
    void RuntimeMessage(int source, const std::string& text, int level, int senderId);
    // The gutter and the caret.
    void ToggleBreakpointAt(int line);
    void ShowExecutionPoint(int32_t lineNumber, int32_t clause);
    void RefreshMarks();
    bool IsDebugSourceActive() const;
    bool IsDebuggerActive() const;
    bool CanUseStepCommands() const;
    // A debugger source is shown and the runtime waits for input, stopped or
    // Ready: a program named in it can be listed.
    bool CanListPrograms() const;
    int32_t LineNumberAtCaret() const;
    std::string WordAtCaret() const;
    // The name at a position, with its subscript: A, B$, C(3).
    std::string WordAt(int position) const;
    // The marks the pane shows now: execution line (-1) and breakpoint lines.
    int MarkedExecutionLine() const { return m_markedExecution; }
    const std::vector<int>& MarkedBreakpointLines() const { return m_markedBreakpoints; }

    TfrmDebugStatus* StatusWindow = nullptr;
    TfrmDebugItems* ItemsWindow = nullptr;
    TfrmDebugStatuses* StatusesWindow = nullptr;
    // The console command's input box; tests answer it.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
    // The evaluate dialog shows modeless while this is set (tests).
    bool ModelessEvaluate = false;
    TfrmEvaluate* EvaluateDialog = nullptr;
#ifdef LM_TEST_HOOKS
    // The automation socket's "debugger" requests: info, gutter <line>.
    std::string Automation(const std::string& request);
    // The "LM Debugger" tab of the program messages, one message a line.
    std::string DebuggerMessagesText() const;
#endif

private:
    void Setup();
    void Idle();
    void BringToFront();
    uint16_t DebuggerPort() const;
    void AssignEvents();
    void CreateToolWindows();
    std::vector<std::string> ActiveDocumentLines() const;
    TInkoraEditorCollectionItem* FindDocumentNamed(const std::string& fileName, bool ignoreCase) const;
    void ActivateDocument(TInkoraEditorCollectionItem* document);

    TfrmInkoraMain& m_form;
    TdmIKG& m_dataModule;
    std::unique_ptr<TdmLMDebugger> m_engine;
    std::unique_ptr<TLMSyntaxUI> m_syntax;
    wxTimer m_pumpTimer;
    bool m_setUp = false;
    bool m_inIdle = false;
    std::string m_lastToolTipText;  // the last hover answer shown (tests)
    bool m_marksDirty = true;
    const TInkoraEditorCollectionItem* m_markedDocument = nullptr;
    int m_markedExecution = -1;
    std::vector<int> m_markedBreakpoints;
    // Call-stack rows whose program had to be listed first, oldest first.
    struct TPendingJump {
        std::string Program;
        int32_t Line, Clause;
    };
    std::vector<TPendingJump> FPendingDebugJumps;
    // The next execution-point call follows a listing of another program.
    bool m_keepListingInFront = false;
    std::shared_ptr<bool> m_alive;
};

}  // namespace inkora
