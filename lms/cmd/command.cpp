// Command mode: the READY prompt, line classification, numbered lines,
// immediate statements, the command table and its dispatcher, the run status
// and the display of errors.
#include "command.h"

#include "oscmd.h"
#include "keywords.h"
#include "settings.h"

#include "command1.h"
#include "compiler.h"
#include "logger.h"
#include "remote.h"
#include "startup.h"
#include "statline.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int g_runStatus = RUNSTAT_INVALID;
int32_t g_actionCode = ACTION_COMMAND;
int32_t g_exitCode = 0;
ProgramControlBlock* g_pendingProgram = nullptr;
int g_lastCommandError = 0;
CommandModeHooks g_commandHooks;

namespace {

// ---------------------------------------------------------------------------
// Limits, screen actions and key codes

constexpr int INPUT_LINE_LENGTH = 2000;   // the LINPUT length given to the client
constexpr int MAX_TYPED_LINE_NUMBER = 99999;

constexpr int SCREEN_NEW_LINE = 48;
constexpr int SCREEN_BEEP = 80;

constexpr int ERR_ATTENTION_KEY = 9999;
constexpr int ERR_DEBUGGER_BREAK = 10010;
constexpr int ERR_CLIENT_SHUTTING_DOWN = 10022;

// Command keys (the client's exit codes).
constexpr int KEY_ENTER = 0;
constexpr int KEY_HELP = 1;
constexpr int KEY_RECALL_OLDER = 2;
constexpr int KEY_RECALL_NEWEST = 3;
constexpr int KEY_NEWPAGE = 4;
constexpr int KEY_LIST_FROM_START = 5;
constexpr int KEY_LIST_TO_END = 6;
constexpr int KEY_SELECT_PROGRAM = 9;
constexpr int KEY_STEP_FIRST = 11;
constexpr int KEY_STEP_LAST = 15;
constexpr int KEY_DEBUG_CONNECT = 16;
constexpr int KEY_HELP_ALT = 100;

// FIELDSPRINTLN_ASYNC modes: replace a typed line, fill an empty one.
constexpr int32_t PRINTLN_REPLACE = 4;
constexpr int32_t PRINTLN_EMPTY = 2;

// Where a line came from.
enum class Origin { Keyboard, Pending, Proc, Exec, Internal };

// What command mode does after a line.
enum class Next { Prompt, Return, ReturnStarted };

const char* const RUN_STATUS_TEXTS[] = {"READY", "RUN",    "ATTN", "ERROR",   "PAUSE", "CHAIN", "LIST", "STEP",
                                        "SYSERR", "LOAD", "SAVE", "REPLACE", "PROC",  "EXEC",  "READY"};

struct CommandState {
    std::string pending;        // the next line to process
    Origin pendingOrigin = Origin::Pending;
    std::string inputLine;      // a follow-up line a command placed (result 2)
    std::string execText;       // the EXECUTE text
    std::string initialInput;   // text offered in the next console input
    bool execGoPending = false; // GO follows once the EXEC text is processed
    int autoLine = 0;           // next AUTO number, 0 off
    int autoIncrement = 0;
    int offeredAutoLine = 0;    // the AUTO number of the current input, 0 none
    bool procError = false;     // an error or ALERT stopped the PROC
    bool echoOff = false;       // the current PROC level does not echo
    bool typedLine = false;     // the current line was typed at the keyboard
    int lastErrorShown = 0;
    // The error of the command line that ended last (0: it succeeded); the
    // debugger hears it when the next line is awaited, then it is forgotten.
    int commandError = 0;
    int errorColumn = -1;
    int statusLineMode = -1;    // the run status part 0 shows, 15 a free text
    bool hasInterruption = false;
    InterruptedRun interruption;
    Origin commandOrigin = Origin::Keyboard;  // where the line being processed came from
};
CommandState s_cmd;

// ---------------------------------------------------------------------------
// The console

UFCB* console() { return g_currentScreenChain ? g_currentScreenChain->console : nullptr; }

#ifdef LM_TEST_HOOKS
int (*s_testLineInput)(std::string& line) = nullptr;
int (*s_testScreenAction)(UFCB* console, int action, float row, float column) = nullptr;
#endif

void consoleAction(int action) {
#ifdef LM_TEST_HOOKS
    if (s_testScreenAction) {
        s_testScreenAction(console(), action, -1, 0);
        return;
    }
#endif
    consoleScreenAction(action);
}

int lineInput(std::string& line) {
#ifdef LM_TEST_HOOKS
    if (s_testLineInput) return s_testLineInput(line);
#endif
    return consoleLineInput(line);
}

// Puts a text into the console's input line.
void putIntoInputLine(const std::string& text, int32_t mode) {
    s_cmd.initialInput = text;
    if (console() && clientLinkUp())
        fieldsPrintlnAsync(console()->ufnbr, text.data(), int32_t(text.size()), mode);
}

bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

void trimTrailing(std::string& text) {
    while (!text.empty() && isBlankChar(text.back())) text.pop_back();
}

size_t firstNonBlank(const std::string& text, size_t from = 0) {
    while (from < text.size() && isBlankChar(text[from])) ++from;
    return from;
}

// ---------------------------------------------------------------------------
// Status line helpers

const ScreenAttribute& attribute() { return statusLineAttribute(); }

void showProgramName() {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb || std::strcmp(pcb->progname, LM_RELEASE_TEXT) == 0) return;
    size_t n = std::strlen(pcb->progname);
    updateStatusLinePart(STATUS_PART_PROGRAM, attribute(), pcb->progname + (n > 8 ? n - 8 : 0));
}

// ---------------------------------------------------------------------------
// History

void logLine(const std::string& text, bool noLog) {
    if (g_commandHooks.logCommandLine) g_commandHooks.logCommandLine(text, noLog);
}

// ---------------------------------------------------------------------------
// Errors

// Errors of the command line itself, as opposed to errors of a program.
bool isCommandLineError(int error) {
    return (error >= 901 && error <= 1100) || error > 9000 || (error >= 1150 && error <= 2999 && error != 2002);
}

int columnAt(const std::string& text, int position) {
    if (position < 0) return -1;
    size_t at = firstNonBlank(text, std::min(size_t(position), text.size()));
    return int(at);
}

