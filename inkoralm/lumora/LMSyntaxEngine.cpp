#include "lumora/LMSyntaxEngine.h"

#include "kw/kwLibrary.h"
#include "lumora/LMStatusPages.h"
#include "shell/LoggerUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace inkora {

namespace {

constexpr const char* INIT_PROBE = "_Init$Complete_";

bool folderExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setMapValue(TDriveMap& map, const std::string& name, const std::string& value) {
    for (auto& entry : map)
        if (SameText(entry.first, name)) {
            entry.second = value;
            return;
        }
    map.emplace_back(name, value);
}

std::string withoutTrailingDelimiter(std::string name) {
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    return name;
}

}  // namespace

TdmLMSyntax::TdmLMSyntax() = default;

TdmLMSyntax::~TdmLMSyntax() { ShutDown(); }

const char* TdmLMSyntax::LogSection() const { return LOG_LM_SYNTAX; }

std::string TdmLMSyntax::ErrorText(int32_t code) const {
    return ErrCodesFile.empty() ? ErrorCodeText(code) : ErrorCodeTextFrom(ErrCodesFile, code);
}

// ---- queueing -------------------------------------------------------------------------

void TdmLMSyntax::SendSyntaxCommand(const std::string& text, uint8_t kind, uint8_t statusIndex) {
    TRequest request;
    request.Text = TrimText(text);
    request.Wire = CommandBlock(request.Text);
    request.Kind = kind;
    request.StatusIndex = statusIndex;
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    if (kind == dsSyntaxCheck || kind == dsSyntaxCheckDone) m_lineQueue.push_back(std::move(request));
    else m_mainQueue.push_back(std::move(request));
}

void TdmLMSyntax::CheckLine(const std::string& line, bool recheck) {
    std::optional<int32_t> number = ReadInteger(line.substr(0, line.find(' ')));
    if (!number || *number < 1 || *number > 99999) return;
    SendSyntaxCommand(line, recheck ? dsLineRecheck : dsSyntaxCheck);
}

void TdmLMSyntax::CheckDeletedLine(const std::string& lineNumber) {
    SendSyntaxCommand(lineNumber + " !Deleted Line", dsLineRecheck);
}

void TdmLMSyntax::StartSyntaxCheck() {
    Log("Syntax Check Initiated");
    {
        std::lock_guard<std::mutex> hold(m_flightLock);
        m_pendingLineNumber.clear();
    }
    ClearLineCheckQueue();
    ClearAll();
    ClearErrorList();
}

void TdmLMSyntax::EndSyntaxCheck() { SendSyntaxCommand("CLEAR ALL", dsSyntaxCheckDone); }
void TdmLMSyntax::ClearAll() { SendSyntaxCommand("CLEAR ALL", dsReset); }
void TdmLMSyntax::ClearSubstitutions() { SendSyntaxCommand("CONFIG SUBSTITUTE CLEAR", dsUserCmd); }
void TdmLMSyntax::SetDebugConsole(bool on) { SendSyntaxCommand(std::string("DEBUG CONSOLE ") + (on ? "ON" : "OFF"), dsUserCmd); }
void TdmLMSyntax::RequestStatus(uint8_t index) { SendSyntaxCommand(StatusCommand(index), dsStatusRequest, index); }

void TdmLMSyntax::LoadSource(const std::string& file) {
    ClearAll();
    SendSyntaxCommand("Load \"" + MapFileName(file) + "\",source", dsLoadSource);
}

void TdmLMSyntax::SaveProgram(const std::string& file) {
    std::string program = ChangeFileExt(file, ".qd");
    std::string verb = std::filesystem::exists(program) ? "REPLACE" : "SAVE";
    SendSyntaxCommand(verb + " \"" + MapFileName(program) + "\"", dsSaveProgram);
}

void TdmLMSyntax::ListProgram(const std::string& file) {
    {
        std::lock_guard<std::mutex> hold(m_flightLock);
        m_listedFile = file;
    }
    SendSyntaxCommand("list >debug:" + std::to_string(DEBUG_CHANNEL_LIST) + " <\"" + MapFileName(file) + "\"",
                      dsListSource);
}

int TdmLMSyntax::RequestCount() const {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    return int(m_mainQueue.size() + m_lineQueue.size());
}

std::vector<TLMStringItem> TdmLMSyntax::GetErrorList() const {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    std::vector<TLMStringItem> items;
    for (int i = 0; i < m_errorList.Count(); ++i)
        items.push_back({m_errorList.Get(i), m_errorList.GetLineRef(i), m_errorList.GetInfo(i)});
    return items;
}

void TdmLMSyntax::ClearErrorList() {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    m_errorList.Clear();
}

