// Program commands: LOAD, SAVE, REPLACE, CLEAR, SORT, INDEX, RENUM, AUTO and
// the internal program command, with the program-file routines around them.
#include "progcmds.h"

#include "text.h"
#include "watch.h"

#include "cmdout.h"
#include "command.h"
#include "command1.h"
#include "compiler.h"
#include "file_os.h"
#include "keywords.h"
#include "listing.h"
#include "lmexe.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "renum.h"
#include "run.h"
#include "startup.h"
#include "utils.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

bool g_preferObjectFiles = false;
std::string g_utilityCommand;

namespace {

constexpr int ERR_SYNTAX = 1006;
constexpr int ERR_ILLEGAL_IMMEDIATE = 1011;
constexpr int ERR_LINE_TOO_LONG = 1060;   // source statement ... line is too long
constexpr int ERR_PROGRAM_ACTIVE = 2108;
constexpr int ERR_NO_PROGRAM = 2109;      // no program in memory to SAVE or REPLACE
constexpr int ERR_OBJECT_UNLINKED = 2111; // missing lines for a program in object code
constexpr int ERR_SOURCE_MISSING = 2113;  // source lines missing
constexpr int ERR_SAVE_DURING_LOAD = 2116;
constexpr int ERR_FILE_SPEC = 2220;       // no file name given, or two
constexpr int ERR_RELEASE_LEVEL = 2240;
constexpr int ERR_LIBRARY_NOT_FOUND = 2270;
constexpr int ERR_LIBRARY_IN_USE = 2276;
constexpr int ERR_RESIDENT = 2290;        // illegal use of RESIDENT keyword
constexpr int ERR_EXISTS = 4150;
constexpr int ERR_NOT_IMAGE = 4122;     // invalid access for file type (not a program image)
constexpr int ERR_NOT_FOUND = 4152;
constexpr int ERR_NO_MEMORY = 9000;
constexpr int ERR_NO_RELOAD = 9987;
constexpr int ERR_BAD_INTERNAL = 9990;
constexpr int ERR_INTERRUPTED = 9999;

constexpr int MAIN_LINE_TABLE = 1500;
constexpr int MAIN_DICTIONARY = 200;
constexpr int SOURCE_LINE_MAX = 2000;
constexpr int SHOWN_NAME_MAX = 28;
constexpr size_t SOURCE_FILE_MAX = size_t(1) << 28;

// Suffix types of the file references.
constexpr int QDS = 1, QDO = 2, QD = 3, LMS = 4, LMO = 5, LM = 6;
constexpr int SOURCE_SUFFIXES[] = {LMS, QDS};
constexpr int OBJECT_SUFFIXES[] = {LMO, QDO};
constexpr int IMAGE_SUFFIXES[] = {LM, QD};
constexpr int LOAD_SUFFIXES[] = {LM, LMO, QD, QDO};
constexpr int LOAD_OBJECT_FIRST[] = {LMO, LM, QDO, QD};

// Internal program command: the letter Z, byte 1, a blank, the letter.
const char INTERNAL_PREFIX[] = "Z\x01 ";

CommandServices& S = g_commandServices;

bool s_sourceReadActive = false;
SourceLoadFailure s_failure;
std::string s_deferredText;                  // a command deferred by a run
std::set<ProgramControlBlock*> s_resident;   // libraries loaded with RESIDENT

void statusPart(int part, const char* text) {
    if (g_statusLinePartHook)
        g_statusLinePartHook(part, text);
}

int fileError() {
    int e = getLmError();
    return e ? e : 4320;
}

// Closes a file handle when it goes out of scope.
struct OpenFile {
    int handle = -1;
    ~OpenFile() { close(); }
    void close() {
        if (handle >= 0)
            qdCloseFile(handle);
        handle = -1;
    }
};

// A run is in progress (also while command mode executes a program's
// EXECUTE text).
bool programActive() { return t.running || g_runStatus == RUNSTAT_EXEC; }

bool isMainProgram(ProgramControlBlock* pcb) { return pcb == t.curpcb || pcb == g_programList; }

// ---------------------------------------------------------------------------
// Operands

struct Operand {
    std::string text;
    int start;
    bool quoted;
};

// "C:": a drive word of at most two characters and a colon.
bool isDriveWord(const Operand& o) {
    return !o.quoted && o.text.size() >= 2 && o.text.size() <= 3 && o.text.back() == ':';
}

// Operands separated by commas or blanks; quotes around a name are removed
// and keep its blanks and commas. A drive word ("C:") takes the next word
// with it. 1003 for an unterminated quote.
int splitOperands(const char* text, int from, std::vector<Operand>& out, int& errorAt) {
    int n = int(std::strlen(text));
    int i = from;
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        if (i >= n)
            break;
        Operand o{{}, i, false};
        if (text[i] == '"' || text[i] == '\'') {
            char quote = text[i++];
            while (i < n && text[i] != quote)
                o.text += text[i++];
            if (i >= n) {
                errorAt = o.start;
                return 1003;
            }
            ++i;
            o.quoted = true;
        } else {
            while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != ',')
                o.text += text[i++];
        }
        if (!out.empty() && isDriveWord(out.back())) {
            out.back().text += o.text;
            continue;
        }
        out.push_back(std::move(o));
    }
    return 0;
}

