// The print-stream interpreter and its page layout.
//
// A program prints plain text mixed with printer control sequences: a subset
// of PCL 5 (parameterised escapes), single-character escapes of the ESC/P
// kind, ASCII control characters and in-band keywords after an ESC (fonts
// by name, colours, boxes and shading, justification, pictures, pages of PDF
// files). For framework, preview and PDF jobs the client interprets them and
// draws the pages itself through a PrinterContext.
//
// Invariants:
//  1. Pages are never kept: a layout pass without a context counts the pages,
//     fills the text index and settles the print settings the stream asks
//     for; each page is then drawn by interpreting the data again with a
//     context attached (renderPage). Drawing in page order continues from
//     the current position; an earlier page restarts from the beginning
//     (drawPageOn).
//  2. A pending print setting (quality, orientation, paper, bin, media,
//     duplex) takes effect the first time the stream sets it in a job; a
//     quality, orientation or paper change during the layout pass runs the
//     pass once more with the new page geometry (so at most twice).
//  3. A right or centred run is first laid out without drawing from a copy
//     of the state (justifySaved), then the copy, moved by the shift that
//     the measured width gives, becomes current and the same bytes are
//     interpreted again with drawing on (replaying) up to runEnd.
//  4. Logging happens only in the layout pass, so each sequence is reported
//     once per job; the text index is filled only there too.
//  5. Every count and length read from the data is clamped to the data; an
//     error ends the interpretation of the job.
#pragma once

#include "image.h"
#include "printcontext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lmclient {

// ---- the print data (the toolkit's print settings, without the toolkit) ----

// Paper sizes: the toolkit's paper ids.
enum PaperId : int {
    PAPER_NONE = 0,
    PAPER_LETTER = 1,
    PAPER_LEGAL = 2,
    PAPER_A4 = 3,
    PAPER_TABLOID = 8,
    PAPER_EXECUTIVE = 11,
    PAPER_A3 = 12,
    PAPER_ENV_10 = 23,
    PAPER_ENV_DL = 27,
    PAPER_ENV_C5 = 28,
    PAPER_ENV_B5 = 34,
    PAPER_ENV_MONARCH = 37,
};
enum PrintOrientation : int { ORIENT_PORTRAIT = 1, ORIENT_LANDSCAPE = 2 };
enum PrintDuplex : int { DUPLEX_SIMPLEX = 0, DUPLEX_HORIZONTAL = 1, DUPLEX_VERTICAL = 2 };
enum PrintQuality : int { QUALITY_HIGH = -1, QUALITY_DRAFT = -4 };
// Paper bins of the print data.
enum PaperBin : int { BIN_DEFAULT = 0, BIN_ONLYONE = 1, BIN_LOWER = 2, BIN_MANUAL = 4, BIN_AUTO = 7 };

// The paper's size in tenths of a millimetre; false for an unknown id.
bool paperSizeTenthsMm(int paper, int* width, int* height);

struct PrintSettings {
    std::string printerName;  // empty: the default printer
    std::string fileName;     // print into this file instead of the printer
    int paper = PAPER_LETTER;
    int orientation = ORIENT_PORTRAIT;
    int copies = 1;
    int quality = 0;
    int bin = BIN_DEFAULT;
    int media = 0;
    int duplex = DUPLEX_SIMPLEX;
    int fromPage = 1, toPage = 9999;
    bool allPages = true;
};

// The six settings that the stream may ask for, each a value with a "set"
// flag (in this order).
enum PendingKind : int { PENDING_QUALITY, PENDING_ORIENTATION, PENDING_PAPER, PENDING_BIN, PENDING_MEDIA, PENDING_DUPLEX,
                         PENDING_COUNT };
struct PendingSettings {
    bool set[PENDING_COUNT] = {};
    int value[PENDING_COUNT] = {};
    // Copies every set value into the print data (duplex 1 is vertical, 2
    // horizontal, anything else simplex).
    void applyTo(PrintSettings& settings) const;
};

// ---- what the stream draws from outside -------------------------------------

// A PDF document fetched from the runtime.
struct PrintPdf {
    std::string data;  // the file's bytes, freed once imported
    int32_t importHandle = 0;
};

