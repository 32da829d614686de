// The client's fonts without the toolkit (see fonts.h).
#include "fonts.h"

#include "clientfield.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "screen.h"
#include "termport.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace lmclient {

const char* const BUILT_IN_FACE = "DejaVu Sans Mono";

namespace {

struct FontFaceSpec {
    int references = 0;
    std::string face;
    bool hasFace = false;
    int family = FONT_FAMILY_DEFAULT;
};

std::unordered_map<uint16_t, FontFaceSpec> s_table;
int s_nextId = 1;

constexpr int MAX_FONT_ID = 32767;
constexpr uint16_t STYLE_BITS = 0x2F00;  // ITAL, SLANT, BOLD, LIGHT, UNDER

// The terminal's names (screen action 144 and the set-up).
constexpr const char* DEFAULT_MAIN_FONT = "SystemPC";
std::string s_mainFont = DEFAULT_MAIN_FONT, s_threeDFont;
int s_aspectFirst = 1, s_aspectSecond = 2;
FontFlags s_terminalFlags;
bool s_terminalRegistered = false;

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(uint8_t(c)));
    return text;
}

std::string trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

const char* familyKeyword(int family) {
    switch (family) {
    case FONT_FAMILY_DECORATIVE: return "DECOR";
    case FONT_FAMILY_ROMAN: return "ROMAN";
    case FONT_FAMILY_SCRIPT: return "SCRIPT";
    case FONT_FAMILY_SWISS: return "SWISS";
    case FONT_FAMILY_MODERN: return "MODERN";
    default: return "";
    }
}

}  // namespace

// ---- the font table ----------------------------------------------------------------------

uint16_t registerFontFace(const char* faceName, int family) {
    auto take = [] {
        if (s_nextId > MAX_FONT_ID) s_nextId = 1;
        return s_nextId++;
    };
    int first = take(), candidate = first;
    while (s_table.count(uint16_t(candidate))) {
        candidate = take();
        if (candidate == first) assertionFailed("ret != firstTry");
    }
    FontFaceSpec spec;
    spec.hasFace = faceName != nullptr;
    if (faceName) spec.face = faceName;
    spec.family = family;
    s_table[uint16_t(candidate)] = spec;
    return uint16_t(candidate);
}

bool fontFaceOf(uint16_t id, std::string* faceName, bool* hasFace, int* family) {
    auto it = s_table.find(id);
    if (it == s_table.end()) return false;
    if (faceName) *faceName = it->second.face;
    if (hasFace) *hasFace = it->second.hasFace;
    if (family) *family = it->second.family;
    return true;
}

void addFontReference(uint16_t id, int delta) {
    if (id == 0) return;
    auto it = s_table.find(id);
    if (it == s_table.end()) return;  // an id the table does not know: nothing to count
    it->second.references += delta;
    if (it->second.references <= 0 && delta < 0) s_table.erase(it);
}

std::string getFontName(uint16_t id) {
    auto it = s_table.find(id);
    if (it == s_table.end()) return std::string();
    const FontFaceSpec& spec = it->second;
    std::string name = spec.face;
    if (spec.family != FONT_FAMILY_DEFAULT) {
        if (spec.hasFace) name += ':';
        name += familyKeyword(spec.family);
    }
    return name;
}

void clearFontTable() {
    s_table.clear();
    s_nextId = 1;
    s_terminalRegistered = false;
    s_terminalFlags = FontFlags();
}

FontFlags parseFontSpec(const std::string& text) {
    int family = FONT_FAMILY_DEFAULT;
    uint16_t style = 0, weight = 0, size = 0, width = 0, under = 0;
    bool hasFace = false;
    std::string face;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Leading blanks and tabs go, trailing blanks go.
        size_t lead = piece.find_first_not_of(" \t");
        piece = lead == std::string::npos ? std::string() : piece.substr(lead);
        piece = upper(piece);
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        struct Word {
            const char* word;
            int group;
            uint16_t value;
        };
        static constexpr Word words[] = {
            {"ROMAN", 0, 72},     {"SWISS", 0, 74},    {"DECOR", 0, 71},   {"SCRIPT", 0, 73},  {"MODERN", 0, 75},
            {"ITAL", 1, 0x100},   {"SLANT", 1, 0x200}, {"LIGHT", 2, 0x800}, {"BOLD", 2, 0x400}, {"MAX", 3, 1},
            {"LARGE", 3, 2},      {"MEDIUM", 3, 4},    {"SMALL", 3, 8},    {"WIDTH+", 4, 0x10}, {"WIDTH", 4, 0x20},
            {"WIDTH-", 4, 0x40},  {"NOWIDTH", 4, 0x80}, {"UNDER", 5, 0x2000},
        };
        const Word* found = nullptr;
        for (const Word& w : words)
            if (piece == w.word) {
                found = &w;
                break;
            }
        if (!found) {
            face = piece;
            hasFace = true;
            continue;
        }
        switch (found->group) {
        case 0: family = found->value; break;
        case 1: style = found->value; break;
        case 2: weight = found->value; break;
        case 3: size = found->value; break;
        case 4: width = found->value; break;
        default: under = found->value; break;
        }
    }
    FontFlags flags;
    if (hasFace)
        flags.fontId = registerFontFace(face.c_str(), family);
    else if (family != FONT_FAMILY_DEFAULT)
        flags.fontId = registerFontFace("", family);
    flags.flags = uint16_t(style | weight | size | width | under);
    return flags;
}

