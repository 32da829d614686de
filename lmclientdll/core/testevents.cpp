// The readiness hook of test builds (see testevents.h).
#include "testevents.h"

#include "screencontrol.h"
#include "screen.h"

#include "keyboard.h"

#ifdef LM_TEST_HOOKS

#include "common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lmclient {

namespace {

int s_eventsFd = -1;
bool s_opened = false;
int s_requestsFd = -1;
bool s_requestsOpened = false;
std::string s_pendingRequest;  // a request line not complete yet
ScreenDumpSource s_dumpSource;
void (*s_beforeDump)() = nullptr;

void dumpScreen(const std::string& path) {
    if (s_beforeDump) s_beforeDump();
    std::string text = screenDumpText();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !writeFully(fd, text.data(), text.size())) {
        if (fd >= 0) ::close(fd);
        signalTestEvent("dump failed %s", path.c_str());
        return;
    }
    ::close(fd);
    signalTestEvent("dump written %s", path.c_str());
}

void serveRequest(const std::string& line) {
    if (line.rfind("dump ", 0) == 0 && line.size() > 5)
        dumpScreen(line.substr(5));
    else if (line == "printscreen" && s_dumpSource.printScreen)
        s_dumpSource.printScreen();
    else if (line == "hangup") {
        // The user has gone, as at the end of a scripted session's input:
        // every wait for a key from now on ends with the client shutting down.
        setKeyboardInterrupt();
        signalTestEvent("hangup taken");
    } else if (!line.empty())
        signalTestEvent("request unknown %s", line.c_str());
}

}  // namespace

void setScreenDumpSource(const ScreenDumpSource& source) { s_dumpSource = source; }
void setBeforeDumpHook(void (*hook)()) { s_beforeDump = hook; }

void writeFinalDump() {
    const char* path = std::getenv("LMCLIENT_FINAL_DUMP");
    if (!path || !*path || !s_dumpSource.rows) return;
    std::string text = screenDumpText();
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    writeFully(fd, text.data(), text.size());
    ::close(fd);
}

std::string screenDumpText() {
    if (!s_dumpSource.rows || !s_dumpSource.columns || !s_dumpSource.cell) return "screen none\n";
    int rows = s_dumpSource.rows(), columns = s_dumpSource.columns();
    std::string text = "screen " + std::to_string(rows) + " " + std::to_string(columns) + "\n";
    if (s_dumpSource.cellPixels) {
        int width = 0, height = 0;
        s_dumpSource.cellPixels(width, height);
        text += "pixels " + std::to_string(width) + " " + std::to_string(height) + "\n";
    }
    char run[48];
    for (int row = 0; row < rows; ++row) {
        std::string characters, attributes;
        int runStart = 0;
        uint32_t runAttribute = 0;
        for (int column = 0; column < columns; ++column) {
            uint8_t character = ' ';
            uint32_t attribute = 0;
            s_dumpSource.cell(row, column, character, attribute);
            characters += char(character);
            if (column > 0 && attribute != runAttribute) {
                std::snprintf(run, sizeof run, " %d-%d=%X", runStart, column - 1, runAttribute);
                attributes += run;
                runStart = column;
            }
            runAttribute = attribute;
        }
        if (columns > 0) {
            std::snprintf(run, sizeof run, " %d-%d=%X", runStart, columns - 1, runAttribute);
            attributes += run;
        }
        text += "text " + std::to_string(row) + ": " + characters + "\n";
        text += "attr " + std::to_string(row) + ":" + attributes + "\n";
    }
    if (s_dumpSource.statusLine) text += "status: " + s_dumpSource.statusLine() + "\n";
    text += controlDumpText();
    text += tabDumpText();
    return text;
}

void serveTestRequests() {
    if (!s_requestsOpened) {
        s_requestsOpened = true;
        const char* path = std::getenv("LMCLIENT_REQUESTS");
        // Read-write, so that the FIFO never reads as ended between writers.
        if (path && *path) s_requestsFd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    if (s_requestsFd < 0) return;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::read(s_requestsFd, buffer, sizeof buffer);
        if (n <= 0) break;
        s_pendingRequest.append(buffer, size_t(n));
    }
    for (size_t end; (end = s_pendingRequest.find('\n')) != std::string::npos;) {
        std::string line = s_pendingRequest.substr(0, end);
        s_pendingRequest.erase(0, end + 1);
        serveRequest(line);
    }
}

void signalTestEvent(const char* format, ...) {
    if (!s_opened) {
        s_opened = true;
        const char* path = std::getenv("LMCLIENT_EVENTS");
        // Without a reader on the FIFO the open fails at once: no events.
        if (path && *path) s_eventsFd = ::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    if (s_eventsFd < 0) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0) return;
    if (length > int(sizeof line) - 2) length = int(sizeof line) - 2;
    // One event, one line: line ends and tabs inside it are shown as blanks.
    for (int i = 0; i < length; ++i)
        if (line[i] == '\n' || line[i] == '\r' || line[i] == '\t') line[i] = ' ';
    line[length++] = '\n';
    writeFully(s_eventsFd, line, size_t(length));
}

void closeTestEvents() {
    if (s_eventsFd >= 0) ::close(s_eventsFd);
    s_eventsFd = -1;
    s_opened = false;
    if (s_requestsFd >= 0) ::close(s_requestsFd);
    s_requestsFd = -1;
    s_requestsOpened = false;
    s_pendingRequest.clear();
}

}  // namespace lmclient

#endif