// The option code of an unquoted operand among the accepted ones, else 0.
int optionOf(const Operand& o, std::initializer_list<int> accepted) {
    if (o.quoted)
        return 0;
    std::string upper = o.text;
    for (char& c : upper)
        c = upperChar(c);
    int code = lookupCommandOption(upper.c_str());
    for (int a : accepted)
        if (a == code)
            return code;
    return 0;
}

// The kind an explicit program-file extension names: 'S' source, 'O' image
// without source, 'I' image, 0 none.
char extensionKind(const std::string& name) {
    std::string stripped = name;
    stripProgramExtension(stripped);
    if (stripped.size() == name.size())
        return 0;
    std::string extension = name.substr(stripped.size() + 1);
    if (extension.size() < 3)
        return 'I';
    return upperChar(extension[2]) == 'S' ? 'S' : 'O';
}

// Options and name of LOAD, SAVE and REPLACE.
struct FileOptions {
    bool source = false;
    bool object = false;
    bool resident = false;
    std::string name;
    int namePosition = -1;
};

int parseFileOptions(int code, const char* text, int from, FileOptions& o, int& position) {
    std::vector<Operand> operands;
    int at = from;
    if (int e = splitOperands(text, from, operands, at)) {
        position = at;
        return -e;
    }
    int residentAt = -1;
    for (const Operand& w : operands) {
        switch (optionOf(w, {OPT_SOURCE, OPT_OBJECT, OPT_RESIDENT})) {
        case OPT_SOURCE: o.source = true; break;
        case OPT_OBJECT: o.object = true; break;
        case OPT_RESIDENT:
            if (code != CMD_LOAD) {
                position = w.start;
                return -ERR_RESIDENT;
            }
            o.resident = true;
            residentAt = w.start;
            break;
        default:
            if (!o.name.empty() || w.text.empty()) {
                position = w.start;
                return -ERR_FILE_SPEC;
            }
            o.name = w.text;
            o.namePosition = w.start;
        }
    }
    if (o.resident && (o.source || o.object)) {
        position = residentAt;
        return -ERR_RESIDENT;
    }
    if (o.source && o.object)
        o.source = o.object = false;
    if (o.namePosition < 0)
        o.namePosition = from;
    return 0;
}

int expandName(const std::string& name, std::string& expanded) {
    char buffer[LM_MAX_PATH];
    if (expandFileName(name.c_str(), buffer, sizeof buffer) != 0)
        return fileError();
    expanded = buffer;
    return 0;
}

// ---------------------------------------------------------------------------
// Clearing programs

// Empties a program and gives it fresh tables (the main program 1500 lines
// and 200 dictionary entries, a library 1 and 1).
// A library that other programs still link to is not cleared (2276), except
// when its lines are being loaded into its record for the links to use.
int clearProgram(ProgramControlBlock* pcb, bool main, bool loadingForUsers = false) {
    if (!main && !loadingForUsers && pcb->libraryUserCount > 0)
        return ERR_LIBRARY_IN_USE;
    // A run stopped inside a function of this program still has the call on
    // the flow stack: the call gives its bindings back (its dictionary slots
    // point into the work stack) before the tables go.
    if ((main || pcb->activeCallCount > 0) && S.resetRunStacks)
        S.resetRunStacks();
    freeProgramTables(pcb);
    initProgramRuntime(pcb);
    resetOnConditions(pcb);
    if (main) {
        setLastFlowInterrupt(nullptr);
        t.curLine = LINE_END;
        t.curLineEntry = nullptr;
        std::snprintf(pcb->progname, sizeof pcb->progname, "%s", LM_RELEASE_TEXT);
    }
    if (!allocatePCBTables(main ? MAIN_LINE_TABLE : 1, main ? MAIN_DICTIONARY : 1, pcb))
        return ERR_NO_MEMORY;
    return 0;
}

