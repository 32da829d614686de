#include "kwIniObjects.h"

#include "kwCp1252.h"
#include "kwExceptions.h"

namespace kw {

namespace {

std::string_view trimLine(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace

TkwIniStream::TkwIniStream(Stream* stream) { LoadFromStream(stream); }

void TkwIniStream::LoadFromStream(Stream* stream) {
    Clear();
    if (stream == nullptr) return;
    std::string text;
    char buffer[65536];
    for (size_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    Section* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trimLine(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            m_sections.push_back({std::string(trimLine(line.substr(1, line.size() - 2))), {}});
            current = &m_sections.back();
        } else if (current != nullptr) {
            size_t equals = line.find('=');
            if (equals == std::string_view::npos) {
                current->lines.emplace_back(line);
            } else {
                current->lines.push_back(std::string(trimLine(line.substr(0, equals))) + "=" +
                                         std::string(trimLine(line.substr(equals + 1))));
            }
        }
    }
}

void TkwIniStream::SaveToStream(Stream* stream) const {
    if (stream == nullptr) throw Exception("Nil Pointer Reference Encountered");
    std::string text;
    for (const Section& section : m_sections) {
        text += "[" + section.name + "]\r\n";
        for (const std::string& line : section.lines) text += line + "\r\n";
        text += "\r\n";
    }
    stream->WriteText(text);
}

TkwIniStream::Section* TkwIniStream::FindSection(std::string_view name) {
    for (Section& section : m_sections)
        if (sameTextIgnoreCase(section.name, name)) return &section;
    return nullptr;
}

int TkwIniStream::FindLine(const Section& section, std::string_view ident) {
    for (size_t i = 0; i < section.lines.size(); ++i) {
        const std::string& line = section.lines[i];
        size_t equals = line.find('=');
        if (equals != std::string::npos && sameTextIgnoreCase(std::string_view(line).substr(0, equals), ident))
            return int(i);
    }
    return -1;
}

std::string TkwIniStream::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) {
    Section* found = FindSection(section);
    int line = found == nullptr ? -1 : FindLine(*found, ident);
    if (line < 0) return std::string(defaultValue);
    return found->lines[size_t(line)].substr(ident.size() + 1);
}

void TkwIniStream::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    Section* found = FindSection(section);
    if (found == nullptr) {
        m_sections.push_back({std::string(section), {}});
        found = &m_sections.back();
    }
    std::string entry = std::string(ident) + "=" + std::string(value);
    int line = FindLine(*found, ident);
    if (line >= 0) {
        found->lines[size_t(line)] = entry;
    } else {
        found->lines.push_back(entry);
    }
}

void TkwIniStream::ReadSection(std::string_view section, std::vector<std::string>& strings) {
    strings.clear();
    Section* found = FindSection(section);
    if (found == nullptr) return;
    for (const std::string& line : found->lines) {
        size_t equals = line.find('=');
        strings.push_back(equals == std::string::npos ? std::string() : line.substr(0, equals));
    }
}

void TkwIniStream::ReadSections(std::vector<std::string>& strings) {
    strings.clear();
    for (const Section& section : m_sections) strings.push_back(section.name);
}

void TkwIniStream::ReadSectionValues(std::string_view section, std::vector<std::string>& strings) {
    strings.clear();
    if (Section* found = FindSection(section)) strings = found->lines;
}

void TkwIniStream::EraseSection(std::string_view section) {
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (sameTextIgnoreCase(m_sections[i].name, section)) {
            m_sections.erase(m_sections.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void TkwIniStream::DeleteKey(std::string_view section, std::string_view ident) {
    Section* found = FindSection(section);
    int line = found == nullptr ? -1 : FindLine(*found, ident);
    if (line >= 0) found->lines.erase(found->lines.begin() + line);
}

}  // namespace kw
