// The general data module's file services that need no highlighter: the
// search histories, the staged files of the options dialog and the list of
// spell-checker dictionaries.
//
// Search histories ("InkoraLM.searchhistory", ini): sections "Search",
// "Replace", "FIFPath" and "FIFFileType", key "Items", whose value is the
// history text (at most 20 lines joined by CR LF) with every byte written as
// two upper-case hexadecimal digits. Find in files shares "Search".
//
// Staged files: the options dialog writes edited code-template, completion
// and help-context files as "<file>.ccttemp" beside the real ones; they
// replace the real files only when the dialog ends with OK.
#pragma once

#include "kw/kwStrings.h"

#include <string>
#include <vector>

namespace inkora {

constexpr int HISTORY_LINES = 20;
constexpr const char* STAGED_EXTENSION = ".ccttemp";

// The first 20 lines of a list joined by CR LF (no line break at the end).
std::string FirstLinesText(const std::vector<std::string>& lines);

std::string GetSearchHistory();
std::string GetReplaceHistory();
std::string GetFIFPathHistory();
std::string GetFIFFileTypeHistory();
void SetSearchHistory(const std::string& text);
void SetReplaceHistory(const std::string& text);
void SetFIFPathHistory(const std::string& text);
void SetFIFFileTypeHistory(const std::string& text);

// The full names of a folder's files that end in ".ccttemp", one per line.
std::string ListStagedFiles(const std::string& folder);
// For CodeTemplates, CompletionCode and HelpContext in that order: each
// staged file replaces the file named without its last extension.
void CommitStagedFiles();
// Deletes every staged file of the three folders.
void DiscardStagedFiles();

// The base names (up to the first dot) of the Dictionary folder's ".dic"
// files, sorted, each once, as lines.
std::string GetDictionaryList();

}  // namespace inkora
