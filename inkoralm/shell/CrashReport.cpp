#include "shell/CrashReport.h"

#include "kw/kwFiles.h"
#include "shell/InkoraGeneral.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

namespace inkora {

namespace {

// Everything a handler reads lives in fixed buffers set before it can run.
constexpr size_t TEXT_LIMIT = 4096;
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t SIGNAL_COUNT = sizeof(CRASH_SIGNALS) / sizeof(CRASH_SIGNALS[0]);
constexpr size_t ALT_STACK_SIZE = 64 * 1024;

struct TReporterState {
    char Folder[PATH_MAX] = {};
    char Version[256] = {};
    char Attached[CRASH_MAX_ATTACHMENTS][PATH_MAX] = {};
    size_t AttachedCount = 0;
    // Two action-stack texts: the writer fills the one not in use, then flips.
    char ActionStack[2][TEXT_LIMIT] = {};
    std::atomic<int> ActionStackIndex{0};
    std::atomic<bool> Installed{false};
    std::atomic<bool> Reporting{false};  // a report is being written: a second fault goes by
    struct sigaction Previous[SIGNAL_COUNT] = {};
    std::terminate_handler PreviousTerminate = nullptr;
    stack_t PreviousStack = {};
    bool OwnStack = false;
};

TReporterState& State() {
    static TReporterState state;
    return state;
}

alignas(16) char g_altStack[ALT_STACK_SIZE];
std::mutex g_actionStackLock;  // writers only; the handler never takes it

bool copyInto(char* target, size_t size, const std::string& text) {
    if (text.size() + 1 > size) return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

// --- async-signal-safe helpers ----------------------------------------------------------------

size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

void put(int fd, const char* text) { (void)kw::writeAll(fd, text, textLength(text)); }

// A number in decimal into buffer (at least 24 bytes); returns buffer.
char* decimal(long long value, char* buffer) {
    char digits[24];
    size_t n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < sizeof digits);
    size_t at = 0;
    if (negative) buffer[at++] = '-';
    while (n > 0) buffer[at++] = digits[--n];
    buffer[at] = '\0';
    return buffer;
}

// dst := a + b + c (each may be null), within size; false when it does not fit.
bool join(char* dst, size_t size, const char* a, const char* b, const char* c = nullptr, const char* d = nullptr) {
    size_t at = 0;
    for (const char* part : {a, b, c, d}) {
        if (part == nullptr) continue;
        for (size_t i = 0; part[i] != '\0'; ++i) {
            if (at + 1 >= size) return false;
            dst[at++] = part[i];
        }
    }
    dst[at] = '\0';
    return true;
}

const char* baseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

const char* signalText(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (invalid memory reference)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGFPE: return "SIGFPE (arithmetic fault)";
        case SIGABRT: return "SIGABRT (aborted)";
        default: return "signal";
    }
}

void copyFile(const char* from, const char* to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out >= 0) {
        char buffer[8192];
        size_t total = 0;
        ssize_t got;
        while (total < CRASH_MAX_ATTACHMENT_BYTES && (got = read(in, buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (kw::writeAll(out, buffer, size_t(got)) != 0) break;
            total += size_t(got);
        }
        close(out);
    }
    close(in);
}

// Writes a report; reason and detail make its cause line. The folder of the
// report goes into reportFolder (PATH_MAX bytes) when given.
bool writeReport(const char* reason, const char* detail, bool withCallStack, char* reportFolder) {
    TReporterState& state = State();
    char number[24], pidText[24];
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    decimal(getpid(), pidText);
    (void)mkdir(state.Folder, 0700);
    char folder[PATH_MAX];
    char name[64];
    if (!join(name, sizeof name, "InkoraLM-", decimal(now.tv_sec, number), "-", pidText)) return false;
    if (!join(folder, sizeof folder, state.Folder, "/", name, ".new")) return false;
    // A second report of the same second and process gets a suffix.
    for (int attempt = 1; mkdir(folder, 0700) != 0; ++attempt) {
        if (errno != EEXIST || attempt > 20) return false;
        char numbered[96];
        if (!join(numbered, sizeof numbered, name, "_", decimal(attempt, number), ".new") ||
            !join(folder, sizeof folder, state.Folder, "/", numbered))
            return false;
    }
    char path[PATH_MAX];
    if (!join(path, sizeof path, folder, "/report.txt")) return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    put(fd, "InkoraLM crash report\n");
    put(fd, "Version: ");
    put(fd, state.Version);
    put(fd, "\nProcess: ");
    put(fd, pidText);
    put(fd, "\nTime: ");
    put(fd, decimal(now.tv_sec, number));
    put(fd, " (seconds since 1970, UTC)\nCause: ");
    put(fd, reason);
    put(fd, detail);
    put(fd, "\n\n[Custom Data]\n");
    put(fd, state.ActionStack[state.ActionStackIndex.load()]);
    if (withCallStack) {
        put(fd, "\n[Call Stack]\n");
        void* frames[64];
        int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
    }
    put(fd, "\n[Attached Files]\n");
    for (size_t i = 0; i < state.AttachedCount; ++i) {
        const char* from = state.Attached[i];
        char to[PATH_MAX];
        if (access(from, R_OK) != 0 || !join(to, sizeof to, folder, "/", baseName(from))) continue;
        copyFile(from, to);
        put(fd, baseName(from));
        put(fd, "\n");
    }
    close(fd);
    if (reportFolder != nullptr) join(reportFolder, PATH_MAX, folder, nullptr);
    return true;
}

void onCrashSignal(int signal) {
    TReporterState& state = State();
    // SA_RESETHAND has put the default action back: a fault while writing ends the program.
    if (!state.Reporting.exchange(true)) {
        char number[24];
        char reason[48];
        join(reason, sizeof reason, "Signal ", decimal(signal, number), " ");
        writeReport(reason, signalText(signal), true, nullptr);
    }
    // Raised again with the default action: the program ends as the signal would have ended it.
    raise(signal);
}

void onTerminate() {
    TReporterState& state = State();
    if (!state.Reporting.exchange(true)) {
        std::string what = "(not a standard exception)";
        if (std::exception_ptr failure = std::current_exception()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& caught) {
                what = caught.what();
            } catch (...) {
            }
        } else {
            what = "(no exception)";
        }
        writeReport("Uncaught exception: ", what.c_str(), true, nullptr);
    }
    // The report is written: SIGABRT ends the program without a second one.
    signal(SIGABRT, SIG_DFL);
    abort();
}

}  // namespace