FontFlags makeFontFlags(const std::string& faceName, int family, int weight, int style, bool underlined) {
    FontFlags flags;
    flags.flags = 0x0081;
    if (underlined) flags.flags |= FONT_UNDER;
    if (weight == 91) flags.flags |= FONT_LIGHT;
    if (weight == 92 || weight == 93) flags.flags |= FONT_BOLD;
    if (style == 93) flags.flags |= FONT_ITAL;
    if (style == 94) flags.flags |= FONT_SLANT;
    flags.fontId = registerFontFace(faceName.c_str(), family);
    return flags;
}

// ---- fitting --------------------------------------------------------------------------------

FontTrial fitFontToCell(const SizeRecord& size, bool fixedPitch, const std::function<bool(int, int)>& fits) {
    struct Trial {
        int width = 0, height = 0;
        bool heightPhase = true;
    };
    const bool widthSearch = fixedPitch && !(size.flags & FONT_PRINT_SIZING);
    Trial fitting{0, 4, true}, tooBig{0, size.height + 1, true}, trial{0, size.height, true};
    Trial saved = fitting;
    bool anyFit = false;
    auto nextTrial = [&]() -> bool {
        int half = (tooBig.height - fitting.height) / 2;
        if (half != 0) {
            trial = Trial{widthSearch ? 1 : 0, fitting.height + half, true};
            return true;
        }
        if (!widthSearch || fitting.width >= size.width) return false;
        trial.heightPhase = false;
        trial.height = fitting.height;
        if (tooBig.heightPhase) {
            trial.width = size.width;
            return true;
        }
        int halfWidth = (tooBig.width - fitting.width) / 2;
        if (halfWidth == 0) return false;
        trial.width = fitting.width + halfWidth;
        return true;
    };
    if ((size.flags & FONT_SIZEGLYPH) && (size.flags & FONT_PRINT_SIZING) && fixedPitch) {
        do tooBig.height *= 2;
        while (tooBig.height < (1 << 20) && fits(tooBig.width, tooBig.height));
        if (!nextTrial()) return FontTrial{saved.width, saved.height};
    }
    for (int round = 0; round < 128; ++round) {
        if (trial.height < 1) break;
        if (fits(trial.width, trial.height)) {
            saved = fitting = trial;
            anyFit = true;
        } else {
            if (!anyFit) saved = trial;
            tooBig = trial;
        }
        if (!nextTrial()) break;
    }
    return FontTrial{saved.width, saved.height};
}

int controlFontHeight(int controlType, uint16_t flags, int cellHeight) {
    int base;
    switch (controlType) {
    case 4: case 5: case 6: case 7: case 12: case 14:
        base = cellHeight - 4;
        break;
    case 3: case 8: case 9: case 10: case 11: case 13: case 15: case 16: case 18: case 19: case 20:
        base = cellHeight;
        break;
    default:
        return -1;
    }
    switch (flags & 0x000F) {
    case 1: return base;
    case 2: return std::min(cellHeight - 2, base);
    case 4: return cellHeight - 4;
    case 8: return std::min(int(cellHeight * 0.6), cellHeight - 4);
    default: return -1;
    }
}

// ---- the cache -----------------------------------------------------------------------------

FittedFont* FontCache::get(const FontFlags& font, const SizeRecord& size, const Factory& make) {
    Entry* templateEntry = nullptr;
    for (int i = 0; i < SIZE; ++i) {
        if (!m_slots[i]) {
            m_slots[i] = std::make_unique<Entry>();
            continue;
        }
        Entry& e = *m_slots[i];
        if (!e.font || e.fontId != font.fontId || (e.flags & STYLE_BITS) != (font.flags & STYLE_BITS)) continue;
        if (e.size == size) {
            std::rotate(m_slots, m_slots + i, m_slots + i + 1);
            return m_slots[0]->font.get();
        }
        templateEntry = &e;
    }
    std::unique_ptr<FittedFont> made = make(templateEntry ? templateEntry->font.get() : nullptr);
    ++m_made;
    Entry& last = *m_slots[SIZE - 1];
    last.font = std::move(made);
    last.fontId = font.fontId;
    last.flags = font.flags;
    last.size = size;
    std::rotate(m_slots, m_slots + SIZE - 1, m_slots + SIZE);
    return m_slots[0]->font.get();
}

void FontCache::clear() {
    for (auto& slot : m_slots) slot.reset();
}

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

// ---- the terminal's fonts -------------------------------------------------------------------

std::string toolkitFaceName(const std::string& name) {
    if (equalsNoCase(name.c_str(), DEFAULT_MAIN_FONT) || equalsNoCase(name.c_str(), "Letter Gothic"))
        return BUILT_IN_FACE;
    return name;
}

