// Commands of command mode: vocabularies, executor and the handlers of RUN,
// GO, LIST, DEL, MERGE, LINK, TIME, DATE, ALERT, CONFIG, FRE and HELP.
#include "command1.h"

#include "channels.h"
#include "cmdout.h"
#include "compiler.h"
#include "file_os.h"
#include "listing.h"
#include "logger.h"
#include "names.h"
#include "progcmds.h"
#include "qdfile.h"
#include "record.h"
#include "startup.h"
#include "statline.h"
#include "stubs.h"
#include "text.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int g_runCommandStartLine = -1;
CommandServices g_commandServices;

namespace {

CommandServices& S = g_commandServices;

constexpr int NO_HANDLER = 1001;   // a service that is not part of this build
constexpr int SCREEN_SCROLL_UP = 48;
constexpr int SCREEN_INSERT_LINE = 225;

void setStatus(int status) { setRunStatus(status); }
void statusPart(int part, const char* text) {
    if (g_statusLinePartHook)
        g_statusLinePartHook(part, text);
}
bool runInterrupted() { return lastFlowInterrupt() != nullptr || getBusyState() == 2; }
int interruptedStatus() { return lastFlowInterrupt() ? lastFlowInterrupt()->savedStatus : g_runStatus; }
int procDepth() { return g_commandHooks.procDepth ? g_commandHooks.procDepth() : 0; }
bool procErrorFlag() { return S.procErrorFlag && S.procErrorFlag(); }
void setProcError(bool on) {
    if (S.setProcErrorFlag)
        S.setProcErrorFlag(on);
}

int fail(CommandRequest& call, int error, int position) {
    call.position = position;
    return -error;
}

// One argument word of a command: its text and where it starts.
struct Word {
    std::string text;
    int start;
};

// Splits the arguments at blanks and commas; quoted parts keep both. 1003
// for an unterminated quote (the position in errorAt).
int splitWords(const std::string& text, int from, std::vector<Word>& words, int& errorAt) {
    int i = from;
    int n = int(text.size());
    while (i < n) {
        while (i < n && (text[size_t(i)] == ' ' || text[size_t(i)] == ',' || text[size_t(i)] == '\t'))
            ++i;
        if (i >= n)
            break;
        Word w{{}, i};
        char quote = 0;
        while (i < n) {
            char c = text[size_t(i)];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ' ' || c == ',' || c == '\t') {
                break;
            }
            w.text += c;
            ++i;
        }
        if (quote) {
            errorAt = w.start;
            return 1003;
        }
        words.push_back(std::move(w));
    }
    return 0;
}

bool allDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!isDigit(s[i]))
            return false;
    return true;
}

// The line index of a line reference (number or label); -1 when none.
int lineReferenceIndex(ProgramControlBlock* pcb, const std::string& word) {
    if (word.empty())
        return -1;
    if (allDigits(word, 0, word.size())) {
        if (word.size() > 5)
            return -1;
        return findProgramLine(std::atoi(word.c_str()), pcb, nullptr);
    }
    int id = isIdentifier(word.c_str());
    if (id != int(word.size()))
        return -1;
    return findLabel(pcb, id, 0, 0, word.c_str());
}

int lastLineNumber(ProgramControlBlock* pcb) {
    int last = 0;
    walkProgramLines(pcb, [&](int, const LineTableEntry& e) {
        last = e.number();
        return true;
    });
    return last;
}

bool programHasLines(ProgramControlBlock* pcb) { return pcb && pcb->startLine >= 0; }

// ---------------------------------------------------------------------------
// RUN and GO arguments

int runArguments(CommandRequest& call, const std::vector<Word>& words, bool isGo) {
    ProgramControlBlock* pcb = t.curpcb;
    RunCommandSettings& r = g_runCommandSettings;
    bool lineGiven = false;
    for (const Word& w : words) {
        const std::string& text = w.text;
        if (text[0] == '>') {
            if (isGo)
                return fail(call, 618, w.start);
            if (!S.redirectOutput)
                return fail(call, NO_HANDLER, w.start);
            if (int e = S.redirectOutput(text.c_str()))
                return fail(call, e, w.start);
            continue;
        }
        if (text[0] == '.') {
            int index = lineReferenceIndex(pcb, text.substr(1));
            if (index < 0)
                return fail(call, 2101, w.start);
            if (!S.addTemporaryBreak)
                return fail(call, NO_HANDLER, w.start);
            if (int e = S.addTemporaryBreak(index))
                return fail(call, e, w.start);
            continue;
        }
        std::string u = upperText(text);
        int option = isDigit(u[0]) ? 0 : lookupCommandOption(u.c_str());
        switch (option) {
        case OPT_TRACE: r.trace = true; break;
        case OPT_SOURCE:
            if (r.trace) {
                r.sourceTrace = true;
                r.trace = false;
            }
            break;
        case OPT_DATA: r.dataTrace = true; break;
        case OPT_PRINT: r.tracePrint = true; break;
        case OPT_COUNT: r.count = true; break;
        case OPT_NOCOUNT: r.count = false; break;
        case OPT_STEP: r.step = true; break;
        case OPT_NOSTEP: r.step = false; break;
        case OPT_RUN:
            r.trace = r.sourceTrace = r.tracePrint = r.dataTrace = r.step = false;
            break;
        case OPT_NOTRACE: r.trace = r.sourceTrace = r.tracePrint = false; break;
        case OPT_NODATA: r.dataTrace = false; break;
        case OPT_PROC:
            if (procDepth() == 0)
                return fail(call, 2103, w.start);
            r.proc = true;
            break;
        case OPT_RESTORE: r.restoreScreen = true; break;
        case OPT_NORESTORE: r.restoreScreen = false; break;
        default: {
            int index = lineReferenceIndex(pcb, u);
            if (option != 0 || (!isDigit(u[0]) && !isIdentifier(u.c_str())))
                return fail(call, 1006, w.start);
            if (lineGiven)
                return fail(call, 1006, w.start);
            if (index < 0)
                return fail(call, 2101, w.start);
            lineGiven = true;
            g_runCommandStartLine = index;
            break;
        }
        }
    }
    return 0;
}

