// The STATUS command, the walk machinery of the status tree and the general
// status (see status.h).
#include "status.h"

#include "channels.h"
#include "cmdout.h"
#include "command.h"
#include "command1.h"
#include "common.h"
#include "dates.h"
#include "file_os.h"
#include "osprocess.h"
#include "keywords.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "run.h"
#include "share.h"
#include "startup.h"
#include "strsub.h"
#include "stubs.h"
#include "testhooks.h"
#include "text.h"
#include "version.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

StatusHooks g_statusHooks;

namespace {

// ---------------------------------------------------------------------------
// Sub-commands

// The STATUS word list (match mode 2: a word equal to an entry, or the prefix
// of exactly one entry).
const char* const kStatusWords[] = {"\x02",       "ALL",     "ATTRIBUTES", "BREAKPOINTS", "BTREE_VERIFY",
                                    "COLORS",     "CONFIG",  "DATABASE",   "DIMS",        "ENCRYPTION",
                                    "ENV",        "FILES",   "FONTS",      "KEYBOARD",    "LIBRARY",
                                    "LOCKS",      "MEMORY",  "PRINTER",    "STACKS",      "SUBSTITUTE",
                                    "USERS",      "\x7F"};
enum StatusWord {
    SW_ALL = 1, SW_ATTRIBUTES, SW_BREAKPOINTS, SW_BTREE_VERIFY, SW_COLORS, SW_CONFIG, SW_DATABASE, SW_DIMS,
    SW_ENCRYPTION, SW_ENV, SW_FILES, SW_FONTS, SW_KEYBOARD, SW_LIBRARY, SW_LOCKS, SW_MEMORY, SW_PRINTER,
    SW_STACKS, SW_SUBSTITUTE, SW_USERS, SW_COUNT
};
const KeywordIndex kStatusIndex = buildKeywordIndex(kStatusWords);

constexpr int SCREEN_WRITE_BOTTOM = 241;
constexpr int MAX_OUTPUT_TEXT = 2000;
constexpr int MAX_NAME = 512;
constexpr int64_t MAX_ARRAY_LINES = 99999999;

// ---------------------------------------------------------------------------
// Module state (one walk or report at a time, interpreter thread)

const char* s_keywordStack[MAX_KEYWORD_STACK];
int s_keywordStackDepth = 0;
uint32_t s_statusMode = 0;
int s_matchedDepth = 0;
std::string s_requestedKey;
char* s_valueBuffer = nullptr;
int* s_valueLength = nullptr;
int s_lookupResult = 0;
std::vector<std::string>* s_arrayLines = nullptr;
StatusFilter* s_arrayFilter = nullptr;
StatusFilter* s_lineFilter = nullptr;
UFCB* s_statusWindow = nullptr;
int s_statusOutHandle = 0;
int s_statusOutError = 0;
int s_pageLineCount = 0;
// Paging is a flag of its own: a digit equal to the last row number sets the
// count to 0, which must not turn paging off.
bool s_paging = false;
std::vector<std::string> s_envLines;
int s_envPending[MAX_KEYWORD_STACK + 1];

#ifdef LM_TEST_HOOKS
void (*s_testScreen)(const char*, int) = nullptr;
#endif

// ---------------------------------------------------------------------------
// Values and collected lines

// Copies a value into the caller's buffer, or marks it too long.
void storeStatusValue(std::string_view value) {
    if (!s_valueBuffer || !s_valueLength)
        return;
    if (int64_t(value.size()) > *s_valueLength) {
        s_lookupResult = STATUS_VALUE_TOO_LONG;
        return;
    }
    if (!value.empty())
        std::memcpy(s_valueBuffer, value.data(), value.size());
    *s_valueLength = int(value.size());
}

// The path of the open items up to a depth, joined by ".".
std::string stackPath(int depth) {
    std::string path;
    for (int i = 0; i < depth; ++i) {
        if (i)
            path += '.';
        path += s_keywordStack[i];
    }
    return path;
}

// A section value arrives: the first non-empty line inside it, or empty when
// the section closes first.
void completeSectionValue(std::string_view line, bool closing) {
    if ((s_statusMode & STATUS_MODE_AWAIT_VALUE) && (!line.empty() || closing)) {
        s_statusMode &= ~STATUS_MODE_AWAIT_VALUE;
        s_lookupResult = 0;
        storeStatusValue(line);
    }
    if (!(s_statusMode & STATUS_MODE_ENV_LISTING))
        return;
    if (closing) {
        int slot = s_envPending[s_keywordStackDepth];
        if (slot >= 0) {
            s_envLines[size_t(slot)] = formatEnvLine(stackPath(s_keywordStackDepth), "");
            s_envPending[s_keywordStackDepth] = -1;
        }
        return;
    }
    if (line.empty())
        return;
    for (int d = 1; d <= s_keywordStackDepth; ++d) {
        int slot = s_envPending[d];
        if (slot < 0)
            continue;
        s_envLines[size_t(slot)] = formatEnvLine(stackPath(d), line);
        s_envPending[d] = -1;
    }
}

// Whether the rest of a dotted key after a component is the word LIST.
bool restIsList(std::string_view rest) { return rest.size() == 5 && rest[0] == '.' && equalsNoCase(rest.substr(1), "LIST"); }

// The component of the requested key at a depth (0-based), and what follows it.
bool keyComponent(int index, std::string_view& component, std::string_view& rest) {
    std::string_view key = s_requestedKey;
    for (int i = 0; i < index; ++i) {
        size_t dot = key.find('.');
        if (dot == std::string_view::npos)
            return false;
        key.remove_prefix(dot + 1);
    }
    size_t dot = key.find('.');
    component = key.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : key.substr(dot);
    return true;
}

void assertDepth() {
    if (s_keywordStackDepth < 1 || s_keywordStackDepth > MAX_KEYWORD_STACK)
        assertionFailed("BETWEEN(1, MAX_KEYWORD_STACK, s_keywordStackDepth)");
}

// ---------------------------------------------------------------------------
// Screen and file output

int readPageKey() {
    if (g_statusHooks.getKeystroke)
        return g_statusHooks.getKeystroke();
    if (g_commandServices.getKeystroke)
        return g_commandServices.getKeystroke();
    return keyboardCall(2, 0);
}

int windowRows(const UFCB* w) { return w->pageLength > 0 ? w->pageLength : std::max(int(w->rows), 1); }
int windowColumns(const UFCB* w) { return std::max(int(w->columns), 1); }
int lastRowNumber(const UFCB* w) { return int(w->startRow) + windowRows(w) - 1; }

void sendScreenText(const std::string& text) {
#ifdef LM_TEST_HOOKS
    if (s_testScreen) {
        s_testScreen(text.data(), int(text.size()));
        return;
    }
#endif
    if (!s_statusWindow || !clientLinkUp())
        return;
    WindowChannel record = windowChannelOf(*s_statusWindow);
    float row = float(lastRowNumber(s_statusWindow));
    // The first integer is the number of bytes to write.
    screenCall(&record, SCREEN_WRITE_BOTTOM, ScreenPosition{row, 0}, int32_t(text.size()), 0, text.c_str(),
               int32_t(text.size()) + 1, 0,
               nullptr);
    updateFromWindowChannel(*s_statusWindow, record);
}

int stopOutput() {
    s_statusOutError = 1;
    return 1;
}

// Counts the line feeds of a screen text and pauses when a page is full.
int pageAfter(int lineFeeds) {
    if (!s_paging || !s_statusWindow)
        return 0;
    s_pageLineCount += lineFeeds;
    int last = lastRowNumber(s_statusWindow);
    if (s_pageLineCount < last)
        return 0;
    s_pageLineCount = 3;
    int key = readPageKey();
    if (keyStatusToError(key))
        return stopOutput();
    if (key >= '0' && key <= '9') {
        s_pageLineCount = last - (key - '0');
        if (s_pageLineCount < 0)
            return stopOutput();
    }
    return 0;
}

// Removes the lines that do not pass the STATUS ENV filter.
std::string filterLines(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (findKeywordEntry(*s_lineFilter, line.data(), int(line.size()))) {
            kept.append(line);
            if (lf != std::string_view::npos)
                kept += '\n';
        }
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return kept;
}

}  // namespace

