#include "proc.h"

#include "basic.h"
#include "command.h"
#include "common.h"
#include "file_os.h"
#include "keywords.h"
#include "logger.h"
#include "names.h"
#include "oscmd.h"
#include "progcmds.h"
#include "qdserver.h"
#include "qdfile.h"
#include "run.h"
#include "settings.h"
#include "share.h"
#include "startup.h"
#include "statline.h"
#include "status.h"
#include "text.h"
#include "version.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// PROC levels

struct ProcLevel {
    ProcLevel* next = nullptr;  // the enclosing level
    int handle = 0;
    int64_t position = 0;       // offset of the next unread byte
    int lineCount = 0;
    bool remFlag = false;       // PROCERR REM on this level
    bool savedEchoOff = false;  // the enclosing level's echo flag
    std::string name;           // the expanded file name
};

ProcLevel* s_level = nullptr;
int s_depth = 0;
bool s_echoOff = false;         // the current level does not echo
bool s_errorReturn = false;     // PROCERR RETURN
int s_starDepth = 0;            // depth at which a "*" level began, 0 none
int s_interruptDepth = 0;       // depth at which the levels of an interrupted run began

void showDepth() { setStatusLineLevel(s_depth, statusLineAttribute()); }

// Reads the line at position: false at the end of the file. The line is cut
// at PROC_LINE_LENGTH characters; *next is where the following line starts.
bool readLineAt(int handle, int64_t position, std::string& line, int64_t* next) {
    line.clear();
    char block[4096];
    int64_t at = position;
    bool any = false;
    for (;;) {
        if (qdSeekFile(handle, at, LM_SEEK_SET) < 0) return false;
        int n = qdReadFile(handle, block, int(sizeof block));
        if (n <= 0) {
            *next = at;
            return any;
        }
        any = true;
        for (int i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                *next = at + i + 1;
                return true;
            }
            if (line.size() < size_t(PROC_LINE_LENGTH)) line += block[i];
        }
        at += n;
    }
}

void trimLine(std::string& line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
}

// Whether a non-empty line follows the position.
bool hasFurtherLine(int handle, int64_t position) {
    std::string line;
    int64_t next = position;
    while (readLineAt(handle, next, line, &next)) {
        trimLine(line);
        if (!line.empty()) return true;
    }
    return false;
}

void releaseLevelFile(ProcLevel* level) {
    if (level->handle > 0) closeSharedFile(level->handle);
    level->handle = 0;
    // MERGE and EDIT work files go with their level.
    if (level->name.size() > 4 && startsWithNoCase(level->name.substr(level->name.size() - 4), ".$$$"))
        qdDeleteFile(level->name.c_str());
}

// Opens a level on a file; 0 or an error.
int pushLevel(const std::string& name) {
    char expanded[LM_MAX_PATH];
    if (expandFileName(name.c_str(), expanded, sizeof expanded) < 0) return getLmError();
    setRunStatus(RUNSTAT_PROC);
    showRunStatus(RUNSTAT_PROC);
    int handle = openSharedFile(0, expanded, nullptr, 0, SHAREMODE_INSHR);
    if (handle <= 0) return getLmError();
    auto* level = new ProcLevel;
    level->next = s_level;
    level->handle = handle;
    level->savedEchoOff = s_echoOff;
    level->name = expanded;  // as expanded: the work-file deletion needs the real name
    s_level = level;
    ++s_depth;
    showDepth();
    return 0;
}

// Ends the levels opened since the interruption, or all of them.
void endProcLevelsSinceInterruption() {
    int floor = s_interruptDepth > 0 ? s_interruptDepth - 1 : 0;
    while (s_depth > floor) endProcLevel();
}

// ---------------------------------------------------------------------------
// Commands

int procOptionWord(const char* text, int* length) {
    char word[16] = {};
    int n = 0;
    while (text[n] && text[n] != ' ' && n < 15) {
        word[n] = upperChar(text[n]);
        ++n;
    }
    *length = n;
    return lookupCommandOption(word);
}

int commandError(CommandCall& call, int position, int error) {
    call.errorPosition = position;
    g_lastCommandError = -error;
    return 0;
}

