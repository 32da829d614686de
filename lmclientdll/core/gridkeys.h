// How the grid and list controls take the client's key codes while their
// field is in input: a key the field editor handles, a key the control
// consumes, or a key that leaves the field with an exit code (the grid
// reports moves as 102/103/104/116, the list as 105/106/108/109).
#pragma once

#include <cstdint>

namespace lmclient {

struct GridKeyResult {
    enum Kind { FIELD_EDITOR = 0, CONSUMED = 1, LEAVE = 2 } kind = FIELD_EDITOR;
    int exitCode = 0;
    bool shiftExtend = false;  // a shifted movement: extends the selection
    bool control = false;      // a movement with Control: no force
    bool beep = false;         // a key the protected grid refuses
    bool pending = false;      // the key is read again by the next input
    bool toggleRow = false;    // the list's Space: the cursor row's selection
};

// list: the list control's table; protect: the field has PROTECT.
GridKeyResult classifyGridKey(bool list, int32_t keyCode, bool protect);

}  // namespace lmclient
