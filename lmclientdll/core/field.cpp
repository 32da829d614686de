// Field specifications (field.h).
#include "clientfield.h"

#include "clientcommon.h"
#include "dates.h"
#include "fonts.h"
#include "handlers.h"
#include "numtext.h"
#include "term.h"
#include "uiport.h"
#include "utils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>

namespace lmclient {

namespace {

constexpr int ERR_WINDOW = 526, ERR_SELECT = 738, ERR_PIC = 802, ERR_FMT = 805, ERR_COLOUR = 812, ERR_ROW = 854,
              ERR_COLUMN = 857, ERR_SEPARATOR = 858, ERR_TYPE = 861, ERR_LENGTH = 862, ERR_NAME = 863,
              ERR_CURSOR = 867, ERR_PART = 875, ERR_KEYWORD = 890, ERR_DATE_FORMAT = 411, ERR_FILTER = 9501;

constexpr uint32_t TF_GRID = 0x400, TF_LIST = 0x200, TF_COMBO = 0x100, TF_RADIO = 0x40, TF_CHECK = 0x80,
                   TF_SEARCH = 0x8000, TF_FILTER = 0x20000, TF_COMPONENT = 0x10000, TF_TEXT = 0x40000,
                   TF_PICTURE = 0x20;

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}
    size_t at = 0;
    char peek(size_t ahead = 0) const { return at + ahead < m_text.size() ? m_text[at + ahead] : '\0'; }
    bool atEnd() const { return at >= m_text.size(); }
    void skipBlanks() {
        while (peek() == ' ') ++at;
    }
    // A run of digits, blanks skipped; -1 when no digit comes.
    long number() {
        skipBlanks();
        if (!std::isdigit(uint8_t(peek()))) return -1;
        long value = 0;
        while (std::isdigit(uint8_t(peek())) || peek() == ' ') {
            if (peek() != ' ') value = std::min(value * 10 + (peek() - '0'), 100000000L);
            ++at;
        }
        return value;
    }
    bool keyword(const char* word) {
        size_t n = std::strlen(word);
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(uint8_t(peek(i))) != word[i]) return false;
        at += n;
        return true;
    }
    // The text up to the character (not included); false when it does not come.
    bool upTo(char end, std::string& out) {
        size_t found = m_text.find(end, at);
        if (found == std::string::npos) return false;
        out = m_text.substr(at, found - at);
        at = found + 1;
        return true;
    }

private:
    const std::string& m_text;
};

bool switchSet(int index) { return g_client.fieldsConfig.switches[index] != 0; }
constexpr int SWITCH_LENIENT = 9, SWITCH_WIDTH_FORM = 18;

// A cell address, [#window,]row,column: the window (when given) into
// window, the row and column as written, each checked against its range.
int cellAddress(Reader& r, int32_t& window, long& row, long& column) {
    if (r.peek() == '#') {
        ++r.at;
        long number = r.number();
        if (number < 0 || number > 999) return ERR_WINDOW;
        window = int32_t(number);
        r.skipBlanks();
        if (r.peek() != ',') return ERR_SEPARATOR;
        ++r.at;
    }
    row = r.number();
    if (row < 1 || row - 1 > 250) return ERR_ROW;
    r.skipBlanks();
    if (r.peek() != ',') return ERR_SEPARATOR;
    ++r.at;
    column = r.number();
    if (column < 1 || column - 1 > 250) return ERR_COLUMN;
    return 0;
}

int positionPart(Reader& r, cfld& f, const FieldWindow& w) {
    r.skipBlanks();
    long row = 0, column = 0;
    if (int rc = cellAddress(r, f.window, row, column)) return rc;
    if (w.printAsText) {
        // Printed as text: rows as far as the terminal goes, columns unlimited.
        if (row - 1 > w.terminalRows - 1) return ERR_ROW;
    } else {
        if (row - 1 > w.rows - 1 + w.buttonRows) return ERR_ROW;
        if (column - 1 > w.columns) return ERR_COLUMN;
    }
    f.row = float(row - 1);
    f.column = float(column - 1);
    r.skipBlanks();
    if (r.peek() != ',') return ERR_SEPARATOR;
    ++r.at;
    return 0;
}

int picturePart(Reader& r, cfld& f) {
    if (!r.keyword("IC")) return ERR_TYPE;
    r.skipBlanks();
    if (r.peek() != '(') return ERR_PIC;
    ++r.at;
    std::string picture;
    if (!r.upTo(')', picture)) return ERR_PIC;
    bool open = picture.find('(') != std::string::npos;
    if (open) {
        if (r.peek() != ')') return ERR_PIC;  // "(" needs the picture to end with "))"
        ++r.at;
        picture += ')';
    }
    int decimals = 0;
    bool afterPoint = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '.') afterPoint = true;
        bool digit = std::strchr("#$-Zz(", c) != nullptr && c != '\0';
        if (c == '-' && i + 1 == picture.size() && i > 0 && picture[i - 1] != '-') digit = false;
        if (digit && afterPoint) ++decimals;
    }
    f.fieldData = picture;
    f.datalen = int32_t(picture.size());
    f.decimals = decimals;
    return 0;
}

