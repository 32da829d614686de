// The configuration file reader (lmconfig.sys, qdconfig.sys), the statement
// table that both the reader and the CONFIG command dispatch through, and the
// settings of the screen statements.
//
// A line goes through: conditions (@RELEASE, @WINDOWS, @user), substitution
// (%NAME% from the environment, [LOGIN_NAME$...] by the login name), comment
// removal ("!" unless preceded by a backslash), the keyword lookup in
// g_configKeywords and the statement's handler.
//
// Invariants:
//  1. The statement table (configStatements) is declared once, sorted by
//     keyword; g_configKeywords and every dispatch decision derive from it.
//  2. The working copy and the original line are always cut at the same
//     place, so a handler may read either at the same offset.
//  3. A bad line never stops reading: it is reported with its location text
//     (the chain of included files) and skipped. Only the CONFIG command
//     (level 0) sees a bad statement as its result.
//  4. Values of PASSWORD= and PASSWORDD= never leave the reader in clear: a
//     line is masked (maskConfigSecrets) before it is logged or sent.
//  5. A handler that changes a FieldsConfig member sends the whole record to
//     the client again (sendFieldsConfig), during start-up too.
//
// Sources: config.cpp (the reader, the statement table and its dispatch),
// configchain.cpp (the start-up state of the screen statements), configfile.cpp
// (file, device, logging and network statements), configrun.cpp (program and
// run-time statements), configscreen.cpp (screen, field and attribute statements).
#pragma once

#include "attrparse.h"
#include "channels.h"
#include "keywords.h"
#include "serialize.h"
#include "stubs.h"
#include "version.h"

#include <cstdint>
#include <string>

constexpr int CONFIG_LINE_SIZE = 800;
constexpr int CONFIG_MAX_INCLUDE = 10;
// A handler's result for a bad or refused statement (anything else above 1
// is a Lumora error number that is also a bad line, e.g. DATABASE's).
constexpr int CONFIG_BAD_LINE = 1;

// ---------------------------------------------------------------------------
// Reader

// Start-up: clears the DRIVE-accepted flag, resets the substitution list and
// reads the configuration named on the command line (null: the default
// search). Returns 0.
int readConfiguration(const char* configName);
// A configuration message, sent only before the first program exists; with
// console logging on it is logged at the level and then sent only for level 0.
void configMsgAsync(const char* text, int level, bool consoleLogging);
// During start-up (no program exists yet): reads the whole configuration
// (text is the file name or null). Afterwards: text is one statement of the
// CONFIG command; 0, 1 for a bad or refused statement, or the statement's own
// error number (DATABASE).
int processConfigStatement(const char* text);

// The QD name (":" + path) of the main configuration file; empty when none.
const std::string& getConfigPath();
// Where the folders of the search come from (the executable's folder and the
// start folder, each with a trailing "/"). Bound to start-up's values.
struct ConfigFolders {
    std::string executableFolder;
    std::string startFolder;
};
extern ConfigFolders g_configFolders;

// True once the first program exists: start-up-only statements are refused
// and single statements come from the CONFIG command.
bool configAfterStartup();

// "[WSID]", "[SESSION]", "[SPOOLPATH]", "[REMOTESPOOLPATH]" and "CON:" are
// kept, every other substitution dropped (SUBSTITUTE CLEAR too).
void resetSubstitutions();

// @RELEASE comparison of actual with the operator and value at the start of
// text. 0, or 10008 for a missing operator or value.
int evaluateCondition(const char* text, const char* actual, int* consumed, bool* result);
// Skips blanks and tabs with at most one comma among them.
const char* skipSeparators(const char* text);
// "ON" (flag 1) or "OFF" (flag 0) at the start, any case; false otherwise.
bool parseOnOff(const char* text, int* flag);
// After blanks: false only when the text begins with "OFF".
bool isOnUnlessOff(const char* text);
// A quoted ("" or '') or plain value into buffer (capacity bytes with the
// terminator); *cursor moves past it. 0, or 1003 (missing end quote, or too
// long) also left in the last-error slot.
int parseQuotedToken(const char** cursor, char* buffer, int capacity);
// Skips the keyword and blanks, reads a value of at most 2000 characters into
// copy. 0, 1003 or 9000.
int dupQuotedToken(const char** cursor, int keywordLength, std::string* copy);
// "HP" prologue (allowPjl), hexadecimal pairs and quoted strings with
// escapes, up to a "!" or a byte below the double quote. 0 or -1 (bad text or
// more than capacity bytes).
int parseEscapeText(const char* text, std::string* out, int capacity, bool allowPjl);
// Replaces the values of PASSWORD= and PASSWORDD= items by "*****".
std::string maskConfigSecrets(const char* line);

