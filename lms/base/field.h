// Field descriptions of FORM items: the kinds a FORM text compiles to and
// the record of the current item that the FORM walk hands to record, print and
// number-conversion code.
#pragma once

// FORM item kinds (the low six bits of an item's first byte in the FORM code).
enum FormKind : int {
    FORM_POS = 1,          // POS n: position the cursor
    FORM_X = 2,            // X n: skip positions
    FORM_SKIP = 3,         // SKIP n: new lines
    FORM_GROUP_START = 4,  // "(" with a repeat count
    FORM_GROUP_END = 5,    // ")"
    FORM_PIC = 6,          // PIC(picture): text shaped by a picture
    FORM_LITERAL = 7,      // quoted literal
    FORM_V = 8,            // V: text, trailing blanks dropped on reading
    FORM_C = 9,            // C: text
    FORM_CC = 10,          // CC: centred text
    FORM_CR = 11,          // CR: right-aligned text
    FORM_GF = 14,          // GF: free-form number text
    FORM_GZ = 15,          // GZ: fixed-decimal text, zero shown as blanks
    FORM_NZ = 16,          // NZ: fixed-decimal text, zero shown as blanks
    FORM_N = 17,           // N: fixed-decimal text
    FORM_G = 18,           // G: fixed-decimal text
    FORM_PD = 19,          // PD: packed decimal
    FORM_ZD = 20,          // ZD: zoned decimal
    FORM_B = 21,           // B: binary integer in the file's byte order
    FORM_BL = 22,          // BL: binary integer, low byte first
    FORM_BH = 23,          // BH: binary integer, high byte first
    FORM_L = 24,           // L: double followed by a 0 byte
    FORM_D = 25,           // D: double
    FORM_S = 26,           // S: 4-byte float
    FORM_DT = 28,          // DT: day number as a binary integer, file byte order
    FORM_DH = 29,          // DH: day number, high byte first
    FORM_DL = 30,          // DL: day number, low byte first
    FORM_NO_DATA = 31,     // added to a FORM that has no data item
    FORM_FREE_FIXED = 32,  // free-form number text that never uses an exponent
    FORM_DATE = 33,        // DATE(format): date text
};

// Bit of a PIC item's length byte that marks a picture with an exponent ("^^^").
// The item's decimals then hold the integer digits times 16 plus the fraction digits.
constexpr int PIC_EXPONENT_FLAG = 0x80;

// The current FORM item as the walk returns it.
struct FieldSpec {
    int kind = 0;              // FormKind
    int width = 0;             // field width; for PIC the length byte (may carry PIC_EXPONENT_FLAG)
    int decimals = 0;          // implied decimals; -1 selects the free form for kinds 14-18
    const char* text = nullptr;  // picture, literal or date-format text (width bytes)
};

