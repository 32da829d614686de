// Source text from anywhere (files the editor opens, pasted text): the
// tokenizer must cover every byte exactly once, in order, and finish, in
// both the document form (lint, renumbering) and the line form (the editing
// control, with the range carried); the user-defined and stock scanners and
// the control's styles must do the same.
#include "dialogs/SynEditStyles.h"
#include "dialogs/SynHighlighterAny.h"
#include "dialogs/SynHighlighterStock.h"
#include "lumora/SynHighlighterLM.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Scans the text and checks that the tokens tile it; returns the range at its end.
intptr_t scanChecked(inkora::TSynCustomHighlighter& highlighter, std::string_view text) {
    highlighter.SetLine(text, 0);
    int expected = 0;
    size_t guard = 2 * text.size() + 16;
    while (!highlighter.GetEol()) {
        if (highlighter.GetTokenPos() != expected || highlighter.GetTokenLength() <= 0 || --guard == 0)
            std::abort();
        expected += highlighter.GetTokenLength();
        highlighter.Next();
    }
    if (highlighter.GetTokenPos() != int(text.size()) || expected != int(text.size())) std::abort();
    return highlighter.GetRange();
}

// The text cut into lines at CR, LF and CR LF, scanned one after another.
void scanLines(inkora::TSynCustomHighlighter& highlighter, std::string_view text) {
    highlighter.ResetRange();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        highlighter.SetRange(scanChecked(highlighter, text.substr(start, end - start)));
        if (end == text.size()) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    inkora::TSynLumoraSyn lumora;
    lumora.SetHistorySize(30);
    lumora.ResetRange();
    scanChecked(lumora, text);
    scanLines(lumora, text);
    // Looking back and ahead never moves the scanner.
    lumora.SetLine(text, 0);
    int position = lumora.GetTokenPos();
    (void)lumora.GetHistoryToken(-3);
    (void)lumora.GetHistoryToken(29);
    if (lumora.GetTokenPos() != position) std::abort();

    // A user-defined highlighter with every switch, and one stock scanner per input.
    inkora::TSynAnySyn any;
    std::vector<std::string> words = {"begin", "rem"};
    any.SetKeyWords(words);
    any.SetComments(0x1FF);
    any.SetMarkup(true);
    any.SetEntity(true);
    any.ActiveDot = true;
    any.SetStringDelim(3);
    scanLines(any, text);
    const auto& row = inkora::STOCK_HIGHLIGHTERS[size > 0 ? data[0] % inkora::STOCK_HIGHLIGHTER_COUNT : 0];
    if (row.language != nullptr) {
        inkora::TSynStockSyn stock(row);
        scanLines(stock, text);
    }

    // The control's styles: one per byte, whatever the UTF-8.
    std::string styles;
    std::vector<intptr_t> ranges;
    inkora::StyleUtf8Lines(lumora, inkora::TStyleMap(lumora), text, 0, 0, true, styles, ranges);
    if (styles.size() != size) std::abort();
    return 0;
}
