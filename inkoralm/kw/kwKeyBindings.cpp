#include "kw/kwKeyBindings.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kw {

// --- shortcut texts ---------------------------------------------------------------------------

namespace {

struct KeyName {
    uint8_t key;
    const char* text;
    const char* accel;  // the toolkit's name of the key
};

constexpr KeyName NAMED_KEYS[] = {
    {VK_BACK, "BkSp", "Back"},     {VK_TAB, "Tab", "Tab"},       {VK_RETURN, "Enter", "Enter"},
    {VK_ESCAPE, "Esc", "Esc"},     {VK_SPACE, "Space", "Space"}, {VK_PRIOR, "PgUp", "PgUp"},
    {VK_NEXT, "PgDn", "PgDn"},     {VK_END, "End", "End"},       {VK_HOME, "Home", "Home"},
    {VK_LEFT, "Left", "Left"},     {VK_UP, "Up", "Up"},          {VK_RIGHT, "Right", "Right"},
    {VK_DOWN, "Down", "Down"},     {VK_INSERT, "Ins", "Ins"},    {VK_DELETE, "Del", "Del"},
};

bool isLetterOrDigit(uint8_t key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'); }

std::string keyText(uint8_t key, bool accel) {
    if (isLetterOrDigit(key)) return std::string(1, char(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    for (const KeyName& name : NAMED_KEYS)
        if (name.key == key) return accel ? name.accel : name.text;
    return {};
}

}  // namespace

std::string ShortCutKeyText(uint8_t key) { return keyText(key, false); }

std::string ShortCutToText(TShortCut shortCut) {
    std::string key = keyText(uint8_t(shortCut & 0xFF), false);
    if (key.empty()) return {};
    std::string text;
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return text + key;
}

std::string ShortCutToAccelText(TShortCut shortCut) {
    std::string key = keyText(uint8_t(shortCut & 0xFF), true);
    if (key.empty()) return {};
    std::string text;
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    if (shortCut & scShift) text += "Shift+";
    return text + key;
}

TShortCut TextToShortCut(const std::string& text) {
    TShortCut modifiers = 0;
    std::string rest = text;
    for (;;) {
        auto plus = rest.find('+', 1);  // a key named "+" is never a modifier
        if (plus == std::string::npos) break;
        std::string word = rest.substr(0, plus);
        if (sameTextIgnoreCase(word, "Shift")) modifiers |= scShift;
        else if (sameTextIgnoreCase(word, "Ctrl")) modifiers |= scCtrl;
        else if (sameTextIgnoreCase(word, "Alt")) modifiers |= scAlt;
        else return 0;
        rest.erase(0, plus + 1);
    }
    if (rest.size() == 1) {
        uint8_t key = uint8_t(upperCase(rest)[0]);
        return isLetterOrDigit(key) ? TShortCut(modifiers | key) : 0;
    }
    for (int key = 0; key < 256; ++key) {
        if (isLetterOrDigit(uint8_t(key))) continue;
        std::string name = keyText(uint8_t(key), false);
        if (!name.empty() && sameTextIgnoreCase(name, rest)) return TShortCut(modifiers | key);
    }
    return 0;
}

// --- items and storage ---------------------------------------------------------------------------

const std::vector<TPublished<TkwKeyBindingItem>>& TkwKeyBindingItem::PublishedProperties() {
    static const std::vector<TPublished<TkwKeyBindingItem>> table = {
        Published<&TkwKeyBindingItem::ActionName>("ActionName"),
        Published<&TkwKeyBindingItem::ActionCaption>("ActionCaption"),
        Published<&TkwKeyBindingItem::Category>("Category"),
        Published<&TkwKeyBindingItem::Description>("Description"),
        Published<&TkwKeyBindingItem::ImageIndex>("ImageIndex"),
        Published<&TkwKeyBindingItem::KeyBinding>("KeyBinding"),
        Published<&TkwKeyBindingItem::DesignLocked>("DesignLocked"),
    };
    return table;
}

std::string TkwKeyBindingItem::DescriptionText() const {
    auto bar = Description.find('|');
    return bar == std::string::npos ? Description : Description.substr(bar + 1);
}

const std::vector<TPublished<TkwBindingStorage>>& TkwBindingStorage::PublishedProperties() {
    static const std::vector<TPublished<TkwBindingStorage>> table = {
        Published<&TkwBindingStorage::Items>("Items"),
    };
    return table;
}

// --- the component ---------------------------------------------------------------------------------

void TkwActionKeyBindings::AddActionList(const std::vector<TBindableAction*>& actions) {
    for (TBindableAction* action : actions) AddAction(action);
}

void TkwActionKeyBindings::AddAction(TBindableAction* action) {
    if (action == nullptr || FindAction(action->Name()) != nullptr) return;
    m_actions.push_back(action);
}

void TkwActionKeyBindings::RemoveAction(TBindableAction* action) {
    m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), action), m_actions.end());
}

