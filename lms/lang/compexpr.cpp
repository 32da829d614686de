// Expression compiler: numeric and string expressions into reverse Polish
// clause code, and the dictionary entries they need.
//
// Operands are written as 2-byte references behind the current item (the
// clause's count byte, or the last operator emitted); an operator closes the
// current item (closeClause sets its operand count) and becomes the current
// item itself, so that the run loop pushes the operands that follow it after
// it has run. Operators wait on a precedence stack whose levels start with
// the bottom marker '?'.
//
// numeric:  operand { binop operand }
// operand:  number | name | name '(' args ')' | FNname ['(' args ')'] | builtin ['(' args ')']
//           | '(' numeric ')' | ('-' | '~' | NOT) operand | (ABS|INT|SGN) '(' numeric ')'
//           | string comparison
// string:   soperand { '&' soperand } [ compare string ]
// soperand: "text" | name$ ['(' args ')'] | name$ '(' n ':' n ')' | FNname$ [...] | builtin$ [...]
//           | '(' string ')'
#include "compiler.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

CompileWork g_compile;

int closeExpressionItem() {
    CompileWork& w = g_compile;
    if (w.exprClause == w.expr) {
        long n = (w.exprCode - w.expr - 1) / 2;
        if (n >= HIGH_TERMINATE_CLAUSE)
            return 1080;
        w.expr[0] = uint8_t(n);
        return 0;
    }
    return closeClause(w.exprClause, w.exprCode);
}

