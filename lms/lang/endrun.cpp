// End of a program run: closes the run's channels, carries the values a
// CHAIN passes, returns to the first screen chain, empties the run stacks
// and releases or resets library programs.
//
// Stack dictionary block, per passed variable:
//   name record   length byte, name, padded: (length + 5) rounded down to 4
//   entry copy    entrySize bytes rounded up to 8 (the value inline, or the
//                 separately held block detached from the old entry)
#include "run.h"

#include <cstdlib>
#include <cstring>

StackDictionary g_stackDictionary;
char g_chainCommand[COMMAND_TEXT_MAX + 1];

int closeRunFiles(int reason, ProgramControlBlock* program) {
    // The channel layer walks the chain's channels (last opened first) and
    // closes those the reason covers; channel 0 always stays open.
    return g_runHooks.closeChannels ? g_runHooks.closeChannels(reason, program) : 0;
}

bool getNextCodePointer(int& remaining, const uint8_t*& cursor, int& operand) {
    while (remaining <= 0) {
        uint8_t b = *cursor++;
        if (b == 0)
            return false;
        switch (b & ITEM_KIND_MASK) {
        case ITEM_PLAIN:
            remaining = 0;
            break;
        case ITEM_ONE:
            remaining = 1;
            break;
        case ITEM_LIST:
            remaining = *cursor++;
            break;
        default:
            lmassert(!"dictCount >= 0");
            return false;
        }
    }
    operand = readInt16(cursor);
    cursor += 2;
    --remaining;
    return true;
}

void freeStackDictionary() {
    StackDictionary& sd = g_stackDictionary;
    for (int i = 0; i < sd.count; ++i) {
        DictionaryEntry* e = sd.entries[i];
        if ((e->flags & ENTRY_SEPARATE) && e->dataPointer) {
            lmassert(!e->m_stackDict);
            std::free(e->dataPointer);
            e->dataPointer = nullptr;
        }
    }
    std::free(sd.block);
    std::free(sd.entries);
    std::free(sd.names);
    sd = StackDictionary{};
}

static int alignUp(int n, int a) { return (n + a - 1) & ~(a - 1); }
static int nameRecordSize(const DictName* name) { return name ? ((name[0] + 5) & ~3) : 0; }
static int entryCopySize(const DictionaryEntry* e) { return alignUp(entrySize(e), 8); }

// Whether the command text starts a PROC (no variables pass then).
static bool isProcText(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return !std::strncmp(text, "PROC=", 5) || !std::strncmp(text, "SUBPROC=", 8);
}

// Builds the stack dictionary from the values above the CHAIN's name.
static int passVariables(const uint8_t* chainClause) {
    ProgramControlBlock* pcb = t.curpcb;
    int n = rpnDepth() - 1;
    if (n <= 0 || !chainClause)
        return 0;
    int* numbers = static_cast<int*>(std::malloc(sizeof(int) * size_t(n)));
    if (!numbers)
        return 9000;
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        uintptr_t slot = g_stacks.rpnstkbase[1 + i];
        const uint8_t* cursor = chainClause + 1;
        int remaining = chainClause[0];
        int operand, found = 0;
        while (getNextCodePointer(remaining, cursor, operand)) {
            DictionaryEntry* e = getDictEntry(pcb, operand);
            if (e && !isImmediateSlot(slot) &&
                (reinterpret_cast<uintptr_t>(e) == slot || entryValuePointer(e) == entryValuePointer(slotEntry(slot)))) {
                found = operand;
                break;
            }
        }
        lmassert(found && "getNextCodePointer(&chainClauseStart, &currentDictCount, &chainReference)");
        if (!found) {
            std::free(numbers);
            return 9309;
        }
        numbers[i] = found;
        total += size_t(nameRecordSize(getDictName(pcb, found)) + 8) + size_t(entryCopySize(getDictEntry(pcb, found)));
    }
    StackDictionary& sd = g_stackDictionary;
    sd.block = static_cast<uint8_t*>(std::calloc(1, total));
    sd.entries = static_cast<DictionaryEntry**>(std::calloc(size_t(n), sizeof(DictionaryEntry*)));
    sd.names = static_cast<DictName**>(std::calloc(size_t(n), sizeof(DictName*)));
    if (!sd.block || !sd.entries || !sd.names) {
        std::free(numbers);
        freeStackDictionary();
        return 9000;
    }
    uint8_t* p = sd.block;
    for (int i = 0; i < n; ++i) {
        DictName* name = getDictName(pcb, numbers[i]);
        DictionaryEntry* e = getDictEntry(pcb, numbers[i]);
        int nameSize = alignUp(nameRecordSize(name), 8);
        sd.names[i] = name ? p : nullptr;
        if (name)
            std::memcpy(p, name, size_t(name[0]) + 1);
        p += nameSize;
        auto* copy = reinterpret_cast<DictionaryEntry*>(p);
        std::memcpy(copy, e, size_t(entrySize(e)));
        if (e->flags & ENTRY_SEPARATE) {
            // The value block moves to the copy.
            if (e->m_stackDict) {
                // A block still owned by an earlier stack dictionary is
                // copied instead of taken.
                void* data;
                int size, count;
                getEntryStorage(e, data, size, count);
                size_t bytes = std::max<size_t>(size_t(size) * size_t(count), 2);
                copy->dataPointer = data ? std::malloc(bytes) : nullptr;
                if (data && !copy->dataPointer) {
                    sd.count = i;
                    std::free(numbers);
                    freeStackDictionary();
                    return 9000;
                }
                if (data)
                    std::memcpy(copy->dataPointer, data, bytes);
            } else {
                e->dataPointer = nullptr;
            }
        }
        copy->m_stackDict = 0;
        sd.entries[i] = copy;
        sd.count = i + 1;
        p += entryCopySize(e);
    }
    std::free(numbers);
    return 0;
}

