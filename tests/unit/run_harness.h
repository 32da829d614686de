// Test harness for the executor: compiles programs from source lines, runs
// them in-process and reads their variables back.
//
//   RunHarness h;
//   auto* p = h.program("MAIN", {"10 S=0", "20 FOR I=1 TO 3", "30 S=S+I", "40 NEXT I"});
//   h.run(p);              // runLoop from the start line
//   EXPECT_EQ(h.num("S"), 6);
//
// Libraries are kept as source by name and loaded when a LIBRARY statement
// or a first call starts them (the program-command hook). The harness
// prepares a program for a run the way the reset before a run does: every
// variable cleared, arrays given their declared (or default) dimensions.
#pragma once

#include "compiler.h"
#include "run.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class RunHarness {
public:
    int status = 0;         // last run status set
    int actionCode = 0;
    int exitCode = 0;
    std::string pendingCommand;
    std::vector<std::string> statusParts[4];
    std::map<std::string, std::vector<std::string>> librarySources;
    // Optional bindings a test may set.
    int (*ioHook)(const uint8_t*, uint8_t) = nullptr;

    RunHarness() {
        s_self = this;
        m_savedRunSettings = g_runSettings;
        m_savedRunHooks = g_runHooks;
        g_stacks = RunStacks{};
        allocateRunStacks();
        g_runHooks = RunHooks{};
        g_runSettings = RunSettings{};
        g_runHooks.setRunStatus = [](int s) { s_self->status = s; };
        g_runHooks.getRunStatus = []() { return s_self->status; };
        g_runHooks.setActionCode = [](int c) { s_self->actionCode = c; };
        g_runHooks.getActionCode = []() { return s_self->actionCode; };
        g_runHooks.setExitCode = [](int c) { s_self->exitCode = c; };
        g_runHooks.setPendingCommand = [](const char* text) { s_self->pendingCommand = text; };
        g_runHooks.statusLine = [](int part, const char* text) {
            if (part >= 0 && part < 4)
                s_self->statusParts[part].push_back(text);
        };
        g_runHooks.programCommand = &RunHarness::programCommand;
        g_runHooks.resetProgramState = [](ProgramControlBlock* p) {
            prepare(p);
            return 0;
        };
        g_runHooks.callNumericFunction = &RunHarness::numericFunction;
        t = RunTimeState{};
    }
    ~RunHarness() {
        resetRunStacks();
        while (g_programList)
            deleteProgram(g_programList);
        t = RunTimeState{};
        freeRunStacks();
        freeStackDictionary();
        g_runSettings = m_savedRunSettings;
        // The hooks a test set (key reads, break points, clause checks) go
        // with it.
        g_runHooks = m_savedRunHooks;
        s_self = nullptr;
    }

    // Compiles and links a program; the first one becomes the main program.
    ProgramControlBlock* program(const char* name, const std::vector<std::string>& lines) {
        ProgramControlBlock* saved = t.curpcb;
        ProgramControlBlock* p = newProgramControlBlock(name, 200, 200);
        compileInto(p, lines);
        t.curpcb = saved ? saved : p;
        return p;
    }

    // Replaces the code of a stored line with raw clause bytes (for forms
    // the compiler does not produce). Names in {...} are not supported: the
    // caller builds the bytes with dict().
    void rawLine(ProgramControlBlock* p, int lineNumber, const std::vector<uint8_t>& code) {
        LineTableEntry* e = nullptr;
        int index = findProgramLine(lineNumber, p, &e);
        ASSERT_GE(index, 0);
        std::vector<uint8_t> bytes = code;
        bytes.push_back(CLAUSE_END);
        if (bytes.size() % 2 == 0)
            bytes.push_back(CLAUSE_END);
        CompiledLine* block = newCompiledLine(int16_t(index), bytes.data(), int(bytes.size()), nullptr, 0, 1);
        cacheLineSource(block, index, false, p);
        p->lineptr[index].codePointer = block->code;
    }

    // Dictionary number of a name in a program.
    static int dict(ProgramControlBlock* p, const char* name) {
        return findDictName(p, name, int(std::strlen(name)));
    }
    // Dictionary number of a numeric constant.
    static int literal(ProgramControlBlock* p, double value) {
        for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + p->dictcnt; ++n) {
            DictionaryEntry* e = p->dictEntryPointer[n];
            if (e && e->isLiteral() && !e->isString() && *e->inlineNumber() == value)
                return n;
        }
        return 0;
    }
    static int lineIndex(ProgramControlBlock* p, int lineNumber) {
        LineTableEntry* e = nullptr;
        return findProgramLine(lineNumber, p, &e);
    }

    // Runs a program from its start (RUN); returns the current error.
    int run(ProgramControlBlock* p = nullptr) {
        if (p)
            t.curpcb = p;
        resetRunStacks();
        for (ProgramControlBlock* q = g_programList; q; q = q->next)
            if (q == t.curpcb)
                prepare(q);
        status = RUNSTAT_RUN;
        t.runStart = RUN_FROM_START;
        runLoop();
        return t.currentError;
    }
    // Continues a stopped run (GO).
    int go() {
        status = RUNSTAT_RUN;
        t.runStart = RUN_GO;
        runLoop();
        return t.currentError;
    }
    // Runs an unnumbered statement in the current program, as command mode
    // does: a temporary line and a scope frame.
    int immediate(const char* source) {
        int index = -1;
        int r = compileSourceLine(source, index);
        if (r)
            return -r;
        t.curpcb->lineptr[index].nextIndex = uint16_t(LINE_IMMEDIATE);
        FlowFrame f{};
        f.kind = FLOW_SCOPE;
        f.flow_pcb = t.curpcb;
        f.line = int16_t(index);
        f.runStatus = status;
        if (pushFrame(f))
            return 9003;
        t.scopeFrame = g_stacks.flowNext - 1;
        t.runStart = RUN_FROM_START;
        runLoop();
        return t.currentError;
    }

    static DictionaryEntry* entry(const char* name, ProgramControlBlock* p = nullptr) {
        if (!p)
            p = g_programList;
        int n = dict(p, name);
        return n ? getDictEntry(p, n) : nullptr;
    }
    static double num(const char* name, ProgramControlBlock* p = nullptr) {
        DictionaryEntry* e = entry(name, p);
        return e && numberPointer(e) ? *numberPointer(e) : -999999;
    }
    static std::string str(const char* name, ProgramControlBlock* p = nullptr) {
        DictionaryEntry* e = entry(name, p);
        if (!e)
            return "<none>";
        const char* text;
        int length;
        entryText(e, text, length);
        return std::string(text, size_t(length));
    }
    // Element i (0-based, storage order) of an array.
    static double element(const char* name, int i, ProgramControlBlock* p = nullptr) {
        DictionaryEntry* e = entry(name, p);
        if (!e || !e->dataPointer)
            return -999999;
        return static_cast<double*>(e->dataPointer)[i];
    }
    static void setElement(const char* name, int i, double v, ProgramControlBlock* p = nullptr) {
        DictionaryEntry* e = entry(name, p);
        static_cast<double*>(e->dataPointer)[i] = v;
    }

    // Clears a program's values and gives arrays their storage.
    static void prepare(ProgramControlBlock* p) {
        for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + p->dictcnt; ++n) {
            DictionaryEntry* e = p->dictEntryPointer[n];
            if (!e || e->isLiteral())
                continue;
            if (e->isFunction()) {
                e->flags |= ENTRY_SEPARATE;
                e->dataPointer = nullptr;
                continue;
            }
            if (e->isString() && e->maxLength <= 0)
                e->maxLength = e->declaredLength > 0 ? e->declaredLength : DEFAULT_STRING_LENGTH;
            if (e->declaredFlags & DECL_ARRAY) {
                int dims = e->declaredFlags & DECL_DIMS_MASK;
                if (dims == 0)
                    dims = 1;
                size_t count = 1;
                for (int i = 0; i < dims; ++i) {
                    e->dims[i] = e->declaredDims[i] > 0 ? e->declaredDims[i] : DEFAULT_ARRAY_SIZE;
                    if (p->optionBase == 0 && (e->declaredFlags & DECL_DIMENSIONED) == 0)
                        e->dims[i] += 1;
                    count *= size_t(e->dims[i]);
                }
                size_t size = e->isString() ? size_t(e->maxLength) + 4 : 8;
                if ((e->flags & ENTRY_SEPARATE) && !e->m_stackDict)
                    std::free(e->dataPointer);
                e->dataPointer = std::calloc(std::max<size_t>(count * size, 2), 1);
                e->flags = uint8_t((e->flags & ~ENTRY_DIMS_MASK) | ENTRY_SEPARATE | dims);
                e->m_stackDict = 0;
            } else if (e->isString()) {
                *e->inlineLength() = 0;
            } else {
                *e->inlineNumber() = 0;
            }
        }
        p->errorLine = -1;
        p->lastError = 0;
        resetOnConditions(p);
    }

    static int compileInto(ProgramControlBlock* p, const std::vector<std::string>& lines) {
        ProgramControlBlock* saved = t.curpcb;
        t.curpcb = p;
        int first = 0;
        for (const auto& line : lines) {
            int index = -1;
            int r = compileSourceLine(line.c_str(), index);
            if (r && !first) {
                first = r;
                ADD_FAILURE() << "compile " << line << " -> " << r;
            }
        }
        int l = linkProgram(true, false);
        if (l != 1 && !first) {
            first = l;
            ADD_FAILURE() << "link -> " << l;
        }
        t.curpcb = saved;
        return first;
    }

