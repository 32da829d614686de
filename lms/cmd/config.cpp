// The configuration file reader: file search, line reading, conditions,
// substitutions, comments, the statement table and its dispatch, INCLUDE,
// bad-line reports, DRIVE and the end of reading.
#include "config.h"

#include "basic.h"
#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "reconnect.h"
#include "settings.h"
#include "strsub.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "utils.h"
#include "version.h"

#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

ConfigFolders g_configFolders;

namespace {

// ---------------------------------------------------------------------------
// The statement table: one row per keyword, in keyword (byte) order.

using K = ConfigKind;
constexpr ConfigStatement s_statements[] = {
    {"3D_FIELDS", config3dFields, K::Handled, false},
    {"APPLICATION_NAME", configApplicationName, K::Handled, false},
    {"ATTRIBUTE", configAttribute, K::Handled, false},
    {"BASEYEAR", configBaseYear, K::Handled, false},
    {"BREAK", configBreak, K::Handled, false},
    {"BTREE_VERIFY", configBtreeVerify, K::Handled, false},
    {"CHAINDFLT", configChainDefault, K::Handled, false},
    {"CLIENT_CURRENT_DIR", configClientCurrentDir, K::Handled, false},
    {"CLIENT_SERVER", configClientServer, K::Handled, false},
    {"COLLATE", configCollate, K::Handled, false},
    {"COLOR", configColor, K::Handled, false},
    {"CONSOLE", configConsole, K::Handled, false},
    {"CURSOR", configCursor, K::Handled, false},
    {"DATABASE", configDatabase, K::Handled, false},
    {"DATAHILITE", configDataHilite, K::Handled, false},
    {"DATE", configDate, K::Handled, false},
    {"DEBUG", nullptr, K::Ignored, false},
    {"DECIMAL", configDecimal, K::Handled, false},
    {"DIMONLY", configDimOnly, K::Handled, false},
    {"DRIVE", configDrive, K::Handled, false},
    {"EDITOR", configEditor, K::Handled, false},
    {"EXECUTE", configExecute, K::Handled, true},
    {"FIELDBREAK", configFieldBreak, K::Handled, false},
    {"FIELDHELP", configFieldHelp, K::Handled, false},
    {"FILENAMES", configFileNames, K::Handled, false},
    {"FILTER_DELIMITERS", configFilterDelimiters, K::Handled, false},
    {"FLOWSTACK", configFlowStack, K::Handled, true},
    {"FONT", configFont, K::Handled, false},
    {"FORCE", configForce, K::Handled, false},
    {"FORSTACK", configForStack, K::Handled, true},
    {"GRAPHIC_LINEDRAW", configGraphicLinedraw, K::Handled, false},
    {"GRID_CURSOR_MOVE", configGridCursorMove, K::Handled, false},
    {"GUI", configGui, K::Handled, false},
    {"HELPDFLT", configHelpDefault, K::Handled, false},
    {"HTTP", configHttp, K::Handled, false},
    {"HTTPS", configHttps, K::Handled, false},
    {"IBMNET", nullptr, K::Rejected, false},
    {"INCLUDE", configInclude, K::Handled, false},
    {"INSERT", configInsert, K::Handled, false},
    {"KEYBOARD", configKeyboard, K::Handled, false},
    {"LMSERVER", configQdServer, K::Handled, true},
    {"LOAD-OVERLAYS", nullptr, K::Ignored, false},
    {"LOGGING", configLogging, K::Handled, false},
    {"LOGIN_NAME", configLoginName, K::Handled, false},
    {"MAXRECALL", configMaxRecall, K::Handled, false},
    {"MAX_SORT_MEMORY", configMaxSortMemory, K::Handled, false},
    {"MEMORY", nullptr, K::Ignored, false},
    {"MIN_FONTSIZE", configMinFontSize, K::Handled, false},
    {"NOVELL", nullptr, K::Rejected, false},
    {"NWLITE", nullptr, K::Rejected, false},
    {"OPTION", configOption, K::Handled, false},
    {"PAGEOFLOW", configPageOverflow, K::Handled, false},
    {"PDF_READER", configPdfReader, K::Handled, false},
    {"PICTURE", configPicture, K::Handled, false},
    {"PRINTDIR", configPrintDir, K::Handled, false},
    {"PRINTER", configPrinter, K::Handled, false},
    {"PRINTSCREEN", configPrintScreen, K::Handled, false},
    {"QDSERVER", configQdServer, K::Handled, true},
    {"RD", configRd, K::Handled, false},
    {"REM", nullptr, K::Ignored, false},
    {"RPNSTACK", configRpnStack, K::Handled, true},
    {"S/23-DRIVES", configS23Drives, K::Handled, false},
    {"S/23-MODE", nullptr, K::Rejected, false},
    {"S/36-MODE", configS36Mode, K::Handled, false},
    {"SCREEN", configScreen, K::Handled, false},
    {"SEARCH_CHAR", configSearchChar, K::Handled, false},
    {"SETENV", configSetEnv, K::Handled, false},
    {"SHELL", configShell, K::Handled, false},
    {"SPOOLCMD", configSpoolCmd, K::Handled, false},
    {"SPOOLPATH", configSpoolPath, K::Handled, false},
    {"STATUSLINE", configStatusLine, K::Handled, false},
    {"STYLE", configStyle, K::Handled, false},
    {"SUBSTITUTE", configSubstitute, K::Handled, false},
    {"TYPEAHEAD", configTypeahead, K::Handled, false},
    {"USERLEVEL", configUserLevel, K::Handled, false},
    {"WINDOWS_THEMES", configWindowsThemes, K::Handled, false},
    {"WORKPATH", configWorkPath, K::Handled, true},
    {"WORKSTACK", configWorkStack, K::Handled, true},
    {"WSID", configWsid, K::Handled, true},
    {"WSID=SESSION", configWsidSession, K::Handled, true},
    {"WSID=UNIQUE", configWsidUnique, K::Handled, true},
};
constexpr int STATEMENT_COUNT = int(sizeof s_statements / sizeof s_statements[0]);

constexpr bool tableSorted() {
    for (int i = 1; i < STATEMENT_COUNT; ++i) {
        const char* a = s_statements[i - 1].keyword;
        const char* b = s_statements[i].keyword;
        while (*a && *a == *b) ++a, ++b;
        if ((unsigned char)*a >= (unsigned char)*b) return false;
    }
    return true;
}
static_assert(tableSorted(), "configuration keywords must be in byte order");

// The KeywordTable form of the table: the match-mode text, the names, the end
// marker. The mode byte is set before every lookup.
char s_matchMode[2] = {1, 0};
struct KeywordArray {
    const char* names[STATEMENT_COUNT + 2];
    KeywordArray() {
        names[0] = s_matchMode;
        for (int i = 0; i < STATEMENT_COUNT; ++i) names[i + 1] = s_statements[i].keyword;
        names[STATEMENT_COUNT + 1] = "\x7F";
    }
};
const KeywordArray s_keywordArray;
const KeywordIndex s_keywordIndex = buildKeywordIndex(s_keywordArray.names);

// ---------------------------------------------------------------------------
// Reader state

struct IncludeLevel {
    std::string qdName;
    std::string osPath;
    int slot = -1;
    int lineNumber = 0;
    char buffer[4096];
    int length = 0, position = 0;
    bool ended = false;
};

bool s_driveAccepted = false;
std::string s_configPath;

struct Reader {
    std::vector<std::unique_ptr<IncludeLevel>> levels;  // levels[0] is level 1
    bool startup = false;
    const std::string* line = nullptr;  // the statement whose handler runs
};
Reader* s_reader = nullptr;

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
void trimTrailing(std::string& s) {
    while (!s.empty() && (signed char)s.back() <= 32) s.pop_back();
}

// The OS path of a QD name the reader opened (":" names are raw paths).
std::string osPathOf(const std::string& qdName) {
    if (!qdName.empty() && qdName[0] == ':') return qdName.substr(1);
    char path[LM_MAX_PATH];
    if (qdNameToOsPath(qdName.c_str(), path, sizeof path) != 0) return std::string();
    return path;
}

// Opens a QD name for reading; the new level, or null.
std::unique_ptr<IncludeLevel> openLevel(const std::string& qdName) {
    std::string os = osPathOf(qdName);
    if (os.empty()) return nullptr;
    int slot = openFile(OFW_EXISTING, os.c_str(), 0);
    if (slot < 0) return nullptr;
    auto level = std::make_unique<IncludeLevel>();
    level->qdName = qdName;
    level->osPath = os;
    level->slot = slot;
    return level;
}

// The next byte of a level's file, -1 at its end (or a read error).
int nextByte(IncludeLevel& level) {
    if (level.ended) return -1;
    if (level.position >= level.length) {
        int n = readFile(int(sizeof level.buffer), level.slot, level.buffer);
        if (n <= 0) {
            level.ended = true;
            return -1;
        }
        level.length = n;
        level.position = 0;
    }
    return (unsigned char)level.buffer[level.position++];
}

// One physical line: NUL and CR dropped, a tab to the next multiple of 8,
// Ctrl-Z ends the file. 1 a line, 0 end of file, 1060 a line too long (the
// rest of it is consumed).
int readPhysicalLine(IncludeLevel& level, std::string& line) {
    line.clear();
    bool tooLong = false;
    int c = nextByte(level);
    if (c < 0) return 0;
    for (; c >= 0 && c != '\n'; c = nextByte(level)) {
        if (c == 0 || c == '\r') continue;
        if (c == 26) {
            level.ended = true;
            break;
        }
        if (c == '\t') {
            do line.push_back(' ');
            while (line.size() % 8 != 0);
        } else {
            line.push_back(char(c));
        }
        if (line.size() >= size_t(CONFIG_LINE_SIZE)) {
            tooLong = true;
            line.resize(CONFIG_LINE_SIZE - 1);
        }
    }
    return tooLong ? 1060 : 1;
}

// One source line: a line whose last "!" is followed by ":" continues on
// the next line.
int readSourceLine(IncludeLevel& level, std::string& line) {
    int rc = readPhysicalLine(level, line);
    while (rc == 1) {
        size_t bang = line.rfind('!');
        if (bang == std::string::npos || bang + 1 >= line.size() || line[bang + 1] != ':') break;
        line.resize(bang);
        std::string more;
        rc = readPhysicalLine(level, more);
        if (rc == 0) return 1;
        line += more;
        if (line.size() >= size_t(CONFIG_LINE_SIZE)) {
            line.resize(CONFIG_LINE_SIZE - 1);
            return 1060;
        }
    }
    return rc;
}

// The OS path shown in location texts: a trailing "." removed unless it
// follows "." or a separator.
std::string shownPath(const std::string& path) {
    std::string p = path;
    size_t n = p.size();
    if (n >= 2 && p[n - 1] == '.' && p[n - 2] != '.' && p[n - 2] != '\\' && p[n - 2] != '/') p.pop_back();
    return p;
}

// The location text of a bad line: its first 99 characters ("..." when
// longer than 100), then the chain of files from the innermost outwards.
std::string locationText(const std::string& line) {
    constexpr size_t LIMIT = 5000;
    std::string text = maskConfigSecrets(line.c_str());
    bool longer = text.size() > 100;
    if (text.size() > 99) text.resize(99);
    if (longer) text += "...";
    if (s_reader) {
        auto& levels = s_reader->levels;
        for (size_t i = levels.size(); i-- > 0;) {
            char part[LM_MAX_PATH + 64];
            formatString(part, sizeof part, "\n\t%s %s:%i", i + 1 == levels.size() ? "at" : "included from",
                         shownPath(levels[i]->osPath).c_str(), levels[i]->lineNumber);
            if (text.size() + std::strlen(part) > LIMIT) break;
            text += part;
        }
    }
    return text;
}

// Shows a report: in the log when one is open, else during start-up as a
// configuration message on the client.
void showReport(const std::string& text, int level) {
    if (getLogFilePath() != nullptr)
        logMessage(level, "%s", text.c_str());
    else if (!configAfterStartup())
        configMsgAsync(text.c_str(), level, false);
}

void reportBadLine(const std::string& line, const char* upper) {
    if (upper[0] == '!' || upper[0] == '#') {
        showReport(maskConfigSecrets(line.c_str()), 8);
        return;
    }
    showReport(locationText(line), 1);
}

// ---------------------------------------------------------------------------
// Line processing

// %NAME% from the environment and [LOGIN_NAME$...] by the login name.
void substitute(std::string& line) {
    size_t i = 0;
    while (i < line.size()) {
        char open = line[i];
        if (open != '%' && open != '[') {
            ++i;
            continue;
        }
        size_t close = line.find(open == '%' ? '%' : ']', i + 1);
        if (close == std::string::npos) {
            ++i;
            continue;
        }
        std::string name = line.substr(i + 1, close - i - 1);
        for (char& c : name) c = upperChar(c);
        const char* value = nullptr;
        if (open == '%')
            value = name.empty() ? nullptr : std::getenv(name.c_str());
        else if (name.compare(0, 11, "LOGIN_NAME$") == 0)
            value = getSessionLoginName();
        if (value == nullptr) {
            ++i;
            continue;
        }
        size_t valueLength = std::strlen(value);
        if (line.size() - (close + 1 - i) + valueLength > size_t(CONFIG_LINE_SIZE)) return;
        line.replace(i, close + 1 - i, value);
        i += valueLength > 0 ? 1 : 0;
    }
}

// Cuts at the first "!" from the second character on that is not preceded
// by a backslash; "\!" keeps the "!" and loses the backslash.
void stripComment(std::string& line) {
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '!') continue;
        if (line[i - 1] == '\\') {
            line.erase(i - 1, 1);
            --i;
            continue;
        }
        line.resize(i);
        break;
    }
    trimTrailing(line);
}

