// Vocabulary tables, keyword lookup, clause closing and source word
// normalization.
#include "keywords.h"

#include "basic.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Tables

const char* const g_statementKeywords[] = {
    "\x02",
    "CASE", "CHAIN", "CLOSE", "CONTINUE", "DATA", "DEF", "DELETE", "DIM", "DISPLAY", "DO", "END",
    "EXECUTE", "EXIT", "FNEND", "FOR", "FORM", "GOSUB", "GOTO", "IF", "IGNORE", "INPUT", "LET",
    "LIBRARY", "LINPUT", "LOOP", "MAT", "NEXT", "ON", "OPEN", "OPTION", "PAUSE", "PRINT",
    "RANDOMIZE", "READ", "RELEASE", "REM", "REREAD", "RESERVE", "RESTORE", "RETRY", "RETURN",
    "REWRITE", "RINPUT", "SELECT", "STOP", "SYSTEM", "TRACE", "USE", "WRITE",
    "\x7F"};
const uint8_t g_statementCodes[] = {
    0,
    58, 49, 19, 42, 12, 38, 28, 11, 16, 59, 47, 54, 45, 39, 34, 30, 32, 44, 40, 56, 25, 1,
    13, 26, 62, 2, 35, 41, 18, 7, 4, 24, 6, 20, 29, 3, 22, 31, 17, 43, 33, 23, 27, 57, 46,
    55, 8, 5, 21,
};

char g_clauseKeywordMode[2] = {0, 0};
const char* const g_clauseKeywords[] = {
    g_clauseKeywordMode,
    "ALTERNATE", "ATTN", "ATTR", "BASE", "BORDER", "BUTTONS", "COLLATE", "CONV", "DATA",
    "DISPLAY", "DO", "DROP", "DUPREC", "EBCIDIC", "ELSE", "END", "EOF", "ERROR", "EVENT", "EXIT",
    "EXTERNAL", "FIELDS", "FILES", "FIRST", "FKEY", "FNKEY", "FOR", "FREE", "HELP", "INPUT",
    "INTERNAL", "INVP", "IOERR", "KEY=", "KEY>=", "KEYED", "LAST", "LIBRARY", "LINK=", "LOCKED",
    "MENU", "NATIVE", "NEXT", "NOFILES", "NOKEY", "NONE", "NOREC", "OFF", "OFLOW", "ON", "OUTIN",
    "OUTPUT", "PAGEOFLOW", "POS=", "PRINT", "PRIOR", "PRTZO", "RD", "REC=", "RELATIVE",
    "RELEASE", "RESERVE", "RETAIN", "SAME", "SEARCH=", "SEARCH>=", "SELECT", "SEQUENTIAL",
    "SOFLOW", "SQL", "STATUS", "STEP", "TEXT", "THEN", "TIMEOUT", "TO", "UNTIL", "USING",
    "WAIT=", "WHILE", "ZDIV",
    "\x7F"};
const uint8_t g_clauseKeywordCodes[] = {
    0,
    9, 101, 14, 0, 15, 32, 7, 97, 35, 24, 115, 21, 124, 10, 109, 41, 120, 104, 103, 127,
    13, 19, 118, 42, 38, 102, 116, 22, 99, 26, 25, 2, 121, 48, 49, 31, 44, 111, 54, 107,
    33, 8, 45, 112, 122, 110, 123, 5, 98, 4, 28, 27, 125, 53, 6, 46, 3, 1, 52, 30,
    23, 39, 47, 38, 50, 51, 11, 29, 96, 66, 36, 106, 34, 108, 126, 105, 117, 17, 12, 114,
    100,
};

const char* const g_debugKeywords[] = {
    "\x02", "CONNECT", "CONSOLE", "DISCONNECT", "INTERNAL", "LISTEN", "LOG", "PROFILE", "STEP",
    "\x7F"};

