// PDF output: the drawing context over the PDF library, and the writing of
// a laid-out print stream into a PDF file.
#pragma once

#include "pdflibrary.h"
#include "printcontext.h"

#include <memory>
#include <string>

namespace lmclient {

class PrintStream;

class FontContextPDF : public FontContext {
public:
    std::unique_ptr<FontContext> clone() const override { return std::make_unique<FontContextPDF>(*this); }
    int pdfFont = 0;
    // The width scale that makes the fixed-pitch cell exact; the library
    // keeps one current scale, so the context sets it again with the font.
    float widthScale = 1;
};

// One font registered with the PDF document.
struct FontListPDF {
    int family;
    std::string requestedFace, actualFace;
    bool italic, bold;
    int pdfFont;
    bool fixedPitch;
    std::unique_ptr<FontListPDF> next;
};

// A face that fontconfig chose for a request: its family name, its file,
// and whether it is fixed-pitch.
struct ResolvedFace {
    std::string family, file;
    int index = 0;
    bool fixedPitch = false;
};
// The family codes map to the generic families of fontconfig ("monospace",
// "serif", ...), which fill in when the face is not installed.
bool resolveFace(int family, const std::string& face, bool italic, bool bold, ResolvedFace* out);

class PrinterContextPDF : public PrinterContext {
public:
    // noStretch: the client's OPTION 68 (printed fonts are not stretched).
    PrinterContextPDF(PdfLibrary& library, bool noStretch) : pdf_(library), noStretch_(noStretch) {}

    void setTextColour(int32_t rgb) override { pdf_.setFillColor(rgb); }
    void drawText(const char* text, int length, FontContext* font, float x, float y) override;
    float measureText(const char* text, int length, FontContext* font) override;
    void setFillMode(int mode) override { pdf_.transparencyMode(mode == FILL_TRANSPARENT ? 1 : 0); }
    void fillRect(float x, float y, float width, float height) override { pdf_.drawBox(x, y, width, height); }
    void setFill(int type, int hatchKind, int32_t rgb) override;
    std::unique_ptr<FontContext> makeFontContext(float width, float height, int family, const std::string& face,
                                                 bool italic, bool bold) override;
    void drawImage(float x, float y, float width, float height, const PictureRef& picture) override;
    void selectFont() override;
    int drawImportedPage(PrintPdf& document, int page) override;

    // The registered fonts (newest first).
    const FontListPDF* fonts() const { return fonts_.get(); }

private:
    FontListPDF* fontFor(int family, const std::string& face, bool italic, bool bold);

    PdfLibrary& pdf_;
    bool noStretch_;
    // The selected font, by value: the stream owns its font contexts and may
    // free one while it is still the selected font.
    struct SelectedFont {
        int id = 0;  // 0: none selected yet
        int pdfFont = 0;
        float size = 0, widthScale = 1;
    } current_;
    std::unique_ptr<FontListPDF> fonts_;
};

// Writes the laid-out stream's pages into a PDF file (page size from the
// print data): 0, 4616 (no library), 6254 (document), 6255 (page), 6256
// (end), or an error of the stream.
int writePdfDocument(PrintStream& stream, const std::string& outputFile, bool noStretch);

}  // namespace lmclient