// The libraries after the main program.
std::vector<ProgramControlBlock*> libraries() {
    std::vector<ProgramControlBlock*> list;
    for (ProgramControlBlock* p = g_programList; p; p = p->next)
        if (!isMainProgram(p))
            list.push_back(p);
    return list;
}

// Removes a library: unlinked from its users, out of the program list.
int removeLibrary(ProgramControlBlock* library, bool evenInUse) {
    if (!evenInUse && library->libraryUserCount > 0)
        return ERR_LIBRARY_IN_USE;
    if (library->activeCallCount > 0 && S.resetRunStacks)
        S.resetRunStacks();
    unlinkLibraryUsers(library);
    freeProgram(library);
    return 0;
}

ProgramControlBlock* findLibrary(const std::string& name) {
    std::string expanded;
    if (expandName(name, expanded))
        expanded = name;
    stripProgramExtension(expanded);
    if (ProgramControlBlock* p = findLoadedProgram(expanded.c_str(), int(expanded.size())))
        return isMainProgram(p) ? nullptr : p;
    for (ProgramControlBlock* p : libraries())
        if (equalsNoCase(p->progname, expanded))
            return p;
    return nullptr;
}

int clearCommand(const char* text, int from, int& position) {
    std::vector<Operand> operands;
    int at = from;
    if (int e = splitOperands(text, from, operands, at)) {
        position = at;
        return -e;
    }
    if (operands.empty()) {
        position = from;
        return -clearProgram(t.curpcb, true);
    }
    bool libraryNamed = false;
    for (const Operand& w : operands) {
        position = w.start;
        int e = 0;
        switch (optionOf(w, {OPT_ALL, OPT_RESIDENT, OPT_STATUS, OPT_PROC, OPT_ONLY})) {
        case OPT_ALL:
            for (ProgramControlBlock* library : libraries())
                removeLibrary(library, true);
            if (g_commandHooks.endProcLevels)
                g_commandHooks.endProcLevels();
            e = clearProgram(t.curpcb, true);
            break;
        case OPT_PROC:
            if (g_commandHooks.endProcLevels)
                g_commandHooks.endProcLevels();
            break;
        case OPT_RESIDENT:
            for (ProgramControlBlock* library : libraries())
                if (s_resident.count(library) && (e = removeLibrary(library, false)))
                    break;
            break;
        case OPT_STATUS: {
            bool anyLoaded = false;
            for (ProgramControlBlock* library : libraries()) {
                if (library->startLine == LINE_END)
                    continue;
                anyLoaded = true;
                if ((e = clearProgram(library, false)))
                    break;
            }
            if (!anyLoaded)
                for (ProgramControlBlock* library : libraries())
                    if (s_resident.count(library) && (e = removeLibrary(library, false)))
                        break;
            break;
        }
        case OPT_ONLY:
            if (!libraryNamed)
                return -ERR_SYNTAX;
            break;
        default: {
            ProgramControlBlock* library = findLibrary(w.text);
            if (!library)
                return -ERR_LIBRARY_NOT_FOUND;
            e = removeLibrary(library, false);
            libraryNamed = true;
            break;
        }
        }
        if (e)
            return -e;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Source files

// Splits the text of a source file into lines: NUL and carriage return are
// dropped, a tab becomes blanks to the next multiple of 8, a line feed ends
// the line unless the line ends in "!:" (the statement goes on in the next
// line), Ctrl-Z ends the file; trailing blanks and control characters are
// removed.
class SourceLines {
public:
    explicit SourceLines(std::string text) : text_(std::move(text)) {}
    // 2 with a line, 0 for an empty line, 1 at the end, -1060 for a line
    // longer than 2000 characters (the line is skipped).
    int next(std::string& line) {
        line.clear();
        if (at_ >= text_.size())
            return 1;
        ++fileLine_;
        bool tooLong = false;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == 26) {
                at_ = text_.size();
                break;
            }
            if (c == '\n') {
                trim(line);
                size_t n = line.size();
                if (n >= 2 && line[n - 2] == '!' && line[n - 1] == ':' && at_ < text_.size()) {
                    ++fileLine_;
                    continue;
                }
                break;
            }
            if (c == '\0' || c == '\r')
                continue;
            if (c == '\t') {
                size_t blanks = 8 - line.size() % 8;
                line.append(std::min(blanks, size_t(SOURCE_LINE_MAX) - std::min(line.size(), size_t(SOURCE_LINE_MAX))), ' ');
                continue;
            }
            if (line.size() >= size_t(SOURCE_LINE_MAX)) {
                tooLong = true;
                continue;
            }
            line += c;
        }
        if (tooLong) {
            line.clear();
            return -ERR_LINE_TOO_LONG;
        }
        trim(line);
        return line.empty() ? 0 : 2;
    }
    int fileLine() const { return fileLine_; }

private:
    static void trim(std::string& line) {
        while (!line.empty() && (line.back() == ' ' || static_cast<unsigned char>(line.back()) < 32))
            line.pop_back();
    }
    std::string text_;
    size_t at_ = 0;
    int fileLine_ = 0;
};