// The version texts of @RELEASE (getVersionText, getReleaseText,
// getVersionNumber) are version.h's.

// ---------------------------------------------------------------------------
// Statement table

// What a handler receives: the arguments in the upper-cased working copy and
// in the original text (same offsets), and where the statement came from.
struct ConfigArgs {
    const char* upper;
    const char* original;
    bool startup;  // start-up reading (no program exists yet)
    int level;     // include level: 0 the CONFIG command, 1 the main file
};
// 0, CONFIG_BAD_LINE, or a Lumora error number (a bad line as well).
using ConfigHandler = int (*)(const ConfigArgs& args);

enum class ConfigKind : uint8_t {
    Handled,   // the handler runs
    Ignored,   // accepted with no effect
    Rejected,  // known, but always a bad line
};

// One statement: its keyword, its handler (null: this build has none yet,
// the statement is a bad line), its kind, and whether it is refused once a
// program exists. Adding a statement: write the handler (declared below),
// then put one row in configStatements (config.cpp) in keyword order.
struct ConfigStatement {
    const char* keyword;
    ConfigHandler handler;
    ConfigKind kind;
    bool startupOnly;
};
const ConfigStatement* configStatementTable(int* count);
// The statement of a keyword (upper case, ends at NUL or a blank) with the
// match mode: 1 whole keywords, 0 an unambiguous leading part. Null when
// unknown or ambiguous.
const ConfigStatement* findConfigStatement(const char* word, int matchMode);
extern const char* const* g_configKeywords;

// Readers shared by the statement handlers.
// A fixed word matches when the text begins with it.
bool configWord(const char* text, const char* expected);
// An unsigned decimal number ended by a blank, a control character, a comma
// or the end; p moves past it. False (p unchanged) otherwise.
bool configNumber(const char*& p, int* value);
// A text that is one such number and nothing else after blanks.
bool configSingleNumber(const char* text, int* value);
// The end of the word at p: its first blank, control character or comma.
const char* configWordEnd(const char* p);
// The original text at the offset of a position in the working copy.
inline const char* configOriginalAt(const ConfigArgs& args, const char* upperPosition) {
    return args.original + (upperPosition - args.upper);
}
// Sends the location text of the statement being read as a configuration
// message (LOGGING without a usable log file).
void configSendLocation();

// Handlers of the reader and the screen statements.
int configInclude(const ConfigArgs& args);
int configDrive(const ConfigArgs& args);
int config3dFields(const ConfigArgs& args);
int configApplicationName(const ConfigArgs& args);
int configAttribute(const ConfigArgs& args);
int configClientServer(const ConfigArgs& args);
int configColor(const ConfigArgs& args);
int configConsole(const ConfigArgs& args);
int configCursor(const ConfigArgs& args);
int configDataHilite(const ConfigArgs& args);
int configDate(const ConfigArgs& args);
int configDecimal(const ConfigArgs& args);
int configFieldBreak(const ConfigArgs& args);
int configFieldHelp(const ConfigArgs& args);
int configFilterDelimiters(const ConfigArgs& args);
int configFont(const ConfigArgs& args);
int configForce(const ConfigArgs& args);
int configGraphicLinedraw(const ConfigArgs& args);
int configGridCursorMove(const ConfigArgs& args);
int configGui(const ConfigArgs& args);
int configInsert(const ConfigArgs& args);
int configKeyboard(const ConfigArgs& args);
int configMinFontSize(const ConfigArgs& args);
int configPdfReader(const ConfigArgs& args);
int configPicture(const ConfigArgs& args);
int configScreen(const ConfigArgs& args);
int configStatusLine(const ConfigArgs& args);
int configTypeahead(const ConfigArgs& args);
int configWindowsThemes(const ConfigArgs& args);

