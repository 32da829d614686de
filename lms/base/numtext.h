// Number text: every conversion between a Lumora number (a double) and its
// representation in a text or a record field.
//
// formatNumber writes a number into a field of a FORM kind (field.h) and width;
// parseNumber reads one back. Text kinds work from the number's decimal digit
// string (at most 15 significant digits are shown, later positions as 0). Both
// routines are locale-free and touch nothing but the field and the result.
//
// Kinds and their forms:
//   GF, free form (decimals -1 on GZ NZ N G)  significant digits, exponent when needed
//   32                                         free form without exponent
//   GZ NZ N G                                  fixed decimals; GZ and NZ show zero as blanks
//   PIC                                        text shaped by a picture
//   PD / ZD                                    packed / zoned decimal
//   B BL BH (1-4 bytes)                        binary integer scaled by 10^decimals
//   DT DL DH (1-4 bytes)                       day number of a date number in the default date format
//   L D S                                      double + 0 byte / double / float
//   DATE(                                      date text by the picture as date format
#pragma once

#include "serialmode.h"

#include "field.h"

#include <cstdint>

// Byte orders of binary fields: 1 big-endian, anything else native (little-endian).
constexpr int BYTE_ORDER_BIG = 1;
constexpr int BYTE_ORDER_NATIVE = 2;

// Settings that formatting and parsing read (configuration and running program).
struct NumberSettings {
    char decimalChar = '.';        // ',' under the program's optionInvp
    char thousandsChar = ',';      // '.' under optionInvp
    int rd = 6;                    // RD: the most fraction digits the free form shows
    bool decimalRequired = false;  // DECIMAL REQUIRED: text parsing ignores implied decimals
    bool s36Mode = false;          // S/36-MODE
    char picCurrency = '$';        // PIC$
    int overflowFill = -1;         // overflow fill byte of the current channel; -1 none
};
extern NumberSettings g_numberSettings;

// Sets the decimal and thousands characters for a program's optionInvp.
void setDecimalCharacters(NumberSettings& settings, bool optionInvp);

// Writes number into field as kind with width and decimals. picture: the
// picture of PIC (width bytes; a PIC width may carry PIC_EXPONENT_FLAG) or the
// NUL-terminated date format of DATE(. Returns the bytes written (the width
// for most kinds; the text length for DATE(), or 0 when the number cannot be
// represented and no overflow fill applies.
int formatNumber(int kind, char* field, int decimals, int width, const char* picture, int byteOrder,
                 double number, const NumberSettings& settings = g_numberSettings);
int formatNumber(const FieldSpec& spec, char* field, double number, int byteOrder,
                 const NumberSettings& settings = g_numberSettings);

// Reads a field of kind and width into *result. Returns the bytes taken (the
// width for text kinds) when the field is valid, 0 when it is not, or minus
// the 1-based position of the first character not allowed in a text field.
// VAL reads a text as N with 0 decimals and the text length as width.
int parseNumber(int kind, const char* field, double* result, int decimals, int width, const char* picture,
                int byteOrder, const NumberSettings& settings = g_numberSettings);
int parseNumber(const FieldSpec& spec, const char* field, double* result, int byteOrder,
                const NumberSettings& settings = g_numberSettings);

// The decimal digit string of a number: value = 0.d1d2... x 10^exponent.
struct DigitString {
    char digits[17];  // significant digits '0'-'9'
    int count = 0;    // digits held; later positions read as 0
    int exponent = 0;
    // Digit i (0-based); positions past the 15th show as 0.
    char digit(int i) const { return (i >= 0 && i < count && i < 15) ? digits[i] : '0'; }
};
// The digit string of |value| rounded to count significant digits (at most 17).
void makeDigitString(double value, int count, DigitString* out);
// Rounds the string again at position count (above 15 counts as 15, negative
// does nothing): a digit of 5 or more there raises the digit before it.
void roundDigits(int count, DigitString* digits);

// Byte-order helpers.
void swapDouble(double* value);  // reverses the 8 bytes
// mode SERIALIZE_WRITE writes *value at the cursor, SERIALIZE_READ reads it,
// neither only measures; order 1 big-endian, else little-endian. The cursor
// advances by 2 (or 4) in every mode.
void serializeInt16Ordered(int mode, int order, unsigned char** cursor, int16_t* value);
void serializeInt32Ordered(int mode, int order, unsigned char** cursor, int32_t* value);
int64_t readInt64BigEndian(const unsigned char* bytes);
void writeInt64BigEndian(unsigned char* bytes, int64_t value);
