#include "SynEditStyles.h"

#include "kw/kwCp1252.h"

#include <algorithm>
#include <cstring>

namespace inkora {

namespace {

// The length of the UTF-8 sequence at p and its code point; a malformed
// byte is a character of its own.
size_t decodeOne(const unsigned char* p, size_t available, char32_t& codePoint) {
    unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > available) {
        codePoint = 0xFFFD;
        return 1;
    }
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            codePoint = 0xFFFD;
            return 1;
        }
        value = value << 6 | (p[i] & 0x3F);
    }
    codePoint = value;
    return length;
}

// The end of the line that starts at position: its CR or LF, or the end of
// the text. The line feed is searched first (memchr is fast); a carriage
// return can only come before it.
size_t lineEnd(std::string_view text, size_t position) {
    const char* start = text.data() + position;
    size_t rest = text.size() - position;
    const void* feed = std::memchr(start, '\n', rest);
    size_t length = feed != nullptr ? size_t(static_cast<const char*>(feed) - start) : rest;
    const void* carriage = std::memchr(start, '\r', length);
    if (carriage != nullptr) length = size_t(static_cast<const char*>(carriage) - start);
    return position + length;
}

// Runs the token protocol over one line of single-byte text and writes the
// style of each byte (styles has the line's length, preset to 0).
void styleLine(TSynCustomHighlighter& highlighter, const TStyleMap& map, std::string_view line, int lineIndex,
               uint8_t* styles) {
    highlighter.SetLine(line, lineIndex);
    const int length = int(line.size());
    // A highlighter that stops moving ends the line rather than the program.
    int budget = 2 * length + 16;
    while (!highlighter.GetEol() && budget-- > 0) {
        int start = std::clamp(highlighter.GetTokenPos(), 0, length);
        int end = std::clamp(start + highlighter.GetTokenLength(), start, length);
        if (end > start)
            std::memset(styles + start, map.StyleOf(highlighter.GetTokenAttribute()), size_t(end - start));
        highlighter.Next();
    }
}

}  // namespace

void StyleUtf8Lines(TSynCustomHighlighter& highlighter, const TStyleMap& map, std::string_view utf8,
                    int firstLine, intptr_t startRange, bool endsDocument, std::string& styles,
                    std::vector<intptr_t>& lineEndRanges) {
    size_t base = styles.size();
    styles.resize(base + utf8.size(), '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(styles.data() + base);
    if (firstLine == 0)
        highlighter.ResetRange();
    else
        highlighter.SetRange(startRange);
    std::string bytes;              // the line as single-byte text
    std::vector<uint32_t> offsets;  // UTF-8 offset of each byte, and the line's length
    std::vector<uint8_t> byteStyles;
    size_t position = 0;
    int line = firstLine;
    while (position < utf8.size()) {
        size_t end = lineEnd(utf8, position);
        std::string_view text = utf8.substr(position, end - position);
        unsigned char high = 0;  // a loop without exit, which the compiler vectorises
        for (char c : text) high |= static_cast<unsigned char>(c);
        bool ascii = high < 0x80;
        if (ascii) {
            styleLine(highlighter, map, text, line, out + position);
        } else {
            bytes.clear();
            offsets.clear();
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            for (size_t i = 0; i < text.size();) {
                char32_t codePoint = 0;
                size_t length = decodeOne(p + i, text.size() - i, codePoint);
                unsigned char byte = '?';
                if (!kw::codePointToCp1252(codePoint, byte)) byte = '?';
                bytes += char(byte);
                offsets.push_back(uint32_t(i));
                i += length;
            }
            offsets.push_back(uint32_t(text.size()));
            byteStyles.assign(bytes.size(), 0);
            styleLine(highlighter, map, bytes, line, byteStyles.data());
            for (size_t b = 0; b < bytes.size(); ++b)
                std::memset(out + position + offsets[b], byteStyles[b], offsets[b + 1] - offsets[b]);
        }
        lineEndRanges.push_back(highlighter.GetRange());
        position = end + size_t(LineEndLength(utf8, end));
        if (position == end) return;  // the last line has no line end
        highlighter.SetRange(lineEndRanges.back());
        ++line;
    }
    // A document that ends with a line break ends with an empty line.
    if (endsDocument) {
        styleLine(highlighter, map, std::string_view(), line, out + position);
        lineEndRanges.push_back(highlighter.GetRange());
    }
}

}  // namespace inkora