int runStatement(std::string& line, bool fromFile);

// Conditions in front of a file line. 0 take the (rewritten) line, 1 skip it,
// -1 a bad line.
int applyCondition(std::string& line) {
    if (line.empty() || line[0] != '@') return 0;
    const char* text = line.c_str();
    size_t rest;
    if (startsWithNoCase(text, "@RELEASE")) {
        int consumed = 0;
        bool result = false;
        if (evaluateCondition(text + 8, getVersionText(), &consumed, &result) != 0) return -1;
        if (!result) return 1;
        rest = 8 + size_t(consumed);
    } else if (startsWithNoCase(text, "@WINDOWS")) {
        rest = 8;
    } else {
        char name[LM_MAX_PATH];
        int consumed = 0;
        if (parseQuotedName(text + 1, &consumed, name, sizeof name) < 0) return -1;
        const char* login = getSessionLoginName();
        size_t n = std::strlen(name);
        if (n != std::strlen(login)) return 1;
        for (size_t k = 0; k < n; ++k)
            if (upperChar(name[k]) != upperChar(login[k])) return 1;
        rest = 1 + size_t(consumed);
    }
    if (rest > line.size()) rest = line.size();
    line = skipSeparators(line.c_str() + rest);
    return 0;
}

// Reads the open levels until the stack is back at stopDepth.
void readLevels(size_t stopDepth) {
    std::string line;
    auto& levels = s_reader->levels;
    while (levels.size() > stopDepth) {
        IncludeLevel& level = *levels.back();
        int rc = readSourceLine(level, line);
        if (rc == 0) {
            closeFile(level.slot);
            levels.pop_back();
            continue;
        }
        ++level.lineNumber;
        if (rc != 1) {
            setLmError(rc);
            reportBadLine(line, "");
            continue;
        }
        trimTrailing(line);
        if (line.empty()) continue;
        int cond = applyCondition(line);
        if (cond == 1) continue;
        if (cond < 0) {
            reportBadLine(line, "");
            continue;
        }
        runStatement(line, true);
    }
}