int endRun(int reason, const uint8_t* chainClause) {
    int result = 0;
    if (g_runHooks.takePendingProgram)
        g_runHooks.takePendingProgram();
    ProgramControlBlock* pcb = t.curpcb;
    if (g_runHooks.statusLine && pcb)
        g_runHooks.statusLine(1, pcb->progname);
    if (reason != 0) {
        if (int err = closeRunFiles(reason, nullptr))
            return err;
    }
    freeStackDictionary();
    int status = g_runHooks.getRunStatus ? g_runHooks.getRunStatus() : 0;
    if (status == RUNSTAT_CHAIN && rpnDepth() > 1 && !isProcText(g_chainCommand)) {
        if (int err = passVariables(chainClause)) {
            result = err;
            if (g_runHooks.statusLine)
                g_runHooks.statusLine(2, "9000");
            if (g_runHooks.beep)
                g_runHooks.beep();
        }
    }
    clearRpn();
    if (g_runHooks.setActionCode)
        g_runHooks.setActionCode(ACTION_PENDING);
    // Down to the run level: the frames of this run, above its scope. The
    // process clean-up takes every frame, so that a run stopped inside a
    // function gives the function's bindings back before the programs go.
    int level = reason != 3 && t.scopeFrame ? int(t.scopeFrame - g_stacks.flowBase) + 1 : 0;
    popFlowFrames(POP_UNWIND, level);
    t.callDepth = 0;
    if (g_currentFileChain != g_baseFileChain) {
        g_currentFileChain = g_baseFileChain;
        if (g_runHooks.announceFileChain)
            g_runHooks.announceFileChain(g_baseFileChain);
    }
    if (t.curpcb != g_programList) {
        t.curpcb = g_programList;
        return 9997;
    }
    g_stacks.forBase = g_stacks.forNext = g_stacks.forAlloc;
    g_stacks.workBase = g_stacks.workNext = g_stacks.workAlloc;
    g_stacks.rpnstkbase = g_stacks.rpnNext = g_stacks.rpnAlloc;
    for (ProgramControlBlock* p = g_programList; p; p = p->next)
        releaseLibraryLinks(p);
    char saved[COMMAND_TEXT_MAX + 1];
    if (status == RUNSTAT_CHAIN)
        std::memcpy(saved, g_chainCommand, sizeof saved);
    int unloadError = 0;
    for (ProgramControlBlock* lib = g_programList ? g_programList->next : nullptr; lib;) {
        ProgramControlBlock* next = lib->next;
        if (!(lib->libraryFlags & LIBFLAG_RESET_ON_RELEASE)) {
            if ((lib->libraryFlags & LIBFLAG_NOFILES) && lib->fileChain) {
                if (!closeRunFiles(2, lib)) {
                    if (g_runHooks.notifyClient)
                        g_runHooks.notifyClient(10122, reinterpret_cast<intptr_t>(lib->fileChain));
                    lib->fileChain = nullptr;
                }
            }
            int err = g_runHooks.programCommand ? g_runHooks.programCommand(lib, 48) : 0;
            if (err && !unloadError)
                unloadError = err;
        }
        lib = next;
    }
    if (unloadError && !result)
        result = unloadError;
    if (status == RUNSTAT_CHAIN && !unloadError)
        std::memcpy(g_chainCommand, saved, sizeof saved);
    for (ProgramControlBlock* lib = g_programList ? g_programList->next : nullptr; lib; lib = lib->next) {
        if (lib->optionRetain == 0 && g_runHooks.resetProgramState) {
            int err = g_runHooks.resetProgramState(lib);
            if (err && !result)
                result = err;
        }
    }
    return result;
}
