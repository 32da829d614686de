// The print component's settings and its page layout, without the toolkit:
// margins with their unit system, header and footer of formatted lines with
// macros, the print options, and the split of a document into pages.
//
// Geometry (all lengths in millimetres, the page's top-left corner at 0,0):
//   Header  distance from the paper's top edge to the header's first line
//   Footer  distance from the paper's bottom edge to the footer's last line
//   Top     distance from the paper's top edge to the first text line; when
//           the header with the internal margin reaches further down, the
//           text starts below it
//   Bottom  likewise from the bottom edge, pushed up by the footer
//   Left, Right  the text's side margins; Gutter is added to the left
//           margin (to the right one on even pages with mirrored margins)
//   LeftHFTextIndent, RightHFTextIndent  indents of the header and footer
//           texts from the side margins; HFInternalMargin the gap between
//           the header or footer and the text
// Lines are set at a fixed pitch of 1.2 times the font size (points, 1 pt =
// 25.4/72 mm), so the preview, the printer and a PDF file break pages at
// the same lines. Wrapped lines are cut by a character advance of 0.6 times
// the font size (the fixed-pitch fonts the editor prints with).
//
// Page-setup file: the settings as the binary component stream of one
// unnamed TSynEditPrint; lengths in millimetres as floating-point values.
// Everything read is checked (lengths 0..1000 mm, font sizes 1..200 pt,
// at most 100 header or footer lines and 1000 items).
#pragma once

#include "dialogs/SynEditHighlighter.h"
#include "kw/kwComponent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inkora {

enum TUnitSystem : uint8_t { usMM, usCM, usInch, usMuInch };

struct TPrintFont {
    std::string Name = "Courier New";
    int32_t Size = 10;   // points
    int32_t Style = 0;   // TFontStyle bits: fsBold, fsItalic, fsUnderline
    bool operator==(const TPrintFont&) const = default;
};

class TSynEditPrintMargins {
public:
    // Names in the order of the page-setup dialog's edits.
    static constexpr int COUNT = 10;
    static const char* const NAMES[COUNT];  // "Left", "Right", "Top", ...
    double ValuesMM[COUNT] = {20, 15, 25, 25, 0, 15, 15, 2, 2, 0.5};
    bool MirrorMargins = false;
    TUnitSystem UnitSystem = usMM;

    double& Left() { return ValuesMM[0]; }
    double& Right() { return ValuesMM[1]; }
    double& Top() { return ValuesMM[2]; }
    double& Bottom() { return ValuesMM[3]; }
    double& Gutter() { return ValuesMM[4]; }
    double& Header() { return ValuesMM[5]; }
    double& Footer() { return ValuesMM[6]; }
    double& LeftHFTextIndent() { return ValuesMM[7]; }
    double& RightHFTextIndent() { return ValuesMM[8]; }
    double& HFInternalMargin() { return ValuesMM[9]; }

    // A value in the current unit system, and setting one from it.
    double Get(int index) const;
    void Set(int index, double value);
    bool operator==(const TSynEditPrintMargins& other) const;
};

// Millimetres per unit of a unit system.
double MMPerUnit(TUnitSystem units);
// A decimal number in its shortest form ("20", "2.5", "0.98425").
std::string FormatMargin(double value);
// Reads a decimal number (a comma is taken as the decimal point); false when
// the text is not one.
bool ParseMargin(const std::string& text, double& value);

enum THFAlignment : int32_t { hfaLeft = 0, hfaRight = 1, hfaCenter = 2 };
enum THFFrame : int32_t { ftLine = 1, ftBox = 2, ftShaded = 4 };

struct THeaderFooterItem {
    std::string Text;
    TPrintFont Font;
    int32_t LineNumber = 1;  // from 1
    int32_t Alignment = hfaLeft;
    bool operator==(const THeaderFooterItem&) const = default;
};

class THeaderFooter {
public:
    std::vector<THeaderFooterItem> Items;
    int32_t FrameTypes = 0;
    uint32_t LineColor = 0x000000;
    uint32_t ShadedColor = 0xC0C0C0;
    bool MirrorPosition = false;
    TPrintFont DefaultFont;

