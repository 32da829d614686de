// Key bindings of an application's actions: a snapshot of the registered
// actions' shortcuts as a collection of binding items, applied back to the
// actions and kept in a bindings file.
//
// Shortcuts are 16-bit values: the key's virtual-key code in the low byte
// plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt; 0 is none. The
// texts are the class library's ("Ctrl+N", "Shift+Ctrl+F5", "Alt+BkSp").
//
// Bindings file: the component stream of one unnamed TkwBindingStorage whose
// Items collection lists, per item, ActionName, ActionCaption, Category,
// Description, ImageIndex, KeyBinding and DesignLocked, each left out when
// it equals its default (empty, -1, 0, False). Text form:
//
//     object TkwBindingStorage
//       Items = <
//         item
//           ActionName = 'FileNew'
//           ...
//           KeyBinding = 16462
//         end>
//     end
//
// Invariants:
// 1. An action is registered once under its name (names compared without
//    regard to case); the first registration wins.
// 2. ApplyBindings leaves every registered action with an item: items of
//    unknown actions stay without effect, actions without an item get one
//    appended from their current state.
// 3. Saving never leaves a half-written file or a temporary file behind:
//    the new file is written beside the old one and renamed over it.
#pragma once

#include "kw/kwComponent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kw {

using TShortCut = uint16_t;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scModifiers = scShift | scCtrl | scAlt;

// Virtual-key codes of the keys that have names of their own.
enum : uint8_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
    VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
    VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F12 = 0x7B,
};

// "Ctrl+N" for 0x404E; "" for 0 and for a key without a name.
std::string ShortCutToText(TShortCut shortCut);
// The key alone ("N", "F5", "PgDn"); "" when it has no name.
std::string ShortCutKeyText(uint8_t key);
// The inverse of ShortCutToText, modifiers in any order and case; 0 when the
// text names no key.
TShortCut TextToShortCut(const std::string& text);
// The same shortcut as the toolkit writes it ("Ctrl+Shift+N"); "" for none.
std::string ShortCutToAccelText(TShortCut shortCut);

// --- the collection ----------------------------------------------------------------------

struct TkwKeyBindingItem {
    std::string ActionName;
    std::string ActionCaption;
    std::string Category;
    std::string Description;
    int32_t ImageIndex = -1;
    int32_t KeyBinding = 0;  // a TShortCut, streamed as an integer
    bool DesignLocked = false;

    static const std::vector<TPublished<TkwKeyBindingItem>>& PublishedProperties();
    bool operator==(const TkwKeyBindingItem&) const = default;
    TShortCut ShortCut() const { return TShortCut(KeyBinding & 0xFFFF); }
    // The part of the description after its first "|", or all of it.
    std::string DescriptionText() const;
};

using TkwKeyBindingCollection = std::vector<TkwKeyBindingItem>;

// Exists only to be written to and read from a component stream.
class TkwBindingStorage : public TPublishedComponent<TkwBindingStorage> {
public:
    const char* ClassName() const override { return "TkwBindingStorage"; }
    static const std::vector<TPublished<TkwBindingStorage>>& PublishedProperties();
    TkwKeyBindingCollection Items;
};

// What the component needs of an action of the application.
class TBindableAction {
public:
    virtual ~TBindableAction() = default;
    virtual std::string Name() const = 0;
    virtual std::string Caption() const = 0;
    virtual std::string Category() const = 0;
    virtual std::string Hint() const = 0;
    virtual int ImageIndex() const { return -1; }
    virtual TShortCut ShortCut() const = 0;
    // Gives the action a new shortcut and lets its list update it. An action
    // whose list no longer has it raises kw::EListError.
    virtual void SetShortCut(TShortCut shortCut) = 0;
};

// The message when a bindings file no longer fits the actions.
constexpr const char* MENU_CHANGED_MESSAGE =
    "Menu structure has changed, unable to properly load last shortcut settings";
constexpr const char* UNABLE_TO_WRITE_MESSAGE = "Unable to open file for writing";

class TkwActionKeyBindings {
public:
    bool DisplayActionName = false;
    bool AllowMultiBinds = true;
    // Called for every shortcut that applying changes; its exceptions are ignored.
    std::function<void(TkwActionKeyBindings& sender, TShortCut oldShortCut, TShortCut newShortCut)>
        OnShortCutChange;
    // Shows a message to the user (the menu-changed message); without it the
    // message goes to standard error.
    std::function<void(const std::string& text)> OnShowMessage;

    // Registers every action of a list (in list order).
    void AddActionList(const std::vector<TBindableAction*>& actions);
    void AddAction(TBindableAction* action);
    void RemoveAction(TBindableAction* action);
    const std::vector<TBindableAction*>& Actions() const { return m_actions; }
    TBindableAction* FindAction(const std::string& name) const;

    // Empties the collection and takes one item per registered action.
    void CaptureBindings();
    // Sets every registered action's shortcut from the collection and appends
    // items for actions that have none (invariant 2).
    void ApplyBindings();

    // Nothing when the file does not exist; otherwise reads it (binary or
    // text form, whichever it holds) and applies it. A file that cannot be
    // read raises kw::EStreamError or kw::EFileError; one that no longer fits
    // the actions shows the menu-changed message and raises kw::EAbort.
    void LoadBindingsFromFile(const std::string& fileName, bool binary);
    void LoadBindingsFromStream(const std::string& bytes, bool binary);
    // Raises "Unable to open file for writing" when the file exists and is
    // read-only; other failures raise kw::EFileError. See invariant 3.
    void SaveBindingsToFile(const std::string& fileName, bool binary) const;
    std::string SaveBindingsToStream(bool binary) const;

    TkwKeyBindingCollection Bindings;

private:
    static TkwKeyBindingItem ItemOf(const TBindableAction& action);
    std::vector<TBindableAction*> m_actions;
};

// --- the bindings dialog's rules -----------------------------------------------------------

// The names of the categories the dialog lists, in collection order, each
// once; a category whose name contains "hidden" in any case is left out.
std::vector<std::string> BindingCategories(const TkwKeyBindingCollection& items);
// The indexes of a category's items in collection order.
std::vector<size_t> BindingsOfCategory(const TkwKeyBindingCollection& items, const std::string& category);
// An item's text in the command list: its action name, or its caption
// without the hot-key marker.
std::string BindingDisplayText(const TkwKeyBindingItem& item, bool displayActionName);
// The current-binding label: the shortcut's text, or "(None)".
std::string BindingShortCutText(const TkwKeyBindingItem& item);
// The conflict label for the item at index: empty unless other items share
// its shortcut.
std::string BindingConflictText(const TkwKeyBindingCollection& items, size_t index, bool displayActionName);
// True when another item than the one at index uses the shortcut (0 never does).
bool BindingInUse(const TkwKeyBindingCollection& items, size_t index, TShortCut shortCut);

// The key dialog's list: "(None)", "A".."Z", "0".."9", "0" once more,
// "F1".."F12", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Left", "Right",
// "Up", "Down", "BkSp".
const std::vector<std::string>& BindingKeyList();
// The index of a shortcut's key in that list, -1 when it has none there.
int BindingKeyIndex(TShortCut shortCut);
// The shortcut of a list entry with the checked modifiers; "(None)" gives 0.
TShortCut BindingFromKeyEntry(int keyIndex, bool alt, bool ctrl, bool shift);

}  // namespace kw
