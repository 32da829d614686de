#include "watch.h"

#include "basic.h"
#include "cmdout.h"
#include "common.h"
#include "compiler.h"
#include "keywords.h"
#include "printio.h"
#include "process.h"
#include "profiler.h"
#include "qdfile.h"
#include "run.h"
#include "testhooks.h"
#include "text.h"
#include "trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// One recorded BREAK or DISPLAY command.
class BreakDisplayTable {
public:
    ~BreakDisplayTable();
    std::string programName;
    int code = 0;
    bool all = false, print = false, begin = false;
    int outputHandle = -1;
    bool itemGiven = false;
    std::string item;
    BreakDisplayTable* next = nullptr;
};

BreakDisplayTable* s_table = nullptr;
// Where the last break stopped the run (program null: none), and whether
// the run loop goes on there, so that the next check does not break again.
struct BreakStop {
    const ProgramControlBlock* program = nullptr;
    const LineTableEntry* line = nullptr;
    int clauseOffset = 0;
};
BreakStop s_breakStop;
bool s_resumingAtStop = false;

bool handleInUse(int handle) {
    if (handle < 0) return false;
    for (BreakDisplayTable* e = s_table; e; e = e->next)
        if (e->outputHandle == handle) return true;
    for (ProgramControlBlock* p = g_programList; p; p = p->next)
        for (auto* d = static_cast<DisplayVariable*>(p->displayList); d; d = static_cast<DisplayVariable*>(d->next))
            if (d->outputHandle == handle) return true;
    return false;
}

}  // namespace

void closeDisplayFileIfUnused(int handle) {
    if (handle >= 0 && !handleInUse(handle)) qdCloseFile(handle);
}

