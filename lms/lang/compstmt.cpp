// Statement compiler: syntax programs interpreted per statement, the
// statement special forms, and the split of a source line into statements.
//
// Each statement keyword has a small byte program (g_statementSyntax) that
// lists its elements with alternatives, optional parts, lists and the
// trailing error conditions. The programs are written below in a compact
// notation and translated once:
//   S N E      string / numeric / either expression     S= N=  targets
//   L #        line reference / channel                 none   element without operand
//   KEY        a clause keyword (followed by an operand type when it takes one)
//   [x] x* x$  optional / repeats after a comma / final element
//   ( ((       choice with one / two further alternatives; | ends an alternative
//   .  :  :$   end of statement / colon / colon after which the statement may end
//   commit list %   commit point / print-list start / special-form step
#include "compiler.h"
#include "form.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Syntax byte layout.
constexpr uint8_t SB_CONTROL = 0x40;
constexpr uint8_t SB_KEYWORD = 0x80;
constexpr uint8_t SB_FINAL = 0x20;
constexpr uint8_t SB_REPEAT = 0x10;
constexpr uint8_t SB_REQUIRED = 0x08;
enum { C_END = 0, C_ALT_END, C_CHOICE1, C_CHOICE2, C_COMMIT, C_LIST, C_COLON, C_SPECIAL };
enum { T_NONE = 0, T_STRING, T_NUMERIC, T_EITHER, T_STRING_TARGET, T_NUMERIC_TARGET, T_LINE, T_CHANNEL };

int typeOf(const std::string& tok) {
    if (tok == "S") return T_STRING;
    if (tok == "N") return T_NUMERIC;
    if (tok == "E") return T_EITHER;
    if (tok == "S=") return T_STRING_TARGET;
    if (tok == "N=") return T_NUMERIC_TARGET;
    if (tok == "L") return T_LINE;
    if (tok == "#") return T_CHANNEL;
    if (tok == "none") return T_NONE;
    return -1;
}

// Translates the notation into syntax bytes.
std::vector<uint8_t> translate(const char* text) {
    std::vector<std::string> toks;
    std::string cur;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == 0) {
            if (!cur.empty())
                toks.push_back(cur);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    std::vector<uint8_t> out;
    for (size_t k = 0; k < toks.size(); ++k) {
        std::string tok = toks[k];
        if (tok == ".") { out.push_back(SB_CONTROL | C_END); continue; }
        if (tok == "|") { out.push_back(SB_CONTROL | C_ALT_END); continue; }
        if (tok == "(") { out.push_back(SB_CONTROL | C_CHOICE1); continue; }
        if (tok == "((") { out.push_back(SB_CONTROL | C_CHOICE2); continue; }
        if (tok == "commit") { out.push_back(SB_CONTROL | C_COMMIT); continue; }
        if (tok == "list") { out.push_back(SB_CONTROL | C_LIST); continue; }
        if (tok == ":") { out.push_back(SB_CONTROL | C_COLON); continue; }
        if (tok == ":$") { out.push_back(SB_CONTROL | SB_FINAL | C_COLON); continue; }
        if (tok == "%") { out.push_back(SB_CONTROL | C_SPECIAL); continue; }
        bool optional = false, repeat = false, final = false;
        // Suffixes and brackets; "[KEY TYPE]" spans two tokens.
        std::string a = tok, b;
        if (a[0] == '[') {
            optional = true;
            a = a.substr(1);
            if (a.find(']') == std::string::npos) {
                b = toks[++k];
                tok = b;
            } else {
                tok = a;
            }
        }
        auto strip = [&](std::string& s) {
            while (!s.empty()) {
                char c = s.back();
                if (c == '$' && s.size() > 1) { final = true; s.pop_back(); }
                else if (c == '*') { repeat = true; s.pop_back(); }
                else if (c == ']') { s.pop_back(); }
                else break;
            }
        };
        if (!b.empty()) {
            strip(b);
        } else {
            strip(a);
        }
        // A keyword may carry its operand type as the next token.
        int type = typeOf(a);
        uint8_t flags = uint8_t((optional ? 0 : SB_REQUIRED) | (repeat ? SB_REPEAT : 0) | (final ? SB_FINAL : 0));
        if (type >= 0) {
            out.push_back(uint8_t(flags | type));
            continue;
        }
        int code = clauseKeywordCode(a.c_str());
        lmassert(code >= 0);
        int operand = T_NONE;
        if (!b.empty()) {
            operand = typeOf(b);
        } else if (!optional && k + 1 < toks.size()) {
            std::string nx = toks[k + 1];
            bool nfinal = false, nrepeat = false;
            while (!nx.empty() && (nx.back() == '$' || nx.back() == '*')) {
                (nx.back() == '$' ? nfinal : nrepeat) = true;
                nx.pop_back();
            }
            int t2 = typeOf(nx);
            if (t2 > 0 && !nrepeat) {
                operand = t2;
                ++k;
                if (nfinal)
                    flags |= SB_FINAL;
            }
        }
        out.push_back(uint8_t(SB_KEYWORD | flags | operand));
        out.push_back(uint8_t(code));
    }
    out.push_back(SB_CONTROL | C_END);
    return out;
}

const char* const kSyntax[STATEMENT_KEYWORD_COUNT + 1] = {
    "",
    /* CASE */ "S .",
    /* CHAIN */ "S [FILES] % [E]* .",
    /* CLOSE */ "# ( WAIT= N [FREE] :$ (( FREE | DROP | [RELEASE] :$",
    /* CONTINUE */ "( DO | [FOR] .",
    /* DATA */ "% .",
    /* DEF */ "% .",
    /* DELETE */ "# ( :$ ( KEY= S ( RESERVE :$ [RELEASE] :$ ( LINK= S [RESERVE] [RELEASE] :$ [REC= N] % [RESERVE] [RELEASE] : [none]$",
    /* DIM */ "% E* % .",
    /* DISPLAY */ "[#] ( BUTTONS S : S*$ MENU ( : S S S$ (( TEXT : S$ DATA : S$ STATUS : S$",
    /* DO */ "% .",
    /* END */ "% .",
    /* EXECUTE */ "S$",
    /* EXIT */ "% .",
    /* FNEND */ "% .",
    /* FOR */ "% .",
    /* FORM */ "% .",
    /* GOSUB */ "L .",
    /* GOTO */ "L % .",
    /* IF */ "% .",
    /* IGNORE */ ".",
    /* INPUT */ "[#] [WAIT= N] commit (( FIELDS S [ATTR S] [WAIT= N] [HELP S] : E*$ SELECT S [ATTR S] [WAIT= N] [HELP S] : E*$ ( : E*$ E*$",
    /* LET */ "E$",
    /* LIBRARY */ "( [NOFILES] [S] : % [E]*$ RELEASE [NOFILES] ( S : % [E]*$ S : % E*$",
    /* LINPUT */ "(( commit # [WAIT= N] : | [WAIT= N] : | S=$",
    /* LOOP */ "% .",
    /* MAT */ "% .",
    /* NEXT */ "N= % .",
    /* ON */ "% .",
    /* OPEN */ "# : S (( DISPLAY (( INPUT [SEQUENTIAL]$ OUTPUT [SEQUENTIAL]$ OUTIN [SEQUENTIAL]$ EXTERNAL (( INPUT ( SEQUENTIAL$ [RELATIVE]$ OUTPUT ( SEQUENTIAL$ [RELATIVE]$ OUTIN ( SEQUENTIAL$ [RELATIVE]$ ( INTERNAL (( INPUT (( SEQUENTIAL$ RELATIVE$ [KEYED]$ OUTPUT (( SEQUENTIAL$ RELATIVE$ [KEYED]$ OUTIN (( SEQUENTIAL$ RELATIVE$ [KEYED]$ ( SQL S OUTIN$ SQL OUTIN$",
    /* OPTION */ "% .",
    /* PAUSE */ ".",
    /* PRINT */ "(( [#] (( FIELDS S [HELP S] : E*$ USING L [WAIT= N] : [E]*$ USING S [WAIT= N] : [E]*$ ( # [WAIT= N] : list [E]*$ [#] ( BORDER S : [S]$ BORDER : S$ list [E]*$",
    /* RANDOMIZE */ ".",
    /* READ */ "( % E*$ % # (( USING L | USING S | ( KEY= S [WAIT= N] (( RESERVE : % [E]*$ RELEASE : % [E]*$ % [ATTN] : % [E]*$ ( KEY>= S [WAIT= N] (( RESERVE : % [E]*$ RELEASE : % [E]*$ % [ATTN] : % [E]*$ ( SEARCH= S [WAIT= N] (( RESERVE : % [E]*$ RELEASE : % [E]*$ % [ATTN] : % [E]*$ ( SEARCH>= S [WAIT= N] (( RESERVE : % [E]*$ RELEASE : % [E]*$ % [ATTN] : % [E]*$ ( POS= N [WAIT= N] ( RESERVE : % [E]*$ [RELEASE] : % [E]*$ [LINK= S] [REC= N] % [WAIT= N] (( RESERVE | RELEASE | % [ATTN] : % [E]*$",
    /* RELEASE */ "# :$",
    /* REM */ ".",
    /* REREAD */ "# (( USING L | USING S | (( RESERVE | RELEASE | : % [E]*$",
    /* RESERVE */ "# :$",
    /* RESTORE */ "( L . ( # ( KEY= S ( RESERVE :$ [RELEASE] :$ ( KEY>= S ( RESERVE :$ [RELEASE] :$ ( SEARCH= S ( RESERVE :$ [RELEASE] :$ ( SEARCH>= S ( RESERVE :$ [RELEASE] :$ ( POS= N ( RESERVE :$ [RELEASE] :$ [LINK= S] [REC= N] % ( RESERVE :$ [RELEASE] :$ .",
    /* RETRY */ "% .",
    /* RETURN */ ".",
    /* REWRITE */ "# (( USING L | USING S | [KEY= S] [POS= N] [LINK= S] [REC= N] % (( RESERVE | RELEASE | : [E]*$",
    /* RINPUT */ "[#] [WAIT= N] commit (( FIELDS S [ATTR S] [WAIT= N] [HELP S] : E*$ SELECT S [ATTR S] [WAIT= N] [HELP S] : E*$ ( : E*$ E*$",
    /* SELECT */ "S .",
    /* STOP */ "[N] .",
    /* SYSTEM */ ".",
    /* TRACE */ "commit (( PRINT . OFF . [ON] .",
    /* USE */ "% .",
    /* WRITE */ "# (( USING L | USING S | (( REC= N | POS= N | [WAIT= N] (( RESERVE | RELEASE | : [E]*$",
};

}  // namespace

const std::vector<uint8_t> g_statementSyntax[STATEMENT_KEYWORD_COUNT + 1] = {
#define P(i) translate(kSyntax[i])
    {}, P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(10), P(11), P(12), P(13), P(14),
    P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24), P(25), P(26), P(27),
    P(28), P(29), P(30), P(31), P(32), P(33), P(34), P(35), P(36), P(37), P(38), P(39), P(40),
    P(41), P(42), P(43), P(44), P(45), P(46), P(47), P(48), P(49),
#undef P
};

