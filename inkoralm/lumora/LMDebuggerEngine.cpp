#include "lumora/LMDebuggerEngine.h"

#include "kw/kwLibrary.h"
#include "lumora/SynHighlighterLM.h"
#include "shell/InkoraGeneral.h"
#include "shell/LoggerUnit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace inkora {

namespace {

const char* const WATCH_PREFIX = "let _$=chr$(1): print #250:";  // 27 characters
constexpr size_t WATCH_COMMAND_LIMIT = 799;
constexpr int MAX_WATCHES = 255;

std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string hex2(int value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(value) & 0xFF);
    return digits;
}

}  // namespace

TdmLMDebugger::TdmLMDebugger() {
    std::string file = DataFilePath(DataFile::NoDebugRedirect);
    if (std::filesystem::exists(file)) LoadNoRedirectWords(file);
}

TdmLMDebugger::~TdmLMDebugger() { ShutDown(); }

const char* TdmLMDebugger::LogSection() const { return LOG_LM_DEBUGGER; }

template <class Event, class... Args>
void TdmLMDebugger::Fire(const Event& event, Args... args) {
    PostToMain([this, &event, args...] {
        try {
            if (event) event(*this, args...);
        } catch (...) {
            // Handlers of engine events never end the engine's work.
        }
    });
}

template <class Event, class... Args>
void TdmLMDebugger::Call(const Event& event, const Args&... args) {
    try {
        if (event) event(*this, args...);
    } catch (...) {
    }
}

// ---- sending -------------------------------------------------------------------------

void TdmLMDebugger::Queue(TRequest request) {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.push_back(std::move(request));
}

void TdmLMDebugger::SendDebuggerCommand(const std::string& text, uint8_t kind, uint8_t statusIndex) {
    TRequest request;
    std::string command = TrimText(text);
    request.Wire = CommandBlock(command);
    request.Kind = kind;
    request.StatusIndex = statusIndex;
    bool redirected = command.find(">debug:") != std::string::npos;
    Queue(std::move(request));
    if (!redirected) RequestStatus(STATUS_GENERAL);
}

bool TdmLMDebugger::SendUserCommand(const std::string& text) {
    std::string command = TrimText(text);
    if (LowerCaseText(command).rfind("print", 0) == 0) {
        if (ShowInformation) ShowInformation(*this, "Please use the evaluate window for that type of query");
        return false;
    }
    TRequest request;
    request.Text = command;
    bool plain = false;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        std::string word = firstWord(command);
        plain = std::any_of(m_noRedirectWords.begin(), m_noRedirectWords.end(),
                            [&](const std::string& w) { return SameText(w, word); });
    }
    if (!plain) command += " >debug:" + std::to_string(DEBUG_CHANNEL_USER);
    request.Wire = CommandBlock(command);
    request.Kind = dsActiveUserCMD;
    Queue(std::move(request));
    if (plain) RequestStatus(STATUS_GENERAL);
    return true;
}

void TdmLMDebugger::Run() {
    if (GetRuntimeState() == lmsReady) {
        ResetBreakpointCounts();
        SendDebuggerCommand("RUN", dsUserCmd);
    } else {
        SendDebuggerCommand("GO", dsUserCmd);
    }
}

void TdmLMDebugger::Continue() {
    if (GetRuntimeState() != lmsReady) SendDebuggerCommand("CONTINUE", dsUserCmd);
}

void TdmLMDebugger::Retry() {
    if (GetRuntimeState() != lmsReady) SendDebuggerCommand("RETRY", dsUserCmd);
}

void TdmLMDebugger::StepClause(bool into) { SendDebuggerCommand(into ? "DEBUG STEP INTO CLAUSE" : "GO STEP", dsCmdIssued); }

void TdmLMDebugger::StepOver(bool clause) {
    SendDebuggerCommand(clause ? "DEBUG STEP OVER CLAUSE" : "DEBUG STEP OVER LINE", dsCmdIssued);
}

void TdmLMDebugger::GoToLine(int32_t line) { SendDebuggerCommand("GO " + std::to_string(line), dsCmdIssued); }
void TdmLMDebugger::RunToLine(int32_t line) { SendDebuggerCommand("GO ." + std::to_string(line), dsCmdIssued); }

