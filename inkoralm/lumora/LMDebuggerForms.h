// What the debugger's windows and commands decide without a display: the
// breakpoint dialog's rules and histories, the rows of the items window,
// the texts of the status window, which runtime messages are shown and how,
// and where the execution point and the breakpoints of a debugger source
// document lie in the editor's lines.
#pragma once

#include "lumora/LMDebugClasses.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkora {

class TdmLMDebugger;
class TLMOptions;

// ---- the breakpoint dialog --------------------------------------------------------

// The types of the dialog's drop-down; the index is the breakpoint's BPType.
extern const char* const BREAKPOINT_TYPE_NAMES[4];
// The label of the id edit for a type ("Line Number", "Variable Name", "Label Name", "").
const char* BreakpointIdLabel(int type);
// Whether the trimmed id fits the type (the OK action is enabled only then).
bool BreakpointIdFits(int type, const std::string& trimmedId);
// The message OK answers with, empty when the entry is accepted.
std::string CheckBreakpointEntry(const std::string& trimmedFile, const std::string& trimmedId);
// The pass count box's text as a number: 0 when it is not one.
int32_t PassCountOf(const std::string& text);

// A history of the dialog's combo boxes: most recent first, at most 15.
constexpr size_t BREAKPOINT_HISTORY_LIMIT = 15;
void AddToHistory(std::vector<std::string>& history, const std::string& trimmedText);
// The sections of InkoraLM.BPInfo.
extern const char* const BPINFO_SECTIONS[3];  // "Files", "Conditionals", "PassCounts"
// The entries of a section as the ini reader returns its lines ("name=value").
std::vector<std::string> ReadHistory(const std::string& file, const std::string& section);
// Writes each entry split at its first "=" into the section, replacing what
// it held; nothing when the file does not exist.
void WriteHistory(const std::string& file, const std::string& section, const std::vector<std::string>& history);

// ---- the items window --------------------------------------------------------------

// One row per breakpoint: Id, FileName, Condition, PassCount, Count, trimmed,
// separated by the character with code 1.
std::vector<std::string> BreakpointRows(const std::vector<TBreakpoint>& breakpoints, bool zeroCounts);
// The fields of a row separated by the character with code 1.
std::vector<std::string> SplitFields(const std::string& row);
constexpr const char* UNKNOWN_WATCH_VALUE = "(unknown value)";

// ---- the status window ---------------------------------------------------------------

struct TDebugStatusTexts {
    std::string Status, Program, Flags;  // "Status:Ready", "Program:PROG", the flag text
    std::string Line, Clause;            // "Line:120", "Clause:1"
    bool ErrorChanged = false;           // the error group is rewritten only then
    std::string ErrorLine, ErrorCode, ErrorText;
};
TDebugStatusTexts DebugStatusTexts(const TdmLMDebugger& engine);

// ---- runtime messages --------------------------------------------------------------

struct TRuntimeMessage {
    std::string Tab;   // "LM Debugger" or "LM Support"
    std::string Text;  // "Source: LM   Level: 8  - Minor Event\r\n<text>"
};
// The message a runtime's log line becomes, or none when it is not shown.
std::optional<TRuntimeMessage> RuntimeMessageText(const TLMOptions& options, int source, const std::string& text,
                                                  int level, int senderId);

// ---- debugger source documents -----------------------------------------------------------

// The Lumora line number an editor line starts with (-1: none): from the
// line upwards, the first line that begins with a line number gives it.
int32_t LumoraLineNumberAt(const std::vector<std::string>& lines, int line);
// The number at the start of one line, -1 when it has none.
int32_t LineNumberOfLine(const std::string& line);
// The editor line (0-based) of the execution point at a Lumora line and
// clause: the statement's first line plus the offset its clause list gives;
// -1 when the document has no such line.
int ExecutionLineOf(const std::vector<std::string>& lines, const std::vector<std::string>& clauseMap,
                    int32_t lineNumber, int32_t clause);
// The editor lines (0-based) whose own Lumora line number has a breakpoint
// of the file.
std::vector<int> BreakpointLinesOf(const std::vector<std::string>& lines, const std::string& fileName,
                                   const std::vector<TBreakpoint>& breakpoints, const std::string& currentFolder);
// Whether a document's file name names the program the runtime reports: the
// same name, or the name the listing got (the drive of the runtime's current
// folder and a program extension added), letter case aside.
bool NamesProgram(const std::string& documentName, const std::string& programName);
// Whether a breakpoint names the file and id as FindBreakpoint compares them.
bool BreakpointMatches(const TBreakpoint& breakpoint, const std::string& fileName, const std::string& id,
                       const std::string& currentFolder);

}  // namespace inkora
