// The print-stream interpreter and its layout, headless: what the stream
// draws into a recording context, page by page.

#include "print_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace print_test;

namespace {

constexpr float LEFT = 0.25f;  // the logical page's offset from the paper's left edge in portrait
constexpr float FIRST_BASELINE = 0.5f + 0.75f / 6;

std::string esc(const std::string& rest) { return "\x1b" + rest; }

// ---- pages -------------------------------------------------------------------------

struct PageCase {
    const char* name;
    std::string data;
    int pages;
};

class PageCount : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCount, CountsThePagesTheDataFills) {
    PrintRun run(GetParam().data);
    ASSERT_EQ(run.error, 0);
    EXPECT_EQ(run.stream.pageCount(), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, PageCount,
    ::testing::Values(PageCase{"empty", "", 0}, PageCase{"only_controls", "\r\n\r\n", 0},
                      PageCase{"first_byte_form_feed", "\fabc", 1}, PageCase{"one_line", "abc", 1},
                      PageCase{"form_feed_at_end", "abc\r\n\f", 1},
                      PageCase{"blank_page_between", "abc\f\fdef", 3},
                      // 60 lines of 1/6 inch fit between the top margin and the bottom margin of Letter.
                      PageCase{"sixty_lines", numberedLines(60), 1}, PageCase{"sixty_one_lines", numberedLines(61), 2},
                      PageCase{"130_lines", numberedLines(130), 3},
                      PageCase{"eight_lines_per_inch", esc("&l8D") + numberedLines(80), 1},
                      PageCase{"eight_lines_per_inch_over", esc("&l8D") + numberedLines(81), 2},
                      // A text length of 66 lines leaves no bottom margin.
                      PageCase{"text_length_66", esc("&l66F") + numberedLines(63), 1},
                      PageCase{"text_length_66_over", esc("&l66F") + numberedLines(64), 2},
                      PageCase{"no_automatic_breaks", esc("&l0F") + numberedLines(200), 1},
                      PageCase{"landscape_letter", esc("&l1O") + numberedLines(46), 2}),
    [](const auto& info) { return info.param.name; });

TEST(PrintLayout, TextBelowTheLimitMovesToTheNextPageAndIsReadAgainThere) {
    PrintRun run(numberedLines(61));
    RecordingPrinterContext second = run.page(2);
    ASSERT_EQ(second.texts(), "Line|61");
    EXPECT_NEAR(second.ops[0].y, FIRST_BASELINE, 1e-4);
    EXPECT_EQ(run.page(1).ops.size(), 120u);  // "Line" and the number of lines 1 to 60
}

// Centred text under a line spacing taller than any page ends each page
// where it began: the layout stops instead of adding the same page for ever
// (a stream fuzzing found; unsupported escapes skipped as under option 32).
TEST(PrintLayout, TextThatFitsOnNoPageEndsTheLayout) {
    static const char data[] = "eg\x00" "\x00" "\x00" "\x00" "\x00" "\x00" "\x04" "\x1b" "\x9b" "\x9c" "\xce" "0G\x1b" "be\x0c" "\x1b" "&l1o2a88041c10G\x1b" "begin_zsh88041TTea0ad\xff" "\xff" "\xff" "\xb8" "B\x06" "C\x1b" "begi\x0a" "\x1b" "centerabn_B*in_shadeA|B\x06" "C\x1b" "begi\x0a" "\x1b" "center\x16" "a";
    PrintRun run(std::string(data, sizeof data - 1), {32});
    EXPECT_EQ(run.error, 0);
    EXPECT_LE(run.stream.pageCount(), int(sizeof data));  // no more pages than bytes
}

TEST(PrintLayout, TextOnAnEmptyPageIsDrawnBelowTheLimit) {
    // Fifty line feeds put the baseline below the bottom margin before anything is printed.
    PrintRun run(std::string(70, '\n') + "deep\r\n");
    ASSERT_EQ(run.stream.pageCount(), 1);
    DrawOp op = run.textOp("deep");
    EXPECT_NEAR(op.y, FIRST_BASELINE + 70.0f / 6, 1e-3);
}

TEST(PrintLayout, PagesDrawnOutOfOrderMatchPagesDrawnInOrder) {
    PrintRun run(numberedLines(150));
    ASSERT_EQ(run.stream.pageCount(), 3);
    std::string inOrder[3], backwards[3];
    for (int p = 1; p <= 3; ++p) inOrder[p - 1] = run.page(p).texts();
    for (int p = 3; p >= 1; --p) backwards[p - 1] = run.page(p).texts();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inOrder[i], backwards[i]) << "page " << i + 1;
    EXPECT_EQ(inOrder[2].substr(0, 8), "Line|121");
}

