// TdmLMDebugger: debugs Lumora programs running in a runtime that executed
// "DEBUG CONNECT" to this engine's server. It sends run, step, break and
// reset commands, keeps the breakpoint list and tests conditions and pass
// counts itself, evaluates and modifies expressions, refreshes the watches,
// asks for STATUS pages and lists the running program's clauses.
//
// Invariants (besides those of TLMEngine):
// 1. The request queue is touched only under m_queueLock; the watch list
//    under its readers/writer lock; the breakpoint list and the engine's
//    other fields under m_infoLock (the connection thread tests breakpoints
//    while the main thread edits them).
// 2. Every command whose output is not redirected to a debug channel is
//    followed by a general STATUS request (SendDebuggerCommand).
// 3. A break (105-108) sets BreakHit and BreakPending; the 102 that follows
//    runs the breakpoint test, which either stops (break message and a
//    refresh), runs on, or evaluates the condition first (EvalCondition).
// 4. Events run on the main thread, with copies of the lists they carry.
#pragma once

#include "lumora/LMDebugLink.h"
#include "lumora/LMStatusPages.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

class TdmLMDebugger;
class TSynLumoraSyn;
using TLMDebugNotify = std::function<void(TdmLMDebugger& sender)>;
using TLMDebugList = std::function<void(TdmLMDebugger& sender, const std::vector<std::string>& list)>;
using TLMDebugText = std::function<void(TdmLMDebugger& sender, const std::string& text)>;
// (Sender, list of "Number=Name" entries with their records)
using TLMDebugFiles = std::function<void(TdmLMDebugger& sender, const std::vector<std::pair<std::string, TFileStat>>&)>;
// (Sender, FileName, Lines, ClauseMap)
using TLMDebugListing = std::function<void(TdmLMDebugger& sender, const std::string& fileName,
                                           const std::vector<std::string>& lines,
                                           const std::vector<std::string>& clauseMap)>;

// A listing turned into source lines and its clause map.
struct TClauseListing {
    std::vector<std::string> Lines;
    std::vector<std::string> ClauseMap;  // "00100=1|3|4": clauses that start a source line, then the count
};

class TdmLMDebugger : public TLMEngine {
public:
    static constexpr uint16_t DEFAULT_PORT = 8556;
    TdmLMDebugger();
    ~TdmLMDebugger() override;

    // ---- commands ----
    void Run();
    void Continue();
    void Retry();
    void StepClause(bool into);
    void StepOver(bool clause);
    void GoToLine(int32_t line);
    void RunToLine(int32_t line);
    void Reset();
    void Deactivate();
    void SetDebuggerEnv(bool on);
    void SetDebugConsole(bool on);
    void RequestStatus(uint8_t index);
    void RefreshBreakpoints();
    void RefreshConfig();
    void GetCurrentDrive();
    void RefreshAfterBreak();
    void ListClause(const std::string& file);
    void Evaluate(const std::string& expression, uint8_t kind, const std::string& newValue = std::string());
    // Kind 9: a command the user typed. False when refused ("print").
    bool SendUserCommand(const std::string& text);
    void SendDebuggerCommand(const std::string& text, uint8_t kind, uint8_t statusIndex = 0);

    // ---- breakpoints ----
    void AddBreakpoint(const std::string& file, const std::string& id, int32_t type, int32_t passCount,
                       const std::string& condition);
    void AddBreakpointIfNew(const std::string& file, const std::string& id, int32_t type, int32_t passCount,
                            const std::string& condition);
    void RemoveBreakpoint(int index);
    void EditBreakpoint(int index, const std::string& file, const std::string& id, int32_t type, int32_t passCount,
                        const std::string& condition);
    void ToggleBreakpoint(const std::string& file, const std::string& id);
    int FindBreakpoint(const std::string& file, const std::string& id) const;
    int BreakpointCount() const;
    TBreakpoint GetBreakpoint(int index) const;
    std::vector<TBreakpoint> GetBreakpoints() const;
    void ResetBreakpointCounts();
    void ClearBreakpoints();

    // ---- watches ----
    void AddWatch(const std::string& expression);
    void EditWatch(const std::string& oldExpression, const std::string& newExpression);
    void RemoveWatch(const std::string& expression);
    int WatchCount() const;
    std::vector<std::pair<std::string, std::string>> GetWatches() const;
    void SendWatches();

