// pdflib: the client's PDF library, loaded by name on the first PDF print.
//
// One document at a time over cairo's PDF surface. Lengths come in inches
// from the top-left corner of the page, colours as 0xRRGGBB; texts are
// single-byte Windows-1252. Fonts are files that fontconfig finds (the
// twelve internal faces) or TrueType/OpenType bytes the client embeds;
// cairo subsets every font it draws into the document. Pages of other PDF
// files are drawn through poppler.
//
// Text is collected into one glyph run while font, size, width scale and
// colour stay the same, and shown at once when anything else is drawn: a
// report line of many words becomes one text object.

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <poppler.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define PDF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int PDF_LIBRARY_VERSION = 4;
constexpr double POINTS = 72.0;  // points per inch

typedef void (*MessageCallback)(const char* message);

// Windows-1252 bytes 128 to 159 (the rest is Latin-1).
constexpr uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t unicodeOf(unsigned char byte) { return byte >= 128 && byte < 160 ? CP1252_HIGH[byte - 128] : byte; }

struct Font {
    FT_Face face = nullptr;
    std::vector<unsigned char> bytes;  // the face's memory, when embedded from bytes
    cairo_font_face_t* cairoFace = nullptr;
    unsigned long glyph[256] = {};
    double advance[256] = {};  // in ems
    double ascent = 0, descent = 0;
};

struct Image {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
};

struct ImportedDocument {
    PopplerDocument* document = nullptr;
};

struct Library {
    MessageCallback message = nullptr;
    FT_Library freetype = nullptr;
    // The document.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool pageOpen = false;
    std::vector<std::unique_ptr<Font>> fonts;  // handle = index + 1
    int internalFonts[12] = {};
    std::vector<Image> images;
    std::vector<ImportedDocument> imports;
    // Drawing state.
    int currentFont = 0;
    double size = 0;  // inches
    double widthScale = 1;
    int32_t rgb = 0;
    bool transparent = false;
    // The pending glyph run and the state it was collected under.
    std::vector<cairo_glyph_t> glyphs;
    int runFont = 0;
    double runSize = 0, runScale = 1;
    int32_t runRgb = -1;
};

Library s_lib;

void report(const char* format, const char* detail) {
    if (!s_lib.message) return;
    char text[512];
    std::snprintf(text, sizeof text, format, detail);
    s_lib.message(text);
}

void setColour(int32_t rgb) {
    cairo_set_source_rgb(s_lib.cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Shows the pending glyph run.
void flushText() {
    if (s_lib.glyphs.empty() || !s_lib.cr) return;
    Font& font = *s_lib.fonts[size_t(s_lib.runFont - 1)];
    cairo_set_font_face(s_lib.cr, font.cairoFace);
    cairo_matrix_t matrix;
    double points = s_lib.runSize * POINTS;
    cairo_matrix_init_scale(&matrix, points * s_lib.runScale, points);
    cairo_set_font_matrix(s_lib.cr, &matrix);
    setColour(s_lib.runRgb);
    cairo_show_glyphs(s_lib.cr, s_lib.glyphs.data(), static_cast<int>(s_lib.glyphs.size()));
    s_lib.glyphs.clear();
}

Font* fontOf(int handle) {
    if (handle < 1 || handle > static_cast<int>(s_lib.fonts.size())) return nullptr;
    return s_lib.fonts[size_t(handle - 1)].get();
}

void releaseFace(void* data) { FT_Done_Face(static_cast<FT_Face>(data)); }

// A font from a face that FreeType opened: its glyphs and advances of the
// 256 bytes, its metrics in ems.
int addFont(FT_Face face, std::vector<unsigned char> bytes) {
    auto font = std::make_unique<Font>();
    font->face = face;
    font->bytes = std::move(bytes);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    double em = face->units_per_EM ? face->units_per_EM : 1000;
    for (int b = 0; b < 256; ++b) {
        FT_UInt g = FT_Get_Char_Index(face, unicodeOf(static_cast<unsigned char>(b)));
        font->glyph[b] = g;
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &advance) == 0) font->advance[b] = static_cast<double>(advance) / em;
    }
    font->ascent = face->ascender / em;
    font->descent = -face->descender / em;
    font->cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    // cairo may use the face after the font is dropped: it closes the face.
    static cairo_user_data_key_t key;
    cairo_font_face_set_user_data(font->cairoFace, &key, face, releaseFace);
    s_lib.fonts.push_back(std::move(font));
    return static_cast<int>(s_lib.fonts.size());
}