// ---------------------------------------------------------------------------
// Output

int writeStatusLine(const char* text) {
    if (s_statusOutError)
        return s_statusOutError;
    std::string_view view(text, strnlen(text, MAX_OUTPUT_TEXT));
    bool collecting = (s_statusMode & STATUS_MODE_FOUND) ||
                      ((s_statusMode & STATUS_MODE_WALK) && (s_statusMode & STATUS_MODE_ENV_LISTING));
    if (collecting && !view.empty()) {
        std::string_view rest = view;
        while (true) {
            size_t lf = rest.find('\n');
            statusLineSelected(int(std::min(lf, rest.size())), rest.data());
            if (lf == std::string_view::npos || lf + 1 == rest.size())
                break;
            rest.remove_prefix(lf + 1);
        }
    }
    if (s_statusMode & STATUS_MODE_WALK)
        return 0;
    std::string filtered;
    if (s_lineFilter) {
        filtered = filterLines(view);
        if (filtered.empty())
            return 0;
        view = filtered;
    }
    if (s_statusOutHandle) {
        std::string out;
        out.reserve(view.size() + 16);
        for (char c : view) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        qdWriteFile(s_statusOutHandle, out.data(), int(out.size()));  // write errors are not reported
        return 0;
    }
    if (!s_statusWindow)
        return 0;
    int width = windowColumns(s_statusWindow);
    std::string out;
    out.reserve(view.size() + 16);
    int column = 0, lineFeeds = 0;
    for (size_t i = 0; i < view.size(); ++i) {
        char c = view[i];
        if (column == width) {
            // A full line wraps before the next character; a line feed right
            // at the edge is that wrap.
            out += '\n';
            ++lineFeeds;
            column = 0;
            if (c == '\n')
                continue;
        }
        out += c;
        if (c == '\n') {
            ++lineFeeds;
            column = 0;
        } else {
            ++column;
        }
    }
    sendScreenText(out);
    return pageAfter(lineFeeds);
}

int writeStatusFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatArguments(format, args);
    va_end(args);
    return writeStatusLine(line.c_str());
}

// ---------------------------------------------------------------------------
// Items

bool beginStatusSection(const char* name, const char* value, int valueLength, bool hasValue) {
    if (!(s_statusMode & STATUS_MODE_WALK))
        return true;
    if (s_statusOutError)
        return false;
    if (s_keywordStackDepth >= MAX_KEYWORD_STACK)
        assertionFailed("BETWEEN(1, MAX_KEYWORD_STACK, s_keywordStackDepth)");
    s_keywordStack[s_keywordStackDepth++] = name;
    std::string_view valueText = hasValue && value ? std::string_view(value, size_t(std::max(valueLength, 0)))
                                                   : std::string_view();

    if (s_statusMode & STATUS_MODE_ENV_LISTING) {
        s_envLines.emplace_back();
        int slot = int(s_envLines.size()) - 1;
        if (hasValue)
            s_envLines.back() = formatEnvLine(stackPath(s_keywordStackDepth), valueText);
        else
            s_envPending[s_keywordStackDepth] = slot;
        return true;
    }
    if (s_statusMode & STATUS_MODE_LIST) {
        if ((s_statusMode & STATUS_MODE_LIST_OPEN) && s_keywordStackDepth == s_matchedDepth + 1)
            statusLineSelected(int(std::strlen(name)), name);
        return false;
    }
    if (!(s_statusMode & STATUS_MODE_LOOKUP))
        return true;
    if (!(s_statusMode & STATUS_MODE_FOUND) && s_keywordStackDepth == s_matchedDepth + 1) {
        std::string_view component, rest;
        if (keyComponent(s_matchedDepth, component, rest) && equalsNoCase(component, name)) {
            ++s_matchedDepth;
            if (rest.empty()) {
                s_lookupResult = 0;
                s_statusMode |= STATUS_MODE_FOUND;
                if (hasValue)
                    storeStatusValue(valueText);
                else
                    s_statusMode |= STATUS_MODE_AWAIT_VALUE;
            } else if (restIsList(rest)) {
                s_statusMode |= STATUS_MODE_LIST | STATUS_MODE_LIST_OPEN | STATUS_MODE_AWAIT_VALUE;
                s_lookupResult = 0;
                return true;
            }
        }
    }
    if (s_keywordStackDepth == s_matchedDepth)
        return true;
    if ((s_statusMode & STATUS_MODE_FOUND) && (s_statusMode & (STATUS_MODE_ARRAY | STATUS_MODE_AWAIT_VALUE)))
        return true;
    return false;
}

bool beginStatusValue(std::string_view value, const char* name) {
    return beginStatusSection(name, value.data(), int(value.size()), true);
}

void writeStatusValue(std::string_view value, const char* name) {
    beginStatusValue(value, name);
    endStatusSection();
}

void endStatusSection() {
    if (!(s_statusMode & STATUS_MODE_WALK))
        return;
    assertDepth();
    completeSectionValue({}, true);
    --s_keywordStackDepth;
    if (s_keywordStackDepth < s_matchedDepth) {
        s_statusMode &= ~(STATUS_MODE_FOUND | STATUS_MODE_LIST_OPEN | STATUS_MODE_LIST);
        s_matchedDepth = s_keywordStackDepth;
    }
}

void statusLineSelected(int length, const char* text) {
    if (s_arrayFilter && !findKeywordEntry(*s_arrayFilter, text, length))
        return;
    if (s_arrayLines)
        s_arrayLines->emplace_back(text, size_t(length));
    if (length > 0)
        completeSectionValue(std::string_view(text, size_t(length)), false);
}

std::string formatEnvLine(std::string_view path, std::string_view value) {
    if (value.size() > 49)
        value = "VALUE TOO LONG";
    std::string line = "ENV$(\"";
    line.append(path);
    line += "\") is \"";
    line.append(value);
    line += "\"\n";
    return line;
}