// Steps 4 to 8 of a statement. Returns 0, 1 (bad, already reported for file
// lines) or a handler's error number.
int runStatement(std::string& line, bool fromFile) {
    substitute(line);
    stripComment(line);
    // The working copy, cut with the original at the first control character
    // (an ESC followed by something is kept).
    size_t end = 0;
    while (end < line.size()) {
        unsigned char c = (unsigned char)line[end];
        if (c < 32 && !(c == 27 && end + 1 < line.size())) break;
        ++end;
    }
    line.resize(end);
    std::string upper = line;
    for (char& c : upper) c = upperChar(c);
    int level = int(s_reader ? s_reader->levels.size() : 0);
    bool refuseAtOnce = !fromFile && level == 0;
    auto bad = [&](int rc) {
        if (refuseAtOnce) return rc > 1 ? rc : CONFIG_BAD_LINE;
        reportBadLine(line, upper.c_str());
        return rc > 1 ? rc : CONFIG_BAD_LINE;
    };
    if (line.size() >= size_t(CONFIG_LINE_SIZE)) return bad(CONFIG_BAD_LINE);

    const ConfigStatement* statement = nullptr;
    size_t keywordLength = 0;
    if (upper.compare(0, 9, "3D_FIELDS") == 0) {
        statement = &s_statements[0];
        keywordLength = 9;
    } else {
        statement = findConfigStatement(upper.c_str(), fromFile ? 1 : 0);
        keywordLength = upper.find(' ');
        if (keywordLength == std::string::npos) keywordLength = upper.size();
    }
    if (statement == nullptr) {
        if (upper.empty() || upper[0] == 26) return 0;
        return bad(CONFIG_BAD_LINE);
    }
    bool startup = !configAfterStartup();
    if (statement->startupOnly && !startup) return bad(CONFIG_BAD_LINE);
    if (statement->kind == ConfigKind::Ignored) return 0;
    if (statement->kind == ConfigKind::Rejected || statement->handler == nullptr) return bad(CONFIG_BAD_LINE);

    size_t argStart = keywordLength;
    while (argStart < line.size() && isBlankOrTab(line[argStart])) ++argStart;
    ConfigArgs args{upper.c_str() + argStart, line.c_str() + argStart, startup, level};
    if (s_reader) s_reader->line = &line;
    int rc = statement->handler(args);
    if (s_reader) s_reader->line = nullptr;
    if (rc == 0) return 0;
    // A failing DRIVE during start-up shows its error with the location.
    if (statement->handler == configDrive && startup && !refuseAtOnce) {
        char text[64];
        formatString(text, sizeof text, "Error %d processing DRIVE statement", rc);
        showReport(std::string(text) + "\n" + locationText(line), 1);
        return rc;
    }
    return bad(rc);
}