int formatPart(Reader& r, cfld& f) {
    if (!r.keyword("MT")) return ERR_TYPE;
    r.skipBlanks();
    if (r.peek() != '(') return ERR_FMT;
    ++r.at;
    std::string text;
    if (!r.upTo(')', text) || text.empty()) return ERR_FMT;
    int pictures = 0, typeable = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool picture = std::strchr("PpXxAaGg9R#Yy", c) != nullptr;
        if (picture) {
            ++pictures;
            if (c != 'P' && c != 'p') ++typeable;
        } else if (i > 0 && (text[i - 1] == 'R' || text[i - 1] == '#')) {
            return ERR_FMT;  // a literal after R or #
        }
    }
    if (typeable == 0 || text.back() == 'R' || text.back() == '#') return ERR_FMT;
    f.fieldData = text;
    f.datalen = int32_t(text.size());
    f.decimals = pictures;
    return 0;
}

int datePart(Reader& r, cfld& f) {
    if (!r.keyword("ATE")) return ERR_TYPE;
    r.skipBlanks();
    if (r.peek() != '(') return ERR_FMT;
    ++r.at;
    std::string format;
    if (!r.upTo(')', format)) return ERR_FMT;
    if (format.size() >= size_t(DATE_FORMAT_SIZE)) return -ERR_DATE_FORMAT;
    char normal[DATE_FORMAT_SIZE] = {};
    if (int rc = normalizeDateFormat(format.data(), int(format.size()), normal)) return -rc;
    int length = dateFormatLength(normal);
    if (length < 0) return length;
    f.fieldData = normal;
    f.datalen = int32_t(length);
    return 0;
}

int typePart(Reader& r, cfld& f) {
    r.skipBlanks();
    long prefix = -1;
    if (std::isdigit(uint8_t(r.peek()))) {
        prefix = r.number();
        if (r.peek() != '/') return ERR_TYPE;
        if (!switchSet(SWITCH_WIDTH_FORM)) return ERR_TYPE;  // the display width form needs the switch
        ++r.at;
        r.skipBlanks();
    }
    bool numericMark = false;
    if (r.peek() == '#') {
        numericMark = true;
        ++r.at;
    }
    static const struct {
        const char* word;
        uint32_t flags;
    } keywords[] = {{"GRID", TF_GRID},         {"LIST", TF_LIST},     {"COMBO", TF_COMBO},
                    {"RADIO", TF_RADIO},       {"CHECK", TF_CHECK},   {"SEARCH", TF_SEARCH},
                    {"FILTER", TF_FILTER},     {"COMPONENT", TF_COMPONENT}, {"COMP", TF_COMPONENT},
                    {"TEXT", TF_TEXT},         {"PICTURE", TF_PICTURE}};
    for (const auto& k : keywords) {
        if (r.keyword(k.word)) {
            f.format = 'X';
            f.typeFlags |= k.flags;
            if (k.flags == TF_TEXT) f.attrFlags |= 0x2000000;
            break;
        }
    }
    if (f.format == 0) {
        char letter = char(std::toupper(uint8_t(r.peek())));
        if (letter == 0 || !std::strchr("VCNGPLFD", letter)) return ERR_TYPE;
        ++r.at;
        if (letter == 'P' && r.peek() == ' ') {
            f.format = 'X';
            f.typeFlags |= TF_PICTURE;
        } else {
            f.format = letter;
        }
    }
    int format = f.format;
    if (numericMark && format != 'G' && format != 'F' && format != 'P') return ERR_TYPE;
    // One option letter.
    char option = char(std::toupper(uint8_t(r.peek())));
    bool textual = format == 'V' || format == 'C' || format == 'G' || format == 'X';
    if (format != 'P' && format != 'F' && format != 'D' && option != 0) {
        if (option == 'C' || option == 'R' || option == 'L' || option == 'U') {
            if (!textual) return ERR_TYPE;
            if (option == 'C') f.typeFlags |= 0x1;
            if (option == 'R') f.typeFlags |= 0x2;
            if (option == 'L') f.attrFlags |= 0x100;
            if (option == 'U') f.attrFlags |= 0x200;
            ++r.at;
        } else if (option == 'F' || option == 'Z') {
            if (option == 'F' && format != 'G') return ERR_TYPE;
            if (option == 'Z' && format != 'N' && format != 'G') return ERR_TYPE;
            f.typeFlags |= option == 'F' ? 0x8 : 0x4;
            ++r.at;
        }
    }
    if (format == 'L' || format == 'D') f.typeFlags |= 0x8;
    int rc = 0;
    if (format == 'P') rc = picturePart(r, f);
    else if (format == 'F') rc = formatPart(r, f);
    else if (format == 'D') rc = datePart(r, f);
    if (rc != 0) return rc;
    bool sizes = format != 'P' && format != 'F' && format != 'D';
    bool bothSizes = false;
    if (sizes) {
        long length = r.number();
        if (length < 0) return ERR_LENGTH;
        r.skipBlanks();
        if (r.peek() == '.') {
            ++r.at;
            long decimals = r.number();
            if (decimals < 0 || decimals > 9) return ERR_LENGTH;
            f.decimals = int32_t(decimals);
        }
        long second = -1;
        r.skipBlanks();
        if (r.peek() == '/') {
            ++r.at;
            second = r.number();
            if (second < 1) return ERR_LENGTH;
            bothSizes = true;
        }
        bool dataForm = format != 'X' || (f.typeFlags & (TF_RADIO | TF_CHECK | TF_COMBO));
        if (second >= 0 && dataForm) {
            if (!switchSet(SWITCH_WIDTH_FORM)) return ERR_TYPE;
            prefix = length;
            length = second;
        } else if (second >= 0) {
            f.height = float(length);
            f.width = float(second);
        }
        f.datalen = int32_t(length);
        if (f.typeFlags & TF_TEXT) {
            f.datalen = 0;
            r.skipBlanks();
            if (r.peek() == '/') {
                ++r.at;
                long data = r.number();
                if (data < 1) return ERR_LENGTH;
                f.datalen = int32_t(data);
            }
        }
    }
    if (format == 'C' || format == 'V' || format == 'X') f.dataType = DATATYPE_STRING;
    else if (format == 'D' || format == 'L' || format == 'N') f.dataType = DATATYPE_NUMERIC;
    else f.dataType = numericMark ? DATATYPE_NUMERIC : DATATYPE_UNSPECIFIED;
    if (f.dataType == DATATYPE_NUMERIC) f.typeFlags |= 0x2;
    f.displayWidth = float(prefix > 0 ? prefix : f.datalen);
    if (format == 'X') {
        uint32_t sized = TF_TEXT | TF_GRID | TF_LIST | TF_PICTURE;
        if ((f.typeFlags & sized) && !bothSizes) return ERR_LENGTH;
        if (f.typeFlags & (TF_GRID | TF_LIST)) f.datalen = 1, f.displayWidth = 1;
        if (f.typeFlags & TF_PICTURE) f.datalen = 0, f.displayWidth = 0;
        if (f.typeFlags & TF_TEXT) f.displayWidth = 1;
    }
    return 0;
}

