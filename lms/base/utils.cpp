// Utility routines: session identity and work-file names, key remapping,
// hot keys, FontFlags, MemoryBuffer, numeric functions of one argument, the
// current time and the keyword filter of STATUS output.
#include "utils.h"

#include "common.h"
#include "file_os.h"
#include "text.h"

#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---------------------------------------------------------------------------
// Session identity and work-file names

namespace {

constexpr int FORMAT_TEXT_LIMIT = 2000;

std::atomic<int> s_wsid{0};
std::atomic<int> s_session{0};
constexpr size_t kLoginNameSize = 80;  // 79 characters and a terminator
char s_loginName[kLoginNameSize];
bool s_workFilesPerLogin = false;

// Copies text into out when it fits with its terminator at offset; the new
// length, or -1 when it does not fit.
int appendText(char* out, size_t size, int offset, const char* text) {
    size_t length = std::strlen(text);
    if (offset < 0 || static_cast<size_t>(offset) + length + 1 > size) return -1;
    std::memcpy(out + offset, text, length + 1);
    return offset + static_cast<int>(length);
}

}  // namespace

void setSessionWsid(int wsid, int session) {
    s_wsid = wsid;
    s_session = session;
}

int getSessionWsid() {
    return s_wsid.load();
}

void setSessionLoginName(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    if (length > kLoginNameSize - 1) length = kLoginNameSize - 1;
    if (length) std::memcpy(s_loginName, name, length);
    s_loginName[length] = '\0';
}

const char* getSessionLoginName() {
    return s_loginName;
}

void setWorkFilesPerLogin(bool on) {
    s_workFilesPerLogin = on;
}

int formatWsidSession(char* text, size_t size) {
    char id[32];
    int wsid = s_wsid.load();
    formatString(id, sizeof id, "%0*d%d", wsid >= 100 ? 3 : 2, wsid, s_session.load());
    int length = appendText(text, size, 0, id);
    if (length < 0) {
        if (size) text[0] = '\0';
        return 0;
    }
    return length;
}

int formatWorkFileId(char* text, size_t size) {
    int length = formatWsidSession(text, size);
    if (length == 0 || !s_workFilesPerLogin) return length;
    // The login name becomes part of a file name: a path separator or a
    // control byte in it must not reach the file system as such.
    char safeName[kLoginNameSize];
    size_t i = 0;
    for (; s_loginName[i]; ++i) {
        auto c = static_cast<unsigned char>(s_loginName[i]);
        safeName[i] = (c <= ' ' || c == 0x7F || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    }
    safeName[i] = '\0';
    length = appendText(text, size, length, ".");
    if (length >= 0) length = appendText(text, size, length, safeName);
    if (length < 0) {
        text[0] = '\0';
        return 0;
    }
    return length;
}

int makeWorkFileName(const char* extension, char* text, size_t size, const char* folder, int number) {
    char id[kLoginNameSize + 16];
    if (formatWorkFileId(id, sizeof id) == 0) {
        setLmError(4129);
        return 0;
    }
    char numberText[16];
    formatString(numberText, sizeof numberText, ".%d", number);
    int length = appendText(text, size, 0, folder);
    if (length >= 0) length = appendText(text, size, length, "w");
    if (length >= 0) length = appendText(text, size, length, id);
    if (length >= 0) length = appendText(text, size, length, numberText);
    if (length >= 0) length = appendText(text, size, length, extension);
    if (length < 0) {
        if (size) text[0] = '\0';
        setLmError(4129);  // file name is too long
        return 0;
    }
    return length;
}

// ---------------------------------------------------------------------------
// Key remapping

namespace {

int s_keyCount = 0;
KeyRemapEntry* s_keyTable = nullptr;  // s_keyCount entries and the closing one
uint16_t* s_keyCodes = nullptr;

// True when text is the word (any case) followed by nothing but blanks.
bool isWord(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (upperChar(*text) != *word) return false;
    return *skipBlanks(text) == '\0';
}

// Blanks and tabs with at most one comma among them.
const char* skipItemSeparators(const char* text) {
    text = skipBlanks(text);
    if (*text == ',') text = skipBlanks(text + 1);
    return text;
}

void freeKeyTable() {
    std::free(s_keyTable);
    std::free(s_keyCodes);
    s_keyTable = nullptr;
    s_keyCodes = nullptr;
    s_keyCount = 0;
}

}  // namespace

int parseKeyCode(const char* text, int* code) {
    bool fourDigits =
        (text[0] == '0' && text[1] == '0') || (std::strlen(text) >= 4 && text[2] == '0' && text[3] == '0');
    int digits = fourDigits ? 4 : 2;
    return parseHex(digits, text, code) == digits ? digits : 0;
}

KeyRemapTable getKeyRemapTable() {
    return KeyRemapTable{s_keyCount, s_keyTable, s_keyCodes};
}

// KEYBOARD key codes | KEYBOARD key CLEAR | KEYBOARD CLEAR
int setKeyRemap(const char* text) {
    text = skipBlanks(text);
    if (isWord(text, "CLEAR")) {
        freeKeyTable();
        return 0;
    }
    int key;
    int used = parseKeyCode(text, &key);
    if (used == 0) return -1;
    text = skipItemSeparators(text + used);
    uint16_t codes[KEY_REMAP_MAX_CODES];
    int codeCount = 0;
    if (!isWord(text, "CLEAR")) {
        while (static_cast<unsigned char>(*text) > ' ') {
            int code;
            if (codeCount == KEY_REMAP_MAX_CODES || (used = parseKeyCode(text, &code)) == 0) return -1;
            codes[codeCount++] = static_cast<uint16_t>(code);
            text += used;
        }
        if (codeCount == 0 || *skipBlanks(text) != '\0') return -1;
    }

    // The new table: the other keys in their order, then this one.
    int oldCodes = 0;
    int entries = 0;
    for (int i = 0; i < s_keyCount; ++i) {
        if (s_keyTable[i].keyCode == key) continue;
        oldCodes += s_keyTable[i + 1].firstCode - s_keyTable[i].firstCode;
        ++entries;
    }
    if (codeCount > 0) ++entries;
    if (oldCodes + codeCount == 0) {
        freeKeyTable();
        return 0;
    }
    auto* newKeyTable = static_cast<KeyRemapEntry*>(std::malloc(sizeof(KeyRemapEntry) * (entries + 1)));
    auto* newKeyTableData = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (oldCodes + codeCount)));
    lmassert(newKeyTable && newKeyTableData);
    if (!newKeyTable || !newKeyTableData) {
        std::free(newKeyTable);
        std::free(newKeyTableData);
        return -1;
    }
    int entry = 0;
    int next = 0;
    for (int i = 0; i < s_keyCount; ++i) {
        if (s_keyTable[i].keyCode == key) continue;
        newKeyTable[entry++] = KeyRemapEntry{s_keyTable[i].keyCode, next};
        for (int c = s_keyTable[i].firstCode; c < s_keyTable[i + 1].firstCode; ++c)
            newKeyTableData[next++] = s_keyCodes[c];
    }
    if (codeCount > 0) {
        newKeyTable[entry++] = KeyRemapEntry{static_cast<uint16_t>(key), next};
        std::memcpy(newKeyTableData + next, codes, sizeof(uint16_t) * codeCount);
        next += codeCount;
    }
    newKeyTable[entry] = KeyRemapEntry{0, next};
    freeKeyTable();
    s_keyTable = newKeyTable;
    s_keyCodes = newKeyTableData;
    s_keyCount = entries;
    return 0;
}