    // ---- queries ----
    int RequestCount() const override;
    std::string GetStateText() const { return DebugStateText(GetRuntimeState()); }
    std::string GetErrorText() const;
    char GetClauseSeparator() const { return ClauseSeparator; }
    std::string GetConfigValue(const std::string& option) const;
    bool IsActive() const;
    bool IsWaitingForInput() const;
    void SetCurrentEditLine(int32_t line);
    std::string GetProgramName() const;
    int32_t GetCurrentLine() const;
    int32_t GetCurrentClause() const;
    int32_t GetErrorLine() const;
    std::string GetCurrentFolder() const;
    std::string GetEvalResult() const;
    std::vector<std::string> GetUserOutput() const;
    std::string GetUserCommand() const;
    // Words whose commands are not redirected (InkoraLM.nodebugredirect).
    void SetNoRedirectWords(std::vector<std::string> words);
    void LoadNoRedirectWords(const std::string& file);

    // ---- events (main thread) ----
    TLMDebugNotify OnCurrentLineChanged, OnReady, OnBreakpointsChanged, OnStatusChanged, OnUserCommandOutput;
    std::function<void(TdmLMDebugger&, const std::vector<std::pair<std::string, std::string>>&)> OnWatchesChanged;
    TLMDebugFiles OnStatusFiles;
    TLMDebugText OnToolTipEvaluated, OnEvaluated;
    TLMDebugList OnStatusConfig, OnStatusDrives, OnStatusStack, OnStatusStackResources, OnStatusEnv,
        OnStatusAttributes, OnStatusSubstitutions;
    TLMDebugListing OnListing;
    // An information box ("Please use the evaluate window ...").
    TLMDebugText ShowInformation;
    // The primary editor's repaint after a breakpoint change.
    std::function<void()> RepaintEditor;

    // ---- pure steps, public for their tests ----
    static std::string CheckEvalExpression(const std::string& expression);
    static std::string EvaluateCommand(const std::string& expression, uint8_t kind, const std::string& newValue);
    static std::vector<std::string> PackWatchCommands(const std::vector<std::string>& expressions);
    static std::string ParseEvalLines(const std::vector<std::string>& lines, bool syntaxError,
                                      const std::string& errorText);
    static TClauseListing ParseListingLines(const std::vector<std::string>& lines, char separator);
    static std::string BreakMessageOf(const TBreakpoint& breakpoint);

    char ClauseSeparator = '`';

private:
    const char* LogSection() const override;
    const char* StatePrefix() const override { return "DebuggerState: "; }
    const char* LMStatePrefix() const override { return "LMState: "; }
    int MessageSource() const override { return 1; }
    bool PopRequest(TRequest& request) override;
    void RequestSent(const TRequest& request) override;
    void Collect(int32_t channel, const std::string& text) override;
    void CompletionDispatch() override;
    bool HandleBreakBlock(const TDebugBlock& block) override;
    void ConnectHandler() override;
    void DisconnectHandler() override;
    void BeforeInputMode() override;

    void Queue(TRequest request);
    void CheckBreakpointHit();
    void ParseEvalResult(TDebugStateFlags flags);
    void SendBreakMessage(const TBreakpoint& breakpoint);
    void BreakpointsChanged();
    void ApplyStatusPage(uint8_t index, const std::vector<std::string>& lines);
    void ParseStatusGeneral(const std::vector<std::string>& lines);
    void ParseStatusConfig(const std::vector<std::string>& lines);
    void ParseStatusFiles(const std::vector<std::string>& lines);
    void ParseStatusStack(const std::vector<std::string>& lines);
    void ParseBreakStatus(const std::vector<std::string>& lines);
    void ParseListing(const std::vector<std::string>& lines);
    void ParseWatchData(const std::vector<std::string>& lines);
    // Fire posts an event to the main thread; Call runs it there directly.
    template <class Event, class... Args>
    void Fire(const Event& event, Args... args);
    template <class Event, class... Args>
    void Call(const Event& event, const Args&... args);

    mutable std::mutex m_queueLock;
    std::deque<TRequest> m_queue;

    mutable std::shared_mutex m_watchLock;
    std::vector<std::pair<std::string, std::string>> m_watches;

    mutable std::mutex m_infoLock;
    std::vector<TBreakpoint> m_breakpoints;
    std::string m_programName;
    int32_t m_currentLine = 0, m_currentClause = 0, m_currentEditLine = 0, m_errorLine = 0;
    std::vector<std::string> m_userOutput;
    std::string m_userCommand;
    std::vector<std::pair<std::string, std::string>> m_configValues;
    uint8_t m_statusIndex = 0;
    std::string m_listedFile;
    std::string m_breakId, m_conditionBreakId;
    std::vector<std::string> m_noRedirectWords;
    std::string m_currentFolder, m_currentCommand, m_evalResult;
};

}  // namespace inkora