void endOfReading() {
    if (!s_configPath.empty()) {
        char path[LM_MAX_PATH];
        if (s_configPath[0] == ':' || (qdNameToOsPath(s_configPath.c_str(), path, sizeof path) == 0 &&
                                       checkOsPath(path, s_configPath.c_str()) == 0))
            logMessage(6, "The LMConfig.sys file is %s", osPathOf(s_configPath).c_str());
        else
            logMessage(2, "Failed processing LMConfig.sys path %s", s_configPath.c_str());
    }
    if (!s_driveAccepted) {
        if (g_noAutoMapDrives)
            fatalError("There must be at least one valid DRIVE statement in the lmconfig.sys file when "
                       "suppressing default drive mappings.",
                       255);
        else
            processDriveStatement("C:,.,.,\\");
    }
    if (g_fileSettings.clientDirectorySync && g_configServices.syncClientDirectory)
        g_configServices.syncClientDirectory();
    remapBtreeVerifyFiles();
}

// The main file: the command line's name, or lmconfig.sys then qdconfig.sys
// in the executable's folder and then in the start folder.
std::unique_ptr<IncludeLevel> openMainFile(const char* configName) {
    if (configName != nullptr) {
        std::string qdName;
        if (configName[0] == ':') {
            qdName = configName;
        } else {
            char full[LM_MAX_PATH];
            if (findFullPath(full, sizeof full, configName) < 0) return nullptr;
            qdName = std::string(":") + full;
        }
        lmassert(qdName.size() < size_t(LM_MAX_PATH));
        if (qdName.size() >= size_t(LM_MAX_PATH)) return nullptr;
        return openLevel(qdName);
    }
    for (const std::string* folder : {&g_configFolders.executableFolder, &g_configFolders.startFolder}) {
        if (folder->empty()) continue;
        for (const char* name : {"lmconfig.sys", "qdconfig.sys"}) {
            std::string qdName = ":" + *folder + name;
            if (qdName.size() >= size_t(LM_MAX_PATH)) continue;
            if (auto level = openLevel(qdName)) return level;
        }
    }
    return nullptr;
}