int procCommand(CommandCall& call) {
    const std::string& text = call.text;
    size_t at = size_t(call.argument);
    bool subproc = call.code == CMD_SUBPROC;
    bool driveName = at + 1 < text.size() && text[at + 1] == ':';
    if (!subproc && !driveName) {
        int length = 0;
        int option = at < text.size() ? procOptionWord(text.c_str() + at, &length) : 0;
        if (option == OPT_NOECHO || option == OPT_ECHO) {
            s_echoOff = option == OPT_NOECHO;
            g_lastCommandError = 4;
            return 0;
        }
    }
    bool star = at < text.size() && text[at] == '*';
    if (star) ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    char name[LM_MAX_PATH];
    int consumed = 0;
    if (at >= text.size() || parseQuotedName(text.c_str() + at, &consumed, name, sizeof name) < 0 || !name[0])
        return commandError(call, int(at), at >= text.size() ? 2220 : getLmError());

    // PROC read from a PROC file replaces its level; typed, it nests.
    if (!subproc && s_depth > 0 && commandFromProcFile()) {
        endProcLevel();
    } else if (!subproc && s_depth == 0) {
        s_errorReturn = false;
    }
    if (s_depth >= MAX_PROC_DEPTH) return commandError(call, call.argument, 2100);  // too many active procedures
    if (int e = pushLevel(name)) return commandError(call, int(at), e);
    if (lastFlowInterrupt() && s_interruptDepth == 0) s_interruptDepth = s_depth;
    if (star && s_starDepth == 0) s_starDepth = s_depth;
    g_lastCommandError = 4;
    return 0;
}

int procerrCommand(CommandCall& call) {
    int length = 0;
    int option = procOptionWord(call.text.c_str() + call.argument, &length);
    switch (option) {
    case OPT_STOP:
        s_errorReturn = false;
        break;
    case OPT_RETURN:
        s_errorReturn = true;
        if (t.curpcb) {
            t.curpcb->lastError = 0;
            t.curpcb->errorLine = 0;
        }
        break;
    case OPT_REM:
        if (s_level) s_level->remFlag = true;
        break;
    default:
        return commandError(call, call.argument, 1022);  // missing keyword
    }
    g_lastCommandError = 4;
    return 0;
}

// Reads forward for ":label" (once around the file); positions the level
// at that line. Nothing happens when the label is missing.
void skipToLabel(const std::string& label) {
    std::string line;
    for (int pass = 0; pass < 2; ++pass) {
        int64_t position = s_level->position;
        int64_t next = position;
        while (readLineAt(s_level->handle, position, line, &next)) {
            ++s_level->lineCount;
            if (line.size() > label.size() && line[0] == ':' &&
                upperText(line.substr(1, label.size())) == label &&
                (line.size() == label.size() + 1 || line[label.size() + 1] == ' ' || line[label.size() + 1] == '\r')) {
                s_level->position = position;
                --s_level->lineCount;
                return;
            }
            position = next;
        }
        s_level->position = 0;  // wrap around once
        s_level->lineCount = 0;
    }
}

int skipCommand(CommandCall& call) {
    if (s_depth == 0) return commandError(call, call.argument, 1001);
    std::string& text = call.text;
    std::string argument = text.substr(size_t(call.argument));
    size_t ifAt = upperText(argument).find(" IF ");
    if (ifAt != std::string::npos) {
        std::string condition = argument.substr(ifAt + 4);
        std::string target = argument.substr(0, ifAt);
        text = "IF " + condition + " THEN EXECUTE '*SKIP " + target + "'";
        setRunStatus(RUNSTAT_READY);
        g_actionCode = 0;
        g_lastCommandError = 3;
        return 0;
    }
    size_t start = argument.find_first_not_of(' ');
    if (start == std::string::npos) return commandError(call, call.argument, 1022);
    std::string word = argument.substr(start, argument.find(' ', start) - start);
    if (isDigit(word[0])) {
        int count = 0;
        for (char c : word) {
            if (!isDigit(c)) return commandError(call, call.argument, 1006);
            count = count < 100000 ? count * 10 + (c - '0') : count;
        }
        std::string line;
        for (int i = 0; i < count; ++i) {
            int64_t next = 0;
            if (!readLineAt(s_level->handle, s_level->position, line, &next)) break;
            s_level->position = next;
            ++s_level->lineCount;
        }
    } else {
        skipToLabel(upperText(word));
    }
    g_lastCommandError = 4;
    return 0;
}

// ---------------------------------------------------------------------------
// Command history

LogCommand* s_history = nullptr;
int s_historyCount = 0;
LogCommand* s_recall = nullptr;  // the entry recalled last, null: none yet