// Merging ORs the flag words and takes the colours and fonts the source gives.
void mergeAttribute(ScreenAttribute& into, const ScreenAttribute& from) {
    into.flags |= from.flags;
    if (from.flags & 0x100000) into.foreground = from.foreground;
    if (from.flags & 0x200000) into.background = from.background;
    if (from.flags & 0x80000) into.fontFlags = from.fontFlags;
}

constexpr uint32_t COLOUR_BITS = 0x303077;

// A name in brackets: 1 to 12 letters, digits, "-" and "_".
int bracketName(Reader& r, std::string& name) {
    ++r.at;
    if (!r.upTo(']', name) || name.empty() || name.size() > 12) return ERR_NAME;
    for (char n : name)
        if (!std::isalnum(uint8_t(n)) && n != '-' && n != '_') return ERR_NAME;
    return 0;
}

// The colour part after "/": colour letters, "#RRGGBB", "[name]", ":" for
// the background, up to "," or ";".
int colourPart(Reader& r, cfld& f, bool& given) {
    const FieldsConfig& c = g_client.fieldsConfig;
    if (c.values[FCV_ATTRIBUTE_PARSER_FLAG] == 'N') {  // monochrome: colours are skipped
        while (!r.atEnd() && r.peek() != ';') ++r.at;
        return 0;
    }
    if (!r.atEnd() && r.peek() != ';') {
        f.attribute.flags &= ~(c.values[5] == 0 ? 0x3030FFu : COLOUR_BITS);
        given = true;
    }
    bool background = false;
    while (!r.atEnd() && r.peek() != ',' && r.peek() != ';') {
        char k = char(std::toupper(uint8_t(r.peek())));
        if (k == '#') {
            int digits = 0;
            while (digits < 6 && std::isxdigit(uint8_t(r.peek(size_t(1 + digits))))) ++digits;
            if (digits != 6) return ERR_COLOUR;
            std::string hex;
            for (int i = 1; i <= 6; ++i) hex += r.peek(size_t(i));
            int32_t rgb = int32_t(std::stoul(hex, nullptr, 16));
            (background ? f.attribute.background : f.attribute.foreground) = rgb;
            f.attribute.flags |= background ? 0x200000 : 0x100000;
            r.at += 7;
            continue;
        }
        if (k == '[') {
            std::string name;
            uint32_t rgb = 0;
            if (bracketName(r, name) != 0 || !findNamedColor(name, rgb)) return ERR_COLOUR;
            (background ? f.attribute.background : f.attribute.foreground) = int32_t(rgb);
            f.attribute.flags |= background ? 0x200000 : 0x100000;
            continue;
        }
        if (k == ':') background = true;
        else if (k == 'B' || k == 'G' || k == 'R' || k == 'H') {
            int bit = k == 'B' ? 1 : k == 'G' ? 2 : k == 'R' ? 4 : 8;
            f.attribute.flags |= uint32_t(background ? bit << 4 : bit);
        } else if (k == 'T' && background) f.attribute.flags |= 0x20000;
        else if (k == 'W') f.attribute.flags |= background ? 0x2000 : 0x1000;
        else if (k != ' ' && !switchSet(SWITCH_LENIENT)) return ERR_PART;
        ++r.at;
    }
    return 0;
}

