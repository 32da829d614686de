// The SORT utility: control statements, key forms, record selection and
// the output writer.
#include "sort.h"

#include "basic.h"
#include "command.h"
#include "common.h"
#include "dates.h"
#include "field.h"
#include "file.h"
#include "idxsort.h"
#include "names.h"
#include "numtext.h"
#include "progcmds.h"
#include "qdfile.h"
#include "remote.h"
#include "text.h"
#include "utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int ERR_DATA_MAPPING = 726;
constexpr int ERR_SORT_KEYWORD = 7801;
constexpr int ERR_SORT_FILE = 7804;
constexpr int ERR_SORT_RECORD = 7805;
constexpr int ERR_SORT_ALTS = 7806;
constexpr int ERR_SORT_MASK = 7807;
constexpr int ERR_SORT_SUM = 7809;
constexpr int ERR_ALTS_VALUE = 7821;
constexpr int ERR_TOO_MANY_RECORDS = 7825;
constexpr int ERR_SORT_ORDER = 7828;
constexpr int ERR_RECORD_LENGTH = 7829;
constexpr int ERR_LIMITS = 7830;
constexpr size_t NAME_LIMIT = 511;

bool isQuote(char c) { return c == '"' || c == '\''; }

// Splits a statement's operand text at the commas outside quotes; the
// tokens keep their quotes. false for an unterminated quote.
bool splitSortTokens(const std::string& text, std::vector<std::string>& tokens) {
    tokens.clear();
    std::string token;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            token += c;
            if (c == quote) quote = 0;
        } else if (c == ',') {
            token = std::string(trimBlanks(token));
            tokens.push_back(token);
            token.clear();
        } else {
            if (isQuote(c)) quote = c;
            token += c;
        }
    }
    if (quote) return false;
    token = std::string(trimBlanks(token));
    tokens.push_back(token);
    return true;
}

std::string upperOutsideQuotes(const std::string& line) {
    std::string out = line;
    char quote = 0;
    for (char& c : out) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else {
            c = upperChar(c);
        }
    }
    return out;
}

bool isQuoted(const std::string& token) {
    return token.size() >= 2 && isQuote(token[0]) && token.back() == token[0];
}

std::string unquoted(const std::string& token) { return isQuoted(token) ? token.substr(1, token.size() - 2) : token; }

