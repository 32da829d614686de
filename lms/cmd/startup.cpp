// Process entry and start-up: process paths, the command line, the client
// link (TLS in client/server mode, the in-process library otherwise), the
// client's release check and library update, the configuration, the
// workstation id, the run stacks and the first program.
#include "startup.h"

#include "config.h"
#include "dates.h"
#include "numtext.h"
#include "run.h"
#include "settings.h"

#include "compiler.h"
#include "lmclient_host.h"
#include "lmssl.h"
#include "logger.h"
#include "names.h"
#include "qdserver.h"
#include "reconnect.h"
#include "remote.h"
#include "sock.h"
#include "statline.h"
#include "strsub.h"
#include "stubs.h"
#include "stubs_files.h"
#include "testhooks.h"
#include "utils.h"
#include "version.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool g_unattended = false;

std::string g_startupPath, g_driveRoot, g_workPath, g_configuredWorkPath;
int g_configuredWsid = -1;
int g_configuredWsidStep = 0;
bool g_wsidUnique = false;
std::string g_pendingInput;
FieldsConfig& g_fieldsConfig = g_stubSession.fieldsConfig;

namespace {

#ifdef LM_TEST_HOOKS
int (*s_testLocalClientLoader)() = nullptr;
#endif
ServerArguments s_arguments;
// The WSID choice, for describeWsidSource.
bool s_multipleSessions = false;
int s_clientSessionCount = 0;

constexpr int DRIVE_C = 2;
constexpr int64_t TLS_ACCEPT_TIMEOUT_US = 30000000;
// Screen actions and the keyboard request of the start-up.
constexpr int SCREEN_ACTION_UPDATE_WINDOW = 1280;  // update the window record
constexpr int SCREEN_ACTION_WINDOW_FLAG = 112;     // the client sets the window's flag bit
constexpr int KEYBOARD_CHECK = 6;
constexpr int KEYBOARD_NO_WAIT = -1;

}  // namespace

