#include "kwBaseUpdater2.h"

#include "kwCp1252.h"
#include "kwFiles.h"
#include "kwIniFile.h"
#include "kwLibrary.h"

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace kw {

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string MD5FileDigest(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = md5 && EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) == 1;
    char block[4096];
    while (ok) {
        ssize_t got = readFull(fd, block, sizeof block);
        if (got < 0) ok = false;
        if (got <= 0) break;
        ok = EVP_DigestUpdate(md5.get(), block, size_t(got)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(md5.get(), digest, &length) != 1) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

namespace {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}


}  // namespace

bool DecodeUpdateReply(std::string_view body, std::vector<std::string>& lines) {
    lines.clear();
    // Blanks and line breaks between the digit pairs are ignored.
    std::string digits;
    for (char c : body)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits += c;
    if (digits.empty()) return true;
    if (digits.size() % 2 != 0) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    try {
        for (std::string& line : splitLines(HexToStr(digits)))
            if (!line.empty()) lines.push_back(std::move(line));
    } catch (const std::exception&) {
        lines.clear();
        return false;
    }
    return true;
}

std::string ReplyLineName(const std::string& line) { return line.substr(0, line.find('=')); }

std::string ReplyLineValue(const std::string& line) {
    size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

std::string ReplyValueField(const std::string& value, int field) {
    size_t start = 0;
    for (int i = 1; i < field; ++i) {
        start = value.find('|', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    size_t end = value.find('|', start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// --- TBaseUpdater2 ---------------------------------------------------------------------------

template <class F, class... A>
void TBaseUpdater2::Fire(const F& event, const A&... arguments) {
    if (!event) return;
    try {
        event(arguments...);
    } catch (...) {
        // A handler's failure does not stop the updater.
    }
}

void TBaseUpdater2::SetVaultFolder(const std::string& folder) {
    m_vaultFolder = folder.empty() ? folder : includeTrailingPathDelimiter(folder);
}

std::string TBaseUpdater2::VaultPath(const std::string& name) const {
    // Without a vault nothing is touched: an empty folder would mean the current one.
    if (m_vaultFolder.empty() || !IsPlainFileName(name)) return std::string();
    return m_vaultFolder + name;
}

std::string TBaseUpdater2::ConfigFile() const {
    return (LocalConfigFilePath.empty() ? std::string() : includeTrailingPathDelimiter(LocalConfigFilePath)) +
           LocalConfigFileName;
}

TDateTime TBaseUpdater2::GetLastCheckedOn() const {
    return IniReadDateTime(ConfigFile(), "config", "lastchecked", 0.0);
}

void TBaseUpdater2::SetLastCheckedOn(TDateTime value) {
    try {
        IniWriteDateTime(ConfigFile(), "config", "lastchecked", value);
    } catch (const std::exception&) {
        // An unwritable configuration file only makes the next check due sooner.
    }
}

bool TBaseUpdater2::CheckDue(TDateTime now) const {
    double elapsed = std::fabs(now - GetLastCheckedOn());
    // Times are stored to the second: half a second of slack keeps "24 hours
    // ago" due although its text form lost the milliseconds.
    constexpr double slack = 0.5 / 86400.0;
    switch (CheckPeriod) {
        case TUpdateCheckPeriod::cpEveryTime: return true;
        case TUpdateCheckPeriod::cpDaily: return elapsed + slack >= 1.0;
        case TUpdateCheckPeriod::cpWeekly: return elapsed + slack >= 7.0;
        case TUpdateCheckPeriod::cpMonthly: return elapsed + slack >= 30.4375;
        case TUpdateCheckPeriod::cpNever: return false;
    }
    return false;
}

void TBaseUpdater2::CheckForUpdate(bool forced) { CheckForUpdateAt(forced, Now()); }

void TBaseUpdater2::CheckForUpdateAt(bool forced, TDateTime now) {
    // Only a check that starts says whether the user asked for it: a check
    // that is not due must not turn the answer of a running forced check
    // into a quiet one.
    if (!forced && !CheckDue(now)) return;
    m_forced = forced;
    DoCheck(now);
}

void TBaseUpdater2::DownloadUpdate() { DoGet(m_newFiles); }

std::string TBaseUpdater2::GetUpdateDescription() const {
    std::string text;
    for (const std::string& line : m_replyFiles) {
        std::string value = ReplyLineValue(line);
        std::string target = ReplyValueField(value, 1);
        size_t slash = target.find_last_of("/\\");
        text += "  [" + (slash == std::string::npos ? target : target.substr(slash + 1)) + "] " +
                ReplyValueField(value, 3) + "\r\n";
    }
    return text;
}

void TBaseUpdater2::CheckCompleted(const std::vector<std::string>& lines) {
    m_replyFiles.clear();
    m_replyVersion.clear();
    for (const std::string& line : lines) {
        if (sameTextIgnoreCase(Trim(ReplyLineName(line)), "version")) {
            m_replyVersion = ReplyLineValue(line);
        } else {
            m_replyFiles.push_back(line);
        }
    }
    m_newFiles = m_replyFiles;
    m_vaultFiles.clear();

    std::vector<std::string> entries;
    if (!m_vaultFolder.empty() && folderExists(m_vaultFolder)) ListFiles(m_vaultFolder + "*", &entries);
    for (size_t i = m_newFiles.size(); i-- > 0;) {
        std::string name = ReplyLineName(m_newFiles[i]);
        std::string path = VaultPath(name);
        if (path.empty()) continue;
        for (size_t e = 0; e < entries.size(); ++e) {
            if (entries[e] == name && fileExists(path)) {
                m_vaultFiles.push_back(m_newFiles[i]);
                m_newFiles.erase(m_newFiles.begin() + long(i));
                entries.erase(entries.begin() + long(e));
                break;
            }
        }
    }
    // Files of the vault that belong to no reply file go; folders stay.
    for (const std::string& entry : entries) {
        std::string path = VaultPath(entry);
        if (!path.empty() && fileExists(path)) deleteFile(path);
    }

    if (!m_newFiles.empty() || !m_vaultFiles.empty()) {
        Fire(OnNewVersionFound, m_forced, m_newFiles, m_vaultFiles);
    } else {
        Fire(OnNoNewVersionFound, m_forced);
    }
}

void TBaseUpdater2::FileDownloaded(const std::string& name) {
    for (size_t i = 0; i < m_newFiles.size(); ++i) {
        if (ReplyLineName(m_newFiles[i]) == name) {
            m_vaultFiles.push_back(m_newFiles[i]);
            m_newFiles.erase(m_newFiles.begin() + long(i));
            return;
        }
    }
}

void TBaseUpdater2::GetCompleted() {
    if (m_vaultFiles.size() != m_replyFiles.size() || m_vaultFiles.empty()) {
        for (const std::string& line : m_vaultFiles) {
            std::string path = VaultPath(ReplyLineName(line));
            if (!path.empty() && fileExists(path)) deleteFile(path);
        }
        m_vaultFiles.clear();
        Fire(OnUpdateFailed, m_forced);
        return;
    }
    for (const std::string& line : m_vaultFiles) {
        std::string path = VaultPath(ReplyLineName(line));
        if (path.empty() || !fileExists(path)) return;
    }
    // Complete and verified: the files stay in the vault for the user; the
    // program's own files are never replaced.
    Fire(OnUpdateCompleted, m_forced);
}

}  // namespace kw