// Shows an error (positive number) of the line `text`; the error position is
// an offset into it (-1 none). Returns what command mode does next.
Next processLine(std::string text, Origin origin, int target);

Next showError(int error, const std::string& text, int position, Origin origin, int target) {
    ProgramControlBlock* pcb = t.curpcb;
    s_cmd.errorColumn = columnAt(text, position);
    if (!text.empty()) {
        if (g_commandHooks.reportErrorColumn && s_cmd.errorColumn >= 0)
            g_commandHooks.reportErrorColumn(s_cmd.errorColumn);
        logLine(text, origin == Origin::Exec);
    }
    if (error < 0) error = -error;
    const InterruptedRun* run = lastFlowInterrupt();
    if (pcb && ((run && run->lineIndex >= 0 && !isCommandLineError(error)) || target == RUNSTAT_EXEC)) {
        // The error belongs to the interrupted program (or the EXECUTE).
        pcb->lastError = int16_t(error);
        if (run && run->program == pcb && run->lineIndex >= 0) pcb->errorLine = int16_t(run->lineIndex);
    }
    int depth = g_commandHooks.procDepth ? g_commandHooks.procDepth() : 0;
    if (depth > 0 && g_commandHooks.procErrorAction) {
        std::string replacement;
        // A run error of a line comes back as an internal line: it belongs
        // to the line processed last.
        bool fromProc = origin == Origin::Proc || (origin == Origin::Internal && s_cmd.commandOrigin == Origin::Proc);
        int action = g_commandHooks.procErrorAction(error, text, fromProc, replacement);
        if (action == 2) return processLine(replacement, origin, target);
        if (action == 1) {
            setRunStatus(RUNSTAT_PROC);
            return Next::Prompt;
        }
    }
    if (depth > 0) {
        if (run && g_commandHooks.endProcLevels)
            g_commandHooks.endProcLevels();
        else
            s_cmd.procError = true;
    }
    if (target == RUNSTAT_EXEC) {
        // The program that executed the command continues and handles it.
        s_cmd.pending = "GO";
        s_cmd.pendingOrigin = Origin::Internal;
        return Next::Prompt;
    }
    if (s_cmd.offeredAutoLine) s_cmd.autoLine = s_cmd.offeredAutoLine;
    consoleAction(SCREEN_BEEP);
    setStatusLineError(attribute(), error);
    s_cmd.lastErrorShown = error;
    s_cmd.commandError = error;
    setRunStatus(RUNSTAT_ERROR);
    showRunStatus(RUNSTAT_ERROR);
    return Next::Prompt;
}

// ---------------------------------------------------------------------------
// Help

// The help topic of a line ended with the help key.
std::string helpTopic(const std::string& text) {
    std::vector<char> word(text.size() * 3 + 16, 0);
    if (normalizeSourceLine(text.c_str(), word.data(), int(word.size())) < 0) word[0] = 0;
    std::string first(word.data());
    size_t blank = first.find(' ');
    if (blank != std::string::npos) first.resize(blank);
    if (first.empty()) {
        if (s_cmd.lastErrorShown == 0) return "CMDMENU";
        char topic[16];
        std::snprintf(topic, sizeof topic, "ERR%04d", s_cmd.lastErrorShown);
        return topic;
    }
    if (isDigit(first[0])) return first.substr(0, 5);
    int length = 0;
    if (int e = lookupKeyword(first.c_str(), g_commandKeywords, g_commandIndex, &length)) return g_commandKeywords[e];
    if (int e = lookupKeyword(first.c_str(), g_statementKeywords, g_statementIndex, &length))
        return g_statementKeywords[e];
    if (first.size() == 7 && first.compare(0, 3, "ERR") == 0) return first;
    return "UNRECOGNIZED";
}

void showHelp(const std::string& text) {
    std::string reference = "*" + helpTopic(text) + ",qdcmd.qdh";
    if (g_commandHooks.showHelp) {
        int error = g_commandHooks.showHelp(reference.c_str());
        if (error) logMessage(8, "Help Error %d   %s", error, reference.c_str() + 1);
    }
    // The user goes on editing the typed text.
    putIntoInputLine(text, text.empty() ? PRINTLN_EMPTY : PRINTLN_REPLACE);
}

// ---------------------------------------------------------------------------
// The command table

int unsupportedCommand(CommandCall& call) {
    call.errorPosition = call.argument;
    g_lastCommandError = -1001;  // invalid use of reserved word
    return 0;
}

// The option letters of an operating-system command and their flags.
uint32_t shellFlagOf(char letter) {
    switch (letter) {
    case '@': return SHELL_CLIENT;
    case 'C': case 'c': return SHELL_NO_WAIT;
    case 'E': case 'e': return SHELL_EXIT_CODE;
    case 'P': case 'p': return SHELL_P;
    case 'R': case 'r': return SHELL_R;
    case 'S': case 's': return SHELL_SERVER;
    case 'T': case 't': return SHELL_TIME_LIMIT;
    case 'W': case 'w': return SHELL_NO_SHELL;
    case 'H': return SHELL_UPPER_H;
    case 'M': return SHELL_HIDDEN;
    case 'h': return SHELL_LOWER_H;
    case 'm': return SHELL_MINIMIZED;
    default: return 0;
    }
}