// An unsigned decimal filling the whole token; -1 otherwise.
int tokenNumber(const std::string& token) {
    if (token.empty() || token.size() > 6) return -1;
    int n = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int fieldTypeOf(const std::string& name) {
    static const struct {
        const char* name;
        int type;
    } TYPES[] = {{"", SORT_TYPE_C},   {"C", SORT_TYPE_C},   {"PD", SORT_TYPE_PD}, {"N", SORT_TYPE_N},
                 {"ZD", SORT_TYPE_ZD}, {"L", SORT_TYPE_L}, {"B", SORT_TYPE_B},   {"BL", SORT_TYPE_BL},
                 {"BH", SORT_TYPE_BH}};
    for (const auto& t : TYPES)
        if (name == t.name) return t.type;
    return 0;
}

bool isCharacterType(int type) { return type == SORT_TYPE_C || type == SORT_TYPE_L; }

// The file's number conversion of a field; false when it is not a number.
bool fieldNumber(int type, const uint8_t* field, int length, int byteOrder, double* value) {
    if (type == SORT_TYPE_N || type == SORT_TYPE_C || type == SORT_TYPE_L)
        return parseNumber(FORM_N, reinterpret_cast<const char*>(field), value, 0, length, nullptr, byteOrder) > 0;
    return parseNumber(type, reinterpret_cast<const char*>(field), value, 0, length, nullptr, byteOrder) > 0;
}

// The divisor that leaves the year of a numeric date field.
double yearDivisor(int type, int length) {
    switch (type) {
    case SORT_TYPE_B:
    case SORT_TYPE_BL:
    case SORT_TYPE_BH: return std::pow(100.0, std::min(length - 1, 2));
    case SORT_TYPE_PD: return std::pow(100.0, std::max(length - 2, 0));
    default: return std::pow(10.0, std::max(length - 2, 0));  // ZD: one digit per byte
    }
}

int windowYear(int year) {
    int b = g_dateSettings.baseYear % 100;
    return year >= b ? year - b : year - b + 100;
}

double windowNumericDate(int type, int length, double value) {
    if (value == 0) return value;
    double divisor = yearDivisor(type, length);
    double magnitude = std::fabs(value);
    int year = int(std::floor(magnitude / divisor));
    if (year >= 100) return value;
    double changed = magnitude + double(windowYear(year) - year) * divisor;
    return value < 0 ? -changed : changed;
}

// The character rule on the first two characters of a text.
void windowCharacterDate(uint8_t* field, int length) {
    if (length < 2) return;
    if (field[0] == ' ' && field[1] == ' ') return;
    if (length >= 6 && std::memcmp(field, "000000", 6) == 0) return;
    if (length >= 8 && std::memcmp(field, "00/00/00", 8) == 0) return;
    bool allDigits = true;
    for (int i = 0; i < length; ++i) {
        uint8_t c = field[i];
        if (!((c >= '0' && c <= '9') || c == '/' || c == ' ')) return;
        if (c < '0' || c > '9') allDigits = allDigits && c == ' ';
    }
    uint8_t year[2] = {field[0], field[1]};
    if (allDigits)
        for (uint8_t& c : year)
            if (c == ' ') c = '0';
    if (year[0] < '0' || year[0] > '9' || year[1] < '0' || year[1] > '9') return;
    int y = windowYear((year[0] - '0') * 10 + (year[1] - '0'));
    field[0] = uint8_t('0' + y / 10);
    field[1] = uint8_t('0' + y % 10);
}

// Fills a C constant to the width the comparison uses.
std::string padConstant(const std::string& text, uint8_t fill) {
    std::string out = text;
    if (out.size() < SORT_CONSTANT_LIMIT - 1) out.append(SORT_CONSTANT_LIMIT - 1 - out.size(), char(fill));
    return out;
}

// Compares length bytes of a with b (b padded with fill beyond its size):
// as unsigned bytes, or by the collating weights when an alternate sequence
// is in use, where different bytes of equal weight make a the smaller.
int compareField(const SortControl& control, const uint8_t* a, const uint8_t* b, size_t bSize, uint8_t fill,
                 int length) {
    for (int i = 0; i < length; ++i) {
        uint8_t x = a[i], y = size_t(i) < bSize ? b[i] : fill;
        if (x == y) continue;
        if (!control.alternate) return x < y ? -1 : 1;
        uint8_t wx = control.collate[x], wy = control.collate[y];
        return wx <= wy ? -1 : 1;
    }
    return 0;
}

// ---- statements ------------------------------------------------------------

int buildFileName(const std::vector<std::string>& t, size_t at, std::string& out) {
    const std::string& name = at < t.size() ? t[at] : std::string();
    const std::string& directory = at + 1 < t.size() ? t[at + 1] : std::string();
    const std::string& drive = at + 2 < t.size() ? t[at + 2] : std::string();
    if (drive.size() > 1) return ERR_SORT_FILE;
    out = buildDriveName(drive.empty() ? 0 : drive[0], directory, name);
    if (out.size() > NAME_LIMIT) return ERR_SORT_FILE;
    return 0;
}

int parseFileStatement(const std::vector<std::string>& t, SortControl& c) {
    c = SortControl();
    c.fileSeen = true;
    if (int e = buildFileName(t, 0, c.inputName)) return e;
    if (int e = buildFileName(t, 3, c.outputName)) return e;
    const std::string& workDirectory = t.size() > 6 ? t[6] : std::string();
    const std::string& workDrive = t.size() > 7 ? t[7] : std::string();
    if (workDrive.size() > 1) return ERR_SORT_FILE;
    char id[128];
    if (formatWorkFileId(id, sizeof id) == 0) return ERR_SORT_FILE;
    std::string work = buildDriveName(workDrive.empty() ? 0 : workDrive[0], workDirectory, std::string("SORT") + id + ".WRK");
    char expanded[LM_MAX_PATH];
    // A name that does not expand ends SORT with the expansion's error.
    if (expandFileName(work.c_str(), expanded, sizeof expanded) != 0) return getLmError();
    c.workFileName = expanded;
    const std::string& type = t.size() > 8 ? t[8] : std::string();
    if (type.empty()) c.outputType = 'R';
    else if (type.size() == 1 && std::strchr("3ABIR", type[0])) c.outputType = type[0];
    else return ERR_SORT_FILE;
    const std::string& collating = t.size() > 9 ? t[9] : std::string();
    if (collating == "A") c.alternate = true;
    else if (collating.empty() || collating == "N") c.alternate = g_defaultCollate == 1;
    else return ERR_SORT_FILE;
    for (size_t i = 0; i < 256; ++i) c.collate[i] = c.alternate ? g_alternateCollation[i] : uint8_t(i);
    c.shareMode = SHAREMODE_INSHRI;
    for (size_t i = 10; i < t.size(); ++i) {
        const std::string& option = t[i];
        if (option.empty()) continue;
        if (option == "NOSHR") c.shareMode = SHAREMODE_NOSHR;
        else if (option == "SHRI") c.shareMode = SHAREMODE_INSHRI;
        else if (option == "SHRU" || option == "SHR") c.shareMode = SHAREMODE_INSHR;
        else if (option == "REPLACE") c.replace = true;
        else return ERR_SORT_FILE;
    }
    return SORT_FILE_READ;
}

// ALTS: groups of RO|EQ, a weight, a delimiter and the characters up to it.
int parseAltsStatement(const std::vector<std::string>& t, SortControl& c) {
    size_t i = 0;
    while (i < t.size()) {
        const std::string& word = t[i];
        if (word != "RO" && word != "EQ") return 0;
        bool rising = word == "RO";
        if (++i >= t.size()) return 0;
        std::string rest = t[i];
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0 || digits > 6) return digits ? ERR_ALTS_VALUE : 0;
        int weight = std::stoi(rest.substr(0, digits));
        if (digits == rest.size()) {
            if (++i >= t.size()) return 0;  // the delimiter begins the next token
            rest = t[i];
        } else {
            rest = rest.substr(digits);
        }
        if (rest.empty()) return 0;
        char delimiter = rest[0];
        size_t close = rest.find(delimiter, 1);
        std::string characters = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        for (char ch : characters) {
            if (weight > 255) return ERR_ALTS_VALUE;
            c.collate[uint8_t(ch)] = uint8_t(weight);
            if (rising) ++weight;
        }
        if (close == std::string::npos) return 0;  // a group not closed ends the statement
        ++i;
    }
    return 0;
}

