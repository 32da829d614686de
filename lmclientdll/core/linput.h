// Line input (LINPUT_CALL): a temporary field at the bottom of a window.
#pragma once

#include "remote.h"
#include "screen.h"

#include <cstdint>
#include <string>

namespace lmclient {

// The field of a line input: its length and its first row in the window.
struct LineGeometry {
    int length = 0;
    int startRow = 0;
};
// A request for fewer characters than a row gets one full row; more than
// the window holds is cut to the window; never more than the buffer holds.
LineGeometry lineInputGeometry(int rows, int columns, int requested, int capacity);

// One line input into the buffer (its size is the capacity, its bytes the
// initial text): 0 or an error (9999, 10010, 10022, 10000 for help);
// *returnedLength is the field length when text was returned, else 0.
int lineInput(ClientWindow* window, int kind, int requested, int initialCursor, std::string& buffer, int32_t wait,
              int32_t* returnedLength);

void lineInputHandler(const RemoteArgs& args);

}  // namespace lmclient
