// Primitive operations (statement group 0): LET, MAT, PAUSE, RANDOMIZE,
// TRACE, LIBRARY and the statements with no run-time action; the program
// list operations that LIBRARY needs.
#include "run.h"
#include "bytes.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

double g_randomSeed = 0;

namespace {
constexpr int MAT_COPY = 0, MAT_SCALE_MUL = 8, MAT_SCALE_DIV = 9, MAT_ADD = 11, MAT_SUB = 12, MAT_AIDX = 48,
              MAT_DIDX = 49;
constexpr int KEY_RELEASE = 23, KEY_NOFILES = 48, TRACE_ON = 4, TRACE_OFF = 5;
constexpr int MODE_LOAD = 108, MODE_RELEASE = 114;

struct Storage {
    uint8_t* data;
    int size;    // element size
    int count;   // elements
    bool string;
};

int storageOf(uintptr_t slot, Storage& s) {
    if (isImmediateSlot(slot))
        return 9309;
    DictionaryEntry* e = slotEntry(slot);
    void* data;
    getEntryStorage(e, data, s.size, s.count);
    if (!data)
        return 307;
    s.data = static_cast<uint8_t*>(data);
    s.string = e->isString();
    return 0;
}

bool isArraySlot(uintptr_t slot) { return !isImmediateSlot(slot) && slotEntry(slot)->dimensionCount() > 0; }

double elementNumber(const Storage& s, int i) { return reinterpret_cast<const double*>(s.data)[i]; }
}  // namespace

// Copies one string element (length word and text) into a target slot of
// room bytes of text; cut or error 4.
static int copyStringElement(uint8_t* to, int room, const uint8_t* from, int fromRoom) {
    int32_t length;
    std::memcpy(&length, from, 4);
    length = std::clamp(length, 0, fromRoom);
    if (length > room) {
        if (!soflowIgnored())
            return 4;
        length = room;
    }
    std::memmove(to + 4, from + 4, size_t(length));
    std::memcpy(to, &length, 4);
    return 0;
}

// MAT A = B: element by element, a scalar source into every element.
static int matCopy(uintptr_t target, uintptr_t source) {
    Storage t0, s0;
    if (int err = storageOf(target, t0))
        return err;
    if (isImmediateSlot(source)) {
        if (t0.string)
            return 9309;
        for (int i = 0; i < t0.count; ++i)
            reinterpret_cast<double*>(t0.data)[i] = double(source);
        return 0;
    }
    if (int err = storageOf(source, s0))
        return err;
    if (t0.string != s0.string)
        return 9309;
    bool array = isArraySlot(source);
    if (array && s0.count != t0.count)
        return 106;
    if (!t0.string) {
        if (array)
            std::memmove(t0.data, s0.data, size_t(t0.count) * 8);
        else
            for (int i = 0; i < t0.count; ++i)
                reinterpret_cast<double*>(t0.data)[i] = elementNumber(s0, 0);
        return 0;
    }
    int room = t0.size - 4, fromRoom = s0.size - 4;
    // Overlapping storage: copy backwards when the source lies below.
    bool backwards = array && s0.data < t0.data;
    for (int k = 0; k < t0.count; ++k) {
        int i = backwards ? t0.count - 1 - k : k;
        const uint8_t* from = s0.data + (array ? int64_t(i) * s0.size : 0);
        if (int err = copyStringElement(t0.data + int64_t(i) * t0.size, room, from, fromRoom))
            return err;
    }
    return 0;
}

static int numericOperands(uintptr_t target, uintptr_t a, uintptr_t b, Storage& t0, Storage& sa, Storage& sb,
                           double& scalarA, double& scalarB) {
    if (int err = storageOf(target, t0))
        return err;
    if (t0.string)
        return 9309;
    auto load = [&](uintptr_t slot, Storage& s, double& scalar) -> int {
        if (!isArraySlot(slot)) {
            s.data = nullptr;
            scalar = slotNumber(slot);
            if (!isImmediateSlot(slot) && slotEntry(slot)->isString())
                return 9309;
            return 0;
        }
        if (int err = storageOf(slot, s))
            return err;
        if (s.string)
            return 9309;
        return s.count == t0.count ? 0 : 106;
    };
    if (int err = load(a, sa, scalarA))
        return err;
    return load(b, sb, scalarB);
}