namespace {

BreakDisplayTable::~BreakDisplayTable() {
    int handle = outputHandle;
    outputHandle = -1;
    closeDisplayFileIfUnused(handle);
}

bool sameKey(const ChangeVariableInformation& a, const ChangeVariableInformation& b) {
    if (a.dictIndex != b.dictIndex || a.whole != b.whole) return false;
    if (a.whole) return true;
    return a.subscriptCount == b.subscriptCount &&
           std::equal(a.subscripts, a.subscripts + a.subscriptCount, b.subscripts);
}

bool isPlainVariable(const DictionaryEntry* entry) {
    return entry && !entry->isLiteral() && !entry->isFunction();
}

template <typename T>
void freeList(void*& head) {
    for (auto* w = static_cast<ChangeVariableInformation*>(head); w;) {
        auto* next = w->next;
        delete static_cast<T*>(w);
        w = next;
    }
    head = nullptr;
}

// Removes the watch with the key from a list; true when one was removed.
template <typename T>
bool removeWatch(void*& head, const ChangeVariableInformation& key) {
    for (auto** slot = reinterpret_cast<ChangeVariableInformation**>(&head); *slot; slot = &(*slot)->next) {
        if (sameKey(**slot, key)) {
            auto* gone = *slot;
            *slot = gone->next;
            delete static_cast<T*>(gone);
            return true;
        }
    }
    return false;
}

bool hasWatch(void* head, const ChangeVariableInformation& key) {
    for (auto* w = static_cast<ChangeVariableInformation*>(head); w; w = w->next)
        if (sameKey(*w, key)) return true;
    return false;
}

void freeBreakLines(ProgramControlBlock* pcb) {
    for (auto* b = static_cast<BreakLine*>(pcb->breakLines); b;) {
        BreakLine* next = b->next;
        std::free(b);
        b = next;
    }
    pcb->breakLines = nullptr;
}

BreakLine* findBreakLine(ProgramControlBlock* pcb, int line, int clause) {
    for (auto* b = static_cast<BreakLine*>(pcb->breakLines); b; b = b->next)
        if (b->line == line && b->clause == clause) return b;
    return nullptr;
}

bool removeBreakLine(ProgramControlBlock* pcb, BreakLine* target) {
    for (auto** slot = reinterpret_cast<BreakLine**>(&pcb->breakLines); *slot; slot = &(*slot)->next) {
        if (*slot == target) {
            *slot = target->next;
            std::free(target);
            return true;
        }
    }
    return false;
}

int addBreakLine(ProgramControlBlock* pcb, int line, int clause, bool temporary) {
    if (BreakLine* existing = findBreakLine(pcb, line, clause)) {
        if (!temporary) existing->temporary = 0;
        return 0;
    }
    auto* b = static_cast<BreakLine*>(std::malloc(sizeof(BreakLine)));
    if (!b) return 9000;
    *b = BreakLine{line, clause, temporary ? 1 : 0, static_cast<BreakLine*>(pcb->breakLines)};
    pcb->breakLines = b;
    armClauseChecks();
    return 0;
}

// A line reference: a line number or a label, optionally ":" and a clause
// number. 1 when the text is one (line and clause set), 0 when it is not a
// line reference (BREAK takes it as a variable), or a negative error.
int parseLineReference(const std::string& text, ProgramControlBlock* pcb, bool forBreak, int* line, int* clause) {
    size_t colon = text.find(':');
    std::string head = text.substr(0, colon);
    bool number = !head.empty() && std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (forBreak && !number && colon == std::string::npos) return 0;
    *clause = 1;
    if (colon != std::string::npos && colon + 1 < text.size()) {
        std::string rest = text.substr(colon + 1);
        if (rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return -1000;
        *clause = std::atoi(rest.c_str());
    }
    if (number) {
        if (head.size() > 5) return -1000;
        *line = std::atoi(head.c_str());
        return 1;
    }
    int index = findLabel(pcb, head.c_str(), int(head.size()));
    if (index < 0) return -1000;
    *line = pcb->line(index)->number();
    return 1;
}

// The text of one element's value for a report.
std::string elementText(const uint8_t* element, bool isString, int elementSize, size_t room) {
    if (!isString) {
        double value;
        std::memcpy(&value, element, sizeof value);
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    int32_t length;
    std::memcpy(&length, element, 4);
    length = std::clamp(length, 0, elementSize - 4);
    std::string text(reinterpret_cast<const char*>(element + 4), size_t(length));
    if (text.size() > room) {
        text.resize(room > 3 ? room - 3 : 0);
        text += "...";
    }
    return text;
}

bool sameElement(const uint8_t* a, const uint8_t* b, bool isString, int elementSize) {
    if (!isString) return std::memcmp(a, b, size_t(elementSize)) == 0;
    int32_t la, lb;
    std::memcpy(&la, a, 4);
    std::memcpy(&lb, b, 4);
    if (la != lb) return false;
    la = std::clamp(la, 0, elementSize - 4);
    return std::memcmp(a + 4, b + 4, size_t(la)) == 0;
}

bool reportToDebugger() { return g_watchDebuggerHooks.connected && g_watchDebuggerHooks.connected(); }

// Writes one report line: to the display's file, else the debugger when one
// is connected, else the console.
void writeReport(const std::string& text, int handle) {
    if (handle >= 0) {
        std::string line = text + "\n";
        qdWriteFile(handle, line.data(), int(line.size()));
        return;
    }
    if (reportToDebugger() && g_watchDebuggerHooks.displayLine) {
        g_watchDebuggerHooks.displayLine(text);
        return;
    }
    // On the console the report goes out as printed lines, so that the
    // program's own output continues below it.
    UFCB* console = g_ioHooks.currentConsole ? g_ioHooks.currentConsole() : nullptr;
    if (!console || ensureLineBuffer(console) != 0) return;
    if (lineColumn(console) > 1) writeDisplayLine(console, -1);
    if (printTextWrapped(console, text.data(), int(text.size()), int(text.size())) >= 0) writeDisplayLine(console, -1);
}

// Reports the changes of a watch since its saved copy: the first changed
// element only (a BREAK), or every one (a DISPLAY).
void reportChanges(ProgramControlBlock* pcb, const ChangeVariableInformation& watch, int lineNumber, int clause,
                   bool firstOnly, int handle) {
    char head[64];
    std::snprintf(head, sizeof head, "line %05i:%02d, ", lineNumber, clause);
    std::string name = formatWatchName(pcb, watch);
    DictionaryEntry* entry = getDictEntry(pcb, watch.dictIndex);
    uint8_t* data = nullptr;
    int elementSize = 0, first = 0, count = 0;
    if (!entry || !locateWatchedValue(watch, pcb, &data, &elementSize, &first, &count)) return;
    if (watch.whole && entry->dimensionCount() > 0 &&
        (watch.dimCount != entry->dimensionCount() ||
         !std::equal(watch.dims, watch.dims + watch.dimCount, entry->dims))) {
        std::string dims = "(";
        for (int i = 0; i < entry->dimensionCount(); ++i) dims += (i ? "," : "") + std::to_string(entry->dims[i]);
        writeReport(head + name + " dimensioned to " + dims + ")", handle);
        return;
    }
    bool isString = entry->isString();
    bool array = entry->dimensionCount() > 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* now = data + size_t(first + i) * size_t(elementSize);
        const uint8_t* before = watch.m_data && size_t(i + 1) * size_t(elementSize) <= size_t(watch.byteSize)
                                    ? watch.m_data + size_t(i) * size_t(elementSize)
                                    : nullptr;
        if (before && watch.elementSize == elementSize && sameElement(now, before, isString, elementSize)) continue;
        std::string text = head + name;
        if (array) {
            // The element's subscripts, counted from the array base.
            int index = first + i;
            int n = entry->dimensionCount();
            std::vector<int> subs(static_cast<size_t>(n));
            for (int d = n - 1; d >= 0; --d) {
                int size = std::max(1, entry->dims[d]);
                subs[size_t(d)] = index % size + pcb->optionBase;
                index /= size;
            }
            text += " at (";
            for (int d = 0; d < n; ++d) text += (d ? "," : "") + std::to_string(subs[size_t(d)]);
            text += ")";
        }
        text += ", value = ";
        size_t room = text.size() < 239 ? 239 - text.size() : 0;
        text += elementText(now, isString, elementSize, room);
        writeReport(text, handle);
        if (firstOnly) return;
    }
}

void copyWatchKey(const ChangeVariableInformation& from, ChangeVariableInformation& to) {
    to.dictIndex = from.dictIndex;
    to.whole = from.whole;
    to.subscriptCount = from.subscriptCount;
    std::copy(from.subscripts, from.subscripts + from.subscriptCount, to.subscripts);
}

// A new display of the key, its value saved now, at the head of the list.
bool pushDisplay(ProgramControlBlock* pcb, const ChangeVariableInformation& key, bool print, int handle) {
    auto* d = new (std::nothrow) DisplayVariable;
    if (!d) return false;
    copyWatchKey(key, *d);
    d->print = print;
    d->outputHandle = handle;
    saveWatchedValue(*d, pcb);
    d->next = static_cast<ChangeVariableInformation*>(pcb->displayList);
    pcb->displayList = d;
    armClauseChecks();
    return true;
}

// Applies one command to one program.
int setVariableWatch(ProgramControlBlock* pcb, const std::string& item, int code, bool off, bool all, bool print,
                     bool begin, int handle, bool itemGiven) {
    if (code == CMD_CODE_DISPLAY && all) {
        freeList<DisplayVariable>(pcb->displayList);
        if (off) return 0;
        for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
            if (!isPlainVariable(getDictEntry(pcb, n))) continue;
            BreakPointVariable key;
            key.dictIndex = n;
            if (!pushDisplay(pcb, key, print, handle)) return 9000;
        }
        return 0;
    }
    if (code == CMD_CODE_BREAK && begin) {
        pcb->breakAtStart = off ? 0 : 1;
        return 0;
    }
    if (!itemGiven) return 1070;
    if (code == CMD_CODE_BREAK) {
        int line = 0, clause = 1;
        int r = parseLineReference(item, pcb, true, &line, &clause);
        if (r < 0) return -r;
        if (r == 1) {
            if (off) {
                BreakLine* b = findBreakLine(pcb, line, clause);
                return b && removeBreakLine(pcb, b) ? 0 : 1070;
            }
            return addBreakLine(pcb, line, clause, false);
        }
    }
    BreakPointVariable key;
    if (!parseWatchItem(key, item.c_str(), pcb)) return 1070;  // undefined variable
    if (code == CMD_CODE_DISPLAY) {
        bool removed = removeWatch<DisplayVariable>(pcb->displayList, key);
        if (off) return removed ? 0 : 1070;
        if (!isPlainVariable(getDictEntry(pcb, key.dictIndex))) return 1070;
        return pushDisplay(pcb, key, print, handle) ? 0 : 9000;
    }
    if (off) return removeWatch<BreakPointVariable>(pcb->watchList, key) ? 0 : 1070;
    if (!isPlainVariable(getDictEntry(pcb, key.dictIndex))) return 1070;
    if (hasWatch(pcb->watchList, key)) return 0;
    auto* b = new (std::nothrow) BreakPointVariable;
    if (!b) return 9000;
    copyWatchKey(key, *b);
    saveWatchedValue(*b, pcb);
    // Appended: the first watch that changed is the one that breaks.
    auto** slot = reinterpret_cast<ChangeVariableInformation**>(&pcb->watchList);
    while (*slot) slot = &(*slot)->next;
    *slot = b;
    armClauseChecks();
    return 0;
}

// Removes the entries the command replaces or switches off and records it.
void findBreakDisplayEntry(const std::string& programName, int code, bool off, bool all, bool print, bool begin,
                           int handle, bool itemGiven, const std::string& item, bool allPrograms) {
    for (BreakDisplayTable** slot = &s_table; *slot;) {
        BreakDisplayTable* e = *slot;
        bool nameMatches = allPrograms || (off ? containsNoCase(e->programName, programName)
                                               : equalsNoCase(e->programName, programName));
        bool replaced = e->code == code && nameMatches &&
                        (all || (!e->all && e->begin == begin &&
                                 ((!e->itemGiven && !itemGiven) || (e->itemGiven && itemGiven && equalsNoCase(e->item, item)))));
        if (replaced) {
            *slot = e->next;
            delete e;
        } else {
            slot = &e->next;
        }
    }
    if (off) return;
    auto* e = new (std::nothrow) BreakDisplayTable;
    if (!e) return;
    e->programName = programName;
    e->code = code;
    e->all = all;
    e->print = print;
    e->begin = begin;
    e->outputHandle = handle;
    e->itemGiven = itemGiven;
    e->item = item;
    e->next = s_table;
    s_table = e;
}

void clearProgramWatches(ProgramControlBlock* pcb) {
    freeBreakLines(pcb);
    freeList<BreakPointVariable>(pcb->watchList);
    std::vector<int> handles;
    for (auto* d = static_cast<DisplayVariable*>(pcb->displayList); d; d = static_cast<DisplayVariable*>(d->next))
        handles.push_back(d->outputHandle);
    freeList<DisplayVariable>(pcb->displayList);
    pcb->breakAtStart = 0;
    for (int h : handles) closeDisplayFileIfUnused(h);
}

}  // namespace