void trimHistory() {
    int limit = g_programSettings.maxRecall;
    LogCommand** slot = &s_history;
    for (int i = 0; *slot && i < limit; ++i) slot = &(*slot)->next;
    while (*slot) {
        LogCommand* gone = *slot;
        *slot = gone->next;
        if (s_recall == gone) s_recall = nullptr;
        delete gone;
    }
}

void newLogCommand(const std::string& text) {
    auto* entry = new LogCommand(text);
    entry->next = s_history;
    s_history = entry;
    s_recall = nullptr;
}

// EXECUTE "*..." texts are run without being logged.
bool executesStarText(const std::string& text) {
    bool examine = (text.size() > 10 && upperChar(text[0]) == 'E') || (text.size() > 20 && startsWithNoCase(text, "IF "));
    if (!examine) return false;
    std::string upper = upperText(text);
    for (size_t at = upper.find("EXECUTE "); at != std::string::npos; at = upper.find("EXECUTE ", at + 1)) {
        if (at > 0 && upper[at - 1] != ' ') continue;
        size_t q = upper.find_first_not_of(' ', at + 8);
        if (q != std::string::npos && (upper[q] == '"' || upper[q] == '\'') && q + 1 < upper.size() && upper[q + 1] == '*')
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// EDIT

struct EditState {
    std::string file;        // the edit file (QD name)
    bool hadLines = false;
    bool reloadPending = false;
} s_edit;

bool programHasLines() {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb) return false;
    for (int i = 0; i < pcb->m_lineCount; ++i)
        if (pcb->lineptr[i].next() != LINE_IMMEDIATE && pcb->lineptr[i].next() != LINE_END) return true;
    return false;
}

int readWholeFile(const std::string& name, std::string& out) {
    int handle = qdOpenFile(name.c_str(), nullptr, 0, 0);
    if (handle <= 0) return getLmError();
    out.clear();
    char block[4096];
    int n;
    while ((n = qdReadFile(handle, block, int(sizeof block))) > 0) out.append(block, size_t(n));
    int e = n < 0 ? getLmError() : 0;
    qdCloseFile(handle);
    return e;
}

int writeWholeFile(const std::string& name, const std::string& bytes) {
    int handle = qdOpenFile(name.c_str(), nullptr, 2, 2);
    if (handle <= 0) return getLmError();
    int e = 0;
    if (!bytes.empty() && qdWriteFile(handle, bytes.data(), int(bytes.size())) != int(bytes.size())) e = getLmError();
    qdCloseFile(handle);
    return e;
}

int reloadEditedFile() {
    s_edit.reloadPending = false;
    std::string edited;
    if (int e = readWholeFile(s_edit.file, edited)) return e;
    std::string work = workFileName(1, ".$$$");
    if (work.empty()) return getLmError();
    std::string procText;
    if (s_edit.hadLines) {
        std::string listingFile = workFileName(2, ".$$$");
        if (listingFile.empty()) return getLmError();
        std::string command = "LIST >\"" + listingFile + "\"";
        if (int e = executeCommandText(command.c_str())) return e;
        std::string listing;
        int e = readWholeFile(listingFile, listing);
        qdDeleteFile(listingFile.c_str());
        if (e) return e;
        if ((e = compareSources(edited, listing, procText))) return e;
    } else {
        procText = edited;
    }
    if (int e = writeWholeFile(work, procText)) {
        qdDeleteFile(work.c_str());
        return e;
    }
    bool echoOff = s_echoOff;
    s_echoOff = false;  // the work file's lines show as they enter
    std::string command = "SUBPROC " + work;
    int e = executeCommandText(command.c_str());
    if (e) {
        s_echoOff = echoOff;
        qdDeleteFile(work.c_str());
        return e;
    }
    if (s_level) s_level->savedEchoOff = echoOff;
    if (g_programSettings.editorRemove) qdDeleteFile(s_edit.file.c_str());
    return 0;
}

int editCommand(CommandCall& call) {
    if (g_programSettings.editorCommand.empty()) return commandError(call, call.argument, 9307);
    std::string argument = call.text.substr(size_t(call.argument));
    bool keep = false, skipEditor = false;
    size_t at = 0;
    for (;;) {
        at = argument.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        if (argument[at] == '-') keep = true, ++at;
        else if (argument[at] == '~') skipEditor = true, ++at;
        else break;
    }
    if (at != std::string::npos && at < argument.size()) {
        std::string load = "LOAD " + argument.substr(at);
        if (int e = executeCommandText(load.c_str())) return commandError(call, call.argument, e);
    }

    ProgramControlBlock* pcb = t.curpcb;
    std::string base = pcb && std::strcmp(pcb->progname, LM_RELEASE_TEXT) != 0 ? pcb->progname : "MySpace";
    const char* part = fileNamePart(base.c_str());
    const char* dot = std::strrchr(part, '.');
    if (dot) base.resize(size_t(dot - base.c_str()));
    char name[LM_MAX_PATH];
    if (optionValue(73))
        std::snprintf(name, sizeof name, "%s-%i.lms", base.c_str(), getAssignedWsid());
    else
        std::snprintf(name, sizeof name, "%s.lms", base.c_str());
    if (std::strpbrk(name, "?*")) return commandError(call, call.argument, 1112);
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) < 0) return commandError(call, call.argument, getLmError());
    char osPath[LM_MAX_PATH];
    if (qdNameToOsPath(expanded, osPath, sizeof osPath) < 0) return commandError(call, call.argument, getLmError());
    if (std::strlen(osPath) > 509) return commandError(call, call.argument, 4129);  // file name is too long
    s_edit.file = expanded;

    if (int e = executeCommandText("CLEAR PROC")) return commandError(call, call.argument, e);
    s_edit.hadLines = programHasLines();
    if (!keep && !skipEditor) {
        int e = 0;
        if (s_edit.hadLines) {
            std::string list = "LIST >\"" + s_edit.file + "\"";
            e = executeCommandText(list.c_str());
        } else {
            e = writeWholeFile(s_edit.file, std::string());
        }
        if (e) return commandError(call, call.argument, e);
    }
    if (!skipEditor) {
        std::string command = g_programSettings.editorCommand + " \"" + osPath + "\"";
        uint32_t flags = SHELL_CLIENT | SHELL_NO_SHELL | (g_programSettings.editorNowait ? 0 : SHELL_NO_WAIT);
        if (int e = executeOsCommand(flags, command.c_str())) return commandError(call, call.argument, e);
    }
    if (g_programSettings.editorNowait || skipEditor) {
        if (int e = reloadEditedFile()) return commandError(call, call.argument, e);
    } else {
        updateStatusLinePart(STATUS_PART_NAME, statusLineAttribute(), "Press Enter when editing is complete...");
        s_edit.reloadPending = true;
    }
    g_lastCommandError = 4;
    return 0;
}