// SYSTEM [n] ends the session with exit code n; SYSTEM LOGOFF logs the
// client off; anything else is an operating-system command:
// [+n] [*] {-letter} command text.
int systemCommand(CommandCall& call) {
    const char* start = call.text.c_str() + call.argument;
    auto fail = [&](const char* at, int error) {
        call.errorPosition = int(at - call.text.c_str());
        g_lastCommandError = -error;
        return 0;
    };
    const char* rest = start;
    bool negative = *rest == '-';
    if (negative) ++rest;
    int value = 0;
    int digits = parseDecimal(rest, &value);
    const char* after = skipBlanks(rest + digits);
    if (*start == '\0' || (digits > 0 && *after == '\0')) {
        g_exitCode = negative ? -value : value;
        g_actionCode = ACTION_END_SESSION;
        return 1;
    }
    auto isWord = [](const char* text, const char* word) {
        for (; *word; ++text, ++word)
            if (upperChar(*text) != *word) return false;
        return *skipBlanks(text) == '\0';
    };
    if (isWord(start, "LOGOFF")) {
        if (clientLinkUp()) sendRemoteMessage(CLIENT_LOGOFF_ASYNC, {});
        g_exitCode = 0;
        g_actionCode = ACTION_END_SESSION;
        return 1;
    }

    const char* p = start;
    if (*p == '+') {  // a number given for the command's window, not used here
        ++p;
        p += parseDecimal(p, &value);
        p = skipBlanks(p);
    }
    uint32_t flags = 0;
    if (*p == '*') {
        flags |= SHELL_R;
        p = skipBlanks(p + 1);
    }
    int timeLimit = -1;
    while (*p == '-') {
        const char* letterAt = p + 1;
        uint32_t flag = shellFlagOf(*letterAt);
        if (flag == 0) return fail(letterAt, 4501);  // bad OS function
        flags |= flag;
        p = letterAt + 1;
        if (flag == SHELL_TIME_LIMIT) {
            p = skipBlanks(p);
            bool minus = *p == '-';
            int n = parseDecimal(p + (minus ? 1 : 0), &timeLimit);
            if (n == 0) return fail(p, 4501);
            if (minus) timeLimit = -timeLimit;
            p += n + (minus ? 1 : 0);
        }
        p = skipBlanks(p);
    }
    if (((flags & SHELL_R) && (flags & SHELL_NO_WAIT)) || ((flags & SHELL_R) && (flags & SHELL_NO_SHELL)))
        return fail(start, 2222);  // mutually exclusive flags given for system command
    if (!(flags & (SHELL_SERVER | SHELL_CLIENT)))
        flags |= g_programSettings.shellDefaultServer ? SHELL_SERVER : SHELL_CLIENT;
    if (*p == '\0') return fail(p, 4501);
    if (int error = executeOsCommand(flags, p, timeLimit)) return fail(start, error);
    g_lastCommandError = 4;
    return 0;
}

}  // namespace

CommandEntry g_commandTable[COMMAND_COUNT] = {
    {"ALERT", CMD_ALERT, 0, nullptr},
    {"AUTO", CMD_AUTO, 0, nullptr},
    {"BREAK", CMD_BREAK, 0, nullptr},
    {"CHDIR", CMD_CHDIR, 0, nullptr},
    {"CLEAR", CMD_CLEAR, 0, nullptr},
    {"CONFIG", CMD_CONFIG, 0, nullptr},
    {"COPY", CMD_COPY, CMD_SHOW_KEYWORD, nullptr},
    {"DATE", CMD_DATE, 0, nullptr},
    {"DEBUG", CMD_DEBUG, 0, nullptr},
    {"DEL", CMD_DEL, 0, nullptr},
    {"DIR", CMD_DIR, CMD_SHOW_KEYWORD, nullptr},
    {"DISPLAY", CMD_DISPLAY, 0, nullptr},
    {"DROP", CMD_DROP, CMD_SHOW_KEYWORD, nullptr},
    {"EDIT", CMD_EDIT, 0, nullptr},
    {"FRE", CMD_FRE, 0, nullptr},
    {"FREE", CMD_FREE, CMD_SHOW_KEYWORD, nullptr},
    {"GO", CMD_GO, 0, nullptr},
    {"HELP", CMD_HELP, 0, nullptr},
    {"INDEX", CMD_INDEX, CMD_FULL_KEYWORD | CMD_SHOW_KEYWORD, nullptr},
    {"LINK", CMD_LINK, 0, nullptr},
    {"LIST", CMD_LIST, 0, nullptr},
    {"LOAD", CMD_LOAD, 0, nullptr},
    {"MERGE", CMD_MERGE, 0, nullptr},
    {"MKDIR", CMD_MKDIR, 0, nullptr},
    {"PROC", CMD_PROC, 0, nullptr},
    {"PROCERR", CMD_PROCERR, 0, nullptr},
    {"PROTECT", CMD_PROTECT, 0, nullptr},
    {"RENAME", CMD_RENAME, CMD_SHOW_KEYWORD, nullptr},
    {"RENUM", CMD_RENUM, CMD_SHOW_KEYWORD, nullptr},
    {"REPLACE", CMD_REPLACE, 0, nullptr},
    {"RMDIR", CMD_RMDIR, 0, nullptr},
    {"RUN", CMD_RUN, 0, nullptr},
    {"SAVE", CMD_SAVE, 0, nullptr},
    {"SKIP", CMD_SKIP, 0, nullptr},
    {"SORT", CMD_SORT, CMD_FULL_KEYWORD | CMD_SHOW_KEYWORD, nullptr},
    {"STATUS", CMD_STATUS, 0, nullptr},
    {"SUBPROC", CMD_SUBPROC, 0, nullptr},
    {"SYSTEM", CMD_SYSTEM, 0, systemCommand},
    {"TIME", CMD_TIME, 0, nullptr},
    {"TYPE", CMD_TYPE, CMD_SHOW_KEYWORD, nullptr},
    {"VERIFY", CMD_VERIFY, 0, nullptr},
    {"Z\x01", CMD_CHAIN_CONTINUE, CMD_INTERNAL, nullptr},
    {"Z\x02", CMD_INTERNAL_55, CMD_INTERNAL, unsupportedCommand},
};

namespace {

const char* const* buildCommandKeywords() {
    static const char* table[COMMAND_COUNT + 2];
    table[0] = "\x02";
    for (int i = 0; i < COMMAND_COUNT; ++i) table[i + 1] = g_commandTable[i].keyword;
    table[COMMAND_COUNT + 1] = "\x7F";
    return table;
}

const uint8_t* buildCommandCodes() {
    static uint8_t codes[COMMAND_COUNT + 1];
    for (int i = 0; i < COMMAND_COUNT; ++i) codes[i + 1] = g_commandTable[i].code;
    return codes;
}

}  // namespace

const KeywordTable g_commandKeywords = buildCommandKeywords();
const uint8_t* const g_commandCodes = buildCommandCodes();
const KeywordIndex g_commandIndex = buildKeywordIndex(g_commandKeywords);

const char* const g_commandOptions[] = {
    "",
    "ALL", "CLAUSES", "COUNT", "DATA", "ECHO", "LOAD", "NOCOUNT", "NODATA", "NOECHO", "NOEJECT",
    "NORESTORE", "NOSTEP", "NOTRACE", "OBJECT", "ONLY", "PRINT", "PROC", "READ", "RELEASE", "REM",
    "REPLACE", "RESERVE", "RESIDENT", "RESTORE", "RETURN", "RUN", "SKIP", "SOURCE", "STATUS", "STEP",
    "STOP", "TRACE", "WRITE", "XREF",
    "\x7F"};
