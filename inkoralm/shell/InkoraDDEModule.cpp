#include "InkoraDDEModule.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "shell/LoggerUnit.h"

namespace inkora {

TInkoraDDEManager* InkoraDDEManager = nullptr;

namespace {

// The switches the editor knows, as written after the prefix.
constexpr const char* EDITOR_SWITCHES[] = {"forceportable", "AutoFCReload", "LogFile:", "LogSections:",
                                           "debugerr",      "forcenosaveclose"};

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool ParseOpenMacro(const std::string& line, std::string& fileName) {
    if (line.rfind("[open(", 0) != 0 && line.rfind("[ikopen(", 0) != 0) return false;
    size_t open = line.find('"');
    if (open == std::string::npos) return false;
    size_t close = line.find('"', open + 1);
    const std::string ending = "\")]";
    if (line.size() >= open + 1 + ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        close = line.size() - ending.size();
    fileName = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return true;
}

std::string MakeOpenMacro(const std::string& path) { return "[ikopen(\"" + path + "\")]"; }

void TInkoraDDEManager::InkoraLMDDEServerExecuteMacro(const std::vector<std::string>& macroLines) {
    bool queued = false;
    for (const std::string& line : macroLines) {
        LogMessage(LOG_DDE_MODULE, "DDE Execute Macro: " + line);
        std::string fileName;
        if (!ParseOpenMacro(line, fileName)) continue;
        m_requests.push_back(TDDERequest{fileName, DDE_REQUEST_OPEN});
        queued = true;
    }
    if (queued && OnOpenRequest) OnOpenRequest(*this);
}

void TInkoraDDEManager::PopRequest(TDDERequestRecord& request) {
    request = TDDERequestRecord{};
    if (m_requests.empty()) throw kw::EAbort();
    request.FileName = m_requests.front().FileName;
    request.Kind = static_cast<unsigned char>(m_requests.front().Kind);
    m_requests.pop_front();
}

void QueueOpenRequest(TInkoraDDEManager& manager, const std::string& fileName) {
    manager.m_requests.push_back(TDDERequest{fileName, DDE_REQUEST_OPEN});
}

bool IsSwitchArgument(const std::string& argument) {
    if (argument.empty()) return false;
    if (argument[0] == '-') return true;
    if (argument[0] != '/') return false;
    for (const char* name : EDITOR_SWITCHES) {
        std::string_view switchName(name);
        if (argument.size() > switchName.size() &&
            kw::sameTextIgnoreCase(std::string_view(argument).substr(1, switchName.size()), switchName)) {
            // "/LogFile:..." is a switch; "/debugerr" too, but not "/debugerrors/x.lms".
            if (switchName.back() == ':' || argument.size() == switchName.size() + 1) return true;
        }
    }
    return false;
}

std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (argument.empty() || IsSwitchArgument(argument)) continue;
        std::string path = trimBlanks(argument);
        if (!path.empty()) files.push_back(path);
    }
    return files;
}

}  // namespace inkora
