// The security process: the logon dialogue with the client, the system's
// check of the user through PAM, and the start of the runtime as that user.
//
// The listener hands a found application over with a start-up record of 15
// items written into a pipe (each item: int32 little-endian length, -1 for
// an absent item, then the bytes; texts carry their terminating zero):
//
//   #  item                 #  item
//   1  log file (text/-)    9  command (EXECUTABLE [-CONFIG] [-WSID] [ACTION])
//   2  log level (text)     10 start folder
//   3  socket (int32)       11 standard-error file (text/-)
//   4  multisession flag    12 anonymous logon "user@password" (text/-)
//   5  client level         13 tracker user (bytes/-)
//   6  forward flag         14 tracker encrypted password (bytes/-)
//   7  listener port        15 multisession key (16 bytes/-)
//   8  caption (text/-)
//
// Invariants:
//  1. A plain password lives only as long as its check: every copy is wiped
//     (OPENSSL_cleanse) before it is released, and no password is logged or
//     placed on a command line.
//  2. The logon-started flag is set once before a logon and cleared by
//     sendPasswordAccepted; its order is asserted.
//  3. The runtime is started only for the user PAM accepted, with that
//     user's groups, gid and uid set before exec, and never as root unless
//     the listener's setting allows it; in a PAM session that its session
//     process opens before and closes after it.
//  4. The logon has deadlines: the handshake LISTENER_IDLE_SECONDS, the whole
//     dialogue the logon time; packets are put together as they arrive, so
//     a client that trickles gains no time. A connection gets at most the
//     set number of password attempts, each failure logged.
//  5. The runtime receives exactly the client's socket, the password pipe
//     and standard streams on /dev/null (or the STDERR file), and the
//     environment of runtimeEnvironment; nothing of the listener's.
#pragma once

#include "listenerconfig.h"
#include "listenerpackets.h"

#include <initializer_list>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

class ActiveSocket;
class SslSocket;

constexpr int SECURITY_PIPE_BUFFER = 1000;

// ---- listener side ----------------------------------------------------------

struct StartupRecord {
    std::optional<std::string> logFile;
    std::string logLevel;
    int socket = -1;
    int multisessionFlag = 0;
    int clientLevel = 0;
    int forwardFlag = 0;
    int port = 0;
    std::optional<std::string> caption;
    std::string command;
    std::string startDir;
    std::optional<std::string> stderrFile;
    std::optional<std::string> anonymous;
    std::optional<std::string> trackerUser;
    std::optional<std::string> trackerPassword;
    std::optional<ListenerId> multisessionKey;
};

// Encodes the record as the bytes written into the pipe.
std::string encodeStartupRecord(const StartupRecord& record);
// Decodes the record from a reader of the pipe; 0, or -1 after the failure
// was logged.
int readStartupRecord(int fd, StartupRecord* record);

void startSecurityProcess(ActiveSocket* record, const ApplicationEntry& entry);
// Starts the listener's own executable with the pipe's read end and the
// client's socket (no other descriptor goes along): its process id, or -1.
pid_t launchSecurityProcess(int pipeRead, int socket);
// In a child about to exec: closes every descriptor but the standard streams
// and the ones named. Async-signal-safe.
void closeDescriptorsExcept(std::initializer_list<int> keep);
// A pipe whose ends are close-on-exec; 0 or -1.
int createPipePair(int* readEnd, int* writeEnd);

// ---- security-process side -------------------------------------------------

// Runs the security process on the record read from the pipe; returns the
// process exit code.
int securityProcessMain(int pipeRead);
// 0 when PAM accepts the user and password, else -1 with the system's text
// kept as the pending failure message.
int checkOsLogon(const std::string& user, const std::string& password);
// The PAM service name (LM_LISTENER_PAM_SERVICE, default "lmlistener").
std::string pamServiceName();
int getListenerVersionNumber();

// The runtime's command line: the command, " CLIENT_SERVER:", the socket and
// the port in lower-case hexadecimal and the password field.
std::string buildServerCommandLine(const std::string& command, int socket, int port, const std::string& passwordField);
// Splits a command line into words: blanks separate, double quotes group
// and are removed.
std::vector<std::string> splitCommandLine(const std::string& line);

// The user a runtime runs as.
struct RuntimeUser {
    std::string name, home, shell;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string handoverFolder;  // the user's hand-over folder (empty: none)
};
// What a runtime is started with besides its arguments.
struct RuntimeStart {
    std::string user;
    std::string stderrFile;  // empty: standard error on /dev/null
    std::string startDir;
    std::string commandLine;  // for the log
    int socket = -1;          // the client's socket
    int passwordPipe = -1;    // the forwarded database password, or -1
};
// The search path of a runtime whose session gives none.
constexpr const char* RUNTIME_DEFAULT_PATH = "/usr/local/bin:/usr/bin:/bin";
// The runtime's whole environment: what PAM's session set, the user's HOME,
// USER, LOGNAME and SHELL, PATH and LANG (PAM's, else the default path and
// the listener's LANG or "C"), the runtime's TLS settings the listener was
// given (LM_SERVER_*, LM_HTTP_CA_BUNDLE), the password-encryption key
// (LM_PASSWORD_KEY), the listener's certificate (LM_LISTENER_CERTIFICATE,
// which the runtime pins when it reconnects) and its hand-over folder
// (LM_RECONNECT_FOLDER). Nothing else of the listener's environment.
std::vector<std::string> runtimeEnvironment(const RuntimeUser& user, const std::vector<std::string>& pamEnvironment);
// Starts the runtime as the user: a session process opens the user's PAM
// session (pam_setcred, pam_open_session; the user's groups set first) and
// starts argv in the start folder with the user's gid and uid, standard
// input and output on /dev/null, standard error on the STDERR file (else
// /dev/null), and no descriptor but the client's socket and the password
// pipe; it closes the session when the runtime ends. 0 once the session
// process runs, -1 when it could not be started.
int startServerAsUser(const RuntimeStart& start, const std::vector<std::string>& argv);

// Hex text of bytes ("%02x" each).
std::string hexBytes(const std::string& bytes);
// AES-256-CBC under the password-encryption key, IV first: 0 or an error.
int encryptPassword(const std::string& plain, std::string* encrypted);
int decryptPassword(const std::string& encrypted, std::string* plain);