// The numbered lines of a source text: number -> whole line.
int numberedLines(const std::string& text, std::map<int, std::string>& lines) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        trimLine(line);
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        long number = 0;
        size_t i = start;
        while (i < line.size() && isDigit(line[i]) && number <= 99999) number = number * 10 + (line[i++] - '0');
        if (i == start) return 1154;
        if (number > 99999) return 434;  // bad line number in editor
        if (!lines.emplace(int(number), line.substr(start)).second) return 1156;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

LogCommand::LogCommand(const std::string& t) : text(t) { ++s_historyCount; }
LogCommand::~LogCommand() { --s_historyCount; }

int procLevelDepth() { return s_depth; }

void endProcLevel() {
    ProcLevel* level = s_level;
    if (!level) return;
    s_echoOff = level->savedEchoOff;
    releaseLevelFile(level);
    s_level = level->next;
    if (s_starDepth == s_depth) s_starDepth = 0;
    if (s_interruptDepth == s_depth) s_interruptDepth = 0;
    --s_depth;
    delete level;
    showDepth();
    if (s_depth == 0) setRunStatus(RUNSTAT_INVALID);
}

void endAllProcLevels() {
    while (s_level) endProcLevel();
}

int openProcLevel(const std::string& name) { return pushLevel(name); }

int readProcLine(std::string& line, bool& echo) {
    while (s_level) {
        int64_t next = 0;
        if (!readLineAt(s_level->handle, s_level->position, line, &next)) {
            endProcLevel();
            continue;
        }
        s_level->position = next;
        ++s_level->lineCount;
        trimLine(line);
        if (line.empty()) continue;
        echo = !s_echoOff;
        // The last line of a file runs with its level closed already, unless
        // it opens another PROC.
        if (!hasFurtherLine(s_level->handle, s_level->position) && !startsWithNoCase(line, "PROC ")) endProcLevel();
        return 1;
    }
    return 0;
}

