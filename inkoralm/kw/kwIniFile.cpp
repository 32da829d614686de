#include "kwIniFile.h"

#include "kwCp1252.h"
#include "kwExceptions.h"
#include "kwFiles.h"

#include <cerrno>
#include <climits>

namespace kw {

namespace {

std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// A section header "[name]" (blanks allowed around); name trimmed.
bool headerName(std::string_view line, std::string_view& name) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() != '[') return false;
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(text.substr(1, close - 1));
    return true;
}

// A value line "key=value"; comments, headers and lines without "=" are not.
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return false;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    key = trim(text.substr(0, equals));
    value = trim(text.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void checkEntry(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view trimmedKey = trim(key);
    if (hasLineBreak(section) || section.find(']') != std::string_view::npos || hasLineBreak(key) ||
        key.find('=') != std::string_view::npos ||
        (!trimmedKey.empty() && (trimmedKey.front() == ';' || trimmedKey.front() == '[')) || hasLineBreak(value))
        throw Exception("Invalid ini entry: a section, key or value holds a line break or a reserved character");
}

}  // namespace

// --- IniProfile ------------------------------------------------------------------

void IniProfile::Parse(std::string_view text) {
    m_lines.clear();
    m_crlf = false;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        bool hasEnd = end != std::string_view::npos;
        if (!hasEnd) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            if (first && hasEnd) m_crlf = true;
        }
        m_lines.emplace_back(line);
        first = false;
        start = end + 1;
    }
}

std::string IniProfile::Text() const {
    std::string text;
    const char* eol = m_crlf ? "\r\n" : "\n";
    for (const std::string& line : m_lines) {
        text += line;
        text += eol;
    }
    return text;
}

int IniProfile::FindSection(std::string_view section) const {
    std::string_view wanted = trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (headerName(m_lines[i], name) && sameTextIgnoreCase(name, wanted)) return int(i);
    }
    return -1;
}

size_t IniProfile::SectionEnd(int header) const {
    for (size_t i = size_t(header) + 1; i < m_lines.size(); ++i) {
        std::string_view name;
        if (headerName(m_lines[i], name)) return i;
    }
    return m_lines.size();
}

int IniProfile::FindKey(int header, std::string_view key) const {
    std::string_view wanted = trim(key);
    size_t end = SectionEnd(header);
    for (size_t i = size_t(header) + 1; i < end; ++i) {
        std::string_view k, v;
        if (keyLine(m_lines[i], k, v) && sameTextIgnoreCase(k, wanted)) return int(i);
    }
    return -1;
}

bool IniProfile::ReadValue(std::string_view section, std::string_view key, std::string& value) const {
    int header = FindSection(section);
    if (header < 0) return false;
    int line = FindKey(header, key);
    if (line < 0) return false;
    std::string_view k, v;
    keyLine(m_lines[size_t(line)], k, v);
    value.assign(v);
    return true;
}

void IniProfile::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    checkEntry(section, key, value);
    std::string entry = std::string(trim(key)) + "=" + std::string(value);
    int header = FindSection(section);
    if (header < 0) {
        m_lines.push_back("[" + std::string(trim(section)) + "]");
        m_lines.push_back(entry);
        return;
    }
    int line = FindKey(header, key);
    if (line >= 0) {
        m_lines[size_t(line)] = entry;
        return;
    }
    size_t insert = SectionEnd(header);
    while (insert > size_t(header) + 1 && trim(m_lines[insert - 1]).empty()) --insert;
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(insert), entry);
}

bool IniProfile::SectionKeys(std::string_view section, std::vector<std::string>& keys) const {
    keys.clear();
    int header = FindSection(section);
    if (header < 0) return false;
    size_t end = SectionEnd(header);
    for (size_t i = size_t(header) + 1; i < end; ++i) {
        std::string_view k, v;
        if (keyLine(m_lines[i], k, v)) keys.emplace_back(k);
    }
    return true;
}