// The common end of RUN and GO: the client hears of step mode, the run starts.
int startRun(CommandRequest& call, bool isGo) {
    if (S.programControl)
        S.programControl(g_runCommandSettings.step);
    if (isGo)
        setStatus(interruptedStatus());
    else
        setStatus(1);
    setProcError(false);
    if (!isGo && S.resetListingPosition)
        S.resetListingPosition();
    logMessage(8, "Command entered %s", call.text.c_str());
    return 1;
}

int linkIfNeeded(ProgramControlBlock* pcb) {
    if (pcb->isLinked() && !(pcb->linkFlags & LINK_CHANGED))
        return 0;
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = pcb;
    int r = linkProgram(false, false);
    t.curpcb = saved;
    if (r == -1)
        return 9999;
    if (r < 0)
        showLinkErrorPosition();
    return r < 0 ? -r : 0;
}

// RUN of the current program (keepTrace: it came from the internal command).
int runCurrent(CommandRequest& call, int argumentStart, bool keepTrace) {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb)
        return fail(call, 2104, argumentStart);
    logMessage(6, "Running program %s",
               std::strcmp(pcb->progname, LM_RELEASE_TEXT) == 0 || !pcb->progname[0] ? "unsaved program"
                                                                                    : pcb->progname);
    if (!programHasLines(pcb))
        return fail(call, 2104, argumentStart);
    if (int e = linkIfNeeded(pcb))
        return fail(call, e, argumentStart);
    if (int e = resetProgramState(pcb))
        return fail(call, -e, argumentStart);
    if (!keepTrace)
        g_runCommandSettings = RunCommandSettings{};
    g_runCommandStartLine = -1;
    std::vector<Word> words;
    int at = 0;
    if (int e = splitWords(call.text, argumentStart, words, at))
        return fail(call, e, at);
    if (int r = runArguments(call, words, false))
        return r;
    g_actionCode = ACTION_RUN;
    return startRun(call, false);
}

// RUN followed by a program name: the internal chain continuation loads and runs it.
std::string s_runProgramName;

int chainContinuation(CommandRequest& call) {
    // Z, byte 1, a blank, the continuation letter, then the saved text.
    char letter = call.text.size() > 3 ? call.text[3] : 0;
    int rest = call.text.size() > 4 ? 4 : int(call.text.size());
    if (letter == 'R' || letter == 'r')
        return runCurrent(call, rest, true);
    if (letter != 'C') {
        if (!S.programCommand)
            return fail(call, NO_HANDLER, 0);
        int position = rest;
        int r = S.programCommand(call.entry, call.text.c_str(), position);
        if (r < 0)
            return fail(call, -r, position);
        if (r > 0)
            return r;
        call.next = 5;
        return 0;
    }
    std::string name = s_runProgramName;
    size_t b = name.find_first_not_of(' ');
    name = b == std::string::npos ? std::string() : name.substr(b);
    std::string u = upperText(name);
    if (u.rfind("PROC=", 0) == 0 || u.rfind("SUBPROC=", 0) == 0) {
        name[name.find('=')] = ' ';
        call.inputLine = name + call.text.substr(size_t(rest));
        call.next = 2;
        return 0;
    }
    if (name.empty())
        return fail(call, 2220, rest);
    if (!S.programCommand)
        return fail(call, NO_HANDLER, rest);
    std::string text = name + call.text.substr(size_t(rest));
    int position = 0;
    int r = S.programCommand(call.entry, text.c_str(), position);
    if (r < 0)
        return fail(call, -r, rest + position);
    if (r > 0)
        return r;
    call.next = 5;
    return 0;
}

