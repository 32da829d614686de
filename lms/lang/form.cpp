// FORM statements: compiling FORM text into the FORM code buffer, finding the
// code of a FORM line or a USING text, and walking the code item by item.
#include "form.h"

#include "compiler.h"
#include "dates.h"
#include "numtext.h"
#include "run.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

FormSettings g_formSettings;

namespace {

constexpr int ITEMS_MAX = 10000;
constexpr int SAMPLE_DAY = 38622;  // the day a DATE( format is measured with
constexpr int COUNT_REFERENCE = 0x00, COUNT_ONE = 0x40, COUNT_BYTE = 0x80, COUNT_WORD = 0xC0;
constexpr int WIDTH16_REFERENCE = 0xFFFF;
constexpr int BYTE_REFERENCE = 255;
constexpr int POSITION_MAX = 1000000;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

bool isNumericKind(int kind) { return kind >= FORM_GF && kind <= FORM_BH; }
bool isBinaryKind(int kind) { return kind >= FORM_B && kind <= FORM_BH; }
bool isTextWidthKind(int kind) { return kind >= FORM_V && kind <= FORM_CR; }
bool isDayKind(int kind) { return kind >= FORM_DT && kind <= FORM_DL; }
bool isValidKind(int kind) {
    return (kind >= FORM_POS && kind <= FORM_CR) || (kind >= FORM_GF && kind <= FORM_S) ||
           (kind >= FORM_DT && kind <= FORM_NO_DATA) || kind == FORM_DATE;
}
// Items that take a value (not SKIP and not literals).
bool takesValue(int kind) { return kind >= FORM_PIC && kind != FORM_LITERAL; }

// ---------------------------------------------------------------------------
// The byte layout of one item

struct RawItem {
    int kind = 0;
    int countMode = 0;   // COUNT_* bits
    int count = 1;       // when countMode is not COUNT_REFERENCE
    int width = 0;
    int decimals = 0;
    bool widthReference = false;
    bool decimalsReference = false;
    const uint8_t* text = nullptr;
    const uint8_t* next = nullptr;

    int references() const {
        return (countMode == COUNT_REFERENCE) + widthReference + decimalsReference;
    }
};

// Reads the item at p; false when it does not fit before end or its kind is
// unknown.
bool readRawItem(const uint8_t* p, const uint8_t* end, RawItem& r) {
    if (p >= end)
        return false;
    r = RawItem{};
    r.kind = *p & 0x3F;
    r.countMode = *p & 0xC0;
    ++p;
    if (!isValidKind(r.kind))
        return false;
    if (r.countMode == COUNT_BYTE) {
        if (end - p < 1)
            return false;
        r.count = *p++;
    } else if (r.countMode == COUNT_WORD) {
        if (end - p < 2)
            return false;
        r.count = readLittleEndian16(p);
        p += 2;
    }
    if (r.kind == FORM_PIC) {
        if (end - p < 2)
            return false;
        r.width = p[0];
        r.decimals = p[1];
        p += 2;
        int length = r.width & ~PIC_EXPONENT_FLAG;
        if (end - p < length)
            return false;
        r.text = p;
        p += length;
    } else if (r.kind == FORM_LITERAL) {
        if (end - p < 1)
            return false;
        r.width = *p++;
        if (end - p < r.width)
            return false;
        r.text = p;
        p += r.width;
    } else if (isTextWidthKind(r.kind)) {
        if (end - p < 2)
            return false;
        r.width = readLittleEndian16(p);
        r.widthReference = r.width == WIDTH16_REFERENCE;
        p += 2;
    } else if (isNumericKind(r.kind)) {
        if (end - p < 2)
            return false;
        r.width = p[0];
        r.decimals = p[1];
        r.widthReference = r.width == BYTE_REFERENCE;
        r.decimalsReference = r.decimals == BYTE_REFERENCE;
        p += 2;
    } else if (r.kind == FORM_L || r.kind == FORM_D || r.kind == FORM_S) {
        r.width = r.kind == FORM_L ? 9 : r.kind == FORM_D ? 8 : 4;
    } else if (isDayKind(r.kind)) {
        if (end - p < 1)
            return false;
        r.width = *p++;
        r.widthReference = r.width == BYTE_REFERENCE;
    } else if (r.kind == FORM_DATE) {
        if (end - p < 2)
            return false;
        r.width = p[0];
        int formatLength = p[1];
        p += 2;
        if (formatLength < 1 || end - p < formatLength || p[formatLength - 1] != 0)
            return false;
        r.text = p;
        p += formatLength;
    }
    r.next = p;
    return true;
}

// The parts of a code buffer.
struct CodeLayout {
    const uint8_t* refs = nullptr;
    int refCount = 0;
    const uint8_t* items = nullptr;
    const uint8_t* end = nullptr;  // the end byte
};

bool readLayout(FormCode code, CodeLayout& l) {
    if (!code.data || code.length < 4)
        return false;
    const uint8_t* p = code.data;
    const uint8_t* limit = code.data + code.length;
    l.refCount = *p++;
    if (l.refCount > FORM_MAX_REFERENCES)
        return false;
    l.refs = p;
    p += 2 * l.refCount;
    if (l.refCount > 0) {
        if (p >= limit || *p != 0)
            return false;
        ++p;
    }
    if (limit - p < 3 || p[0] != '^' || p[1] != '@' || limit[-1] != 0)
        return false;
    l.items = p + 2;
    l.end = limit - 1;
    return true;
}

// ---------------------------------------------------------------------------
// Compiling

struct Compiler {
    const char* s = nullptr;  // upper-cased text
    int n = 0;
    int i = 0;
    bool compileTime = false;
    std::string items;
    std::vector<int> references;
    bool dataSeen = false;
    bool inGroup = false;
    int error = 0;          // a positive error found on the way
    int lastKind = 0;       // kind of the item compiled last

