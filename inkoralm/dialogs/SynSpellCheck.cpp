#include "dialogs/SynSpellCheck.h"

#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"

#include <hunspell.hxx>

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace inkora {

namespace {

std::string withSlash(const std::string& folder) { return kw::includeTrailingPathDelimiter(folder); }

bool isLetter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    // The letters of the upper half below 0xC0: S, OE, Z and their small forms, Y diaeresis.
    return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F || c == 0xAA ||
           c == 0xB5 || c == 0xBA;
}

bool isWordJoiner(unsigned char c) { return (c >= '0' && c <= '9') || c == '_'; }

// Converts between encodings with iconv; false when a character does not convert.
bool convert(const char* to, const char* from, std::string_view text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    out.assign(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1)) return false;
    out.resize(out.size() - outLeft);
    return true;
}

std::string trimmed(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && (unsigned char)text[a] <= ' ') ++a;
    while (b > a && (unsigned char)text[b - 1] <= ' ') --b;
    return std::string(text.substr(a, b - a));
}

}  // namespace

struct TSynSpellCheck::THunspell {
    THunspell(const std::string& aff, const std::string& dic) : Engine(aff.c_str(), dic.c_str()) {}
    Hunspell Engine;
    std::string Encoding;  // the dictionary's, as iconv names it; empty for UTF-8
};

TSynSpellCheck::TSynSpellCheck() : CheckedAttributes{"Comment", "Text", "String", "Documentation"} {}

TSynSpellCheck::~TSynSpellCheck() = default;

bool TSynSpellCheck::DictionaryExists(const std::string& language) const {
    if (language.empty() || language.find('/') != std::string::npos) return false;
    const std::string base = withSlash(m_dictionaryPath) + language;
    return kw::fileExists(base + ".dic") && kw::fileExists(base + ".aff");
}

bool TSynSpellCheck::LoadDictionary(const std::string& language) {
    UnloadDictionary();
    if (!DictionaryExists(language)) return false;
    const std::string base = withSlash(m_dictionaryPath) + language;
    // Hunspell reads any file it is given without complaint; an unreadable
    // one gives an engine that knows no word, so check that the files open.
    if (access((base + ".dic").c_str(), R_OK) != 0 || access((base + ".aff").c_str(), R_OK) != 0) return false;
    auto engine = std::make_unique<THunspell>(base + ".aff", base + ".dic");
    std::string encoding = engine->Engine.get_dict_encoding();
    std::string upper = kw::upperCase(encoding);
    if (upper == "UTF-8" || upper == "UTF8") {
        encoding.clear();
    } else {
        std::string probe;
        if (!convert(encoding.c_str(), "CP1252", "a", probe)) encoding = "ISO-8859-1";
    }
    engine->Encoding = encoding;
    m_hunspell = std::move(engine);
    m_language = language;

    // The user's own words.
    std::string text;
    if (kw::readWholeFile(UserDictionaryFile(), text) == 0) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string word = trimmed(std::string_view(text).substr(start, end - start));
            if (!word.empty() && m_userWords.insert(word).second) {
                m_userOrder.push_back(word);
                m_hunspell->Engine.add(ToDictionary(word));
            }
            start = end + 1;
        }
    }
    return true;
}

void TSynSpellCheck::UnloadDictionary() {
    m_hunspell.reset();
    m_language.clear();
    m_userWords.clear();
    m_userOrder.clear();
}

std::string TSynSpellCheck::UserDictionaryFile() const {
    if (m_language.empty()) return std::string();
    return withSlash(m_userDirectory) + m_language + ".txt";
}

std::string TSynSpellCheck::ToDictionary(std::string_view word) const {
    if (m_hunspell->Encoding.empty()) return kw::cp1252ToUtf8(word);
    std::string out;
    if (!convert(m_hunspell->Encoding.c_str(), "CP1252", word, out)) return std::string(word);
    return out;
}

bool TSynSpellCheck::FromDictionary(const std::string& word, std::string& out) const {
    if (m_hunspell->Encoding.empty()) {
        size_t losses = 0;
        out = kw::utf8ToCp1252(word, '?', &losses);
        return losses == 0;
    }
    return convert("CP1252", m_hunspell->Encoding.c_str(), word, out);
}

bool TSynSpellCheck::CheckWord(std::string_view word) const {
    if (!m_hunspell || word.empty()) return true;
    std::string key(word);
    if (m_skipped.count(key) != 0 || m_userWords.count(key) != 0) return true;
    return m_hunspell->Engine.spell(ToDictionary(word));
}

std::vector<std::string> TSynSpellCheck::Suggestions(std::string_view word) const {
    std::vector<std::string> result;
    if (!m_hunspell || word.empty()) return result;
    for (const std::string& suggestion : m_hunspell->Engine.suggest(ToDictionary(word))) {
        std::string text;
        if (FromDictionary(suggestion, text) && std::find(result.begin(), result.end(), text) == result.end())
            result.push_back(text);
    }
    return result;
}