void TdmLMSyntax::ClearRequestQueue() {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    m_mainQueue.clear();
}

void TdmLMSyntax::ClearLineCheckQueue() {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    m_lineQueue.clear();
}

bool TdmLMSyntax::GetInitComplete() const {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    return m_initComplete;
}

bool TdmLMSyntax::IsReady() const { return Server.Connected() && GetInitComplete(); }

TDriveMap TdmLMSyntax::GetDriveMap() const {
    std::lock_guard<std::mutex> hold(m_flightLock);
    return m_driveMap;
}

// ---- the link ---------------------------------------------------------------------------

bool TdmLMSyntax::PopRequest(TRequest& request) {
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    std::deque<TRequest>& queue = m_mainQueue.empty() ? m_lineQueue : m_mainQueue;
    if (queue.empty()) return false;
    request = std::move(queue.front());
    queue.pop_front();
    return true;
}

void TdmLMSyntax::RequestSent(const TRequest& request) {
    Log("PopRequest: " + TrimText(request.Wire));
    std::lock_guard<std::mutex> hold(m_flightLock);
    m_statusIndex = request.StatusIndex;
    if (request.Kind == dsSyntaxCheck || request.Kind == dsLineRecheck) {
        m_pendingLineNumber = request.Text.substr(0, request.Text.find(' '));
        m_pendingLine = request.Text;
    } else {
        m_pendingLineNumber.clear();
        m_pendingLine.clear();
    }
}

void TdmLMSyntax::Collect(int32_t channel, const std::string& text) {
    TDebugStateFlags flags = GetStateFlags();
    if (HasFlag(flags, dsStatusRequest) && channel == DEBUG_CHANNEL_STATUS) {
        AppendOutput(text);
    } else if (HasFlag(flags, dsListSource) && channel == DEBUG_CHANNEL_LIST) {
        AppendOutput(text);
    } else if (HasFlag(flags, dsUserCmd) && TrimText(text) == INIT_PROBE) {
        std::lock_guard<std::mutex> hold(SyntaxQueueLock);
        m_initComplete = true;
    }
}

void TdmLMSyntax::SyntaxErrorMarked(int32_t) {
    std::lock_guard<std::mutex> hold(m_flightLock);
    std::optional<int32_t> line = ReadInteger(TrimText(m_pendingLineNumber));
    m_errorLine = line ? *line : -1;
}

TLMCheckResult TdmLMSyntax::ComposeResult(bool syntaxError, int32_t lastError, int32_t errorLine,
                                          const std::string& pendingLineNumber, const std::string& pendingLine,
                                          int32_t errorPosition, const std::string& errCodesFile) {
    TLMCheckResult result;
    auto errorText = [&](int32_t code) {
        return errCodesFile.empty() ? ErrorCodeText(code) : ErrorCodeTextFrom(errCodesFile, code);
    };
    // The runtime marks every failed command with a syntax-error block; the
    // error number of its 102 stays set after later commands that succeed,
    // so it alone says nothing about this command.
    if (!syntaxError) {
        std::string number = TrimText(pendingLineNumber);
        result.LineNumber = kw::PadLeft(number.empty() ? "0" : number, 5, '0');
        result.ErrorSnippet = result.LineNumber;
    } else if (errorLine <= 0) {
        result.ErrorText = errorText(lastError);
    } else {
        result.ErrorText = errorText(lastError) + " [" + kw::PadLeft(std::to_string(errorLine), 5, '0') + "]";
        result.LineNumber = std::to_string(errorLine);
        std::string line;
        for (size_t at = 0; at < pendingLine.size(); ++at) {
            line += pendingLine[at];
            if (pendingLine[at] == '!' && at + 1 < pendingLine.size() && pendingLine[at + 1] == ':') {
                line += ":\r\n";
                ++at;
            }
        }
        // The position is 1-based and counts from the echoed line's start.
        size_t from = errorPosition >= 2 ? size_t(errorPosition - 2) : 0;
        result.ErrorSnippet = from < line.size() ? line.substr(from) : std::string();
    }
    return result;
}

TLMCheckResult TdmLMSyntax::Compose() {
    std::lock_guard<std::mutex> hold(m_flightLock);
    return ComposeResult(m_syntaxError, m_lastError, m_errorLine, m_pendingLineNumber, m_pendingLine,
                         m_errorPosition, ErrCodesFile);
}

