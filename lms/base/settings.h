// Settings records of the program, run-time, file, device, logging, network
// and workstation configuration statements: what the statements store for
// the modules that read them (the run loop, the compiler, LIST, EDIT, the
// data-file, printer, database and HTTP services), the numbered OPTION table
// and the B-tree verify list.
//
// Settings that already belong to an existing module's own state are written
// there instead (the run stacks' sizes, the BREAK interval, RD, BASEYEAR,
// COLLATE, DIMONLY, FILENAMES, the QDSERVER folder, the workstation id, the
// log level and file, the substitution list); this header holds the rest.
//
// Invariants:
//  1. Every record starts at its documented default (resetSettings puts all
//     of them back) and is changed only by a configuration statement, apart
//     from the services that own a value later (the resolved PRINTDIR path).
//  2. A database password is never written to a log line or a trace; its
//     memory is cleared when the record is dropped.
//  3. Lists have their documented bounds: 100 B-tree verify names, 49
//     printer names, 255 bytes per printer sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Program and run-time settings

constexpr uint32_t SEARCH_CHAR_OFF = 0x12345678;  // SEARCH_CHAR OFF: no search character
constexpr int MAXRECALL_LIMIT = 300;

// COLLATE: default collating choice of a new program and of the files it
// creates (0 native, 1 alternate).
extern uint8_t g_defaultCollate;

struct ProgramSettings {
    char chainDefault = ' ';       // CHAINDFLT: "O" looks for object files first
    std::string editorCommand;     // EDITOR command, empty when none
    bool editorRemove = false;     // EDITOR ... REMOVE
    bool editorNowait = false;     // EDITOR ... NOWAIT
    std::string configuredFirstCommand;  // EXECUTE text, origin "lmconfig.sys"; empty when none
    std::string helpDefault;       // HELPDFLT file,topic; empty when none
    int maxRecall = 200;           // MAXRECALL: commands kept for recall
    char s23Drives[10] = "ABCCCCCCC";  // S/23-DRIVES: the letters of drive numbers 1-9
    uint32_t searchChar = '^';     // SEARCH_CHAR: POS and SRCH ignore case after it
    bool shellDefaultServer = false;   // SHELL DEFAULT SERVER (CLIENT when false)
    int shellLimit = 240;          // SHELL LIMIT
    // STYLE: the case letters C (clear), L, M, U of comments, expressions,
    // keywords and labels, and the indenting of listings.
    char styleComments = 'C', styleExpressions = 'C', styleKeywords = 'C', styleLabels = 'C';
    int indentWidth = 0;
    int indentColumn = 0;          // 0 or 20..60
    bool indentSet = false;
    double roundingHalfUnit = 0.0000005;  // RD: 0.5 / 10^digits
};
extern ProgramSettings g_programSettings;

// ---------------------------------------------------------------------------
// Numbered options

constexpr int OPTION_COUNT = 100;
constexpr int ONFNKEY_FORM_ON = 26, ONFNKEY_FORM_OFF = 25;  // OPTION 58
constexpr int INDEX_TYPE_ISAM = 4;                         // OPTION 5
constexpr int BTREE_TYPE_2 = 2;                            // OPTION 22

struct OptionSettings {
    // The value of every option number: 1 on, 0 off for the switches (11
    // and 24 stored inverted); OPTION 13 the scan milliseconds, 33 the
    // locking mode, 58 the ON FNKEY form, 64 the network delay, 97 its number.
    int32_t values[OPTION_COUNT] = {};
    std::string encryptionKey;     // OPTION 66: the default encryption key
    bool encryptionKeySet = false;
    int defaultIndexType = 0;      // OPTION 5: INDEX_TYPE_ISAM; 0 the B-tree default
    int defaultBtreeType = 0;      // OPTION 22: BTREE_TYPE_2; 0 the version-1 default
    bool nullRecordCheck = false;  // OPTION 99 on, OPTION 98 off
    int onFnkeyForm = ONFNKEY_FORM_OFF;  // OPTION 58, the compiler's form of ON FNKEY
    OptionSettings();
};
extern OptionSettings g_optionSettings;

// The stored value of an option number (0 outside 0..99).
int optionValue(int number);
inline bool optionOn(int number) { return optionValue(number) != 0; }

// The record locking mode of OPTION 33 is set with setLockingMode (qdserver.h).

// ---------------------------------------------------------------------------
// Logging, files and work files

struct LogSettings {
    int debugLogLevel = -1;        // LOGGING DEBUG_LOG_LEVEL=; -1 the log level
    bool logToConsole = false;     // LOGGING +CONSOLE
};
extern LogSettings g_logSettings;

constexpr int BTREE_VERIFY_LIMIT = 100;

struct FileSettings {
    bool clientDirectorySync = false;  // CLIENT_CURRENT_DIR SYNC
    std::string clientDirectory;       // CLIENT_CURRENT_DIR name; empty when none
    int maxSortMemoryMB = 8;           // MAX_SORT_MEMORY
    int pageOverflow = 60;             // PAGEOFLOW
    bool workFilesPerLogin = false;    // WORKPATH [LOGIN_NAME]
    bool workFilesPerSession = false;  // WSID=UNIQUE
    // B-tree verify list: the names as written and as expanded (same order).
    std::vector<std::string> btreeVerifyNames, btreeVerifyExpanded;
};
extern FileSettings g_fileSettings;

