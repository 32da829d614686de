#include "kwCp1252.h"

#include <array>

namespace kw {

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Upper-case partner of each byte (identity for non-letters).
constexpr std::array<unsigned char, 256> makeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) table[size_t(c)] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) table[size_t(c)] = static_cast<unsigned char>(c - 32);
    table[0x9A] = 0x8A;  // s caron
    table[0x9C] = 0x8C;  // oe
    table[0x9E] = 0x8E;  // z caron
    table[0xFF] = 0x9F;  // y diaeresis
    return table;
}

constexpr std::array<unsigned char, 256> makeLowerTable() {
    std::array<unsigned char, 256> upper = makeUpperTable();
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = static_cast<unsigned char>(i);
    for (int i = 0; i < 256; ++i)
        if (upper[size_t(i)] != i) table[upper[size_t(i)]] = static_cast<unsigned char>(i);
    return table;
}

constexpr std::array<unsigned char, 256> kUpper = makeUpperTable();
constexpr std::array<unsigned char, 256> kLower = makeLowerTable();

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

size_t utf8Length(unsigned char byte) {
    char32_t cp = cp1252ToCodePoint(byte);
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

// Decodes one UTF-8 sequence at text[i]; returns its length (at least 1) and
// sets ok to false for a malformed or overlong sequence.
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp, bool& ok) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    ok = true;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ok = false;
        return 1;
    }
    cp = b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            ok = false;
            return k;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    return length;
}

}  // namespace

char32_t cp1252ToCodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? char32_t(kHighControls[byte - 0x80]) : char32_t(byte);
}

bool codePointToCp1252(char32_t codePoint, unsigned char& byte) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        byte = static_cast<unsigned char>(codePoint);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (char32_t(kHighControls[i]) == codePoint) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8, char replacement, size_t* lossCount) {
    std::string out;
    out.reserve(utf8.size());
    size_t losses = 0;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        bool ok = true;
        i += decodeUtf8(utf8, i, cp, ok);
        unsigned char byte = 0;
        if (ok && codePointToCp1252(cp, byte)) {
            out += char(byte);
        } else {
            out += replacement;
            ++losses;
        }
    }
    if (lossCount != nullptr) *lossCount = losses;
    return out;
}

size_t utf8OffsetOfByte(std::string_view bytes, size_t byteCount) {
    size_t offset = 0;
    for (size_t i = 0; i < byteCount && i < bytes.size(); ++i) offset += utf8Length(static_cast<unsigned char>(bytes[i]));
    return offset;
}

size_t byteOffsetOfUtf8(std::string_view utf8, size_t utf8Offset) {
    size_t bytes = 0;
    for (size_t i = 0; i < utf8.size() && i < utf8Offset; ++bytes) {
        char32_t cp = 0;
        bool ok = true;
        i += decodeUtf8(utf8, i, cp, ok);
    }
    return bytes;
}

unsigned char upCase(unsigned char byte) { return kUpper[byte]; }
unsigned char lowCase(unsigned char byte) { return kLower[byte]; }

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(kUpper[static_cast<unsigned char>(c)]);
    return out;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(kLower[static_cast<unsigned char>(c)]);
    return out;
}

int compareIgnoreCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int x = kUpper[static_cast<unsigned char>(a[i])];
        int y = kUpper[static_cast<unsigned char>(b[i])];
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool sameTextIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareIgnoreCase(a, b) == 0;
}

int compareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x - y;
    }
    return int(a.size()) - int(b.size());
}

}  // namespace kw
