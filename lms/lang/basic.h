// Program model: the structures every part of the runtime shares for a program
// in memory, and the compiled clause form of its lines.
//
// A program is one ProgramControlBlock with its dictionary (names and value
// cells, DictionaryEntry), its line table (LineTableEntry) and one heap block
// per stored line (CompiledLine) holding the line's clauses. The compiler
// writes these structures, the linker completes them, the image files store
// them and the run loop executes them. Several programs may be loaded (the
// main program and libraries); t.curpcb is the current one.
//
// Invariants:
//  1. Dictionary numbers run from DICTIONARY_OFFSET (256) to 255 + dictcnt;
//     an operand below 256 is an immediate code, never a dictionary number.
//  2. Program order is the chain of next indexes starting at startLine, not
//     the order of the line table; -2 ends the chain.
//  3. A line's code pointer points into a CompiledLine block registered in
//     the program's lineBlocks list; the byte before the code is its length.
//  4. linkFlags bit 7 is set only by a successful link and cleared by every
//     change that needs one (storeCompiledLine, OPTION, unresolved reference).
#pragma once

#include "bytes.h"
#include "common.h"
#include "settings.h"
#include "utils.h"

#include <cstddef>
#include <cstdint>
#include <map>

// ---------------------------------------------------------------------------
// Limits

constexpr int DICTIONARY_OFFSET = 256;
constexpr int MAX_DICTIONARY_ELEMENTS = 32511;
constexpr int MAX_ARRAY_DIMENSIONS = 7;
constexpr int HIGH_TERMINATE_CLAUSE = 64;   // count bytes are below this
constexpr int MAX_LINE_TABLE_ENTRIES = 32000;
constexpr int LINE_TABLE_GROWTH = 200;
constexpr int MAX_CODE_LENGTH = 255;         // code length byte of a line
constexpr int MAX_LINE_NUMBER = 99999;
constexpr int PROGRAM_LEVEL_CURRENT = 38;
constexpr int DEFAULT_STRING_LENGTH = 18;    // default maximum length of a string variable
constexpr int DEFAULT_ARRAY_SIZE = 10;       // a never dimensioned vector (base 1)
constexpr int PROGNAME_SIZE = 512;
constexpr int ON_CONDITION_SLOTS = 10;
constexpr int LIBRARY_LINK_FIRST = 30;
constexpr int LIBRARY_LINK_GROWTH = 20;
constexpr int LIBRARY_LINK_BASE = 0x4000;    // DictionaryEntry::libraryLink of a bound library function

// Next-index values of a line (also the loop's next-line values).
constexpr int16_t LINE_NONE = -1;            // no such line / unresolved reference
constexpr int16_t LINE_END = -2;             // end of program; open jump target until linking
constexpr int16_t LINE_IMMEDIATE = -3;       // an immediate (unnumbered) statement
// ON-condition targets.
constexpr int16_t ON_TARGET_SYSTEM = -2;
constexpr int16_t ON_TARGET_IGNORE = -3;