// 78 entries
const char* const g_numericFunctionNames[] = {
    "\x01",
    "ATN", "BELL", "CALL", "CEIL", "CMDKEY", "CNT", "CODE", "COS", "CURCOL", "CURFLD", "CURPOS",
    "CURROW", "CURTAB", "CURWINDOW", "DATE", "DAYS", "DEBUG_STR", "DEG", "DLL", "ERR", "EXISTS",
    "EXP", "FILE", "FILENUM", "FKEY", "FP", "FREESP", "INF", "IP", "KLN", "KPS", "KREC", "LEN",
    "LINE", "LINES", "LINESPP", "LOG", "LREC", "MAT2STR", "MAX", "MENU", "MIN", "MOD", "MSG",
    "MSGBOX", "NEWPAGE", "NXTCOL", "NXTFLD", "NXTROW", "ORD", "PI", "POS", "PRINTER_LIST",
    "PROCIN", "PROCLVL", "RAD", "REC", "REM", "RLN", "RND", "ROUND", "SCR_FREEZE", "SCR_THAW",
    "SETENV", "SHIFT", "SIN", "SLEEP", "SQR", "SRCH", "STR2MAT", "SUM", "SYSERR", "TAN",
    "TIMER", "TRUNC", "UDIM", "VAL", "VERSION",
    "\x7F"};
const uint8_t g_numericFunctionCodes[] = {
    0,
    56, 14, 105, 48, 5, 4, 0, 54, 9, 12, 28, 8, 62, 27, 103, 104, 107, 59, 128, 1, 36, 52, 64,
    6, 13, 51, 65, 10, 50, 66, 67, 71, 32, 2, 72, 73, 53, 70, 117, 97, 19, 96, 100, 129, 106,
    15, 26, 21, 25, 34, 11, 102, 115, 16, 7, 60, 68, 99, 69, 18, 98, 23, 24, 37, 17, 55, 61, 57,
    113, 116, 114, 22, 58, 20, 49, 112, 33, 74,
};
// 46 entries
const char* const g_stringFunctionNames[] = {
    "\x01",
    "CFORM$", "CHR$", "CNVRT$", "DATE$", "DECRYPT$", "ENCRYPT$", "ENV$", "FILE$", "GET$",
    "HELP$", "HEX$", "INVOKE$", "KSTAT$", "LINESTATUS$", "LMERR$", "LM_DATE$", "LM_FILENAME$",
    "LOGIN_NAME$", "LPAD$", "LTRM$", "LWRC$", "MAX$", "MENU$", "MIN$", "MSG$", "OS_FILENAME$",
    "PIC$", "PROGRAM$", "QDPLATFORM$", "QDVERSION$", "RPAD$", "RPT$", "RTRM$", "SESSION$",
    "SET$", "SQL_DATE$", "SREP$", "STR$", "SYSERR$", "TIME$", "TRIM$", "UNHEX$", "UPRC$",
    "VARIABLE$", "WSID$", "XLATE$",
    "\x7F"};
const uint8_t g_stringFunctionCodes[] = {
    0,
    40, 49, 101, 17, 118, 117, 42, 64, 114, 83, 34, 116, 0, 66, 22, 119, 113, 20, 81, 32, 37,
    99, 19, 98, 38, 112, 16, 4, 7, 6, 82, 80, 33, 5, 115, 120, 96, 48, 21, 18, 44, 35, 36, 3, 1,
    97,
};

int keywordCount(KeywordTable table) {
    int n = 1;
    while (table[n][0] != '\x7F')
        ++n;
    return n - 1;
}

KeywordIndex buildKeywordIndex(KeywordTable table) {
    KeywordIndex index{};
    int n = keywordCount(table);
    for (int e = n; e >= 1; --e) {
        char c = table[e][0];
        if (c >= 'A' && c <= 'Z')
            index.first[c - 'A'] = uint8_t(e);
    }
    return index;
}

const KeywordIndex g_statementIndex = buildKeywordIndex(g_statementKeywords);
const KeywordIndex g_clauseIndex = buildKeywordIndex(g_clauseKeywords);
const KeywordIndex g_numericFunctionIndex = buildKeywordIndex(g_numericFunctionNames);
const KeywordIndex g_stringFunctionIndex = buildKeywordIndex(g_stringFunctionNames);
const KeywordIndex g_debugIndex = buildKeywordIndex(g_debugKeywords);

