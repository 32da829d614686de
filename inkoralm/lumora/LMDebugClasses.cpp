#include "lumora/LMDebugClasses.h"

#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"

#include <charconv>

namespace inkora {

namespace {

// One table of the state bits that have a display text.
struct FlagName {
    TDebugStateBit bit;
    const char* name;
};
constexpr FlagName FLAG_NAMES[] = {
    {dsActiveSession, "ActiveSession"}, {dsUserInput, "UserInput"},
    {dsCmdIssued, "CmdIssued"},         {dsCmdResponse, "CmdResponse"},
    {dsBreakIssued, "BreakIssued"},     {dsBreakResponse, "BreakResponse"},
    {dsTerminate, "Terminate"},         {dsUserCmd, "UserCmd"},
    {dsReset, "Reset"},                 {dsActiveUserCMD, "ActiveUserCMD"},
    {dsWatchData, "WatchData"},         {dsToolTipEval, "ToolTipEval"},
    {dsEvalModData, "EvalModData"},     {dsEvalModValue, "EvalModValue"},
    {dsGetCurrentDrive, "GetCurrentDrive"}, {dsSyntaxCheck, "SyntaxCheck"},
};

constexpr const char* STATE_TEXTS[] = {"(unknown)", "Run",  "Attn", "Error", "Pause", "Chain",   "List", "Step",
                                       "SysErr",    "Load", "Save", "Replace", "Proc", "Exec", "Ready"};

struct CommandName {
    int32_t id;
    const char* text;
};
constexpr CommandName COMMAND_TEXTS[] = {
    {FORCE_BREAK_RESPONSE, "Force Break Response"}, {ENTER_INPUT_MODE, "Enter Input Mode"},
    {ISSUE_COMMAND_RESPONSE, "Issue CMD Response"}, {DEBUGGER_FILE_DATA, "Debug File Data"},
    {DEBUG_VARIABLE_BREAK, "Break on variable"},    {DEBUG_FUNCTION_BREAK, "Break on Function"},
    {DEBUG_LINE_BREAK, "Break on Line"},            {DEBUG_BEGIN_BREAK, "Break on Begin"},
    {SYNTAX_ERROR_INDENT, "Syntax Error"},          {TERMINATE_CONNECTION, "Terminate Connection"},
};

int32_t readBigEndian(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const char* const StatusSubCommands[STATUS_PAGE_COUNT] = {"",      " STACK", " ENV",    " ATTRI",
                                                          " FILES", " SUBS", " CONFIG", " BREAK"};

std::string DebugStateText(TLMRuntimeState state) {
    if (state < 0 || state > lmsReady) return "Unknown State Index";
    return STATE_TEXTS[state];
}

std::string DebugStatusFlagsText(TDebugStateFlags flags) {
    std::string text;
    for (const FlagName& f : FLAG_NAMES)
        if (HasFlag(flags, f.bit)) text += std::string(", ") + f.name;
    if (!text.empty()) text.erase(0, 1);
    return text;
}

std::string DebugCommandText(int32_t id) {
    for (const CommandName& c : COMMAND_TEXTS)
        if (c.id == id) return c.text;
    return "Unknown CMD ID: " + std::to_string(id);
}

std::string TrimText(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::string IntToBigEndianStr(int32_t value) {
    auto v = uint32_t(value);
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string CommandBlock(std::string_view text) {
    return IntToBigEndianStr(int32_t(text.size()) + DEBUG_BLOCK_HEADER) + IntToBigEndianStr(ISSUE_COMMAND) +
           std::string(text);
}

std::string ForceBreakBlock() { return IntToBigEndianStr(DEBUG_BLOCK_HEADER) + IntToBigEndianStr(FORCE_BREAK); }

std::string StatusCommand(uint8_t index) {
    std::string command = "status";
    if (index < STATUS_PAGE_COUNT) command += StatusSubCommands[index];
    return command + " >debug:" + std::to_string(DEBUG_CHANNEL_STATUS);
}

const char* BreakpointTypeWord(int32_t bpType) {
    static const char* const words[] = {"", "variable ", "function ", "program "};
    return bpType >= 0 && bpType <= 3 ? words[bpType] : "";
}

std::string ErrorCodeTextFrom(const std::string& errCodesFile, int32_t code) {
    std::string unknown = "(Unknown error code [" + std::to_string(code) + "])";
    try {
        std::string key = kw::PadLeft(std::to_string(code), 4, '0');
        std::string text = kw::IniReadString(errCodesFile, "codes", key, "\x01");
        return text == "\x01" ? unknown : text;
    } catch (...) {
        return unknown;
    }
}

std::string ErrCodesFilePath() {
    try {
        std::string file = DataFilePath(DataFile::ErrCodes);
        if (kw::fileExists(file)) return file;
        // The build installs the runtime's texts beside the program; an
        // installed editor's data folder is the user's and starts without them.
        return kw::includeTrailingPathDelimiter(kw::GetAppPath()) + DataFileName(DataFile::ErrCodes);
    } catch (...) {
        return std::string();
    }
}

std::string ErrorCodeText(int32_t code) { return ErrorCodeTextFrom(ErrCodesFilePath(), code); }

// ---- blocks ---------------------------------------------------------------------

int32_t TDebugBlock::IntAt(size_t index) const {
    if (Payload.size() < (index + 1) * 4) return 0;
    return readBigEndian(Payload.data() + index * 4);
}

std::string TDebugBlock::TextFrom(size_t offset) const {
    return offset < Payload.size() ? Payload.substr(offset) : std::string();
}

void TDebugBlockReader::Push(const char* data, size_t length) {
    if (m_failed) return;
    // Drop what was consumed before the buffer grows.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(data, length);
}

std::optional<TDebugBlock> TDebugBlockReader::Next() {
    for (;;) {
        if (m_failed || Buffered() < 4) return std::nullopt;
        int32_t total = readBigEndian(m_buffer.data() + m_start);
        // A bare length word: nothing follows it in this block.
        if (total == 4) {
            m_start += 4;
            continue;
        }
        if (total < DEBUG_BLOCK_HEADER || total > MAX_DEBUG_BLOCK) {
            m_failed = true;
            m_failedLength = total;
            m_buffer.clear();
            m_start = 0;
            return std::nullopt;
        }
        if (Buffered() < size_t(total)) return std::nullopt;
        TDebugBlock block;
        block.Id = readBigEndian(m_buffer.data() + m_start + 4);
        block.Payload.assign(m_buffer, m_start + DEBUG_BLOCK_HEADER, size_t(total - DEBUG_BLOCK_HEADER));
        m_start += size_t(total);
        if (m_start == m_buffer.size()) {
            m_buffer.clear();
            m_start = 0;
        }
        return block;
    }
}

// ---- text helpers ---------------------------------------------------------------------

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::string UpperCaseText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string LowerCaseText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool SameText(std::string_view a, std::string_view b) { return LowerCaseText(a) == LowerCaseText(b); }

std::optional<int32_t> ReadInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t at = text[0] == '+' ? 1 : 0;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || at == text.size()) return std::nullopt;
    return value;
}

std::string ExtractFileExt(std::string_view path) {
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return std::string();
    for (size_t i = dot + 1; i < path.size(); ++i)
        if (isSeparator(path[i]) || path[i] == ':') return std::string();
    return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    std::string ext = ExtractFileExt(path);
    return std::string(path.substr(0, path.size() - ext.size())) + std::string(extension);
}

bool HasRootOrDrive(std::string_view name) {
    if (!name.empty() && name[0] == '\\') return true;
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace inkora
