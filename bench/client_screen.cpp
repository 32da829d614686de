// The graphical client's character screen without a display: printing lines
// into the grid through the screen actions (each line scrolls the screen),
// and composing a full 80x25 screen of pixels (what a full repaint copies).
// Peer figure (client.md): a full 80x25 repaint with 25 DrawText runs takes
// 2.3-4.7 ms on screen; the goal is at most 5 ms.
#include "screen.h"
#include "serialize.h"
#include "textpaint.h"
#include "textwin.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace lmclient;

namespace {

void setUpScreen() {
    clearAllScreenChains();
    resetScreenDefaults();
    newScreenChain(1);
    MainWindowRequestView request;
    setupMainWindow(nullptr, request);
}

void BM_PrintLinesThatScroll(benchmark::State& state) {
    setUpScreen();
    std::string line = "Line 12345 of the output, long enough to look like a report line\n";
    WindowChannel channel;
    channel.height = 24, channel.width = 80;
    channel.attribute = normalAttribute();
    ClientWindow* window = storeWindowChannel(channel);
    for (auto _ : state) doScreenAction(window, SCR_PRINT, -1, -2, 1000, 0, nullptr, &line, 0);
    state.SetItemsProcessed(state.iterations());
    clearAllScreenChains();
}
BENCHMARK(BM_PrintLinesThatScroll);

void BM_ComposeFullScreen(benchmark::State& state) {
    setUpScreen();
    TextGrid& grid = *currentScreenChain()->textWin;
    std::string text(80, 'x');
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 80; ++c) text[size_t(c)] = char('!' + (r * 80 + c) % 90);
        ScreenAttribute attribute;
        attribute.flags = uint32_t(0x07 + (r % 7) * 0x10);
        grid.writeCells(r, 0, 80, reinterpret_cast<const uint8_t*>(text.data()), attribute, 0);
    }
    CellRaster raster;
    // Glyphs like a font's: about a third of each cell covered, with edges.
    raster.renderer = [](uint8_t c, int, int w, int h, uint8_t* coverage) {
        for (int y = h / 5; y < h * 4 / 5; ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x) coverage[y * w + x] = uint8_t((x + y + c) % 3 ? 255 : 128);
    };
    raster.setGeometry(24, 80, 15, 28);  // 1200 x 672 pixels
    for (auto _ : state) {
        grid.markAll();
        raster.compose(grid, nullptr);
        benchmark::DoNotOptimize(raster.pixels());
    }
    clearAllScreenChains();
}
BENCHMARK(BM_ComposeFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