const uint8_t g_commandOptionCodes[] = {
    0,
    OPT_ALL, OPT_CLAUSES, OPT_COUNT, OPT_DATA, OPT_ECHO, OPT_LOAD, OPT_NOCOUNT, OPT_NODATA, OPT_NOECHO,
    OPT_NOEJECT, OPT_NORESTORE, OPT_NOSTEP, OPT_NOTRACE, OPT_OBJECT, OPT_ONLY, OPT_PRINT, OPT_PROC, OPT_READ,
    OPT_RELEASE, OPT_REM, OPT_REPLACE, OPT_RESERVE, OPT_RESIDENT, OPT_RESTORE, OPT_RETURN, OPT_RUN, OPT_SKIP,
    OPT_SOURCE, OPT_STATUS, OPT_STEP, OPT_STOP, OPT_TRACE, OPT_WRITE, OPT_XREF,
};
const KeywordIndex g_commandOptionIndex = buildKeywordIndex(g_commandOptions);

int lookupCommandOption(const char* word) {
    int entry = lookupKeyword(word, g_commandOptions, g_commandOptionIndex, nullptr);
    return entry ? g_commandOptionCodes[entry] : 0;
}

void bindCommandHandler(uint8_t code, CommandHandler handler) {
    bool found = false;
    for (CommandEntry& row : g_commandTable)
        if (row.code == code) {
            row.handler = handler;
            found = true;
        }
    lmassert(found);
}

const CommandEntry* commandEntry(int entry) {
    if (entry < 1 || entry > COMMAND_COUNT) return nullptr;
    return &g_commandTable[entry - 1];
}

// ---------------------------------------------------------------------------
// Run status

const char* runStatusText(int status) {
    lmassert(status >= RUNSTAT_INVALID && status <= RUNSTAT_READY);
    if (status < RUNSTAT_INVALID || status > RUNSTAT_READY) return "";
    return RUN_STATUS_TEXTS[status];
}

int getBusyState() {
    if (s_cmd.hasInterruption) return 2;
    switch (g_runStatus) {
    case RUNSTAT_ATTN:
    case RUNSTAT_ERROR:
    case RUNSTAT_PAUSE:
    case RUNSTAT_STEP:
    case RUNSTAT_EXEC:
        return 2;
    case RUNSTAT_READY:
        return 1;
    default:
        return 0;
    }
}

void notifyCanClose(int previousBusy) {
    int busy = getBusyState();
    if ((busy == 2) == (previousBusy == 2)) return;
    if (clientLinkUp()) setCanCloseAsync(busy != 2);
}

void setRunStatus(int status) {
    if (!(status >= RUNSTAT_INVALID && status <= RUNSTAT_READY)) {
        reportAssertion(__LINE__, __FILE__, "BETWEEN(RUNSTAT_INVALID, RUNSTAT_READY, status)");
        return;
    }
    int before = getBusyState();
    g_runStatus = status;
    notifyCanClose(before);
}

void showRunStatus(int status) {
    if (s_cmd.statusLineMode == status) return;
    s_cmd.statusLineMode = status;
    updateStatusLinePart(STATUS_PART_MODE, attribute(), runStatusText(status));
}

void setStatusLineMode(const char* text) {
    updateStatusLinePart(STATUS_PART_MODE, attribute(), text);
    s_cmd.statusLineMode = STATUS_LINE_MODE_TEXT;
}

// ---------------------------------------------------------------------------
// The interrupted run and the pending program

void setLastFlowInterrupt(const InterruptedRun* run) {
    int before = getBusyState();
    s_cmd.hasInterruption = run != nullptr;
    s_cmd.interruption = run ? *run : InterruptedRun();
    notifyCanClose(before);
}

const InterruptedRun* lastFlowInterrupt() { return s_cmd.hasInterruption ? &s_cmd.interruption : nullptr; }

void takePendingProgram() {
    if (!g_pendingProgram) return;
    t.curpcb = g_pendingProgram;
    g_pendingProgram = nullptr;
}

void setPendingCommand(const char* text) {
    s_cmd.pending = text ? text : "";
    s_cmd.pendingOrigin = Origin::Pending;
}

void setAutoNumbering(int nextLine, int increment) {
    s_cmd.autoLine = increment > 0 && nextLine >= 1 && nextLine <= MAX_TYPED_LINE_NUMBER ? nextLine : 0;
    s_cmd.autoIncrement = s_cmd.autoLine ? increment : 0;
}

int lastErrorShown() { return s_cmd.lastErrorShown; }
int lastErrorColumn() { return s_cmd.errorColumn; }

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// Dispatches a command whose keyword ends at keywordEnd within text.
int dispatchCommand(std::string& text, int entry, int keywordLength, size_t keywordEnd, int& errorPosition) {
    const CommandEntry* row = commandEntry(entry);
    lmassert(row != nullptr);
    if (!row) return 0;
    // The comment is cut, blanks and tabs after the keyword skipped and a run
    // of commas there turned into blanks.
    int end = findCommentStart(text.c_str(), false);
    if (end >= 0 && size_t(end) < text.size()) text.resize(size_t(end));
    size_t argument = std::min(keywordEnd, text.size());
    while (argument < text.size() && (isBlankChar(text[argument]) || text[argument] == ',')) {
        if (text[argument] == ',') text[argument] = ' ';
        ++argument;
    }
    if ((row->flags & CMD_FULL_KEYWORD) && size_t(keywordLength) < std::strlen(row->keyword)) {
        g_lastCommandError = 3;  // a prefix of SORT or INDEX is a statement
        return 0;
    }
    bool hasArgument = argument < text.size();
    switch (row->code) {
    case CMD_FRE:
    case CMD_HELP:
        errorPosition = int(keywordEnd);
        g_lastCommandError = -1000;  // unidentified source remaining
        return 0;
    case CMD_LINK: {
        // LINK followed by a line processes that line.
        for (size_t i = 0; i < argument; ++i) text[i] = ' ';
        size_t slash = text.find('/', argument);
        if (slash != std::string::npos) text.resize(slash);
        g_lastCommandError = 1;
        return 0;
    }
    case CMD_TIME:
    case CMD_DATE:
        if (!hasArgument) {
            s_cmd.inputLine = row->code == CMD_TIME ? "TIME$" : "DATE$('y/m/d')";
            g_lastCommandError = 2;
            return 0;
        }
        break;
    default:
        break;
    }
    if (row->flags & CMD_SHOW_KEYWORD) setStatusLineMode(row->keyword);
    CommandCall call{text, entry, row->code, keywordLength, int(argument), -1, s_cmd.inputLine};
    CommandHandler handler = row->handler ? row->handler : unsupportedCommand;
    int result = handler(call);
    errorPosition = call.errorPosition;
    return result;
}

}  // namespace

