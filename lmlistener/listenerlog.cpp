// The listener's log (see listenerlog.h).
#include "listenerlog.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {
constexpr int ENTRY_SIZE = 5000;
std::mutex s_mutex;
thread_local bool t_inLog = false;
int s_level = 0;
int s_fd = -1;
std::string s_fileName;
bool s_hasFile = false;

void writeEntry(int level, const char* message) {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::string entry = formatListenerEntry(level, message, local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                                            local.tm_hour, local.tm_min, local.tm_sec);
    int fd = s_fd >= 0 ? s_fd : 2;
    const char* p = entry.data();
    size_t left = entry.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
}

}  // namespace

std::string escapeControlCharacters(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        // A line end that ends the text starts nothing after it: it stays.
        if ((c >= 0x20 && c != 0x7F) || (c == '\n' && p[1] == '\0')) {
            out += char(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {
void vlog(int level, const char* format, va_list args) {
    if (level > s_level || t_inLog) return;
    int savedErrno = errno;
    t_inLog = true;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        char message[ENTRY_SIZE];
        std::vsnprintf(message, sizeof message, format, args);
        writeEntry(level, escapeControlCharacters(message).c_str());
    }
    t_inLog = false;
    errno = savedErrno;
}
}  // namespace

std::string formatListenerEntry(int level, const char* message, int month, int day, int year, int hour, int minute,
                                int second) {
    char head[96];
    int n = std::snprintf(head, sizeof head, "(%i) - %02d/%02d/%02d %02d:%02d:%02d \n", level, month, day, year, hour,
                          minute, second);
    std::string entry(head, size_t(n));
    entry += message;
    if (entry.size() > size_t(ENTRY_SIZE - 1)) entry.resize(ENTRY_SIZE - 1);
    entry += '\n';
    return entry;
}

void listenerLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlog(level, format, args);
    va_end(args);
}

long parseBasePrefixed(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    long value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        else break;
        if (digit >= base) break;
        if (value > 0x7FFFFFFF) break;  // keeps absurd values bounded
        value = value * base + digit;
    }
    return negative ? -value : value;
}

void setLogLevel(const char* text) {
    int level = int(parseBasePrefixed(text));
    if (level == s_level) return;
    int old = s_level;
    // The change is announced at the higher of the two levels, so that a
    // lowered level still records that it was lowered.
    s_level = level > old ? level : old;
    listenerLog(6, "Log level set to %i.", level);
    s_level = level;
}

void setLogFile(const char* name) {
    if (s_hasFile && s_fileName == name) return;
    listenerLog(6, "Changing log file to %s.", name);
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        listenerLog(0, "failed open of log file %s", name);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_fd >= 0) ::close(s_fd);
        s_fd = fd;
        s_fileName = name;
        s_hasFile = true;
    }
    listenerLog(6, "Logfile has been set to %s.", name);
}

int listenerLogLevel() { return s_level; }
const char* listenerLogFile() { return s_hasFile ? s_fileName.c_str() : nullptr; }

void resetListenerLog() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_fd >= 0) ::close(s_fd);
    s_fd = -1;
    s_hasFile = false;
    s_fileName.clear();
    s_level = 0;
}

namespace {
void onFatalSignal(int) {
    static const char entry[] = "(0) - \nAn unhandled exception was encountered.  Exiting.\n";
    int fd = s_fd >= 0 ? s_fd : 2;
    ssize_t ignored = ::write(fd, entry, sizeof entry - 1);
    (void)ignored;
    ::_exit(255);
}
}  // namespace

void installListenerCrashHandlers() {
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);
}

void listenerAssertFailed(const char* expression, const char* file, int line) {
    const char* base = std::strrchr(file, '/');
    listenerLog(0, "lmassertion (%s) failed in %s line %i.", expression, base ? base + 1 : file, line);
    std::_Exit(255);
}
