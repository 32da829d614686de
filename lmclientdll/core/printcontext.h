// Print drawing contexts: the drawing back end that the print-stream layout
// draws through (one implementation per output: the toolkit's device
// context, a PDF document, a recording for tests), and the font contexts that
// carry the metrics the layout needs.
//
// Every coordinate and size is a float in inches from the top-left corner of
// the printable area; a back end converts to its own units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lmclient {

struct PictureRef;
struct PrintPdf;

// A font chosen in a context. The id is unique over the client's life: one
// counter shared by every back end, never reused, so that a context can tell
// a new font from the one it has selected even at the same address.
class FontContext {
public:
    virtual ~FontContext() = default;
    virtual std::unique_ptr<FontContext> clone() const = 0;

    bool fixedPitch = false;
    float size = 0;        // height in inches as the layout uses it
    float ascent = 0;      // top of the text line to the baseline
    float descent = 0;     // below the baseline
    float spaceWidth = 0;  // width of a blank (the character width of proportional fonts)
    int32_t id = 0;
};

// The next font-context id (1, 2, ...).
int32_t nextFontContextId();

// Fill types of setFill.
enum PrintFill : int {
    FILL_SOLID = 2,  // the given colour
    FILL_WHITE = 3,
    FILL_HATCH = 4,  // hatch pattern of the given kind (1 to 6)
    FILL_SHADE = 5,  // resolved by the layout into a solid colour first
};

// Fill modes of setFillMode.
enum PrintFillMode : int {
    FILL_OPAQUE = 1,
    FILL_TRANSPARENT = 2,  // white parts of a fill leave what is below
};

// Toolkit font family codes, as the typeface table names them.
enum FontFamilyCode : int {
    FAMILY_DEFAULT = 70,
    FAMILY_DECORATIVE = 71,
    FAMILY_ROMAN = 72,
    FAMILY_SCRIPT = 73,
    FAMILY_SWISS = 74,
    FAMILY_MODERN = 75,
};

class PrinterContext {
public:
    virtual ~PrinterContext() = default;
    virtual void setTextColour(int32_t rgb) = 0;
    // Draws a run with its baseline at y.
    virtual void drawText(const char* text, int length, FontContext* font, float x, float y) = 0;
    virtual float measureText(const char* text, int length, FontContext* font) = 0;
    virtual void setFillMode(int mode) = 0;
    // Fills with the current fill and no outline.
    virtual void fillRect(float x, float y, float width, float height) = 0;
    virtual void setFill(int type, int hatchKind, int32_t rgb) = 0;
    // A new font context owned by the caller; widths and heights in inches.
    virtual std::unique_ptr<FontContext> makeFontContext(float width, float height, int family,
                                                         const std::string& face, bool italic, bool bold) = 0;
    virtual void drawImage(float x, float y, float width, float height, const PictureRef& picture) = 0;
    virtual void selectFont() = 0;
    // Only the PDF back end draws pages of imported PDF documents.
    virtual int drawImportedPage(PrintPdf& document, int page);
};

// Inches to device pixels: truncation toward zero, then one more when the
// dropped fraction is above one half (one less below minus one half), so
// that exactly one half rounds toward zero.
int roundToPixel(float value);

}  // namespace lmclient
