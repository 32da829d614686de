// The listener service installer.
#include "launcherinstall.h"

#include "file_os.h"
#include "launcher.h"
#include "lmclient_host.h"
#include "testhooks.h"
#include "text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

#ifdef LM_TEST_HOOKS
int s_testSystemdRunning = -1;
int s_testAdministrator = -1;
#endif

// A message box of this console program: errors go to standard error,
// results and the usage to standard output.
void showBox(const char* caption, const std::string& text, bool error) {
    FILE* out = error ? stderr : stdout;
    std::fprintf(out, "%s: %s\n", caption, text.c_str());
    std::fflush(out);
}

std::string errnoText(int code) {
    char text[200];
    systemErrorText(code, text, sizeof text);
    return text;
}

std::string format1(const char* format, const std::string& value) {
    std::vector<char> text(std::strlen(format) + value.size() + 1);
    std::snprintf(text.data(), text.size(), format, value.c_str());
    return text.data();
}

// Where and how services are kept; the environment can point tests at their
// own folder and at a recording stand-in for systemctl.
struct ServiceManager {
    std::string unitFolder;
    std::string systemctl;
    bool systemdRunning = false;
};

ServiceManager openServiceManager() {
    ServiceManager manager;
    const char* folder = std::getenv("LM_SYSTEMD_UNIT_DIR");
    manager.unitFolder = folder && *folder ? folder : DEFAULT_UNIT_FOLDER;
    const char* command = std::getenv("LM_SYSTEMCTL");
    manager.systemctl = command && *command ? command : "systemctl";
    // The test systemd itself documents for "is systemd the init system".
    struct stat info;
    manager.systemdRunning = ::stat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
#ifdef LM_TEST_HOOKS
    if (s_testSystemdRunning >= 0) manager.systemdRunning = s_testSystemdRunning != 0;
#endif
    return manager;
}

bool isAdministrator() {
#ifdef LM_TEST_HOOKS
    if (s_testAdministrator >= 0) return s_testAdministrator != 0;
#endif
    return ::geteuid() == 0;
}

