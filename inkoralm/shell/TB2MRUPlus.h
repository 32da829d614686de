// TTBMRUList: a recent-files list with pinned entries.
//
// Entries are kept most recent first. A pinned entry stays whatever else is
// added or removed; pinned entries sit at the end of the list, below a
// separator, the most recently pinned heading the pinned block. The menus
// that show a list are views over it (the main window builds them from
// Items, Captions and SeparatorPosition whenever OnChange fires).
//
// Stored form (an ini file; section "SavedMRUData" for the main window):
//   [<Section>]           <Prefix>1 .. <Prefix><MaxItems> = entries in order
//                         (keys past the last entry are deleted)
//   [<Section>_pinned_]   <Prefix>_pinned_1 .. = the pinned texts in pin order
//                         (the section is written anew on every save)
//
// Invariants:
// 1. Entries compare without regard to case; an entry is pinned when its
//    text (without regard to case) is in the pinned list.
// 2. After every change the pinned entries form one block at the end.
// 3. UpdateCaptions trims the list to MaxItems by dropping the last unpinned
//    entry, never the one at the top; when pinned entries alone fill the
//    list, the new entry at the top stays and the list holds one more.
#pragma once

#include "kw/kwIniFile.h"
#include "kw/kwStrings.h"

#include <functional>
#include <string>
#include <vector>

namespace inkora {

class TTBMRUList {
public:
    TTBMRUList();

    bool AddFullPath = true;
    bool HidePathExtension = true;
    int MaxItems = 4;
    std::string Prefix = "MRU";
    // Fired when the user chooses an entry, with its text.
    std::function<void(TTBMRUList& sender, const std::string& fileName)> OnClick;
    // Fired after every change of the entries (not while loading).
    std::function<void(TTBMRUList& sender)> OnChange;

    const std::vector<std::string>& Items() const { return m_items; }
    void SetItems(const std::vector<std::string>& items);
    int Count() const { return int(m_items.size()); }
    int IndexOf(const std::string& fileName) const;

    void Add(const std::string& fileName);
    void Remove(const std::string& fileName);
    bool IsPinned(const std::string& fileName) const;
    void Pin(const std::string& fileName);
    void Unpin(const std::string& fileName);
    // The user chose the entry at index: an unpinned entry below the top moves
    // to the top, then OnClick fires with its text.
    void Click(int index);
    // Pins or unpins the entry at index (the pin glyph).
    void TogglePin(int index);

    // Trims the list to MaxItems (see invariant 3).
    void UpdateCaptions();
    // The menu caption of each entry: "&1 " .. "&9 ", "&A " .. "&Z " for the
    // first 35, then the text (its file title with HidePathExtension), with
    // ampersands doubled.
    std::vector<std::string> Captions() const;
    // Number of entries that are pinned, and where the separator goes
    // (entry count - pinned count), or -1 when nothing is pinned.
    int PinnedCount() const;
    int SeparatorPosition() const;

    void LoadFromIni(const std::string& fileName);
    void SaveToIni(const std::string& fileName);
    void LoadFromIniSection(kw::TCustomIniFile& ini, const std::string& section);
    void SaveToIniSection(kw::TCustomIniFile& ini, const std::string& section);

private:
    void Move(int from, int to);
    void Changed();

    std::vector<std::string> m_items;
    kw::TStringList m_pinned;
    bool m_loading = false;
};

// The section of the stored form the main window uses.
constexpr const char* MRU_SECTION = "SavedMRUData";

// The main window's loading of a list from a data-folder file: the ini form,
// or, when that gives nothing, the older form of one name a line (each added
// in file order, so the last line ends on top).
void LoadMRUList(TTBMRUList& list, const std::string& fileName);
// Removes the name, or puts it on top.
void UpdateMRUList(TTBMRUList& list, const std::string& fileName, bool remove);

}  // namespace inkora
