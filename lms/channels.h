// Channel records: the UFCB of an open channel and the DataFile it reads
// and writes. This module holds the members the console window (channel 0)
// needs and its default OPEN; the full OPEN of files, devices and windows
// extends it.
//
// Invariants:
//  1. Channel 0's window record is the console window record of a screen
//     chain; it is always the first channel of that chain's channel list.
//  2. Every screen chain's console window uses the one console DataFile (the
//     terminal defaults record, handle CONSOLE_FILE_HANDLE).
//  3. A window channel's ufbuffer holds a 32-bit length word followed by
//     ufreclen + 1 bytes (openConsoleChannel).
#pragma once

#include "common.h"
#include "serialize.h"

#include <cstdint>

constexpr int FILETYPE_EXTERNAL = 1;
constexpr int FILETYPE_INTERNAL = 4;
constexpr int FILETYPE_DISPLAY = 5;
constexpr int FILETYPE_KEY = 7;
constexpr int FILETYPE_SQL = 21;
constexpr int FILETYPE_ASYNC = 65;
constexpr int FILETYPE_WINDOW_DISPLAY = 128;

constexpr int CONSOLE_FILE_HANDLE = 11002;
constexpr int CONSOLE_DEFAULT_ROWS = 24;
constexpr int CONSOLE_DEFAULT_COLUMNS = 80;
constexpr int MAX_WINDOW_CELLS = 250;
constexpr int MAIN_WINDOW_CHANNEL = 225;   // ufnbr of the main window of a graphical chain
constexpr int NO_BUTTON_ROWS = 9999;

// configGuiMode bits of a screen chain (given by the client).
constexpr uint32_t CONFIG_GUI_CONSOLE = 0x01;     // graphical chain: the console is a main window
constexpr uint32_t CONFIG_GUI_DLL_SCREEN = 0x10;  // the outside screen manager is the console

struct UFCB;

struct DataFile {
    int32_t recordCount = 0;
    int32_t version = 0;
    int32_t kind = 0;
    int16_t recordLength = 0;
    int16_t headerLength = 0;
    int64_t position = 0;
    int32_t recl = 0;          // RECL from the OPEN
    int32_t handle = 0;        // 0 while closed
    char name[512] = {};
    int32_t users = 0;
    int32_t writable = 0;      // 2 when opened for output
    int32_t byteOrder = 0;     // 1 big-endian, 2 native
    DataFile* next = nullptr;
};

struct UFCB {
    int32_t slotSize = 0;
    int32_t closeFlag = 0;
    int32_t pageLength = 0;      // rows of a window
    DataFile* dataFile = nullptr;
    UFCB* next = nullptr;        // next channel of the screen chain's channel list
    uint8_t* ufbuffer = nullptr; // 32-bit length word, then the line bytes
    int32_t ufbufferSize = 0;    // bytes allocated at ufbuffer
    int32_t ufnbr = 0;
    int16_t ufreclen = 0;
    int32_t printPosition = 0;   // windows: next print position (kept by the client)
    int32_t cursor = 0;          // windows: row x 256 + column (kept by the client)
    int32_t uftype = 0;
    int32_t shareMode = 0;
    uint8_t access = 0;
    int32_t ioMode = 0;          // 1 input, 2 output, 3 outin
    uint8_t state = 0;           // windows: the client's mark flag
    ScreenAttribute attribute;
    UFCB* parent = nullptr;
    float absoluteRow = 0, absoluteColumn = 0, rows = 0, columns = 0, startRow = 0, startColumn = 0;
    uint8_t frameFlags = 0, titleStyle = 0, libraryScreen = 0, lastControl = 0;
    int32_t conversion = 0;
};

// A zeroed channel record; null without memory. Released with freeChannel.
UFCB* newChannel();
// Frees the channel's buffer and the record (not its DataFile).
void freeChannel(UFCB* channel);

// The console data-file record shared by every screen chain: handle 11002
// and its fixed start-up values. Created by start-up, freed at exit.
DataFile* newConsoleDataFile();
void freeConsoleDataFile(DataFile* file);

// The client's view of a window channel record (sent with screen calls) and
// its update from a reply.
WindowChannel windowChannelOf(const UFCB& channel);
void updateFromWindowChannel(UFCB& channel, const WindowChannel& record);

// The call stubs on a channel record: the channel's window record goes out,
// the record in the reply comes back into the channel.
// One screen action without data or attribute; the reply's result (0 when
// the link failed).
int channelScreenCall(UFCB& channel, int action, ScreenPosition position);
// Line input on a window channel (kind, requested length, initial cursor
// and wait as LINPUT_CALL carries them). The current text of the counted
// buffer goes out, the entered text comes back into it (at most capacity
// bytes) and the returned length into *count. The reply's result, or 4620.
int channelLineInput(UFCB& channel, bstring* buffer, int32_t capacity, int32_t kind, int32_t length,
                     int32_t cursor, int32_t wait, int32_t* count);

// Opens channel 0 on a screen chain's console record with the console
// defaults (OPEN #0 with an empty OPEN text): outside a graphical chain
// 24 rows and 80 columns, window number 0; in a graphical chain the main
// window, number 225. The main window is announced to the client
// (MAINWINDOW_CALL: position, size, caption, button rows, font size, flags,
// the record, the chain's mode word, the placement name), its reply updates
// the record, and the record's buffer is made one blank line holding a line
// feed. The option
// text is the configured OPENDFLT text or null; option words need the full
// OPEN, so any text here is 605 (the caller falls back to the defaults).
// 0, 605, or 9000 without memory.
int openConsoleChannel(UFCB* console, uint32_t configGuiMode, const ScreenAttribute& defaultAttribute,
                       const char* optionText);