int runCommand(CommandRequest& call, int argumentStart) {
    if (t.running)
        return fail(call, 2108, argumentStart);
    size_t a = size_t(argumentStart);
    while (a < call.text.size() && call.text[a] == ' ')
        ++a;
    if (a >= call.text.size() || call.text[a] == '>' || call.text[a] == '.')
        return runCurrent(call, int(a), false);
    char word[2048];
    int n = normalizeSourceLine(call.text.c_str() + a, word, sizeof word);
    if (n < 0)
        return fail(call, -n, int(a));
    if (word[1] != ':') {
        int option = lookupCommandOption(word);
        bool number = allDigits(word, 0, std::strlen(word));
        if (number || option == OPT_TRACE || option == OPT_COUNT || option == OPT_STEP ||
            option == OPT_PRINT || option == OPT_PROC)
            return runCurrent(call, int(a), false);
    }
    // A program name (a drive word of at most two characters takes the next word).
    size_t end = a;
    while (end < call.text.size() && call.text[end] != ' ' && call.text[end] != ',' && call.text[end] != '>')
        ++end;
    if (end - a <= 2 && end < call.text.size() && call.text[end - 1] == ':') {
        while (end < call.text.size() && call.text[end] == ' ')
            ++end;
        while (end < call.text.size() && call.text[end] != ' ' && call.text[end] != ',' && call.text[end] != '>')
            ++end;
    }
    s_runProgramName = call.text.substr(a, end - a);
    setStatus(9);
    statusPart(0, "LOAD");
    if (!call.fromProcEchoOff && !call.execText && S.consoleNewLine)
        S.consoleNewLine();
    if (S.addHistory)
        S.addHistory(call.text.c_str());
    size_t rest = end;
    while (rest < call.text.size() && call.text[rest] == ' ')
        ++rest;
    if (rest < call.text.size() && call.text[rest] == ',')
        ++rest;
    while (rest < call.text.size() && call.text[rest] == ' ')
        ++rest;
    call.text = std::string("Z\x01 C") + (rest < call.text.size() ? " " + call.text.substr(rest) : "");
    return chainContinuation(call);
}

int goCommand(CommandRequest& call, int argumentStart) {
    takePendingProgram();
    size_t a = size_t(argumentStart);
    while (a < call.text.size() && call.text[a] == ' ')
        ++a;
    bool hasText = a < call.text.size();
    bool interrupted = runInterrupted();
    if (procErrorFlag() || (S.interruptionInProc && S.interruptionInProc()) || (procDepth() > 0 && !interrupted)) {
        if (hasText)
            return fail(call, 2102, int(a));
        setProcError(false);
        call.next = 4;
        return 0;
    }
    // A busy status alone (an error shown at the prompt, STEP) is no place to
    // continue from: GO needs the interrupted run's position.
    if (!interrupted || !lastFlowInterrupt())
        return fail(call, 2102, int(a));
    ProgramControlBlock* pcb = t.curpcb;
    int saved = interruptedStatus();
    if (pcb && saved != 13 && !pcb->isLinked())
        if (int e = linkIfNeeded(pcb))
            return fail(call, e, int(a));
    char word[2048] = {};
    if (hasText) {
        int n = normalizeSourceLine(call.text.c_str() + a, word, sizeof word);
        if (n < 0)
            return fail(call, -n, int(a));
    }
    bool goEnd = std::strcmp(word, "END") == 0 || std::strncmp(word, "END ", 4) == 0;
    if (g_runStatus == 7 && !call.typedEmptyGo)
        g_runCommandSettings.trace = g_runCommandSettings.sourceTrace = g_runCommandSettings.step = false;
    g_runCommandStartLine = -1;
    std::vector<Word> words;
    int at = 0;
    if (int e = splitWords(call.text, goEnd ? int(a) + 3 : int(a), words, at))
        return fail(call, e, at);
    if (int r = runArguments(call, words, true))
        return r;
    g_actionCode = goEnd ? ACTION_PENDING : ACTION_GO;
    if (goEnd && g_runStatus == 7 && S.consoleNewLine)
        S.consoleNewLine();
    return startRun(call, true);
}

// ---------------------------------------------------------------------------
// LIST and DEL

struct SearchText {
    std::string text;
    bool exclude;
    bool noCase;
};

struct ListRequest {
    int lineArguments = 0;
    int start = 0;
    int end = MAX_LINE_NUMBER;
    bool rangeWord = false;
    bool labelUsed = false;
    int pauses = 0;
    bool positionMode = false;
    bool shift = false;
    int shiftTo = 0;
    std::string inputFile;
    std::string outputFile;
    bool printer = false;
    std::vector<SearchText> searches;
    bool replace = false;
    std::string replacement;
    bool sourceOnly = false;
    bool clauses = false;  // CLAUSES: a backquote opens each statement
};

// Finds a search text in a listed line.
size_t findSearch(const std::string& line, const SearchText& s, size_t from) {
    if (!s.noCase)
        return line.find(s.text, from);
    if (from > line.size())
        return std::string::npos;
    const char* p = findBytes(line.data() + from, int(s.text.size()), line.data() + line.size(), s.text.data());
    return p ? size_t(p - line.data()) : std::string::npos;
}