TCrashReportSettings EditorCrashReportSettings(const std::string& version) {
    TCrashReportSettings settings;
    settings.Folder = GetDataFolder() + "Graveyard";
    for (DataFile file : {DataFile::Options, DataFile::VisParm, DataFile::Desktop, DataFile::ActBindings, DataFile::GenOps})
        settings.AttachedFiles.push_back(DataFilePath(file));
    settings.Version = version;
    return settings;
}

bool InstallCrashReporter(const TCrashReportSettings& settings) {
    TReporterState& state = State();
    if (settings.AttachedFiles.size() > CRASH_MAX_ATTACHMENTS) return false;
    if (settings.Folder.empty() || settings.Folder.size() + 80 >= PATH_MAX) return false;
    for (const std::string& file : settings.AttachedFiles)
        if (file.size() + 1 > PATH_MAX) return false;
    UninstallCrashReporter();
    std::string folder = kw::excludeTrailingPathDelimiter(settings.Folder);
    if (!copyInto(state.Folder, sizeof state.Folder, folder)) return false;
    std::string version = settings.Version.substr(0, sizeof state.Version - 1);
    copyInto(state.Version, sizeof state.Version, version);
    state.AttachedCount = 0;
    for (const std::string& file : settings.AttachedFiles) copyInto(state.Attached[state.AttachedCount++], PATH_MAX, file);
    (void)kw::forcePrivateFolder(folder);

    // backtrace loads its unwinder on first use: not inside a handler.
    void* warm[4];
    (void)backtrace(warm, 4);

    // A stack of their own: a stack overflow leaves none to run on.
    stack_t current = {};
    sigaltstack(nullptr, &current);
    state.OwnStack = current.ss_sp == nullptr || (current.ss_flags & SS_DISABLE) != 0;
    if (state.OwnStack) {
        stack_t stack = {};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        state.PreviousStack = current;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &action, &state.Previous[i]);
    state.PreviousTerminate = std::set_terminate(onTerminate);
    state.Reporting = false;
    state.Installed = true;
    return true;
}

