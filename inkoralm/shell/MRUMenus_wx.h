// The recent lists on screen: the submenus under File > Reopen File and
// Reopen Session, and the file toolbar's drop-down list, whose entries carry
// the pin glyph (a click on the glyph pins or unpins the entry, a click
// elsewhere opens it).
#pragma once

#include "shell/TB2MRUPlus.h"

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxMenu;
class wxWindow;

namespace inkora {

// The glyphs of a pinned and an unpinned entry (16 x 16).
wxBitmap MRUPinGlyph(bool pinned);
// Fills a submenu with the list's entries: unpinned ones, a separator, the
// pinned ones (with the pinned glyph). Choosing an item chooses the entry.
void FillMRUMenu(wxMenu& menu, TTBMRUList& list);
// Shows the drop-down list below a point (screen coordinates).
void ShowMRUPopup(wxWindow* parent, TTBMRUList& list, const wxPoint& where);

}  // namespace inkora