int parseListArguments(CommandRequest& call, int argumentStart, bool isDel, ListRequest& q, ProgramControlBlock* pcb) {
    std::vector<Word> words;
    int at = 0;
    if (int e = splitWords(call.text, argumentStart, words, at))
        return fail(call, e, at);
    for (size_t k = 0; k < words.size(); ++k) {
        const Word& w = words[k];
        const std::string& s = w.text;
        std::string u = upperText(s);
        auto addLine = [&](int number) -> int {
            if (q.lineArguments >= 2 || q.rangeWord)
                return fail(call, 1006, w.start);
            if (q.lineArguments == 0)
                q.start = q.end = number;
            else
                q.end = number;
            ++q.lineArguments;
            return 0;
        };
        if (allDigits(s, 0, s.size())) {
            if (s.size() > 5 || std::atoi(s.c_str()) < 1)
                return fail(call, 1006, w.start);
            if (int r = addLine(std::atoi(s.c_str())))
                return r;
            continue;
        }
        if (isDel) {
            if (u.rfind("SOURCE", 0) == 0) {
                q.sourceOnly = true;
                continue;
            }
            if (u == "-P")
                continue;
            return fail(call, 1006, w.start);
        }
        if (u == "-P") {
            ++q.pauses;
            continue;
        }
        if (s == "*") {
            q.positionMode = true;
            continue;
        }
        if (s[0] == '#') {
            if (s.size() > 1 && !allDigits(s, 1, s.size()))
                return fail(call, 1006, w.start);
            q.shift = true;
            q.shiftTo = s.size() > 1 ? std::atoi(s.c_str() + 1) : 0;
            continue;
        }
        if (s[0] == '<' || s[0] == '>') {
            std::string name = s.substr(1);
            if (name.empty() && k + 1 < words.size())
                name = words[++k].text;
            std::string& target = s[0] == '<' ? q.inputFile : q.outputFile;
            if (!target.empty() || name.empty())
                return fail(call, 2220, w.start);
            // A quoted name (blanks or commas in it) loses its quotes.
            char unquoted[LM_MAX_PATH];
            if (parseQuotedName(name.c_str(), nullptr, unquoted, sizeof unquoted) < 0)
                return fail(call, getLmError() ? getLmError() : 1003, w.start);
            if (!unquoted[0])
                return fail(call, 2220, w.start);
            name = unquoted;
            if (s[0] == '<' && (q.rangeWord || q.labelUsed))
                return fail(call, 1006, w.start);
            target = name;
            continue;
        }
        bool exclude = s[0] == '~';
        size_t qpos = exclude ? 1 : 0;
        if (qpos < s.size() && (s[qpos] == '"' || s[qpos] == '\'')) {
            char quote = s[qpos];
            if (s.size() < qpos + 2 || s.back() != quote)
                return fail(call, 1003, w.start);
            std::string inner = s.substr(qpos + 1, s.size() - qpos - 2);
            if (inner.empty() || q.searches.size() >= 3)
                return fail(call, 1006, w.start);
            q.searches.push_back({inner, exclude, quote == '\''});
            continue;
        }
        // n- and -n ranges.
        if (s.size() > 1 && (s.back() == '-' || s[0] == '-')) {
            bool endOpen = s.back() == '-';
            std::string digits = endOpen ? s.substr(0, s.size() - 1) : s.substr(1);
            if (!allDigits(digits, 0, digits.size()) || digits.size() > 5 || q.lineArguments > 0 ||
                !q.inputFile.empty())
                return fail(call, 1006, w.start);
            int v = std::atoi(digits.c_str());
            q.start = endOpen ? v : 0;
            q.end = endOpen ? MAX_LINE_NUMBER : v;
            q.lineArguments = 1;
            q.rangeWord = true;
            continue;
        }
        int option = lookupCommandOption(u.c_str());
        switch (option) {
        case OPT_REPLACE: {
            if (k + 1 >= words.size())
                return fail(call, 1006, w.start);
            const std::string& r = words[++k].text;
            int included = 0;
            for (const auto& t2 : q.searches)
                included += t2.exclude ? 0 : 1;
            if (r.size() < 2 || (r[0] != '"' && r[0] != '\'') || r.back() != r[0] || q.searches.size() != 1 ||
                included != 1 || q.replace)
                return fail(call, 1006, words[k].start);
            q.replace = true;
            q.replacement = r.substr(1, r.size() - 2);
            continue;
        }
        case OPT_CLAUSES:
            q.clauses = true;
            continue;
        case OPT_SKIP:
        case OPT_NOEJECT:
            continue;
        case OPT_PRINT:
            q.printer = true;
            continue;
        default:
            break;
        }
        // A label counts like a line number.
        int id = isIdentifier(u.c_str());
        if (id == int(u.size()) && option == 0) {
            if (!q.inputFile.empty())
                return fail(call, 1006, w.start);
            int index = findLabel(pcb, id, 0, 0, u.c_str());
            if (index < 0)
                return fail(call, 1006, w.start);
            q.labelUsed = true;
            if (int r = addLine(pcb->lineptr[index].number()))
                return r;
            continue;
        }
        return fail(call, 1006, w.start);
    }
    if (q.end < q.start)
        return fail(call, 2003, argumentStart);
    return 0;
}

// Output of LIST to a system file, one text line per program line; used
// while no command output channel is bound.
// A file named after ">": a system file, or a device of the file layer such
// as DEBUG:n, whose lines reach the debugger on channel n.
class FileListOutput : public ListOutput {
public:
    ~FileListOutput() override {
        if (handle_ >= 0)
            qdCloseFile(handle_);
    }
    int open(const std::string& name) { return openFileReference(name.c_str(), FILEREF_CREATE, &handle_); }
    int writeLine(const char* text, int length) override {
        std::string line(text, size_t(length));
        line += '\n';
        if (qdWriteFile(handle_, line.data(), int(line.size())) != int(line.size()))
            return getLmError() ? getLmError() : 4320;
        return 0;
    }
    int close() {
        int r = qdCloseFile(handle_) < 0 ? (getLmError() ? getLmError() : 4320) : 0;
        handle_ = -1;
        return r;
    }

private:
    int handle_ = -1;
};