// hot_key: ('X' hex4 | 'X' hex2 | ['F'] ('-1' | decimal)), within 9 characters
int parseHotKey(int length, int* used, int* value, const char* text) {
    constexpr int kInvalidHotKey = 853;
    char window[10];
    int limit = 0;
    while (limit < length && limit < 9 && text[limit]) {
        window[limit] = text[limit];
        ++limit;
    }
    window[limit] = '\0';
    if (limit == 0) return kInvalidHotKey;
    int number;
    if (window[0] == 'X' || window[0] == 'x') {
        if (parseHex(4, window + 1, &number) == 4) {
            *value = number;
            *used = 5;
            return 0;
        }
        if (parseHex(2, window + 1, &number) == 2) {
            *value = number;
            *used = 3;
            return 0;
        }
        return kInvalidHotKey;
    }
    int position = (window[0] == 'F' || window[0] == 'f') ? 1 : 0;
    if (window[position] == '-' && window[position + 1] == '1') {
        *value = -1;
        *used = position + 2;
        return 0;
    }
    int digits = parseDecimal(window + position, &number);
    if (digits == 0) return kInvalidHotKey;
    if (number == 0) number = 10000;
    if (number > 512 && (number < 1000 || number > 10000)) return kInvalidHotKey;
    *value = number << 8;
    *used = position + digits;
    return 0;
}

namespace {

std::atomic<FontNameHook> s_fontName{nullptr};

// The keywords in the order of the text form.
constexpr struct {
    uint16_t bit;
    const char* keyword;
} kFontKeywords[] = {
    {FONT_MAX, "MAX"},
    {FONT_LARGE, "LARGE"},
    {FONT_MEDIUM, "MEDIUM"},
    {FONT_SMALL, "SMALL"},
    {FONT_WIDTH_PLUS, "WIDTH+"},
    {FONT_WIDTH, "WIDTH"},
    {FONT_WIDTH_MINUS, "WIDTH-"},
    {FONT_NOWIDTH, "NOWIDTH"},
    {FONT_ITAL, "ITAL"},
    {FONT_SLANT, "SLANT"},
    {FONT_BOLD, "BOLD"},
    {FONT_LIGHT, "LIGHT"},
    {FONT_UNDER, "UNDER"},
    {FONT_SIZEGLYPH, "SIZEGLYPH"},
    {FONT_PRINT_SIZING, "PRINT_SIZING"},
};

}  // namespace