// The client's services that the stream uses.
class PrintStreamHost {
public:
    virtual ~PrintStreamHost() = default;
    // The client's OPTION flags: 32 (no error 6245 for an unsupported
    // escape), 55 (fixed-pitch characters placed one by one), 68 (printed
    // fonts are not stretched).
    virtual bool optionOn(int option) = 0;
    // A picture by its specification: 0, or 760/762 (no picture, bad
    // specification).
    virtual int loadPicture(const std::string& specification, PictureRef* picture) = 0;
    // A PDF file of the runtime's (GET_PDF_DATA): 0 or the runtime's error.
    virtual int fetchPdf(const std::string& name, std::string* bytes) = 0;
};

// ---- the interpreter's state ---------------------------------------------------

struct TypefaceEntry {
    int typeface;
    int family;
    std::string face;
};

// The font part of the state.
struct FontAttributes {
    FontAttributes();
    FontAttributes(const FontAttributes& other);
    FontAttributes& operator=(const FontAttributes& other);

    bool condensed = false, doubleWidth = false, bold = false, italic = false, underline = false, overline = false,
         letterQuality = false;
    int strokeWeight = 0;
    float pitchWidth = 0.1f;
    bool heightSet = false;
    float height = 1.0f / 6;
    bool widthDirty = true;
    float charWidth = 0.1f;
    float lineSpacing = 1.0f / 6;
    int typeface = 3;
    bool fontDirty = true;
    // The typeface table, shared by the state's copies until one changes it.
    std::shared_ptr<const std::vector<TypefaceEntry>> faces;
    std::unique_ptr<FontContext> fontContext;

    // Setters that mark the font dirty only when the value changes.
    void setPitch(float width);
    void setHeight(float inches);
    void setLineSpacing(float inches);
    void setTypeface(int number);
    void setItalic(bool on);
    void setBold(bool on);
    void setStrokeWeight(int weight);
    // Adds or replaces an entry of the typeface table.
    void addTypeface(int number, int family, const std::string& face);
    // The family and face of a typeface number (default family, no face when
    // the number is unknown).
    void lookUp(int number, int* family, std::string* face) const;
};

struct PrinterState {
    float leftMargin = 0, rightMargin = 0, topMargin = 0.5f, bottomMargin = 0.5f;
    float registrationX = 0, registrationY = 0;
    float pageWidth = 8.5f, pageHeight = 11;
    float logicalOffsetX = 0.25f, logicalOffsetRight = 0.25f, logicalOffsetTop = 0, logicalOffsetBottom = 0;
    FontAttributes font;
    // The pattern.
    int32_t shadeColour = 0;
    int areaFill = 0;
    int patternType = 0;
    float x = 0, y = 0;  // y is the baseline of the current line
    float unitsX = 300, unitsY = 300;
    int rasterX = 75, rasterY = 75;
    int page = 1;
    bool pageHasContent = false;
    bool skipFormFeed = true;
    bool pageEnded = false;
    int lineTermination = 0;
    int textLengthSet = 1;
    int justification = 0;
    bool moveCursor = true;
    float pendingWidth = 0, overflowWidth = 0;
    bool skipToReset = false;
    int fontHeaderBytes = 0, characterBytes = 0;
    float rectWidth = 0, rectHeight = 0;
    int sourceTransparency = 0, patternTransparency = 0;
    int stackDepth = 0;
    float stackX[20] = {}, stackY[20] = {};
    int32_t textColour = 0;
    bool boxTop = false, boxBottom = false, boxVerticals = false, boxSpacing = false, shade = false;
    // The position part.
    int nextHit = 0;
    int position = 0;
    int textTotal = 0;  // characters laid out so far: the offset in the text index
};

enum Justification : int { JUSTIFY_LEFT = 0, JUSTIFY_RIGHT = 512, JUSTIFY_CENTRE = 2304 };

struct FindHit {
    int start, length;
    int page = 0;
    float x = 0, y = 0;
};

// ---- the stream ----------------------------------------------------------------

class PrintStream {
public:
    PrintStream(PrintStreamHost& host, PrintSettings& settings, PendingSettings& pending);
    ~PrintStream();
    PrintStream(const PrintStream&) = delete;
    PrintStream& operator=(const PrintStream&) = delete;

    // The print data (kept by the stream).
    void setData(std::string data);
    const std::string& data() const { return data_; }

    // The layout pass: 0 or the error that ended it.
    int layOutPages();
    int pageCount() const { return pageCount_; }

