// lmlistener.conf: the listener's logging, port and application table.
//
// The file is read at start and again before every LISTENER_FIND_APPLICATION;
// each read rebuilds the application list from scratch while the global
// settings (LOGFILE, LOGLEVEL, PORT) keep their values unless the file sets
// them. The port is taken by the listener loop once, when it starts.
#pragma once

#include <list>
#include <optional>
#include <string>

constexpr const char* LISTENER_VERSION_TEXT = "2.3";
constexpr int LISTENER_DEFAULT_PORT = 8555;

struct ApplicationEntry {
    std::string label;
    std::string startDir;    // STARTDIR (quotes removed)
    std::string executable;  // EXECUTABLE, quotes kept
    std::optional<std::string> config, wsid, action;  // quotes kept
    std::optional<std::string> anonymous;  // "user@password"
    std::optional<std::string> stderrFile;
    std::optional<std::string> caption;
    bool multisession = false;
    bool forwardPasswordToDb = false;
};

// 0, or -1 ("could not open %s") when the file cannot be read; the previous
// application list then stays.
int readListenerConfig(const char* path);
// The file's path (service: /etc/lmlistener.conf; TESTING: lmlistener.conf).
void setListenerConfigPath(const std::string& path);
const std::string& listenerConfigPath();
// The entry for the label (same length, letters compared without case), or
// null with the message for the client in *message.
const ApplicationEntry* findApplication(const char* label, int length, std::string* message);
const std::list<ApplicationEntry>& applicationList();
int configuredPort();
// Back to the start state (no applications, port 8555).
void resetListenerConfig();

// The truth of an @RELEASE condition for the listener's version: 1 true,
// 0 false, -1 for a syntax error. *consumed: characters of the text used.
int testReleaseCondition(const char* text, int* consumed);
// The command of the start-up record: EXECUTABLE [-CONFIG] [-WSID] [ACTION].
std::string applicationCommand(const ApplicationEntry& entry);
