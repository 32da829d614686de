// The key-bindings dialog ("Edit Application Key Bindings") and its key
// dialog ("Editing Key Binding"), over the rules of kw/kwKeyBindings.
#pragma once

#include "kw/kwKeyBindings.h"

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;

namespace inkora {

class TkwFrmEditBinding : public wxDialog {
public:
    TkwFrmEditBinding(wxWindow* parent, kw::TShortCut shortCut);
    ~TkwFrmEditBinding() override;
    kw::TShortCut Result() const;

    wxCheckBox* cbAlt;
    wxCheckBox* cbCtrl;
    wxCheckBox* cbShift;
    wxListBox* lbKeys;
};

class TFrmEditKeyBindings : public wxDialog {
public:
    TFrmEditKeyBindings(wxWindow* parent, const kw::TkwKeyBindingCollection& bindings, bool displayActionName,
                        bool allowMultiBinds);
    ~TFrmEditKeyBindings() override;

    // The edited collection (the caller takes it after OK).
    const kw::TkwKeyBindingCollection& Working() const { return m_working; }
    bool Changed() const { return m_changed; }

    // Selects a category and a command by their texts (tests and the key dialog's return).
    bool SelectCategory(const std::string& category);
    bool SelectCommand(const std::string& text);
    // A test's view: "category|command|binding|conflict".
    std::string Describe() const;
    // Opens the key dialog on the selected command (the "Edit Binding..." button).
    void EditBinding();

    wxListBox* lbCategories;
    wxListBox* lbCommands;
    wxStaticText* lblDescription;
    wxStaticText* lblBinding;
    wxStaticText* lblConflict;
    wxButton* btnEdit;
    wxButton* btnReset;
    wxButton* btnClose;

private:
    void FillCategories();
    void FillCommands();
    void ShowCommand();
    int SelectedItem() const;  // index into the collection, -1

    kw::TkwKeyBindingCollection m_working;
    kw::TkwKeyBindingCollection m_initial;
    std::vector<size_t> m_shown;  // collection indexes of the command list's rows
    bool m_displayActionName;
    bool m_allowMultiBinds;
    bool m_changed = false;
};

// The bindings dialog while it is open (for the automation of test builds).
TFrmEditKeyBindings* OpenKeyBindingsDialog();
TkwFrmEditBinding* OpenKeyDialog();

// Shows the dialog on a copy of the component's collection; True (and the
// collection replaced) when it closed with changes.
bool EditBindings(wxWindow* parent, kw::TkwActionKeyBindings& bindings);

}  // namespace inkora