// The B-tree verify list (defined in btree.cpp). Names are expanded with the
// current drive table. 0, or 1 for a listed name, a full list or a name that
// is not in it.
int addBtreeVerifyFile(const char* name);
int removeBtreeVerifyFile(const char* name);
bool isBtreeVerifyFile(const char* expandedName);
// Expands every name again (after the DRIVE statements).
void remapBtreeVerifyFiles();

// ---------------------------------------------------------------------------
// Databases and HTTP

// One DATABASE connection as configured. Exactly one of dsn, connectString
// and odbcManager is given; at most one of password, encryptedPassword and
// forwardedPassword.
struct DatabaseConfig {
    std::string name;               // upper case
    std::string dsn, connectString, user;
    std::string password;           // PASSWORD= (secret)
    std::string encryptedPassword;  // PASSWORDD= bytes (secret)
    bool forwardedPassword = false; // LM_PASSWORD
    bool odbcManager = false;       // ODBC-MANAGER
    bool hasDsn = false, hasConnectString = false, hasUser = false;
    bool hasPassword = false, hasEncryptedPassword = false;
    DatabaseConfig() = default;
    DatabaseConfig(const DatabaseConfig&) = default;
    DatabaseConfig& operator=(const DatabaseConfig&) = default;
    ~DatabaseConfig();  // clears the secrets
};

struct DatabaseSettings {
    // Connections configured and not cleared, oldest first. The database
    // service opens them when it exists; until then they wait here.
    std::vector<DatabaseConfig> connections;
    int maxColumnWidth = 2000;      // DATABASE MAX_COLUMN_WIDTH
};
extern DatabaseSettings g_databaseSettings;

// The database service: connects and disconnects (0 or a Lumora error;
// disconnect gives 3022 for a name that is not connected). Unbound, the
// configured connections are only kept.
struct DatabaseHooks {
    int (*openDatabase)(const DatabaseConfig& config) = nullptr;
    int (*disconnectDatabase)(const char* name) = nullptr;
    void (*disconnectAllDatabases)() = nullptr;
};
extern DatabaseHooks g_databaseHooks;

struct HttpSettings {
    int httpPort = -1;              // HTTP port; -1 no server
    int httpsPort = -1;             // HTTPS port; -1 no server
    std::string logFile;            // LOG= of either statement
    int bufferSize = 102400;        // BUFFSIZE= of either statement
};
extern HttpSettings g_httpSettings;

// ---------------------------------------------------------------------------
// Printers, print directory, print screen and spooling

constexpr int PRINTER_NAME_LIMIT = 49;
constexpr int PRINTER_NAME_LENGTH = 66;
constexpr int PRINTER_SEQUENCE_LIMIT = 255;
constexpr int PRINTER_LPP_LIMIT = 255;

// PRINTDIR switches.
constexpr uint32_t PRINTDIR_RAW = 0x01, PRINTDIR_TIME = 0x02, PRINTDIR_DATE = 0x04, PRINTDIR_CHANNEL = 0x08,
                   PRINTDIR_LOGIN_NAME = 0x10, PRINTDIR_LOGIN_FOLDER = 0x20;
// PRINTSCREEN flags.
constexpr uint32_t PRINTSCREEN_REPLACE = 0x01, PRINTSCREEN_NEWPAGE = 0x02, PRINTSCREEN_GUI = 0x04;

// One printer substitution: a key ("[name]" or bytes given in hexadecimal)
// and its escape text, for one printer number (0 the default printer).
struct PrinterSubstitution {
    int printer = 0;
    std::string key;
    std::string value;
    bool hexKey = false;
    int linesPerPage = 0;  // LPP of the statement that defined it; 0 none
};

struct PrinterSettings {
    std::string codeTable;          // PRINTER EPSON | IBMCOLOR | OKIDATA84 | OKIDATA
    // PRINTER TYPE name SELECT text, newest first.
    std::vector<std::pair<std::string, std::string>> typeSelections;
    std::string names[PRINTER_NAME_LIMIT + 1];  // printer number 1..49; entry 0 the default printer
    int linesPerPage[PRINTER_NAME_LIMIT + 1] = {};  // LPP; 0 not given
    bool initDefined[PRINTER_NAME_LIMIT + 1] = {};
    bool resetDefined[PRINTER_NAME_LIMIT + 1] = {};
    std::vector<PrinterSubstitution> substitutions;  // INIT and RESET under "[INIT+]", "[RESET+]"
    std::string printDirectory;     // PRINTDIR folder; empty when none
    uint32_t printDirFlags = 0;
    bool printDirResolved = false;  // printDirectory is the resolved OS path
    uint32_t printScreenFlags = 0;
    std::string printScreenText;    // "name=" and a printer name; empty when none
    std::string spoolCommand;       // SPOOLCMD
    bool spoolPathDefaulted = false;  // [SPOOLPATH] was given its start-up default
};
extern PrinterSettings g_printerSettings;

// The substitution of (printer, key), or null.
const PrinterSubstitution* findPrinterSubstitution(int printer, const std::string& key);

// ---------------------------------------------------------------------------

// Puts every record of this header back to its default (start of a session).
void resetSettings();
