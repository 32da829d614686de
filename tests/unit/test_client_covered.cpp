// Covered controls: the cover map, the pieces a new window takes over, and
// what a closing window's controls leave on the windows below.
#include "covered.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace lmclient;

namespace {

using PieceRun = std::tuple<int, int, int, int32_t, int>;  // row, column, length, window, data offset

std::vector<PieceRun> asTuples(const std::vector<CoverRun>& runs) {
    std::vector<PieceRun> out;
    for (const CoverRun& r : runs) out.emplace_back(r.row, r.column, r.length, r.window, r.dataOffset);
    return out;
}

}  // namespace

TEST(CoveredControls, ANewWindowTakesTheCoveredCharactersOfALabel) {
    // Window 1 fills the screen; a 30-cell label of it on row 5 from column 10.
    std::vector<ScreenWindowArea> windows = {{1, {0, 0, 23, 79}}};
    CellRect label{5, 10, 5, 39};
    // Window 2 opens over columns 20-29.
    CellRect area{3, 20, 8, 29};
    CoverMap map = buildCoverMap(windows, 2, area);
    EXPECT_EQ(asTuples(coveredRuns(map, label, 1, 2)), (std::vector<PieceRun>{{5, 20, 10, 2, 10}}));
    // Window 3 over columns 25-34 on top of both: from window 1 only where
    // window 1 was on top (30-34), from window 2 what it shows (25-29).
    windows.push_back({2, area});
    CellRect third{4, 25, 6, 34};
    CoverMap map3 = buildCoverMap(windows, 3, third);
    EXPECT_EQ(asTuples(coveredRuns(map3, label, 1, 3)), (std::vector<PieceRun>{{5, 30, 5, 3, 20}}));
    CellRect piece{5, 20, 5, 29};
    EXPECT_EQ(asTuples(coveredRuns(map3, piece, 2, 3)), (std::vector<PieceRun>{{5, 25, 5, 3, 5}}));
    // The inner client window never counts.
    windows.push_back({INNER_CLIENT_WINDOW, {0, 0, 23, 79}});
    EXPECT_EQ(buildCoverMap(windows, 3, third).at(5, 30), 1);
}

TEST(CoveredControls, AClosingWindowsLabelsGoDownWhereNothingAboveHidesThem) {
    // Window 1 below, window 2 closing over columns 20-39, window 3 above it at 30-49.
    std::vector<ScreenWindowArea> windows = {{1, {0, 0, 23, 79}}, {2, {2, 20, 10, 39}}, {3, {0, 30, 23, 49}}};
    CellRect area{2, 20, 10, 39};
    CoverMap below = belowClosingWindow(windows, 2, area);
    EXPECT_EQ(below.at(5, 25), 1);
    EXPECT_EQ(below.at(5, 35), INNER_CLIENT_WINDOW);
    CellRect label{5, 22, 5, 37};  // a label of window 2
    EXPECT_EQ(asTuples(runsGoingDown(below, label)), (std::vector<PieceRun>{{5, 22, 8, 1, 0}}));
    // Nothing of a window that lies outside the area.
    EXPECT_TRUE(runsGoingDown(below, CellRect{12, 0, 12, 10}).empty());
}