void setFontNameHook(FontNameHook hook) {
    s_fontName = hook;
}

int formatFontFlags(char* text, size_t size, const FontFlags& fontFlags) {
    if (size == 0) return 0;
    text[0] = '\0';
    if (fontFlags.fontId != 0) {
        if (FontNameHook hook = s_fontName.load()) {
            hook(fontFlags.fontId, text, size);
            text[size - 1] = '\0';
        }
    }
    int length = static_cast<int>(std::strlen(text));
    for (const auto& entry : kFontKeywords) {
        if (!(fontFlags.flags & entry.bit)) continue;
        int next = length > 0 ? appendText(text, size, length, ":") : length;
        if (next >= 0) next = appendText(text, size, next, entry.keyword);
        if (next < 0) {
            text[length] = '\0';  // keep whole keywords only
            break;
        }
        length = next;
    }
    return length;
}

// ---------------------------------------------------------------------------
// MemoryBuffer

MemoryBuffer::~MemoryBuffer() {
    std::free(m_data);
}

int MemoryBuffer::append(int64_t length, const void* data) {
    if (length < 0) {
        reportAssertion(__LINE__, __FILE__, "length <= 0x7fffffff");
        return 9000;
    }
    if (length == 0) return 0;
    if (length > MAX_LENGTH - m_length) return 9000;  // out of memmory
    auto* grown = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(m_length + length)));
    if (grown == nullptr) return 9000;
    std::memcpy(grown + m_length, data, static_cast<size_t>(length));
    m_data = grown;
    m_length += static_cast<int32_t>(length);
    return 0;
}

int MemoryBuffer::readWholeFile(int handle, const FileReader& reader) {
    if (m_data != nullptr) {
        reportAssertion(__LINE__, __FILE__, "!m_data");
        return 9000;
    }
    int64_t size = reader.getSize(handle);
    if (size < 0) return getLmError();
    if (size > MAX_LENGTH) return 9000;
    auto* block = static_cast<char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (block == nullptr) return 9000;
    int read = size > 0 ? reader.read(handle, block, static_cast<int>(size)) : 0;
    if (read < 0 || read != size) {
        int error = read < 0 ? getLmError() : 4271;  // incomplete record
        std::free(block);
        return error;
    }
    m_data = block;
    m_length = static_cast<int32_t>(size);
    m_position = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Numbers, time and texts

int mathFunction(int code, double x, double* result, double roundingHalfUnit, double* randomSeed) {
    double value;
    switch (code) {
        case 18:  // RND
            if (x < 0) {
                *result = 0;
                return 0;
            }
            value = std::sqrt(x) * 100 + 0.131313;
            value -= std::trunc(value);
            if (std::isfinite(value)) *randomSeed = value;
            break;
        case 50:  // IP
            value = std::trunc(x > 0 ? x + roundingHalfUnit : x - roundingHalfUnit);
            break;
        case 51:  // FP
            value = x - std::trunc(x);
            break;
        case 52:  // EXP
            value = std::exp(x);
            break;
        case 53:                     // LOG
            if (x <= 0) return 402;  // illegal LOG value
            value = std::log(x);
            break;
        case 54:  // COS
            value = std::cos(x);
            break;
        case 55:  // SIN
            value = std::sin(x);
            break;
        case 56:  // ATN
            value = std::atan(x);
            break;
        case 57:                    // SQR
            if (x < 0) return 403;  // illegal SQR value
            value = std::sqrt(x);
            break;
        case 58:  // TAN
            value = std::tan(x);
            break;
        default:
            return 302;  // function not defined
    }
    if (!std::isfinite(value)) return 3;  // overflow
    *result = value;
    return 0;
}

int toUpperText(char* text) {
    int length = 0;
    for (; text[length]; ++length) text[length] = upperChar(text[length]);
    return length;
}

int parseDecimalAdvance(const char** cursor) {
    int value;
    *cursor += parseDecimal(*cursor, &value);
    if (**cursor == '\0') ++*cursor;
    return value;
}

void freeAndClear(void** pointer) {
    if (*pointer) std::free(*pointer);
    *pointer = nullptr;
}

namespace {

}  // namespace

bool findKeywordEntry(const StatusFilter& filter, const char* text, int length) {
    int count = filter.count < 0 ? 0 : (filter.count > 3 ? 3 : filter.count);
    for (int i = 0; i < count; ++i) {
        bool occurs = containsNoCase(std::string_view(text, size_t(std::max(length, 0))),
                                     std::string_view(filter.text[i], size_t(std::max(filter.length[i], 0))));
        if (occurs == (filter.exclude[i] != 0)) return false;
    }
    return true;
}

void splitTextLines(const std::string& text, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        start = end + 1;
    }
}

std::string formatArguments(const char* format, va_list args) {
    char text[FORMAT_TEXT_LIMIT + 1];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatArguments(format, args);
    va_end(args);
    return text;
}