// ---- page geometry and pending print settings -------------------------------------

TEST(PrintSettings, PaperAndOrientationEscapesSetThePageOnceAJob) {
    struct {
        std::string data;
        int paper, orientation;
        float width, height;
    } cases[] = {
        {esc("&l2A") + esc("&l1O") + "x", PAPER_LETTER, ORIENT_LANDSCAPE, 11.0f, 8.5f},
        {esc("&l26A") + "x", PAPER_A4, ORIENT_PORTRAIT, 2100 / 254.0f, 2970 / 254.0f},
        // The first value of a job holds.
        {esc("&l26A") + esc("&l3A") + "x", PAPER_A4, ORIENT_PORTRAIT, 2100 / 254.0f, 2970 / 254.0f},
        // Lower-case letters chain: orientation, paper size, top margin in that order.
        {esc("&l1o2a0E") + "x", PAPER_LETTER, ORIENT_LANDSCAPE, 11.0f, 8.5f},
        {esc("&l99A") + "x", PAPER_LETTER, ORIENT_PORTRAIT, 8.5f, 11.0f},
    };
    for (const auto& c : cases) {
        PrintRun run(c.data);
        ASSERT_EQ(run.error, 0);
        EXPECT_EQ(run.settings.paper, c.paper) << c.data.substr(1);
        EXPECT_EQ(run.settings.orientation, c.orientation) << c.data.substr(1);
        EXPECT_NEAR(run.stream.state().pageWidth, c.width, 1e-4) << c.data.substr(1);
        EXPECT_NEAR(run.stream.state().pageHeight, c.height, 1e-4) << c.data.substr(1);
    }
}

TEST(PrintSettings, ChainedParametersApplyInOrder) {
    PrintRun run(esc("&l1o2a0E") + "x\fy");
    EXPECT_NEAR(run.stream.state().topMargin, 0, 1e-6);
    // Landscape moves the logical page 0.2 inch from the edge; the top
    // margin of 0 holds from the next page on.
    EXPECT_NEAR(run.textOp("x").x, 0.2f, 1e-4);
    EXPECT_NEAR(run.textOp("x").y, FIRST_BASELINE, 1e-4);
    EXPECT_NEAR(run.textOp("y", 2).y, 0.75f / 6, 1e-4);
}

TEST(PrintSettings, BinsDuplexQualityAndMediaReachThePrintData) {
    struct {
        std::string data;
        int PrintSettings::*field;
        int value;
    } cases[] = {
        {esc("&l1H"), &PrintSettings::bin, BIN_LOWER},    {esc("&l4H"), &PrintSettings::bin, BIN_ONLYONE},
        {esc("&l2H"), &PrintSettings::bin, BIN_MANUAL},   {esc("&l7H"), &PrintSettings::bin, BIN_AUTO},
        {esc("&l9H"), &PrintSettings::bin, BIN_DEFAULT},  {esc("tray='3'"), &PrintSettings::bin, 3},
        {esc("media='5'"), &PrintSettings::media, 5},     {esc("&l1S"), &PrintSettings::duplex, DUPLEX_VERTICAL},
        {esc("&l2S"), &PrintSettings::duplex, DUPLEX_HORIZONTAL}, {esc("&l7S"), &PrintSettings::duplex, DUPLEX_SIMPLEX},
        {esc("G"), &PrintSettings::quality, QUALITY_HIGH}, {esc("H") + esc("G"), &PrintSettings::quality, QUALITY_DRAFT},
    };
    for (const auto& c : cases) {
        PrintRun run(c.data + "x");
        ASSERT_EQ(run.error, 0);
        EXPECT_EQ(run.settings.*c.field, c.value) << c.data.substr(1);
    }
}

// ---- cursor moves ------------------------------------------------------------------