WatchDebuggerHooks g_watchDebuggerHooks;

ChangeVariableInformation::~ChangeVariableInformation() { std::free(m_data); }

bool parseWatchItem(ChangeVariableInformation& watch, const char* text, ProgramControlBlock* pcb) {
    std::string item(text);
    size_t open = item.find('(');
    std::string name = item.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return false;
    watch.whole = open == std::string::npos;
    watch.subscriptCount = 0;
    if (watch.whole) {
        watch.dictIndex = findDictName(pcb, name.c_str(), int(name.size()));
        return watch.dictIndex != 0;
    }
    // Arrays are named "MAT " + name, or by the name itself.
    std::string arrayName = "MAT " + name;
    watch.dictIndex = findDictName(pcb, arrayName.c_str(), int(arrayName.size()));
    if (watch.dictIndex == 0) watch.dictIndex = findDictName(pcb, name.c_str(), int(name.size()));
    if (watch.dictIndex == 0) return false;
    size_t close = item.find(')', open);
    if (close == std::string::npos || item.find_first_not_of(' ', close + 1) != std::string::npos) return false;
    std::string list = item.substr(open + 1, close - open - 1);
    size_t at = 0;
    while (at < list.size()) {
        at = list.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        size_t end = at;
        while (end < list.size() && list[end] >= '0' && list[end] <= '9') ++end;
        if (end == at || end - at > 9 || watch.subscriptCount == WATCH_MAX_SUBSCRIPTS) return false;
        watch.subscripts[watch.subscriptCount++] = std::atoi(list.substr(at, end - at).c_str());
        at = list.find_first_not_of(' ', end);
        if (at != std::string::npos && list[at] == ',') ++at;
        else if (at != std::string::npos) return false;
        else break;
    }
    return watch.subscriptCount > 0;
}

