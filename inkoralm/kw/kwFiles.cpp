#include "kwFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kw {

namespace {

#ifdef LM_TEST_HOOKS
std::atomic<int> s_writeFaultCountdown{0};
std::atomic<int> s_writeFaultError{0};

// True when this write is the one the test asked to fail.
bool writeFaultDue() {
    int remaining = s_writeFaultCountdown.load();
    while (remaining > 0) {
        if (s_writeFaultCountdown.compare_exchange_weak(remaining, remaining - 1)) return remaining == 1;
    }
    return false;
}
#endif

bool statIs(const std::string& path, mode_t kind) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

}  // namespace

#ifdef LM_TEST_HOOKS
void setWriteFault(int nth, int errorCode) {
    s_writeFaultError = errorCode;
    s_writeFaultCountdown = nth;
}
#endif

bool fileExists(const std::string& path) { return statIs(path, S_IFREG); }
bool folderExists(const std::string& path) { return statIs(path, S_IFDIR); }

bool pathExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

int64_t fileSize(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
    return int64_t(info.st_size);
}

int writeAll(int fd, const void* data, size_t length) {
#ifdef LM_TEST_HOOKS
    if (writeFaultDue()) return s_writeFaultError.load();
#endif
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        p += n;
        length -= size_t(n);
    }
    return 0;
}

ssize_t readFull(int fd, void* data, size_t length) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, p + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

int readWholeFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (S_ISREG(info.st_mode) && size_t(info.st_size) > limit) {
        error = EFBIG;
    }
    char buffer[16384];
    while (error == 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else if (n == 0) {
            break;
        } else if (out.size() + size_t(n) > limit) {
            error = EFBIG;
        } else {
            out.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    if (error != 0) out.clear();
    return error;
}

int createTempFile(const std::string& folder, const std::string& prefix, std::string& name) {
    std::string pattern = includeTrailingPathDelimiter(folder.empty() ? std::string(".") : folder) + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) name.assign(buffer.data());
    return fd;
}

int writeFileReplacing(const std::string& given, const std::string& data, TFlush flush) {
    // A symbolic link stays a link: the file it names is replaced.
    std::string path = resolveSymbolicLinks(given);
    std::string folder = extractFilePath(path);
    std::string temporary;
    int fd = createTempFile(folder.empty() ? std::string(".") : folder, "." + extractFileName(path) + ".", temporary);
    if (fd < 0) return errno;
    int error = writeAll(fd, data.data(), data.size());
    struct stat old;
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : mode_t(DefaultFileMode());
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && flush == TFlush::Flush && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

int forceFolders(const std::string& folder) {
    std::string path = excludeTrailingPathDelimiter(folder);
    if (path.empty() || folderExists(path)) return 0;
    std::string parent = excludeTrailingPathDelimiter(extractFilePath(path));
    if (!parent.empty() && parent != path) {
        if (int error = forceFolders(parent)) return error;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return folderExists(path) ? 0 : ENOTDIR;
}

int deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int renameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int forcePrivateFolder(const std::string& folder) {
    std::string path = excludeTrailingPathDelimiter(folder);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (info.st_uid != ::geteuid()) return EPERM;
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return EPERM;
    return 0;
}

std::string resolveSymbolicLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> buffer(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || size_t(n) >= buffer.size()) return current;
        std::string target(buffer.data(), size_t(n));
        current = target[0] == '/' ? target : extractFilePath(current) + target;
    }
    return current;
}

unsigned DefaultFileMode() {
    // The umask can only be read by setting it; the value is put straight back.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

std::string systemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    return includeTrailingPathDelimiter(folder);
}

std::string extractFilePath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extractFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string includeTrailingPathDelimiter(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + '/';
}

std::string excludeTrailingPathDelimiter(const std::string& path) {
    if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

}  // namespace kw
