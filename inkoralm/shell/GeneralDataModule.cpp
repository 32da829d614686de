#include "GeneralDataModule.h"

#include "dialogs/SynHighlighterAny.h"
#include "dialogs/SynHighlighterStock.h"
#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"
#include "shell/LoggerUnit.h"

#include <algorithm>
#include <cerrno>

namespace inkora {

namespace {

std::string field(const std::string& text, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) return std::string();
        start = bar + 1;
    }
    size_t end = text.find('|', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

template <class F>
void swallow(F&& call) {
    try {
        call();
    } catch (const std::exception&) {
    }
}

}  // namespace

TdmIKG::TdmIKG() {
    // The highlighter table's built-in entries, in their fixed order.
    for (const TStockHighlighter& row : STOCK_HIGHLIGHTERS) {
        std::unique_ptr<TSynCustomHighlighter> highlighter;
        if (row.language == nullptr) {
            auto lumora = std::make_unique<TSynLumoraSyn>();
            SynLumoraSyn1 = lumora.get();
            highlighter = std::move(lumora);
        } else {
            highlighter = std::make_unique<TSynStockSyn>(row);
        }
        m_highlighters.push_back(highlighter.get());
        m_builtIn.push_back(std::move(highlighter));
    }
    SynGeneralSyn1 = m_builtIn[GENERAL_HIGHLIGHTER_INDEX].get();
    GenOptions.LanguageNameOf = [this](int index) { return GetLanguageName(index); };
}

TdmIKG::~TdmIKG() = default;

void TdmIKG::DataModuleCreate() {
    LMOptions.LoadFromFile();
    GenOptions.LoadFromFile();
    FFileExtensions.LoadFromFile(DataFilePath(DataFile::FileExtensions));
    FExclusions.LoadFromFile(DataFilePath(DataFile::Exclusions));
    FCustomHighlighters.LoadFromFile(DataFilePath(DataFile::Highlighters));
    LoadCustomHighlighters();
}

TSynCustomHighlighter* TdmIKG::FindComponent(const std::string& name) const {
    for (size_t i = 0; i < STOCK_HIGHLIGHTERS.size(); ++i)
        if (kw::sameTextIgnoreCase(STOCK_HIGHLIGHTERS[i].componentName, name)) return m_builtIn[i].get();
    return nullptr;
}

// --- registry --------------------------------------------------------------------------

int TdmIKG::GetHighlighterCount(bool includeCustom) const {
    return includeCustom ? int(m_highlighters.size()) : BUILTIN_HIGHLIGHTER_COUNT;
}

TSynCustomHighlighter* TdmIKG::GetHighlighter(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return SynGeneralSyn1;
    return m_highlighters[size_t(index)];
}

int TdmIKG::IndexOfHighlighter(const TSynCustomHighlighter* highlighter) const {
    auto found = std::find(m_highlighters.begin(), m_highlighters.end(), highlighter);
    return found == m_highlighters.end() ? -1 : int(found - m_highlighters.begin());
}

std::string TdmIKG::GetHighlighterKey(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return std::string();
    if (index < BUILTIN_HIGHLIGHTER_COUNT) return STOCK_HIGHLIGHTERS[size_t(index)].key;
    auto* custom = dynamic_cast<const TSynAnySyn*>(m_highlighters[size_t(index)]);
    return custom != nullptr ? custom->GetDefaultExtension() : std::string();
}

std::string TdmIKG::GetLanguageName(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return std::string();
    const TSynCustomHighlighter* highlighter = m_highlighters[size_t(index)];
    std::string name;
    if (auto* custom = dynamic_cast<const TSynAnySyn*>(highlighter))
        name = custom->DefaultLanguageName;
    else
        name = highlighter->LanguageName();
    return name == "General" ? "Text" : name;
}

int TdmIKG::IndexOfLanguage(const std::string& name) const {
    std::string wanted = kw::sameTextIgnoreCase(name, "general") ? "Text" : name;
    for (int i = 0; i < int(m_highlighters.size()); ++i)
        if (GetLanguageName(i) == wanted) return i;
    return -1;
}

std::string TdmIKG::GetLanguageList(bool includeCustom) const {
    std::string list;
    for (int i = 0; i < GetHighlighterCount(includeCustom); ++i) list += GetLanguageName(i) + "\r\n";
    return list;
}

std::string TdmIKG::GetSortedLanguageList(bool includeCustom) const {
    kw::TStringList list;
    list.SetSorted(true);
    list.Duplicates = kw::dupIgnore;
    for (int i = 0; i < GetHighlighterCount(includeCustom); ++i) list.Add(GetLanguageName(i));
    return list.Text();
}

std::string TdmIKG::GetHighlighterFilterName(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return std::string();
    return field(m_highlighters[size_t(index)]->GetDefaultFilter(), 0);
}

std::string TdmIKG::GetExtraExtensions(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return std::string();
    return FFileExtensions.Values(GetLanguageName(index));
}

std::string TdmIKG::GetHighlighterMasks(int index) const {
    if (index < 0 || index >= int(m_highlighters.size())) return std::string();
    return field(m_highlighters[size_t(index)]->GetDefaultFilter(), 1) + ";" + GetExtraExtensions(index);
}

std::string TdmIKG::GetFileFilter(const std::string& separator) const {
    std::string filter;
    for (int i = 0; i < int(m_highlighters.size()); ++i)
        filter += m_highlighters[size_t(i)]->GetDefaultFilter() + ";" + GetExtraExtensions(i) + separator;
    if (!filter.empty()) filter.resize(filter.size() - separator.size());
    return filter;
}

int TdmIKG::FindHighlighterForFile(const std::string& extension) const {
    std::string text = kw::lowerCase(extension);
    std::replace(text.begin(), text.end(), '.', ' ');
    size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string name = "*." + text;
    for (int i = 0; i < int(m_highlighters.size()); ++i) {
        std::string masks = GetHighlighterMasks(i);
        std::replace(masks.begin(), masks.end(), '"', ' ');
        size_t start = 0;
        while (start <= masks.size()) {
            size_t end = masks.find(';', start);
            if (end == std::string::npos) end = masks.size();
            std::string mask = masks.substr(start, end - start);
            size_t from = mask.find_first_not_of(' ');
            if (from != std::string::npos) {
                mask = mask.substr(from, mask.find_last_not_of(' ') - from + 1);
                try {
                    if (kw::MatchesMask(name, mask)) return i;
                } catch (const kw::EMaskException&) {
                    // A malformed extra mask of the user matches nothing.
                }
            }
            start = end + 1;
        }
    }
    return -1;
}

TSynCustomHighlighter* TdmIKG::GetHighlighterForExtension(const std::string& extension) const {
    int index = FindHighlighterForFile(extension);
    return index < 0 ? SynGeneralSyn1 : m_highlighters[size_t(index)];
}

std::string TdmIKG::PerHighlighterFile(const char* folder, int index) const {
    return GetDataFolder() + folder + "/syn_" + GetHighlighterKey(index) + ".ini";
}

std::string TdmIKG::GetColorsFile(int index) const {
    return PerHighlighterFile("Colors", index);
}
std::string TdmIKG::GetCodeTemplatesFile(int index) const {
    return PerHighlighterFile("CodeTemplates", index);
}
std::string TdmIKG::GetCompletionCodeFile(int index) const {
    return PerHighlighterFile("CompletionCode", index);
}
std::string TdmIKG::GetHelpContextFile(int index) const {
    return PerHighlighterFile("HelpContext", index);
}

int TdmIKG::KeywordTokenKind(int index) const {
    if (index < 0 || index >= BUILTIN_HIGHLIGHTER_COUNT) return 2;
    return STOCK_HIGHLIGHTERS[size_t(index)].keywordKind;
}

int TdmIKG::SymbolTokenKind(int index) const {
    if (index < 0 || index >= BUILTIN_HIGHLIGHTER_COUNT) return 8;
    return STOCK_HIGHLIGHTERS[size_t(index)].symbolKind;
}

void TdmIKG::LoadCustomHighlighters() {
    if (OnHighlightersChanging) swallow([this] { OnHighlightersChanging(*this); });
    while (int(m_highlighters.size()) > BUILTIN_HIGHLIGHTER_COUNT) {
        TSynCustomHighlighter* last = m_highlighters.back();
        if (OnHighlighterListChanged) swallow([this, last] { OnHighlighterListChanged(*this, last, true); });
        m_highlighters.pop_back();
        std::erase_if(m_custom,
                      [last](const std::unique_ptr<TSynCustomHighlighter>& h) { return h.get() == last; });
    }
    for (int line = 0; line < FCustomHighlighters.Count(); ++line) {
        auto custom = std::make_unique<TSynAnySyn>();
        try {
            std::string file = GetDataFolder() + "Highlighters/" + FCustomHighlighters.ValueFromIndex(line);
            // The highlighter itself ignores a missing file; the table must not
            // keep an empty definition, so here it is a failure.
            if (!kw::fileExists(file))
                throw kw::EFileError("Cannot open file \"" + file + "\". No such file or directory", ENOENT);
            custom->LoadLanguageFile(file);
            m_highlighters.push_back(custom.get());
            std::string colors = GetColorsFile(int(m_highlighters.size()) - 1);
            if (kw::fileExists(colors)) custom->LoadFromFile(colors);
        } catch (const std::exception& failure) {
            if (!m_highlighters.empty() && m_highlighters.back() == custom.get()) m_highlighters.pop_back();
            LogMessage(LOG_GENERAL_DATA_MODULE, "Unable to load Customer Highlighter File: " +
                                                    FCustomHighlighters[line] + "\r\n     " + failure.what());
            continue;
        }
        TSynCustomHighlighter* added = custom.get();
        m_custom.push_back(std::move(custom));
        if (OnHighlighterListChanged)
            swallow([this, added] { OnHighlighterListChanged(*this, added, false); });
    }
    if (OnHighlightersChanged) swallow([this] { OnHighlightersChanged(*this); });
}

void TdmIKG::LoadHighlighterColors() {
    for (int i = 0; i < int(m_highlighters.size()); ++i) {
        std::string colors = GetColorsFile(i);
        if (kw::fileExists(colors)) m_highlighters[size_t(i)]->LoadFromFile(colors);
    }
}

}  // namespace inkora
