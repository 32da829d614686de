// TLMOptions: the Lumora settings of the editor (ports of the support and
// debugger engines, support runtime, tool-tip evaluation, logging of runtime
// messages, lint behaviours) and the three tables of lint checks, kept in the
// data folder's "InkoraLM.lmoptions" as a binary component stream.
//
// Stream: the published properties that differ from their defaults, then the
// defined properties "Hints", "Warnings" and "Errors", always written, each a
// sequence of values: an integer count, then per entry a Boolean (Enabled)
// and a string (Name). A stored entry updates the built-in check whose name
// equals it without regard to case; unknown names are skipped and the
// tables never change length, so checks are matched by name, not position.
#pragma once

#include "kw/kwComponent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace inkora {

struct HWERec {
    bool Enabled = true;
    std::string Name;
    bool operator==(const HWERec&) const = default;
};
using THWEArray = std::vector<HWERec>;

// The built-in checks, declared once: index order is each check's identity.
struct LintCheckDefault {
    const char* name;
    bool enabled;
};

constexpr LintCheckDefault LINT_HINTS[] = {
    {"Function imported multiple times", true},
    {"Unused label detection", true},
    {"Unused dimmed variable", true},
    {"Unused program function", true},
    {"Unused imported function", true},
    {"Unused form detection", true},
    {"Unused unlabeled form detection", true},
    {"Source following a Line Continuation", true},
};

constexpr LintCheckDefault LINT_WARNINGS[] = {
    {"Duplicate line number", true},
    {"Line numbers out of order", true},
    {"Value assigned to variable not used", true},
    {"Mismatched brackets", true},
    {"Forms line number used instead of forms label", true},
    {"v4.2 FNKEY keyword has been deprecated", true},
};

constexpr LintCheckDefault LINT_ERRORS[] = {
    {"Orphaned lines", true},
    {"Line continuations", true},
    {"Invalid line number reference", true},
    {"Invalid form or label reference", true},
    {"Un-Dimmed variable reference", false},
    {"Un-Imported function reference", true},
    {"Line length limit (800 Characters, 10 Lines)", true},
    {"v4.1 Extended line length limit (800 Characters,  31 Lines)", true},
    {"Missing form on line number reference", true},
    {"Duplicated form or label", true},
    {"Invalid label declaration", true},
    {"Invalid line number", true},
    {"Invalid variable name length (30 Characters)", true},
    {"Invalid line termination", true},
    {"Invalid line format", true},
    {"Direct line number reference", false},
    {"Call to unimported library function", true},
    {"Invalid character in variable name", true},
    {"Invalid character in form or label name", true},
    {"No starting line number", true},
    {"v4.2 Extended line length limit (2000 Characters, 31 Lines)", true},
};

class TLMOptions : public kw::TPublishedComponent<TLMOptions> {
public:
    TLMOptions() { SetDefaultTables(); }
    const char* ClassName() const override { return "TLMOptions"; }
    static const std::vector<kw::TPublished<TLMOptions>>& PublishedProperties();

    bool ACLineNum = false;
    bool SaveErrorWarning = true;
    bool ExclusionsEnabled = true;
    bool AutoStartDebugger = false;
    int32_t DebuggerPort = 8556;
    bool LMToolTipEval = false;
    bool LMSupport = false;
    int32_t LMSupportPort = 8665;
    bool LogLMSupport = false;
    int32_t LogSupportLevel = 10;
    bool LogLMDebugger = false;
    int32_t LogDebuggerLevel = 10;

    // Every property to its default; the tables to the built-in checks.
    void SetDefaults();
    int HintCount() const { return int(m_hints.size()); }
    int WarningCount() const { return int(m_warnings.size()); }
    int ErrorCount() const { return int(m_errors.size()); }
    // A copy of an entry; an index outside the table raises kw::ERangeError.
    HWERec GetHint(int index) const;
    HWERec GetWarning(int index) const;
    HWERec GetError(int index) const;
    void SetHint(int index, const HWERec& rec);
    void SetWarning(int index, const HWERec& rec);
    void SetError(int index, const HWERec& rec);

    void Assign(const TLMOptions& source);
    // Loads the file (default: the data folder's InkoraLM.lmoptions) into a
    // fresh instance with the defaults and takes it over; a missing file gives
    // the defaults, a damaged one the values read before the damage. Never raises.
    void LoadFromFile(const std::string& fileName = std::string());
    // Writes the file, replacing an old one; a failure raises kw::EFileError.
    void SaveToFile(const std::string& fileName = std::string());

protected:
    void WriteDefinedProperties(kw::TWriter& writer) const override;
    bool ReadDefinedProperty(kw::TReader& reader, const std::string& name) override;

private:
    void SetDefaultTables();
    THWEArray m_hints, m_warnings, m_errors;
};

}  // namespace inkora
