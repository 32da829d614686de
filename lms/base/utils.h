// Utility routines that belong to no larger module: the key remapping table
// of the KEYBOARD statement, hot-key values, FontFlags with its text and wire
// forms, the growable MemoryBuffer, the numeric functions of one argument,
// the current time, the session's identity and the names of work files, and
// the keyword filter of STATUS output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Session identity (set by start-up, the workstation-id assignment and the
// configuration; read by the log prefix and the work-file names)

// wsid 1..999 and the session digit; wsid 0 means none assigned yet.
void setSessionWsid(int wsid, int session);
int getSessionWsid();
// The login name (at most 79 characters are kept).
void setSessionLoginName(const char* name);
const char* getSessionLoginName();
// WORKPATH [LOGIN_NAME]: work files carry the login name.
void setWorkFilesPerLogin(bool on);

// "%0*d%d": the WSID with 2 digits (3 from 100 on) and the session digit.
// Returns the length (3 or 4), 0 when it does not fit.
int formatWsidSession(char* text, size_t size);
// formatWsidSession, and with work files per login name "." and the login
// name made safe for a file name (blanks, "/", "\\" and control bytes as
// "_"). Returns the length, 0 when it does not fit.
int formatWorkFileId(char* text, size_t size);
// "%sw%s.%d%s": folder, work-file id, number and extension. Returns the
// length, 0 (4129 in the last-error slot) when it does not fit.
int makeWorkFileName(const char* extension, char* text, size_t size, const char* folder, int number);

// ---------------------------------------------------------------------------
// Key remapping (KEYBOARD statement)

// Digits used (2 or 4) or 0: four hexadecimal digits when the text begins
// with "00" or its third and fourth characters are "00", else two.
int parseKeyCode(const char* text, int* code);

constexpr int KEY_REMAP_MAX_CODES = 200;
struct KeyRemapEntry {
    uint16_t keyCode;
    int32_t firstCode;  // index of its first replacement code
};
// The table: count entries and a final entry holding only the end index;
// the codes of entry i are codes[entries[i].firstCode .. entries[i+1].firstCode).
struct KeyRemapTable {
    int count;
    const KeyRemapEntry* entries;  // null when empty
    const uint16_t* codes;
};
KeyRemapTable getKeyRemapTable();
// "CLEAR" empties the table; "<key> CLEAR" drops one key; "<key> <codes>"
// (codes written one after the other, at most 200) remaps a key. 0 or -1.
int setKeyRemap(const char* text);

// Hot key in the text of an OPEN of a window: "X" and 4 or 2 hexadecimal
// digits, or an optional "F" and "-1" or a number 0..512 or 1000..10000
// (shifted left by 8, 0 standing for 10000). 0 or 853.
int parseHotKey(int length, int* used, int* value, const char* text);

// ---------------------------------------------------------------------------
// FontFlags


// Flag bits of the font part of a screen attribute.
constexpr uint16_t FONT_MAX = 0x0001;
constexpr uint16_t FONT_LARGE = 0x0002;
constexpr uint16_t FONT_MEDIUM = 0x0004;
constexpr uint16_t FONT_SMALL = 0x0008;
constexpr uint16_t FONT_WIDTH_PLUS = 0x0010;
constexpr uint16_t FONT_WIDTH = 0x0020;
constexpr uint16_t FONT_WIDTH_MINUS = 0x0040;
constexpr uint16_t FONT_NOWIDTH = 0x0080;
constexpr uint16_t FONT_ITAL = 0x0100;
constexpr uint16_t FONT_SLANT = 0x0200;
constexpr uint16_t FONT_BOLD = 0x0400;
constexpr uint16_t FONT_LIGHT = 0x0800;
constexpr uint16_t FONT_SIZEGLYPH = 0x1000;
constexpr uint16_t FONT_UNDER = 0x2000;
constexpr uint16_t FONT_PRINT_SIZING = 0x4000;

// Wire form: font id, then flag word, each 16-bit big-endian.
struct FontFlags {
    void set(uint16_t value) { fontId = value; }
    bool operator==(const FontFlags&) const = default;

    uint16_t fontId = 0;
    uint16_t flags = 0;
};

// A screen attribute: flag word, foreground and background colours (RGB) and
// the font. Wire form (16 bytes): flags, foreground, background, font id,
// font flags, big-endian.
struct ScreenAttribute {
    uint32_t flags = 0;
    int32_t foreground = 0;
    int32_t background = 0;
    FontFlags fontFlags;
    bool operator==(const ScreenAttribute&) const = default;
};

// The client's name of a font id (GET_FONT_NAME_CALL). Bound by the client
// link; without it a font id contributes no name.
using FontNameHook = void (*)(int fontId, char* name, size_t nameSize);
void setFontNameHook(FontNameHook hook);
// The text form: the font's name (font id not 0), then the keyword of every
// set bit, joined by ":". Returns the length.
int formatFontFlags(char* text, size_t size, const FontFlags& fontFlags);

// ---------------------------------------------------------------------------
// MemoryBuffer

class MemoryBuffer {
  public:
    static constexpr int64_t MAX_LENGTH = 0x7FFFFFFF;
    MemoryBuffer() = default;
    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;
    virtual ~MemoryBuffer();

    // Appends length bytes: 0, or 9000 when the buffer would exceed
    // MAX_LENGTH or memory is exhausted (the buffer is then unchanged).
    int append(int64_t length, const void* data);

    // Access to an open file for readWholeFile (the file layer's getFileSize
    // and readFile): size -1 and read -1 leave the error in the last-error slot.
    struct FileReader {
        int64_t (*getSize)(int handle);
        int (*read)(int handle, void* buffer, int count);
    };
    // Fills an empty buffer with a whole file: 0, 4271 for a short read, 9000
    // for a file beyond MAX_LENGTH or without memory, or the file layer's error.
    int readWholeFile(int handle, const FileReader& reader);

    char* m_data = nullptr;
    int32_t m_length = 0;
    int32_t m_position = 0;  // read position
};

// ---------------------------------------------------------------------------
// Numbers, time and texts

// Numeric built-ins of one argument by function code (18 RND, 50 IP, 51 FP,
// 52 EXP, 53 LOG, 54 COS, 55 SIN, 56 ATN, 57 SQR, 58 TAN). roundingHalfUnit
// is the half-unit of the RD setting; RND reads nothing but x and stores its
// result in *randomSeed. 0, 302, 402 or 403.
int mathFunction(int code, double x, double* result, double roundingHalfUnit, double* randomSeed);

// Upper-cases the ASCII letters in place; returns the length.
int toUpperText(char* text);
// Reads decimal digits at *cursor (saturating) and moves past them; when the
// digits end the text, also past the terminator.
int parseDecimalAdvance(const char** cursor);

// Frees the block *pointer refers to, when there is one, and clears it.
void freeAndClear(void** pointer);

// Keyword filter of STATUS output: up to three words, each with its text,
// length and exclude flag. The words point into the text they came from.
struct StatusFilter {
    int32_t count;
    const char* text[3];
    int32_t length[3];
    int32_t exclude[3];
};
// True when every word without the exclude flag occurs in the first length
// bytes of text and no word with it does (letter case ignored).
bool findKeywordEntry(const StatusFilter& filter, const char* text, int length);

// Splits a text into its lines at line feeds; a carriage return before a
// line feed is dropped. The lines are appended to out.
void splitTextLines(const std::string& text, std::vector<std::string>& out);

// A printf text of at most 2000 characters (the rest is cut).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatArguments(const char* format, va_list args);