void TdmLMDebugger::Reset() {
    SendForceBreak();
    SendDebuggerCommand("CL PROC", dsReset);
}

void TdmLMDebugger::Deactivate() {
    SetDebuggerEnv(false);
    SendDebuggerCommand("debug disconnect", dsTerminate);
}

void TdmLMDebugger::SetDebuggerEnv(bool on) {
    SendDebuggerCommand(on ? "CONFIG SETENV _DEBUGGER active" : "CONFIG SETENV _DEBUGGER", dsUserCmd);
}

void TdmLMDebugger::SetDebugConsole(bool on) {
    SendDebuggerCommand(std::string("DEBUG CONSOLE ") + (on ? "ON" : "OFF"), dsUserCmd);
}

void TdmLMDebugger::RequestStatus(uint8_t index) { SendDebuggerCommand(StatusCommand(index), dsStatusRequest, index); }

void TdmLMDebugger::RefreshBreakpoints() {
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_breakpoints.clear();
    }
    RequestStatus(STATUS_BREAK);
}

void TdmLMDebugger::RefreshConfig() {
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_configValues.clear();
    }
    RequestStatus(STATUS_CONFIG);
}

void TdmLMDebugger::GetCurrentDrive() {
    SendDebuggerCommand("chdir >debug:" + std::to_string(DEBUG_CHANNEL_CHDIR), dsGetCurrentDrive);
}

void TdmLMDebugger::RefreshAfterBreak() {
    GetCurrentDrive();
    RequestStatus(STATUS_GENERAL);
    RequestStatus(STATUS_FILES);
    RequestStatus(STATUS_STACK);
    if (WatchCount() > 0) SendWatches();
}

void TdmLMDebugger::ListClause(const std::string& file) {
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_listedFile = file;
    }
    std::string command = "list clause >debug:" + std::to_string(DEBUG_CHANNEL_LIST);
    if (!file.empty()) command += " <\"" + file + "\"";
    SendDebuggerCommand(command, dsListSource);
}

// ---- evaluation ------------------------------------------------------------------------

// An expression as the runtime evaluates it: "=" compares (it becomes "=="),
// and an assignment is refused by a warning text the runtime prints back.
std::string TdmLMDebugger::CheckEvalExpression(const std::string& expression) {
    TSynLumoraSyn tokenizer;
    tokenizer.ResetRange();
    tokenizer.SetLine(expression, 0);
    std::string result;
    while (!tokenizer.GetEol()) {
        std::string token = tokenizer.GetToken();
        int kind = tokenizer.GetTokenKind();
        bool invalid = (kind == tkSymbol && (token == ":=" || token == "+=" || token == "-=" || token == "/=" ||
                                             token == "*=")) ||
                       (kind == tkKey && LowerCaseText(token) == "let");
        if (invalid) return "'\"" + token + "\" can not be used in an evaluate expression'";
        result += kind == tkSymbol && token == "=" ? "==" : token;
        tokenizer.Next();
    }
    return result;
}

std::string TdmLMDebugger::EvaluateCommand(const std::string& expression, uint8_t kind, const std::string& newValue) {
    switch (kind) {
    case dsEvalModData:
        return "let _$=chr$(1):print #250: " + CheckEvalExpression(expression) + ";_$";
    case dsEvalModValue:
        return "let _$=chr$(1):let " + expression + "=" + newValue + ":print #250: " + expression + ";_$";
    case dsEvalCondition:
        return "print #250: " + CheckEvalExpression(expression);
    default: {
        std::string checked = CheckEvalExpression(expression);
        return "let _$=chr$(1):print #250: \"" + checked + "=\";" + checked + ";_$";
    }
    }
}

void TdmLMDebugger::Evaluate(const std::string& expression, uint8_t kind, const std::string& newValue) {
    SendDebuggerCommand(EvaluateCommand(expression, kind, newValue), kind);
}

