// Printer substitution tables and the rewriting of printer output.

#include "printer.h"

#include "channels.h"
#include "common.h"
#include "file.h"
#include "settings.h"
#include "spool.h"
#include "text.h"

#include <cstring>
#include <vector>

namespace {

// Code tables of the legacy printer types: bytes 0 to 5 are offsets into the
// table (pitch, spacing and page-length sequences).
constexpr uint8_t EPSON_TABLE[] = {0x06, 0x07, 0x08, 0x09, 0x0d, 0x10, 0x12, 0x12,
                                   0x0f, 0xd8, 0x11, 0x1b, 0x33, 0x11, 0x1b, 0x43};
constexpr uint8_t IBMCOLOR_TABLE[] = {0x06, 0x07, 0x09, 0x0a, 0x0e, 0x11, 0x12, 0x1b, 0x3a,
                                      0x0f, 0x90, 0x11, 0x1b, 0x33, 0x11, 0x1b, 0x43};
constexpr uint8_t OKIDATA84_TABLE[] = {0x06, 0x07, 0x08, 0x09, 0x0e, 0x13, 0x1e, 0x1d, 0x1c, 0x90,
                                       0x11, 0x1b, 0x25, 0x39, 0x02, 0x1b, 0x35, 0x1b, 0x46};
constexpr uint8_t OKIDATA_TABLE[] = {0x06, 0x07, 0x08, 0x09, 0x0e, 0x13, 0x1e, 0x1c, 0x1d, 0x90,
                                     0x11, 0x1b, 0x25, 0x39, 0x02, 0x1b, 0x35, 0x1b, 0x46};

// The lookup key of a pattern: a parametrized pattern up to and including "(".
std::string patternKey(const std::string& pattern, bool hexKey) {
    if (hexKey) return pattern;
    size_t open = pattern.find('(');
    return open == std::string::npos ? pattern : pattern.substr(0, open + 1);
}

bool sameKey(const PrinterSubstitution& s, const std::string& key, bool hexKey) {
    std::string own = patternKey(s.key, s.hexKey);
    if (s.hexKey != hexKey || own.size() != key.size()) return false;
    return hexKey ? own == key : equalsNoCase(own, key);
}

// The first pattern of a printer whose key the text begins with.
const PrinterSubstitution* matchPattern(int printer, const char* text, int length) {
    for (const PrinterSubstitution& s : g_printerSettings.substitutions) {
        if (s.printer != printer) continue;
        std::string key = patternKey(s.key, s.hexKey);
        if (key.empty() || key.size() > size_t(length)) continue;
        bool equal = s.hexKey ? std::memcmp(key.data(), text, key.size()) == 0
                              : equalsNoCase(key, std::string_view(text, key.size()));
        if (equal) return &s;
    }
    return nullptr;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// A parametrized replacement: the pattern's formal names replaced by the
// actual arguments at text (just after the key). *used receives the bytes of
// text taken (arguments, ")" and "]").
int expandParametrized(const PrinterSubstitution& s, const char* text, int length, std::string* out, int* used) {
    size_t open = s.key.find('(');
    size_t close = s.key.find(')', open);
    if (close == std::string::npos) return 6242;  // invalid parametrized substitution format
    std::vector<std::string> formals = splitList(s.key.substr(open + 1, close - open - 1));
    const char* end = static_cast<const char*>(std::memchr(text, ')', size_t(length)));
    if (!end || end + 1 >= text + length || end[1] != ']') return 6242;
    std::vector<std::string> actuals = splitList(std::string(text, size_t(end - text)));
    if (formals.size() != actuals.size()) return 6243;  // parameter count does not match
    *used = int(end - text) + 2;
    out->clear();
    const std::string& body = s.value;
    for (size_t i = 0; i < body.size();) {
        // At each position the longest formal name that matches is replaced.
        int best = -1;
        for (size_t f = 0; f < formals.size(); ++f) {
            const std::string& name = formals[f];
            if (name.empty() || name.size() > body.size() - i) continue;
            if (!equalsNoCase(std::string_view(body).substr(i, name.size()), name)) continue;
            if (best < 0 || name.size() > formals[size_t(best)].size()) best = int(f);
        }
        if (best >= 0) {
            out->append(actuals[size_t(best)]);
            i += formals[size_t(best)].size();
        } else {
            out->push_back(body[i++]);
        }
        if (out->size() >= size_t(PRINTER_RESULT_LIMIT)) return 6244;  // result is too long
    }
    return 0;
}

void appendNumber(std::string* out, int value, bool twoDigits) {
    if (twoDigits) {
        value %= 100;
        out->push_back(char('0' + value / 10));
        out->push_back(char('0' + value % 10));
    } else {
        out->push_back(char(uint8_t(value)));
    }
}

// The 7-byte control "+", 2, 5, 0, pitch, spacing, page length as printer
// codes of the type's table. False when the text is no such control or the
// table's offsets do not fit it.
bool controlCodes(const uint8_t* table, int size, const uint8_t* text, int length, std::string* out) {
    if (length < 7 || text[1] != 2 || text[2] != 5 || text[3] != 0) return false;
    int t[6];
    for (int i = 0; i < 6; ++i) t[i] = table[i];
    // Every slice and every single byte read must lie inside the table.
    if (!(t[0] <= t[1] && t[1] <= t[2] && t[2] <= t[3] && t[3] + 2 <= t[4] && t[4] + 1 <= t[5] && t[5] <= size))
        return false;
    auto slice = [&](int from, int to) { out->append(reinterpret_cast<const char*>(table) + from, size_t(to - from)); };
    int pitch = text[4], spacing = text[5], pageLength = text[6];
    out->clear();
    if (pitch == 12) slice(t[1], t[2]);
    else if (pitch == 15) slice(t[2], t[3]);
    else if (pitch != 0) slice(t[0], t[1]);
    if (spacing != 0) {
        slice(t[3] + 2, t[4]);
        appendNumber(out, table[t[3]] * spacing / 96, table[t[3] + 1] <= 16);
    }
    if (pageLength != 0) {
        slice(t[4] + 1, t[5]);
        appendNumber(out, pageLength, table[t[4]] <= 16);
    }
    return true;
}

}  // namespace

const uint8_t* printerCodeTable(const std::string& type, int* size) {
    static const struct {
        const char* name;
        const uint8_t* table;
        int size;
    } tables[] = {{"EPSON", EPSON_TABLE, int(sizeof EPSON_TABLE)},
                  {"IBMCOLOR", IBMCOLOR_TABLE, int(sizeof IBMCOLOR_TABLE)},
                  {"OKIDATA84", OKIDATA84_TABLE, int(sizeof OKIDATA84_TABLE)},
                  {"OKIDATA", OKIDATA_TABLE, int(sizeof OKIDATA_TABLE)}};
    for (const auto& entry : tables)
        if (equalsNoCase(type, entry.name)) {
            *size = entry.size;
            return entry.table;
        }
    *size = 0;
    return nullptr;
}

int addPrinterSubstitution(const char* key, int keyLength, const char* value, int valueLength, int printer,
                           int linesPerPage, bool hexKey) {
    if (printer < 0 || printer >= PRINTER_TABLE_COUNT) return 609;  // printer statement not found
    if (!key || keyLength <= 0 || valueLength < 0 || valueLength > PRINTER_SEQUENCE_LIMIT) return 6242;
    std::string pattern(key, size_t(keyLength));
    if (!hexKey && pattern.find('(') != std::string::npos) {
        // A parametrized pattern must end with its formal list: "(...)]".
        size_t open = pattern.find('(');
        size_t close = pattern.find(')', open);
        if (close == std::string::npos || close + 2 != pattern.size() || pattern.back() != ']') return 6242;
    }
    PrinterSubstitution entry{printer, pattern, std::string(value ? value : "", size_t(valueLength)), hexKey,
                              linesPerPage < 0 ? 0 : (linesPerPage > PRINTER_LPP_LIMIT ? PRINTER_LPP_LIMIT : linesPerPage)};
    std::string lookup = patternKey(pattern, hexKey);
    for (PrinterSubstitution& s : g_printerSettings.substitutions)
        if (s.printer == printer && sameKey(s, lookup, hexKey)) {
            s = entry;
            return 0;
        }
    g_printerSettings.substitutions.push_back(entry);
    return 0;
}

int removePrinterSubstitution(const char* key, int keyLength, int printer, bool hexKey) {
    if (!key || keyLength <= 0) return 609;
    std::string lookup = patternKey(std::string(key, size_t(keyLength)), hexKey);
    auto& list = g_printerSettings.substitutions;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].printer == printer && sameKey(list[i], lookup, hexKey)) {
            list.erase(list.begin() + long(i));
            return 0;
        }
    return 609;
}