// ---------------------------------------------------------------------------
// Clause form
//
// A line's code is a sequence of clauses ended by a byte of 0x40 or more
// where a clause would start. One clause:
//
//   count c (0..63) | c operands (int16 little-endian) | operator items | 0x00
//   statement item | further statement items | terminator (0x40..0x7F)
//
// With c = 0 the operand list, the operator items and the 0x00 are absent.
// Every item byte holds a code in its low 6 bits and a kind in its top two:
//   00 nothing follows, 10 one int16 operand, 11 a count byte n and n int16
//   operands, 01 the byte is a terminator (no operands; ends the clause).
// An operand >= 256 is a dictionary number; below 256 an immediate code; a
// jump target is a line index, or -k for k bytes from the start of the
// current line's code; -2 no target (open until linking), -1 unresolved.
//
// Call operators (32..38) have kind 0 and are followed by a count byte: its
// low 6 bits are the argument count, its kind gives the operands, the first
// being the function number / FN or array dictionary number. Operator 37's
// following byte holds the constant subscript in its low 6 bits instead.
//
// A clause may not start with an operator (count 0 has no operator list).
// A target A(k) therefore pushes its constant subscript and uses operator
// 35; a call without arguments that opens a clause (PRINT PI) is preceded by
// an immediate operand 0 and operator 60, which takes that 0 off again:
//   PRINT PI      01 00 00 3C 22 80 <PI> 00 18 14 21 40
//
// Compiled layouts of the flow statements (what the linker patches and the
// run loop reads; "[x]" is one int16 operand):
//   GOTO L           AC [L] 40            GOSUB L        A0 [L] 40
//   ON n GOTO a,b    <n> 2C C0 nn [a][b]..  [AE [none-target]] 40   (GOSUB: 20)
//   IF c THEN        <c> A8 [false-target] 40
//                    single-line: -k, k counted from the end of the IF item
//                    to the ELSE part or the line's end; multi-line: -2
//                    until linked, then the ELSE or END IF line index
//   ELSE (block)     00 A4 [END IF line] 40   (internal jump 36, first clause)
//   ELSE (one line)  00 A4 [own line index] 40 (skips the rest of the line)
//   END IF           2F 68                 (END, then IF code with bit 6)
//   END [n]          [<n>] 6F              STOP [n]   [<n>] 6E
//   FOR I=a TO b [STEP s]
//                    02 [I][a]  CD 02 [b][s] 00  E2 02 [NEXT line][-after NEXT] 40
//   NEXT I           01 [I] 00 E3 02 [FOR line][-after FOR] 40
//   DO               7B                    DO WHILE c  <c> BB [LOOP line] 40
//                    DO UNTIL c compiles as DO WHILE NOT c
//   LOOP             FE 02 [DO line][-DO clause] 40
//   LOOP WHILE c     <c> FE 02 [DO line][-DO clause] AC [-2] 40
//                    LOOP UNTIL c compiles as LOOP WHILE NOT c
//   EXIT DO          AD [LOOP line] 73     EXIT FOR   AD [NEXT line] 74
//                    (the keyword DO 115 / FOR 116 in its low 6 bits, bit 6 set)
//   ON cond GOTO L   29 (cond&63)|80 [L] 40   GOSUB form: ... [L] 60
//                    IGNORE target -3, SYSTEM target -2
//   DEF FNA(X,&Y;Z$) 00 A6 [FNEND line] [2F] A7 [FNA] 39 A7 [X] 38 A7 [Y] 37 39 A7 [Z$] 40
//                    2F: DEF LIBRARY (keyword 111); 39/38: by value / by reference
//                    (written when the kind changes, and before the first
//                    parameter); 37: the optional parameters start
//   MAT A = B        <A><B> 42; with a sub-operation: <A><B><C> 02 4B (+),
//                    4C (-), <A><x><B> 02 48 (*) / 49 (/), AIDX 70, DIDX 71;
//                    MAT A(n) redimensions with operator 36 (alone: 02 64)
//   DIM A(n),B$*m    <A><B$> 00 4B (the sizes are kept in the entries)
//   LIBRARY "L": FNA, FNB   <FNA> 27 C0 02 [FNA][FNB] 27 C0 02 [FNB]["L"] 00 4D
//                    (entry, number) pairs from the base, the name on top;
//                    RELEASE 17 and NOFILES 70 follow the statement byte 0D
//   OPTION           27 C0 05 [base][zone][collate][invp][retain] 40
//   PRINT list       <items> 18 14 <list bytes> 40   (marker 20, kind 0)
//                    list bytes: one per separator, bits 0-2 the item before
//                    it (7 TAB, 0 empty, else the count of same separators in
//                    a row, at most 6), +8 comma, +16 semicolon; bit 5 (+32)
//                    marks the last entry: a list ending with a value gets
//                    an entry 33 for it (one value, end the line), a list
//                    ending with a separator or TAB sets the bit on that
//                    entry (PRINT A; keeps the line open), an empty list is
//                    32. TAB(n) pushes n with the items.
//   I/O keywords     a clause keyword item holds its code's low 6 bits
//                    (EOF 120 -> 56; error-condition targets as one operand)
// "-after X" is the negated code offset just past clause X within its line.

// Item kinds (top two bits of an item byte).
constexpr uint8_t ITEM_KIND_MASK = 0xC0;
constexpr uint8_t ITEM_CODE_MASK = 0x3F;
constexpr uint8_t ITEM_PLAIN = 0x00;       // nothing follows
constexpr uint8_t ITEM_TERMINATOR = 0x40;  // ends the clause
constexpr uint8_t ITEM_ONE = 0x80;         // one int16 operand follows
constexpr uint8_t ITEM_LIST = 0xC0;        // count byte and that many operands follow
constexpr uint8_t CLAUSE_END = 0x40;       // a separate terminator byte