// One attribute part up to "," or ";".
int attributePart(Reader& r, cfld& f, const FieldWindow& w) {
    static const struct {
        const char* word;
        uint32_t attr, type;
    } keywords[] = {
        {"LABEL", 0x100000, 0},   {"ADVANCE", 0x40, 0},       {"CURSOR", 0, 0},          {"CHGEXIT", 0x20, 0},
        {"NOWAIT", 0x1, 0},       {"LEAVE", 0x8000, 0},       {"NOTHEME", 0x2, 0},       {"PROTECT", 0xA, 0},
        {"COMBO", 0, 0x10},       {"SUNKEN", 0, 0},           {"TAB", 0x400, 0},         {"EXIT", 0x1000, 0},
        {"SELECT", 0x200000, 0},  {"DESELECT", 0x400000, 0},  {"USER_ENTRY", 0x800000, 0}, {"NOSORT", 0x1000000, 0},
        {"DATACHG", 0x10000000, 0}, {"KEYSTROKE", 0x20000000, 0}, {"ENTER_CRLF", 0x4000000, 0},
        {"ENTER_LF", 0x2000000, 0}, {"NOWRAP", 0x40000000, 0}, {"DATE_PICKER", 0x80000000, 0},
    };
    const FieldsConfig& config = g_client.fieldsConfig;
    const bool monochrome = config.values[FCV_ATTRIBUTE_PARSER_FLAG] == 'N';
    bool colourGiven = false, invisible = false, underlineSeen = false;
    ScreenAttribute remembered;  // the last R or S attribute, for U
    auto mergeConfigured = [&](int index) { mergeAttribute(f.attribute, config.attributes[index]); };
    while (!r.atEnd() && r.peek() != ',' && r.peek() != ';') {
        char c = char(std::toupper(uint8_t(r.peek())));
        if (std::isdigit(uint8_t(c))) {
            long cursor = r.number();
            if (cursor < 1 || (cursor > f.datalen && !(f.typeFlags & TF_RADIO))) return ERR_CURSOR;
            f.initialCursor = int32_t(cursor - 1);
            continue;
        }
        if (c == '[') {
            std::string name;
            if (int rc = bracketName(r, name)) return rc;
            ScreenAttribute named;
            if (findNamedAttribute(name, named)) mergeAttribute(f.attribute, named);
            else mergeAttribute(f.attribute, w.attribute);
            f.attrFlags |= 0x2;
            continue;
        }
        if (c == '^') {
            ++r.at;
            bool found = false;
            for (const auto& k : keywords)
                if (r.keyword(k.word)) {
                    f.attrFlags |= k.attr;
                    f.typeFlags |= k.type;
                    if (std::strcmp(k.word, "PROTECT") == 0) f.attribute.flags |= 0x40000;
                    if (std::strcmp(k.word, "SUNKEN") == 0) f.attribute.flags |= 0x100;
                    if (std::strcmp(k.word, "NOTHEME") == 0) f.attribute.flags |= 0x400000;
                    if (std::strcmp(k.word, "CURSOR") == 0) f.cursorField = true;
                    found = true;
                    break;
                }
            if (!found) return ERR_KEYWORD;
            continue;
        }
        if (c == '/') {
            ++r.at;
            if (int rc = colourPart(r, f, colourGiven)) return rc;
            f.attrFlags |= 0x2;
            continue;
        }
        bool mergeAllowed = !(underlineSeen && config.values[0] != 0);
        switch (c) {
        case 'N': f.attrFlags |= 0x2; break;
        case 'B':
            if (mergeAllowed) mergeConfigured(FCA_SCREEN_B);
            f.attrFlags |= 0x2;
            break;
        case 'H':
            if (mergeAllowed) mergeConfigured(FCA_SCREEN_H);
            f.attrFlags |= 0x2;
            break;
        case 'I':
            invisible = true;
            f.attrFlags |= 0x2;
            break;
        case 'R':
            mergeConfigured(FCA_SCREEN_R);
            remembered = f.attribute;
            f.attrFlags |= 0x2;
            break;
        case 'U':
            if (config.values[0] != 0) f.attribute = remembered;
            mergeConfigured(FCA_SCREEN_U);
            underlineSeen = true;
            f.attrFlags |= 0x2;
            break;
        case '@': f.attrFlags |= 0x2000; break;
        case 'A': f.attrFlags |= 0x40; break;
        case 'E': f.attrFlags |= 0x20; break;
        case 'G': f.attrFlags |= 0x1; break;
        case 'L': f.attrFlags |= 0x8000; break;
        case 'P': f.attrFlags |= 0x8; f.attribute.flags |= 0x40002; break;
        case 'Q': f.typeFlags |= 0x10; break;
        case 'T': f.attrFlags |= 0x400; break;
        case 'X': f.attrFlags |= 0x1000; break;
        case 'C': f.cursorField = true; break;
        case 'S':
            if (r.keyword("SELECT")) return ERR_SELECT;
            f.attrFlags |= 0x82;
            f.attribute.flags |= 0x100;
            remembered = f.attribute;
            break;
        default: break;
        }
        ++r.at;
    }
    if (invisible) {
        const ScreenAttribute& hidden = config.attributes[FCA_SCREEN_I];
        if (monochrome || hidden.flags != 0 || config.values[12] != 0) f.attribute = hidden;
        f.attribute.flags |= 0x10000;
    }
    if ((f.attribute.flags & COLOUR_BITS) == 0 && !colourGiven) mergeAttribute(f.attribute, w.attribute);
    if (monochrome && (f.attribute.flags & 0x77) == 0x71) f.attribute.flags &= ~0x7u;
    return 0;
}

}  // namespace