std::string TdmLMDebugger::ParseEvalLines(const std::vector<std::string>& lines, bool syntaxError,
                                          const std::string& errorText) {
    std::vector<std::string> entries;
    bool quoted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = TrimText(lines[i]);
        if (i == 0) {
            quoted = line.find('$') != std::string::npos || line.find('\'') != std::string::npos;
            size_t equals = line.find('=');
            if (!quoted) entries.push_back(line + ",");
            else if (equals == std::string::npos) entries.push_back("'" + line + "',");
            else entries.push_back(line.substr(0, equals + 1) + "'" + line.substr(equals + 1) + "',");
        } else {
            entries.push_back(quoted ? "'" + line + "'," : line + ",");
        }
    }
    if (syntaxError) entries = {errorText};
    std::string joined;
    for (const std::string& entry : entries) joined += entry + "\r\n";
    std::string result = TrimText(joined);
    if (!result.empty() && result.back() == ',') result.pop_back();
    return result;
}

void TdmLMDebugger::ParseEvalResult(TDebugStateFlags flags) {
    try {
        std::string result = ParseEvalLines(CollectedOutput(false), m_syntaxError, ErrorCodeText(m_lastError));
        {
            std::lock_guard<std::mutex> hold(m_infoLock);
            m_evalResult = result;
        }
        if (HasFlag(flags, dsToolTipEval)) {
            Fire(OnToolTipEvaluated, result);
        } else if (HasFlag(flags, dsEvalModData) || HasFlag(flags, dsEvalModValue)) {
            Fire(OnEvaluated, result);
        } else if (HasFlag(flags, dsEvalCondition)) {
            if (result == "1") {
                std::optional<TBreakpoint> hit;
                {
                    std::lock_guard<std::mutex> hold(m_infoLock);
                    for (const TBreakpoint& b : m_breakpoints)
                        if (b.Id == m_conditionBreakId) {
                            hit = b;
                            break;
                        }
                }
                if (hit) SendBreakMessage(*hit);
                RefreshAfterBreak();
            } else {
                Run();
            }
            ChangeFlags(0, Flag(dsBreakPending));
        }
    } catch (...) {
    }
}

// ---- breaks ------------------------------------------------------------------------------

bool TdmLMDebugger::HandleBreakBlock(const TDebugBlock& block) {
    std::string id;
    switch (block.Id) {
    case DEBUG_VARIABLE_BREAK:
    case DEBUG_FUNCTION_BREAK:
        id = block.TextFrom(0);
        break;
    case DEBUG_LINE_BREAK:
        id = std::to_string(block.IntAt(0));
        break;
    case DEBUG_BEGIN_BREAK:
        id = "BEGIN";
        break;
    default:
        return false;
    }
    ChangeFlags(Flag(dsBreakHit) | Flag(dsBreakPending), Flag(dsUserCmd));
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_breakId = id;
    return true;
}

std::string TdmLMDebugger::BreakMessageOf(const TBreakpoint& b) {
    std::string message = std::string("A ") + BreakpointTypeWord(b.BPType) + "breakpoint was encountered in " +
                          b.FileName + "\r\nID: " + b.Id;
    if (!b.Condition.empty()) message += "\r\nCondition: " + b.Condition;
    if (b.PassCount > 0) message += "\r\nPassCount: " + std::to_string(b.PassCount);
    return message;
}

void TdmLMDebugger::SendBreakMessage(const TBreakpoint& breakpoint) {
    FireMessage(m_lastLogSender, 8, BreakMessageOf(breakpoint));
}

void TdmLMDebugger::CheckBreakpointHit() {
    TBreakpoint hit;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        auto found = std::find_if(m_breakpoints.begin(), m_breakpoints.end(),
                                  [&](const TBreakpoint& b) { return b.Id == m_breakId; });
        if (found == m_breakpoints.end()) {
            ChangeFlags(0, Flag(dsBreakPending));
            return;
        }
        ++found->Count;
        hit = *found;
        if (!hit.Condition.empty()) m_conditionBreakId = m_breakId;
    }
    if (hit.Condition.empty()) {
        if (hit.PassCount <= 0 || hit.PassCount == hit.Count) {
            SendBreakMessage(hit);
            RefreshAfterBreak();
        } else {
            Run();
        }
        ChangeFlags(0, Flag(dsBreakPending));
        return;
    }
    // A condition is tested while the pass count allows a stop; once the
    // count is past it the program runs on, as without a condition.
    if (hit.PassCount <= 0 || hit.PassCount >= hit.Count) {
        Evaluate(hit.Condition, dsEvalCondition);
    } else {
        Run();
        ChangeFlags(0, Flag(dsBreakPending));
    }
}

