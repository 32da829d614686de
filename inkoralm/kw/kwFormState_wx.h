// Keeping a toolkit window on a monitor.
#pragma once

#include <wx/toplevel.h>

namespace kw {

// Moves the window fully onto the nearest monitor when it lies on none.
void EnsureFormOnScreen(wxTopLevelWindow& form);

}  // namespace kw