void closeAllLevels() {
    if (!s_reader) return;
    for (auto& level : s_reader->levels) closeFile(level->slot);
    s_reader->levels.clear();
}

// Finds an INCLUDE file; with mapping through the drive table.
std::unique_ptr<IncludeLevel> findIncludeFile(const std::string& name, bool mapped) {
    auto tryName = [&](const std::string& qdName) -> std::unique_ptr<IncludeLevel> {
        auto level = qdName.size() < size_t(LM_MAX_PATH) ? openLevel(qdName) : nullptr;
        if (level)
            logMessage(8, "lmconfig.sys INCLUDE %s file found at %s", name.c_str(), qdName.c_str());
        else
            logMessage(8, "Failed to find lmconfig.sys INCLUDE %s file at %s", name.c_str(), qdName.c_str());
        return level;
    };
    if (mapped) {
        char expanded[LM_MAX_PATH];
        if (expandFileName(name.c_str(), expanded, sizeof expanded) != 0) return nullptr;
        return tryName(expanded);
    }
    if (!name.empty() && name[0] == ':') return tryName(name);
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    if (!n.empty() && n[0] == '/') return tryName(":" + n);
    std::vector<std::string> folders;
    if (s_reader && !s_reader->levels.empty()) {
        const std::string& including = s_reader->levels.back()->osPath;
        size_t slash = including.rfind('/');
        folders.push_back(slash == std::string::npos ? std::string("./") : including.substr(0, slash + 1));
    }
    folders.push_back(g_configFolders.executableFolder);
    folders.push_back(g_configFolders.startFolder);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (auto level = tryName(":" + folder + n)) return level;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Table access

const char* const* g_configKeywords = s_keywordArray.names;

const ConfigStatement* configStatementTable(int* count) {
    *count = STATEMENT_COUNT;
    return s_statements;
}

const ConfigStatement* findConfigStatement(const char* word, int matchMode) {
    s_matchMode[0] = char(matchMode);
    int entry = lookupKeyword(word, s_keywordArray.names, s_keywordIndex, nullptr);
    return entry > 0 ? &s_statements[entry - 1] : nullptr;
}

bool configAfterStartup() { return g_programList != nullptr; }

const std::string& getConfigPath() { return s_configPath; }

bool configDriveAccepted() { return s_driveAccepted; }

// ---------------------------------------------------------------------------
// Reader entry points

int readConfiguration(const char* configName) {
    s_driveAccepted = false;
    resetSubstitutions();
    processConfigStatement(configName);
    return 0;
}

void configMsgAsync(const char* text, int level, bool consoleLogging) {
    if (g_programList != nullptr) return;
    if (consoleLogging) {
        logMessage(level, "%s", text);
        if (level != 0) return;
    }
    sendRemoteMessage(CONFIG_MSG_ASYNC, {remoteText(text)});
}

int processConfigStatement(const char* text) {
    Reader reader;
    Reader* saved = s_reader;
    s_reader = &reader;
    int result = 0;
    if (!configAfterStartup()) {
        reader.startup = true;
        s_configPath.clear();
        if (auto level = openMainFile(text)) {
            s_configPath = level->qdName;
            reader.levels.push_back(std::move(level));
            readLevels(0);
        }
        endOfReading();
    } else {
        std::string line = text ? text : "";
        trimTrailing(line);
        result = runStatement(line, false);
        if (result == 0) readLevels(0);  // a CONFIG INCLUDE is read to its end
    }
    closeAllLevels();
    s_reader = saved;
    return result;
}

int configInclude(const ConfigArgs& args) {
    if (!s_reader) return CONFIG_BAD_LINE;
    if (s_reader->levels.size() >= size_t(CONFIG_MAX_INCLUDE)) return CONFIG_BAD_LINE;
    std::string name = args.original;
    trimTrailing(name);
    if (name.empty()) return CONFIG_BAD_LINE;
    std::unique_ptr<IncludeLevel> level;
    if (args.startup) {
        level = findIncludeFile(name, false);
        if (!level && !s_driveAccepted) return CONFIG_BAD_LINE;
    }
    if (!level) level = findIncludeFile(name, true);
    if (!level) return CONFIG_BAD_LINE;
    s_reader->levels.push_back(std::move(level));
    return 0;
}

// ---------------------------------------------------------------------------
// DRIVE

int processDriveStatement(const char* text) {
    std::vector<std::string> fields;
    std::string field;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == 0) {
            trimTrailing(field);
            fields.push_back(field);
            field.clear();
            if (*p == 0) break;
        } else {
            field.push_back(*p);
        }
    }
    char letter = fields[0].empty() ? 0 : lowerChar(fields[0][0]);
    if (letter < 'a' || letter > 'z') return 4180;  // bad drive statement
    int drive = letter - 'a';
    if (getDriveRoot(drive) != nullptr) return 4184;  // drive is already mapped
    if (fields.size() < 4 || fields[1].size() >= size_t(LM_MAX_PATH) || fields[3].size() >= size_t(LM_MAX_PATH))
        return 4180;
    if (!s_driveAccepted) setDefaultDrive(drive);
    const char* root = skipBlanks(fields[1].c_str());
    const char* client = skipBlanks(fields[2].c_str());
    const char* directory = skipBlanks(fields[3].c_str());
    int rc = assignDrive(root, client, drive);
    if (rc == 0) rc = setDriveCurrentDir(drive, "\\");
    if (rc == 0) {
        char name[LM_MAX_PATH + 4];
        char expanded[LM_MAX_PATH];
        formatString(name, sizeof name, "%c:%s", char('A' + drive), directory);
        rc = expandFileName(name, expanded, sizeof expanded);
        if (rc == 0) rc = setDriveCurrentDir(drive, expanded);
    }
    if (rc != 0) {
        int error = getLmError();
        clearDrive(drive);
        excludeUnassignedDrive(drive);
        return error != 0 ? error : 4180;
    }
    s_driveAccepted = true;
    return 0;
}

