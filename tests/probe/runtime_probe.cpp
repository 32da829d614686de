// A stand-in for lmserver that the listener starts in the runtime's place: it
// records what it received at exec (identity, folder, arguments, environment,
// open descriptors, limits, capabilities) into "probe.out" in its folder,
// greets the client on the inherited socket and ends. With the word HOLD
// among its arguments it stays until the client closes the connection.
//
// It opens nothing before it has listed its descriptors, so the list is
// exactly what the listener handed over.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
std::vector<std::string> openDescriptors() {
    std::vector<std::pair<int, std::string>> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return {"fd=unreadable"};
    int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        char target[512] = "";
        std::string path = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0) target[n] = '\0';
        // Sockets and pipes are named by kind only: their inode numbers differ per run.
        std::string kind = target;
        size_t bracket = kind.find(":[");
        if (bracket != std::string::npos) kind.resize(bracket);
        found.emplace_back(fd, kind);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    for (auto& [fd, kind] : found) lines.push_back("fd=" + std::to_string(fd) + ":" + kind);
    return lines;
}

std::string statusLine(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) {
            size_t start = line.find_first_not_of(" \t", std::strlen(key));
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "";
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> lines = openDescriptors();
    struct passwd* pw = ::getpwuid(::getuid());
    lines.push_back(std::string("user=") + (pw ? pw->pw_name : "?"));
    lines.push_back("uid=" + std::to_string(::getuid()) + "/" + std::to_string(::geteuid()));
    lines.push_back("gid=" + std::to_string(::getgid()) + "/" + std::to_string(::getegid()));
    gid_t groups[64];
    int count = ::getgroups(64, groups);
    std::sort(groups, groups + std::max(count, 0));
    std::string groupText;
    for (int i = 0; i < count; ++i) groupText += (i ? "," : "") + std::to_string(groups[i]);
    lines.push_back("groups=" + groupText);
    char cwd[4096] = "";
    if (::getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "?");
    lines.push_back(std::string("cwd=") + cwd);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    lines.push_back("nofile=" + std::to_string(files.rlim_cur));
    lines.push_back("capeff=" + statusLine("CapEff:"));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(std::string("env=") + *e);
    std::sort(env.begin(), env.end());
    lines.insert(lines.end(), env.begin(), env.end());
    bool hold = false;
    int socket = -1;
    std::string forwarded;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        lines.push_back("arg=" + arg);
        if (arg == "HOLD") hold = true;
        if (arg.rfind("CLIENT_SERVER:", 0) != 0) continue;
        std::string field = arg.substr(14);
        socket = int(std::strtol(field.c_str(), nullptr, 16));
        size_t last = field.rfind(':');
        std::string password = last == std::string::npos ? "" : field.substr(last + 1);
        if (password.rfind("FD", 0) == 0) {
            int pipe = int(std::strtol(password.c_str() + 2, nullptr, 16));
            char buffer[1024];
            ssize_t n;
            while ((n = ::read(pipe, buffer, sizeof buffer)) > 0) forwarded.append(buffer, size_t(n));
        }
    }
    lines.push_back("DBPW=" + forwarded);
    {
        std::ofstream out("probe.tmp");
        for (const std::string& line : lines) out << line << "\n";
    }
    std::rename("probe.tmp", "probe.out");
    if (socket >= 0) {
        static const char hello[] = "RUNTIME-HELLO";
        ssize_t ignored = ::send(socket, hello, sizeof hello - 1, MSG_NOSIGNAL);
        (void)ignored;
        // The socket comes as the listener accepted it, non-blocking: an
        // empty read means "nothing yet", not the client's end.
        while (hold) {
            char byte;
            ssize_t got = ::recv(socket, &byte, 1, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                struct pollfd readable = {socket, POLLIN, 0};
                ::poll(&readable, 1, -1);
            } else if (got <= 0) {
                hold = false;
            }
        }
    }
    return 0;
}
