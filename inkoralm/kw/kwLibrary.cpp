#include "kwLibrary.h"

#include "kwCp1252.h"
#include "kwExceptions.h"
#include "kwFiles.h"
#include "kwIniFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {

namespace {

constexpr CRC32Table buildCRC32Table() {
    CRC32Table table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr CRC32Table kCRC32Table = buildCRC32Table();

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::vector<std::string> s_programArguments;

// The class library's Trim: removes blanks and control characters at both ends.
std::string_view trimBlanks(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Start and end (exclusive) of the index-th field; out-of-range indexes give
// the last field. The quote test comes first, so a quote never delimits.
void locateField(std::string_view text, int index, char delimiter, char quote, size_t& start, size_t& stop) {
    bool inQuotes = false;
    int field = 1;
    start = 0;
    stop = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0 && c == quote) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == delimiter) {
            if (field == index) {
                stop = i;
                return;
            }
            ++field;
            start = i + 1;
        }
    }
}

// The field without its quotes: up to the first undoubled quote after the
// opening one, doubled quotes reduced; without a closing quote, the rest less
// its last character.
std::string unquoteField(std::string_view field, char quote) {
    std::string result;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] != quote) {
            result += field[i];
        } else if (i + 1 < field.size() && field[i + 1] == quote) {
            result += quote;
            ++i;
        } else {
            return result;
        }
    }
    std::string_view rest = field.substr(1);
    return std::string(rest.substr(0, rest.empty() ? 0 : rest.size() - 1));
}

// One compiled element of a file mask.
struct MaskElement {
    enum Kind { Literal, AnyChar, AnyText, Set } kind;
    unsigned char literal = 0;
    CharSet set;
    explicit MaskElement(Kind k) : kind(k) {}
};

std::vector<MaskElement> compileMask(std::string_view mask) {
    std::vector<MaskElement> elements;
    for (size_t i = 0; i < mask.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(mask[i]);
        if (c == '*') {
            if (elements.empty() || elements.back().kind != MaskElement::AnyText)
                elements.emplace_back(MaskElement::AnyText);
        } else if (c == '?') {
            elements.emplace_back(MaskElement::AnyChar);
        } else if (c == '[') {
            size_t open = i;
            MaskElement element(MaskElement::Set);
            bool negate = false;
            ++i;
            if (i < mask.size() && mask[i] == '!') {
                negate = true;
                ++i;
            }
            bool closed = false, any = false;
            for (; i < mask.size(); ++i) {
                unsigned char first = static_cast<unsigned char>(mask[i]);
                if (first == ']') {
                    closed = true;
                    break;
                }
                unsigned char last = first;
                if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
                    last = static_cast<unsigned char>(mask[i + 2]);
                    i += 2;
                }
                if (last < first) throw EMaskException("'" + std::string(mask) + "' is an invalid mask at (" + std::to_string(i + 1) + ")");
                for (int ch = first; ch <= last; ++ch) {
                    element.set.set(size_t(ch));
                    element.set.set(upCase(static_cast<unsigned char>(ch)));
                    element.set.set(lowCase(static_cast<unsigned char>(ch)));
                }
                any = true;
            }
            if (!closed || !any)
                throw EMaskException("'" + std::string(mask) + "' is an invalid mask at (" + std::to_string(open + 1) + ")");
            if (negate) element.set.flip();
            elements.push_back(element);
        } else {
            MaskElement element(MaskElement::Literal);
            element.literal = upCase(c);
            elements.push_back(element);
        }
    }
    return elements;
}

bool elementMatches(const MaskElement& element, unsigned char c) {
    switch (element.kind) {
        case MaskElement::Literal: return upCase(c) == element.literal;
        case MaskElement::AnyChar: return true;
        case MaskElement::Set: return element.set.test(c);
        case MaskElement::AnyText: return true;
    }
    return false;
}

}  // namespace

std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return excludeTrailingPathDelimiter(config);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        struct passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::string();
    std::string base = excludeTrailingPathDelimiter(home);
    return base == "/" ? "/.config" : base + "/.config";
}

