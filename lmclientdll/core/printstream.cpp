// The print-stream interpreter: the state that the stream changes and every
// control character, escape and keyword (the layout is printlayout.cpp).

#include "printstream.h"

#include "session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lmclient {

namespace {

// The whole part of a number read from the stream, held at the int range:
// a print stream may carry any number of digits.
int wholeNumber(float v) {
    return !(v > -2147483520.0f) ? INT_MIN : !(v < 2147483520.0f) ? INT_MAX : static_cast<int>(v);
}

constexpr int ESC = 27;
constexpr int ERR_ESCAPE = 6245;        // escape sequence does not parse or is not supported
constexpr int ERR_UNIVERSAL_EXIT = 6272;
constexpr int ERR_NO_QUOTE = 1003;
constexpr int ERR_COLOUR = 6247;
constexpr int ERR_PICTURE = 6248;
constexpr int ERR_PDF = 6250;
constexpr int CURSOR_STACK = 20;

// Paper database: size in tenths of a millimetre.
struct PaperEntry {
    int id, width, height;
};
constexpr PaperEntry PAPERS[] = {
    {PAPER_LETTER, 2159, 2794},      {PAPER_LEGAL, 2159, 3556},     {PAPER_A4, 2100, 2970},
    {PAPER_TABLOID, 2794, 4318},     {PAPER_EXECUTIVE, 1841, 2667}, {PAPER_A3, 2970, 4200},
    {PAPER_ENV_10, 1048, 2413},      {PAPER_ENV_DL, 1100, 2200},    {PAPER_ENV_C5, 1620, 2290},
    {PAPER_ENV_B5, 1760, 2500},      {PAPER_ENV_MONARCH, 984, 1905},
};

// PCL paper size codes of Esc&l#A.
constexpr int PCL_PAPERS[][2] = {{1, PAPER_EXECUTIVE}, {2, PAPER_LETTER},     {3, PAPER_LEGAL},    {6, PAPER_TABLOID},
                                 {26, PAPER_A4},       {27, PAPER_A3},        {80, PAPER_ENV_MONARCH},
                                 {81, PAPER_ENV_10},   {90, PAPER_ENV_DL},    {91, PAPER_ENV_C5},
                                 {100, PAPER_ENV_B5}};

const std::vector<TypefaceEntry>& initialTypefaces() {
    static const std::vector<TypefaceEntry> table = {
        {0, FAMILY_MODERN, "LinePrinter"},
        {1, FAMILY_ROMAN, ""},
        {2, FAMILY_SWISS, ""},
        {3, FAMILY_MODERN, "Courier New"},
        {4, FAMILY_SCRIPT, ""},
        {5, FAMILY_DECORATIVE, ""},
        {4099, FAMILY_MODERN, "Courier New"},
        {4101, FAMILY_ROMAN, "CG Times"},
        {4102, FAMILY_MODERN, "Letter Gothic"},
        {4113, FAMILY_SWISS, "CG Omega"},
        {4116, FAMILY_SCRIPT, "Coronet"},
        {4140, FAMILY_ROMAN, "Clarendon Condensed"},
        {4148, FAMILY_SWISS, "Univers"},
        {4168, FAMILY_SWISS, "Antique Olive"},
        {4197, FAMILY_ROMAN, "Garamond"},
        {4287, FAMILY_SCRIPT, "Marigold"},
        {4362, FAMILY_SWISS, "Albertus Medium"},
        {16602, FAMILY_SWISS, "Arial"},
        {16901, FAMILY_ROMAN, "Times New Roman"},
        {16686, FAMILY_ROMAN, "Symbol"},
        {31402, FAMILY_DECORATIVE, "Wingdings"},
    };
    return table;
}

const std::shared_ptr<const std::vector<TypefaceEntry>>& sharedInitialTypefaces() {
    static const auto shared = std::make_shared<const std::vector<TypefaceEntry>>(initialTypefaces());
    return shared;
}

bool isUpperOrAt(int c) { return (c >= 'A' && c <= 'Z') || c == '@'; }
bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// A number of a keyword value: an optional sign, digits and one decimal
// point. Gives the length read (0: nothing numeric).
int readNumber(const char* text, size_t length, float* value, bool* signed_) {
    size_t p = 0;
    bool negative = false;
    *signed_ = false;
    if (p < length && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        *signed_ = true;
        ++p;
    }
    double whole = 0, scale = 0;
    bool digits = false, point = false;
    for (; p < length; ++p) {
        char c = text[p];
        if (isAsciiDigit(c)) {
            digits = true;
            if (point) {
                scale /= 10;
                whole += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
            scale = 1;
        } else {
            break;
        }
    }
    if (!whole && !digits && !point && !*signed_) return 0;
    *value = static_cast<float>(negative ? -whole : whole);
    return static_cast<int>(p);
}

// "#RRGGBB".
bool parseColour(const std::string& text, int32_t* rgb) {
    if (text.size() != 7 || text[0] != '#') return false;
    int32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        char c = text[i];
        int digit = isAsciiDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    *rgb = value;
    return true;
}

}  // namespace

bool paperSizeTenthsMm(int paper, int* width, int* height) {
    for (const auto& p : PAPERS)
        if (p.id == paper) {
            *width = p.width;
            *height = p.height;
            return true;
        }
    return false;
}

void PendingSettings::applyTo(PrintSettings& s) const {
    if (set[PENDING_QUALITY]) s.quality = value[PENDING_QUALITY];
    if (set[PENDING_ORIENTATION]) s.orientation = value[PENDING_ORIENTATION];
    if (set[PENDING_PAPER]) s.paper = value[PENDING_PAPER];
    if (set[PENDING_BIN]) s.bin = value[PENDING_BIN];
    if (set[PENDING_MEDIA]) s.media = value[PENDING_MEDIA];
    if (set[PENDING_DUPLEX]) {
        int d = value[PENDING_DUPLEX];
        s.duplex = d == 1 ? DUPLEX_VERTICAL : d == 2 ? DUPLEX_HORIZONTAL : DUPLEX_SIMPLEX;
    }
}

// ---- font attributes -----------------------------------------------------------

FontAttributes::FontAttributes() : faces(sharedInitialTypefaces()) {}

FontAttributes::FontAttributes(const FontAttributes& o) { *this = o; }

FontAttributes& FontAttributes::operator=(const FontAttributes& o) {
    if (this == &o) return *this;
    condensed = o.condensed;
    doubleWidth = o.doubleWidth;
    bold = o.bold;
    italic = o.italic;
    underline = o.underline;
    overline = o.overline;
    letterQuality = o.letterQuality;
    strokeWeight = o.strokeWeight;
    pitchWidth = o.pitchWidth;
    heightSet = o.heightSet;
    height = o.height;
    widthDirty = o.widthDirty;
    charWidth = o.charWidth;
    lineSpacing = o.lineSpacing;
    typeface = o.typeface;
    fontDirty = o.fontDirty;
    faces = o.faces;
    fontContext = o.fontContext ? o.fontContext->clone() : nullptr;
    return *this;
}

void FontAttributes::setPitch(float width) {
    if (width == pitchWidth) return;
    pitchWidth = width;
    fontDirty = widthDirty = true;
}

void FontAttributes::setHeight(float inches) {
    heightSet = true;
    if (inches == height) return;
    height = inches;
    fontDirty = widthDirty = true;
}

void FontAttributes::setLineSpacing(float inches) {
    if (inches == lineSpacing) return;
    lineSpacing = inches;
    // A font without a point size of its own follows the line spacing.
    if (!heightSet) fontDirty = widthDirty = true;
}

void FontAttributes::setTypeface(int number) {
    if (number == typeface) return;
    typeface = number;
    fontDirty = widthDirty = true;
}

void FontAttributes::setItalic(bool on) {
    if (on == italic) return;
    italic = on;
    fontDirty = widthDirty = true;
}

void FontAttributes::setBold(bool on) {
    if (on == bold) return;
    bold = on;
    fontDirty = widthDirty = true;
}

void FontAttributes::setStrokeWeight(int weight) {
    if (weight == strokeWeight) return;
    strokeWeight = weight;
    fontDirty = widthDirty = true;
}

void FontAttributes::addTypeface(int number, int family, const std::string& face) {
    auto table = std::make_shared<std::vector<TypefaceEntry>>(*faces);
    auto it = std::find_if(table->begin(), table->end(), [&](const TypefaceEntry& e) { return e.typeface == number; });
    if (it != table->end()) {
        it->family = family;
        it->face = face;
    } else {
        table->push_back({number, family, face});
    }
    faces = std::move(table);
    if (number == typeface) fontDirty = widthDirty = true;
}

void FontAttributes::lookUp(int number, int* family, std::string* face) const {
    for (const auto& e : *faces)
        if (e.typeface == number) {
            *family = e.family;
            *face = e.face;
            return;
        }
    *family = FAMILY_DEFAULT;
    face->clear();
}

// ---- the stream -------------------------------------------------------------

PrintStream::PrintStream(PrintStreamHost& host, PrintSettings& settings, PendingSettings& pending)
    : host_(host), settings_(settings), pending_(pending), state_(std::make_unique<PrinterState>()) {}

PrintStream::~PrintStream() = default;

void PrintStream::setData(std::string data) { data_ = std::move(data); }

void PrintStream::log(int level, const char* format, ...) {
    if (!layoutPass_) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    clientLog(level, "%s", text);
}

void PrintStream::resetPrinterState() {
    PrinterState& s = *state_;
    s.skipToReset = false;
    s.fontHeaderBytes = s.characterBytes = 0;
    s.textLengthSet = 1;
    s.lineTermination = 0;
    FontAttributes& f = s.font;
    f.pitchWidth = 0.1f;
    f.height = 1.0f / 6;
    f.lineSpacing = 1.0f / 6;
    f.condensed = f.doubleWidth = f.bold = f.italic = f.underline = f.overline = f.letterQuality = f.heightSet = false;
    f.strokeWeight = 0;
    f.typeface = 3;
    f.fontContext.reset();
    f.fontDirty = f.widthDirty = true;
    s.areaFill = s.patternType = 0;
    s.shadeColour = 0;
    s.pendingWidth = s.overflowWidth = 0;
    s.sourceTransparency = s.patternTransparency = 0;
    s.boxTop = s.boxBottom = s.boxVerticals = s.boxSpacing = s.shade = false;
    s.stackDepth = 0;
    s.textColour = 0;
    s.justification = JUSTIFY_LEFT;
    s.moveCursor = true;
}

void PrintStream::setPending(int kind, int value) {
    if (pending_.set[kind]) return;  // the first value of a job holds
    pending_.set[kind] = true;
    pending_.value[kind] = value;
    pending_.applyTo(settings_);
    if (kind == PENDING_QUALITY || kind == PENDING_ORIENTATION || kind == PENDING_PAPER) settingsChanged_ = true;
}

float PrintStream::columnWidth() {
    FontAttributes& f = state_->font;
    if (!f.widthDirty) return f.charWidth;
    if (context_) {
        realizeFont();
        return state_->font.charWidth;
    }
    return f.pitchWidth;
}

void PrintStream::pushCursor() {
    PrinterState& s = *state_;
    if (s.stackDepth >= CURSOR_STACK) return;  // deeper pushes are dropped
    s.stackX[s.stackDepth] = s.x;
    s.stackY[s.stackDepth] = s.y;
    ++s.stackDepth;
}

void PrintStream::popCursor() {
    PrinterState& s = *state_;
    if (s.stackDepth <= 0) return;
    --s.stackDepth;
    s.x = s.stackX[s.stackDepth];
    s.y = s.stackY[s.stackDepth];
}

// ---- control characters ------------------------------------------------------

int PrintStream::handleControl(unsigned char byte) {
    int at = state_->position;
    switch (byte) {
        case '\r': {
            if (int e = closeRun(at)) return e;
            PrinterState& s = *state_;
            if (s.moveCursor) s.x = s.leftMargin;
            if (s.lineTermination == 1 || s.lineTermination == 3) s.y += s.font.lineSpacing;
            break;
        }
        case '\n': {
            if (int e = closeRun(at)) return e;
            PrinterState& s = *state_;
            if ((s.lineTermination == 2 || s.lineTermination == 3) && s.moveCursor) s.x = s.leftMargin;
            s.y += s.font.lineSpacing;
            break;
        }
        case '\f': {
            if (int e = closeRun(at)) return e;
            PrinterState& s = *state_;
            if (s.pageHasContent || !s.skipFormFeed) newPage();
            s.skipFormFeed = false;
            break;
        }
        case '\t': {
            if (int e = closeRun(at)) return e;
            float w = 8 * columnWidth();
            PrinterState& s = *state_;
            // A tab with no width (a character width of 0) does not move.
            if (w > 0) s.x = w * std::trunc(s.x / w + 1);
            break;
        }
        case 14: state_->font.doubleWidth = true; break;   // SO
        case 15: state_->font.condensed = true; break;     // SI
        case 18: state_->font.condensed = false; break;    // DC2
        case 20: state_->font.doubleWidth = false; break;  // DC4
        case ESC: return handleEscape(at);
        default: break;
    }
    state_->position = at + 1;
    return 0;
}

// ---- escapes -------------------------------------------------------------------

int PrintStream::handleEscape(int at) {
    const int length = static_cast<int>(data_.size());
    if (at + 1 >= length) {  // an ESC as the last byte does nothing
        state_->position = length;
        return 0;
    }
    int next = at + 1;
    bool matched = false;
    if (int e = keyword(at, &next, &matched)) return e;
    if (!matched)
        if (int e = singleEscape(at, &next, &matched)) return e;
    if (!matched)
        if (int e = pclSequence(at, &next)) return e;
    state_->position = std::min(next, length);
    afterEscape();
    return 0;
}

// Skips what an escape announced: the job-language lines up to the reset
// after a universal exit, downloaded font headers and characters.
void PrintStream::afterEscape() {
    PrinterState& s = *state_;
    const int length = static_cast<int>(data_.size());
    if (s.skipToReset) {
        int p = s.position;
        while (p + 1 < length && !(data_[p] == ESC && data_[p + 1] == 'E')) ++p;
        s.position = p + 1 < length ? p + 2 : length;
        s.skipToReset = false;
    }
    s.position += std::min(s.fontHeaderBytes, length - s.position);
    s.position += std::min(s.characterBytes, length - s.position);
    s.fontHeaderBytes = s.characterBytes = 0;
}

// In-band keywords, compared with case at the byte after ESC.
int PrintStream::keyword(int at, int* next, bool* matched) {
    enum Kw {
        K_FONT, K_PAGE_NUMBER, K_BOX_SPACING, K_VERTICALS, K_BOXTOP, K_BOXBOTTOM, K_BOX, K_END_BOX, K_BEGIN_SHADE,
        K_END_SHADE, K_LEFT, K_RIGHT, K_CENTER, K_MOVE, K_STOP, K_COLOR, K_SHADE_COLOR, K_TRAY, K_MEDIA, K_PICTURE,
        K_PDF, K_POSITION
    };
    // Tested in this order: "begin_boxtop" and "begin_boxbottom" before "begin_box".
    static const struct {
        const char* text;
        Kw kw;
    } KEYWORDS[] = {{"font='", K_FONT},
                    {"page_number", K_PAGE_NUMBER},
                    {"box_spacing", K_BOX_SPACING},
                    {"begin_verticals", K_VERTICALS},
                    {"begin_boxtop", K_BOXTOP},
                    {"begin_boxbottom", K_BOXBOTTOM},
                    {"begin_box", K_BOX},
                    {"end_box", K_END_BOX},
                    {"begin_shade", K_BEGIN_SHADE},
                    {"end_shade", K_END_SHADE},
                    {"left_justify", K_LEFT},
                    {"right_justify", K_RIGHT},
                    {"center", K_CENTER},
                    {"move_cursor", K_MOVE},
                    {"stop_cursor", K_STOP},
                    {"color='", K_COLOR},
                    {"shade_color='", K_SHADE_COLOR},
                    {"tray='", K_TRAY},
                    {"media='", K_MEDIA},
                    {"picture='", K_PICTURE},
                    {"pdf='", K_PDF},
                    {"position='", K_POSITION}};
    const char* p = data_.data() + at + 1;
    size_t left = data_.size() - size_t(at) - 1;
    for (const auto& k : KEYWORDS) {
        size_t n = std::strlen(k.text);
        if (n > left || std::memcmp(p, k.text, n) != 0) continue;
        *matched = true;
        int end = at + 1 + static_cast<int>(n);
        std::string value;
        if (k.text[n - 1] == '\'') {
            size_t close = data_.find('\'', size_t(end));
            if (close == std::string::npos) return ERR_NO_QUOTE;
            value.assign(data_, size_t(end), close - size_t(end));
            end = static_cast<int>(close) + 1;
        }
        *next = end;
        // Box, shading, justification, cursor, picture, PDF and position
        // keywords first finish a justified run.
        switch (k.kw) {
            case K_FONT: case K_PAGE_NUMBER: case K_COLOR: case K_SHADE_COLOR: case K_TRAY: case K_MEDIA: break;
            default:
                if (int e = finishRun(at)) return e;
        }
        PrinterState& s = *state_;
        auto boxMode = [&](bool top, bool bottom, bool verticals, bool spacing) {
            s.boxTop = top;
            s.boxBottom = bottom;
            s.boxVerticals = verticals;
            s.boxSpacing = spacing;
        };
        switch (k.kw) {
            case K_FONT:
                s.font.addTypeface(-1, FAMILY_DEFAULT, value);
                s.font.setTypeface(-1);
                return 0;
            case K_PAGE_NUMBER: {
                char text[16];
                int digits = std::snprintf(text, sizeof text, "%i", s.page);
                bool content = s.pageHasContent;
                drawRun(text, digits);
                state_->pageHasContent = content;
                return 0;
            }
            case K_BOX_SPACING: boxMode(false, false, false, true); return 0;
            case K_VERTICALS: boxMode(false, false, true, true); return 0;
            case K_BOXTOP: boxMode(true, false, true, true); return 0;
            case K_BOXBOTTOM: boxMode(false, true, true, true); return 0;
            case K_BOX: boxMode(true, true, true, true); return 0;
            case K_END_BOX: boxMode(false, false, false, false); return 0;
            case K_BEGIN_SHADE: s.shade = true; return 0;
            case K_END_SHADE: s.shade = false; return 0;
            case K_LEFT: s.justification = JUSTIFY_LEFT; return 0;
            case K_RIGHT: s.justification = JUSTIFY_RIGHT; return 0;
            case K_CENTER: s.justification = JUSTIFY_CENTRE; return 0;
            case K_MOVE: s.moveCursor = true; return 0;
            case K_STOP: s.moveCursor = false; return 0;
            case K_COLOR: return parseColour(value, &s.textColour) ? 0 : ERR_COLOUR;
            case K_SHADE_COLOR: return parseColour(value, &s.shadeColour) ? 0 : ERR_COLOUR;
            case K_TRAY:
            case K_MEDIA: {
                float number = 0;
                bool sign = false;
                readNumber(value.data(), value.size(), &number, &sign);
                setPending(k.kw == K_TRAY ? PENDING_BIN : PENDING_MEDIA, wholeNumber(number));
                return 0;
            }
            case K_PICTURE: return pictureKeyword(value);
            case K_PDF: return pdfKeyword(value);
            case K_POSITION: return positionKeyword(value);
        }
    }
    return 0;
}

// "position='" x "," y "'": absolute values are on the paper, relative ones
// (a leading sign) move from the cursor.
int PrintStream::positionKeyword(const std::string& value) {
    PrinterState& s = *state_;
    s.pendingWidth = s.overflowWidth = 0;
    size_t comma = value.find(',');
    float number = 0;
    bool relative = false;
    std::string xText = value.substr(0, comma);
    if (readNumber(xText.data(), xText.size(), &number, &relative) > 0)
        s.x = relative ? s.x + number : number - s.logicalOffsetX;
    if (comma == std::string::npos || comma + 1 >= value.size()) return 0;
    if (readNumber(value.data() + comma + 1, value.size() - comma - 1, &number, &relative) > 0)
        s.y = relative ? s.y + number : number - s.logicalOffsetTop;
    return 0;
}

// "picture='" w "," h "," file "'": the picture at the cursor, w by h inches;
// the cursor does not move.
int PrintStream::pictureKeyword(const std::string& value) {
    size_t first = value.find(',');
    size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos) return ERR_PICTURE;
    float width = 0, height = 0;
    bool sign = false;
    readNumber(value.data(), first, &width, &sign);
    readNumber(value.data() + first + 1, second - first - 1, &height, &sign);
    std::string file = value.substr(second + 1);
    // A picture without an area cannot be scaled into it.
    if (!(width > 0) || !(height > 0)) {
        log(2, "Error %i processing printing image %s", ERR_PICTURE, file.c_str());
        return ERR_PICTURE;
    }
    auto it = pictures_.find(file);
    if (it == pictures_.end()) {
        PictureRef loaded;
        int e = host_.loadPicture(file, &loaded);
        if (e == 0 && !loaded.picture) e = ERR_PICTURE;
        if (e) {
            log(2, "Error %i processing printing image %s", e, file.c_str());
            return e;
        }
        it = pictures_.emplace(file, std::move(loaded)).first;
    }
    PrinterState& s = *state_;
    s.pageHasContent = true;
    if (context_ && drawing_)
        context_->drawImage(s.x + s.logicalOffsetX + s.registrationX, s.y + s.logicalOffsetTop + s.registrationY, width,
                            height, it->second);
    return 0;
}