// ---- the link ------------------------------------------------------------------------------

int TdmLMDebugger::RequestCount() const {
    std::lock_guard<std::mutex> hold(m_queueLock);
    return int(m_queue.size());
}

bool TdmLMDebugger::PopRequest(TRequest& request) {
    std::lock_guard<std::mutex> hold(m_queueLock);
    if (m_queue.empty()) return false;
    request = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void TdmLMDebugger::RequestSent(const TRequest& request) {
    std::string command = request.Wire.substr(DEBUG_BLOCK_HEADER);
    Log("PopRequest: " + command);
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_currentCommand = command;
    m_statusIndex = request.StatusIndex;
    if (request.Kind == dsActiveUserCMD) {
        m_userOutput.clear();
        m_userCommand = request.Text;
    }
}

void TdmLMDebugger::Collect(int32_t channel, const std::string& text) {
    TDebugStateFlags flags = GetStateFlags();
    bool evaluating = HasFlag(flags, dsToolTipEval) || HasFlag(flags, dsEvalModData) ||
                      HasFlag(flags, dsEvalModValue) || HasFlag(flags, dsEvalCondition);
    if ((HasFlag(flags, dsStatusRequest) && channel == DEBUG_CHANNEL_STATUS) ||
        (HasFlag(flags, dsWatchData) && channel == DEBUG_CHANNEL_EVAL) || (evaluating && channel == DEBUG_CHANNEL_EVAL)) {
        AppendOutput(text);
    } else if (HasFlag(flags, dsActiveUserCMD)) {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_userOutput.push_back(text);
    } else if (HasFlag(flags, dsGetCurrentDrive) && channel == DEBUG_CHANNEL_CHDIR) {
        std::string folder = TrimText(text);
        std::lock_guard<std::mutex> hold(m_infoLock);
        if (!folder.empty()) m_currentFolder = folder;
    } else if (!HasFlag(flags, dsUserCmd) && HasFlag(flags, dsListSource) && channel == DEBUG_CHANNEL_LIST) {
        AppendOutput(text);
    }
}

void TdmLMDebugger::CompletionDispatch() {
    ChangeFlags(0, Flag(dsBreakResponse));
    TDebugStateFlags flags = GetStateFlags();
    if (TakeFlag(dsStatusRequest)) {
        uint8_t index;
        {
            std::lock_guard<std::mutex> hold(m_infoLock);
            index = m_statusIndex;
        }
        std::vector<std::string> lines = CollectedOutput(true);
        PostToMain([this, index, lines] { ApplyStatusPage(index, lines); });
    } else if (TakeFlag(dsListSource)) {
        std::vector<std::string> lines = CollectedOutput(false);
        PostToMain([this, lines] { ParseListing(lines); });
    } else if (TakeFlag(dsWatchData)) {
        std::vector<std::string> lines = CollectedOutput(false);
        PostToMain([this, lines] { ParseWatchData(lines); });
    } else if (TakeFlag(dsGetCurrentDrive)) {
    } else if (TakeFlag(dsActiveUserCMD)) {
        Fire(OnUserCommandOutput);
    } else if (TakeFlag(dsUserCmd)) {
    } else if (TakeFlag(dsReset)) {
        {
            std::lock_guard<std::mutex> hold(m_infoLock);
            m_breakId.clear();
            m_conditionBreakId.clear();
        }
        std::vector<std::string> lines = CollectedOutput(true);
        PostToMain([this, lines] { ParseStatusFiles(lines); });
    } else if (TakeFlag(dsToolTipEval) || TakeFlag(dsEvalModData) || TakeFlag(dsEvalModValue)) {
        ParseEvalResult(flags);
    } else if (TakeFlag(dsEvalCondition)) {
        ParseEvalResult(flags);
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_conditionBreakId.clear();
    } else if (TakeFlag(dsBreakHit)) {
        CheckBreakpointHit();
    } else {
        RefreshAfterBreak();
    }
}

void TdmLMDebugger::BeforeInputMode() {
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_breakId.clear();
    }
    if (RequestCount() == 0) Fire(OnReady);
}

