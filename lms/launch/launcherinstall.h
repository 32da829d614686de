// The listener service installer (lmlistenerinstaller): installs lmlistener
// as an automatically starting systemd service and starts it, or stops and
// removes it again.
//
// A service is the unit file "<service name>.service" in the unit folder
// ($LM_SYSTEMD_UNIT_DIR, default /etc/systemd/system); it is enabled, started,
// stopped and disabled with systemctl ($LM_SYSTEMCTL, default "systemctl",
// run without a shell) when systemd runs. Every result is one message on the
// console (errors on standard error) and the exit code is 0 or -1.
//
// Invariants:
//  1. A unit file is created only under a valid name (isValidServiceName)
//     and never replaces an existing one (the name is then taken).
//  2. Everything written into the unit comes from the service name (checked)
//     and the listener's absolute path, escaped for systemd (unitExecPath),
//     so no argument can add a directive or change the command.
//  3. A unit whose enabling failed is removed again: an installed service
//     always starts at boot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr const char* LISTENER_SERVICE_NAME = "LM_Listener";
constexpr const char* DEFAULT_UNIT_FOLDER = "/etc/systemd/system";
// The listener executable used when none is named: the system's program folder.
constexpr const char* DEFAULT_LISTENER_PATH = "/usr/sbin/lmlistener";
// Room for the listener's absolute path and for a path argument (terminator included).
constexpr size_t LISTENER_PATH_ROOM = 256;
// The marker of an instance started again with administrator rights.
constexpr const char* ELEVATED_MARKER = "UAC-ELEVATE";
// Message captions.
constexpr const char* INSTALLER_CAPTION = "LM listener installer";
constexpr const char* INSTALLER_ERROR_CAPTION = "LM Listener installer error";

struct InstallerOptions {
    bool elevated = false;           // the marker was the first argument
    bool release = false;            // /RELEASE
    bool help = false;               // /? or /HELP
    bool hasAlternate = false;       // /ALTERNATE
    bool alternateMissing = false;   // /ALTERNATE as the last argument
    std::string alternate;
    std::string listenerPath;        // as given, empty when none
    // The arguments after the program name, as received (marker removed).
    std::vector<std::string> arguments;
};

// Reads the command line into options (argv[0] is the program).
void parseInstallerArguments(int argc, char** argv, InstallerOptions& options);
// "LM_Listener", or "LM_Listener-<alternate>".
std::string listenerServiceName(const InstallerOptions& options);
// A service name that can name a unit file: letters, digits, "_", "-" and
// "." only, not empty, and short enough for a unit name.
bool isValidServiceName(const std::string& name);
// The listener path as one ExecStart word: quoted, with "\", '"', "%" and "$"
// escaped. 0, or -1 for a path with control characters or not absolute.
int unitExecPath(const std::string& path, std::string& out);
// The unit file's text for the service and the listener's absolute path.
std::string listenerUnitText(const std::string& serviceName, const std::string& quotedPath);
// The usage text, one line end after each line.
std::string installerUsageText();

// The whole installer: 0 on success, -1 on failure.
int installerMain(int argc, char** argv);