namespace {

CompileWork& W = g_compile;

// --- Statement-part emission ------------------------------------------------

int stmtRoom(int n) { return (W.stmtCode - W.stmt) + n > STMT_BUFFER_SIZE ? 1050 : 0; }

int stmtItem(uint8_t byte) {
    if (W.stmtClause)
        if (int e = closeClause(W.stmtClause, W.stmtCode))
            return e;
    if (int e = stmtRoom(1))
        return e;
    W.stmtClause = W.stmtCode;
    *W.stmtCode++ = byte & ITEM_CODE_MASK;
    return 0;
}

int stmtOperand(int value) {
    if (int e = stmtRoom(2))
        return e;
    writeInt16(W.stmtCode, int16_t(value));
    W.stmtCode += 2;
    return 0;
}

void skipBlanks(const char* s, int& i) {
    while (s[i] == ' ' || s[i] == '\t')
        ++i;
}

void displayText(const char* text, int n) { W.display.append(text, size_t(n)); }

// A ',' or ';' separator at s[at] as typed: the character, and one blank
// after it only when the source had one (a run of blanks counts as one).
void displaySeparator(const char* s, int at) {
    W.display += s[at];
    if (s[at + 1] == ' ' || s[at + 1] == '\t')
        W.display += ' ';
    W.lastTokenStart = -1;
}

// Byte-5 token of expression text, appended to the previous one when it
// directly follows it.
void displayExpression(const char* text, int n) {
    if (W.lastTokenStart >= 0 && size_t(W.lastTokenStart) + 2 + size_t(W.display[size_t(W.lastTokenStart) + 1] & 0xFF) == W.display.size() &&
        (W.display[size_t(W.lastTokenStart) + 1] & 0xFF) + n < 256) {
        W.display.append(text, size_t(n));
        W.display[size_t(W.lastTokenStart) + 1] = char((W.display[size_t(W.lastTokenStart) + 1] & 0xFF) + n);
        return;
    }
    while (n > 0) {
        int part = n > 255 ? 255 : n;
        W.lastTokenStart = int(W.display.size());
        W.display += char(5);
        W.display += char(part);
        W.display.append(text, size_t(part));
        text += part;
        n -= part;
    }
}

// The size of the word buffers of the statement compiler.
constexpr int WORD_BUFFER = 2048;

// The next normalized word at the source position into word (WORD_BUFFER
// bytes): its source length, or a negative error.
int nextWord(const char* s, int i, char* word) {
    word[0] = 0;
    int n = normalizeSourceLine(s + i, word, WORD_BUFFER);
    return n;
}

// Length of the numeric word (a line-number or label word).
bool wordEnds(char c) { return c == 0 || c == ' ' || c == ',' || c == ':' || c == ';' || c == '!'; }

}  // namespace

int compileLineReference(const char* word) {
    ProgramControlBlock* pcb = t.curpcb;
    int n = 0;
    if (isDigit(word[0])) {
        long number = 0;
        while (isDigit(word[n])) {
            number = number * 10 + (word[n] - '0');
            if (number > 1000000)
                number = 1000000;
            ++n;
        }
        if (!wordEnds(word[n]) || number < 1 || number > MAX_LINE_NUMBER)
            return -1012;
        W.display += char(3);
        W.display += char(n);
        W.display.append(word, size_t(n));
        W.lastTokenStart = -1;
        LineTableEntry* entry = nullptr;
        int index = findProgramLine(int(number), pcb, &entry);
        W.lineFlags |= 0x20000000;
        if (index < 0) {
            W.unresolved = true;
            pcb->linkFlags &= ~LINK_LINKED;
            W.lineFlags |= LF_NEEDS_LINK;
            if (int e = stmtOperand(LINE_NONE))
                return -e;
        } else {
            entry->lineNumber |= LF_JUMP_TARGET;
            if (int e = stmtOperand(index))
                return -e;
        }
        return n;
    }
    n = isIdentifier(word);
    if (n == 0 || n > 30 || !wordEnds(word[n]))
        return -1140;
    // A label not defined yet stays unresolved until the link pass.
    W.display += char(4);
    W.display += char(n);
    W.display.append(word, size_t(n));
    W.lastTokenStart = -1;
    W.lineFlags |= LF_LABEL_REF;
    int index = findLabel(pcb, word, n);
    if (index < 0) {
        W.unresolved = true;
        W.lineFlags |= LF_NEEDS_LINK;
        pcb->linkFlags &= ~LINK_LINKED;
    } else {
        pcb->lineptr[index].lineNumber |= LF_JUMP_TARGET;
    }
    if (int e = stmtOperand(index < 0 ? LINE_NONE : index))
        return -e;
    return n;
}

// The next word as a line reference (a number or a label), compiled as an
// operand of the current item: 0, or 1012 when there is no word, or the
// reference's error. The position moves past the word.
static int readLineReference(const char* s, int& pos, char* word) {
    int n = nextWord(s, pos, word);
    if (n <= 0)
        return 1012;
    int r = compileLineReference(word);
    if (r < 0)
        return -r;
    pos += n;
    return 0;
}

int findLabel(ProgramControlBlock* pcb, const char* name, int length) {
    if (length <= 0 || length > 30)
        return -1;
    int steps = 0;
    for (int index = pcb->startLine; index >= 0 && index < pcb->m_lineCount && steps++ <= pcb->m_lineCount;
         index = pcb->lineptr[index].next()) {
        LineTableEntry& e = pcb->lineptr[index];
        if (!e.codePointer)
            continue;
        auto* block = reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
        const uint8_t* d = block->displayText();
        int dl = block->displayLength();
        if (dl < 2 || d[0] != 4 || d[1] != length || dl < 2 + length)
            continue;
        bool same = true;
        for (int k = 0; k < length && same; ++k)
            same = upperChar(char(d[2 + k])) == upperChar(name[k]);
        if (same)
            return index;
    }
    return -1;
}

