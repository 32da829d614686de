#include "InkoraClips.h"

#include "kw/kwExceptions.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraUI.h"

#include <algorithm>

namespace inkora {

namespace {

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

}  // namespace

void TSessionClips::Add(const std::string& text) {
    if (!Contains(text)) m_items.insert(m_items.begin(), text);
    if (m_items.size() > size_t(MAX_SESSION_CLIPS)) m_items.resize(size_t(MAX_SESSION_CLIPS));
}

void TSessionClips::MoveToTop(int index) {
    if (index <= 0 || index >= int(m_items.size())) return;
    std::string text = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    m_items.insert(m_items.begin(), text);
}

bool TSessionClips::Contains(const std::string& text) const {
    return std::find(m_items.begin(), m_items.end(), text) != m_items.end();
}

std::vector<std::string> TStoredClips::Categories() const {
    kw::TIniFile ini(m_fileName);
    std::vector<std::string> sections;
    ini.ReadSections(sections);
    return sections;
}

std::vector<std::string> TStoredClips::Descriptions(const std::string& category) const {
    kw::TIniFile ini(m_fileName);
    std::vector<std::string> keys;
    ini.ReadSection(trimmed(category), keys);
    return keys;
}

bool TStoredClips::Exists(const std::string& category, const std::string& description) const {
    kw::TIniFile ini(m_fileName);
    return ini.ValueExists(trimmed(category), trimmed(description));
}

std::string TStoredClips::Read(const std::string& category, const std::string& description) const {
    kw::TIniFile ini(m_fileName);
    try {
        return kw::HexToStr(ini.ReadString(trimmed(category), trimmed(description), ""));
    } catch (const kw::Exception&) {
        return std::string();
    }
}

bool TStoredClips::Store(const std::string& category, const std::string& description, const std::string& text) {
    std::string c = trimmed(category), d = trimmed(description);
    if (c.empty() || d.empty() || Exists(c, d)) return false;
    kw::TIniFile ini(m_fileName);
    ini.WriteString(c, d, kw::StrToHex(text));
    return true;
}

bool TStoredClips::Rename(const std::string& category, const std::string& description,
                          const std::string& newCategory, const std::string& newDescription) {
    std::string c = trimmed(newCategory), d = trimmed(newDescription);
    if (c.empty() || d.empty() || Exists(c, d)) return false;
    kw::TIniFile ini(m_fileName);
    std::string value = ini.ReadString(trimmed(category), trimmed(description), "");
    if (value.empty()) return false;
    ini.DeleteKey(trimmed(category), trimmed(description));
    ini.WriteString(c, d, value);
    return true;
}

void TStoredClips::Remove(const std::string& category, const std::string& description) {
    kw::TIniFile ini(m_fileName);
    ini.DeleteKey(trimmed(category), trimmed(description));
}

bool TStoredClips::StoreClip(const std::string& text, const TAskClipName& ask) {
    std::string category, description;
    while (ask(Categories(), category, description)) {
        if (Exists(category, description)) {
            ShowInformation(CLIP_NAME_TAKEN);
            continue;
        }
        if (Store(category, description, text)) return true;
    }
    return false;
}

bool TStoredClips::EditClip(const std::string& category, const std::string& description, const TAskClipName& ask) {
    if (Read(category, description).empty()) return false;
    std::string newCategory = category, newDescription = description;
    while (ask(Categories(), newCategory, newDescription)) {
        if (trimmed(newCategory) == trimmed(category) && trimmed(newDescription) == trimmed(description)) continue;
        if (Exists(newCategory, newDescription)) {
            ShowInformation(CLIP_NAME_TAKEN);
            continue;
        }
        if (Rename(category, description, newCategory, newDescription)) return true;
    }
    return false;
}

}  // namespace inkora