// Statement codes (low 6 bits of the statement item; bits 4-5 the group).
#define LM_STATEMENT_CODES(X)                                   \
    X(LET, 1, "LET")                                            \
    X(MAT, 2, "MAT")                                            \
    X(REM, 3, "REM")                                            \
    X(PAUSE, 4, "PAUSE")                                        \
    X(USE, 5, "USE")                                            \
    X(RANDOMIZE, 6, "RANDOMIZE")                                \
    X(OPTION, 7, "OPTION")                                      \
    X(TRACE, 8, "TRACE")                                        \
    X(DIM, 11, "DIM")                                           \
    X(DATA, 12, "DATA")                                         \
    X(LIBRARY, 13, "LIBRARY")                                   \
    X(DISPLAY, 16, "DISPLAY")                                   \
    X(RESTORE, 17, "RESTORE")                                   \
    X(OPEN, 18, "OPEN")                                         \
    X(CLOSE, 19, "CLOSE")                                       \
    X(READ, 20, "READ")                                         \
    X(WRITE, 21, "WRITE")                                       \
    X(REREAD, 22, "REREAD")                                     \
    X(REWRITE, 23, "REWRITE")                                   \
    X(PRINT, 24, "PRINT")                                       \
    X(INPUT, 25, "INPUT")                                       \
    X(LINPUT, 26, "LINPUT")                                     \
    X(RINPUT, 27, "RINPUT")                                     \
    X(DELETE, 28, "DELETE")                                     \
    X(RELEASE, 29, "RELEASE")                                   \
    X(FORM, 30, "FORM")                                         \
    X(RESERVE, 31, "RESERVE")                                   \
    X(GOSUB, 32, "GOSUB")                                       \
    X(RETURN, 33, "RETURN")                                     \
    X(FOR, 34, "FOR")                                           \
    X(NEXT, 35, "NEXT")                                         \
    X(JUMP, 36, "internal jump")                                \
    X(DEF, 38, "DEF")                                           \
    X(FNEND, 39, "FNEND")                                       \
    X(IF, 40, "IF")                                             \
    X(ON, 41, "ON")                                             \
    X(CONTINUE, 42, "CONTINUE")                                 \
    X(RETRY, 43, "RETRY")                                       \
    X(GOTO, 44, "GOTO")                                         \
    X(EXIT, 45, "EXIT")                                         \
    X(STOP, 46, "STOP")                                         \
    X(END, 47, "END")                                           \
    X(CHAIN, 49, "CHAIN")                                       \
    X(EXECUTE, 54, "EXECUTE")                                   \
    X(SYSTEM, 55, "SYSTEM")                                     \
    X(IGNORE, 56, "IGNORE")                                     \
    X(SELECT, 57, "SELECT")                                     \
    X(CASE, 58, "CASE")                                         \
    X(DO, 59, "DO")                                             \
    X(LOOP, 62, "LOOP")

enum StatementCode : uint8_t {
#define LM_X(name, code, text) ST_##name = code,
    LM_STATEMENT_CODES(LM_X)
#undef LM_X
};

// Statement group (0 primitive operations, 1 I/O statements, 2-3 flow).
inline int statementGroup(uint8_t code) { return (code >> 4) & 3; }

