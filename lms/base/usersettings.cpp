// The per-user settings store (see usersettings.h).
#include "usersettings.h"

#include "utils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// --- files -----------------------------------------------------------------

int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // no progress
        data += n;
        size -= size_t(n);
    }
    return 0;
}

std::string folderOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Creates the folder (mode 0700) and the folders above it that are missing.
int makeFolders(const std::string& folder) {
    if (folder.empty() || folder == "/" || folder == ".") return 0;
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    if (int error = makeFolders(folderOfPath(folder))) return error;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// --- settings file -----------------------------------------------------------

// The file as lines: a section line is "[key path]", a value line
// "name=value"; anything else (blank lines, comments) is kept as it is.
struct SettingsLines {
    std::vector<std::string> lines;
};

void splitLines(const std::string& text, SettingsLines& out) { splitTextLines(text, out.lines); }

bool isSectionLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

bool sectionIs(const std::string& line, const char* section) {
    return isSectionLine(line) && line.compare(1, line.size() - 2, section) == 0;
}

bool valueLineIs(const std::string& line, const char* name) {
    size_t length = std::strlen(name);
    return line.size() > length && line.compare(0, length, name) == 0 && line[length] == '=';
}

// Reads the settings file into lines; a missing file is empty. 0 or -1.
int loadSettings(const std::string& path, SettingsLines& out) {
    std::string text;
    int error = readWholeFile(path, SETTINGS_FILE_LIMIT, text);
    if (error == ENOENT) return 0;
    if (error != 0 || text.find('\0') != std::string::npos) return -1;
    splitLines(text, out);
    return 0;
}

// Holds the store's lock (a file beside it, "<file>.lock") for one
// read-change-replace; closing the descriptor releases it.
class SettingsLock {
public:
    explicit SettingsLock(const std::string& settingsPath) {
        m_fd = ::open((settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~SettingsLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace

int readWholeFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    int error = 0;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > limit) {
            error = EFBIG;
            break;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    if (error != 0) out.clear();
    return error;
}

int writeFileReplacing(const std::string& path, const std::string& text, unsigned mode, bool replace) {
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = writeAll(fd, text.data(), text.size());
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        if (replace) {
            if (::rename(name.data(), path.c_str()) != 0) error = errno;
        } else if (::renameat2(AT_FDCWD, name.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            // A file system without RENAME_NOREPLACE: a hard link refuses an
            // existing target just the same.
            error = errno;
            if (error == EINVAL || error == ENOSYS)
                error = ::link(name.data(), path.c_str()) == 0 ? 0 : errno;
        }
    }
    // After a rename the name is gone already; after a link it is a spare.
    ::unlink(name.data());
    return error;
}

std::string settingsFilePath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            struct passwd* entry = ::getpwuid(::getuid());
            home = entry != nullptr ? entry->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return std::string();
        base = home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        base += base == "/" ? ".config" : "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + (base == "/" ? "" : "/") + "lumora/lumora.ini";
}

int readSettingValue(const char* section, const char* name, std::string& out, size_t size) {
    out.clear();
    std::string path = settingsFilePath();
    SettingsLines settings;
    if (path.empty() || loadSettings(path, settings) != 0) return -1;
    bool inSection = false;
    for (const std::string& line : settings.lines) {
        if (isSectionLine(line)) {
            inSection = sectionIs(line, section);
        } else if (inSection && valueLineIs(line, name)) {
            std::string value = line.substr(std::strlen(name) + 1);
            if (value.size() >= size) return -1;
            out = std::move(value);
            return 0;
        }
    }
    return -1;
}

int writeSettingValue(const char* section, const char* name, const std::string& value) {
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return -1;
    std::string path = settingsFilePath();
    if (path.empty() || makeFolders(folderOfPath(path)) != 0) return -1;
    SettingsLock lock(path);
    SettingsLines settings;
    if (!lock.held() || loadSettings(path, settings) != 0) return -1;
    std::string entry = std::string(name) + "=" + value;
    // Replace the value in its section, else add it at the section's end,
    // else add the section at the end of the file.
    bool inSection = false, done = false;
    size_t sectionEnd = 0;
    bool sectionFound = false;
    for (size_t i = 0; i < settings.lines.size() && !done; ++i) {
        const std::string& line = settings.lines[i];
        if (isSectionLine(line)) {
            inSection = sectionIs(line, section);
            if (inSection) {
                sectionFound = true;
                sectionEnd = i + 1;
            }
        } else if (inSection) {
            if (valueLineIs(line, name)) {
                settings.lines[i] = entry;
                done = true;
            } else if (!line.empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!done && sectionFound) {
        settings.lines.insert(settings.lines.begin() + std::ptrdiff_t(sectionEnd), entry);
    } else if (!done) {
        settings.lines.push_back(std::string("[") + section + "]");
        settings.lines.push_back(entry);
    }
    std::string text;
    for (const std::string& line : settings.lines) text += line + "\n";
    if (text.size() > SETTINGS_FILE_LIMIT) return -1;
    return writeFileReplacing(path, text, 0600, true) == 0 ? 0 : -1;
}