    void Add(const std::string& text, const TPrintFont& font, int lineNumber, int alignment);
    // The line numbers made consecutive from 1 in their order (items that
    // shared a number keep sharing one).
    void FixLines();
    int LineCount() const;
    // Height of a line: 1.2 times its largest font (the default font for an empty line).
    double LineHeightMM(int lineNumber) const;
    double HeightMM() const;
    bool operator==(const THeaderFooter&) const = default;
};

// $PAGENUM$, $PAGECOUNT$, $TIME$, $DATE$ and $TITLE$ replaced.
std::string ExpandHeaderFooterMacros(const std::string& text, int page, int pageCount, const std::string& title,
                                     const std::string& date, const std::string& time);

// One printed row: a line of the document, or a piece of one when wrapped.
struct TPrintRow {
    int Line = 0;          // 0-based line of the document
    size_t Start = 0;      // first byte of the piece
    size_t Length = 0;
    bool FirstPiece = true;
};

// A run of a line that one highlighter attribute paints (Syntax print).
struct TPrintToken {
    size_t Start = 0;
    size_t Length = 0;
    TSynHighlighterAttributes* Attribute = nullptr;
};

struct TPrintPage {
    std::vector<TPrintRow> Rows;
};

struct TPageRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;  // mm from the top-left corner
};

class TSynEditPrint : public kw::TComponent {
public:
    const char* ClassName() const override { return "TSynEditPrint"; }
    void WriteProperties(kw::TWriter& writer) const override;
    bool ReadProperty(kw::TReader& reader, const std::string& name) override;

    TSynEditPrintMargins Margins;
    THeaderFooter Header;
    THeaderFooter Footer;
    TPrintFont Font;  // the text's font (the editing control's)
    bool LineNumbers = false;
    bool LineNumbersInMargin = false;
    bool Highlight = true;
    bool Colors = false;
    bool Wrap = true;
    bool SelectedOnly = false;
    int32_t Copies = 1;
    std::string Title;     // $TITLE$
    std::string DocTitle;  // the print job's name
    // The document's highlighter for "Syntax print" (not owned; none prints plain).
    TSynCustomHighlighter* Highlighter = nullptr;
    double PageWidthMM = 210;   // A4 unless the printer set-up says otherwise
    double PageHeightMM = 297;

    // The settings a page setup edits and stores (margins, options, header, footer).
    void AssignSetup(const TSynEditPrint& from);
    bool SameSetup(const TSynEditPrint& other) const;

    // The document to print: lines without their line ends; with
    // SelectedOnly, the selection's lines (FirstSelectedLine..LastSelectedLine).
    void SetLines(std::vector<std::string> lines);
    int FirstSelectedLine = 0, LastSelectedLine = -1;
    const std::vector<std::string>& Lines() const { return m_lines; }

    // Lays the pages out; PageCount after it.
    void UpdatePages();
    int PageCount() const { return int(m_pages.size()); }
    const TPrintPage& Page(int pageNumber) const { return m_pages.at(size_t(pageNumber - 1)); }

    // The attribute runs of a line (0-based) as the highlighter scans it from
    // the range the lines before it leave; empty without Highlight or a highlighter.
    std::vector<TPrintToken> LineTokens(int line) const;

    // Rectangles of a page (1-based): the text, the header's and the footer's lines.
    TPageRect TextRect(int pageNumber) const;
    TPageRect HeaderRect(int pageNumber) const;
    TPageRect FooterRect(int pageNumber) const;
    double LineHeightMM() const;
    double CharWidthMM() const;
    // Width of the line-number column (0 without line numbers).
    double LineNumberWidthMM() const;

    // Page-setup file; both raise kw::Exception on failure (the caller shows
    // the data module's message). Loading a missing file changes nothing.
    void SaveSetupToFile(const std::string& fileName) const;
    void LoadSetupFromFile(const std::string& fileName);

private:
    std::vector<std::string> m_lines;
    std::vector<TPrintPage> m_pages;
    std::vector<intptr_t> m_ranges;  // the highlighter's range at each line start
};

}  // namespace inkora