// Operator codes (low 6 bits of an operator item).
#define LM_OPERATOR_CODES(X)                                    \
    X(SHIFT_LEFT, 1, "<<")                                      \
    X(SHIFT_RIGHT, 2, ">>")                                     \
    X(AND_PLAIN, 3, "AND")                                      \
    X(OR_PLAIN, 4, "OR")                                        \
    X(LOGICAL3, 5, "logical")                                   \
    X(POWER, 7, "**")                                           \
    X(MULTIPLY, 8, "*")                                         \
    X(DIVIDE, 9, "/")                                           \
    X(REMAINDER, 10, "%")                                       \
    X(ADD, 11, "+")                                             \
    X(SUBTRACT, 12, "-")                                        \
    X(ASSIGN, 13, "=")                                          \
    X(SUBSTRING_ASSIGN, 14, "(:)=")                             \
    X(CONCAT, 15, "&")                                          \
    X(CHANNEL, 16, "#")                                         \
    X(GREATER, 17, ">")                                         \
    X(LESS, 18, "<")                                            \
    X(GREATER_EQUAL, 19, ">=")                                  \
    X(LESS_EQUAL, 20, "<=")                                     \
    X(NOT_EQUAL, 21, "<>")                                      \
    X(EQUAL, 22, "==")                                          \
    X(LIST_MATCH, 23, "list match")                             \
    X(MULTIPLY_PLAIN, 24, "*p")                                 \
    X(DIVIDE_PLAIN, 25, "/p")                                   \
    X(ADD_PLAIN, 27, "+p")                                      \
    X(SUBTRACT_PLAIN, 28, "-p")                                 \
    X(LIST_MARKER, 31, "list")                                  \
    X(CALL_USER, 32, "FN call")                                 \
    X(CALL_STRING, 33, "string call")                           \
    X(CALL_NUMERIC, 34, "numeric call")                         \
    X(ELEMENT, 35, "element")                                   \
    X(REDIM, 36, "redim")                                       \
    X(ELEMENT_CONST, 37, "element const")                       \
    X(RANGE, 38, "range")                                       \
    X(PUSH_CODE, 39, "push")                                    \
    X(NOT_WORD, 48, "NOT")                                      \
    X(NOT_PREFIX, 49, "~")                                      \
    X(NEGATE, 50, "neg")                                        \
    X(ABS, 51, "ABS")                                           \
    X(INT, 52, "INT")                                           \
    X(SGN, 53, "SGN")                                           \
    X(CHAIN_OPEN, 58, "(chain")                                 \
    X(CHAIN_CLOSE, 59, "chain)")                                \
    X(PLACEHOLDER, 60, "placeholder")                           \
    X(AND_THEN, 61, "AND")                                      \
    X(OR_ELSE, 62, "OR")                                        \
    X(BOTTOM, 63, "?")

enum OperatorCode : uint8_t {
#define LM_X(name, code, text) OP_##name = code,
    LM_OPERATOR_CODES(LM_X)
#undef LM_X
};


// Print-list marker operator (the statement part of PRINT and the input
// statements carries it, followed by the packed list bytes).
constexpr uint8_t PRINT_LIST_MARKER = 20;

// ---------------------------------------------------------------------------
// Dictionary entry: the value cell of a variable, array, constant or function.

// flags
constexpr uint8_t ENTRY_DIMS_MASK = 0x07;       // current dimension count
constexpr uint8_t ENTRY_SEPARATE = 0x08;        // value lives in dataPointer
constexpr uint8_t ENTRY_ON_STACK = 0x10;        // record lives on the work stack
constexpr uint8_t ENTRY_LITERAL = 0x20;         // constant
constexpr uint8_t ENTRY_STRING = 0x40;
constexpr uint8_t ENTRY_FUNCTION = 0x80;        // user-defined function
// declaredFlags
constexpr uint8_t DECL_DIMS_MASK = 0x07;
constexpr uint8_t DECL_ARRAY = 0x08;            // declared by DIM: value always separate
constexpr uint8_t DECL_DIMENSIONED = 0x10;      // a DIM statement names it
constexpr uint8_t DECL_TWICE = 0x20;            // named by more than one DIM
constexpr uint8_t DECL_USED = 0x40;             // referenced by a line (linker)
// defaultSize
constexpr uint8_t DEFAULT_SIZE_BASE1 = 1;       // 10 elements
constexpr uint8_t DEFAULT_SIZE_BASE0 = 2;       // 11 elements

constexpr int16_t LIBRARY_LINK_UNRESOLVED = -1;
constexpr int16_t LIBRARY_LINK_NONE = -2;
constexpr int16_t LIBRARY_LINK_LIBRARY = -3;    // defined by a library (LIBRARY statement)

constexpr int ENTRY_BASE_SIZE = 88;

// In memory the record is 80 bytes of header and an 8-byte inline value: a
// double, or for an inline string its int32 length followed by the text,
// which continues past the record (entrySize gives the allocation).
struct DictionaryEntry {
    uint8_t defaultSize;
    uint8_t flags;
    uint8_t declaredFlags;
    uint8_t m_stackDict;
    int16_t libraryLink;
    uint8_t reserved[2];
    void* dataPointer;
    int32_t declaredLength;
    int32_t maxLength;
    int32_t declaredDims[MAX_ARRAY_DIMENSIONS];
    int32_t dims[MAX_ARRAY_DIMENSIONS];
    alignas(8) unsigned char inlineValue[8];

    bool isString() const { return flags & ENTRY_STRING; }
    bool isLiteral() const { return flags & ENTRY_LITERAL; }
    bool isFunction() const { return flags & ENTRY_FUNCTION; }
    int dimensionCount() const { return flags & ENTRY_DIMS_MASK; }
    double* inlineNumber() { return reinterpret_cast<double*>(inlineValue); }
    // Inline string: the length word, then the text.
    int32_t* inlineLength() { return reinterpret_cast<int32_t*>(inlineValue); }
    char* inlineText() { return reinterpret_cast<char*>(inlineValue + 4); }
};
static_assert(sizeof(DictionaryEntry) == ENTRY_BASE_SIZE);
static_assert(offsetof(DictionaryEntry, inlineValue) == 80);

