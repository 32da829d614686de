// The file commands' rules that need no window: the extension a first save
// adds, the names an export suggests, and session files.
//
// Session file (".msf"): one line per open document, its full file name;
// lines end in CR LF; nothing else is stored. A name a line cannot hold
// (see EncodeStoredFileName) is stored encoded.
#pragma once

#include <string>
#include <vector>

namespace inkora {

// The extension of a file name from its last dot after the last slash ("" when none).
std::string ExtractFileExt(const std::string& fileName);
// The name with the extension a first save adds when it has none (or only
// "."): ".stxt" for a secure document, else "." + the highlighter's key in
// lower case, or the key as it stands when the lower-case form does not
// occur in the highlighter's filter name and that name is not empty. Without
// a key (the dialog's "User Defined Extension") nothing is added.
std::string AddDefaultExtension(const std::string& fileName, bool secure, const std::string& highlighterKey,
                                const std::string& filterName);
// The export dialog's suggestion: the name without folder and extension, an
// underscore and the extension without its dot ("prog.lms" -> "prog_lms").
std::string ExportSuggestedName(const std::string& fileName);
// ".htm" (HTML) or ".rtf" appended unless the lower-cased extension holds it.
std::string AddExportExtension(const std::string& fileName, bool html);

// Writes the names, one per line; 0 or errno.
int SaveSessionFile(const std::string& sessionFile, const std::vector<std::string>& fileNames);
// The names of a session file, blank lines skipped; empty when it cannot be read.
std::vector<std::string> ReadSessionFile(const std::string& sessionFile);

}  // namespace inkora