TBindableAction* TkwActionKeyBindings::FindAction(const std::string& name) const {
    for (TBindableAction* action : m_actions)
        if (sameTextIgnoreCase(action->Name(), name)) return action;
    return nullptr;
}

TkwKeyBindingItem TkwActionKeyBindings::ItemOf(const TBindableAction& action) {
    TkwKeyBindingItem item;
    item.DesignLocked = false;
    item.ActionCaption = action.Caption();
    item.ActionName = action.Name();
    item.Category = action.Category();
    item.KeyBinding = action.ShortCut();
    item.ImageIndex = action.ImageIndex();
    item.Description = action.Hint();
    return item;
}

void TkwActionKeyBindings::CaptureBindings() {
    Bindings.clear();
    for (const TBindableAction* action : m_actions) Bindings.push_back(ItemOf(*action));
}

void TkwActionKeyBindings::ApplyBindings() {
    std::vector<TBindableAction*> working = m_actions;
    try {
        for (const TkwKeyBindingItem& item : Bindings) {
            auto found = std::find_if(working.begin(), working.end(), [&](TBindableAction* action) {
                return sameTextIgnoreCase(action->Name(), item.ActionName);
            });
            if (found == working.end()) continue;  // an action that no longer exists: kept, no effect
            TBindableAction* action = *found;
            // A value that is no shortcut of any menu this program had: the
            // file belongs to another layout of the actions.
            if (item.KeyBinding < 0 || item.KeyBinding > 0xFFFF || (item.KeyBinding & 0x1F00) != 0)
                throw EListError("List index out of bounds (" + std::to_string(item.KeyBinding) + ")");
            TShortCut oldShortCut = action->ShortCut();
            action->SetShortCut(item.ShortCut());
            working.erase(found);
            if (oldShortCut != item.ShortCut() && OnShortCutChange) {
                try {
                    OnShortCutChange(*this, oldShortCut, item.ShortCut());
                } catch (...) {
                    // The handler's failure does not stop the others.
                }
            }
        }
    } catch (const EListError&) {
        if (OnShowMessage) OnShowMessage(MENU_CHANGED_MESSAGE);
        else std::fprintf(stderr, "%s\n", MENU_CHANGED_MESSAGE);
        throw EAbort(MENU_CHANGED_MESSAGE);
    }
    for (const TBindableAction* action : working) Bindings.push_back(ItemOf(*action));
}

void TkwActionKeyBindings::LoadBindingsFromFile(const std::string& fileName, bool binary) {
    if (!fileExists(fileName)) return;
    std::string bytes;
    if (int error = readWholeFile(fileName, bytes))
        throw EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(error), error);
    LoadBindingsFromStream(bytes, binary);
}

void TkwActionKeyBindings::LoadBindingsFromStream(const std::string& bytes, bool binary) {
    TClassRegistration registration("TkwBindingStorage", [] { return std::unique_ptr<TComponent>(new TkwBindingStorage); });
    TkwBindingStorage storage;
    // The form is taken from the bytes: a binary stream starts with its
    // signature, so a file saved in either form loads whatever was asked.
    (void)binary;
    if (bytes.compare(0, 4, "TPF0") == 0) {
        ReadComponentFromBinary(bytes, storage);
    } else {
        ReadComponentFromText(bytes, storage);
    }
    Bindings = std::move(storage.Items);
    ApplyBindings();
}

std::string TkwActionKeyBindings::SaveBindingsToStream(bool binary) const {
    TClassRegistration registration("TkwBindingStorage", [] { return std::unique_ptr<TComponent>(new TkwBindingStorage); });
    TkwBindingStorage storage;
    storage.Items = Bindings;
    std::string bytes = WriteComponentToBinary(storage);
    return binary ? bytes : ObjectBinaryToText(bytes);
}