void freeDocumentResources() {
    s_lib.glyphs.clear();
    for (auto& f : s_lib.fonts)
        if (f->cairoFace) cairo_font_face_destroy(f->cairoFace);  // closes the face
    s_lib.fonts.clear();
    std::memset(s_lib.internalFonts, 0, sizeof s_lib.internalFonts);
    for (auto& i : s_lib.images)
        if (i.surface) cairo_surface_destroy(i.surface);
    s_lib.images.clear();
    for (auto& d : s_lib.imports)
        if (d.document) g_object_unref(d.document);
    s_lib.imports.clear();
    s_lib.currentFont = 0;
    s_lib.widthScale = 1;
    s_lib.rgb = 0;
    s_lib.transparent = false;
    s_lib.runRgb = -1;
}

// The size of a JPEG from its frame header; false when there is none.
bool jpegSize(const unsigned char* d, int length, int* width, int* height) {
    if (length < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    int p = 2;
    while (p + 9 < length) {
        if (d[p] != 0xFF) return false;
        int marker = d[p + 1];
        int segment = (d[p + 2] << 8) | d[p + 3];
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            *height = (d[p + 5] << 8) | d[p + 6];
            *width = (d[p + 7] << 8) | d[p + 8];
            return *width > 0 && *height > 0;
        }
        if (segment < 2) return false;
        p += 2 + segment;
    }
    return false;
}

struct ReadCursor {
    const unsigned char* data;
    size_t left;
};

cairo_status_t readBytes(void* closure, unsigned char* out, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (length > c->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data, length);
    c->data += length;
    c->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PDF_EXPORT int pdfGetVersion() { return PDF_LIBRARY_VERSION; }

PDF_EXPORT int pdfInitLib(MessageCallback message) {
    s_lib.message = message;
    if (!s_lib.freetype && FT_Init_FreeType(&s_lib.freetype) != 0) {
        report("%s", "FreeType could not be started");
        return 1;
    }
    return 0;
}

PDF_EXPORT void pdfClearLib() {
    if (s_lib.cr) cairo_destroy(s_lib.cr);
    if (s_lib.surface) cairo_surface_destroy(s_lib.surface);
    s_lib.cr = nullptr;
    s_lib.surface = nullptr;
    freeDocumentResources();
    // The FreeType library stays for the life of the process: cairo keeps
    // recently used font faces in a cache of its own, and freeing the library
    // would free those faces under it (the next document then crashes).
    s_lib.message = nullptr;
}

PDF_EXPORT int pdfCreateDocument(const char* file, float width, float height) {
    if (!s_lib.freetype || !file || !(width > 0) || !(height > 0)) return 1;
    if (s_lib.surface) return 1;  // one document at a time
    cairo_surface_t* surface = cairo_pdf_surface_create(file, width * POINTS, height * POINTS);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        report("Cannot create the PDF file %s", file);
        cairo_surface_destroy(surface);
        return 1;
    }
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Lumora");
    s_lib.surface = surface;
    s_lib.cr = cairo_create(surface);
    s_lib.pageOpen = false;
    return 0;
}