namespace {

// GETFIELDSCONFIG with fatal errors suppressed: the reply replaces the
// FieldsConfig (a damaged reply fails the link and keeps the old record).
void getFieldsConfigFromClient() { getFieldsConfigCall(); }

// Serves waiting client messages, polls the debugger and runs the idle routine.
void serviceLinksOnce() {
    if (g_clientServerMode) serviceConnection(0);
    if (g_pollDebugSocket) g_pollDebugSocket();
    if (g_processIdleEvents) g_processIdleEvents();
}

// The certificate, key and Diffie-Hellman files of the runtime's TLS end:
// the files named by the environment the listener passes on, else the
// files beside the executable.
void loadServerSslSettings() {
    SslSettings settings = sslSettings();
    loadSslSettingsFromEnvironment(settings, "LM_SERVER", g_process.executableFolder, "lmserver");
    // The listener hands on its own certificate: the runtime knows the
    // listener it reconnects to by it.
    const char* listenerCertificate = std::getenv("LM_LISTENER_CERTIFICATE");
    if (settings.trustFile.empty() && listenerCertificate && *listenerCertificate)
        settings.trustFile = listenerCertificate;
    settings.pinTrust = !settings.trustFile.empty();
    setSslSettings(settings);
}

bool isTcpSocket(int socket) {
    int domain = 0;
    socklen_t length = sizeof domain;
    return ::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
           (domain == AF_INET || domain == AF_INET6);
}

// Steps 4 to 10 of the start-up: the TLS end of the inherited socket.
void startClientServerLink(const char* argument) {
    ClientServerArgument parsed;
    if (parseClientServerArgument(argument, parsed) != 0) {
        showStartupMessage("LMServer cannot be started directly. \n To run LM in client-sever mode, install and start LMListener.");
        fatalExit(-1);
    }
    logMessage(6, "Entering SSL mode.");
    loadServerSslSettings();
    std::string errorText;
    while (createServerSslContext(&errorText) != 0) {
        logMessage(0, "failed initializing SSL_CTX");
        if (fatalError(errorText.c_str(), 0, true) == 0) break;
    }
    g_listenerHost = "127.0.0.1";
    g_listenerPort = parsed.listenerPort;
    if (parsed.badPasswordField)
        logMessage(0, "The database password field of the command line is ignored: a password is accepted only through a pipe.");
    if (parsed.passwordPipe >= 0) {
        int error = readForwardedPassword(parsed.passwordPipe, &g_process.forwardedDbPassword);
        if (error != 0) logMessage(0, "Failed reading the forwarded database password, error %i.", error);
    }
    if (newSslConnection(parsed.socket, SslRole::Server, &errorText) != 0) {
        fatalError(errorText.c_str(), -1);
        fatalExit(-1);
    }
    // The accept is bounded in time: a client that never completes the
    // handshake must not keep a half-started runtime alive.
    if (sslHandshake(g_sslSocket, TLS_ACCEPT_TIMEOUT_US, "accepting the client connection") != 0) {
        logMessage(0, "%s", g_sslSocket->m_errorText.c_str());
        fatalExit(-1);
    }
    logMessage(6, "SSL connection established");
    resetRemoteLink();
    useSslClientTransport();
    setClientLinkUp(true);
    if (sendReconnectId() != 0) fatalExit(-1);
    logMessage(6, "Reconnect id set.");
    // The hand-over socket is taken now, long before a reconnection needs it.
    if (const char* folder = std::getenv("LM_RECONNECT_FOLDER"); folder && *folder) {
        setReconnectFolder(folder);
        if (int error = openReconnectHandover())
            logMessage(0, "The reconnection hand-over socket in %s cannot be opened, error %i.", folder, error);
        else
            std::atexit(closeReconnectHandover);
    }

    if (isTcpSocket(parsed.socket)) lmassert(setNoDelay(parsed.socket) == 0);
    lmassert(setNonBlocking(parsed.socket) == 0);
    if (::fcntl(parsed.socket, F_SETFD, FD_CLOEXEC) != 0) setSystemError(errno);
}

// The default DRIVE when the configuration names none: drive C is the
// folder the runtime was started in, and the default drive.
void applyDefaultDrive() {
    if (getDefaultDrive() >= 0) return;
    if (!getDriveRoot(DRIVE_C) && assignDrive(g_process.startFolder.c_str(), nullptr, DRIVE_C) != 0)
        logMessage(0, "The start folder %s cannot serve as drive C.", g_process.startFolder.c_str());
    setDefaultDrive(DRIVE_C);
}

void determineStartupPath() {
    char qdName[LM_MAX_PATH];
    char osPath[LM_MAX_PATH];
    if (expandFileName("QQQ", qdName, sizeof qdName) != 0 || qdNameToOsPath(qdName, osPath, sizeof osPath) != 0 ||
        std::strlen(osPath) < 3) {
        fatalError("Startup path could not be determined.", 99);
        return;
    }
    g_startupPath.assign(osPath, std::strlen(osPath) - 3);
    // The drive root: the operating-system path of the default drive's root.
    char rootName[4] = {char('A' + getDefaultDrive()), ':', '\\', '\0'};
    if (qdNameToOsPath(rootName, osPath, sizeof osPath) == 0) {
        g_driveRoot = osPath;
        if (g_driveRoot.empty() || g_driveRoot.back() != '/') g_driveRoot += '/';
    } else {
        g_driveRoot = g_startupPath;
    }
}

// Step 30: the WSID choice and its assignment.
void assignWsid() {
    WsidRequest request;
    request.unique = g_wsidUnique;
    request.loginName = getSessionLoginName();
    bool decided = false;
    if (!g_wsidUnique) {
        SessionInfo sessions{0, 0, 0};
        if (sessionIdCall(&sessions) != 0) sessions = SessionInfo{0, 0, 0};
        s_clientSessionCount = sessions.otherSessions;
        if (sessions.otherSessions > 0) {
            request.wsid = sessions.wsid;
            request.step = 0;
            request.sessionMask = uint32_t(sessions.avoidMask);
            request.multipleSessions = true;
            s_multipleSessions = true;
            decided = true;
        }
    }
    if (!decided) {
        int step = s_arguments.wsidStep != 0 ? s_arguments.wsidStep : g_configuredWsidStep;
        if (s_arguments.requestedWsid > 0) {
            request.wsid = s_arguments.requestedWsid;
            request.step = step;
        } else if (g_configuredWsid > 0) {
            request.wsid = g_configuredWsid;
            request.step = step;
        } else {
            request.wsid = 1;
            request.step = 1;
        }
    }
    std::string message;
    int assigned = -1;
    if (assignWorkstationId(message, request, &assigned) != 0) {
        fatalError(message.c_str(), 99);
        return;
    }
    setSessionWsid(assigned, getAssignedSession());
    g_fieldsConfig.values[FCV_WSID] = assigned;
}

// "%0*d": the WSID with 2 digits, 3 from 100 on.
std::string wsidText(int wsid) {
    char text[8];
    formatString(text, sizeof text, "%0*d", wsid >= 100 ? 3 : 2, wsid);
    return text;
}

bool safeFileNamePart(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command line

void parseArgumentList(int argc, const char* const* argv, ServerArguments& args) {
    args.configFile.clear();
    args.firstCommand.clear();
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i] ? argv[i] : "";
        if (!word.empty() && word[0] == '-') {
            std::string text = word.substr(1);
            if (args.wsidStep == 0) {
                size_t digits = 0;
                while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
                if (digits > 0 && digits < text.size() && text[digits] == '+') {
                    int step = 0;
                    int stepDigits = parseDecimal(text.c_str() + digits + 1, &step);
                    args.wsidStep = (stepDigits > 0 && step < 1000) ? step : 1;
                    if (args.wsidStep == 0) args.wsidStep = 1;
                    text.resize(digits);
                } else if (digits > 0 && text.compare(digits, std::string::npos, "CLEAR") == 0) {
                    text[digits] = ' ';
                }
            }
            // A number: blanks, digits, then a blank, a comma or the end.
            size_t first = text.find_first_not_of(' ');
            size_t last = first == std::string::npos ? first : text.find_first_not_of("0123456789", first);
            int value = 0;
            bool number = first != std::string::npos && last != first &&
                          (last == std::string::npos || text[last] == ' ' || text[last] == ',') &&
                          parseDecimal(text.c_str() + first, &value) > 0;
            if (number && value >= 1 && value <= 999) {
                args.requestedWsid = value;
            } else if (!text.empty() && text[0] == '@') {
                args.loginName = text.substr(1);
                args.hasLoginName = true;
            } else if (text.size() > 1 && (text[0] == 'M' || text[0] == 'm') &&
                       text.find_first_not_of("0123456789", 1) == std::string::npos) {
                // Accepted for compatibility; it has no effect.
            } else if (text == "sh") {
            } else {
                args.configFile = text;
            }
        } else if (word.size() > 1 && word[0] == '+' && word[1] >= '0' && word[1] <= '9') {
            int step = 0;
            parseDecimal(word.c_str() + 1, &step);
            args.wsidStep = step < 1000 ? step : 1;
        } else if (!word.empty() && word[0] == '@') {
            args.loginName = word.substr(1);
            args.hasLoginName = true;
        } else {
            args.firstCommand += word;
            args.firstCommand += ' ';
        }
    }
    size_t start = args.firstCommand.find_first_not_of(" \t");
    args.firstCommand.erase(0, start == std::string::npos ? args.firstCommand.size() : start);
}

