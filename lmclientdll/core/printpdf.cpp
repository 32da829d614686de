// PDF output through the PDF library.

#include "printpdf.h"

#include "session.h"
#include "printstream.h"
#include "text.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace lmclient {

namespace {

constexpr int ERR_CREATE = 6254, ERR_PAGE = 6255, ERR_END = 6256;

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}

const char* genericFamily(int family) {
    switch (family) {
        case FAMILY_MODERN: return "monospace";
        case FAMILY_ROMAN: return "serif";
        case FAMILY_SCRIPT: return "cursive";
        case FAMILY_DECORATIVE: return "fantasy";
        default: return "sans-serif";
    }
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool resolveFace(int family, const std::string& face, bool italic, bool bold, ResolvedFace* out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(genericFamily(family)));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Printed pages take scalable outline faces only.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* name = nullptr;
    FcChar8* file = nullptr;
    int spacing = FC_PROPORTIONAL;
    bool ok = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
              FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out->family = reinterpret_cast<const char*>(name);
        out->file = reinterpret_cast<const char*>(file);
        out->index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
        out->fixedPitch = spacing >= FC_MONO;
    }
    FcPatternDestroy(match);
    return ok;
}

FontListPDF* PrinterContextPDF::fontFor(int family, const std::string& face, bool italic, bool bold) {
    for (FontListPDF* e = fonts_.get(); e; e = e->next.get())
        if (e->family == family && e->italic == italic && e->bold == bold && equalIgnoringCase(e->requestedFace, face))
            return e;
    ResolvedFace resolved;
    if (!resolveFace(family, face, italic, bold, &resolved)) resolved = ResolvedFace{};
    auto entry = std::make_unique<FontListPDF>();
    entry->family = family;
    entry->requestedFace = face;
    entry->actualFace = resolved.family.substr(0, 200);
    entry->italic = italic;
    entry->bold = bold;
    entry->fixedPitch = resolved.fixedPitch;
    entry->pdfFont = 0;
    // Two requests that come to the same face share one embedded font.
    for (FontListPDF* e = fonts_.get(); e; e = e->next.get())
        if (e->italic == italic && e->bold == bold && equalIgnoringCase(e->actualFace, entry->actualFace)) {
            entry->pdfFont = e->pdfFont;
            break;
        }
    if (!entry->pdfFont) {
        int base = equalIgnoringCase(entry->actualFace, "Courier")           ? 0
                   : equalIgnoringCase(entry->actualFace, "Helvetica")       ? 4
                   : equalIgnoringCase(entry->actualFace, "Times New Roman") ? 8
                                                                             : -1;
        if (base >= 0) {
            entry->pdfFont = pdf_.getInternalFont(base + 2 * italic + bold);
        } else if (!resolved.file.empty()) {
            std::string bytes = readWholeFile(resolved.file);
            if (!bytes.empty())
                entry->pdfFont = pdf_.embedTrueType(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    static_cast<int>(bytes.size()));
        }
        if (!entry->pdfFont) entry->pdfFont = pdf_.getInternalFont(0);
    }
    entry->next = std::move(fonts_);
    fonts_ = std::move(entry);
    return fonts_.get();
}

std::unique_ptr<FontContext> PrinterContextPDF::makeFontContext(float width, float height, int family,
                                                                const std::string& face, bool italic, bool bold) {
    FontListPDF* entry = fontFor(family, face, italic, bold);
    auto font = std::make_unique<FontContextPDF>();
    float size = height;
    pdf_.widthScale(1);
    if (entry->fixedPitch) {
        float w1 = 0;
        pdf_.getTextWidth("X", 1, entry->pdfFont, 1, &w1);
        float sizeForWidth = w1 > 0 ? width / w1 : height;
        if (noStretch_) {
            size = sizeForWidth;
        } else if (height > 0 && pdf_.widthScale(sizeForWidth / height) == 0) {
            // The glyphs are stretched so that "X" is exactly the width.
            font->widthScale = sizeForWidth / height;
        } else {
            size = sizeForWidth;
        }
    }
    pdf_.getFontMetrics(entry->pdfFont, size, &font->ascent, &font->descent, &font->spaceWidth);
    // The selected font keeps its own scale.
    if (pdf_.setWidthScale) pdf_.setWidthScale(current_.widthScale);
    font->fixedPitch = entry->fixedPitch;
    font->size = size;
    font->id = nextFontContextId();
    font->pdfFont = entry->pdfFont;
    return font;
}

