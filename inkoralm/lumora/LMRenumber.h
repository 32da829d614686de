// Line renumbering of Lumora source: the numbered lines of a block get new
// numbers from a start value in fixed steps, and the references to the old
// numbers (GOTO and GOSUB lists, ON ... GOTO, THEN n, ELSE n, the single
// references of USING, EOF, NOKEY, ERROR and the other condition words) are
// rewritten, inside the block only or in the whole document.
//
// The editor runs it on the active document (selection widened to whole
// lines) and applies the edits inside one undo block while lint passes are
// suspended; nothing here touches a window.
#pragma once

#include "LMTextEdits.h"

#include <string>
#include <vector>

namespace inkora {

struct TLMRenumberResult {
    // Nothing changes when Edits is empty; Message (when not empty) is the
    // information the user is shown.
    std::vector<TTextEdit> Edits;
    std::string Text;  // the document after the edits
    int Unresolved = 0;
    std::string Message;
};

// The message of a refusal (a number would leave 0 .. 99999).
extern const char* const RENUM_REFUSED_MESSAGE;

// Renumbers the lines of the selection [selStart, selEnd) of text.
// blockMode: references are rewritten inside the block only, and those to
// numbers outside it are counted as unresolved.
TLMRenumberResult RenumberLines(const std::string& text, int selStart, int selEnd, int newStart, int step,
                                bool blockMode);

}  // namespace inkora