PDF_EXPORT int pdfAddPage() {
    if (!s_lib.cr) return 1;
    flushText();
    if (s_lib.pageOpen) cairo_show_page(s_lib.cr);
    s_lib.pageOpen = true;
    return cairo_status(s_lib.cr) == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

PDF_EXPORT int pdfEndDocument() {
    if (!s_lib.cr) return 1;
    flushText();
    // A document without pages still gets one blank page: a PDF reader
    // opens it as an empty report.
    cairo_show_page(s_lib.cr);
    cairo_status_t status = cairo_status(s_lib.cr);
    cairo_destroy(s_lib.cr);
    s_lib.cr = nullptr;
    cairo_surface_finish(s_lib.surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(s_lib.surface);
    cairo_surface_destroy(s_lib.surface);
    s_lib.surface = nullptr;
    s_lib.pageOpen = false;
    freeDocumentResources();
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

PDF_EXPORT void pdfSetFillColor(int rgb) { s_lib.rgb = rgb & 0xFFFFFF; }

PDF_EXPORT void pdfSetCurrentFont(int font, float size) {
    if (!fontOf(font)) return;
    s_lib.currentFont = font;
    s_lib.size = size;
}

PDF_EXPORT int pdfSetWidthScale(float factor) {
    if (!(factor > 0)) return -1;
    s_lib.widthScale = factor;
    return 0;
}

PDF_EXPORT int pdfSetTransparencyMode(int mode) {
    s_lib.transparent = mode == 1;
    return 0;
}

PDF_EXPORT void pdfDrawText(const char* text, int length, float x, float y) {
    Font* font = fontOf(s_lib.currentFont);
    if (!s_lib.cr || !font || !text || length <= 0) return;
    if (!s_lib.glyphs.empty() && (s_lib.runFont != s_lib.currentFont || s_lib.runSize != s_lib.size ||
                                  s_lib.runScale != s_lib.widthScale || s_lib.runRgb != s_lib.rgb))
        flushText();
    s_lib.runFont = s_lib.currentFont;
    s_lib.runSize = s_lib.size;
    s_lib.runScale = s_lib.widthScale;
    s_lib.runRgb = s_lib.rgb;
    double step = s_lib.size * s_lib.widthScale * POINTS;
    double gx = x * POINTS, gy = y * POINTS;
    for (int i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        s_lib.glyphs.push_back({font->glyph[b], gx, gy});
        gx += font->advance[b] * step;
    }
}

PDF_EXPORT void pdfGetTextWidth(const char* text, int length, int font, float size, float* width) {
    Font* f = fontOf(font);
    double total = 0;
    if (f && text)
        for (int i = 0; i < length; ++i) total += f->advance[static_cast<unsigned char>(text[i])];
    if (width) *width = static_cast<float>(total * size * s_lib.widthScale);
}

PDF_EXPORT void pdfDrawBox(float x, float y, float width, float height) {
    if (!s_lib.cr) return;
    flushText();
    cairo_save(s_lib.cr);
    // Transparent fills multiply: white leaves what is below.
    if (s_lib.transparent) cairo_set_operator(s_lib.cr, CAIRO_OPERATOR_MULTIPLY);
    setColour(s_lib.rgb);
    cairo_rectangle(s_lib.cr, x * POINTS, y * POINTS, width * POINTS, height * POINTS);
    cairo_fill(s_lib.cr);
    cairo_restore(s_lib.cr);
}

PDF_EXPORT int pdfGetInternalFont(int index) {
    if (index < 0 || index > 11 || !s_lib.freetype) return 0;
    if (s_lib.internalFonts[index]) return s_lib.internalFonts[index];
    static const char* const FAMILIES[] = {"Courier", "Helvetica", "Times"};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FAMILIES[index / 4]));
    FcPatternAddInteger(pattern, FC_WEIGHT, (index & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (index & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    int handle = 0;
    FcChar8* file = nullptr;
    int faceIndex = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
        FT_Face face = nullptr;
        if (FT_New_Face(s_lib.freetype, reinterpret_cast<const char*>(file), faceIndex, &face) == 0)
            handle = addFont(face, {});
        else
            report("Cannot open the font file %s", reinterpret_cast<const char*>(file));
    }
    if (match) FcPatternDestroy(match);
    s_lib.internalFonts[index] = handle;
    return handle;
}

PDF_EXPORT int pdfEmbedTrueType(const unsigned char* bytes, int length) {
    if (!s_lib.freetype || !bytes || length <= 0) return 0;
    std::vector<unsigned char> copy(bytes, bytes + length);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(s_lib.freetype, copy.data(), static_cast<FT_Long>(copy.size()), 0, &face) != 0) {
        report("%s", "The font to embed is no font FreeType reads");
        return 0;
    }
    return addFont(face, std::move(copy));
}

PDF_EXPORT void pdfGetFontMetrics(int font, float size, float* ascent, float* descent, float* spaceWidth) {
    Font* f = fontOf(font);
    double a = f ? f->ascent * size : 0, d = f ? f->descent * size : 0;
    double w = f ? f->advance[' '] * size * s_lib.widthScale : 0;
    if (ascent) *ascent = static_cast<float>(a);
    if (descent) *descent = static_cast<float>(d);
    if (spaceWidth) *spaceWidth = static_cast<float>(w);
}

PDF_EXPORT int pdfMakeImage(const unsigned char* bytes, int length, int jpeg) {
    if (!bytes || length <= 0) return 0;
    Image image;
    if (jpeg) {
        if (!jpegSize(bytes, length, &image.width, &image.height)) return 0;
        // The PDF takes the JPEG stream as it is; the pixels are only
        // cairo's fallback and stay blank.
        image.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
        unsigned char* kept = static_cast<unsigned char*>(std::malloc(size_t(length)));
        if (!kept) {
            cairo_surface_destroy(image.surface);
            return 0;
        }
        std::memcpy(kept, bytes, size_t(length));
        cairo_surface_set_mime_data(image.surface, CAIRO_MIME_TYPE_JPEG, kept, static_cast<unsigned long>(length), std::free,
                                    kept);
    } else {
        ReadCursor cursor{bytes, size_t(length)};
        image.surface = cairo_image_surface_create_from_png_stream(readBytes, &cursor);
        if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image.surface);
            return 0;
        }
        image.width = cairo_image_surface_get_width(image.surface);
        image.height = cairo_image_surface_get_height(image.surface);
    }
    if (image.width <= 0 || image.height <= 0) {
        cairo_surface_destroy(image.surface);
        return 0;
    }
    s_lib.images.push_back(std::move(image));
    return static_cast<int>(s_lib.images.size());
}

