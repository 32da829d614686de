// Edits of a document that a tool computes and the editor applies inside
// one undo block (renumbering, renaming, zero-filling short line numbers).
// Positions are byte offsets of the single-byte (CP1252) text; each edit's
// position is in the text as the edits before it left it, so the editor
// replays them in order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace inkora {

struct TTextEdit {
    int Position = 0;
    int Length = 0;
    std::string Text;
    bool operator==(const TTextEdit&) const = default;
};

// The text after the edits, applied in order; an edit outside the text is
// clipped to it. Edits that move forward through the text are applied in
// one pass (a rename with an edit on every line stays linear); an edit
// before the previous one costs a copy of the text.
inline std::string ApplyTextEdits(std::string text, const std::vector<TTextEdit>& edits) {
    std::string out;  // the text up to the last edit's end
    size_t source = 0;  // where the rest of the text starts in text
    for (const TTextEdit& edit : edits) {
        size_t position = size_t(std::max(edit.Position, 0));
        if (position < out.size()) {
            // Backwards: go on from the text as it stands.
            out.append(text, source, std::string::npos);
            text = std::move(out);
            out.clear();
            source = 0;
        }
        size_t copied = std::min(position - out.size(), text.size() - source);
        out.append(text, source, copied);
        source += copied;
        size_t length = std::min(size_t(std::max(edit.Length, 0)), text.size() - source);
        source += length;
        out += edit.Text;
    }
    out.append(text, source, std::string::npos);
    return out;
}

// The selection [start, end) widened to whole lines: from the start of its
// first line to the end of its last line (without that line's break). A
// selection that ends at the start of a line does not take that line. An
// empty selection gives 0 and 0.
inline void SelectWholeLines(const std::string& text, int& start, int& end) {
    if (start > end) std::swap(start, end);
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, 0, int(text.size()));
    if (start == end) {
        start = end = 0;
        return;
    }
    if (end > start && (text[size_t(end) - 1] == '\n')) --end;
    if (end > start && (text[size_t(end) - 1] == '\r')) --end;
    while (start > 0 && text[size_t(start) - 1] != '\n') --start;
    while (end < int(text.size()) && text[size_t(end)] != '\r' && text[size_t(end)] != '\n') ++end;
}

}  // namespace inkora