int readWholeFile(int handle, std::string& text) {
    char buffer[65536];
    for (;;) {
        int n = qdReadFile(handle, buffer, int(sizeof buffer));
        if (n < 0)
            return fileError();
        if (n == 0)
            return 0;
        if (text.size() + size_t(n) > SOURCE_FILE_MAX)
            return ERR_NO_MEMORY;
        text.append(buffer, size_t(n));
    }
}

// A program line of a source file: a line number 1..99999 and a statement.
bool isProgramLine(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    size_t digits = i;
    while (digits < line.size() && isDigit(line[digits]))
        ++digits;
    if (digits == i || digits - i > 5 || digits >= line.size() || line[digits] != ' ')
        return false;
    return std::atoi(line.c_str() + i) >= 1;
}

// Compiles the lines of a source file into t.curpcb; the first line that
// fails ends the load with its error (lines before it stay stored).
int loadSourceLines(int handle) {
    std::string text;
    if (int e = readWholeFile(handle, text))
        return e;
    SourceLines lines(std::move(text));
    std::string line;
    for (;;) {
        int r = lines.next(line);
        if (r == 1)
            return 0;
        if (r == 0)
            continue;
        int error = r < 0 ? -r : 0;
        if (!error && !isProgramLine(line))
            error = ERR_ILLEGAL_IMMEDIATE;
        if (!error) {
            int index = -1;
            int c = compileSourceLine(line.c_str(), index);
            if (c < 0) {
                dropPendingEntries();
                error = -c;
            }
        }
        if (error) {
            s_failure = SourceLoadFailure{error, lines.fileLine(), line};
            logMessage(4, "LOAD: error %d in source line %d: %s", error, lines.fileLine(), line.c_str());
            if (S.writeConsoleLine)
                S.writeConsoleLine(line.c_str(), int(line.size()));
            return error;
        }
    }
}

// Writes the listing of t.curpcb: each line as LIST shows it, ended by CR LF.
int writeSourceListing(int handle) {
    ProgramControlBlock* pcb = t.curpcb;
    std::vector<char> buffer(LIST_LINE_MAX + 16);
    int error = 0;
    resetListingIndent();
    walkProgramLines(pcb, [&](int index, const LineTableEntry&) {
        int n = listProgramLine(pcb, index, buffer.data(), int(buffer.size()));
        if (n < 0) {
            error = -n;
            return false;
        }
        int length = n - 1;   // without the terminating NUL
        if (qdWriteFile(handle, buffer.data(), length) != length) {
            error = fileError();
            return false;
        }
        if (S.pollKey) {
            int key = S.pollKey();
            if (key == 1 || key == -2 || key == 4097) {
                error = ERR_INTERRUPTED;
                return false;
            }
        }
        return true;
    });
    return error;
}

// ---------------------------------------------------------------------------
// LOAD

const int* loadSuffixes() { return g_preferObjectFiles ? LOAD_OBJECT_FIRST : LOAD_SUFFIXES; }

int setProgramName(ProgramControlBlock* pcb, const std::string& name) {
    std::snprintf(pcb->progname, sizeof pcb->progname, "%s", name.c_str());
    pcb->nameLength = int32_t(std::strlen(pcb->progname));
    return 0;
}

