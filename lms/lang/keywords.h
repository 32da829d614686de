// Vocabulary tables and keyword lookup, and the normalization of source words.
//
// A KeywordTable is an array of NUL-terminated upper-case names: entry 0 is
// the match-mode text ("" mode 0, "\x01" mode 1, "\x02" mode 2), entries 1..n
// the names grouped by first letter, entry n+1 the end marker "\x7F". Entry
// numbers are 1-based; 0 means "not found". Each table has a 26-byte
// first-letter index (entry number of the first name of each letter, 0 none)
// and usually a code table indexed by entry number.
//
// Match modes: 0 an unambiguous prefix selects a name; 1 whole names only;
// 2 as 0 and the typed length is reported.
#pragma once

#include "text.h"

#include <cstdint>

using KeywordTable = const char* const*;

struct KeywordIndex {
    uint8_t first[26];
};

// Entry number of a word (upper case, ending at NUL or a blank) in a table, 0
// when absent or ambiguous. In mode 2 the typed length is written.
int lookupKeyword(const char* word, KeywordTable table, const KeywordIndex& index, int* typedLength);
// Builds the first-letter index of a table.
KeywordIndex buildKeywordIndex(KeywordTable table);
// Number of names in a table.
int keywordCount(KeywordTable table);

// Statements (mode 2).
extern const char* const g_statementKeywords[];
extern const uint8_t g_statementCodes[];
extern const KeywordIndex g_statementIndex;
constexpr int STATEMENT_KEYWORD_COUNT = 49;
// Statement entry numbers the compiler refers to.
enum StatementEntry {
    SE_CASE = 1, SE_CHAIN, SE_CLOSE, SE_CONTINUE, SE_DATA, SE_DEF, SE_DELETE, SE_DIM, SE_DISPLAY,
    SE_DO, SE_END, SE_EXECUTE, SE_EXIT, SE_FNEND, SE_FOR, SE_FORM, SE_GOSUB, SE_GOTO, SE_IF,
    SE_IGNORE, SE_INPUT, SE_LET, SE_LIBRARY, SE_LINPUT, SE_LOOP, SE_MAT, SE_NEXT, SE_ON, SE_OPEN,
    SE_OPTION, SE_PAUSE, SE_PRINT, SE_RANDOMIZE, SE_READ, SE_RELEASE, SE_REM, SE_REREAD,
    SE_RESERVE, SE_RESTORE, SE_RETRY, SE_RETURN, SE_REWRITE, SE_RINPUT, SE_SELECT, SE_STOP,
    SE_SYSTEM, SE_TRACE, SE_USE, SE_WRITE
};

// Clause keywords (mode chosen per lookup through g_clauseKeywordMode).
extern char g_clauseKeywordMode[2];
extern const char* const g_clauseKeywords[];
extern const uint8_t g_clauseKeywordCodes[];
extern const KeywordIndex g_clauseIndex;
constexpr int CLAUSE_KEYWORD_COUNT = 81;
// Code -> clause-keyword entry (128 codes), 0 when no keyword has the code.
extern const uint8_t* const g_codeToKeyword;
// Entry number of a clause-keyword name (exact), 0 none.
int clauseKeywordEntry(const char* name);
// Clause code of a keyword name (exact), -1 none.
int clauseKeywordCode(const char* name);