// Runs "systemctl <verb> <unit>" without a shell, standard input from
// /dev/null. 0, or -1 with the reason in error.
int runSystemctl(const ServiceManager& manager, const char* verb, const std::string& unit, std::string& error) {
    std::vector<std::string> words = {manager.systemctl, verb};
    if (!unit.empty()) words.push_back(unit);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    int result = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = manager.systemctl + ": " + errnoText(result);
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "waiting for " + manager.systemctl + ": " + errnoText(errno);
            return -1;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    char text[400];
    if (WIFEXITED(status)) {
        std::snprintf(text, sizeof text, "%s %s %s ended with exit code %i", manager.systemctl.c_str(), verb,
                      unit.c_str(), WEXITSTATUS(status));
    } else {
        std::snprintf(text, sizeof text, "%s %s %s ended by signal %i", manager.systemctl.c_str(), verb,
                      unit.c_str(), WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    error = text;
    return -1;
}

constexpr const char* INVALID_NAME_TEXT = "The service name is invalid.";
constexpr const char* NO_SYSTEMD_TEXT = "systemd is not running.";

// Stops and removes the service; the exit code.
int releaseService(const ServiceManager& manager, const std::string& serviceName) {
    std::string openCaption = format1("Opening service '%s' failed", serviceName);
    std::string removeCaption = format1("Removing service '%s' failed", serviceName);
    if (!isValidServiceName(serviceName)) {
        showBox(openCaption.c_str(), INVALID_NAME_TEXT, true);
        return -1;
    }
    std::string unit = serviceName + ".service";
    std::string unitPath = manager.unitFolder + "/" + unit;
    struct stat info;
    if (::lstat(unitPath.c_str(), &info) != 0) {
        showBox(openCaption.c_str(), errnoText(errno), true);
        return -1;
    }
    std::string error;
    if (manager.systemdRunning) {
        runSystemctl(manager, "stop", unit, error);  // a service that is not running is fine
        if (runSystemctl(manager, "disable", unit, error) != 0) {
            showBox(removeCaption.c_str(), error, true);
            return -1;
        }
    }
    if (::unlink(unitPath.c_str()) != 0) {
        showBox(removeCaption.c_str(), errnoText(errno), true);
        return -1;
    }
    // systemd forgets the unit at its next reload; the removal itself is done.
    if (manager.systemdRunning) runSystemctl(manager, "daemon-reload", "", error);
    showBox(INSTALLER_CAPTION, format1("LM listener service '%s' was successfully released.", serviceName), false);
    return 0;
}

// Writes, enables and starts the service; the exit code.
int installService(const ServiceManager& manager, const std::string& serviceName, const std::string& givenPath) {
    // The executable, made absolute.
    std::string listenerPath = DEFAULT_LISTENER_PATH;
    if (!givenPath.empty()) {
        char full[LISTENER_PATH_ROOM];
        if (findFullPath(full, sizeof full, givenPath.c_str()) != 0) {
            showBox("LM Service Opening", format1("Couldn't find lmlistener executable '%s'", givenPath), true);
            return -1;
        }
        listenerPath = full;
    }
    struct stat info;
    std::string execPath;
    if (::stat(listenerPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(listenerPath.c_str(), X_OK) != 0 || unitExecPath(listenerPath, execPath) != 0) {
        showBox("LM Service Opening", format1("Couldn't find lmlistener executable '%s'", listenerPath), true);
        return -1;
    }

    // Create the service: the unit file, never over an existing one.
    if (!isValidServiceName(serviceName)) {
        showBox("LM CreateService failed", INVALID_NAME_TEXT, true);
        return -1;
    }
    std::string unit = serviceName + ".service";
    std::string unitPath = manager.unitFolder + "/" + unit;
    int error = writeFileReplacing(unitPath, listenerUnitText(serviceName, execPath), 0644, false);
    if (error == EEXIST) {
        showBox(INSTALLER_CAPTION, format1("The specified service name '%s' already exists", serviceName), true);
        return -1;
    }
    if (error != 0) {
        showBox("LM CreateService failed", errnoText(error), true);
        return -1;
    }
    std::string reason;
    if (manager.systemdRunning) {
        if (runSystemctl(manager, "daemon-reload", "", reason) != 0 ||
            runSystemctl(manager, "enable", unit, reason) != 0) {
            ::unlink(unitPath.c_str());
            std::string ignored;
            runSystemctl(manager, "daemon-reload", "", ignored);
            showBox("LM CreateService failed", reason, true);
            return -1;
        }
    }

    // Start it. Without systemd the unit stays written but nothing can start
    // it now, which is a failure to report.
    if (!manager.systemdRunning) {
        showBox("LM StartService failed", NO_SYSTEMD_TEXT, true);
        return -1;
    }
    if (runSystemctl(manager, "start", unit, reason) != 0) {
        showBox("LM StartService failed", reason, true);
        return -1;
    }
    std::string text = "LM listener service '" + serviceName +
                       "' was successfully installed and started using the lmlistener executable found at '" +
                       listenerPath + "'.\nIt will start automatically each time you reboot this computer.";
    showBox(INSTALLER_CAPTION, text, false);
    return 0;
}

// Starts the installer again with administrator rights through the elevation
// command ($LM_ELEVATE_COMMAND, default "sudo"; empty: never). Returns when
// the installer may go on; a successful start replaces this process.
void elevateUAC(const InstallerOptions& options) {
    if (options.elevated || isAdministrator()) return;
    const char* command = std::getenv("LM_ELEVATE_COMMAND");
    std::string elevate = command ? command : "sudo";
    if (elevate.empty()) return;
    std::string self = executablePath();
    char text[300];
    if (self.empty()) {
        std::snprintf(text, sizeof text,
                      "Elevating UAC privileges failed GetModuleFileName %i.  The installer will attempt to continue "
                      "the requested action.",
                      errno);
        showBox(INSTALLER_ERROR_CAPTION, text, true);
        return;
    }
    // Each argument travels whole, blanks included.
    std::vector<std::string> words = {elevate, self, ELEVATED_MARKER};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execvp(argv[0], argv.data());
    std::snprintf(text, sizeof text,
                  "Elevating UAC privileges failed ShellExecute %i.  The installer will attempt to continue the "
                  "requested action.",
                  errno);
    showBox(INSTALLER_ERROR_CAPTION, text, true);
}

}  // namespace

void parseInstallerArguments(int argc, char** argv, InstallerOptions& options) {
    options = InstallerOptions();
    int first = 1;
    if (argc > 1 && equalsNoCase(argv[1], ELEVATED_MARKER)) {
        options.elevated = true;
        first = 2;
    }
    for (int i = first; i < argc; ++i) options.arguments.push_back(argv[i]);
    for (int i = first; i < argc; ++i) {
        const char* argument = argv[i];
        if (equalsNoCase(argument, "/RELEASE")) {
            options.release = true;
        } else if (equalsNoCase(argument, "/ALTERNATE")) {
            options.hasAlternate = true;
            if (i + 1 < argc) {
                options.alternate = argv[++i];
                options.alternateMissing = false;
            } else {
                options.alternateMissing = true;
            }
        } else if (equalsNoCase(argument, "/?") || equalsNoCase(argument, "/HELP")) {
            options.help = true;
        } else if (std::strlen(argument) < LISTENER_PATH_ROOM &&
                   (argument[0] != '/' || std::strchr(argument + 1, '/') != nullptr)) {
            // An absolute path begins with a slash like an option does; one
            // with a second slash cannot be an option.
            options.listenerPath = argument;
        }
    }
}

std::string listenerServiceName(const InstallerOptions& options) {
    if (!options.hasAlternate) return LISTENER_SERVICE_NAME;
    return std::string(LISTENER_SERVICE_NAME) + "-" + options.alternate;
}

bool isValidServiceName(const std::string& name) {
    // systemd refuses unit names of 256 characters or more, ".service" included.
    if (name.empty() || name.size() + std::strlen(".service") > 255) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return name[0] != '.' && name[0] != '-';
}

int unitExecPath(const std::string& path, std::string& out) {
    out.clear();
    if (path.empty() || path[0] != '/') return -1;
    std::string quoted = "\"";
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return -1;
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '%': quoted += "%%"; break;
        case '$': quoted += "$$"; break;
        default: quoted += char(c);
        }
    }
    out = quoted + "\"";
    return 0;
}