int parseStatusFilter(const char* text, int length, StatusFilter& filter) {
    bool exclude = false;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != ',')
            continue;
        const char* part = text + start;
        int n = i - start;
        start = i + 1;
        if (filter.count == 3)
            return 1006;
        while (n > 0 && (*part == ' ' || *part == '\t')) {
            ++part;
            --n;
        }
        if (n > 0 && *part == '~') {
            exclude = true;
            ++part;
            --n;
        }
        while (n > 0 && (*part == ' ' || *part == '\t')) {
            ++part;
            --n;
        }
        while (n > 0 && (part[n - 1] == ' ' || part[n - 1] == '\t'))
            --n;
        if (n == 0)
            continue;
        filter.text[filter.count] = part;
        filter.length[filter.count] = n;
        filter.exclude[filter.count] = exclude ? 1 : 0;
        ++filter.count;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The tree

const PlatformRecord& getServerPlatform() {
    static const PlatformRecord record = [] {
        PlatformRecord r;
        r.platform = LM_PLATFORM_WORD;
        std::string name = "Linux";
        std::ifstream release("/etc/os-release");
        for (std::string line; std::getline(release, line);) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            name = line.substr(12);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
                name = name.substr(1, name.size() - 2);
            break;
        }
        struct utsname u;
        std::string number = uname(&u) == 0 ? std::string(u.release) : std::string();
        r.description[0] = name;
        r.description[1] = number;
        r.description[2] = "64";
        r.description[3] = "Release";
        r.description[4] = "64";
        r.description[5] = __DATE__;
        return r;
    }();
    return record;
}

namespace {

// The six platform items: build type, build date, runtime bits, OS bits, OS
// name and number (record order: name, number, OS bits, build type, bits, date).
void writePlatformItems(const std::string* d) {
    static const std::string empty;
    auto at = [&](int i) -> const std::string& { return d ? d[i] : empty; };
    writeStatusValue(at(3), "LM_BUILD_TYPE");
    writeStatusValue(at(5), "LM_BUILD_DATE");
    writeStatusValue(at(4), "LM_BITS");
    writeStatusValue(at(2), "OS_BITS");
    writeStatusValue(at(0), "OS_VERSION_NAME");
    writeStatusValue(at(1), "OS_VERSION_NUMBER");
}

// One section of STATUS in the walk: its item, then its content.
template <typename F>
void walkSection(const char* name, F content) {
    if (beginStatusSection(name))
        content();
    endStatusSection();
}

}  // namespace

void writeStatusTree() {
    s_statusMode |= STATUS_MODE_WALK;
    s_keywordStackDepth = 0;
    s_statusOutError = 0;
    std::fill(std::begin(s_envPending), std::end(s_envPending), -1);

    const ClientPlatform& client = g_stubSession.clientPlatform;
    if (beginStatusValue(client.platform, "CLIENT_PLATFORM")) {
        writePlatformItems(client.known ? client.description : nullptr);
        writeStatusValue(client.hasLoaderVersion ? client.loaderVersion : std::string(), "LOADER_VERSION");
    }
    endStatusSection();
    const PlatformRecord& server = getServerPlatform();
    if (beginStatusValue(server.platform, "SERVER_PLATFORM"))
        writePlatformItems(server.description);
    endStatusSection();

    if (beginStatusSection("STATUS")) {
        walkSection("ATTRIBUTES", [] { statusAttributes(); });
        walkSection("BREAKPOINTS", [] { statusBreakpoints(); });
        walkSection("BTREE_VERIFY", [] { statusBtreeVerify(); });
        walkSection("COLORS", [] { statusColors(); });
        walkSection("CONFIG", [] { statusConfig(); });
        walkSection("DATABASE", [] { statusDatabase(); });
        walkSection("DIMS", [] { statusDims(); });
        walkSection("ENCRYPTION", [] { statusEncryption(); });
        walkSection("FILES", [] { statusFiles(); });
        walkSection("FONTS", [] { statusFonts(); });
        walkSection("KEYBOARD", [] { statusKeyboard(); });
        walkSection("PRINTER", [] { statusPrinter(); });
        walkSection("STACKS", [] { statusStacks(false); });
        walkSection("USERS", [] { statusUsers(); });
    }
    endStatusSection();
    if (!s_statusOutError && s_keywordStackDepth != 0)
        assertionFailed("s_statusOutError || s_keywordStackDepth == 0");
    s_keywordStackDepth = 0;
}

int listEnvTree() {
    s_statusMode = STATUS_MODE_ENV_LISTING;
    s_envLines.clear();
    writeStatusTree();
    s_statusMode = 0;
    s_statusOutError = 0;
    std::vector<std::string> lines;
    lines.swap(s_envLines);
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (writeStatusLine(line.c_str()))
            break;
    }
    return s_statusOutError;
}

