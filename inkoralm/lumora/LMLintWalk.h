// The lint's walk: one pass over a whole Lumora source with its own
// tokenizer, the first of the two lint stages (the background scanner runs
// it on its thread, LMBkgrndThread). It fills TLMScanResults: the findings
// one pass can decide (line-number order, orphaned and over-long lines,
// brackets, labels, deprecated keywords, ...) and the lists the
// cross-reference analysis needs (declarations, references, used and
// assigned names, imports, exclusions, to-do items), and reports every
// statement it ends, for the support engine's syntax checks.
#pragma once

#include "LMClasses.h"
#include "LMOptions.h"
#include "kw/kwStrings.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace inkora {

// The checks of the option tables (LINT_HINTS, LINT_WARNINGS, LINT_ERRORS),
// by their index, which is each check's identity.
enum TLMHintCheck {
    hcImportedTwice,
    hcUnusedLabel,
    hcUnusedDimmed,
    hcUnusedProgramFunction,
    hcUnusedImportedFunction,
    hcUnusedForm,
    hcUnusedUnlabeledForm,
    hcSourceAfterContinuation,
    hcCount
};
enum TLMWarningCheck {
    wcDuplicateLine,
    wcLineOrder,
    wcUnusedValue,
    wcBrackets,
    wcFormNumber,
    wcFnkey,
    wcCount
};
enum TLMErrorCheck {
    ecOrphanedLine,
    ecContinuation,
    ecLineReference,
    ecLabelReference,
    ecUndimmed,
    ecUnimported,
    ecLength800x10,
    ecLength800x31,
    ecNotAForm,
    ecDuplicateLabel,
    ecLabelDeclaration,
    ecLineNumber,
    ecNameLength,
    ecLineTermination,
    ecLineFormat,
    ecDirectReference,
    ecUnimportedCall,
    ecVariableName,
    ecLabelName,
    ecNoFirstLine,
    ecLength2000x31,
    ecCount
};
static_assert(hcCount == std::size(LINT_HINTS) && wcCount == std::size(LINT_WARNINGS) &&
              ecCount == std::size(LINT_ERRORS));

// The lists of one pass. Every list ignores duplicates; identifiers and
// keywords in them are lower case. The line reference of an item is the
// five-digit Lumora line where it was found unless said otherwise.
struct TLMScanResults {
    TLMScanResults();
    void Clear();

    TLMStringList HintList, WarningList, ErrorList;  // sorted
    TLMStringList LineNumbers;                       // sorted, five digits
    kw::TStringList ShortLineNumbers;                // sorted, as written
    TLMStringList LabelDecls;                        // "name:", info "label|" or "form|"
    TLMStringList JumpLabels, JumpForms, JumpFuncs;  // name, info the declaration text
    TLMStringList UnlabeledForms;                    // line numbers of FORM lines without label
    TLMStringList ProgFuncDefs, LibFuncDefs;
    TLMStringList ImportedFuncs;        // info: the library name
    kw::TStringList FuncSignatures;     // in order, name=parameters
    TLMStringList DimmedVars;           // info: array|Size:..|length:..
    TLMStringList UsedNames;            // names, and "label:" referenced early
    TLMStringList AssignedVars;         // info: line of an unused assignment
    TLMStringList References;           // five-digit lines and "label:"
    TLMStringList UsingLineRefs;        // lines after USING
    TLMStringList FileIds;              // "#1", "#chan"
    TLMStringList ToDoItems;            // in order, as written
    kw::TStringList ExcludeDirectives;  // in order, directive=names
};

// Items of a sorted result list while it is built: keyed by text in the
// order of a sorted TLMStringList (case-insensitive), the first of equal
// texts kept. Adding, finding and removing cost O(log n), so a pass over a
// program where every line gives a finding stays linear; AppendTo hands the
// items over in order.
class TLMSortedItems {
public:
    struct Entry {
        std::string LineRef;
        std::string Info;
    };
    // Adds the item unless its text is present; true when added.
    bool AddItem(const std::string& text, const std::string& lineRef, const std::string& info);
    bool Add(const std::string& text) { return AddItem(text, std::string(), std::string()); }
    bool Contains(std::string_view text) const { return m_items.find(text) != m_items.end(); }
    // 0 when present, -1 when not (as IndexOf of a list of one).
    int IndexOf(std::string_view text) const { return Contains(text) ? 0 : -1; }
    Entry* Find(std::string_view text);
    void Remove(std::string_view text);
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    void AppendTo(TLMStringList& list) const;
    void AppendTo(kw::TStringList& list) const;

    struct Less {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using Map = std::map<std::string, Entry, Less>;
    const Map& Items() const { return m_items; }

private:
    Map m_items;
};

// Appends the names of an exclusion directive ("#exclude <kind>=<names>",
// lower case) to the directive's entry, or adds the line when the directive
// is new (the global exclusion list and the source comments alike).
void ProcessExcludeDirective(kw::TStringList& directives, const std::string& line);

// Pads a line number text with leading zeros to five characters.
std::string PadLineNumber(std::string_view number);

// One walk over a whole source.
class TLMLintWalk {
public:
    // Called at the end of every statement with the current line number and
    // the statement text (lower-cased tokens, white space runs as one blank,
    // continuation lines included).
    using TTrackStatement = std::function<void(const std::string& lineNumber, const std::string& text)>;

    // Walks source (which ends with a line break) into results with the checks
    // of options. Returns false when restart became set (the walk stopped at
    // the next token); then LeftOver holds the statement text not yet tracked.
    static bool Run(const std::string& source, const TLMOptions& options, TLMScanResults& results,
                    const std::atomic<bool>* restart = nullptr, const TTrackStatement& track = nullptr,
                    std::string* leftOver = nullptr, std::atomic<int>* linesWalked = nullptr);
};

}  // namespace inkora
