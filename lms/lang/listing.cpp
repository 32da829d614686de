// Listing: display tokens back to source text, label search and text search.
#include "listing.h"

#include "compiler.h"
#include "keywords.h"
#include "text.h"

#include <cstdio>
#include <cstring>
#include <set>

ListingStyle g_listingStyle;
int g_listIndent = 0;
static int s_savedIndent = 0;
int (*g_reloadProgramHook)(ProgramControlBlock* pcb) = nullptr;
void (*g_statusLinePartHook)(int part, const char* text) = nullptr;

void resetListingIndent() {
    g_listIndent = 0;
    s_savedIndent = 0;
}

int renumberValue(int value, int offset, int low, int high) {
    if (value < low || value > high)
        return value;
    long moved = long(value) + offset;
    if (moved > MAX_LINE_NUMBER - 1)
        return MAX_LINE_NUMBER;
    if (moved <= 1)
        return 1;
    return int(moved);
}

namespace {

inline bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// The statement name of a statement code ("" when no statement has it).
const char* statementName(uint8_t code) {
    static const char* names[64] = {};
    static bool built = false;
    if (!built) {
        for (int e = 1; e <= STATEMENT_KEYWORD_COUNT; ++e)
            if (!names[g_statementCodes[e] & 63])
                names[g_statementCodes[e] & 63] = g_statementKeywords[e];
        built = true;
    }
    return names[code & 63] ? names[code & 63] : "";
}

const char* clauseKeywordName(int code) {
    int entry = g_codeToKeyword[code & 127];
    return entry ? g_clauseKeywords[entry] : "";
}

// Writes one listed line; in measure mode only counts.
class Lister {
public:
    Lister(char* out, int size, bool measure) : out_(out), size_(size), measure_(measure) {}

    void put(char c) {
        if (!measure_) {
            // Keep room for CR, LF and the NUL.
            if (pos_ + 3 >= size_) {
                overflow_ = true;
                return;
            }
            out_[pos_] = c;
        }
        ++pos_;
        if (c != ' ')
            lastNonBlank_ = pos_;
        last_ = c;
    }
    void put(const char* text, int n) {
        for (int i = 0; i < n; ++i)
            put(text[i]);
    }
    void blanks(int n) {
        for (int i = 0; i < n; ++i)
            put(' ');
    }
    // Copies text in a case style; quoted parts stay as stored. state keeps
    // the word and quote position across calls within one token.
    void styled(const char* text, int n, char style) {
        char quote = 0;
        bool inWord = false;
        bool firstLetterDone = false;
        for (int i = 0; i < n; ++i) {
            char c = text[i];
            if (quote) {
                put(c);
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                inWord = false;
                put(c);
                continue;
            }
            if (isLetter(c)) {
                switch (style) {
                case 'L': c = lowerChar(c); break;
                case 'U': c = upperChar(c); break;
                case 'M': c = inWord ? lowerChar(c) : upperChar(c); break;
                case 'S': c = firstLetterDone ? lowerChar(c) : upperChar(c); break;
                default: break;
                }
                firstLetterDone = true;
            }
            inWord = isWordChar(c) || (inWord && c == '$');
            put(c);
        }
    }
    // A continuation row: CR LF, then the row's lead.
    void newRow(int lead, int screenWidth) {
        trimRow();
        int rowLength = pos_ - rowStart_;
        if (measure_ && screenWidth > 0 && rowLength % screenWidth)
            extra_ += screenWidth - rowLength % screenWidth;
        put('\r');
        put('\n');
        rowStart_ = pos_;
        lastNonBlank_ = pos_;
        blanks(lead);
    }
    void trimRow() {
        if (lastNonBlank_ < rowStart_)
            lastNonBlank_ = rowStart_;
        if (pos_ > lastNonBlank_)
            pos_ = lastNonBlank_;
    }
    int finish() {
        trimRow();
        if (!measure_) {
            if (overflow_ || pos_ + 3 > size_)
                return -1060;
            out_[pos_] = '\r';
            out_[pos_ + 1] = '\n';
            out_[pos_ + 2] = 0;
        }
        return pos_ + 3 + extra_;
    }
    int column() const { return pos_ - rowStart_; }
    char last() const { return pos_ > rowStart_ ? last_ : 0; }

private:
    char* out_;
    int size_;
    bool measure_;
    bool overflow_ = false;
    int pos_ = 0;
    int rowStart_ = 0;
    int lastNonBlank_ = 0;
    int extra_ = 0;
    char last_ = 0;
};

bool isClosingStatement(uint8_t code, const uint8_t* rest, const uint8_t* end) {
    switch (code & 63) {
    case ST_NEXT:
    case ST_FNEND:
    case ST_LOOP:
        return true;
    case ST_END: {
        const uint8_t* p = rest;
        while (p < end && *p == ' ')
            ++p;
        return end - p >= 2 && upperChar(char(p[0])) == 'I' && upperChar(char(p[1])) == 'F' &&
               (end - p == 2 || !isWordChar(char(p[2])));
    }
    default:
        return false;
    }
}

// The word that a statement's raw text begins with when it belongs to the
// statement's name (END IF, DO WHILE, LOOP UNTIL ...), else null.
const char* statementSecondWord(uint8_t code, const uint8_t* rest, const uint8_t* end, int& skip) {
    static const struct { uint8_t code; const char* word; } words[] = {
        {ST_END, "IF"}, {ST_DO, "WHILE"}, {ST_DO, "UNTIL"}, {ST_LOOP, "WHILE"}, {ST_LOOP, "UNTIL"}};
    const uint8_t* p = rest;
    while (p < end && *p == ' ')
        ++p;
    for (const auto& w : words) {
        if ((code & 63) != w.code)
            continue;
        int n = int(std::strlen(w.word));
        if (end - p < n)
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = upperChar(char(p[i])) == w.word[i];
        if (same && (end - p == n || !isWordChar(char(p[n])))) {
            skip = int(p - rest) + n;
            return w.word;
        }
    }
    return nullptr;
}

// Whether only blanks and a comment follow in the tokens.
bool nothingFollows(const uint8_t* p, const uint8_t* end) {
    while (p < end && *p == ' ')
        ++p;
    return p >= end || *p == 0 || *p == 6;
}

// Whether the statement's text up to the next statement holds "=" outside
// quotes (a one-line DEF).
bool defHasValue(const uint8_t* p, const uint8_t* end) {
    char quote = 0;
    while (p < end && *p != 0 && *p != 1) {
        uint8_t c = *p;
        if (c >= 3 && c <= 6) {
            if (end - p < 2)
                return false;
            int n = p[1];
            p += 2;
            for (int i = 0; i < n && p < end; ++i, ++p)
                if (!quote && *p == '=')
                    return true;
            continue;
        }
        if (c == 2 || c == 7) {
            p += 2;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = char(c);
        } else if (c == '=') {
            return true;
        }
        ++p;
    }
    return false;
}

}  // namespace