bool locateWatchedValue(const ChangeVariableInformation& watch, ProgramControlBlock* pcb, uint8_t** data,
                        int* elementSize, int* firstElement, int* elementCount) {
    DictionaryEntry* entry = getDictEntry(pcb, watch.dictIndex);
    if (!isPlainVariable(entry)) return false;
    void* storage = nullptr;
    int size = 0, count = 0;
    getEntryStorage(entry, storage, size, count);
    if (!storage) return false;
    int first = 0;
    if (!watch.whole) {
        int n = entry->dimensionCount();
        if (watch.subscriptCount > n) return false;
        for (int d = 0; d < n; ++d) {
            int index = 0;
            if (d < watch.subscriptCount) {
                index = watch.subscripts[d] - pcb->optionBase;
                if (index < 0 || index >= entry->dims[d]) return false;
            }
            first = first * entry->dims[d] + index;
        }
        count = 1;
        for (int d = watch.subscriptCount; d < n; ++d) count *= entry->dims[d];
    }
    *data = static_cast<uint8_t*>(storage);
    *elementSize = size;
    *firstElement = first;
    *elementCount = count;
    return true;
}

void saveWatchedValue(ChangeVariableInformation& watch, ProgramControlBlock* pcb) {
    uint8_t* data = nullptr;
    int size = 0, first = 0, count = 0;
    watch.located = locateWatchedValue(watch, pcb, &data, &size, &first, &count);
    if (!watch.located) {
        std::free(watch.m_data);
        watch.m_data = nullptr;
        watch.byteSize = watch.elementSize = 0;
        return;
    }
    int bytes = size * count;
    if (bytes != watch.byteSize || !watch.m_data) {
        auto* copy = static_cast<uint8_t*>(std::realloc(watch.m_data, size_t(std::max(bytes, 1))));
        lmassert(copy && "m_data");
        if (!copy) return;
        watch.m_data = copy;
    }
    watch.byteSize = bytes;
    watch.elementSize = size;
    std::memcpy(watch.m_data, data + size_t(first) * size_t(size), size_t(bytes));
    if (watch.whole) {
        DictionaryEntry* entry = getDictEntry(pcb, watch.dictIndex);
        watch.dimCount = entry->dimensionCount();
        std::copy(entry->dims, entry->dims + watch.dimCount, watch.dims);
    }
}

