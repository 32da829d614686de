// Channel records and the console's default OPEN.
#include "channels.h"

#include "bopen.h"
#include "stubs.h"

#include <cstdlib>
#include <cstring>
#include <new>

ScreenChain* g_currentScreenChain = nullptr;
ScreenChain* g_firstScreenChain = nullptr;
DataFile* g_terminalDefaults = nullptr;
ScreenAttribute g_currentDefaultAttribute;
HttpChannelHooks g_httpChannelHooks;

UFCB* newChannel() {
    return new (std::nothrow) UFCB();
}

void freeChannel(UFCB* channel) {
    if (!channel) return;
    std::free(channel->ufbuffer);
    delete channel;
}

DataFile* newConsoleDataFile() {
    DataFile* file = new (std::nothrow) DataFile();
    if (!file) return nullptr;
    // The terminal defaults: the console handle, the window kind, the widest
    // line a window holds, a line buffer of 224 bytes, open for output and
    // native byte order.
    file->handle = CONSOLE_FILE_HANDLE;
    file->recl = 224;
    file->recordLength = MAX_WINDOW_CELLS;
    file->kind = FILETYPE_WINDOW_DISPLAY;
    file->writable = 2;
    file->byteOrder = 2;
    return file;
}

void freeConsoleDataFile(DataFile* file) {
    delete file;
}

WindowChannel windowChannelOf(const UFCB& channel) {
    WindowChannel record;
    record.startRow = channel.startRow;
    record.startColumn = channel.startColumn;
    record.topRow = channel.absoluteRow;
    record.leftColumn = channel.absoluteColumn;
    record.height = channel.rows;
    record.width = channel.columns;
    record.frameFlags = channel.frameFlags;
    record.titleStyle = channel.titleStyle;
    record.outsideLibrary = channel.libraryScreen;
    record.lastControl = channel.lastControl;
    record.state = channel.state;
    record.ufreclen = channel.ufreclen;
    record.nextPrintPosition = channel.printPosition;
    record.cursorPosition = channel.cursor;
    record.conversion = channel.conversion;
    record.ufnbr = channel.ufnbr;
    record.attribute = channel.attribute;
    return record;
}

void updateFromWindowChannel(UFCB& channel, const WindowChannel& record) {
    channel.startRow = record.startRow;
    channel.startColumn = record.startColumn;
    channel.absoluteRow = record.topRow;
    channel.absoluteColumn = record.leftColumn;
    channel.rows = record.height;
    channel.columns = record.width;
    channel.frameFlags = record.frameFlags;
    channel.titleStyle = record.titleStyle;
    channel.libraryScreen = record.outsideLibrary;
    channel.lastControl = record.lastControl;
    channel.state = record.state;
    channel.ufreclen = record.ufreclen;
    channel.printPosition = record.nextPrintPosition;
    channel.cursor = record.cursorPosition;
    channel.conversion = record.conversion;
    channel.ufnbr = record.ufnbr;
    channel.attribute = record.attribute;
}

int channelScreenCall(UFCB& channel, int action, ScreenPosition position) {
    WindowChannel record = windowChannelOf(channel);
    int result = screenCall(&record, action, position, 0, 0, nullptr, 0, 0, nullptr);
    updateFromWindowChannel(channel, record);
    return result;
}

int channelLineInput(UFCB& channel, bstring* buffer, int32_t capacity, int32_t kind, int32_t length,
                     int32_t cursor, int32_t wait, int32_t* count) {
    WindowChannel record = windowChannelOf(channel);
    int result = linputCall(buffer, capacity, &record, kind, length, cursor, wait, count);
    updateFromWindowChannel(channel, record);
    return result;
}

int openConsoleChannel(UFCB* console, uint32_t configGuiMode, const ScreenAttribute& defaultAttribute,
                       const char* optionText) {
    return openConsoleWithOptions(console, configGuiMode, defaultAttribute, optionText);
}

// ---------------------------------------------------------------------------
// Screen chains

ScreenChain* newScreenChain(ScreenChain* previous) {
    auto* chain = new (std::nothrow) ScreenChain();
    UFCB* console = newChannel();
    lmassert(chain && console);
    if (!chain || !console) {
        delete chain;
        freeChannel(console);
        return nullptr;
    }
    console->uftype = FILETYPE_WINDOW_DISPLAY;
    console->ioMode = 3;
    console->rows = CONSOLE_DEFAULT_ROWS;
    console->dataFile = g_terminalDefaults;
    chain->console = console;
    chain->next = previous;
    if (g_currentScreenChain) {
        chain->configGuiMode = g_currentScreenChain->configGuiMode;
    } else {
        int32_t flagWord = 0;
        if (initConfigGuiCall(&flagWord) == 0) chain->configGuiMode = uint32_t(flagWord);
    }
    // The client knows the chain by a 32-bit identity.
    screenChainAsync(int32_t(reinterpret_cast<uintptr_t>(chain)));
    return chain;
}

uint32_t* configGuiModeWord() { return g_currentScreenChain ? &g_currentScreenChain->configGuiMode : nullptr; }
