// Runs whole Lumora sessions from a unit test: lmsession (built beside the
// test binary) starts the real lmserver with the scripted client in a given
// folder, types the input lines and leaves the console in a file. For the
// tests that need what a case file cannot give: a free port chosen at run
// time, a peer in the test process, a runtime ended at an exact moment.
#pragma once

#include "file_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lm_session {

namespace fs = std::filesystem;

inline fs::path binaryFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

inline std::string readText(const fs::path& file) { return readFileText(file.string()); }

// How a session ended: its exit status, or the signal that ended lmserver
// (lmsession reports a killed runtime as 128 + the signal).
struct Outcome {
    int exitStatus = -1;
    bool timedOut = false;
    std::string console;  // what the user saw
    std::string errors;   // standard error
};

// A session started in folder (its start folder; the runtime's own folder
// with qdserver.dat is folder/runtime, shared by the sessions of a folder).
// Standard input, output and error are files in the folder, so nothing can
// block on a pipe. environment: extra NAME=value settings.
class Session {
  public:
    Session(const fs::path& folder, const std::string& input, std::vector<std::string> environment = {},
            std::vector<std::string> arguments = {}, const std::string& tag = "session")
        : m_folder(folder), m_tag(tag) {
        std::ofstream(folder / (tag + ".in"), std::ios::binary) << input;
        // Everything the child needs is built before the fork: the test may
        // run threads, and the child calls nothing that allocates.
        std::string lmsession = (binaryFolder() / "lmsession").string();
        std::string runtime = (folder / "runtime").string();
        std::string in = (folder / (tag + ".in")).string(), out = (folder / (tag + ".out")).string(),
                    err = (folder / (tag + ".err")).string();
        std::vector<const char*> argv = {lmsession.c_str(), "--dir", runtime.c_str(), "--"};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            auto redirect = [](const char* name, int flags, int target) {
                int fd = ::open(name, flags | O_CLOEXEC, 0644);
                if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
            };
            redirect(in.c_str(), O_RDONLY, 0);
            redirect(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
            redirect(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
            ::execv(lmsession.c_str(), const_cast<char**>(argv.data()));
            ::_exit(127);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Waits for the end (killing the session after timeoutSeconds).
    Outcome wait(int timeoutSeconds = 60) {
        Outcome outcome;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        while (m_pid > 0 && !m_done) {
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_done = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                outcome.timedOut = true;
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_done = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.console = readText(m_folder / (m_tag + ".out"));
        outcome.errors = readText(m_folder / (m_tag + ".err"));
        return outcome;
    }

  private:
    fs::path m_folder;
    std::string m_tag;
    pid_t m_pid = -1;
    bool m_done = false;
};

// Runs one session to its end.
inline Outcome run(const fs::path& folder, const std::string& input, std::vector<std::string> environment = {},
                   const std::string& tag = "session", int timeoutSeconds = 60) {
    Session session(folder, input, std::move(environment), {}, tag);
    return session.wait(timeoutSeconds);
}

// A fresh folder for a test's sessions, removed at the end.
struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/lmsessionXXXXXX";
        if (::mkdtemp(pattern)) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const { return readText(path / name); }
};

}  // namespace lm_session
