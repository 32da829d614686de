// The main window's actions: one table row per command, from which the
// menus, the toolbar buttons, the shortcuts and the update pass are built.
//
// A module of the editor declares its commands as a table of TActionDef rows
// (see FILE_ACTIONS in InkoraFileCommands_wx.cpp) and the main window adds
// the table in TfrmInkoraMain::CreateActions. A row names the action, its
// category, caption and shortcut, where it appears (a top-level menu), its
// glyph on the toolbars and the main window's handlers: Execute runs the command,
// Update (when given) sets Enabled, Checked and Visible. A row whose name is
// "-" is a separator in its menu.
//
// Invariants:
// 1. Every action has one toolkit command id; its menu item and toolbar
//    buttons carry that id, so a click, a shortcut and a toolbar press run
//    the same Execute.
// 2. The update pass runs every update handler and copies the states to the
//    menu items and toolbar buttons; a hidden action's menu item is taken
//    out of its menu (and its shortcut with it) and put back in place, and
//    its toolbar buttons go with it.
// 3. Execute swallows the silent abort (a cancelled command); any other
//    failure is shown to the user in an error box.
#pragma once

#include "kw/kwKeyBindings.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxFrame;
class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxAuiToolBar;
class wxString;

namespace inkora {

class TfrmInkoraMain;
class TAction;

// Where an action's item goes.
enum class TActionPlace {
    Menu,         // a menu item
    MenuCheck,    // a menu item with a check mark
    MenuSubmenu,  // a menu item that holds a submenu the main window fills (recent lists)
    None,         // no menu item (shortcut only)
};

struct TActionDef {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* ShortCut;  // "Ctrl+N", "Ctrl+Shift+S", "" for none
    const char* Menu;      // the top-level menu ("&File")
    TActionPlace Place;
    const char* ToolbarArt;  // the glyph of its toolbar buttons (a toolkit art id), null for none
    void (TfrmInkoraMain::*Execute)();
    void (TfrmInkoraMain::*Update)(TAction& action);
};

class TAction {
public:
    const TActionDef* Def = nullptr;
    int Id = 0;
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    // A caption set at run time (user tools); empty: the row's caption.
    std::string Caption;
    // The shortcut in force: the row's at first, the user's key bindings after.
    kw::TShortCut ShortCut = 0;
    std::string Name() const { return Def->Name; }

    wxMenu* ParentMenu = nullptr;  // where its menu item lives while visible
    wxMenuItem* MenuItem = nullptr;
    size_t MenuPosition = 0;  // its place among the menu's rows (separators included)
    wxMenu* Submenu = nullptr;
};

// The top-level menus in menu-bar order; tables name one of these.
extern const char* const MAIN_MENUS[];

class TActionList;

// One toolbar of the window, its buttons actions of the list. The user takes
// a button off and puts it back at its place, and puts the buttons in
// another order; a button whose action is hidden is not on the toolbar
// while it is hidden.
class TActionToolbar {
public:
    TActionToolbar(TActionList& list, wxAuiToolBar* bar, std::string name, std::string caption,
                   std::vector<TAction*> buttons);
    const std::string& Name() const { return m_name; }
    const std::string& Caption() const { return m_caption; }
    wxAuiToolBar* Bar() const { return m_bar; }
    // The buttons in toolbar order, those taken off included.
    std::vector<TAction*> Actions() const;
    bool IsToolShown(const TAction& action) const;
    void SetToolShown(TAction& action, bool shown);
    // Puts the buttons in another order (buttons taken off keep their place in
    // it); actions it has no button of are ignored, buttons not named keep
    // their turn after the named ones.
    void SetToolOrder(const std::vector<TAction*>& order);
    // Whether any button is not taken off.
    bool HasItems() const;
    // The toolkit id of an action's button; 0 when it has none.
    int ToolId(const TAction& action) const;
    TAction* ActionOfTool(int toolId) const;
    // Square glyphs of this many pixels.
    void SetGlyphSize(int pixels);
    // The buttons as their actions stand: shown with their actions, enabled and captioned as they are.
    void UpdateStates();
    // A button's label and tip: the action's caption without its accelerator and its ellipsis.
    static std::string ButtonLabel(const TAction& action);

private:
    struct TButton {
        TAction* Action;
        int ToolId;
        bool Shown;
    };
    void Rebuild();
    std::vector<std::pair<int, std::string>> Wanted() const;
    TActionList& m_list;
    wxAuiToolBar* m_bar;
    std::string m_name;
    std::string m_caption;
    std::vector<TButton> m_buttons;
    std::vector<std::pair<int, std::string>> m_onBar;  // tool id and label of the buttons on the bar
    int m_glyphSize = 16;
};

class TActionList {
public:
    explicit TActionList(TfrmInkoraMain& owner) : m_owner(owner) {}
    ~TActionList();

    void Add(const TActionDef* rows, size_t count);
    template <size_t N>
    void Add(const TActionDef (&rows)[N]) {
        Add(rows, N);
    }
    // Builds the menu bar from the rows added.
    void Build(wxFrame& frame);
    // A toolbar whose buttons are the named actions (names it does not know are skipped).
    TActionToolbar& AddToolbar(wxAuiToolBar* bar, const std::string& name, const std::string& caption,
                               const std::vector<std::string>& buttons);
    TActionToolbar* Toolbar(const std::string& name) const;
    const std::vector<std::unique_ptr<TActionToolbar>>& Toolbars() const { return m_toolbars; }

    TAction* Find(const std::string& name);
    TAction* FindById(int id);
    TAction* FindByShortCut(kw::TShortCut shortCut);
    // Gives an action another shortcut: its menu item's label or the
    // window's accelerator table follows.
    void SetShortCut(TAction& action, kw::TShortCut shortCut);
    // Runs an action's Execute (see invariant 3); false when it is unknown or disabled.
    bool Execute(const std::string& name);
    // The update pass (invariant 2).
    void UpdateAll();
    // Nothing runs while suspended (the set-up, and after the window closed).
    bool Suspended = true;

    // Called with each action before it runs (the main window keeps the last ones).
    std::function<void(TAction& action)> OnExecute;

    const std::vector<TAction*>& Actions() const { return m_order; }

private:
    friend class TActionToolbar;
    void Run(TAction& action);
    void ApplyVisible(TAction& action);
    void RebuildAccelerators();
    wxString MenuLabel(const TAction& action) const;

    TfrmInkoraMain& m_owner;
    std::vector<TAction*> m_order;
    std::map<std::string, TAction> m_byName;
    std::vector<const TActionDef*> m_rows;        // every row in table order
    wxFrame* m_frame = nullptr;
    std::vector<std::unique_ptr<TActionToolbar>> m_toolbars;
};

}  // namespace inkora