int configDrive(const ConfigArgs& args) { return processDriveStatement(args.original); }

// ---------------------------------------------------------------------------
// Substitutions

void resetSubstitutions() {
    static const char* const kept[] = {"[WSID]", "[SESSION]", "[SPOOLPATH]", "[REMOTESPOOLPATH]", "CON:"};
    std::string values[5];
    for (int i = 0; i < 5; ++i) values[i] = lookupSubstitution(kept[i]);
    clearSubstitutions(&g_substitutions);
    if (values[3].empty()) values[3] = "@::.";
    if (values[4].empty()) {
        const FieldsConfig& fc = configFieldsConfig();
        values[4].assign(reinterpret_cast<const char*>(fc.setA), strnlen(reinterpret_cast<const char*>(fc.setA), 16));
        trimTrailing(values[4]);
    }
    for (int i = 0; i < 5; ++i)
        if (!values[i].empty()) setSubstitution(&g_substitutions, kept[i], values[i].c_str());
}

// ---------------------------------------------------------------------------
// Value readers

bool configWord(const char* text, const char* expected) {
    return std::strncmp(text, expected, std::strlen(expected)) == 0;
}

bool configNumber(const char*& p, int* value) {
    int n = parseNumberToken(p, value);
    if (n == 0) return false;
    p += n;
    return true;
}