namespace {

std::string fileDir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

CharSet makeCharSet(std::string_view characters) {
    CharSet set;
    for (char c : characters) set.set(static_cast<unsigned char>(c));
    return set;
}

int FieldCount(std::string_view text, char delimiter, char quote) {
    if (text.empty()) return 0;
    bool inQuotes = false;
    int count = 1;
    for (char c : text) {
        if (quote != 0 && c == quote) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == delimiter) {
            ++count;
        }
    }
    return count;
}

std::string GetField(std::string_view text, int index, char delimiter, char quote) {
    if (text.empty()) return std::string();
    size_t start = 0, stop = 0;
    locateField(text, index, delimiter, quote, start, stop);
    std::string_view field = text.substr(start, stop - start);
    if (quote != 0 && !field.empty() && field.front() == quote) {
        std::string unquoted = unquoteField(field, quote);
        if (!unquoted.empty()) return unquoted;
    }
    return std::string(field);
}

std::string ReplaceField(std::string_view text, std::string_view newField, int index, char delimiter) {
    if (text.empty()) return std::string();
    size_t start = 0, stop = 0;
    locateField(text, index, delimiter, 0, start, stop);
    std::string result(text.substr(0, start));
    result += newField;
    result += text.substr(stop);
    return result;
}

std::string PadLeft(std::string_view text, int length, char fill) {
    std::string result;
    if (length > int(text.size())) result.assign(size_t(length) - text.size(), fill);
    result += text;
    return result;
}

std::string ReplaceCharsInSet(std::string_view text, const CharSet& set, char newChar) {
    std::string result(text);
    for (char& c : result)
        if (set.test(static_cast<unsigned char>(c))) c = newChar;
    return result;
}

std::string KeepCharsInSet(std::string_view text, const CharSet& set) {
    std::string result;
    for (char c : text)
        if (set.test(static_cast<unsigned char>(c))) result += c;
    return result;
}

bool StrInArray(std::string_view text, const std::vector<std::string>& array) {
    for (const std::string& element : array)
        if (element == text) return true;
    return false;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    std::vector<MaskElement> elements = compileMask(mask);
    // Greedy match with the last star as the only backtracking point: each
    // element matches one character except the star, so this is exact.
    size_t n = 0, e = 0;
    size_t starElement = SIZE_MAX, starName = 0;
    while (n < name.size()) {
        if (e < elements.size() && elements[e].kind == MaskElement::AnyText) {
            starElement = e++;
            starName = n;
        } else if (e < elements.size() && elementMatches(elements[e], static_cast<unsigned char>(name[n]))) {
            ++e;
            ++n;
        } else if (starElement != SIZE_MAX) {
            e = starElement + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (e < elements.size() && elements[e].kind == MaskElement::AnyText) ++e;
    return e == elements.size();
}

bool MatchesMaskList(std::string_view fileName, std::string_view maskList, char delimiter) {
    if (trimBlanks(maskList).empty()) return false;
    std::string list(maskList);
    if (list.back() != delimiter) list += delimiter;
    int count = FieldCount(list, delimiter, 0);
    for (int i = 1; i <= count; ++i) {
        std::string mask = GetField(list, i, delimiter, 0);
        if (MatchesMask(fileName, trimBlanks(mask))) return true;
    }
    return false;
}

std::string StrToHex(std::string_view text) {
    std::string hex;
    hex.reserve(text.size() * 2);
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        hex += kHexDigits[b >> 4];
        hex += kHexDigits[b & 15];
    }
    return hex;
}

std::string HexToStr(std::string_view hex) {
    std::string text;
    text.reserve(hex.size() / 2 + 1);
    for (size_t i = 0; i < hex.size(); i += 2) {
        std::string_view pair = hex.substr(i, 2);
        int value = 0;
        for (char c : pair) {
            int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
            if (digit < 0) throw EConvertError("'$" + std::string(pair) + "' is not a valid integer value");
            value = value * 16 + digit;
        }
        text += char(value);
    }
    return text;
}

void MakeCRC32Table(CRC32Table& table) { table = buildCRC32Table(); }

const CRC32Table& crc32Table() { return kCRC32Table; }

uint32_t CRC32Update(uint32_t state, const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) state = kCRC32Table[(p[i] ^ state) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t StringCRC32(std::string_view text) {
    if (text.empty()) return 0;
    return ~CRC32Update(CRC32_INITIAL, text.data(), text.size());
}

int EnsureInRange(int value, int min, int max) {
    if (max < min) throw ERangeError(std::to_string(min) + " is not less than or equal to " + std::to_string(max));
    return value > max ? max : value < min ? min : value;
}

void SetProgramArguments(std::vector<std::string> arguments) { s_programArguments = std::move(arguments); }

const std::vector<std::string>& ProgramArguments() { return s_programArguments; }

bool FindSwitchValueIn(const std::vector<std::string>& arguments, std::string_view switchName,
                       const CharSet& switchChars, bool ignoreCase, std::string& value) {
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        if (switchChars.any() && !switchChars.test(static_cast<unsigned char>(argument[0]))) continue;
        std::string_view candidate = std::string_view(argument).substr(1, switchName.size());
        bool equal = ignoreCase ? sameTextIgnoreCase(candidate, switchName) : candidate == switchName;
        if (equal) {
            value = argument.substr(1 + candidate.size());
            return true;
        }
    }
    return false;
}

bool FindSwitchValue(std::string_view switchName, const CharSet& switchChars, bool ignoreCase, std::string& value) {
    return FindSwitchValueIn(s_programArguments, switchName, switchChars, ignoreCase, value);
}

const CharSet& editorSwitchChars() {
    static const CharSet set = makeCharSet("-/");
    return set;
}

std::string GetAppPath() {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "./";
    return extractFilePath(std::string(buffer, size_t(n)));
}

std::string GetLongPathName(const std::string& given) {
    std::string path = given.empty() || given[0] != '/' ? ExpandFileName(given) : given;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string folder = fileDir(path);
    if (folder == path) return path.substr(0, path.size() - 1);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        int error = errno;
        throw EAbort("Path " + path + " does not exist (" + std::to_string(error) + ")!");
    }
    try {
        return GetLongPathName(folder) + "/" + extractFileName(path);
    } catch (const Exception&) {
        return path;
    }
}

