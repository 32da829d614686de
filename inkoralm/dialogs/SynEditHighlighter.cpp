#include "SynEditHighlighter.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"

#include <algorithm>
#include <string>

namespace inkora {

// --- attributes ---------------------------------------------------------------------

TSynHighlighterAttributes::TSynHighlighterAttributes(std::string name) : m_name(std::move(name)) {}

void TSynHighlighterAttributes::SetBackground(TColor value) {
    if (m_background == value) return;
    m_background = value;
    Changed();
}

void TSynHighlighterAttributes::SetForeground(TColor value) {
    if (m_foreground == value) return;
    m_foreground = value;
    Changed();
}

void TSynHighlighterAttributes::SetStyle(TFontStyles value) {
    if (m_style == value) return;
    m_style = value;
    Changed();
}

void TSynHighlighterAttributes::Assign(const TSynHighlighterAttributes& source) {
    m_name = source.m_name;
    bool differs = m_background != source.m_background || m_foreground != source.m_foreground ||
                   m_style != source.m_style;
    m_background = source.m_background;
    m_foreground = source.m_foreground;
    m_style = source.m_style;
    if (differs) Changed();
}

void TSynHighlighterAttributes::SaveDefaults() {
    m_backgroundDefault = m_background;
    m_foregroundDefault = m_foreground;
    m_styleDefault = m_style;
}

void TSynHighlighterAttributes::Changed() {
    if (OnChange) OnChange(this);
}

// --- the highlighter ----------------------------------------------------------------

kw::CharSet DefaultWordBreakChars() {
    return kw::makeCharSet("!\"'()*+,-./:;=?[\\]^{|}");
}

TSynCustomHighlighter::TSynCustomHighlighter() : m_wordBreakChars(DefaultWordBreakChars()) {
    m_sameIdentifierAttri = AddAttribute("SameIdentifier");
}

TSynCustomHighlighter::~TSynCustomHighlighter() {
    // Controls let go first; a handler may unhook itself while we walk.
    std::vector<Hook> chain = std::move(m_freeChain);
    for (Hook& hook : chain) hook.handler(this);
}

int TSynCustomHighlighter::GetAttribCount() const {
    return int(m_attributes.size());
}

TSynHighlighterAttributes* TSynCustomHighlighter::GetAttribute(int index) const {
    if (index < 0 || index >= int(m_attributes.size())) return nullptr;
    return m_attributes[size_t(index)].get();
}

kw::CharSet TSynCustomHighlighter::GetIdentChars() const {
    kw::CharSet set;
    for (int c = 33; c <= 255; ++c) set.set(size_t(c));
    return set;
}

void TSynCustomHighlighter::SetActiveLineColor(TColor value) {
    if (m_activeLineColor == value) return;
    m_activeLineColor = value;
    NotifyChange();
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(
    std::unique_ptr<TSynHighlighterAttributes> attribute) {
    const std::string& name = attribute->Name();
    auto at = std::lower_bound(m_attributes.begin(), m_attributes.end(), name,
                               [](const std::unique_ptr<TSynHighlighterAttributes>& a, const std::string& n) {
                                   return kw::compareIgnoreCase(a->Name(), n) < 0;
                               });
    if (at != m_attributes.end() && kw::compareIgnoreCase((*at)->Name(), name) == 0)
        throw kw::EListError("String list does not allow duplicates");
    TSynHighlighterAttributes* added = attribute.get();
    m_attributes.insert(at, std::move(attribute));
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        m_attributes[i]->m_owner = this;
        m_attributes[i]->m_index = int(i);
    }
    return added;
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(const std::string& name, TFontStyles style,
                                                               TColor foreground) {
    auto attribute = std::make_unique<TSynHighlighterAttributes>(name);
    attribute->SetStyle(style);
    attribute->SetForeground(foreground);
    return AddAttribute(std::move(attribute));
}

void TSynCustomHighlighter::SetAttributesOnChange() {
    for (auto& attribute : m_attributes) {
        attribute->OnChange = [this](TSynHighlighterAttributes*) { NotifyChange(); };
        attribute->SaveDefaults();
    }
}

bool TSynCustomHighlighter::IsSameIdentifier(std::string_view token) const {
    return m_highlightSameIdentifier && !m_sameIdentifierWord.empty() &&
           kw::sameTextIgnoreCase(token, m_sameIdentifierWord);
}

void TSynCustomHighlighter::NextToEol() {
    while (!GetEol()) Next();
}

void TSynCustomHighlighter::HookAttrChangeEvent(const void* owner, TChangeHandler handler) {
    UnhookAttrChangeEvent(owner);
    m_changeChain.push_back({owner, std::move(handler)});
}

void TSynCustomHighlighter::UnhookAttrChangeEvent(const void* owner) {
    std::erase_if(m_changeChain, [owner](const Hook& hook) { return hook.owner == owner; });
}

void TSynCustomHighlighter::HookFreeNotification(const void* owner, TChangeHandler handler) {
    UnhookFreeNotification(owner);
    m_freeChain.push_back({owner, std::move(handler)});
}

void TSynCustomHighlighter::UnhookFreeNotification(const void* owner) {
    std::erase_if(m_freeChain, [owner](const Hook& hook) { return hook.owner == owner; });
}

void TSynCustomHighlighter::NotifyChange() {
    if (m_updateCount > 0) {
        m_changePending = true;
        return;
    }
    // A copy: a handler may hook or unhook while the chain runs.
    std::vector<Hook> chain = m_changeChain;
    for (Hook& hook : chain) hook.handler(this);
}

void TSynCustomHighlighter::EndUpdate() {
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changePending) {
        m_changePending = false;
        NotifyChange();
    }
}

void TSynCustomHighlighter::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    NotifyChange();
}