void TdmLMSyntax::LineChecked(const TLMCheckResult& result) {
    try {
        if (OnLineChecked) OnLineChecked(*this, result.ErrorText, result.ErrorSnippet, result.LineNumber);
    } catch (...) {
    }
    std::string marker = "[" + kw::PadLeft(result.LineNumber, 5, '0') + "]";
    std::lock_guard<std::mutex> hold(SyntaxQueueLock);
    for (int i = m_errorList.Count() - 1; i >= 0; --i)
        if (m_errorList.Get(i).find(marker) != std::string::npos) m_errorList.Delete(i);
    if (!result.ErrorText.empty()) {
        bool known = false;
        for (int i = 0; i < m_errorList.Count() && !known; ++i) known = m_errorList.Get(i) == result.ErrorText;
        if (!known) m_errorList.AddItem(result.ErrorText, result.LineNumber, result.ErrorSnippet);
    }
}

void TdmLMSyntax::CompletionDispatch() {
    auto fire = [this](TLMResultEvent TdmLMSyntax::*event, TLMCheckResult result) {
        PostToMain([this, event, result] {
            try {
                if (this->*event) (this->*event)(*this, result.ErrorText, result.ErrorSnippet, result.LineNumber);
            } catch (...) {
            }
        });
    };
    auto resetErrorLine = [this] {
        std::lock_guard<std::mutex> hold(m_flightLock);
        m_errorLine = -1;
    };
    if (TakeFlag(dsListSource)) {
        std::string program;
        {
            std::lock_guard<std::mutex> hold(m_flightLock);
            program = m_listedFile;
        }
        std::vector<std::string> lines = CollectedOutput(false);
        // A LIST the runtime refused leaves no file behind: the user is told why.
        if (m_syntaxError) {
            std::string text = "The program " + program + " could not be listed: " + ErrorText(m_lastError);
            PostToMain([this, text] {
                if (ShowInformation) ShowInformation(text);
            });
        } else {
            PostToMain([this, program, lines] { WriteListing(program, lines); });
        }
    } else if (TakeFlag(dsStatusRequest)) {
        uint8_t index;
        {
            std::lock_guard<std::mutex> hold(m_flightLock);
            index = m_statusIndex;
        }
        if (index == STATUS_FILES) {
            std::vector<std::string> commands;
            TDriveMap map = BuildDriveMap(CollectedOutput(true), commands);
            {
                std::lock_guard<std::mutex> hold(m_flightLock);
                m_driveMap = std::move(map);
            }
            for (const std::string& command : commands) SendSyntaxCommand(command, dsUserCmd);
            if (!GetInitComplete())
                SendSyntaxCommand(std::string("Print #250: \"") + INIT_PROBE + "\"", dsUserCmd);
        }
    } else if (TakeFlag(dsUserCmd) || TakeFlag(dsReset)) {
    } else if (TakeFlag(dsLoadSource)) {
        fire(&TdmLMSyntax::OnLoadComplete, Compose());
        resetErrorLine();
    } else if (TakeFlag(dsSaveProgram)) {
        fire(&TdmLMSyntax::OnSaveComplete, Compose());
        resetErrorLine();
    } else if (TakeFlag(dsSyntaxCheckDone)) {
        Log("Syntax Check Completed");
        PostToMain([this] {
            try {
                if (OnSyntaxCheckComplete) OnSyntaxCheckComplete(*this);
            } catch (...) {
            }
        });
    } else if (TakeFlag(dsSyntaxCheck) || TakeFlag(dsLineRecheck)) {
        TLMCheckResult result = Compose();
        PostToMain([this, result] { LineChecked(result); });
        resetErrorLine();
    }
}

void TdmLMSyntax::ConnectHandler() {
    {
        std::lock_guard<std::mutex> hold(SyntaxQueueLock);
        m_initComplete = false;
        m_lineQueue.clear();
        m_mainQueue.clear();
    }
    {
        std::lock_guard<std::mutex> hold(m_flightLock);
        m_errorLine = -1;
        m_pendingLine.clear();
        m_pendingLineNumber.clear();
    }
    SetDebugConsole(false);
    ClearSubstitutions();
    ClearAll();
    RequestStatus(STATUS_FILES);
    SendSyntaxCommand("debug log lmsupport.log", dsUserCmd);
}

void TdmLMSyntax::DisconnectHandler() {
    if (m_destroying) return;
    {
        std::lock_guard<std::mutex> hold(SyntaxQueueLock);
        if (m_initComplete) m_mainQueue.clear();
        m_lineQueue.clear();
        m_initComplete = false;
    }
    SetStateFlags(0);
}

// ---- drive map and file names ---------------------------------------------------------

