// What the editor shows of a lint pass, without the toolkit: which editor
// line a Lumora line reference names, the rows of the hints/warnings/errors
// list with its kind filters and reverse order, where a row's double click
// goes, the marks of the editing pane, and the caret's Lumora line.
//
// Line references are five-digit Lumora line numbers ("00100"). A Lumora
// line may run over several physical lines (continuation marks): the
// reference names its first physical line, the one that starts with the
// number.
#pragma once

#include "LMClasses.h"
#include "kw/kwIniFile.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace inkora {

// The numbered lines of a document: the editor line (0-based) of each
// five-digit line number, the first one where a number repeats.
class TLMLineIndex {
public:
    TLMLineIndex() = default;
    explicit TLMLineIndex(std::string_view text);
    // The editor line of a line reference (any number of digits); -1 when
    // no line has that number.
    int EditorLineOf(std::string_view lineRef) const;
    int LineCount() const { return int(m_numbers.size()); }
    // The line number (five digits) written at the start of an editor line,
    // empty when the line has none.
    const std::string& NumberAt(int editorLine) const;

private:
    std::vector<std::string> m_numbers;  // per editor line
    std::unordered_map<std::string, int> m_lines;
};

// The Lumora line number of an editor line as text without leading zeros:
// the number that starts it or, for a line without one, the number of the
// nearest numbered line above it; "-1" when there is none.
std::string LumoraLineNumberAt(std::string_view text, int editorLine);

// One row of the hints/warnings/errors list.
struct THWERow {
    char Kind = 'H';  // 'H' hint, 'W' warning, 'E' error, 'S' syntax error
    std::string Text;
    std::string LineRef;
    std::string Info;
};

struct THWEFilters {
    bool Hints = true;
    bool Warnings = true;
    bool Errors = true;
    bool Reverse = false;
};

// The rows as the list shows them: the hints, warnings and errors whose kind
// is on, then always the syntax errors; the whole list turned round with
// Reverse.
std::vector<THWERow> HWERows(const TLMStringList& hints, const TLMStringList& warnings, const TLMStringList& errors,
                             const TLMStringList& syntaxErrors, const THWEFilters& filters);

// Where a row leads: a syntax error to the line named between its first "["
// and first "]" and to its snippet there; any other row to its line
// reference and the name between the brackets on that line.
struct TLMGotoTarget {
    std::string Reference;
    std::string Label;
    std::string Text;
};
TLMGotoTarget GotoTargetOf(const THWERow& row);

// The mark of one editor line: the gravest kind of the findings on it
// ('E' errors and syntax errors, then 'W', then 'H').
struct TLMLineMark {
    int Line = 0;
    char Kind = 'H';
    bool operator==(const TLMLineMark&) const = default;
};
// Findings whose reference names no line ("000000": no starting line number)
// mark the first line. Sorted by line.
std::vector<TLMLineMark> LintLineMarks(const TLMLineIndex& index, const TLMStringList& hints,
                                       const TLMStringList& warnings, const TLMStringList& errors,
                                       const TLMStringList& syntaxErrors);

// The column (0-based byte offset in the line) where a name stands on a
// line, compared without regard to case and as a whole word; -1 when absent.
int FindWordInLine(std::string_view line, std::string_view word);

// The functions of a section of a completion file ("builtins", "lookups"):
// one "name=parameters" line each, into list as text name and line
// reference parameters (the list is emptied first).
void ReadCompletionFunctions(const kw::IniProfile& file, const std::string& section, TLMStringList& list);

}  // namespace inkora