// Clause keyword codes the compiler emits.
enum ClauseCode : uint8_t {
    CK_BASE = 0, CK_RD = 1, CK_INVP = 2, CK_PRTZO = 3, CK_ON = 4, CK_OFF = 5, CK_PRINT = 6,
    CK_COLLATE = 7, CK_NATIVE = 8, CK_ALTERNATE = 9, CK_EBCIDIC = 10, CK_SELECT = 11, CK_WAIT = 12,
    CK_EXTERNAL = 13, CK_ATTR = 14, CK_BORDER = 15, CK_USING = 17, CK_FIELDS = 19, CK_DROP = 21,
    CK_FREE = 22, CK_RELEASE = 23, CK_DISPLAY = 24, CK_INTERNAL = 25, CK_INPUT = 26,
    CK_OUTPUT = 27, CK_OUTIN = 28, CK_SEQUENTIAL = 29, CK_RELATIVE = 30, CK_KEYED = 31,
    CK_BUTTONS = 32, CK_MENU = 33, CK_TEXT = 34, CK_DATA = 35, CK_STATUS = 36, CK_KEYONLY = 37,
    CK_FKEY = 38, CK_SAME = 38, CK_RESERVE = 39, CK_END = 41, CK_FIRST = 42, CK_LAST = 44,
    CK_NEXT = 45, CK_PRIOR = 46, CK_RETAIN = 47, CK_KEY = 48, CK_KEYGE = 49, CK_SEARCH = 50,
    CK_SEARCHGE = 51, CK_REC = 52, CK_POS = 53, CK_LINK = 54, CK_SQL = 66, CK_SOFLOW = 96,
    CK_CONV = 97, CK_OFLOW = 98, CK_HELP = 99, CK_ZDIV = 100, CK_ATTN = 101, CK_FNKEY = 102,
    CK_EVENT = 103, CK_ERROR = 104, CK_TO = 105, CK_STEP = 106, CK_LOCKED = 107, CK_THEN = 108,
    CK_ELSE = 109, CK_NONE = 110, CK_LIBRARY = 111, CK_NOFILES = 112, CK_WHILE = 114, CK_DO = 115,
    CK_FOR = 116, CK_UNTIL = 117, CK_FILES = 118, CK_EOF = 120, CK_IOERR = 121, CK_NOKEY = 122,
    CK_NOREC = 123, CK_DUPREC = 124, CK_PAGEOFLOW = 125, CK_TIMEOUT = 126, CK_EXIT = 127
};

// Error-condition keywords: (syntax byte, code) pairs ended by a zero byte;
// the syntax byte is the element "required keyword with a line reference,
// final".
extern const uint8_t g_errorConditionPairs[];
// The pair of an error-condition code, null when the code is none.
const uint8_t* errorConditionPair(int code);

// Built-in functions (mode 1).
// BELL and NEWPAGE are named with the numeric functions but give a
// character: the string functions of the same numbers compute them.
constexpr int NUMERIC_FUNCTION_BELL = 14, NUMERIC_FUNCTION_NEWPAGE = 15;
extern const char* const g_numericFunctionNames[];
extern const uint8_t g_numericFunctionCodes[];
extern const KeywordIndex g_numericFunctionIndex;
extern const char* const g_stringFunctionNames[];
extern const uint8_t g_stringFunctionCodes[];
extern const KeywordIndex g_stringFunctionIndex;

// DEBUG sub-commands (mode 2).
extern const char* const g_debugKeywords[];
extern const KeywordIndex g_debugIndex;

// Finishes the operator byte at clauseStart whose 2-byte operands run up to
// code: sets its kind bits, inserting the count byte for two or more
// operands. Returns 0 or 1080 (too many variables in list).
int closeClause(uint8_t*& clauseStart, uint8_t*& code);

// ---------------------------------------------------------------------------
// Source word normalization

// Copies one normalized word of the source into out (outSize bytes); returns
// the source characters consumed (leading blanks included), -1003 (missing
// end quote), -1020 (missing parenthesis) or -1060 (the word does not fit).
int normalizeSourceLine(const char* source, char* out, int outSize, bool noParenthesis = false);
// Position after the last non-blank character before the first "!" outside
// quotes (the text's end without one); for a FORM line "!:" gives -1 and sets
// the command error to -1100.
int findCommentStart(const char* text, bool form);
extern int g_commandError;
// Length of the keyword when the text begins with it in any case, else 0.
int matchKeywordPrefix(const char* keyword, const char* text);

// The case and class helpers (upperChar, isLetter, isDigit) are text.h's.