// A position operand (start, or a bound field): 1-based and within the record.
int checkPosition(int position, int length, const SortControl& c, int syntaxError) {
    if (position < 1) return syntaxError;
    if (position + length - 1 > c.recordLength) return ERR_RECORD_LENGTH;
    return 0;
}

int parseBound(const std::string& token, bool upper, SortSelection& s, const SortControl& c) {
    if (token.empty()) return 0;  // the lowest or highest value
    if (!isQuoted(token)) {
        int position = tokenNumber(token);
        if (int e = checkPosition(position, s.length, c, ERR_SORT_RECORD)) return e;
        (upper ? s.upperField : s.lowerField) = position;
        return 0;
    }
    std::string text = unquoted(token);
    if (text.size() > SORT_CONSTANT_LIMIT) return ERR_SORT_RECORD;
    if (isCharacterType(s.type)) {
        std::string padded = padConstant(text, upper ? 0xFF : 0x00);
        if (s.dateFlag) windowCharacterDate(reinterpret_cast<uint8_t*>(padded.data()), int(text.size()));
        (upper ? s.upperText : s.lowerText) = padded;
        return 0;
    }
    double value = 0;
    if (text.empty() || parseNumber(FORM_N, text.data(), &value, 0, int(text.size()), nullptr, BYTE_ORDER_NATIVE) <= 0)
        return ERR_DATA_MAPPING;
    if (s.dateFlag) value = windowNumericDate(s.type, s.length, value);
    if (upper) value += 5e-07;
    (upper ? s.upperNumber : s.lowerNumber) = value;
    return 0;
}

int parseRecordStatement(const std::vector<std::string>& t, SortControl& c) {
    if (c.selections.size() >= MAX_SORT_SELECTIONS) return ERR_TOO_MANY_RECORDS;
    auto token = [&](size_t i) { return i < t.size() ? t[i] : std::string(); };
    SortSelection s;
    std::string kind = token(0);
    if (kind == "I" || kind == "IY") s.include = true;
    else if (kind == "O" || kind == "OY") s.include = false;
    else return ERR_SORT_RECORD;
    s.dateFlag = kind.size() == 2;
    s.start = tokenNumber(token(1));
    s.length = tokenNumber(token(2));
    if (s.length < 1) return ERR_SORT_RECORD;
    if (int e = checkPosition(s.start, s.length, c, ERR_SORT_RECORD)) return e;
    s.type = fieldTypeOf(token(3));
    if (s.type == 0) return ERR_SORT_RECORD;
    if (int e = parseBound(token(4), false, s, c)) return e;
    if (int e = parseBound(token(5), true, s, c)) return e;
    std::string join = token(6);
    if (join == "OR") s.orNext = true;
    else if (!join.empty() && join != "AND") return ERR_SORT_RECORD;
    if (s.lowerField == 0 && s.upperField == 0 && isQuoted(token(4)) && isQuoted(token(5))) {
        bool reversed = isCharacterType(s.type)
                            ? compareField(c, reinterpret_cast<const uint8_t*>(s.lowerText.data()),
                                           reinterpret_cast<const uint8_t*>(s.upperText.data()), s.upperText.size(),
                                           0xFF, SORT_CONSTANT_LIMIT - 1) > 0
                            : s.lowerNumber > s.upperNumber;
        if (reversed) return ERR_LIMITS;
    }
    c.selections.push_back(s);
    return 0;
}

