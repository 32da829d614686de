// Channel records and the console's default OPEN.
#include "channels.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

MainWindowCall s_mainWindowCall = nullptr;

// ROWS/COLS of the console: the default unless the value lies in [low, 250].
int consoleCells(int value, int low, int fallback) {
    return value >= low && value <= MAX_WINDOW_CELLS ? value : fallback;
}

}  // namespace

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

void setMainWindowCall(MainWindowCall call) {
    s_mainWindowCall = call;
}

int openConsoleChannel(UFCB* console, uint32_t configGuiMode, const ScreenAttribute& defaultAttribute,
                       const char* optionText) {
    if (optionText && *optionText) return 605;  // option words need the full OPEN
    ConsoleWindowRequest request;
    request.configGuiMode = configGuiMode;
    bool graphical = (configGuiMode & CONFIG_GUI_CONSOLE) != 0;
    request.rows = consoleCells(0, graphical ? 1 : CONSOLE_DEFAULT_ROWS, CONSOLE_DEFAULT_ROWS);
    request.columns = consoleCells(0, graphical ? 1 : CONSOLE_DEFAULT_COLUMNS, CONSOLE_DEFAULT_COLUMNS);

    console->ufnbr = graphical ? MAIN_WINDOW_CHANNEL : 0;
    console->attribute = defaultAttribute;
    console->uftype = FILETYPE_WINDOW_DISPLAY;
    console->ioMode = 3;
    console->rows = float(request.rows);
    console->columns = float(request.columns);
    console->pageLength = request.rows;
    console->ufreclen = int16_t(request.columns);
    if (s_mainWindowCall) s_mainWindowCall(console, request);

    // One blank line holding a line feed: the length word, then ufreclen + 1 bytes.
    int size = 4 + console->ufreclen + 1;
    auto* buffer = static_cast<uint8_t*>(std::realloc(console->ufbuffer, size_t(size)));
    if (!buffer) return 9000;
    console->ufbuffer = buffer;
    console->ufbufferSize = size;
    std::memset(buffer + 4, ' ', size_t(size - 4));
    int32_t one = 1;
    std::memcpy(buffer, &one, 4);
    buffer[4] = '\n';
    return 0;
}
