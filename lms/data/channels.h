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
#include "share.h"  // share modes

#include <cstdint>
#include <string>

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

// Access of a channel and its I/O mode.
constexpr int ACCESS_SEQUENTIAL = 0;
constexpr int ACCESS_RELATIVE = 1;
constexpr int ACCESS_KEYED = 2;
constexpr int IOMODE_INPUT = 1;
constexpr int IOMODE_OUTPUT = 2;
constexpr int IOMODE_OUTIN = 3;

// Create modes of OPEN.
constexpr int CREATE_EXISTING = 0;
constexpr int CREATE_NEW = 1;
constexpr int CREATE_REPLACE = 2;
constexpr int CREATE_USE = 3;
constexpr int CREATE_TEMPORARY_KEY = 4;

// Lock clause of the current I/O statement.
constexpr int LOCK_RELEASE = 23;
constexpr int LOCK_RESERVE = 39;

constexpr int MAX_KEY_PARTS = 6;
constexpr int MAX_KEY_WIDTH = 128;
constexpr int KEY_PART_END = 3500;  // position that ends a key-part table

// Key-part flags.
constexpr uint8_t KEYFLAG_UPPER = 1;
constexpr uint8_t KEYFLAG_Y2K = 2;
constexpr uint8_t KEYFLAG_BINARY = 4;
constexpr uint8_t KEYFLAG_PACKED = 8;

// One part of a key: 1-based position in the record, byte length, flags.
struct KeyPart {
    int16_t position = 0;
    uint8_t length = 0;
    uint8_t flags = 0;
};

// One record per operating-system file in use, shared by every channel that
// names it (data file or key file).
struct DataFile {
    int32_t recordCount = 0;
    int32_t version = 0;       // VERSION= of a data file; sorted entries of an ISAM key file
    int32_t kind = 0;          // file type, or 7 for a B-tree key file
    int16_t recordLength = 0;
    int16_t headerLength = 0;  // 0 for files without header
    uint8_t keyPartCount = 0;
    uint8_t headerFlags = 0;
    int64_t position = 0;      // the handle's byte position (BUFSIZE of an async device until set up)
    int32_t recl = 0;          // RECL from the OPEN
    int32_t handle = 0;        // 0 while closed
    char name[512] = {};       // expanded QD name
    char* displayName = nullptr;  // resolved printer or dialog name (STATUS FILES shows it)
    int32_t printCopies = 1;   // COPIES= of the channel that opens a printer name
    int32_t httpKind = 0;      // 0 none, 1 HTTP=SERVER, 2 HTTP=CLIENT
    DataFile* next = nullptr;
    void* indexWork = nullptr;    // ISAM samples / B-tree node cache / version-2 work area
    void (*freeIndexWork)(DataFile*) = nullptr;  // releases indexWork (set by the index layer)
    KeyPart* keyParts = nullptr;  // ended by an entry with position KEY_PART_END
    int32_t created = 0;       // 1 when this open created the file
    int32_t users = 0;         // channels using it
    int32_t writable = 0;      // 2 when opened for output
    UFCB* keyedWriters = nullptr;  // first channel writing the data file through a key file
    int32_t closeAction = 0;   // 1 when a CLOSE option asks to empty or delete; BAUD of async files
    int32_t temporary = 0;     // 1 deleted at close; 137 temporary attribute only (create mode 4)
    int32_t recover = 0;       // 4 when deleted-record recovery is on; PARITY of async files
    int32_t dataBits = 0;      // DATABITS of async files
    int32_t wait = 15;         // lock WAIT seconds; STOPBITS of async files
    int32_t keyFlagsPresent = 0;    // 16 when any key part has flags
    int32_t alternateCollation = 0; // keys use the alternate collating sequence
    int32_t keyWidth = 0;      // sum of the key-part lengths
    int64_t endOfData = 0;     // byte offset of the end of the data area
    int32_t chainHead = 0;     // first deleted record
    int32_t btreeVersion = 0;  // 1 or 2
    int32_t byteOrder = 0;     // 1 big-endian, 2 native
    int32_t pageLines = 0;     // page line count of a display file
    int32_t noRecords = 0;     // reads answer nothing; records carry no count word
    int32_t reservation = 0;   // 1 when this open reserved the name
    void* http[3] = {};        // HTTP client and server objects
    void* httpControl = nullptr;
    void* sql[4] = {};         // ODBC objects
    char* sqlText = nullptr;   // SQL statement of an SQL channel
    void* sqlStatement = nullptr;
};

