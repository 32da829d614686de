#include "lumora/LMDebuggerForms.h"

#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "lumora/LMDebuggerEngine.h"
#include "lumora/LMOptions.h"

#include <algorithm>
#include <cctype>

namespace inkora {

namespace {

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

}  // namespace

// ---- the breakpoint dialog --------------------------------------------------------

const char* const BREAKPOINT_TYPE_NAMES[4] = {"Line Number", "Variable", "Function", "Program"};

const char* BreakpointIdLabel(int type) {
    switch (type) {
        case 0: return "Line Number";
        case 1: return "Variable Name";
        case 2: return "Label Name";
        default: return "";
    }
}

bool BreakpointIdFits(int type, const std::string& trimmedId) {
    switch (type) {
        case 0: return allDigits(trimmedId);
        case 1: return !trimmedId.empty();
        case 2:
            return trimmedId.size() > 2 && std::toupper(static_cast<unsigned char>(trimmedId[0])) == 'F' &&
                   std::toupper(static_cast<unsigned char>(trimmedId[1])) == 'N';
        default: return true;
    }
}

std::string CheckBreakpointEntry(const std::string& trimmedFile, const std::string& trimmedId) {
    if (trimmedFile.empty() || trimmedId.empty()) return "You must provide a filename and a breakpoint";
    const bool drive = trimmedFile.size() >= 2 && std::isalpha(static_cast<unsigned char>(trimmedFile[0])) &&
                       trimmedFile[1] == ':';
    if (!drive) return "The filename must have a drive letter";
    return std::string();
}

int32_t PassCountOf(const std::string& text) {
    std::string trimmed = TrimText(text);
    if (!allDigits(trimmed) || trimmed.size() > 9) return 0;
    return int32_t(std::stol(trimmed));
}

void AddToHistory(std::vector<std::string>& history, const std::string& trimmedText) {
    if (trimmedText.empty()) return;
    history.erase(std::remove(history.begin(), history.end(), trimmedText), history.end());
    history.insert(history.begin(), trimmedText);
    if (history.size() > BREAKPOINT_HISTORY_LIMIT) history.resize(BREAKPOINT_HISTORY_LIMIT);
}

const char* const BPINFO_SECTIONS[3] = {"Files", "Conditionals", "PassCounts"};

// Each entry is stored under its place in the history ("1=" the newest), so
// entries holding "=" or blanks come back as they were written.
std::vector<std::string> ReadHistory(const std::string& file, const std::string& section) {
    std::vector<std::string> lines, history;
    if (!kw::fileExists(file) || !kw::IniReadSectionValues(file, section, lines)) return history;
    for (const std::string& line : lines) {
        size_t equals = line.find('=');
        std::string entry = equals == std::string::npos ? line : line.substr(equals + 1);
        if (!entry.empty() && history.size() < BREAKPOINT_HISTORY_LIMIT) history.push_back(entry);
    }
    return history;
}

void WriteHistory(const std::string& file, const std::string& section, const std::vector<std::string>& history) {
    if (!kw::fileExists(file)) return;
    kw::IniEraseSection(file, section);
    for (size_t i = 0; i < history.size(); ++i) kw::IniWriteString(file, section, std::to_string(i + 1), history[i]);
}

// ---- the items window --------------------------------------------------------------

std::vector<std::string> BreakpointRows(const std::vector<TBreakpoint>& breakpoints, bool zeroCounts) {
    std::vector<std::string> rows;
    for (const TBreakpoint& b : breakpoints) {
        rows.push_back(TrimText(b.Id) + '\x01' + TrimText(b.FileName) + '\x01' + TrimText(b.Condition) + '\x01' +
                       std::to_string(b.PassCount) + '\x01' + (zeroCounts ? std::string("0") : std::to_string(b.Count)));
    }
    return rows;
}

std::vector<std::string> SplitFields(const std::string& row) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = row.find('\x01', start);
        fields.push_back(row.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return fields;
}

// ---- the status window ---------------------------------------------------------------

TDebugStatusTexts DebugStatusTexts(const TdmLMDebugger& engine) {
    TDebugStatusTexts texts;
    texts.Status = "Status:" + engine.GetStateText();
    texts.Program = "Program:" + engine.GetProgramName();
    texts.Flags = DebugStatusFlagsText(engine.GetStateFlags());
    texts.Line = "Line:" + std::to_string(engine.GetCurrentLine());
    texts.Clause = "Clause:" + std::to_string(engine.GetCurrentClause());
    const int32_t errorLine = engine.GetErrorLine(), lastError = engine.GetLastError();
    texts.ErrorChanged = errorLine != 0 || lastError != 0;
    if (texts.ErrorChanged) {
        texts.ErrorLine = "Line:" + std::to_string(errorLine);
        texts.ErrorCode = "Error Code:" + std::to_string(lastError);
        texts.ErrorText = engine.GetErrorText();
    }
    return texts;
}

// ---- runtime messages --------------------------------------------------------------

std::optional<TRuntimeMessage> RuntimeMessageText(const TLMOptions& options, int source, const std::string& text,
                                                  int level, int senderId) {
    TRuntimeMessage message;
    if (source == 1) {
        if (!options.LogLMDebugger || options.LogDebuggerLevel < level) return std::nullopt;
        message.Tab = "LM Debugger";
    } else if (source == 2) {
        if (!options.LogLMSupport || options.LogSupportLevel < level) return std::nullopt;
        message.Tab = "LM Support";
    } else {
        return std::nullopt;
    }
    if ((senderId != 1 && senderId != 2) || level < 0 || level > 10) return std::nullopt;
    std::string levelText;
    if (senderId == 1) {
        switch (level) {
            case 0: levelText = " - Major Error"; break;
            case 1: levelText = " - Notable Error"; break;
            case 2: levelText = " - Minor Error"; break;
            case 6: levelText = " - Major Event"; break;
            case 7: levelText = " - Security Event"; break;
            case 8: levelText = " - Minor Event"; break;
            case 9: levelText = " - Debugging Event"; break;
            default: break;
        }
    }
    message.Text = std::string("Source: ") + (senderId == 1 ? "LM" : "User") + "   Level: " + std::to_string(level) +
                   " " + levelText + "\r\n" + text;
    return message;
}

// ---- debugger source documents -----------------------------------------------------------

int32_t LineNumberOfLine(const std::string& line) {
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits == 0 || digits > 5) return -1;
    if (digits < line.size() && std::isalnum(static_cast<unsigned char>(line[digits]))) return -1;
    return int32_t(std::stol(line.substr(0, digits)));
}