bool watchedValueChanged(const ChangeVariableInformation& watch, ProgramControlBlock* pcb) {
    uint8_t* data = nullptr;
    int size = 0, first = 0, count = 0;
    bool located = locateWatchedValue(watch, pcb, &data, &size, &first, &count);
    if (!located) return !watch.located;
    if (!watch.located || size != watch.elementSize || size * count != watch.byteSize) return false;
    DictionaryEntry* entry = getDictEntry(pcb, watch.dictIndex);
    if (watch.whole && (watch.dimCount != entry->dimensionCount() ||
                        !std::equal(watch.dims, watch.dims + watch.dimCount, entry->dims)))
        return false;
    for (int i = 0; i < count; ++i)
        if (!sameElement(data + size_t(first + i) * size_t(size), watch.m_data + size_t(i) * size_t(size),
                         entry->isString(), size))
            return false;
    return true;
}

std::string formatWatchName(ProgramControlBlock* pcb, const ChangeVariableInformation& watch) {
    char name[300] = {};
    lmassert(getDictName(pcb, watch.dictIndex) && "dictName");
    copyDictName(pcb, watch.dictIndex, name);
    if (watch.whole) return name;
    std::string text = std::strncmp(name, "MAT ", 4) == 0 ? name + 4 : name;
    for (int i = 0; i < watch.subscriptCount; ++i) text += (i ? "," : "(") + std::to_string(watch.subscripts[i]);
    return text + ")";
}

