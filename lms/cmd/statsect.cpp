// STATUS sections on programs, screen and devices: ATTRIBUTES, BREAKPOINTS,
// COLORS, DIMS, ENCRYPTION, FONTS, KEYBOARD, PRINTER, STACKS and the settings
// part of ENV, with the texts they share (attribute reports, escaped bytes,
// shortened names).
#include "status.h"

#include "channels.h"
#include "command.h"
#include "compiler.h"
#include "config.h"
#include "lmssl.h"
#include "printio.h"
#include "run.h"
#include "settings.h"
#include "startup.h"
#include "strfunct.h"
#include "stubs.h"

#include <algorithm>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Shared texts

std::string fitText(std::string_view text, int width) {
    if (int(text.size()) < width || width <= 6)
        return std::string(text);
    std::string out(text.substr(0, 3));
    out += "...";
    out.append(text.substr(text.size() - size_t(width - 7)));
    return out;
}

std::string escapeForDisplay(std::string_view bytes) {
    constexpr size_t LIMIT = 997;
    std::string out;
    bool quoted = false;
    for (unsigned char c : bytes) {
        const char* escape = nullptr;
        switch (c) {
        case 8: escape = "\\b"; break;
        case 9: escape = "\\t"; break;
        case 10: escape = "\\n"; break;
        case 12: escape = "\\f"; break;
        case 13: escape = "\\r"; break;
        case 27: escape = "\\E"; break;
        case '"': escape = "\\\""; break;
        case '\'': escape = "\\'"; break;
        case '\\': escape = "\\\\"; break;
        default: break;
        }
        bool inQuotes = escape || c >= 32;
        if (inQuotes != quoted) {
            out += '"';
            quoted = inQuotes;
        }
        if (escape) {
            out += escape;
        } else if (c >= 32) {
            out += char(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        if (out.size() >= LIMIT)
            break;
    }
    if (quoted)
        out += '"';
    if (out.size() > LIMIT)
        out.resize(LIMIT);
    return out;
}

std::string colourLetters(int bits) {
    std::string out;
    if (bits & 8)
        out += 'H';
    if (bits & 4)
        out += 'R';
    if (bits & 2)
        out += 'G';
    if (bits & 1)
        out += 'B';
    return out.empty() ? "BLACK" : out;
}

namespace {

constexpr uint32_t ATTR_FOREGROUND_RGB = 0x100000, ATTR_BACKGROUND_RGB = 0x200000;
constexpr uint32_t ATTR_FOREGROUND_WINDOWS = 0x1000, ATTR_BACKGROUND_WINDOWS = 0x2000;
constexpr uint32_t ATTR_WINDOWS_DISABLED = 0x40000, ATTR_WINDOWS_HILITE = 0x400, ATTR_WINDOWS_EDITBOX = 0x100;
constexpr uint32_t ATTR_PASSWORD = 0x10000, ATTR_TRANSPARENT = 0x20000, ATTR_SUNKEN = 0x100;

std::string colourText(const ScreenAttribute& a, uint32_t rgbFlag, int32_t rgb, uint32_t windowsFlag, int bits) {
    char text[16];
    if (a.flags & rgbFlag) {
        formatString(text, sizeof text, "#%06X", unsigned(rgb) & 0xFFFFFFu);
        return text;
    }
    if (a.flags & windowsFlag) {
        if (a.flags & ATTR_WINDOWS_DISABLED)
            return "windows-disabled";
        if (a.flags & ATTR_WINDOWS_HILITE)
            return "windows-hilite";
        if (a.flags & ATTR_WINDOWS_EDITBOX)
            return "windows-editbox";
        return "windows-default";
    }
    return colourLetters(bits);
}

const char* onOff(bool on) { return onOffText(on); }

}  // namespace

std::string foregroundText(const ScreenAttribute& a) {
    return colourText(a, ATTR_FOREGROUND_RGB, a.foreground, ATTR_FOREGROUND_WINDOWS, int(a.flags & 15));
}

std::string backgroundText(const ScreenAttribute& a) {
    return colourText(a, ATTR_BACKGROUND_RGB, a.background, ATTR_BACKGROUND_WINDOWS, int((a.flags >> 4) & 15));
}

int writeAttributeLines(const ScreenAttribute& a, const char* label) {
    std::string fg = foregroundText(a), bg = backgroundText(a);
    writeStatusValue(fg, "FOREGROUND");
    writeStatusValue(bg, "BACKGROUND");
    if (writeStatusFormat("%s FOREGROUND=%s BACKGROUND=%s\n", label, fg.c_str(), bg.c_str()))
        return 1;
    if (a.flags & (ATTR_PASSWORD | ATTR_TRANSPARENT | ATTR_SUNKEN)) {
        std::string line = "     ";
        if (a.flags & ATTR_PASSWORD)
            line += " PASSWORD";
        if (a.flags & ATTR_TRANSPARENT)
            line += " TRANSPARENT";
        if (a.flags & ATTR_SUNKEN)
            line += " SUNKEN";
        line += '\n';
        if (writeStatusLine(line.c_str()))
            return 1;
    }
    writeStatusValue(onOff(a.flags & ATTR_PASSWORD), "PASSWORD");
    writeStatusValue(onOff(a.flags & ATTR_TRANSPARENT), "TRANSPARENT");
    writeStatusValue(onOff(a.flags & ATTR_SUNKEN), "SUNKEN");
    char font[512] = {};
    formatFontFlags(font, sizeof font, a.fontFlags);
    writeStatusValue(font, "FONT");
    if (font[0] && writeStatusFormat("      %s\n", font))
        return 1;
    return 0;
}

const char* styleCaseName(char letter) {
    switch (letter) {
    case 'C': return "CLEAR";
    case 'L': return "LOWER";
    case 'M': return "MIXED";
    case 'U': return "UPPER";
    default:
        assertionFailed("bad style case");
        return "";
    }
}

// ---------------------------------------------------------------------------
// ATTRIBUTES and COLORS

int statusAttributes() {
    if (!g_statusHooks.namedAttributes)
        return 0;
    std::vector<StatusHooks::NamedAttribute> list;
    g_statusHooks.namedAttributes(list);
    for (const auto& entry : list) {
        std::string item = "[" + entry.name + "]";
        int stop = 0;
        if (beginStatusSection(item.c_str())) {
            std::string label = "ATTRIBUTE " + item;
            stop = writeAttributeLines(entry.attribute, label.c_str());
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

int statusColors() {
    if (!g_statusHooks.namedColors)
        return 0;
    std::vector<std::pair<std::string, int32_t>> list;
    g_statusHooks.namedColors(list);
    for (const auto& [name, rgb] : list) {
        std::string item = "[" + name + "]";
        char value[16];
        formatString(value, sizeof value, "#%06X", unsigned(rgb) & 0xFFFFFFu);
        int stop = 0;
        if (beginStatusValue(value, item.c_str()))
            stop = writeStatusFormat("COLOR %s %s\n", item.c_str(), value);
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// BREAKPOINTS

int statusBreakpoints() {
    int stop = 0;
    if (beginStatusSection("ACTIVE")) {
        for (ProgramControlBlock* p = g_programList; p && !stop; p = p->next) {
            std::string item = std::string("[") + p->progname + "]";
            if (beginStatusSection(item.c_str())) {
                stop = writeStatusFormat("break points in program %s:\n", p->progname);
                std::vector<std::string> lines;
                if (!stop && g_statusHooks.breakPointLines)
                    g_statusHooks.breakPointLines(p, lines);
                for (const std::string& line : lines)
                    if ((stop = writeStatusLine(line.c_str())) != 0)
                        break;
            }
            endStatusSection();
        }
    }
    endStatusSection();
    if (stop)
        return 1;
    if (beginStatusSection("PERSISTENT")) {
        stop = writeStatusLine("Persistent break points:\n");
        std::vector<std::string> lines;
        if (!stop && g_statusHooks.persistentBreakLines)
            g_statusHooks.persistentBreakLines(lines);
        for (const std::string& line : lines)
            if ((stop = writeStatusLine(line.c_str())) != 0)
                break;
    }
    endStatusSection();
    return stop;
}

// ---------------------------------------------------------------------------
// DIMS

int statusDims() {
    if (getBusyState() == 2)
        return 1152;  // this statement cannot be compiled during run time
    ProgramControlBlock* p = t.curpcb;
    if (!p)
        return 0;
    p->linkFlags = uint8_t((p->linkFlags & ~LINK_LINKED) | LINK_RELINK_FUNCTIONS);
    p->stateFlags |= STATE_REDIMENSION;
    linkProgram(true, false);
    struct Group {
        const char* heading;
        const char* item;
        bool (*member)(uint8_t declared);
    };
    static const Group groups[] = {
        {"Duplicates\n", "DUPLICATES", [](uint8_t d) { return (d & DECL_TWICE) != 0; }},
        {"\nUnreferenced\n", "UNREFERENCED",
         [](uint8_t d) { return (d & DECL_DIMENSIONED) && !(d & DECL_USED); }},
        {"\nUndimmed variables\n", "UNDIMMED", [](uint8_t d) { return (d & DECL_USED) && !(d & DECL_DIMENSIONED); }},
    };
    for (const Group& g : groups) {
        if (writeStatusLine(g.heading))
            return 1;
        int stop = 0;
        if (beginStatusSection(g.item)) {
            for (int n = DICTIONARY_OFFSET; !stop && p->dictEntryPointer && n < DICTIONARY_OFFSET + p->dictcnt; ++n) {
                DictionaryEntry* e = p->dictEntryPointer[n];
                if (!e || e->isLiteral() || e->isFunction() || !g.member(e->declaredFlags))
                    continue;
                char name[300] = {};
                copyDictName(p, n, name);
                stop = writeStatusFormat("%s\n", name);
            }
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// ENCRYPTION, FONTS, KEYBOARD

int statusEncryption() {
    struct Group {
        const char* heading;
        const char* item;
        Encryptor::Kind kind;
    };
    static const Group groups[] = {{"Symmetric key ciphers:\n", "SYMMETRIC_KEY_CIPHERS", Encryptor::CIPHER},
                                   {"Message digest algorithms:\n", "MESSAGE_DIGESTS", Encryptor::DIGEST}};
    for (const Group& g : groups) {
        if (writeStatusLine(g.heading))
            return 1;
        int stop = 0;
        if (beginStatusSection(g.item)) {
            for (int i = 0; !stop && i < cipherCount(); ++i) {
                const Encryptor* e = cipherAt(i);
                if (e && e->kind() == g.kind)
                    stop = writeStatusFormat("%s\n", e->fullName().c_str());
            }
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

int statusFonts() {
    if (!clientLinkUp())
        return 0;  // no client to ask
    int stop = 0;
    statusFontsCall([](const char* line) { return writeStatusFormat("%s\n", line); }, &stop);
    return stop;
}

int statusKeyboard() {
    KeyRemapTable table = getKeyRemapTable();
    for (int i = 0; table.entries && i < table.count; ++i) {
        std::string codes;
        for (int k = table.entries[i].firstCode; k < table.entries[i + 1].firstCode; ++k) {
            char hex[8];
            formatString(hex, sizeof hex, "%04X", unsigned(table.codes[k]));
            codes += hex;
        }
        char item[16];
        formatString(item, sizeof item, "[%04X]", unsigned(table.entries[i].keyCode));
        int stop = 0;
        if (beginStatusValue(codes, item))
            stop = writeStatusFormat("KEYBOARD %04X,%s\n", unsigned(table.entries[i].keyCode), codes.c_str());
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// PRINTER

namespace {

// One substitution entry: "prefix NAME value" for INIT and RESET, else
// "prefix key,value".
int writeSubstitutionEntry(const std::string& prefix, const PrinterSubstitution& s, const char* itemName) {
    std::string value = escapeForDisplay(s.value);
    std::string line = prefix + " ";
    std::string name;
    if (itemName) {
        name = itemName;
        line += name + " ";
    } else {
        if (s.hexKey) {
            static const char hex[] = "0123456789ABCDEF";
            for (unsigned char c : s.key) {
                name += hex[c >> 4];
                name += hex[c & 15];
            }
        } else {
            name = s.key.substr(0, 999);
        }
        if (!name.empty() && name.back() == '(') {
            // A parameterised key: the value's text up to its first "]"
            // belongs to the name.
            size_t close = value.find(']');
            if (close != std::string::npos) {
                name += value.substr(0, close + 1);
                value.erase(0, close + 1);
            }
        }
        line += name + ",";
    }
    int stop = 0;
    if (beginStatusValue(value, name.c_str()))
        stop = writeStatusFormat("%s%s\n", line.c_str(), value.c_str());
    endStatusSection();
    return stop;
}

int writeSubstitutionReport(int printer, const std::string& prefix) {
    const PrinterSettings& s = g_printerSettings;
    struct Fixed {
        const char* key;
        const char* item;
        bool defined;
    };
    const Fixed fixed[] = {{"[INIT+]", "INIT", s.initDefined[printer]}, {"[RESET+]", "RESET", s.resetDefined[printer]}};
    for (const Fixed& f : fixed) {
        if (!f.defined) {
            writeStatusValue("", f.item);
            continue;
        }
        const PrinterSubstitution* entry = findPrinterSubstitution(printer, f.key);
        if (!entry) {
            assertionFailed(f.item[0] == 'I' ? "initPos != NOT_FOUND_INDEX" : "resetPos != NOT_FOUND_INDEX");
            continue;
        }
        if (writeSubstitutionEntry(prefix, *entry, f.item))
            return 1;
    }
    for (const PrinterSubstitution& entry : s.substitutions) {
        if (entry.printer != printer || entry.key == "[INIT+]" || entry.key == "[RESET+]")
            continue;
        if (writeSubstitutionEntry(prefix, entry, nullptr))
            return 1;
    }
    return 0;
}

}  // namespace

int statusPrinter() {
    const PrinterSettings& s = g_printerSettings;
    int stop = 0;
    if (beginStatusValue(s.codeTable, "LEGACY_PRINTER") && !s.codeTable.empty())
        stop = writeStatusFormat("PRINTER %s\n", s.codeTable.c_str());
    endStatusSection();
    if (stop)
        return 1;
    if (beginStatusSection("TYPE_SELECT")) {
        for (const auto& [type, select] : s.typeSelections) {
            std::string item = "[" + select + "]";
            if (beginStatusValue(type, item.c_str()))
                stop = writeStatusFormat("PRINTER TYPE %s SELECT %s\n", type.c_str(), select.c_str());
            endStatusSection();
            if (stop)
                break;
        }
    }
    endStatusSection();
    if (stop)
        return 1;
    if (beginStatusSection("SUBSTITUTE")) {
        if (beginStatusSection("DEFAULT"))
            stop = writeSubstitutionReport(0, "PRINTER");
        endStatusSection();
        for (int printer = 1; !stop && printer <= PRINTER_NAME_LIMIT; ++printer) {
            if (s.names[printer].empty())
                continue;
            std::string item = "[" + s.names[printer] + "]";
            if (beginStatusSection(item.c_str()))
                stop = writeSubstitutionReport(printer, "PRINTER " + s.names[printer]);
            endStatusSection();
        }
    }
    endStatusSection();
    return stop;
}

// ---------------------------------------------------------------------------
// STACKS

namespace {

struct StackView {
    const char* item;
    const char* label;
    uint8_t* start;
    uint8_t* top;
    uint8_t* end;  // one past the last byte
    int unit;
};

// The units from the start that were ever used: scanning down from the end,
// every unit still holding only the fill pattern was never touched.
int64_t maxUsed(const StackView& s) {
    if (s.unit >= 200) {
        assertionFailed("incSize < sizeof(szStuff)");
        return 0;
    }
    int64_t units = (s.end - s.start) / s.unit;
    int64_t k = units;
    while (k > 0) {
        const uint8_t* unit = s.start + (k - 1) * s.unit;
        if (!std::all_of(unit, unit + s.unit, [](uint8_t b) { return b == 0xCC; }))
            break;
        --k;
    }
    return k;
}

std::vector<StackView> runStacks() {
    RunStacks& g = g_stacks;
    auto bytes = [](auto* p) { return reinterpret_cast<uint8_t*>(p); };
    return {
        {"WORKSTACK", "Work Stack", g.workAlloc, g.workNext, g.workEnd, 1},
        {"FLOWSTACK", "Flow Stack", bytes(g.flowBase), bytes(g.flowNext), bytes(g.flowEnd), int(sizeof(FlowFrame))},
        {"RPNSTACK", "RPN Stack", bytes(g.rpnAlloc), bytes(g.rpnNext), bytes(g.rpnEnd), int(sizeof(uintptr_t))},
        {"FORSTACK", "FOR Stack", bytes(g.forAlloc), bytes(g.forNext), bytes(g.forEnd), int(sizeof(ForFrame))},
    };
}

std::string numberText(int64_t n) { return std::to_string(n); }

// The program and function name of a frame's dictionary entry.
std::string functionName(ProgramControlBlock* p, int dictNumber) {
    char name[300] = {};
    if (p)
        copyDictName(p, dictNumber, name);
    return name;
}

int lineNumberOf(ProgramControlBlock* p, int lineIndex) {
    if (!p || lineIndex < 0 || lineIndex >= p->m_lineCount)
        return 0;
    return p->lineptr[lineIndex].number();
}
int clauseOf(ProgramControlBlock* p, int lineIndex, int offset) {
    if (!p || lineIndex < 0 || lineIndex >= p->m_lineCount)
        return 0;
    return clauseNumberAt(offset, &p->lineptr[lineIndex]);
}

// One back-trace entry: its items and its line.
int writeTraceEntry(int number, const std::string& text, int line, int clause, ProgramControlBlock* program,
                    int kind, const std::string& function) {
    char item[16];
    formatString(item, sizeof item, "[%i]", number);
    int stop = 0;
    if (beginStatusSection(item)) {
        stop = writeStatusLine(text.c_str());
        writeStatusValue(numberText(line), "LINE");
        writeStatusValue(numberText(clause), "CLAUSE");
        writeStatusValue(program ? program->progname : "", "PROGRAM");
        writeStatusValue(kind == FLOW_RETURN ? "T" : "F", "GOSUB");
        writeStatusValue(kind == FLOW_FUNCTION ? function : std::string(), "FUNCTION");
    }
    endStatusSection();
    return stop;
}

int writeBacktrace() {
    FlowFrame* frame = g_stacks.flowNext;
    FlowFrame* bottom = g_stacks.flowBase;
    ProgramControlBlock* program = t.curpcb;
    int line = 0, clause = 0;
    if (frame && frame > bottom && frame[-1].kind == FLOW_SCOPE) {
        --frame;
        program = frame->flow_pcb;
        line = lineNumberOf(program, frame->line);
        clause = clauseOf(program, frame->line, frame->resumeOffset);
    } else if (program && t.clauseStart && t.curLine >= 0 && t.curLine < program->m_lineCount &&
               program->lineptr[t.curLine].codePointer) {
        line = lineNumberOf(program, t.curLine);
        clause = clauseOf(program, t.curLine, int(t.clauseStart - program->lineptr[t.curLine].codePointer));
    }
    char text[400];
    formatString(text, sizeof text, " current  line %05i:%02i, program %s", line, clause,
                 program ? program->progname : "");
    std::string current = text;
    int number = 1;
    while (frame && frame > bottom) {
        --frame;
        std::string function;
        switch (frame->kind) {
        case FLOW_RETURN: current += " in a GOSUB routine\n"; break;
        case FLOW_FUNCTION:
            function = functionName(frame->flow_pcb, frame->function);
            current += " in function " + function + " \n";
            break;
        case FLOW_SCOPE: current += " in an EXECUTE statement\n"; break;
        default: break;
        }
        if (writeTraceEntry(number++, current, line, clause, program, frame->kind, function))
            return 1;
        program = frame->flow_pcb;
        line = lineNumberOf(program, frame->line);
        clause = clauseOf(program, frame->line, frame->resumeOffset);
        formatString(text, sizeof text, "called by line %05i:%02i, program %s", line, clause,
                     program ? program->progname : "");
        current = text;
    }
    return writeTraceEntry(number, current + "\n", line, clause, program, 0, std::string());
}

}  // namespace

int statusStacks(bool reset) {
    if (writeStatusFormat("\n%-11.11s %13.13s %13.13s %13.13s %13.13s\n", "Resource", "Max", "In Use", "Available",
                          "Max Used"))
        return 1;
    std::vector<StackView> stacks = runStacks();
    for (const StackView& s : stacks) {
        if (!s.start)
            continue;
        int64_t max = (s.end - s.start) / s.unit;
        int64_t used = (s.top - s.start) / s.unit;
        int64_t available = (s.end - s.top) / s.unit;
        int64_t high = std::max(maxUsed(s), used);
        int stop = 0;
        if (beginStatusSection(s.item)) {
            writeStatusValue(numberText(max), "MAX");
            writeStatusValue(numberText(used), "USED");
            writeStatusValue(numberText(available), "AVAILABLE");
            writeStatusValue(numberText(high), "MAX_USAGE");
            stop = writeStatusFormat("%-11.11s %13lld %13lld %13lld %13lld\n", s.label, (long long)max,
                                     (long long)used, (long long)available, (long long)high);
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    int stop = 0;
    if (beginStatusSection("BACKTRACE"))
        stop = writeBacktrace();
    endStatusSection();
    if (reset)
        for (const StackView& s : stacks)
            if (s.start && s.top && s.end > s.top)
                std::memset(s.top, 0xCC, size_t(s.end - s.top));
    return stop;
}

// ---------------------------------------------------------------------------
// ENV: the client settings, monitors, window fonts and the program's own table

namespace {

constexpr const char* kClientSettingNames[] = {
    "GUIMODE", "LAST_TRAY_SELECTED", "LAST_MEDIA_SELECTED", "CLIPBOARD", "COLOR.NORMAL",
    "COLOR.NORMALTEXT", "COLOR.HIGHLIGHT", "COLOR.HIGHLIGHTTEXT", "COLOR.EDIT", "COLOR.EDITTEXT",
    "COLOR.3DLIGHT", "COLOR.3DDARK", "COLOR.3DREALLYDARK", "FONT.DEFAULT", "FONT.BUTTONDEFAULT",
    "FONT.GUIOFF", "FONT.GUIOFF3D", "MONITOR_COUNT", "LM_MODEL"};

int writeEnvValue(const std::string& name, const std::string& value) {
    return writeStatusLine(formatEnvLine(name, value).c_str());
}

}  // namespace

int writeEnvSettings() {
    std::string value;
    for (const char* name : kClientSettingNames) {
        environmentText(name, value);
        if (writeEnvValue(name, value))
            return 1;
    }
    int monitors = clientLinkUp() ? monitorCountCall() : 1;
    for (int n = 1; n <= monitors; ++n) {
        std::string name = "MONITOR" + std::to_string(n);
        if (environmentText(name.c_str(), value) == 0 && writeEnvValue(name, value))
            return 1;
    }
    const uint32_t* mode = configGuiModeWord();
    if (mode && (*mode & GUI_MODE_ON)) {
        for (int n = 0; n <= 999; ++n) {
            UFCB* channel = findChannel(n);
            if (!channel || channel->uftype != FILETYPE_WINDOW_DISPLAY)
                continue;
            for (const char* item : {".FONT.LABELS", ".FONT.TEXT", ".FONT.BUTTONS"}) {
                std::string name = "OPEN#" + std::to_string(n) + item;
                if (environmentText(name.c_str(), value) == 0 && !value.empty() && writeEnvValue(name, value))
                    return 1;
            }
        }
    }
    for (const auto& [name, v] : programEnvironmentTable())
        if (writeEnvValue(name, v))
            return 1;
    return 0;
}
