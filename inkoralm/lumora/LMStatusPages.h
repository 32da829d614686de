// Readers of the runtime's STATUS pages, as the debugger engine receives
// them on debug channel 262 (one line per entry of the list). Each reader is
// a pure function of the page's lines; the engine applies the result and
// fires its events. A page without the expected markers gives empty lists.
//
// Lists use the character with code 1 (FIELD_SEPARATOR) between the fields
// of a row, as the windows that show them expect.
#pragma once

#include "lumora/LMDebugClasses.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

constexpr char FIELD_SEPARATOR = '\x01';
using TPageLines = std::vector<std::string>;
using TNameValues = std::vector<std::pair<std::string, std::string>>;

// The drive table of a FILES page: the first non-empty line that begins
// (after trimming) with "-------" gives the column widths (its dash groups);
// the non-empty lines after it, up to one containing "Open File #", are cut
// into the first `columns` columns (each followed by one blank; the last
// column runs to the end of the line) and each cut is trimmed.
std::vector<std::vector<std::string>> CutDriveTable(const TPageLines& lines, size_t columns);

// General page: the execution point, the last error and the program.
struct TStatusGeneral {
    std::optional<int32_t> Line, Clause;           // "Current Line=00120:03"
    std::optional<int32_t> LastError, ErrorLine;   // -1 when the text is not a number
    std::optional<std::string> ProgramName;        // "Program ID " + name
};
TStatusGeneral ParseGeneralPage(const TPageLines& lines);

// STACK page: resource rows (five fields) and the call levels
// (file, line and clause, context).
struct TStatusStack {
    std::vector<std::string> Resources, Stack;
};
TStatusStack ParseStackPage(const TPageLines& lines);

// ENV, ATTRI and SUBS pages: name=value entries.
std::vector<std::string> ParseEnvPage(const TPageLines& lines);
std::vector<std::string> ParseAttributesPage(const TPageLines& lines);
std::vector<std::string> ParseSubstitutionsPage(const TPageLines& lines);

// CONFIG page: name=value entries ("OPTION n=value" for options) and the
// option values by number.
struct TStatusConfig {
    std::vector<std::string> Entries;
    TNameValues Options;
};
TStatusConfig ParseConfigPage(const TPageLines& lines);

// FILES page: drive rows (four fields) and the open files as
// (Number=Name entry, record).
struct TStatusFiles {
    std::vector<std::string> Drives;
    std::vector<std::pair<std::string, TFileStat>> Files;
};
TStatusFiles ParseFilesPage(const TPageLines& lines);

// BREAK page: the persistent breakpoints as (program file, id in upper case).
TNameValues ParseBreakPage(const TPageLines& lines);

}  // namespace inkora
