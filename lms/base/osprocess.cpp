// Operating-system processes (see osprocess.h).
#include "osprocess.h"

#include "common.h"
#include "file_os.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ERR_BREAK_KEY = 9999;       // the attention key
constexpr int ERR_DEBUGGER_BREAK = 10010;
constexpr int ERR_CLIENT_CLOSING = 10022;
constexpr int KEY_BREAK = 4097;

// The words of a command line: blanks separate, double quotes group.
std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *p;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// A first word naming an executable file in the directory runs by its full
// path (a command's own program beside the data, as the shell's search path
// would not find it); otherwise the command stays as it is.
std::string resolveProgram(const std::string& directory, const std::string& command) {
    if (command.empty() || command[0] == '/') return command;
    size_t end = command.find_first_of(" \t");
    std::string first = command.substr(0, end);
    if (first.find('/') != std::string::npos) return command;
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    path += first;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return command;
    return path + (end == std::string::npos ? std::string() : command.substr(end));
}

// Ends a process group: SIGTERM, then SIGKILL after one second.
void endProcessGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            ::kill(-pid, SIGKILL);  // what the group left behind
            return;
        }
        ::usleep(10000);
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The child's side of the start: its own process group, the directory,
// standard input from /dev/null, then the program. An exec failure is
// reported to the parent through the pipe.
[[noreturn]] void startChild(int reportFd, const char* directory, const std::vector<std::string>& argv) {
    ::setpgid(0, 0);
    int e = 0;
    if (::chdir(directory) != 0) e = errno;
    if (!e) {
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0 && in != 0) {
            ::dup2(in, 0);
            ::close(in);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        e = errno;
    }
    ssize_t ignored = ::write(reportFd, &e, sizeof e);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

int executeProcess(const char* directory, const char* command, uint32_t flags, int timeLimit,
                   const ProcessWatch& watch) {
    std::string text = resolveProgram(directory, command);
    std::vector<std::string> argv;
    if (flags & SHELL_NO_SHELL) {
        argv = splitWords(text.c_str());
        if (argv.empty()) return 4501;  // nothing to run
    } else {
        argv = {"/bin/sh", "-c", text};
    }

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        setSystemError(errno);
        return getLmError();
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        setSystemError(e);
        return getLmError();
    }
    if (pid == 0) {
        ::close(report[0]);
        if (flags & SHELL_NO_WAIT) {
            // Detached: an intermediate process ends at once, so the command
            // is reparented and never left as a zombie of the runtime.
            pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 127 : 0);
        }
        startChild(report[1], directory, argv);
    }
    ::setpgid(pid, pid);  // also here, so the group exists before any kill
    ::close(report[1]);
    int startError = 0;
    ssize_t n;
    do n = ::read(report[0], &startError, sizeof startError);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (flags & SHELL_NO_WAIT) {
        ::waitpid(pid, nullptr, 0);  // the intermediate process
        if (n == ssize_t(sizeof startError)) {
            setSystemError(startError);
            return getLmError();
        }
        return 0;
    }
    if (n == ssize_t(sizeof startError)) {
        ::waitpid(pid, nullptr, 0);
        setSystemError(startError);
        return getLmError();
    }

    auto start = std::chrono::steady_clock::now();
    int result = 0, status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            setSystemError(errno);
            result = getLmError();
            break;
        }
        if (timeLimit >= 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::seconds(timeLimit)) {
            result = SHELL_TIMED_OUT;
            break;
        }
        if (int key = watch.pollBreak ? watch.pollBreak() : 0) {
            result = key;
            break;
        }
    }
    if (result) {
        endProcessGroup(pid);
        return result;
    }
    if ((flags & SHELL_EXIT_CODE) && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        if (watch.nonZeroExit) watch.nonZeroExit(WEXITSTATUS(status));
        return SHELL_RETURN_VALUE;
    }
    return 0;
}

int keyStatusToError(int key) {
    switch (key) {
    case -2: return ERR_CLIENT_CLOSING;
    case 1: return ERR_BREAK_KEY;
    case KEY_BREAK: return ERR_DEBUGGER_BREAK;
    default: return 0;
    }
}
