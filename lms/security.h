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
//     user's groups, gid and uid set before exec, never as root.
#pragma once

#include "listenerconfig.h"
#include "listenerpackets.h"

#include <optional>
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
// Starts the listener's own executable with the pipe's read end; 0 or -1.
int launchSecurityProcess(int pipeRead);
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
// Starts argv as the user in the folder with the inherited descriptors kept
// open; stderrFile (or empty) becomes standard error. 0 when it runs after
// 100 ms or ended by then, -1 when it could not be started.
int startServerAsUser(const std::string& user, const std::string& stderrFile, const std::string& startDir,
                      const std::vector<std::string>& argv, const std::string& commandLine);

// Hex text of bytes ("%02x" each).
std::string hexBytes(const std::string& bytes);
// AES-256-CBC under the password-encryption key, IV first: 0 or an error.
int encryptPassword(const std::string& plain, std::string* encrypted);
int decryptPassword(const std::string& encrypted, std::string* plain);
