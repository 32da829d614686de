// The looks of the field controls as shared toolkit style sheets.
//
// On GTK 3 the toolkit's colour setters build a style sheet of the
// control's own and parse it at every change; a screen whose past fields
// turn grey and back at every request spends most of its time there. Here
// each distinct look (text and background colour) gets one sheet, parsed
// once and registered for the display under a generated style class; a
// control changes its look by changing its class, which parses nothing.
#pragma once

#include <wx/colour.h>
#include <wx/window.h>

namespace lmclient::wx {

// Gives a single-line text control the look: its class replaces the one it
// had. False when the toolkit offers no style classes (the caller then uses
// the toolkit's setters). The toolkit's own colours of the control stay
// unset: its style sheet of the control would otherwise override the class
// whenever it is made again (for a new font). Test builds tell "look sheets
// N" when the Nth sheet was parsed.
bool showLookStyle(wxWindow& window, const wxColour& foreground, const wxColour& background);

}  // namespace lmclient::wx