void logCommandLine(const std::string& text, bool noLog) {
    if (text.empty()) return;
    bool never = startsWithNoCase(text, "LIST *") || startsWithNoCase(text, "MERGE <") ||
                 startsWithNoCase(text, "SUBPROC *") || (text.size() >= 2 && text[0] == 'Z' && (text[1] == 1 || text[1] == 2));
    if (!never && executesStarText(text)) noLog = true;
    if (!never && !noLog) {
        bool inStarLevel = s_starDepth > 0 && s_depth >= s_starDepth;
        bool numbered = isDigit(text[text.find_first_not_of(' ') == std::string::npos ? 0 : text.find_first_not_of(' ')]);
        if (!inStarLevel || (numbered && t.curpcb && t.curpcb->editState != 0)) newLogCommand(text);
    }
    trimHistory();
}

bool recallCommand(bool older, std::string& text) {
    if (!s_history) return false;
    // Older steps back and wraps to the newest after the oldest.
    if (!older || !s_recall || !s_recall->next)
        s_recall = s_history;
    else
        s_recall = s_recall->next;
    text = s_recall->text;
    return true;
}

int commandHistoryCount() { return s_historyCount; }

void clearCommandHistory() {
    while (s_history) {
        LogCommand* next = s_history->next;
        delete s_history;
        s_history = next;
    }
    s_recall = nullptr;
}

int compareSources(const std::string& edited, const std::string& listing, std::string& out) {
    std::map<int, std::string> table;
    if (int e = numberedLines(edited, table)) return e;
    std::map<int, std::string> listed;
    if (int e = numberedLines(listing, listed)) return e;
    out.clear();
    auto pending = table.begin();
    for (const auto& [number, text] : listed) {
        for (; pending != table.end() && pending->first < number; ++pending) out += pending->second + "\n";
        if (pending != table.end() && pending->first == number) {
            if (pending->second != text) out += pending->second + "\n";
            ++pending;
        } else {
            out += "del " + std::to_string(number) + "\n";
        }
    }
    for (; pending != table.end(); ++pending) out += pending->second + "\n";
    return 0;
}

// What command mode does after an error in a PROC line: 0 stop the PROC, 1
// go on with the next line, 2 process the replacement text instead.
static int procErrorAction(int error, const std::string& text, bool fromProc, std::string& replacement) {
    if (!fromProc || !s_errorReturn || s_depth == 0) return 0;
    size_t start = text.find_first_not_of(' ');
    bool numbered = start != std::string::npos && isDigit(text[start]);
    if (numbered && s_level && s_level->remFlag && error != 1000) {
        size_t end = start;
        while (end < text.size() && isDigit(text[end]) && end - start < 5) ++end;
        char remark[32];
        std::snprintf(remark, sizeof remark, "%s %s %4d ", "REM", "ERROR", error);
        std::string rest = text.substr(end);
        size_t restStart = rest.find_first_not_of(' ');
        rest = restStart == std::string::npos ? std::string() : rest.substr(restStart);
        replacement = text.substr(start, end - start) + " " + remark + rest;
        if (replacement.size() > 775) replacement.resize(775);
        return 2;
    }
    if (t.curpcb) t.curpcb->lastError = int16_t(error);
    if (numbered) endProcLevel();
    return 1;
}

// The open levels for STATUS, innermost first.
static void listProcLevels(std::vector<StatusHooks::ProcLevel>& levels) {
    int number = s_depth;
    for (ProcLevel* level = s_level; level; level = level->next, --number)
        levels.push_back({number, level->lineCount, level->name});
}

void bindProcFiles() {
    g_statusHooks.procLevels = listProcLevels;
    bindCommandHandler(CMD_PROC, procCommand);
    bindCommandHandler(CMD_SUBPROC, procCommand);
    bindCommandHandler(CMD_PROCERR, procerrCommand);
    bindCommandHandler(CMD_SKIP, skipCommand);
    bindCommandHandler(CMD_EDIT, editCommand);
    g_commandHooks.readProcLine = [](std::string& line, bool& echo, bool& loading) {
        loading = false;
        return readProcLine(line, echo);
    };
    g_commandHooks.procDepth = procLevelDepth;
    g_commandHooks.endProcLevels = endProcLevelsSinceInterruption;
    g_commandHooks.logCommandLine = logCommandLine;
    g_commandHooks.recallCommand = recallCommand;
    g_commandHooks.procErrorAction = procErrorAction;
    g_commandHooks.emptyEnter = [] {
        if (!s_edit.reloadPending) return false;
        if (int e = reloadEditedFile()) setStatusLineError(statusLineAttribute(), e);
        return true;
    };
    g_services.endProcLevels = endAllProcLevels;
}
