// The binding of the PDF library: loaded by name beside the client library
// on the first PDF print of a run ("pdflib4-Linux64.so", else the older
// "pdflib3-Linux64.so" or "pdflib2.so"), its entries bound by name, and
// cleared at the end of the session.
#pragma once

#include <string>

namespace lmclient {

struct PdfLibrary {
    typedef void (*MessageCallback)(const char* message);
    int version = 0;
    int (*getVersion)() = nullptr;
    int (*initLib)(MessageCallback) = nullptr;
    void (*clearLib)() = nullptr;
    int (*createDocument)(const char* file, float width, float height) = nullptr;
    int (*addPage)() = nullptr;
    int (*endDocument)() = nullptr;
    void (*setFillColor)(int rgb) = nullptr;
    void (*drawText)(const char* text, int length, float x, float y) = nullptr;
    void (*getTextWidth)(const char* text, int length, int font, float size, float* width) = nullptr;
    void (*drawBox)(float x, float y, float width, float height) = nullptr;
    int (*getInternalFont)(int index) = nullptr;
    int (*embedTrueType)(const unsigned char* bytes, int length) = nullptr;
    void (*getFontMetrics)(int font, float size, float* ascent, float* descent, float* spaceWidth) = nullptr;
    void (*setCurrentFont)(int font, float size) = nullptr;
    int (*makeImage)(const unsigned char* bytes, int length, int jpeg) = nullptr;
    void (*drawImage)(int image, float x, float y, float width, float height) = nullptr;
    int (*makeImportPage)(const unsigned char* bytes, int length) = nullptr;
    int (*drawImportPage)(int handle, int page) = nullptr;
    int (*setTransparencyMode)(int mode) = nullptr;  // from version 3
    int (*setWidthScale)(float factor) = nullptr;    // from version 4

    // Calls of the optional entries: -1 when the library has none (logged
    // once per document).
    int transparencyMode(int mode);
    int widthScale(float factor);
    // A new document: the "older library" messages may be logged again.
    void newDocument();
    bool warnedTransparency = false, warnedWidthScale = false;
};

// Binds the library when it is not bound yet: 0, or 4616.
int bindPdfLibrary();
// The bound library (null when not bound).
PdfLibrary* pdfLibrary();
// Session end: pdfClearLib when bound.
void releasePdfLibrary();
// The folder the library is looked for in: the client library's own, unless
// a test sets another ("" restores it).
void setPdfLibraryFolder(const std::string& folder);

}  // namespace lmclient