struct UFCB {
    int32_t slotSize = 0;        // bytes of one record slot on disk
    int32_t closeFlag = 0;       // 0 when NOCLOSE was given
    int32_t pageLength = 0;      // rows of a window; 66 for display files
    int32_t copies = 1;          // COPIES=
    int32_t conversion = 0;      // CONV= character
    int32_t verify = 0;          // the data file is in the BTREE_VERIFY list
    DataFile* dataFile = nullptr;
    DataFile* keyFile = nullptr; // KFNAME= file of a keyed channel
    UFCB* next = nullptr;        // next channel of the screen chain's channel list
    uint8_t* ufbuffer = nullptr; // 32-bit length/position word, then the record bytes
    int32_t ufbufferSize = 0;    // bytes allocated at ufbuffer
    uint8_t* translateTable = nullptr;  // TRANSLATE=: 256 (input) or 512 bytes
    int32_t translateSize = 0;
    int32_t ufnbr = 0;
    uint8_t* readAhead = nullptr;   // read-ahead of internal files opened INPUT
    int32_t readAheadSize = 0;
    int32_t recordsPerBuffer = 0;
    int32_t lastHeld = 0;        // last and first record held in the read-ahead buffer (0: none)
    int32_t firstHeld = 0;
    int16_t ufreclen = 0;
    int32_t printPosition = 0;   // display files: PAGEOFLOW line; windows: next print position (client)
    int32_t cursor = 0;          // 2 for non-window channels; windows: row x 256 + column (client)
    int32_t uftype = 0;
    int32_t shareMode = 0;
    uint8_t access = 0;
    int32_t ioMode = 0;          // 1 input, 2 output, 3 outin
    uint8_t state = 0;           // 2 after OPEN; windows: the client's mark flag
    int64_t currentRecord = 0;   // record number, or byte position of a display file
    int32_t keyPosition = 0;     // keyed access: position of the last key; LINKED: chain first
    int64_t dataShareSlot = 0;   // share-lock slot of the data file
    int64_t keyShareSlot = 0;    // share-lock slot of the key file
    int32_t chainRecord = 0;     // LINKED files: current record of the chain
    int64_t* uflocked = nullptr; // record numbers held locked, -1 for a free entry
    int32_t chainNext = 0, chainPrevious = 0;  // LINKED: links of the current record
    int32_t format = 0;          // 65 with FORMAT=ASYNC
    int32_t lockCount = 0;       // entries of uflocked
    int32_t wait = 15;           // WAIT= seconds for locks
    int32_t lockingOn = 0, lockingRequested = 0;
    int32_t lockClause = 0;      // LOCK_RESERVE, LOCK_RELEASE or 0 for the current statement
    int32_t byteMode = 0;        // relative positions are byte offsets
    int32_t eol = 2;             // 0 NONE, 1 LF, 2 CRLF
    int32_t retry = 5;           // RETRY= for partial device writes
    int32_t linked = 0;          // LINKED given
    int32_t recover = 0;         // the data file keeps its deleted-record chain head
    uint8_t* compareBuffer = nullptr;  // LINKED: key bytes compared on chained reads
    uint8_t* uflastkey = nullptr;      // last key read (key width + 16 bytes), keyed access
    uint8_t* ufkw = nullptr;           // key work area (124 bytes), keyed access
    UFCB* nextKeyedWriter = nullptr;   // next channel writing the same data file through a key file
    int32_t printerCounters[2] = {};
    ScreenAttribute attribute;
    UFCB* parent = nullptr;
    float absoluteRow = 0, absoluteColumn = 0, rows = 0, columns = 0, startRow = 0, startColumn = 0;
    uint8_t frameFlags = 0, titleStyle = 0, libraryScreen = 0, lastControl = 0;
    int32_t clientWords[2] = {};
    char* printFile = nullptr;   // PRINTFILE= name, expanded
    uint8_t printFlags[2] = {};
    int32_t ufprn_table = 0;     // printer table chosen by printer substitution
    uint8_t ufssave = 0;         // the window's screen is saved