// Handlers of the program and run-time statements.
int configBaseYear(const ConfigArgs& args);
int configBreak(const ConfigArgs& args);
int configChainDefault(const ConfigArgs& args);
int configCollate(const ConfigArgs& args);
int configDimOnly(const ConfigArgs& args);
int configEditor(const ConfigArgs& args);
int configExecute(const ConfigArgs& args);
int configFileNames(const ConfigArgs& args);
int configFlowStack(const ConfigArgs& args);
int configForStack(const ConfigArgs& args);
int configRpnStack(const ConfigArgs& args);
int configWorkStack(const ConfigArgs& args);
int configHelpDefault(const ConfigArgs& args);
int configMaxRecall(const ConfigArgs& args);
int configOption(const ConfigArgs& args);
int configRd(const ConfigArgs& args);
int configS23Drives(const ConfigArgs& args);
int configS36Mode(const ConfigArgs& args);
int configSearchChar(const ConfigArgs& args);
int configSetEnv(const ConfigArgs& args);
int configShell(const ConfigArgs& args);
int configStyle(const ConfigArgs& args);
int configUserLevel(const ConfigArgs& args);

// Handlers of the file, device, logging, network and workstation statements.
int configQdServer(const ConfigArgs& args);
int configBtreeVerify(const ConfigArgs& args);
int configClientCurrentDir(const ConfigArgs& args);
int configDatabase(const ConfigArgs& args);
int configHttp(const ConfigArgs& args);
int configHttps(const ConfigArgs& args);
int configLogging(const ConfigArgs& args);
int configLoginName(const ConfigArgs& args);
int configMaxSortMemory(const ConfigArgs& args);
int configPageOverflow(const ConfigArgs& args);
int configPrintDir(const ConfigArgs& args);
int configPrinter(const ConfigArgs& args);
int configPrintScreen(const ConfigArgs& args);
int configSpoolCmd(const ConfigArgs& args);
int configSpoolPath(const ConfigArgs& args);
int configSubstitute(const ConfigArgs& args);
int configWorkPath(const ConfigArgs& args);
int configWsid(const ConfigArgs& args);
int configWsidSession(const ConfigArgs& args);
int configWsidUnique(const ConfigArgs& args);

// DRIVE letter,root,client,directory: 0, or the Lumora error (4180 bad
// statement, 4184 already mapped, the drive layer's errors).
int processDriveStatement(const char* text);
bool configDriveAccepted();

// ---------------------------------------------------------------------------
// FieldsConfig members written by the configuration (the record is the
// call stubs' session copy; the wire order is serialize.cpp's)

// The member indexes and setting values of the FieldsConfig are declared with
// the record (serialize.h).

// The session's FieldsConfig, configFieldsConfig, is the call stubs' copy (stubs.h).

// ---------------------------------------------------------------------------
// Settings of the screen statements that are not FieldsConfig members

extern bool g_escSpace;                // ATTRIBUTE ESC SPACE
extern std::string g_filterDelimiters; // FILTER_DELIMITERS bytes
extern bool g_filterDelimitersSet;
extern int g_minFontHeight, g_minFontWidth;  // MIN_FONTSIZE
extern bool g_statusLineMessageShown;  // STATUSLINE OFF message shown instead of the parts

// The configuration's services of other modules (ConfigServices) are declared
// with the attribute parser that binds them (attrparse.h).

// Start-up state the screen statements reach (the screen chain, channel 0
// and the OPENDFLT text), kept in their own source (configchain.cpp).
// The console window record's attribute (SCREEN N and C).
void configSetConsoleAttribute(const ScreenAttribute& attribute);
// Replaces the OPENDFLT text (the old one is dropped first).
void configSetOpenDefault(const std::string& text);
const std::string& configOpenDefault();
// Opens channel 0 again as OPENDFLT says.
void configApplyOpenDefault();
// The start-up values of the program and workstation statements.
std::string& configPendingInput();       // the first command (command mode's pending input)
bool configCommandLineGaveWsid();        // the command line requested a WSID
void configSetWsid(int wsid, int step);  // WSID n[+m]
void configSetWsidSwitches(bool session, bool unique);  // WSID=SESSION, WSID=UNIQUE (set only)
void configSetWorkPath(const std::string& path);
void configSetUnattended(bool on);       // LOGGING UNATTENDED