void TdmLMDebugger::ConnectHandler() {
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_programName.clear();
        m_currentLine = m_currentClause = m_currentEditLine = 0;
        m_breakpoints.clear();
    }
    SetDebugConsole(false);
    RefreshConfig();
    RequestStatus(STATUS_ENV);
    RequestStatus(STATUS_ATTRI);
    RequestStatus(STATUS_SUBS);
    RefreshBreakpoints();
    SetDebuggerEnv(true);
}

void TdmLMDebugger::DisconnectHandler() {
    if (m_destroying) return;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_breakId.clear();
        m_conditionBreakId.clear();
        m_breakpoints.clear();
    }
    SetStateFlags(Flag(dsTerminate));
    // The windows empty themselves from empty pages while Terminate tells
    // them the runtime has gone; then the word starts afresh.
    PostToMain([this] {
        ParseStatusFiles({});
        ParseStatusGeneral({});
        ParseStatusConfig({});
        ParseStatusStack({});
        if (GetStateFlags() == Flag(dsTerminate)) SetStateFlags(0);
    });
}

// ---- STATUS pages (main thread) ---------------------------------------------------------

void TdmLMDebugger::ApplyStatusPage(uint8_t index, const std::vector<std::string>& lines) {
    switch (index) {
    case STATUS_GENERAL: ParseStatusGeneral(lines); break;
    case STATUS_STACK: ParseStatusStack(lines); break;
    case STATUS_ENV: Call(OnStatusEnv, ParseEnvPage(lines)); break;
    case STATUS_ATTRI: Call(OnStatusAttributes, ParseAttributesPage(lines)); break;
    case STATUS_FILES: ParseStatusFiles(lines); break;
    case STATUS_SUBS: Call(OnStatusSubstitutions, ParseSubstitutionsPage(lines)); break;
    case STATUS_CONFIG: ParseStatusConfig(lines); break;
    case STATUS_BREAK: ParseBreakStatus(lines); break;
    default: break;
    }
}

void TdmLMDebugger::ParseStatusGeneral(const std::vector<std::string>& lines) {
    TStatusGeneral page = ParseGeneralPage(lines);
    // The runtime prints no position while no program runs: there is no
    // execution point then, and its marker must go.
    int32_t line = page.Line.value_or(0), clause = page.Clause.value_or(0);
    bool lineChanged = false, listProgram = false;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        if (line != m_currentLine || clause != m_currentClause) {
            m_currentLine = line;
            m_currentClause = clause;
            lineChanged = true;
        }
        if (page.LastError) m_lastError = *page.LastError;
        if (page.ErrorLine) m_errorLine = *page.ErrorLine;
        if (page.ProgramName && *page.ProgramName != m_programName &&
            page.ProgramName->find("Release ") == std::string::npos) {
            m_programName = *page.ProgramName;
            listProgram = true;
        }
    }
    if (lineChanged) Call(OnCurrentLineChanged);
    if (listProgram) ListClause(std::string());
    Call(OnStatusChanged);
}

void TdmLMDebugger::ParseStatusStack(const std::vector<std::string>& lines) {
    TStatusStack page = ParseStackPage(lines);
    Call(OnStatusStackResources, page.Resources);
    Call(OnStatusStack, page.Stack);
}

void TdmLMDebugger::ParseStatusConfig(const std::vector<std::string>& lines) {
    TStatusConfig page = ParseConfigPage(lines);
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        for (const auto& [number, value] : page.Options) {
            auto known = std::find_if(m_configValues.begin(), m_configValues.end(),
                                      [&key = number](const auto& entry) { return entry.first == key; });
            if (known != m_configValues.end()) known->second = value;
            else m_configValues.emplace_back(number, value);
        }
    }
    Call(OnStatusConfig, page.Entries);
}