int parseMaskStatement(const std::vector<std::string>& t, SortControl& c) {
    c.fields.clear();
    size_t groups = (t.size() + 3) / 4;
    if (t.size() == 1 && t[0].empty()) groups = 0;  // MASK without fields: the input order
    if (groups > MAX_SORT_FIELDS) return ERR_SORT_MASK;
    for (size_t g = 0; g < groups; ++g) {
        auto token = [&](size_t i) { return g * 4 + i < t.size() ? t[g * 4 + i] : std::string(); };
        SortKeyField f;
        f.start = tokenNumber(token(0));
        f.length = tokenNumber(token(1));
        f.type = fieldTypeOf(token(2));
        if (f.start < 1 || f.length < 1 || f.type == 0) return ERR_SORT_MASK;
        if (f.type == SORT_TYPE_L && f.length != 9) return ERR_SORT_MASK;
        for (char letter : token(3)) {
            if (letter == 'D') f.order = 'D';
            else if (letter == 'Y') f.dateFlag = true;
            else if (letter != 'A') return ERR_SORT_MASK;
        }
        if (f.start + f.length - 1 > c.recordLength) return ERR_RECORD_LENGTH;
        c.fields.push_back(f);
    }
    if (c.outputType == 'I' && c.fields.size() > MAX_KEY_PARTS) return ERR_RECORD_LENGTH;
    c.maskSeen = true;
    return SORT_MASK_READ;
}

int parseSumStatement(const std::vector<std::string>& original, SortControl& c) {
    if (original.size() > 5) return ERR_SORT_KEYWORD;
    c.sum = true;
    for (size_t i = 0; i < 5; ++i) c.sumTexts[i] = i < original.size() ? unquoted(original[i]) : std::string();
    return 0;
}

}  // namespace

int parseSortStatement(const std::string& raw, SortControl& c) {
    std::string line = raw;
    while (!line.empty() && uint8_t(line.back()) <= ' ') line.pop_back();
    if (line.empty() || line[0] == '!') return 0;
    std::string upper = upperOutsideQuotes(line);
    auto startsWith = [&](const char* word) { return upper.compare(0, std::strlen(word), word) == 0; };
    std::vector<std::string> tokens;
    size_t keywordLength = upper.find(' ');
    std::string operands = keywordLength == std::string::npos ? std::string() : upper.substr(keywordLength + 1);
    if (!splitSortTokens(operands, tokens))
        return startsWith("ALT") ? ERR_SORT_ALTS : startsWith("REC") ? ERR_SORT_RECORD : ERR_SORT_SUM;
    if (startsWith("FILE ")) return parseFileStatement(tokens, c);
    if (startsWith("ALTS ")) return c.fileSeen ? parseAltsStatement(tokens, c) : 0;
    if (startsWith("RECORD ")) return c.fileSeen ? parseRecordStatement(tokens, c) : ERR_SORT_ORDER;
    if (startsWith("MASK ") || upper == "MASK") return c.fileSeen ? parseMaskStatement(tokens, c) : ERR_SORT_ORDER;
    if (upper == "SUM") return parseSumStatement({}, c);
    if (startsWith("SUM ")) {
        std::vector<std::string> original;
        splitSortTokens(line.substr(4), original);
        return parseSumStatement(original, c);
    }
    return ERR_SORT_KEYWORD;
}

// ---------------------------------------------------------------------------
// Key forms and selection

int sortWorkRecordSize(const std::vector<SortKeyField>& fields) {
    int size = 4;
    for (const SortKeyField& f : fields) size += f.length + (f.type == SORT_TYPE_PD || f.type == SORT_TYPE_ZD);
    return size;
}

void convertYear2000Field(int type, uint8_t* field, int length, int byteOrder) {
    if (type == SORT_TYPE_C || type == SORT_TYPE_L || type == SORT_TYPE_N) {
        windowCharacterDate(field, length);
        return;
    }
    double value = 0;
    if (!fieldNumber(type, field, length, byteOrder, &value)) return;
    double changed = windowNumericDate(type, length, value);
    if (changed != value)
        formatNumber(type, reinterpret_cast<char*>(field), 0, length, nullptr, byteOrder, changed);
}

