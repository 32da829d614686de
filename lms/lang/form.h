// FORM statements: the compiler from FORM text to the FORM code buffer, the
// lookup of a FORM line's code, and the walk that hands record, print and
// conversion code one field description (FieldSpec, field.h) at a time.
//
// FORM code buffer (a counted string: the int32 length word is the string's
// own length, the data follows):
//
//   n (byte, 0..63) | n dictionary numbers (int16, low byte first) |
//   0 (only when n > 0) | '^' '@' | items | 0
//
// An item: a byte with the kind in bits 0-5 and in bits 6-7 how the count
// follows (01 count 1, 10 one count byte, 11 two count bytes low first, 00
// the next variable reference). The count is the repeat count, for POS, X and
// SKIP the item's argument. Then by kind:
//   PIC          length byte (0x80: exponent form), decimals byte, picture
//   literal      length byte, text
//   V C CC CR    width int16 low first (0 none, 0xFFFF the next reference)
//   GF .. BH     width byte, decimals byte (255: the next reference)
//   DT DH DL     width byte
//   DATE(        width byte, format length byte (with its NUL), format, NUL
// Variable references are used in the order the walk meets them.
//
// Invariants:
//  1. compileForm only produces buffers that checkFormCode accepts.
//  2. A FormWalk only runs over a buffer checkFormCode accepted for the same
//     program; every byte it reads lies inside the buffer.
//  3. nextFormItem always ends: a walk that passes the whole FORM twice
//     without meeting a data item answers FORM_NO_DATA.
#pragma once

#include "field.h"

#include <cstdint>
#include <string>
#include <vector>

struct ProgramControlBlock;
struct LineTableEntry;
struct DictionaryEntry;

// The fields of a FORM made of data fields only, each taken once, with
// widths and decimals in the code (no references, no groups, literals,
// POS, X or SKIP): the walk hands them out in order and begins again after
// the last, as it does decoding the code. Texts (pictures, date formats)
// are offsets into the code.
struct FormPlan {
    struct Field {
        int kind;
        int width;
        int decimals;
        int textOffset;  // -1 none
    };
    std::vector<Field> fields;
};

// The data of a FORM code buffer (past its length word). plan, when there
// is one, lists the fields of a FORM made of data fields only (each once,
// with fixed widths): the walk takes them from it instead of decoding the
// code (formCodeOfLine gives it for a code that passed checkFormCode).
struct FormCode {
    const uint8_t* data = nullptr;
    int length = 0;
    const FormPlan* plan = nullptr;
};

// Settings the FORM compiler and walk read.
struct FormSettings {
    bool defaultCountOne = false;  // OPTION 1: a count of 0 or less counts as 1
};
extern FormSettings g_formSettings;

constexpr int FORM_TEXT_MAX = 2000;      // characters compiled from a USING text or CFORM$
constexpr int FORM_CODE_MAX = 5000;      // bytes of a code buffer
constexpr int FORM_MAX_REFERENCES = 63;  // variable references of one FORM

// What the statement compiler stores for a FORM line: the dictionary number
// of the code constant and the variable references in order of use.
struct FormClause {
    int constantNumber = 0;
    std::vector<int> references;
};

// Compiles FORM text (it must begin with "FORM ") into the code data (the
// buffer without its length word). clause null means run time: variables
// must exist in t.curpcb. With a clause, missing variables are created as
// number variables and the code is stored as a string constant of t.curpcb.
// Returns 0, a positive error (1020, 1050, 1070), -9000, or minus the
// characters accepted before a syntax error.
int compileForm(std::string& codeOut, const char* text, int length, FormClause* clause);

// Reads a number or variable name of a FORM text segment: the number, -1 for
// a variable (its reference appended), -2 a variable missing at run time, -3
// a bad number, -4 a bad name, -5 more than 63 references.
int parseFormNumber(const char* text, int length, bool compileTime, std::vector<int>& references);

// Checks a code buffer against its own layout and the program's dictionary:
// 0, or 707 when it is no valid FORM code.
int checkFormCode(FormCode code, ProgramControlBlock* pcb);

// The FORM code of a stored FORM line; null data when the line holds none.
FormCode getFormLineCode(const LineTableEntry* line, ProgramControlBlock* pcb);

// The FORM code a USING option leads to: a line index (byte 17: 213 when no
// such line, 707 when it is no FORM line) or a text (byte 18: a ready code
// after a 0 byte, else FORM text compiled now into storage; 801 for a syntax
// error, 1020, 1050, 1070, 707). 0 or the error.
int formCodeOfLine(int lineIndex, FormCode& code);
int formCodeOfText(const char* text, int length, std::string& storage, FormCode& code);

// The FORM walk over one code buffer. position points at the cursor that
// POS and X move (a record position or a line column).
class FormWalk {
public:
    FormWalk(FormCode code, ProgramControlBlock* pcb, int* position);

    // Advances to the next data item (kinds 3, 6-11, 14-33) and sets item.
    // 0, or 816 when a variable gives a width or decimals out of range.
    int nextFormItem();
    // After the last data element: processes the next item when it is POS,
    // X, SKIP or a literal (a group end is passed over) and sets item; false
    // at the FORM's end or at any other item.
    bool nextTrailingItem();
    // True when the walk stands at the end of the FORM's items.
    bool atEnd() const;

    FieldSpec item;     // the current item
    int count = 0;      // the count the current item was decoded with
private:
    int decodeItem(bool& isData);
    int takeReference();
    void restart();

    FormCode code_;
    ProgramControlBlock* pcb_;
    int* position_;
    int planIndex_ = 0;  // with a plan: the fields handed out since the FORM began
    const uint8_t* refs_ = nullptr;
    int refCount_ = 0;
    int refCursor_ = 0;
    const uint8_t* items_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* cursor_ = nullptr;
    int pending_ = 0;
    const uint8_t* groupStart_ = nullptr;
    int groupRefCursor_ = 0;
    int groupCount_ = 0;
    bool inGroup_ = false;
    int passes_ = 0;  // wraps since the last item that took a value
};

// CNVRT$(fields$, x): the number formatted by the first field of "FORM "
// followed by fields; the text goes to out. 0, 801, 2 or a compile error.
int convertByForm(const char* fields, int fieldsLength, double number, std::string& out);
// CFORM$(text$): a 0 byte followed by the compiled code. 0, 801 or a
// compile error.
int compiledFormText(const char* text, int length, std::string& out);