class ChannelListOutput : public ListOutput {
public:
    explicit ChannelListOutput(void* handle) : handle_(handle) {}
    ~ChannelListOutput() override { S.closeCommandOutput(handle_); }
    int writeLine(const char* text, int length) override {
        std::string line(text, size_t(length));
        line += '\n';
        return S.writeCommandOutput(handle_, line.data(), int(line.size()));
    }

private:
    void* handle_;
};

class ConsoleListOutput : public ListOutput {
public:
    int writeLine(const char* text, int length) override { return S.writeConsoleLine(text, length); }
};

bool stopKey(int key) { return key == 1 || key == -2 || key == 4097; }

// Lists the selected lines of the program to the output.
int listSelected(ProgramControlBlock* pcb, const ListRequest& q, ListOutput& out, int& listed) {
    resetListingIndent();
    ListOptions options;
    options.marked = q.clauses;
    if (q.shift) {
        int first = -1;
        int lastNumber = 0;
        walkProgramLines(pcb, [&](int, const LineTableEntry& e) {
            int n = e.number();
            if (n >= q.start && n <= q.end) {
                if (first < 0)
                    first = n;
                lastNumber = n;
            }
            return n <= q.end;
        });
        int target = q.shiftTo > 0 ? q.shiftTo : (t.curpcb ? lastLineNumber(t.curpcb) : 0) + 10;
        if (first > 0 && target != first) {
            options.renumberOffset = target - first;
            options.low = first;
            options.high = lastNumber;
        }
    }
    int untilPause = q.pauses > 0 ? q.pauses : -1;
    static thread_local char text[LIST_LINE_MAX];
    int steps = 0;
    for (int i = pcb->startLine; i >= 0 && i < pcb->m_lineCount && steps <= pcb->m_lineCount; ++steps) {
        const LineTableEntry& e = pcb->lineptr[i];
        int index = i;
        i = e.next();
        if (e.number() < q.start)
            continue;
        if (e.number() > q.end)
            break;
        int n = listProgramLine(pcb, index, text, sizeof text, options);
        if (n < 0)
            return -n;
        std::string line(text, size_t(n - 3));
        bool selected = true;
        for (const auto& s : q.searches) {
            bool found = findSearch(line, s, 0) != std::string::npos;
            if (found == s.exclude)
                selected = false;
        }
        if (!selected)
            continue;
        if (q.replace) {
            const SearchText& s = q.searches.front();
            size_t from = 0;
            for (size_t p = findSearch(line, s, from); p != std::string::npos; p = findSearch(line, s, from)) {
                line.replace(p, s.text.size(), q.replacement);
                from = p + q.replacement.size();
                if (line.size() > size_t(LIST_REPLACED_MAX))
                    return 1060;
            }
        }
        if (S.pollKey && stopKey(S.pollKey()))
            return 0;
        if (int r = out.writeLine(line.data(), int(line.size())))
            return r;
        ++listed;
        if (q.positionMode && S.setListingPosition)
            S.setListingPosition(e.number());
        if (untilPause > 0 && --untilPause == 0) {
            int key = S.getKeystroke ? S.getKeystroke() : -1;
            if (stopKey(key))
                return 0;
            untilPause = (key >= '2' && key <= '9') ? key - '0' : 1;
        }
    }
    return 0;
}

// sourceAllowed: the "<" file may be a source file (MERGE).
int listCommand(CommandRequest& call, int argumentStart, bool sourceAllowed = false) {
    ListRequest q;
    ProgramControlBlock* pcb = t.curpcb;
    if (pcb && (pcb->stateFlags & STATE_RELOAD) && g_reloadProgramHook)
        g_reloadProgramHook(pcb);
    if (int r = parseListArguments(call, argumentStart, false, q, pcb))
        return r;
    ProgramControlBlock* source = pcb;
    std::unique_ptr<ProgramControlBlock, void (*)(ProgramControlBlock*)> loaded(nullptr, [](ProgramControlBlock* p) {
        if (p && S.freeListedProgram)
            S.freeListedProgram(p);
    });
    if (!q.inputFile.empty()) {
        if (!S.loadProgramForList)
            return fail(call, NO_HANDLER, argumentStart);
        ProgramControlBlock* other = nullptr;
        if (int e = S.loadProgramForList(q.inputFile.c_str(), sourceAllowed, &other))
            return fail(call, e, argumentStart);
        loaded.reset(other);
        source = other;
    }
    if (!programHasLines(source))
        return fail(call, 2005, argumentStart);
    // The destination.
    std::unique_ptr<ListOutput> out;
    std::string printer = q.outputFile.empty() && q.printer ? "PRN:/10" : "";
    const std::string& target = q.outputFile.empty() ? printer : q.outputFile;
    if (!target.empty()) {
        if (S.openCommandOutput) {
            void* handle = nullptr;
            if (int e = S.openCommandOutput(target.c_str(), nullptr, true, &handle))
                return fail(call, e, argumentStart);
            out = std::make_unique<ChannelListOutput>(handle);
        } else if (isPrinterName(target.c_str())) {
            return fail(call, NO_HANDLER, argumentStart);
        } else {
            auto file = std::make_unique<FileListOutput>();
            if (int e = file->open(target))
                return fail(call, e, argumentStart);
            out = std::move(file);
        }
    } else {
        if (!S.writeConsoleLine)
            return fail(call, NO_HANDLER, argumentStart);
        out = std::make_unique<ConsoleListOutput>();
    }
    // A LIST while a run is interrupted (the debugger lists the program at
    // a break) gives the run its status back, so GO and the steps go on.
    int before = g_runStatus;
    if (!q.positionMode) {
        statusPart(0, "LIST");
        setStatus(6);
    }
    int listed = 0;
    int r = listSelected(source, q, *out, listed);
    if (r == 0)
        if (auto* file = dynamic_cast<FileListOutput*>(out.get()))
            r = file->close();
    out.reset();
    if (!q.positionMode)
        setStatus(runInterrupted() ? before : 0);
    if (r)
        return fail(call, r, argumentStart);
    call.next = 4;
    return 0;
}