int32_t LumoraLineNumberAt(const std::vector<std::string>& lines, int line) {
    for (int l = std::min(line, int(lines.size()) - 1); l >= 0; --l) {
        int32_t number = LineNumberOfLine(lines[size_t(l)]);
        if (number >= 0) return number;
    }
    return -1;
}

int ExecutionLineOf(const std::vector<std::string>& lines, const std::vector<std::string>& clauseMap,
                    int32_t lineNumber, int32_t clause) {
    if (lineNumber <= 0) return -1;
    int first = -1;
    for (size_t l = 0; l < lines.size() && first < 0; ++l)
        if (LineNumberOfLine(lines[l]) == lineNumber) first = int(l);
    if (first < 0) return -1;
    // The statement's clause list: the clause that starts each of its editor
    // lines, then the number of clauses ("1|3|4").
    const std::string key = kw::PadLeft(std::to_string(lineNumber), 5, '0') + "=";
    std::vector<int> starts;
    for (const std::string& entry : clauseMap) {
        if (entry.compare(0, key.size(), key) != 0) continue;
        std::string rest = entry.substr(key.size());
        for (size_t at = 0; at <= rest.size();) {
            size_t bar = rest.find('|', at);
            std::string part = rest.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            starts.push_back(allDigits(part) && part.size() < 9 ? std::stoi(part) : 0);
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        break;
    }
    if (starts.size() < 2) return first;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] >= clause) return std::min(first + int(i), int(lines.size()) - 1);
    return first;
}

namespace {

std::string withoutProgramExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('\\', dot) != std::string::npos) return name;
    const std::string extension = name.substr(dot);
    return sameText(extension, ".qd") || sameText(extension, ".lm") ? name.substr(0, dot) : name;
}

bool hasDrive(const std::string& name) {
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

}  // namespace

bool NamesProgram(const std::string& documentName, const std::string& programName) {
    if (programName.empty()) return false;
    if (sameText(documentName, programName)) return true;
    std::string document = withoutProgramExtension(documentName);
    const std::string program = withoutProgramExtension(programName);
    if (!hasDrive(program) && hasDrive(document)) {
        document = document.substr(2);
        if (!program.empty() && program[0] != '\\' && !document.empty() && document[0] == '\\')
            document = document.substr(1);
    }
    return sameText(document, program);
}

bool BreakpointMatches(const TBreakpoint& breakpoint, const std::string& fileName, const std::string& id,
                       const std::string& currentFolder) {
    std::string name = fileName;
    if (name.find(':') == std::string::npos && currentFolder.size() >= 2 && currentFolder[1] == ':')
        name = currentFolder.substr(0, 2) + name;
    return sameText(breakpoint.Id, id) && sameText(breakpoint.FileName, name);
}

std::vector<int> BreakpointLinesOf(const std::vector<std::string>& lines, const std::string& fileName,
                                   const std::vector<TBreakpoint>& breakpoints, const std::string& currentFolder) {
    std::vector<int> marked;
    if (breakpoints.empty()) return marked;
    for (size_t l = 0; l < lines.size(); ++l) {
        int32_t number = LineNumberOfLine(lines[l]);
        if (number < 0) continue;
        const std::string id = std::to_string(number);
        for (const TBreakpoint& b : breakpoints) {
            if (b.BPType == 0 && BreakpointMatches(b, fileName, id, currentFolder)) {
                marked.push_back(int(l));
                break;
            }
        }
    }
    return marked;
}

}  // namespace inkora
