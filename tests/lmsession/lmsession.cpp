// lmsession: runs the real lmserver from a terminal, with the scripted client
// library loaded in its process instead of the graphical client.
//
//   lmsession [--trace FILE] [--status FILE] [--keys FILE] [--dir DIR] [--] [lmserver arguments...]
//
// The runtime looks for its client library beside its executable, so the
// session runs from a folder of its own: a hard link (or a copy) of lmserver
// and a link, under the graphical client's name, to the scripted client. The
// runtime's qdserver.dat lands in that folder as well, so parallel sessions
// never share one unless they share the folder (--dir). Without --dir the
// folder is a fresh temporary one, removed at the end.
//
// Standard input holds the lines typed at the console; standard output
// receives the console; the exit status is lmserver's. Ended by a signal
// (SIGTERM, SIGHUP, SIGINT), lmsession asks lmserver to end (SIGTERM, its
// orderly clean-up) and waits for it; lmserver also gets SIGTERM should
// lmsession die without that.
#include "lmclient_host.h"
#include "version.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char USAGE[] =
    "usage: lmsession [--trace FILE] [--status FILE] [--keys FILE] [--dir DIR] [--] [lmserver arguments...]\n";

struct Options {
    std::string trace, status, keys, dir;
    std::vector<std::string> serverArguments;
};

// 0, or 2 for a usage error (reported).
int parseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string word = argv[i];
        std::string* target = nullptr;
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--trace") target = &options.trace;
        else if (word == "--status") target = &options.status;
        else if (word == "--keys") target = &options.keys;
        else if (word == "--dir") target = &options.dir;
        else if (word == "--help" || word == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else break;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "lmsession: %s needs a value\n%s", word.c_str(), USAGE);
            return 2;
        }
        *target = argv[++i];
    }
    for (; i < argc; ++i) options.serverArguments.push_back(argv[i]);
    return 0;
}

std::string absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    return error ? path : result.string();
}

// Puts a file into place under its final name in one step, so that sessions
// sharing a folder never see a half-made entry.
bool replaceEntry(const fs::path& temporary, const fs::path& target) {
    if (std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    std::fprintf(stderr, "lmsession: cannot create %s: %s\n", target.c_str(), std::strerror(errno));
    unlink(temporary.c_str());
    return false;
}

bool placeServer(const fs::path& server, const fs::path& folder) {
    fs::path target = folder / "lmserver";
    fs::path temporary = folder / ("lmserver." + std::to_string(getpid()) + ".tmp");
    unlink(temporary.c_str());
    if (link(server.c_str(), temporary.c_str()) != 0) {
        std::error_code error;
        fs::copy_file(server, temporary, fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "lmsession: cannot copy %s: %s\n", server.c_str(), error.message().c_str());
            return false;
        }
        fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, error);
    }
    return replaceEntry(temporary, target);
}

bool placeClient(const fs::path& client, const fs::path& folder) {
    std::string target;
    if (clientLibraryPath(folder.string() + "/", LM_PLATFORM_WORD, "gui", "Release", target) != 0) {
        std::fprintf(stderr, "lmsession: the folder name %s is too long for the runtime\n", folder.c_str());
        return false;
    }
    fs::path temporary = folder / ("client." + std::to_string(getpid()) + ".tmp");
    unlink(temporary.c_str());
    if (symlink(client.c_str(), temporary.c_str()) != 0) {
        std::fprintf(stderr, "lmsession: cannot link %s: %s\n", client.c_str(), std::strerror(errno));
        return false;
    }
    return replaceEntry(temporary, target);
}

// The running lmserver, and the signal that ended this session (0 none).
volatile sig_atomic_t s_child = 0;
volatile sig_atomic_t s_signal = 0;

void forwardTermination(int signal) {
    s_signal = signal;
    if (s_child > 0) kill(pid_t(s_child), SIGTERM);
}

void catchTermination() {
    struct sigaction action {};
    action.sa_handler = forwardTermination;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

int runServer(const fs::path& server, const Options& options) {
    std::vector<char*> argv;
    std::string program = server.string();
    argv.push_back(program.data());
    std::vector<std::string> arguments = options.serverArguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    pid_t parent = getpid();
    catchTermination();
    pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "lmsession: cannot start lmserver: %s\n", std::strerror(errno));
        return 255;
    }
    if (child == 0) {
        // lmserver ends with this session even when it is killed outright.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &standard, nullptr);
        auto put = [](const char* name, const std::string& value) {
            if (!value.empty()) setenv(name, value.c_str(), 1);
        };
        put("LMSESSION_TRACE", absolute(options.trace));
        put("LMSESSION_STATUS", absolute(options.status));
        put("LMSESSION_KEYS", absolute(options.keys));
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "lmsession: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    s_child = child;
    if (s_signal) kill(child, SIGTERM);  // a signal that came before s_child was set
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 255;
    s_child = 0;
    if (s_signal) return 128 + s_signal;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "lmsession: lmserver ended by signal %d\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return 255;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (parseOptions(argc, argv, options) != 0) return 2;

    fs::path bin = executableFolder();
    fs::path server = bin / "lmserver";
    fs::path client = bin / LM_SCRIPTED_CLIENT_FILE;
    for (const fs::path& needed : {server, client})
        if (access(needed.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "lmsession: %s is missing (build lmserver and the scripted client)\n",
                         needed.c_str());
            return 2;
        }

    fs::path folder;
    bool temporaryFolder = options.dir.empty();
    if (temporaryFolder) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lmsession.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "lmsession: cannot make a session folder: %s\n", std::strerror(errno));
            return 2;
        }
        folder = pattern;
    } else {
        folder = absolute(options.dir);
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "lmsession: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
            return 2;
        }
    }

    int status = 2;
    if (placeServer(server, folder) && placeClient(client, folder)) status = runServer(folder / "lmserver", options);
    if (temporaryFolder) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    return status;
}