int breakDisplayCommand(const char* text, int code, int* outputHandle) {
    *outputHandle = -1;
    bool off = false, all = false, print = false, begin = false, fileGiven = false;
    std::string item, programText, givenProgram;
    bool itemGiven = false, programGiven = false;
    const char* p = text;
    auto word = [&]() {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        return std::string(start, p);
    };
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        if (*p == '>') {
            if (code != CMD_CODE_DISPLAY || fileGiven || print) return 1006;
            int consumed = 0;
            if (int e = openRedirection(&consumed, outputHandle, p)) return e;
            p += consumed;
            fileGiven = true;
            continue;
        }
        std::string w = word();
        std::string upper = w;
        for (char& c : upper) c = upperChar(c);
        if (upper == "OFF") {
            off = true;
        } else if (upper == "ALL") {
            all = true;
        } else if (upper == "PRINT") {
            if (code != CMD_CODE_DISPLAY || print || fileGiven) return 1006;
            print = true;
        } else if (upper == "BEGIN") {
            if (begin) return 1006;
            begin = true;
        } else if (upper == "-P") {
            if (programGiven) return 1006;
            programText = word();
            if (programText.size() >= 2 && programText.front() == '"' && programText.back() == '"')
                programText = programText.substr(1, programText.size() - 2);
            if (programText.empty()) return 1006;
            // The editor names a program by its file ("C:\PROG.qd"): the
            // table keeps that name, as the BREAK page shows it; the
            // program-file extension is no part of the program's name.
            givenProgram = programText;
            stripProgramExtension(programText);
            if (programText.empty()) return 1006;
            programGiven = true;
        } else {
            if (itemGiven) return 1006;
            // The item may hold blanks inside its subscripts.
            if (w.find('(') != std::string::npos && w.find(')') == std::string::npos) {
                const char* close = std::strchr(p, ')');
                if (!close) return 1006;
                w.append(p, close + 1);
                p = close + 1;
            }
            item = w;
            itemGiven = true;
        }
    }
    if (int(itemGiven) + int(begin) + int(all) != 1) return 1006;
    if (code == CMD_CODE_BREAK && all && !off) return 1006;
    if (code == CMD_CODE_DISPLAY && begin) return 1006;
    if (code == CMD_CODE_DISPLAY && off && (print || fileGiven)) return 1006;
    if (itemGiven) {
        // Variable names and labels compare in upper case.
        for (char& c : item) c = upperChar(c);
    }

    ProgramControlBlock* pcb = t.curpcb;
    std::string recordName = pcb ? pcb->progname : "";
    int error = 0;
    bool breakAllOff = code == CMD_CODE_BREAK && all && off;
    if (programGiven) {
        bool any = false;
        for (ProgramControlBlock* p2 = g_programList; p2; p2 = p2->next) {
            if (!containsNoCase(p2->progname, programText)) continue;
            any = true;
            int e = breakAllOff ? (clearProgramWatches(p2), 0)
                                : setVariableWatch(p2, item, code, off, all, print, begin, *outputHandle, itemGiven);
            if (e && !off) return e;
            if (!off) {
                recordName = givenProgram;
                break;
            }
        }
        if (!any && !off) return 1070;
        if (off) recordName = programText;
    } else if (breakAllOff) {
        for (ProgramControlBlock* p2 = g_programList; p2; p2 = p2->next) clearProgramWatches(p2);
    } else {
        if (!pcb) return 1070;
        error = setVariableWatch(pcb, item, code, off, all, print, begin, *outputHandle, itemGiven);
        if (error) return error;
    }
    findBreakDisplayEntry(recordName, code, off, all, print, begin, *outputHandle, itemGiven, item, breakAllOff);
    return 0;
}

int applyBreakDisplayTable(ProgramControlBlock* pcb) {
    // Oldest first, so that later commands act on what earlier ones left.
    std::vector<BreakDisplayTable*> entries;
    for (BreakDisplayTable* e = s_table; e; e = e->next) entries.push_back(e);
    int result = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        BreakDisplayTable* e = *it;
        std::string name = e->programName;
        stripProgramExtension(name);
        if (!containsNoCase(pcb->progname, name)) continue;
        int r = setVariableWatch(pcb, e->item, e->code, false, e->all, e->print, e->begin, e->outputHandle, e->itemGiven);
        if (r && !result) result = r;
    }
    return result;
}

int addTemporaryBreak(ProgramControlBlock* pcb, int lineIndex) {
    if (!pcb || lineIndex < 0 || lineIndex >= pcb->m_lineCount) return 0;
    return addBreakLine(pcb, pcb->line(lineIndex)->number(), 1, true);
}

void breakRunEntered(bool continuing, ProgramControlBlock* program, int line, int resumeOffset) {
    bool valid = program && line >= 0 && line < program->m_lineCount;
    if (continuing && valid && program->lineptr[line].next() == LINE_IMMEDIATE) {
        s_resumingAtStop = false;
        return;
    }
    s_resumingAtStop = continuing && valid && s_breakStop.program == program &&
                       s_breakStop.line == &program->lineptr[line] && s_breakStop.clauseOffset == resumeOffset;
    s_breakStop = BreakStop();
}

