#include "TB2MRUPlus.h"

#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"

#include <algorithm>

namespace inkora {

namespace {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TTBMRUList::TTBMRUList() { m_pinned.SetCaseSensitive(false); }

void TTBMRUList::SetItems(const std::vector<std::string>& items) {
    m_items = items;
    Changed();
}

int TTBMRUList::IndexOf(const std::string& fileName) const {
    for (int i = 0; i < Count(); ++i)
        if (kw::sameTextIgnoreCase(m_items[size_t(i)], fileName)) return i;
    return -1;
}

bool TTBMRUList::IsPinned(const std::string& fileName) const { return m_pinned.IndexOf(fileName) >= 0; }

int TTBMRUList::PinnedCount() const {
    return int(std::count_if(m_items.begin(), m_items.end(), [this](const std::string& item) { return IsPinned(item); }));
}

int TTBMRUList::SeparatorPosition() const {
    int pinned = PinnedCount();
    return pinned > 0 ? Count() - pinned : -1;
}

void TTBMRUList::Move(int from, int to) {
    if (from == to || from < 0 || from >= Count() || to < 0 || to >= Count()) return;
    std::string text = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, text);
}

void TTBMRUList::Changed() {
    UpdateCaptions();
    if (!m_loading && OnChange) OnChange(*this);
}

void TTBMRUList::Add(const std::string& given) {
    std::string fileName = AddFullPath ? kw::ExpandFileName(given) : given;
    int index = IndexOf(fileName);
    if (index < 0) {
        m_items.insert(m_items.begin(), fileName);
        if (IsPinned(fileName)) {
            Pin(fileName);
            return;
        }
    } else if (!IsPinned(m_items[size_t(index)])) {
        Move(index, 0);
        m_items[0] = fileName;
    }
    Changed();
}

void TTBMRUList::Remove(const std::string& fileName) {
    int index = IndexOf(fileName);
    if (index < 0 || IsPinned(m_items[size_t(index)])) return;
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TTBMRUList::Pin(const std::string& fileName) {
    if (!IsPinned(fileName)) m_pinned.Add(fileName);
    int index = IndexOf(fileName);
    if (index >= 0) Move(index, Count() - PinnedCount());
    Changed();
}

void TTBMRUList::Unpin(const std::string& fileName) {
    int pinnedIndex = m_pinned.IndexOf(fileName);
    if (pinnedIndex >= 0) m_pinned.Delete(pinnedIndex);
    int index = IndexOf(fileName);
    if (index >= 0) Move(index, Count() - PinnedCount() - 1);
    Changed();
}

void TTBMRUList::TogglePin(int index) {
    if (index < 0 || index >= Count()) return;
    std::string text = m_items[size_t(index)];
    if (IsPinned(text)) {
        Unpin(text);
    } else {
        Pin(text);
    }
}

void TTBMRUList::Click(int index) {
    if (index < 0 || index >= Count()) return;
    std::string text = m_items[size_t(index)];
    if (index != 0 && !IsPinned(text)) {
        Move(index, 0);
        Changed();
    }
    if (OnClick) OnClick(*this, text);
}

void TTBMRUList::UpdateCaptions() {
    while (Count() > MaxItems) {
        int last = Count() - PinnedCount() - 1;
        if (last < 1) break;
        m_items.erase(m_items.begin() + last);
    }
}

std::vector<std::string> TTBMRUList::Captions() const {
    std::vector<std::string> captions;
    for (int j = 0; j < Count(); ++j) {
        std::string text = HidePathExtension ? kw::extractFileName(m_items[size_t(j)]) : m_items[size_t(j)];
        std::string caption;
        if (j < 9) {
            caption = "&" + std::string(1, char('1' + j)) + " ";
        } else if (j < 35) {
            caption = "&" + std::string(1, char('A' + j - 9)) + " ";
        }
        for (char c : text) {
            if (c == '&') caption += '&';
            caption += c;
        }
        captions.push_back(caption);
    }
    return captions;
}

void TTBMRUList::LoadFromIniSection(kw::TCustomIniFile& ini, const std::string& section) {
    m_loading = true;
    m_items.clear();
    for (int n = 1; n <= MaxItems; ++n) {
        std::string value = DecodeStoredFileName(trimmed(ini.ReadString(section, Prefix + std::to_string(n), "")));
        if (!value.empty()) m_items.push_back(value);
    }
    m_pinned.Clear();
    std::vector<std::string> pinned;
    ini.ReadSectionValues(section + "_pinned_", pinned);
    for (const std::string& line : pinned) {
        size_t equals = line.find('=');
        std::string value = DecodeStoredFileName(equals == std::string::npos ? line : line.substr(equals + 1));
        if (IndexOf(value) >= 0 && !IsPinned(value)) m_pinned.Add(value);
    }
    m_loading = false;
    Changed();
}

void TTBMRUList::SaveToIniSection(kw::TCustomIniFile& ini, const std::string& section) {
    for (int n = 1; n <= MaxItems; ++n) {
        std::string key = Prefix + std::to_string(n);
        if (n <= Count()) {
            ini.WriteString(section, key, EncodeStoredFileName(m_items[size_t(n - 1)]));
        } else {
            ini.DeleteKey(section, key);
        }
    }
    std::string pinnedSection = section + "_pinned_";
    ini.EraseSection(pinnedSection);
    for (int n = 1; n <= m_pinned.Count(); ++n)
        ini.WriteString(pinnedSection, Prefix + "_pinned_" + std::to_string(n), EncodeStoredFileName(m_pinned[n - 1]));
}

void TTBMRUList::LoadFromIni(const std::string& fileName) {
    kw::TIniFile ini(fileName);
    LoadFromIniSection(ini, MRU_SECTION);
}

void TTBMRUList::SaveToIni(const std::string& fileName) {
    kw::TIniFile ini(fileName);
    SaveToIniSection(ini, MRU_SECTION);
}

void LoadMRUList(TTBMRUList& list, const std::string& fileName) {
    if (!kw::fileExists(fileName)) return;
    list.SetItems({});
    list.LoadFromIni(fileName);
    if (list.Count() > 0) return;
    // The older form is one name a line; a file with sections is the ini form
    // of an empty list.
    kw::TStringList lines;
    lines.LoadFromFile(fileName);
    for (const std::string& line : lines.Items())
        if (trimmed(line).rfind('[', 0) == 0) return;
    for (const std::string& line : lines.Items()) {
        std::string name = trimmed(line);
        if (!name.empty()) list.Add(name);
    }
}

void UpdateMRUList(TTBMRUList& list, const std::string& fileName, bool remove) {
    if (remove) {
        list.Remove(fileName);
    } else {
        list.Add(fileName);
    }
}

}  // namespace inkora