bool isClientServerCommandLine(int argc, const char* const* argv) {
    return argc >= 2 && argv[argc - 1] &&
           std::strncmp(argv[argc - 1], CLIENT_SERVER_PREFIX, sizeof CLIENT_SERVER_PREFIX - 1) == 0;
}

namespace {
// Hexadecimal digits up to the next ":" or the end; false for none or a non-digit.
bool readHexField(const char*& p, long long* value) {
    long long v = 0;
    int digits = 0;
    for (; *p && *p != ':'; ++p, ++digits) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0 || digits >= 8) return false;
        v = v * 16 + d;
    }
    *value = v;
    return digits > 0;
}
}  // namespace

int parseClientServerArgument(const char* text, ClientServerArgument& out) {
    out = ClientServerArgument();
    if (!text || std::strncmp(text, CLIENT_SERVER_PREFIX, sizeof CLIENT_SERVER_PREFIX - 1) != 0) return -1;
    const char* p = text + sizeof CLIENT_SERVER_PREFIX - 1;
    long long socket = 0;
    if (!readHexField(p, &socket) || socket <= 0 || socket > 0x7FFFFFFF) return -1;
    out.socket = int(socket);
    if (*p != ':') return 0;
    ++p;
    long long port = 0;
    if (readHexField(p, &port) && port > 0 && port <= 0xFFFF) out.listenerPort = int(port);
    if (*p != ':') return 0;
    ++p;
    if (std::strcmp(p, "NO_DB_PASSWORD") == 0) return 0;
    long long fd = 0;
    if (p[0] == 'F' && p[1] == 'D') {
        const char* digits = p + 2;
        if (readHexField(digits, &fd) && *digits == '\0' && fd >= 0 && fd <= 0x7FFFFFFF) {
            out.passwordPipe = int(fd);
            return 0;
        }
    }
    out.badPasswordField = true;
    return 0;
}

