#include "LoggerUnit.h"

#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "kw/kwStrings.h"

#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>

namespace inkora {

namespace {

std::mutex s_logLock;
std::shared_mutex s_sectionsLock;
bool s_loggingEnabled = false;
std::string s_logFolder;
std::string s_logFileName;
thread_local bool t_logging = false;

kw::TStringList& sections() {
    static kw::TStringList list = [] {
        kw::TStringList created;
        created.SetSorted(true);
        created.Duplicates = kw::dupIgnore;
        return created;
    }();
    return list;
}

std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

class ReentryGuard {
public:
    ReentryGuard() : m_entered(!t_logging) { t_logging = true; }
    ~ReentryGuard() {
        if (m_entered) t_logging = false;
    }
    bool Entered() const { return m_entered; }

private:
    bool m_entered;
};

}  // namespace

std::string FormatLogLine(const std::string& section, const std::string& text, kw::TDateTime when) {
    std::string line;
    if (!section.empty()) line = "::" + section + ":: ";
    line += "[" + kw::DateTimeToStr(when) + "] " + text + "\r\n";
    return line;
}

void InitLoggerFromCommandLine(const std::vector<std::string>& arguments) {
    std::string value;
    if (kw::FindSwitchValueIn(arguments, "LogFile:", kw::editorSwitchChars(), true, value)) SetLogFile(value);
    if (IsLoggingEnabled() && kw::FindSwitchValueIn(arguments, "LogSections:", kw::editorSwitchChars(), true, value))
        SetLogSections(value);
}

void SetLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_logLock);
    std::string trimmed = trim(path);
    s_loggingEnabled = !trimmed.empty();
    if (!s_loggingEnabled) return;
    std::string folder = trim(kw::extractFilePath(trimmed));
    s_logFolder = folder.empty() ? std::string() : kw::includeTrailingPathDelimiter(folder);
    s_logFileName = kw::extractFileName(trimmed);
}

bool IsLoggingEnabled() {
    std::lock_guard<std::mutex> lock(s_logLock);
    return s_loggingEnabled;
}

std::string GetLogFolder() {
    std::lock_guard<std::mutex> lock(s_logLock);
    return s_logFolder.empty() ? kw::GetAppPath() : s_logFolder;
}

std::string GetLogFileName() {
    std::lock_guard<std::mutex> lock(s_logLock);
    return s_logFileName;
}

void SetLogSections(const std::string& commaText) {
    std::unique_lock<std::shared_mutex> lock(s_sectionsLock);
    sections().SetCommaText(commaText);
}

bool IsLogSectionEnabled(const std::string& section) {
    std::shared_lock<std::shared_mutex> lock(s_sectionsLock);
    return sections().IndexOf(section) >= 0;
}

void LogMessage(const std::string& section, const std::string& text) {
    ReentryGuard guard;
    if (!guard.Entered()) return;
    std::string line = FormatLogLine(section, text, kw::Now());
    std::lock_guard<std::mutex> lock(s_logLock);
    if (!s_loggingEnabled || !IsLogSectionEnabled(section)) return;
    std::string path = (s_logFolder.empty() ? kw::GetAppPath() : s_logFolder) + s_logFileName;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        s_loggingEnabled = false;
        return;
    }
    kw::writeAll(fd, line.data(), line.size());  // a failed write is dropped: logging never fails its caller
    ::close(fd);
}

#ifdef LM_TEST_HOOKS
void ResetLoggerForTesting() {
    {
        std::lock_guard<std::mutex> lock(s_logLock);
        s_loggingEnabled = false;
        s_logFolder.clear();
        s_logFileName.clear();
    }
    std::unique_lock<std::shared_mutex> lock(s_sectionsLock);
    sections().Clear();
}
#endif

}  // namespace inkora