void UninstallCrashReporter() {
    TReporterState& state = State();
    if (!state.Installed.exchange(false)) return;
    for (size_t i = 0; i < SIGNAL_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &state.Previous[i], nullptr);
    std::set_terminate(state.PreviousTerminate);
    if (state.OwnStack) {
        stack_t disable = state.PreviousStack;
        if (disable.ss_sp == nullptr) {
            disable = {};
            disable.ss_flags = SS_DISABLE;
        }
        sigaltstack(&disable, nullptr);
        state.OwnStack = false;
    }
    std::lock_guard<std::mutex> lock(g_actionStackLock);
    state.ActionStack[0][0] = state.ActionStack[1][0] = '\0';
}

bool CrashReporterInstalled() { return State().Installed; }

void SetCrashActionStack(const std::vector<std::string>& names) {
    TReporterState& state = State();
    std::string text;
    for (size_t i = 0; i < names.size() && i < 25; ++i) {
        std::string line = "Action Stack " + std::to_string(i) + "=" + names[i] + "\n";
        if (text.size() + line.size() + 1 > TEXT_LIMIT) break;
        text += line;
    }
    std::lock_guard<std::mutex> lock(g_actionStackLock);
    const int next = 1 - state.ActionStackIndex.load();
    copyInto(state.ActionStack[next], TEXT_LIMIT, text);
    state.ActionStackIndex = next;
}

std::string WriteExceptionReport(const std::string& message) {
    TReporterState& state = State();
    if (!state.Installed) return std::string();
    char folder[PATH_MAX] = {};
    std::lock_guard<std::mutex> lock(g_actionStackLock);  // the stack text stays as it is meanwhile
    if (!writeReport("Exception: ", message.c_str(), true, folder)) return std::string();
    return folder;
}

std::vector<std::string> TakeNewCrashReports(const std::string& folder) {
    std::vector<std::string> names;
    std::string base = kw::excludeTrailingPathDelimiter(folder);
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.rfind("InkoraLM-", 0) == 0 && name.compare(name.size() - 4, 4, ".new") == 0)
            names.push_back(name);
    }
    closedir(dir);
    // Oldest first: by the seconds in the name.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        long long x = std::atoll(a.c_str() + 9), y = std::atoll(b.c_str() + 9);
        return x != y ? x < y : a < b;
    });
    std::vector<std::string> reports;
    for (const std::string& name : names) {
        const std::string from = base + "/" + name;
        const std::string to = base + "/" + name.substr(0, name.size() - 4);
        if (kw::renameFile(from, to) == 0) reports.push_back(to);
    }
    return reports;
}

std::string CrashReportMessage(const std::vector<std::string>& reports) {
    if (reports.empty()) return std::string();
    std::string text = reports.size() == 1 ? "InkoraLM ended unexpectedly. A crash report was saved in:\r\n"
                                           : "InkoraLM ended unexpectedly. Crash reports were saved in:\r\n";
    for (const std::string& report : reports) text += "\r\n" + report;
    return text + "\r\n\r\nThe report holds the program's option files and its last commands; it stays on this computer.";
}

}  // namespace inkora