// MAT A = B + C, B - C (either may be a scalar) and (x) * B, (x) / B.
static int matArithmetic(int op, uintptr_t target, uintptr_t a, uintptr_t b) {
    Storage t0, sa, sb;
    double xa = 0, xb = 0;
    if (int err = numericOperands(target, a, b, t0, sa, sb, xa, xb))
        return err;
    if ((op == MAT_SCALE_MUL || op == MAT_SCALE_DIV) && sa.data && sb.data)
        return 106;
    auto* out = reinterpret_cast<double*>(t0.data);
    for (int i = 0; i < t0.count; ++i) {
        double x = sa.data ? elementNumber(sa, i) : xa;
        double y = sb.data ? elementNumber(sb, i) : xb;
        double r;
        switch (op) {
        case MAT_ADD: r = x + y; break;
        case MAT_SUB: r = x - y; break;
        case MAT_SCALE_MUL: r = x * y; break;
        default:
            if (std::fabs(y) <= 1e-10)
                return 6;
            r = x / y;
            break;
        }
        if (!std::isfinite(r))
            return 3;
        out[i] = r;
    }
    return 0;
}

// MAT I = AIDX(X) / DIDX(X): the subscripts of X's elements in sorted order.
static int matIndexSort(uintptr_t result, uintptr_t source, bool descending) {
    Storage r0, s0;
    if (int err = storageOf(result, r0))
        return err;
    if (int err = storageOf(source, s0))
        return err;
    if (r0.string)
        return 9309;
    if (r0.count != s0.count)
        return 106;
    std::vector<int> order(size_t(s0.count));
    for (int i = 0; i < s0.count; ++i)
        order[size_t(i)] = i;
    auto compare = [&](int x, int y) -> int {
        if (!s0.string)
            return compareNumbers(elementNumber(s0, x), elementNumber(s0, y));
        const uint8_t* px = s0.data + int64_t(x) * s0.size;
        const uint8_t* py = s0.data + int64_t(y) * s0.size;
        int32_t lx, ly;
        std::memcpy(&lx, px, 4);
        std::memcpy(&ly, py, 4);
        lx = std::clamp(lx, 0, s0.size - 4);
        ly = std::clamp(ly, 0, s0.size - 4);
        return compareTexts(reinterpret_cast<const char*>(px + 4), lx, reinterpret_cast<const char*>(py + 4), ly);
    };
    // Stable: equal elements keep their order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        int c = compare(x, y);
        return descending ? c > 0 : c < 0;
    });
    int base = t.curpcb->optionBase;
    for (int i = 0; i < r0.count; ++i)
        reinterpret_cast<double*>(r0.data)[i] = order[size_t(i)] + base;
    return 0;
}

static int matStatement(uint8_t statementByte, const uint8_t* cursor) {
    int op = (statementByte & 0x40) ? 0 : (cursor[0] & ITEM_CODE_MASK);
    uintptr_t* base = g_stacks.rpnstkbase;
    int depth = rpnDepth();
    int err = 0;
    switch (op) {
    case MAT_COPY:
        err = depth == 2 ? matCopy(base[0], base[1]) : 9301;
        break;
    case MAT_SCALE_MUL:
    case MAT_SCALE_DIV:
    case MAT_ADD:
    case MAT_SUB:
        err = depth == 3 ? matArithmetic(op, base[0], base[1], base[2]) : 9301;
        break;
    case MAT_AIDX:
    case MAT_DIDX:
        err = depth == 2 ? matIndexSort(base[0], base[1], op == MAT_DIDX) : 9301;
        break;
    default:
        break;
    }
    clearRpn();
    return err;
}

// ---------------------------------------------------------------------------
// Program names and the program list

int programNameLength(const char* name, int length, bool wholeName) {
    if (wholeName || std::memchr(name, '\\', size_t(length)))
        return length;
    for (int i = length - 1; i >= 0; --i) {
        if (name[i] != '.')
            continue;
        int n = length - i - 1;
        char ext[4] = {};
        if (n < 2 || n > 3)
            return length;
        for (int k = 0; k < n; ++k)
            ext[k] = char(name[i + 1 + k] | 0x20);
        if (!std::strcmp(ext, "lm") || !std::strcmp(ext, "lmo") || !std::strcmp(ext, "qd") ||
            !std::strcmp(ext, "qdo"))
            return i;
        return length;
    }
    return length;
}

