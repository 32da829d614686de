#include "LMRenumber.h"

#include "LMLintWalk.h"
#include "SynHighlighterLM.h"
#include "kw/kwCp1252.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace inkora {

const char* const RENUM_REFUSED_MESSAGE =
    "Can't do renum with that set of parameters.\r\n\r\nPlease modify parameters and try renum again.";

namespace {

// Keywords followed by one line reference, unless they name an ON condition.
// THEN and ELSE are among them: IF X THEN 30 ELSE 40 jumps as GOTO does.
bool singleReferenceKeyword(std::string_view word) {
    static const std::unordered_set<std::string_view> words = {
        "conv",    "duprec", "eof",   "error", "event",   "exit",  "help",
        "ioerr",   "locked", "nokey", "none",  "norec",   "oflow", "pageoflow",
        "restore", "soflow", "using", "zdiv",  "timeout", "then",  "else"};
    return words.count(word) != 0;
}

struct HistoryView {
    TSynLumoraSyn& syn;
    // Entry i before the current token (1 = the previous one), lower case.
    std::string Low(int i) const { return kw::lowerCase(syn.GetHistoryToken(i).Text); }
    TtkTokenKind Kind(int i) const { return syn.GetHistoryToken(i).Kind; }
};

// DISPLAY earlier on the same physical line, as far back as the history reaches.
bool displayEarlierOnLine(TSynLumoraSyn& syn) {
    for (int i = 1; i < syn.GetHistorySize(); ++i) {
        TTokenHistoryEntry entry = syn.GetHistoryToken(i);
        if (entry.Kind == tkNull || entry.Kind == tkLineContinuation || entry.Kind == tkLineNumber ||
            entry.Kind == tkEOL)
            return false;
        if (entry.Kind == tkKey && kw::sameTextIgnoreCase(entry.Text, "display")) return true;
    }
    return false;
}

}  // namespace

TLMRenumberResult RenumberLines(const std::string& text, int selStart, int selEnd, int newStart, int step,
                                bool blockMode) {
    TLMRenumberResult result;
    result.Text = text;
    int blockStart = selStart, blockEnd = selEnd;
    SelectWholeLines(text, blockStart, blockEnd);
    if (blockStart == blockEnd) return result;  // no selection: nothing to renumber

    // First pass: the line numbers of the block.
    std::string block = text.substr(size_t(blockStart), size_t(blockEnd - blockStart));
    std::unordered_map<std::string, std::string> renumbered;  // old five digits -> new number
    std::string newBlock;
    newBlock.reserve(block.size() + 64);
    TSynLumoraSyn syn;
    syn.SetHistorySize(30);
    syn.ResetRange();
    syn.SetLine(block, 0);
    long long number = newStart;
    for (; syn.GetTokenKindByte() != tkNull; syn.Next()) {
        std::string token = syn.GetToken();
        if (syn.GetTokenKindByte() != tkLineNumber) {
            newBlock += token;
            continue;
        }
        if (number < 0 || number > 99999 || step < 1) {
            result.Message = RENUM_REFUSED_MESSAGE;
            return result;
        }
        std::string padded = PadLineNumber(std::to_string(number));
        renumbered.emplace(PadLineNumber(token),
                           std::to_string(number));  // the first of equal old numbers wins
        newBlock += padded;
        number += step;
    }
    result.Edits.push_back({blockStart, blockEnd - blockStart, newBlock});
    std::string document = text.substr(0, size_t(blockStart)) + newBlock + text.substr(size_t(blockEnd));

    // Second pass: the references, in the renumbered block or the whole text.
    // The whole renumbered block is scanned, also where it grew (short
    // numbers became five digits).
    std::string scanned = blockMode ? newBlock : document;
    int base = blockMode ? blockStart : 0;
    int offset = 0;
    std::vector<TTextEdit> references;  // the rewritten references, in order
    enum { None, Single, List } expected = None;
    int spaces = 0;
    syn.ClearTokenHistory();
    syn.ResetRange();
    syn.SetLine(scanned, 0);
    HistoryView history{syn};
    for (; syn.GetTokenKindByte() != tkNull; syn.Next()) {
        TtkTokenKind kind = syn.GetTokenKindByte();
        switch (kind) {
            case tkKey: {
                if (expected == Single) expected = None;
                if (expected != None) break;
                std::string word = kw::lowerCase(syn.GetToken());
                if (word == "goto" || word == "gosub") {
                    expected = List;
                    spaces = 0;
                } else if (singleReferenceKeyword(word) && history.Low(2) != "on") {
                    if (word == "event" && !displayEarlierOnLine(syn)) break;
                    if (word == "help") {
                        int i = 1;
                        while (history.Kind(i) == tkSpace) ++i;
                        if (history.Low(i) == ",") break;
                    }
                    expected = Single;
                    spaces = 0;
                }
                break;
            }
            case tkLineContinuation:
            case tkLineNumber:
            case tkEOL:
                expected = None;
                break;
            case tkSpace:
                if (expected != None && ++spaces > 1) expected = None;
                break;
            case tkNumber: {
                if (expected == None) break;
                std::string token = syn.GetToken();
                auto found = renumbered.find(PadLineNumber(token));
                if (found != renumbered.end()) {
                    int position = syn.GetTokenPos() + offset + base;
                    references.push_back({position, int(token.size()), found->second});
                    offset += int(found->second.size()) - int(token.size());
                } else if (blockMode) {
                    ++result.Unresolved;
                }
                break;
            }
            case tkSymbol:
                if (expected == None) break;
                if (syn.GetToken() == ",") {
                    if (spaces > 0) --spaces;
                    if (expected == Single) expected = None;
                } else {
                    expected = None;
                }
                break;
            case tkIdentifier:
                if (expected == Single) expected = None;
                break;
            default:
                break;
        }
    }
    result.Text = ApplyTextEdits(std::move(document), references);
    result.Edits.insert(result.Edits.end(), references.begin(), references.end());
    if (result.Unresolved > 0)
        result.Message = std::to_string(result.Unresolved) + " unreferenced number" +
                         (result.Unresolved == 1 ? "" : "s") +
                         " found in the re-numbered block that could not be resolved";
    return result;
}

}  // namespace inkora