void TdmLMDebugger::ParseStatusFiles(const std::vector<std::string>& lines) {
    TStatusFiles page = ParseFilesPage(lines);
    Call(OnStatusDrives, page.Drives);
    Call(OnStatusFiles, page.Files);
}

void TdmLMDebugger::ParseBreakStatus(const std::vector<std::string>& lines) {
    TNameValues found = ParseBreakPage(lines);
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        for (const auto& [file, id] : found) {
            TBreakpoint b;
            b.FileName = file;
            b.Id = id;
            m_breakpoints.push_back(b);
        }
    }
    BreakpointsChanged();
}

// ---- listings and watches (main thread) ---------------------------------------------------

TClauseListing TdmLMDebugger::ParseListingLines(const std::vector<std::string>& lines, char separator) {
    TClauseListing listing;
    std::string statement;
    auto close = [&] {
        std::string text = TrimText(statement);
        statement.clear();
        if (text.empty()) return;
        std::string key = text.substr(0, 5);
        size_t first = text.find(separator);
        std::string rest = first == std::string::npos ? std::string() : text.substr(first + 1);
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            size_t next = rest.find(separator, from);
            fields.push_back(rest.substr(from, next == std::string::npos ? std::string::npos : next - from));
            if (next == std::string::npos) break;
            from = next + 1;
        }
        std::string value;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].find("\r\n") != std::string::npos) value += "|" + std::to_string(i + 1);
        value += "|" + std::to_string(fields.size());
        listing.ClauseMap.push_back(key + "=" + value.substr(1));
    };
    for (size_t i = 0; i <= lines.size(); ++i) {
        bool sentinel = i == lines.size();
        const std::string line = sentinel ? std::string() : lines[i];
        bool starts = sentinel || (line.size() >= 5 && ReadInteger(line.substr(0, 5)).has_value());
        if (starts) close();
        if (sentinel) break;
        std::string source;
        for (char c : line)
            if (c != separator) source += c;
        listing.Lines.push_back(source);
        statement += line + "\r\n";
    }
    return listing;
}

void TdmLMDebugger::ParseListing(const std::vector<std::string>& lines) {
    TClauseListing listing = ParseListingLines(lines, ClauseSeparator);
    std::string file;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        file = m_listedFile.empty() ? m_programName : m_listedFile;
        if (!HasRootOrDrive(file) && !(file.size() > 1 && file[0] == ':')) {
            std::string folder = m_currentFolder;
            if (folder.size() >= 2 && folder[1] == ':') file = folder.substr(0, 2) + "\\" + file;
        }
    }
    if (ExtractFileExt(file).empty()) file += GetConfigValue("29") == "ON" ? ".qd" : ".lm";
    Call(OnListing, file, listing.Lines, listing.ClauseMap);
    Call(OnCurrentLineChanged);
}

std::vector<std::string> TdmLMDebugger::PackWatchCommands(const std::vector<std::string>& expressions) {
    std::vector<std::string> commands;
    std::string accumulated;
    auto closeCommand = [&] {
        if (accumulated.empty()) return;
        commands.push_back(WATCH_PREFIX + accumulated.substr(1));
        accumulated.clear();
    };
    int count = std::min(int(expressions.size()), MAX_WATCHES);
    for (int i = 0; i < count; ++i) {
        std::string entry = ";\"" + hex2(i) + "=\";" + expressions[size_t(i)] + ";_$";
        if (accumulated.size() + entry.size() + 27 > WATCH_COMMAND_LIMIT) closeCommand();
        accumulated += entry;
    }
    closeCommand();
    return commands;
}

void TdmLMDebugger::SendWatches() {
    std::vector<std::string> expressions;
    {
        std::shared_lock<std::shared_mutex> hold(m_watchLock);
        for (const auto& watch : m_watches) expressions.push_back(watch.first);
    }
    for (const std::string& command : PackWatchCommands(expressions)) SendDebuggerCommand(command, dsWatchData);
}

