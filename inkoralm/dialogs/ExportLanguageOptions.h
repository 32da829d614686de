// Settings packages: the per-language colour, completion and code-template
// files of the data folder packed into an archive (.els) and unpacked again,
// and the file choices of the custom-highlighter dialog.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace inkora {

class TdmIKG;

// Marks of one language row: colours, code completion, code templates.
using TLanguageMarks = std::array<bool, 3>;

// The member files of a package: per row in row order, the colour file, the
// completion file and the code-template file of the marked columns.
std::vector<std::string> LanguagePackageMembers(const TdmIKG& dataModule, const std::vector<TLanguageMarks>& marks);

// Writes the package: members stored with their paths, those inside the data
// folder relative to it ("Colors\syn_pas.ini"). An existing archive file is
// refused with "<file> already exists in the archive" and left as it is;
// nothing is written when there are no members.
void CreateLanguagePackage(const std::string& archiveFile, const std::vector<std::string>& members,
                           const std::string& dataFolder);
// Unpacks every member with its relative path into the data folder (a member
// that would leave it is refused by the archive); the archive's errors raise.
void ImportLanguagePackage(const std::string& archiveFile, const std::string& dataFolder);

// The "*.ini" names of the data folder's "Highlighters" folder, sorted, each
// once, without those in used (compared without regard to case).
std::vector<std::string> HighlighterFileChoices(const std::string& dataFolder, const std::vector<std::string>& used);

}  // namespace inkora