namespace {

// The texts of a string entry (a simple string or every element of an array).
std::vector<std::string_view> entryTexts(DictionaryEntry* e) {
    std::vector<std::string_view> texts;
    if (e->dimensionCount() == 0) {
        const char* p;
        int n;
        entryText(e, p, n);
        texts.emplace_back(p, size_t(std::max(n, 0)));
        return texts;
    }
    void* data;
    int size, count;
    getEntryStorage(e, data, size, count);
    for (int i = 0; data && size > 4 && i < count; ++i) {
        const uint8_t* cell = static_cast<const uint8_t*>(data) + int64_t(i) * size;
        int32_t n;
        std::memcpy(&n, cell, 4);
        n = std::clamp(n, 0, size - 4);
        texts.emplace_back(reinterpret_cast<const char*>(cell + 4), size_t(n));
    }
    return texts;
}

// Fills a string array with the collected lines: 0 or an error (the array
// keeps its contents on an error).
int fillArray(DictionaryEntry* array, const std::vector<std::string>& lines) {
    size_t limit = size_t(std::max(array->maxLength, 0));
    bool tolerate = false, asked = false;
    for (const std::string& line : lines) {
        if (line.size() <= limit)
            continue;
        if (!asked) {
            tolerate = soflowIgnored();
            asked = true;
        }
        if (!tolerate)
            return 58;  // string overflow
    }
    if (array->dimensionCount() != 1)
        return 130;
    if (int64_t(lines.size()) > MAX_ARRAY_LINES)
        return 120;
    if (int err = redimensionVector(array, double(lines.size())))
        return err;
    void* data;
    int size, count;
    getEntryStorage(array, data, size, count);
    for (size_t i = 0; data && i < lines.size() && int64_t(i) < count; ++i) {
        uint8_t* cell = static_cast<uint8_t*>(data) + int64_t(i) * size;
        int32_t n = int32_t(std::min({lines[i].size(), limit, size_t(std::max(size - 4, 0))}));
        std::memcpy(cell, &n, 4);
        if (n)
            std::memcpy(cell + 4, lines[i].data(), size_t(n));
    }
    return 0;
}

}  // namespace

int statusToArray(const char* key, char* valueBuffer, int* valueLength, DictionaryEntry* array,
                  DictionaryEntry* filter) {
    if (array && !(array->isString() && array->dimensionCount() > 0))
        return 418;  // ENV$ array data type mismatch
    if (filter && !filter->isString())
        return 418;
    StatusFilter words{};
    std::vector<std::string_view> filterTexts;
    if (filter) {
        filterTexts = entryTexts(filter);
        for (std::string_view text : filterTexts)
            if (int err = parseStatusFilter(text.data(), int(text.size()), words))
                return err;
    }
    std::vector<std::string> lines;
    s_arrayLines = array ? &lines : nullptr;
    s_arrayFilter = filter && words.count ? &words : nullptr;
    s_statusOutError = 0;
    s_statusMode = STATUS_MODE_LOOKUP | (array || filter ? STATUS_MODE_ARRAY : 0);
    s_requestedKey = key;
    s_matchedDepth = 0;
    int unusedLength = 0;
    s_valueBuffer = valueBuffer;
    s_valueLength = valueLength ? valueLength : &unusedLength;
    s_lookupResult = STATUS_NOT_FOUND;
    writeStatusTree();
    int result = s_lookupResult;
    if (array && result == 0)
        result = fillArray(array, lines);
    s_statusMode = 0;
    s_arrayLines = nullptr;
    s_arrayFilter = nullptr;
    s_valueBuffer = nullptr;
    s_valueLength = nullptr;
    s_requestedKey.clear();
    s_matchedDepth = 0;
    return result;
}

// ---------------------------------------------------------------------------
// The STATUS command