int executeCommand(std::string& text, int entry, int keywordLength, int& errorPosition) {
    size_t start = firstNonBlank(text);
    return dispatchCommand(text, entry, keywordLength, start + size_t(keywordLength), errorPosition);
}

bool commandFromProcFile() { return s_cmd.commandOrigin == Origin::Proc; }

int executeCommandText(const char* text) {
    std::string line = text ? text : "";
    std::vector<char> word(line.size() * 3 + 16, 0);
    if (normalizeSourceLine(line.c_str(), word.data(), int(word.size())) < 0) return 1006;
    int length = 0;
    int entry = lookupKeyword(word.data(), g_commandKeywords, g_commandIndex, &length);
    if (!entry) return 1006;
    int position = -1;
    int saved = g_lastCommandError;
    g_lastCommandError = 0;
    executeCommand(line, entry, length, position);
    int result = g_lastCommandError < 0 ? -g_lastCommandError : 0;
    g_lastCommandError = saved;
    logLine(line, true);
    return result;
}

// ---------------------------------------------------------------------------
// The command-mode cycle

namespace {

// The statement codes of a stored line's clauses.
std::vector<uint8_t> statementCodes(const LineTableEntry* line) {
    std::vector<uint8_t> codes;
    const uint8_t* p = line->codePointer;
    const uint8_t* end = p + line->codeLength();
    while (p && p < end && *p < HIGH_TERMINATE_CLAUSE) {
        const uint8_t* item = skipClause(p);
        if (item >= end) break;
        codes.push_back(*item & ITEM_CODE_MASK);
        p = skipOperators(item);
    }
    return codes;
}

// Link errors that an immediate statement shows; block-structure errors of
// the program are left for RUN.
bool linkErrorShown(int result, bool blockLine) {
    return blockLine || result <= -1150 || (result >= -1100 && result <= -400);
}

// A line that did not compile: its dictionary entries are dropped and the
// error is shown at its position.
Next compileFailed(int error, const std::string& text, Origin origin, int target) {
    int position = g_compile.errorPosition;
    dropPendingEntries();
    return showError(error, text, position, origin, target);
}

Next runImmediate(const std::string& text, Origin origin, int target) {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb) return showError(9000, text, -1, origin, target);
    // The entries of earlier statements go back to the free entries first:
    // a session that runs statement after statement (a debugger's
    // evaluations) never fills the line table.
    recycleLineEntries(pcb);
    int index = -1;
    int result = compileSourceLine(text.c_str(), index);
    if (result < 0) return compileFailed(-result, text, origin, target);
    if (index < 0) return Next::Prompt;
    LineTableEntry* line = pcb->line(index);
    std::vector<uint8_t> codes = statementCodes(line);
    setRunStatus(target);
    bool stopOrEnd = !codes.empty() && (codes[0] == ST_STOP || codes[0] == ST_END);
    bool blockLine = (line->lineNumber & LF_NEEDS_LINK) != 0;
    if (!stopOrEnd && (!pcb->isLinked() || blockLine)) {
        int linked = linkProgram(false, false);
        if (linked < 0 && linked != -1 && linkErrorShown(linked, blockLine)) {
            showLinkErrorPosition();
            return showError(-linked, text, -1, origin, target);
        }
    }
    int busy = getBusyState();
    if (busy == 0 && g_commandHooks.resetProgramState) {
        int16_t error = pcb->lastError, errorLine = pcb->errorLine, errorClause = pcb->errorClauseOffset;
        int reset = g_commandHooks.resetProgramState(pcb);
        pcb->lastError = error;
        pcb->errorLine = errorLine;
        pcb->errorClauseOffset = errorClause;
        // An array the program declares too big (2082, 2083) stops RUN; a
        // typed statement runs all the same, the array without elements.
        if (reset < 0 && reset != -2082 && reset != -2083) return showError(-reset, text, -1, origin, target);
    }
    const InterruptedRun* run = lastFlowInterrupt();
    if (run && run->screen && *run->screen == 0 && target != RUNSTAT_EXEC && target != RUNSTAT_STEP &&
        console() && clientLinkUp()) {
        int32_t id = 0;
        if (saveScreenCall(console()->ufnbr, &id) == 0) *run->screen = id;
    }
    if (g_commandHooks.pushImmediateFrame) {
        int error = g_commandHooks.pushImmediateFrame(pcb, index, g_runStatus);
        if (error) return showError(error, text, -1, origin, target);
    } else {
        // Without the run loop's frame nothing could run this line.
        lmassert(g_services.runLoop == nullptr);
    }
    logLine(text, origin == Origin::Exec);
    g_actionCode = ACTION_RUN;
    s_cmd.autoLine = s_cmd.autoIncrement = 0;
    return Next::ReturnStarted;
}

Next storeNumberedLine(const std::string& text, int lineNumber, Origin origin, int target) {
    if (!t.curpcb) return showError(9000, text, -1, origin, target);
    if (s_cmd.offeredAutoLine && lineNumber != s_cmd.offeredAutoLine) s_cmd.autoLine = s_cmd.autoIncrement = 0;
    int index = -1;
    int result = compileSourceLine(text.c_str(), index);
    if (result < 0) return compileFailed(-result, text, origin, target);
    if (s_cmd.autoIncrement && s_cmd.offeredAutoLine == lineNumber) {
        int next = lineNumber + s_cmd.autoIncrement;
        s_cmd.autoLine = next <= MAX_TYPED_LINE_NUMBER ? next : 0;
        if (!s_cmd.autoLine) s_cmd.autoIncrement = 0;
    }
    bool quiet = !s_cmd.typedLine && ((origin == Origin::Proc && s_cmd.echoOff) || origin == Origin::Exec);
    if (!quiet) consoleAction(SCREEN_NEW_LINE);
    logLine(text, origin == Origin::Exec);
    return Next::Prompt;
}