int readForwardedPassword(int fd, bstring** password) {
    *password = nullptr;
    std::string text;
    char buffer[512];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = 4320;
            break;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
        if (text.size() > 4096) {
            error = 410;
            break;
        }
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (error != 0) return error;
    bstring* hex = newCountedString(text.data(), int32_t(text.size()));
    if (!hex) return 9000;
    error = decodeHexString(hex, password);
    std::free(hex);
    return error;
}

void parseServerArguments(int argc, const char* const* argv) {
    if (g_runStatus != RUNSTAT_READY) {
        setRunStatus(RUNSTAT_READY);
    }
    parseArgumentList(argc, argv, s_arguments);
    g_pendingInput = s_arguments.firstCommand;
}

int commandLineWsid() { return s_arguments.requestedWsid; }

#ifdef LM_TEST_HOOKS
void testResetServerArguments() {
    s_arguments = ServerArguments();
    g_pendingInput.clear();
}
#endif

const std::string& commandLineFirstCommand() { return s_arguments.firstCommand; }

const char* describeWsidSource(int* stepOut, int* wsidOut) {
    if (s_multipleSessions) {
        *stepOut = 0;
        *wsidOut = getAssignedWsid();
        return "multiple sessions";
    }
    if (s_arguments.requestedWsid > 0) {
        *stepOut = s_arguments.wsidStep;
        *wsidOut = s_arguments.requestedWsid;
        return "command line";
    }
    if (g_configuredWsid > 0) {
        *stepOut = g_configuredWsidStep;
        *wsidOut = g_configuredWsid;
        return "lmconfig.sys";
    }
    *stepOut = 1;
    *wsidOut = 1;
    return "default values";
}

// ---------------------------------------------------------------------------
// Start-up