bool checkBreakPoints(LineTableEntry* line, int clauseOffset) {
    // A statement typed at a break runs on a line of its own: it neither
    // breaks nor uses up the pass that lets GO go on from the break.
    if (line && line->next() == LINE_IMMEDIATE) return false;
    if (s_resumingAtStop) {
        s_resumingAtStop = false;
        return false;
    }
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb || !line) return false;
    if (clauseOffset == 0) traceSourceLine(line);
    // Nothing to look at: the common case costs one test per clause.
    if (!pcb->breakLines && !pcb->watchList && !pcb->displayList && profileMode() == PROFILE_OFF) return false;
    int lineNumber = line->number();
    int clause = clauseOffset == 0 ? 1 : clauseNumberAt(clauseOffset, line);
    profileLine(pcb, lineNumber, clause);
    bool hit = false;
    if (BreakLine* b = findBreakLine(pcb, lineNumber, clause)) {
        hit = true;
        if (b->temporary) removeBreakLine(pcb, b);
        if (reportToDebugger() && g_watchDebuggerHooks.lineBreak) g_watchDebuggerHooks.lineBreak(lineNumber, clause);
    }
    for (auto* w = static_cast<ChangeVariableInformation*>(pcb->watchList); w && !hit; w = w->next) {
        if (watchedValueChanged(*w, pcb)) continue;
        // The debugger is told the variable's name; without one the change
        // is reported as a line.
        if (reportToDebugger() && g_watchDebuggerHooks.variableBreak)
            g_watchDebuggerHooks.variableBreak(formatWatchName(pcb, *w));
        else
            reportChanges(pcb, *w, lineNumber, clause, true, -1);
        saveWatchedValue(*w, pcb);
        hit = true;
    }
    for (auto* d = static_cast<DisplayVariable*>(pcb->displayList); d; d = static_cast<DisplayVariable*>(d->next)) {
        if (watchedValueChanged(*d, pcb)) continue;
        reportChanges(pcb, *d, lineNumber, clause, false, d->outputHandle);
        saveWatchedValue(*d, pcb);
    }
    if (hit) s_breakStop = BreakStop{pcb, line, clauseOffset};
    return hit;
}

void freeWatchLists(ProgramControlBlock* pcb) {
    freeList<BreakPointVariable>(pcb->watchList);
    freeList<DisplayVariable>(pcb->displayList);
}

void clearBreakDisplayTable() {
    while (s_table) {
        BreakDisplayTable* next = s_table->next;
        delete s_table;
        s_table = next;
    }
}

#ifdef LM_TEST_HOOKS
void resetWatchStateForTest() {
    clearBreakDisplayTable();
    s_breakStop = BreakStop();
    s_resumingAtStop = false;
}
bool watchStateClearForTest() {
    return !s_table && !s_resumingAtStop;
}
#endif

void breakPointLines(ProgramControlBlock* pcb, std::vector<std::string>& lines) {
    char text[64];
    for (auto* b = static_cast<BreakLine*>(pcb->breakLines); b; b = b->next) {
        std::snprintf(text, sizeof text, "BREAK LINE %05i:%02i\n", b->line, b->clause);
        lines.push_back(text);
    }
    for (auto* w = static_cast<ChangeVariableInformation*>(pcb->watchList); w; w = w->next)
        lines.push_back("BREAK VARIABLE " + formatWatchName(pcb, *w) + "\n");
    for (auto* d = static_cast<ChangeVariableInformation*>(pcb->displayList); d; d = d->next)
        lines.push_back("DISPLAY VARIABLE " + formatWatchName(pcb, *d) + "\n");
}

void persistentBreakLines(std::vector<std::string>& lines) {
    for (BreakDisplayTable* e = s_table; e; e = e->next) {
        const char* what = e->begin ? "BEGIN" : e->all ? "ALL" : e->itemGiven ? e->item.c_str() : "";
        lines.push_back(std::string(e->code == CMD_CODE_BREAK ? "BREAK" : "DISPLAY") + " -p " + e->programName + " " +
                        what + "\n");
    }
}

bool clauseChecksWanted() {
    const ProgramControlBlock* pcb = t.curpcb;
    return s_resumingAtStop || profileMode() != PROFILE_OFF ||
           (pcb && (pcb->breakLines || pcb->watchList || pcb->displayList));
}

void bindWatches() {
    g_services.stopProfiler = stopProfiler;
    g_runHooks.checkBreakPoints = checkBreakPoints;
    g_runHooks.clauseChecksWanted = clauseChecksWanted;
}
