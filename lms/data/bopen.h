// Channels: OPEN of files, devices and windows, and CLOSE.
//
// openChannel opens one channel from the OPEN option text and the compiled
// OPEN request; closeChannel closes it. Channels live in the current screen
// chain's channel list (channel 0's window first); data files live in one
// list of DataFile records shared by every channel that names them.
#pragma once

#include "channels.h"

#include <cstdint>
#include <string>

struct ScreenChain;
struct ProgramControlBlock;

// What the compiled OPEN statement (or a utility) asks for besides the text.
struct OpenRequest {
    int32_t channelNumber = 0;
    int32_t fileType = 0;        // 1, 4, 20 (display or window), 21
    int32_t ioMode = IOMODE_INPUT;
    int32_t access = ACCESS_SEQUENTIAL;
    int32_t silent = 0;          // no status-line report of a failure
    int32_t createMode = -1;     // -1: none given in the statement
    const char* sqlText = nullptr;
    int32_t sqlTextLength = 0;
};

// What the SORT and INDEX utilities give instead of an OPEN text.
struct PreparsedOpen {
    char name[512] = {};
    char keyName[512] = {};
    int32_t recl = 0;
    int16_t keyPositions[MAX_KEY_PARTS] = {};
    int16_t keyLengths[MAX_KEY_PARTS] = {};
    uint8_t keyFlags[MAX_KEY_PARTS] = {};
    int32_t pageOverflow = 0;
    int32_t fileType = 0;
    int32_t access = 0;
    int32_t shareMode = 0;
    int32_t ioMode = 0;
    int32_t createMode = 0;
    int32_t temporaryIndex = 0;
};

// Opens a channel; 0 or a Lumora error. A failed open leaves no channel.
int openChannel(const char* text, int length, const PreparsedOpen* preparsed, const OpenRequest& request);
// Command mode's form: "name=..." option text on a channel number.
int openChannelByName(int channel, const char* optionText);
// Channels 0-199, 253-255 and 300-999 belong to programs.
bool isUserChannel(int number);

// Close options of the CLOSE statement (low six bits of an option byte).
constexpr int CLOSE_EMPTY = 21;
constexpr int CLOSE_DELETE = 22;
constexpr int CLOSE_RELEASE = 23;

// Closes one channel: the close option bytes (null: none; otherwise two
// bytes, the second read unless the first has 01 in its top bits) and the
// chain whose list holds it (null: the current chain). Channel 0 and the
// chain's first record are never closed. 0 or the first error; the channel
// stays open only when its pending output cannot be written or an empty or
// delete option is refused on a shared channel (4148).
int closeChannel(UFCB* channel, const uint8_t* closeOptions, ScreenChain* chain);
// Closes a data file (FCLOSE) or key file (KCLOSE) one channel used.
int closeDataFile(DataFile* file, int action, int option1, int option2, int64_t shareSlot);
// Frees a channel record and its buffers.
void freeUfcb(UFCB* channel);
// Closes every window channel of the current screen chain (keeps channel 0).
void closeWindowChannels();
// The first DataFile of the list of files in use.
DataFile* firstDataFile();

// ---- the OPEN option text ----------------------------------------------------

// Everything the option text of one OPEN says. Values not given keep the
// defaults below.
struct OpenOptions {
    std::string name;           // NAME=
    bool nameGiven = false;
    int32_t recl = 0;           // RECL=, 0 when not given
    bool sizeGiven = false;     // SIZE=
    bool formatAsync = false;   // FORMAT=ASYNC
    int32_t pageOverflow = -1;  // PAGEOFLOW=, -1 when not given
    std::string keyName;        // KFNAME=
    bool keyNameGiven = false;
    int32_t keyPositions[MAX_KEY_PARTS] = {};  // KPS=
    int32_t keyLengths[MAX_KEY_PARTS] = {};    // KLN=
    uint8_t keyFlags[MAX_KEY_PARTS] = {};      // flag letters of KPS= and KLN=
    bool keyPartsGiven = false;
    int32_t shareMode = -1;     // NOSHR 0, SHRI 1, SHR/SHRU 3; -1 when no share keyword
    bool reserve = false;       // RESERVE
    int32_t createMode = -1;    // NEW 1, REPLACE 2, USE 3; -1 when none
    bool createFromSize = false;  // the create mode came from SIZE=
    std::string translateName;  // TRANSLATE=
    bool translateGiven = false;
    int32_t baud = 1200;
    char parity = 'N';
    int32_t dataBits = 8;
    int32_t stopBits = 1;
    int32_t wait = 15;
    int32_t retry = 5;
    int32_t eol = 2;            // 0 NONE, 1 LF, 2 CRLF
    int32_t bufferSize = 2000;  // BUFSIZE=
    // SROW, SCOL, EROW, ECOL, ROWS, COLS in that order.
    int32_t geometry[6] = {};
    bool geometryGiven[6] = {};
    bool borderGiven = false;   // BORDER= other than NONE
    std::string borderText;     // the text after BORDER=
    bool attributeGiven = false;
    std::string attributeText;  // N=
    bool captionGiven = false;
    std::string caption;        // CAPTION= or the caption of TAB=
    bool printerGiven = false;
    std::string printer;        // PRINTER=
    bool noClose = false;       // NOCLOSE
    int32_t conversion = 0;     // CONV=
    bool versionGiven = false;
    int32_t version = 0;        // VERSION=
    int32_t keyKind = 0;        // ISAM 4, BTREE 7, 0 when neither
    bool linked = false;        // LINKED
    int32_t buttonRows = NO_BUTTON_ROWS;
    int32_t fontWidth = 0, fontHeight = 0;  // FONTSIZE=
    int32_t copies = 1;
    int32_t windowFlags = 0;    // TAB= 1, RELATIVE 2, ABSOLUTE 4, NO_TASK_BAR 8, MODAL 0x10 ...
    bool fontCellOption = false;  // one of FONT.NAME= ... ROW.HEIGHT=
    bool projectForm = false;     // PROJECT= or FORM=
    std::string picture;          // PICTURE=
    bool parentGiven = false, parentNone = false;
    int32_t parent = 0;           // PARENT= channel number
    std::string fonts[4];         // FONT=, FONT.LABELS=, FONT.TEXT=, FONT.BUTTONS=
    bool tabGiven = false;
    int32_t httpKind = 0;         // HTTP=SERVER 1, HTTP=CLIENT 2
    bool controlGiven = false;
    std::string controlName;      // CONTROL=
    bool printerTypeGiven = false;
    std::string printerType;      // PRINTER_TYPE=
    bool tabAttributeGiven = false;
    std::string tabAttributeText; // TABATTR=
    bool printFileGiven = false;
    std::string printFile;        // PRINTFILE=
    bool hotKeyGiven = false;
    int32_t hotKey = 0;           // FKEY=
    bool databaseGiven = false;
    std::string database;         // DATABASE=
    bool windowOption = false;    // any option that only a window takes
    // Parsed after the list from N=, BORDER= and TABATTR=.
    ScreenAttribute attribute;
    ScreenAttribute borderAttribute;
    ScreenAttribute tabAttribute;
    char borderCharacters[9] = {};
    bool shadow = false;
};

