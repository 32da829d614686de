// Common services of the runtime: the current Lumora error and the table of
// error texts, assertions and the fatal path, crash reports, the polling
// waits of the interpreter thread and the small text, number and byte-order
// helpers that every module leans on.
//
// Invariants:
//  1. A routine that fails with Lumora error n either returns n or returns -1
//     and leaves n in the thread's last-error slot with LM_ERROR_FLAG set. A
//     slot value without the flag is an operating-system error number (errno)
//     that getLmError (file_os.h) maps to a Lumora number.
//  2. The assertion flag is set by the first assertion or crash report and
//     never cleared; a later assertion or crash ends the process at once
//     (fatalExit(-1)).
//  3. fatalError only logs while g_suppressFatalErrors is non-zero; a second
//     fatal error while one without retry is under way (g_inFatalError) ends
//     the process at once.
//  4. Every wait of the interpreter thread goes through the polling waits,
//     which service the client link, the debugger link and the in-process
//     client on each round.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint32_t LM_ERROR_FLAG = 0x20000000u;

// Stores Lumora error n (0 = no error) in the last-error slot.
void setLmError(int lmError);
// Stores an operating-system error (errno) in the last-error slot.
void setSystemError(int osError);
// The raw last-error slot.
uint32_t getLastErrorSlot();
// Puts back a raw slot value saved with getLastErrorSlot.
void restoreLastErrorSlot(uint32_t slot);
// Writes all bytes to a descriptor over short writes and interruptions;
// false when a write fails or makes no progress. Safe in a signal handler.
bool writeFully(int fd, const char* bytes, size_t length);
// getLmError (the current error as a Lumora number, operating-system codes
// mapped) belongs to the file layer: file_os.h.

// ---------------------------------------------------------------------------
// Error texts

// Writes the text of an error number, cut to maxLength - 1 characters and
// terminated, into out. Numbers without an entry get the deprecated
// operating-system texts (4200-4399) or "Unknown LM error code %i.".
// Returns the length written; nothing is written when maxLength <= 0.
int getErrorText(int code, char* out, int maxLength);

// Reads decimal digits from the start of text into value (no sign, no
// blanks; a value beyond INT32_MAX saturates). Returns the count of digits.
int parseDecimal(const char* text, int* value);
// The first character of text that is neither a blank nor a tab.
const char* skipBlanks(const char* text);

// ---------------------------------------------------------------------------
// Assertions and the fatal path

// Set by the first assertion or crash report, never cleared.
extern std::atomic<bool> g_assertionFlag;
// Non-zero (1 or 2) while a fatal error must not end the process.
extern int g_suppressFatalErrors;
// Set while a fatal error without retry is under way.
extern bool g_inFatalError;

// The assertion macro's target: formats "lmassertion (%s) failed in %s line %i."
// and takes the fatal path. Returns only while fatal errors are suppressed.
void reportAssertion(int line, const char* file, const char* expression);
// Report an assertion whose message the caller has formatted.
void assertionFailed(const char* message);

#define lmassert(expr) ((expr) ? (void)0 : reportAssertion(__LINE__, __FILE__, #expr))

// Logs the fatal error and hands it to the fatal-error handler (the client
// is told, the runtime cleans up and exits). Returns the client's answer
// (non-zero: retry) or 0 while fatal errors are suppressed.
int fatalError(const char* message, int exitCode, bool retryOffered = false);
// Logs "Fatal exit called with exit code %i." and ends the process at once.
[[noreturn]] void fatalExit(int exitCode);

// The part of a fatal error that needs the client link and the clean-up:
// unattended mode, CONFIG_EXIT_ASYNC, FATALERROR_CALL and cleanupAndExit.
// Bound by the main loop; the default ends the process with exitCode & 255.
using FatalErrorHandler = int (*)(const char* message, int exitCode, bool retryOffered);
void setFatalErrorHandler(FatalErrorHandler handler);  // nullptr restores the default
// The process end of fatalExit (exitProcess of the main loop). Must not
// return. The default calls the C library's exit with exitCode & 255.
using ExitProcessHandler = void (*)(int exitCode);
void setExitProcessHandler(ExitProcessHandler handler);  // nullptr restores the default

// ---------------------------------------------------------------------------
// Crash reports

// Windows-style exception codes in which crashes are reported.
constexpr uint32_t LM_EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t LM_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t LM_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t LM_EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr uint32_t LM_EXCEPTION_FATAL_APP_EXIT = 0x40000015u;

// Installs the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, an
// alternate signal stack for the calling thread and the reporter thread that
// takes the crash path (log, fatal error, exit 255). Called once at start-up;
// later calls only give the calling thread its alternate stack. Returns 0 or
// a Lumora error number (9000 when the reporter thread cannot be started).
int installCrashHandlers();
// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. Released when the thread ends.
int installCrashAltStack();
// Copies count bytes to or from a file mapped into memory. A mapped page
// that the file no longer has (another program shrank the file) or that the
// file system cannot store (a full disk) raises SIGBUS; the crash handler
// then returns here instead of ending the process, and the copy answers
// false (what it copied so far stays copied). The first call puts a
// handler of SIGBUS in front of the one in place, which still takes every
// other SIGBUS.
bool copyMappedBytes(void* to, const void* from, size_t count);

// ---------------------------------------------------------------------------
// Polling waits of the interpreter thread (times in microseconds)

// State of the client link, kept by the client link.
extern bool g_clientServerMode;  // the client is reached over a socket
extern int g_connectionState;    // 0 connected, 1 reconnecting, 2 failed
// Exports of the in-process client library; null unless it runs in-process.
extern void (*g_processPendingEvents)();
extern int (*g_processIdleEvents)();

