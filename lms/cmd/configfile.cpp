// The configuration statements that say where things are and how to reach
// them: LMSERVER/QDSERVER, BTREE_VERIFY, CLIENT_CURRENT_DIR, DATABASE,
// HTTP/HTTPS, LOGGING, LOGIN_NAME, MAX_SORT_MEMORY, PAGEOFLOW, PRINTDIR,
// PRINTER, PRINTSCREEN, SPOOLCMD, SPOOLPATH, SUBSTITUTE, WORKPATH and the
// three WSID statements. Most of them store values for the data-file,
// device and network services (settings.h); the log, the substitution list,
// the login name and the workstation id are applied at once.
#include "config.h"

#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "printer.h"
#include "qdserver.h"
#include "settings.h"
#include "strsub.h"
#include "stubs.h"
#include "text.h"
#include "utils.h"

#include <cstdlib>
#include <cstring>

namespace {

FieldsConfig& fc() { return configFieldsConfig(); }


std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && (unsigned char)s.back() <= 32) s.pop_back();
    return s;
}

bool wholeWord(const char* p, const char* expected) {
    size_t n = std::strlen(expected);
    return std::strncmp(p, expected, n) == 0 && configWordEnd(p) == p + n;
}

// A file-name token of the original text at the working copy's position p;
// *next is the working-copy position after it. False on a bad token.
bool nameAt(const ConfigArgs& args, const char* p, std::string* name, const char** next) {
    char buffer[LM_MAX_PATH];
    int consumed = 0;
    if (parseQuotedName(configOriginalAt(args, p), &consumed, buffer, sizeof buffer) < 0) return false;
    *name = buffer;
    *next = p + consumed;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders and lists

// LMSERVER path, QDSERVER path: a QD name, lower-cased; a ":" name is an
// operating-system path, whose case matters here, and is kept as written.
int configQdServer(const ConfigArgs& args) {
    std::string path = trimmed(args.original);
    if (path.empty()) return CONFIG_BAD_LINE;
    if (path[0] != ':')
        for (char& c : path) c = lowerChar(c);
    return setQdServerPath(path.c_str()) == 0 ? 0 : CONFIG_BAD_LINE;
}

// BTREE_VERIFY name [ON | OFF]
int configBtreeVerify(const ConfigArgs& args) {
    std::string name;
    const char* p = nullptr;
    if (!nameAt(args, args.upper, &name, &p) || name.empty()) return CONFIG_BAD_LINE;
    p = skipSeparators(p);
    int on = 1;
    if (*p != 0 && !parseOnOff(p, &on)) return CONFIG_BAD_LINE;
    int rc = on ? addBtreeVerifyFile(name.c_str()) : removeBtreeVerifyFile(name.c_str());
    return rc == 0 ? 0 : CONFIG_BAD_LINE;
}

// CLIENT_CURRENT_DIR @S | SYNC | OFF | name
int configClientCurrentDir(const ConfigArgs& args) {
    FileSettings& s = g_fileSettings;
    std::string upper = trimmed(args.upper);
    if (upper == "@S" || upper == "SYNC") {
        s.clientDirectorySync = true;
        if (!args.startup && g_configServices.syncClientDirectory) g_configServices.syncClientDirectory();
        return 0;
    }
    if (upper == "OFF") {
        s.clientDirectorySync = false;
        s.clientDirectory.clear();
        setDirectoryCall(nullptr, nullptr);
        return 0;
    }
    std::string name;
    const char* next = nullptr;
    if (!nameAt(args, args.upper, &name, &next) || name.empty() || *skipBlanks(next) != 0) return CONFIG_BAD_LINE;
    s.clientDirectory = name;
    setDirectoryCall(name.c_str(), nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// DATABASE

namespace {

// Closes a configured connection: 0, 3022 when none has that name, or the
// database service's error.
int closeDatabase(const std::string& name) {
    auto& list = g_databaseSettings.connections;
    bool known = false;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) {
            list.erase(list.begin() + long(i));
            known = true;
            break;
        }
    if (g_databaseHooks.disconnectDatabase) return g_databaseHooks.disconnectDatabase(name.c_str());
    return known ? 0 : 3022;  // the specified database has not been connected
}

constexpr int DATABASE_BAD = 3020;  // invalid database connect string

int databaseOptionFailed(const char* option) {
    logMessage(2, "Failed parsing DATABASE %s statement.", option);
    return DATABASE_BAD;
}

// The DATABASE options from the working-copy position p; 0 or 3020.
int readDatabaseOptions(const ConfigArgs& args, const char* p, DatabaseConfig* config) {
    enum Item { DSN, CONNECTSTRING, ODBC_MANAGER, USER, PASSWORDD, PASSWORD, LM_PASSWORD };
    struct ItemWord {
        const char* word;
        Item item;
    };
    static const ItemWord items[] = {{"DSN=", DSN},           {"CONNECTSTRING=", CONNECTSTRING}, {"ODBC-MANAGER", ODBC_MANAGER},
                 {"USER=", USER},         {"PASSWORDD=", PASSWORDD},         {"PASSWORD=", PASSWORD},
                 {"LM_PASSWORD", LM_PASSWORD}};
    for (p = skipSeparators(p); *p; p = skipSeparators(p)) {
        const ItemWord* found = nullptr;
        for (const auto& candidate : items)
            if (configWord(p, candidate.word)) {
                found = &candidate;
                break;
            }
        if (found == nullptr) {
            logMessage(2, "Failed parsing DATABASE unrecognized keyword at %s.",
                       maskConfigSecrets(configOriginalAt(args, p)).c_str());
            return DATABASE_BAD;
        }
        int keywordLength = int(std::strlen(found->word));
        if (found->item == ODBC_MANAGER || found->item == LM_PASSWORD) {
            (found->item == ODBC_MANAGER ? config->odbcManager : config->forwardedPassword) = true;
            p += keywordLength;
            continue;
        }
        const char* cursor = configOriginalAt(args, p);
        std::string value;
        int rc = dupQuotedToken(&cursor, keywordLength, &value);
        switch (found->item) {
        case DSN:
            if (rc != 0) return databaseOptionFailed("DSN=");
            config->dsn = value, config->hasDsn = true;
            break;
        case CONNECTSTRING:
            if (rc != 0) return databaseOptionFailed("CONNECTSTRING=");
            config->connectString = value, config->hasConnectString = true;
            break;
        case USER:
            if (rc != 0) return databaseOptionFailed("USER=");
            if (rc == 0) {
                std::string upper = value;
                for (char& c : upper) c = upperChar(c);
                if (configWord(upper.c_str(), "LOGIN_NAME")) value = getSessionLoginName();
            }
            config->user = value, config->hasUser = true;
            break;
        case PASSWORD:
            if (rc != 0) return databaseOptionFailed("PASSWORD=");
            config->password.swap(value);
            config->hasPassword = true;
            break;
        case PASSWORDD: {
            bstring* hex = rc == 0 ? newCountedString(value.c_str()) : nullptr;
            bstring* bytes = nullptr;
            int decoded = hex ? decodeHexString(hex, &bytes) : 1;
            std::free(hex);
            if (decoded != 0) return databaseOptionFailed("PASSWORDD=");
            config->encryptedPassword.assign(bytes->text(), size_t(bytes->length));
            std::memset(bytes->text(), 0, size_t(bytes->length));
            std::free(bytes);
            config->hasEncryptedPassword = true;
            break;
        }
        case ODBC_MANAGER:
        case LM_PASSWORD: break;
        }
        std::fill(value.begin(), value.end(), '\0');
        p += cursor - configOriginalAt(args, p);
    }
    if (int(config->hasDsn) + int(config->hasConnectString) + int(config->odbcManager) > 1) {
        logMessage(2, "Failed processing DATABASE statement.  Only one of the DSN=, CONNECTIONSTRING=, or "
                      "ODBC-MANAGER is allowed.");
        return DATABASE_BAD;
    }
    if (int(config->hasPassword) + int(config->hasEncryptedPassword) + int(config->forwardedPassword) > 1) {
        logMessage(2, "Failed processing DATABASE statement.  Only one password type is allowed.");
        return DATABASE_BAD;
    }
    return 0;
}

}  // namespace

// DATABASE CLEAR ALL | CLEAR name | MAX_COLUMN_WIDTH n | name options
int configDatabase(const ConfigArgs& args) {
    const char* p = args.upper;
    if (wholeWord(p, "CLEAR")) {
        const char* rest = skipSeparators(p + 5);
        if (wholeWord(rest, "ALL")) {
            g_databaseSettings.connections.clear();
            if (g_databaseHooks.disconnectAllDatabases) g_databaseHooks.disconnectAllDatabases();
            return 0;
        }
        std::string name(rest, configWordEnd(rest));
        if (name.empty() || *skipBlanks(configWordEnd(rest)) != 0) return CONFIG_BAD_LINE;
        // An unknown name answers "the specified database has not been
        // connected" (3022), not the bad-line error of the statement.
        return closeDatabase(name);
    }
    if (configWord(p, "MAX_COLUMN_WIDTH")) {
        int width = 0;
        if (!configSingleNumber(skipSeparators(p + 16), &width)) return 3015;
        g_databaseSettings.maxColumnWidth = width;
        return 0;
    }
    const char* end = p;
    while ((unsigned char)*end > 32) ++end;
    DatabaseConfig config;
    config.name.assign(p, size_t(end - p));
    if (config.name.empty()) return CONFIG_BAD_LINE;
    int closed = closeDatabase(config.name);
    if (closed != 0 && closed != 3022) return args.startup ? CONFIG_BAD_LINE : 0;
    int rc = readDatabaseOptions(args, end, &config);
    if (rc != 0) return rc;
    logMessage(8, "Opening SQL database");
    if (g_databaseHooks.openDatabase && g_databaseHooks.openDatabase(config) != 0) return DATABASE_BAD;
    g_databaseSettings.connections.push_back(config);
    return 0;
}

// ---------------------------------------------------------------------------
// HTTP and HTTPS

namespace {

// The value of an item "WORD= value": the text written directly after the
// equals sign, else the next word. Returns the working-copy position of it.
const char* itemValue(const char* p, size_t wordLength) {
    const char* value = p + wordLength;
    if ((unsigned char)*value <= 32 || *value == ',') value = skipSeparators(value);
    return value;
}

int configHttpServer(const ConfigArgs& args, int* port) {
    const char* p = args.upper;
    int number = 0;
    if (!configNumber(p, &number) || number > 65535) return CONFIG_BAD_LINE;
    p = skipSeparators(p);
    int bufferSize = g_httpSettings.bufferSize;
    if (configWord(p, "BUFFSIZE=")) {
        p = itemValue(p, 9);
        if (!configNumber(p, &bufferSize) || bufferSize <= 0) return CONFIG_BAD_LINE;
        p = skipSeparators(p);
    }
    // Nothing after a LOG= item is looked at.
    std::string logFile = g_httpSettings.logFile;
    if (configWord(p, "LOG=")) {
        p = itemValue(p, 4);
        if (!nameAt(args, p, &logFile, &p) || logFile.empty()) return CONFIG_BAD_LINE;
    } else if (*p != 0) {
        return CONFIG_BAD_LINE;
    }
    *port = number;
    g_httpSettings.bufferSize = bufferSize;
    g_httpSettings.logFile = logFile;
    return 0;
}

}  // namespace

// HTTP port [BUFFSIZE= n] [LOG= file], HTTPS the same
int configHttp(const ConfigArgs& args) { return configHttpServer(args, &g_httpSettings.httpPort); }
int configHttps(const ConfigArgs& args) { return configHttpServer(args, &g_httpSettings.httpsPort); }

// ---------------------------------------------------------------------------
// LOGGING and LOGIN_NAME

namespace {

// A signed integer as "%i" reads it: decimal, 0x hexadecimal or 0 octal.
// The characters consumed, 0 when there is no number.
int parseInteger(const char* text, int* value) {
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'X' || p[1] == 'x')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const char* digits = p;
    long long n = 0;
    for (;; ++p) {
        int d = *p >= '0' && *p <= '9' ? *p - '0' : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                                   : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10 : 99;
        if (d >= base) break;
        if (n < 0x7FFFFFFF) n = n * base + d;
    }
    if (p == digits) return 0;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    *value = int(negative ? -n : n);
    return int(p - text);
}

// The operating-system path of a log file name: ":" names and plain paths
// are taken as they stand, names with a drive letter or backslashes go
// through the name layer.
std::string logPathOf(const std::string& name) {
    if (!name.empty() && name[0] == ':') return name.substr(1);
    bool qdName = (name.size() >= 2 && name[1] == ':') || name.find('\\') != std::string::npos;
    if (!qdName) return name;
    char expanded[LM_MAX_PATH], path[LM_MAX_PATH];
    if (expandFileName(name.c_str(), expanded, sizeof expanded) != 0 ||
        qdNameToOsPath(expanded, path, sizeof path) != 0)
        return name;
    return path;
}

}  // namespace

// LOGGING level, file [DEBUG_LOG_LEVEL=n] [UNATTENDED | +CONSOLE]
int configLogging(const ConfigArgs& args) {
    int level = 0;
    int consumed = parseInteger(args.upper, &level);
    if (consumed == 0) return CONFIG_BAD_LINE;
    std::string name;
    const char* p = nullptr;
    if (!nameAt(args, skipSeparators(args.upper + consumed), &name, &p)) return CONFIG_BAD_LINE;
    if (name.empty() || setLogging(level, logPathOf(name).c_str()) != 0) configSendLocation();
    g_logSettings.logToConsole = false;
    bool unattended = false;
    int rc = 0;
    for (p = skipSeparators(p); *p && rc == 0; p = skipSeparators(p)) {
        if (configWord(p, "DEBUG_LOG_LEVEL=")) {
            int n = parseInteger(p + 16, &g_logSettings.debugLogLevel);
            if (n == 0) rc = CONFIG_BAD_LINE;
            p += 16 + n;
        } else if (configWord(p, "UNATTENDED")) {
            if (!args.startup) {
                rc = CONFIG_BAD_LINE;
                break;
            }
            logMessage(8, "Encountered CONFIG LOGGING UNATTENDED:  Entering unattended mode.");
            unattended = true;
            p += 10;
        } else if (configWord(p, "+CONSOLE")) {
            g_logSettings.logToConsole = true;
            p += 8;
        } else {
            rc = CONFIG_BAD_LINE;
        }
    }
    configSetUnattended(unattended);
    int logLevel = getLogLevel();
    fc().switches[FCS_LOG_LEVEL] = uint8_t(logLevel < 0 ? 0 : logLevel > 255 ? 255 : logLevel);
    fc().switches[FCS_UNATTENDED] = unattended;
    sendFieldsConfig();
    return rc;
}

// LOGIN_NAME name: only while the login name is empty
int configLoginName(const ConfigArgs& args) {
    FieldsConfig& f = fc();
    if (f.loginName[0] != 0 || getSessionLoginName()[0] != 0) return 0;
    std::string name = trimmed(args.original);
    if (name.size() > sizeof f.loginName - 1) return CONFIG_BAD_LINE;
    for (char& c : name) c = lowerChar(c);
    std::memset(f.loginName, 0, sizeof f.loginName);
    std::memcpy(f.loginName, name.data(), name.size());
    setSessionLoginName(name.c_str());
    sendFieldsConfig();
    return 0;
}

// ---------------------------------------------------------------------------
// Sorting, printing and spooling

// MAX_SORT_MEMORY n MB: 2..512
int configMaxSortMemory(const ConfigArgs& args) {
    const char* p = args.upper;
    int megabytes = 0;
    if (!configNumber(p, &megabytes) || megabytes < 2 || megabytes > 512) return CONFIG_BAD_LINE;
    if (!configWord(skipSeparators(p), "MB")) return CONFIG_BAD_LINE;
    g_fileSettings.maxSortMemoryMB = megabytes;
    return 0;
}

// PAGEOFLOW n
int configPageOverflow(const ConfigArgs& args) {
    int lines = 0;
    if (!configSingleNumber(args.upper, &lines)) return CONFIG_BAD_LINE;
    g_fileSettings.pageOverflow = lines;
    return 0;
}

// PRINTDIR items: RAW +TIME +DATE +CHANNEL +LOGIN_NAME \LOGIN_NAME and one folder
int configPrintDir(const ConfigArgs& args) {
    static const struct {
        const char* word;
        uint32_t flag;
    } switches[] = {{"RAW", PRINTDIR_RAW},
                    {"+TIME", PRINTDIR_TIME},
                    {"+DATE", PRINTDIR_DATE},
                    {"+CHANNEL", PRINTDIR_CHANNEL},
                    {"+LOGIN_NAME", PRINTDIR_LOGIN_NAME},
                    {"\\LOGIN_NAME", PRINTDIR_LOGIN_FOLDER}};
    uint32_t flags = 0;
    std::string directory;
    int directories = 0;
    for (const char* p = skipSeparators(args.upper); *p; p = skipSeparators(p)) {
        bool matched = false;
        for (const auto& s : switches)
            if (wholeWord(p, s.word)) {
                flags |= s.flag;
                p += std::strlen(s.word);
                matched = true;
                break;
            }
        if (matched) continue;
        if (!nameAt(args, p, &directory, &p) || directory.empty()) return CONFIG_BAD_LINE;
        ++directories;
    }
    if (directories != 1) return CONFIG_BAD_LINE;
    PrinterSettings& s = g_printerSettings;
    if (args.startup) {
        s.printDirectory = directory;
        s.printDirResolved = false;
    } else {
        char* resolved = resolveDirectoryPath(directory.c_str());
        if (resolved == nullptr) return CONFIG_BAD_LINE;
        s.printDirectory = resolved;
        std::free(resolved);
        s.printDirResolved = true;
    }
    s.printDirFlags = flags;
    return 0;
}

namespace {

// The printer number of a printer name (entered when new); -1 for a full table.
int printerNumber(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = upperChar(c);
    int freeEntry = -1;
    for (int i = 1; i <= PRINTER_NAME_LIMIT; ++i) {
        std::string entry = g_printerSettings.names[i];
        for (char& c : entry) c = upperChar(c);
        if (!entry.empty() && entry == upper) return i;
        if (entry.empty() && freeEntry < 0) freeEntry = i;
    }
    if (freeEntry > 0) g_printerSettings.names[freeEntry] = name;
    return freeEntry;
}

// A substitution key at p: "[name]" or hexadecimal beginning with 2B, then a
// comma. *next points after the comma. False for a bad key.
bool printerKey(const char* p, std::string* key, bool* hex, const char** next) {
    const char* end;
    if (*p == '[') {
        end = p + 1;
        while ((unsigned char)*end > 31 && *end != ']' && *end != '.') ++end;
        if (*end != ']' || end == p + 1) return false;
        ++end;
        key->assign(p, end);
        *hex = false;
    } else {
        key->clear();
        int byte = 0;
        for (end = p; parseHex(2, end, &byte) == 2; end += 2) key->push_back(char(byte));
        if (key->size() < 2 || (unsigned char)(*key)[0] != 0x2B) return false;
        unsigned char second = (unsigned char)(*key)[1];
        if (second >= 32 && second <= 208) return false;
        *hex = true;
    }
    end = skipBlanks(end);
    if (*end != ',') return false;
    *next = skipBlanks(end + 1);
    return true;
}

}  // namespace

// PRINTER EPSON | IBMCOLOR | OKIDATA84 | OKIDATA
// PRINTER TYPE name SELECT text
// PRINTER [printer] [INIT | RESET] [LPP n] definition
int configPrinter(const ConfigArgs& args) {
    PrinterSettings& s = g_printerSettings;
    std::string whole = trimmed(args.upper);
    for (const char* table : {"EPSON", "IBMCOLOR", "OKIDATA84", "OKIDATA"})
        if (whole == table) {
            s.codeTable = table;
            return 0;
        }
    const char* p = args.upper;
    if (wholeWord(p, "TYPE")) {
        std::string name;
        if (!nameAt(args, skipSeparators(p + 4), &name, &p) || name.empty()) return CONFIG_BAD_LINE;
        p = skipSeparators(p);
        if (!wholeWord(p, "SELECT")) return CONFIG_BAD_LINE;
        std::string text = trimmed(skipBlanks(configOriginalAt(args, p + 6)));
        if (text.empty()) return CONFIG_BAD_LINE;
        s.typeSelections.insert(s.typeSelections.begin(), {name, text});
        return 0;
    }
    int printer = 0;
    bool named = *p != '[' && std::strncmp(p, "2B", 2) != 0 && std::strncmp(p, "INIT ", 5) != 0 &&
                 std::strncmp(p, "RESET ", 6) != 0 && std::strncmp(p, "LPP ", 4) != 0;
    if (named) {
        const char* end = p;
        while ((unsigned char)*end > 32) ++end;
        std::string name(configOriginalAt(args, p), size_t(end - p));
        if (name.empty() || name.size() > size_t(PRINTER_NAME_LENGTH)) return CONFIG_BAD_LINE;
        printer = printerNumber(name);
        if (printer < 0) return CONFIG_BAD_LINE;
        p = skipSeparators(end);
    } else if (optionOn(28)) {
        return CONFIG_BAD_LINE;
    }
    const char* sequenceKey = nullptr;
    if (wholeWord(p, "INIT"))
        sequenceKey = "[INIT+]", p = skipSeparators(p + 4);
    else if (wholeWord(p, "RESET"))
        sequenceKey = "[RESET+]", p = skipSeparators(p + 5);
    int lpp = -1;
    if (wholeWord(p, "LPP")) {
        p = skipSeparators(p + 3);
        if (!configNumber(p, &lpp) || lpp > PRINTER_LPP_LIMIT) return CONFIG_BAD_LINE;
        p = skipSeparators(p);
    }
    std::string key;
    bool hexKey = false;
    if (*p == 0) {
        if (lpp < 0) return CONFIG_BAD_LINE;
        s.linesPerPage[printer] = lpp;
        return 0;
    }
    if (sequenceKey) {
        key = sequenceKey;
    } else if (!printerKey(p, &key, &hexKey, &p)) {
        return CONFIG_BAD_LINE;
    }
    bool clear = trimmed(p) == "CLEAR";
    std::string value;
    if (!clear && parseEscapeText(configOriginalAt(args, p), &value, PRINTER_SEQUENCE_LIMIT, true) != 0)
        return CONFIG_BAD_LINE;
    if (lpp >= 0) s.linesPerPage[printer] = lpp;
    int stored = clear ? removePrinterSubstitution(key.data(), int(key.size()), printer, hexKey)
                       : addPrinterSubstitution(key.data(), int(key.size()), value.data(), int(value.size()), printer,
                                                lpp > 0 ? lpp : 0, hexKey);
    if (stored != 0 && !clear) return CONFIG_BAD_LINE;
    if (sequenceKey) (sequenceKey[1] == 'I' ? s.initDefined : s.resetDefined)[printer] = !clear;
    return 0;
}

// PRINTSCREEN items: REPLACE | APPEND | GUI [OFF] | NEWPAGE [OFF] | CLEAR | printer name
int configPrintScreen(const ConfigArgs& args) {
    PrinterSettings& s = g_printerSettings;
    for (const char* p = skipSeparators(args.upper); *p; p = skipSeparators(p)) {
        const char* end = configWordEnd(p);
        uint32_t bit = 0;
        if (wholeWord(p, "REPLACE")) {
            s.printScreenFlags |= PRINTSCREEN_REPLACE;
        } else if (wholeWord(p, "APPEND")) {
            s.printScreenFlags &= ~PRINTSCREEN_REPLACE;
        } else if (wholeWord(p, "GUI") || wholeWord(p, "NEWPAGE")) {
            bit = *p == 'G' ? PRINTSCREEN_GUI : PRINTSCREEN_NEWPAGE;
            const char* next = skipSeparators(end);
            if (wholeWord(next, "OFF")) {
                s.printScreenFlags &= ~bit;
                end = next + 3;
            } else {
                s.printScreenFlags |= bit;
            }
        } else if (wholeWord(p, "CLEAR")) {
            s.printScreenText.clear();
        } else {
            std::string name(configOriginalAt(args, p), size_t(end - p));
            if (isPrinterName(name.c_str())) s.printScreenText = "name=" + name;
        }
        p = end > p ? end : p + 1;  // a lone comma is skipped too
    }
    // The client's print-screen request reads them from the session.
    PrintScreenSettings& session = g_stubSession.printScreen;
    session.device = s.printScreenText;
    session.gui = (s.printScreenFlags & PRINTSCREEN_GUI) != 0;
    session.newPage = (s.printScreenFlags & PRINTSCREEN_NEWPAGE) != 0;
    return 0;
}

// SPOOLCMD text: its brackets must balance
int configSpoolCmd(const ConfigArgs& args) {
    std::string text = trimmed(args.original);
    int depth = 0;
    for (char c : text) {
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (depth < 0) return CONFIG_BAD_LINE;
    }
    if (depth != 0) return CONFIG_BAD_LINE;
    g_printerSettings.spoolCommand = text;
    return 0;
}

// SPOOLPATH path: "@..." the client's spool path, else the runtime's
int configSpoolPath(const ConfigArgs& args) {
    std::string path = trimmed(args.original);
    if (path.empty()) return CONFIG_BAD_LINE;
    if (path[0] == '@') {
        if (path.size() < 2 || path[1] != ':') path = "@:" + path.substr(1);
        return setSubstitution(&g_substitutions, "[REMOTESPOOLPATH]", path.c_str()) == 0 ? 0 : CONFIG_BAD_LINE;
    }
    if (setSubstitution(&g_substitutions, "[SPOOLPATH]", path.c_str()) != 0) return CONFIG_BAD_LINE;
    g_printerSettings.spoolPathDefaulted = false;
    return 0;
}

// SUBSTITUTE CLEAR | key value
int configSubstitute(const ConfigArgs& args) {
    if (trimmed(args.upper) == "CLEAR") {
        resetSubstitutions();
        return 0;
    }
    constexpr int SIZE = 1024;
    char key[SIZE], value[SIZE];
    const char* upper = args.upper;
    if (*upper == ',' || parseQuotedToken(&upper, key, SIZE) != 0 || key[0] == 0) return CONFIG_BAD_LINE;
    const char* original = skipSeparators(configOriginalAt(args, upper));
    if (parseQuotedToken(&original, value, SIZE) != 0) return CONFIG_BAD_LINE;
    if (std::strcmp(key, "[SPOOLPATH]") == 0) g_printerSettings.spoolPathDefaulted = false;
    std::string upperValue = value;
    for (char& c : upperValue) c = upperChar(c);
    if (upperValue == "CLEAR") {
        removeSubstitution(&g_substitutions, key);
        return 0;
    }
    return setSubstitution(&g_substitutions, key, value) == 0 ? 0 : CONFIG_BAD_LINE;
}

// ---------------------------------------------------------------------------
// Work files and the workstation id

// WORKPATH path [[LOGIN_NAME]] | WORKPATH [LOGIN_NAME]
int configWorkPath(const ConfigArgs& args) {
    auto isLoginItem = [](const char* p) {
        return std::strncmp(p, "[LOGIN_NAME]", 12) == 0 && *skipSeparators(p + 12) == 0;
    };
    if (std::strncmp(args.upper, "[LOGIN_NAME]", 12) == 0) {
        if (!isLoginItem(args.upper)) return CONFIG_BAD_LINE;
        g_fileSettings.workFilesPerLogin = true;
        return 0;
    }
    std::string path;
    const char* p = nullptr;
    if (!nameAt(args, args.upper, &path, &p) || path.empty()) return CONFIG_BAD_LINE;
    p = skipSeparators(p);
    if (*p != 0 && !isLoginItem(p)) return CONFIG_BAD_LINE;
    if (*p != 0) g_fileSettings.workFilesPerLogin = true;
    configSetWorkPath(path);
    return 0;
}

// WSID n[+[m]] | n CLEAR: only when the command line gave no WSID
int configWsid(const ConfigArgs& args) {
    if (configCommandLineGaveWsid()) return 0;
    const char* p = args.upper;
    int wsid = 0;
    int digits = parseDecimal(p, &wsid);
    if (digits == 0 || wsid > 999) return CONFIG_BAD_LINE;
    p += digits;
    int step = 0;
    if (*p == '+') {
        int m = 0;
        int n = parseDecimal(++p, &m);
        step = n > 0 && m < 1000 ? m : 1;
        p += n;
    } else if (std::strncmp(p, "CLEAR", 5) == 0) {
        step = -1;
        p += 5;
    }
    if (*skipBlanks(p) != 0) return CONFIG_BAD_LINE;
    configSetWsid(wsid, step);
    fc().values[FCV_WSID_CONFIGURED] = wsid;
    sendFieldsConfig();
    return 0;
}

// WSID=SESSION
int configWsidSession(const ConfigArgs&) {
    configSetWsidSwitches(true, false);
    return 0;
}

// WSID=UNIQUE
int configWsidUnique(const ConfigArgs&) {
    configSetWsidSwitches(false, true);
    g_fileSettings.workFilesPerSession = true;
    return 0;
}