std::string ExpandFileName(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX + 1];
        std::string base = ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string("/");
        absolute = includeTrailingPathDelimiter(base) + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t slash = absolute.find('/', start);
        if (slash == std::string::npos) slash = absolute.size();
        std::string part = absolute.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) return "/";
    if (absolute.back() == '/') result += '/';
    return result;
}

std::string ExpandLongPathName(const std::string& path) { return GetLongPathName(ExpandFileName(path)); }

void ListFiles(const std::string& mask, std::vector<std::string>* list) {
    if (list == nullptr) throw Exception("Files variable is not assigned");
    list->clear();
    std::string folder = extractFilePath(mask);
    std::string pattern = extractFileName(mask);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (MatchesMask(name, pattern)) list->push_back(name);
    }
    ::closedir(dir);
}

std::string registryFilePath(RootKey root) {
    if (root == RootKey::HKEY_LOCAL_MACHINE) return "/etc/lumora/lumora.ini";
    std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/lumora/lumora.ini";
}

bool RegReadBool(RootKey root, const std::string& keyPath, const std::string& valueName, bool defaultValue) {
    std::string path = registryFilePath(root);
    if (path.empty() || !fileExists(path)) return defaultValue;
    TIniFile registry(path);
    if (!registry.ValueExists(keyPath, valueName)) return defaultValue;
    std::string text(trimBlanks(registry.ReadString(keyPath, valueName, "")));
    if (sameTextIgnoreCase(text, "true")) return true;
    if (sameTextIgnoreCase(text, "false")) return false;
    char* end = nullptr;
    errno = 0;
    long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) return defaultValue;
    return number != 0;
}

int CompareListItemCaptions(std::string_view caption1, std::string_view caption2, int sortParam) {
    int result = compareText(caption1, caption2);
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    return (sortParam & 1) != 0 ? result : -result;
}

std::string Trim(std::string_view text) { return std::string(trimBlanks(text)); }

}  // namespace kw
