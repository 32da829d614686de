// Identifier refactoring of Lumora source: renames a variable, a label or a
// labelled form, in the selected block or the whole document, by token kind
// and context (a label's declaration and the references after GOTO, GOSUB
// and the condition words; a form's declaration and its uses after USING).
// The editor applies the edits inside one undo block.
#pragma once

#include "LMTextEdits.h"

#include <string>
#include <vector>

namespace inkora {

// The item types of the rename commands.
constexpr int REFACTOR_VARIABLE = 1;
constexpr int REFACTOR_LABEL = 2;
constexpr int REFACTOR_FORM = 3;

// The scopes of the refactoring dialog.
constexpr int SCOPE_SELECTED_BLOCK = 0;
constexpr int SCOPE_CURRENT_DOCUMENT = 1;
constexpr int SCOPE_ALL_DOCUMENTS = 2;

struct TLMRefactorResult {
    std::vector<TTextEdit> Edits;
    std::string Text;     // the document after the edits
    std::string Message;  // shown to the user when not empty; then nothing changed
};

// The caption suffix of the refactoring dialog for an item type ("Variable",
// "Label", "Form"; empty for another type).
std::string RefactorItemName(int itemType);

// Renames oldName (compared without regard to case) to newName as typed.
// A selection-scope rename widens [selStart, selEnd) to whole lines; without
// a selection the current document is the scope.
TLMRefactorResult RefactorIdentifier(const std::string& text, int selStart, int selEnd, int itemType,
                                     const std::string& oldName, const std::string& newName, int scope);

}  // namespace inkora