std::vector<std::string> IniProfile::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string& line : m_lines) {
        std::string_view name;
        if (!headerName(line, name)) continue;
        bool seen = false;
        for (const std::string& known : names) seen = seen || sameTextIgnoreCase(known, name);
        if (!seen) names.emplace_back(name);
    }
    return names;
}

bool IniProfile::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

void IniProfile::DeleteKey(std::string_view section, std::string_view key) {
    int header = FindSection(section);
    if (header < 0) return;
    for (int line = FindKey(header, key); line >= 0; line = FindKey(header, key))
        m_lines.erase(m_lines.begin() + line);
}

void IniProfile::EraseSection(std::string_view section) {
    for (int header = FindSection(section); header >= 0; header = FindSection(section))
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + std::ptrdiff_t(SectionEnd(header)));
}

// --- TCustomIniFile ----------------------------------------------------------------

bool TryStrToInt(std::string_view text, int& value) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    long long result = 0;
    for (char c : t) {
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0) return false;
        result = result * base + digit;
        if (result > 0xFFFFFFFFLL) return false;
    }
    if (base == 10) {
        if (negative ? result > -(long long)INT_MIN : result > INT_MAX) return false;
        value = int(negative ? -result : result);
    } else {
        // Hexadecimal texts cover the whole 32-bit range, as the class library reads them.
        value = int(uint32_t(result));
        if (negative) value = -value;
    }
    return true;
}

bool TCustomIniFile::SectionExists(std::string_view section) {
    std::vector<std::string> keys;
    ReadSection(section, keys);
    return !keys.empty();
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view ident) {
    std::vector<std::string> keys;
    ReadSection(section, keys);
    for (const std::string& key : keys)
        if (sameTextIgnoreCase(key, ident)) return true;
    return false;
}

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int defaultValue) {
    int value = 0;
    return TryStrToInt(ReadString(section, ident, ""), value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident, TDateTime defaultValue) {
    std::string text = ReadString(section, ident, "");
    TDateTime value = 0;
    return !text.empty() && TryStrToDateTime(text, value) ? value : defaultValue;
}

void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

// --- TIniFile ----------------------------------------------------------------------

IniProfile TIniFile::Load() const {
    std::string text;
    readWholeFile(m_fileName, text);  // a missing or unreadable file reads as empty
    return IniProfile(text);
}

void TIniFile::Save(const IniProfile& profile) {
    if (writeFileReplacing(m_fileName, profile.Text()) != 0) throw Exception("Unable to write to " + m_fileName);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) {
    std::string value;
    return Load().ReadValue(section, ident, value) ? value : std::string(defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    // A file that exists but cannot be read must not be replaced by one value.
    std::string text;
    int error = readWholeFile(m_fileName, text);
    if (error != 0 && error != ENOENT) throw Exception("Unable to write to " + m_fileName);
    IniProfile profile(text);
    profile.WriteValue(section, ident, value);
    Save(profile);
}

void TIniFile::ReadSection(std::string_view section, std::vector<std::string>& strings) {
    Load().SectionKeys(section, strings);
}

void TIniFile::ReadSections(std::vector<std::string>& strings) { strings = Load().SectionNames(); }

void TIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& strings) {
    strings.clear();
    IniProfile profile = Load();
    std::vector<std::string> keys;
    profile.SectionKeys(section, keys);
    for (const std::string& key : keys) {
        std::string value;
        profile.ReadValue(section, key, value);
        strings.push_back(key + "=" + value);
    }
}

void TIniFile::EraseSection(std::string_view section) {
    if (!fileExists(m_fileName)) return;
    IniProfile profile = Load();
    if (!profile.HasSection(section)) return;
    profile.EraseSection(section);
    Save(profile);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    if (!fileExists(m_fileName)) return;
    IniProfile profile = Load();
    std::string value;
    if (!profile.ReadValue(section, ident, value)) return;
    profile.DeleteKey(section, ident);
    Save(profile);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) {
    std::string value;
    return Load().ReadValue(section, ident, value);
}

// --- kwLibrary routines ------------------------------------------------------------

std::string IniReadString(const std::string& fileName, std::string_view section, std::string_view ident,
                          std::string_view defaultValue) {
    if (!fileExists(fileName)) return std::string(defaultValue);
    TIniFile ini(fileName);
    if (!ini.ValueExists(section, ident)) return std::string(defaultValue);
    std::string value = ini.ReadString(section, ident, defaultValue);
    if (value.size() > INI_READ_BUFFER_CHARS) value.resize(INI_READ_BUFFER_CHARS);
    return value;
}

void IniWriteString(const std::string& fileName, std::string_view section, std::string_view ident,
                    std::string_view value) {
    TIniFile(fileName).WriteString(section, ident, value);
}

int IniReadInteger(const std::string& fileName, std::string_view section, std::string_view ident, int defaultValue) {
    if (!fileExists(fileName)) return defaultValue;
    return TIniFile(fileName).ReadInteger(section, ident, defaultValue);
}

void IniWriteInteger(const std::string& fileName, std::string_view section, std::string_view ident, int value) {
    TIniFile(fileName).WriteInteger(section, ident, value);
}

bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view ident, bool defaultValue) {
    if (!fileExists(fileName)) return defaultValue;
    return TIniFile(fileName).ReadBool(section, ident, defaultValue);
}

