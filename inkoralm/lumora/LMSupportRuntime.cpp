#include "lumora/LMSupportRuntime.h"

#include "shell/InkoraGeneral.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace inkora {

namespace fs = std::filesystem;

namespace {

std::string startFailure(int code) {
    const char* text = ::strerrordesc_np(code);
    std::string message = text && *text ? std::string(text) + ". " : std::string();
    return message + "ErrorCode=" + std::to_string(code);
}

// The file at target is the same as source: the same file (a hard link), or
// one of the same size not older than it (an earlier copy).
bool upToDate(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (fs::equivalent(source, target, error)) return true;
    if (error || !fs::exists(target, error)) return false;
    return fs::file_size(source, error) == fs::file_size(target, error) &&
           fs::last_write_time(target, error) >= fs::last_write_time(source, error);
}

}  // namespace

std::string SupportRuntimePath(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "lmsupport/lmsupport";
}

std::string SupportUserFolder() { return GetDataFolder() + "lmsupport/"; }

std::string SupportConnectCommand(uint16_t port) { return "debug connect 127.0.0.1:" + std::to_string(port); }

TSupportRuntime::TSupportRuntime(std::string program, std::string folder)
    : m_program(std::move(program)), m_folder(std::move(folder)) {}

TSupportRuntime::~TSupportRuntime() { Stop(); }

bool TSupportRuntime::Installed() const {
    return ::access(m_program.c_str(), X_OK) == 0;
}

// Links (or copies) the runtime and the libraries beside it into the
// per-user folder, each through a temporary name and a rename, so a second
// editor never starts a half-copied runtime.
std::string TSupportRuntime::PlaceFiles(std::string& runtime) {
    fs::path source = fs::path(m_program).parent_path();
    std::error_code error;
    fs::create_directories(m_folder, error);
    if (error) return error.message();
    fs::path target = m_folder;
    runtime = (target / fs::path(m_program).filename()).string();
    if (fs::equivalent(source, target, error)) return std::string();
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        if (!entry.is_regular_file()) continue;
        fs::path to = target / entry.path().filename();
        if (upToDate(entry.path(), to)) continue;
        fs::path temporary = target / (entry.path().filename().string() + "." + std::to_string(::getpid()) + ".tmp");
        fs::remove(temporary, error);
        fs::create_hard_link(entry.path(), temporary, error);
        if (error) fs::copy_file(entry.path(), temporary, fs::copy_options::overwrite_existing, error);
        if (!error) fs::rename(temporary, to, error);
        if (error) {
            fs::remove(temporary, error);
            return "Cannot place " + to.string() + ": " + error.message();
        }
    }
    return error ? error.message() : std::string();
}

std::string TSupportRuntime::Start(uint16_t port) {
    if (Running()) return std::string();
    if (!Installed()) return startFailure(ENOENT);
    std::string runtime;
    std::string placed = PlaceFiles(runtime);
    if (!placed.empty()) return placed;

    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return startFailure(errno);
    std::string output = (fs::path(m_folder) / "lmsupport.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
    // Its own process group: a break typed at the editor's terminal is not its.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    // The session variables of the scripted test client are not the support
    // runtime's business.
    std::vector<char*> environment;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LMSESSION_", 10) != 0) environment.push_back(*e);
    environment.push_back(nullptr);
    std::string command = SupportConnectCommand(port);
    char* argv[] = {runtime.data(), command.data(), nullptr};
    pid_t child = 0;
    int failed = ::posix_spawn(&child, runtime.c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ++m_starts;
    m_readySinceStart = false;
    if (failed != 0) {
        ::close(input[1]);
        return startFailure(failed);
    }
    m_child = child;
    m_input = input[1];
    return std::string();
}

void TSupportRuntime::Reap(bool wait) {
    if (m_child <= 0) return;
    int status = 0;
    pid_t done = ::waitpid(m_child, &status, wait ? 0 : WNOHANG);
    if (done == m_child || (done < 0 && errno == ECHILD)) {
        m_child = 0;
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
    }
}

bool TSupportRuntime::Running() {
    Reap(false);
    return m_child > 0;
}

std::string TSupportRuntime::Supervise(uint16_t port, bool linkReady, Clock::time_point now) {
    if (linkReady) {
        m_readySinceStart = true;
        m_backoff = std::chrono::milliseconds(0);
        return std::string();
    }
    // Without an installed runtime there is nothing to start and nothing to say.
    if (Running() || !Installed()) return std::string();
    if (m_starts > 0 && now < m_nextStart) return std::string();
    // The last start came to nothing: wait longer before the next one.
    if (m_starts > 0 && !m_readySinceStart)
        m_backoff = m_backoff.count() == 0 ? FIRST_BACKOFF : std::min(m_backoff * 2, MAX_BACKOFF);
    std::string failure = Start(port);
    m_nextStart = now + (m_backoff.count() == 0 ? FIRST_BACKOFF : m_backoff);
    return failure;
}

void TSupportRuntime::Stop() {
    if (!Running()) return;
    ::kill(m_child, SIGTERM);
    for (int i = 0; i < 100 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) {
        ::kill(m_child, SIGKILL);
        Reap(true);
    }
}

}  // namespace inkora