void PrinterContextPDF::selectFont() {
    if (current_.id == 0) return;
    if (pdf_.setWidthScale) pdf_.setWidthScale(current_.widthScale);
    pdf_.setCurrentFont(current_.pdfFont, current_.size);
}

void PrinterContextPDF::drawText(const char* text, int length, FontContext* font, float x, float y) {
    auto* f = static_cast<FontContextPDF*>(font);
    if (f->id != current_.id) {
        current_ = {f->id, f->pdfFont, f->size, f->widthScale};
        selectFont();
    }
    pdf_.drawText(text, length, x, y);
}

float PrinterContextPDF::measureText(const char* text, int length, FontContext* font) {
    auto* f = static_cast<FontContextPDF*>(font);
    float width = 0;
    // The library measures at its current scale: the measured font's for
    // the call, then the selected font's again.
    if (pdf_.setWidthScale) pdf_.setWidthScale(f->widthScale);
    pdf_.getTextWidth(text, length, f->pdfFont, f->size, &width);
    if (pdf_.setWidthScale) pdf_.setWidthScale(current_.widthScale);
    return width;
}

void PrinterContextPDF::setFill(int type, int, int32_t rgb) {
    // Hatches are filled solid in PDF output.
    pdf_.setFillColor(type == FILL_WHITE ? 0xFFFFFF : rgb);
}

void PrinterContextPDF::drawImage(float x, float y, float width, float height, const PictureRef& picture) {
    if (picture.picture && picture.picture->pdfImage)
        pdf_.drawImage(picture.picture->pdfImage, x, y, width, height);
}

int PrinterContextPDF::drawImportedPage(PrintPdf& document, int page) {
    if (!document.importHandle) {
        document.importHandle = pdf_.makeImportPage(reinterpret_cast<const unsigned char*>(document.data.data()),
                                                    static_cast<int>(document.data.size()));
        std::string().swap(document.data);
    }
    // A file that is no PDF, or a page it does not have, is an error of
    // the job rather than a blank page.
    if (!document.importHandle) return 6250;
    return pdf_.drawImportPage(document.importHandle, page) == 0 ? 0 : 6250;
}

int writePdfDocument(PrintStream& stream, const std::string& outputFile, bool noStretch) {
    if (bindPdfLibrary() != 0) return 4616;
    PdfLibrary& pdf = *pdfLibrary();
    pdf.newDocument();
    stream.restart();
    PrinterContextPDF context(pdf, noStretch);
    stream.attach(&context);
    const PrinterState& s = stream.state();
    int result = pdf.createDocument(outputFile.c_str(), s.pageWidth, s.pageHeight) == 0 ? 0 : ERR_CREATE;
    for (auto& [name, ref] : stream.pictures()) {
        ImageType* picture = ref.picture.get();
        if (result != 0 || !picture || picture->pdfImage) continue;
        std::string bytes;
        bool jpeg = false;
        if (picture->encodeForPdf(&bytes, &jpeg) == 0)
            picture->pdfImage =
                pdf.makeImage(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), jpeg);
    }
    for (int page = 1; result == 0 && page <= stream.pageCount(); ++page) {
        if (pdf.addPage() != 0) {
            result = ERR_PAGE;
            break;
        }
        result = stream.renderPage();
    }
    if (result != ERR_CREATE && pdf.endDocument() != 0 && result == 0) result = ERR_END;
    stream.attach(nullptr);
    // The picture handles belonged to the document.
    for (auto& entry : stream.pictures())
        if (entry.second.picture) entry.second.picture->pdfImage = 0;
    if (result) clientLog(2, "Writing the PDF file %s failed with error %i", outputFile.c_str(), result);
    return result;
}

}  // namespace lmclient
