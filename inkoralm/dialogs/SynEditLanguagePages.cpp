#include "dialogs/SynEditLanguagePages.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "kw/kwStreams.h"
#include "shell/GeneralDataFiles.h"

#include <cstring>

namespace inkora {

namespace {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

std::string StagedName(const std::string& fileName) { return fileName + STAGED_EXTENSION; }

std::string ReadLanguageFile(const std::string& fileName) {
    std::string text;
    if (kw::readWholeFile(StagedName(fileName), text) == 0) return text;
    text.clear();
    kw::readWholeFile(fileName, text);
    return text;
}

void WriteStagedFile(const std::string& fileName, const std::string& text) {
    kw::forceFolders(kw::extractFilePath(fileName));
    if (int error = kw::writeFileReplacing(StagedName(fileName), text))
        throw kw::EFileError("Cannot create file \"" + StagedName(fileName) + "\". " + std::strerror(error), error);
}

// --- code templates ---------------------------------------------------------------------------

bool ParseCodeTemplates(const std::string& text, std::vector<TCodeTemplate>& templates) {
    templates.clear();
    TCodeTemplate* current = nullptr;
    std::vector<std::string> code;
    auto finish = [&] {
        if (current == nullptr) return;
        std::string joined;
        for (size_t i = 0; i < code.size(); ++i) joined += (i ? "\r\n" : "") + code[i];
        current->Code = trimmed(joined);
        code.clear();
    };
    for (const std::string& line : splitLines(text)) {
        std::string clean = trimmed(line);
        if (clean.size() >= 2 && clean.front() == '[' && clean.back() == ']') {
            finish();
            std::string inside = clean.substr(1, clean.size() - 2);
            auto bar = inside.find('|');
            TCodeTemplate entry;
            entry.Keyword = trimmed(inside.substr(0, bar));
            if (bar != std::string::npos) entry.Description = trimmed(inside.substr(bar + 1));
            if (entry.Keyword.empty()) return false;
            templates.push_back(entry);
            current = &templates.back();
        } else if (current == nullptr) {
            if (!clean.empty()) return false;  // text before the first template
        } else {
            code.push_back(line);
        }
    }
    finish();
    return true;
}

std::string FormatCodeTemplates(const std::vector<TCodeTemplate>& templates) {
    std::string text;
    for (const TCodeTemplate& entry : templates)
        text += "[" + entry.Keyword + " | " + entry.Description + "]\r\n" + trimmed(entry.Code) + "\r\n\r\n\r\n";
    return text;
}

std::string CorruptTemplatesMessage(const std::string& language) {
    return "The " + language + " code template file appears to be corrupted";
}

int FindTemplate(const std::vector<TCodeTemplate>& templates, const std::string& keyword) {
    for (size_t i = 0; i < templates.size(); ++i)
        if (kw::sameTextIgnoreCase(templates[i].Keyword, keyword)) return int(i);
    return -1;
}

// --- completion items ------------------------------------------------------------------------------

void LoadCompletionText(const std::string& text, kw::TkwIniStream& ini) {
    std::string fixed;
    for (const std::string& line : splitLines(text)) {
        std::string clean = trimmed(line);
        if (!clean.empty() && clean.find('[') == std::string::npos && clean.find('=') == std::string::npos) clean += "=";
        fixed += clean + "\r\n";
    }
    kw::TMemoryStream stream(fixed);
    ini.LoadFromStream(&stream);
}

std::string CompletionText(const kw::TkwIniStream& ini) {
    kw::TMemoryStream stream;
    ini.SaveToStream(&stream);
    return stream.Data();
}

const char* CompletionSection(int typeIndex) {
    if (typeIndex == 1) return "BuiltIns";
    if (typeIndex == 2) return "LookUps";
    return "TokenMatches";
}

// --- extensions and custom highlighters ---------------------------------------------------------------

TExtensionCheck CheckNewExtension(const std::string& typed, const std::string& languageMasks,
                                  const std::function<bool(const std::string& mask)>& otherLanguageHas) {
    TExtensionCheck check;
    std::string text;
    for (char c : typed)
        if (c != '.' && c != '*') text += c;
    if (trimmed(typed).empty() || text.empty()) return check;  // asked again
    std::string mask = "*." + text;
    // The language's own masks first, then every highlighter's.
    size_t start = 0;
    while (start <= languageMasks.size()) {
        size_t end = languageMasks.find(';', start);
        if (end == std::string::npos) end = languageMasks.size();
        std::string one = trimmed(languageMasks.substr(start, end - start));
        if (!one.empty() && kw::MatchesMask(mask, one)) {
            check.Refusal = "That extension is already assigned to this language";
            return check;
        }
        start = end + 1;
    }
    if (otherLanguageHas && otherLanguageHas(mask)) {
        check.Refusal = "That extension is already assigned to another language";
        return check;
    }
    check.Mask = mask;
    return check;
}

std::vector<std::string> ExtensionMasks(const kw::TStringList& extensions, const std::string& language) {
    std::vector<std::string> masks;
    std::string value = extensions.Values(language);
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string one = trimmed(value.substr(start, end - start));
        if (!one.empty()) masks.push_back(one);
        start = end + 1;
    }
    return masks;
}

void SetExtensionMasks(kw::TStringList& extensions, const std::string& language, const std::vector<std::string>& masks) {
    std::string value;
    for (size_t i = 0; i < masks.size(); ++i) value += (i ? ";" : "") + masks[i];
    int index = extensions.IndexOfName(language);
    if (index >= 0) {
        extensions.Put(index, language + "=" + value);
    } else {
        extensions.Add(language + "=" + value);
    }
}

void AddExtensionMask(kw::TStringList& extensions, const std::string& language, const std::string& mask) {
    std::vector<std::string> masks = ExtensionMasks(extensions, language);
    masks.push_back(mask);
    SetExtensionMasks(extensions, language, masks);
}

std::string UniqueHighlighterName(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows) {
    auto taken = [&](const std::string& candidate) {
        for (const auto& row : rows)
            if (kw::sameTextIgnoreCase(row.first, candidate)) return true;
        return false;
    };
    std::string candidate = name;
    for (int counter = 1; taken(candidate); ++counter) candidate = name + "_" + std::to_string(counter);
    return candidate;
}

}  // namespace inkora