namespace {

const char* programKind(const ProgramControlBlock* p, const ProgramControlBlock* main) {
    if (p == main)
        return "MAIN";
    return (p->libraryFlags & LIBFLAG_RESET_ON_RELEASE) ? "RESIDENT" : "LIBRARY";
}

const char* programState(const ProgramControlBlock* p, const ProgramControlBlock* main) {
    if (p->activeCallCount != 0 || (p == main && lastFlowInterrupt()))
        return "ACTIVE";
    if (p->startLine != -2)
        return "LOADED";
    return (p->libraryFlags & LIBFLAG_RELEASE) ? "RELEASED" : "NOT LOADED";
}

const char* programEndMode(const ProgramControlBlock* p, const ProgramControlBlock* main) {
    if (p == main)
        return "RUN";
    if ((p->libraryFlags & LIBFLAG_RESET_ON_RELEASE) && p->optionRetain)
        return "RETAIN";
    return (p->libraryFlags & LIBFLAG_RELEASE) ? "EXIT" : "END";
}

// "Current Line=...", the last error and the programs of the general status.
int writeProgramLines(bool withLibraries) {
    const InterruptedRun* run = lastFlowInterrupt();
    ProgramControlBlock* current = t.curpcb;
    if (run) {
        char line[200];
        int n = formatString(line, sizeof line, "\nCurrent Line=%05i:%02i", run->lineNumber, run->clause);
        if (current && current->lastError != 0) {
            int errorLine = 0, errorClause = 0;
            if (current->errorLine >= 0 && current->errorLine < current->m_lineCount) {
                const LineTableEntry* entry = &current->lineptr[current->errorLine];
                errorLine = entry->number();
                errorClause = clauseNumberAt(current->errorClauseOffset, entry);
            }
            formatString(line + n, sizeof line - size_t(n), "     Last Error=%04d     Error Line=%05i:%02i",
                         current->lastError, errorLine, errorClause);
        }
        if (writeStatusLine(line) || writeStatusLine("\n"))
            return 1;
        if (current && current->lastError != 0 && writeStatusFormat("Last OS Error %d\n", getLastSystemError().code))
            return 1;
    }
    ProgramControlBlock* main = g_programList;
    for (ProgramControlBlock* p = g_programList; p; p = p->next) {
        if (writeStatusFormat("\n%-40s %-10s%-11s%-6s% 4d %s", p->progname, programKind(p, main),
                              programState(p, main), programEndMode(p, main), p->libraryUserCount,
                              p->libraryUserCount == 1 ? "LINK" : "LINKS"))
            return 1;
        if (!withLibraries || !p->libraryLinks)
            continue;
        for (int i = 0; i < p->libraryLinkCount; ++i) {
            const LibraryLink& link = p->libraryLinks[i];
            if (!link.library)
                break;
            char name[300] = {};
            copyDictName(p, link.dictNumber, name);
            if (writeStatusFormat("\n     %-30s  %s", name, link.library->progname))
                return 1;
        }
        if (writeStatusLine("\n"))
            return 1;
    }
    return writeStatusLine("\n");
}

int writeGeneralStatus(bool withLibraries) {
    if (writeStatusLine("\n"))
        return 1;
    char date[32] = {};
    formatDateString(currentDays(), "M/D/CY", date, date + sizeof date);
    char line[128];
    int n = formatString(line, sizeof line, "\nWSID=%3d", getSessionWsid());
    formatString(line + n, sizeof line - size_t(n), "    Date=%s   Time=        \n", date);
    // The eight blanks after "Time=" take the local time of day.
    char* time = std::strstr(line, "Time=");
    if (time) {
        int64_t seconds = int64_t(std::floor((currentDays() - std::floor(currentDays())) * 86400.0 + 0.5));
        seconds = std::clamp<int64_t>(seconds, 0, 86399);
        char clock[16];
        formatString(clock, sizeof clock, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                     int(seconds % 60));
        std::memcpy(time + 5, clock, 8);
    }
    if (writeStatusLine(line))
        return 1;
    if (writeStatusFormat("\nProgram ID %s\n", t.curpcb ? t.curpcb->progname : ""))
        return 1;
    std::vector<StatusHooks::ProcLevel> levels;
    if (g_statusHooks.procLevels)
        g_statusHooks.procLevels(levels);
    for (const auto& level : levels)
        if (writeStatusFormat("Procedure %d  Line %3d  %s\n", level.level, level.line, level.file.c_str()))
            return 1;
    return writeProgramLines(withLibraries);
}

// STATUS MEMORY: available memory and the current program's use.
int writeMemory() {
    struct sysinfo info {};
    long long available = sysinfo(&info) == 0 ? (long long)info.freeram * (long long)info.mem_unit : 0;
    if (writeStatusFormat("\nAvailable Memory %8lld\n", available))
        return 1;
    ProgramControlBlock* p = t.curpcb;
    long code = 0, data = 0;
    if (p) {
        code = long(p->sizeCounters[SIZE_CODE]) + 16L * p->lineLimit;
        data = long(p->sizeCounters[SIZE_NAMES]) + long(p->sizeCounters[SIZE_ENTRIES]) + 4L * p->dictLimit;
        for (int i = DICTIONARY_OFFSET; p->dictEntryPointer && i < DICTIONARY_OFFSET + p->dictcnt; ++i) {
            DictionaryEntry* e = p->dictEntryPointer[i];
            if (!e || !(e->flags & ENTRY_SEPARATE) || !e->dataPointer)
                continue;
            void* storage;
            int size, count;
            getEntryStorage(e, storage, size, count);
            data += long(size) * long(std::max(count, 0)) + 4;
        }
    }
    if (writeStatusFormat("   Used For Code %8ld\n", code))
        return 1;
    return writeStatusFormat("   Used For Data %8ld\n", data);
}

// STATUS SUBSTITUTE: the pairs of the configuration in stored order.
int writeSubstitutes() {
    if (writeStatusLine(" \n"))
        return 1;
    const SubstitutionList& list = g_substitutions;
    if (!list.block)
        return 0;
    const char* p = list.block;
    const char* end = list.block + list.usedLen;
    while (p < end && *p) {
        const char* key = p;
        const char* value = key + strnlen(key, size_t(end - key)) + 1;
        if (value >= end)
            break;
        if (writeStatusFormat("Substitute %s %s\n", key, value))
            return 1;
        p = value + strnlen(value, size_t(end - value)) + 1;
    }
    return 0;
}

// The users of the file named in the last lock time-out or sharing conflict.
int writeLastLockUsers() {
    const char* name = lastLockErrorFile();
    if (!name || !*name)
        return 0;
    char expanded[MAX_NAME];
    if (expandFileName(name, expanded, sizeof expanded) < 0)
        return 1;
    return writeFileUsers(expanded);
}

// A file name given without ENV: the open files whose names contain it.
int writeNamedFiles(const char* fileName, bool locks) {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    std::vector<std::string> reported;
    bool matched = false;
    for (UFCB* c = console ? console->next : nullptr; c; c = c->next) {
        if (!c->dataFile)
            continue;
        std::string name(c->dataFile->name, strnlen(c->dataFile->name, sizeof c->dataFile->name));
        if (!containsNoCase(name, fileName))
            continue;
        matched = true;
        if (std::find(reported.begin(), reported.end(), name) != reported.end())
            continue;
        reported.push_back(name);
        if (locks ? writeFileUsers(name.c_str()) : writeChannelReport(name.c_str()))
            return 0;
    }
    if (!matched && locks) {
        char expanded[MAX_NAME];
        if (expandFileName(fileName, expanded, sizeof expanded) < 0)
            return 1000;
        writeFileUsers(expanded);
    }
    return 0;
}

struct StatusArguments {
    bool selected[SW_COUNT] = {};
    bool stacksReset = false;
    bool hasFileName = false;
    char fileName[MAX_NAME] = {};
};

// Opens the output file of ">" or ">>": 0 or the error.
int openStatusOutput(const char* text, int* consumed, bool append, int* outputHandle) {
    char name[MAX_NAME];
    int used = 0;
    if (parseQuotedName(text, &used, name, sizeof name) < 0) {
        int err = getLmError();
        return err ? err : 1000;
    }
    *consumed = used;
    char expanded[MAX_NAME];
    if (expandFileName(name, expanded, sizeof expanded) < 0) {
        int err = getLmError();
        return err ? err : 1000;
    }
    int handle = 0;
    if (int err = openFileReference(expanded, append ? FILEREF_APPEND : FILEREF_CREATE, &handle))
        return err;
    *outputHandle = handle;
    s_statusOutHandle = handle;
    return 0;
}

// word: the next word upper-cased outside quotes, ending at a blank, a tab,
// a comma, a semicolon or a colon outside quotes and parentheses. The length
// taken from the text, or -1003 (unbalanced quote), -1020 (unbalanced
// parenthesis), -1060 (too long).
int readWord(const char* text, char* word, int size) {
    int n = 0, out = 0, depth = 0;
    char quote = 0;
    for (;; ++n) {
        char c = text[n];
        if (c == '\0')
            break;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                return -1020;
        } else if (depth == 0 && (c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':')) {
            break;
        } else {
            c = upperChar(c);
        }
        if (out + 1 >= size)
            return -1060;
        word[out++] = c;
    }
    word[out] = '\0';
    if (quote)
        return -1003;
    if (depth)
        return -1020;
    return n;
}