bool configSingleNumber(const char* text, int* value) {
    const char* p = text;
    return configNumber(p, value) && *skipBlanks(p) == 0;
}

const char* configWordEnd(const char* p) {
    while ((unsigned char)*p > 32 && *p != ',') ++p;
    return p;
}

void configSendLocation() {
    if (s_reader && s_reader->line)
        configMsgAsync(locationText(*s_reader->line).c_str(), 1, g_logSettings.logToConsole);
}

int evaluateCondition(const char* text, const char* actual, int* consumed, bool* result) {
    enum Op { EQ, NE, GE, LE, GT, LT };
    static const struct {
        const char* text;
        Op op;
    } operators[] = {{"==", EQ}, {"<>", NE}, {"~=", NE}, {">=", GE}, {"=>", GE}, {"<=", LE},
                     {"=<", LE}, {"=", EQ},  {">", GT},  {"<", LT}};
    const char* p = skipBlanks(text);
    const Op* op = nullptr;
    for (const auto& candidate : operators) {
        size_t n = std::strlen(candidate.text);
        if (std::strncmp(p, candidate.text, n) == 0) {
            op = &candidate.op;
            p += n;
            break;
        }
    }
    if (op == nullptr) return 10008;
    p = skipBlanks(p);
    const char* value = p;
    while ((signed char)*p > 32 && *p != ',') ++p;
    size_t valueLength = size_t(p - value);
    if (valueLength == 0) return 10008;
    size_t actualLength = std::strlen(actual);
    size_t n = valueLength < actualLength ? valueLength : actualLength;
    int compare = 0;
    for (size_t i = 0; i < n && compare == 0; ++i)
        compare = int((unsigned char)upperChar(actual[i])) - int((unsigned char)upperChar(value[i]));
    if (compare == 0 && valueLength > actualLength) compare = -1;
    switch (*op) {
    case EQ: *result = compare == 0; break;
    case NE: *result = compare != 0; break;
    case GE: *result = compare >= 0; break;
    case LE: *result = compare <= 0; break;
    case GT: *result = compare > 0; break;
    case LT: *result = compare < 0; break;
    }
    *consumed = int(p - text);
    return 0;
}

const char* skipSeparators(const char* text) {
    text = skipBlanks(text);
    if (*text == ',') text = skipBlanks(text + 1);
    return text;
}

bool parseOnOff(const char* text, int* flag) {
    if (startsWithNoCase(text, "ON")) {
        *flag = 1;
        return true;
    }
    if (startsWithNoCase(text, "OFF")) {
        *flag = 0;
        return true;
    }
    return false;
}

bool isOnUnlessOff(const char* text) { return !startsWithNoCase(skipBlanks(text), "OFF"); }

int parseQuotedToken(const char** cursor, char* buffer, int capacity) {
    const char* p = *cursor;
    const char* start;
    const char* end;
    if (*p == '"' || *p == '\'') {
        char quote = *p++;
        start = p;
        while (*p && *p != quote) ++p;
        if (*p != quote) {
            setLmError(1003);  // missing end quote
            return 1003;
        }
        end = p++;
    } else {
        start = p;
        while ((signed char)*p > 32 && *p != ',') ++p;
        end = p;
    }
    if (end - start >= capacity) {
        setLmError(1003);
        return 1003;
    }
    std::memcpy(buffer, start, size_t(end - start));
    buffer[end - start] = 0;
    *cursor = p;
    return 0;
}

