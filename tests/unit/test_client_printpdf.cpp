// PDF output: print streams written through the real PDF library (cairo),
// checked with poppler's pdfinfo and pdftotext.

#include "print_fixture.h"
#include "printpdf.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace print_test;

namespace {

// A 1 x 1 red PNG.
const std::string RED_PIXEL_PNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00"
    "\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9"
    "\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

// Standard output of a command ("" when it fails).
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    return pclose(pipe) == 0 ? out : std::string("<failed>") + out;
}

std::string pdfInfo(const std::string& file, const char* field) {
    std::string info = commandOutput("pdfinfo '" + file + "' 2>&1");
    size_t at = info.find(std::string(field) + ":");
    if (at == std::string::npos) return info;
    size_t start = info.find_first_not_of(' ', at + std::strlen(field) + 1);
    return info.substr(start, info.find('\n', at) - start);
}

class PdfOutput : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/lmpdfXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The stream written to a PDF file: the file's path.
    std::string write(PrintRun& run, const char* name = "out.pdf", int expected = 0) {
        std::string path = dir_ + "/" + name;
        EXPECT_EQ(run.error, 0);
        EXPECT_EQ(writePdfDocument(run.stream, path, run.host.optionOn(68)), expected);
        return path;
    }

    std::string dir_;
};

TEST_F(PdfOutput, NumberedLinesFillPagesInOrder) {
    PrintRun run(numberedLines(130));
    std::string pdf = write(run);
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "3");
    EXPECT_EQ(pdfInfo(pdf, "Page size"), "612 x 792 pts (letter)");
    std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    size_t at = 0;
    for (int i = 1; i <= 130; ++i) {
        size_t next = text.find("Line " + std::to_string(i) + "\n", at);
        ASSERT_NE(next, std::string::npos) << "line " << i << " missing or out of order";
        at = next;
    }
    EXPECT_EQ(text.find("Line 60\n\f"), text.find("Line 60\n"));  // page 1 ends after line 60
}

TEST_F(PdfOutput, PaperEscapesGiveThePageSize) {
    struct {
        std::string data;
        const char* size;
    } cases[] = {
        {"\x1b&l2A\x1b&l1Oa", "792 x 612 pts (letter)"},
        {"\x1b&l26Aa", "595.276 x 841.89 pts (A4)"},
        {"\x1b&l3Aa", "612 x 1008 pts"},
    };
    int n = 0;
    for (const auto& c : cases) {
        PrintRun run(c.data);
        std::string pdf = write(run, ("size" + std::to_string(n++) + ".pdf").c_str());
        EXPECT_EQ(pdfInfo(pdf, "Page size"), c.size) << c.data.substr(1);
    }
}

TEST_F(PdfOutput, AJobWithoutPagesStillGivesAValidDocument) {
    PrintRun run("\r\n\f");
    ASSERT_EQ(run.stream.pageCount(), 0);
    std::string pdf = write(run);
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
    EXPECT_EQ(commandOutput("pdftotext '" + pdf + "' - | tr -d '\\f\\n '"), "");
}

TEST_F(PdfOutput, AFolderThatCannotBeWrittenIsTheDocumentError) {
    PrintRun run("abc");
    EXPECT_EQ(writePdfDocument(run.stream, dir_ + "/missing/out.pdf", false), 6254);
}

TEST_F(PdfOutput, FixedPitchCellsAreExactlyTheRequestedWidth) {
    ASSERT_EQ(bindPdfLibrary(), 0);
    PdfLibrary& pdf = *pdfLibrary();
    ASSERT_EQ(pdf.createDocument((dir_ + "/x.pdf").c_str(), 8.5f, 11), 0);
    for (bool noStretch : {false, true}) {
        PrinterContextPDF context(pdf, noStretch);
        auto font = context.makeFontContext(0.1f, 1.0f / 6, FAMILY_MODERN, "Courier New", false, false);
        ASSERT_TRUE(font->fixedPitch);
        EXPECT_NEAR(context.measureText("X", 1, font.get()), 0.1f, 1e-4) << noStretch;
        EXPECT_NEAR(context.measureText("XXXXXXXXXX", 10, font.get()), 1.0f, 1e-3) << noStretch;
        // Stretched, the font keeps the height asked for; unstretched, its size gives the width.
        if (!noStretch) {
            EXPECT_NEAR(font->size, 1.0f / 6, 1e-6);
        }
        EXPECT_GT(font->ascent, 0);
        EXPECT_GT(font->descent, 0);
    }
    EXPECT_EQ(pdf.endDocument(), 0);
}

