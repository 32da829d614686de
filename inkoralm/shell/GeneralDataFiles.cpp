#include "GeneralDataFiles.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"

namespace inkora {

namespace {

constexpr const char* STAGED_FOLDERS[] = {"CodeTemplates", "CompletionCode", "HelpContext"};

std::string readHistory(const char* section) {
    std::string hex = kw::IniReadString(DataFilePath(DataFile::SearchHistory), section, "Items", "");
    try {
        return kw::HexToStr(hex);
    } catch (const kw::EConvertError&) {
        return std::string();  // a damaged history is an empty one
    }
}

void writeHistory(const char* section, const std::string& text) {
    kw::IniWriteString(DataFilePath(DataFile::SearchHistory), section, "Items", kw::StrToHex(text));
}

std::vector<std::string> stagedFiles(const std::string& folder) {
    std::vector<std::string> names, staged;
    kw::ListFiles(kw::includeTrailingPathDelimiter(folder) + "*" + STAGED_EXTENSION, &names);
    for (const std::string& name : names) {
        std::string path = kw::includeTrailingPathDelimiter(folder) + name;
        if (kw::fileExists(path)) staged.push_back(path);
    }
    return staged;
}

}  // namespace

std::string FirstLinesText(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < size_t(HISTORY_LINES); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string GetSearchHistory() { return readHistory("Search"); }
std::string GetReplaceHistory() { return readHistory("Replace"); }
std::string GetFIFPathHistory() { return readHistory("FIFPath"); }
std::string GetFIFFileTypeHistory() { return readHistory("FIFFileType"); }
void SetSearchHistory(const std::string& text) { writeHistory("Search", text); }
void SetReplaceHistory(const std::string& text) { writeHistory("Replace", text); }
void SetFIFPathHistory(const std::string& text) { writeHistory("FIFPath", text); }
void SetFIFFileTypeHistory(const std::string& text) { writeHistory("FIFFileType", text); }

std::string ListStagedFiles(const std::string& folder) {
    std::string text;
    for (const std::string& path : stagedFiles(folder)) text += path + "\r\n";
    return text;
}

void CommitStagedFiles() {
    for (const char* sub : STAGED_FOLDERS) {
        for (const std::string& staged : stagedFiles(GetDataFolder() + sub)) {
            std::string real = staged.substr(0, staged.size() - std::string(STAGED_EXTENSION).size());
            kw::deleteFile(real);
            kw::renameFile(staged, real);
        }
    }
}

void DiscardStagedFiles() {
    for (const char* sub : STAGED_FOLDERS)
        for (const std::string& staged : stagedFiles(GetDataFolder() + sub)) kw::deleteFile(staged);
}

std::string GetDictionaryList() {
    std::vector<std::string> names;
    kw::ListFiles(GetDataFolder() + "/Dictionary/*.dic", &names);
    kw::TStringList list = CreateSortedStringList();
    for (const std::string& name : names) list.Add(name.substr(0, name.find('.')));
    return list.Text();
}

}  // namespace inkora
