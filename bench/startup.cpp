// Start-up benchmark: whole lmserver sessions run through lmsession (the real
// runtime with the scripted client in its process).
//
//   StartupToExit     lmsession -- SYSTEM 0: start-up, the command, clean-up
//                     and exit, as one process run.
//   StartupToPrompt   start-up until the runtime asks for the first typed
//                     line; the counters give lmserver's resident memory at
//                     that prompt (VmRSS) and its peak so far (VmHWM), in kB.
//   ImmediateRoundTrip  one immediate statement typed at the prompt, run and
//                     the prompt back: a session typing N statements less a
//                     session typing none, divided by N.
//
// lmsession, lmserver and the scripted client are looked for beside this
// program (the bench preset builds them there).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto PROMPT_TIMEOUT = std::chrono::seconds(30);

fs::path binFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// One folder per benchmark run: the runtime folder (lmserver, the client
// link, qdserver.dat) and the session's work files.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lm-bench-startup.XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code error;
        if (!path.empty()) fs::remove_all(path, error);
    }
};

// Starts lmsession with the given arguments in the folder; its standard
// input is a pipe (*input) or /dev/null (input null). The child's pid, or -1.
pid_t startSession(const Folder& folder, const std::vector<std::string>& arguments, int* input) {
    int fds[2] = {-1, -1};
    if (input && pipe(fds) != 0) return -1;
    std::string program = (binFolder() / "lmsession").string();
    std::vector<std::string> words = {program, "--dir", (folder.path / "runtime").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = input ? fds[0] : open("/dev/null", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || chdir(folder.path.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (input) close(fds[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (input) {
        close(fds[0]);
        if (pid < 0) {
            close(fds[1]);
            return -1;
        }
        *input = fds[1];
    }
    return pid;
}

// The exit status of a finished child, -1 when it did not exit normally.
int waitSession(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pid of lmsession's child (lmserver), -1 while it has none.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    if (children >> child) return child;
    return -1;
}

// A "Name:   value kB" line of /proc/<pid>/status, 0 when missing.
long statusKilobytes(pid_t pid, const char* name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return 0;
}

bool traceShows(const fs::path& trace, const char* name) {
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

bool sessionToolsPresent(benchmark::State& state) {
    for (const char* name : {"lmsession", "lmserver"})
        if (access((binFolder() / name).c_str(), X_OK) != 0) {
            state.SkipWithError((std::string(name) + " is not beside the benchmark; build the bench preset").c_str());
            return false;
        }
    return true;
}

void StartupToExit(benchmark::State& state) {
    if (!sessionToolsPresent(state)) return;
    Folder folder;
    for (auto _ : state) {
        pid_t pid = startSession(folder, {"--", "SYSTEM", "0"}, nullptr);
        int status = pid > 0 ? waitSession(pid) : -1;
        if (status != 0) {
            state.SkipWithError(("the session ended with status " + std::to_string(status)).c_str());
            return;
        }
    }
}
BENCHMARK(StartupToExit)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartupToPrompt(benchmark::State& state) {
    if (!sessionToolsPresent(state)) return;
    Folder folder;
    fs::path trace = folder.path / "trace.txt";
    double rss = 0, peak = 0;
    for (auto _ : state) {
        std::error_code error;
        fs::remove(trace, error);
        auto start = std::chrono::steady_clock::now();
        int input = -1;
        pid_t pid = startSession(folder, {"--trace", trace.string(), "--"}, &input);
        if (pid < 0) {
            state.SkipWithError("lmsession could not be started");
            return;
        }
        bool prompt = false;
        while (!prompt && std::chrono::steady_clock::now() - start < PROMPT_TIMEOUT) {
            prompt = traceShows(trace, "LINPUT_CALL");
            if (!prompt) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto reached = std::chrono::steady_clock::now();
        pid_t server = childOf(pid);
        if (server > 0) {
            rss += double(statusKilobytes(server, "VmRSS"));
            peak += double(statusKilobytes(server, "VmHWM"));
        }
        static const char command[] = "SYSTEM 0\n";
        bool written = write(input, command, sizeof command - 1) == ssize_t(sizeof command - 1);
        close(input);
        int status = waitSession(pid);
        if (!prompt || !written || status != 0 || server <= 0) {
            state.SkipWithError("the session did not reach its prompt and end normally");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(reached - start).count());
    }
    state.counters["rss_kB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
    state.counters["peak_kB"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartupToPrompt)->Unit(benchmark::kMillisecond)->UseManualTime();

// Runs one session typing the lines, then SYSTEM 0; its wall time in
// seconds, or a negative value when it did not end normally.
double typedSession(const Folder& folder, const std::string& lines) {
    auto start = std::chrono::steady_clock::now();
    int input = -1;
    pid_t pid = startSession(folder, {}, &input);
    if (pid < 0) return -1;
    std::string text = lines + "SYSTEM 0\n";
    bool written = write(input, text.data(), text.size()) == ssize_t(text.size());
    close(input);
    int status = waitSession(pid);
    if (!written || status != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ImmediateRoundTrip(benchmark::State& state) {
    if (!sessionToolsPresent(state)) return;
    Folder folder;
    const int count = int(state.range(0));
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "LET X=X+1\n";
    for (auto _ : state) {
        double empty = typedSession(folder, "");
        double typed = typedSession(folder, lines);
        if (empty < 0 || typed < 0) {
            state.SkipWithError("a session did not end normally");
            return;
        }
        state.SetIterationTime(std::max(typed - empty, 0.0) / count);
    }
}
// Each iteration runs two whole sessions, so the count is fixed.
BENCHMARK(ImmediateRoundTrip)->Arg(500)->Iterations(5)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
