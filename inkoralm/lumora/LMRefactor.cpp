#include "LMRefactor.h"

#include "SynHighlighterLM.h"
#include "kw/kwCp1252.h"

#include <string_view>
#include <unordered_set>

namespace inkora {

namespace {

// Keywords after which a label is a jump target (unless they name an ON condition).
bool referenceKeyword(std::string_view word) {
    static const std::unordered_set<std::string_view> words = {
        "conv", "duprec", "eof",   "error",     "event",   "exit",   "help",  "ioerr", "locked",  "nokey",
        "none", "norec",  "oflow", "pageoflow", "restore", "soflow", "using", "zdiv",  "timeout", "fnkey"};
    return words.count(word) != 0;
}

// ^[a-z_][a-z0-9_]*$, with a trailing "$" when dollar.
bool validName(std::string_view name, bool dollar) {
    if (dollar) {
        if (name.empty() || name.back() != '$') return false;
        name.remove_suffix(1);
    }
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace

std::string RefactorItemName(int itemType) {
    switch (itemType) {
        case REFACTOR_VARIABLE:
            return "Variable";
        case REFACTOR_LABEL:
            return "Label";
        case REFACTOR_FORM:
            return "Form";
        default:
            return std::string();
    }
}

TLMRefactorResult RefactorIdentifier(const std::string& text, int selStart, int selEnd, int itemType,
                                     const std::string& oldName, const std::string& newName, int scope) {
    TLMRefactorResult result;
    result.Text = text;
    if (RefactorItemName(itemType).empty()) {
        result.Message = "Unknown Refactoring ItemType(" + std::to_string(itemType) + ")";
        return result;
    }
    std::string oldLow = kw::lowerCase(oldName);
    std::string newLow = kw::lowerCase(newName);
    // The new name must be a name of the same kind, or the program would change meaning.
    TSynLumoraSyn syn;
    bool dollar = itemType == REFACTOR_VARIABLE && !oldLow.empty() && oldLow.back() == '$';
    if (!validName(newLow, dollar) || syn.IsKeyword(newLow)) {
        result.Message = itemType == REFACTOR_VARIABLE ? "Invalid Variable Name [" + newName + "]"
                                                       : "Invalid FORM or Label Name [" + newName + "]";
        return result;
    }
    if (scope == SCOPE_ALL_DOCUMENTS || oldLow.empty()) return result;

    int start = 0;
    int end = int(text.size());
    if (scope == SCOPE_SELECTED_BLOCK && selStart != selEnd) {
        start = selStart;
        end = selEnd;
        SelectWholeLines(text, start, end);
    }
    std::string scanned = text.substr(size_t(start), size_t(end - start));
    if (scanned.empty()) return result;

    std::string labelDecl = oldLow + ":";
    int difference = int(newName.size()) - int(oldLow.size());
    int offset = 0;
    bool reference = false;
    syn.SetHistorySize(30);
    syn.ResetRange();
    syn.SetLine(scanned, 0);
    for (; syn.GetTokenKindByte() != tkNull; syn.Next()) {
        TtkTokenKind kind = syn.GetTokenKindByte();
        std::string low = kw::lowerCase(syn.GetToken());
        bool replace = false;
        switch (itemType) {
            case REFACTOR_VARIABLE:
                replace = (kind == tkIdentifier || kind == tkStringIdentifier) && low == oldLow;
                break;
            case REFACTOR_FORM:
                replace = kind == tkForms
                              ? low == labelDecl
                              : low == oldLow && kw::sameTextIgnoreCase(syn.GetHistoryToken(2).Text, "using");
                break;
            case REFACTOR_LABEL:
                replace = kind == tkLabel ? low == labelDecl : low == oldLow && reference;
                break;
        }
        if (replace) {
            int position = syn.GetTokenPos() + offset + start;
            result.Edits.push_back({position, int(oldLow.size()), newName});
            offset += difference;
        }
        if (kind == tkLineContinuation || kind == tkLineNumber || kind == tkEOL) {
            reference = false;
        } else if (kind == tkKey && !reference) {
            bool onCondition = kw::sameTextIgnoreCase(syn.GetHistoryToken(2).Text, "on");
            reference = low == "goto" || low == "gosub" || (referenceKeyword(low) && !onCondition);
        }
    }
    result.Text = ApplyTextEdits(text, result.Edits);
    return result;
}

}  // namespace inkora