void buildSortWorkRecord(const SortControl& c, const uint8_t* record, uint32_t recordNumber, int byteOrder,
                         uint8_t* out) {
    uint8_t field[32768];
    for (const SortKeyField& f : c.fields) {
        const int n = f.length;
        std::memcpy(field, record + f.start - 1, size_t(n));
        if (f.dateFlag) convertYear2000Field(f.type, field, n, byteOrder);
        const bool descending = f.order == 'D';
        switch (f.type) {
        case SORT_TYPE_C:
        case SORT_TYPE_L:
            for (int i = 0; i < n; ++i) out[i] = uint8_t(c.collate[field[i]] ^ (descending ? 0xFF : 0));
            break;
        case SORT_TYPE_N: {
            uint8_t* minus = static_cast<uint8_t*>(std::memchr(field, '-', size_t(n)));
            bool negative = minus != nullptr;
            if (negative) {
                *minus = ' ';
                field[0] = 0xFF;
            }
            bool complement = negative != descending;
            for (int i = 0; i < n; ++i) out[i] = uint8_t(field[i] ^ (complement ? 0xFF : 0));
            break;
        }
        case SORT_TYPE_PD:
        case SORT_TYPE_ZD: {
            uint8_t last = field[n - 1];
            bool negative = f.type == SORT_TYPE_PD ? (last & 0x0F) == 0x0D : (last & 0xF0) == 0xD0;
            if (f.type == SORT_TYPE_ZD) {
                // The runtime's zoned fields carry the sign as an overpunched
                // last character ('{' 'A'-'I' positive, '}' 'J'-'R' negative):
                // the key takes its digit so that magnitudes order.
                if (last == '{' || last == '}') field[n - 1] = '0';
                else if (last >= 'A' && last <= 'I') field[n - 1] = uint8_t('1' + (last - 'A'));
                else if (last >= 'J' && last <= 'R') field[n - 1] = uint8_t('1' + (last - 'J'));
                negative = negative || last == '}' || (last >= 'J' && last <= 'R');
            }
            out[0] = uint8_t(negative == descending ? 1 : 0);
            bool complement = negative != descending;
            for (int i = 0; i < n; ++i) out[1 + i] = uint8_t(field[i] ^ (complement ? 0xFF : 0));
            out += 1;
            break;
        }
        case SORT_TYPE_B:
        case SORT_TYPE_BL:
            for (int i = 0; i < n; ++i) out[i] = field[n - 1 - i];
            out[0] ^= 0x80;
            if (descending)
                for (int i = 0; i < n; ++i) out[i] ^= 0xFF;
            break;
        case SORT_TYPE_BH:
            std::memcpy(out, field, size_t(n));
            out[0] ^= 0x80;
            if (descending)
                for (int i = 0; i < n; ++i) out[i] ^= 0xFF;
            break;
        }
        out += n;
    }
    putRecordNumber(out, recordNumber);
}

namespace {

// One RECORD statement on a record: whether the field lies within its bounds.
bool withinBounds(const SortControl& c, const SortSelection& s, const uint8_t* record, int byteOrder) {
    const int n = s.length;
    uint8_t field[32768], lower[32768], upper[32768];
    std::memcpy(field, record + s.start - 1, size_t(n));
    if (s.lowerField) std::memcpy(lower, record + s.lowerField - 1, size_t(n));
    if (s.upperField) std::memcpy(upper, record + s.upperField - 1, size_t(n));
    if (s.dateFlag) {
        convertYear2000Field(s.type, field, n, byteOrder);
        if (s.lowerField) convertYear2000Field(s.type, lower, n, byteOrder);
        if (s.upperField) convertYear2000Field(s.type, upper, n, byteOrder);
    }
    if (isCharacterType(s.type)) {
        auto bound = [&](int position, const uint8_t* fromRecord, const std::string& text, const uint8_t** bytes,
                         size_t* size) {
            // A field bound has the field's length; an empty constant is all padding.
            *bytes = position ? fromRecord : reinterpret_cast<const uint8_t*>(text.data());
            *size = position ? size_t(n) : text.size();
        };
        const uint8_t* lowBytes;
        const uint8_t* highBytes;
        size_t lowSize, highSize;
        bound(s.lowerField, lower, s.lowerText, &lowBytes, &lowSize);
        bound(s.upperField, upper, s.upperText, &highBytes, &highSize);
        if (compareField(c, field, lowBytes, lowSize, 0x00, n) < 0) return false;
        return compareField(c, field, highBytes, highSize, 0xFF, n) <= 0;
    }
    double value = 0, low = s.lowerNumber, high = s.upperNumber;
    if (!fieldNumber(s.type, field, n, byteOrder, &value)) return false;
    if (s.lowerField && !fieldNumber(s.type, lower, n, byteOrder, &low)) return false;
    if (s.upperField && !fieldNumber(s.type, upper, n, byteOrder, &high)) return false;
    return low <= value && value <= high;
}

}  // namespace