int dupQuotedToken(const char** cursor, int keywordLength, std::string* copy) {
    constexpr int MAX_VALUE = 2000;
    const char* p = skipBlanks(*cursor + keywordLength);
    std::vector<char> buffer(MAX_VALUE + 1);
    int rc = parseQuotedToken(&p, buffer.data(), MAX_VALUE + 1);
    if (rc != 0) return rc;
    *copy = buffer.data();
    *cursor = p;
    return 0;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upperChar(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

int parseEscapeText(const char* text, std::string* out, int capacity, bool allowPjl) {
    std::string result;
    const char* p = text;
    if (allowPjl && startsWithNoCase(p, "HP")) {
        result = "\x1B%-12345X@PJL SET PAGEPROTECT=OFF\n@PJL ENTER LANGUAGE=PCL\n\x1B" "E";
        p += 2;
    }
    for (;;) {
        p = skipSeparators(p);
        if (*p == 0 || *p == '!' || (unsigned char)*p < '"') break;
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            for (;;) {
                if (*p == 0) return -1;
                if (*p == quote) {
                    ++p;
                    break;
                }
                if (*p != '\\') {
                    result.push_back(*p++);
                    continue;
                }
                char e = *++p;
                if (e == 0) return -1;
                ++p;
                switch (e) {
                case 'b': result.push_back('\b'); break;
                case 'f': result.push_back('\f'); break;
                case 'n': result.push_back('\n'); break;
                case 'r': result.push_back('\r'); break;
                case 't': result.push_back('\t'); break;
                case 'E':
                case 'e': result.push_back(27); break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int k = 0; k < 2; ++k, ++p) {
                            if (*p < '0' || *p > '7') return -1;
                            v = v * 8 + (*p - '0');
                        }
                        if (v > 255) return -1;
                        result.push_back(char(v));
                    } else {
                        result.push_back(e);  // \" \' \\ and any other byte
                    }
                }
            }
        } else {
            int high = hexValue(p[0]);
            int low = high < 0 ? -1 : hexValue(p[1]);
            if (low < 0) return -1;
            result.push_back(char(high * 16 + low));
            p += 2;
        }
        if (int(result.size()) > capacity) return -1;
    }
    if (int(result.size()) > capacity) return -1;
    *out = result;
    return 0;
}

std::string maskConfigSecrets(const char* line) {
    std::string text = line;
    std::string upper = text;
    for (char& c : upper) c = upperChar(c);
    // OPTION 66 (or a leading part of OPTION) carries the encryption key.
    size_t word = upper.find_first_not_of(" \t");
    if (word != std::string::npos) {
        size_t wordEnd = upper.find_first_of(" \t", word);
        if (wordEnd != std::string::npos && wordEnd - word >= 3 &&
            std::string("OPTION").compare(0, wordEnd - word, upper, word, wordEnd - word) == 0) {
            size_t number = upper.find_first_not_of(" \t", wordEnd);
            if (number != std::string::npos && upper.compare(number, 2, "66") == 0 &&
                (number + 2 == upper.size() || upper[number + 2] == ' ' || upper[number + 2] == '\t'))
                return text.substr(0, number + 2) + " *****";
        }
    }
    size_t from = 0;
    for (;;) {
        size_t at = upper.find("PASSWORD", from);
        if (at == std::string::npos) break;
        size_t eq = at + 8;
        if (eq < upper.size() && upper[eq] == 'D') ++eq;
        if (eq >= upper.size() || upper[eq] != '=') {
            from = at + 8;
            continue;
        }
        size_t start = eq + 1;
        size_t end = start;
        if (end < text.size() && (text[end] == '"' || text[end] == '\'')) {
            size_t close = text.find(text[end], end + 1);
            end = close == std::string::npos ? text.size() : close + 1;
        } else {
            while (end < text.size() && (signed char)text[end] > 32 && text[end] != ',') ++end;
        }
        text.replace(start, end - start, "*****");
        upper.replace(start, end - start, "*****");
        from = start + 5;
    }
    return text;
}


#ifdef LM_TEST_HOOKS
void resetConfigForTest() {
    s_driveAccepted = false;
    s_configPath.clear();
    g_escSpace = false;
    g_reconnectTimeSeconds = 120;
    g_filterDelimiters.clear();
    g_filterDelimitersSet = false;
    g_minFontHeight = g_minFontWidth = 0;
    g_statusLineMessageShown = false;
    resetSettings();
}
#endif