void serverStartup(int argc, char** argv) {
    logMessage(6, "Entering startup.");
    lmassert(StartSockets() == 0);
    int count = argc;
    if (isClientServerCommandLine(argc, argv)) {
        --count;
        startClientServerLink(argv[argc - 1]);
    } else {
        g_clientServerMode = false;
        int (*loader)() = loadLocalClient;
#ifdef LM_TEST_HOOKS
        if (s_testLocalClientLoader) loader = s_testLocalClientLoader;
#endif
        if (loader() != 0) {
            showStartupMessage("The client library could not be loaded.");
            fatalExit(-1);
        }
        setClientLinkUp(true);
    }
    bindClientFileCalls();
    checkClientVersion();
    termInitAsync();
    initScreenChains();
    g_largeFileMode = 2;  // locking mode 2, lock base 0x7E000000
    logMessage(6, "Processing command line.");
    parseServerArguments(count, argv);
    logMessage(6, "Initializing screen.");
    channelScreenCall(*g_firstScreenChain->console, SCREEN_ACTION_UPDATE_WINDOW, ScreenPosition{0, 0});
    // The keyboard check; keyboardCall itself serves the link before each call.
    serviceLinksOnce();
    keyboardCallRepeat(KEYBOARD_CHECK, KEYBOARD_NO_WAIT);
    serviceLinksOnce();
    getFieldsConfigFromClient();
    if (s_arguments.hasLoginName) {
        std::memset(g_fieldsConfig.loginName, 0, sizeof g_fieldsConfig.loginName);
        std::memcpy(g_fieldsConfig.loginName, s_arguments.loginName.data(),
                    std::min(s_arguments.loginName.size(), sizeof g_fieldsConfig.loginName - 1));
    }
    setSessionLoginName(reinterpret_cast<const char*>(g_fieldsConfig.loginName));
    initDefaultSettings();
    showStatusLineParts();

    logMessage(6, "Processing config file.");
    freeDriveTable();
    g_configFolders.executableFolder = g_process.executableFolder;
    g_configFolders.startFolder = g_process.startFolder;
    readConfiguration(s_arguments.configFile.empty() ? nullptr : s_arguments.configFile.c_str());
    applyDefaultDrive();
    logMessage(6, "Config file has been processed.");
    sendFieldsConfig();
    determineStartupPath();
    resolveWorkPath();
    initAlternateCollation();
    logMessage(6, "Assigning WSID.");
    assignWsid();
    int wsid = getAssignedWsid();
    if (wsid < 1 || wsid > 999) {
        char message[96];
        formatString(message, sizeof message, "Workstation ID %d is invalid--must be 1-999.", wsid);
        fatalError(message, 99);
    }
    logMessage(6, "WSID has been assigned.");
    sendFieldsConfig();
    int32_t alone = (s_clientSessionCount == 0 && getStationsRegistered() <= 1) ? 1 : 0;
    int32_t answer = 0;
    if (configWaitCall(alone, &answer) != 0) fatalExit(-1);
    if (answer != 0) cleanupAndExit(0);
    getFieldsConfigFromClient();
    g_fieldsConfig.values[FCV_WSID] = getAssignedWsid();
    logMessage(6, "Splash info set.");
    lmassert(g_fieldsConfig.values[FCV_WSID] >= 0);
    finishStartup();
    logMessage(6, "Startup processing has finished.");
    getClientPlatformCall();
}

void initDefaultSettings() {
    FieldsConfig& fc = g_fieldsConfig;
    fc.values[FCV_3D_UNDERLINE] = 0;
    fc.values[FCV_3D_FIELDS] = 1;
    fc.values[FCV_TYPEAHEAD_OFF] = 0;
    fc.values[FCV_OPTION_2] = 0;
    fc.values[FCV_SCAN_MS] = 20;
    fc.values[FCV_USERLEVEL] = '3';
    fc.values[FCV_STATUSLINE_ROWCOL] = 0;
    fc.values[FCV_DECIMAL] = DECIMAL_MODE_ASSUMED;
    fc.values[FCV_RD] = 6;
    fc.values[FCV_S36MODE] = 0;
    fc.values[FCV_OPTION_24] = 0;
    fc.values[FCV_LINEDRAW] = LINEDRAW_THINSUNK;
    fc.values[FCV_BASEYEAR] = 1900;
    fc.values[FCV_ATTRIBUTE_PARSER_FLAG] = 0;
    setDecimalCharacters(g_numberSettings, false);
    for (int s : {FCS_OPTION_37, FCS_OPTION_38, FCS_OPTION_39, FCS_OPTION_40, FCS_DATE}) fc.switches[s] = 0;
    fc.switches[FCS_INSERT] = INSERT_MODE_NOT_DEFINED;
    fc.switches[FCS_INSERT_PERSISTENCE] = 0;
    fc.switches[FCS_FIELDBREAK_SPACES] = 2;
    fc.switches[FCS_FIELDBREAK_UNDERSCORE] = 1;
    fc.switches[FCS_DATAHILITE] = DATAHILITE_ON;
}