void freePrinterTables() {
    PrinterSettings& s = g_printerSettings;
    s.substitutions.clear();
    s.typeSelections.clear();
    s.codeTable.clear();
    for (int i = 0; i <= PRINTER_NAME_LIMIT; ++i) {
        s.names[i].clear();
        s.linesPerPage[i] = 0;
        s.initDefined[i] = s.resetDefined[i] = false;
    }
}

namespace {

// What starts a substitution: a "[" while patterns are defined; a "+" before
// a control or high byte while a printer type (its code table) is set.
struct SubstitutionStarts {
    bool brackets = false;
    bool plus = false;
    const uint8_t* table = nullptr;
    int tableSize = 0;

    SubstitutionStarts() {
        brackets = !g_printerSettings.substitutions.empty();
        table = printerCodeTable(g_printerSettings.codeTable, &tableSize);
        plus = table != nullptr;
    }
    bool bracketAt(const uint8_t* bytes, int i) const { return brackets && bytes[i] == '['; }
    bool plusAt(const uint8_t* bytes, int i, int length) const {
        return plus && bytes[i] == '+' && i + 1 < length && (bytes[i + 1] < 32 || bytes[i + 1] > 208);
    }
};

}  // namespace

bool printerTextNeedsSubstitution(const char* text, int length) {
    SubstitutionStarts starts;
    if (!starts.brackets && !starts.plus) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (int i = 0; i < length; ++i)
        if (starts.bracketAt(bytes, i) || starts.plusAt(bytes, i, length)) return true;
    return false;
}

