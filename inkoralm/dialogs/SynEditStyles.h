// Styles of the editing control from a highlighter, without the toolkit.
//
// The editing control keeps one style byte per byte of its UTF-8 text and a
// table of styles (font and colours). A highlighter's attributes become style
// numbers 1, 2, ... in attribute-list order (the control's predefined styles
// 32..39 are skipped); style 0 is the editor's own font and colours, for
// tokens without attribute and for line ends.
//
// StyleUtf8Lines runs the token protocol over whole lines of the control's
// text: each line is turned into the file's single-byte text (every code
// point is one byte, kw/kwCp1252.h; a code point without a byte, or a
// malformed sequence, counts as one "?"), scanned, and its token styles are
// spread back over the UTF-8 bytes. The range at the end of each line is
// returned so that a later call can start at any line.
#pragma once

#include "dialogs/SynEditHighlighter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inkora {

// The style number of the attribute at a place of the attribute list.
constexpr int StyleOfAttributeIndex(int index) {
    int style = index + 1;
    return style >= 32 ? style + 8 : style;
}
// The highest style number a highlighter can use.
constexpr int MAX_ATTRIBUTE_STYLES = 255 - 8;

class TStyleMap {
public:
    TStyleMap() = default;
    explicit TStyleMap(const TSynCustomHighlighter& highlighter) : m_highlighter(&highlighter) {}
    // The style of an attribute; 0 for none or one the highlighter does not own.
    uint8_t StyleOf(const TSynHighlighterAttributes* attribute) const {
        if (attribute == nullptr || attribute->Owner() != m_highlighter ||
            attribute->Index() >= MAX_ATTRIBUTE_STYLES)
            return 0;
        return uint8_t(StyleOfAttributeIndex(attribute->Index()));
    }

private:
    const TSynCustomHighlighter* m_highlighter = nullptr;
};

// Styles the lines of utf8, which starts at the start of line firstLine and
// ends after a line end or at the end of the document (endsDocument; an
// empty last line after a final line end is then scanned too). startRange
// is the range at the end of the line before (line 0 starts from
// ResetRange). Appends one style per byte to styles and the range at the end
// of each line to lineEndRanges.
void StyleUtf8Lines(TSynCustomHighlighter& highlighter, const TStyleMap& map, std::string_view utf8,
                    int firstLine, intptr_t startRange, bool endsDocument, std::string& styles,
                    std::vector<intptr_t>& lineEndRanges);

// The length of a line end at position (CR LF 2, CR or LF 1, else 0).
inline int LineEndLength(std::string_view text, size_t position) {
    if (position >= text.size()) return 0;
    if (text[position] == '\n') return 1;
    if (text[position] != '\r') return 0;
    return position + 1 < text.size() && text[position + 1] == '\n' ? 2 : 1;
}

}  // namespace inkora