// "pdf='" n "," file "'": page n of a PDF file of the runtime.
int PrintStream::pdfKeyword(const std::string& value) {
    size_t comma = value.find(',');
    if (comma == std::string::npos) return ERR_PDF;
    float number = 0;
    bool sign = false;
    readNumber(value.data(), comma, &number, &sign);
    std::string file = value.substr(comma + 1);
    state_->pageHasContent = true;
    auto it = pdfDocuments_.find(file);
    if (it == pdfDocuments_.end()) {
        auto document = std::make_unique<PrintPdf>();
        if (int e = host_.fetchPdf(file, &document->data)) {
            log(2, "Failed getting PDF file %s", file.c_str());
            return e;
        }
        it = pdfDocuments_.emplace(file, std::move(document)).first;
    }
    if (context_ && drawing_) return context_->drawImportedPage(*it->second, wholeNumber(number));
    return 0;
}

// ESC and one character (ESC/P).
int PrintStream::singleEscape(int at, int* next, bool* matched) {
    const int length = static_cast<int>(data_.size());
    int c = static_cast<unsigned char>(data_[at + 1]);
    int argument = at + 2 < length ? static_cast<unsigned char>(data_[at + 2]) : -1;
    PrinterState& s = *state_;
    FontAttributes& f = s.font;
    *matched = true;
    *next = at + 2;
    // The flag escapes take "0"/0 as off and anything else as on.
    bool on = argument != 0 && argument != '0';
    auto withArgument = [&]() { *next = std::min(at + 3, length); };
    switch (c) {
        case 14: f.doubleWidth = true; f.condensed = false; return 0;
        case 15: f.condensed = true; f.doubleWidth = false; return 0;
        case '-': withArgument(); f.underline = argument >= 0 && on; return 0;
        case '0': f.setLineSpacing(1.0f / 8); f.setHeight(1.0f / 8); return 0;
        case '2': f.setLineSpacing(1.0f / 6); f.setHeight(1.0f / 6); return 0;
        case '4': f.setItalic(true); return 0;
        case '5': f.setItalic(false); return 0;
        case '9': case '=': case 'T': return 0;
        case '@': resetPrinterState(); return 0;
        case 'E': f.setBold(true); return 0;
        case 'F': f.setBold(false); return 0;
        case 'G': setPending(PENDING_QUALITY, QUALITY_HIGH); f.letterQuality = true; return 0;
        case 'H': setPending(PENDING_QUALITY, QUALITY_DRAFT); f.letterQuality = false; return 0;
        case 'M': f.setPitch(1.0f / 12); return 0;
        case 'P': f.setPitch(1.0f / 10); return 0;
        case 'g': f.setPitch(1.0f / 15); return 0;
        case 'S': case 'p': case 'r': withArgument(); return 0;
        case 'W': withArgument(); if (argument >= 0) f.doubleWidth = on; return 0;
        case '_': withArgument(); f.overline = argument >= 0 && on; return 0;
        case 'k':
            withArgument();
            if (argument >= 0) f.setTypeface(static_cast<signed char>(argument));
            return 0;
        case 'x': withArgument(); if (argument >= 0) f.letterQuality = on; return 0;
        default: *matched = false; return 0;
    }
}