int substitutePrinterText(int printer, const char* text, int length, const PrinterOutput& write, int* linesPerPage) {
    SubstitutionStarts starts;
    const uint8_t* table = starts.table;
    int tableSize = starts.tableSize;
    if (printer < 0 || printer >= PRINTER_TABLE_COUNT) printer = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int runStart = 0;
    auto flushRun = [&](int end) { return end > runStart ? write(text + runStart, end - runStart) : 0; };
    std::string replacement;
    for (int i = 0; i < length;) {
        bool bracket = starts.bracketAt(bytes, i);
        bool control = starts.plusAt(bytes, i, length);
        if (!bracket && !control) {
            ++i;
            continue;
        }
        const PrinterSubstitution* s = nullptr;
        if (printer != 0) s = matchPattern(printer, text + i, length - i);
        if (!s) s = matchPattern(0, text + i, length - i);
        int used = 0;
        if (s) {
            std::string key = patternKey(s->key, s->hexKey);
            used = int(key.size());
            if (!s->hexKey && key.back() == '(') {
                int taken = 0;
                if (int e = expandParametrized(*s, text + i + used, length - i - used, &replacement, &taken)) return e;
                used += taken;
            } else {
                replacement = s->value;
            }
            if (s->linesPerPage > 0) *linesPerPage = s->linesPerPage;
        } else if (control && table && controlCodes(table, tableSize, bytes + i, length - i, &replacement)) {
            used = 7;
        } else {
            ++i;
            continue;
        }
        if (int e = flushRun(i)) return e;
        if (!replacement.empty())
            if (int e = write(replacement.data(), int(replacement.size()))) return e;
        i += used;
        runStart = i;
    }
    return flushRun(length);
}

int writeWithPrinterSubstitution(UFCB* channel) {
    if (!channel || !channel->ufbuffer) return 9000;
    int capacity = channel->ufbufferSize ? channel->ufbufferSize - 4 : channel->ufreclen;
    if (capacity <= 0) return 9000;
    int32_t length = 0;
    std::memcpy(&length, channel->ufbuffer, 4);
    if (length < 0 || length > capacity) return 4271;
    std::string pending(reinterpret_cast<const char*>(channel->ufbuffer) + 4, size_t(length));
    // Each piece goes out through the display write; a piece longer than the
    // buffer goes in buffer-sized parts.
    auto write = [&](const char* bytes, int count) {
        for (int done = 0; done < count;) {
            int n = count - done < capacity ? count - done : capacity;
            std::memcpy(channel->ufbuffer + 4, bytes + done, size_t(n));
            int32_t word = n;
            std::memcpy(channel->ufbuffer, &word, 4);
            if (int e = fileOperation(channel, FOP_WRITE_TEXT)) return e;
            done += n;
        }
        return 0;
    };
    int linesPerPage = 0;
    int rc = substitutePrinterText(channel->ufprn_table, pending.data(), length, write, &linesPerPage);
    if (linesPerPage > 0) channel->pageLength = linesPerPage;
    std::memset(channel->ufbuffer + 4, ' ', size_t(capacity));
    int32_t empty = 0;
    std::memcpy(channel->ufbuffer, &empty, 4);
    return rc;
}

int findPrinterTable(const char* name) {
    const PrinterSettings& s = g_printerSettings;
    std::string text = name ? name : "";
    for (const auto& [printer, select] : s.typeSelections) {
        if (select.empty() || !containsNoCase(text, select)) continue;
        for (int i = 1; i <= PRINTER_NAME_LIMIT; ++i)
            if (equalsNoCase(s.names[i], printer))
                return i;
        return -609;  // printer statement not found
    }
    for (int i = 1; i <= PRINTER_NAME_LIMIT; ++i)
        if (!s.names[i].empty() && containsNoCase(text, s.names[i])) return i;
    return 0;
}

int setChannelPrinterTable(UFCB* channel, int table) {
    if (table < 0 || table >= PRINTER_TABLE_COUNT) return 609;
    channel->ufprn_table = table;
    channel->printerInitialised = g_printerSettings.initDefined[table] ? 1 : 0;
    channel->printFlags[PRINTFLAG_SEND_RESET] = g_printerSettings.resetDefined[table] ? 1 : 0;
    return 0;
}

int setupPrinterSubstitution(UFCB* channel, const char* printer, const char* printerType) {
    const char* name = printerType && *printerType ? printerType : printer;
    int table = findPrinterTable(name);
    if (table <= 0) return 609;  // OPEN needs a table number
    return setChannelPrinterTable(channel, table);
}