TDriveMap TdmLMSyntax::BuildDriveMap(const std::vector<std::string>& page, std::vector<std::string>& commands) {
    std::vector<std::vector<std::string>> rows = CutDriveTable(page, 2);
    TDriveMap map;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        std::string root = std::string(1, letter) + ":\\";
        map.emplace_back(root, root);
    }
    std::vector<std::vector<std::string>> network;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string& logical = (*row)[0];
        const std::string& physical = (*row)[1];
        bool unc = physical.size() >= 2 && physical[0] == '\\' && physical[1] != ' ';
        bool odd = physical.size() >= 4 && physical.compare(1, 2, ":\\") == 0 && physical[3] == ' ';
        if (unc || odd) network.push_back(*row);
        else setMapValue(map, logical + "\\", physical);
    }
    // Network rows get local letters of their own, from Z down, skipping
    // letters that are drives here; each row gets a letter of its own.
    char candidate = 'Z';
    for (const std::vector<std::string>& row : network) {
        while (candidate > 'C' && folderExists(std::string(1, candidate) + ":\\")) --candidate;
        if (candidate <= 'C') break;
        setMapValue(map, std::string(1, candidate) + ":\\", row[0] + "\\");
        setMapValue(map, row[0] + "\\", row[1]);
        commands.push_back("CONFIG DRIVE " + std::string(1, candidate) + ":," + row[0].substr(0, 1) +
                           ":\\,server-1,\\");
        --candidate;
    }
    return map;
}

// A path with a drive letter (or a UNC share) maps through the entry whose
// value is that drive's root. A local absolute path maps through the entry
// whose physical folder contains it, else it goes to the runtime as an
// operating-system name (":" and the path).
std::string TdmLMSyntax::MapFileNameWith(const TDriveMap& map, const std::string& localPath) {
    std::string drive, rest;
    if (HasRootOrDrive(localPath) && localPath.size() >= 2 && localPath[1] == ':') {
        drive = LowerCaseText(localPath.substr(0, 2));
        rest = localPath.substr(2);
    } else if (localPath.rfind("\\\\", 0) == 0) {
        size_t server = localPath.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : localPath.find('\\', server + 1);
        drive = LowerCaseText(localPath.substr(0, share));
        rest = share == std::string::npos ? std::string() : localPath.substr(share);
    }
    if (!drive.empty()) {
        size_t cut = rest.find_last_of('\\');
        std::string folder = cut == std::string::npos ? "\\" : LowerCaseText(rest.substr(0, cut + 1));
        if (folder.empty() || folder[0] != '\\') folder = "\\" + folder;
        std::string name = cut == std::string::npos ? rest : rest.substr(cut + 1);
        for (auto entry = map.rbegin(); entry != map.rend(); ++entry)
            if (LowerCaseText(entry->second) == drive + "\\")
                return withoutTrailingDelimiter(entry->first) + folder + name;
        return localPath;
    }
    if (localPath.empty() || localPath[0] != '/') return localPath;
    for (auto entry = map.rbegin(); entry != map.rend(); ++entry) {
        std::string folder = entry->second;
        if (folder.empty() || folder[0] != '/') continue;
        if (folder.back() != '/') folder += '/';
        if (localPath.compare(0, folder.size(), folder) != 0) continue;
        std::string inside = localPath.substr(folder.size());
        for (char& c : inside)
            if (c == '/') c = '\\';
        return withoutTrailingDelimiter(entry->first) + "\\" + inside;
    }
    return ":" + localPath;
}

std::string TdmLMSyntax::MapFileName(const std::string& localPath) const {
    return MapFileNameWith(GetDriveMap(), localPath);
}

std::string TdmLMSyntax::ListingFileName(const std::string& program) {
    std::string base = ChangeFileExt(program, "");
    std::string name = base + ".lms";
    for (int n = 1; std::filesystem::exists(name) && n < 1000; ++n)
        name = base + ".listing" + (n > 1 ? std::to_string(n) : std::string()) + ".lms";
    return name;
}

// The listing goes to a file of its own beside the program, created only
// when the name is free: a source with the program's name is never replaced.
void TdmLMSyntax::WriteListing(const std::string& program, const std::vector<std::string>& lines) {
    try {
        std::string file = program;
        if (file.empty() || (file[0] != '/' && !HasRootOrDrive(file))) file = std::filesystem::absolute(file).string();
        file = ListingFileName(file);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("Cannot create " + file + ": " + std::strerror(errno));
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::string error = std::strerror(errno);
                ::close(fd);
                throw std::runtime_error("Cannot write " + file + ": " + error);
            }
            p += n;
            left -= size_t(n);
        }
        if (::close(fd) != 0) throw std::runtime_error("Cannot write " + file + ": " + std::strerror(errno));
        if (OpenListing) OpenListing(file);
    } catch (const std::exception& e) {
        if (ShowInformation) ShowInformation(e.what());
    }
}

}  // namespace inkora