namespace {

// Moves past the "," before the next part: false at ";" or the end (rc stays
// 0) or at another character (rc 858).
bool nextPart(Reader& r, int& rc) {
    r.skipBlanks();
    if (r.atEnd() || r.peek() == ';') return false;
    if (r.peek() != ',') {
        rc = ERR_SEPARATOR;
        return false;
    }
    ++r.at;
    r.skipBlanks();
    return !(r.atEnd() || r.peek() == ';');
}

// A keyword that makes up the whole part.
bool wholeWord(Reader& r, const char* word) {
    size_t start = r.at;
    if (r.keyword(word)) {
        r.skipBlanks();
        if (r.atEnd() || r.peek() == ',' || r.peek() == ';') return true;
    }
    r.at = start;
    return false;
}

// The field a SEARCH or FILTER field serves: [#window,]row,column.
int servedFieldPart(Reader& r, cfld& f) {
    f.targetWindow = f.window;
    long row = 0, column = 0;
    if (int rc = cellAddress(r, f.targetWindow, row, column)) return rc;
    f.targetRow = float(row - 1);
    f.targetColumn = float(column - 1);
    return 0;
}

// After the type part of a SEARCH or FILTER field: an attribute part, the
// served field, for FILTER its column and kind of match, then the closing parts.
int servedListParts(Reader& r, cfld& f, const FieldWindow& w) {
    int rc = 0;
    if (!nextPart(r, rc)) return rc ? rc : ERR_ROW;
    if ((rc = attributePart(r, f, w))) return rc;
    if (!nextPart(r, rc)) return rc ? rc : ERR_ROW;
    if ((rc = servedFieldPart(r, f))) return rc;
    bool more = nextPart(r, rc);
    if (rc) return rc;
    if (f.typeFlags & TF_FILTER) {
        if (!more) return ERR_FILTER;
        if (wholeWord(r, "FULLROW")) {
            f.filterColumn = -1;
        } else {
            long column = r.number();
            if (column < 0) return ERR_FILTER;
            f.filterColumn = int32_t(column);
        }
        if (!nextPart(r, rc)) return rc ? rc : ERR_FILTER;
        f.gridSel = 11;
        static const struct {
            const char* word;
            int32_t op;
        } matches[] = {{"LEADING", 21}, {"WORD", 22}, {"ALL", 23}};
        bool matched = false;
        for (const auto& m : matches)
            if (wholeWord(r, m.word)) {
                f.gridOp = m.op;
                matched = true;
                break;
            }
        more = true;
        if (matched) {
            more = nextPart(r, rc);
            if (rc) return rc;
            if (more && wholeWord(r, "CASE")) {
                f.gridSel = 10;
                more = nextPart(r, rc);
                if (rc) return rc;
            }
        }
    }
    // The closing parts: DISPLAYED_ORDER, NOWAIT (last), empty parts.
    while (more) {
        if (wholeWord(r, "NOWAIT")) {
            f.attrFlags |= 0x1;
            if (nextPart(r, rc)) return ERR_PART;  // nothing may follow NOWAIT
            return rc;
        }
        if (wholeWord(r, "DISPLAYED_ORDER")) {
            f.attrFlags |= 0x8000000;
        } else if (switchSet(SWITCH_LENIENT)) {
            while (!r.atEnd() && r.peek() != ';') ++r.at;  // the rest is skipped
            return 0;
        } else if (r.peek() != ',') {
            return ERR_PART;
        }
        more = nextPart(r, rc);
        if (rc) return rc;
    }
    return 0;
}

// After the type part of a GRID, LIST, COMBO or COMP field: the list part
// ("=", "+", "-" with the letters C and L, or a use keyword), the selection
// part (a read mode) and the closing parts; attribute parts where no
// keyword stands.
int listFieldParts(Reader& r, cfld& f, const FieldWindow& w) {
    static const struct {
        const char* word;
        int32_t op;
    } uses[] = {{"INDEPENDENT", 27}, {"RANGE", 2},   {"CELL_RANGE", 3}, {"PROPERTY_NAMES", 24}, {"EVENT_NAMES", 26},
                {"METHOD_NAMES", 25}, {"HEADERS", 4}, {"COLCNT", 6},     {"CELL", 7},            {"SUB", 8},
                {"CNT", 9},           {"ROWCNT", 12}, {"ROWSUB", 11},    {"ROW", 10},            {"ATTR", 15},
                {"SORT_ORDER", 16},   {"SORT", 17},   {"GRIDLINES", 18}, {"MASK", 19}};
    static const struct {
        const char* word;
        int32_t sel;
    } reads[] = {{"SELONE", 4}, {"SELECT", 8}, {"SEL", 3},  {"CUR", 6}, {"NEXT", 7}, {"ALLR", 1},
                 {"ALLC", 2},   {"ALL", 1},    {"CHG", 5},  {"RANGE", 9}};
    int rc = 0;
    if (!nextPart(r, rc)) return rc;
    bool attributesNext = false;
    if (r.peek() == '=' || r.peek() == '+' || r.peek() == '-') {
        if (r.peek() == '+') f.attrFlags |= 0x40000;
        if (r.peek() == '-') f.attrFlags |= 0x80000;
        ++r.at;
        f.gridOp = 1;
        while (!r.atEnd() && r.peek() != ',' && r.peek() != ';') {
            char letter = char(std::toupper(uint8_t(r.peek())));
            if (letter == 'C') f.attrFlags |= 0x20000;
            else if (letter == 'L') f.attrFlags |= 0x8000;
            else if (letter != ' ') return ERR_PART;
            ++r.at;
        }
    } else {
        bool matched = false;
        for (const auto& u : uses)
            if (wholeWord(r, u.word)) {
                f.gridOp = u.op;
                matched = true;
                if (u.op >= 24 && u.op <= 26) f.attrFlags |= 0x1, f.gridSel = 1;
                break;
            }
        if (!matched) {
            if ((rc = attributePart(r, f, w))) return rc;
        }
        attributesNext = f.gridOp == 4;
    }
    bool more = nextPart(r, rc);
    if (rc) return rc;
    if (more && attributesNext) {
        if ((rc = attributePart(r, f, w))) return rc;
        more = nextPart(r, rc);
        if (rc) return rc;
    }
    bool selection = false;
    while (more) {
        if (wholeWord(r, "NOWAIT")) {
            f.attrFlags |= 0x1;
            if (nextPart(r, rc)) return ERR_PART;  // nothing may follow NOWAIT
            return rc;
        }
        bool known = false;
        if (!selection) {
            if (wholeWord(r, "ATTR")) {
                if (f.gridOp == 7) f.gridOp = 13;
                else if (f.gridOp == 10) f.gridOp = 14;
                else return ERR_PART;
                known = selection = true;
            }
            for (const auto& m : reads)
                if (!known && wholeWord(r, m.word)) {
                    f.gridSel = m.sel;
                    known = selection = true;
                }
        }
        if (!known && wholeWord(r, "DISPLAYED_ORDER")) {
            f.attrFlags |= 0x8000000;
            known = true;
        }
        if (!known && wholeWord(r, "N")) known = true;
        if (!known) {
            if (switchSet(SWITCH_LENIENT)) {
                while (!r.atEnd() && r.peek() != ';') ++r.at;  // the rest is skipped
                return 0;
            }
            if (r.peek() != ',') return ERR_PART;
        }
        more = nextPart(r, rc);
        if (rc) return rc;
    }
    return 0;
}

}  // namespace

