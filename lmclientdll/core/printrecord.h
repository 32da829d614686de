// A drawing context that records what the layout draws instead of drawing
// it: the headless tests read the record, the layout benchmark counts it.
//
// Its fonts have simple metrics: the modern family is fixed-pitch (every
// character as wide as the requested width); other families are
// proportional, a character half the height wide ("i", "l", "." and blanks a
// quarter, "m" and "w" four fifths).
#pragma once

#include "printcontext.h"

#include <string>
#include <vector>

namespace lmclient {

struct DrawOp {
    enum Kind { TEXT, FILL, IMAGE, IMPORTED_PAGE };
    explicit DrawOp(Kind k = TEXT) : kind(k) {}
    Kind kind;
    std::string text;  // TEXT: the run; IMAGE: nothing
    float x = 0, y = 0, width = 0, height = 0;
    int32_t colour = 0;      // TEXT: the text colour; FILL: the fill colour
    int fillType = 0;        // FILL: the fill type and hatch kind
    int hatchKind = 0;
    int fillMode = 0;        // FILL: opaque or transparent
    int fontId = 0;          // TEXT: the font context
    int page = 0;            // IMPORTED_PAGE
};

struct RecordedFont {
    int id;
    float width, height;
    int family;
    std::string face;
    bool italic, bold;
};

class RecordingPrinterContext : public PrinterContext {
public:
    // keep false: only counts (the benchmark).
    explicit RecordingPrinterContext(bool keep = true) : keep_(keep) {}

    void setTextColour(int32_t rgb) override { textColour_ = rgb; }
    void drawText(const char* text, int length, FontContext* font, float x, float y) override;
    float measureText(const char* text, int length, FontContext* font) override;
    void setFillMode(int mode) override { fillMode_ = mode; }
    void fillRect(float x, float y, float width, float height) override;
    void setFill(int type, int hatchKind, int32_t rgb) override;
    std::unique_ptr<FontContext> makeFontContext(float width, float height, int family, const std::string& face,
                                                 bool italic, bool bold) override;
    void drawImage(float x, float y, float width, float height, const PictureRef& picture) override;
    void selectFont() override {}
    int drawImportedPage(PrintPdf& document, int page) override;

    std::vector<DrawOp> ops;
    std::vector<RecordedFont> fonts;
    long textRuns = 0, characters = 0, fills = 0;

    // The text runs in order, joined by "|".
    std::string texts() const;
    // The font a text run was drawn with.
    const RecordedFont* fontOf(const DrawOp& op) const;

private:
    bool keep_;
    int32_t textColour_ = 0;
    int fillMode_ = 0, fillType_ = 0, hatchKind_ = 0;
    int32_t fillColour_ = 0;
};

}  // namespace lmclient