void TdmLMDebugger::ParseWatchData(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        size_t from = 0;
        while (from <= line.size()) {
            size_t next = line.find(FIELD_SEPARATOR, from);
            std::string field = TrimText(line.substr(from, next == std::string::npos ? std::string::npos : next - from));
            from = next == std::string::npos ? line.size() + 1 : next + 1;
            if (field.empty()) continue;
            size_t equals = field.find('=');
            unsigned index = 0;
            std::string digits = field.substr(0, equals);
            bool number = !digits.empty() && digits.size() <= 2 &&
                          digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (number) index = unsigned(std::stoul(digits, nullptr, 16));
            std::unique_lock<std::shared_mutex> hold(m_watchLock);
            if (!number || equals == std::string::npos || index >= m_watches.size()) {
                hold.unlock();
                Log("Unknown watch data index:" + field);
                continue;
            }
            std::string rest = field.substr(equals + 1);
            std::string value = rest.substr(0, rest.find('='));
            if (m_watches[index].first.find('$') != std::string::npos) {
                std::string quoted = "'";
                for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
                value = quoted + "'";
            }
            m_watches[index].second = value;
        }
    }
    std::shared_lock<std::shared_mutex> hold(m_watchLock);
    try {
        if (OnWatchesChanged) OnWatchesChanged(*this, m_watches);
    } catch (...) {
    }
}

// ---- breakpoint list ------------------------------------------------------------------------

void TdmLMDebugger::BreakpointsChanged() {
    Call(OnBreakpointsChanged);
    if (RepaintEditor) RepaintEditor();
}

void TdmLMDebugger::AddBreakpoint(const std::string& file, const std::string& id, int32_t type, int32_t passCount,
                                  const std::string& condition) {
    TBreakpoint b;
    b.BPType = type;
    b.FileName = file;
    b.Id = UpperCaseText(id);
    b.Condition = condition;
    b.PassCount = passCount;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        m_breakpoints.push_back(b);
    }
    SendDebuggerCommand("BREAK -P " + file + " " + id, dsUserCmd);
    BreakpointsChanged();
}

void TdmLMDebugger::AddBreakpointIfNew(const std::string& file, const std::string& id, int32_t type,
                                       int32_t passCount, const std::string& condition) {
    if (FindBreakpoint(file, id) < 0) AddBreakpoint(file, id, type, passCount, condition);
}

void TdmLMDebugger::RemoveBreakpoint(int index) {
    TBreakpoint b;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        if (index < 0 || size_t(index) >= m_breakpoints.size()) return;
        b = m_breakpoints[size_t(index)];
        m_breakpoints.erase(m_breakpoints.begin() + index);
    }
    SendDebuggerCommand("BREAK -P " + b.FileName + " " + b.Id + " OFF", dsUserCmd);
    BreakpointsChanged();
}

void TdmLMDebugger::EditBreakpoint(int index, const std::string& file, const std::string& id, int32_t type,
                                   int32_t passCount, const std::string& condition) {
    bool moved;
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        if (index < 0 || size_t(index) >= m_breakpoints.size()) return;
        TBreakpoint& b = m_breakpoints[size_t(index)];
        moved = !SameText(b.FileName, file) || !SameText(b.Id, id);
        if (!moved) {
            b.Condition = condition;
            b.PassCount = passCount;
        }
    }
    if (moved) {
        RemoveBreakpoint(index);
        AddBreakpoint(file, id, type, passCount, condition);
    } else {
        BreakpointsChanged();
    }
}

void TdmLMDebugger::ToggleBreakpoint(const std::string& file, const std::string& id) {
    int index = FindBreakpoint(file, id);
    if (index >= 0) RemoveBreakpoint(index);
    else AddBreakpoint(file, id, 0, 0, std::string());
}

int TdmLMDebugger::FindBreakpoint(const std::string& file, const std::string& id) const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    std::string name = file;
    if (name.find(':') == std::string::npos && m_currentFolder.size() >= 2 && m_currentFolder[1] == ':')
        name = m_currentFolder.substr(0, 2) + name;
    for (size_t i = 0; i < m_breakpoints.size(); ++i)
        if (SameText(m_breakpoints[i].Id, id) && SameText(m_breakpoints[i].FileName, name)) return int(i);
    return -1;
}

