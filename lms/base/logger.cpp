// Level-filtered runtime log: formatting, the prefix line, the log file and
// the last message kept for SYSERR$.
#include "logger.h"

#include "common.h"
#include "file_os.h"
#include "testhooks.h"
#include "utils.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int kPrefixFieldsSize = 80;
// Offset of the line end of an entry: the last byte of the buffer is its
// terminator.
constexpr int kLineEndLimit = LOG_ENTRY_SIZE - 2;

std::atomic<int> s_logLevel{0};
// The log file: a descriptor opened for appending and a heap copy of its
// path; -1 and null while entries go to standard error. Guarded by s_logMutex.
int s_logFd = -1;
char* s_logPath = nullptr;
char s_lastMessage[LOG_LAST_MESSAGE_SIZE];
std::timed_mutex s_logMutex;

// Set while this thread is inside logging: a log call made from there (the
// debugger hook, the file layer) is dropped.
thread_local bool t_inLogging = false;

std::atomic<DebugMessageLogHook> s_debugMessageLog{nullptr};
std::atomic<LogProgramLineHook> s_programLine{nullptr};
#ifdef LM_TEST_HOOKS
std::atomic<bool (*)(struct tm*)> s_clockForTest{nullptr};
#endif

// Holds the log mutex. A writer that cannot get it within two seconds (its
// holder crashed, and this is the crash report) writes without it rather
// than hang: entries are single appending writes and cannot interleave.
class LogLock {
  public:
    LogLock() : m_held(s_logMutex.try_lock_for(std::chrono::seconds(2))) {}
    ~LogLock() {
        if (m_held) s_logMutex.unlock();
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

  private:
    bool m_held;
};

// The log file's output. The file layer's slots take this over when the
// log file becomes a slot of its own; until then it is a plain descriptor.
int openLogDescriptor(const char* path) {
    return ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

// Caller holds the lock.
void writeLogTextLocked(const char* text, size_t length) {
    if (s_logFd >= 0) {
        if (writeFully(s_logFd, text, length)) return;
        if (errno == EBADF) setLmError(4206);  // invalid file descriptor
    }
    writeFully(STDERR_FILENO, text, length);
}

// Caller holds the lock.
void writeLogEntryLocked(const char* text, int level) {
    if (level > s_logLevel.load(std::memory_order_relaxed)) return;
    if (level >= LOG_RAW_LEVEL) {
        writeLogTextLocked(text, std::strlen(text));
        return;
    }
    char entry[LOG_ENTRY_SIZE];
    int length = formatLogPrefix(entry, level);
    while (*text && length < kLineEndLimit) entry[length++] = *text++;
    entry[length++] = '\n';
    entry[length] = '\0';
    writeLogTextLocked(entry, static_cast<size_t>(length));
}

void copyBounded(char* out, size_t size, const char* text) {
    size_t length = std::strlen(text);
    if (length > size - 1) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The formatted message: the entry, the last message, the debugger.
void logFormatted(int level, const char* message) {
    {
        LogLock hold;
        writeLogEntryLocked(message, level);
        if (level < 14 && std::strncmp(message, "Command", 7) != 0)
            copyBounded(s_lastMessage, sizeof s_lastMessage, message);
    }
    if (DebugMessageLogHook hook = s_debugMessageLog.load()) hook(1, level, message);
}

// Saves the caller's error state and marks this thread as logging.
class LoggingScope {
  public:
    LoggingScope() : m_errno(errno), m_slot(getLastErrorSlot()) { t_inLogging = true; }
    ~LoggingScope() {
        t_inLogging = false;
        restoreLastErrorSlot(m_slot);
        errno = m_errno;
    }
    LoggingScope(const LoggingScope&) = delete;
    LoggingScope& operator=(const LoggingScope&) = delete;

  private:
    int m_errno;
    uint32_t m_slot;
};

// Whether a message must be formatted at all: it is written, kept as the
// last message or offered to a debugger.
bool messageWanted(int level) {
    return level <= s_logLevel.load(std::memory_order_relaxed) || level < 14 ||
           s_debugMessageLog.load() != nullptr;
}

}  // namespace

void logMessage(int level, const char* format, ...) {
    if (t_inLogging || !messageWanted(level)) return;
    LoggingScope scope;
    char message[LOG_ENTRY_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    logFormatted(level, message);
}

int formatBounded(int length, char* buffer, const char* format, ...) {
    if (length <= 0) return 0;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, static_cast<size_t>(length), format, args);
    va_end(args);
    buffer[length - 1] = '\0';
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return written < length ? written : length - 1;
}

int formatLogTimestamp(char* buffer, int bufferLength) {
    struct tm now {};
    bool known = false;
#ifdef LM_TEST_HOOKS
    if (auto clock = s_clockForTest.load()) known = clock(&now);
#endif
    if (!known) {
        time_t seconds = ::time(nullptr);
        ::localtime_r(&seconds, &now);
    }
    return formatBounded(bufferLength, buffer, "%02d/%02d/%02d %02d:%02d:%02d ", now.tm_mon + 1, now.tm_mday,
                         now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
}

// (level) date time  login Wsid: wsid+session  program Line:line
int formatLogPrefix(char* buffer, int level) {
    int length = formatBounded(LOG_PREFIX_SIZE, buffer, level < 10 ? "(%i) " : "(%i)", level);
    length += formatLogTimestamp(buffer + length, LOG_PREFIX_SIZE - length);

    char wsid[8] = "";
    if (getSessionWsid() > 0) formatWsidSession(wsid, sizeof wsid);
    char program[LOG_PREFIX_SIZE] = " ";
    char line[16] = " ";
    int lineNumber = 0;
    LogProgramLineHook programLine = s_programLine.load();
    if (programLine && programLine(program, sizeof program, &lineNumber)) {
        program[sizeof program - 1] = '\0';
        size_t nameLength = std::strlen(program);
        if (static_cast<unsigned char>(program[0]) == 0xEF) {
            program[0] = ' ';
            program[1] = '\0';
        } else if (nameLength >= 16) {
            std::memmove(program, program + nameLength - 16, 17);
        }
        formatBounded(sizeof line, line, "%05i", lineNumber);
    } else {
        program[0] = ' ';
        program[1] = '\0';
    }
    char fields[kPrefixFieldsSize];
    int fieldsLength = formatBounded(kPrefixFieldsSize, fields, "%10s Wsid:%4s %16s Line:%5s\n",
                                     getSessionLoginName(), wsid, program, line);
    // A long login name can push the line end out of the 80 bytes: the
    // prefix always stays a line of its own.
    if (fieldsLength > 0 && fields[fieldsLength - 1] != '\n') fields[fieldsLength - 1] = '\n';
    std::memcpy(buffer + length, fields, static_cast<size_t>(fieldsLength) + 1);
    return length + fieldsLength;
}

int openLogFile(const char* path) {
    int fd = (path && *path) ? openLogDescriptor(path) : -1;
    if (fd < 0) {
        int error = (path && *path) ? errno : ENOENT;
        logMessage(0, "failed open of log file %s", path ? path : "");
        setSystemError(error);
        return -1;
    }
    size_t pathLength = std::strlen(path);
    auto* copy = static_cast<char*>(std::malloc(pathLength + 1));
    if (copy) std::memcpy(copy, path, pathLength + 1);
    {
        LogLock hold;
        if (s_logFd >= 0) ::close(s_logFd);
        std::free(s_logPath);
        s_logFd = fd;
        s_logPath = copy;
    }
    if (copy == nullptr) logMessage(0, "out of memory");
    return 0;
}

void closeLogFile() {
    LogLock hold;
    if (s_logFd >= 0) ::close(s_logFd);
    std::free(s_logPath);
    s_logFd = -1;
    s_logPath = nullptr;
}

int getLogLevel() {
    return s_logLevel.load();
}

const char* getLogFilePath() {
    return s_logPath;
}

int setLogging(int level, const char* path) {
    // A higher level takes effect at once, so that the next line is written.
    if (level > s_logLevel.load()) s_logLevel = level;
    bool sameFile;
    {
        LogLock hold;
        sameFile = s_logFd >= 0 && s_logPath && path && std::strcmp(s_logPath, path) == 0;
    }
    if (sameFile) {
        if (level != s_logLevel.load())
            logMessage(6, "Setting logging to log file %s log level %i.", path, level);
        s_logLevel = level;
        return 0;
    }
    logMessage(6, "Setting logging to log file %s log level %i.", path ? path : "", level);
    if (openLogFile(path) != 0) {
        int error = getLmError();
        return error != 0 ? error : 4320;
    }
    logMessage(6, "Setting logging to log file %s log level %i.", path, level);
    s_logLevel = level;
    return 0;
}

int getLastLogMessage(char* out, int size) {
    if (size <= 0) return 0;
    LogLock hold;
    copyBounded(out, static_cast<size_t>(size), s_lastMessage);
    return static_cast<int>(std::strlen(out));
}

void setDebugMessageLogHook(DebugMessageLogHook hook) {
    s_debugMessageLog = hook;
}
void setLogProgramLineHook(LogProgramLineHook hook) {
    s_programLine = hook;
}

#ifdef LM_TEST_HOOKS
void setLogClockForTest(bool (*clock)(struct tm* out)) {
    s_clockForTest = clock;
}
void setLogLevelForTest(int level) {
    s_logLevel = level;
}
#endif
