// Values of FMT fields: a program's text merged into the format for
// showing, and the typed positions read back out of the field's text.
#pragma once

#include <string>

namespace lmclient {

// True when the FMT format character is a position that holds part of the
// value (the others are literals shown as they stand).
bool isFormatPosition(char c);

// The text shown for a value: the format's positions take the value's
// characters in order (blanks once it is used up), literals stay. 0, or
// 58 when the value has more characters than the format has positions.
int mergeFormatText(const std::string& format, const std::string& value, std::string& text);

// The value of a field's text: the characters at the format's positions
// (blanks beyond the text). When any of them is not blank, each run of an
// R or # marker is right-justified within its positions, and # runs get
// their leading blanks as zeros. 0, or 58 when the value exceeds capacity.
// *changed tells whether justifying altered the positions (the field is then
// shown again from the merged value).
int extractFormatValue(const std::string& format, const std::string& text, int capacity, std::string& value,
                       bool* changed = nullptr);

// ---- numbers ---------------------------------------------------------------------

// A number as the text of a field: code is the number kind (N, NZ, PIC with
// its picture, DATE with its format), decimals and length as the field has
// them. False when the number does not fit.
bool formatNumberText(int code, int decimals, int length, const std::string& picture, double number,
                      std::string& text);
// A field's text read as a number of that kind; false when it cannot be read.
bool parseNumberText(int code, int decimals, const std::string& text, const std::string& picture, double* number);
// The plain form of a number (no exponent where it fits in 40 characters):
// leading blanks removed, trailing zeros of a fraction and a bare point
// removed. False when it does not fit the length.
bool formatPlainNumber(double number, int length, std::string& text);

// An FMT field's text for a number: the number's digits right-aligned over
// the format's positions (zero shown as blanks), merged into the format.
bool formatFormatNumber(const std::string& format, double number, std::string& text);
// The number an FMT field's text holds; false when it cannot be read.
bool parseFormatNumber(const std::string& format, const std::string& text, double* number);

}  // namespace lmclient