int delCommand(CommandRequest& call, int argumentStart) {
    ListRequest q;
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb)
        return fail(call, 2002, argumentStart);
    if (int r = parseListArguments(call, argumentStart, true, q, pcb))
        return r;
    if (q.lineArguments == 0)
        return fail(call, 2002, argumentStart);
    if (q.lineArguments == 1 && findProgramLine(q.start, pcb, nullptr) < 0)
        return fail(call, 2002, argumentStart);
    if (!programHasLines(pcb) || q.start > lastLineNumber(pcb))
        return fail(call, 2002, argumentStart);
    std::vector<int> numbers;
    walkProgramLines(pcb, [&](int, const LineTableEntry& e) {
        if (e.number() >= q.start && e.number() <= q.end)
            numbers.push_back(e.number());
        return e.number() <= q.end;
    });
    for (int n : numbers) {
        LineTableEntry* e = nullptr;
        int index = findProgramLine(n, pcb, &e);
        if (index < 0 || !e)
            continue;
        if (q.sourceOnly) {
            // The line stays compiled; its display text is dropped.
            auto* block = reinterpret_cast<CompiledLine*>(e->codePointer - COMPILED_LINE_HEADER);
            writeInt16(block->displayPart(), 0);
            pcb->linkFlags |= LINK_CHANGED;
            continue;
        }
        if (int err = deleteProgramLine(pcb, n)) {
            char position[32];
            std::snprintf(position, sizeof position, "%05i", n);
            statusPart(3, position);
            return fail(call, err, argumentStart);
        }
    }
    pcb->errorLine = -1;
    // Part 4 shows the changed program (the last 8 characters of its name),
    // not the release text of a program that has none yet. Command mode
    // moves the console to a fresh line once the command is done.
    if (std::strcmp(pcb->progname, LM_RELEASE_TEXT) != 0) {
        size_t length = std::strlen(pcb->progname);
        statusPart(4, pcb->progname + (length > 8 ? length - 8 : 0));
    }
    call.next = 4;
    return 0;
}

// ---------------------------------------------------------------------------
// MERGE