int lookupKeyword(const char* word, KeywordTable table, const KeywordIndex& index, int* typedLength) {
    char first = word[0];
    if (first < 'A' || first > 'Z')
        return 0;
    int entry = index.first[first - 'A'];
    if (entry == 0)
        return 0;
    int mode = table[0][0];
    int candidate = 0;
    int typed = 0;
    for (;; ++entry) {
        const char* name = table[entry];
        int i = 0;
        while (word[i] != 0 && word[i] != ' ' && name[i] == word[i])
            ++i;
        bool ended = word[i] == 0 || word[i] == ' ';
        bool match = ended && (mode != 1 || name[i] == 0);
        if (match) {
            if (candidate)
                return 0;  // ambiguous
            candidate = entry;
            typed = i;
            if (name[i] == 0)
                break;  // exact
            continue;
        }
        if (candidate)
            break;
        if (name[0] != first)
            return 0;
    }
    if (mode == 2 && typedLength)
        *typedLength = typed;
    return candidate;
}

int clauseKeywordEntry(const char* name) {
    for (int e = 1; e <= CLAUSE_KEYWORD_COUNT; ++e)
        if (std::strcmp(g_clauseKeywords[e], name) == 0)
            return e;
    return 0;
}

int clauseKeywordCode(const char* name) {
    int e = clauseKeywordEntry(name);
    return e ? g_clauseKeywordCodes[e] : -1;
}

static const uint8_t* buildCodeToKeyword() {
    static uint8_t table[128];
    for (int e = 1; e <= CLAUSE_KEYWORD_COUNT; ++e)
        table[g_clauseKeywordCodes[e]] = uint8_t(e);
    int fkey = clauseKeywordEntry("FKEY");
    table[38] = uint8_t(fkey);
    table[102] = uint8_t(fkey);
    table[18] = uint8_t(clauseKeywordEntry("USING"));
    // Codes 64 below a condition keyword's own code reach the same keyword
    // (a keyword item keeps only the low 6 bits of its code).
    for (int code : {37, 40, 43, 56, 57, 58, 59, 60, 61, 62, 63})
        table[code] = table[code + 64];
    return table;
}
const uint8_t* const g_codeToKeyword = buildCodeToKeyword();

// Error-condition element: a required, final keyword element with a line
// reference (bits: keyword 0x80, final 0x20, required 0x08, type 6).
static constexpr uint8_t CONDITION_ELEMENT = 0x80 | 0x20 | 0x08 | 6;
const uint8_t g_errorConditionPairs[] = {
    CONDITION_ELEMENT, 96,  CONDITION_ELEMENT, 97,  CONDITION_ELEMENT, 120, CONDITION_ELEMENT, 103,
    CONDITION_ELEMENT, 121, CONDITION_ELEMENT, 107, CONDITION_ELEMENT, 122, CONDITION_ELEMENT, 123,
    CONDITION_ELEMENT, 124, CONDITION_ELEMENT, 125, CONDITION_ELEMENT, 127, CONDITION_ELEMENT, 99,
    CONDITION_ELEMENT, 104, CONDITION_ELEMENT, 98,  CONDITION_ELEMENT, 100, CONDITION_ELEMENT, 110,
    CONDITION_ELEMENT, 126, 0};

const uint8_t* errorConditionPair(int code) {
    for (const uint8_t* p = g_errorConditionPairs; *p; p += 2)
        if (p[1] == code)
            return p;
    return nullptr;
}

int closeClause(uint8_t*& clauseStart, uint8_t*& code) {
    long n = (code - clauseStart - 1) / 2;
    if (n >= 64)
        return 1080;  // too many variables in list
    *clauseStart &= ITEM_CODE_MASK;
    if (n == 1) {
        *clauseStart |= ITEM_ONE;
    } else if (n >= 2) {
        *clauseStart |= ITEM_LIST;
        std::memmove(clauseStart + 2, clauseStart + 1, size_t(2 * n));
        clauseStart[1] = uint8_t(n);
        ++code;
    }
    clauseStart = code;
    return 0;
}

// ---------------------------------------------------------------------------
// Source word normalization

int g_commandError = 0;

int matchKeywordPrefix(const char* keyword, const char* text) {
    int i = 0;
    while (keyword[i]) {
        if (upperChar(text[i]) != keyword[i])
            return 0;
        ++i;
    }
    return i;
}