int loadCommand(const FileOptions& o, const char* text, int& position) {
    position = o.namePosition;
    s_failure = SourceLoadFailure{};
    if (o.name.empty())
        return -ERR_FILE_SPEC;
    std::string name = o.name;
    bool source = o.source || extensionKind(name) == 'S';
    OpenFile file;
    int e = source ? openWithSuffixes(name, FILEREF_READ, &file.handle, 2, SOURCE_SUFFIXES)
                   : openWithSuffixes(name, FILEREF_READ, &file.handle, 4, loadSuffixes());
    if (e)
        return -(e == ERR_NOT_FOUND && o.resident ? ERR_LIBRARY_NOT_FOUND : e);
    if (!source)
        if ((e = checkProgramFileKind(file.handle)))
            return -e;
    if (programActive()) {
        // The run ends first; the internal command repeats the LOAD.
        s_deferredText = text;
        setPendingCommand((std::string(INTERNAL_PREFIX) + "L").c_str());
        return 0;
    }
    std::string programName;
    if ((e = expandName(name, programName)))
        return -e;
    // An operating-system path (":" first) is the program's name as given,
    // extension and all: SAVE and REPLACE without a name write that file.
    if (programName[0] != ':')
        stripProgramExtension(programName);
    ProgramControlBlock* target = t.curpcb;
    if (o.resident) {
        target = findLibrary(programName);
        if (!target) {
            if (!g_programList)
                g_programList = t.curpcb;
            target = newProgramControlBlock(LM_RELEASE_TEXT, 1, 1);
            if (!target)
                return -ERR_NO_MEMORY;
        }
    }
    if (!target)
        return -ERR_NO_MEMORY;
    if ((e = clearProgram(target, !o.resident)))
        return -e;
    if (source) {
        e = loadSourceLines(file.handle);
    } else {
        e = loadProgramImage(programName.c_str(), file.handle, target, o.resident ? 1 : 0, false);
    }
    if (e)
        return -e;   // the program keeps no name: a bare SAVE cannot overwrite the file
    setProgramName(target, programName);
    // The recorded BREAK and DISPLAY commands apply to the program again; a
    // watch whose variable the program lacks is left out.
    applyBreakDisplayTable(target);
    if (o.resident) {
        s_resident.insert(target);
        showProgramName((programName + "*").c_str());
    } else {
        showProgramName(programName.c_str());
        statusPart(4, target->progname);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// SAVE and REPLACE

// Whether the program holds lines without their source text (loaded from an
// image saved without it).
bool withoutSourceLines(ProgramControlBlock* pcb) {
    if (pcb->stateFlags & STATE_RELOAD)
        return false;
    bool missing = false;
    walkProgramLines(pcb, [&](int, const LineTableEntry& e) {
        int length = 0;
        missing = lineDisplayTokens(e, length) == nullptr || length == 0;
        return !missing;
    });
    return missing;
}

// Link errors that do not stop a SAVE.
bool ignorableLinkError(int e) {
    return (e >= 1 && e <= 399) || e == 911 || e == 9004 || (e >= 1101 && e <= 1149);
}

// The ".bak" name of a file: its extension replaced, or added.
std::string backupName(const std::string& name) {
    if (hasExtension(name))
        return name.substr(0, name.rfind('.')) + ".bak";
    return name + ".bak";
}

int copyFile(const std::string& from, const std::string& to) {
    OpenFile in;
    in.handle = qdOpenFile(from.c_str(), nullptr, 0, OFW_EXISTING);
    if (in.handle < 0)
        return fileError();
    return saveFileAtomically(to.c_str(), true, [&](int out) {
        std::vector<char> buffer(65536);
        for (;;) {
            int n = qdReadFile(in.handle, buffer.data(), int(buffer.size()));
            if (n < 0)
                return fileError();
            if (n == 0)
                return 0;
            if (qdWriteFile(out, buffer.data(), n) != n)
                return fileError();
        }
    });
}

int saveCommand(bool replace, FileOptions o, int argument, int& position) {
    position = argument;
    ProgramControlBlock* pcb = t.curpcb;
    if (programActive())
        return -ERR_PROGRAM_ACTIVE;
    if (!pcb || pcb->startLine == LINE_END)
        return -ERR_NO_PROGRAM;
    if (int e = linkForCommand(pcb)) {
        if (e == ERR_INTERRUPTED)
            return -1;
        if (!ignorableLinkError(e)) {
            pcb->lastError = int16_t(e);
            return -e;
        }
    }
    switch (extensionKind(o.name)) {
    case 'S': o.source = !o.object; break;
    case 'O': o.object = !o.source; break;
    default: break;
    }
    bool noSource = withoutSourceLines(pcb);
    if (o.source && noSource)
        return -ERR_SOURCE_MISSING;
    bool object = o.object || noSource;
    if (object && !pcb->isLinked())
        return -ERR_OBJECT_UNLINKED;
    if (pcb->programLevel != PROGRAM_LEVEL_CURRENT)
        return -ERR_RELEASE_LEVEL;
    if (s_sourceReadActive)
        return -ERR_SAVE_DURING_LOAD;
    if (!object && (pcb->stateFlags & STATE_RELOAD))
        if (int e = reloadProgramFile(pcb))
            return -e;
    std::string name = o.name;
    if (name.empty()) {
        if (!pcb->progname[0] || std::strcmp(pcb->progname, LM_RELEASE_TEXT) == 0)
            return -ERR_FILE_SPEC;
        name = pcb->progname;
    } else {
        position = o.namePosition;
    }
    // A name that begins with a colon is an operating-system path: it is
    // opened as given and never gets a suffix, so its extension stays (else
    // SAVE ":/p/prog.qd" would write /p/prog).
    if (name[0] != ':')
        stripProgramExtension(name);
    const int* suffixes = o.source ? SOURCE_SUFFIXES : object ? OBJECT_SUFFIXES : IMAGE_SUFFIXES;
    // An existing file: SAVE refuses it, REPLACE keeps a ".bak" copy of it.
    std::string found = name;
    OpenFile existing;
    int e = openWithSuffixes(found, FILEREF_READ, &existing.handle, 2, suffixes);
    existing.close();
    std::string target = programFileName(name, suffixes[0], true);
    if (e == 0) {
        if (!replace)
            return -ERR_EXISTS;
        target = found;
        std::string expandedFound;
        std::string expandedBackup;
        if ((e = expandName(found, expandedFound)) || (e = expandName(backupName(found), expandedBackup)) ||
            (e = copyFile(expandedFound, expandedBackup)))
            return -e;
    } else if (e != ERR_NOT_FOUND) {
        return -e;
    }
    if (S.pollKey) {
        int key = S.pollKey();
        if (key == 1 || key == -2 || key == 4097)
            return -1;
    }
    std::string expanded;
    if ((e = expandName(target, expanded)))
        return -e;
    if (o.source) {
        e = saveFileAtomically(expanded.c_str(), replace, writeSourceListing);
    } else {
        if (!pcb->isLinked())
            showProgramName(" Save Continued");
        e = saveProgramFile(expanded.c_str(), replace, object);
    }
    if (e == ERR_INTERRUPTED)
        return -1;
    if (e)
        return -e;
    showProgramName(expanded.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// The internal program command and RUN of a named program

// The entry number of the internal program command.
int internalEntry() {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        if (g_commandTable[i].code == CMD_CHAIN_CONTINUE)
            return i + 1;
    return 0;
}

// Loads the named program at text[position] and runs it with the words that
// follow the name.
int loadAndRun(int entry, const char* text, int& position) {
    std::vector<Operand> operands;
    int at = position;
    if (int e = splitOperands(text, position, operands, at)) {
        position = at;
        return -e;
    }
    if (operands.empty())
        return -ERR_FILE_SPEC;
    FileOptions o;
    o.name = operands[0].text;
    o.namePosition = operands[0].start;
    int nameEnd = operands[0].start + int(operands[0].text.size()) + (operands[0].quoted ? 2 : 0);
    if (int r = loadCommand(o, text, position))
        return r;
    if (programActive())
        return 0;
    std::string run = std::string(INTERNAL_PREFIX) + "R" + (text + nameEnd);
    int runPosition = 0;
    g_lastCommandError = 0;
    (void)entry;
    if (int r = executeCommand(run, internalEntry(), 2, runPosition))
        return r;
    if (g_lastCommandError < 0) {
        position = nameEnd + std::max(0, runPosition - 4);
        return g_lastCommandError;
    }
    return 0;
}

int internalCommand(int entry, const char* text, int& position) {
    char letter = std::strlen(text) > 3 ? text[3] : 0;
    position = 4;
    switch (letter) {
    case 'L': {
        std::string saved;
        saved.swap(s_deferredText);
        FileOptions o;
        int at = 0;
        if (int e = parseFileOptions(CMD_LOAD, saved.c_str(), 0, o, at))
            return e;
        int r = loadCommand(o, saved.c_str(), at);
        return r;
    }
    case 'a':
    case 'c': {
        std::string saved;
        saved.swap(s_deferredText);
        int at = 0;
        return clearCommand(saved.c_str(), 0, at);
    }
    case 'b':
    case 'r': {
        ProgramControlBlock* library = findLibrary(text + 4);
        if (!library)
            return -ERR_LIBRARY_NOT_FOUND;
        return -removeLibrary(library, false);
    }
    case 'l': {
        FileOptions o;
        o.name = text + 4;
        o.resident = true;
        o.namePosition = 4;
        return loadCommand(o, text, position);
    }
    case 'p':
        return 0;
    case 's':
        g_exitCode = std::atoi(text + 4);
        g_actionCode = ACTION_END_SESSION;
        return 1;
    default:
        (void)entry;
        return -ERR_BAD_INTERNAL;
    }
}

// ---------------------------------------------------------------------------
// Bindings

// Compiles a source file into a program of its own (for MERGE).
int compileSourceForList(int handle, ProgramControlBlock* p) {
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0)
        return fileError();
    ProgramControlBlock* current = t.curpcb;
    t.curpcb = p;
    int e = loadSourceLines(handle);
    t.curpcb = current;
    return e;
}

int loadProgramForList(const char* name, bool sourceAllowed, ProgramControlBlock** program) {
    *program = nullptr;
    std::string n = name;
    OpenFile file;
    int e = openWithSuffixes(n, FILEREF_READ, &file.handle, 4, loadSuffixes());
    if (e == ERR_NOT_FOUND && sourceAllowed) {
        n = name;
        e = openWithSuffixes(n, FILEREF_READ, &file.handle, 2, SOURCE_SUFFIXES);
    }
    if (e)
        return e;
    // MERGE reads a source file as well as a program image.
    bool source = false;
    if ((e = checkProgramFileKind(file.handle))) {
        if (e != ERR_NOT_IMAGE || !sourceAllowed)
            return e;
        source = true;
    }
    auto* p = new (std::nothrow) ProgramControlBlock();
    if (!p || !allocatePCBTables(source ? MAIN_LINE_TABLE : 1, source ? MAIN_DICTIONARY : 1, p)) {
        delete p;
        return ERR_NO_MEMORY;
    }
    e = source ? compileSourceForList(file.handle, p) : loadProgramImage(n.c_str(), file.handle, p, 0, true);
    if (e) {
        delete p;
        return e;
    }
    *program = p;
    return 0;
}

void freeListedProgram(ProgramControlBlock* program) { delete program; }

// Library services of the run: 108 loads a library's lines from its file,
// 98 and 114 release them, 48 unloads the library at the end of a run (a
// resident library stays).
int runLibraryCommand(ProgramControlBlock* library, int mode) {
    switch (mode) {
    case 'l': {
        if (library->startLine != LINE_END)
            return 0;
        std::string name = library->progname;
        OpenFile file;
        int e = openWithSuffixes(name, FILEREF_READ, &file.handle, 4, loadSuffixes());
        if (e)
            return e == ERR_NOT_FOUND ? ERR_LIBRARY_NOT_FOUND : e;
        if ((e = checkProgramFileKind(file.handle)) || (e = clearProgram(library, false, true)))
            return e;
        return loadProgramImage(name.c_str(), file.handle, library, 1, false);
    }
    case 'b':
    case 'r':
        return library->libraryUserCount > 0 ? 0 : clearProgram(library, false);
    case CMD_CHAIN_CONTINUE:
        if (s_resident.count(library) || library->libraryUserCount > 0 || library->activeCallCount > 0)
            return 0;
        freeProgram(library);
        return 0;
    default:
        return ERR_BAD_INTERNAL;
    }
}

// The command table's handler of the program commands.
int programTableHandler(CommandCall& call) {
    int position = call.argument;
    int r = programCommand(call.entry, call.text.c_str(), position);
    if (r > 0)
        return r;
    if (r < 0) {
        call.errorPosition = position;
        g_lastCommandError = r;
        return 0;
    }
    g_lastCommandError = 4;
    return 0;
}

int renumTableHandler(CommandCall& call) {
    ProgramControlBlock* pcb = t.curpcb;
    int e = 0;
    int position = 0;
    if (pcb && (pcb->stateFlags & STATE_RELOAD))
        e = reloadProgramFile(pcb);
    if (!e)
        e = renumCommand(call.text.c_str() + call.argument, position);
    if (e) {
        call.errorPosition = call.argument + position;
        g_lastCommandError = -e;
        return 0;
    }
    g_lastCommandError = 4;
    return 0;
}

int autoTableHandler(CommandCall& call) {
    if (int e = autoCommand(call.text.c_str() + call.argument)) {
        call.errorPosition = call.argument;
        g_lastCommandError = -e;
        return 0;
    }
    setAutoNumbering(g_autoState.next, g_autoState.increment);
    g_lastCommandError = 4;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

int programCommand(int entry, const char* text, int& position) {
    const CommandEntry* row = commandEntry(entry);
    if (!row || !text)
        return -ERR_BAD_INTERNAL;
    int from = std::max(0, std::min(position, int(std::strlen(text))));
    switch (row->code) {
    case CMD_LOAD:
    case CMD_SAVE:
    case CMD_REPLACE: {
        setStatusLineMode(row->code == CMD_LOAD ? "LOAD" : row->code == CMD_SAVE ? "SAVE" : "REPLACE");
        FileOptions o;
        if (int e = parseFileOptions(row->code, text, from, o, position))
            return e;
        if (row->code == CMD_LOAD)
            return loadCommand(o, text + from, position);
        return saveCommand(row->code == CMD_REPLACE, o, from, position);
    }
    case CMD_CLEAR:
        if (programActive()) {
            s_deferredText = text + from;
            setPendingCommand((std::string(INTERNAL_PREFIX) + "c").c_str());
            return 0;
        }
        return clearCommand(text, from, position);
    case CMD_SORT:
    case CMD_INDEX:
        if (g_actionCode == ACTION_SORT || g_actionCode == ACTION_INDEX)
            return 2;
        setRunStatus(RUNSTAT_INVALID);
        g_utilityCommand = text;
        g_actionCode = row->code == CMD_SORT ? ACTION_SORT : ACTION_INDEX;
        return 1;
    case CMD_RUN:
    case CMD_CHAIN_CONTINUE:
        if (std::strncmp(text, INTERNAL_PREFIX, 3) == 0)
            return internalCommand(entry, text, position);
        position = from;
        return loadAndRun(entry, text, position);
    default:
        position = from;
        return -ERR_BAD_INTERNAL;
    }
}

void showProgramName(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    if (!name || length >= PROGNAME_SIZE)
        return;
    std::string shown = name;
    if (length > SHOWN_NAME_MAX) {
        shown = name + (length - SHOWN_NAME_MAX);
        if (name[0] == ' ')
            shown[0] = ' ';
    }
    statusPart(1, shown.c_str());
}

int reloadProgramFile(ProgramControlBlock* pcb) {
    if (!pcb || !(pcb->stateFlags & STATE_RELOAD))
        return ERR_NO_RELOAD;
    std::string name = pcb->progname;
    OpenFile file;
    if (int e = openWithSuffixes(name, FILEREF_READ, &file.handle, 4, loadSuffixes())) {
        showProgramName(name.c_str());
        return e;
    }
    showProgramName(pcb->progname);
    return loadProgramSource(file.handle, pcb);
}

std::string workFileName(int number, const char* extension) {
    std::string folder = g_workPath.empty() ? std::string(":.\\") : ":" + g_workPath;
    char name[LM_MAX_PATH];
    if (makeWorkFileName(extension, name, sizeof name, folder.c_str(), number) == 0)
        return std::string();
    return name;
}

void freeProgram(ProgramControlBlock* pcb) {
    if (!pcb)
        return;
    pcb->onKeyMap.clear();
    pcb->defaultAttribute = g_currentDefaultAttribute;
    s_resident.erase(pcb);
    deleteProgram(pcb);
}

void setSourceReadActive(bool active) { s_sourceReadActive = active; }

const SourceLoadFailure& lastSourceLoadFailure() { return s_failure; }

void bindProgramCommands() {
    for (uint8_t code : {CMD_LOAD, CMD_SAVE, CMD_REPLACE, CMD_CLEAR, CMD_SORT, CMD_INDEX})
        bindCommandHandler(code, programTableHandler);
    bindCommandHandler(CMD_RENUM, renumTableHandler);
    bindCommandHandler(CMD_AUTO, autoTableHandler);
    S.programCommand = programCommand;
    S.loadProgramForList = loadProgramForList;
    S.freeListedProgram = freeListedProgram;
    S.workFileName = workFileName;
    g_reloadProgramHook = reloadProgramFile;
    g_runHooks.programCommand = runLibraryCommand;
}