Next processLine(std::string text, Origin origin, int target);

Next runCommand(std::string text, int entry, int keywordLength, size_t keywordEnd, Origin origin, int target) {
    const CommandEntry* row = commandEntry(entry);
    logMessage(8, "Command entered %s", text.c_str());
    int position = -1;
    g_lastCommandError = 0;
    s_cmd.inputLine.clear();
    if (dispatchCommand(text, entry, keywordLength, keywordEnd, position) != 0) {
        s_cmd.inputLine.clear();
        s_cmd.autoLine = s_cmd.autoIncrement = 0;
        if (row && row->code != CMD_CHAIN_CONTINUE) logLine(text, origin == Origin::Exec);
        return Next::Return;
    }
    int next = g_lastCommandError;
    if (next == -1 || next == 4) {
        logLine(text, origin == Origin::Exec);
        bool quiet = !s_cmd.typedLine && ((origin == Origin::Proc && s_cmd.echoOff) || origin == Origin::Exec);
        if (!quiet) consoleAction(SCREEN_NEW_LINE);
        return Next::Prompt;
    }
    if (next < 0) return showError(-next, text, position, origin, target);
    switch (next) {
    case 1:
        return processLine(text, origin, target);
    case 2: {
        std::string followUp;
        followUp.swap(s_cmd.inputLine);
        return processLine(followUp, Origin::Internal, target);
    }
    case 3:
        return runImmediate(text, origin, target);
    default:
        return Next::Prompt;
    }
}

// Classifies one line and processes it.
Next processLine(std::string text, Origin origin, int target) {
    g_lastCommandError = 0;
    if (origin != Origin::Internal) s_cmd.commandOrigin = origin;
    std::vector<char> buffer(text.size() * 3 + 16, 0);
    char* word = buffer.data();
    int consumed = normalizeSourceLine(text.c_str(), word, int(buffer.size()));
    if (consumed < 0) return showError(-consumed, text, 0, origin, target);
    size_t wordStart = firstNonBlank(text);
    size_t after = size_t(consumed);

    if (isDigit(word[0])) {
        size_t digits = 0;
        long number = 0;
        while (isDigit(word[digits]) && digits < 7) number = number * 10 + (word[digits++] - '0');
        // A program line: a number 1..99999 alone or followed by a blank.
        // Before ELSE and "!" the word keeps that blank ("70 ").
        bool keptBlank = word[digits] == ' ' && word[digits + 1] == 0;
        bool numberWord = (word[digits] == 0 || keptBlank) && number >= 1 && number <= MAX_TYPED_LINE_NUMBER &&
                          (keptBlank || after >= text.size() || isBlankChar(text[after]));
        if (numberWord && firstNonBlank(text, after) < text.size()) return storeNumberedLine(text, int(number), origin, target);
        if (numberWord && s_cmd.offeredAutoLine && number == s_cmd.offeredAutoLine) {
            // Only the offered AUTO number: AUTO ends, nothing is stored.
            s_cmd.autoLine = s_cmd.autoIncrement = 0;
            if (s_cmd.typedLine) consoleAction(SCREEN_NEW_LINE);
            return Next::Prompt;
        }
        return runImmediate("PRINT " + text, origin, target);
    }
    std::string first(word);
    // A drive letter and a colon changes the drive like CHDIR.
    if (text.size() == wordStart + 2 && isLetter(text[wordStart]) && text[wordStart + 1] == ':')
        return processLine("ch " + text.substr(wordStart), origin, target);
    int length = 0;
    int entry = first.empty() ? 0 : lookupKeyword(word, g_commandKeywords, g_commandIndex, &length);
    const CommandEntry* row = commandEntry(entry);
    if (row && (row->flags & CMD_INTERNAL) && origin != Origin::Internal) entry = 0;
    if (entry) {
        return runCommand(text, entry, length, wordStart + size_t(length), origin, target);
    }
    if (!first.empty() && lookupKeyword(word, g_statementKeywords, g_statementIndex, &length))
        return runImmediate(text, origin, target);
    if (first.empty()) {
        if (origin == Origin::Keyboard && g_commandHooks.emptyEnter && g_commandHooks.emptyEnter()) return Next::Prompt;
        int depth = g_commandHooks.procDepth ? g_commandHooks.procDepth() : 0;
        // The empty line stands for GO in STEP status: dispatched with no
        // keyword typed, so that GO keeps the trace and step settings.
        if (g_runStatus == RUNSTAT_STEP && depth == 0) {
            int goEntry = lookupKeyword("GO", g_commandKeywords, g_commandIndex, &length);
            if (goEntry) return runCommand("GO", goEntry, 0, 2, Origin::Internal, target);
            return processLine("GO", Origin::Internal, target);
        }
        return Next::Prompt;
    }
    if (first.compare(0, 4, "PROC") == 0) {
        int procEntry = lookupKeyword("PROC", g_commandKeywords, g_commandIndex, &length);
        return runCommand(text, procEntry, 4, std::min(wordStart + 5, text.size()), origin, target);
    }
    if (first == "REN") {
        int renameEntry = lookupKeyword("RENAME", g_commandKeywords, g_commandIndex, &length);
        return runCommand(text, renameEntry, 3, std::min(wordStart + 4, text.size()), origin, target);
    }
    if (first.compare(0, 2, "CD") == 0 &&
        (first.size() == 2 || first[2] == '.' || first[2] == '/' || first[2] == '\\'))
        return processLine("ch " + text.substr(wordStart + 2), origin, target);
    return runImmediate("PRINT " + text, origin, target);
}

// Whether a program line executed the EXEC text and can go on after it (an
// immediate line that executed it has ended).
bool execCanContinue() {
    const InterruptedRun* run = lastFlowInterrupt();
    return run && run->lineIndex >= 0;
}

