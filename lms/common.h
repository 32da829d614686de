// Common services of the runtime: the current Lumora error, assertions and
// counted strings.
//
// A routine that fails with Lumora error n either returns n or returns -1 and
// leaves n in the thread's last-error slot with LM_ERROR_FLAG set. A slot
// value without the flag is an operating-system error number (errno) that
// getLmError maps to a Lumora number.
#pragma once

#include <cstdint>

constexpr uint32_t LM_ERROR_FLAG = 0x20000000u;

// Stores Lumora error n (0 = no error) in the last-error slot.
void setLmError(int lmError);
// Stores an operating-system error (errno) in the last-error slot.
void setSystemError(int osError);
// The raw last-error slot.
uint32_t getLastErrorSlot();
// getLmError (the current error as a Lumora number, operating-system codes
// mapped) belongs to the file layer: file_os.h.

// Polling waits of the interpreter thread (times in microseconds). Every wait
// services the client link, the debugger link and the in-process client.
void sleepMicroseconds(int64_t microSeconds);
void sleepInterruptible(int64_t microSeconds);
void pollEvents();
int pollWithPause();

// The assertion macro's target: formats "lmassertion (%s) failed in %s line %i."
// and takes the fatal path. Returns only while fatal errors are suppressed.
void reportAssertion(int line, const char* file, const char* expression);

#define lmassert(expr) ((expr) ? (void)0 : reportAssertion(__LINE__, __FILE__, #expr))

// Counted string: a 32-bit length in host byte order followed by exactly that
// many bytes, no terminator. A heap bstring is one block released with free().
struct bstring {
    int32_t length;
    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(bstring) == 4);