// Services of the client and debugger links that the waits call. Bound by
// the client link; unbound hooks are skipped.
using ServiceConnectionHook = void (*)(int64_t timeoutMicroseconds);
using PollDebugSocketHook = bool (*)();
void setServiceConnectionHook(ServiceConnectionHook hook);
void setPollDebugSocketHook(PollDebugSocketHook hook);
// The descriptor whose input a wait must not sleep through (the debugger
// link), -1 while there is none: the pause of every round below ends as soon
// as it becomes readable, and the round's debugger poll serves it.
using WakeDescriptorHook = int (*)();
void setWakeDescriptorHook(WakeDescriptorHook hook);
int wakeDescriptor();
// Waits until fd (-1: none) is readable, the wake descriptor has input or
// timeoutUs passes (-1: no limit), then polls the debugger link. True when
// fd is readable. The wait of a client library that runs in-process and
// waits for its own input.
bool waitForInput(int fd, int64_t timeoutUs);
// The wait of stand-alone mode while the client library runs in the process:
// it sleeps until the client's input (its display connection, its timers) or
// the debugger link is ready, or the time is up, so that neither waits for a
// fixed slice to end. Bound by the in-process host; unbound, a plain sleep.
using ClientWaitHook = void (*)(int64_t timeoutMicroseconds);
void setClientWaitHook(ClientWaitHook hook);

// 0 <= microSeconds <= 100000: waits up to that time while serving the links.
void sleepMicroseconds(int64_t microSeconds);
// Any wait, served in pieces of 10 ms.
void sleepInterruptible(int64_t microSeconds);
// Serves the links once without waiting.
void pollEvents();
// Waits about 100 ms while serving the links; the idle routine's flag.
int pollWithPause();

// ---------------------------------------------------------------------------
// Counted strings and text helpers

// Counted string: a 32-bit length in host byte order followed by exactly that
// many bytes, no terminator. A heap bstring is one block released with free().
struct bstring {
    int32_t length;
    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(bstring) == 4);

// Lower-cases the ASCII letters of text in place; returns its length.
int toLowerText(char* text);
// The first byte that is a blank or below (bytes from 128 up included) or a comma.
const char* findTokenEnd(const char* text);
// Removes trailing bytes 1 to 32 in place.
void trimTrailingBlanks(char* text);
// Hex digits of in (trailing blanks ignored) into a new bstring of half as
// many bytes; 410 for an odd count or a non-digit, 9000 without memory.
int decodeHexString(const bstring* in, bstring** out);
// A new heap text of n bytes and a terminator; null without memory.
char* copyToNewText(int n, const char* bytes);
// Copies min(length, size - 1) bytes of s and a terminator; returns the count.
int countedToText(int size, const bstring* s, char* buffer);
// A new heap text of the bytes of s; null without memory.
char* countedToNewText(const bstring* s);
// Stores min(strlen(text), max) bytes as a bstring into out; returns the length.
int textToCounted(int max, bstring* out, const char* text);
// A new heap bstring of text; null without memory.
bstring* newCountedString(const char* text);
// Copies text without terminator when it fits in *capacity and sets
// *capacity to its length; 10006 when it does not fit.
int copyTextLimited(const char* text, int* capacity, char* buffer);
// Upper-case hexadecimal digits: count > 0 exactly count digits (at most 8);
// count 0 one to four digits ended by a byte of 32 or below. The number of
// digits read, 0 on failure.
int parseHex(int count, const char* text, int* value);
// Blanks, decimal digits, blanks; the count of bytes consumed.
int parseNumberSkipBlanks(const char* text, int* value);
// As parseNumberSkipBlanks, but the digits must end at a comma or a byte of
// 32 or below; 0 (value unset) otherwise.
int parseNumberToken(const char* text, int* value);
// Multiplies (exponent > 0) or divides *x by 10^|exponent|; returns 0.
int powerOfTen(int exponent, double* x);
// Gregorian rule on a century and a two-digit year.
bool isLeapYear(int yearInCentury, int century);
// printf into a buffer of bufferSize bytes, always terminated; the length stored.
int formatString(char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---------------------------------------------------------------------------
// Collation and justification

// The alternate collating table: the identity with the digits 48..57 and the
// bytes 176..185 exchanged, so that digits sort after all letters.
extern std::array<unsigned char, 256> g_alternateCollation;
void initAlternateCollation();
// Byte comparison of two counted strings; collate 1 compares a differing
// pair again through the alternate table. Negative when left sorts first.
int compareCountedStrings(const bstring* left, const bstring* right, int collate);

constexpr int JUSTIFY_CENTRE = 10;
constexpr int JUSTIFY_RIGHT = 11;
// Writes s, stripped of leading and trailing blanks, into a blank-filled
// field of width bytes: left, centred (kind 10) or right (kind 11). A text
// longer than the width is cut when string overflow is tolerated, else 58.
// No terminator is written. Returns 0 or 58.
int justifyText(const bstring* s, char* field, int width, int kind, bool soflowIgnored);

// ---------------------------------------------------------------------------
// Byte order and the application name

// Replaces the 4 bytes at p, read big-endian, by the same value in host order.
void fromBigEndian32(void* p);
// Reverses at most 16 bytes in place.
void reverseBytes(int length, void* bytes);

// 4129 when the name is longer than 100 characters; otherwise keeps a copy.
int setApplicationName(const char* name);
// The application name, "Lumora!" when none is set.
const char* getApplicationName();
void freeApplicationName();