void TSynCustomHighlighter::SetSameIdentifierWord(const std::string& word) {
    if (kw::sameTextIgnoreCase(word, m_sameIdentifierWord)) return;
    m_sameIdentifierWord = word;
    NotifyChange();
}

void TSynCustomHighlighter::SetHighlightSameIdentifier(bool value) {
    if (m_highlightSameIdentifier == value) return;
    m_highlightSameIdentifier = value;
    NotifyChange();
}

void TSynCustomHighlighter::Assign(const TSynCustomHighlighter& source) {
    if (&source == this) return;
    for (auto& attribute : m_attributes)
        for (int i = 0; i < source.GetAttribCount(); ++i) {
            TSynHighlighterAttributes* partner = source.GetAttribute(i);
            if (partner->Name() == attribute->Name()) {
                attribute->Assign(*partner);
                break;
            }
        }
    if (IsSameClass(source)) SetSampleSource(source.GetSampleSource());
    SetWordBreakChars(source.WordBreakChars());
    SetDefaultFilter(source.GetDefaultFilter());
    SetEnabled(source.Enabled());
    SetActiveLineColor(source.ActiveLineColor());
}

// --- colour file ------------------------------------------------------------------------
//
//   [<storage name>]        one section per attribute, in list order
//   Background=<int32>      colours as signed decimal: $00BBGGRR, negative for
//   Foreground=<int32>      system colours, 536870911 for none
//   Style=<bold 1 | italic 2 | underline 4 | strikeout 8>
//   [ActiveLine]
//   Color=<int32>

namespace {

std::string colorText(TColor color) {
    return std::to_string(int32_t(color));
}

bool readInt(const kw::IniProfile& ini, std::string_view section, std::string_view key, int& value) {
    std::string text;
    return ini.ReadValue(section, key, text) && kw::TryStrToInt(text, value);
}

}  // namespace

bool TSynCustomHighlighter::SaveToFile(const std::string& fileName) {
    std::string text;
    kw::readWholeFile(fileName, text);
    kw::IniProfile ini(text);
    for (auto& attribute : m_attributes) {
        ini.WriteValue(attribute->Name(), "Background", colorText(attribute->Background()));
        ini.WriteValue(attribute->Name(), "Foreground", colorText(attribute->Foreground()));
        ini.WriteValue(attribute->Name(), "Style", std::to_string(attribute->GetStyleAsInt()));
    }
    ini.WriteValue("ActiveLine", "Color", colorText(m_activeLineColor));
    if (int error = kw::writeFileReplacing(fileName, ini.Text()))
        throw kw::EFileError("Unable to write to " + fileName, error);
    return true;
}

