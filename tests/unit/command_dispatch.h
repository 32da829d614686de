// Runs a command text through command mode's dispatcher as a typed line
// would: the handler's result when it set the action code, else the negative
// error it left (errorPosition marks it), else 0 with the continuation
// (g_lastCommandError 1..5) in next. -9999 / -9998 when the text holds no
// command word.
#pragma once

#include "command.h"
#include "compiler.h"

#include <string>

inline int dispatchCommandText(std::string& line, const char* text, int& next, int& errorPosition) {
    line = text;
    char word[256];
    if (normalizeSourceLine(text, word) <= 0)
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