int TdmLMDebugger::BreakpointCount() const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    return int(m_breakpoints.size());
}

TBreakpoint TdmLMDebugger::GetBreakpoint(int index) const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    return index >= 0 && size_t(index) < m_breakpoints.size() ? m_breakpoints[size_t(index)] : TBreakpoint();
}

std::vector<TBreakpoint> TdmLMDebugger::GetBreakpoints() const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    return m_breakpoints;
}

void TdmLMDebugger::ResetBreakpointCounts() {
    {
        std::lock_guard<std::mutex> hold(m_infoLock);
        for (TBreakpoint& b : m_breakpoints) b.Count = 0;
    }
    Fire(OnBreakpointsChanged);
}

void TdmLMDebugger::ClearBreakpoints() {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_breakpoints.clear();
}

// ---- watches ------------------------------------------------------------------------------------

void TdmLMDebugger::AddWatch(const std::string& expression) {
    {
        std::unique_lock<std::shared_mutex> hold(m_watchLock);
        m_watches.emplace_back(expression, std::string());
    }
    SendWatches();
}

void TdmLMDebugger::EditWatch(const std::string& oldExpression, const std::string& newExpression) {
    {
        std::unique_lock<std::shared_mutex> hold(m_watchLock);
        for (auto& watch : m_watches)
            if (watch.first == oldExpression) {
                watch = {newExpression, std::string()};
                break;
            }
    }
    SendWatches();
}

void TdmLMDebugger::RemoveWatch(const std::string& expression) {
    std::unique_lock<std::shared_mutex> hold(m_watchLock);
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it)
        if (it->first == expression) {
            m_watches.erase(it);
            return;
        }
}

int TdmLMDebugger::WatchCount() const {
    std::shared_lock<std::shared_mutex> hold(m_watchLock);
    return int(m_watches.size());
}

std::vector<std::pair<std::string, std::string>> TdmLMDebugger::GetWatches() const {
    std::shared_lock<std::shared_mutex> hold(m_watchLock);
    return m_watches;
}

// ---- queries --------------------------------------------------------------------------------------

std::string TdmLMDebugger::GetErrorText() const { return ErrorCodeText(m_lastError); }

std::string TdmLMDebugger::GetConfigValue(const std::string& option) const {
    std::lock_guard<std::mutex> hold(m_infoLock);
    for (const auto& [number, value] : m_configValues)
        if (number == option) return value;
    return std::string();
}

bool TdmLMDebugger::IsActive() const {
    TDebugStateFlags f = GetStateFlags();
    return HasFlag(f, dsUserInput) && HasFlag(f, dsActiveSession) && !HasFlag(f, dsTerminate);
}

bool TdmLMDebugger::IsWaitingForInput() const { return Server.Connected() && IsActive(); }

void TdmLMDebugger::SetCurrentEditLine(int32_t line) {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_currentEditLine = line;
}

#define LOCKED_GETTER(type, name, member)          \
    type TdmLMDebugger::name() const {             \
        std::lock_guard<std::mutex> hold(m_infoLock); \
        return member;                             \
    }
LOCKED_GETTER(std::string, GetProgramName, m_programName)
LOCKED_GETTER(int32_t, GetCurrentLine, m_currentLine)
LOCKED_GETTER(int32_t, GetCurrentClause, m_currentClause)
LOCKED_GETTER(int32_t, GetErrorLine, m_errorLine)
LOCKED_GETTER(std::string, GetCurrentFolder, m_currentFolder)
LOCKED_GETTER(std::string, GetEvalResult, m_evalResult)
LOCKED_GETTER(std::vector<std::string>, GetUserOutput, m_userOutput)
LOCKED_GETTER(std::string, GetUserCommand, m_userCommand)
#undef LOCKED_GETTER

void TdmLMDebugger::SetNoRedirectWords(std::vector<std::string> words) {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_noRedirectWords = std::move(words);
}

void TdmLMDebugger::LoadNoRedirectWords(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        std::string word = TrimText(line);
        if (!word.empty()) words.push_back(word);
    }
    SetNoRedirectWords(std::move(words));
}

}  // namespace inkora