// The target run status for the time command mode waits for input.
int enterCommandMode() {
    ProgramControlBlock* pcb = t.curpcb;
    const InterruptedRun* run = lastFlowInterrupt();
    int target = RUNSTAT_INVALID;
    if (g_actionCode == ACTION_UTILITY_DONE) {
        g_actionCode = ACTION_COMMAND;
        if (!s_cmd.pending.empty()) {
            logLine(s_cmd.pending, false);
            s_cmd.pending.clear();
        }
        if (!run && pcb) {
            freeProgramTables(pcb);
            if (!allocatePCBTables(1500, 200, pcb)) fatalError("NOCORE", 99);
        }
        target = run ? run->savedStatus : RUNSTAT_INVALID;
        if (g_runStatus == RUNSTAT_ERROR && pcb) {
            showError(pcb->lastError, std::string(), -1, Origin::Internal, target);
            return target;
        }
        setRunStatus(target);
        return target;
    }
    if (g_runStatus == RUNSTAT_CHAIN) {
        showRunStatus(RUNSTAT_CHAIN);
        setRunStatus(RUNSTAT_READY);
        if (!s_cmd.pending.empty()) logLine(s_cmd.pending, false);
        // The CHAIN statement left the program's name as the pending text.
        keepRunProgramName(s_cmd.pending);
        s_cmd.pending = std::string("Z\x01 C");
        s_cmd.pendingOrigin = Origin::Internal;
        return RUNSTAT_READY;
    }
    // An unnumbered statement that failed while it ran stopped with status 4
    // and left its error; it is shown like any failure of a typed line (an
    // abandoned statement shows nothing).
    int immediateError = 0;
    if (pcb && pcb->lineStatus == LINE_IMMEDIATE && g_runStatus == RUNSTAT_PAUSE && t.currentError != ERR_ATTENTION_KEY &&
        t.currentError != ERR_DEBUGGER_BREAK)
        immediateError = t.currentError;
    t.currentError = 0;
    if (run) {
        target = run->savedStatus;
        if (g_runStatus != RUNSTAT_ERROR) setRunStatus(target);
    } else if (pcb && pcb->lineStatus == LINE_IMMEDIATE) {
        target = RUNSTAT_READY;
    }
    if (immediateError) showError(immediateError, std::string(), -1, Origin::Internal, target);
    // Only a run that ended leaves the flow stack empty; a run stopped on its
    // last line has LINE_END as its next line too but keeps its scope frame.
    if (!run && pcb && pcb->lineStatus == LINE_END && g_commandHooks.flowStackEmpty &&
        !g_commandHooks.flowStackEmpty())
        reportAssertion(__LINE__, __FILE__, "flowStackNext == flowStackBase");
    if (run && run->lineIndex >= 0) {
        char position[32];
        std::snprintf(position, sizeof position, "%05i:%02i", run->lineNumber, run->clause);
        updateStatusLinePart(STATUS_PART_POSITION, attribute(), position);
    }
    // The text an EXECUTE statement left: processed as an EXEC text (a
    // leading "*" dropped), after which GO lets the program go on.
    if (g_runStatus == RUNSTAT_EXEC && !s_cmd.pending.empty() && s_cmd.pendingOrigin == Origin::Pending) {
        if (s_cmd.pending[0] == '*') s_cmd.pending.erase(0, 1);
        s_cmd.pendingOrigin = Origin::Exec;
        s_cmd.execGoPending = true;
    } else if (s_cmd.execGoPending && s_cmd.pending.empty()) {
        // The EXEC text was an immediate statement that has run.
        s_cmd.execGoPending = false;
        if (g_runStatus != RUNSTAT_ERROR && execCanContinue()) {
            s_cmd.pending = "GO";
            s_cmd.pendingOrigin = Origin::Internal;
        }
    }
    if (target == RUNSTAT_EXEC && s_cmd.pending.empty()) {
        if (g_runStatus == RUNSTAT_ERROR && pcb) {
            showError(pcb->lastError, std::string(), -1, Origin::Internal, target);
        } else {
            if (!s_cmd.execText.empty() && s_cmd.execText[0] == '*') s_cmd.execText.erase(0, 1);
            s_cmd.pending.swap(s_cmd.execText);
            s_cmd.pendingOrigin = Origin::Exec;
            s_cmd.execGoPending = true;
        }
    }
    return target;
}

// Reads one line from the console; false when the session must end.
bool readConsoleLine(int target, std::string& line, int& key) {
    s_cmd.typedLine = false;
    showRunStatus(target == RUNSTAT_INVALID ? RUNSTAT_READY : target);
    showProgramName();
    for (;;) {
        line = s_cmd.initialInput;
        s_cmd.initialInput.clear();
        s_cmd.offeredAutoLine = 0;
        if (s_cmd.autoLine && line.empty()) {
            char number[16];
            std::snprintf(number, sizeof number, "%05i ", s_cmd.autoLine);
            line = number;
            s_cmd.offeredAutoLine = s_cmd.autoLine;
        }
        g_stubSession.inputState.keyValue = KEY_ENTER;
        // A connected debugger hears that input is awaited; a command it
        // queued (before or during the input) becomes the line. A statement
        // that ran to its end at the prompt leaves RUN behind (the clean-up
        // ends that run): the debugger hears READY, as the status line shows.
        // A prompt without a run status (after a LIST, a SORT) is the idle
        // command state the status line shows as READY: so the debugger hears it.
        int status = g_runStatus == RUNSTAT_RUN && target == RUNSTAT_READY ? RUNSTAT_READY : g_runStatus;
        if (status == RUNSTAT_INVALID) status = RUNSTAT_READY;
        if (g_commandHooks.enterInputMode) g_commandHooks.enterInputMode(status, s_cmd.commandError);
        s_cmd.commandError = 0;
        bool debuggerLine = g_commandHooks.waitWhileDebuggerHolds && !g_commandHooks.waitWhileDebuggerHolds();
        int result = debuggerLine ? 0 : lineInput(line);
        if (g_commandHooks.takeDebuggerCommand && g_commandHooks.takeDebuggerCommand(line)) result = 0;
        if (result == CLIENT_CONNECTION_FAILURE) {
            logMessage(0, "Command prompt was reached after a connection failure.  Exiting.");
            exitProcess(-1);
        }
        if (result == ERR_CLIENT_SHUTTING_DOWN) {
            logMessage(6, "The client is closing; the session ends.");
            return false;
        }
        if (result == ERR_ATTENTION_KEY || result == ERR_DEBUGGER_BREAK) continue;
        if (line.size() > size_t(INPUT_LINE_LENGTH)) line.resize(size_t(INPUT_LINE_LENGTH));
        size_t zero = line.find('\0');
        if (zero != std::string::npos) line.resize(zero);
        setStatusLineError(attribute(), 0);
        key = g_stubSession.inputState.keyValue < 0 ? KEY_ENTER : g_stubSession.inputState.keyValue;
        if (key > 100 && key != 102 && key != 104 && key != 116 && key != 124 && key != 125) continue;
        trimTrailing(line);
        return true;
    }
}

