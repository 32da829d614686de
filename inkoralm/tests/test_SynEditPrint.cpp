// Printing without a printer: margins and units, header and footer lines,
// macros, the page layout and the page-setup file.
#include "dialogs/SynEditPrint.h"

#include "TestFolders.h"
#include "kw/kwExceptions.h"
#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// The set-up of the print tests: 14-point text, three 14-point header lines
// and a footer line, margins Top 15, Bottom 15, Header 10, Footer 10 mm.
void UseTestSetup(TSynEditPrint& print) {
    print.Font.Size = 14;
    print.Margins.Top() = 15;
    print.Margins.Bottom() = 15;
    print.Margins.Header() = 10;
    print.Margins.Footer() = 10;
    TPrintFont font{"DejaVu Sans Mono", 14, 0};
    print.Header.Add("$TITLE$", font, 1, hfaCenter);
    print.Header.Add("Printed $DATE$ $TIME$", font, 2, hfaLeft);
    print.Header.Add("Lumora source", font, 3, hfaRight);
    print.Footer.Add("Page $PAGENUM$ of $PAGECOUNT$", font, 1, hfaCenter);
}

std::vector<std::string> ProgramLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(std::to_string(i * 10) + " PRINT \"LINE " + std::to_string(i) + "\"");
    return lines;
}

}  // namespace

TEST(PrintLayout, OneHundredThirtyLinesWithHeaderAndFooterMakeFourPages) {
    // Line pitch 14 pt x 1.2 = 16.8 pt = 5.9267 mm. Header: 3 lines = 17.78 mm
    // from 10 mm, + 0.5 mm gap: text from 28.28 mm. Footer: one line ending
    // 10 mm above the bottom: text to 297 - 10 - 5.93 - 0.5 = 280.57 mm.
    // 252.29 mm / 5.9267 mm = 42 rows a page: 130 lines = 42 + 42 + 42 + 4.
    TSynEditPrint print;
    UseTestSetup(print);
    print.SetLines(ProgramLines(130));
    print.UpdatePages();
    EXPECT_EQ(print.PageCount(), 4);
    EXPECT_EQ(print.Page(1).Rows.size(), 42u);
    EXPECT_EQ(print.Page(4).Rows.size(), 4u);
    EXPECT_EQ(print.Page(4).Rows.back().Line, 129);

    // Without header and footer the same page holds 45 rows: 3 pages.
    print.Header.Items.clear();
    print.Footer.Items.clear();
    print.UpdatePages();
    EXPECT_EQ(print.PageCount(), 3);
}

TEST(PrintLayout, WrappingSelectionsAndDegeneratePages) {
    TSynEditPrint print;
    print.Font.Size = 10;  // 0.6 x 10 pt = 2.117 mm a character; 175 mm of text = 82 columns
    std::vector<std::string> lines = {std::string(200, 'x'), "", "short"};
    print.SetLines(lines);
    print.UpdatePages();
    ASSERT_EQ(print.PageCount(), 1);
    const auto& rows = print.Page(1).Rows;
    ASSERT_EQ(rows.size(), 5u);  // 82 + 82 + 36, then two lines
    EXPECT_EQ(rows[1].Start, 82u);
    EXPECT_FALSE(rows[1].FirstPiece);
    EXPECT_EQ(rows[2].Length, 36u);

    print.Wrap = false;
    print.SelectedOnly = true;
    print.FirstSelectedLine = 1;
    print.LastSelectedLine = 2;
    print.UpdatePages();
    ASSERT_EQ(print.Page(1).Rows.size(), 2u);
    EXPECT_EQ(print.Page(1).Rows[0].Line, 1);

    // Margins larger than the page: every page still takes a row, and the layout ends.
    print.SelectedOnly = false;
    print.Margins.Top() = 400;
    print.SetLines(ProgramLines(3));
    print.UpdatePages();
    EXPECT_EQ(print.PageCount(), 3);
    print.SetLines({});
    print.UpdatePages();
    EXPECT_EQ(print.PageCount(), 1);
}