// hot_key_part: [ "B" | "T" ] key, the whole part up to "," or ";" (the
// part after a field's attribute part): a button's or label's key. False
// (nothing read) when the part is not one.
bool hotKeyPart(Reader& r, cfld& f) {
    const size_t start = r.at;
    std::string part;
    while (!r.atEnd() && r.peek() != ',' && r.peek() != ';') part += r.peek(), ++r.at;
    while (!part.empty() && part.back() == ' ') part.pop_back();
    uint32_t kind = 0;
    size_t from = 0;
    if (!part.empty() && (part[0] == 'B' || part[0] == 'b')) kind = 0x1000, from = 1;
    else if (!part.empty() && (part[0] == 'T' || part[0] == 't')) kind = 0x2000, from = 1;
    int used = 0, key = 0;
    const std::string keyText = part.substr(from);
    if (keyText.empty() || parseHotKey(int(keyText.size()), &used, &key, keyText.c_str()) != 0 ||
        size_t(used) != keyText.size()) {
        r.at = start;
        return false;
    }
    f.typeFlags |= kind;
    f.hotKey = key;
    return true;
}

int parseFieldSpec(cfld& f, const std::string& text, const FieldWindow& w, size_t* next) {
    Reader r(text);
    if (int rc = positionPart(r, f, w)) return rc;
    if (int rc = typePart(r, f)) return rc;
    if (!w.printAsText && f.row < float(w.rows) &&
        long(w.rows) * w.columns < long(f.row) * w.columns + long(f.column) + long(f.displayWidth))
        return ERR_COLUMN;
    // A place on the button row holds the field within its row.
    if (!w.printAsText && f.row >= float(w.rows) && long(f.column) + long(f.displayWidth) > long(w.columns))
        return ERR_COLUMN;
    if (f.typeFlags & (TF_SEARCH | TF_FILTER)) {
        if (int rc = servedListParts(r, f, w)) return rc;
        r.skipBlanks();
    } else if (f.typeFlags & (TF_GRID | TF_LIST | TF_COMBO | TF_COMPONENT)) {
        if (int rc = listFieldParts(r, f, w)) return rc;
        r.skipBlanks();
    } else {
        // Attribute parts; NOWAIT may only come last.
        bool nowaitLast = false;
        int parts = 0;
        for (;;) {
            r.skipBlanks();
            if (r.atEnd() || r.peek() == ';') break;
            if (r.peek() != ',') return ERR_SEPARATOR;
            ++r.at;
            r.skipBlanks();
            if (r.atEnd() || r.peek() == ';') break;
            if (nowaitLast) return ERR_PART;
            size_t start = r.at;
            if (r.keyword("NOWAIT") && (r.atEnd() || r.peek() == ';' || r.peek() == ',' || r.peek() == ' ')) {
                f.attrFlags |= 0x1;
                nowaitLast = true;
                continue;
            }
            r.at = start;
            if (parts++ > 0 && f.hotKey == 0 && hotKeyPart(r, f)) continue;
            if (int rc = attributePart(r, f, w)) return rc;
        }
    }
    if (!(f.attrFlags & 0x2)) f.attribute = w.attribute;  // no attribute given: the window's
    if (f.attrFlags & 0x8) {
        f.typeFlags &= ~0x10u;
        f.hotKey = 0;
    }
    if (next) *next = r.atEnd() ? r.at : r.at + 1;
    return 0;
}

