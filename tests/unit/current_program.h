// A program of its own, made the current program (t.curpcb) while the object
// lives: the compiler and the linker work on it, and the program that was
// current before comes back at the end.
#pragma once

#include "basic.h"
#include "compiler.h"

#include <vector>

struct CurrentProgram {
    ProgramControlBlock* pcb = new ProgramControlBlock();
    ProgramControlBlock* saved = t.curpcb;
    bool allocated;

    // Room for lineTableSize lines and dictionarySize names at first.
    explicit CurrentProgram(int lineTableSize = 20, int dictionarySize = 100)
        : allocated(allocatePCBTables(lineTableSize, dictionarySize, pcb)) {
        t.curpcb = pcb;
    }
    ~CurrentProgram() {
        resetCompileLine();
        t.curpcb = saved;
        delete pcb;
    }
    CurrentProgram(const CurrentProgram&) = delete;
    CurrentProgram& operator=(const CurrentProgram&) = delete;

    // Compiles one line; its index in *index. The compiler's result.
    int compile(const char* line, int* index = nullptr) {
        int stored = -1;
        int result = compileSourceLine(line, stored);
        if (index) *index = stored;
        return result;
    }
    // Compiles the lines in order up to the first that fails: 0, or its
    // error.
    int compile(const std::vector<const char*>& lines) {
        for (const char* line : lines)
            if (int result = compile(line)) return result;
        return 0;
    }
    // The link pass over the whole program: 1 when linked, else its error.
    int link() {
        resetCompileLine();
        return linkProgram(false, false);
    }
};