std::string terminalFontName(bool threeD) {
    if (threeD && !s_threeDFont.empty()) return s_threeDFont;
    return s_mainFont;
}

FontFlags terminalFontFlags() {
    if (!s_terminalRegistered) {
        s_terminalFlags = makeFontFlags(toolkitFaceName(s_mainFont), FONT_FAMILY_MODERN, 90, 90, false);
        s_terminalRegistered = true;
    }
    return s_terminalFlags;
}

void characterAspect(int& first, int& second) {
    first = s_aspectFirst;
    second = s_aspectSecond;
}

namespace {

// A decimal number ending at a blank, comma or the end: false when none.
bool readAspectNumber(const std::string& text, size_t& at, int& value) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t start = at;
    long long number = 0;
    while (at < text.size() && std::isdigit(uint8_t(text[at])) && number < 100000) number = number * 10 + (text[at++] - '0');
    if (at == start) return false;
    if (at < text.size() && text[at] != ' ' && text[at] != ',') return false;
    if (at < text.size()) ++at;
    value = int(number);
    return true;
}

}  // namespace

int screenFontCommand(const std::string& command, bool hasTextWindow) {
    std::string text = command.substr(0, command.find('\0'));
    if (text.size() >= 7 && equalsNoCase(text.substr(0, 7).c_str(), "ASPECT=")) {
        std::string rest = text.substr(7);
        size_t slash = rest.find('/');
        if (slash == std::string::npos) return -1;
        rest[slash] = ' ';
        size_t at = 0;
        int first = 0, second = 0;
        if (!readAspectNumber(rest, at, first) || !readAspectNumber(rest, at, second) || second == 0) return -1;
        s_aspectFirst = first;
        s_aspectSecond = second;
        text = rest.substr(at);
    }
    enum { MAIN, THREE_D, STATUS } which = MAIN;
    if (text.size() >= 7 && equalsNoCase(text.substr(0, 7).c_str(), "3DFONT=")) {
        which = THREE_D;
        text = text.substr(7);
    } else if (text.size() >= 11 && equalsNoCase(text.substr(0, 11).c_str(), "STATUSLINE=")) {
        which = STATUS;
        text = text.substr(11);
    }
    text = trim(text);
    if (text.size() >= 32) return -1;
    if (which == STATUS) return 0;
    if (!hasTextWindow) {
        if (!text.empty()) (which == MAIN ? s_mainFont : s_threeDFont) = text;
        return 0;
    }
    if (text.empty()) return 0;
    std::string face = toolkitFaceName(text);
    if (!g_terminalPort || !g_terminalPort->fontInstalled(face)) return -1;
    (which == MAIN ? s_mainFont : s_threeDFont) = text;
    if (which == MAIN) s_terminalRegistered = false;
    g_terminalPort->setTerminalFont(face, which == THREE_D);
    return 0;
}

void resetFonts() {
    fontCache().clear();
    clearFontTable();
    s_mainFont = DEFAULT_MAIN_FONT;
    s_threeDFont.clear();
    s_aspectFirst = 1;
    s_aspectSecond = 2;
}

// ---- handlers ---------------------------------------------------------------------------------

void getFontNameHandler(const RemoteArgs& args) {
    int32_t id = args.intValue(0);
    std::string name = id > 0 && id <= MAX_FONT_ID ? getFontName(uint16_t(id)) : std::string();
    sendClientMessage(GET_FONT_NAME_RET, {remoteBlock(name.c_str(), int32_t(name.size()) + 1)});
}

void configAttributeHandler(const RemoteArgs& args) {
    FontFlags flags = args.hasData(3) ? parseFontSpec(args.text(3)) : FontFlags();
    // The named attribute keeps both forms with the font of the text.
    ScreenAttribute monochrome, colour;
    if (args.hasData(0) && args.hasData(1) && args.hasData(2) &&
        deserializeRecord(args.data(1), args.dataLength(1), monochrome) == 0 &&
        deserializeRecord(args.data(2), args.dataLength(2), colour) == 0) {
        monochrome.fontFlags = colour.fontFlags = flags;
        configAttribute(args.text(0), monochrome, colour);
    }
    auto block = serializeRecord(flags);
    sendClientMessage(CONFIG_ATTRIBUTE_RET, {remoteBuffer(block.get())});
}

void statusFontsHandler(const RemoteArgs&) {
    std::vector<std::string> names;
    if (g_terminalPort) {
        ScreenChain* chain = currentScreenChain();
        bool graphical = chain && (chain->configGuiMode & CONFIG_GUI_CONSOLE);
        names = g_terminalPort->fontNames(!graphical);
    }
    constexpr size_t SLOT = 32;
    std::string slots;
    for (const std::string& name : names) {
        std::string slot = name.substr(0, SLOT - 1);
        slot.resize(SLOT, '\0');
        slots += slot;
    }
    if (slots.empty())
        sendClientMessage(STATUSFONTS_RET, {remoteInt(0), remoteNull()});
    else
        sendClientMessage(STATUSFONTS_RET, {remoteInt(0), remoteBlock(slots.data(), int32_t(slots.size()))});
}

}  // namespace lmclient
