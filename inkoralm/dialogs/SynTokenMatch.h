// Token matching: the partner of a paired token at a text position (an
// opening bracket or keyword and its closing one), found with the
// highlighter's tokens so that words inside strings and comments never pair.
//
// The text is seen through TSynTokenText: its lines and the highlighter's
// range at the start of each line (what the editing control keeps per line).
// Positions are 1-based (column = byte index + 1, line = line index + 1).
//
// Results of FindMatchingToken:
//    0  no paired token at the position
//    1  an open token whose partner was not found
//   -1  a close token whose partner was not found
//    2  an open token with its partner
//   -2  a close token with its partner
// Callers paint the open token unless the result is -1 and the close token
// unless it is 1, in the matched colour for 2 and -2.
#pragma once

#include "dialogs/SynEditHighlighter.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// One pair definition (tokens in lower case).
struct TSynTokenMatch {
    std::string OpenToken;
    std::string CloseToken;
    int TokenKind = 0;
};

struct TSynTokenPos {
    int Char = 0;  // 1-based column
    int Line = 0;  // 1-based line
    bool operator==(const TSynTokenPos&) const = default;
};

struct TSynTokenMatched {
    std::string OpenToken;
    std::string CloseToken;
    TSynTokenPos OpenTokenPos;
    TSynTokenPos CloseTokenPos;
    int TokenKind = 0;
    TSynHighlighterAttributes* TokenAttri = nullptr;
};

// The lines being searched.
class TSynTokenText {
public:
    virtual ~TSynTokenText() = default;
    virtual int LineCount() const = 0;
    virtual std::string_view Line(int index) const = 0;
    // The highlighter's range at the start of the line (0 for line 0).
    virtual intptr_t RangeAtStart(int index) const = 0;
};

// Lines in memory; the ranges are scanned once, on first need.
class TSynTokenLines : public TSynTokenText {
public:
    TSynTokenLines(TSynCustomHighlighter& highlighter, std::vector<std::string> lines);
    int LineCount() const override { return int(m_lines.size()); }
    std::string_view Line(int index) const override { return m_lines[size_t(index)]; }
    intptr_t RangeAtStart(int index) const override;

private:
    TSynCustomHighlighter& m_highlighter;
    std::vector<std::string> m_lines;
    mutable std::vector<intptr_t> m_ranges;
};

int FindMatchingToken(TSynCustomHighlighter* highlighter, const TSynTokenText& text, TSynTokenPos position,
                      std::span<const TSynTokenMatch> definitions, TSynTokenMatched& matched);
// As FindMatchingToken; when that finds nothing and the column is above 1,
// once more one column to the left (the caret just after a token counts).
int FindMatchingTokenNear(TSynCustomHighlighter* highlighter, const TSynTokenText& text, TSynTokenPos position,
                          std::span<const TSynTokenMatch> definitions, TSynTokenMatched& matched);

// A Ctrl+click: the press and the release are within 4 pixels of each other.
bool IsTokenClick(int downX, int downY, int upX, int upY);

}  // namespace inkora