TEST(PrintHeaderFooter, MacrosLinesAndMirroredMargins) {
    EXPECT_EQ(ExpandHeaderFooterMacros("Page $PAGENUM$ of $PAGECOUNT$ - $title$ $DATE$ $TIME$ $OTHER$", 2, 4, "x.lms",
                                       "2026-12-18", "14:00"),
              "Page 2 of 4 - x.lms 2026-12-18 14:00 $OTHER$");
    THeaderFooter header;
    TPrintFont font;
    header.Add("a", font, 3, hfaLeft);
    header.Add("b", font, 7, hfaCenter);
    header.Add("c", font, 3, hfaRight);
    header.FixLines();
    EXPECT_EQ(header.Items[0].LineNumber, 1);
    EXPECT_EQ(header.Items[1].LineNumber, 2);
    EXPECT_EQ(header.Items[2].LineNumber, 1);
    EXPECT_EQ(header.LineCount(), 2);

    TSynEditPrint print;
    print.Margins.Left() = 30;
    print.Margins.Right() = 10;
    print.Margins.Gutter() = 5;
    print.Margins.MirrorMargins = true;
    EXPECT_DOUBLE_EQ(print.TextRect(1).Left, 35);
    EXPECT_DOUBLE_EQ(print.TextRect(2).Left, 10);
    EXPECT_DOUBLE_EQ(print.TextRect(2).Right, 210 - 35);
}

TEST(PrintMargins, UnitsConvertBackAndNumbersParse) {
    TSynEditPrintMargins margins;
    margins.Left() = 20;
    margins.UnitSystem = usMuInch;
    EXPECT_EQ(FormatMargin(margins.Get(0)), "787.40157");
    margins.Set(0, 787.40157);
    margins.UnitSystem = usMM;
    EXPECT_EQ(FormatMargin(margins.Get(0)), "20");
    margins.UnitSystem = usInch;
    margins.Set(1, 0.5);
    margins.UnitSystem = usCM;
    EXPECT_EQ(FormatMargin(margins.Get(1)), "1.27");

    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"20", true, 20}, {" 2.5 ", true, 2.5}, {"2,5", true, 2.5}, {"+1", true, 1},
                 {"", false, 0},   {"1e", false, 0},    {"abc", false, 0},  {"nan", false, 0}, {"1.2.3", false, 0}};
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(ParseMargin(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(PageSetupFile, RoundTripAndDamagedFilesChangeNothing) {
    TempFolder folder;
    TSynEditPrint print;
    UseTestSetup(print);
    print.Margins.UnitSystem = usInch;
    print.Margins.MirrorMargins = true;
    print.LineNumbers = true;
    print.Header.FrameTypes = ftLine | ftShaded;
    print.Footer.LineColor = 0x0000FF;
    print.SaveSetupToFile(folder / "InkoraLM.pagesetup");
    TSynEditPrint loaded;
    loaded.LoadSetupFromFile(folder / "InkoraLM.pagesetup");
    EXPECT_TRUE(loaded.SameSetup(print));

    std::string bytes = ReadFile(folder / "InkoraLM.pagesetup");
    TSynEditPrint untouched;
    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        WriteFile(folder / "cut", bytes.substr(0, cut));
        EXPECT_THROW(untouched.LoadSetupFromFile(folder / "cut"), kw::Exception) << cut;
        EXPECT_TRUE(untouched.SameSetup(TSynEditPrint()));
    }
    // A margin of a kilometre is refused, not laid out.
    TSynEditPrint big;
    big.Margins.Left() = 5000;
    big.SaveSetupToFile(folder / "big");
    EXPECT_THROW(untouched.LoadSetupFromFile(folder / "big"), kw::EStreamError);
    untouched.LoadSetupFromFile(folder / "missing");  // nothing
    EXPECT_TRUE(untouched.SameSetup(TSynEditPrint()));
}

TEST(PrintLayout, SyntaxPrintTakesTheHighlightersRunsAcrossLines) {
    TSynLumoraSyn lumora;
    TSynEditPrint print;
    print.Highlighter = &lumora;
    print.SetLines({"10 PRINT \"A\" ! note", "20 GOTO 10"});
    print.UpdatePages();
    std::vector<TPrintToken> tokens = print.LineTokens(0);
    ASSERT_FALSE(tokens.empty());
    auto attributeAt = [&](size_t column) -> std::string {
        for (const TPrintToken& token : tokens)
            if (column >= token.Start && column < token.Start + token.Length && token.Attribute) return token.Attribute->Name();
        return "";
    };
    EXPECT_EQ(attributeAt(3), "Reserved Word");  // PRINT
    EXPECT_EQ(attributeAt(15), "Comment");
    EXPECT_EQ(print.LineTokens(1).front().Start, 0u);
    print.Highlight = false;
    EXPECT_TRUE(print.LineTokens(0).empty());
}
