// Channel records and the console's default OPEN.
#include "channels.h"

#include "stubs.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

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
    if (optionText && *optionText) return 605;  // option words need the full OPEN
    bool graphical = (configGuiMode & CONFIG_GUI_CONSOLE) != 0;
    int rows = consoleCells(0, graphical ? 1 : CONSOLE_DEFAULT_ROWS, CONSOLE_DEFAULT_ROWS);
    int columns = consoleCells(0, graphical ? 1 : CONSOLE_DEFAULT_COLUMNS, CONSOLE_DEFAULT_COLUMNS);

    console->ufnbr = graphical ? MAIN_WINDOW_CHANNEL : 0;
    console->attribute = defaultAttribute;
    console->uftype = FILETYPE_WINDOW_DISPLAY;
    console->ioMode = 3;
    console->rows = float(rows);
    console->columns = float(columns);
    console->pageLength = rows;
    console->ufreclen = int16_t(columns);

    // The announcement: SROW and SCOL 0, the size, no caption, no BUTTONROWS
    // and no FONTSIZE, no window flags, the chain's mode word, no NAME=.
    WindowChannel record = windowChannelOf(*console);
    MainWindowRequest request;
    request.rows = rows;
    request.columns = columns;
    request.values[0] = NO_BUTTON_ROWS;
    request.window = &record;
    request.openFlags = int32_t(configGuiMode);
    mainWindowCall(request);
    updateFromWindowChannel(*console, record);
    // The reply's record length is the client's word: a length the line
    // buffer cannot take keeps the one of the OPEN.
    if (console->ufreclen < 1) console->ufreclen = int16_t(columns);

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
