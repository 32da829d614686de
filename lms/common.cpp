// Minimal error slot and assertion path; the full services replace this file.
#include "common.h"
#include "logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static thread_local uint32_t s_lastError = LM_ERROR_FLAG;

void setLmError(int lmError) { s_lastError = LM_ERROR_FLAG | static_cast<uint32_t>(lmError); }
void setSystemError(int osError) { s_lastError = static_cast<uint32_t>(osError); }
uint32_t getLastErrorSlot() { return s_lastError; }

void sleepMicroseconds(int64_t microSeconds) {
    if (microSeconds > 0) ::usleep(static_cast<useconds_t>(microSeconds));
}
void sleepInterruptible(int64_t microSeconds) { sleepMicroseconds(microSeconds); }
void pollEvents() {}
int pollWithPause() {
    ::usleep(100000);
    return 0;
}

void reportAssertion(int line, const char* file, const char* expression) {
    logMessage(0, "lmassertion (%s) failed in %s line %i.", expression, file, line);
    std::_Exit(255);
}