bool TSynCustomHighlighter::LoadFromFile(const std::string& fileName) {
    std::string text;
    kw::readWholeFile(fileName, text);
    kw::IniProfile ini(text);
    bool all = true;
    for (auto& attribute : m_attributes) {
        std::vector<std::string> keys;
        if (!ini.SectionKeys(attribute->Name(), keys) || keys.empty()) {
            all = false;
            continue;
        }
        int value = 0;
        if (readInt(ini, attribute->Name(), "Background", value)) attribute->SetBackground(TColor(value));
        if (readInt(ini, attribute->Name(), "Foreground", value)) attribute->SetForeground(TColor(value));
        if (readInt(ini, attribute->Name(), "Style", value)) attribute->SetStyleFromInt(value);
    }
    int color = int32_t(kw::clNone);
    if (!readInt(ini, "ActiveLine", "Color", color)) color = int32_t(kw::clNone);
    SetActiveLineColor(TColor(color));
    return all;
}

// --- registry ---------------------------------------------------------------------------

namespace {

std::string subkey(const std::string& key, const std::string& name) {
    return key + "\\" + name;
}

// The key exists when a section names it or one of its subkeys.
bool keyExists(const kw::IniProfile& registry, const std::string& key) {
    for (const std::string& section : registry.SectionNames())
        if (kw::sameTextIgnoreCase(section, key) ||
            (section.size() > key.size() && section[key.size()] == '\\' &&
             kw::sameTextIgnoreCase(std::string_view(section).substr(0, key.size()), key)))
            return true;
    return false;
}

}  // namespace

bool TSynCustomHighlighter::LoadFromRegistry(kw::RootKey root, const std::string& key) {
    std::string path = kw::registryFilePath(root), text;
    if (path.empty() || kw::readWholeFile(path, text) != 0) return false;
    kw::IniProfile registry(text);
    if (!keyExists(registry, key)) return false;
    bool all = true;
    for (auto& attribute : m_attributes) {
        std::string section = subkey(key, attribute->Name());
        if (!registry.HasSection(section)) {
            all = false;
            continue;
        }
        int value = 0;
        if (readInt(registry, section, "Background", value)) attribute->SetBackground(TColor(value));
        if (readInt(registry, section, "Foreground", value)) attribute->SetForeground(TColor(value));
        if (readInt(registry, section, "Style", value)) attribute->SetStyleFromInt(value);
    }
    return all;
}

bool TSynCustomHighlighter::SaveToRegistry(kw::RootKey root, const std::string& key) {
    std::string path = kw::registryFilePath(root), text;
    if (path.empty()) return false;
    kw::readWholeFile(path, text);
    kw::IniProfile registry(text);
    for (auto& attribute : m_attributes) {
        std::string section = subkey(key, attribute->Name());
        registry.WriteValue(section, "Background", colorText(attribute->Background()));
        registry.WriteValue(section, "Foreground", colorText(attribute->Foreground()));
        registry.WriteValue(section, "Style", std::to_string(attribute->GetStyleAsInt()));
    }
    return kw::forceFolders(kw::extractFilePath(path)) == 0 &&
           kw::writeFileReplacing(path, registry.Text()) == 0;
}

// --- class registry -----------------------------------------------------------------------

namespace {

std::vector<THighlighterClass>& highlighterClasses() {
    static std::vector<THighlighterClass> classes;
    return classes;
}

}  // namespace

void RegisterHighlighterClass(const std::string& languageName, THighlighterFactory create) {
    auto& classes = highlighterClasses();
    for (const THighlighterClass& known : classes)
        if (known.languageName == languageName) return;
    classes.push_back({languageName, create});
}

const std::vector<THighlighterClass>& GetPlaceableHighlighters() {
    return highlighterClasses();
}

}  // namespace inkora