bool sortSelects(const SortControl& c, const uint8_t* record, int byteOrder) {
    if (c.selections.empty()) return true;
    bool groupPasses = true;
    for (size_t i = 0; i < c.selections.size(); ++i) {
        const SortSelection& s = c.selections[i];
        if (groupPasses) {
            bool inside = withinBounds(c, s, record, byteOrder);
            groupPasses = s.include ? inside : !inside;
        }
        bool groupEnds = s.orNext || i + 1 == c.selections.size();
        if (groupEnds) {
            if (groupPasses) return true;
            groupPasses = true;  // the next OR group
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Output records and the summary

int sortOutputLength(char outputType, int inputRecordLength, int workSize) {
    switch (outputType) {
    case '3':
    case 'A': return 3;
    case 'B': return 4;
    case 'I': return workSize;
    default: return inputRecordLength;
    }
}

int formatSortOutputRecord(const uint8_t* work, int workSize, char type, uint8_t* out, int outLength) {
    uint32_t number = getRecordNumber(work + workSize - 4);
    if (outLength < sortOutputLength(type, 0, workSize)) return 7831;
    switch (type) {
    case 'B': putRecordNumber(out, number); return 0;  // native binary
    case '3':
        out[0] = uint8_t(number - 1);
        out[1] = uint8_t((number - 1) >> 8);
        out[2] = uint8_t((number - 1) >> 16);
        return 0;
    case 'A':
        return formatNumber(FORM_PD, reinterpret_cast<char*>(out), 0, 3, nullptr, BYTE_ORDER_NATIVE, double(number)) > 0
                   ? 0
                   : ERR_DATA_MAPPING;
    case 'I': std::memcpy(out, work, size_t(workSize)); return 0;
    default: return 7812;
    }
}

std::vector<SortSummaryText> sortSummaryLayout(const std::string (&texts)[5], int64_t read, int64_t selected,
                                               int64_t written) {
    static const char* const DEFAULTS[5] = {"Sort successfully completed", "Records read", "Records selected",
                                            "Records output", "Press any key to continue"};
    static const int ROWS[5] = {8, 9, 10, 11, 13};
    std::string shown[5];
    size_t widest = 0, widestCount = 0;
    for (int i = 0; i < 5; ++i) {
        shown[i] = (texts[i].empty() ? std::string(DEFAULTS[i]) : texts[i]).substr(0, 68);
        widest = std::max(widest, shown[i].size());
        if (i >= 1 && i <= 3) widestCount = std::max(widestCount, shown[i].size());
    }
    int column = 34 - int((widest + 1) / 2);
    std::vector<SortSummaryText> layout;
    const int64_t counts[3] = {read, selected, written};
    for (int i = 0; i < 5; ++i) {
        layout.push_back({ROWS[i], column, shown[i]});
        if (i >= 1 && i <= 3) {
            char number[32];
            std::snprintf(number, sizeof number, "%10ld", long(counts[i - 1]));
            layout.push_back({ROWS[i], column + int(widestCount) + 1, number});
        }
    }
    return layout;
}

void showSortSummary(const std::string (&texts)[5], int64_t read, int64_t selected, int64_t written) {
    utilityClearScreen();
    for (const SortSummaryText& item : sortSummaryLayout(texts, read, selected, written))
        utilityShowText(item.row, item.column, item.text.c_str());
    utilityWaitKey();
}

int writeSortOutput(const uint8_t* work, UFCB* output, UFCB* input, char type) {
    const int workSize = sortKeyLength() + 4;
    uint8_t* out = output->ufbuffer + 4;
    const int length = output->ufreclen;
    std::memset(out, ' ', size_t(length));
    if (type == 'R') {
        input->currentRecord = getRecordNumber(work + workSize - 4);
        if (int e = utilityFiles().fileOperation(input, FOP_READ_CURRENT, 0)) return e;
        std::memcpy(out, input->ufbuffer + 4, size_t(std::min<int>(length, input->ufreclen)));
    } else if (int e = formatSortOutputRecord(work, workSize, type, out, length)) {
        return e;
    }
    output->currentRecord = 0;  // the next record of the file
    return utilityFiles().fileOperation(output, FOP_WRITE_BLANK_STATUS, 0);
}

// ---------------------------------------------------------------------------
// The SORT run

namespace {

constexpr int ERR_LOCKED = 61;
constexpr int ERR_END_OF_FILE = 4270;
constexpr int ERR_NOT_FOUND = 4152;
constexpr int ERR_NOT_INTERNAL = 7810;
constexpr int ERR_SORT_MEMORY = 7811;
constexpr int ERR_OUTPUT_TYPE = 7812;
constexpr int ERR_MISSING_MASK = 7823;
constexpr int ERR_OUTPUT_SHORT = 7831;
constexpr int ERR_OUTPUT_NOT_EMPTY = 7832;
constexpr int ERR_CONTROL_NOT_FOUND = 7853;
constexpr int INPUT_CHANNEL = 203;
constexpr int KEY_OUTPUT_CHANNEL = 202;
constexpr int OUTPUT_CHANNEL = 204;
constexpr int PROC_LINE_LIMIT = 126;
constexpr int COMMENT_WIDTH = 43;
constexpr int COMMENT_ROWS = 20;

struct SortRun {
    SortControl control;
    UFCB* input = nullptr;
    UFCB* output = nullptr;
    bool display = true;
    int commentRows = 0;
};

void closeSortFiles(SortRun& run) {
    closeUtilityChannel(run.input);
    closeUtilityChannel(run.output);
    run.input = run.output = nullptr;
}

int openSortInput(SortRun& run) {
    SortControl& c = run.control;
    int error = 0;
    run.input = openUtilityInput(INPUT_CHANNEL, c.inputName, c.shareMode, ERR_NOT_INTERNAL, &error);
    if (!run.input) return error;
    if (c.shareMode == SHAREMODE_INSHR) run.input->lockClause = LOCK_RELEASE;
    c.recordLength = run.input->ufreclen;
    return 0;
}

int openSortOutput(SortRun& run, int workSize) {
    SortControl& c = run.control;
    PreparsedOpen p;
    std::snprintf(p.name, sizeof p.name, "%s", c.outputName.c_str());
    const int needed = sortOutputLength(c.outputType, c.recordLength, workSize);
    p.recl = needed;
    p.fileType = FILETYPE_INTERNAL;
    p.ioMode = IOMODE_OUTPUT;
    p.shareMode = SHAREMODE_NOSHR;
    p.createMode = c.replace ? CREATE_REPLACE : CREATE_USE;
    int channel = OUTPUT_CHANNEL;
    if (c.outputType == 'I') {
        // An index of the sort keys: the MASK fields are its key parts.
        channel = KEY_OUTPUT_CHANNEL;
        std::snprintf(p.keyName, sizeof p.keyName, "%s", c.outputName.c_str());
        for (size_t i = 0; i < c.fields.size() && i < MAX_KEY_PARTS; ++i) {
            const SortKeyField& f = c.fields[i];
            p.keyPositions[i] = int16_t(f.start);
            p.keyLengths[i] = int16_t(f.length);
            p.keyFlags[i] = f.type == SORT_TYPE_PD ? KEYFLAG_PACKED
                            : (f.type == SORT_TYPE_B || f.type == SORT_TYPE_BL || f.type == SORT_TYPE_BH) ? KEYFLAG_BINARY
                                                                                                         : 0;
        }
    }
    int error = 0;
    if (c.outputType != 'I' && !c.replace) {
        // An existing output file is taken with its own record length, which
        // the tests below judge (7831 when it is too short).
        PreparsedOpen existing = p;
        existing.recl = 0;
        existing.createMode = CREATE_EXISTING;
        run.output = openUtilityChannel(channel, existing, &error);
        if (!run.output && error != ERR_NOT_FOUND) return error;
    }
    if (!run.output) run.output = openUtilityChannel(channel, p, &error);
    if (!run.output) return error;
    DataFile* file = run.output->dataFile;
    if (file) file->version = c.outputType == 'R' && run.input->dataFile ? run.input->dataFile->version : 0;
    if (run.output->uftype != FILETYPE_INTERNAL) return ERR_OUTPUT_TYPE;
    if (run.output->ufreclen < needed) return ERR_OUTPUT_SHORT;
    if (file && file->recordCount > 0) return ERR_OUTPUT_NOT_EMPTY;
    if (!run.output->ufbuffer || run.output->ufbufferSize < 4 + run.output->ufreclen) return 9000;
    return 0;
}

// The next input record; a record locked by another user asks whether to
// retry. 0, 4270 at the end, or an error.
int readSortInput(SortRun& run, int64_t* lastRecord) {
    UFCB* input = run.input;
    int e = utilityFiles().fileOperation(input, FOP_READ_NEXT, 0);
    while (e == ERR_LOCKED) {
        if (run.display) utilityShowText(22, 6, "Master file record is locked--press any key to retry or C to cancel.");
        int key = utilityWaitKey();
        if (key == 'C' || key == 'c' || key == 4097 || key == -2) return ERR_LOCKED;
        if (run.display) utilityShowText(22, 6, std::string(69, ' ').c_str());
        input->currentRecord = *lastRecord + 1;
        e = utilityFiles().fileOperation(input, FOP_READ_AT_OR_NEXT, 0);
    }
    if (e == 0) *lastRecord = input->currentRecord;
    return e;
}

int performSort(SortRun& run) {
    SortControl& c = run.control;
    const int workSize = sortWorkRecordSize(c.fields);
    if (int e = openSortOutput(run, workSize)) return e;
    int64_t memorySize = sortMemoryBytes();
    std::vector<uint8_t> memory;
    if (memorySize / 2 / workSize < 10 || !allocateSortMemory(memory, memorySize)) return ERR_SORT_MEMORY;
    setSortKeyLength(workSize - 4);
    SortRunStore store(memory.data(), memorySize, workSize, c.workFileName);
    const int byteOrder = run.input->dataFile ? run.input->dataFile->byteOrder : BYTE_ORDER_NATIVE;
    int64_t read = 0, selected = 0, written = 0, lastRecord = 0;
    for (;;) {
        int e = readSortInput(run, &lastRecord);
        if (e == ERR_END_OF_FILE) break;
        if (e) return e;
        ++read;
        const uint8_t* record = run.input->ufbuffer + 4;
        if (!sortSelects(c, record, byteOrder)) continue;
        ++selected;
        uint8_t* slot = store.nextSlot(&e);
        if (!slot) return e;
        buildSortWorkRecord(c, record, uint32_t(run.input->currentRecord), byteOrder, slot);
    }
    int e = store.finish([&](const uint8_t* work) {
        int r = writeSortOutput(work, run.output, run.input, c.outputType);
        if (r == 0) ++written;
        return r;
    });
    store.close();
    if (e) return e;
    if (c.sum && run.display) showSortSummary(c.sumTexts, read, selected, written);
    return 0;
}

void showComment(SortRun& run, const std::string& line) {
    if (!run.display) return;
    std::string text = line.substr(1);
    for (size_t at = 0; at < text.size() && run.commentRows < COMMENT_ROWS; at += COMMENT_WIDTH)
        utilityShowText(1 + run.commentRows++, 0, text.substr(at, COMMENT_WIDTH).c_str());
}

// Runs the statements one by one; fromFile: further FILE statements start
// further sorts.
int runStatements(SortRun& run, const LineSource& next, bool fromFile) {
    std::string line;
    int pending = 0;  // statements read since the last MASK
    while (next(line)) {
        std::string trimmed = line;
        while (!trimmed.empty() && uint8_t(trimmed.back()) <= ' ') trimmed.pop_back();
        if (trimmed.empty()) continue;
        if (trimmed[0] == '!') {
            showComment(run, trimmed);
            continue;
        }
        ++pending;
        int r = parseSortStatement(trimmed, run.control);
        if (r == SORT_FILE_READ) {
            closeSortFiles(run);
            r = openSortInput(run);
        } else if (r == SORT_MASK_READ) {
            pending = 0;
            r = performSort(run);
            closeSortFiles(run);
            if (r == 0 && !fromFile) return 0;
        }
        if (r) return r;
    }
    return pending > 0 ? ERR_MISSING_MASK : 0;
}

// The control file's lines (LF ends a line; CR before it dropped).
bool readControlFile(const std::string& name, std::vector<std::string>& lines) {
    char expanded[LM_MAX_PATH];
    if (expandFileName(name.c_str(), expanded, sizeof expanded) != 0) return false;
    int handle = qdOpenFile(expanded, nullptr, 0, 0);
    if (handle < 0) return false;
    std::string text;
    char buffer[8192];
    for (;;) {
        int got = qdReadFile(handle, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, size_t(got));
    }
    qdCloseFile(handle);
    splitTextLines(text, lines);
    return true;
}

}  // namespace

int runSortCommand(const char* text) {
    SortRun run;
    std::string name;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        std::string word(start, size_t(p - start));
        if (word.empty()) break;
        if (word == "-N" || word == "-n") run.display = false;
        else if (name.empty()) name = word;
    }
    int error = 0;
    if (name.empty()) {
        if (!(g_commandHooks.procDepth && g_commandHooks.procDepth() > 0 && g_commandHooks.readProcLine))
            return ERR_CONTROL_NOT_FOUND;
        LineSource next = [](std::string& line) {
            bool echo = false, loading = false;
            std::string raw;
            if (g_commandHooks.readProcLine(raw, echo, loading) != 1) return false;
            if (raw.size() > PROC_LINE_LIMIT) return false;  // ends the reading as the end of the file does
            line.clear();
            for (char ch : raw)
                if (uint8_t(ch) >= 32) line += ch;
            return true;
        };
        error = runStatements(run, next, false);
    } else {
        std::vector<std::string> lines;
        if (!readControlFile(name, lines)) return ERR_CONTROL_NOT_FOUND;
        size_t at = 0;
        LineSource next = [&](std::string& line) {
            if (at == lines.size()) return false;
            line = lines[at++];
            return true;
        };
        error = runStatements(run, next, true);
    }
    closeSortFiles(run);
    return error;
}

void sortUtility() {
    setCopySortIndexActive(1);
    const char* p = g_utilityCommand.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') ++p;  // the command word
    int error = runSortCommand(p);
    setCopySortIndexActive(0);
    finishUtility(error);
}
