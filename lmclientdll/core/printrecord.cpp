// The recording drawing context.

#include "printrecord.h"

#include "printstream.h"

namespace lmclient {

namespace {

class RecordedFontContext : public FontContext {
public:
    std::unique_ptr<FontContext> clone() const override { return std::make_unique<RecordedFontContext>(*this); }
};

float characterWidth(char c, float height) {
    switch (c) {
        case 'i': case 'l': case '.': case ' ': return height / 4;
        case 'm': case 'w': return height * 4 / 5;
        default: return height / 2;
    }
}

}  // namespace

void RecordingPrinterContext::drawText(const char* text, int length, FontContext* font, float x, float y) {
    ++textRuns;
    characters += length;
    if (!keep_) return;
    DrawOp op(DrawOp::TEXT);
    op.text.assign(text, size_t(length));
    op.x = x;
    op.y = y;
    op.colour = textColour_;
    op.fontId = font ? font->id : 0;
    ops.push_back(std::move(op));
}

float RecordingPrinterContext::measureText(const char* text, int length, FontContext* font) {
    float width = 0;
    for (int i = 0; i < length; ++i)
        width += font->fixedPitch ? font->spaceWidth : characterWidth(text[i], font->size);
    return width;
}

void RecordingPrinterContext::fillRect(float x, float y, float width, float height) {
    ++fills;
    if (!keep_) return;
    DrawOp op(DrawOp::FILL);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    op.colour = fillColour_;
    op.fillType = fillType_;
    op.hatchKind = hatchKind_;
    op.fillMode = fillMode_;
    ops.push_back(std::move(op));
}

void RecordingPrinterContext::setFill(int type, int hatchKind, int32_t rgb) {
    fillType_ = type;
    hatchKind_ = hatchKind;
    fillColour_ = type == FILL_WHITE ? 0xFFFFFF : rgb;
}

std::unique_ptr<FontContext> RecordingPrinterContext::makeFontContext(float width, float height, int family,
                                                                      const std::string& face, bool italic, bool bold) {
    auto font = std::make_unique<RecordedFontContext>();
    font->fixedPitch = family == FAMILY_MODERN;
    font->size = height;
    font->ascent = height * 0.8f;
    font->descent = height * 0.2f;
    font->spaceWidth = font->fixedPitch ? width : characterWidth(' ', height);
    font->id = nextFontContextId();
    if (keep_) fonts.push_back({font->id, width, height, family, face, italic, bold});
    return font;
}

void RecordingPrinterContext::drawImage(float x, float y, float width, float height, const PictureRef&) {
    if (!keep_) return;
    DrawOp op(DrawOp::IMAGE);
    op.x = x;
    op.y = y;
    op.width = width;
    op.height = height;
    ops.push_back(std::move(op));
}

int RecordingPrinterContext::drawImportedPage(PrintPdf&, int page) {
    if (!keep_) return 0;
    DrawOp op(DrawOp::IMPORTED_PAGE);
    op.page = page;
    ops.push_back(std::move(op));
    return 0;
}

std::string RecordingPrinterContext::texts() const {
    std::string joined;
    for (const DrawOp& op : ops) {
        if (op.kind != DrawOp::TEXT) continue;
        if (!joined.empty()) joined += '|';
        joined += op.text;
    }
    return joined;
}

const RecordedFont* RecordingPrinterContext::fontOf(const DrawOp& op) const {
    for (const RecordedFont& f : fonts)
        if (f.id == op.fontId) return &f;
    return nullptr;
}

}  // namespace lmclient
