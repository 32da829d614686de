// The edits a Lumora tool computes (renumbering, renaming, zero-filling line
// numbers), made ready for the editing control: the control holds UTF-8
// while the tools work on the document's single-byte (CP1252) text, and an
// edit that rewrites a whole block is cut into one edit per changed run of
// each line, so that the marks and bookmarks of unchanged lines stay where
// they are and the caret does not jump.
#pragma once

#include "LMTextEdits.h"

#include <string>
#include <vector>

namespace inkora {

// An edit whose old and new texts have the same number of lines becomes one
// edit per line that changed, covering only the characters that differ (the
// common start and end of the line kept). Others stay whole. Positions as in
// TTextEdit: each in the text the edits before it left.
std::vector<TTextEdit> RefineEdits(const std::string& text, const std::vector<TTextEdit>& edits);

// The edits of text (single-byte positions and texts) as edits of the same
// document held in UTF-8 by the control: positions, lengths and texts in
// UTF-8 bytes, replayed in order. Refined as RefineEdits does. Edits that
// move forward through the text cost their own length plus the text between
// them; an edit before the previous one costs a copy of the text.
std::vector<TTextEdit> ControlEdits(const std::string& text, const std::vector<TTextEdit>& edits);

}  // namespace inkora
