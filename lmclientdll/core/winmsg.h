// The window-message command (DLLCALL_CALL with sub-code 129): a small
// built-in command set on the desktop's windows (titles, keys typed into
// the foreground window, window order and state) and the clipboard text.
// Its results are written back into the argument descriptors.
#pragma once

#include "dllcall.h"

namespace lmclient {

// Runs the sub-command named by argument 0: its error (412 for an unknown
// name), also stored into record[0] when that is still 0.
int windowMessageCommand(int32_t count, LmDllArgument* arguments, int32_t* record);

// Tests: the key pause back to its value at load.
void resetWindowMessageState();

}  // namespace lmclient