// Parses an OPEN option text of length bytes (it need not end in a zero)
// into *options, starting from the configured attribute for N=. 0, 600
// (a name of 512 characters or more) or 605; the errors of the attribute
// parsers.
int parseOpenOptions(const char* text, int length, const ScreenAttribute& defaultAttribute, OpenOptions* options);

// ---- data files ----------------------------------------------------------------

// Whether an open with share mode requested may join a file that another
// channel has open with share mode existing.
bool shareModesConflict(int existing, int requested);

// Finds the DataFile of a name among the files in use, or appends a new one.
// kind: the file type (FILETYPE_KEY or FILETYPE_INTERNAL for key files);
// impliedKeyed: a keyed channel without a share keyword. 0, 4148 or the
// name's error.
int findOrCreateDataFile(int kind, const char* name, DataFile** result, int shareMode, bool impliedKeyed,
                         bool httpOrSql);

// What openDataFile needs besides the DataFile.
struct DataFileOpen {
    int kind = 0;          // 1, 4, 5, 7, 21, 65
    int ioMode = IOMODE_INPUT;
    int recl = 0;
    int createMode = CREATE_EXISTING;
    int shareMode = SHAREMODE_NOSHR;
    bool reserve = false;
    bool keyFile = false;  // opened with operation 24 + create mode
    int keyPartCount = 0;
    KeyPart keyParts[MAX_KEY_PARTS];
};
// Opens a DataFile for one more channel: checks an open one against the
// request, or opens it through fileOperation. 0 or an error.
int openDataFile(DataFile* file, const DataFileOpen& request);

// ---- services of layers that are not part of this build ------------------------

struct OpenHooks {
    // Printer substitution of a display channel (PRINTER=, PRINTER_TYPE=):
    // 0 with ufprn_table set, or an error. Unbound: 609.
    int (*setupPrinterSubstitution)(UFCB* channel, const char* printer, const char* printerType) = nullptr;
    // A channel's data file opened on a printer name: the printer layer sets
    // the channel's printer table and sequence flags. Unbound: nothing.
    void (*printerChannelOpened)(UFCB* channel) = nullptr;
    // Reads an HTTP CONTROL file into the channel's data file. Unbound: 9302.
    int (*openHttpControlFile)(DataFile* file, const char* name) = nullptr;
    // Connects the SQL channel's data file to the named database (upper
    // case). 0, 3022 or 3024. Unbound: 3022.
    int (*openDatabase)(DataFile* file, const char* database) = nullptr;
    // Releases the ODBC statement and result objects of an SQL channel's
    // data file when the file is freed. Unbound: nothing to release.
    void (*releaseSqlChannel)(DataFile* file) = nullptr;
    // Runs an INDEX command text for a temporary index. Unbound: 9302.
    int (*runIndexCommand)(const char* command) = nullptr;
    // Writes the pending text of a window, async or display channel
    // (PRINT's line buffer). Unbound: nothing is pending.
    int (*flushChannel)(UFCB* channel) = nullptr;
};
extern OpenHooks g_openHooks;

// The QD name of the file of the last failed OPEN, empty when none.
const char* lastOpenErrorFile();

// OPEN #0 on a screen chain's console record with an option text (the
// configured OPENDFLT text at start-up; null or empty for the defaults).
int openConsoleWithOptions(UFCB* console, uint32_t configGuiMode, const ScreenAttribute& defaultAttribute,
                           const char* text);

// The OPENDFLT text, empty when none.
extern std::string g_openDefault;
// Opens channel 0 of the current screen chain as the OPENDFLT setting says,
// else with the defaults (an OPENDFLT text that fails is dropped after a
// message box).
void applyOpenDefault();
void clearOpenDefault();

// Closes the channels of an ending run (closeRunFiles): reason 1 skips the
// NOCLOSE channels, 2 and 3 close them too; channel 0 stays. fileChain: the
// file chain (a ScreenChain) of a library whose own files are closed, or
// null for the first chain.
int closeRunChannels(int reason, void* fileChain);
// Binds the window clean-up into the runtime's services (the end-of-run
// close is bound by the interpreter: closeRunChannels).
void bindChannelServices();