namespace {

// --- Statement interpreter ---------------------------------------------------

struct SavedState {
    int source;
    size_t display;
    int exprCode, exprClause, opTop;
    size_t pending;
    int stmtCode, stmtClause;
    uint8_t expr[EXPR_BUFFER_SIZE + 8];
    uint8_t stmt[STMT_BUFFER_SIZE + 8];
    int commit, rawCount, listStart, lastValueAt;
    bool inPrintList, colonSeen, keywordSeen, fieldsSeen;
};

constexpr size_t MAX_SAVED_STATES = 7;

// An open choice: how many of its saved states are still unused.
struct Choice {
    int statesLeft;
};

struct Interp {
    const char* src;
    int pos;
    const std::vector<uint8_t>* prog;
    size_t pc;
    std::vector<SavedState> states;
    std::vector<Choice> choices;
    int commit = 0;
    int lastError = 1006;
    int specialStep = 0;
    int listStart = -1;
    bool keywordSeen = false;   // a keyword clause has been emitted
    bool fieldsSeen = false;    // the statement's FIELDS keyword: its list takes MAT arrays
    uint8_t rawList[256];
    int rawCount = 0;
    int lastValueAt = -1;       // rawCount when the last print value was compiled
};

void saveState(Interp& in) {
    SavedState& s = in.states.emplace_back();
    s.source = in.pos;
    s.display = W.display.size();
    s.exprCode = int(W.exprCode - W.expr);
    s.exprClause = int(W.exprClause - W.expr);
    s.opTop = W.opTop;
    s.pending = W.pending.size();
    std::memcpy(s.expr, W.expr, size_t(s.exprCode));
    s.stmtCode = int(W.stmtCode - W.stmt);
    s.stmtClause = W.stmtClause ? int(W.stmtClause - W.stmt) : -1;
    std::memcpy(s.stmt, W.stmt, size_t(s.stmtCode));
    s.commit = in.commit;
    s.rawCount = in.rawCount;
    s.lastValueAt = in.lastValueAt;
    s.listStart = in.listStart;
    s.inPrintList = W.inPrintList;
    s.colonSeen = W.colonSeen;
    s.keywordSeen = in.keywordSeen;
    s.fieldsSeen = in.fieldsSeen;
}

// Restores and drops the newest saved state (the byte images undo any count
// byte that a clause close inserted since).
void restoreState(Interp& in) {
    SavedState& s = in.states.back();
    in.pos = s.source;
    W.display.resize(s.display);
    W.exprCode = W.expr + s.exprCode;
    W.exprClause = W.expr + s.exprClause;
    W.opTop = s.opTop;
    std::memcpy(W.expr, s.expr, size_t(s.exprCode));
    while (W.pending.size() > s.pending) {
        std::free(W.pending.back().name);
        std::free(W.pending.back().entry);
        W.pending.pop_back();
    }
    W.stmtCode = W.stmt + s.stmtCode;
    W.stmtClause = s.stmtClause >= 0 ? W.stmt + s.stmtClause : nullptr;
    std::memcpy(W.stmt, s.stmt, size_t(s.stmtCode));
    in.commit = s.commit;
    in.rawCount = s.rawCount;
    in.lastValueAt = s.lastValueAt;
    in.listStart = s.listStart;
    W.inPrintList = s.inPrintList;
    W.colonSeen = s.colonSeen;
    in.keywordSeen = s.keywordSeen;
    in.fieldsSeen = s.fieldsSeen;
    W.lastTokenStart = -1;
    in.states.pop_back();
}

size_t stepSyntax(const std::vector<uint8_t>& p, size_t k) {
    return (!(p[k] & SB_CONTROL) && (p[k] & SB_KEYWORD)) ? k + 2 : k + 1;
}

// Skips forward from k until `levels` alternatives have closed: a choice
// opens one (or two) levels; the end of a statement, the end of an
// alternative and every final element or final colon close one. Returns the
// position after the closing byte, or the program's end.
size_t skipAlternatives(const std::vector<uint8_t>& p, size_t k, int levels) {
    int depth = 0;
    while (k < p.size() && levels > 0) {
        uint8_t b = p[k];
        int op = b & 7;
        if ((b & SB_CONTROL) && op == C_CHOICE1)
            depth += 1;
        else if ((b & SB_CONTROL) && op == C_CHOICE2)
            depth += 2;
        else if (((b & SB_CONTROL) && (op == C_END || op == C_ALT_END)) || (b & SB_FINAL)) {
            if (depth > 0)
                --depth;
            else
                --levels;
        }
        k = stepSyntax(p, k);
    }
    return k;
}

// Failure of the element at elementPc: after a commit it is a syntax error;
// otherwise the newest unused state is restored and compilation continues
// with the next alternative. Returns 0 to continue, or the error.
int failElement(Interp& in, int error, size_t elementPc) {
    in.lastError = error;
    if (in.commit > 1)
        return 1006;
    while (!in.choices.empty() && in.choices.back().statesLeft == 0)
        in.choices.pop_back();
    if (in.choices.empty())
        return error;
    in.choices.back().statesLeft--;
    restoreState(in);
    in.pc = skipAlternatives(*in.prog, elementPc, 1);
    return 0;
}

constexpr int NOT_AN_ARRAY_FORM = 0;

// "MAT " and an array name at word[i] (blanks skipped): the array's entry
// as an operand, as its bare name compiles. The characters consumed, or a
// negative error (1033 when the item is not written with MAT).
int matArrayItem(const char* word, int i) {
    int start = i;
    skipBlanks(word, i);
    if (matchKeywordPrefix("MAT ", word + i) != 4)
        return -1033;
    i += 4;
    int r = compileArrayReference(word + i, -1);
    if (r < 0)
        return r;
    i += r;
    skipBlanks(word, i);
    return i - start;
}

// "MAT A" (or "MAT A$") as a whole list item: the array's entry as an
// operand, as its bare name compiles. The characters consumed,
// NOT_AN_ARRAY_FORM when the word is not written with MAT, or a negative
// error.
int wholeArrayWord(const char* word) {
    int i = 0;
    skipBlanks(word, i);
    if (matchKeywordPrefix("MAT ", word + i) != 4)
        return NOT_AN_ARRAY_FORM;
    int r = matArrayItem(word, i);
    return r < 0 ? r : i + r;
}

// READ, REREAD, INPUT and RINPUT take whole arrays in their lists: "MAT A"
// fills every element of the array in storage order. (The FIELDS forms of
// INPUT and RINPUT have array forms of their own, fieldsArrayWord.)
bool readsArrays() {
    return W.statementEntry == SE_READ || W.statementEntry == SE_REREAD || W.statementEntry == SE_INPUT ||
           W.statementEntry == SE_RINPUT;
}

// An item of a FIELDS statement's list written with MAT: "MAT A$" is the
// whole array (the client takes it as the bare name, so a grid or list field
// gets it whole); "(MAT A$, MAT B)" is a group of arrays whose elements fill
// the fields in parallel, its item count going first as an immediate
// operand. The characters consumed, NOT_AN_ARRAY_FORM when the word is
// neither form, or a negative error.
int fieldsArrayWord(const char* word) {
    if (int r = wholeArrayWord(word); r != NOT_AN_ARRAY_FORM)
        return r;
    int i = 0;
    skipBlanks(word, i);
    if (word[i] != '(')
        return NOT_AN_ARRAY_FORM;
    int j = i + 1;
    skipBlanks(word, j);
    if (matchKeywordPrefix("MAT ", word + j) != 4)
        return NOT_AN_ARRAY_FORM;
    int close = matchingParen(word, i);
    if (close < 0)
        return -1020;
    int items = 1;
    for (int k = j; k < close; ++k)
        if (word[k] == ',')
            ++items;
    if (items > 255)
        return -1080;
    if (int e = compileImmediateOperand(items))
        return -e;
    for (int k = 0; k < items; ++k) {
        int m = matArrayItem(word, j);
        if (m < 0)
            return m;
        j += m;
        if (word[j] != (k + 1 < items ? ',' : ')'))
            return -1033;
        ++j;
    }
    return j;
}

// Compiles an expression element from the next word. Returns 0, or an error
// that fails the element (positive) / ends the statement (negative).
int expressionElement(Interp& in, int type) {
    char word[WORD_BUFFER];
    int n = nextWord(in.src, in.pos, word);
    if (n < 0)
        return -(-n);
    if (n == 0 || word[0] == 0)
        return 1026;
    int wordStart = in.pos;
    skipBlanks(in.src, wordStart);
    // The word may end at a blank before the next element (IF, FOR, ON).
    W.targetMode = type == T_STRING_TARGET || type == T_NUMERIC_TARGET;
    const uint8_t* elementCode = W.exprCode;
    int r = type != T_EITHER                    ? NOT_AN_ARRAY_FORM
            : in.fieldsSeen && W.colonSeen    ? fieldsArrayWord(word)
            : !in.fieldsSeen && readsArrays() ? wholeArrayWord(word)
                                              : NOT_AN_ARRAY_FORM;
    if (r != NOT_AN_ARRAY_FORM) {
        if (r < 0) {
            // The list is committed to arrays here: no other reading helps.
            W.errorPosition = wordStart;
            return r;
        }
    } else if (type == T_STRING || type == T_EITHER || type == T_STRING_TARGET) {
        r = compileStringExpression(word);
        if (r < 0 && type == T_EITHER && !isFinalCompileError(r))
            r = compileNumericExpression(word);
        if (r < 0 && type == T_EITHER && !isFinalCompileError(r) && r != -1011)
            r = -1026;
    } else {
        r = compileNumericExpression(word);
    }
    if (r < 0) {
        int e = -r;
        W.errorPosition = wordStart;
        if (e == 1011 || e == 1032 || e == 1042 || e == 1050 || e == 1080 || e == 9000)
            return -e;
        if (e == 1034)
            return -1030;
        return e;
    }
    // The whole word must be the expression.
    int k = r;
    while (word[k] == ' ')
        ++k;
    if (word[k] != 0)
        return type == T_STRING ? 1030 : 1026;
    // A value read by INPUT, LINPUT, RINPUT, READ or REREAD needs a variable
    // to go to: a literal there is refused at entry.
    bool receives = W.targetMode || (type == T_EITHER && (W.statementEntry == SE_INPUT || W.statementEntry == SE_RINPUT ||
                                                          W.statementEntry == SE_READ || W.statementEntry == SE_REREAD));
    if (receives && W.exprCode - elementCode == 2 && isLiteralEntry(readInt16(elementCode))) {
        W.errorPosition = wordStart;
        return -326;  // can't assign a value to a literal: no other reading helps
    }
    W.lineFlags |= LF_EXPRESSIONS;
    int len = int(std::strlen(word));
    while (len > 0 && word[len - 1] == ' ')
        --len;
    displayExpression(word, len);
    in.pos += n;
    return 0;
}

// Keyword element: the next word must be the keyword (any leading part of it
// of at least one character, or three in ON; "KEY=" style keywords match
// through the '=').
int keywordElement(Interp& in, int code, int operandType) {
    int entry = g_codeToKeyword[code & 0x7F];
    if (!entry)
        return 1022;
    const char* name = g_clauseKeywords[entry];
    int i = in.pos;
    skipBlanks(in.src, i);
    int n = 0;
    size_t nameLength = std::strlen(name);
    bool eqForm = name[nameLength - 1] == '=';
    if (eqForm) {
        while (n < int(nameLength) - 1 && upperChar(in.src[i + n]) == name[n])
            ++n;
        if (n != int(nameLength) - 1)
            return 1022;
        int j = i + n;
        skipBlanks(in.src, j);
        if (std::strcmp(name, "KEY>=") == 0 || std::strcmp(name, "SEARCH>=") == 0) {
            // handled by the loop above including '>'
        }
        if (in.src[j] != '=' || in.src[j + 1] == '>')
            return 1022;
        n = j + 1 - i;
    } else {
        while (isLetter(in.src[i + n]) && upperChar(in.src[i + n]) == name[n])
            ++n;
        if (n == 0 || isLetter(in.src[i + n]) || isDigit(in.src[i + n]) || in.src[i + n] == '$' ||
            in.src[i + n] == '_')
            return 1022;
        if (n < int(nameLength) && W.statementEntry == SE_ON && n < 3)
            return 1022;
    }
    W.display += char(2);
    W.display += char(code);
    W.lastTokenStart = -1;
    if (int e = stmtItem(uint8_t(code)))
        return -e;
    in.keywordSeen = true;
    if (code == CK_FIELDS)
        in.fieldsSeen = true;
    in.pos = i + n;
    if (in.commit)
        ++in.commit;
    if (operandType == T_NONE)
        return 0;
    W.display += ' ';
    if (operandType == T_LINE) {
        char word[WORD_BUFFER];
        int m = nextWord(in.src, in.pos, word);
        if (m <= 0)
            return 1012;
        int upper = m;
        if (W.conditionSeen && (std::strcmp(word, "IGNORE") == 0 || std::strcmp(word, "SYSTEM") == 0) &&
            !g_disableIgnoreSystemTargets) {
            displayExpression(word, int(std::strlen(word)));
            if (int e = stmtOperand(word[0] == 'I' ? ON_TARGET_IGNORE : ON_TARGET_SYSTEM))
                return -e;
            in.pos += upper;
            return 0;
        }
        int r = compileLineReference(word);
        if (r < 0)
            return -r;  // fails the element: USING with a text is another alternative
        in.pos += upper;
        return 0;
    }
    return expressionElement(in, operandType);
}

int channelElement(Interp& in) {
    int i = in.pos;
    skipBlanks(in.src, i);
    if (in.src[i] != '#')
        return 4100;
    if (int e = stmtItem(OP_CHANNEL))
        return -e;
    W.display += '#';
    in.pos = i + 1;
    return expressionElement(in, T_NUMERIC);
}

// The clause keyword at text when it is an error-condition keyword (its
// pair), else null; wordLength receives the source length of the word.
const uint8_t* errorConditionAt(const char* text, int* wordLength) {
    char word[WORD_BUFFER];
    int n = normalizeSourceLine(text, word, sizeof word);
    if (n <= 0 || !isLetter(word[0]))
        return nullptr;
    g_clauseKeywordMode[0] = 1;
    int entry = lookupKeyword(word, g_clauseKeywords, g_clauseIndex, nullptr);
    g_clauseKeywordMode[0] = 0;
    if (wordLength)
        *wordLength = n;
    return entry ? errorConditionPair(g_clauseKeywordCodes[entry]) : nullptr;
}

// Error conditions after a final element: "EOF 100, NOKEY 200". A leading
// comma is allowed before the first one. Any other text ends the statement.
int errorConditions(Interp& in) {
    bool first = true;
    while (true) {
        int i = in.pos;
        skipBlanks(in.src, i);
        if (in.src[i] == ',' && (first || W.conditionSeen)) {
            int j = i + 1;
            skipBlanks(in.src, j);
            if (!errorConditionAt(in.src + j, nullptr))
                return 860;
            i = j;
        } else if (!first) {
            return 0;
        }
        first = false;
        const uint8_t* pair = errorConditionAt(in.src + i, nullptr);
        if (!pair)
            return 0;
        if (!W.trapsAllowed)
            return 1002;
        int comma = in.pos;
        while (comma < i && in.src[comma] != ',')
            ++comma;
        if (comma < i) {
            displaySeparator(in.src, comma);
        } else if (W.display.size() && i > in.pos && in.src[i - 1] == ' ' &&
                   !(in.pos > 0 && in.src[in.pos - 1] == ',')) {
            // Blanks before the condition; after a separator they went with it.
            W.display += ' ';
        }
        W.conditionSeen = true;
        in.pos = i;
        int e = keywordElement(in, pair[1], T_LINE);
        if (e)
            return e < 0 ? -e : e;
    }
}

// Record-position words of the file statements, matched by the statement's
// own list (SAME carries code 38).
int recordPositionStep(Interp& in) {
    static const struct {
        const char* word;
        uint8_t code;
    } words[] = {{"PRIOR", 46}, {"LAST", 44}, {"KEYONLY", 37}, {"FIRST", 42}, {"NEXT", 45},
                 {"END", 41},   {"SAME", 38}};
    if (W.colonSeen)
        return 0;
    int i = in.pos;
    skipBlanks(in.src, i);
    for (auto& w : words) {
        int n = matchKeywordPrefix(w.word, in.src + i);
        if (!n || isLetter(in.src[i + n]) || isDigit(in.src[i + n]) || in.src[i + n] == '$' || in.src[i + n] == '_')
            continue;
        int j = i + n;
        skipBlanks(in.src, j);
        if (w.code == 37 && (W.statementEntry != SE_READ || in.src[j] != ':'))
            continue;
        if (w.code == 41 && W.statementEntry != SE_RESTORE)
            continue;
        W.display += char(5);
        W.display += char(n);
        W.display.append(w.word, size_t(n));
        W.lastTokenStart = -1;
        if (int e = stmtItem(w.code))
            return e;
        in.pos = j;
        if (in.src[j] == ',') {
            displaySeparator(in.src, j);
            in.pos = j + 1;
        }
        if (in.commit)
            ++in.commit;
        return 0;
    }
    return 0;
}

int statementSpecial(Interp& in);

bool isSeparatorOrEnd(char c) { return c == 0 || c == ':' || c == '!' || c == ',' || c == ';'; }

// Compiles the expression element (types 1 to 5) at the source position.
// Returns 0, a positive error that fails the element, a negative one that
// ends the statement, or 1 when an optional element was skipped.
int expressionItem(Interp& in, int type, bool required) {
    int i = in.pos;
    skipBlanks(in.src, i);
    char c = in.src[i];
    if (W.inPrintList && (c == ',' || c == ';')) {
        // An empty item of the print list.
        if (in.rawCount < 250)
            in.rawList[in.rawCount++] = 1;
        return 0;
    }
    if (isSeparatorOrEnd(c) || (c == 'E' && matchKeywordPrefix("ELSE ", in.src + i)))
        return required ? 1026 : 1;
    if (!W.conditionSeen) {
        int n = 0;
        if (errorConditionAt(in.src + i, &n)) {
            int j = i + n;
            skipBlanks(in.src, j);
            if (!isSeparatorOrEnd(in.src[j])) {
                if (!required)
                    return 1;
                if (W.colonSeen)
                    return 1026;
            }
        }
    }
    if (W.inPrintList && (type == T_STRING || type == T_EITHER) && matchKeywordPrefix("TAB(", in.src + i)) {
        // TAB(n): a raw T in the list bytes and the numeric argument.
        char word[WORD_BUFFER];
        int n = nextWord(in.src, in.pos, word);
        if (n < 0)
            return -(-n);
        int r = compileNumericExpression(word + 3);
        if (r < 0)
            return isFinalCompileError(-r) ? r : -r;
        int k = 3 + r;
        while (word[k] == ' ')
            ++k;
        if (word[k] != 0)
            return 1026;
        displayExpression(word, int(std::strlen(word)));
        in.pos += n;
        if (in.rawCount < 250)
            in.rawList[in.rawCount++] = 'T';
        return 0;
    }
    int e = expressionElement(in, type);
    if (e == 0 && W.inPrintList)
        in.lastValueAt = in.rawCount;
    return e;
}

// Runs the syntax program of the current statement.
int finishFinal(Interp& in);

// Runs the syntax program of the current statement.
int runSyntax(Interp& in) {
    const std::vector<uint8_t>& p = *in.prog;
    in.pc = 0;
    while (in.pc < p.size()) {
        uint8_t b = p[in.pc];
        size_t elementPc = in.pc;
        if (b & SB_CONTROL) {
            int op = b & 7;
            ++in.pc;
            switch (op) {
            case C_END:
                return 0;
            case C_ALT_END: {
                // The alternative completed: the rest of its choice is skipped.
                int left = 0;
                if (!in.choices.empty()) {
                    left = in.choices.back().statesLeft;
                    in.choices.pop_back();
                }
                for (int k = 0; k < left; ++k)
                    in.states.pop_back();
                if (left > 1)
                    in.pc = skipAlternatives(p, in.pc, left - 1);
                break;
            }
            case C_CHOICE1:
            case C_CHOICE2: {
                int n = op == C_CHOICE1 ? 1 : 2;
                lmassert(in.states.size() + size_t(n) <= MAX_SAVED_STATES);
                if (in.states.size() + size_t(n) > MAX_SAVED_STATES)
                    return 9999;
                for (int k = 0; k < n; ++k)
                    saveState(in);
                in.choices.push_back(Choice{n});
                break;
            }
            case C_COMMIT:
                in.commit = 1;
                break;
            case C_LIST:
                W.inPrintList = true;
                if (int e = stmtItem(PRINT_LIST_MARKER))
                    return e;
                in.listStart = int(W.stmtCode - W.stmt);
                in.rawCount = 0;
                in.lastValueAt = -1;
                break;
            case C_COLON: {
                int i = in.pos;
                skipBlanks(in.src, i);
                if (in.src[i] != ':' || in.src[i + 1] == '=') {
                    if (int e = failElement(in, in.keywordSeen ? 1026 : 1024, elementPc))
                        return e;
                    break;
                }
                in.pos = i + 1;
                W.display += ": ";
                W.lastTokenStart = -1;
                W.colonSeen = true;
                if (b & SB_FINAL)
                    return finishFinal(in);
                break;
            }
            case C_SPECIAL: {
                int e = statementSpecial(in);
                if (e)
                    return e;
                break;
            }
            }
            continue;
        }
        bool keyword = b & SB_KEYWORD;
        int type = b & 7;
        bool required = b & SB_REQUIRED;
        bool repeat = b & SB_REPEAT;
        bool final = b & SB_FINAL;
        int code = keyword ? p[in.pc + 1] : 0;
        in.pc = stepSyntax(p, in.pc);
        int e;
        if (keyword) {
            e = keywordElement(in, code, type);
            if (e == 1022 && !required) {
                if (final)
                    return finishFinal(in);
                continue;
            }
        } else if (type == T_CHANNEL) {
            e = channelElement(in);
            if (e == 4100 && !required)
                continue;
        } else if (type == T_LINE) {
            char word[WORD_BUFFER];
            int i = in.pos;
            skipBlanks(in.src, i);
            int n = isSeparatorOrEnd(in.src[i]) ? 0 : nextWord(in.src, in.pos, word);
            if (n < 0)
                return -n;
            if (n == 0 || word[0] == 0) {
                if (!required)
                    continue;
                e = 1012;
            } else {
                int r = compileLineReference(word);
                if (r < 0) {
                    e = -r;  // fails the element: another alternative may fit
                } else {
                    in.pos += n;
                    e = 0;
                }
            }
        } else if (type == T_NONE) {
            e = 0;
        } else {
            e = expressionItem(in, type, required);
            if (e == 1) {
                if (final)
                    return finishFinal(in);
                continue;
            }
        }
        if (e < 0)
            return -e;
        if (e > 0) {
            if (int f = failElement(in, e, elementPc))
                return f;
            continue;
        }
        if (in.commit)
            ++in.commit;
        // Separators after the element.
        int i = in.pos;
        skipBlanks(in.src, i);
        char c = in.src[i];
        if (c == ',' || c == ';') {
            if (W.inPrintList) {
                displaySeparator(in.src, i);
                if (in.rawCount < 250)
                    in.rawList[in.rawCount++] = uint8_t(c);
                in.pos = i + 1;
                in.pc = elementPc;
                continue;
            }
            if (c == ';') {
                W.errorPosition = i;
                return 860;
            }
            if (repeat) {
                displaySeparator(in.src, i);
                in.pos = i + 1;
                in.pc = elementPc;
                continue;
            }
            if (final)
                return finishFinal(in);
            if (in.pc < p.size() && (p[in.pc] & SB_CONTROL) && (p[in.pc] & 7) == C_COLON) {
                W.errorPosition = i;
                return 860;
            }
            displaySeparator(in.src, i);
            in.pos = i + 1;
            continue;
        }
        if (final)
            return finishFinal(in);
        if (i > in.pos && !isSeparatorOrEnd(c) && W.statementEntry != SE_IF && W.statementEntry != SE_ON &&
            W.statementEntry != SE_FOR && !(c == 'E' && matchKeywordPrefix("ELSE ", in.src + i)))
            return 0;
    }
    return 0;
}

// Packs the raw print-list bytes behind the list marker: one byte per
// separator, bits 0-2 the item before it (7 TAB, 0 empty, else the number of
// separators of the same kind in a row, at most 6), +8 comma, +16 semicolon;
// bit 5 marks the end of the list (a lone trailing TAB byte 7 takes it
// itself, a list cut short by an error condition puts it on its last byte,
// otherwise a byte 33 is appended).
int packPrintList(Interp& in, bool cut) {
    lmassert(in.listStart >= 1);
    uint8_t* marker = W.stmt + in.listStart - 1;
    lmassert(W.stmtClause == marker && W.stmtCode == marker + 1);
    *marker &= ITEM_CODE_MASK;
    uint8_t packed[256];
    int n = 0;
    auto sepBits = [](uint8_t c) { return uint8_t(c == ',' ? 8 : 16); };
    for (int k = 0; k < in.rawCount && n < 250;) {
        uint8_t r = in.rawList[k];
        bool sepNext = k + 1 < in.rawCount && (in.rawList[k + 1] == ',' || in.rawList[k + 1] == ';');
        if (r == 'T') {
            packed[n++] = uint8_t(7 | (sepNext ? sepBits(in.rawList[k + 1]) : 0));
            k += sepNext ? 2 : 1;
        } else if (r == 1) {
            packed[n++] = uint8_t(sepNext ? sepBits(in.rawList[k + 1]) : 0);
            k += sepNext ? 2 : 1;
        } else {
            int run = 1;
            while (run < 6 && k + run < in.rawCount && in.rawList[k + run] == r)
                ++run;
            packed[n++] = uint8_t(run | sepBits(r));
            k += run;
        }
    }
    // The last entry carries bit 5. A list that ends with a value gets an
    // entry of its own for it (one value, end the line); a list that ends
    // with a separator or a TAB marks that entry, so PRINT A; keeps the
    // line open. An empty list is one entry that only ends the line.
    (void)cut;
    bool endsWithValue = in.lastValueAt >= 0 && in.lastValueAt == in.rawCount;
    if (endsWithValue || n == 0)
        packed[n++] = endsWithValue ? 33 : 32;
    else
        packed[n - 1] |= 32;
    if (int e = stmtRoom(n))
        return e;
    std::memcpy(W.stmtCode, packed, size_t(n));
    W.stmtCode += n;
    W.stmtClause = nullptr;
    in.listStart = -1;
    W.inPrintList = false;
    return 0;
}

// The end of a final element: the print list is closed, then error
// conditions may follow.
int finishFinal(Interp& in) {
    if (in.listStart >= 0) {
        int i = in.pos;
        skipBlanks(in.src, i);
        if (in.src[i] == ',') {
            ++i;
            skipBlanks(in.src, i);
        }
        if (int e = packPrintList(in, errorConditionAt(in.src + i, nullptr) != nullptr))
            return e;
    }
    return errorConditions(in);
}
// A declaration (DIM, DEF, OPTION) must stand first on its line and cannot
// be compiled while a program runs (EXECUTE): 0, 1100 or 1152.
int declarationAllowed() {
    if (W.statementsOnLine > 0)
        return 1100;
    if (W.runTime)
        return 1152;
    return 0;
}


// --- Special forms -----------------------------------------------------------

int compileDef(Interp& in);
int compileOption(Interp& in);
int compileData(Interp& in);
int compileFor(Interp& in);
int compileIf(Interp& in);
int compileDoLoop(Interp& in, bool isLoop);
int compileOn(Interp& in);
int compileExit(Interp& in);
int compileEnd(Interp& in);
int compileMat(Interp& in);
int compileForm(Interp& in);

int statementSpecial(Interp& in) {
    int step = in.specialStep++;
    switch (W.statementEntry) {
    case SE_DEF: return compileDef(in);
    case SE_OPTION: return compileOption(in);
    case SE_DATA: return compileData(in);
    case SE_FOR: return compileFor(in);
    case SE_IF: return compileIf(in);
    case SE_DO: return compileDoLoop(in, false);
    case SE_LOOP: return compileDoLoop(in, true);
    case SE_ON: return compileOn(in);
    case SE_EXIT: return compileExit(in);
    case SE_END: return compileEnd(in);
    case SE_MAT: return compileMat(in);
    case SE_FORM: return compileForm(in);
    case SE_USE: {
        const char* rest = in.src + in.pos;
        displayText(rest, int(std::strlen(rest)));
        in.pos += int(std::strlen(rest));
        return 0;
    }
    case SE_DIM:
        if (step == 0) {
            if (int e = declarationAllowed())
                return e;
            W.declarationContext = true;
            t.curpcb->stateFlags |= STATE_REDIMENSION;
            t.curpcb->linkFlags &= ~LINK_LINKED;
            W.lineFlags |= LF_DATA;
        } else {
            W.declarationContext = false;
        }
        return 0;
    case SE_LIBRARY:
        if (W.runTime)
            return 1152;
        W.libraryContext = true;
        t.curpcb->linkFlags |= LINK_RELINK_FUNCTIONS;
        // The name compiled before the colon goes behind the functions.
        W.libraryName.assign(W.expr + 1, W.exprCode);
        W.libraryNameClause = W.exprClause == W.expr ? 0 : int(W.exprClause - (W.expr + 1));
        W.libraryNameOperands = W.expr[0];
        W.libraryNameSaved = true;
        W.exprCode = W.expr + 1;
        W.exprClause = W.expr;
        return 0;
    case SE_NEXT: {
        // A single plain reference to the control variable: one operand and
        // no operator (the count byte is written when the clause closes).
        if (W.exprClause != W.expr || W.exprCode != W.expr + 3)
            return 1006;
        if (int e = stmtOperand(LINE_END))
            return e;
        if (int e = stmtOperand(LINE_END))
            return e;
        W.lineFlags |= LF_NEEDS_LINK;
        return 0;
    }
    case SE_FNEND:
        if (W.multiLineIfOpen)
            return 1130;
        t.curpcb->linkFlags &= ~LINK_LINKED;
        t.curpcb->linkFlags |= LINK_RELINK_FUNCTIONS | LINK_FNEND_CHANGED;
        W.lineFlags |= LF_NEEDS_LINK;
        return 0;
    case SE_GOTO:
    case SE_CONTINUE:
    case SE_RETRY:
        W.lineHasTransfer = true;
        return 0;
    case SE_READ:
    case SE_REREAD:
    case SE_REWRITE:
    case SE_DELETE:
    case SE_RESTORE:
        return recordPositionStep(in);
    default:
        return 0;
    }
}
// A function or parameter name of a DEF at text, upper-cased into name (up
// to 30 characters and a "$"): its length with the "$", 0 when it is none.
int readDefName(const char* text, char* name, bool& isString) {
    int n = isIdentifier(text);
    if (n == 0 || n > 30)
        return 0;
    isString = text[n] == '$';
    int length = n + (isString ? 1 : 0);
    for (int k = 0; k < length; ++k)
        name[k] = upperChar(text[k]);
    return length;
}


// DEF [LIB] FNname[$] [(params)] [= expression]
int compileDef(Interp& in) {
    if (int e = declarationAllowed())
        return e;
    const char* s = in.src;
    int i = in.pos;
    skipBlanks(s, i);
    bool lib = false;
    if (matchKeywordPrefix("LIB", s + i)) {
        int n = 3;
        while (isLetter(s[i + n]) && upperChar(s[i + n]) == "LIBRARY"[n])
            ++n;
        if (!isLetter(s[i + n]) || n < 3) {
            lib = true;
            i += n;
            skipBlanks(s, i);
            if (s[i] == ',')
                ++i;
            skipBlanks(s, i);
        }
    }
    // The DEF item and its skip operand (patched by the linker); DEF
    // LIBRARY puts the LIBRARY keyword item right after it.
    if (int e = stmtOperand(LINE_END))
        return e;
    if (lib) {
        if (int e = stmtItem(CK_LIBRARY))
            return e;
        W.display += char(2);
        W.display += char(CK_LIBRARY);
        W.display += ' ';
    }
    W.errorPosition = i;
    if (upperChar(s[i]) != 'F' || upperChar(s[i + 1]) != 'N')
        return 1135;
    char name[40];
    bool isString = false;
    int nameLength = readDefName(s + i, name, isString);
    if (nameLength == 0)
        return 1135;
    int fn = 0;
    DictionaryEntry* e = nullptr;
    if (!findDictEntry(true, name, nameLength, false, nullptr, 0, fn, e, 0)) {
        e = newDictEntry(nameLength, isString ? (DEFAULT_STRING_LENGTH + 92 + 3) & ~3 : ENTRY_BASE_SIZE, name, fn);
        if (!e)
            return 9000;
        e->flags = ENTRY_FUNCTION | (isString ? ENTRY_STRING : 0);
        e->declaredLength = e->maxLength = isString ? DEFAULT_STRING_LENGTH : 0;
        e->libraryLink = LIBRARY_LINK_UNRESOLVED;
    } else if (!e->isFunction()) {
        return 1135;
    }
    if (int r = stmtItem(OP_PUSH_CODE))
        return r;
    if (int r = stmtOperand(fn))
        return r;
    W.display.append(name, size_t(nameLength));
    i += nameLength;
    skipBlanks(s, i);
    if (s[i] == '(') {
        W.display += '(';
        ++i;
        int lastKind = -1;
        bool optional = false;
        bool first = true;
        while (true) {
            skipBlanks(s, i);
            if (s[i] == ')' && first)
                break;
            first = false;
            int kind = 57;
            if (s[i] == '&') {
                kind = 56;
                W.display += '&';
                ++i;
            } else if (matchKeywordPrefix("MAT ", s + i)) {
                kind = 56;
                W.display += "MAT ";
                i += 4;
                skipBlanks(s, i);
            }
            if (kind != lastKind) {
                if (int r = stmtItem(uint8_t(kind)))
                    return r;
                lastKind = kind;
            }
            W.errorPosition = i;
            char pname[40];
            bool ps = false;
            int pl = readDefName(s + i, pname, ps);
            if (pl == 0)
                return 1135;
            W.display.append(pname, size_t(pl));
            i += pl;
            int maxLength = ps ? DEFAULT_STRING_LENGTH : 8;
            skipBlanks(s, i);
            if (ps && s[i] == '*') {
                ++i;
                long v = 0;
                int digits = 0;
                while (isDigit(s[i]) && digits < 10) {
                    v = v * 10 + (s[i++] - '0');
                    ++digits;
                }
                if (v < 1 || v > 99999999)
                    return 4;
                maxLength = int(v);
                W.display += '*';
                W.display += std::to_string(v);
            }
            if (s[i] == '(') {
                // An array parameter: the parentheses only mark it.
                int close = i;
                while (s[close] && s[close] != ')')
                    ++close;
                if (!s[close])
                    return 1020;
                W.display.append(s + i, size_t(close + 1 - i));
                i = close + 1;
            }
            int pn = 0;
            DictionaryEntry* pe = nullptr;
            if (!findDictEntry(true, pname, pl, false, nullptr, 0, pn, pe, 0)) {
                pe = newDictEntry(pl, ps ? (maxLength + 92 + 3) & ~3 : ENTRY_BASE_SIZE, pname, pn);
                if (!pe)
                    return 9000;
                pe->flags = ps ? ENTRY_STRING : 0;
                pe->declaredLength = pe->maxLength = ps ? maxLength : 0;
                pe->libraryLink = LIBRARY_LINK_NONE;
            }
            if (int r = stmtItem(OP_PUSH_CODE))
                return r;
            if (int r = stmtOperand(pn))
                return r;
            skipBlanks(s, i);
            if (s[i] == ',') {
                displaySeparator(s, i);
                ++i;
                continue;
            }
            if (s[i] == ';') {
                W.errorPosition = i;
                if (optional)
                    return 860;
                optional = true;
                displaySeparator(s, i);
                ++i;
                if (int r = stmtItem(55))
                    return r;
                lastKind = -1;
                continue;
            }
            if (s[i] == ')')
                break;
            W.errorPosition = i;
            return 1135;
        }
        W.display += ')';
        ++i;
    }
    skipBlanks(s, i);
    W.errorPosition = i;
    W.lineFlags |= LF_DEF | LF_NEEDS_LINK;
    t.curpcb->linkFlags &= ~LINK_LINKED;
    t.curpcb->linkFlags |= LINK_RELINK_FUNCTIONS;
    if (s[i] == '=') {
        // One-line DEF: the rest is the function's value; the line gets its
        // own FNEND.
        W.display += " = ";
        ++i;
        in.pos = i;
        W.pendingSingleLineDef = fn;
        W.pendingSingleLineDefString = isString;
        return 0;
    }
    if (s[i] != 0 && s[i] != '!' && s[i] != ':')
        return 1006;
    in.pos = i;
    return 0;
}

}  // namespace

