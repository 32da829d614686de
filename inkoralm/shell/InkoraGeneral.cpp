#include "InkoraGeneral.h"

#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace inkora {

bool AutoReloadOnChange = false;

namespace {

bool s_installedMode = false;

// The registry value as stored: absent, True or False.
std::optional<bool> readShellInstalled() {
    std::string path = kw::registryFilePath(kw::RootKey::HKEY_CURRENT_USER);
    if (path.empty() || !kw::IniValueExists(path, INKORA_REGISTRY_KEY, SHELL_INSTALLED_VALUE)) return std::nullopt;
    return kw::RegReadBool(kw::RootKey::HKEY_CURRENT_USER, INKORA_REGISTRY_KEY, SHELL_INSTALLED_VALUE, false);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? kw::includeTrailingPathDelimiter(home) : std::string();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a quoted path that may begin with "$HOME".
std::string xdgDocumentsFolder() {
    std::string config = kw::UserConfigFolder();
    std::string text;
    if (config.empty() || kw::readWholeFile(config + "/user-dirs.dirs", text, 1 << 20) != 0) return std::string();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            std::string home = homeFolder();
            if (home.empty()) return std::string();
            value = kw::excludeTrailingPathDelimiter(home) + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : kw::includeTrailingPathDelimiter(value);
    }
    return std::string();
}

}  // namespace

bool DecideInstalledMode(bool forcePortable, std::optional<bool> shellInstalled, bool programFolderWritable) {
    if (forcePortable) return false;
    if (shellInstalled.has_value()) return *shellInstalled;
    return !programFolderWritable;
}

void InitInstalledMode() {
    std::string ignored;
    bool forcePortable = kw::FindSwitchValue("forceportable", kw::editorSwitchChars(), true, ignored);
    bool writable = ::access(kw::GetAppPath().c_str(), W_OK) == 0;
    s_installedMode = DecideInstalledMode(forcePortable, readShellInstalled(), writable);
}

bool InstalledMode() { return s_installedMode; }

#ifdef LM_TEST_HOOKS
void SetInstalledModeForTesting(bool installed) { s_installedMode = installed; }
#endif

std::string GetSpecialFolderPath(SpecialFolder folder) {
    if (folder == SpecialFolder::AppData) {
        std::string config = kw::UserConfigFolder();
        if (config.empty()) return std::string();
        kw::forceFolders(config);
        return kw::includeTrailingPathDelimiter(config);
    }
    std::string documents = xdgDocumentsFolder();
    return documents.empty() ? homeFolder() : documents;
}

std::string DataFolderFor(bool installed, const std::string& appDataFolder, const std::string& programFolder) {
    if (!installed || appDataFolder.empty()) return kw::includeTrailingPathDelimiter(programFolder);
    return kw::includeTrailingPathDelimiter(appDataFolder) + "Tarvell Works/InkoraLM/";
}

std::string GetDataFolder() {
    std::string appData = s_installedMode ? GetSpecialFolderPath(SpecialFolder::AppData) : std::string();
    return DataFolderFor(s_installedMode, appData, kw::GetAppPath());
}

const char* DataFileName(DataFile file) {
    for (const DataFileInfo& info : DATA_FILES)
        if (info.id == file) return info.name;
    return "";
}

std::string DataFilePath(DataFile file) { return GetDataFolder() + DataFileName(file); }

void CreateDataSubFolders(const std::string& dataFolder) {
    for (const char* sub : DATA_SUB_FOLDERS) kw::forceFolders(kw::includeTrailingPathDelimiter(dataFolder) + sub);
}

void SaveGridColumnWidths(const std::string& iniFile, const std::string& formName, const std::string& gridName,
                          const std::vector<int>& widths) {
    std::string section = formName + "_" + gridName;
    for (size_t i = 0; i < widths.size(); ++i)
        kw::IniWriteInteger(iniFile, section, "Column" + std::to_string(i), widths[i]);
}

void LoadGridColumnWidths(const std::string& iniFile, const std::string& formName, const std::string& gridName,
                          std::vector<int>& widths) {
    std::string section = formName + "_" + gridName;
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = kw::IniReadInteger(iniFile, section, "Column" + std::to_string(i), widths[i]);
}

bool GetErrorString(int errorCode, std::string& text) {
    const char* description = ::strerrordesc_np(errorCode);
    if (description == nullptr) {
        text = "Call to FormatMessage failed in:\r\nfunction GetErrorString";
        return true;
    }
    text = description;
    return false;
}

bool GetLastErrorText(int ignore, std::string& text) {
    int error = errno;
    text.clear();
    if (error == 0 || error == ignore) return false;
    GetErrorString(error, text);
    return true;
}

std::string LastErrorText() {
    std::string text;
    GetLastErrorText(0, text);
    return text;
}

namespace {
constexpr std::string_view STORED_NAME_MARKER = "?hex:";
}

std::string EncodeStoredFileName(const std::string& fileName) {
    bool plain = !fileName.empty() && fileName.find_first_of("\r\n") == std::string::npos &&
                 fileName.front() != ' ' && fileName.back() != ' ' && fileName.front() != '"' &&
                 fileName.front() != '\'' && fileName.back() != '"' && fileName.back() != '\'' &&
                 fileName.compare(0, STORED_NAME_MARKER.size(), STORED_NAME_MARKER) != 0;
    return plain || fileName.empty() ? fileName : std::string(STORED_NAME_MARKER) + kw::StrToHex(fileName);
}

std::string DecodeStoredFileName(const std::string& stored) {
    if (stored.compare(0, STORED_NAME_MARKER.size(), STORED_NAME_MARKER) != 0) return stored;
    try {
        return kw::HexToStr(std::string_view(stored).substr(STORED_NAME_MARKER.size()));
    } catch (const kw::EConvertError&) {
        return stored;
    }
}

kw::TStringList CreateSortedStringList() {
    kw::TStringList list;
    list.SetSorted(true);
    list.Duplicates = kw::dupIgnore;
    return list;
}

}  // namespace inkora
