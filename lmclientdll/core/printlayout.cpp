// The print layout: passes over the print data, pages, text runs on the
// character grid, right and centred justification, boxes and shading,
// underlines, the text index and find hits.

#include "printstream.h"

#include <algorithm>
#include <cmath>

namespace lmclient {

namespace {

constexpr int ENQ = 5, ACK = 6;
constexpr int32_t HIT_CURRENT = 0x00FFFF;  // cyan
constexpr int32_t HIT_OTHER = 0xFFFF00;    // yellow

// Bytes that end the pending text: the control characters the interpreter
// handles; box separators end it only while they are active. One table for
// each combination of box spacing (ENQ, ACK) and verticals ("|"); shading
// makes all three active.
struct SpecialBytes {
    bool control[256] = {};
    bool ends[4][256] = {};
    SpecialBytes() {
        for (int c : {9, 10, 12, 13, 14, 15, 18, 20, 27}) control[c] = true;
        for (int mode = 0; mode < 4; ++mode) {
            for (int c = 0; c < 256; ++c) ends[mode][c] = control[c];
            if (mode & 1) ends[mode][ENQ] = ends[mode][ACK] = true;
            if (mode & 2) ends[mode][int('|')] = true;
        }
    }
    const bool* endsFor(const PrinterState& s) const {
        return ends[s.shade ? 3 : (s.boxSpacing ? 1 : 0) | (s.boxVerticals ? 2 : 0)];
    }
};
const SpecialBytes s_special;

unsigned char lowerByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

// ---- passes --------------------------------------------------------------------

void PrintStream::readOptions() {
    noEscapeErrors_ = host_.optionOn(32);
    charsOnGrid_ = host_.optionOn(55);
}

void PrintStream::setPageGeometry() {
    int width = 0, height = 0;
    if (!paperSizeTenthsMm(settings_.paper, &width, &height)) paperSizeTenthsMm(PAPER_LETTER, &width, &height);
    PrinterState& s = *state_;
    float w = width / 254.0f, h = height / 254.0f;
    if (settings_.orientation == ORIENT_LANDSCAPE) {
        s.pageWidth = h;
        s.pageHeight = w;
        s.logicalOffsetX = s.logicalOffsetRight = 0.2f;
    } else {
        s.pageWidth = w;
        s.pageHeight = h;
        s.logicalOffsetX = s.logicalOffsetRight = 0.25f;
    }
    s.logicalOffsetTop = s.logicalOffsetBottom = 0;
    s.leftMargin = s.rightMargin = 0;
    s.topMargin = s.bottomMargin = 0.5f;
}

void PrintStream::resetForPass() {
    justifySaved_.reset();
    replaying_ = false;
    drawing_ = true;
    justifyShift_ = justifyPending_ = 0;
    resetPrinterState();
    PrinterState& s = *state_;
    s.unitsX = s.unitsY = 300;
    s.rasterX = s.rasterY = 75;
    s.page = 1;
    s.pageHasContent = false;
    s.skipFormFeed = true;
    s.pageEnded = true;
    s.x = 0;
    s.y = s.topMargin + 0.75f * s.font.lineSpacing;
    s.position = s.nextHit = s.textTotal = 0;
}

void PrintStream::restart() {
    readOptions();
    setPageGeometry();
    attach(nullptr);
    resetForPass();
}

void PrintStream::attach(PrinterContext* context, bool preview) {
    if (context != context_) state_->font.fontDirty = true;  // fonts belong to their context
    if (!context) state_->font.fontContext.reset();
    context_ = context;
    preview_ = preview;
}

// Interprets the whole data without a context: the pages, the text index.
int PrintStream::runPass() {
    restart();
    const int length = static_cast<int>(data_.size());
    int pagesWithoutProgress = 0;
    while (state_->position < length) {
        int before = state_->position, page = state_->page;
        if (int e = renderPage()) return e;
        if (state_->position == before && state_->page == page) break;  // no progress: nothing more to lay out
        // A page that ends where it began (text that cannot fit on any page)
        // would be followed by the same page for ever: the second such page
        // in a row ends the layout.
        pagesWithoutProgress = state_->position == before ? pagesWithoutProgress + 1 : 0;
        if (pagesWithoutProgress >= 2) break;
    }
    return 0;
}

int PrintStream::layOutPages() {
    textIndex_.clear();
    layoutPass_ = true;
    indexing_ = true;
    int e = 0;
    do {
        settingsChanged_ = false;
        textIndex_.clear();
        e = runPass();
    } while (e == 0 && settingsChanged_);
    layoutPass_ = false;
    indexing_ = false;
    if (e) return e;
    std::replace(textIndex_.begin(), textIndex_.end(), '\0', ' ');
    pageCount_ = screenPicture_.picture ? state_->page : state_->page - 1;
    return 0;
}

int PrintStream::drawPageOn(PrinterContext& context, bool preview, int page) {
    if (page < state_->page) restart();
    attach(nullptr);
    const int length = static_cast<int>(data_.size());
    while (state_->page < page && state_->position < length) {
        int before = state_->position, was = state_->page;
        if (int e = renderPage()) return e;
        if (state_->position == before && state_->page == was) break;
    }
    attach(&context, preview);
    int e = 0;
    if (screenPicture_.picture) {
        const ImageType& p = *screenPicture_.picture;
        float height = p.width > 0 ? 7.0f * static_cast<float>(p.height) / static_cast<float>(p.width) : 0;
        if (height > 0) context.drawImage(0.75f, 0.75f, 7.0f, height, screenPicture_);
    } else {
        e = renderPage();
    }
    attach(nullptr);
    return e;
}

void PrintStream::newPage() {
    PrinterState& s = *state_;
    ++s.page;
    s.x = 0;
    s.y = s.topMargin + 0.75f * s.font.lineSpacing;
    s.pageHasContent = false;
    s.pageEnded = true;
}

// ---- one page ---------------------------------------------------------------------

int PrintStream::renderPage(int stop) {
    state_->pageEnded = false;
    const int length = static_cast<int>(data_.size());
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data_.data());
    int pending = state_->position;
    while (state_->position < length) {
        if (state_->justification != JUSTIFY_LEFT && !justifySaved_ && !replaying_) startJustifiedRun(state_->position);
        int p = state_->position;
        if (p == stop) return drawTextSegment(pending, p);
        const int end = stop > p && stop < length ? stop : length;
        const bool* ends = s_special.endsFor(*state_);
        while (p < end && !ends[d[p]]) ++p;
        state_->position = p;
        if (p >= length || p == stop) continue;

        unsigned char byte = d[p];
        bool control = s_special.control[byte];
        int savedJustification = -1;
        if (byte == ACK && !control && !replaying_) {
            // The text before an ACK is right-justified in its box cell.
            savedJustification = state_->justification;
            state_->justification = JUSTIFY_RIGHT;
            justifySaved_.reset();
            startJustifiedRun(pending);
        }
        if (int e = drawTextSegment(pending, p)) return e;
        if (state_->pageEnded) return 0;
        if (control) {
            if (int e = handleControl(byte)) return e;
        } else if (state_->boxSpacing || (byte == '|' && state_->boxVerticals)) {
            if (int e = finishRun(p)) return e;
            drawBoxSeparator(byte);
            state_->position = p + 1;
        } else {  // active only through shading: drawn as text
            state_->position = p + 1;
            if (int e = drawTextSegment(p, p + 1)) return e;
            if (!state_->pageEnded) state_->position = p + 1;
        }
        if (savedJustification >= 0) state_->justification = savedJustification;
        if (state_->pageEnded) return 0;
        pending = state_->position;
    }
    if (int e = drawTextSegment(pending, length)) return e;
    if (state_->pageEnded) return 0;
    if (int e = closeRun(length)) return e;
    PrinterState& s = *state_;
    if (s.pageHasContent) newPage();
    s.skipFormFeed = true;
    return 0;
}

// ---- justified runs -------------------------------------------------------------

void PrintStream::startJustifiedRun(int at) {
    drawing_ = false;
    justifySaved_ = std::make_unique<PrinterState>(*state_);
    justifySaved_->position = at;
}

int PrintStream::finishRun(int runEnd) {
    if (!justifySaved_ || replaying_) return 0;
    std::unique_ptr<PrinterState> copy = std::move(justifySaved_);
    const PrinterState& s = *state_;
    int characters = s.textTotal - copy->textTotal;
    float grid = s.moveCursor ? s.font.pitchWidth * static_cast<float>(characters) : 0;
    float shift = grid - (s.x - copy->x);
    float pending = copy->pendingWidth;
    if (copy->justification == JUSTIFY_CENTRE) {
        shift /= 2;
        pending /= 2;
    }
    if (characters == 0) pending = 0;
    shift += pending;
    copy->pendingWidth -= pending;
    if (copy->boxSpacing || copy->shade) shift = std::max(shift, 0.0f);
    // The copy, moved by the shift, becomes current; the run is drawn again.
    state_ = std::move(copy);
    state_->x += shift;
    justifyShift_ = shift;
    justifyPending_ = pending;
    drawing_ = true;
    replaying_ = true;
    int savedEnd = runEnd_;
    runEnd_ = runEnd;
    int e = renderPage(runEnd);
    runEnd_ = savedEnd;
    replaying_ = false;
    state_->position = runEnd;
    state_->pageEnded = false;
    justifyShift_ = justifyPending_ = 0;
    return e;
}

int PrintStream::closeRun(int runEnd) {
    if (int e = finishRun(runEnd)) return e;
    state_->pendingWidth = state_->overflowWidth = 0;
    return 0;
}

// ---- text ------------------------------------------------------------------------

int PrintStream::drawTextSegment(int from, int to) {
    if (from >= to) return 0;
    PrinterState& s = *state_;
    float limit = s.pageHeight - (s.logicalOffsetBottom + s.logicalOffsetTop) - s.bottomMargin + 0.0001f;
    if (s.textLengthSet && s.y > limit) {
        if (int e = finishRun(from)) return e;
        PrinterState& t = *state_;
        t.pendingWidth = t.overflowWidth = 0;
        if (t.pageHasContent) {
            // The text goes to the next page and is read again there.
            newPage();
            t.skipFormFeed = true;
            t.position = from;
            return 0;
        }
        t.skipFormFeed = true;  // an empty page takes the text below the limit
    }
    drawRun(data_.data() + from, to - from);
    return 0;
}

void PrintStream::drawRun(const char* text, int length) {
    float start = state_->x;
    float advance = drawBoxedText(start, state_->y, text, length);
    PrinterState& s = *state_;
    if (context_ && s.font.fontContext) {
        const FontContext& fc = *s.font.fontContext;
        float t2 = fc.size / 20;
        if (s.font.underline) fillLine(start, s.y + fc.descent - t2, advance, t2, s.textColour);
        if (s.font.overline) fillLine(start, s.y - (fc.size - fc.descent) - 2 * t2, advance, t2, s.textColour);
    }
    bool measuring = justifySaved_ && !replaying_;
    if (s.moveCursor || measuring) s.x += advance;
}

float PrintStream::lineThickness() {
    const FontAttributes& f = state_->font;
    float size = context_ && f.fontContext ? f.fontContext->size : f.height;
    return std::max(size / 20, 0.01f);
}

float PrintStream::drawBoxedText(float x, float y, const char* text, int length) {
    PrinterState& s = *state_;
    s.pageHasContent = true;
    bool boxed = s.boxSpacing || s.shade;
    if (context_) realizeFont();
    float t = lineThickness();
    float inset = std::max(2 * t, 0.03f);
    int passes = drawing_ && s.shade && context_ ? 2 : 1;
    float startX = x;
    if (boxed && length > 0 && text[0] != ' ' && s.justification == JUSTIFY_LEFT) startX = x + inset;
    float end = x, width = 0, cell = 0;
    for (int pass = 0; pass < passes; ++pass) {
        bool last = pass == passes - 1;
        // The first of two passes measures and paints the shading; the
        // second draws the text on top.
        int savedTotal = state_->textTotal, savedHit = state_->nextHit;
        bool savedDrawing = drawing_;
        if (!last) drawing_ = false;
        end = drawWords(startX, y, text, length);
        drawing_ = savedDrawing;
        if (!last) {
            state_->textTotal = savedTotal;
            state_->nextHit = savedHit;
        }
        if (pass == 0) {
            PrinterState& st = *state_;
            width = lastRunEnd_ - x;
            float grid = st.font.pitchWidth * static_cast<float>(length) + justifyPending_ + st.pendingWidth;
            st.pendingWidth = 0;
            st.overflowWidth = std::max(width - grid, 0.0f);
            cell = grid >= width ? grid : width;
            if (boxed) drawBoxLines(x - justifyShift_, y, cell, false);
        }
    }
    bool measuring = justifySaved_ && !replaying_;
    int justification = state_->justification;
    if (!boxed) return end - x;
    if (measuring && justification == JUSTIFY_RIGHT) return width + inset;
    if (measuring && justification == JUSTIFY_CENTRE) return width;
    if (replaying_) return std::max(cell - justifyShift_, width);
    return cell;
}

void PrintStream::appendIndex(const char* text, int length) {
    if (!indexing_ || !drawing_) return;
    textIndex_.append(text, size_t(length));
}

float PrintStream::drawWords(float x, float y, const char* text, int length) {
    PrinterState& s = *state_;
    FontContext* font = nullptr;
    if (context_) {
        realizeFont();
        font = s.font.fontContext.get();
        if (drawing_) {
            context_->setTextColour(s.textColour);
            context_->setFillMode(FILL_OPAQUE);
        }
    }
    lastRunEnd_ = x;
    if (!font && hits_.empty()) {
        // Without a context nothing moves: only the text index grows.
        appendIndex(text, length);
        state_->textTotal += length;
        return x;
    }
    const bool fixed = font && font->fixedPitch;
    const bool oneByOne = fixed && charsOnGrid_;
    const float charWidth = s.font.charWidth;
    const float offsetX = s.logicalOffsetX + s.registrationX, offsetY = s.logicalOffsetTop + s.registrationY;
    int i = 0;
    while (i < length) {
        if (text[i] == ' ') {
            if (!hits_.empty()) {
                markHits(text + i, 1, x, y, true);
                if (font) x += charWidth;
                appendIndex(text + i, 1);
                ++state_->textTotal;
                ++i;
                continue;
            }
            int blanks = 1;
            while (i + blanks < length && text[i + blanks] == ' ') ++blanks;
            if (font) x += charWidth * static_cast<float>(blanks);
            appendIndex(text + i, blanks);
            state_->textTotal += blanks;
            i += blanks;
            continue;
        }
        int j = i + 1;
        if (!oneByOne)
            while (j < length && text[j] != ' ') ++j;
        int n = j - i;
        if (!hits_.empty()) markHits(text + i, n, x, y, false);
        if (font) {
            if (drawing_) context_->drawText(text + i, n, font, x + offsetX, y + offsetY);
            x += fixed ? charWidth * static_cast<float>(n) : context_->measureText(text + i, n, font);
            lastRunEnd_ = x;
        }
        appendIndex(text + i, n);
        state_->textTotal += n;
        i = j;
    }
    return x;
}

// The find hits that a word (or a blank) of the text index meets: each
// records where it was met; while drawing, the overlap is highlighted.
void PrintStream::markHits(const char* text, int length, float x, float y, bool blank) {
    PrinterState& s = *state_;
    const int start = s.textTotal, end = start + length;
    FontContext* font = context_ ? s.font.fontContext.get() : nullptr;
    while (s.nextHit < static_cast<int>(hits_.size())) {
        FindHit& hit = hits_[size_t(s.nextHit)];
        int hitEnd = hit.start + hit.length;
        if (hitEnd <= start) {
            ++s.nextHit;
            continue;
        }
        if (hit.start >= end) break;
        hit.page = s.page;
        hit.x = x;
        hit.y = font ? y - (font->size - font->descent) : y;
        if (font && drawing_) {
            int from = std::max(hit.start, start) - start, to = std::min(hitEnd, end) - start;
            float offset, width;
            if (blank) {
                offset = 0;
                width = s.font.charWidth;
            } else if (font->fixedPitch) {
                offset = static_cast<float>(from) * s.font.charWidth;
                width = static_cast<float>(to - from) * s.font.charWidth;
            } else {
                offset = from ? context_->measureText(text, from, font) : 0;
                width = context_->measureText(text + from, to - from, font);
            }
            drawBoxLines(x + offset, y, width, false, true, s.nextHit == currentHit_);
        }
        if (hitEnd > end) break;
        ++s.nextHit;
    }
}

void PrintStream::realizeFont() {
    FontAttributes& f = state_->font;
    if (!context_ || (!f.fontDirty && f.fontContext)) return;
    int family = FAMILY_DEFAULT;
    std::string face;
    f.lookUp(f.typeface, &family, &face);
    f.fontContext.reset();
    bool bold = f.bold || f.strokeWeight > 0;
    f.fontContext = context_->makeFontContext(f.pitchWidth, f.height, family, face, f.italic, bold);
    // A fixed-pitch font without a point size of its own follows the line
    // spacing unless printed fonts must not be stretched.
    if (f.fontContext->fixedPitch && !host_.optionOn(68) && !f.heightSet && f.height != f.lineSpacing) {
        f.fontContext.reset();
        f.fontContext = context_->makeFontContext(f.pitchWidth, f.lineSpacing, family, face, f.italic, bold);
    }
    if (f.widthDirty) f.charWidth = f.fontContext->fixedPitch ? f.pitchWidth : f.fontContext->spaceWidth;
    f.fontDirty = f.widthDirty = false;
}

// ---- boxes, shading and fills ---------------------------------------------------

void PrintStream::drawBoxLines(float x, float y, float width, bool vertical, bool highlight, bool current) {
    if (!context_) return;
    realizeFont();
    PrinterState& s = *state_;
    const FontContext& fc = *s.font.fontContext;
    float t = lineThickness();
    float ls = s.font.lineSpacing;
    float top = y - (fc.size - fc.descent) - (ls - fc.size) / 2 - t / 2;
    float bottom = top + ls;
    if (highlight) {
        fillLine(x, top, width, t + ls, current ? HIT_CURRENT : HIT_OTHER);
        return;
    }
    if (s.boxTop) fillArea(x, top, width, t, 0);
    if (s.boxBottom) fillArea(x, bottom, width, t, 0);
    if (s.shade) fillArea(x, top, width, ls, 2);
    if (vertical) fillArea(x + width - t, top, t, ls, 0);
}

void PrintStream::drawBoxSeparator(unsigned char byte) {
    PrinterState& s = *state_;
    s.pageHasContent = true;
    if (context_) realizeFont();
    float t = lineThickness();
    float w = t + s.pendingWidth;
    drawBoxLines(s.x, s.y, w, byte == '|');
    PrinterState& st = *state_;
    st.pendingWidth = st.font.pitchWidth - t - st.overflowWidth;
    st.overflowWidth = 0;
    st.x += w;
}

void PrintStream::fillArea(float x, float y, float width, float height, int fillCode) {
    PrinterState& s = *state_;
    s.pageHasContent = true;
    if (!context_ || !drawing_) return;
    context_->setFillMode(s.patternTransparency == 1 ? FILL_OPAQUE : FILL_TRANSPARENT);
    // Shaded: the shade colour lightened to the area-fill percentage.
    auto shaded = [&]() {
        int32_t c = s.shadeColour, result = 0;
        const int percent = std::clamp(s.areaFill, 0, 100);  // the stream may give any number
        for (int shift : {16, 8, 0}) {
            int channel = (c >> shift) & 0xFF;
            int value = 255 - (255 - channel) * percent / 100;
            result |= (std::clamp(value, 0, 255) << shift);
        }
        return result;
    };
    int code = fillCode == 5 ? s.patternType : fillCode;
    switch (code) {
        case 0: context_->setFill(FILL_SOLID, 0, s.shadeColour); break;
        case 1: context_->setFill(FILL_WHITE, 0, 0xFFFFFF); break;
        case 2: context_->setFill(FILL_SOLID, 0, shaded()); break;
        // Cross-hatch patterns: the area-fill number is the pattern.
        case 3: case 4: context_->setFill(FILL_HATCH, s.areaFill, s.shadeColour); break;
        default: break;
    }
    context_->fillRect(x + s.logicalOffsetX + s.registrationX, y + s.logicalOffsetTop + s.registrationY, width, height);
}

void PrintStream::fillLine(float x, float y, float width, float height, int32_t colour) {
    PrinterState& s = *state_;
    s.pageHasContent = true;
    if (!context_ || !drawing_) return;
    context_->setFillMode(FILL_OPAQUE);
    context_->setFill(FILL_SOLID, 0, colour);
    context_->fillRect(x + s.logicalOffsetX + s.registrationX, y + s.logicalOffsetTop + s.registrationY, width, height);
}

// ---- find ---------------------------------------------------------------------------

void PrintStream::setFindText(const std::string& text, bool forward) {
    if (textIndex_.empty()) return;
    hits_.clear();
    currentHit_ = 0;
    if (text.empty()) return;
    const size_t n = text.size();
    for (size_t i = 0; i + n <= textIndex_.size();) {
        size_t k = 0;
        while (k < n && lowerByte(static_cast<unsigned char>(textIndex_[i + k])) ==
                            lowerByte(static_cast<unsigned char>(text[k])))
            ++k;
        if (k == n) {
            hits_.push_back({static_cast<int>(i), static_cast<int>(n)});
            i += n;  // matches do not overlap
        } else {
            ++i;
        }
    }
    currentHit_ = forward || hits_.empty() ? 0 : static_cast<int>(hits_.size()) - 1;
    // Lay the pages out again so that each hit records its page.
    PrinterContext* context = context_;
    bool preview = preview_;
    runPass();
    attach(context, preview);
}

void PrintStream::hitPosition(float scaleX, float scaleY, int* x, int* y) const {
    *x = *y = 0;
    if (currentHit_ < 0 || currentHit_ >= static_cast<int>(hits_.size())) return;
    const FindHit& hit = hits_[size_t(currentHit_)];
    const PrinterState& s = *state_;
    *x = std::max(0, static_cast<int>((hit.x + s.logicalOffsetX + s.registrationX) * scaleX));
    *y = std::max(0, static_cast<int>((hit.y + s.logicalOffsetTop + s.registrationY) * scaleY));
}

}  // namespace lmclient
