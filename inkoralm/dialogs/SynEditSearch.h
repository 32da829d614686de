// The plain search engine of the editing control (TSynEditSearch) and the
// control's search-and-replace walk (SearchReplace) over a text buffer: the
// lines of a document as single-byte texts, its caret and selection, and the
// replacement of a found text. The control adapter in the shell maps the
// buffer onto the editing control; tests use a buffer in memory.
#pragma once

#include "dialogs/SynEditPCRESearch.h"

#include <functional>
#include <string>
#include <vector>

namespace inkora {

// Plain text: every occurrence, left to right, not overlapping.
class TSynEditSearch : public TSynEditSearchCustom {
public:
    std::string GetPattern() const override { return m_pattern; }
    void SetPattern(const std::string& value) override { m_pattern = value; }
    int GetLength(int index) const override { return m_lengths.at(size_t(index)); }
    int GetResult(int index) const override { return m_positions.at(size_t(index)); }
    int ResultCount() const override { return int(m_positions.size()); }
    void SetOptions(TSynSearchOptions value) override { m_options = value; }
    int FindAll(std::string_view text) override;
    std::string Replace(std::string_view, std::string_view replacement) override { return std::string(replacement); }

private:
    std::string m_pattern;
    TSynSearchOptions m_options = 0;
    std::vector<int> m_positions;
    std::vector<int> m_lengths;
};

// A place in the text: 0-based line, 0-based byte column.
struct TBufferCoord {
    int Line = 0;
    int Char = 0;
    bool operator<(const TBufferCoord& other) const {
        return Line != other.Line ? Line < other.Line : Char < other.Char;
    }
    bool operator==(const TBufferCoord&) const = default;
};

class TSynSearchBuffer {
public:
    virtual ~TSynSearchBuffer() = default;
    virtual int LineCount() const = 0;
    virtual std::string Line(int index) const = 0;
    virtual TBufferCoord BlockBegin() const = 0;
    virtual TBufferCoord BlockEnd() const = 0;
    virtual TBufferCoord Caret() const = 0;
    // Selects [begin, end) with the caret at `caret`.
    virtual void Select(TBufferCoord begin, TBufferCoord end, TBufferCoord caret) = 0;
    // Replaces [begin, begin + length) of one line; the text may hold line breaks.
    virtual void Replace(TBufferCoord begin, int length, const std::string& text) = 0;
};

// The answers of the prompt on replace.
enum class TReplaceAnswer { Replace, Skip, ReplaceAll, Cancel };

// Searches (and replaces) as the editing control does; the number of hits
// found or replaced. Without replace, the first hit is selected. A prompt
// gets the hit selected first.
int SearchReplace(TSynSearchBuffer& buffer, TSynEditSearchCustom& engine, const std::string& search,
                  const std::string& replace, TSynSearchOptions options,
                  const std::function<TReplaceAnswer(TBufferCoord, const std::string&)>& prompt = {});

}  // namespace inkora
