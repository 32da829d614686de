// The grid control on a display (run under Xvfb): 100,000 rows x 5 columns
// loaded with "=" from program arrays up to the first paint, and a heading
// click's sort up to the repaint, next to the peer: a plain wxGrid over a
// virtual table of the same texts (filled, painted, sorted by an index
// vector). Goals: load at most 5x the peer, sort at most 3x.
#include "gridcontrol.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace lmclient;

namespace {

constexpr int ROWS = 100000, COLUMNS = 5;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peer's table: the texts in a vector, rows through an order vector.
struct PeerTable : wxGridTableBase {
    std::vector<std::vector<std::string>> texts;
    std::vector<int> order;
    int GetNumberRows() override { return int(order.size()); }
    int GetNumberCols() override { return COLUMNS; }
    wxString GetValue(int row, int col) override { return wxString(texts[size_t(col)][size_t(order[size_t(row)])]); }
    void SetValue(int, int, const wxString&) override {}
};

struct Data {
    std::vector<ProgramValue> arrays;
    std::vector<std::vector<std::string>> texts;
};

Data makeData() {
    Data d;
    std::mt19937 random(7);
    d.arrays.resize(COLUMNS);
    d.texts.resize(COLUMNS);
    for (int c = 0; c < COLUMNS; ++c) {
        ProgramValue& a = d.arrays[size_t(c)];
        a.flags = 1 | (c < 2 ? ProgramValue::STRING : 0);
        a.maxLength = 20;
        a.dimensions = {ROWS};
        for (int r = 0; r < ROWS; ++r) {
            if (c < 2) {
                a.strings.push_back("name" + std::to_string(random() % 1000000));
                d.texts[size_t(c)].push_back(a.strings.back());
            } else {
                a.numbers.push_back(double(random() % 100000) / 100);
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", a.numbers.back());
                d.texts[size_t(c)].push_back(text);
            }
        }
    }
    return d;
}

void paint(wxWindow* window) {
    window->Refresh();
    window->Update();
    wxTheApp->Yield(true);
}

// Median of a few rounds.
template <typename F> double median(int rounds, F f) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(f());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    Data data = makeData();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(800, 600));
    frame->Show();
    for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);

    double ourLoad = median(5, [&] {
        auto start = std::chrono::steady_clock::now();
        auto* g = wx::makeGridControl(frame, wxPoint(0, 0), wxSize(800, 600));
        ProgramValue h, w, s;
        h.flags = s.flags = 1 | ProgramValue::STRING;
        h.maxLength = s.maxLength = 20;
        w.flags = 1;
        for (int c = 0; c < COLUMNS; ++c) {
            h.strings.push_back("Col" + std::to_string(c));
            w.numbers.push_back(12);
            s.strings.push_back(c < 2 ? "C 20" : "N 10.2");
        }
        h.dimensions = w.dimensions = s.dimensions = {COLUMNS};
        MultiDataField headers;
        headers.use = MD_HEADERS;
        headers.arrays = {&h, &w, &s};
        g->showData(headers);
        MultiDataField contents;
        contents.use = MD_CONTENTS;
        for (auto& a : data.arrays) contents.arrays.push_back(&a);
        g->showData(contents);
        paint(g);
        double t = seconds(start);
        g->Destroy();
        return t;
    });
    auto* g = wx::makeGridControl(frame, wxPoint(0, 0), wxSize(800, 600));
    {
        ProgramValue h, w, s;
        h.flags = s.flags = 1 | ProgramValue::STRING;
        h.maxLength = s.maxLength = 20;
        w.flags = 1;
        for (int c = 0; c < COLUMNS; ++c) {
            h.strings.push_back("Col" + std::to_string(c));
            w.numbers.push_back(12);
            s.strings.push_back(c < 2 ? "C 20" : "N 10.2");
        }
        h.dimensions = w.dimensions = s.dimensions = {COLUMNS};
        MultiDataField headers;
        headers.use = MD_HEADERS;
        headers.arrays = {&h, &w, &s};
        g->showData(headers);
        MultiDataField contents;
        contents.use = MD_CONTENTS;
        for (auto& a : data.arrays) contents.arrays.push_back(&a);
        g->showData(contents);
        paint(g);
    }
    int column = 0;
    double ourSort = median(5, [&] {
        auto start = std::chrono::steady_clock::now();
        g->headingClicked(column);
        paint(g->grid());
        return seconds(start);
    });
    g->Destroy();

    double peerLoad = median(5, [&] {
        auto start = std::chrono::steady_clock::now();
        auto* grid = new wxGrid(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
        auto* table = new PeerTable;
        table->texts = data.texts;
        table->order.resize(ROWS);
        std::iota(table->order.begin(), table->order.end(), 0);
        grid->SetTable(table, true);
        paint(grid);
        double t = seconds(start);
        grid->Destroy();
        return t;
    });
    auto* grid = new wxGrid(frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    auto* table = new PeerTable;
    table->texts = data.texts;
    table->order.resize(ROWS);
    std::iota(table->order.begin(), table->order.end(), 0);
    grid->SetTable(table, true);
    paint(grid);
    bool ascending = true;
    double peerSort = median(5, [&] {
        auto start = std::chrono::steady_clock::now();
        const auto& keys = table->texts[0];
        std::stable_sort(table->order.begin(), table->order.end(), [&](int a, int b) {
            return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
        });
        ascending = !ascending;
        grid->ForceRefresh();
        paint(grid);
        return seconds(start);
    });
    std::printf("load to first paint: grid control %.1f ms, plain wxGrid %.1f ms (%.2fx)\n", ourLoad * 1000,
                peerLoad * 1000, ourLoad / peerLoad);
    std::printf("heading-click sort to repaint: grid control %.1f ms, plain wxGrid %.1f ms (%.2fx)\n", ourSort * 1000,
                peerSort * 1000, ourSort / peerSort);
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