PDF_EXPORT void pdfDrawImage(int handle, float x, float y, float width, float height) {
    if (!s_lib.cr || handle < 1 || handle > static_cast<int>(s_lib.images.size()) || !(width > 0) || !(height > 0)) return;
    flushText();
    const Image& image = s_lib.images[size_t(handle - 1)];
    cairo_save(s_lib.cr);
    cairo_translate(s_lib.cr, x * POINTS, y * POINTS);
    cairo_scale(s_lib.cr, width * POINTS / image.width, height * POINTS / image.height);
    cairo_set_source_surface(s_lib.cr, image.surface, 0, 0);
    cairo_paint(s_lib.cr);
    cairo_restore(s_lib.cr);
}

PDF_EXPORT int pdfMakeImportPage(const unsigned char* bytes, int length) {
    if (!bytes || length <= 0) return 0;
    GBytes* data = g_bytes_new(bytes, size_t(length));
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);  // the document holds its own reference
    if (!document) {
        report("The PDF file to import cannot be read: %s", error ? error->message : "");
        if (error) g_error_free(error);
        return 0;
    }
    s_lib.imports.push_back({document});
    return static_cast<int>(s_lib.imports.size());
}

PDF_EXPORT int pdfDrawImportPage(int handle, int page) {
    if (!s_lib.cr || handle < 1 || handle > static_cast<int>(s_lib.imports.size())) return -1;
    PopplerDocument* document = s_lib.imports[size_t(handle - 1)].document;
    if (page < 1 || page > poppler_document_get_n_pages(document)) return -1;
    PopplerPage* p = poppler_document_get_page(document, page - 1);
    if (!p) return -1;
    flushText();
    cairo_save(s_lib.cr);
    poppler_page_render_for_printing(p, s_lib.cr);
    cairo_restore(s_lib.cr);
    g_object_unref(p);
    return 0;
}