void PrintStream::logSequence(int level, const char* what, const char* group, const char* valueText,
                              int valueLength, int letter) {
    if (!layoutPass_) return;
    std::string text = std::string("\\E") + group + std::string(valueText, size_t(valueLength));
    text += static_cast<char>(letter);
    clientLog(level, "%s: %s", what, text.c_str());
}

// PCL: a group and one or more parameters, each a signed decimal value and a
// letter; lower-case letters continue the sequence, the first upper-case
// letter (or "@") ends it.
int PrintStream::pclSequence(int at, int* next) {
    const int length = static_cast<int>(data_.size());
    const char* d = data_.data();
    int p = at + 1;
    char group[3] = {};
    int afterGroup = -1;
    int c = static_cast<unsigned char>(d[p]);
    if (c == '%') {
        group[0] = '%';
        ++p;
    } else if ((c == '&' || c == ')' || c == '*' || c == '(') && p + 1 < length && isAsciiLetter(d[p + 1])) {
        group[0] = d[p];
        group[1] = d[p + 1];
        p += 2;
    } else if (c == '(' && p + 1 < length && isAsciiDigit(d[p + 1])) {
        group[0] = '(';
        ++p;
    }
    if (group[0]) afterGroup = p;

    struct Parameter {
        float value;
        bool relative;
        int letter;
        int textStart, textLength;
    };
    Parameter parameters[64];
    int count = 0;
    bool parsed = group[0] != 0;
    while (parsed) {
        int start = p;
        bool negative = false, relative = false;
        if (p < length && (d[p] == '+' || d[p] == '-')) {
            negative = d[p] == '-';
            relative = true;
            ++p;
        }
        double value = 0, scale = 0;
        bool point = false;
        for (; p < length; ++p) {
            if (isAsciiDigit(d[p])) {
                if (point) {
                    scale /= 10;
                    value += (d[p] - '0') * scale;
                } else {
                    value = value * 10 + (d[p] - '0');
                }
            } else if (d[p] == '.' && !point) {
                point = true;
                scale = 1;
            } else {
                break;
            }
        }
        if (p >= length || !(isAsciiLetter(d[p]) || d[p] == '@')) {
            parsed = false;
            break;
        }
        int letter = static_cast<unsigned char>(d[p]);
        if (count < 64)
            parameters[count++] = {static_cast<float>(negative ? -value : value), relative, letter, start, p - start};
        ++p;
        if (isUpperOrAt(letter)) break;
    }
    if (!parsed) {
        char shown[11] = {};
        int n = std::min(10, length - at - 1);
        std::memcpy(shown, d + at + 1, size_t(n));
        log(8, "Escape sequence failed parsing: %s", shown);
        if (!noEscapeErrors_) return ERR_ESCAPE;
        // The bytes after the ESC (after the group) are read as text.
        *next = afterGroup >= 0 ? afterGroup : at + 1;
        return 0;
    }
    *next = p;
    for (int i = 0; i < count; ++i) {
        const Parameter& pm = parameters[i];
        bool ignored = false, unsupported = false;
        int e = applyParameter(group, upper(pm.letter), pm.value, pm.relative, &ignored, &unsupported);
        if (ignored) logSequence(8, "Escape sequence ignored", group, d + pm.textStart, pm.textLength, upper(pm.letter));
        if (unsupported) {
            logSequence(3, "Escape sequence not supported", group, d + pm.textStart, pm.textLength, upper(pm.letter));
            if (noEscapeErrors_) continue;
            return ERR_ESCAPE;
        }
        if (e) return e;
    }
    return 0;
}