    void skipBlanks() {
        while (i < n && isBlank(s[i]))
            ++i;
    }
    // The end of an argument: the first of the stop characters or the end.
    int segmentEnd(int from, const char* stops) const {
        int k = from;
        while (k < n && !std::strchr(stops, s[k]))
            ++k;
        return k;
    }
    // A number or variable of [from, to): true with value (-1 reference);
    // false with error set when positive, else a syntax error.
    bool argument(int from, int to, int& value) {
        while (from < to && isBlank(s[from]))
            ++from;
        while (to > from && isBlank(s[to - 1]))
            --to;
        value = parseFormNumber(s + from, to - from, compileTime, references);
        if (value >= 0 || value == -1)
            return true;
        if (value == -2 || value == -5)
            error = 1070;
        return false;
    }
    // An optional argument up to "," or ")": value keeps its default when
    // there is none. False on a bad argument (position at the argument).
    bool optionalArgument(int& value) {
        int to = segmentEnd(i, ",)");
        int k = i;
        while (k < to && isBlank(s[k]))
            ++k;
        if (k < to && !argument(i, to, value))
            return false;
        i = to;
        return true;
    }
    void putCount(int mode, int value) {
        if (mode == COUNT_BYTE) {
            items += char(value);
        } else if (mode == COUNT_WORD) {
            items += char(value & 0xFF);
            items += char(value >> 8);
        }
    }
    static int countMode(int value) {
        if (value == -1)
            return COUNT_REFERENCE;
        if (value == 1)
            return COUNT_ONE;
        return value <= 255 ? COUNT_BYTE : COUNT_WORD;
    }
    int item();
    int run();
};

struct Word {
    const char* text;
    int kind;
    bool separated;  // must be followed by a blank, ",", ")" or the end
};

const Word kWords[] = {
    {"POS ", FORM_POS, false}, {"CC ", FORM_CC, false},   {"CR ", FORM_CR, false},   {"N ", FORM_N, false},
    {"ZD ", FORM_ZD, false},   {"PD ", FORM_PD, false},   {"G ", FORM_G, false},     {"NZ ", FORM_NZ, false},
    {"GZ ", FORM_GZ, false},   {"GF ", FORM_GF, false},   {"B ", FORM_B, false},     {"BL ", FORM_BL, false},
    {"BH ", FORM_BH, false},   {"DATE(", FORM_DATE, false}, {"PIC(", FORM_PIC, false}, {"'", FORM_LITERAL, false},
    {"\"", FORM_LITERAL, false}, {"(", FORM_GROUP_START, false}, {"SKIP", FORM_SKIP, true},
    {"DT", FORM_DT, true},     {"DH", FORM_DH, true},     {"DL", FORM_DL, true},     {"V", FORM_V, true},
    {"C", FORM_C, true},       {"X", FORM_X, true},       {"D", FORM_D, true},       {"S", FORM_S, true},
    {"L", FORM_L, true},
};

// Analyses a picture: the length and decimals bytes; false when invalid.
bool analysePicture(const char* p, int length, int& lengthByte, int& decimalsByte) {
    int integerDigits = 0, decimals = 0;
    bool fraction = false, exponent = false;
    for (int k = 0; k < length; ++k) {
        char c = p[k];
        if (c == '^') {
            int run = 0;
            while (k + run < length && p[k + run] == '^')
                ++run;
            if (exponent || run < 3 || run > 5)
                return false;
            exponent = true;
            k += run - 1;
        } else if (c == '.') {
            fraction = true;
        } else if (std::strchr("#$(*+-Z", c)) {
            (fraction ? decimals : integerDigits) += 1;
        }
    }
    char last = length > 0 ? p[length - 1] : 0;
    if (fraction && decimals > 0 && (last == '+' || last == '-') && length >= 2 && p[length - 2] != last)
        --decimals;
    if (length < 1 || length > 127)
        return false;
    if (exponent) {
        if (integerDigits > 15 || decimals > 15)
            return false;
        lengthByte = length | PIC_EXPONENT_FLAG;
        decimalsByte = integerDigits * 16 + decimals;
    } else {
        if (decimals > 254)
            return false;
        lengthByte = length;
        decimalsByte = decimals;
    }
    return true;
}

// One item at i (repeat count, word, arguments). 0, or the syntax-error
// position as a negative value (error may then hold a positive error).
int Compiler::item() {
    int start = i;
    int count = 1;
    bool counted = false;
    // An optional repeat count: a number or a name followed by "*".
    if (isDigit(s[i]) || isLetter(s[i])) {
        int k = i;
        if (isDigit(s[k]))
            while (k < n && (isDigit(s[k]) || isBlank(s[k])))
                ++k;
        else
            while (k < n && isNameChar(s[k]))
                ++k;
        int star = k;
        while (star < n && isBlank(s[star]))
            ++star;
        if (star < n && s[star] == '*') {
            if (!argument(i, k, count))
                return -start;
            counted = true;
            i = star + 1;
            skipBlanks();
        } else if (isDigit(s[i])) {
            return -start;
        }
    }
    const Word* word = nullptr;
    for (const Word& w : kWords) {
        int length = int(std::strlen(w.text));
        // A word written with a trailing blank may also end the text.
        int compared = length > 1 && w.text[length - 1] == ' ' && n - i == length - 1 ? length - 1 : length;
        if (n - i < compared || std::memcmp(s + i, w.text, size_t(compared)) != 0)
            continue;
        length = compared;
        if (w.separated && i + length < n && !isBlank(s[i + length]) && s[i + length] != ',' && s[i + length] != ')')
            continue;
        word = &w;
        i += length;
        break;
    }
    if (!word)
        return -i;
    int kind = word->kind;
    if (counted && (kind == FORM_POS || kind == FORM_X || kind == FORM_SKIP))
        return -start;
    if (kind == FORM_GROUP_START) {
        if (inGroup)
            return -start;
        inGroup = true;
    }
    // POS, X and SKIP: the argument is the count.
    if ((kind == FORM_POS || kind == FORM_X || kind == FORM_SKIP) && !optionalArgument(count))
        return -i;
    // The item byte and count come first; references keep their order of use.
    std::string body;
    int width = 0, decimals = 0;
    switch (kind) {
    case FORM_PIC:
    case FORM_DATE: {
        int close = segmentEnd(i, ")");
        if (close >= n)
            return -i;
        if (kind == FORM_PIC) {
            int lengthByte, decimalsByte;
            if (!analysePicture(s + i, close - i, lengthByte, decimalsByte))
                return -i;
            body += char(lengthByte);
            body += char(decimalsByte);
            body.append(s + i, size_t(close - i));
        } else {
            std::string format(s + i, size_t(close - i));
            char sample[1000];
            // A format that cannot be formatted is refused as a syntax error.
            if (format.empty() || format.size() > 253 ||
                formatDateString(SAMPLE_DAY, format, sample, sample + sizeof sample) != 0)
                return -i;
            int sampleLength = int(std::strlen(sample));
            if (sampleLength < 1 || sampleLength > 254)
                return -i;
            body += char(sampleLength);
            body += char(format.size() + 1);
            body += format;
            body += '\0';
        }
        i = close + 1;
        break;
    }
    case FORM_LITERAL: {
        char quote = s[i - 1];
        int close = segmentEnd(i, quote == '"' ? "\"" : "'");
        if (close >= n || close - i > 255)
            return -i;
        body += char(close - i);
        body.append(s + i, size_t(close - i));
        i = close + 1;
        break;
    }
    case FORM_V: case FORM_C: case FORM_CC: case FORM_CR: {
        if (!optionalArgument(width))
            return -i;
        int w = width == -1 ? WIDTH16_REFERENCE : width;
        body += char(w & 0xFF);
        body += char(w >> 8);
        break;
    }
    case FORM_L: case FORM_D: case FORM_S: {
        skipBlanks();
        if (i < n && isDigit(s[i])) {
            char digit = kind == FORM_L ? '9' : kind == FORM_D ? '8' : '4';
            if (s[i] != digit || (kind == FORM_S && g_numberSettings.s36Mode))
                return -i;
            ++i;
        }
        break;
    }
    case FORM_DT: case FORM_DH: case FORM_DL: {
        int from = i;
        width = 3;
        if (!optionalArgument(width) || (width != -1 && width != 3 && width != 4))
            return -from;
        body += char(width == -1 ? BYTE_REFERENCE : width);
        break;
    }
    default:
        if (isNumericKind(kind)) {
            int to = segmentEnd(i, ".,)");
            if (!argument(i, to, width))
                return -i;
            int limit = isBinaryKind(kind) ? 4 : 126;
            if (width > limit)
                return -i;
            i = to;
            if (i < n && s[i] == '.') {
                if (kind == FORM_GF)
                    return -i;
                int from = ++i;
                to = segmentEnd(i, ",)");
                if (!argument(from, to, decimals))
                    return -from;
                if (decimals > 254)
                    return -from;
                i = to;
            }
            body += char(width == -1 ? BYTE_REFERENCE : width);
            body += char(decimals == -1 ? BYTE_REFERENCE : decimals);
        }
        break;
    }
    int mode = countMode(count);
    lastKind = kind;
    items += char(kind | mode);
    putCount(mode, count);
    items += body;
    if (takesValue(kind) && kind != FORM_GROUP_START)
        dataSeen = true;
    return 0;
}

int Compiler::run() {
    for (;;) {
        skipBlanks();
        if (i >= n)
            return items.empty() ? 0 : -i;  // an item is missing after a comma
        int r = item();
        if (r < 0 || error)
            return r;
        if (int(items.size()) > ITEMS_MAX) {
            error = 1050;
            return 0;
        }
        if (lastKind == FORM_GROUP_START)
            continue;  // a group start is followed by its first item directly
        for (;;) {
            skipBlanks();
            if (i >= n) {
                if (inGroup)
                    error = 1020;
                return 0;
            }
            if (s[i] == ')') {
                if (!inGroup)
                    return -i;
                inGroup = false;
                items += char(FORM_GROUP_END | COUNT_ONE);
                ++i;
                continue;
            }
            if (s[i] == ',') {
                ++i;
                break;
            }
            return -i;
        }
    }
}

// Creates a number variable while compiling; 0 or 9000.
int createNumberVariable(const char* name, int length, int& number) {
    DictionaryEntry* e = nullptr;
    if (findDictEntry(true, name, length, false, nullptr, 0, number, e, 0))
        return 0;
    e = newDictEntry(length, ENTRY_BASE_SIZE, name, number);
    if (!e)
        return 9000;
    e->libraryLink = LIBRARY_LINK_NONE;
    return 0;
}

// The value of a referenced variable (0 when it holds no number).
double referenceValue(ProgramControlBlock* pcb, int number) {
    DictionaryEntry* e = getDictEntry(pcb, number);
    if (!e || e->isString() || e->isFunction())
        return 0;
    double* value = numberPointer(e);
    return value ? *value : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compiling FORM text

int parseFormNumber(const char* text, int length, bool compileTime, std::vector<int>& references) {
    if (length <= 0)
        return -3;
    if (isDigit(text[0])) {
        int value = 0;
        for (int k = 0; k < length; ++k) {
            if (isBlank(text[k]))
                continue;
            if (!isDigit(text[k]))
                return -3;
            if (value < 32767)
                value = std::min(32767, value * 10 + (text[k] - '0'));
        }
        return value;
    }
    if (!isLetter(text[0]))
        return -3;
    int count = 1;
    while (count < length && isNameChar(text[count]))
        ++count;
    for (int k = count; k < length; ++k)
        if (!isBlank(text[k]))
            return -4;
    if (int(references.size()) >= FORM_MAX_REFERENCES)
        return -5;
    int number = 0;
    if (compileTime) {
        if (createNumberVariable(text, count, number))
            return -5;
    } else {
        number = findDictName(t.curpcb, text, count);
        DictionaryEntry* e = number ? getDictEntry(t.curpcb, number) : nullptr;
        if (!e || e->isString() || e->isFunction())
            return -2;
    }
    references.push_back(number);
    return -1;
}

int compileForm(std::string& codeOut, const char* text, int length, FormClause* clause) {
    codeOut.clear();
    std::string upper = text && length > 0 ? std::string(text, size_t(length)) : std::string();
    int start = 0;
    while (start < int(upper.size()) && uint8_t(upper[size_t(start)]) <= ' ')
        ++start;
    char quote = 0;
    for (size_t k = size_t(start); k < upper.size(); ++k) {
        char c = upper[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            upper[k] = upperChar(c);
        }
    }
    if (upper.compare(size_t(start), 5, "FORM ") != 0)
        return -std::min(start + 5, int(upper.size()) + 1);
    Compiler c;
    c.s = upper.data();
    c.n = int(upper.size());
    c.i = start + 5;
    c.compileTime = clause != nullptr;
    int r = c.run();
    if (c.error)
        return c.error;
    if (r < 0)
        return r == 0 ? -1 : r;
    if (!c.dataSeen)
        c.items += char(FORM_NO_DATA | COUNT_ONE);
    c.items += '\0';

    int refCount = int(c.references.size());
    codeOut += char(refCount);
    for (int number : c.references) {
        codeOut += char(number & 0xFF);
        codeOut += char((number >> 8) & 0xFF);
    }
    if (refCount > 0)
        codeOut += '\0';
    codeOut += "^@";
    codeOut += c.items;
    if (int(codeOut.size()) + 4 > FORM_CODE_MAX)
        return 1050;
    if (clause) {
        if (int e = stringLiteral(codeOut.data(), int(codeOut.size()), clause->constantNumber))
            return e == 9000 ? -9000 : e;
        clause->references = c.references;
        if (t.curpcb)
            t.curpcb->linkFlags &= ~LINK_LINKED;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Finding FORM code

namespace {

// Compiles FORM text at run time: 0, 801 for a syntax error, 9000, or the
// compiler's positive error.
int compileFormNow(std::string& code, const char* text, int length) {
    int r = compileForm(code, text, length, nullptr);
    if (r == -9000)
        return 9000;
    return r < 0 ? 801 : r;
}

}  // namespace

namespace {

// The variable references of a code buffer are number variables of the
// program.
bool referencesValid(const CodeLayout& l, ProgramControlBlock* pcb) {
    for (int k = 0; k < l.refCount; ++k) {
        DictionaryEntry* e = pcb ? getDictEntry(pcb, readInt16(l.refs + 2 * k)) : nullptr;
        if (!e || e->isString() || e->isFunction())
            return false;
    }
    return true;
}

}  // namespace

int checkFormCode(FormCode code, ProgramControlBlock* pcb) {
    CodeLayout l;
    if (!readLayout(code, l))
        return 707;
    if (!referencesValid(l, pcb))
        return 707;
    int used = 0;
    bool group = false;
    for (const uint8_t* p = l.items; p < l.end;) {
        RawItem r;
        if (!readRawItem(p, l.end, r))
            return 707;
        if (r.kind == FORM_GROUP_START) {
            if (group)
                return 707;
            group = true;
        } else if (r.kind == FORM_GROUP_END) {
            if (!group)
                return 707;
            group = false;
        }
        used += r.references();
        p = r.next;
    }
    return group || used != l.refCount ? 707 : 0;
}

namespace {

// The code of a FORM line's constant, unchecked; null data when the line
// holds no FORM statement.
FormCode formLineConstant(const LineTableEntry* line, ProgramControlBlock* pcb) {
    if (!line || !line->codePointer || !pcb)
        return {};
    const uint8_t* p = line->codePointer;
    int length = line->codeLength();
    // count byte, the constant's number, the references, 0, the FORM byte.
    if (length < 5 || p[0] < 1 || p[0] >= HIGH_TERMINATE_CLAUSE || length < 1 + 2 * p[0] + 2)
        return {};
    const uint8_t* statement = p + 1 + 2 * p[0];
    if (statement[0] != 0 || (statement[1] & ITEM_CODE_MASK) != ST_FORM)
        return {};
    DictionaryEntry* e = getDictEntry(pcb, readInt16(p + 1));
    if (!e || !e->isString() || !e->isLiteral())
        return {};
    const char* text;
    int textLength;
    entryText(e, text, textLength);
    return FormCode{reinterpret_cast<const uint8_t*>(text), textLength};
}

}  // namespace

namespace {

// Plans are made once per code (by its bytes) and kept for the process, so
// that a FormCode may hold one for as long as it lives; at most
// FORM_PLANS_KEPT of them (codes after that are walked as they are).
constexpr size_t FORM_PLANS_KEPT = 512;
std::unordered_map<std::string, std::unique_ptr<FormPlan>> s_formPlans;

// The plan of a code that passed checkFormCode, or null.
const FormPlan* planOf(FormCode code) {
    std::string bytes(reinterpret_cast<const char*>(code.data), size_t(code.length));
    auto kept = s_formPlans.find(bytes);
    if (kept != s_formPlans.end())
        return kept->second.get();
    CodeLayout l;
    if (!readLayout(code, l) || l.refCount != 0 || s_formPlans.size() >= FORM_PLANS_KEPT)
        return nullptr;
    auto plan = std::make_unique<FormPlan>();
    for (const uint8_t* p = l.items; p < l.end;) {
        RawItem r;
        if (!readRawItem(p, l.end, r))
            return nullptr;
        bool once = r.countMode == COUNT_ONE || (r.countMode != COUNT_REFERENCE && r.count == 1);
        if (!takesValue(r.kind) || r.kind == FORM_NO_DATA || !once || r.references() != 0)
            return nullptr;
        plan->fields.push_back(
            {r.kind, r.width, r.decimals, r.text ? int(r.text - code.data) : -1});
        p = r.next;
    }
    if (plan->fields.empty())
        return nullptr;
    const FormPlan* made = plan.get();
    s_formPlans.emplace(std::move(bytes), std::move(plan));
    return made;
}

// Codes of FORM lines that passed checkFormCode, direct-mapped by line
// index: a line whose constant still holds the same bytes as the code that
// passed is not walked again when USING names it anew (its references
// are checked against the program's dictionary again).
struct CheckedFormLine {
    const ProgramControlBlock* pcb = nullptr;
    int lineIndex = -1;
    const uint8_t* data = nullptr;
    std::string bytes;  // the code that passed
    const FormPlan* plan = nullptr;
    bool references = false;  // the code names variables (checked again at every use)
    // The run's code period in which the line's constant was last found to
    // hold these bytes (0 none): within it the line and its constant stay
    // as they are, so a code without references is the same code.
    uint64_t codePeriod = 0;
};
CheckedFormLine s_checkedFormLines[32];

bool checkedBefore(const CheckedFormLine& checked, const ProgramControlBlock* pcb, int lineIndex, FormCode code) {
    return checked.pcb == pcb && checked.lineIndex == lineIndex && checked.data == code.data &&
           checked.bytes.size() == size_t(code.length) &&
           std::memcmp(checked.bytes.data(), code.data, size_t(code.length)) == 0;
}

}  // namespace

FormCode getFormLineCode(const LineTableEntry* line, ProgramControlBlock* pcb) {
    FormCode code = formLineConstant(line, pcb);
    if (!code.data)
        return {};
    return checkFormCode(code, pcb) == 0 ? code : FormCode{};
}

int formCodeOfLine(int lineIndex, FormCode& code) {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb || !isValidLine(lineIndex))
        return 213;
    CheckedFormLine& checked = s_checkedFormLines[size_t(lineIndex) % std::size(s_checkedFormLines)];
    uint64_t period = runCodePeriod();
    if (period != 0 && checked.codePeriod == period && checked.pcb == pcb && checked.lineIndex == lineIndex &&
        !checked.references) {
        code = FormCode{checked.data, int(checked.bytes.size()), checked.plan};
        return 0;
    }
    code = formLineConstant(&pcb->lineptr[lineIndex], pcb);
    if (!code.data)
        return 707;
    if (checkedBefore(checked, pcb, lineIndex, code)) {
        // The same bytes have the same layout; only the variables they
        // name may have changed in the dictionary since.
        CodeLayout l;
        if (!checked.references || (readLayout(code, l) && referencesValid(l, pcb))) {
            code.plan = checked.plan;
            checked.codePeriod = period;
            return 0;
        }
    }
    if (checkFormCode(code, pcb) != 0) {
        code = {};
        return 707;
    }
    checked.pcb = pcb;
    checked.lineIndex = lineIndex;
    checked.data = code.data;
    checked.bytes.assign(reinterpret_cast<const char*>(code.data), size_t(code.length));
    checked.plan = planOf(code);
    CodeLayout l;
    checked.references = readLayout(code, l) && l.refCount != 0;
    checked.codePeriod = period;
    code.plan = checked.plan;
    return 0;
}

int formCodeOfText(const char* text, int length, std::string& storage, FormCode& code) {
    if (length > 0 && text[0] == 0) {
        code = FormCode{reinterpret_cast<const uint8_t*>(text + 1), length - 1};
        return checkFormCode(code, t.curpcb);
    }
    if (int e = compileFormNow(storage, text, std::min(length, FORM_TEXT_MAX)))
        return e;
    code = FormCode{reinterpret_cast<const uint8_t*>(storage.data()), int(storage.size())};
    return 0;
}

// ---------------------------------------------------------------------------
// The walk

FormWalk::FormWalk(FormCode code, ProgramControlBlock* pcb, int* position)
    : code_(code), pcb_(pcb), position_(position) {
    if (code.plan)
        return;  // the fields come from the plan
    CodeLayout l;
    bool valid = readLayout(code, l);
    lmassert(valid);
    refs_ = l.refs;
    refCount_ = l.refCount;
    items_ = l.items;
    end_ = l.end;
    restart();
}

void FormWalk::restart() {
    cursor_ = items_;
    refCursor_ = 0;
    pending_ = 0;
    inGroup_ = false;
}

bool FormWalk::atEnd() const {
    if (code_.plan)
        return planIndex_ == int(code_.plan->fields.size());
    return pending_ == 0 && cursor_ >= end_;
}

int FormWalk::takeReference() {
    if (refCursor_ >= refCount_)
        return 0;
    double value = referenceValue(pcb_, readInt16(refs_ + 2 * refCursor_++));
    return roundToInt(value);
}

// Decodes the item at the cursor and moves past it. isData tells whether it
// is handed to the caller; POS, X and groups act on the walk here.
int FormWalk::decodeItem(bool& isData) {
    RawItem r;
    bool valid = readRawItem(cursor_, end_, r);
    lmassert(valid);
    cursor_ = r.next;
    int defaultCount = g_formSettings.defaultCountOne ? 1 : 0;
    int c = r.count;
    if (r.countMode == COUNT_REFERENCE) {
        c = takeReference();
        if (c <= 0)
            c = defaultCount;
    } else if (r.countMode != COUNT_ONE && c == 0) {
        c = defaultCount;
    }
    count = c;
    int width = r.width, decimals = r.decimals;
    int error = 0;
    if (r.widthReference) {
        width = takeReference();
        if (isTextWidthKind(r.kind))
            width = std::clamp(width, 0, 32767);
        else if (width < 1 || width > (isBinaryKind(r.kind) || isDayKind(r.kind) ? 4 : 126))
            error = 816;
    }
    if (r.decimalsReference) {
        decimals = takeReference();
        if (decimals < 0 || decimals > 126)
            error = 816;
    }
    isData = false;
    switch (r.kind) {
    case FORM_POS:
        if (c != 0)
            *position_ = std::min(c, POSITION_MAX);
        return 0;
    case FORM_X:
        *position_ = std::min(*position_ + c, POSITION_MAX);
        return 0;
    case FORM_GROUP_START:
        groupStart_ = cursor_;
        groupRefCursor_ = refCursor_;
        groupCount_ = c;
        inGroup_ = true;
        if (c < 1) {
            // The whole group is passed over, with its references.
            while (cursor_ < end_) {
                RawItem skipped;
                valid = readRawItem(cursor_, end_, skipped);
                lmassert(valid);
                cursor_ = skipped.next;
                refCursor_ += skipped.references();
                if (skipped.kind == FORM_GROUP_END)
                    break;
            }
            inGroup_ = false;
        }
        return 0;
    case FORM_GROUP_END:
        if (inGroup_ && --groupCount_ > 0) {
            cursor_ = groupStart_;
            refCursor_ = groupRefCursor_;
        } else {
            inGroup_ = false;
        }
        return 0;
    default:
        break;
    }
    item = FieldSpec{};
    item.kind = r.kind;
    item.width = width;
    item.decimals = decimals;
    item.text = reinterpret_cast<const char*>(r.text);
    if (r.kind == FORM_SKIP) {
        item.width = c;
        pending_ = 0;
        isData = true;
        return error;
    }
    if (c == 0)
        return error;
    pending_ = c - 1;
    isData = true;
    return error;
}

int FormWalk::nextFormItem() {
    if (const FormPlan* plan = code_.plan) {
        if (planIndex_ == int(plan->fields.size()))
            planIndex_ = 0;  // the FORM begins again
        const FormPlan::Field& f = plan->fields[size_t(planIndex_++)];
        item = FieldSpec{};
        item.kind = f.kind;
        item.width = f.width;
        item.decimals = f.decimals;
        item.text = f.textOffset >= 0 ? reinterpret_cast<const char*>(code_.data + f.textOffset) : nullptr;
        count = 1;
        return 0;
    }
    if (pending_ > 0) {
        --pending_;
        return 0;
    }
    // Passes over the whole FORM without an item that takes a value: no data.
    int wraps = 0;
    for (;;) {
        if (cursor_ >= end_) {
            restart();
            if (++wraps > 1 || passes_ >= 2) {
                item = FieldSpec{};
                item.kind = FORM_NO_DATA;
                count = 1;
                return 0;
            }
            ++passes_;
            continue;
        }
        bool isData;
        int error = decodeItem(isData);
        if (error)
            return error;
        if (isData) {
            if (takesValue(item.kind))
                passes_ = 0;
            return 0;
        }
    }
}

bool FormWalk::nextTrailingItem() {
    if (code_.plan)
        return false;  // data fields only: none follows the last value
    if (pending_ > 0) {
        if (item.kind != FORM_LITERAL)
            return false;
        --pending_;
        return true;
    }
    while (cursor_ < end_) {
        RawItem r;
        bool valid = readRawItem(cursor_, end_, r);
        lmassert(valid);
        if (r.kind == FORM_GROUP_END) {
            cursor_ = r.next;
            inGroup_ = false;
            continue;
        }
        if (r.kind != FORM_POS && r.kind != FORM_X && r.kind != FORM_SKIP && r.kind != FORM_LITERAL)
            return false;
        bool isData;
        decodeItem(isData);
        if (!isData) {
            item = FieldSpec{};
            item.kind = r.kind;
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The FORM-based string functions

int convertByForm(const char* fields, int fieldsLength, double number, std::string& out) {
    if (fieldsLength > 100)
        return 801;
    std::string text = "FORM ";
    text.append(fields, size_t(std::max(fieldsLength, 0)));
    std::string code;
    if (int e = compileFormNow(code, text.data(), int(text.size())))
        return e;
    int position = 1;
    FormWalk walk(FormCode{reinterpret_cast<const uint8_t*>(code.data()), int(code.size())}, t.curpcb, &position);
    do {
        if (int e = walk.nextFormItem())
            return e;
    } while (walk.item.kind == FORM_SKIP || walk.item.kind == FORM_LITERAL);
    int width = walk.item.kind == FORM_PIC ? walk.item.width & ~PIC_EXPONENT_FLAG : walk.item.width;
    std::vector<char> field(size_t(std::max(width, 1)) + 16, ' ');
    int n = formatNumber(walk.item, field.data(), number, BYTE_ORDER_NATIVE);
    if (n <= 0)
        return 2;
    out.assign(field.data(), size_t(std::min(n, int(field.size()))));
    return 0;
}

int compiledFormText(const char* text, int length, std::string& out) {
    std::string code;
    if (int e = compileFormNow(code, text, std::min(std::max(length, 0), FORM_TEXT_MAX)))
        return e;
    out.assign(1, '\0');
    out += code;
    return 0;
}