bool matchProgramName(ProgramControlBlock* program, const char* name, int length, bool wholeName) {
    bool whole = wholeName || std::memchr(name, '\\', size_t(length));
    int n = programNameLength(name, length, whole);
    int own = int(strnlen(program->progname, sizeof program->progname));
    int ownLength = whole ? own : programNameLength(program->progname, own, false);
    return n == ownLength && std::memcmp(name, program->progname, size_t(n)) == 0;
}

ProgramControlBlock* findLoadedProgram(const char* name, int length) {
    if (!g_programList)
        return nullptr;
    for (ProgramControlBlock* p = g_programList->next; p; p = p->next)
        if (matchProgramName(p, name, length, false))
            return p;
    return nullptr;
}

int loadOrReleaseProgram(ProgramControlBlock* program, int mode) {
    if (!g_runHooks.programCommand)
        return 9996;
    if (mode == MODE_LOAD) {
        uint8_t nofiles = program->libraryFlags & LIBFLAG_NOFILES;
        int err = g_runHooks.programCommand(program, mode);
        noteCodeChanged();
        program->libraryFlags = uint8_t((program->libraryFlags & ~LIBFLAG_NOFILES) | nofiles);
        return err;
    }
    if ((program->libraryFlags & LIBFLAG_NOFILES) && program->fileChain)
        closeRunFiles(2, program);
    int err = g_runHooks.programCommand(program, mode);
    noteCodeChanged();
    return err;
}

int startLibrary(ProgramControlBlock* library) {
    if (int err = loadOrReleaseProgram(library, MODE_LOAD))
        return err;
    return library->startLine == LINE_END ? 9996 : 0;
}