// Reads the arguments; 0, or an error with *position at its offset.
int readArguments(const char* text, StatusArguments& args, int* outputHandle, int* position) {
    const char* p = text;
    while (true) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return 0;
        *position = int(p - text);
        char word[MAX_NAME + 8];
        int n = readWord(p, word, sizeof word);
        if (n < 0)
            return -n;
        if (n == 0)
            return 1000;
        if (word[0] == '>') {
            if (s_statusOutHandle)
                return 1006;
            bool append = word[1] == '>';
            const char* name = p + (append ? 2 : 1);
            int used = 0;
            if (int err = openStatusOutput(name, &used, append, outputHandle))
                return err;
            p = name + used;
        } else if (word[0] == '-' && (word[1] == 'P' || word[1] == 'p')) {
            s_pageLineCount = 1;
            s_paging = true;
            p += n;
        } else {
            int entry = lookupKeyword(word, kStatusWords, kStatusIndex, nullptr);
            if (entry > 0) {
                p += n;
                if (entry == SW_ALL) {
                    for (int w : {SW_USERS, SW_SUBSTITUTE, SW_FILES, SW_LIBRARY, SW_STACKS, SW_LOCKS,
                                  SW_ATTRIBUTES, SW_KEYBOARD, SW_BTREE_VERIFY, SW_PRINTER, SW_CONFIG, SW_ENV})
                        args.selected[w] = true;
                } else {
                    args.selected[entry] = true;
                }
                if (entry == SW_STACKS) {
                    const char* q = p;
                    while (*q == ' ' || *q == '\t')
                        ++q;
                    const char* end = q + 5;
                    if (startsWithNoCase(q, "RESET")) {
                        const char* r = end;
                        while (*r == ' ' || *r == '\t')
                            ++r;
                        if (*r == '\0') {
                            args.stacksReset = true;
                            p = end;
                        }
                    }
                }
            } else {
                if (args.hasFileName || !(args.selected[SW_FILES] || args.selected[SW_LOCKS] || args.selected[SW_ENV]))
                    return 1000;
                int used = 0;
                if (parseQuotedName(p, &used, args.fileName, sizeof args.fileName) < 0 || used <= 0)
                    return 1000;
                args.hasFileName = true;
                p += used;
            }
        }
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == ',')
            ++p;
    }
}