// Bytes a record needs: 88 for numbers and separately held values, else the
// declared string length plus 92 rounded up to a multiple of 4.
int entrySize(const DictionaryEntry* entry);
// The value storage: the separate block, else the inline number or the
// inline string's length word.
inline void* entryValuePointer(DictionaryEntry* entry) {
    return (entry->flags & ENTRY_SEPARATE) ? entry->dataPointer : entry->inlineValue;
}
// Frees the separately held value block (never one owned by a stack dictionary).
void freeEntryData(DictionaryEntry* entry);
// The storage of an entry, the size of one element and the element count.
void getEntryStorage(DictionaryEntry* entry, void*& data, int& elementSize, int& elementCount);
// Marks an entry that the compiler creates: a vector of the default size.
void setEntryLiteralFlags(DictionaryEntry* entry);

// ---------------------------------------------------------------------------
// Line table

// Line flags: the top byte of the line-number word.
constexpr uint32_t LINE_NUMBER_MASK = 0x00FFFFFF;
constexpr uint32_t LF_DEF = 0x01000000;          // the line starts a function definition
constexpr uint32_t LF_DATA = 0x02000000;         // a DATA (or DIM) line
constexpr uint32_t LF_NEEDS_LINK = 0x04000000;   // unresolved reference or block statement
constexpr uint32_t LF_EXPRESSIONS = 0x08000000;  // holds compiled expressions
constexpr uint32_t LF_LABEL_REF = 0x10000000;    // holds a label reference
constexpr uint32_t LF_LINE_REF = 0x20000000;     // holds a line-number reference
constexpr uint32_t LF_JUMP_TARGET = 0x40000000;  // some line jumps here
constexpr uint32_t LF_SKIP = 0x80000000;         // the run loop skips the line

struct LineTableEntry {
    uint32_t lineNumber;        // low 24 bits the number, top byte the line flags
    void* lineSourcePointer;    // cached source text, or null
    uint8_t* codePointer;       // first clause; the byte before it is the code length
    uint16_t nextIndex;         // next line in program order; 0xFFFE end, 0xFFFD immediate

    int number() const { return int(lineNumber & LINE_NUMBER_MASK); }
    int16_t next() const { return int16_t(nextIndex); }
    int codeLength() const { return codePointer ? codePointer[-1] : 0; }
    bool isFree() const { return codePointer == nullptr && nextIndex == 0; }
};

// One heap block per stored line:
//   header (link, line index, loaded flag) | code length | code |
//   int16 display length | row count | display tokens
struct CompiledLine {
    CompiledLine* link;
    int16_t lineIndex;
    uint8_t loaded;
    uint8_t codeLength;
    uint8_t code[1];            // codeLength bytes, then the display part

    uint8_t* displayPart() { return code + codeLength; }
    int displayLength() const;
    uint8_t rowCount() const { return code[codeLength + 2]; }
    uint8_t* displayText() { return code + codeLength + 3; }
};
constexpr size_t COMPILED_LINE_HEADER = offsetof(CompiledLine, code);

// Allocates a block for a line of the given code and display sizes (null
// when memory is exhausted); code and display bytes are copied in.
CompiledLine* newCompiledLine(int16_t lineIndex, const uint8_t* code, int codeLength,
                              const uint8_t* display, int displayLength, uint8_t rowCount);

// ---------------------------------------------------------------------------
// Program control block

struct OnTarget {
    int16_t target = ON_TARGET_SYSTEM;   // line index; -2 system handling, -3 IGNORE
    uint8_t flag = 0;                    // non-zero: entered as a subroutine
};

// ON-condition slots.
enum OnConditionSlot {
    ON_SOFLOW = 0, ON_CONV, ON_OFLOW, ON_HELP, ON_ZDIV, ON_PAGEOFLOW, ON_IOERR, ON_ATTN,
    ON_ERROR, ON_LOCKED
};
constexpr int ON_EVENT_KEY = 98;        // ON EVENT lives in the ON-key map under this key

struct ProgramControlBlock;

struct LibraryLink {
    ProgramControlBlock* library = nullptr;  // null: free entry
    int16_t dictNumber = 0;                  // function's entry in the calling program
    int16_t defLine = -1;                    // DEF line in the library, -1 unresolved
};

