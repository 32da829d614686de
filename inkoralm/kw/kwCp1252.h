// Single-byte text and the code points of the editing control.
//
// Every file the editor edits is single-byte text (Windows code page 1252).
// The editing control stores UTF-8, so each byte maps to exactly one code
// point: the 123 printable upper bytes to their CP1252 characters and the
// five bytes CP1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1
// control code points of the same value. The mapping is one to one, so a file
// converted to UTF-8 and back is the same bytes.
//
// Case folding here is the editor's locale-free "without regard to case":
// ASCII letters and the letters of CP1252's upper half.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// The code point of a byte.
char32_t cp1252ToCodePoint(unsigned char byte);
// The byte of a code point; false when the code point has none.
bool codePointToCp1252(char32_t codePoint, unsigned char& byte);

// Bytes to UTF-8: never fails, every byte has its code point.
std::string cp1252ToUtf8(std::string_view bytes);
// UTF-8 to bytes. A code point without a byte, or a malformed UTF-8
// sequence, becomes replacement ('?' by default); the count of such
// characters is returned through lossCount when it is given.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?', size_t* lossCount = nullptr);

// UTF-8 length of the first byteCount bytes of a single-byte line: the
// column in the editing control's buffer of a byte offset.
size_t utf8OffsetOfByte(std::string_view bytes, size_t byteCount);
// The byte offset of a UTF-8 offset within the converted line (an offset
// inside a character counts as that character's byte).
size_t byteOffsetOfUtf8(std::string_view utf8, size_t utf8Offset);

// Case folding of single bytes (CP1252 letters).
unsigned char upCase(unsigned char byte);
unsigned char lowCase(unsigned char byte);
std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
// Compares without regard to case (CP1252 letters): <0, 0, >0.
int compareIgnoreCase(std::string_view a, std::string_view b);
bool sameTextIgnoreCase(std::string_view a, std::string_view b);
// ASCII-only case-insensitive ordinal comparison (the class library's CompareText).
int compareText(std::string_view a, std::string_view b);

}  // namespace kw