int mergeCommand(CommandRequest& call, int argumentStart) {
    std::string args = call.text.substr(size_t(std::min<int>(argumentStart, int(call.text.size()))));
    size_t gt = call.text.find('>');
    if (gt == std::string::npos) {
        // MERGE name [-ADD | n]: rewritten as a LIST of the file into a work file.
        std::vector<Word> words;
        int at = 0;
        if (int e = splitWords(call.text, argumentStart, words, at))
            return fail(call, e, at);
        if (words.empty())
            return fail(call, 2220, argumentStart);
        std::string line = "MERGE <" + words[0].text;
        for (size_t k = 1; k < words.size(); ++k) {
            std::string w = words[k].text;
            if (w[0] == '-') {
                w[0] = ' ';
                size_t b = w.find_first_not_of(' ');
                w = b == std::string::npos ? std::string() : w.substr(b);
                if (w.empty())
                    continue;
            }
            if (upperText(w).rfind("ADD", 0) == 0) {
                line += " #";
            } else {
                line += " #" + w;
            }
            break;
        }
        if (!S.workFileName)
            return fail(call, NO_HANDLER, argumentStart);
        line += " >" + S.workFileName(1, ".$$$");
        logMessage(8, "Command entered %s", call.text.c_str());
        call.inputLine = line;
        call.next = 2;
        return 0;
    }
    int r = listCommand(call, argumentStart, true);
    if (r < 0)
        return r;
    std::string work = call.text.substr(gt + 1);
    size_t b = work.find_first_not_of(' ');
    work = b == std::string::npos ? std::string() : work.substr(b);
    call.inputLine = "SUBPROC * " + work;
    call.next = 2;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Executor of this module's commands

int linkForCommand(ProgramControlBlock* pcb) { return pcb ? linkIfNeeded(pcb) : 0; }

// A link error is shown at its statement: line and clause in status-line part 3.
void showLinkErrorPosition() {
    if (g_linkErrorLine <= 0)
        return;
    char position[32];
    std::snprintf(position, sizeof position, "%05i:%02i", g_linkErrorLine, g_linkErrorClause);
    statusPart(3, position);
}

static int runListCommand(CommandRequest& call, int code) {
    int a = call.keywordEnd;
    switch (code) {
    case CMD_RUN: return runCommand(call, a);
    case CMD_GO: return goCommand(call, a);
    case CMD_LIST: return listCommand(call, a);
    case CMD_DEL: return delCommand(call, a);
    default: return fail(call, 1001, 0);
    }
}

int executeOwnCommand(CommandRequest& call, int code) {
    call.next = 0;
    call.position = 0;
    int arg = std::min<int>(call.keywordEnd, int(call.text.size()));
    while (arg < int(call.text.size()) && call.text[size_t(arg)] == ' ')
        ++arg;
    switch (code) {
    case CMD_ALERT:
        if (S.beep)
            S.beep();
        if (!call.fromProcEchoOff || !procDepth()) {
            if (S.writeAtCursor)
                S.writeAtCursor(call.text.c_str());
            if (S.consoleNewLine)
                S.consoleNewLine();
        }
        setProcError(true);
        call.next = 4;
        return 0;
    case CMD_GO:
    case CMD_RUN:
    case CMD_LIST:
    case CMD_DEL:
        return runListCommand(call, code);
    case CMD_MERGE:
        return mergeCommand(call, arg);
    case CMD_CHAIN_CONTINUE:
        return chainContinuation(call);
    case CMD_CONFIG: {
        std::string statement = call.text.substr(size_t(arg));
        if (statement.size() > 800)
            return fail(call, 1060, arg);
        if (!S.processConfigStatement)
            return fail(call, NO_HANDLER, arg);
        int e = S.processConfigStatement(statement.c_str());
        if (e == 0) {
            call.next = 4;
            return 0;
        }
        if (findTextNoCase(statement.c_str(), "database")) {
            if (t.curpcb)
                t.curpcb->lastError = int16_t(e);
            return fail(call, e, arg);
        }
        return fail(call, 1006, arg);
    }
    default:
        return fail(call, NO_HANDLER, arg);
    }
}

namespace {

// The command table's handler: the call as command mode gives it, the
// results as g_lastCommandError takes them.
int tableHandler(CommandCall& c) {
    CommandRequest r;
    r.text = c.text;
    r.entry = c.entry;
    r.keywordEnd = c.argument;
    r.typedEmptyGo = c.code == CMD_GO && c.keywordLength == 0;
    int result = executeOwnCommand(r, c.code);
    if (result > 0)
        return result;
    if (result < 0) {
        c.errorPosition = r.position;
        g_lastCommandError = result;
        return 0;
    }
    if (r.next == 1)
        c.text = r.text;
    if (r.next == 2)
        c.followUp = r.inputLine;
    g_lastCommandError = r.next;
    return 0;
}

void showStatusPart(int part, const char* text) { updateStatusLinePart(part, statusLineAttribute(), text); }

// LIST on the console: each line is inserted at the bottom of the console
// (the window scrolls up one line, the line is shown on the freed row with
// its length as the field width).
int consoleListLine(const char* text, int length) {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    if (!console)
        return 0;
    int rows = console->pageLength > 0 ? console->pageLength : int(console->rows);
    float bottom = float(std::clamp(rows - 1, 0, MAX_WINDOW_CELLS));
    WindowChannel window = windowChannelOf(*console);
    screenCall(&window, SCREEN_SCROLL_UP, ScreenPosition{bottom, 0}, 0, 0, nullptr, 0, 0, nullptr);
    screenCall(&window, SCREEN_INSERT_LINE, ScreenPosition{bottom, 0}, length, 0, text, length, 0, nullptr);
    updateFromWindowChannel(*console, window);
    return 0;
}

}  // namespace

void bindCommands() {
    for (uint8_t code : {CMD_RUN, CMD_GO, CMD_LIST, CMD_DEL, CMD_MERGE, CMD_ALERT, CMD_CONFIG, CMD_CHAIN_CONTINUE})
        bindCommandHandler(code, tableHandler);
    g_commandHooks.resetProgramState = resetProgramState;
    bindProgramCommands();
    if (!g_statusLinePartHook)
        g_statusLinePartHook = showStatusPart;
    if (!S.writeConsoleLine)
        S.writeConsoleLine = consoleListLine;
}

// ---------------------------------------------------------------------------
// Preparing a program for a run

// The value a CHAIN carried over for an entry of the same name and kind, or
// null.
static DictionaryEntry* carriedValue(ProgramControlBlock* program, int number, DictionaryEntry* e) {
    const StackDictionary& sd = g_stackDictionary;
    const DictName* name = getDictName(program, number);
    if (!name || sd.count <= 0)
        return nullptr;
    for (int i = 0; i < sd.count; ++i) {
        const DictName* carried = sd.names ? sd.names[i] : nullptr;
        DictionaryEntry* c = sd.entries[i];
        if (!carried || !c || carried[0] != name[0] || std::memcmp(carried + 1, name + 1, name[0]) != 0)
            continue;
        if (((c->flags ^ e->flags) & ENTRY_STRING) || c->dimensionCount() != e->dimensionCount())
            continue;
        return c;
    }
    return nullptr;
}

// Gives entry e the carried value c: an array gets storage of the carried
// size (dimensions and string length included); a scalar is copied into the
// entry's value cell, a text cut to the entry's own maximum length.
static int takeCarriedValue(DictionaryEntry* e, DictionaryEntry* c) {
    if ((c->flags & ENTRY_SEPARATE) && !c->dataPointer)
        return 0;
    if (e->dimensionCount() || c->dimensionCount()) {
        if (!(e->flags & ENTRY_SEPARATE) || !(c->flags & ENTRY_SEPARATE))
            return 0;
        void* data;
        int size, count;
        getEntryStorage(c, data, size, count);
        size_t bytes = std::max<size_t>(size_t(size) * size_t(count), 2);
        void* block = std::malloc(bytes);
        if (!block)
            return -9000;
        std::memcpy(block, data, bytes);
        freeEntryData(e);
        e->dataPointer = block;
        e->maxLength = c->maxLength;
        for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
            e->dims[d] = c->dims[d];
        return 0;
    }
    auto* cell = static_cast<char*>(entryValuePointer(e));
    if (!cell)
        return 0;
    if (e->isString()) {
        const char* text;
        int length;
        entryText(c, text, length);
        length = std::min(length, std::max(e->maxLength, 0));
        std::memcpy(cell + 4, text, size_t(length));
        int32_t stored = length;
        std::memcpy(cell, &stored, sizeof stored);
    } else {
        std::memcpy(cell, entryValuePointer(c), sizeof(double));
    }
    return 0;
}

int resetProgramState(ProgramControlBlock* program) {
    if (!program)
        return 0;
    if (program == t.curpcb && S.resetRunStacks)
        S.resetRunStacks();
    program->goLine = -3;
    program->listLine = -3;
    program->errorLine = -1;
    program->errorClauseOffset = 0;
    restoreDataPointer(program, -1);  // READ starts again at the first DATA value
    if (program->lineLimit > program->m_lineCount + LINE_TABLE_GROWTH) {
        int limit = program->m_lineCount + LINE_TABLE_GROWTH;
        auto* lines = static_cast<LineTableEntry*>(std::realloc(program->lineptr, size_t(limit) * sizeof(LineTableEntry)));
        if (lines) {
            program->lineptr = lines;
            program->lineLimit = limit;
        }
    }
    int firstError = 0;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + program->dictcnt; ++n) {
        DictionaryEntry* e = getDictEntry(program, n);
        if (!e || e->isFunction() || e->isLiteral() || (e->flags & ENTRY_ON_STACK))
            continue;
        // Declared dimensions come back.
        int declared = e->declaredFlags & DECL_DIMS_MASK;
        bool resized = declared != e->dimensionCount();
        for (int d = 0; d < declared && !resized; ++d)
            resized = e->dims[d] != e->declaredDims[d];
        if (resized && (e->declaredFlags & DECL_ARRAY)) {
            freeEntryData(e);
            e->flags = uint8_t((e->flags & ~ENTRY_DIMS_MASK) | declared);
            for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
                e->dims[d] = e->declaredDims[d];
        }
        if (!(e->declaredFlags & DECL_DIMENSIONED) && e->dimensionCount() == 1 && e->defaultSize) {
            int size = program->optionBase == 0 ? 11 : 10;
            if (e->dims[0] != size) {
                freeEntryData(e);
                e->dims[0] = size;
            }
        }
        // An array's elements are always held in a block of their own.
        if (((e->declaredFlags & DECL_ARRAY) || e->dimensionCount() > 0) && !(e->flags & ENTRY_SEPARATE)) {
            e->flags |= ENTRY_SEPARATE;
            e->dataPointer = nullptr;
            e->m_stackDict = 0;
        }
        // Missing storage is allocated; values are cleared.
        void* data = nullptr;
        int elementSize = 0;
        int elementCount = 0;
        getEntryStorage(e, data, elementSize, elementCount);
        if (e->flags & ENTRY_SEPARATE) {
            double bytes = double(elementCount) * elementSize;
            int tooBig = elementCount < 0 || elementCount > 99999999 ? 2083 : bytes > double(1 << 28) ? 2082 : 0;
            if (tooBig) {
                // The array the program declares cannot be held: it is left
                // without elements (any subscript is out of range) and the
                // reset goes on, so that the other values are cleared; the
                // error is reported at the end.
                if (!firstError)
                    firstError = -tooBig;
                freeEntryData(e);
                for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
                    e->dims[d] = 0;
                e->dataPointer = std::calloc(2, 1);
                if (!e->dataPointer)
                    return -9000;
                continue;
            }
            if (!data) {
                e->dataPointer = std::calloc(size_t(bytes) < 2 ? 2 : size_t(bytes), 1);
                if (!e->dataPointer)
                    return -9000;
            } else {
                std::memset(data, 0, size_t(bytes));
            }
        } else if (e->isString()) {
            *e->inlineLength() = 0;
        } else {
            *e->inlineNumber() = 0;
        }
        // Values a CHAIN passed replace the cleared ones; they stay in the
        // stack dictionary until the next end of run.
        if (DictionaryEntry* c = carriedValue(program, n, e))
            if (int err = takeCarriedValue(e, c))
                return err;
    }
    program->stateFlags &= uint8_t(~STATE_REDIMENSION);
    return firstError;
}

void keepRunProgramName(const std::string& name) { s_runProgramName = name; }