struct MoveCase {
    const char* name;
    std::string data;
    float x, y;  // where "X" is drawn
};

class CursorMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CursorMove, DrawsTheTextWhereTheEscapesPutTheCursor) {
    PrintRun run(GetParam().data);
    ASSERT_EQ(run.error, 0);
    DrawOp op = run.textOp("X");
    EXPECT_NEAR(op.x, GetParam().x, 1e-4);
    EXPECT_NEAR(op.y, GetParam().y, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, CursorMove,
    ::testing::Values(
        MoveCase{"columns", esc("&a10C") + "X", LEFT + 1.0f, FIRST_BASELINE},
        MoveCase{"columns_relative", esc("&a10C") + esc("&a+5C") + "X", LEFT + 1.5f, FIRST_BASELINE},
        MoveCase{"decipoints", esc("&a720H") + "X", LEFT + 1.0f, FIRST_BASELINE},
        MoveCase{"rows", esc("&a2R") + "X", LEFT, FIRST_BASELINE + 2.0f / 6},
        MoveCase{"rows_relative_back", esc("&a3R") + esc("&a-1R") + "X", LEFT, FIRST_BASELINE + 2.0f / 6},
        MoveCase{"vertical_decipoints", esc("&a360V") + "X", LEFT, 1.0f},
        MoveCase{"pcl_units", esc("*p300x600Y") + "X", LEFT + 1.0f, 2.5f},
        MoveCase{"pcl_units_changed", esc("&u600D") + esc("*p300X") + "X", LEFT + 0.5f, FIRST_BASELINE},
        MoveCase{"tab", "A\tX", LEFT + 0.8f, FIRST_BASELINE},
        MoveCase{"left_margin", esc("&a5L") + "A\r\nX", LEFT + 0.5f, FIRST_BASELINE + 1.0f / 6},
        MoveCase{"carriage_return_only", "ABC\rX", LEFT, FIRST_BASELINE},
        MoveCase{"line_termination_cr_lf", esc("&k1G") + "ABC\rX", LEFT, FIRST_BASELINE + 1.0f / 6},
        MoveCase{"line_termination_lf_cr", esc("&k2G") + "ABC\nX", LEFT, FIRST_BASELINE + 1.0f / 6},
        MoveCase{"position_absolute", esc("position='2,3'") + "X", 2.0f, 3.0f},
        MoveCase{"position_relative", esc("&a10C") + esc("position='+1'") + "X", LEFT + 2.0f, FIRST_BASELINE},
        MoveCase{"cursor_pop", esc("&a10C") + esc("&f0S") + esc("&a30C") + esc("&f1S") + "X", LEFT + 1.0f,
                 FIRST_BASELINE},
        MoveCase{"pitch_12", esc("(s12H") + "A X", LEFT + 2.0f / 12, FIRST_BASELINE},
        MoveCase{"pitch_escp_15", esc("g") + "A X", LEFT + 2.0f / 15, FIRST_BASELINE},
        MoveCase{"character_width_hmi", esc("&k24H") + "A X", LEFT + 0.4f, FIRST_BASELINE},
        MoveCase{"registration", esc("&l72U") + esc("&l144Z") + "X", LEFT + 0.1f, FIRST_BASELINE + 0.2f},
        MoveCase{"zero_divisor_line_spacing", esc("&l0D") + "A\r\nX", LEFT, FIRST_BASELINE + 1.0f / 6},
        MoveCase{"zero_divisor_pitch", esc("(s0H") + "A X", LEFT + 0.2f, FIRST_BASELINE},
        MoveCase{"zero_units", esc("&u0D") + esc("*p300X") + "X", LEFT + 1.0f, FIRST_BASELINE},
        MoveCase{"line_spacing_eighths", esc("&l8D") + "A\r\nX", LEFT, FIRST_BASELINE + 1.0f / 8},
        MoveCase{"escp_eighths", esc("0") + "A\r\nX", LEFT, FIRST_BASELINE + 1.0f / 8}),
    [](const auto& info) { return info.param.name; });

TEST(PrintEscapes, TheCursorStackKeepsTwentyPositions) {
    std::string data;
    for (int i = 0; i <= 20; ++i) data += esc("&a" + std::to_string(i) + "C") + esc("&f0S");
    data += esc("&f1S") + "X";  // the 21st push was dropped: the pop gives column 19
    PrintRun run(data);
    EXPECT_NEAR(run.textOp("X").x, LEFT + 1.9f, 1e-4);
}

// ---- errors ---------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::string data;
    int error;             // without OPTION 32
    int errorOption32;     // with it
};

class StreamErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StreamErrors, EndTheJobWithTheirError) {
    EXPECT_EQ(PrintRun(GetParam().data).error, GetParam().error);
    EXPECT_EQ(PrintRun(GetParam().data, {32}).error, GetParam().errorOption32);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, StreamErrors,
    ::testing::Values(ErrorCase{"unsupported_parameter", esc("&d3D") + "x", 6245, 0},
                      ErrorCase{"unsupported_group", esc("&s0C") + "x", 6245, 0},
                      ErrorCase{"no_terminator", esc("&l12"), 6245, 0},
                      ErrorCase{"no_group", esc("Q") + "x", 6245, 0},
                      ErrorCase{"bad_parameter_byte", esc("&l1#") + "x", 6245, 0},
                      ErrorCase{"universal_exit_value", esc("%0X"), 6272, 6272},
                      ErrorCase{"colour_not_hex", esc("color='#12345G'") + "x", 6247, 6247},
                      ErrorCase{"colour_name", esc("color='red'") + "x", 6247, 6247},
                      ErrorCase{"shade_colour_short", esc("shade_color='#fff'") + "x", 6247, 6247},
                      ErrorCase{"no_closing_quote", esc("color='#FF0000"), 1003, 1003},
                      ErrorCase{"picture_one_comma", esc("picture='1,a.png'"), 6248, 6248},
                      ErrorCase{"picture_no_area", esc("picture='0,0,a.png'"), 6248, 6248},
                      ErrorCase{"picture_not_found", esc("picture='1,1,none.png'"), 760, 760},
                      ErrorCase{"pdf_no_comma", esc("pdf='3'"), 6250, 6250},
                      ErrorCase{"pdf_not_found", esc("pdf='1,none.pdf'"), 4152, 4152},
                      ErrorCase{"escape_last_byte", "x\x1b", 0, 0},
                      ErrorCase{"huge_skip_counts", esc(")s100000W") + "ab" + esc("(s99999999W") + "c", 0, 0},
                      ErrorCase{"negative_skip_count", esc("(s-5W") + "abc", 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(PrintEscapes, UnsupportedSequencesAreSkippedUnderOption32) {
    // The rest of a sequence still applies; bytes after an unparsed ESC are text.
    PrintRun run(esc("&d3D") + esc("&a10C") + "X" + esc("Qy"), {32});
    RecordingPrinterContext page = run.page(1);
    EXPECT_EQ(page.texts(), "X|Qy");
    EXPECT_NEAR(page.ops[0].x, LEFT + 1.0f, 1e-4);
}

TEST(PrintEscapes, UniversalExitSkipsTheJobLanguageUpToTheReset) {
    PrintRun run(esc("%-12345X") + "@PJL ENTER LANGUAGE=PCL\r\n" + esc("E") + "hello " + esc("E") + "bold");
    ASSERT_EQ(run.error, 0);
    RecordingPrinterContext page = run.page(1);
    ASSERT_EQ(page.texts(), "hello|bold");
    // The skipped ESC E set nothing; the one after "hello " sets bold.
    EXPECT_FALSE(page.fontOf(page.ops[0])->bold);
    EXPECT_TRUE(page.fontOf(page.ops[1])->bold);
}

TEST(PrintEscapes, SkipCountsDropDownloadedBytes) {
    PrintRun run(esc(")s3W") + "abcdef" + esc("(s2W") + "xyz");
    EXPECT_EQ(run.page(1).texts(), "def|z");
}

TEST(PrintEscapes, SingleCharacterEscapesTakeTheirArgumentByte) {
    PrintRun run(esc("Sx") + "a" + esc("pY") + "b" + esc("-1") + "c" + esc("-0") + "d");
    RecordingPrinterContext page = run.page(1);
    EXPECT_EQ(page.texts(), "a|b|c|d");
    int underlines = 0;
    for (const DrawOp& op : page.ops) underlines += op.kind == DrawOp::FILL;
    EXPECT_EQ(underlines, 1);  // only "c" is underlined
}

// ---- fonts -----------------------------------------------------------------------------

TEST(PrintFonts, TypefacesChooseFamilyAndFace) {
    struct {
        std::string data;
        int family;
        const char* face;
        bool bold, italic;
    } cases[] = {
        {"X", FAMILY_MODERN, "Courier New", false, false},
        {esc("(s4101T") + "X", FAMILY_ROMAN, "CG Times", false, false},
        {esc("(s16602T") + "X", FAMILY_SWISS, "Arial", false, false},
        {esc("(s777T") + "X", FAMILY_DEFAULT, "", false, false},
        {esc("k\xff") + "X", FAMILY_DEFAULT, "", false, false},  // typeface -1 before any font='
        {esc("k\x04") + "X", FAMILY_SCRIPT, "", false, false},
        {esc("font='DejaVu Serif'") + "X", FAMILY_DEFAULT, "DejaVu Serif", false, false},
        {esc("(s3B") + "X", FAMILY_MODERN, "Courier New", true, false},
        {esc("(s1S") + "X", FAMILY_MODERN, "Courier New", false, true},
        {esc("4") + esc("E") + esc("5") + "X", FAMILY_MODERN, "Courier New", true, false},
        {esc("E") + esc("@") + "X", FAMILY_MODERN, "Courier New", false, false},
    };
    for (const auto& c : cases) {
        PrintRun run(c.data);
        RecordingPrinterContext page = run.page(1);
        ASSERT_FALSE(page.ops.empty()) << c.data.substr(1);
        const RecordedFont* font = page.fontOf(page.ops.back());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->family, c.family) << c.data.substr(1);
        EXPECT_EQ(font->face, c.face) << c.data.substr(1);
        EXPECT_EQ(font->bold, c.bold) << c.data.substr(1);
        EXPECT_EQ(font->italic, c.italic) << c.data.substr(1);
    }
}

TEST(PrintFonts, AFixedPitchFontWithoutPointSizeFollowsTheLineSpacing) {
    PrintRun spacing(esc("&l8D") + "X");
    RecordingPrinterContext page = spacing.page(1);
    EXPECT_NEAR(page.fontOf(page.ops[0])->height, 0.125f, 1e-5);
    // A point size holds; so does OPTION 68 (printed fonts not stretched).
    PrintRun points(esc("(s10V") + esc("&l8D") + "X");
    page = points.page(1);
    EXPECT_NEAR(page.fontOf(page.ops[0])->height, 10.0f / 72, 1e-5);
    PrintRun option(esc("&l8D") + "X", {68});
    page = option.page(1);
    EXPECT_NEAR(page.fontOf(page.ops[0])->height, 1.0f / 6, 1e-5);
}

TEST(PrintFonts, Option55PlacesFixedPitchCharactersOneByOneOnTheGrid) {
    PrintRun run("ABC", {55});
    RecordingPrinterContext page = run.page(1);
    ASSERT_EQ(page.texts(), "A|B|C");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(page.ops[size_t(i)].x, LEFT + 0.1f * i, 1e-5);
    EXPECT_EQ(PrintRun("ABC").page(1).texts(), "ABC");
}

TEST(PrintFonts, ProportionalTextAdvancesByItsMeasuredWidth) {
    PrintRun run(esc("(s16602T") + "mm i X");
    // "mm" 2 x 4/5 h, blank h/4, "i" h/4, blank h/4 with h = 1/6.
    float h = 1.0f / 6;
    EXPECT_NEAR(run.textOp("X").x, LEFT + 1.6f * h + 0.75f * h, 1e-4);
}

// ---- colour, underline, boxes and shading ----------------------------------------------

TEST(PrintBoxes, ColoursUnderlinesAndOverlines) {
    PrintRun run(esc("color='#FF8000'") + esc("-1") + esc("_1") + "AB");
    RecordingPrinterContext page = run.page(1);
    ASSERT_EQ(page.ops.size(), 3u);
    EXPECT_EQ(page.ops[0].colour, 0xFF8000);
    float size = 1.0f / 6, t2 = size / 20, descent = size * 0.2f;
    const DrawOp& under = page.ops[1];
    EXPECT_EQ(under.kind, DrawOp::FILL);
    EXPECT_EQ(under.colour, 0xFF8000);
    EXPECT_NEAR(under.width, 0.2f, 1e-5);
    EXPECT_NEAR(under.y, FIRST_BASELINE + descent - t2, 1e-5);
    EXPECT_NEAR(page.ops[2].y, FIRST_BASELINE - (size - descent) - 2 * t2, 1e-5);
}

TEST(PrintBoxes, BoxLinesVerticalsAndShadingAroundCells) {
    PrintRun run(esc("*c10G") + esc("begin_box") + esc("begin_shade") + "AB|CD|" + esc("end_shade") + esc("end_box"));
    ASSERT_EQ(run.error, 0);
    RecordingPrinterContext page = run.page(1);
    int shaded = 0, lines = 0, text = 0;
    for (const DrawOp& op : page.ops) {
        if (op.kind == DrawOp::TEXT) ++text;
        if (op.kind == DrawOp::FILL && op.colour == 0xE6E6E6) ++shaded;  // 10 % of black
        if (op.kind == DrawOp::FILL && op.colour == 0) ++lines;
    }
    EXPECT_EQ(text, 2);
    EXPECT_GE(shaded, 2);      // one shaded cell per run
    EXPECT_GE(lines, 2 * 2 + 2);  // top and bottom of each cell, and each vertical
    EXPECT_EQ(page.texts(), "AB|CD");
}

TEST(PrintBoxes, RectangleFillsUseTheAreaFill) {
    PrintRun run(esc("shade_color='#000080'") + esc("*c50g720h360v2P") + esc("*c1P") + "x");
    RecordingPrinterContext page = run.page(1);
    ASSERT_GE(page.ops.size(), 2u);
    EXPECT_EQ(page.ops[0].kind, DrawOp::FILL);
    EXPECT_EQ(page.ops[0].colour, (128 << 16) | (128 << 8) | 192);  // 50 % of navy
    EXPECT_NEAR(page.ops[0].width, 1.0f, 1e-5);
    EXPECT_NEAR(page.ops[0].height, 0.5f, 1e-5);
    EXPECT_EQ(page.ops[0].fillMode, FILL_TRANSPARENT);
    EXPECT_EQ(page.ops[1].colour, 0xFFFFFF);
}

// ---- justification ------------------------------------------------------------------

TEST(PrintJustification, RightAndCentredRunsEndOnTheCharacterGrid) {
    float h = 1.0f / 6;
    float numberWidth = 3 * h / 2 + h / 4;  // "12.5" in the proportional test font
    struct {
        const char* name;
        std::string keyword;
        float expectedStart;
    } cases[] = {
        // Three blanks and "12.5" span 0.7 inch on the grid of pitch 0.1.
        {"right", "right_justify", 0.7f - numberWidth},
        {"centre", "center", (0.7f - (numberWidth + 3 * h / 4)) / 2 + 3 * h / 4},
    };
    for (const auto& c : cases) {
        PrintRun run(esc("(s16602T") + esc(c.keyword) + "   12.5\r\n");
        DrawOp op = run.textOp("12.5");
        EXPECT_NEAR(op.x - LEFT, c.expectedStart, 1e-4) << c.name;
    }
}

TEST(PrintJustification, WithoutCursorMovesARightRunEndsAtTheCursor) {
    PrintRun run(esc("&a20C") + esc("stop_cursor") + esc("right_justify") + "ABC\r\n");
    EXPECT_NEAR(run.textOp("ABC").x, LEFT + 2.0f - 0.3f, 1e-4);
}

TEST(PrintJustification, AckRightJustifiesTheCellInABox) {
    PrintRun run(esc("box_spacing") + "  7\x06" + "X");
    ASSERT_EQ(run.error, 0);
    RecordingPrinterContext page = run.page(1);
    ASSERT_EQ(page.texts(), "7|X");
    // "  7" fills three grid cells; the separator then adds the line thickness.
    EXPECT_NEAR(page.ops[0].x, LEFT + 0.2f, 1e-3);
}

// ---- pictures and PDF pages -----------------------------------------------------------

TEST(ImageTypes, DrawnAtTheCursorAndLoadedOncePerJob) {
    PrintRun run("");
    run.host.pictureFiles["logo.png"] = "png";
    run.stream.setData(esc("&a10C") + esc("picture='2,1.5,logo.png'") + "X\f" + esc("picture='1,1,logo.png'"));
    ASSERT_EQ(run.stream.layOutPages(), 0);
    RecordingPrinterContext page = run.page(1);
    ASSERT_EQ(page.ops[0].kind, DrawOp::IMAGE);
    EXPECT_NEAR(page.ops[0].x, LEFT + 1.0f, 1e-5);
    EXPECT_NEAR(page.ops[0].width, 2.0f, 1e-5);
    EXPECT_NEAR(page.ops[0].height, 1.5f, 1e-5);
    // The cursor does not move.
    EXPECT_NEAR(page.ops[1].x, LEFT + 1.0f, 1e-5);
    EXPECT_EQ(run.stream.pageCount(), 2);
    run.page(2);
    EXPECT_EQ(run.host.pictureLoads, 1);
}

TEST(ImageTypes, PdfPagesAreFetchedOncePerJob) {
    PrintRun run("");
    run.host.pdfFiles["form.pdf"] = "%PDF-";
    run.stream.setData(esc("pdf='2,form.pdf'") + "\f" + esc("pdf='2,form.pdf'"));
    ASSERT_EQ(run.stream.layOutPages(), 0);
    RecordingPrinterContext page = run.page(2);
    ASSERT_EQ(page.ops.size(), 1u);
    EXPECT_EQ(page.ops[0].kind, DrawOp::IMPORTED_PAGE);
    EXPECT_EQ(page.ops[0].page, 2);
    EXPECT_EQ(run.host.pdfFetches, 1);
}

TEST(ImageTypes, PageNumbersPrintAsText) {
    PrintRun run("a" + esc("page_number") + "\fb" + esc("page_number"));
    EXPECT_EQ(run.page(1).texts(), "a|1");
    EXPECT_EQ(run.page(2).texts(), "b|2");
    EXPECT_EQ(run.stream.pageCount(), 2);
    // A page number alone is no content: it makes no page of its own.
    EXPECT_EQ(PrintRun("a\f" + esc("page_number")).stream.pageCount(), 1);
}

// ---- text index and find ---------------------------------------------------------------

TEST(PrintFind, TheTextIndexHoldsThePrintedText) {
    PrintRun run(esc("right_justify") + "ab" + std::string(1, '\0') + "c\r\n" + esc("left_justify") + "d e");
    EXPECT_EQ(run.stream.textIndex(), "ab cd e");
}

TEST(PrintFind, HitsDoNotOverlapAndIgnoreCase) {
    struct {
        const char* index;
        const char* find;
        size_t hits;
    } cases[] = {{"abab", "ab", 2}, {"aaa", "aa", 1}, {"Total TOTAL total", "total", 3}, {"abc", "x", 0}};
    for (const auto& c : cases) {
        PrintRun run(c.index);
        run.stream.setFindText(c.find, true);
        EXPECT_EQ(run.stream.hits().size(), c.hits) << c.index << " / " << c.find;
    }
}

TEST(PrintFind, EachHitKnowsItsPageAndIsHighlightedWhenDrawn) {
    PrintRun run(numberedLines(130));
    run.stream.setFindText("line 125", true);
    ASSERT_EQ(run.stream.hits().size(), 1u);
    EXPECT_EQ(run.stream.hits()[0].page, 3);
    run.stream.setFindText("line 12", false);
    ASSERT_EQ(run.stream.hits().size(), 11u);  // 12 and 120 to 129
    EXPECT_EQ(run.stream.currentHit(), 10);
    RecordingPrinterContext page = run.page(3);
    int current = 0, others = 0;
    for (const DrawOp& op : page.ops) {
        current += op.kind == DrawOp::FILL && op.colour == 0x00FFFF;
        others += op.kind == DrawOp::FILL && op.colour == 0xFFFF00;
    }
    EXPECT_GT(current, 0);
    EXPECT_GT(others, 0);
    int x = 0, y = 0;
    run.stream.hitPosition(100, 100, &x, &y);
    // The last part of the hit met ("129" half an inch in) gives its position.
    EXPECT_EQ(x, 75);
    EXPECT_GT(y, 0);
}

}  // namespace