void IniWriteBool(const std::string& fileName, std::string_view section, std::string_view ident, bool value) {
    TIniFile(fileName).WriteBool(section, ident, value);
}

TDateTime IniReadDateTime(const std::string& fileName, std::string_view section, std::string_view ident,
                          TDateTime defaultValue) {
    if (!fileExists(fileName)) return defaultValue;
    return TIniFile(fileName).ReadDateTime(section, ident, defaultValue);
}

void IniWriteDateTime(const std::string& fileName, std::string_view section, std::string_view ident,
                      TDateTime value) {
    TIniFile(fileName).WriteDateTime(section, ident, value);
}

void IniWriteSectionValues(const std::string& fileName, std::string_view section,
                           const std::vector<std::string>& values) {
    if (!fileExists(fileName)) return;
    std::string text;
    if (readWholeFile(fileName, text) != 0) throw Exception("Unable to write to " + fileName);
    IniProfile profile(text);
    for (const std::string& line : values) {
        size_t equals = line.find('=');
        std::string_view name = std::string_view(line).substr(0, equals);
        std::string_view value = equals == std::string::npos ? std::string_view() : std::string_view(line).substr(equals + 1);
        profile.WriteValue(section, name, value);
    }
    if (writeFileReplacing(fileName, profile.Text()) != 0) throw Exception("Unable to write to " + fileName);
}

bool IniReadSectionValues(const std::string& fileName, std::string_view section, std::vector<std::string>& values) {
    if (!fileExists(fileName)) return false;
    TIniFile ini(fileName);
    std::string text;
    readWholeFile(fileName, text);
    if (!IniProfile(text).HasSection(section)) return false;
    ini.ReadSectionValues(section, values);
    return true;
}

bool IniReadSections(const std::string& fileName, std::vector<std::string>& sections) {
    if (!fileExists(fileName)) return false;
    TIniFile(fileName).ReadSections(sections);
    return true;
}

void IniDeleteKey(const std::string& fileName, std::string_view section, std::string_view ident) {
    if (fileExists(fileName)) TIniFile(fileName).DeleteKey(section, ident);
}

void IniEraseSection(const std::string& fileName, std::string_view section) {
    if (fileExists(fileName)) TIniFile(fileName).EraseSection(section);
}

bool IniSectionExists(const std::string& fileName, std::string_view section) {
    return fileExists(fileName) && TIniFile(fileName).SectionExists(section);
}

bool IniValueExists(const std::string& fileName, std::string_view section, std::string_view ident) {
    return fileExists(fileName) && TIniFile(fileName).ValueExists(section, ident);
}

}  // namespace kw