namespace {

// Reads a small unsigned number: its value, or -1.
int readSmallNumber(const char* s, int& i) {
    skipBlanks(s, i);
    if (!isDigit(s[i]))
        return -1;
    long v = 0;
    int digits = 0;
    while (isDigit(s[i])) {
        if (++digits > 6)
            return -1;
        v = v * 10 + (s[i++] - '0');
    }
    return int(v);
}

// The upper-cased word of letters after blanks at s[i] (i moves to it): its
// clause-keyword code, or -1; n receives its length.
int optionWordAt(const char* s, int& i, char (&word)[64], int& n) {
    skipBlanks(s, i);
    W.errorPosition = i;
    n = 0;
    while (isLetter(s[i + n]) && n < 60) {
        word[n] = upperChar(s[i + n]);
        ++n;
    }
    word[n] = 0;
    int entry = n ? lookupKeyword(word, g_clauseKeywords, g_clauseIndex, nullptr) : 0;
    return entry ? g_clauseKeywordCodes[entry] : -1;
}

// OPTION keyword {, keyword}: five option bytes for the linker.
int compileOption(Interp& in) {
    if (int e = declarationAllowed())
        return e;
    const char* s = in.src;
    int i = in.pos;
    int opts[5] = {1, 24, g_defaultCollate, 0, 0};
    while (true) {
        char word[64];
        int n = 0;
        int code = optionWordAt(s, i, word, n);
        if (n == 0)
            return 1006;
        i += n;
        W.display += word;
        if (code == CK_BASE) {
            int v = readSmallNumber(s, i);
            if (v != 0 && v != 1)
                return 1006;
            opts[0] = v;
            W.display += ' ' + std::to_string(v);
            t.curpcb->stateFlags |= STATE_REDIMENSION;
        } else if (code == CK_PRTZO) {
            int v = readSmallNumber(s, i);
            if (v < 1 || v > 128)
                return 1006;
            opts[1] = v;
            W.display += ' ' + std::to_string(v);
        } else if (code == CK_INVP) {
            opts[3] = 1;
        } else if (code == CK_RETAIN) {
            opts[4] = 1;
        } else if (code == CK_COLLATE) {
            char w2[64];
            int m = 0;
            int c2 = optionWordAt(s, i, w2, m);
            if (c2 == CK_ALTERNATE)
                opts[2] = 1;
            else if (c2 == CK_NATIVE)
                opts[2] = 0;
            else if (c2 == CK_EBCIDIC)
                opts[2] = 2;
            else
                return 1022;
            i += m;
            W.display += ' ';
            W.display += w2;
        } else {
            return 1006;
        }
        skipBlanks(s, i);
        if (s[i] == ',') {
            displaySeparator(s, i);
            ++i;
            continue;
        }
        if (s[i] == 0 || s[i] == '!')
            break;
        W.errorPosition = i;
        return 1006;
    }
    if (int e = stmtItem(0))
        return e;
    for (int v : opts)
        if (int e = stmtOperand(v))
            return e;
    t.curpcb->linkFlags &= ~LINK_LINKED;
    W.lineFlags |= LF_NEEDS_LINK;
    in.pos = i;
    return 0;
}

// DATA items: quoted items must be closed and followed by ',' '!' or the end.
int compileData(Interp& in) {
    if (W.statementsOnLine > 0)
        return 1100;
    const char* s = in.src;
    int i = in.pos;
    while (true) {
        skipBlanks(s, i);
        int start = i;
        if (s[i] == '"' || s[i] == '\'') {
            char q = s[i++];
            while (true) {
                if (!s[i]) {
                    W.errorPosition = start;
                    return 1003;
                }
                if (s[i] == q) {
                    if (s[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            int j = i;
            skipBlanks(s, j);
            if (s[j] != ',' && s[j] != '!' && s[j] != 0) {
                W.errorPosition = j;
                return 1000;
            }
        } else {
            while (s[i] && s[i] != ',' && s[i] != '!')
                ++i;
        }
        displayText(s + start, i - start);
        skipBlanks(s, i);
        if (s[i] == ',') {
            displaySeparator(s, i);
            ++i;
            continue;
        }
        break;
    }
    W.lineFlags |= LF_DATA;
    in.pos = i;
    return 0;
}

// Removes the keyword item that keywordElement has just emitted (the item
// before it is already closed).
void dropKeywordItem() {
    lmassert(W.stmtClause && W.stmtClause + 1 == W.stmtCode);
    W.stmtCode = W.stmtClause;
    W.stmtClause = nullptr;
}

// FOR var = start TO limit [STEP step]
int compileFor(Interp& in) {
    W.errorPosition = in.pos;
    if (int e = stmtOperand(LINE_END))
        return e;
    if (int e = stmtOperand(LINE_END))
        return e;
    int e = expressionElement(in, T_NUMERIC);
    if (e)
        return e < 0 ? -e : 1006;
    // The control variable's assignment must have been compiled.
    if (W.exprClause == W.expr || (*W.exprClause & ITEM_CODE_MASK) != OP_ASSIGN)
        return 1006;
    // TO and STEP are listed but not kept as items: the limit and the step
    // become the assignment's own operands, read by the FOR statement.
    e = keywordElement(in, CK_TO, T_NUMERIC);
    if (e)
        return e < 0 ? -e : (e == 1022 ? 1006 : e);
    dropKeywordItem();
    int i = in.pos;
    skipBlanks(in.src, i);
    if (matchKeywordPrefix("STEP", in.src + i)) {
        e = keywordElement(in, CK_STEP, T_NUMERIC);
        if (e)
            return e < 0 ? -e : e;
        dropKeywordItem();
    } else {
        int one = 0;
        DictionaryEntry* found = nullptr;
        if (!findDictEntry(true, nullptr, 0, false, nullptr, 0, one, found, 1.0)) {
            DictionaryEntry* d = newDictEntry(0, ENTRY_BASE_SIZE, nullptr, one);
            if (!d)
                return 9000;
            d->flags = ENTRY_LITERAL;
            d->libraryLink = LIBRARY_LINK_NONE;
            double v = 1.0;
            std::memcpy(d->inlineValue, &v, sizeof v);
        }
        if ((W.exprCode - W.expr) + 2 > EXPR_BUFFER_SIZE)
            return 1050;
        writeInt16(W.exprCode, int16_t(one));
        W.exprCode += 2;
    }
    W.lineFlags |= LF_NEEDS_LINK;
    return 0;
}

// IF condition THEN [statements | line]
int compileIf(Interp& in) {
    if (W.multiLineIfOpen)
        return 1120;
    if (W.ifState != 0)
        return 1120;
    if (int e = stmtOperand(LINE_END))
        return e;
    W.comparisonContext = true;
    int e = expressionElement(in, T_NUMERIC);
    W.comparisonContext = false;
    if (e)
        return e < 0 ? -e : e;
    e = keywordElement(in, CK_THEN, T_NONE);
    if (e)
        return e < 0 ? -e : e;
    W.lineFlags |= LF_NEEDS_LINK;
    int i = in.pos;
    skipBlanks(in.src, i);
    if (in.src[i] == 0 || in.src[i] == '!') {
        W.multiLineIfOpen = true;
        W.ifState = 0;
        t.curpcb->linkFlags &= ~LINK_LINKED;
        return 0;
    }
    // The rest of the line is the THEN part.
    W.ifState = 2;
    W.thenPart = true;
    in.pos = i;
    return 0;
}

// DO / LOOP [WHILE | UNTIL condition]; UNTIL compiles as WHILE NOT.
int compileDoLoop(Interp& in, bool isLoop) {
    const char* s = in.src;
    int i = in.pos;
    skipBlanks(s, i);
    bool hasCondition = false, until = false;
    if (matchKeywordPrefix("WHILE", s + i) && !isLetter(s[i + 5])) {
        hasCondition = true;
        W.display += "WHILE ";
        in.pos = i + 5;
    } else if (matchKeywordPrefix("UNTIL", s + i) && !isLetter(s[i + 5])) {
        hasCondition = true;
        until = true;
        W.display += "UNTIL ";
        in.pos = i + 5;
    }
    if (hasCondition) {
        W.comparisonContext = true;
        int e = expressionElement(in, T_NUMERIC);
        W.comparisonContext = false;
        if (e)
            return e < 0 ? -e : e;
        if (until) {
            // Negate the condition: NOT as the last operator.
            if ((W.exprCode - W.expr) + 2 > EXPR_BUFFER_SIZE)
                return 1050;
            if (int c = closeExpressionItem())
                return c;
            *W.exprCode = OP_NOT_WORD;
            W.exprClause = W.exprCode++;
        }
    }
    if (!isLoop) {
        if (hasCondition) {
            if (int e = stmtOperand(LINE_END))
                return e;
        }
    } else {
        if (int e = stmtOperand(LINE_END))
            return e;
        if (int e = stmtOperand(LINE_END))
            return e;
        if (hasCondition) {
            if (int e = stmtItem(ST_GOTO))
                return e;
            if (int e = stmtOperand(LINE_END))
                return e;
        }
    }
    W.lineFlags |= LF_NEEDS_LINK;
    t.curpcb->linkFlags &= ~LINK_LINKED;
    return 0;
}

// EXIT DO / EXIT FOR: a jump the linker fills.
int compileExit(Interp& in) {
    const char* s = in.src;
    int i = in.pos;
    skipBlanks(s, i);
    int code = -1;
    if (matchKeywordPrefix("DO", s + i) && !isLetter(s[i + 2])) {
        code = CK_DO;
        i += 2;
    } else if (matchKeywordPrefix("FOR", s + i) && !isLetter(s[i + 3])) {
        code = CK_FOR;
        i += 3;
    } else {
        // EXIT cond line [, cond line]...: the conditions that a READ ...
        // EXIT line-reference uses.
        if (W.statementsOnLine > 0)
            return 1100;
        W.lineHasTransfer = true;
        in.pos = i;
        return errorConditions(in);
    }
    if (int e = stmtOperand(LINE_END))
        return e;
    W.display += char(2);
    W.display += char(code);
    if (int e = stmtItem(uint8_t(code)))
        return e;
    W.lineFlags |= LF_NEEDS_LINK;
    t.curpcb->linkFlags &= ~LINK_LINKED;
    in.pos = i;
    return 0;
}

// END [expression] | END IF | END SELECT | END DEF
int compileEnd(Interp& in) {
    const char* s = in.src;
    int i = in.pos;
    skipBlanks(s, i);
    if (matchKeywordPrefix("IF", s + i) && !isLetter(s[i + 2])) {
        W.display += "IF";
        if (int e = stmtItem(ST_IF))
            return e;
        W.lineFlags |= LF_NEEDS_LINK;
        t.curpcb->linkFlags &= ~LINK_LINKED;
        in.pos = i + 2;
        return 0;
    }
    if (matchKeywordPrefix("SELECT", s + i) && !isLetter(s[i + 6])) {
        W.display += "SELECT";
        if (int e = stmtItem(ST_SELECT))
            return e;
        in.pos = i + 6;
        return 0;
    }
    if (matchKeywordPrefix("DEF", s + i) && !isLetter(s[i + 3])) {
        W.stmt[0] = ST_FNEND;
        W.display += "DEF";
        in.pos = i + 3;
        t.curpcb->linkFlags &= ~LINK_LINKED;
        t.curpcb->linkFlags |= LINK_RELINK_FUNCTIONS | LINK_FNEND_CHANGED;
        W.lineFlags |= LF_NEEDS_LINK;
        return 0;
    }
    if (s[i] == 0 || s[i] == '!' || s[i] == ':')
        return 0;
    int e = expressionElement(in, T_NUMERIC);
    return e < 0 ? -e : e;
}

// ON cond {GOTO|GOSUB} target | ON n {GOTO|GOSUB} line, ... [NONE line]
int compileOn(Interp& in) {
    const char* s = in.src;
    int i = in.pos;
    skipBlanks(s, i);
    char word[WORD_BUFFER];
    int n = normalizeSourceLine(s + i, word, sizeof word);
    if (n < 0)
        return -n;
    int condition = -1;
    if (n > 0 && isLetter(word[0])) {
        int len = 0;
        while (isLetter(word[len]))
            ++len;
        if (len >= 3 && (word[len] == 0 || word[len] == ' ')) {
            char w[64];
            std::memcpy(w, word, size_t(std::min(len, 60)));
            w[std::min(len, 60)] = 0;
            g_clauseKeywordMode[0] = 0;
            int entry = lookupKeyword(w, g_clauseKeywords, g_clauseIndex, nullptr);
            int code = entry ? g_clauseKeywordCodes[entry] : -1;
            static const int conds[] = {CK_ERROR, CK_CONV, CK_IOERR, CK_PAGEOFLOW, CK_SOFLOW, CK_OFLOW,
                                        CK_HELP, CK_ZDIV, CK_ATTN, CK_LOCKED, CK_EVENT, CK_FKEY, CK_FNKEY};
            for (int c : conds)
                if (c == code)
                    condition = code == CK_FNKEY ? CK_FKEY : code;
            if (condition >= 0) {
                W.display += char(2);
                W.display += char(condition);
                W.display += ' ';
                in.pos = i + len;
            }
        }
    }
    if (condition == CK_FKEY) {
        int e = expressionElement(in, T_NUMERIC);
        if (e)
            return e < 0 ? -e : e;
    } else if (condition < 0) {
        int e = expressionElement(in, T_NUMERIC);
        if (e)
            return e < 0 ? -e : e;
    }
    i = in.pos;
    skipBlanks(s, i);
    bool gosub = false;
    if (matchKeywordPrefix("GOSUB", s + i) && !isLetter(s[i + 5])) {
        gosub = true;
        i += 5;
    } else if (matchKeywordPrefix("GOTO", s + i) && !isLetter(s[i + 4])) {
        i += 4;
    } else if (condition >= 0 && matchKeywordPrefix("IGNORE", s + i) && !isLetter(s[i + 6])) {
        W.display += char(1);
        W.display += char(ST_IGNORE);
        if (int e = stmtItem(uint8_t(condition)))
            return e;
        in.pos = i + 6;
        return stmtOperand(ON_TARGET_IGNORE);
    } else if (condition >= 0 && matchKeywordPrefix("SYSTEM", s + i) && !isLetter(s[i + 6])) {
        W.display += char(1);
        W.display += char(ST_SYSTEM);
        if (int e = stmtItem(uint8_t(condition)))
            return e;
        in.pos = i + 6;
        return stmtOperand(ON_TARGET_SYSTEM);
    } else {
        W.errorPosition = i;
        return 1022;
    }
    W.display += char(1);
    W.display += char(gosub ? ST_GOSUB : ST_GOTO);
    W.display += ' ';
    in.pos = i;
    if (condition >= 0) {
        if (int e = stmtItem(uint8_t(condition)))
            return e;
        if (int e = readLineReference(s, in.pos, word))
            return e;
        if (gosub)
            if (int e = stmtItem(ST_GOSUB))
                return e;
        return 0;
    }
    // ON n GOTO list: the statement is GOTO / GOSUB without an operand.
    W.stmt[0] = gosub ? ST_GOSUB : ST_GOTO;
    if (int e = stmtItem(0))
        return e;
    bool first = true;
    while (true) {
        n = nextWord(s, in.pos, word);
        if (n <= 0 || word[0] == 0)
            return 1012;
        if (!first && std::strncmp(word, "NONE", 4) == 0 && (word[4] == ' ' || word[4] == 0)) {
            W.display += char(2);
            W.display += char(CK_NONE);
            W.display += ' ';
            in.pos += 4 + (s[in.pos] == ' ' ? 1 : 0);
            skipBlanks(s, in.pos);
            if (int e = stmtItem(CK_NONE))
                return e;
            return readLineReference(s, in.pos, word);
        }
        int r = compileLineReference(word);
        if (r < 0)
            return -r;
        in.pos += n;
        first = false;
        int j = in.pos;
        skipBlanks(s, j);
        if (s[j] == ',') {
            displaySeparator(s, j);
            in.pos = j + 1;
            continue;
        }
        if (matchKeywordPrefix("NONE", s + j) && (s[j + 4] == ' ' || s[j + 4] == 0)) {
            // The target taken when the value is out of range.
            W.display += ' ';
            in.pos = j;
            continue;
        }
        return 0;
    }
}

// MAT: the operands lie on the stack in source order with the target
// deepest; the statement byte is followed by the sub-operation (none for a
// copy, whose statement byte ends the clause):
//   MAT A = B            <A><B> 42
//   MAT A = (x) * B      <A><x..><B> 02 48      (/ : 49)
//   MAT A = B + C        <A><B><C> 02 4B        (- : 4C; either side may be (x))
//   MAT A = AIDX(B)      <A><B> 02 70           (DIDX: 71)
//   MAT A(n[,m]) [= ...] the target is the redimension operator 36 over the
//                        sizes, which leaves the array as the target; alone
//                        it ends with the sub-operation 36 (nothing more).
namespace mat {

// Length of the parenthesised group at s[i], 0 when s[i] is not '(', -1
// when it is not closed.
int groupLength(const char* s, int i) {
    if (s[i] != '(')
        return 0;
    int close = matchingParen(s, i);
    return close < 0 ? -1 : close - i + 1;
}

// A parenthesised scalar expression at s[i].
int scalar(const char* s, int& i) {
    int n = groupLength(s, i);
    if (n <= 0)
        return n < 0 ? 1020 : 1006;
    std::string text(s + i, size_t(n));
    int r = compileNumericExpression(text.c_str());
    if (r < 0)
        return -r;
    if (r != n)
        return 1006;
    i += n;
    return 0;
}

// An array operand at s[i], with an optional "MAT " before it.
int array(const char* s, int& i) {
    skipBlanks(s, i);
    if (matchKeywordPrefix("MAT ", s + i) == 4)
        i += 4;
    int r = compileArrayReference(s + i, -1);
    if (r < 0)
        return -r;
    i += r;
    if (s[i] == '(')
        return 121;
    return 0;
}

}  // namespace mat

int compileMat(Interp& in) {
    const char* s = in.src;
    int start = in.pos;
    int i = start;
    skipBlanks(s, i);
    int n = isIdentifier(s + i);
    if (n == 0)
        return 1006;
    int j = i + n + (s[i + n] == '$' ? 1 : 0);
    bool redimension = s[j] == '(';
    if (redimension) {
        // New sizes: numeric expressions separated by commas.
        int g = mat::groupLength(s, j);
        if (g <= 0)
            return g < 0 ? 1020 : 121;
        std::string sizes(s + j + 1, size_t(g - 2));
        int count = 0;
        for (size_t k = 0; k <= sizes.size();) {
            size_t comma = k;
            int depth = 0;
            while (comma < sizes.size() && (depth > 0 || sizes[comma] != ',')) {
                depth += sizes[comma] == '(' ? 1 : sizes[comma] == ')' ? -1 : 0;
                ++comma;
            }
            std::string one = sizes.substr(k, comma - k);
            int r = compileNumericExpression(one.c_str());
            if (r < 0)
                return r == -1040 || r == -1020 ? 121 : -r;
            size_t rest = size_t(r);
            while (rest < one.size() && one[rest] == ' ')
                ++rest;
            if (rest != one.size())
                return 121;
            if (++count > MAX_ARRAY_DIMENSIONS)
                return 121;
            k = comma + 1;
        }
        int r = compileArrayReference(s + i, count);
        if (r < 0)
            return -r;
        j += g;
    } else {
        int r = compileArrayReference(s + i, -1);
        if (r < 0)
            return -r;
    }
    skipBlanks(s, j);
    int sub = -1;
    if (s[j] != '=') {
        if (!redimension || (s[j] != 0 && s[j] != ':' && s[j] != '!'))
            return 1006;
        sub = OP_REDIM;
    } else {
        ++j;
        skipBlanks(s, j);
        int e = 0;
        int m = matchKeywordPrefix("AIDX(", s + j);
        int d = matchKeywordPrefix("DIDX(", s + j);
        if (m == 5 || d == 5) {
            sub = m == 5 ? 48 : 49;
            j += 4;
            int g = mat::groupLength(s, j);
            if (g <= 0)
                return 1006;
            int k = j + 1;
            if ((e = mat::array(s, k)))
                return e;
            skipBlanks(s, k);
            if (s[k] != ')')
                return 1006;
            j = k + 1;
        } else {
            // First operand: (x) or an array.
            bool firstScalar = s[j] == '(';
            int afterFirst = j;
            if (firstScalar) {
                // Compiled later when it must follow the array (B * (x)).
                int g = mat::groupLength(s, j);
                if (g <= 0)
                    return g < 0 ? 1020 : 1006;
                afterFirst = j + g;
            } else if ((e = mat::array(s, afterFirst))) {
                return e;
            }
            int k = afterFirst;
            skipBlanks(s, k);
            char op = s[k];
            if (op == '+' || op == '-' || op == '*' || op == '/') {
                sub = op == '+' ? 11 : op == '-' ? 12 : op == '*' ? 8 : 9;
                ++k;
                skipBlanks(s, k);
                bool secondScalar = s[k] == '(';
                if (firstScalar && secondScalar)
                    return 1006;
                if ((sub == 8 || sub == 9) && !firstScalar && !secondScalar)
                    return 1006;  // a product or quotient needs a scalar side
                if (sub == 9 && secondScalar)
                    return 1006;  // only (x) / B
                if (firstScalar) {
                    int f = j;
                    if ((e = mat::scalar(s, f)))
                        return e;
                    if ((e = mat::array(s, k)))
                        return e;
                } else if (secondScalar && sub == 8) {
                    // B * (x): the scalar goes below the array.
                    std::string arrayText(s + j, size_t(afterFirst - j));
                    W.exprCode -= 2;  // the array operand written above
                    if ((e = mat::scalar(s, k)))
                        return e;
                    int a = 0;
                    if ((e = mat::array(arrayText.c_str(), a)))
                        return e;
                } else if (secondScalar) {
                    if ((e = mat::scalar(s, k)))
                        return e;
                } else if ((e = mat::array(s, k))) {
                    return e;
                }
                j = k;
            } else {
                sub = 0;
                if (firstScalar) {
                    int f = j;
                    if ((e = mat::scalar(s, f)))
                        return e;
                }
                j = afterFirst;
            }
        }
    }
    skipBlanks(s, j);
    if (s[j] != 0 && s[j] != ':' && s[j] != '!')
        return 1000;
    int end = j;
    while (end > start && s[end - 1] == ' ')
        --end;
    int from = start;
    skipBlanks(s, from);
    displayExpression(s + from, end - from);
    W.lineFlags |= LF_EXPRESSIONS;
    in.pos = j;
    if (sub > 0)
        if (int e = stmtItem(uint8_t(sub)))
            return e;
    return 0;
}

// FORM: the rest of the line is compiled into FORM code, kept as a string
// constant; the clause is the constant and the FORM's variables, the FORM
// statement byte with kind 01 and a terminator.
int compileForm(Interp& in) {
    const char* s = in.src + in.pos;
    int n = int(std::strlen(s));
    while (n > 0 && s[n - 1] == ' ')
        --n;
    std::string text = "FORM ";
    text.append(s, size_t(n));
    std::string code;
    FormClause clause;
    int r = ::compileForm(code, text.data(), int(text.size()), &clause);
    if (r == -9000)
        return 9000;
    if (r < 0) {
        W.errorPosition = in.pos + std::max(0, -r - 5);
        return 1006;
    }
    if (r > 0)
        return r;
    displayText(s, n);
    int count = int(clause.references.size()) + 1;
    W.expr[0] = uint8_t(count);
    writeInt16(W.expr + 1, int16_t(clause.constantNumber));
    for (int k = 0; k < count - 1; ++k)
        writeInt16(W.expr + 3 + 2 * k, int16_t(clause.references[size_t(k)]));
    W.exprCode = W.expr + 1 + 2 * count;
    W.exprClause = W.exprCode;
    in.pos += int(std::strlen(s));
    W.formLine = true;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines

void resetCompileStatement() {
    W.exprCode = W.expr + 1;
    W.expr[0] = 0;
    W.exprClause = W.expr;
    W.stmtCode = W.stmt;
    W.stmtClause = nullptr;
    W.opTop = 0;
    W.comparisonContext = W.declarationContext = W.libraryContext = false;
    W.targetMode = W.inPrintList = W.conditionSeen = W.colonSeen = false;
    W.thenPart = false;
    W.libraryNameSaved = false;
    W.formLine = false;
    W.lastTokenStart = -1;
}

void resetCompileLine() {
    dropPendingEntries();
    resetCompileStatement();
    W.display.clear();
    W.lineLength = 0;
    W.lineFlags = 0;
    W.unresolved = false;
    W.statementsOnLine = 0;
    W.ifState = 0;
    W.multiLineIfOpen = false;
    W.ifPatchOffset = -1;
    W.elsePatchOffset = -1;
    W.pendingJumpOwnLine = false;
    W.lineHasTransfer = false;
    W.errorPosition = 0;
    W.pendingSingleLineDef = 0;
}

namespace {

// Appends the finished clause (expression part, statement part, terminator)
// to the line accumulator.
int appendClause() {
    uint8_t buffer[EXPR_BUFFER_SIZE + STMT_BUFFER_SIZE + 8];
    int n = 0;
    if (int e = closeExpressionItem())
        return e;
    int exprLength = int(W.exprCode - W.expr);
    std::memcpy(buffer, W.expr, size_t(exprLength));
    n = exprLength;
    if (W.expr[0] != 0)
        buffer[n++] = 0;
    uint8_t* lastItem = W.stmtClause;
    if (W.stmtClause && !W.formLine)
        if (int e = closeClause(W.stmtClause, W.stmtCode))
            return e;
    int stmtLength = int(W.stmtCode - W.stmt);
    std::memcpy(buffer + n, W.stmt, size_t(stmtLength));
    n += stmtLength;
    uint8_t& last = buffer[n - 1];
    if (W.formLine) {
        buffer[n - 1] = ST_FORM | ITEM_TERMINATOR;
        buffer[n++] = CLAUSE_END;
    } else if (lastItem && lastItem == W.stmtCode - 1 && (*lastItem & ITEM_KIND_MASK) == ITEM_PLAIN) {
        // The last item has no operands: it becomes the terminator itself.
        last |= ITEM_TERMINATOR;
    } else {
        buffer[n++] = CLAUSE_END;
    }
    if (W.lineLength + n > LINE_ACCUMULATOR_SIZE)
        return 1050;
    std::memcpy(W.line + W.lineLength, buffer, size_t(n));
    W.lineLength += n;
    return 0;
}

// Identifies the statement at the source position.
int statementAt(const char* s, int& i, bool afterThen) {
    skipBlanks(s, i);
    char word[WORD_BUFFER];
    int n = normalizeSourceLine(s + i, word, sizeof word);
    if (n < 0)
        return n;
    if (n == 0 || word[0] == 0)
        return -1022;
    if (afterThen && isDigit(word[0]))
        return SE_GOTO;
    int typed = 0;
    int entry = lookupKeyword(word, g_statementKeywords, g_statementIndex, &typed);
    if (entry && (word[typed] == 0 || word[typed] == ' ' || entry == SE_REM || entry == SE_DEF)) {
        // The keyword itself: source letters map one to one.
        int j = i;
        while (s[j] == ' ')
            ++j;
        i = j + typed;
        return entry;
    }
    if (std::strncmp(word, "MAT ", 4) == 0) {
        i += 3;
        return SE_MAT;
    }
    int id = isIdentifier(word);
    if (id) {
        int k = id + (word[id] == '$' ? 1 : 0);
        if (word[k] == '(') {
            int depth = 0;
            for (; word[k]; ++k) {
                if (word[k] == '(')
                    ++depth;
                else if (word[k] == ')' && --depth == 0) {
                    ++k;
                    break;
                }
            }
        }
        while (word[k] == ' ')
            ++k;
        if (word[k] == '=' || (word[k] == ':' && word[k + 1] == '='))
            return SE_LET;
    }
    if (afterThen && id)
        return SE_GOTO;
    return -1022;
}

// Appends the saved name code of a LIBRARY statement: its leading operands
// go to the current item, its operator items follow unchanged and the last
// of them becomes the current item again.
int appendLibraryName() {
    W.libraryNameSaved = false;
    const std::vector<uint8_t>& code = W.libraryName;
    if (code.empty())
        return 0;
    if (size_t(W.exprCode - W.expr) + code.size() > EXPR_BUFFER_SIZE)
        return 1050;
    if (W.libraryNameClause == 0) {
        std::memcpy(W.exprCode, code.data(), code.size());
        W.exprCode += code.size();
        return 0;
    }
    size_t operands = size_t(W.libraryNameOperands) * 2;
    std::memcpy(W.exprCode, code.data(), operands);
    W.exprCode += operands;
    if (int e = closeExpressionItem())
        return e;
    uint8_t* items = W.exprCode;
    std::memcpy(items, code.data() + operands, code.size() - operands);
    W.exprCode += code.size() - operands;
    W.exprClause = items + (size_t(W.libraryNameClause) - operands);
    return 0;
}

// Compiles one statement at the source position.
int compileOneStatement(const char* s, int& i, int entry) {
    resetCompileStatement();
    W.statementEntry = entry;
    W.stmt[0] = g_statementCodes[entry];
    W.stmtClause = W.stmt;
    W.stmtCode = W.stmt + 1;
    W.display += char(1);
    W.display += char(g_statementCodes[entry]);
    W.display += ' ';
    if (entry == SE_REM) {
        const char* rest = s + i;
        displayText(rest, int(std::strlen(rest)));
        i += int(std::strlen(rest));
        return appendClause();
    }
    Interp in;
    in.src = s;
    in.pos = i;
    in.prog = &g_statementSyntax[entry];
    int e = runSyntax(in);
    if (e == 0 && in.listStart >= 0)
        e = packPrintList(in, false);
    if (e) {
        if (W.errorPosition < in.pos)
            W.errorPosition = in.pos;
        i = in.pos;
        return e;
    }
    i = in.pos;
    W.libraryContext = false;
    W.declarationContext = false;
    if (W.libraryNameSaved) {
        if (int e2 = appendLibraryName())
            return e2;
    }
    // End of statement.
    skipBlanks(s, i);
    if (s[i] != 0 && s[i] != '!' && s[i] != ':' && !(matchKeywordPrefix("ELSE", s + i) && (s[i + 4] == ' ' || s[i + 4] == 0)) &&
        !W.thenPart && !W.pendingSingleLineDef) {
        W.errorPosition = i;
        return 1000;
    }
    return appendClause();
}

// An internal jump clause: count 0, A4 [target] 40.
int appendJump(int16_t target) {
    if (W.lineLength + 5 > LINE_ACCUMULATOR_SIZE)
        return 1050;
    uint8_t* p = W.line + W.lineLength;
    p[0] = 0;
    p[1] = ITEM_ONE | ST_JUMP;
    writeInt16(p + 2, target);
    p[4] = CLAUSE_END;
    W.lineLength += 5;
    return 0;
}

// The value of a one-line DEF: the function's entry is already the first
// operand; the expression and the assignment follow.
int emitAssignmentOf(const char* s, int& i) {
    char word[WORD_BUFFER];
    int n = normalizeSourceLine(s + i, word, sizeof word);
    if (n <= 0 || word[0] == 0)
        return n < 0 ? -n : 1026;
    int r = W.pendingSingleLineDefString ? compileStringExpression(word) : compileNumericExpression(word);
    if (r < 0)
        return -r;
    displayExpression(word, int(std::strlen(word)));
    i += n;
    if (int e = closeExpressionItem())
        return e;
    if ((W.exprCode - W.expr) + 1 > EXPR_BUFFER_SIZE)
        return 1050;
    *W.exprCode = OP_ASSIGN;
    W.exprClause = W.exprCode++;
    return 0;
}

}  // namespace

bool illegalImmediateStatement(uint8_t code) {
    switch (code) {
    case ST_OPTION:
    case ST_DIM:
    case ST_DATA:
    case ST_LIBRARY:
    case ST_GOSUB:
    case ST_RETURN:
    case ST_DEF:
    case ST_FNEND:
    case ST_GOTO:
    case ST_FORM:
        return true;
    default:
        return false;
    }
}

int compileSourceLine(const char* source, int& lineIndex) {
    resetCompileLine();
    ProgramControlBlock* pcb = t.curpcb;
    lmassert(pcb);
    if (!pcb)
        return -9000;
    const char* s = source;
    int i = 0;
    skipBlanks(s, i);
    int lineNumber = 0;
    if (isDigit(s[i])) {
        long v = 0;
        int digits = 0;
        while (isDigit(s[i])) {
            v = v * 10 + (s[i++] - '0');
            if (++digits > 6) {
                W.errorPosition = i;
                return -1012;
            }
        }
        if (v < 1 || v > MAX_LINE_NUMBER) {
            W.errorPosition = i;
            return -1012;
        }
        lineNumber = int(v);
    }
    W.lineNumber = lineNumber;
    W.trapsAllowed = lineNumber != 0;
    W.runTime = t.running;
    bool afterThen = false;
    int ifItemEnd = -1;  // line offset just past the single-line IF item
    if (lineNumber) {
        // The line's own label: a name ending in ':' before the statements
        // (a statement keyword standing alone before ':' is no label).
        int j = i;
        skipBlanks(s, j);
        int n = isIdentifier(s + j);
        if (n > 0 && s[j + n] == ':' && s[j + n + 1] != '=') {
            char word[40];
            int m = n < 31 ? n : 31;
            for (int k = 0; k < m; ++k)
                word[k] = upperChar(s[j + k]);
            word[m] = 0;
            int typed = 0;
            int entry = n <= 30 ? lookupKeyword(word, g_statementKeywords, g_statementIndex, &typed) : 0;
            bool keyword = entry && word[typed] == 0;
            if (!keyword) {
                if (n > 30) {
                    W.errorPosition = j;
                    return -1140;
                }
                W.display += char(4);
                W.display += char(n);
                W.display.append(word, size_t(n));
                W.display += ": ";
                i = j + n + 1;
                pcb->linkFlags &= ~LINK_LINKED;
                pcb->linkFlags |= LINK_CHANGED | LINK_CHECK_LABELS | LINK_REMARK_REFERENCES;
            }
        }
    }
    while (true) {
        skipBlanks(s, i);
        if (s[i] == 0 || s[i] == '!')
            break;
        // A line beginning with ELSE continues a block IF.
        if (matchKeywordPrefix("ELSE", s + i) && (s[i + 4] == ' ' || s[i + 4] == 0 || s[i + 4] == ':')) {
            if (ifItemEnd >= 0) {
                // One-line ELSE: jump over the ELSE part, IF false lands here.
                W.elsePatchOffset = W.lineLength + 2;
                if (int e = appendJump(LINE_END)) {
                    W.errorPosition = i;
                    return -e;
                }
                writeInt16(W.line + ifItemEnd - 2, int16_t(-(W.lineLength - ifItemEnd)));
                ifItemEnd = -2;
            } else if (W.statementsOnLine == 0) {
                if (int e = appendJump(LINE_END))
                    return -e;
                W.lineFlags |= LF_NEEDS_LINK;
                pcb->linkFlags &= ~LINK_LINKED;
            } else {
                W.errorPosition = i;
                return -1006;
            }
            W.display += char(2);
            W.display += char(CK_ELSE);
            W.display += ' ';
            i += 4;
            skipBlanks(s, i);
            if (s[i] == ':') {
                // ELSE : statement
                W.display += ": ";
                ++i;
                skipBlanks(s, i);
            }
            ++W.statementsOnLine;
            afterThen = true;
            if (s[i] == 0 || s[i] == '!') {
                if (ifItemEnd == -2) {
                    W.errorPosition = i;
                    return -1121;
                }
                break;
            }
            continue;
        }
        int start = i;
        int entry = statementAt(s, i, afterThen);
        if (entry < 0) {
            W.errorPosition = start;
            return entry;
        }
        // Refused before anything is compiled, so that a refused DIM leaves
        // no declaration behind.
        if (!lineNumber && illegalImmediateStatement(g_statementCodes[entry])) {
            W.errorPosition = start;
            return -1011;
        }
        if (entry == SE_LET && i == start) {
            // Implied LET: no keyword text.
        }
        afterThen = false;
        int clauseStart = W.lineLength;
        int e = compileOneStatement(s, i, entry);
        if (e) {
            if (W.errorPosition < start)
                W.errorPosition = start;
            return -e;
        }
        if (entry == SE_FORM)
            break;
        ++W.statementsOnLine;
        if (entry == SE_IF && W.thenPart) {
            // The IF item is the statement byte after the expression part.
            const uint8_t* c = W.line + clauseStart;
            const uint8_t* stmtItemPtr = skipClause(c);
            ifItemEnd = int(stmtItemPtr - W.line) + 3;
            afterThen = true;
            W.ifState = 2;
            continue;
        }
        if (W.pendingSingleLineDef) {
            // FNx = expression, then FNEND.
            int fn = W.pendingSingleLineDef;
            W.pendingSingleLineDef = 0;
            resetCompileStatement();
            W.statementEntry = SE_LET;
            W.stmt[0] = ST_LET;
            W.stmtClause = W.stmt;
            W.stmtCode = W.stmt + 1;
            writeInt16(W.exprCode, int16_t(fn));
            W.exprCode += 2;
            if (int r = emitAssignmentOf(s, i))
                return -r;
            if (int r = appendClause())
                return -r;
            // FNEND as a clause of its own: no operands, the statement byte
            // is its own terminator.
            if (W.lineLength + 2 > LINE_ACCUMULATOR_SIZE)
                return -1050;
            W.line[W.lineLength++] = 0;
            W.line[W.lineLength++] = ST_FNEND | ITEM_TERMINATOR;
            skipBlanks(s, i);
            if (s[i] != 0 && s[i] != '!') {
                W.errorPosition = i;
                return -1000;
            }
            break;
        }
        skipBlanks(s, i);
        if (s[i] == ':') {
            W.display += ": ";
            ++i;
            continue;
        }
        if (matchKeywordPrefix("ELSE", s + i))
            continue;
        break;
    }
    if (ifItemEnd >= 0)
        writeInt16(W.line + ifItemEnd - 2, int16_t(-(W.lineLength - ifItemEnd)));
    // Comment.
    skipBlanks(s, i);
    if (s[i] == '!') {
        int n = int(std::strlen(s + i + 1));
        if (n > 255)
            n = 255;
        W.display += char(6);
        W.display += char(n);
        W.display.append(s + i + 1, size_t(n));
    }
    if (W.lineLength == 0) {
        // A numbered line holding only a comment or a label is stored
        // without clauses (a heading that GOSUB may name); a line number
        // alone deletes the line.
        if (lineNumber && !W.display.empty())
            return storeCompiledLine(lineIndex);
        if (lineNumber) {
            int r = deleteProgramLine(pcb, lineNumber);
            lineIndex = -1;
            return r ? -r : 0;
        }
        return -1022;
    }
    return storeCompiledLine(lineIndex);
}