static bool isOperatorChar(char c) {
    return c != 0 && std::strchr("=<>&|*/+-^~", c) != nullptr;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "ELSE " in any case at text.
static bool atElse(const char* text) {
    return matchKeywordPrefix("ELSE", text) && isBlank(text[4]);
}

int normalizeSourceLine(const char* source, char* out, int outSize, bool noParenthesis) {
    int i = 0, o = 0, depth = 0;
    bool inPlace = source == out;
    // One step of the loop writes at most a few bytes (" AND ", a blank and a
    // character); the runs of quoted text and operators check as they go.
    constexpr int STEP_ROOM = 16;
    auto full = [&] { return o > outSize - STEP_ROOM; };
    if (full())
        return -1060;
    while (isBlank(source[i]))
        ++i;
    auto takeNot = [&]() {
        if (matchKeywordPrefix("NOT", source + i) && isBlank(source[i + 3])) {
            std::memcpy(out + o, "NOT ", 4);
            o += 4;
            i += 3;
            while (isBlank(source[i]))
                ++i;
        }
    };
    takeNot();
    while (source[i]) {
        if (full())
            return -1060;
        char c = source[i];
        if (c == '"' || c == '\'') {
            out[o++] = source[i++];
            while (true) {
                if (source[i] == 0)
                    return -1003;
                if (full())
                    return -1060;
                if (source[i] == c) {
                    if (source[i + 1] == c) {
                        out[o++] = source[i++];
                        out[o++] = source[i++];
                        continue;
                    }
                    out[o++] = source[i++];
                    break;
                }
                out[o++] = source[i++];
            }
            continue;
        }
        if (c == '!')
            break;
        if (o > 0 && atElse(source + i))
            break;
        if (depth == 0 && (c == ',' || c == ';' || (c == ':' && source[i + 1] != '=')))
            break;
        if (!noParenthesis && c == '(') {
            ++depth;
            out[o++] = c;
            ++i;
            continue;
        }
        if (!noParenthesis && c == ')') {
            if (depth == 0) {
                if (inPlace)
                    break;
                return -1020;
            }
            --depth;
            out[o++] = c;
            ++i;
            continue;
        }
        if (isBlank(c)) {
            int j = i;
            while (isBlank(source[j]))
                ++j;
            char next = source[j];
            char prev = o ? out[o - 1] : 0;
            if (o == 3 && std::memcmp(out, "REM", 3) == 0)
                break;
            if (isOperatorChar(prev)) {
                out[o++] = ' ';
                i = j;
                continue;
            }
            // A separator ends the word outside parentheses; inside them it
            // separates items ("A(1 , 2)", "(MAT A$ , MAT B$)").
            if (next == 0 || next == '!' ||
                (depth == 0 && (next == ',' || next == ';' || (next == ':' && source[j + 1] != '=')))) {
                out[o++] = ' ';
                i = j;
                break;
            }
            if ((o == 3 && std::memcmp(out, "MAT", 3) == 0) || atElse(source + j) || next == ')') {
                out[o++] = ' ';
                i = j;
                continue;
            }
            if (next == '(' || isOperatorChar(next) || (next == ':' && source[j + 1] == '=')) {
                out[o++] = ' ';
                i = j;
                if (next == '(') {
                    if (!noParenthesis)
                        ++depth;
                    out[o++] = source[i++];
                } else {
                    out[o++] = source[i++];
                    while (source[i] && std::strchr("=<>&|", source[i])) {
                        if (full())
                            return -1060;
                        out[o++] = source[i++];
                    }
                }
                out[o++] = ' ';
                while (isBlank(source[i]))
                    ++i;
                continue;
            }
            if (matchKeywordPrefix("AND", source + j) && isBlank(source[j + 3])) {
                std::memcpy(out + o, " AND ", 5);
                o += 5;
                i = j + 3;
                while (isBlank(source[i]))
                    ++i;
                takeNot();
                continue;
            }
            if (matchKeywordPrefix("OR", source + j) && isBlank(source[j + 2])) {
                std::memcpy(out + o, " OR ", 4);
                o += 4;
                i = j + 2;
                while (isBlank(source[i]))
                    ++i;
                takeNot();
                continue;
            }
            if (depth == 0)
                break;
            out[o++] = ' ';
            i = j;
            continue;
        }
        out[o++] = upperChar(c);
        ++i;
    }
    if (depth != 0)
        return -1020;
    if (o > 0)
        out[o] = 0;
    return i;
}

int findCommentStart(const char* text, bool form) {
    char quote = 0;
    int lastNonBlank = 0;
    int i = 0;
    for (; text[i]; ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '!') {
            if (form && text[i + 1] == ':') {
                g_commandError = -1100;
                return -1;
            }
            return lastNonBlank;
        }
        if (!isBlank(c))
            lastNonBlank = i + 1;
    }
    return i;
}