// Whether a typed line fills the whole input field: the 2000 characters of a
// command line, or every cell of a smaller console window.
bool fillsInputField(const std::string& line) {
    size_t cells = size_t(INPUT_LINE_LENGTH);
    if (UFCB* c = console(); c && c->rows >= 1 && c->ufreclen >= 1)
        cells = std::min(cells, size_t(c->rows) * size_t(c->ufreclen));
    return line.size() >= cells;
}

// Acts on the key that ended a console input: true when the text is to be
// processed as a line.
bool handleCommandKey(int key, std::string& line) {
    switch (key) {
    case KEY_HELP:
    case KEY_HELP_ALT:
        showHelp(line);
        return false;
    case KEY_RECALL_OLDER:
    case KEY_RECALL_NEWEST: {
        std::string recalled;
        if (g_commandHooks.recallCommand && g_commandHooks.recallCommand(key == KEY_RECALL_OLDER, recalled))
            putIntoInputLine(recalled, line.empty() ? PRINTLN_EMPTY : PRINTLN_REPLACE);
        return false;
    }
    case KEY_NEWPAGE:
        putIntoInputLine(line + " NEWPAGE", PRINTLN_EMPTY);
        return false;
    case KEY_LIST_FROM_START:
        putIntoInputLine("LIST 1-", PRINTLN_EMPTY);
        return false;
    case KEY_LIST_TO_END:
        putIntoInputLine("LIST -99999", PRINTLN_EMPTY);
        return false;
    case KEY_SELECT_PROGRAM:
        return false;
    case KEY_DEBUG_CONNECT:
        if (line.empty()) {
            putIntoInputLine("DEBUG CONNECT", PRINTLN_EMPTY);
            return false;
        }
        return true;
    case 90:
    case 91:
    case 102:
    case 104:
    case 116:
    case 124:
    case 125:
        // The listing-position keys need a listing position; without one the
        // input is read again.
        return false;
    default:
        if (key >= KEY_STEP_FIRST && key <= KEY_STEP_LAST) {
            const InterruptedRun* run = lastFlowInterrupt();
            if (run && (g_runStatus == RUNSTAT_RUN || g_runStatus == RUNSTAT_ATTN ||
                        g_runStatus == RUNSTAT_ERROR || g_runStatus == RUNSTAT_STEP))
                setRunStatus(RUNSTAT_STEP);
        }
        return true;
    }
}

// The next line to process: pending text, a PROC line, or console input.
// False when the session must end.
bool nextLine(int target, std::string& line, Origin& origin) {
    if (!g_pendingInput.empty()) {
        line.swap(g_pendingInput);
        g_pendingInput.clear();
        origin = Origin::Pending;
        return true;
    }
    if (!s_cmd.pending.empty()) {
        line.swap(s_cmd.pending);
        s_cmd.pending.clear();
        origin = s_cmd.pendingOrigin;
        s_cmd.pendingOrigin = Origin::Pending;
        return true;
    }
    if (s_cmd.procError) {
        setRunStatus(RUNSTAT_PROC);
        showRunStatus(RUNSTAT_PROC);
    } else if (g_commandHooks.readProcLine) {
        bool echo = false, loading = false;
        if (g_commandHooks.readProcLine(line, echo, loading) == 1) {
            int status = loading ? RUNSTAT_LOAD : RUNSTAT_PROC;
            setRunStatus(status);
            showRunStatus(status);
            s_cmd.echoOff = !echo;
            if (!line.empty() && line[0] == ':') {
                // A label line: the label word is removed.
                size_t end = line.find_first_of(" \t");
                line = end == std::string::npos ? std::string() : line.substr(end + 1);
            }
            origin = Origin::Proc;
            return true;
        }
    }
    for (;;) {
        int key = KEY_ENTER;
        if (!readConsoleLine(target, line, key)) return false;
        if (!handleCommandKey(key, line)) continue;
        if (fillsInputField(line)) {
            // What was typed beyond the field was cut off by the client: the
            // line is refused as too long rather than compiled cut short.
            showError(1060, line, -1, Origin::Keyboard, target);
            continue;
        }
        size_t start = firstNonBlank(line);
        std::string rest = line.substr(start);
        s_cmd.typedLine = !(equalsNoCase(rest, "GO") || equalsNoCase(rest, "GOTO"));
        if (line.size() >= 4 && equalsNoCase(line.substr(line.size() - 4), "ELSE")) line += ' ';
        origin = Origin::Keyboard;
        return true;
    }
}

}  // namespace

int commandMode() {
    g_lastCommandError = 0;
    int target = enterCommandMode();
    for (;;) {
        std::string line;
        Origin origin = Origin::Keyboard;
        if (!nextLine(target, line, origin)) {
            g_actionCode = ACTION_END_SESSION;
            return 0;
        }
        Next next = processLine(line, origin, target);
        if (next == Next::ReturnStarted) return 1;
        if (next == Next::Return) return 0;
        if (origin == Origin::Exec && s_cmd.execGoPending && s_cmd.pending.empty()) {
            // The EXECUTE text is done: the program that executed it goes on.
            s_cmd.execGoPending = false;
            if (!execCanContinue()) continue;
            s_cmd.pending = "GO";
            s_cmd.pendingOrigin = Origin::Internal;
        }
    }
}

void bindCommandMode() {
    g_services.commandMode = [] { commandMode(); };
    g_services.notifyCanClose = notifyCanClose;
}

#ifdef LM_TEST_HOOKS
void setConsoleIoForTest(int (*lineInput)(std::string& line),
                         int (*screenAction)(UFCB* console, int action, float row, float column)) {
    s_testLineInput = lineInput;
    s_testScreenAction = screenAction;
}

void resetCommandModeForTest() {
    s_cmd = CommandState();
    g_lastCommandError = 0;
}
#endif
