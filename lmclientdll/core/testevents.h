// The readiness hook of test builds: with LMCLIENT_EVENTS naming a FIFO (or
// a file), the client writes one line per state change there ("toolkit
// ready", "startup-frame waiting 20", "dialog shown Lumora!", ...), so that
// tests wait on events, never on sleeps. With LMCLIENT_REQUESTS naming a
// FIFO, the client reads requests from it, one a line, at every pump:
//   dump PATH   writes the character screen into PATH, then the event
//               "dump written PATH"
// With LMCLIENT_FINAL_DUMP naming a file, the screen as it was at the
// session's end is written there.
// Release builds have neither.
//
// The dump: "screen ROWS COLUMNS", "pixels WIDTH HEIGHT" (the cell size
// shown), then per row "text R: " and the row's bytes, and "attr R: " with
// the attribute words as runs "FIRST-LAST=HEX" separated by blanks, and
// "status: " with the 80-column status line; "screen none" while there is no
// character screen.
#pragma once

#include <cstdint>
#include <string>

namespace lmclient {

// The character screen as the dump reads it; bound by the screen's owner.
struct ScreenDumpSource {
    int (*rows)() = nullptr;
    int (*columns)() = nullptr;
    // The byte and the attribute word of a cell.
    void (*cell)(int row, int column, uint8_t& character, uint32_t& attribute) = nullptr;
    // The cell size in pixels (0 without a front end) and the status line.
    void (*cellPixels)(int& width, int& height) = nullptr;
    std::string (*statusLine)() = nullptr;
    // Print-screen as the print-screen key starts it (request "printscreen").
    void (*printScreen)() = nullptr;
};

#ifdef LM_TEST_HOOKS
// Writes one formatted line to the events file when one is named.
void signalTestEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the events and requests files (the next use opens them again).
void closeTestEvents();
// Serves the requests that are waiting (nothing without a requests FIFO).
void serveTestRequests();
void setScreenDumpSource(const ScreenDumpSource& source);
// Run before a dump is written (the front end paints what changed).
void setBeforeDumpHook(void (*hook)());
// At session end: the dump into the file named by LMCLIENT_FINAL_DUMP.
void writeFinalDump();
// The dump text of the current character screen.
std::string screenDumpText();
#else
inline void signalTestEvent(const char*, ...) {}
inline void closeTestEvents() {}
inline void serveTestRequests() {}
inline void setScreenDumpSource(const ScreenDumpSource&) {}
inline void setBeforeDumpHook(void (*)()) {}
inline void writeFinalDump() {}
#endif

}  // namespace lmclient