int parseAttributeSpecs(const std::vector<std::string>& texts, std::vector<ScreenAttribute>& attributes) {
    attributes.clear();
    FieldWindow base;
    base.attribute = g_client.fieldsConfig.attributes[FCA_SCREEN_N];
    for (const std::string& text : texts) {
        Reader r(text);
        while (!r.atEnd()) {
            cfld field;
            field.datalen = 0x7FFFFFFF;  // cursor digits are read, not checked
            for (;;) {
                r.skipBlanks();
                if (r.atEnd() || r.peek() == ';') break;
                if (int rc = attributePart(r, field, base)) return rc;
                r.skipBlanks();
                if (r.peek() == ',') ++r.at;
                else if (!r.atEnd() && r.peek() != ';') return ERR_SEPARATOR;
            }
            if (!(field.attrFlags & 0x2)) field.attribute = base.attribute;
            attributes.push_back(field.attribute);
            if (!r.atEnd()) ++r.at;  // past the ";"
        }
    }
    return 0;
}

int parseFieldSpecs(std::vector<cfld>& fields, const std::string& text, const FieldWindow& window) {
    size_t at = 0;
    while (at < text.size()) {
        cfld field;
        size_t used = 0;
        int rc = parseFieldSpec(field, text.substr(at), window, &used);
        if (rc != 0) return rc;
        fields.push_back(field);
        at += used;
        if (used == 0) break;
    }
    return 0;
}

}  // namespace lmclient

// ---- named attributes and colours ------------------------------------------------

namespace lmclient {

namespace {

struct NamedAttribute {
    std::string name;
    ScreenAttribute monochrome, colour;
};
struct NamedColor {
    std::string name;
    uint32_t rgb = 0;
};
// Newest first, as the runtime configures them.
std::list<NamedAttribute> s_attributes;
std::list<NamedColor> s_colors;

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y));
           });
}

template <class List>
auto findNamed(List& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return sameName(e.name, name); });
}

}  // namespace

uint32_t clientColour(int index) {
    static constexpr uint32_t TEXT_MODE[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                               0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                               0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    if (index >= 0 && index < 16) return TEXT_MODE[index];
    if (index < 16 || index > 28) return 0;
    if (g_client.ui) return g_client.ui->systemColour(index) & 0xFFFFFF;
    return index == 16 ? 0x808080u : index == 17 ? 0xC0C0C0u : 0u;  // grey text, button face
}

void configAttribute(const std::string& name, const ScreenAttribute& monochrome, const ScreenAttribute& colour) {
    auto entry = findNamed(s_attributes, name);
    if (entry == s_attributes.end()) {
        s_attributes.push_front(NamedAttribute{name, {}, {}});
        entry = s_attributes.begin();
    }
    replaceFontReference(entry->monochrome.fontFlags.fontId, monochrome.fontFlags.fontId);
    replaceFontReference(entry->colour.fontFlags.fontId, colour.fontFlags.fontId);
    entry->monochrome = monochrome;
    entry->colour = colour;
    if (name.size() >= 8 && sameName(name.substr(0, 8), "INACTIVE")) {
        entry->colour.foreground = int32_t(clientColour(16));
        entry->colour.background = int32_t(clientColour(17));
        entry->colour.flags |= 0x300000;
    }
}

bool findNamedAttribute(const std::string& name, ScreenAttribute& attribute) {
    auto entry = findNamed(s_attributes, name);
    if (entry == s_attributes.end()) return false;
    bool monochrome = g_client.fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG] == 'N';
    attribute = monochrome ? entry->monochrome : entry->colour;
    return true;
}

void clearAttributes() {
    for (const NamedAttribute& entry : s_attributes) {
        replaceFontReference(entry.monochrome.fontFlags.fontId, 0);
        replaceFontReference(entry.colour.fontFlags.fontId, 0);
    }
    s_attributes.clear();
}

void replaceFontReference(uint16_t oldId, uint16_t newId) {
    if (oldId == newId) return;
    addFontReference(oldId, -1);
    addFontReference(newId, 1);
}

void configColor(const std::string& name, uint32_t rgb) {
    auto entry = findNamed(s_colors, name);
    if (entry == s_colors.end()) {
        s_colors.push_front(NamedColor{name, 0});
        entry = s_colors.begin();
    }
    entry->rgb = rgb & 0xFFFFFF;
}

bool findNamedColor(const std::string& name, uint32_t& rgb) {
    auto entry = findNamed(s_colors, name);
    if (entry == s_colors.end()) return false;
    rgb = entry->rgb;
    return true;
}