void releaseStartupState() {
    g_pendingInput.clear();
    g_pendingInput.shrink_to_fit();
    freeConsoleDataFile(g_terminalDefaults);
    g_terminalDefaults = nullptr;
}

void initScreenChains() {
    if (!g_terminalDefaults) g_terminalDefaults = newConsoleDataFile();
    lmassert(g_terminalDefaults != nullptr);
    ScreenChain* chain = newScreenChain(nullptr);
    g_currentScreenChain = chain;
    g_firstScreenChain = chain;
}

void resolveWorkPath() {
    if (!g_configuredWorkPath.empty()) {
        char qdName[LM_MAX_PATH];
        char separated[LM_MAX_PATH];
        char osPath[LM_MAX_PATH];
        if (expandFileName(g_configuredWorkPath.c_str(), qdName, sizeof qdName) != 0 ||
            qduserDirSeparate(qdName, separated, sizeof separated) != 0 ||
            qdNameToOsPath(separated, osPath, sizeof osPath) != 0) {
            fatalError("Work file path could not be determined.", 99);
            return;
        }
        g_workPath = osPath;
        if (g_workPath.empty() || g_workPath.back() != '/') g_workPath += '/';
    } else {
        g_workPath = g_driveRoot;
    }
    // WORKPATH [LOGIN_NAME]: the work files carry the login name, so each
    // login's are its own and are deleted at its exit.
    setWorkFilesPerLogin(g_fileSettings.workFilesPerLogin);
    if (g_qdServerPath.empty()) setQdServerPath((":" + g_process.executableFolder).c_str());
}

void finishStartup() {
    // Set A of the FieldsConfig is the 16-character console name.
    std::memset(g_terminalDefaults->name, 0, sizeof g_terminalDefaults->name);
    std::memcpy(g_terminalDefaults->name, g_fieldsConfig.setA, sizeof g_fieldsConfig.setA);
    writeWsidUserRecord(getAssignedWsid(), reinterpret_cast<const char*>(g_fieldsConfig.loginName));
    if (allocateRunStacks() < 0) fatalError("NOCORE", 99);
    t.curpcb = newProgramControlBlock(LM_RELEASE_TEXT, 1500, 200);
    applyOpenDefault();
    channelScreenCall(*g_firstScreenChain->console, SCREEN_ACTION_WINDOW_FLAG, ScreenPosition{0, 1});

    char session[8];
    formatWsidSession(session, sizeof session);
    setSubstitution(&g_substitutions, "[SESSION]", session);
    setSubstitution(&g_substitutions, "[WSID]", g_process.wsidSession ? session : wsidText(getAssignedWsid()).c_str());
    if (*lookupSubstitution("[SPOOLPATH]") == '\0') {
        // The default drive's root as an operating-system path: a ":" name.
        setSubstitution(&g_substitutions, "[SPOOLPATH]", (":" + g_driveRoot + "spool").c_str());
        g_printerSettings.spoolPathDefaulted = true;
    }
    updateStatusLinePart(STATUS_PART_VERSION, statusLineAttribute(), LM_VERSION_TEXT);
    updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), LM_RELEASE_TEXT);
    setStatusLineAttributes(statusLineAttribute());
}

// ---------------------------------------------------------------------------
// Client release check and library update

bool sendCheckVersion() {
    bool same = false;
    if (checkVersionCall(LM_RELEASE_TEXT, &same) != 0) fatalExit(-1);
    return same;
}

