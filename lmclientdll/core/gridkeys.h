// How the grid and list controls take the client's key codes while their
// field is in input: a key the field editor handles, a key the control
// consumes, or a key that leaves the field with an exit code (the grid
// reports moves as 102/103/104/116, the list as 105/106/108/109); and how
// such a move then goes to the table's next cell (wrapping at the edges,
// or leaving the field there with LEAVE).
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

class MultiCellModel;

// What a movement of the grid or list does to its table.
struct GridMoveContext {
    bool list = false;
    bool editingInPlace = false;
    bool leave = false;        // LEAVE on the cell field (or the table's leave-at-edges)
    bool control = false;      // the key held Control: no force
    bool shiftExtend = false;  // a shifted move: extends the selection (unless select-one)
    int enterMode = 0;         // 0 DEFAULT, 1 DOWN, 2 RIGHT, 3 NONE (GRID_CURSOR_MOVE)
    int pageRows = 1;          // the control's height in rows - 1
};

// Moves the table's next cell for an exit code from classifyGridKey: true
// when the move was consumed (the field goes on), false when the field ends
// with *exitCode (which may have become 0 at an edge, or 207 to start
// editing with *caret as the caret position).
bool navigateGrid(MultiCellModel& model, const GridMoveContext& context, int* exitCode, int* caret);

}  // namespace lmclient