int PrintStream::applyParameter(const char* groupText, int letter, float v, bool relative, bool* ignored,
                                bool* unsupported) {
    const std::string_view group(groupText);
    const int at = state_->position;
    const int n = wholeNumber(v);
    auto ignore = [&]() {
        *ignored = true;
        return 0;
    };
    auto reject = [&]() {
        *unsupported = true;
        return 0;
    };
    auto s = [&]() -> PrinterState& { return *state_; };
    if (group == "%") {
        if (letter != 'X') return reject();
        if (n != -12345 || v != -12345.0f) return ERR_UNIVERSAL_EXIT;
        s().skipToReset = true;
        return 0;
    }
    if (group == "&a") {
        switch (letter) {
            case 'C':
                if (int e = closeRun(at)) return e;
                s().x = relative ? s().x + v * s().font.pitchWidth : v * s().font.pitchWidth;
                return 0;
            case 'H':
                if (int e = closeRun(at)) return e;
                s().x = relative ? s().x + v / 720 : v / 720;
                return 0;
            case 'L': {
                if (int e = closeRun(at)) return e;
                float margin = v * columnWidth();
                s().leftMargin = margin;
                s().x = std::max(s().x, margin);
                return 0;
            }
            case 'M': s().rightMargin = v * columnWidth(); return 0;
            case 'R': {
                if (int e = closeRun(at)) return e;
                PrinterState& st = s();
                float ls = st.font.lineSpacing;
                st.y = relative ? st.y + v * ls : st.topMargin + 0.75f * ls + v * ls;
                return 0;
            }
            case 'V':
                if (int e = closeRun(at)) return e;
                s().y = relative ? s().y + v / 720 : s().topMargin + v / 720;
                return 0;
        }
        return reject();
    }
    if (group == "&d") return letter == '@' || letter == 'O' || letter == 'T' ? ignore() : reject();
    if (group == "&f") {
        if (letter != 'S') return reject();
        if (n == 0) pushCursor();
        if (n == 1) {
            if (int e = closeRun(at)) return e;
            popCursor();
        }
        return 0;
    }
    if (group == "&k") {
        FontAttributes& f = s().font;
        switch (letter) {
            case 'G': s().lineTermination = n; return 0;
            case 'H':
                f.charWidth = v / 120;
                f.widthDirty = false;
                return 0;
            case 'S':
                if (n == 0) f.setPitch(0.1f);
                if (n == 2) f.setPitch(0.06f);
                if (n == 4) f.setPitch(1.0f / 12);
                return 0;
        }
        return reject();
    }
    if (group == "&l") {
        PrinterState& st = s();
        switch (letter) {
            case 'A':
                for (const auto& pc : PCL_PAPERS)
                    if (pc[0] == n) setPending(PENDING_PAPER, pc[1]);
                return 0;
            case 'C': st.font.setLineSpacing(v / 48); return 0;
            case 'D':
                if (v != 0) st.font.setLineSpacing(1 / v);  // a zero divisor is ignored
                return 0;
            case 'E': st.topMargin = v * st.font.lineSpacing; return 0;
            case 'F':
            case 'P':
                st.textLengthSet = n != 0;
                if (st.textLengthSet) {
                    float avail = st.pageHeight - (st.logicalOffsetBottom + st.logicalOffsetTop) - st.topMargin;
                    st.bottomMargin = avail - std::min(avail, v * st.font.lineSpacing);
                }
                return 0;
            case 'H':
                if (n == 1) setPending(PENDING_BIN, BIN_LOWER);
                if (n == 2) setPending(PENDING_BIN, BIN_MANUAL);
                if (n == 4) setPending(PENDING_BIN, BIN_ONLYONE);
                if (n == 7) setPending(PENDING_BIN, BIN_AUTO);
                return 0;
            case 'L': case 'M': case 'X': return ignore();
            case 'O':
                if (n == 0) setPending(PENDING_ORIENTATION, ORIENT_PORTRAIT);
                if (n == 1) setPending(PENDING_ORIENTATION, ORIENT_LANDSCAPE);
                return 0;
            case 'S': setPending(PENDING_DUPLEX, n); return 0;
            case 'U': st.registrationX = v / 720; return 0;
            case 'Z': st.registrationY = v / 720; return 0;
        }
        return reject();
    }
    if (group == "&u") {
        if (letter != 'D') return reject();
        if (v > 0) s().unitsX = s().unitsY = v;  // no units per inch: ignored
        return 0;
    }
    if (group == "(") return letter == 'U' ? ignore() : reject();
    if (group == "(s") {
        FontAttributes& f = s().font;
        switch (letter) {
            case 'B': f.setStrokeWeight(n); return 0;
            case 'H':
                if (v != 0) f.setPitch(1 / v);  // a zero divisor is ignored
                return 0;
            case 'P': return ignore();
            case 'S':
                if (n == 0 || n == 1 || n == 4 || n == 5) {
                    f.setItalic(n == 1 || n == 5);
                    f.condensed = n >= 4;
                    f.doubleWidth = false;
                }
                return 0;
            case 'T': f.setTypeface(n); return 0;
            case 'V': f.setHeight(v / 72); return 0;
            case 'W': s().characterBytes = std::max(n, 0); return 0;
        }
        return reject();
    }
    if (group == ")s") {
        if (letter != 'W') return reject();
        s().fontHeaderBytes = std::max(n, 0);
        return 0;
    }
    if (group == "*b") return letter == 'M' ? ignore() : reject();
    if (group == "*c") {
        PrinterState& st = s();
        switch (letter) {
            case 'G': st.areaFill = n; return 0;
            case 'H': st.rectWidth = v / 720; return 0;
            case 'V': st.rectHeight = v / 720; return 0;
            case 'P': fillArea(st.x, st.y, st.rectWidth, st.rectHeight, n); return 0;
            case 'T': case 'X': case 'Y': return ignore();
        }
        return reject();
    }
    if (group == "*p") {
        switch (letter) {
            case 'R': return ignore();
            case 'X':
                if (int e = closeRun(at)) return e;
                s().x = relative ? s().x + v / s().unitsX : v / s().unitsX;
                return 0;
            case 'Y':
                if (int e = closeRun(at)) return e;
                s().y = relative ? s().y + v / s().unitsY : v / s().unitsY + s().topMargin;
                return 0;
        }
        return reject();
    }
    if (group == "*r") return letter == 'F' ? ignore() : reject();
    if (group == "*t") {
        if (letter != 'R') return reject();
        s().rasterX = s().rasterY = n;
        return 0;
    }
    if (group == "*v") {
        switch (letter) {
            case 'N': s().sourceTransparency = n; return 0;
            case 'O': s().patternTransparency = n; return 0;
            case 'T': s().patternType = n; return 0;
        }
        return reject();
    }
    return reject();
}

}  // namespace lmclient