TEST_F(PdfOutput, FacesThatResolveAlikeShareOneEmbeddedFont) {
    ASSERT_EQ(bindPdfLibrary(), 0);
    PdfLibrary& pdf = *pdfLibrary();
    ASSERT_EQ(pdf.createDocument((dir_ + "/x.pdf").c_str(), 8.5f, 11), 0);
    PrinterContextPDF context(pdf, false);
    auto a = context.makeFontContext(0.1f, 0.2f, FAMILY_MODERN, "No Such Face A", false, false);
    auto b = context.makeFontContext(0.1f, 0.2f, FAMILY_MODERN, "No Such Face B", false, false);
    auto bold = context.makeFontContext(0.1f, 0.2f, FAMILY_MODERN, "No Such Face A", false, true);
    auto again = context.makeFontContext(0.1f, 0.2f, FAMILY_MODERN, "no such face a", false, false);
    auto* pa = static_cast<FontContextPDF*>(a.get());
    EXPECT_EQ(pa->pdfFont, static_cast<FontContextPDF*>(b.get())->pdfFont);
    EXPECT_NE(pa->pdfFont, static_cast<FontContextPDF*>(bold.get())->pdfFont);
    EXPECT_EQ(pa->pdfFont, static_cast<FontContextPDF*>(again.get())->pdfFont);
    EXPECT_NE(a->id, again->id);  // every font context is new
    int entries = 0;
    for (const FontListPDF* e = context.fonts(); e; e = e->next.get()) ++entries;
    EXPECT_EQ(entries, 3);  // the case-blind repeat found its entry
    EXPECT_EQ(pdf.endDocument(), 0);
}

TEST_F(PdfOutput, ColoursBoxesAndFontsReachThePage) {
    std::string data = "\x1b(s16602T\x1b" "color='#C00000'Proportional red\r\n"
                       "\x1b(s3T\x1b" "color='#000000'\x1b*c20G\x1b" "begin_box\x1b" "begin_shadeCell one|Cell two|"
                       "\x1b" "end_shade\x1b" "end_box\r\n"
                       "\x1b" "right_justify   12.50\r\n\x1b" "left_justify\x1b-1Underlined\r\n";
    PrintRun run(data);
    std::string pdf = write(run);
    std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    for (const char* expected : {"Proportional red", "Cell one", "Cell two", "12.50", "Underlined"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    std::string fonts = commandOutput("pdffonts '" + pdf + "'");
    EXPECT_GE(std::count(fonts.begin(), fonts.end(), '\n'), 4) << fonts;  // two faces after the header lines
    // The page as a picture for a person to look at.
    std::string png = dir_ + "/page";
    EXPECT_EQ(std::system(("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    if (const char* keep = std::getenv("LM_KEEP_PRINT_PAGES"))
        std::filesystem::copy_file(png + ".png", std::string(keep) + "/pdf_colours_boxes.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(PdfOutput, PicturesAndImportedPages) {
    // A first document becomes the page that a second one imports.
    PrintRun first("Imported form text\r\n");
    std::string form = write(first, "form.pdf");
    PrintRun run("");
    run.host.pictureFiles["red.png"] = RED_PIXEL_PNG;
    run.host.pdfFiles["form.pdf"] = commandOutput("cat '" + form + "'");
    run.stream.setData("\x1bpdf='1,form.pdf'\x1b&a20R\x1bpicture='1,1,red.png'Own text\r\n");
    ASSERT_EQ(run.stream.layOutPages(), 0);
    std::string pdf = write(run);
    std::string text = commandOutput("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Imported form text"), std::string::npos) << text;
    EXPECT_NE(text.find("Own text"), std::string::npos) << text;
    std::string images = commandOutput("pdfimages -list '" + pdf + "'");
    EXPECT_NE(images.find("    1     1  rgb"), std::string::npos) << images;
    // A page the imported file does not have is an error of the job.
    PrintRun missing("");
    missing.host.pdfFiles["form.pdf"] = run.host.pdfFiles["form.pdf"];
    missing.stream.setData("\x1bpdf='7,form.pdf'x");
    ASSERT_EQ(missing.stream.layOutPages(), 0);
    write(missing, "missing.pdf", 6250);
}

}  // namespace