void clearColors() { s_colors.clear(); }

// ---- formatted fields --------------------------------------------------------------

bool pictureTakesCharacter(const std::string& picture, int c) {
    if (c < 0 || c > 255) return false;
    if ((c >= '0' && c <= '9') || std::strchr(" +-()", c) || c == g_numberSettings.decimalChar ||
        c == g_numberSettings.thousandsChar)
        return c != 0;
    if (c >= 128) return false;
    if (std::isalpha(c)) {
        const int upper = std::toupper(c);
        if (upper == 'E') return picture.find('^') != std::string::npos;
        if (picture.size() < 2) return false;
        const int a = std::toupper(static_cast<unsigned char>(picture[picture.size() - 2]));
        const int b = std::toupper(static_cast<unsigned char>(picture.back()));
        if ((a == 'C' && b == 'R') || (a == 'D' && b == 'B')) return upper == a || upper == b;
        return false;
    }
    return picture.find(char(c)) != std::string::npos;
}

FormatField::FormatField(const cfld& field, int windowColumns)
    : m_kind(char(field.format)), m_caseFlags(field.attrFlags & 0x300) {
    switch (field.format) {
    case 'D':
        m_format = field.fieldData;
        m_formatted = true;
        for (int i = 0; i < field.datalen && !m_literals; ++i) m_literals = dateFormatLiteralAt(m_format.c_str(), i, nullptr);
        break;
    case 'F':
        m_format = field.fieldData;
        m_formatted = m_literals = true;
        break;
    case 'P': {
        const std::string& picture = field.fieldData;
        m_picture = picture;
        bool numeric = picture.find_first_of("^Zz-$*") != std::string::npos;
        bool fits = field.column + field.displayWidth <= float(windowColumns);
        if (numeric || !fits) break;  // plain numeric editing
        m_format = picture;
        m_formatted = true;
        m_literals = picture.find_first_not_of('#') != std::string::npos;
        break;
    }
    default: break;
    }
}

bool FormatField::literalAt(const std::string& text, int offset, char* shown) const {
    if (!m_formatted || offset < 0) return false;
    if (m_kind == 'D') return dateFormatLiteralAt(m_format.c_str(), offset, shown);
    if (offset >= int(m_format.size())) return false;
    char c = m_format[size_t(offset)];
    if (m_kind == 'F') {
        if (std::strchr("XxAaGg9R#Yy", c)) return false;
        if (shown) *shown = (c == 'P' || c == 'p') ? (offset < int(text.size()) ? text[size_t(offset)] : ' ') : c;
        return true;
    }
    if (c == '#') return false;
    if (shown) *shown = c == 'D' ? '-' : c == 'B' ? ' ' : c;
    return true;
}

int FormatField::acceptChar(int offset, int typed) const {
    int result = typed;
    if (m_kind == 'D') {
        if (!dateFormatAccepts(m_format.c_str(), offset, char(typed))) return -1;
    } else if (m_kind == 'F') {
        // "#" and R positions take what the next picture position takes.
        size_t at = size_t(std::max(offset, 0));
        while (at < m_format.size() && (m_format[at] == '#' || m_format[at] == 'R')) ++at;
        if (offset < 0 || at >= m_format.size()) return -1;
        const int upper = std::toupper(typed);
        const bool digit = std::isdigit(typed) != 0, letter = std::isalpha(typed) != 0;
        switch (m_format[at]) {
        case '9':
            if (!digit && typed != ' ') return -1;
            break;
        case 'G':
            if (digit) break;
            [[fallthrough]];
        case 'A':
            if (!std::isalpha(upper) && typed != ' ') return -1;
            result = upper;
            break;
        case 'X': result = upper; break;
        case 'Y':
            if (upper != 'Y' && upper != 'N') return -1;
            result = upper;
            break;
        case 'y':
            if (!std::strchr("YyNn", typed) || typed == 0) return -1;
            break;
        case 'a':
            if (!letter && typed != ' ') return -1;
            break;
        case 'g':
            if (!digit && !letter && typed != ' ') return -1;
            break;
        default: break;
        }
    } else if (m_kind == 'P') {
        if (m_formatted && (offset < 0 || offset >= int(m_format.size()))) return -1;
        // A number takes no letters: the picture reader would pass over them and read another number.
        if (!pictureTakesCharacter(m_picture, typed)) return -1;
    }
    if (m_caseFlags == 0x100) result = std::tolower(result);
    else if (m_caseFlags == 0x200) result = std::toupper(result);
    return result;
}

std::string FormatField::emptyText(int length) const {
    std::string text(size_t(std::max(length, 0)), ' ');
    for (int i = 0; i < length; ++i) {
        char shown = ' ';
        if (literalAt(text, i, &shown)) text[size_t(i)] = shown;
    }
    return text;
}

}  // namespace lmclient

// ---- handlers ------------------------------------------------------------------------

namespace lmclient {

void configColorHandler(const RemoteArgs& args) {
    if (!args.hasData(0)) return;
    configColor(args.text(0), uint32_t(args.intValue(1)));
}

void attributeClearHandler(const RemoteArgs&) { clearAttributes(); }

}  // namespace lmclient