int findLibraryFunction(ProgramControlBlock* library, const DictName* name, DictionaryEntry*& entry, int& line) {
    int index = library->startLine;
    for (int steps = 0; index >= 0 && index < library->m_lineCount && steps <= library->m_lineCount; ++steps) {
        LineTableEntry* lp = &library->lineptr[index];
        if ((lp->lineNumber & LF_DEF) && lp->codePointer) {
            const uint8_t* code = lp->codePointer;
            if (code[0] != 0 || (code[1] & ITEM_CODE_MASK) != ST_DEF)
                return 9304;
            const uint8_t* p = code + 1;
            bool isLibrary = false;
            int result = 0;
            if ((*p & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
                for (p += itemLength(p); (*p & ITEM_KIND_MASK) != ITEM_TERMINATOR; p += itemLength(p)) {
                    int c = *p & ITEM_CODE_MASK;
                    if (c == 47 && operandCount(p) == 0)
                        isLibrary = true;
                    if (c == 39 && operandCount(p) == 1) {
                        result = readInt16(p + 1);
                        break;
                    }
                }
            }
            DictName* own = result ? getDictName(library, result) : nullptr;
            if (isLibrary && own && own[0] == name[0] && std::memcmp(own + 1, name + 1, name[0]) == 0) {
                entry = getDictEntry(library, result);
                line = index;
                return 0;
            }
        }
        index = lp->next();
    }
    return 2272;
}

int addLibraryLink(ProgramControlBlock* program, ProgramControlBlock* library, int dictNumber, int line) {
    int index = -1;
    for (int i = 0; i < program->libraryLinkCount; ++i)
        if (!program->libraryLinks[i].library) {
            index = i;
            break;
        }
    if (index < 0) {
        if (program->libraryLinkCount >= program->libraryLinkCapacity) {
            int capacity = program->libraryLinkCapacity ? program->libraryLinkCapacity + LIBRARY_LINK_GROWTH
                                                        : LIBRARY_LINK_FIRST;
            if (capacity > LIBRARY_LINK_BASE - 1)
                return -9000;
            auto* links = static_cast<LibraryLink*>(std::realloc(program->libraryLinks, sizeof(LibraryLink) * size_t(capacity)));
            if (!links)
                return -9000;
            program->libraryLinks = links;
            program->libraryLinkCapacity = capacity;
        }
        index = program->libraryLinkCount++;
    }
    program->libraryLinks[index] = LibraryLink{library, int16_t(dictNumber), int16_t(line)};
    library->libraryUserCount++;
    return index;
}

int releaseLibraryIfUnused(ProgramControlBlock* library) {
    if (library->startLine == LINE_END || library->activeCallCount > 0)
        return 0;
    if (!(library->libraryFlags & LIBFLAG_RELEASE) && (library->libraryUserCount > 0 || library->optionRetain))
        return 0;
    releaseLibraryLinks(library);
    if (library->libraryFlags & LIBFLAG_RESET_ON_RELEASE)
        return g_runHooks.resetProgramState ? g_runHooks.resetProgramState(library) : 0;
    return loadOrReleaseProgram(library, MODE_RELEASE);
}

// Unbinds entry e of the current program from its library link.
static int unlinkEntry(ProgramControlBlock* pcb, DictionaryEntry* e) {
    int i = e->libraryLink - LIBRARY_LINK_BASE;
    if (i < 0 || i >= pcb->libraryLinkCount)
        return 0;
    if (e->dataPointer)
        return 2274;  // cannot change active function's library assignment
    LibraryLink& link = pcb->libraryLinks[i];
    ProgramControlBlock* old = link.library;
    link.library = nullptr;
    e->libraryLink = LIBRARY_LINK_NONE;
    if (old) {
        old->libraryUserCount--;
        releaseLibraryIfUnused(old);
    }
    return 0;
}

// LIBRARY [RELEASE] [NOFILES] name: FNA, FNB ...
// RPN: pairs (function entry, dictionary number), and the name on top when
// the count of slots is odd.
static int libraryStatement(uint8_t statementByte, const uint8_t* cursor) {
    bool release = false, nofiles = false;
    if ((statementByte & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        for (const uint8_t* p = cursor;; p += itemLength(p)) {
            int code = *p & ITEM_CODE_MASK;
            if (code == KEY_RELEASE)
                release = true;
            else if (code == KEY_NOFILES)
                nofiles = true;
            if ((*p & ITEM_KIND_MASK) == ITEM_TERMINATOR)
                break;
        }
    }
    ProgramControlBlock* pcb = t.curpcb;
    // From the base: (function entry, dictionary number) pairs, the number
    // pushed by operator 39; an odd slot on top is the library's name.
    DictionaryEntry* nameEntry = nullptr;
    int dicts[64];
    int pairs = 0;
    int depth = rpnDepth();
    uintptr_t* base = g_stacks.rpnstkbase;
    if (depth & 1) {
        uintptr_t top = base[depth - 1];
        if (isImmediateSlot(top) || !slotEntry(top)->isString())
            return 9309;
        nameEntry = slotEntry(top);
    }
    for (int k = 0; k + 1 < depth; k += 2) {
        if (isImmediateSlot(base[k]) || !isImmediateSlot(base[k + 1]) || pairs >= 64)
            return 9309;
        int dict = int(base[k + 1]);
        lmassert(slotEntry(base[k]) == getDictEntry(pcb, dict) && "from == t.curpcb -> dictEntryPointer[frmdict]");
        if (slotEntry(base[k]) != getDictEntry(pcb, dict))
            return 9309;
        dicts[pairs++] = dict;
    }
    ProgramControlBlock* library = nullptr;
    if (nameEntry) {
        const char* text;
        int length;
        entryText(nameEntry, text, length);
        if (length > 0) {
            char full[PROGNAME_SIZE];
            if (g_runHooks.expandProgramName) {
                if (int err = g_runHooks.expandProgramName(text, length, full, sizeof full))
                    return err;
            } else {
                if (length >= PROGNAME_SIZE)
                    return 4129;
                std::memcpy(full, text, size_t(length));
                full[length] = 0;
            }
            int fullLength = int(std::strlen(full));
            uint8_t wanted = uint8_t((release ? LIBFLAG_RELEASE : 0) | (nofiles ? LIBFLAG_NOFILES : 0));
            library = findLoadedProgram(full, fullLength);
            if (library) {
                uint8_t have = library->libraryFlags & (LIBFLAG_RELEASE | LIBFLAG_NOFILES);
                bool mayChange = library->libraryUserCount < 1 &&
                                 ((library->libraryFlags & LIBFLAG_RELEASE) || library->optionRetain == 0);
                if (have != wanted) {
                    if (!mayChange)
                        return (have ^ wanted) & LIBFLAG_RELEASE ? 2278 : 2292;
                    if ((have & LIBFLAG_NOFILES) && !nofiles && library->fileChain)
                        closeRunFiles(2, library);
                    library->libraryFlags = uint8_t((library->libraryFlags & ~(LIBFLAG_RELEASE | LIBFLAG_NOFILES)) | wanted);
                }
            } else if (matchProgramName(pcb, full, fullLength, false)) {
                if (release)
                    return 2278;  // RETAIN/RELEASE conflict
                library = g_programList;
            } else {
                library = new (std::nothrow) ProgramControlBlock();
                if (!library)
                    return 9000;
                std::memcpy(library->progname, full, size_t(fullLength) + 1);
                library->nameLength = programNameLength(full, fullLength, false);
                library->libraryFlags = wanted;
                library->next = g_programList->next;
                g_programList->next = library;
            }
            if (pairs == 0 && library->startLine == LINE_END)
                return startLibrary(library);
        }
    }
    for (int k = 0; k < pairs; ++k) {
        int dict = dicts[k];
        DictionaryEntry* e = getDictEntry(pcb, dict);
        if (!e || !e->isFunction())
            return 9309;
        LibraryLink* current = nullptr;
        if (e->libraryLink >= LIBRARY_LINK_BASE && e->libraryLink - LIBRARY_LINK_BASE < pcb->libraryLinkCount)
            current = &pcb->libraryLinks[e->libraryLink - LIBRARY_LINK_BASE];
        ProgramControlBlock* target = library ? library : (current ? current->library : nullptr);
        if (!target)
            return 9996;
        if (current && current->library == target && current->defLine >= 0)
            continue;
        int line = LINE_NONE;
        if (target->startLine != LINE_END && !(target->libraryFlags & LIBFLAG_RELEASE)) {
            DictionaryEntry* found;
            DictName* name = getDictName(pcb, dict);
            if (!name || findLibraryFunction(target, name, found, line))
                return 2272;  // function not found
        }
        if (current && current->library) {
            if (int err = unlinkEntry(pcb, e))
                return err;
        }
        int index = addLibraryLink(pcb, target, dict, line);
        if (index < 0)
            return -index;
        e->libraryLink = int16_t(LIBRARY_LINK_BASE + index);
    }
    return 0;
}

int primitiveOperation0(uint8_t statementByte, const uint8_t* cursor) {
    switch (statementByte & ITEM_CODE_MASK) {
    case ST_LET:
        if (rpnDepth() != 1)
            return 9301;
        clearRpn();
        return 0;
    case ST_MAT:
        return matStatement(statementByte, cursor);
    case ST_PAUSE:
        clearRpn();
        return -1;
    case ST_RANDOMIZE: {
        unsigned char data[4];
        int ok = RAND_bytes(data, int(sizeof data));
        lmassert(ok == 1 && "RAND_bytes(data, length)");
        uint32_t v = readLittleEndian32(data);
        g_randomSeed = double(v) / 4294967296.0;
        clearRpn();
        return 0;
    }
    case ST_TRACE: {
        int word = (statementByte & ITEM_KIND_MASK) == ITEM_TERMINATOR ? TRACE_ON : (cursor[0] & ITEM_CODE_MASK);
        if (word == TRACE_OFF) {
            g_runSettings.traceOn = g_runSettings.tracePrint = false;
        } else if (word == TRACE_ON) {
            g_runSettings.traceOn = true;
        } else {
            g_runSettings.tracePrint = true;
        }
        clearRpn();
        return 0;
    }
    case ST_LIBRARY: {
        int err = libraryStatement(statementByte, cursor);
        clearRpn();
        return err;
    }
    default:
        // REM, USE, OPTION, DIM, DATA: nothing at run time.
        clearRpn();
        return 0;
    }
}