// linkFlags bits
constexpr uint8_t LINK_CHANGED = 0x01;          // a line was stored
constexpr uint8_t LINK_CHECK_LABELS = 0x02;     // duplicate-label check requested
constexpr uint8_t LINK_RELINK_FUNCTIONS = 0x04; // function definitions to be linked again
constexpr uint8_t LINK_REMARK_REFERENCES = 0x08;// every line reference to be marked again
constexpr uint8_t LINK_LINE_REPLACED = 0x10;    // a line was replaced
constexpr uint8_t LINK_REDIMENSION = 0x20;      // dimensions to be established again
constexpr uint8_t LINK_FNEND_CHANGED = 0x40;    // an FNEND was stored or replaced
constexpr uint8_t LINK_LINKED = 0x80;           // all references resolved
// stateFlags bits
constexpr uint8_t STATE_RELOAD = 0x20;          // reload from its file before use
constexpr uint8_t STATE_IMAGE_WRITTEN = 0x40;
constexpr uint8_t STATE_REDIMENSION = 0x80;     // establish dimensions again
// libraryFlags bits
constexpr uint8_t LIBFLAG_NOFILES = 0x20;
constexpr uint8_t LIBFLAG_RELEASE = 0x40;
constexpr uint8_t LIBFLAG_RESET_ON_RELEASE = 0x80;

// Size counters (sizeCounters[]).
enum { SIZE_CODE = 0, SIZE_DISPLAY = 1, SIZE_NAMES = 2, SIZE_ENTRIES = 3 };

// The name record of a dictionary number: a length byte, then the name.
using DictName = uint8_t;

// Lookup aids kept beside a program's tables (basic.cpp).
struct ProgramIndex;

struct ProgramControlBlock {
    uint8_t linkFlags = 0;
    uint8_t stateFlags = 0;
    uint8_t libraryFlags = 0;
    uint8_t programLevel = PROGRAM_LEVEL_CURRENT;
    uint8_t optionBase = 1;
    uint8_t printZoneWidth = 24;
    uint8_t optionCollate = 0;
    uint8_t optionInvp = 0;
    uint8_t optionRetain = 0;
    char progname[PROGNAME_SIZE] = {};
    int32_t sizeCounters[4] = {};
    int32_t editState = 0;
    int32_t libraryUserCount = 0;
    int32_t activeCallCount = 0;
    int32_t nameLength = 0;
    int32_t dictLimit = 0;
    int32_t dictcnt = 0;
    int32_t lineLimit = 0;
    int32_t m_lineCount = 0;
    int32_t lastAllocatedLine = 0;
    int32_t libraryLinkCapacity = 0;
    int32_t libraryLinkCount = 0;
    ScreenAttribute defaultAttribute;
    LineTableEntry* lineptr = nullptr;
    LibraryLink* libraryLinks = nullptr;
    void* workBuffer1 = nullptr;
    void* workBuffer2 = nullptr;
    void* fileChain = nullptr;
    CompiledLine* lineBlocks = nullptr;
    int32_t lineBlockCount = 0;
    int32_t lineBlockTrim = 10;
    int32_t lineRecycleCount = 0;
    int32_t lineRecycleTrim = 10;
    void* grownEntries = nullptr;       // blocks whose first word links the next
    void* breakLines = nullptr;
    void* watchList = nullptr;
    void* displayList = nullptr;
    uint8_t breakAtStart = 0;
    int16_t startLine = LINE_END;
    int16_t resumeClauseOffset = 0;
    int16_t lineStatus = 0;
    int16_t dataLine = 0;
    int16_t dataOffset = 0;
    int16_t lastError = 0;
    OnTarget onConditions[ON_CONDITION_SLOTS];
    std::map<int, OnTarget> onKeyMap;
    // Both arrays are indexed directly by dictionary number: they hold
    // DICTIONARY_OFFSET + dictLimit slots, the first 256 unused (null). Every name record and every entry is its own
    // malloc block owned by the program (entries inside a grownEntries block
    // excepted); freeProgramTables frees them.
    DictName** dictNamePointer = nullptr;
    DictionaryEntry** dictEntryPointer = nullptr;
    ProgramControlBlock* next = nullptr;
    int32_t listLine = -3;
    int32_t goLine = -3;
    int16_t profileProgramId = 0;
    void* errorValueAddress = nullptr;
    int16_t errorClauseOffset = 0;
    int16_t errorLine = -1;
    // Searches of the dictionary and the line chain by name, literal value
    // and line number; owned, dropped with the tables (freeProgramTables).
    ProgramIndex* index = nullptr;