void TkwActionKeyBindings::SaveBindingsToFile(const std::string& fileName, bool binary) const {
    // A file without any write permission is the read-only file of the
    // class library (the mode bits are tested, not access(): root may write
    // every file, but the user marked this one read-only).
    struct stat info {};
    if (stat(fileName.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw EFileError(UNABLE_TO_WRITE_MESSAGE, EACCES);
    std::string bytes = SaveBindingsToStream(binary);
    if (int error = writeFileReplacing(fileName, bytes)) {
        if (error == EACCES || error == EPERM || error == EROFS) throw EFileError(UNABLE_TO_WRITE_MESSAGE, error);
        throw EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
    }
}

// --- dialog rules -----------------------------------------------------------------------------------

namespace {
bool isHiddenCategory(const std::string& category) {
    return lowerCase(category).find("hidden") != std::string::npos;
}
}  // namespace

std::vector<std::string> BindingCategories(const TkwKeyBindingCollection& items) {
    std::vector<std::string> categories;
    for (const TkwKeyBindingItem& item : items) {
        if (isHiddenCategory(item.Category)) continue;
        if (std::find(categories.begin(), categories.end(), item.Category) == categories.end())
            categories.push_back(item.Category);
    }
    return categories;
}

std::vector<size_t> BindingsOfCategory(const TkwKeyBindingCollection& items, const std::string& category) {
    std::vector<size_t> indexes;
    if (isHiddenCategory(category)) return indexes;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Category == category) indexes.push_back(i);
    return indexes;
}

std::string BindingDisplayText(const TkwKeyBindingItem& item, bool displayActionName) {
    if (displayActionName) return item.ActionName;
    std::string text;
    for (size_t i = 0; i < item.ActionCaption.size(); ++i) {
        // "&&" stands for one ampersand; a single one marks the hot key.
        if (item.ActionCaption[i] == '&') {
            if (i + 1 < item.ActionCaption.size() && item.ActionCaption[i + 1] == '&') {
                text += '&';
                ++i;
            }
            continue;
        }
        text += item.ActionCaption[i];
    }
    return text;
}

std::string BindingShortCutText(const TkwKeyBindingItem& item) {
    std::string text = ShortCutToText(item.ShortCut());
    return text.empty() ? "(None)" : text;
}

std::string BindingConflictText(const TkwKeyBindingCollection& items, size_t index, bool displayActionName) {
    if (index >= items.size() || items[index].ShortCut() == 0) return {};
    std::string others;
    for (size_t i = items.size(); i-- > 0;) {
        if (i == index || items[i].ShortCut() != items[index].ShortCut()) continue;
        if (displayActionName) others += ", " + items[i].ActionName;
        else others += ", \"" + BindingDisplayText(items[i], false) + "\" ";
    }
    if (others.empty()) return {};
    return "The same binding is also used by" + others.substr(1);
}

bool BindingInUse(const TkwKeyBindingCollection& items, size_t index, TShortCut shortCut) {
    if (shortCut == 0) return false;
    for (size_t i = 0; i < items.size(); ++i)
        if (i != index && items[i].ShortCut() == shortCut) return true;
    return false;
}

const std::vector<std::string>& BindingKeyList() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list = {"(None)"};
        for (char c = 'A'; c <= 'Z'; ++c) list.emplace_back(1, c);
        for (char c = '0'; c <= '9'; ++c) list.emplace_back(1, c);
        list.emplace_back("0");
        for (int f = 1; f <= 12; ++f) list.push_back("F" + std::to_string(f));
        for (const char* name : {"Home", "End", "PgUp", "PgDn", "Ins", "Del", "Left", "Right", "Up", "Down", "BkSp"})
            list.emplace_back(name);
        return list;
    }();
    return keys;
}

int BindingKeyIndex(TShortCut shortCut) {
    std::string key = ShortCutKeyText(uint8_t(shortCut & 0xFF));
    if (key.empty() || (shortCut & 0xFF) == 0) return -1;
    const auto& keys = BindingKeyList();
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == key) return int(i);
    return -1;
}

TShortCut BindingFromKeyEntry(int keyIndex, bool alt, bool ctrl, bool shift) {
    const auto& keys = BindingKeyList();
    // No key chosen, or "(None)": no shortcut, whatever modifiers are checked
    // (a modifier without a key is no shortcut at all).
    if (keyIndex <= 0 || size_t(keyIndex) >= keys.size()) return 0;
    TShortCut key = TextToShortCut(keys[size_t(keyIndex)]);
    if (key == 0) return 0;
    if (alt) key |= scAlt;
    if (ctrl) key |= scCtrl;
    if (shift) key |= scShift;
    return key;
}

}  // namespace kw
