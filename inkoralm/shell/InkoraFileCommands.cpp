#include "InkoraFileCommands.h"

#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwStrings.h"
#include "shell/InkoraGeneral.h"

namespace inkora {

std::string ExtractFileExt(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return fileName.substr(dot);
}

std::string AddDefaultExtension(const std::string& fileName, bool secure, const std::string& highlighterKey,
                                const std::string& filterName) {
    std::string extension = ExtractFileExt(fileName);
    if (!extension.empty() && extension != ".") return fileName;
    // "prog." gets its extension in place of the lone dot, not after it.
    std::string base = extension == "." ? fileName.substr(0, fileName.size() - 1) : fileName;
    if (secure) return base + ".stxt";
    if (highlighterKey.empty()) return fileName;  // a user-defined extension: none is added
    std::string lower = kw::lowerCase(highlighterKey);
    if (!filterName.empty() && filterName.find(lower) == std::string::npos) return base + "." + highlighterKey;
    return base + "." + lower;
}

std::string ExportSuggestedName(const std::string& fileName) {
    std::string name = kw::extractFileName(fileName);
    std::string extension = ExtractFileExt(name);
    std::string stem = name.substr(0, name.size() - extension.size());
    return stem + "_" + (extension.empty() ? std::string() : extension.substr(1));
}

std::string AddExportExtension(const std::string& fileName, bool html) {
    std::string extension = kw::lowerCase(ExtractFileExt(fileName));
    const char* wanted = html ? ".htm" : ".rtf";
    return extension.find(wanted) != std::string::npos ? fileName : fileName + wanted;
}

int SaveSessionFile(const std::string& sessionFile, const std::vector<std::string>& fileNames) {
    std::string text;
    for (const std::string& name : fileNames) text += EncodeStoredFileName(name) + "\r\n";
    return kw::writeFileReplacing(sessionFile, text);
}

std::vector<std::string> ReadSessionFile(const std::string& sessionFile) {
    kw::TStringList lines;
    std::vector<std::string> names;
    if (lines.LoadFromFile(sessionFile) != 0) return names;
    for (const std::string& line : lines.Items())
        if (!line.empty()) names.push_back(DecodeStoredFileName(line));
    return names;
}

}  // namespace inkora