    ProgramControlBlock();
    ~ProgramControlBlock();
    ProgramControlBlock(const ProgramControlBlock&) = delete;
    ProgramControlBlock& operator=(const ProgramControlBlock&) = delete;

    bool isLinked() const { return linkFlags & LINK_LINKED; }
    LineTableEntry* line(int index) { return &lineptr[index]; }
};

// Run-time fields set to their initial values without freeing anything.
void initProgramRuntime(ProgramControlBlock* pcb);
// The ten ON-condition slots to their reset values; the ON-key map emptied.
void resetOnConditions(ProgramControlBlock* pcb);
// Frees every table and list of a program; it is left empty and reusable.
void freeProgramTables(ProgramControlBlock* pcb);
// Unbinds and frees the program's library links.
void releaseLibraryLinks(ProgramControlBlock* pcb);
// Unbinds every link of every loaded program that points at the library.
void unlinkLibraryUsers(ProgramControlBlock* library);
// Frees the separately held value block of every dictionary entry.
void freeProgramValueStorage(ProgramControlBlock* pcb);
// Removes a program from the program list and deletes it.
void deleteProgram(ProgramControlBlock* pcb);

// Line blocks: registers a block at the head of the program's list and trims
// blocks of replaced or deleted lines once the list passes its threshold.
void cacheLineSource(CompiledLine* block, int lineIndex, bool loaded, ProgramControlBlock* pcb);
// Clears entries of finished immediate lines once the call counter reaches
// its threshold.
void recycleLineEntries(ProgramControlBlock* pcb);
// Gives out the first free line-table entry, else appends one. Returns false
// when the table is full (the caller grows it).
bool allocateLineEntry(ProgramControlBlock* pcb, int& index, LineTableEntry*& entry);

// Whether a flow-stack frame of the program is positioned on a line (at any
// offset when clauseOffset is negative). Bound by the run loop; unset means
// no program is running.
extern bool (*g_lineInUseHook)(ProgramControlBlock* pcb, int lineIndex, int clauseOffset);

// ---------------------------------------------------------------------------
// Dictionary helpers

// Name record of a dictionary number (length byte, then the bytes), or null.
DictName* getDictName(ProgramControlBlock* pcb, int dictNumber);
// Copies the name of a dictionary number with a terminator into the buffer.
void copyDictName(ProgramControlBlock* pcb, int dictNumber, char* buffer);
// Lowest dictionary number whose name equals the text without regard to case; 0 none.
int findDictName(ProgramControlBlock* pcb, const char* name, int length);

// The program index: hashed names and literal values of the dictionary, the
// lowest slots that may be free, and the lines in number order. It makes the
// searches of compiling and storing a line independent of the program's size.
// Every answer about lines is checked against the line chain and a stale
// part is rebuilt; the dictionary part follows the installations and
// removals below, and is rebuilt from the arrays after any other change.
//
// Drops the index (the tables were replaced or freed); rebuilt on first use.
void dropProgramIndex(ProgramControlBlock* pcb);
// An entry was installed at a number / a number was emptied.
void noteDictEntryInstalled(ProgramControlBlock* pcb, int number);
void noteDictEntryRemoved(ProgramControlBlock* pcb, int number);
// The lowest dictionary number at or above first that may be free, and the
// free number found there (no free slot lies below it).
int firstFreeDictHint(ProgramControlBlock* pcb, int first);
void noteFreeDictSlot(ProgramControlBlock* pcb, int number);
// A search from the hint found every slot below number taken.
void noteLowestFreeDictSlot(ProgramControlBlock* pcb, int number);
// A literal of this kind and value, as a candidate number (0 none) that the
// caller compares with the entry.
int findIndexedLiteral(ProgramControlBlock* pcb, bool isString, const char* text, int length, double value);
// The lowest line-table index that may be free / an index was freed.
int firstFreeLineHint(ProgramControlBlock* pcb);
void noteFreeLineSlot(ProgramControlBlock* pcb, int index, bool taken);
// A line entered the chain, or left it.
void noteLineLinked(ProgramControlBlock* pcb, int number, int index);
void noteLineUnlinked(ProgramControlBlock* pcb, int number);
// The line of a number from the index, checked against the chain: true with
// found and its index, or not found and the index of the line before it (-1
// none); false when the index could not answer.
bool findIndexedLine(ProgramControlBlock* pcb, int lineNumber, bool& found, int& index);
// The entry of a dictionary number, or null when out of range or free.
inline DictionaryEntry* getDictEntry(ProgramControlBlock* pcb, int dictNumber) {
    if (!pcb->dictEntryPointer || dictNumber < DICTIONARY_OFFSET || dictNumber >= DICTIONARY_OFFSET + pcb->dictcnt)
        return nullptr;
    return pcb->dictEntryPointer[dictNumber];
}

