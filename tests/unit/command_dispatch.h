// Runs a command text through command mode's dispatcher as a typed line
// would: the handler's result when it set the action code, else the negative
// error it left (errorPosition marks it), else 0 with the continuation
// (g_lastCommandError 1..5) in next. -9999 / -9998 when the text holds no
// command word.
#pragma once

#include "command.h"
#include "compiler.h"
#include "listing.h"

#include <algorithm>
#include <iterator>
#include <string>

// The command table and the reload hook as the fixture found them, put back
// when the fixture goes: tests that bind the runtime's commands must not
// leave them to the next.
struct SavedCommandTable {
    CommandEntry entries[COMMAND_COUNT];
    int (*reloadProgram)(ProgramControlBlock*) = g_reloadProgramHook;
    SavedCommandTable() { std::copy(std::begin(g_commandTable), std::end(g_commandTable), entries); }
    ~SavedCommandTable() {
        std::copy(std::begin(entries), std::end(entries), g_commandTable);
        g_reloadProgramHook = reloadProgram;
    }
};

inline int dispatchCommandText(std::string& line, const char* text, int& next, int& errorPosition) {
    line = text;
    char word[256];
    if (normalizeSourceLine(text, word, sizeof word) <= 0)
        return -9999;
    int typed = 0;
    int entry = lookupKeyword(word, g_commandKeywords, g_commandIndex, &typed);
    if (!entry)
        return -9998;
    g_lastCommandError = 0;
    errorPosition = -1;
    int r = executeCommand(line, entry, typed, errorPosition);
    if (r)
        return r;
    if (g_lastCommandError < 0)
        return g_lastCommandError;
    next = g_lastCommandError;
    return 0;
}