    // State kept for the I/O statements between statements.
    uint8_t* savedRecord = nullptr;  // record image of the last read (REWRITE compares keys with it)
    int64_t savedPosition = 0;       // position to go back to before a pending re-read
    uint8_t rereadPending = 0;
    uint8_t lastOperation = 0;       // last-operation state byte of the I/O statements
    uint8_t recPosFlag = 0;          // the last request was by REC= / POS=
    int32_t lastKeyRequest = 0;
    uint8_t ioStatus = 0;            // set by the run loop after a failed I/O statement
    uint8_t printerInitialised = 0;
    uint8_t eolInput = 0;            // EOL flag of input
    uint8_t noLineCount = 0;
    uint8_t overflowFill = 0;        // fill of numeric text fields that overflow (0 none)
    uint8_t reclChanged = 0;         // RLN changed the record length
    uint8_t keyInMainFile = 0;       // the key description lives in the main file record
    uint8_t closeAtEnd = 0;          // closed at a normal end of run
    uint8_t slotStatus = 0;          // internal and key files: the status byte of the last slot read
    int32_t windowLines = 0;         // the window's line count (display output)
    // The key a keyed request searches for (KEY= / SEARCH= of the statement),
    // untransformed; set by the I/O statements before operations 107 and 108.
    uint8_t keyValue[MAX_KEY_WIDTH] = {};
    int32_t keyValueLength = 0;
    // The statement asked for the key only: a keyed read places the index
    // entry (key bytes and record number) in ufbuffer and reads no record.
    uint8_t keyOnly = 0;
    // INPUT from a display file: the bytes the last display read (request
    // 103) left in ufbuffer and how many of them the input statements took.
    int32_t inputLength = 0;
    int32_t inputPosition = 0;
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
// text is the configured OPENDFLT text or null; its words are those of OPEN
// (ROWS=, COLS=, N=, CAPTION=, BUTTONROWS= ...). 0, an OPEN error (605 for
// a bad text: the caller then falls back to the defaults), or 9000.
int openConsoleChannel(UFCB* console, uint32_t configGuiMode, const ScreenAttribute& defaultAttribute,
                       const char* optionText);

// ---------------------------------------------------------------------------
// Screen chains

struct ScreenChain {
    UFCB* console = nullptr;     // the console window record (channel 0)
    uint32_t configGuiMode = 0;  // flag word given by the client
    ScreenChain* next = nullptr; // the next (older) chain
};
extern ScreenChain* g_currentScreenChain;
extern ScreenChain* g_firstScreenChain;
extern DataFile* g_terminalDefaults;
ScreenChain* newScreenChain(ScreenChain* previous);

// GUI flag word bits of a screen chain.
constexpr uint32_t GUI_MODE_ON = 0x01, GUI_MODE_AVAILABLE = 0x02, GUI_SUPPRESS_LMVB = 0x04,
                   GUI_SUPPRESS_ALLOWED = 0x08, GUI_LMVB_CONSOLE = 0x10, GUI_LMVB_AVAILABLE = 0x20;

// The current screen chain's GUI flag word, null before the chains exist.
uint32_t* configGuiModeWord();

// The runtime's current default screen attribute; a program copies it at reset.
extern ScreenAttribute g_currentDefaultAttribute;

// ---------------------------------------------------------------------------
// HTTP channels

// DataFile::httpKind of HTTP channels.
constexpr int HTTP_KIND_SERVER = 1;
constexpr int HTTP_KIND_CLIENT = 2;

// HTTP texts of FILE$, bound by the HTTP service. Unbound: an HTTP client
// channel has collected nothing (744) and a server channel has no request
// pending (746).
struct HttpChannelHooks {
    // The text an HTTP client channel collected; 0, or non-zero when none.
    int (*clientText)(UFCB* channel, std::string& text) = nullptr;
    // An item of the current request of an HTTP server channel: 0 PAGE-URL,
    // 1 PAGE-AUTH, 2 PAGE-COOKIE, 3 PAGE-HEADER, 4 PAGE-FLUSH (sends the
    // response, text empty). 0 or an error (746 no request pending).
    int (*requestItem)(UFCB* channel, int item, std::string& text) = nullptr;
};
extern HttpChannelHooks g_httpChannelHooks;