std::string listenerUnitText(const std::string& serviceName, const std::string& quotedPath) {
    // The listener runs in the foreground as root and starts at boot.
    // KillMode=process: stopping the service ends the listener only, not the
    // sessions (security processes and runtimes) it has started.
    return "[Unit]\n"
           "Description=" + serviceName + "\n"
           "Wants=network-online.target\n"
           "After=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" + quotedPath + "\n"
           "KillMode=process\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string installerUsageText() {
    return std::string("lmlistenerinstaller [/RELEASE] [/ALTERNATE alternate] [lmlistener-path]\n") + "\n" +
           "[/RELEASE]\t\tRemove this service.\n" + "[/ALTERNATE alternate]\tUse an alternate service name.\n" +
           "\t\t\tThis will result in a service named\n" + "\t\t\t" + LISTENER_SERVICE_NAME + "-(alternate)\n" +
           "[/?] or [/HELP]\t\tShow this message.\n";
}

int installerMain(int argc, char** argv) {
    InstallerOptions options;
    parseInstallerArguments(argc, argv, options);
    if (options.help) {
        std::fputs(installerUsageText().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (options.alternateMissing) {
        // "/ALTERNATE" without a name names no service: show how to give one.
        std::fputs(installerUsageText().c_str(), stderr);
        return -1;
    }
    elevateUAC(options);

    ServiceManager manager = openServiceManager();
    struct stat info;
    int error = 0;
    if (::stat(manager.unitFolder.c_str(), &info) != 0) {
        error = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
    } else if (::access(manager.unitFolder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
    }
    if (error != 0) {
        showBox("OpenSCManager failed", errnoText(error), true);
        return -1;
    }
    std::string serviceName = listenerServiceName(options);
    if (options.release) return releaseService(manager, serviceName);
    return installService(manager, serviceName, options.listenerPath);
}

#ifdef LM_TEST_HOOKS
void testSetSystemdRunning(int running) { s_testSystemdRunning = running; }
void testSetAdministrator(int administrator) { s_testAdministrator = administrator; }
#endif