private:
    static inline RunHarness* s_self = nullptr;
    SavedServiceTables m_savedTables;  // the run hooks and what the run stacks bind
    RunSettings m_savedRunSettings;
    RunHooks m_savedRunHooks;

    // The few numeric built-ins the executor tests use (ERR 1, LINE 2,
    // LEN 32, MOD 100), in the dispatcher's calling convention.
    static int numericFunction(int number, uint8_t countByte) {
        int argc = countByte & ITEM_CODE_MASK;
        double result = 0;
        ProgramControlBlock* p = t.curpcb;
        switch (number) {
        case 1:
            result = p->lastError;
            break;
        case 2:
            result = p->errorLine >= 0 ? p->lineptr[p->errorLine].number() : -1;
            break;
        case 32: {
            DictionaryEntry* e = popEntry();
            const char* text;
            int length = 0;
            if (e)
                entryText(e, text, length);
            result = length;
            break;
        }
        case 100: {
            uintptr_t a, b;
            if (argc != 2 || !popSlot(b) || !popSlot(a))
                return 9301;
            double y = slotNumber(b), x = slotNumber(a);
            result = y == 0 ? x : x - y * std::floor(x / y);
            break;
        }
        default:
            return 302;
        }
        DictionaryEntry* temp = newNumberTemp(result);
        return temp ? pushEntry(temp) : 9001;
    }

    // Program commands for libraries: 108 loads the source kept under the
    // program's name and prepares it; 98/114 release it (empty again); 48
    // unloads it.
    static int programCommand(ProgramControlBlock* p, int mode) {
        switch (mode) {
        case 108: {
            auto it = s_self->librarySources.find(p->progname);
            if (it == s_self->librarySources.end())
                return 4152;
            freeProgramTables(p);
            allocatePCBTables(200, 200, p);
            bool running = t.running;
            t.running = false;  // the library is compiled as when it is loaded
            compileInto(p, it->second);
            t.running = running;
            prepare(p);
            return 0;
        }
        case 98:
        case 114:
            freeProgramTables(p);
            allocatePCBTables(200, 200, p);
            return 0;
        case 48:
            deleteProgram(p);
            return 0;
        default:
            return 9996;
        }
    }
};