int listLineText(const uint8_t* tokens, int length, int lineNumber, char* out, int outSize,
                 const ListOptions& options) {
    if (!options.measure && (!out || outSize < 4))
        return -1060;
    Lister w(out, outSize, options.measure);
    const ListingStyle& style = g_listingStyle;
    const int step = style.indenting ? style.indentStep : 0;
    const uint8_t* p = tokens;
    const uint8_t* end = tokens ? tokens + length : tokens;

    // 1. Line number.
    int number = lineNumber;
    if (end - p >= 5 && isDigit(char(p[0])) && isDigit(char(p[1])) && isDigit(char(p[2])) &&
        isDigit(char(p[3])) && isDigit(char(p[4]))) {
        number = (p[0] - '0') * 10000 + (p[1] - '0') * 1000 + (p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0');
        p += 5;
    }
    if (options.renumberOffset)
        number = renumberValue(number, options.renumberOffset, options.low, options.high);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05i", number);
    w.put(digits, int(std::strlen(digits)));
    w.put(' ');

    // 2, 3. Own label and the starting indentation.
    int labelWidth = 0;
    if (end - p >= 2 && p[0] == 4)
        labelWidth = p[1] + 2;
    int saved = g_listIndent;
    int indent = options.continues ? s_savedIndent : g_listIndent;

    bool statementSeen = false;    // a statement or ELSE has been written on the line
    bool afterExit = false;        // the previous token was the EXIT statement
    uint8_t statementCode = 0;
    int singleLineIfs = 0;
    bool multiLineIf = false;
    bool atStart = true;           // still in the label / indentation marks
    while (p < end && *p != 0) {
        uint8_t c = *p;
        if (c == 1) {
            if (end - p < 2)
                break;
            uint8_t code = p[1] & 63;
            p += 2;
            const char* name = statementName(code);
            int secondSkip = 0;
            const char* second = statementSecondWord(code, p, end, secondSkip);
            if (afterExit) {
                // EXIT DO / EXIT FOR: only the name.
                afterExit = false;
                if (w.last() != ' ')
                    w.put(' ');
                w.styled(name, int(std::strlen(name)), style.keywords);
            } else {
                if (isClosingStatement(code, p, end))
                    indent = indent >= step ? indent - step : 0;
                if (!statementSeen) {
                    int lead = indent - labelWidth;
                    if (lead > 0)
                        w.blanks(lead);
                } else if (w.last() && w.last() != ' ') {
                    w.put(' ');
                }
                if (options.marked)
                    w.put('`');
                w.styled(name, int(std::strlen(name)), style.keywords);
                if (second) {
                    w.put(' ');
                    w.styled(second, int(std::strlen(second)), style.keywords);
                    p += secondSkip;
                }
                switch (code) {
                case ST_FOR:
                case ST_DO:
                    indent += step;
                    break;
                case ST_DEF:
                    if (!defHasValue(p, end))
                        indent += step;
                    break;
                case ST_IF:
                    indent += step;
                    ++singleLineIfs;
                    break;
                default:
                    break;
                }
            }
            statementSeen = true;
            atStart = false;
            statementCode = code;
            afterExit = code == ST_EXIT;
            // One blank after the name; the blank the compiler kept is the same one.
            bool blank = p < end && *p != 0 && *p != ':' && *p != ',' && *p != ';';
            if (blank)
                w.put(' ');
            if (p < end && *p == ' ')
                ++p;
            // A remark's text begins with the blank that separated it from REM.
            if (code == ST_REM && p < end && *p == ' ')
                ++p;
            if (code == ST_DEF && options.marked && defHasValue(p, end)) {
                // The function name of a one-line DEF in backquotes.
                w.put('`');
                while (p < end && *p >= ' ' && *p != '(' && *p != ' ' && *p != '=')
                    w.put(char(*p++));
                w.put('`');
            }
            continue;
        }
        afterExit = false;
        switch (c) {
        case 2: {
            if (end - p < 2) {
                p = end;
                break;
            }
            int code = p[1];
            p += 2;
            if (statementCode >= 32 && code < 64 && code != 38 && code != 11)
                code += 64;
            const char* name = clauseKeywordName(code);
            int n = int(std::strlen(name));
            if (code == CK_ELSE && !statementSeen) {
                // ELSE opening a line of a block IF stands one step out.
                int lowered = indent >= step ? indent - step : 0;
                int lead = lowered - labelWidth;
                if (lead > 0)
                    w.blanks(lead);
            } else if (w.last() && w.last() != ' ' && w.last() != ',' && w.last() != ';') {
                // A separator before the keyword keeps the blank as typed.
                w.put(' ');
            }
            w.styled(name, n, style.keywords);
            statementSeen = true;
            atStart = false;
            if (code == CK_THEN && singleLineIfs > 0 && nothingFollows(p, end))
                multiLineIf = true;
            bool blank = p < end && *p != 0 && *p != ',' && *p != ';' && *p != ':' && n > 0 &&
                         name[n - 1] != '=' && name[n - 1] != '>';
            if (blank)
                w.put(' ');
            if (blank && p < end && *p == ' ')
                ++p;
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6: {
            if (end - p < 2) {
                p = end;
                break;
            }
            int n = p[1];
            const char* text = reinterpret_cast<const char*>(p + 2);
            if (n > end - p - 2)
                n = int(end - p - 2);
            p += 2 + n;
            if (c == 3) {
                if (options.renumberOffset) {
                    long v = 0;
                    bool numeric = n > 0 && n <= 6;
                    for (int i = 0; i < n && numeric; ++i) {
                        numeric = isDigit(text[i]);
                        v = v * 10 + (text[i] - '0');
                    }
                    if (numeric) {
                        char buffer[16];
                        std::snprintf(buffer, sizeof buffer, "%i",
                                      renumberValue(int(v), options.renumberOffset, options.low, options.high));
                        w.put(buffer, int(std::strlen(buffer)));
                        break;
                    }
                }
                w.put(text, n);
            } else if (c == 4) {
                w.styled(text, n, style.labels);
            } else if (c == 5) {
                w.styled(text, n, style.expressions);
            } else {
                if (style.commentColumn > 0 && statementSeen) {
                    while (w.column() < style.commentColumn - 1)
                        w.put(' ');
                }
                if (statementSeen && w.last() && w.last() != ' ')
                    w.put(' ');
                w.put('!');
                char commentStyle = (n > 0 && text[0] == '.') ? 'C' : style.comments;
                int from = 0;
                for (int i = 0; i <= n; ++i) {
                    if (i == n || text[i] == '\n') {
                        w.styled(text + from, i - from, commentStyle);
                        if (i < n)
                            w.newRow(style.fixedContinuation ? 5 : 5 + indent, g_screenWidth);
                        from = i + 1;
                    }
                }
            }
            if (c != 4 || !atStart)
                atStart = false;
            break;
        }
        case 7:
            if (end - p < 2) {
                p = end;
                break;
            }
            if (atStart && !statementSeen)
                indent = p[1] + labelWidth;
            p += 2;
            break;
        default:
            w.put(char(c));
            ++p;
            break;
        }
    }

    // 5. Single-line IFs give their raise back; a block IF keeps one step.
    int keep = multiLineIf ? 1 : 0;
    if (singleLineIfs > keep)
        indent -= step * (singleLineIfs - keep);
    if (indent < 0)
        indent = 0;
    if (options.measure) {
        g_listIndent = saved;
    } else {
        s_savedIndent = g_listIndent;
        g_listIndent = indent;
    }
    return w.finish();
}

const uint8_t* lineDisplayTokens(const LineTableEntry& entry, int& length) {
    length = 0;
    if (!entry.codePointer)
        return nullptr;
    auto* block = reinterpret_cast<CompiledLine*>(entry.codePointer - COMPILED_LINE_HEADER);
    length = block->displayLength();
    return length > 0 ? block->displayText() : nullptr;
}

int listProgramLine(ProgramControlBlock* pcb, int lineIndex, char* out, int outSize, const ListOptions& options) {
    if (!pcb || lineIndex < 0 || lineIndex >= pcb->m_lineCount)
        return -1060;
    const LineTableEntry& e = pcb->lineptr[lineIndex];
    int length = 0;
    const uint8_t* tokens = lineDisplayTokens(e, length);
    return listLineText(tokens, length, e.number(), out, outSize, options);
}

// ---------------------------------------------------------------------------
// Labels

std::string lineLabel(const LineTableEntry& entry) {
    int length = 0;
    const uint8_t* p = lineDisplayTokens(entry, length);
    if (!p)
        return {};
    const uint8_t* end = p + length;
    if (end - p >= 5 && isDigit(char(p[0])) && isDigit(char(p[4])))
        p += 5;
    if (end - p < 2 || p[0] != 4)
        return {};
    int n = p[1];
    if (n > end - p - 2)
        return {};
    return std::string(reinterpret_cast<const char*>(p + 2), size_t(n));
}

int findLabel(ProgramControlBlock* pcb, int nameLength, int mode, int lineIndex, const char* name) {
    if (!pcb)
        return -1;
    if ((pcb->stateFlags & STATE_RELOAD) && g_reloadProgramHook)
        g_reloadProgramHook(pcb);
    if (mode == 1) {
        if (lineIndex < 0 || lineIndex >= pcb->m_lineCount)
            return -1;
        return lineLabel(pcb->lineptr[lineIndex]).empty() ? -1 : 0;
    }
    int found = -1;
    walkProgramLines(pcb, [&](int i, const LineTableEntry& e) {
        if (equalsNoCase(lineLabel(e), std::string_view(name, size_t(nameLength))))
            found = i;
        return found < 0;
    });
    return found;
}

int checkDuplicateLabels(ProgramControlBlock* pcb) {
    std::set<std::string> seen;
    int result = 0;
    walkProgramLines(pcb, [&](int, const LineTableEntry& e) {
        std::string label = lineLabel(e);
        for (char& ch : label)
            ch = upperChar(ch);
        if (label.empty() || seen.insert(label).second)
            return true;
        char position[32];
        std::snprintf(position, sizeof position, "%05i:%02i", e.number(), 0);
        if (g_statusLinePartHook)
            g_statusLinePartHook(3, position);
        result = 1005;
        return false;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Text searches

const char* findBytes(const char* start, int patternLength, const char* end, const char* pattern) {
    if (patternLength <= 0)
        return start;
    for (const char* p = start; end - p >= patternLength; ++p) {
        int i = 0;
        while (i < patternLength && upperChar(p[i]) == upperChar(pattern[i]))
            ++i;
        if (i == patternLength)
            return p;
    }
    return nullptr;
}

const char* findTextNoCase(const char* text, const char* pattern) {
    return findBytes(text, int(std::strlen(pattern)), text + std::strlen(text), pattern);
}