// The selected sections in their fixed order; stops at the first that ends
// the report.
void writeSelectedSections(const StatusArguments& a) {
    const bool* s = a.selected;
    if (s[SW_STACKS] && statusStacks(a.stacksReset))
        return;
    if (s[SW_MEMORY] && writeMemory())
        return;
    if (s[SW_LOCKS] && writeLastLockUsers())
        return;
    if (s[SW_FONTS] && statusFonts())
        return;
    if (s[SW_CONFIG] && statusConfig())
        return;
    if (s[SW_DATABASE] && statusDatabase())
        return;
    if (s[SW_ENV] && statusEnv(a.hasFileName ? a.fileName : nullptr))
        return;
    if (s[SW_ENCRYPTION] && statusEncryption())
        return;
    if (s[SW_BREAKPOINTS] && statusBreakpoints())
        return;
    if (s[SW_ATTRIBUTES] && statusAttributes())
        return;
    if (s[SW_PRINTER] && statusPrinter())
        return;
    if (s[SW_BTREE_VERIFY] && statusBtreeVerify())
        return;
    if (s[SW_KEYBOARD] && statusKeyboard())
        return;
    if (s[SW_DIMS] && statusDims())
        return;
    if (s[SW_COLORS] && statusColors())
        return;
    if (s[SW_FILES] && statusFiles())
        return;
    if (s[SW_USERS] && statusUsers())
        return;
    if (s[SW_SUBSTITUTE])
        writeSubstitutes();
}

int statusCommandAt(const char* text, int* outputHandle, int* position) {
    s_statusOutError = 0;
    s_statusOutHandle = 0;
    s_pageLineCount = 0;
    s_paging = false;
    s_statusMode = 0;
    s_statusWindow = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    StatusArguments args;
    if (int err = readArguments(text, args, outputHandle, position))
        return err;
    *position = 0;
    if (args.hasFileName && !args.selected[SW_ENV])
        return writeNamedFiles(args.fileName, args.selected[SW_LOCKS]);
    if (writeGeneralStatus(args.selected[SW_LIBRARY]))
        return 0;
    writeSelectedSections(args);
    return 0;
}

// The command table's handler: the output file is closed after the report.
int statusHandler(CommandCall& call) {
    int handle = 0, position = 0;
    size_t start = std::min<size_t>(size_t(std::max(call.argument, 0)), call.text.size());
    int err = statusCommandAt(call.text.c_str() + start, &handle, &position);
    if (handle)
        closeStatusOutput(handle);
    s_statusOutHandle = 0;
    if (err) {
        call.errorPosition = int(start) + position;
        g_lastCommandError = -err;
        return 0;
    }
    g_lastCommandError = 4;
    return 0;
}

}  // namespace

int statusCommand(const char* text, int* outputHandle) {
    int position = 0;
    return statusCommandAt(text, outputHandle, &position);
}

void closeStatusOutput(int handle) {
    if (handle <= 0)
        return;
    releaseReservationHandle(handle);
    qdCloseFile(handle);
    if (s_statusOutHandle == handle)
        s_statusOutHandle = 0;
}

void bindStatusCommand() { bindCommandHandler(CMD_STATUS, statusHandler); }

// ---------------------------------------------------------------------------
// STATUS ENV

int statusEnv(const char* filterText) {
    StatusFilter filter{};
    if (filterText && parseStatusFilter(filterText, int(std::strlen(filterText)), filter))
        return 1;
    s_lineFilter = filterText && filter.count ? &filter : nullptr;
    int stop = writeEnvSettings();
    if (!stop)
        stop = listEnvTree();
    s_lineFilter = nullptr;
    return stop;
}

#ifdef LM_TEST_HOOKS
void setStatusScreenForTest(void (*writer)(const char* text, int length)) { s_testScreen = writer; }
uint32_t statusModeForTest() { return s_statusMode; }
int statusDepthForTest() { return s_keywordStackDepth; }
#endif