bool TSynSpellCheck::AddToUserDictionary(const std::string& word) {
    std::string entry = trimmed(word);
    if (!m_hunspell || entry.empty() || entry.find_first_of("\r\n") != std::string::npos) return false;
    if (m_userWords.insert(entry).second) {
        m_userOrder.push_back(entry);
        m_hunspell->Engine.add(ToDictionary(entry));
    }
    std::string text;
    for (const std::string& known : m_userOrder) text += known + "\n";
    if (kw::forceFolders(kw::excludeTrailingPathDelimiter(m_userDirectory)) != 0) return false;
    return kw::writeFileReplacing(UserDictionaryFile(), text) == 0;
}

void TSynSpellCheck::SkipAll(const std::string& word) {
    std::string entry = trimmed(word);
    if (!entry.empty()) m_skipped.insert(entry);
}

bool TSynSpellCheck::IsAttributeChecked(std::string_view name) const {
    return std::find(CheckedAttributes.begin(), CheckedAttributes.end(), name) != CheckedAttributes.end();
}

void TSynSpellCheck::ToggleAttribute(const std::string& name) {
    auto found = std::find(CheckedAttributes.begin(), CheckedAttributes.end(), name);
    if (found != CheckedAttributes.end()) {
        CheckedAttributes.erase(found);
        return;
    }
    CheckedAttributes.erase(std::remove(CheckedAttributes.begin(), CheckedAttributes.end(), "Unknown Word"),
                            CheckedAttributes.end());
    CheckedAttributes.push_back(name);
}

std::vector<TSpellWord> SpellWords(std::string_view text) {
    std::vector<TSpellWord> words;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        if (!isLetter(c) && !isWordJoiner(c)) {
            ++i;
            continue;
        }
        // A run of letters, digits, underscores and inner apostrophes.
        size_t start = i;
        bool joined = false;
        while (i < n) {
            unsigned char d = (unsigned char)text[i];
            if (isLetter(d)) {
                ++i;
            } else if (isWordJoiner(d)) {
                joined = true;
                ++i;
            } else if (d == '\'' && i > start && i + 1 < n && isLetter((unsigned char)text[i + 1]) &&
                       isLetter((unsigned char)text[i - 1])) {
                ++i;
            } else {
                break;
            }
        }
        if (!joined && i - start >= 2) words.push_back({start, i - start});
    }
    return words;
}

std::vector<TSpellWord> MisspelledWords(const TSynSpellCheck& checker, std::string_view text,
                                        const std::function<std::string_view(size_t)>& attributeAt) {
    std::vector<TSpellWord> wrong;
    if (!checker.IsDictionaryLoaded()) return wrong;
    for (const TSpellWord& word : SpellWords(text)) {
        if (!checker.IsAttributeChecked(attributeAt(word.Start))) continue;
        if (!checker.CheckWord(text.substr(word.Start, word.Length))) wrong.push_back(word);
    }
    return wrong;
}

bool ProvideSystemDictionary(const std::string& dictionaryFolder, const std::string& systemFolder) {
    const std::string base = withSlash(dictionaryFolder) + "English";
    if (kw::pathExists(base + ".dic") || kw::pathExists(base + ".aff")) return true;
    const std::string system = withSlash(systemFolder) + "en_US";
    if (!kw::fileExists(system + ".dic") || !kw::fileExists(system + ".aff")) return true;
    if (kw::forceFolders(kw::excludeTrailingPathDelimiter(dictionaryFolder)) != 0) return false;
    if (symlink((system + ".aff").c_str(), (base + ".aff").c_str()) != 0) return false;
    if (symlink((system + ".dic").c_str(), (base + ".dic").c_str()) != 0) {
        unlink((base + ".aff").c_str());
        return false;
    }
    return true;
}

bool TCamelCapsDictionary::LoadFromFile(const std::string& fileName) {
    Close();
    std::string text;
    if (kw::readWholeFile(fileName, text) != 0) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string word = trimmed(std::string_view(text).substr(start, end - start));
        if (!word.empty()) m_words.insert(kw::lowerCase(word));
        start = end + 1;
    }
    m_open = true;
    return true;
}

bool TCamelCapsDictionary::IsWord(std::string_view word) const {
    return m_open && m_words.count(kw::lowerCase(word)) != 0;
}

std::string CamelCapsText(std::string_view text, const TCamelCapsDictionary& dictionary) {
    if (!dictionary.IsOpen()) return std::string(text);
    auto capitalised = [](const std::string& part) {
        std::string out = kw::lowerCase(part);
        if (!out.empty()) out[0] = char(kw::upCase((unsigned char)out[0]));
        return out;
    };
    std::string result, buffer;
    for (char c : text) {
        buffer += c;
        if (buffer.size() > 2 && dictionary.IsWord(buffer)) {
            result += capitalised(buffer);
            buffer.clear();
        }
    }
    return result + capitalised(buffer);
}

}  // namespace inkora