namespace {
// Whether an update can give the client the runtime's release. A hosted
// library can only be replaced by another file than the one it was loaded
// from (stand-alone mode sends the file beside the runtime, which is where it
// loads its own library from); and a client that answers with a release it
// already had before an update did not change by it, so asking again would
// never end.
bool updateCanHelp(const PlatformConfig& config, const std::vector<std::string>& updatedFrom) {
    if (std::find(updatedFrom.begin(), updatedFrom.end(), config.release) != updatedFrom.end()) return false;
    if (g_clientServerMode) return true;
    std::string name;
    if (localClientExports() == nullptr || !clientLibraryFileName(config.build.c_str(), config.platform.c_str(),
                                                                  config.kind.c_str(), name))
        return false;
    return !localClientIsFile(g_process.executableFolder + name);
}
}  // namespace

void checkClientVersion() {
    std::vector<std::string> updatedFrom;  // the client releases an update replaced
    while (!sendCheckVersion()) {
        PlatformConfig config;
        if (getPlatformConfigCall(&config) != 0) fatalExit(-1);
        if (!updateCanHelp(config, updatedFrom)) {
            char message[600];
            formatString(message, sizeof message, "Client-Server dll version mismatch.\nClient version %s\nServer version %s",
                         config.release.c_str(), LM_RELEASE_TEXT);
            fatalError(message, -1);
            fatalExit(-1);
        }
        updatedFrom.push_back(config.release);
        updateClientLibrary(config.build.c_str(), config.platform.c_str(), config.kind.c_str());
    }
}

bool clientLibraryFileName(const char* build, const char* platform, const char* kind, std::string& name) {
    if (!safeFileNamePart(build) || !safeFileNamePart(platform) || !safeFileNamePart(kind)) return false;
    const char* extension =
        (std::strcmp(platform, "x64") == 0 || std::strcmp(platform, "Win32") == 0) ? "dll" : "so";
    char text[LM_MAX_PATH];
    formatString(text, sizeof text, "lmclientdll%s-%s-%s-%s.%s", LM_VERSION_TAG, platform, build, kind, extension);
    name = text;
    return name.size() + 1 < sizeof text;
}

void updateClientLibrary(const char* build, const char* platform, const char* kind) {
    std::string name;
    if (!clientLibraryFileName(build, platform, kind, name)) {
        fatalError("Failed getting server path for client update dll.", -1);
        return;
    }
    int32_t answer = 0;
    if (loadAlternateVersionCall(name.c_str(), 0, &answer) != 0) fatalExit(-1);
    if (answer != 0) {
        std::string path = g_process.executableFolder + name;
        if (path.size() >= size_t(LM_MAX_PATH)) {
            fatalError("Failed getting server path for client update dll.", -1);
            return;
        }
        char message[700];
        if (sendClientLibraryFile(path.c_str(), name.c_str()) != 0) {
            formatString(message, sizeof message, "Failed updating client dll %s.", name.c_str());
            fatalError(message, -1);
            return;
        }
        if (loadAlternateVersionCall(name.c_str(), 1, &answer) != 0) fatalExit(-1);
        if (answer != 0) {
            formatString(message, sizeof message, "Failed loading updated client dll %s.", name.c_str());
            fatalError(message, -1);
            return;
        }
    }
    handOverToUpdatedClient();
}

int sendClientLibraryFile(const char* path, const char* name) {
    std::string failure;
    int rc = transferProgramFile(path, name, &failure);
    if (rc == 0) return 0;
    if (failure.empty()) fatalExit(-1);  // a wait failed
    sendFatalErrorToClient(failure.c_str(), false);
    return rc;
}

void handOverToUpdatedClient() {
    if (startAlternateVersionCall() != 0) fatalExit(-1);
}

// ---------------------------------------------------------------------------
// Process entry

#ifdef LM_TEST_HOOKS
void testSetLocalClientLoader(int (*loader)()) { s_testLocalClientLoader = loader; }
#endif

int lmEntryPoint(char** argv, int argc) {
    logMessage(6, "lmEntryPoint entered with %i parameters", argc);
    for (int i = 0; i < argc; ++i) logMessage(8, "parameter[%i] = %s", i, argv[i]);
    try {
        return lmMainLoop(argc, argv);
    } catch (...) {
        fatalError("Unexpected Exception", 99);
    }
    return 0;
}
