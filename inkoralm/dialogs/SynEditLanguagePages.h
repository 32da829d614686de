// The options dialog's language pages without the toolkit: code templates,
// completion items and help settings of one language, each written at once
// into a staged copy of its file ("<file>.ccttemp") that OK commits and
// Cancel deletes; the extra file extensions and the custom highlighters'
// names, kept in the dialog until OK.
//
// Code-template file: per template a line "[" keyword " | " description "]",
// the code (it may span lines and hold one "|" where the cursor goes), two
// empty lines.
// Completion file: an ini text with the sections "TokenMatches" (id =
// opening,closing,type), "BuiltIns" and "LookUps" (name = parameters); a
// bare word on a line of its own is a name with an empty value.
// Help-context file: section "Settings", values "HelpApp" and "HelpAppParam".
#pragma once

#include "kw/kwIniObjects.h"
#include "kw/kwStrings.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

class TdmIKG;

// The staged copy of a language file, and what reading takes (the staged
// copy when there is one, else the file; empty when neither exists).
std::string StagedName(const std::string& fileName);
std::string ReadLanguageFile(const std::string& fileName);
// Writes the staged copy (kw::EFileError on failure).
void WriteStagedFile(const std::string& fileName, const std::string& text);

struct TCodeTemplate {
    std::string Keyword;
    std::string Description;
    std::string Code;
    bool operator==(const TCodeTemplate&) const = default;
};
// False for a file that is not in the template format.
bool ParseCodeTemplates(const std::string& text, std::vector<TCodeTemplate>& templates);
std::string FormatCodeTemplates(const std::vector<TCodeTemplate>& templates);
std::string CorruptTemplatesMessage(const std::string& language);
// The index of a keyword (without regard to case), -1.
int FindTemplate(const std::vector<TCodeTemplate>& templates, const std::string& keyword);

// The completion file's text with every bare line given "=", loaded.
void LoadCompletionText(const std::string& text, kw::TkwIniStream& ini);
std::string CompletionText(const kw::TkwIniStream& ini);
// The section of the element-type combo's index: TokenMatches, BuiltIns, LookUps.
const char* CompletionSection(int typeIndex);

// Adding an extension to a language (the extension as typed): the mask
// "*." + the text without its dots and stars, or an empty text with the
// message when it is refused.
struct TExtensionCheck {
    std::string Mask;     // "*.TXT"
    std::string Refusal;  // one of the two messages, or empty
};
TExtensionCheck CheckNewExtension(const std::string& typed, const std::string& languageMasks,
                                  const std::function<bool(const std::string& mask)>& otherLanguageHas);
// The language's line of the extension list with the mask added.
void AddExtensionMask(kw::TStringList& extensions, const std::string& language, const std::string& mask);
// The language's extra masks, split at ";" and trimmed.
std::vector<std::string> ExtensionMasks(const kw::TStringList& extensions, const std::string& language);
void SetExtensionMasks(kw::TStringList& extensions, const std::string& language, const std::vector<std::string>& masks);

// A custom highlighter's name that no row has yet: the name, else name_1, name_2 ...
std::string UniqueHighlighterName(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows);

}  // namespace inkora
