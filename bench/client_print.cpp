// Client printing: a 1,000-page report of 132 columns (60 lines a page).
//
// - PrintLayoutPass: the layout pass alone (pages, text index), no context.
// - PrintLayoutRecording: the layout pass and every page interpreted again
//   into the recording context (what drawing costs without a back end).
// - PrintReportToPdf: the whole job into a PDF file through pdflib (cairo).
// - CairoPeerToPdf: the peer, a plain cairo program drawing the same lines
//   with the same font (fontconfig's choice for "Courier New"), one
//   cairo_show_text per line.
// Each reports pages_per_s.

#include "printpdf.h"
#include "printrecord.h"
#include "printstream.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace lmclient;

namespace {

constexpr int PAGES = 1000, LINES = 60, COLUMNS = 132;

const std::vector<std::string>& reportLines() {
    static std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        char text[256];
        for (int i = 0; i < PAGES * LINES; ++i) {
            std::snprintf(text, sizeof text, "%08d  ACCOUNT-%05d  %-30s %12.2f %12.2f  %-20s %10d %-12s", i + 1,
                          i % 99991, "CUSTOMER NAME AND STREET", i * 1.25, i * 0.75, "REGION NORTH-WEST", i % 777,
                          "OPEN");
            std::string line(text);
            line.resize(COLUMNS, ' ');
            out.push_back(line);
        }
        return out;
    }();
    return lines;
}

std::string reportData() {
    std::string data;
    for (const std::string& line : reportLines()) data += line + "\r\n";
    return data;
}

// Landscape Letter with 16.7 characters to the inch fits 132 columns.
const char* const SETUP = "\x1b&l1O\x1b(s16.67H\x1b&l8D";

class BenchHost : public PrintStreamHost {
public:
    bool optionOn(int) override { return false; }
    int loadPicture(const std::string&, PictureRef*) override { return 760; }
    int fetchPdf(const std::string&, std::string*) override { return 4152; }
};

std::string outputPath(const char* name) { return std::string("/tmp/lmbench_") + std::to_string(getpid()) + name; }

void PrintLayoutPass(benchmark::State& state) {
    std::string data = SETUP + reportData();
    for (auto _ : state) {
        BenchHost host;
        PrintSettings settings;
        PendingSettings pending;
        PrintStream stream(host, settings, pending);
        stream.setData(data);
        if (stream.layOutPages() != 0) state.SkipWithError("layout failed");
        benchmark::DoNotOptimize(stream.pageCount());
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(PAGES) * state.iterations(), benchmark::Counter::kIsRate);
}

void PrintLayoutRecording(benchmark::State& state) {
    std::string data = SETUP + reportData();
    long runs = 0;
    for (auto _ : state) {
        BenchHost host;
        PrintSettings settings;
        PendingSettings pending;
        PrintStream stream(host, settings, pending);
        stream.setData(data);
        if (stream.layOutPages() != 0) state.SkipWithError("layout failed");
        RecordingPrinterContext context(false);
        for (int page = 1; page <= stream.pageCount(); ++page) stream.drawPageOn(context, false, page);
        runs = context.textRuns;
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(PAGES) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["runs_per_page"] = double(runs) / PAGES;
}

void PrintReportToPdf(benchmark::State& state) {
    std::string data = SETUP + reportData();
    std::string path = outputPath("_report.pdf");
    for (auto _ : state) {
        BenchHost host;
        PrintSettings settings;
        PendingSettings pending;
        PrintStream stream(host, settings, pending);
        stream.setData(data);
        if (stream.layOutPages() != 0 || writePdfDocument(stream, path, false) != 0)
            state.SkipWithError("PDF output failed");
    }
    std::remove(path.c_str());
    state.counters["pages_per_s"] = benchmark::Counter(double(PAGES) * state.iterations(), benchmark::Counter::kIsRate);
}

// The peer: the same lines in the same face and size, one show_text a line.
void CairoPeerToPdf(benchmark::State& state) {
    const std::vector<std::string>& lines = reportLines();
    std::string path = outputPath("_peer.pdf");
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 792, 612);
        cairo_t* cr = cairo_create(surface);
        cairo_select_font_face(cr, "Courier New", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 9);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int page = 0; page < PAGES; ++page) {
            for (int line = 0; line < LINES; ++line) {
                cairo_move_to(cr, 0.2 * 72, (0.5 + 0.75 / 8 + line / 8.0) * 72);
                cairo_show_text(cr, lines[size_t(page * LINES + line)].c_str());
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) state.SkipWithError("cairo failed");
        cairo_surface_destroy(surface);
    }
    std::remove(path.c_str());
    state.counters["pages_per_s"] = benchmark::Counter(double(PAGES) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PrintLayoutPass)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(PrintLayoutRecording)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(PrintReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(CairoPeerToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);