    // Sets the page geometry and resets the state for drawing from page 1.
    void restart();
    // Attaches a context (none: nothing is drawn); preview is read by the
    // toolkit back end.
    void attach(PrinterContext* context, bool preview = false);
    PrinterContext* context() const { return context_; }
    bool preview() const { return preview_; }
    // Interprets from the current position until the page ends, the data
    // ends or the stop position (-1: none) is reached.
    int renderPage(int stop = -1);
    // Draws one page on a context: replays from the start when the page lies
    // before the current one, skips the pages before it without drawing,
    // then draws it. The context is detached afterwards.
    int drawPageOn(PrinterContext& context, bool preview, int page);

    // A screen picture printed instead of data (one page).
    void setScreenPicture(PictureRef picture) { screenPicture_ = std::move(picture); }

    // Find: new hits for a text (case ignored, matches do not overlap),
    // the current hit the first (forward) or the last; the pages are laid
    // out again so that each hit knows its page.
    void setFindText(const std::string& text, bool forward);
    const std::vector<FindHit>& hits() const { return hits_; }
    int currentHit() const { return currentHit_; }
    void setCurrentHit(int hit) { currentHit_ = hit; }
    // After a page was drawn: the current hit's pixel position.
    void hitPosition(float scaleX, float scaleY, int* x, int* y) const;
    const std::string& textIndex() const { return textIndex_; }

    // What the layout knows (tests and the back ends read it).
    const PrinterState& state() const { return *state_; }
    std::map<std::string, PictureRef>& pictures() { return pictures_; }
    PrintSettings& settings() { return settings_; }

private:
    friend struct PrintStreamAccess;
    // The interpreter (printstream.cpp).
    int handleControl(unsigned char byte);
    int handleEscape(int at);
    int keyword(int at, int* next, bool* matched);
    int singleEscape(int at, int* next, bool* matched);
    int pclSequence(int at, int* next);
    int applyParameter(const char* group, int letter, float value, bool relative, bool* ignored, bool* unsupported);
    void afterEscape();
    void resetPrinterState();
    void setPending(int kind, int value);
    float columnWidth();
    void logSequence(int level, const char* what, const char* group, const char* valueText, int valueLength,
                     int letter);
    int positionKeyword(const std::string& value);
    int pictureKeyword(const std::string& value);
    int pdfKeyword(const std::string& value);
    void pushCursor();
    void popCursor();

    // The layout (printlayout.cpp).
    void setPageGeometry();
    void resetForPass();
    void newPage();
    // Finishes a justified run (the bytes up to runEnd are drawn again from
    // the run's copy of the state); closing also clears the box layout's
    // pending widths.
    int finishRun(int runEnd);
    int closeRun(int runEnd);
    void startJustifiedRun(int at);
    void readOptions();
    int runPass();
    int drawTextSegment(int from, int to);
    void drawRun(const char* text, int length);
    float drawBoxedText(float x, float y, const char* text, int length);
    float drawWords(float x, float y, const char* text, int length);
    void markHits(const char* text, int length, float x, float y, bool blank);
    void realizeFont();
    float lineThickness();
    void drawBoxLines(float x, float y, float width, bool vertical, bool highlight = false, bool current = false);
    void drawBoxSeparator(unsigned char byte);
    void fillArea(float x, float y, float width, float height, int fillCode);
    void fillLine(float x, float y, float width, float height, int32_t colour);
    void appendIndex(const char* text, int length);
    void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    PrintStreamHost& host_;
    PrintSettings& settings_;
    PendingSettings& pending_;
    std::string data_;
    std::unique_ptr<PrinterState> state_;
    std::unique_ptr<PrinterState> justifySaved_;
    int pageCount_ = 0;
    bool settingsChanged_ = false;
    bool layoutPass_ = false;
    PrinterContext* context_ = nullptr;
    bool replaying_ = false;
    float justifyShift_ = 0, justifyPending_ = 0;
    bool drawing_ = true;
    bool preview_ = false;
    int runEnd_ = 0;
    float lastRunEnd_ = 0;
    std::string textIndex_;
    bool indexing_ = false;
    std::vector<FindHit> hits_;
    int currentHit_ = 0;
    PictureRef screenPicture_;
    std::map<std::string, PictureRef> pictures_;
    std::map<std::string, std::unique_ptr<PrintPdf>> pdfDocuments_;
    // The client's options, read at the start of each pass.
    bool noEscapeErrors_ = false;  // OPTION 32
    bool charsOnGrid_ = false;     // OPTION 55
};

}  // namespace lmclient
