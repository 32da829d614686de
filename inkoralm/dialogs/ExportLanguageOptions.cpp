#include "dialogs/ExportLanguageOptions.h"

#include "kw/ZLIBArchive2.h"
#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/GeneralDataModule.h"

#include <algorithm>

namespace inkora {

std::vector<std::string> LanguagePackageMembers(const TdmIKG& dataModule, const std::vector<TLanguageMarks>& marks) {
    std::vector<std::string> members;
    for (size_t row = 0; row < marks.size() && int(row) < dataModule.GetHighlighterCount(); ++row) {
        int index = int(row);
        if (marks[row][0]) members.push_back(dataModule.GetColorsFile(index));
        if (marks[row][1]) members.push_back(dataModule.GetCompletionCodeFile(index));
        if (marks[row][2]) members.push_back(dataModule.GetCodeTemplatesFile(index));
    }
    return members;
}

void CreateLanguagePackage(const std::string& archiveFile, const std::vector<std::string>& members,
                           const std::string& dataFolder) {
    if (members.empty()) return;
    kw::TZLBArc2 archive;
    archive.SavePaths = true;
    // A member inside the data folder is stored relative to it.
    std::string dataPath = kw::TZLBArc2::MemberPathOf(kw::includeTrailingPathDelimiter(dataFolder) + "x", true);
    archive.OnFileAddUpdate = [dataPath](std::string& path, std::string&) {
        if (!dataPath.empty() && path.compare(0, dataPath.size(), dataPath) == 0) path.erase(0, dataPath.size());
    };
    archive.CreateArchive(archiveFile);
    std::vector<std::string> files = members;
    try {
        archive.AddFiles(files, false);
    } catch (...) {
        archive.CloseArchive();
        throw;
    }
    archive.CloseArchive();
}

void ImportLanguagePackage(const std::string& archiveFile, const std::string& dataFolder) {
    kw::TZLBArc2 archive;
    archive.OpenArchive(archiveFile);
    archive.ExtractWithPath = true;
    try {
        archive.ExtractAll(dataFolder);
    } catch (...) {
        archive.CloseArchive();
        throw;
    }
    archive.CloseArchive();
}

std::vector<std::string> HighlighterFileChoices(const std::string& dataFolder, const std::vector<std::string>& used) {
    std::vector<std::string> names;
    std::string folder = kw::includeTrailingPathDelimiter(dataFolder) + "Highlighters";
    if (kw::folderExists(folder)) kw::ListFiles(folder + "/*.ini", &names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> choices;
    for (const std::string& name : names) {
        bool taken = false;
        for (const std::string& u : used) taken = taken || kw::sameTextIgnoreCase(u, name);
        if (!taken && kw::fileExists(folder + "/" + name)) choices.push_back(name);
    }
    return choices;
}

}  // namespace inkora