int matchingParen(const char* s, int i) {
    int depth = 0;
    char quote = 0;
    for (; s[i]; ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}


namespace {

constexpr uint8_t BOTTOM = OP_BOTTOM;

uint8_t precedence(uint8_t op) {
    switch (op) {
    case 1: case 2: return 12;
    case 3: case 4: case 5: return 11;
    case 7: return 9;
    case 8: case 9: case 10: return 8;
    case 11: case 12: return 7;
    case 13: case 14: return 4;
    case 17: case 18: case 19: case 20: case 21: case 22: return 6;
    case 31: return 2;
    case 48: return 5;
    case 49: case 50: return 13;
    case 51: case 52: case 53: return 14;
    case 58: case 61: case 62: return 4;
    case 59: return 2;
    case 63: return 1;
    default: return 0;  // 15 and the plain arithmetic codes
    }
}

// Saved state of the expression part, for trying another reading.
struct ExprState {
    int code, clause, opTop;
    size_t pending;
    uint8_t saved[2 * 64 + 4];
    int savedLength;
};

ExprState saveExpr() {
    CompileWork& w = g_compile;
    ExprState s;
    s.code = int(w.exprCode - w.expr);
    s.clause = int(w.exprClause - w.expr);
    s.opTop = w.opTop;
    s.pending = w.pending.size();
    s.savedLength = s.code - s.clause;
    if (s.savedLength > int(sizeof s.saved))
        s.savedLength = sizeof s.saved;
    std::memcpy(s.saved, w.exprClause, size_t(s.savedLength));
    return s;
}

void restoreExpr(const ExprState& s) {
    CompileWork& w = g_compile;
    w.exprCode = w.expr + s.code;
    w.exprClause = w.expr + s.clause;
    w.opTop = s.opTop;
    std::memcpy(w.exprClause, s.saved, size_t(s.savedLength));
    while (w.pending.size() > s.pending) {
        PendingEntry& p = w.pending.back();
        std::free(p.name);
        std::free(p.entry);
        w.pending.pop_back();
    }
}

// Closes the current item and lets the next operator start a new one.
int closeCurrent() {
    CompileWork& w = g_compile;
    bool countByte = w.exprClause == w.expr;
    if (int e = closeExpressionItem())
        return e;
    if (countByte)
        w.exprClause = w.exprCode;
    return 0;
}

int room(int bytes) {
    CompileWork& w = g_compile;
    return (w.exprCode - w.expr) + bytes > EXPR_BUFFER_SIZE ? 1050 : 0;
}

int emitOperand(int value) {
    if (int e = room(2))
        return e;
    writeInt16(g_compile.exprCode, int16_t(value));
    g_compile.exprCode += 2;
    return 0;
}

int emitOperator(uint8_t op) {
    CompileWork& w = g_compile;
    // An operator may not open a clause: the run loop reads the statement
    // item right after a count byte of 0. Only a call without arguments can
    // stand first (PRINT PI, IF ERR THEN): it gets a placeholder operand 0
    // that operator 60 takes off the stack again.
    if (w.exprClause == w.expr && w.exprCode == w.expr + 1) {
        if (int e = emitOperand(0))
            return e;
        if (int e = closeCurrent())
            return e;
        if (int e = room(1))
            return e;
        *w.exprCode = OP_PLACEHOLDER;
        w.exprClause = w.exprCode++;
    }
    if (int e = closeCurrent())
        return e;
    if (int e = room(1))
        return e;
    *w.exprCode = op;
    w.exprClause = w.exprCode++;
    return 0;
}

// Emits a call or reference operator with its count byte and first operand.
int emitCall(uint8_t op, int argCount, int operand) {
    if (int e = emitOperator(op))
        return e;
    CompileWork& w = g_compile;
    if (int e = room(3))
        return e;
    *w.exprCode = uint8_t(argCount & ITEM_CODE_MASK);
    w.exprClause = w.exprCode++;
    writeInt16(w.exprCode, int16_t(operand));
    w.exprCode += 2;
    return 0;
}

int pushOp(uint8_t op) {
    CompileWork& w = g_compile;
    if (w.opTop >= int(sizeof w.opStack))
        return 1050;
    w.opStack[w.opTop++] = op;
    return 0;
}

// Pops and emits stacked operators of at least the given precedence, never
// below the level's bottom marker.
int popDownTo(uint8_t prec) {
    CompileWork& w = g_compile;
    while (w.opTop > 0) {
        uint8_t top = w.opStack[w.opTop - 1];
        if (top == BOTTOM || precedence(top) < prec)
            break;
        w.opTop--;
        if (int e = emitOperator(top))
            return e;
    }
    return 0;
}

// Pushes a binary operator: pops what binds at least as tightly, then
// stacks it; operators of precedence 4 are emitted at once.
int pushOperator(uint8_t op) {
    uint8_t p = precedence(op);
    if (op == OP_ASSIGN || op == OP_SUBSTRING_ASSIGN || op == OP_CONCAT)
        return pushOp(op);
    if (p == 4) {
        // AND/OR: everything tighter than the chain is finished first; a
        // pending assignment stays below the chain.
        if (int e = popDownTo(5))
            return e;
        return emitOperator(op);
    }
    if (int e = popDownTo(p))
        return e;
    return pushOp(op);
}

// Ends a level: emits everything down to its bottom marker and removes it.
int popLevel() {
    CompileWork& w = g_compile;
    while (w.opTop > 0) {
        uint8_t top = w.opStack[--w.opTop];
        if (top == BOTTOM)
            return 0;
        if (int e = emitOperator(top))
            return e;
    }
    return 9997;
}

bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

void skipBlanks(const char* s, int& i) {
    while (s[i] == ' ' || s[i] == '\t')
        ++i;
}

// --- Dictionary references ---------------------------------------------------

// Finds or creates the entry of a name. kind: 0 numeric, 1 string.
int nameReference(const char* name, int length, bool isString, bool isArray, bool isFunction,
                  int& number) {
    CompileWork& w = g_compile;
    DictionaryEntry* e = nullptr;
    if (findDictEntry(true, name, length, false, nullptr, 0, number, e, 0)) {
        if (w.declarationContext && !isFunction) {
            e->declaredFlags = (e->declaredFlags & DECL_DIMENSIONED)
                                   ? uint8_t(e->declaredFlags | DECL_TWICE)
                                   : uint8_t(e->declaredFlags | DECL_DIMENSIONED);
        }
        return 0;
    }
    if (g_dimOnly && !w.declarationContext && !isFunction)
        return 1032;
    int size = isString ? ((DEFAULT_STRING_LENGTH + 92 + 3) & ~3) : ENTRY_BASE_SIZE;
    e = newDictEntry(length, size, name, number);
    if (!e)
        return 9000;
    if (isString) {
        e->flags |= ENTRY_STRING;
        e->declaredLength = e->maxLength = DEFAULT_STRING_LENGTH;
    }
    if (isFunction) {
        e->flags |= ENTRY_FUNCTION;
        e->libraryLink = LIBRARY_LINK_UNRESOLVED;
    } else {
        e->libraryLink = LIBRARY_LINK_NONE;
    }
    if (isArray && !isFunction)
        setEntryLiteralFlags(e);
    if (w.declarationContext && !isFunction)
        e->declaredFlags |= DECL_DIMENSIONED;
    return 0;
}

int numberLiteral(double value, int& number) {
    DictionaryEntry* e = nullptr;
    if (findDictEntry(true, nullptr, 0, false, nullptr, 0, number, e, value))
        return 0;
    e = newDictEntry(0, ENTRY_BASE_SIZE, nullptr, number);
    if (!e)
        return 9000;
    e->flags = ENTRY_LITERAL;
    e->libraryLink = LIBRARY_LINK_NONE;
    std::memcpy(e->inlineValue, &value, sizeof value);
    return 0;
}

// --- Numbers -------------------------------------------------------------------

// Reads a numeric literal: up to 15 integer digits, 9 fraction digits and an
// exponent of 1 to 3 digits not above 307. Returns its length, 0 when the
// text is not a number.
int readNumber(const char* s, double& value) {
    int i = 0, intDigits = 0, fracDigits = 0;
    while (isDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    if (s[i] == '.') {
        ++i;
        while (isDigit(s[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0 || intDigits > 15 || fracDigits > 9)
        return 0;
    int mantissaEnd = i;
    int exponent = 0;
    if (s[i] == 'E' && (isDigit(s[i + 1]) || ((s[i + 1] == '+' || s[i + 1] == '-') && isDigit(s[i + 2])))) {
        int j = i + 1;
        bool negative = false;
        if (s[j] == '+' || s[j] == '-')
            negative = s[j++] == '-';
        int digits = 0;
        while (isDigit(s[j])) {
            exponent = exponent * 10 + (s[j] - '0');
            ++j;
            if (++digits > 3)
                return 0;
        }
        if (exponent > 307)
            return 0;
        if (negative)
            exponent = -exponent;
        i = j;
    } else if (s[i] == 'E' && !isNameChar(s[i + 1])) {
        return 0;  // "1E" is not a number
    }
    if (isLetter(s[i]) || s[i] == '_' || s[i] == '.')
        return 0;
    char buffer[64];
    int n = mantissaEnd;
    std::memcpy(buffer, s, size_t(n));
    n += std::snprintf(buffer + n, sizeof buffer - size_t(n), "e%d", exponent);
    auto r = std::from_chars(buffer, buffer + n, value);
    if (r.ec != std::errc())
        return 0;
    return i;
}

// --- Parsing ---------------------------------------------------------------------

struct Parser;
int numericLevel(const char* s, int& i);
int stringLevel(const char* s, int& i, bool allowAssign);

bool atOperatorEnd(const char* s, int i) {
    char c = s[i];
    return c == 0 || c == ',' || c == ';' || c == ')' || (c == ':' && s[i + 1] != '=');
}

bool startsStringOperand(const char* s, int i) {
    if (s[i] == '"' || s[i] == '\'')
        return true;
    if (!isLetter(s[i]) && s[i] != '_')
        return false;
    int n = isIdentifier(s + i);
    return n > 0 && s[i + n] == '$';
}

// Length of "MAT " before an array name that makes up a whole argument
// (MAT A, MAT N$ followed by ',' or ')'), 0 when the item has no such prefix.
int arrayGroupPrefix(const char* s, int i) {
    if (std::strncmp(s + i, "MAT ", 4) != 0)
        return 0;
    int j = i + 4;
    int n = isIdentifier(s + j);
    if (n == 0 || n > 30)
        return 0;
    j += n;
    if (s[j] == '$')
        ++j;
    skipBlanks(s, j);
    return s[j] == ',' || s[j] == ')' ? 4 : 0;
}

// Argument list of a call or subscript list: "(" item {"," item} ")".
// Records the type of each item (1 string, 2 numeric); a ':' separates two
// items of the extended forms. In the argument list of a built-in an array
// may be written as an array group, MAT before its name; it is passed as the
// bare name is.
int argumentList(const char* s, int& i, uint8_t* types, int& count, bool& sawColon, bool arrayGroups = false) {
    count = 0;
    sawColon = false;
    ++i;  // '('
    while (true) {
        skipBlanks(s, i);
        if (count >= 63)
            return 1080;
        if (arrayGroups)
            i += arrayGroupPrefix(s, i);
        ExprState st = saveExpr();
        int j = i;
        int e = 0;
        if (pushOp(BOTTOM) == 0 && (e = stringLevel(s, j, false)) == 0 && (s[j] == ',' || s[j] == ')' || s[j] == ':')) {
            types[count++] = 1;
        } else {
            if (e && isFinalCompileError(e))
                return e;
            restoreExpr(st);
            j = i;
            if ((e = pushOp(BOTTOM)) != 0)
                return e;
            if ((e = numericLevel(s, j)) != 0)
                return e;
            types[count++] = 2;
        }
        i = j;
        skipBlanks(s, i);
        if (s[i] == ',') {
            ++i;
            continue;
        }
        if (s[i] == ':') {
            sawColon = true;
            ++i;
            continue;
        }
        if (s[i] == ')') {
            ++i;
            return 0;
        }
        return 1040;
    }
}

// A lone integer literal below 64 as a subscript.
int constantSubscript(const char* s, int i) {
    int j = i + 1, v = 0, digits = 0;
    skipBlanks(s, j);
    while (isDigit(s[j]) && digits < 3) {
        v = v * 10 + (s[j++] - '0');
        ++digits;
    }
    skipBlanks(s, j);
    if (digits == 0 || s[j] != ')' || v >= 64)
        return -1;
    return v;
}

// Set when the operand just read was the target of a substring assignment,
// so that the source operand follows instead of an operator.
bool s_substringTarget = false;

// An unsigned integer literal of at most 8 digits at s[i] (blanks around
// it skipped); -1 when there is none.
int sizeLiteral(const char* s, int& i) {
    skipBlanks(s, i);
    long v = 0;
    int digits = 0;
    while (isDigit(s[i])) {
        if (++digits > 8)
            return -1;
        v = v * 10 + (s[i++] - '0');
    }
    skipBlanks(s, i);
    return digits ? int(v) : -1;
}

// The dictionary slot that holds an entry: pending for this line, or the
// program's own.
DictionaryEntry** entrySlot(int number) {
    for (auto& p : g_compile.pending)
        if (p.dictNumber == number)
            return &p.entry;
    ProgramControlBlock* pcb = t.curpcb;
    if (number >= DICTIONARY_OFFSET && number < DICTIONARY_OFFSET + pcb->dictcnt)
        return &pcb->dictEntryPointer[number];
    return nullptr;
}

// A declaration (DIM): name [ '(' size {',' size} ')' ] [ '*' length ] for
// a string. Sizes and lengths are integer constants; the declared sizes go
// into the entry, which is emitted as a plain operand.
int declareName(const char* s, int& i, const char* name, int nameLength, bool isString) {
    int j = i + nameLength;
    int dims[MAX_ARRAY_DIMENSIONS];
    int count = 0;
    if (s[j] == '(') {
        ++j;
        while (true) {
            if (count >= MAX_ARRAY_DIMENSIONS)
                return 123;
            int v = sizeLiteral(s, j);
            if (v < 0)
                return isString ? 1030 : 1040;
            if (v > 99999999)
                return 120;
            dims[count++] = v;
            if (s[j] == ',') {
                ++j;
                continue;
            }
            if (s[j] != ')')
                return isString ? 1030 : 1040;
            ++j;
            break;
        }
    }
    int length = -1;
    int k = j;
    skipBlanks(s, k);
    if (isString && s[k] == '*') {
        ++k;
        length = sizeLiteral(s, k);
        if (length < 1 || length > 99999999)
            return length < 0 ? 1030 : 4;
        j = k;
    }
    int number = 0;
    if (int e = nameReference(name, nameLength, isString, count > 0, false, number))
        return e;
    DictionaryEntry** slot = entrySlot(number);
    if (!slot || !*slot)
        return 9000;
    DictionaryEntry* e = *slot;
    if (e->isFunction() || e->isLiteral())
        return 1032;
    if (count > 0) {
        e->declaredFlags = uint8_t((e->declaredFlags & ~DECL_DIMS_MASK) | DECL_ARRAY | count);
        e->defaultSize = 0;
        for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
            e->declaredDims[d] = d < count ? dims[d] : 0;
    }
    if (length > 0) {
        int before = entrySize(e);
        int after = (e->declaredFlags & DECL_ARRAY) ? ENTRY_BASE_SIZE : (length + 92 + 3) & ~3;
        if (after > before) {
            // A longer inline string needs a bigger record.
            auto* grown = static_cast<DictionaryEntry*>(std::realloc(e, size_t(after)));
            if (!grown)
                return 9000;
            std::memset(reinterpret_cast<uint8_t*>(grown) + before, 0, size_t(after - before));
            *slot = e = grown;
        }
        e->declaredLength = e->maxLength = length;
    }
    i = j;
    return emitOperand(number);
}

// A name: variable, array element, user function or built-in. The string
// flag is the '$' suffix.
int nameOperand(const char* s, int& i, bool isString) {
    CompileWork& w = g_compile;
    int n = isIdentifier(s + i);
    if (n == 0 || n > 30)
        return isString ? 1030 : 1040;
    const char* name = s + i;
    int nameLength = n + (isString ? 1 : 0);
    int j = i + nameLength;
    bool call = s[j] == '(';
    if (w.declarationContext && !(n >= 2 && name[0] == 'F' && name[1] == 'N'))
        return declareName(s, i, name, nameLength, isString);
    // Built-in functions.
    char word[40];
    std::memcpy(word, name, size_t(nameLength));
    word[nameLength] = 0;
    bool userFunction = n >= 2 && name[0] == 'F' && name[1] == 'N';
    if (!userFunction) {
        int entry = isString ? lookupKeyword(word, g_stringFunctionNames, g_stringFunctionIndex, nullptr)
                             : lookupKeyword(word, g_numericFunctionNames, g_numericFunctionIndex, nullptr);
        if (entry) {
            int fn = isString ? g_stringFunctionCodes[entry] : g_numericFunctionCodes[entry];
            // BELL and NEWPAGE give a character, not a number: they belong in
            // a PRINT list and nowhere else.
            if (!isString && (fn == NUMERIC_FUNCTION_BELL || fn == NUMERIC_FUNCTION_NEWPAGE) && !w.inPrintList)
                return 1042;
            uint8_t types[64];
            int count = 0;
            if (call) {
                i = j;
                bool colon = false;
                if (int e = argumentList(s, i, types, count, colon, true))
                    return e;
                if (colon)
                    return 1042;
            } else {
                i = j;
            }
            if (!call) {
                bool alone = isString ? (fn <= 7 || (fn >= 16 && fn <= 22) || fn == 64)
                                      : (fn <= 28 || fn == 62 || fn == 103);
                if (!alone)
                    return 1042;
            }
            int bad = isString ? checkStringArguments(count, fn, types) : checkNumericArguments(count, fn, types);
            if (bad)
                return 1042;
            uint8_t op = isString ? OP_CALL_STRING : OP_CALL_NUMERIC;
            return emitCall(op, count, fn);
        }
    }
    if (w.libraryContext && userFunction && !call) {
        // LIBRARY list: the function's entry and its number (operator 39).
        int number = 0;
        if (int e = nameReference(name, nameLength, isString, false, true, number))
            return e;
        i = j;
        if (int e = emitOperand(number))
            return e;
        return emitCall(OP_PUSH_CODE, 0, number);
    }
    int number = 0;
    if (int e = nameReference(name, nameLength, isString, call && !userFunction, userFunction, number))
        return e;
    if (userFunction && !call && !w.comparisonContext && w.exprClause == w.expr && w.exprCode == w.expr + 1) {
        // FNname = value inside its multi-line definition: the function's
        // entry is the target of the assignment.
        int k = j;
        skipBlanks(s, k);
        if ((s[k] == '=' && s[k + 1] != '=') || (s[k] == ':' && s[k + 1] == '=')) {
            i = j;
            return emitOperand(number);
        }
    }
    if (userFunction) {
        int count = 0;
        i = j;
        if (call) {
            uint8_t types[64];
            bool colon = false;
            if (int e = argumentList(s, i, types, count, colon))
                return e;
            if (colon)
                return 1040;
        }
        return emitCall(OP_CALL_USER, count, number);
    }
    if (!call) {
        i = j;
        return emitOperand(number);
    }
    // Element, range or substring. The constant-subscript operator cannot
    // open a clause (A(1) = ... as a target): there the subscript is pushed.
    bool clauseStart = w.exprClause == w.expr && w.exprCode == w.expr + 1;
    int sub = clauseStart ? -1 : constantSubscript(s, j);
    // A constant subscript: A(5), or B$(3), an element of a string array
    // (constantSubscript refuses the text when a ':' makes it a substring).
    if (sub >= 0) {
        i = matchingParen(s, j) + 1;
        if (int e = emitOperator(OP_ELEMENT_CONST))
            return e;
        if (int e = room(3))
            return e;
        *w.exprCode = uint8_t(sub);
        w.exprClause = w.exprCode++;
        writeInt16(w.exprCode, int16_t(number));
        w.exprCode += 2;
        return 0;
    }
    i = j;
    uint8_t types[64];
    int count = 0;
    bool colon = false;
    // A substring that is the target of an assignment: A$(p:q) = text.
    int close = matchingParen(s, j);
    int after = close + 1;
    skipBlanks(s, after);
    bool assignTarget = isString && close > 0 && !w.comparisonContext && w.opTop > 0 &&
                        w.opStack[w.opTop - 1] == BOTTOM && w.exprCode == w.expr + 1 &&
                        ((s[after] == '=' && s[after + 1] != '=') || (s[after] == ':' && s[after + 1] == '='));
    if (assignTarget) {
        // Target, start and end pushed; operator 14 runs after the source.
        ExprState st = saveExpr();
        if (int e = emitOperand(number))
            return e;
        int k = i;
        if (int e = argumentList(s, k, types, count, colon))
            return e;
        if (colon) {
            if (count != 2 || types[0] != 2 || types[1] != 2)
                return 1030;
            i = k;
            skipBlanks(s, i);
            i += s[i] == ':' ? 2 : 1;  // '=' or ':='
            s_substringTarget = true;
            return pushOp(OP_SUBSTRING_ASSIGN);
        }
        // An element of a string array as the target: the plain reading.
        restoreExpr(st);
    }
    if (int e = argumentList(s, i, types, count, colon))
        return e;
    for (int k = 0; k < count; ++k)
        if (types[k] != 2)
            return isString ? 1030 : 1040;
    if (colon) {
        if (count != 2)
            return isString ? 1030 : 1040;
        return emitCall(OP_RANGE, 2, number);
    }
    if (count > MAX_ARRAY_DIMENSIONS)
        return 1040;
    return emitCall(OP_ELEMENT, count, number);
}

// A quoted literal (either quote; a doubled quote stands for one).
int quotedOperand(const char* s, int& i) {
    char q = s[i++];
    char buffer[4096];
    int n = 0;
    while (true) {
        if (s[i] == 0)
            return 1003;
        if (s[i] == q) {
            if (s[i + 1] == q) {
                if (n < int(sizeof buffer))
                    buffer[n++] = q;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        if (n < int(sizeof buffer))
            buffer[n++] = s[i];
        ++i;
    }
    int number = 0;
    if (int e = stringLiteral(buffer, n, number))
        return e;
    return emitOperand(number);
}

int comparisonAt(const char* s, int i, uint8_t& op, int& length) {
    struct {
        const char* text;
        uint8_t op;
    } static const forms[] = {{"<>", 21}, {"><", 21}, {"~=", 21}, {">=", 19}, {"=>", 19}, {"<=", 20},
                              {"=<", 20}, {"==", 22}, {">", 17},  {"<", 18},  {"=", 22}};
    for (auto& f : forms) {
        int n = int(std::strlen(f.text));
        if (std::strncmp(s + i, f.text, size_t(n)) == 0) {
            if ((f.op == 17 || f.op == 18) && (s[i + 1] == '<' || s[i + 1] == '>'))
                continue;  // shifts
            op = f.op;
            length = n;
            return 1;
        }
    }
    return 0;
}

// String level: operands joined by '&'; a comparison makes the level
// numeric; '=' or ':=' in assignment position stacks the assignment.
int stringLevel(const char* s, int& i, bool allowAssign) {
    CompileWork& w = g_compile;
    bool sawOperand = false;
    while (true) {
        skipBlanks(s, i);
        char c = s[i];
        if (c == '(') {
            ++i;
            if (int e = pushOp(BOTTOM))
                return e;
            if (int e = stringLevel(s, i, false))
                return e;
            skipBlanks(s, i);
            if (s[i] != ')')
                return 1030;
            ++i;
        } else if (c == '"' || c == '\'') {
            if (int e = quotedOperand(s, i))
                return e;
        } else if (startsStringOperand(s, i)) {
            s_substringTarget = false;
            if (int e = nameOperand(s, i, true))
                return e;
            if (s_substringTarget) {
                s_substringTarget = false;
                continue;
            }
        } else {
            return sawOperand ? 1034 : 1030;
        }
        sawOperand = true;
        skipBlanks(s, i);
        c = s[i];
        if (c == '&' && s[i + 1] != '&') {
            ++i;
            if (int e = pushOperator(OP_CONCAT))
                return e;
            continue;
        }
        if (c == ':' && s[i + 1] == '=') {
            i += 2;
            if (int e = pushOp(OP_ASSIGN))
                return e;
            continue;
        }
        uint8_t op = 0;
        int length = 0;
        if (c == '=' && s[i + 1] != '=' && s[i + 1] != '<' && s[i + 1] != '>' && allowAssign &&
            !w.comparisonContext) {
            ++i;
            if (int e = pushOp(OP_ASSIGN))
                return e;
            continue;
        }
        if (comparisonAt(s, i, op, length)) {
            i += length;
            // A comparison: finish the left side, compare with the right side.
            while (w.opTop > 0 && w.opStack[w.opTop - 1] != BOTTOM) {
                uint8_t top = w.opStack[w.opTop - 1];
                if (top == OP_ASSIGN || top == OP_SUBSTRING_ASSIGN)
                    break;
                w.opTop--;
                if (int e = emitOperator(top))
                    return e;
            }
            if (int e = pushOp(op))
                return e;
            if (int e = pushOp(BOTTOM))
                return e;
            if (int e = stringLevel(s, i, false)) {
                return e == 1030 ? 1034 : e;
            }
            // The comparison has a numeric result: the caller continues in
            // operator position of a numeric expression.
            return popLevel();
        }
        return popLevel();
    }
}

// Numeric level: operands and operators up to the end of the expression or
// a ')' / ',' / ':' of the enclosing list; ends with popLevel.
int numericLevel(const char* s, int& i) {
    CompileWork& w = g_compile;
    int parens = 0;
    // One AND/OR chain per level: chains[0] is the expression's own, chains[k]
    // the one of the k-th open parenthesised group. A group that holds AND or
    // OR gets its own open and close markers, so that the short-circuit skip
    // of an operator outside the group steps over the whole group and a skip
    // that starts inside it ends at its close.
    std::vector<uint8_t> chains(1, 0);
    while (true) {
        // Operand position.
        skipBlanks(s, i);
        char c = s[i];
        if (c == '(') {
            ++i;
            ++parens;
            chains.push_back(0);
            if (int e = pushOp(BOTTOM))
                return e;
            continue;
        }
        if (c == '+') {
            ++i;
            continue;
        }
        if (c == '-' && !(isDigit(s[i + 1]) || s[i + 1] == '.')) {
            ++i;
            if (int e = pushOp(OP_NEGATE))
                return e;
            continue;
        }
        if (c == '~') {
            ++i;
            if (int e = pushOp(OP_NOT_PREFIX))
                return e;
            continue;
        }
        if (std::strncmp(s + i, "NOT ", 4) == 0) {
            i += 4;
            if (int e = pushOp(OP_NOT_WORD))
                return e;
            continue;
        }
        if ((std::strncmp(s + i, "ABS(", 4) == 0 || std::strncmp(s + i, "INT(", 4) == 0 ||
             std::strncmp(s + i, "SGN(", 4) == 0)) {
            uint8_t op = s[i] == 'A' ? OP_ABS : s[i] == 'I' ? OP_INT : OP_SGN;
            i += 4;
            ++parens;
            chains.push_back(0);
            if (int e = pushOp(op))
                return e;
            if (int e = pushOp(BOTTOM))
                return e;
            continue;
        }
        if (isDigit(c) || c == '.' || (c == '-' && (isDigit(s[i + 1]) || s[i + 1] == '.'))) {
            bool negative = c == '-';
            int start = i + (negative ? 1 : 0);
            double value = 0;
            int n = readNumber(s + start, value);
            if (n == 0)
                return 1040;
            i = start + n;
            if (negative)
                value = -value;
            int number = 0;
            if (int e = numberLiteral(value, number))
                return e;
            if (int e = emitOperand(number))
                return e;
        } else if (startsStringOperand(s, i)) {
            // A string comparison inside a numeric expression.
            if (int e = pushOp(BOTTOM))
                return e;
            ExprState st = saveExpr();
            int opTopBefore = w.opTop;
            int e = stringLevel(s, i, false);
            if (e)
                return e == 1030 || e == 1034 ? 1036 : e;
            (void)st;
            (void)opTopBefore;
            // stringLevel only succeeds as a number when it compared.
            uint8_t last = w.exprClause[0] & ITEM_CODE_MASK;
            if (!(last >= OP_GREATER && last <= OP_EQUAL))
                return 1036;
        } else if (isLetter(c) || c == '_') {
            if (int e = nameOperand(s, i, false))
                return e;
        } else {
            return 1040;
        }
        // Operator position.
        while (true) {
            skipBlanks(s, i);
            c = s[i];
            if (c == ')' && parens > 0) {
                ++i;
                --parens;
                if (int e = popLevel())
                    return e;
                bool groupChain = chains.back() != 0;
                chains.pop_back();
                if (groupChain)
                    if (int e = emitOperator(OP_CHAIN_CLOSE))
                        return e;
                // ABS, INT and SGN wait below their group.
                if (w.opTop > 0) {
                    uint8_t top = w.opStack[w.opTop - 1];
                    if (top == OP_ABS || top == OP_INT || top == OP_SGN) {
                        w.opTop--;
                        if (int e = emitOperator(top))
                            return e;
                    }
                }
                continue;
            }
            break;
        }
        c = s[i];
        if (atOperatorEnd(s, i)) {
            if (parens > 0)
                return c == 0 ? 1020 : 1040;
            break;
        }
        uint8_t op = 0;
        int length = 1;
        if (std::strncmp(s + i, "**", 2) == 0) {
            op = OP_POWER;
            length = 2;
        } else if (std::strncmp(s + i, "<<", 2) == 0) {
            op = OP_SHIFT_LEFT;
            length = 2;
        } else if (std::strncmp(s + i, ">>", 2) == 0) {
            op = OP_SHIFT_RIGHT;
            length = 2;
        } else if (std::strncmp(s + i, "&&", 2) == 0) {
            op = OP_AND_THEN;
            length = 2;
        } else if (std::strncmp(s + i, "||", 2) == 0) {
            op = OP_OR_ELSE;
            length = 2;
        } else if (std::strncmp(s + i, "AND ", 4) == 0 || std::strncmp(s + i, "AND(", 4) == 0) {
            op = OP_AND_THEN;
            length = 3;
        } else if (std::strncmp(s + i, "OR ", 3) == 0 || std::strncmp(s + i, "OR(", 3) == 0) {
            op = OP_OR_ELSE;
            length = 2;
        } else if (c == ':' && s[i + 1] == '=') {
            op = OP_ASSIGN;
            length = 2;
        } else if (c == '*') {
            op = OP_MULTIPLY;
        } else if (c == '/') {
            op = OP_DIVIDE;
        } else if (c == '%') {
            op = OP_REMAINDER;
        } else if (c == '+') {
            op = OP_ADD;
        } else if (c == '-') {
            op = OP_SUBTRACT;
        } else if (c == '=' && !w.comparisonContext && s[i + 1] != '=' && s[i + 1] != '<' && s[i + 1] != '>') {
            op = OP_ASSIGN;
        } else if (!comparisonAt(s, i, op, length)) {
            break;  // an unexpected character ends the expression
        }
        i += length;
        if (op == OP_AND_THEN || op == OP_OR_ELSE) {
            uint8_t& open = chains[size_t(parens)];
            if (!open) {
                if (int e = popDownTo(5))
                    return e;
                if (int e = emitOperator(OP_CHAIN_OPEN))
                    return e;
                open = 1;
            }
        }
        if (int e = pushOperator(op))
            return e;
    }
    if (chains[0]) {
        // Close the chain only when something stays stacked below it.
        if (int e = popDownTo(5))
            return e;
        if (w.opTop > 0 && w.opStack[w.opTop - 1] != BOTTOM)
            if (int e = emitOperator(OP_CHAIN_CLOSE))
                return e;
    }
    return popLevel();
}

}  // namespace

// ---------------------------------------------------------------------------

bool isLiteralEntry(int number) {
    DictionaryEntry** slot = entrySlot(number);
    return slot && *slot && (*slot)->isLiteral();
}

int compileArrayReference(const char* text, int argCount) {
    CompileWork& w = g_compile;
    int i = 0;
    skipBlanks(text, i);
    int n = isIdentifier(text + i);
    if (n == 0 || n > 30 || (n >= 2 && text[i] == 'F' && text[i + 1] == 'N'))
        return -1006;
    bool isString = text[i + n] == '$';
    int nameLength = n + (isString ? 1 : 0);
    int number = 0;
    int e = nameReference(text + i, nameLength, isString, true, false, number);
    if (e == 0) {
        DictionaryEntry** slot = entrySlot(number);
        if (slot && *slot && ((*slot)->isLiteral() || (*slot)->isFunction()))
            e = 1006;
    }
    if (e == 0)
        e = argCount >= 0 ? emitCall(OP_REDIM, argCount, number) : emitOperand(number);
    if (e) {
        w.errorPosition = i;
        return -e;
    }
    return i + nameLength;
}

int compileImmediateOperand(int code) {
    lmassert(code >= 0 && code < 256);
    return emitOperand(code);
}

int isIdentifier(const char* text) {
    if (!isLetter(text[0]) && text[0] != '_')
        return 0;
    int n = 1;
    while (isNameChar(text[n]))
        ++n;
    return n;
}

bool isFinalCompileError(int error) {
    if (error < 0)
        error = -error;
    return error == 1032 || error == 1034 || error == 1042 || error == 1050 || error == 1080 ||
           error == 9000;
}

int compileNumericExpression(const char* text, int* smallInt) {
    CompileWork& w = g_compile;
    if (smallInt) {
        *smallInt = -1;
        int j = 0, v = 0, digits = 0;
        skipBlanks(text, j);
        while (isDigit(text[j]) && digits < 3) {
            v = v * 10 + (text[j++] - '0');
            ++digits;
        }
        int k = j;
        skipBlanks(text, k);
        if (digits > 0 && v < 64 && text[j] != '.' && text[j] != 'E' && atOperatorEnd(text, k)) {
            *smallInt = v;
            return k;
        }
    }
    ExprState st = saveExpr();
    int i = 0;
    int e = pushOp(BOTTOM);
    if (e == 0)
        e = numericLevel(text, i);
    if (e) {
        restoreExpr(st);
        w.errorPosition = i;
        return -e;
    }
    return i;
}

int compileStringExpression(const char* text) {
    CompileWork& w = g_compile;
    ExprState st = saveExpr();
    int i = 0;
    int e = pushOp(BOTTOM);
    if (e == 0)
        e = stringLevel(text, i, true);
    if (e == 0) {
        // A comparison gives a number: not a string expression.
        uint8_t last = w.exprClause[0] & ITEM_CODE_MASK;
        if (w.exprClause != w.expr && last >= OP_GREATER && last <= OP_EQUAL &&
            w.exprCode == w.exprClause + 1)
            e = 1030;
    }
    if (e) {
        restoreExpr(st);
        w.errorPosition = i;
        return -e;
    }
    return i;
}

// ---------------------------------------------------------------------------
// Built-in signatures

namespace {
bool all(int count, const uint8_t* types, int from, uint8_t type) {
    for (int k = from; k < count; ++k)
        if (types[k] != type)
            return false;
    return true;
}
}  // namespace

int checkNumericArguments(int count, int fn, const uint8_t* ty) {
    const uint8_t S = 1, N = 2;
    bool ok = false;
    switch (fn) {
    case 0: case 1: case 2: case 4: case 6: case 7: case 10: case 11: case 14: case 15:
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 28:
        ok = count == 0; break;
    case 5: case 8: case 9: case 13: case 16: case 17: case 18: case 19: case 27:
        ok = count == 0 || (count == 1 && ty[0] == N); break;
    case 12:
        ok = count == 0 || count == 1 || (count == 2 && ty[0] == N) ||
             (count == 3 && ty[0] == N && ty[1] == S && ty[2] == N);
        break;
    case 32: case 33: case 34: case 36: case 115:
        ok = count == 1 && ty[0] == S; break;
    case 37:
        ok = (count == 1 || count == 2) && ty[0] == S; break;
    case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57:
    case 58: case 59: case 60: case 61: case 65: case 68: case 70: case 71: case 72: case 73:
    case 114:
        ok = count == 1 && ty[0] == N; break;
    case 62:
        ok = count <= 2 && all(count, ty, 0, N); break;
    case 66: case 67: case 69: case 74:
        ok = (count == 1 || count == 2) && all(count, ty, 0, N); break;
    case 64:
        ok = count >= 1 && count <= 3 && ty[0] == N && (count < 2 || ty[1] == S) && (count < 3 || ty[2] == N);
        break;
    case 96: case 97:
        ok = count >= 2 && all(count, ty, 0, N); break;
    case 98: case 99: case 100:
        ok = count == 2 && all(count, ty, 0, N); break;
    case 102:
        ok = (count == 2 || count == 3) && ty[0] == S && ty[1] == S && (count < 3 || ty[2] == N); break;
    case 103:
        ok = count == 0 || count == 1 || (count == 2 && ty[0] == N && ty[1] == S); break;
    case 107:
        ok = count == 2 && ty[0] == N && ty[1] == S; break;
    case 104:
        ok = count == 1 || (count == 2 && ty[1] == S); break;
    case 106:
        ok = count >= 1 && count <= 4 && all(count, ty, 0, S); break;
    case 112:
        ok = count == 1 || (count == 2 && ty[1] == N); break;
    case 113:
        ok = (count == 2 || count == 3) && ty[0] == ty[1] && (count < 3 || ty[2] == N); break;
    case 116: case 117:
        ok = count >= 2 && count <= 4 && all(count, ty, 0, S); break;
    case 128:
        ok = count >= 2 && ty[0] == S && ty[1] == S; break;
    case 129:
        ok = count >= 1 && ty[0] == S; break;
    case 105:
    default:
        ok = false;
    }
    return ok ? 0 : -1;
}

int checkStringArguments(int count, int fn, const uint8_t* ty) {
    const uint8_t S = 1, N = 2;
    bool ok = false;
    switch (fn) {
    case 0:
        ok = count <= 2 && all(count, ty, 0, N); break;
    case 1: case 3: case 4: case 5: case 6: case 7:
        ok = count == 0; break;
    case 32: case 33: case 44: case 119: case 120:
        ok = (count == 1 || count == 2) && all(count, ty, 0, S); break;
    case 16: case 18: case 20:
        ok = count == 0 || (count == 1 && ty[0] == S); break;
    case 17:
        ok = count == 0 || count == 1 || (count == 2 && ty[0] == N && ty[1] == S); break;
    case 19: case 21: case 22:
        ok = count == 0 || (count == 1 && ty[0] == N); break;
    case 34: case 35: case 36: case 37: case 38: case 40: case 112: case 113:
        ok = count == 1 && ty[0] == S; break;
    case 42:
        ok = count >= 1 && count <= 3 && ty[0] == S; break;
    case 48: case 49: case 66:
        ok = count == 1 && ty[0] == N; break;
    case 64:
        ok = count == 0 || (count == 1 && ty[0] == N) || (count == 2 && ty[0] == N && ty[1] == S); break;
    case 80: case 101:
        ok = count == 2 && ty[0] == S && ty[1] == N; break;
    case 81: case 82:
        ok = (count == 2 || count == 3) && ty[0] == S && ty[1] == N && (count < 3 || ty[2] == S); break;
    case 83:
        ok = (count == 1 || count == 2) && ty[0] == S && (count < 2 || ty[1] == N); break;
    case 96:
        ok = count == 3 ? all(count, ty, 0, S)
                        : count == 4 && ty[0] == S && ty[1] == N && ty[2] == S && ty[3] == S;
        break;
    case 97:
        ok = (count == 2 || count == 3) && ty[0] == S && ty[1] == S && (count < 3 || ty[2] == N); break;
    case 98: case 99:
        ok = count >= 2 && all(count, ty, 0, S); break;
    case 114: case 115:
        ok = count == 2 && all(count, ty, 0, S); break;
    case 116:
        // INVOKE$(a$, b$, c): the method's argument may be numbers as well
        // as texts (the component host takes either).
        ok = count == 3 && ty[0] == S && ty[1] == S; break;
    case 117: case 118:
        ok = count >= 1 && count <= 4 && all(count, ty, 0, S); break;
    default:
        ok = false;
    }
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Dictionary entries

int allocateDictEntry(int first, int& number) {
    ProgramControlBlock* pcb = t.curpcb;
    if (first == 0)
        first = DICTIONARY_OFFSET;
    // The scan starts where the index knows no free slot lies below.
    int from = firstFreeDictHint(pcb, first);
    bool fromLowest = from > first || first == DICTIONARY_OFFSET;
    for (int n = from; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        if (!pcb->dictEntryPointer[n] && !pcb->dictNamePointer[n]) {
            if (fromLowest)
                noteLowestFreeDictSlot(pcb, n);
            number = n;
            return 0;
        }
    }
    if (fromLowest)
        noteLowestFreeDictSlot(pcb, DICTIONARY_OFFSET + pcb->dictcnt);
    number = std::max(first, DICTIONARY_OFFSET + pcb->dictcnt);
    if (number - DICTIONARY_OFFSET >= MAX_DICTIONARY_ELEMENTS - 1)
        return 9000;
    if (number - DICTIONARY_OFFSET >= pcb->dictLimit) {
        int limit = std::min(number - DICTIONARY_OFFSET + 1 + 256, MAX_DICTIONARY_ELEMENTS - 1);
        size_t slots = size_t(DICTIONARY_OFFSET + limit);
        auto* names = static_cast<DictName**>(std::calloc(slots, sizeof(DictName*)));
        auto* entries = static_cast<DictionaryEntry**>(std::calloc(slots, sizeof(DictionaryEntry*)));
        if (!names || !entries) {
            std::free(names);
            std::free(entries);
            return 9000;
        }
        if (pcb->dictNamePointer) {
            size_t old = size_t(DICTIONARY_OFFSET + pcb->dictLimit);
            std::memcpy(names, pcb->dictNamePointer, old * sizeof(DictName*));
            std::memcpy(entries, pcb->dictEntryPointer, old * sizeof(DictionaryEntry*));
            std::free(pcb->dictNamePointer);
            std::free(pcb->dictEntryPointer);
        }
        pcb->dictNamePointer = names;
        pcb->dictEntryPointer = entries;
        pcb->dictLimit = limit;
    }
    return 0;
}

static bool literalMatches(DictionaryEntry* e, bool stringLiteral, const char* literal, int length,
                           double value) {
    if (!e || !(e->flags & ENTRY_LITERAL) || (e->flags & ENTRY_SEPARATE))
        return false;
    if (stringLiteral != e->isString())
        return false;
    if (stringLiteral)
        return *e->inlineLength() == length && std::memcmp(e->inlineText(), literal, size_t(length)) == 0;
    double v;
    std::memcpy(&v, e->inlineValue, sizeof v);
    return std::memcmp(&v, &value, sizeof v) == 0;
}

static bool nameMatches(const DictName* d, const char* name, int length) {
    if (!d || d[0] != length)
        return false;
    for (int i = 0; i < length; ++i)
        if (upperChar(char(d[1 + i])) != upperChar(name[i]))
            return false;
    return true;
}

bool findDictEntry(bool searchPending, const char* name, int nameLength, bool stringLit,
                   const char* literal, int literalLength, int& number, DictionaryEntry*& entry,
                   double numericValue) {
    ProgramControlBlock* pcb = t.curpcb;
    if (name) {
        int n = findDictName(pcb, name, nameLength);
        if (n) {
            number = n;
            entry = pcb->dictEntryPointer[n];
            return true;
        }
    } else if (pcb->dictEntryPointer) {
        // A literal found through the index is the same constant; one it
        // does not know is made anew (a second entry of a value is harmless).
        int n = findIndexedLiteral(pcb, stringLit, literal, literalLength, numericValue);
        if (n >= DICTIONARY_OFFSET && n < DICTIONARY_OFFSET + pcb->dictcnt && !pcb->dictNamePointer[n] &&
            literalMatches(pcb->dictEntryPointer[n], stringLit, literal, literalLength, numericValue)) {
            number = n;
            entry = pcb->dictEntryPointer[n];
            return true;
        }
    }
    if (searchPending) {
        for (auto& p : g_compile.pending) {
            bool hit = name ? nameMatches(p.name, name, nameLength)
                            : (!p.name && literalMatches(p.entry, stringLit, literal, literalLength, numericValue));
            if (hit) {
                number = p.dictNumber;
                entry = p.entry;
                return true;
            }
        }
    }
    number = 0;
    entry = nullptr;
    return false;
}

DictionaryEntry* newDictEntry(int nameLength, int valueSize, const char* name, int& number) {
    int first = DICTIONARY_OFFSET;
    for (auto& p : g_compile.pending)
        first = std::max(first, p.dictNumber + 1);
    if (allocateDictEntry(first, number))
        return nullptr;
    if (valueSize < ENTRY_BASE_SIZE)
        valueSize = ENTRY_BASE_SIZE;
    auto* e = static_cast<DictionaryEntry*>(std::calloc(1, size_t((valueSize + 3) & ~3)));
    DictName* d = nullptr;
    if (name) {
        d = static_cast<DictName*>(std::malloc(size_t(nameLength) + 1));
        if (d) {
            d[0] = uint8_t(nameLength);
            for (int i = 0; i < nameLength; ++i)
                d[1 + i] = uint8_t(upperChar(name[i]));
        }
    }
    if (!e || (name && !d)) {
        std::free(e);
        std::free(d);
        return nullptr;
    }
    g_compile.pending.push_back(PendingEntry{number, d, e});
    return e;
}

int stringLiteral(const char* text, int length, int& number) {
    DictionaryEntry* e = nullptr;
    if (findDictEntry(true, nullptr, 0, true, text, length, number, e, 0))
        return 0;
    e = newDictEntry(0, (length + 92 + 3) & ~3, nullptr, number);
    if (!e)
        return 9000;
    e->flags = ENTRY_LITERAL | ENTRY_STRING;
    e->libraryLink = LIBRARY_LINK_NONE;
    e->declaredLength = e->maxLength = length;
    *e->inlineLength() = length;
    std::memcpy(e->inlineText(), text, size_t(length));
    return 0;
}

void removeDictEntry(ProgramControlBlock* pcb, int number) {
    if (number < DICTIONARY_OFFSET || number >= DICTIONARY_OFFSET + pcb->dictcnt)
        return;
    noteDictEntryRemoved(pcb, number);
    DictionaryEntry* e = pcb->dictEntryPointer[number];
    if (e)
        freeEntryData(e);
    std::free(pcb->dictNamePointer[number]);
    std::free(e);
    pcb->dictNamePointer[number] = nullptr;
    pcb->dictEntryPointer[number] = nullptr;
}

void dropPendingEntries() {
    for (auto& p : g_compile.pending) {
        std::free(p.name);
        std::free(p.entry);
    }
    g_compile.pending.clear();
}