// ---------------------------------------------------------------------------
// Clause walkers

// Reads a 2-byte value, swapping its bytes when asked.
inline int16_t readInt16(const uint8_t* bytes, bool swap = false) {
    return int16_t(readOrdered16(bytes, swap));
}
void writeInt16(uint8_t* bytes, int16_t value);
// Number of int16 operands after the item byte at p (its count byte for kind 3).
inline int operandCount(const uint8_t* p) {
    switch (*p & ITEM_KIND_MASK) {
    case ITEM_PLAIN:
        return 0;
    case ITEM_ONE:
        return 1;
    case ITEM_LIST:
        return p[1];
    default:
        lmassert(!"bad pointer count");
        return 0;
    }
}
// Bytes an item occupies: the byte, a count byte for kind 3, the operands.
inline int itemLength(const uint8_t* p) {
    switch (*p & ITEM_KIND_MASK) {
    case ITEM_ONE:
        return 3;
    case ITEM_LIST:
        return 2 + 2 * p[1];
    default:
        return 1 + 2 * operandCount(p);
    }
}
// Steps from a clause start over the count byte, operands and operator list.
const uint8_t* skipClause(const uint8_t* p);
// Steps over items and past the first terminator.
inline const uint8_t* skipOperators(const uint8_t* p) {
    while ((*p & ITEM_KIND_MASK) != ITEM_TERMINATOR)
        p += itemLength(p);
    return p + 1;
}
// 1-based clause number of a code offset within a line.
int clauseNumberAt(int offset, const LineTableEntry* line);
// Code offset of clause n (1-based) of a line: 0 or 432.
int clauseOffset(const LineTableEntry* line, int n, int& offset);
// Checks a line's code against the clause form before it is trusted (loaded
// images): 0 or 9309. Statement-item operands may also be line indexes
// below lineCount.
int validateLineCode(const uint8_t* code, int length, int dictcnt, int lineCount = 0);

// ---------------------------------------------------------------------------
// Program list and run-time state

// Head of the loaded programs (the main program first).
extern ProgramControlBlock* g_programList;

struct FlowFrame;

// The global run-time state record with the run loop's state.
struct RunTimeState {
    ProgramControlBlock* curpcb = nullptr;   // the program running or being edited
    bool running = false;                    // a program run is in progress
    // Loop state of the run loop (run.h).
    int16_t curLine = LINE_END;              // current line index
    LineTableEntry* curLineEntry = nullptr;  // its line-table entry
    const uint8_t* clauseStart = nullptr;    // start of the current clause's code
    const uint8_t* cursor = nullptr;         // code cursor
    int nextLine = LINE_END;                 // line index, or -1, -2 end, -3 immediate
    int currentError = 0;                    // error being handled
    int callDepth = 0;                       // GOSUB and function calls in, RETURN/FNEND out
    int breakMode = 0;                       // debugger stepping mode (0 none, 8, 16, 32)
    int lineCountdown = 0;                   // lines until the surroundings are serviced
    FlowFrame* scopeFrame = nullptr;         // topmost kind-3 frame
    int endMode = 1;                         // reason for the end of run at program end
    int runStart = 0;                        // RunStart: how the next runLoop begins
    bool midClause = false;                  // the cursor is inside an operator list
    bool connectionFailure = false;          // unwinding after a lost client link
    int lastKey = 0;                         // the key that interrupted the run
    int functionKey = 0;                     // the function-key value FKEY returns
};
extern RunTimeState t;

// ---------------------------------------------------------------------------
// Configuration defaults read by the program model and the compiler.

// COLLATE, the default collating choice of a new program, is g_defaultCollate
// (settings.h): the data files read it too.
// DIMONLY: a variable must be named by a DIM before use.
extern uint8_t g_dimOnly;
// Refuses IGNORE and SYSTEM as error-condition targets.
extern uint8_t g_disableIgnoreSystemTargets;
// Client screen width, for the row count of a listed line.
extern int g_screenWidth;
