// The grid's and the list's answers to the client's key codes.
#include "gridkeys.h"

#include <gtest/gtest.h>

using namespace lmclient;

TEST(GridKeys, GridAndListReportMovesWithTheirOwnExitCodes) {
    using K = GridKeyResult;
    struct Case {
        int key;
        bool list, protect;
        K::Kind kind;
        int exit;
        bool shift, control, beep, pending, toggle;
    } cases[] = {
        {6, false, false, K::FIELD_EDITOR, 0, false, false, false, false, false},     // Page Down
        {0x6300, true, false, K::FIELD_EDITOR, 0, false, false, false, false, false},  // Escape
        {13, false, false, K::LEAVE, 0, false, false, false, false, false},
        {5, true, false, K::LEAVE, 113, false, false, false, false, false},
        {23, false, false, K::LEAVE, 112, false, false, false, false, false},
        {9, true, false, K::LEAVE, 110, false, false, false, false, false},
        {14, false, false, K::LEAVE, 103, false, false, false, false, false},  // Left
        {14, true, false, K::LEAVE, 108, false, false, false, false, false},
        {12, false, false, K::LEAVE, 116, false, false, false, false, false},  // Right
        {12, true, false, K::LEAVE, 109, false, false, false, false, false},
        {11, false, false, K::LEAVE, 102, false, false, false, false, false},  // Up
        {11, true, false, K::LEAVE, 105, false, false, false, false, false},
        {10, false, false, K::LEAVE, 104, false, false, false, false, false},  // Down
        {20, true, false, K::LEAVE, 106, false, false, false, false, false},
        {0x7D00, false, false, K::LEAVE, 125, false, false, false, false, false},  // wheel
        {0xA200, false, false, K::LEAVE, 102, true, false, false, false, false},
        {0xA800, true, false, K::LEAVE, 91, true, false, false, false, false},
        {0xC100, true, false, K::LEAVE, 109, false, true, false, false, false},
        {0xB100, false, false, K::LEAVE, 201, false, false, false, false, false},  // double click
        {0x0500, false, false, K::LEAVE, 5, false, false, false, false, false},    // F5
        {'a', false, false, K::LEAVE, 207, false, false, false, true, false},      // a letter starts editing
        {'a', false, true, K::CONSUMED, 0, false, false, true, false, false},      // PROTECT beeps
        {'a', true, false, K::CONSUMED, 0, false, false, false, false, false},     // a list ignores it
        {32, true, false, K::CONSUMED, 0, false, false, false, false, true},       // Space toggles the row
        {32, false, false, K::LEAVE, 207, false, false, false, true, false},
        {0xCE00, true, false, K::LEAVE, 206, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        GridKeyResult r = classifyGridKey(c.list, c.key, c.protect);
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << (c.list ? " list" : " grid"));
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::LEAVE) {
            EXPECT_EQ(r.exitCode, c.exit);
        }
        EXPECT_EQ(r.shiftExtend, c.shift);
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(r.beep, c.beep);
        EXPECT_EQ(r.pending, c.pending);
        EXPECT_EQ(r.toggleRow, c.toggle);
    }
}
