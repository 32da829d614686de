// Minimal error slot and assertion path; the full services replace this file.
#include "common.h"
#include "logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

static thread_local uint32_t s_lastError = LM_ERROR_FLAG;

void setLmError(int lmError) { s_lastError = LM_ERROR_FLAG | static_cast<uint32_t>(lmError); }
void setSystemError(int osError) { s_lastError = static_cast<uint32_t>(osError); }
uint32_t getLastErrorSlot() { return s_lastError; }

int getLmError() {
    if (s_lastError & LM_ERROR_FLAG) return static_cast<int>(s_lastError & ~LM_ERROR_FLAG);
    return 4320;
}

void reportAssertion(int line, const char* file, const char* expression) {
    logMessage(0, "lmassertion (%s) failed in %s line %i.", expression, file, line);
    std::_Exit(255);
}
