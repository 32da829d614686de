// The second lint stage: the cross-reference analysis of one delivered scan,
// and what the main window shows of it (hints, warnings and errors, library
// imports, to-do items, quick-jump targets, completion lists, the refactoring
// dialog's name lists, the count pane), plus the small routines the main
// window's handlers of the scanner and the syntax engine use.
//
// AnalyseCrossReferences runs on the main thread while the scanner waits in
// its delivery call, so it reads the scanner's lists without locks; the
// names it settles as it goes (used names, assignments, USING references,
// unlabelled forms) it takes out of copies, so every step costs O(log n)
// per name. The window classes only show a TLMLintReport.
#pragma once

#include "LMLintWalk.h"
#include "LMClasses.h"
#include "LMOptions.h"
#include "LMTextEdits.h"
#include "kw/kwStrings.h"

#include <string>
#include <vector>

namespace inkora {

struct TLMImport {
    std::string Library;
    std::string Function;
};

struct TLMJumpTarget {
    std::string Kind;  // "label", "form" or "func"
    std::string Name;
    std::string LineRef;
    std::string Declaration;
};

struct TLMCompletionItem {
    std::string Display;  // with the proposal's \column{} and \style{} marks
    std::string Insert;
};

struct TLMLintReport {
    TLMLintReport();

    // The hints/warnings/errors window's lists (sorted by text).
    TLMStringList Hints, Warnings, Errors;
    std::vector<TLMImport> Imports;
    TLMStringList ToDo;
    std::vector<TLMJumpTarget> JumpTargets;
    // Left as they were when the proposal was showing.
    bool CompletionUpdated = false;
    std::vector<TLMCompletionItem> Completion;
    kw::TStringList ParamHints;  // name=parameters, sorted
    // Names the refactoring dialog offers.
    kw::TStringList Variables, Labels, Forms;
    // Names used without a declaration (when the Un-Dimmed check is off).
    std::vector<std::string> Undeclared;
    // Line numbers written with fewer than five digits.
    std::vector<std::string> ShortLineNumbers;
};

// The analysis. globalExclusions: lines of the data folder's exclusion list;
// builtIns and lookUps: the completion file's functions (text the name, line
// reference the parameters); proposalShowing: the completion list is open,
// so it keeps its items.
void AnalyseCrossReferences(TLMScanResults& scan, const TLMOptions& options,
                            const kw::TStringList& globalExclusions, const TLMStringList& builtIns,
                            const TLMStringList& lookUps, bool proposalShowing, TLMLintReport& report);

// "H:%d W:%d E:%d T:%d" with the syntax errors counted among the errors.
std::string LintCountText(const TLMLintReport& report, int syntaxErrors);

// The completion text of a function: caption, then its parameters in
// brackets, those after a "|" field in italics.
std::string FormatFunctionHint(const std::string& caption, const std::string& params);

// With ACLineNum on and the caret beyond column 6: every short line number
// (its first occurrence at a line start, followed by a blank) becomes five
// digits. caretColumn moves when its line changed. The edits, in order.
std::vector<TTextEdit> ZeroFillShortLineNumbers(const std::string& text,
                                                const std::vector<std::string>& shortNumbers, bool acLineNum,
                                                int caretLine, int& caretColumn);

// The support engine reported on a line: the syntax-error list keeps at most
// the latest error of each line. True when the list changed. lineToMark is
// the line to pass to the scanner's MarkLineChecked.
bool SyntaxLineChecked(TLMStringList& syntaxErrors, const std::string& errorText,
                       const std::string& errorSnippet, const std::string& lineNumber,
                       std::string& lineToMark);

// What a Ctrl+click on a token does.
enum class TLMTokenClickAction { None, GotoLine, JumpTo, ListClause };
struct TLMTokenClick {
    TLMTokenClickAction Action = TLMTokenClickAction::None;
    std::string Argument;  // the line, the target, or the program to list
};
// debuggerListing: the debugger is active on the shown source and the
// runtime is in a state that lists programs.
TLMTokenClick ClassifyTokenClick(const std::string& token, const std::vector<TLMJumpTarget>& targets,
                                 bool debuggerListing);

}  // namespace inkora
